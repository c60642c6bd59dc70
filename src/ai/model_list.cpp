/*
 * Builds the GET that asks a provider for its models and turns the JSON answer into an ordered
 * list of names. ModelListCall picks the address by provider kind; ParseModelList later walks the
 * layout that kind answers with, drops the names IsChatModel rejects, sorts the rest with
 * NaturalGreater and keeps the first of each name. The functions share no state, and a member
 * missing from the answer reads as the null value instead of stopping the parse.
 */
#include "ai/model_list.h"

#include "foundation/json.h"
#include "foundation/text.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

namespace qm::ai {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Each path added below brings its own slash, so those at the end of the base go: "base/v1//"
// becomes "base/v1", then "base/v1/models".
std::string TrimmedBase(const Account& account)
{
    std::string base = account.EffectiveBaseUrl();
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

// Gives the null value for a missing member, so lookups can be chained without a check. A found
// member is a reference into `object` and lasts no longer than it does.
const json::Value& Member(const json::Value& object, std::string_view name)
{
    const json::Value* found = object.FindExact(name);
    return found ? *found : json::Value::Null();
}

}

HttpCall ModelListCall(const Account& account)
{
    HttpCall call;
    call.method = "GET";
    std::string base = TrimmedBase(account);
    switch (account.provider) {
    case Provider::anthropic:
        // Here the path brings the "/v1"; for the other kinds a version must already be in the
        // base. The large page matters because ParseModelList reads one answer and follows no mark
        // of a further page.
        call.url = base + "/v1/models?limit=1000";
        call.headers.emplace_back("anthropic-version", kAnthropicVersion);
        break;
    case Provider::google:
        call.url = base + "/models?pageSize=1000";
        break;
    default:
        call.url = base + "/models";
        break;
    }
    return call;
}

bool IsChatModel(std::string_view name)
{
    if (name.empty())
        return false;
    static constexpr std::string_view kNotChat[] = { "embed", "tts", "whisper", "dall-e", "image", "audio",
        "transcribe", "moderation", "realtime", "speech", "imagen", "veo", "aqa" };
    // The words above are in lower case, so the name must be too. They match anywhere in it:
    // "Text-Embedding-3" is refused for "embed", while a name holding none of them counts as a
    // chat model.
    std::string lower = ToLower(std::string(name));
    for (std::string_view word : kNotChat) {
        if (lower.find(word) != std::string::npos)
            return false;
    }
    return true;
}

bool NaturalGreater(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t endA = i, endB = j;
            while (endA < a.size() && IsDigit(a[endA]))
                ++endA;
            while (endB < b.size() && IsDigit(b[endB]))
                ++endB;
            // The runs compare as the numbers they write, without reading them into a machine
            // number (a run of any length would overflow one): leading zeros aside, a longer
            // run is a larger number, and runs of one length compare digit by digit.
            size_t startA = i, startB = j;
            // Stops before the last digit, so "000" is compared as "0" and not as an empty run.
            while (startA + 1 < endA && a[startA] == '0')
                ++startA;
            while (startB + 1 < endB && b[startB] == '0')
                ++startB;
            std::string_view runA = a.substr(startA, endA - startA);
            std::string_view runB = b.substr(startB, endB - startB);
            if (runA.size() != runB.size())
                return runA.size() > runB.size();
            if (runA != runB)
                return runA > runB;
            i = endA;
            j = endB;
            continue;
        }
        // Compared unsigned, since a plain char may be signed and would put bytes from 0x80 up
        // below the ASCII ones.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) > static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // One text has run out with nothing different before that, so the longer comes first:
    // "m4-mini" before "m4". Equal names give false.
    return a.size() > b.size();
}

std::vector<std::string> ParseModelList(Provider kind, std::string_view body)
{
    std::vector<std::string> names;
    json::Value root;
    if (!json::Parse(body, root))
        return names;
    std::vector<std::pair<std::string, std::string>> pairs; // sort key, name
    if (kind == Provider::google) {
        for (const json::Value& model : Member(root, "models").items) {
            const json::Value& methods = Member(model, "supportedGenerationMethods");
            bool generates = std::any_of(methods.items.begin(), methods.items.end(),
                [](const json::Value& method) { return method.Text() == "generateContent"; });
            if (!generates)
                continue;
            std::string name = Member(model, "name").Text();
            // The prefix is 7 bytes long; without it the name serves both as the list entry and as
            // the sort key.
            if (name.rfind("models/", 0) == 0)
                name.erase(0, 7);
            if (IsChatModel(name))
                pairs.emplace_back(name, name);
        }
    } else {
        for (const json::Value& model : Member(root, "data").items) {
            std::string name = Member(model, "id").Text();
            std::string key = Member(model, "created_at").Text();
            const json::Value& created = Member(model, "created");
            // A numeric date is padded to 20 digits, wide enough for any positive 64-bit number:
            // 1700000000 becomes "00000000001700000000".
            if (key.empty() && created.kind == json::KindNumber) {
                char digits[32];
                std::snprintf(digits, sizeof digits, "%020lld", static_cast<long long>(WholeNumberOf(created)));
                key = digits;
            }
            if (IsChatModel(name))
                pairs.emplace_back(std::move(key), std::move(name));
        }
        // A second layout, read besides "data"; a name found in both is dropped as a repeat below.
        for (const json::Value& model : Member(root, "models").items) {
            std::string name = Member(model, "name").Text();
            if (IsChatModel(name))
                pairs.emplace_back(Member(model, "modified_at").Text(), std::move(name));
        }
    }
    // With no date at all the answer's order stays. Otherwise entries without one sort last, as an
    // empty key is shorter than any other.
    bool anyKey = std::any_of(pairs.begin(), pairs.end(), [](const auto& pair) { return !pair.first.empty(); });
    if (kind != Provider::local && anyKey) {
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) {
            if (x.first == y.first)
                return NaturalGreater(x.second, y.second);
            return NaturalGreater(x.first, y.first);
        });
    }
    // Repeats need not be neighbours, as a local list isn't sorted, so the names already taken are
    // remembered; the first place wins.
    std::set<std::string> seen;
    for (auto& pair : pairs) {
        if (seen.insert(pair.second).second)
            names.push_back(std::move(pair.second));
    }
    return names;
}

}
