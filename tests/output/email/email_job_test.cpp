// The e-mail job on its worker thread: the demonstration class's reports sent to a real mail
// server on loopback (aiosmtpd) as pictures of the pages or one PDF, each message read back
// by Python's email package; refusals, the test message, a wrong server name, and a scripted
// server that breaks the connection, is stopped part way or never answers; the summaries,
// results, counters and log; a thread that can't start.

#include "output/email/email_job.h"

#include "foundation/files.h"
#include "foundation/json.h"
#include "output/email/email_address.h"
#include "output/output_job.h"
#include "output/report_picture_sizes.h"
#include "platform/folders.h"
#include "school/demo_school.h"
#include "support/mail_server.h"
#include "support/run_tool.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"
#include "support/wake_host.h"
#include "writing/icons.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace qm {
namespace {

// [SECTION] A scripted mail server

/// A mail server of a few lines on loopback for what a real one won't do on request: it
/// speaks plain SMTP to one client at a time and, per message, may stop before its reply,
/// call the test back, or close the connection; or it never greets at all.
class ScriptedServer {
public:
    // Messages are numbered from 1 because Converse uses ++messages, so the 0 defaults match no
    // message and a default script answers everything. The count runs on from one connection to
    // the next: with closeAfterReply = 2, a client that sends one message, reconnects and sends
    // another is cut off after that second one.
    struct Script {
        bool silent = false;               // accepts, then never says a word
        int closeAfterReply = 0;           // closes the connection after the 250 of message n
        int closeBeforeReply = 0;          // closes it after message n's data, with no reply
        int holdBeforeReply = 0;           // waits for Release before the 250 of message n
        // Runs on the server's thread before the reply, so the client is still waiting while it
        // works. Whatever it captures must outlive the server, whose destructor joins that thread.
        std::function<void(int)> onData;   // called with n once message n's data is in
    };

    // Binds, listens and opens the wake pipe before starting the thread, so a client may connect
    // as soon as the constructor returns: the kernel queues it even if Serve hasn't reached its
    // first poll.
    explicit ScriptedServer(Script script)
        : script(std::move(script))
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves the port at 0, which asks the kernel for a free one, so tests
        // can run side by side without agreeing on a number.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Reads back the port the kernel chose, in network byte order; Port() hands it to the
        // requests.
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        EXPECT_EQ(listen(listener, 4), 0);
        // Must exist before the thread starts, because Serve and ReadLine poll its read end along
        // with their sockets.
        EXPECT_EQ(pipe(wakePipe), 0);
        thread = std::thread([this] { Serve(); });
    }
    // Ends the thread wherever it is waiting. A held reply waits on the condition variable, which
    // the pipe can't wake, so Release comes first; the byte then written is not read by anyone, so
    // the pipe stays readable and each later poll, in ReadLine and then in Serve, gives up.
    ~ScriptedServer()
    {
        Release();
        (void)!write(wakePipe[1], "x", 1);
        // The descriptors are closed only after the join, since the thread may be polling them
        // until then and a closed number can be handed out again to something else.
        thread.join();
        close(listener);
        close(wakePipe[0]);
        close(wakePipe[1]);
    }

    int Port() const { return port; }
    /// Lets a held message have its reply.
    void Release()
    {
        // A latch: released isn't set back to false, so a Release that comes before the hold still
        // lets that message through, and later holds don't wait either.
        std::lock_guard guard(mutex);
        released = true;
        changed.notify_all();
    }
    /// Waits (at most 60 s) until a client has connected.
    bool WaitForClient()
    {
        // The predicate is checked before sleeping, so a client that connected earlier is noticed
        // at once. Connecting is counted before the greeting, which makes this work for a silent
        // server too.
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, qm::test::kWaitLimit, [&] { return connections > 0; });
    }
    // Counts messages whose data has come in, including one the script then leaves without a
    // reply.
    int Messages()
    {
        std::lock_guard guard(mutex);
        return messages;
    }
    // A copy made under the lock, since the server's thread may still be adding to the list. It
    // holds the command lines only: the lines after DATA are read by an inner loop that doesn't
    // record them.
    std::vector<std::string> Commands()
    {
        std::lock_guard guard(mutex);
        return commands;
    }

