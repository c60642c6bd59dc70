// UTF-8 <-> UTF-16 conversion: known cases, the replacement of ill-formed input, and agreement
// with Python's codecs (Debian's /usr/bin/python3, errors='replace') on random input.

#include "platform/unicode.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using qm::platform::Utf16ToUtf8;
using qm::platform::Utf8ToUtf16;

namespace {

// Writes each unit low byte first, whatever the machine's own order, and with no byte order mark,
// to match Python's utf-16-le: U+20AC becomes AC 20.
std::string ToLittleEndianBytes(std::u16string_view text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes += char(unit & 0xff);
        bytes += char(unit >> 8);
    }
    return bytes;
}

std::u16string FromLittleEndianBytes(std::string_view bytes)
{
    std::u16string text;
    // Testing i + 1 keeps an empty input from wrapping round and drops an odd last byte. The casts
    // to unsigned char matter: a negative char would be sign-extended and set the unit's upper
    // bits.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += char16_t((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8));
    return text;
}

// Random UTF-8-ish bytes: mostly well-formed characters of every length, mixed with the bytes
// and fragments that decoders get wrong.
std::string RandomUtf8ish(std::mt19937_64& random, size_t pieces)
{
    // Stray continuation bytes, leads that can't occur, and sequences cut short or bound to be
    // overlong, a surrogate or past U+10FFFF. Joined to what follows they may also become
    // well-formed. They're appended as C strings, so a fragment can't contain a zero byte.
    static const char* const kFragments[] = {
        "\x80", "\xbf", "\xc0", "\xc1", "\xc2", "\xdf", "\xe0", "\xe0\x80", "\xe0\xa0", "\xed", "\xed\xa0",
        "\xed\x9f", "\xef", "\xef\xbf", "\xf0", "\xf0\x8f", "\xf0\x90", "\xf0\x90\x80", "\xf4", "\xf4\x90",
        "\xf4\x8f\xbf", "\xf5", "\xf8", "\xfe", "\xff",
    };
    std::string out;
    for (size_t i = 0; i < pieces; ++i) {
        // Three draws in six fall to the default and add a whole character.
        switch (random() % 6) {
        case 0: out += char(random() % 0x80); break;
        case 1: out += char(random() % 256); break;
        case 2: out += kFragments[random() % std::size(kFragments)]; break;
        default: {
            // The limit is drawn first so that short sequences stay common; drawn evenly below
            // 0x110000, about 94 in 100 characters would take four bytes.
            uint32_t limits[] = { 0x80, 0x800, 0x10000, 0x110000 };
            uint32_t codePoint = uint32_t(random() % limits[random() % 4]);
            // A surrogate on its own isn't a character, so U+FFFD takes its place.
            if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
                codePoint = 0xFFFD;
            char16_t units[2];
            std::u16string_view text;
            if (codePoint < 0x10000) {
                units[0] = char16_t(codePoint);
                text = std::u16string_view(units, 1);
            } else {
                // For U+1F600 the remainder is 0xF600: its upper ten bits, 0x3D, give 0xD83D and
                // its lower ten, 0x200, give 0xDE00.
                units[0] = char16_t(0xD800 + ((codePoint - 0x10000) >> 10));
                units[1] = char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
                text = std::u16string_view(units, 2);
            }
            // Using the converter under test is harmless here, since both decoders are then given
            // the same bytes whatever it wrote.
            out += Utf16ToUtf8(text);
            break;
        }
        }
    }
    return out;
}

std::u16string RandomUtf16ish(std::mt19937_64& random, size_t units)
{
    std::u16string out;
    for (size_t i = 0; i < units; ++i) {
        // High and low surrogates are each drawn one time in five, so proper pairs, reversed pairs
        // and lone halves all turn up; evenly drawn units would seldom pair.
        switch (random() % 5) {
        case 0: out += char16_t(0xD800 + random() % 0x400); break; // high surrogate
        case 1: out += char16_t(0xDC00 + random() % 0x400); break; // low surrogate
        case 2: out += char16_t(random() % 0x80); break;
        default: out += char16_t(random() % 0x10000); break;
        }
    }
    return out;
}

}

TEST(Unicode, WellFormedTextConvertsBothWays)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // Many cases sit at the edges where the length changes or surrogates begin: U+07FF and U+0800,
    // U+D7FF and U+E000, U+FFFF and U+10000. The text with a zero inside needs its length given,
    // or it would end at the zero.
    const Case cases[] = {
        { "", u"" },
        { "plain ASCII", u"plain ASCII" },
        { std::string("a\0b", 3), std::u16string(u"a\0b", 3) },
        { "\xc3\xa9", u"\u00e9" },
        { "\xdf\xbf", u"\u07ff" },
        { "\xe0\xa0\x80", u"\u0800" },
        { "\xe2\x82\xac", u"\u20ac" },
        { "\xed\x9f\xbf", u"\ud7ff" },
        { "\xee\x80\x80", u"\ue000" },
        { "\xef\xbf\xbd", u"\ufffd" },
        { "\xef\xbf\xbf", u"\uffff" },
        { "\xf0\x90\x80\x80", u"\U00010000" },
        { "\xf0\x9f\x98\x80", u"\U0001F600" },
        { "\xf4\x8f\xbf\xbf", u"\U0010FFFF" },
        { "K\xc3\xb6ln \xf0\x9f\x98\x80!", u"K\u00f6ln \U0001F600!" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    }
}

