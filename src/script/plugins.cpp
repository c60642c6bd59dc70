// Loading plug-ins, their settings, and their panels on the screen.
//
//   ReloadPlugin(id)                   the only way a plug-in loads (Manage plugins, a stopped
//   | refused while a script runs        panel's "Reload the plugin", the console's F5)
//   | list the plugins folder again (the program's listing)
//   | on, listed, no error: Engine::LoadPlugin, then its panels opened as plugin_panels says
//   | off, gone or with an error: unloaded
//
//   DrawPluginPanels (once a frame)    every open panel of every loaded plug-in, a panel of the
//   | dock layer with the stable id "plugin_<id>_<index>"; a stopped one shows why, with
//   | Try again and Reload the plugin

#include "script/plugins.h"

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "script/plugin_folders.h"
#include "text/text_functions.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

const ImVec4 kStoppedRed(220 / 255.0f, 70 / 255.0f, 70 / 255.0f, 1.0f);

// Splitting on "||" is unambiguous because EscapePluginSetting writes each "|" in an id or title
// as "%7C".
std::vector<std::string> PanelPieces(const Settings& settings)
{
    return text::SplitNonEmpty(settings.plugin_panels, "||");
}

// The id of a plugin_panels piece: what stands before its first "/".
std::string PieceId(const std::string& piece)
{
    // A "/" inside the id is stored as "%2F", so the first plain one ends the id. A piece without
    // any is taken whole, as find gives npos.
    return UnescapePluginSetting(piece.substr(0, piece.find('/')));
}

