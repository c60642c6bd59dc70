// The script editor's frame: the metrics, the per-frame update, scrolling, and the drawing of
// the text area, the gutter, markers, squiggles, the minimap and the popups.
//
// render()
// | metrics            font, line height, gutter edges, text area, minimap, wrap width
// | update()           colouring, brackets, folds, cursors, rows; text-changed arming
// | applyScrolling()   keep the caret in sight, or a line at the top, middle or bottom
// | handleKeyboard()
// | update()           its result is the frame's: did the keys change the text
// | handleMouse()
// | drawTextArea()     bands, bracket pair, selections, marker backgrounds, scope guides,
// |                    squiggles, glyphs, cursors; only the visible rows and columns
// | drawGutter()       marker backgrounds, line numbers, decorators, fold markers
// | drawMiniMap()      minimap, scrollbar markers, pan indicator
// | drawPopups()       context menus and the hover popup
// | applyScrolling()

#include "editor/text_editor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

using DocPos = TextEditor::DocPos;

namespace {

// The top byte is the alpha, so 0x80FFFFFF gives 0x80. The drawing code below treats zero as
// "nothing to draw" and skips the work for that colour.
constexpr uint32_t alphaOf(uint32_t colour) { return colour >> 24; }

// Scales the alpha and leaves the other 24 bits alone. An alpha of 255 at a factor of 0.45 gives
// 114, the fraction being cut off; the cap at 255 keeps a factor above 1 from pushing bits out of
// the top byte.
uint32_t withAlphaTimes(uint32_t colour, float factor)
{
    auto alpha = uint32_t(float(colour >> 24) * factor);
    return (colour & 0x00FFFFFF) | (std::min<uint32_t>(alpha, 255) << 24);
}

// Counts by dividing down to a single digit: 1000 goes through 100 and 10 to 1, which makes four.
// Zero counts as one digit.
uint64_t digitsOf(uint64_t n)
{
    uint64_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

}

// [SECTION] Markers and squiggles

void TextEditor::addMarker(uint64_t line, uint32_t lineNumberColour, uint32_t textColour, std::string lineNumberTooltip, std::string textTooltip)
{
    // With no line to hold the marker nothing is stored. The test also has to come before the
    // clamp, where size() - 1 would wrap round to a huge number.
    if (doc.lines.empty())
        return;
    line = std::min<uint64_t>(line, doc.lines.size() - 1);
    markerList.push_back({ lineNumberColour, textColour, std::move(lineNumberTooltip), std::move(textTooltip) });
    // The reference is the marker's index plus one, taken after the push, so that 0 can mean "no
    // marker". A line holds one reference: a second marker on it replaces the first, whose entry
    // stays in the list until compactMarkers() drops it.
    doc.lines[line].markerRef = markerList.size();
}

void TextEditor::clearMarkers()
{
    // The references go together with the list. One left behind would point at whatever marker is
    // added next under the same number.
    for (Line& line : doc.lines)
        line.markerRef = 0;
    markerList.clear();
}

void TextEditor::addSquiggle(DocPos start, DocPos end, uint32_t colour, std::string message, SquiggleStyle style)
{
    // A line past the end becomes the end of the text, and a column past its line's end becomes
    // that line's end, so callers may pass positions from an older text.
    auto clamp = [&](DocPos p) {
        if (p.line >= doc.lines.size())
            return doc.end();
        p.column = std::min<uint64_t>(p.column, doc.lines[p.line].glyphs.size());
        return p;
    };
    start = clamp(start);
    end = clamp(end);
    // Tested after the clamping, which can make a range empty. An empty or reversed range is
    // dropped before anything enters the list.
    if (!(start < end))
        return;
    squiggleList.push_back({ colour, std::move(message), style });
    // One-based like the marker references, with 0 for none. A glyph holds a single reference, so
    // where two squiggles overlap the later one takes the shared glyphs.
    auto ref = uint32_t(squiggleList.size());
    doc.forEachGlyph(start, end, [ref](Glyph& glyph) { glyph.squiggle = ref; });
}

void TextEditor::clearSquiggles()
{
    for (Line& line : doc.lines)
        for (Glyph& glyph : line.glyphs)
            glyph.squiggle = 0;
    squiggleList.clear();
}

void TextEditor::compactMarkers()
{
    // Drops the markers no line refers to any more and closes the gaps. The table first flags the
    // numbers in use, then holds their new numbers: with three markers of which 1 and 3 are used,
    // it goes from {0, 1, 0, 1} to {0, 1, 0, 2}, and a line that held 3 now holds 2. Entry 0 stays
    // 0, so lines without a marker keep none.
    std::vector<uint64_t> renumbered(markerList.size() + 1, 0);
    for (Line const& line : doc.lines)
        if (line.markerRef > 0 && line.markerRef <= markerList.size())
            renumbered[line.markerRef] = 1;
    std::vector<Marker> kept;
    for (size_t i = 0; i < markerList.size(); ++i) {
        // The entry is read as a flag before it is overwritten with the new number, and the order
        // of the kept markers doesn't change.
        if (renumbered[i + 1]) {
            kept.push_back(std::move(markerList[i]));
            renumbered[i + 1] = kept.size();
        }
    }
    // This has to come before the list is replaced, because the bound is the old list's size. A
    // reference beyond it becomes 0 instead of reading past the table.
    for (Line& line : doc.lines)
        line.markerRef = line.markerRef <= markerList.size() ? renumbered[line.markerRef] : 0;
    markerList = std::move(kept);
}

void TextEditor::compactSquiggles()
{
    // The same renumbering as compactMarkers(), but the references sit on glyphs, so it walks the
    // whole text twice. That is why update() calls it only on request and with squiggles in the
    // list.
    std::vector<uint32_t> renumbered(squiggleList.size() + 1, 0);
    for (Line const& line : doc.lines)
        for (Glyph const& glyph : line.glyphs)
            if (glyph.squiggle > 0 && glyph.squiggle <= squiggleList.size())
                renumbered[glyph.squiggle] = 1;
    std::vector<Squiggle> kept;
    for (size_t i = 0; i < squiggleList.size(); ++i) {
        if (renumbered[i + 1]) {
            kept.push_back(std::move(squiggleList[i]));
            renumbered[i + 1] = uint32_t(kept.size());
        }
    }
    for (Line& line : doc.lines)
        for (Glyph& glyph : line.glyphs)
            glyph.squiggle = glyph.squiggle <= squiggleList.size() ? renumbered[glyph.squiggle] : 0;
    squiggleList = std::move(kept);
}

// [SECTION] The update

bool TextEditor::update()
{
    // The order matters: the folds are given the bracket state, the rows are given the folds, and
    // the minimap is given the rows. Moving a stage ahead of one it is given would make it work
    // from the previous text.
    colourise(colouredWith, *this, doc);
    bracketState.update(*this, doc);
    foldState.update(*this, doc, bracketState);
    cursorState.normalize(doc);

    View& v = viewState;
    float lineHeight = std::max(v.lineHeight, 1.0f);
    // The line at the top is looked up while the rows are still the old ones that firstRow counts
    // in. The fraction is the part of that row already scrolled away: 130 pixels at a line height
    // of 20 is 6.5 rows, so 0.5.
    uint64_t topLine = positionOfRow(v.firstRow, 0).line;
    float scrolled = v.scrollY / lineHeight;
    float fraction = scrolled - std::floor(scrolled);
    // When the rows are rebuilt, the line that was on top is scrolled back there, so text doesn't
    // jump under the reader. A scroll already asked for wins, and a view at the very top stays
    // there. rowState.update() stands first in the condition so that it runs whatever the other
    // tests say.
    if (rowState.update(*this, doc, foldState) && !scrollLine && !keepVisible && rowState.rowCount > 0 && v.firstRow > 0) {
        scrollToLine(topLine, 0, fraction);
    }
    minimapState.update(*this, doc, rowState);

    // Copied before the flag is cleared below, since it is both the result and the test for arming
    // the callback.
    bool modified = doc.modified;
    // Only the first change arms the delay. Further edits while it is armed don't move the
    // deadline, so during steady typing the callback still comes; render() fires it and disarms.
    if (modified && textChanged && !textChangedArmed) {
        textChangedArmed = true;
        textChangedDeadline = clock() + std::chrono::milliseconds(textChangedDelay);
    }
    if (compactionRequested) {
        if (!markerList.empty())
            compactMarkers();
        if (!squiggleList.empty())
            compactSquiggles();
        compactionRequested = false;
    }
    // The change flags are cleared last, after the stages that receive these states have run.
    doc.modified = false;
    bracketState.changed = false;
    foldState.changed = false;
    rowState.changed = false;

    // The size render() gives the child window on the next frame. The gutter, the cursor's width
    // and the minimap are added to the widest row so that its end can be scrolled out from under
    // the minimap.
    v.contentWidth = float(rowState.widestRow) * v.glyphWidth + v.textStart + v.cursorWidth
        + (showMiniMap() ? v.miniMapWidth : 0);
    v.contentHeight = float(rowState.rowCount) * v.lineHeight;
    return modified;
}

// [SECTION] Scrolling

void TextEditor::scrollToLine(uint64_t line, int mode, float offset)
{
    // Only records the request; applyScrolling() carries it out against the rows as they are then.
    // A pending request to keep the caret in sight is dropped, as the two would pull the view to
    // different places. The offset counts in rows, not pixels.
    keepVisible.reset();
    scrollLine = std::min<uint64_t>(line, doc.lines.size());
    scrollLineMode = mode;
    scrollLineOffset = offset;
    openFoldsHolding(line);
}

void TextEditor::applyScrolling()
{
    // Turns the pending requests into scroll targets and uses each up. render() calls it before
    // the keys are handled and again after the popups, so it must cope with having nothing to do.
    View& v = viewState;
    float lh = std::max(v.lineHeight, 1.0f), w = std::max(v.glyphWidth, 1.0f);
    // An axis without a target keeps its scroll position, so moving the caret down a line doesn't
    // disturb the horizontal scroll.
    std::optional<float> targetX, targetY;
    if (keepVisible) {
        // Both are zero before computeVisibleRange() has first run, since render() scrolls before
        // it works out the range. The range is then estimated from the visible size.
        if (v.lastRow == 0 && v.lastColumn == 0) {
            uint64_t rows = rowState.rowCount > 0 ? rowState.rowCount - 1 : 0;
            v.lastRow = std::min<uint64_t>(rows, uint64_t(std::ceil(v.visibleHeight / lh)));
            v.lastColumn = uint64_t(std::ceil(std::max(v.visibleWidth, 0.0f) / w));
        }
        DocPos at = *keepVisible;
        // The text may have become shorter since the request was made.
        if (at.line >= doc.lines.size())
            at = doc.end();
        auto [r, c] = rowState.rowAndX(doc, at);
        // A caret within one row of an edge is brought in with some room to spare. At a line
        // height of 20 with row 10 on top, a caret on row 11 scrolls to (11 - 2) * 20 = 180,
        // putting row 9 on top. At the bottom, row 30 in a view 400 high scrolls to 32 * 20 - 400
        // = 240, which leaves row 31 in sight below it.
        if (r <= v.firstRow + 1)
            targetY = std::max(0.0f, (float(r) - 2) * lh);
        else if (r + 1 >= v.lastRow)
            targetY = std::max(0.0f, (float(r) + 2) * lh - v.visibleHeight);
        // The same for columns, counted as drawn, so a tab's width and a wrapped row's indent are
        // included.
        if (c <= v.firstColumn + 1)
            targetX = std::max(0.0f, (float(c) - 2) * w);
        else if (c + 1 >= v.lastColumn)
            targetX = std::max(0.0f, (float(c) + 2) * w - v.visibleWidth);
        keepVisible.reset();
    }
    // Comes after the caret's request, so where both are pending the line's targets replace the
    // caret's.
    if (scrollLine) {
        uint64_t line = std::min<uint64_t>(*scrollLine, doc.lines.size() - 1);
        float f = float(rowState.rowAndX(doc, { line, 0 }).first);
        float rows = std::floor(v.visibleHeight / lh);
        // Mode 1 puts the line in the middle, 2 at the bottom, anything else at the top. For row
        // 50 at a line height of 20 in a view 400 high, that is (50 - 10) * 20 = 800, (50 - 19) *
        // 20 = 620 and 1000. Only the top mode uses the offset: 0.5 makes it 1010.
        if (scrollLineMode == 1)
            targetY = std::max(0.0f, (f - std::floor(rows / 2)) * lh);
        else if (scrollLineMode == 2)
            targetY = std::max(0.0f, (f - (rows - 1)) * lh);
        else
            targetY = (f + scrollLineOffset) * lh;
        targetX = 0.0f;
        scrollLine.reset();
    }
    // Without a context or a current window the requests are used up with no effect. The context
    // has to be tested first, because the window is read from it.
    if (ImGui::GetCurrentContext() && ImGui::GetCurrentWindowRead()) {
        // Dear ImGui takes up a scroll target when the window next begins, so the frame being
        // drawn keeps the scroll position computeMetrics() read.
        if (targetX)
            ImGui::SetScrollX(*targetX);
        if (targetY)
            ImGui::SetScrollY(*targetY);
    }
}

// [SECTION] Metrics

void TextEditor::computeMetrics()
{
    // Has to run inside the child window, whose position, scroll and inner size it reads. The
    // methods that draw and place things work from the values left here.
    View& v = viewState;
    ImGuiStyle const& style = ImGui::GetStyle();
    v.fontSize = ImGui::GetFontSize();
    // 1.86 has no separate DPI scale in its style; the program's fonts are made at 16 pixels
    // times the scale, so the font size tells it.
    v.dpiScale = std::max(1.0f, std::round(v.fontSize / 16.0f * 4) / 4);
    // render() has already pushed an item spacing of zero, so there this is the font size times
    // lineSpacing. Rounding down to whole pixels keeps rows from landing between pixels.
    v.lineHeight = std::max(1.0f, std::floor((v.fontSize + style.ItemSpacing.y) * lineSpacing));
    // One character's width stands for every column: the layout multiplies column counts by it and
    // never measures text, so it relies on a fixed-width font.
    v.glyphWidth = std::max(1.0f, std::ceil(ImGui::CalcTextSize("#").x));
    ImVec2 windowPos = ImGui::GetWindowPos();
    v.windowLeft = windowPos.x;
    v.windowTop = windowPos.y;
    // The content's origin already has the scroll taken off. Things placed from originX move with
    // the text, while those placed from windowLeft, such as the gutter, stay put when the text
    // scrolls sideways.
    ImVec2 origin = ImGui::GetCursorScreenPos();
    v.originX = origin.x;
    v.originY = origin.y;
    // What the window shows of its content, inside the scrollbars: the content region itself is
    // the content size the editor gives the window.
    ImGuiWindow const* window = ImGui::GetCurrentWindowRead();
    ImVec2 inner = window->InnerRect.GetSize();
    v.availableWidth = std::max(0.0f, inner.x - 2 * window->WindowPadding.x);
    v.availableHeight = std::max(0.0f, inner.y - 2 * window->WindowPadding.y);
    v.scrollX = ImGui::GetScrollX();
    v.scrollY = ImGui::GetScrollY();
    v.cursorWidth = std::max(1.0f, v.dpiScale);

    float w = v.glyphWidth;
    // The gutter is laid out from left to right: fold markers, line numbers, decorator, text. A
    // part that is switched off takes no width, and the next one starts from the edge before it.
    v.lineNumberLeft = v.lineNumberRight = 0;
    if (showLineNumbers) {
        v.lineNumberLeft = float(lineNumberMargin) * w;
        // Sized for one line more than there is, so at 99 lines the column is already three digits
        // wide.
        v.lineNumberRight = v.lineNumberLeft + float(digitsOf(doc.lines.size() + 1)) * w;
    }
    if (folding()) {
        // The fold marker takes the place where the numbers began, and the numbers move right by
        // one column. With a margin of 2 and a width of 8, the marker stands at 16 and the numbers
        // start at 24.
        v.foldColumn = v.lineNumberLeft;
        v.lineNumberLeft += w;
        v.lineNumberRight += w;
    }
    if (decoratorWidth > 0) {
        v.decoratorLeft = v.lineNumberRight + float(decoratorMargin) * w;
        v.textStart = v.decoratorLeft + float(decoratorWidth + textMargin) * w;
    } else {
        v.decoratorLeft = v.lineNumberRight;
        v.textStart = v.lineNumberRight + float(textMargin) * w;
    }
    v.miniMapRowHeight = 3 * v.dpiScale;
    v.miniMapWidth = 0;
    if (showMiniMap()) {
        uint64_t columns = miniMapWidth;
        // A width of 0 means "fit the window". A column costs w pixels in the text and dpiScale in
        // the minimap, so dividing by the sum lets both show equally many: 900 pixels at widths 8
        // and 1 give 100 columns, 800 pixels of text and 100 of minimap.
        if (columns == 0)
            columns = uint64_t(std::max(0.0f, (v.availableWidth - v.textStart) / (w + v.dpiScale)));
        v.miniMapWidth = float(columns) * v.dpiScale;
    }
    v.miniMapLeft = v.availableWidth - v.miniMapWidth;
    v.textAreaWidth = v.availableWidth - v.miniMapWidth;
    v.visibleWidth = v.textAreaWidth - v.textStart;
    v.visibleHeight = v.availableHeight;
    // A window narrower than its gutter makes the width negative. The floor at zero comes before
    // the cast, as converting a negative float to an unsigned integer is undefined.
    setWrapWidth(uint64_t(std::max(0.0f, v.visibleWidth / w)));
}

void TextEditor::computeVisibleRange()
{
    View& v = viewState;
    float lh = v.lineHeight, w = v.glyphWidth;
    // The first row and column are rounded down and the last ones up, so those cut by an edge are
    // still drawn.
    v.firstRow = uint64_t(std::max(0.0f, v.scrollY) / lh);
    uint64_t lastRow = uint64_t(std::ceil((v.scrollY + v.visibleHeight) / lh));
    // lastRow is inclusive and never past the last row. An empty row list is handled apart because
    // rowCount - 1 would wrap; the value is then 0, so users must check rowCount too.
    v.lastRow = rowState.rowCount > 0 ? std::min(rowState.rowCount - 1, lastRow) : 0;
    v.firstColumn = uint64_t(std::max(0.0f, v.scrollX) / w);
    v.lastColumn = uint64_t(std::ceil((v.scrollX + std::max(v.visibleWidth, 0.0f)) / w));
    // The minimap scrolls along with the text when it can't show every row.
    float r = v.miniMapRowHeight;
    uint64_t rows = rowState.rowCount;
    float fit = v.visibleHeight / r;
    // When all rows fit, the minimap starts at the first one and doesn't scroll.
    if (fit > float(rows)) {
        v.firstMiniMapRow = 0;
    } else {
        // The minimap moves through its hidden rows in the same proportion as the text moves
        // through its scroll range. With 1000 rows, room for 200 and the text scrolled half way,
        // it starts at 0.5 * 800 = row 400. The test for zero avoids a division by zero when there
        // is nothing to scroll.
        float maxScroll = ImGui::GetScrollMaxY();
        float share = maxScroll > 0 ? v.scrollY / maxScroll : 0;
        v.firstMiniMapRow = uint64_t(std::max(0.0f, share * (float(rows) - fit)));
    }
    // Exclusive, unlike lastRow: drawMiniMap() stops before it.
    v.lastMiniMapRow = std::min<uint64_t>(rows, uint64_t(std::ceil(fit)) + v.firstMiniMapRow);
}

// [SECTION] A frame

bool TextEditor::render(char const* title, float width, float height, bool border)
{
    // A focus request made before the first frame isn't lost: it stays set and is carried out on
    // the second.
    if (firstFrame) {
        firstFrame = false;
    } else if (focusRequest) {
        ImGui::SetNextWindowFocus();
        focusRequest = false;
    }
    // The content size must be known before the window begins, so it is the one worked out by the
    // previous frame's last update.
    ImGui::SetNextWindowContentSize(ImVec2(std::floor(viewState.contentWidth), std::floor(viewState.contentHeight)));
    // Saved before the spacing is set to zero for the text, because the find bar is drawn inside
    // that zero spacing and pushes this one back for its buttons.
    barItemSpacing[0] = ImGui::GetStyle().ItemSpacing.x;
    barItemSpacing[1] = ImGui::GetStyle().ItemSpacing.y;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, drawColours[10]);
    bool changed = false;
    if (ImGui::BeginChild(title, ImVec2(width, height), border, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoMove)) {
        if (scrollReset) {
            ImGui::SetScrollX(0);
            ImGui::SetScrollY(0);
            scrollReset = false;
        }
        computeMetrics();
        viewState.focused = ImGui::IsWindowFocused();
        holdKeys();
        // The first update brings the rows up to date for scrolling and for the keys; the second
        // rebuilds them after the keys may have changed the text. Without the second, the mouse
        // and the drawing would work with rows that no longer match the lines.
        update();
        applyScrolling();
        handleKeyboard();
        changed = update();
        handleMouse();
        // Needs the final row count, so it follows the last update, and must come before the
        // drawing, which is limited to this range.
        computeVisibleRange();
        float alpha = ImGui::GetStyle().Alpha;
        // The palette is rebuilt only when the style's alpha has changed since it was last made.
        if (alpha != paletteAlpha) {
            paletteAlpha = alpha;
            updatePalette(alpha);
        }
        viewState.hasVerticalScrollbar = ImGui::GetCurrentWindow()->ScrollbarY;
        ImDrawList* drawList = ImGui::GetWindowDrawList();
        View const& v = viewState;
        ImVec4 clip = drawList->_ClipRectStack.back();
        // Keeps text that is scrolled sideways out of the gutter and the minimap. The area is
        // wider by one cursor width on each side because a cursor is drawn to the left of its
        // column, and at column 0 it would otherwise be cut off.
        drawList->PushClipRect(ImVec2(v.windowLeft + v.textStart - v.cursorWidth, clip.y),
            ImVec2(v.windowLeft + v.textAreaWidth + v.cursorWidth, clip.w), true);
        drawTextArea(drawList);
        drawList->PopClipRect();
        drawGutter(drawList);
        drawMiniMap(drawList);
        drawPopups();
        if (findReplace && findBarOpen)
            drawFindBar();
        else
            viewState.findBarFocused = false;
        // Picks up scrolling asked for by the mouse, the popups or the find bar, which come after
        // the first call; otherwise it would wait for the next frame.
        applyScrolling();
        // Keyboard navigation reaches the editor as it reaches the library's own widgets: an
        // editor without the keyboard holds a navigable item (the child window itself, which
        // the library then outlines when navigation lands on it); with the keyboard, shown
        // navigation and no vertical scrollbar to show it, the editor outlines itself.
        ImGuiContext& g = *GImGui;
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        if (g.IO.ConfigFlags & (ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad)) {
            if (!viewState.focused) {
                window->DC.NavLayersActiveMaskNext |= 1 << ImGuiNavLayer_Main;
            } else if (!g.NavDisableHighlight && !window->ScrollbarY) {
                navHighlight = true;
                navHighlightMin[0] = window->Pos.x;
                navHighlightMin[1] = window->Pos.y;
                navHighlightMax[0] = window->Pos.x + window->Size.x;
                navHighlightMax[1] = window->Pos.y + window->Size.y;
            }
        }
    }
    // Dear ImGui wants EndChild() whether or not BeginChild() returned true, so it stands outside
    // the block.
    ImGui::EndChild();
    // Drawn after the child has ended, into the parent's draw list: the outline lies two pixels
    // outside the child, whose own clipping would cut it off.
    if (navHighlight) {
        navHighlight = false;
        float d = viewState.dpiScale;
        ImGui::GetWindowDrawList()->AddRect(ImVec2(navHighlightMin[0] - 2, navHighlightMin[1] - 2),
            ImVec2(navHighlightMax[0] + 2, navHighlightMax[1] + 2), ImGui::GetColorU32(ImGuiCol_NavHighlight),
            ImGui::GetStyle().FrameRounding, 0, d);
    }
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    // Called once the window is closed and the style is restored, so the callback doesn't run
    // inside the editor's child window or with its spacing and colour. Disarming lets the next
    // change start a new delay.
    if (textChanged && textChangedArmed && clock() >= textChangedDeadline) {
        textChangedArmed = false;
        textChanged();
    }
    return changed;
}