private:
    // One line from the client, false when it has gone or the server is ending.
    bool ReadLine(int fd, std::string& buffer, std::string& line)
    {
        // Takes a whole line from the buffer before reading more, as one recv may bring several
        // lines or part of one. From "MAIL x\r\nRC" it returns "MAIL x" and keeps "RC", which the
        // next chunk completes. The buffer must therefore be the same one for the whole
        // conversation.
        for (;;) {
            size_t end = buffer.find("\r\n");
            if (end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return true;
            }
            // Waits without a time-out, so a slow client is no failure. The wake pipe is looked at
            // first: once the server is ending, this returns false even if the client has sent
            // more.
            pollfd fds[2] = { { fd, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
            if (poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN))
                return false;
            char chunk[4096];
            // Zero means the client closed its end and a negative result is an error; both end the
            // conversation.
            ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            buffer.append(chunk, size_t(n));
        }
    }
    // MSG_NOSIGNAL matters because a client may already have gone: without it the send could raise
    // SIGPIPE and kill the whole test program. The result is ignored, as the next ReadLine finds
    // the broken connection.
    static void Say(int fd, const std::string& text)
    {
        const std::string line = text + "\r\n";
        (void)!send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    }
    // The thread's whole life: wait for a client, talk to it until Converse returns, close it,
    // wait again. A second client stays in the listen queue meanwhile, because the conversation
    // runs on this same thread.
    void Serve()
    {
        for (;;) {
            pollfd fds[2] = { { listener, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
            if (poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN))
                return;
            // Close-on-exec keeps a child program from inheriting the socket; a copy held there
            // would keep the connection open after the close below, and the client wouldn't see it
            // drop.
            int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            {
                // Counted before the conversation begins, so WaitForClient returns even when the
                // script says nothing to the client.
                std::lock_guard guard(mutex);
                ++connections;
                changed.notify_all();
            }
            // Returning from Converse is how the script drops a client: the close that follows is
            // what the client sees as the connection ending.
            Converse(fd);
            close(fd);
        }
    }
    // Greets, then answers line by line until QUIT, a scripted close, or ReadLine reporting that
    // the client has gone or the server is ending. The mutex is taken only for short updates and
    // not across a send, so the test's thread can ask for counts at any point.
    void Converse(int fd)
    {
        std::string buffer;
        std::string line;
        if (script.silent) {
            // Holds the connection open without a word until the client or the test ends.
            while (ReadLine(fd, buffer, line)) {
            }
            return;
        }
        Say(fd, "220 scripted.test ESMTP");
        while (ReadLine(fd, buffer, line)) {
            {
                // Recorded before the reply is sent, so a client that has had its answer can count
                // on the command being in the list.
                std::lock_guard guard(mutex);
                commands.push_back(line);
            }
            // The first four characters, compared in capitals; a shorter or unknown line falls
            // through to the 502. EHLO gets a bare 250 with no extensions listed, so the client is
            // offered neither encryption nor a sign-in.
            const std::string verb = line.substr(0, 4);
            if (verb == "EHLO" || verb == "HELO" || verb == "MAIL" || verb == "RCPT" || verb == "RSET") {
                Say(fd, "250 OK");
            } else if (verb == "QUIT") {
                Say(fd, "221 Bye");
                return;
            } else if (verb == "DATA") {
                Say(fd, "354 Go ahead");
                // The message ends at a line holding a single dot. SMTP clients double a dot that
                // begins a line of the text, so a line of the message itself can't be taken for
                // the end.
                while (ReadLine(fd, buffer, line) && line != ".") {
                }
                int n = 0;
                {
                    // The new count is kept in n and the lock dropped before the callback, which
                    // may then call Messages or Commands without deadlocking on this mutex.
                    std::lock_guard guard(mutex);
                    n = ++messages;
                }
                if (script.onData)
                    script.onData(n);
                // The client has sent everything but gets no answer, so it can't tell whether the
                // message was accepted.
                if (n == script.closeBeforeReply)
                    return;
                if (n == script.holdBeforeReply) {
                    // The wait gives up the mutex while it sleeps, which lets Release take it.
                    // Only Release ends this wait: a client hanging up or a byte in the wake pipe
                    // doesn't.
                    std::unique_lock guard(mutex);
                    changed.wait(guard, [&] { return released; });
                }
                Say(fd, "250 Queued");
                // Here the 250 has gone out first, so message n counts as delivered and the client
                // meets the closed connection only when it tries the next one.
                if (n == script.closeAfterReply)
                    return;
            } else {
                Say(fd, "502 Unknown");
            }
        }
    }

    // Moved in before the thread starts and not changed afterwards, so the thread reads it without
    // the lock.
    Script script;
    int listener = -1;
    int wakePipe[2] = { -1, -1 };
    int port = 0;
    std::thread thread;
    // Guards released, connections, messages and commands, the state the test's thread and the
    // server's thread share; changed announces a new connection or a release.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int connections = 0;
    int messages = 0;
    std::vector<std::string> commands;
};

// [SECTION] The fixture

class EmailJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitIcons(nullptr); }

    /// A request over the demonstration class, sent plainly to 127.0.0.1:`port`, to the
    /// pupils at `pupils` with their address lists.
    static EmailRequest Request(int port, const std::vector<std::pair<int, std::vector<std::string>>>& pupils)
    {
        // The numbers in `pupils` index the demonstration class and aren't range-checked here.
        // Recipients keep the given order, which is the order of the job's results, so results[i]
        // belongs to the i-th pair and not to pupil i.
        EmailRequest request;
        request.output.classData = demo::MakeClassData();
        request.output.school = demo::MakeSchool();
        request.output.placeholderPicture = "demo";
        request.output.producer = "Slatewise";
        request.smtp.server = "127.0.0.1";
        request.smtp.port = port;
        request.smtp.encryption = smtp::kUnencrypted;
        request.from = "Oakfield Primary <office@oakfield.test>";
        request.subject = "Report for [forename] [surname] ([report])";
        request.message = "Dear parents of [name],\nhere is the report.\n\n[head]";
        // Points into the request itself; only the recipients list grows below, so it stays valid
        // through the loop.
        const ClassData& data = request.output.classData;
        for (const auto& [pupil, addresses] : pupils) {
            // Used only within this round, since the next emplace_back may move the recipients to
            // new storage.
            EmailRecipient& recipient = request.recipients.emplace_back();
            recipient.pupil = pupil;
            const Pupil& record = data.pupils[size_t(pupil)];
            recipient.upn = record.upn;
            // Surname first: this is the name written before a result in the log, while the
            // subject and message get theirs from the fields below.
            recipient.name = record.surname + ", " + record.forename;
            recipient.addresses = addresses;
            recipient.fields.forename = record.forename;
            recipient.fields.surname = record.surname;
            recipient.fields.report = data.reportSetName;
            recipient.fields.head = request.output.school.headName;
        }
        return request;
    }

    /// Runs the request to its end (the job wakes the host once) and checks the flags.
    void RunToEnd(EmailJob& job, EmailRequest request)
    {
        // Read before Start, because a quick run could wake the host before a later reading and
        // the wait would then be for a wake that doesn't come. With 1 wake so far it waits for the
        // 2nd, so one host serves several runs in a test.
        const int before = host.Wakes();
        ASSERT_TRUE(job.Start(&host, std::move(request)));
        ASSERT_TRUE(host.WaitForWakes(before + 1));
        // Checked straight after the wake with no further waiting, so the job has to clear busy
        // and set finished before it wakes the host.
        EXPECT_FALSE(job.busy);
        EXPECT_TRUE(job.finished);
    }

    /// Starts the stand-in mail server, plain SMTP without AUTH.
    void StartMailServer(std::vector<std::string> refuse = {})
    {
        test::MailServerOptions options;
        options.tls = false;
        // The server turns these recipients down with a 550 and takes the others.
        options.refuse = std::move(refuse);
        std::string error;
        ASSERT_TRUE(mail.Start(options, error)) << error;
    }

    /// Files whose names begin "qm-email-" in this user's temporary folder or in the shared one.
    static std::vector<std::string> LeftoverAttachments()
    {
        std::vector<std::string> names;
        // Where both calls name the same folder its files are listed twice, which does no harm as
        // the callers only ask whether the list is empty.
        for (const std::filesystem::path& folder : { platform::TempFolder(), std::filesystem::temp_directory_path() }) {
            // With an error code, a folder that is missing or can't be opened gives an empty
            // listing instead of throwing.
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("qm-email-", 0) == 0)
                    names.push_back(name);
            }
        }
        return names;
    }

    /// A message read by Python's email package: its headers, text and attachments (name,
    /// type, size, and for a PNG its pixel size) as JSON.
    static json::Value ReadMessage(const std::string& data)
    {
        // A PNG's size is in bytes 16 to 23: 8 of signature, 4 of chunk length and 4 of chunk type
        // come before the two big-endian numbers. The first five bytes are decoded as Latin-1,
        // which has a character for each byte value, so binary data can't make the script fail.
        // CRLF becomes LF so that the text compares with the request's own.
        static const char* script = R"(
import email, email.policy, json, struct, sys
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
parts = []
for part in m.iter_attachments():
    payload = part.get_payload(decode=True)
    size = [0, 0]
    if payload[:8] == b'\x89PNG\r\n\x1a\n':
        size = list(struct.unpack('>II', payload[16:24]))
    parts.append({'name': part.get_filename(), 'type': part.get_content_type(), 'bytes': len(payload),
                  'width': size[0], 'height': size[1], 'head': payload[:5].decode('latin-1')})
body = m.get_body(('plain',))
print(json.dumps({'subject': str(m['subject']), 'to': str(m['to']), 'from': str(m['from']),
                  'text': body.get_content().replace('\r\n', '\n') if body else '', 'attachments': parts}))
)";
        const test::ToolResult result = test::RunPython(script, {}, data);
        json::Value value;
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_TRUE(json::Parse(result.output, value)) << result.output;
        return value;
    }

    test::TempHome home;
    // Jobs are locals of the tests and are destroyed before the fixture's members, so the host
    // outlives each job that was given its address.
    test::WakeHost host;
    test::MailServer mail;
};

