// The Pupils pane, headless: the selection rules of clicks with Ctrl and Shift, the pupils
// that output acts on, and frames of the pane itself: the filter, the progress dots, clicks,
// the right-click menu and the Sort menu.

#include "app/app.h"
#include "app/imgui_compat.h"

#include "../app/section_fixture.h"
#include "school/demo_school.h"
#include "app/test_host.h"
#include "support/temp_home.h"
#include "tutorial/uimap.h"
#include "writing/pupil_sort.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace qm;

// The test class with three more pupils. Sorted surname first the list reads
// Adams (3), Brown (4), Carter (5), Evans (7), Jones (2), Smith (0), Smithers (1), Young (6).
class PupilsPaneTest : public test::SignedInTest {
protected:
    const std::vector<int> listed { 3, 4, 5, 7, 2, 0, 1, 6 };

    void SetUp() override
    {
        test::SignedInTest::SetUp();
        struct More {
            const char* forename;
            const char* surname;
        } more[] = { { "Fay", "Carter" }, { "Gus", "Young" }, { "Hal", "Evans" } };
        for (const More& each : more) {
            Pupil pupil = app.openClass.pupils[0];
            pupil.forename = each.forename;
            pupil.surname = each.surname;
            pupil.id = 200 + int(app.openClass.pupils.size());
            app.openClass.pupils.push_back(pupil);
            app.openClass.reports.push_back(app.openClass.reports[0]);
        }
        app.RegisterCommands();
        app.settings.pupil_sort = 1;
        app.settings.surname_first = true;
        app.currentPupil = listed[0];
    }

    // The pupil listed at `position`, counting from 1.
    int At(int position) const { return listed[size_t(position - 1)]; }
    int PositionOf(int pupil) const
    {
        return int(std::find(listed.begin(), listed.end(), pupil) - listed.begin()) + 1;
    }
    std::set<int> SelectedPositions() const
    {
        std::set<int> positions;
        for (int pupil : app.selectedPupils)
            positions.insert(PositionOf(pupil));
        return positions;
    }
};

TEST_F(PupilsPaneTest, ClicksWithCtrlAndShiftFollowTheListedOrder)
{
    ASSERT_EQ(app.PupilOrder(), listed);
    struct Click {
        int position;
        bool ctrl;
        bool shift;
    };
    struct Case {
        const char* name;
        int startCurrent;            // listed position of the current pupil before the clicks
        std::vector<Click> clicks;
        std::set<int> selected;      // listed positions
        int current;
        int lastClicked;             // listed position, 0 for none
    } cases[] = {
        { "a plain click selects one", 1, { { 4, false, false } }, { 4 }, 4, 4 },
        { "a plain click then Shift selects the range between", 1, { { 3, false, false }, { 7, false, true } },
            { 3, 4, 5, 6, 7 }, 7, 3 },
        { "Shift upwards, and the anchor stays for the next Shift", 1,
            { { 7, false, false }, { 3, false, true }, { 5, false, true } }, { 5, 6, 7 }, 5, 7 },
        { "Ctrl and Shift add the range to the earlier selection", 1,
            { { 1, false, false }, { 8, true, false }, { 3, true, false }, { 7, true, true } },
            { 1, 3, 4, 5, 6, 7, 8 }, 7, 3 },
        { "Ctrl on the only selected pupil keeps it", 1, { { 2, false, false }, { 2, true, false } }, { 2 }, 2, 2 },
        { "Ctrl on the current pupil of several hands on to the first still selected", 1,
            { { 5, false, false }, { 2, true, false }, { 7, true, false }, { 7, true, false } }, { 2, 5 }, 2, 7 },
        { "Ctrl on another selected pupil leaves the current one", 1,
            { { 5, false, false }, { 2, true, false }, { 5, true, false } }, { 2 }, 2, 5 },
        { "Ctrl on the first click adds to the current pupil", 2, { { 6, true, false } }, { 2, 6 }, 6, 6 },
        { "Shift with nothing clicked yet runs from the current pupil", 2, { { 4, false, true } }, { 2, 3, 4 }, 4, 0 },
    };
    for (const Case& c : cases) {
        app.selectedPupils.clear();
        app.lastClickedPupil = -1;
        app.currentPupil = At(c.startCurrent);
        for (const Click& click : c.clicks)
            app.PupilListClick(At(click.position), click.ctrl, click.shift);
        EXPECT_EQ(SelectedPositions(), c.selected) << c.name;
        EXPECT_EQ(PositionOf(app.currentPupil), c.current) << c.name;
        EXPECT_EQ(app.lastClickedPupil < 0 ? 0 : PositionOf(app.lastClickedPupil), c.lastClicked) << c.name;
    }
}

