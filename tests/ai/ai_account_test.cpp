/*
 * Checks the rules for AI accounts and model settings by direct calls, without a window, a server
 * or a file. Most tests walk a table of inputs and expected results and print the input with a
 * failure, so the row can be found. Accounts are built by hand or read from JSON, then passed to
 * the address, header, text and model functions. The installed ModelSettings are the state the
 * tests share: DefaultModel, ModelChoices and AccountFromJson depend on them, so a test that
 * installs its own relies on the fixture to undo it.
 */
#include "ai/ai_account.h"

#include "foundation/json.h"

#include <gtest/gtest.h>

#include <climits>

namespace qm::ai {
namespace {

// Every test starts and ends with the built-in model settings.
class AiAccountTest : public ::testing::Test {
protected:
    // Empty settings name no default and no suggestion, so lookups fall back to the built-in
    // names. What is installed outlives a test: without the reset, "claude-newer" from one test
    // would be the default in the next.
    void SetUp() override { ModelSettings::Install({}); }
    void TearDown() override { ModelSettings::Install({}); }
};

// The model stays empty because the address rule is tested on the provider and the address alone.
// An empty baseUrl is kept empty, so the provider's default address is what gets judged.
Account AccountAt(Provider kind, std::string baseUrl)
{
    Account account;
    account.name = "A";
    account.provider = kind;
    account.baseUrl = std::move(baseUrl);
    return account;
}

TEST_F(AiAccountTest, KeyAddressRule)
{
    struct Case {
        Provider kind;
        const char* baseUrl;
        bool allowed;
    } cases[] = {
        { Provider::openai, "", true },                                  // the default is https
        { Provider::anthropic, "", true },
        { Provider::local, "", true },                                   // http://localhost:11434/v1
        { Provider::local, "HTTP://LOCALHOST:8080/v1", true },           // case ignored
        { Provider::local, "http://localhost", true },                   // nothing after the host
        { Provider::local, "http://localhost/", true },
        { Provider::local, "http://127.0.0.1:11434/v1", true },
        { Provider::local, "http://[::1]:11434/v1", true },
        { Provider::openai, "https://ai.example.org/v1", true },
        { Provider::local, "http://localhostile.example/v1", false },    // a longer name
        { Provider::local, "http://10.0.0.5:11434/v1", false },          // elsewhere on the network
        { Provider::openai, "http://api.example.org/v1", false },
        { Provider::local, "ftp://localhost/", false },
        { Provider::local, "localhost:11434", false },                   // no scheme
        // User information before the host: the transfer connects to the host after "@",
        // whatever the text before it looks like.
        { Provider::local, "http://localhost:x@elsewhere.example/", false },
        { Provider::local, "http://localhost@elsewhere.example/", false },
        { Provider::local, "http://127.0.0.1:pw@10.0.0.5/", false },
        { Provider::local, "http://user:pw@localhost:11434/v1", false },
        { Provider::openai, "https://api.example.org@elsewhere.example/v1", false },
        { Provider::local, "http://localhost.:11434/", false },           // not exactly localhost
    };
    for (const Case& c : cases) {
        // The marker shows that an allowed address leaves the caller's error text alone; it is
        // written on refusal only.
        std::string error = "untouched";
        EXPECT_EQ(CheckKeyAddress(AccountAt(c.kind, c.baseUrl), &error), c.allowed) << c.baseUrl;
        // The refusal quotes the address exactly as it was entered, so the expected text is put
        // together from the row.
        const std::string refusal = std::string("Keys are only sent over https (or to this computer): the address ")
            + c.baseUrl + " isn't.";
        EXPECT_EQ(error, c.allowed ? std::string("untouched") : refusal) << c.baseUrl;
    }
    // The error pointer may be left out when only the answer matters.
    EXPECT_FALSE(CheckKeyAddress(AccountAt(Provider::local, "http://10.0.0.5/")));
}

TEST_F(AiAccountTest, AuthHeaderPerKind)
{
    struct Case {
        Provider kind;
        const char* name;
        const char* value;
    } cases[] = {
        { Provider::anthropic, "x-api-key", "k1" },
        { Provider::openai, "Authorization", "Bearer k1" },
        { Provider::google, "x-goog-api-key", "k1" },
        { Provider::local, "Authorization", "Bearer k1" },
    };
    for (const Case& c : cases) {
        HttpCall call;
        // A header already present shows that AuthHeader appends: one plus one gives the two
        // expected below, with the key's header last. The size is asserted first because back() on
        // an empty list is undefined.
        call.headers.emplace_back("Content-Type", "application/json");
        AuthHeader(c.kind, "k1", call);
        ASSERT_EQ(call.headers.size(), 2u);
        EXPECT_EQ(call.headers.back().first, c.name);
        EXPECT_EQ(call.headers.back().second, c.value);
        // Without a key no header is added at all, not one with an empty value or a bare "Bearer".
        HttpCall keyless;
        AuthHeader(c.kind, "", keyless);
        EXPECT_TRUE(keyless.headers.empty());
    }
}

TEST_F(AiAccountTest, EffectiveBaseUrlAndDefaults)
{
    Account account;
    account.provider = Provider::local;
    EXPECT_EQ(account.EffectiveBaseUrl(), "http://localhost:11434/v1");
    account.provider = Provider::openai;
    EXPECT_EQ(account.EffectiveBaseUrl().substr(0, 8), "https://");
    // Only the end of the address is compared, 3 characters for "/v1" and 7 for "/v1beta", so the
    // host can change without touching this test.
    EXPECT_EQ(account.EffectiveBaseUrl().substr(account.EffectiveBaseUrl().size() - 3), "/v1");
    account.provider = Provider::google;
    EXPECT_EQ(account.EffectiveBaseUrl().substr(account.EffectiveBaseUrl().size() - 7), "/v1beta");
    // An address of the account's own wins over the provider's default and comes back as entered,
    // final slash included.
    account.baseUrl = "http://x/";
    EXPECT_EQ(account.EffectiveBaseUrl(), "http://x/");
    account.baseUrl.clear();
    // A number that is no provider must give an empty text; 7 lies above the known kinds, and the
    // -1 below tries the other side.
    account.provider = static_cast<Provider>(7);
    EXPECT_EQ(account.EffectiveBaseUrl(), "");

    EXPECT_EQ(DefaultModel(Provider::anthropic), "claude-sonnet-5-5");
    EXPECT_EQ(DefaultModel(Provider::openai), "gpt-5.5");
    EXPECT_EQ(DefaultModel(Provider::google), "gemini-3.6-flash");
    EXPECT_EQ(DefaultModel(Provider::local), "llama3.2");
    EXPECT_EQ(DefaultModel(static_cast<Provider>(-1)), "");
}

TEST_F(AiAccountTest, AccountFromJsonCases)
{
    // The result says whether the account has a name, yet the other fields are filled in even when
    // it is false: the row without a name still yields openai and "m". Provider names and keys are
    // matched by case, so "OpenAI" falls back to anthropic and "Name" counts as missing.
    struct Case {
        const char* json;
        bool result;
        Provider provider;
        const char* model;
        double priceIn;
    } cases[] = {
        { R"({"name":"Mine","provider":"openai","model":"gpt-x"})", true, Provider::openai, "gpt-x", 0 },
        { R"({"name":"Mine","provider":"OpenAI"})", true, Provider::anthropic, "claude-sonnet-5-5", 0 },
        { R"({"name":"G","provider":"google"})", true, Provider::google, "gemini-3.6-flash", 0 },
        { R"({"name":"L","provider":"local","priceIn":"2.5"})", true, Provider::local, "llama3.2", 2.5 },
        { R"({"name":"N","priceIn":"lots"})", true, Provider::anthropic, "claude-sonnet-5-5", 0 },
        { R"({"provider":"openai","model":"m"})", false, Provider::openai, "m", 0 },
        { R"({"Name":"case matters","provider":"openai"})", false, Provider::openai, "gpt-5.5", 0 },
    };
    for (const Case& c : cases) {
        Account account;
        // None of the rows lists models, so this entry must be gone afterwards: reading replaces
        // the account and doesn't merge into it.
        account.models = { "left over" };
        EXPECT_EQ(AccountFromJson(c.json, account), c.result) << c.json;
        EXPECT_EQ(account.provider, c.provider) << c.json;
        EXPECT_EQ(account.model, c.model) << c.json;
        EXPECT_DOUBLE_EQ(account.priceIn, c.priceIn) << c.json;
        EXPECT_TRUE(account.models.empty()) << c.json;
    }
    // Text that isn't a JSON object leaves the account untouched, unlike an object without a name,
    // which overwrites it before failing.
    for (const char* refused : { "", "[1]", "\"text\"", "{", "null" }) {
        Account account;
        account.name = "kept";
        EXPECT_FALSE(AccountFromJson(refused, account)) << refused;
        EXPECT_EQ(account.name, "kept");
    }
    // A downloaded default replaces the built-in one for an account without a model.
    ModelSettings settings;
    // Index 0 is anthropic, which is also the provider of an account that names none, so
    // {"name":"A"} picks up this default.
    settings.defaults[0] = "claude-newer";
    ModelSettings::Install(settings);
    Account account;
    EXPECT_TRUE(AccountFromJson(R"({"name":"A"})", account));
    EXPECT_EQ(account.model, "claude-newer");
}

TEST_F(AiAccountTest, AccountJsonRoundTrip)
{
    Account account;
    account.name = "School's \"own\"";
    account.provider = Provider::google;
    account.model = "gemini-x";
    // Empty and zero fields are left out. The whole text is compared, so the order of the keys and
    // the escaped quotes are fixed too.
    EXPECT_EQ(AccountToJson(account), R"({"name":"School's \"own\"","provider":"google","model":"gemini-x"})");

    account.baseUrl = "https://proxy.example/v1beta/";
    account.priceIn = 2.5;
    account.priceOut = 0; // not written
    account.models = { "a", "b" };
    account.modelsChecked = "2026-12-01";
    const std::string text = AccountToJson(account);
    EXPECT_EQ(text, R"({"name":"School's \"own\"","provider":"google","model":"gemini-x","baseUrl":"https://proxy.example/v1beta/","priceIn":2.5,"models":["a","b"],"modelsChecked":"2026-12-01"})");
    Account back;
    ASSERT_TRUE(AccountFromJson(text, back));
    EXPECT_EQ(back.name, account.name);
    EXPECT_EQ(back.provider, account.provider);
    EXPECT_EQ(back.model, account.model);
    EXPECT_EQ(back.baseUrl, account.baseUrl);
    EXPECT_DOUBLE_EQ(back.priceIn, 2.5);
    EXPECT_EQ(back.models, account.models);
    EXPECT_EQ(back.modelsChecked, account.modelsChecked);
    // Google went through above; these are the remaining kinds, each of which must be read back
    // from the name it was written with.
    for (Provider kind : { Provider::anthropic, Provider::openai, Provider::local }) {
        account.provider = kind;
        ASSERT_TRUE(AccountFromJson(AccountToJson(account), back));
        EXPECT_EQ(back.provider, kind);
    }
}

TEST_F(AiAccountTest, ModelSettingsParse)
{
    ModelSettings settings;
    ASSERT_TRUE(ModelSettings::Parse(R"({
        "providers": {
            "anthropic": {"default": "c1", "suggested": ["", "m1"]},
            "google": {"suggested": ["g1", "g2"]},
            "local": "not an object",
            "other": {"default": "x"}
        },
        "prices": {"one": [1], "c1": [3, "15"], "three": [1, 2, 3], "text": "1,2", "g1": ["0.5", 2]},
        "extra": true
    })", settings));
    EXPECT_EQ(settings.defaults[0], "c1");
    EXPECT_EQ(settings.suggested[0], std::vector<std::string> { "m1" });
    // The text has no "openai" entry, and "local" isn't an object: both stay empty without making
    // the whole parse fail. The empty name in anthropic's suggestions was dropped.
    EXPECT_EQ(settings.defaults[1], "");
    EXPECT_TRUE(settings.suggested[1].empty());
    EXPECT_EQ(settings.suggested[2], (std::vector<std::string> { "g1", "g2" }));
    EXPECT_TRUE(settings.suggested[3].empty());
    // Of five priced names only those with exactly two values count, so "one", "three" and "text"
    // fall out. A number inside a string is accepted, as in "15" and "0.5".
    ASSERT_EQ(settings.prices.size(), 2u);
    EXPECT_EQ(settings.prices[0].model, "c1");
    EXPECT_DOUBLE_EQ(settings.prices[0].priceIn, 3);
    EXPECT_DOUBLE_EQ(settings.prices[0].priceOut, 15);
    EXPECT_EQ(settings.prices[1].model, "g1");
    EXPECT_DOUBLE_EQ(settings.prices[1].priceIn, 0.5);

    // A text that isn't an object leaves the settings as they were.
    for (const char* refused : { "[]", "{", "", "12" }) {
        EXPECT_FALSE(ModelSettings::Parse(refused, settings)) << refused;
        EXPECT_EQ(settings.defaults[0], "c1");
    }
    // An empty object is valid and replaces everything: what was read earlier is cleared, not kept
    // as a fallback.
    ASSERT_TRUE(ModelSettings::Parse("{}", settings));
    EXPECT_EQ(settings.defaults[0], "");
    EXPECT_TRUE(settings.prices.empty());
}

TEST_F(AiAccountTest, ModelChoices)
{
    ModelSettings settings;
    settings.suggested[1] = { "b", "c" };
    settings.defaults[1] = "a";
    ModelSettings::Install(settings);
    // A default missing from the suggestions is put in front of them. When it is already there, as
    // "c" is below, the list keeps its order and nothing is doubled.
    EXPECT_EQ(ModelChoices(Provider::openai), (std::vector<std::string> { "a", "b", "c" }));
    settings.defaults[1] = "c";
    ModelSettings::Install(settings);
    EXPECT_EQ(ModelChoices(Provider::openai), (std::vector<std::string> { "b", "c" }));
    EXPECT_EQ(ModelChoices(Provider::local), std::vector<std::string> { "llama3.2" });
    EXPECT_TRUE(ModelChoices(static_cast<Provider>(4)).empty());
}

TEST_F(AiAccountTest, CountAndUsageTexts)
{
    // Negative rows check that the sign isn't counted as a digit: -123456 has six digits and gives
    // "-123,456", not "-,123,456". INT64_MIN has no positive counterpart in 64 bits, so simply
    // negating it would overflow.
    struct Count {
        std::int64_t count;
        const char* text;
    } counts[] = {
        { 0, "0" }, { 999, "999" }, { 1000, "1,000" }, { 1234567, "1,234,567" }, { -123456, "-123,456" },
        { -999, "-999" }, { INT64_MAX, "9,223,372,036,854,775,807" }, { INT64_MIN, "-9,223,372,036,854,775,808" },
    };
    for (const Count& c : counts)
        EXPECT_EQ(CountText(c.count), c.text);

    Account account;
    EXPECT_EQ(UsageText(account, { 12345, 678 }), "12,345 in, 678 out");
    account.priceIn = 3;
    account.priceOut = 15;
    // Prices are per million: 1000 * 3 / 1000000 is 0.003 and 2000 * 15 / 1000000 is 0.030,
    // together 0.033. Without any price, as above, the bracket is left out; one price is enough to
    // show it, even for a cost of zero.
    EXPECT_EQ(UsageText(account, { 1000, 2000 }), "1,000 in, 2,000 out (about 0.033)");
    account.priceIn = 0;
    EXPECT_EQ(UsageText(account, { 1000, 0 }), "1,000 in, 0 out (about 0.000)");
}

TEST_F(AiAccountTest, WholeNumbersOfJsonValues)
{
    // Fractions are cut, so 12.9 gives 12, and numbers too large for 64 bits stop at the nearest
    // limit. A string gives 0 even when it holds digits, unlike a price, where "2.5" is read as a
    // number.
    struct Case {
        const char* json;
        std::int64_t number;
    } cases[] = {
        { "12", 12 }, { "-3", -3 }, { "12.9", 12 }, { "1e3", 1000 }, { "\"12\"", 0 }, { "true", 0 }, { "null", 0 },
        { "99999999999999999999999", INT64_MAX }, { "-1e300", INT64_MIN },
    };
    for (const Case& c : cases) {
        json::Value value;
        ASSERT_TRUE(json::Parse(c.json, value)) << c.json;
        EXPECT_EQ(WholeNumberOf(value), c.number) << c.json;
    }
}

}
}
