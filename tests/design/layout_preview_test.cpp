// The layout preview, headless: the key it is laid out under and the cache, the layout with
// demonstration sections and the current pupil, the panel's scale and page places, and the
// hover and clicks on its pages (grid cells set on the page, own texts typed in place, and
// the typing ended by clicks elsewhere).

#include "design/layout_preview.h"

#include "../app/section_fixture.h"
#include "../app/test_host.h"
#include "app/app.h"
#include "foundation/base64.h"
#include "foundation/fnv1a.h"
#include "page/grid_cell.h"
#include "page/grid_spec.h"
#include "page/layout_entries.h"
#include "writing/icons.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace qm;

namespace {

std::string Encoded(std::string_view text)
{
    return Base64EncodeWith(text, base64UrlAlphabet, Base64Padding::No);
}

// Row 1 headings; row 2 two tick boxes; row 3 a choice list and a text box.
const char* kCells = "\tGood\tFair\r\nListens\t~\t~\r\nEffort\ta/=b/c\t$";

std::string GridDefinition()
{
    layout::GridSpec spec;
    spec.columns = 3;
    spec.rows = 3;
    return layout::GridText(spec);
}

class LayoutPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.host = &host;
        app.openClass = test::MakeTestClass();
        app.schoolRecord.subjects = { { 10, "English", "", "" }, { 11, "Maths", "", "" }, { 12, "Behaviour", "", "" } };
        app.currentPupil = 0;
    }

    // The draft of `text`: advanced, or the simple form with its frame digit.
    void UseDraft(const std::string& text, bool advanced)
    {
        app.layoutDraft = LayoutDraft {};
        app.layoutDraft.open = true;
        app.layoutDraft.advanced = advanced;
        if (advanced) {
            app.layoutDraft.advancedItems = layout::ParseEntries(text);
        } else {
            const layout::SimpleLayout simple = layout::ParseLayoutFile(text);
            app.layoutDraft.boxStyle = simple.frame;
            app.layoutDraft.simpleItems = simple.entries;
        }
    }

    // One frame of a window holding the preview of the draft, its parts and key made as the
    // editor makes them (`keyText` in place of the draft's text), its overlay handling hover
    // and clicks.
    void Frame(const std::optional<std::string>& keyText = std::nullopt)
    {
        parts = DesignerParts(app.layoutDraft.SectionListText(), !app.layoutDraft.advanced, app.schoolRecord.subjects);
        const std::string key = keyText ? *keyText : app.layoutDraft.SectionListText();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1000, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.KeyShift = shift;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000, 800));
        ImGui::Begin("Layout editor", nullptr, ImGuiWindowFlags_NoDecoration);
        outerAvailable = ImGui::GetContentRegionAvail().y;
        app.DrawLayoutPreview(parts, false, app.openClass.style, kLayoutPreviewName, key + (app.layoutDraft.landscape ? "L" : "P"),
            [this](const page::Document& document, const std::vector<ImVec2>& pageOrigins, float scale) {
                origins = pageOrigins;
                this->scale = scale;
                panelPos = ImGui::GetWindowPos();
                panelSize = ImGui::GetWindowSize();
                app.HandlePreviewClick(document, pageOrigins, scale, parts);
            });
        cursor = ImGui::GetMouseCursor();
        tooltipWidth = TooltipWidth();
        tooltip = tooltipWidth > 0;
        ImGui::End();
        ImGui::Render();
    }

    // The width of what the tooltip begun this frame holds; 0 when none was.
    static float TooltipWidth()
    {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        for (ImGuiWindow* window : g.Windows)
            if ((window->Flags & ImGuiWindowFlags_Tooltip) && window->Active)
                return window->DC.CursorMaxPos.x - window->DC.CursorStartPos.x;
        return 0;
    }
    // The tooltip shown is `text` (told by its width, as the UI library keeps no text).
    bool TipIs(const char* text) const { return tooltipWidth > 0 && tooltipWidth == ImGui::CalcTextSize(text).x; }

    // Moves the mouse to `at`, then presses and lets go over two frames.
    void ClickAt(ImVec2 at)
    {
        mouse = at;
        Frame();
        ImGui::GetIO().MouseDown[0] = true;
        Frame();
        ImGui::GetIO().MouseDown[0] = false;
        Frame();
    }

    const PreviewCacheEntry& Entry() { return app.previewCache.at(kLayoutPreviewName); }

    // The first region of `kind`, and where its middle is on the screen.
    const page::Box* Region(int kind)
    {
        const page::Document& document = Entry().document;
        for (const page::Box& box : document.boxes)
            if (box.kind == kind && box.height > 0 && !box.hidden)
                return &box;
        return nullptr;
    }
    ImVec2 OnScreen(const page::Box& box, float x, float y) const
    {
        const ImVec2 origin = origins.at(size_t(box.page));
        return ImVec2(origin.x + scale * x, origin.y + scale * y);
    }
    ImVec2 CellMiddle(const page::Box& box, int row, int column) const
    {
        for (const page::GridCellZone& cell : box.gridCells)
            if (cell.row == row && cell.column == column)
                return OnScreen(box, cell.x + cell.width / 2, cell.y + cell.height / 2);
        ADD_FAILURE() << "no cell " << row << "," << column;
        return ImVec2(-100, -100);
    }

    std::string ExpectedKey(const std::string& keyText, int pupil, int pictures)
    {
        const std::vector<Section>* sections = pupil >= 0 ? &app.openClass.reports[size_t(pupil)].sections : nullptr;
        return keyText + std::to_string(pupil) + '\x1F' + std::to_string(pictures) + '\x1F'
            + std::to_string(PupilSectionsHash(sections));
    }

    test::ImGuiContextScope imgui;
    test::TestHost host;
    App app;
    std::vector<page::Part> parts;
    ImVec2 mouse { -100, -100 };
    bool shift = false;
    std::vector<ImVec2> origins;
    float scale = 0;
    ImVec2 panelPos;
    ImVec2 panelSize;
    float outerAvailable = 0;
    ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;
    bool tooltip = false;
    float tooltipWidth = 0;
};