// A filter of "an" shows Adams, Dan (1), Evans, Hal (4) and Smith, Anna (6): a Shift range runs
// over those rows only, never over the pupils hidden between them, which would otherwise be
// printed and sent unseen with the rest.
TEST_F(PupilsPaneTest, AShiftRangeInAFilteredListTakesOnlyTheShownRows)
{
    struct Click {
        const char* filter;
        int position;
        bool ctrl;
        bool shift;
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        std::set<int> selected; // listed positions, counted without the filter
        int current;
    } cases[] = {
        { "the first shown to the last shown", { { "an", 1, false, false }, { "an", 6, false, true } }, { 1, 4, 6 }, 6 },
        { "upwards", { { "an", 6, false, false }, { "an", 4, false, true } }, { 4, 6 }, 4 },
        { "with Ctrl, added to what was chosen before the filter",
            { { "", 2, false, false }, { "", 3, true, false }, { "an", 1, true, false }, { "an", 6, true, true } },
            { 1, 2, 3, 4, 6 }, 6 },
        { "an anchor the filter hides is a range of the clicked row alone",
            { { "", 2, false, false }, { "an", 6, false, true } }, { 6 }, 6 },
        { "the filter emptied again: the whole range", { { "an", 1, false, false }, { "", 6, false, true } },
            { 1, 2, 3, 4, 5, 6 }, 6 },
    };
    for (const Case& c : cases) {
        app.selectedPupils.clear();
        app.lastClickedPupil = -1;
        app.currentPupil = At(8);
        for (const Click& click : c.clicks) {
            std::snprintf(app.pupilFilter, sizeof app.pupilFilter, "%s", click.filter);
            app.PupilListClick(At(click.position), click.ctrl, click.shift);
        }
        EXPECT_EQ(SelectedPositions(), c.selected) << c.name;
        EXPECT_EQ(PositionOf(app.currentPupil), c.current) << c.name;
    }
    // What output acts on is the chosen rows and nobody hidden.
    std::snprintf(app.pupilFilter, sizeof app.pupilFilter, "an");
    app.selectedPupils.clear();
    app.PupilListClick(At(1), false, false);
    app.PupilListClick(At(6), false, true);
    EXPECT_EQ(app.SelectedPupils(), (std::vector<int> { At(1), At(4), At(6) }));
}

TEST_F(PupilsPaneTest, AShiftClickFromAnAnchorThatIsNoPupilHereSelectsTheClickedPupil)
{
    app.lastClickedPupil = 40; // left from a larger class
    app.PupilListClick(At(3), false, true);
    EXPECT_EQ(SelectedPositions(), (std::set<int> { 3 }));
    EXPECT_EQ(app.currentPupil, At(3));
    app.PupilListClick(99, false, false); // no such row: nothing happens
    EXPECT_EQ(app.currentPupil, At(3));
}

TEST_F(PupilsPaneTest, ThePupilsActedOnComeInTheTabsOrderThenTheListsOrder)
{
    // One or no pupil chosen: the current pupil alone, or nobody.
    app.currentPupil = 2;
    app.selectedPupils = { 5 };
    EXPECT_EQ(app.SelectedPupils(), (std::vector<int> { 2 }));
    app.currentPupil = 8;
    EXPECT_TRUE(app.SelectedPupils().empty());

    app.currentPupil = 0;
    app.selectedPupils = { 0, 6, 2, 4 };
    EXPECT_EQ(app.SelectedPupils(), (std::vector<int> { 4, 2, 0, 6 })); // Brown, Jones, Smith, Young
    app.reportTabOrder = { 6, 1, 6, 0 };
    EXPECT_EQ(app.SelectedPupils(), (std::vector<int> { 6, 0, 4, 2 }));
}

