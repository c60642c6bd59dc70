// The scripting reference and the command descriptors.
//
//   ReferenceMarkdown   title, getting started, calling commands, helpers, commands by group
//   |                   (groups in byte order, commands in the registry's), the Luau libraries
//   |                   as the engine's globals hold them, limits, debugger, events and tasks,
//   |                   plug-ins with the example's main.luau, macros, the examples
//   CommandDescriptors  "[", one compact object a line, "]"

#include "script/reference.h"

#include "commands/params_schema.h"
#include "commands/registry.h"
#include "foundation/json.h"
#include "script/engine.h"
#include "script/examples.h"
#include "script/plugin_folders.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace qm::script {

namespace {

// Turns the command registry into two texts: a Markdown reference for people who write scripts,
// and a JSON list with a schema of each command's settings. Both are built up in one string from
// what the registry holds at the time of the call, so commands added later are missing until the
// text is made again. The reference also reads the engine's module name, helpers and library
// tables and sets them among fixed prose, while small functions format the numbers, kinds, groups
// and single commands. The JSON needs no engine.
std::string G(double value)
{
    char buffer[32];
    // %g keeps six significant digits and drops trailing zeros: 60 gives "60", 0.5 gives "0.5",
    // and 1000000 gives "1e+06". The longest result is well under 32 characters.
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// The returned words are literals, so the caller has nothing to free. A kind without a case of its
// own reads as text, so a new kind needs a line here to be told apart.
const char* KindWord(std::uint8_t kind)
{
    switch (kind) {
    case cmd::kWholeNumber: return "whole number";
    case cmd::kNumber: return "number";
    case cmd::kTrueFalse: return "true/false";
    case cmd::kChoice: return "choice";
    default: return "text";
    }
}

// The part before the first dot: "plugins.manage" gives "plugins". Without a dot, find returns
// npos and substr then gives the whole name, so such a command forms its own group.
std::string GroupOf(const std::string& name)
{
    return name.substr(0, name.find('.'));
}

// The text with every "report" that begins a script expression written as the module's name.
std::string Module(std::string text, const std::string& module)
{
    // The prose is written with "report", so under that name there is nothing to replace.
    if (module == "report")
        return text;
    std::string out;
    size_t at = 0;
    for (;;) {
        // This is a plain search for the word with its dot, with no look at what surrounds it. A
        // sentence in the prose that ended in that word and a full stop would be changed too, so
        // the texts given to this function have to avoid it.
        const size_t found = text.find("report.", at);
        if (found == std::string::npos)
            break;
        out.append(text, at, found - at);
        out += module + ".";
        // Steps over the seven characters of "report." in the source text. The search runs on the
        // source and not on the output, so a module name that itself contains the word can't be
        // replaced again. With the module "qm", "report.run" becomes "qm.run".
        at = found + 7;
    }
    // Copies what follows the last match, or the whole text when there was none.
    out.append(text, at, std::string::npos);
    return out;
}

// Writes one command as a heading with its call form, then the help, then a bullet for each
// setting. A required setting a and an optional b read as { a, b? }, and a command without
// settings reads as {}.
void AddCommand(std::string& out, const cmd::Command& command, const std::string& module)
{
    out += "#### `" + module + "." + command.name + "{";
    for (size_t i = 0; i < command.params.size(); ++i) {
        out += i == 0 ? " " : ", ";
        out += command.params[i].name;
        if (!command.params[i].required)
            out += "?";
    }
    if (!command.params.empty())
        out += " ";
    out += "}`  " + command.title;
    if (command.readOnly)
        out += " (a question: changes nothing)";
    out += "\n\n" + command.help + "\n\n";
    for (const cmd::Param& param : command.params) {
        out += "- `" + param.name + "` (" + KindWord(param.kind) + (param.required ? ", required" : "") +
            "): " + param.description;
        if ((param.kind == cmd::kWholeNumber || param.kind == cmd::kNumber) &&
            (param.minimum > cmd::kNoMinimum || param.maximum < cmd::kNoMaximum))
            out += " From " + G(param.minimum) + " to " + G(param.maximum) + ".";
        // The choices come out as a comma-separated list closed by a full stop; the comma goes
        // before each one but the first.
        if (param.kind == cmd::kChoice) {
            out += " One of:";
            for (size_t i = 0; i < param.choices.size(); ++i)
                out += std::string(i == 0 ? "" : ",") + " `" + param.choices[i] + "`";
            out += ".";
        }
        // An empty default counts as none and adds nothing to the line.
        if (!param.defaultValue.empty())
            out += " Default `" + param.defaultValue + "`.";
        out += "\n";
    }
    // The blank line ends the bullet list, so that the next heading stands apart. Without settings
    // the help text has already left one.
    if (!command.params.empty())
        out += "\n";
}

}

// Makes the whole reference as one string, section by section in reading order. Names, helpers,
// commands, libraries and examples are read live, but the prose around them, with its keys and
// time limits, is fixed text that has to be changed by hand when the behaviour changes.
std::string ReferenceMarkdown(Engine& engine, const cmd::Registry& registry, const std::string& programName)
{
    // A reference into the engine, used down to the last sections. Prose with many calls in it
    // goes through Module, while lines with one or two join this name in directly.
    const std::string& m = engine.moduleName;
    std::string out;
    out += "# " + programName + " scripting reference\n\n";
    out += "Written by the program itself from the commands it has. Scripts are [Luau](https://luau.org) " + Version() +
        ", a fast, safe version of Lua.\n\n";
    out += "## Getting started\n\n";
    out += "Open the script console (View > Scripts > Script console), type a script and press F5 (Run). For "
           "example:\n\n";
    out += "```lua\nlocal c = " + m + ".class_info()\nprint(c.class .. \" has \" .. c.pupils .. \" pupils\")\n" + m +
        ".pupil.next{}\n```\n\n";
    out += "Everything the program can do is a **command**, and every command can be called from a script as `" + m +
        ".<group>.<name>{ setting = value, ... }`. The same commands are in the command palette (Ctrl+Shift+P), "
        "where each one shows the line a macro would use.\n\n";
    out += "## Calling commands\n\n";
    out += Module("- `report.group.name{ ... }` runs a command and returns its message (text). If the command "
                  "refuses, the script stops with the command's reason and the script's line.\n"
                  "- `report.run(\"group.name\", { ... })` does the same by name.\n"
                  "- `report.try(\"group.name\", { ... })` returns `ok, message` and never stops the script.\n"
                  "- Settings are numbers, `true`/`false` or text. Pupil and section numbers start at 1; leaving "
                  "them out means the selected pupil or section.\n"
                  "- Everything a script run changes is **one undo step** (\"Script: name\").\n\n",
        m);

    out += "## Helpers\n\n";
    for (const Helper& helper : engine.helpers)
        out += "### `" + helper.signature + "`\n\n" + helper.description + "\n\n";

    out += "## Commands\n\n";
    // A first pass gathers each group once, and after sorting, the registry is gone through again
    // for each group. That brings a group's commands together even when they are scattered in the
    // registry, without disturbing their order.
    std::vector<std::string> groups;
    for (const cmd::Command& command : registry.commands) {
        const std::string group = GroupOf(command.name);
        if (std::find(groups.begin(), groups.end(), group) == groups.end())
            groups.push_back(group);
    }
    // Strings compare by byte value, so a group beginning with a capital would come before all the
    // lower-case ones.
    std::sort(groups.begin(), groups.end());
    for (const std::string& group : groups) {
        out += "### " + group + "\n\n";
        for (const cmd::Command& command : registry.commands) {
            if (GroupOf(command.name) == group)
                AddCommand(out, command, m);
        }
    }

    out += "## Luau libraries\n\n";
    out += "As this build has them (read from the running engine):\n\n";
    for (const auto& [name, members] : engine.GlobalTables()) {
        // The module's own table is covered by the helpers and commands above, and _G is the table
        // of globals itself, so neither belongs among the libraries.
        if (name == m || name == "_G")
            continue;
        // Sorts a copy, as members is bound as const. The sorting keeps the text the same from one
        // run to the next whatever order the engine lists a table in.
        std::vector<std::string> sorted = members;
        std::sort(sorted.begin(), sorted.end());
        out += "- **" + name + "**: ";
        for (size_t i = 0; i < sorted.size(); ++i)
            out += (i == 0 ? "" : ", ") + sorted[i];
        out += "\n";
    }
    out += "\nLeft out on purpose: `io`, file access, networking and loading other code.\n\n";

    out += "## The sandbox and limits\n\n";
    out += "- The libraries and globals are read-only; each run has its own globals.\n";
    out += "- `os` has `clock`, `time`, `date` and `difftime` only.\n";
    // The limit is typed into the sentence and not read from the engine, so it must be kept in
    // step by hand; the same goes for the times given for handlers, panels and plug-in loading
    // further down.
    out += "- A script may run for 30 seconds; Escape (or Stop) stops it sooner.\n";
    // The first piece is made a std::string because two character pointers can't be added. The
    // answer is for the machine the program is running on, so the text can differ between
    // computers.
    out += std::string("- Scripts are compiled to machine code where Luau supports it (") +
        (NativeSupported() ? "it does here" : "not here") + "); the console's Options can turn this off.\n\n";

    out += "## The debugger\n\n";
    out += "In the script console, click left of a line (or press F9) for a breakpoint. F5 runs the script and stops "
           "at each breakpoint; F10 steps over a line, F11 steps into a function, Shift+F11 steps out, Shift+F5 "
           "stops. With nothing running, F10 or F11 starts at the first line. While paused, Variables shows the "
           "locals of the chosen call stack frame and the script's globals, and hovering over a name shows its "
           "value. F6 pauses a script that's running under the debugger (even `while true do end`). The program can "
           "be used while a script is paused; each stretch run between pauses is one undo step. Debugging uses the "
           "interpreter, not native code.\n\n";

    out += "## Events and tasks\n\n";
    out += "A script can leave things running after it ends: functions called when something happens, and tasks "
           "that do a little at a time. The status bar shows what's running, with Stop. Running the same script again "
           "replaces what it left; an error stops it.\n\n";
    out += Module("- `report.on(event, function(...) end) -> id`: calls the function whenever the event happens.\n"
                  "- `report.off(id) -> true/false`: stops one.\n"
                  "- `report.spawn(function(...) end, ...) -> id`: starts a task, given the other arguments. Inside "
                  "it, `report.wait(seconds)` lets the program carry on and continues afterwards (`report.wait()` "
                  "until the next frame).\n"
                  "- `report.stop()`: stops everything this script left running (its \"stop\" handlers run first).\n"
                  "- `report.live() -> true/false`: whether this script has left anything running.\n\n",
        m);
    out += "The events:\n\n";
    // The second line makes this a Markdown table of three columns. Each event row needs three
    // cells as well, so an event that passes nothing still has an empty one in the middle.
    out += "| Event | Given | When |\n|---|---|---|\n";
    out += "| `key` | name, ctrl, shift, alt | a key is pressed (\"F2\", \"A\", \"Enter\"...; letters only when not "
           "typing). Return true to keep it from the program. |\n";
    out += "| `pupil` | n | another pupil is chosen |\n";
    out += "| `section` | n | another section is chosen |\n";
    out += "| `class` | name | another class or report set opens |\n";
    out += "| `change` | | anything changes (including undo and redo) |\n";
    out += "| `saved` | | everything has been saved to the school server |\n";
    out += "| `frame` | seconds since the last, seconds since starting | every frame (the program then redraws all the "
           "time: use sparingly) |\n";
    out += "| `stop` | | what the script left running is being stopped: tidy up |\n\n";
    out += "Each call of a handler and each step of a task has a quarter of a second; one that takes longer is "
           "stopped, with everything else its script left running. Changes they make join one undo step until you "
           "do something yourself. What handlers and tasks change themselves doesn't set off `change` for them.\n\n";

    out += "## Plugins\n\n";
    out += "A plugin is a folder in the plugins folder (View > Plugins > Manage plugins, Open the folder) with "
           "`plugin.json` and `main.luau`. It's turned on and off in Manage plugins, which can also add an example "
           "and start a new one.\n\n";
    out += "```json\n{\n  \"name\": \"Class progress\",\n  \"version\": \"1.0\",\n  \"author\": \"\",\n  "
           "\"description\": \"What it does.\",\n  \"main\": \"main.luau\"\n}\n```\n\n";
    // Plug-ins load when a person asks (Manage plugins, its Reload, the console's F5), never by
    // themselves at start-up: main.luau is code from a folder.
    out += "`main.luau` runs once when the plugin loads (when it's turned on or reloaded in Manage plugins, and when "
           "the script console runs it), with 5 seconds to do it. It can use everything a script can, and adds what "
           "the plugin offers with `plugin`:\n\n";
    out += "- `plugin.menu{ label, help?, run = function() ... end }`: an item in View > Plugins, and a command. What "
           "`run` returns is shown in the status bar.\n";
    out += "- `plugin.panel{ title, draw = function(ui) ... end }`: a panel that can be docked like the program's "
           "own. `draw` is called every time the panel is drawn, so keep it quick (half a second at most) and keep "
           "state in local variables outside it.\n";
    out += "- `plugin.command{ name, title?, help?, settings = { { name, type, help, default?, min?, max?, required?, "
           "choices? }, ... }, run = function(s) ... end }`: a command with settings (`type` is \"int\", \"number\", "
           "\"bool\", \"text\" or \"choice\"). `run` gets the settings as a table.\n";
    out += "- `plugin.on(event, function(...) end)`: as `" + m + ".on`, for as long as the plugin is loaded.\n";
    out += "- `plugin.id`, `plugin.folder`: its folder's name and where it is.\n\n";
    // The hyphen in class-progress becomes an underscore in the command's name, and the name
    // starts with "plugin.", so GroupOf puts such commands in the group "plugin" when they are in
    // the registry.
    out += "A plugin's commands are named after its folder: Class progress (folder `class-progress`) has "
           "`plugin.class_progress_finish_long`, which is in the command palette and macros, and in scripts as `" +
        m + ".plugin.class_progress_finish_long{ words = 60 }`. Each run of one is an undo step.\n\n";
    out += "A panel's `ui` has: `ui.text(text)`, `ui.heading(text)`, `ui.button(label) -> clicked`, "
           "`ui.checkbox(label, on) -> on`, `ui.slider(label, value, min, max) -> value`, `ui.slider_int(label, "
           "value, min, max) -> value`, `ui.input(label, text) -> text`, `ui.choice(label, n, { \"one\", \"two\" }) "
           "-> n`, `ui.separator()` and `ui.same_line()`. Labels must differ within a panel (add `##something` to "
           "make two the same).\n\n";
    out += "When a panel's `draw` fails it shows the error with Try again. When `main.luau` fails, Manage plugins "
           "says why and the plugin adds nothing. In the script console, a plugin's `main.luau` is checked as a "
           "plugin, and F5 saves it and loads it again.\n\n";
    // The same function supplies the file that Add the example writes, so the printed code and the
    // plug-in a person gets can't drift apart. Its text has to end in a line break, or the closing
    // fence would land on the last line of code and not end the block.
    out += "### The example plugin\n\n```lua\n" + ExampleMainLuau() + "```\n\n";

    out += "## Macros\n\n";
    out += Module("View > Scripts > Record a macro writes each command you use as one line (`section.finish "
                  "section=2`). Play runs the lines again; Save as script turns them into a Luau script, one "
                  "`report.group.name{...}` call per line, ready to edit into loops. Questions, windows and viewing "
                  "aren't recorded.\n\n",
        m);

    out += "## Examples\n\n";
    // As with the plug-in above, each script's code must end in a line break for its closing fence
    // to stand on a line of its own.
    for (const ExampleScript& example : ExampleScripts()) {
        out += "### " + example.title + " (" + example.category + ")\n\n" + example.description + "\n\n```lua\n" +
            example.code + "```\n\n";
    }
    return out;
}

// Builds the JSON by hand, one command at a time in the registry's order. With nothing to list it
// still gives a valid empty array.
std::string CommandDescriptors(const cmd::Registry& registry)
{
    std::string out = "[\n";
    // Commands can be skipped, so the position in the registry can't tell whether a comma is due;
    // this flag turns false at the first one written.
    bool first = true;
    for (const cmd::Command& command : registry.commands) {
        // Commands that merely open a window, such as plugins.manage, are left out.
        if (command.opensWindow)
            continue;
        if (!first)
            out += ",\n";
        first = false;
        std::string name = command.name;
        // Turns section.finish into section_finish. The change can't be undone by swapping the
        // underscores back, since names like plugin.class_progress_finish_long already have some;
        // to find the command again, convert the registry's names the same way and compare.
        std::replace(name.begin(), name.end(), '.', '_');
        // Name, title and help are plain text and go through Quote, which adds the quotation marks
        // and escapes. The schema goes in as it is, so ParamsSchema has to return finished JSON.
        out += "{\"name\":" + json::Quote(name) + ",\"title\":" + json::Quote(command.title) +
            ",\"description\":" + json::Quote(command.help) + ",\"inputSchema\":" + cmd::ParamsSchema(command.params);
        // The hint is written only for commands that change nothing; for the others the key is
        // absent rather than false.
        if (command.readOnly)
            out += ",\"annotations\":{\"readOnlyHint\":true}";
        out += "}";
    }
    out += "\n]\n";
    return out;
}

}
