// Clicks and popups on the report page, headless: the tooltips and the settings the clicks
// send as tables, and whole frames of the signed-in program over the test class's report in
// the report pane, clicked where the map of on-screen controls says its markers, buttons and
// boxes are: sections finished and assessed, text sizes, copies, grades stepped and chosen,
// grid boxes ticked, moved on and typed into, and the click sound.

#include "app/app.h"
#include "app/frame.h"

#include "../app/section_fixture.h"
#include "../app/test_host.h"
#include "commands/command_line.h"
#include "page/grid_cell.h"
#include "page/grid_spec.h"
#include "page/open_class_layout.h"
#include "support/temp_home.h"
#include "tutorial/uimap.h"
#include "writing/page_clicks.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>
#include <vector>

using namespace qm;

namespace {

TEST(PageClickTips, MarkersTellTheirStateAndWhatAClickDoes)
{
    EXPECT_EQ(StatusMarkerTip(kFinished, 12), "Finished - 12 words.\nClick to mark not finished.");
    EXPECT_EQ(StatusMarkerTip(kStarted, 3), "Started - 3 words.\nClick to mark finished.");
    EXPECT_EQ(StatusMarkerTip(kNotStarted, 0), "Not started - 0 words.\nClick to mark finished.");
    struct Case {
        int assessment;
        const char* tip;
        const char* next;
    } cases[] = {
        { kNoAssessment, "No assessment.\nClick to change.", "below" },
        { kBelow, "Below expectations.\nClick to change.", "at" },
        { kAt, "At expectations.\nClick to change.", "above" },
        { kAbove, "Above expectations.\nClick to change.", "none" },
        { 7, "No assessment.\nClick to change.", "below" }, // a stored value that is no level
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AssessmentMarkerTip(c.assessment), c.tip) << c.assessment;
        EXPECT_STREQ(NextAssessmentLevel(c.assessment), c.next) << c.assessment;
    }
}