TEST_F(PupilsPaneTest, APlainClickThenTheNextPupilKeepsTheClickedPupilSelected)
{
    app.PupilListClick(At(3), false, false);
    ASSERT_TRUE(Run("pupil.next").ok);
    EXPECT_EQ(app.currentPupil, At(4));
    EXPECT_EQ(app.selectedPupils, (std::vector<int> { At(3) }));
    EXPECT_EQ(app.SelectedPupils(), (std::vector<int> { At(4) }));
}

TEST_F(PupilsPaneTest, TheNextPupilStepsThroughAMultipleSelection)
{
    app.PupilListClick(At(2), false, false);
    app.PupilListClick(At(4), false, true);
    for (int expected : { 2, 3, 4, 2 }) {
        ASSERT_TRUE(Run("pupil.next").ok);
        EXPECT_EQ(PositionOf(app.currentPupil), expected);
    }
    EXPECT_EQ(SelectedPositions(), (std::set<int> { 2, 3, 4 }));
}

// Frames of the pane as an ordinary window at a fixed place.
class PupilsPaneFrames : public PupilsPaneTest {
protected:
    void SetUp() override
    {
        PupilsPaneTest::SetUp();
        app.dockLayer.Install();
        app.host = &host;
        app.settingsPath = home.ConfigHome() / "settings.ini";
        uimap::SetRecording(true);
    }
    void TearDown() override
    {
        uimap::SetRecording(false);
        app.host = nullptr;
    }

    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 700);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = left;
        io.MouseDown[1] = right;
        io.KeyCtrl = ctrl;
        io.KeyShift = shift;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(paneWidth, 700));
        app.DrawPupilsPane();
        ImGui::Render();
        uimap::Commit();
    }

    float paneWidth = 400;

    // A click of the left (or right) button, a frame down and a frame up.
    void ClickAt(ImVec2 point, bool useRight = false)
    {
        mouse = point;
        Frame();
        (useRight ? right : left) = true;
        Frame();
        (useRight ? right : left) = false;
        Frame();
    }

    // The table's rows: each as high as a line and the cell padding, under the header row.
    ImGuiWindow* TableWindow()
    {
        for (ImGuiWindow* window : GImGui->Windows)
            if (std::string_view(window->Name).find("##pupils") != std::string_view::npos && window->Active)
                return window;
        return nullptr;
    }
    ImVec2 Row(int shownRow)
    {
        ImGuiWindow* table = TableWindow();
        const float height = ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().CellPadding.y;
        return ImVec2(table->Pos.x + table->Size.x / 2, table->Pos.y + height * (float(shownRow) + 1.5f));
    }

    // The colours of the filled circles drawn in the table, top to bottom: the vertices of each
    // colour of a dot, gathered into one dot while they lie within a dot's height.
    std::vector<ImU32> Dots()
    {
        const ImU32 colours[] = { kGreen, kOrange, kRed };
        struct Dot {
            ImU32 colour;
            float y;
        };
        std::vector<Dot> dots;
        const ImDrawList* list = TableWindow()->DrawList;
        const float span = ImGui::GetFontSize();
        for (const ImDrawVert& vertex : list->VtxBuffer) {
            if (std::find(std::begin(colours), std::end(colours), vertex.col) == std::end(colours))
                continue;
            const bool same = std::any_of(dots.begin(), dots.end(), [&](const Dot& dot) {
                return dot.colour == vertex.col && std::abs(dot.y - vertex.pos.y) < span;
            });
            if (!same)
                dots.push_back({ vertex.col, vertex.pos.y });
        }
        std::sort(dots.begin(), dots.end(), [](const Dot& a, const Dot& b) { return a.y < b.y; });
        std::vector<ImU32> out;
        for (const Dot& dot : dots)
            out.push_back(dot.colour);
        return out;
    }

    static constexpr ImU32 kGreen = IM_COL32(40, 170, 90, 255);
    static constexpr ImU32 kOrange = IM_COL32(240, 170, 40, 255);
    static constexpr ImU32 kRed = IM_COL32(200, 60, 60, 255);

    // The open popup at `depth` (0 the first), or null.
    ImGuiWindow* Popup(int depth)
    {
        ImGuiContext& g = *GImGui;
        return depth < g.OpenPopupStack.Size ? g.OpenPopupStack[depth].Window : nullptr;
    }
    // The middle of the item `label` of a popup's window, found by hovering down the window.
    // `pushed` is the number an item's list pushed as its id before it, if any.
    std::optional<ImVec2> FindItem(int depth, const char* label, std::optional<int> pushed = std::nullopt)
    {
        ImGuiWindow* window = Popup(depth);
        if (!window)
            return std::nullopt;
        ImGuiID seed = window->IDStack.back();
        if (pushed)
            seed = ImHashData(&*pushed, sizeof(int), seed);
        const ImGuiID id = ImHashStr(label, 0, seed);
        // A popup just opened is sized to its items over its first frames.
        Frame();
        Frame();
        const float x = window->Pos.x + window->Size.x / 2;
        for (float y = window->Pos.y + 1; y < window->Pos.y + window->Size.y; y += 2) {
            mouse = ImVec2(x, y);
            Frame();
            if (GImGui->HoveredId == id) {
                Frame(); // a submenu opens on the frame after it is hovered
                return mouse;
            }
        }
        return std::nullopt;
    }
    ImVec2 Middle(const char* control)
    {
        const auto found = uimap::Find(std::string("Pupils/") + control);
        EXPECT_TRUE(found.has_value()) << control;
        return found ? ImVec2((found->min.x + found->max.x) / 2, (found->min.y + found->max.y) / 2) : ImVec2();
    }

    test::TempHome home;
    test::ImGuiContextScope imgui;
    test::TestHost host;
    ImVec2 mouse { -1, -1 };
    bool left = false;
    bool right = false;
    bool ctrl = false;
    bool shift = false;
};

