// The Manage plugins window, View > Plugins and the command that opens the window.
//
//   list | details                     the listing of the plugins folder (made again when the
//   new plug-in's row / message          window opens, and by every reload), each with its on
//   Reload  Edit main.luau  Open the     box; the selected one's name, version, description,
//   folder  Add the example  New         why it didn't load, or what it added
//   plugin...                  Close
//
// Loading and unloading are posted to the next frame (ReloadPlugin), never run while drawing.

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "commands/param_builders.h"
#include "foundation/files.h"
#include "platform/desktop_open.h"
#include "script/plugin_folders.h"
#include "script/plugins.h"
#include "writing/banner.h"

#include <imgui.h>

#include <algorithm>

namespace qm {

namespace {

// Opens and draws the window where plug-ins are turned on and off, made and reloaded, and the menu
// that runs what they offer. The command and the two drawing methods share pluginsWindow: its open
// flag says whether to draw, and justOpened asks for one fresh listing and placing. pluginEntries
// tells what the folder holds and the engine's records tell what became of a plug-in; the window
// joins the two by id. Clicks change settings, files and window state at once, but loading goes
// through Post with copied values, so the lists being drawn stay put until the drawing is over.
const ImVec4 kRed(220 / 255.0f, 70 / 255.0f, 70 / 255.0f, 1.0f);

// PluginFolderName makes the folder's id from this name, CreatePlugin gets it as the display name,
// and AddPluginPanelEntry takes it as the panel's title. Because of the last use, the panel in
// ExampleMainLuau has to carry the same title, or the saved piece would match no panel.
constexpr const char* kExampleName = "Class progress";
constexpr const char* kExampleDescription =
    "A panel showing how far the class's reports have got, a menu item to go to the next unfinished section, and a "
    "command that marks long sections finished.";

// Lets InputText edit a std::string that grows: ImGui calls this when the text needs another size.
// UserData must be the very string whose data() was given as the buffer.
int NameResize(ImGuiInputTextCallbackData* data)
{
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        // BufTextLen leaves out the terminator, which std::string keeps by itself. The resize may
        // move the characters to new memory, so Buf is pointed at them again; otherwise ImGui
        // would go on writing to the old block.
        text->resize(size_t(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

}

void App::RegisterPluginCommands()
{
    cmd::Command manage;
    manage.name = "plugins.manage";
    manage.title = "Manage plugins";
    manage.help = "Opens Manage plugins: turn plugins on and off, reload and edit them, add the example or start a "
                  "new one.";
    manage.available = cmd::AlwaysAvailable;
    // Also keeps the command out of CommandDescriptors, which skips those that open a window.
    manage.opensWindow = true;
    manage.handler = [this](const cmd::Args&) {
        // Running the command while the window is open must not list the folder again or move the
        // window back to the middle, so the flag is set only on the change from closed to open.
        if (!pluginsWindow.open)
            pluginsWindow.justOpened = true;
        pluginsWindow.open = true;
        return cmd::Result { true, "" };
    };
    registry.Add(std::move(manage));
}

// Gives a loaded plug-in that has items or panels a greyed heading with its entries under it.
// Without a script engine just the Manage plugins line is drawn.
void App::DrawPluginsMenu()
{
    bool any = false;
    if (scriptEngine) {
        // A copy: running an item may reload plug-ins.
        const std::vector<script::LoadedPlugin> plugins = scriptEngine->Plugins();
        for (const script::LoadedPlugin& plugin : plugins) {
            if (!plugin.loaded || (plugin.menuItems.empty() && plugin.panels.empty()))
                continue;
            any = true;
            // ImGui tells widgets apart by label within an ID scope, so two plug-ins may both
            // offer an item with the same label.
            ImGui::PushID(plugin.manifest.id.c_str());
            ImGui::TextDisabled("%s", plugin.manifest.name.c_str());
            for (const script::PluginMenuItem& item : plugin.menuItems) {
                if (ImGui::MenuItem(item.label.c_str())) {
                    // The posted function runs after the local plugin list has gone, so it keeps
                    // its own copy of the command's name rather than a reference to the item.
                    const std::string name = item.command;
                    // Run at the start of the next frame, outside the menu; its message on the status bar.
                    Post([this, name] {
                        const cmd::Result result = RunCommand(name, {});
                        // A command that returns no message leaves the status bar as it was.
                        if (!result.message.empty())
                            ShowStatus(result.message);
                    });
                }
                if (!item.help.empty())
                    ui::SetItemTooltip("%s", item.help.c_str());
            }
            for (size_t i = 0; i < plugin.panels.size(); ++i) {
                const script::PluginPanel& panel = plugin.panels[i];
                // Two panels of one plug-in may share a title, so the position is what keeps their
                // entries apart.
                ImGui::PushID(int(i));
                if (ImGui::MenuItem((panel.title + "##panel").c_str(), nullptr, panel.open)) {
                    if (panel.open) {
                        // The dock layer's name for a panel comes from the id and the position,
                        // not the title: the first panel of class-progress is
                        // plugin_class-progress_0. Whatever docks the panel has to build the name
                        // the same way.
                        dockLayer.FocusPanel("plugin_" + plugin.manifest.id + "_" + std::to_string(i));
                    } else {
                        const std::string id = plugin.manifest.id;
                        // Passes the id and position by value, since the panel reference points
                        // into the local copy of the list.
                        Post([this, id, i] { ReopenPluginPanel(id, i); });
                    }
                }
                ui::SetItemTooltip(panel.open ? "A panel of this plugin: shows it." : "A panel of this plugin: opens it again.");
                ImGui::PopID();
            }
            ImGui::PopID();
        }
    }
    if (any)
        ImGui::Separator();
    if (ui::MenuItemWithIcon(nullptr, "Manage plugins...", nullptr, pluginsWindow.open)) {
        // Closing just clears the flag, while opening goes through the command, which also sets
        // justOpened; setting open here directly would show an old listing.
        if (pluginsWindow.open)
            pluginsWindow.open = false;
        else
            RunCommand("plugins.manage", {});
    }
}

void App::DrawPluginsWindow()
{
    PluginsWindowState& w = pluginsWindow;
    // Past this point the engine is used without further checks.
    if (!w.open || !scriptEngine)
        return;
    const float s = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::filesystem::path folder = script::PluginsFolder();

    // 1. The buttons' widths, and the window's place and size each time it opens. The listing
    // is made again then (reading the folder runs nothing), so that what is there shows before
    // any plug-in has been loaded in this run.
    const char* const actions[] = { "Reload", "Edit main.luau", "Open the folder", "Add the example", "New plugin..." };
    float widths[5];
    // Five buttons in a row have four gaps between them. Close is left out, because it may get a
    // row of its own.
    float rowWidth = 4 * style.ItemSpacing.x;
    for (int i = 0; i < 5; ++i) {
        widths[i] = ui::ButtonWidthAtLeast(actions[i], 70 * s);
        rowWidth += widths[i];
    }
    const float closeWidth = 120 * s;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    if (w.justOpened) {
        w.justOpened = false;
        pluginEntries = script::ListPlugins(folder);
        // The SetNextWindow calls apply to the next Begin, so they have to come before it. The
        // pivot of one half puts the window's middle, not its corner, on the middle of the work
        // area. On a 1920 by 1080 work area at scale 1 the size comes to 820 by 520; on one 800
        // wide it is 760 across.
        ImGui::SetNextWindowPos(
            ImVec2(viewport->WorkPos.x + viewport->WorkSize.x / 2, viewport->WorkPos.y + viewport->WorkSize.y / 2),
            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(
            ImVec2(std::min(viewport->WorkSize.x * 0.95f, 820 * s), std::min(viewport->WorkSize.y * 0.92f, 520 * s)),
            ImGuiCond_Always);
        ImGui::SetNextWindowFocus(); // in front of the windows already open
    }
    // Wide enough for the row of five, or for Close alone, whichever is wider. With a row of 500,
    // padding of 8 and a scroll bar of 14 this gives 530, which then beats the floor of 420.
    const float smallest = 2 * style.WindowPadding.x + style.ScrollbarSize + std::max(rowWidth, closeWidth);
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::max(420 * s, smallest), 320 * s), ImVec2(FLT_MAX, FLT_MAX));
    bool open = true;
    const bool shown = ImGui::Begin("Manage plugins###plugins", &open, ImGuiWindowFlags_NoCollapse);
    // Begin returns false when the window is collapsed or wholly hidden, and End is still required
    // then. The close flag is looked at here too, as the code at the bottom isn't reached.
    if (!shown) {
        ImGui::End();
        if (!open)
            w.open = false;
        return;
    }

    // 2.
    DrawBanner("applications", "Plugins");

    // 3. Room for the lower part.
    const bool twoRows = 3 * style.ItemSpacing.x + rowWidth + closeWidth > ImGui::GetContentRegionAvail().x;
    // Sets aside one line for the message or name row and one or two for buttons. With a frame
    // height of 20 and spacing of 4 that is 56 for one button row and 80 for two.
    const float below = (ImGui::GetFrameHeight() + style.ItemSpacing.y) * (twoRows ? 3.0f : 2.0f) + style.ItemSpacing.y + 4;
    // BeginChild takes a height of zero or less as measured from the bottom edge, so a very low
    // window must still give a positive number.
    const float listHeight = std::max(ImGui::GetContentRegionAvail().y - below, ImGui::GetFrameHeight());

    // 4. The selection.
    if (w.selected.empty() && !pluginEntries.empty())
        w.selected = pluginEntries.front().manifest.id;
    // Points into pluginEntries, so it is good only while that list isn't made again. It is worked
    // out before the list is drawn, so a click there changes the details on the next frame. It
    // stays null when the selected id isn't listed, for instance just after a plug-in was made and
    // before its posted reload.
    const script::PluginEntry* selected = nullptr;
    for (const script::PluginEntry& entry : pluginEntries) {
        if (entry.manifest.id == w.selected)
            selected = &entry;
    }

    // 5. The list.
    const float listWidth = std::max(0.38f * ImGui::GetContentRegionAvail().x, 220 * s);
    ImGui::BeginChild("##plugins", ImVec2(listWidth, listHeight), true);
    if (pluginEntries.empty()) {
        ImGui::TextDisabled("There are no plugins yet.");
        ImGui::TextWrapped("Add the example to see how one works, or start a new one.");
    }
    // The loop only notes which box was clicked, as a copy of the id, and the change is made once
    // the list is finished.
    std::string toggled;
    bool toggledOn = false;
    for (const script::PluginEntry& entry : pluginEntries) {
        const std::string& id = entry.manifest.id;
        ImGui::PushID(id.c_str());
        bool on = !IsPluginOff(settings, id);
        if (ImGui::Checkbox("##on", &on)) {
            toggled = id;
            toggledOn = on;
        }
        ui::SetItemTooltip("On or off. A plugin that's off isn't loaded (its menu items, panels and commands are gone).");
        ImGui::SameLine();
        // There may be no record, as for a plug-in not loaded yet in this run; that isn't a
        // failure, so the name stays in the normal colour. Red needs an error from the listing or
        // a record that says loading failed.
        const script::LoadedPlugin* record = scriptEngine->FindPlugin(id);
        const bool red = !entry.error.empty() || (record && !record->loaded);
        if (red)
            ImGui::PushStyleColor(ImGuiCol_Text, kRed);
        if (ImGui::Selectable(entry.manifest.name.c_str(), id == w.selected))
            w.selected = id;
        if (red)
            ImGui::PopStyleColor();
        ImGui::PopID();
    }
    ImGui::EndChild();
    if (!toggled.empty()) {
        // The setting goes first, so that the posted reload finds the new state. Note the flip:
        // the box says on, the setting says off.
        SetPluginOff(*this, toggled, !toggledOn);
        Post([this, toggled] { ReloadPlugin(toggled); });
    }

    // 6. The details.
    ImGui::SameLine();
    ImGui::BeginChild("##plugin", ImVec2(0, listHeight), true);
    if (selected) {
        const script::PluginManifest& m = selected->manifest;
        ui::SeparatorText(m.name.c_str());
        std::string byline;
        if (!m.version.empty())
            byline = "Version " + m.version;
        if (!m.author.empty())
            byline += (byline.empty() ? "By " : ", by ") + m.author;
        if (!byline.empty())
            ImGui::TextDisabled("%s", byline.c_str());
        if (!m.description.empty())
            ImGui::TextWrapped("%s", m.description.c_str());
        ImGui::Spacing();
        const script::LoadedPlugin* record = scriptEngine->FindPlugin(m.id);
        // An error found while listing the folder wins over the engine's, which is used only when
        // the listing has none.
        std::string why = selected->error;
        if (why.empty() && record && !record->loaded)
            why = record->error;
        if (!why.empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, kRed);
            ImGui::TextWrapped("It didn't load: %s", why.c_str());
            ImGui::PopStyleColor();
        } else if (IsPluginOff(settings, m.id)) {
            ImGui::TextDisabled("Turned off.");
        } else if (record && record->loaded) {
            ImGui::TextUnformatted("Loaded.");
            if (!record->menuItems.empty()) {
                ImGui::TextUnformatted("Menu items (View > Plugins):");
                for (const script::PluginMenuItem& item : record->menuItems)
                    ImGui::BulletText("%s", item.label.c_str());
            }
            if (!record->panels.empty()) {
                ImGui::TextUnformatted("Panels:");
                for (const script::PluginPanel& panel : record->panels)
                    ImGui::BulletText("%s%s", panel.title.c_str(), panel.error.empty() ? "" : " (stopped)");
            }
            if (!record->commands.empty()) {
                ImGui::TextUnformatted("Commands (palette, scripts, macros):");
                for (const std::string& name : record->commands)
                    ImGui::BulletText("%s.%s", scriptEngine->moduleName.c_str(), name.c_str());
            }
        }
        ImGui::Spacing();
        ImGui::TextDisabled("Folder: %s", m.folder.c_str());
    } else {
        ImGui::TextDisabled("Pick a plugin on the left.");
    }
    ImGui::EndChild();

    // 7. The new plug-in's row, or the message line.
    if (w.newRow) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("New plugin's name:");
        ImGui::SameLine();
        if (w.newFocus) {
            ImGui::SetKeyboardFocusHere();
            w.newFocus = false;
        }
        ImGui::SetNextItemWidth(220 * s);
        bool create = ImGui::InputText("##newname", w.newName.data(), w.newName.capacity() + 1,
            ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackResize, NameResize, &w.newName);
        ImGui::SameLine();
        // The button stands on the left of the or, so it is drawn even in the frame when Enter was
        // pressed; the other way round it would be skipped.
        create = ImGui::Button("Create") || create;
        ImGui::SameLine();
        if (ImGui::Button("Cancel##new"))
            w.newRow = false;
        if (create) {
            const std::string name = w.newName.empty() ? "My plugin" : w.newName;
            const std::string id = script::PluginFolderName(name);
            std::string error;
            if (script::CreatePlugin(folder, id, name, "", script::NewPluginMainLuau(name), error)) {
                w.newRow = false;
                w.selected = id;
                // The piece has to be in the settings before the posted ReloadPlugin, since panels
                // are opened from it when the plug-in loads. The name serves as the title, so the
                // template's panel must be titled alike.
                AddPluginPanelEntry(*this, id, name);
                Post([this, id, folder] {
                    ReloadPlugin(id);
                    OpenScriptConsole();
                    std::string text;
                    const std::filesystem::path main = folder / std::filesystem::u8path(id) / "main.luau";
                    if (ReadFile(main, text)) {
                        // In C++20 u8string gives char8_t characters, so the bytes are copied into
                        // a plain string. This keeps the path in UTF-8 whatever the system's own
                        // narrow encoding is.
                        const std::u8string path = main.u8string();
                        SetConsoleScript(text, std::string(path.begin(), path.end()));
                    }
                });
                w.message = "Made " + name + ": it's open in the script console. F5 there saves it and loads it again.";
            } else {
                w.message = error;
            }
        }
    } else {
        ImGui::TextWrapped("%s", w.message.empty()
                ? "Plugins are Luau, like scripts, in the plugins folder: each is a folder with plugin.json and main.luau."
                : w.message.c_str());
    }