// Lets ImGui edit a std::string directly. When the text needs another length the string is
// resized, which may move its storage, so Buf must be pointed at the new place or ImGui would go
// on writing to freed memory.
int InputResize(ImGuiInputTextCallbackData* data)
{
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(size_t(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

// The width in font heights, capped at 60% of the room left so that the label to the right of the
// item still has space. With a 13 pixel font, 16 em is 208; in a region 300 wide the result is
// 180.
float ItemWidth(float em)
{
    return std::min(em * ImGui::GetFontSize(), 0.6f * ImGui::GetContentRegionAvail().x);
}

}

// Protects the characters the two settings use as separators: "," in plugins_off, "/" and "|" in
// plugin_panels. "%" is escaped as well, or a name that really contains "%2C" would come back as a
// comma; it is stored as "%252C".
std::string EscapePluginSetting(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '%': escaped += "%25"; break;
        case ',': escaped += "%2C"; break;
        case '/': escaped += "%2F"; break;
        case '|': escaped += "%7C"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// Reverses EscapePluginSetting in one pass, so "%252C" gives "%2C" and isn't decoded a second
// time. Anything that isn't one of the four codes stays as it is, including "%2c" in small letters
// and a lone "%" at the end.
std::string UnescapePluginSetting(std::string_view text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the "%": in "%2C" i is 0 and 0 + 2 is below the size 3, while
        // "%2" fails the test and is copied.
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string_view code = text.substr(i + 1, 2);
            // Zero marks an unknown code, which falls through to the plain copy below.
            const char c = code == "25" ? '%' : code == "2C" ? ',' : code == "2F" ? '/' : code == "7C" ? '|' : 0;
            if (c) {
                plain += c;
                // Skips the two code characters; the loop's own ++i steps past the "%".
                i += 2;
                continue;
            }
        }
        plain += text[i];
    }
    return plain;
}

// Holds exactly one plain "/", between id and title: "a/b" with the title "50%" gives
// "a%2Fb/50%25". RestorePluginPanels compares whole entries, so both sides must be built here.
std::string PluginPanelEntry(const std::string& id, const std::string& title)
{
    return EscapePluginSetting(id) + "/" + EscapePluginSetting(title);
}

// Compares whole pieces in their escaped form, so "note" doesn't match "notes", and upper and
// lower case count as different.
bool IsPluginOff(const Settings& settings, const std::string& id)
{
    const std::string kept = EscapePluginSetting(id);
    for (const std::string& piece : text::SplitNonEmpty(settings.plugins_off, ",")) {
        if (piece == kept)
            return true;
    }
    return false;
}

// Changes and saves the setting without touching the engine; ReloadPlugin is what acts on it.
void SetPluginOff(App& app, const std::string& id, bool off)
{
    const std::string kept = EscapePluginSetting(id);
    std::vector<std::string> pieces = text::SplitNonEmpty(app.settings.plugins_off, ",");
    // Removes every earlier copy first, so switching a plug-in off twice leaves one piece.
    pieces.erase(std::remove(pieces.begin(), pieces.end(), kept), pieces.end());
    if (off)
        pieces.push_back(kept);
    app.settings.plugins_off = text::Join(pieces, ",");
    app.SaveSettings();
}

// Rebuilds plugin_panels from two sources. Pieces of plug-ins the engine has no record of are kept
// as they stand, so one that is switched off finds its open panels again later; for the others the
// panels' open flags decide, which drops closed panels and duplicates.
void SavePluginPanels(App& app)
{
    // A named empty list for the reference below to bind to when there is no engine. Every saved
    // piece is then kept.
    const std::vector<script::LoadedPlugin> none;
    const std::vector<script::LoadedPlugin>& plugins = app.scriptEngine ? app.scriptEngine->Plugins() : none;
    std::vector<std::string> pieces;
    for (const std::string& piece : PanelPieces(app.settings)) {
        const std::string id = PieceId(piece);
        if (std::none_of(plugins.begin(), plugins.end(),
                [&](const script::LoadedPlugin& plugin) { return plugin.manifest.id == id; }))
            pieces.push_back(piece);
    }
    for (const script::LoadedPlugin& plugin : plugins) {
        for (const script::PluginPanel& panel : plugin.panels) {
            if (panel.open)
                pieces.push_back(PluginPanelEntry(plugin.manifest.id, panel.title));
        }
    }
    app.settings.plugin_panels = text::Join(pieces, "||");
    app.SaveSettings();
}

// Adds to the setting alone, so it works before the plug-in is loaded; RestorePluginPanels opens
// the panel once it is. An entry added twice does no more than one, since that method asks just
// whether it is present.
void AddPluginPanelEntry(App& app, const std::string& id, const std::string& title)
{
    std::vector<std::string> pieces = PanelPieces(app.settings);
    pieces.push_back(PluginPanelEntry(id, title));
    app.settings.plugin_panels = text::Join(pieces, "||");
    app.SaveSettings();
}

void App::ReloadPlugin(const std::string& id)
{
    if (!scriptEngine || scriptEngine->Running() || scriptEngine->Debugging()) {
        ShowStatus("A script is running: try again when it has finished.");
        return;
    }
    // Reads the folder afresh, so changes to plugin.json or the main file on disk take effect. The
    // list of every plug-in is replaced, not just this one's entry.
    pluginEntries = script::ListPlugins(script::PluginsFolder());
    const auto found = std::find_if(pluginEntries.begin(), pluginEntries.end(),
        [&](const script::PluginEntry& entry) { return entry.manifest.id == id; });
    // Both cases unload, but a message appears just for the missing folder; being switched off is
    // the person's own choice.
    if (found == pluginEntries.end() || IsPluginOff(settings, id)) {
        scriptEngine->UnloadPlugin(id);
        if (found == pluginEntries.end())
            ShowStatus("The plugin " + id + " isn't in the plugins folder any more.");
        return;
    }
    // A copy, so the manifest and source stay valid while the plug-in's code runs, whatever
    // happens to pluginEntries meanwhile.
    const script::PluginEntry entry = *found;
    if (!entry.error.empty()) {
        scriptEngine->UnloadPlugin(id);
        ShowStatus(entry.manifest.name + ": " + entry.error);
        return;
    }
    if (scriptEngine->LoadPlugin(entry.manifest, entry.source)) {
        // Must follow the load: running main.luau is what registers the panels, and before that
        // there are none to open.
        RestorePluginPanels(id);
        ShowStatus(entry.manifest.name + " loaded.");
        return;
    }
    // The reason for a failed load is read from the engine's record, which may be absent; the
    // message then ends without one.
    const script::LoadedPlugin* record = scriptEngine->FindPlugin(id);
    const std::string error = record ? record->error : std::string();
    AppendScriptOutput("Plugin " + entry.manifest.name + " didn't load: " + error);
    ShowStatus(entry.manifest.name + " didn't load: " + error);
}

// Panels are matched by title rather than position, so reordering them in main.luau keeps the
// right ones open, while a renamed one comes back closed. Panels not in the setting are set
// closed, and nothing is saved.
void App::RestorePluginPanels(const std::string& id)
{
    script::LoadedPlugin* plugin = scriptEngine ? scriptEngine->FindPlugin(id) : nullptr;
    if (!plugin)
        return;
    const std::vector<std::string> pieces = PanelPieces(settings);
    for (script::PluginPanel& panel : plugin->panels) {
        const std::string piece = PluginPanelEntry(id, panel.title);
        panel.open = std::find(pieces.begin(), pieces.end(), piece) != pieces.end();
    }
}

void App::ReopenPluginPanel(const std::string& id, size_t index)
{
    script::LoadedPlugin* plugin = scriptEngine ? scriptEngine->FindPlugin(id) : nullptr;
    if (!plugin || index >= plugin->panels.size())
        return;
    plugin->panels[index].open = true;
    SavePluginPanels(*this);
    // Must be spelled exactly like the part after "###" in DrawPluginPanels, or the focus goes to
    // no panel.
    const std::string stableId = "plugin_" + id + "_" + std::to_string(index);
    dockLayer.FocusPanel(stableId);
}

void App::DrawPluginPanels()
{
    if (!scriptEngine)
        return;
    script::Engine& engine = *scriptEngine;
    const float scale = host ? host->DpiScale() : 1.0f;
    struct Shown {
        std::string id;
        size_t index;
    };
    // Collected first and drawn afterwards, because drawing runs plug-in code and the engine's
    // list shouldn't be walked meanwhile. Id and index are kept instead of pointers, and each is
    // looked up again before use.
    std::vector<Shown> shown;
    for (const script::LoadedPlugin& plugin : engine.Plugins()) {
        if (!plugin.loaded)
            continue;
        for (size_t i = 0; i < plugin.panels.size(); ++i) {
            if (plugin.panels[i].open)
                shown.push_back({ plugin.manifest.id, i });
        }
    }
    int k = 0;
    for (const Shown& each : shown) {
        script::LoadedPlugin* plugin = engine.FindPlugin(each.id);
        if (!plugin || each.index >= plugin->panels.size())
            continue;
        // ImGui derives the window's identity from what follows "###", so a plug-in can change its
        // title without losing the window's place and size.
        const std::string title = plugin->panels[each.index].title + "###plugin_" + each.id + "_" +
            std::to_string(each.index);
        // Where it goes when no dock space is drawn: its own window, a step further down and
        // right than the one before.
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        // The third panel (k = 2) starts at 80 + 64 = 144 across and 154 down, times the scale.
        // FirstUseEver leaves a window the person has already placed alone.
        ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + (80 + 32 * float(k)) * scale,
                                    viewport->WorkPos.y + (90 + 32 * float(k)) * scale),
            ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(320 * scale, 260 * scale), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSizeConstraints(ImVec2(160 * scale, 100 * scale), ImVec2(FLT_MAX, FLT_MAX));
        ++k;
        bool open = true;
        const bool visible = dockLayer.BeginPanel(title.c_str(), &open, 0);
        // A docked panel whose tab isn't shown begins no window: the sizes above mustn't reach
        // the next window begun.
        if (!visible)
            ImGui::GetCurrentContext()->NextWindowData.ClearFlags();
        if (visible) {
            // Keeps buttons with the same label in different panels apart.
            ImGui::PushID(title.c_str());
            const script::PluginPanel& panel = plugin->panels[each.index];
            if (!panel.error.empty()) {
                ImGui::PushStyleColor(ImGuiCol_Text, kStoppedRed);
                ImGui::TextWrapped("This panel stopped: %s", panel.error.c_str());
                ImGui::PopStyleColor();
                if (ImGui::Button("Try again")) {
                    // With the error cleared, the next frame takes the drawing branch again.
                    if (script::LoadedPlugin* again = engine.FindPlugin(each.id); again && each.index < again->panels.size())
                        again->panels[each.index].error.clear();
                }
                ImGui::SameLine();
                // Handed to Post instead of called here, because reloading replaces the very
                // plug-in this loop is drawing. The id is copied into the lambda, as `shown` lasts
                // just for this call.
                if (ImGui::Button("Reload the plugin"))
                    Post([this, id = each.id] { ReloadPlugin(id); });
            } else if (engine.Running() || engine.Debugging()) {
                ImGui::TextDisabled("Waiting for the script to finish...");
            } else {
                ImGuiPluginUi ui;
                // The plug-in is looked up again after the draw, since `panel` may no longer be
                // valid. The error is written to the output once: from the next frame on, the
                // stopped branch above is taken and DrawPanel isn't called until the person tries
                // again or reloads.
                if (!engine.DrawPanel(each.id, each.index, &ui)) {
                    const script::LoadedPlugin* again = engine.FindPlugin(each.id);
                    if (again && each.index < again->panels.size() && !again->panels[each.index].error.empty())
                        AppendScriptOutput(again->manifest.name + ", " + again->panels[each.index].title + ": " +
                            again->panels[each.index].error);
                }
            }
            ImGui::PopID();
        }
        // Called for a panel that isn't visible too, pairing with BeginPanel; only PushID and
        // PopID depend on visibility.
        dockLayer.EndPanel();
        // BeginPanel clears `open` when the panel is closed. The setting is saved just then, not
        // every frame.
        if (!open) {
            if (script::LoadedPlugin* again = engine.FindPlugin(each.id); again && each.index < again->panels.size()) {
                again->panels[each.index].open = false;
                SavePluginPanels(*this);
            }
        }
    }
}