/// The number of pages of pupil `pupil`'s report as it prints.
int PageCount(const EmailRequest& request, int pupil)
{
    // Draws the first page only for the page count that comes with it; the bitmap is thrown away,
    // so the tiny scale just keeps the drawing cheap. If the count isn't filled in, the result is
    // 0.
    render::FontLibrary fonts;
    render::Bitmap bitmap;
    int count = 0;
    (void)RenderReportPage(request.output, pupil, 0, 0.05f, fonts, bitmap, count);
    return count;
}

// [SECTION] Sending

TEST_F(EmailJobTest, EachPupilWithAnAddressGetsOneMessageWithHalfSizePicturesOfThePages)
{
    StartMailServer();
    EmailRequest request = Request(mail.PlainPort(),
        { { 0, { "parent0@home.test" } }, { 1, {} }, { 2, { "Mum <mum2@home.test>", "dad2@home.test" } } });
    // Counted now because the request is moved into the job below; the class and the head's name
    // are copied for the same reason.
    const int pages0 = PageCount(request, 0);
    const int pages2 = PageCount(request, 2);
    ASSERT_GE(pages0, 1);
    const ClassData data = request.output.classData;
    const std::string headName = request.output.school.headName;
    EmailJob job;
    RunToEnd(job, std::move(request));

    EXPECT_EQ(job.Summary(), "2 emails sent.");
    // The progress counter takes in the pupil without an address, so it reaches the total although
    // only two messages went out.
    EXPECT_EQ(job.done, 3);
    EXPECT_EQ(job.total, 3);
    const std::vector<EmailRecipient> results = job.Results();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].result, "Sent");
    EXPECT_TRUE(results[0].sent);
    EXPECT_EQ(results[1].result, "No email address");
    EXPECT_FALSE(results[1].sent);
    EXPECT_EQ(results[2].result, "Sent");
    for (const EmailRecipient& result : results)
        EXPECT_TRUE(result.done);

    const std::vector<test::ReceivedMail> received = mail.Messages();
    // Two messages for three addresses: both of pupil 2's go in one message, as two recipients of
    // it.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].connection, received[1].connection) << "one conversation for the run";
    EXPECT_EQ(received[0].mailFrom, "office@oakfield.test");
    EXPECT_EQ(received[0].recipients, (std::vector<std::string> { "parent0@home.test" }));
    EXPECT_EQ(received[1].recipients, (std::vector<std::string> { "mum2@home.test", "dad2@home.test" }));

    const Pupil& first = data.pupils[0];
    const json::Value message = ReadMessage(received[0].data);
    EXPECT_EQ(message.Find("subject")->Text(),
        "Report for " + first.forename + " " + first.surname + " (" + data.reportSetName + ")");
    EXPECT_EQ(message.Find("to")->Text(), "parent0@home.test");
    // [name] comes out as forename then surname, although the recipient's own name is "surname,
    // forename".
    EXPECT_EQ(message.Find("text")->Text(),
        "Dear parents of " + first.forename + " " + first.surname + ",\nhere is the report.\n\n" + headName);
    const std::vector<json::Value>& attachments = message.Find("attachments")->items;
    ASSERT_EQ(int(attachments.size()), pages0);
    for (int i = 0; i < pages0; ++i) {
        const json::Value& part = attachments[size_t(i)];
        // Pages are numbered from 1: a report of three gives page1of3.png, page2of3.png and
        // page3of3.png.
        EXPECT_EQ(part.Find("name")->Text(), "page" + std::to_string(i + 1) + "of" + std::to_string(pages0) + ".png");
        EXPECT_EQ(part.Find("type")->Text(), "image/png");
        // Five pixels a millimetre: an A4 page (210 mm by 297 mm) is 1050 by 1485.
        EXPECT_NEAR(double(part.GetInt("width", 0)), 1050, 1);
        EXPECT_NEAR(double(part.GetInt("height", 0)), 1485, 1);
    }
    // Index 1 is the second message received, which is pupil 2's, as pupil 1 was sent nothing.
    EXPECT_EQ(int(ReadMessage(received[1].data).Find("attachments")->items.size()), pages2);

    // The log: the opening, each message with its result line, the goodbye and the summary.
    const std::string log = job.Log();
    EXPECT_EQ(log.rfind("Connecting to 127.0.0.1 port " + std::to_string(mail.PlainPort()) + " (Unencrypted)\n", 0), 0u)
        << log;
    const size_t firstMessage = log.find("C: (the message: ");
    const size_t firstResult = log.find(results[0].name + ": Sent\n");
    const size_t noAddress = log.find(results[1].name + ": No email address\n");
    const size_t quit = log.find("C: QUIT\n");
    ASSERT_NE(firstMessage, std::string::npos) << log;
    ASSERT_NE(firstResult, std::string::npos) << log;
    ASSERT_NE(noAddress, std::string::npos) << log;
    ASSERT_NE(quit, std::string::npos) << log;
    // The order shows that a result is logged once its message has been sent, that a pupil without
    // an address takes their turn in the list, and that the goodbye waits for the last pupil.
    EXPECT_LT(firstMessage, firstResult);
    EXPECT_LT(firstResult, noAddress);
    EXPECT_LT(noAddress, quit);
    // 15 is the length of "2 emails sent." and its newline, so this checks that the summary is the
    // log's last line.
    EXPECT_TRUE(log.size() >= 15 && log.compare(log.size() - 15, 15, "2 emails sent.\n") == 0) << log;
    EXPECT_TRUE(LeftoverAttachments().empty());
}

