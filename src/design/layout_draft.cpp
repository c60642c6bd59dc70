/*
 * Builds the item list's text, which HasUnsavedChanges compares with savedText.
 */
#include "design/layout_draft.h"

namespace qm {

std::string LayoutDraft::SectionListText() const
{
    if (advanced)
        return layout::JoinFields(advancedItems);
    return layout::ItemText(boxStyle, simpleItems);
}

}
