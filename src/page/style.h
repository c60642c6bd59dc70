#pragma once
// The page style: margins, page numbers, writing switches, header and footer texts, subject
// boxes, the page border, the bullet, the paper and one font for each use on the page, with
// the school's grades beside them. Also the key=value text the style is kept in, font specs
// and the paper table. Pure logic: no ImGui, no qm::App.
//
// The school keeps one style as key=value lines among its "variables"; a layout may carry
// lines of its own in its first page header item, which override the school's for that
// layout only (StyleWithOverrides).

#include "page/grades.h"
#include "page/page_part.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::page {

/// One font of the page style. A new one is Arial 10, plain, black.
struct FontSpec {
    std::string family = "Arial";
    float size = 10;           // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    std::uint32_t colour = 0;  // 0xRRGGBB
    bool operator==(const FontSpec&) const = default;
};

/// The font slots of the page style. Page layout and the style window address fonts by these
/// fixed numbers.
enum FontSlot : int {
    kReportFont = 0,
    kHeaderFont = 1,
    kFooterFont = 2,
    kPreTextFont = 3,
    kPostTextFont = 4,
    kCommandFont = 5,
    kRulerFont = 6,
    kGridHeadingFont = 7,
    kGridTextFont = 8,
    kGradesFont = 9,
    kSignatureFont = 10,
    kCustomFont0 = 11, // custom fonts 0-9 are slots 11-20
    kTitleFont = 21,
    kSubTitleFont = 22,
    kFontSlotCount = 23,
};

/// Everything about a report's pages that isn't the layout's list of items. Lengths are
/// tenths of a millimetre; colours 0xRRGGBB. Each field is named after the key that sets it.
struct Style {
    Style(); // the defaults, fonts included

    std::int32_t top = 200;     // top margin
    std::int32_t bottom = 200;  // bottom margin
    std::int32_t header = 50;   // how far the header's text sits above the top margin
    std::int32_t footer = 50;   // how far the footer's text sits below the bottom margin
    std::int32_t left = 100;
    std::int32_t right = 100;
    std::int32_t start = 0;     // first page number
    bool page0 = false;         // show page number 0
    bool subbreaks = true;      // a long report may go on over the page
    bool twospaces = true;      // two spaces after a full stop
    bool dumb = false;          // don't warn about names and pronouns
    std::int32_t assessment = 0; // teachers record attainment (the margin tag): 0 off, else on
    std::int32_t translate = 0; // subject titles: 0 as written, 1 Welsh, 2 English / Welsh,
                                // 3 Welsh / English
    // Header and footer texts (report markup) for odd, even and front pages.
    std::string oheader = "[r][school]";
    std::string eheader = "[r][school]";
    std::string fheader;
    std::string ofooter = "[forename] [surname][r][pageno,Page ]";
    std::string efooter = "[forename] [surname][r][pageno,Page ]";
    std::string ffooter;
    std::int32_t boxw = 3;      // line width of the boxes round subjects
    std::int32_t boxm = 20;     // margin inside a box, from its line to the text
    std::uint32_t boxc = 0x404040; // box line colour
    std::uint32_t boxb = 0xFFFFFF; // box background
    std::int32_t borderw = 3;   // page border width
    std::int32_t borderd = 70;  // page border distance from the paper's edge
    std::uint32_t borderc = 0;  // page border colour
    bool border0 = false;       // page border on the front page
    bool border1 = false;       // page border on the other pages
    std::int32_t bullet = 14;   // the symbol the markup [bullet] draws
    std::string paper = "A4";   // a name of the paper table
    std::array<FontSpec, kFontSlotCount> fonts; // by FontSlot
    std::vector<Grade> grades;  // the school's grades, from the school details; no key sets them
    bool operator==(const Style&) const = default;
};

/// A paper: its name and its portrait width and height.
struct Paper {
    std::string name;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

/// The paper table: A4, A5, A3, Letter and Legal. The first is the default wherever a paper
/// isn't found. Built once, safely from any thread.
[[nodiscard]] const std::vector<Paper>& PaperSizes();

/// The paper of that name (trimmed, any case); A4 when there is none.
[[nodiscard]] Paper FindPaper(std::string_view name);

/// The name of the first paper within 3 mm of the given size in either orientation; empty
/// when none is.
[[nodiscard]] std::string PaperNameForSize(std::int32_t width, std::int32_t height);

/// The sheet booklets are printed on, two pages a side: Letter for "Letter" and "Legal"
/// (exactly as written), A4 for every other name.
[[nodiscard]] Paper PaperForPrinter(std::string_view name);

/// A font spec text ("Arial,8,,#002050": family, size in points, style letters b i u s,
/// "#rrggbb") as a font. Missing or unreadable parts take the defaults of a new FontSpec; a
/// size is kept between kLeastFontPoints and kMostFontPoints.
[[nodiscard]] FontSpec ParseFontSpec(std::string_view text);

/// The text form of a font, which ParseFontSpec reads back to the same font.
[[nodiscard]] std::string FontSpecText(const FontSpec& font);

/// Sets every field of `style` whose key is in `keys` (lower-case keys, trimmed values, as
/// ParseKeyValueMap gives them); the other fields and keys are left as they are. Values are
/// stored as given (negative margins, any `translate`) but for the readers' limits below.
void ApplyStyleKeys(Style& style, const std::map<std::string, std::string>& keys);

/// The defaults with `keys` applied: the school's style from its "variables".
[[nodiscard]] Style StyleFromKeys(const std::map<std::string, std::string>& keys);

/// A copy of `base` (grades included) with the layout's own page settings applied: the text
/// of the first page header part, when it isn't blank.
[[nodiscard]] Style StyleWithOverrides(const Style& base, const std::vector<Part>& parts);

/// A key and its value text, as the style is written into a key=value text.
using KeyValue = std::pair<std::string, std::string>;

/// Every key of the style with its value text, in a fixed order (customf and the grades are
/// never written). ApplyStyleKeys reads them back to the same style.
[[nodiscard]] std::vector<KeyValue> StyleKeys(const Style& style);

/// The pairs of `edited`'s keys whose value text differs from `base`'s, in the key order:
/// what saving a style writes over the style it was edited from.
[[nodiscard]] std::vector<KeyValue> ChangedStyleKeys(const Style& base, const Style& edited);

// Limits of the readers. A layout or the school's settings may come from anywhere, and one
// absurd value must not make page layout run for ever or fill the memory: font sizes are kept
// between 1 and 1638 points, margins and other lengths within 4.2 m either way, and the two
// line widths (each drawn as that many rings by custom frames) between 0 and 2 cm.
inline constexpr float kLeastFontPoints = 1;
inline constexpr float kMostFontPoints = 1638;
inline constexpr std::int32_t kMostStyleLength = 42000;
inline constexpr std::int32_t kMostLineWidth = 200;

}

namespace qm {

/// The pairs of a key=value text, lines ended by CR, LF or both: keys trimmed and lower-cased,
/// values trimmed; lines without "=" ignored; a later line replaces an earlier one's value.
[[nodiscard]] std::map<std::string, std::string> ParseKeyValueMap(std::string_view text);

/// `text` (key=value lines) with the lines of the given keys replaced by the pairs, matched
/// without regard to case or blanks round the key; a second line of a replaced key is dropped,
/// other lines are kept as they are, and pairs with no line are added at the end in their
/// order. Every line ends with a CR. A key loses any CR, LF and "="; a value loses only CR
/// and LF, so markup such as "[=He/She]" survives.
[[nodiscard]] std::string MergeKeyValueText(std::string_view text, const std::vector<std::pair<std::string, std::string>>& pairs);

}
