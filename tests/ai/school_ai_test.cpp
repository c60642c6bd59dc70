// The school's AI settings: reading the seven variables of the school's details, writing them
// back, the scrambled key (checked against a scrambler written separately in Python with
// hashlib), the values refused before they reach the details' lines, the cached record and the
// level rule.

#include "ai/school_ai.h"
#include "app/app.h"
#include "foundation/base64.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Variables = std::map<std::string, std::string>;
using qm::ai::Provider;

// The independent scrambler: SHA-256 of label + trimmed lower-cased code + " " + counter,
// digests one after another, XOR, base64 and "qm1:".
std::string PythonScrambled(const std::string& key, const std::string& code, const std::string& label)
{
    const qm::test::ToolResult result = qm::test::RunPython(R"py(
import base64, hashlib, sys
key, code, label = (a.encode() for a in sys.argv[1:4])
code = code.strip(b" \t\r\n").lower()
stream, counter = b"", 0
while len(stream) < len(key):
    stream += hashlib.sha256(label + code + b" " + str(counter).encode()).digest()
    counter += 1
sys.stdout.write("qm1:" + base64.b64encode(bytes(k ^ s for k, s in zip(key, stream))).decode())
)py",
        { key, code, label });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

TEST(SchoolAi, TheLabelIsTwentySixAsciiCharacters)
{
    EXPECT_EQ(qm::ai::kSchoolKeyLabel.size(), 26u);
    for (char c : qm::ai::kSchoolKeyLabel)
        EXPECT_TRUE(c >= 0x20 && c < 0x7f);
    EXPECT_EQ(qm::Settings().ai_school_key_label, qm::ai::kSchoolKeyLabel);
}

TEST(SchoolAi, TheScrambledKeyIsWhatAnIndependentScramblerMakes)
{
    // Keys shorter than, as long as and longer than one digest, and a second digest's worth.
    const std::string label(qm::ai::kSchoolKeyLabel);
    for (const std::string key : { std::string("k"), std::string(32, 'a'), std::string("sk-ant-api03-") + std::string(90, 'Z') }) {
        const std::string stored = qm::ai::ScrambleSchoolKey(key, "  OakField\t", label);
        EXPECT_EQ(stored, PythonScrambled(key, "  OakField\t", label)) << key;
        EXPECT_EQ(qm::ai::UnscrambleSchoolKey(stored, "oakfield"), key);
    }
    // Another label (a setting) gives another scrambling, read back only with that label.
    const std::string other = qm::ai::ScrambleSchoolKey("secret", "oakfield", "another label of our own!!");
    EXPECT_EQ(other, PythonScrambled("secret", "oakfield", "another label of our own!!"));
    EXPECT_NE(qm::ai::UnscrambleSchoolKey(other, "oakfield"), "secret");
    EXPECT_EQ(qm::ai::UnscrambleSchoolKey(other, "oakfield", "another label of our own!!"), "secret");
    // The keystream is the digests one after another, cut to the length asked.
    EXPECT_EQ(qm::ai::SchoolKeyStream("OAKFIELD ", 40).size(), 40u);
    EXPECT_EQ(qm::ai::SchoolKeyStream("OAKFIELD ", 40).substr(0, 7), qm::ai::SchoolKeyStream("oakfield", 7));
}

