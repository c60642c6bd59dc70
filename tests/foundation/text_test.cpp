#include "foundation/text.h"

#include <gtest/gtest.h>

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
