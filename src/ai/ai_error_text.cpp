/*
 * Turns a failed call's status, reply body and connection error into one message for the teacher.
 * Status 0 returns early without looking at the body; otherwise the reason found in the body is
 * both quoted and handed to HintFor, which reads it only for a 400.
 */
#include "ai/ai_error_text.h"

#include "foundation/json.h"
#include "foundation/text.h"

namespace qm::ai {

namespace {

// Null means there is no advice for this status, and ErrorText then ends after the status number.
const char* HintFor(int status, const std::string& reason)
{
    switch (status) {
    case 401:
    case 403:
        return "Check the key in View > AI assistants (it may be wrong, revoked, or not allowed this model).";
    case 404:
        return "Check the model's name (Refresh models gives the ones this key can use) and the address.";
    case 402:
        return "The account has no credit left: add some with the provider.";
    case 429:
        return "Too many requests, or no credit left: wait a minute, or check the account's credit and limits.";
    case 500:
    case 502:
    case 503:
    case 529:
        return "The provider is busy or having problems: try again shortly.";
    // A 400 covers many faults, so the reason's wording decides. Credit is tested first: "No
    // credit for this model" gets the credit hint.
    case 400: {
        std::string lower = ToLower(reason);
        if (lower.find("credit") != std::string::npos)
            return "Check the account's credit.";
        if (lower.find("model") != std::string::npos)
            return "Check the model's name.";
        return nullptr;
    }
    default:
        return nullptr;
    }
}

}

std::string ErrorText(Provider kind, int status, std::string_view body, std::string_view connectionError)
{
    const std::string name(ProviderName(kind));
    if (status == 0) {
        std::string text = "Couldn't reach " + (kind == Provider::local ? std::string("the local server") : name);
        if (!connectionError.empty()) {
            text += ": ";
            text += connectionError;
            // "Stopped." keeps its own full stop, while "Timed out" is given one.
            if (connectionError.back() != '.')
                text += '.';
        } else {
            text += '.';
        }
        text += kind == Provider::local ? " Check it's running and the address is right." : " Check the internet connection.";
        return text;
    }
    std::string reason;
    json::Value root;
    bool isObject = json::Parse(body, root) && root.kind == json::KindObject;
    if (isObject) {
        const json::Value* error = root.FindExact("error");
        if (error && error->kind == json::KindObject) {
            const json::Value* message = error->FindExact("message");
            reason = message ? message->Text() : std::string();
        } else if (error && error->kind == json::KindString) {
            reason = error->text;
        }
        // Also reached when "error" is missing, or is an object without a message.
        if (reason.empty()) {
            const json::Value* message = root.FindExact("message");
            reason = message ? message->Text() : std::string();
        }
    }
    // Short JSON with no message in it is quoted raw too; a body of 300 bytes or more is left out
    // and reads as "an error".
    if (reason.empty() && body.size() < 300)
        reason = std::string(body);
    std::string text = name + " said: " + (reason.empty() ? std::string("an error") : reason) + " ("
        + std::to_string(status) + ").";
    if (const char* hint = HintFor(status, reason)) {
        text += ' ';
        text += hint;
    }
    return text;
}

}
