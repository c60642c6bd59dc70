/*
 * Runs the layout of one report: LayOut chooses the page style and hands over to a Composer, whose
 * Produce makes the boxes, breaks them over pages when asked, places them and only then draws
 * their pieces. Drawing comes last because a piece needs its box's final page and y. The steps
 * share one list of boxes, which moves into the document at the end.
 */
#include "page/page_layout.h"

#include "page/composer.h"

#include <cctype>
#include <optional>

namespace qm::page {

static bool IsBlank(std::string_view text)
{
    for (char c : text) {
        // The cast keeps bytes above 127, as in UTF-8 text, from reaching isspace as negative
        // values, which is undefined behaviour.
        if (!std::isspace(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

Document LayOut(const Input& input, Metrics& metrics)
{
    if (!input.style || !input.parts)
        return Document {};
    // A layout's own page settings sit in its first page header; they apply to it alone.
    std::optional<Style> own;
    for (const Part& part : *input.parts) {
        if (part.kind != kPageHeaderPart)
            continue;
        if (!IsBlank(part.text))
            own = StyleWithOverrides(*input.style, *input.parts);
        // Only the first page header counts: when it is blank the class's style stands, even if a
        // later header has text.
        break;
    }
    Composer composer(input, own ? *own : *input.style, metrics);
    return composer.Produce();
}

Document Composer::Produce()
{
    Document document;
    document.width = static_cast<float>(pageWidth);
    document.height = static_cast<float>(pageHeight);
    boxes.clear();
    parsedTexts.clear();

    BuildBoxes();
    if (input->autoPageBreaks)
        BreakPages();
    PlaceBoxes(document);

    // Gather the pages: each box on the page of its index; page gaps belong to no page.
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& box = boxes[i];
        if (box.kind == kPageGapPart)
            continue;
        // Fills gaps too: a box on page 2 straight after one on page 0 also makes an empty page 1.
        while (static_cast<int>(document.pages.size()) <= box.page) {
            Page page;
            page.number = static_cast<std::int32_t>(document.pages.size());
            document.pages.push_back(std::move(page));
        }
        Page& page = document.pages[static_cast<size_t>(box.page)];
        page.boxes.push_back(static_cast<std::int32_t>(i));
        page.height = std::max(page.height, box.y + box.height);
    }

    // Draw each page's boxes into its pieces.
    for (Page& page : document.pages) {
        // Never less than the paper: on a 2970 page, a box at y 2900 of height 200 gives 3100.
        page.height = std::max(page.height, static_cast<float>(pageHeight));
        for (std::int32_t index : page.boxes) {
            Box& box = boxes[static_cast<size_t>(index)];
            if (box.skipped || box.height <= 0)
                continue;
            bool keepSpans = box.kind == kReportPart || box.kind == kContinuationPart
                || ((box.kind == kPreTextPart || box.kind == kPostTextPart) && input->keepPlaces);
            box.places.clear();
            box.gradeZones.clear();
            box.spans.clear();
            PieceSink sink;
            sink.pieces = &page.pieces;
            sink.spans = keepSpans ? &box.spans : nullptr;
            sink.box = index;
            sink.yOffset = box.y;
            LayOutBox(index, &sink);
            // LayOutBox may have grown the list of boxes' parsed texts, never the boxes.
            Box& laidOut = boxes[static_cast<size_t>(index)];
            // Until here firstLineY counts from the box's top; adding y makes it a page position.
            laidOut.firstLineY += laidOut.y;
            if (laidOut.statusRect.height > 0)
                laidOut.statusRect.y = laidOut.y + 2;
        }
    }
    document.boxes = std::move(boxes);
    boxes.clear();
    return document;
}

}
