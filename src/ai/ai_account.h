#pragma once
// The four kinds of AI provider, the teacher's AI account and its JSON form, the rule that
// guards keys on their way out, the model settings downloaded as ai-models.json, and the texts
// of token use and cost. Plain data and pure functions, used on the UI thread.

#include "foundation/json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::ai {

/// The kinds of AI provider; the names of their JSON texts are those of accounts and of
/// ai-models.json.
enum class Provider : std::int32_t {
    anthropic = 0, // the messages form
    openai = 1,    // the responses form
    google = 2,    // the generateContent form
    local = 3,     // chat completions of a server the school or teacher runs; needs no key
};

inline constexpr int kProviderCount = 4;

/// The kind's JSON text ("anthropic", "openai", "google", "local"); empty for any other value.
[[nodiscard]] std::string_view ProviderJsonName(Provider kind);
/// The kind's name in messages ("Anthropic", "OpenAI", "Gemini", "The local server").
[[nodiscard]] std::string_view ProviderName(Provider kind);
/// The kind's default base address; empty for a value outside 0 to 3.
[[nodiscard]] std::string_view DefaultBaseUrl(Provider kind);

/// A teacher's (or the school's) AI account. The key is not part of it: it lives in the
/// credential store or in the school's details.
struct Account {
    std::string name;                      // identifies the account (its key is found by it)
    Provider provider = Provider::anthropic;
    std::string model;                     // never empty after reading
    std::string baseUrl;                   // empty: the kind's default base address
    double priceIn = 0;                    // per million tokens sent; 0: not set
    double priceOut = 0;                   // per million tokens received; 0: not set
    std::vector<std::string> models;       // what the provider listed when last asked
    std::string modelsChecked;             // the date of that listing ("%Y-%m-%d"); empty: never

    /// `baseUrl`, or the kind's default when it is empty. Builders of addresses remove
    /// trailing "/" from it.
    [[nodiscard]] std::string EffectiveBaseUrl() const;
};

/// The request handed to an AI job: method, address, headers (sent in list order), body.
struct HttpCall {
    std::string method = "POST";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

/// Tokens counted by the provider for a request and its answer.
struct Usage {
    std::int64_t tokensIn = 0;
    std::int64_t tokensOut = 0;
};

/// A model's price per million tokens, from ai-models.json.
struct ModelPrice {
    std::string model;
    double priceIn = 0;
    double priceOut = 0;
};

/// The model settings downloaded as ai-models.json: one process-wide instance, replaced whole.
struct ModelSettings {
    std::string defaults[kProviderCount];                 // by kind; empty: the built-in one
    std::vector<std::string> suggested[kProviderCount];   // by kind
    std::vector<ModelPrice> prices;                       // in the file's order

    /// Reads the text of ai-models.json into `out`; false, with `out` untouched, when the
    /// text isn't a JSON object.
    [[nodiscard]] static bool Parse(std::string_view text, ModelSettings& out);
    /// Replaces the process-wide settings (UI thread).
    static void Install(ModelSettings settings);
    /// The process-wide settings; empty until the first Install.
    [[nodiscard]] static const ModelSettings& Current();
};

/// "anthropic-version", sent with every request of the anthropic kind.
inline constexpr const char* kAnthropicVersion = "2023-06-01";

/// Whether a key may be sent to the account's address: https, or plain http to this computer
/// (a host that is exactly localhost, 127.0.0.1 or ::1), and never an address with user
/// information in it. When not, and `error` is given, it gets the sentence for the teacher.
[[nodiscard]] bool CheckKeyAddress(const Account& account, std::string* error = nullptr);
/// Appends the kind's key header to the call; nothing when the key is empty.
void AuthHeader(Provider kind, const std::string& key, HttpCall& call);
/// The downloaded default model of the kind, else the built-in one; empty for another value.
[[nodiscard]] std::string DefaultModel(Provider kind);
/// The models the model chooser offers for a kind: the suggested ones, the default first
/// when it isn't among them.
[[nodiscard]] std::vector<std::string> ModelChoices(Provider kind);

/// The account as one compact JSON object (how the settings keep it).
[[nodiscard]] std::string AccountToJson(const Account& account);
/// Reads an account from its JSON text. False when the text isn't a JSON object (the account
/// is then as it was) or has no name (the account is filled all the same).
[[nodiscard]] bool AccountFromJson(std::string_view text, Account& account);

/// "12,345 in, 678 out", with " (about 0.033)" after it when the account has a price.
[[nodiscard]] std::string UsageText(const Account& account, const Usage& usage);
/// The count's digits grouped by threes with ",", the minus sign first ("-123,456").
[[nodiscard]] std::string CountText(std::int64_t count);

/// A text read as a decimal number whatever the global locale (as strtod reads it: its
/// leading number, 0 when it doesn't begin with one).
[[nodiscard]] double DecimalOf(const std::string& text);
/// A JSON value read as a whole number when it is a JSON number (its integer part, kept within
/// the 64-bit range); 0 for any other value.
[[nodiscard]] std::int64_t WholeNumberOf(const json::Value& value);

}
