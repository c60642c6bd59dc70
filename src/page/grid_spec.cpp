/*
 * Turns the comma list that defines a grid into a GridSpec and back. Reading splits and trims the
 * fields, then takes numbers and colours by position; GridText writes them in that same order, so
 * the two must change together. Both directions pass colours through SwapRedBlue, because the text
 * holds red and blue exchanged. GridSpecColour reads a single colour through the same helpers
 * without building a spec.
 */
#include "page/grid_spec.h"

#include "foundation/hex.h"
#include "foundation/text.h"
#include "page/leading_int.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace qm::layout {

namespace {

void AppendNumber(std::string& text, std::int64_t value, int base)
{
    // Room for the longest case, a sign and 19 decimal digits, so to_chars cannot run out of space
    // and its error code is not looked at.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, base);
    for (const char* c = digits; c != result.ptr; ++c)
        text += char(std::toupper(static_cast<unsigned char>(*c)));
}

// 0xRRGGBB as the stored 0xBBGGRR.
std::uint32_t SwapRedBlue(std::uint32_t colour)
{
    // Its own inverse, which is why reading and writing share it: 0x112233 becomes 0x332211, and
    // that becomes 0x112233 again.
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// One stored colour field: its leading hexadecimal digits, or `fallback` when it is empty. Sign,
// "0x" and any other character end the digits, as page layout has always read colours.
std::uint32_t ReadColour(std::string_view field, std::uint32_t fallback)
{
    if (field.empty())
        return fallback;
    // A field that is not empty but starts with another character stays at 0 and reads as black,
    // not as `fallback`.
    std::uint32_t value = 0;
    for (char c : field) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            break;
        // Saturate rather than wrap: a long field never turns into some unrelated colour.
        value = std::min<std::uint32_t>((value << 4) | std::uint32_t(digit), 0xFFFFFF);
    }
    return SwapRedBlue(value);
}

// The comma fields of a definition, each trimmed.
std::vector<std::string> GridFields(std::string_view text)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while (true) {
        const size_t comma = text.find(',', at);
        fields.push_back(TrimSpace(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at)));
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    return fields;
}

}

GridSpec ParseGrid(std::string_view text, GridDefaults defaults)
{
    if (defaults == GridDefaults::Designer && TrimSpace(text).empty())
        return GridSpec {};
    std::vector<std::string> fields = GridFields(text);
    // Fills a short definition up with empty fields, so that the fixed indexes below, up to 9,
    // exist. Fields beyond the tenth are kept but not read.
    fields.resize(std::max<size_t>(fields.size(), 10));
    auto number = [&](size_t n) { return ParseLeadingInt(fields[n]); };

    GridSpec spec;
    spec.style = defaults == GridDefaults::Designer ? std::clamp(number(0), 0, 4) : number(0);
    spec.columns = std::clamp(number(1), 1, 30);
    spec.rows = std::clamp(number(2), 1, 30);
    spec.outerGap = number(3);
    spec.innerGap = number(4);
    // An empty field means the usual width, while a written "0" stays 0.
    spec.lineWidth = fields[5].empty() ? 3 : number(5);
    spec.lineColour = ReadColour(fields[6], 0);
    spec.headingColour = ReadColour(fields[7], 0xEEEEEE);
    spec.cellColour = ReadColour(fields[8], 0xFFFFFF);
    spec.fitPictures = number(9) != 0;
    return spec;
}

std::string GridText(const GridSpec& spec)
{
    std::string text;
    for (const std::int32_t number : { spec.style, spec.columns, spec.rows, spec.outerGap, spec.innerGap, spec.lineWidth }) {
        AppendNumber(text, number, 10);
        text += ',';
    }
    for (const std::uint32_t colour : { spec.lineColour, spec.headingColour, spec.cellColour }) {
        AppendNumber(text, SwapRedBlue(colour & 0xFFFFFF), 16);
        text += ',';
    }
    text += spec.fitPictures ? '1' : '0';
    return text;
}

}

namespace qm::page {

std::uint32_t GridSpecColour(std::string_view definition, int field, std::uint32_t fallback)
{
    if (field < 1)
        return fallback;
    const std::vector<std::string> fields = layout::GridFields(definition);
    // `field` counts from 1, so the line colour, at index 6 in ParseGrid, is field 7 here.
    if (size_t(field) > fields.size())
        return fallback;
    return layout::ReadColour(fields[size_t(field) - 1], fallback);
}

}
