// The `plugin` table's registering functions and the `ui` table of panels.
//
//   plugin.menu{ label, help, run }       a menu item and its command plugin.<id>_<label>
//   plugin.command{ name, title, help, settings, run }
//   | the command's settings read in order, stopping at the first item that isn't a table
//   | a name another plug-in registered is refused: two ids can give one word
//   |   ("class-progress" and "class_progress"), and the later would take the earlier's command
//   | the handler calls run (30 s, one undo step "Plugin: <title>"); a text result is its message
//   plugin.panel{ title, draw }           a panel; drawing is the program's (DrawPluginPanels)
//   ui.*                                  only while a panel draws (the engine's panel UI set);
//                                         arguments are checked first

#include "script/plugin_api.h"

#include "commands/registry.h"
#include "script/engine.h"
#include "script/luau/translate.h"
#include "script/value.h"

#include <lua.hpp>

#include <cstdlib>

namespace qm::script {

namespace {

// Time limit in seconds that CallRun gives Engine::CallFunction, the same for menu items and
// commands.
constexpr double kPluginRunSeconds = 30.0;

// Reads the engine from the running C closure's first upvalue, so it works only inside functions
// registered by AddPluginFunctions or PushUiFunctions, which put the pointer there. It is light
// userdata: Lua neither owns nor frees the engine, which must outlive these closures.
Engine* EngineOf(lua_State* state)
{
    return static_cast<Engine*>(lua_touserdata(state, lua_upvalueindex(1)));
}

// Luau's wording of an argument error.
[[noreturn]] void ArgumentError(lua_State* state, int n, const char* function, const char* expected)
{
    // An absent argument and an explicit nil differ here: ui.heading() gives "missing argument #1
    // to 'heading' (string expected)", while ui.heading(nil) gives "invalid argument #1 to
    // 'heading' (string expected, got nil)".
    if (lua_isnone(state, n))
        RaiseError(state, "missing argument #" + std::to_string(n) + " to '" + function + "' (" + expected + " expected)");
    RaiseError(state, "invalid argument #" + std::to_string(n) + " to '" + function + "' (" + expected +
            " expected, got " + luaL_typename(state, n) + ")");
}

void CheckTable(lua_State* state, int n, const char* function)
{
    if (lua_type(state, n) != LUA_TTABLE)
        ArgumentError(state, n, function, "table");
}

// A text or a number as Luau writes it; false for anything else.
bool TextOf(lua_State* state, int index, std::string& text)
{
    // The type is tested rather than asking lua_isstring, which also accepts numbers.
    // lua_tolstring would turn a number into a string in place and in Lua's own format, so numbers
    // take the branch below.
    if (lua_type(state, index) == LUA_TSTRING) {
        size_t size = 0;
        const char* data = lua_tolstring(state, index, &size);
        // Copying by length keeps zero bytes inside the string, and the copy stays valid after the
        // caller pops the value.
        text.assign(data, size);
        return true;
    }
    if (lua_type(state, index) == LUA_TNUMBER) {
        text = luau::LuauNumberText(lua_tonumber(state, index));
        return true;
    }
    return false;
}

// Reads a required text argument through TextOf, so a number is accepted too: ui.heading(5) shows
// "5". A boolean, nil or table raises the argument error.
std::string Label(lua_State* state, int n, const char* function)
{
    std::string text;
    if (!TextOf(state, n, text))
        ArgumentError(state, n, function, "string");
    return text;
}

// lua_isnumber also accepts a string that reads as a number, so "5" passes as 5. Other values
// raise the argument error.
double NumberArgument(lua_State* state, int n, const char* function)
{
    if (!lua_isnumber(state, n))
        ArgumentError(state, n, function, "number");
    return lua_tonumber(state, n);
}

// Gives the UI of the panel being drawn, or raises an error when there is none. The ui functions
// call it after reading their arguments, so a wrong argument is reported first even outside a
// panel.
PluginUi& PanelUi(lua_State* state)
{
    PluginUi* ui = EngineOf(state)->CurrentPanelUi();
    if (!ui)
        RaiseError(state, "ui is only for drawing a plugin's panel.");
    return *ui;
}

// Texts of a list's items 1, 2, 3 ... up to the first that is neither a text nor a number.
std::vector<std::string> TextItems(lua_State* state, int index)
{
    std::vector<std::string> items;
    for (int i = 1;; ++i) {
        // A raw read, so a metatable's __index is not asked. The list { "a", 2, true, "b" } gives
        // "a" and "2": the boolean ends it and "b" is not reached.
        lua_rawgeti(state, index, i);
        std::string text;
        const bool ok = TextOf(state, -1, text);
        lua_pop(state, 1);
        if (!ok)
            break;
        items.push_back(std::move(text));
    }
    return items;
}

// Refuses a command name that another plug-in registered.
void CheckOwnName(lua_State* state, Engine* engine, const LoadedPlugin& plugin, const std::string& name)
{
    // Plug-ins are told apart by address, so the caller must pass the object held in the engine's
    // list, not a copy. A plug-in's own earlier commands are skipped and don't cause a refusal
    // here.
    for (const LoadedPlugin& other : engine->Plugins()) {
        if (&other == &plugin)
            continue;
        for (const std::string& taken : other.commands) {
            if (taken == name)
                RaiseError(state, "plugin: the command " + name + " belongs to the plugin " + other.manifest.name +
                        " (" + other.manifest.id + "); rename this plugin's folder or the item");
        }
    }
}

// Shared by the menu and command handlers: runs the function behind a registry reference and turns
// the outcome into a command result. A failure with no error text still gets a message, and a
// result that isn't text counts as success with an empty message.
cmd::Result CallRun(Engine* engine, int reference, const std::vector<Value>& arguments, const std::string& id,
    const std::string& label)
{
    Value result;
    std::string error;
    if (!engine->CallFunction(reference, arguments, "plugin:" + id, kPluginRunSeconds, "Plugin: " + label, false,
            false, &result, error))
        return { false, error.empty() ? "it failed" : error };
    return { true, result.kind == Value::kText ? result.text : std::string() };
}

// Registers a menu item together with the command that runs it. The id "class-progress" and the
// label "Show All!" give the command plugin.class_progress_show_all.
int PluginMenu(lua_State* state)
{
    Engine* engine = EngineOf(state);
    LoadedPlugin& plugin = LoadingPlugin(state, "menu");
    CheckTable(state, 1, "menu");
    const std::string label = FieldText(state, 1, "label", true);
    const std::string help = FieldText(state, 1, "help", false);
    const int run = FieldFunction(state, "run");
    // The reference is recorded on the plug-in before the name check, which can raise an error;
    // the plug-in then still knows of it.
    plugin.references.push_back(run);
    const std::string name = "plugin." + CommandWord(plugin.manifest.id) + "_" + CommandWord(label);
    // Checked before the item and the command are added, so a refused name leaves neither behind.
    CheckOwnName(state, engine, plugin, name);
    plugin.menuItems.push_back(PluginMenuItem { label, help, name });

    cmd::Command command;
    command.name = name;
    command.title = label;
    command.help = help.empty() ? plugin.manifest.name + ": " + label + "." : help;
    command.recordable = true;
    // The handler runs after this function has returned, so it holds copies of the id, the label
    // and the reference number. The engine is held as a plain pointer and must outlive the
    // command.
    command.handler = [engine, run, id = plugin.manifest.id, label](const cmd::Args&) {
        return CallRun(engine, run, {}, id, label);
    };
    engine->AddPluginCommand(std::move(command));
    return 0;
}

// Records a panel on the loading plug-in. The draw function's reference is kept twice: in the
// plug-in's list of references and in the panel itself.
int PluginPanelFunction(lua_State* state)
{
    LoadedPlugin& plugin = LoadingPlugin(state, "panel");
    CheckTable(state, 1, "panel");
    const std::string title = FieldText(state, 1, "title", true);
    const int draw = FieldFunction(state, "draw");
    plugin.references.push_back(draw);
    plugin.panels.push_back(PluginPanel { title, draw, true, {} });
    return 0;
}

// Turns one item of a command's settings table into a parameter. Its name is required; a type that
// is missing or not one of the four tested here makes a text setting. Each field read is popped
// again, so the stack ends as it began.
cmd::Param ReadSetting(lua_State* state, int item)
{
    cmd::Param param;
    param.name = FieldText(state, item, "name", true);
    param.description = FieldText(state, item, "help", false);
    const std::string type = FieldText(state, item, "type", false);
    param.kind = type == "int" ? cmd::kWholeNumber
        : type == "number"     ? cmd::kNumber
        : type == "bool"       ? cmd::kTrueFalse
        : type == "choice"     ? cmd::kChoice
                               : cmd::kText;
    lua_getfield(state, item, "default");
    // Booleans need their own branch because TextOf refuses them. A default of false becomes the
    // text "false", which still counts as a default; a missing one leaves the text empty, which
    // SettingsValue takes as no default.
    if (lua_type(state, -1) == LUA_TBOOLEAN)
        param.defaultValue = lua_toboolean(state, -1) ? "true" : "false";
    else
        (void)TextOf(state, -1, param.defaultValue);
    lua_pop(state, 1);
    lua_getfield(state, item, "min");
    // A bound that is absent or not a number becomes the constant for no limit.
    param.minimum = lua_isnumber(state, -1) ? lua_tonumber(state, -1) : cmd::kNoMinimum;
    lua_pop(state, 1);
    lua_getfield(state, item, "max");
    param.maximum = lua_isnumber(state, -1) ? lua_tonumber(state, -1) : cmd::kNoMaximum;
    lua_pop(state, 1);
    lua_getfield(state, item, "required");
    // Lua truth applies: nil and false mean optional, and anything else, 0 included, means
    // required.
    param.required = lua_toboolean(state, -1) != 0;
    lua_pop(state, 1);
    lua_getfield(state, item, "choices");
    if (lua_type(state, -1) == LUA_TTABLE)
        param.choices = TextItems(state, lua_gettop(state));
    lua_pop(state, 1);
    return param;
}

// The settings as the run function gets them: one member per setting given or with a default.
Value SettingsValue(const std::vector<cmd::Param>& params, const cmd::Args& args)
{
    Value settings;
    settings.kind = Value::kFields;
    for (const cmd::Param& param : params) {
        const std::string value = args.Get(param.name);
        // A setting neither given nor defaulted gets no member at all, so the run function can
        // tell it from one that was set.
        if (!args.Given(param.name) && param.defaultValue.empty())
            continue;
        // The command holds its values as text, so they are converted by kind here: "5" reaches
        // the run function as the number 5 for a number setting, but as the text "5" for a text or
        // choice setting.
        if (param.kind == cmd::kWholeNumber || param.kind == cmd::kNumber)
            settings.Set(param.name, Value::Number(std::strtod(value.c_str(), nullptr)));
        else if (param.kind == cmd::kTrueFalse)
            settings.Set(param.name, Value::Boolean(args.Flag(param.name)));
        else
            settings.Set(param.name, Value::Text(value));
    }
    return settings;
}

// Registers a command with settings. It reads the whole table first, then takes the run reference,
// checks the name and adds the command, so a bad field raises an error before anything is
// registered.
int PluginCommand(lua_State* state)
{
    Engine* engine = EngineOf(state);
    LoadedPlugin& plugin = LoadingPlugin(state, "command");
    CheckTable(state, 1, "command");
    const std::string given = FieldText(state, 1, "name", true);
    const std::string word = CommandWord(given);
    std::string title = FieldText(state, 1, "title", false);
    // Without a title, the cleaned word stands in: the name "Show All" gives the title "show_all".
    if (title.empty())
        title = word;
    const std::string help = FieldText(state, 1, "help", false);
    std::vector<cmd::Param> params;
    lua_getfield(state, 1, "settings");
    if (lua_type(state, -1) == LUA_TTABLE) {
        // The absolute position of the list stays valid while items are pushed above it.
        const int list = lua_gettop(state);
        for (int i = 1;; ++i) {
            lua_rawgeti(state, list, i);
            if (lua_type(state, -1) != LUA_TTABLE) {
                lua_pop(state, 1);
                break;
            }
            params.push_back(ReadSetting(state, lua_gettop(state)));
            lua_pop(state, 1);
        }
    }
    // Pops the settings value whatever its type was; a value that isn't a table simply gives a
    // command without settings.
    lua_pop(state, 1);
    const int run = FieldFunction(state, "run");
    plugin.references.push_back(run);
    const std::string name = "plugin." + CommandWord(plugin.manifest.id) + "_" + word;
    CheckOwnName(state, engine, plugin, name);

    cmd::Command command;
    command.name = name;
    command.title = title;
    command.help = help.empty() ? plugin.manifest.name + ": " + title + "." : help;
    command.params = params;
    command.recordable = true;
    // The handler keeps its own copy of the parameters, because SettingsValue needs their kinds
    // and defaults on each later run.
    command.handler = [engine, run, id = plugin.manifest.id, title, params](const cmd::Args& args) {
        return CallRun(engine, run, { SettingsValue(params, args) }, id, title);
    };
    engine->AddPluginCommand(std::move(command));
    return 0;
}

// --- ui ------------------------------------------------------------------------------------

std::string ValueText(lua_State* state, int index)
{
    switch (lua_type(state, index)) {
    case LUA_TNONE:
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(state, index) ? "true" : "false";
    case LUA_TNUMBER: return luau::LuauNumberText(lua_tonumber(state, index));
    case LUA_TSTRING: {
        size_t size = 0;
        const char* data = lua_tolstring(state, index, &size);
        return std::string(data, size);
    }
    default: {
        // Tables and the rest as tostring gives them (a __tostring included).
        lua_getglobal(state, "tostring");
        lua_pushvalue(state, index);
        lua_call(state, 1, 1);
        std::string text;
        if (lua_type(state, -1) == LUA_TSTRING)
            text = lua_tostring(state, -1);
        lua_pop(state, 1);
        return text;
    }
    }
}

// The text is made before the panel is asked for, so a __tostring function runs first.
int UiText(lua_State* state)
{
    const std::string text = ValueText(state, 1);
    PanelUi(state).Text(text);
    return 0;
}

int UiHeading(lua_State* state)
{
    const std::string label = Label(state, 1, "heading");
    PanelUi(state).Heading(label);
    return 0;
}

int UiButton(lua_State* state)
{
    const std::string label = Label(state, 1, "button");
    lua_pushboolean(state, PanelUi(state).Button(label));
    return 1;
}

// The script holds the state: it passes the current value and gets back the value after drawing. A
// missing or nil value counts as false.
int UiCheckbox(lua_State* state)
{
    const std::string label = Label(state, 1, "checkbox");
    bool value = lua_toboolean(state, 2) != 0;
    PanelUi(state).Checkbox(label, value);
    lua_pushboolean(state, value);
    return 1;
}

// Shared by ui.slider and ui.slider_int; the function name is passed in so that argument errors
// name the one the script called.
int Slider(lua_State* state, const char* function, bool whole)
{
    const std::string label = Label(state, 1, function);
    double value = NumberArgument(state, 2, function);
    const double minimum = NumberArgument(state, 3, function);
    const double maximum = NumberArgument(state, 4, function);
    PanelUi(state).Slider(label, value, minimum, maximum, whole);
    // A whole slider gives a whole number back, even untouched.
    lua_pushnumber(state, whole ? double(ClampToInt32(value)) : value);
    return 1;
}

int UiSlider(lua_State* state)
{
    return Slider(state, "slider", false);
}

int UiSliderInt(lua_State* state)
{
    return Slider(state, "slider_int", true);
}

int UiInput(lua_State* state)
{
    const std::string label = Label(state, 1, "input");
    std::string text;
    // A missing or nil text starts the field empty. Unlike a label, a number is refused here.
    if (!lua_isnoneornil(state, 2)) {
        if (lua_type(state, 2) != LUA_TSTRING)
            ArgumentError(state, 2, "input", "string");
        size_t size = 0;
        const char* data = lua_tolstring(state, 2, &size);
        text.assign(data, size);
    }
    PanelUi(state).Input(label, text);
    lua_pushlstring(state, text.data(), text.size());
    return 1;
}

int UiChoice(lua_State* state)
{
    const std::string label = Label(state, 1, "choice");
    const double number = NumberArgument(state, 2, "choice");
    CheckTable(state, 3, "choice");
    const std::vector<std::string> choices = TextItems(state, 3);
    std::int32_t index = ClampToInt32(number);
    // Lua counts choices from 1 and the panel from 0, so 3 goes in as 2 and comes back as 3. The
    // smallest 32-bit value is left as it is, because subtracting 1 would overflow.
    index = index == INT32_MIN ? index : index - 1;
    PanelUi(state).Choice(label, index, choices);
    // The addition is done in double, so it can't overflow a 32-bit integer.
    lua_pushnumber(state, double(index) + 1);
    return 1;
}

int UiSeparator(lua_State* state)
{
    PanelUi(state).Separator();
    return 0;
}

int UiSameLine(lua_State* state)
{
    PanelUi(state).SameLine();
    return 0;
}

}

// Makes the word used in command names: ASCII letters in lower case and digits stay, and each run
// of other bytes becomes one underscore, with none at the start or end. "  Show -- All!" gives
// "show_all". Different texts can give the same word, which is why CheckOwnName exists.
std::string CommandWord(std::string_view text)
{
    std::string word;
    for (char c : text) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum)
            word += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        else if (!word.empty() && word.back() != '_')
            word += '_';
    }
    while (!word.empty() && word.back() == '_')
        word.pop_back();
    // A text without ASCII letters or digits gives "item", so the name never ends in an empty
    // word.
    return word.empty() ? "item" : word;
}

