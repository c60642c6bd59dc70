// The script editor's keyboard and mouse, through a headless Dear ImGui context: keys pressed
// as the GLFW back-end reports them (the compat header's named keys and chords), characters
// typed, and the mouse moved and clicked over the editor's child window, frame by frame.
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "editor/editor_input.h"
#include "editor/marked_text.h"
#include "editor/text_editor.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using qm::ui::Key;
namespace Mod = qm::ui::Mod;

namespace {


// Drives the script editor through simulated frames and compares the text, carets and selections
// that result with marked strings. In those strings | is a caret, « the anchor of a selection
// whose caret lies after it, and » the anchor of one whose caret lies before it. A test typically
// puts the editor into a state with Set, sends input through Press, Type, Click, Drag or a Frame
// callback that writes to ImGui's io, then reads Shown or the editor's own state. Input takes
// effect only when a frame runs, so extra Frame calls matter wherever a result appears a frame
// late or depends on time passing. Tests about delays replace the editor's clock, so no real
// waiting is involved.
struct KeyCase {
    char const* name;
    std::string before;
    // Mod bits joined with |; 0 is the key alone.
    int mods;
    Key key;
    std::string after;
};

}

TEST_F(EditorInput, KeyTable)
{
    // Some rows pin down a choice between plausible behaviours. Ctrl+Right stops at the end of the
    // word, while Ctrl+Shift+Left stops at a word's start. Home goes to column 0, not to the first
    // character after the indentation. Ctrl+Enter and Shift+Enter open a line below or above
    // without splitting the current one. Tab inserts a tab at a bare caret but indents the line,
    // keeping the selection, when something is selected.
    std::vector<KeyCase> const cases = {
        { "up", "ab\nc|d", 0, Key::UpArrow, "a|b\ncd" },
        { "shift+down", "a|b\ncd", Mod::Shift, Key::DownArrow, "a«b\nc|d" },
        { "left", "ab|", 0, Key::LeftArrow, "a|b" },
        { "shift+left", "ab|", Mod::Shift, Key::LeftArrow, "a|b»" },
        { "ctrl+right by word", "|one two", Mod::Ctrl, Key::RightArrow, "one| two" },
        { "ctrl+shift+left by word", "one two|", Mod::Ctrl | Mod::Shift, Key::LeftArrow, "one |two»" },
        { "alt+shift+right grows", "f(a|b)", Mod::Alt | Mod::Shift, Key::RightArrow, "f(«ab|)" },
        { "page down on the last page", "a|\nb\nc", 0, Key::PageDown, "a\nb\nc|" },
        { "ctrl+home", "ab\nc|d", Mod::Ctrl, Key::Home, "|ab\ncd" },
        { "ctrl+shift+end", "a|b\ncd", Mod::Ctrl | Mod::Shift, Key::End, "a«b\ncd|" },
        { "home", "  a|b", 0, Key::Home, "|  ab" },
        { "end", "|ab", 0, Key::End, "ab|" },
        { "ctrl+a", "a|b", Mod::Ctrl, Key::A, "«ab|" },
        { "ctrl+d", "«ab| ab", Mod::Ctrl, Key::D, "«ab| «ab|" },
        { "ctrl+shift+d", "«x| x x", Mod::Ctrl | Mod::Shift, Key::D, "«x| «x| «x|" },
        { "ctrl+x", "«ab|c", Mod::Ctrl, Key::X, "|c" },
        { "delete", "|ab", 0, Key::Delete, "|b" },
        { "alt+backspace by word", "one two|", Mod::Alt, Key::Backspace, "one |" },
        { "backspace", "ab|", 0, Key::Backspace, "a|" },
        { "ctrl+shift+k", "a\n|b\nc", Mod::Ctrl | Mod::Shift, Key::K, "a\n|c" },
        { "ctrl+]", "a|", Mod::Ctrl, Key::RightBracket, "\ta|" },
        { "ctrl+[", "\ta|", Mod::Ctrl, Key::LeftBracket, "a|" },
        { "alt+up", "a\n|b", Mod::Alt, Key::UpArrow, "|b\na" },
        { "alt+down", "|a\nb", Mod::Alt, Key::DownArrow, "b\n|a" },
        { "ctrl+/", "x|", Mod::Ctrl, Key::Slash, "-- x|" },
        { "ctrl+l", "-- x|", Mod::Ctrl, Key::L, "x|" },
        { "enter", "  a|", 0, Key::Enter, "  a\n  |" },
        { "keypad enter", "a|", 0, Key::KeypadEnter, "a\n|" },
        { "ctrl+enter", "a|b\nc", Mod::Ctrl, Key::Enter, "ab\n|\nc" },
        { "shift+enter", "a|b", Mod::Shift, Key::Enter, "|\nab" },
        { "tab", "a|", 0, Key::Tab, "a\t|" },
        { "tab with a selection indents", "«a|", 0, Key::Tab, "\t«a|" },
        { "shift+tab", "\ta|", Mod::Shift, Key::Tab, "a|" },
        { "escape with two cursors keeps the main one", "|a\n|b", 0, Key::Escape, "|a\nb" },
        { "escape with one cursor does nothing", "a|", 0, Key::Escape, "a|" },
        { "ctrl+space tries no key after it", "a|", Mod::Ctrl, Key::Space, "a|" },
    };
    // The Ctrl+/ and Ctrl+L rows expect Lua's "-- " comment prefix, so the language has to be in
    // place before the loop.
    editor.setLanguage(&TextEditor::Language::Lua());
    for (KeyCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one editor, so a row must not rely on what the row before it left: its
        // whole starting text and carets come from here.
        Set(c.before);
        Press(c.mods, c.key);
        EXPECT_EQ(Shown(), c.after);
    }
}

