#pragma once
// The connection to the mail server that the SMTP dialogue talks through: connect, start TLS,
// send bytes, read one line, close. Every failure is one sentence for the teacher.
// MakeTransport gives the program's own, over POSIX sockets with TLS from OpenSSL; tests of
// the dialogue may pass a transport of their own.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qm::smtp {

/// A connection to a mail server, used by one thread at a time (the e-mail worker), except
/// Interrupt, which any thread may call while the transport exists.
class Transport {
public:
    /// Closes the connection.
    virtual ~Transport() = default;

    /// Connects to `host` on `port`, closing any earlier connection first; with `tlsAtOnce`
    /// the TLS handshake follows at once (the server's certificate and name are checked).
    [[nodiscard]] virtual bool Connect(const std::string& host, int port, bool tlsAtOnce, std::string& error) = 0;

    /// Upgrades the open plain connection to TLS for `host` (after the server's 220 to
    /// STARTTLS).
    [[nodiscard]] virtual bool StartTls(const std::string& host, std::string& error) = 0;

    /// Sends all the bytes (sending nothing succeeds).
    [[nodiscard]] virtual bool Send(std::string_view bytes, std::string& error) = 0;

    /// One line from the server, without its LF and without one CR before it.
    [[nodiscard]] virtual bool ReadLine(std::string& line, std::string& error) = 0;

    /// Closes the connection; never fails, and closing a closed transport does nothing.
    virtual void Close() = 0;

    /// Ends the wait in hand (name lookup, connecting, the handshake, sending, reading) at
    /// once, and every later one, with kTransportStoppedText. For Stop and the program's end,
    /// from any thread; the transport stays stopped until it is destroyed.
    virtual void Interrupt() = 0;

    /// The address of this end of the open connection ("192.0.2.7", "2001:db8::7"), empty
    /// when there is none.
    [[nodiscard]] virtual std::string LocalAddress() const = 0;
};

/// The error of every operation of an interrupted transport.
inline constexpr std::string_view kTransportStoppedText = "The connection to the mail server was stopped.";

/// How the program's transport waits and whom it trusts.
struct TransportOptions {
    int timeoutMs = 30000;             // the longest wait for one connect, send or receive
    std::filesystem::path extraCaFile; // a PEM file of authorities trusted besides the system's
};

/// The options of the program's transports: 30 s waits and the system's authorities, plus the
/// authority of QM_TEST_CA (a test server's) when it is set and waits of QM_SMTP_TIMEOUT_MS
/// milliseconds when that is set (a test's short time-out).
[[nodiscard]] TransportOptions DefaultTransportOptions();

/// A new transport of the program's own (POSIX sockets and OpenSSL), owned by the caller, with
/// DefaultTransportOptions or the given ones.
[[nodiscard]] std::unique_ptr<Transport> MakeTransport();
[[nodiscard]] std::unique_ptr<Transport> MakeTransport(const TransportOptions& options);

}
