#pragma once
// The school server's named requests: the reply every request's callback gets, and the check
// that turns the body of an HTTP 200 answer into that reply. Pure logic: no ImGui, no
// qm::App. The exchange itself (attempts over the server's two host names) is
// Client::Perform, in named_request.cpp.
//
// The protocol: one request is one POST of a flat JSON object of strings to the base address
// + "/live/" + the request's name. A good answer is status 200 with a JSON object whose
// "status" is "ok" (any case) or absent; any other "status" is a refusal, usually
// "error: " and a message.

#include "foundation/json.h"

#include <string>
#include <string_view>

namespace qm::legacy {

/// The reply handed to every school-server callback. Moved, never shared, between the worker
/// and the UI thread.
struct Reply {
    bool ok = false;       // the server answered and the reply check accepted the answer
    bool noAnswer = false; // no HTTP answer came at all (no connection, time-out, stopped)
    std::string error;     // the teacher-facing message when !ok; empty when ok
    json::Value data;      // the body when it was a JSON object (refusals too); else null
    std::string raw;       // the body exactly as it came
    bool known = false;    // ok, and the body is a text the caller holds already, read and
                           // checked before: it isn't read again, and `data` stays null
};

/// The path segment before every request's name.
inline constexpr std::string_view kNamedRequestPath = "/live/";
/// The content type of every request body.
inline constexpr std::string_view kNamedRequestContentType = "application/json; charset=UTF-8";

/// The reply check of the body of an HTTP 200 answer. An HTML page (a document type or <html
/// first, in any case), or a body that isn't JSON and holds the web application server's own
/// error banner, is an error page; a body that isn't a JSON object can't be read; a JSON
/// object is ok unless its "status" says otherwise, and then the status text without a
/// leading "error:" and blanks is the error.
[[nodiscard]] Reply CheckReply(std::string_view body);

}