// While the editor has the keyboard it holds an active id of its own, as the UI library's text
// boxes do, claiming the keys its navigation would otherwise take: the arrows, Page Up and Down,
// Home, End, Tab and Escape (which would move the focus out of the child window). Other items,
// an owner's decorator among them, stay hoverable; a click anywhere else lets it go.
void TextEditor::holdKeys()
{
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The id belongs to no widget; it exists only to be held as the active one.
    ImGuiID id = window->GetID("##text");
    bool clickedElsewhere = (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2))
        && !ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    // Lets go only of its own id. If another item is active, clearing it here would interrupt that
    // item.
    if (!viewState.focused || clickedElsewhere) {
        if (g.ActiveId == id)
            ImGui::ClearActiveID();
        return;
    }
    // Taken only when no item is active, so a widget in use, such as the find field, keeps the
    // keyboard.
    if (g.ActiveId == 0)
        ImGui::SetActiveID(id, window);
    if (g.ActiveId != id)
        return;
    // Dear ImGui drops an active id that no item reports during a frame, so it has to be kept
    // alive on every frame it is held.
    ImGui::KeepAliveID(id);
    g.ActiveIdAllowOverlap = true;
    g.ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right) | (1 << ImGuiDir_Up) | (1 << ImGuiDir_Down);
    g.ActiveIdUsingNavInputMask |= (1 << ImGuiNavInput_Cancel);
    g.ActiveIdUsingKeyInputMask |= ((ImU64)1 << ImGuiKey_Home) | ((ImU64)1 << ImGuiKey_End) | ((ImU64)1 << ImGuiKey_PageUp)
        | ((ImU64)1 << ImGuiKey_PageDown) | ((ImU64)1 << ImGuiKey_Tab);
}

