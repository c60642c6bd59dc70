#pragma once
// The program's one script host: a LuaJIT state whose memory is capped, in which every run of
// a script gets an environment of its own (Luau's library as an allow-list, read-only, made
// afresh; the `report` table of commands, helpers, events and tasks), a time limit checked by
// the translator's ticks and by the pattern matcher, and one undo step through the run sinks.
// Event handlers and tasks that scripts leave running belong to owners ("script:tidy",
// "plugin:id") and are stopped together. UI thread only; no ImGui, no qm::App.

#include "script/luau/library.h"
#include "script/value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;
struct lua_Debug;

namespace qm::cmd {
struct Registry;
}

namespace qm::script {

/// The outcome of a script run.
struct RunResult {
    bool ok = true;
    bool paused = false;
    bool stopped = false;     // the time limit or a stop request ended it
    std::string message;      // the failure without its position; empty when ok
    std::int32_t line = 0;    // the failure's line, 0 when unknown
    std::string traceback;    // of a run-time failure
    double seconds = 0;
};

using HelperFn = std::function<bool(const std::vector<Value>& arguments, Value& result, std::string& error)>;

/// A function of the `report` table that the program provides.
struct Helper {
    std::string name;
    std::string signature;
    std::string description;
    HelperFn function;
};

struct Handler {
    std::int32_t id = 0;
    std::string owner;
    std::string event;
    int function = 0; // registry reference
};

struct Task {
    std::int32_t id = 0;
    std::string owner;
    lua_State* thread = nullptr;
    int threadRef = 0;
    std::int32_t argumentCount = 0;
    bool started = false;
    double wakeTime = 0; // engine clock seconds; -1 while it runs
};

/// A plug-in as its folder describes it.
struct PluginManifest {
    std::string id; // the folder's name
    std::string name;
    std::string version;
    std::string author;
    std::string description;
    std::string main = "main.luau";
    std::string folder;
};

struct PluginMenuItem {
    std::string label;
    std::string help;
    std::string command;
};

struct PluginPanel {
    std::string title;
    int draw = 0; // registry reference of its draw function
    bool open = true;
    std::string error; // of its last failed draw
    std::int32_t slowFrames = 0; // frames in a row its draw took long
};

struct PluginUi; // what a panel draws on (script/plugin_api.h)

/// The engine's record of a plug-in.
struct LoadedPlugin {
    PluginManifest manifest;
    bool loaded = false;
    std::string error;
    std::vector<PluginMenuItem> menuItems;
    std::vector<PluginPanel> panels;
    std::vector<std::string> commands; // names it registered
    std::vector<int> references;       // Luau references it holds
    int environment = 0;               // reference of its environment thread
};

/// How a paused script goes on: to the next breakpoint, into the next line whatever function
/// it is in, over calls to the next line of this function (or a caller), out to a caller.
enum class Step : std::int32_t {
    Continue = 0,
    Into = 1,
    Over = 2,
    Out = 3,
};

/// One frame of a paused script's call stack.
struct Frame {
    std::string function;
    std::int32_t line = 0;
};

/// A variable of a paused script, its value as Describe writes it.
struct Variable {
    std::string name;
    std::string value;
};

/// A question for the inspector: kind 0 the call stack, 1 the locals of frame `level`, 2 the
/// script's own globals, 3 the value of `name`; the answer goes into frames, variables or value.
struct Query {
    std::int32_t kind = 0;
    std::int32_t level = 0;
    std::string name;
    std::vector<Frame> frames;
    std::vector<Variable> variables;
    std::string value;
};

/// The value on top of the stack as the debugger shows it: nil, true, a number as NumberText
/// writes it, a string quoted (cut to 77 bytes and "..." past 80, at a character's boundary),
/// a table's first six members and its count at depth 0 ("{...}" deeper), "function", or the
/// type's name. A read-only library proxy shows the table it reads through to.
std::string Describe(lua_State* state, int depth);

/// Answers a query about the script paused in the state's engine.
void Inspect(lua_State* state, Query& query);

/// The lines of a script that hold code (counted from 1, ascending): where breakpoints can stop.
std::vector<std::int32_t> CodeLines(std::string_view source);

/// The events scripts can handle, in order.
const std::vector<std::string>& EventNames();

/// The line and message of an error text "name:12: message" (line 0 and the whole text when
/// there is no such place).
void SplitError(std::string_view text, std::int32_t& line, std::string& message);

/// The Luau version the scripts are written in.
std::string Version();
/// The text the console's help shows for the engine: "Luau 0.742, run by LuaJIT 2.1", with
/// ", native code" while `native` (the JIT is on).
std::string VersionText(bool native);
/// Whether LuaJIT's compiler works on this computer.
bool NativeSupported();

/// The memory every state may hold at most.
constexpr size_t kMemoryCap = size_t(256) << 20;

class Engine {
public:
    // Sinks, each empty unless connected.
    std::function<bool()> pauseCheck;
    std::function<void(const std::string&)> eventWorkStart;
    std::function<void()> eventWorkEnd;
    std::function<double()> clock; // task wake times; the steady clock when empty
    std::function<void(const std::string&)> print;
    std::function<bool()> stopCheck;
    std::function<void(const std::string&)> runStart;
    std::function<void()> runEnd;

