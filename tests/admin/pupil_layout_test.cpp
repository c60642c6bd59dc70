// The pupils list's layout change, headless, signed in to the stand-in school server: the
// words and question it asks with, the layouts each submenu offers, the menu for whom it is
// offered, and the runs themselves, one request at a time, going on past a refusal, pending
// typing saved before the first, and the pages following the new layouts.

#include "admin/pupil_layout.h"
#include "app/app.h"
#include "app/test_host.h"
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

// Fills in only what the menu's list of layouts is tested on: id, name and whether it is hidden.
// The other fields keep their defaults.
legacy::Profile Layout(std::int32_t id, const std::string& name, bool hidden)
{
    legacy::Profile profile;
    profile.id = id;
    profile.name = name;
    profile.hidden = hidden;
    return profile;
}

TEST(PupilLayoutWords, TheQuestionNamesThePupilsAndTheLayout)
{
    struct Case {
        size_t pupils;
        // Goes into the question as it stands, so a layout's name brings its own quotation marks,
        // while "their class's" has none.
        std::string layout;
        bool past;
        std::string question;
    };
    const Case cases[] = {
        { 1, "\"Infant report\"", false, "Set this pupil to \"Infant report\" layout?" },
        { 3, "their class's", false, "Set 3 pupils to their class's layout?" },
        { 2, "\"Old report\"", true, "Set the report of 2 pupils in Summer 2026 to the \"Old report\" layout?" },
        { 1, "\"Primary report\"", true, "Set the report of this pupil in Summer 2026 to the \"Primary report\" layout?" },
    };
    // The set's name is passed in every case, but only a question about a past set may show it.
    for (const Case& c : cases)
        EXPECT_EQ(LayoutChangeQuestion(c.pupils, c.layout, c.past, "Summer 2026"), c.question) << c.question;
    EXPECT_EQ(ChosenPupilsWords(1), "this pupil");
    EXPECT_EQ(ChosenPupilsWords(12), "12 pupils");
}

TEST(PupilLayoutWords, APastSetOffersHiddenLayoutsMarkedTheCurrentOneLeavesThemOut)
{
    // The ids run 1, 3, 2 on purpose: the labels expected below keep that order, so sorting the
    // items by id or by name would fail here.
    const std::vector<legacy::Profile> profiles { Layout(1, "Primary report", false), Layout(3, "Old report", true),
        Layout(2, "Infant report", false) };
    std::vector<std::string> labels;
    for (const LayoutMenuItem& item : LayoutMenuItems(profiles, true))
        labels.push_back(item.label);
    // ImGui shows nothing from "##" on but counts it in the item's identity, so the layout's id
    // there keeps two layouts of the same name apart.
    EXPECT_EQ(labels, (Strings { "Primary report##1", "Old report  (hidden)##3", "Infant report##2" }));
    labels.clear();
    for (const LayoutMenuItem& item : LayoutMenuItems(profiles, false))
        labels.push_back(item.label);
    EXPECT_EQ(labels, (Strings { "Primary report##1", "Infant report##2" }));
    // The item's name is the bare one, without the "(hidden)" mark or the id that its label
    // carries.
    EXPECT_EQ(LayoutMenuItems(profiles, true)[1].name, "Old report");
}

// The stand-in's school with two more layouts (one hidden) and a third pupil in class 1.
constexpr const char* kTables = R"({"profiles": [
  {"id": "1", "advanced": "0", "orientation": "0", "name": "Primary report", "sectionlist": "1S,1,,,,0,0,0,0:S,2,,,,0,0,0,0", "deleted_id": "0"},
  {"id": "2", "advanced": "0", "orientation": "0", "name": "Infant report", "sectionlist": "1S,1,,,,0,0,0,0", "deleted_id": "0"},
  {"id": "3", "advanced": "0", "orientation": "0", "name": "!Old report", "sectionlist": "1S,2,,,,0,0,0,0", "deleted_id": "0"}]})";

