// The custom-surface designer, headless: adding, moving and removing command lines, the
// templates (at once over an empty list, after "Load the template?" over lines), the text mode
// keeping what is typed, a line's own field, and the selected line taking the keys. On the
// layout preview beside it (simple front pages and advanced custom surfaces alike): picking an
// element with a click, moving it, resizing the selected element from its edges with the
// cursor that says which, the topmost element taken before the ones under it, a double click
// sending the keys to the line, and drags that end when the button goes up, when "Edit as
// text" goes on and when the line disappears.

#include "../app/section_fixture.h"
#include "../app/test_host.h"
#include "app/app.h"
#include "app/imgui_compat.h"
#include "design/edit_fields.h"
#include "design/layout_list.h"
#include "design/layout_preview.h"
#include "design/surface_command.h"
#include "page/layout_entries.h"
#include "page/page_part.h"
#include "support/mapped_click.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>
#include <vector>

using namespace qm;
using ui::Key;

namespace {

class CustomDesignerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.host = &host;
        app.openClass = test::MakeTestClass();
        app.schoolRecord.subjects = { { 10, "English", "", "" }, { 11, "Maths", "", "" } };
        app.currentPupil = 0;
        uimap::SetRecording(true);
    }
    void TearDown() override { uimap::SetRecording(false); }

    // A simple layout of one front page (current and selected) drawn with `commands`.
    void UseFront(const std::string& commands)
    {
        app.layoutDraft = LayoutDraft {};
        app.layoutDraft.open = true;
        layout::Entry front = layout::NewFrontEntry();
        front.SetEncoded(1, commands);
        app.layoutDraft.simpleItems = { front, layout::NewSubjectEntry(10) };
        Select(0);
    }
    // An advanced layout with a custom surface of `commands` after a report.
    void UseAdvanced(const std::string& commands)
    {
        app.layoutDraft = LayoutDraft {};
        app.layoutDraft.open = true;
        app.layoutDraft.advanced = true;
        layout::Entry surface = layout::NewSubjectEntries(page::kCustomSurfacePart, 0, 0);
        surface.SetEncoded(3, commands);
        app.layoutDraft.advancedItems = { surface, layout::NewSubjectEntries(page::kReportPart, 1, 10) };
        Select(0);
    }
    void Select(int item)
    {
        for (layout::Entry& entry : app.layoutDraft.Items())
            entry.selected = false;
        if (item >= 0)
            app.layoutDraft.Items()[size_t(item)].selected = true;
        app.layoutDraft.currentItem = item;
        app.layoutDraft.designerItem = -1;
    }

    layout::Entry& Item() { return app.layoutDraft.Items()[0]; }
    int Field() const { return app.layoutDraft.advanced ? 3 : 1; }
    std::vector<std::string> Lines() { return TextLines(Item().Text(Field())); }

    // One frame of the editor's two panes: the designer of the first item on the left (always
    // drawn, whichever item is current) and the preview with its overlay on the right, the
    // surface handling first as the editor runs it.
    void Frame()
    {
        parts = DesignerParts(app.layoutDraft.SectionListText(), !app.layoutDraft.advanced, app.schoolRecord.subjects);
        test::DrawHeadlessFrame(ImVec2(1000, 800), mouse, [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1000, 800));
            ImGui::Begin("Layout editor", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::BeginChild("##settings", ImVec2(520, 0));
            app.DrawCustomDesigner(Item(), Field());
            ImGui::EndChild();
            ImGui::SameLine();
            ImGui::BeginChild("##previewside", ImVec2(0, 0));
            const std::string key = app.layoutDraft.SectionListText() + "P";
            app.DrawLayoutPreview(parts, false, app.openClass.style, kLayoutPreviewName, key,
                [this](const page::Document& document, const std::vector<ImVec2>& pageOrigins, float zoom) {
                    origins = pageOrigins;
                    scale = zoom;
                    LayoutDraft& draft = app.layoutDraft;
                    const int number = CustomSurfaceNumber(draft.Items(), draft.currentItem, draft.advanced);
                    took = app.DragSurfaceElements(document, pageOrigins, zoom, parts, number);
                    if (!took && !draft.designerDragging)
                        app.HandlePreviewClick(document, pageOrigins, zoom, parts);
                });
            ImGui::EndChild();
            cursor = ImGui::GetMouseCursor();
            tooltip = TooltipText();
            ImGui::End();
        });
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    // The text of the tooltip begun this frame; empty when none was.
    static std::string TooltipText()
    {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        for (ImGuiWindow* window : g.Windows)
            if ((window->Flags & ImGuiWindowFlags_Tooltip) && window->Active)
                return "shown";
        return {};
    }

    // The full name of the mapped control whose name ends with `suffix` (popups are windows
    // of their own, named by the library).
    static std::string Mapped(const std::string& suffix)
    {
        for (const uimap::Control& control : uimap::Controls())
            if (control.name.size() >= suffix.size()
                && control.name.compare(control.name.size() - suffix.size(), suffix.size(), suffix) == 0)
                return control.name;
        return {};
    }
    bool Click(const std::string& suffix)
    {
        Frame();
        const std::string name = Mapped(suffix);
        if (name.empty()) {
            ADD_FAILURE() << "no control " << suffix;
            return false;
        }
        return test::ClickMapped(name, mouse, [this] { Frame(); });
    }
    // Picks `entry` of the "Add command..." menu.
    void AddCommand(const std::string& entry)
    {
        ASSERT_TRUE(Click("/Add command..."));
        ASSERT_TRUE(Click("/Add/" + entry));
    }
    void Type(const std::string& text)
    {
        for (char c : text) {
            if (c == '\n') {
                Press(Key::Enter);
                continue;
            }
            ui::AddInputCharacter(static_cast<unsigned char>(c));
            Frame();
        }
    }
    void Press(Key key)
    {
        ui::AddKeyEvent(key, true);
        Frame();
        ui::AddKeyEvent(key, false);
        Frame();
    }

    // The first surface region and the place of command `line` in it.
    const page::Box& Surface()
    {
        const page::Document& document = app.previewCache.at(kLayoutPreviewName).document;
        for (const page::Box& box : document.boxes)
            if (box.kind == page::kCustomSurfacePart && !box.hidden)
                return box;
        ADD_FAILURE() << "no custom surface on the preview";
        static const page::Box none;
        return none;
    }
    page::CommandPlace Place(int line)
    {
        for (const page::CommandPlace& place : Surface().places)
            if (place.line == line)
                return place;
        ADD_FAILURE() << "line " << line << " drew nothing";
        return {};
    }
    // The screen point of page point (x, y) on the surface's page.
    ImVec2 OnScreen(float x, float y)
    {
        const ImVec2 origin = origins.at(size_t(Surface().page));
        return ImVec2(origin.x + scale * x, origin.y + scale * y);
    }
    // A point of element `line` at fractions (fx, fy) of its width and height, or `inset` page
    // units inside its edges when fx or fy is 0 or 1.
    ImVec2 At(int line, float fx, float fy, float inset = 8)
    {
        const page::CommandPlace place = Place(line);
        auto along = [&](float start, float length, float f) {
            if (f == 0)
                return start + inset;
            if (f == 1)
                return start + length - inset;
            return start + f * length;
        };
        return OnScreen(along(place.x, place.width, fx), along(place.y, place.height, fy));
    }

    // Presses at `from`, moves by about (dx, dy) page units over a few frames and holds
    // there; returns the whole page units moved. The library keeps the mouse on whole pixels,
    // so a drag moves by what those pixels make at the preview's scale.
    ImVec2 DragBy(ImVec2 from, float dx, float dy)
    {
        mouse = ImVec2(std::floor(from.x), std::floor(from.y));
        const ImVec2 start = mouse;
        Frame();
        ui::AddMouseButtonEvent(0, true);
        Frame();
        for (int step = 1; step <= 4; ++step) {
            mouse = ImVec2(std::floor(start.x + scale * dx * float(step) / 4),
                std::floor(start.y + scale * dy * float(step) / 4));
            Frame();
        }
        return ImVec2(std::round((mouse.x - start.x) / scale), std::round((mouse.y - start.y) / scale));
    }
    // Lets the library's time for a double click go by.
    void Pause() { Frames(30); }
    void Release()
    {
        ui::AddMouseButtonEvent(0, false);
        Frame();
    }

    test::ImGuiContextScope imgui;
    test::TestHost host;
    App app;
    std::vector<page::Part> parts;
    ImVec2 mouse { -100, -100 };
    std::vector<ImVec2> origins;
    float scale = 0;
    bool took = false;
    ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;
    std::string tooltip;
};