TEST_F(EditorInput, ClipboardUndoAndRedoKeys)
{
    Set("«ab|");
    Press(Mod::Ctrl, Key::C);
    EXPECT_EQ(g_clipboard, "ab");
    // End drops the selection and leaves the caret after "ab". Without it the paste would replace
    // the selected "ab" and the text would stay "ab" instead of becoming "abab".
    Press(Mod::None, Key::End);
    Press(Mod::Ctrl, Key::V);
    EXPECT_EQ(Shown(), "abab|");
    // Ctrl+Insert copies like Ctrl+C. Nothing is selected now, so the whole line is copied with a
    // newline added.
    Press(Mod::Ctrl, Key::Insert);
    EXPECT_EQ(g_clipboard, "abab\n");
    Press(Mod::Ctrl, Key::Z);
    EXPECT_EQ(editor.getText(), "ab");
    Press(Mod::Ctrl, Key::Y);
    EXPECT_EQ(editor.getText(), "abab");
    // Undone again so that the second redo chord, Ctrl+Shift+Z, has a step to bring back.
    Press(Mod::Ctrl, Key::Z);
    Press(Mod::Ctrl | Mod::Shift, Key::Z);
    EXPECT_EQ(editor.getText(), "abab");
}

TEST_F(EditorInput, InsertTogglesOverwrite)
{
    Set("a|bc");
    Press(Mod::None, Key::Insert);
    EXPECT_TRUE(editor.overwrite);
    // In overwrite mode the x takes the place of the b after the caret instead of pushing it
    // right.
    Type(U"x");
    EXPECT_EQ(Shown(), "ax|c");
}

TEST_F(EditorInput, ReadOnlyKeepsTheTextAndStillMoves)
{
    editor.setLanguage(&TextEditor::Language::Lua());
    // A selection gives Backspace, Delete, Ctrl+X and the typed characters something to remove if
    // read-only mode let them through.
    Set("«ab|\ncd");
    editor.readOnly = true;
    // Filled so that a Ctrl+V that got through would show in the text.
    g_clipboard = "pasted";
    Type(U"xyz");
    struct Chord {
        int mods;
        Key key;
    };
    for (Chord chord : std::vector<Chord> { { 0, Key::Enter }, { 0, Key::Tab }, { Mod::Shift, Key::Tab }, { 0, Key::Backspace },
             { 0, Key::Delete }, { Mod::Ctrl, Key::V }, { Mod::Ctrl, Key::Z }, { Mod::Ctrl, Key::Y }, { Mod::Ctrl, Key::X },
             { Mod::Ctrl | Mod::Shift, Key::K }, { Mod::Ctrl, Key::RightBracket }, { Mod::Alt, Key::DownArrow },
             { Mod::Ctrl, Key::Slash }, { Mod::Ctrl, Key::Enter } })
        Press(chord.mods, chord.key);
    EXPECT_EQ(editor.getText(), "ab\ncd");
    // The text alone could also be unchanged after an edit and its undo; a count of 0 shows that
    // no undo step was recorded at all.
    EXPECT_EQ(editor.transactions().next, 0u);
    // The selection has outlived the refused chords: with a bare caret the copy would be the line
    // with its newline, "ab\n".
    Press(Mod::Ctrl, Key::C);
    EXPECT_EQ(g_clipboard, "ab");
    Press(Mod::None, Key::DownArrow);
    EXPECT_EQ(Shown(), "ab\ncd|");
    // Overwrite is a mode, not an edit, so Insert still toggles it in a read-only editor.
    Press(Mod::None, Key::Insert);
    EXPECT_TRUE(editor.overwrite);
    // The characters typed meanwhile were dropped, not kept for later.
    editor.readOnly = false;
    editor.overwrite = false;
    // One frame with editing allowed again, in which characters still queued from the Type call
    // above would be inserted.
    Frame();
    EXPECT_EQ(editor.getText(), "ab\ncd");
}