TEST_F(EmailJobTest, PiecesOfTheFieldThatArentAddressesAreSaidInTheRow)
{
    StartMailServer();
    EmailRequest request = Request(mail.PlainPort(),
        { { 0, { "parent0@home.test" } }, { 1, {} }, { 2, {} }, { 3, { "parent3@home.test" } } });
    // The four rows cover each wording: one bad piece beside a good address, one alone, two alone,
    // and two beside a good address. A bad piece doesn't stop the mail to the good ones, and a row
    // with nothing else is not sent.
    request.recipients[0].notAddresses = { "no-at-sign.example" };
    request.recipients[1].notAddresses = { "john at home" };
    request.recipients[2].notAddresses = { "a@", "b" };
    request.recipients[3].notAddresses = { "c", "d" };
    EmailJob job;
    RunToEnd(job, std::move(request));

    const std::vector<EmailRecipient> results = job.Results();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].result, "Sent, but not to \"no-at-sign.example\": that isn't an email address.");
    EXPECT_TRUE(results[0].sent);
    EXPECT_EQ(results[1].result, "Not an email address: \"john at home\"");
    EXPECT_FALSE(results[1].sent);
    EXPECT_EQ(results[2].result, "Not email addresses: \"a@\", \"b\"");
    EXPECT_EQ(results[3].result, "Sent, but not to \"c\", \"d\": those aren't email addresses.");
    // Like pupils without an address, those with nothing to send to count for neither side.
    EXPECT_EQ(job.Summary(), "2 emails sent.");
    const std::vector<test::ReceivedMail> received = mail.Messages();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].recipients, (std::vector<std::string> { "parent0@home.test" }));
    EXPECT_EQ(received[1].recipients, (std::vector<std::string> { "parent3@home.test" }));
    EXPECT_NE(job.Log().find(results[1].name + ": Not an email address: \"john at home\"\n"), std::string::npos) << job.Log();
}

