// The composer's boxes: one built per layout part, each given its height, laid out (frame,
// fill, page border, screen marks, region font and content), and placed on its page, with the
// columns of a column set made to end level.

#include "page/composer.h"

#include "page/layout_text.h"
#include "text/markup.h"

#include <algorithm>
#include <optional>

namespace qm::page {

// Distances of the page, in tenths of a millimetre.
static constexpr float kPageGapHeight = 80;
// Used only when a Columns box has no part; otherwise the part's own size is the gap, even when
// that size is 0.
static constexpr float kColumnGap = 80;
static constexpr float kFixedBoxHeight = 50;
static constexpr float kBlankLineHeight = 25;
// The cap for a title or subtitle whose part gives no maxHeight of its own: 200 is 20 mm.
static constexpr float kMostTitleHeight = 200;
static constexpr float kAutomaticMarkWidth = 25;

// Kinds that disappear along with a hidden subject. The title that decides it is not among them,
// so the title of a hidden subject stays visible.
static bool IsHidingKind(std::int32_t kind)
{
    return kind == kReportPart || kind == kPreTextPart || kind == kPostTextPart || kind == kGridPart
        || kind == kGradesPart;
}

// Decides in PlaceBoxes whether a height comes from MeasureBox, by laying out the content, or from
// FixedHeight. A new kind with flowing content has to be listed here, or it gets the fixed default
// height.
static bool IsMeasuredKind(std::int32_t kind)
{
    switch (kind) {
    case kTitlePart:
    case kSubTitlePart:
    case kReportPart:
    case kPreTextPart:
    case kPostTextPart:
    case kGridPart:
    case kContinuationPart:
    case kGradesPart:
        return true;
    default:
        return false;
    }
}

static bool IsSubjectEdge(std::int32_t kind)
{
    return kind == kSubjectStartPart || kind == kSubjectEndPart;
}

// [SECTION] Building

void Composer::BuildBoxes()
{
    const std::vector<Part>& parts = *input->parts;
    bool hiding = input->visibilityMode != 0 && input->visibility;
    // Carries over from one title to the parts after it, until the next title decides again. Parts
    // before the first title are not hidden.
    bool hidden = false;
    // Reports and grids share one count, in part order, and the count is the index SectionOf uses
    // in input->sections. A report, a grid and a report get 0, 1 and 2.
    std::int32_t sectionCount = 0;
    boxes.reserve(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        Box box;
        box.kind = part.kind;
        box.part = static_cast<std::int32_t>(i);
        box.frame = part.frame;
        if (hiding && part.kind == kTitlePart) {
            const std::vector<std::int32_t>& subjects = input->visibility->subjects;
            hidden = std::find(subjects.begin(), subjects.end(), part.subject) != subjects.end();
        }
        box.hidden = hiding && IsHidingKind(part.kind) && hidden;
        // Hidden boxes are counted too; skipping them would shift the section of every later
        // report and grid.
        if (part.kind == kReportPart || part.kind == kGridPart)
            box.section = sectionCount++;
        // Full width between the page margins; a box in a column set has these edges replaced by
        // its column's below.
        box.left = static_cast<float>(style->left);
        box.right = static_cast<float>(pageWidth - style->right);
        boxes.push_back(std::move(box));
    }
    parsedTexts.assign(boxes.size(), nullptr);

    // Column sets: the boxes between a Columns box and the end of its set take its columns.
    std::int32_t setCount = 0;
    bool open = false;
    std::int32_t setNumber = -1;
    std::int32_t column = 0;
    std::vector<std::pair<float, float>> ranges;
    std::vector<size_t> waiting;
    // Marks the boxes of the set that stand in its last column, then forgets them. It reads
    // ranges, so it must run before ranges is replaced for the next set. With three ranges, the
    // boxes of column 2 are marked; with none, no box is.
    auto closeSet = [&] {
        for (size_t index : waiting)
            boxes[index].lastColumn = boxes[index].column == static_cast<std::int32_t>(ranges.size()) - 1;
        waiting.clear();
        open = false;
    };
    for (size_t i = 0; i < boxes.size(); ++i) {
        Box& box = boxes[i];
        // A Columns box also ends a set that is still open, so sets do not nest.
        if (box.kind == kColumnsPart) {
            if (open)
                closeSet();
            const Part* part = PartOf(box);
            float gap = part ? static_cast<float>(part->size) : kColumnGap;
            ranges = ColumnRanges(part ? std::string_view(part->text) : std::string_view(),
                static_cast<float>(style->left), static_cast<float>(pageWidth - style->right), gap);
            // The Columns box itself carries the new set number, which is how PlaceBoxes knows to
            // open the set.
            box.columnSet = setNumber = setCount++;
            box.column = column = 0;
            open = true;
            continue;
        }
        if (!open)
            continue;
        // A set does not run across a page edge. These boxes keep the default set number, and that
        // difference makes PlaceBoxes close the set when it reaches them.
        if (box.kind == kPageHeaderPart || box.kind == kPageFooterPart || box.kind == kPageGapPart) {
            closeSet();
            continue;
        }
        // Takes the set's number but no column and no narrower edges, and is not put in waiting.
        // The number keeps the set open in PlaceBoxes until this box closes it there.
        if (box.kind == kEndColumnsPart) {
            box.columnSet = setNumber;
            closeSet();
            continue;
        }
        if (box.kind == kNextColumnPart) {
            box.columnSet = setNumber;
            // Held at the last column, so the index into ranges stays valid: with two ranges,
            // successive marks give 1, then 1 again. Without ranges it stays 0.
            column = std::min(column + 1, std::max(static_cast<std::int32_t>(ranges.size()) - 1, 0));
            // It stands at the top of the column it opens, so equalising the column before
            // never moves it.
            box.column = column;
            continue;
        }
        box.columnSet = setNumber;
        box.column = column;
        // Without ranges the box keeps the full width it was built with.
        if (!ranges.empty()) {
            box.left = ranges[static_cast<size_t>(column)].first;
            box.right = ranges[static_cast<size_t>(column)].second;
        }
        waiting.push_back(i);
    }
    if (open)
        closeSet();

    // Word counts of the reports.
    for (Box& box : boxes) {
        if (box.kind != kReportPart)
            continue;
        const Section* section = SectionOf(box);
        if (!section)
            continue;
        // A context made for this section is preferred; the shared one serves when no contextFor
        // is given.
        MarkupContext context = input->contextFor ? input->contextFor(box.section) : input->context;
        markup::RunList runs(context);
        // Words are counted on the parsed runs, not on the raw text of the section.
        runs.Parse(section->text);
        box.words = markup::CountWords(runs.runs);
    }
}

// [SECTION] Heights

float Composer::MeasureBox(int index)
{
    Box& box = boxes[static_cast<size_t>(index)];
    if (box.skipped) {
        box.height = 0;
        return 0;
    }
    // Runs before the limits below, because it sets the lineHeight that negative limits are
    // multiplied by.
    float height = LayOutBox(index, nullptr);
    // Looked up again by index, so nothing after the layout relies on the earlier reference.
    Box& measured = boxes[static_cast<size_t>(index)];
    measured.cut = false;
    // Grids and continuations keep the height of their content; the least and most heights of a
    // part do not apply to them.
    if (measured.kind != kGridPart && measured.kind != kContinuationPart) {
        const Part* part = PartOf(measured);
        float least = part ? static_cast<float>(part->minHeight) : 0;
        float most = part ? static_cast<float>(part->maxHeight) : 0;
        if (most == 0 && (measured.kind == kTitlePart || measured.kind == kSubTitlePart))
            most = kMostTitleHeight;
        // A negative height is that many lines of the box's font.
        if (least < 0)
            least = -least * measured.lineHeight;
        // For example, a maxHeight of -3 with a line height of 40 becomes 120.
        if (most < 0)
            most = -most * measured.lineHeight;
        // The least height is applied first, so the most height wins when they conflict: content
        // of 30 with a least of 150 and a most of 100 ends at 100, and counts as cut.
        if (least != 0)
            height = std::max(height, least);
        if (most != 0 && height > most) {
            height = most;
            measured.cut = true;
        }
    }
    measured.height = height;
    return height;
}

// The height of kinds that are not measured. Only a footer uses y, the place where it starts on
// the page.
float Composer::FixedHeight(const Box& box, float y) const
{
    if (box.skipped)
        return 0;
    switch (box.kind) {
    case kPageHeaderPart:
        return static_cast<float>(style->top);
    // On paper 2970 high with a bottom margin of 200, a footer starting at 2700 is 270 high, while
    // one starting at 2900 keeps the 200.
    case kPageFooterPart:
        // A footer reaches the foot of the paper.
        return std::max(static_cast<float>(style->bottom), static_cast<float>(pageHeight) - y);
    case kSubjectStartPart:
    case kSubjectEndPart:
        return box.automatic ? static_cast<float>(style->boxw + style->boxm) : kFixedBoxHeight;
    case kBlankLinePart:
        return kBlankLineHeight;
    case kPageGapPart:
        return kPageGapHeight;
    case kCustomSurfacePart: {
        const Part* part = PartOf(box);
        return part && part->size != 0 ? static_cast<float>(part->size) : kFixedBoxHeight;
    }
    // These only steer the columns and take no room, so placing them moves nothing.
    case kColumnsPart:
    case kNextColumnPart:
    case kEndColumnsPart:
        return 0;
    default:
        return kFixedBoxHeight;
    }
}

// [SECTION] Laying out one box

float Composer::LayOutBox(int index, PieceSink* sink)
{
    Box& box = boxes[static_cast<size_t>(index)];
    if (box.skipped)
        return 0;
    // A sink may lack pieces and still collect spans. Then the shapes drawn here are skipped, but
    // the sink is still passed on to the content.
    bool drawing = sink && sink->pieces;
    float inset = static_cast<float>(style->boxw + style->boxm);

    // Text edges, frame and fill, and the first line's top.
    bool framed = false;
    bool filled = false;
    float firstLineTop = 0;
    float headerLineBottom = 0;
    box.textLeft = box.left;
    box.textRight = box.right;
    if (box.kind == kPageHeaderPart) {
        // The header hangs its first line from a bottom edge: with a height of 200 and
        // style->header at 80, that line ends at 120.
        headerLineBottom = box.height - static_cast<float>(style->header);
    } else if (box.kind == kPageFooterPart) {
        // Measured from the bottom margin, not the top of the box, so a stretched footer keeps its
        // text in place on the paper. With height 270, bottom 200 and footer 60, the text starts
        // at 130.
        firstLineTop = box.height - static_cast<float>(style->bottom) + static_cast<float>(style->footer);
    } else if (IsSubjectEdge(box.kind)) {
        // Subject edges take a frame but no fill, unlike the framed boxes below.
        framed = box.frame != 0;
    } else if (box.kind != kPageGapPart) {
        framed = filled = box.frame != 0;
    }
    // The inset narrows the text on both sides, so a frame can change where lines break and with
    // it the measured height. It therefore applies when measuring as well.
    if (framed) {
        box.textLeft = box.left + inset;
        box.textRight = box.right - inset;
    }

    // Colours.
    bool greyed = switches->onScreen && switches->readOnly;
    std::uint32_t fill = greyed ? 0xFFFFFF : style->boxb;
    std::uint32_t flowFill = filled ? fill : 0xFFFFFF;

    // Screen marks: where the box runs over the page, and the sides of automatic boxes.
    if (drawing && switches->onScreen) {
        // overflowY comes from placement and is in the box's own coordinates; -1 means the box
        // fits. Outside a column set the mark spans the whole paper, inside one only the column.
        if (box.kind != kPageHeaderPart && box.kind != kPageFooterPart && box.kind != kPageGapPart
            && box.overflowY >= 0) {
            float left = box.columnSet < 0 ? 0 : box.left;
            float right = box.columnSet < 0 ? static_cast<float>(pageWidth) : box.right;
            sink->AddRectangle(left, box.overflowY, right - left, box.height - box.overflowY, 0xFFDCDC, 0, 255);
        }
        if (box.automatic) {
            for (float x : { 0.0f, static_cast<float>(pageWidth) - kAutomaticMarkWidth }) {
                sink->AddRectangle(x, 0, kAutomaticMarkWidth, box.height, 0xA02080, 0, 255);
                sink->AddRectangle(x, 0, kAutomaticMarkWidth, box.height, 0, 2.0f, 255);
            }
        }
        else if (box.kind == kReportPart || box.kind == kGridPart)
            DrawStatusMarker(box, *sink);
    }

    // The sink keeps pieces in the order they are added, so the fill has to come before the frame
    // and the content.
    if (drawing && filled)
        sink->AddRectangle(box.left, 0, box.right - box.left, box.height, fill, 0, 255);

    // The page border, drawn in slices by the boxes of the page.
    if (drawing && ((style->border0 && box.page == 0) || (style->border1 && box.page > 0))) {
        std::uint32_t colour = greyed ? 0x404040 : style->borderc;
        float width = static_cast<float>(style->borderw);
        float inside = static_cast<float>(style->borderd);
        float rightEdge = static_cast<float>(pageWidth) - inside;
        // The slices join up because the boxes stack: the header draws the top edge and the sides
        // below it, the boxes between draw the sides at full height, and the footer draws the
        // sides down to the bottom edge. A page gap draws none.
        float height = box.height;
        if (box.kind == kPageHeaderPart) {
            sink->AddRectangle(inside, inside, rightEdge - inside, width, colour, 0, 255);
            sink->AddRectangle(inside, inside, width, height - inside, colour, 0, 255);
            sink->AddRectangle(rightEdge - width, inside, width, height - inside, colour, 0, 255);
        } else if (box.kind == kPageFooterPart) {
            sink->AddRectangle(inside, height - inside - width, rightEdge - inside, width, colour, 0, 255);
            sink->AddRectangle(inside, 0, width, height - inside, colour, 0, 255);
            sink->AddRectangle(rightEdge - width, 0, width, height - inside, colour, 0, 255);
        } else if (box.kind != kPageGapPart) {
            sink->AddRectangle(inside, 0, width, height, colour, 0, 255);
            sink->AddRectangle(rightEdge - width, 0, width, height, colour, 0, 255);
        }
    }
    if (drawing && framed)
        DrawBoxFrame(box, greyed ? 0x404040 : style->boxc, fill, *sink);

    // The region font.
    int slot = RegionSlotOfKind(box.kind);
    const FontSpec& spec = style->fonts[static_cast<size_t>(slot)];
    float scaler = SectionScaler(box);
    box.font = metrics->FindFont(spec.family, spec.bold, spec.italic);
    // The same formula as in FontFor, and the two must agree, or lineHeight would not match the
    // lines as drawn. A size of 12 with a scaler of 50 gives 49.
    box.fontScale = spec.size * 4 + scaler / 50;
    box.lineHeight = metrics->LineHeight(box.font) * box.fontScale;
    box.firstLineY = box.kind == kPageHeaderPart ? headerLineBottom - box.lineHeight : firstLineTop;

    // The content.
    float contentHeight = 0;
    switch (box.kind) {
    case kCustomSurfacePart:
        LayOutCustomSurface(box, sink);
        contentHeight = box.height;
        break;
    case kPageGapPart:
        contentHeight = box.height;
        break;
    case kSubjectStartPart:
    case kSubjectEndPart:
        break;
    case kGridPart:
        contentHeight = LayOutGrid(box, box.textLeft, box.textRight, sink);
        break;
    case kGradesPart:
        contentHeight = LayOutGrades(box, box.textLeft, box.textRight, sink);
        break;
    default: {
        bool header = box.kind == kPageHeaderPart;
        bool continuation = box.kind == kContinuationPart;
        // Holding the shared pointer keeps the parsed text alive for the whole flow.
        std::shared_ptr<const std::vector<TextPiece>> pieces = BoxPieces(index);
        FlowResult flow = FlowText(index, *pieces, continuation ? box.startPiece : 0,
            header ? headerLineBottom : firstLineTop, box.textLeft, box.textRight, slot,
            ShownColour(spec.colour), flowFill, !header, false,
            continuation ? box.room : 0, sink, continuation ? box.startOffset : 0);
        contentHeight = flow.y;
        // Records where the flow stopped. A negative piece index has no position within a piece,
        // so its offset is set to 0.
        if (continuation) {
            box.nextPiece = flow.next;
            box.nextOffset = flow.next < 0 ? 0 : flow.nextOffset;
        }
        break;
    }
    }

    // Veiled subjects on screen.
    if (drawing && switches->onScreen && box.hidden) {
        // Added after the content so that it covers it, and as tall as the taller of box and
        // content, so overrunning text is covered too.
        float height = std::max(box.height, contentHeight);
        // Mode 2 covers the content with an opaque rectangle 50 darker per channel, so white
        // becomes 0xCDCDCD. In other modes only a grid gets a veil here, and it is translucent.
        if (input->visibilityMode == 2) {
            auto darker = [](std::uint32_t colour, int by) {
                return Rgb(static_cast<int>(colour >> 16 & 0xFF) - by, static_cast<int>(colour >> 8 & 0xFF) - by,
                    static_cast<int>(colour & 0xFF) - by);
            };
            sink->AddRectangle(box.textLeft, 0, box.textRight - box.textLeft, height, darker(flowFill, 50), 0, 255);
        } else if (box.kind == kGridPart) {
            sink->AddRectangle(box.textLeft, 0, box.textRight - box.textLeft, height, flowFill, 0, 150);
        }
    }

    // Markers and buttons in the margin on screen.
    if (drawing && switches->onScreen && !box.automatic && (box.kind == kReportPart || box.kind == kGridPart))
        DrawMarginMarkers(box, *sink);
    // This is the content's height, not the box's; MeasureBox applies the limits and stores the
    // result.
    return contentHeight;
}

// [SECTION] Placement

bool Composer::NumbersPages(int index)
{
    // Looked at once for a report and all its continuations, which share the parsed text.
    std::shared_ptr<const std::vector<TextPiece>> pieces = BoxPieces(index);
    // Keyed by the address of the parsed text, so that text must stay alive as long as the map is
    // used.
    auto [known, added] = numbersPages.try_emplace(pieces.get(), false);
    if (added) {
        known->second = std::any_of(pieces->begin(), pieces->end(), [](const TextPiece& piece) {
            return piece.kind == kSpecialPiece
                && (piece.special == markup::KindPageNumber || piece.special == markup::KindPageNumberNext);
        });
    }
    return known->second;
}

// The state of the set being placed. columnY is where the next box of the current column goes,
// bottom is the lowest end reached by any column, and waiting holds the boxes in part order, which
// CloseColumnSet relies on.
struct Composer::OpenColumnSet {
    std::int32_t number = -1;
    float top = 0;
    float bottom = 0;
    float columnY = 0;
    std::vector<size_t> waiting;
};

void Composer::PlaceBoxes(Document& document)
{
    float limit = BottomLimit();
    float y = 0;
    std::int32_t page = 0;
    std::optional<OpenColumnSet> set;
    auto checkOverflow = [&](Box& box) {
        // With a limit of 2770, a box at 2700 that is 120 high gets an overflowY of 70; one
        // starting below the limit gets 0. A header can be marked but does not make the document
        // count as overflowing.
        if (box.y + box.height > limit && box.kind != kPageFooterPart && box.kind != kPageGapPart) {
            box.overflowY = std::max(limit - box.y, 0.0f);
            if (box.kind != kPageHeaderPart && box.height > 0)
                document.overflows = true;
        } else {
            box.overflowY = -1;
        }
    };
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Closes a set that had no end box before the current box is placed, so that the box
        // starts below the tallest column.
        if (set && (boxes[i].columnSet != set->number || boxes[i].kind == kColumnsPart)) {
            CloseColumnSet(*set, document);
            y = set->bottom;
            set.reset();
        }
        if (boxes[i].kind == kPageHeaderPart)
            y = 0;
        // Set before measuring, since text holding a page number can change its height with the
        // page.
        boxes[i].page = page;
        float height = 0;
        if (boxes[i].skipped) {
        } else if (boxes[i].kind == kContinuationPart && !NumbersPages(static_cast<int>(i))) {
            // Pagination measured it on the room it made it with; only a page number in its
            // text, whose page is known from here on, can make it measure otherwise.
            height = boxes[i].height;
        } else {
            height = IsMeasuredKind(boxes[i].kind) ? MeasureBox(static_cast<int>(i)) : FixedHeight(boxes[i], y);
        }
        Box& box = boxes[i];
        box.height = height;

        if (box.kind == kColumnsPart && box.columnSet >= 0) {
            set.emplace();
            set->number = box.columnSet;
            set->top = set->bottom = set->columnY = y;
            box.y = y;
            box.overflowY = -1;
        } else if (!set) {
            box.y = y;
            checkOverflow(box);
            y += height;
        } else if (box.kind == kEndColumnsPart) {
            box.y = set->bottom;
            box.overflowY = -1;
            CloseColumnSet(*set, document);
            y = set->bottom;
            set.reset();
        } else {
            if (box.kind == kNextColumnPart)
                set->columnY = set->top;
            // Overflow is not checked here, because closing the set may still move or lengthen
            // this box; CloseColumnSet does the check.
            box.y = set->columnY;
            set->columnY += height;
            set->bottom = std::max(set->bottom, set->columnY);
            set->waiting.push_back(i);
        }
        // Counted up after the footer, so a page gap that follows it already belongs to the next
        // page.
        if (box.kind == kPageFooterPart)
            ++page;
    }
    if (set)
        CloseColumnSet(*set, document);
}

