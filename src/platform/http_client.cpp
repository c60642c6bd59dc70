// The outgoing HTTP client over libcurl.
//
// HttpSend
//  | check the stop object, split the address
//  | curl_multi_init, publish the multi handle in the stop object, look at `stopped` again
//  | for each hop (the first request, then each redirect that is followed):
//  |    MakeEasy()                  options, headers, body, callbacks
//  |    RunEasy()                   curl_multi_perform / curl_multi_poll until done, stopped
//  |                                or idle for longer than the time-out
//  |    finished with a redirect?   NextHop(): the next address, method and headers
//  | take the multi handle back from the stop object (under its lock), clean up
//
// The one loop of curl_multi_poll is what makes stopping prompt: a stopper sets `stopped` and
// calls curl_multi_wakeup, the poll returns, and the loop sees the flag. No other thread ever
// touches the handles.
//
// Time-outs: the connect time-out covers resolving and connecting; beyond that the loop ends
// the transfer when no byte has gone out or come in for `timeout_ms`, which is how the
// per-phase send and receive time-outs behave (a long download that keeps moving is never cut).
// A transfer with a deadline ends at it as well, however busy the peer keeps it, with the same
// "didn't answer in time" as an idle one.
//
// Redirects are followed here rather than by libcurl, so that the next request can be chosen:
// libcurl would send every custom header (x-api-key and the like), and a 307's body (a
// sign-in form), on to whatever host a redirect names. Whether a reply is a redirect to follow
// (and its body dropped) is decided when its body begins, from the Location header it
// brought, by the same NextHop that makes the next request.

#include "platform/http_client.h"

#include "foundation/text.h"

#include "platform/curl_library.h"
#include "platform/ssl_library.h"
#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qm::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kMaxReplyBytes = kMaxHttpReplyBytes;
constexpr int kMaxRedirects = 10;

// The WinHTTP-style codes that HttpErrorText knows, and a few more that name what failed.
enum : int {
    kErrorOutOfMemory = 8,
    kErrorTimeout = 12002,
    kErrorInternal = 12004,
    kErrorInvalidUrl = 12005,
    kErrorUnrecognizedScheme = 12006,
    kErrorNameNotResolved = 12007,
    kErrorCannotConnect = 12029,
    kErrorConnectionError = 12030,
    kErrorCertDateInvalid = 12037,
    kErrorCertCnInvalid = 12038,
    kErrorInvalidCa = 12045,
    kErrorCertRevocationFailed = 12057,
    kErrorInvalidServerResponse = 12152,
    kErrorRedirectFailed = 12156,
    kErrorSecureChannel = 12157,
    kErrorInvalidCert = 12169,
    kErrorCertRevoked = 12170,
    kErrorSecureFailure = 12175,
};

std::mutex g_caLock;
std::string g_caFile; // guarded by g_caLock
std::string g_extraCaFile; // guarded by g_caLock

