// The report toolbar above the page view: fit width, the clipboard, formatting and colours of
// the selected text, the section's text size, undo and redo, the AI menu, adding to
// favourites and, with several pupils chosen, the switch to the several-pupils view.
//
//   App::DrawReportToolbar()
//   | for each entry of the table     a separator, or a square button: enabled or faded,
//   |                                  its tooltip, and on a click its action
//   | the several-pupils switch       only with two or more pupils chosen
//   | the popups "aimenu", "colours"  opened by their buttons (or a section's AI button)
//
// What a button does goes through a command of the registry (fit width, text size, undo and
// redo, favourites), which commits pending typing first and reports its own failures, or
// through the editing operations of the section being edited (clipboard and formatting).

#include "writing/report_toolbar.h"

#include "app/imgui_compat.h"
#include "app/open_class_internal.h"
#include "app/ui_helpers.h"
#include "page/open_class_layout.h"
#include "tutorial/uimap.h"
#include "writing/icon_button.h"
#include "writing/icons.h"
#include "writing/section_edit.h"

#include <imgui.h>
#include <imgui_internal.h> // PushItemFlag, ImGuiItemFlags_NoNav, ImGuiButtonFlags_NoNavFocus

#include <cstdint>

namespace qm {

namespace {

constexpr ReportToolbarButton kButtons[] = {
    { "full", "fullpage", "Fit the page to the panel's width (and keep it fitted)" },
    { "|", nullptr, nullptr },
    { "cut", "cut", "Cut (Ctrl+X)" },
    { "copy", "copy", "Copy (Ctrl+C)" },
    { "pasteai", "pasteai", "PasteAI (Ctrl+V): our own copies come back with their names and pronouns" },
    { "paste", "paste", "Paste from Word (Ctrl+Shift+V): tidies the text and turns names and pronouns into markup" },
    { "|", nullptr, nullptr },
    { "b", "bold", "Bold (Ctrl+B)" },
    { "i", "italic", "Italic (Ctrl+I)" },
    { "u", "underline", "Underline (Ctrl+U)" },
    { "s", "strike", "Strike through" },
    { "col", "fontscolours", "Text colour" },
    { "smaller", "smaller", "Smaller text in this section (Shift: more, Ctrl: less, Ctrl+Shift: normal)" },
    { "larger", "larger", "Larger text in this section (Shift: more, Ctrl: less, Ctrl+Shift: normal)" },
    { "|", nullptr, nullptr },
    { "undo", "undo", "Undo (Ctrl+Z)" },
    { "redo", "redo", "Redo (Ctrl+Y)" },
    { "|", nullptr, nullptr },
    { "ai", "ai", "AI: rewrite the selection or the section, write new text, AI Copy" },
    { "fav", "favourite1", "Add the selection (or the whole section) to your favourites" },
};

// The text colours of the "colours" popup: each tag's name and its colour, 0xRRGGBB.
struct TextColour {
    const char* name;
    std::uint32_t rgb;
};
constexpr TextColour kColours[] = {
    { "red", 0xA80000 },
    { "green", 0x008040 },
    { "blue", 0x004080 },
    { "purple", 0x400080 },
    { "pink", 0xF04080 },
    { "black", 0x000000 },
};

// The popups' window flags.
constexpr ImGuiWindowFlags kPopupFlags
    = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings;

const ReportToolbarButton* FindButton(std::string_view id)
{
    if (id == "|")
        return nullptr;
    for (const ReportToolbarButton& button : kButtons) {
        if (id == button.id)
            return &button;
    }
    return nullptr;
}

bool Is(std::string_view id, const char* name)
{
    return id == name;
}

// The title of the section being edited, for the undo and redo tooltips.
std::string EditedTitle(const App& app)
{
    if (!app.HasSection(app.currentPupil, app.edit.editedSection))
        return std::string();
    return PupilLayout(app.openClass, app.currentPupil).sections[size_t(app.edit.editedSection)].title;
}

// The section being edited can be undone or redone on its own: the newest step touching it
// is the newest step of all, or touches it alone outside any group.
bool CanUndoInEdited(const App& app)
{
    return UndoHistory::FindStep(app.undo.done, app.CurrentSectionKey(), true) >= 0;
}

bool CanRedoInEdited(const App& app)
{
    return UndoHistory::FindStep(app.undo.redo, app.CurrentSectionKey(), true) >= 0;
}

bool CurrentSectionIsText(const App& app)
{
    return app.HasSection(app.currentPupil, app.currentSection)
        && !SectionIsGrid(app.openClass, app.currentPupil, app.currentSection);
}

// The change of text size a click on smaller or larger asks for, by the modifiers held.
cmd::SettingMap TextSizeChange(bool larger)
{
    const ImGuiIO& io = ImGui::GetIO();
    if (io.KeyCtrl && io.KeyShift)
        return { { "reset", "true" } };
    const int step = io.KeyShift ? 50 : io.KeyCtrl ? 1 : 10;
    return { { "change", std::to_string(larger ? step : -step) } };
}

ImU32 OpaqueColour(std::uint32_t rgb)
{
    return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF);
}

// One square button of the table: an invisible button under its own id takes the clicks; the
// hovered background and the icon are drawn over it. True when clicked while enabled; the
// button stays the last item, for its tooltip.
bool ToolbarButton(const ReportToolbarButton& button, bool enabled, float dpi)
{
    const float size = 24.0f * dpi;
    ImGui::PushID(button.id);
    // Out of keyboard navigation: the arrows pass it by and a click doesn't give it the
    // keyboard focus. The library may still make it the window's first focus when nothing
    // else there can take it, so only a press of the mouse counts, never Space or Enter.
    ImGui::PushItemFlag(ImGuiItemFlags_NoNav, true);
    const bool clicked = ImGui::InvisibleButton("##button", ImVec2(size, size),
                             ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_NoNavFocus)
        && ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    ImGui::PopItemFlag();
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    if (uimap::IsRecording())
        uimap::AddLastItem(button.id);
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    if (enabled && hovered)
        drawList->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_ButtonHovered), 3.0f * dpi);
    if (const Icon* icon = FindIcon(button.icon); icon && icon->texture) {
        const float inset = 2.0f * dpi;
        const float alpha = (enabled ? 1.0f : 0.35f) * ImGui::GetStyle().Alpha;
        drawList->AddImage(icon->texture, ImVec2(min.x + inset, min.y + inset), ImVec2(max.x - inset, max.y - inset),
            ImVec2(0, 0), ImVec2(1, 1), ImGui::ColorConvertFloat4ToU32(ImVec4(1, 1, 1, alpha)));
    }
    ImGui::PopID();
    return clicked && enabled;
}

