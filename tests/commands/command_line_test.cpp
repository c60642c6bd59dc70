/*
 * Tests the text form of commands: reading a line into a name and a setting map, writing such a
 * pair back as a line, and finding the known name nearest to a mistyped one by edit distance.
 * Fixed tables pin down the syntax and the exact wording of errors. A random round trip then
 * formats a command, parses the line it got and expects the same name and settings back, so the
 * reader and the writer have to agree.
 */
#include "commands/command_line.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <random>

using namespace qm::cmd;

namespace {

struct Parsed {
    bool ok = false;
    std::string name;
    SettingMap settings;
    std::string error;
};

// Each call starts from a new Parsed, so nothing an earlier line left in the outputs can reach the
// next comparison.
Parsed Parse(std::string_view line)
{
    Parsed parsed;
    parsed.ok = ParseLine(line, parsed.name, parsed.settings, parsed.error);
    return parsed;
}

}

TEST(ParseLine, TableOfLines)
{
    struct Case {
        std::string line;
        std::string name;
        SettingMap settings;
    };
    // Blank and comment-only lines succeed with an empty name, so a caller has to test the name as
    // well as the result. A quotation mark opens a quoted value only straight after the equals
    // sign: a=b"c keeps its mark, and d=e=f splits at the first equals sign. In quotes \n is a
    // line feed and \q is just q. The closing mark ends the value even with no blank after it, and
    // a repeated setting keeps its last value.
    const Case cases[] = {
        { "", "", {} },
        { " \t\r\v\f", "", {} },
        { "# note", "", {} },
        { "   #pupil.next", "", {} },
        { "pupil.next", "pupil.next", {} },
        { "  pupil.next  ", "pupil.next", {} },
        { "pupil.next#x", "pupil.next", {} },
        { "section.finish section=2 # done", "section.finish", { { "section", "2" } } },
        { "section.set_text text=a#b", "section.set_text", { { "text", "a" } } },
        { "x a= b=1", "x", { { "a", "" }, { "b", "1" } } },
        { "x a=", "x", { { "a", "" } } },
        { "x a=1 a=2", "x", { { "a", "2" } } },
        { "x a=b\"c d=e=f", "x", { { "a", "b\"c" }, { "d", "e=f" } } },
        { "x a=\"\"", "x", { { "a", "" } } },
        { "x a=\"one two\"b=3", "x", { { "a", "one two" }, { "b", "3" } } },
        { "x a=\"l1\\nl2\\\\\\\"\\q\"", "x", { { "a", "l1\nl2\\\"q" } } },
        { "x a=\"# not a comment\" # a comment", "x", { { "a", "# not a comment" } } },
        { "x\ta=1\nb=2", "x", { { "a", "1" }, { "b", "2" } } },
        { "élève.suivant nom=Zoë", "élève.suivant", { { "nom", "Zoë" } } },
    };
    for (const Case& c : cases) {
        Parsed parsed = Parse(c.line);
        EXPECT_TRUE(parsed.ok) << c.line << ": " << parsed.error;
        EXPECT_EQ(parsed.name, c.name) << c.line;
        EXPECT_EQ(parsed.settings, c.settings) << c.line;
    }
}

TEST(ParseLine, Errors)
{
    // A blank before the equals sign ends the word, so "pupil =3" is reported near "pupil". A
    // final backslash or an escaped quotation mark doesn't close a quoted value.
    const std::pair<std::string, std::string> cases[] = {
        { "pupil.select 3", "Expected name=value after pupil.select, near \"3\"." },
        { "pupil.select pupil=3 x", "Expected name=value after pupil.select, near \"x\"." },
        { "pupil.select pupil =3", "Expected name=value after pupil.select, near \"pupil\"." },
        { "x text=\"open", "The quoted value for \"text\" isn't closed." },
        { "x text=\"ends in a backslash\\", "The quoted value for \"text\" isn't closed." },
        { "x text=\"escaped quote\\\"", "The quoted value for \"text\" isn't closed." },
    };
    for (const auto& [line, error] : cases) {
        Parsed parsed = Parse(line);
        EXPECT_FALSE(parsed.ok) << line;
        EXPECT_EQ(parsed.error, error) << line;
    }
}