// libcurl's hook on each TLS connection's context, after it has loaded the authorities it
// trusts anyway: the extra authority is added to the same store. A file that can't be read
// fails the connection rather than quietly trusting less than was asked.
CURLcode AddExtraAuthority(CURL*, void* context, void*)
{
    std::string file;
    {
        std::lock_guard guard(g_caLock);
        file = g_extraCaFile;
    }
    if (file.empty())
        return CURLE_OK;
    // libcurl's TLS is the same libssl, loaded already.
    const SslLibrary* ssl = LoadSsl();
    X509_STORE* store = ssl ? ssl->SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context)) : nullptr;
    if (!store || ssl->X509_STORE_load_file(store, file.c_str()) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

void EnsureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { Curl().curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasHeader(const HttpHeaders& headers, std::string_view name)
{
    return std::any_of(headers.begin(), headers.end(),
        [&](const auto& header) { return EqualsIgnoringCase(header.first, name); });
}

// Scheme, host and port of an address: what decides whether a redirect stays with the same
// peer. The address must be absolute http or https with a host of at most 255 characters and
// a path and query of at most 4095 each.
struct Origin {
    std::string scheme; // "http" or "https"
    std::string host;   // lower-case
    long port = 0;
};

bool SplitUrl(const std::string& url, Origin& origin)
{
    CURLU* parts = Curl().curl_url();
    if (!parts)
        return false;
    bool ok = Curl().curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    auto get = [&](CURLUPart part, unsigned flags, std::string& out) {
        char* text = nullptr;
        CURLUcode code = Curl().curl_url_get(parts, part, &text, flags);
        if (code == CURLUE_OK && text)
            out = text;
        Curl().curl_free(text);
        return code;
    };
    std::string scheme, host, port, path, query;
    if (ok)
        ok = get(CURLUPART_SCHEME, 0, scheme) == CURLUE_OK && get(CURLUPART_HOST, 0, host) == CURLUE_OK
            && get(CURLUPART_PORT, CURLU_DEFAULT_PORT, port) == CURLUE_OK;
    if (ok) {
        get(CURLUPART_PATH, 0, path);
        get(CURLUPART_QUERY, 0, query);
    }
    Curl().curl_url_cleanup(parts);
    scheme = ToLower(std::move(scheme));
    if (!ok || (scheme != "http" && scheme != "https") || host.empty() || host.size() > 255
        || path.size() > 4095 || query.size() > 4095)
        return false;
    origin.scheme = scheme;
    origin.host = ToLower(host);
    origin.port = std::strtol(port.c_str(), nullptr, 10);
    return true;
}

bool SameOrigin(const Origin& a, const Origin& b)
{
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// Headers that say what a request is rather than who sends it; the only ones that go along
// to another host.
bool IsDescriptiveHeader(std::string_view name)
{
    static constexpr std::string_view kNames[] = {
        "content-type", "accept", "accept-language", "content-language", "cache-control",
    };
    std::string lower = ToLower(std::string(name));
    return std::find(std::begin(kNames), std::end(kNames), lower) != std::end(kNames);
}

int CertificateCode(long verifyResult)
{
    switch (verifyResult) {
    case X509_V_OK:                    // libcurl's own host-name check refused the name
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return kErrorCertCnInvalid;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return kErrorCertDateInvalid;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return kErrorInvalidCa;
    case X509_V_ERR_CERT_REVOKED:
        return kErrorCertRevoked;
    case X509_V_ERR_UNABLE_TO_GET_CRL:
        return kErrorCertRevocationFailed;
    default:
        return kErrorInvalidCert;
    }
}

// The code of a failed transfer, in the numbers of HttpErrorText.
int ErrorCode(CURLcode code, CURL* easy)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return kErrorTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kErrorNameNotResolved;
    case CURLE_COULDNT_CONNECT:
        return kErrorCannotConnect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return kErrorConnectionError;
    case CURLE_PEER_FAILED_VERIFICATION: {
        long verifyResult = X509_V_OK;
        Curl().curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        return CertificateCode(verifyResult);
    }
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return kErrorSecureFailure;
    case CURLE_SSL_CRL_BADFILE:
        return kErrorCertRevocationFailed;
    case CURLE_SSL_CONNECT_ERROR:
        return kErrorSecureChannel;
    case CURLE_URL_MALFORMAT:
        return kErrorInvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return kErrorUnrecognizedScheme;
    case CURLE_WEIRD_SERVER_REPLY:
        return kErrorInvalidServerResponse;
    case CURLE_TOO_MANY_REDIRECTS:
        return kErrorRedirectFailed;
    case CURLE_OUT_OF_MEMORY:
        return kErrorOutOfMemory;
    default:
        return static_cast<int>(code);
    }
}

// One request of a transfer: what it sends and how its reply comes back.
// Its headers may carry a key (x-api-key, a bearer token): they are wiped when it goes.
struct Hop {
    std::string method;
    std::string url;
    Origin origin;
    std::string body;
    HttpHeaders headers;

    Hop() = default;
    Hop(Hop&&) = default;
    Hop& operator=(Hop&& other) noexcept
    {
        WipeHeaders();
        method = std::move(other.method);
        url = std::move(other.url);
        origin = std::move(other.origin);
        body = std::move(other.body);
        headers = std::move(other.headers);
        return *this;
    }
    ~Hop() { WipeHeaders(); }
    void WipeHeaders()
    {
        for (auto& header : headers)
            WipeText(header.second);
    }
};

// The state the callbacks of one request share with the loop.
struct Exchange {
    const HttpTransfer* transfer = nullptr;
    const Hop* hop = nullptr;
    int hopsLeft = 0;
    CURL* easy = nullptr;
    HttpResult* result = nullptr;
    Clock::time_point lastActivity;
    curl_off_t lastUp = 0;
    curl_off_t lastDown = 0;
    std::string location;     // the reply's Location header, as sent
    bool decided = false;     // whether this reply's body is kept has been decided
    bool discard = false;     // the reply is a redirect that will be followed
    bool sinkStopped = false; // the sink returned false
    std::string pending;      // bytes for the sink, gathered from libcurl's pieces (FlushSink)
    bool tooLarge = false;    // the body passed 64 MiB
    uint64_t total = 0;
};

// A Location header's address made absolute against the address it came from; empty when
// it can't be.
std::string ResolveLocation(const std::string& base, const std::string& location)
{
    if (location.empty())
        return {};
    CURLU* parts = Curl().curl_url();
    if (!parts)
        return {};
    std::string resolved;
    char* text = nullptr;
    if (Curl().curl_url_set(parts, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK
        && Curl().curl_url_set(parts, CURLUPART_URL, location.c_str(), CURLU_ALLOW_SPACE | CURLU_URLENCODE) == CURLUE_OK
        && Curl().curl_url_get(parts, CURLUPART_URL, &text, 0) == CURLUE_OK && text)
        resolved = text;
    Curl().curl_free(text);
    Curl().curl_url_cleanup(parts);
    return resolved;
}

// The next request when the reply redirects and the redirect is to be followed; else false.
// `location` is the reply's Location header as sent.
bool NextHop(const Hop& hop, long status, const std::string& location, int hopsLeft, Hop& next)
{
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return false;
    if (location.empty() || hopsLeft <= 0)
        return false;
    next.url = ResolveLocation(hop.url, location);
    if (!SplitUrl(next.url, next.origin))
        return false;
    // Never from https down to plain http.
    if (hop.origin.scheme == "https" && next.origin.scheme == "http")
        return false;
    next.method = hop.method;
    next.body = hop.body;
    next.headers = hop.headers;
    // 303 turns any request into a GET; 301 and 302 turn a POST into one, as browsers do.
    bool toGet = (status == 303 && hop.method != "HEAD") || ((status == 301 || status == 302) && hop.method == "POST");
    if (toGet) {
        next.method = "GET";
        next.body.clear();
        std::erase_if(next.headers, [](const auto& h) { return EqualsIgnoringCase(h.first, "content-type"); });
    }
    if (!SameOrigin(hop.origin, next.origin)) {
        // A body (a sign-in form, a password) goes only to the server it was meant for; a
        // redirect that would carry it elsewhere (307, 308; 301 and 302 of anything but a
        // POST) is the answer itself.
        if (!next.body.empty())
            return false;
        std::erase_if(next.headers, [](const auto& h) { return !IsDescriptiveHeader(h.first); });
    }
    return true;
}

// libcurl's sockets, made close-on-exec as every descriptor of the program is.
curl_socket_t OpenSocket(void*, curlsocktype, curl_sockaddr* address)
{
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

void Touch(Exchange& x)
{
    x.lastActivity = Clock::now();
}

// The most bytes gathered for a sink before it is given them, as much as one read brings.
constexpr size_t kSinkPieceBytes = 256 * 1024;

// Gives the sink what has been gathered for it; false (and sinkStopped) when the sink refused.
bool FlushSink(Exchange& x)
{
    if (x.pending.empty() || x.sinkStopped)
        return !x.sinkStopped;
    const bool more = x.transfer->sink(x.pending.data(), x.pending.size());
    x.pending.clear();
    x.sinkStopped = !more;
    return more;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto& x = *static_cast<Exchange*>(user);
    size_t bytes = size * count;
    Touch(x);
    if (!x.decided) {
        x.decided = true;
        // libcurl knows the redirect's address only once the transfer is done, so the
        // decision is made from the Location header the reply has brought.
        long status = 0;
        Curl().curl_easy_getinfo(x.easy, CURLINFO_RESPONSE_CODE, &status);
        Hop ignored;
        x.discard = NextHop(*x.hop, status, x.location, x.hopsLeft, ignored);
        // A stated length within the cap sizes the body once.
        curl_off_t length = -1;
        Curl().curl_easy_getinfo(x.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (!x.discard && length > 0 && static_cast<uint64_t>(length) <= kMaxReplyBytes) {
            if (!x.transfer->sink)
                x.result->body.reserve(x.result->body.size() + static_cast<size_t>(length));
            else if (x.transfer->sink_length)
                x.transfer->sink_length(static_cast<uint64_t>(length));
        }
    }
    if (x.discard)
        return bytes;
    if (x.transfer->sink) {
        // libcurl hands what one read brought over in pieces of 16 KiB: they are gathered and
        // given to the sink together once the read is done (RunEasy), or here at 256 KiB.
        x.pending.append(data, bytes);
        if (x.pending.size() >= kSinkPieceBytes && !FlushSink(x))
            return 0;
        return bytes;
    }
    x.total += bytes;
    if (x.total > kMaxReplyBytes) {
        x.tooLarge = true;
        return 0;
    }
    x.result->body.append(data, bytes);
    return bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto& x = *static_cast<Exchange*>(user);
    Touch(x);
    std::string_view line(data, size * count);
    // Each reply's head (an interim 100, a proxy's answer to CONNECT, the reply) begins anew.
    if (line.rfind("HTTP/", 0) == 0) {
        x.location.clear();
    } else if (line.size() > 9 && EqualsIgnoringCase(line.substr(0, 9), "location:")) {
        std::string_view value = line.substr(9);
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (!value.empty() && blank(value.front()))
            value.remove_prefix(1);
        while (!value.empty() && blank(value.back()))
            value.remove_suffix(1);
        x.location = std::string(value);
    }
    return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto& x = *static_cast<Exchange*>(user);
    if (downloaded != x.lastDown || uploaded != x.lastUp) {
        x.lastDown = downloaded;
        x.lastUp = uploaded;
        Touch(x);
    }
    return 0;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList()
    {
        // libcurl's copies of the header lines, a key among them, are wiped before they go.
        for (curl_slist* item = list; item; item = item->next) {
            if (item->data)
                WipeBytes(item->data, std::strlen(item->data));
        }
        Curl().curl_slist_free_all(list);
    }
    bool Add(const std::string& line)
    {
        curl_slist* grown = Curl().curl_slist_append(list, line.c_str());
        if (!grown)
            return false;
        list = grown;
        return true;
    }
};

#ifdef QM_TEST_HOOKS
// Test builds only: QM_TEST_CONNECT_TO lists entries "host:port:target:port" (joined by ",")
// that connect a named host to a stand-in on this computer, so that a request keeps its real
// address, Host header and certificate name. Entries whose target isn't this computer are
// ignored. True when an entry names the hop's host and port (the list then holds it).
bool AddTestConnection(const Origin& origin, HeaderList& connectTo)
{
    const char* variable = std::getenv("QM_TEST_CONNECT_TO");
    if (!variable)
        return false;
    std::string_view entries(variable);
    while (!entries.empty()) {
        const size_t comma = entries.find(',');
        const std::string_view entry = entries.substr(0, comma);
        entries = comma == std::string_view::npos ? std::string_view() : entries.substr(comma + 1);
        const size_t hostEnd = entry.find(':');
        const size_t portEnd = hostEnd == std::string_view::npos ? hostEnd : entry.find(':', hostEnd + 1);
        const size_t targetEnd = entry.rfind(':');
        if (portEnd == std::string_view::npos || targetEnd <= portEnd)
            continue;
        const std::string_view host = entry.substr(0, hostEnd);
        const std::string_view port = entry.substr(hostEnd + 1, portEnd - hostEnd - 1);
        const std::string_view target = entry.substr(portEnd + 1, targetEnd - portEnd - 1);
        if (host.empty() || !IsLoopbackHost(target) || !EqualsIgnoringCase(host, origin.host)
            || std::strtol(std::string(port).c_str(), nullptr, 10) != origin.port)
            continue;
        return connectTo.Add(std::string(entry));
    }
    return false;
}
#endif

bool Configure(CURL* easy, const HttpTransfer& transfer, const Hop& hop, Exchange& x, HeaderList& headers,
    HeaderList& connectTo)
{
    bool toThisComputer = IsLoopbackHost(hop.origin.host);
#ifdef QM_TEST_HOOKS
    if (AddTestConnection(hop.origin, connectTo)) {
        Curl().curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo.list);
        toThisComputer = true;
    }
#endif
    Curl().curl_easy_setopt(easy, CURLOPT_URL, hop.url.c_str());
    Curl().curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    Curl().curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    Curl().curl_easy_setopt(easy, CURLOPT_USERAGENT, "Slatewise");
    Curl().curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (transfer.timeout_ms > 0)
        Curl().curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(transfer.timeout_ms));

    // TLS 1.2 or newer, and the peer's certificate and name are always checked.
    Curl().curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    Curl().curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        std::lock_guard guard(g_caLock);
        if (!g_caFile.empty()) {
            Curl().curl_easy_setopt(easy, CURLOPT_CAINFO, g_caFile.c_str()); // copied by libcurl
            Curl().curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        }
        if (!g_extraCaFile.empty()) {
            Curl().curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, AddExtraAuthority);
            // The store the extra authority goes into is this connection's own: libcurl's
            // cache of stores would hand it, with the extra authority in it, to later
            // connections that were never asked to trust it.
            Curl().curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        }
    }

    const HttpProxy& proxy = transfer.proxy;
    if (proxy.host.empty() && toThisComputer) {
        // The system's proxy settings are for reaching other computers: a request to this one
        // (a local AI server, a stand-in) never goes through them, so what it carries in the
        // clear (a key over plain http to a local server) never passes through a proxy.
        Curl().curl_easy_setopt(easy, CURLOPT_PROXY, "");
    } else if (!proxy.host.empty()) {
        std::string name = "http://" + proxy.host + ":" + std::to_string(proxy.port);
        Curl().curl_easy_setopt(easy, CURLOPT_PROXY, name.c_str());
        Curl().curl_easy_setopt(easy, CURLOPT_NOPROXY, ""); // no bypass list
        if (!proxy.user.empty()) {
            Curl().curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
            Curl().curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
            Curl().curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
        }
    }

    if (hop.method == "GET" && hop.body.empty()) {
        Curl().curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (hop.method == "HEAD" && hop.body.empty()) {
        Curl().curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (!hop.body.empty() || hop.method == "POST") {
            Curl().curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
            Curl().curl_easy_setopt(easy, CURLOPT_POSTFIELDS, hop.body.data());
        }
        if (hop.method != "POST")
            Curl().curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }

    for (const auto& [name, value] : hop.headers) {
        // "Name;" is libcurl's way of sending a header with an empty value.
        if (!headers.Add(value.empty() ? name + ";" : name + ": " + value))
            return false;
    }
    // libcurl would add these by itself: a form content type for any body, and an
    // Expect: 100-continue that costs a round trip. Only what the caller gives is sent.
    if (!HasHeader(hop.headers, "content-type") && !headers.Add("Content-Type:"))
        return false;
    if (!HasHeader(hop.headers, "expect") && !headers.Add("Expect:"))
        return false;
    Curl().curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);

    // A reply handed to a sink goes in pieces of what each read brought, up to 256 KiB rather
    // than libcurl's 16 (OnBody, FlushSink): a slow stream still comes a piece at a time as it
    // arrives, and a fast one costs the sink a sixteenth of the calls.
    if (transfer.sink)
        Curl().curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    Curl().curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    Curl().curl_easy_setopt(easy, CURLOPT_WRITEDATA, &x);
    Curl().curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    Curl().curl_easy_setopt(easy, CURLOPT_HEADERDATA, &x);
    Curl().curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    Curl().curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &x);
    Curl().curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    return true;
}