    bool native = true;
    cmd::Registry* registry = nullptr;
    std::string moduleName;
    std::vector<Helper> helpers;
    /// The memory the state may hold; a test sets less. Read at the next reset.
    size_t memoryCap = kMemoryCap;

    Engine(cmd::Registry* registry, std::string moduleName);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void Reset();
    void AddHelper(Helper helper);

    RunResult Run(std::string_view source, const std::string& name, double seconds);
    bool CallFunction(int reference, const std::vector<Value>& arguments, const std::string& owner, double seconds,
        const std::string& label, bool eventWork, bool withUi, Value* result, std::string& error);
    void ReleaseRef(int reference);
    void ReleaseDeferred();

    // Events and tasks.
    std::int32_t AddHandler(const std::string& event, int reference);
    /// Removes the handler with that id if `owner` owns it; false when there is none.
    bool RemoveHandler(std::int32_t id, const std::string& owner);
    std::int32_t AddTask(lua_State* thread, int threadRef, std::int32_t argumentCount);
    bool RaiseEvent(const std::string& event, const std::vector<Value>& values);
    void StepTasks();
    void StopOwner(const std::string& owner);
    std::vector<std::string> LiveOwners() const;
    void ReportFailure(const std::string& owner, const std::string& error);
    bool HasHandler(const std::string& event) const;

    bool CallHelper(size_t index, const std::vector<Value>& arguments, Value& result, std::string& error);

    // Plug-ins: the engine's side.
    bool LoadPlugin(const PluginManifest& manifest, std::string_view source);
    void UnloadPlugin(const std::string& id);
    bool FailPlugin(size_t index, const std::string& text);
    LoadedPlugin* FindPlugin(const std::string& id);
    void AddPluginCommand(cmd::Command command);
    bool DrawPanel(const std::string& id, size_t panel, PluginUi* ui);
    const std::vector<LoadedPlugin>& Plugins() const { return m_plugins; }
    /// The plug-in whose main.luau is running, or null.
    LoadedPlugin* LoadingPlugin();
    PluginUi* CurrentPanelUi() const { return m_panelUi; }

    // Debugging: a script run in stretches between pauses, interpreted, under a line hook.
    /// Starts `source` under the debugger and runs its first stretch.
    RunResult Debug(std::string_view source, const std::string& name, double seconds, bool pauseAtStart);
    /// Runs the paused script's next stretch; only while debugging and paused.
    RunResult Resume(Step step);
    /// Ends debugging at once; the breakpoint set stays.
    void EndDebug();
    /// Sets or clears a breakpoint (line from 1); the line where it applies, 0 when none.
    std::int32_t SetBreakpoint(std::int32_t line, bool on);
    void ClearBreakpoints();
    const std::set<std::int32_t>& Breakpoints() const { return m_breakpoints; }
    // What the inspector answers; empty unless a script is paused.
    std::vector<Frame> CallStack();
    std::vector<Variable> Locals(std::int32_t frame);
    std::vector<Variable> Globals();
    std::string Evaluate(const std::string& name);
    /// Answers a query about the paused script.
    void Ask(Query& query);
    const std::string& DebugName() const { return m_debugName; }
    const std::string& PauseReason() const { return m_pauseReason; }
    std::int32_t PauseLine() const { return m_pauseLine; }
    /// How long a metamethod the inspector calls (a __tostring) may run.
    static constexpr double kInspectSeconds = 0.25;

