// The Teachers and All pupils windows drawn headless, their controls clicked by name, signed in
// to the stand-in school server: a teacher added with a generated password and signing in
// with it to the classes given; a rename sent under the stored login; the administrator's and
// one's own record never deleted; a tidied signature taken into the teacher still edited;
// pupils edited, removed and deleted within the teacher's pupil rights; what the stand-in
// refuses as the school server does.

#include "admin/admin_form.h"
#include "admin/access_rules.h"
#include "admin/passwords.h"
#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "foundation/files.h"
#include "writing/picture_upload.h"
#include "page/open_class_layout.h"
#include "school/writers.h"
#include "support/mapped_click.h"
#include "support/school_app.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace qm;

namespace {

using Strings = std::vector<std::string>;

// Each test step draws a frame, finds a control by name, clicks it, then compares the form, the
// message and the requests the server logged. Frame, Click, Shown and Settle work on the copy of
// the program that on points to, while UserNamed always reads app. Logged() serves as a bookmark:
// taken before an action, it lets Names and SentFields cover just what was sent afterwards. A
// click starts a request but doesn't wait for the answer, so Settle must run before saved data is
// checked. Further copies sign in through SignInAnother, and each test stops their clients itself.
class PeopleWindows : public test::MappedSchoolAppTest {
protected:
    void Open(int window, const test::StandInTeacher& teacher = test::kStandInAdmin)
    {
        ASSERT_NO_FATAL_FAILURE(SignIn(teacher));
        OpenAdminWindow(app, window);
        Frame();
    }
    void Frame()
    {
        test::DrawHeadlessFrame(ImVec2(1400, 900), mouse, [this] {
            on->DrawTeachersAdmin();
            on->DrawPupilsAdmin();
        });
        // Posted work runs after the frame is finished, so what it changes is first seen in the
        // next frame. Shown and Settle therefore draw again before anything is looked up.
        on->RunPosted();
    }
    // A row of a list spans every column, most of them scrolled out of sight: it is clicked
    // near its start.
    bool Click(const std::string& name)
    {
        if (name.find("/row/") == std::string::npos)
            return test::ClickMapped(name, mouse, [this] { Frame(); });
        Frame();
        const auto control = uimap::Find(name);
        if (!control)
            return false;
        // The height is the middle of the row, but across it is 20 pixels in from the left. A row
        // running from x = 10 to x = 3000 has its middle at 1505, outside the 1400-wide frame,
        // while 30 is inside it.
        test::ClickAt(ImVec2(control->min.x + 20, (control->min.y + control->max.y) / 2), mouse, [this] { Frame(); });
        return true;
    }
    bool Shown(const std::string& name)
    {
        // A fresh frame comes first, so the answer reflects the last click or change to the form
        // and not the frame the click was made in.
        Frame();
        return uimap::Find(name).has_value();
    }
    bool Settle()
    {
        // Both conditions are needed: the write and the list read after it are separate requests,
        // so an empty queue or an idle flag alone isn't taken as the end. With nothing sent at
        // all, the condition already holds and Settle succeeds.
        const bool settled = test::PumpApps(host, seen, { on },
            [&] { return !on->adminBusy && on->client->PendingCount() == 0; });
        Frame();
        return settled;
    }
    // A click that finds no control returns false at once, without waiting for requests that were
    // never started.
    bool ClickAndSettle(const std::string& name) { return Click(name) && Settle(); }
    size_t Logged() const { return server.Log().items.size(); }
    std::vector<std::string> Names(size_t from) const { return server.LoggedNames(from); }

    // Drops the three sign-in fields and keeps the rest in the order sent, so a comparison checks
    // the order as well as the names. A request with username, password, check and old gives just
    // old.
    static Strings OwnKeys(const json::Value& fields)
    {
        Strings keys;
        for (const std::string& key : fields.keys) {
            if (key != "username" && key != "password" && key != "check")
                keys.push_back(key);
        }
        return keys;
    }