TEST_F(PupilsPaneFrames, RowsAreClickedAndFilteredWithoutRegardToCase)
{
    Frame();
    Frame();
    ASSERT_NE(TableWindow(), nullptr);
    ClickAt(Row(2));
    EXPECT_EQ(app.currentPupil, At(3));
    shift = true;
    ClickAt(Row(6));
    shift = false;
    EXPECT_EQ(SelectedPositions(), (std::set<int> { 3, 4, 5, 6, 7 }));
    EXPECT_EQ(app.currentPupil, At(7));

    // "SMI" finds Smith and Smithers; the first row is now Smith.
    std::snprintf(app.pupilFilter, sizeof app.pupilFilter, "SMI");
    Frame();
    ClickAt(Row(0));
    EXPECT_EQ(app.currentPupil, 0);
    EXPECT_EQ(SelectedPositions(), (std::set<int> { PositionOf(0) }));
    ClickAt(Row(1));
    EXPECT_EQ(app.currentPupil, 1);
    // Nothing below the two.
    ClickAt(Row(2));
    EXPECT_EQ(app.currentPupil, 1);
    // The known-as name is what a filter finds: Bobby, not Bob Smithers's forename alone.
    std::snprintf(app.pupilFilter, sizeof app.pupilFilter, "bobby s");
    app.settings.surname_first = false;
    Frame();
    ClickAt(Row(0));
    EXPECT_EQ(app.currentPupil, 1);
    app.pupilFilter[0] = 0;
    app.settings.surname_first = true;
    Frame();
    ClickAt(Row(7));
    EXPECT_EQ(app.currentPupil, At(8));
}

TEST_F(PupilsPaneFrames, TheDotsTellEachPupilsProgress)
{
    // Carter has every section finished and Evans none at all: green. Brown has one section
    // started, the rest of the class one finished: orange. Adams and Jones have nothing begun.
    for (Section& section : app.openClass.reports[4].sections)
        section.state = kNotStarted;
    app.openClass.reports[4].sections[1].state = kStarted;
    for (Section& section : app.openClass.reports[5].sections)
        section.state = kFinished;
    app.openClass.reports[7].sections.clear();
    for (Section& section : app.openClass.reports[2].sections)
        section.state = kNotStarted;
    Frame();
    Frame();
    EXPECT_EQ(Dots(), (std::vector<ImU32> { kRed, kOrange, kGreen, kGreen, kRed, kOrange, kOrange, kOrange }));
}

