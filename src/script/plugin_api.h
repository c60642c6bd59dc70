#pragma once
// What a plug-in's main.luau registers through its `plugin` table (menu items, commands with
// settings, panels), and the `ui` table its panels draw with, behind PluginUi. No ImGui, no
// qm::App.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace qm::script {

class Engine;
struct LoadedPlugin;

/// What a panel's `ui` functions draw on. The program's is ImGuiPluginUi; a test may record.
struct PluginUi {
    virtual ~PluginUi() = default;
    virtual void Text(const std::string& text) = 0;
    virtual void Heading(const std::string& text) = 0;
    virtual bool Button(const std::string& label) = 0;
    virtual bool Checkbox(const std::string& label, bool& value) = 0;
    virtual bool Slider(const std::string& label, double& value, double minimum, double maximum, bool whole) = 0;
    virtual bool Input(const std::string& label, std::string& text) = 0;
    virtual bool Choice(const std::string& label, std::int32_t& index, const std::vector<std::string>& choices) = 0;
    virtual void Separator() = 0;
    virtual void SameLine() = 0;
};

/// A text as a command word: ASCII letters and digits lower-cased, every run of other bytes
/// one "_" (none leading or trailing); "item" when nothing is left.
std::string CommandWord(std::string_view text);

/// The field of the table at `index`: a text, or a number as Luau writes it; anything else is
/// empty. Raises `plugin: "field" is needed` when `required` and it is empty.
std::string FieldText(lua_State* state, int index, const char* field, bool required);

/// The field of the first argument as a new registry reference of the function; raises
/// `plugin: "field" must be a function` for anything else.
int FieldFunction(lua_State* state, const char* field);

/// The plug-in whose main.luau is loading; raises "plugin.<name> only works while ..." when none.
LoadedPlugin& LoadingPlugin(lua_State* state, const char* name);

/// Sets menu, panel and command on the table on top of the stack (the engine as upvalue).
void AddPluginFunctions(lua_State* state, Engine* engine);

/// Pushes the functions of the `ui` table, as a plain table (the engine makes it read-only).
void PushUiFunctions(lua_State* state, Engine* engine);

/// A panel draw that uses more CPU than this on `kSlowPanelFrames` frames in a row is stopped:
/// one just under its half second every frame would hold the program at two frames a second.
constexpr double kSlowPanelSeconds = 0.05;
constexpr std::int32_t kSlowPanelFrames = 10;

}
