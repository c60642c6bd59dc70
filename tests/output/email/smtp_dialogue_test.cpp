// The SMTP dialogue against a scripted transport: the replies a server gives, in order, and
// what the dialogue sent and wrote to its transcript. (The same dialogue against a real mail
// server is in smtp_session_test.cpp.)

#include "output/email/mail_transport.h"
#include "output/email/smtp_dialogue.h"

#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <deque>

namespace qm::smtp {
namespace {

// Plays the mail server's side from a queue of prepared lines, so the tests can check the dialogue
// byte for byte without a network. A test queues the replies, points dialogue.transport at this
// object and runs ReadReply, Expect, Connect or SendMessage; ReadLine hands out the queue from the
// front, while Send collects the outgoing bytes. Replies aren't matched to commands, so a script
// must list them in exactly the order the dialogue reads them: greeting, EHLO, STARTTLS, EHLO
// again, AUTH, then the message. The tests then compare the bytes sent, the connection steps, the
// transcript and the error text. The dialogue holds only a pointer, so the transport has to stay
// alive while the dialogue is used.
class ScriptedTransport final : public Transport {
public:
    bool Connect(const std::string& host, int port, bool tlsAtOnce, std::string& error) override
    {
        // Noted before the error check, so an attempt that fails is in the list too. The port is
        // the one the dialogue worked out, which lets tests check the default of each encryption
        // mode.
        calls.push_back("connect " + host + " " + std::to_string(port) + (tlsAtOnce ? " tls" : ""));
        // The comma operator assigns the error first and then returns false, so both happen in one
        // statement.
        if (!connectError.empty())
            return error = connectError, false;
        return true;
    }
    bool StartTls(const std::string& host, std::string& error) override
    {
        // This notes the TLS handshake itself; the STARTTLS command that asks for it goes through
        // Send and is found in the sent bytes.
        calls.push_back("starttls " + host);
        if (!tlsError.empty())
            return error = tlsError, false;
        return true;
    }
    bool Send(std::string_view bytes, std::string& error) override
    {
        if (!sendError.empty())
            return error = sendError, false;
        sent += bytes;
        return true;
    }
    bool ReadLine(std::string& line, std::string& error) override
    {
        // An exhausted script acts like a server that hangs up. A dialogue that reads one reply
        // too many therefore fails with this text instead of blocking the test.
        if (replies.empty())
            return error = "The mail server closed the connection.", false;
        line = replies.front();
        replies.pop_front();
        return true;
    }
    void Close() override { calls.push_back("close"); }
    // Nothing here waits, so there is nothing to interrupt.
    void Interrupt() override { }
    std::string LocalAddress() const override { return "192.0.2.7"; }

    // Adds to the end of the queue, so a test can script a conversation in several steps. One
    // entry is one line without its line break; a reply of several lines takes several entries.
    void Reply(std::initializer_list<const char*> lines)
    {
        for (const char* line : lines)
            replies.push_back(line);
    }

