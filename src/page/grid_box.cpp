// Grid sections on the page: a table of the configured columns and rows, its cells read from
// the pupil's grid text, with headings, lines, backgrounds, symbols and the zones of the cells
// a teacher can change by clicking them.
//
// One call lays the whole grid out, row by row and cell by cell: a cell's size tag may widen
// its column (the widths hold for the rest of the grid), its text or symbol makes the row
// taller, and the row's lines and zones use the row's final height. Without a sink the same
// walk only measures, so the height measured is the height drawn.

#include "page/composer.h"

#include "foundation/base64.h"
#include "page/grid_cell.h"
#include "page/grid_spec.h"
#include "page/layout_text.h"
#include "text/markup_context.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm::page {

// A cell's text may come from anywhere (typed, pasted, written by AI), so what it asks for is
// bounded: at most this many lines in one cell, however many "|" it holds, and size tags
// within the lengths a layout may give.
static constexpr int kMostCellLines = 100;
static constexpr float kMostCellLength = static_cast<float>(layout::kMostPartHeight);

static std::string_view TrimmedC(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

static int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A size tag's length: as written, but never below 0 or beyond a layout's longest length.
static float TagLength(std::string_view piece)
{
    return std::clamp(static_cast<float>(ReadInt(piece)), 0.0f, kMostCellLength);
}

// The value a cell shows on the page (its size tag and alignment already removed): a text
// box's words, a choice list's chosen choice, a ticked box's label, or the text itself.
static std::string PageValue(std::string_view s, const MarkupContext& context)
{
    if (!s.empty() && s.front() == '$') {
        std::string words;
        (void)Base64Decode(s.substr(1), words); // a damaged text shows what came before the damage
        return markup::ExpandField(words, context, true);
    }
    if (s.find('/') != std::string_view::npos) {
        // Unlike the grid text functions, the page trims each choice before looking for "=".
        size_t start = 0;
        while (true) {
            const size_t slash = s.find('/', start);
            std::string_view piece = TrimmedC(s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
            if (!piece.empty() && piece.front() == '=')
                return std::string(TrimmedC(piece.substr(1)));
            if (slash == std::string_view::npos)
                return {};
            start = slash + 1;
        }
    }
    if (!s.empty() && s.front() == '=')
        return std::string(s.substr(1));
    if (!s.empty() && s.front() == '~')
        return {};
    return std::string(s);
}

// The icon of symbol code k (1 to 13).
static std::string SymbolIcon(std::int64_t k)
{
    if (k <= 5)
        return "smile" + std::to_string(k);
    if (k <= 9)
        return "tick" + std::to_string(k - 5);
    return "cross" + std::to_string(k - 9);
}

float Composer::LayOutGrid(Box& box, float left, float right, PieceSink* sink)
{
    const Part* part = PartOf(box);
    if (!part)
        return 0;

    // Set-up: the definition, the column widths and whether zones are recorded.
    const layout::GridSpec spec = layout::ParseGrid(part->grid, layout::GridDefaults::Page);
    const int columns = spec.columns;
    const int rowCount = spec.rows;
    const float outerGap = static_cast<float>(spec.outerGap);
    const float gap = static_cast<float>(spec.innerGap);
    const float thickness = static_cast<float>(spec.lineWidth);
    const bool lines = spec.lineWidth >= 1;
    // A box narrower than nothing has no room for columns, not columns of negative width.
    const float width = std::max(right - left, 0.0f);
    std::vector<float> widths(static_cast<size_t>(columns), width / static_cast<float>(columns));
    const bool zones = sink && (switches->onScreen || switches->keepPlaces) && !box.hidden;
    if (zones)
        box.gridCells.clear();

    // The content: the pupil's section, or the grid item's own text while that is blank,
    // expanded once for the pupil.
    const Section* section = SectionOf(box);
    std::string content = section && !TrimmedC(section->text).empty() ? section->text : part->text;
    std::erase(content, '\n');
    const MarkupContext context = box.section >= 0 && input->contextFor ? input->contextFor(box.section) : input->context;
    content = markup::ExpandField(content, context, true);
    std::vector<std::string> rowTexts = grid::Split(content, '\r');
    rowTexts.resize(static_cast<size_t>(rowCount));

    // Fonts: headings and the other cells, each asked for once.
    const FontChoice headingFont = FontFor(kGridHeadingFont, 0, 0);
    const FontChoice textFont = FontFor(kGridTextFont, 0, 0);
    const std::uint32_t headingTextColour = style->fonts[kGridHeadingFont].colour;
    const std::uint32_t textColour = style->fonts[kGridTextFont].colour;
    const float headingLine = LineHeightOf(headingFont);
    const float textLine = LineHeightOf(textFont);

    const auto sumOfWidths = [&widths]() {
        float sum = 0;
        for (float w : widths)
            sum += w;
        return sum;
    };

    float y = outerGap;
    float gridWidth = 0;
    if (spec.style != 4) {
        float previousRowWidth = 0;
        for (int r = 0; r < rowCount; ++r) {
            std::vector<std::string> cells = grid::Split(rowTexts[static_cast<size_t>(r)], '\t');
            cells.resize(static_cast<size_t>(columns));
            const size_t firstZone = box.gridCells.size();
            float h = 0;
            for (int c = 0; c < columns; ++c) {
                float x = 0;
                for (int before = 0; before < c; ++before)
                    x += widths[static_cast<size_t>(before)];
                std::string_view s = cells[static_cast<size_t>(c)];

                // Zone: its width once this cell's size tag is read, its height after the row.
                const int kind = grid::Cell(s).Kind();
                const bool zoned = zones && kind != grid::kFixed;
                if (zoned)
                    box.gridCells.push_back({ left + x, y + box.y, 0, 0, r, c, kind });

                const bool heading = (spec.style == 1 && r == 0) || (spec.style == 2 && c == 0)
                    || (spec.style == 3 && (r == 0 || c == 0)) || spec.style < 0 || spec.style > 4;
                std::uint32_t background = heading ? spec.headingColour : spec.cellColour;
                const FontChoice& font = heading ? headingFont : textFont;
                const std::uint32_t colour = heading ? headingTextColour : textColour;
                const float lineHeight = heading ? headingLine : textLine;

                // Size tag: "#width,height#".
                if (s.size() >= 2 && s.front() == '#') {
                    if (const size_t second = s.find('#', 1); second != std::string_view::npos) {
                        const std::string_view tag = s.substr(1, second - 1);
                        const size_t comma = tag.find(',');
                        const std::string_view widthPiece = TrimmedC(tag.substr(0, comma));
                        const std::string_view heightPiece
                            = comma == std::string_view::npos ? std::string_view() : TrimmedC(tag.substr(comma + 1));
                        s = s.substr(second + 1);
                        if (!widthPiece.empty()) {
                            const std::int64_t asked = ReadInt(widthPiece);
                            // Later columns share what is left; when a wide column leaves
                            // nothing, they are of no width rather than negative.
                            if (asked != 0) {
                                const float w = TagLength(widthPiece);
                                widths[static_cast<size_t>(c)] = w;
                                if (c < columns - 1) {
                                    const float share = std::max((width - (x + w)) / static_cast<float>(columns - c - 1), 0.0f);
                                    std::fill(widths.begin() + c + 1, widths.end(), share);
                                }
                            } else if (c < columns - 1) {
                                const float share = std::max((width - x) / static_cast<float>(columns - c), 0.0f);
                                std::fill(widths.begin() + c, widths.end(), share);
                            }
                        }
                        if (!heightPiece.empty())
                            h = std::max(h, TagLength(heightPiece));
                    }
                }
                const float columnWidth = widths[static_cast<size_t>(c)];
                if (zoned)
                    box.gridCells.back().width = columnWidth;

                // Alignment.
                char align = 0;
                if (!s.empty() && (s.front() == '<' || s.front() == '>')) {
                    align = s.front();
                    s.remove_prefix(1);
                }

                std::string value = PageValue(s, context);

                // Background colour: "^" and three hexadecimal digits, red, green and blue.
                if (value.size() >= 4 && value[0] == '^') {
                    const int red = HexDigit(value[1]);
                    const int green = HexDigit(value[2]);
                    const int blue = HexDigit(value[3]);
                    if (red >= 0 && green >= 0 && blue >= 0) {
                        background = red == 0 && green == 0 && blue == 0 ? 0 : Rgb(red * 16 + 15, green * 16 + 15, blue * 16 + 15);
                        value.erase(0, 4);
                    }
                }

                const float cellLeft = left + x;
                auto drawBackground = [&] {
                    if (sink)
                        sink->AddRectangle(cellLeft, y, columnWidth + 1, h + 2 * gap + 1, background, 0, 255);
                };
                auto alignedLeft = [&](float itemWidth) {
                    if (align == '<')
                        return cellLeft + gap;
                    if (align == '>')
                        return cellLeft + columnWidth - gap - itemWidth;
                    return cellLeft + (columnWidth - itemWidth) / 2;
                };

                if (!value.empty() && value[0] == '!') {
                    // A symbol; any other "!" value draws nothing at all.
                    const std::string_view code = TrimmedC(std::string_view(value).substr(1));
                    const std::int64_t k = code.empty() ? 0 : ReadInt(code);
                    if (k < 1 || k > 13)
                        continue;
                    h = std::max(h, textLine);
                    if (sink) {
                        drawBackground();
                        const float side = spec.fitPictures ? h : textLine;
                        const float top = spec.fitPictures ? y + gap : y + gap + (h - textLine) / 2;
                        sink->AddPicture(alignedLeft(side), top, side, side, SymbolIcon(k));
                    }
                    continue;
                }

                // Text, "|" breaking its lines.
                const int breaks = static_cast<int>(std::min<std::ptrdiff_t>(
                    std::count(value.begin(), value.end(), '|'), kMostCellLines - 1));
                h = std::max(h, static_cast<float>(1 + breaks) * lineHeight);
                if (!sink)
                    continue;
                std::string_view shown = value;
                while (!shown.empty() && shown.front() == '|')
                    shown.remove_prefix(1);
                while (!shown.empty() && shown.back() == '|')
                    shown.remove_suffix(1);
                std::vector<std::string> textLines = grid::Split(shown, '|');
                if (textLines.size() > static_cast<size_t>(kMostCellLines))
                    textLines.resize(static_cast<size_t>(kMostCellLines));
                drawBackground();
                float top = y + gap + (h - static_cast<float>(textLines.size()) * textLine) / 2;
                for (std::string& line : textLines) {
                    if (!line.empty()) {
                        const float lineWidth = TextWidth(font, line);
                        AddText(sink, alignedLeft(lineWidth), top, font, colour, std::move(line));
                    }
                    top += lineHeight;
                }
            }

            // The row's zones, lines and the next row's top, all from the row's final height.
            const float rowHeight = h + 2 * gap;
            for (size_t z = firstZone; z < box.gridCells.size(); ++z)
                box.gridCells[z].height = rowHeight;
            const float rowWidth = sumOfWidths();
            gridWidth = std::min(rowWidth, width);
            if (sink && lines) {
                sink->AddLine(left, y, left + std::max(rowWidth, previousRowWidth), y, spec.lineColour, thickness);
                float x = left;
                for (float w : widths) {
                    sink->AddLine(x, y, x, y + rowHeight, spec.lineColour, thickness);
                    x += w;
                }
                sink->AddLine(left + gridWidth, y, left + gridWidth, y + rowHeight, spec.lineColour, thickness);
            }
            previousRowWidth = rowWidth;
            y += rowHeight;
        }
    }

    // Close: the bottom line, kept inside the box when the grid reaches its bottom.
    if (sink && lines) {
        const float lineY = y >= box.height ? box.height - 1 : y;
        sink->AddLine(left, lineY, left + gridWidth, lineY, spec.lineColour, thickness);
    }
    return y + outerGap + 1;
}

}