    // Another copy of the program, signed in as `login` with `password`.
    bool SignInAnother(App& other, const std::string& login, const std::string& password, const char* settings)
    {
        // Each copy gets a settings file of its own, so what one copy stores doesn't reach another
        // running in the same test.
        test::PointAtSchoolServer(other, server, host, home.ConfigHome() / "Slatewise" / settings);
        other.signInPassword = password;
        other.StartServerSignIn(login);
        // No longer being busy only means the attempt has ended; signedInToSchool tells whether it
        // worked. That lets a test expect false for a login that has been deleted.
        return test::PumpApps(host, seen, { &other }, [&] { return !other.busy; }) && other.signedInToSchool;
    }

    // Sends one request of `app` as it is, and gives the stand-in's answer.
    std::string Answer(App& sender, const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields)
    {
        // The request is built by hand and bypasses the windows and their checks, so a refusal
        // that comes back is the server's own. Fields are added in the order given, which the
        // server checks for teachers.
        legacy::Request request = sender.NewRequest();
        for (const auto& [key, value] : fields)
            request.Add(key, value);
        const size_t before = Logged();
        bool called = false;
        sender.client->Send(name, request.Body(), true, [&](const legacy::Reply&) { called = true; });
        if (!test::PumpApps(host, seen, { &sender }, [&] { return called; }))
            return "no answer";
        const std::vector<json::Value> logged = server.Logged(name, before);
        // Exactly one new entry of that name is expected. Otherwise the count is returned as text,
        // such as "logged 0", which matches no expected answer and shows up in the failure
        // message.
        return logged.size() == 1 ? logged[0].Get("answer").Text() : "logged " + std::to_string(logged.size());
    }

    // The pointer leads into app's list of users and is null when the login isn't there. Look the
    // teacher up again after a save or delete, since the list is read afresh then.
    const legacy::User* UserNamed(const std::string& login) const
    {
        for (const legacy::User& user : app.schoolRecord.users) {
            if (user.login == login)
                return &user;
        }
        return nullptr;
    }

