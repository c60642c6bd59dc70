// The "AI assistant" window: the account, the conversation, the ask field and its controls,
// and the popup in which the teacher allows or refuses a call that reaches files, macros,
// scripts or plug-ins.

#include "app/app.h"

#include "ai/ai_job.h"
#include "ai/assistant.h"
#include "app/icon_font.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "tutorial/uimap.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace qm {

namespace {

const ImVec4 kFailedColour(0.86f, 0.3f, 0.3f, 1.0f);

constexpr const char* kIdeas[] = {
    "Check the selected section's spelling, grammar and punctuation, and correct it.",
    "Make the selected section a little more formal.",
    "Shorten the selected section to about 60 words, keeping what matters.",
    "Suggest a closing sentence for the selected section, then add it.",
    "Which sections of this report still need writing?",
    "Which pupils have sections that aren't started?",
};

void WrappedColoured(const ImVec4& colour, const char* text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

void DrawLine(const AssistantLine& line)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec4 disabled = style.Colors[ImGuiCol_TextDisabled];
    switch (line.kind) {
    case AssistantLine::kQuestion:
        ImGui::Dummy(ImVec2(0, style.ItemSpacing.y));
        ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_PlotLinesHovered]);
        ImGui::TextWrapped("You: %s", line.text.c_str());
        ImGui::PopStyleColor();
        break;
    case AssistantLine::kAnswer:
        ImGui::TextWrapped("%s", line.text.c_str());
        break;
    case AssistantLine::kStep: {
        ImGui::PushStyleColor(ImGuiCol_Text, line.ok ? disabled : kFailedColour);
        ImGui::TextWrapped("%s %s", line.ok ? icon::kBot : icon::kX, line.text.c_str());
        ImGui::PopStyleColor();
        break;
    }
    case AssistantLine::kNote:
        WrappedColoured(disabled, line.text.c_str());
        break;
    default:
        WrappedColoured(kFailedColour, line.text.c_str());
        break;
    }
}

}