TEST(SchoolAi, StoredKeysThatDontReadGiveNoKey)
{
    const std::string stored = qm::ai::ScrambleSchoolKey("sk-test-123", "OAKFIELD");
    struct Case {
        std::string stored, code, key;
    } cases[] = {
        { stored, "oakfield", "sk-test-123" },
        { "  " + stored + "\r\n", " Oakfield ", "sk-test-123" },  // trimmed, code's case ignored
        { "sk-test-123", "oakfield", "" },                           // never taken unscrambled
        { "qm2:" + stored.substr(4), "oakfield", "" },
        { "qm1:not base64!", "oakfield", "" },
        { "", "oakfield", "" },
        { "qm1:", "oakfield", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::ai::UnscrambleSchoolKey(c.stored, c.code), c.key) << c.stored;
    // Under another school's code the key reads as other bytes, with no error.
    const std::string wrong = qm::ai::UnscrambleSchoolKey(stored, "elmwood");
    EXPECT_EQ(wrong.size(), 11u);
    EXPECT_NE(wrong, "sk-test-123");
    EXPECT_EQ(qm::ai::ScrambleSchoolKey("", "oakfield"), "");
}

TEST(SchoolAi, ProvidersAreNamedByTheirIdsWithoutCase)
{
    struct Case {
        const char* text;
        bool named;
        Provider provider;
    } cases[] = {
        { "anthropic", true, Provider::anthropic }, { "OpenAI", true, Provider::openai },
        { "GOOGLE", true, Provider::google },       { "Local", true, Provider::local },
        { " local", false, {} },                    { "", false, {} },
        { "claude", false, {} },                    { "4", false, {} },
    };
    for (const Case& c : cases) {
        Provider provider = Provider::anthropic;
        EXPECT_EQ(qm::ai::ProviderFromText(c.text, provider), c.named) << c.text;
        if (c.named)
            EXPECT_EQ(provider, c.provider) << c.text;
    }
}

TEST(SchoolAi, ReadingTheDetailsVariables)
{
    const std::string key = qm::ai::ScrambleSchoolKey("sk-school", "OAKFIELD");
    struct Case {
        const char* what;
        Variables variables;
        bool usable;
        Provider provider;
        std::string model, url, key;
        bool own;
        int defaultLevel;
        std::map<std::int32_t, int> levels;
    } cases[] = {
        { "no variables", {}, false, Provider::anthropic, "", "", "", true, 3, {} },
        { "local without a key", { { "aiprovider", "Local" }, { "aiurl", " http://localhost:1234/v1 " } }, true,
            Provider::local, qm::ai::DefaultModel(Provider::local), "http://localhost:1234/v1", "", true, 3, {} },
        { "openai without a model", { { "aiprovider", "openai" }, { "aikey", key } }, true, Provider::openai,
            qm::ai::DefaultModel(Provider::openai), "", "sk-school", true, 3, {} },
        { "a key that doesn't read", { { "aiprovider", "google" }, { "aimodel", "gemini-x" }, { "aikey", "sk-school" } },
            false, Provider::google, "gemini-x", "", "", true, 3, {} },
        { "an unknown provider's values aren't read", { { "aiprovider", "claude" }, { "aimodel", "m" }, { "aikey", key } },
            false, Provider::anthropic, "", "", "", true, 3, {} },
        { "own accounts off", { { "aiown", " 0 " } }, false, Provider::anthropic, "", "", "", false, 3, {} },
        { "own accounts on unless 0", { { "aiown", "2x" } }, false, Provider::anthropic, "", "", "", true, 3, {} },
        { "a default of 7", { { "aidefault", "7" } }, false, Provider::anthropic, "", "", "", true, 3, {} },
        { "a default of minus 2", { { "aidefault", "-2" } }, false, Provider::anthropic, "", "", "", true, 0, {} },
        { "a default without digits", { { "aidefault", "lots" } }, false, Provider::anthropic, "", "", "", true, 0, {} },
        { "levels", { { "ailevels", "  12:2, 0:3,abc,15:9,12:1  " } }, false, Provider::anthropic, "", "", "", true, 3,
            { { 12, 1 }, { 15, 3 } } },
        { "levels without ids or colons", { { "ailevels", ",,-3:1, :2, 7, 8:-1" } }, false, Provider::anthropic, "", "", "",
            true, 3, { { 8, 0 } } },
    };
    for (const Case& c : cases) {
        const qm::ai::SchoolAi read = qm::ai::ReadSchoolAi(c.variables, "oakfield");
        EXPECT_EQ(read.account.name, "School AI") << c.what;
        EXPECT_EQ(read.usable, c.usable) << c.what;
        EXPECT_EQ(read.account.provider, c.provider) << c.what;
        EXPECT_EQ(read.account.model, c.model) << c.what;
        EXPECT_EQ(read.account.baseUrl, c.url) << c.what;
        EXPECT_EQ(read.key, c.key) << c.what;
        EXPECT_EQ(read.ownAllowed, c.own) << c.what;
        EXPECT_EQ(read.defaultLevel, c.defaultLevel) << c.what;
        EXPECT_EQ(read.levels, c.levels) << c.what;
    }
}

TEST(SchoolAi, TheSevenValuesInTheirOrderAndBackAgain)
{
    qm::ai::SchoolAi settings;
    settings.usable = true;
    settings.account.provider = Provider::local;
    settings.account.model = "qwen3";
    settings.account.baseUrl = "http://127.0.0.1:1234/v1";
    settings.key = "sk-local";
    settings.ownAllowed = false;
    settings.defaultLevel = 1;
    settings.levels = { { 15, 3 }, { 4, 0 }, { 12, 2 } };
    auto values = qm::ai::SchoolAiValues(settings, " OAKFIELD ");
    const std::vector<std::pair<std::string, std::string>> expected = {
        { "aiprovider", "local" }, { "aimodel", "qwen3" }, { "aiurl", "http://127.0.0.1:1234/v1" },
        { "aikey", PythonScrambled("sk-local", "oakfield", std::string(qm::ai::kSchoolKeyLabel)) },
        { "aiown", "0" }, { "aidefault", "1" }, { "ailevels", "4:0,12:2,15:3" },
    };
    EXPECT_EQ(values, expected);
    const qm::ai::SchoolAi read = qm::ai::ReadSchoolAi(Variables(values.begin(), values.end()), "oakfield");
    EXPECT_TRUE(read.usable);
    EXPECT_EQ(read.key, "sk-local");
    EXPECT_EQ(read.account.model, "qwen3");
    EXPECT_EQ(read.levels, settings.levels);
    EXPECT_FALSE(read.ownAllowed);

    // Without an account the first four are empty and the rest still written.
    settings.usable = false;
    values = qm::ai::SchoolAiValues(settings, "oakfield");
    const std::vector<std::pair<std::string, std::string>> none = {
        { "aiprovider", "" }, { "aimodel", "" }, { "aiurl", "" }, { "aikey", "" },
        { "aiown", "0" }, { "aidefault", "1" }, { "ailevels", "4:0,12:2,15:3" },
    };
    EXPECT_EQ(values, none);
    // An account without a key stores no key.
    settings.usable = true;
    settings.key.clear();
    EXPECT_EQ(qm::ai::SchoolAiValues(settings, "oakfield")[3].second, "");
}

TEST(SchoolAi, ValuesThatWouldBreakTheDetailsLinesAreRefused)
{
    struct Case {
        std::string model, url, key;
        bool refused;
    } cases[] = {
        { "gpt-5.5", "", "sk-1", false },
        { "gpt-5.5\rstudentedit=1", "", "sk-1", true },
        { "gpt-5.5", "http://localhost:1234/v1\nailevels=12:3", "sk-1", true },
        { "=gpt", "", "sk-1", true },
        { "gpt", " =http://x", "sk-1", true },
        { "gpt", "", "sk-1\n", true },
        { "gpt", "", "=sk", true },
        { "a=b", "http://localhost/?a=b", "sk=1", false }, // "=" inside is only a character
    };
    for (const Case& c : cases) {
        qm::ai::SchoolAi settings;
        settings.usable = true;
        settings.account.model = c.model;
        settings.account.baseUrl = c.url;
        settings.key = c.key;
        EXPECT_EQ(!qm::ai::SchoolAiValuesRefusal(settings).empty(), c.refused) << c.model << " " << c.url << " " << c.key;
        // Without a school account those values aren't written, so nothing is refused.
        settings.usable = false;
        EXPECT_EQ(qm::ai::SchoolAiValuesRefusal(settings), "");
    }
}

class SchoolAiApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.signedInToSchool = true;
        app.credentials.schoolCode = "OAKFIELD";
        app.currentUser.login = "jsmith";
        app.currentUser.id = 12;
    }
    qm::App app;
};

