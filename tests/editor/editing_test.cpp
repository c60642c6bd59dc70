// The script editor's editing operations as a table of scenarios: a text with its cursors, the
// operations, and the text and cursors they leave. Every row is then undone step by step back
// to where it started and redone to where it ended.
//
// Cursors are written into the text as marked_text.h describes.
#include "editor/marked_text.h"
#include "editor/text_editor.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>


namespace {

// Both clipboard hooks are lambdas without captures, as ImGui takes plain function pointers, so
// the string they share has to live outside the fixture. It therefore outlasts each test and has
// to be emptied or set before it is read.
std::string g_clipboard;

// A Dear ImGui context whose clipboard hook is a string of the test's own.
class EditorEditing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new context becomes the current one only when none is, which holds here because
        // TearDown destroys the last one. The editors are made inside the test bodies, so they
        // start after this and are gone before the context is.
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Without a settings file, no window state is read from or written to the working
        // directory, and one run can't affect the next.
        io.IniFilename = nullptr;
        io.SetClipboardTextFn = [](void*, char const* text) { g_clipboard = text; };
        // The pointer is into g_clipboard itself and holds only until the string is next changed.
        io.GetClipboardTextFn = [](void*) { return g_clipboard.c_str(); };
        g_clipboard.clear();
    }
    void TearDown() override { ImGui::DestroyContext(m_context); }
    ImGuiContext* m_context = nullptr;
};

using Op = std::function<void(TextEditor&)>;

// Builds an operation to run later. The character is captured by value because the operation runs
// long after this call has returned.
Op Type(char32_t c)
{
    return [c](TextEditor& e) { e.insertCharacter(c); };
}

// One row of the table, filled in by position. The last three members have defaults, so a plain
// row stops at `steps`, while a row that needs `setUp` has to write `{}, {}` for the two clipboard
// members first.
struct Scenario {
    char const* name;
    // The guillemet is a selection's fixed end and the bar its caret: "«ab|" is selected forwards,
    // "|ab»" backwards, and a bar alone is an empty cursor.
    std::string before;
    std::vector<Op> ops;
    std::string after;
    // Compared with the editor's whole transaction count, not with a difference, so it relies on a
    // new editor for each row and on Place leaving no step behind. It can be lower than the number
    // of operations: typing "(" and then ")" leaves one step, since the second only moves past the
    // closer.
    uint64_t steps;          // undo steps the operations leave
    std::string clipboardIn = {};
    // Checked only when it isn't empty, so a row that leaves it out says nothing about the
    // clipboard.
    std::string clipboardOut = {};
    // Runs before the text is placed, so the language and options are already set when the text
    // arrives.
    std::function<void(TextEditor&)> setUp = {};
};

}

