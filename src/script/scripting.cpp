// The program's side of the script engine: making it, the events raised from the program's
// state each frame, and the status bar's item for what scripts left running.
//
//   RaiseScriptEvents (once a frame, signed in, before the windows)
//   | key        each named key pressed this frame; a handler's true keeps it from the program,
//   |            except Escape (the stop key) and F6 (the debugger's pause), which no script
//   |            may take from the person
//   | class / pupil / section / change / saved, against what was remembered last frame
//   | frame      the UI library's frame time and its time since it started
//   | StepTasks
//   | remember the state as handlers and tasks left it, so their own changes raise nothing

#include "app/app.h"
#include "app/imgui_compat.h"
#include "foundation/files.h"
#include "platform/desktop_open.h"
#include "platform/file_dialogs.h"
#include "platform/folders.h"
#include "platform/key_state.h"
#include "script/checker.h"
#include "script/examples.h"
#include "script/reference.h"
#include "tutorial/uimap.h"

#include <imgui.h>

#include <cmath>
#include <cstdlib>

namespace qm {

namespace {

struct NamedKey {
    ui::Key key;
    const char* name;
};

// The named keys of the compat header, in the names newer Dear ImGui gives them; the
// modifiers are left out.
const std::vector<NamedKey>& ScriptKeys()
{
    static const std::vector<NamedKey> keys = [] {
        using ui::Key;
        std::vector<NamedKey> list = {
            { Key::Tab, "Tab" }, { Key::LeftArrow, "LeftArrow" }, { Key::RightArrow, "RightArrow" },
            { Key::UpArrow, "UpArrow" }, { Key::DownArrow, "DownArrow" }, { Key::PageUp, "PageUp" },
            { Key::PageDown, "PageDown" }, { Key::Home, "Home" }, { Key::End, "End" }, { Key::Insert, "Insert" },
            { Key::Delete, "Delete" }, { Key::Backspace, "Backspace" }, { Key::Space, "Space" },
            { Key::Enter, "Enter" }, { Key::Escape, "Escape" }, { Key::Apostrophe, "Apostrophe" },
            { Key::Comma, "Comma" }, { Key::Minus, "Minus" }, { Key::Period, "Period" }, { Key::Slash, "Slash" },
            { Key::Semicolon, "Semicolon" }, { Key::Equal, "Equal" }, { Key::LeftBracket, "LeftBracket" },
            { Key::Backslash, "Backslash" }, { Key::RightBracket, "RightBracket" },
            { Key::GraveAccent, "GraveAccent" }, { Key::KeypadEnter, "KeypadEnter" },
        };
        static const char* const digits[] = { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9" };
        for (int i = 0; i < 10; ++i)
            list.push_back({ Key(int(Key::Num0) + i), digits[i] });
        static const char* const letters[] = { "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
            "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z" };
        for (int i = 0; i < 26; ++i)
            list.push_back({ Key(int(Key::A) + i), letters[i] });
        static const char* const functions[] = { "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
            "F11", "F12" };
        for (int i = 0; i < 12; ++i)
            list.push_back({ Key(int(Key::F1) + i), functions[i] });
        return list;
    }();
    return keys;
}

bool IsFunctionKey(ui::Key key)
{
    return int(key) >= int(ui::Key::F1) && int(key) <= int(ui::Key::F12);
}

// The key's press is hidden from everything else drawn this frame: it reads as held since
// before the frame, so neither a shortcut nor a widget sees it go down.
void TakeKey(ui::Key key)
{
    ImGuiIO& io = ImGui::GetIO();
    const int code = int(key);
    if (code >= 0 && code < int(IM_ARRAYSIZE(io.KeysDownDuration)) && io.KeysDownDuration[code] == 0.0f)
        io.KeysDownDuration[code] = 1e-4f;
    io.InputQueueCharacters.resize(0);
}

// Every example checked against the running engine: its findings, or the one line that says
// none was found, in the Settings folder's scripts-check.txt. A failed write stops nothing.
void WriteExamplesCheck(script::Engine& engine)
{
    const script::CheckNames names = script::MakeCheckNames(engine);
    std::string text;
    for (const script::ExampleScript& example : script::ExampleScripts()) {
        for (const script::Finding& finding : script::CheckScript(example.code, names))
            text += example.title + ":" + std::to_string(finding.line) + ": " + finding.message + "\n";
    }
    if (text.empty())
        text = "All examples check clean.\n";
    (void)WriteFileAtomic(platform::SettingsFolder() / "scripts-check.txt", text);
}

// The reference and the command descriptors of this build, in `folder` (made when missing).
// A failed write stops nothing.
void WriteScriptingReference(script::Engine& engine, const cmd::Registry& registry, const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    (void)WriteFileAtomic(folder / "scripting-reference.md", script::ReferenceMarkdown(engine, registry, "Slatewise"));
    (void)WriteFileAtomic(folder / "commands.json", script::CommandDescriptors(registry));
}

}

void App::InitScripting()
{
    scriptEngine.reset();
    scriptEngine = std::make_unique<script::Engine>(&registry, "report");
    script::Engine& engine = *scriptEngine;
    engine.runStart = [this](const std::string& label) { undo.BeginGroup(label, false, label); };
    engine.runEnd = [this] { undo.EndGroup(); };
    engine.eventWorkStart = [this](const std::string& label) { undo.BeginGroup(label, true, label); };
    engine.eventWorkEnd = [this] { undo.EndGroup(); };
    engine.print = [this](const std::string& text) { AppendScriptOutput(text); };
    // Escape held stops what runs. The keyboard is read from the display itself, since the
    // running script holds the UI thread and its events; at most every 50 ms, as that is a
    // round trip to the display. F6 held pauses a script under the debugger, read the same way.
    engine.stopCheck = [asked = 0.0]() mutable {
        const double now = SteadySeconds();
        if (now - asked < 0.05)
            return false;
        asked = now;
        return platform::KeyDownHere(int(ui::Key::Escape));
    };
    engine.pauseCheck = [asked = 0.0]() mutable {
        const double now = SteadySeconds();
        if (now - asked < 0.05)
            return false;
        asked = now;
        return platform::KeyDownHere(int(ui::Key::F6));
    };
    engine.native = settings.script_native;
    AddReportHelpers();
    engine.Reset();
    scriptEvents = ScriptEventState();
    if (const char* folder = std::getenv("QM_SCRIPT_REFERENCE"); folder && folder[0])
        WriteScriptingReference(engine, registry, std::filesystem::u8path(folder));
    if (const char* check = std::getenv("QM_CHECK_EXAMPLES"); check && check[0])
        WriteExamplesCheck(engine);
    // The new engine holds no plug-ins, so the listing starts again with the next reload.
    pluginEntries.clear();
}

void App::SaveScriptingReference()
{
    if (!scriptEngine)
        return;
    const std::string chosen =
        platform::ChooseSaveFile("Save the scripting reference", "scripting-reference.md", "Markdown", "md");
    if (chosen.empty())
        return;
    const std::filesystem::path path = std::filesystem::u8path(chosen);
    // Failed writes are not reported: the desktop then says the file isn't there.
    (void)WriteFileAtomic(path, script::ReferenceMarkdown(*scriptEngine, registry, "Slatewise"));
    (void)WriteFileAtomic(path.parent_path() / "commands.json", script::CommandDescriptors(registry));
    outputOpenedPath = chosen;
    outputOpening = platform::OpenWithDesktop(outputOpenedPath);
}

void App::RaiseScriptEvents()
{
    if (!scriptEngine)
        return;
    script::Engine& engine = *scriptEngine;
    const std::string classKey = openClass.className + "\n" + openClass.reportSetName;
    const bool unsaved = HasUnsavedSections();
    const bool busy = engine.Running() || engine.Debugging();
    const bool live = !engine.Handlers().empty() || !engine.Tasks().empty();
    if (scriptEvents.remembered && live && !busy) {
        using script::Value;
        if (engine.HasHandler("key")) {
            ImGuiIO& io = ImGui::GetIO();
            const bool typing = io.WantTextInput || edit.editing;
            for (const NamedKey& named : ScriptKeys()) {
                if (!ui::IsKeyPressed(named.key, true))
                    continue;
                if (typing && !IsFunctionKey(named.key) && !io.KeyCtrl && !io.KeyAlt)
                    continue;
                const bool handled = engine.RaiseEvent("key",
                    { Value::Text(named.name), Value::Boolean(io.KeyCtrl), Value::Boolean(io.KeyShift),
                        Value::Boolean(io.KeyAlt) });
                if (handled && named.key != ui::Key::Escape && named.key != ui::Key::F6)
                    TakeKey(named.key);
            }
        }
        if (classKey != scriptEvents.classKey) {
            engine.RaiseEvent("class", { Value::Text(openClass.className) });
        } else {
            if (currentPupil != scriptEvents.pupil)
                engine.RaiseEvent("pupil", { Value::Number(currentPupil + 1) });
            if (currentSection != scriptEvents.section)
                engine.RaiseEvent("section", { Value::Number(currentSection + 1) });
        }
        if (undo.changeCount != scriptEvents.changeCount)
            engine.RaiseEvent("change", {});
        if (scriptEvents.unsaved && !unsaved)
            engine.RaiseEvent("saved", {});
        if (engine.HasHandler("frame"))
            engine.RaiseEvent("frame", { Value::Number(ImGui::GetIO().DeltaTime), Value::Number(ImGui::GetTime()) });
        engine.StepTasks();
    }
    scriptEvents.remembered = true;
    scriptEvents.classKey = classKey;
    scriptEvents.pupil = currentPupil;
    scriptEvents.section = currentSection;
    scriptEvents.changeCount = undo.changeCount;
    scriptEvents.unsaved = HasUnsavedSections();
}

double App::ScriptIdleWait() const
{
    if (!scriptEngine)
        return -1;
    if (scriptEngine->HasHandler("frame"))
        return 0;
    return scriptEngine->Tasks().empty() ? -1 : 0.03;
}

float App::DrawRunningScripts(bool measure)
{
    if (!scriptEngine)
        return 0;
    // Plug-ins are never listed here.
    std::string names;
    bool any = false;
    for (const std::string& owner : scriptEngine->LiveOwners()) {
        if (owner.rfind("script:", 0) != 0)
            continue;
        names += (any ? ", " : "") + owner.substr(7);
        any = true;
    }
    if (!any)
        return 0;
    const float scale = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::string text = "Running: " + names;
    const float spacing = 16 * scale;
    if (measure) {
        return std::ceil(ImGui::CalcTextSize(text.c_str()).x) + style.ItemSpacing.x +
            std::ceil(ImGui::CalcTextSize("Stop").x) + style.FramePadding.x * 2 + spacing;
    }
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text.c_str());
    ui::SetItemTooltip("Scripts that keep running after they finish: event handlers (report.on) and tasks "
                       "(report.spawn).");
    ImGui::SameLine();
    const bool clicked = ImGui::Button("Stop##live");
    if (clicked) {
        FlushTyping();
        RunCommand("script.stop", {});
    }
    ui::SetItemTooltip("Stops them (their \"stop\" handlers run first). Running a script again also replaces what it "
                       "left running.");
    ImGui::SameLine(0, spacing);
    return 0;
}

}
