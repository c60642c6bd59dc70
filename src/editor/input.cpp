// The script editor's keyboard and mouse: the key bindings in the order they are tried, typed
// characters and the input method, and the mouse rules (clicks, double and triple clicks,
// Shift and Ctrl clicks, drags over the text and the line numbers, the minimap, middle-button
// panning and auto-scrolling, context menus and the hover popup).

#include "app/imgui_compat.h"
#include "editor/text_editor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

using DocPos = TextEditor::DocPos;
using qm::ui::Key;
namespace Mod = qm::ui::Mod;

namespace {

// Modifiers and key go to Shortcut() as one chord, and repeat is handed on with them. In the
// bindings below, movement, undo, redo, paste and deletion pass true, while toggles and one-off
// commands pass false.
bool pressed(int mods, Key key, bool repeat) { return qm::ui::Shortcut(qm::ui::Chord(mods, key), repeat); }

}

// [SECTION] Keyboard

void TextEditor::handleKeyboard()
{
    // An editor without the focus returns before it reads anything, so the character queue stays
    // as it was for whichever widget has the keyboard.
    if (!viewState.focused)
        return;
    ImGuiIO& io = ImGui::GetIO();
    bool mac = io.ConfigMacOSXBehaviors;

    // An open autocomplete popup takes the keys that choose in it.
    if (autoComplete.open) {
        bool popupKey = qm::ui::IsKeyPressed(Key::Tab) || qm::ui::IsKeyPressed(Key::Enter) || qm::ui::IsKeyPressed(Key::KeypadEnter)
            || qm::ui::IsKeyPressed(Key::UpArrow) || qm::ui::IsKeyPressed(Key::DownArrow);
        if (popupKey) {
            // While the popup has something to offer, or is told to stay open, these keys belong
            // to it: the queue is emptied so that they type nothing, and the return keeps the
            // arrows from moving the caret. Otherwise the popup closes and the same key press goes
            // on to the bindings, so Enter still breaks the line.
            if (!autoComplete.state.suggestions.empty() || autoComplete.state.keepOpen) {
                io.InputQueueCharacters.resize(0);
                return;
            }
            autoComplete.close();
        }
    }

    bool editable = !readOnly;
    // Word moves use Alt under the macOS behaviour and Ctrl elsewhere; growing and shrinking the
    // selection uses Super there and Alt elsewhere. The two differ on both platforms, so their
    // arrow chords do not collide.
    int const wordMod = mac ? Mod::Alt : Mod::Ctrl;
    int const growMod = mac ? Mod::Super : Mod::Alt;
    // Tries a chord plain and then with Shift. Which of the two it was is not returned: the branch
    // reads Shift again through shift() and passes it on as the choice between moving and
    // selecting.
    auto either = [](int mods, Key key, bool repeat) { return pressed(mods, key, repeat) || pressed(mods | Mod::Shift, key, repeat); };
    auto shift = [&] { return io.KeyShift; };
    // Starts true and is cleared by the last else alone. Conditions such as editable or a
    // selection are part of each test, so Ctrl+D without a selection matches nothing, falls
    // through the whole chain and leaves the keys further down free to be tried.
    bool acted = true;
    bool triggerChord = false;
    if (either(Mod::None, Key::UpArrow, true))
        moveUp(1, shift());
    else if (either(Mod::None, Key::DownArrow, true))
        moveDown(1, shift());
    else if (pressed(growMod | Mod::Shift, Key::LeftArrow, false))
        shrinkSelection();
    else if (pressed(growMod | Mod::Shift, Key::RightArrow, false))
        growSelection();
    else if (either(Mod::None, Key::LeftArrow, true))
        moveLeft(shift(), false);
    else if (either(wordMod, Key::LeftArrow, true))
        moveLeft(shift(), true);
    else if (either(Mod::None, Key::RightArrow, true))
        moveRight(shift(), false);
    else if (either(wordMod, Key::RightArrow, true))
        moveRight(shift(), true);
    else if (either(Mod::None, Key::PageUp, true))
        moveUp(pageRows(), shift());
    else if (either(Mod::None, Key::PageDown, true))
        moveDown(pageRows(), shift());
    else if (either(Mod::Ctrl, Key::UpArrow, false) || either(Mod::Ctrl, Key::Home, false))
        moveTo({ 0, 0 }, shift());
    else if (either(Mod::Ctrl, Key::DownArrow, false) || either(Mod::Ctrl, Key::End, false))
        moveToEnd(shift());
    else if (either(Mod::None, Key::Home, false))
        moveToLineStart(shift());
    else if (either(Mod::None, Key::End, false))
        moveToLineEnd(shift());
    else if (pressed(Mod::Ctrl, Key::A, false))
        selectAll();
    else if (findReplace && pressed(Mod::Ctrl, Key::F, false)) {
        // The popup is closed before the find bar opens, since it would otherwise go on taking
        // Tab, Enter and the up and down arrows at the top of this method.
        if (autoComplete.open)
            autoComplete.close();
        openFind();
    } else if (findReplace && pressed(Mod::Ctrl | Mod::Shift, Key::F, false)) {
        // With no search text the chord does nothing, yet it still counts as handled, so no later
        // binding sees it. The same holds for Ctrl+G below.
        if (!findText.empty()) {
            findAll(findText, matchCase, wholeWord);
            focusRequest = true;
        }
    } else if (findReplace && pressed(Mod::Ctrl, Key::G, true)) {
        if (!findText.empty()) {
            findNext(findText, matchCase, wholeWord);
            focusRequest = true;
        }
    }
    else if (pressed(Mod::Ctrl, Key::D, false) && cursorState.currentHasSelection())
        addNextOccurrence(false);
    else if ((pressed(Mod::Ctrl | Mod::Alt, Key::D, false) || pressed(Mod::Ctrl | Mod::Alt, Key::L, false)) && cursorState.currentHasSelection())
        addNextOccurrence(true);
    else if (pressed(Mod::Ctrl | Mod::Shift, Key::D, false) && cursorState.currentHasSelection())
        selectAllOccurrences(false);
    else if (pressed(Mod::Ctrl | Mod::Shift | Mod::Alt, Key::D, false) && cursorState.currentHasSelection())
        selectAllOccurrences(true);
    else if ((pressed(Mod::Ctrl, Key::X, false) || pressed(Mod::Ctrl, Key::Delete, false)) && editable)
        cut();
    else if (pressed(Mod::Ctrl, Key::C, false) || pressed(Mod::Ctrl, Key::Insert, false))
        copy();
    else if (pressed(Mod::Ctrl, Key::V, true) && editable)
        paste();
    else if (pressed(Mod::Ctrl, Key::Z, true) && editable)
        undo();
    else if ((pressed(Mod::Ctrl | Mod::Shift, Key::Z, true) || pressed(Mod::Ctrl, Key::Y, true)) && editable)
        redo();
    else if ((pressed(Mod::None, Key::Delete, true) || pressed(Mod::Alt, Key::Delete, true)) && editable)
        deleteForward(io.KeyAlt);
    else if ((pressed(Mod::None, Key::Backspace, true) || pressed(Mod::Alt, Key::Backspace, true)) && editable)
        backspace(io.KeyAlt);
    else if (pressed(Mod::Ctrl | Mod::Shift, Key::K, false) && editable)
        deleteLines();
    else if (pressed(Mod::Ctrl, Key::LeftBracket, true) && editable)
        unindentLines();
    else if (pressed(Mod::Ctrl, Key::RightBracket, true) && editable)
        indentLines();
    else if (pressed(Mod::Alt, Key::UpArrow, false) && editable)
        moveLinesUp();
    else if (pressed(Mod::Alt, Key::DownArrow, false) && editable)
        moveLinesDown();
    else if ((pressed(Mod::Ctrl, Key::Slash, false) || pressed(Mod::Ctrl, Key::L, false)) && editable && language())
        toggleComments();
    else
        acted = false;

    if (!acted && editable && qm::ui::Shortcut(qm::ui::KeyChord(autoComplete.config.triggerKey), false)) {
        // The trigger key asks for suggestions; it never reaches the text, and the keys below
        // stay untried this frame.
        if (cursorState.cursors.size() <= 1 && !autoComplete.open && !autoComplete.pending && autoComplete.enabled
            && autoComplete.config.triggerOnKey) {
            // Reached with a single cursor and with no popup open or pending, so a repeated
            // trigger cannot start a second request. byKey is set before request() is called. When
            // these conditions fail the key is still used up by the two flags below.
            autoComplete.state.byKey = true;
            autoComplete.request(cursorState, clock());
            onCursorMoved();
        }
        triggerChord = true;
        acted = true;
    }
    if (!acted && !triggerChord) {
        if (pressed(Mod::None, Key::Insert, false)) {
            // Insert is the one key in this group that changes the typing mode without asking for
            // editable; the others that touch the text do ask.
            overwrite = !overwrite;
        } else if ((pressed(Mod::None, Key::Enter, true) || pressed(Mod::None, Key::KeypadEnter, true)) && editable) {
            insertCharacter('\n');
        } else if ((pressed(Mod::Ctrl, Key::Enter, true) || pressed(Mod::Ctrl, Key::KeypadEnter, true)) && editable) {
            insertLineBelow();
        } else if ((pressed(Mod::Shift, Key::Enter, true) || pressed(Mod::Shift, Key::KeypadEnter, true)) && editable) {
            insertLineAbove();
        } else if (pressed(Mod::None, Key::Tab, true) && editable) {
            // A selection in any cursor makes Tab indent lines, because inserting a tab would be
            // typing over the selection. Without one, each press inserts a tab character.
            if (cursorState.anyHasSelection())
                indentLines();
            else
                insertCharacter('\t');
        } else if (pressed(Mod::Shift, Key::Tab, true) && editable) {
            unindentLines();
        } else if (pressed(Mod::None, Key::Escape, false)) {
            // Each press of Escape undoes one thing, the most temporary first: the popup or its
            // pending request, then the find bar, then the extra cursors. With the find bar open
            // and three cursors it takes two presses to get back to one cursor.
            if (autoComplete.open || autoComplete.pending)
                autoComplete.close();
            else if (findBarOpen)
                findBarOpen = false;
            else if (cursorState.cursors.size() > 1)
                cursorState.keepMain(false);
        }
    }

    // Typed characters; AltGr arrives as Ctrl with Alt, and its characters are text.
    if (editable && (!io.KeyCtrl || io.KeyAlt)) {
        // Control characters below 32 are dropped, except the line break. A tab is among those
        // dropped, since the Tab binding above has already inserted it; letting it through here
        // would enter it twice.
        for (ImWchar c : io.InputQueueCharacters)
            if (c == '\n' || c >= 32)
                insertCharacter(c);
    }
    // The queue is emptied even when nothing was inserted, for instance in a read-only document or
    // with Ctrl held, so that a widget handled later in the frame does not pick the characters up.
    io.InputQueueCharacters.resize(0);

    if (editable) {
        // The index is clamped, so a main index beyond the list falls back to the last cursor. The
        // list must hold at least one cursor, because size() - 1 is unsigned.
        Cursor const& main = cursorState.cursors[std::min<uint64_t>(cursorState.mainIndex, cursorState.cursors.size() - 1)];
        auto [row, column] = rowState.rowAndX(doc, main.caret);
        View const& v = viewState;
        // Tells the input method where the caret is, in screen pixels, so that its candidate
        // window opens there. With originY 100, a line height of 20 and the caret on visual row 3,
        // y is 3 * 20 + 100 = 160. originY already moves with the scrolling, so no scroll offset
        // is added.
        qm::ui::SetPlatformImeData(true,
            ImVec2(v.originX + v.textStart + float(column) * v.glyphWidth - 1, float(row) * v.lineHeight + v.originY), v.lineHeight);
    }
    // Dear ImGui 1.86 lets go of Alt by moving the keyboard to the menu layer unless another
    // modifier or a character came with it: an Alt chord of the editor's (Alt+Up, Alt+Delete)
    // must leave the keyboard here.
    ImGuiContext& g = *GImGui;
    if (io.KeyAlt && g.NavWindowingToggleLayer) {
        for (int key = 0; key < IM_ARRAYSIZE(io.KeysDown); ++key) {
            bool modifier = key == int(Key::LeftAlt) || key == int(Key::RightAlt) || key == int(Key::LeftCtrl) || key == int(Key::RightCtrl)
                || key == int(Key::LeftShift) || key == int(Key::RightShift) || key == int(Key::LeftSuper) || key == int(Key::RightSuper);
            if (!modifier && io.KeysDown[key]) {
                // Cleared only when some other key is down as well. Alt pressed and released alone
                // still moves the keyboard to the menu layer.
                g.NavWindowingToggleLayer = false;
                break;
            }
        }
    }
    // In spite of its name this call makes Dear ImGui report on the next frame that it wants the
    // keyboard, so the application leaves the keys to the editor while it has the focus.
    ImGui::CaptureKeyboardFromApp(true);
}