    test::ImGuiContextScope imgui;
    // The pointer starts outside the frame, so no control is hovered before the first click.
    ImVec2 mouse { -100, -100 };
    App* on = &app; // the copy of the program whose windows are drawn
};

// [SECTION] Teachers

TEST_F(PeopleWindows, ANewTeacherSignsInWithTheGeneratedPasswordToTheClassesGiven)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminTeachers));
    EXPECT_TRUE(Shown("Teachers/row/jsmith"));
    ASSERT_TRUE(Click("Teachers/Add"));
    ASSERT_TRUE(Shown("Teachers/Full name"));
    app.adminForm.teacher.fullName = "Mrs K. Lee";
    // Typed with capitals and a space on purpose: the save below sends it as k.lee2, lower-cased
    // and with the space gone.
    app.adminForm.teacher.login = "K.Lee 2";
    app.settings.easy_passwords = false;
    ASSERT_TRUE(Click("Teachers/Generate"));
    const std::string password = app.adminForm.password;
    // Fourteen characters is the length with easy_passwords off, which is why the setting is fixed
    // before Generate is clicked.
    ASSERT_EQ(password.size(), 14u);
    EXPECT_EQ(app.adminForm.passwordAgain, password);
    ASSERT_TRUE(Click("Teachers/Pupils/Add"));
    ASSERT_TRUE(Click("Teachers/Pupils/Edit"));
    // The pupil rights are added up in one number: adding is 1 and changing is 2, so both give 3.
    // Deleting isn't ticked, and MayDeletePupils is expected to be false further down.
    EXPECT_EQ(app.adminForm.teacher.students, 3);
    ASSERT_TRUE(Click("Teachers/Classes"));
    ASSERT_TRUE(Click("Teachers/can/Class 4"));
    ASSERT_TRUE(Click("Teachers/named/Class 3"));
    EXPECT_FALSE(Shown("Teachers/can/Old class")); // hidden classes aren't offered
    // Two of the three subjects the layout has; the other hidden from them.
    ASSERT_TRUE(Click("Teachers/Subjects"));
    ASSERT_TRUE(Click("Teachers/Every subject"));
    // Once Every subject has been clicked off, clicking Science takes it out as well, leaving
    // English and Mathematics in the list checked below.
    ASSERT_TRUE(Click("Teachers/subject/" + AccessKey("Science>Working scientifically")));
    ASSERT_TRUE(Click("Teachers/Hidden"));
    EXPECT_EQ(app.adminForm.teacher.subjects, "English,Mathematics");
    EXPECT_EQ(app.adminForm.teacher.censor, 1);

    // A signature dropped on the window, kept with the teacher by Save.
    std::vector<std::uint8_t> pixels(60 * 20 * 4, 40);
    const std::filesystem::path file = home.Root() / "Lee.png";
    // The picture is 60 by 20 with four bytes to a pixel, 4800 bytes in all, and is written as a
    // real PNG file because the signature is sent from a path.
    ASSERT_TRUE(WriteFileAtomic(file, EncodePicture(pixels, 60, 20)));
    app.SendTeacherSignature(file.string());
    // The picture travels in the background, so the test waits for the sending message to be
    // replaced, whether by success or by an error, before reading it.
    ASSERT_TRUE(Pump([&] { return app.adminMessage != "Sending the picture..."; }));
    EXPECT_EQ(app.adminMessage, "The signature is in: Save to keep it. (Admin > Pictures can adjust it.)");
    const std::int32_t signature = app.adminForm.teacher.image;
    ASSERT_NE(signature, 0);
    // The picture is already on the server here, named from the teacher's full name and the file
    // name without its ending. Only the teacher's link to it, the image number in the form, still
    // waits for Save.
    EXPECT_EQ(server.LiveRecord("images", "id", std::to_string(signature)).Get("name").Text(), "Signature - Mrs K. Lee - Lee");

    // The bookmark is taken after the signature has gone up, so the picture's request isn't
    // counted among those of Save.
    size_t before = Logged();
    ASSERT_TRUE(ClickAndSettle("Teachers/Save"));
    EXPECT_EQ(Names(before), (Strings { "createuser", "getusers" }));
    std::vector<json::Value> sent = server.SentFields("createuser", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0]),
        (Strings { "new", "pass", "email", "fullname", "form", "image", "access", "subjects", "censor", "students" }));
    EXPECT_EQ(sent[0].Get("new").Text(), "k.lee2");
    // Class 4, ticked in the list of classes they can open, goes as its plain name, while Class 3,
    // ticked as theirs by name, goes with a star in front.
    EXPECT_EQ(sent[0].Get("access").Text(), "Class 4,*Class 3|*");
    EXPECT_EQ(sent[0].Get("students").Text(), "3");
    EXPECT_NE(sent[0].Get("pass").Text(), password); // only its hash travels

    // Chosen afresh from the table; the password is shown in the window alone.
    const legacy::User* added = UserNamed("k.lee2");
    // The user list was read again by getusers, so finding the login here shows that the server
    // stored it. The check for null must come before the id is read.
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(app.adminForm.chosenId, added->id);
    EXPECT_FALSE(app.adminForm.adding);
    EXPECT_TRUE(app.adminForm.password.empty());
    EXPECT_EQ(app.adminMessage, "Saved. Give them their username (k.lee2) and the password shown below.");
    EXPECT_EQ(app.adminMessage.find(password), std::string::npos);
    EXPECT_EQ(app.status.find(password), std::string::npos);
    // The form's two password boxes are emptied by the save, and the password lives on in
    // savedPassword, which the window shows until another teacher is chosen.
    EXPECT_EQ(app.adminForm.savedPassword, password);
    EXPECT_TRUE(Shown("Teachers/New password"));
    // Choosing another teacher puts it away.
    ASSERT_TRUE(Click("Teachers/row/pbrown"));
    EXPECT_TRUE(app.adminForm.savedPassword.empty());
    EXPECT_FALSE(Shown("Teachers/New password"));

    // The new teacher signs in with it and may open only the classes given.
    App lee;
    ASSERT_TRUE(SignInAnother(lee, "k.lee2", password, "lee.ini")) << lee.signInError;
    EXPECT_EQ(lee.currentUser.fullName, "Mrs K. Lee");
    const std::int32_t current = lee.schoolRecord.details.report;
    EXPECT_TRUE(lee.MayOpenClass(1, current));  // Class 3, named as teacher
    EXPECT_TRUE(lee.MayOpenClass(2, current));  // Class 4
    EXPECT_TRUE(lee.CanChangePupils(2));
    EXPECT_FALSE(lee.MayDeletePupils());
    // In Class 3, open for them, the science section is hidden and the other two are theirs.
    ASSERT_EQ(lee.openClass.classId, 1);
    ASSERT_FALSE(lee.openClass.reports.empty());
    // These checks guard the fixed positions read below: report 0 and sections 0 to 2 must exist
    // before IsSectionHidden is asked about them.
    ASSERT_EQ(lee.openClass.reports[0].sections.size(), 3u);
    EXPECT_FALSE(IsSectionHidden(lee.openClass, 0, 0));
    EXPECT_FALSE(IsSectionHidden(lee.openClass, 0, 1));
    EXPECT_TRUE(IsSectionHidden(lee.openClass, 0, 2));
    // Named as Class 3's teacher, their signature is among the class's on its reports.
    EXPECT_NE(std::find(lee.openClass.teacherSignatures.begin(), lee.openClass.teacherSignatures.end(), signature),
        lee.openClass.teacherSignatures.end());
    lee.client->Stop();
}

