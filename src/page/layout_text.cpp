// Reading the layout text into page parts, and laying columns out across their room.
//
// ParseParts()
//  | for each item between colons:
//  |   trim, skip blank and switched-off items, read the kind, skip unknown kinds
//  |   RepairBefore()   a page header or a page gap where the page structure needs one
//  |   ReadPart()       the item's own fields, as its kind lays them out
//  |   note whether a page is now open, or a footer was the last thing put out
//  | close the last page with a footer
//
// The repairs keep page layout simple: it can rely on every run of content sitting between a
// page header and a page footer, whatever a hand-edited or damaged layout says. They add
// nothing to a layout without items, so a blank layout stays blank.

#include "page/layout_text.h"

#include "foundation/base64.h"
#include "page/leading_int.h"

#include <algorithm>

namespace qm::layout {

namespace {

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view TrimView(std::string_view text)
{
    while (!text.empty() && IsCSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsCSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Field `n` (from 1) of an item: the text after comma n-1 up to comma n or the end; empty when
// the item has fewer fields. Not trimmed.
std::string_view Field(std::string_view item, int n)
{
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const size_t comma = item.find(',', start);
        if (comma == std::string_view::npos)
            return {};
        start = comma + 1;
    }
    const size_t end = item.find(',', start);
    return item.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::int32_t IntField(std::string_view item, int n)
{
    return ParseLeadingInt(Field(item, n));
}

// A height field, within the reader's limits.
std::int32_t HeightField(std::string_view item, int n)
{
    return std::clamp(IntField(item, n), kLeastPartHeight, kMostPartHeight);
}

bool IsKnownKind(std::int32_t kind)
{
    return kind >= 0 && kind <= page::kGradesPart && kind != page::kContinuationPart;
}

page::Part MadePart(std::int32_t kind)
{
    page::Part part;
    part.kind = kind;
    return part;
}

page::Part ReadPart(std::string_view item, std::int32_t kind)
{
    page::Part part;
    part.kind = kind;
    switch (kind) {
    case page::kTitlePart:
    case page::kSubTitlePart:
        // The text is the subject's shown name, which only the school's subject list gives.
        part.frame = IntField(item, 2);
        part.subject = IntField(item, 3);
        break;
    case page::kPageHeaderPart:
        part.text = DecodeField(Field(item, 2));
        break;
    case page::kSubjectStartPart:
    case page::kBlankLinePart:
    case page::kSubjectEndPart:
        part.frame = IntField(item, 2);
        break;
    case page::kReportPart:
        part.frame = IntField(item, 2);
        part.subject = IntField(item, 3);
        part.minHeight = HeightField(item, 4);
        part.maxHeight = HeightField(item, 5);
        part.text = DecodeField(Field(item, 6));
        part.minWords = IntField(item, 7);
        part.maxWords = IntField(item, 8);
        break;
    case page::kPreTextPart:
    case page::kPostTextPart:
        part.frame = IntField(item, 2);
        part.text = DecodeField(Field(item, 3));
        part.subject = IntField(item, 4);
        break;
    case page::kCustomSurfacePart:
        part.frame = IntField(item, 2);
        part.size = HeightField(item, 3);
        part.text = DecodeField(Field(item, 4));
        break;
    case page::kGridPart:
        part.frame = IntField(item, 2);
        part.subject = IntField(item, 3);
        part.minHeight = part.maxHeight = part.size = HeightField(item, 4);
        part.grid = DecodeField(Field(item, 5));
        part.text = DecodeField(Field(item, 6));
        break;
    case page::kColumnsPart: {
        // A gap that was never written is the designers' default; a written 0 is no gap.
        const std::string_view gap = Field(item, 2);
        part.size = TrimView(gap).empty() ? 80 : std::clamp(ParseLeadingInt(gap), -kMostPartHeight, kMostPartHeight);
        part.text = DecodeField(Field(item, 3));
        if (TrimView(part.text).empty())
            part.text = "-1,-1";
        break;
    }
    case page::kGradesPart:
        part.frame = IntField(item, 2);
        part.subject = IntField(item, 3);
        part.text = DecodeField(Field(item, 4));
        part.size = IntField(item, 5);
        break;
    default:
        // Footers, page gaps, next column and end of columns carry nothing.
        break;
    }
    return part;
}

}

std::string DecodeField(std::string_view field)
{
    field = TrimView(field);
    if (field == "null")
        return std::string();
    std::string bytes;
    if (!Base64Decode(field, bytes))
        return std::string();
    return bytes;
}

std::vector<page::Part> ParseParts(std::string_view layoutText)
{
    std::vector<page::Part> parts;
    bool inside = false;      // a page header was put out and no page footer since
    bool afterFooter = false; // the last part put out was a page footer

    size_t start = 0;
    while (start <= layoutText.size()) {
        size_t end = layoutText.find(':', start);
        if (end == std::string_view::npos)
            end = layoutText.size();
        const std::string_view item = TrimView(layoutText.substr(start, end - start));
        start = end + 1;

        // Blank items come from doubled colons; "*" marks an item the designers switched off.
        if (item.empty() || item.front() == '*')
            continue;
        const std::int32_t kind = ParseLeadingInt(Field(item, 1));
        if (!IsKnownKind(kind))
            continue;

        if (inside && kind == page::kPageHeaderPart) {
            // A new page header inside an open page ends that page first.
            parts.push_back(MadePart(page::kPageFooterPart));
            parts.push_back(MadePart(page::kPageGapPart));
            afterFooter = false;
        } else if (!inside && kind != page::kPageHeaderPart && kind != page::kPageGapPart) {
            // Content (or a footer) with no page open: open one, after a gap when a page
            // has just ended.
            if (afterFooter && kind != page::kPageFooterPart)
                parts.push_back(MadePart(page::kPageGapPart));
            parts.push_back(MadePart(page::kPageHeaderPart));
            afterFooter = false;
            inside = true;
        } else if (!inside && kind == page::kPageHeaderPart) {
            if (afterFooter)
                parts.push_back(MadePart(page::kPageGapPart));
            afterFooter = false;
        }
        if (kind == page::kPageGapPart)
            afterFooter = false;

        parts.push_back(ReadPart(item, kind));

        if (kind == page::kPageHeaderPart) {
            inside = true;
            afterFooter = false;
        } else if (kind == page::kPageFooterPart) {
            inside = false;
            afterFooter = true;
        }
    }
    // The last page is closed. A layout that ends with a page gap after its last footer keeps
    // the gap and gets no footer: a footer there would be a page of its own, with no header,
    // printed blank but for the footer.
    if (inside)
        parts.push_back(MadePart(page::kPageFooterPart));
    return parts;
}

}

namespace qm::page {

std::vector<std::pair<float, float>> ColumnRanges(std::string_view widths, float left, float right, float gap)
{
    constexpr size_t kMostColumns = 8;
    constexpr double kLeastWidth = 100;

    std::vector<std::int32_t> columns;
    size_t start = 0;
    while (start <= widths.size() && columns.size() < kMostColumns) {
        size_t end = widths.find(',', start);
        if (end == std::string_view::npos)
            end = widths.size();
        const std::string_view piece = layout::TrimView(widths.substr(start, end - start));
        if (!piece.empty())
            columns.push_back(ParseLeadingInt(piece));
        start = end + 1;
    }
    if (columns.empty())
        columns = { -1, -1 };

    // Sums in double: eight widths near the integer limit must neither overflow nor round badly.
    const double count = double(columns.size());
    const double room = std::max(kLeastWidth, double(right - left) - (count - 1) * double(gap));
    double fixed = 0;
    double shares = 0;
    for (std::int32_t width : columns) {
        if (width > 0)
            fixed += width;
        else
            shares += width < 0 ? -double(width) : 1.0;
    }
    const double scale = fixed > room ? room / fixed : 1.0;
    const double rest = std::max(0.0, room - scale * fixed);

    std::vector<std::pair<float, float>> ranges;
    ranges.reserve(columns.size());
    double x = left;
    for (std::int32_t width : columns) {
        const double share = width < 0 ? -double(width) : 1.0;
        double size = width > 0 ? width * scale : share * rest / shares;
        size = std::max(size, kLeastWidth);
        ranges.emplace_back(float(x), float(x + size));
        x += size + gap;
    }
    return ranges;
}

}
