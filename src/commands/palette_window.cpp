// The command palette's window (App::DrawCommandPalette); its filter and run rules are in
// palette.cpp.
//
//   DrawCommandPalette()
//   | placement, kept reachable         every frame; the position is remembered for the run
//   | search text                       Enter runs, Up and Down move the selection
//   | list                              the matching commands, greyed when they can't run
//   | form                              the selected command's settings, "Run" and its line
//   | message                           the outcome of the last run, scrolling in what room
//                                       the viewport leaves below the form
//
// Everything runs through the registry (App::RunCommand, or RunLine for a typed line), after
// the pending typing is committed.

#include "commands/palette.h"

#include "app/app.h"
#include "app/host.h"
#include "app/icon_font.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "commands/command_line.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

using ui::Key;

struct PaletteFrame {
    cmd::PaletteFilter filter;
    std::vector<int> rows;
    std::vector<std::string> reasons;
};

PaletteFrame& Scratch()
{
    static PaletteFrame frame;
    return frame;
}

// Enter ends the search text's editing; after a run that leaves the palette open, the next
// frame gives the keyboard back to it.
bool g_refocusSearch = false;

// Runs the typed line, or the selected command with the form's values, and shows the outcome.
void RunFromPalette(App& app, const cmd::Command* selected)
{
    std::string text = app.paletteText;
    if (cmd::IsPaletteLine(text)) {
        app.FlushTyping();
        cmd::Result result = app.registry.RunLine(text);
        app.paletteMessage = cmd::PaletteMessage(result);
        return;
    }
    if (!selected)
        return;
    std::string name = selected->name;
    bool readOnly = selected->readOnly;
    // RunCommand commits the typing and keeps the name for crash reports.
    cmd::Result result = app.RunCommand(name, app.paletteValues);
    app.paletteMessage = cmd::PaletteMessage(result);
    cmd::Command copy;
    copy.readOnly = readOnly;
    if (cmd::PaletteClosesAfter(&copy, result))
        app.paletteOpen = false;
}

}

