/*
 * Holds NumberText to fixed examples and then to snprintf on random values: whole numbers below
 * 1e15 in size have no decimals or exponent, and the rest follow "%.17g".
 */
#include "script/number_text.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using qm::script::NumberText;

TEST(NumberText, WholeValuesWithoutDecimalsOthersWithSeventeenDigits)
{
    // 1e15 already follows "%.17g", which still writes it in full; 1e17 is large enough to get an
    // exponent.
    const std::pair<double, const char*> cases[] = {
        { 2, "2" },
        { -1e9, "-1000000000" },
        { 1e9, "1000000000" },
        { 0, "0" },
        { 1234567, "1234567" },
        { 999999999999999, "999999999999999" },
        { 1e15, "1000000000000000" },
        { -1e15, "-1000000000000000" }, { 1e17, "1e+17" },
        { 0.5, "0.5" },
        { 0.1, "0.10000000000000001" },
        { 2.5, "2.5" },
        { 1e300, "1.0000000000000001e+300" },
        { 5e-324, "4.9406564584124654e-324" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(NumberText(value), text) << value;
    EXPECT_EQ(NumberText(INFINITY), "inf");
    EXPECT_EQ(NumberText(NAN), "nan");
}

TEST(NumberText, MatchesPrintfForRandomValues)
{
    // The C library's printf, under the C locale the tests run in, is the reference.
    std::mt19937_64 random(qm::test::TestSeed());
    for (int i = 0; i < 20000; ++i) {
        double value;
        switch (i % 3) {
        case 0: { // any bit pattern
            const std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            break;
        }
        case 1: // whole values around the 1e15 limit and below
            // A value below 2^53 (about 9e15) divided by 1 to 128 lands on both sides of 1e15,
            // sometimes with a fraction.
            value = std::ldexp(double(random() % (1ull << 53)), -int(random() % 8)) * ((random() & 1) ? -1 : 1);
            break;
        default: // short decimals
            // Thousandths from -1000 to 1000.
            value = double(std::int64_t(random() % 2000001) - 1000000) / 1000;
            break;
        }
        // Infinities and NaN are left to the fixed examples above.
        if (!std::isfinite(value))
            continue;
        char expected[64];
        if (value == std::floor(value) && std::fabs(value) < 1e15)
            std::snprintf(expected, sizeof expected, "%.0f", value);
        else
            std::snprintf(expected, sizeof expected, "%.17g", value);
        ASSERT_EQ(NumberText(value), expected) << "bits of a failing value differ";
    }
}
