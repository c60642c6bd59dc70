// The limits no school reaches: replies, the offline copy and the unsent changes that pass
// them are refused, at the counts and lengths that pass and one past.

#include "school/school_files.h"
#include "school/school_limits.h"

#include <gtest/gtest.h>

#include <string>

using namespace qm;

namespace {

// A JSON array of `rows` copies of `row` (compact JSON).
std::string Array(std::size_t rows, const std::string& row)
{
    std::string text = "[";
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0)
            text += ',';
        text += row;
    }
    return text + "]";
}

// A reply of `member` with `rows` rows, each `row`.
std::string Rows(const std::string& member, std::size_t rows, const std::string& row)
{
    return "{\"" + member + "\":" + Array(rows, row) + "}";
}

// A section's body of `bytes` bytes, encoded as the server sends it.
std::string Body(std::size_t bytes)
{
    return "{\"id\":\"1\",\"body\":\"" + std::string((bytes + 2) / 3 * 4, 'Q') + "\"}";
}

// `letters` letters, each written as a \\u escape.
std::string EscapedLetters(std::size_t letters)
{
    std::string text;
    for (std::size_t i = 0; i < letters; ++i)
        text += "\\u0051";
    return text;
}

}

TEST(SchoolLimits, RepliesPastTheLimitsAreNamed)
{
    struct Case {
        const char* name;
        std::string request;
        std::string reply;
        std::string past; // empty: within the limits
    };
    const Case cases[] = {
        { "as many pupils as allowed", "getstudents", Rows("students", legacy::kMaxPupils, "{}"), "" },
        { "one pupil more", "getstudents", Rows("students", legacy::kMaxPupils + 1, "{}"), "more than 20000 pupils" },
        { "as many sections as allowed", "getparagraphs", Rows("paragraphs", legacy::kMaxSections, "{}"), "" },
        { "one section more", "getparagraphs", Rows("paragraphs", legacy::kMaxSections + 1, "{}"),
            "more than 500000 sections" },
        { "the longest section", "getparagraphs", Rows("paragraphs", 1, Body(legacy::kMaxSectionBytes)), "" },
        { "a section too long", "getparagraphs", Rows("paragraphs", 2, Body(legacy::kMaxSectionBytes + 3)),
            "a section longer than 256 KB" },
        // Escapes make the written text longer than the section it holds.
        { "the longest section with its letters escaped", "getparagraphs",
            Rows("paragraphs", 1, "{\"body\":\"" + EscapedLetters((legacy::kMaxSectionBytes + 2) / 3 * 4) + "\"}"), "" },
        { "a section too long, escaped", "getparagraphs",
            Rows("paragraphs", 1, "{\"BODY\":\"" + EscapedLetters((legacy::kMaxSectionBytes + 5) / 3 * 4) + "\"}"),
            "a section longer than 256 KB" },
        { "a body that isn't text", "getparagraphs", Rows("paragraphs", 1, "{\"body\":[" + std::string(400000, '1') + "]}"), "" },
        { "sections that aren't a list", "getparagraphs", "{\"paragraphs\":{\"a\":1}}", "" },
        // Only the table a reply is read for counts.
        { "pupils in another reply", "getusers", Rows("students", legacy::kMaxPupils + 1, "{}"), "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json::Value data;
        ASSERT_TRUE(json::Parse(c.reply, data));
        EXPECT_EQ(legacy::ReplyPastLimits(c.request, data), c.past);
        // The copy's sections are checked as their text, to the same effect.
        if (c.request == "getparagraphs") {
            EXPECT_EQ(legacy::ParagraphsTextPastLimits(c.reply), c.past);
        }
    }
    EXPECT_EQ(legacy::PastLimitsText("more than 20000 pupils"),
        "The school server's reply couldn't be read (more than 20000 pupils).");
}

TEST(SchoolLimits, OfflineFilesPastTheLimitsAreReadAsDamaged)
{
    const std::string pupils = Rows("students", legacy::kMaxPupils + 1, "{}");
    const std::string longSection = Rows("paragraphs", 1, Body(legacy::kMaxSectionBytes + 3));
    struct Case {
        const char* name;
        std::string copy;
        bool reads;
    };
    const Case copies[] = {
        { "a sound copy", R"({"v":1,"saved":"1/2/2026 10:00","replies":{"getstudents":{"students":[{}]}}})", true },
        { "too many pupils", R"({"v":1,"replies":{"getstudents":)" + pupils + "}}", false },
        { "a set with a section too long",
            R"({"v":1,"replies":{"validate":{}},"sets":{"3":{"stamp":"","documents":{},"paragraphs":)" + longSection
                + "}}}",
            false },
    };
    for (const Case& c : copies) {
        SCOPED_TRACE(c.name);
        OfflineCopy copy;
        EXPECT_EQ(ReadOfflineCopyText(c.copy, copy), c.reads);
        if (!c.reads) {
            EXPECT_TRUE(copy.replies.empty());
        }
    }

    const auto change = [](std::size_t textBytes) {
        return R"({"report":1,"student":2,"subject":3,"text":")" + std::string(textBytes, 'a') + "\"}";
    };
    const Case pending[] = {
        { "the longest section", "[" + change(legacy::kMaxSectionBytes) + "]", true },
        { "a section too long", "[" + change(1) + "," + change(legacy::kMaxSectionBytes + 1) + "]", false },
        { "as many changes as allowed", Array(legacy::kMaxSections, "{}"), true },
        { "one change more", Array(legacy::kMaxSections + 1, "{}"), false },
    };
    for (const Case& c : pending) {
        SCOPED_TRACE(c.name);
        std::vector<PendingChange> changes;
        EXPECT_EQ(ReadPendingText(c.copy, changes), c.reads);
        if (!c.reads) {
            EXPECT_TRUE(changes.empty());
        }
    }
}