// [SECTION] Mouse

void TextEditor::selectWholeLine(Cursor& cursor, uint64_t line)
{
    cursor.anchor = { line, 0 };
    cursor.caret = line + 1 < doc.lines.size() ? DocPos { line + 1, 0 } : doc.end();
    cursor.changed = true;
}

void TextEditor::lineDragTo(uint64_t line)
{
    Cursor& cursor = cursorState.current();
    if (cursor.caret < cursor.anchor)
        cursor.caret = { line, 0 };
    else
        cursor.caret = line + 1 < doc.lines.size() ? DocPos { line + 1, 0 } : doc.end();
    cursor.changed = true;
}

// Selects around the glyph under the pointer. An opening bracket gives the contents of its pair,
// or the pair with its brackets when Shift is held; a closing bracket gives the pair with its
// brackets either way; anything else gives the run of like characters. The bracket cases drop all
// other cursors, whereas a run changes just the current one.
void TextEditor::doubleClick(DocPos at, bool shift)
{
    auto const& glyphs = doc.lines[at.line].glyphs;
    // Beyond the last glyph, as on an empty line, there is nothing to take a kind from, and the
    // cursors stay as the first click left them.
    if (at.column >= glyphs.size())
        return;
    char32_t c = glyphs[at.column].codepoint;
    auto open = [](BracketPair const& p) { return DocPos { p.openLine, p.openColumn }; };
    auto close = [](BracketPair const& p) { return DocPos { p.closeLine, p.closeColumn }; };
    auto select = [&](DocPos from, DocPos to) {
        cursorState.reset(from);
        cursorState.cursors[0].caret = to;
    };
    if (c == '(' || c == '[' || c == '{') {
        BracketPair const* inner = nullptr;
        DocPos after { at.line, at.column + 1 };
        // The last match wins, so this relies on an outer pair standing before the pairs inside
        // it. In "(a(b))" a click on column 2 matches both 0 to 5 and 2 to 4 and keeps the second:
        // "b" is selected, or "(b)" with Shift.
        for (BracketPair const& pair : bracketState.pairs)
            if (pair.isBracket && open(pair) <= at && close(pair) >= after)
                inner = &pair;
        if (!inner)
            return;
        if (shift)
            select(open(*inner), positionAfter(close(*inner)));
        else
            select(positionAfter(open(*inner)), close(*inner));
        return;
    }
    if (c == ')' || c == ']' || c == '}') {
        BracketPair const* inner = nullptr;
        // The comparisons are turned round for a closing bracket: the pair must open before it and
        // may close on it. In "(a(b))" a click on column 4 keeps the pair 2 to 4 and selects
        // "(b)".
        for (BracketPair const& pair : bracketState.pairs)
            if (pair.isBracket && open(pair) < at && close(pair) >= at)
                inner = &pair;
        if (inner)
            select(open(*inner), positionAfter(close(*inner)));
        return;
    }
    // A run of one kind: word characters, blanks or anything else.
    auto kind = [](char32_t g) { return isWordChar(g) ? 0 : isWhitespace(g) ? 1 : 2; };
    DocPos from = at, to = at;
    if (doc.isWordStart(at, false)) {
        to = doc.wordEnd(at, false);
    } else if (doc.isWordEnd(at, false)) {
        // The clicked glyph stands just after a word, so the run before it is taken: to stays at
        // the click and from walks back. Reading at.column - 1 needs isWordEnd() to be false in
        // column 0.
        int k = kind(glyphs[at.column - 1].codepoint);
        from.column = at.column;
        while (from.column > 0 && kind(glyphs[from.column - 1].codepoint) == k)
            --from.column;
    } else {
        // Inside a run the start is found by walking back over glyphs of the same kind, and the
        // end comes from wordEnd(). In "foo bar" a click on column 5 walks back to column 4.
        int k = kind(c);
        while (from.column > 0 && kind(glyphs[from.column - 1].codepoint) == k)
            --from.column;
        to = doc.wordEnd(at, false);
    }
    if (from == to)
        return;
    Cursor& cursor = cursorState.current();
    cursor.anchor = from;
    cursor.caret = to;
    cursor.changed = true;
}

