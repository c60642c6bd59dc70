// The script console as a debugger: breakpoints held as the editor's line marks, Run and the
// steps (posted to the next frame), the paused view (read-only editor, the amber marker, the
// Variables and Call stack panes) and Stop. The engine's side is script/debugger.cpp.
//
//   F9, a gutter click     ToggleBreakpoint: the line's mark, or the running script's
//   Run (F5)               paused: Continue; a plug-in's file: reload it; marks: DebugScript;
//                          else RunScript
//   F10, F11, Debug        nothing paused: DebugScript (paused at the first line); else
//                          ContinueScript with the step
//   DebugScript (posted)   the marks become the engine's breakpoints; Engine::Debug; the marks
//                          follow where the breakpoints really are (SyncBreakpoints)
//   ShowScriptOutcome      paused: ShowPausedOutcome reads the stack, locals and globals

#include "script/script_console.h"

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "tutorial/uimap.h"

#include <imgui.h>

#include <algorithm>

namespace qm {

namespace {

// Each stretch between two pauses gets these seconds whole, since the engine starts its limit
// again at every resume; time spent looking at a paused script doesn't count.
constexpr double kDebugSeconds = 30.0;
const char* const kStoppedMessage = "Stopped. What it had changed stays (undo takes it away).";

// The marker's first colour and the gutter arrow use alpha 255, the marker's second colour only
// 70.
ImU32 Amber(int alpha)
{
    return IM_COL32(240, 190, 30, alpha);
}

}

// `line` counts from 0, the engine's lines from 1. With nothing paused the mark in the editor is
// the only record, and DebugScript reads it when a run starts.
void App::ToggleBreakpoint(std::int64_t line)
{
    if (!scriptConsole || !scriptConsole->editor || line < 0)
        return;
    auto& lines = scriptConsole->editor->document().lines;
    // A line past the end of the document counts as its last line.
    const size_t index = std::min(size_t(line), lines.size() - 1);
    const bool marked = lines[index].userValue == script::BreakpointMarker();
    if (scriptEngine && scriptEngine->Paused()) {
        scriptEngine->SetBreakpoint(std::int32_t(index + 1), !marked);
        SyncBreakpoints();
        return;
    }
    lines[index].userValue = marked ? 0 : script::BreakpointMarker();
}

// Makes the marks equal to the engine's breakpoints: first all old marks go, then the engine's
// lines are marked, so a breakpoint that moved leaves no mark behind. Only values equal to the
// marker are cleared.
void App::SyncBreakpoints()
{
    if (!scriptConsole || !scriptConsole->editor)
        return;
    auto& lines = scriptConsole->editor->document().lines;
    for (auto& line : lines) {
        if (line.userValue == script::BreakpointMarker())
            line.userValue = 0;
    }
    if (!scriptEngine)
        return;
    for (std::int32_t line : scriptEngine->Breakpoints()) {
        if (line >= 1 && size_t(line) <= lines.size())
            lines[size_t(line - 1)].userValue = script::BreakpointMarker();
    }
}

// The engine and the editor are tested inside the posted call, because they may have changed by
// the time it runs.
void App::DebugScript(bool pauseAtStart)
{
    Post([this, pauseAtStart] {
        FlushTyping();
        if (!scriptEngine || !scriptConsole || !scriptConsole->editor)
            return;
        ScriptConsoleState& c = *scriptConsole;
        script::Engine& engine = *scriptEngine;
        // Cleared first, so that breakpoints of an earlier run whose marks are gone don't come
        // back. With no debug run open the engine keeps the marked lines as given; Debug then
        // moves them onto statements.
        engine.ClearBreakpoints();
        const auto& lines = c.editor->document().lines;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].userValue == script::BreakpointMarker())
                engine.SetBreakpoint(std::int32_t(i + 1), true);
        }
        const std::string name = ConsoleScriptName();
        // Kept for the later stretches and for Stop: by then the console may hold a script of
        // another name.
        c.debugName = name;
        AppendScriptOutput("> " + name + " (debugging)");
        // Returns at the first pause or at the script's end, whichever comes first; the result
        // tells which.
        const script::RunResult result = engine.Debug(c.editor->getText(), name, kDebugSeconds, pauseAtStart);
        SyncBreakpoints();
        ShowScriptOutcome(result, name);
    });
}

// One stretch from the pause to the next pause or the end. Whether the script is paused is asked
// when the posted call runs: of two quick presses, the second may find it already ended, and
// reports that.
void App::ContinueScript(script::Step step)
{
    Post([this, step] {
        FlushTyping();
        // The amber marker of the last pause goes before the script moves on; a new pause adds its
        // own.
        if (scriptConsole && scriptConsole->editor)
            scriptConsole->editor->clearMarkers();
        script::RunResult result;
        if (scriptEngine && scriptEngine->Paused()) {
            result = scriptEngine->Resume(step);
        } else {
            result.ok = false;
            result.message = "The script isn't paused.";
        }
        ShowScriptOutcome(result, scriptConsole ? scriptConsole->debugName : std::string());
    });
}