// Every text piece of the document, joined.
std::string PageText(const page::Document& document)
{
    std::string text;
    for (const page::Page& page : document.pages)
        for (const page::Piece& piece : page.pieces)
            if (piece.kind == page::kTextPiece)
                text += piece.text + " ";
    return text;
}

TEST(PreviewKey, IsTheTextThePupilThePicturesAndTheHash)
{
    std::string key = "left over";
    MakePreviewKey(key, "1:6P", 3, 2, 42);
    EXPECT_EQ(key, std::string("1:6P3\x1F" "2\x1F" "42"));
    MakePreviewKey(key, "x", -1, 0, kFnv1a64Start);
    EXPECT_EQ(key, std::string("x-1\x1F" "0\x1F" "14695981039346656037"));

    std::vector<Section> sections(2);
    sections[0].text = "ab";
    sections[1].text = "";
    EXPECT_EQ(PupilSectionsHash(&sections), Fnv1a64(std::string_view("ab\x1E\x1E", 4)));
    EXPECT_EQ(PupilSectionsHash(nullptr), kFnv1a64Start);
    EXPECT_NE(PupilSectionsHash(&sections), PupilSectionsHash(nullptr));
}

TEST(PreviewScale, AWholePageFitsAndNeverBelowTheLeast)
{
    struct Case {
        float width, height, pageWidth, pageHeight, scale;
    } cases[] = {
        { 1000, 800, 2100, 2970, 776.0f / 2970 },   // portrait A4: the height decides
        { 1000, 800, 2970, 2100, 976.0f / 2970 },   // landscape A4: the width decides
        { 1000, 800, 20000, 1000, 976.0f / 20000 }, // much wider than tall
        { 1000, 800, 200000, 1000, 0.03f },         // too wide to fit: the least scale
        { 10, 10, 2100, 2970, 0.03f },              // a panel smaller than its margins
        { 1000, 800, 0, 2970, 0.03f },              // a page of no size
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(PreviewScale(c.width, c.height, 12, c.pageWidth, c.pageHeight), c.scale) << c.pageWidth;
}

TEST(PreviewPlaceholder, IsAPictureTheProgramHas)
{
    const auto icons = BuiltinIcons();
    EXPECT_TRUE(std::any_of(icons.begin(), icons.end(), [](const BuiltinIcon& icon) {
        return std::string_view(icon.name) == kPreviewPlaceholder;
    }));
}

TEST_F(LayoutPreviewTest, TheFirstDrawLaysOutAndTheKeyTellsWhenToLayOutAgain)
{
    UseDraft("1:0,0,10:6,0,10,0,0," + Encoded("Hello [forename].") + ",0,0:2", true);
    ASSERT_EQ(app.previewCache.count(kLayoutPreviewName), 0u);
    Frame("key");
    EXPECT_EQ(Entry().key, ExpectedKey("keyP", 0, 0));
    ASSERT_FALSE(Entry().document.pages.empty());
    EXPECT_NE(PageText(Entry().document).find("Anna"), std::string::npos);

    // A document planted under the key stays while nothing the key holds changes: not the
    // frame, not another pupil's text, not a picture still on its way.
    auto plant = [&] {
        app.previewCache[kLayoutPreviewName].document = page::Document {};
        app.previewCache[kLayoutPreviewName].document.width = 1234;
    };
    auto laidOutAgain = [&] { return Entry().document.width != 1234; };
    plant();
    Frame("key");
    app.openClass.reports[1].sections[0].text = "Another pupil's text.";
    Frame("key");
    app.pictureCache[7].state = 0;
    Frame("key");
    EXPECT_FALSE(laidOutAgain());

    struct Change {
        const char* name;
        std::function<void()> apply;
        std::string keyText;
        int pupil;
        int pictures;
    } changes[] = {
        { "layout text", [] {}, "otherP", 0, 0 },
        { "pupil", [&] { app.currentPupil = 1; }, "otherP", 1, 0 },
        { "section text", [&] { app.openClass.reports[1].sections[3].text = "Plants."; }, "otherP", 1, 0 },
        { "ready picture", [&] { app.pictureCache[7].state = 1; }, "otherP", 1, 1 },
    };
    for (const Change& c : changes) {
        plant();
        c.apply();
        Frame(c.keyText.substr(0, c.keyText.size() - 1));
        EXPECT_EQ(Entry().key, ExpectedKey(c.keyText, c.pupil, c.pictures)) << c.name;
        EXPECT_TRUE(laidOutAgain()) << c.name;
    }
}

TEST_F(LayoutPreviewTest, WithNoPupilTheKeyHasMinusOneAndTheContextIsEmpty)
{
    UseDraft("1:6,0,10,0,0," + Encoded("Hello [forename] here.") + ",0,0:2", true);
    app.currentPupil = -1;
    Frame("key");
    EXPECT_EQ(Entry().key, std::string("keyP-1\x1F" "0\x1F") + std::to_string(kFnv1a64Start));
    const std::string text = PageText(Entry().document);
    EXPECT_NE(text.find("Hello"), std::string::npos);
    EXPECT_EQ(text.find("Anna"), std::string::npos);
    // No pupil, no pupil pictures asked for.
    EXPECT_TRUE(app.pictureCache.empty());
}

TEST_F(LayoutPreviewTest, AReportTextMarkedWithASemicolonPreviewsAsAnEmptyBox)
{
    struct Case {
        const char* text;
        bool shown;
    } cases[] = {
        { "Dear parents, a fine term.", true },
        { ";Dear parents, a fine term.", false },
    };
    for (const Case& c : cases) {
        UseDraft("1:6,1,10,-3,0," + Encoded(c.text) + ",0,0:2", true);
        parts = DesignerParts(app.layoutDraft.SectionListText(), false, app.schoolRecord.subjects);
        const page::Document document = app.LayOutPreview(parts, false, app.openClass.style);
        EXPECT_EQ(PageText(document).find("parents") != std::string::npos, c.shown) << c.text;
        // The box is there either way, and the draft keeps its text.
        const bool hasReport = std::any_of(document.boxes.begin(), document.boxes.end(),
            [](const page::Box& box) { return box.kind == page::kReportPart && box.height > 0; });
        EXPECT_TRUE(hasReport) << c.text;
        EXPECT_EQ(app.layoutDraft.advancedItems[1].Text(5), c.text);
    }
}

TEST_F(LayoutPreviewTest, PagesFitThePanelAboveTheEditorsFooter)
{
    UseDraft("1:6,0,10,0,0,,0,0:1:6,0,11,0,0,,0,0:2", true);
    Frame();
    ASSERT_EQ(origins.size(), 2u);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Until the editor reports its footer, one row of buttons is left free.
    EXPECT_FLOAT_EQ(panelSize.y, outerAvailable - (ImGui::GetFrameHeight() + 2 * style.ItemSpacing.y + 4));
    const float available = panelSize.x - style.ScrollbarSize;
    EXPECT_FLOAT_EQ(scale, PreviewScale(available, panelSize.y, 12, 2100, 2970));
    EXPECT_FLOAT_EQ(origins[0].y, panelPos.y + 12);
    EXPECT_FLOAT_EQ(origins[1].y - origins[0].y, 2970 * scale + 12);
    EXPECT_FLOAT_EQ(origins[0].x, panelPos.x + std::max(12.0f, (available - 2100 * scale) / 2));

    SetPreviewFooterHeight(app, 100);
    Frame();
    EXPECT_FLOAT_EQ(panelSize.y, outerAvailable - 100);
}

TEST_F(LayoutPreviewTest, AWidePageIsScaledByItsWidth)
{
    page::Document wide;
    wide.width = 20000;
    wide.height = 1000;
    wide.pages.resize(1);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1000, 800);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 800));
    ImGui::Begin("Fonts, colours and page settings", nullptr, ImGuiWindowFlags_NoDecoration);
    DrawPreviewPages(app, wide, kStylePreviewName, [&](const page::Document&, const std::vector<ImVec2>& at, float s) {
        origins = at;
        scale = s;
        panelPos = ImGui::GetWindowPos();
        panelSize = ImGui::GetWindowSize();
    }, 1.0f);
    ImGui::End();
    ImGui::Render();
    const float available = panelSize.x - ImGui::GetStyle().ScrollbarSize;
    EXPECT_FLOAT_EQ(scale, (available - 24) / 20000);
    ASSERT_EQ(origins.size(), 1u);
    EXPECT_FLOAT_EQ(origins[0].x, panelPos.x + 12);
}