// Modes that own the mouse come first and return: panning, then auto-scrolling, then a left drag.
// Only after them are the release, the hover test and new clicks looked at, with the hover popup
// last. A drag must stay above the hover test, or it would stop as soon as the pointer left the
// window.
void TextEditor::handleMouse()
{
    ImGuiIO& io = ImGui::GetIO();
    View const& v = viewState;
    ImVec2 mouse = io.MousePos;
    float w = v.glyphWidth, lh = v.lineHeight;
    float relX = mouse.x - v.windowLeft, relY = mouse.y - v.windowTop;
    // originX moves with the scrolling, so mouse.x - originX is a place in the content. Taking the
    // scroll offset away again gives a place in the visible area, which is what the bounds below
    // are compared with.
    float textX = mouse.x - v.originX - ImGui::GetScrollX();
    float textY = mouse.y - v.originY - ImGui::GetScrollY();
    bool overLineNumbers = showLineNumbers && relX > v.lineNumberLeft && relX < v.lineNumberRight;
    bool overText = textX > v.textStart && textX < v.textAreaWidth && textY >= 0 && textY < v.visibleHeight;
    bool overMiniMap = showMiniMap() && relX > v.miniMapLeft;
    // Column and row are fractions of a glyph and a line, and are negative to the left of the text
    // or above it. With originX 100, textStart 50, w 8 and the mouse at 274, column is 124 / 8 =
    // 15.5, the middle of a glyph.
    double column = (mouse.x - v.originX - v.textStart) / w;
    double row = (mouse.y - v.originY) / lh;
    PointHit hit = rowState.positionAt(doc, column, row);
    auto hoveredLine = [&] {
        // Turns the visual row under the pointer into a document line, clamped at both ends: above
        // the text gives the first row and below it the last. Each row of a wrapped line gives the
        // same line.
        auto r = uint64_t(std::max(0.0, row));
        if (rowState.rows.empty())
            return uint64_t(0);
        return rowState.rows[std::min<uint64_t>(r, rowState.rows.size() - 1)].line;
    };
    float dt = io.DeltaTime;

    if (panning && !(middleButtonPans && ImGui::IsMouseDown(2)))
        panning = false;
    if (panning) {
        if (ImGui::IsMouseDragging(2)) {
            ImVec2 size = ImGui::GetWindowSize();
            float marginX = 4 * w, marginY = 2 * lh;
            ImVec2 drag = ImGui::GetMouseDragDelta(2);
            float stepX = drag.x, stepY = drag.y;
            // Near an edge the step no longer follows the pointer but grows with how far it is
            // into the margin. With w 8 the margin is 32 pixels; 10 pixels into it at 60 frames a
            // second gives 10 * 15 / 60 = 2.5 pixels a frame, so panning goes on while the pointer
            // rests there.
            if (relX < v.textStart + marginX)
                stepX = (relX - (v.textStart + marginX)) * 15 * dt;
            else if (relX > size.x - marginX)
                stepX = (relX - (size.x - marginX)) * 15 * dt;
            if (relY < marginY)
                stepY = (relY - marginY) * 15 * dt;
            else if (relY > size.y - marginY)
                stepY = (relY - (size.y - marginY)) * 15 * dt;
            ImGui::SetScrollX(ImGui::GetScrollX() - stepX);
            ImGui::SetScrollY(ImGui::GetScrollY() - stepY);
            // The delta is measured from the last reset. Without this the whole distance dragged
            // so far would be applied again on each frame.
            ImGui::ResetMouseDragDelta(2);
        }
        return;
    }
    if (autoScrolling) {
        // The click that ends auto-scrolling does nothing else: it places no caret and opens no
        // menu.
        if (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2)) {
            autoScrolling = false;
            return;
        }
        // Leaves a dead zone of one glyph width around the anchor, in both directions. With w 8, a
        // pointer 20 pixels to the right has d = -20 and step -12, which scrolls right by 5 * 12 =
        // 60 pixels a second; at 5 pixels away nothing moves.
        auto step = [&](float d) { return d < 0 ? std::min(0.0f, d + w) : std::max(0.0f, d - w); };
        float dx = autoScrollAnchorX - relX, dy = autoScrollAnchorY - relY;
        ImGui::SetScrollX(ImGui::GetScrollX() - 5 * dt * step(dx));
        ImGui::SetScrollY(ImGui::GetScrollY() - 5 * dt * step(dy));
        return;
    }
    if (ImGui::IsMouseDown(0) && ImGui::IsMouseDragging(0)) {
        if (miniMapDragging) {
            // The distance dragged is scaled from the visible height to the content height: with
            // 2000 pixels of content in a view of 500, moving 10 pixels scrolls by 40. It is
            // counted from the start of the drag, so rounding does not add up, and the max()
            // avoids a division by zero.
            float target = v.contentHeight * (mouse.y - miniMapDragStartY) / std::max(v.visibleHeight, 1.0f) + miniMapDragStartScroll;
            // The inner max() matters when the content is shorter than the view, since std::clamp
            // needs an upper bound that is not below the lower one.
            ImGui::SetScrollY(std::clamp(target, 0.0f, std::max(0.0f, v.contentHeight - v.visibleHeight)));
        } else if (dragSelecting) {
            if (overLineNumbers)
                lineDragTo(hoveredLine());
            else
                cursorState.current().caret = hit.nearest;
            cursorState.current().changed = true;
            onCursorMoved();
        }
        cursorState.normalize(doc);
        verticalMove = false;
        return;
    }
    // Handled before the hover test, so that a drag released outside the window still ends.
    if (ImGui::IsMouseReleased(0)) {
        miniMapDragging = false;
        dragSelecting = false;
    }
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
        return;
    if (v.focused && overText)
        ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    bool shiftHeld = io.KeyShift;
    bool addHeld = io.ConfigMacOSXBehaviors ? io.KeyAlt : io.KeyCtrl;
    if (ImGui::IsMouseClicked(2)) {
        if (middleButtonPans) {
            panning = true;
        } else {
            autoScrolling = true;
            autoScrollAnchorX = relX;
            autoScrollAnchorY = relY;
        }
    } else if (ImGui::IsMouseClicked(1)) {
        // The glyph under the pointer is stored for the menu to refer to. The cursors are left
        // alone, so a right click keeps the selection.
        if (overLineNumbers && lineNumberContextMenu) {
            popupPosition = hit.glyph;
            ImGui::OpenPopup("LineNumberContextMenu");
        } else if (overText && textContextMenu) {
            popupPosition = hit.glyph;
            ImGui::OpenPopup("TextContextMenu");
        }
    } else if (ImGui::IsMouseClicked(0)) {
        verticalMove = false;
        // A drag selects only if its press began on the text or the line numbers; one that began
        // on the minimap does not.
        dragSelecting = overText || overLineNumbers;
        float now = float(ImGui::GetTime());
        bool isDouble = ImGui::IsMouseDoubleClicked(0);
        // A triple click is a third click near the first two, soon after the double click;
        // two quick clicks far apart are two single clicks.
        float dx = mouse.x - lastClickX, dy = mouse.y - lastClickY;
        float near = io.MouseDoubleClickMaxDist;
        bool close = dx * dx + dy * dy <= near * near;
        if (!isDouble && lastClickTime >= 0 && now - lastClickTime < io.MouseDoubleClickTime && close) {
            // The negative time disarms the test, so a further quick click cannot count as another
            // triple click.
            lastClickTime = -1;
            if (overText)
                selectWholeLine(cursorState.current(), hit.glyph.line);
        } else if (isDouble) {
            lastClickTime = now;
            lastClickX = mouse.x;
            lastClickY = mouse.y;
            if (overText)
                doubleClick(hit.glyph, shiftHeld);
            onCursorMoved();
        } else {
            lastClickTime = now;
            lastClickX = mouse.x;
            lastClickY = mouse.y;
            if (overLineNumbers) {
                uint64_t line = hoveredLine();
                if (shiftHeld) {
                    lineDragTo(line);
                } else if (addHeld) {
                    // The empty position is a placeholder that selectWholeLine() overwrites at
                    // once. This needs add() to make the new cursor the current one.
                    cursorState.add({}, {});
                    selectWholeLine(cursorState.current(), line);
                } else {
                    cursorState.reset({});
                    selectWholeLine(cursorState.cursors[0], line);
                }
            } else if (overText) {
                if (shiftHeld)
                    cursorState.extendCurrentTo(hit.nearest);
                else if (addHeld)
                    cursorState.add(hit.nearest, hit.nearest);
                else
                    cursorState.reset(hit.nearest);
            } else if (overMiniMap && v.hasVerticalScrollbar) {
                // Finds the visual row under the pointer in the minimap. With rows 2 pixels high,
                // relY 45 and firstMiniMapRow 100 it is 22 + 100 = 122. A row outside the visible
                // range is scrolled to; a press within the range starts a drag.
                auto miniRow = uint64_t(std::max(0.0f, relY) / v.miniMapRowHeight) + v.firstMiniMapRow;
                if (miniRow < v.firstRow || miniRow > v.lastRow) {
                    uint64_t r = std::min<uint64_t>(miniRow, rowState.rows.empty() ? 0 : rowState.rows.size() - 1);
                    scrollToLine(rowState.rows.empty() ? 0 : rowState.rows[r].line, 1, 0);
                } else {
                    miniMapDragging = true;
                    miniMapDragStartY = mouse.y;
                    miniMapDragStartScroll = ImGui::GetScrollY();
                }
            }
            if ((overText || overLineNumbers) && (shiftHeld || addHeld))
                autoComplete.close();
            if (overText || overLineNumbers)
                onCursorMoved();
        }
    } else if (hoverPopup && hit.glyph.line < doc.lines.size()) {
        // positionAt() pulls points outside the text to the nearest place, so hit alone cannot
        // tell whether a glyph is under the pointer. The raw row and column are tested instead,
        // and the row is checked against both ends before it is used as an index.
        bool overGlyphs = row >= 0 && uint64_t(row) < rowState.rows.size() && column >= 0
            && column <= double(rowState.rows[uint64_t(row)].width);
        if (overText && overGlyphs) {
            DocPos start = hit.glyph;
            auto const& glyphs = doc.lines[start.line].glyphs;
            // Walks back to the start of the word, so the popup is placed there and does not shift
            // while the pointer moves along the same word.
            while (start.column > 0 && start.column <= glyphs.size() && isWordChar(glyphs[start.column - 1].codepoint))
                --start.column;
            popupPosition = start;
            auto [r, x] = rowState.rowAndX(doc, start);
            hoverPopupX = v.originX + v.textStart + float(x) * w;
            hoverPopupY = float(r) * lh + v.originY;
            if (!ImGui::IsPopupOpen("TextHoverPopup"))
                ImGui::OpenPopup("TextHoverPopup");
        }
    }
    if (ImGui::IsMouseDown(0) || ImGui::IsMouseDown(1)) {
        // Comes after the click has been handled, because a cursor just added or extended may
        // overlap one that was there before.
        cursorState.normalize(doc);
        verticalMove = false;
    }
}