enum class RunEnd { Done, Stopped, TimedOut };

// Drives one request until it is done, stopped, idle for longer than the time-out, or at the
// transfer's deadline.
RunEnd RunEasy(CURLM* multi, Exchange& x, const HttpTransfer& transfer, Clock::time_point deadline, CURLcode& code)
{
    for (;;) {
        int running = 0;
        Curl().curl_multi_perform(multi, &running);
        // What the reads of this round brought goes to the sink before the end is looked at;
        // a sink that refuses it ends the transfer as a refusal inside the write would.
        if (transfer.sink && !FlushSink(x)) {
            code = CURLE_WRITE_ERROR;
            return RunEnd::Done;
        }
        int left = 0;
        while (CURLMsg* message = Curl().curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                return RunEnd::Done;
            }
        }
        if (transfer.cancel && transfer.cancel->stopped)
            return RunEnd::Stopped;
        int waitMs = 1000;
        if (transfer.timeout_ms > 0) {
            auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - x.lastActivity);
            if (idle.count() >= transfer.timeout_ms)
                return RunEnd::TimedOut;
            waitMs = static_cast<int>(std::min<long long>(waitMs, transfer.timeout_ms - idle.count()));
        }
        if (deadline != Clock::time_point::max()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return RunEnd::TimedOut;
            waitMs = static_cast<int>(std::min<long long>(waitMs, left));
        }
        Curl().curl_multi_poll(multi, nullptr, 0, std::max(waitMs, 1), nullptr);
    }
}

