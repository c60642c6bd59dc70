// The Report sets, Classes and Subjects windows drawn headless, their controls clicked by
// name, signed in to the stand-in school server as the administrator: each change one request
// in the writers' order and forms, then its table read again; the record chosen by name after
// a save; hiding with the "!" of the stored name; deleting asked first and refused for the
// current report set, a class with pupils and a subject a layout uses; a dropped class photo;
// a built-in subject renamed through the school's vsubjects and back; what the stand-in
// refuses as the school server does.

#include "admin/admin_form.h"
#include "admin/record_pickers.h"
#include "admin/school_structure.h"
#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "foundation/files.h"
#include "school/request_fields.h"
#include "support/mapped_click.h"
#include "support/school_app.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"
#include "writing/picture_upload.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace qm;

namespace {

// Drives the record windows as a user would: Open signs in and opens one, Frame draws them, Click
// and Shown work on the controls the last frame recorded by name, and Settle waits for the
// server's answers. Tests also write into app.adminForm directly where typing would be needed.
// Such an edit shows in the next frame, and Shown and Settle draw one themselves. gtest builds a
// new fixture for each test, so no window, server log or record carries over.
class StructureWindows : public test::MappedSchoolAppTest {
protected:
    // Signs the administrator in, `tables` (a /control/load order) loaded first, and opens
    // record window `window`.
    void Open(int window, const std::string& tables = "")
    {
        if (!tables.empty())
            ASSERT_TRUE(server.Load(tables));
        // A fatal assertion only returns from the function it is in, so the sign-in is wrapped
        // here and each test wraps Open the same way. Otherwise a failed sign-in would go on to
        // click in a window that never opened.
        ASSERT_NO_FATAL_FAILURE(SignIn(test::kStandInAdmin));
        OpenAdminWindow(app, window);
        Frame();
    }

    void Frame()
    {
        // All three windows are drawn in each frame, whichever was opened, so one helper serves
        // every test and a window that opened by mistake would show up too.
        test::DrawHeadlessFrame(ImVec2(1400, 900), mouse, [this] {
            app.DrawReportSetsAdmin();
            app.DrawClassesAdmin();
            app.DrawSubjectsAdmin();
        });
        // Posted work runs after the drawing, so what it changes in the form or the lists is seen
        // in the next frame and not in this one.
        app.RunPosted();
    }
    bool Click(const std::string& name) { return test::ClickMapped(name, mouse, [this] { Frame(); }); }
    // Draws before it looks, so the answer fits edits a test has just written into the form. It
    // also runs posted work, so it isn't a mere query: a reply waiting to be handled may be
    // handled here.
    bool Shown(const std::string& name)
    {
        Frame();
        return uimap::Find(name).has_value();
    }
    // Waits until every change sent has ended and its tables are read, then draws a frame.
    bool Settle()
    {
        // adminBusy covers a write together with the table read that follows it, and the pending
        // count covers whatever else the client has out. The result is kept before the frame is
        // drawn, so a wait that failed is still reported to the caller.
        const bool settled = Pump([&] { return !app.adminBusy && app.client->PendingCount() == 0; });
        Frame();
        return settled;
    }
    // Clicks `name` and waits for what it sent.
    bool ClickAndSettle(const std::string& name) { return Click(name) && Settle(); }

    // A position in the server's log. Taken before an action and given to Names or Sent as `from`,
    // it leaves out the sign-in's requests and those of earlier steps; 0 takes in the whole log.
    size_t Logged() const { return server.Log().items.size(); }
    std::vector<std::string> Names(size_t from) const { return server.LoggedNames(from); }
    std::vector<json::Value> Sent(const std::string& name, size_t from) const { return server.SentFields(name, from); }

    // The request's own fields, after the credential fields, in the order sent.
    static std::vector<std::string> OwnKeys(const json::Value& fields)
    {
        // Keeps the order of the fields, since the tests compare it and the server refuses fields
        // in the wrong order. For example username, password, check, name, layout gives name,
        // layout.
        std::vector<std::string> keys;
        for (const std::string& key : fields.keys) {
            if (key != "username" && key != "password" && key != "check")
                keys.push_back(key);
        }
        return keys;
    }

    template <typename Record>
    static const Record* Find(const std::vector<Record>& records, std::int32_t id)
    {
        // The pointer leads into the vector itself, so it holds only until that table is read
        // again. The tests look a record up afresh after each save for this reason. Null means
        // that no record has the id.
        const auto found = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
        return found == records.end() ? nullptr : &*found;
    }

