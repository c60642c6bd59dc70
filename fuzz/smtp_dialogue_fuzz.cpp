// Reads any bytes as what a mail server says, line by line, to the SMTP dialogue (greeting,
// EHLO, STARTTLS, AUTH, one message), and as the texts a message is built from (From text,
// recipient, subject, attachment name). The dialogue must never crash, never put the password
// into its transcript and never send a command with a line break inside; the message's header
// lines must stay the message's own however the texts are made.
#include "output/email/email_address.h"
#include "output/email/email_message.h"
#include "output/email/mail_fields.h"
#include "output/email/mail_transport.h"
#include "output/email/smtp_dialogue.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "smtp dialogue fuzz: %s\n", what);
        std::abort();
    }
}

constexpr std::string_view kPassword = "pw-7f3a9c";

// The server's side: the input's lines, one per read, then a closed connection.
class InputTransport final : public qm::smtp::Transport {
public:
    explicit InputTransport(std::string_view input)
        : input(input)
    {
    }
    bool Connect(const std::string&, int, bool, std::string&) override { return true; }
    bool StartTls(const std::string&, std::string&) override { return true; }
    bool Send(std::string_view bytes, std::string&) override
    {
        // Every command is one line: its only line break is the CRLF that ends it.
        if (!inData) {
            size_t end = bytes.find("\r\n");
            Check(end == bytes.size() - 2, "a command holds a line break");
            for (char c : bytes.substr(0, end))
                Check(c != '\r' && c != '\n' && c != '\0', "a command holds a control character");
            inData = bytes == "DATA\r\n";
        } else {
            inData = false;
        }
        return true;
    }
    bool ReadLine(std::string& line, std::string& error) override
    {
        if (input.empty()) {
            error = "The mail server closed the connection.";
            return false;
        }
        size_t end = input.find('\n');
        line = std::string(input.substr(0, end));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        return true;
    }
    void Close() override { }
    void Interrupt() override { }
    std::string LocalAddress() const override { return "192.0.2.7"; }

private:
    std::string_view input;
    bool inData = false;
};

// Each header line of a built message begins with one of its own names or, folded, a blank.
void CheckHeaders(const std::string& message)
{
    static constexpr std::string_view kNames[] = { "Date: ", "From: ", "To: ", "Subject: ", "Message-ID: ",
        "MIME-Version: ", "Content-Type: " };
    size_t start = 0;
    for (;;) {
        size_t end = message.find("\r\n", start);
        Check(end != std::string::npos, "the headers never end");
        std::string_view line(message.data() + start, end - start);
        if (line.empty())
            return;
        Check(line.find('\r') == std::string_view::npos && line.find('\n') == std::string_view::npos,
            "a header line holds a bare line break");
        bool known = line.front() == ' ';
        for (std::string_view name : kNames)
            known = known || line.starts_with(name);
        Check(known, "a header line that isn't the message's own");
        if (line.starts_with("Content-Type: "))
            return;
        start = end + 2;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // The dialogue against the input's replies.
    InputTransport transport(input);
    qm::smtp::Dialogue dialogue;
    dialogue.transport = &transport;
    qm::smtp::Settings settings;
    settings.server = "mail.example.org";
    settings.encryption = qm::smtp::kStartTls;
    settings.user = "office@example.org";
    settings.password = std::string(kPassword);
    std::string error;
    if (qm::smtp::Connect(dialogue, settings, "", error)) {
        qm::smtp::Message message;
        message.from = "office@example.org";
        message.recipients = { "parent@example.org", std::string(input.substr(0, 40)) };
        message.body = "x";
        (void)dialogue.SendMessage(message, "d", "qm-b", "i@example.org", error);
    }
    // (What the server itself says goes to the transcript as it is, the password too if it says it.)
    if (input.find(kPassword) == std::string_view::npos)
        Check(dialogue.transcript.find(kPassword) == std::string::npos, "the password in the transcript");

    // The message's texts from the input.
    size_t quarter = size / 4;
    qm::smtp::Message message;
    message.from = std::string(input.substr(0, quarter));
    message.recipients = { std::string(input.substr(quarter, quarter)) };
    message.subject = std::string(input.substr(2 * quarter, quarter));
    message.attachments = { { std::string(input.substr(3 * quarter)), "image/png", "data" } };
    std::string built = qm::smtp::BuildMessage(message, "d", "qm-b", "i");
    CheckHeaders(built);
    std::string stuffed = qm::smtp::DotStuff(built);
    Check(stuffed.ends_with("\r\n.\r\n"), "the data doesn't end with the lone dot");

    std::string encoded = qm::smtp::EncodeHeader(input);
    Check(encoded.size() >= input.size(), "encoding lost bytes");
    if (qm::smtp::IsValidAddress(input)) {
        for (char c : qm::smtp::AddressOf(input))
            Check(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F, "a valid address with a control byte");
    }
    for (const std::string& address : qm::smtp::SplitAddresses(input))
        Check(!address.empty() && address.find_first_of(",;\r\n") == std::string::npos, "a split address holds a separator");
    (void)qm::FillMailFields(input, { "F", "S", "R", "T", "C", "H" });
    return 0;
}
