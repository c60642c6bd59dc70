// The school's e-mail settings in its variables: read with their defaults and limits, and the
// pairs a save changes, stored base64url as an independent decoder reads them. Headless,
// signed in to the stand-in school server as the administrator, with the stand-in mail
// server: the window opened with the school's settings and whom to send to, the recipients
// and their merge fields, the refusals to start, the test and a sending run through the
// window's buttons, the results view, changed settings merged into the variables the server
// has now (another administrator's change kept), a teacher who isn't the administrator
// changing nothing on the server, and the log saved unchanged.

#include "output/email/email_settings.h"

#include "app/app.h"
#include "app/imgui_compat.h"
#include "foundation/base64.h"
#include "foundation/files.h"
#include "output/email/email_window.h"
#include "page/style.h"
#include "support/mail_server.h"
#include "support/mapped_click.h"
#include "support/run_tool.h"
#include "support/school_app.h"
#include "support/scoped_env.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <fstream>
#include <string>
#include <vector>

namespace qm {
namespace {

TEST(EmailSettings, AnEmptySchoolStartsWithTheDefaults)
{
    const EmailSettings settings = ReadEmailSettings({});
    EXPECT_EQ(settings.server, "");
    EXPECT_EQ(settings.user, "");
    EXPECT_EQ(settings.from, "");
    EXPECT_EQ(settings.subject, "School report for [forename] [surname] ([report]).");
    EXPECT_EQ(settings.message,
        "Please find attached the school report for [forename] [surname] ([report]).\n\n"
        "If you have any questions please contact the school office or [teacher] at the school.\n\n[head]");
    EXPECT_EQ(settings.mode, 2);
    EXPECT_EQ(settings.port, 587);
    EXPECT_FALSE(settings.higherQuality);
    EXPECT_FALSE(settings.pdf);
}

TEST(EmailSettings, TextsAreReadInEitherAlphabetAndWhatDoesNotDecodeIsEmpty)
{
    // "smtp.school.test?>" holds bytes whose base64 differs between the two alphabets.
    const SchoolVariables variables {
        { "smtpserver", EncodeVariable("smtp.school.test?>") },
        { "smtpuser", "b2ZmaWNlQHNjaG9vbC50ZXN0Pz4=" }, // standard alphabet, padded
        { "smtpfrom", "not base64 at all!" },
        { "smtpsubject", "" },
        { "smtpcomment", EncodeVariable("Dear parents of [name]") },
    };
    const EmailSettings settings = ReadEmailSettings(variables);
    EXPECT_EQ(settings.server, "smtp.school.test?>");
    EXPECT_EQ(settings.user, "office@school.test?>");
    EXPECT_EQ(settings.from, "");
    EXPECT_EQ(settings.subject, kDefaultEmailSubject) << "an empty subject is the default";
    EXPECT_EQ(settings.message, "Dear parents of [name]");
}

TEST(EmailSettings, ModePortAndSwitchesAreHeldToWhatWorks)
{
    struct Case {
        const char* ssl;   // null: absent
        const char* port;  // null: absent
        int mode;
        int wantedPort;
    };
    const Case cases[] = {
        { nullptr, nullptr, 2, 587 },
        { "", "", 2, 587 },
        { "0", nullptr, 0, 25 },
        { "1", "", 1, 465 },
        { "7", nullptr, 2, 587 },        // 3 or more is STARTTLS
        { "-3", nullptr, 0, 25 },        // below 0 is unencrypted
        { "1x", "2525abc", 1, 2525 },    // leading digits count
        { "2", "0", 2, 587 },            // no port is the mode's own, never port 1
        { "0", "-25", 0, 25 },
        { "1", "99999", 1, 65535 },
        { "1", "123456789012345678901234567890", 1, 65535 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ssl ? c.ssl : "(absent)") + " / " + (c.port ? c.port : "(absent)"));
        SchoolVariables variables;
        if (c.ssl)
            variables["smtpssl"] = c.ssl;
        if (c.port)
            variables["smtpport"] = c.port;
        const EmailSettings settings = ReadEmailSettings(variables);
        EXPECT_EQ(settings.mode, c.mode);
        EXPECT_EQ(settings.port, c.wantedPort);
    }
    for (const char* value : { "1", "0", "true", "01", " 1", "" }) {
        SCOPED_TRACE(value);
        const EmailSettings settings = ReadEmailSettings({ { "smtpemailhq", value }, { "smtppdf", value } });
        EXPECT_EQ(settings.higherQuality, std::string(value) == "1");
        EXPECT_EQ(settings.pdf, std::string(value) == "1");
    }
}

TEST(EmailSettings, HeldPortTakesNoPortAsTheModesOwn)
{
    EXPECT_EQ(HeldPort(0, 0), 25);
    EXPECT_EQ(HeldPort(-1, 1), 465);
    EXPECT_EQ(HeldPort(0, 2), 587);
    EXPECT_EQ(HeldPort(1, 2), 1);
    EXPECT_EQ(HeldPort(65535, 0), 65535);
    EXPECT_EQ(HeldPort(65536, 0), 65535);
    EXPECT_STREQ(EncryptionName(0), "Unencrypted");
    EXPECT_STREQ(EncryptionName(1), "SSL/TLS");
    EXPECT_STREQ(EncryptionName(2), "STARTTLS");
}

TEST(EmailSettings, OnlyWhatChangedIsNotedAndTextsAreStoredBase64Url)
{
    SchoolVariables stored {
        { "smtpserver", EncodeVariable("smtp.school.test") },
        { "smtpuser", EncodeVariable("office@school.test") },
        { "smtpfrom", EncodeVariable("Testfield Primary <office@school.test>") },
        { "smtpsubject", EncodeVariable("Report for [name]") },
        { "smtpcomment", EncodeVariable("Here it is.") },
        { "smtpssl", "1" },
        { "smtpport", "465" },
        { "smtpemailhq", "0" },
        { "smtppdf", "1" },
    };
    EmailSettings settings = ReadEmailSettings(stored);
    EXPECT_TRUE(EmailSettingChanges(stored, settings).empty()) << "settings read back change nothing";

    settings.subject = "Ä report?>~ for [name]";
    settings.port = 2465;
    settings.higherQuality = true;
    const auto changes = EmailSettingChanges(stored, settings);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].first, "smtpsubject");
    EXPECT_EQ(changes[1], (std::pair<std::string, std::string>("smtpport", "2465")));
    EXPECT_EQ(changes[2], (std::pair<std::string, std::string>("smtpemailhq", "1")));
    const std::string& encoded = changes[0].second;
    EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos)
        << encoded;
    // Python's own base64url reader gives the text back.
    const auto decoded = test::PythonMap("base64", "base64.urlsafe_b64decode(data + b'=' * (-len(data) % 4))",
        { encoded });
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0], settings.subject);

    // A school that never kept settings: the defaults it starts with are noted when kept.
    const auto first = EmailSettingChanges({}, ReadEmailSettings({}));
    std::vector<std::string> keys;
    for (const auto& [key, value] : first)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "smtpsubject", "smtpcomment", "smtpport", "smtpssl", "smtpemailhq", "smtppdf" }));
}