// The helpers look at a run from both ends: LayoutOf reads the program's own open class, while
// ServerDocumentLayout and the server's log and records show what arrived. A refused change must
// leave both as they were.
class PupilLayout : public test::SchoolAppTest {
protected:
    void SignInWithLayouts(const test::StandInTeacher& teacher = test::kStandInAdmin)
    {
        // Loaded before the sign-in, so that the program meets these layouts when it first reads
        // the school's tables. A failed assertion here leaves only this helper, which is why the
        // tests wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(server.Load(kTables));
        ASSERT_NO_FATAL_FAILURE(SignIn(teacher));
    }
    // The positions in the open class of the pupils with these ids.
    std::vector<int> Positions(std::initializer_list<std::int32_t> ids) const
    {
        // The positions come in the order of the ids asked for, not of the class, so in a test the
        // first position belongs to the first id. An id that isn't in the class adds nothing,
        // hence the size checks after the calls.
        std::vector<int> positions;
        for (std::int32_t id : ids) {
            for (int i = 0; i < app.openClass.PupilCount(); ++i) {
                if (app.openClass.pupils[size_t(i)].id == id)
                    positions.push_back(i);
            }
        }
        return positions;
    }
    // Waits until the run has ended and the class is open again with its final status.
    bool Settle(const std::string& status)
    {
        // Both conditions are needed: the requests go one at a time, so an empty queue alone
        // doesn't prove that the run is over. The status must match word for word, so a run that
        // ends with another message doesn't count as settled.
        return Pump([&] { return app.client->PendingCount() == 0 && app.status == status; });
    }
    std::string LayoutOf(std::int32_t pupilId) const
    {
        for (const Pupil& pupil : app.openClass.pupils) {
            if (pupil.id == pupilId)
                return pupil.layoutName;
        }
        return "(not in the class)";
    }
    // Taken just before an action and then given to LoggedNames or SentFields as the starting
    // point, so that the requests of signing in and opening the class are left out.
    size_t Logged() const { return server.Log().items.size(); }
    // The layout the stand-in keeps with report `id`.
    std::string ServerDocumentLayout(std::int32_t id) const
    {
        // Kept in a named value so that the tables live as long as the loop that walks through
        // them.
        const json::Value tables = server.Tables();
        for (const json::Value& document : tables.Get("documents").items) {
            if (document.Get("id").Text() == std::to_string(id))
                return document.Get("profile_id").Text();
        }
        return "(no such report)";
    }

    // The context menu's items offered at the top, drawn inside a window.
    Strings MenuItems()
    {
        // Each call has an ImGui context of its own, so a test can ask for the menu again after
        // signing in or changing the report set.
        test::ImGuiContextScope imgui;
        uimap::SetRecording(true);
        // Outside the window, so nothing is hovered and no submenu opens: only the top items are
        // listed.
        ImVec2 mouse { -100, -100 };
        test::DrawHeadlessFrame(ImVec2(1200, 800), mouse, [&] {
            // Of a size given, so that the window isn't hidden for its first frame to measure
            // itself (the map of controls lists nothing of a hidden window).
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            // The window's title becomes the first part of each control's name, as in
            // "Pupils/Sort".
            ImGui::Begin("Pupils");
            app.DrawPupilContextMenu();
            ImGui::End();
        });
        Strings items;
        for (const uimap::Control& control : test::ItemControls())
            items.push_back(control.name);
        uimap::SetRecording(false);
        return items;
    }
};

}