TEST_F(EditorEditing, ScenariosAndTheirUndo)
{
    auto overwrite = [](TextEditor& e) { e.overwrite = true; };
    // The comment rows need a language, since it supplies the "--" prefix; without one
    // toggleComments leaves the text alone, which a row below checks too.
    auto lua = [](TextEditor& e) { e.setLanguage(&TextEditor::Language::Lua()); };
    auto spaces = [](TextEditor& e) { e.setInsertSpaces(true); };
    // Rows that set no tab size rely on a default of four columns: six leading spaces unindent to
    // two. The column rows work the same way with the caret: from column 4 it is held to 2 on the
    // line "ab" and returns to 4 on the next long line, but a move left in between makes 1 the
    // column to keep. Two bare cursors on one line copy that line twice, and pasted text goes in
    // whole at each cursor rather than being shared out line by line.
    std::vector<Scenario> const scenarios = {
        // Typing, with several cursors and the later-cursor rule.
        { "letter at two lines", "a\n|b\nc\n|d", { Type('x') }, "a\nx|b\nc\nx|d", 1 },
        { "letter at two places on a line", "a|b|c", { Type('x') }, "ax|bx|c", 1 },
        { "letter replaces selections", "«ab| «cd|", { Type('x') }, "x| x|", 1 },
        { "two characters two steps", "|", { Type('a'), Type('b') }, "ab|", 2 },
        { "welsh letter", "|", { Type(U'ŵ') }, "ŵ|", 1 },
        // Auto-closing.
        { "bracket closes", "|", { Type('(') }, "(|)", 1 },
        { "closer steps over", "|", { Type('('), Type(')') }, "()|", 1 },
        { "closer after other typing", "|", { Type('('), Type('x'), Type(')') }, "(x)|)", 3 },
        { "quote wraps selection", "«abc|", { Type('"') }, "\"«abc|\"", 1 },
        { "bracket wraps backward selection", "|abc»", { Type('[') }, "[«abc|]", 1 },
        { "brackets at two cursors", "|\n|", { Type('{') }, "{|}\n{|}", 1 },
        { "no closing while overwriting", "|", { Type('(') }, "(|", 1, {}, {}, overwrite },
        // Overwrite.
        { "overwrite at line end appends", "ab|", { Type('x') }, "abx|", 1, {}, {}, overwrite },
        { "overwrite in the middle", "a|bc", { Type('x') }, "ax|c", 1, {}, {}, overwrite },
        { "overwrite a selection", "«ab|c", { Type('x') }, "x|c", 1, {}, {}, overwrite },
        { "overwrite two cursors on a line", "|ab|cd", { Type('x') }, "x|bx|d", 1, {}, {}, overwrite },
        // Enter.
        { "enter keeps the indent", "  a|", { Type('\n') }, "  a\n  |", 1 },
        { "enter between braces", "    {|}", { Type('\n') }, "    {\n    \t|\n    }", 1 },
        { "enter between braces with spaces", "{|}", { Type('\n') }, "{\n    |\n}", 1, {}, {}, spaces },
        { "enter after a bracket adds no tab", "f(|)", { Type('\n') }, "f(\n|)", 1 },
        { "enter drops the blanks after the caret", "a|   b", { Type('\n') }, "a\n|b", 1 },
        { "enter replaces a selection", "«ab|c", { Type('\n') }, "\n|c", 1 },
        { "enter without auto-indent", "  a|", { Type('\n') }, "  a\n|", 1, {}, {}, [](TextEditor& e) { e.autoIndent = false; } },
        // Backspace and Delete.
        { "backspace", "ab|c", { [](TextEditor& e) { e.backspace(false); } }, "a|c", 1 },
        { "backspace joins lines", "a\n|b", { [](TextEditor& e) { e.backspace(false); } }, "a|b", 1 },
        { "backspace by word", "one two|", { [](TextEditor& e) { e.backspace(true); } }, "one |", 1 },
        { "backspace at the start changes nothing", "|ab", { [](TextEditor& e) { e.backspace(false); } }, "|ab", 0 },
        { "delete at the end changes nothing", "ab|", { [](TextEditor& e) { e.deleteForward(false); } }, "ab|", 0 },
        { "delete at two cursors", "|ab|cd", { [](TextEditor& e) { e.deleteForward(false); } }, "|b|d", 1 },
        { "delete a selection", "a«bc|d", { [](TextEditor& e) { e.deleteForward(false); } }, "a|d", 1 },
        // Line operations.
        { "delete lines at column 0", "a\n|b\nc", { [](TextEditor& e) { e.deleteLines(); } }, "a\n|c", 1 },
        { "delete lines keeps the line a selection ends at", "«a\nb\n|c", { [](TextEditor& e) { e.deleteLines(); } }, "|c", 1 },
        { "delete the last line", "a\n|b", { [](TextEditor& e) { e.deleteLines(); } }, "a\n|", 1 },
        { "line above", "a\nb|c", { [](TextEditor& e) { e.insertLineAbove(); } }, "a\n|\nbc", 1 },
        { "line below", "a|b\nc", { [](TextEditor& e) { e.insertLineBelow(); } }, "ab\n|\nc", 1 },
        { "line below the last", "a|b", { [](TextEditor& e) { e.insertLineBelow(); } }, "ab\n|", 1 },
        { "indent lines", "«a\n\nb|", { [](TextEditor& e) { e.indentLines(); } }, "\t«a\n\n\tb|", 1 },
        { "indent with spaces", "a|", { [](TextEditor& e) { e.indentLines(); } }, "    a|", 1, {}, {}, spaces },
        { "unindent spaces", "      |x", { [](TextEditor& e) { e.unindentLines(); } }, "  |x", 1 },
        { "unindent a tab only", "\t  x|", { [](TextEditor& e) { e.unindentLines(); } }, "  x|", 1 },
        { "unindent nothing", "x|", { [](TextEditor& e) { e.unindentLines(); } }, "x|", 0 },
        { "move the last line up", "a\nb\n|c", { [](TextEditor& e) { e.moveLinesUp(); } }, "a\n|c\nb", 1 },
        { "move a line up", "a\n«b|\nc", { [](TextEditor& e) { e.moveLinesUp(); } }, "«b|\na\nc", 1 },
        { "move the first line up does nothing", "|a\nb", { [](TextEditor& e) { e.moveLinesUp(); } }, "|a\nb", 0 },
        { "move a line down to the end", "a\n|b\nc", { [](TextEditor& e) { e.moveLinesDown(); } }, "a\nc\n|b", 1 },
        { "move two lines down", "«a\nb|\nc", { [](TextEditor& e) { e.moveLinesDown(); } }, "c\n«a\nb|", 1 },
        { "move the last line down does nothing", "a\n|b", { [](TextEditor& e) { e.moveLinesDown(); } }, "a\n|b", 0 },
        { "two cursors on one line move it once", "a\n|b|\nc", { [](TextEditor& e) { e.moveLinesUp(); } }, "|b|\na\nc", 1 },
        // Comments.
        { "comment after the indent", "  x = 1|", { [](TextEditor& e) { e.toggleComments(); } }, "  -- x = 1|", 1, {}, {}, lua },
        { "comment and back", "  x = 1|", { [](TextEditor& e) { e.toggleComments(); }, [](TextEditor& e) { e.toggleComments(); } }, "  x = 1|", 2, {}, {}, lua },
        { "uncomment without a space", "--x|", { [](TextEditor& e) { e.toggleComments(); } }, "x|", 1, {}, {}, lua },
        { "uncomment a bare comment", "--|", { [](TextEditor& e) { e.toggleComments(); } }, "|", 1, {}, {}, lua },
        { "uncomment a comment and a space", "-- |", { [](TextEditor& e) { e.toggleComments(); } }, "|", 1, {}, {}, lua },
        { "mixed lines come out mixed", "«a\n-- b\n|", { [](TextEditor& e) { e.toggleComments(); } }, "-- «a\nb\n|", 1, {}, {}, lua },
        { "blanks only get it at the end", "  |", { [](TextEditor& e) { e.toggleComments(); } }, "  -- |", 1, {}, {}, lua },
        { "no comment without a language", "x|", { [](TextEditor& e) { e.toggleComments(); } }, "x|", 0 },
        // The clipboard.
        { "copy a word and a whole line", "«ab| cd\nef|gh", { [](TextEditor& e) { e.copy(); } }, "«ab| cd\nef|gh", 0, {}, "ab\nefgh" },
        { "copy the caret's line", "a|b\nc", { [](TextEditor& e) { e.copy(); } }, "a|b\nc", 0, {}, "ab\n" },
        { "copy two cursors on one line", "|a|b", { [](TextEditor& e) { e.copy(); } }, "|a|b", 0, {}, "ab\nab\n" },
        { "cut without a selection deletes nothing", "a|b", { [](TextEditor& e) { e.cut(); } }, "a|b", 0, {}, "ab\n" },
        { "cut a selection", "a«bc|d", { [](TextEditor& e) { e.cut(); } }, "a|d", 1, {}, "bc" },
        { "paste two lines at three cursors", "|a\n|b\n|c", { [](TextEditor& e) { e.paste(); } }, "x\ny|a\nx\ny|b\nx\ny|c", 1, "x\ny" },
        { "paste over a selection", "«ab|c", { [](TextEditor& e) { e.paste(); } }, "z|c", 1, "z" },
        { "paste an emoji whole", "|", { [](TextEditor& e) { e.paste(); } }, "a😀b|", 1, "a😀b" },
        { "paste nothing", "a|", { [](TextEditor& e) { e.paste(); } }, "a|", 0, "" },
        // Cursor moves (no undo steps).
        { "up through a short line keeps the column", "abcdef\nab\nabcd|ef", { [](TextEditor& e) { e.moveUp(1, false); }, [](TextEditor& e) { e.moveUp(1, false); } }, "abcd|ef\nab\nabcdef", 0 },
        { "left in between forgets the column", "abcdef\nab\nabcd|ef", { [](TextEditor& e) { e.moveUp(1, false); }, [](TextEditor& e) { e.moveLeft(false, false); }, [](TextEditor& e) { e.moveUp(1, false); } }, "a|bcdef\nab\nabcdef", 0 },
        { "two cursors moved up together merge", "|a\n|b", { [](TextEditor& e) { e.moveUp(1, false); e.cursors().normalize(e.document()); } }, "|a\nb", 0 },
        { "down past the end goes to the end", "a|b\ncd", { [](TextEditor& e) { e.moveDown(5, false); } }, "ab\ncd|", 0 },
        { "shift+down selects", "a|b\ncd", { [](TextEditor& e) { e.moveDown(1, true); } }, "a«b\nc|d", 0 },
        { "home goes to column 0 and drops extra cursors", "  a|b\n  c|d", { [](TextEditor& e) { e.moveToLineStart(false); } }, "  ab\n|  cd", 0 },
        { "end", "|ab\ncd", { [](TextEditor& e) { e.moveToLineEnd(true); } }, "«ab|\ncd", 0 },
        { "right collapses a selection onto its end", "«ab|c", { [](TextEditor& e) { e.moveRight(false, false); } }, "ab|c", 0 },
        { "left collapses a selection onto its start", "a«bc|", { [](TextEditor& e) { e.moveLeft(false, false); } }, "a|bc", 0 },
        { "word right", "|one two", { [](TextEditor& e) { e.moveRight(false, true); } }, "one| two", 0 },
        { "select all", "a|b\ncd", { [](TextEditor& e) { e.selectAll(); } }, "«ab\ncd|", 0 },
        { "shift+click before a forward selection", "ab«cd|e", { [](TextEditor& e) { e.cursors().extendCurrentTo({ 0, 1 }); } }, "a|bcd»e", 0 },
        { "shift+click after a selection", "a«b|cde", { [](TextEditor& e) { e.cursors().extendCurrentTo({ 0, 4 }); } }, "a«bcd|e", 0 },
        { "cursor set past the end", "|ab\ncd", { [](TextEditor& e) { e.setCursorPosition({ 9, 9 }); } }, "ab\ncd|", 0 },
        { "cursor set past a line's end", "|ab\ncd", { [](TextEditor& e) { e.setCursorPosition({ 0, 9 }); } }, "ab|\ncd", 0 },
        { "grow to the word, then the brackets", "f(a|b)", { [](TextEditor& e) { e.growSelection(); }, [](TextEditor& e) { e.growSelection(); } }, "f«(ab)|", 0, {}, {}, lua },
        { "grow to the inside of the brackets", "f(«a|b)", { [](TextEditor& e) { e.growSelection(); } }, "f(«ab|)", 0, {}, {}, lua },
        { "shrink to the inside", "f«(ab)|", { [](TextEditor& e) { e.shrinkSelection(); } }, "f(«ab|)", 0, {}, {}, lua },
        { "next occurrence", "«ab| ab ab", { [](TextEditor& e) { e.addNextOccurrence(false); } }, "«ab| «ab| ab", 0 },
        { "every occurrence, whole words", "«ab| abc ab", { [](TextEditor& e) { e.selectAllOccurrences(true); } }, "«ab| abc «ab|", 0 },
    };
    // Each row gets an editor of its own, so options, undo steps and cursors can't leak from one
    // row into the next.
    for (Scenario const& s : scenarios) {
        SCOPED_TRACE(s.name);
        TextEditor editor;
        // Most rows leave this empty, and calling an empty std::function throws.
        if (s.setUp)
            s.setUp(editor);
        Place(editor, s.before);
        // Set for every row, even to nothing, because a copy or cut in an earlier row leaves its
        // text here.
        g_clipboard = s.clipboardIn;
        // A copy, as the operations move the editor's own cursors. Its positions only fit the
        // starting text, so it can be shown again only once the undos have brought that text back.
        TextEditor::Cursors const cursorsBefore = editor.cursors();
        std::string const textBefore = editor.getText();
        bool lastOpRecorded = false;
        for (Op const& op : s.ops) {
            // The count is read before the operation and again after update(), so a step recorded
            // in either call is credited to this operation. Only the last operation's answer
            // survives the loop.
            uint64_t stepsBefore = editor.transactions().next;
            op(editor);
            editor.update();
            lastOpRecorded = editor.transactions().next > stepsBefore;
        }
        EXPECT_EQ(Show(editor, editor.cursors()), s.after);
        EXPECT_EQ(editor.transactions().next, s.steps);
        if (!s.clipboardOut.empty())
            EXPECT_EQ(g_clipboard, s.clipboardOut);
        // Every row that changed the text goes back to its text and cursors, and forward
        // again (the cursors as the last change left them: moves are no undo steps).
        if (s.steps == 0) {
            // A row without steps may still move cursors, which the comparison with `after` has
            // covered. What is left to check is that the text is untouched, and there is nothing
            // to undo.
            EXPECT_EQ(editor.getText(), textBefore);
            continue;
        }
        std::string const textAfter = editor.getText();
        // Kept as a string, since the cursors and the text it is made from are both about to
        // change.
        std::string const shownAfter = Show(editor, editor.cursors());
        // Exactly as many undos as the row claims, so a wrong count in the table also shows up
        // here as text that doesn't match.
        for (uint64_t i = 0; i < s.steps; ++i)
            editor.undo();
        EXPECT_EQ(editor.getText(), textBefore);
        EXPECT_EQ(Show(editor, editor.cursors()), Show(editor, cursorsBefore));
        for (uint64_t i = 0; i < s.steps; ++i)
            editor.redo();
        EXPECT_EQ(editor.getText(), textAfter);
        // Redo can't bring back a cursor move made after the last recorded change. Typing "(" and
        // ")" ends at "()|", but the second key records nothing, so redo stops at "(|)" and
        // comparing the cursors would fail.
        if (lastOpRecorded)
            EXPECT_EQ(Show(editor, editor.cursors()), shownAfter);
    }
}

