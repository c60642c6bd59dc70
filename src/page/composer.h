#pragma once
// The page-layout engine of one report: qm::page::LayOut makes a Composer, lets it produce
// the document and drops it. The composer holds the input, the style in force, the metrics
// and the boxes being laid out; it chooses the fonts of the page's regions and of markup,
// writes page numbers, and adds every piece and span through a PieceSink. Pure logic: no
// ImGui, no qm::App.

#include "page/composer_helpers.h"
#include "page/metrics.h"
#include "page/page_layout.h"
#include "page/style.h"
#include "text/markup.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::page {

/// A font as layout uses it: the metrics' font, its size and decoration.
struct FontChoice {
    std::int32_t font = -1;  // font index of the metrics; -1 for none
    float scale = 0;         // tenths of a millimetre per em
    std::uint8_t deco = 0;   // 1 underline, 2 strike-through (bits)
};

/// Kinds of a unit of a box's parsed text.
enum TextPieceKind : std::uint8_t {
    kWordPiece = 0,
    kTabPiece = 1,
    kLineBreakPiece = 2,
    kSpecialPiece = 3,
};

/// One unit of a box's parsed text: a word with its leading blank, a tab, a line break or a
/// markup special.
struct TextPiece {
    std::uint8_t kind = kWordPiece;
    std::string text;              // the word or the whole tag value; a tab: the tab character
    std::uint32_t style = 0;       // markup style bits: 1 bold, 2 italic, 4 underline, 8 strike
    std::uint32_t colour = 0;      // 0 the flow's colour, 1 black, else 0xRRGGBB
    std::uint8_t namesMark = 0;    // a name or pronoun that markup put in
    std::uint8_t atomic = 0;       // a whole markup value: its source range is the tag's
    std::uint64_t sourceStart = 0; // byte range in the source text, markup included
    std::uint64_t sourceEnd = 0;
    std::uint8_t special = 0;      // a special: the markup code
    std::string argument;          // a special: the tag's text with its comma fields
    std::uint8_t alignment = 0;    // 0 normal; a raw block: 1 left, 2 centred, 3 right
};

/// What a text flow gives: where it ended and what it didn't lay out.
struct FlowResult {
    float y = 0;           // the bottom of the last line laid out
    float x = 0;           // where the text ended
    std::int64_t next = -1; // the first piece not laid out; -1 when all were
    std::uint64_t nextOffset = 0; // bytes of `next` already laid out: a word wider than a line
                                  // broken where the height limit stopped it
};

/// The pieces of parsed markup runs: words with their leading blank, tabs, line breaks and
/// specials; a value markup put in (a name, a pronoun, a field) is one piece, never broken.
[[nodiscard]] std::vector<TextPiece> MakeTextPieces(const std::vector<markup::Run>& runs);

/// Appends the word pieces of one run's text: a blank belongs to the word after it. With
/// `wholeRunRanges` each piece takes the run's source range, else its own bytes' range.
void SplitWords(std::vector<TextPiece>& pieces, const markup::Run& run, bool wholeRunRanges);

/// Where the pieces and spans of one box go: the page's pieces, the box's spans (or none),
/// the box's index, written into every piece, and the box's y on its page, added to every y.
/// A sink without a piece list adds nothing.
struct PieceSink {
    std::vector<Piece>* pieces = nullptr;
    std::vector<Span>* spans = nullptr;
    std::int32_t box = -1;
    float yOffset = 0;

    void Add(Piece piece);
    void AddRectangle(float x, float y, float width, float height, std::uint32_t colour, float thickness,
        std::uint8_t alpha);
    void AddCircle(float centreX, float centreY, float radius, std::uint32_t colour, float thickness,
        std::uint8_t alpha, std::uint8_t arc);
    void AddLine(float x1, float y1, float x2, float y2, std::uint32_t colour, float thickness);
    void AddPicture(float x, float y, float width, float height, std::string text);
    /// A span of laid-out text (only when the sink keeps spans). A filler covers one byte of
    /// the source, its blank or tab, and not the word it was split from.
    void AddSpan(const TextPiece& piece, float x, float y, float width, float height, const FontChoice& font,
        std::string text, bool filler, bool lineBreak);
};

// Custom surfaces (Composer::LayOutCustomSurface).
/// Field `n` (from 1) of a drawing command's comma fields, trimmed.
[[nodiscard]] std::string CustomSurfaceField(std::string_view fields, int n);
/// The x a command's x field names: "l" or empty the box's left, "r" its right, "c" the middle
/// of the paper (of the box in a column set), else a number (moved into the column in a set).
[[nodiscard]] int CustomSurfaceX(std::string_view field, const Box& box, int pageWidth, int leftMargin);
/// Keeps where command `line` drew, when its width and height are above 0; `yOffset` is the
/// box's top, which the place includes.
void RecordCommandPlace(Box& box, float yOffset, int line, std::string keyword, float x, float y, float width,
    float height);

