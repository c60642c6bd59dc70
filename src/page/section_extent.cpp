// Where one section stands on its laid-out page: the band a preview of the section shows.

#include "page/page_layout.h"

#include <algorithm>

namespace qm::page {

namespace {

bool JoinsBefore(const Box& box)
{
    return box.kind == kTitlePart || box.kind == kSubjectStartPart || box.kind == kSubTitlePart
        || box.kind == kPreTextPart;
}

bool JoinsAfter(const Box& box)
{
    return box.kind == kSubjectEndPart || box.kind == kPostTextPart || box.kind == kGradesPart;
}

}

SectionBand Document::SectionExtent(std::int32_t section) const
{
    SectionBand band;
    const std::int64_t count = std::int64_t(boxes.size());
    std::int64_t first = -1;
    for (std::int64_t i = 0; i < count; ++i) {
        const Box& box = boxes[size_t(i)];
        if ((box.kind == kReportPart || box.kind == kGridPart) && box.section == section && !box.skipped) {
            first = i;
            break;
        }
    }
    if (first < 0)
        return band;
    const Box& found = boxes[size_t(first)];
    const std::int32_t page = found.page;
    std::int64_t last = first;

    // A box in a column set brings the whole set on that page.
    if (found.columnSet != -1) {
        for (std::int64_t i = 0; i < count; ++i) {
            const Box& box = boxes[size_t(i)];
            if (box.columnSet == found.columnSet && box.page == page) {
                first = std::min(first, i);
                last = std::max(last, i);
            }
        }
    }

    // The title and the like just before it, the subject's end and grades just after.
    while (first > 0) {
        const Box& box = boxes[size_t(first - 1)];
        if (box.page != page || box.columnSet != -1 || !JoinsBefore(box))
            break;
        --first;
    }
    while (last + 1 < count) {
        const Box& box = boxes[size_t(last + 1)];
        if (box.page != page || box.columnSet != -1 || !JoinsAfter(box))
            break;
        ++last;
    }

    bool any = false;
    for (std::int64_t i = first; i <= last; ++i) {
        const Box& box = boxes[size_t(i)];
        if (box.page != page || box.skipped || !(box.height > 0))
            continue;
        band.top = any ? std::min(band.top, box.y) : box.y;
        band.bottom = any ? std::max(band.bottom, box.y + box.height) : box.y + box.height;
        band.boxes.push_back(std::int32_t(i));
        any = true;
    }
    band.page = page;
    band.found = any && band.top < band.bottom;
    return band;
}

}
