// Text functions of the school server's wire forms.

#include "text/text_functions.h"

#include <limits>

namespace qm::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Works on single bytes without the locale. Bytes of multi-byte UTF-8 characters pass unchanged,
// so "É" and "é" do not match each other.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// `at` must not exceed `text.size()`: the subtraction is unsigned and would wrap round.
// ReplaceAllNoCase keeps to this by calling it only while `i < text.size()`.
bool MatchesNoCase(std::string_view text, size_t at, std::string_view search)
{
    if (text.size() - at < search.size())
        return false;
    for (size_t i = 0; i < search.size(); ++i) {
        if (LowerAscii(text[at + i]) != LowerAscii(search[i]))
            return false;
    }
    return true;
}

}

std::vector<char32_t> CodePoints(std::string_view bytes)
{
    std::vector<char32_t> points;
    // Each pass of the loop uses at least one byte and adds one point, so the byte count is an
    // upper bound.
    points.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            points.push_back(lead);
            ++i;
            continue;
        }
        int more = 0;
        char32_t value = 0;
        // The lead byte's high bits give the number of continuation bytes, and its remaining low
        // bits start the value.
        if ((lead & 0xE0) == 0xC0) {
            more = 1;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3;
            value = lead & 0x07;
        } else {
            // A continuation byte where a character should start, or 11111xxx.
            points.push_back(kReplacement);
            ++i;
            continue;
        }
        // Must come before the loop below, which reads up to `bytes[i + more]` without a bounds
        // check of its own.
        if (i + size_t(more) >= bytes.size()) {
            // The sequence runs past the end: one replacement, and nothing more is read.
            points.push_back(kReplacement);
            break;
        }
        bool broken = false;
        for (int k = 1; k <= more; ++k) {
            auto next = static_cast<unsigned char>(bytes[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) {
                broken = true;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC starts at 0x2, becomes 0x82, then
            // 0x20AC.
            value = (value << 6) | (next & 0x3F);
        }
        if (broken) {
            points.push_back(kReplacement);
            // Only the lead is passed over, so the bytes after it are judged afresh: E2 82 41
            // gives U+FFFD, U+FFFD for the now stray 82, then "A".
            ++i;
            continue;
        }
        points.push_back(value);
        i += size_t(more) + 1;
    }
    return points;
}

std::u16string Utf16Units(std::string_view bytes)
{
    std::u16string units;
    units.reserve(bytes.size());
    for (char32_t point : CodePoints(bytes)) {
        if (point >= 0x10000) {
            // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset after the shift.
            // U+1F600 gives 0xD7C0 + 0x7D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
            units.push_back(char16_t(0xD7C0 + (point >> 10)));
            units.push_back(char16_t(0xDC00 + (point & 0x3FF)));
        } else {
            units.push_back(char16_t(point));
        }
    }
    return units;
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view search, std::string_view replacement)
{
    // An empty search would match at every position and move `i` on by nothing, so the loop would
    // never end.
    if (search.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (MatchesNoCase(text, i, search)) {
            out += replacement;
            i += search.size();
            continue;
        }
        out += text[i];
        ++i;
    }
    return out;
}

std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // After a final separator `start` equals the text's size, which `substr` accepts,
            // giving the last empty field.
            fields.emplace_back(text.substr(start));
            return fields;
        }
        fields.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::int64_t ToInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (negative)
        ++i;
    // Accumulated as a negative number, whose range reaches one further than the positive one,
    // so that the smallest 64-bit value reads exactly.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Further digits are passed over once the limit is reached, so the value stays at `kMin`.
        if (saturated)
            continue;
        int digit = text[i] - '0';
        // Tests before multiplying, as signed overflow is undefined. Division rounds towards zero:
        // with `value` at -922337203685477580, digit 8 passes and gives exactly `kMin`, while
        // digit 9 makes the bound -922337203685477579 and saturates.
        if (value < (kMin + digit) / 10) {
            saturated = true;
            value = kMin;
            continue;
        }
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // `kMin` has no positive counterpart, so negating it would overflow. It arises here from
    // 9223372036854775808 or from saturation.
    if (value == kMin)
        return std::numeric_limits<std::int64_t>::max();
    return -value;
}

std::int32_t ClampToInt32(std::int64_t value)
{
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(value);
}

std::vector<std::string> SplitNonEmpty(std::string_view text, std::string_view separator)
{
    std::vector<std::string> pieces;
    // `find` with an empty separator would return `start` each time, and the loop below would
    // never advance.
    if (separator.empty()) {
        if (!text.empty())
            pieces.emplace_back(text);
        return pieces;
    }
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty())
            pieces.emplace_back(piece);
        if (end == std::string_view::npos)
            break;
        start = end + separator.size();
    }
    return pieces;
}

std::string Join(const std::vector<std::string>& texts, std::string_view separator)
{
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        // Testing the index, not whether `joined` is empty, keeps the separator after an empty
        // first text: "" and "a" give ",a". Joining what Split returned with the same separator
        // therefore restores the text.
        if (i > 0)
            joined += separator;
        joined += texts[i];
    }
    return joined;
}

}