// [SECTION] The text area

void TextEditor::drawTextArea(void* list)
{
    auto* drawList = static_cast<ImDrawList*>(list);
    View const& v = viewState;
    auto const& colours = drawColours;
    float lh = v.lineHeight, w = v.glyphWidth;
    auto rowTop = [&](uint64_t row) { return float(row) * lh + v.originY; };
    auto columnX = [&](uint64_t column) { return v.originX + v.textStart + float(column) * w; };
    bool rowsVisible = rowState.rowCount > 0;
    auto isVisibleRow = [&](uint64_t row) { return rowsVisible && row >= v.firstRow && row <= v.lastRow; };
    // State 3 is what drawGutter() gives the lines inside a closed fold. They are left out of the
    // drawing.
    auto hidden = [&](uint64_t line) { return doc.lines[line].foldState == 3; };
    // Adding the scroll back cancels the shift contained in originX, so bands span the visible
    // area however far the text is scrolled sideways.
    float areaLeft = v.originX + ImGui::GetScrollX() + v.textStart;
    float areaRight = areaLeft + v.visibleWidth;
    bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);

    // Current-line bands.
    if (highlightCurrentLine && !cursorState.anyHasSelection()) {
        uint64_t lastLine = UINT64_MAX;
        std::vector<uint64_t> caretLines;
        for (Cursor const& cursor : cursorState.cursors)
            caretLines.push_back(cursor.caret.line);
        // Sorting brings carets on the same line together, so comparing with the last line is
        // enough to draw each band once. A translucent band drawn twice would come out darker.
        std::sort(caretLines.begin(), caretLines.end());
        for (uint64_t line : caretLines) {
            if (line == lastLine || line >= doc.lines.size() || hidden(line))
                continue;
            lastLine = line;
            Line const& l = doc.lines[line];
            ImVec2 a(areaLeft, rowTop(l.firstRow)), b(areaRight, rowTop(l.firstRow + l.rowCount));
            drawList->AddRectFilled(a, b, colours[22]);
            if (alphaOf(colours[23]))
                drawList->AddRect(a, b, colours[23]);
        }
    }

    // The bracket pair around the main cursor.
    BracketPair const* around = nullptr;
    if (showMatchingBrackets()) {
        DocPos caret = cursorState.main().caret;
        // Finds the innermost pair that opens before the caret and closes at or after it. The
        // early stop relies on the pairs being in order of their opening; a later match then opens
        // deeper and replaces the earlier one. On one line with pairs 0 to 20 and 5 to 10, a caret
        // at 7 gets the second and a caret at 12 the first.
        for (BracketPair const& pair : bracketState.pairs) {
            DocPos open { pair.openLine, pair.openColumn }, close { pair.closeLine, pair.closeColumn };
            if (open >= caret)
                break;
            if (close >= caret)
                around = &pair;
        }
        // A pair that isn't made of brackets can win the search too; no cells are marked then.
        if (around && around->isBracket) {
            for (DocPos at : { DocPos { around->openLine, around->openColumn }, DocPos { around->closeLine, around->closeColumn } }) {
                if (hidden(at.line))
                    continue;
                auto [row, x] = rowState.rowAndX(doc, at);
                if (!isVisibleRow(row))
                    continue;
                drawList->AddRectFilled(ImVec2(columnX(x), rowTop(row)), ImVec2(columnX(x) + w, rowTop(row) + lh), colours[14]);
            }
        }
    }

    // Selections.
    for (Cursor const& cursor : cursorState.cursors) {
        DocPos s = cursor.selectionStart(), e = cursor.selectionEnd();
        if (s == e)
            continue;
        uint64_t firstLine = s.line, lastLine = e.line;
        for (uint64_t line = firstLine; line <= lastLine && line < doc.lines.size(); ++line) {
            if (hidden(line))
                continue;
            Line const& l = doc.lines[line];
            // A long selection may cover many lines out of sight, so these are dropped before
            // their positions are worked out.
            if (l.firstRow > v.lastRow || l.firstRow + l.rowCount <= v.firstRow)
                continue;
            uint64_t from = line == s.line ? s.column : 0;
            uint64_t to = line == e.line ? e.column : l.glyphs.size();
            auto [rowFrom, xFrom] = rowState.rowAndX(doc, { line, from });
            auto [rowTo, xTo] = rowState.rowAndX(doc, { line, to });
            for (uint64_t row = rowFrom; row <= rowTo; ++row) {
                if (!isVisibleRow(row))
                    continue;
                // Where a line wraps, the selection runs from its start to the end of the first
                // row, covers the middle rows from their indent to their width, and ends at its
                // own column in the last. From column 10 in row 4 to column 7 in row 6, row 5 is
                // covered whole. Lines without sections have no indent.
                uint64_t x0 = row == rowFrom ? xFrom : (l.sections ? (*l.sections)[row - l.firstRow].indent : 0);
                uint64_t x1 = row == rowTo ? xTo : rowState.rows[row].width;
                if (x1 > x0)
                    drawList->AddRectFilled(ImVec2(columnX(x0), rowTop(row)), ImVec2(columnX(x1), rowTop(row) + lh), colours[12]);
            }
        }
    }

    // Marker text backgrounds.
    for (uint64_t row = v.firstRow; rowsVisible && row <= v.lastRow && row < rowState.rows.size(); ++row) {
        Line const& l = doc.lines[rowState.rows[row].line];
        if (l.markerRef == 0 || l.markerRef > markerList.size())
            continue;
        Marker const& marker = markerList[l.markerRef - 1];
        if (!alphaOf(marker.textColour))
            continue;
        ImVec2 a(columnX(0) , rowTop(row)), b(columnX(v.lastColumn), rowTop(row) + lh);
        // When scrolled sideways, column 0 lies left of the visible text. Without this the
        // rectangle, which also decides when the tooltip shows, would reach under the gutter.
        a.x = std::max(a.x, areaLeft);
        drawList->AddRectFilled(a, b, marker.textColour);
        if (!marker.textTooltip.empty() && hovered && ImGui::IsMouseHoveringRect(a, b)) {
            ImGui::PushStyleColor(ImGuiCol_PopupBg, marker.textColour);
            ImGui::SetTooltip("%s", marker.textTooltip.c_str());
            ImGui::PopStyleColor();
        }
    }

    // Scope guides.
    if (showMatchingBrackets()) {
        for (BracketPair const& pair : bracketState.pairs) {
            if (!pair.isBracket || pair.closeLine < pair.openLine + 2)
                continue;
            // The addresses can be compared because around points into this same list, which must
            // not change between the search above and here.
            uint32_t colour = &pair == around ? colours[15] : colours[13];
            if (!alphaOf(colour))
                continue;
            // The guide stands at the column of whichever bracket is further left, so an opening
            // bracket at the end of a long line doesn't push it to the right.
            uint64_t x = std::min(rowState.rowAndX(doc, { pair.openLine, pair.openColumn }).second,
                rowState.rowAndX(doc, { pair.closeLine, pair.closeColumn }).second);
            float gx = columnX(x) + 0.5f;
            for (uint64_t line = pair.openLine + 1; line < pair.closeLine; ++line) {
                Line const& l = doc.lines[line];
                if (hidden(line) || l.firstRow > v.lastRow || l.firstRow + l.rowCount <= v.firstRow)
                    continue;
                drawList->AddLine(ImVec2(gx, rowTop(l.firstRow)), ImVec2(gx, rowTop(l.firstRow + l.rowCount) + 0.5f), colour);
            }
        }
    }

    // Squiggles, then the glyphs, row by row.
    ImFont* font = ImGui::GetFont();
    float fontSize = v.fontSize;
    float thickness = 1.2f * v.dpiScale;
    uint64_t tab = tabSize();
    for (uint64_t row = v.firstRow; rowsVisible && row <= v.lastRow && row < rowState.rows.size(); ++row) {
        Row const& r = rowState.rows[row];
        Line const& l = doc.lines[r.line];
        uint64_t start = 0, stop = l.glyphs.size(), x = 0;
        // A wrapped line is drawn one section at a time: this row's glyphs run from start up to
        // stop, and the first stands at the section's indent.
        if (l.sections) {
            auto const& section = (*l.sections)[r.section];
            start = section.start;
            stop = section.end;
            x = section.indent;
        }
        float top = rowTop(row);
        // Squiggle runs.
        uint32_t runRef = 0;
        uint64_t runStart = 0;
        // Draws the squiggle gathered so far; a reference of 0 means there was none. A run that
        // reaches the end of the row is stretched to the row's width if that is larger.
        auto endRun = [&](uint64_t runEnd, bool reachesRowEnd) {
            if (runRef == 0 || runRef > squiggleList.size())
                return;
            Squiggle const& squiggle = squiggleList[runRef - 1];
            float x0 = columnX(runStart), x1 = reachesRowEnd ? columnX(std::max(runEnd, r.width)) : columnX(runEnd);
            ImVec2 a(x0, top), b(x1, top + lh);
            if (squiggle.style == SquiggleStyle::Wave && alphaOf(squiggle.colour)) {
                // The zigzag goes in whole steps, so its last stroke may pass the end of the run;
                // the clip cuts it there.
                drawList->PushClipRect(a, b, true);
                float step = 0.2f * lh;
                bool down = true;
                for (float px = x0; px < x1; px += step) {
                    float y0 = down ? top + 0.8f * lh : top + lh;
                    float y1 = down ? top + lh : top + 0.8f * lh;
                    drawList->AddLine(ImVec2(px + 0.5f, y0 + 0.5f), ImVec2(px + step + 0.5f, y1 + 0.5f), squiggle.colour, thickness);
                    down = !down;
                }
                drawList->PopClipRect();
            } else if (squiggle.style == SquiggleStyle::Fill) {
                drawList->AddRectFilled(a, b, squiggle.colour);
            }
            if (!squiggle.message.empty() && hovered && ImGui::IsMouseHoveringRect(a, b))
                ImGui::SetTooltip("%s", squiggle.message.c_str());
        };
        uint64_t column = x;
        // Neighbouring glyphs with the same reference form one run. For one-column glyphs with
        // references 0 0 2 2 2 0, the run opens at column 2 and is drawn from 2 to 5 when the last
        // glyph differs.
        for (uint64_t k = start; k < stop && column <= v.lastColumn; ++k) {
            uint32_t ref = l.glyphs[k].squiggle;
            if (ref != runRef) {
                endRun(column, false);
                runRef = ref;
                runStart = column;
            }
            column += l.glyphs[k].columns;
        }
        // The last run has no differing glyph after it and is closed here. It counts as reaching
        // the row's end only if the loop ran out of glyphs before passing the right edge.
        endRun(column, column <= v.lastColumn);

        // Glyphs: those left of the view are skipped from the tab stop before it.
        uint64_t skipTo = tab > 0 ? v.firstColumn / tab * tab : 0;
        column = x;
        uint64_t k = start;
        while (k < stop && column + l.glyphs[k].columns <= skipTo) {
            column += l.glyphs[k].columns;
            ++k;
        }
        float midY = top + fontSize * 0.5f;
        for (; k < stop && column <= v.lastColumn; ++k) {
            Glyph const& glyph = l.glyphs[k];
            float gx = columnX(column);
            char32_t c = glyph.codepoint;
            if (c == '\t') {
                if (showTabs) {
                    float head = 0.16f * fontSize;
                    ImVec2 tip(gx + w + 0.5f, midY + 0.5f);
                    drawList->AddLine(ImVec2(gx + 0.3f * w + 0.5f, midY + 0.5f), tip, colours[13]);
                    drawList->AddLine(tip, ImVec2(tip.x - head, tip.y - head), colours[13]);
                    drawList->AddLine(tip, ImVec2(tip.x - head, tip.y + head), colours[13]);
                }
            } else if (c == ' ') {
                if (showSpaces)
                    drawList->AddCircleFilled(ImVec2(gx + 0.5f * w, midY), 1.5f, colours[13], 4);
            } else {
                // Dear ImGui 1.86 holds 16-bit characters: anything above shows as U+FFFD.
                auto shown = ImWchar(c > 0xFFFF ? 0xFFFD : c);
                // The remainder keeps the index inside the first palette; the minimap's colours
                // follow it in the same array.
                font->RenderChar(drawList, fontSize, ImVec2(gx, top), colours[glyph.colour % paletteSize], shown);
            }
            column += glyph.columns;
        }
        // A closed fold's first line gets its dots after the text of its last row, so a wrapped
        // line shows them once.
        if (l.foldState == 1 && l.firstRow + l.rowCount - 1 == row) {
            char const* ellipsis = "...";
            drawList->AddText(font, fontSize, ImVec2(columnX(r.width), top), colours[0], ellipsis);
        }
    }

    // Cursors.
    if (showCursor && v.focused) {
        blinkTimer += ImGui::GetIO().DeltaTime;
        // A cycle lasts 1.2 seconds and the cursor shows for the first 0.8: at 1.5 the remainder
        // is 0.3 and it shows, at 2.1 it is 0.9 and it doesn't. A timer at or below zero always
        // shows it.
        bool show = !ImGui::GetIO().ConfigInputTextCursorBlink || blinkTimer <= 0 || std::fmod(blinkTimer, 1.2f) <= 0.8f;
        if (show) {
            for (Cursor const& cursor : cursorState.cursors) {
                if (cursor.caret.line >= doc.lines.size() || hidden(cursor.caret.line))
                    continue;
                auto [row, x] = rowState.rowAndX(doc, cursor.caret);
                if (!isVisibleRow(row) && rowState.rowCount > 0)
                    continue;
                if (x < v.firstColumn || x > v.lastColumn)
                    continue;
                float cx = columnX(x);
                drawList->AddRectFilled(ImVec2(cx - v.cursorWidth, rowTop(row)), ImVec2(cx, rowTop(row) + lh), colours[11]);
            }
        }
    }
}

