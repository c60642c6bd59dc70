// The pupil dialog, headless. In the demonstration school: the short form adds a pupil as one
// undo step (undone and done again), changes a pupil's details, ignores Enter without a
// surname, closes on Cancel and Escape and refuses a dropped portrait; taking a pupil out of
// the class keeps the selection in step. Signed in to the stand-in school server: the full
// form sends the pupil and closes only once the server has it (a refusal keeps the dialog and
// what was typed), a date of birth sent with a time shows as the date, an administrator is asked
// about a pupil with no class, and working offline the form can't be saved.

#include "app/app.h"
#include "app/automation.h"
#include "app/imgui_compat.h"

#include "../app/section_fixture.h"
#include "app/test_host.h"
#include "foundation/files.h"
#include "school/request_fields.h"
#include "support/mapped_click.h"
#include "support/school_app.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace {

using namespace qm;
using ui::Key;

// Frames of the dialog alone, with the mouse and keys fed in, for either kind of test.
class DialogFrames {
public:
    explicit DialogFrames(App& app) : m_app(app) { uimap::SetRecording(true); }
    ~DialogFrames() { uimap::SetRecording(false); }

    void Frame()
    {
        test::DrawHeadlessFrame(ImVec2(1200, 800), mouse, [this] {
            m_app.DrawPupilDialog();
            m_open = ImGui::IsPopupOpen("###pupildlg");
            ImGuiWindow* question = ImGui::FindWindowByName("No class?");
            m_question = question && question->Active;
        });
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    // Clicks the control the dialog entered in the map as `name` ("Add pupil/Add").
    bool Click(const std::string& name) { return test::ClickMapped(name, mouse, [this] { Frame(); }); }
    void Press(Key key)
    {
        ui::AddKeyEvent(key, true);
        Frame();
        ui::AddKeyEvent(key, false);
        Frame();
    }
    void Type(const std::string& text)
    {
        for (char c : text)
            ui::AddInputCharacter((unsigned char)c);
        Frame();
    }
    // Whether the dialog, and its "No class?" question, were open at the end of the last frame.
    bool Open() const { return m_open; }
    bool QuestionOpen() const { return m_question; }

    ImVec2 mouse { -100, -100 };

private:
    App& m_app;
    bool m_open = false;
    bool m_question = false;
};

// [SECTION] The demonstration school

class DemoPupilDialog : public test::SignedInTest {
protected:
    test::ImGuiContextScope imgui;
    DialogFrames frames { app };
};

TEST_F(DemoPupilDialog, AddingIsOneUndoStepThatTakesThePupilOutAndPutsItBackAtTheEnd)
{
    app.currentPupil = 4;
    ASSERT_TRUE(Run("pupil.add").ok);
    frames.Frames(2);
    ASSERT_TRUE(frames.Open());
    // The keyboard starts in the first field, Forename; Tab goes on to the next ones.
    frames.Type("Zoe");
    frames.Press(Key::Tab);
    frames.Press(Key::Tab);
    frames.Type("Quinn");
    EXPECT_EQ(app.pupilDialogPupil.forename, "Zoe");
    EXPECT_EQ(app.pupilDialogPupil.surname, "Quinn");
    frames.Press(Key::Enter); // Enter acts as "Add"
    frames.Frame();

    EXPECT_EQ(app.pupilDialogMode, 0);
    EXPECT_FALSE(frames.Open());
    ASSERT_EQ(app.openClass.PupilCount(), 6);
    ASSERT_EQ(app.openClass.reports.size(), 6u);
    const Pupil& added = app.openClass.pupils[5];
    EXPECT_EQ(added.forename, "Zoe");
    EXPECT_EQ(added.surname, "Quinn");
    EXPECT_EQ(added.gender, 2);
    EXPECT_EQ(added.className, "Year 5 Ash");
    EXPECT_EQ(added.layoutName, "KS2");
    EXPECT_EQ(app.openClass.reports[5].layoutIndex, -1);
    EXPECT_EQ(app.openClass.reports[5].sections.size(), app.openClass.layout.sections.size());
    EXPECT_EQ(app.batchChosen, std::vector<std::uint8_t>(6, 0));
    EXPECT_EQ(app.currentPupil, 5);
    EXPECT_EQ(app.status, "Added Zoe Quinn.");
    ASSERT_FALSE(app.undo.done.empty());
    EXPECT_EQ(app.undo.done.back().name, "Add pupil");

    // Undo takes the pupil out again; the current pupil stays inside the class.
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(app.openClass.PupilCount(), 5);
    EXPECT_EQ(app.openClass.reports.size(), 5u);
    EXPECT_EQ(app.currentPupil, 4);
    EXPECT_EQ(app.batchChosen.size(), 5u);
    // Redo puts the same pupil back at the end.
    ASSERT_TRUE(app.undo.Redo());
    ASSERT_EQ(app.openClass.PupilCount(), 6);
    EXPECT_EQ(app.openClass.pupils[5].forename, "Zoe");
    EXPECT_EQ(app.openClass.reports[5].sections.size(), 4u);
}

TEST_F(DemoPupilDialog, ChangingDetailsReplacesTheRecordAsOneUndoStep)
{
    app.currentPupil = 1; // Bob Smithers, known as Bobby
    ASSERT_TRUE(Run("pupil.edit").ok);
    frames.Frames(2);
    app.pupilDialogPupil.knownAs = "Rob";
    app.pupilDialogPupil.gender = 2;
    ASSERT_TRUE(frames.Click("Pupil details/Save"));
    EXPECT_EQ(app.pupilDialogMode, 0);
    EXPECT_EQ(app.openClass.pupils[1].knownAs, "Rob");
    EXPECT_EQ(app.openClass.pupils[1].gender, 2);
    EXPECT_EQ(app.openClass.PupilCount(), 5);
    ASSERT_FALSE(app.undo.done.empty());
    EXPECT_EQ(app.undo.done.back().name, "Pupil details");
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(app.openClass.pupils[1].knownAs, "Bobby");
    EXPECT_EQ(app.openClass.pupils[1].gender, 0);
    ASSERT_TRUE(app.undo.Redo());
    EXPECT_EQ(app.openClass.pupils[1].knownAs, "Rob");
}

TEST_F(DemoPupilDialog, WithoutASurnameNeitherEnterNorTheButtonAdds)
{
    ASSERT_TRUE(Run("pupil.add").ok);
    frames.Frames(2);
    frames.Type("Zoe");
    frames.Press(Key::Enter);
    ASSERT_TRUE(frames.Click("Add pupil/Add"));
    EXPECT_EQ(app.pupilDialogMode, 1);
    EXPECT_TRUE(frames.Open());
    EXPECT_EQ(app.openClass.PupilCount(), 5);
    EXPECT_FALSE(app.undo.CanUndo());
}

TEST_F(DemoPupilDialog, CancelAndEscapeCloseWithoutAChangeAndTheNextOpeningStartsAfresh)
{
    ASSERT_TRUE(Run("pupil.add").ok);
    frames.Frames(2);
    app.pupilDialogPupil.forename = "Zoe";
    app.pupilDialogPupil.surname = "Quinn";
    ASSERT_TRUE(frames.Click("Add pupil/Cancel"));
    EXPECT_EQ(app.pupilDialogMode, 0);
    EXPECT_FALSE(frames.Open());

    app.currentPupil = 0;
    ASSERT_TRUE(Run("pupil.edit").ok);
    frames.Frames(2);
    EXPECT_TRUE(frames.Open());
    app.pupilDialogPupil.surname = "Changed";
    frames.Press(Key::Escape);
    frames.Frame();
    EXPECT_EQ(app.pupilDialogMode, 0);
    EXPECT_FALSE(frames.Open());
    EXPECT_EQ(app.openClass.PupilCount(), 5);
    EXPECT_EQ(app.openClass.pupils[0].surname, "Smith");
    EXPECT_FALSE(app.undo.CanUndo());
}

TEST_F(DemoPupilDialog, ADroppedPortraitIsRefused)
{
    ASSERT_TRUE(Run("pupil.add").ok);
    frames.Frames(2);
    app.droppedFiles = { "/tmp/zoe.png" };
    app.dropPoint[0] = 600;
    app.dropPoint[1] = 400; // the middle of the display, where the dialog stands
    app.framesSinceDrop = 0;
    frames.Frame();
    EXPECT_TRUE(app.droppedFiles.empty());
    EXPECT_EQ(app.status, "Portraits are kept at the school: sign in to add one.");
    EXPECT_EQ(app.pupilDialogMode, 1);
}

TEST_F(DemoPupilDialog, TakingAPupilOutKeepsTheSelectionOnTheSamePupils)
{
    struct Case {
        int remove;
        int current;
        std::vector<int> chosen;
        int expectedCurrent;
        std::vector<int> expectedChosen;
    } cases[] = {
        { 4, 4, { 0, 4 }, 3, { 0 } },       // the last pupil, current: the current one moves up
        { 1, 3, { 1, 2, 4 }, 3, { 1, 3 } }, // from the middle: those after it move down
        { 0, 0, {}, 0, {} },
        { 7, 2, { 2 }, 2, { 2 } },          // not a pupil of the class: nothing changes
        { -1, 2, { 2 }, 2, { 2 } },
    };
    for (const Case& c : cases) {
        app.openClass = test::MakeTestClass();
        app.batchChosen = { 1, 0, 1, 0, 1 };
        app.currentPupil = c.current;
        app.selectedPupils = c.chosen;
        const bool inClass = c.remove >= 0 && c.remove < 5;
        app.RemovePupilAt(c.remove);
        EXPECT_EQ(app.openClass.PupilCount(), inClass ? 4 : 5) << c.remove;
        EXPECT_EQ(app.openClass.reports.size(), size_t(app.openClass.PupilCount())) << c.remove;
        EXPECT_EQ(app.batchChosen.size(), size_t(app.openClass.PupilCount())) << c.remove;
        EXPECT_EQ(app.currentPupil, c.expectedCurrent) << c.remove;
        EXPECT_EQ(app.selectedPupils, c.expectedChosen) << c.remove;
    }
    // Typing pending in a section is committed before the pupils move, and editing ends.
    app.openClass = test::MakeTestClass();
    app.currentPupil = 2;
    app.BeginSectionEdit(0, 0);
    app.TypeText("Kind. ");
    ASSERT_TRUE(app.edit.typingPending);
    app.RemovePupilAt(0);
    EXPECT_FALSE(app.edit.editing);
    EXPECT_FALSE(app.edit.typingPending);
    // Cara was pupil 2 and is pupil 1 now, with her typing.
    EXPECT_EQ(app.openClass.pupils[1].forename, "Cara");
    EXPECT_EQ(app.openClass.reports[1].sections[0].text.rfind("Kind. ", 0), 0u);
}

// [SECTION] Signed in to the stand-in school server

class ServerPupilDialog : public test::SchoolAppTest {
protected:
    test::ImGuiContextScope imgui;
    DialogFrames frames { app };