// Reads a text or number field of the table at the index. A field that is missing, or of another
// type, reads as empty; when it is required, that raises an error.
std::string FieldText(lua_State* state, int index, const char* field, bool required)
{
    lua_getfield(state, index, field);
    std::string text;
    (void)TextOf(state, -1, text);
    lua_pop(state, 1);
    if (required && text.empty())
        RaiseError(state, std::string("plugin: \"") + field + "\" is needed");
    return text;
}

// Takes the function from argument 1 and keeps it in the registry, where the reference protects it
// from garbage collection. The caller must record the returned number so that it can be released.
int FieldFunction(lua_State* state, const char* field)
{
    lua_getfield(state, 1, field);
    if (lua_type(state, -1) != LUA_TFUNCTION) {
        lua_pop(state, 1);
        RaiseError(state, std::string("plugin: \"") + field + "\" must be a function");
    }
    // luaL_ref pops the function, so the stack is balanced without a lua_pop.
    return luaL_ref(state, LUA_REGISTRYINDEX);
}

// Gives the plug-in whose script is loading now. Outside loading there is none, so a run or draw
// function that calls plugin.menu then gets this error.
LoadedPlugin& LoadingPlugin(lua_State* state, const char* name)
{
    LoadedPlugin* plugin = EngineOf(state)->LoadingPlugin();
    if (!plugin)
        RaiseError(state, std::string("plugin.") + name + " only works while the plugin's main.luau is loading.");
    return *plugin;
}