TEST(Unicode, IllFormedUtf8BecomesReplacements)
{
    const std::u16string r = u"\ufffd";
    struct Case {
        std::string utf8;
        std::u16string expected;
    };
    // The longest start of a valid sequence becomes one replacement, and any other bad byte one of
    // its own. E2 82 could still have become a character, so it gives one; 80 can't follow E0, so
    // E0 80 AF gives three. The literal before "b" is split because the hex escape would otherwise
    // take the b as a digit.
    const Case cases[] = {
        { "\x80", r },
        { "a\xbf" "b", u"a" + r + u"b" },
        { "\xc0\xaf", r + r },                       // overlong "/"
        { "\xc1\xbf", r + r },
        { "\xe0\x80\xaf", r + r + r },               // overlong, three bytes
        { "\xf0\x80\x80\xaf", r + r + r + r },       // overlong, four bytes
        { "\xed\xa0\x80", r + r + r },               // an encoded high surrogate
        { "\xed\xbf\xbf", r + r + r },               // an encoded low surrogate
        { "\xed\xa0\xbd\xed\xb8\x80", r + r + r + r + r + r }, // an encoded surrogate pair
        { "\xf4\x90\x80\x80", r + r + r + r },       // past U+10FFFF
        { "\xf5\x80", r + r },
        { "\xff\xfe", r + r },
        { "\xc2", r },                               // cut short at the end
        { "\xe2\x82", r },                           // one replacement for the whole fragment
        { "\xf0\x9f\x98", r },
        { "\xe2\x82" "A", r + u"A" },                // the interrupting byte starts afresh
        { "\xf0\x9f\xc3\xa9", r + u"\u00e9" },
        { "\xe2\xe2\x82\xac", r + u"\u20ac" },
    };
    for (const auto& c : cases) {
        // Printed escaped, since the raw bytes aren't valid text for a test log.
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected);
    }
}

TEST(Unicode, LoneSurrogatesBecomeReplacements)
{
    const std::string r = "\xef\xbf\xbd";
    struct Case {
        std::u16string utf16;
        std::string expected;
    };
    const Case cases[] = {
        { std::u16string(1, 0xD800), r },
        { std::u16string(1, 0xDFFF), r },
        { std::u16string { 0xD800, u'A' }, r + "A" },
        { std::u16string { 0xDC00, 0xD800 }, r + r },           // a pair the wrong way round
        { std::u16string { 0xD800, 0xD800, 0xDC00 }, r + "\xf0\x90\x80\x80" },
        { std::u16string { u'x', 0xDBFF }, "x" + r },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(ToLittleEndianBytes(c.utf16)));
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.expected);
    }
}

TEST(Unicode, AgreesWithPythonCodecs)
{
    // Both kinds of input draw in turn from this one generator, so a change to either maker alters
    // all later inputs for the same seed.
    std::mt19937_64 random(qm::test::TestSeed());
    std::vector<std::string> utf8Inputs, utf16Inputs;
    for (int i = 0; i < 2000; ++i) {
        utf8Inputs.push_back(RandomUtf8ish(random, random() % 40));
        utf16Inputs.push_back(ToLittleEndianBytes(RandomUtf16ish(random, random() % 40)));
    }

    auto fromUtf8 = qm::test::PythonMap("", "data.decode('utf-8', 'replace').encode('utf-16-le')", utf8Inputs);
    auto fromUtf16 = qm::test::PythonMap("", "data.decode('utf-16-le', 'replace').encode('utf-8')", utf16Inputs);
    // Answers are matched to inputs by position, so a missing one has to stop the test before the
    // loops index them.
    ASSERT_EQ(fromUtf8.size(), utf8Inputs.size());
    ASSERT_EQ(fromUtf16.size(), utf16Inputs.size());
    for (size_t i = 0; i < utf8Inputs.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(utf8Inputs[i]));
        std::u16string converted = Utf8ToUtf16(utf8Inputs[i]);
        ASSERT_EQ(ToLittleEndianBytes(converted), fromUtf8[i]);
        // What comes out is well-formed, so it goes back to the same UTF-8 Python would write.
        ASSERT_EQ(Utf8ToUtf16(Utf16ToUtf8(converted)), converted);
    }
    for (size_t i = 0; i < utf16Inputs.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(utf16Inputs[i]));
        // The inputs were kept as bytes for Python and are turned back into units here; their
        // length is always even, so nothing is dropped.
        ASSERT_EQ(Utf16ToUtf8(FromLittleEndianBytes(utf16Inputs[i])), fromUtf16[i]);
    }
}
