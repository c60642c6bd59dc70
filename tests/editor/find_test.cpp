// The editor's text search and its find and replace bar: the search itself as a table (wrap
// round, case, whole word, line breaks in the pattern), find, find all and the occurrence keys
// on marked texts, the replace commands as single undo steps, and the bar driven through a
// headless Dear ImGui context (Ctrl+F, typing in its field, Ctrl+G, Escape, its buttons).

#include "editor/editor_input.h"
#include "editor/marked_text.h"
#include "editor/text_editor.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

struct FindCase {
    char const* name;
    std::string text;
    DocPos start;
    std::string pattern;
    bool matchCase;
    bool wholeWord;
    bool found;
    DocPos from, to;
};

TEST(EditorFind, SearchTable)
{
    std::vector<FindCase> const cases = {
        { "first match from the start", "abc abc", { 0, 0 }, "abc", true, false, true, { 0, 0 }, { 0, 3 } },
        { "the start itself is a candidate", "abc abc", { 0, 4 }, "abc", true, false, true, { 0, 4 }, { 0, 7 } },
        { "wraps round the end", "abc abc", { 0, 5 }, "abc", true, false, true, { 0, 0 }, { 0, 3 } },
        { "case-insensitive, beyond ASCII", "xx äb", { 0, 0 }, "ÄB", false, false, true, { 0, 3 }, { 0, 5 } },
        { "case-sensitive misses", "xx äb", { 0, 0 }, "ÄB", true, false, false, {}, {} },
        { "case-insensitive lowers the text too", "HELLO", { 0, 0 }, "hello", false, false, true, { 0, 0 }, { 0, 5 } },
        { "whole word: not inside a longer word", "abc", { 0, 0 }, "ab", true, true, false, {}, {} },
        { "whole word: a word on its own", "x ab y", { 0, 0 }, "ab", true, true, true, { 0, 2 }, { 0, 4 } },
        { "whole word skips a partial match", "abc ab", { 0, 0 }, "ab", true, true, true, { 0, 4 }, { 0, 6 } },
        { "a line break in the pattern", "ab\ncd", { 0, 0 }, "b\nc", true, false, true, { 0, 1 }, { 1, 1 } },
        { "a line break never whole-word", "ab\ncd", { 0, 0 }, "ab\ncd", true, true, false, {}, {} },
        { "a line break not after the last line", "ab", { 0, 0 }, "b\n", true, false, false, {}, {} },
        { "a later line", "one\ntwo\nthree", { 0, 2 }, "th", true, false, true, { 2, 0 }, { 2, 2 } },
        { "no match anywhere", "abc", { 0, 1 }, "z", true, false, false, {}, {} },
        { "an empty pattern matches nothing", "abc", { 0, 0 }, "", true, false, false, {}, {} },
        { "longer than the text", "ab", { 0, 0 }, "abc", true, false, false, {}, {} },
    };
    for (FindCase const& c : cases) {
        TextEditor editor;
        editor.setText(c.text);
        DocPos s { 9, 9 }, e { 9, 9 };
        bool found = editor.document().find(c.start, c.pattern, c.matchCase, c.wholeWord, s, e);
        EXPECT_EQ(found, c.found) << c.name;
        if (found && c.found) {
            EXPECT_EQ(s, c.from) << c.name;
            EXPECT_EQ(e, c.to) << c.name;
        }
    }
}

struct CommandCase {
    char const* name;
    std::string before;
    std::function<void(TextEditor&)> act;
    std::string after;
};