TEST_F(EditorInput, AltGrCharactersAreTextAndCtrlLettersAreNot)
{
    Set("|");
    // Ctrl and Alt together are how AltGr arrives on layouts that need it for characters such as
    // @, so the character counts as text. With Ctrl alone, as for the q below, it is dropped.
    Type(U"@", Mod::Ctrl | Mod::Alt);
    EXPECT_EQ(Shown(), "@|");
    Type(U"q", Mod::Ctrl);
    EXPECT_EQ(Shown(), "@|");
    // Two characters in one call still make two undo steps. With the @ that gives the three
    // counted below; the dropped q adds none.
    Type(U"ŵ€");
    EXPECT_EQ(Shown(), "@ŵ€|");
    // Each typed character is its own undo step.
    EXPECT_EQ(editor.transactions().next, 3u);
}

TEST_F(EditorInput, OpenPopupTakesItsKeys)
{
    // The editor reads this variable as its clock, so the popup's delay passes only when the test
    // moves it on.
    std::chrono::steady_clock::time_point now {};
    editor.clock = [&] { return now; };
    std::vector<std::string> offered = { "cd", "ce" };
    bool keep = false;
    TextEditor::AutoCompleteConfig config;
    // Both variables are captured by reference, so changing `offered` or `keep` later changes what
    // the next opening of the popup gets.
    config.callback = [&](TextEditor::AutoCompleteState& state) {
        state.suggestions = offered;
        state.keepOpen = keep;
    };
    editor.setAutoCompleteConfig(&config);
    // Ctrl+Space only starts the request. The popup opens once delayMs has gone by on the editor's
    // clock, which takes the step in time and one more frame to notice it.
    auto openPopup = [&] {
        Press(Mod::Ctrl, Key::Space);
        now += std::chrono::milliseconds(config.delayMs);
        Frame();
    };
    Set("ab\nc|d");
    openPopup();
    ASSERT_TRUE(editor.autoComplete.open);
    for (Key key : { Key::UpArrow, Key::DownArrow })
        Press(0, key);
    // The arrows went to the list of suggestions, so the caret has not moved.
    EXPECT_EQ(Shown(), "ab\nc|d");
    EXPECT_TRUE(editor.autoComplete.open);
    // An empty popup that wasn't asked to stay open closes and lets the key act.
    editor.autoComplete.state.suggestions.clear();
    Press(0, Key::UpArrow);
    EXPECT_FALSE(editor.autoComplete.open);
    // The same key press that closed the popup also moved the caret up, keeping column 1.
    EXPECT_EQ(Shown(), "a|b\ncd");
    // Escape closes an open popup before it drops cursors.
    offered.clear();
    // With no suggestions left to offer, keepOpen is what holds the popup open.
    keep = true;
    openPopup();
    ASSERT_TRUE(editor.autoComplete.open);
    editor.cursors().add({ 1, 0 }, { 1, 0 });
    editor.cursors().mainIndex = 0;
    Press(0, Key::Escape);
    EXPECT_FALSE(editor.autoComplete.open);
    // Both cursors are still there, so the one Escape closed the popup and did nothing more.
    EXPECT_EQ(editor.cursors().cursors.size(), 2u);
}

