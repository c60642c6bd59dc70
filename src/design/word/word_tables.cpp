// The Word reader's tables: column widths, whether lines are drawn, rows with their heights,
// cells with their spans, vertical merges, shading and paragraphs. Tables inside cells become
// their cell's paragraphs. Also the cell functions the layout builder decides with.

#include "design/word/word_reader.h"

#include "design/word/word_reader_internal.h"
#include "foundation/text.h"

namespace qm::wordlayout {

using detail::Attribute;
using detail::FirstChild;

namespace {

// No Word table has more grid columns than this; a span above it says nothing but can make
// whoever lays the table out loop for ever.
constexpr int kMaxSpan = 1000;

// True when one of the table's edges or inner lines is drawn.
bool AnyLine(const qm::xml::Node& borders)
{
    for (const auto& edge : borders.children) {
        std::string_view value = Attribute(edge, "val");
        if (!value.empty() && value != "nil" && value != "none")
            return true;
    }
    return false;
}

}

Table Reader::ReadTable(const qm::xml::Node& tbl)
{
    // 1, 2. Widths of the grid columns
    Table table;
    if (const qm::xml::Node* grid = FirstChild(tbl, "tblGrid"))
        for (const auto& column : grid->children)
            if (column.name == "gridCol")
                table.widths.push_back(TwipsToLength(Attribute(column, "w")));

    // 3. Lines and indent
    if (const qm::xml::Node* properties = FirstChild(tbl, "tblPr")) {
        if (const qm::xml::Node* borders = FirstChild(*properties, "tblBorders")) {
            table.borders = AnyLine(*borders);
        } else if (const qm::xml::Node* style = FirstChild(*properties, "tblStyle")) {
            // The ids of the common table styles with lines name a grid or a table.
            std::string id = ToLower(std::string(Attribute(*style, "val")));
            table.borders = id.find("grid") != std::string::npos || id.find("table") != std::string::npos;
        } else {
            table.borders = false;
        }
        if (const qm::xml::Node* indent = FirstChild(*properties, "tblInd"))
            table.indent = TwipsToLength(Attribute(*indent, "w"));
    }

    // 4. Rows
    for (const auto& child : tbl.children)
        if (child.name == "tr")
            table.rows.push_back(ReadRow(child));

    // 5. Without a grid, 150 mm for each cell of the first row
    if (table.widths.empty() && !table.rows.empty())
        table.widths.assign(table.rows.front().cells.size(), 1500);
    return table;
}

Row Reader::ReadRow(const qm::xml::Node& tr)
{
    Row row;
    if (const qm::xml::Node* properties = FirstChild(tr, "trPr"))
        if (const qm::xml::Node* height = FirstChild(*properties, "trHeight"))
            row.height = TwipsToLength(Attribute(*height, "val"));
    for (const auto& child : tr.children)
        if (child.name == "tc")
            row.cells.push_back(ReadCell(child));
    return row;
}

Cell Reader::ReadCell(const qm::xml::Node& tc)
{
    // 1. Span, merge and shading
    Cell cell;
    if (const qm::xml::Node* properties = FirstChild(tc, "tcPr")) {
        if (const qm::xml::Node* span = FirstChild(*properties, "gridSpan")) {
            double value = ReadNumber(Attribute(*span, "val"));
            if (value >= 2)
                cell.span = value > kMaxSpan ? kMaxSpan : static_cast<int>(value);
        }
        if (const qm::xml::Node* merge = FirstChild(*properties, "vMerge"))
            cell.mergeContinue = Attribute(*merge, "val") != "restart";
        if (const qm::xml::Node* shading = FirstChild(*properties, "shd")) {
            auto [ok, colour] = ParseHexColour(Attribute(*shading, "fill"));
            if (ok) {
                cell.fill = colour;
                cell.hasFill = colour != 0xFFFFFF;
            }
        }
    }

    // 2, 3. Its paragraphs
    std::vector<Block> cellBlocks;
    for (const auto& child : tc.children) {
        if (child.name == "p") {
            ReadParagraph(child, cellBlocks);
        } else if (child.name == "tbl") {
            // A table inside a table becomes its cell's text, row by row and cell by cell.
            hasNestedTables = true;
            Table inner = ReadTable(child);
            for (auto& row : inner.rows)
                for (auto& innerCell : row.cells)
                    for (auto& paragraph : innerCell.paragraphs) {
                        Block block;
                        block.paragraph = std::move(paragraph);
                        cellBlocks.push_back(std::move(block));
                    }
        } else if (child.name == "sdt") {
            // Only the content control's paragraphs are read; a table in it is not.
            hasContentControls = true;
            if (const qm::xml::Node* content = FirstChild(child, "sdtContent"))
                for (const auto& inner : content->children)
                    if (inner.name == "p")
                        ReadParagraph(inner, cellBlocks);
        }
    }
    for (auto& block : cellBlocks)
        cell.paragraphs.push_back(std::move(block.paragraph));
    return cell;
}

std::string Cell::Text() const
{
    std::string result;
    for (const auto& paragraph : paragraphs) {
        std::string text = TrimSpaces(paragraph.text);
        if (text.empty())
            continue;
        if (!result.empty())
            result += '\n';
        result += text;
    }
    return result;
}

std::string Cell::PlainText() const
{
    std::string result;
    for (const auto& paragraph : paragraphs) {
        result += TrimSpaces(paragraph.plainText);
        result += ' ';
    }
    return TrimSpaces(result);
}

bool Cell::IsEmpty() const
{
    for (const auto& paragraph : paragraphs)
        if (paragraph.reportField)
            return false;
    return PlainText().empty() && Text().empty();
}

}
