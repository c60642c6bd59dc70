// Custom surfaces from Word content: what the layout builder doesn't make into subjects, grids
// or page breaks waits on `pending` and is drawn here, top to bottom as the document has it,
// as one Custom Surface item of drawing commands (one command a line).
//
//   Builder::Flush
//   |  tables: column edges (scaled down to the text width when wider), each row measured
//   |  |  from its cells' wrapped paragraphs -> box commands (fill and lines), then the
//   |  |  cells' pictures and text
//   |  paragraphs: pictures, then TextCommand (one line: text; more: a wrapping text box)
//   \  one item: the text, picture and logo commands, then the boxes (drawn first, under
//      the text, since a surface is drawn from its last line up)
//
// Coordinates are tenths of a millimetre: x from the page's left edge, y from the surface's
// top. The first picture before any subject stands for the school's logo; the others are
// named after the document and numbered, and registered to be sent with the layout.

#include "design/word/word_builder.h"

#include "design/word/word_builder_internal.h"
#include "design/word/word_reader.h"
#include "page/page_part.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qm::wordlayout {

using detail::AddLengths;

namespace {

std::string JustifyText(int align)
{
    if (align == 1)
        return "c";
    if (align == 2)
        return "r";
    return "l";
}

float EffectiveSize(const Paragraph& paragraph, float bodySize) { return paragraph.size > 0 ? paragraph.size : bodySize; }

std::string FontName(float size)
{
    if (size >= 16)
        return "title";
    if (size >= 13)
        return "subtitle";
    return "report";
}

std::string SizeText(float size)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(size));
    return text;
}

std::string Number(int value) { return std::to_string(value); }

}

int WrapParagraph(const Paragraph& paragraph, int width, std::vector<std::string>& lines)
{
    lines.clear();
    // NOTE: a size that is no number (NaN) is taken as the smallest.
    const double s = (std::isnan(paragraph.size) ? 6.0 : std::max<double>(paragraph.size, 6.0)) * 4.0;
    std::string_view text = paragraph.text;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
        text.remove_suffix(1);
    if (!TrimSpaces(text).empty()) {
        const int characters = detail::ToLength(std::max(8.0, (static_cast<double>(width) - paragraph.indent) / (s * 0.5)));
        lines = WrapText(text, characters);
        for (std::string& line : lines)
            std::replace(line.begin(), line.end(), '|', '/');
    }
    return detail::ToLength(s * 1.2);
}

void TextCommand(std::vector<std::string>& commands, const Paragraph& paragraph, int left, int right, int top,
    int lineHeight, const std::vector<std::string>& lines, bool inBody, float bodySize)
{
    const size_t n = lines.size();
    const float size = EffectiveSize(paragraph, bodySize);
    const std::string justify = JustifyText(paragraph.align);
    const std::string font = FontName(size);
    if (n == 1 && paragraph.text.find('\n') == std::string::npos) {
        std::string x;
        if (paragraph.align == 1)
            x = inBody ? "c" : Number((left + right) / 2);
        else if (paragraph.align == 2)
            x = inBody ? "r" : Number(right);
        else
            x = Number(left);
        commands.push_back("text " + x + "," + Number(AddLengths(top, lineHeight)) + "," + justify + "," + font + ","
            + SizeText(size) + "," + (paragraph.bold ? "b" : "") + ":" + lines[0]);
        return;
    }
    std::string words = TrimSpaces(paragraph.text);
    std::replace(words.begin(), words.end(), '\n', '|');
    if (paragraph.bold)
        words = "[b]" + words + "[/b]";
    const std::string x = inBody && paragraph.indent == 0 ? std::string("c") : Number((left + right) / 2);
    const int y = AddLengths(top, static_cast<std::int64_t>(n) * lineHeight / 2);
    commands.push_back(
        "textbox " + x + "," + Number(y) + "," + Number(right - left) + ",0," + justify + "," + font + ":" + words);
}

std::string Builder::PictureCommand(const Picture& picture, int align, int top, int indent)
{
    std::string x;
    if (align == 1)
        x = "c";
    else if (align == 2)
        x = Number(AddLengths(std::int64_t { pageWidth } - reader.marginRight, -(picture.width / 2)));
    else
        x = Number(AddLengths(std::int64_t { left } + indent, picture.width / 2));
    return PictureCommandAt(picture, x, top);
}

std::string Builder::PictureCommandAt(const Picture& picture, const std::string& x, int top)
{
    const std::string place = x + "," + Number(AddLengths(top, picture.height / 2)) + "," + Number(picture.width) + ","
        + Number(picture.height);
    const auto target = reader.relationships.find(picture.id);
    const bool found = target != reader.relationships.end();
    if (logoPending && state.subjectCount == 0 && boxSubjects.empty()) {
        // The first picture before any subject stands for the school's own logo.
        logoPending = false;
        if (found)
            state.pictures.push_back({ "logo", target->second, { }, true });
        return "logo " + place;
    }
    ++pictureCount;
    const std::string base = TrimSpaces(title);
    const std::string name = (base.empty() ? std::string("Word") : base) + " " + Number(pictureCount);
    if (found)
        state.pictures.push_back({ name, target->second, { }, false });
    return "image " + place + ":" + name;
}