// The rest of the script never runs: EndDebug drops the engine's references to its thread and
// environment. The result is made by hand, as a failed run, so that the console leaves the pause
// by the same path as when a script ends.
void App::StopPausedScript()
{
    if (!scriptEngine || !scriptEngine->Paused())
        return;
    scriptEngine->EndDebug();
    script::RunResult result;
    result.ok = false;
    result.message = kStoppedMessage;
    ShowScriptOutcome(result, scriptConsole ? scriptConsole->debugName : std::string());
}

// The order of the cases matters: a paused script is continued even when the console now shows a
// plug-in's file, and marks are looked at only when neither case applies.
void App::RunConsoleScript()
{
    if (!scriptConsole || !scriptConsole->editor)
        return;
    if (scriptEngine && scriptEngine->Paused()) {
        ContinueScript(script::Step::Continue);
        return;
    }
    const std::string plugin = ConsolePluginId();
    if (!plugin.empty()) {
        Post([this, plugin] { ReloadConsolePlugin(plugin); });
        return;
    }
    const auto& lines = scriptConsole->editor->document().lines;
    const bool marked = std::any_of(lines.begin(), lines.end(),
        [](const TextEditor::Line& line) { return line.userValue == script::BreakpointMarker(); });
    if (marked) {
        // While another run or debug run is open nothing starts, and the marked script doesn't
        // fall through to a plain run either.
        if (scriptEngine && !scriptEngine->Running() && !scriptEngine->Debugging())
            DebugScript(false);
        return;
    }
    RunScript(scriptConsole->editor->getText(), ConsoleScriptName());
}

void App::StepConsoleScript(script::Step step)
{
    if (!scriptConsole || !scriptConsole->editor)
        return;
    const bool paused = scriptEngine && scriptEngine->Paused();
    // Only a fresh start is refused for a plug-in's file; a script already paused can still be
    // stepped while that file is shown.
    if (!paused && !ConsolePluginId().empty()) {
        ShowStatus("Plugins can't be stepped through yet: print() shows what they're doing.");
        return;
    }
    if (paused) {
        ContinueScript(step);
        return;
    }
    // With nothing paused there is no function to step out of. Over and Into both start the
    // script, paused at its first statement.
    if (step == script::Step::Out)
        return;
    if (scriptEngine && !scriptEngine->Running() && !scriptEngine->Debugging())
        DebugScript(true);
}

// Copies the engine's snapshot of the pause into the console, so the panes draw from these copies.
// Frame 0 is the innermost one.
void App::ShowPausedOutcome(const script::RunResult& result, const std::string& name)
{
    if (!scriptEngine)
        return;
    script::Engine& engine = *scriptEngine;
    const bool console = scriptConsole && scriptConsole->editor;
    if (console) {
        ScriptConsoleState& c = *scriptConsole;
        c.callStack = engine.CallStack();
        c.selectedFrame = 0;
        c.locals = engine.Locals(0);
        c.globals = engine.Globals();
        // The marker and the cursor belong to the debugged script's text; with another script in
        // the editor only the panes are filled.
        if (name == ConsoleScriptName()) {
            TextEditor& editor = *c.editor;
            const std::uint64_t line = std::uint64_t(std::max(result.line - 1, 0));
            // Edits during a pause would shift the text away from the lines the engine is running.
            editor.readOnly = true;
            editor.addMarker(line, Amber(255), Amber(70), "Paused: " + engine.PauseReason(), "Paused here");
            editor.setCursorPosition({ line, 0 });
            editor.focusRequest = true;
        }
        // 2 is the pane of variables, as in DrawDebugPane.
        c.paneRequest = 2;
    }
    ShowStatus(name + ": paused at line " + std::to_string(result.line) +
        " (F5 continue, F10 step over, F11 step into, Shift+F5 stop).");
}

