#pragma once
// The registry of every command of the program: menus, keys, the palette, macros, scripts,
// plug-ins, tutorials and the AI callers all run commands through it by name.
// UI thread only; no locks. Pure logic: no ImGui, no qm::App.

#include "commands/command.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::cmd {

/// All commands in registration order, the one observer of runs and the macro being recorded.
struct Registry {
    // Called after every run, found or not, ok or not, with the command line of the run
    // (the caller's settings, not the defaults) and the result. Empty when nobody observes.
    std::function<void(const std::string& line, const Result& result)> observer;
    std::vector<Command> commands; // in the order of registration: the palette's order
    bool recording = false;        // a macro is being recorded
    int nesting = 0;               // how many command scripts are running
    int aiCalls = 0;               // how many AI-access tool calls are running (they name no files outside ours)
    std::vector<std::string> recorded; // lines recorded since recording started, oldest first

    /// Adds a command, or replaces the one with exactly the same name in its place. Refuses
    /// (false, nothing changed) a command whose name or setting names can't be written in a
    /// command line: empty, or holding a blank or "#" (setting names also "="), since its runs
    /// could then not be typed, recorded or replayed.
    bool Add(Command command);
    /// Removes the command with exactly that name, keeping the others' order; false when none.
    bool Remove(std::string_view name);
    /// The command with exactly that name (case matters), or null. The pointer is good until
    /// the next Add or Remove.
    const Command* Find(std::string_view name) const;

    /// Runs one command: lookup, availability, setting checks, handler, recording, observer.
    /// The handler may add, replace or remove commands, its own included.
    Result Run(std::string_view name, const SettingMap& settings);
    /// Runs one command line; a line without a command is an ok run with no message.
    Result RunLine(std::string_view line);
    /// Runs a text of command lines, stopping at the first failure. The commands it runs are
    /// not recorded into a macro as lines of their own.
    Result RunScript(std::string_view text);

    /// Switches recording on, dropping lines recorded before.
    void StartRecording();
    /// Switches recording off and hands over the recorded lines.
    std::vector<std::string> StopRecording();
};

}