TEST(EmailSettings, ChangedPairsMergeIntoTheVariablesText)
{
    const SchoolVariables stored { { "smtpport", "25" } };
    VariableChanges changes(stored);
    changes.Note("smtpport", "25");
    changes.Note("smtpport", "587");
    changes.NoteEncoded("smtpserver", "");
    changes.NoteEncoded("smtpfrom", "a@b.test");
    ASSERT_EQ(changes.changed.size(), 2u);
    const std::string merged = MergeKeyValueText("top=150\r\nsmtpport=25\nfooter=Oakfield", changes.changed);
    EXPECT_EQ(merged, "top=150\rsmtpport=587\rfooter=Oakfield\rsmtpfrom=" + EncodeVariable("a@b.test") + "\r");
}

// [SECTION] The window, signed in to the stand-in

TEST(JoinTeacherNames, OneTwoAndMore)
{
    EXPECT_EQ(JoinTeacherNames({}), "");
    EXPECT_EQ(JoinTeacherNames({ "Mrs Oak" }), "Mrs Oak");
    EXPECT_EQ(JoinTeacherNames({ "Mrs Oak", "Mr Ash" }), "Mrs Oak and Mr Ash");
    EXPECT_EQ(JoinTeacherNames({ "Mrs Oak", "Mr Ash", "Ms Elm" }), "Mrs Oak, Mr Ash and Ms Elm");
}