TEST_F(EditorInput, PageKeysInAViewOfTwoRows)
{
    // Fewer than three rows in sight: Page Down still moves, by one row.
    height = 2.5f * ImGui::GetFontSize();
    Set("|0\n1\n2\n3\n4\n5");
    Frame();
    Press(0, Key::PageDown);
    // The view's measurements are printed on failure, since the size of a page depends on how many
    // rows fit.
    EXPECT_EQ(editor.cursors().cursors[0].caret.line, 1u) << editor.view().visibleHeight << " " << editor.view().lineHeight << " " << editor.view().firstRow << " " << editor.view().lastRow;
    Press(0, Key::PageUp);
    EXPECT_EQ(editor.cursors().cursors[0].caret.line, 0u);
}

TEST_F(EditorInput, ClicksOnLineNumbersSelectLines)
{
    Set("|l0\nl1\nl2\nl3");
    Click(LineNumber(1));
    // Line numbers count from 0 here. The selection takes in the line's newline, so the caret ends
    // at the start of l2.
    EXPECT_EQ(Shown(), "l0\n«l1\n|l2\nl3");
    Click(LineNumber(3), 0, Mod::Ctrl);
    // The last line has no newline to take in, so its selection stops at the end of the text. Ctrl
    // kept the first selection.
    EXPECT_EQ(Shown(), "l0\n«l1\n|l2\n«l3|");
    // A drag down the numbers extends the selection line by line.
    Drag(LineNumber(0), LineNumber(2));
    EXPECT_EQ(Shown(), "«l0\nl1\nl2\n|l3");
}

TEST_F(EditorInput, ClicksAndDragsOnTheText)
{
    Set("|abcdef\nghijkl");
    Click(At({ 1, 2 }));
    EXPECT_EQ(Shown(), "abcdef\ngh|ijkl");
    Click(At({ 0, 4 }), 0, Mod::Ctrl);
    EXPECT_EQ(Shown(), "abcd|ef\ngh|ijkl");
    Drag(At({ 0, 1 }), At({ 1, 3 }));
    EXPECT_EQ(Shown(), "a«bcdef\nghi|jkl");
    Click(At({ 0, 0 }), 0, Mod::Shift);
    EXPECT_EQ(Shown(), "|abcdef\nghi»jkl");
}

