// The Layouts window and saving layouts. Its pieces without a window: the Sections count, the
// Paper column, "Used by", which layouts Tidy hides and what it says, which messages are red.
// Headless, signed in to the stand-in school server as the administrator: the list with and
// without hidden layouts, hiding and showing with the "!" mark, the delete refusals (a hidden
// class's too), the delete question and a delete that leaves nothing selected, Tidy's
// requests one at a time from the last, clone, edit and new drafts, the discard question,
// saving with the name cleaned, failures of each request, the window refusing a teacher who
// isn't the administrator, signing out, and nothing typed being lost when the class is opened
// again after the layouts were read.

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "design/layout_list.h"
#include "design/layouts_window.h"
#include "page/layout_entries.h"
#include "page/open_class_layout.h"
#include "page/page_part.h"
#include "school/request_fields.h"
#include "support/mapped_click.h"
#include "support/school_app.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <vector>

namespace {

using namespace qm;

legacy::Profile Layout(std::int32_t id, std::int32_t advanced, const std::string& sectionList, std::int32_t orientation = 0)
{
    legacy::Profile layout;
    layout.id = id;
    layout.advanced = advanced;
    layout.sectionList = sectionList;
    layout.orientation = orientation;
    layout.name = "Layout " + std::to_string(id);
    return layout;
}

legacy::Form Class(const std::string& name, std::int32_t summer, std::int32_t spring, std::int32_t winter, bool hidden = false)
{
    legacy::Form form;
    form.name = name;
    form.profile = summer;
    form.profile1 = spring;
    form.profile2 = winter;
    form.hidden = hidden;
    return form;
}

legacy::Student PupilWith(std::int32_t form, std::int32_t layout)
{
    legacy::Student pupil;
    pupil.form = form;
    pupil.profile = layout;
    return pupil;
}

}

// [SECTION] The pieces

TEST(LayoutSectionCount, SimpleListsLoseTheirBoxDigitFirst)
{
    struct Case {
        std::int32_t advanced;
        const char* list;
        int count;
    };
    const Case cases[] = {
        { 0, "1", 0 },                      // the box digit alone: nothing ("- - -")
        { 0, "", 0 },
        { 0, "2   ", 0 },                   // blanks only
        { 0, "1F,,2500,1", 1 },
        { 0, "1S,1,,,,0,0,0,0:S,2,,,,0,0,0,0:B:S,3,,,,0,0,0,0", 4 },
        { 1, "1:12,1,5,400", 2 },           // an advanced list keeps its first character
        { 1, "", 0 },
        { 1, "7", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(LayoutSectionCount(Layout(1, c.advanced, c.list)), c.count);
    }
}

TEST(LayoutPaperText, TheSchoolsPaperUnlessAnAdvancedLayoutNamesItsOwn)
{
    std::vector<layout::Entry> own = layout::ParseEntries("1:12,1,5,400");
    layout::SetStyleText(own, "top=100\npaper=a5");
    const std::string withPaper = layout::JoinFields(own);
    std::vector<layout::Entry> other = layout::ParseEntries("1:12,1,5,400");
    layout::SetStyleText(other, "top=100");
    const std::string withoutPaper = layout::JoinFields(other);

    struct Case {
        legacy::Profile layout;
        const char* schoolPaper;
        const char* text;
    };
    const Case cases[] = {
        { Layout(1, 0, "1F,,2500,1"), "A4", "A4, portrait" },
        { Layout(1, 0, "1F,,2500,1", 1), "Letter", "Letter, landscape" },
        { Layout(1, 1, withPaper, 1), "A4", "A5, landscape" },   // its own paper, found in any case
        { Layout(1, 1, withoutPaper), "A3", "A3, portrait" },    // settings without a paper
        { Layout(1, 0, withPaper), "A4", "A4, portrait" },       // a simple layout has no settings
        { Layout(1, 0, "1"), "Foolscap", "A4, portrait" },       // an unknown paper: the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LayoutPaperText(c.layout, c.schoolPaper), c.text);
    }
}

TEST(UnusedLayouts, HiddenClassesAndPupilsInNoClassDontCount)
{
    legacy::SchoolRecord school;
    school.profiles = { Layout(1, 0, "1"), Layout(2, 0, "1"), Layout(3, 0, "1"), Layout(4, 0, "1"),
        Layout(5, 0, "1"), Layout(6, 0, "1"), Layout(7, 0, "1") };
    school.profiles[5].hidden = true; // 6: hidden already
    school.forms = { Class("Class 3", 1, 0, 0), Class("Class 4", 0, 2, 0), Class("Old class", 0, 0, 3, true) };
    school.students = { PupilWith(1, 4), PupilWith(0, 5) };
    // 1 and 2 by a class (any term), 4 by a pupil in a class; 3 only by a hidden class, 5
    // only by a pupil in no class, 7 by nothing: those three, in list order.
    EXPECT_EQ(UnusedLayouts(school), (std::vector<std::int32_t> { 3, 5, 7 }));

    EXPECT_EQ(TidyQuestionText(0), "Every layout is in use: there's nothing to hide.");
    EXPECT_EQ(TidyQuestionText(1), "1 layout that no class or pupil uses will be hidden.\nThey can be shown again with Unhide.");
    EXPECT_EQ(TidyQuestionText(3), "3 layouts that no class or pupil uses will be hidden.\nThey can be shown again with Unhide.");
    EXPECT_TRUE(UnusedLayouts(legacy::SchoolRecord {}).empty());
}

TEST(LayoutFileNews, OnlyTheLayoutFileResultsAreNotRed)
{
    EXPECT_TRUE(IsLayoutFileNews("Imported \"Year 6\"."));
    EXPECT_TRUE(IsLayoutFileNews("Replaced \"Year 6\"."));
    EXPECT_TRUE(IsLayoutFileNews("Exported \"Year 6\"."));
    EXPECT_FALSE(IsLayoutFileNews("The layout couldn't be deleted: no such layout"));
    EXPECT_FALSE(IsLayoutFileNews("imported")); // as written, capital first
    EXPECT_FALSE(IsLayoutFileNews(""));
}

TEST(LayoutUsedBy, ClassesInListOrderThenThePupilsCount)
{
    App app;
    app.schoolRecord.forms = { Class("Class 3", 1, 0, 0), Class("Class 4", 0, 0, 1), Class("Old class", 0, 1, 0, true),
        Class("Class 5", 2, 2, 2) };
    app.schoolRecord.students = { PupilWith(1, 1), PupilWith(0, 1), PupilWith(1, 2), PupilWith(2, 3) };
    EXPECT_EQ(app.LayoutUsedBy(1), "Class 3, Class 4, Old class, 2 pupils");
    EXPECT_EQ(app.LayoutUsedBy(2), "Class 5, 1 pupil"); // one class with it for all three terms
    EXPECT_EQ(app.LayoutUsedBy(3), "1 pupil");
    EXPECT_EQ(app.LayoutUsedBy(9), "");
}

TEST(LayoutRows, WorkedOutOnceForEachVersionOfTheTablesAndSchoolPaper)
{
    App app;
    app.schoolRecord.profiles = { Layout(1, 0, "1F,,2500,1"), Layout(2, 1, "1:12,1,5,400", 1) };
    app.schoolRecord.forms = { Class("Class 3", 1, 0, 0) };
    app.schoolRecord.generation = legacy::NewTablesGeneration();
    app.openClass.style.paper = "A4";
    const std::vector<LayoutRowTexts>& rows = LayoutRows(app);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].sections, 1);
    EXPECT_EQ(rows[0].paper, "A4, portrait");
    EXPECT_EQ(rows[0].usedBy, "Class 3");
    EXPECT_EQ(rows[1].sections, 2);
    EXPECT_EQ(rows[1].paper, "A4, landscape");
    EXPECT_EQ(rows[1].usedBy, "-");

    // Kept while the tables are the same version ...
    app.schoolRecord.forms.clear();
    EXPECT_EQ(LayoutRows(app)[0].usedBy, "Class 3");
    // ... and worked out again for a new version, or for another school paper.
    app.schoolRecord.generation = legacy::NewTablesGeneration();
    EXPECT_EQ(LayoutRows(app)[0].usedBy, "-");
    app.openClass.style.paper = "A3";
    EXPECT_EQ(LayoutRows(app)[1].paper, "A3, landscape");
}

