// Amazon Polly's AWS Signature Version 4 against botocore (Debian's python3-botocore), which
// signs the same requests with its clock fixed at the same time stamps: synthesis at several
// speeds, SSML and non-ASCII texts, voice lists, and queries whose names and values need
// encoding.

#include "foundation/json.h"
#include "support/run_tool.h"
#include "voice/cloud_speech.h"
#include "voice/voice_accounts.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qm::tts;
using qm::json::Value;

// Requests are signed by the program's own code and by botocore, and the resulting headers must be
// equal. The first test collects each signed request together with the unsigned parts it was made
// from, sends those parts as one JSON list to the Python tool, and reads back two lines for each
// case in the same order. The second test calls SignV4 directly to pin down how query parameters
// are sorted. Time stamps are passed in and never read from a clock, so both sides sign the same
// moment.
struct Signed {
    std::string what;
    CloudRequest request;
    std::string host;
    std::string path;
    // botocore gets these raw pairs and encodes them itself, so a mistake in the program's
    // encoding shows up as a different signature.
    std::vector<std::pair<std::string, std::string>> params; // the query before encoding
    VoiceAccount account;
    std::string secret;
    std::string amzDate;
};

// Names are compared exactly, case included, and the first match wins. A missing header gives
// "(none)", so its absence can be compared like a value.
std::string HeaderOf(const CloudRequest& request, std::string_view name)
{
    for (const auto& [header, value] : request.headers) {
        if (header == name)
            return value;
    }
    return "(none)";
}

// The region may be empty, in which case EffectiveRegion supplies the one to use. The secret isn't
// part of the account and is passed beside it.
VoiceAccount Polly(std::string region, std::string keyId)
{
    VoiceAccount account;
    account.name = "Polly";
    account.provider = Provider::Polly;
    account.region = std::move(region);
    account.keyId = std::move(keyId);
    return account;
}