// [SECTION] The gutter

void TextEditor::drawGutter(void* list)
{
    auto* drawList = static_cast<ImDrawList*>(list);
    View const& v = viewState;
    auto const& colours = drawColours;
    float lh = v.lineHeight, w = v.glyphWidth;
    auto rowTop = [&](uint64_t row) { return float(row) * lh + v.originY; };
    if (rowState.rowCount == 0)
        return;
    bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    uint64_t currentLine = cursorState.current().caret.line;
    ImFont* font = ImGui::GetFont();
    for (uint64_t row = v.firstRow; row <= v.lastRow && row < rowState.rows.size(); ++row) {
        Row const& r = rowState.rows[row];
        Line& l = doc.lines[r.line];
        float top = rowTop(row);
        // Marker backgrounds behind the line number.
        if (l.markerRef > 0 && l.markerRef <= markerList.size()) {
            Marker const& marker = markerList[l.markerRef - 1];
            if (alphaOf(marker.lineNumberColour)) {
                ImVec2 a(v.windowLeft + v.lineNumberLeft, top), b(v.windowLeft + v.lineNumberRight, top + lh);
                drawList->AddRectFilled(a, b, marker.lineNumberColour);
                if (!marker.lineNumberTooltip.empty() && hovered && ImGui::IsMouseHoveringRect(a, b)) {
                    ImGui::PushStyleColor(ImGuiCol_PopupBg, marker.lineNumberColour);
                    ImGui::SetTooltip("%s", marker.lineNumberTooltip.c_str());
                    ImGui::PopStyleColor();
                }
            }
        }
        // The rows a wrapped line continues on get only the marker background, so the number, the
        // decorator and the fold marker appear once per line.
        if (r.section != 0)
            continue;
        if (showLineNumbers) {
            uint32_t colour = r.line == currentLine ? colours[21] : colours[20];
            if (alphaOf(colour)) {
                // The largest 64-bit number has 20 digits, so it fits with its terminator.
                char number[24];
                int length = std::snprintf(number, sizeof number, "%llu", (unsigned long long)(r.line + 1));
                // Aligned to the right by digit count: with the edge at 40 and a width of 8, "12"
                // starts at 24.
                float x = v.windowLeft + v.lineNumberRight - float(length) * w;
                drawList->AddText(font, v.fontSize, ImVec2(x, top), colour, number, number + length);
            }
        }
        if (decoratorWidth > 0 && decorator) {
            ImGui::SetCursorScreenPos(ImVec2(v.windowLeft + v.decoratorLeft, top));
            // The row in the id stack keeps widgets with the same label in different rows apart.
            ImGui::PushID(int(row));
            decorator({ r.line, float(decoratorWidth) * w, lh, w, lh, uintptr_t(l.userValue) });
            ImGui::PopID();
            ImGui::SetCursorScreenPos(ImVec2(v.originX, ImGui::GetCursorScreenPos().y));
        }
        if (folding() && (l.foldState == 0 || l.foldState == 1)) {
            float cx = v.windowLeft + v.foldColumn, cy = top + v.fontSize * 0.5f;
            float a = v.fontSize * 0.25f, b = a * 0.5f;
            bool over = hovered && ImGui::IsMouseHoveringRect(ImVec2(cx - w * 0.5f, cy - v.fontSize * 0.5f), ImVec2(cx + w * 0.5f, cy + v.fontSize * 0.5f));
            uint32_t colour = over ? colours[21] : colours[20];
            if (alphaOf(colour)) {
                ImVec2 p[3];
                // A closed fold points right, an open one down.
                if (l.foldState == 1) {
                    p[0] = ImVec2(cx - b, cy - a);
                    p[1] = ImVec2(cx + a, cy);
                    p[2] = ImVec2(cx - b, cy + a);
                } else {
                    p[0] = ImVec2(cx - a, cy - b);
                    p[1] = ImVec2(cx, cy + a);
                    p[2] = ImVec2(cx + a, cy - b);
                }
                for (ImVec2& point : p)
                    point = ImVec2(point.x + 0.5f, point.y + 0.5f);
                drawList->AddLine(p[0], p[1], colour);
                drawList->AddLine(p[1], p[2], colour);
            }
            if (over && ImGui::IsMouseClicked(0)) {
                for (auto [first, last] : foldState.ranges) {
                    if (first != r.line)
                        continue;
                    bool fold = l.foldState == 0;
                    l.foldState = fold ? 1 : 0;
                    for (uint64_t k = first + 1; k <= last; ++k)
                        doc.lines[k].foldState = fold ? 3 : 2;
                    foldState.recompute = true;
                    break;
                }
            }
        }
    }
}

