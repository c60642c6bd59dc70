// Plug-in folders: the plugins folder, listing it into entries, new plug-ins' folders and
// files, and the example plug-in's main.luau.
//
//   ListPlugins(folder)
//   | each sub-folder with a readable plugin.json: a manifest (name, version, author,
//   |   description, main; keys in any case, values as their JSON text)
//   | the first problem found becomes the entry's error: plugin.json not an object, a main
//   |   outside the folder, a main file that isn't there
//   | sorted by name, ASCII letters lower-cased

#include "script/plugin_folders.h"

#include "app/app.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "platform/folders.h"
#include "script/script_console.h"

#include <algorithm>
#include <system_error>

namespace qm {

namespace script {

namespace {

// Changes just the 26 capitals A to Z, with no locale involved. Bytes of 0x80 and up pass through
// untouched, so a UTF-8 name keeps its multi-byte letters intact.
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// False for every byte of a multi-byte UTF-8 letter, so PluginFolderName treats such a letter as
// part of a run to be replaced.
bool IsAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Strict "comes before" test, as std::stable_sort needs: equal names give false both ways, and a
// name that is the start of another comes first.
bool NameBefore(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compared unsigned, because plain char may be signed: the first byte of "É", 0xC3, is
        // then 195 and sorts after "z" (122) rather than before "A" as a negative number.
        return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
    });
}

// A missing key gives the same empty string as an empty value, so ReadEntry can decide with one
// test whether to keep its default.
std::string Member(const json::Value& object, std::string_view key)
{
    const json::Value* found = object.Find(key);
    return found ? found->Text() : std::string();
}

// Goes through u8string so the bytes are UTF-8 whatever the system's code page, then copies them
// into a plain std::string, since u8string may have a character type of its own.
std::string Utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Fills the manifest step by step and returns at the first problem, keeping what was read until
// then. The source is read last, so it is empty whenever error is set.
PluginEntry ReadEntry(const std::filesystem::path& folder, const std::string& text)
{
    PluginEntry entry;
    PluginManifest& manifest = entry.manifest;
    // The id comes from the folder, not from plugin.json, and is set before parsing: an entry
    // whose JSON is broken can still be listed, switched off and found by id.
    manifest.id = Utf8(folder.filename());
    manifest.folder = Utf8(folder);
    manifest.name = manifest.id;
    json::Value value;
    std::string parseError;
    // Two failures share this branch. Text that doesn't parse reports the parser's message; text
    // that parses to something else, such as [1, 2], has no parser message and gets the fixed
    // wording.
    if (!json::Parse(text, value, &parseError) || value.kind != json::KindObject) {
        entry.error = "plugin.json couldn't be read: " + (parseError.empty() ? "it isn't a JSON object" : parseError) + ".";
        return entry;
    }
    // A missing or empty name leaves the folder's name set above, so the list has something to
    // show and sort by.
    if (std::string name = Member(value, "name"); !name.empty())
        manifest.name = std::move(name);
    manifest.version = Member(value, "version");
    manifest.author = Member(value, "author");
    manifest.description = Member(value, "description");
    // Without a "main", the manifest keeps the file name that PluginManifest starts with.
    if (std::string main = Member(value, "main"); !main.empty())
        manifest.main = std::move(main);
    // Tested before the file is opened. The match is on text alone, so "lib/main.luau" is refused
    // although it lies inside the folder, and so is "a..luau" for its two dots. The colon covers
    // Windows drive prefixes such as "C:main.luau".
    if (manifest.main.find("..") != std::string::npos || manifest.main.find_first_of("/\\:") != std::string::npos) {
        entry.error = "\"main\" must be a file in the plugin's own folder.";
        return entry;
    }
    // The JSON text is UTF-8, so it is turned into a path as such; a plain narrow string would be
    // read in the system's code page on Windows.
    if (!ReadFile(folder / std::filesystem::u8path(manifest.main), entry.source)) {
        // Whatever the failed read left behind is dropped, which keeps the rule that an entry with
        // an error has no source.
        entry.source.clear();
        entry.error = manifest.main + " isn't there.";
    }
    return entry;
}

}