    // Built with the fixture, before SetUp runs, so ImGui has its context before the first frame
    // is drawn.
    test::ImGuiContextScope imgui;
    // Starts outside the 1400 by 900 display, so no control is under the mouse until a click moves
    // it.
    ImVec2 mouse { -100, -100 };
};

using Strings = std::vector<std::string>;

// [SECTION] Report sets

TEST_F(StructureWindows, AReportSetIsAddedGivenItsSeasonHiddenAndShownAgain)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminReports));
    EXPECT_TRUE(Shown("Report sets/row/Summer 2026"));
    EXPECT_TRUE(Shown("Report sets/row/Spring 2026"));
    // Stored as "!Trial set": hidden, under its name without the mark.
    EXPECT_FALSE(Shown("Report sets/row/Trial set"));
    // With no set chosen and none being added there is no form, so its name box isn't drawn. After
    // Add it is.
    EXPECT_FALSE(Shown("Report sets/Name"));

    ASSERT_TRUE(Click("Report sets/Add"));
    EXPECT_TRUE(app.adminForm.adding);
    ASSERT_TRUE(Shown("Report sets/Name"));
    app.adminForm.reportSet.name = "Spring 2027";
    size_t before = Logged();
    ASSERT_TRUE(ClickAndSettle("Report sets/Save"));
    // A save is two requests: the write, then the whole table read back. What the window and the
    // school record show afterwards is therefore the server's copy and not the form's.
    EXPECT_EQ(Names(before), (Strings { "uploadreport", "getreports" }));
    std::vector<json::Value> sent = Sent("uploadreport", before);
    ASSERT_EQ(sent.size(), 1u);
    // No "old" for a new set, and the season left alone is the classes' summer layout.
    EXPECT_EQ(OwnKeys(sent[0]), (Strings { "name", "layout" }));
    EXPECT_EQ(sent[0].Get("name").Text(), "Spring 2027");
    EXPECT_EQ(sent[0].Get("layout").Text(), "0");
    EXPECT_EQ(app.adminMessage, "Saved.");
    EXPECT_FALSE(app.adminForm.adding);
    EXPECT_EQ(app.adminForm.chosenId, 4);
    ASSERT_NE(Find(app.schoolRecord.reports, 4), nullptr);
    EXPECT_TRUE(Shown("Report sets/row/Spring 2027"));

    ASSERT_TRUE(Click("Report sets/Winter"));
    before = Logged();
    ASSERT_TRUE(ClickAndSettle("Report sets/Save"));
    sent = Sent("uploadreport", before);
    ASSERT_EQ(sent.size(), 1u);
    // The form now holds a stored set, so the same button sends its id as "old" and changes set 4
    // instead of making another. The untouched name goes along, because the write carries the
    // whole record.
    EXPECT_EQ(OwnKeys(sent[0]), (Strings { "old", "name", "layout" }));
    EXPECT_EQ(sent[0].Get("old").Text(), "4");
    EXPECT_EQ(sent[0].Get("layout").Text(), "2");
    EXPECT_EQ(server.LiveRecord("reports", "id", "4").Get("layout_id").Text(), "2");
    EXPECT_EQ(Find(app.schoolRecord.reports, 4)->layout, 2);

    // Hidden: stored with its "!", read back hidden; it leaves the list but stays in the form.
    before = Logged();
    ASSERT_TRUE(ClickAndSettle("Report sets/Hide"));
    EXPECT_EQ(Names(before), (Strings { "uploadreport", "getreports" }));
    sent = Sent("uploadreport", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("name").Text(), "!Spring 2027");
    // Hiding is an ordinary save of the whole record, so the winter layout has to go with it. Were
    // it left at 0, hiding the set would also change its season.
    EXPECT_EQ(sent[0].Get("layout").Text(), "2");
    EXPECT_EQ(server.LiveRecord("reports", "id", "4").Get("name").Text(), "!Spring 2027");
    // For report sets the mark is taken off on reading and becomes a flag, so "!Spring 2027" is
    // held as the name "Spring 2027" with hidden set. Own subjects differ: they keep the mark in
    // the name.
    EXPECT_TRUE(Find(app.schoolRecord.reports, 4)->hidden);
    EXPECT_EQ(Find(app.schoolRecord.reports, 4)->name, "Spring 2027");
    EXPECT_TRUE(app.adminForm.reportSet.hidden);
    EXPECT_FALSE(Shown("Report sets/row/Spring 2027"));
    EXPECT_TRUE(Shown("Report sets/Name"));
    EXPECT_TRUE(Shown("Report sets/Unhide"));

    ASSERT_TRUE(Click("Report sets/Show hidden"));
    EXPECT_TRUE(Shown("Report sets/row/Spring 2027"));
    EXPECT_TRUE(Shown("Report sets/row/Trial set"));
    before = Logged();
    ASSERT_TRUE(ClickAndSettle("Report sets/Unhide"));
    sent = Sent("uploadreport", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("name").Text(), "Spring 2027");
    EXPECT_FALSE(Find(app.schoolRecord.reports, 4)->hidden);
    EXPECT_TRUE(Shown("Report sets/Hide"));
}