class EmailWindowTest : public test::SchoolAppTest {
protected:
    void SetUp() override
    {
        SchoolAppTest::SetUp();
        SignIn(test::kStandInAdmin);
        uimap::SetRecording(true);
    }
    void TearDown() override
    {
        uimap::SetRecording(false);
        SchoolAppTest::TearDown();
    }

    void SignIn(const test::StandInTeacher& teacher)
    {
        SchoolAppTest::SignIn(teacher);
        if (HasFatalFailure())
            return;
        ASSERT_GE(app.openClass.PupilCount(), 2);
    }

    // One frame of the window alone, then whatever was posted.
    void Frame()
    {
        test::DrawHeadlessFrame(ImVec2(1200, 900), mouse, [this] { app.DrawEmailWindow(); });
        app.RunPosted();
    }
    // Clicks the control the window entered in the map as `name`.
    bool Click(const std::string& name) { return test::ClickMapped(name, mouse, [this] { Frame(); }); }
    // Frames until the e-mail run has ended and the window has taken it over.
    bool WaitForRun()
    {
        for (int i = 0; i < 6000 && (app.emailJob.busy || app.emailJob.finished); ++i) {
            if (app.emailJob.busy)
                (void)host.WaitForWakes(host.Wakes() + 1);
            Frame();
        }
        return !app.emailJob.busy && !app.emailJob.finished;
    }
    // The school's variables on the stand-in as a key map.
    SchoolVariables ServerVariables() const
    {
        return ParseKeyValueMap(server.Tables().Get("details").Get("variables").Text());
    }
    // Replaces the stand-in's variables text (as another administrator's save would).
    void SetServerVariables(const std::string& text) { ASSERT_TRUE(server.SetDetail("variables", text)); }
    std::vector<json::Value> Logged(const std::string& name) const { return server.Logged(name); }
    void StartMail()
    {
        test::MailServerOptions options;
        options.tls = false;
        std::string error;
        ASSERT_TRUE(mail.Start(options, error)) << error;
    }
    // Settings for the stand-in mail server, plain and without a user name.
    void PointAtMail()
    {
        EmailSettings& settings = app.emailWindow.settings;
        settings.server = "127.0.0.1";
        settings.port = mail.PlainPort();
        settings.mode = 0;
        settings.user.clear();
        settings.from = "Oakfield Primary <office@oakfield.example>";
    }

    test::ImGuiContextScope imgui;
    ImVec2 mouse { -100, -100 };
    test::MailServer mail;
};

TEST_F(EmailWindowTest, OpensWithTheSchoolsSettingsAndWhomToSendTo)
{
    app.schoolRecord.details.variables["smtpserver"] = EncodeVariable("smtp.oakfield.example");
    app.schoolRecord.details.variables["smtpssl"] = "7";
    app.schoolRecord.details.variables["smtpport"] = "0";
    app.selectedPupils = { 0, 1 };
    app.LoadEmailSettings();
    EXPECT_TRUE(app.emailWindow.open);
    EXPECT_EQ(app.emailWindow.settings.server, "smtp.oakfield.example");
    EXPECT_EQ(app.emailWindow.settings.mode, 2);
    EXPECT_EQ(app.emailWindow.settings.port, 587);
    EXPECT_FALSE(app.emailWindow.everyoneListed) << "two pupils chosen: Selected pupils";
    EXPECT_EQ(app.BuildEmailRecipients(false).size(), 2u);
    Frame();
    EXPECT_TRUE(uimap::Find("E-Mail Documents/Test"));
    // The port field holds what it is given once it isn't being edited: no port is the mode's.
    app.emailWindow.settings.port = 0;
    Frame();
    EXPECT_EQ(app.emailWindow.settings.port, 587);
    app.emailWindow.settings.port = 70000;
    Frame();
    EXPECT_EQ(app.emailWindow.settings.port, 65535);

    // Closed and opened again with no pupil chosen: everyone, and an emptied subject is back.
    app.emailWindow.open = false;
    app.emailWindow.settings.subject.clear();
    app.emailWindow.password = "typed earlier";
    app.selectedPupils.clear();
    app.currentPupil = -1;
    app.LoadEmailSettings();
    EXPECT_TRUE(app.emailWindow.everyoneListed);
    EXPECT_EQ(app.emailWindow.settings.subject, kDefaultEmailSubject);
    EXPECT_EQ(app.emailWindow.password, "typed earlier") << "the password stays until the program ends";
}