void Fail(HttpResult& result, const HttpTransfer& transfer, int code)
{
    bool stopped = transfer.cancel && transfer.cancel->stopped;
    result.status = 0;
    result.error = stopped ? "Stopped." : HttpErrorText(code, transfer.service);
    result.certificate_error = !stopped && IsHttpCertificateError(code);
}

// Runs the hops of one transfer on `multi`; the multi handle's publication in the stop
// object is the caller's.
void RunTransfer(CURLM* multi, const HttpTransfer& transfer, Hop hop, HttpResult& result)
{
    // One deadline for every hop: redirects don't extend it.
    const Clock::time_point deadline = transfer.deadline_ms > 0
        ? Clock::now() + std::chrono::milliseconds(transfer.deadline_ms)
        : Clock::time_point::max();
    for (int hopsLeft = kMaxRedirects;; --hopsLeft) {
        CURL* easy = Curl().curl_easy_init();
        if (!easy) {
            Fail(result, transfer, kErrorOutOfMemory);
            return;
        }
        Exchange x;
        x.transfer = &transfer;
        x.hop = &hop;
        x.hopsLeft = hopsLeft;
        x.easy = easy;
        x.result = &result;
        Touch(x);
        HeaderList headers;
        HeaderList connectTo;
        if (!Configure(easy, transfer, hop, x, headers, connectTo) || Curl().curl_multi_add_handle(multi, easy) != CURLM_OK) {
            Curl().curl_easy_cleanup(easy);
            Fail(result, transfer, kErrorOutOfMemory);
            return;
        }
        CURLcode code = CURLE_OK;
        RunEnd end = RunEasy(multi, x, transfer, deadline, code);
        long status = 0;
        Curl().curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        long connectStatus = 0;
        Curl().curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
        Hop next;
        bool follow = end == RunEnd::Done && code == CURLE_OK && NextHop(hop, status, x.location, hopsLeft, next);
        int errorCode = end == RunEnd::TimedOut ? kErrorTimeout : ErrorCode(code, easy);
        Curl().curl_multi_remove_handle(multi, easy);
        Curl().curl_easy_cleanup(easy);

        if (end == RunEnd::Stopped) {
            Fail(result, transfer, kErrorInternal);
            return;
        }
        if (end == RunEnd::TimedOut) {
            Fail(result, transfer, kErrorTimeout);
            return;
        }
        if (x.sinkStopped) {
            result.status = static_cast<int32_t>(status);
            result.error = "Stopped.";
            return;
        }
        if (x.tooLarge) {
            result.status = 0;
            result.error = "The reply was too large.";
            return;
        }
        if (code != CURLE_OK) {
            // A proxy that wants credentials: its answer is the reply, also when it closed the
            // connection before taking the whole request, or before opening a tunnel.
            if (connectStatus == 407 || status == 407) {
                result.status = 407;
                return;
            }
            Fail(result, transfer, errorCode);
            return;
        }
        if (!follow) {
            result.status = static_cast<int32_t>(status);
            return;
        }
        hop = std::move(next);
    }
}