// Goes through each way out of the delete popup: Cancel, "Hide it", Escape and Delete. Only "Hide
// it" and Delete may send anything, and for the current set, id 1, not even a direct call may.
TEST_F(StructureWindows, DeletingAReportSetAsksFirstAndNeverTakesTheCurrentOne)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminReports));
    const size_t start = Logged();

    // The current set: the popup says why, and offers only Cancel.
    ASSERT_TRUE(Click("Report sets/row/Summer 2026"));
    ASSERT_TRUE(Click("Report sets/Delete"));
    EXPECT_TRUE(Shown("Delete report set?/Cancel"));
    EXPECT_FALSE(Shown("Delete report set?/Delete"));
    EXPECT_FALSE(Shown("Delete report set?/Hide it"));
    ASSERT_TRUE(Click("Delete report set?/Cancel"));
    EXPECT_EQ(app.adminForm.deleteId, 0);
    EXPECT_FALSE(Shown("Delete report set?/Cancel"));
    // Even asked for directly, it isn't sent.
    app.adminForm.deleteId = 1;
    // The popup offers no Delete for this set, so the method is called with the id set by hand.
    // This shows that the method refuses by itself. `start` was taken before the first click, so
    // the check covers the popup steps as well.
    app.DeleteReportSet();
    EXPECT_EQ(Names(start), Strings {});

    // "Hide it" hides instead.
    ASSERT_TRUE(Click("Report sets/row/Spring 2026"));
    ASSERT_TRUE(Click("Report sets/Delete"));
    size_t before = Logged();
    ASSERT_TRUE(ClickAndSettle("Delete report set?/Hide it"));
    EXPECT_EQ(Names(before), (Strings { "uploadreport", "getreports" }));
    std::vector<json::Value> sent = Sent("uploadreport", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0]), (Strings { "old", "name", "layout" }));
    EXPECT_EQ(sent[0].Get("old").Text(), "2");
    EXPECT_EQ(sent[0].Get("name").Text(), "!Spring 2026");
    EXPECT_EQ(sent[0].Get("layout").Text(), "1");
    EXPECT_FALSE(Shown("Delete report set?/Cancel"));
    // The hidden set has left the list but is still the chosen one, so the Delete clicks below
    // work on it without a row being chosen again.
    EXPECT_TRUE(Shown("Report sets/Unhide"));

    // Escape closes the popup and sends nothing.
    ASSERT_TRUE(Click("Report sets/Delete"));
    ASSERT_TRUE(Shown("Delete report set?/Delete"));
    // Not taken again before the real delete below. The comparison there expects deletereport as
    // the first request from this point, so anything sent by Escape would make it fail.
    before = Logged();
    // The key goes down in one frame and up in the next. Without the release it would still count
    // as held when the popup is opened again.
    ui::AddKeyEvent(ui::Key::Escape, true);
    Frame();
    ui::AddKeyEvent(ui::Key::Escape, false);
    Frame();
    EXPECT_FALSE(Shown("Delete report set?/Delete"));
    EXPECT_EQ(app.adminForm.deleteId, 0);

    // Delete: the set goes, and nothing is chosen.
    ASSERT_TRUE(Click("Report sets/Delete"));
    ASSERT_TRUE(ClickAndSettle("Delete report set?/Delete"));
    EXPECT_EQ(Names(before), (Strings { "deletereport", "getreports" }));
    sent = Sent("deletereport", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0]), Strings { "old" });
    EXPECT_EQ(sent[0].Get("old").Text(), "2");
    EXPECT_EQ(app.adminForm.chosenId, 0);
    EXPECT_EQ(Find(app.schoolRecord.reports, 2), nullptr);
    EXPECT_TRUE(server.LiveRecord("reports", "id", "2").Get("id").Text().empty());
    EXPECT_FALSE(Shown("Report sets/Name"));
}

// Choosing by name can land on a record other than the one saved. This pins the rule for equal
// names: the last in the table wins, and the form is filled from that one.
TEST_F(StructureWindows, AfterASaveTheLastRecordOfTheSavedNameIsChosen)
{
    // Two sets named "Autumn", and one more made by the save of a new one.
    const std::string tables = R"({"reports": [
        {"id": "1", "layout_id": "0", "name": "Summer 2026", "documents": "", "deleted_id": "0"},
        {"id": "4", "layout_id": "0", "name": "Autumn", "documents": "", "deleted_id": "0"},
        {"id": "5", "layout_id": "1", "name": "Autumn", "documents": "", "deleted_id": "0"}]})";
    ASSERT_NO_FATAL_FAILURE(Open(kAdminReports, tables));
    ASSERT_TRUE(Click("Report sets/row/Autumn")); // the first of them
    EXPECT_EQ(app.adminForm.chosenId, 4);
    ASSERT_TRUE(ClickAndSettle("Report sets/Save"));
    // Reads the whole log and takes the last upload, which is the save just made. It went to set
    // 4, the one chosen, although the form then moves on to set 5.
    EXPECT_EQ(Sent("uploadreport", 0).back().Get("old").Text(), "4");
    EXPECT_EQ(app.adminForm.chosenId, 5);
    // Set 4 has layout 0 and set 5 has layout 1, so the 1 shows that the form's fields, and not
    // just the chosen id, come from the last "Autumn".
    EXPECT_EQ(app.adminForm.reportSet.layout, 1);

    ASSERT_TRUE(Click("Report sets/Add"));
    app.adminForm.reportSet.name = "Autumn";
    ASSERT_TRUE(ClickAndSettle("Report sets/Save"));
    EXPECT_EQ(app.adminForm.chosenId, 6);
    EXPECT_FALSE(app.adminForm.adding);
}