std::filesystem::path PluginsFolder()
{
    std::filesystem::path folder = platform::SettingsFolder() / "plugins";
    // The error_code overload reports failure without throwing. The path is returned either way,
    // and ListPlugins gives an empty list for a folder that doesn't exist.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::vector<PluginEntry> ListPlugins(const std::filesystem::path& folder)
{
    std::vector<PluginEntry> entries;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error) || error)
        return entries;
    // A failure part way keeps what was found until then.
    std::filesystem::directory_iterator it(folder, error);
    // Stepped with increment(error), since ++ would throw. The test of error also covers a
    // constructor that failed to open the folder.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code kind;
        // Has its own error code, so one entry that can't be examined is skipped without ending
        // the loop. Links are followed: a link to a folder counts as a folder.
        if (!it->is_directory(kind) || kind)
            continue;
        std::string text;
        // A folder without a readable plugin.json isn't taken for a plug-in and is left out
        // silently; one whose plugin.json is readable but wrong is listed with an error.
        if (!ReadFile(it->path() / "plugin.json", text))
            continue;
        entries.push_back(ReadEntry(it->path(), text));
    }
    // Stable, so plug-ins whose names differ only in ASCII case, such as "Notes" and "notes", stay
    // in the order the directory gave them.
    std::stable_sort(entries.begin(), entries.end(),
        [](const PluginEntry& a, const PluginEntry& b) { return NameBefore(a.manifest.name, b.manifest.name); });
    return entries;
}

// For example "My Plugin! 2" becomes "my-plugin-2": the space gives a hyphen, "!" gives another,
// and the space after it adds nothing because the last character is a hyphen already.
std::string PluginFolderName(const std::string& name)
{
    std::string folder;
    for (char c : name) {
        // Letters and digits go straight in. For other bytes, the empty test below prevents a
        // leading hyphen and the look at the last character folds a run into one.
        if (IsAsciiAlnum(c))
            folder += AsciiLower(c);
        else if (!folder.empty() && folder.back() != '-')
            folder += '-';
    }
    // A name ending in other bytes, such as "Notes!", is "notes-" at this point and loses its
    // hyphen here.
    while (!folder.empty() && folder.back() == '-')
        folder.pop_back();
    return folder.empty() ? "plugin" : folder;
}

// Name and description pass through json::Quote, so quotes, backslashes and line breaks in them
// can't break the JSON. The "main" written here must stay the file name that CreatePlugin writes.
std::string NewPluginJson(const std::string& name, const std::string& description)
{
    return "{\n  \"name\": " + json::Quote(name) + ",\n  \"version\": \"1.0\",\n  \"author\": \"\",\n  \"description\": " +
        json::Quote(description) + ",\n  \"main\": \"main.luau\"\n}\n";
}

bool CreatePlugin(const std::filesystem::path& pluginsFolder, const std::string& folderName, const std::string& name,
    const std::string& description, const std::string& mainText, std::string& error)
{
    const std::filesystem::path folder = pluginsFolder / std::filesystem::u8path(folderName);
    std::error_code status;
    // Looks at the link itself rather than its target, so a link pointing nowhere also counts as
    // taken, as does a plain file of that name.
    if (std::filesystem::exists(std::filesystem::symlink_status(folder, status))) {
        error = "There's already a plugin called " + folderName + ".";
        return false;
    }
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    // The error code is tested, not the return value, which is also false when the folder simply
    // exists. Missing parents, the plugins folder included, are made along the way.
    if (made) {
        error = "The folder couldn't be made: " + made.message();
        return false;
    }
    // If plugin.json can't be written, main.luau isn't attempted.
    if (!WriteFileAtomic(folder / "plugin.json", NewPluginJson(name, description)) ||
        !WriteFileAtomic(folder / "main.luau", mainText)) {
        error = "The plugin's files couldn't be written.";
        return false;
    }
    return true;
}

