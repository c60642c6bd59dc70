#pragma once
// The outgoing HTTP and HTTPS client: one synchronous call that every request of the program
// goes through, two thin wrappers, and the sentences for failed transfers.
//
// Built on libcurl with OpenSSL. Every call makes its own handles and closes them before it
// returns; nothing (connections, cookies, credentials) survives from one call to the next.
// Certificates and host names are always checked; a test CA is trusted through
// SetHttpCaFile, never by turning the checks off.

#include "platform/http_cancel.h"
#include "platform/http_headers.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qm::platform {

/// The proxy of a transfer. Only HTTP proxies are spoken to.
struct HttpProxy {
    std::string host;     // empty: no proxy given, the system's settings (http_proxy, ...) apply
    int port = 80;
    std::string user;     // empty: no proxy credentials are sent
    std::string password; // held in memory only
};

/// One outgoing call, built by the caller and only read by HttpSend.
/// The largest reply body read; a longer one fails with "The reply was too large.".
inline constexpr std::uint64_t kMaxHttpReplyBytes = 64ull * 1024 * 1024;

struct HttpTransfer {
    std::string method = "POST"; // sent unchanged
    std::string url;             // scheme, host, optional port, path and query (UTF-8)
    std::string body;            // sent as the request body when not empty
    HttpHeaders headers;         // extra request headers, in list order
    int32_t timeout_ms = 120000; // for each phase: resolving, connecting, and every wait for
                                 // the peer while sending or receiving; 0 or less: no limit
    int32_t deadline_ms = 0;     // for the whole transfer, however busy the peer keeps it (a
                                 // reply that drips in never goes idle); 0 or less: no limit
    HttpProxy proxy;
    /// When set, receives the reply body chunk by chunk instead of the result; returning
    /// false stops the transfer.
    std::function<bool(const char* bytes, uint64_t count)> sink;
    /// With a sink, told the length the reply states for its body (its Content-Length, when
    /// it has one within kMaxHttpReplyBytes) before the sink's first piece, so that the sink
    /// can size what it keeps once. Only a hint: a reply without a length never calls it, and
    /// a compressed one brings more.
    std::function<void(uint64_t bytes)> sink_length;
    std::shared_ptr<HttpCancel> cancel; // lets another thread stop the transfer
    /// What the failure sentences call the peer ("Couldn't connect to the school server.").
    std::string service = "school server";
};

struct HttpResult {
    int32_t status = 0;             // the HTTP status of the reply; 0 when the transfer failed
    std::string body;               // empty when a sink took it
    std::string error;              // empty on success, else a sentence for the person
    bool certificate_error = false; // the server's certificate couldn't be verified
};

/// Performs the transfer on the calling thread and blocks it until the whole reply has been
/// read, the transfer has failed or it has been stopped.
///
/// A transfer to this computer (IsLoopbackHost) never goes through the system's proxy settings;
/// one given in `proxy` is still used.
///
/// Redirects (at most 10) are followed to http and https addresses, never from https to
/// http; on a redirect to another scheme, host or port only the plain descriptive headers
/// (Content-Type, Accept, Accept-Language, Content-Language, Cache-Control) go along, so a key
/// in a header never reaches another host, and a redirect that would carry the body there
/// (307 and 308; 301 and 302 of anything but a POST) isn't followed: it is the reply. A
/// followed redirect's own body is never part of the reply. Messages never show an address's
/// query.
[[nodiscard]] HttpResult HttpSend(const HttpTransfer& transfer);

/// A GET of `url`; a status other than 200 gets an error text ("The server answered 404.",
/// or the proxy's sign-in sentence for 407). Status and body are returned unchanged.
[[nodiscard]] HttpResult HttpGet(const std::string& url, int32_t timeoutMs, const HttpProxy& proxy);

/// HttpGet with a stop object.
[[nodiscard]] HttpResult HttpGetEx(const std::string& url, int32_t timeoutMs, const HttpProxy& proxy,
    std::shared_ptr<HttpCancel> cancel);

/// A POST of `body` to `url`, with a Content-Type header when `contentType` isn't empty;
/// otherwise as HttpGet.
[[nodiscard]] HttpResult HttpPost(const std::string& url, std::string body, const std::string& contentType,
    int32_t timeoutMs, const HttpProxy& proxy);

/// HttpPost with a stop object, and a deadline for the whole transfer (0: none).
[[nodiscard]] HttpResult HttpPostEx(const std::string& url, std::string body, const std::string& contentType,
    int32_t timeoutMs, const HttpProxy& proxy, std::shared_ptr<HttpCancel> cancel, int32_t deadlineMs = 0);

/// The sentence for a failed transfer's code: the WinHTTP-style numbers of the table below
/// (12002 timed out, 12007 name not resolved, 12029 can't connect, 12030 connection lost,
/// 12157 the secure connection failed (its TLS too old, most likely), 12037/12038/12045/12057/
/// 12169/12170/12175 certificate), every other code "Network error N.".
/// Codes of libcurl that have no such number are passed as the libcurl code itself (1 to 99).
/// `service` names the peer in the sentences.
[[nodiscard]] std::string HttpErrorText(int code, std::string_view service = "school server");

/// Whether a code is one of the certificate codes.
[[nodiscard]] bool IsHttpCertificateError(int code);

/// The certificate authorities that HttpSend trusts from now on: the PEM file's, in place of
/// the system's; an empty path goes back to the system's. For the stand-in servers of tests
/// and for sites with a school's own authority. Any thread.
void SetHttpCaFile(const std::filesystem::path& file);

/// Trusts the authorities of a PEM file in addition to the others (the system's, or
/// SetHttpCaFile's) from now on: how the program is told of a test server's authority
/// (QM_TEST_CA) without trusting less of anything else. A file that can't be read makes every
/// HTTPS transfer fail with a certificate error; an empty path adds none. Any thread.
void SetHttpExtraCaFile(const std::filesystem::path& file);

/// An absolute address split as the transfer reads it: what decides where a request goes.
struct HttpAddressParts {
    std::string scheme;   // lower-case
    bool hasUser = false; // the address has user information ("name:secret@" before the host)
    std::string host;     // lower-case; an IPv6 address in brackets ("[::1]")
};

/// Whether a host names this computer: localhost, an address of 127.0.0.0/8, or ::1 (with or
/// without brackets); A to Z compared without regard to case.
[[nodiscard]] bool IsLoopbackHost(std::string_view host);

/// Splits an absolute address; false when it isn't one (no scheme, no host).
[[nodiscard]] bool SplitHttpAddress(const std::string& url, HttpAddressParts& parts);

/// The address with its query (from the first "?") and fragment left out, for messages.
[[nodiscard]] std::string HideUrlQuery(std::string_view url);

}