    // The uploadstudent requests the stand-in received, oldest first.
    std::vector<json::Value> Uploads() const
    {
        std::vector<json::Value> uploads;
        for (const json::Value& entry : server.Log().items) {
            if (entry.Get("name").Text() == "uploadstudent")
                uploads.push_back(entry);
        }
        return uploads;
    }
    int PupilsNamed(const std::string& forename) const
    {
        int count = 0;
        for (const Pupil& pupil : app.openClass.pupils)
            count += pupil.forename == forename ? 1 : 0;
        return count;
    }
};

TEST_F(ServerPupilDialog, AddingWaitsForTheServerAndARefusalKeepsWhatWasTyped)
{
    SignIn(test::kStandInTeacher); // the deputy head, in her own class
    ASSERT_GT(app.openClass.classId, 0);
    const int before = app.openClass.PupilCount();
    ASSERT_TRUE(app.RunCommand("pupil.add", {}).ok);
    frames.Frames(2);
    ASSERT_TRUE(frames.Open());
    EXPECT_EQ(app.pupilDialog.serverForm.id, 0);
    EXPECT_EQ(app.pupilDialog.serverForm.form, app.openClass.classId);
    EXPECT_EQ(app.pupilDialog.serverForm.copies, 1);
    app.pupilDialog.serverForm.forename = "Zoe";
    app.pupilDialog.serverForm.surname = "Quinn";

    // Refused: the dialog stays open with the form as typed and says why.
    ASSERT_TRUE(server.Script(R"([{"request":"uploadstudent","error":"The school is being moved."}])"));
    ASSERT_TRUE(frames.Click("Add pupil/Add"));
    EXPECT_TRUE(app.pupilDialog.sending);
    ASSERT_TRUE(Pump([&] { return !app.adminBusy; }));
    frames.Frames(2);
    EXPECT_EQ(app.pupilDialogMode, 1);
    EXPECT_TRUE(frames.Open());
    EXPECT_FALSE(app.pupilDialog.sending);
    EXPECT_EQ(app.pupilDialog.serverForm.forename, "Zoe");
    EXPECT_NE(app.pupilDialog.error.find("It wasn't saved: "), std::string::npos);
    EXPECT_NE(app.status.find("It wasn't saved: "), std::string::npos);
    EXPECT_EQ(app.openClass.PupilCount(), before);

    // Sent again: the server has the pupil, the dialog closes and the class shows them.
    ASSERT_TRUE(frames.Click("Add pupil/Add"));
    ASSERT_TRUE(Pump([&] { return !app.adminBusy; }));
    frames.Frames(2);
    EXPECT_EQ(app.pupilDialogMode, 0);
    EXPECT_FALSE(frames.Open());
    // Without a known-as name the legal forename stands for it, and names the pupil.
    EXPECT_EQ(app.status, "Added Zoe Quinn.");
    std::vector<json::Value> uploads = Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    const json::Value& fields = uploads[1].Get("fields");
    EXPECT_EQ(fields.Get("proper").Text(), legacy::Base64Url("Zoe"));
    EXPECT_EQ(fields.Get("forename").Text(), legacy::Base64Url("Zoe"));
    EXPECT_EQ(fields.Get("surname").Text(), legacy::Base64Url("Quinn"));
    EXPECT_EQ(fields.Find("old"), nullptr);
    EXPECT_EQ(fields.Get("form").Text(), std::to_string(app.openClass.classId));
    EXPECT_EQ(PupilsNamed("Zoe"), 1);
    EXPECT_EQ(app.openClass.PupilCount(), before + 1);
}

TEST_F(ServerPupilDialog, ANewPupilsPronounsAreGuessedFromTheForenameFirstEntered)
{
    SignIn(test::kStandInTeacher);
    ASSERT_TRUE(app.RunCommand("pupil.add", {}).ok);
    frames.Frames(2);
    ASSERT_TRUE(frames.Open());
    legacy::Student& form = app.pupilDialog.serverForm;
    EXPECT_EQ(form.gender, 1); // a new record starts as She
    ASSERT_TRUE(frames.Click("Add pupil/Forename"));
    frames.Type("oliver");
    frames.Press(Key::Tab);
    EXPECT_EQ(form.forename, "Oliver");
    EXPECT_EQ(form.gender, 0);

    // The teacher's own choice afterwards stands when the name is changed later (to one the
    // built-in forenames give She).
    form.gender = 2;
    ASSERT_TRUE(frames.Click("Add pupil/Forename"));
    frames.Type("Grace");
    frames.Press(Key::Tab);
    EXPECT_NE(form.forename.find("Grace"), std::string::npos) << form.forename;
    EXPECT_EQ(form.gender, 2);

    // A name the built-in forenames don't know leaves the pronouns as they are.
    form.forename.clear();
    form.gender = 0;
    ASSERT_TRUE(frames.Click("Add pupil/Forename"));
    frames.Type("Alex");
    frames.Press(Key::Tab);
    EXPECT_EQ(form.forename, "Alex");
    EXPECT_EQ(form.gender, 0);
}

TEST_F(ServerPupilDialog, ChangingAPupilShowsTheDateOfBirthWithoutItsTime)
{
    SignIn(test::kStandInTeacher);
    json::Value tables = server.Tables();
    json::Value* students = tables.Find("students");
    ASSERT_NE(students, nullptr);
    for (json::Value& row : students->items)
        row.Set("dob", json::Value::MakeString("2017-02-12 00:00:00"));
    json::Value order = json::Value::MakeObject();
    order.Set("students", *students);
    ASSERT_TRUE(server.Load(json::Value::Dump(order)));
    bool reloaded = false;
    app.ReloadTables({ "getstudents" }, [&](bool) { reloaded = true; });
    ASSERT_TRUE(Pump([&] { return reloaded; }));

    int ben = -1;
    for (int i = 0; i < app.openClass.PupilCount(); ++i) {
        if (app.openClass.pupils[size_t(i)].forename == "Ben")
            ben = i;
    }
    ASSERT_GE(ben, 0);
    app.currentPupil = ben;
    ASSERT_TRUE(app.RunCommand("pupil.edit", {}).ok);
    frames.Frames(2);
    EXPECT_EQ(app.pupilDialog.serverForm.id, app.openClass.pupils[size_t(ben)].id);
    EXPECT_EQ(app.pupilDialog.serverForm.dob, "2017-02-12");
    app.pupilDialog.serverForm.surname = "Bowen-Smith";
    ASSERT_TRUE(frames.Click("Pupil details/Save"));
    ASSERT_TRUE(Pump([&] { return !app.adminBusy; }));
    frames.Frames(2);
    EXPECT_EQ(app.pupilDialogMode, 0);
    EXPECT_EQ(app.status, "Saved Ben Bowen-Smith.");
    std::vector<json::Value> uploads = Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].Get("fields").Get("old").Text(), std::to_string(app.pupilDialog.serverForm.id));
    EXPECT_EQ(uploads[0].Get("fields").Get("dob").Text(), "2017-02-12 00:00:00");
    EXPECT_EQ(app.openClass.pupils[size_t(app.currentPupil)].surname, "Bowen-Smith");
}