// Built on the first call and kept until the program ends, so callers may hold the reference. In
// the text, finished counts round to the nearest percent (2 of 3 gives 67), and the search wraps:
// from pupil 3 of 4 it visits 3, 4, 1, 2.
const std::string& ExampleMainLuau()
{
    static const std::string text = R"luau(-- Class progress: an example plugin. Plugins are Luau, like scripts, and use the same report.* commands
-- and helpers. This file runs once when the plugin loads (Manage plugins, or Reload); what it
-- registers with plugin.* stays until the plugin is turned off or loaded again:
--   plugin.panel{ title, draw = function(ui) ... end }      a panel (View > Plugins), drawn every frame
--   plugin.menu{ label, help, run = function() ... end }     an item in View > Plugins, and a command
--   plugin.command{ name, title, help, settings, run }       a command with settings for the palette,
--                                                            scripts and macros
--   plugin.on(event, function(...) ... end)                  events: frame, key, pupil, section, class,
--                                                            change, saved and stop
-- Its commands are named plugin.<folder>_<name>, so a script can call report.plugin.class_progress_finish_long{ words = 60 }.

local pupils, sections, finished, started, words = 0, 0, 0, 0, 0
local stale = true -- the counts need counting again
local threshold = 40 -- the panel's "Words" slider

-- Counts every section of every pupil. Only when something changed: the panel draws every frame.
local function count()
    pupils, sections, finished, started, words = 0, 0, 0, 0, 0
    local info = report.class_info()
    pupils = info.pupils
    for n = 1, pupils do
        local pupil = report.get_pupil(n)
        for s = 1, pupil.sections do
            local section = report.get_section(n, s)
            sections += 1
            words += section.words
            if section.state == "finished" then
                finished += 1
            elseif section.state == "started" then
                started += 1
            end
        end
    end
    stale = false
end

plugin.on("change", function() stale = true end)
plugin.on("class", function() stale = true end)

-- Goes to the first section that isn't finished, from the selected pupil on (wrapping round).
local function nextUnfinished()
    local info = report.class_info()
    local first = report.selected().pupil
    for step = 0, info.pupils - 1 do
        local n = (first - 1 + step) % info.pupils + 1
        local pupil = report.get_pupil(n)
        for s = 1, pupil.sections do
            local section = report.get_section(n, s)
            if section.state ~= "finished" then
                report.pupil.select{ pupil = n }
                report.section.select{ section = s }
                return pupil.name .. ": " .. section.title
            end
        end
    end
    return "Everything is finished."
end

plugin.menu{ label = "Next unfinished section", help = "Goes to the next section that isn't finished.",
    run = nextUnfinished }

-- Marks finished every section with at least `least` words that isn't finished or locked.
local function finishLong(least)
    local marked = 0
    local info = report.class_info()
    for n = 1, info.pupils do
        local pupil = report.get_pupil(n)
        for s = 1, pupil.sections do
            local section = report.get_section(n, s)
            if section.words >= least and section.state ~= "finished" and not section.locked then
                report.section.finish{ pupil = n, section = s }
                marked += 1
            end
        end
    end
    return marked .. " sections marked finished."
end

plugin.command{ name = "finish_long", title = "Finish long sections",
    help = "Marks every section with at least this many words finished.",
    settings = {
        { name = "words", type = "int", help = "The fewest words a finished section has.", default = 40, min = 1, max = 1000 },
    },
    run = function(s) return finishLong(s.words) end }

plugin.panel{ title = "Class progress", draw = function(ui)
    if stale then
        count()
    end
    if sections == 0 then
        ui.text("No reports are open.")
        return
    end
    ui.heading(math.floor(finished * 100 / sections + 0.5) .. "% finished")
    ui.text(finished .. " of " .. sections .. " sections finished, " .. started .. " started")
    ui.text(words .. " words, " .. math.floor(words / math.max(pupils, 1)) .. " a pupil")
    ui.separator()
    if ui.button("Next unfinished") then
        nextUnfinished()
    end
    ui.same_line()
    if ui.button("Count again") then
        stale = true
    end
    threshold = ui.slider_int("Words", threshold, 10, 200)
    if ui.button("Finish sections with " .. threshold .. " words or more") then
        print(finishLong(threshold))
    end
end }
)luau";
    return text;
}

// The template keeps `clicks` outside the draw function on purpose: draw runs every frame, and a
// local inside it would start at 0 each time.
std::string NewPluginMainLuau(const std::string& name)
{
    return "-- " + name + ": a plugin. This file runs once when the plugin loads (and again on Reload).\n"
           "-- See the scripting reference (View > Scripts > Scripting reference) for report.*, and Class progress for "
           "an example.\n"
           "\n"
           "local clicks = 0\n"
           "\n"
           "plugin.panel{ title = \"" +
        name +
        "\", draw = function(ui)\n"
        "    ui.text(\"Hello from \" .. plugin.id)\n"
        "    if ui.button(\"Click me\") then\n"
        "        clicks += 1\n"
        "    end\n"
        "    ui.text(\"Clicked \" .. clicks .. \" times\")\n"
        "end }\n"
        "\n"
        "plugin.menu{ label = \"Say hello\", run = function()\n"
        "    local c = report.class_info()\n"
        "    return \"Hello, \" .. c.class\n"
        "end }\n";
}

// With "plugins/notes/main.luau" the folder is "notes", its parent is the plugins folder, and the
// id is "notes". A file deeper down, "plugins/notes/lib/a.luau", has "notes" as its grandparent
// and gives an empty id. The file itself need not exist.
std::string PluginIdOfFile(const std::string& file, const std::filesystem::path& pluginsFolder)
{
    if (file.empty())
        return {};
    const std::filesystem::path folder = std::filesystem::u8path(file).parent_path();
    std::error_code error;
    // Compares what the paths lead to, not their spelling, so relative paths or other separators
    // still match. A folder that doesn't exist sets error and counts as no match.
    if (!std::filesystem::equivalent(folder.parent_path(), pluginsFolder, error) || error)
        return {};
    if (!std::filesystem::exists(folder / "plugin.json", error) || error)
        return {};
    return Utf8(folder.filename());
}

}

// Empty when there is no console or its text has no file yet; otherwise the answer comes from the
// file's place on disk, whether or not the engine has that plug-in loaded.
std::string App::ConsolePluginId() const
{
    if (!scriptConsole || scriptConsole->path.empty())
        return {};
    return script::PluginIdOfFile(scriptConsole->path, script::PluginsFolder());
}

}
