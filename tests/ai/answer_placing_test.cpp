// Where an AI's new text goes in a section's text: added to the end, or at a caret after the
// sentence it is in, with one separator on each side.
#include "ai/answer_placing.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::ai {
namespace {

TEST(AnswerPlacing, AddedToTheEnd)
{
    struct Case {
        const char* text;
        bool twoSpaces;
        const char* expected;
    } cases[] = {
        { "Reads well.", false, "Reads well. NEW" },
        { "Reads well.", true, "Reads well.  NEW" },
        { "Reads well.   ", false, "Reads well. NEW" }, // trailing blanks go first
        { "Reads well.\n", false, "Reads well.\nNEW" }, // a line feed needs no separator
        { "", false, "NEW" },
        { "   ", true, "NEW" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddedToEnd(c.text, "NEW", SentenceSeparator(c.twoSpaces)), c.expected) << c.text;
}

TEST(AnswerPlacing, InsertedAtACaret)
{
    const std::string text = "Ann reads well. She writes neatly.";
    struct Case {
        std::string text;
        size_t caret;
        bool twoSpaces;
        std::string expected;
    } cases[] = {
        // Inside "reads": after the end of that sentence, one separator each side.
        { text, 6, false, "Ann reads well. NEW She writes neatly." },
        { text, 6, true, "Ann reads well.  NEW  She writes neatly." },
        // Straight after a blank: at the start of the next sentence.
        { text, 16, false, "Ann reads well. NEW She writes neatly." },
        // At the very end: only preceded by the separator.
        { text, text.size(), false, text + " NEW" },
        { text, 999, false, text + " NEW" },
        // At the very start: only followed by it.
        { text, 0, false, "NEW Ann reads well. She writes neatly." },
        // A sentence without an end mark runs to the end of the text.
        { "Ann reads", 2, false, "Ann reads NEW" },
        // A line feed ends the sentence and stays after the new text.
        { "Ann reads\nShe writes.", 2, false, "Ann reads NEW\nShe writes." },
        { "Ann.\n\nShe writes.", 5, false, "Ann.\nNEW\nShe writes." },
        // "!" and "?" end sentences too; the caret inside a multi-byte letter never splits it.
        { "Wow! Great?", 1, false, "Wow! NEW Great?" },
        { "Zo\xC3\xAB reads. Next.", 3, false, "Zo\xC3\xAB reads. NEW Next." },
        { "", 0, false, "NEW" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(InsertedAtCaret(c.text, c.caret, "NEW", SentenceSeparator(c.twoSpaces)), c.expected)
            << c.text << " @" << c.caret;
}

TEST(AnswerPlacing, BlankTexts)
{
    EXPECT_TRUE(IsBlankText(""));
    EXPECT_TRUE(IsBlankText(" \n \n"));
    EXPECT_FALSE(IsBlankText("\t")); // other white space counts as text
    EXPECT_FALSE(IsBlankText(" x "));
}

}
}