TEST_F(PupilsPaneFrames, ANarrowPaneShowsTheNamesWholeAndCutsTheClassAndLayoutInstead)
{
    // The pane as wide as the default arrangement makes it in a window 1280 wide, and as wide
    // again: class and layout names as long as the demonstration school's.
    for (size_t i = 0; i < app.openClass.pupils.size(); ++i) {
        app.openClass.pupils[i].className = "Year 4 Oak";
        app.openClass.pupils[i].layoutName = "KS2 Summer Report " + std::to_string(i);
    }
    app.openClass.pupils[1].surname = "Fairweather-Montgomery";
    const std::string longest = "Fairweather-Montgomery, " + app.openClass.pupils[1].forename;
    for (float width : { 300.0f, 600.0f }) {
        SCOPED_TRACE(width);
        paneWidth = width;
        // The list as it first appears at this width.
        for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i)
            if (ImGuiTable* each = GImGui->Tables.TryGetMapData(i))
                ImGui::TableResetSettings(each);
        Frame();
        Frame();
        ImGuiTable* table = nullptr;
        for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i)
            if (ImGuiTable* each = GImGui->Tables.TryGetMapData(i))
                table = each;
        ASSERT_NE(table, nullptr);
        const float name = ImGui::CalcTextSize(longest.c_str()).x;
        EXPECT_GE(table->Columns[1].WidthGiven, name);
        // With room to spare, every column fits its texts.
        if (width >= 600.0f) {
            EXPECT_GE(table->Columns[3].WidthGiven, ImGui::CalcTextSize("KS2 Summer Report 0").x);
            EXPECT_GE(table->Columns[2].WidthGiven, ImGui::CalcTextSize("Year 4 Oak").x);
        }
    }
}

TEST_F(PupilsPaneFrames, ADoubleClickEditsThePupilUnlessCtrlOrShiftIsHeld)
{
    Frame();
    Frame();
    auto doubleClick = [&](ImVec2 point) {
        ClickAt(point);
        left = true;
        Frame();
        left = false;
        Frame();
    };
    ctrl = true;
    doubleClick(Row(2));
    ctrl = false;
    EXPECT_EQ(app.pupilDialogMode, 0);
    doubleClick(Row(4));
    EXPECT_EQ(app.pupilDialogMode, 2);
    EXPECT_EQ(app.pupilDialogPupil.id, app.openClass.pupils[size_t(At(5))].id);
}

TEST_F(PupilsPaneFrames, ARightClickInsideTheSelectionKeepsItForTheMenu)
{
    Frame();
    Frame();
    ClickAt(Row(1));
    ctrl = true;
    ClickAt(Row(4));
    ctrl = false;
    ASSERT_EQ(SelectedPositions(), (std::set<int> { 2, 5 }));
    ClickAt(Row(1), true);
    EXPECT_EQ(SelectedPositions(), (std::set<int> { 2, 5 }));
    EXPECT_EQ(app.currentPupil, At(5));
    EXPECT_TRUE(ImGui::IsPopupOpen("##pupilmenu", ImGuiPopupFlags_AnyPopupId));
    // Outside it: the pupil alone becomes the selection and the current pupil. (A click first
    // closes the menu.)
    ClickAt(ImVec2(390, 690));
    ASSERT_FALSE(ImGui::IsPopupOpen("##pupilmenu", ImGuiPopupFlags_AnyPopupId));
    ClickAt(Row(6), true);
    EXPECT_EQ(SelectedPositions(), (std::set<int> { 7 }));
    EXPECT_EQ(app.currentPupil, At(7));
    EXPECT_EQ(app.lastClickedPupil, At(7));
}

