#pragma once
// Where the caret can stand in a section box on the page, and how it moves: the caret stops
// made from the box's laid-out spans, and the display units of the section's text (one per
// shown character and one per tag) that the keys step over and delete. Pure logic over the
// layout's spans and a text measure: no ImGui, no qm::App.

#include "page/metrics.h"
#include "page/page_layout.h"
#include "text/typed_names.h"
#include "writing/section_edit.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace qm {

/// A place where the caret can stand and where it is drawn (page units).
struct CaretStop {
    size_t position = 0; // byte offset in the section's text
    float x = 0;
    float y = 0;
    float height = 0;
};

class EditLines {
public:
    std::vector<CaretStop> stops;      // sorted by position; stops of one position keep their order
    std::vector<markup::Span> display; // the text's display units, in text order

    /// Makes the stops of one box from its spans (in layout order) over the section's text.
    /// A span whose shown text isn't its source bytes one for one (a right-to-left run, a
    /// range cut at the text's end) is stepped over whole, like a tag.
    void BuildStops(const std::vector<page::Span>& spans, std::string_view text, const EditorBoxStart& start,
        page::Metrics& metrics);
    /// The display units of a text parsed for one pupil and section.
    void BuildDisplay(std::string_view text, const MarkupContext& context);

    /// The start of the word before `offset`: back to the start of the last unit ending at or
    /// before it, back over blanks, then back over the units before it that aren't blank
    /// (tags count as not blank); 0 when it runs out of units.
    [[nodiscard]] static size_t PositionAt(const std::vector<markup::Span>& display, std::string_view text, size_t offset);

    /// The stop the caret is drawn at: the first stop at the caret, else the last before it,
    /// else the first. Stops must not be empty.
    [[nodiscard]] const CaretStop& CaretStopFor(size_t caret) const;
    /// The position of the stop nearest to a page point: the nearest line first, then the
    /// nearest x on it.
    [[nodiscard]] size_t PositionUnder(float x, float y) const;

    /// Left and Right: the start of the last unit ending at or before the caret (0 when none);
    /// the end of the first unit starting at or after it (`length` when none).
    [[nodiscard]] size_t UnitBefore(size_t caret) const;
    [[nodiscard]] size_t UnitAfter(size_t caret, size_t length) const;
    /// The index in `display` of those units; -1 when there is none.
    [[nodiscard]] int UnitEndingBefore(size_t caret) const;
    [[nodiscard]] int UnitStartingAfter(size_t caret) const;
    /// Ctrl+Right: over the rest of the word and the blanks after it.
    [[nodiscard]] size_t WordAfter(size_t caret, std::string_view text, size_t length) const;
    /// Home and End: the first and last stop on the caret stop's line.
    [[nodiscard]] size_t LineStart(size_t caret) const;
    [[nodiscard]] size_t LineEnd(size_t caret) const;
    /// Up and Down: the stop nearest to `preferredX` on the nearest line above or below the
    /// caret's; false when there is no such line.
    [[nodiscard]] bool LineAboveOrBelow(size_t caret, float preferredX, bool up, size_t& target) const;
    /// The word round a position for a double click: tags and characters that aren't blank,
    /// joined end to start on both sides.
    void WordAround(size_t position, std::string_view text, size_t& start, size_t& end) const;

    /// A unit is blank when it is a character of plain text no higher than a space.
    [[nodiscard]] static bool IsBlank(const markup::Span& unit, std::string_view text);
};

}