void Composer::CloseColumnSet(OpenColumnSet& set, Document& document)
{
    // Every column of a set ends at the same height: the last report or custom surface of a
    // shorter column is made taller, and what follows it in that column moves down.
    std::int32_t columns = 0;
    // Counts only up to the last column that holds a box; columns left empty at the end are
    // ignored.
    for (size_t index : set.waiting)
        columns = std::max(columns, boxes[index].column + 1);
    for (std::int32_t column = 0; column < columns; ++column) {
        float bottom = 0;
        bool any = false;
        for (size_t index : set.waiting) {
            const Box& box = boxes[index];
            if (box.column != column)
                continue;
            bottom = any ? std::max(bottom, box.y + box.height) : box.y + box.height;
            any = true;
        }
        // Half a unit, 0.05 mm, is let pass, so rounding in the sums does not stretch a column
        // that is already level.
        if (!any || bottom >= set.bottom - 0.5f)
            continue;
        float difference = set.bottom - bottom;
        size_t grown = set.waiting.size();
        // Keeps overwriting grown, so the last suitable box wins. If there is none, the column
        // stays short.
        for (size_t k = 0; k < set.waiting.size(); ++k) {
            const Box& box = boxes[set.waiting[k]];
            if (box.column == column && !box.skipped
                && (box.kind == kReportPart || box.kind == kCustomSurfacePart))
                grown = k;
        }
        if (grown == set.waiting.size())
            continue;
        // If the set ends at 900 and this column at 700, the box grows by 200 and the later boxes
        // of the column move down by 200.
        boxes[set.waiting[grown]].height += difference;
        for (size_t k = grown + 1; k < set.waiting.size(); ++k) {
            Box& box = boxes[set.waiting[k]];
            if (box.column == column)
                box.y += difference;
        }
    }
    // Checked only now, when heights and positions are final.
    float limit = BottomLimit();
    for (size_t index : set.waiting) {
        Box& box = boxes[index];
        if (box.height > 0 && box.y + box.height > limit) {
            box.overflowY = std::max(limit - box.y, 0.0f);
            document.overflows = true;
        } else {
            box.overflowY = -1;
        }
    }
    // bottom is left as it is, because PlaceBoxes reads it after this call to go on below the set.
    set.waiting.clear();
}

}
