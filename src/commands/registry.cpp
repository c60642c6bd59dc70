// How one command runs:
//
//   Registry::Run(name, settings)
//   | Find(name)                 - exact; else "There's no command ..." + ClosestName
//   | copy of the command        - the handler may change the list (see below)
//   | available()                - a reason fails the run; settings not looked at
//   | CheckArgs()                - unknown, missing and malformed settings fail the run
//   | handler(args)
//   | record the line            - ok, recording, no script running, recordable, not read-only
//   | observer(line, result)     - after every run, whatever happened
//
// A handler may add, replace or remove commands while it runs: plug-ins register theirs,
// and opening a class registers every command again so that their settings range over the
// new class. Either can move or destroy the running command's record, its handler
// included, so the run works on its own copy of the record and never looks at the list
// entry again once the handler has been called.

#include "commands/registry.h"

#include "commands/command_line.h"

#include <algorithm>

namespace qm::cmd {

namespace {

bool WritableName(std::string_view name, bool setting)
{
    if (name.empty())
        return false;
    return std::none_of(name.begin(), name.end(),
        [&](char c) { return IsBlank(c) || c == '#' || (setting && c == '='); });
}

// Keeps a count raised for as long as the object lives, whichever way the scope is left.
struct NestingGuard {
    int& count;
    explicit NestingGuard(int& count)
        : count(count)
    {
        ++count;
    }
    ~NestingGuard() { --count; }
};

}

bool Registry::Add(Command command)
{
    if (!WritableName(command.name, false))
        return false;
    for (const Param& param : command.params) {
        if (!WritableName(param.name, true))
            return false;
    }
    for (Command& each : commands) {
        if (each.name == command.name) {
            each = std::move(command);
            return true;
        }
    }
    commands.push_back(std::move(command));
    return true;
}

bool Registry::Remove(std::string_view name)
{
    auto found = std::find_if(commands.begin(), commands.end(),
        [&](const Command& each) { return each.name == name; });
    if (found == commands.end())
        return false;
    commands.erase(found);
    return true;
}

const Command* Registry::Find(std::string_view name) const
{
    for (const Command& each : commands) {
        if (each.name == name)
            return &each;
    }
    return nullptr;
}

Result Registry::Run(std::string_view name, const SettingMap& settings)
{
    Result result;
    const std::string line = FormatLine(name, settings);
    auto finish = [&]() -> Result {
        // A copy, so that an observer that replaces itself doesn't end its own call.
        if (auto call = observer)
            call(line, result);
        return result;
    };

    const Command* found = Find(name);
    if (!found) {
        std::vector<std::string> names;
        names.reserve(commands.size());
        for (const Command& each : commands)
            names.push_back(each.name);
        result.ok = false;
        result.message = "There's no command \"" + std::string(name) + "\".";
        if (std::string close = ClosestName(name, names); !close.empty())
            result.message += " Did you mean \"" + close + "\"?";
        return finish();
    }
    // From here on only the copy is used: the list may change under the calls below.
    const Command command = *found;
    found = nullptr;

    if (command.available) {
        if (std::string reason = command.available(); !reason.empty()) {
            result.ok = false;
            result.message = command.title + " isn't available now: " + reason;
            return finish();
        }
    }

    Args args;
    std::string error;
    if (!CheckArgs(command, settings, args, error)) {
        result.ok = false;
        result.message = std::move(error);
        return finish();
    }

    if (command.handler) {
        result = command.handler(args);
    } else {
        // A record without a handler can't do anything; say so rather than claim success.
        result.ok = false;
        result.message = command.title + " can't run: it has nothing to do.";
    }

    if (result.ok && recording && nesting == 0 && command.recordable && !command.readOnly)
        recorded.push_back(line);
    return finish();
}

Result Registry::RunLine(std::string_view line)
{
    std::string name;
    SettingMap settings;
    std::string error;
    if (!ParseLine(line, name, settings, error))
        return Result { false, std::move(error) };
    if (name.empty())
        return Result {};
    return Run(name, settings);
}

Result Registry::RunScript(std::string_view text)
{
    NestingGuard guard(nesting);
    int count = 0;
    int lineNumber = 0;
    size_t at = 0;
    while (at <= text.size()) {
        size_t next = text.find('\n', at);
        if (next == std::string_view::npos)
            next = text.size();
        std::string_view line = text.substr(at, next - at);
        at = next + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        std::string name;
        SettingMap settings;
        std::string error;
        if (!ParseLine(line, name, settings, error))
            return Result { false, "Line " + std::to_string(lineNumber) + ": " + error };
        if (name.empty())
            continue;
        Result one = Run(name, settings);
        if (!one.ok)
            return Result { false, "Line " + std::to_string(lineNumber) + " (" + name + "): " + one.message };
        ++count;
    }
    return Result { true, std::to_string(count) + " command" + (count == 1 ? "" : "s") + " run." };
}

void Registry::StartRecording()
{
    recorded.clear();
    recording = true;
}

std::vector<std::string> Registry::StopRecording()
{
    recording = false;
    std::vector<std::string> lines = std::move(recorded);
    recorded.clear();
    return lines;
}

}