// [SECTION] The window, signed in to the stand-in

namespace {

class LayoutsWindowTest : public test::MappedSchoolAppTest {
protected:
    // The stand-in's layouts: its own (1, used by the classes), then an advanced landscape
    // one, a hidden one and one nothing uses, before signing in as the administrator.
    void SignInWithLayouts()
    {
        json::Value tables = server.Tables();
        json::Value profiles = tables.Get("profiles");
        auto add = [&](const char* id, const char* name, const char* advanced, const char* orientation, const std::string& list) {
            profiles.Append(json::Value::MakeObject()
                                .Set("id", json::Value::MakeString(id))
                                .Set("advanced", json::Value::MakeString(advanced))
                                .Set("orientation", json::Value::MakeString(orientation))
                                .Set("name", json::Value::MakeString(name))
                                .Set("sectionlist", json::Value::MakeString(list))
                                .Set("deleted_id", json::Value::MakeString("0")));
        };
        add("2", "Year 6", "1", "1", "1:12,1,5,400");
        add("3", "!Old layout", "0", "0", "1");
        add("4", "Spare", "0", "0", "1F,,2500,1");
        ASSERT_TRUE(server.Load(json::Value::Dump(json::Value::MakeObject().Set("profiles", profiles))));
        SignIn(test::kStandInAdmin);
        app.layoutsWindow.open = true;
    }

