#pragma once
// Page layout's input and result: what one pupil's report is laid out from (qm::page::Input)
// and the laid-out report (qm::page::Document) with its pages of positioned pieces, its boxes
// and the text kept for editing on the page. LayOut is the entry; the engine behind it is
// qm::page::Composer (composer.h). Pure logic: no ImGui, no qm::App.
//
// Lengths are tenths of a millimetre as floats; x runs from the paper's left edge, y down from
// the top of the page a thing is on. Colours are 0xRRGGBB.

#include "page/metrics.h"
#include "page/page_part.h"
#include "page/style.h"
#include "school/class_data.h"
#include "text/markup_context.h"
#include "text/spell_checker.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qm {
class Translations;
}

namespace qm::page {

/// Which sections the signed-in user may not read: the subjects the class's rule restricts
/// for that user, the rule and the user.
struct SectionVisibility {
    std::vector<std::int32_t> subjects; // the school's subject ids
    std::int32_t rule = 0;              // 0 nothing, 1 read-only, 2 hidden as well
    std::int32_t user = 0;              // the signed-in user's id
};

/// The size of the text of the markers beside boxes on screen (the attainment word, the word
/// count): Arial at 21.328 tenths of a millimetre per em, about 6 points.
inline constexpr float kMarkerFontScale = 21.328f;

/// What one report is laid out from. The caller builds it per pupil; layout only reads it,
/// and everything it points to must stay unchanged for the call.
struct Input {
    const Style* style = nullptr;             // the class's page style
    const std::vector<Part>* parts = nullptr; // the pupil's layout, parsed
    std::int32_t landscape = 0;               // non-zero: page width and height are swapped
    const std::vector<Section>* sections = nullptr; // by section number; may be absent
    MarkupContext context;                    // for sections without a context of their own
    std::function<MarkupContext(int)> contextFor; // the context of a section number; may be empty
    bool onScreen = true;        // the writing screen: markers, colours, placeholders
    bool aiAllowed = true;       // the AI button is shown
    bool autoPageBreaks = false; // reports are broken over pages
    bool leaveOutEmpty = false;  // subjects whose report is empty are left out
    bool readOnly = false;       // the report set can't be changed: greys on screen
    bool wordCount = true;       // word count in the status bar
    bool namesAndPronouns = true; // names from markup green, typed ones red
    bool placeholders = true;    // placeholder pictures for a missing portrait or class photo
    bool keepPlaces = false;     // keep places of custom-surface commands and pre/post spans
    bool sideIcons = false;      // the section's icons beside the box
    bool attainment = true;      // attainment in the margin
    std::string placeholder = "importqm"; // drawn for a missing logo or named picture
    bool spelling = true;        // misspelt words red
    bool alternatives = true;    // words with alternatives blue
    const spell::WordSet* dictionary = nullptr;     // spelling is checked when present and not empty
    const spell::WordSet* ownWords = nullptr;       // accepted as correctly spelt
    const Translations* translations = nullptr; // titles are translated when present
    const SectionVisibility* visibility = nullptr;
    std::int32_t visibilityMode = 0; // 0 nothing veiled, 1 restricted boxes dimmed, 2 covered
};

/// Kinds of a piece.
enum PieceKind : std::uint8_t {
    kRectanglePiece = 0,
    kCirclePiece = 1,
    kLinePiece = 2,
    kTextPiece = 3,
    kPicturePiece = 4,
};

/// One positioned drawing element of a page.
struct Piece {
    std::uint8_t kind = kRectanglePiece;
    std::int32_t box = -1;      // the box it belongs to (renderers clip to its y range); -1 none
    float x = 0;                // rectangle, picture, text: top left; circle: centre; line: first end
    float y = 0;
    float a = 0;                // rectangle, picture, text: width; circle: radius; line: second x
    float b = 0;                // rectangle, picture, text: height; line: second y; circle: 0
    std::uint32_t colour = 0;
    std::uint8_t alpha = 255;
    float thickness = 0;        // rectangle, circle: 0 filled, else the outline; line: its width
    std::uint8_t arc = 0;       // circle: 0 whole, 1 left half, 2 right half
    std::int32_t font = -1;     // text: font index of the metrics
    float scale = 0;            // text: tenths of a millimetre per em
    std::uint8_t deco = 0;      // text: 1 underline, 2 strike-through (bits)
    std::string text;           // text: UTF-8; picture: the picture key
};

/// One page of a laid-out report.
struct Page {
    std::int32_t number = 0;        // its index, 0 for the first page
    float height = 0;               // the page height, or more when boxes reach below it
    std::vector<Piece> pieces;      // in drawing order
    std::vector<std::int32_t> boxes; // indices into Document::boxes, in layout order
};

/// One laid-out piece of a box's text, kept for editing on the page.
struct Span {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    std::int32_t font = -1;
    float scale = 0;
    std::string text;             // as laid out; empty for a picture, symbol or line break
    std::uint64_t sourceStart = 0; // byte range in the section's source text, markup included
    std::uint64_t sourceEnd = 0;
    bool atomic = false;          // made whole by one tag: the caret can't go inside
    bool filler = false;          // a tab, or a space that filled the rest of a line
    bool lineBreak = false;
};

/// A place on the page: x, y, width and height; absent when its width or height isn't above 0.
struct Zone {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    [[nodiscard]] bool Present() const { return width > 0 && height > 0; }
};

/// A changeable cell of a grid section.
struct GridCellZone {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    std::int32_t row = 0;
    std::int32_t column = 0;
    std::int32_t kind = 0; // the cell's kind
};

/// A drawing command of a custom surface, as drawn (kept for the layout designers).
struct CommandPlace {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    std::int32_t line = 0; // its line number in the commands
    std::string keyword;
};

/// A value box of a grades box.
struct GradeZone {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    std::int32_t grade = 0; // the grade's position in the school's list
};

/// One box of the layout: one per layout part, and the continuations of automatic page
/// breaks.
struct Box {
    std::int32_t kind = kBlankLinePart; // the part's kind; kContinuationPart for a continuation
    std::int32_t part = -1;     // index in the layout's parts; -1 for a box pagination made
    std::int32_t section = -1;  // section number of a report, grid or continuation
    std::int32_t page = 0;
    float y = 0;                // top, on its page
    float height = 0;           // 0 for a skipped box
    float textLeft = 0;         // the x range its content is laid out in
    float textRight = 0;
    std::int32_t frame = 0;     // 0 none, 1 square, 2 round
    bool skipped = false;       // not drawn, of no height
    bool automatic = false;     // made by automatic page breaks
    bool broken = false;        // pagination has dealt with it
    bool columnsBroken = false; // pagination has moved its column set to a new page
    std::int32_t columnSet = -1;
    std::int32_t column = 0;
    bool lastColumn = false;
    float left = 0;             // the box's x range: the margins or its column
    float right = 0;
    float overflowY = -1;       // -1 when it fits; else the y inside it where it runs over
    bool cut = false;           // cut to the part's maximum height
    bool hidden = false;        // of a subject hidden from this teacher
    float lineHeight = 0;       // of the region font
    std::int32_t font = -1;     // the region font; -1 before layout
    float fontScale = 0;
    float firstLineY = 0;       // page y of the first text line's top
    std::int64_t startPiece = 0; // continuation: the first text piece it shows
    std::int64_t nextPiece = -1; // continuation: the first that didn't fit, -1 when all did
    std::uint64_t startOffset = 0; // continuation: bytes of its first piece shown before (a word
                                   // broken over the page)
    std::uint64_t nextOffset = 0;  // continuation: bytes of the next piece it showed itself
    float room = 0;             // continuation: the height its text may take
    std::vector<Span> spans;
    Zone statusRect;
    Zone attainmentRect;
    Zone copyRect;
    Zone smallerRect;
    Zone largerRect;
    Zone aiRect;
    std::int32_t words = 0;     // a report's word count
    std::vector<GridCellZone> gridCells;
    std::vector<CommandPlace> places;
    std::vector<GradeZone> gradeZones;
};

/// The band of a page that holds one section (Document::SectionExtent).
struct SectionBand {
    bool found = false;
    std::int32_t page = 0;
    float top = 0;                    // page y of the band's top and bottom
    float bottom = 0;
    std::vector<std::int32_t> boxes;  // the boxes drawn in it, by index
};

/// A laid-out report.
struct Document {
    float width = 2100;
    float height = 2970;
    std::vector<Page> pages;  // page 0 first
    std::vector<Box> boxes;   // in layout order, continuations in place
    bool overflows = false;   // some box runs past the bottom of its page

    /// The band of its page where section `section` stands: its first report or grid box
    /// that isn't skipped (with the whole of its column set), and the titles, subject start,
    /// sub titles and pre text just before it and the subject end, post text and grades just
    /// after it that stand outside column sets on that page. Not found when the section has no
    /// such box or nothing of it has a height.
    [[nodiscard]] SectionBand SectionExtent(std::int32_t section) const;
};

/// Lays one report out into pages. Keeps nothing between calls and never fails: no style or
/// no parts give an empty A4 document. `metrics` is used by this thread only for the call.
[[nodiscard]] Document LayOut(const Input& input, Metrics& metrics);

}