// [SECTION] Minimap, scrollbar markers and the pan indicator

void TextEditor::drawMiniMap(void* list)
{
    auto* drawList = static_cast<ImDrawList*>(list);
    View const& v = viewState;
    auto const& colours = drawColours;
    auto hidden = [&](uint64_t line) { return doc.lines[line].foldState == 3; };
    if (showMiniMap() && !minimapState.entries.empty()) {
        auto& entries = minimapState.entries;
        // The entries outlive the frame while cursors and markers move, so the old backgrounds are
        // wiped before painting.
        for (auto& entry : entries)
            entry.background = 0;
        auto paintLines = [&](uint64_t first, uint64_t last, uint32_t colour) {
            for (uint64_t line = first; line <= last && line < doc.lines.size(); ++line) {
                if (hidden(line))
                    continue;
                Line const& l = doc.lines[line];
                for (uint64_t row = l.firstRow; row < l.firstRow + l.rowCount && row < entries.size(); ++row)
                    entries[row].background = colour;
            }
        };
        // A cursor without a selection starts and ends on the same line, so its line is painted
        // too. Markers come afterwards and replace the selection's colour on rows that have both.
        for (Cursor const& cursor : cursorState.cursors)
            paintLines(cursor.selectionStart().line, cursor.selectionEnd().line, colours[paletteSize + 12]);
        for (uint64_t line = 0; line < doc.lines.size(); ++line) {
            Line const& l = doc.lines[line];
            if (l.markerRef == 0 || l.markerRef > markerList.size())
                continue;
            Marker const& marker = markerList[l.markerRef - 1];
            paintLines(line, line, withAlphaTimes(marker.textColour ? marker.textColour : marker.lineNumberColour, 0.45f));
        }
        float r = v.miniMapRowHeight, d = v.dpiScale;
        float left = v.windowLeft + v.miniMapLeft;
        float top = v.windowTop;
        for (uint64_t row = v.firstMiniMapRow; row < v.lastMiniMapRow && row < entries.size(); ++row) {
            float y = top + float(row - v.firstMiniMapRow) * r;
            auto const& entry = entries[row];
            if (entry.background)
                drawList->AddRectFilled(ImVec2(left, y), ImVec2(left + v.miniMapWidth, y + r), entry.background);
            // The break relies on the runs going from left to right: once one starts past the
            // minimap's edge, the rest do as well.
            for (ColourRun const& run : entry.runs) {
                float x0 = left + float(run.startX) * d;
                if (x0 >= left + v.miniMapWidth)
                    break;
                float x1 = std::min(left + float(run.endX) * d, left + v.miniMapWidth);
                drawList->AddRectFilled(ImVec2(x0, y), ImVec2(x1, y + 2 * d), colours[paletteSize + run.colour % paletteSize]);
            }
        }
        // The box over the visible part is drawn only when there is something to scroll. It is
        // placed relative to the minimap's own first row: with text row 500 on top, minimap row
        // 400 first and rows 3 pixels high, it starts 300 pixels down.
        if (v.contentHeight > v.visibleHeight) {
            float y0 = top + (float(v.firstRow) - float(v.firstMiniMapRow)) * r;
            float h = float(v.lastRow - v.firstRow) * r;
            drawList->AddRectFilled(ImVec2(left, y0), ImVec2(left + v.miniMapWidth, y0 + h),
                withAlphaTimes(colours[0], miniMapDragging ? 0.3f : 0.15f));
        }
    }

    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The scrollbar's rectangle is of use only while there is a scrollbar, and the row count is
    // divided by below.
    if (showScrollbarMarkers && window->ScrollbarY && rowState.rowCount > 0) {
        ImRect bar = ImGui::GetWindowScrollbarRect(window, ImGuiAxis_Y);
        // The height of one row on the scrollbar, often under a pixel: 600 pixels for 1200 rows
        // gives 0.5. The marks take the middle 40 percent of the width, leaving the scrollbar
        // visible on both sides.
        float f = bar.GetHeight() / float(rowState.rowCount);
        float x0 = bar.Min.x + 0.3f * bar.GetWidth(), x1 = bar.Max.x - 0.3f * bar.GetWidth();
        drawList->PushClipRect(bar.Min, bar.Max, true);
        for (Cursor const& cursor : cursorState.cursors) {
            for (uint64_t line = cursor.selectionStart().line; line <= cursor.selectionEnd().line; ++line) {
                if (hidden(line))
                    continue;
                Line const& l = doc.lines[line];
                float y0 = std::floor(float(l.firstRow) * f + bar.Min.y), y1 = std::floor(float(l.firstRow + l.rowCount) * f + bar.Min.y);
                drawList->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), colours[12]);
            }
        }
        for (uint64_t row = 0; row < rowState.rows.size(); ++row) {
            Line const& l = doc.lines[rowState.rows[row].line];
            if (l.markerRef == 0 || l.markerRef > markerList.size())
                continue;
            Marker const& marker = markerList[l.markerRef - 1];
            float y = std::floor(float(row) * f + bar.Min.y);
            drawList->AddRectFilled(ImVec2(x0, y), ImVec2(x1, y + f), marker.textColour ? marker.textColour : marker.lineNumberColour);
        }
        drawList->PopClipRect();
    }

    if (showPanIndicator && (panning || autoScrolling)) {
        ImVec2 size = ImGui::GetWindowSize();
        float cx = v.windowLeft + size.x * 0.5f, cy = v.windowTop + size.y * 0.5f;
        uint32_t white = IM_COL32(255, 255, 255, 160), black = IM_COL32(0, 0, 0, 160);
        drawList->AddCircleFilled(ImVec2(cx, cy), 20, white);
        drawList->AddCircle(ImVec2(cx, cy), 20, black, 0, 2);
        auto arrow = [&](ImVec2 a, ImVec2 b, ImVec2 c) {
            ImVec2 points[3] = { b, a, c };
            drawList->AddPolyline(points, 3, black, 0, 2);
        };
        arrow(ImVec2(cx - 15, cy), ImVec2(cx - 8, cy - 4), ImVec2(cx - 8, cy + 4));
        arrow(ImVec2(cx + 15, cy), ImVec2(cx + 8, cy - 4), ImVec2(cx + 8, cy + 4));
        arrow(ImVec2(cx, cy - 15), ImVec2(cx - 4, cy - 8), ImVec2(cx + 4, cy - 8));
        arrow(ImVec2(cx, cy + 15), ImVec2(cx - 4, cy + 8), ImVec2(cx + 4, cy + 8));
    }
}

