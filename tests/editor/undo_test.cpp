// The editor's own undo history: each edit one transaction, undone and redone exactly with
// the cursors it began and ended with.
#include "editor/text_editor.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <random>

using DocPos = TextEditor::DocPos;

namespace {

// Anchor and caret are set together, so that no selection is left behind.
void placeCaret(TextEditor& editor, DocPos at)
{
    auto& cursor = editor.cursors().cursors.at(0);
    cursor.anchor = cursor.caret = at;
    cursor.changed = true;
}

// Types one piece of text at the caret as one transaction, as typing a character does.
void type(TextEditor& editor, std::string const& text)
{
    auto transaction = editor.beginTransaction(false);
    DocPos end = editor.insertTextAt(*transaction, editor.cursors().cursors[0].caret, text);
    // The caret moves before the transaction ends, because the cursors at that moment are the ones
    // redo brings back.
    placeCaret(editor, end);
    editor.endTransaction(transaction);
}

}

TEST(EditorUndo, TypedCharactersUndoOneByOne)
{
    TextEditor editor;
    type(editor, "a");
    type(editor, "b");
    editor.undo();
    EXPECT_EQ(editor.getText(), "a");
    EXPECT_EQ(editor.cursors().cursors[0].caret, (DocPos { 0, 1 }));
    editor.undo();
    EXPECT_EQ(editor.getText(), "");
    EXPECT_EQ(editor.cursors().cursors[0].caret, (DocPos { 0, 0 }));
    // There is nothing left to undo, so this call has no effect and next stays at 0.
    editor.undo();
    EXPECT_EQ(editor.transactions().next, 0u);
    editor.redo();
    editor.redo();
    EXPECT_EQ(editor.getText(), "ab");
    EXPECT_EQ(editor.cursors().cursors[0].caret, (DocPos { 0, 2 }));
    // Version counts every step that did something: two edits, two undos and two redos. The third
    // undo is not among them.
    EXPECT_EQ(editor.transactions().version, 6u);
}

TEST(EditorUndo, NewEditAfterUndoDropsTheRedoTail)
{
    TextEditor editor;
    type(editor, "a");
    type(editor, "b");
    editor.undo();
    // The history holds "a" and an undone "b". The new edit takes the place of "b", so the list
    // still has two entries.
    type(editor, "c");
    EXPECT_EQ(editor.getText(), "ac");
    uint64_t version = editor.transactions().version;
    // Nothing lies ahead to redo, so the text and the version must both stay as they are.
    editor.redo();
    EXPECT_EQ(editor.getText(), "ac");
    EXPECT_EQ(editor.transactions().list.size(), 2u);
    EXPECT_EQ(editor.transactions().version, version);
}

// One edit is undone first, to leave something to redo. A transaction without changes must not
// drop it, so next stays 1, the list keeps two entries and redo still brings back "c".
TEST(EditorUndo, EmptyDeletionRecordsNothing)
{
    TextEditor editor;
    type(editor, "ab");
    type(editor, "c");
    editor.undo();
    auto const& history = editor.transactions();
    uint64_t version = history.version;
    DocPos end = editor.document().end();
    auto transaction = editor.beginTransaction(false);
    editor.deleteRange(*transaction, end, end);
    EXPECT_FALSE(editor.endTransaction(transaction));
    EXPECT_EQ(history.next, 1u);
    EXPECT_EQ(history.version, version);
    EXPECT_EQ(history.list.size(), 2u);
    editor.redo();
    EXPECT_EQ(editor.getText(), "abc");
}

TEST(EditorUndo, ReplacingThreeOccurrencesIsOneStep)
{
    TextEditor editor;
    editor.setText("x = 1\nx = 2\nx = 3");
    // Only the caret moves, so the anchor stays at the start of the text and undo has a selection
    // to restore, not just a caret.
    editor.cursors().cursors[0].caret = { 2, 5 };
    auto before = editor.cursors();
    auto transaction = editor.beginTransaction(true);
    // The condition lowers the line after comparing it, so the body sees 2, 1 and 0. The six
    // changes share one transaction and are undone by a single call.
    for (uint64_t line = 3; line-- > 0;) {
        editor.deleteRange(*transaction, { line, 0 }, { line, 1 });
        editor.insertTextAt(*transaction, { line, 0 }, "count");
    }
    placeCaret(editor, { 0, 0 });
    ASSERT_TRUE(editor.endTransaction(transaction));
    EXPECT_EQ(editor.getText(), "count = 1\ncount = 2\ncount = 3");
    editor.undo();
    EXPECT_EQ(editor.getText(), "x = 1\nx = 2\nx = 3");
    EXPECT_EQ(editor.cursors(), before);
}