TEST_F(PeopleWindows, ARenameGoesUnderTheStoredLoginAndKeepsThePassword)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminTeachers));
    ASSERT_TRUE(Click("Teachers/row/jsmith"));
    EXPECT_EQ(app.adminForm.storedLogin, "jsmith");
    app.adminForm.teacher.login = "JaneS";
    size_t before = Logged();
    ASSERT_TRUE(ClickAndSettle("Teachers/Save"));
    std::vector<json::Value> sent = server.SentFields("updateuser", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0]),
        (Strings { "new", "user", "email", "fullname", "form", "image", "access", "subjects", "censor", "students" }));
    // The field called new carries the login the server already knows, and user carries the one
    // wanted. Swapped round, the server would look for a teacher janes who doesn't exist yet.
    EXPECT_EQ(sent[0].Get("new").Text(), "jsmith");
    EXPECT_EQ(sent[0].Get("user").Text(), "janes");
    EXPECT_EQ(app.adminMessage, "Saved.");
    EXPECT_EQ(app.adminForm.storedLogin, "janes");
    EXPECT_EQ(UserNamed("jsmith"), nullptr);
    ASSERT_NE(UserNamed("janes"), nullptr);
    // The same password under the new name.
    App jane;
    // No pass field was sent, as the list of keys above shows, so the old password must still open
    // the account under its new name.
    ASSERT_TRUE(SignInAnother(jane, "janes", test::kStandInTeacher.password, "jane.ini")) << jane.signInError;
    jane.client->Stop();

    // A refusal leaves the form as typed and sends nothing.
    app.adminForm.password = "abc";
    app.adminForm.passwordAgain = "abd";
    before = Logged();
    ASSERT_TRUE(Click("Teachers/Save"));
    EXPECT_EQ(app.adminMessage, "The two passwords aren't the same.");
    // The passwords are compared before any request is built, so there is nothing to settle and
    // the log stays as it was.
    EXPECT_EQ(Names(before), Strings {});
    EXPECT_EQ(app.adminForm.password, "abc");
}