    // Lines not read yet. What is left after a call shows how far the dialogue read.
    std::deque<std::string> replies;
    // The bytes of successful sends run together, line breaks included, so a test can compare a
    // whole conversation as one string.
    std::string sent;
    std::vector<std::string> calls;
    // Empty means the step succeeds; any text makes Connect, StartTls or Send fail with exactly
    // that text.
    std::string connectError, tlsError, sendError;
};

// The port is left alone so that Connect has to choose the mode's own, 587. With no user name
// given, Connect is expected to skip AUTH.
Settings StartTlsSettings(std::string user = {}, std::string password = {})
{
    Settings settings;
    // The blanks and the tab are deliberate: the name must be trimmed before it is used for the
    // connection, the TLS handshake and the transcript.
    settings.server = "  mail.oak.sch.uk \t";
    settings.encryption = kStartTls;
    settings.user = std::move(user);
    settings.password = std::move(password);
    return settings;
}

TEST(Dialogue, ReadReplyJoinsTheLinesOfOneReply)
{
    ScriptedTransport transport;
    Dialogue dialogue;
    dialogue.transport = &transport;
    // Six cases in one queue: a reply of two lines, one whose first line has no text, a bare code,
    // a line too short for a code, one whose code isn't a number, and a continuation line after
    // which the server hangs up.
    transport.Reply({ "220-mail.oak.sch.uk ESMTP", "220 welcome", "250-", "250 OK", "354", "2", "x50 no", "250-a" });
    int code = 0;
    std::string text, error;
    ASSERT_TRUE(dialogue.ReadReply(code, text, error));
    EXPECT_EQ(code, 220);
    EXPECT_EQ(text, "mail.oak.sch.uk ESMTP\nwelcome");
    ASSERT_TRUE(dialogue.ReadReply(code, text, error));
    EXPECT_EQ(code, 250);
    // The empty text of "250-" adds no leading line break: the result is "OK", not a line break
    // followed by "OK".
    EXPECT_EQ(text, "OK");
    ASSERT_TRUE(dialogue.ReadReply(code, text, error));
    EXPECT_EQ(code, 354);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(dialogue.ReadReply(code, text, error));
    EXPECT_EQ(error, "The mail server replied in a way this program doesn't understand: 2");
    EXPECT_FALSE(dialogue.ReadReply(code, text, error));
    EXPECT_EQ(error, "The mail server replied in a way this program doesn't understand: x50 no");
    // "250-a" promises another line, but the queue is empty, so the transport's own error comes
    // through and the half reply isn't accepted.
    EXPECT_FALSE(dialogue.ReadReply(code, text, error));
    EXPECT_EQ(error, "The mail server closed the connection.");
    // Lines go into the transcript as they are read, before they are judged, so the ones that
    // couldn't be understood are there too.
    EXPECT_EQ(dialogue.transcript,
        "S: 220-mail.oak.sch.uk ESMTP\nS: 220 welcome\nS: 250-\nS: 250 OK\nS: 354\nS: 2\nS: x50 no\nS: 250-a\n");
}

TEST(Dialogue, AReplyThatNeverEndsIsCutAt200Lines)
{
    ScriptedTransport transport;
    // Each line has the hyphen that promises another, so only the limit can end the reading.
    for (int i = 0; i < 250; ++i)
        transport.replies.push_back("250-more");
    Dialogue dialogue;
    dialogue.transport = &transport;
    int code = 0;
    std::string text, error;
    EXPECT_FALSE(dialogue.ReadReply(code, text, error));
    EXPECT_EQ(error, "The mail server's reply never ended.");
    // 250 queued less 200 read leaves 50, which shows that reading stops at the limit and doesn't
    // drain the rest.
    EXPECT_EQ(transport.replies.size(), 50u);
}

TEST(Dialogue, ExpectComparesTheCodeAndRefusesLineBreaks)
{
    ScriptedTransport transport;
    Dialogue dialogue;
    dialogue.transport = &transport;
    transport.Reply({ "250 fine", "251 forwarded", "550 5.1.1 no such user", "250 ok" });
    std::string error;
    EXPECT_TRUE(dialogue.Expect("NOOP", 250, error));
    // The code must match exactly: 251 is also a success code in SMTP, but it isn't the 250 asked
    // for.
    EXPECT_FALSE(dialogue.Expect("NOOP", 250, error));
    EXPECT_EQ(error, "The mail server said: 251 forwarded");
    // The last argument replaces the command in the transcript only; the real command still goes
    // to the server. This is the means to keep credentials out of the log.
    EXPECT_FALSE(dialogue.Expect("RCPT TO:<x@y.z>", 250, error, "logged instead"));
    EXPECT_EQ(error, "The mail server said: 550 5.1.1 no such user");
    EXPECT_EQ(transport.sent, "NOOP\r\nNOOP\r\nRCPT TO:<x@y.z>\r\n");

    // A command carrying a line break would be two commands: nothing is sent.
    transport.sent.clear();
    EXPECT_FALSE(dialogue.Expect("MAIL FROM:<a@b.cc>\r\nRCPT TO:<spy@evil.example>", 250, error));
    // The length is given because a plain literal would end at the zero byte: NOOP, the zero and x
    // make 6 characters.
    EXPECT_FALSE(dialogue.Expect(std::string("NOOP\0x", 6), 250, error));
    EXPECT_EQ(transport.sent, "");
    // The one reply left, "250 ok", is still queued: a refused command doesn't wait for an answer
    // that wouldn't come.
    EXPECT_EQ(transport.replies.size(), 1u);
    EXPECT_EQ(dialogue.transcript, "C: NOOP\nS: 250 fine\nC: NOOP\nS: 251 forwarded\nC: logged instead\nS: 550 5.1.1 no such user\n");
}

TEST(Connect, StartTlsWithAuthPlain)
{
    ScriptedTransport transport;
    // In order: the greeting, three lines for the first EHLO, the go-ahead for STARTTLS, three
    // lines for the second EHLO, and the answer to AUTH.
    transport.Reply({ "220 mail.oak.sch.uk ESMTP", "250-mail.oak.sch.uk", "250-SIZE 1000", "250 starttls", "220 go ahead",
        "250-mail.oak.sch.uk", "250-AUTH LOGIN PLAIN", "250 8BITMIME", "235 2.7.0 ok" });
    Dialogue dialogue;
    dialogue.transport = &transport;
    // Text from an earlier connection, which Connect must clear; the full comparison below would
    // fail if it stayed.
    dialogue.transcript = "old";
    std::string error;
    ASSERT_TRUE(Connect(dialogue, StartTlsSettings("office", "s3cret pass"), "client.oak.sch.uk", error)) << error;
    EXPECT_TRUE(dialogue.connected);
    EXPECT_EQ(transport.calls, (std::vector<std::string> { "connect mail.oak.sch.uk 587", "starttls mail.oak.sch.uk" }));
    // Only the second EHLO counts: SIZE and starttls from before the handshake are gone, because
    // what was said before TLS could have been altered on the way. The first line of a reply is
    // the server's name and isn't a capability.
    EXPECT_EQ(dialogue.capabilities, (std::vector<std::string> { "AUTH LOGIN PLAIN", "8BITMIME" }));
    // AUTH PLAIN joins an empty identity, the user name and the password with zero bytes: 1 + 6 +
    // 1 + 11 = 19. The length must be given, or the string would end at its first zero. PLAIN is
    // used even though the server lists LOGIN first.
    std::string credentials = Base64Encode(std::string("\0office\0s3cret pass", 19));
    EXPECT_EQ(transport.sent,
        "EHLO client.oak.sch.uk\r\nSTARTTLS\r\nEHLO client.oak.sch.uk\r\nAUTH PLAIN " + credentials + "\r\n");
    EXPECT_EQ(dialogue.transcript,
        "Connecting to mail.oak.sch.uk port 587 (STARTTLS)\n"
        "S: 220 mail.oak.sch.uk ESMTP\n"
        "C: EHLO client.oak.sch.uk\n"
        "S: 250-mail.oak.sch.uk\nS: 250-SIZE 1000\nS: 250 starttls\n"
        "C: STARTTLS\n"
        "S: 220 go ahead\n"
        "(TLS)\n"
        "C: EHLO client.oak.sch.uk\n"
        "S: 250-mail.oak.sch.uk\nS: 250-AUTH LOGIN PLAIN\nS: 250 8BITMIME\n"
        "C: AUTH PLAIN (your user name and password)\n"
        "S: 235 2.7.0 ok\n");
    // Base64 is no protection, so the encoded form checked next must be as absent from the
    // transcript as the password itself.
    EXPECT_EQ(dialogue.transcript.find("s3cret"), std::string::npos);
    EXPECT_EQ(dialogue.transcript.find(credentials), std::string::npos);
}

TEST(Connect, HeloAfterARefusedEhloThenAuthLogin)
{
    ScriptedTransport transport;
    // The 502 makes the dialogue fall back to HELO, whose reply lists no capabilities. The two 334
    // lines are the prompts of AUTH LOGIN, answered one by one with the user name and the
    // password.
    transport.Reply({ "220 hi", "502 no EHLO here", "250 hello", "334 VXNlcm5hbWU6", "334 UGFzc3dvcmQ6", "235 ok" });
    Dialogue dialogue;
    dialogue.transport = &transport;
    Settings settings;
    settings.server = "mail.example.org";
    settings.encryption = kTlsAtOnce;
    settings.user = "office";
    settings.password = "pw";
    std::string error;
    ASSERT_TRUE(Connect(dialogue, settings, "client.example.org", error)) << error;
    // TLS from the first byte uses port 465 and there is no separate starttls step.
    EXPECT_EQ(transport.calls, (std::vector<std::string> { "connect mail.example.org 465 tls" }));
    EXPECT_TRUE(dialogue.capabilities.empty());
    // With no mechanisms known, LOGIN is the one tried.
    EXPECT_EQ(transport.sent, "EHLO client.example.org\r\nHELO client.example.org\r\nAUTH LOGIN\r\n" + Base64Encode("office")
            + "\r\n" + Base64Encode("pw") + "\r\n");
    EXPECT_NE(dialogue.transcript.find("C: HELO client.example.org\n"), std::string::npos);
    EXPECT_NE(dialogue.transcript.find("C: AUTH LOGIN\nS: 334 VXNlcm5hbWU6\nC: (your user name)\nS: 334 UGFzc3dvcmQ6\n"
                                       "C: (your password)\nS: 235 ok\n"),
        std::string::npos)
        << dialogue.transcript;
}

// PLAIN and LOGIN are the mechanisms these cases see used, whatever the case of the letters and
// also in the older form "AUTH=". A server that lists others only is refused before anything
// secret goes out; one that lists none gets LOGIN.
TEST(Connect, MechanismsOfferedDecideHowThePasswordGoes)
{
    struct Case {
        const char* authLine;
        const char* firstCommand; // empty: nothing sent after EHLO
        const char* error;
    } cases[] = {
        { "250 AUTH=LOGIN", "AUTH LOGIN", "" },
        { "250 AUTH PLAIN", "AUTH PLAIN", "" },
        { "250 auth cram-md5 login", "AUTH LOGIN", "" },
        { "250 AUTH CRAM-MD5 XOAUTH2", "",
            "The mail server doesn't take a password in a way this program knows (it offers CRAM-MD5 XOAUTH2)." },
        { "250 AUTH X", "", "The mail server doesn't take a password in a way this program knows (it offers X)." },
        { "250 SIZE 10", "AUTH LOGIN", "" },
    };
    for (const Case& c : cases) {
        ScriptedTransport transport;
        transport.Reply({ "220 hi", "250-mail", c.authLine });
        // PLAIN sends everything in one command and gets one answer; LOGIN needs two prompts
        // first. In the refused cases these lines simply stay unread.
        if (std::string_view(c.firstCommand) == "AUTH PLAIN")
            transport.Reply({ "235 ok" });
        else
            transport.Reply({ "334 u", "334 p", "235 ok" });
        Dialogue dialogue;
        dialogue.transport = &transport;
        Settings settings;
        settings.server = "mail";
        settings.encryption = kTlsAtOnce;
        settings.user = "u";
        std::string error;
        bool connected = Connect(dialogue, settings, "client.example.org", error);
        // Drops the EHLO command and its line break (2 characters), leaving what was sent after
        // it.
        std::string afterEhlo = transport.sent.substr(transport.sent.find("\r\n") + 2);
        if (*c.error) {
            EXPECT_FALSE(connected) << c.authLine;
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(afterEhlo, "");
            EXPECT_EQ(transport.calls.back(), "close");
        } else {
            EXPECT_TRUE(connected) << c.authLine << ": " << error;
            // Only the start is compared, because AUTH PLAIN carries the credentials on the same
            // line.
            EXPECT_EQ(afterEhlo.substr(0, afterEhlo.find("\r\n")).substr(0, strlen(c.firstCommand)), c.firstCommand);
        }
    }
}

TEST(Connect, EmptyUserNameSendsNoAuthEvenWhenOffered)
{
    ScriptedTransport transport;
    // AUTH is offered both before and after the handshake, so its absence from what was sent comes
    // from the empty user name alone; the password given is ignored.
    transport.Reply({ "220 hi", "250-mail", "250-STARTTLS", "250 AUTH PLAIN", "220 go", "250-mail", "250 AUTH PLAIN" });
    Dialogue dialogue;
    dialogue.transport = &transport;
    std::string error;
    ASSERT_TRUE(Connect(dialogue, StartTlsSettings("", "unused"), "c.example.org", error)) << error;
    EXPECT_EQ(transport.sent.find("AUTH"), std::string::npos);
    EXPECT_TRUE(dialogue.connected);
}

TEST(Connect, StartTlsIsFoundInAnyCaseAndNeverSkipped)
{
    {
        ScriptedTransport transport;
        // The last line answers the second EHLO. Without a user name the connection is complete
        // after it.
        transport.Reply({ "220 hi", "250-mail", "250 starttls", "220 go", "250 mail" });
        Dialogue dialogue;
        dialogue.transport = &transport;
        std::string error;
        EXPECT_TRUE(Connect(dialogue, StartTlsSettings(), "c.example.org", error)) << error;
    }
    {
        // A server without STARTTLS when TLS is asked for: nothing more goes out in the clear.
        ScriptedTransport transport;
        transport.Reply({ "220 hi", "250-mail", "250 AUTH PLAIN LOGIN" });
        Dialogue dialogue;
        dialogue.transport = &transport;
        std::string error;
        EXPECT_FALSE(Connect(dialogue, StartTlsSettings("office", "pw"), "c.example.org", error));
        EXPECT_EQ(error, "The mail server doesn't offer STARTTLS: try SSL/TLS (port 465).");
        // EHLO is all that went out: offering AUTH without STARTTLS doesn't tempt the dialogue
        // into signing in.
        EXPECT_EQ(transport.sent, "EHLO c.example.org\r\n");
        EXPECT_EQ(transport.calls.back(), "close");
        EXPECT_FALSE(dialogue.connected);
    }
    {
        // STARTTLS refused, or a handshake that fails: the same.
        ScriptedTransport transport;
        transport.Reply({ "220 hi", "250-mail", "250 STARTTLS", "454 TLS not available" });
        Dialogue dialogue;
        dialogue.transport = &transport;
        std::string error;
        EXPECT_FALSE(Connect(dialogue, StartTlsSettings("office", "pw"), "c.example.org", error));
        EXPECT_EQ(error, "The mail server said: 454 TLS not available");
        EXPECT_EQ(transport.sent.find("AUTH"), std::string::npos);
    }
    {
        ScriptedTransport transport;
        // The server agrees with 220, but the handshake then fails. The 250 line after it must
        // stay unread.
        transport.tlsError = "The mail server's certificate has expired.";
        transport.Reply({ "220 hi", "250-mail", "250 STARTTLS", "220 go", "250 AUTH PLAIN" });
        Dialogue dialogue;
        dialogue.transport = &transport;
        std::string error;
        EXPECT_FALSE(Connect(dialogue, StartTlsSettings("office", "pw"), "c.example.org", error));
        EXPECT_EQ(error, "The mail server's certificate has expired.");
        // No second EHLO follows the failed handshake; the connection is closed instead of going
        // on in the clear.
        EXPECT_EQ(transport.sent, "EHLO c.example.org\r\nSTARTTLS\r\n");
        EXPECT_EQ(transport.calls.back(), "close");
    }
}

TEST(Connect, APasswordIsNeverSentUnencrypted)
{
    ScriptedTransport transport;
    transport.Reply({ "220 hi", "250 AUTH PLAIN" });
    Dialogue dialogue;
    dialogue.transport = &transport;
    Settings settings;
    settings.server = "mail.example.org";
    settings.encryption = kUnencrypted;
    settings.user = "office";
    settings.password = "pw";
    std::string error;
    EXPECT_FALSE(Connect(dialogue, settings, "c.example.org", error));
    EXPECT_EQ(error, "The mail server would get your password unencrypted: choose SSL/TLS or STARTTLS.");
    // The refusal comes before the connection is opened, so the two scripted replies are still
    // queued and serve the second Connect below.
    EXPECT_TRUE(transport.calls.empty());
    EXPECT_EQ(transport.sent, "");

    // Without a user name the unencrypted mode sends mail as it is.
    settings.user.clear();
    EXPECT_TRUE(Connect(dialogue, settings, "c.example.org", error)) << error;
    EXPECT_EQ(transport.calls.front(), "connect mail.example.org 25");
}

TEST(Connect, OpeningFailures)
{
    Dialogue dialogue;
    std::string error;
    Settings settings;
    // Blanks only count as no server. This is found before the transport is needed, as none has
    // been set yet.
    settings.server = " \t ";
    EXPECT_FALSE(Connect(dialogue, settings, "", error));
    EXPECT_EQ(error, "There's no mail server set.");

    ScriptedTransport transport;
    dialogue.transport = &transport;
    transport.connectError = "The mail server \"nowhere\" couldn't be found: check its name.";
    settings.server = "nowhere";
    // A port that is set wins over the encryption mode's own.
    settings.port = 2525;
    EXPECT_FALSE(Connect(dialogue, settings, "", error));
    EXPECT_EQ(error, transport.connectError);
    // The attempt is written down before it is made, so the transcript shows where a failed
    // connection was meant to go.
    EXPECT_EQ(dialogue.transcript, "Connecting to nowhere port 2525 (Unencrypted)\n");

    ScriptedTransport busy;
    // The connection opens but the greeting isn't 220, so the dialogue must close it again.
    busy.Reply({ "554 too busy" });
    dialogue.transport = &busy;
    EXPECT_FALSE(Connect(dialogue, settings, "", error));
    EXPECT_EQ(error, "The mail server said: 554 too busy");
    EXPECT_EQ(busy.calls.back(), "close");
    EXPECT_FALSE(dialogue.connected);
}

// A given name goes into EHLO only if it is one word without line breaks; a line break would let
// it carry a command of its own. Otherwise the dialogue finds a name itself, which depends on the
// machine running the test, so only its form can be checked.
TEST(Connect, TheEhloNameIsTheComputersOwnNeverAnInjectedOne)
{
    struct Case {
        std::string given;
        bool used;
    } cases[] = {
        { "client.oak.sch.uk", true },
        { "[192.0.2.9]", true },
        { "", false },
        { "oak.sch.uk\r\nMAIL FROM:<spy@evil.example>", false },
        { "two words", false },
    };
    for (const Case& c : cases) {
        ScriptedTransport transport;
        transport.Reply({ "220 hi", "250 mail" });
        Dialogue dialogue;
        dialogue.transport = &transport;
        Settings settings;
        settings.server = "mail";
        std::string error;
        ASSERT_TRUE(Connect(dialogue, settings, c.given, error)) << error;
        std::string name = transport.sent.substr(5, transport.sent.find("\r\n") - 5);
        if (c.used) {
            EXPECT_EQ(name, c.given);
        } else {
            // The host's full name when it has one, else this end's address as a literal.
            EXPECT_TRUE(name == "[192.0.2.7]" || name.find('.') != std::string::npos) << name;
            EXPECT_EQ(name.find_first_of(" \r\n"), std::string::npos) << name;
        }
        EXPECT_EQ(transport.sent.find("MAIL"), std::string::npos);
    }
}

Message OneMessage(std::vector<std::string> recipients)
{
    Message message;
    message.from = "Oak School <office@oak.sch.uk>";
    message.recipients = std::move(recipients);
    message.subject = "Report";
    message.body = "x";
    return message;
}

// Connects without encryption or a user name, using up both replies it queues, and then clears the
// sent bytes and the transcript so that a test sees only its own message. The returned dialogue
// points at the caller's transport, which must outlive it.
Dialogue ConnectedDialogue(ScriptedTransport& transport)
{
    Dialogue dialogue;
    dialogue.transport = &transport;
    transport.Reply({ "220 hi", "250 mail" });
    std::string error;
    Settings settings;
    settings.server = "mail";
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and can't
    // be used in a function that returns one.
    EXPECT_TRUE(Connect(dialogue, settings, "c.example.org", error)) << error;
    transport.sent.clear();
    dialogue.transcript.clear();
    return dialogue;
}

TEST(SendMessage, EnvelopeThenTheDotStuffedMessage)
{
    ScriptedTransport transport;
    Dialogue dialogue = ConnectedDialogue(transport);
    // One reply for MAIL FROM, one for each of the two recipients, 354 for DATA and one for the
    // finished message.
    transport.Reply({ "250 ok", "250 ok", "250 ok", "354 go", "250 queued" });
    // The envelope needs bare addresses: the display name and the surrounding blanks must be gone
    // from RCPT TO.
    Message message = OneMessage({ "Mum <mum@example.org>", " dad@example.org " });
    message.body = ".\n";
    std::string error;
    ASSERT_TRUE(dialogue.SendMessage(message, "Thu, 01 Jan 1970 00:00:00 +0000", "qm-b", "id@oak.sch.uk", error)) << error;
    // The expected bytes come from the same functions with the same date and identifiers, so this
    // checks the order and the envelope, not the message format. DotStuff's result already
    // includes the closing line with the single dot.
    std::string data = DotStuff(BuildMessage(message, "Thu, 01 Jan 1970 00:00:00 +0000", "qm-b", "id@oak.sch.uk"));
    EXPECT_EQ(transport.sent,
        "MAIL FROM:<office@oak.sch.uk>\r\nRCPT TO:<mum@example.org>\r\nRCPT TO:<dad@example.org>\r\nDATA\r\n" + data);
    EXPECT_EQ(dialogue.transcript,
        "C: MAIL FROM:<office@oak.sch.uk>\nS: 250 ok\nC: RCPT TO:<mum@example.org>\nS: 250 ok\n"
        "C: RCPT TO:<dad@example.org>\nS: 250 ok\nC: DATA\nS: 354 go\nC: (the message: 1 KB)\nS: 250 queued\n");
}

TEST(SendMessage, TheMessageSizeInTheTranscript)
{
    // n = length / 1024 + 1: a message of 10 bytes is 1, one of exactly 1024 bytes 2.
    for (size_t body : { size_t(0), size_t(300), size_t(2000) }) {
        ScriptedTransport transport;
        Dialogue dialogue = ConnectedDialogue(transport);
        transport.Reply({ "250 ok", "250 ok", "354 go", "250 queued" });
        Message message = OneMessage({ "mum@example.org" });
        message.body = std::string(body, 'a');
        std::string error;
        ASSERT_TRUE(dialogue.SendMessage(message, "d", "b", "i", error));
        // The size is that of the bytes sent, after dot stuffing, and not that of the body.
        size_t length = DotStuff(BuildMessage(message, "d", "b", "i")).size();
        EXPECT_NE(dialogue.transcript.find("C: (the message: " + std::to_string(length / 1024 + 1) + " KB)\n"),
            std::string::npos);
    }
}

TEST(SendMessage, ARefusedRecipientIsFollowedByRsetAndTheConnectionGoesOn)
{
    ScriptedTransport transport;
    Dialogue dialogue = ConnectedDialogue(transport);
    // The second recipient has no reply because it isn't tried: one refused address fails the
    // whole message, and the third line answers RSET.
    transport.Reply({ "250 ok", "550 5.1.1 mailbox unavailable", "250 reset" });
    std::string error;
    EXPECT_FALSE(dialogue.SendMessage(OneMessage({ "gone@example.org", "dad@example.org" }), "d", "b", "i", error));
    EXPECT_EQ(error, "The mail server said: 550 5.1.1 mailbox unavailable");
    EXPECT_EQ(transport.sent, "MAIL FROM:<office@oak.sch.uk>\r\nRCPT TO:<gone@example.org>\r\nRSET\r\n");
    // RSET clears the sender already accepted, so the next message can start on the same
    // connection.
    EXPECT_TRUE(dialogue.connected);

    transport.sent.clear();
    // This also shows that the answer to RSET was read. Were it still queued, each command would
    // get the reply before its own, and DATA would see "250 ok" instead of 354.
    transport.Reply({ "250 ok", "250 ok", "354 go", "250 queued" });
    EXPECT_TRUE(dialogue.SendMessage(OneMessage({ "dad@example.org" }), "d", "b", "i", error)) << error;
}

TEST(SendMessage, RefusedDataAndTheEndOfData)
{
    {
        ScriptedTransport transport;
        Dialogue dialogue = ConnectedDialogue(transport);
        transport.Reply({ "250 ok", "250 ok", "554 no data today" });
        std::string error;
        EXPECT_FALSE(dialogue.SendMessage(OneMessage({ "mum@example.org" }), "d", "b", "i", error));
        EXPECT_EQ(error, "The mail server said: 554 no data today");
        // Without the 354 the message itself must not be sent, as the server would take its lines
        // for commands.
        EXPECT_TRUE(transport.sent.ends_with("DATA\r\n"));
    }
    {
        ScriptedTransport transport;
        Dialogue dialogue = ConnectedDialogue(transport);
        transport.Reply({ "250 ok", "250 ok", "354 go", "552 too big" });
        std::string error;
        EXPECT_FALSE(dialogue.SendMessage(OneMessage({ "mum@example.org" }), "d", "b", "i", error));
        EXPECT_EQ(error, "The mail server said: 552 too big");
        // The whole message went out before the refusal, and the server's answer to the closing
        // dot ends the transaction either way, so there is nothing to reset.
        EXPECT_TRUE(transport.sent.ends_with("\r\n.\r\n")) << "no RSET after a refused message";
    }
}

TEST(SendMessage, RefusedBeforeAnythingIsSent)
{
    ScriptedTransport transport;
    Dialogue dialogue;
    dialogue.transport = &transport;
    std::string error;
    EXPECT_FALSE(dialogue.SendMessage(OneMessage({ "mum@example.org" }), "d", "b", "i", error));
    EXPECT_EQ(error, "Not connected to the mail server.");
    // Set by hand to pass the first check without a connection, so that the empty recipient list
    // is what stops the message.
    dialogue.connected = true;
    EXPECT_FALSE(dialogue.SendMessage(OneMessage({}), "d", "b", "i", error));
    EXPECT_EQ(error, "No address to send to.");

    // A From text with a line break inside its brackets can't add a recipient.
    transport.Reply({ "250 ok" });
    Message bad = OneMessage({ "mum@example.org" });
    bad.from = "Oak <office@oak.sch.uk\r\nRCPT TO:<spy@evil.example>";
    EXPECT_FALSE(dialogue.SendMessage(bad, "d", "b", "i", error));
    // Not even MAIL FROM goes out, since the line break would have turned it into two commands.
    EXPECT_EQ(transport.sent, "");
    EXPECT_EQ(transport.sent.find("spy"), std::string::npos);
}

}
}
