// The program's mail transport: a TCP connection over POSIX sockets, with TLS from OpenSSL.
//
// Every wait goes through one poll of the socket and the transport's wake-up descriptor, with
// the transport's time-out: the socket is non-blocking throughout (connect, the handshake,
// sends and reads), so Interrupt, from any thread, ends whatever wait is in hand at once and
// the worker is never left in a blocking call while the program wants to stop. A name lookup
// runs on a thread of its own for the same reason, its end watched like the socket.
//
// TLS: TLS 1.2 or newer, the system's authorities (and the extra authority of the options),
// the peer's chain always verified and its name checked against the host as typed (a name or
// an address); there is no way to accept a certificate that fails. OpenSSL reads and writes the
// socket through a small BIO of our own that sends with MSG_NOSIGNAL, so a server that has gone
// never raises SIGPIPE. The TLS libraries are loaded by the first STARTTLS
// (platform/ssl_library.h).

#include "output/email/mail_transport.h"

#include "platform/ssl_library.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/x509v3.h>

namespace qm::smtp {

namespace {

using platform::Ssl;

constexpr size_t kSendPiece = 1048576; // at most 1 MiB per send
constexpr size_t kReadPiece = 16384;   // bytes asked of one receive
constexpr size_t kLongestLine = 1048576;
constexpr int kHandshakeSteps = 64;

constexpr const char* kLostWhileSending = "The connection to the mail server was lost while sending.";
constexpr const char* kServerClosed = "The mail server closed the connection.";
constexpr const char* kNoReplyInTime = "The mail server didn't reply in time.";
constexpr const char* kConnectionLost = "The connection to the mail server was lost.";
constexpr const char* kLineTooLong = "The mail server sent a line too long to read.";
constexpr const char* kTlsCouldNotStart = "The secure connection couldn't start.";
constexpr const char* kHandshakeNeverFinished = "The secure connection to the mail server never finished starting.";
constexpr const char* kClientCertificate = "The mail server asked for a client certificate.";
constexpr const char* kWrongName = "The mail server's certificate is for a different name: check the server's name.";
constexpr const char* kUntrusted = "The mail server's certificate isn't from an authority this computer trusts.";
constexpr const char* kExpired = "The mail server's certificate has expired.";
constexpr const char* kNothingInCommon = "The mail server and this computer have no encryption in common.";

std::string FailedText(unsigned long status)
{
    char text[96];
    std::snprintf(text, sizeof text, "The secure connection to the mail server failed (0x%08lX).", status);
    return text;
}

// The sentence for a certificate the chain check refused.
std::string VerifyErrorText(long result)
{
    switch (result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
    case X509_V_ERR_EMAIL_MISMATCH:
        return kWrongName;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return kExpired;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
        return kUntrusted;
    default:
        return FailedText(static_cast<unsigned long>(result));
    }
}

// Whether a handshake error means the two ends share no protocol version or cipher.
bool IsNothingInCommon(unsigned long error)
{
    if (ERR_GET_LIB(error) != ERR_LIB_SSL)
        return false;
    switch (ERR_GET_REASON(error)) {
    case SSL_R_UNSUPPORTED_PROTOCOL:
    case SSL_R_NO_PROTOCOLS_AVAILABLE:
    case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
    case SSL_R_NO_SHARED_CIPHER:
    case SSL_R_NO_CIPHERS_AVAILABLE:
    case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
    case SSL_R_TLSV1_ALERT_INSUFFICIENT_SECURITY:
    case SSL_R_NO_SUITABLE_SIGNATURE_ALGORITHM:
    case SSL_R_WRONG_SSL_VERSION:
    case SSL_R_VERSION_TOO_LOW:
        return true;
    default:
        return false;
    }
}

// Whether the server ended the connection because no client certificate came.
bool IsCertificateRequired(unsigned long error)
{
    return ERR_GET_LIB(error) == ERR_LIB_SSL && ERR_GET_REASON(error) == SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED;
}

// [SECTION] The socket BIO

int BioFd(BIO* bio)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(Ssl().BIO_get_data(bio)));
}