// A refused write ends there: no table is read back, the school record keeps "Spring 2026", and
// the form keeps the typed "Spring term" with set 2 still chosen, so the user can save again
// without retyping.
TEST_F(StructureWindows, AFailedSaveKeepsTheFormAndSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminReports));
    ASSERT_TRUE(Click("Report sets/row/Spring 2026"));
    app.adminForm.reportSet.name = "Spring term";
    ASSERT_TRUE(server.Script(R"([{"request": "uploadreport", "error": "the report sets are locked"}])"));
    const size_t before = Logged();
    ASSERT_TRUE(ClickAndSettle("Report sets/Save"));
    EXPECT_EQ(Names(before), Strings { "uploadreport" });
    EXPECT_EQ(app.adminMessage, "It wasn't saved: the report sets are locked");
    EXPECT_EQ(app.adminForm.reportSet.name, "Spring term");
    EXPECT_EQ(app.adminForm.chosenId, 2);
    EXPECT_EQ(Find(app.schoolRecord.reports, 2)->name, "Spring 2026");
}

TEST_F(StructureWindows, TheStandInRefusesWritesNotInTheServersForm)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminReports));
    using Fields = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        Fields fields;
        const char* answer; // "ok" or the refusal
    };
    // The cases run in order on one server, and what an accepted write made stays for the later
    // ones. The refused values lie just outside the rule: layout 3 is one past the last, " 1" has
    // a blank before its digit, and "!" is a hidden mark with no name behind it. Subject -27 is
    // built in, so the server has no record of it to delete.
    const Case cases[] = {
        { "uploadreport", { { "name", "Autumn" }, { "layout", "1" } }, "ok" },
        { "uploadreport", { { "layout", "1" }, { "name", "Autumn" } }, "refused: The report set came in the wrong order." },
        { "uploadreport", { { "name", "Autumn" }, { "layout", "3" } }, "refused: A report set's layout is 0 (summer), 1 (spring) or 2 (winter)." },
        { "uploadreport", { { "name", "Autumn" }, { "layout", " 1" } }, "refused: The report set's layout isn't a number." },
        { "uploadreport", { { "name", "!" }, { "layout", "0" } }, "refused: A report set needs a name." },
        { "uploadreport", { { "old", "77" }, { "name", "Autumn" }, { "layout", "0" } }, "refused: No such report set." },
        { "deletereport", { { "old", "1" } }, "refused: That is the school's current report set." },
        { "deletereport", { { "old", "77" } }, "refused: No such report set." },
        { "uploadform", { { "name", "Class 9" }, { "profile", "1" }, { "profile1", "0" }, { "profile2", "0" }, { "next", "0" },
                            { "year", "-2" }, { "image", "0" }, { "matched", "" } }, "ok" },
        { "uploadform", { { "name", "Class 9" }, { "profile", "1" }, { "profile1", "0" }, { "profile2", "0" }, { "next", "0" },
                            { "year", "-2" }, { "image", "0" } }, "refused: The class came in the wrong order." },
        { "uploadform", { { "name", "Class 9" }, { "profile", "8" }, { "profile1", "0" }, { "profile2", "0" }, { "next", "0" },
                            { "year", "1" }, { "image", "0" }, { "matched", "" } }, "refused: The class's profile isn't one of the school's." },
        { "uploadform", { { "old", "4" }, { "name", "Removed class" }, { "profile", "1" }, { "profile1", "0" }, { "profile2", "0" },
                            { "next", "0" }, { "year", "1" }, { "image", "0" }, { "matched", "" } }, "refused: No such class." },
        { "deleteform", { { "old", "4" } }, "refused: No such class." },
        { "uploadsubject", { { "name", "Latin" }, { "bank", "" } }, "ok" },
        { "uploadsubject", { { "bank", "" }, { "name", "Latin" } }, "refused: The subject came in the wrong order." },
        { "uploadsubject", { { "name", "  " }, { "bank", "" } }, "refused: A subject needs a name." },
        { "deletesubject", { { "old", "4" } }, "refused: No such subject." },
        { "deletesubject", { { "old", "-27" } }, "refused: No such subject." },
    };
    for (const Case& c : cases) {
        // Several cases share a request name, so the position in the table is added to tell them
        // apart in a failure. It is right only because `c` is a reference into the array.
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(&c - cases));
        legacy::Request request = app.NewRequest();
        // Added in the order listed, after the credential fields. The order is itself under test,
        // so the fields mustn't be sorted or gathered in a map on the way.
        for (const auto& [key, value] : c.fields)
            request.Add(key, value);
        const size_t before = Logged();
        bool called = false;
        app.AdminWrite(c.name, request, {}, [&](bool, const std::string&) { called = true; });
        ASSERT_TRUE(Pump([&] { return called; }));
        const std::vector<json::Value> logged = server.Logged(c.name, before);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].Get("answer").Text(), c.answer);
    }
    // Each write is the administrator's alone.
    App teacher;
    // A second program with a settings file of its own, so its sign-in doesn't mix with the
    // administrator's, who stays signed in as `app`.
    test::PointAtSchoolServer(teacher, server, host, home.ConfigHome() / "Slatewise" / "teacher.ini");
    teacher.signInPassword = test::kStandInTeacher.password;
    teacher.StartServerSignIn(test::kStandInTeacher.login);
    ASSERT_TRUE(test::PumpApps(host, seen, { &teacher }, [&] { return !teacher.busy; }));
    ASSERT_TRUE(teacher.signedInToSchool) << teacher.signInError;
    for (const char* name : { "uploadreport", "deleteform", "uploadsubject" }) {
        legacy::Request request = teacher.NewRequest();
        // This one field is no complete report set or subject. That the answer is still about the
        // administrator shows that who is asking is checked before the form of the request.
        request.Add("old", "2");
        const size_t before = Logged();
        bool called = false;
        // Sent through the client itself and not through AdminWrite, so it is the server's refusal
        // that is tested and not one made in the program.
        teacher.client->Send(name, request.Body(), true, [&](const legacy::Reply&) { called = true; });
        ASSERT_TRUE(test::PumpApps(host, seen, { &teacher }, [&] { return called; }));
        const std::vector<json::Value> logged = server.Logged(name, before);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].Get("answer").Text().rfind("refused: Only the school's administrator can change", 0), 0u)
            << logged[0].Get("answer").Text();
    }
    teacher.client->Stop();
}