const char* kText = "text c,300,c:[school]";
const char* kLogo = "logo c,900,,900";
const char* kBox = "box c,1500,1600,300,235,240,250,255,3,40,40,40,255";

// [SECTION] The designer

TEST_F(CustomDesignerTest, AddingAppendsWithoutASelectionAndInsertsAfterOne)
{
    UseFront(std::string(kText) + "\r\n" + kLogo);
    AddCommand("Box");
    EXPECT_EQ(Lines(), (std::vector<std::string> { kText, kLogo, kBox }));
    EXPECT_EQ(app.layoutDraft.designerItem, 2);

    ASSERT_TRUE(Click("/Pick/0"));
    EXPECT_EQ(app.layoutDraft.designerItem, 0);
    AddCommand("Comment");
    EXPECT_EQ(Lines(), (std::vector<std::string> { kText, "; a note", kLogo, kBox }));
    EXPECT_EQ(app.layoutDraft.designerItem, 1);
    // Stored with CR LF between the lines and nothing after the last.
    EXPECT_EQ(Item().Text(1), std::string(kText) + "\r\n; a note\r\n" + kLogo + "\r\n" + kBox);

    // Every entry of the menu puts in its own line.
    UseFront("");
    AddCommand("Text box (wraps, with [markup])");
    AddCommand("Pupil's portrait");
    AddCommand("Text in its own size and colour");
    EXPECT_EQ(Lines(), (std::vector<std::string> {
        "textbox c,600,1600,0,l,report:[forename] has had a [b]wonderful[/b] year.",
        "portrait 1750,520,250", "text c,300,c,1,18,b,#1f4e79:[school]" }));
}