TEST_F(EmailJobTest, APdfOrFullSizeJpegPicturesWhenAsked)
{
    StartMailServer();
    EmailRequest request = Request(mail.PlainPort(), { { 0, { "parent0@home.test" } } });
    const int pages = PageCount(request, 0);
    // Worked out before the request is moved away, with the same pattern, school and name order
    // the job is given.
    const std::string fileName = OutputFileName(request.output.fileNamePattern, request.output.classData,
        request.output.school, 0, request.output.surnameFirst);
    request.pdf = true;
    EmailJob job;
    RunToEnd(job, std::move(request));
    EXPECT_EQ(job.Summary(), "1 email sent.");
    ASSERT_EQ(mail.Messages().size(), 1u);
    const json::Value message = ReadMessage(mail.Messages()[0].data);
    const std::vector<json::Value>& attachments = message.Find("attachments")->items;
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].Find("name")->Text(), fileName + ".pdf");
    EXPECT_EQ(attachments[0].Find("type")->Text(), "application/pdf");
    EXPECT_EQ(attachments[0].Find("head")->Text(), "%PDF-");
    // The file that went to the mail server is a whole PDF of every page, and the temporary
    // copy it was made in is gone.
    EXPECT_TRUE(LeftoverAttachments().empty());

    // A fresh request, as the first was moved into the job. MakeAttachments is then called
    // directly on the test's thread, with no server or run, to get at the bytes themselves.
    EmailRequest again = Request(mail.PlainPort(), { { 0, { "parent0@home.test" } } });
    again.pdf = true;
    std::string error;
    render::FontLibrary fonts;
    const std::vector<smtp::Attachment> pdf = EmailJob::MakeAttachments(again, 0, fonts, error);
    ASSERT_EQ(pdf.size(), 1u) << error;
    test::TempDir folder;
    ASSERT_TRUE(WriteFileAtomic(folder / "report.pdf", pdf[0].data));
    const test::ToolResult info = test::RunTool({ "pdfinfo", (folder / "report.pdf").string() });
    EXPECT_EQ(info.exitCode, 0) << info.output;
    // pdfinfo prints "Pages:" and then spaces before the number; 6 skips the label, and stoi
    // passes over the spaces and stops at the line's end.
    const size_t pagesAt = info.output.find("Pages:");
    ASSERT_NE(pagesAt, std::string::npos) << info.output;
    EXPECT_EQ(std::stoi(info.output.substr(pagesAt + 6)), pages) << info.output;
    EXPECT_NE(info.output.find("(A4)"), std::string::npos) << info.output;
    // qpdf exits with 0 only when it finds neither errors nor warnings in the file's structure.
    EXPECT_EQ(test::RunTool({ "qpdf", "--check", (folder / "report.pdf").string() }).exitCode, 0);
    EXPECT_TRUE(LeftoverAttachments().empty());

    again.pdf = false;
    again.higherQuality = true;
    const std::vector<smtp::Attachment> jpegs = EmailJob::MakeAttachments(again, 0, fonts, error);
    ASSERT_EQ(int(jpegs.size()), pages) << error;
    EXPECT_EQ(jpegs[0].fileName, "page1of" + std::to_string(pages) + ".jpg");
    EXPECT_EQ(jpegs[0].contentType, "image/jpeg");
    ASSERT_TRUE(WriteFileAtomic(folder / "page.jpg", jpegs[0].data));
    // Ten pixels a millimetre.
    const test::ToolResult size = test::RunTool({ "identify", "-format", "%w %h", (folder / "page.jpg").string() });
    // An A4 page of 210 mm by 297 mm at ten pixels a millimetre, twice the width and height of the
    // ordinary pictures.
    EXPECT_EQ(size.output, "2100 2970");

    // An index that names no pupil gives an empty list and a message instead of attachments, so
    // callers can tell a failure by the list being empty.
    EXPECT_TRUE(EmailJob::MakeAttachments(again, -1, fonts, error).empty());
    EXPECT_EQ(error, "The report has no pages.");
}