void AdjustWrapperResult(HttpResult& result)
{
    if (result.status == 407) {
        result.error = "The proxy server needs a user name and password (sign-in Options).";
        return;
    }
    if (result.status != 0 && result.status != 200 && result.error.empty())
        result.error = "The server answered " + std::to_string(result.status) + ".";
}

}

bool IsLoopbackHost(std::string_view host)
{
    std::string name = ToLower(std::string(host));
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name == "localhost")
        return true;
    in_addr v4 {};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

bool SplitHttpAddress(const std::string& url, HttpAddressParts& parts)
{
    // The address is read as the transfer will read it, by libcurl; without it nothing is
    // reached, so nothing is read either.
    if (!LoadCurl())
        return false;
    CURLU* handle = Curl().curl_url();
    if (!handle)
        return false;
    auto get = [&](CURLUPart part, std::string& out) {
        char* text = nullptr;
        CURLUcode code = Curl().curl_url_get(handle, part, &text, 0);
        if (code == CURLUE_OK && text)
            out = text;
        Curl().curl_free(text);
        return code;
    };
    std::string scheme, user, password, host;
    bool ok = Curl().curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK
        && get(CURLUPART_SCHEME, scheme) == CURLUE_OK && get(CURLUPART_HOST, host) == CURLUE_OK;
    // User information is there when either half of it is, however empty ("@host").
    bool hasUser = ok && (get(CURLUPART_USER, user) == CURLUE_OK || get(CURLUPART_PASSWORD, password) == CURLUE_OK);
    Curl().curl_url_cleanup(handle);
    WipeText(password);
    if (!ok || host.empty())
        return false;
    parts.scheme = ToLower(std::move(scheme));
    parts.hasUser = hasUser;
    parts.host = ToLower(std::move(host));
    return true;
}

