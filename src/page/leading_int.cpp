/*
 * Reads a decimal prefix by hand, clamping the magnitude as digits arrive; the 32-bit reader is
 * the 64-bit one with a fixed cap.
 */
#include "page/leading_int.h"

namespace qm {

std::int64_t ParseLeadingInt(std::string_view text, std::int64_t most)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // With most 100, "1234" goes 1, 12, 100, 100.
        if (value > most)
            value = most;
    }
    return negative ? -value : value;
}

std::int32_t ParseLeadingInt(std::string_view text)
{
    return std::int32_t(ParseLeadingInt(text, 2147483647));
}

}