TEST_F(StructureWindows, AReplyForAnEarlierOpeningLeavesTheFormAlone)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminReports));
    ASSERT_TRUE(Click("Report sets/Add"));
    app.adminForm.reportSet.name = "Autumn 2027";
    // Click, not ClickAndSettle: the save has to be still out when the window is opened again, or
    // there would be no late reply to test.
    ASSERT_TRUE(Click("Report sets/Save"));
    // Opened afresh from the menu while the save is out.
    OpenAdminWindow(app, kAdminReports);
    ASSERT_TRUE(Settle());
    // The late reply is kept from the form only. The save itself goes through, and the table read
    // after it still fills the list, so the new set has its row although it isn't chosen and no
    // message appears.
    EXPECT_NE(server.LiveRecord("reports", "name", "Autumn 2027").Get("id").Text(), "");
    EXPECT_EQ(app.adminForm.chosenId, 0);
    EXPECT_FALSE(app.adminForm.adding);
    EXPECT_EQ(app.adminMessage, "");
    EXPECT_TRUE(Shown("Report sets/row/Autumn 2027"));
}

TEST_F(StructureWindows, TheWindowsAreTheAdministratorsAlone)
{
    // Signs in here because Open signs in the administrator. For a teacher, OpenAdminWindow must
    // leave no window open, and the frame drawn after it must have no control at all.
    ASSERT_NO_FATAL_FAILURE(SignIn(test::kStandInTeacher));
    for (int window : { kAdminReports, kAdminClasses, kAdminSubjects }) {
        SCOPED_TRACE(window);
        OpenAdminWindow(app, window);
        Frame();
        EXPECT_EQ(app.adminForm.window, kAdminNone);
        EXPECT_TRUE(test::ItemControls().empty());
    }
}

// [SECTION] Classes

TEST_F(StructureWindows, AClassIsAddedWithItsYearLayoutsNextClassAndOtherNames)
{
    // Three layouts, so that the class's three layout fields can each hold a different id. With
    // equal ids, two fields swapped on the way to the server would go unnoticed.
    const std::string tables = R"({"profiles": [
        {"id": "1", "advanced": "0", "orientation": "0", "name": "Primary report", "sectionlist": "1S,1,,,,0,0,0,0", "deleted_id": "0"},
        {"id": "2", "advanced": "0", "orientation": "0", "name": "Spring report", "sectionlist": "1S,2,,,,0,0,0,0", "deleted_id": "0"},
        {"id": "3", "advanced": "0", "orientation": "0", "name": "Winter report", "sectionlist": "1S,3,,,,0,0,0,0", "deleted_id": "0"}]})";
    ASSERT_NO_FATAL_FAILURE(Open(kAdminClasses, tables));
    EXPECT_TRUE(Shown("Classes/row/Class 3"));
    EXPECT_FALSE(Shown("Classes/row/Old class"));
    EXPECT_FALSE(Shown("Classes/row/Removed class"));

    ASSERT_TRUE(Click("Classes/Add"));
    EXPECT_EQ(app.adminForm.form.year, 1);
    // A reference to the window's own copy, so these lines edit what Save sends. It still refers
    // to that copy after the save, when the copy holds class 5, which is why the year can be
    // changed through it further down.
    legacy::Form& form = app.adminForm.form;
    form.name = "Class 5";
    form.year = 5;
    form.profile = 1;
    form.profile1 = 2;
    form.profile2 = 3;
    form.next = 2;
    form.matched = "5B,Fives";
    size_t before = Logged();
    ASSERT_TRUE(ClickAndSettle("Classes/Save"));
    EXPECT_EQ(Names(before), (Strings { "uploadform", "getforms" }));
    std::vector<json::Value> sent = Sent("uploadform", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0]), (Strings { "name", "profile", "profile1", "profile2", "next", "year", "image", "matched" }));
    const Strings values = { "Class 5", "1", "2", "3", "2", "5", "0", "5B,Fives" };
    // Pairs values with keys by position, in the order checked just above: "Class 5" with name, 1,
    // 2 and 3 with the layouts, 2 with next, 5 with year, 0 with image and the other names last.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(sent[0].Get(OwnKeys(sent[0])[i]).Text(), values[i]) << OwnKeys(sent[0])[i];
    EXPECT_EQ(app.adminMessage, "Saved.");
    EXPECT_EQ(app.adminForm.chosenId, 5);
    const legacy::Form* saved = Find(app.schoolRecord.forms, 5);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->profile2, 3);
    EXPECT_EQ(saved->matched, "5B,Fives");
    EXPECT_TRUE(Shown("Classes/row/Class 5"));

    // A year outside the picker's keeps its stored number until another is chosen.
    form.year = -5;
    before = Logged();
    ASSERT_TRUE(ClickAndSettle("Classes/Save"));
    sent = Sent("uploadform", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("old").Text(), "5");
    EXPECT_EQ(sent[0].Get("year").Text(), "-5");
    EXPECT_EQ(Find(app.schoolRecord.forms, 5)->year, -5);

    // Hidden, it is offered as next year's class only where it already is the next class.
    before = Logged();
    ASSERT_TRUE(ClickAndSettle("Classes/Hide"));
    EXPECT_EQ(Sent("uploadform", before).at(0).Get("name").Text(), "!Class 5");
    EXPECT_TRUE(Find(app.schoolRecord.forms, 5)->hidden);
    // Tells whether class 5 is among the choices when `next` is the next class already set. Class
    // 5 is hidden by now, so with 0 (none) or 2 (another class) it is left out, and with 5 it
    // stays, so that the picker can still show what is stored.
    const auto offers = [&](std::int32_t next) {
        const std::vector<PickerChoice> offered = OfferedChoices(ClassChoices(app), next);
        return std::any_of(offered.begin(), offered.end(), [](const PickerChoice& c) { return c.id == 5; });
    };
    EXPECT_FALSE(offers(0));
    EXPECT_FALSE(offers(2));
    EXPECT_TRUE(offers(5));
}

