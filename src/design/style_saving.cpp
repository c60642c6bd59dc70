// Opening the fonts, colours and page settings window for the school, and saving what it
// changed: into the draft's style item for a layout, into the school's variables on the school
// server for the school.
//
//   SaveStyle
//     layout: the changed keys as the draft's style text (SetStyleText) --> status line
//     school: no changed keys --> closed, nothing sent
//             SaveSchoolVariables(changed keys)       (reads the variables again first)
//               --> not saved: the error line, the window stays open
//               --> saved, not reloaded: the error line
//               --> saved: KeepSavedDetails --> closed, status line
//   KeepSavedDetails(details)
//     the tables whose update stamps changed meanwhile are read again (ReloadTables) before the
//     offline copy is written, so that the copy never holds new stamps over old tables nor
//     lacks a table it had
//
// Closing the window while a save is under way doesn't stop it: its replies still clear the
// saving flag and keep the school's new details.

#include "app/app.h"
#include "page/grades.h"
#include "page/layout_entries.h"
#include "school/report_sets.h"

#include <array>
#include <memory>
#include <string>
#include <utility>

namespace qm {

namespace {

constexpr const char* kNotSavedText = "The settings weren't saved: ";
constexpr const char* kNotReloadedText = "Saved, but the school's details couldn't be reloaded.";
constexpr const char* kNotAdministratorText =
    "Only the school's administrator can change these, while signed in to the school.";

/// A table of the school's details by its update stamp's member, and the request that reads it.
struct StampedTable {
    const char* stamp;
    const char* request;
};

constexpr std::array<StampedTable, 7> kStampedTables = { {
    { "users", "getusers" },
    { "forms", "getforms" },
    { "profiles", "getprofiles" },
    { "students", "getstudents" },
    { "subjects", "getsubjects" },
    { "reports", "getreports" },
    { "images", "getimages" },
} };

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
        window.error = kNotAdministratorText;
        return;
    }
    window.saving = true;
    window.error.clear();
    SaveSchoolVariables(changes, [this](VariablesSaved result, const legacy::Reply& reply) {
        StyleWindowState& state = styleWindow;
        if (result == VariablesSaved::NotSaved) {
            state.saving = false;
            state.error = kNotSavedText + reply.error;
            return;
        }
        if (result == VariablesSaved::NotReloaded) {
            state.saving = false;
            state.error = kNotReloadedText;
            return;
        }
        KeepSavedDetails(reply, [this](bool reloaded) {
            StyleWindowState& after = styleWindow;
            after.saving = false;
            if (!reloaded) {
                after.error = kNotReloadedText;
                return;
            }
            after.open = false;
            ShowStatus("The school's page settings are saved.");
        });
    });
}

void App::KeepSavedDetails(const legacy::Reply& details, std::function<void(bool)> done)
{
    // 1. The tables changed since they were read (by another administrator or computer, or by
    // the server itself): their kept replies no longer go with the new details' stamps.
    std::vector<std::string> stale;
    for (const StampedTable& table : kStampedTables) {
        if (!legacy::SameStamp(json::GetCopy(details.data, table.stamp), json::GetCopy(currentDetails, table.stamp)))
            stale.emplace_back(table.request);
    }

    // 2.-3. The new details are the ones held and kept; the open class's style and grades
    // follow them.
    KeepTableReply("getdetails", details);
    openClass.grades = ParseKeyValueLines(schoolRecord.details.grades);
    openClass.style = page::StyleFromKeys(schoolRecord.details.variables);
    openClass.style.grades = openClass.grades;

    // 4. The offline copy. With nothing stale it is written at once.
    if (stale.empty()) {
        SaveOfflineCopy();
        if (done)
            done(true);
        return;
    }
    // Stale tables are dropped from the kept replies and read again: each one read is kept
    // afresh, and a reload that fails part way leaves out only those it didn't read, rather
    // than keeping old tables under new stamps (an online start would then trust them).
    for (const std::string& request : stale)
        offlineCopy.replies.erase(request);
    ReloadTables(std::move(stale), [this, done = std::move(done)](bool reloaded) {
        // A full reload wrote the copy (and opened the class again); a partial one writes it
        // here with what it has.
        if (!reloaded)
            SaveOfflineCopy();
        if (done)
            done(reloaded);
    });
}

}
