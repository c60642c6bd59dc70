#include "foundation/text.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <random>

TEST(Text, TrimSpace)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        { "", "" },
        { " \t\n\v\f\r", "" },
        { "  a b  ", "a b" },
        { "\r\nline\r\n", "line" },
        { "a", "a" },
        { "\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0" }, // a non-breaking space is not white space here
        { std::string(" \0 ", 3), std::string("\0", 1) },
        { "\x85text", "\x85text" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(qm::TrimSpace(c.text), c.expected);
    }
}

TEST(Text, ToLowerChangesOnlyAsciiCapitals)
{
    // "ÄÖ ABC Éz" in UTF-8: the non-ASCII capitals keep their bytes.
    EXPECT_EQ(qm::ToLower("\xc3\x84\xc3\x96 ABC \xc3\x89z"), "\xc3\x84\xc3\x96 abc \xc3\x89z");
    EXPECT_EQ(qm::ToLower(""), "");

    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    std::string lowered = qm::ToLower(all);
    ASSERT_EQ(lowered.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        int expected = (i >= 'A' && i <= 'Z') ? i + 32 : i;
        EXPECT_EQ((unsigned char)lowered[i], expected) << "byte " << i;
    }
}

TEST(Text, EqualsIgnoringCaseFoldsOnlyAsciiLetters)
{
    struct Case {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        { "", "", true },
        { "Content-Length", "content-length", true },
        { "ABC", "abd", false },
        { "abc", "abcd", false },
        { "@[`{", "@[`{", true },
        { "@", "`", false }, // 0x40 and 0x60 differ by the case bit but are no letters
        { "[", "{", false },
        { "\xc3\x84", "\xc3\xa4", false }, // "Ä" and "ä": non-ASCII bytes match only themselves
        { std::string("a\0b", 3), std::string("A\0B", 3), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(qm::EqualsIgnoringCase(c.a, c.b), c.equal);
        EXPECT_EQ(qm::EqualsIgnoringCase(c.b, c.a), c.equal);
    }
}

TEST(Text, AppendUtf8MatchesPython)
{
    // Every length boundary, the surrogates (encoded as they are, as Python's "surrogatepass"
    // does) and random code points, against Debian's Python.
    std::vector<uint32_t> codePoints = { 0, 0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xD800, 0xDBFF, 0xDC00,
        0xDFFF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF };
    std::mt19937_64 random(qm::test::TestSeed());
    for (int i = 0; i < 200; ++i)
        codePoints.push_back(uint32_t(random() % 0x110000));
    std::vector<std::string> inputs;
    for (uint32_t code : codePoints)
        inputs.push_back({ char(code >> 24), char(code >> 16), char(code >> 8), char(code) });
    std::vector<std::string> expected = qm::test::PythonMap("", "chr(int.from_bytes(data, 'big')).encode('utf-8', 'surrogatepass')", inputs);
    ASSERT_EQ(expected.size(), codePoints.size());
    for (size_t i = 0; i < codePoints.size(); ++i) {
        std::string out = "x";
        qm::AppendUtf8(out, codePoints[i]);
        EXPECT_EQ(out, "x" + expected[i]) << std::hex << "U+" << codePoints[i];
    }
}

TEST(Text, Utf8LengthFollowsTheLeadByteAndStopsAtTheEnd)
{
    struct Case {
        std::string text;
        size_t at;
        size_t length;
    };
    const std::vector<Case> cases = {
        { "a", 0, 1 },
        { "\xC3\xA9", 0, 2 },          // é
        { "x\xE2\x82\xAC", 1, 3 },     // €
        { "\xF0\x9F\x98\x80", 0, 4 },  // an emoji, above U+FFFF
        { "\xA9", 0, 1 },              // a continuation byte begins nothing
        { "\xFF", 0, 1 },              // nor does a byte that is never UTF-8
        { "\xE2\x82", 0, 2 },          // cut short: never past the end
        { "\xF0\x9F\x98\x80", 2, 1 },  // from inside a sequence, one byte at a time
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::Utf8Length(c.text, c.at), c.length) << "byte " << c.at << " of a text of " << c.text.size();
}

TEST(Text, ShownTextHasNoBrokenSequencesOrControlCharacters)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        { "Wrong password", "Wrong password" },
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80" },
        { "a\0b"s, "a b" },
        { "\0\0"s, "" },
        { "line one\r\nline two\ttab", "line one line two tab" },
        { "  \x1b[31mred\x7f  ", "[31mred" },
        { "c1\xc2\x85next\xc2\x9f", "c1 next" },
        { "\xc2\xa0kept", "\xc2\xa0kept" }, // a no-break space is no control character
        { "bad\xff", "bad\xef\xbf\xbd" },
        { "\xc3(", "\xef\xbf\xbd(" },
        { "\xe2\x82", "\xef\xbf\xbd" },                           // cut short: one replacement
        { "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd" },               // overlong: each byte
        { "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" }, // an encoded surrogate
        { "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" }, // past U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::ShownText(c.text), c.shown) << testing::PrintToString(c.text);

    // Random bytes of the kinds that matter, against Python's decoder, which replaces the
    // maximal ill-formed parts as Unicode recommends.
    const unsigned char alphabet[] = { 0x00, 0x09, 0x0a, 0x20, 0x41, 0x7f, 0x80, 0x85, 0x9f, 0xa0, 0xbf, 0xc0,
        0xc2, 0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff };
    std::mt19937_64 random(qm::test::TestSeed());
    std::vector<std::string> inputs;
    for (int i = 0; i < 400; ++i) {
        std::string bytes;
        for (size_t n = random() % 12; n > 0; --n)
            bytes += char(alphabet[random() % sizeof alphabet]);
        inputs.push_back(bytes);
    }
    std::vector<std::string> expected = qm::test::PythonMap("re",
        "re.sub(r'[\\x00-\\x20\\x7f-\\x9f]+', ' ', data.decode('utf-8', 'replace')).strip(' ').encode()", inputs);
    ASSERT_EQ(expected.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(qm::ShownText(inputs[i]), expected[i]) << testing::PrintToString(inputs[i]);
}