void App::DrawAssistantWindow()
{
    AssistantState& a = assistant;
    if (!a.open || !AiLevelAllows(3))
        return;
    const float s = host ? host->DpiScale() : 1.0f;
    const std::vector<ai::Account> accounts = UsableAiAccounts();
    const bool busy = assistantJob != nullptr;
    bool chosenUsable = false;
    ai::Account chosen;
    for (const ai::Account& account : accounts) {
        if (account.name == a.account) {
            chosenUsable = true;
            chosen = account;
        }
    }

    ImGui::SetNextWindowSize(ImVec2(420 * s, 560 * s), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(280 * s, 300 * s), ImVec2(FLT_MAX, FLT_MAX));
    if (!a.placed) {
        ImGui::SetNextWindowFocus();
        a.placed = true;
    }
    if (!ImGui::Begin("AI assistant###assistant", &a.open)) {
        ImGui::End();
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();

    // 1-2. The account and the accounts' window.
    ImGui::TextUnformatted("Account");
    ImGui::SameLine();
    const float accountsButton = ui::ButtonWidthAtLeast("Accounts...", 0);
    ImGui::SetNextItemWidth(std::max(120 * s, ImGui::GetContentRegionAvail().x - accountsButton - style.ItemSpacing.x));
    ImGui::BeginDisabled(busy);
    if (ImGui::BeginCombo("##account", a.account.empty() ? "(none yet)" : a.account.c_str())) {
        for (size_t i = 0; i < accounts.size(); ++i) {
            const std::string label = accounts[i].name + "  -  " + accounts[i].model + "##" + std::to_string(i);
            if (ImGui::Selectable(label.c_str(), accounts[i].name == a.account)) {
                // Even the current one: the next question starts afresh.
                a.account = accounts[i].name;
                DropAssistantConversation();
            }
            uimap::AddLastItem("Assistant account " + accounts[i].name);
        }
        ImGui::EndCombo();
    }
    uimap::AddLastItem("Assistant account");
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Accounts..."))
        RunCommand("window.ai_assistants", {});
    uimap::AddLastItem("Assistant accounts");

    // 3. The conversation, above the ask field and the controls.
    const float lineHeight = ImGui::GetFrameHeightWithSpacing();
    const float askHeight = 3.2f * ImGui::GetFontSize();
    const float below = askHeight + style.ItemSpacing.y + 3 * lineHeight;
    ImGui::BeginChild("##talk", ImVec2(0, std::max(lineHeight, ImGui::GetContentRegionAvail().y - below)), true);
    if (accounts.empty()) {
        ImGui::TextWrapped("The assistant uses your own account with an AI company (Anthropic, OpenAI, Google) or an "
                           "AI running on this computer. Add one with Accounts...");
    } else if (a.transcript.empty() && !busy) {
        ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
        ImGui::TextWrapped("Ask it to check, write or change reports. It works with what you see, through the "
                           "program's own commands, and everything it changes can be undone in one step.");
        ImGui::Spacing();
        ImGui::TextUnformatted("Ideas:");
        // Each idea wrapped to the region's width, the whole of it clickable.
        for (size_t i = 0; i < std::size(kIdeas); ++i) {
            ImGui::PushID(int(i));
            const float wrap = std::max(1.0f, ImGui::GetContentRegionAvail().x);
            const ImVec2 size = ImGui::CalcTextSize(kIdeas[i], nullptr, false, wrap);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            if (ImGui::Selectable("##idea", false, 0, ImVec2(0, size.y))) {
                a.draft = kIdeas[i];
                a.focusAsk = true;
            }
            uimap::AddLastItem("Assistant idea " + std::to_string(i + 1));
            ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at,
                ImGui::GetColorU32(ImGuiCol_Text), kIdeas[i], nullptr, wrap);
            ImGui::PopID();
        }
        ImGui::PopStyleColor();
    }
    for (const AssistantLine& line : a.transcript)
        DrawLine(line);
    if (busy) {
        std::string live = assistantJob->LiveText();
        if (!live.empty())
            ImGui::TextWrapped("%s", TextFromAi(live).c_str());
        const int dots = int(std::fmod(ImGui::GetTime() * 3.0, 4.0));
        ImGui::TextDisabled("Thinking%.*s", dots, "...");
        // The dots move: the next frame comes without the idle wait.
        redrawRequested = true;
    }
    if (a.scrollToEnd) {
        ImGui::SetScrollHereY(1.0f);
        // Streamed text stays in view while the request runs.
        if (!busy)
            a.scrollToEnd = false;
    }
    ImGui::EndChild();

    // 4. The ask field: Enter asks, Ctrl+Enter starts a new line.
    if (a.focusAsk) {
        ImGui::SetKeyboardFocusHere();
        a.focusAsk = false;
    }
    const bool enter = ImGui::InputTextMultiline("##ask", a.draft.data(), a.draft.capacity() + 1,
        ImVec2(-FLT_MIN, askHeight),
        ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_EnterReturnsTrue
            | ImGuiInputTextFlags_CtrlEnterForNewLine,
        InputStringResize, &a.draft);
    ui::HoverTip("What should it do? Enter asks; Ctrl+Enter starts a new line.");
    uimap::AddLastItem("Assistant ask");

    // 5-6. The page picture and the estimate.
    if (ImGui::Checkbox("Show it the page", &settings.ai_picture))
        SaveSettings();
    ui::HoverTip("Sends a picture of the selected pupil's first page with each request (and after it changes "
                 "something),\nso it can see how the report looks. Costs more.");
    uimap::AddLastItem("Show it the page");
    ImGui::SameLine();
    ImGui::TextDisabled("about %lld tokens", AssistantTokenEstimate(*this));
    ui::HoverTip("Roughly what this message adds, with what's in front of you. The conversation so far is sent again "
                 "each time.");

    // 7-8. Ask or Stop, and New conversation.
    ImGui::BeginDisabled(accounts.empty());
    bool ask = enter;
    if (busy) {
        if (ImGui::Button("Stop"))
            StopAssistant();
        uimap::AddLastItem("Assistant stop");
    } else {
        ask |= ImGui::Button("Ask");
        uimap::AddLastItem("Assistant ask button");
    }
    ImGui::EndDisabled();
    if (ask && !busy && !accounts.empty() && !a.draft.empty()) {
        const std::string question = a.draft;
        a.draft.clear();
        AskAssistant(question);
        a.focusAsk = true;
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(busy || a.transcript.empty());
    if (ImGui::Button("New conversation")) {
        StopAssistant();
        DropAssistantConversation();
        a.transcript.clear();
        a.tokens = ai::Usage {};
    }
    uimap::AddLastItem("Assistant new conversation");
    ImGui::EndDisabled();

    // 9.
    if (chosenUsable) {
        ImGui::TextDisabled("This conversation: %s", ai::UsageText(chosen, a.tokens).c_str());
        ui::HoverTip("Tokens sent and received, and the cost from the prices in the account (if set).");
    }

    // The teacher's word on a call that reaches outside the program.
    if (a.confirming && !ImGui::IsPopupOpen("Allow this?###assistantconfirm"))
        ImGui::OpenPopup("Allow this?###assistantconfirm");
    if (ImGui::BeginPopupModal("Allow this?###assistantconfirm", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::PushTextWrapPos(420 * s);
        ImGui::TextWrapped("The AI wants to run a command that reaches files, macros, scripts or plug-ins:");
        ImGui::TextWrapped("%s", a.confirmText.c_str());
        ImGui::TextDisabled("Allow it only if it is what you asked for.");
        ImGui::PopTextWrapPos();
        const bool allow = ImGui::Button("Allow");
        uimap::AddLastItem("Assistant allow");
        ImGui::SameLine();
        const bool refuse = ImGui::Button("Refuse");
        uimap::AddLastItem("Assistant refuse");
        if (allow || refuse || !a.confirming) {
            ImGui::CloseCurrentPopup();
            if (a.confirming)
                ConfirmAssistantCall(allow);
        }
        ImGui::EndPopup();
    }
    ImGui::End();
}

}
