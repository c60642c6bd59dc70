// The toolbar along the top of the main viewport: large icon buttons with a label under each,
// some running a command, some opening the menus (Print, Backups, Admin, View, Help) as popups.

#include "app/toolbar.h"

#include "app/about.h"
#include "app/app.h"
#include "app/host.h"
#include "app/icon_font.h"
#include "app/imgui_compat.h"
#include "app/menus.h"
#include "app/theme.h"
#include "app/ui_helpers.h"
#include "tutorial/uimap.h"
#include "update/crash_reports.h"
#include "update/support.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

// The icon font's glyph for a toolbar icon, drawn when the icon set has no picture of it.
const char* GlyphFor(const char* icon)
{
    struct Entry {
        const char* name;
        const char* glyph;
    };
    static const Entry kGlyphs[] = {
        { "management", icon::kLayoutDashboard }, { "group", icon::kUsers }, { "save", icon::kSave },
        { "print", icon::kPrinter }, { "spellcheck", icon::kSpellCheck }, { "backup", icon::kArchive },
        { "admin", icon::kSettings }, { "view", icon::kEye }, { "help", icon::kCircleHelp },
        { "quit", icon::kLogOut }, { "internet", icon::kGlobe },
    };
    for (const Entry& entry : kGlyphs)
        if (std::strcmp(entry.name, icon) == 0)
            return entry.glyph;
    return nullptr;
}

ImU32 StyleColour(ImGuiCol colour, float alpha)
{
    ImVec4 c = ImGui::GetStyle().Colors[colour];
    c.w *= alpha * ImGui::GetStyle().Alpha;
    return ImGui::ColorConvertFloat4ToU32(c);
}


}

bool ToolbarButton(const char* id, const char* icon, const char* label, bool enabled, const char* tooltip, ImFont* font,
    float s, bool highlighted)
{
    // 1. The button's size from its label.
    ImFont* labelFont = font ? font : ImGui::GetFont();
    float fontSize = ImGui::GetFontSize();
    ImVec2 labelSize = labelFont->CalcTextSizeA(fontSize, FLT_MAX, 0, label);
    float w = std::max(labelSize.x, 32 * s) + 12 * s;
    float h = 32 * s + labelSize.y + 10 * s;

    // 8. The on-screen controls map hears of it before it is placed: "toolbar/View".
    if (uimap::IsRecording())
        uimap::NameNext(label);

    // 2. The button itself.
    ImGui::PushID(id);
    ImVec2 topLeft = ImGui::GetCursorScreenPos();
    bool pressed = ImGui::InvisibleButton("##b", ImVec2(w, h));
    bool clicked = pressed && enabled;
    bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImDrawList* drawList = ImGui::GetWindowDrawList();

    // 3. Its ground when hovered or highlighted.
    if (enabled && (hovered || highlighted)) {
        ImGuiCol colour = (ImGui::IsItemActive() || highlighted) ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered;
        drawList->AddRectFilled(topLeft, ImVec2(topLeft.x + w, topLeft.y + h), StyleColour(colour, 1), 4 * s);
    }

    // 4-5. The picture: the icon set's, else the icon font's glyph.
    float alpha = enabled ? 1.0f : 0.35f;
    ImVec2 picture(topLeft.x + (w - 32 * s) / 2, topLeft.y + 3 * s);
    if (!ui::DrawIconPicture(icon, picture, 32 * s, alpha)) {
        const char* glyph = GlyphFor(icon);
        if (glyph && ui::toolbarIconFont) {
            ImFont* glyphFont = ui::toolbarIconFont;
            ImVec2 size = glyphFont->CalcTextSizeA(glyphFont->FontSize, FLT_MAX, 0, glyph);
            ImU32 tint = highlighted && enabled ? ImGui::ColorConvertFloat4ToU32(ImVec4(ui::accentColour[0], ui::accentColour[1], ui::accentColour[2], alpha))
                                                : StyleColour(ImGuiCol_Text, alpha);
            drawList->AddText(glyphFont, glyphFont->FontSize,
                ImVec2(std::floor(picture.x + (32 * s - size.x) / 2), std::floor(picture.y + (32 * s - size.y) / 2)), tint, glyph);
        }
    }

    // 6. The label under it.
    drawList->AddText(labelFont, fontSize, ImVec2(std::floor(topLeft.x + (w - labelSize.x) / 2), topLeft.y + 32 * s + 5 * s),
        StyleColour(ImGuiCol_Text, alpha), label);

    // 7. The tooltip, greyed buttons too.
    ImGui::PopID();
    if (tooltip && *tooltip && hovered)
        ui::HoverTip(tooltip);
    return clicked;
}

