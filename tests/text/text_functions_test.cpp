/*
 * Checks the helpers that decode UTF-8 into code points and UTF-16 units, replace text without
 * regard to ASCII case, split strings, and read and narrow whole numbers. Damaged input and edge
 * cases are fixed in small tables. Well-formed text is made at random and compared with Python's
 * own decoding. Those texts go to Python as one list, and the answers are matched to them by
 * position, so the sizes are asserted equal before anything is indexed.
 */
#include "text/text_functions.h"

#include "support/bytes.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

using namespace qm::text;

namespace {

// Lets a table row mix letters and hexadecimal values in one list of code points.
std::vector<char32_t> Points(std::initializer_list<char32_t> list)
{
    return std::vector<char32_t>(list);
}

// Random well-formed UTF-8 with characters of every length, surrogates left out.
std::string RandomUtf8(std::mt19937_64& random, int characters)
{
    std::string out;
    for (int i = 0; i < characters; ++i) {
        char32_t point = 0;
        // Chooses the encoded length first, so each of the four is equally likely. Drawing from
        // the whole range at once would give four-byte characters about 94 times in 100.
        switch (random() % 4) {
        case 0: point = char32_t(random() % 0x80); break;
        case 1: point = char32_t(0x80 + random() % (0x800 - 0x80)); break;
        case 2: point = char32_t(0x800 + random() % (0x10000 - 0x800)); break;
        default: point = char32_t(0x10000 + random() % (0x110000 - 0x10000)); break;
        }
        // Only the three-byte range can hit a surrogate. Python's strict UTF-8 decoder refuses
        // those, so a letter takes its place.
        if (point >= 0xD800 && point <= 0xDFFF)
            point = 'x';
        if (point < 0x80) {
            out += char(point);
        } else if (point < 0x800) {
            // The lead byte carries the top bits and each follower six more. U+00E9 gives 0xC0 | 3
            // = C3, then 0x80 | 0x29 = A9.
            out += char(0xC0 | (point >> 6));
            out += char(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            out += char(0xE0 | (point >> 12));
            out += char(0x80 | ((point >> 6) & 0x3F));
            out += char(0x80 | (point & 0x3F));
        } else {
            // U+1F600 shows the four steps: the shifts by 18, 12, 6 and 0 leave 0, 0x1F, 0x18 and
            // 0, which makes F0 9F 98 80.
            out += char(0xF0 | (point >> 18));
            out += char(0x80 | ((point >> 12) & 0x3F));
            out += char(0x80 | ((point >> 6) & 0x3F));
            out += char(0x80 | (point & 0x3F));
        }
    }
    return out;
}

}

TEST(CodePoints, DamagedSequencesAsTheServerReadsThem)
{
    struct Case {
        std::string bytes;
        std::vector<char32_t> expected;
    };
    // The values passed as they decode come from plain bit assembly with no range check. C0 AF is
    // 0 << 6 | 0x2F, a slash; ED A0 80 is 0xD << 12 | 0x20 << 6, or 0xD800; F4 90 80 80 is 4 << 18
    // | 0x10 << 12, or 0x110000. Callers can therefore receive numbers that aren't valid
    // characters.
    const Case cases[] = {
        { "", {} },
        { "aZ", Points({ 'a', 'Z' }) },
        { "\xc3\xa9", Points({ 0xE9 }) },
        { "\xe2\x82\xac", Points({ 0x20AC }) },
        { "\xf0\x9f\x98\x80", Points({ 0x1F600 }) },
        // A continuation byte or 11111xxx where a character starts: one replacement, go on.
        { "\x80" "a", Points({ 0xFFFD, 'a' }) },
        { "\xf8" "a", Points({ 0xFFFD, 'a' }) },
        // A sequence cut off by the end: one replacement and nothing more.
        { "a\xe2\x82", Points({ 'a', 0xFFFD }) },
        { "\xf0\x9f\x98", Points({ 0xFFFD }) },
        // A sequence broken by a byte that isn't a continuation: go on after the lead byte.
        { "\xe2" "ab", Points({ 0xFFFD, 'a', 'b' }) },
        { "\xc3" "A\xc3\xa9", Points({ 0xFFFD, 'A', 0xE9 }) },
        // Overlong forms, surrogates and values past U+10FFFF are passed as they decode.
        { "\xc0\xaf", Points({ 0x2F }) },
        { "\xed\xa0\x80", Points({ 0xD800 }) },
        { "\xf4\x90\x80\x80", Points({ 0x110000 }) },
    };
    for (const auto& c : cases) {
        // Shown in hexadecimal because damaged bytes wouldn't print readably in a failure message.
        SCOPED_TRACE(qm::test::Hex(c.bytes));
        EXPECT_EQ(CodePoints(c.bytes), c.expected);
    }
}

TEST(CodePoints, WellFormedTextAgreesWithPython)
{
    std::mt19937_64 random(qm::test::TestSeed());
    std::vector<std::string> texts;
    // Lengths run from 0 to 29 characters, so an empty text can be among them.
    for (int i = 0; i < 40; ++i)
        texts.push_back(RandomUtf8(random, int(random() % 30)));
    // Python's code points of each text, as comma-separated decimal numbers.
    std::vector<std::string> expected
        = qm::test::PythonMap("", "','.join(str(ord(c)) for c in data.decode('utf-8')).encode()", texts);
    ASSERT_EQ(expected.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string ours;
        for (char32_t point : CodePoints(texts[i]))
            ours += (ours.empty() ? "" : ",") + std::to_string(uint32_t(point));
        EXPECT_EQ(ours, expected[i]) << "text " << i;
    }
}

TEST(Utf16Units, AgreesWithPythonsUtf16)
{
    std::mt19937_64 random(qm::test::TestSeed());
    // The last text ends with U+10FFFF, the highest code point, whose pair DBFF DFFF is the top of
    // both surrogate ranges.
    std::vector<std::string> texts { "", "plain", "caf\xc3\xa9", "\xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf" };
    for (int i = 0; i < 40; ++i)
        texts.push_back(RandomUtf8(random, int(random() % 30)));
    std::vector<std::string> expected = qm::test::PythonMap("", "data.decode('utf-8').encode('utf-16-le')", texts);
    ASSERT_EQ(expected.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        std::u16string units = Utf16Units(texts[i]);
        std::string bytes;
        for (char16_t unit : units) {
            // Writes the low byte first by arithmetic, so the comparison holds whatever the
            // machine's byte order: the unit D83D becomes 3D D8.
            bytes += char(unit & 0xFF);
            bytes += char(unit >> 8);
        }
        EXPECT_EQ(bytes, expected[i]) << "text " << i;
    }
}

TEST(Utf16Units, DamageIsOneReplacementUnit)
{
    // A stray continuation byte counts as one unit, U+FFFD, just as CodePoints gives one
    // replacement for it.
    EXPECT_EQ(Utf16Units("a\x80"), std::u16string(u"a\xFFFD"));
    // An overlong slash stays a slash, as the server's escaping counts it.
    EXPECT_EQ(Utf16Units("\xc0\xaf"), std::u16string(u"/"));
}

TEST(ReplaceAllNoCase, Cases)
{
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    };
    // Matches are taken from left to right and don't overlap, so "AaAa" holds two of "aa". The
    // accented capital stays because its second byte is 89 where the search has A9, and bytes
    // beyond ASCII must match exactly.
    const Case cases[] = {
        { "a &AMP; b &amp; c", "&amp;", "&", "a & b & c" },
        { "&amp;lt;", "&amp;", "&", "&lt;" },           // not searched again after the insert
        { "xx", "x", "xx", "xxxx" },                    // a replacement holding the search
        { "abc", "", "z", "abc" },                      // an empty search changes nothing
        { "", "a", "b", "" },
        { "AaAa", "aa", "-", "--" },
        { "caf\xc3\xa9 CAF\xc3\x89", "caf\xc3\xa9", "x", "x CAF\xc3\x89" }, // only ASCII letters fold
        { "tail &am", "&amp;", "&", "tail &am" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReplaceAllNoCase(c.text, c.search, c.replacement), c.expected);
    }
}