TEST(EditorUndo, ObserverHearsChangesInTheOrderMade)
{
    TextEditor editor;
    editor.setText("one two");
    std::vector<std::vector<TextEditor::AppliedChange>> heard;
    // Installed after setText, so it hears just the edit and its undo, each as one list of
    // changes.
    editor.transactions().onChange = [&](auto const& changes) { heard.push_back(changes); };
    // A paste over the selection "two".
    auto transaction = editor.beginTransaction(true);
    editor.deleteRange(*transaction, { 0, 4 }, { 0, 7 });
    editor.insertTextAt(*transaction, { 0, 4 }, "2\n3");
    editor.endTransaction(transaction);
    editor.undo();
    EXPECT_EQ(editor.getText(), "one two");
    using Applied = TextEditor::AppliedChange;
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], (std::vector<Applied> { { false, { 0, 4 }, { 0, 7 }, "two" }, { true, { 0, 4 }, { 1, 1 }, "2\n3" } }));
    // Undo reports the changes in the order the edit made them, with the first field flipped:
    // "two" is inserted again and "2\n3" is removed. The positions are the same as in the edit.
    EXPECT_EQ(heard[1], (std::vector<Applied> { { true, { 0, 4 }, { 0, 7 }, "two" }, { false, { 0, 4 }, { 1, 1 }, "2\n3" } }));
}

// After "ab" the tab becomes two spaces. The option is switched off before the redo, which must
// still give the spaces, so the history has to hold the text as it was inserted and not as it was
// typed.
TEST(EditorUndo, TabThatBecameSpacesIsRecordedAsTheSpaces)
{
    TextEditor editor;
    editor.setInsertSpaces(true);
    type(editor, "ab");
    type(editor, "\tc");
    editor.setInsertSpaces(false);
    editor.undo();
    EXPECT_EQ(editor.getText(), "ab");
    editor.redo();
    EXPECT_EQ(editor.getText(), "ab  c");
    EXPECT_EQ(editor.transactions().list.back()->changes.at(0).text, "  c");
}

TEST(EditorUndo, SetTextEmptiesTheHistory)
{
    TextEditor editor;
    type(editor, "a");
    // Moves the caret off its default place, so that the last check shows setText resetting it.
    placeCaret(editor, { 0, 1 });
    editor.setText("other");
    EXPECT_TRUE(editor.transactions().list.empty());
    EXPECT_EQ(editor.transactions().next, 0u);
    EXPECT_EQ(editor.transactions().version, 0u);
    EXPECT_EQ(editor.cursors(), TextEditor::Cursors {});
}

TEST(EditorUndo, RandomEditsUndoToTheFirstTextAndRedoToTheLast)
{
    auto seed = qm::test::TestSeed();
    std::mt19937_64 random(seed);
    const char* pieces[] = { "a", "bc", "\n", "x\ny", "\t", "\xC3\xA9", "\xF0\x9F\x98\x80", "\n\n", "end" };
    // The column may equal the number of glyphs, so edits also happen at line ends and in empty
    // lines.
    auto randomPos = [&](TextEditor const& editor) {
        auto const& lines = editor.document().lines;
        uint64_t line = random() % lines.size();
        return DocPos { line, random() % (lines[line].glyphs.size() + 1) };
    };
    for (int round = 0; round < 20; ++round) {
        TextEditor editor;
        editor.setInsertSpaces(round % 2 == 1);
        editor.setText("first line\n\tsecond\nthird");
        // texts[i] and cursors[i] are the state after i recorded edits, with the untouched
        // document at 0. Undo and redo are checked against these lists.
        std::vector<std::string> texts { editor.getText() };
        std::vector<TextEditor::Cursors> cursors { editor.cursors() };
        for (int step = 0; step < 40; ++step) {
            auto cursorsBefore = editor.cursors();
            auto transaction = editor.beginTransaction(random() % 2 == 0);
            for (int change = 1 + random() % 3; change > 0; --change) {
                // Positions are drawn anew for each change, since the one before may have removed
                // the line or column they would point to. A deletion takes them in text order, and
                // two equal ones make an empty range.
                DocPos a = randomPos(editor), b = randomPos(editor);
                if (random() % 2 == 0)
                    editor.deleteRange(*transaction, std::min(a, b), std::max(a, b));
                else
                    editor.insertTextAt(*transaction, a, pieces[random() % std::size(pieces)]);
            }
            placeCaret(editor, randomPos(editor));
            // False means that nothing was recorded, so no state may be added either, or the lists
            // would no longer match the history.
            if (editor.endTransaction(transaction)) {
                texts.push_back(editor.getText());
                cursors.push_back(editor.cursors());
            } else {
                // An edit that changed nothing leaves the cursors where they were.
                editor.cursors() = cursorsBefore;
            }
        }
        // Undo and redo replay what the edits did, whatever the options are by now.
        editor.setInsertSpaces(round % 2 == 0);
        auto const& history = editor.transactions();
        // One entry of texts is the starting text, so the number of edits is one less.
        ASSERT_EQ(history.next, texts.size() - 1) << "seed " << seed;
        // Runs from the state before the last edit down to 0, undoing one edit for each.
        for (size_t i = texts.size() - 1; i-- > 0;) {
            editor.undo();
            ASSERT_EQ(editor.getText(), texts[i]) << "seed " << seed << " undo to " << i;
            ASSERT_EQ(editor.cursors(), cursors[i]) << "seed " << seed << " undo to " << i;
        }
        for (size_t i = 1; i < texts.size(); ++i) {
            editor.redo();
            ASSERT_EQ(editor.getText(), texts[i]) << "seed " << seed << " redo to " << i;
            ASSERT_EQ(editor.cursors(), cursors[i]) << "seed " << seed << " redo to " << i;
        }
    }
}
