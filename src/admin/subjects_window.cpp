// The administrator's Subjects window: the school's own subjects (added, renamed, hidden and
// deleted with "uploadsubject" and "deletesubject", then "getsubjects" read again) and the
// built-in ones, which the school may give another name and bank (its `vsubjects` text, sent
// with "updatedetails", then "getdetails" read again).
//
//   "Subjects###adm_subjects"
//   | banner
//   | "##list": filter; "The school's own" rows, "Built in" rows  | "##form": name, bank, use
//   | message line; "Add", "Hide"/"Unhide", "Delete", "Show hidden" ... "Save", "Close"
//   | popup "Delete subject?": never one a layout uses; "Hide it", "Delete", "Cancel"

#include "admin/admin_form.h"
#include "admin/admin_frame.h"
#include "admin/school_structure.h"
#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "school/request_fields.h"
#include "school/writers.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

namespace qm {

namespace {

// The banks the bank picker offers: each bank on this computer once, by its subject's name.
std::vector<std::string> BanksToOffer(const BankFiles& files)
{
    std::vector<std::string> names;
    for (const banks::Bank& bank : files.banks) {
        if (!bank.subject.empty() && std::find(names.begin(), names.end(), bank.subject) == names.end())
            names.push_back(bank.subject);
    }
    return names;
}

// Sends `subject` as the school's own subject; `done` on success, for the same opening.
void SendOwnSubject(App& app, const legacy::Subject& subject, std::function<void(App&)> done)
{
    legacy::Request request = app.NewRequest();
    legacy::WriteSubject(request, subject);
    const std::uint64_t opening = app.adminForm.opening;
    app.AdminWrite("uploadsubject", request, { "getsubjects" },
        [&app, opening, done = std::move(done)](bool saved, const std::string&) {
            if (saved && app.adminForm.opening == opening)
                done(app);
        });
}

}

void App::SaveSubject()
{
    const legacy::Subject sent = adminForm.subject;
    const std::uint64_t opening = adminForm.opening;
    if (sent.id < 0) {
        // A built-in subject: the school's line for it replaced, or dropped when it is back to
        // its own name and bank.
        legacy::Request request = NewRequest();
        request.Add("vsubjects",
            legacy::Base64Url(VirtualSubjectsAfterSave(schoolRecord.details.vsubjects, sent.id, sent.name, sent.bank)));
        AdminWrite("updatedetails", request, { "getdetails" }, [this, opening](bool saved, const std::string&) {
            if (saved && adminForm.opening == opening && adminMessage.empty())
                adminMessage = "Saved.";
        });
        return;
    }
    SendOwnSubject(*this, sent, [sent](App& app) {
        // The server's copy, found by the name sent: of two subjects of one name, the later.
        const std::int32_t id = LastOwnSubjectNamed(app.schoolRecord.subjects, sent.name);
        for (const legacy::Subject& subject : app.schoolRecord.subjects) {
            if (id != 0 && subject.id == id) {
                app.adminForm.chosenId = id;
                app.adminForm.subject = subject;
                app.adminForm.adding = false;
            }
        }
        if (app.adminMessage.empty())
            app.adminMessage = "Saved.";
    });
}

void App::HideSubject(bool hidden)
{
    legacy::Subject sent = adminForm.subject;
    if (sent.id < 1)
        return;
    const bool was = SubjectHidden(sent);
    if (hidden && !was)
        sent.name.insert(sent.name.begin(), '!');
    else if (!hidden && was)
        sent.name.erase(0, 1);
    SendOwnSubject(*this, sent, [sent](App& app) {
        if (app.adminForm.chosenId == sent.id)
            app.adminForm.subject.name = sent.name;
    });
}

void App::DeleteSubject()
{
    const std::int32_t id = adminForm.deleteId;
    adminForm.deleteId = 0;
    // Built-in subjects stay; a subject a layout uses is taken out of those layouts first.
    if (id < 1 || !SubjectLayouts(schoolRecord, id).empty())
        return;
    legacy::Request request = NewRequest();
    request.AddNumber("old", id);
    const std::uint64_t opening = adminForm.opening;
    AdminWrite("deletesubject", request, { "getsubjects" }, [this, opening, id](bool saved, const std::string&) {
        if (saved && adminForm.opening == opening && adminForm.chosenId == id)
            adminForm.chosenId = 0;
    });
}

void App::DrawSubjectsAdmin()
{
    AdminForm& form = adminForm;
    if (form.window != kAdminSubjects)
        return;
    // The administrator's window alone: signing out or going offline closes it.
    if (!IsAdministrator()) {
        form.window = kAdminNone;
        return;
    }
    const float scale = host ? host->DpiScale() : 1.0f;
    AdminWindowFrame frame(scale);
    if (!frame.Begin("Subjects###adm_subjects", form.window, 900, 560, frame.RowWidth(3, "Show hidden")))
        return;
    legacy::Subject& subject = form.subject;
    const bool chosen = form.chosenId != 0 && !form.adding;
    const bool own = chosen && form.chosenId > 0;

    DrawBanner("subjects", "Subjects");

    // 1. The list: the filter, then the school's own subjects and the built-in ones.
    ImGui::BeginChild("##list", ImVec2(ImGui::GetContentRegionAvail().x * 0.45f, -frame.footer), true);
    ImGui::SetNextItemWidth(-FLT_MIN);
    const ImVec2 filterAt = ImGui::GetCursorScreenPos();
    InputString("##filter", form.filter);
    uimap::AddLastItem("Filter");
    if (form.filter.empty() && !ImGui::IsItemActive()) {
        const ImGuiStyle& style = ImGui::GetStyle();
        ImGui::GetWindowDrawList()->AddText(ImVec2(filterAt.x + style.FramePadding.x, filterAt.y + style.FramePadding.y),
            ImGui::GetColorU32(ImGuiCol_TextDisabled), "Find a subject");
    }
    ImGui::BeginChild("##rows");
    for (int group = 0; group < 2; ++group) {
        ui::SeparatorText(group == 0 ? "The school's own" : "Built in");
        for (const legacy::Subject& row : schoolRecord.subjects) {
            if ((group == 0) != (row.id > 0) || row.id == 0 || !SubjectListed(row, form.showHidden, form.filter))
                continue;
            if (ImGui::Selectable(SubjectRow(row).c_str(), row.id == form.chosenId && !form.adding)) {
                form.chosenId = row.id;
                form.adding = false;
                form.subject = row;
                adminMessage.clear();
            }
            uimap::AddLastItem("row/" + row.name.substr(SubjectHidden(row) ? 1 : 0));
        }
    }
    ImGui::EndChild();
    ImGui::EndChild();

    // 2. The form.
    ImGui::SameLine();
    ImGui::BeginChild("##form", ImVec2(0, -frame.footer));
    if (chosen || form.adding) {
        ImGui::TextDisabled("%s", form.adding ? "A new subject"
                : form.chosenId < 0              ? "A built-in subject: its name and bank can be changed for this school"
                                                 : "Subject");
        const float column = 130 * scale;
        AdminFieldLabel("Name", column);
        // The box shows the name without its hidden mark, which an edit keeps.
        std::string shown = SubjectHidden(subject) ? subject.name.substr(1) : subject.name;
        if (InputString("##name", shown))
            subject.name = SubjectNameTyped(subject.name, shown);
        uimap::AddLastItem("Name");
        ui::SetItemTooltip("\"Mathematics>Number\" prints Number as a sub-heading of Mathematics. A ';' first: the subject has no title.");
        AdminFieldLabel("Statement bank", column);
        if (ImGui::BeginCombo("##bank", subject.bank.empty() ? "(none)" : subject.bank.c_str())) {
            if (ImGui::Selectable("(none)", subject.bank.empty()))
                subject.bank.clear();
            for (const std::string& bank : BanksToOffer(bankFiles)) {
                if (ImGui::Selectable(bank.c_str(), bank == subject.bank))
                    subject.bank = bank;
            }
            ImGui::EndCombo();
        }
        uimap::AddLastItem("Statement bank");
        AdminFieldLabel("or type one", column);
        InputString("##banktext", subject.bank);
        uimap::AddLastItem("or type one");
        if (chosen) {
            ImGui::Spacing();
            const std::string layouts = SubjectLayouts(schoolRecord, subject.id);
            ImGui::TextWrapped("Used in: %s", layouts.empty() ? "no layout" : layouts.c_str());
        }
    } else {
        ImGui::TextDisabled("Choose a subject, or Add one.");
    }
    ImGui::EndChild();

    // The foot.
    DrawAdminStatus(adminMessage, adminBusy);
    if (ImGui::Button("Add", ImVec2(frame.unit, 0))) {
        form.adding = true;
        form.chosenId = 0;
        form.subject = legacy::Subject();
    }
    uimap::AddLastItem("Add");
    ImGui::SameLine();
    const bool hidden = SubjectHidden(subject);
    ImGui::BeginDisabled(!own || adminBusy);
    if (ImGui::Button(hidden ? "Unhide" : "Hide", ImVec2(frame.unit, 0)))
        HideSubject(!hidden);
    uimap::AddLastItem(hidden ? "Unhide" : "Hide");
    ImGui::SameLine();
    if (ImGui::Button("Delete", ImVec2(frame.unit, 0)))
        form.deleteId = subject.id;
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::Checkbox("Show hidden", &form.showHidden);
    frame.bar.AlignRight();
    ImGui::BeginDisabled(adminBusy || !(chosen || form.adding) || subject.name.empty() || subject.name == "!");
    if (ImGui::Button("Save", ImVec2(frame.unit, 0)))
        SaveSubject();
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Close", ImVec2(frame.unit, 0)))
        form.window = kAdminNone;

    // The delete confirmation.
    if (BeginAdminDeletePopup("Delete subject?", form.deleteId != 0)) {
        const std::string layouts = SubjectLayouts(schoolRecord, form.deleteId);
        bool close = false;
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28);
        if (!layouts.empty())
            ImGui::TextWrapped("It's used in %s: take it out of those layouts first, or hide it.", layouts.c_str());
        else
            ImGui::TextWrapped("Deleting a subject may affect reports written for it. Would you rather hide it?");
        ImGui::PopTextWrapPos();
        if (ImGui::Button("Hide it", ImVec2(frame.unit, 0))) {
            HideSubject(true);
            close = true;
        }
        uimap::AddLastItem("Hide it");
        ImGui::SameLine();
        ImGui::BeginDisabled(!layouts.empty());
        if (ImGui::Button("Delete", ImVec2(frame.unit, 0))) {
            DeleteSubject();
            close = true;
        }
        uimap::AddLastItem("Delete");
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(frame.unit, 0)) || ui::IsKeyPressed(ui::Key::Escape, false))
            close = true;
        if (close || form.deleteId == 0) {
            form.deleteId = 0;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::End();
}

}