std::string HideUrlQuery(std::string_view url)
{
    size_t cut = url.find_first_of("?#");
    return std::string(url.substr(0, cut));
}

void SetHttpCaFile(const std::filesystem::path& file)
{
    std::lock_guard guard(g_caLock);
    g_caFile = file.string();
}

void SetHttpExtraCaFile(const std::filesystem::path& file)
{
    std::lock_guard guard(g_caLock);
    g_extraCaFile = file.string();
}

bool IsHttpCertificateError(int code)
{
    switch (code) {
    case kErrorCertDateInvalid:
    case kErrorCertCnInvalid:
    case kErrorInvalidCa:
    case kErrorCertRevocationFailed:
    case kErrorInvalidCert:
    case kErrorCertRevoked:
    case kErrorSecureFailure:
        return true;
    default:
        return false;
    }
}

std::string HttpErrorText(int code, std::string_view service)
{
    std::string name(service);
    switch (code) {
    case kErrorTimeout:
        return "The " + name + " didn't answer in time.";
    case kErrorNameNotResolved:
        return "The " + name + "'s address couldn't be found. Is the computer online?";
    case kErrorCannotConnect:
        return "Couldn't connect to the " + name + ".";
    case kErrorConnectionError:
        return "The connection to the " + name + " was lost.";
    case kErrorSecureChannel:
        // The secure connection failed before any certificate was looked at: most often a
        // server that speaks only the versions of TLS older than 1.2, which are refused.
        return "Couldn't make a secure connection to the " + name + ": its security (TLS) may be too old.";
    default:
        if (IsHttpCertificateError(code))
            return "The " + name + "'s security certificate couldn't be verified.";
        return "Network error " + std::to_string(code) + ".";
    }
}

