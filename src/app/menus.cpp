// The main window's keyboard shortcuts and the View menu. The Backups and Help menus are drawn
// by the toolbar (toolbar.cpp), whose buttons open every menu as a popup.

#include "app/app.h"
#include "app/icon_font.h"
#include "app/imgui_compat.h"
#include "app/menus.h"
#include "script/script_console.h"
#include "app/ui_helpers.h"
#include "design/preview_typing.h"
#include "update/help.h"
#include "writing/icons.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qm {

namespace {

using ui::Key;
namespace Mod = ui::Mod;

// Runs a command for the person with no settings; the command reports through the status bar.
void Run(App& app, const char* name)
{
    app.RunCommand(name, {});
}

// A setting flipped by a menu item: saved at once (not in the tutorial window).
void Toggle(App& app, const char* icon, const char* label, bool& value, const char* tip = nullptr, bool enabled = true)
{
    if (ui::MenuItemWithIcon(icon, label, nullptr, value, enabled)) {
        value = !value;
        app.SaveSettings();
    }
    ui::HoverTip(tip);
}

// A text field, or another widget that reads the keys itself, is taking the typing: its own
// Ctrl+Z and Ctrl+Y come first.
bool TypingClaimsKeys()
{
    return ImGui::GetIO().WantTextInput && ImGui::GetActiveID() != 0;
}

// The chords of HandleShortcuts whose key the UI library's keyboard navigation reads too
// (Page Down moves its focus frame a page down the focused list).
constexpr ui::KeyChord kNavigationChords[] = {
    Mod::Ctrl | (int)Key::PageDown,
    Mod::Ctrl | (int)Key::PageUp,
};

// After the program has moved to another pupil, the UI library's focus frame would still
// stand on a pupil the teacher has left, and Space would pick that one: it is hidden until
// the navigation keys are used again.
void HideNavigationFrame()
{
    GImGui->NavDisableHighlight = true;
}

}

bool ShortcutHoldsNavigationKey()
{
    for (ui::KeyChord chord : kNavigationChords) {
        if (ui::ModifiersDown() == (chord & Mod::Mask) && ui::IsKeyDown((Key)(chord & ~Mod::Mask)))
            return true;
    }
    return false;
}

std::string TextSizeLabel(float scale)
{
    char label[16];
    std::snprintf(label, sizeof label, "%d%%", (int)std::lround(scale * 100));
    return label;
}

bool TextSizeChecked(float setting, float value)
{
    // Within 0.01, a hundredth itself excluded (1.24 is not 125 %), whatever float rounding
    // does to the two values.
    return std::fabs(setting - value) < 0.0099f;
}

void App::HandleShortcuts()
{
    // Tested in this order; each fires once per press (no key repeat).
    if (ui::Shortcut(Mod::Ctrl | (int)Key::D)) {
        showAdvancedItems = !showAdvancedItems;
        ShowStatus(showAdvancedItems ? "Advanced menu items shown (Ctrl+D hides them)." : "Advanced menu items hidden.");
    }
    if (ui::Shortcut((int)Key::F1)) {
        // The help page of the window that has the keyboard focus.
        help::OpenContextHelp(*this);
    }
    // The script console's keys are its editor's and its own (Ctrl+S saves the script there).
    if (script::ConsoleHasFocus())
        return;
    // Typing on the layout preview has an undo history of its own.
    bool typing = TypingClaimsKeys() || PreviewTypingHoldsKeys(*this);
    if (!typing && ui::Shortcut(Mod::Ctrl | (int)Key::Z))
        Run(*this, "edit.undo");
    if (!typing && (ui::Shortcut(Mod::Ctrl | (int)Key::Y) || ui::Shortcut(Mod::Ctrl | Mod::Shift | (int)Key::Z)))
        Run(*this, "edit.redo");
    if (ui::Shortcut(Mod::Ctrl | (int)Key::PageDown)) {
        Run(*this, "pupil.next");
        HideNavigationFrame();
    }
    if (ui::Shortcut(Mod::Ctrl | (int)Key::PageUp)) {
        Run(*this, "pupil.previous");
        HideNavigationFrame();
    }
    if (ui::Shortcut(Mod::Ctrl | (int)Key::S))
        Run(*this, "file.save");
    if (ui::Shortcut(Mod::Ctrl | (int)Key::P))
        Run(*this, "print.pupil");
    if (ui::Shortcut(Mod::Ctrl | (int)Key::Equal))
        Run(*this, "view.zoom_in");
    if (ui::Shortcut(Mod::Ctrl | (int)Key::Minus))
        Run(*this, "view.zoom_out");
    if (ui::Shortcut(Mod::Ctrl | (int)Key::Num0))
        Run(*this, "view.actual_size");
    if (ui::Shortcut(Mod::Ctrl | Mod::Shift | (int)Key::P))
        Run(*this, "window.palette");
}

