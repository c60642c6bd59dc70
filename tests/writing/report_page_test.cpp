// The report page view, headless: its zoom, scrolling and fade-in arithmetic, the input it
// lays the pupil's report out from, and whole frames of the signed-in program with the
// demonstration school: the pages laid out in the report pane, the place kept when zooming,
// Ctrl+wheel about the pointer, the middle button dragging, fit width following the window,
// pupils fading in, and a program that stops asking for frames once nothing fades.

#include "app/app.h"
#include "app/frame.h"
#include "page/open_class_layout.h"
#include "school/demo_school.h"
#include "support/temp_home.h"
#include "tutorial/uimap.h"
#include "writing/report_page.h"
#include "../app/test_host.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

using namespace qm;

namespace {

TEST(ReportPageMaths, FitWidthFillsTheViewWithinTheZoomLimits)
{
    // A4 and its margins at 96 dpi: (2100 + 242) x 0.37795275 = 885.2 pixels at 100%.
    const float across = 2342.0f * kPixelsPerTenthMm;
    EXPECT_NEAR(FitWidthZoom(across + 14 + 40, 14, 20, 2100, 1.0f), 1.0f, 1e-5);
    EXPECT_NEAR(FitWidthZoom(2 * across + 14 + 40, 14, 20, 2100, 1.0f), 2.0f, 1e-5);
    EXPECT_NEAR(FitWidthZoom(2 * across + 14 + 40, 14, 20, 2100, 2.0f), 1.0f, 1e-5); // twice the dpi
    EXPECT_FLOAT_EQ(FitWidthZoom(10, 14, 20, 2100, 1.0f), kLeastZoom);
    EXPECT_FLOAT_EQ(FitWidthZoom(100000, 14, 20, 2100, 1.0f), kMostZoom);
    EXPECT_FLOAT_EQ(FitWidthZoom(800, 14, 20, -242, 1.0f), 1.0f); // no width to fit
}

TEST(ReportPageMaths, ZoomingAboutThePointerKeepsTheDocumentPointUnderIt)
{
    const float padding = 20;
    struct Case {
        float mouse, corner, scroll, oldScale, newScale;
    } cases[] = {
        { 300, 100, 500, 0.378f, 0.4158f }, { 650, 40, 0, 1.0f, 0.5f }, { 420, 120, 1800, 0.8f, 1.6f },
    };
    for (const Case& c : cases) {
        const float before = (c.mouse - c.corner + c.scroll - padding) / c.oldScale;
        const float scroll = ScrollKeepingPoint(c.mouse, c.corner, c.scroll, padding, c.oldScale, c.newScale);
        if (scroll > 0)
            EXPECT_NEAR((c.mouse - c.corner + scroll - padding) / c.newScale, before, 1e-2) << c.mouse;
    }
    // Never scrolled above the top.
    EXPECT_FLOAT_EQ(ScrollKeepingPoint(150, 100, 0, padding, 1.0f, 0.25f), 0.0f);
}

TEST(ReportPageMaths, PagesStandOneUnderAnotherWithGapsAndAtLeastThePaperHigh)
{
    page::Document document;
    document.pages.resize(3);
    document.pages[0].height = 2970;
    document.pages[1].height = 3500; // a page whose boxes reach below it
    document.pages[2].height = 0;
    const std::vector<float> tops = PageTops(document, 0.5f, 20);
    ASSERT_EQ(tops.size(), 3u);
    EXPECT_FLOAT_EQ(tops[0], 20);
    EXPECT_FLOAT_EQ(tops[1], 20 + 0.5f * 2970 + 0.5f * kPageGap);
    EXPECT_FLOAT_EQ(tops[2], tops[1] + 0.5f * 3500 + 0.5f * kPageGap);
}

TEST(ReportPageMaths, StatusLineCountsSectionsAndPages)
{
    EXPECT_EQ(ReportStatusText(3, 7, 2, false), "3 of 7 sections finished   |   2 pages");
    EXPECT_EQ(ReportStatusText(0, 1, 1, false), "0 of 1 sections finished   |   1 page");
    EXPECT_EQ(ReportStatusText(0, 0, 0, false), "0 of 0 sections finished   |   0 pages");
    EXPECT_EQ(ReportStatusText(1, 4, 1, true), "1 of 4 sections finished   |   1 page   |   Runs over the page");
}

TEST(ReportPageReveal, ANewPupilsBoxesFadeInOneAfterAnother)
{
    std::vector<page::Box> boxes(5);
    for (page::Box& box : boxes)
        box.height = 100;
    boxes[1].height = 0; // of no height: no wait of its own, and none for it
    ReportViewState view;
    ResetReveal(view, boxes, 3, true);
    ASSERT_EQ(view.reveal.size(), 5u);
    const float delays[] = { 0.0f, 0.0f, 0.03f, 0.06f, 0.09f };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(view.reveal[i].progress, 0.0f);
        EXPECT_NEAR(view.reveal[i].delay, delays[i], 1e-6) << i;
    }
    // A step is at most 0.05 s: after one long frame the first box is 1/7 of the way.
    EXPECT_TRUE(StepReveal(view, 1.0f, true));
    EXPECT_NEAR(view.reveal[0].progress, 0.05f / 0.35f, 1e-6);
    EXPECT_FLOAT_EQ(view.reveal[2].progress, 0.0f); // still waiting
    EXPECT_NEAR(view.fades[0], RevealFade(0.05f / 0.35f), 1e-6);
    int frames = 1;
    while (StepReveal(view, 1.0f / 60.0f, true) && frames < 1000)
        ++frames;
    // 0.35 s each, the last starting 0.09 s late: about 27 frames at 60 a second.
    EXPECT_GT(frames, 20);
    EXPECT_LT(frames, 40);
    for (float fade : view.fades)
        EXPECT_FLOAT_EQ(fade, 1.0f);