TEST_F(EditorInput, DoubleClicks)
{
    editor.setLanguage(&TextEditor::Language::Lua());
    struct Case {
        char const* name;
        DocPos at;
        int mods;
        std::string after;
    };
    // Columns in "f(a, b)  x": the brackets are at 1 and 6, the two blanks at 7 and 8, the x at 9.
    // A click on the opening bracket selects the inside, columns 2 to 6, and Shift widens that to
    // 1 to 7; the closing bracket gives the wider range without Shift.
    std::vector<Case> const cases = {
        { "opening bracket selects inside", { 0, 1 }, 0, "f(«a, b|)  x" },
        { "shift selects the brackets too", { 0, 1 }, Mod::Shift, "f«(a, b)|  x" },
        { "closing bracket selects the brackets", { 0, 6 }, 0, "f«(a, b)|  x" },
        { "run of spaces", { 0, 8 }, 0, "f(a, b)«  |x" },
        { "word", { 0, 9 }, 0, "f(a, b)  «x|" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Set("|f(a, b)  x");
        // Apart from the last click by more than the double-click time.
        for (int i = 0; i < 30; ++i)
            Frame();
        // Worked out once, so that both presses land on the same spot and count as a double click.
        ImVec2 point = At(c.at);
        // The first click goes without Shift even in the Shift case, as Shift would make it extend
        // a selection from the caret. Shift is held only for the second press.
        Click(point);
        Frame([&] {
            io().MousePos = point;
            io().KeyShift = c.mods & Mod::Shift;
            io().MouseDown[0] = true;
        });
        Frame([&] {
            io().MouseDown[0] = false;
            io().KeyShift = false;
        });
        EXPECT_EQ(Shown(), c.after);
    }
}

TEST_F(EditorInput, TripleClickSelectsTheLineOnlyNearTheFirstClick)
{
    Set("|one two\nthree four");
    Click(At({ 1, 1 }));
    Click(At({ 1, 1 }));
    Click(At({ 1, 1 }));
    EXPECT_EQ(Shown(), "one two\n«three four|");
    // Half a second at 60 frames a second, long enough for the clicks above not to count together
    // with the next two.
    for (int i = 0; i < 30; ++i)
        Frame();
    // Two quick clicks far apart are two clicks, not a triple click.
    Click(At({ 0, 1 }));
    Click(At({ 1, 8 }));
    EXPECT_EQ(Shown(), "one two\nthree fo|ur");
}

TEST_F(EditorInput, MiddleClickAutoScrollsUntilAClick)
{
    // Makes the middle button start auto-scrolling instead of panning by drag.
    editor.middleButtonPans = false;
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\n";
    Set("|" + text);
    // Button 2 is ImGui's middle button.
    Click(At({ 5, 1 }), 2);
    EXPECT_TRUE(editor.autoScrolling);
    // The mouse far below the anchor scrolls down, frame after frame.
    Frame([&] { io().MousePos = ImVec2(At({ 5, 1 }).x, 390); });
    // The mouse rests during these frames: the scrolling comes from its distance to the anchor,
    // not from its movement.
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_GT(editor.view().scrollY, 0.0f);
    DocPos caret = editor.cursors().cursors[0].caret;
    Click(At({ 12, 2 }));
    EXPECT_FALSE(editor.autoScrolling);
    EXPECT_EQ(editor.cursors().cursors[0].caret, caret);
}

TEST_F(EditorInput, MiddleDragPans)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\n";
    Set("|" + text);
    // Taken before the panning starts, because the point for a text position shifts as the view
    // scrolls.
    ImVec2 from = At({ 10, 2 });
    // The button has to stay down over several frames, so press, movement and release are written
    // to io one by one.
    Frame([&] {
        io().MousePos = from;
        io().MouseDown[2] = true;
    });
    EXPECT_TRUE(editor.panning);
    // The mouse climbs 20 pixels a frame, 100 in all. The text follows it upwards, which means
    // scrollY grows.
    for (int i = 1; i <= 5; ++i)
        Frame([&] { io().MousePos = ImVec2(from.x, from.y - 20.0f * float(i)); });
    Frame();
    EXPECT_GT(editor.view().scrollY, 0.0f);
    Frame([&] { io().MouseDown[2] = false; });
    Frame();
    EXPECT_FALSE(editor.panning);
}

TEST_F(EditorInput, TextChangedOnceAfterTheDelayOfTheFirstChange)
{
    using namespace std::chrono;
    steady_clock::time_point start {}, now = start;
    editor.clock = [&] { return now; };
    editor.textChangedDelay = 250;
    int calls = 0;
    editor.textChanged = [&] { ++calls; };
    Set("|");
    // setText is a change too: let its call come first.
    now += milliseconds(250);
    Frame();
    ASSERT_EQ(calls, 1);
    calls = 0;
    // Times below are counted from here, with the call caused by Set already out of the way.
    start = now;
    // Three changes at 0, 100 and 200 ms. The delay runs from the first, so one call is due at 250
    // ms; if later changes restarted it, the call would come at 450 ms.
    for (int ms : { 0, 100, 200 }) {
        now = start + milliseconds(ms);
        Type(U"x");
    }
    now = start + milliseconds(249);
    Frame();
    EXPECT_EQ(calls, 0);
    now = start + milliseconds(250);
    Frame();
    EXPECT_EQ(calls, 1);
    // With no further change there is no further call, however much time passes.
    now = start + milliseconds(1000);
    Frame();
    EXPECT_EQ(calls, 1);
}

TEST_F(EditorInput, ContextMenusAndHoverPopupNeedTheirCallbacks)
{
    Set("|local x = 1");
    // Button 1 is the right one. No callback is set yet, so the click must open nothing.
    Click(At({ 0, 2 }), 1);
    EXPECT_FALSE(ImGui::IsPopupOpen("TextContextMenu", ImGuiPopupFlags_AnyPopupId));
    std::vector<TextEditor::PopupData> seen;
    editor.textContextMenu = [&](TextEditor::PopupData const& data) { seen.push_back(data); };
    Click(At({ 0, 2 }), 1);
    Frame();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().line, 0u);
    EXPECT_EQ(seen.back().column, 2u);
    // The first callback is taken away and the mouse moved off the text, so that the hover part
    // starts afresh.
    editor.textContextMenu = {};
    Frame([&] { io().MousePos = ImVec2(-100, -100); });
    Frame();

    std::vector<TextEditor::PopupData> hovered;
    editor.hoverPopup = [&](TextEditor::PopupData const& data) { hovered.push_back(data); };
    Frame([&] { io().MousePos = At({ 0, 3 }); });
    Frame();
    ASSERT_FALSE(hovered.empty());
    // The word's start, not the glyph under the mouse.
    EXPECT_EQ(hovered.back().column, 0u);
}