TEST_F(ServerPupilDialog, AnAdministratorIsAskedAboutAPupilWithNoClass)
{
    SignIn(test::kStandInAdmin);
    ASSERT_TRUE(app.IsAdministrator());
    ASSERT_TRUE(app.RunCommand("pupil.add", {}).ok);
    frames.Frames(2);
    app.pupilDialog.serverForm.form = 0;
    app.pupilDialog.serverForm.forename = "Nia";
    app.pupilDialog.serverForm.surname = "Owen";

    ASSERT_TRUE(frames.Click("Add pupil/Add"));
    frames.Frame();
    EXPECT_TRUE(frames.QuestionOpen());
    ASSERT_TRUE(frames.Click("No class?/No"));
    EXPECT_EQ(app.pupilDialogMode, 1);
    EXPECT_TRUE(frames.Open());
    EXPECT_TRUE(Uploads().empty());

    ASSERT_TRUE(frames.Click("Add pupil/Add"));
    ASSERT_TRUE(frames.Click("No class?/Yes"));
    ASSERT_TRUE(Pump([&] { return !app.adminBusy; }));
    frames.Frames(2);
    EXPECT_EQ(app.pupilDialogMode, 0);
    EXPECT_FALSE(frames.Open());
    ASSERT_EQ(Uploads().size(), 1u);
    EXPECT_EQ(Uploads()[0].Get("fields").Get("form").Text(), "0");
    EXPECT_EQ(app.status, "Added Nia Owen.");
}