TEST_F(EmailWindowTest, RecipientsCarryTheValidAddressesOfTheirRecordAndTheirMergeFields)
{
    ASSERT_GE(app.openClass.PupilCount(), 2);
    Pupil& first = app.openClass.pupils[0];
    Pupil& second = app.openClass.pupils[1];
    for (legacy::Student& student : app.schoolRecord.students) {
        if (student.id == first.id)
            student.email = "mum@home.example; no-at-sign.example,\ndad@home.example;bell\x07ringer";
    }
    second.id = 0; // no school record: no address
    first.knownAs = "Mia";
    app.openClass.classTeachers = { "Helen Oak", "Jane Smith" };
    second.hasOwnClass = true;
    second.className = "Class 9";
    second.classTeachers = { "Peter Brown", "Jane Smith", "Helen Oak" };
    const std::vector<EmailRecipient> all = app.BuildEmailRecipients(true);
    ASSERT_EQ(int(all.size()), app.openClass.PupilCount());
    const EmailRecipient* a = nullptr;
    const EmailRecipient* b = nullptr;
    for (const EmailRecipient& recipient : all) {
        if (recipient.pupil == 0)
            a = &recipient;
        if (recipient.pupil == 1)
            b = &recipient;
    }
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->addresses, (std::vector<std::string> { "mum@home.example", "dad@home.example" }));
    EXPECT_EQ(a->notAddresses, (std::vector<std::string> { "no-at-sign.example", "bell ringer" }));
    EXPECT_EQ(a->name, first.surname + ", Mia");
    EXPECT_EQ(a->upn, first.upn);
    EXPECT_EQ(a->fields.forename, "Mia");
    EXPECT_EQ(a->fields.teacher, "Helen Oak and Jane Smith");
    EXPECT_EQ(a->fields.className, app.openClass.className);
    EXPECT_EQ(a->fields.report, app.openClass.reportSetName);
    EXPECT_EQ(a->fields.head, app.school.headName);
    EXPECT_TRUE(b->addresses.empty());
    EXPECT_TRUE(b->notAddresses.empty());
    EXPECT_EQ(b->fields.teacher, "Peter Brown, Jane Smith and Helen Oak");
    EXPECT_EQ(b->fields.className, "Class 9");
}

TEST_F(EmailWindowTest, ARunDoesntStartWithoutAFromAddressOrAServer)
{
    app.LoadEmailSettings();
    app.emailWindow.settings.from = "Oakfield <office@oakfield>";
    app.emailWindow.settings.server = "smtp.oakfield.example";
    app.StartEmail(true);
    EXPECT_EQ(app.emailWindow.messageLine, "Put the school's email address in From.");
    app.emailWindow.settings.from = "office@oakfield.example";
    app.emailWindow.settings.server = "  ";
    app.StartEmail(true);
    EXPECT_EQ(app.emailWindow.messageLine, "Put the mail server's name in Server (for example smtp.gmail.com).");
    EXPECT_FALSE(app.emailJob.busy);
    EXPECT_TRUE(Logged("updatedetails").empty()) << "nothing is kept for a run that doesn't start";
}

