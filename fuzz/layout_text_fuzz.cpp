// Layout texts as a school server or a hand edit may leave them: read into page parts (whose
// page structure must always come out whole and whose heights stay within the reader's
// limits), read as column widths, and read as a simple section list that is expanded and read
// again.
#include "page/layout_text.h"
#include "page/section_list.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Every part is of a known kind; headers open pages, footers close them, content sits inside
// them, page gaps may stand anywhere; nothing is left open at the end.
void CheckStructure(const std::vector<qm::page::Part>& parts)
{
    bool inside = false;
    for (const qm::page::Part& part : parts) {
        if (part.kind < 0 || part.kind > qm::page::kGradesPart || part.kind == qm::page::kContinuationPart)
            std::abort();
        // No item can ask for a box taller than the reader's limits, nor a wider column gap.
        for (std::int32_t height : { part.minHeight, part.maxHeight }) {
            if (height < qm::layout::kLeastPartHeight || height > qm::layout::kMostPartHeight)
                std::abort();
        }
        if (part.kind == qm::page::kColumnsPart) {
            if (part.size < -qm::layout::kMostPartHeight || part.size > qm::layout::kMostPartHeight)
                std::abort();
        } else if (part.kind == qm::page::kCustomSurfacePart || part.kind == qm::page::kGridPart) {
            if (part.size < qm::layout::kLeastPartHeight || part.size > qm::layout::kMostPartHeight)
                std::abort();
        }
        if (part.kind == qm::page::kPageHeaderPart) {
            if (inside)
                std::abort();
            inside = true;
        } else if (part.kind == qm::page::kPageFooterPart) {
            if (!inside)
                std::abort();
            inside = false;
        } else if (part.kind != qm::page::kPageGapPart && !inside) {
            std::abort();
        }
    }
    if (inside)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    CheckStructure(qm::layout::ParseParts(text));

    const auto ranges = qm::page::ColumnRanges(text, 100, 2000, 80);
    if (ranges.empty() || ranges.size() > 8)
        std::abort();
    float x = 100;
    for (const auto& [left, right] : ranges) {
        if (!std::isfinite(left) || !std::isfinite(right) || left < x || right - left < 99.9f)
            std::abort();
        x = right;
    }

    static const std::vector<qm::legacy::Subject> subjects = {
        { 1, "English", "English", "" },
        { 2, "Science>Working scientifically", "Science", "" },
        { 3, ";Comments", "", "" },
        { -7, "Attendance", "", "" },
    };
    qm::legacy::Profile profile;
    profile.advanced = 0;
    profile.sectionList = std::string(text);
    const std::vector<qm::page::Part> parts = qm::legacy::ProfileEntries(profile, subjects);
    // The expansion always starts with the page header it writes.
    if (parts.empty() || parts.front().kind != qm::page::kPageHeaderPart)
        std::abort();
    CheckStructure(parts);
    return 0;
}