// A class with pupils must stay whichever way its deletion is asked for: by the greyed button or
// by a direct call. Hiding it is still allowed, and a class without pupils can really go, even a
// hidden one.
TEST_F(StructureWindows, AClassWithPupilsIsOnlyHidden)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminClasses));
    ASSERT_TRUE(Click("Classes/row/Class 3"));
    ASSERT_TRUE(Click("Classes/Delete"));
    EXPECT_EQ(DeleteClassNote(PupilsInClass(app.schoolRecord.students, 1)),
        "2 pupils are in this class: move them to another class first, or hide it.");
    const size_t before = Logged();
    // A click on a greyed button still counts as made, so its success proves nothing. The popup
    // still being there and the log being unchanged show that the button did nothing.
    ASSERT_TRUE(Click("Delete class?/Delete")); // greyed
    Frame();
    EXPECT_TRUE(Shown("Delete class?/Delete"));
    EXPECT_EQ(Names(before), Strings {});
    app.adminForm.deleteId = 1;
    app.DeleteClass();
    EXPECT_EQ(Names(before), Strings {});
    // "Hide it" is there for it.
    ASSERT_TRUE(Click("Classes/Delete"));
    ASSERT_TRUE(ClickAndSettle("Delete class?/Hide it"));
    // `before` dates from ahead of the greyed click and the direct call, so this also shows that
    // neither of them sent a deleteform.
    EXPECT_EQ(Names(before), (Strings { "uploadform", "getforms" }));
    EXPECT_EQ(Sent("uploadform", before).at(0).Get("name").Text(), "!Class 3");
    EXPECT_TRUE(app.adminForm.form.hidden);

    // The hidden class without pupils goes.
    ASSERT_TRUE(Click("Classes/Show hidden"));
    ASSERT_TRUE(Click("Classes/row/Old class"));
    ASSERT_TRUE(Click("Classes/Delete"));
    const size_t deleting = Logged();
    ASSERT_TRUE(ClickAndSettle("Delete class?/Delete"));
    EXPECT_EQ(Names(deleting), (Strings { "deleteform", "getforms" }));
    EXPECT_EQ(Sent("deleteform", deleting).at(0).Get("old").Text(), "3");
    EXPECT_EQ(Find(app.schoolRecord.forms, 3), nullptr);
    EXPECT_EQ(app.adminForm.chosenId, 0);
}

TEST_F(StructureWindows, ADroppedPhotoGoesOnlyToTheClassItWasDroppedOn)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminClasses));
    // 16 by 8 pixels of four bytes each, 512 bytes, all of one value: enough for a real picture
    // file.
    std::vector<std::uint8_t> pixels(16 * 8 * 4, 180);
    const std::filesystem::path photo = home.Root() / "Group shot.png";
    ASSERT_TRUE(WriteFileAtomic(photo, EncodePicture(pixels, 16, 8)));

    // No class chosen: nothing is sent.
    size_t before = Logged();
    app.SendClassPhoto(photo.string());
    EXPECT_EQ(app.adminMessage, "Choose a class first, then drop its photo on this window.");
    EXPECT_EQ(Names(before), Strings {});

    // Dropped on Class 3, which stays chosen: its photo in the form until Save.
    ASSERT_TRUE(Click("Classes/row/Class 3"));
    app.SendClassPhoto(photo.string());
    EXPECT_EQ(app.adminMessage, "Sending the picture...");
    ASSERT_TRUE(Pump([&] { return app.adminMessage != "Sending the picture..."; }));
    EXPECT_EQ(app.adminMessage, "The class photo is in: Save to keep it.");
    // The picture's name is made of the class it was dropped on and the file's name without its
    // extension, here "Class 3" and "Group shot".
    const json::Value record = server.LiveRecord("images", "name", "Class photo - Class 3 - Group shot");
    ASSERT_FALSE(record.Get("id").Text().empty());
    EXPECT_EQ(record.Get("imagetype_id").Text(), "3");
    EXPECT_EQ(std::to_string(app.adminForm.form.image), record.Get("id").Text());
    // The upload changes the form's copy only. The class in the school record has no photo until
    // the form is saved.
    EXPECT_EQ(Find(app.schoolRecord.forms, 1)->image, 0);

    // Dropped on Class 3, then Class 4 chosen before the picture is in: Class 4 keeps its own.
    app.SendClassPhoto(photo.string());
    // The other class is put into the form directly, with no frame drawn in between, so the choice
    // is certain to be made before the reply is handled. The picture still arrives and is
    // reported, but its id mustn't land in the form of a class it wasn't meant for.
    app.adminForm.chosenId = 2;
    app.adminForm.form = *Find(app.schoolRecord.forms, 2);
    ASSERT_TRUE(Pump([&] { return app.adminMessage != "Sending the picture..."; }));
    EXPECT_EQ(app.adminMessage, "The class photo is in: Save to keep it.");
    EXPECT_EQ(app.adminForm.form.image, 0);
}