void App::DrawBreakpointGutter(std::uint64_t line, float width, float height, std::uintptr_t userValue)
{
    // Every line's button has the same label, so the line number sets their ids apart.
    ImGui::PushID(int(line));
    // Read before the button, which moves ImGui's cursor on.
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    uimap::NameNext("breakpoint " + std::to_string(line + 1));
    // ImGui asserts on a button of zero size, hence at least 1 each way.
    const bool clicked = ImGui::InvisibleButton("##bp", ImVec2(std::max(width, 1.0f), std::max(height, 1.0f)));
    const bool hovered = ImGui::IsItemHovered();
    if (hovered)
        ui::SetItemTooltip("Click to set or clear a breakpoint (F9)");
    ImGui::PopID();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 centre(corner.x + width / 2, corner.y + height / 2);
    // The radius follows the smaller side: a gutter cell of 20 by 16 gives 5.12.
    const float r = 0.32f * std::min(width, height);
    const bool marked = userValue == script::BreakpointMarker();
    if (marked)
        draw->AddCircleFilled(centre, r, IM_COL32(220, 50, 50, 255));
    else if (hovered)
        draw->AddCircle(centre, r, IM_COL32(220, 50, 50, 160), 0, 1.0f);
    // The arrow is drawn after the dot, so a paused line with a breakpoint shows both. The names
    // are compared because the same line number in another script means nothing.
    if (scriptEngine && scriptEngine->Paused() && scriptConsole && scriptConsole->debugName == ConsoleScriptName() &&
        std::int64_t(line) + 1 == scriptEngine->PauseLine()) {
        draw->AddTriangleFilled(ImVec2(centre.x - r, centre.y - r), ImVec2(centre.x - r, centre.y + r),
            ImVec2(centre.x + r, centre.y), Amber(255));
    }
    // The mark changes after the drawing of this line: the click toggles it for the next frame.
    if (clicked)
        ToggleBreakpoint(std::int64_t(line));
}

void App::DrawDebuggerRow()
{
    if (ImGui::Button("Continue (F5)"))
        RunConsoleScript();
    ImGui::SameLine();
    if (ImGui::Button("Step over (F10)"))
        StepConsoleScript(script::Step::Over);
    ImGui::SameLine();
    if (ImGui::Button("Into (F11)"))
        StepConsoleScript(script::Step::Into);
    ImGui::SameLine();
    if (ImGui::Button("Out"))
        StepConsoleScript(script::Step::Out);
    ImGui::SameLine();
    if (ImGui::Button("Stop"))
        StopPausedScript();
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(0.95f, 0.7f, 0.1f, 1.0f), "Paused at line %d", scriptEngine ? scriptEngine->PauseLine() : 0);
}

// The caller must make sure that scriptConsole exists. Pane 2 shows the variables, any other value
// the call stack.
void App::DrawDebugPane(int pane)
{
    ScriptConsoleState& c = *scriptConsole;
    ImGui::BeginChild("##debugpane", ImVec2(0, 0), true);
    if (!scriptEngine || !scriptEngine->Paused()) {
        ImGui::TextDisabled("While a script is paused, its variables and call stack show here. Set a breakpoint by "
                            "clicking\nleft of a line (or F9), or start with F10 to stop at the first line.");
        // ImGui wants EndChild for every BeginChild, on this early way out too.
        ImGui::EndChild();
        return;
    }
    ImGui::PushFont(uiFonts.code ? uiFonts.code : ImGui::GetFont());
    int chosen = -1;
    if (pane == 2) {
        // The selected frame is checked against the stack; out of range, the heading just has no
        // function name.
        const std::string frame = c.selectedFrame >= 0 && size_t(c.selectedFrame) < c.callStack.size()
            ? c.callStack[size_t(c.selectedFrame)].function
            : std::string();
        ui::SeparatorText(("Locals: " + frame).c_str());
        for (const script::Variable& local : c.locals)
            ImGui::Text("%s = %s", local.name.c_str(), local.value.c_str());
        if (c.locals.empty())
            ImGui::TextDisabled("(none)");
        ui::SeparatorText("The script's globals");
        for (const script::Variable& global : c.globals)
            ImGui::Text("%s = %s", global.name.c_str(), global.value.c_str());
        if (c.globals.empty())
            ImGui::TextDisabled("(none)");
    } else {
        for (size_t i = 0; i < c.callStack.size(); ++i) {
            const script::Frame& frame = c.callStack[i];
            // The part after ## isn't shown but makes the row's id unique: a recursive function
            // can give two rows that read the same, told apart as ##f0 and ##f1.
            const std::string row =
                frame.function + "  (line " + std::to_string(frame.line) + ")##f" + std::to_string(i);
            if (ImGui::Selectable(row.c_str(), int(i) == c.selectedFrame))
                chosen = int(i);
        }
    }
    ImGui::PopFont();
    ImGui::EndChild();
    if (chosen >= 0) {
        c.selectedFrame = chosen;
        // The stack and the locals come from the same snapshot in the same order, so the row's
        // index is also the engine's frame number.
        c.locals = scriptEngine->Locals(chosen);
        const std::int32_t line = c.callStack[size_t(chosen)].line;
        if (line > 0 && c.editor)
            c.editor->setCursorPosition({ std::uint64_t(line - 1), 0 });
        // Goes over to the variables, where the chosen frame's locals now show.
        c.paneRequest = 2;
    }
}

}