TEST_F(CustomDesignerTest, ArrowsMoveTheSelectedLineAndKeepItSelected)
{
    UseFront("a 1\r\nb 2\r\nc 3");
    app.layoutDraft.designerItem = 1;
    ASSERT_TRUE(Click("/Command up"));
    EXPECT_EQ(Lines(), (std::vector<std::string> { "b 2", "a 1", "c 3" }));
    EXPECT_EQ(app.layoutDraft.designerItem, 0);
    // The first line can't go up.
    ASSERT_TRUE(Click("/Command up"));
    EXPECT_EQ(Lines(), (std::vector<std::string> { "b 2", "a 1", "c 3" }));
    ASSERT_TRUE(Click("/Command down"));
    ASSERT_TRUE(Click("/Command down"));
    EXPECT_EQ(Lines(), (std::vector<std::string> { "a 1", "c 3", "b 2" }));
    EXPECT_EQ(app.layoutDraft.designerItem, 2);
    // Nor the last one down.
    ASSERT_TRUE(Click("/Command down"));
    EXPECT_EQ(Lines(), (std::vector<std::string> { "a 1", "c 3", "b 2" }));
    EXPECT_EQ(app.layoutDraft.designerItem, 2);
}

TEST_F(CustomDesignerTest, RemoveKeepsThePlaceOrTakesTheNewLastLineOrNone)
{
    struct Case {
        const char* commands;
        int selected;
        std::vector<std::string> lines;
        int selectedAfter;
    };
    const Case cases[] = {
        { "a 1\r\nb 2\r\nc 3", 1, { "a 1", "c 3" }, 1 },
        { "a 1\r\nb 2\r\nc 3", 2, { "a 1", "b 2" }, 1 },
        { "a 1", 0, {}, -1 },
        // Nothing selected: nothing to remove.
        { "a 1\r\nb 2", -1, { "a 1", "b 2" }, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.commands) + " / " + std::to_string(c.selected));
        UseFront(c.commands);
        app.layoutDraft.designerItem = c.selected;
        ASSERT_TRUE(Click("/Remove command"));
        EXPECT_EQ(Lines(), c.lines);
        EXPECT_EQ(app.layoutDraft.designerItem, c.selectedAfter);
    }
    EXPECT_EQ(Item().Text(1), "a 1\r\nb 2");
}

