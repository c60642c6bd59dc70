/*
 * Pins down how key=value text is read into an ordered list of pairs, queried, changed and written
 * back. Most tests follow one path: text is parsed into the public pairs, then a getter or Format
 * turns them into a value or text that is compared with a table. Order and duplicates are part of
 * the rules, as typed getters read a key's first pair and SetAll puts the new values at that
 * pair's place. The last two tests check number printing on its own, against fixed strings and
 * then against printf.
 */
#include "foundation/key_value_list.h"
#include "support/temp_home.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <locale.h>
#include <random>

using qm::KeyValueList;
using Pairs = std::vector<KeyValueList::Pair>;

namespace {

// Each call starts from a new list, so no pairs carry over from one table row to the next.
KeyValueList Parsed(std::string_view text)
{
    KeyValueList list;
    list.Parse(text);
    return list;
}

}

// A line splits at its first '=', so a=b=c gives key a and value b=c. Blanks and tabs are trimmed
// around both halves but kept inside, as in "1 2". A carriage return goes only at a line's end;
// elsewhere it is part of the value.
TEST(KeyValueList, ParseLines)
{
    struct Case {
        const char* name;
        std::string text;
        Pairs expected;
    };
    // The byte-order mark literals are split in two because a hex escape takes every hex digit
    // after it: "\xBFa" would read the key's a as part of the escape.
    const Case cases[] = {
        { "empty", "", {} },
        { "plain", "a=1\nb=2\n", { { "a", "1" }, { "b", "2" } } },
        { "last line without line feed", "a=1\nb=2", { { "a", "1" }, { "b", "2" } } },
        { "byte-order mark", "\xEF\xBB\xBF" "a=1\n", { { "a", "1" } } },
        { "byte-order mark alone", "\xEF\xBB\xBF", {} },
        { "two bytes of a mark are kept", "\xEF\xBB" "a=1", { { "\xEF\xBB" "a", "1" } } },
        { "mark not at the start is kept", "a=\xEF\xBB\xBF" "1", { { "a", "\xEF\xBB\xBF" "1" } } },
        { "carriage returns", "a=1\r\nb=2\r\n", { { "a", "1" }, { "b", "2" } } },
        { "blanks and tabs around", " \t a \t= \t1 2 \t\r\n", { { "a", "1 2" } } },
        { "comments and header", "# c=1\n; d=2\n[section]\n  # e=3\na=1\n", { { "a", "1" } } },
        { "blank lines", "\n\n \t\r\n\na=1\n\n", { { "a", "1" } } },
        { "line without equals", "nothing here\na=1\n", { { "a", "1" } } },
        { "value holds equals", "a=b=c\n", { { "a", "b=c" } } },
        { "empty key and value", "=\n=v\nk=\n", { { "", "" }, { "", "v" }, { "k", "" } } },
        { "duplicates kept in order", "a=1\nA=2\na=3\n", { { "a", "1" }, { "A", "2" }, { "a", "3" } } },
        { "bytes kept", "n\xC3\xA9=\xFF\x01\n", { { "n\xC3\xA9", "\xFF\x01" } } },
        { "lone carriage return is no line end", "a=1\rb=2\n", { { "a", "1\rb=2" } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsed(c.text).pairs, c.expected) << c.name;

    // Parse replaces what was there.
    KeyValueList list = Parsed("a=1");
    list.Parse("b=2");
    EXPECT_EQ(list.pairs, (Pairs { { "b", "2" } }));
}

TEST(KeyValueList, FormatWritesEveryPair)
{
    KeyValueList list;
    list.pairs = { { "a", "1" }, { "", "x=y" }, { "a", "" } };
    // The empty key still gets its '=', so "=x=y" parses back to an empty key and the value x=y.
    EXPECT_EQ(list.Format(), "a=1\n=x=y\na=\n");
    EXPECT_EQ(KeyValueList().Format(), "");
}

TEST(KeyValueList, GettersUseTheFirstPair)
{
    KeyValueList list = Parsed("k=first\nk=second\nn=5\nn=6\nb=no\nb=yes\nK=other\n");
    EXPECT_EQ(list.GetText("k"), "first");
    EXPECT_EQ(list.GetText("K"), "other");
    EXPECT_EQ(list.GetText("missing"), "");
    EXPECT_EQ(list.GetInt("n", 0), 5);
    // The fallback is the opposite of the first value, so false can only come from reading b=no.
    EXPECT_FALSE(list.GetBool("b", true));
    EXPECT_EQ(list.GetAll("k"), (std::vector<std::string> { "first", "second" }));
    EXPECT_TRUE(list.GetAll("missing").empty());
    EXPECT_TRUE(list.Has("K"));
    // Parse trims the keys it stores, but the name asked for is compared as given, trailing blank
    // included.
    EXPECT_FALSE(list.Has("k "));
    // The first value decides even when it doesn't read and a later one would.
    EXPECT_EQ(Parsed("n=x\nn=5").GetInt("n", -1), -1);
}

TEST(KeyValueList, GetIntReadsWholeDecimalNumbers)
{
    struct Case {
        const char* value;
        int expected;
    };
    // Numbers out of range clamp to the nearest limit instead of giving the fallback, even with 27
    // digits, which no 64-bit integer holds. Text that isn't a whole decimal number gives the
    // fallback, -1.
    const Case cases[] = {
        { "0", 0 },
        { "42", 42 },
        { "-17", -17 },
        { "+7", 7 },
        { "007", 7 },
        { "2147483647", INT_MAX },
        { "2147483648", INT_MAX },
        { "99999999999", INT_MAX },
        { "-99999999999", INT_MIN },
        { "999999999999999999999999999", INT_MAX },
        { "-999999999999999999999999999", INT_MIN },
        { "", -1 },
        { "-", -1 },
        { "+", -1 },
        { "7x", -1 },
        { "x7", -1 },
        { "1.5", -1 },
        { "0x10", -1 },
        { "1 2", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsed(std::string("n=") + c.value).GetInt("n", -1), c.expected) << c.value;
    EXPECT_EQ(Parsed("").GetInt("n", 9), 9);
}

TEST(KeyValueList, GetNumberReadsAsStrtodInTheCLocale)
{
    struct Case {
        const char* value;
        double expected;
    };
    // Unlike GetInt, this takes hex and exponents, and overflow gives infinity, not the fallback.
    // The whole value must be read: "1,5" and "1.5x" fall back instead of stopping at 1 or 1.5.
    const Case cases[] = {
        { "0.5", 0.5 },
        { "-2.25", -2.25 },
        { "+3", 3 },
        { ".5", 0.5 },
        { "1e3", 1000 },
        { "1E-2", 0.01 },
        { "0x10", 16 },
        { "inf", INFINITY },
        { "-Infinity", -INFINITY },
        { "1e400", INFINITY },
        { "1,5", -1 },
        { "", -1 },
        { "1.5x", -1 },
        { "e3", -1 },
        { ".", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsed(std::string("x=") + c.value).GetNumber("x", -1), c.expected) << c.value;
    // NaN never equals itself, so these can't be rows compared with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(Parsed("x=nan").GetNumber("x", -1)));
    EXPECT_TRUE(std::isnan(Parsed("x=NaN").GetNumber("x", -1)));
}

TEST(KeyValueList, GetBoolTakesOnlyTheSmallLetterWords)
{
    for (const char* value : { "true", "1", "yes", "on" }) {
        EXPECT_TRUE(Parsed(std::string("b=") + value).GetBool("b", false)) << value;
    }
    for (const char* value : { "false", "0", "no", "off" }) {
        EXPECT_FALSE(Parsed(std::string("b=") + value).GetBool("b", true)) << value;
    }
    // Each unknown word is tried with both fallbacks, since one alone couldn't tell the fallback
    // from a fixed answer.
    for (const char* value : { "", "Off", "TRUE", "On", "2", "y", "truee", "-0" }) {
        EXPECT_TRUE(Parsed(std::string("b=") + value).GetBool("b", true)) << value;
        EXPECT_FALSE(Parsed(std::string("b=") + value).GetBool("b", false)) << value;
    }
    EXPECT_FALSE(Parsed("b \t=  off \r\n").GetBool("b", true));
}

TEST(KeyValueList, SetAllCollapsesAtTheFirstPlace)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> values;
        std::string expected;
    };
    // In the third row k stands second and fourth: x, y and z all go in at the second place, and
    // the later k=2 is dropped. In the last row each break character becomes one blank, so "\r\n"
    // leaves two; kept as it was, b=c would be read back as a pair of its own.
    const Case cases[] = {
        { "replace in place", "a=1\nk=old\nb=2\n", { "new" }, "a=1\nk=new\nb=2\n" },
        { "duplicates collapse at the first", "k=1\na=1\nk=2\nb=2\nk=3\n", { "x" }, "k=x\na=1\nb=2\n" },
        { "several values at the first place", "a=1\nk=1\nb=2\nk=2\n", { "x", "y", "z" }, "a=1\nk=x\nk=y\nk=z\nb=2\n" },
        { "absent key is appended", "a=1\n", { "x", "y" }, "a=1\nk=x\nk=y\n" },
        { "no values remove the key", "k=1\na=1\nk=2\n", {}, "a=1\n" },
        { "no values and no key", "a=1\n", {}, "a=1\n" },
        { "other case is another key", "K=1\n", { "x" }, "K=1\nk=x\n" },
        { "line breaks become blanks", "", { "a\nb=c\r\nd" }, "k=a b=c  d\n" },
    };
    for (const auto& c : cases) {
        KeyValueList list = Parsed(c.text);
        list.SetAll("k", c.values);
        EXPECT_EQ(list.Format(), c.expected) << c.name;
    }
}

TEST(KeyValueList, TypedSetters)
{
    KeyValueList list;
    list.SetText("t", "a=b");
    list.SetBool("b", true);
    list.SetBool("c", false);
    list.SetNumber("n", 0.75);
    // Setting t again must replace its value where it stands, so t stays first in the output.
    list.SetText("t", "again");
    EXPECT_EQ(list.Format(), "t=again\nb=true\nc=false\nn=0.75\n");
}

TEST(KeyValueList, NumbersArePrintedAsG6)
{
    struct Case {
        double value;
        const char* expected;
    };
    // Six significant digits hide binary rounding, so 0.1 + 0.2 prints as 0.3. The exponent form
    // starts at a million and below 0.0001.
    const Case cases[] = {
        { 1, "1" },
        { 0, "0" },
        { -0.0, "-0" },
        { 0.75, "0.75" },
        { 1.1f, "1.1" },
        { 254, "254" },
        { 0.1 + 0.2, "0.3" },
        { 123456, "123456" },
        { 1234567, "1.23457e+06" },
        { 0.0001, "0.0001" },
        { 0.00001, "1e-05" },
        { -2.5e300, "-2.5e+300" },
        { INFINITY, "inf" },
        { -INFINITY, "-inf" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(qm::FormatNumberG6(c.value), c.expected) << c.expected;
    EXPECT_EQ(qm::FormatNumberG6(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(KeyValueList, NumberTextMatchesPrintfG6InTheCLocale)
{
    // printf in the C locale is the reference for "%.6g"; this process never changes its
    // global locale, so it is still "C" here.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    unsigned long long seed = qm::test::TestSeed();
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    for (int i = 0; i < 20000; ++i) {
        double value;
        // Raw bits reach the whole range of double, with about three NaNs in some 6667 draws
        // (exponent bits all ones, 1 in 2048). The scaled values stay below about 1.1e10 and fall
        // on both sides of the switches to exponent form.
        if (i % 3 == 0) {
            uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
        } else if (i % 3 == 1) {
            value = std::ldexp(mantissa(random), exponent(random));
        } else {
            // Values near the rounding edge of six digits.
            value = std::round(mantissa(random) * 1e6) / 1e6 + 5e-7;
        }
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.6g", value);
        ASSERT_EQ(qm::FormatNumberG6(value), expected) << "seed " << seed << ", value " << value;
    }
}
