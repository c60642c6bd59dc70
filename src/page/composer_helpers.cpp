/*
 * Stateless conversions between text, numbers and colours: each function works from its arguments
 * alone, so calls need no order.
 */
#include "page/composer_helpers.h"

#include "page/leading_int.h"

#include <algorithm>

namespace qm::page {

std::int64_t ReadInt(std::string_view text)
{
    return ParseLeadingInt(text, kMostReadInt);
}

std::string FieldAt(std::string_view text, int n, char separator)
{
    if (n < 1)
        return {};
    size_t start = 0;
    for (int field = 1; field < n; ++field) {
        size_t next = text.find(separator, start);
        if (next == std::string_view::npos)
            return {};
        // After a trailing separator this equals the text's size: field 2 of "a," starts at 2,
        // where the search finds nothing and the cut is empty.
        start = next + 1;
    }
    size_t end = text.find(separator, start);
    return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string RomanNumeral(std::int64_t n)
{
    static const char* const hundreds[] = { "", "C", "CC", "CCC", "CD", "D", "DC", "DCC", "DCCC", "CM" };
    static const char* const tens[] = { "", "X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC" };
    static const char* const units[] = { "", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX" };
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart and
    // negating it signed would overflow.
    std::uint64_t m = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::string text;
    int thousands = static_cast<int>(m / 1000 % 10);
    if (thousands <= 3)
        text.append(static_cast<size_t>(thousands), 'M');
    // Each decimal digit picks its own entry: 1994 gives M, CM, XC and IV.
    text += hundreds[m / 100 % 10];
    text += tens[m / 10 % 10];
    text += units[m % 10];
    return text;
}

std::uint32_t Rgb(int red, int green, int blue)
{
    // Clamped before the shifts, or a green of 256 would spill into red.
    auto channel = [](int value) { return static_cast<std::uint32_t>(std::clamp(value, 0, 255)); };
    return channel(red) << 16 | channel(green) << 8 | channel(blue);
}

std::uint32_t Grey(std::uint32_t colour)
{
    // 0xFF8000 sums to 383 and gives 127, so 0x7F7F7F.
    std::uint32_t average = ((colour >> 16 & 0xFF) + (colour >> 8 & 0xFF) + (colour & 0xFF)) / 3;
    return average << 16 | average << 8 | average;
}

}