TEST(Split, EmptyPiecesAreKept)
{
    using List = std::vector<std::string>;
    // The number of pieces is one more than the number of separators, so even an empty text gives
    // one empty piece. "a,,b," has three commas and gives four pieces, the last one empty.
    EXPECT_EQ(Split("", ','), List({ "" }));
    EXPECT_EQ(Split(",", ','), List({ "", "" }));
    EXPECT_EQ(Split("a,,b,", ','), List({ "a", "", "b", "" }));
    EXPECT_EQ(Split("one", ','), List({ "one" }));
    EXPECT_EQ(Split("a\rb", '\r'), List({ "a", "b" }));
}

TEST(ToInt, ReadsTheLeadingNumberAndNeverOverflows)
{
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* text;
        std::int64_t expected;
    };
    // The lowest value has no positive counterpart: 9223372036854775808 is one past kMax. Reading
    // the digits as a positive number and negating it afterwards would therefore miss kMin, and
    // the rows on both sides of each limit pin this down.
    const Case cases[] = {
        { "", 0 },
        { "12", 12 },
        { "  -5x", -5 },
        { "007", 7 },
        { "12.7", 12 },
        { "+3", 0 },     // no plus sign
        { "\t3", 0 },    // only the blank is skipped
        { "-", 0 },
        { "abc", 0 },
        { "9223372036854775807", kMax },
        { "-9223372036854775808", kMin },
        // Longer digit strings used to wrap round (undefined behaviour); they stop at the limit.
        { "9223372036854775808", kMax },
        { "-9223372036854775809", kMin },
        { "99999999999999999999999999", kMax },
        { "-99999999999999999999999999", kMin },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToInt(c.text), c.expected);
    }
}

TEST(ClampToInt32, NarrowsToTheNearestLimit)
{
    EXPECT_EQ(ClampToInt32(5), 5);
    EXPECT_EQ(ClampToInt32(-5), -5);
    // The 1 is widened before the shift, since shifting a 32-bit int by 40 is undefined.
    EXPECT_EQ(ClampToInt32(std::int64_t(1) << 40), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(ClampToInt32(-(std::int64_t(1) << 40)), std::numeric_limits<std::int32_t>::min());
    // 4294967297 is 2^32 + 1, so simply keeping the low 32 bits would give 1. Clamping gives the
    // upper limit, and a huge number in a text can't pass for a small one.
    EXPECT_EQ(ClampToInt32(ToInt("4294967297")), std::numeric_limits<std::int32_t>::max());
}