TEST(FormatLine, QuotesOnlyWhatMustBeQuoted)
{
    EXPECT_EQ(FormatLine("pupil.next", {}), "pupil.next");
    // Settings are written in order of name, not in the order they were listed.
    EXPECT_EQ(FormatLine("x", { { "b", "2" }, { "a", "1" } }), "x a=1 b=2");
    EXPECT_EQ(FormatLine("x", { { "a", "" } }), "x a=\"\"");
    // The quotation mark forces the quoting here; an equals sign alone, as in the next case,
    // doesn't.
    EXPECT_EQ(FormatLine("x", { { "a", "p=q\"" } }), "x a=\"p=q\\\"\"");
    EXPECT_EQ(FormatLine("x", { { "a", "k=v" } }), "x a=k=v");
    EXPECT_EQ(FormatLine("x", { { "a", "one two" } }), "x a=\"one two\"");
    // Only the line feed is escaped; the carriage return and the tab stand as they are inside the
    // quotes.
    EXPECT_EQ(FormatLine("x", { { "a", "l1\nl2\r\t" } }), "x a=\"l1\\nl2\r\t\"");
    EXPECT_EQ(FormatLine("x", { { "a", "#1" }, { "b", "c:\\d" } }), "x a=\"#1\" b=\"c:\\\\d\"");
    EXPECT_EQ(FormatLine("x", { { "a", "Zoë" } }), "x a=Zoë");
}

TEST(FormatLine, RandomValuesReadBackTheSame)
{
    std::mt19937_64 random(qm::test::TestSeed());
    // Values draw on everything that needs care; names on what names may hold.
    const std::string valueBytes = std::string("ab=\"\\# \t\n\r\v\f'-.,:;01\0", 21) + "é€😀\xff";
    // Both sets are drawn from byte by byte, so "é" gets split and invalid UTF-8 has to survive
    // too.
    const std::string nameBytes = "abz_.09\"'é\xc3\xff-";
    auto draw = [&](const std::string& from, size_t most) {
        std::string out;
        for (size_t n = random() % (most + 1); n > 0; --n)
            out += from[random() % from.size()];
        return out;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string name = draw(nameBytes, 12);
        // An empty name is what a blank line reads as, so it couldn't stand for a command.
        if (name.empty())
            name.push_back('x');
        SettingMap settings;
        for (size_t n = random() % 5; n > 0; --n) {
            // The draw may come out empty, so a setting with no name has to read back as well.
            std::string key = draw(nameBytes, 6);
            // A name beginning with a quotation mark is still a name; "#" or "=" are not allowed.
            settings[key] = draw(valueBytes, 10);
        }
        const std::string line = FormatLine(name, settings);
        Parsed parsed = Parse(line);
        ASSERT_TRUE(parsed.ok) << line << ": " << parsed.error;
        ASSERT_EQ(parsed.name, name) << line;
        ASSERT_EQ(parsed.settings, settings) << line;
        // A recorded line never holds a line feed, so a macro keeps one command a line.
        ASSERT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

TEST(ClosestName, Suggestions)
{
    const std::vector<std::string> names = { "pupil.previous", "pupil.next", "pupil.select", "section.next" };
    EXPECT_EQ(ClosestName("pupil.nxt", names), "pupil.next");
    EXPECT_EQ(ClosestName("Pupil.Next", names), "pupil.next");
    // Compared with case this is eleven substitutions away, well past the limit.
    EXPECT_EQ(ClosestName("PUPIL.SELECT", names), "pupil.select");
    EXPECT_EQ(ClosestName("print.everything", names), "");
    EXPECT_EQ(ClosestName("", names), "");
    // Ties go to the first candidate.
    EXPECT_EQ(ClosestName("ab", { "xb", "ax" }), "xb");
    // A one-letter name: the limit is 3, so only distances up to 2 qualify.
    EXPECT_EQ(ClosestName("a", { "bcd", "abc" }), "abc");
    // One substitution and two insertions make 3, which is at the limit and so refused.
    EXPECT_EQ(ClosestName("a", { "bcd" }), "");
    // A 12-byte name: the limit is 5.
    EXPECT_EQ(ClosestName("abcdefghijkl", { "abcdefgXXXXl" }), "abcdefgXXXXl");
    // Five changed bytes reach the limit of 5; the four in the case above stay under it.
    EXPECT_EQ(ClosestName("abcdefghijkl", { "abcdefXXXXXl" }), "");
}

TEST(EditDistance, Levenshtein)
{
    EXPECT_EQ(EditDistance("", ""), 0);
    EXPECT_EQ(EditDistance("", "abc"), 3);
    EXPECT_EQ(EditDistance("kitten", "sitting"), 3);
    EXPECT_EQ(EditDistance("pupil.nxt", "pupil.next"), 1);
    // Drop the "f" and add an "n": two edits.
    EXPECT_EQ(EditDistance("flaw", "lawn"), 2);
    // Bytes, not characters: "é" is two bytes.
    EXPECT_EQ(EditDistance("e", "é"), 2);
}
