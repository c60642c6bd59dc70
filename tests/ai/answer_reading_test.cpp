// Reading AI writing answers: the wrappings taken off a text, versions fitted to the number
// asked for, sections filed by number, and the name and pronoun tags of a text.
#include "ai/answer_reading.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace qm::ai {
namespace {

// Fences come off first, then an introduction line, then quotation marks, as the fenced case
// shows: it carries all three and ends as the bare word. Quotes go in layers, so curly ones inside
// straight ones are removed too, but a mark without its partner stays, and so do curly single
// quotes.
TEST(CleanAnswer, TakesOffFencesIntroductionsAndQuotes)
{
    // The literal around "Both." is split in two because a hex escape takes in every hex digit
    // after it, and B is one. "She" needs no split, as S is not a hex digit.
    struct Case {
        const char* answer;
        const char* expected;
    } cases[] = {
        { "  plain text \r\n", "plain text" },
        { "a\r\nb\rc", "a\nb\nc" },
        { "```json\n[\"one\"]\n```", "[\"one\"]" },
        { "```\ntext\n``` and ```\nafter", "text\n``` and" },
        { "```", "" },
        { "Here is the rewritten text:\n\nShe reads well.", "She reads well." },
        { "Version 1:\nShe reads well.", "She reads well." },
        { "REWRITTEN:\nShe reads well.", "She reads well." },
        { "Note:\nShe reads well.", "Note:\nShe reads well." },
        { "Here it is\nShe reads well.", "Here it is\nShe reads well." },
        { ":\nkept", ":\nkept" },
        { "\"She reads well.\"", "She reads well." },
        { "'She reads well.'", "She reads well." },
        { "\"She reads well.", "\"She reads well." },
        { "\xE2\x80\x9CShe reads well.\xE2\x80\x9D", "She reads well." },
        { "\xE2\x80\x98She reads well.\xE2\x80\x99", "\xE2\x80\x98She reads well.\xE2\x80\x99" },
        { "\" \xE2\x80\x9C" "Both.\xE2\x80\x9D \"", "Both." },
        { "\"", "\"" },
        { "\"\"", "" },
        { "```\nHere is the text:\n\"Fenced.\"\n```", "Fenced." },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanAnswer(c.answer), c.expected) << c.answer;
    // A first line of 89 bytes ending in a colon is an introduction; one of 90 is not.
    std::string intro89 = "Here" + std::string(84, 'x') + ":";
    // 4 + 84 + 1 = 89 bytes. The cases below rest on this count, so a wrong one stops the test
    // here.
    ASSERT_EQ(intro89.size(), 89u);
    EXPECT_EQ(CleanAnswer(intro89 + "\nText"), "Text");
    EXPECT_EQ(CleanAnswer("x" + intro89 + "\nText"), "x" + intro89 + "\nText");
}

// JSON strings are preferred, with numbers and blank strings skipped. An array without any string
// is treated as plain text, so "[1, 2]" becomes one version. A list number needs a dot or bracket
// after it to be removed, which is why "12 apples" keeps its 12.
TEST(ParseVersions, ReadsJsonOrParagraphsAndFitsThemToTheCount)
{
    using List = std::vector<std::string>;
    struct Case {
        const char* answer;
        int count;
        // Holds exactly count entries, or none if the answer had no version. Too few are repeated
        // from the start (A, B, C asked for five gives A, B, C, A, B) and extra ones are cut off.
        List expected;
    } cases[] = {
        { "Here they are: [\"One.\", \"Two.\"] hope that helps", 2, { "One.", "Two." } },
        { "```json\n[\"One.\", 3, \"  \", \"\\\"Two.\\\"\"]\n```", 2, { "One.", "Two." } },
        { "1. First text\n2) Second text", 2, { "First text", "Second text" } },
        { "Line one\nline two\nline three", 1, { "Line one line two line three" } },
        { "First para\ngoes on\n\nSecond para", 2, { "First para goes on", "Second para" } },
        { "[\"A\", \"B\"]", 4, { "A", "B", "A", "B" } },
        { "[\"A\", \"B\", \"C\"]", 5, { "A", "B", "C", "A", "B" } },
        { "[\"A\", \"B\", \"C\", \"D\", \"E\"]", 3, { "A", "B", "C" } },
        { "", 3, {} },
        { "  \n\n 1. \n2)", 3, {} },
        { "[1, 2]", 2, { "[1, 2]", "[1, 2]" } },
        { "12 apples", 1, { "12 apples" } },
        // A string that is only quotation marks cleans to nothing and is no version.
        { "[\"\\\"\\\"\", \"A\"]", 2, { "A", "A" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseVersions(c.answer, c.count), c.expected) << c.answer;
}

// A key's sign and words are ignored, so "-2" files under 2, while 0 and keys without digits are
// dropped. Of two keys with the same number the later wins. Null and texts that clean to nothing
// are left out; other values are kept as their JSON text.
TEST(ParseSections, FilesSectionsByTheirNumbers)
{
    using Map = std::map<int, std::string>;
    struct Case {
        const char* answer;
        Map expected;
    } cases[] = {
        { "{\"1\": \"One.\", \"Section 2\": \"Two.\", \"s3\": \"Three.\"}", { { 1, "One." }, { 2, "Two." }, { 3, "Three." } } },
        { "{\"0\": \"Zero.\", \"intro\": \"None.\", \"-2\": \"Two.\", \"4\": \"  \"}", { { 2, "Two." } } },
        { "{\"1\": \"Old.\", \"1 \": \"New.\"}", { { 1, "New." } } },
        { "{\"1\": \"\\\"\\\"\", \"2\": \"```\"}", {} },
        { "{\"1\": 12, \"2\": true, \"3\": null, \"4\": [\"x\"]}", { { 1, "12" }, { 2, "true" }, { 4, "[\"x\"]" } } },
        { "Sure:\n```json\n{\"5\": \"\\\"Five.\\\"\"}\n```", { { 5, "Five." } } },
        { "[{\"section\": 1, \"text\": \"One.\"}, {\"text\": \"No number.\"}, {\"Section\": \"2\", \"TEXT\": \"Two.\"}]",
            { { 1, "One." }, { 2, "Two." } } },
        { "[1, 2]", {} },
        { "{\"1\": \"x\"", {} },
        { "} {", {} },
        { "\"just text\"", {} },
        { "{\"1\": \"One.\"} {\"2\": \"Two.\"}", {} },
        { "", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSections(c.answer), c.expected) << c.answer;
}

// A number too long for an int becomes INT_MAX, so "Huge." is filed there and "Last." then
// replaces it. That leaves two entries from three calls.
TEST(AddSectionAnswer, ReadsTheFirstDigitsAndSaturatesLongRuns)
{
    std::map<int, std::string> sections;
    AddSectionAnswer(sections, "99999999999999999999999999", "Huge.");
    AddSectionAnswer(sections, "x12y34", "Twelve.");
    AddSectionAnswer(sections, "2147483647", "Last.");
    EXPECT_EQ(sections, (std::map<int, std::string> { { 12, "Twelve." }, { INT_MAX, "Last." } }));
}

// Tags come back in lower case, with repeats kept. A closing [/b] is listed though [b] is not, so
// the result can hold more than names and pronouns. An unclosed bracket gives nothing.
TEST(MarkupTags, ListsNameAndPronounTagsInOrder)
{
    using List = std::vector<std::string>;
    struct Case {
        const char* text;
        List expected;
    } cases[] = {
        { "[He/She] is [b]kind[/b] to [name].", { "he/she", "/b", "name" } },
        { "[Forename] [KNOWNAS] [surname] [fullname] [names] [bullet]", { "forename", "knownas", "surname", "fullname" } },
        { "[[name]] [name", { "name" } },
        { "[his/her] [his/her]", { "his/her", "his/her" } },
        { "no tags ] here [", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkupTags(c.text), c.expected) << c.text;
}

}
}