TEST_F(ServerPupilDialog, WorkingOfflineNoPupilIsMadeOnThisComputerOnly)
{
    SignIn(test::kStandInTeacher);
    const int before = app.openClass.PupilCount();
    app.offline = true;
    // The dialog may already be open when the connection goes; its form can't be saved then.
    app.pupilDialogPupil = Pupil {};
    app.pupilDialogPupil.forename = "Zoe";
    app.pupilDialogPupil.surname = "Quinn";
    app.pupilDialogMode = 1;
    frames.Frames(2);
    ASSERT_TRUE(frames.Open());
    app.pupilDialog.serverForm.forename = "Zoe";
    app.pupilDialog.serverForm.surname = "Quinn";
    frames.Press(Key::Enter);
    ASSERT_TRUE(frames.Click("Add pupil/Add"));
    frames.Frames(2);
    EXPECT_EQ(app.openClass.PupilCount(), before);
    EXPECT_FALSE(app.undo.CanUndo());
    EXPECT_TRUE(Uploads().empty());
    EXPECT_EQ(app.pupilDialogMode, 1);
    EXPECT_FALSE(app.adminBusy);
}

TEST_F(ServerPupilDialog, ATeacherWithoutTheRightCantSend)
{
    SignIn(test::kStandInOtherTeacher);
    ASSERT_FALSE(app.CanChangePupils(1));
    app.pupilDialogPupil = Pupil {};
    app.pupilDialogMode = 1;
    frames.Frames(2);
    app.pupilDialog.serverForm.forename = "Zoe";
    app.pupilDialog.serverForm.surname = "Quinn";
    app.pupilDialog.serverForm.form = 2;
    ASSERT_TRUE(frames.Click("Add pupil/Add"));
    frames.Frames(2);
    EXPECT_TRUE(Uploads().empty());
    EXPECT_EQ(app.pupilDialogMode, 1);
}


