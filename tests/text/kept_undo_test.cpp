// undo.dat's text (written compactly, read leniently, checked against Python's own JSON
// reader) and the chain of one section's kept steps that still leads up to its present text.

#include "text/kept_undo.h"

#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qm::history::ReadUndoSteps;
using qm::history::UndoChain;
using qm::history::UndoStep;
using qm::history::WriteUndoSteps;

namespace {

// The default numbers name the section that the chain test asks UndoChain for: report 7, student
// 101, subject 10. A step given only a time and texts belongs to it; a case moves a step to
// another section by overriding one of them. The report comes last here, though the written form
// puts it before the student.
UndoStep Step(std::int64_t time, std::string before, std::string after, std::int32_t student = 101,
    std::int32_t subject = 10, std::int32_t report = 7)
{
    UndoStep step;
    step.time = time;
    step.report = report;
    step.student = student;
    step.subject = subject;
    step.before = std::move(before);
    step.after = std::move(after);
    return step;
}

// "before>after" of each step, oldest first.
std::vector<std::string> Texts(const std::vector<UndoStep>& steps)
{
    std::vector<std::string> texts;
    for (const UndoStep& step : steps)
        texts.push_back(step.before + ">" + step.after);
    return texts;
}

// Compares member by member, so a member added to UndoStep has to be added here too, or the round
// trip won't notice its loss.
bool SameStep(const UndoStep& a, const UndoStep& b)
{
    return a.time == b.time && a.report == b.report && a.student == b.student && a.subject == b.subject
        && a.before == b.before && a.after == b.after;
}

TEST(KeptUndo, WritesOneCompactArrayWithEveryMemberInOrder)
{
    EXPECT_EQ(WriteUndoSteps({}), "[]");
    // The second step shows that zero numbers and empty texts are still written out, and that
    // quotes and line feeds inside a text are escaped.
    EXPECT_EQ(WriteUndoSteps({ Step(1790000000, "", "a"), Step(-5, "a \"b\"\n", "", 0, 0, 0) }),
        "[{\"time\":1790000000,\"report\":7,\"student\":101,\"subject\":10,\"before\":\"\",\"after\":\"a\"},"
        "{\"time\":-5,\"report\":0,\"student\":0,\"subject\":0,\"before\":\"a \\\"b\\\"\\n\",\"after\":\"\"}]");
}

TEST(KeptUndo, RoundTripsAndReadsAsPythonReadsIt)
{
    // Values at the edges: 9007199254740993 is 2^53 + 1, which a double would round to ...992. The
    // student and subject of the second step are the smallest and largest 32-bit numbers. The
    // explicit length 10 keeps the text beyond its NUL, where a plain literal would end after
    // "nul".
    const std::vector<UndoStep> steps = {
        Step(9007199254740993LL, "", "[He/She] reads well.\r\n\tTabs, \\ and \"quotes\"."),
        Step(0, "Zoë's café – naïve ✓ 🎉", "", -2147483647 - 1, 2147483647, -1),
        Step(-1, std::string("nul\0inside", 10), "\x01\x1f\x7f", 5, 6, 7),
    };
    const std::string text = WriteUndoSteps(steps);

    std::vector<UndoStep> back = ReadUndoSteps(text);
    // Stops the test on a wrong count, because the loop below indexes back by the positions in
    // steps.
    ASSERT_EQ(back.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_TRUE(SameStep(back[i], steps[i])) << i;

    // Python's reader sees the same members, in the same order, with the same values.
    auto python = qm::test::RunPython(R"py(
import json, sys
steps = json.loads(sys.stdin.buffer.read().decode("utf-8"))
for step in steps:
    print(list(step.keys()) == ["time", "report", "student", "subject", "before", "after"],
          step["time"], step["report"], step["student"], step["subject"],
          step["before"].encode("utf-8").hex(), step["after"].encode("utf-8").hex())
)py",
        {}, text);
    ASSERT_EQ(python.exitCode, 0) << python.output;
    std::string expected;
    // Both sides give the texts as hex, so line breaks, NULs and the console's encoding can't
    // disturb the comparison. The bytes are taken as unsigned: 0xc3 gives "c3", where a negative
    // char would index outside the digits.
    auto hex = [](const std::string& bytes) {
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    };
    // Builds what Python's print gives: True for the member order, single blanks between the
    // values and a line feed at the end.
    for (const UndoStep& step : steps) {
        expected += "True " + std::to_string(step.time) + " " + std::to_string(step.report) + " "
            + std::to_string(step.student) + " " + std::to_string(step.subject) + " " + hex(step.before) + " "
            + hex(step.after) + "\n";
    }
    EXPECT_EQ(python.output, expected);
}

TEST(KeptUndo, ReadsLeniently)
{
    struct Case {
        const char* text;
        std::vector<std::string> steps; // "time report student subject before>after"
    } cases[] = {
        { "", {} },
        { "not json", {} },
        { "{\"time\":1}", {} },
        { "[{\"time\":1,", {} },
        { "\"[]\"", {} },
        { "[]", {} },
        // Missing members are 0 or empty; numbers are read from the member's text.
        { "[{}]", { "0 0 0 0 >" } },
        { "[{\"time\":\"12\",\"report\":\" -3\",\"student\":12.7,\"subject\":\"1e3\",\"before\":\"b\",\"after\":\"a\"}]",
            { "12 -3 12 1 b>a" } },
        { "[{\"time\":\"soon\",\"report\":null,\"student\":true,\"subject\":[1],\"before\":5,\"after\":null}]",
            { "0 0 0 0 5>" } },
        // Members are found whatever their case; a later duplicate doesn't override the first.
        { "[{\"TIME\":4,\"Student\":9,\"after\":\"x\",\"after\":\"y\"}]", { "4 0 9 0 >x" } },
        // An element that isn't an object still counts, and is part of no chain.
        { "[1,{\"time\":2}]", { "0 0 0 0 >", "2 0 0 0 >" } },
    };
    // A number is taken as far as it reads as a whole number: 12.7 gives 12, "1e3" gives 1 and
    // "soon" gives 0. An array cut off partway gives no steps at all, not the ones before the cut.
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const UndoStep& step : ReadUndoSteps(c.text)) {
            got.push_back(std::to_string(step.time) + " " + std::to_string(step.report) + " "
                + std::to_string(step.student) + " " + std::to_string(step.subject) + " " + step.before + ">"
                + step.after);
        }
        EXPECT_EQ(got, c.steps) << c.text;
    }
}

