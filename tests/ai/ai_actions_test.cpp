// The school's AI actions as its stored text holds them: read, written and read back, the 23
// kept, line breaks dropped, and the built-in styles when the text holds none.
#include "ai/ai_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::ai {
namespace {

TEST(AiActions, TheBuiltInStyles)
{
    // The list is checked by position as well as by content: the first, ninth and last entries are
    // fixed, so reordering the styles fails here even when all 16 remain.
    const std::vector<AiAction>& styles = DefaultAiActions();
    ASSERT_EQ(styles.size(), 16u);
    EXPECT_EQ(styles.front(), (AiAction { true, "using different words" }));
    EXPECT_EQ(styles[8], (AiAction { true, "in Spanish" }));
    EXPECT_EQ(styles.back(), (AiAction { true, "less formal" }));
    for (const AiAction& style : styles)
        EXPECT_TRUE(style.offered) << style.text;
}

TEST(AiActions, ReadingTheStoredText)
{
    using List = std::vector<AiAction>;
    // The first character of a line is the flag and the rest is the text, so "11" is an offered
    // style called "1". Only '1' means offered; 'X' reads as not offered. A line ends at \r, \n or
    // \r\n, and the last needs no ending. Lines without text are dropped, and when none is left
    // the built-in styles come back.
    struct Case {
        std::string text;
        List expected;
    } cases[] = {
        { "1more formal\r0pirate\r", { { true, "more formal" }, { false, "pirate" } } },
        { "1a b\r\n0c\nXd\r\n\r\n1", { { true, "a b" }, { false, "c" }, { false, "d" } } },
        { "11\n00", { { true, "1" }, { false, "0" } } },
        { "", DefaultAiActions() },
        { "1\r0\rx\n\n", DefaultAiActions() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseAiActions(c.text), c.expected) << c.text;

    std::string thirty;
    for (int i = 0; i < 30; ++i)
        thirty += "1style " + std::to_string(i) + "\r";
    List read = ParseAiActions(thirty);
    ASSERT_EQ(read.size(), 23u);
    EXPECT_EQ(read.back().text, "style 22");
}

TEST(AiActions, WritingTheStoredTextAndReadingItBack)
{
    std::vector<AiAction> three = { { true, "more formal" }, { false, "pirate" }, { true, "" } };
    EXPECT_EQ(AiActionsText(three), "1more formal\r0pirate\r");
    EXPECT_EQ(AiActionsText({}), "");
    // An empty list doesn't survive the round trip: it is written as empty text, which reads as
    // the built-in styles.
    EXPECT_EQ(ParseAiActions(AiActionsText({})), DefaultAiActions());

    // A line break inside a text would split it into two entries on reading, so the writer drops
    // each one and puts no space in its place.
    std::vector<AiAction> broken = { { true, "two\r\nlines\nhere" } };
    EXPECT_EQ(AiActionsText(broken), "1twolineshere\r");
    EXPECT_EQ(ParseAiActions(AiActionsText(broken)), (std::vector<AiAction> { { true, "twolineshere" } }));

    std::vector<AiAction> many;
    // Entry 3 has no text and must not use up one of the 23 places: 0 to 23 without 3 makes 23
    // entries, so index 3 holds "style 4" and the last is "style 23", whose odd number makes it
    // not offered.
    for (int i = 0; i < 25; ++i)
        many.push_back({ i % 2 == 0, i == 3 ? "" : "style " + std::to_string(i) });
    std::vector<AiAction> back = ParseAiActions(AiActionsText(many));
    ASSERT_EQ(back.size(), 23u);
    EXPECT_EQ(back[3].text, "style 4");
    EXPECT_EQ(back.back().text, "style 23");
    EXPECT_FALSE(back.back().offered);
}

}
}