int BioWrite(BIO* bio, const char* data, int length)
{
    Ssl().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
    ssize_t sent = ::send(BioFd(bio), data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        Ssl().BIO_set_flags(bio, BIO_FLAGS_WRITE | BIO_FLAGS_SHOULD_RETRY);
    return static_cast<int>(sent);
}

int BioRead(BIO* bio, char* data, int length)
{
    Ssl().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
    ssize_t got = ::recv(BioFd(bio), data, static_cast<size_t>(length), 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        Ssl().BIO_set_flags(bio, BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY);
    return static_cast<int>(got);
}

long BioControl(BIO*, int command, long, void*)
{
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioCreate(BIO* bio)
{
    Ssl().BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* SocketBioMethod()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = Ssl().BIO_meth_new(Ssl().BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qm mail socket");
        if (made) {
            Ssl().BIO_meth_set_write(made, BioWrite);
            Ssl().BIO_meth_set_read(made, BioRead);
            Ssl().BIO_meth_set_ctrl(made, BioControl);
            Ssl().BIO_meth_set_create(made, BioCreate);
        }
        return made;
    }();
    return method;
}

// Called when the server asks for a client certificate: none is sent, and a handshake that then
// fails says why.
int NoClientCertificate(SSL* ssl, X509**, EVP_PKEY**)
{
    if (auto* asked = static_cast<bool*>(Ssl().SSL_get_ex_data(ssl, 0)))
        *asked = true;
    return 0;
}

// [SECTION] Name lookup

// One lookup, run by a thread of its own so that a stop never waits for the resolver. It is
// shared: a lookup the transport stops waiting for is left to finish, and its thread frees the
// result.
struct Lookup {
    Lookup() { doneFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }
    ~Lookup()
    {
        if (result)
            freeaddrinfo(result);
        if (doneFd >= 0)
            ::close(doneFd);
    }

    std::string host;
    std::string service;
    int doneFd = -1; // readable once the lookup has finished

    std::mutex lock;
    bool done = false;      // guarded by lock
    int status = 0;         // getaddrinfo's result; guarded by lock
    addrinfo* result = nullptr; // guarded by lock; freed by the last owner

    void Run()
    {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* found = nullptr;
        int code = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        {
            std::lock_guard guard(lock);
            status = code;
            result = code == 0 ? found : nullptr;
            done = true;
        }
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(doneFd, &one, sizeof one);
    }
};

enum class Waited { Ready, TimedOut, Stopped };

// [SECTION] The transport

class SocketTransport final : public Transport {
public:
    explicit SocketTransport(TransportOptions options)
        : options_(std::move(options))
    {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }

    ~SocketTransport() override
    {
        Close();
        if (wake_ >= 0)
            ::close(wake_);
    }

    bool Connect(const std::string& host, int port, bool tlsAtOnce, std::string& error) override
    {
        Close();
        if (stopped_.load())
            return Fail(error, std::string(kTransportStoppedText));
        addrinfo* addresses = nullptr;
        if (!Resolve(host, port, addresses, error))
            return false;
        bool stoppedWhileConnecting = false;
        for (addrinfo* address = addresses; address && fd_ < 0; address = address->ai_next) {
            if (!ConnectTo(*address, stoppedWhileConnecting))
                break;
        }
        freeaddrinfo(addresses);
        if (stoppedWhileConnecting)
            return Fail(error, std::string(kTransportStoppedText));
        if (fd_ < 0) {
            return Fail(error, "Couldn't connect to " + host + " on port " + std::to_string(port)
                    + ": check the server, port and encryption.");
        }
        if (!tlsAtOnce)
            return true;
        return StartTls(host, error);
    }

    bool StartTls(const std::string& host, std::string& error) override
    {
        if (fd_ < 0)
            return Fail(error, kConnectionLost);
        // Whatever the server sent in the clear after its reply to STARTTLS is not part of the
        // secure conversation and must never be read as if it were.
        plain_.clear();
        lineStart_ = 0;
        // The TLS libraries are loaded by the first connection that needs them.
        if (!platform::LoadSsl())
            return Fail(error, kTlsCouldNotStart);
        Ssl().ERR_clear_error();
        context_ = Ssl().SSL_CTX_new(Ssl().TLS_client_method());
        if (!context_)
            return Fail(error, kTlsCouldNotStart);
        Ssl().SSL_CTX_ctrl(context_, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
        Ssl().SSL_CTX_set_options(context_, SSL_OP_IGNORE_UNEXPECTED_EOF);
        Ssl().SSL_CTX_ctrl(context_, SSL_CTRL_MODE, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER, nullptr);
        Ssl().SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        Ssl().SSL_CTX_set_client_cert_cb(context_, NoClientCertificate);
        if (Ssl().SSL_CTX_set_default_verify_paths(context_) != 1)
            return Fail(error, kTlsCouldNotStart);
        if (!options_.extraCaFile.empty()) {
            // An authority file that can't be read fails the connection rather than quietly
            // trusting less than was asked.
            X509_STORE* store = Ssl().SSL_CTX_get_cert_store(context_);
            if (!store || Ssl().X509_STORE_load_file(store, options_.extraCaFile.c_str()) != 1)
                return Fail(error, kTlsCouldNotStart);
        }
        ssl_ = Ssl().SSL_new(context_);
        BIO_METHOD* method = SocketBioMethod();
        BIO* bio = method ? Ssl().BIO_new(method) : nullptr;
        if (!ssl_ || !bio) {
            Ssl().BIO_free(bio);
            return Fail(error, kTlsCouldNotStart);
        }
        Ssl().BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd_)));
        Ssl().SSL_set_bio(ssl_, bio, bio);
        askedForCertificate_ = false;
        Ssl().SSL_set_ex_data(ssl_, 0, &askedForCertificate_);

        // The name the certificate must carry: the server's address when it was given as one,
        // else its host name (also sent as the server name indication).
        in6_addr ignored {};
        bool isAddress = inet_pton(AF_INET, host.c_str(), &ignored) == 1 || inet_pton(AF_INET6, host.c_str(), &ignored) == 1;
        if (isAddress) {
            if (Ssl().X509_VERIFY_PARAM_set1_ip_asc(Ssl().SSL_get0_param(ssl_), host.c_str()) != 1)
                return Fail(error, kTlsCouldNotStart);
        } else {
            Ssl().SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            if (Ssl().SSL_set1_host(ssl_, host.c_str()) != 1 || Ssl().SSL_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(host.c_str())) != 1)
                return Fail(error, kTlsCouldNotStart);
        }

        for (int step = 0; step < kHandshakeSteps; ++step) {
            Ssl().ERR_clear_error();
            int result = Ssl().SSL_connect(ssl_);
            if (result == 1) {
                tlsActive_ = true;
                return true;
            }
            int reason = Ssl().SSL_get_error(ssl_, result);
            if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) {
                Waited waited = WaitFor(reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
                if (waited == Waited::Stopped)
                    return Fail(error, std::string(kTransportStoppedText));
                if (waited == Waited::TimedOut)
                    return Fail(error, kNoReplyInTime);
                continue;
            }
            return Fail(error, HandshakeErrorText(reason));
        }
        return Fail(error, kHandshakeNeverFinished);
    }

    bool Send(std::string_view bytes, std::string& error) override
    {
        if (fd_ < 0)
            return Fail(error, kLostWhileSending);
        while (!bytes.empty()) {
            size_t piece = std::min(bytes.size(), kSendPiece);
            long sent = 0;
            if (tlsActive_) {
                Ssl().ERR_clear_error();
                int result = Ssl().SSL_write(ssl_, bytes.data(), static_cast<int>(piece));
                if (result > 0) {
                    sent = result;
                } else {
                    int reason = Ssl().SSL_get_error(ssl_, result);
                    if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE)
                        return Fail(error, kLostWhileSending);
                    if (!WaitToSend(reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, error))
                        return false;
                    continue;
                }
            } else {
                ssize_t result = ::send(fd_, bytes.data(), piece, MSG_NOSIGNAL);
                if (result < 0 && errno == EINTR)
                    continue;
                if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    if (!WaitToSend(POLLOUT, error))
                        return false;
                    continue;
                }
                if (result <= 0)
                    return Fail(error, kLostWhileSending);
                sent = result;
            }
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

    bool ReadLine(std::string& line, std::string& error) override
    {
        line.clear();
        size_t searched = lineStart_; // bytes of the buffer already known to hold no LF
        for (;;) {
            size_t end = plain_.find('\n', searched);
            if (end != std::string::npos) {
                size_t length = end - lineStart_;
                if (length > 0 && plain_[end - 1] == '\r')
                    --length;
                line.assign(plain_, lineStart_, length);
                lineStart_ = end + 1;
                // Lines are taken from the front without moving the rest each time; what was
                // taken is dropped once it is most of the buffer.
                if (lineStart_ == plain_.size()) {
                    plain_.clear();
                    lineStart_ = 0;
                } else if (lineStart_ > plain_.size() / 2) {
                    plain_.erase(0, lineStart_);
                    lineStart_ = 0;
                }
                return true;
            }
            searched = plain_.size();
            if (plain_.size() - lineStart_ > kLongestLine)
                return Fail(error, kLineTooLong);
            if (!Receive(error))
                return false;
        }
    }

    void Close() override
    {
        if (ssl_) {
            // The close notification goes out if the socket takes it at once; the server may
            // have gone already, which is no failure.
            if (tlsActive_) {
                Ssl().ERR_clear_error();
                Ssl().SSL_shutdown(ssl_);
            }
            Ssl().SSL_free(ssl_);
            ssl_ = nullptr;
        }
        if (context_) {
            Ssl().SSL_CTX_free(context_);
            context_ = nullptr;
        }
        if (platform::SslLoaded())
            Ssl().ERR_clear_error();
        tlsActive_ = false;
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        plain_.clear();
        plain_.shrink_to_fit();
        lineStart_ = 0;
    }

    void Interrupt() override
    {
        stopped_.store(true);
        if (wake_ >= 0) {
            uint64_t one = 1;
            [[maybe_unused]] ssize_t written = ::write(wake_, &one, sizeof one);
        }
    }

    std::string LocalAddress() const override
    {
        if (fd_ < 0)
            return {};
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return {};
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text);
        } else if (address.ss_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
        }
        return text;
    }