TEST_F(EditorInput, GutterWidthFollowsTheLineCount)
{
    struct Case {
        int lines;
        uint64_t decoratorWidth;
        float textStartInCells;
    };
    // The number column is sized for one more than the line count: 8 lines need one digit, 9 lines
    // already two, for 10. One cell before and two after give 4 and 5 cells. A decorator two cells
    // wide brings a cell of its own spacing, so the third case is 8.
    for (Case c : std::vector<Case> { { 8, 0, 1 + 1 + 2 }, { 9, 0, 1 + 2 + 2 }, { 9, 2, 1 + 2 + 1 + 2 + 2 } }) {
        std::string text;
        // Starts at 1 because n lines have n - 1 newlines between them.
        for (int i = 1; i < c.lines; ++i)
            text += "\n";
        editor.decoratorWidth = c.decoratorWidth;
        Set("|" + text);
        Frame();
        EXPECT_EQ(editor.view().textStart, c.textStartInCells * editor.view().glyphWidth) << c.lines << " lines";
    }
}

TEST_F(EditorInput, DecoratorsOnEachLinesFirstRowWithItsUserValue)
{
    editor.setWordWrap(true);
    editor.decoratorWidth = 2;
    editor.document().onLineAdded = [](uint64_t line) { return 100 + line; };
    Set("|" + std::string(300, 'x') + "\nshort\n" + std::string(300, 'y'));
    std::vector<std::pair<uint64_t, uintptr_t>> calls;
    editor.decorator = [&](TextEditor::Decorator const& d) { calls.emplace_back(d.line, d.userValue); };
    Frame();
    Frame();
    // Calls from the frames that laid out the text are thrown away, so that exactly one frame is
    // counted.
    calls.clear();
    Frame();
    // One call for each of the three lines, however many rows the long ones wrap into.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], (std::pair<uint64_t, uintptr_t> { 1, 101 }));
    EXPECT_EQ(calls[2], (std::pair<uint64_t, uintptr_t> { 2, 102 }));
}

TEST_F(EditorInput, ScrollingKeepsTwoRowsAroundTheCaret)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\n";
    Set("|" + text);
    Frame();
    auto const& v = editor.view();
    // A copy, while `v` is a reference: the loop below scrolls the view and changes v.lastRow, but
    // the caret must end up on the row that was last at the start.
    uint64_t last = v.lastRow;
    for (uint64_t i = 0; i < last; ++i)
        Press(0, Key::DownArrow);
    Frame();
    // The caret's row plus two more are in sight at the bottom.
    EXPECT_GE(v.lastRow, last + 2);
    EXPECT_LE(v.scrollY, float(last + 3) * v.lineHeight);
    // Scrolling a line to the middle of a view taller than the text scrolls to the top.
    Set("|a\nb");
    editor.scrollToLine(1, 1, 0);
    Frame();
    Frame();
    EXPECT_EQ(v.scrollY, 0.0f) << v.visibleHeight << " " << v.contentHeight;
}