TEST_F(PeopleWindows, TheAdministratorAndTheSignedInTeacherAreNeverDeleted)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminTeachers));
    ASSERT_TRUE(Click("Teachers/row/oakfield"));
    EXPECT_TRUE(Shown("Teachers/Username"));
    const size_t before = Logged();
    ASSERT_TRUE(Click("Teachers/Delete")); // greyed: the administrator, also the one signed in
    EXPECT_EQ(app.adminForm.deleteId, 0);
    app.adminForm.deleteId = 1;
    // The id is set by hand and the method called directly, so the greyed button plays no part:
    // DeleteTeacher has to refuse by itself.
    app.DeleteTeacher();
    // (The administrator's signature may be fetched meanwhile.)
    EXPECT_TRUE(server.SentFields("deleteuser", before).empty());

    ASSERT_TRUE(Click("Teachers/row/pbrown"));
    ASSERT_TRUE(Click("Teachers/Delete"));
    ASSERT_TRUE(Shown("Delete teacher?/popup/Delete"));
    ASSERT_TRUE(ClickAndSettle("Delete teacher?/popup/Delete"));
    std::vector<json::Value> sent = server.SentFields("deleteuser", before);
    // The bookmark dates from before the refused attempts on the administrator, so a single
    // deleteuser here also shows that neither of those got through.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0]), Strings { "old" });
    EXPECT_EQ(sent[0].Get("old").Text(), "pbrown");
    EXPECT_EQ(UserNamed("pbrown"), nullptr);
    EXPECT_EQ(app.adminForm.chosenId, 0);
    App peter;
    EXPECT_FALSE(SignInAnother(peter, "pbrown", test::kStandInOtherTeacher.password, "peter.ini"));
    // After a failed sign-in the copy may have no client, so it is checked before being stopped.
    if (peter.client)
        peter.client->Stop();

    // A teacher signed in who is chosen can't delete themselves: jsmith's own record.
    app.currentUser.id = 2;
    // Only the id of the signed-in user has been changed, to that of jsmith. The administrator's
    // session otherwise stands, so what blocks the delete is that the chosen record is one's own.
    ASSERT_TRUE(Click("Teachers/row/jsmith"));
    ASSERT_TRUE(Click("Teachers/Delete"));
    EXPECT_EQ(app.adminForm.deleteId, 0);
}

TEST_F(PeopleWindows, ATidiedSignatureGoesToTheTeacherStillEdited)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminTeachers));
    ASSERT_TRUE(Click("Teachers/row/jsmith"));
    // The first number is the teacher the picture was tidied for and the second is the new
    // picture. It is taken because teacher 2 is the one chosen.
    app.TakeTidiedSignature(2, 9);
    EXPECT_EQ(app.adminForm.teacher.image, 9);
    EXPECT_EQ(app.adminMessage, "The tidied signature is in: Save to keep it.");
    ASSERT_TRUE(Click("Teachers/row/pbrown"));
    app.TakeTidiedSignature(2, 10);
    // Picture 10 was for teacher 2, but pbrown is now chosen, so it is dropped: pbrown keeps no
    // signature and no message appears.
    EXPECT_EQ(app.adminForm.teacher.image, 0);
    EXPECT_EQ(app.adminMessage, "");
}

TEST_F(PeopleWindows, TheStandInRefusesTeacherWritesItWouldNotTake)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminTeachers));
    const std::string hash(40, 'a');
    using Fields = std::vector<std::pair<std::string, std::string>>;
    const Fields rest = { { "email", "" }, { "fullname", "" }, { "form", "0" }, { "image", "0" }, { "access", "" },
        { "subjects", "" }, { "censor", "0" }, { "students", "0" } };
    // Takes the leading fields by value and appends the shared ones, so each case spells out just
    // its start while the order stays the one the server expects.
    auto with = [&](Fields head) {
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    };
    struct Case {
        const char* name;
        Fields fields;
        const char* answer;
    };
    // The first case really adds a teacher; the others are refused and change nothing. JSMITH is
    // turned down for its capitals before the question of a duplicate arises, and x1234 because
    // user isn't a field createuser takes there.
    const Case cases[] = {
        { "createuser", with({ { "new", "newbie" }, { "pass", hash } }), "ok" },
        { "createuser", with({ { "new", "JSMITH" }, { "pass", hash } }), "refused: A username is lower-case letters, digits, '_', '-' and '.'." },
        { "createuser", with({ { "new", "jsmith" }, { "pass", hash } }), "refused: There is already a teacher with that username." },
        { "createuser", with({ { "new", "nopass" } }), "refused: A new teacher needs a password." },
        { "createuser", with({ { "new", "x1234" }, { "pass", hash }, { "user", "y1234" } }), "refused: The teacher's details came in the wrong order." },
        { "updateuser", with({ { "new", "nobody" } }), "refused: No such teacher." },
        { "updateuser", with({ { "new", "jsmith" }, { "user", "pbrown" } }), "refused: There is already a teacher with that username." },
        { "updateuser", with({ { "new", "oakfield" }, { "user", "helen" } }), "refused: The administrator's username is the school's code." },
        { "deleteuser", { { "old", "oakfield" } }, "refused: The school's administrator can't be deleted." },
        { "deleteuser", { { "old", "nobody" } }, "refused: No such teacher." },
        { "deletestudent", { { "old", "999" } }, "refused: No such pupil." },
        { "deletestudent", { { "old", "x" } }, "refused: The pupil couldn't be read." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Answer(app, c.name, c.fields), c.answer) << c.name << " " << (&c - cases);

    // The administrator's alone; pupils within the teacher's rights (pbrown is neither head nor deputy).
    App peter;
    ASSERT_TRUE(SignInAnother(peter, "pbrown", test::kStandInOtherTeacher.password, "peter.ini")) << peter.signInError;
    EXPECT_EQ(Answer(peter, "createuser", with({ { "new", "sneaky" }, { "pass", hash } })),
        "refused: Only the school's administrator can change the school's teachers.");
    // Even an update of one's own record is refused, as the right belongs to the administrator and
    // not to the owner of the record.
    EXPECT_EQ(Answer(peter, "updateuser", with({ { "new", "pbrown" } })),
        "refused: Only the school's administrator can change the school's teachers.");
    EXPECT_EQ(Answer(peter, "deleteuser", { { "old", "pbrown" } }), "refused: Only the school's administrator can delete teachers.");
    EXPECT_EQ(Answer(peter, "deletestudent", { { "old", "1" } }), "refused: You may not delete pupils.");
    peter.client->Stop();
}