float ToolbarHeight(float s)
{
    return 32 * s + ImGui::GetFontSize() + 10 * s + 3 * s * 2;
}

void DrawCommandMenuItems(App& app, const char* prefix, const char* icon)
{
    size_t length = std::strlen(prefix);
    std::vector<std::string> chosen;
    for (const cmd::Command& command : app.registry.commands) {
        if (command.name.compare(0, length, prefix) != 0)
            continue;
        std::string reason = command.available ? command.available() : std::string();
        if (ui::MenuItemWithIcon(icon, command.title.c_str(), command.shortcut.empty() ? nullptr : command.shortcut.c_str(),
                false, reason.empty()))
            chosen.push_back(command.name);
        ui::HoverTip(reason.empty() ? command.help.c_str() : reason.c_str());
    }
    // Run after the loop: a command may change the registry it was listed from.
    for (const std::string& name : chosen)
        app.RunCommand(name, {});
}

void DrawBackupsMenu(App& app)
{
    app.DrawPdfMenu();
    ImGui::Separator();
    if (ui::MenuItemWithIcon(nullptr, "GDPR export...", nullptr, false, app.IsAdministrator()))
        app.GdprExport(true);
    if (ui::MenuItemWithIcon(nullptr, "GDPR import...", nullptr, app.gdprImport.open, app.IsAdministrator()))
        app.OpenGdprImport();
    if (!app.IsAdministrator())
        ui::HoverTip("The school's administrator exports the school's data (Admin > GDPR information).");
    ImGui::Separator();
    if (ui::MenuItemWithIcon(icon::kHistory, "History...", nullptr, app.historyWindow.open))
        app.RunCommand("window.history", {});
    ui::HoverTip("Copies of your reports kept on this computer: see them, restore one, and choose how many are kept.");
    if (app.showAdvancedItems)
        DrawSupportMenu(app);
}

void DrawHelpMenu(App& app)
{
    if (ui::MenuItemWithIcon(icon::kCircleHelp, "Help", "F1"))
        app.RunCommand("help.open", {});
    if (ui::MenuItemWithIcon(icon::kExternalLink, "Help on the website"))
        app.OpenAddress(kHelpSiteAddress);
    if (!app.startOptions.guest) {
        crash::DrawHelpMenuItems(app);
        if (UpdateReady(app)) {
            const std::string label = "Update to release " + app.updater.GetStatus().release + "...";
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_PlotHistogram));
            const bool chosen = ui::MenuItemWithIcon(icon::kRefreshCw, label.c_str());
            ImGui::PopStyleColor();
            if (chosen)
                app.RunCommand("help.check_updates", {});
        } else if (ui::MenuItemWithIcon(icon::kRefreshCw, "Check for updates...")) {
            app.RunCommand("help.check_updates", {});
        }
    }
    if (ImGui::BeginMenu("Tutorials")) {
        app.DrawTutorialsMenu();
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ui::MenuItemWithIcon(icon::kLogOut, "Sign out"))
        app.SignOut();
    if (ui::MenuItemWithIcon(icon::kInfo, "About Slatewise"))
        app.aboutOpen = true;
}