// The run is found backwards: the newest step whose after is the present text, then an older one
// whose after is that step's before, and so on. With x>y, y>a and present text "a", it takes y>a,
// then x>y, and stops because no step ends in "x". The result is still oldest first.
TEST(KeptUndo, ChainIsTheUnbrokenRunEndingInThePresentText)
{
    struct Case {
        const char* name;
        std::vector<UndoStep> steps;
        std::string present;
        std::vector<std::string> chain;
    } cases[] = {
        { "three steps up to the present text",
            { Step(1, "", "a"), Step(2, "a", "ab"), Step(3, "ab", "abc") }, "abc", { ">a", "a>ab", "ab>abc" } },
        { "changed elsewhere since", { Step(1, "", "a"), Step(2, "a", "ab"), Step(3, "ab", "abc") }, "abcd", {} },
        { "a gap stops the run", { Step(1, "", "a"), Step(2, "x", "y"), Step(3, "y", "a") }, "a", { "x>y", "y>a" } },
        { "newer steps that end elsewhere are passed over",
            { Step(1, "", "a"), Step(2, "a", "ab"), Step(3, "q", "r") }, "ab", { ">a", "a>ab" } },
        { "the newest match is taken", { Step(1, "", "a"), Step(2, "a", "b"), Step(3, "b", "a") }, "a",
            { ">a", "a>b", "b>a" } },
        { "an empty present text", { Step(1, "a", ""), Step(2, "b", "") }, "", { "b>" } },
        { "no steps", {}, "a", {} },
        // Steps of other sections neither join nor break the run.
        { "other sections are left out",
            { Step(1, "", "a"), Step(2, "", "a", 102), Step(3, "a", "ab"), Step(4, "ab", "z", 101, 11),
                Step(5, "zz", "ab", 101, 10, 8), Step(6, "ab", "abc") },
            "abc", { ">a", "a>ab", "ab>abc" } },
        { "texts compare byte for byte", { Step(1, "", "Caf\xc3\xa9"), Step(2, "Cafe\xcc\x81", "x") }, "x",
            { "Cafe\xcc\x81>x" } },
    };
    for (const Case& c : cases) {
        // In "other sections are left out", step 5 (report 8) ends in "ab", just where step 6
        // begins. Matched by text alone, it would be taken before step 3 and cut the run short.
        std::vector<UndoStep> chain = UndoChain(c.steps, 7, 101, 10, c.present);
        EXPECT_EQ(Texts(chain), c.chain) << c.name;
        // Texts drops the ids, and a step of student 102 has the same texts as Anna's first, so
        // the section is checked separately.
        for (const UndoStep& step : chain)
            EXPECT_TRUE(step.report == 7 && step.student == 101 && step.subject == 10) << c.name;
    }
}

}