TEST_F(SchoolAiApp, TheSettingsAreReadAgainOnlyWhenWhatTheyComeFromChanged)
{
    Variables& variables = app.schoolRecord.details.variables;
    variables["aidefault"] = "2";
    EXPECT_EQ(app.SchoolAiSettings().defaultLevel, 2);
    // A mark on the kept record shows whether the next call read afresh.
    const auto unchanged = [&] {
        app.schoolAi.levels[999] = 1;
        return app.SchoolAiSettings().levels.count(999) == 1;
    };
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(&app.SchoolAiSettings(), &app.schoolAi);
    for (const char* key : { "aiprovider", "aimodel", "aiurl", "aikey", "aiown", "aidefault", "ailevels" }) {
        variables[key] += " ";
        EXPECT_FALSE(unchanged()) << key;
        EXPECT_TRUE(unchanged()) << key;
    }
    app.credentials.schoolCode = "ELMWOOD";
    EXPECT_FALSE(unchanged());
    app.settings.ai_school_key_label = "another label";
    EXPECT_FALSE(unchanged());
}

TEST_F(SchoolAiApp, TheLevelRule)
{
    Variables& variables = app.schoolRecord.details.variables;
    struct Case {
        const char* login;
        const char* aidefault;
        const char* ailevels;
        int highestAllowed;
    } cases[] = {
        { "jsmith", "", "", 3 },
        { "jsmith", "0", "", 0 },
        { "jsmith", "0", "12:2", 2 },
        { "jsmith", "3", "12:1,5:3", 1 },
        { "jsmith", "1", "5:3", 1 },
        { "oakfield", "0", "12:0", 3 }, // the administrator has everything
        { "OakField", "0", "", 3 },
    };
    for (const Case& c : cases) {
        app.currentUser.login = c.login;
        variables["aidefault"] = c.aidefault;
        variables["ailevels"] = c.ailevels;
        for (int level = 0; level <= 3; ++level)
            EXPECT_EQ(app.AiLevelAllows(level), level <= c.highestAllowed) << c.login << " " << c.aidefault << " " << c.ailevels << " " << level;
    }
}

}