void App::DrawToolbar()
{
    float s = host ? host->DpiScale() : 1.0f;
    ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4 * s, 3 * s));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2 * s, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyle().Colors[ImGuiCol_MenuBarBg]);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings;
    bool open = ImGui::BeginViewportSideBar("##toolbar", viewport, ImGuiDir_Up, ToolbarHeight(s), flags);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    if (!open) {
        ImGui::End();
        return;
    }

    bool current = !openClass.past;
    // A menu opens below its button, not at the mouse.
    static ImVec2 menuCorner;
    auto button = [&](const char* id, const char* icon, const char* label, bool enabled, bool highlighted, const char* tip) {
        bool clicked = ToolbarButton(id, icon, label, enabled, tip, nullptr, s, highlighted);
        if (clicked)
            menuCorner = ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y + 2 * s);
        ImGui::SameLine();
        return clicked;
    };
    auto popup = [&](const char* name) { return ImGui::IsPopupOpen(name); };

    if (button("manager", "management", "Manager", current, managerOpen,
            "Every pupil's progress, section by section. Click a cell to go there."))
        RunCommand("window.manager", {});
    if (button("group", "group", "BatchScribe", current, batchScribeOpen, "Write one section for several pupils at once."))
        RunCommand("window.batchscribe", {});
    if (button("save", "save", "Save", current, false, "Save changes (Ctrl+S)."))
        RunCommand("file.save", {});
    if (button("print", "print", "Print", true, popup("PrintMenu"), "Preview, print and booklets."))
        ImGui::OpenPopup("PrintMenu");
    if (button("spell", "spellcheck", "Spellchecker", current, spellcheckerOpen,
            "Check spelling: this section, this pupil or everyone listed."))
        RunCommand("spelling.check", {});

    // The divider.
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    float x = std::floor(at.x + 4 * s) + 0.5f;
    window->DrawList->AddLine(ImVec2(x, window->Pos.y + 6 * s + 0.5f), ImVec2(x, window->Pos.y + window->Size.y - 6 * s - 0.5f),
        StyleColour(ImGuiCol_Separator, 1), 2 * s);
    ImGui::SetCursorScreenPos(ImVec2(at.x + 8 * s, at.y));

    if (button("backups", "backup", "Backups", true, popup("BackupsMenu"), "Backups, PDFs and exports."))
        ImGui::OpenPopup("BackupsMenu");
    if (button("admin", "admin", "Admin", current, popup("AdminMenu"),
            current ? "School, classes, teachers and layouts." : "Admin is for the current report set: choose it to use Admin."))
        ImGui::OpenPopup("AdminMenu");
    if (button("view", "view", "View", true, popup("ViewMenu"), "Appearance, zoom and panels."))
        ImGui::OpenPopup("ViewMenu");
    if (button("help", "help", "Help", true, popup("HelpMenu"), "Help, support and About."))
        ImGui::OpenPopup("HelpMenu");
    if (button("quit", "quit", "Quit", true, false, "Save and close.") && host)
        host->RequestClose();

    // Whichever menu is open.
    ImGui::SetNextWindowPos(menuCorner, ImGuiCond_Appearing);
    if (ImGui::BeginPopup("PrintMenu")) {
        DrawPrintMenu();
        ImGui::EndPopup();
    }
    ImGui::SetNextWindowPos(menuCorner, ImGuiCond_Appearing);
    if (ImGui::BeginPopup("BackupsMenu")) {
        DrawBackupsMenu(*this);
        ImGui::EndPopup();
    }
    ImGui::SetNextWindowPos(menuCorner, ImGuiCond_Appearing);
    if (ImGui::BeginPopup("AdminMenu")) {
        DrawAdminMenu();
        ImGui::EndPopup();
    }
    ImGui::SetNextWindowPos(menuCorner, ImGuiCond_Appearing);
    if (ImGui::BeginPopup("ViewMenu")) {
        DrawViewMenu();
        ImGui::EndPopup();
    }
    ImGui::SetNextWindowPos(menuCorner, ImGuiCond_Appearing);
    if (ImGui::BeginPopup("HelpMenu")) {
        DrawHelpMenu(*this);
        ImGui::EndPopup();
    }
    ImGui::End();
}

}