// [SECTION] Subjects

TEST_F(StructureWindows, AnOwnSubjectIsAddedRenamedHiddenAndDeleted)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminSubjects));
    ASSERT_TRUE(Click("Subjects/Add"));
    // A name that is only the hidden mark isn't saved.
    app.adminForm.subject.name = "!";
    size_t before = Logged();
    ASSERT_TRUE(Click("Subjects/Save"));
    EXPECT_EQ(Names(before), Strings {});

    app.adminForm.subject.name = "Latin";
    ASSERT_TRUE(ClickAndSettle("Subjects/Save"));
    EXPECT_EQ(Names(before), (Strings { "uploadsubject", "getsubjects" }));
    std::vector<json::Value> sent = Sent("uploadsubject", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0]), (Strings { "name", "bank" }));
    EXPECT_EQ(sent[0].Get("name").Text(), "Latin");
    EXPECT_EQ(app.adminForm.chosenId, 5);
    EXPECT_EQ(app.adminMessage, "Saved.");
    EXPECT_EQ(SubjectLayouts(app.schoolRecord, 5), "");

    // Does what the name box does with typed text: the stored name decides whether the mark is
    // kept. "Latin" gives "Latin II" here, while further down "!Latin II" with "Latin" typed gives
    // "!Latin".
    app.adminForm.subject.name = SubjectNameTyped(app.adminForm.subject.name, "Latin II");
    app.adminForm.subject.bank = "Languages";
    before = Logged();
    ASSERT_TRUE(ClickAndSettle("Subjects/Save"));
    sent = Sent("uploadsubject", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0]), (Strings { "old", "name", "bank" }));
    EXPECT_EQ(sent[0].Get("old").Text(), "5");
    EXPECT_EQ(sent[0].Get("name").Text(), "Latin II");
    EXPECT_EQ(sent[0].Get("bank").Text(), "Languages");

    // Hidden: the "!" is the own subject's mark, kept in its name.
    before = Logged();
    ASSERT_TRUE(ClickAndSettle("Subjects/Hide"));
    EXPECT_EQ(Sent("uploadsubject", before).at(0).Get("name").Text(), "!Latin II");
    EXPECT_EQ(app.adminForm.subject.name, "!Latin II");
    // The mark stays in the subject's name even after the table is read back, and only the list
    // row is shown without it.
    EXPECT_EQ(Find(app.schoolRecord.subjects, 5)->name, "!Latin II");
    EXPECT_FALSE(Shown("Subjects/row/Latin II"));
    EXPECT_TRUE(Shown("Subjects/Unhide"));
    ASSERT_TRUE(Click("Subjects/Show hidden"));
    EXPECT_TRUE(Shown("Subjects/row/Latin II"));
    // Renamed while hidden, it stays hidden.
    app.adminForm.subject.name = SubjectNameTyped(app.adminForm.subject.name, "Latin");
    before = Logged();
    ASSERT_TRUE(ClickAndSettle("Subjects/Save"));
    EXPECT_EQ(Sent("uploadsubject", before).at(0).Get("name").Text(), "!Latin");
    before = Logged();
    ASSERT_TRUE(ClickAndSettle("Subjects/Unhide"));
    EXPECT_EQ(Sent("uploadsubject", before).at(0).Get("name").Text(), "Latin");

    // No layout uses it: it can be deleted.
    ASSERT_TRUE(Click("Subjects/Delete"));
    before = Logged();
    ASSERT_TRUE(ClickAndSettle("Delete subject?/Delete"));
    EXPECT_EQ(Names(before), (Strings { "deletesubject", "getsubjects" }));
    sent = Sent("deletesubject", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0]), Strings { "old" });
    EXPECT_EQ(sent[0].Get("old").Text(), "5");
    EXPECT_EQ(Find(app.schoolRecord.subjects, 5), nullptr);
    EXPECT_EQ(app.adminForm.chosenId, 0);

    // A name typed with its mark is hidden from the start.
    ASSERT_TRUE(Click("Subjects/Add"));
    app.adminForm.subject.name = "!Greek";
    ASSERT_TRUE(ClickAndSettle("Subjects/Save"));
    // The deleted subject's id 5 isn't given out again; the next new subject gets 6.
    EXPECT_EQ(app.adminForm.chosenId, 6);
    EXPECT_TRUE(Shown("Subjects/Unhide"));
}