    // The same pupil laid out with another number of boxes shows them all at once.
    boxes.resize(6);
    ResetReveal(view, boxes, 3, true);
    EXPECT_FALSE(StepReveal(view, 1.0f / 60.0f, true));
    // Without animations another pupil shows at once too.
    ResetReveal(view, boxes, 4, false);
    EXPECT_FLOAT_EQ(view.reveal[5].progress, 1.0f);
    ResetReveal(view, boxes, 5, true);
    EXPECT_FALSE(StepReveal(view, 1.0f / 60.0f, false));
    EXPECT_FLOAT_EQ(view.fades[0], 1.0f);
}

TEST(ReportPageReveal, TheFadeEasesOut)
{
    EXPECT_FLOAT_EQ(RevealFade(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(RevealFade(0.5f), 0.875f);
    EXPECT_FLOAT_EQ(RevealFade(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(RevealFade(2.0f), 1.0f);
}

// A host whose display size a test may change.
class SizedHost : public test::TestHost {
public:
    ImVec2 size { 1200, 900 };
    void NewFrame() override
    {
        test::TestHost::NewFrame();
        ImGui::GetIO().DisplaySize = size;
    }
};

class ReportPageFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.dockLayer.Install();
        app.host = &host;
        app.school = app.demoSchool = demo::MakeSchool();
        app.openClass = demo::MakeClassData();
        app.RegisterCommands();
        app.screen = 4;
        app.userName = app.school.teachers.front().login;
        app.settings.animations = false;
    }

    // Frames until the fonts the pages ask for are made and nothing waits.
    void Frames(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            DrawFrame(app);
    }

    // The page view's scrolling area.
    ImGuiWindow* PageArea()
    {
        for (ImGuiWindow* window : GImGui->Windows)
            if (std::string_view(window->Name).find("/##page_") != std::string_view::npos && window->Active)
                return window;
        return nullptr;
    }

    float Scale() { return host.DpiScale() * kPixelsPerTenthMm * app.settings.report_zoom; }

    // The scroll that brings `section` of `pupil`'s report to a third of the way down the view
    // (at most the scroll's end), from where its first text box is laid out.
    float WantedScroll(int pupil, int section)
    {
        const page::Input input = app.ReportInput(pupil, false);
        const page::Document document = page::LayOut(input, app.pageFonts);
        const std::vector<float> tops = PageTops(document, Scale(), 20);
        ImGuiWindow* area = PageArea();
        for (const page::Box& box : document.boxes) {
            if (box.kind == page::kReportPart && box.section == section && !box.skipped && area) {
                const float wanted = box.y * Scale() + tops[size_t(box.page)] - area->InnerRect.GetHeight() / 3;
                return std::clamp(std::floor(wanted), 0.0f, area->ScrollMax.y);
            }
        }
        ADD_FAILURE() << "no text box of section " << section;
        return -1.0f;
    }

    // The last text section of `pupil`'s layout.
    int LastTextSection(int pupil)
    {
        int last = -1;
        const OpenLayout& layout = PupilLayout(app.openClass, pupil);
        for (size_t s = 0; s < layout.sections.size(); ++s)
            if (!layout.sections[s].grid)
                last = int(s);
        return last;
    }

    test::TempHome home;
    test::ImGuiContextScope context;
    SizedHost host;
    App app;
};

TEST_F(ReportPageFrames, TheReportPaneShowsThePupilsPagesAndStopsAskingForFrames)
{
    app.settings.animations = true;
    Frames(3);
    ImGuiWindow* area = PageArea();
    ASSERT_NE(area, nullptr);
    // Pages: the content is the paper's width and the margins, and as high as the pages.
    EXPECT_GT(area->ContentSize.y, Scale() * 2970);
    EXPECT_NEAR(area->ContentSize.x, 2 * (kPageMargin * Scale() + 20) + Scale() * 2100, 1.0f);
    ASSERT_FALSE(app.reportView.reveal.empty());
    // The first pupil fades in, asking for frames meanwhile, then the program may sleep.
    int frames = 0;
    while (app.redrawRequested && frames < 200) {
        Frames();
        ++frames;
    }
    EXPECT_GT(frames, 10);
    EXPECT_LT(frames, 200);
    Frames();
    EXPECT_FALSE(app.redrawRequested);

    // Another pupil: the section being written brought into view, fading in again.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(area->Pos.x + area->Size.x / 2, area->Pos.y + area->Size.y / 2);
    io.MouseWheel = -5;
    Frames(2);
    EXPECT_GT(PageArea()->Scroll.y, 0.0f);
    app.SelectPupil(1);
    Frames(2);
    EXPECT_NEAR(PageArea()->Scroll.y, WantedScroll(1, app.currentSection), 1.0f);
    EXPECT_TRUE(app.redrawRequested);
    EXPECT_LT(app.reportView.fades.back(), 1.0f);
}

TEST_F(ReportPageFrames, ZoomCommandsKeepTheTopOfTheViewAndCtrlWheelKeepsThePointer)
{
    app.settings.fit_width = false;
    app.settings.report_zoom = 1.0f;
    Frames(3);
    ImGuiWindow* area = PageArea();
    ASSERT_NE(area, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 middle(area->Pos.x + area->Size.x / 2, area->Pos.y + area->Size.y / 2);
    io.MousePos = middle;
    io.MouseWheel = -10; // down, 4 lines a step
    Frames(2);
    const float scrolled = PageArea()->Scroll.y;
    EXPECT_NEAR(scrolled, 10 * 4 * (ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y), 1.0f);
    const float top = app.reportView.documentYAtTop;
    EXPECT_NEAR(top, (scrolled - 20) / Scale(), 1e-3);

    // A zoom command keeps the document y at the top of the view.
    ASSERT_TRUE(app.RunCommand("view.zoom_in", {}).ok);
    Frames(2);
    EXPECT_NEAR(app.reportView.documentYAtTop, top, 0.5f);
    EXPECT_NEAR(PageArea()->Scroll.y, top * Scale() + 20, 1.0f);

    // Ctrl+wheel zooms about the pointer and switches fit width off.
    app.settings.fit_width = true;
    Frames(2);
    const float fitted = app.settings.report_zoom;
    const float pointerY = (middle.y - PageArea()->Pos.y + PageArea()->Scroll.y - 20) / Scale();
    io.KeyCtrl = true;
    io.MouseWheel = 2;
    Frames();
    io.KeyCtrl = false;
    // Fit width is off at once, and the zoom went up by 1.1 twice.
    EXPECT_FALSE(app.settings.fit_width);
    EXPECT_NEAR(app.settings.report_zoom, fitted * 1.21f, 1e-4);
    Frames(2);
    // Within the pixels the scroll is kept to, before and after.
    EXPECT_NEAR((middle.y - PageArea()->Pos.y + PageArea()->Scroll.y - 20) / Scale(), pointerY, 1.5f / Scale());

    // Never past 400% nor under 25%.
    io.KeyCtrl = true;
    io.MouseWheel = 40;
    Frames();
    EXPECT_FLOAT_EQ(app.settings.report_zoom, kMostZoom);
    io.MouseWheel = -80;
    Frames();
    EXPECT_FLOAT_EQ(app.settings.report_zoom, kLeastZoom);
    io.KeyCtrl = false;
}

TEST_F(ReportPageFrames, TheMiddleButtonDragsThePagesWithTheHand)
{
    app.settings.fit_width = false;
    app.settings.report_zoom = 2.0f;
    Frames(3);
    ImGuiWindow* area = PageArea();
    ASSERT_NE(area, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    ImVec2 at(area->Pos.x + area->Size.x / 2, area->Pos.y + area->Size.y / 2);
    io.MousePos = at;
    Frames();
    io.MouseDown[ImGuiMouseButton_Middle] = true;
    Frames();
    // Dragged up and to the left: the view moves down and to the right.
    for (int i = 0; i < 5; ++i) {
        at.x -= 10;
        at.y -= 20;
        io.MousePos = at;
        Frames();
    }
    io.MouseDown[ImGuiMouseButton_Middle] = false;
    Frames(2);
    EXPECT_NEAR(PageArea()->Scroll.y, 100, 1.0f);
    EXPECT_NEAR(PageArea()->Scroll.x, 50, 1.0f);
}

TEST_F(ReportPageFrames, FitWidthFollowsTheWindowsWidth)
{
    app.settings.fit_width = true;
    Frames(3);
    const float wide = app.settings.report_zoom;
    host.size = ImVec2(900, 900);
    Frames(3);
    EXPECT_LT(app.settings.report_zoom, wide);
    EXPECT_TRUE(app.settings.fit_width);
    // The page and its margins fill the view: no horizontal scrolling.
    ImGuiWindow* area = PageArea();
    ASSERT_NE(area, nullptr);
    EXPECT_LE(area->ContentSize.x, area->InnerRect.GetWidth() + 1.0f);
}

TEST_F(ReportPageFrames, ASectionAskedForIsBroughtToAThirdOfTheWayDown)
{
    app.settings.fit_width = false;
    app.settings.report_zoom = 1.0f;
    Frames(3);
    // The last text section of the pupil's layout.
    int last = -1;
    const OpenLayout& layout = PupilLayout(app.openClass, 0);
    for (size_t s = 0; s < layout.sections.size(); ++s)
        if (!layout.sections[s].grid)
            last = int(s);
    ASSERT_GT(last, 0);
    app.reportView.scrollToSection = last;
    Frames(2);
    EXPECT_EQ(app.reportView.scrollToSection, -1);
    // Where that section's box is in the laid-out report.
    page::Input input = app.ReportInput(0, false);
    page::Document document = page::LayOut(input, app.pageFonts);
    const page::Box* box = nullptr;
    for (const page::Box& b : document.boxes)
        if (b.kind == page::kReportPart && b.section == last && !b.skipped) {
            box = &b;
            break;
        }
    ASSERT_NE(box, nullptr);
    const std::vector<float> tops = PageTops(document, Scale(), 20);
    ImGuiWindow* area = PageArea();
    const float wanted = box->y * Scale() + tops[size_t(box->page)] - area->InnerRect.GetHeight() / 3;
    EXPECT_NEAR(area->Scroll.y, std::min(wanted, area->ScrollMax.y), 1.0f);
    EXPECT_GT(area->Scroll.y, 0.0f);
}

// Choosing a section by its number and going on to the next pupil both bring the section into
// view: the view doesn't stay where it was, nor go back to the front page.
TEST_F(ReportPageFrames, ChoosingASectionOrTheNextPupilBringsTheSectionIntoView)
{
    app.settings.fit_width = false;
    app.settings.report_zoom = 1.0f;
    Frames(3);
    const int last = LastTextSection(0);
    ASSERT_GT(last, 0);
    ASSERT_EQ(PageArea()->Scroll.y, 0.0f);

    ASSERT_TRUE(app.RunCommand("section.select", { { "section", std::to_string(last + 1) } }).ok);
    Frames(2);
    EXPECT_EQ(app.currentSection, last);
    const float chosen = WantedScroll(0, last);
    EXPECT_GT(chosen, 0.0f);
    EXPECT_NEAR(PageArea()->Scroll.y, chosen, 1.0f);

    // Scrolled back to the top by hand, then the next pupil: the same section of that pupil.
    ImGuiIO& io = ImGui::GetIO();
    ImGuiWindow* area = PageArea();
    io.MousePos = ImVec2(area->Pos.x + area->Size.x / 2, area->Pos.y + area->Size.y / 2);
    io.MouseWheel = 100;
    Frames(2);
    ASSERT_EQ(PageArea()->Scroll.y, 0.0f);
    ASSERT_TRUE(app.RunCommand("pupil.next", {}).ok);
    Frames(2);
    ASSERT_EQ(app.currentPupil, 1);
    EXPECT_EQ(app.currentSection, last);
    EXPECT_GT(WantedScroll(1, last), 0.0f);
    EXPECT_NEAR(PageArea()->Scroll.y, WantedScroll(1, last), 1.0f);
    EXPECT_EQ(app.reportView.scrollToSection, -1);
}

TEST_F(ReportPageFrames, SectionBoxesAreNamedForTheMapAndFoundUnderTheMouse)
{
    app.settings.fit_width = false;
    app.settings.report_zoom = 1.0f;
    app.reportView.scrollToSection = 0; // on the second page
    uimap::SetRecording(true);
    Frames(3);
    uimap::Commit();
    Frames();
    uimap::Commit(); // one frame's entries
    const OpenLayout& layout = PupilLayout(app.openClass, 0);
    // The first section by its title and by its number, the same place.
    auto byTitle = uimap::Find("Report/section:" + layout.sections[0].title);
    auto byNumber = uimap::Find("Report/section:1");
    ASSERT_TRUE(byTitle.has_value());
    ASSERT_TRUE(byNumber.has_value());
    EXPECT_EQ(byTitle->min.y, byNumber->min.y);
    EXPECT_GT(byTitle->max.x - byTitle->min.x, 100.0f);

    // The mouse over the box: that section is the one under it.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((byTitle->min.x + byTitle->max.x) / 2, (byTitle->min.y + byTitle->max.y) / 2);
    Frames(2);
    EXPECT_EQ(app.reportView.hover.section, 0);
    EXPECT_EQ(app.reportView.hover.statusSection, -1);
    // Outside every box: nothing.
    io.MousePos = ImVec2(byTitle->min.x - 200, byTitle->min.y);
    Frames(2);
    EXPECT_EQ(app.reportView.hover.section, -1);
    uimap::SetRecording(false);
}

TEST_F(ReportPageFrames, AGridSectionIsExplainedOnTheStatusBar)
{
    int grid = -1;
    const OpenLayout& layout = PupilLayout(app.openClass, 0);
    for (size_t s = 0; s < layout.sections.size(); ++s)
        if (layout.sections[s].grid)
            grid = int(s);
    if (grid >= 0) {
        EXPECT_TRUE(app.ExplainGridSection(0, grid));
        EXPECT_EQ(app.status, "This section is a grid: click its boxes on the page to change them.");
    }
    app.status.clear();
    EXPECT_FALSE(app.ExplainGridSection(0, grid == 0 ? 1 : 0));
    EXPECT_FALSE(app.ExplainGridSection(0, 999));
    EXPECT_FALSE(app.ExplainGridSection(-1, 0));
    EXPECT_TRUE(app.status.empty());
}

// ReportInput: the fields the writing screen fills.
class ReportInputTest : public ReportPageFrames {};

TEST_F(ReportInputTest, SwitchesComeFromTheSettingsAndAPastSetIsReadOnly)
{
    app.settings.page_breaks = true;
    app.settings.word_count = false;
    app.settings.pronouns = false;
    app.settings.assessment_margin = false;
    app.settings.spelling = false;
    app.settings.quick_replace = false;
    page::Input input = app.ReportInput(0, false);
    EXPECT_EQ(input.style, &app.openClass.style);
    EXPECT_EQ(input.sections, &app.openClass.reports[0].sections);
    EXPECT_EQ(input.parts, &PupilLayout(app.openClass, 0).parts);
    EXPECT_TRUE(input.onScreen);
    EXPECT_TRUE(input.sideIcons);
    EXPECT_TRUE(input.autoPageBreaks);
    EXPECT_FALSE(input.readOnly);
    EXPECT_FALSE(input.wordCount);
    EXPECT_FALSE(input.namesAndPronouns);
    EXPECT_FALSE(input.attainment);
    EXPECT_FALSE(input.spelling);
    EXPECT_FALSE(input.alternatives);
    EXPECT_FALSE(input.leaveOutEmpty);
    EXPECT_TRUE(input.placeholders);
    EXPECT_FALSE(input.keepPlaces);
    EXPECT_EQ(input.placeholder, "demo");
    EXPECT_EQ(input.dictionary, &app.dictionary);
    EXPECT_EQ(input.translations, &app.titles);
    ASSERT_TRUE(input.contextFor);
    EXPECT_EQ(input.contextFor(1).subject, PupilLayout(app.openClass, 0).sections[1].title);
    // The demonstration's teacher may use AI.
    EXPECT_TRUE(input.aiAllowed);

    // Uncut pages for other pupils' tabs never break automatically.
    EXPECT_FALSE(app.ReportInput(0, true).autoPageBreaks);
    app.settings.page_breaks = false;
    EXPECT_FALSE(app.ReportInput(0, false).autoPageBreaks);

    app.openClass.past = true;
    EXPECT_TRUE(app.ReportInput(0, false).readOnly);

    // A pupil out of range gives the empty layout and a document without pages.
    page::Input none = app.ReportInput(app.openClass.PupilCount(), false);
    EXPECT_TRUE(none.parts->empty());
    EXPECT_EQ(none.sections, nullptr);
    EXPECT_TRUE(page::LayOut(none, app.pageFonts).pages.empty());
}

TEST_F(ReportInputTest, ThePupilsOwnTeacherSeesEverySection)
{
    // Hide the first subject from teachers who don't teach it.
    OpenLayout& layout = const_cast<OpenLayout&>(PupilLayout(app.openClass, 0));
    const std::int32_t subject = 901;
    auto title = std::find_if(layout.parts.begin(), layout.parts.end(), [](const page::Part& part) {
        return part.kind == page::kTitlePart;
    });
    ASSERT_NE(title, layout.parts.end());
    title->subject = subject;
    app.openClass.otherSubjects = { subject };
    app.openClass.subjectRule = 2;
    app.openClass.userId = 41;
    app.openClass.pupils[0].teacher = 41;
    app.openClass.pupils[1].teacher = 42;
    app.openClass.reports[1] = app.openClass.reports[0];
    app.openClass.reports[1].layoutIndex = app.openClass.reports[0].layoutIndex;

    auto hiddenBoxes = [&](int pupil) {
        page::Input input = app.ReportInput(pupil, true);
        EXPECT_EQ(input.visibility, &app.reportVisibility);
        EXPECT_EQ(input.visibility->subjects, app.openClass.otherSubjects);
        EXPECT_EQ(input.visibility->rule, 2);
        page::Document document = page::LayOut(input, app.pageFonts);
        return std::count_if(document.boxes.begin(), document.boxes.end(), [](const page::Box& box) { return box.hidden; });
    };
    EXPECT_EQ(app.ReportInput(0, true).visibilityMode, 0);
    EXPECT_EQ(hiddenBoxes(0), 0);
    EXPECT_EQ(app.ReportInput(1, true).visibilityMode, 2);
    EXPECT_GT(hiddenBoxes(1), 0);
}

TEST_F(ReportInputTest, TheSchoolsAiLevelsDecideWhetherTheAiButtonShows)
{
    // Signed in to a school (not its administrator) with a default level of none.
    app.signedInToSchool = true;
    app.credentials.schoolCode = "OAKFIELD";
    app.currentUser.login = "teacher";
    app.currentUser.id = 12;
    auto& variables = app.schoolRecord.details.variables;
    variables["aidefault"] = "0";
    EXPECT_FALSE(app.ReportInput(0, false).aiAllowed);
    // A level of one's own wins over the default; bad items are skipped; levels kept to 0..3.
    variables["ailevels"] = " 5:3, 12 : 1 ,junk, -4:2, 12";
    EXPECT_TRUE(app.AiLevelAllows(1));
    EXPECT_FALSE(app.AiLevelAllows(2));
    variables["ailevels"] = "12:9";
    EXPECT_TRUE(app.AiLevelAllows(3));
    variables["ailevels"] = "";
    variables["aidefault"] = "";
    EXPECT_TRUE(app.AiLevelAllows(3)); // no default: everything
    EXPECT_TRUE(app.AiLevelAllows(0));
    // The administrator (whose login is the school code) may use everything.
    variables["aidefault"] = "0";
    app.currentUser.login = "oakfield";
    EXPECT_TRUE(app.ReportInput(0, false).aiAllowed);
}

}