    void Frame()
    {
        test::DrawHeadlessFrame(ImVec2(1400, 800), mouse, [this] { app.DrawLayoutsWindow(); });
        app.RunPosted();
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    bool Click(const std::string& name) { return test::ClickMapped(name, mouse, [this] { Frame(); }); }
    bool Shown(const std::string& name)
    {
        Frame();
        return uimap::Find(name).has_value();
    }
    bool Settle()
    {
        const bool settled = Pump([&] { return !app.layoutsWindow.busy && !app.layoutDraft.saving && app.client->PendingCount() == 0; });
        Frame();
        return settled;
    }

    // The requests of one name logged from position `from` on, their fields.
    std::vector<json::Value> Sent(const std::string& name, size_t from = 0) const { return server.SentFields(name, from); }
    std::vector<std::string> Names(size_t from) const { return server.LoggedNames(from); }
    size_t Logged() const { return server.Log().items.size(); }

    // The request's own fields, after the credential fields, in the order sent.
    static std::vector<std::string> OwnKeys(const json::Value& fields)
    {
        std::vector<std::string> keys;
        for (const std::string& key : fields.keys) {
            if (key != "username" && key != "password" && key != "check")
                keys.push_back(key);
        }
        return keys;
    }

    // The stand-in's live record of layout `id`; empty when it has none.
    json::Value ServerLayout(const std::string& id) const
    {
        return server.LiveRecord("profiles", "id", id);
    }

    test::ImGuiContextScope imgui;
    ImVec2 mouse { -100, -100 };
};

}

TEST_F(LayoutsWindowTest, HiddenLayoutsAreListedOnlyWithShowHidden)
{
    SignInWithLayouts();
    ASSERT_EQ(app.schoolRecord.profiles.size(), 4u);
    EXPECT_TRUE(Shown("Layouts/row/Primary report"));
    EXPECT_TRUE(Shown("Layouts/row/Year 6"));
    EXPECT_TRUE(Shown("Layouts/row/Spare"));
    EXPECT_FALSE(Shown("Layouts/row/Old layout"));

    ASSERT_TRUE(Click("Layouts/Show hidden"));
    EXPECT_TRUE(app.layoutsWindow.showHidden);
    ASSERT_TRUE(Click("Layouts/row/Old layout"));
    EXPECT_EQ(app.layoutsWindow.selectedId, 3);
    EXPECT_TRUE(Shown("Layouts/Unhide"));
    ASSERT_TRUE(Click("Layouts/row/Spare"));
    EXPECT_TRUE(Shown("Layouts/Hide"));
    // Used by: the classes that have the stand-in's own layout, hidden ones included.
    EXPECT_EQ(app.LayoutUsedBy(1), "Class 3, Class 4, Old class");
}

TEST_F(LayoutsWindowTest, HidingSendsTheNameMarkedAndUnhidingSendsItBare)
{
    SignInWithLayouts();
    ASSERT_TRUE(Click("Layouts/row/Spare"));
    size_t before = Logged();
    // The upload is held at the stand-in, so that the window is seen waiting for it however
    // quickly a reply would come.
    ASSERT_TRUE(server.Script(R"([{"request":"uploadprofile","hold":true,"times":1}])"));
    ASSERT_TRUE(Click("Layouts/Hide"));
    EXPECT_TRUE(app.layoutsWindow.busy);
    ASSERT_TRUE(server.WaitForLogged(before + 1));
    ASSERT_TRUE(server.Release());
    ASSERT_TRUE(Settle());
    std::vector<json::Value> sent = Sent("uploadprofile", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0]), (std::vector<std::string> { "old", "name", "sectionlist", "advanced", "orientation" }));
    EXPECT_EQ(sent[0].Get("old").Text(), "4");
    EXPECT_EQ(sent[0].Get("name").Text(), "!Spare");
    EXPECT_EQ(sent[0].Get("sectionlist").Text(), "1F,,2500,1");
    EXPECT_EQ(sent[0].Get("advanced").Text(), "0");
    EXPECT_EQ(sent[0].Get("orientation").Text(), "0");
    EXPECT_EQ(Names(before), (std::vector<std::string> { "uploadprofile", "getprofiles" }));

    // Read again: hidden, listed only with Show hidden, and its button reads Unhide.
    EXPECT_TRUE(app.schoolRecord.profiles.back().hidden);
    EXPECT_EQ(app.schoolRecord.profiles.back().name, "Spare");
    EXPECT_FALSE(Shown("Layouts/row/Spare"));
    EXPECT_TRUE(Shown("Layouts/Unhide")); // still the selected layout
    ASSERT_TRUE(Click("Layouts/Show hidden"));
    EXPECT_TRUE(Shown("Layouts/row/Spare"));

    before = Logged();
    ASSERT_TRUE(Click("Layouts/Unhide"));
    ASSERT_TRUE(Settle());
    sent = Sent("uploadprofile", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("name").Text(), "Spare");
    EXPECT_EQ(ServerLayout("4").Get("name").Text(), "Spare");
    EXPECT_FALSE(app.schoolRecord.profiles.back().hidden);
    EXPECT_EQ(app.layoutsWindow.message, "");

    // Refused: the window says why and the list stays.
    ASSERT_TRUE(server.Script(R"([{"request": "uploadprofile", "error": "the layout is locked"}])"));
    ASSERT_TRUE(Click("Layouts/Hide"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(app.layoutsWindow.message.rfind("The layout couldn't be changed: ", 0), 0u) << app.layoutsWindow.message;
    EXPECT_NE(app.layoutsWindow.message.find("the layout is locked"), std::string::npos);
    EXPECT_FALSE(app.layoutsWindow.busy);
    EXPECT_FALSE(app.schoolRecord.profiles.back().hidden);
}

TEST_F(LayoutsWindowTest, DeleteIsRefusedWhileAnythingUsesTheLayout)
{
    SignInWithLayouts();
    const legacy::SchoolRecord kept = app.schoolRecord;
    struct Case {
        const char* what;
        std::function<void(legacy::SchoolRecord&)> use;
        const char* message;
    };
    const Case cases[] = {
        { "a hidden class, for one term",
            [](legacy::SchoolRecord& school) {
                for (legacy::Form& form : school.forms) {
                    if (form.hidden)
                        form.profile2 = 4;
                }
            },
            "The class \"Old class\" uses this layout: give it another first, or hide the layout instead." },
        { "a pupil in no class",
            [](legacy::SchoolRecord& school) { school.students.push_back(PupilWith(0, 4)); },
            "Some pupils have this layout of their own: change theirs first, or hide it instead." },
        { "a report of the loaded set",
            [](legacy::SchoolRecord& school) {
                ASSERT_FALSE(school.documents.empty());
                school.documents.back().profile = 4;
            },
            "Reports use this layout: hide it instead." },
    };
    const size_t before = Logged();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.schoolRecord = kept;
        c.use(app.schoolRecord);
        app.layoutsWindow.message.clear();
        app.DeleteLayout(4);
        EXPECT_EQ(app.layoutsWindow.message, c.message);
        EXPECT_FALSE(app.layoutsWindow.busy);
    }
    // The first class in list order, whichever term.
    app.schoolRecord = kept;
    app.DeleteLayout(1);
    EXPECT_EQ(app.layoutsWindow.message, "The class \"Class 3\" uses this layout: give it another first, or hide the layout instead.");
    EXPECT_EQ(Logged(), before); // nothing sent
}