/// The page-layout engine of one report. Made over an input, the style in force and the
/// metrics, all borrowed for its life.
class Composer {
public:
    Composer(const Input& input, const Style& style, Metrics& metrics);

    /// Lays the report out: boxes built, broken over pages when asked, placed, and every
    /// box of every page laid out into the page's pieces.
    [[nodiscard]] Document Produce();

    /// The font of a style slot with markup style bits (which count only for the report,
    /// header, footer, pre and post text slots) and a section's text-size change.
    [[nodiscard]] FontChoice FontFor(int slot, std::uint8_t bits, float scaler);
    [[nodiscard]] float LineHeightOf(const FontChoice& font);
    /// The text's measured width, rounded to a whole number (halves away from zero).
    [[nodiscard]] float TextWidth(const FontChoice& font, std::string_view text);
    /// The font slot and colour a font tag or a custom-surface command names; `colour` stays
    /// for "header", and is black for the names of the program's own fonts. False for a name
    /// it doesn't know, which takes the report slot.
    bool RegionFont(std::string_view name, int& slot, std::uint32_t& colour) const;
    /// The text of a page-number tag ("pageno" or "pageno+1", then a prefix, "roman" and
    /// "upper" or "lower" as comma fields) on the page of that index.
    [[nodiscard]] std::string PageNumber(std::string_view tag, int pageIndex) const;
    [[nodiscard]] const Part* PartOf(const Box& box) const;
    [[nodiscard]] const Section* SectionOf(const Box& box) const;
    /// The section's text-size change, between -100 and 100; 0 without a section.
    [[nodiscard]] float SectionScaler(const Box& box) const;
    /// Appends a text piece at (x, y), the top of its line.
    void AddText(PieceSink* sink, float x, float y, const FontChoice& font, std::uint32_t colour, std::string text);

    // Text flow.
    /// The box's parsed text: made once per layout, but for headers and footers, whose text
    /// depends on the page.
    [[nodiscard]] std::shared_ptr<const std::vector<TextPiece>> BoxPieces(int index);
    /// Lays pieces out in lines between `left` and `right` from `first`, the first line's
    /// bottom at `startY` (one line lower with `addLineFirst`), starting in a region slot and
    /// colour over a fill colour. `measureOnly` stops at the first alignment tag, line break or
    /// full line; a `heightLimit` above 0 stops at the first line that would pass it. The
    /// pieces are only read: a continuation starts `firstOffset` bytes into its first piece.
    FlowResult FlowText(int index, const std::vector<TextPiece>& pieces, std::int64_t first, float startY,
        float left, float right, int slot, std::uint32_t colour, std::uint32_t fill, bool addLineFirst,
        bool measureOnly, float heightLimit, PieceSink* sink, std::uint64_t firstOffset = 0);

    // Grades boxes and the grades summary.
    /// Lays a grades box out between `left` and `right` (draws only with a sink) and returns
    /// its height; its value boxes become the box's grade zones on screen or with places kept.
    float LayOutGrades(Box& box, float left, float right, PieceSink* sink);
    /// The grade's name as a label: empty for a blank name or one that starts with ";".
    [[nodiscard]] std::string GradeLabel(int grade) const;
    /// The grade values of the box's section, or of the section of the first report or grid
    /// of the box's subject.
    [[nodiscard]] std::string SectionGrades(const Box& box) const;
    /// The one-line text of a grades tag (its comma fields after the name are the defaults of
    /// grades 0, 1, ...; "!" leaves a grade out) for a section's grade values.
    [[nodiscard]] std::string GradesSummary(std::string_view tag, std::string_view values) const;

    // Grid sections.
    /// Lays a grid box out between `left` and `right` (draws only with a sink) and returns the
    /// height it needs; its changeable cells become the box's grid zones on screen or with
    /// places kept.
    float LayOutGrid(Box& box, float left, float right, PieceSink* sink);

    // Custom surfaces.
    /// Draws the box's drawing commands (nothing without a sink); with places kept, records
    /// where each command drew.
    void LayOutCustomSurface(Box& box, PieceSink* sink);

    // Box frames and margin markers.
    /// The frame pieces of one box of a framed subject.
    void DrawBoxFrame(const Box& box, std::uint32_t lineColour, std::uint32_t fillColour, PieceSink& sink);
    /// The status marker beside a report or grid box; sets `statusRect`.
    float DrawStatusMarker(Box& box, PieceSink& sink);
    /// A text written downwards, one character a line, centred on `centreX`.
    void DrawVerticalText(PieceSink& sink, float centreX, float top, float height, std::string_view text);
    /// The assessment marker and the buttons beside a report or grid box; sets their rects.
    void DrawMarginMarkers(Box& box, PieceSink& sink);

