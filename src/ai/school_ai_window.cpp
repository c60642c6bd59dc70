// The administrator's School AI window: the school's own AI account, whether teachers may use
// accounts of their own, and each teacher's AI level.
//
//   Admin > School AI...  --> open; the first frame takes a copy of the stored settings
//   Save --> the seven values, refused when one would break the details' key=value lines
//        --> SaveSchoolVariables (the variables read again, the values merged, the details
//            read again and kept) --> closed, the status bar says so; else the message line
//
// The key field is masked and the stored key never shown; the key travels in the details
// scrambled, which only keeps it from being read at a glance (the window's note says so).

#include "admin/admin_frame.h"
#include "ai/school_ai.h"
#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "foundation/text.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace qm {

namespace {

constexpr const char* kNoAccount = "(none: teachers' own accounts only)";
constexpr const char* kDefaultLevel = "As the school's default";

void SectionTitle(const char* title)
{
    ImGui::Spacing();
    ImGui::TextUnformatted(title);
    ImGui::Separator();
}

// A choice of the four levels, each with its text as a tooltip; `withDefault` adds "As the
// school's default" (-1) first. True when one was chosen.
bool LevelCombo(const char* id, int& level, bool withDefault)
{
    bool chosen = false;
    if (ImGui::BeginCombo(id, level < 0 ? kDefaultLevel : ai::LevelName(level))) {
        if (withDefault && ImGui::Selectable(kDefaultLevel, level < 0)) {
            level = -1;
            chosen = true;
        }
        for (int item = 0; item < 4; ++item) {
            if (ImGui::Selectable(ai::LevelName(item), level == item)) {
                level = item;
                chosen = true;
            }
            ui::HoverTip(ai::LevelText(item));
        }
        ImGui::EndCombo();
    }
    return chosen;
}

}

void App::CloseSchoolAiWindow()
{
    SchoolAiWindowState& w = schoolAiWindow;
    WipeText(w.keyField);
    WipeText(w.edit.key);
    w.edit = ai::SchoolAi {};
    w.copied = false;
    w.open = false;
}