TEST_F(LayoutsWindowTest, TheDeleteQuestionDeletesAndLeavesNothingSelected)
{
    SignInWithLayouts();
    ASSERT_TRUE(Click("Layouts/row/Spare"));
    ASSERT_TRUE(Click("Layouts/Delete"));
    EXPECT_EQ(app.layoutsWindow.deleteAsked, 4);
    // The question stays until it is answered.
    Frames(3);
    ASSERT_TRUE(uimap::Find("Delete layout?/Delete"));
    ASSERT_TRUE(Click("Delete layout?/Cancel"));
    EXPECT_EQ(app.layoutsWindow.deleteAsked, 0);
    EXPECT_FALSE(Shown("Delete layout?/Delete"));

    ASSERT_TRUE(Click("Layouts/Delete"));
    const size_t before = Logged();
    ASSERT_TRUE(Click("Delete layout?/Delete"));
    EXPECT_EQ(app.layoutsWindow.deleteAsked, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Names(before), (std::vector<std::string> { "deleteprofile", "getprofiles" }));
    const std::vector<json::Value> sent = Sent("deleteprofile", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0]), (std::vector<std::string> { "old" }));
    EXPECT_EQ(sent[0].Get("old").Text(), "4");
    EXPECT_TRUE(ServerLayout("4").keys.empty());
    EXPECT_EQ(app.schoolRecord.profiles.size(), 3u);
    EXPECT_FALSE(Shown("Layouts/row/Spare"));
    EXPECT_EQ(app.layoutsWindow.selectedId, -1);
    EXPECT_EQ(app.layoutsWindow.message, "");

    // Nothing selected: Clone, Edit, Hide and Delete do nothing.
    for (const char* button : { "Layouts/Clone", "Layouts/Edit", "Layouts/Hide", "Layouts/Delete" }) {
        SCOPED_TRACE(button);
        const size_t now = Logged();
        ASSERT_TRUE(Click(button));
        EXPECT_FALSE(app.layoutDraft.open);
        EXPECT_EQ(app.layoutsWindow.deleteAsked, 0);
        EXPECT_EQ(Logged(), now);
    }
}

TEST_F(LayoutsWindowTest, HideItHidesAndAFailedDeleteSaysWhy)
{
    SignInWithLayouts();
    ASSERT_TRUE(Click("Layouts/row/Year 6"));
    ASSERT_TRUE(Click("Layouts/Delete"));
    size_t before = Logged();
    ASSERT_TRUE(Click("Delete layout?/Hide it"));
    ASSERT_TRUE(Settle());
    std::vector<json::Value> sent = Sent("uploadprofile", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("name").Text(), "!Year 6");
    EXPECT_EQ(sent[0].Get("advanced").Text(), "1");
    EXPECT_EQ(sent[0].Get("orientation").Text(), "1");
    EXPECT_TRUE(Sent("deleteprofile", before).empty());
    EXPECT_EQ(app.layoutsWindow.selectedId, 2);

    ASSERT_TRUE(server.Script(R"([{"request": "deleteprofile", "error": "the layout is locked"}])"));
    before = Logged();
    app.DeleteLayout(2);
    EXPECT_TRUE(app.layoutsWindow.busy);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(app.layoutsWindow.message.rfind("The layout couldn't be deleted: ", 0), 0u) << app.layoutsWindow.message;
    EXPECT_FALSE(IsLayoutFileNews(app.layoutsWindow.message)); // red
    EXPECT_FALSE(app.layoutsWindow.busy);
    EXPECT_EQ(app.layoutsWindow.selectedId, 2);
    EXPECT_EQ(Names(before), (std::vector<std::string> { "deleteprofile" })); // not read again
    EXPECT_EQ(app.schoolRecord.profiles.size(), 4u);
}

TEST_F(LayoutsWindowTest, WhileBusyTheButtonsThatSendAreDisabled)
{
    SignInWithLayouts();
    ASSERT_TRUE(Click("Layouts/row/Spare"));
    app.layoutsWindow.busy = true;
    const size_t before = Logged();
    for (const char* button : { "Layouts/Hide", "Layouts/Delete", "Layouts/Refresh", "Layouts/Tidy" }) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(Click(button));
        EXPECT_EQ(app.layoutsWindow.deleteAsked, 0);
        EXPECT_FALSE(Shown("Tidy layouts?/Hide them"));
    }
    EXPECT_EQ(Logged(), before);
    // Opening the editor sends nothing: it stays open to use.
    ASSERT_TRUE(Click("Layouts/Edit"));
    EXPECT_TRUE(app.layoutDraft.open);
    EXPECT_EQ(app.layoutDraft.id, 4);
}

TEST_F(LayoutsWindowTest, TidyHidesTheUnusedFromTheLastOneAtATimeThenReadsOnce)
{
    SignInWithLayouts();
    // Layout 4 only by a pupil in no class; Year 6 (2) by nothing.
    app.schoolRecord.students.front().form = 0;
    app.schoolRecord.students.front().profile = 4;
    ASSERT_EQ(UnusedLayouts(app.schoolRecord), (std::vector<std::int32_t> { 2, 4 }));
    // The first hide is refused: the chain goes on.
    ASSERT_TRUE(server.Script(R"([{"request": "uploadprofile", "error": "the layout is locked"}])"));
    ASSERT_TRUE(Click("Layouts/Tidy"));
    EXPECT_FALSE(app.layoutsWindow.tidyAsked);
    ASSERT_TRUE(uimap::Find("Tidy layouts?/Hide them"));
    const size_t before = Logged();
    ASSERT_TRUE(Click("Tidy layouts?/Hide them"));
    EXPECT_FALSE(Shown("Tidy layouts?/Hide them"));
    ASSERT_TRUE(Settle());

    EXPECT_EQ(Names(before), (std::vector<std::string> { "uploadprofile", "uploadprofile", "getprofiles" }));
    const std::vector<json::Value> sent = Sent("uploadprofile", before);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Get("old").Text(), "4");
    EXPECT_EQ(sent[1].Get("old").Text(), "2");
    EXPECT_EQ(sent[1].Get("name").Text(), "!Year 6");
    EXPECT_EQ(app.layoutsWindow.message.rfind("A layout couldn't be hidden: ", 0), 0u) << app.layoutsWindow.message;
    EXPECT_FALSE(app.layoutsWindow.busy);
    EXPECT_EQ(ServerLayout("2").Get("name").Text(), "!Year 6");
    EXPECT_EQ(ServerLayout("4").Get("name").Text(), "Spare");
}