// A layout refers to its subjects by id, so a subject in use may be hidden but not deleted. The
// filter is then tried on the same list: "MAT" finds "Mathematics" and "Mathematics>Number", in
// any case of letters.
TEST_F(StructureWindows, ASubjectALayoutUsesIsNotDeletedAndTheFilterFindsByName)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminSubjects));
    EXPECT_EQ(SubjectLayouts(app.schoolRecord, 1), "Primary report");
    ASSERT_TRUE(Click("Subjects/row/English"));
    EXPECT_EQ(app.adminForm.chosenId, 1); // the school's own come first
    ASSERT_TRUE(Click("Subjects/Delete"));
    ASSERT_TRUE(Shown("Delete subject?/Delete"));
    const size_t before = Logged();
    ASSERT_TRUE(Click("Delete subject?/Delete")); // greyed
    EXPECT_EQ(Names(before), Strings {});
    app.adminForm.deleteId = 1;
    app.DeleteSubject();
    EXPECT_EQ(Names(before), Strings {});
    ASSERT_TRUE(Click("Subjects/Delete"));
    ASSERT_TRUE(ClickAndSettle("Delete subject?/Hide it"));
    EXPECT_EQ(Sent("uploadsubject", before).at(0).Get("name").Text(), "!English");

    // The filter, any case.
    app.adminForm.filter = "MAT";
    EXPECT_TRUE(Shown("Subjects/row/Mathematics"));
    EXPECT_TRUE(Shown("Subjects/row/Mathematics>Number"));
    EXPECT_FALSE(Shown("Subjects/row/Art and Design"));
    EXPECT_FALSE(Shown("Subjects/row/English"));
}

// A built-in subject has no record on the server. The school's name and bank for it are kept as a
// line in the details, so saving one sends updatedetails and reads the details again, not the
// subjects.
TEST_F(StructureWindows, ABuiltInSubjectIsRenamedForTheSchoolAndBack)
{
    ASSERT_NO_FATAL_FAILURE(Open(kAdminSubjects));
    // Far down the list: found through the filter.
    app.adminForm.filter = "art and";
    ASSERT_TRUE(Click("Subjects/row/Art and Design"));
    EXPECT_EQ(app.adminForm.chosenId, -27);
    // Cleared because the new name "Art" doesn't contain "art and", so the row would drop out of
    // the list after the save.
    app.adminForm.filter.clear();
    // Built-in subjects are neither hidden nor deleted.
    size_t before = Logged();
    ASSERT_TRUE(Click("Subjects/Hide"));
    ASSERT_TRUE(Click("Subjects/Delete"));
    EXPECT_EQ(app.adminForm.deleteId, 0);
    // Called directly as well, since the clicks above only show that the greyed buttons do
    // nothing. `before` is kept until after the save, so the log must begin with the
    // updatedetails.
    app.HideSubject(true);
    EXPECT_EQ(Names(before), Strings {});

    app.adminForm.subject.name = "Art";
    app.adminForm.subject.bank = "Art & Craft";
    ASSERT_TRUE(ClickAndSettle("Subjects/Save"));
    EXPECT_EQ(Names(before), (Strings { "updatedetails", "getdetails" }));
    std::vector<json::Value> sent = Sent("updatedetails", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0]), Strings { "vsubjects" });
    // The line holds the id without its minus sign, then the name and the bank, parted by tabs and
    // ended by a CR: -27 becomes "27". The whole text is sent as base64url.
    EXPECT_EQ(sent[0].Get("vsubjects").Text(), legacy::Base64Url("27\tArt\tArt & Craft\r"));
    EXPECT_EQ(server.Tables().Get("details").Get("vsubjects").Text(), legacy::Base64Url("27\tArt\tArt & Craft\r"));
    EXPECT_EQ(app.adminMessage, "Saved.");
    EXPECT_EQ(app.adminForm.chosenId, -27);
    EXPECT_EQ(Find(app.schoolRecord.subjects, -27)->name, "Art");
    EXPECT_EQ(Find(app.schoolRecord.subjects, -27)->bank, "Art & Craft");
    EXPECT_EQ(legacy::SubjectName(app.schoolRecord.subjects, -27), "Art");
    app.adminForm.filter = "art";
    EXPECT_TRUE(Shown("Subjects/row/Art"));

    // Its own name and bank typed back: its line goes, and an empty text is sent.
    app.adminForm.subject.name = "Art and Design";
    app.adminForm.subject.bank = "Art";
    before = Logged();
    ASSERT_TRUE(ClickAndSettle("Subjects/Save"));
    sent = Sent("updatedetails", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("vsubjects").Text(), "");
    EXPECT_EQ(server.Tables().Get("details").Get("vsubjects").Text(), "");
    EXPECT_EQ(Find(app.schoolRecord.subjects, -27)->name, "Art and Design");
    EXPECT_TRUE(Shown("Subjects/row/Art and Design"));
    // The filter is still "art", which "Art and Design" also matches. The row for "Art" is missing
    // because the subject has its old name back, and not because it was filtered out.
    EXPECT_FALSE(Shown("Subjects/row/Art"));
}

}