TEST_F(EditorInput, SquiggleAndMarkerTooltipsOnHover)
{
    // Dear ImGui 1.86's tooltip window was shown this frame, as wide as `text`.
    auto tooltipShows = [](std::string const& text) {
        // ImGui keeps a window after it was last shown, so finding it is not enough: Active tells
        // whether it was shown this frame.
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        if (!tooltip || !tooltip->Active)
            return false;
        float width = tooltip->DC.CursorMaxPos.x - tooltip->DC.CursorStartPos.x;
        // The message is recognised by the width of the window's contents, with a pixel allowed
        // for rounding.
        return std::fabs(width - ImGui::CalcTextSize(text.c_str()).x) < 1.0f;
    };
    Set("|local x = y\nprint(x)");
    // Columns 10 to 11 are the y in "local x = y".
    editor.addSquiggle({ 0, 10 }, { 0, 11 }, 0xFF0000FF, "unknown global 'y'", TextEditor::SquiggleStyle::Wave);
    editor.addSquiggle({ 0, 0 }, { 0, 5 }, 0xFF0000FF, "", TextEditor::SquiggleStyle::Fill);
    editor.addMarker(1, 0xFF00FF00, 0, "breakpoint", "");
    Frame([&] { io().MousePos = At({ 0, 10 }); });
    Frame();
    EXPECT_TRUE(tooltipShows("unknown global 'y'"));
    // A squiggle without a message shows no tooltip.
    Frame([&] { io().MousePos = At({ 0, 2 }); });
    Frame();
    ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    // Either is fine: no such window, or the one left over from the hover above but no longer
    // active.
    EXPECT_FALSE(tooltip && tooltip->Active);
    // The marker's line-number tooltip over its line number.
    Frame([&] { io().MousePos = LineNumber(1); });
    Frame();
    EXPECT_TRUE(tooltipShows("breakpoint"));
}

TEST_F(EditorInput, ADecoratorsButtonTakesClicksWhileTheEditorHasTheKeyboard)
{
    editor.decoratorWidth = 2;
    int clicks = 0;
    editor.decorator = [&](TextEditor::Decorator const& d) {
        if (ImGui::InvisibleButton("breakpoint", ImVec2(d.width, d.height)))
            ++clicks;
    };
    Set("|a\nb");
    // The click point below is built from the view's measurements, which a frame has to fill in
    // first.
    Frame();
    auto const& v = editor.view();
    ImVec2 point(v.windowLeft + v.decoratorLeft + v.glyphWidth, v.originY + 1.5f * v.lineHeight);
    Click(point);
    EXPECT_EQ(clicks, 1);
    // The keys are the editor's again afterwards, Escape and Tab included.
    Set("|a\n|b");
    Press(0, Key::Escape);
    Press(0, Key::Tab);
    // Escape dropped the second caret and Tab then typed at the first. Had ImGui's keyboard
    // navigation kept the keys, both carets would remain and no tab would be there.
    EXPECT_EQ(Shown(), "\t|a\nb");
}

TEST_F(EditorInput, KeyboardNavigationReachesAndOutlinesTheEditor)
{
    // The outline goes into the parent window's draw list, not the editor's own, so it is looked
    // for in "host" by its colour.
    auto outlined = [] {
        ImU32 colour = ImGui::GetColorU32(ImGuiCol_NavHighlight);
        ImGuiWindow* host = ImGui::FindWindowByName("host");
        for (ImDrawVert const& vertex : host->DrawList->VtxBuffer)
            if (vertex.col == colour)
                return true;
        return false;
    };
    Set("|a");
    // With the keyboard and navigation shown, the editor draws the outline around itself.
    ImGui::GetCurrentContext()->NavDisableHighlight = false;
    Frame();
    EXPECT_TRUE(outlined());
    // Without the keyboard it is an item navigation can land on.
    Frame([] { ImGui::GetIO().MousePos = ImVec2(700, 500); });
    // Takes the focus from all windows, and with it the keyboard from the editor.
    ImGui::SetWindowFocus(nullptr);
    Frame();
    Frame();
    EXPECT_FALSE(outlined());
    ImGuiWindow* child = nullptr;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (window->ParentWindow && std::string(window->ParentWindow->Name) == "host")
            child = window;
    ASSERT_NE(child, nullptr);
    // The bit for the main layer is set when the window has submitted something navigation can
    // reach there.
    EXPECT_TRUE(child->DC.NavLayersActiveMask & (1 << ImGuiNavLayer_Main));
}

namespace {

// Vertices of the editor's child window drawn in `colour` this frame.
int VerticesIn(uint32_t colour)
{
    // Colours are compared whole, alpha included, so a caller has to pass the exact colour as
    // drawn.
    int count = 0;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (!window->ParentWindow || std::string(window->ParentWindow->Name) != "host")
            continue;
        for (ImDrawVert const& vertex : window->DrawList->VtxBuffer)
            count += vertex.col == colour;
    }
    return count;
}

}

