// Caret stops and display units of a section box. The stops come from the layout's spans:
// a line break ends one line and starts the next at the box's left, a tag or a filler is one
// unit with a stop at each end, and plain words have a stop at every character boundary,
// measured with the fonts the layout measured with.

#include "writing/edit_lines.h"

#include "foundation/text.h"
#include "text/markup.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm {

// Only plain characters can be blank. Tabs and line breaks count along with the space, while a tag
// never does, even when it stands for a break. A unit starting at or past the end of the text is
// reported as not blank, which keeps the index below in range.
bool EditLines::IsBlank(const markup::Span& unit, std::string_view text)
{
    if (unit.fromTag || unit.start >= text.size())
        return false;
    // Without the cast, where char is signed, the first byte of a character such as é (0xC3) would
    // be negative and pass for a blank.
    return static_cast<unsigned char>(text[unit.start]) <= ' ';
}

void EditLines::BuildStops(const std::vector<page::Span>& spans, std::string_view text, const EditorBoxStart& start,
    page::Metrics& metrics)
{
    stops.clear();
    const size_t length = text.size();
    // A line that ends in a filler (the blank before a wrapped word) and the next line both
    // have a stop at the wrapped word's start. The caret there stands at the start of the
    // next line: with the stop at the end of the line above, Home on the next line would draw
    // the caret on the line above, and End would then stay there.
    bool afterFiller = false;
    // Testing afterFiller first also protects stops.back(): the flag is set only after stops have
    // been added. A filler followed by text on its own line keeps both stops.
    auto add = [&](CaretStop stop) {
        if (afterFiller && stops.back().position == stop.position && stops.back().y != stop.y)
            stops.pop_back();
        afterFiller = false;
        stops.push_back(stop);
    };
    for (const page::Span& span : spans) {
        // Both ends are clamped before narrowing, and the end never falls below the start. With a
        // text of 10 bytes, a span 8 to 14 becomes 8 to 10, and one from 12 to 14 becomes 10 to
        // 10.
        const size_t from = static_cast<size_t>(std::min<std::uint64_t>(span.sourceStart, length));
        const size_t to = std::max(from, static_cast<size_t>(std::min<std::uint64_t>(span.sourceEnd, length)));
        if (span.lineBreak) {
            // A break over bytes 5 to 6 gives stop 5 where the line ends and stop 6 one line
            // height lower. The second gives the caret a place even when nothing follows the
            // break.
            add({ from, span.x, span.y, span.height });
            add({ to, start.textLeft, span.y + span.height, span.height });
            continue;
        }
        // The stops inside a word add an offset in the shown text to one in the source, so the two
        // must match byte for byte.
        const bool oneForOne = to - from == span.text.size() && text.substr(from, to - from) == span.text;
        if (span.atomic || span.filler || !oneForOne) {
            add({ from, span.x, span.y, span.height });
            add({ to, span.x + span.width, span.y, span.height });
            // Set after both calls, because add clears the flag.
            afterFiller = span.filler && !span.atomic;
            continue;
        }
        const std::string& shown = span.text;
        // The loop also adds the stop behind the last character: "abc" from byte 10 gives 10, 11,
        // 12 and 13. Each x comes from measuring the whole shown text up to that stop, and an
        // empty span still gives one stop.
        for (size_t k = 0;;) {
            const float width = k == 0 ? 0.0f : metrics.MeasureText(span.font, shown.data(), k) * span.scale;
            add({ from + k, span.x + width, span.y, span.height });
            if (k >= shown.size())
                break;
            k += Utf8Length(shown, k);
        }
    }
    if (stops.empty())
        stops.push_back({ 0, start.textLeft, start.firstLineY, start.lineHeight });
    // When the last span stops short of the text's end, its final stop is copied to the end, so
    // the caret can stand there too.
    if (stops.back().position < length) {
        CaretStop last = stops.back();
        last.position = length;
        stops.push_back(last);
    }
    // The searches below take the first or last match in position order, so the stops must be
    // sorted. A stable sort keeps layout order among stops of one position, which decides where
    // CaretStopFor draws the caret.
    std::stable_sort(stops.begin(), stops.end(),
        [](const CaretStop& a, const CaretStop& b) { return a.position < b.position; });
}

// The units hold byte offsets into this very text, so they must be built again once it changes.
void EditLines::BuildDisplay(std::string_view text, const MarkupContext& context)
{
    markup::RunList list(context);
    list.Parse(text);
    display = markup::TagSpans(list.runs);
}

// In "one two " with offset 8, the last unit is the blank. The walk steps back to the "o", then on
// to the "t" whose neighbour is blank, and returns 4.
size_t EditLines::PositionAt(const std::vector<markup::Span>& display, std::string_view text, size_t offset)
{
    int i = -1;
    for (int k = 0; k < static_cast<int>(display.size()); ++k) {
        if (display[static_cast<size_t>(k)].end <= offset)
            i = k;
    }
    if (i < 0)
        return 0;
    while (IsBlank(display[static_cast<size_t>(i)], text)) {
        if (--i < 0)
            return 0;
    }
    while (true) {
        if (i == 0)
            return 0;
        if (IsBlank(display[static_cast<size_t>(i - 1)], text))
            return static_cast<size_t>(display[static_cast<size_t>(i)].start);
        --i;
    }
}

// A caret inside a tag has no stop of its own: with stops at 4 and 9, a caret at 6 is drawn at 4.
const CaretStop& EditLines::CaretStopFor(size_t caret) const
{
    const CaretStop* before = nullptr;
    for (const CaretStop& stop : stops) {
        if (stop.position == caret)
            return stop;
        if (stop.position < caret)
            before = &stop;
    }
    return before ? *before : stops.front();
}