// --- ImGuiPluginUi -------------------------------------------------------------------------

void ImGuiPluginUi::Text(const std::string& text)
{
    // Passed through "%s" so that a percent sign in the text, as in "67% finished", is shown and
    // not read as a format.
    ImGui::TextWrapped("%s", text.c_str());
}

void ImGuiPluginUi::Heading(const std::string& text)
{
    ui::SeparatorText(text.c_str());
}

bool ImGuiPluginUi::Button(const std::string& label)
{
    return ImGui::Button(label.c_str());
}

bool ImGuiPluginUi::Checkbox(const std::string& label, bool& value)
{
    return ImGui::Checkbox(label.c_str(), &value);
}

// The value is a double for both kinds of slider. With `whole`, value and limits are clamped to
// 32-bit integers for ImGui, and the integer is written back even when nothing moved, so a
// fraction passed in doesn't survive the call.
bool ImGuiPluginUi::Slider(const std::string& label, double& value, double minimum, double maximum, bool whole)
{
    ImGui::SetNextItemWidth(ItemWidth(16));
    if (!whole)
        return ImGui::SliderScalar(label.c_str(), ImGuiDataType_Double, &value, &minimum, &maximum, "%.2f");
    int number = script::ClampToInt32(value);
    int low = script::ClampToInt32(minimum);
    int high = script::ClampToInt32(maximum);
    const bool changed = ImGui::SliderInt(label.c_str(), &number, low, high, "%d");
    value = number;
    return changed;
}