void App::DrawCommandPalette()
{
    if (!paletteOpen)
        return;
    float s = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();

    // Window: width, placement, title, flags.
    float width = std::min(viewport->WorkSize.x - 32 * s, 620 * s);
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    bool opening = ImGui::FindWindowByName("###commandpalette") == nullptr || !ImGui::FindWindowByName("###commandpalette")->WasActive;
    if (opening) {
        if (palettePos[0] < 0)
            ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + (viewport->Size.x - width) / 2, viewport->Pos.y + 60 * s));
        else
            ImGui::SetNextWindowPos(ImVec2(palettePos[0], palettePos[1]));
    }
    // The window never scrolls as a whole: its list and its message scroll inside it, so the
    // search text stays at the top.
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse
        | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
    bool open = true;
    if (!ImGui::Begin("Command palette###commandpalette", &open, flags)) {
        ImGui::End();
        paletteOpen = open;
        return;
    }
    if (!open)
        paletteOpen = false;

    // Kept reachable: the top between the viewport's top and its bottom less one framed line,
    // and at least 80 px of the width inside on either side.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    float lineHeight = ImGui::GetFontSize() + style.FramePadding.y * 2;
    ImVec2 pos = window->Pos;
    ImVec2 limited(std::clamp(pos.x, viewport->Pos.x + 80 * s - window->Size.x, viewport->Pos.x + viewport->Size.x - 80 * s),
        std::clamp(pos.y, viewport->Pos.y, viewport->Pos.y + viewport->Size.y - lineHeight));
    if (limited.x != pos.x || limited.y != pos.y)
        ImGui::SetWindowPos(limited);
    if (!opening) {
        palettePos[0] = limited.x;
        palettePos[1] = limited.y;
    } else {
        paletteValues.clear();
        paletteMessage.clear();
    }

    // Escape closes, wherever the focus is.
    if (ui::IsKeyPressed(Key::Escape, false))
        paletteOpen = false;

    // Search text.
    if (opening || g_refocusSearch)
        ImGui::SetKeyboardFocusHere();
    g_refocusSearch = false;
    std::string hint = std::string(icon::kSearch) + "  Type a command, or a line such as  section.finish section=2";
    ImGui::SetNextItemWidth(-FLT_MIN);
    bool changed = ImGui::InputTextWithHint("##palettetext", hint.c_str(), paletteText, sizeof paletteText);
    bool focused = ImGui::IsItemFocused() || ImGui::IsItemActive();
    // Up and Down move the selection, not the keyboard focus out of the field.
    if (ImGui::IsItemActive())
        GImGui->ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Up) | (1 << ImGuiDir_Down);
    if (changed)
        paletteSelection = 0;
    bool runAsked = false, moved = false;
    if (focused) {
        runAsked = ui::IsKeyPressed(Key::Enter, true) || ui::IsKeyPressed(Key::KeypadEnter, true);
        if (ui::IsKeyPressed(Key::DownArrow, true))
            ++paletteSelection, moved = true;
        if (ui::IsKeyPressed(Key::UpArrow, true))
            --paletteSelection, moved = true;
    }

    // Filtering.
    PaletteFrame& frame = Scratch();
    std::string_view text = paletteText;
    bool isLine = cmd::IsPaletteLine(text);
    cmd::PaletteRows(registry.commands, text, frame.filter, frame.rows);
    int rowCount = (int)frame.rows.size();
    paletteSelection = rowCount == 0 ? 0 : std::clamp(paletteSelection, 0, rowCount - 1);

    // The list.
    float rowHeight = lineHeight + style.ItemSpacing.y;
    float listHeight = rowHeight * (float)std::clamp(rowCount, 1, 12);
    const cmd::Command* selected = nullptr;
    std::string selectedReason;
    int clicked = -1;
    ImGui::BeginChild("##palettelist", ImVec2(-FLT_MIN, listHeight), false, ImGuiWindowFlags_NoNav);
    if (rowCount == 0) {
        ImGui::TextDisabled("%s", isLine ? "Press Enter to run the line." : "No command matches.");
    } else {
        float regionWidth = ImGui::GetContentRegionAvail().x;
        frame.reasons.assign((size_t)rowCount, std::string());
        ImGuiListClipper clipper;
        clipper.Begin(rowCount, rowHeight);
        if (changed || moved)
            clipper.ForceDisplayRangeByIndices(paletteSelection, paletteSelection + 1);
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const cmd::Command& command = registry.commands[(size_t)frame.rows[(size_t)row]];
                std::string reason = command.available ? command.available() : std::string();
                bool greyed = !reason.empty();
                ImGui::PushID(row);
                ImVec2 rowStart = ImGui::GetCursorScreenPos();
                if (greyed)
                    ImGui::BeginDisabled();
                if (ImGui::Selectable("##row", row == paletteSelection, ImGuiSelectableFlags_None, ImVec2(regionWidth, lineHeight)))
                    clicked = row;
                if (greyed)
                    ImGui::EndDisabled();
                // Title, the name at 55 % of the width, the shortcut at the right end.
                ImGui::SetCursorScreenPos(ImVec2(rowStart.x, rowStart.y + style.FramePadding.y));
                if (greyed)
                    ImGui::TextDisabled("%s", command.title.c_str());
                else
                    ImGui::TextUnformatted(command.title.c_str());
                ImGui::SetCursorScreenPos(ImVec2(rowStart.x + regionWidth * 0.55f, rowStart.y + style.FramePadding.y));
                ImGui::TextDisabled("%s", command.name.c_str());
                if (!command.shortcut.empty()) {
                    float shortcutWidth = ImGui::CalcTextSize(command.shortcut.c_str()).x;
                    ImGui::SetCursorScreenPos(ImVec2(rowStart.x + regionWidth - shortcutWidth - style.FramePadding.x,
                        rowStart.y + style.FramePadding.y));
                    ImGui::TextDisabled("%s", command.shortcut.c_str());
                }
                const std::string& tip = greyed ? reason : command.help;
                ui::HoverTip(tip.c_str());
                ImGui::SetCursorScreenPos(ImVec2(rowStart.x, rowStart.y + rowHeight));
                // Keep the selected row in the middle after typing or a move.
                if ((changed || moved) && row == paletteSelection)
                    ImGui::SetScrollHereY(0.5f);
                ImGui::PopID();
                if (row == paletteSelection) {
                    selected = &command;
                    selectedReason = reason;
                }
            }
        }
    }
    ImGui::EndChild();
    // The selection may lie outside the rows drawn.
    if (rowCount > 0 && !selected) {
        selected = &registry.commands[(size_t)frame.rows[(size_t)paletteSelection]];
        selectedReason = selected->available ? selected->available() : std::string();
    }

    // A click selects the row; a command without settings runs at once.
    bool runNow = false;
    if (clicked >= 0) {
        const cmd::Command& command = registry.commands[(size_t)frame.rows[(size_t)clicked]];
        std::string reason = command.available ? command.available() : std::string();
        paletteSelection = clicked;
        paletteValues.clear();
        selected = &command;
        selectedReason = reason;
        if (reason.empty() && command.params.empty())
            runNow = true;
    }

    // The selected command's form.
    if (selected && !isLine) {
        ImGui::Separator();
        ImGui::PushTextWrapPos(0);
        ImGui::TextUnformatted(selected->help.c_str());
        ImGui::PopTextWrapPos();
        for (const cmd::Param& param : selected->params) {
            ImGui::PushID(param.name.c_str());
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(param.name.c_str());
            ImGui::SameLine(110 * s);
            ImGui::SetNextItemWidth(-FLT_MIN);
            auto entered = paletteValues.find(param.name);
            std::string value = entered != paletteValues.end() ? entered->second : std::string();
            if (param.kind == cmd::kChoice) {
                std::string face = !value.empty() ? value : param.defaultValue.empty() ? "(choose)" : param.defaultValue;
                if (ImGui::BeginCombo("##value", face.c_str())) {
                    std::string current = !value.empty() ? value : param.defaultValue;
                    for (const std::string& choice : param.choices)
                        if (ImGui::Selectable(choice.c_str(), choice == current))
                            paletteValues[param.name] = choice;
                    ImGui::EndCombo();
                }
            } else if (param.kind == cmd::kTrueFalse) {
                bool ticked = (value.empty() ? param.defaultValue : value) == "true";
                if (ImGui::Checkbox("##value", &ticked))
                    paletteValues[param.name] = ticked ? "true" : "false";
            } else {
                char buffer[cmd::kPaletteValueSize];
                std::snprintf(buffer, sizeof buffer, "%s", value.c_str());
                if (ImGui::InputTextWithHint("##value", param.description.c_str(), buffer, sizeof buffer))
                    paletteValues[param.name] = buffer;
            }
            ui::HoverTip(param.description.c_str());
            ImGui::PopID();
        }
        // Clearing a field brings back the default.
        for (auto it = paletteValues.begin(); it != paletteValues.end();)
            it = it->second.empty() ? paletteValues.erase(it) : std::next(it);

        bool canRun = selectedReason.empty();
        if (!canRun)
            ImGui::BeginDisabled();
        if (ImGui::Button("Run"))
            runNow = true;
        if (!canRun)
            ImGui::EndDisabled();
        ImGui::SameLine();
        std::string line = cmd::FormatLine(selected->name, paletteValues);
        ImGui::TextDisabled("%s", line.c_str());
        if (runAsked && canRun)
            runNow = true;
    }

    // A typed line runs with Enter whether or not rows are shown.
    if (runAsked && isLine)
        runNow = true;
    if (runNow)
        RunFromPalette(*this, isLine ? nullptr : selected);
    if (runAsked)
        g_refocusSearch = true;

    // The message, scrolling in a region of its own when it is taller than the room left
    // between here and the viewport's bottom, so that the window stays inside the viewport
    // and its search text in sight.
    if (!paletteMessage.empty()) {
        ImGui::Separator();
        float textWidth = ImGui::GetContentRegionAvail().x;
        float textHeight = ImGui::CalcTextSize(paletteMessage.c_str(), nullptr, false, textWidth).y;
        float room = viewport->Pos.y + viewport->Size.y - ImGui::GetCursorScreenPos().y - style.WindowPadding.y
            - style.DisplaySafeAreaPadding.y;
        // At least a few lines, also for a window dragged down almost out of sight.
        float height = std::min(textHeight, std::max(room, 3 * ImGui::GetTextLineHeightWithSpacing()));
        ImGui::BeginChild("##palettemessage", ImVec2(-FLT_MIN, height), false);
        ImGui::PushTextWrapPos(0);
        ImGui::TextUnformatted(paletteMessage.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndChild();
    }
    ImGui::End();
}

}