TEST_F(PupilLayout, ThreePupilsOneRefusedInTheMiddle)
{
    ASSERT_NO_FATAL_FAILURE(SignInWithLayouts());
    // Every class at once: the administrator's four pupils.
    app.ChooseClass(0);
    // Waiting for the count as well as the empty queue makes sure that the positions taken next
    // are those of the whole school's list and not of the class open before.
    ASSERT_TRUE(Pump([&] { return app.client->PendingCount() == 0 && app.openClass.PupilCount() == 4; }));
    const std::vector<int> three = Positions({ 1, 2, 3 });
    ASSERT_EQ(three.size(), 3u);
    // The first answered as usual, the second refused, the third as usual.
    ASSERT_TRUE(server.Script(R"([{"request": "uploadstudent", "delay_ms": 0},
        {"request": "uploadstudent", "error": "The pupil is locked."}])"));
    const size_t before = Logged();
    app.SetPupilsLayout(three, 2);
    EXPECT_EQ(app.status, "Setting the layout...");
    // The run's last message keeps the server's reason for the refusal, although the pupil after
    // it was accepted.
    ASSERT_TRUE(Settle("Not every pupil's layout was set: The pupil is locked."));
    // Three requests, not two: the refusal of the second doesn't stop the third.
    EXPECT_EQ(server.LoggedNames(before), (Strings { "uploadstudent", "uploadstudent", "uploadstudent" }));
    const std::vector<json::Value> sent = server.SentFields("uploadstudent", before);
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // "old" carries the pupil's id. The positions were asked for as 1, 2, 3, so request 0 is
        // for pupil 1 and request 2 for pupil 3.
        EXPECT_EQ(sent[i].Get("old").Text(), std::to_string(i + 1));
        EXPECT_EQ(sent[i].Get("profile").Text(), "2");
    }
    EXPECT_EQ(server.LiveRecord("students", "id", "1").Get("profile_id").Text(), "2");
    // The refused pupil still has 0, which stands for the class's layout, as the second run below
    // shows by setting it.
    EXPECT_EQ(server.LiveRecord("students", "id", "2").Get("profile_id").Text(), "0");
    EXPECT_EQ(server.LiveRecord("students", "id", "3").Get("profile_id").Text(), "2");
    // The program's own copy follows what was sent, and the pages follow it.
    EXPECT_EQ(LayoutOf(1), "Infant report");
    EXPECT_EQ(LayoutOf(3), "Infant report");
    EXPECT_NE(LayoutOf(2), "Infant report");

    // Back to the class's layout, all three this time.
    app.SetPupilsLayout(three, 0);
    // This status differs from the first run's, so the wait can't be satisfied by the message left
    // from before. The scripted answers are used up, and pupil 2 is now accepted too.
    ASSERT_TRUE(Settle("The layout is set."));
    for (const char* id : { "1", "2", "3" })
        EXPECT_EQ(server.LiveRecord("students", "id", id).Get("profile_id").Text(), "0") << id;
}

TEST_F(PupilLayout, PendingTypingIsSavedBeforeTheFirstPupilIsSent)
{
    ASSERT_NO_FATAL_FAILURE(SignInWithLayouts());
    const std::vector<int> amy = Positions({ 1 });
    ASSERT_EQ(amy.size(), 1u);
    ASSERT_TRUE(app.SetSectionText(amy[0], 0, "Amy reads with real enjoyment.", "Typing"));
    // Without something unsaved at this point, the order checked below would prove nothing.
    ASSERT_TRUE(app.HasUnsavedSections());
    const size_t before = Logged();
    app.SetPupilsLayout(amy, 2);
    ASSERT_TRUE(Settle("The layout is set."));
    const Strings names = server.LoggedNames(before);
    const auto save = std::find(names.begin(), names.end(), "saveparagraph");
    const auto upload = std::find(names.begin(), names.end(), "uploadstudent");
    // Both must be found before their places are compared, because a missing name would give the
    // end of the list as its place.
    ASSERT_NE(save, names.end());
    ASSERT_NE(upload, names.end());
    // Compares the first of each: the text must reach the server before the pupil's record does.
    EXPECT_LT(save - names.begin(), upload - names.begin());
    EXPECT_FALSE(app.HasUnsavedSections());
}