TEST_F(PupilsPaneFrames, TheButtonsAreOfferedByWhereTheTeacherIs)
{
    Frame();
    Frame();
    for (const char* name : { "prev", "next", "add", "edit", "attendance", "sort", "report", "class" })
        EXPECT_TRUE(uimap::Find(std::string("Pupils/") + name).has_value()) << name;
    // The next-pupil button runs pupil.next; attendance is for a school on the server only.
    ClickAt(Middle("next"));
    EXPECT_EQ(app.currentPupil, At(2));
    ClickAt(Middle("prev"));
    ClickAt(Middle("prev"));
    EXPECT_EQ(app.currentPupil, At(8)); // round to the end
    ClickAt(Middle("attendance"));
    EXPECT_FALSE(app.attendanceOpen);
    // In a past report set pupils are neither added nor changed here.
    app.openClass.past = true;
    ClickAt(Middle("add"));
    EXPECT_EQ(app.pupilDialogMode, 0);
    app.openClass.past = false;
    ClickAt(Middle("add"));
    EXPECT_EQ(app.pupilDialogMode, 1);
}

TEST_F(PupilsPaneFrames, TheKeysNeverPressAButton)
{
    // With keyboard navigation on, the library may give the pane's first button the focus;
    // Space and Enter must not then step to another pupil or open a window.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    Frame();
    Frame();
    ClickAt(Middle("next"));
    const int current = app.currentPupil;
    mouse = ImVec2(-1, -1);
    for (ui::Key key : { ui::Key::Space, ui::Key::Enter, ui::Key::RightArrow, ui::Key::Space, ui::Key::Tab,
             ui::Key::Enter }) {
        ui::AddKeyEvent(key, true);
        Frame();
        ui::AddKeyEvent(key, false);
        Frame();
    }
    EXPECT_EQ(app.currentPupil, current);
    EXPECT_EQ(app.pupilDialogMode, 0);
    EXPECT_EQ(Popup(0), nullptr);
}

TEST_F(PupilsPaneFrames, TheSortMenuSetsTheOrderAndTheNamesOrder)
{
    Frame();
    Frame();
    ClickAt(Middle("sort"));
    ASSERT_NE(Popup(0), nullptr);
    // Year, then surname first.
    const auto year = FindItem(0, "Year");
    ASSERT_TRUE(year.has_value());
    ASSERT_NE(Popup(1), nullptr);
    const auto surname = FindItem(1, "Surname, Forename");
    ASSERT_TRUE(surname.has_value());
    ClickAt(*surname);
    EXPECT_EQ(app.settings.pupil_sort, 13);
    EXPECT_TRUE(app.settings.surname_first);
    EXPECT_EQ(PupilSortName(app.settings.pupil_sort), "Year, then surname, forename");
    Settings saved;
    saved.Load(app.settingsPath);
    EXPECT_EQ(saved.pupil_sort, 13);

    // "Forename, Surname" at the top puts the forename first again.
    mouse = ImVec2(-1, -1);
    Frame();
    ClickAt(Middle("sort"));
    const auto forename = FindItem(0, "Forename, Surname");
    ASSERT_TRUE(forename.has_value());
    ClickAt(*forename);
    EXPECT_EQ(app.settings.pupil_sort, 0);
    EXPECT_FALSE(app.settings.surname_first);
    saved.Load(app.settingsPath);
    EXPECT_EQ(saved.pupil_sort, 0);
    EXPECT_FALSE(saved.surname_first);

    // The four measures are offered here.
    ClickAt(Middle("sort"));
    EXPECT_TRUE(FindItem(0, "Mathematics").has_value());
}

TEST_F(PupilsPaneFrames, TheRowsMenuSortsWithoutTheMeasures)
{
    Frame();
    Frame();
    ClickAt(Row(3), true);
    ASSERT_NE(Popup(0), nullptr);
    ASSERT_TRUE(FindItem(0, "Sort").has_value());
    ASSERT_NE(Popup(1), nullptr);
    EXPECT_TRUE(FindItem(1, "Class").has_value());
    EXPECT_FALSE(FindItem(1, "Reading").has_value());
    EXPECT_FALSE(FindItem(1, "Mathematics").has_value());
    const auto forename = FindItem(1, "Forename, Surname");
    ASSERT_TRUE(forename.has_value());
    ClickAt(*forename);
    EXPECT_EQ(app.settings.pupil_sort, 0);
}

