/*
 * Supplies what a request to an AI provider needs from an account: the base address, the key's
 * header and the model, and puts the tokens used and their cost into words. A fixed table per
 * provider gives the fallbacks. One shared ModelSettings, read by ModelSettings::Parse and put in
 * place by Install, overrides the table's models and adds suggestions. The shared settings have no
 * lock here, so Install mustn't run while another thread reads them. Checking an address and
 * adding a key's header are separate calls, and the second doesn't make the first.
 */
#include "ai/ai_account.h"

#include "foundation/text.h"
#include "platform/http_client.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale.h>

namespace qm::ai {

namespace {

// jsonName is the spelling used in saved accounts and model settings, so changing one would leave
// existing data unrecognised; messageName is for people to read.
struct KindFacts {
    const char* jsonName;
    const char* messageName;
    const char* baseUrl;
    const char* builtInModel;
};

// FactsOf uses the provider's number as the index, so the rows must stay in the order of the
// Provider values.
constexpr KindFacts kKinds[kProviderCount] = {
    { "anthropic", "Anthropic", "https://api.anthropic.com", "claude-sonnet-5-5" },
    { "openai", "OpenAI", "https://api.openai.com/v1", "gpt-5.5" },
    { "google", "Gemini", "https://generativelanguage.googleapis.com/v1beta", "gemini-3.6-flash" },
    { "local", "The local server", "http://localhost:11434/v1", "llama3.2" },
};

// Gives null for a number outside the table, which the callers turn into an empty result.
const KindFacts* FactsOf(Provider kind)
{
    int index = static_cast<int>(kind);
    return index >= 0 && index < kProviderCount ? &kKinds[index] : nullptr;
}

ModelSettings& Settings()
{
    // Made on first use, so it is ready even for code that runs while other globals are still
    // being set up.
    static ModelSettings settings;
    return settings;
}

locale_t CLocale()
{
    // Made once and kept for the life of the program. With it, "0.25" reads as a quarter even
    // where the system's decimal sign is a comma.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// A missing member comes back as the shared null value instead of a pointer, so callers can read
// it on without a test at each step.
const json::Value& Member(const json::Value& object, std::string_view name)
{
    const json::Value* found = object.FindExact(name);
    return found ? *found : json::Value::Null();
}

}

std::string_view ProviderJsonName(Provider kind)
{
    const KindFacts* facts = FactsOf(kind);
    return facts ? facts->jsonName : "";
}

std::string_view ProviderName(Provider kind)
{
    const KindFacts* facts = FactsOf(kind);
    return facts ? facts->messageName : "";
}

std::string_view DefaultBaseUrl(Provider kind)
{
    const KindFacts* facts = FactsOf(kind);
    return facts ? facts->baseUrl : "";
}

std::string Account::EffectiveBaseUrl() const
{
    return baseUrl.empty() ? std::string(DefaultBaseUrl(provider)) : baseUrl;
}

double DecimalOf(const std::string& text)
{
    // Reads the number at the start of the text, so "2.5x" gives 2.5 and text without one gives 0.
    // Infinity and not-a-number become 0 too, which keeps them out of prices.
    double number = strtod_l(text.c_str(), nullptr, CLocale());
    return std::isfinite(number) ? number : 0;
}

// Reads a count from a JSON number, dropping any fraction; another kind of value, even digits in
// quotes, gives 0. Plain digits are read exactly, the rest by way of a double.
std::int64_t WholeNumberOf(const json::Value& value)
{
    if (value.kind != json::KindNumber)
        return 0;
    std::int64_t whole = 0;
    const char* begin = value.text.data();
    const char* end = begin + value.text.size();
    auto [rest, error] = std::from_chars(begin, end, whole);
    // Without this test "1.5e3" would stop at the point and pass as 1; it goes through the double
    // instead and gives 1500. "12.7" has no exponent and gives 12 directly.
    bool exponent = value.text.find_first_of("eE") != std::string::npos;
    if (!exponent && error == std::errc() && (rest == end || *rest == '.'))
        return whole;
    // An exponent, or digits beyond the 64-bit range: read as a double and keep it in range.
    double number = DecimalOf(value.text);
    // Converting a double outside the 64-bit range is undefined in C++, so the limits lie a little
    // inside it. "1e30" gives the largest count and "-1e30" the smallest.
    if (!(number > -9.2e18))
        return number < 0 ? std::numeric_limits<std::int64_t>::min() : 0;
    if (number >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(number);
}

// Tells whether a key may go to the account's address: to any host over https, but over plain http
// only to this computer under one of three spellings. An address that can't be split, or that
// carries a user part, is refused. The message is written only on refusal, and error may be null.
bool CheckKeyAddress(const Account& account, std::string* error)
{
    const std::string address = account.EffectiveBaseUrl();
    // The address is read as the transfer will read it, so that what is checked is where the
    // key goes: "http://localhost:x@elsewhere/" names the host elsewhere, not localhost.
    platform::HttpAddressParts parts;
    bool allowed = false;
    if (platform::SplitHttpAddress(address, parts) && !parts.hasUser) {
        if (parts.scheme == "https")
            allowed = true;
        else if (parts.scheme == "http")
            allowed = parts.host == "localhost" || parts.host == "127.0.0.1" || parts.host == "[::1]";
    }
    if (!allowed && error)
        *error = "Keys are only sent over https (or to this computer): the address " + address + " isn't.";
    return allowed;
}

void AuthHeader(Provider kind, const std::string& key, HttpCall& call)
{
    // An account without a key, such as one for a local server, gets no header at all.
    if (key.empty())
        return;
    switch (kind) {
    case Provider::anthropic:
        call.headers.emplace_back("x-api-key", key);
        break;
    case Provider::google:
        call.headers.emplace_back("x-goog-api-key", key);
        break;
    // Covers OpenAI and the local server, which take the key as a bearer token.
    default:
        call.headers.emplace_back("Authorization", "Bearer " + key);
        break;
    }
}

std::string DefaultModel(Provider kind)
{
    const KindFacts* facts = FactsOf(kind);
    if (!facts)
        return {};
    // The index is within range because FactsOf has already turned away other values.
    const std::string& downloaded = ModelSettings::Current().defaults[static_cast<int>(kind)];
    return downloaded.empty() ? std::string(facts->builtInModel) : downloaded;
}

std::vector<std::string> ModelChoices(Provider kind)
{
    std::vector<std::string> choices;
    if (!FactsOf(kind))
        return choices;
    choices = ModelSettings::Current().suggested[static_cast<int>(kind)];
    std::string model = DefaultModel(kind);
    // The default model goes to the front unless it is listed already, in which case the order
    // stays. With "a" and "b" suggested and "c" the default, the choices are "c", "a", "b".
    if (std::find(choices.begin(), choices.end(), model) == choices.end())
        choices.insert(choices.begin(), std::move(model));
    return choices;
}

std::string AccountToJson(const Account& account)
{
    json::Value object = json::Value::MakeObject();
    object.Set("name", json::Value::MakeString(account.name));
    object.Set("provider", json::Value::MakeString(std::string(ProviderJsonName(account.provider))));
    object.Set("model", json::Value::MakeString(account.model));
    // From here on, empty or zero fields are left out; AccountFromJson reads a missing one back as
    // empty or 0.
    if (!account.baseUrl.empty())
        object.Set("baseUrl", json::Value::MakeString(account.baseUrl));
    if (account.priceIn > 0)
        object.Set("priceIn", json::Value::MakeNumber(account.priceIn));
    if (account.priceOut > 0)
        object.Set("priceOut", json::Value::MakeNumber(account.priceOut));
    if (!account.models.empty()) {
        json::Value models = json::Value::MakeArray();
        for (const std::string& model : account.models)
            models.Append(json::Value::MakeString(model));
        object.Set("models", std::move(models));
    }
    if (!account.modelsChecked.empty())
        object.Set("modelsChecked", json::Value::MakeString(account.modelsChecked));
    std::string text;
    json::Value::WriteTo(text, object);
    return text;
}

// Text that isn't a JSON object leaves the account as it was. An object without a name also
// returns false, but by then the account has been overwritten.
bool AccountFromJson(std::string_view text, Account& account)
{
    json::Value root;
    if (!json::Parse(text, root) || root.kind != json::KindObject)
        return false;
    account = Account {};
    account.name = Member(root, "name").Text();
    // An unknown or missing provider keeps the one a fresh Account starts with.
    const std::string provider = Member(root, "provider").Text();
    if (provider == "openai")
        account.provider = Provider::openai;
    else if (provider == "google")
        account.provider = Provider::google;
    else if (provider == "local")
        account.provider = Provider::local;
    account.model = Member(root, "model").Text();
    account.baseUrl = Member(root, "baseUrl").Text();
    account.priceIn = DecimalOf(Member(root, "priceIn").Text());
    account.priceOut = DecimalOf(Member(root, "priceOut").Text());
    const json::Value& models = Member(root, "models");
    if (models.kind == json::KindArray) {
        for (const json::Value& model : models.items)
            account.models.push_back(model.Text());
    }
    account.modelsChecked = Member(root, "modelsChecked").Text();
    // Has to follow the reading of the provider, which decides the default.
    if (account.model.empty())
        account.model = DefaultModel(account.provider);
    return !account.name.empty();
}

bool ModelSettings::Parse(std::string_view text, ModelSettings& out)
{
    json::Value root;
    if (!json::Parse(text, root) || root.kind != json::KindObject)
        return false;
    // The result is replaced only once the text has proved to be an object. A provider missing
    // from it keeps an empty default, so DefaultModel falls back to the built-in one.
    out = ModelSettings {};
    const json::Value& providers = Member(root, "providers");
    for (int kind = 0; kind < kProviderCount; ++kind) {
        const json::Value& entry = Member(providers, kKinds[kind].jsonName);
        out.defaults[kind] = Member(entry, "default").Text();
        const json::Value& suggested = Member(entry, "suggested");
        for (const json::Value& model : suggested.items) {
            std::string name = model.Text();
            if (!name.empty())
                out.suggested[kind].push_back(std::move(name));
        }
    }
    const json::Value& prices = Member(root, "prices");
    if (prices.kind == json::KindObject) {
        for (size_t i = 0; i < prices.keys.size() && i < prices.values.size(); ++i) {
            const json::Value& pair = prices.values[i];
            // A price counts only as an array of exactly two entries; others are skipped without
            // failing the whole.
            if (pair.kind == json::KindArray && pair.items.size() == 2)
                out.prices.push_back({ prices.keys[i], DecimalOf(pair.items[0].Text()), DecimalOf(pair.items[1].Text()) });
        }
    }
    return true;
}

void ModelSettings::Install(ModelSettings settings)
{
    // Replaces the contents in place, so a reference from Current sees the new settings, but one
    // to a string or list inside them may no longer hold.
    Settings() = std::move(settings);
}

const ModelSettings& ModelSettings::Current()
{
    return Settings();
}

std::string CountText(std::int64_t count)
{
    // The magnitude as unsigned, so that the smallest count has one too.
    std::uint64_t magnitude = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    std::string digits = std::to_string(magnitude);
    std::string text = count < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: for 1234567 that is before
        // the 2 and the 5, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

std::string UsageText(const Account& account, const Usage& usage)
{
    std::string text = CountText(usage.tokensIn) + " in, " + CountText(usage.tokensOut) + " out";
    if (account.priceIn > 0 || account.priceOut > 0) {
        // Prices are per million tokens: 12,000 in at 3 and 800 out at 15 make 0.036 + 0.012,
        // shown as "(about 0.048)". With only one price set, the other side counts as free.
        double cost = static_cast<double>(usage.tokensOut) * account.priceOut / 1000000.0
            + static_cast<double>(usage.tokensIn) * account.priceIn / 1000000.0;
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, " (about %.3f)", cost);
        // snprintf follows the global locale's decimal point; the program's numbers don't.
        for (char* c = buffer; *c; ++c) {
            // The format writes no thousands separators, so a comma here can only be the decimal
            // sign.
            if (*c == ',')
                *c = '.';
        }
        text += buffer;
    }
    return text;
}

}