// [SECTION] Pupils

TEST_F(PeopleWindows, APupilIsEditedRemovedAndDeleted)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminPupils));
    ASSERT_FALSE(app.schoolRecord.students.empty());
    // A copy and not a reference: each save and delete reads the pupil list again, and the id is
    // still needed after the pupil has gone.
    const legacy::Student first = app.schoolRecord.students.front();
    const std::string row = "All pupils/row/" + std::to_string(first.id);
    ASSERT_TRUE(Click(row));
    EXPECT_EQ(app.adminForm.chosenId, first.id);
    app.adminForm.pupil.dob = "2018-03-21";
    app.adminForm.pupil.copies = 2;
    size_t before = Logged();
    ASSERT_TRUE(ClickAndSettle("All pupils/Save"));
    EXPECT_EQ(Names(before), (Strings { "uploadstudent", "getstudents" }));
    std::vector<json::Value> sent = server.SentFields("uploadstudent", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("old").Text(), std::to_string(first.id));
    // The form holds the bare date, and the time of midnight is added on the way out, then cut off
    // when the list comes back.
    EXPECT_EQ(sent[0].Get("dob").Text(), "2018-03-21 00:00:00");
    EXPECT_EQ(app.adminMessage, "Saved.");
    EXPECT_EQ(app.adminForm.pupil.dob, "2018-03-21"); // the server's time cut off again

    // A date it can't read: Save greyed, nothing sent.
    app.adminForm.pupil.dob = "soon";
    before = Logged();
    // Click succeeds on a greyed control too, since the control is still drawn and found. The
    // proof that it did nothing is the unchanged log.
    ASSERT_TRUE(Click("All pupils/Save"));
    EXPECT_EQ(Names(before), Strings {});
    app.adminForm.pupil.dob = "2018-03-21";

    // Remove: sent with no class; then Remove is greyed and the confirmation has no Remove instead.
    ASSERT_NE(app.adminForm.pupil.form, 0);
    before = Logged();
    ASSERT_TRUE(ClickAndSettle("All pupils/Remove"));
    sent = server.SentFields("uploadstudent", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("form").Text(), "0");
    EXPECT_EQ(app.adminMessage, "Removed from their class: they're still in past reports, under no class.");
    EXPECT_EQ(app.adminForm.pupil.form, 0);
    before = Logged();
    ASSERT_TRUE(Click("All pupils/Remove"));
    EXPECT_EQ(Names(before), Strings {});
    ASSERT_TRUE(Click("All pupils/Delete"));
    ASSERT_TRUE(Shown("Delete pupil?/Delete them and their reports"));
    EXPECT_FALSE(Shown("Delete pupil?/Remove instead"));
    ASSERT_TRUE(ClickAndSettle("Delete pupil?/Delete them and their reports"));
    sent = server.SentFields("deletestudent", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0]), Strings { "old" });
    EXPECT_EQ(sent[0].Get("old").Text(), std::to_string(first.id));
    EXPECT_EQ(app.adminForm.chosenId, 0);
    EXPECT_TRUE(std::none_of(app.schoolRecord.students.begin(), app.schoolRecord.students.end(),
        [&](const legacy::Student& s) { return s.id == first.id; }));
    EXPECT_FALSE(Shown(row));
}

