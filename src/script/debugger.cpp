// The engine's debugger: a script run in stretches between pauses. How it goes:
//
//   Debug(source, name, seconds, pause at start)
//   | refuse while a run or a debug run is open; stop what "script:" name left running
//   | a thread of the main state, the script translated with a breakpoint check before each
//   |   statement (`if __qm_bp[line] then __qm_brk(line) end`) and loaded into it; the
//   |   runtime gets the breakpoint table and the break function; the environment and a copy
//   |   of it are kept by reference (what the script made is what differs from the copy)
//   | the breakpoint set moved onto lines where a statement begins (CodeLines)
//   | Stretch
//   Stretch
//   | the whole limit again, one undo step ("Script: " name), the JIT off
//   | a line hook (and returns) only while stepping; running on, the checks find breakpoints
//   |   and the pause key turns the line hook on (ArmPauseHook, from the limit check)
//   | lua_resume: the script goes on where it paused
//   |   __qm_brk -> BreakHere, or the line hook -> WantsPause (the key, the step, a breakpoint)
//   |     -> no C function but pcall and xpcall up to the resume (LuaJIT can't yield across
//   |        them) -> Snapshot -> lua_yield
//   | yielded for a pause: paused, debugging stays open; otherwise it ended as a run ends
//   Resume(step): the step starts from the depth and line of the pause; Stretch
//
// LuaJIT resumes a thread that yielded from its line hook at the instruction it stopped at,
// and the hook fires for that line again: "just paused" lets the script past its own pause
// once, and a statement's own check passes once after the hook paused at its start. Read after
// the yield, the innermost frame's line and live locals are those of the instruction before,
// so the inspector's answers are taken before yielding (Snapshot) and kept until the script
// goes on. Only names asked for later (Evaluate) are looked up again; a __tostring met while
// describing a value runs under a limit of its own, like any script code.

#include "script/engine.h"

#include "commands/registry.h"
#include "script/luau/debug_load.h"
#include "script/luau/parser.h"
#include "script/number_text.h"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qm::script {