TEST(PageClickTips, SizeButtonsStepByTheKeysHeld)
{
    using Map = cmd::SettingMap;
    struct Case {
        bool larger, shift, ctrl;
        Map settings;
    } cases[] = {
        { false, false, false, Map { { "section", "3" }, { "change", "-10" } } },
        { true, false, false, Map { { "section", "3" }, { "change", "10" } } },
        { true, true, false, Map { { "section", "3" }, { "change", "50" } } },
        { false, true, false, Map { { "section", "3" }, { "change", "-50" } } },
        { true, false, true, Map { { "section", "3" }, { "change", "1" } } },
        { false, false, true, Map { { "section", "3" }, { "change", "-1" } } },
        { true, true, true, Map { { "section", "3" }, { "reset", "true" } } }, // no change with it
        { false, true, true, Map { { "section", "3" }, { "reset", "true" } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizeButtonSettings(2, c.larger, c.shift, c.ctrl), c.settings) << c.larger << c.shift << c.ctrl;
    EXPECT_EQ(SizeButtonTip(false), "Smaller text in this section.\nShift: more, Ctrl: less, Ctrl+Shift: normal size.");
    EXPECT_EQ(SizeButtonTip(true), "Larger text in this section.\nShift: more, Ctrl: less, Ctrl+Shift: normal size.");
}

TEST(PageClickTips, TheAiButtonSaysWhatItWouldWriteAndFromWhat)
{
    const char* more = "\nRight-click: other rewrites, new text, the whole report, AI Copy...";
    struct Case {
        bool highlighted, blank, assessed;
        std::string tip;
    } cases[] = {
        { true, false, true, "AI: rewrite the highlighted text to fit the attainment." },
        { false, true, true, "AI: write this section from the attainment." },
        { false, false, true, "AI: rewrite this section to fit the attainment." },
        { false, false, false, "AI: rewrite this section (no attainment recorded yet)." },
        { false, true, false, "AI: write this section (no attainment recorded yet)." },
        { true, true, true, "AI: rewrite the highlighted text to fit the attainment." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiButtonTip(c.highlighted, c.blank, c.assessed), c.tip + more) << c.tip;
}

TEST(PageClickTips, GradeAndGridBoxesSayWhatTheyHoldAndHowToChangeThem)
{
    EXPECT_EQ(GradeBoxTip("Effort", "Good", { "Excellent", "Good", "Fair" }),
        "Effort: Good\nClick for the next (Shift: the one before); right-click to choose.\nChoices: Excellent, Good, Fair");
    EXPECT_EQ(GradeBoxTip("Effort", "", { "A", "B" }),
        "Effort: none\nClick for the next (Shift: the one before); right-click to choose.\nChoices: A, B");
    EXPECT_EQ(GradeBoxTip("Score", "75%", {}), "Score: 75%\nClick to type it.");
    EXPECT_EQ(GradeBoxTip("Score", "", {}), "Score: none\nClick to type it.");

    struct Case {
        const char* content;
        const char* tip;
    } cases[] = {
        { "=!6", "Ticked. Click to untick." },
        { "~!7", "Click to tick (the row's other ticks go)." },
        { "~", "Click to tick (the row's other ticks go)." },
        { "a/=b/c", "Chosen: b\nClick for the next choice (Shift: the one before).\nChoices: a, b, c" },
        { "!1/!2/=!3", "Chosen: face 3\nClick for the next choice (Shift: the one before).\nChoices: face 1, face 2, face 3" },
        { "/yes/no", "Nothing chosen.\nClick for the next choice (Shift: the one before).\nChoices: (blank), yes, no" },
        { "$", "Click to type this box's words." },
        { "#300#<$", "Click to type this box's words." }, // a size tag and an alignment first
        { "Listens", "" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridBoxTip(c.content), c.tip) << c.content;
}

TEST(PageClickCopy, AGridIsCopiedAsTabbedCellsAndCrLfRows)
{
    // Headings, a ticked box showing its label, a chosen choice, a typed box with a new line.
    const std::string typed = grid::SetCellPicture("$", 0, 0, "two|lines");
    const std::string grid = "\tGood\tFair\rListens\t=Yes\t~No\rEffort\ta/=b/c\t" + typed;
    EXPECT_EQ(GridCopyText(grid), "\tGood\tFair\r\nListens\tYes\t\r\nEffort\tb\ttwo lines\r\n");
    EXPECT_EQ(GridCopyText(""), "\r\n");
}

// A program object signed in to the test class (its English has a grades box), drawing
// whole frames with the report pane, its markers, buttons and boxes found in the map of
// on-screen controls.
class PageClicks : public test::SignedInTest {
protected:
    class Host : public test::TestHost {
    public:
        void NewFrame() override
        {
            test::TestHost::NewFrame();
            ImGui::GetIO().DisplaySize = ImVec2(1300, 1000);
        }
    };

    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.dockLayer.Install();
        app.host = &host;
        app.userName = app.school.teachers.front().login;
        app.settings.animations = false;
        app.settings.fit_width = false;
        app.settings.report_zoom = 1.0f;
        // A grades box under English: every grade that is on.
        OpenLayout& layout = app.openClass.layout;
        page::Part grades;
        grades.kind = page::kGradesPart;
        grades.subject = 10;
        layout.parts.insert(layout.parts.begin() + 2, grades);
        app.openClass.style.grades = app.openClass.grades;
        // The behaviour grid: a heading row over three rows of three boxes.
        for (page::Part& part : layout.parts) {
            if (part.kind != page::kGridPart)
                continue;
            layout::GridSpec spec;
            spec.style = 1;
            spec.columns = 3;
            spec.rows = 3;
            part.grid = layout::GridText(spec);
        }
        app.currentPupil = 0;
        uimap::SetRecording(true);
        Frames(3);
    }
    void TearDown() override { uimap::SetRecording(false); }

    void Frames(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            DrawFrame(app);
            uimap::Commit();
        }
    }

    // The middle of a control of the report page, brought into view.
    std::optional<ImVec2> Place(const std::string& name, int section)
    {
        app.reportView.scrollToSection = section;
        Frames(2);
        auto control = uimap::Find("Report/" + name);
        if (!control)
            return std::nullopt;
        return ImVec2(std::floor((control->min.x + control->max.x) / 2), std::floor((control->min.y + control->max.y) / 2));
    }

    // A click with the keys held: the mouse comes, the button goes down for a frame and up.
    void Click(ImVec2 at, int button = ImGuiMouseButton_Left, bool shift = false, bool ctrl = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frames();
        io.KeyShift = shift;
        io.KeyCtrl = ctrl;
        io.MouseDown[button] = true;
        Frames();
        io.MouseDown[button] = false;
        io.KeyShift = false;
        io.KeyCtrl = false;
        Frames();
    }

    bool ClickOn(const std::string& name, int section, int button = ImGuiMouseButton_Left, bool shift = false,
        bool ctrl = false)
    {
        const std::optional<ImVec2> at = Place(name, section);
        if (!at)
            return false;
        Click(*at, button, shift, ctrl);
        return true;
    }

    // The open popup of that name, or null.
    ImGuiWindow* OpenPopup(const char* name)
    {
        for (const ImGuiPopupData& popup : GImGui->OpenPopupStack)
            if (popup.Window && std::string_view(popup.Window->Name).find(name) != std::string_view::npos)
                return popup.Window;
        return nullptr;
    }

    // The grade choice list: a popup named by its id alone.
    ImGuiWindow* GradeList() { return OpenPopup("##Popup_"); }

    std::string Grid(int pupil = 0) { return SectionOf(pupil, 2).text; }

    test::TempHome home;
    test::ImGuiContextScope context;
    Host host;
};

TEST_F(PageClicks, TheStatusMarkerFinishesASectionAndTakesItBack)
{
    ASSERT_EQ(SectionOf(0, 0).state, kFinished);
    ASSERT_TRUE(ClickOn("status:English", 0));
    EXPECT_EQ(SectionOf(0, 0).state, kStarted); // written in: started
    EXPECT_EQ(app.reportView.hover.statusSection, 0);
    ASSERT_TRUE(ClickOn("status:English", 0));
    EXPECT_EQ(SectionOf(0, 0).state, kFinished);
    // Each click is a step of its own, undone by the usual undo.
    ASSERT_TRUE(app.RunCommand("edit.undo", {}).ok);
    EXPECT_EQ(SectionOf(0, 0).state, kStarted);
}

TEST_F(PageClicks, TheAssessmentMarkerGoesRoundTheLevels)
{
    SectionOf(0, 0).assessment = kNoAssessment;
    const std::int32_t expected[] = { kBelow, kAt, kAbove, kNoAssessment, kBelow };
    for (std::int32_t level : expected) {
        ASSERT_TRUE(ClickOn("assessment:English", 0));
        EXPECT_EQ(SectionOf(0, 0).assessment, level);
    }
}

TEST_F(PageClicks, TheSizeButtonsStepTheTextSizeAndCtrlShiftGoesBackToNormal)
{
    ASSERT_TRUE(ClickOn("larger:English", 0));
    EXPECT_EQ(SectionOf(0, 0).scaler, "10");
    ASSERT_TRUE(ClickOn("larger:English", 0, ImGuiMouseButton_Left, true));
    EXPECT_EQ(SectionOf(0, 0).scaler, "60");
    ASSERT_TRUE(ClickOn("smaller:English", 0, ImGuiMouseButton_Left, false, true));
    EXPECT_EQ(SectionOf(0, 0).scaler, "59");
    ASSERT_TRUE(ClickOn("smaller:English", 0, ImGuiMouseButton_Left, true, true));
    EXPECT_EQ(SectionOf(0, 0).scaler, "0");
}

TEST_F(PageClicks, ACopyKeepsTheMarkupForAPasteAndAGridCopiesAsCells)
{
    app.edit.lastCopiedMarkup.clear();
    ASSERT_TRUE(ClickOn("copy:English", 0));
    EXPECT_EQ(app.status, "Section copied.");
    EXPECT_EQ(app.edit.lastCopiedMarkup, "[He/She] reads well.");
    // As it reads for the pupil: the first mention names her.
    EXPECT_EQ(app.edit.lastCopiedText, "Anna reads well.");
    EXPECT_STREQ(ImGui::GetClipboardText(), "Anna reads well.");

    ASSERT_TRUE(ClickOn("copy:Behaviour", 2));
    EXPECT_EQ(app.edit.lastCopiedMarkup, "");
    EXPECT_EQ(app.edit.lastCopiedText, "\tGood\tFair\r\nListens\t\t\r\nEffort\tb\t\r\n");
    EXPECT_STREQ(ImGui::GetClipboardText(), app.edit.lastCopiedText.c_str());
}

TEST_F(PageClicks, ASectionHiddenFromTheTeacherIsNotCopied)
{
    // Only English's own teachers may see it, and this pupil isn't of the teacher's class.
    app.openClass.otherSubjects = { 10 };
    app.openClass.subjectRule = 2;
    app.openClass.userId = 41;
    app.openClass.pupils[0].teacher = 42;
    ASSERT_EQ(SectionAccessMode(app.openClass, 0), 2);
    ASSERT_TRUE(IsSectionHidden(app.openClass, 0, 0));
    ImGui::SetClipboardText("before");
    app.edit.lastCopiedMarkup = "kept";
    const std::optional<ImVec2> at = Place("copy:English", 0);
    ASSERT_TRUE(at.has_value());
    Click(*at);
    EXPECT_EQ(app.status, "Only the teachers of this subject can see this section.");
    EXPECT_EQ(app.edit.lastCopiedMarkup, "kept");
    EXPECT_STREQ(ImGui::GetClipboardText(), "before");
}

TEST_F(PageClicks, AGradeBoxStepsOnClickBackWithShiftAndChoosesFromItsList)
{
    // Effort: Excellent, Good, Fair. Nothing yet: the next is the first.
    ASSERT_TRUE(ClickOn("grade:Effort", 0));
    EXPECT_EQ(CommaField(SectionOf(0, 0).grade, 0), "0");
    ASSERT_TRUE(ClickOn("grade:Effort", 0));
    EXPECT_EQ(CommaField(SectionOf(0, 0).grade, 0), "1");
    ASSERT_TRUE(ClickOn("grade:Effort", 0, ImGuiMouseButton_Left, true));
    EXPECT_EQ(CommaField(SectionOf(0, 0).grade, 0), "0");

    // Right: the list, the stored choice checked, "None" last.
    ASSERT_TRUE(ClickOn("grade:Effort", 0, ImGuiMouseButton_Right));
    ImGuiWindow* list = GradeList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(app.pageClicks.gradeChoiceSection, 0);
    EXPECT_EQ(app.pageClicks.gradeChoiceGrade, 0);
    // Choosing "Fair" stores its number from 0.
    ImGuiIO& io = ImGui::GetIO();
    const float rowHeight = ImGui::GetTextLineHeightWithSpacing();
    const ImVec2 top = list->DC.CursorStartPos;
    Click(ImVec2(top.x + 20, top.y + 3 * rowHeight + rowHeight / 2));
    EXPECT_EQ(CommaField(SectionOf(0, 0).grade, 0), "2");
    EXPECT_EQ(GradeList(), nullptr);

    // "None" empties it.
    ASSERT_TRUE(ClickOn("grade:Effort", 0, ImGuiMouseButton_Right));
    list = GradeList();
    ASSERT_NE(list, nullptr);
    Frames();
    const ImVec2 bottom(list->Pos.x + 20, list->Pos.y + list->Size.y - ImGui::GetStyle().WindowPadding.y - rowHeight / 2);
    Click(bottom);
    EXPECT_EQ(CommaField(SectionOf(0, 0).grade, 0), "");
    (void)io;
}

TEST_F(PageClicks, ATypedGradeAsksTheGradePopupForItsValue)
{
    SectionOf(0, 0).grade = ",75";
    ASSERT_TRUE(ClickOn("grade:Score", 0));
    const GradePopupState& popup = app.gradePopup;
    EXPECT_EQ(popup.pupil, 0);
    EXPECT_EQ(popup.section, 0);
    EXPECT_EQ(popup.grade, 1);
    EXPECT_EQ(popup.label, "Score");
    EXPECT_EQ(popup.value, "75");
}

TEST_F(PageClicks, AReadOnlyGradeSaysWhyOnlyWhenClicked)
{
    app.openClass.past = true;
    const std::optional<ImVec2> at = Place("grade:Effort", 0);
    ASSERT_TRUE(at.has_value());
    ImGui::GetIO().MousePos = *at;
    app.status.clear();
    Frames(5);
    EXPECT_EQ(app.reportView.hover.grade, 0);
    EXPECT_EQ(app.status, ""); // resting on it says nothing
    Click(*at);
    EXPECT_EQ(app.status, "Past report sets are read-only.");
    EXPECT_EQ(SectionOf(0, 0).grade, "");
    app.status.clear();
    Click(*at, ImGuiMouseButton_Right);
    EXPECT_EQ(GradeList(), nullptr);
}

TEST_F(PageClicks, GridBoxesTickMoveOnAndMakeTheGridCurrent)
{
    app.currentSection = 0;
    // Row 2: two unticked boxes. A tick, then a tick beside it takes the first one away.
    ASSERT_TRUE(ClickOn("grid:Behaviour:2,2", 2));
    EXPECT_EQ(app.currentSection, 2);
    EXPECT_EQ(grid::CellAt(Grid(), 1, 1).text, "=");
    ASSERT_TRUE(ClickOn("grid:Behaviour:2,3", 2));
    EXPECT_EQ(grid::CellAt(Grid(), 1, 1).text, "~");
    EXPECT_EQ(grid::CellAt(Grid(), 1, 2).text, "=");
    // Row 3: the choice box moves on, and back with Shift.
    ASSERT_TRUE(ClickOn("grid:Behaviour:3,2", 2));
    EXPECT_EQ(grid::CellText(grid::CellAt(Grid(), 2, 1)), "c");
    ASSERT_TRUE(ClickOn("grid:Behaviour:3,2", 2, ImGuiMouseButton_Left, true));
    ASSERT_TRUE(ClickOn("grid:Behaviour:3,2", 2, ImGuiMouseButton_Left, true));
    EXPECT_EQ(grid::CellText(grid::CellAt(Grid(), 2, 1)), "a");
    // A right click asks for the section's menu, the section open for writing closed first.
    app.BeginSectionEdit(0, 0);
    ASSERT_TRUE(ClickOn("grid:Behaviour:2,2", 2, ImGuiMouseButton_Right));
    EXPECT_FALSE(app.edit.editing);
    EXPECT_EQ(app.currentSection, 2);
    EXPECT_EQ(grid::CellAt(Grid(), 1, 1).text, "~"); // no tick
}

TEST_F(PageClicks, AGridTextBoxIsTypedInTheGridTextPopup)
{
    // Words longer than a fixed buffer would keep come back whole when OK is given.
    const std::string longWords(3000, 'w');
    app.openClass.reports[0].sections[2].text = grid::SetCellPicture(Grid(), 2, 2, longWords);
    ASSERT_TRUE(ClickOn("grid:Behaviour:3,3", 2));
    ASSERT_NE(OpenPopup("Grid text"), nullptr);
    EXPECT_EQ(app.pageClicks.gridText.text, longWords);
    EXPECT_EQ(app.pageClicks.gridText.row, 2);
    EXPECT_EQ(app.pageClicks.gridText.column, 2);
    ImGuiIO& io = ImGui::GetIO();
    auto press = [&](ui::Key key) {
        io.KeysDown[(int)key] = true;
        Frames();
        io.KeysDown[(int)key] = false;
        Frames();
    };
    press(ui::Key::Enter);
    EXPECT_EQ(OpenPopup("Grid text"), nullptr);
    EXPECT_EQ(grid::CellText(grid::CellAt(Grid(), 2, 2)), longWords);

    // The field has the keyboard with its words chosen: what is typed takes their place.
    ASSERT_TRUE(ClickOn("grid:Behaviour:3,3", 2));
    ASSERT_NE(OpenPopup("Grid text"), nullptr);
    io.AddInputCharactersUTF8("Tries hard|\"always\" = c");
    Frames();
    EXPECT_EQ(app.pageClicks.gridText.text, "Tries hard|\"always\" = c");
    press(ui::Key::Enter);
    EXPECT_EQ(OpenPopup("Grid text"), nullptr);
    EXPECT_EQ(grid::CellText(grid::CellAt(Grid(), 2, 2)), "Tries hard|\"always\" = c");
    // One undo step takes the words back.
    ASSERT_TRUE(app.RunCommand("edit.undo", {}).ok);
    EXPECT_EQ(grid::CellText(grid::CellAt(Grid(), 2, 2)), longWords);
}

TEST_F(PageClicks, AGridTextPopupForAnotherPupilChangesNothing)
{
    ASSERT_TRUE(ClickOn("grid:Behaviour:3,3", 2));
    ASSERT_NE(OpenPopup("Grid text"), nullptr);
    const std::string before = Grid(0);
    const std::string other = Grid(1);
    app.currentPupil = 1;
    ImGui::GetIO().AddInputCharactersUTF8("late");
    Frames();
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[(int)ui::Key::Enter] = true;
    Frames();
    io.KeysDown[(int)ui::Key::Enter] = false;
    Frames();
    EXPECT_EQ(OpenPopup("Grid text"), nullptr);
    EXPECT_EQ(Grid(0), before);
    EXPECT_EQ(Grid(1), other);
}

TEST_F(PageClicks, EscapeLeavesTheGridTextPopupWithoutAChange)
{
    ASSERT_TRUE(ClickOn("grid:Behaviour:3,3", 2));
    ASSERT_NE(OpenPopup("Grid text"), nullptr);
    const std::string before = Grid();
    ImGui::GetIO().AddInputCharactersUTF8("x");
    Frames();
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[(int)ui::Key::Escape] = true;
    Frames();
    io.KeysDown[(int)ui::Key::Escape] = false;
    Frames();
    EXPECT_EQ(OpenPopup("Grid text"), nullptr);
    EXPECT_EQ(Grid(), before);
}

TEST_F(PageClicks, AClickOnTheSpaceBetweenTheBoxesEndsTheWriting)
{
    app.BeginSectionEdit(0, 3);
    const auto box = uimap::Find("Report/section:English");
    ASSERT_TRUE(box.has_value());
    Click(ImVec2(box->min.x - 60, box->min.y - 2));
    EXPECT_EQ(app.reportView.hover.section, -1);
    EXPECT_FALSE(app.edit.editing);
}

TEST_F(PageClicks, TheClickSoundIsMadeOnceAndOnlyWhenWanted)
{
    app.settings.click_sounds = false;
    ASSERT_TRUE(ClickOn("larger:English", 0));
    EXPECT_EQ(SectionOf(0, 0).scaler, "10");
    EXPECT_FALSE(app.pageClicks.toneMade);
    app.settings.click_sounds = true;
    ASSERT_TRUE(ClickOn("larger:English", 0));
    ASSERT_TRUE(app.pageClicks.toneMade);
    // 100 ms at 22050 a second, no louder than a quarter of full scale.
    EXPECT_EQ(app.pageClicks.tone.samples.size(), 2205u);
    int loudest = 0;
    for (std::int16_t sample : app.pageClicks.tone.samples)
        loudest = std::max(loudest, std::abs(int(sample)));
    EXPECT_GT(loudest, 32767 / 4 - 400);
    EXPECT_LE(loudest, 32767 / 4 + 1);
}

// The value the grade list sends must choose the very choice clicked, whatever the choices'
// words are (numbers among them, the same words twice, a blank one).
TEST_F(PageClicks, EveryChoiceOfAGradeListIsTheOneStored)
{
    for (const char* values : { "Excellent,Good,Fair", "1,2,3", "3,2,1", "2,x,1", "A,,C", "Good,good,Fair" }) {
        app.openClass.grades[0].values = values;
        const std::vector<std::string> choices = layout::ChoiceList(app.openClass.grades[0]);
        for (int i = 0; i < int(choices.size()); ++i) {
            const cmd::Result result = app.RunCommand("section.grade",
                { { "section", "1" }, { "grade", "1" }, { "value", GradeChoiceValue(choices, i) } });
            EXPECT_TRUE(result.ok) << values << " " << i << ": " << result.message;
            EXPECT_EQ(CommaField(SectionOf(0, 0).grade, 0), std::to_string(i)) << values << " " << i;
        }
    }
}

// The words typed for a grid box reach the box unchanged through the command language, as a
// recorded macro keeps them: quotation marks, "=", line breaks and backslashes.
TEST_F(PageClicks, GridTextSurvivesTheCommandLanguage)
{
    const std::string words = "She said \"yes\" = no\\maybe\nnext line\r\nend # not a comment";
    const cmd::SettingMap settings { { "section", "3" }, { "row", "3" }, { "column", "3" }, { "text", words } };
    const std::string line = cmd::FormatLine("section.grid", settings);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    std::string name, error;
    cmd::SettingMap read;
    ASSERT_TRUE(cmd::ParseLine(line, name, read, error)) << error;
    EXPECT_EQ(name, "section.grid");
    EXPECT_EQ(read, settings);
    // Run as a script of two lines, the second untouched by the first.
    const cmd::Result result = app.registry.RunScript(line + "\nsection.finish section=1 finished=false\n");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "2 commands run.");
    EXPECT_EQ(grid::CellText(grid::CellAt(Grid(), 2, 2)), words);
}

}