TEST_F(EditorEditing, OverlappingSelectionsMergeAndTouchingOnesStay)
{
    struct Case {
        char const* name;
        // Each pair is a fixed end and a caret, and each position a line and a column, both from
        // zero. The loop reads entries 0 and 1, so every case needs two cursors.
        std::vector<std::pair<DocPos, DocPos>> cursors;
        std::string after;
    };
    // Sharing an edge isn't overlap: 0 to 2 and 2 to 4 stay two selections, while 0 to 3 and 2 to
    // 5 become 0 to 5. An empty cursor on a selection's edge is absorbed by it. When the later
    // selection runs backwards, from 5 to 2, the merged one does too and its caret lands at 0.
    std::vector<Case> const cases = {
        { "same place", { { { 0, 1 }, { 0, 1 } }, { { 0, 1 }, { 0, 1 } } }, "a|bcdef" },
        { "inside another", { { { 0, 0 }, { 0, 5 } }, { { 0, 1 }, { 0, 3 } } }, "«abcde|f" },
        { "touching", { { { 0, 0 }, { 0, 2 } }, { { 0, 2 }, { 0, 4 } } }, "«ab|«cd|ef" },
        { "overlapping, caret at the end", { { { 0, 0 }, { 0, 3 } }, { { 0, 2 }, { 0, 5 } } }, "«abcde|f" },
        { "overlapping, the later one backwards", { { { 0, 0 }, { 0, 3 } }, { { 0, 5 }, { 0, 2 } } }, "|abcde»f" },
        { "empty cursor at a selection's start", { { { 0, 2 }, { 0, 2 } }, { { 0, 2 }, { 0, 4 } } }, "ab«cd|ef" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TextEditor editor;
        editor.setText("abcdef");
        auto& cursors = editor.cursors();
        // reset leaves a single empty cursor at the first position; moving only its caret on the
        // next line turns it into a selection.
        cursors.reset(c.cursors[0].first);
        cursors.cursors[0].caret = c.cursors[0].second;
        cursors.add(c.cursors[1].first, c.cursors[1].second);
        cursors.normalize(editor.document());
        EXPECT_EQ(Show(editor, cursors), c.after);
        // This works in both directions. With one cursor left, both indices have to be 0, as
        // anything else would point past the end. With two left, as in the touching case, at least
        // one index has to name the second cursor.
        EXPECT_EQ(cursors.cursors.size() == 1, cursors.mainIndex == 0 && cursors.currentIndex == 0);
        // The main and current cursors are recorded twice, as an index in the list and as a flag
        // on the cursor, and a merge has to keep the two in agreement.
        EXPECT_TRUE(cursors.cursors[cursors.mainIndex].main);
        EXPECT_TRUE(cursors.cursors[cursors.currentIndex].current);
    }
}

TEST_F(EditorEditing, PageMovesAtLeastOneRowWhateverTheView)
{
    TextEditor editor;
    editor.setText("a\nb\nc\nd");
    editor.update();
    // A view that has measured no rows yet (or fewer than three) still pages by one row.
    EXPECT_EQ(editor.pageRows(), 1u);
    editor.moveDown(editor.pageRows(), false);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(editor.cursors().cursors[0].caret, (DocPos { 1, 0 }));
}

TEST_F(EditorEditing, TabSizeZeroIsOne)
{
    TextEditor editor;
    // Zero is raised to one rather than refused. The unindent below then shows that a leading tab
    // still goes as a whole at that width.
    editor.setTabSize(0);
    EXPECT_EQ(editor.tabSize(), 1u);
    editor.setText("\tx");
    editor.update();
    editor.unindentLines();
    EXPECT_EQ(editor.getText(), "x");
}

TEST_F(EditorEditing, MarkersAndSquigglesAddedCompactedAndClamped)
{
    TextEditor editor;
    editor.setText("l0\nl1\nl2\nl3");
    // Two markers on one line: the second shows; the first goes at the next compaction.
    editor.addMarker(1, 0xFF0000FF, 0, "first", "");
    editor.addMarker(1, 0xFF00FF00, 0, "second", "");
    // markerRef counts from one, with 0 for no marker, so the second marker added gives 2. The
    // index into markers() is one less, as the lookups further down show.
    EXPECT_EQ(editor.document().lines[1].markerRef, 2u);
    // Three lines, then a deletion on the first: the other two keep their own.
    editor.addMarker(2, 1, 0, "two", "");
    editor.addMarker(99, 1, 0, "past the end means the last line", "");
    EXPECT_EQ(editor.document().lines[3].markerRef, 4u);
    editor.update();
    // The caret goes to the end of "l1", so the backspace changes that line and its marker is
    // dropped with the edit.
    editor.setCursorPosition({ 1, 2 });
    editor.backspace(false);
    editor.update();
    // Four were added; "first" was hidden by "second", and "second" went with the edited line.
    // This is an ASSERT because the lines below index into the list.
    ASSERT_EQ(editor.markers().size(), 2u);
    EXPECT_EQ(editor.document().lines[1].markerRef, 0u);
    EXPECT_EQ(editor.markers()[editor.document().lines[2].markerRef - 1].lineNumberTooltip, "two");
    EXPECT_EQ(editor.markers()[editor.document().lines[3].markerRef - 1].lineNumberTooltip, "past the end means the last line");

    editor.setText("local x = 1");
    editor.addSquiggle({ 0, 3 }, { 0, 3 }, 1, "empty", TextEditor::SquiggleStyle::Wave);
    EXPECT_TRUE(editor.squiggles().empty());
    editor.addSquiggle({ 0, 0 }, { 0, 99 }, 1, "whole line", TextEditor::SquiggleStyle::Wave);
    editor.addSquiggle({ 0, 6 }, { 5, 0 }, 2, "second half", TextEditor::SquiggleStyle::Fill);
    // This reference is for the checks just below. After the deletion the glyphs are fetched from
    // the document again, since an edit may replace what it refers to.
    auto const& glyphs = editor.document().lines[0].glyphs;
    EXPECT_EQ(glyphs[0].squiggle, 1u);
    EXPECT_EQ(glyphs[5].squiggle, 1u);
    EXPECT_EQ(glyphs[6].squiggle, 2u);
    EXPECT_EQ(glyphs.back().squiggle, 2u);
    // Deleting what the first covers alone drops it, and the second becomes number 1.
    editor.update();
    editor.setCursorPosition({ 0, 0 });
    // Extending from column 0 to 6 selects "local ", exactly the glyphs that still carry number 1,
    // so the backspace leaves that squiggle with nothing to cover.
    editor.moveTo({ 0, 6 }, true);
    editor.backspace(false);
    editor.update();
    ASSERT_EQ(editor.squiggles().size(), 1u);
    EXPECT_EQ(editor.squiggles()[0].message, "second half");
    // Squiggle numbers are positions in the list counted from one, so dropping an entry means
    // renumbering the glyphs as well as shortening the list.
    EXPECT_EQ(editor.document().lines[0].glyphs[0].squiggle, 1u);
    editor.clearSquiggles();
    editor.clearMarkers();
    EXPECT_TRUE(editor.squiggles().empty());
    // Clearing has to reset the glyphs too, or they would go on naming entries that no longer
    // exist.
    EXPECT_EQ(editor.document().lines[0].glyphs[0].squiggle, 0u);
}

TEST_F(EditorEditing, LineTextAndLines)
{
    TextEditor editor;
    // The final line break opens a third, empty line, which is why forEachLine below reports 0, 1
    // and 2.
    editor.setText("one\ntwo\n");
    EXPECT_EQ(editor.getLineText(1), "two");
    // A line past the end gives an empty string, so callers can't tell it from an empty line by
    // the result alone.
    EXPECT_EQ(editor.getLineText(7), "");
    std::vector<uint64_t> lines;
    editor.forEachLine([&](uint64_t line, uint64_t) { lines.push_back(line); });
    EXPECT_EQ(lines, (std::vector<uint64_t> { 0, 1, 2 }));
}