HttpResult HttpSend(const HttpTransfer& transfer)
{
    HttpResult result;
    const std::shared_ptr<HttpCancel>& cancel = transfer.cancel;
    if (cancel && cancel->stopped) {
        result.error = "Stopped.";
        return result;
    }
    // Without libcurl nothing can be reached.
    if (!LoadCurl()) {
        Fail(result, transfer, kErrorCannotConnect);
        return result;
    }
    Hop hop;
    hop.method = transfer.method;
    hop.url = transfer.url;
    hop.body = transfer.body;
    hop.headers = transfer.headers;
    if (!SplitUrl(hop.url, hop.origin)) {
        result.error = "Bad address: " + HideUrlQuery(transfer.url);
        return result;
    }

    EnsureCurl();
    CURLM* multi = Curl().curl_multi_init();
    if (!multi) {
        Fail(result, transfer, kErrorOutOfMemory);
        return result;
    }
    if (cancel) {
        std::lock_guard guard(cancel->lock);
        cancel->request = multi;
    }
    // A stop that came after the first look found no handle to wake; it is seen here.
    if (cancel && cancel->stopped)
        result.error = "Stopped.";
    else
        RunTransfer(multi, transfer, std::move(hop), result);
    if (cancel) {
        std::lock_guard guard(cancel->lock);
        if (cancel->request == multi)
            cancel->request = nullptr;
    }
    Curl().curl_multi_cleanup(multi);
    return result;
}