TEST_F(PeopleWindows, RemoveInsteadTakesThePupilOutOfTheirClassOnly)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminPupils));
    const legacy::Student first = app.schoolRecord.students.front();
    ASSERT_NE(first.form, 0);
    ASSERT_TRUE(Click("All pupils/row/" + std::to_string(first.id)));
    ASSERT_TRUE(Click("All pupils/Delete"));
    const size_t before = Logged();
    ASSERT_TRUE(ClickAndSettle("Delete pupil?/Remove instead"));
    // Remove instead is an ordinary update with no class, so no deletestudent appears and the
    // pupil's record stays on the server.
    EXPECT_EQ(Names(before), (Strings { "uploadstudent", "getstudents" }));
    EXPECT_EQ(server.LiveRecord("students", "id", std::to_string(first.id)).Get("form_id").Text(), "0");
    EXPECT_EQ(app.adminForm.deleteId, 0);
    EXPECT_FALSE(Shown("Delete pupil?/Remove instead"));
}

TEST_F(PeopleWindows, TheRowMenuSendsTheRowWithItsNewLayoutOrYear)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminPupils));
    const legacy::Student row = app.schoolRecord.students.at(1);
    // The first pupil is chosen while the changes go to the second, so any leak from the row menu
    // into the form would be seen at the end.
    ASSERT_TRUE(Click("All pupils/row/" + std::to_string(app.schoolRecord.students.front().id)));
    const legacy::Student chosen = app.adminForm.pupil;
    struct Case {
        bool year;
        std::int32_t value;
        const char* field;
        const char* message;
    };
    for (const Case& c : { Case { true, 17, "year", "Year set." }, Case { false, 1, "profile", "Layout set." } }) {
        const size_t before = Logged();
        app.SetPupilRecordValue(row, c.year, c.value);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Names(before), (Strings { "uploadstudent", "getstudents" }));
        const std::vector<json::Value> sent = server.SentFields("uploadstudent", before);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Get("old").Text(), std::to_string(row.id));
        EXPECT_EQ(sent[0].Get(c.field).Text(), std::to_string(c.value));
        // The server's time is cut off the date of birth before it goes back.
        EXPECT_EQ(sent[0].Get("dob").Text().size(), 19u);
        EXPECT_EQ(app.adminMessage, c.message);
    }
    // The chosen pupil's form is left as it was.
    EXPECT_EQ(app.adminForm.pupil.id, chosen.id);
    EXPECT_EQ(app.adminForm.pupil.year, chosen.year);

    // Working offline: nothing can be sent, and Add, Remove and Delete do nothing.
    app.offline = true;
    // One bookmark covers all four attempts made offline, so the empty log below speaks for each
    // of them.
    const size_t before = Logged();
    app.SetPupilRecordValue(row, true, 4);
    ASSERT_TRUE(Click("All pupils/Add"));
    ASSERT_TRUE(Click("All pupils/Remove"));
    ASSERT_TRUE(Click("All pupils/Delete"));
    EXPECT_FALSE(app.adminForm.adding);
    EXPECT_EQ(app.adminForm.deleteId, 0);
    EXPECT_EQ(Names(before), Strings {});
    app.offline = false;
}