TEST_F(EmailJobTest, ARefusalIsThatPupilsAndThePupilsWithoutAnAddressCountForNeither)
{
    StartMailServer({ "refused@home.test" });
    // The refused pupil stands before one who is accepted, so the last result shows that a refusal
    // doesn't end the run.
    EmailRequest request = Request(mail.PlainPort(),
        { { 0, {} }, { 1, { "refused@home.test" } }, { 2, { "parent2@home.test" } } });
    EmailJob job;
    RunToEnd(job, std::move(request));
    EXPECT_EQ(job.Summary(), "1 email sent, 1 not sent (see the list).");
    const std::vector<EmailRecipient> results = job.Results();
    EXPECT_EQ(results[0].result, "No email address");
    // Only the beginning is compared: the words after the code are the mail server's own.
    EXPECT_EQ(results[1].result.rfind("The mail server said: 550 ", 0), 0u) << results[1].result;
    EXPECT_FALSE(results[1].sent);
    EXPECT_EQ(results[2].result, "Sent");
    EXPECT_EQ(job.done, 3);
    ASSERT_EQ(mail.Messages().size(), 1u);
    EXPECT_EQ(mail.Messages()[0].recipients, (std::vector<std::string> { "parent2@home.test" }));
    // RSET drops the half-made envelope, so the next pupil's message starts afresh on the same
    // connection.
    EXPECT_NE(job.Log().find("C: RSET\n"), std::string::npos) << job.Log();

    // Only a refusal, with nobody sent: n = 0 and f = 1.
    EmailJob second;
    RunToEnd(second, Request(mail.PlainPort(), { { 0, {} }, { 1, { "refused@home.test" } } }));
    EXPECT_EQ(second.Summary(), "0 emails sent, 1 not sent (see the list).");
}

TEST_F(EmailJobTest, TheTestGoesToTheFromAddressWithNothingAttached)
{
    StartMailServer({ "refused@oakfield.test" });
    // Builds the request with no pupils and adds one recipient by hand: a test still needs a
    // recipient, addressed to the bare address inside the From text.
    auto testRequest = [&](const std::string& from) {
        EmailRequest request = Request(mail.PlainPort(), {});
        request.test = true;
        request.from = from;
        request.subject = "Test email from Quillmark";
        request.message = "This is a test email from Quillmark: the email settings work.";
        EmailRecipient& recipient = request.recipients.emplace_back();
        recipient.name = "Test";
        recipient.addresses.push_back(smtp::AddressOf(from));
        return request;
    };
    EmailJob job;
    RunToEnd(job, testRequest("Oakfield Primary <office@oakfield.test>"));
    EXPECT_EQ(job.Summary(), "The test email was sent to office@oakfield.test: check it arrived.");
    EXPECT_EQ(job.Results()[0].result, "Sent (with nothing attached)");
    // The log calls this row "Test email" and not by the recipient's name, which is "Test".
    EXPECT_NE(job.Log().find("Test email: Sent (with nothing attached)\n"), std::string::npos) << job.Log();
    ASSERT_EQ(mail.Messages().size(), 1u);
    EXPECT_EQ(mail.Messages()[0].recipients, (std::vector<std::string> { "office@oakfield.test" }));
    const json::Value message = ReadMessage(mail.Messages()[0].data);
    EXPECT_EQ(message.Find("subject")->Text(), "Test email from Quillmark");
    EXPECT_TRUE(message.Find("attachments")->items.empty());

    // The same job runs again: a finished run leaves it ready for another, with a new summary.
    RunToEnd(job, testRequest("refused@oakfield.test"));
    EXPECT_EQ(job.Summary().rfind("The test failed: The mail server said: 550 ", 0), 0u) << job.Summary();
}

