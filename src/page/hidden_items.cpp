/*
 * Flags the items to hide in one pass, carrying each title's result forward to the content items
 * after it, so the flags depend on the order of the items.
 */
#include "page/hidden_items.h"

#include <algorithm>

namespace qm::layout {

std::vector<bool> HiddenItems(const std::vector<page::Part>& items, const std::vector<std::int32_t>& hiddenSubjects)
{
    std::vector<bool> hidden(items.size(), false);
    bool state = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::int32_t kind = items[i].kind;
        if (kind == page::kTitlePart) {
            state = std::find(hiddenSubjects.begin(), hiddenSubjects.end(), items[i].subject) != hiddenSubjects.end();
            // The title's own flag stays false; its state lasts until the next title replaces it.
            continue;
        }
        // Only the items that carry a subject's written content follow the title before them.
        if (kind == page::kReportPart || kind == page::kPreTextPart || kind == page::kPostTextPart
            || kind == page::kGridPart || kind == page::kGradesPart)
            hidden[i] = state;
    }
    return hidden;
}

}
