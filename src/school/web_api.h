#pragma once
// The school server's web API as the client speaks it: which REST call stands for each named
// request, the sign-in call, and the answer turned back into the named request's reply text.
// Pure logic: no ImGui, no qm::App, no network. The exchange itself (the session's bearer
// token, signing in again after a 401, the attempts) is Client::PerformWeb, in web_api.cpp.
//
// The API: JSON in and out; every call carries "Accept: application/json", a call with a
// body "Content-Type: application/json; charset=UTF-8", a call in a session "Authorization:
// Bearer <token>". A session begins with POST /sessions and ends with DELETE
// /sessions/current. Failures are HTTP statuses with an optional {"error": {"code",
// "message"}}.

#include "foundation/json.h"

#include <string>
#include <string_view>

namespace qm::webapi {

/// One call of the web API.
struct ApiCall {
    std::string method;    // "GET", "POST", "PUT", "PATCH" or "DELETE"
    std::string path;      // from the base address on, beginning with "/"
    std::string body;      // compact JSON; empty for a call without a body
    bool isPublic = false; // made without the session's token (signing in, a school's users)
};

/// The refusal of a named request that the web API leaves to the web app.
inline constexpr std::string_view kWebAppOnlyText
    = "On the new platform the school is managed in the web app, not here: open it from Admin.";
/// The message when no attempt got an HTTP answer.
inline constexpr std::string_view kWebNoReplyText
    = "No reply from the school's server. Please check the Internet connection.";
/// The message when a sign-in was accepted without a session to go with it.
inline constexpr std::string_view kNoSessionText
    = "The school's server accepted the sign-in but started no session. Please try again in a moment.";
/// The message when plain HTTP would carry the password or the session to a host that isn't
/// loopback.
inline constexpr std::string_view kWebNeedsHttpsText = "The school's server must be reached over HTTPS.";

/// The path's form of a text: letters, digits and "-", ".", "_", "~" kept, every other byte
/// as "%" and two upper-case hexadecimal digits.
[[nodiscard]] std::string PercentEncode(std::string_view text);

/// The call that stands for the named request `command` with the request's `fields` (a JSON
/// object; null when the body didn't parse). False with the refusal in `refusal` for a
/// request the web API doesn't offer. The credential fields of the named requests never go
/// into a body: the session stands for them.
[[nodiscard]] bool MapRequest(std::string_view command, const json::Value& fields, ApiCall& call, std::string& refusal);

/// The sign-in call: POST /sessions, public, with the school and user lower-cased, the
/// password as typed (for HTTPS only), and the program's description from the validate
/// request's fields.
[[nodiscard]] ApiCall SignInCall(std::string_view school, std::string_view user, std::string_view password,
    const json::Value& fields);

/// The text of the named-request reply for the answer (`status`, `body`) to `command`'s call.
[[nodiscard]] std::string ConvertReply(std::string_view command, const json::Value& fields, int status,
    std::string_view body);

/// The teacher-facing message of a failed answer: the server's "error" "message", else a
/// sentence for the status.
[[nodiscard]] std::string ErrorText(int status, std::string_view body);

}
