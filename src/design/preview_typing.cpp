// Typing on the layout preview: the caret stops of the typed part's regions on the screen and
// the edits of the typed text. The stops of each region come from EditLines over the region's
// runs (their offsets moved from the text with CRs that page layout got to the text without
// them that is typed), and are then put on the screen through the region's page origin.

#include "design/preview_typing.h"

#include "app/app.h"
#include "design/edit_fields.h"
#include "foundation/text.h"
#include "text/markup.h"

#include <algorithm>

namespace qm {

// Finds where one layout part's text sits on the screen and edits that text at the caret. The
// shown regions of the part become areas, the areas become caret stops in screen coordinates, and
// a mouse point is turned into a text offset through those stops. PreviewTyping edits a text it
// holds itself, while the caret, the anchor and the undo lists are kept in the LayoutDraft.
// Replace makes the edits, and StepOver swaps whole texts for undo and redo. UpDown, Home and End
// work by line only when lines.stops has been filled beforehand.
std::vector<TypingArea> TypingAreas(const page::Document& document, const std::vector<ImVec2>& pageOrigins,
    float scale, int part)
{
    std::vector<TypingArea> areas;
    if (part < 0)
        return areas;
    for (size_t p = 0; p < document.pages.size() && p < pageOrigins.size(); ++p) {
        const ImVec2 origin = pageOrigins[p];
        for (std::int32_t index : document.pages[p].boxes) {
            if (index < 0 || size_t(index) >= document.boxes.size())
                continue;
            const page::Box& box = document.boxes[size_t(index)];
            if (box.part != part || box.hidden || !(box.height > 0))
                continue;
            TypingArea area;
            area.min = ImVec2(origin.x + scale * box.textLeft, origin.y + scale * box.y);
            area.max = ImVec2(origin.x + scale * box.textRight, origin.y + scale * (box.y + box.height));
            area.box = &box;
            area.origin = origin;
            areas.push_back(area);
        }
    }
    return areas;
}

// Subtracts the CRs that stand before the offset. In "a\r\nb", offset 3 becomes 2; an offset past
// the end, such as 10, is first cut to 4 and becomes 3.
size_t OffsetWithoutCarriageReturns(std::string_view fieldText, std::uint64_t offset)
{
    const size_t end = size_t(std::min<std::uint64_t>(offset, fieldText.size()));
    return end - size_t(std::count(fieldText.begin(), fieldText.begin() + std::ptrdiff_t(end), '\r'));
}

std::vector<CaretStop> TypingCaretStops(const std::vector<TypingArea>& areas, float scale, std::string_view fieldText,
    page::Metrics& metrics)
{
    std::vector<CaretStop> stops;
    if (areas.empty())
        return stops;
    const std::string text = WithoutCarriageReturns(fieldText);
    for (const TypingArea& area : areas) {
        const page::Box& box = *area.box;
        if (box.spans.empty())
            continue;
        // A copy, because the offsets are rewritten below and the document's own runs must keep
        // theirs.
        std::vector<page::Span> spans = box.spans;
        size_t end = 0;
        for (page::Span& span : spans) {
            span.sourceStart = OffsetWithoutCarriageReturns(fieldText, span.sourceStart);
            span.sourceEnd = OffsetWithoutCarriageReturns(fieldText, span.sourceEnd);
            end = std::max(end, size_t(span.sourceEnd));
        }
        // The region's own stops: cut at its last offset, so that a part split over pages
        // doesn't get the text's end stop on every page but the last.
        EditLines lines;
        lines.BuildStops(spans, std::string_view(text).substr(0, end), EditorBoxStartOf(box), metrics);
        for (CaretStop stop : lines.stops) {
            stop.x = area.origin.x + scale * stop.x;
            stop.y = area.origin.y + scale * stop.y;
            stop.height *= scale;
            stops.push_back(stop);
        }
    }
    // An empty text, or regions without runs, still need one place to draw the caret: the start of
    // the first region's first line.
    if (stops.empty()) {
        const page::Box& first = *areas.front().box;
        stops.push_back({ 0, areas.front().origin.x + scale * first.textLeft,
            areas.front().origin.y + scale * first.firstLineY, scale * first.lineHeight });
    }
    // The text's end must have a stop too. If the last stop is at 3 and the text has 5 bytes, a
    // second stop at 5 is put on the same spot.
    if (stops.back().position < text.size()) {
        CaretStop last = stops.back();
        last.position = text.size();
        stops.push_back(last);
    }
    // Stable, so stops with the same offset, as where a part goes on to the next page, keep the
    // order of their areas.
    std::stable_sort(stops.begin(), stops.end(),
        [](const CaretStop& a, const CaretStop& b) { return a.position < b.position; });
    return stops;
}

// The point must be in the same screen coordinates as the stops.
size_t CaretAtPoint(const std::vector<CaretStop>& stops, ImVec2 point)
{
    EditLines lines;
    lines.stops = stops;
    return lines.PositionUnder(point.x, point.y);
}

PreviewTyping::PreviewTyping(LayoutDraft& draft, std::string text, const MarkupContext& context, const Pupil* pupil,
    double now)
    : draft(draft)
    , text(std::move(text))
    , context_(context)
    , pupil_(pupil)
    , now_(now)
{
    // The draft's offsets may come from a longer text: caret 9 in a text of 5 bytes becomes 5.
    // `this->text` is needed, as the parameter of that name has been moved from.
    draft.caret = std::min(draft.caret, this->text.size());
    draft.anchor = std::min(draft.anchor, this->text.size());
}

std::string PreviewTyping::SelectedText() const
{
    const size_t start = std::min(SelectionStart(), text.size());
    const size_t end = std::min(SelectionEnd(), text.size());
    return text.substr(start, end - start);
}

// Rebuilds lines.display only when the text differs from the one it was built for; unitsMade_
// covers the first call with an empty text. The reference is to lines.display itself, so call this
// again after an edit before using units.
const std::vector<markup::Span>& PreviewTyping::Units()
{
    if (!unitsMade_ || unitsText_ != text) {
        lines.BuildDisplay(text, context_);
        unitsText_ = text;
        unitsMade_ = true;
    }
    return lines.display;
}

void PreviewTyping::Replace(size_t from, size_t to, std::string_view insert)
{
    // The step holds the text before the edit. Edits that follow within kTypingStepPause add no
    // step, so one undo takes them back together.
    if (draft.typingUndo.empty() || now_ - draft.lastEditTime > kTypingStepPause)
        draft.typingUndo.push_back({ text, draft.caret });
    draft.lastEditTime = now_;
    draft.typingRedo.clear();
    // Limits the range to the text and never lets it run backwards: with 5 bytes, 3 to 9 becomes 3
    // to 5, and 3 to 1 becomes an insertion at 3.
    from = std::min(from, text.size());
    to = std::max(from, std::min(to, text.size()));
    text.replace(from, to - from, insert);
    draft.caret = from + insert.size();
    draft.anchor = draft.caret;
    draft.preferredX = -1;
    draft.blinkStart = now_;
    changed = true;
}

void PreviewTyping::DeleteSelection()
{
    if (HasSelection())
        Replace(SelectionStart(), SelectionEnd(), {});
}

// Goes character by character, so that each one ending a word can first turn the word before it
// into a tag. That needs a pupil; without one the text goes in as typed.
void PreviewTyping::Type(std::string_view typed)
{
    DeleteSelection();
    for (size_t at = 0; at < typed.size();) {
        const size_t length = Utf8Length(typed, at);
        const std::string_view c = typed.substr(at, length);
        at += length;
        if (length == 1 && markup::EndsTypedWord(c[0])) {
            if (pupil_) {
                const size_t caret = std::min(draft.caret, text.size());
                const size_t word = markup::TypedWordStart(text, caret);
                if (word < caret) {
                    const std::vector<markup::Span>& units = Units();
                    // True when no unit starts before the word. In "and he" the word starts at 4
                    // and the first unit at 0, so it isn't first.
                    const bool first = units.empty() || units.front().start >= word;
                    const std::string tag = markup::ConvertTypedWord(
                        std::string_view(text).substr(word, caret - word), c[0], *pupil_, first);
                    if (!tag.empty())
                        Replace(word, caret, tag);
                }
            }
            // Makes the Replace below see a long pause and save a new undo step, which holds the
            // word or its tag without the character that ended it.
            draft.lastEditTime = 0;
        }
        Replace(draft.caret, draft.caret, c);
    }
}

// Puts the text in as one edit, without the word conversion that Type does.
void PreviewTyping::Insert(std::string_view insert)
{
    DeleteSelection();
    Replace(draft.caret, draft.caret, insert);
}

void PreviewTyping::Wrap(std::string_view open, std::string_view close)
{
    if (!HasSelection())
        return;
    const size_t start = SelectionStart();
    std::string wrapped(open);
    wrapped += SelectedText();
    wrapped += close;
    Replace(start, SelectionEnd(), wrapped);
    // Replace leaves the caret after the insert with nothing selected; moving the anchor back
    // selects the wrapped text. Wrapping "cat" at 2 in "[" and "]" gives a selection from 2 to 7.
    draft.anchor = start;
}

void PreviewTyping::Backspace(bool ctrl)
{
    if (HasSelection()) {
        DeleteSelection();
        return;
    }
    const size_t caret = std::min(draft.caret, text.size());
    if (caret == 0)
        return;
    const std::vector<markup::Span>& units = Units();
    if (ctrl) {
        Replace(EditLines::PositionAt(units, text, caret), caret, {});
        return;
    }
    // The whole unit goes, from its start to its end, so one made of several bytes is never cut in
    // half.
    const int unit = lines.UnitEndingBefore(caret);
    if (unit >= 0)
        Replace(size_t(units[size_t(unit)].start), size_t(units[size_t(unit)].end), {});
}

void PreviewTyping::Delete()
{
    if (HasSelection()) {
        DeleteSelection();
        return;
    }
    const std::vector<markup::Span>& units = Units();
    const int unit = lines.UnitStartingAfter(draft.caret);
    if (unit >= 0)
        Replace(size_t(units[size_t(unit)].start), size_t(units[size_t(unit)].end), {});
}

// Leaves preferredX alone, because UpDown moves through here and has to keep its column.
void PreviewTyping::MoveTo(size_t offset, bool shift)
{
    draft.caret = std::min(offset, text.size());
    if (!shift)
        draft.anchor = draft.caret;
    draft.blinkStart = now_;
}

void PreviewTyping::Left(bool ctrl, bool shift)
{
    const std::vector<markup::Span>& units = Units();
    if (HasSelection() && !shift)
        MoveTo(SelectionStart(), false);
    else
        MoveTo(ctrl ? EditLines::PositionAt(units, text, draft.caret) : lines.UnitBefore(draft.caret), shift);
    draft.preferredX = -1;
}

void PreviewTyping::Right(bool ctrl, bool shift)
{
    // Called for its refresh of lines.display, which the unit moves below depend on.
    Units();
    if (HasSelection() && !shift)
        MoveTo(SelectionEnd(), false);
    else
        MoveTo(ctrl ? lines.WordAfter(draft.caret, text, text.size()) : lines.UnitAfter(draft.caret, text.size()), shift);
    draft.preferredX = -1;
}

void PreviewTyping::UpDown(bool up, bool shift)
{
    if (lines.stops.empty())
        return;
    // The column is taken at the first move and kept for the next ones, so that passing a short
    // line doesn't lose it.
    if (draft.preferredX < 0)
        draft.preferredX = Stop().x;
    size_t target = 0;
    if (lines.LineAboveOrBelow(draft.caret, draft.preferredX, up, target))
        MoveTo(target, shift);
}

void PreviewTyping::Home(bool ctrl, bool shift)
{
    if (ctrl || lines.stops.empty())
        MoveTo(0, shift);
    else
        MoveTo(lines.LineStart(draft.caret), shift);
}

void PreviewTyping::End(bool ctrl, bool shift)
{
    if (ctrl || lines.stops.empty())
        MoveTo(text.size(), shift);
    else
        MoveTo(lines.LineEnd(draft.caret), shift);
}

void PreviewTyping::SelectAll()
{
    draft.anchor = 0;
    draft.caret = text.size();
}

// Swaps the current state with the newest step of `from`, so the same code serves undo and redo.
// It can't use Replace, which would clear the redo list.
bool PreviewTyping::StepOver(std::vector<PreviewTypingStep>& from, std::vector<PreviewTypingStep>& to)
{
    if (from.empty())
        return false;
    to.push_back({ text, draft.caret });
    PreviewTypingStep step = std::move(from.back());
    from.pop_back();
    text = std::move(step.text);
    draft.caret = draft.anchor = std::min(step.caret, text.size());
    // The next edit then saves its own step instead of joining the one before the undo.
    draft.lastEditTime = 0;
    changed = true;
    return true;
}

bool PreviewTyping::Undo()
{
    return StepOver(draft.typingUndo, draft.typingRedo);
}

bool PreviewTyping::Redo()
{
    return StepOver(draft.typingRedo, draft.typingUndo);
}

void PreviewTyping::Click(size_t offset, bool shift)
{
    MoveTo(offset, shift);
    draft.mouseSelecting = true;
    draft.preferredX = -1;
}

void PreviewTyping::SelectWordAt(size_t offset)
{
    Units();
    size_t start = offset;
    size_t end = offset;
    lines.WordAround(std::min(offset, text.size()), text, start, end);
    draft.anchor = start;
    draft.caret = end;
    // Ends the drag that Click began, so the word stays selected.
    draft.mouseSelecting = false;
}

// When the clipboard still holds the plain form of what was copied, its markup is pasted instead,
// which keeps the tags. CRs are dropped before comparing, so `plain` must have none. An empty
// `plain` never matches.
std::string PastedText(std::string_view clipboard, std::string_view markup, std::string_view plain)
{
    std::string text = WithoutCarriageReturns(clipboard);
    if (!plain.empty() && text == plain)
        return std::string(markup);
    return text;
}

bool PreviewTypingHoldsKeys(const App& app)
{
    // The frame before counts as well, since this may be asked before typingKeysFrame is set for
    // the current one: with 99 stored it is true in frame 100 and false in 101.
    return app.layoutDraft.typingItem >= 0 && app.layoutDraft.typingKeysFrame >= ImGui::GetFrameCount() - 1;
}

}
