// Automatic page breaks: between building the boxes and placing them, the composer walks the
// boxes with the running y of the page and inserts a Footer, a Page gap and a Header wherever
// a page must end, before the title or subject that doesn't fit, so that it moves whole; a
// long report is carried over the page in continuation boxes that share its parsed text.
//
// The walk always ends: a box is broken at most once but a report carried over, and a
// continuation that takes nothing on a fresh page ends its split. A raw block taller than a
// whole page never takes nothing there: it is cut at a line (Composer::FlowRawBlock).

#include "page/composer.h"

#include <algorithm>
#include <cctype>

namespace qm::page {

// A long report isn't started over the page this near the bottom limit.
static constexpr float kNoSplitBand = 150;
static constexpr float kPageGapHeight = 80;

static bool IsBlankText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

void Composer::InsertBox(int index, Box box)
{
    boxes.insert(boxes.begin() + index, std::move(box));
    parsedTexts.insert(parsedTexts.begin() + index, nullptr);
}

float Composer::WholePageRoom(std::int32_t frame) const
{
    float margin = frame != 0 ? static_cast<float>(style->boxw + style->boxm) : 0;
    return std::max(static_cast<float>(pageHeight - style->bottom - style->top) - 2 * margin, 1.0f);
}

void Composer::BreakPages()
{
    const float limit = BottomLimit();
    const float top = static_cast<float>(style->top);
    const float bottom = static_cast<float>(style->bottom);
    const float inset = static_cast<float>(style->boxw + style->boxm);
    auto automaticBox = [&](std::int32_t kind, float height, std::int32_t frame) {
        Box box;
        box.kind = kind;
        box.height = height;
        box.frame = frame;
        box.automatic = true;
        box.left = static_cast<float>(style->left);
        box.right = static_cast<float>(pageWidth - style->right);
        return box;
    };
    // A Footer, a Page gap and a Header at `at`; gives the index after the Header.
    auto insertBreak = [&](size_t at) {
        InsertBox(static_cast<int>(at), automaticBox(kPageFooterPart, bottom, 0));
        InsertBox(static_cast<int>(at) + 1, automaticBox(kPageGapPart, kPageGapHeight, 0));
        InsertBox(static_cast<int>(at) + 2, automaticBox(kPageHeaderPart, top, 0));
        return at + 3;
    };
    auto measure = [&](size_t index, float y) {
        Box& box = boxes[index];
        if (box.skipped) {
            box.height = 0;
            return 0.0f;
        }
        bool measured = box.kind == kTitlePart || box.kind == kSubTitlePart || box.kind == kReportPart
            || box.kind == kPreTextPart || box.kind == kPostTextPart || box.kind == kGridPart
            || box.kind == kContinuationPart || box.kind == kGradesPart;
        float height = measured ? MeasureBox(static_cast<int>(index)) : FixedHeight(box, y);
        boxes[index].height = height;
        return height;
    };

    // The height of the layout's Subject end right after a box, which closes the subject below
    // the text wherever it ends: the text's last page must leave room for it. 0 for none.
    auto endAfter = [&](size_t index) {
        if (index + 1 >= boxes.size())
            return 0.0f;
        const Box& end = boxes[index + 1];
        if (end.kind != kSubjectEndPart || end.skipped || end.automatic)
            return 0.0f;
        return FixedHeight(end, 0);
    };

    float y = 0;
    std::int64_t candidate = -1;
    float candidateY = 0;
    std::int32_t previousKind = kTitlePart;
    bool leaveOut = false;
    size_t d = 0;
    while (d < boxes.size()) {
        // Left-out subjects: from a Subject start whose report is blank to its Subject end.
        if (input->leaveOutEmpty && boxes[d].kind == kSubjectStartPart) {
            for (size_t k = d + 1; k < boxes.size() && boxes[k].kind != kSubjectEndPart; ++k) {
                if (boxes[k].kind != kReportPart)
                    continue;
                const Section* section = SectionOf(boxes[k]);
                const Part* part = PartOf(boxes[k]);
                leaveOut = (!section || IsBlankText(section->text)) && (!part || part->minHeight == 0);
                break;
            }
        }
        if (leaveOut) {
            boxes[d].skipped = true;
            boxes[d].height = 0;
            if (boxes[d].kind == kSubjectEndPart)
                leaveOut = false;
            ++d;
            continue;
        }

        std::int32_t kind = boxes[d].kind;
        bool setStart = kind == kColumnsPart && boxes[d].columnSet >= 0;
        if (setStart) {
            // A column set moves whole; its height is its tallest column.
            std::int32_t set = boxes[d].columnSet;
            std::vector<float> columns;
            size_t end = d + 1;
            for (; end < boxes.size(); ++end) {
                const Box& box = boxes[end];
                if (box.columnSet != set || box.kind == kColumnsPart || box.kind == kEndColumnsPart)
                    break;
                float height = measure(end, y);
                size_t column = static_cast<size_t>(std::max(boxes[end].column, 0));
                if (columns.size() <= column)
                    columns.resize(column + 1, 0);
                columns[column] += height;
            }
            float height = columns.empty() ? 0 : *std::max_element(columns.begin(), columns.end());
            if (!boxes[d].columnsBroken && y + height > limit && y > top + 1) {
                boxes[d].columnsBroken = true;
                // Before its title unless that stands at the top of the page, where moving it
                // would leave the page blank.
                bool beforeCandidate = candidate >= 0 && static_cast<size_t>(candidate) < d && candidateY > top + 1;
                size_t at = beforeCandidate ? static_cast<size_t>(candidate) : d;
                d = insertBreak(at);
                y = top;
                previousKind = kPageHeaderPart;
                candidate = -1;
                continue;
            }
            // Past the set and its End of columns box.
            if (end < boxes.size() && boxes[end].kind == kEndColumnsPart && boxes[end].columnSet == set)
                ++end;
            y += height;
            candidate = -1;
            previousKind = kEndColumnsPart;
            d = end;
            continue;
        }

        float height = measure(d, y);
        if (kind == kSubjectStartPart && previousKind != kTitlePart) {
            candidate = static_cast<std::int64_t>(d);
            candidateY = y;
        }
        if ((kind == kTitlePart || kind == kSubTitlePart) && previousKind != kSubjectStartPart) {
            candidate = static_cast<std::int64_t>(d);
            candidateY = y;
        }

        bool pageBox = kind == kPageHeaderPart || kind == kPageFooterPart || kind == kPageGapPart;
        bool fits = y + height <= limit;
        // A report that fits but whose Subject end would run over, with no title or subject
        // start to move to the next page, goes on over the page so that the end fits too; one
        // already moved to this page by a break before its subject as well, since moving it
        // again would gain nothing.
        bool atTop = !(candidate >= 0 && candidateY > top + 1);
        if (fits && kind == kReportPart && atTop && y + height + endAfter(d) > limit)
            fits = false;
        Box& box = boxes[d];
        bool writing = kind == kReportPart || kind == kContinuationPart;
        if (!pageBox && !fits && !(box.broken && !writing)) {
            bool mayCarryOver = kind == kReportPart && style->subbreaks
                && height >= static_cast<float>(pageHeight / 10) && y <= limit - kNoSplitBand;
            bool split = box.broken || mayCarryOver;
            if (!split) {
                // Breaking before a candidate at the top of its page would leave a page with
                // nothing but its header and footer: the box stays and runs over, or, for a
                // report, goes on over the page from here.
                if (candidate >= 0 && candidateY > top + 1) {
                    box.broken = true;
                    d = insertBreak(static_cast<size_t>(candidate));
                    y = top;
                    previousKind = kPageHeaderPart;
                    candidate = -1;
                    continue;
                }
                split = kind == kReportPart && candidate >= 0;
            }
            if (split) {
                // The report stays in the list, empty; continuations show its text.
                Box report = boxes[d];
                boxes[d].broken = true;
                boxes[d].skipped = true;
                boxes[d].height = 0;
                std::shared_ptr<const std::vector<TextPiece>> pieces = BoxPieces(static_cast<int>(d));
                std::int32_t frame = report.frame;
                float margin = frame != 0 ? inset : 0;
                size_t at = d + 1;
                std::int64_t start = report.kind == kContinuationPart ? report.startPiece : 0;
                std::uint64_t startOffset = report.kind == kContinuationPart ? report.startOffset : 0;
                bool freshPage = false;
                while (true) {
                    Box continuation = automaticBox(kContinuationPart, 0, frame);
                    continuation.section = report.section;
                    continuation.part = report.part;
                    continuation.hidden = report.hidden;
                    continuation.startPiece = start;
                    continuation.startOffset = startOffset;
                    // Some room always: no room at all would mean no limit to the flow. On a
                    // page of its own a continuation has the whole page, which is what lets
                    // a raw block taller than that tell it would fit on no later page.
                    continuation.room = freshPage
                        ? WholePageRoom(frame)
                        : std::max(static_cast<float>(pageHeight) - bottom - y - margin, 1.0f);
                    InsertBox(static_cast<int>(at), std::move(continuation));
                    parsedTexts[at] = std::const_pointer_cast<std::vector<TextPiece>>(pieces);
                    (void)MeasureBox(static_cast<int>(at));
                    std::int64_t next = boxes[at].nextPiece;
                    std::uint64_t nextOffset = boxes[at].nextOffset;
                    auto tookNothing = [&] { return next < start || (next == start && nextOffset <= startOffset); };
                    if (next < 0) {
                        // The last of the text: it leaves room for the Subject end after it, or
                        // its last lines go on over the page. When that would leave nothing
                        // here, it stays as it was.
                        float end = endAfter(at);
                        float room = boxes[at].room;
                        if (end > margin && y + boxes[at].height + end > limit) {
                            boxes[at].room = std::max(limit - y - end, 1.0f);
                            (void)MeasureBox(static_cast<int>(at));
                            next = boxes[at].nextPiece;
                            nextOffset = boxes[at].nextOffset;
                            if (next < 0 || tookNothing()) {
                                boxes[at].room = room;
                                (void)MeasureBox(static_cast<int>(at));
                                next = -1;
                            }
                        }
                    }
                    if (next < 0 || (freshPage && tookNothing()))
                        break;
                    size_t after = at + 1;
                    if (frame != 0)
                        InsertBox(static_cast<int>(after++), automaticBox(kSubjectEndPart, margin, frame));
                    after = insertBreak(after);
                    y = top;
                    if (frame != 0) {
                        InsertBox(static_cast<int>(after++), automaticBox(kSubjectStartPart, margin, frame));
                        y += margin;
                    }
                    at = after;
                    start = next;
                    startOffset = nextOffset;
                    freshPage = true;
                }
                y += boxes[at].height;
                // A later break never goes back before the pages this split made.
                candidate = -1;
                previousKind = kContinuationPart;
                d = at + 1;
                continue;
            }
        }

        // The layout's own page ends clear the candidate: a break never goes back to a page
        // that has ended, moving what fitted there.
        if (kind == kPageFooterPart || kind == kPageGapPart) {
            y = 0;
            candidate = -1;
        } else {
            y += boxes[d].skipped ? 0 : height;
        }
        previousKind = kind;
        ++d;
    }
}

}