TEST_F(LayoutsWindowTest, TidyWithEverythingInUseHasNothingToHide)
{
    SignIn(test::kStandInAdmin);
    app.layoutsWindow.open = true;
    ASSERT_TRUE(UnusedLayouts(app.schoolRecord).empty()); // the classes use the one layout
    ASSERT_TRUE(Click("Layouts/Tidy"));
    const size_t before = Logged();
    ASSERT_TRUE(Click("Tidy layouts?/Hide them")); // disabled
    EXPECT_TRUE(Shown("Tidy layouts?/Hide them"));
    EXPECT_EQ(Logged(), before);
    // Escape closes it.
    ui::AddKeyEvent(ui::Key::Escape, true);
    Frame();
    ui::AddKeyEvent(ui::Key::Escape, false);
    EXPECT_FALSE(Shown("Tidy layouts?/Hide them"));

    // No layouts at all: the same.
    app.schoolRecord.profiles.clear();
    EXPECT_TRUE(UnusedLayouts(app.schoolRecord).empty());
}

TEST_F(LayoutsWindowTest, RefreshSaysWhenTheLayoutsCouldntBeLoaded)
{
    SignInWithLayouts();
    ASSERT_TRUE(server.Script(R"([{"request": "getprofiles", "error": "busy"}])"));
    ASSERT_TRUE(Click("Layouts/Refresh"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(app.layoutsWindow.message, "The layouts couldn't be loaded.");
    EXPECT_EQ(app.schoolRecord.profiles.size(), 4u);
    EXPECT_FALSE(app.layoutsWindow.busy);

    // Read again: the list is the server's, the reply kept for an offline start.
    app.schoolRecord.profiles.pop_back();
    ASSERT_TRUE(Click("Layouts/Refresh"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(app.layoutsWindow.message, "");
    EXPECT_EQ(app.schoolRecord.profiles.size(), 4u);
    EXPECT_NE(app.offlineCopy.replies["getprofiles"].find("Spare"), std::string::npos);
}

TEST_F(LayoutsWindowTest, ACloneIsANewUnsavedLayoutAndIsSavedWithoutOld)
{
    SignInWithLayouts();
    // The hidden one, so that the clone shows it isn't hidden.
    ASSERT_TRUE(Click("Layouts/Show hidden"));
    app.schoolRecord.profiles[1].hidden = true;
    ASSERT_TRUE(Click("Layouts/row/Year 6"));
    ASSERT_TRUE(Click("Layouts/Clone"));
    const LayoutDraft& draft = app.layoutDraft;
    ASSERT_TRUE(draft.open);
    EXPECT_TRUE(draft.copy);
    EXPECT_EQ(draft.name, "Year 6 clone");
    EXPECT_EQ(draft.id, 0);
    EXPECT_FALSE(draft.hidden);
    EXPECT_TRUE(draft.advanced);
    EXPECT_TRUE(draft.landscape);
    ASSERT_EQ(draft.advancedItems.size(), 2u);
    EXPECT_EQ(draft.SectionListText(), "1:12,1,5,400");
    EXPECT_EQ(draft.savedText, "");
    EXPECT_TRUE(draft.HasUnsavedChanges());
    EXPECT_EQ(draft.currentItem, 0);

    const size_t before = Logged();
    app.SaveLayout();
    EXPECT_TRUE(draft.saving);
    app.SaveLayout(); // a second press while the first is out sends nothing
    ASSERT_TRUE(Settle());
    const std::vector<json::Value> sent = Sent("uploadprofile", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0]), (std::vector<std::string> { "name", "sectionlist", "advanced", "orientation" }));
    EXPECT_EQ(sent[0].Get("name").Text(), "Year 6 clone");
    EXPECT_EQ(sent[0].Get("advanced").Text(), "1");
    EXPECT_EQ(sent[0].Get("orientation").Text(), "1");
    EXPECT_EQ(Names(before), (std::vector<std::string> { "uploadprofile", "getprofiles" }));
    // A new layout, found again in the list read; the editor closed, the status bar says so.
    EXPECT_EQ(ServerLayout("5").Get("name").Text(), "Year 6 clone");
    EXPECT_EQ(ServerLayout("5").Get("sectionlist").Text(), "1:12,1,5,400");
    EXPECT_EQ(app.schoolRecord.profiles.back().id, 5);
    EXPECT_FALSE(draft.open);
    EXPECT_FALSE(draft.saving);
    EXPECT_EQ(draft.id, 0);
    EXPECT_EQ(app.status, "Layout \"Year 6 clone\" saved.");
}

TEST_F(LayoutsWindowTest, EditingALayoutKeepsItsIdAndHiddenMark)
{
    SignInWithLayouts();
    // A double-click on the row opens it.
    Frame();
    const auto row = uimap::Find("Layouts/row/Primary report");
    ASSERT_TRUE(row);
    test::DoubleClickAt(ImVec2(row->min.x + 10, (row->min.y + row->max.y) / 2), mouse, [this] { Frame(); });
    const LayoutDraft& draft = app.layoutDraft;
    ASSERT_TRUE(draft.open);
    EXPECT_EQ(app.layoutsWindow.selectedId, 1);
    EXPECT_FALSE(draft.copy);
    EXPECT_EQ(draft.id, 1);
    EXPECT_EQ(draft.name, "Primary report");
    EXPECT_FALSE(draft.advanced);
    EXPECT_EQ(draft.boxStyle, 1);
    ASSERT_EQ(draft.simpleItems.size(), 4u);
    EXPECT_EQ(draft.simpleItems[2].fields[0], "B");
    EXPECT_EQ(draft.savedText, draft.SectionListText());
    EXPECT_FALSE(draft.HasUnsavedChanges());

    // A hidden layout opened for editing stays hidden when saved.
    app.layoutDraft.open = false;
    app.OpenLayoutEditor(3, false);
    EXPECT_TRUE(draft.hidden);
    EXPECT_EQ(draft.name, "Old layout");
    EXPECT_EQ(draft.currentItem, -1); // "1": no items
    const size_t before = Logged();
    app.SaveLayout();
    ASSERT_TRUE(Settle());
    const std::vector<json::Value> sent = Sent("uploadprofile", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(OwnKeys(sent[0]), (std::vector<std::string> { "old", "name", "sectionlist", "advanced", "orientation" }));
    EXPECT_EQ(sent[0].Get("old").Text(), "3");
    EXPECT_EQ(sent[0].Get("name").Text(), "!Old layout");
    EXPECT_EQ(sent[0].Get("sectionlist").Text(), "1");
    EXPECT_EQ(app.schoolRecord.profiles.size(), 4u);
}

TEST_F(LayoutsWindowTest, NewLayoutsUnknownIdsAndTheDiscardQuestion)
{
    SignInWithLayouts();
    ASSERT_TRUE(Click("Layouts/Add"));
    LayoutDraft& draft = app.layoutDraft;
    ASSERT_TRUE(draft.open);
    EXPECT_FALSE(draft.advanced);
    EXPECT_EQ(draft.boxStyle, 1);
    ASSERT_EQ(draft.simpleItems.size(), 1u);
    EXPECT_EQ(draft.simpleItems[0], layout::NewFrontEntry());
    EXPECT_EQ(draft.savedText, "");
    EXPECT_EQ(draft.currentItem, 0);
    EXPECT_TRUE(draft.HasUnsavedChanges());

    // Open with unsaved changes: the editor asks, and the draft stays as it was.
    draft.name = "Mine";
    app.OpenLayoutEditor(2, false);
    EXPECT_TRUE(draft.askDiscard);
    EXPECT_EQ(draft.name, "Mine");
    EXPECT_EQ(draft.id, 0);

    // Closed, a draft is replaced whole; an id no layout has leaves the defaults.
    draft.open = false;
    draft.message = "old";
    app.OpenLayoutEditor(77, false);
    EXPECT_TRUE(draft.open);
    EXPECT_FALSE(draft.askDiscard);
    EXPECT_EQ(draft.message, "");
    EXPECT_EQ(draft.id, 0);
    EXPECT_EQ(draft.name, "");
    EXPECT_TRUE(draft.simpleItems.empty());
    EXPECT_EQ(draft.currentItem, -1);

    // That draft counts as unsaved too (its text is the box digit alone); closed, a layout
    // without changes is then replaced at once.
    app.OpenLayoutEditor(2, false);
    EXPECT_TRUE(draft.askDiscard);
    draft.open = false;
    app.OpenLayoutEditor(2, false);
    EXPECT_EQ(draft.id, 2);
    EXPECT_FALSE(draft.HasUnsavedChanges());
    app.OpenLayoutEditor(4, false);
    EXPECT_EQ(draft.id, 4);
    EXPECT_FALSE(draft.askDiscard);
}

TEST_F(LayoutsWindowTest, TheNameIsCleanedBeforeItIsSentAndAnEmptyOneRefused)
{
    SignInWithLayouts();
    app.OpenLayoutEditor(0, false);
    LayoutDraft& draft = app.layoutDraft;
    size_t before = Logged();
    for (const char* name : { "---", "  ", "\xC3\xA9\xC3\xA8", "/_ -" }) {
        SCOPED_TRACE(name);
        draft.name = name;
        app.SaveLayout();
        EXPECT_EQ(draft.message, "The layout's name needs at least one letter or number.");
        EXPECT_FALSE(draft.saving);
    }
    EXPECT_EQ(Logged(), before);

    draft.name = "  R\xC3\xA9-sum\xC3\xA9  ";
    app.SaveLayout();
    EXPECT_EQ(draft.name, "R-sum");
    EXPECT_EQ(draft.message, "");
    ASSERT_TRUE(Settle());
    const std::vector<json::Value> sent = Sent("uploadprofile", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("name").Text(), "R-sum");
    EXPECT_EQ(sent[0].Get("sectionlist").Text(), draft.SectionListText());
    EXPECT_EQ(app.schoolRecord.profiles.back().name, "R-sum");
}

TEST_F(LayoutsWindowTest, ALayoutOpenedWhileASaveIsOutIsLeftAlone)
{
    SignInWithLayouts();
    // Renamed only: no unsaved changes, so another layout may be opened at once.
    app.OpenLayoutEditor(4, false);
    app.layoutDraft.name = "Spare copy";
    app.SaveLayout();
    ASSERT_TRUE(app.layoutDraft.saving);
    app.OpenLayoutEditor(2, false);
    ASSERT_EQ(app.layoutDraft.id, 2);
    app.layoutDraft.advancedItems.push_back(layout::NewSubjectEntries(page::kReportPart, 1, 1));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ServerLayout("4").Get("name").Text(), "Spare copy");
    EXPECT_EQ(app.status, "Layout \"Spare copy\" saved.");
    // The draft opened meanwhile is still open with its change.
    EXPECT_TRUE(app.layoutDraft.open);
    EXPECT_EQ(app.layoutDraft.id, 2);
    EXPECT_EQ(app.layoutDraft.advancedItems.size(), 3u);
    EXPECT_EQ(app.layoutDraft.message, "");
}

TEST_F(LayoutsWindowTest, ALayoutSavedWhileAnotherSaveIsOutGetsItsOwnOutcome)
{
    SignInWithLayouts();
    app.OpenLayoutEditor(4, false);
    app.layoutDraft.name = "Spare copy";
    app.SaveLayout();
    // One round of the pumps: the save's own reply alone is delivered, and its re-read is out.
    int rounds = 0;
    ASSERT_TRUE(Pump([&] { return rounds++ >= 1; }));
    ASSERT_EQ(app.client->PendingCount(), 1);
    // Another layout is opened and saved before that re-read answers; its save is refused.
    app.OpenLayoutEditor(2, false);
    ASSERT_EQ(app.layoutDraft.id, 2);
    app.layoutDraft.advancedItems.push_back(layout::NewSubjectEntries(page::kReportPart, 1, 1));
    ASSERT_TRUE(server.Script(R"([{"request": "uploadprofile", "error": "the layout is locked"}])"));
    app.SaveLayout();
    ASSERT_TRUE(app.layoutDraft.saving);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ServerLayout("4").Get("name").Text(), "Spare copy");
    // The first save's re-read leaves the second layout alone: its editor stays open with its
    // change and says why it wasn't saved.
    EXPECT_TRUE(app.layoutDraft.open);
    EXPECT_EQ(app.layoutDraft.id, 2);
    EXPECT_EQ(app.layoutDraft.advancedItems.size(), 3u);
    EXPECT_FALSE(app.layoutDraft.saving);
    EXPECT_NE(app.layoutDraft.message.find("the layout is locked"), std::string::npos) << app.layoutDraft.message;
}

TEST_F(LayoutsWindowTest, AFailedSaveKeepsTheEditorOpenAndAFailedReReadSaysUseRefresh)
{
    SignInWithLayouts();
    app.OpenLayoutEditor(0, false);
    LayoutDraft& draft = app.layoutDraft;
    draft.name = "Year 2";
    ASSERT_TRUE(server.Script(R"([{"request": "uploadprofile", "error": "the server is full"}])"));
    const std::string text = draft.SectionListText();
    app.SaveLayout();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(draft.message.rfind("The layout wasn't saved: ", 0), 0u) << draft.message;
    EXPECT_NE(draft.message.find("the server is full"), std::string::npos);
    EXPECT_TRUE(draft.open);
    EXPECT_FALSE(draft.saving);
    EXPECT_EQ(draft.SectionListText(), text);

    ASSERT_TRUE(server.Script(R"([{"request": "getprofiles", "error": "busy"}])"));
    app.SaveLayout();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(draft.message, "Saved, but the layouts couldn't be reloaded: use Refresh.");
    EXPECT_TRUE(draft.open);
    EXPECT_FALSE(draft.saving);
    EXPECT_EQ(draft.id, 0);
    EXPECT_EQ(ServerLayout("5").Get("name").Text(), "Year 2");
}

TEST_F(LayoutsWindowTest, AnEditMadeWhileTheSaveIsOutKeepsTheEditorOpen)
{
    SignInWithLayouts();
    // An existing layout and a new one: each saved while the stand-in holds the save, a page
    // break added meanwhile.
    struct Case {
        std::int32_t id;
        const char* name;
        std::int32_t savedAs;
        size_t layouts; // the school's afterwards
    };
    for (const Case& c : { Case { 4, "Spare", 4, 4 }, Case { 0, "Year 3", 5, 5 } }) {
        SCOPED_TRACE(c.name);
        app.layoutDraft.open = false;
        app.OpenLayoutEditor(c.id, false);
        LayoutDraft& draft = app.layoutDraft;
        draft.name = c.name;
        const std::string sent = draft.SectionListText();
        ASSERT_TRUE(server.Script(R"([{"request": "uploadprofile", "hold": true}])"));
        const size_t before = Logged();
        app.SaveLayout();
        ASSERT_TRUE(server.WaitForLogged(before + 1));
        ASSERT_TRUE(draft.saving);
        draft.simpleItems.push_back(NewSimpleEntry(4));
        ASSERT_TRUE(server.Release());
        ASSERT_TRUE(Settle());

        // What was sent is saved, and said so; the editor stays open with the page break, which
        // it says isn't saved yet.
        EXPECT_EQ(ServerLayout(std::to_string(c.savedAs)).Get("sectionlist").Text(), sent);
        EXPECT_EQ(app.status, "Layout \"" + std::string(c.name) + "\" saved.");
        EXPECT_TRUE(draft.open);
        EXPECT_FALSE(draft.saving);
        EXPECT_EQ(draft.savedText, sent);
        EXPECT_TRUE(draft.HasUnsavedChanges());
        EXPECT_EQ(draft.message, "Saved as it was when Save was pressed: the changes made since aren't saved yet.");
        ASSERT_EQ(draft.simpleItems.back().fields, std::vector<std::string> { "B" });
        EXPECT_EQ(draft.id, c.savedAs);

        // Saved again, the same layout takes the page break (a new one isn't added twice), and
        // the editor closes.
        app.SaveLayout();
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(draft.open);
        EXPECT_EQ(ServerLayout(std::to_string(c.savedAs)).Get("sectionlist").Text(), draft.SectionListText());
        EXPECT_EQ(app.schoolRecord.profiles.size(), c.layouts);
    }

    // A new name or orientation given meanwhile keeps the editor open too.
    for (const bool rename : { true, false }) {
        SCOPED_TRACE(rename);
        app.OpenLayoutEditor(4, false);
        LayoutDraft& draft = app.layoutDraft;
        ASSERT_TRUE(server.Script(R"([{"request": "uploadprofile", "hold": true}])"));
        const size_t before = Logged();
        app.SaveLayout();
        ASSERT_TRUE(server.WaitForLogged(before + 1));
        if (rename)
            draft.name = "Spare copy";
        else
            draft.landscape = !draft.landscape;
        ASSERT_TRUE(server.Release());
        ASSERT_TRUE(Settle());
        EXPECT_TRUE(draft.open);
        EXPECT_EQ(draft.message, "Saved as it was when Save was pressed: the changes made since aren't saved yet.");
        app.SaveLayout();
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(draft.open);
        const json::Value saved = ServerLayout("4");
        EXPECT_EQ(saved.Get("name").Text(), "Spare copy");
        EXPECT_EQ(saved.Get("orientation").Text(), rename ? "0" : "1");
    }
}

TEST_F(LayoutsWindowTest, OnlyTheAdministratorSeesTheList)
{
    SignIn(test::kStandInTeacher);
    app.layoutsWindow.open = true;
    EXPECT_FALSE(Shown("Layouts/Add"));
    EXPECT_FALSE(Shown("Layouts/row/Primary report"));
    EXPECT_TRUE(app.layoutsWindow.open);

    // The stand-in refuses the teacher's writes too.
    const size_t before = Logged();
    app.SetLayoutHidden(1, true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(app.layoutsWindow.message.rfind("The layout couldn't be changed: ", 0), 0u) << app.layoutsWindow.message;
    app.layoutsWindow.message.clear();
    app.schoolRecord.forms.clear();
    app.schoolRecord.students.clear();
    app.schoolRecord.documents.clear();
    app.DeleteLayout(1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(app.layoutsWindow.message.rfind("The layout couldn't be deleted: ", 0), 0u) << app.layoutsWindow.message;
    EXPECT_EQ(Names(before), (std::vector<std::string> { "uploadprofile", "deleteprofile" }));
    EXPECT_EQ(ServerLayout("1").Get("name").Text(), "Primary report");
}

TEST_F(LayoutsWindowTest, SigningOutClosesTheWindowAndDropsTheDraft)
{
    SignInWithLayouts();
    app.layoutsWindow.selectedId = 2;
    app.OpenLayoutEditor(2, true);
    ASSERT_TRUE(app.layoutDraft.open);
    app.SignOut();
    ASSERT_TRUE(Pump([&] { return app.screen != 4; }));
    EXPECT_FALSE(app.layoutsWindow.open);
    EXPECT_EQ(app.layoutsWindow.selectedId, 0);
    EXPECT_FALSE(app.layoutDraft.open);
    EXPECT_TRUE(app.layoutDraft.advancedItems.empty());
}

TEST_F(LayoutsWindowTest, NothingTypedIsLostWhenTheClassIsOpenedAgain)
{
    SignInWithLayouts();
    ASSERT_GE(app.openClass.PupilCount(), 2);
    // The second pupil's first section has a change not yet sent; the first pupil's second
    // section is being typed in.
    ASSERT_TRUE(app.SetSectionText(1, 0, "Changed, not yet saved.", "Typing"));
    app.currentPupil = 0;
    app.BeginSectionEdit(1, 0);
    app.ReplaceEditRange(0, 0, "Typed. ");
    ASSERT_TRUE(app.edit.typingPending);
    ASSERT_EQ(app.currentSection, 1);
    const std::int32_t pupilId = app.openClass.pupils[0].id;
    const std::string typed = app.openClass.reports[0].sections[1].text;
    ASSERT_EQ(typed.rfind("Typed. ", 0), 0u);

    bool done = false;
    app.ReloadProfiles([&](bool ok) {
        EXPECT_TRUE(ok);
        done = true;
    });
    ASSERT_TRUE(Pump([&] { return done; }));

    // The class was made again: the same pupil and section chosen, both texts there and still
    // to be sent, the typing an undo step.
    EXPECT_FALSE(app.edit.typingPending);
    ASSERT_EQ(app.openClass.pupils[size_t(app.currentPupil)].id, pupilId);
    EXPECT_EQ(app.currentSection, 1);
    EXPECT_EQ(app.openClass.reports[size_t(app.currentPupil)].sections[1].text, typed);
    EXPECT_TRUE(app.openClass.reports[size_t(app.currentPupil)].sections[1].IsChanged());
    ASSERT_FALSE(app.undo.done.empty());
    EXPECT_EQ(app.undo.done.back().name, "Typing");
    int pupil = -1;
    int section = -1;
    ASSERT_TRUE(app.FindSection(app.openClass.pupils[1].id, PupilLayout(app.openClass, 1).sections[0].subject, pupil, section));
    EXPECT_EQ(app.openClass.reports[size_t(pupil)].sections[size_t(section)].text, "Changed, not yet saved.");
    EXPECT_TRUE(app.HasUnsavedSections());

    // And they reach the school.
    const size_t before = Logged();
    app.FlushSections();
    ASSERT_TRUE(Pump([&] { return !app.saving && !app.HasUnsavedSections(); }));
    EXPECT_EQ(Sent("saveparagraph", before).size(), 2u);
}
