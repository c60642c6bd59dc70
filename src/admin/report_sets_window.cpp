// The administrator's Report sets window: the school's terms and years, each with the layout
// season its reports use; adding, renaming, hiding and deleting them ("uploadreport",
// "deletereport", then "getreports" read again).
//
//   "Report sets###adm_reports"
//   | banner
//   | "##list": one row a set (hidden ones while "Show hidden")  | "##form": name, season
//   | message line; "Add", "Hide"/"Unhide", "Delete", "Show hidden" ... "Save", "Close"
//   | popup "Delete report set?": never the current set; "Hide it", "Delete", "Cancel"

#include "admin/admin_form.h"
#include "admin/admin_frame.h"
#include "admin/school_structure.h"
#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "school/writers.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <cfloat>
#include <string>

namespace qm {

void App::SaveReportSet()
{
    // A copy, because the callback needs the name as it was sent, while the form may be edited or
    // show another set by the time the answer comes.
    const legacy::Report sent = adminForm.reportSet;
    legacy::Request request = NewRequest();
    legacy::WriteReport(request, sent);
    // The callback compares this with the value at that time: if they differ, the window was
    // opened anew since, and its form must not be overwritten by an old answer.
    const std::uint64_t opening = adminForm.opening;
    AdminWrite("uploadreport", request, { "getreports" }, [this, opening, sent](bool saved, const std::string&) {
        if (!saved || adminForm.opening != opening)
            return;
        // The server's copy, found by the name saved: of two sets of one name, the later.
        if (const legacy::Report* set = LastNamedRecord(schoolRecord.reports, sent.name); set && set->id != 0) {
            // A set just added had no id in the form. Taking the one from the table read again and
            // ending `adding` makes the form an existing set's, so Hide and Delete become
            // available and the next save is for that record.
            adminForm.chosenId = set->id;
            adminForm.reportSet = *set;
            adminForm.adding = false;
        }
        // A message already there when the callback runs is left standing.
        if (adminMessage.empty())
            adminMessage = "Saved.";
    });
}

void App::HideReportSet(bool hidden)
{
    // The mark is changed in a copy, so the form keeps its old state if the write fails.
    legacy::Report sent = adminForm.reportSet;
    sent.hidden = hidden;
    legacy::Request request = NewRequest();
    legacy::WriteReport(request, sent);
    const std::uint64_t opening = adminForm.opening;
    AdminWrite("uploadreport", request, { "getreports" }, [this, opening, sent](bool saved, const std::string&) {
        // Only the mark is copied back, so a name typed while waiting isn't lost. The id is
        // compared too, since another row may have been chosen meanwhile.
        if (saved && adminForm.opening == opening && adminForm.chosenId == sent.id)
            adminForm.reportSet.hidden = sent.hidden;
    });
}

void App::DeleteReportSet()
{
    const std::int32_t id = adminForm.deleteId;
    // Cleared before the check below, so the confirmation doesn't stay open whether or not
    // anything is sent.
    adminForm.deleteId = 0;
    // The current set is the one teachers write in: School details must choose another first.
    if (id == 0 || id == schoolRecord.details.report)
        return;
    legacy::Request request = NewRequest();
    request.AddNumber("old", id);
    const std::uint64_t opening = adminForm.opening;
    AdminWrite("deletereport", request, { "getreports" }, [this, opening, id](bool saved, const std::string&) {
        // Drops the choice only if the deleted set is still the chosen one. With 0 the form gives
        // way to the hint to choose a set.
        if (saved && adminForm.opening == opening && adminForm.chosenId == id)
            adminForm.chosenId = 0;
    });
}

void App::DrawReportSetsAdmin()
{
    AdminForm& form = adminForm;
    if (form.window != kAdminReports)
        return;
    // The administrator's window alone: signing out or going offline closes it.
    if (!IsAdministrator()) {
        form.window = kAdminNone;
        return;
    }
    const float scale = host ? host->DpiScale() : 1.0f;
    AdminWindowFrame frame(scale);
    if (!frame.Begin("Report sets###adm_reports", form.window, 820, 480, frame.RowWidth(3, "Show hidden")))
        return;
    const std::int32_t current = schoolRecord.details.report;
    // A reference to the form's copy: the fields below edit it directly, and the table in
    // `schoolRecord` stays as it was loaded.
    legacy::Report& set = form.reportSet;
    // The form has three states: an existing set chosen, a new one being added, or neither.
    // `chosen` is worked out before the list is drawn, so a click on a row shows in it from the
    // next frame.
    const bool chosen = form.chosenId != 0 && !form.adding;

    DrawBanner("reports", "Report sets");

    // 1. The list.
    ImGui::BeginChild("##list", ImVec2(ImGui::GetContentRegionAvail().x * 0.5f, -frame.footer), true);
    for (const legacy::Report& row : schoolRecord.reports) {
        if (row.hidden && !form.showHidden)
            continue;
        if (ImGui::Selectable(ReportSetRow(row, current).c_str(), row.id == form.chosenId && !form.adding)) {
            form.chosenId = row.id;
            form.adding = false;
            // The whole row is copied, which drops unsaved edits to the set shown before.
            form.reportSet = row;
            adminMessage.clear();
        }
        uimap::AddLastItem("row/" + row.name);
    }
    ImGui::EndChild();

    // 2. The form.
    ImGui::SameLine();
    ImGui::BeginChild("##form", ImVec2(0, -frame.footer));
    if (chosen || form.adding) {
        ImGui::TextDisabled("%s", form.adding ? "A new report set" : "Report set");
        const float column = 110 * scale;
        AdminFieldLabel("Name", column);
        InputString("##name", set.name);
        uimap::AddLastItem("Name");
        ui::SetItemTooltip("For example \"Summer 2027\".");
        AdminFieldLabel("Layouts", column);
        ImGui::BeginGroup();
        const char* seasons[] = { "Summer (the class's main layout)", "Spring", "Winter" };
        // The loop index is the stored value: 0 summer, 1 spring, 2 winter, the numbering
        // SeasonLayout uses. Changing the order of `seasons` would change what the buttons store.
        for (int season = 0; season < 3; ++season) {
            if (ImGui::RadioButton(seasons[season], set.layout == season))
                set.layout = season;
            // The first label is long, so it is registered under the plain "Summer"; the others go
            // by the label itself.
            uimap::AddLastItem(season == 0 ? "Summer" : seasons[season]);
        }
        ImGui::EndGroup();
        ui::SetItemTooltip("Each class has a layout for summer, spring and winter reports: which one this set uses.");
        if (chosen && set.id != current)
            ImGui::TextWrapped("To write in this set, make it the current one in School details.");
    } else {
        ImGui::TextDisabled("Choose a report set, or Add one.");
    }
    ImGui::EndChild();

    // The foot.
    DrawAdminStatus(adminMessage, adminBusy);
    if (ImGui::Button("Add", ImVec2(frame.unit, 0))) {
        // Adding and choosing exclude each other, so the choice is cleared and the form starts
        // from an empty record.
        form.adding = true;
        form.chosenId = 0;
        form.reportSet = legacy::Report();
    }
    uimap::AddLastItem("Add");
    ImGui::SameLine();
    // Read once, so that the label, the action and the registered name agree within the frame.
    const bool hidden = set.hidden;
    ImGui::BeginDisabled(!chosen || adminBusy);
    if (ImGui::Button(hidden ? "Unhide" : "Hide", ImVec2(frame.unit, 0)))
        HideReportSet(!hidden);
    uimap::AddLastItem(hidden ? "Unhide" : "Hide");
    ui::HoverTip("Hidden report sets keep their reports, but aren't offered to teachers.");
    ImGui::SameLine();
    // Sends nothing: it only marks the set, and the popup at the end of this function asks before
    // DeleteReportSet runs.
    if (ImGui::Button("Delete", ImVec2(frame.unit, 0)))
        form.deleteId = set.id;
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::Checkbox("Show hidden", &form.showHidden);
    frame.bar.AlignRight();
    // Save waits for a running write, and needs a set being added or edited and a name, by which
    // SaveReportSet finds the record again afterwards.
    ImGui::BeginDisabled(adminBusy || !(chosen || form.adding) || set.name.empty());
    if (ImGui::Button("Save", ImVec2(frame.unit, 0)))
        SaveReportSet();
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Close", ImVec2(frame.unit, 0)))
        form.window = kAdminNone;

    // The delete confirmation.
    if (BeginAdminDeletePopup("Delete report set?", form.deleteId != 0)) {
        bool close = false;
        // For the current set neither "Hide it" nor "Delete" is drawn, leaving just "Cancel".
        // DeleteReportSet makes the same test itself.
        if (form.deleteId == current) {
            ImGui::TextUnformatted("This is the current report set: choose another in School details first.");
        } else {
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28);
            ImGui::TextWrapped("Deleting a report set deletes the reports written in it. Would you rather hide it?");
            ImGui::PopTextWrapPos();
            if (ImGui::Button("Hide it", ImVec2(frame.unit, 0))) {
                // Takes the set from the form, not from `deleteId`; the Delete button copied that
                // id from the same form.
                HideReportSet(true);
                close = true;
            }
            uimap::AddLastItem("Hide it");
            ImGui::SameLine();
            if (ImGui::Button("Delete", ImVec2(frame.unit, 0))) {
                DeleteReportSet();
                close = true;
            }
            uimap::AddLastItem("Delete");
            ImGui::SameLine();
        }
        if (ImGui::Button("Cancel", ImVec2(frame.unit, 0)) || ui::IsKeyPressed(ui::Key::Escape, false))
            close = true;
        // The popup also closes if `deleteId` has become 0 by another way. Clearing it here
        // matters because a value other than 0 is what asks for the popup in the next frame.
        if (close || form.deleteId == 0) {
            form.deleteId = 0;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::End();
}

}
