#pragma once
// The Word document reader: opens the unpacked package of a .docx (word_records.h), reads its
// relationships, styles, page set-up and header and footer references, and walks the body
// into blocks (paragraphs with their text in the program's markup, pictures, tables).
//
// It understands the part of WordprocessingML that report templates use and never fails on an
// element it doesn't know. Element and attribute names are compared without their namespace
// prefix, exactly and case-sensitively; texts stay UTF-8 bytes as they stand in the XML.
//
//   Reader::Open
//   |  word/document.xml parsed, checked for depth
//   |  ReadRelationships (word/_rels/document.xml.rels)
//   |  ReadStyles -> ReadStyle for each style
//   |  the body's sectPr: page size, margins, header and footer references
//   \  ReadBlocks (word_body.cpp)
//      |  ReadParagraph -> ReadRuns (recursive) -> AddField -> AddMergeField; drawings, VML shapes
//      |                                         \ text boxes -> ReadBlocks
//      \  ReadTable -> ReadRow -> ReadCell (word_tables.cpp) -> ReadParagraph, inner tables
//   Reader::ReadHeaderFooter (afterwards, asked by the builder for each reference)
//
// Pure logic: no ImGui, no qm::App. Runs on the UI thread for one import.

#include "design/word/word_records.h"
#include "foundation/xml.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::wordlayout {

/// How deeply the elements of a document part may nest. The body walk recurses through
/// content controls, text boxes and tables inside tables, at most a few calls per element, so
/// deeper parts are refused (the document) or left unread (a header or footer part) before
/// any walk starts, rather than risking the stack.
inline constexpr size_t kMaxElementDepth = 256;

/// What a paragraph's walk keeps while its runs are read; not kept after the paragraph.
struct ParagraphWalk {
    enum class FieldState { None, Collecting, ShowingResult };

    bool hasVisibleText = false;
    bool allBold = true;
    float largestSize = 0;
    Style style;                              // the paragraph's resolved style
    bool defaultBold = false;                 // the runs' bold before their own properties
    float defaultSize = 0;                    // the runs' size before their own properties
    FieldState fieldState = FieldState::None;
    std::string instruction;                  // the complex field's instruction so far
    std::vector<Paragraph> textBoxParagraphs; // met in the paragraph's text boxes, in order
};

class Reader {
public:
    Reader(const Package& package, ImportState& state);

    /// Reads the package: document, relationships, styles, page set-up, header and footer
    /// references, then the body into `blocks`. False, with the message in the import
    /// state's `error`, when the document can't be used.
    [[nodiscard]] bool Open();

    /// The package entry of exactly that name, or none.
    [[nodiscard]] std::optional<std::string_view> Entry(const std::string& name) const;

    /// Adds the relationships of one relationships part to `map` (nothing when the part is
    /// missing or can't be read). Targets are kept as written below `base`; they only ever
    /// name package entries.
    void ReadRelationships(const std::string& relsName, std::map<std::string, std::string>& map,
                           const std::string& base) const;

    void ReadStyles();
    void ReadStyle(const qm::xml::Node& style);

    /// The style with its inheritance applied, at most 10 styles deep.
    [[nodiscard]] Style ResolveStyle(const std::string& styleId) const;

    /// The paragraphs of one header or footer part, its pictures' ids made "hdr:" + id.
    [[nodiscard]] std::vector<Paragraph> ReadHeaderFooter(const std::string& relationshipId);

    // Body (word_body.cpp)
    void ReadBlocks(const qm::xml::Node& element, std::vector<Block>& blocks);
    void ReadParagraph(const qm::xml::Node& p, std::vector<Block>& blocks);
    void ReadRuns(const qm::xml::Node& element, Paragraph& paragraph, ParagraphWalk& walk);
    /// One element of a paragraph's content, as ReadRuns handles each child.
    void ReadContent(const qm::xml::Node& node, Paragraph& paragraph, ParagraphWalk& walk);
    /// Adds what a field's instruction stands for: a merge field (AddMergeField), "[pageno]"
    /// for a page field and, when `dateMarkup`, "[date]" for a date field. False, adding
    /// nothing, for any other field.
    bool AddField(std::string_view instruction, bool dateMarkup, Paragraph& paragraph, ParagraphWalk& walk);
    void AddMergeField(const std::string& name, Paragraph& paragraph, ParagraphWalk& walk);

