// The fonts, colours and page settings window. Its choices on their own: sizes held to 4-96,
// the nearest bullet and translation shown, the margin tag's value, how a paper is named, and
// Defaults and School's. Headless, signed in to the stand-in school server as the
// administrator: saving the school's settings replaces only the changed lines of its
// variables, merged into the variables as the server has them at the time (another
// administrator's change kept), and keeps the tables changed meanwhile in the offline copy by
// reading them again; refusals and failures leave the window open with the reason. For a
// layout, OK writes only the keys that differ from the school's into the draft's style item.

#include "design/style_choices.h"

#include "app/app.h"
#include "app/imgui_compat.h"
#include "design/layout_preview.h"
#include "page/layout_entries.h"
#include "page/style.h"
#include "support/mapped_click.h"
#include "support/school_app.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <limits>
#include <string>
#include <vector>

namespace qm {
namespace {

// [SECTION] The window's choices

TEST(StyleChoices, SizesAreHeldBetween4And96AndAListedSizeMatchesWithinAHundredth)
{
    const std::pair<float, float> cases[] = {
        { 2, 4 }, { 4, 4 }, { 10.5f, 10.5f }, { 96, 96 }, { 120, 96 }, { -3, 4 }, { 0, 4 },
    };
    for (const auto& [typed, held] : cases)
        EXPECT_EQ(style::HeldFontSize(typed), held) << typed;
    EXPECT_EQ(style::HeldFontSize(std::numeric_limits<float>::quiet_NaN()), 4);
    EXPECT_TRUE(style::SameFontSize(10.5f, 10.505f));
    EXPECT_FALSE(style::SameFontSize(10.5f, 10.52f));
    EXPECT_FALSE(style::SameFontSize(10, 10.5f));
    EXPECT_EQ(style::kFontSizes.size(), 23u);
}

TEST(StyleChoices, StoredValuesOutOfRangeShowAsTheNearestChoice)
{
    EXPECT_EQ(style::ShownBullet(20), 15);
    EXPECT_EQ(style::ShownBullet(-1), 0);
    EXPECT_EQ(style::ShownBullet(14), 14);
    EXPECT_STREQ(style::kBulletNames[15], "Green star");
    EXPECT_EQ(style::ShownTranslation(-2), 0);
    EXPECT_EQ(style::ShownTranslation(7), 3);
    EXPECT_STREQ(style::kTranslateNames[2], "English / Welsh");
    // Ticking the margin tag keeps a kind of tag the school chose; else it is 1.
    EXPECT_EQ(style::TickedAssessment(0), 1);
    EXPECT_EQ(style::TickedAssessment(1), 1);
    EXPECT_EQ(style::TickedAssessment(3), 3);
}

TEST(StyleChoices, PapersAreNamedWithTheirSizeInWholeMillimetres)
{
    EXPECT_EQ(style::PaperLabel(page::FindPaper("A4")), "A4  (210 x 297 mm)");
    EXPECT_EQ(style::PaperLabel(page::FindPaper("Letter")), "Letter  (215 x 279 mm)");
    EXPECT_EQ(style::PaperLabel(page::FindPaper("Legal")), "Legal  (215 x 355 mm)");
    EXPECT_EQ(style::PaperLabel(page::FindPaper("a5")), "A5  (148 x 210 mm)");
}

TEST(StyleChoices, TheTitleNamesTheSchoolOrTheLayout)
{
    EXPECT_EQ(style::WindowTitle(false, "Juniors"), "Fonts, colours and page settings");
    EXPECT_EQ(style::WindowTitle(true, "Juniors"), "Page settings for the layout \"Juniors\"");
    EXPECT_EQ(style::WindowTitle(true, ""), "Page settings for the layout being made");
}

TEST(StyleChoices, TheFontRowsCoverEverySlotOnce)
{
    std::vector<int> seen(page::kFontSlotCount, 0);
    for (const style::FontRow& row : style::kFontRows)
        ++seen[size_t(row.slot)];
    EXPECT_EQ(seen, std::vector<int>(page::kFontSlotCount, 1));
    EXPECT_STREQ(style::kFontRows[1].label, "Title");
    EXPECT_EQ(style::kFontRows[1].slot, page::kTitleFont);
    EXPECT_EQ(style::kFontRows[13].slot, page::kCustomFont0);
}

TEST(StyleChoices, ResettingTheFontsKeepsTheRestAndResettingEverythingKeepsTheGrades)
{
    page::Style edited;
    edited.top = 333;
    edited.fonts[page::kReportFont].family = "Georgia";
    edited.grades = { { true, "Effort", "Poor,Good" } };
    page::Style from;
    from.top = 111;
    from.fonts[page::kReportFont].size = 12;

    page::Style fonts = edited;
    style::ResetStyle(fonts, from, style::ResetScope::Fonts);
    EXPECT_EQ(fonts.fonts, from.fonts);
    EXPECT_EQ(fonts.top, 333);

    page::Style everything = edited;
    style::ResetStyle(everything, from, style::ResetScope::Everything);
    EXPECT_EQ(everything.top, 111);
    EXPECT_EQ(everything.fonts, from.fonts);
    ASSERT_EQ(everything.grades.size(), 1u);
    EXPECT_EQ(everything.grades[0].name, "Effort");
}

// [SECTION] The window, signed in to the stand-in

constexpr const char* kSchoolVariables = "Top = 150\rsmtpport=25\rfooter=40\rtwospaces=0\r";

class StyleWindowTest : public test::MappedSchoolAppTest {
protected:
    // The administrator, signed in to a school whose variables are `variables`.
    void SignInAdmin(const std::string& variables = kSchoolVariables)
    {
        SetServerVariables(variables);
        if (HasFatalFailure())
            return;
        SignIn(test::kStandInAdmin);
    }
    // One frame of the window alone, then whatever was posted.
    void Frame()
    {
        test::DrawHeadlessFrame(ImVec2(1400, 1000), mouse, [this] { app.DrawStyleWindow(); });
        app.RunPosted();
    }
    // Clicks the window's control `control` ("Save", "Title/sizes/10.5"). The map names controls
    // after the title the window was first shown with, whichever that was.
    bool Click(const std::string& control)
    {
        Frame();
        for (const uimap::Control& entry : uimap::Controls()) {
            const std::string name = entry.name; // the map is made afresh by every frame
            const size_t window = name.size() - std::min(name.size(), control.size() + 1);
            if (name.size() > control.size() && name.compare(window, std::string::npos, "/" + control) == 0
                && name.find('/') == window)
                return test::ClickMapped(name, mouse, [this] { Frame(); });
        }
        return false;
    }
    // Frames and replies until the school's save has ended.
    bool WaitForSave()
    {
        return Pump([this] {
            Frame();
            return !app.styleWindow.saving;
        });
    }
    std::string ServerVariables() const { return server.Tables().Get("details").Get("variables").Text(); }
    // Replaces the stand-in's variables text, as another administrator's save would.
    void SetServerVariables(const std::string& text) { ASSERT_TRUE(server.SetDetail("variables", text)); }
    size_t Logged(const std::string& name) const { return server.Logged(name).size(); }
    // The draft of an advanced layout of a title and a report, as the layout editor holds it,
    // and the window opened for it as the editor opens it: the school's style with the
    // layout's own keys over it.
    void OpenForLayout(const std::string& name)
    {
        LayoutDraft& draft = app.layoutDraft;
        draft = LayoutDraft();
        draft.open = true;
        draft.advanced = true;
        draft.name = name;
        draft.advancedItems = { layout::NewSubjectEntries(0, 1, 1), layout::NewSubjectEntries(6, 1, 1) };
        draft.currentItem = 1;
        app.OpenLayoutPageSettings();
    }