// The demonstration school's own class, with its three report sets.
class DemoReportSets : public PupilsPaneFrames {
protected:
    void SetUp() override
    {
        PupilsPaneFrames::SetUp();
        app.openClass = demo::MakeClassData();
        app.RegisterCommands();
        app.currentPupil = 0;
    }

    // Chooses the report set `name`, the `index`th of the list, through the pane's combo, and
    // runs what the choice posted.
    void Choose(const char* name, int index)
    {
        mouse = ImVec2(-1, -1);
        Frame();
        ClickAt(Middle("report"));
        const auto item = FindItem(0, name, index);
        ASSERT_TRUE(item.has_value()) << name;
        ClickAt(*item);
        app.RunPosted();
        Frame();
    }

    // The first written (not grid) section of the layout.
    int WrittenSection() const
    {
        const auto& sections = app.openClass.layout.sections;
        for (size_t s = 0; s < sections.size(); ++s)
            if (!sections[s].grid)
                return int(s);
        return -1;
    }
};

TEST_F(DemoReportSets, APastSetShowsNoneOfThisTermsTextAndIsReadOnlyAndTheCurrentOneComesBackAsLeft)
{
    const int written = WrittenSection();
    ASSERT_GE(written, 0);
    const ClassData blankGrids = demo::MakePastClassData("Spring 2027");
    Frame();
    ASSERT_TRUE(app.SetSectionText(0, written, "Written this term.", "test"));
    app.FlushTyping();

    struct Case {
        const char* name;
        int index;
    } past[] = { { "Spring 2027", 1 }, { "Winter 2026", 2 } };
    for (const Case& c : past) {
        Choose(c.name, c.index);
        EXPECT_EQ(app.reportSetChoice, c.index) << c.name;
        EXPECT_TRUE(app.openClass.past) << c.name;
        EXPECT_EQ(app.openClass.reportSetName, c.name);
        EXPECT_EQ(app.status, "Past report sets are read-only.") << c.name;
        ASSERT_EQ(app.openClass.PupilCount(), demo::MakeClassData().PupilCount()) << c.name;
        for (int p = 0; p < app.openClass.PupilCount(); ++p) {
            const auto& sections = app.openClass.reports[size_t(p)].sections;
            for (size_t s = 0; s < sections.size(); ++s) {
                // Written sections are empty and not started; grids are their blank tables.
                const std::string expected = blankGrids.reports[size_t(p)].sections[s].text;
                EXPECT_EQ(sections[s].text, app.openClass.layout.sections[s].grid ? expected : std::string())
                    << c.name << " pupil " << p << " section " << s;
                EXPECT_EQ(sections[s].state, kNotStarted) << c.name;
                EXPECT_EQ(sections[s].assessment, kNoAssessment) << c.name;
                EXPECT_TRUE(app.SectionReadOnly(p, int(s), false)) << c.name;
            }
        }
        // A change is refused with the reason.
        app.status.clear();
        EXPECT_FALSE(app.SetSectionText(0, written, "Not for a past term.", "test")) << c.name;
        EXPECT_EQ(app.status, "Past report sets are read-only.") << c.name;
        EXPECT_EQ(app.openClass.reports[0].sections[size_t(written)].text, "") << c.name;
    }

    // The current set comes back with the teacher's text, open to change.
    Choose("Summer 2027", 0);
    EXPECT_EQ(app.reportSetChoice, 0);
    EXPECT_FALSE(app.openClass.past);
    EXPECT_EQ(app.openClass.reportSetName, "Summer 2027");
    EXPECT_EQ(app.openClass.reports[0].sections[size_t(written)].text, "Written this term.");
    EXPECT_TRUE(app.SetSectionText(0, written, "Changed again.", "test"));
    EXPECT_EQ(app.openClass.reports[0].sections[size_t(written)].text, "Changed again.");
}

}