TEST_F(PeopleWindows, AddTakesTheClassOfTheFilter)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminPupils));
    app.adminForm.classFilter = 2;
    ASSERT_TRUE(Click("All pupils/Add"));
    EXPECT_TRUE(app.adminForm.adding);
    EXPECT_EQ(app.adminForm.pupil.form, 2);
    EXPECT_EQ(app.adminForm.pupil.gender, 1);
    app.adminForm.classFilter = 0;
    // With neither a class filter nor an open class there is nothing to take a class from, and the
    // new pupil starts in class 0.
    app.openClass.classId = 0;
    ASSERT_TRUE(Click("All pupils/Add"));
    EXPECT_EQ(app.adminForm.pupil.form, 0);
    app.adminForm.pupil.forename = "Ann";
    app.adminForm.pupil.surname = "Newby";
    app.adminForm.pupil.form = 2;
    const size_t before = Logged();
    ASSERT_TRUE(ClickAndSettle("All pupils/Save"));
    std::vector<json::Value> sent = server.SentFields("uploadstudent", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0])[0], "upn"); // no "old" for a new pupil
    EXPECT_FALSE(app.adminForm.adding);
    // The number comes from the server: after the save the new pupil is found in the list read
    // again and becomes the chosen one, no longer being added.
    ASSERT_NE(app.adminForm.chosenId, 0);
    EXPECT_EQ(app.adminForm.pupil.surname, "Newby");
}

// Rights without the Admin menu, which offers the window to the administrator alone.
TEST_F(PeopleWindows, ATeacherEditsPupilsOnlyWithinTheirRights)
{
    // The administrator gives pbrown (neither head nor deputy) the change right alone, then takes
    // it away again.
    ASSERT_NO_FATAL_FAILURE(SignIn(test::kStandInAdmin));
    // Changes a copy of the teacher, so app's own list follows only when getusers has read it
    // back. The empty last argument leaves the password alone, and the result is true only if the
    // answer came and was a success.
    auto setRights = [&](int students) {
        legacy::User peter = *UserNamed("pbrown");
        peter.students = students;
        legacy::Request request = app.NewRequest();
        legacy::WriteUser(request, peter, "pbrown", "");
        bool saved = false, called = false;
        app.AdminWrite("updateuser", request, { "getusers" }, [&](bool ok, const std::string&) { saved = ok, called = true; });
        return Pump([&] { return called; }) && saved;
    };
    ASSERT_TRUE(setRights(2));

    for (int rights : { 2, 0 }) {
        SCOPED_TRACE(rights);
        if (rights == 0)
            ASSERT_TRUE(setRights(0));
        // A new copy signs in on each pass, after the rights were changed, so it works with the
        // rights the server holds at that moment.
        App peter;
        ASSERT_TRUE(SignInAnother(peter, "pbrown", test::kStandInOtherTeacher.password, "peter.ini")) << peter.signInError;
        // From here the frames, clicks and waiting act on this copy, whose windows must be the
        // ones drawn.
        on = &peter;
        OpenAdminWindow(peter, kAdminPupils);
        const legacy::Student first = peter.schoolRecord.students.front();
        ASSERT_TRUE(Click("All pupils/row/" + std::to_string(first.id)));
        peter.adminForm.pupil.copies = 5;
        size_t before = Logged();
        ASSERT_TRUE(ClickAndSettle("All pupils/Save"));
        // With right 2 the save goes out and the list is read again. With 0 the click does
        // nothing, and ClickAndSettle still succeeds because nothing is pending.
        EXPECT_EQ(Names(before), rights ? (Strings { "uploadstudent", "getstudents" }) : Strings {});
        // Neither adds nor deletes.
        before = Logged();
        ASSERT_TRUE(Click("All pupils/Add"));
        EXPECT_FALSE(peter.adminForm.adding);
        ASSERT_TRUE(Click("All pupils/Delete"));
        EXPECT_EQ(peter.adminForm.deleteId, 0);
        // Save called all the same is refused before anything is sent.
        if (rights == 0) {
            peter.SavePupil();
            EXPECT_EQ(peter.adminMessage, "You may not change pupils' details.");
        }
        EXPECT_EQ(Names(before), Strings {});
        // This copy ends with the loop pass, so on is turned back to app before it is gone; a
        // later frame would otherwise draw from a destroyed object.
        on = &app;
        peter.client->Stop();
    }
}

}