TEST(EditorFind, FindCommandsOnMarkedTexts)
{
    std::vector<CommandCase> const cases = {
        { "find next selects the match after the cursor", "|abc abc", [](TextEditor& e) { e.findNext("abc", true, false); },
            "«abc| abc" },
        { "find next from a match goes on", "«abc| abc", [](TextEditor& e) { e.findNext("abc", true, false); }, "abc «abc|" },
        { "find next wraps round", "abc «abc|", [](TextEditor& e) { e.findNext("abc", true, false); }, "«abc| abc" },
        { "no match keeps the main cursor, collapsed", "«ab| x |c", [](TextEditor& e) { e.findNext("zz", true, false); },
            "ab| x c" },
        { "find all: one cursor per match", "|a b a b a", [](TextEditor& e) { e.findAll("a", true, false); },
            "«a| b «a| b «a|" },
        { "find all never overlaps", "|aaa", [](TextEditor& e) { e.findAll("aa", true, false); }, "«aa|a" },
        { "find all with no match", "«a|b", [](TextEditor& e) { e.findAll("z", true, false); }, "a|b" },
        { "ctrl+d adds the next occurrence", "«foo| bar foo", [](TextEditor& e) { e.addNextOccurrence(false); },
            "«foo| bar «foo|" },
        { "ctrl+d again adds nothing new", "«foo| bar «foo|",
            [](TextEditor& e) {
                e.addNextOccurrence(false);
                e.addNextOccurrence(false);
            },
            "«foo| bar «foo|" },
        { "ctrl+d is case-sensitive", "«ab| AB ab", [](TextEditor& e) { e.addNextOccurrence(false); }, "«ab| AB «ab|" },
        { "ctrl+alt+d: whole words only", "«ab| abc ab", [](TextEditor& e) { e.addNextOccurrence(true); }, "«ab| abc «ab|" },
        { "select all occurrences", "x «ab| ab", [](TextEditor& e) { e.selectAllOccurrences(false); }, "x «ab| «ab|" },
    };
    for (CommandCase const& c : cases) {
        TextEditor editor;
        Place(editor, c.before);
        c.act(editor);
        editor.cursors().normalize(editor.document());
        EXPECT_EQ(Show(editor, editor.cursors()), c.after) << c.name;
    }
}

TEST(EditorFind, ReplacesAreSingleUndoSteps)
{
    TextEditor editor;
    // A selection that isn't a match is replaced all the same, then the next match selected.
    Place(editor, "«zz| foo foo");
    editor.replaceSelection("x");
    EXPECT_EQ(Show(editor, editor.cursors()), "x| foo foo");
    editor.undo();
    EXPECT_EQ(editor.getText(), "zz foo foo");

    // A later cursor moves with the change.
    Place(editor, "«ab| cd «ef|");
    editor.cursors().currentIndex = 0;
    editor.replaceSelection("longer");
    EXPECT_EQ(Show(editor, editor.cursors()), "longer| cd «ef|");

    // replaceRange leaves one cursor after the new text.
    Place(editor, "one| two| three");
    editor.replaceRange({ 0, 4 }, { 0, 7 }, "2");
    EXPECT_EQ(Show(editor, editor.cursors()), "one 2| three");
    editor.undo();
    EXPECT_EQ(editor.getText(), "one two three");

    // Replace All of three matches is undone by one undo.
    Place(editor, "|a-a-a");
    editor.findText = "a";
    editor.replaceText = "bb";
    uint64_t steps = editor.transactions().next;
    editor.replaceAll();
    EXPECT_EQ(editor.getText(), "bb-bb-bb");
    EXPECT_EQ(editor.transactions().next, steps + 1);
    editor.undo();
    EXPECT_EQ(editor.getText(), "a-a-a");

    // Replace with no selection: the next match first, replaced, then the one after selected.
    Place(editor, "|a-a-a");
    editor.findText = "a";
    editor.replaceText = "c";
    editor.replaceFromBar();
    EXPECT_EQ(Show(editor, editor.cursors()), "c-«a|-a");

    // With no selection and no match anywhere, Replace changes nothing (rather than typing the
    // replacement in at the cursor).
    Place(editor, "ab|c");
    editor.findText = "zz";
    editor.replaceText = "x";
    steps = editor.transactions().next;
    editor.replaceFromBar();
    EXPECT_EQ(editor.getText(), "abc");
    EXPECT_EQ(editor.transactions().next, steps);

    // With no match, Replace All changes nothing and leaves no undo step.
    Place(editor, "ab|c");
    editor.findText = "zz";
    steps = editor.transactions().next;
    editor.replaceAll();
    EXPECT_EQ(editor.getText(), "abc");
    EXPECT_EQ(editor.transactions().next, steps);
}

