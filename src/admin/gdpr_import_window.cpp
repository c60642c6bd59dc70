// The "Import GDPR data" window: the file loaded, its counts and notes in the log, the
// confirmation, and the import's progress; the import itself is admin/gdpr_import.cpp.

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>

namespace qm {

void App::DrawGdprImportWindow()
{
    GdprImportState& state = gdprImport;
    if (!state.open)
        return;
    // The administrator of a school on the server alone (IsAdministrator is false in the
    // demonstration school).
    if (!IsAdministrator()) {
        if (!state.running)
            state.open = false;
        return;
    }
    const float scale = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttonWidth = 110.0f * scale;
    const float loadWidth = 1.3f * buttonWidth;

    ButtonBar bar { ButtonsWidth(loadWidth + buttonWidth, 2), buttonWidth };
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetWorkCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(std::min(viewport->WorkSize.x * 0.95f, 820.0f * scale),
                                 std::min(viewport->WorkSize.y * 0.92f, 600.0f * scale)),
        ImGuiCond_Appearing);
    bar.MinWindowSize(400.0f * scale, 420.0f * scale);
    bool open = true;
    const bool shown = ImGui::Begin("Import GDPR data###gdprimport", state.running ? nullptr : &open,
        ImGuiWindowFlags_NoCollapse);
    if (!shown) {
        ImGui::End();
        state.open = open || state.running;
        return;
    }
    DrawBanner("gdprbackup", "Import GDPR data");
    ImGui::TextWrapped("Brings a school's .gdpr export into this school: subjects, pictures, layouts, classes, "
                       "teachers, report sets, pupils and their reports. The file must keep the name it was exported "
                       "with (the old licence).");
    const float foot = bar.Height(1) + style.ItemSpacing.y * 2 + ImGui::GetTextLineHeightWithSpacing() + 1.0f;
    ImGui::BeginChild("##importlog", ImVec2(0.0f, -foot), true);
    if (state.log.empty())
        ImGui::TextUnformatted("Choose the file with Load file...");
    for (const std::string& line : state.log)
        ImGui::TextWrapped("%s", line.c_str());
    if (state.scrollLog) {
        ImGui::SetScrollHereY(1.0f);
        state.scrollLog = false;
    }
    ImGui::EndChild();

    if (state.running)
        ImGui::Text("Importing... %d steps left in this part", int(state.steps.size()));
    else if (state.message.rfind("Imported.", 0) == 0 || state.message.rfind("Imported,", 0) == 0)
        ImGui::TextUnformatted(state.message.c_str());
    else if (!state.message.empty())
        ImGui::TextColored(ImVec4(0.85f, 0.2f, 0.2f, 1.0f), "%s", state.message.c_str());
    else
        ImGui::TextUnformatted("");
    ImGui::Separator();
    ImGui::BeginDisabled(state.running);
    if (ImGui::Button("Load file...", ImVec2(loadWidth, 0.0f)))
        Post([this] { GdprImportLoad(); });
    bar.AlignRight();
    if (ImGui::Button("Close", ImVec2(buttonWidth, 0.0f)))
        open = false;
    ImGui::EndDisabled();

    if (state.confirmAsked) {
        ImGui::OpenPopup("Import this school?");
        state.confirmAsked = false;
        state.confirmed = false;
    }
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Import this school?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        const std::string& school = schoolRecord.details.name;
        ImGui::Text("Import %s into %s?", state.fileName.c_str(), school.empty() ? "this school" : school.c_str());
        ImGui::TextUnformatted("Whatever has the same name here (classes, layouts, teachers, report sets, pupils, reports)");
        ImGui::TextUnformatted("is overwritten with the file's. Nothing is deleted, but there's no undo.");
        ImGui::Checkbox("I understand", &state.confirmed);
        ImGui::Separator();
        ImGui::BeginDisabled(!state.confirmed);
        const bool start = ImGui::Button("Import", ImVec2(buttonWidth, 0.0f));
        ImGui::EndDisabled();
        ImGui::SameLine();
        const bool cancel = ImGui::Button("Cancel", ImVec2(buttonWidth, 0.0f)) || ImGui::IsKeyPressed(ImGuiKey_Escape);
        if (start) {
            ImGui::CloseCurrentPopup();
            Post([this] { GdprImportBegin(); });
        } else if (cancel) {
            ImGui::CloseCurrentPopup();
            state.archive.reset();
            GdprImportLog("Not imported.");
        }
        ImGui::EndPopup();
    }
    ImGui::End();
    state.open = open || state.running;
}

}