TEST_F(EmailWindowTest, TheTestAndASendingRunThroughTheWindow)
{
    StartMail();
    app.LoadEmailSettings();
    app.emailWindow.everyoneListed = true;
    PointAtMail();
    const std::vector<EmailRecipient> recipients = app.BuildEmailRecipients(true);
    int withAddress = 0;
    for (const EmailRecipient& recipient : recipients)
        withAddress += recipient.addresses.empty() ? 0 : 1;
    ASSERT_GE(withAddress, 1);

    // The test goes to the bare From address.
    ASSERT_TRUE(Click("E-Mail Documents/Test"));
    ASSERT_TRUE(WaitForRun());
    EXPECT_EQ(app.emailWindow.messageLine, "The test email was sent to office@oakfield.example: check it arrived.");
    EXPECT_FALSE(app.emailWindow.resultsView);
    ASSERT_EQ(mail.Messages().size(), 1u);
    EXPECT_EQ(mail.Messages()[0].recipients, (std::vector<std::string> { "office@oakfield.example" }));

    // Sending, after the confirmation.
    ASSERT_TRUE(Click("E-Mail Documents/Send..."));
    ASSERT_TRUE(Click("Send the reports?/Send"));
    ASSERT_TRUE(WaitForRun());
    EXPECT_TRUE(app.emailWindow.resultsView);
    EXPECT_EQ(app.emailWindow.messageLine, std::to_string(withAddress) + (withAddress == 1 ? " email sent." : " emails sent."));
    EXPECT_EQ(int(mail.Messages().size()), 1 + withAddress);
    ASSERT_EQ(app.emailWindow.results.size(), recipients.size());
    for (const EmailRecipient& result : app.emailWindow.results)
        EXPECT_EQ(result.result, result.addresses.empty() ? "No email address" : "Sent");
    EXPECT_NE(app.emailWindow.log.find("C: (the message: "), std::string::npos);

    // Send... stays off until a Send-to choice is made again.
    ASSERT_TRUE(Click("E-Mail Documents/Send..."));
    EXPECT_FALSE(uimap::Find("Send the reports?/Send"));
    ASSERT_TRUE(Click("E-Mail Documents/Everyone listed"));
    EXPECT_FALSE(app.emailWindow.resultsView);

    // The log saved as it is.
    const std::filesystem::path saved = home.Root() / "email_log.txt";
    {
        std::ofstream answers(home.Root() / "answers.txt");
        answers << saved.string() << "\n";
    }
    test::ScopedEnv answers("QM_TEST_ANSWERS", (home.Root() / "answers.txt").c_str());
    ASSERT_TRUE(Click("E-Mail Documents/Save log..."));
    std::string written;
    ASSERT_TRUE(ReadFile(saved, written));
    EXPECT_EQ(written, app.emailWindow.log);

    // A run that ends while the window is closed says so on the status bar.
    app.emailWindow.open = false;
    app.StartEmail(true);
    ASSERT_TRUE(WaitForRun());
    EXPECT_EQ(app.status, "The test email was sent to office@oakfield.example: check it arrived.");
}

TEST_F(EmailWindowTest, ChangedSettingsAreMergedIntoWhatTheServerHasNow)
{
    StartMail();
    app.LoadEmailSettings();
    PointAtMail();
    // Another administrator saved the page settings since this program read them.
    const std::string before = server.Tables().Get("details").Get("variables").Text();
    SetServerVariables(before + "\rtop=999");
    app.StartEmail(true);
    ASSERT_TRUE(WaitForRun());
    // The save ends when the program has kept the details it read after updatedetails: its own
    // copy then has the other administrator's change.
    ASSERT_TRUE(Pump([&] { return LookUpVariable(app.schoolRecord.details.variables, "top") == "999"; }));
    ASSERT_EQ(Logged("updatedetails").size(), 1u);

    const SchoolVariables stored = ServerVariables();
    EXPECT_EQ(LookUpVariable(stored, "top"), "999") << "another administrator's change is kept";
    EXPECT_EQ(LookUpVariable(stored, "footer"), "Oakfield Primary");
    EXPECT_EQ(LookUpEncodedVariable(stored, "smtpserver"), "127.0.0.1");
    EXPECT_EQ(LookUpEncodedVariable(stored, "smtpfrom"), "Oakfield Primary <office@oakfield.example>");
    EXPECT_EQ(LookUpVariable(stored, "smtpport"), std::to_string(mail.PlainPort()));
    EXPECT_EQ(LookUpVariable(stored, "smtpssl"), "0");
    // The program's own copy is the server's again, for the next start offline too.
    EXPECT_EQ(LookUpEncodedVariable(app.schoolRecord.details.variables, "smtpserver"), "127.0.0.1");
    EXPECT_EQ(LookUpVariable(app.schoolRecord.details.variables, "top"), "999");

    // Nothing changed since: nothing is sent.
    app.StartEmail(true);
    ASSERT_TRUE(WaitForRun());
    EXPECT_EQ(Logged("updatedetails").size(), 1u);
}

