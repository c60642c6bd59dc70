// The administrator's "AI actions" window: the rewrite actions the school offers its teachers (the
// section menu's rewrite submenu and AI Copy), edited in a copy of the list and saved with the
// school's details as "updatedetails" with "actions". Nothing reaches the school until Save's
// reply is good; closing without saving drops the changes, and the next opening reads the stored
// text again.

#include "app/app.h"

#include "ai/ai_actions.h"
#include "app/host.h"
#include "app/ui_helpers.h"
#include "school/request_fields.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>

namespace qm {

namespace {

const ImVec4 kErrorColour(0.85f, 0.20f, 0.20f, 1.0f);

} // namespace

void App::OpenAiActionsEditor()
{
    AiActionsEditor& e = aiActionsEditor;
    const bool wasOpen = e.open;
    e = AiActionsEditor {};
    e.open = true;
    e.placed = wasOpen; // an open window stays where the administrator put it
    e.actions = ai::ParseAiActions(schoolRecord.details.actions);
}

void App::SaveAiActions()
{
    AiActionsEditor& e = aiActionsEditor;
    if (e.saving)
        return;
    // The stored form drops empty actions and every line break inside an action, so a break can't
    // split one action into two when the text is read again.
    const std::string text = ai::AiActionsText(e.actions);
    legacy::Request request = NewRequest();
    request.Add("actions", legacy::Base64Url(text));
    if (!client)
        ConfigureClient();
    e.saving = true;
    client->Send("updatedetails", request.Body(), true, [this, text](const legacy::Reply& reply) {
        AiActionsEditor& state = aiActionsEditor;
        state.saving = false;
        if (reply.ok) {
            // Teachers on this computer are offered the new list at once.
            schoolRecord.details.actions = text;
            state.status = "Saved.";
        } else {
            state.status = "It wasn't saved: " + reply.error;
        }
    });
}

void App::DrawAiActionsAdmin()
{
    AiActionsEditor& e = aiActionsEditor;
    if (!e.open)
        return;
    // 1. The school's actions are the administrator's alone.
    if (!IsAdministrator()) {
        e.open = false;
        return;
    }

    // 2. Centred the first time it shows.
    const float s = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    auto width = [&](const char* label) { return ImGui::CalcTextSize(label).x + style.FramePadding.x * 2; };
    ButtonBar bar { ButtonsWidth(width("Add") + width("Defaults"), 2), ButtonsWidth(width("Save") + width("Close"), 2) };
    bar.MinWindowSize(std::max(380 * s, bar.left + bar.right + style.ItemSpacing.x), 320 * s);
    if (!e.placed) {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->GetWorkCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(
            ImVec2(std::min(0.95f * viewport->WorkSize.x, 520 * s), std::min(0.92f * viewport->WorkSize.y, 620 * s)),
            ImGuiCond_Always);
        e.placed = true;
    }
    // Only panels begun through the dock layer dock, so the window never docks.
    bool keepOpen = true;
    const bool shown = ImGui::Begin("AI actions###adm_aiactions", &keepOpen, ImGuiWindowFlags_NoCollapse);
    if (!keepOpen) {
        ImGui::End();
        e.open = false;
        return;
    }
    if (!shown) {
        ImGui::End();
        return;
    }
    // 3-4.
    DrawBanner("ai", "The school's AI actions");
    ImGui::TextWrapped("The rewrite actions teachers are offered. Each is said to the AI as \"Using easy to understand "
                       "words, rewrite the text below ...\" followed by the action.");

    // 5. One row an action; a removal waits until the list is drawn.
    const float foot = bar.Height(1);
    ImGui::BeginChild("##actions", ImVec2(0, -foot), true);
    int remove = -1;
    for (int i = 0; i < int(e.actions.size()); ++i) {
        ai::AiAction& action = e.actions[size_t(i)];
        ImGui::PushID(i);
        ImGui::Checkbox("##on", &action.offered);
        ui::HoverTip("Offered to teachers");
        uimap::AddLastItem("on " + std::to_string(i + 1));
        ImGui::SameLine();
        ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x - width("x") - style.ItemSpacing.x));
        if (e.focus == i) {
            ImGui::SetKeyboardFocusHere();
            ImGui::SetScrollHereY(0.5f);
            e.focus = -1;
        }
        InputString("##name", action.text);
        uimap::AddLastItem("action " + std::to_string(i + 1));
        ImGui::SameLine();
        if (ImGui::Button("x") && remove < 0)
            remove = i;
        ui::HoverTip("Remove this action");
        uimap::AddLastItem("remove " + std::to_string(i + 1));
        ImGui::PopID();
    }
    ImGui::EndChild();
    if (remove >= 0)
        e.actions.erase(e.actions.begin() + remove);

    // 6. The footer's line.
    if (e.status.starts_with("Saved")) {
        ImGui::TextWrapped("%s", e.status.c_str());
    } else if (!e.status.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
        ImGui::TextWrapped("%s", e.status.c_str());
        ImGui::PopStyleColor();
    } else {
        ImGui::TextDisabled("%d of at most %d actions.", int(e.actions.size()), ai::kMostAiActions);
    }

    // 7. Add and Defaults.
    ImGui::BeginDisabled(int(e.actions.size()) >= ai::kMostAiActions);
    if (ImGui::Button("Add")) {
        e.actions.push_back(ai::AiAction { true, {} });
        e.focus = int(e.actions.size()) - 1;
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Defaults"))
        e.actions = ai::DefaultAiActions();
    ui::HoverTip("Put back the sixteen built-in actions.");

    // 8. Save, only for a real change, and Close.
    bar.AlignRight();
    const bool unchanged
        = ai::AiActionsText(e.actions) == ai::AiActionsText(ai::ParseAiActions(schoolRecord.details.actions));
    ImGui::BeginDisabled(e.saving || unchanged);
    const bool save = ImGui::Button("Save");
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Close"))
        e.open = false;
    ImGui::End();
    if (save)
        SaveAiActions();
}

} // namespace qm