void App::DrawViewMenu()
{
    // Theme
    if (ImGui::BeginMenu("Theme")) {
        struct Choice {
            const char* label;
            int value;
        };
        for (Choice choice : { Choice { "Follow the system", 0 }, Choice { "Light", 1 }, Choice { "Dark", 2 } }) {
            if (ui::MenuItemWithIcon(nullptr, choice.label, nullptr, settings.theme == choice.value)) {
                settings.theme = choice.value;
                themeChanged = true;
                SaveSettings();
            }
        }
        ImGui::Separator();
        if (ui::MenuItemWithIcon(nullptr, "Accent: brand colour", nullptr, settings.accent != 1)) {
            settings.accent = 0;
            themeChanged = true;
            SaveSettings();
        }
        if (ui::MenuItemWithIcon(nullptr, "Accent: system colour", nullptr, settings.accent == 1)) {
            settings.accent = 1;
            themeChanged = true;
            SaveSettings();
        }
        ImGui::EndMenu();
    }

    // Text size
    if (ImGui::BeginMenu("Text size")) {
        for (float value : { 0.9f, 1.0f, 1.1f, 1.25f, 1.5f }) {
            std::string label = TextSizeLabel(value);
            if (ui::MenuItemWithIcon(nullptr, label.c_str(), nullptr, TextSizeChecked(settings.ui_scale, value))) {
                settings.ui_scale = value;
                themeChanged = true;
                SaveSettings();
            }
        }
        ImGui::EndMenu();
    }

    // Statement bank type
    if (ImGui::BeginMenu("Statement bank type")) {
        const char* labels[] = { "Years", "Levels", "Full" };
        for (int value = 0; value < 3; ++value) {
            if (ui::MenuItemWithIcon(nullptr, labels[value], nullptr, settings.bank_type == value)) {
                settings.bank_type = value;
                // The part and heading chosen in the statement banks go back to their start.
                statementPanes.part = 0;
                statementPanes.heading = 0;
                statementPanes.selectPart = true;
                SaveSettings();
            }
        }
        ImGui::EndMenu();
    }
    // The names' order is the low bit of pupil_sort, from which the next start reads
    // surname_first again: both change together, and the pupils list follows at once.
    if (ui::MenuItemWithIcon(nullptr, "List pupils by surname", nullptr, settings.surname_first)) {
        settings.surname_first = !settings.surname_first;
        settings.pupil_sort = (std::clamp(settings.pupil_sort, 0, 13) & ~1) | (settings.surname_first ? 1 : 0);
        SaveSettings();
    }
    Toggle(*this, nullptr, "Two spaces after a sentence", settings.two_spaces);

    // Zoom
    ImGui::Separator();
    if (ui::MenuItemWithIcon(icon::kZoomIn, "Zoom in", "Ctrl+="))
        Run(*this, "view.zoom_in");
    if (ui::MenuItemWithIcon(icon::kZoomOut, "Zoom out", "Ctrl+-"))
        Run(*this, "view.zoom_out");
    if (ui::MenuItemWithIcon(icon::kScan, "Actual size", "Ctrl+0"))
        Run(*this, "view.actual_size");
    if (ui::MenuItemWithIcon(icon::kMoveHorizontal, "Fit width", nullptr, settings.fit_width))
        RunCommand("view.fit_width", { { "on", settings.fit_width ? "false" : "true" } });
    ui::HoverTip("The page fills the report panel's width, and is fitted again whenever the panel changes size. Zooming turns it off.");

    // What the page shows
    Toggle(*this, nullptr, "Automatic page breaks", settings.page_breaks,
        "Show the pages as they'll print: a subject that doesn't fit moves to the next page, and a long report carries on there.\n"
        "Off: each page keeps everything, and what won't fit shows pink (as the classic program's editor).");
    Toggle(*this, nullptr, "Word count", settings.word_count, "The number of words, down each section's status bar.");
    Toggle(*this, nullptr, "Names and pronouns", settings.pronouns,
        "Names and pronouns from markup in green; a name or he/she typed as a plain word in red.");
    Toggle(*this, icon::kSpellCheck, "Spelling mistakes", settings.spelling,
        "Words that aren't in the dictionary (or your words) in red. Right-click one for suggestions.");
    Toggle(*this, nullptr, "Quick replace words", settings.quick_replace,
        "Words with alternatives (good, excellent, outstanding...) in blue. Right-click one to swap it.");
    Toggle(*this, nullptr, "Attainment in the margin", settings.assessment_margin,
        "Below, at or above expectations, down each section's right margin (click it to change). Always shown when\n"
        "the school uses assessments.");
    Toggle(*this, icon::kRuler, "Ruler across", settings.ruler_h,
        "Millimetre and centimetre marks along the top and bottom of each page (as the classic program's H ruler).");
    Toggle(*this, nullptr, "Ruler down", settings.ruler_v,
        "Millimetre and centimetre marks down both sides of each page, from its top (the classic program's V ruler).");
    Toggle(*this, nullptr, "Panel tabs on several rows", settings.tab_rows,
        "Tabs of panels docked together (and the pupils' tabs) go onto more rows when they don't fit, so every name shows in full. Off: they shrink, then scroll.");
    Toggle(*this, nullptr, "Click sounds", settings.click_sounds,
        "A short beep when the icons beside the page are clicked, as the classic program did.");
    bool colourful = settings.colourful_icons;
    Toggle(*this, icon::kPalette, "Colourful icons", settings.colourful_icons,
        "The classic program's icons in the menus, and its coloured banners across the top of windows.");
    if (colourful != settings.colourful_icons)
        SetColourfulIcons(settings.colourful_icons);
    if (iconUpdater.busy) {
        std::string label = "Downloading icons... ";
        if (iconUpdater.total > 0)
            label += std::to_string(iconUpdater.done) + " / " + std::to_string(iconUpdater.total);
        ui::MenuItemWithIcon(icon::kDownload, label.c_str(), nullptr, false, false);
    } else if (ui::MenuItemWithIcon(icon::kDownload, "Download the sharper icons now###iconsdl")) {
        StartIconDownload(true);
    }
    std::string iconsTip = iconsFromFolder > 0 ? std::to_string(iconsFromFolder) + " icons downloaded"
                                               : "Not downloaded yet: the built-in ones are used";
    if (!iconPackStatus.empty())
        iconsTip += "\n" + iconPackStatus;
    iconsTip += "\nThe icon pack is checked once a day, like the statement banks.";
    ui::HoverTip(iconsTip.c_str());

    // Windows
    ImGui::Separator();
    if (ui::MenuItemWithIcon(icon::kLayoutDashboard, "Manager", nullptr, managerOpen)) {
        if (managerOpen)
            managerOpen = false;
        else
            Run(*this, "window.manager");
    }
    if (ui::MenuItemWithIcon(nullptr, "Assessments", nullptr, assessmentsOpen)) {
        if (assessmentsOpen)
            assessmentsOpen = false;
        else
            Run(*this, "window.assessment");
    }
    // The demonstration school keeps no attendance: the item is greyed there.
    if (ui::MenuItemWithIcon(nullptr, "Attendance", nullptr, attendanceOpen, signedInToSchool))
        ToggleAttendance();
    if (ui::MenuItemWithIcon(icon::kUsers, "BatchScribe", nullptr, batchScribeOpen)) {
        if (batchScribeOpen)
            batchScribeOpen = false;
        else
            Run(*this, "window.batchscribe");
    }
    if (ui::MenuItemWithIcon(icon::kCommand, "Command palette", "Ctrl+Shift+P"))
        Run(*this, "window.palette");
    if (ImGui::BeginMenu("Scripts")) {
        DrawScriptsMenu();
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Plugins")) {
        DrawPluginsMenu();
        ImGui::EndMenu();
    }
    if (AiLevelAllows(3)) {
        if (ui::MenuItemWithIcon(nullptr, "AI assistant", nullptr, assistant.open)) {
            if (assistant.open)
                assistant.open = false;
            else
                Run(*this, "window.assistant");
        }
        ui::HoverTip("Ask an AI to check, write or change reports.");
    }
    if (AiLevelAllows(1) && (IsAdministrator() || SchoolAiSettings().ownAllowed)) {
        if (ui::MenuItemWithIcon(nullptr, "AI assistants..."))
            Run(*this, "window.ai_assistants");
        ui::HoverTip("Your own AI accounts: provider, model and key.");
    }
    if (AiLevelAllows(3) && ui::MenuItemWithIcon(nullptr, "AI access...", nullptr, settings.mcp_access > 0))
        Run(*this, "window.ai_access");

    // Panels
    ImGui::Separator();
    Toggle(*this, nullptr, "Animations", settings.animations,
        "A pupil's report rises into place. Also off when Windows' Animation effects are off.");
    if (ui::MenuItemWithIcon(icon::kRotateCcw, "Reset panel layout"))
        resetLayoutRequested = true;
    if (ImGui::BeginMenu("Show panel")) {
        struct Panel {
            const char* label;
            const char* id;
        };
        for (Panel panel : { Panel { "Pupils", "Pupils" }, Panel { "Report", "Report" }, Panel { "Statement banks", "Banks" },
                 Panel { "Statements", "Statements" }, Panel { "Section text", "Section" } }) {
            if (!ui::MenuItemWithIcon(icon::kPanelsTopLeft, panel.label))
                continue;
            std::string id = panel.id;
            // With several pupils chosen, Report shows the current pupil's own tab.
            if (id == "Report" && selectedPupils.size() >= 2 && currentPupil >= 0) {
                std::string own = "ReportPupil" + std::to_string(currentPupil);
                if (dockLayer.PanelExists(own))
                    id = own;
            }
            dockLayer.FocusPanel(id);
        }
        ImGui::EndMenu();
    }
    if (showAdvancedItems && ImGui::BeginMenu("Performance")) {
        Toggle(*this, icon::kHistory, "Show frame times", settings.show_performance);
        Toggle(*this, nullptr, "Redraw continuously", settings.continuous_redraw,
            "Normally the program only redraws when something changes, to save power. Turn this on to measure how fast it can draw.");
        ImGui::EndMenu();
    }
}

}
