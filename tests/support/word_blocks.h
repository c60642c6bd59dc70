#pragma once
// Hand-made pieces of a Word document's body for the layout builder's tests: a paragraph of
// plain text, a block holding it and a cell holding it.

#include "design/word/word_records.h"

#include <string>

namespace qm::test {

/// A paragraph of plain text (its markup the same), `size` points.
inline wordlayout::Paragraph Line(const std::string& text, int align = 0, float size = 11, bool bold = false)
{
    wordlayout::Paragraph paragraph;
    paragraph.text = text;
    paragraph.plainText = text;
    paragraph.align = align;
    paragraph.size = size;
    paragraph.bold = bold;
    return paragraph;
}

/// The same in bold, at 11 points on the left.
inline wordlayout::Paragraph BoldLine(const std::string& text)
{
    return Line(text, 0, 11, true);
}

/// A body block of one paragraph.
inline wordlayout::Block Of(const wordlayout::Paragraph& paragraph)
{
    wordlayout::Block block;
    block.paragraph = paragraph;
    return block;
}

/// A table cell of one paragraph.
inline wordlayout::Cell CellOf(const wordlayout::Paragraph& paragraph)
{
    wordlayout::Cell cell;
    cell.paragraphs.push_back(paragraph);
    return cell;
}

}