TEST_F(LayoutPreviewTest, AClickOnAGridCellSetsHowItStarts)
{
    const std::string definition = GridDefinition();
    struct Case {
        const char* name;
        bool advanced;
        std::string text;
        int item;  // the grid's item
        int field; // its cells
    } cases[] = {
        { "advanced", true, "1:0,0,12:12,0,12,400," + Encoded(definition) + "," + Encoded(kCells) + ":2", 2, 5 },
        { "simple", false, "0S,10,,,,0,0,0,0:G,12," + Encoded(kCells) + ",400," + Encoded(definition), 1, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseDraft(c.text, c.advanced);
        app.layoutDraft.typingItem = 0;
        app.layoutDraft.typingPart = 0;
        mouse = ImVec2(-100, -100);
        Frame();
        const page::Box* grid = Region(page::kGridPart);
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->gridCells.size(), 4u); // the ticks, the choice list and the text box
        const auto cells = [&] { return app.layoutDraft.Items()[size_t(c.item)].Text(c.field); };

        // Hovered: the tip says a click sets how it starts; a text cell says where to type.
        mouse = CellMiddle(*grid, 1, 1);
        Frame();
        EXPECT_TRUE(TipIs("Click to set how it starts (ticks and choices change on the page the same way)."));
        mouse = CellMiddle(*grid, 2, 2);
        Frame();
        EXPECT_TRUE(TipIs("A text box: type its words in the cells (in the list's details)."));
        EXPECT_EQ(cells(), kCells); // hovering changes nothing

        // A tick cell: ticked, the row's other tick off; the table kept at 3 x 3, CR LF rows.
        ClickAt(CellMiddle(*grid, 1, 1));
        EXPECT_EQ(app.layoutDraft.currentItem, c.item);
        EXPECT_EQ(app.layoutDraft.typingItem, -1); // the click ended the typing
        EXPECT_EQ(cells(), "\tGood\tFair\r\nListens\t=\t~\r\nEffort\ta/=b/c\t$");

        // Laid out again from the new text; the other tick, and the choice list backwards.
        Frame();
        grid = Region(page::kGridPart);
        ASSERT_TRUE(grid);
        ClickAt(CellMiddle(*grid, 1, 2));
        EXPECT_EQ(cells(), "\tGood\tFair\r\nListens\t~\t=\r\nEffort\ta/=b/c\t$");
        Frame();
        grid = Region(page::kGridPart);
        ASSERT_TRUE(grid);
        shift = true;
        ClickAt(CellMiddle(*grid, 2, 1));
        shift = false;
        EXPECT_EQ(cells(), "\tGood\tFair\r\nListens\t~\t=\r\nEffort\t=a/b/c\t$");
        Frame();
        grid = Region(page::kGridPart);
        ASSERT_TRUE(grid);

        // A text cell: the item is picked, the text stays.
        app.layoutDraft.currentItem = 0;
        const std::string before = cells();
        ClickAt(CellMiddle(*grid, 2, 2));
        EXPECT_EQ(app.layoutDraft.currentItem, c.item);
        EXPECT_EQ(cells(), before);
    }
}

