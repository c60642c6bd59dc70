#pragma once
// The program's side of plug-ins: the two settings that say which are off and which of their
// panels are open, and the Dear ImGui drawing of a panel's `ui` calls.
//
// Both settings are lists of pieces joined by a separator ("," for plugins_off, "||" for
// plugin_panels, whose pieces are id "/" title). Folder names may hold a comma and titles a
// "/" or "|", so each id and title is written with "%", ",", "/" and "|" as "%25", "%2C",
// "%2F" and "%7C"; a piece without "%" reads as it stands.

#include "script/plugin_api.h"

#include <string>
#include <string_view>

namespace qm {

class App;
struct Settings;

/// An id or title as it is kept in the plug-in settings, and back.
std::string EscapePluginSetting(std::string_view text);
std::string UnescapePluginSetting(std::string_view text);

/// The plugin_panels piece of a panel: id "/" title, each escaped.
std::string PluginPanelEntry(const std::string& id, const std::string& title);

/// Whether `id` is one of the pieces of plugins_off (exactly, case included).
bool IsPluginOff(const Settings& settings, const std::string& id);
/// Takes `id` out of plugins_off, and puts it at the end when `off`; saves the settings
/// (except in the tutorial window). Loads and unloads nothing.
void SetPluginOff(App& app, const std::string& id, bool off);
/// plugin_panels made again: the pieces of plug-ins the engine has no record of, then every
/// open panel of every plug-in the engine has; saved as SetPluginOff saves.
void SavePluginPanels(App& app);
/// Adds the panel's piece to plugin_panels (so that it opens when the plug-in loads) and saves.
void AddPluginPanelEntry(App& app, const std::string& id, const std::string& title);

/// Draws a panel's `ui` calls with Dear ImGui in the current window.
class ImGuiPluginUi final : public script::PluginUi {
public:
    void Text(const std::string& text) override;
    void Heading(const std::string& text) override;
    bool Button(const std::string& label) override;
    bool Checkbox(const std::string& label, bool& value) override;
    bool Slider(const std::string& label, double& value, double minimum, double maximum, bool whole) override;
    bool Input(const std::string& label, std::string& text) override;
    bool Choice(const std::string& label, std::int32_t& index, const std::vector<std::string>& choices) override;
    void Separator() override;
    void SameLine() override;
};

}