TEST_F(EditorInput, CurrentLineBandsCursorsAndMinimapBox)
{
    // A cursor colour no glyph has.
    editor.palette()[11] = 0xFF123456;
    // The drawing colours are read only after this call, so that they take in the palette entry
    // changed above.
    editor.updatePalette(1.0f);
    uint32_t band = editor.drawingColours()[22];
    uint32_t cursor = editor.drawingColours()[11];
    // Two cursors on one line: one band (a filled rectangle, four corners).
    Set("|a|b\nc");
    EXPECT_EQ(VerticesIn(band), 4);
    Set("|ab\n|c");
    EXPECT_EQ(VerticesIn(band), 8);
    // A selection anywhere: no band for any cursor.
    Set("«a|b\n|c");
    EXPECT_EQ(VerticesIn(band), 0);

    // Blinking: steady for the first 0.3 seconds, then 0.8 on and 0.4 off; steady when the
    // library's blinking is off.
    Set("|ab");
    for (int i = 0; i < 60; ++i) // 1.0 s: blink timer at 0.7, in its on phase
        Frame();
    EXPECT_EQ(VerticesIn(cursor), 4);
    for (int i = 0; i < 24; ++i) // 1.4 s: 1.1 modulo 1.2, in its off phase
        Frame();
    EXPECT_EQ(VerticesIn(cursor), 0);
    // One frame later the blink timer is still in its off phase, at about 1.12 of 1.2, so a
    // visible cursor can only come from this setting.
    io().ConfigInputTextCursorBlink = false;
    Frame();
    EXPECT_EQ(VerticesIn(cursor), 4);
    io().ConfigInputTextCursorBlink = true;

    // A text shorter than the view: the minimap shows from its top, with no view box.
    editor.setShowMiniMap(true);
    Set("|local a = 1\nlocal b = 2");
    Frame();
    EXPECT_EQ(editor.view().firstMiniMapRow, 0u);
    uint32_t box = editor.drawingColours()[0];
    // The box is drawn with 0.15 of the colour's alpha, cut to a whole number: an alpha of 255
    // becomes 38. The other three bytes stay as they are.
    box = (box & 0x00FFFFFF) | (uint32_t(float(box >> 24) * 0.15f) << 24);
    EXPECT_EQ(VerticesIn(box), 0);
}

TEST_F(EditorInput, CaretPastTheRightEdgeScrollsSoTwoColumnsStayBeyondIt)
{
    Set("|" + std::string(400, 'x'));
    for (int i = 0; i < 200; ++i)
        Press(0, Key::RightArrow);
    Frame();
    auto const& v = editor.view();
    // The caret at column 200, two columns short of the view's right edge.
    EXPECT_NEAR(v.scrollX, (200 + 2) * v.glyphWidth - v.visibleWidth, 1.0f);
    // Back at column 0 the view has to return all the way to its left edge.
    Press(0, Key::Home);
    Frame();
    EXPECT_EQ(v.scrollX, 0.0f);
}

TEST_F(EditorInput, AClickOnAFoldMarkerFoldsAndUnfolds)
{
    editor.setLanguage(&TextEditor::Language::Lua());
    editor.setFolding(true);
    Set("|call(\n  1,\n  2\n)\nrest");
    Frame();
    auto const& lines = editor.document().lines;
    // States as this test meets them: 0 is a line that can be folded and is open, 1 the same line
    // folded, 2 an ordinary visible line, 3 a line hidden in a fold.
    ASSERT_EQ(lines[0].foldState, 0);
    auto const& v = editor.view();
    // In the fold column, halfway down the first row's text.
    ImVec2 marker(v.windowLeft + v.foldColumn, v.originY + v.fontSize * 0.5f);
    Frame([&] { io().MousePos = marker; });
    Click(marker);
    Frame();
    EXPECT_EQ(lines[0].foldState, 1);
    EXPECT_EQ(lines[1].foldState, 3);
    // The closing bracket's line is hidden along with the arguments; the fold ends before "rest".
    EXPECT_EQ(lines[3].foldState, 3);
    EXPECT_EQ(lines[4].foldState, 2);
    // Folded, "rest" is the second row.
    EXPECT_EQ(editor.rows().rows[1].line, 4u);
    // The same point still hits the marker, because folding hides rows below the first line and
    // leaves that line in place.
    Click(marker);
    Frame();
    EXPECT_EQ(lines[0].foldState, 0);
    EXPECT_EQ(lines[1].foldState, 2);
}
