#pragma once
// The stand-in mail server (tests/fixtures/smtp_server.py, Debian's aiosmtpd) for the tests.
// Its certificates, and those of the transport's tests, come from support/server_process.h.

#include "support/server_process.h"
#include "support/temp_home.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qm::test {

struct MailServerOptions {
    bool tls = true;                                         // STARTTLS on the plain port, and the TLS port
    bool startTls = true;                                    // with tls: whether the plain port offers STARTTLS
    std::vector<std::pair<std::string, std::string>> users;  // user names and passwords AUTH takes
    std::vector<std::string> excludeAuth;                    // "PLAIN" or "LOGIN" not offered
    std::vector<std::string> refuse;                         // addresses RCPT TO refuses with 550
};

/// A message the server accepted.
struct ReceivedMail {
    int connection = 0;
    std::string mailFrom;
    std::vector<std::string> recipients;
    std::string data; // the bytes after DATA, dot-stuffing undone
    bool tls = false;
    std::string login; // the user name it authenticated, empty without AUTH
    std::string ehlo;  // the name the client gave in EHLO or HELO
};

/// A command the server took.
struct MailEvent {
    int connection = 0;
    std::string command; // EHLO, HELO, STARTTLS, AUTH, MAIL, RCPT, RSET, DATA, QUIT
    std::string argument;
    bool tls = false;
};

class MailServer {
public:
    MailServer() = default;
    ~MailServer() { Stop(); }
    MailServer(const MailServer&) = delete;
    MailServer& operator=(const MailServer&) = delete;

    /// Starts the server; false with the reason when it doesn't start within 20 s.
    bool Start(const MailServerOptions& options, std::string& error);
    void Stop();

    int PlainPort() const { return plainPort; }
    int TlsPort() const { return tlsPort; }
    /// The authority that signed the server's certificate (for 127.0.0.1 and localhost).
    std::filesystem::path CaFile() const { return folder ? folder->Path() / "ca.pem" : std::filesystem::path(); }

    /// What it has accepted and taken so far, in order. Written before each reply, so a client
    /// that has its reply finds its command here.
    [[nodiscard]] std::vector<ReceivedMail> Messages() const;
    [[nodiscard]] std::vector<MailEvent> Events() const;

private:
    ServerProcess process;
    int plainPort = 0;
    int tlsPort = 0;
    std::unique_ptr<TempDir> folder; // certificates and what was received
};

}