void Builder::FlushTable(const Block& block, int& y, bool& drawn, std::vector<std::string>& commands,
    std::vector<std::string>& boxes)
{
    const int columns = static_cast<int>(block.widths.size());
    long long sum = 0;
    for (int width : block.widths)
        sum += width;
    const double scale = sum > textWidth + 50 ? static_cast<double>(textWidth) / static_cast<double>(sum) : 1.0;
    std::vector<int> edges { AddLengths(left, block.indent) };
    for (int width : block.widths)
        edges.push_back(AddLengths(edges.back(), static_cast<std::int64_t>(width * scale)));

    std::vector<CellLayout> laid;
    for (const Row& row : block.rows) {
        int rowHeight = row.height;
        laid.clear();
        int c = 0;
        for (const Cell& cell : row.cells) {
            if (c >= columns)
                break;
            CellLayout& layout = laid.emplace_back();
            layout.cell = &cell;
            layout.left = edges[c];
            c = std::min(c + std::max(cell.span, 1), columns);
            layout.right = edges[c];
            int content = 30;
            for (const Paragraph& paragraph : cell.paragraphs) {
                CellLayout::Lines& lines = layout.paragraphs.emplace_back();
                lines.lineHeight = WrapParagraph(paragraph, layout.right - layout.left - 50, lines.lines);
                for (const Picture& picture : paragraph.pictures)
                    content = AddLengths(content, picture.height);
                content = AddLengths(content, lines.Height());
            }
            rowHeight = std::max(rowHeight, content);
        }

        for (const CellLayout& layout : laid) {
            const Cell& cell = *layout.cell;
            const int mid = layout.left + (layout.right - layout.left) / 2;
            if (cell.hasFill || block.borders) {
                const std::uint32_t fill = cell.hasFill ? cell.fill : 0xFFFFFF;
                char colour[40];
                std::snprintf(colour, sizeof colour, "%u,%u,%u", (fill >> 16) & 0xFFu, (fill >> 8) & 0xFFu,
                    fill & 0xFFu);
                boxes.push_back("box " + Number(mid) + "," + Number(AddLengths(y, rowHeight / 2)) + ","
                    + Number(layout.right - layout.left) + "," + Number(rowHeight) + "," + colour + ","
                    + (cell.hasFill ? "255" : "0") + "," + (block.borders ? "3" : "0") + ",0,0,0,255");
            }
            // A cell continuing a merge from above has its content there.
            if (cell.mergeContinue)
                continue;
            int ty = y + 15;
            for (size_t p = 0; p < cell.paragraphs.size(); ++p) {
                const Paragraph& paragraph = cell.paragraphs[p];
                const CellLayout::Lines& lines = layout.paragraphs[p];
                for (const Picture& picture : paragraph.pictures) {
                    int x = AddLengths(layout.left + 25, picture.width / 2);
                    if (paragraph.align == 1)
                        x = mid;
                    else if (paragraph.align == 2)
                        x = AddLengths(layout.right - 25, -(picture.width / 2));
                    commands.push_back(PictureCommandAt(picture, Number(x), ty));
                    ty = AddLengths(ty, picture.height);
                }
                if (!lines.lines.empty())
                    TextCommand(commands, paragraph, AddLengths(layout.left + 25, paragraph.indent), layout.right - 25, ty,
                        lines.lineHeight, lines.lines, false, reader.bodySize);
                ty = AddLengths(ty, lines.Height());
            }
        }
        y = AddLengths(y, rowHeight);
    }
    y = AddLengths(y, 30);
    if (!block.rows.empty())
        drawn = true;
}

void Builder::FlushParagraph(const Paragraph& paragraph, int& y, bool& drawn, std::vector<std::string>& commands)
{
    y = AddLengths(y, paragraph.spaceBefore);
    for (const Picture& picture : paragraph.pictures) {
        commands.push_back(PictureCommand(picture, paragraph.align, y, paragraph.indent));
        y = AddLengths(y, picture.height);
        drawn = true;
    }
    std::vector<std::string> lines;
    const int lineHeight = WrapParagraph(paragraph, textWidth, lines);
    if (lines.empty()) {
        // A blank paragraph is room: a line of it, unless it held pictures.
        y = AddLengths(y, std::int64_t { paragraph.spaceAfter } + (paragraph.pictures.empty() ? lineHeight : 0));
        return;
    }
    TextCommand(commands, paragraph, AddLengths(left, paragraph.indent), left + textWidth, y, lineHeight, lines, true,
        reader.bodySize);
    y = AddLengths(y, std::int64_t { lineHeight } * static_cast<std::int64_t>(lines.size()) + paragraph.spaceAfter);
    drawn = true;
}

void Builder::Flush()
{
    if (pending.empty())
        return;
    int y = 0;
    bool drawn = false;
    std::vector<std::string> commands;
    std::vector<std::string> boxes;
    for (const Block* block : pending) {
        if (block->isTable)
            FlushTable(*block, y, drawn, commands, boxes);
        else
            FlushParagraph(block->paragraph, y, drawn, commands);
    }
    pending.clear();
    if (!drawn)
        return;

    std::string text;
    for (const auto* list : { &commands, &boxes }) {
        for (const std::string& line : *list) {
            if (!text.empty())
                text += "\r\n";
            text += line;
        }
    }
    const int height = std::max(AddLengths(y, 20), 100);
    Add(page::kCustomSurfacePart, [&](qm::layout::Entry& entry) {
        entry.SetInt(2, height);
        entry.SetEncoded(3, text);
    });
    lastSubject = 0;
}

}