TEST_F(PupilLayout, PupilsNoLongerInTheTableArePassedOverWithoutAMessage)
{
    ASSERT_NO_FATAL_FAILURE(SignInWithLayouts());
    // Taken while both pupils are still in the table. The open class has a list of its own, so the
    // erasing below leaves these positions valid and the run meets a pupil whose record is gone.
    const std::vector<int> two = Positions({ 1, 2 });
    ASSERT_EQ(two.size(), 2u);
    // Pupil 1 has gone from the program's table since the class was opened.
    app.schoolRecord.students.erase(std::remove_if(app.schoolRecord.students.begin(), app.schoolRecord.students.end(),
                                        [](const legacy::Student& s) { return s.id == 1; }),
        app.schoolRecord.students.end());
    const size_t before = Logged();
    app.SetPupilsLayout(two, 2);
    // The plain words of success, though only one of the two pupils was sent: a missing record
    // isn't counted as a refusal.
    ASSERT_TRUE(Settle("The layout is set."));
    const std::vector<json::Value> sent = server.SentFields("uploadstudent", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("old").Text(), "2");
}

TEST_F(PupilLayout, APastReportSetsReportsGetTheLayoutOneUpdateEach)
{
    ASSERT_NO_FATAL_FAILURE(SignInWithLayouts());
    // Spring 2026 (set 2) is a past set; its reports have layout 1.
    app.ChooseReportSet(2);
    // The set's id is part of the wait because the queue alone doesn't show which set is open.
    ASSERT_TRUE(Pump([&] { return app.client->PendingCount() == 0 && app.openClass.reportSetId == 2; }));
    ASSERT_TRUE(app.openClass.past);
    const std::vector<int> two = Positions({ 1, 2 });
    ASSERT_EQ(two.size(), 2u);
    // The reports' ids are noted before the run, since the class is opened again by its end. One
    // position serves for both the pupil and the pupil's report.
    std::vector<std::int32_t> documents;
    for (int position : two)
        documents.push_back(app.openClass.reports[size_t(position)].document);
    // Only the first update is refused, so the second shows that this run also goes on.
    ASSERT_TRUE(server.Script(R"([{"request": "updatedocument", "error": "That report is locked."}])"));
    const size_t before = Logged();
    app.ForcePastLayout(two, 3);
    EXPECT_EQ(app.status, "Setting the past report's layout...");
    ASSERT_TRUE(Settle("Not every report's layout was set: That report is locked.")) << app.status;
    const std::vector<json::Value> sent = server.SentFields("updatedocument", before);
    ASSERT_EQ(sent.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(sent[i].Get("doc").Text(), std::to_string(documents[i]));
        // "report" is the report set, here 2, while "doc" is the one pupil's report within it.
        EXPECT_EQ(sent[i].Get("report").Text(), "2");
        EXPECT_EQ(sent[i].Get("profile").Text(), "3");
    }
    // The refused report keeps layout 1 and the next one gets 3.
    EXPECT_EQ(ServerDocumentLayout(documents[0]), "1");
    EXPECT_EQ(ServerDocumentLayout(documents[1]), "3");
    EXPECT_EQ(LayoutOf(2), "Old report");
    EXPECT_NE(LayoutOf(1), "Old report");
}

TEST_F(PupilLayout, OnlyTheAdministratorIsOfferedLayoutsTheSortMenuIsAlwaysThere)
{
    // Not signed in.
    EXPECT_EQ(MenuItems(), (Strings { "Pupils/Sort" }));
    // A teacher who is signed in gets the same menu as nobody at all, so being signed in isn't
    // enough.
    ASSERT_NO_FATAL_FAILURE(SignInWithLayouts(test::kStandInTeacher));
    EXPECT_EQ(MenuItems(), (Strings { "Pupils/Sort" }));
}

