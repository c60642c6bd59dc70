#pragma once
// The records of a layout made from a Word document (.docx): the unpacked package, what the
// Word reader (word_reader.h) reads out of it (styles, paragraphs, pictures, tables as blocks
// in document order) and the state one import fills for the window that shows it.
//
// Pure data: no XML, no ImGui, no qm::App. Lengths are whole tenths of a millimetre, font
// sizes points. Every record owns its contents and copies by value.

#include "page/layout_entries.h"
#include "page/style.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qm::wordlayout {

/// The document's entries: entry name (exactly as stored in the archive, case-sensitive,
/// forward slashes, no leading slash) to the entry's uncompressed bytes. When an archive names
/// an entry twice, the first one is kept.
using Package = std::map<std::string, std::string>;

/// One style of the styles part. Every field can be unset, so that the styles it is based on
/// can fill it (Reader::ResolveStyle).
struct Style {
    std::string basedOn;  // id of the style this one inherits from; empty: none
    float size = 0;       // points; 0 unset
    int bold = -1;        // 1 bold, 0 not bold, -1 unset
    int align = -1;       // 0 left, 1 centre, 2 right, -1 unset
    bool heading = false; // a heading, title or subtitle style
    std::string font;     // font name; empty unset
};

/// A picture met in a paragraph.
struct Picture {
    std::string id;        // relationship id naming its entry through Reader::relationships;
                           // "hdr:" + id for pictures of header and footer parts
    int width = 0;         // tenths of a millimetre, above 0 once read
    int height = 0;        // tenths of a millimetre, above 0 once read
    bool floating = false; // placed freely on the page rather than in the line
};

/// One paragraph of a body, a header or footer, a text box or a table cell.
struct Paragraph {
    std::string text;          // the text with markup: "[forename]", "[pageno]", «name» ...
    int align = 0;             // 0 left, 1 centre, 2 right
    float size = 0;            // points
    bool bold = false;         // has visible text and every run with visible text is bold
    bool heading = false;      // its style is a heading, title or subtitle style
    int indent = 0;            // left indent
    int spaceBefore = 0;
    int spaceAfter = 0;
    bool border = false;       // the paragraph has a border
    bool breakBefore = false;  // the paragraph starts a new page
    bool pageBreak = false;    // a page break stands in it, or a section break (not continuous) ends it
    std::vector<Picture> pictures;   // in document order
    std::vector<std::string> fields; // trimmed merge-field names, then the names of typed
                                     // placeholders that became markup
    bool reportField = false;  // a field or placeholder named the place of the report text
    std::string plainText;     // the literal text alone: a tab as one blank, no markup, no «...»
};

/// One table cell.
struct Cell {
    std::vector<Paragraph> paragraphs; // the cell's content
    int span = 1;                      // grid columns covered, at least 1
    bool mergeContinue = false;        // continues a vertical merge from the cell above
    std::uint32_t fill = 0xFFFFFF;     // shading colour, 0xRRGGBB
    bool hasFill = false;              // shaded in a colour other than white

    /// Each paragraph's text trimmed; the non-empty ones joined with "\n".
    [[nodiscard]] std::string Text() const;
    /// Each paragraph's plain text trimmed and followed by one blank, all of it trimmed.
    [[nodiscard]] std::string PlainText() const;
    /// True when Text and PlainText are empty and no paragraph names the report text.
    [[nodiscard]] bool IsEmpty() const;
};

/// One table row.
struct Row {
    std::vector<Cell> cells;
    int height = 0; // 0 when the row gives none
};

/// One table.
struct Table {
    std::vector<int> widths; // one per grid column
    std::vector<Row> rows;   // in document order
    bool borders = true;     // drawn with lines
    int indent = 0;          // from the left margin
};

/// One item of a body in document order: a paragraph, or a table. The table's fields
/// (`widths`, `rows`, `borders`, `indent`) are its own, so that a table block is the Table
/// the builder's rules look at, without a copy.
struct Block : Table {
    bool isTable = false;
    Paragraph paragraph; // when isTable is false
};

/// One picture to send to the school with the layout.
struct TemplatePicture {
    std::string name;  // the name it is sent and drawn under
    std::string path;  // its entry in the package, such as word/media/image1.png
    std::string bytes; // the entry's content, filled in at the end of the import
    bool logo = false; // stands for the school's logo
};

/// The result of one import. The caller owns it; it is moved, never shared.
struct ImportState {
    std::string error;                      // empty on success, else why nothing can be shown
    std::string name;                       // the layout's name
    bool landscape = false;                 // set by the reader
    std::vector<qm::layout::Entry> entries; // the layout's items in order
    std::vector<std::string> newSubjects;   // subjects the school hasn't got, in the order met
    int subjectCount = 0;                   // Title items made for subjects the school has
    std::vector<TemplatePicture> pictures;
    bool marginsKnown = false;              // the document gave its margins (set by the reader)
    int marginTop = 0;
    int marginBottom = 0;
    int marginLeft = 0;
    int marginRight = 0;
    int headerDistance = 0;
    int footerDistance = 0;
    std::string header;                     // one line each, in the program's markup
    std::string footer;
    bool fontsKnown = false;
    qm::page::FontSpec reportFont;          // Arial 10 until the import sets it
    qm::page::FontSpec headingFont;
    std::string paper = "A4";
    std::vector<std::string> notes;         // for the person checking the layout, in order
};

}