namespace {

TEST_F(PageClicks, TheAiButtonSelectsItsSectionAndRightClickAsksForTheAiMenu)
{
    app.currentSection = 0;
    const std::optional<ImVec2> at = Place("ai:Maths", 1);
    ASSERT_TRUE(at.has_value());
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = *at;
    Frames();
    io.MouseDown[ImGuiMouseButton_Right] = true;
    DrawFrame(app);
    EXPECT_TRUE(app.openAiMenu);
    EXPECT_EQ(app.currentSection, 1);
    io.MouseDown[ImGuiMouseButton_Right] = false;
    Frames(2);
    EXPECT_FALSE(app.openAiMenu); // the toolbar's AI menu took it

    // A left click asks for the rewrite, which tells how to get an AI account (a click
    // away closes the menu first).
    Click(ImVec2(at->x - 300, at->y));
    app.currentSection = 0;
    app.status.clear();
    Click(*at);
    EXPECT_EQ(app.currentSection, 1);
    EXPECT_FALSE(app.status.empty());
}

TEST_F(PageClicks, ATooltipShowsOnceTheMouseHasRestedOnAMarker)
{
    auto tooltip = [] {
        for (ImGuiWindow* window : GImGui->Windows)
            if (std::string_view(window->Name).rfind("##Tooltip_", 0) == 0 && window->Active)
                return true;
        return false;
    };
    const std::optional<ImVec2> at = Place("status:English", 0);
    ASSERT_TRUE(at.has_value());
    ImGui::GetIO().MousePos = *at;
    Frames(2);
    EXPECT_FALSE(tooltip());
    EXPECT_EQ(app.pageClicks.tipKey, "status");
    Frames(int(ui::kTooltipDelay * 60) + 2);
    EXPECT_TRUE(tooltip());
    // Elsewhere it goes at once.
    ImGui::GetIO().MousePos = ImVec2(at->x - 200, at->y);
    Frames(2);
    EXPECT_FALSE(tooltip());
    EXPECT_EQ(app.pageClicks.tipKey, "");
}

}
