// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server with the
// school's mail settings kept in its variables, opens E-Mail Documents from the Admin menu of
// the real program, types the mail server's password, sends the test and then every listed
// pupil's report to the stand-in mail server (STARTTLS and a password), and saves the log;
// nothing the program wrote holds the password. Screenshots kept.

#include "slatewise_run.h"
#include "foundation/base64.h"
#include "support/mail_server.h"
#include "support/school_server.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using qm::test::CommandChannel;
using qm::test::WaitFor;

namespace {

namespace fs = std::filesystem;

const char* kSignedInTitle = "Slatewise (release 0.1.0) - OAKFIELD - Logged in as oakfield";
const char* kMailUser = "office@oakfield.example";
const char* kMailPassword = "MailPass77";

std::string Encoded(const std::string& text)
{
    return qm::Base64EncodeWith(text, qm::base64UrlAlphabet, qm::Base64Padding::No);
}

class EmailRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
        qm::test::MailServerOptions options;
        options.users = { { kMailUser, kMailPassword } };
        ASSERT_TRUE(mail.Start(options, error)) << error;
        // The school's mail settings as an earlier save left them.
        std::string variables = server.Tables().Get("details").Get("variables").Text();
        variables += "\rsmtpserver=" + Encoded("127.0.0.1") + "\rsmtpport=" + std::to_string(mail.PlainPort())
            + "\rsmtpssl=2\rsmtpuser=" + Encoded(kMailUser) + "\rsmtpfrom="
            + Encoded("Oakfield Primary <office@oakfield.example>");
        ASSERT_TRUE(server.SetDetail("variables", variables));
    }

    qm::test::SchoolServer server;
    qm::test::MailServer mail;
};

}

TEST_F(EmailRun, TheTestAndEveryListedPupilsReportFromTheAdminMenu)
{
    WriteSettings("theme=1\nanimations=false\nclick_sounds=false\n");
    const fs::path logFile = home.Root() / "saved" / "email_log.txt";
    fs::create_directories(logFile.parent_path());
    {
        std::ofstream out(answers, std::ios::trunc);
        out << logFile.string() << "\n";
    }
    auto run = Start({ "--school", "oakfield", "--username", "oakfield" },
        { { "QM_PASSWORD", "Acorn-Admin-1" }, { "QM_SERVER", server.BaseAddress() },
            { "QM_TEST_CA", mail.CaFile().string() } },
        {}, CommandChannel::On);
    Window window = x.WaitForWindow(kSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 5)) << run->StandardError();

    // Admin > E-Mail Documents... opens the window with the school's settings.
    qm::test::ChooseAdminItem(*run, window, qm::test::AdminItem::Email);
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "email-window");

    // The password, typed; everyone listed; the test.
    qm::test::Click(*run, window, 490, 205);
    qm::test::Type(*run, kMailPassword);
    qm::test::Click(*run, window, 328, 487);
    qm::test::Click(*run, window, 129, 716);
    ASSERT_TRUE(WaitFor([&] { return mail.Messages().size() == 1; })) << run->StandardError();
    const qm::test::ReceivedMail test = mail.Messages()[0];
    EXPECT_EQ(test.recipients, (std::vector<std::string> { "office@oakfield.example" }));
    EXPECT_TRUE(test.tls);
    EXPECT_EQ(test.login, kMailUser);
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "email-test-sent");

    // Send..., then the confirmation's Send: one message for each of the class's two pupils,
    // to the address in their record, with the pictures of their pages.
    qm::test::Click(*run, window, 257, 716);
    qm::test::Shot(window, "email-confirmation");
    qm::test::Click(*run, window, 470, 485);
    qm::test::Shot(window, "email-sending"); // most often the progress bar and Stop
    ASSERT_TRUE(WaitFor([&] { return mail.Messages().size() == 3; })) << run->StandardError();
    const std::vector<qm::test::ReceivedMail> received = mail.Messages();
    EXPECT_EQ(received[1].recipients, (std::vector<std::string> { "parent1@home.example" }));
    EXPECT_EQ(received[2].recipients, (std::vector<std::string> { "parent2@home.example" }));
    for (size_t i = 1; i < received.size(); ++i) {
        const qm::test::ToolResult parts = qm::test::RunPython(R"(
import email, email.policy, sys
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
print(m['subject'])
for part in m.iter_attachments():
    print(part.get_filename(), part.get_content_type(), len(part.get_payload(decode=True)) > 1000)
)",
            {}, received[i].data);
        EXPECT_EQ(parts.exitCode, 0) << parts.output;
        const std::string name = i == 1 ? "Amy Archer" : "Ben Bowen";
        EXPECT_EQ(parts.output.rfind("School report for " + name + " (Summer 2026).\npage1of", 0), 0u) << parts.output;
        EXPECT_NE(parts.output.find(".png image/png True\n"), std::string::npos) << parts.output;
    }
    // The results show once the run has ended; the log is saved where the dialog answered.
    qm::test::HoldForFrames(*run);
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "email-sent");
    qm::test::Click(*run, window, 385, 716);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(logFile); })) << run->StandardError();
    const std::string log = qm::test::ReadText(logFile);
    EXPECT_NE(log.find("AUTH PLAIN (your user name and password)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Archer, Amy: Sent\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Bowen, Ben: Sent\n"), std::string::npos) << log;
    EXPECT_NE(log.find("2 emails sent.\n"), std::string::npos) << log;

    // The settings the window started with were kept in the school's variables by the
    // administrator: the subject and message it fell back to among them.
    ASSERT_TRUE(WaitFor([&] {
        return server.Tables().Get("details").Get("variables").Text().find("smtpsubject=") != std::string::npos;
    }));
    EXPECT_EQ(Close(*run), 0) << run->StandardError();

    // The password is in nothing the program wrote, nor in anything the school server got.
    const std::vector<std::string> forms = { kMailPassword, qm::Base64Encode(kMailPassword),
        qm::Base64Encode(std::string(kMailUser) + '\0' + kMailUser + '\0' + kMailPassword),
        qm::Base64Encode(std::string("\0", 1) + kMailUser + '\0' + kMailPassword) };
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home.Root())) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string bytes = qm::test::ReadText(entry.path());
        for (const std::string& form : forms)
            EXPECT_EQ(bytes.find(form), std::string::npos) << entry.path() << " holds the password";
    }
    EXPECT_GT(files, 3);
    const std::string requests = qm::json::Value::Dump(server.Log());
    for (const std::string& form : forms)
        EXPECT_EQ(requests.find(form), std::string::npos) << "the school server was sent the password";
}