// Expects the plugin table on top of the stack and leaves it there. Each function becomes a
// closure over the engine pointer, which EngineOf reads back.
void AddPluginFunctions(lua_State* state, Engine* engine)
{
    const struct {
        const char* name;
        lua_CFunction function;
    } members[] = { { "menu", PluginMenu }, { "panel", PluginPanelFunction }, { "command", PluginCommand } };
    for (const auto& member : members) {
        lua_pushlightuserdata(state, engine);
        lua_pushcclosure(state, member.function, 1);
        // The closure is on top here, so the table is at -2; setting the field pops the closure
        // again.
        lua_setfield(state, -2, member.name);
    }
}

// Leaves a new table on top of the stack for the caller to store, unlike AddPluginFunctions, which
// fills one that is already there.
void PushUiFunctions(lua_State* state, Engine* engine)
{
    const struct {
        const char* name;
        lua_CFunction function;
    } members[] = { { "text", UiText }, { "heading", UiHeading }, { "button", UiButton }, { "checkbox", UiCheckbox },
        { "slider", UiSlider }, { "slider_int", UiSliderInt }, { "input", UiInput }, { "choice", UiChoice },
        { "separator", UiSeparator }, { "same_line", UiSameLine } };
    lua_createtable(state, 0, int(sizeof members / sizeof members[0]));
    for (const auto& member : members) {
        lua_pushlightuserdata(state, engine);
        lua_pushcclosure(state, member.function, 1);
        lua_setfield(state, -2, member.name);
    }
}

}