// [SECTION] Popups

void TextEditor::drawPopups()
{
    // The text can change while a popup is open, so a line that no longer exists gives a user
    // value of 0 instead of a read past the end.
    auto dataAt = [&](DocPos at) {
        PopupData data { at.line, at.column, 0 };
        if (at.line < doc.lines.size())
            data.userValue = uintptr_t(doc.lines[at.line].userValue);
        return data;
    };
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
    // BeginPopup() is true only while the popup is open, and only then may EndPopup() follow. With
    // no callback set, the popup closes itself rather than staying open with nothing in it.
    auto contextMenu = [&](char const* id, std::function<void(PopupData const&)> const& callback) {
        if (ImGui::BeginPopup(id, flags)) {
            if (callback)
                callback(dataAt(popupPosition));
            else
                ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    };
    // The autocomplete popup; a chosen suggestion replaces the whole word it completes,
    // text after the cursor that belongs to the word included.
    if (autoComplete.update(*this)) {
        AutoCompleteState const& state = autoComplete.state;
        DocPos from = autoComplete.wordStartPos;
        DocPos to = autoComplete.requestPos;
        if (to.line < doc.lines.size()) {
            auto const& glyphs = doc.lines[to.line].glyphs;
            to.column = std::min<uint64_t>(to.column, glyphs.size());
            // With the request made after "pr" in "prnt", the end moves from column 2 to 4, so the
            // suggestion replaces all four letters and leaves no "nt" behind it.
            while (to.column < glyphs.size() && isWordChar(glyphs[to.column].codepoint))
                ++to.column;
            std::string chosen = state.selected < state.suggestions.size() ? state.suggestions[state.selected] : std::string();
            replaceRange(std::min(from, to), to, chosen);
        }
    }
    contextMenu("LineNumberContextMenu", lineNumberContextMenu);
    contextMenu("TextContextMenu", textContextMenu);
    if (ImGui::IsPopupOpen("TextHoverPopup")) {
        // The pivot (0, 1) puts the popup's bottom left corner at the given point, so it grows
        // upwards from there.
        ImGui::SetNextWindowPos(ImVec2(hoverPopupX, hoverPopupY), ImGuiCond_Always, ImVec2(0, 1));
        if (ImGui::BeginPopup("TextHoverPopup", flags | ImGuiWindowFlags_NoFocusOnAppearing)) {
            // The popup doesn't take the focus when it appears, which leaves the keyboard with the
            // editor, so it is brought to the front explicitly.
            ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
            if (hoverPopup)
                hoverPopup(dataAt(popupPosition));
            else
                ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    }
}