    test::ImGuiContextScope imgui;
    ImVec2 mouse { -100, -100 };
};

TEST_F(StyleWindowTest, SavingWithNothingChangedClosesWithoutARequestOrAMessage)
{
    SignInAdmin();
    app.status.clear();
    app.OpenSchoolPageSettings();
    EXPECT_EQ(app.styleWindow.edited.top, 150) << "the school's own margin";
    EXPECT_FALSE(app.styleWindow.edited.twospaces);
    const size_t detailsBefore = Logged("getdetails");
    ASSERT_TRUE(Click("Save"));
    EXPECT_FALSE(app.styleWindow.open);
    EXPECT_FALSE(app.styleWindow.saving);
    EXPECT_EQ(Logged("updatedetails"), 0u);
    EXPECT_EQ(Logged("getdetails"), detailsBefore);
    EXPECT_EQ(app.status, "");
}

TEST_F(StyleWindowTest, SaveReplacesOnlyTheChangedLinesOfTheSchoolsVariables)
{
    SignInAdmin();
    app.OpenSchoolPageSettings();
    app.styleWindow.edited.top = 250;  // a line of its own, written " Top = 150"
    app.styleWindow.edited.left = 120; // no line yet
    ASSERT_TRUE(Click("Save"));
    EXPECT_TRUE(app.styleWindow.saving || !app.styleWindow.open);
    ASSERT_TRUE(WaitForSave());
    EXPECT_EQ(ServerVariables(), "top=250\rsmtpport=25\rfooter=40\rtwospaces=0\rleft=120\r");
    EXPECT_EQ(Logged("updatedetails"), 1u);
    EXPECT_FALSE(app.styleWindow.open);
    EXPECT_EQ(app.styleWindow.error, "");
    EXPECT_EQ(app.status, "The school's page settings are saved.");
    // The program's copy follows: the details held, the open class's style, the offline copy.
    EXPECT_EQ(app.schoolRecord.details.variables["top"], "250");
    EXPECT_EQ(app.openClass.style.top, 250);
    EXPECT_EQ(app.openClass.style.left, 120);
    EXPECT_FALSE(app.openClass.style.twospaces);
    EXPECT_NE(app.offlineCopy.replies["getdetails"].find("left=120"), std::string::npos);
    // Opened again, it starts from what is stored now.
    app.OpenSchoolPageSettings();
    EXPECT_EQ(app.styleWindow.base.top, 250);
}

TEST_F(StyleWindowTest, ASaveGoesOnWhenTheWindowIsClosedMeanwhile)
{
    SignInAdmin();
    app.OpenSchoolPageSettings();
    app.styleWindow.edited.bottom = 180;
    app.SaveStyle();
    ASSERT_TRUE(app.styleWindow.saving);
    // What Cancel does, before any reply can have come.
    app.styleWindow.open = false;
    ASSERT_TRUE(Pump([this] { return !app.styleWindow.saving; }));
    EXPECT_EQ(app.status, "The school's page settings are saved.");
    EXPECT_EQ(app.openClass.style.bottom, 180);
    EXPECT_NE(ServerVariables().find("bottom=180\r"), std::string::npos);
}

TEST_F(StyleWindowTest, ASaveEndingAfterTheWindowWasReopenedForALayoutLeavesTheLayoutsWindowBe)
{
    SignInAdmin();
    // Saved, then the window opened for a layout before the replies come: the layout's
    // window stays open with OK available, and the school's save says how it went on the
    // status line.
    app.OpenSchoolPageSettings();
    app.styleWindow.edited.bottom = 180;
    app.SaveStyle();
    ASSERT_TRUE(app.styleWindow.saving);
    OpenForLayout("Juniors");
    app.styleWindow.edited.left = 150;
    ASSERT_TRUE(Pump([this] { return !app.styleWindow.saving; }));
    EXPECT_TRUE(app.styleWindow.open);
    EXPECT_TRUE(app.styleWindow.layout);
    EXPECT_EQ(app.styleWindow.edited.left, 150);
    EXPECT_EQ(app.styleWindow.error, "");
    EXPECT_EQ(app.status, "The school's page settings are saved.");
    EXPECT_EQ(app.openClass.style.bottom, 180);

    // A refused save: the reason goes to the status line when the window is a layout's, or
    // closed, where an error line would never be seen.
    for (const bool reopenForLayout : { true, false }) {
        ASSERT_TRUE(Click("Cancel"));
        app.OpenSchoolPageSettings();
        app.styleWindow.edited.top = reopenForLayout ? 260 : 270;
        ASSERT_TRUE(server.Script(R"([{"request": "updatedetails", "error": "the school is read-only today"}])"));
        app.SaveStyle();
        ASSERT_TRUE(app.styleWindow.saving);
        app.styleWindow.open = false; // what Cancel does
        if (reopenForLayout)
            OpenForLayout("Juniors");
        ASSERT_TRUE(Pump([this] { return !app.styleWindow.saving; }));
        EXPECT_EQ(app.styleWindow.open, reopenForLayout);
        EXPECT_EQ(app.styleWindow.error, "");
        EXPECT_EQ(app.status.rfind("The settings weren't saved: ", 0), 0u) << app.status;
        if (reopenForLayout) {
            ASSERT_TRUE(Click("OK"));
            EXPECT_EQ(app.status, "The layout uses the school's page settings: Save the layout to keep it.");
        }
        app.OpenSchoolPageSettings();
    }

    // Saved, then closed and opened again for the school with a new edit: the save's end
    // leaves that window open with its edit.
    ASSERT_TRUE(server.ClearRules());
    app.styleWindow.edited.right = 120;
    app.SaveStyle();
    ASSERT_TRUE(app.styleWindow.saving);
    app.styleWindow.open = false; // what Cancel does
    app.OpenSchoolPageSettings();
    app.styleWindow.edited.left = 160;
    ASSERT_TRUE(Pump([this] { return !app.styleWindow.saving; }));
    EXPECT_TRUE(app.styleWindow.open);
    EXPECT_EQ(app.styleWindow.edited.left, 160);
    EXPECT_EQ(app.status, "The school's page settings are saved.");
}

TEST_F(StyleWindowTest, OpeningItForALayoutAsksBeforeTheSchoolsChangesAreThrownAway)
{
    SignInAdmin();
    app.OpenSchoolPageSettings();
    app.styleWindow.edited.top = 260;

    // The layout editor's "Page settings..." while the school's edit isn't saved: the question,
    // and Keep editing (or Escape) leaves the school's window as it was.
    for (const bool escape : { false, true }) {
        SCOPED_TRACE(escape);
        OpenForLayout("Juniors");
        EXPECT_FALSE(app.styleWindow.layout);
        EXPECT_EQ(app.styleWindow.edited.top, 260);
        Frame();
        ASSERT_TRUE(uimap::Find("Discard changes?/Keep editing"));
        if (escape) {
            ui::AddKeyEvent(ui::Key::Escape, true);
            Frame();
            ui::AddKeyEvent(ui::Key::Escape, false);
        } else {
            ASSERT_TRUE(Click("Keep editing"));
        }
        Frame();
        EXPECT_FALSE(uimap::Find("Discard changes?/Keep editing"));
        EXPECT_TRUE(app.styleWindow.open);
        EXPECT_FALSE(app.styleWindow.layout);
        EXPECT_EQ(app.styleWindow.edited.top, 260);
    }

    // Discard: the window opens for the layout, with the school's saved settings under it.
    OpenForLayout("Juniors");
    ASSERT_TRUE(Click("Discard"));
    EXPECT_TRUE(app.styleWindow.open);
    EXPECT_TRUE(app.styleWindow.layout);
    EXPECT_EQ(app.styleWindow.edited.top, 150);
    EXPECT_EQ(Logged("updatedetails"), 0u);

    // Without changes, or while they are being sent, it opens for the layout at once.
    ASSERT_TRUE(Click("Cancel"));
    app.OpenSchoolPageSettings();
    OpenForLayout("Juniors");
    EXPECT_TRUE(app.styleWindow.layout);
    ASSERT_TRUE(Click("Cancel"));
    app.OpenSchoolPageSettings();
    app.styleWindow.edited.top = 270;
    app.SaveStyle();
    ASSERT_TRUE(app.styleWindow.saving);
    OpenForLayout("Juniors");
    EXPECT_TRUE(app.styleWindow.layout);
    ASSERT_TRUE(WaitForSave());
    EXPECT_EQ(app.openClass.style.top, 270);
}

TEST_F(StyleWindowTest, AnotherAdministratorsChangeMeanwhileIsKept)
{
    SignInAdmin();
    app.OpenSchoolPageSettings();
    app.styleWindow.edited.top = 250;
    // Saved from another computer after this window opened: an e-mail setting and a margin.
    SetServerVariables(std::string(kSchoolVariables) + "bottom=300\rsmtpserver=c210cC5leGFtcGxl\r");
    app.SaveStyle();
    ASSERT_TRUE(WaitForSave());
    EXPECT_EQ(ServerVariables(), "top=250\rsmtpport=25\rfooter=40\rtwospaces=0\rbottom=300\rsmtpserver=c210cC5leGFtcGxl\r");
    EXPECT_EQ(app.openClass.style.bottom, 300) << "the program now holds the server's own settings";
    EXPECT_EQ(app.schoolRecord.details.variables["smtpserver"], "c210cC5leGFtcGxl");
}

TEST_F(StyleWindowTest, TablesChangedMeanwhileAreReadAgainBeforeTheOfflineCopyIsWritten)
{
    SignInAdmin();
    ASSERT_TRUE(app.offlineCopy.replies.count("getstudents"));
    // Another administrator changed a pupil's record: the students' stamp moves on.
    ASSERT_TRUE(server.ChangeFirstPupilsUpn("Z000000000099", "2026-12-01 10:00:00"));

    app.OpenSchoolPageSettings();
    app.styleWindow.edited.right = 90;
    app.SaveStyle();
    ASSERT_TRUE(WaitForSave());
    EXPECT_EQ(app.status, "The school's page settings are saved.");
    EXPECT_EQ(Logged("getstudents"), 1u) << "the changed table, and only that one, read again";
    EXPECT_EQ(Logged("getusers"), 0u);
    const auto kept = app.offlineCopy.replies.find("getstudents");
    ASSERT_NE(kept, app.offlineCopy.replies.end()) << "the offline copy still has the pupils";
    EXPECT_NE(kept->second.find("Z000000000099"), std::string::npos);
    bool found = false;
    for (const legacy::Student& student : app.schoolRecord.students)
        found |= student.upn == "Z000000000099";
    EXPECT_TRUE(found);

    // The copy written to disk holds every table, the new pupils among them.
    app.offlineCopy = OfflineCopy();
    ASSERT_TRUE(app.ReadOfflineCopy());
    for (const char* request : { "getdetails", "getusers", "getforms", "getprofiles", "getstudents", "getsubjects", "getreports" })
        EXPECT_TRUE(app.offlineCopy.replies.count(request)) << request;
    EXPECT_NE(app.offlineCopy.replies["getstudents"].find("Z000000000099"), std::string::npos);
    EXPECT_NE(app.offlineCopy.replies["getdetails"].find("right=90"), std::string::npos);
}

TEST_F(StyleWindowTest, ARefusedSaveKeepsTheEditsAndSaysWhy)
{
    SignInAdmin();
    app.OpenSchoolPageSettings();
    app.styleWindow.edited.top = 250;
    ASSERT_TRUE(server.Script(R"([{"request": "updatedetails", "error": "the school is read-only today"}])"));
    app.SaveStyle();
    ASSERT_TRUE(WaitForSave());
    EXPECT_TRUE(app.styleWindow.open);
    EXPECT_EQ(app.styleWindow.error.rfind("The settings weren't saved: ", 0), 0u) << app.styleWindow.error;
    EXPECT_GT(app.styleWindow.error.size(), std::string("The settings weren't saved: ").size());
    EXPECT_EQ(app.styleWindow.edited.top, 250);
    EXPECT_EQ(ServerVariables(), kSchoolVariables);

    // Saved on the second try, but the details can't be read afterwards: the window says so.
    ASSERT_TRUE(server.Script(R"([{"request": "getdetails", "merge": {}}, {"request": "getdetails", "error": "busy"}])"));
    ASSERT_TRUE(Click("Save"));
    ASSERT_TRUE(WaitForSave());
    EXPECT_TRUE(app.styleWindow.open);
    EXPECT_EQ(app.styleWindow.error, "Saved, but the school's details couldn't be reloaded.");
    EXPECT_EQ(ServerVariables(), "top=250\rsmtpport=25\rfooter=40\rtwospaces=0\r");
    EXPECT_EQ(app.openClass.style.top, 150) << "the old copy is kept until the next reload";
}

TEST_F(StyleWindowTest, OnlyTheAdministratorSeesTheSettings)
{
    SetServerVariables(kSchoolVariables);
    SignIn(test::kStandInTeacher);
    app.OpenSchoolPageSettings();
    Frame();
    Frame();
    EXPECT_FALSE(Click("Save")) << "no settings, no Save";
    EXPECT_FALSE(Click("tab/Fonts"));
    // Asked to save all the same, nothing goes to the server.
    app.styleWindow.edited.top = 999;
    const size_t before = server.Log().items.size();
    app.SaveStyle();
    EXPECT_EQ(server.Log().items.size(), before);
    EXPECT_EQ(app.styleWindow.error, "Only the school's administrator can change these, while signed in to the school.");
}

TEST_F(StyleWindowTest, DefaultsResetsOnlyTheFontsOnTheFontsTabAndEverythingElsewhere)
{
    SignInAdmin();
    app.OpenSchoolPageSettings();
    page::Style& edited = app.styleWindow.edited;
    ASSERT_FALSE(edited.grades.empty()) << "the stand-in school has grades";
    const auto grades = edited.grades;
    edited.fonts[page::kTitleFont].size = 30;
    ASSERT_TRUE(Click("Defaults"));
    EXPECT_EQ(edited.fonts, page::Style().fonts);
    EXPECT_EQ(edited.top, 150) << "the Fonts tab resets only the fonts";

    edited.fonts[page::kTitleFont].size = 30;
    ASSERT_TRUE(Click("tab/Page"));
    ASSERT_TRUE(Click("Defaults"));
    EXPECT_EQ(edited.top, 200);
    EXPECT_TRUE(edited.twospaces);
    EXPECT_EQ(edited.fonts, page::Style().fonts);
    ASSERT_EQ(edited.grades.size(), grades.size());
    EXPECT_EQ(edited.grades[0].name, grades[0].name);
    EXPECT_EQ(app.styleWindow.tab, 2);
}

TEST_F(StyleWindowTest, TheControlsChangeTheEditedStyle)
{
    SignInAdmin();
    app.OpenSchoolPageSettings();
    page::Style& edited = app.styleWindow.edited;
    // A size from the list, and a style toggled on and off again. The window's first frame
    // sizes its table's columns; the controls stand where they stay from the second on.
    Frame();
    ASSERT_TRUE(Click("Title/sizes"));
    ASSERT_TRUE(Click("Title/sizes/10.5"));
    EXPECT_EQ(edited.fonts[page::kTitleFont].size, 10.5f);
    ASSERT_TRUE(Click("Report/B"));
    EXPECT_TRUE(edited.fonts[page::kReportFont].bold);
    ASSERT_TRUE(Click("Report/U"));
    ASSERT_TRUE(Click("Report/U"));
    EXPECT_FALSE(edited.fonts[page::kReportFont].underline);
    // A sample shows until it is hidden, and the choice of rows outlives the window.
    ASSERT_TRUE(Click("Grades/sample"));
    EXPECT_TRUE(app.styleWindow.samples.count(page::kGradesFont));

    // The page tab: the paper, a tick and the margin tag, which keeps the school's own kind.
    ASSERT_TRUE(Click("tab/Page"));
    ASSERT_TRUE(Click("paper"));
    ASSERT_TRUE(Click("paper/Letter"));
    EXPECT_EQ(edited.paper, "Letter");
    ASSERT_TRUE(Click("Two spaces after a full stop"));
    EXPECT_TRUE(edited.twospaces);
    app.styleWindow.base.assessment = 3;
    ASSERT_TRUE(Click("Teachers record attainment (the margin tag)"));
    EXPECT_EQ(edited.assessment, 3);
    ASSERT_TRUE(Click("Teachers record attainment (the margin tag)"));
    EXPECT_EQ(edited.assessment, 0);

    // A stored bullet beyond the list is kept until another is chosen.
    ASSERT_TRUE(Click("tab/Boxes and borders"));
    edited.bullet = 20;
    Frame();
    EXPECT_EQ(edited.bullet, 20);
    ASSERT_TRUE(Click("bullet"));
    ASSERT_TRUE(Click("bullet/Blue star"));
    EXPECT_EQ(edited.bullet, 13);

    // Cancel drops the edits: the next opening starts from the stored settings.
    ASSERT_TRUE(Click("Cancel"));
    EXPECT_FALSE(app.styleWindow.open);
    app.OpenSchoolPageSettings();
    EXPECT_EQ(app.styleWindow.edited.paper, "A4");
    EXPECT_TRUE(app.styleWindow.samples.count(page::kGradesFont));
}

TEST_F(StyleWindowTest, ThePreviewIsOfTheCurrentPupilAndFollowsEverySetting)
{
    SignInAdmin();
    app.OpenSchoolPageSettings();
    app.currentPupil = -1;
    Frame();
    EXPECT_FALSE(app.previewCache.count(kStylePreviewName)) << "no pupil open, no preview";

    app.currentPupil = 0;
    Frame();
    ASSERT_TRUE(app.previewCache.count(kStylePreviewName));
    const PreviewCacheEntry& entry = app.previewCache.find(kStylePreviewName)->second;
    const std::string first = entry.key;
    ASSERT_FALSE(entry.document.pages.empty());
    EXPECT_EQ(entry.document.width, 2100);
    app.styleWindow.edited.paper = "Letter";
    Frame();
    EXPECT_NE(entry.key, first) << "a changed setting lays the preview out again";
    EXPECT_EQ(entry.document.width, page::FindPaper("Letter").width);
}

TEST_F(StyleWindowTest, ALayoutsOKWritesOnlyTheKeysThatDifferIntoItsStyleItem)
{
    SignInAdmin();
    OpenForLayout("");
    Frame();
    EXPECT_TRUE(uimap::Find("Page settings for the layout being made/OK")) << "a layout without a name yet";
    EXPECT_FALSE(uimap::Find("Page settings for the layout being made/Save")) << "a layout's is OK";
    // Its preview is the draft's, laid out with the edited style.
    ASSERT_TRUE(app.previewCache.count(kStylePreviewName));
    EXPECT_EQ(app.previewCache.find(kStylePreviewName)->second.key.rfind("draft", 0), 0u);
    EXPECT_FALSE(app.previewCache.find(kStylePreviewName)->second.document.pages.empty());

    app.styleWindow.edited.left = 150;
    app.styleWindow.edited.fonts[page::kTitleFont].italic = true;
    const std::string titleFont = page::FontSpecText(app.styleWindow.edited.fonts[page::kTitleFont]);
    ASSERT_TRUE(Click("OK"));
    EXPECT_FALSE(app.styleWindow.open);
    EXPECT_EQ(Logged("updatedetails"), 0u) << "the layout is saved from its editor";
    std::vector<layout::Entry>& items = app.layoutDraft.advancedItems;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(layout::FindStyleEntry(items), 0) << "the style item is made the first item";
    EXPECT_EQ(items[0].Text(1), "left=150\rtitlef=" + titleFont);
    EXPECT_EQ(app.layoutDraft.currentItem, 2) << "the same item stays current";
    EXPECT_EQ(app.status, "The layout's own page settings are set: Save the layout to keep them.");

    // Opened again it shows the layout's own settings; School's on the Page tab sets every
    // setting back, and OK leaves the layout following the school's.
    app.layoutDraft.name = "Juniors";
    app.OpenLayoutPageSettings();
    EXPECT_EQ(app.styleWindow.edited.left, 150);
    EXPECT_TRUE(app.styleWindow.edited.fonts[page::kTitleFont].italic);
    Frame();
    ASSERT_TRUE(Click("tab/Page"));
    ASSERT_TRUE(Click("School's"));
    ASSERT_TRUE(Click("OK"));
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Text(1), "");
    EXPECT_EQ(app.layoutDraft.currentItem, 2);
    EXPECT_EQ(app.status, "The layout uses the school's page settings: Save the layout to keep it.");
}

TEST_F(StyleWindowTest, SigningOutClosesTheWindow)
{
    SignInAdmin();
    app.OpenSchoolPageSettings();
    app.styleWindow.samples.insert(page::kTitleFont);
    app.SignOut();
    ASSERT_TRUE(Pump([this] { return !app.signedInToSchool; }));
    EXPECT_FALSE(app.styleWindow.open);
    EXPECT_TRUE(app.styleWindow.samples.count(page::kTitleFont)) << "the samples shown are kept for the run";
}

TEST_F(StyleWindowTest, ASaveCutOffBySigningOutDoesntHoldTheNextSignIn)
{
    SignInAdmin();
    // The save's first request is answered late: signing out stops the client before it is,
    // and its reply never comes.
    ASSERT_TRUE(server.Script(R"([{"request": "getdetails", "delay_ms": 1500}])"));
    app.OpenSchoolPageSettings();
    app.styleWindow.edited.top = 250;
    app.SaveStyle();
    ASSERT_TRUE(app.styleWindow.saving);
    app.SignOut();
    ASSERT_TRUE(Pump([this] { return !app.signedInToSchool; }));

    // Signed in again, the window saves as if nothing had been under way.
    SignIn(test::kStandInAdmin);
    app.OpenSchoolPageSettings();
    EXPECT_FALSE(app.styleWindow.saving);
    app.styleWindow.edited.top = 260;
    ASSERT_TRUE(Click("Save"));
    ASSERT_TRUE(WaitForSave());
    EXPECT_EQ(app.status, "The school's page settings are saved.");
    EXPECT_EQ(ParseKeyValueMap(ServerVariables())["top"], "260");
}

TEST_F(StyleWindowTest, ALayoutsWindowClosesWithItsEditorAndSavesNothing)
{
    SignInAdmin();
    OpenForLayout("Juniors");
    Frame();
    app.styleWindow.edited.top = 10;
    app.layoutDraft.open = false;
    Frame();
    EXPECT_FALSE(app.styleWindow.open);
    EXPECT_EQ(layout::FindStyleEntry(app.layoutDraft.advancedItems), -1);

    // OK with nothing changed makes no style item.
    OpenForLayout("Juniors");
    ASSERT_TRUE(Click("OK"));
    EXPECT_EQ(app.layoutDraft.advancedItems.size(), 2u);
    EXPECT_EQ(app.layoutDraft.currentItem, 1);
    EXPECT_EQ(app.status, "The layout uses the school's page settings: Save the layout to keep it.");

    // Nor does a draft that isn't advanced keep page settings.
    OpenForLayout("Juniors");
    app.layoutDraft.advanced = false;
    Frame();
    EXPECT_FALSE(app.styleWindow.open);
}

}
}