TEST_F(ServerPupilDialog, APictureDroppedOnTheDialogBecomesThePortraitToSave)
{
    SignIn(test::kStandInTeacher);
    ASSERT_TRUE(app.RunCommand("pupil.add", {}).ok);
    frames.Frames(2);
    app.pupilDialog.serverForm.forename = "Zoe";
    app.pupilDialog.serverForm.surname = "Quinn";
    std::vector<unsigned char> pixels(8 * 10 * 4, 0x80);
    const std::filesystem::path file = home.Root() / "zoe at sports day.png";
    ASSERT_TRUE(WriteFileAtomic(file, EncodePng(pixels.data(), 8, 10, 8 * 4)));

    // Dropped outside the dialog, it is left for another window.
    app.droppedFiles = { file.string() };
    app.dropPoint[0] = 2;
    app.dropPoint[1] = 2;
    frames.Frame();
    EXPECT_EQ(app.droppedFiles.size(), 1u);
    // On the dialog, it is sent as a portrait named after the pupil and the file.
    app.dropPoint[0] = 600;
    app.dropPoint[1] = 400;
    frames.Frame();
    EXPECT_TRUE(app.droppedFiles.empty());
    EXPECT_EQ(app.status, "Sending the portrait...");
    ASSERT_TRUE(Pump([&] { return app.status != "Sending the portrait..."; }));
    EXPECT_EQ(app.status, "The portrait is in: Save to keep it.");
    EXPECT_NE(app.pupilDialog.serverForm.image, 0);
    bool sent = false;
    for (const json::Value& entry : server.Log().items) {
        if (entry.Get("name").Text() != "uploadimage")
            continue;
        sent = true;
        EXPECT_EQ(entry.Get("fields").Get("name").Text(), "Portrait - Zoe Quinn - zoe at sports day");
        EXPECT_EQ(entry.Get("fields").Get("imagetype").Text(), "3");
    }
    EXPECT_TRUE(sent);
    EXPECT_TRUE(Uploads().empty()); // the pupil waits for Add

    // A file that isn't a picture is refused and the portrait stays.
    const std::int32_t portrait = app.pupilDialog.serverForm.image;
    const std::filesystem::path text = home.Root() / "notes.txt";
    ASSERT_TRUE(WriteFileAtomic(text, "not a picture"));
    app.droppedFiles = { text.string() };
    frames.Frame();
    ASSERT_TRUE(Pump([&] { return app.status.rfind("The portrait wasn't added: ", 0) == 0; }));
    EXPECT_EQ(app.status, "The portrait wasn't added: that file isn't a picture this program can read (PNG, JPEG, BMP or GIF).");
    EXPECT_EQ(app.pupilDialog.serverForm.image, portrait);
}

}