TEST(SignV4, MatchesBotocoreOverPollyRequests)
{
    std::vector<Signed> cases;
    // The cases vary what enters the signature: an empty region, a voice name with an engine after
    // "@", markup characters, UTF-8 text of two to four bytes a character, outer blanks, and
    // secrets of several lengths. Two dates lie one second apart across a new year, since the
    // signing key depends on the day.
    struct Speech {
        const char* region;
        const char* voice;
        const char* text;
        double speed;
        const char* date;
        const char* secret;
    } speeches[] = {
        { "eu-west-2", "Amy", "Hello there.", 1.0, "20261215T005312Z", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY" },
        { "", "Amy@standard", "Slower, please.", 0.75, "20261231T235959Z", "short" },
        { "us-east-1", "Joanna", "Fish & chips <now>", 1.25, "20270101T000000Z", "a+b/c=d" },
        { "ap-southeast-2", "Olivia", "Caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x94 \xF0\x9F\x98\x80 \"quoted\"", 2.0,
            "20260301T120000Z", "x" },
        { "eu-west-2", "Brian", "  blanks at both ends  ", 1.0, "20260615T061500Z", "k" },
    };
    for (const Speech& s : speeches) {
        const VoiceAccount account = Polly(s.region, "AKIDPOLLYTEST");
        // The host is built from EffectiveRegion and not from s.region, which is empty in the
        // second case and would give "polly..amazonaws.com".
        Signed c { std::string("speech: ") + s.text, SpeechRequest(account, s.secret, s.voice, s.text, s.speed, s.date),
            "polly." + EffectiveRegion(account) + ".amazonaws.com", "/v1/speech", {}, account, s.secret, s.date };
        cases.push_back(std::move(c));
    }
    for (const char* region : { "eu-west-2", "us-west-1" }) {
        const VoiceAccount account = Polly(region, "AKIDLIST");
        cases.push_back({ std::string("voice list in ") + region, VoiceListRequest(account, "list/secret", "20261215T101010Z"),
            std::string("polly.") + region + ".amazonaws.com", "/v1/voices", {}, account, "list/secret",
            "20261215T101010Z" });
    }
    // Each query text stands beside the pairs it must be read as. "Text=caf\xC3\xA9&&Engine="
    // gives two pairs, the empty piece being dropped and Engine having an empty value. "Flag" is a
    // name with an empty value. In NextToken only the first "=" divides, and "+" stays a plus
    // sign.
    struct Query {
        const char* query;
        std::vector<std::pair<std::string, std::string>> params;
    } queries[] = {
        { "LanguageCode=en-GB&Engine=neural", { { "LanguageCode", "en-GB" }, { "Engine", "neural" } } },
        { "IncludeAdditionalLanguageCodes=true", { { "IncludeAdditionalLanguageCodes", "true" } } },
        { "NextToken=a/b+c=d e~f", { { "NextToken", "a/b+c=d e~f" } } },
        { "Text=caf\xC3\xA9&&Engine=", { { "Text", "caf\xC3\xA9" }, { "Engine", "" } } },
        { "Flag", { { "Flag", "" } } },
    };
    for (const Query& q : queries) {
        const VoiceAccount account = Polly("eu-west-1", "AKIDQUERY");
        CloudRequest request;
        request.method = "GET";
        request.url = "https://polly.eu-west-1.amazonaws.com/v1/voices";
        // SignAws is called directly here because the request builders above take no query of the
        // caller's choosing. The method is set first, as it is part of what gets signed.
        request.SignAws(account, "query-secret", "/v1/voices", q.query, "20261215T131415Z");
        cases.push_back({ std::string("query ") + q.query, request, "polly.eu-west-1.amazonaws.com", "/v1/voices",
            q.params, account, "query-secret", "20261215T131415Z" });
    }

    Value list = Value::MakeArray();
    // The list keeps the order of the cases, which is all that ties an output line to its request
    // later.
    for (const Signed& c : cases) {
        Value headers = Value::MakeObject().Set("X-Amz-Date", Value::MakeString(c.amzDate));
        // The set of signed headers is part of the signature, so botocore must be given
        // Content-Type for just the requests that carry it.
        if (c.request.method == "POST")
            headers.Set("Content-Type", Value::MakeString("application/json"));
        Value params = Value::MakeObject();
        for (const auto& [name, value] : c.params)
            params.Set(name, Value::MakeString(value));
        // The address is sent without its query because the parameters go separately. The region
        // is the effective one, since it enters the signature's scope.
        list.Append(Value::MakeObject()
                        .Set("method", Value::MakeString(c.request.method))
                        .Set("url", Value::MakeString("https://" + c.host + c.path))
                        .Set("headers", std::move(headers))
                        .Set("params", std::move(params))
                        .Set("body", Value::MakeString(c.request.body))
                        .Set("key_id", Value::MakeString(c.account.keyId))
                        .Set("secret", Value::MakeString(c.secret))
                        .Set("region", Value::MakeString(EffectiveRegion(c.account)))
                        .Set("service", Value::MakeString("polly"))
                        .Set("amz_date", Value::MakeString(c.amzDate)));
    }
    // One run of the tool signs all twelve cases.
    const qm::test::ToolResult botocore
        = qm::test::RunTool({ qm::test::kPython, std::string(QM_FIXTURES_DIR) + "/voice_server.py", "--sign" },
            Value::Dump(list), { {}, true });
    // Checked before any line is read, so a tool that couldn't run shows its own errors and not a
    // string of mismatches.
    ASSERT_EQ(botocore.exitCode, 0) << botocore.errors;
    std::istringstream lines(botocore.output);
    for (const Signed& c : cases) {
        SCOPED_TRACE(c.what);
        std::string authorization, amzDate;
        // && reads the authorization line first and the date second. ASSERT stops at the first
        // missing line, as every later case would fail too.
        ASSERT_TRUE(std::getline(lines, authorization) && std::getline(lines, amzDate));
        // The whole header is compared, so the key ID, the scope and the list of signed headers
        // must agree as well as the signature.
        EXPECT_EQ(HeaderOf(c.request, "Authorization"), authorization);
        EXPECT_EQ(HeaderOf(c.request, "X-Amz-Date"), amzDate);
        EXPECT_EQ(HeaderOf(c.request, "Content-Type"), c.request.method == "POST" ? "application/json" : "(none)");
    }
}

TEST(SignV4, SortsParametersByNameThenValue)
{
    // "a-b" sorts before "a" in the joined texts ("-" before "="), but after it by name, which
    // is AWS's order: signing both orders of the query gives one signature, and the name order.
    const std::vector<std::pair<std::string, std::string>> headers { { "host", "h" }, { "x-amz-date", "20261215T000000Z" } };
    // This query has a=2 before a=1, and the next one puts a-b between the two; both must be
    // sorted to a=1, a=2, a-b=1.
    const std::string one = SignV4("GET", "/", "a-b=1&a=2&a=1", headers, "", "K", "S", "r", "s", "20261215T000000Z");
    const std::string two = SignV4("GET", "/", "a=1&a-b=1&a=2", headers, "", "K", "S", "r", "s", "20261215T000000Z");
    // Equal results show only that the order given doesn't matter; the comparison with botocore
    // below shows that the sorted order is the right one.
    EXPECT_EQ(one, two);
    // The script imports the fixture module, and turning off bytecode keeps Python from writing a
    // cache folder among the fixtures. This run has no query and serves the last check.
    const qm::test::ToolResult botocore = qm::test::RunPython(
        "import sys\n"
        "sys.dont_write_bytecode = True\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import voice_server\n"
        "print(voice_server.botocore_sign('GET', 'https://h/', {'X-Amz-Date': '20261215T000000Z', 'Host': 'h'},"
        " {}, '', 'K', 'S', 'r', 's', '20261215T000000Z')[0])\n",
        { QM_FIXTURES_DIR });
    // botocore takes a query in the address as already encoded and in order: given this
    // order (by name, then value) it signs what SignV4 signs.
    const qm::test::ToolResult ordered = qm::test::RunPython(
        "import sys\n"
        "sys.dont_write_bytecode = True\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import voice_server\n"
        "print(voice_server.botocore_sign('GET', 'https://h/?a=1&a=2&a-b=1', {'X-Amz-Date': '20261215T000000Z'},"
        " {}, '', 'K', 'S', 'r', 's', '20261215T000000Z')[0])\n",
        { QM_FIXTURES_DIR });
    ASSERT_EQ(ordered.exitCode, 0) << ordered.output;
    // print ends its output with a newline, so one is added to the signature before comparing.
    EXPECT_EQ(one + "\n", ordered.output);
    ASSERT_EQ(botocore.exitCode, 0) << botocore.output;
    // With an empty query there is nothing to sort, so this checks the rest of the signing by
    // itself.
    EXPECT_EQ(SignV4("GET", "/", "", headers, "", "K", "S", "r", "s", "20261215T000000Z") + "\n", botocore.output);
}

}
