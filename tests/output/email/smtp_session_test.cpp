// The SMTP dialogue over the program's own transport against a real mail server on loopback
// (Debian's aiosmtpd, tests/fixtures/smtp_server.py): STARTTLS, TLS from the first byte, AUTH
// PLAIN and LOGIN, refusals; and swaks, a reference client, sending the same message to the
// same server, so that what the server received from each can be compared.

#include "output/email/email_address.h"
#include "output/email/mail_transport.h"
#include "output/email/random_hex.h"
#include "output/email/smtp_dialogue.h"

#include "support/mail_server.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qm::smtp {
namespace {

constexpr const char* kUser = "office@oak.sch.uk";
constexpr const char* kPassword = "Acorn pass 7!";

// The message every sending test uses, chosen to be awkward for SMTP: a subject with a non-ASCII
// letter, body lines made only of dots, and an attachment whose bytes hold CR, LF and dots. Only
// the recipients vary, so what arrives can be compared from test to test.
Message ReportMessage(std::vector<std::string> recipients)
{
    Message message;
    message.from = "Oak Primary School <office@oak.sch.uk>";
    message.recipients = std::move(recipients);
    message.subject = "School report for Zo\xC3\xAB Smith (Summer 2026).";
    // A line holding a single dot would end the DATA phase early, so on the wire "." has to go as
    // ".." and ".." as "...". If the stuffing were left out, the server would cut the text before
    // "Mrs Oak" and the comparison with the built message would fail.
    message.body = "Please find attached the school report.\n.\n..\nMrs Oak";
    message.attachments = { { "page1of1.png", "image/png", std::string("\x89PNG\r\n\x1A\n.\r\n..", 13) } };
    return message;
}

std::vector<std::string> Commands(const std::vector<test::MailEvent>& events, int connection)
{
    std::vector<std::string> commands;
    for (const auto& event : events) {
        if (event.connection != connection)
            continue;
        std::string text = event.command;
        // The EHLO name differs between clients; what else was said must not.
        if (!event.argument.empty() && event.command != "EHLO" && event.command != "HELO")
            text += " " + event.argument;
        commands.push_back(text + (event.tls ? " (tls)" : ""));
    }
    return commands;
}

test::MailServerOptions WithUser()
{
    test::MailServerOptions options;
    options.users = { { kUser, kPassword } };
    return options;
}

// Without the CRLFs at its end: swaks ends the data with an empty line of its own.
std::string WithoutLastLineEnds(std::string data)
{
    // Takes off whole CRLF pairs, so "a\r\n\r\n" becomes "a"; a lone "\n" at the end stays. The
    // check in the condition guarantees the two characters that the resize removes, and empty data
    // ends the loop at once.
    while (data.ends_with("\r\n"))
        data.resize(data.size() - 2);
    return data;
}

// Each test gets its own server, transport and dialogue. StartServer must come first, because the
// dialogue has no transport and SettingsFor has no ports to ask for until it has run.
class SmtpSession : public ::testing::Test {
protected:
    void StartServer(test::MailServerOptions options)
    {
        std::string error;
        ASSERT_TRUE(server.Start(options, error)) << error;
        // The authority file is asked for only once the server has started. The transport is told
        // to trust it, since the certificate of a test server is vouched for by no authority the
        // computer knows.
        transport = MakeTransport(TransportOptions { 20000, server.CaFile() });
        dialogue.transport = transport.get();
    }

    // Only TLS from the first byte has a port of its own; STARTTLS and the unencrypted mode both
    // begin in the clear and share the plain port. An empty user name means no login, even though
    // the password keeps its default.
    Settings SettingsFor(int mode, std::string user = kUser, std::string password = kPassword)
    {
        Settings settings;
        settings.server = "127.0.0.1";
        settings.encryption = mode;
        settings.port = mode == kTlsAtOnce ? server.TlsPort() : server.PlainPort();
        settings.user = std::move(user);
        settings.password = std::move(password);
        return settings;
    }

    // Date, boundary and id are made once and given both to BuildMessage and to SendMessage. With
    // values of their own the two texts would differ, and `built` couldn't be compared with what
    // the server received. `built` is filled in even when sending fails.
    bool Send(const Message& message, std::string& built, std::string& error)
    {
        std::string date = DateText(1798761599);
        std::string boundary = "qm-" + qm::RandomHex(12);
        std::string id = qm::RandomHex(16) + "@" + qm::MailDomain(message.from);
        built = BuildMessage(message, date, boundary, id);
        return dialogue.SendMessage(message, date, boundary, id, error);
    }