TEST_F(LayoutPreviewTest, AClickOnAnOwnTextStartsTypingAndAClickElsewhereEndsIt)
{
    // Header, title, report with its own starting text, footer.
    UseDraft("1:0,0,10:6,1,10,-4,0," + Encoded("Starts here.") + ",0,0:2", true);
    Frame();
    const page::Box* report = Region(page::kReportPart);
    const page::Box* title = Region(page::kTitlePart);
    ASSERT_TRUE(report);
    ASSERT_TRUE(title);
    const int reportPart = report->part;

    // Over the text area: the text cursor and the tip.
    mouse = OnScreen(*report, (report->textLeft + report->textRight) / 2, report->y + report->height / 2);
    Frame();
    EXPECT_EQ(cursor, ImGuiMouseCursor_TextInput);
    EXPECT_TRUE(TipIs("Click to type the layout's own text here (a new report starts with it)."));

    ClickAt(mouse);
    EXPECT_EQ(app.layoutDraft.currentItem, 2);
    EXPECT_EQ(app.layoutDraft.typingItem, 2);
    EXPECT_EQ(app.layoutDraft.typingField, 5);
    EXPECT_EQ(app.layoutDraft.typingPart, reportPart);
    EXPECT_TRUE(app.layoutDraft.placeCaret);
    // Already typing there: no tip.
    Frame();
    EXPECT_FALSE(tooltip);

    // Beside the text area, inside the region: the hand, and a click still types there,
    // keeping the typing's undo steps.
    app.layoutDraft.placeCaret = false;
    app.layoutDraft.typingUndo = { { "Starts", 6 } };
    const float besideX = std::max(report->textLeft - 20, 1.0f);
    ASSERT_LT(besideX, report->textLeft);
    mouse = OnScreen(*report, besideX, report->y + report->height / 2);
    Frame();
    EXPECT_EQ(cursor, ImGuiMouseCursor_Hand);
    ClickAt(mouse);
    EXPECT_EQ(app.layoutDraft.typingItem, 2);
    EXPECT_TRUE(app.layoutDraft.placeCaret);
    EXPECT_EQ(app.layoutDraft.typingUndo.size(), 1u);

    // A region without an own text: its item is picked and the typing ends.
    ClickAt(OnScreen(*title, (title->textLeft + title->textRight) / 2, title->y + title->height / 2));
    EXPECT_EQ(app.layoutDraft.currentItem, 1);
    EXPECT_EQ(app.layoutDraft.typingItem, -1);
    EXPECT_FALSE(app.layoutDraft.placeCaret);

    // Typing again, then a click beside every region (the panel's margin) ends it.
    ClickAt(OnScreen(*report, (report->textLeft + report->textRight) / 2, report->y + report->height / 2));
    EXPECT_EQ(app.layoutDraft.typingItem, 2);
    ClickAt(ImVec2(panelPos.x + 4, panelPos.y + 4));
    EXPECT_EQ(app.layoutDraft.typingItem, -1);
    EXPECT_EQ(app.layoutDraft.typingPart, -1);

    // Outside the panel nothing is handled: the typing stays.
    ClickAt(OnScreen(*report, (report->textLeft + report->textRight) / 2, report->y + report->height / 2));
    ASSERT_EQ(app.layoutDraft.typingItem, 2);
    ClickAt(ImVec2(500, 795));
    EXPECT_EQ(app.layoutDraft.typingItem, 2);
    // Nor while a surface element is dragged.
    app.layoutDraft.designerDragging = true;
    ClickAt(ImVec2(panelPos.x + 4, panelPos.y + 4));
    EXPECT_EQ(app.layoutDraft.typingItem, 2);
}

