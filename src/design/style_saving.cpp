// Opening the fonts, colours and page settings window for the school, and saving what it
// changed: into the draft's style item for a layout, into the school's variables on the school
// server for the school.
//
//   SaveStyle
//     layout: the changed keys as the draft's style text (SetStyleText) --> status line
//     school: no changed keys --> closed, nothing sent
//             SaveSchoolVariables(changed keys)       (admin/school_variables.cpp: reads the
//                                                      variables again first, keeps the details
//                                                      read back and the tables changed meanwhile)
//               --> not saved: the error line, the window stays open
//               --> saved, not reloaded: the error line
//               --> saved: closed, status line
//
// Closing the window while a save is under way doesn't stop it: its replies still clear the
// saving flag and keep the school's new details. A window closed or opened again meanwhile (for
// a layout, or for the school with new edits) is left alone, and the save's outcome goes to the
// status line.

#include "app/app.h"
#include "design/style_choices.h"
#include "page/layout_entries.h"

#include <string>
#include <utility>

namespace qm {

namespace {

constexpr const char* kNotSavedText = "The settings weren't saved: ";
constexpr const char* kNotReloadedText = "Saved, but the school's details couldn't be reloaded.";

bool HasOwnStyleText(const std::vector<layout::Entry>& items)
{
    const int index = layout::FindStyleEntry(items);
    return index >= 0 && !items[size_t(index)].Text(1).empty();
}

}

page::Style App::SchoolStyle() const
{
    page::Style style = page::StyleFromKeys(schoolRecord.details.variables);
    style.grades = openClass.grades;
    return style;
}

void App::OpenSchoolPageSettings()
{
    StyleWindowState& window = styleWindow;
    // An open window (for the school or a layout) keeps what is being edited.
    if (window.open)
        return;
    window.base = SchoolStyle();
    window.edited = window.base;
    window.error.clear();
    window.layout = false;
    window.open = true;
    ++window.openings;
}

void App::SaveStyle()
{
    StyleWindowState& window = styleWindow;
    const auto changes = page::ChangedStyleKeys(window.base, window.edited);

    // One layout's style: kept in the draft, which the layout editor saves.
    if (window.layout) {
        window.open = false;
        // The editor closed, or its layout isn't advanced: there is nowhere to keep it.
        if (!layoutDraft.open || !layoutDraft.advanced)
            return;
        std::vector<layout::Entry>& items = layoutDraft.advancedItems;
        const size_t countBefore = items.size();
        layout::SetStyleText(items, MergeKeyValueText("", changes));
        // A style item made at the front moves every item down one; the same item stays current.
        if (items.size() > countBefore && layoutDraft.currentItem >= 0)
            ++layoutDraft.currentItem;
        ShowStatus(HasOwnStyleText(items) ? "The layout's own page settings are set: Save the layout to keep them."
                                          : "The layout uses the school's page settings: Save the layout to keep it.");
        return;
    }

    // The school's style.
    if (window.saving)
        return;
    if (changes.empty()) {
        window.open = false;
        return;
    }
    // The server refuses anyone else too; this says why without asking it.
    if (!IsAdministrator()) {
        window.error = style::kNotAdministratorText;
        return;
    }
    window.saving = true;
    window.error.clear();
    SaveSchoolVariables(changes, [this, opening = window.openings](VariablesSaved result, const legacy::Reply& reply) {
        StyleWindowState& state = styleWindow;
        state.saving = false;
        // The window may have been closed meanwhile, or opened again (for a layout, or for the
        // school with new edits): then it is left as it is, and the save says how it went on the
        // status line.
        const bool schoolWindow = state.open && state.openings == opening;
        if (result != VariablesSaved::Saved) {
            std::string error = result == VariablesSaved::NotSaved ? kNotSavedText + reply.error : kNotReloadedText;
            if (schoolWindow)
                state.error = std::move(error);
            else
                ShowStatus(error);
            return;
        }
        if (schoolWindow)
            state.open = false;
        ShowStatus("The school's page settings are saved.");
    });
}

}