// A separator: a vertical line 2 d thick, 3 d in from the left of a 6 d gap, over the middle
// 70% of the buttons' height.
void Separator(float dpi)
{
    const float height = 24.0f * dpi;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float x = top.x + 3.0f * dpi;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, top.y + 0.15f * height), ImVec2(x, top.y + 0.85f * height),
        ImGui::GetColorU32(ImGuiCol_Separator), 2.0f * dpi);
    ImGui::Dummy(ImVec2(6.0f * dpi, height));
}

}

std::span<const ReportToolbarButton> ReportToolbarButtons()
{
    return kButtons;
}

bool ReportToolbarEnabled(App& app, std::string_view id)
{
    if (!FindButton(id))
        return false;
    if (Is(id, "full"))
        return true;
    if (Is(id, "cut") || Is(id, "copy") || Is(id, "b") || Is(id, "i") || Is(id, "u") || Is(id, "s") || Is(id, "col"))
        return app.HasSelection();
    if (Is(id, "pasteai") || Is(id, "paste"))
        return app.edit.editing;
    if (Is(id, "smaller") || Is(id, "larger"))
        return !app.SectionReadOnly(app.currentPupil, app.currentSection, false);
    if (Is(id, "undo")) {
        if (app.edit.typingPending)
            return true;
        return app.edit.editing ? CanUndoInEdited(app) : app.undo.CanUndo();
    }
    if (Is(id, "redo"))
        return app.edit.editing ? CanRedoInEdited(app) : app.undo.depth == 0 && !app.undo.redo.empty();
    if (Is(id, "ai"))
        return app.AiLevelAllows(1) && CurrentSectionIsText(app);
    // "fav"
    return CurrentSectionIsText(app);
}

std::string ReportToolbarTooltip(const App& app, std::string_view id)
{
    const ReportToolbarButton* button = FindButton(id);
    if (!button)
        return std::string();
    const UndoHistory& history = app.undo;
    if (Is(id, "undo")) {
        if (app.edit.editing) {
            const std::string title = EditedTitle(app);
            if (app.edit.typingPending)
                return "Undo Typing in " + title + " (Ctrl+Z)";
            if (CanUndoInEdited(app))
                return "Undo " + history.UndoName(app.CurrentSectionKey()) + " in " + title + " (Ctrl+Z)";
            return "Nothing more to undo in " + title;
        }
        // Pending typing becomes the newest step before the undo runs.
        if (app.edit.typingPending)
            return "Undo Typing (Ctrl+Z)";
        if (history.CanUndo())
            return "Undo " + history.done.back().name + " (Ctrl+Z)";
        return button->tooltip;
    }
    if (Is(id, "redo")) {
        if (app.edit.editing) {
            if (CanRedoInEdited(app))
                return "Redo " + history.RedoName(app.CurrentSectionKey()) + " in " + EditedTitle(app) + " (Ctrl+Y)";
            return button->tooltip;
        }
        if (history.depth == 0 && !history.redo.empty())
            return "Redo " + history.redo.back().name + " (Ctrl+Y)";
        return button->tooltip;
    }
    return button->tooltip;
}