HttpResult HttpGetEx(const std::string& url, int32_t timeoutMs, const HttpProxy& proxy, std::shared_ptr<HttpCancel> cancel)
{
    HttpTransfer transfer;
    transfer.method = "GET";
    transfer.url = url;
    transfer.timeout_ms = timeoutMs;
    transfer.proxy = proxy;
    transfer.cancel = std::move(cancel);
    HttpResult result = HttpSend(transfer);
    AdjustWrapperResult(result);
    return result;
}

HttpResult HttpGet(const std::string& url, int32_t timeoutMs, const HttpProxy& proxy)
{
    return HttpGetEx(url, timeoutMs, proxy, nullptr);
}

HttpResult HttpPost(const std::string& url, std::string body, const std::string& contentType, int32_t timeoutMs,
    const HttpProxy& proxy)
{
    return HttpPostEx(url, std::move(body), contentType, timeoutMs, proxy, nullptr);
}

HttpResult HttpPostEx(const std::string& url, std::string body, const std::string& contentType, int32_t timeoutMs,
    const HttpProxy& proxy, std::shared_ptr<HttpCancel> cancel, int32_t deadlineMs)
{
    HttpTransfer transfer;
    transfer.method = "POST";
    transfer.url = url;
    transfer.body = std::move(body);
    if (!contentType.empty())
        transfer.headers.emplace_back("Content-Type", contentType);
    transfer.timeout_ms = timeoutMs;
    transfer.deadline_ms = deadlineMs;
    transfer.proxy = proxy;
    transfer.cancel = std::move(cancel);
    HttpResult result = HttpSend(transfer);
    AdjustWrapperResult(result);
    return result;
}

}