TEST_F(CustomDesignerTest, ATemplateGoesInAtOnceOverNoLinesAndAsksOverSome)
{
    UseFront("");
    Item().Set(2, "1000");
    Item().Set(3, "0");
    ASSERT_TRUE(Click("/Surface templates"));
    ASSERT_TRUE(Click("/Surface template/Classic"));
    EXPECT_FALSE(app.pendingTemplate.ask);
    EXPECT_EQ(Lines(), (std::vector<std::string> { "text c,300,c:[school]", "logo c,900,,900",
        "text c,1600,c,1:School Report",
        "text c,1800,c,2:Pupil: [forename] [surname]||Teacher[teachers]: [teacher]||Class: [class]||Date: [report]" }));
    EXPECT_EQ(Item().Int(2), 2500);
    EXPECT_EQ(Item().fields[3], "1");

    // Over lines the editor asks first; until the answer nothing changes.
    ASSERT_TRUE(Click("/Surface templates"));
    ASSERT_TRUE(Click("/Surface template/Boxed"));
    EXPECT_TRUE(app.pendingTemplate.ask);
    EXPECT_EQ(Lines().size(), 4u);
    ASSERT_TRUE(app.pendingTemplate.action);
    app.pendingTemplate.action();
    EXPECT_EQ(Lines(), (std::vector<std::string> { "text c,300,c:[school]", "logo c,850,,850",
        "text c,1450,c,1:End of Year Report", "frame c,850,1700,1500",
        "text c,1900,c,2:Child's name: [forename] [surname]||Class: [form]||Teacher[teachers]: [teacher]||Date: [report]",
        "frame c,2060,1700,640" }));

    // An advanced surface keeps its commands in field 3, so only the height is set beside them.
    UseAdvanced("");
    ASSERT_TRUE(Click("/Surface templates"));
    ASSERT_TRUE(Click("/Surface template/Classic with information text"));
    EXPECT_EQ(Lines().size(), 6u);
    EXPECT_EQ(Lines()[5], "frame c,2260,1700,300");
    EXPECT_EQ(Item().Int(2), 2500);
    EXPECT_EQ(Item().Text(3).substr(0, 21), "text c,150,c:[school]");
}

TEST_F(CustomDesignerTest, TextModeKeepsWhatIsTypedAndTheListDropsEmptyLinesAtTheEnd)
{
    UseFront("");
    app.layoutDraft.designerItem = 0;
    ASSERT_TRUE(Click("/Edit as text"));
    EXPECT_TRUE(app.layoutDraft.editAsText);
    EXPECT_EQ(app.layoutDraft.designerItem, -1);
    ASSERT_TRUE(Click("/Commands text"));
    Type("box 1,2\n\nlogo c\n\n");
    EXPECT_EQ(Item().Text(1), "box 1,2\r\n\r\nlogo c\r\n\r\n");
    // A selection made elsewhere doesn't last in text mode.
    app.layoutDraft.designerItem = 1;
    Frame();
    EXPECT_EQ(app.layoutDraft.designerItem, -1);

    // The list shows the empty line in the middle; what it writes back ends with the last
    // line that isn't empty.
    ASSERT_TRUE(Click("/Edit as text"));
    EXPECT_FALSE(app.layoutDraft.editAsText);
    EXPECT_EQ(Lines(), (std::vector<std::string> { "box 1,2", "", "logo c" }));
    AddCommand("Comment");
    EXPECT_EQ(Item().Text(1), "box 1,2\r\n\r\nlogo c\r\n; a note");
}

TEST_F(CustomDesignerTest, ALineTypedInItsFieldIsStoredAndSelected)
{
    UseFront(std::string(kText) + "\r\n" + kLogo);
    ASSERT_TRUE(Click("/Line/1"));
    EXPECT_EQ(app.layoutDraft.designerItem, 1);
    Press(Key::End);
    Type("0");
    EXPECT_EQ(Lines(), (std::vector<std::string> { kText, "logo c,900,,9000" }));
    // Emptying the last line drops it from the list written back.
    for (int i = 0; i < 16; ++i)
        Press(Key::Backspace);
    EXPECT_EQ(Item().Text(1), kText);
}

TEST_F(CustomDesignerTest, FocusCommandLineSendsTheKeysToTheSelectedLineOnce)
{
    UseFront(std::string(kText) + "\r\n" + kLogo);
    app.layoutDraft.designerItem = 1;
    app.layoutDraft.focusCommandLine = true;
    Frame();
    EXPECT_FALSE(app.layoutDraft.focusCommandLine);
    Frame();
    Press(Key::End);
    Type("5");
    EXPECT_EQ(Lines(), (std::vector<std::string> { kText, "logo c,900,,9005" }));
}

TEST_F(CustomDesignerTest, TheHelpShowsWhileThePointerIsOnIt)
{
    UseFront(kText);
    Frame();
    EXPECT_TRUE(tooltip.empty());
    const auto help = uimap::Find(Mapped("/Commands help"));
    ASSERT_TRUE(help);
    mouse = ImVec2((help->min.x + help->max.x) / 2, (help->min.y + help->max.y) / 2);
    Frames(2);
    EXPECT_FALSE(tooltip.empty());
    mouse = ImVec2(help->max.x + 40, help->max.y + 40);
    Frames(2);
    EXPECT_TRUE(tooltip.empty());
}