private:
    static bool Fail(std::string& error, std::string text)
    {
        error = std::move(text);
        return false;
    }

    // Waits until the socket is ready for `events`, the time-out passes or the transport is
    // stopped.
    Waited WaitFor(short events) { return WaitOn(fd_, events); }

    Waited WaitOn(int fd, short events)
    {
        if (stopped_.load())
            return Waited::Stopped;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.timeoutMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() < 0)
                return Waited::TimedOut;
            pollfd watched[2] = { { fd, events, 0 }, { wake_, POLLIN, 0 } };
            int ready = ::poll(watched, wake_ >= 0 ? 2 : 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (stopped_.load() || (wake_ >= 0 && (watched[1].revents & POLLIN)))
                return Waited::Stopped;
            if (ready == 0)
                return Waited::TimedOut;
            return Waited::Ready; // readable, writable, or an error the next call reports
        }
    }

    bool WaitToSend(short events, std::string& error)
    {
        Waited waited = WaitFor(events);
        if (waited == Waited::Stopped)
            return Fail(error, std::string(kTransportStoppedText));
        if (waited == Waited::TimedOut)
            return Fail(error, kLostWhileSending);
        return true;
    }

    bool Resolve(const std::string& host, int port, addrinfo*& addresses, std::string& error)
    {
        const std::string notFound = "The mail server \"" + host + "\" couldn't be found: check its name.";
        auto lookup = std::make_shared<Lookup>();
        lookup->host = host;
        lookup->service = std::to_string(port);
        bool started = false;
        if (lookup->doneFd >= 0) {
            try {
                std::thread([lookup] { lookup->Run(); }).detach();
                started = true;
            } catch (const std::system_error&) {
                // No thread to spare: the lookup runs here, and can't be stopped.
            }
        }
        if (!started)
            lookup->Run();
        for (;;) {
            {
                std::lock_guard guard(lookup->lock);
                if (lookup->done) {
                    if (lookup->status != 0 || !lookup->result)
                        return Fail(error, notFound);
                    addresses = lookup->result;
                    lookup->result = nullptr;
                    return true;
                }
            }
            // The resolver's own time limits apply; only a stop ends the wait sooner.
            pollfd watched[2] = { { lookup->doneFd, POLLIN, 0 }, { wake_, POLLIN, 0 } };
            int ready = ::poll(watched, wake_ >= 0 ? 2 : 1, -1);
            if (ready < 0 && errno != EINTR)
                return Fail(error, notFound);
            if (stopped_.load())
                return Fail(error, std::string(kTransportStoppedText));
        }
    }

    // Tries one address; false only when the transport was stopped meanwhile. On success fd_
    // is the connected socket.
    bool ConnectTo(const addrinfo& address, bool& stopped)
    {
        int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
        if (fd < 0)
            return true;
        int result = ::connect(fd, address.ai_addr, address.ai_addrlen);
        if (result != 0 && errno == EINPROGRESS) {
            Waited waited = WaitOn(fd, POLLOUT);
            if (waited == Waited::Stopped) {
                ::close(fd);
                stopped = true;
                return false;
            }
            int socketError = ETIMEDOUT;
            socklen_t length = sizeof socketError;
            if (waited == Waited::Ready && getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &length) != 0)
                socketError = errno;
            result = socketError == 0 ? 0 : -1;
        }
        if (result != 0) {
            ::close(fd);
            return true;
        }
        fd_ = fd;
        return true;
    }

    // Adds what the server sent next to the plain buffer.
    bool Receive(std::string& error)
    {
        char buffer[kReadPiece];
        for (;;) {
            if (tlsActive_) {
                Ssl().ERR_clear_error();
                int result = Ssl().SSL_read(ssl_, buffer, sizeof buffer);
                if (result > 0) {
                    plain_.append(buffer, static_cast<size_t>(result));
                    return true;
                }
                int reason = Ssl().SSL_get_error(ssl_, result);
                if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) {
                    if (!WaitToReceive(reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, error))
                        return false;
                    continue;
                }
                if (reason == SSL_ERROR_ZERO_RETURN)
                    return Fail(error, kServerClosed);
                if (reason == SSL_ERROR_SYSCALL)
                    return Fail(error, kConnectionLost);
                unsigned long status = Ssl().ERR_peek_last_error();
                // With TLS 1.3 a server checks the client's certificate after the handshake,
                // so its refusal of none comes with the first read.
                if (askedForCertificate_ || IsCertificateRequired(status))
                    return Fail(error, kClientCertificate);
                return Fail(error, status ? FailedText(status) : std::string(kConnectionLost));
            }
            if (fd_ < 0)
                return Fail(error, kConnectionLost);
            ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got > 0) {
                plain_.append(buffer, static_cast<size_t>(got));
                return true;
            }
            if (got == 0)
                return Fail(error, kServerClosed);
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!WaitToReceive(POLLIN, error))
                    return false;
                continue;
            }
            return Fail(error, kConnectionLost);
        }
    }

    bool WaitToReceive(short events, std::string& error)
    {
        Waited waited = WaitFor(events);
        if (waited == Waited::Stopped)
            return Fail(error, std::string(kTransportStoppedText));
        if (waited == Waited::TimedOut)
            return Fail(error, kNoReplyInTime);
        return true;
    }

    std::string HandshakeErrorText(int reason)
    {
        long verified = Ssl().SSL_get_verify_result(ssl_);
        if (verified != X509_V_OK)
            return VerifyErrorText(verified);
        unsigned long status = Ssl().ERR_peek_last_error();
        if (askedForCertificate_ || IsCertificateRequired(status))
            return kClientCertificate;
        if (IsNothingInCommon(status))
            return kNothingInCommon;
        if (status == 0 && reason == SSL_ERROR_SYSCALL)
            return kServerClosed;
        return FailedText(status ? status : static_cast<unsigned long>(reason));
    }

    TransportOptions options_;
    int fd_ = -1;   // the connected socket, non-blocking; -1 when closed
    int wake_ = -1; // an eventfd Interrupt writes to, watched by every wait
    std::atomic<bool> stopped_ { false };
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    bool tlsActive_ = false;
    bool askedForCertificate_ = false; // the server asked for a client certificate in the handshake
    std::string plain_;                // received (and decrypted) bytes, from lineStart_ on not yet returned as lines
    size_t lineStart_ = 0;
};

}

TransportOptions DefaultTransportOptions()
{
    TransportOptions options;
    if (const char* ca = std::getenv("QM_TEST_CA"); ca && *ca)
        options.extraCaFile = std::filesystem::u8path(ca);
    if (const char* timeout = std::getenv("QM_SMTP_TIMEOUT_MS"); timeout && *timeout) {
        char* end = nullptr;
        long milliseconds = std::strtol(timeout, &end, 10);
        if (end && *end == '\0' && milliseconds > 0 && milliseconds <= 3600000)
            options.timeoutMs = static_cast<int>(milliseconds);
    }
    return options;
}

std::unique_ptr<Transport> MakeTransport()
{
    return MakeTransport(DefaultTransportOptions());
}

std::unique_ptr<Transport> MakeTransport(const TransportOptions& options)
{
    return std::make_unique<SocketTransport>(options);
}

}
