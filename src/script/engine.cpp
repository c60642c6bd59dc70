// The script host. How a run goes:
//
//   Run(source, name, seconds)
//   | refuse while a run is in progress
//   | StopOwner("script:" name)      - a new run replaces what the last one left running
//   | thread of the main state, LoadLuau into it: a fresh environment (read-only libraries
//   |   and the `report` table, InstallReport) and the translated script
//   | run start sink, registry nesting raised (no macro recording), lua_resume
//   | ticks and the matcher call Check(): the time limit, the stop check; once stopping, every
//   |   later check and every pcall passes the stop on, so no script outlives its limit
//   | full collection; a failed run stops everything its owner left running
//
// Memory: the state's allocator refuses to hold more than the cap, and Luau code meets "not
// enough memory" as an error like any other.

#include "script/engine.h"

#include "commands/command_line.h"
#include "commands/registry.h"
#include "script/number_text.h"
#include "script/plugin_api.h"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qm::script {

// The debugger's (script/debugger.cpp): turns the line hook on for the pause key.
void ArmPauseHook(lua_State* thread);

namespace {

// Both are fields of the Lua registry. The first holds the engine's address for Of(); the second
// holds the `ui` table that CallFunction puts before a panel's arguments. Both go when Reset
// closes the state: Reset writes the first again, the next plug-in load the second.
const char* const kEngineKey = "qm.script.engine";
const char* const kUiKey = "qm.script.plugin_ui";

// Room above the cap for the engine's own work around a run (threads, the environment, the
// traceback of a run that failed for want of memory), which meets no protected call.
constexpr size_t kHeadroom = size_t(32) << 20;

// The CPU time of this thread: what a draw costs, whatever else the machine is doing.
double ThreadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Seconds on a clock that doesn't jump when the system time is set. Only differences between two
// readings mean anything; the run limits and the measured run time rest on it.
double SteadyNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A text shorter than the prefix is simply no match, because substr stops at the end of the text
// instead of failing.
bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The name people see: the owner after its first ":".
std::string OwnerName(const std::string& owner)
{
    // Only the first colon separates, so "script:a:b" gives "a:b". An owner without a colon is
    // returned whole.
    size_t colon = owner.find(':');
    return colon == std::string::npos ? owner : owner.substr(colon + 1);
}

// The label handed to the work sinks: "plugin:x" becomes "Plugin: x", and whatever else owns
// something becomes "Script: " and its name.
std::string LabelOf(const std::string& owner)
{
    return (StartsWith(owner, "plugin:") ? "Plugin: " : "Script: ") + OwnerName(owner);
}

// The pattern rule behind StopOwner. An empty pattern or a bare "script:" stands for all scripts
// together and leaves plug-ins alone; a longer pattern must equal the owner exactly. A run with an
// empty name therefore has the owner "script:" and stops what every script left behind.
bool OwnerMatches(const std::string& pattern, const std::string& owner)
{
    if (pattern.empty() || pattern == "script:")
        return StartsWith(owner, "script:");
    return owner == pattern;
}

// The error value on top of a thread as text, without calling any metamethod of it.
std::string ErrorText(lua_State* thread, const char* fallback)
{
    // Tables and other values fall through to the fallback, as turning them into text could run a
    // script's __tostring. A number is converted in place on the thread's stack, which does no
    // harm to a thread that has ended.
    if (lua_gettop(thread) > 0 && (lua_type(thread, -1) == LUA_TSTRING || lua_type(thread, -1) == LUA_TNUMBER)) {
        size_t size = 0;
        const char* text = lua_tolstring(thread, -1, &size);
        // The size is passed along so that text with zero bytes in it isn't cut short. An empty
        // message counts as none and gives the fallback.
        if (size > 0)
            return std::string(text, size);
    }
    return fallback;
}

std::string LineAndMessage(const std::string& text)
{
    std::int32_t line = 0;
    std::string message;
    SplitError(text, line, message);
    return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

// Each C function registered here carries the engine as its first upvalue; a new one must be
// pushed the same way, with any further upvalues after it.
Engine* EngineOf(lua_State* state)
{
    return static_cast<Engine*>(lua_touserdata(state, lua_upvalueindex(1)));
}

// Luau's wording of argument errors.
void CheckArgument(lua_State* state, int n, int type, const char* function)
{
    // The type must match exactly: Lua's usual conversion between numbers and strings isn't
    // accepted, so a number where a name belongs is an error.
    if (lua_type(state, n) == type)
        return;
    const std::string expected = lua_typename(state, type);
    // An argument left out and a nil that was passed are told apart: run() is "missing", run(nil)
    // is "invalid ... got nil".
    if (lua_isnone(state, n))
        RaiseError(state, "missing argument #" + std::to_string(n) + " to '" + function + "' (" + expected + " expected)");
    RaiseError(state, "invalid argument #" + std::to_string(n) + " to '" + function + "' (" + expected +
            " expected, got " + luaL_typename(state, n) + ")");
}

// Gives the end of an error message, with its leading space, or nothing when no candidate is close
// enough. Callers can append it without a test.
std::string Suggestion(std::string_view prefix, std::string_view name, const std::vector<std::string>& candidates)
{
    std::string close = cmd::ClosestName(name, candidates);
    return close.empty() ? std::string() : " Did you mean " + std::string(prefix) + close + "?";
}

// The distinct first parts of the command names, in the order the registry holds them. A name
// without a "." counts whole, since find gives npos and substr then takes everything.
std::vector<std::string> Groups(const cmd::Registry* registry)
{
    std::vector<std::string> groups;
    if (!registry)
        return groups;
    for (const cmd::Command& command : registry->commands) {
        std::string group = command.name.substr(0, command.name.find('.'));
        if (std::find(groups.begin(), groups.end(), group) == groups.end())
            groups.push_back(group);
    }
    return groups;
}

// --- Command calls -----------------------------------------------------------------------

int RunNamed(lua_State* state, Engine* engine, const std::string& name, int settingsIndex, bool tryOnly)
{
    // A command may run scripts' handlers again (a plug-in's command calls its function).
    luau::CheckCStack(state, &engine->Library());
    cmd::SettingMap settings;
    std::string error;
    // Settings that can't be read are the caller's mistake. In the trying form they come back as
    // false and a text, the same shape as a command that failed, so a script needs only one test.
    if (!ReadSettings(state, settingsIndex, settings, error)) {
        if (tryOnly) {
            lua_pushboolean(state, 0);
            const std::string text = name + ": " + error;
            lua_pushlstring(state, text.data(), text.size());
            return 2;
        }
        RaiseError(state, name + ": " + error);
    }
    if (!engine->registry)
        RaiseError(state, "there are no commands to run");
    const cmd::Result result = engine->registry->Run(name, settings);
    // The trying form returns two values, success and message, and doesn't raise when the command
    // fails. The plain form returns the message alone and turns a failure into a Lua error.
    if (tryOnly) {
        lua_pushboolean(state, result.ok);
        lua_pushlstring(state, result.message.data(), result.message.size());
        return 2;
    }
    if (!result.ok)
        RaiseError(state, result.message);
    lua_pushlstring(state, result.message.data(), result.message.size());
    return 1;
}

// The closure GroupLookup makes for one command. The full name is its second upvalue and the
// settings are the first argument, where `run` and `try` take the name first and the settings
// second.
int CommandCall(lua_State* state)
{
    size_t size = 0;
    const char* text = lua_tolstring(state, lua_upvalueindex(2), &size);
    return RunNamed(state, EngineOf(state), std::string(text, size), 1, false);
}

int ReportRun(lua_State* state)
{
    CheckArgument(state, 1, LUA_TSTRING, "run");
    return RunNamed(state, EngineOf(state), lua_tostring(state, 1), 2, false);
}

int ReportTry(lua_State* state)
{
    CheckArgument(state, 1, LUA_TSTRING, "try");
    return RunNamed(state, EngineOf(state), lua_tostring(state, 1), 2, true);
}

// Whether some registered command's name, up to its first ".", is the key.
bool IsGroup(const cmd::Registry* registry, std::string_view key)
{
    if (!registry)
        return false;
    for (const cmd::Command& command : registry->commands) {
        const std::string_view name = command.name;
        if (name.substr(0, name.find('.')) == key)
            return true;
    }
    return false;
}

// report.<group>.<key>: upvalues the engine, the group's name and the table of the closures
// made so far. Each access asks the registry again, so a command added or removed since is
// found or missed.
int GroupLookup(lua_State* state)
{
    if (lua_type(state, 2) != LUA_TSTRING) {
        lua_pushnil(state);
        return 1;
    }
    Engine* engine = EngineOf(state);
    size_t groupSize = 0;
    const char* groupText = lua_tolstring(state, lua_upvalueindex(2), &groupSize);
    size_t keySize = 0;
    const char* keyText = lua_tolstring(state, 2, &keySize);
    // Built from the sizes, not from zero-terminated text: the group "a" and the key "b" reserve 3
    // bytes and give "a.b".
    std::string name;
    name.reserve(groupSize + 1 + keySize);
    name.append(groupText, groupSize).append(1, '.').append(keyText, keySize);
    // The registry is asked before the closures made so far, so a closure kept for a command that
    // has since been removed isn't handed out again.
    if (engine->registry && engine->registry->Find(name)) {
        lua_pushvalue(state, 2);
        lua_rawget(state, lua_upvalueindex(3));
        if (lua_isfunction(state, -1))
            return 1;
        lua_pop(state, 1);
        lua_pushlightuserdata(state, engine);
        lua_pushlstring(state, name.data(), name.size());
        lua_pushcclosure(state, CommandCall, 2);
        // The key and a second copy of the closure are pushed for rawset, which pops both and
        // leaves the first closure on top as the result. Asking for the same command again then
        // gives the same function.
        lua_pushvalue(state, 2);
        lua_pushvalue(state, -2);
        lua_rawset(state, lua_upvalueindex(3));
        return 1;
    }
    const std::string group(groupText, groupSize);
    const std::string key(keyText, keySize);
    std::vector<std::string> actions;
    if (engine->registry) {
        // Reached only when the command doesn't exist: the actions of this group, without the
        // group's name, become the candidates for the suggestion.
        for (const cmd::Command& command : engine->registry->commands) {
            if (StartsWith(command.name, group + "."))
                actions.push_back(command.name.substr(group.size() + 1));
        }
    }
    const std::string prefix = engine->moduleName + "." + group + ".";
    RaiseError(state, "There's no command " + prefix + key + "." + Suggestion(prefix, key, actions));
}

// report.<key>: upvalues the engine and the table of the group tables made so far.
int GroupsLookup(lua_State* state)
{
    if (lua_type(state, 2) != LUA_TSTRING) {
        lua_pushnil(state);
        return 1;
    }
    Engine* engine = EngineOf(state);
    size_t keySize = 0;
    const char* keyText = lua_tolstring(state, 2, &keySize);
    // Lua calls __index only for keys the table lacks, so `run`, `try` and the helpers win over a
    // group of commands with the same name.
    if (IsGroup(engine->registry, std::string_view(keyText, keySize))) {
        lua_pushvalue(state, 2);
        lua_rawget(state, lua_upvalueindex(2));
        if (lua_istable(state, -1))
            return 1;
        lua_pop(state, 1);
        // A group is an empty table whose metatable does all the work. It must stay empty, because
        // a field stored in it would be found without asking the registry.
        lua_newtable(state);
        lua_createtable(state, 0, 1);
        lua_pushlightuserdata(state, engine);
        lua_pushvalue(state, 2);
        lua_newtable(state); // the group's closures
        lua_pushcclosure(state, GroupLookup, 3);
        lua_setfield(state, -2, "__index");
        lua_setmetatable(state, -2);
        lua_pushvalue(state, 2);
        lua_pushvalue(state, -2);
        lua_rawset(state, lua_upvalueindex(2));
        return 1;
    }
    const std::string key(keyText, keySize);
    // Groups and helpers are both candidates, as both are reached directly under the module's
    // name.
    std::vector<std::string> names = Groups(engine->registry);
    for (const Helper& helper : engine->helpers)
        names.push_back(helper.name);
    const std::string prefix = engine->moduleName + ".";
    RaiseError(state, "There's no " + prefix + key + "." + Suggestion(prefix, key, names));
}

// Calls a helper by its place in the list, the second upvalue. The arguments are converted to
// Values and the result back, so the helper's own function never sees the Lua stack.
int HelperCall(lua_State* state)
{
    Engine* engine = EngineOf(state);
    luau::CheckCStack(state, &engine->Library());
    // The place stays right while the state lives: AddHelper replaces an entry where it stands or
    // appends, so a helper replaced later is also what existing closures call.
    const size_t index = static_cast<size_t>(lua_tointeger(state, lua_upvalueindex(2)));
    std::vector<Value> arguments;
    const int count = lua_gettop(state);
    arguments.reserve(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i)
        arguments.push_back(ToValue(state, i, 0));
    Value result;
    std::string error;
    if (!engine->CallHelper(index, arguments, result, error))
        RaiseError(state, error);
    PushValue(state, result);
    return 1;
}

// --- Events and tasks --------------------------------------------------------------------

int ReportOn(lua_State* state)
{
    Engine* engine = EngineOf(state);
    CheckArgument(state, 1, LUA_TSTRING, "on");
    const std::string event = lua_tostring(state, 1);
    // The name is checked before the function, so a misspelt event is reported with a suggestion
    // even when the second argument is wrong as well.
    const std::vector<std::string>& events = EventNames();
    if (std::find(events.begin(), events.end(), event) == events.end())
        RaiseError(state, "There's no " + event + " event." + Suggestion("", event, events));
    CheckArgument(state, 2, LUA_TFUNCTION, "on");
    lua_pushvalue(state, 2);
    // luaL_ref pops the copy and keeps the function from being collected. The engine owns the
    // reference from here and gives it back through ReleaseRef.
    const int reference = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pushinteger(state, engine->AddHandler(event, reference));
    return 1;
}

// As `on` of the main table, but only during loading. AddHandler enters the reference in the
// plug-in's record just at that time, and DropPlugin releases it from there.
int PluginOn(lua_State* state)
{
    Engine* engine = EngineOf(state);
    if (!engine->LoadingPlugin())
        RaiseError(state, "plugin.on only works while the plugin's main.luau is loading.");
    return ReportOn(state);
}

int ReportOff(lua_State* state)
{
    Engine* engine = EngineOf(state);
    CheckArgument(state, 1, LUA_TNUMBER, "off");
    // Clamped because converting a double outside the range of an int32 is undefined in C++. An id
    // that matches nothing, or belongs to another owner, gives false.
    const std::int32_t id = ClampToInt32(lua_tonumber(state, 1));
    lua_pushboolean(state, engine->RemoveHandler(id, engine->OwnerOrScript()));
    return 1;
}

// Makes a task but doesn't run it: its wake time is the present, so a later StepTasks starts it.
// Returns the task's id.
int ReportSpawn(lua_State* state)
{
    Engine* engine = EngineOf(state);
    CheckArgument(state, 1, LUA_TFUNCTION, "spawn");
    const int count = lua_gettop(state);
    lua_State* thread = lua_newthread(state);
    // Taken before the arguments are pushed: luaL_ref pops the new thread, leaving the stack with
    // exactly the caller's values, and keeps the thread from being collected while it waits.
    const int reference = luaL_ref(state, LUA_REGISTRYINDEX);
    for (int i = 1; i <= count; ++i)
        lua_pushvalue(state, i);
    // The function goes over with its arguments, as lua_resume wants it below them. For spawn(f,
    // 1, 2) the count is 3, three values move, and the task records 2 arguments.
    lua_xmove(state, thread, count);
    lua_pushinteger(state, engine->AddTask(thread, reference, count - 1));
    return 1;
}

int ReportWait(lua_State* state)
{
    Engine* engine = EngineOf(state);
    double seconds = 0;
    if (!lua_isnoneornil(state, 1)) {
        CheckArgument(state, 1, LUA_TNUMBER, "wait");
        seconds = lua_tonumber(state, 1);
    }
    // The task is found by its own thread, so waiting inside a coroutine that a task created isn't
    // possible either: that coroutine is another thread.
    Task* task = engine->FindTask(state);
    if (!task) {
        const std::string& module = engine->moduleName;
        RaiseError(state, module + ".wait only works inside a task: start one with " + module +
                ".spawn(function() ... end).");
    }
    // Set before the yield, because StepTasks looks at the wake time once the thread has given
    // way. Zero, negative and NaN all fail the comparison and mean the next step.
    task->wakeTime = engine->Now() + (seconds > 0 ? seconds : 0);
    return lua_yield(state, 0);
}

int ReportStop(lua_State* state)
{
    Engine* engine = EngineOf(state);
    // Called from inside the owner's own work, so its stop handlers run nested and the thread
    // references are put off until that work ends. The running function carries on after this
    // call.
    engine->StopOwner(engine->OwnerOrScript());
    return 0;
}

// Whether the caller's owner still has a handler or a task. After `stop` it gives false, by which
// a loop in a task can tell that it should end.
int ReportLive(lua_State* state)
{
    Engine* engine = EngineOf(state);
    const std::vector<std::string> owners = engine->LiveOwners();
    lua_pushboolean(state, std::find(owners.begin(), owners.end(), engine->OwnerOrScript()) != owners.end());
    return 1;
}

}

// The events `on` accepts; RaiseEvent itself doesn't check its name against them. "stop" is
// special: StopOwner calls its handlers, and it does so after taking them off the list.
const std::vector<std::string>& EventNames()
{
    static const std::vector<std::string> names = { "frame", "key", "pupil", "section", "class", "change", "saved",
        "stop" };
    return names;
}

void SplitError(std::string_view text, std::int32_t& line, std::string& message)
{
    for (size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
        size_t digits = colon + 1;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        if (digits > colon + 1 && digits < text.size() && text[digits] == ':') {
            // Summed as a double so that a long row of digits can't overflow; the clamp then
            // brings it into range.
            double value = 0;
            for (size_t i = colon + 1; i < digits; ++i)
                value = value * 10 + (text[i] - '0');
            line = ClampToInt32(value);
            size_t start = digits + 1;
            while (start < text.size() && text[start] == ' ')
                ++start;
            message = std::string(text.substr(start));
            return;
        }
    }
    line = 0;
    message = std::string(text);
}

std::string Version()
{
    return "0.742";
}

std::string VersionText(bool native)
{
    return "Luau " + Version() + ", run by LuaJIT 2.1" + (native ? ", native code" : "");
}

// Asked once, on a state made only for this: luaJIT_setmode returns 0 when the compiler can't be
// turned on. The answer is kept for the life of the process.
bool NativeSupported()
{
    static const bool supported = [] {
        lua_State* probe = luaL_newstate();
        if (!probe)
            return false;
        const bool on = luaJIT_setmode(probe, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON) != 0;
        lua_close(probe);
        return on;
    }();
    return supported;
}

Engine::Engine(cmd::Registry* registry, std::string moduleName)
    : registry(registry)
    , moduleName(std::move(moduleName))
{
}

Engine::~Engine()
{
    // The plug-ins' commands call into this engine: they go with it.
    for (const LoadedPlugin& plugin : m_plugins) {
        for (const std::string& name : plugin.commands) {
            if (registry)
                registry->Remove(name);
        }
    }
    // Closed last, and before the members go: lua_close frees its blocks through Allocate, which
    // writes to m_memory.
    if (m_state)
        lua_close(m_state);
}

// Finds the engine from a bare state where no upvalue holds it. It works on any thread of the
// state, as they share one registry.
Engine* Engine::Of(lua_State* state)
{
    lua_getfield(state, LUA_REGISTRYINDEX, kEngineKey);
    Engine* engine = static_cast<Engine*>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    return engine;
}

void* Engine::Allocate(void* user, void* block, size_t oldSize, size_t newSize)
{
    Memory* memory = static_cast<Memory*>(user);
    // Without a block there is nothing to subtract, so the old size counts only when a block comes
    // with it.
    const size_t old = block ? oldSize : 0;
    if (newSize == 0) {
        std::free(block);
        memory->used -= old;
        return nullptr;
    }
    // Only growth can be refused. Shrinking has to succeed, as Lua relies on it, even when use
    // already lies above a cap that Resume has just lowered. With 90 used and a cap of 100,
    // growing a block from 10 to 30 gives 90 - 10 + 30 = 110 and is refused; the old block stays
    // valid.
    if (newSize > old && memory->used - old + newSize > memory->cap)
        return nullptr;
    void* grown = std::realloc(block, newSize);
    if (!grown)
        return nullptr;
    // Counted only after realloc has succeeded, so a refusal leaves the sum as it was.
    memory->used = memory->used - old + newSize;
    return grown;
}

// Starts over with an empty state: plug-ins, handlers, tasks and put-off references are forgotten,
// and no stop handlers are called. The helpers stay. Ids go on counting, so an id from before the
// reset can't match a new handler or task.
void Engine::Reset()
{
    // The fast-flag step of the Luau build has nothing to do here: the front end is ours and
    // has no flags.
    // The state goes, and with it the debugged thread and the references that kept it.
    ClearDebugState();
    // The commands leave the registry while the plug-in records still name them; after the clear
    // nobody would know which ones to remove.
    for (const LoadedPlugin& plugin : m_plugins) {
        for (const std::string& name : plugin.commands) {
            if (registry)
                registry->Remove(name);
        }
    }
    m_plugins.clear();
    m_loadingPlugin = -1;
    m_handlers.clear();
    m_tasks.clear();
    // These numbers belong to the registry about to be closed. Kept, they could release unrelated
    // entries of the new one.
    m_deferred.clear();
    if (m_state) {
        lua_close(m_state);
        m_state = nullptr;
    }
    m_memory.used = 0;
    // The engine's own work gets the headroom; Resume lowers the cap to memoryCap for as long as a
    // script runs.
    m_memory.cap = memoryCap + kHeadroom;
    m_state = lua_newstate(Allocate, &m_memory);
    // The state stays null when memory is short, so whoever calls Reset has to test m_state
    // afterwards.
    if (!m_state)
        return;
    lua_pushlightuserdata(m_state, this);
    lua_setfield(m_state, LUA_REGISTRYINDEX, kEngineKey);
    // The full libraries stay in the main state's own globals, which only the library's
    // prelude reads; scripts see the environment it makes.
    luaL_openlibs(m_state);
    // The debugger may pause inside these (LuaJIT yields across them), and no other C function.
    lua_getglobal(m_state, "pcall");
    lua_setfield(m_state, LUA_REGISTRYINDEX, "qm.debug.pcall");
    lua_getglobal(m_state, "xpcall");
    lua_setfield(m_state, LUA_REGISTRYINDEX, "qm.debug.xpcall");
    // A fresh state with its libraries open has the compiler on. The flag must say so first, or
    // SetJit would take turning it off for no change and return.
    m_jitOn = true;
    SetJit(native && NativeSupported());
    // Helpers added later aren't members of the table until the next reset, as InstallReport stops
    // at this count.
    m_helpersAtReset = helpers.size();
    m_library.tickInterval = 1024;
    m_library.print = [this](std::string_view line) {
        if (print)
            print(std::string(line));
    };
    // The library's way back into the engine: Check is asked as the script ticks, `stopped` tells
    // whether the stop is under way, and `extend` adds the module's table to each new environment.
    // The lambdas hold `this`, so the engine must stay at its address.
    m_library.check = [this] { return Check(); };
    m_library.stopped = [this] { return m_running && m_stopping; };
    m_library.extend = [this](lua_State* state, int env, int runtime) { InstallReport(state, env, runtime); };
}

// A helper with a known name is replaced in its place, which keeps the indices held by existing
// closures right.
void Engine::AddHelper(Helper helper)
{
    for (Helper& each : helpers) {
        if (each.name == helper.name) {
            each.signature = std::move(helper.signature);
            each.description = std::move(helper.description);
            each.function = std::move(helper.function);
            return;
        }
    }
    helpers.push_back(std::move(helper));
}

void Engine::SetJit(bool on)
{
    if (!m_state || on == m_jitOn)
        return;
    if (on) {
        luaJIT_setmode(m_state, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
    } else {
        // Turning the compiler off only prevents new traces. The flush also throws away those
        // already made, so that the code really is interpreted.
        luaJIT_setmode(m_state, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
        luaJIT_setmode(m_state, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);
    }
    m_jitOn = on;
}

// Called through the library's `extend` for each environment. `env` and `runtime` are used after
// more values have been pushed, so they must be indices that don't shift with the top of the
// stack.
void Engine::InstallReport(lua_State* state, int env, int runtime)
{
    // The members scripts call: run, try, the events' and tasks' functions, the helpers known
    // at the last reset; whatever else is asked of the table is a group of commands.
    lua_newtable(state);
    const struct {
        const char* name;
        lua_CFunction function;
    } members[] = { { "run", ReportRun }, { "try", ReportTry }, { "on", ReportOn }, { "off", ReportOff },
        { "spawn", ReportSpawn }, { "wait", ReportWait }, { "stop", ReportStop }, { "live", ReportLive } };
    for (const auto& member : members) {
        lua_pushlightuserdata(state, this);
        lua_pushcclosure(state, member.function, 1);
        lua_setfield(state, -2, member.name);
    }
    for (size_t i = 0; i < m_helpersAtReset && i < helpers.size(); ++i) {
        lua_pushlightuserdata(state, this);
        lua_pushinteger(state, static_cast<lua_Integer>(i));
        lua_pushcclosure(state, HelperCall, 2);
        lua_setfield(state, -2, helpers[i].name.c_str());
    }
    lua_createtable(state, 0, 1);
    lua_pushlightuserdata(state, this);
    lua_newtable(state); // the group tables
    lua_pushcclosure(state, GroupsLookup, 2);
    lua_setfield(state, -2, "__index");
    lua_setmetatable(state, -2);
    // Read-only, as the libraries are.
    lua_getfield(state, runtime, "protect");
    // The function has to lie below its argument for lua_call, so `protect` is moved under the
    // finished table. What it returns is stored in the environment in the table's stead.
    lua_insert(state, -2);
    lua_call(state, 1, 1);
    lua_setfield(state, env, moduleName.c_str());

    // A plug-in's main.luau also sees `plugin`: its id, its folder and what it may register.
    if (LoadedPlugin* plugin = LoadingPlugin()) {
        // Depends on LoadPlugin having set m_loadingPlugin before it calls LoadLuau; an ordinary
        // script's environment gets no `plugin`.
        lua_newtable(state);
        lua_pushlstring(state, plugin->manifest.id.data(), plugin->manifest.id.size());
        lua_setfield(state, -2, "id");
        lua_pushlstring(state, plugin->manifest.folder.data(), plugin->manifest.folder.size());
        lua_setfield(state, -2, "folder");
        lua_pushlightuserdata(state, this);
        lua_pushcclosure(state, PluginOn, 1);
        lua_setfield(state, -2, "on");
        AddPluginFunctions(state, this);
        lua_getfield(state, runtime, "protect");
        lua_insert(state, -2);
        lua_call(state, 1, 1);
        lua_setfield(state, env, "plugin");
        // The panels' `ui` table: made once for the state, read-only like the libraries.
        lua_getfield(state, LUA_REGISTRYINDEX, kUiKey);
        const bool made = !lua_isnil(state, -1);
        lua_pop(state, 1);
        if (!made) {
            lua_getfield(state, runtime, "protect");
            // `protect` was pushed first here, so the functions table lands on top of it and no
            // insert is needed.
            PushUiFunctions(state, this);
            lua_call(state, 1, 1);
            lua_setfield(state, LUA_REGISTRYINDEX, kUiKey);
        }
    }
}

// The clock of the tasks. A `clock` that is set decides when they wake, while the time limits
// always go by SteadyNow, so real time still bounds a task under a clock that stands still.
double Engine::Now() const
{
    return clock ? clock() : SteadyNow();
}

// Returns a reference, in the usual case to m_owner itself, so the text changes whenever m_owner
// does. Outside any run it is the pattern for all scripts.
const std::string& Engine::OwnerOrScript() const
{
    static const std::string script = "script:";
    return m_owner.empty() ? script : m_owner;
}

// Opens a time-limited stretch of running; the caller ends it by clearing m_running. It also
// clears an earlier stop, so a call made inside a run must not come through here, or it would wipe
// out a stop that is under way.
void Engine::BeginLimit(double seconds)
{
    // The C stack as the outermost call into Luau finds it.
    m_library.stackBase = static_cast<const char*>(__builtin_frame_address(0));
    m_running = true;
    m_stopping = false;
    m_interrupts = 0;
    m_limit = seconds;
    m_deadline = SteadyNow() + seconds;
}

bool Engine::Check()
{
    // Outside a run there is nothing to limit, and work such as a collection between runs isn't
    // stopped.
    if (!m_running)
        return true;
    ++m_interrupts;
    // Once stopping, the answer stays false without looking at the clock or the stop check again,
    // and the first message is kept.
    if (m_stopping)
        return false;
    // A limit of zero or less means no time limit; the stop check still applies.
    if (m_limit > 0 && SteadyNow() > m_deadline) {
        m_stopping = true;
        m_library.stopMessage = "The script took longer than " + NumberText(m_limit) + " seconds, so it was stopped.";
        return false;
    }
    if (stopCheck && stopCheck()) {
        m_stopping = true;
        m_library.stopMessage = "The script was stopped.";
        return false;
    }
    // The pause key, under the debugger: the line hook pauses at the next line it can.
    if (m_debugging && !m_paused && m_debugThread && pauseCheck && pauseCheck()) {
        m_pauseRequested = true;
        ArmPauseHook(m_debugThread);
    }
    return true;
}

// All script code the engine starts goes through here. The cap is saved and put back instead of
// being set to a fixed value, so a nested call returns to the outer script's cap and not to the
// engine's larger one.
int Engine::Resume(lua_State* thread, int arguments)
{
    // Scripts get the cap; what they leave behind when it stops them is collected after.
    const size_t outer = m_memory.cap;
    m_memory.cap = memoryCap;
    const int status = lua_resume(thread, arguments);
    m_memory.cap = outer;
    return status;
}

// Makes the state on first use and fills in the result when a run can't begin. A debugged script
// counts as running even while it is paused.
bool Engine::ReadyToRun(RunResult& result)
{
    if (!m_state)
        Reset();
    if (!m_state) {
        result.ok = false;
        result.message = "The script engine couldn't start: there isn't enough memory.";
        return false;
    }
    // m_running alone wouldn't do for the debugger, hence the second flag.
    if (m_running || m_debugging) {
        result.ok = false;
        result.message = "A script is already running.";
        return false;
    }
    return true;
}

// The registry reference keeps the thread alive, since luaL_ref takes it off the main stack. The
// caller must release it and must not use the thread afterwards.
int Engine::MakeThread(lua_State*& thread)
{
    thread = lua_newthread(m_state);
    return luaL_ref(m_state, LUA_REGISTRYINDEX);
}

RunResult Engine::Run(std::string_view source, const std::string& name, double seconds)
{
    RunResult result;
    if (!ReadyToRun(result))
        return result;
    const std::string owner = "script:" + name;
    // Before BeginLimit, so the stop handlers of the last run each get a limit of their own and
    // take nothing from this run's time.
    StopOwner(owner);
    const double started = SteadyNow();
    m_owner = owner;
    // The deadline is set before the script is loaded, so the time spent translating it counts as
    // well.
    BeginLimit(seconds);
    lua_State* thread = nullptr;
    const int threadRef = MakeThread(thread);
    std::string error;
    if (!luau::LoadLuau(thread, source, name, m_library, error)) {
        result.ok = false;
        SplitError(error.empty() ? "The script couldn't be read." : error, result.line, result.message);
    } else {
        // Set again for each run, because loading a plug-in turns the compiler off for the whole
        // state.
        SetJit(native && NativeSupported());
        if (runStart)
            runStart("Script: " + name);
        if (registry)
            ++registry->nesting;
        const int status = Resume(thread, 0);
        if (registry)
            --registry->nesting;
        if (runEnd)
            runEnd();
        if (status == LUA_YIELD) {
            result.ok = false;
            result.message = "Scripts can't yield (coroutine.yield) outside a coroutine.";
        } else if (status != 0) {
            // Text and traceback are read from the thread while its reference still holds it.
            result.ok = false;
            SplitError(ErrorText(thread, "The script failed."), result.line, result.message);
            result.stopped = m_stopping;
            // The trace of the failed thread is put on the main state's stack, which is why it is
            // read and popped there.
            luaL_traceback(m_state, thread, nullptr, 0);
            if (const char* trace = lua_tostring(m_state, -1))
                result.traceback = trace;
            lua_pop(m_state, 1);
        }
    }
    // First the reference goes, then the collection runs, so the finished thread and what only it
    // held are freed now.
    luaL_unref(m_state, LUA_REGISTRYINDEX, threadRef);
    m_running = false;
    lua_gc(m_state, LUA_GCCOLLECT, 0);
    m_owner.clear();
    // Needs m_running to be false already; otherwise it returns at once and the references stay.
    ReleaseDeferred();
    // After a failure, handlers and tasks the script had already set up are taken down. After
    // success they stay and keep the owner live.
    if (!result.ok)
        StopOwner(owner);
    result.seconds = SteadyNow() - started;
    return result;
}

// Calls a stored function on a thread of its own, as `owner`. Returns false with a reason in
// `error`, which stays empty when there is no state. The label goes to the event sinks or the run
// sinks, depending on `eventWork`; an empty label tells neither.
bool Engine::CallFunction(int reference, const std::vector<Value>& arguments, const std::string& owner,
    double seconds, const std::string& label, bool eventWork, bool withUi, Value* result, std::string& error)
{
    if (!m_state)
        return false;
    // Inside a run, as when a script calls `stop`, the call shares the outer limit and any stop
    // under way. The inner call must then leave m_running, the nesting and the put-off references
    // to the outer one.
    const bool nested = m_running;
    const std::string savedOwner = m_owner;
    lua_State* thread = nullptr;
    const int threadRef = MakeThread(thread);
    lua_rawgeti(thread, LUA_REGISTRYINDEX, reference);
    int count = static_cast<int>(arguments.size());
    if (withUi) {
        // The `ui` table goes in before the others and so is the function's first argument.
        lua_getfield(thread, LUA_REGISTRYINDEX, kUiKey);
        ++count;
    }
    for (const Value& value : arguments)
        PushValue(thread, value);
    m_owner = owner;
    if (!nested) {
        BeginLimit(seconds);
        if (registry)
            ++registry->nesting;
    }
    if (!label.empty()) {
        if (eventWork && eventWorkStart)
            eventWorkStart(label);
        else if (!eventWork && runStart)
            runStart(label);
    }
    const int status = Resume(thread, count);
    if (!label.empty()) {
        if (eventWork && eventWorkEnd)
            eventWorkEnd();
        else if (!eventWork && runEnd)
            runEnd();
    }
    if (!nested) {
        m_running = false;
        if (registry)
            --registry->nesting;
    }
    // More than tidiness: ReportStop hands StopOwner a reference to m_owner itself, and StopOwner
    // compares with it again after the stop handlers have run.
    m_owner = savedOwner;
    if (!nested)
        ReleaseDeferred();
    bool ok = false;
    if (status == LUA_YIELD) {
        error = "it waited, which only works inside a task (" + moduleName + ".spawn).";
    } else if (status == 0) {
        ok = true;
        // A function that returned nothing gives an empty Value.
        if (result)
            *result = lua_gettop(thread) > 0 ? ToValue(thread, -1, 0) : Value();
    } else {
        error = LineAndMessage(ErrorText(thread, "it failed"));
    }
    // Comes last, since the result and the error text are read from this thread.
    luaL_unref(m_state, LUA_REGISTRYINDEX, threadRef);
    return ok;
}

// Gives a reference back once nothing else needs it. It may be called during a run: the reference
// then waits for ReleaseDeferred.
void Engine::ReleaseRef(int reference)
{
    if (!m_state)
        return;
    // Handlers registered while a plug-in loads are listed in its record too. DropPlugin empties
    // that list first and then comes here, so each reference is released once.
    for (const LoadedPlugin& plugin : m_plugins) {
        if (std::find(plugin.references.begin(), plugin.references.end(), reference) != plugin.references.end())
            return; // the plug-in still holds it
    }
    // The reference may be the very thread or function that is running, and without it the
    // collector could take it away in mid-run.
    if (m_running) {
        m_deferred.push_back(reference);
        return;
    }
    // luaL_ref gives negative numbers for nil and for no reference; those hold nothing to release.
    if (reference > 0)
        luaL_unref(m_state, LUA_REGISTRYINDEX, reference);
}

void Engine::ReleaseDeferred()
{
    if (m_running || !m_state)
        return;
    std::vector<int> deferred;
    // The list is emptied by the swap, so no number can be released a second time after the
    // registry has given it out again.
    deferred.swap(m_deferred);
    for (int reference : deferred) {
        if (reference > 0)
            luaL_unref(m_state, LUA_REGISTRYINDEX, reference);
    }
}

// Enters a handler for the current owner and takes over the reference. Handlers and tasks draw
// their ids from one counter, so an id names just one of them.
std::int32_t Engine::AddHandler(const std::string& event, int reference)
{
    const std::int32_t id = m_nextId++;
    m_handlers.push_back(Handler { id, OwnerOrScript(), event, reference });
    if (LoadedPlugin* plugin = LoadingPlugin())
        plugin->references.push_back(reference);
    return id;
}

bool Engine::RemoveHandler(std::int32_t id, const std::string& owner)
{
    // Only the caller's own: ids are counted, and a script mustn't take away a plug-in's.
    auto found = std::find_if(m_handlers.begin(), m_handlers.end(),
        [&](const Handler& each) { return each.id == id && each.owner == owner; });
    if (found == m_handlers.end())
        return false;
    // Read before the erase, which makes the iterator useless.
    const int reference = found->function;
    m_handlers.erase(found);
    ReleaseRef(reference);
    return true;
}

std::int32_t Engine::AddTask(lua_State* thread, int threadRef, std::int32_t argumentCount)
{
    const std::int32_t id = m_nextId++;
    m_tasks.push_back(Task { id, OwnerOrScript(), thread, threadRef, argumentCount, false, Now() });
    return id;
}

Task* Engine::FindTask(lua_State* thread)
{
    for (Task& task : m_tasks) {
        if (task.thread == thread)
            return &task;
    }
    return nullptr;
}

bool Engine::HasHandler(const std::string& event) const
{
    return std::any_of(m_handlers.begin(), m_handlers.end(), [&](const Handler& each) { return each.event == event; });
}

// Calls the event's handlers in the order they were added and returns whether one of them returned
// true; the later ones are called all the same. During a run it does nothing, so an event caused
// by a script's own command doesn't run handlers inside that script.
bool Engine::RaiseEvent(const std::string& event, const std::vector<Value>& values)
{
    if (!m_state || m_running || m_debugging)
        return false;
    // Handlers may add or remove handlers, which would upset a loop over the list itself. One
    // added during the event waits for the next.
    std::vector<Handler> copies;
    for (const Handler& each : m_handlers) {
        if (each.event == event)
            copies.push_back(each);
    }
    bool handled = false;
    for (const Handler& copy : copies) {
        // An earlier handler, or the failure of one, may have taken this one away; its reference
        // may then be released already.
        const bool present = std::any_of(
            m_handlers.begin(), m_handlers.end(), [&](const Handler& each) { return each.id == copy.id; });
        if (!present)
            continue;
        Value result;
        std::string error;
        if (CallFunction(copy.function, values, copy.owner, 0.25, LabelOf(copy.owner), true, false, &result, error)) {
            if (result.kind == Value::kBoolean && result.boolean)
                handled = true;
        } else {
            // One failure stops all its owner has, so that owner's remaining handlers are passed
            // over by the test above.
            ReportFailure(copy.owner, error);
        }
    }
    return handled;
}

// Resumes once each task whose time has come, with a quarter of a second for each. It does nothing
// during a run or a debugging session.
void Engine::StepTasks()
{
    if (!m_state || m_running || m_debugging || m_tasks.empty())
        return;
    const double now = Now();
    // Ids, not pointers: a task may spawn or stop tasks, which moves the list. Tasks spawned
    // during this pass aren't in `due` and start in a later one.
    std::vector<std::int32_t> due;
    for (const Task& task : m_tasks) {
        if (task.wakeTime <= now && task.wakeTime >= 0)
            due.push_back(task.id);
    }
    auto find = [this](std::int32_t id) -> Task* {
        for (Task& task : m_tasks) {
            if (task.id == id)
                return &task;
        }
        return nullptr;
    };
    for (std::int32_t id : due) {
        Task* task = find(id);
        if (!task)
            continue;
        const bool wasStarted = task->started;
        // -1 means that no wake time is known. `wait` overwrites it, and if it is still there
        // after a yield, the task gave way without `wait`.
        task->wakeTime = -1;
        task->started = true;
        const std::string owner = task->owner;
        lua_State* thread = task->thread;
        // The arguments lie on the thread only before its first start. For spawn(f, 1, 2) the
        // first resume passes 2, and each later one passes 0, so `wait` returns nothing.
        const int arguments = wasStarted ? 0 : task->argumentCount;
        m_owner = owner;
        BeginLimit(0.25);
        if (registry)
            ++registry->nesting;
        if (eventWorkStart)
            eventWorkStart(LabelOf(owner));
        const int status = Resume(thread, arguments);
        if (eventWorkEnd)
            eventWorkEnd();
        if (registry)
            --registry->nesting;
        m_running = false;
        m_owner.clear();
        // Read before the deferred references go: one of them may be this task's own thread.
        const std::string error =
            status == 0 || status == LUA_YIELD ? std::string() : LineAndMessage(ErrorText(thread, "it failed"));
        ReleaseDeferred();

        // Looked up again, since the list may have moved; null when the task stopped its own
        // owner.
        task = find(id);
        if (status == LUA_YIELD) {
            if (task && task->wakeTime == -1)
                task->wakeTime = now;
            continue;
        }
        if (task) {
            const int reference = task->threadRef;
            // Erased before the reference is released, so the list never holds a thread that may
            // be collected.
            m_tasks.erase(m_tasks.begin() + (task - m_tasks.data()));
            ReleaseRef(reference);
        }
        if (status != 0)
            ReportFailure(owner, error);
    }
}

// Takes down the handlers and tasks of all owners the pattern matches, calling their "stop"
// handlers on the way.
void Engine::StopOwner(const std::string& owner)
{
    std::vector<Handler> stops;
    std::vector<int> references;
    for (const Handler& each : m_handlers) {
        if (OwnerMatches(owner, each.owner) && each.event == "stop")
            stops.push_back(each);
    }
    // remove_if asks about each handler exactly once, so each reference is noted once.
    auto handlerEnd = std::remove_if(m_handlers.begin(), m_handlers.end(), [&](const Handler& each) {
        if (!OwnerMatches(owner, each.owner))
            return false;
        references.push_back(each.function);
        return true;
    });
    // Before any stop handler runs: one that calls `stop` itself then finds no handlers to call,
    // and the two can't call each other without end.
    m_handlers.erase(handlerEnd, m_handlers.end());
    for (const Handler& stop : stops) {
        std::string error;
        // The error is dropped. Reporting it would lead back here through ReportFailure.
        CallFunction(stop.function, {}, stop.owner, 0.25, OwnerName(stop.owner), true, false, nullptr, error);
    }
    // After the stop handlers, so tasks they spawn go too.
    auto taskEnd = std::remove_if(m_tasks.begin(), m_tasks.end(), [&](const Task& each) {
        if (!OwnerMatches(owner, each.owner))
            return false;
        references.push_back(each.threadRef);
        return true;
    });
    m_tasks.erase(taskEnd, m_tasks.end());
    // Only now, because the stop handlers were called through these references.
    for (int reference : references)
        ReleaseRef(reference);
}

// Each owner with a handler or a task, once: first in the order of the handlers, then of the
// tasks.
std::vector<std::string> Engine::LiveOwners() const
{
    std::vector<std::string> owners;
    auto add = [&](const std::string& owner) {
        if (std::find(owners.begin(), owners.end(), owner) == owners.end())
            owners.push_back(owner);
    };
    for (const Handler& each : m_handlers)
        add(each.owner);
    for (const Task& each : m_tasks)
        add(each.owner);
    return owners;
}

// Prints before it stops the owner, so the reason comes ahead of anything the stop handlers print.
void Engine::ReportFailure(const std::string& owner, const std::string& error)
{
    if (print)
        print(OwnerName(owner) + " stopped: " + error);
    StopOwner(owner);
}

bool Engine::CallHelper(size_t index, const std::vector<Value>& arguments, Value& result, std::string& error)
{
    if (index >= helpers.size() || !helpers[index].function) {
        error = "That helper isn't available.";
        return false;
    }
    // A copy: the helper may add helpers, which moves the list.
    const Helper helper = helpers[index];
    result = Value();
    std::string reason;
    if (helper.function(arguments, result, reason))
        return true;
    error = moduleName + "." + helper.name + ": " + reason;
    return false;
}

// The names a script sees, sorted. They come from a freshly made environment, so nothing a script
// has set is among them.
std::vector<std::string> Engine::GlobalNames()
{
    std::vector<std::string> names;
    if (!m_state)
        Reset();
    if (!m_state)
        return names;
    const int top = lua_gettop(m_state);
    luau::PushLuauEnvironment(m_state, m_library);
    lua_pushnil(m_state);
    while (lua_next(m_state, -2) != 0) {
        // Tested before the conversion: lua_tostring would turn a number key into a string on the
        // stack, and lua_next would then lose its place.
        if (lua_type(m_state, -2) == LUA_TSTRING)
            names.push_back(lua_tostring(m_state, -2));
        lua_pop(m_state, 1);
    }
    lua_settop(m_state, top);
    std::sort(names.begin(), names.end());
    return names;
}

// The string keys of each global table, by the table's name, for instance the members of the
// module's own table.
std::map<std::string, std::vector<std::string>> Engine::GlobalTables()
{
    std::map<std::string, std::vector<std::string>> tables;
    if (!m_state)
        Reset();
    if (!m_state)
        return tables;
    const int top = lua_gettop(m_state);
    luau::PushLuauEnvironment(m_state, m_library);
    const int env = lua_gettop(m_state);
    lua_pushnil(m_state);
    while (lua_next(m_state, env) != 0) {
        if (lua_type(m_state, -2) == LUA_TSTRING && lua_istable(m_state, -1)) {
            const std::string name = lua_tostring(m_state, -2);
            int table = lua_gettop(m_state);
            // A read-only library reads through its metatable's __index.
            if (lua_getmetatable(m_state, table)) {
                lua_getfield(m_state, -1, "__index");
                // When __index is a function there is nothing to list behind it, and the table's
                // own fields are taken.
                if (lua_istable(m_state, -1))
                    table = lua_gettop(m_state);
            }
            std::vector<std::string> members;
            lua_pushnil(m_state);
            while (lua_next(m_state, table) != 0) {
                if (lua_type(m_state, -2) == LUA_TSTRING)
                    members.push_back(lua_tostring(m_state, -2));
                lua_pop(m_state, 1);
            }
            std::sort(members.begin(), members.end());
            tables[name] = std::move(members);
        }
        // With the environment at 5, the key is at 6, the value at 7 and a metatable with its
        // __index at 8 and 9. Cutting back to 6 drops them all, however many were pushed.
        lua_settop(m_state, env + 1); // the key, for the next step
    }
    lua_settop(m_state, top);
    return tables;
}

// The record of the plug-in whose main.luau is loading, or null. It points into m_plugins, so it's
// good only until that list changes; the engine itself keeps the index.
LoadedPlugin* Engine::LoadingPlugin()
{
    return m_loadingPlugin >= 0 && size_t(m_loadingPlugin) < m_plugins.size() ? &m_plugins[size_t(m_loadingPlugin)]
                                                                               : nullptr;
}

LoadedPlugin* Engine::FindPlugin(const std::string& id)
{
    for (LoadedPlugin& plugin : m_plugins) {
        if (plugin.manifest.id == id)
            return &plugin;
    }
    return nullptr;
}

// Stops what the plug-in owns, takes its commands out of the registry and lets go of every
// reference it holds; the record stays.
void Engine::DropPlugin(LoadedPlugin& plugin)
{
    // A copy, since `plugin` may no longer be a valid reference once the stop handlers have run.
    const std::string id = plugin.manifest.id;
    StopOwner("plugin:" + id);
    LoadedPlugin* found = FindPlugin(id); // stop handlers may have changed the list
    if (!found)
        return;
    for (const std::string& name : found->commands) {
        if (registry)
            registry->Remove(name);
    }
    std::vector<int> references;
    // Taken out of the record first, as ReleaseRef refuses whatever a plug-in still lists.
    references.swap(found->references);
    // The thread main.luau ran on, held since LoadPlugin.
    if (found->environment > 0)
        references.push_back(found->environment);
    found->environment = 0;
    found->commands.clear();
    found->menuItems.clear();
    found->panels.clear();
    for (int reference : references)
        ReleaseRef(reference);
}

// Unlike DropPlugin this removes the record too. An unknown id is no error.
void Engine::UnloadPlugin(const std::string& id)
{
    LoadedPlugin* plugin = FindPlugin(id);
    if (!plugin)
        return;
    DropPlugin(*plugin);
    m_plugins.erase(std::remove_if(m_plugins.begin(), m_plugins.end(),
                        [&](const LoadedPlugin& each) { return each.manifest.id == id; }),
        m_plugins.end());
}

// Undoes a load but keeps the record, so its error can be shown. It always returns false, which
// lets LoadPlugin end with it in one statement.
bool Engine::FailPlugin(size_t index, const std::string& text)
{
    if (index >= m_plugins.size())
        return false;
    const std::string id = m_plugins[index].manifest.id;
    DropPlugin(m_plugins[index]);
    if (LoadedPlugin* plugin = FindPlugin(id)) {
        plugin->loaded = false;
        plugin->error = text;
    }
    return false;
}

// Replaces a plug-in of the same id. The record is added before anything can fail, so a failed
// load leaves an entry with its error.
bool Engine::LoadPlugin(const PluginManifest& manifest, std::string_view source)
{
    if (!m_state)
        Reset();
    if (!m_state)
        return false;
    UnloadPlugin(manifest.id);
    LoadedPlugin record;
    record.manifest = manifest;
    m_plugins.push_back(std::move(record));
    const size_t index = m_plugins.size() - 1;
    // Refused only after the old plug-in has been unloaded: it's gone either way, and the new
    // record says why.
    if (m_running || m_debugging)
        return FailPlugin(index, "A script is running: load it again when it has finished.");

    lua_State* thread = nullptr;
    m_plugins[index].environment = MakeThread(thread);
    // Index and owner must be set before LoadLuau, because InstallReport gives out `plugin` by the
    // index, and what main.luau registers goes to the owner.
    m_loadingPlugin = int(index);
    m_owner = "plugin:" + manifest.id;
    std::string error;
    if (!luau::LoadLuau(thread, source, manifest.id, m_library, error)) {
        m_loadingPlugin = -1;
        m_owner.clear();
        return FailPlugin(index, error.empty() ? "main.luau couldn't be read." : error);
    }
    // Plug-ins run interpreted.
    SetJit(false);
    // The five seconds start after the translation and cover only the run of main.luau.
    BeginLimit(5);
    const int status = Resume(thread, 0);
    m_running = false;
    m_owner.clear();
    m_loadingPlugin = -1;
    ReleaseDeferred();
    if (status == LUA_YIELD)
        return FailPlugin(index, "main.luau can't wait while it loads: start a task with " + moduleName + ".spawn.");
    // The thread is still readable here, as the record's environment reference holds it until
    // FailPlugin drops it, and the text has been copied by then.
    if (status != 0)
        return FailPlugin(index, ErrorText(thread, "main.luau failed."));
    m_plugins[index].loaded = true;
    return true;
}

void Engine::AddPluginCommand(cmd::Command command)
{
    LoadedPlugin* plugin = LoadingPlugin();
    if (!plugin || !registry)
        return; // only while a plug-in loads
    // Noted before the move empties the command. DropPlugin, Reset and the destructor remove
    // commands by these names.
    plugin->commands.push_back(command.name);
    command.recordable = true;
    registry->Add(std::move(command));
}

// Draws one panel for this frame and returns whether it went well. A panel with an error isn't
// called again while its record lasts; the rest of the plug-in keeps running.
bool Engine::DrawPanel(const std::string& id, size_t panel, PluginUi* ui)
{
    LoadedPlugin* plugin = FindPlugin(id);
    if (!plugin || panel >= plugin->panels.size() || !plugin->panels[panel].error.empty() || m_running ||
        m_debugging)
        return false;
    // A copy, because the draw function may change the plug-in's panels or the list of plug-ins.
    const PluginPanel copy = plugin->panels[panel];
    // Set only while the draw function runs, so there is no interface to draw on afterwards.
    m_panelUi = ui;
    std::string error;
    const double started = ThreadSeconds();
    bool ok = CallFunction(copy.draw, {}, "plugin:" + id, 0.5, "Plugin: " + copy.title, false, true, nullptr, error);
    const double spent = ThreadSeconds() - started;
    m_panelUi = nullptr;
    // Looked up afresh for the same reason; with the panel gone there is nowhere to keep the
    // outcome.
    LoadedPlugin* again = FindPlugin(id);
    if (!again || panel >= again->panels.size())
        return ok;
    PluginPanel& drawn = again->panels[panel];
    // Just under the limit every frame fails nothing but holds the whole program back.
    drawn.slowFrames = spent > kSlowPanelSeconds ? drawn.slowFrames + 1 : 0;
    if (ok && drawn.slowFrames >= kSlowPanelFrames) {
        ok = false;
        error = "it took more than " + NumberText(kSlowPanelSeconds * 1000) + " ms on " +
            std::to_string(kSlowPanelFrames) + " frames in a row, which slows the whole program.";
    }
    if (!ok) {
        drawn.error = error.empty() ? "it failed" : error;
        drawn.slowFrames = 0;
    }
    return ok;
}

}