// [SECTION] On the preview

TEST_F(CustomDesignerTest, AClickPicksTheElementAndADragMovesIt)
{
    UseFront("box 1050,1500,1600,300");
    Select(1);
    Frames(2);
    // Not the current item: an element under the mouse is outlined and taken as a whole.
    mouse = At(0, 0.5f, 0.5f);
    Frame();
    EXPECT_TRUE(took);
    EXPECT_EQ(cursor, ImGuiMouseCursor_Hand);
    mouse = At(0, 1, 0.5f);
    Frame();
    EXPECT_EQ(cursor, ImGuiMouseCursor_Hand);

    app.layoutDraft.typingItem = 1;
    app.layoutDraft.editAsText = true;
    const ImVec2 moved = DragBy(At(0, 0.5f, 0.5f), 40, -20);
    const std::string line = "box " + std::to_string(1050 + int(moved.x)) + "," + std::to_string(1500 + int(moved.y))
        + ",1600,300";
    EXPECT_NEAR(moved.x, 40, 5);
    EXPECT_NEAR(moved.y, -20, 5);
    EXPECT_EQ(app.layoutDraft.currentItem, 0);
    EXPECT_EQ(app.layoutDraft.designerItem, 0);
    EXPECT_FALSE(app.layoutDraft.editAsText);
    EXPECT_EQ(app.layoutDraft.typingItem, -1);
    EXPECT_TRUE(app.layoutDraft.designerDragging);
    EXPECT_EQ(cursor, ImGuiMouseCursor_ResizeAll);
    EXPECT_EQ(Lines(), std::vector<std::string> { line });
    // A number for x: no tip about staying put.
    EXPECT_TRUE(tooltip.empty());

    Release();
    EXPECT_FALSE(app.layoutDraft.designerDragging);
    EXPECT_EQ(Lines(), std::vector<std::string> { line });
    // The mouse moving on after the button went up changes nothing.
    mouse = ImVec2(mouse.x + 50, mouse.y + 50);
    Frames(2);
    EXPECT_EQ(Lines(), std::vector<std::string> { line });
}

TEST_F(CustomDesignerTest, AnAdvancedSurfacesElementIsDraggedInItsOwnField)
{
    UseAdvanced("circle 1000,1200,200");
    app.layoutDraft.designerItem = 0;
    Frames(2);
    // The circle's right edge: the radius grows by half the drag and the centre follows, so
    // its left edge stays.
    const int moved = int(DragBy(At(0, 1, 0.5f), 60, 0).x);
    EXPECT_NEAR(moved, 60, 5);
    Release();
    EXPECT_EQ(Item().Text(3), "circle " + std::to_string(1000 + (moved + 1) / 2) + ",1200," + std::to_string(200 + (moved + 1) / 2));
    EXPECT_EQ(Item().fields[2], "2500");
}

TEST_F(CustomDesignerTest, TheSelectedElementsEdgesResizeItWithTheirCursors)
{
    UseFront("box c,1500,1600,300");
    app.layoutDraft.designerItem = 0;
    Frames(2);
    struct Case {
        float fx;
        float fy;
        ImGuiMouseCursor cursor;
    };
    const Case cases[] = {
        { 0.5f, 0.5f, ImGuiMouseCursor_Hand },
        { 0, 0.5f, ImGuiMouseCursor_ResizeEW },
        { 1, 0.5f, ImGuiMouseCursor_ResizeEW },
        { 0.5f, 0, ImGuiMouseCursor_ResizeNS },
        { 0.5f, 1, ImGuiMouseCursor_ResizeNS },
        { 0, 0, ImGuiMouseCursor_ResizeNWSE },
        { 1, 1, ImGuiMouseCursor_ResizeNWSE },
        { 1, 0, ImGuiMouseCursor_ResizeNESW },
        { 0, 1, ImGuiMouseCursor_ResizeNESW },
    };
    for (const Case& c : cases) {
        mouse = At(0, c.fx, c.fy);
        Frame();
        EXPECT_EQ(cursor, c.cursor) << c.fx << "," << c.fy;
    }

    // An anchored x keeps the box centred: the right edge out by 100 makes it 200 wider.
    const int wider = int(DragBy(At(0, 1, 0.5f), 100, 0).x);
    EXPECT_EQ(app.layoutDraft.dragEdges, kRightEdge);
    EXPECT_EQ(cursor, ImGuiMouseCursor_ResizeEW);
    const std::string width = std::to_string(1600 + 2 * wider);
    EXPECT_EQ(Lines(), std::vector<std::string> { "box c,1500," + width + ",300" });
    Release();

    // Shrinking from the bottom stops at 30 with the top edge where it was.
    Pause();
    DragBy(At(0, 0.5f, 1), 0, -1000);
    EXPECT_EQ(Lines(), std::vector<std::string> { "box c,1365," + width + ",30" });
    Release();
}