    void Quit()
    {
        std::string error;
        // EXPECT rather than ASSERT, so that the transport is closed even after a wrong reply.
        EXPECT_TRUE(dialogue.Expect("QUIT", 221, error)) << error;
        transport->Close();
    }

    // The dialogue holds a plain pointer to the transport, which the fixture owns. Members are
    // destroyed in reverse order, so the dialogue goes before the transport, and the transport
    // before the server it talks to.
    test::MailServer server;
    std::unique_ptr<Transport> transport;
    Dialogue dialogue;
};

TEST_F(SmtpSession, StartTlsAndAuthPlainDeliverTheMessageAsBuilt)
{
    StartServer(WithUser());
    std::string error, built;
    ASSERT_TRUE(Connect(dialogue, SettingsFor(kStartTls), "", error)) << error << "\n" << dialogue.transcript;
    ASSERT_TRUE(Send(ReportMessage({ "Mum <mum@example.org>", "dad@example.org" }), built, error)) << error;
    Quit();

    auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].mailFrom, "office@oak.sch.uk");
    EXPECT_EQ(messages[0].recipients, (std::vector<std::string> { "mum@example.org", "dad@example.org" }));
    EXPECT_EQ(messages[0].data, built); // dot-stuffing undone, byte for byte
    EXPECT_TRUE(messages[0].tls);
    EXPECT_EQ(messages[0].login, kUser);
    EXPECT_EQ(messages[0].ehlo.find("oak.sch.uk"), std::string::npos) << "the EHLO name is this computer's own";
    // EHLO comes twice because what a server offered before TLS doesn't count afterwards; the
    // login and all that follows must carry the "(tls)" mark.
    EXPECT_EQ(Commands(server.Events(), 1),
        (std::vector<std::string> { "EHLO", "STARTTLS (tls)", "EHLO (tls)", "AUTH PLAIN office@oak.sch.uk (tls)",
            "MAIL office@oak.sch.uk (tls)", "RCPT mum@example.org (tls)", "RCPT dad@example.org (tls)", "DATA (tls)",
            "QUIT (tls)" }));
    EXPECT_EQ(dialogue.transcript.find(kPassword), std::string::npos);
    EXPECT_NE(dialogue.transcript.find("C: AUTH PLAIN (your user name and password)\nS: 235"), std::string::npos)
        << dialogue.transcript;
    EXPECT_NE(dialogue.transcript.find("(TLS)\nC: EHLO "), std::string::npos) << dialogue.transcript;
}

TEST_F(SmtpSession, TlsAtOnceAndAuthLogin)
{
    test::MailServerOptions options = WithUser();
    // With PLAIN no longer offered, the dialogue has to fall back to LOGIN.
    options.excludeAuth = { "PLAIN" };
    StartServer(options);
    std::string error, built;
    ASSERT_TRUE(Connect(dialogue, SettingsFor(kTlsAtOnce), "client.example.org", error)) << error << "\n" << dialogue.transcript;
    ASSERT_TRUE(Send(ReportMessage({ "mum@example.org" }), built, error)) << error;
    Quit();
    auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].data, built);
    EXPECT_EQ(messages[0].ehlo, "client.example.org");
    EXPECT_EQ(Commands(server.Events(), 1),
        (std::vector<std::string> { "EHLO (tls)", "AUTH LOGIN office@oak.sch.uk (tls)", "MAIL office@oak.sch.uk (tls)",
            "RCPT mum@example.org (tls)", "DATA (tls)", "QUIT (tls)" }));
    EXPECT_NE(dialogue.transcript.find("C: AUTH LOGIN\nS: 334 "), std::string::npos) << dialogue.transcript;
    // LOGIN asks for the name and the password separately, so two 334 replies come before the 235,
    // and the transcript shows a placeholder for each answer.
    EXPECT_NE(dialogue.transcript.find("C: (your user name)\nS: 334 "), std::string::npos) << dialogue.transcript;
    EXPECT_NE(dialogue.transcript.find("C: (your password)\nS: 235 "), std::string::npos) << dialogue.transcript;
}

