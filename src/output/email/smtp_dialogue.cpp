// The SMTP conversation, step by step:
//
//   Connect()                      "Connecting to ..." line, transport Connect (TLS at once)
//   | ReadReply()                  the greeting, 220
//   | Hello()                      EHLO, or HELO when refused; capabilities kept
//   | Expect("STARTTLS", 220)      STARTTLS mode only, then transport StartTls and EHLO again
//   | Expect("AUTH ...")           with a user name: PLAIN, else LOGIN
//   SendMessage()                  MAIL FROM, RCPT TO each (RSET after a refusal), DATA, the
//                                  dot-stuffed message in one send, its 250
//
// Every command goes through Expect, which refuses a command holding a line break or another
// control character before anything is sent: an address or name taken from the settings can
// never add a command of its own. The credentials never reach the transcript.

#include "output/email/smtp_dialogue.h"

#include "foundation/base64.h"
#include "foundation/text.h"
#include "output/email/email_address.h"
#include "output/email/mail_transport.h"

#include <unistd.h>

namespace qm::smtp {

namespace {

constexpr int kLongestReply = 200; // lines of one reply

std::string ServerSaid(int code, std::string_view text)
{
    return "The mail server said: " + std::to_string(code) + " " + std::string(text);
}

bool HoldsControlCharacter(std::string_view text)
{
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}

std::string UpperCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

const char* ModeName(int mode)
{
    if (mode == kUnencrypted)
        return "Unencrypted";
    if (mode == kTlsAtOnce)
        return "SSL/TLS";
    return "STARTTLS";
}

int DefaultPort(int mode)
{
    if (mode == kUnencrypted)
        return 25;
    if (mode == kTlsAtOnce)
        return 465;
    return 587;
}

// A name EHLO may carry: a domain of letters, digits, hyphens and dots, or an address literal
// in brackets.
bool IsHelloName(std::string_view name)
{
    if (name.empty() || name.size() > 255)
        return false;
    if (name.front() == '[')
        return name.size() > 2 && name.back() == ']' && !HoldsControlCharacter(name) && name.find(' ') == std::string_view::npos;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

// The name this computer gives in EHLO: its host name when that is a full domain name, else the
// address of this end of the connection as a literal, else "localhost". Never the sender's
// domain: a server that checks the name would take that claim for a forgery.
std::string OwnHelloName(const Transport& transport)
{
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        std::string_view name(host);
        if (name.find('.') != std::string_view::npos && name.front() != '.' && name.back() != '.' && IsHelloName(name))
            return std::string(name);
    }
    std::string address = transport.LocalAddress();
    if (!address.empty()) {
        if (address.find(':') != std::string::npos)
            return "[IPv6:" + address + "]";
        return "[" + address + "]";
    }
    return "localhost";
}

}

bool Dialogue::ReadReply(int& code, std::string& text, std::string& error)
{
    code = 0;
    text.clear();
    std::string line;
    for (int count = 0; count < kLongestReply; ++count) {
        if (!transport->ReadLine(line, error))
            return false;
        transcript += "S: " + line + "\n";
        if (line.size() < 3 || line[0] < '0' || line[0] > '9') {
            error = "The mail server replied in a way this program doesn't understand: " + line;
            return false;
        }
        code = 0;
        for (size_t i = 0; i < 3 && line[i] >= '0' && line[i] <= '9'; ++i)
            code = code * 10 + (line[i] - '0');
        if (!text.empty())
            text += '\n';
        if (line.size() > 4)
            text.append(line, 4, std::string::npos);
        if (line.size() == 3 || line[3] != '-')
            return true;
    }
    error = "The mail server's reply never ended.";
    return false;
}

bool Dialogue::Expect(std::string_view command, int expectedCode, std::string& error, std::string_view logText)
{
    if (HoldsControlCharacter(command)) {
        error = "A command for the mail server held a line break or another control character, so it wasn't sent.";
        return false;
    }
    transcript += "C: " + std::string(logText.empty() ? command : logText) + "\n";
    std::string line(command);
    line += "\r\n";
    bool sent = transport->Send(line, error);
    WipeText(line); // it may hold the credentials
    if (!sent)
        return false;
    int code = 0;
    std::string text;
    if (!ReadReply(code, text, error))
        return false;
    bool matches = code / 100 == expectedCode / 100 && (expectedCode % 100 == 0 || code == expectedCode);
    if (!matches) {
        error = ServerSaid(code, text);
        return false;
    }
    return true;
}

bool Dialogue::Hello(std::string_view name, std::string& error)
{
    std::string command = "EHLO " + std::string(name);
    if (HoldsControlCharacter(command)) {
        error = "A command for the mail server held a line break or another control character, so it wasn't sent.";
        return false;
    }
    transcript += "C: " + command + "\n";
    if (!transport->Send(command + "\r\n", error))
        return false;
    int code = 0;
    std::string text;
    if (!ReadReply(code, text, error))
        return false;
    if (code == 250) {
        capabilities.clear();
        size_t start = text.find('\n');
        while (start != std::string::npos) {
            size_t end = text.find('\n', start + 1);
            std::string_view piece = std::string_view(text).substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
            capabilities.push_back(UpperCase(Trim(piece)));
            start = end;
        }
        return true;
    }
    capabilities.clear();
    return Expect("HELO " + std::string(name), 250, error);
}

bool Dialogue::SendMessage(const Message& message, std::string_view date, std::string_view boundary,
    std::string_view messageId, std::string& error)
{
    if (!connected) {
        error = "Not connected to the mail server.";
        return false;
    }
    if (message.recipients.empty()) {
        error = "No address to send to.";
        return false;
    }
    if (!Expect("MAIL FROM:<" + AddressOf(message.from) + ">", 250, error))
        return false;
    for (const std::string& recipient : message.recipients) {
        if (Expect("RCPT TO:<" + AddressOf(recipient) + ">", 250, error))
            continue;
        // The refused envelope is dropped so that the connection serves the next message.
        std::string ignored;
        (void)Expect("RSET", 250, ignored);
        return false;
    }
    if (!Expect("DATA", 354, error))
        return false;
    const std::string text = DotStuff(BuildMessage(message, date, boundary, messageId));
    transcript += "C: (the message: " + std::to_string(text.size() / 1024 + 1) + " KB)\n";
    if (!transport->Send(text, error))
        return false;
    int code = 0;
    std::string reply;
    if (!ReadReply(code, reply, error))
        return false;
    if (code != 250) {
        error = ServerSaid(code, reply);
        return false;
    }
    return true;
}

bool Connect(Dialogue& dialogue, const Settings& settings, std::string_view ehloName, std::string& error)
{
    dialogue.transcript.clear();
    dialogue.connected = false;
    dialogue.capabilities.clear();

    const std::string server = Trim(settings.server);
    if (server.empty()) {
        error = "There's no mail server set.";
        return false;
    }
    // A user name means authentication, and on an unencrypted connection the user name and
    // password would cross the network as plain text: refused before anything is sent.
    if (settings.encryption == kUnencrypted && !settings.user.empty()) {
        error = "The mail server would get your password unencrypted: choose SSL/TLS or STARTTLS.";
        return false;
    }
    if (!dialogue.transport) {
        error = "Email isn't available on this computer.";
        return false;
    }
    Transport& transport = *dialogue.transport;
    const int mode = settings.encryption;
    const int port = settings.port < 1 ? DefaultPort(mode) : settings.port;
    dialogue.transcript += "Connecting to " + server + " port " + std::to_string(port) + " (" + ModeName(mode) + ")\n";

    auto fail = [&] {
        transport.Close();
        return false;
    };
    if (!transport.Connect(server, port, mode == kTlsAtOnce, error))
        return fail();

    int code = 0;
    std::string text;
    if (!dialogue.ReadReply(code, text, error))
        return fail();
    if (code != 220) {
        error = ServerSaid(code, text);
        return fail();
    }

    const std::string name = IsHelloName(ehloName) ? std::string(ehloName) : OwnHelloName(transport);
    if (!dialogue.Hello(name, error))
        return fail();

    if (mode != kUnencrypted && mode != kTlsAtOnce) {
        bool offered = false;
        for (const std::string& capability : dialogue.capabilities) {
            if (capability == "STARTTLS" || capability.rfind("STARTTLS ", 0) == 0)
                offered = true;
        }
        // Without STARTTLS the conversation never goes on in the clear: TLS was asked for.
        if (!offered) {
            error = "The mail server doesn't offer STARTTLS: try SSL/TLS (port 465).";
            return fail();
        }
        if (!dialogue.Expect("STARTTLS", 220, error))
            return fail();
        dialogue.transcript += "(TLS)\n";
        if (!transport.StartTls(server, error))
            return fail();
        if (!dialogue.Hello(name, error))
            return fail();
    }

    if (settings.user.empty()) {
        dialogue.connected = true;
        return true;
    }

    std::string mechanisms;
    for (const std::string& capability : dialogue.capabilities) {
        if (capability.rfind("AUTH", 0) == 0 && capability.size() > 4)
            mechanisms += " " + capability.substr(5) + " ";
    }
    const bool listed = mechanisms.size() > 6;
    if (listed && mechanisms.find(" PLAIN ") != std::string::npos) {
        std::string credentials;
        credentials += '\0';
        credentials += settings.user;
        credentials += '\0';
        credentials += settings.password;
        std::string command = "AUTH PLAIN " + Base64Encode(credentials);
        bool accepted = dialogue.Expect(command, 235, error, "AUTH PLAIN (your user name and password)");
        WipeText(credentials);
        WipeText(command);
        if (!accepted)
            return fail();
    } else if ((listed && mechanisms.find(" LOGIN ") != std::string::npos) || mechanisms.empty()) {
        if (!dialogue.Expect("AUTH LOGIN", 334, error))
            return fail();
        std::string user = Base64Encode(settings.user);
        bool accepted = dialogue.Expect(user, 334, error, "(your user name)");
        WipeText(user);
        if (!accepted)
            return fail();
        std::string password = Base64Encode(settings.password);
        accepted = dialogue.Expect(password, 235, error, "(your password)");
        WipeText(password);
        if (!accepted)
            return fail();
    } else {
        mechanisms.pop_back();
        error = "The mail server doesn't take a password in a way this program knows (it offers" + mechanisms + ").";
        return fail();
    }
    dialogue.connected = true;
    return true;
}

}