    std::vector<std::string> GlobalNames();
    std::map<std::string, std::vector<std::string>> GlobalTables();

    bool Running() const { return m_running; }
    bool Debugging() const { return m_debugging; }
    bool Paused() const { return m_paused; }
    const std::vector<Handler>& Handlers() const { return m_handlers; }
    const std::vector<Task>& Tasks() const { return m_tasks; }
    const std::string& CurrentOwner() const { return m_owner; }
    lua_State* State() const { return m_state; }
    /// Bytes the state holds now.
    size_t MemoryInUse() const { return m_memory.used; }

    // For the functions the engine installs: the engine of a state.
    static Engine* Of(lua_State* state);
    luau::LuauLibrary& Library() { return m_library; }
    // The limit check the ticks and the matcher call: false once the run must stop.
    bool Check();
    double Now() const;
    Task* FindTask(lua_State* thread);
    const std::string& OwnerOrScript() const;

private:
    struct Memory {
        size_t used = 0;
        size_t cap = kMemoryCap;
    };
    static void* Allocate(void* user, void* block, size_t oldSize, size_t newSize);

    void BeginLimit(double seconds);
    void SetJit(bool on);
    void OpenState();
    void InstallReport(lua_State* state, int env, int runtime);
    int MakeThread(lua_State*& thread);
    // Whether a run may start: the state made when it isn't, and no run or debugging going
    // on; otherwise false with `result` saying why.
    bool ReadyToRun(RunResult& result);
    int Resume(lua_State* thread, int arguments);

    Memory m_memory;
    lua_State* m_state = nullptr;
    luau::LuauLibrary m_library;
    bool m_running = false;
    bool m_jitOn = true;
    double m_deadline = 0;
    double m_limit = 0;
    std::uint32_t m_interrupts = 0;
    bool m_stopping = false;
    std::vector<Handler> m_handlers;
    std::vector<Task> m_tasks;
    std::int32_t m_nextId = 1;
    std::string m_owner;
    std::vector<int> m_deferred;
    std::vector<LoadedPlugin> m_plugins;
    int m_loadingPlugin = -1;
    PluginUi* m_panelUi = nullptr;
    void DropPlugin(LoadedPlugin& plugin);
    size_t m_helpersAtReset = 0;

    // Debugging (script/debugger.cpp).
    friend struct DebugHookAccess;
    struct PausedFrame {
        Frame frame;
        std::vector<Variable> locals;
    };
    RunResult Stretch();
    void ClearDebugState();
    bool WantsPause(lua_State* thread, int line, const char*& reason);
    int HookMask() const;
    void WatchReturn(lua_State* thread, lua_Debug* ar);
    bool CanPauseHere(lua_State* thread);
    std::int32_t ScriptDepth(lua_State* thread);
    void Snapshot(lua_State* thread, std::int32_t line);
    std::vector<Variable> OwnGlobals(lua_State* state);
    std::string DescribeAt(lua_State* state, int index, int depth);
    bool CallTostring(lua_State* state, int index, std::string& text);
    std::int32_t PlaceBreakpoint(std::int32_t line) const;
    void RebuildBreakpointMap();

    bool m_debugging = false;
    bool m_paused = false;
    lua_State* m_debugThread = nullptr;
    int m_threadRef = 0;
    int m_functionRef = 0;
    int m_envRef = 0;     // the debugged script's environment
    int m_initialRef = 0; // a copy of it before the script ran: what it shares with every run
    std::string m_debugName;
    std::string m_chunk; // the chunk's source name, "=" and the debug name
    std::string m_pauseReason;
    std::int32_t m_pauseLine = 0;
    std::int32_t m_stepMode = 0;
    std::int32_t m_stepDepth = -1;
    std::int32_t m_stepLine = 0;
    bool m_justPaused = false;
    std::int32_t m_pausedDepth = 0;
    std::int32_t m_pausedLine = 0;
    bool m_pauseRequested = false;
    bool m_watchingReturn = false; // a step's frame returned: the next script instruction may pause
    double m_debugLimit = 0;
    std::set<std::int32_t> m_breakpoints;
    std::vector<std::int32_t> m_codeLines;
    std::vector<bool> m_breakpointMap; // by line, while debugging
    std::vector<PausedFrame> m_pausedFrames;
    std::vector<Variable> m_pausedGlobals;
};

}