TEST_F(LayoutPreviewTest, AClickOnTheCurrentCustomSurfaceLeavesItsElementAndTypesNothing)
{
    UseDraft("1:11,0,600," + Encoded("") + ":6,1,10,-3,0," + Encoded("Own text.") + ",0,0:2", true);
    Frame();
    const page::Box* surface = Region(page::kCustomSurfacePart);
    const page::Box* report = Region(page::kReportPart);
    ASSERT_TRUE(surface);
    ASSERT_TRUE(report);
    const ImVec2 onSurface = OnScreen(*surface, 1000, surface->y + surface->height / 2);
    const ImVec2 onReport = OnScreen(*report, (report->textLeft + report->textRight) / 2, report->y + report->height / 2);

    // Picked from another item: it becomes current with no element chosen.
    ClickAt(onReport);
    ASSERT_EQ(app.layoutDraft.typingItem, 2);
    app.layoutDraft.designerItem = 3;
    mouse = onSurface;
    Frame();
    EXPECT_EQ(cursor, ImGuiMouseCursor_Hand);
    EXPECT_FALSE(tooltip);
    ClickAt(onSurface);
    EXPECT_EQ(app.layoutDraft.currentItem, 1);
    EXPECT_EQ(app.layoutDraft.designerItem, -1);
    EXPECT_EQ(app.layoutDraft.typingItem, -1); // a surface has no own text to type

    // Already current, with an element chosen: a click on the surface lets the element go.
    app.layoutDraft.designerItem = 2;
    ClickAt(onSurface);
    EXPECT_EQ(app.layoutDraft.currentItem, 1);
    EXPECT_EQ(app.layoutDraft.designerItem, -1);
}

TEST_F(LayoutPreviewTest, ADragOnThePagesLeavesTheWindowWhereItIs)
{
    UseDraft("1:6,0,10,0,0,,0,0:2", true);
    ImVec2 windowPos;
    auto frame = [&] {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1000, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        ImGui::NewFrame();
        // A window that may be moved, as the layout editor is.
        ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(900, 700), ImGuiCond_FirstUseEver);
        ImGui::Begin("Edit layout");
        app.DrawLayoutPreview(parts, false, app.openClass.style, kLayoutPreviewName, "key", {});
        windowPos = ImGui::GetWindowPos();
        ImGui::End();
        ImGui::Render();
    };
    frame();
    frame();
    mouse = ImVec2(500, 300);
    frame();
    ImGui::GetIO().MouseDown[0] = true;
    frame();
    for (int step = 1; step <= 5; ++step) {
        mouse = ImVec2(500 + 20.0f * float(step), 300 + 10.0f * float(step));
        frame();
    }
    ImGui::GetIO().MouseDown[0] = false;
    frame();
    EXPECT_EQ(windowPos.x, 20);
    EXPECT_EQ(windowPos.y, 20);
}

}
