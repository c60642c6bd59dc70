// The administrator's School details window: the school's own record (name, address and
// contacts, head and deputy, logo, current report set, attendance unit) and its grades, sent
// as one "updatedetails" and read back with "getdetails".
//
//   "School details###adm_school"
//   | dropped file -> a new logo picture, its id into the copy ("Save to keep it")
//   | banner
//   | "##school" [ tab "School": one labelled row per field | tab "Grades": the ten rows ]
//   | message line, then "Save" and "Close" flush right

#include "admin/admin_form.h"
#include "admin/admin_frame.h"
#include "admin/record_pickers.h"
#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "school/writers.h"
#include "text/text_functions.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/picture_upload.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <string>

namespace qm {

namespace {

// A picker of a teacher over a user id kept as decimal text: a text that isn't a number is
// 0, and the text is kept as it is until another choice is made.
void TeacherIdPicker(const App& app, const char* label, std::string& idText)
{
    std::int32_t id = std::int32_t(std::clamp<std::int64_t>(text::ToInt(idText), INT32_MIN, INT32_MAX));
    if (UserPicker(app, label, &id))
        idText = std::to_string(id);
}

// The address box: the stored CRs shown as line breaks, typed line breaks stored as CRs.
void AddressBox(std::string& address, float height)
{
    std::string shown = address;
    std::replace(shown.begin(), shown.end(), '\r', '\n');
    if (ImGui::InputTextMultiline("##address", shown.data(), shown.capacity() + 1, ImVec2(-FLT_MIN, height),
            ImGuiInputTextFlags_CallbackResize, InputStringResize, &shown)) {
        std::replace(shown.begin(), shown.end(), '\n', '\r');
        address = shown;
    }
}

}

void App::SaveSchoolDetails()
{
    legacy::Request request = NewRequest();
    legacy::WriteDetails(request, adminForm.details);
    request.Add("grades", EncodeGradeRows(adminForm.grades));
    const std::uint64_t opening = adminForm.opening;
    AdminWrite("updatedetails", request, { "getdetails" }, [this, opening](bool saved, const std::string&) {
        // A failure leaves the window and its edits for another try, its message line saying why.
        if (!saved)
            return;
        ShowStatus("The school's details are saved.");
        if (adminForm.window == kAdminSchool && adminForm.opening == opening)
            adminForm.window = kAdminNone;
    });
}

void App::SendSchoolLogo(const std::string& path)
{
    const std::string name = "Logo - " + std::filesystem::path(path).stem().string();
    adminMessage = "Sending the picture...";
    // The logo goes into the copy it was dropped on, not into one opened since.
    const std::uint64_t opening = adminForm.opening;
    UploadPictureFile(*this, path, PictureKind::Logo, name, [this, opening](std::int32_t id, const std::string& error) {
        if (adminForm.opening != opening)
            return;
        if (id == 0) {
            adminMessage = "The picture wasn't added: " + error + ".";
            return;
        }
        adminForm.details.image = id;
        adminMessage = "The logo is in: Save to keep it.";
    });
}

void App::DrawSchoolDetails()
{
    AdminForm& form = adminForm;
    if (form.window != kAdminSchool)
        return;
    // The administrator's window alone: signing out or going offline closes it.
    if (!IsAdministrator()) {
        form.window = kAdminNone;
        return;
    }
    const float scale = host ? host->DpiScale() : 1.0f;
    AdminWindowFrame frame(scale);
    if (!frame.Begin("School details###adm_school", form.window, 760, 600, 0))
        return;
    legacy::Details& details = form.details;

    // 1. A file dropped on the window becomes the school's new logo.
    std::string dropped;
    if (TakeDroppedFile(*this, dropped))
        SendSchoolLogo(dropped);

    // 2-3. The banner, then the two tabs above the foot.
    DrawBanner("details", "School details");
    ImGui::BeginChild("##school", ImVec2(0, -frame.footer));
    if (ImGui::BeginTabBar("##schooltabs")) {
        if (ImGui::BeginTabItem("School")) {
            const float column = 150 * scale;
            AdminFieldLabel("Name", column);
            InputString("##name", details.name);
            AdminFieldLabel("Address", column);
            AddressBox(details.address, 5 * ImGui::GetFontSize());
            AdminFieldLabel("Telephone", column);
            InputString("##tel", details.telephone);
            AdminFieldLabel("Website", column);
            InputString("##web", details.website);
            AdminFieldLabel("Email", column);
            InputString("##email", details.email);
            AdminFieldLabel("Headteacher", column);
            TeacherIdPicker(*this, "##head", details.headTeacher);
            AdminFieldLabel("Deputy head", column);
            TeacherIdPicker(*this, "##deputy", details.deputyHead);
            AdminFieldLabel("Logo", column);
            (void)PicturePicker(*this, "##logo", &details.image, -1);

            AdminFieldLabel("Current report set", column);
            std::string preview = "(none)";
            for (const legacy::Report& set : schoolRecord.reports) {
                if (set.id == details.report) {
                    preview = set.name;
                    break;
                }
            }
            if (ImGui::BeginCombo("##report", preview.c_str())) {
                // A hidden set isn't offered, though a current one that is hidden is shown.
                for (const legacy::Report& set : schoolRecord.reports) {
                    if (set.hidden)
                        continue;
                    const std::string item = set.name + "##" + std::to_string(set.id);
                    if (ImGui::Selectable(item.c_str(), set.id == details.report))
                        details.report = set.id;
                }
                ImGui::EndCombo();
            }
            ui::SetItemTooltip("The report set teachers write in. Past ones can be looked at but not changed.");

            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted("Attendance in");
            ImGui::SameLine(column);
            const bool days = text::ToInt(details.sessions) == 0;
            if (ImGui::RadioButton("Days", days))
                details.sessions = "0";
            ImGui::SameLine();
            if (ImGui::RadioButton("Sessions (half days)", !days))
                details.sessions = "1";
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Grades")) {
            ImGui::TextWrapped("Grades print with [grades] in a layout. Values are a list (\"Poor,Fair,Good\": teachers "
                               "choose one) or a pattern with $ for a number (\"$%%\", \"$/20\").");
            if (ImGui::BeginTable("##grades", 3, ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_RowBg)) {
                ImGui::TableSetupColumn("On", ImGuiTableColumnFlags_WidthFixed, CheckboxWidth(nullptr));
                ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch, 1.0f);
                ImGui::TableSetupColumn("Values", ImGuiTableColumnFlags_WidthStretch, 2.5f);
                ImGui::TableHeadersRow();
                for (size_t i = 0; i < form.grades.size(); ++i) {
                    GradeRow& row = form.grades[i];
                    ImGui::TableNextRow();
                    ImGui::PushID(int(i));
                    ImGui::TableSetColumnIndex(0);
                    ImGui::Checkbox("##on", &row.on);
                    ImGui::TableSetColumnIndex(1);
                    ImGui::SetNextItemWidth(-FLT_MIN);
                    InputString("##n", row.name);
                    ImGui::TableSetColumnIndex(2);
                    ImGui::SetNextItemWidth(-FLT_MIN);
                    InputString("##v", row.values);
                    ImGui::PopID();
                }
                ImGui::EndTable();
            }
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::EndChild();

    // 6. The foot: the message line, then Save and Close flush right.
    DrawAdminStatus(adminMessage, adminBusy);
    frame.bar.AlignRight();
    ImGui::BeginDisabled(adminBusy || details.name.empty());
    if (ImGui::Button("Save", ImVec2(frame.unit, 0)))
        SaveSchoolDetails();
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Close", ImVec2(frame.unit, 0)))
        form.window = kAdminNone;
    ImGui::End();
}

}