namespace {

Engine* g_hookEngine = nullptr; // the engine whose stretch runs now (UI thread only)
const char* const kBreakpointsKey = "qm.debug.breakpoints"; // the lines the translated script asks
// The engine whose line hook paused at the start of a statement: that statement's own check,
// reached after it goes on, passes once.
const Engine* g_skipBreak = nullptr;
bool g_afterReturn = false; // the hook's event is the first instruction after a step's return

double SteadyNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The first `bytes` bytes of a UTF-8 text, shortened so that no character is cut.
std::string CutAtCharacter(std::string_view text, size_t bytes)
{
    if (text.size() <= bytes)
        return std::string(text);
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

// Lua 5.1 has no lua_absindex.
int AbsoluteIndex(lua_State* state, int index)
{
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(state) + index + 1;
}

// Names the inspector leaves out: Luau's internal ones and the translator's own.
bool HiddenName(std::string_view name)
{
    if (name.empty() || name[0] == '(')
        return true;
    return name.substr(0, 4) == "__qm" && name != "__qm_goto";
}

std::string ShownName(std::string_view name)
{
    return name == "__qm_goto" ? std::string("goto") : std::string(name);
}

// A read-only library proxy: its metatable is locked and reads through to the real table.
// Leaves the real table on the stack and answers true, or leaves nothing.
bool PushProxied(lua_State* state, int index)
{
    index = AbsoluteIndex(state, index);
    if (!lua_getmetatable(state, index))
        return false;
    lua_getfield(state, -1, "__metatable");
    const bool locked = lua_type(state, -1) == LUA_TSTRING;
    lua_pop(state, 1);
    lua_getfield(state, -1, "__index");
    if (locked && lua_istable(state, -1) && lua_objlen(state, index) == 0) {
        lua_pushnil(state);
        if (lua_next(state, index) == 0) { // the proxy itself holds nothing
            lua_remove(state, -2);
            return true;
        }
        lua_pop(state, 2);
    }
    lua_pop(state, 2);
    return false;
}

// The metamethod __tostring of the value at `index`, pushed, or nothing and false.
bool PushTostring(lua_State* state, int index)
{
    if (!lua_getmetatable(state, index))
        return false;
    lua_getfield(state, -1, "__tostring");
    lua_remove(state, -2);
    if (lua_isfunction(state, -1))
        return true;
    lua_pop(state, 1);
    return false;
}

// An error's message without its "name:line: " place.
std::string ErrorMessage(const std::string& text)
{
    std::int32_t line = 0;
    std::string message;
    SplitError(text, line, message);
    return message;
}

// Whether LuaJIT can yield the thread from `firstLevel` up: no C function on the way to the
// resume but pcall and xpcall, which it yields across.
bool CanPauseFrom(lua_State* thread, int firstLevel)
{
    lua_Debug ar;
    for (int level = firstLevel; lua_getstack(thread, level, &ar); ++level) {
        lua_getinfo(thread, "Sf", &ar);
        bool allowed = ar.what[0] != 'C';
        if (!allowed) {
            for (const char* key : { "qm.debug.pcall", "qm.debug.xpcall" }) {
                lua_getfield(thread, LUA_REGISTRYINDEX, key);
                allowed = allowed || lua_rawequal(thread, -1, -2);
                lua_pop(thread, 1);
            }
        }
        lua_pop(thread, 1);
        if (!allowed)
            return false;
    }
    return true;
}

class StatementLines : public luau::AstVisitor {
public:
    std::vector<std::int32_t> lines;
    bool visit(luau::AstStat* node) override
    {
        if (!node->Is<luau::AstStatBlock>() && !node->Is<luau::AstStatTypeAlias>() &&
            !node->Is<luau::AstStatTypeFunction>() && !node->Is<luau::AstStatError>())
            lines.push_back(static_cast<std::int32_t>(node->location.begin.line) + 1);
        return true;
    }
};

}

struct DebugHookAccess {
    static void Hook(lua_State* thread, lua_Debug* ar)
    {
        Engine* engine = g_hookEngine;
        if (!engine || thread != engine->m_debugThread)
            return;
        int line = ar->currentline;
        if (ar->event == LUA_HOOKRET) {
            engine->WatchReturn(thread, ar);
            return;
        }
        if (ar->event == LUA_HOOKCOUNT) {
            // Watching for the first instruction of the script after a step's frame returned.
            if (!engine->m_watchingReturn || !lua_getinfo(thread, "Sl", ar) || engine->m_chunk != ar->source)
                return;
            engine->m_watchingReturn = false;
            lua_sethook(thread, Hook, engine->HookMask(), 0);
            line = ar->currentline;
        } else if (ar->event != LUA_HOOKLINE) {
            return;
        }
        const char* reason = nullptr;
        g_afterReturn = ar->event == LUA_HOOKCOUNT;
        const bool pause = engine->WantsPause(thread, line, reason);
        g_afterReturn = false;
        if (!pause)
            return;
        // A pause after a return is inside a statement whose check has run already.
        if (ar->event == LUA_HOOKCOUNT)
            g_skipBreak = nullptr;
        // Nothing with a destructor may be alive here: the yield unwinds through this frame.
        lua_yield(thread, 0);
    }

    // __qm_brk(line): the translated script reached a statement whose line has a breakpoint.
    static int Break(lua_State* thread)
    {
        Engine* engine = g_hookEngine;
        if (!engine || thread != engine->m_debugThread || engine->m_paused)
            return 0;
        if (!BreakHere(*engine, thread, std::int32_t(lua_tointeger(thread, 1))))
            return 0;
        return lua_yield(thread, 0);
    }

