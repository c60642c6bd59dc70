#include "page/grid_spec.h"

#include <cctype>
#include <charconv>

namespace qm::layout {

namespace {

void AppendNumber(std::string& text, std::int64_t value, int base)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, base);
    for (const char* c = digits; c != result.ptr; ++c)
        text += char(std::toupper(static_cast<unsigned char>(*c)));
}

// 0xRRGGBB as the stored 0xBBGGRR.
std::uint32_t SwapRedBlue(std::uint32_t colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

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