void App::DrawSchoolAiWindow()
{
    SchoolAiWindowState& w = schoolAiWindow;
    if (!w.open)
        return;
    // 1. The administrator's alone.
    if (!IsAdministrator()) {
        CloseSchoolAiWindow();
        return;
    }
    // 2. The first frame takes its copy of the stored settings.
    if (!w.copied) {
        w.edit = SchoolAiSettings();
        WipeText(w.keyField);
        w.message.clear();
        w.hasAccount = w.edit.usable;
        w.copied = true;
    }

    const float s = host ? host->DpiScale() : 1.0f;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float width = std::min(640 * s, 0.95f * viewport->WorkSize.x);
    const float height = std::min(700 * s, 0.92f * viewport->WorkSize.y);
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Appearing);
    bool keepOpen = true;
    const bool shown = ImGui::Begin("School AI###schoolai", &keepOpen, ImGuiWindowFlags_NoCollapse);
    if (!keepOpen) {
        ImGui::End();
        CloseSchoolAiWindow();
        return;
    }
    if (!shown) {
        ImGui::End();
        return;
    }
    DrawBanner("ai", "School AI");

    const float label = 110 * s;
    const float field = 280 * s;
    const float buttons = ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y;
    ImGui::BeginChild("##schoolaibody", ImVec2(0, -buttons));
    ai::SchoolAi& edit = w.edit;
    ai::Account& account = edit.account;

    // The school's account.
    SectionTitle("The school's AI account");
    ImGui::TextWrapped("Set up here, it's used by every teacher's program, so teachers don't need accounts of their own.");
    AdminFieldLabel("Provider", label);
    ImGui::SetNextItemWidth(field);
    if (ImGui::BeginCombo("##provider", w.hasAccount ? ai::ProviderDisplayName(account.provider) : kNoAccount)) {
        if (ImGui::Selectable(kNoAccount, !w.hasAccount))
            w.hasAccount = false; // the other values stay in the copy
        for (int kind = 0; kind < ai::kProviderCount; ++kind) {
            const ai::Provider provider = ai::Provider(kind);
            const bool current = w.hasAccount && account.provider == provider;
            if (!ImGui::Selectable(ai::ProviderDisplayName(provider), current) || current)
                continue;
            // The key stays only when the provider it was for is chosen again after none.
            const bool keepKey = !w.hasAccount && account.provider == provider;
            account.provider = provider;
            account.model = ai::DefaultModel(provider);
            account.baseUrl.clear();
            WipeText(w.keyField);
            if (!keepKey)
                WipeText(edit.key);
            w.hasAccount = true;
        }
        ImGui::EndCombo();
    }
    uimap::AddLastItem("Provider");

    if (w.hasAccount) {
        AdminFieldLabel("Model", label);
        const std::vector<std::string> suggested = ai::ModelChoices(account.provider);
        ImGui::SetNextItemWidth(field);
        (void)InputString("##model", account.model);
        uimap::AddLastItem("Model");
        if (!suggested.empty()) {
            ImGui::SameLine();
            if (ImGui::BeginCombo("##models", nullptr, ImGuiComboFlags_NoPreview)) {
                for (const std::string& model : suggested) {
                    if (ImGui::Selectable(model.c_str(), model == account.model))
                        account.model = model;
                }
                ImGui::EndCombo();
            }
        }
        if (account.provider == ai::Provider::local) {
            AdminFieldLabel("Address", label);
            ImGui::SetNextItemWidth(field);
            (void)InputString("##url", account.baseUrl);
            uimap::AddLastItem("Address");
            // Keys and questions go in plain http only to this computer; a server elsewhere
            // on the school network needs an https address.
            ui::HoverTip("For example http://localhost:1234/v1 (LM Studio's address) for a server on each teacher's own "
                         "computer. A server elsewhere on the school network needs an https address, and every "
                         "teacher's computer must reach it.");
            std::string refusal;
            if (!ai::CheckKeyAddress(account, &refusal)) {
                ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.85f, 0.2f, 0.2f, 1.0f));
                ImGui::TextWrapped("%s", refusal.c_str());
                ImGui::PopStyleColor();
            }
        }
        AdminFieldLabel("Key", label);
        ImGui::SetNextItemWidth(field);
        if (InputString("##key", w.keyField, ImGuiInputTextFlags_Password)) {
            WipeText(edit.key);
            edit.key = w.keyField;
        }
        uimap::AddLastItem("Key");
        ImGui::SameLine();
        const char* keyState = !edit.key.empty() ? (w.keyField.empty() ? "(a key is set)" : "(new key)")
            : account.provider == ai::Provider::local ? "(not needed)" : "(needed)";
        ImGui::TextUnformatted(keyState);
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.75f, 0.40f, 0.10f, 1.0f));
        ImGui::TextWrapped("The key is kept with the school's details, scrambled, and every teacher's program uses it, so "
                           "it isn't secret from someone who knows how to look. Use a key for the school alone, with a "
                           "spending limit set at the provider, and change it if a teacher leaves who might have copied it.");
        ImGui::PopStyleColor();
    }

    // Teachers' own accounts.
    SectionTitle("Teachers' own accounts");
    ImGui::Checkbox("Teachers may also use their own AI accounts (View > AI assistants)", &edit.ownAllowed);
    uimap::AddLastItem("Own accounts");
    ui::HoverTip("Off: teachers can only use the school's account, and can't set up their own. The access levels below apply either way.");

    // The levels.
    SectionTitle("What each teacher may use");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("The school's default:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(field);
    (void)LevelCombo("##deflevel", edit.defaultLevel, false);
    uimap::AddLastItem("Default level");
    ImGui::TextUnformatted("The administrator always has everything.");
    if (ImGui::BeginTable("##levels", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) {
        ImGui::TableSetupColumn("Teacher", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("AI", ImGuiTableColumnFlags_WidthStretch, 1.2f);
        ImGui::TableHeadersRow();
        for (const legacy::User& teacher : schoolRecord.users) {
            if (EqualsIgnoringCase(teacher.login, credentials.schoolCode))
                continue;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::Text("%s (%s)", teacher.fullName.c_str(), teacher.login.c_str());
            ImGui::TableNextColumn();
            ImGui::PushID(teacher.id);
            auto found = edit.levels.find(teacher.id);
            int level = found == edit.levels.end() ? -1 : found->second;
            ImGui::SetNextItemWidth(-FLT_MIN);
            if (LevelCombo("##level", level, true)) {
                if (level < 0)
                    edit.levels.erase(teacher.id);
                else
                    edit.levels[teacher.id] = level;
            }
            uimap::AddLastItem("Level " + teacher.login);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();

    // The message line and the buttons.
    if (!w.message.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.85f, 0.2f, 0.2f, 1.0f));
        ImGui::TextUnformatted(w.message.c_str());
        ImGui::PopStyleColor();
    } else {
        ImGui::TextUnformatted(w.saving ? "Saving..." : "");
    }
    const float button = 110 * s;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(),
        ImGui::GetWindowContentRegionMax().x - ButtonsWidth(2 * button, 2)));
    ImGui::BeginDisabled(w.saving);
    const bool save = ImGui::Button("Save", ImVec2(button, 0));
    uimap::AddLastItem("Save");
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", ImVec2(button, 0));
    uimap::AddLastItem("Cancel");
    ImGui::End();
    if (cancel)
        CloseSchoolAiWindow();
    else if (save)
        SaveSchoolAi();
}

void App::SaveSchoolAi()
{
    SchoolAiWindowState& w = schoolAiWindow;
    ai::SchoolAi& edit = w.edit;
    // 1. A school account needs its key, unless it is the local kind.
    if (w.hasAccount && edit.account.provider != ai::Provider::local && edit.key.empty()) {
        w.message = "The school's account needs a key (or choose none).";
        return;
    }
    // 2. The values, refused when one would break the key=value lines they go into.
    edit.usable = w.hasAccount;
    const std::string refusal = ai::SchoolAiValuesRefusal(edit);
    if (!refusal.empty()) {
        w.message = refusal;
        return;
    }
    auto values = ai::SchoolAiValues(edit, credentials.schoolCode, settings.ai_school_key_label);
    // 3. Merged into the variables as the server has them now, so that another administrator's
    // change made meanwhile isn't lost, then the details read again.
    w.saving = true;
    w.message.clear();
    SaveSchoolVariables(std::move(values), [this](VariablesSaved result, const legacy::Reply& reply) {
        SchoolAiWindowState& window = schoolAiWindow;
        window.saving = false;
        if (result == VariablesSaved::NotSaved) {
            window.message = "The settings weren't saved: " + reply.error;
            return;
        }
        if (result == VariablesSaved::NotReloaded) {
            window.message = "Saved, but the school's details couldn't be reloaded.";
            return;
        }
        CloseSchoolAiWindow();
        ShowStatus("The school's AI settings are saved: teachers get them when they next sign in.");
    });
}

}