size_t EditLines::PositionUnder(float x, float y) const
{
    if (stops.empty())
        return 0;
    const CaretStop* line = nullptr;
    float best = std::numeric_limits<float>::infinity();
    for (const CaretStop& stop : stops) {
        // The distance is zero anywhere within the line's height. For a line from 100 to 140, a
        // point at 90 or at 150 is 10 away.
        const float distance = y < stop.y ? stop.y - y : y > stop.y + stop.height ? y - (stop.y + stop.height) : 0.0f;
        if (distance < best) {
            best = distance;
            line = &stop;
        }
    }
    const CaretStop* nearest = nullptr;
    best = std::numeric_limits<float>::infinity();
    for (const CaretStop& stop : stops) {
        // Lines are told apart by exact y, so stops of one line must share the same value. The
        // stop found above passes this test itself.
        if (stop.y != line->y)
            continue;
        const float distance = std::fabs(stop.x - x);
        if (distance < best) {
            best = distance;
            nearest = &stop;
        }
    }
    return nearest->position;
}

// From inside a tag, this finds the unit before the tag and UnitStartingAfter the one behind it.
int EditLines::UnitEndingBefore(size_t caret) const
{
    int found = -1;
    for (size_t k = 0; k < display.size(); ++k) {
        if (display[k].end <= caret)
            found = static_cast<int>(k);
    }
    return found;
}

int EditLines::UnitStartingAfter(size_t caret) const
{
    for (size_t k = 0; k < display.size(); ++k) {
        if (display[k].start >= caret)
            return static_cast<int>(k);
    }
    return -1;
}

size_t EditLines::UnitBefore(size_t caret) const
{
    const int k = UnitEndingBefore(caret);
    return k < 0 ? 0 : static_cast<size_t>(display[static_cast<size_t>(k)].start);
}

size_t EditLines::UnitAfter(size_t caret, size_t length) const
{
    const int k = UnitStartingAfter(caret);
    return k < 0 ? length : static_cast<size_t>(display[static_cast<size_t>(k)].end);
}

// In "one two", a caret at 1 moves to 3 and then over the blank to 4. A caret already before a
// blank skips only blanks, and tags count as part of the word.
size_t EditLines::WordAfter(size_t caret, std::string_view text, size_t length) const
{
    int k = UnitStartingAfter(caret);
    if (k < 0)
        return length;
    size_t position = caret;
    const int count = static_cast<int>(display.size());
    while (k < count && !IsBlank(display[static_cast<size_t>(k)], text))
        position = static_cast<size_t>(display[static_cast<size_t>(k++)].end);
    while (k < count && IsBlank(display[static_cast<size_t>(k)], text))
        position = static_cast<size_t>(display[static_cast<size_t>(k++)].end);
    return position;
}

size_t EditLines::LineStart(size_t caret) const
{
    const float y = CaretStopFor(caret).y;
    for (const CaretStop& stop : stops) {
        if (stop.y == y)
            return stop.position;
    }
    return caret;
}

// The last match wins because stops are in position order. Where a line wraps at a blank over
// bytes 5 to 6, BuildStops has dropped the upper stop at 6, so End gives 5 and Home on the next
// line gives 6.
size_t EditLines::LineEnd(size_t caret) const
{
    const float y = CaretStopFor(caret).y;
    size_t position = caret;
    for (const CaretStop& stop : stops) {
        if (stop.y == y)
            position = stop.position;
    }
    return position;
}

// The caller passes the x to aim for, so a column can survive a passage through a shorter line.
// The target is left untouched when the result is false.
bool EditLines::LineAboveOrBelow(size_t caret, float preferredX, bool up, size_t& target) const
{
    const float caretY = CaretStopFor(caret).y;
    bool found = false;
    float lineY = 0;
    float best = std::numeric_limits<float>::infinity();
    for (const CaretStop& stop : stops) {
        const float distance = up ? caretY - stop.y : stop.y - caretY;
        // Half a unit of tolerance keeps stops with almost the caret's own y from counting as
        // another line.
        if (distance > 0.5f && distance < best) {
            best = distance;
            lineY = stop.y;
            found = true;
        }
    }
    if (!found)
        return false;
    const CaretStop* nearest = nullptr;
    best = std::numeric_limits<float>::infinity();
    for (const CaretStop& stop : stops) {
        if (stop.y != lineY)
            continue;
        const float distance = std::fabs(stop.x - preferredX);
        if (distance < best) {
            best = distance;
            nearest = &stop;
        }
    }
    target = nearest->position;
    return true;
}

// In "one two", position 5 grows back to 4 and forward to 7. A position inside a tag touches no
// unit's edge, so the range stays empty.
void EditLines::WordAround(size_t position, std::string_view text, size_t& start, size_t& end) const
{
    start = position;
    end = position;
    auto joins = [&](const markup::Span& unit) { return unit.fromTag || !IsBlank(unit, text); };
    for (int k = UnitEndingBefore(start); k >= 0; --k) {
        const markup::Span& unit = display[static_cast<size_t>(k)];
        if (unit.end != start || !joins(unit))
            break;
        start = static_cast<size_t>(unit.start);
    }
    const int count = static_cast<int>(display.size());
    for (int k = UnitStartingAfter(end); k >= 0 && k < count; ++k) {
        const markup::Span& unit = display[static_cast<size_t>(k)];
        if (unit.start != end || !joins(unit))
            break;
        end = static_cast<size_t>(unit.end);
    }
}

}