TEST(EditorFind, OpenFindTakesTheFindTextFromTheMainCursor)
{
    TextEditor editor;
    Place(editor, "alpha «be|ta");
    editor.openFind();
    EXPECT_EQ(editor.findText, "be");
    EXPECT_TRUE(editor.findBarOpen);
    EXPECT_TRUE(editor.focusFind);
    // A selection over several lines leaves the find text as it was.
    Place(editor, "«a\nb|");
    editor.openFind();
    EXPECT_EQ(editor.findText, "be");
    // No selection: the identifier under the cursor.
    Place(editor, "x = some|Name + 1");
    editor.openFind();
    EXPECT_EQ(editor.findText, "someName");
    // Nothing under the cursor keeps the text.
    Place(editor, "a = | + 1");
    editor.openFind();
    EXPECT_EQ(editor.findText, "someName");
}

class EditorFindBar : public EditorInput {
protected:
    // The bar's child window, once it has been drawn.
    ImGuiWindow* Bar() const
    {
        ImGuiContext& g = *GImGui;
        for (ImGuiWindow* window : g.Windows)
            if (std::string(window->Name).find("/find-replace") != std::string::npos && window->Active)
                return window;
        return nullptr;
    }
};

TEST_F(EditorFindBar, CtrlFTypingCtrlGAndEscape)
{
    Set("|abc abc\nabc");
    Press(Mod::Ctrl, Key::F);
    Frame();
    EXPECT_TRUE(editor.findBarOpen);
    ASSERT_NE(Bar(), nullptr);
    // The find field has the keyboard: typing selects the first match as the text grows.
    Type(U"ab");
    EXPECT_EQ(editor.findText, "ab");
    EXPECT_EQ(Shown(), "«ab|c abc\nabc");
    Type(U"c");
    EXPECT_EQ(Shown(), "«abc| abc\nabc");
    // Ctrl+G in the bar: the next match, and the keyboard goes back to the text.
    Press(Mod::Ctrl, Key::G);
    Frame();
    EXPECT_EQ(Shown(), "abc «abc|\nabc");
    EXPECT_TRUE(editor.view().focused);
    // Ctrl+G in the text goes on, wrapping round.
    Press(Mod::Ctrl, Key::G);
    EXPECT_EQ(Shown(), "abc abc\n«abc|");
    Press(Mod::Ctrl, Key::G);
    EXPECT_EQ(Shown(), "«abc| abc\nabc");
    // Ctrl+Shift+F: every match.
    Press(Mod::Ctrl | Mod::Shift, Key::F);
    EXPECT_EQ(Shown(), "«abc| «abc|\n«abc|");
    // Escape closes the bar first, then drops the extra cursors.
    Press(0, Key::Escape);
    EXPECT_FALSE(editor.findBarOpen);
    EXPECT_EQ(editor.cursors().cursors.size(), 3u);
    Press(0, Key::Escape);
    EXPECT_EQ(editor.cursors().cursors.size(), 1u);
    // The bar keeps its text for the next opening with nothing under the cursor.
    Set("x = |");
    Press(Mod::Ctrl, Key::F);
    Frame();
    EXPECT_EQ(editor.findText, "abc");
}

TEST_F(EditorFindBar, ClearingTheFieldPutsTheCursorAtTheStart)
{
    Set("ab ab|");
    Press(Mod::Ctrl, Key::F);
    Frame();
    Type(U"b");
    EXPECT_EQ(Shown(), "a«b| ab");
    Press(0, Key::Backspace);
    EXPECT_EQ(editor.findText, "");
    EXPECT_EQ(Shown(), "|ab ab");
    // No match collapses the main cursor's selection.
    Type(U"z");
    EXPECT_EQ(Shown(), "|ab ab");
}

TEST_F(EditorFindBar, ReadOnlyHasNoReplaceRowAndTheOffOptionStaysOff)
{
    editor.readOnly = true;
    Set("|ab");
    Press(Mod::Ctrl, Key::F);
    Frame();
    ImGuiWindow* bar = Bar();
    ASSERT_NE(bar, nullptr);
    float readOnlyHeight = bar->Size.y;
    Press(0, Key::Escape);
    Frame();
    editor.readOnly = false;
    Press(Mod::Ctrl, Key::F);
    Frame();
    bar = Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(bar->Size.y, readOnlyHeight + ImGui::GetFrameHeight() - 1);
    // Without findReplace the keys do nothing.
    Press(0, Key::Escape);
    editor.findReplace = false;
    Press(Mod::Ctrl, Key::F);
    Frame();
    EXPECT_FALSE(editor.findBarOpen);
}

}