    static bool BreakHere(Engine& e, lua_State* thread, std::int32_t line)
    {
        const std::int32_t depth = e.ScriptDepth(thread);
        const bool skip = g_skipBreak == &e && depth == e.m_pausedDepth && line == e.m_pausedLine;
        g_skipBreak = nullptr;
        if (skip || !CanPauseFrom(thread, 1))
            return false;
        // The line hook of a step that follows passes this line once, as after its own pause.
        e.m_justPaused = true;
        e.m_paused = true;
        e.m_pauseReason = "breakpoint";
        e.m_pauseLine = line;
        e.m_pausedDepth = depth;
        e.m_pausedLine = line;
        e.m_pauseRequested = false;
        e.Snapshot(thread, line);
        return true;
    }
};

void ArmPauseHook(lua_State* thread)
{
    // The pause key under a stretch that runs without the line hook: the hook goes on now, and
    // pauses at the next line it can.
    lua_sethook(thread, DebugHookAccess::Hook, lua_gethookmask(thread) | LUA_MASKLINE, lua_gethookcount(thread));
}

std::vector<std::int32_t> CodeLines(std::string_view source)
{
    luau::Allocator allocator;
    luau::NameTable names(allocator);
    luau::ParseResult parsed = luau::Parser::parse(source, names, allocator);
    StatementLines visitor;
    if (parsed.root)
        parsed.root->Visit(&visitor);
    std::sort(visitor.lines.begin(), visitor.lines.end());
    visitor.lines.erase(std::unique(visitor.lines.begin(), visitor.lines.end()), visitor.lines.end());
    return visitor.lines;
}

std::string Describe(lua_State* state, int depth)
{
    if (lua_gettop(state) == 0)
        return "no value";
    switch (lua_type(state, -1)) {
    case LUA_TNIL:
        return "nil";
    case LUA_TBOOLEAN:
        return lua_toboolean(state, -1) ? "true" : "false";
    case LUA_TNUMBER:
        return NumberText(lua_tonumber(state, -1));
    case LUA_TSTRING: {
        size_t size = 0;
        const char* text = lua_tolstring(state, -1, &size);
        const std::string_view view(text, size);
        // Cut at a character's boundary, so that what is shown stays UTF-8.
        return "\"" + (size > 80 ? CutAtCharacter(view, 77) + "..." : std::string(view)) + "\"";
    }
    case LUA_TTABLE: {
        if (depth > 0)
            return "{...}";
        const bool proxied = PushProxied(state, -1);
        const int table = lua_gettop(state);
        std::string text = "{";
        size_t count = 0;
        lua_pushnil(state);
        while (lua_next(state, table) != 0) {
            if (count < 6) {
                if (count > 0)
                    text += ", ";
                if (lua_type(state, -2) == LUA_TSTRING) {
                    size_t size = 0;
                    const char* key = lua_tolstring(state, -2, &size);
                    text.append(key, size).append(" = ");
                }
                text += Describe(state, depth + 1);
            }
            ++count;
            lua_pop(state, 1);
        }
        if (count > 6)
            text += ", ...";
        text += "} (" + std::to_string(count) + ")";
        if (proxied)
            lua_pop(state, 1);
        return text;
    }
    case LUA_TFUNCTION:
        return "function";
    case LUA_TNONE:
        return "no value";
    default:
        return lua_typename(state, lua_type(state, -1));
    }
}

void Engine::ClearDebugState()
{
    m_debugging = false;
    m_paused = false;
    m_debugThread = nullptr;
    m_threadRef = 0;
    m_functionRef = 0;
    m_envRef = 0;
    m_initialRef = 0;
    m_debugName.clear();
    m_chunk.clear();
    m_pauseReason.clear();
    m_pauseLine = 0;
    m_stepMode = 0;
    m_stepDepth = 0;
    m_stepLine = 0;
    m_justPaused = false;
    m_pausedDepth = 0;
    m_pausedLine = 0;
    m_pauseRequested = false;
    m_codeLines.clear();
    m_breakpointMap.clear();
    m_pausedFrames.clear();
    m_pausedGlobals.clear();
}

std::int32_t Engine::PlaceBreakpoint(std::int32_t line) const
{
    const auto at = std::lower_bound(m_codeLines.begin(), m_codeLines.end(), line);
    return at == m_codeLines.end() ? -1 : *at;
}

void Engine::RebuildBreakpointMap()
{
    m_breakpointMap.assign(m_breakpoints.empty() ? 0 : size_t(*m_breakpoints.rbegin()) + 1, false);
    for (std::int32_t line : m_breakpoints)
        m_breakpointMap[size_t(line)] = true;
    // The table the running script reads, emptied and filled again in place.
    if (!m_state || !m_debugging)
        return;
    lua_getfield(m_state, LUA_REGISTRYINDEX, kBreakpointsKey);
    if (!lua_istable(m_state, -1)) {
        lua_pop(m_state, 1);
        return;
    }
    lua_pushnil(m_state);
    while (lua_next(m_state, -2) != 0) {
        lua_pop(m_state, 1);
        lua_pushvalue(m_state, -1);
        lua_pushnil(m_state);
        lua_rawset(m_state, -4);
    }
    for (std::int32_t line : m_breakpoints) {
        lua_pushboolean(m_state, 1);
        lua_rawseti(m_state, -2, line);
    }
    lua_pop(m_state, 1);
}


RunResult Engine::Debug(std::string_view source, const std::string& name, double seconds, bool pauseAtStart)
{
    RunResult result;
    if (!ReadyToRun(result))
        return result;
    m_debugLimit = seconds;
    StopOwner("script:" + name);
    ClearDebugState();
    m_debugName = name;
    m_chunk = "=" + name;

    lua_State* thread = nullptr;
    m_threadRef = MakeThread(thread);
    m_debugThread = thread;
    std::string error;
    // The limit is on while the translated chunk runs to give the script's function.
    BeginLimit(seconds);
    luau::TranslateOptions options;
    options.breakpoints = true;
    const bool loaded = luau::LoadLuauWith(thread, source, name, m_library, options, error);
    m_running = false;
    if (!loaded) {
        result.ok = false;
        SplitError(error.empty() ? "The script couldn't be read." : error, result.line, result.message);
        luaL_unref(m_state, LUA_REGISTRYINDEX, m_threadRef);
        ClearDebugState();
        return result;
    }
    lua_pushvalue(thread, -1);
    m_functionRef = luaL_ref(thread, LUA_REGISTRYINDEX);
    // The runtime (the bound function's second upvalue) gets the breakpoint set the script
    // asks at each statement, and the function it calls at one.
    if (lua_getupvalue(thread, -1, 2)) {
        lua_newtable(thread);
        lua_pushvalue(thread, -1);
        lua_setfield(thread, LUA_REGISTRYINDEX, kBreakpointsKey);
        lua_setfield(thread, -2, "bp");
        lua_pushcfunction(thread, DebugHookAccess::Break);
        lua_setfield(thread, -2, "brk");
        lua_pop(thread, 1);
    }
    // The environment: the bound function's first upvalue is the script's own function.
    if (lua_getupvalue(thread, -1, 1)) {
        lua_getfenv(thread, -1);
        lua_newtable(thread);
        lua_pushnil(thread);
        while (lua_next(thread, -3) != 0) {
            lua_pushvalue(thread, -2);
            lua_insert(thread, -2);
            lua_rawset(thread, -4);
        }
        m_initialRef = luaL_ref(thread, LUA_REGISTRYINDEX);
        m_envRef = luaL_ref(thread, LUA_REGISTRYINDEX);
        lua_pop(thread, 1);
    }

    m_codeLines = CodeLines(source);
    std::set<std::int32_t> placed;
    for (std::int32_t line : m_breakpoints) {
        const std::int32_t at = PlaceBreakpoint(line);
        if (at > 0)
            placed.insert(at);
    }
    m_breakpoints = std::move(placed);
    RebuildBreakpointMap();

    m_debugging = true;
    RebuildBreakpointMap();
    m_stepMode = pauseAtStart ? int(Step::Into) : int(Step::Continue);
    m_stepDepth = -1;
    return Stretch();
}

RunResult Engine::Stretch()
{
    RunResult result;
    const std::string name = m_debugName;
    const std::string owner = "script:" + name;
    const double started = SteadyNow();
    if (runStart)
        runStart("Script: " + name);
    m_owner = owner;
    BeginLimit(m_debugLimit);
    if (registry)
        ++registry->nesting;
    SetJit(false);
    m_pauseRequested = false;
    m_watchingReturn = false;
    g_hookEngine = this;
    lua_sethook(m_debugThread, DebugHookAccess::Hook, HookMask(), 0);
    const int status = Resume(m_debugThread, 0);
    lua_sethook(m_debugThread, nullptr, 0, 0);
    g_hookEngine = nullptr;
    if (registry)
        --registry->nesting;
    if (runEnd)
        runEnd();
    m_running = false;
    m_owner.clear();
    ReleaseDeferred();
    result.seconds = SteadyNow() - started;

    if (status == LUA_YIELD && m_paused) {
        result.paused = true;
        result.line = m_pauseLine;
        return result;
    }
    if (status == LUA_YIELD) {
        result.ok = false;
        result.message = "Scripts can't yield (coroutine.yield) outside a coroutine.";
    } else if (status != 0) {
        result.ok = false;
        size_t size = 0;
        const char* text = lua_type(m_debugThread, -1) == LUA_TSTRING ? lua_tolstring(m_debugThread, -1, &size) : nullptr;
        SplitError(text && size > 0 ? std::string(text, size) : std::string("The script failed."), result.line,
            result.message);
        result.stopped = m_stopping;
        luaL_traceback(m_state, m_debugThread, nullptr, 0);
        if (const char* trace = lua_tostring(m_state, -1))
            result.traceback = trace;
        lua_pop(m_state, 1);
    }
    EndDebug();
    if (!result.ok)
        StopOwner(owner);
    return result;
}

RunResult Engine::Resume(Step step)
{
    RunResult result;
    if (!m_debugging || !m_paused || m_running) {
        result.ok = false;
        result.message = "The script isn't paused.";
        return result;
    }
    m_stepMode = int(step);
    m_stepDepth = m_pausedDepth;
    m_stepLine = m_pausedLine;
    m_paused = false;
    m_pausedFrames.clear();
    m_pausedGlobals.clear();
    return Stretch();
}

void Engine::EndDebug()
{
    if (!m_state || (!m_debugging && m_threadRef == 0))
        return;
    for (int reference : { m_functionRef, m_threadRef, m_envRef, m_initialRef }) {
        if (reference > 0)
            luaL_unref(m_state, LUA_REGISTRYINDEX, reference);
    }
    ClearDebugState();
    lua_gc(m_state, LUA_GCCOLLECT, 0);
}

std::int32_t Engine::SetBreakpoint(std::int32_t line, bool on)
{
    if (line <= 0)
        return 0;
    if (!m_debugging) {
        if (on)
            m_breakpoints.insert(line);
        else
            m_breakpoints.erase(line);
        return line;
    }
    const std::int32_t at = PlaceBreakpoint(line);
    if (on) {
        if (at > 0)
            m_breakpoints.insert(at);
    } else {
        m_breakpoints.erase(line);
        if (at > 0)
            m_breakpoints.erase(at);
    }
    RebuildBreakpointMap();
    return at > 0 ? at : 0;
}

void Engine::ClearBreakpoints()
{
    m_breakpoints.clear();
    RebuildBreakpointMap();
}

int Engine::HookMask() const
{
    // Returns matter only to a step: a line of the caller after a call returns fires no line
    // event of its own in LuaJIT.
    // Breakpoints are the translated script's own checks: a stretch that runs on to the next
    // one needs no hook at all (the pause key turns the line hook on when it is pressed).
    return m_stepMode == 0 ? 0 : LUA_MASKLINE | LUA_MASKRET;
}

void Engine::WatchReturn(lua_State* thread, lua_Debug* ar)
{
    if (m_stepMode == 0 || m_paused || m_watchingReturn)
        return;
    if (!lua_getinfo(thread, "S", ar) || m_chunk != ar->source)
        return;
    // The returning frame still counts: leaving the frame the step began in (or one above it)
    // makes the next instruction of the script, in its caller, a candidate for the pause.
    if (ScriptDepth(thread) > m_stepDepth && m_stepDepth >= 0)
        return;
    m_watchingReturn = true;
    lua_sethook(thread, DebugHookAccess::Hook, HookMask() | LUA_MASKCOUNT, 1);
}

std::int32_t Engine::ScriptDepth(lua_State* thread)
{
    std::int32_t depth = 0;
    lua_Debug ar;
    for (int level = 0; lua_getstack(thread, level, &ar); ++level) {
        lua_getinfo(thread, "S", &ar);
        if (m_chunk == ar.source)
            ++depth;
    }
    return depth;
}

bool Engine::WantsPause(lua_State* thread, int line, const char*& reason)
{
    if (line <= 0 || m_paused)
        return false;
    // Back in a statement after a call returned, its breakpoint is behind it.
    const bool breakpoint = !g_afterReturn && size_t(line) < m_breakpointMap.size() && m_breakpointMap[size_t(line)];
    if (!breakpoint && m_stepMode == 0 && !m_pauseRequested && !m_justPaused)
        return false;
    // Only the script's own lines: the library's functions are Lua too.
    lua_Debug ar;
    if (!lua_getstack(thread, 0, &ar) || !lua_getinfo(thread, "S", &ar) || m_chunk != ar.source)
        return false;
    const std::int32_t depth = ScriptDepth(thread);
    const bool atPause = m_justPaused && depth == m_pausedDepth && line == m_pausedLine;
    if (m_justPaused && !atPause && depth <= m_pausedDepth)
        m_justPaused = false;

    reason = nullptr;
    if (m_pauseRequested) {
        reason = "paused";
    } else if (breakpoint && !atPause) {
        reason = "breakpoint";
    } else {
        bool step = false;
        switch (m_stepMode) {
        case int(Step::Into):
            step = !(m_stepDepth >= 0 && depth == m_stepDepth && line == m_stepLine);
            break;
        case int(Step::Over):
            step = depth < m_stepDepth || (depth == m_stepDepth && line != m_stepLine);
            break;
        case int(Step::Out):
            step = depth < m_stepDepth;
            break;
        default:
            break;
        }
        // A step stops where a breakpoint could: on a line where a statement begins, not on
        // the end of a function (where LuaJIT makes its closure) or inside a long expression.
        if (step && std::binary_search(m_codeLines.begin(), m_codeLines.end(), line))
            reason = "step";
    }
    // Where LuaJIT can't yield (a C function between here and the resume) the script runs on;
    // a pause asked for with the key waits for the next line where it can.
    if (!reason || !CanPauseHere(thread))
        return false;
    m_paused = true;
    g_skipBreak = this;
    m_pauseReason = reason;
    m_pauseLine = line;
    m_justPaused = true;
    m_pausedDepth = depth;
    m_pausedLine = line;
    m_pauseRequested = false;
    Snapshot(thread, line);
    return true;
}

bool Engine::CanPauseHere(lua_State* thread)
{
    return CanPauseFrom(thread, 0);
}

void Engine::Snapshot(lua_State* thread, std::int32_t line)
{
    m_pausedFrames.clear();
    lua_Debug ar;
    int outermost = -1;
    for (int level = 0; lua_getstack(thread, level, &ar); ++level) {
        lua_getinfo(thread, "Sln", &ar);
        if (m_chunk != ar.source)
            continue;
        PausedFrame frame;
        frame.frame.function = ar.name ? ar.name : "function";
        frame.frame.line = m_pausedFrames.empty() ? line : ar.currentline;
        if (!ar.name)
            outermost = int(m_pausedFrames.size());
        for (int i = 1;; ++i) {
            const char* local = lua_getlocal(thread, &ar, i);
            if (!local)
                break;
            if (!HiddenName(local))
                frame.locals.push_back({ ShownName(local), DescribeAt(thread, -1, 0) });
            lua_pop(thread, 1);
        }
        m_pausedFrames.push_back(std::move(frame));
    }
    // The script's top level is the outermost of its frames; it has no name of its own.
    if (outermost >= 0 && outermost + 1 == int(m_pausedFrames.size()))
        m_pausedFrames[size_t(outermost)].frame.function = "main chunk";
    m_pausedGlobals = OwnGlobals(thread);
}

std::vector<Variable> Engine::OwnGlobals(lua_State* state)
{
    std::vector<Variable> globals;
    if (!state || m_envRef == 0)
        return globals;
    const int top = lua_gettop(state);
    lua_rawgeti(state, LUA_REGISTRYINDEX, m_envRef);
    lua_rawgeti(state, LUA_REGISTRYINDEX, m_initialRef);
    const int env = top + 1;
    const int initial = top + 2;
    lua_pushnil(state);
    while (lua_next(state, env) != 0) {
        if (lua_type(state, -2) == LUA_TSTRING) {
            lua_pushvalue(state, -2);
            lua_rawget(state, initial);
            const bool shared = lua_rawequal(state, -1, -2);
            lua_pop(state, 1);
            if (!shared)
                globals.push_back({ lua_tostring(state, -2), DescribeAt(state, -1, 0) });
        }
        lua_pop(state, 1);
    }
    lua_settop(state, top);
    std::sort(globals.begin(), globals.end(), [](const Variable& a, const Variable& b) { return a.name < b.name; });
    return globals;
}

std::string Engine::DescribeAt(lua_State* state, int index, int depth)
{
    index = AbsoluteIndex(state, index);
    const int type = lua_type(state, index);
    if (depth == 0 && (type == LUA_TTABLE || type == LUA_TUSERDATA)) {
        std::string text;
        if (CallTostring(state, index, text))
            return text;
    }
    lua_pushvalue(state, index);
    std::string text = Describe(state, depth);
    lua_pop(state, 1);
    return text;
}

bool Engine::CallTostring(lua_State* state, int index, std::string& text)
{
    if (!PushTostring(state, index))
        return false;
    lua_pushvalue(state, index);
    // Script code: under a limit of its own, so that a __tostring that never ends is stopped
    // as any run is, and the stretch's own limit and stop are as they were afterwards.
    const bool running = m_running;
    const double deadline = m_deadline;
    const double limit = m_limit;
    const bool stopping = m_stopping;
    const std::uint32_t interrupts = m_interrupts;
    const std::string stopMessage = m_library.stopMessage;
    const char* stackBase = m_library.stackBase;
    m_running = true;
    m_stopping = false;
    m_limit = kInspectSeconds;
    m_deadline = SteadyNow() + kInspectSeconds;
    if (!stackBase)
        m_library.stackBase = static_cast<const char*>(__builtin_frame_address(0));
    if (registry)
        ++registry->nesting;
    const int status = lua_pcall(state, 1, 1, 0);
    if (registry)
        --registry->nesting;
    size_t size = 0;
    const char* result = lua_type(state, -1) == LUA_TSTRING ? lua_tolstring(state, -1, &size) : nullptr;
    if (status == 0)
        text = result ? std::string(result, size) : Describe(state, 1);
    else
        text = std::string(lua_typename(state, lua_type(state, index))) + " (its __tostring failed: " +
            ErrorMessage(result ? std::string(result, size) : std::string("error")) + ")";
    lua_pop(state, 1);
    m_running = running;
    m_deadline = deadline;
    m_limit = limit;
    m_stopping = stopping;
    m_interrupts = interrupts;
    m_library.stopMessage = stopMessage;
    m_library.stackBase = stackBase;
    return true;
}

std::vector<Frame> Engine::CallStack()
{
    std::vector<Frame> frames;
    if (!m_debugging || !m_paused)
        return frames;
    for (const PausedFrame& frame : m_pausedFrames)
        frames.push_back(frame.frame);
    return frames;
}

std::vector<Variable> Engine::Locals(std::int32_t frame)
{
    if (!m_debugging || !m_paused || frame < 0 || size_t(frame) >= m_pausedFrames.size())
        return {};
    return m_pausedFrames[size_t(frame)].locals;
}

std::vector<Variable> Engine::Globals()
{
    if (!m_debugging || !m_paused)
        return {};
    return m_pausedGlobals;
}

std::string Engine::Evaluate(const std::string& name)
{
    if (!m_debugging || !m_paused || name.empty())
        return {};
    for (const PausedFrame& frame : m_pausedFrames) {
        for (auto local = frame.locals.rbegin(); local != frame.locals.rend(); ++local) {
            if (local->name == name)
                return local->value;
        }
    }
    if (m_envRef == 0)
        return {};
    const int top = lua_gettop(m_state);
    lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_envRef);
    lua_pushlstring(m_state, name.data(), name.size());
    lua_rawget(m_state, -2);
    std::string value = lua_isnil(m_state, -1) ? std::string() : DescribeAt(m_state, -1, 0);
    lua_settop(m_state, top);
    return value;
}

void Inspect(lua_State* state, Query& query)
{
    if (Engine* engine = Engine::Of(state))
        engine->Ask(query);
}

void Engine::Ask(Query& query)
{
    switch (query.kind) {
    case 0:
        query.frames = CallStack();
        break;
    case 1:
        query.variables = Locals(query.level);
        break;
    case 2:
        query.variables = Globals();
        break;
    case 3:
        query.value = Evaluate(query.name);
        break;
    default:
        break;
    }
}

}
