#pragma once
// The client side of the SMTP conversation with the school's outgoing mail server: greeting,
// EHLO (or HELO), STARTTLS, authentication, MAIL FROM / RCPT TO / DATA for each message, and
// the transcript the e-mail window shows and saves. Runs on the e-mail worker thread.

#include "output/email/email_message.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::smtp {

class Transport;

// Encryption modes of Settings::encryption.
inline constexpr int kUnencrypted = 0; // port 25 by default
inline constexpr int kTlsAtOnce = 1;   // "SSL/TLS": TLS from the first byte, port 465
inline constexpr int kStartTls = 2;    // a plain start upgraded by STARTTLS, port 587 (any other mode too)

/// What the dialogue needs of the e-mail settings.
struct Settings {
    std::string server;   // host name or address as typed; trimmed before use
    int port = 0;         // 0 or less: the mode's default
    int encryption = 0;   // kUnencrypted, kTlsAtOnce or kStartTls
    std::string user;     // empty: no authentication
    std::string password; // sent as it is, never written to the transcript
};

/// One conversation; one serves a whole run of messages.
struct Dialogue {
    Transport* transport = nullptr;        // not owned (the e-mail job owns it)
    bool connected = false;                // Connect finished, authentication included
    std::string transcript;                // one line per event, each ending in LF; Connect clears it
    std::vector<std::string> capabilities; // the last EHLO reply's lines after the first, trimmed, upper-cased

    /// One reply, multi-line ones joined with LF in `text`.
    [[nodiscard]] bool ReadReply(int& code, std::string& text, std::string& error);

    /// Sends `command` and CRLF and reads the reply, which must have `expectedCode`; the
    /// transcript gets `logText` in place of the command when it isn't empty.
    [[nodiscard]] bool Expect(std::string_view command, int expectedCode, std::string& error,
        std::string_view logText = {});

    /// EHLO `name`, or HELO when the server refuses EHLO.
    [[nodiscard]] bool Hello(std::string_view name, std::string& error);

    /// MAIL FROM, RCPT TO for each recipient, DATA and the message; true when the server took it.
    [[nodiscard]] bool SendMessage(const Message& message, std::string_view date, std::string_view boundary,
        std::string_view messageId, std::string& error);
};

/// Opens the conversation through `dialogue.transport`: connects, reads the greeting, says
/// EHLO, upgrades with STARTTLS in that mode and authenticates when a user name is set. The
/// EHLO name is `ehloName` when given; empty gives the computer's own name when it has a full
/// one, else the address of this end of the connection in brackets ("[192.0.2.7]"), so that a
/// server that checks the name never sees its own domain claimed. A user name with the
/// unencrypted mode is refused before anything is sent: the password would cross the network
/// in the clear. On failure after connecting, the transport is closed.
[[nodiscard]] bool Connect(Dialogue& dialogue, const Settings& settings, std::string_view ehloName, std::string& error);

}
