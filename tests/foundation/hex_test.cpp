/*
 * Checks ToHex against Python's own hex output, and FromHex by decoding what the test helper Hex
 * encoded, then by strings it must refuse.
 */
#include "foundation/hex.h"
#include "support/bytes.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <cctype>
#include <gtest/gtest.h>
#include <random>

TEST(Hex, ToHexMatchesPython)
{
    std::mt19937_64 random(qm::test::TestSeed());
    std::vector<std::string> inputs = { "", std::string("\0", 1), "\xff\x10\x0f" };
    for (size_t length : { 1, 2, 31, 32, 33, 1000 })
        inputs.push_back(qm::test::RandomBytes(random, length));
    std::vector<std::string> expected = qm::test::PythonMap("", "data.hex().encode()", inputs);
    // Stops here on a missing result, since the loop indexes both lists with the same number.
    ASSERT_EQ(expected.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(qm::ToHex(inputs[i]), expected[i]) << "input " << i;
}

TEST(Hex, FromHexReadsEitherCaseAndRefusesTheRest)
{
    std::mt19937_64 random(qm::test::TestSeed());
    for (size_t length : { 0, 1, 32, 257 }) {
        std::string bytes = qm::test::RandomBytes(random, length);
        std::string hex = qm::test::Hex(bytes), upper = hex;
        for (char& c : upper)
            c = char(std::toupper((unsigned char)c));
        std::string back, backUpper;
        ASSERT_TRUE(qm::FromHex(hex, back));
        ASSERT_TRUE(qm::FromHex(upper, backUpper));
        EXPECT_EQ(back, bytes);
        EXPECT_EQ(backUpper, bytes);
    }
    // Covers odd lengths, a bad digit in either half of a pair, and spaces, a prefix and a sign,
    // which number parsers such as strtol accept.
    for (const char* bad : { "a", "abc", "0g", "g0", " 00", "00 ", "0x00", "-1" }) {
        std::string bytes = "kept";
        EXPECT_FALSE(qm::FromHex(bad, bytes)) << bad;
        EXPECT_EQ(bytes, "kept") << bad;
    }
}
