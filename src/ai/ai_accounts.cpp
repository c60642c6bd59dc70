#include "ai/ai_accounts.h"

#include "foundation/json.h"

#include <algorithm>
#include <cmath>

namespace qm::ai {

std::string CredentialTarget(const Account& account)
{
    return "Slatewise AI: " + account.name;
}

std::string NewAccountName(const std::vector<Account>& accounts)
{
    const auto taken = [&](const std::string& name) {
        return std::any_of(accounts.begin(), accounts.end(), [&](const Account& account) { return account.name == name; });
    };
    std::string name = "My AI";
    for (int number = 2; taken(name); ++number)
        name = "My AI " + std::to_string(number);
    return name;
}

bool IsSafeModelName(std::string_view name)
{
    if (name.empty() || name.size() > 128)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::string_view("-._:/@+").find(c) != std::string_view::npos;
    });
}

bool ReadDownloadedModelSettings(std::string_view text, ModelSettings& out)
{
    if (text.size() > kModelSettingsMaxBytes)
        return false;
    // The file's providers must be there: any other JSON object (an error answer, or the
    // body the job makes of an answer that isn't JSON) would otherwise empty every default.
    json::Value root;
    const json::Value* providers = nullptr;
    if (!json::Parse(text, root) || root.kind != json::KindObject || !(providers = root.FindExact("providers"))
        || providers->kind != json::KindObject)
        return false;
    ModelSettings read;
    if (!ModelSettings::Parse(text, read))
        return false;
    for (int kind = 0; kind < kProviderCount; ++kind) {
        if (!read.defaults[kind].empty() && !IsSafeModelName(read.defaults[kind]))
            return false;
        for (const std::string& model : read.suggested[kind]) {
            if (!IsSafeModelName(model))
                return false;
        }
    }
    for (const ModelPrice& price : read.prices) {
        if (!IsSafeModelName(price.model) || !std::isfinite(price.priceIn) || !std::isfinite(price.priceOut)
            || price.priceIn < 0 || price.priceOut < 0)
            return false;
    }
    out = std::move(read);
    return true;
}

bool IsModelSettingsAddress(std::string_view url)
{
    // The rule that guards keys is the one for this list too: nothing in clear beyond this
    // computer, and the host read as the transfer reads it.
    Account probe;
    probe.provider = Provider::local;
    probe.baseUrl = std::string(url);
    return !url.empty() && CheckKeyAddress(probe);
}

std::string ListingText(const std::vector<std::string>& oldList, const std::string& model,
    const std::vector<std::string>& listed)
{
    std::string text = std::to_string(listed.size()) + " models, newest first: " + listed.front() + ".";
    const bool wasListed = oldList.empty() || std::find(oldList.begin(), oldList.end(), model) != oldList.end();
    if (wasListed && std::find(listed.begin(), listed.end(), model) == listed.end())
        text += " " + model + " isn't offered any more: choose another.";
    return text;
}

std::string TestText(const std::string& model, bool ok, const std::string& text, const std::string& error)
{
    if (!ok)
        return error;
    if (text.empty())
        return model + " answered. It works.";
    // The first 80 bytes, cut before a character that doesn't fit whole.
    size_t cut = std::min<size_t>(text.size(), 80);
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return model + " answered: \"" + text.substr(0, cut) + "\". It works.";
}

}