const char* MultiPupilSwitchTooltip(bool on)
{
    if (on) {
        return "Showing one part of the report for every selected pupil: click for the whole report again.\n"
               "Drag the pupils' tabs to change their order.";
    }
    return "One part for all: the section you're on, for every selected pupil, one under another,\n"
           "to read and write them side by side. Drag the pupils' tabs to change their order.";
}

void App::DrawReportToolbar()
{
    const float dpi = host ? host->DpiScale() : 1.0f;
    const float gap = 2.0f * dpi;

    // 1. The buttons, on one line. A click's action waits until the row is drawn, so that
    // every button of the frame shows the state the frame began with.
    const ReportToolbarButton* clicked = nullptr;
    bool first = true;
    bool afterSeparator = false;
    for (const ReportToolbarButton& button : kButtons) {
        const bool separator = Is(button.id, "|");
        // 2 d between buttons; a separator is a gap of its own.
        if (!first)
            ImGui::SameLine(0.0f, separator || afterSeparator ? 0.0f : gap);
        first = false;
        afterSeparator = separator;
        if (separator) {
            Separator(dpi);
            continue;
        }
        if (ToolbarButton(button, ReportToolbarEnabled(*this, button.id), dpi))
            clicked = &button;
        // Only undo and redo have tooltips that change; they are worked out while hovered.
        if (ImGui::IsItemHovered()) {
            if (Is(button.id, "undo") || Is(button.id, "redo"))
                ui::HoverTip(ReportToolbarTooltip(*this, button.id).c_str());
            else
                ui::HoverTip(button.tooltip);
        }
    }

    // 2. The several-pupils switch, with two or more pupils chosen.
    bool switchClicked = false;
    if (SelectedPupils().size() >= 2) {
        ImGui::SameLine(0.0f, 0.0f);
        Separator(dpi);
        ImGui::SameLine(0.0f, 0.0f);
        switchClicked = IconButton("multiview", "stack", MultiPupilSwitchTooltip(multiPupilView), 24.0f * dpi, true,
            multiPupilView);
    }

    // 3. The click's action.
    bool openAi = false;
    bool openColours = false;
    if (clicked) {
        const std::string_view id = clicked->id;
        if (Is(id, "full")) {
            RunCommand("view.fit_width", { { "on", settings.fit_width ? "false" : "true" } });
        } else if (Is(id, "cut") || Is(id, "copy")) {
            CopySelection(Is(id, "cut"));
        } else if (Is(id, "pasteai") || Is(id, "paste")) {
            // The program's own copy comes back with its markup either way; from Word, other
            // text has the pupil's names and pronouns made tags.
            PasteClipboard(Is(id, "paste"));
        } else if (Is(id, "b")) {
            WrapSelection("[b]", "[/b]");
        } else if (Is(id, "i")) {
            WrapSelection("[i]", "[/i]");
        } else if (Is(id, "u")) {
            WrapSelection("[u]", "[/u]");
        } else if (Is(id, "s")) {
            WrapSelection("[s]", "[/s]");
        } else if (Is(id, "col")) {
            openColours = true;
        } else if (Is(id, "smaller") || Is(id, "larger")) {
            RunCommand("section.size", TextSizeChange(Is(id, "larger")));
        } else if (Is(id, "undo")) {
            RunCommand("edit.undo", {});
        } else if (Is(id, "redo")) {
            RunCommand("edit.redo", {});
        } else if (Is(id, "ai")) {
            openAi = true;
        } else if (Is(id, "fav")) {
            if (HasSelection()) {
                RunCommand("favourite.add", { { "text", SelectedSectionText(*this) }, { "level", "General" } });
            } else if (const Section* record = internal::SectionAt(*this, currentPupil, currentSection)) {
                RunCommand("favourite.add", { { "text", record->text }, { "level", "Paragraphs" } });
            }
        }
    }
    if (switchClicked)
        multiPupilView = !multiPupilView;

    // 4. The AI menu, also when a section's own AI button asked for it.
    if (openAiMenu) {
        openAiMenu = false;
        openAi = true;
    }
    if (openAi)
        ImGui::OpenPopup("aimenu");
    if (ImGui::BeginPopup("aimenu", kPopupFlags)) {
        DrawAiSectionMenu();
        ImGui::EndPopup();
    }

    // 5. The text colours: each name in its own colour wraps the selection in its tag.
    if (openColours)
        ImGui::OpenPopup("colours");
    if (ImGui::BeginPopup("colours", kPopupFlags)) {
        for (const TextColour& colour : kColours) {
            ImGui::PushStyleColor(ImGuiCol_Text, OpaqueColour(colour.rgb));
            const bool chosen = ImGui::MenuItem(colour.name);
            ImGui::PopStyleColor();
            if (chosen)
                WrapSelection(std::string("[") + colour.name + "]", std::string("[/") + colour.name + "]");
        }
        ImGui::EndPopup();
    }
}

}