TEST_F(EmailJobTest, AServerThatCantBeFoundStopsTheRunWithOnlyTheConnectingLine)
{
    EmailRequest request = Request(25, { { 0, { "parent0@home.test" } }, { 1, { "parent1@home.test" } } });
    // A name no server can be asked about (a label over 63 bytes): not found on this computer.
    const std::string nowhere = std::string(64, 'n') + ".invalid";
    // The look-up fails before anything is sent, so port 25 appears in the log but isn't connected
    // to.
    request.smtp.server = nowhere;
    EmailJob job;
    RunToEnd(job, std::move(request));
    const std::string lookup = "The mail server \"" + nowhere + "\" couldn't be found: check its name.";
    EXPECT_EQ(job.Summary(), "Stopped: " + lookup);
    // Compared whole, so a line of SMTP conversation or a result for a pupil would fail here.
    EXPECT_EQ(job.Log(), "Connecting to " + nowhere + " port 25 (Unencrypted)\nStopped: " + lookup + "\n");
    // The run ended before it took up a pupil, so none is marked done; when a connection breaks
    // during a message, that pupil is.
    EXPECT_EQ(job.done, 0);
    for (const EmailRecipient& result : job.Results())
        EXPECT_FALSE(result.done);
}

// [SECTION] Broken connections, stopping, no thread

TEST_F(EmailJobTest, AConnectionDroppedAfterTheSecondMessageEndsTheRun)
{
    ScriptedServer::Script script;
    script.closeAfterReply = 2;
    ScriptedServer server(script);
    const std::vector<std::pair<int, std::vector<std::string>>> five {
        { 0, { "a@home.test" } }, { 1, { "b@home.test" } }, { 2, { "c@home.test" } }, { 3, { "d@home.test" } },
        { 4, { "e@home.test" } },
    };
    EmailJob job;
    RunToEnd(job, Request(server.Port(), five));
    // Messages 1 and 2 had their 250, so two were sent; the third pupil's message is the first to
    // meet the closed connection. That makes three handled, two sent, and two pupils not taken up.
    EXPECT_EQ(job.Summary(), "Stopped: The mail server closed the connection. (2 sent before it stopped.)");
    const std::vector<EmailRecipient> results = job.Results();
    EXPECT_EQ(results[2].result, "The mail server closed the connection.");
    // The pupil in hand is handled (and counted) like every other; the rest stay untouched.
    EXPECT_TRUE(results[2].done);
    EXPECT_EQ(job.done, 3);
    EXPECT_FALSE(results[3].done);
    EXPECT_FALSE(results[4].done);
    EXPECT_EQ(job.Log().find("C: QUIT"), std::string::npos) << "no goodbye on a connection that has gone";
}

TEST_F(EmailJobTest, AMessageWhoseReplyWasLostMayHaveArrived)
{
    ScriptedServer::Script script;
    script.closeBeforeReply = 2;
    ScriptedServer server(script);
    EmailJob job;
    RunToEnd(job, Request(server.Port(), { { 0, { "a@home.test" } }, { 1, { "b@home.test" } }, { 2, { "c@home.test" } } }));
    // The server has the whole second message although the job had no reply to it. That is why the
    // summary counts one sent while the pupil's result warns that the email may have arrived.
    EXPECT_EQ(server.Messages(), 2);
    EXPECT_EQ(job.Summary(), "Stopped: The mail server closed the connection. (1 sent before it stopped.)");
    const std::vector<EmailRecipient> results = job.Results();
    EXPECT_FALSE(results[1].sent);
    EXPECT_TRUE(results[1].done);
    EXPECT_EQ(results[1].result,
        "The mail server closed the connection. The email may have arrived all the same: check before sending it again.");
    EXPECT_EQ(job.done, 2) << "the progress counter agrees with the pupils marked done";
    EXPECT_FALSE(results[2].done);
}

TEST_F(EmailJobTest, StopFinishesTheMessageInHandThenSaysGoodbye)
{
    // Declared before the server, because the callback uses it from the server's thread: locals
    // are destroyed in reverse, so the server joins its thread while the job still exists.
    EmailJob job;
    ScriptedServer::Script script;
    // Stop arrives while the job is waiting for the reply to message 3. The server then sends its
    // 250, so that message counts as sent and the fourth isn't begun.
    script.onData = [&job](int n) {
        if (n == 3)
            job.Stop();
    };
    ScriptedServer server(script);
    const std::vector<std::pair<int, std::vector<std::string>>> five {
        { 0, { "a@home.test" } }, { 1, { "b@home.test" } }, { 2, { "c@home.test" } }, { 3, { "d@home.test" } },
        { 4, { "e@home.test" } },
    };
    RunToEnd(job, Request(server.Port(), five));
    EXPECT_EQ(job.Summary(), "Stopped after 3 emails.");
    const std::vector<EmailRecipient> results = job.Results();
    EXPECT_EQ(results[2].result, "Sent");
    EXPECT_TRUE(results[3].result.empty());
    EXPECT_TRUE(results[4].result.empty());
    EXPECT_EQ(job.done, 3);
    // A stopped run still ends with QUIT when the connection is good, unlike one whose connection
    // was dropped.
    EXPECT_EQ(server.Commands().back(), "QUIT");
}