    // Tables (word_tables.cpp)
    [[nodiscard]] Table ReadTable(const qm::xml::Node& tbl);
    [[nodiscard]] Row ReadRow(const qm::xml::Node& tr);
    [[nodiscard]] Cell ReadCell(const qm::xml::Node& tc);

    std::vector<Block> blocks;                         // the body's content in document order
    std::map<std::string, std::string> relationships;  // id -> package path; "hdr:" + id for header pictures
    float bodySize = 11.0f;                            // default font size, points
    std::string bodyFont = "Calibri";
    int defaultSpaceAfter = 0;
    int pageWidth = 2100;                              // A4
    int pageHeight = 2970;
    int marginLeft = 254;                              // one inch each
    int marginRight = 254;
    int marginTop = 254;
    int marginBottom = 254;
    bool hasTextBoxes = false;
    bool hasFloating = false;
    bool hasNestedTables = false;
    bool hasContentControls = false;
    std::set<std::string> unknownFields;               // merge fields with no markup equivalent
    std::vector<std::string> headerIds;                // relationship ids of the default header parts
    std::vector<std::string> footerIds;
    std::string headingFont;                           // of the first heading paragraph with text
    float headingSize = 0;                             // 0 while no heading was seen
    const Package& package;
    ImportState& state;
    std::map<std::string, Style> styles;               // style id -> style
};

// Text functions, shared with the layout builder (word_text.cpp)

/// Removes, once each and in this order: trailing blanks, tabs, CRs and LFs; leading ones;
/// trailing no-break spaces; leading no-break spaces.
[[nodiscard]] std::string TrimSpaces(std::string_view text);
/// Lower-case words separated by single blanks; "&" becomes the word "and".
[[nodiscard]] std::string NormaliseName(std::string_view text);
/// The width of a text in characters: UTF-8 continuation bytes count nothing, and markup
/// from "[" to the next "]" counts 6 whatever its length.
[[nodiscard]] size_t TextWidth(std::string_view text);
/// Lines of at most `width` characters (at least 8), markup in brackets counting 6.
[[nodiscard]] std::vector<std::string> WrapText(std::string_view text, int width);
/// (true, 0xRRGGBB) for exactly six hexadecimal digits, else (false, 0).
[[nodiscard]] std::pair<bool, std::uint32_t> ParseHexColour(std::string_view text);

// Numbers as the reader reads them (word_text.cpp)

/// The leading decimal number of `text` as atof reads it in the C locale; 0 without one.
/// `length`, when given, receives how many characters the number took.
[[nodiscard]] double ReadNumber(std::string_view text, size_t* length = nullptr);
/// Rounded to the nearest whole number, halves away from zero; 0 outside the 32-bit range.
[[nodiscard]] int RoundLength(double value);
/// Twentieths of a point as tenths of a millimetre.
[[nodiscard]] int TwipsToLength(std::string_view text);
/// EMU as tenths of a millimetre.
[[nodiscard]] int EmuToLength(std::string_view text);

// Fields (word_body.cpp)

/// The name's letters, digits, "%" and "/", ASCII letters lower-cased.
[[nodiscard]] std::string FieldKey(std::string_view name);
/// The program's markup for a merge field's name, or empty when there is none.
[[nodiscard]] std::string FieldMarkup(std::string_view name);
/// The length after `key` in a VML style ("width:72pt"), tenths of a millimetre; 0 without it.
[[nodiscard]] int CssLength(std::string_view style, std::string_view key);

}