    // Boxes and placement.
    void BuildBoxes();
    /// Breaks the report over pages: subjects that don't fit move to a new page, long reports
    /// go on in continuation boxes, column sets move whole, empty subjects are left out.
    void BreakPages();
    /// Inserts a box, and an empty entry of the parsed-text cache, at `index`.
    void InsertBox(int index, Box box);
    void PlaceBoxes(Document& document);
    [[nodiscard]] float MeasureBox(int index);
    /// Whether the box's text holds a page number, which measures as wide as its page's.
    [[nodiscard]] bool NumbersPages(int index);
    [[nodiscard]] float FixedHeight(const Box& box, float y) const;
    /// Lays one box out (draws only with a sink) and returns its content height.
    float LayOutBox(int index, PieceSink* sink);

    [[nodiscard]] int PageWidth() const { return pageWidth; }
    [[nodiscard]] int PageHeight() const { return pageHeight; }
    [[nodiscard]] const std::vector<Box>& Boxes() const { return boxes; }

private:
    struct OpenColumnSet;
    void CloseColumnSet(OpenColumnSet& set, Document& document);
    [[nodiscard]] float BottomLimit() const;
    [[nodiscard]] std::uint32_t ShownColour(std::uint32_t colour) const;
    struct GradeWork;
    void DrawGradeItem(const GradeWork& work, int grade, float x, float y, float width);
    struct FlowState;
    FlowResult Flow(const Box& box, const std::vector<TextPiece>& pieces, std::int64_t first,
        const TextPiece* opening, FlowState& state, bool measureOnly, float heightLimit, PieceSink* sink);
    [[nodiscard]] std::uint32_t WordMark(const Box& box, const TextPiece& piece, const FlowState& state) const;
    // Specials of the flow that are more than words; a raw block gives false when the flow
    // stops before it or inside it, with `index` at the first piece not laid out, else true
    // with `index` at its last piece. `firstInFlow`: nothing was laid out before it.
    void FlowPicture(const TextPiece& piece, const FontChoice& font, FlowState& state, PieceSink* sink);
    void FlowSignatures(const Box& box, const TextPiece& piece, const FontChoice& font, FlowState& state,
        PieceSink* sink);
    void FlowSmallTable(const Box& box, const TextPiece& piece, const FontChoice& font, FlowState& state,
        PieceSink* sink);
    bool FlowRawBlock(const Box& box, const std::vector<TextPiece>& pieces, std::int64_t& index, bool firstInFlow,
        const FontChoice& font, FlowState& state, float heightLimit, PieceSink* sink);
    /// The room a continuation's text has at the top of a page: from below the header (and a
    /// frame's Subject start) to above the footer (and a frame's Subject end); at least 1.
    [[nodiscard]] float WholePageRoom(std::int32_t frame) const;

    const Input* input = nullptr;
    const Style* style = nullptr;
    Metrics* metrics = nullptr;
    const Input* switches = nullptr;              // onScreen ... visibilityMode of the input
    const WordAlternatives* alternatives = nullptr; // built once for every layout of the run
    std::int32_t pageWidth = 0;
    std::int32_t pageHeight = 0;
    std::vector<Box> boxes;
    std::vector<std::shared_ptr<std::vector<TextPiece>>> parsedTexts; // one per box, made on first use
    // The measured width of each piece of a box's parsed text in the font it was last placed
    // in: a report's words are measured when it is measured whole, again for each continuation
    // when pagination fills it, and when it is drawn.
    struct PieceWidth {
        std::int32_t font = -1;
        float scale = 0;
        float width = 0;
    };
    std::unordered_map<const std::vector<TextPiece>*, std::vector<PieceWidth>> pieceWidths;
    std::unordered_map<const std::vector<TextPiece>*, bool> numbersPages; // by parsed text

    static constexpr std::int32_t kFontNotAsked = -2;
    // The metrics' font index of each slot in each style (slot × 4 + bold + 2 × italic).
    std::array<std::int32_t, kFontSlotCount * 4> fontIndices = MakeFontIndices();
    static constexpr std::array<std::int32_t, kFontSlotCount * 4> MakeFontIndices()
    {
        std::array<std::int32_t, kFontSlotCount * 4> indices {};
        indices.fill(kFontNotAsked);
        return indices;
    }
};

/// An icon beside the page, by its icon name, and the box's field its rectangle goes into.
using MarginButton = std::pair<std::string_view, Zone*>;
/// Lays icons out in columns beside the page, each column centred on the box: left of the
/// paper (columns growing leftwards) or right of it, at the wanted size or larger, up to 40.
void PlaceMarginButtons(const std::vector<MarginButton>& buttons, bool leftSide, float wanted, const Box& box,
    float pageWidth, PieceSink& sink);

/// The box kind's font slot: the font a box's text starts in.
[[nodiscard]] int RegionSlotOfKind(std::int32_t kind);

}