TEST_F(CustomDesignerTest, ATextOnlyMovesAndItsAnchoredXSaysWhy)
{
    UseFront(kText);
    app.layoutDraft.designerItem = 0;
    Frames(2);
    // Even at its edge a text is taken to move.
    const ImVec2 moved = DragBy(At(0, 1, 0.5f, 2), 80, 50);
    EXPECT_EQ(app.layoutDraft.dragEdges, 0);
    EXPECT_EQ(Lines(), std::vector<std::string> { "text c," + std::to_string(300 + int(moved.y)) + ",c:[school]" });
    EXPECT_EQ(cursor, ImGuiMouseCursor_ResizeAll);
    EXPECT_FALSE(tooltip.empty());
    Release();
}

TEST_F(CustomDesignerTest, TheTopmostElementIsTakenUnlessTheSelectedOnesEdgeIsUnderTheMouse)
{
    // The small box is the first line, so it is drawn over the wide one.
    UseFront("box c,1500,400,200\r\nbox c,1500,1600,300");
    Frames(2);
    // Over both: the first line's.
    mouse = At(0, 0.5f, 0.5f);
    Frame();
    ui::AddMouseButtonEvent(0, true);
    Frame();
    EXPECT_EQ(app.layoutDraft.designerItem, 0);
    Release();

    // The wide box selected: its right edge, beside the small box, resizes it; its middle,
    // under the small box, still takes the small one.
    app.layoutDraft.designerItem = 1;
    Pause();
    mouse = At(1, 1, 0.5f);
    Frame();
    EXPECT_EQ(cursor, ImGuiMouseCursor_ResizeEW);
    mouse = At(0, 0.5f, 0.5f);
    Frame();
    EXPECT_EQ(cursor, ImGuiMouseCursor_Hand);
    ui::AddMouseButtonEvent(0, true);
    Frame();
    EXPECT_EQ(app.layoutDraft.designerItem, 0);
    EXPECT_TRUE(app.layoutDraft.designerDragging);
    EXPECT_EQ(app.layoutDraft.dragEdges, 0);
    Release();
}

TEST_F(CustomDesignerTest, ADoubleClickSendsTheKeysToTheElementsLine)
{
    UseFront(std::string(kText) + "\r\n" + kBox);
    Frames(2);
    mouse = At(1, 0.5f, 0.5f);
    Frame();
    ui::AddMouseButtonEvent(0, true);
    Frame();
    ui::AddMouseButtonEvent(0, false);
    Frame();
    EXPECT_FALSE(app.layoutDraft.designerDragging);
    ui::AddMouseButtonEvent(0, true);
    Frame();
    // The second click of a double click starts no drag.
    EXPECT_TRUE(app.layoutDraft.focusCommandLine);
    EXPECT_FALSE(app.layoutDraft.designerDragging);
    EXPECT_EQ(app.layoutDraft.designerItem, 1);
    Release();
    // The designer has given the line the keys.
    EXPECT_FALSE(app.layoutDraft.focusCommandLine);
    mouse = ImVec2(-100, -100);
    Frame();
    Press(Key::Home);
    Type(";");
    EXPECT_EQ(Lines()[1], std::string(";") + kBox);
}

TEST_F(CustomDesignerTest, ADragEndsWithEditAsTextAndWhenItsLineGoes)
{
    UseFront(kBox);
    Frames(2);
    DragBy(At(0, 0.5f, 0.5f), 0, 40);
    ASSERT_TRUE(app.layoutDraft.designerDragging);
    app.layoutDraft.editAsText = true;
    Frame();
    EXPECT_FALSE(app.layoutDraft.designerDragging);
    Release();

    UseFront(kBox);
    Pause();
    DragBy(At(0, 0.5f, 0.5f), 0, 40);
    ASSERT_TRUE(app.layoutDraft.designerDragging);
    Item().SetEncoded(1, "");
    Frame();
    EXPECT_FALSE(app.layoutDraft.designerDragging);
    EXPECT_FALSE(took);
    Release();
    EXPECT_TRUE(Lines().empty());
}

}