    // 8. The buttons.
    ImGui::BeginDisabled(!selected);
    if (ImGui::Button("Reload", ImVec2(widths[0], 0)) && selected)
        Post([this, id = selected->manifest.id] { ReloadPlugin(id); });
    ui::SetItemTooltip("Loads it again from its files (after changing them).");
    ImGui::SameLine();
    if (ImGui::Button("Edit main.luau", ImVec2(widths[1], 0)) && selected) {
        // Opens the file the manifest names, which may be called something other than the button
        // says.
        const std::filesystem::path main =
            std::filesystem::u8path(selected->manifest.folder) / std::filesystem::u8path(selected->manifest.main);
        std::string text;
        // Reads before opening the console, so a failed read leaves the console and its script
        // alone.
        if (ReadFile(main, text)) {
            OpenScriptConsole();
            const std::u8string path = main.u8string();
            SetConsoleScript(text, std::string(path.begin(), path.end()));
        } else {
            w.message = "Its " + selected->manifest.main + " couldn't be opened.";
        }
    }
    ui::SetItemTooltip("Opens it in the script console, with checks for plugins. F5 there saves it and loads it again.");
    ImGui::SameLine();
    if (ImGui::Button("Open the folder", ImVec2(widths[2], 0)) && selected) {
        // Through the road of opened output, which says a failure on the status bar.
        outputOpenedPath = selected->manifest.folder;
        outputOpening = platform::OpenWithDesktop(outputOpenedPath);
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Add the example", ImVec2(widths[3], 0))) {
        const std::string id = script::PluginFolderName(kExampleName);
        std::string error;
        if (script::CreatePlugin(folder, id, kExampleName, kExampleDescription, script::ExampleMainLuau(), error)) {
            AddPluginPanelEntry(*this, id, kExampleName);
            w.selected = id;
            w.message = "Added Class progress: its panel is open, and View > Plugins has its menu item.";
            Post([this, id] { ReloadPlugin(id); });
        } else {
            w.message = error;
        }
    }
    ui::SetItemTooltip("Adds Class progress, a plugin with a panel, a menu item, a command with settings and events, to "
                       "read and change.");
    ImGui::SameLine();
    if (ImGui::Button("New plugin...", ImVec2(widths[4], 0))) {
        w.newRow = true;
        w.newFocus = true;
        w.newName = "My plugin";
    }
    ui::SetItemTooltip("Starts a plugin from a small template and opens it in the script console.");
    if (!twoRows)
        ImGui::SameLine();
    // Close sits at the right edge, but the cursor is only ever moved rightwards, so a tight row
    // can't push it over the buttons before it.
    const float right = ImGui::GetWindowContentRegionMax().x - closeWidth;
    if (ImGui::GetCursorPosX() < right)
        ImGui::SetCursorPosX(right);
    if (ImGui::Button("Close", ImVec2(closeWidth, 0)))
        open = false;

    ImGui::End();
    // The title bar's cross and the Close button both clear the local flag, and it is carried over
    // here, after End.
    if (!open)
        w.open = false;
}

}