TEST_F(EmailWindowTest, TablesChangedMeanwhileAreReadAgainBeforeTheOfflineCopyIsWritten)
{
    StartMail();
    app.LoadEmailSettings();
    PointAtMail();
    ASSERT_TRUE(app.offlineCopy.replies.count("getstudents"));
    // Another administrator changed a pupil's record: the students' stamp moves on.
    ASSERT_TRUE(server.ChangeFirstPupilsUpn("Z000000000099", "2026-12-01 10:00:00"));

    app.StartEmail(true);
    ASSERT_TRUE(WaitForRun());
    // The kept details carry the new stamp, so the pupils kept beside them are the new ones
    // too: an online start trusts a kept table whose stamp hasn't moved.
    ASSERT_TRUE(Pump([&] {
        const auto kept = app.offlineCopy.replies.find("getstudents");
        return kept != app.offlineCopy.replies.end() && kept->second.find("Z000000000099") != std::string::npos;
    }));
    EXPECT_EQ(Logged("getstudents").size(), 1u) << "the changed table, and only that one, read again";
    EXPECT_TRUE(Logged("getusers").empty());

    // The copy written to disk holds every table, the new pupils among them.
    app.offlineCopy = OfflineCopy();
    ASSERT_TRUE(app.ReadOfflineCopy());
    for (const char* request : { "getdetails", "getusers", "getforms", "getprofiles", "getstudents", "getsubjects", "getreports" })
        EXPECT_TRUE(app.offlineCopy.replies.count(request)) << request;
    EXPECT_NE(app.offlineCopy.replies["getstudents"].find("Z000000000099"), std::string::npos);
    EXPECT_NE(app.offlineCopy.replies["getdetails"].find("smtpserver="), std::string::npos);
}

TEST_F(EmailWindowTest, OnlyTheAdministratorKeepsSettingsOnTheServer)
{
    // The stand-in refuses updatedetails from anyone else, whatever the program asks.
    App teacher;
    test::PointAtSchoolServer(teacher, server, host, home.ConfigHome() / "Slatewise" / "teacher.ini");
    teacher.signInPassword = test::kStandInTeacher.password;
    teacher.StartServerSignIn(test::kStandInTeacher.login);
    ASSERT_TRUE(test::PumpApps(host, seen, { &teacher }, [&] { return !teacher.busy; }));
    ASSERT_TRUE(teacher.signInError.empty()) << teacher.signInError;
    EXPECT_FALSE(teacher.IsAdministrator());

    StartMail();
    teacher.LoadEmailSettings();
    teacher.emailWindow.settings.server = "127.0.0.1";
    teacher.emailWindow.settings.port = mail.PlainPort();
    teacher.emailWindow.settings.mode = 0;
    teacher.emailWindow.settings.from = "office@oakfield.example";
    const int wakes = host.Wakes();
    teacher.StartEmail(true);
    ASSERT_TRUE(host.WaitForWakes(wakes + 1));
    EXPECT_TRUE(Logged("updatedetails").empty()) << "the program sends no settings for a teacher";

    legacy::Request request = teacher.NewRequest();
    request.Add("vars", "smtpserver=" + EncodeVariable("evil.example") + "\r");
    bool answered = false;
    legacy::Reply reply;
    teacher.client->Send("updatedetails", request.Body(), true, [&](const legacy::Reply& r) {
        reply = r;
        answered = true;
    });
    ASSERT_TRUE(test::PumpApps(host, seen, { &teacher }, [&] { return answered; }));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(LookUpVariable(ServerVariables(), "smtpserver"), "");
    while (teacher.emailJob.busy)
        (void)host.WaitForWakes(host.Wakes() + 1);
    teacher.client->Stop();
}

}
}