TEST_F(PupilLayout, TheAdministratorGetsTheCurrentOrThePastSetsSubmenu)
{
    ASSERT_NO_FATAL_FAILURE(SignInWithLayouts());
    EXPECT_EQ(MenuItems(), (Strings { "Pupils/Sort", "Pupils/Set layout to" }));
    app.ChooseReportSet(2);
    ASSERT_TRUE(Pump([&] { return app.client->PendingCount() == 0 && app.openClass.reportSetId == 2; }));
    // The past set's submenu takes the place of the current one's; the two are never offered
    // together here.
    EXPECT_EQ(MenuItems(), (Strings { "Pupils/Sort", "Pupils/Force the past report's layout to" }));
}

TEST_F(PupilLayout, ThePupilsWithoutAReportInThePastSetAreToldSoAndNothingIsSent)
{
    ASSERT_NO_FATAL_FAILURE(SignInWithLayouts());
    app.ChooseReportSet(2);
    ASSERT_TRUE(Pump([&] { return app.client->PendingCount() == 0 && app.openClass.reportSetId == 2; }));
    const std::vector<int> amy = Positions({ 1 });
    ASSERT_EQ(amy.size(), 1u);
    // A document id of 0 means that the pupil has no report in the set.
    app.openClass.reports[size_t(amy[0])].document = 0;
    const size_t before = Logged();
    app.ForcePastLayout(amy, 2);
    // Checked without pumping: the refusal comes within the call itself, before any request could
    // go out.
    EXPECT_EQ(app.status, "Those pupils have no report in this report set.");
    EXPECT_EQ(Logged(), before);
}

// The confirmation, opened by a choice in the menu, answered "Set it" or "Cancel".
TEST_F(PupilLayout, TheConfirmationAsksWithTheChoiceAndSetItRunsIt)
{
    ASSERT_NO_FATAL_FAILURE(SignInWithLayouts());
    const std::vector<int> amy = Positions({ 1 });
    test::ImGuiContextScope imgui;
    uimap::SetRecording(true);
    ImVec2 mouse { -100, -100 };
    std::string question;
    // The mouse is captured by reference, so when ClickMapped moves it the next frame sees the new
    // place. RunPosted then carries out what the drawing put off until after the frame.
    auto frame = [&] {
        test::DrawHeadlessFrame(ImVec2(1200, 800), mouse, [&] { app.DrawSetLayoutPopup(); });
        app.RunPosted();
    };
    app.AskLayoutChange(amy, 2, "\"Infant report\"", false);
    // A newer choice replaces one that wasn't confirmed.
    app.AskLayoutChange(amy, 0, "their class's", false);
    // Two frames, because a window that is still measuring itself is hidden in its first and the
    // map of controls lists nothing of it.
    frame();
    frame();
    // The question's own text is the control's name, so finding it proves that the second choice,
    // not "Infant report", is being asked about.
    ASSERT_TRUE(uimap::Find("Change the layout?/Set this pupil to their class's layout?").has_value());
    ASSERT_TRUE(test::ClickMapped("Change the layout?/Cancel", mouse, frame));
    // One more frame, so that the map is drawn afresh without the closed popup.
    frame();
    EXPECT_FALSE(uimap::Find("Change the layout?/Cancel").has_value());
    EXPECT_EQ(server.SentFields("uploadstudent").size(), 0u);

    app.AskLayoutChange(amy, 2, "\"Infant report\"", false);
    frame();
    frame();
    ASSERT_TRUE(uimap::Find("Change the layout?/Set this pupil to \"Infant report\" layout?").has_value());
    ASSERT_TRUE(test::ClickMapped("Change the layout?/Set it", mouse, frame));
    // The click only starts the run; the server's record is read once the run has settled.
    ASSERT_TRUE(Settle("The layout is set."));
    EXPECT_EQ(server.LiveRecord("students", "id", "1").Get("profile_id").Text(), "2");
    uimap::SetRecording(false);
}