bool ImGuiPluginUi::Input(const std::string& label, std::string& text)
{
    ImGui::SetNextItemWidth(ItemWidth(20));
    // The size given is capacity plus one, because a std::string has room for its terminating zero
    // beyond its capacity. Longer text goes through InputResize, which needs the string's address
    // as user data.
    return ImGui::InputText(label.c_str(), text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
        InputResize, &text);
}

// The index counts from zero. One outside the list shows an empty preview and marks no choice, and
// it is left unchanged until something is picked.
bool ImGuiPluginUi::Choice(const std::string& label, std::int32_t& index, const std::vector<std::string>& choices)
{
    ImGui::SetNextItemWidth(ItemWidth(16));
    const bool inside = index >= 0 && size_t(index) < choices.size();
    bool changed = false;
    if (ImGui::BeginCombo(label.c_str(), inside ? choices[size_t(index)].c_str() : "")) {
        for (size_t i = 0; i < choices.size(); ++i) {
            // Numbered ids let two choices with the same text work as separate items.
            ImGui::PushID(int(i));
            if (ImGui::Selectable(choices[i].c_str(), int(i) == index)) {
                index = std::int32_t(i);
                // Set on any pick, so choosing the current item again also returns true.
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

void ImGuiPluginUi::Separator()
{
    ImGui::Separator();
}

void ImGuiPluginUi::SameLine()
{
    ImGui::SameLine();
}

}