TEST_F(SmtpSession, ARefusedRecipientLeavesTheConnectionForTheNextMessage)
{
    test::MailServerOptions options;
    options.refuse = { "gone@example.org" };
    StartServer(options);
    std::string error, built;
    ASSERT_TRUE(Connect(dialogue, SettingsFor(kStartTls, ""), "", error)) << error;
    EXPECT_FALSE(Send(ReportMessage({ "gone@example.org", "dad@example.org" }), built, error));
    EXPECT_EQ(error, "The mail server said: 550 5.1.1 No such mailbox here");
    ASSERT_TRUE(Send(ReportMessage({ "dad@example.org" }), built, error)) << error;
    Quit();
    auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].recipients, (std::vector<std::string> { "dad@example.org" }));
    EXPECT_EQ(Commands(server.Events(), 1),
        (std::vector<std::string> { "EHLO", "STARTTLS (tls)", "EHLO (tls)", "MAIL office@oak.sch.uk (tls)",
            "RCPT gone@example.org (tls)", "RSET (tls)", "MAIL office@oak.sch.uk (tls)", "RCPT dad@example.org (tls)",
            "DATA (tls)", "QUIT (tls)" }));
}

TEST_F(SmtpSession, AWrongPasswordIsRefused)
{
    StartServer(WithUser());
    std::string error;
    EXPECT_FALSE(Connect(dialogue, SettingsFor(kStartTls, kUser, "wrong"), "", error));
    EXPECT_EQ(error, "The mail server said: 535 5.7.8 Authentication credentials invalid");
    EXPECT_FALSE(dialogue.connected);
}

TEST_F(SmtpSession, AServerWithoutStartTlsGetsNoPasswordAndNoMail)
{
    test::MailServerOptions options = WithUser();
    options.startTls = false;
    StartServer(options);
    std::string error;
    EXPECT_FALSE(Connect(dialogue, SettingsFor(kStartTls), "", error));
    EXPECT_EQ(error, "The mail server doesn't offer STARTTLS: try SSL/TLS (port 465).");
    EXPECT_EQ(Commands(server.Events(), 1), (std::vector<std::string> { "EHLO" }));

    // Nor does the unencrypted mode take a password, before connecting at all.
    EXPECT_FALSE(Connect(dialogue, SettingsFor(kUnencrypted), "", error));
    EXPECT_EQ(error, "The mail server would get your password unencrypted: choose SSL/TLS or STARTTLS.");
    // Counted over all connections, not just the first, so a command sent on a second one would
    // show.
    EXPECT_EQ(server.Events().size(), 1u);
}

TEST_F(SmtpSession, UnencryptedWithoutAUserName)
{
    test::MailServerOptions options;
    options.tls = false;
    StartServer(options);
    std::string error, built;
    // Without a user name there is no password to protect, so this mode is allowed to connect.
    ASSERT_TRUE(Connect(dialogue, SettingsFor(kUnencrypted, ""), "", error)) << error;
    ASSERT_TRUE(Send(ReportMessage({ "mum@example.org" }), built, error)) << error;
    Quit();
    auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].data, built);
    EXPECT_FALSE(messages[0].tls);
}

TEST_F(SmtpSession, TheServerGetsTheSameFromTheReferenceClient)
{
    StartServer(WithUser());
    std::string error, built;
    Message message = ReportMessage({ "mum@example.org" });
    ASSERT_TRUE(Connect(dialogue, SettingsFor(kStartTls), "", error)) << error;
    ASSERT_TRUE(Send(message, built, error)) << error;
    Quit();

    test::TempDir folder;
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before swaks reads it.
    std::ofstream(folder / "message.eml", std::ios::binary) << built;
    // The options mirror the dialogue's own path: the plain port, STARTTLS, then AUTH PLAIN with
    // the same user and envelope addresses. A difference here would show up as a difference
    // between the two command lists.
    auto swaks = test::RunTool({ "swaks", "--server", "127.0.0.1:" + std::to_string(server.PlainPort()), "--tls",
        "--auth", "PLAIN", "--auth-user", kUser, "--auth-password", kPassword, "--from", AddressOf(message.from), "--to",
        "mum@example.org", "--data", "@" + (folder / "message.eml").string() });
    ASSERT_EQ(swaks.exitCode, 0) << swaks.output;

    auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].mailFrom, messages[0].mailFrom);
    EXPECT_EQ(messages[1].recipients, messages[0].recipients);
    EXPECT_EQ(messages[1].login, messages[0].login);
    EXPECT_EQ(WithoutLastLineEnds(messages[1].data), WithoutLastLineEnds(messages[0].data));
    auto events = server.Events();
    // The connection numbers come from the messages themselves, so nothing depends on how the
    // server counts its connections.
    EXPECT_EQ(Commands(events, messages[1].connection), Commands(events, messages[0].connection));
}

}
}