TEST_F(EmailJobTest, StopBreaksOffAServerThatNeverAnswers)
{
    ScriptedServer::Script script;
    script.silent = true;
    ScriptedServer server(script);
    EmailJob job;
    const int before = host.Wakes();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(job.Start(&host, Request(server.Port(), { { 0, { "a@home.test" } } })));
    // Makes sure the stop meets a job that has connected to a server which won't greet it, and not
    // one still on its way there.
    ASSERT_TRUE(server.WaitForClient());
    job.Stop();
    ASSERT_TRUE(host.WaitForWakes(before + 1));
    // The transport waits 30 s for a greeting; the stop ended it long before that.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(job.Summary(), "Stopped after 0 emails.");
    // Stopped before the pupil's message began, so the row is left as not handled.
    EXPECT_FALSE(job.Results()[0].done);
}

TEST_F(EmailJobTest, TheProgramsEndBreaksOffAMessageWaitingForItsReply)
{
    ScriptedServer::Script script;
    script.holdBeforeReply = 1;
    // These three are declared before the server because its thread uses them in the callback, and
    // the server's destructor joins that thread before they go.
    std::mutex mutex;
    std::condition_variable changed;
    bool dataIn = false;
    script.onData = [&](int) {
        std::lock_guard guard(mutex);
        dataIn = true;
        changed.notify_all();
    };
    ScriptedServer server(script);
    const auto start = std::chrono::steady_clock::now();
    {
        // The job is destroyed at the end of this block while the server still withholds its
        // reply, so its destructor has to break the wait off itself. The server's own Release
        // comes only later, when the test ends.
        EmailJob job;
        ASSERT_TRUE(job.Start(&host, Request(server.Port(), { { 0, { "a@home.test" } } })));
        // Declared after the job and so destroyed before it: the mutex is free again by the time
        // the job's destructor runs.
        std::unique_lock guard(mutex);
        // The flag covers the case where the data came in before this wait began, when the
        // notification would otherwise be missed.
        ASSERT_TRUE(changed.wait_for(guard, qm::test::kWaitLimit, [&] { return dataIn; }));
    }
    // The destructor didn't wait out the transport's 30-second time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// Stands in for a computer that can't make another thread: it throws the exception std::thread's
// own constructor throws then, and the work it was given isn't run.
class NoThreadJob : public EmailJob {
protected:
    std::thread StartThread(std::function<void()>) override
    {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
};

TEST_F(EmailJobTest, AThreadThatCantStartEndsTheRunAtOnce)
{
    NoThreadJob job;
    const int before = host.Wakes();
    // A failed start reports in two ways: Start returns false, and the job is still marked
    // finished with one wake of the host, so code that waits for the end of a run isn't left
    // waiting. All of it has happened by the time Start returns, so no wait is needed here.
    EXPECT_FALSE(job.Start(&host, Request(25, { { 0, { "a@home.test" } } })));
    EXPECT_FALSE(job.busy);
    EXPECT_TRUE(job.finished);
    EXPECT_EQ(host.Wakes(), before + 1);
    EXPECT_EQ(job.Summary(), "Stopped: The email couldn't start on this computer.");
    // A test send has its own summary wording, so the same failure is tried for that kind of run
    // too; an empty recipient is enough, as nothing gets as far as being sent.
    EmailRequest test = Request(25, {});
    test.test = true;
    test.recipients.emplace_back();
    EXPECT_FALSE(job.Start(&host, std::move(test))) << "the job is ready for the next run";
    EXPECT_EQ(job.Summary(), "The test failed: The email couldn't start on this computer.");
}

TEST_F(EmailJobTest, AStartWhileARunIsBusyIsRefused)
{
    ScriptedServer::Script script;
    // A server that doesn't greet keeps the first run busy for as long as the second Start needs.
    script.silent = true;
    ScriptedServer server(script);
    EmailJob job;
    const int before = host.Wakes();
    ASSERT_TRUE(job.Start(&host, Request(server.Port(), { { 0, { "a@home.test" } } })));
    EXPECT_FALSE(job.Start(&host, Request(server.Port(), { { 1, { "b@home.test" } } })));
    // The refused request must leave the running one as it was, its total included.
    EXPECT_EQ(job.total, 1);
    ASSERT_TRUE(server.WaitForClient());
    // Ends the first run and waits for its wake before the job and the server go out of scope.
    job.Stop();
    ASSERT_TRUE(host.WaitForWakes(before + 1));
}

}
}