namespace {

TEST_F(SchoolAiApp, SaveRefusesAnAccountWithoutAKeyAndValuesThatBreakLines)
{
    // No school server is reached: a refused save sends nothing and stays out of saving.
    struct Case {
        bool hasAccount;
        Provider provider;
        std::string model, key, message;
    } cases[] = {
        { true, Provider::anthropic, "claude", "", "The school's account needs a key (or choose none)." },
        { true, Provider::openai, "gpt\r\naiown=0", "sk-1", "The model's name can't hold a line break or begin with \"=\"." },
        { true, Provider::google, "gemini", "sk\n1", "The key can't hold a line break or begin with \"=\": paste it again." },
    };
    for (const Case& c : cases) {
        app.schoolAiWindow.hasAccount = c.hasAccount;
        app.schoolAiWindow.edit.account.provider = c.provider;
        app.schoolAiWindow.edit.account.model = c.model;
        app.schoolAiWindow.edit.key = c.key;
        app.SaveSchoolAi();
        EXPECT_EQ(app.schoolAiWindow.message, c.message) << c.model;
        EXPECT_FALSE(app.schoolAiWindow.saving);
    }
    // The local kind needs no key, and with no account chosen nothing of it is checked.
    app.schoolAiWindow.edit.account.provider = Provider::local;
    app.schoolAiWindow.edit.account.model = "llama";
    app.schoolAiWindow.edit.key.clear();
    app.SaveSchoolAi();
    EXPECT_NE(app.schoolAiWindow.message, "The school's account needs a key (or choose none).");
}

}
