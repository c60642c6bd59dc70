// Running scripts by name, the output log, the report of a run's outcome, the Scripts menu
// and macros: everything a person (or an AI, through the same commands) does to run a script
// or replay what they did.
//
//   menu item / script.run / macro.play
//   | RunScriptFile    name -> file in the scripts folder (.luau added), read whole
//   | RunScript        posted: runs at the start of the next frame, never inside a menu
//   |   FlushTyping, "> name", Engine::Run (30 s; one undo step "Script: name")
//   |   ShowScriptOutcome   "Finished in ..." / "Line n: ..." and the status bar
//
// A name that comes from AI access must be a bare name of a file in the scripts or macros
// folder: an AI allowed files may run what the teacher put there, never any file on the disk.

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "commands/param_builders.h"
#include "foundation/files.h"
#include "platform/desktop_open.h"
#include "platform/file_dialogs.h"
#include "commands/macro_luau.h"
#include "script/script_console.h"
#include "script/script_files.h"

#include <imgui.h>

#include <cstdio>

namespace qm {

namespace {

// The log is shortened in blocks, not line by line, so erasing from its front stays rare: the
// 5001st line drops the oldest 1000 and leaves 4001, and about a thousand more fit before the next
// cut.
constexpr size_t kOutputLines = 5000;
constexpr size_t kOutputTrim = 1000;
constexpr double kScriptSeconds = 30.0;

std::string AiPathRefusal(const std::string& folder)
{
    return "From AI access only the name of a file in the " + folder + " folder can be given (no folder, no \"..\").";
}

}

void App::AppendScriptOutput(const std::string& text)
{
    // Splits at each line feed and keeps empty pieces: "a\nb" adds two lines, "a\n" adds "a" and
    // an empty line, and empty text adds one empty line.
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        scriptOutput.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The size is checked once, after the whole text is in, so the newest lines stay and the cut
    // comes off the oldest.
    if (scriptOutput.size() > kOutputLines)
        scriptOutput.erase(scriptOutput.begin(), scriptOutput.begin() + ptrdiff_t(kOutputTrim));
    scriptOutputToEnd = true;
}

void App::RunScript(const std::string& source, const std::string& name)
{
    // With no engine, or while a script runs or is held in the debugger, nothing is queued and
    // nothing is said. script.run tests for the busy case itself first, so that its caller gets a
    // reason.
    if (!scriptEngine || scriptEngine->Running() || scriptEngine->Debugging())
        return;
    // Source and name are captured by value because the work runs after this call has returned.
    // Pending typing is flushed before Run, whose runStart callback opens the undo group, so the
    // typing stays out of the script's undo step.
    Post([this, source, name] {
        FlushTyping();
        AppendScriptOutput("> " + name);
        // The engine itself refuses when another run began meanwhile; that is a failure like any.
        const script::RunResult result = scriptEngine ? scriptEngine->Run(source, name, kScriptSeconds)
                                                      : script::RunResult { false, false, false, "There's no script engine." };
        ShowScriptOutcome(result, name);
    });
}

// True means the file was read and handed to RunScript, not that the script ran or succeeded.
// `error` is written only on failure. The text is read now, so a change to the file before the
// posted run starts has no effect on that run.
bool App::RunScriptFile(const std::string& name, std::string& error)
{
    const std::filesystem::path path = script::NamedFile(name, script::ScriptsFolder(), ".luau");
    std::string source;
    if (!ReadFile(path, source)) {
        error = "There's no script " + path.string() + ".";
        return false;
    }
    // The stem is what the log, the status bar and the undo step show: tidy.luau runs as "tidy".
    RunScript(source, path.stem().string());
    return true;
}

// Sorts a result into paused, finished or failed. It has to work without a console too, since a
// script can be run from the menu or by a command while the console was never opened.
void App::ShowScriptOutcome(const script::RunResult& result, const std::string& name)
{
    TextEditor* editor = scriptConsole && scriptConsole->editor ? scriptConsole->editor.get() : nullptr;
    // Markers go before anything else is decided, so an error mark from an earlier run doesn't
    // outlive the next run, whichever script that was.
    if (editor)
        editor->clearMarkers();
    // True only when the script that ran is the one in the console's editor. It also implies that
    // `editor` isn't null, which the marker code at the end relies on.
    const bool console = editor && name == ConsoleScriptName();
    // A paused run isn't over, so it leaves before the editor is unlocked and before the call
    // stack and variables are emptied.
    if (result.paused) {
        ShowPausedOutcome(result, name);
        return;
    }
    // The run has ended: the text can be edited again, and the stack and variables gathered at a
    // pause no longer describe anything.
    if (scriptConsole) {
        if (editor)
            editor->readOnly = false;
        scriptConsole->callStack.clear();
        scriptConsole->locals.clear();
        scriptConsole->globals.clear();
    }
    if (result.ok) {
        char line[64];
        std::snprintf(line, sizeof line, "Finished in %.2f s.", result.seconds);
        AppendScriptOutput(line);
        ShowStatus(name + ": finished.");
        // Success requests pane 0 only from panes 2 and 3 and leaves the others where they are,
        // while a failure below requests pane 0 from wherever the console is.
        if (scriptConsole && (scriptConsole->pane == 2 || scriptConsole->pane == 3))
            scriptConsole->paneRequest = 0;
        return;
    }
    AppendScriptOutput(result.line != 0 ? "Line " + std::to_string(result.line) + ": " + result.message : result.message);
    // A run that was stopped gets its message but no traceback.
    if (!result.traceback.empty() && !result.stopped)
        AppendScriptOutput(result.traceback);
    ShowStatus(name + ": " + result.message);
    if (scriptConsole)
        scriptConsole->paneRequest = 0;
    if (console && result.line > 0)
        editor->addMarker(std::uint64_t(result.line - 1), IM_COL32(220, 60, 60, 255), IM_COL32(220, 60, 60, 60),
            result.message, result.message);
}

// Goes through the command instead of calling RunScriptFile, so a file picked here meets the same
// checks as any other script.run and can be recorded in a macro. An empty path means the dialog
// was cancelled.
void App::ChooseScriptToRun()
{
    const std::string path = platform::ChooseOpenFile("Run a script", "Luau scripts", "luau;lua");
    if (!path.empty())
        RunCommand("script.run", { { "path", path } });
}

void App::SaveLastMacro()
{
    const std::string suggested = (script::MacrosFolder() / "macro.macro").string();
    const std::string path = platform::ChooseSaveFile("Save the macro", suggested, "Macros", "macro");
    if (path.empty())
        return;
    // A failed write leaves lastMacro as it was, so saving can be tried again elsewhere.
    if (!WriteFileAtomic(std::filesystem::path(path), lastMacro))
        ShowStatus("The macro couldn't be saved there.");
}

// Replaces the last macro even when nothing was recorded; it is then empty, which greys out
// playing, saving and editing it in the menu. Each command ends in a line feed, the form PlayMacro
// hands to the registry.
cmd::Result App::StopMacroRecording()
{
    const std::vector<std::string> lines = registry.StopRecording();
    lastMacro.clear();
    for (const std::string& line : lines)
        lastMacro += line + "\n";
    return { true, std::to_string(lines.size()) + " command" + (lines.size() == 1 ? "" : "s") + " recorded." };
}

// Plays the saved macro named by "path", or the last recorded one without it. Unlike script.run,
// the commands run before this returns, so the result is the macro's own outcome. Playing a saved
// macro doesn't replace lastMacro.
cmd::Result App::PlayMacro(const cmd::Args& args)
{
    std::string text = lastMacro;
    std::string name = "macro";
    if (args.Given("path")) {
        const std::string given = args.Get("path");
        // Tested before the name becomes a path, so a refused name never leads to a file being
        // read.
        if (registry.aiCalls > 0 && !script::IsBareName(given))
            return { false, AiPathRefusal("macros") };
        const std::filesystem::path path = script::NamedFile(given, script::MacrosFolder(), ".macro");
        if (!ReadFile(path, text))
            return { false, "There's no macro " + path.string() + "." };
        name = path.stem().string();
    }
    if (text.empty())
        return { false, "There's no macro yet: record one first (macro.record)." };
    // Typing is flushed before the group opens, so it doesn't become part of the macro's undo
    // step.
    FlushTyping();
    undo.BeginGroup("Macro: " + name, false, "");
    // The command language drops a carriage return before each line feed, so a macro saved
    // on Windows plays as it was written.
    cmd::Result result = registry.RunScript(text);
    // The result is held until the group is closed, whether the macro succeeded or not. The
    // commands that ran before a failing one therefore still undo together.
    undo.EndGroup();
    return result;
}

void App::DrawScriptsMenu()
{
    const bool consoleOpen = scriptConsole && scriptConsole->open;
    if (ImGui::MenuItem("Script console", nullptr, consoleOpen)) {
        // `consoleOpen` is true only when scriptConsole exists, so it can be used here without
        // another test.
        if (consoleOpen)
            scriptConsole->open = false;
        else
            RunCommand("script.console", {});
    }
    ui::SetItemTooltip("Write, check and run Luau scripts. Every command in the program can be called from a script.");
    // The same conditions under which RunScript does nothing, so the script items are greyed out
    // instead of being clicked in vain.
    const bool canRun = scriptEngine && !scriptEngine->Running() && !scriptEngine->Debugging();
    const std::vector<std::filesystem::path> scripts = script::ListFiles(script::ScriptsFolder(), ".luau");
    if (!scripts.empty()) {
        ImGui::Separator();
        ImGui::TextDisabled("Your scripts");
        for (const std::filesystem::path& file : scripts) {
            const std::string stem = file.stem().string();
            // ImGui hides what follows "##" but counts it in the item's ID, so a script named like
            // one of the menu's own entries doesn't clash with it.
            if (ImGui::MenuItem((stem + "##script").c_str(), nullptr, false, canRun))
                RunCommand("script.run", { { "path", stem } });
        }
    }
    ImGui::Separator();
    // Posted so that the file dialog opens after the menu has been drawn, not in the middle of it.
    // Saving the macro below does the same.
    if (ImGui::MenuItem("Run a script..."))
        Post([this] { ChooseScriptToRun(); });
    if (ImGui::MenuItem("Open the scripts folder")) {
        // Through the road of opened output, whose failure the next frame says with the path.
        outputOpenedPath = script::ScriptsFolder().string();
        outputOpening = platform::OpenWithDesktop(outputOpenedPath);
    }
    ImGui::Separator();
    ImGui::TextDisabled("Macros");
    // Read once for the whole menu: a click on record or stop changes which items are offered from
    // the next frame on.
    const bool recording = registry.recording;
    const char* recordHelp =
        "Writes down each command you use (selecting, marking finished, adding text...) so it can be done again.";
    if (recording) {
        if (ImGui::MenuItem("Stop recording"))
            RunCommand("macro.stop", {});
    } else if (ImGui::MenuItem("Record a macro")) {
        RunCommand("macro.record", {});
    }
    // Belongs to whichever of the two recording items was just drawn.
    ui::SetItemTooltip("%s", recordHelp);
    // Greyed out while recording, so a macro isn't played into the one being written.
    if (ImGui::MenuItem("Play the last macro", nullptr, false, !lastMacro.empty() && !recording))
        RunCommand("macro.play", {});
    const std::vector<std::filesystem::path> macros = script::ListFiles(script::MacrosFolder(), ".macro");
    if (ImGui::BeginMenu("Play a saved macro", !macros.empty() && !recording)) {
        for (const std::filesystem::path& file : macros) {
            const std::string stem = file.stem().string();
            if (ImGui::MenuItem((stem + "##macro").c_str()))
                RunCommand("macro.play", { { "path", stem } });
        }
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem("Save the last macro...", nullptr, false, !lastMacro.empty()))
        Post([this] { SaveLastMacro(); });
    if (ImGui::MenuItem("Edit the last macro as a script", nullptr, false, !lastMacro.empty())) {
        OpenScriptConsole();
        // Converted now and captured by value, so the replacement doesn't depend on lastMacro
        // staying the same. Without an engine the calls use "report", the module name
        // InitScripting gives the engine.
        const std::string luau = cmd::MacroToLuau(lastMacro, scriptEngine ? scriptEngine->moduleName : "report", &registry);
        ReplaceConsoleScript([this, luau] { SetConsoleScript(luau, ""); });
    }
    ui::SetItemTooltip("Opens it in the script console as Luau, one call per command, ready to change into a loop.");
}

void App::RegisterScriptCommands()
{
    using cmd::TextParam;
    // Fills in only the three texts; whatever a command below doesn't set keeps the default of
    // cmd::Command.
    auto make = [](std::string name, std::string title, std::string help) {
        cmd::Command command;
        command.name = std::move(name);
        command.title = std::move(title);
        command.help = std::move(help);
        return command;
    };
    auto pathParam = [](bool required, std::string description) {
        cmd::Param path = TextParam("path", std::move(description), required, "");
        path.minimum = cmd::kNoMinimum;
        path.maximum = cmd::kNoMaximum;
        return path;
    };

    cmd::Command console = make("script.console", "Script console",
        "Opens the script console: write, check and run Luau scripts.");
    console.opensWindow = true;
    console.available = cmd::AlwaysAvailable;
    console.handler = [this](const cmd::Args&) {
        OpenScriptConsole();
        return cmd::Result { true, "" };
    };
    registry.Add(std::move(console));

    cmd::Command run = make("script.run", "Run a script",
        "Runs a script from the scripts folder (by name, or a full path). Its changes are one undo step.");
    run.params = { pathParam(true, "The script's name in the scripts folder (\"tidy\" for tidy.luau), or a full path.") };
    run.recordable = true;
    run.available = cmd::AlwaysAvailable;
    run.handler = [this](const cmd::Args& args) -> cmd::Result {
        // This has to come first: RunScript returns silently when busy, and the command would
        // otherwise answer "Running" for a script that was never queued.
        if (scriptEngine && (scriptEngine->Running() || scriptEngine->Debugging()))
            return { false, "A script can't run another script." };
        const std::string path = args.Get("path");
        if (registry.aiCalls > 0 && !script::IsBareName(path))
            return { false, AiPathRefusal("scripts") };
        std::string error;
        if (!RunScriptFile(path, error))
            return { false, error };
        // Says only that the run is queued. How it ends appears later, in the output log and the
        // status bar.
        return { true, "Running " + path + "." };
    };
    registry.Add(std::move(run));

    cmd::Command record = make("macro.record", "Record a macro",
        "Starts recording the commands you use, to play them again later.");
    // An empty string means the command can be used; other text is the reason it can't. macro.stop
    // has the opposite test, so just one of the two is available at a time.
    record.available = [this] { return registry.recording ? std::string("A macro is being recorded already.") : std::string(); };
    record.handler = [this](const cmd::Args&) -> cmd::Result {
        registry.StartRecording();
        return { true, "Recording: everything you do is written down as commands until you stop." };
    };
    registry.Add(std::move(record));

    cmd::Command stopRecording = make("macro.stop", "Stop recording",
        "Stops recording the macro. It can then be played or saved.");
    stopRecording.available = [this] { return registry.recording ? std::string() : std::string("Nothing is being recorded."); };
    stopRecording.handler = [this](const cmd::Args&) { return StopMacroRecording(); };
    registry.Add(std::move(stopRecording));

    cmd::Command play = make("macro.play", "Play a macro",
        "Plays the last recorded macro, or a saved one from the macros folder. Stops at the first command that can't "
        "run, saying which line. One undo step.");
    play.params = { pathParam(false,
        "A saved macro's name in the macros folder, or a full path (leave out for the last recorded).") };
    play.available = cmd::AlwaysAvailable;
    play.handler = [this](const cmd::Args& args) { return PlayMacro(args); };
    registry.Add(std::move(play));

    cmd::Command stop = make("script.stop", "Stop running scripts",
        "Stops the event handlers and tasks that scripts left running (their \"stop\" handlers run first). Plug-ins "
        "keep theirs.");
    stop.available = cmd::AlwaysAvailable; // nothing to check: stopping is always safe
    // "script:" is the prefix of the owners that scripts run under, the same one
    // DrawRunningScripts looks for. Without an engine there is nothing to stop, and the command
    // still succeeds.
    stop.handler = [this](const cmd::Args&) {
        if (scriptEngine)
            scriptEngine->StopOwner("script:");
        return cmd::Result { true, "" };
    };
    registry.Add(std::move(stop));
}

}
