#pragma once
// What the school-server client's two exchanges (named requests and the web API) share.

#include <string>
#include <string_view>

namespace qm::legacy {

struct QueuedRequest;
struct Reply;

/// The reply check of an HTTP 200 answer's body (CheckReply), unless the request's `known`
/// recognises the body: then an ok reply of that body, marked `known`, left unread.
[[nodiscard]] Reply CheckReplyOf(const QueuedRequest& request, std::string body);

/// "host[:port]" of an absolute address "scheme://[user@]host[:port]/...", or of "host[:port]".
[[nodiscard]] std::string AuthorityOf(std::string_view address);
/// The host name of "host[:port]", "[v6]:port" or an absolute address "scheme://host...".
[[nodiscard]] std::string HostOf(std::string_view address);
/// Whether a host name or address is this computer's (localhost, 127/8, ::1).
[[nodiscard]] bool IsLoopbackHost(const std::string& host);
/// Whether an address begins with "http://" (any case).
[[nodiscard]] bool IsPlainHttp(std::string_view url);

}
