// Plug-in folders on disk: listing a plugins folder (plugin.json's cases, keys in any case,
// the sort), folder names for new plug-ins, making one (and refusing a second), the files the
// program writes, the example and the template, and the plug-in settings' pieces.

#include "script/plugin_folders.h"

#include "foundation/files.h"
#include "foundation/json.h"
#include "script/plugins.h"
#include "support/temp_home.h"
#include "text/text_functions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qm::script::ListPlugins;
using qm::script::PluginEntry;

// Makes the parent folders first, so a test can write into a plug-in folder that doesn't exist
// yet. The ASSERT ends just this helper when the write fails; the calling test is marked failed
// but runs on.
void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(qm::WriteFileAtomic(path, text)) << path;
}

// Looks an entry up by its id, which in these tests is the folder's name. The pointer is into the
// caller's vector, so it's good for as long as that vector lives unchanged; nullptr when nothing
// matches.
const PluginEntry* Find(const std::vector<PluginEntry>& entries, const std::string& id)
{
    for (const PluginEntry& entry : entries)
        if (entry.manifest.id == id)
            return &entry;
    return nullptr;
}

TEST(PluginFolders, AFolderWithNothingOfAPluginListsNothing)
{
    qm::test::TempDir dir;
    EXPECT_TRUE(ListPlugins(dir.Path()).empty());
    // A plugins folder that doesn't exist gives an empty list, the same as an empty one.
    EXPECT_TRUE(ListPlugins(dir / "not-there").empty());
    Write(dir / "loose.json", "{}");
    // A plugin.json lying directly in the plugins folder doesn't turn that folder, or the file,
    // into a plug-in; the manifest has to be one folder down.
    Write(dir / "plugin.json", "{}");
    fs::create_directories(dir / "no-manifest");
    Write(dir / "no-manifest" / "main.luau", "print(1)");
    EXPECT_TRUE(ListPlugins(dir.Path()).empty()) << "files, and folders without plugin.json, are no plug-ins";
}

TEST(PluginFolders, EachManifestIsReadOrSaysWhyNot)
{
    qm::test::TempDir dir;
    // One plug-in folder and what its entry should hold. Where the manifest gives no usable name
    // or main, the expected values are the fallbacks: the folder's name and main.luau.
    struct Case {
        const char* folder;
        const char* json;
        // Writes a main.luau beside the manifest. The rows with a refused path have one too, so
        // their error comes from the path in "main" and not from an empty folder.
        bool withMain;
        const char* name;
        const char* main;
        const char* error; // a prefix of the error; "" none
    } cases[] = {
        { "x", "[1]", true, "x", "main.luau", "plugin.json couldn't be read: it isn't a JSON object." },
        { "bad", "{ name: 1", true, "bad", "main.luau", "plugin.json couldn't be read: " },
        { "tidy", "{}", false, "tidy", "main.luau", "main.luau isn't there." },
        { "up", R"({"main": "../other.luau"})", true, "up", "../other.luau",
            "\"main\" must be a file in the plugin's own folder." },
        { "sub", R"({"main": "sub/main.luau"})", true, "sub", "sub/main.luau",
            "\"main\" must be a file in the plugin's own folder." },
        { "back", R"({"main": "sub\\main.luau"})", true, "back", "sub\\main.luau",
            "\"main\" must be a file in the plugin's own folder." },
        { "drive", R"({"main": "C:main.luau"})", true, "drive", "C:main.luau",
            "\"main\" must be a file in the plugin's own folder." },
        { "empty-main", R"({"name": "", "main": ""})", true, "empty-main", "main.luau", "" },
        { "cased", R"({"NAME": "Cased", "Main": "start.luau", "version": 1.5, "AUTHOR": "Ms A"})", false, "Cased",
            "start.luau", "" },
    };
    for (const Case& c : cases) {
        Write(dir / c.folder / "plugin.json", c.json);
        if (c.withMain)
            Write(dir / c.folder / "main.luau", "-- main\n");
    }
    // The "cased" folder gets no main.luau, so its source can come from nowhere but the file its
    // "Main" key names.
    Write(dir / "cased" / "start.luau", "print('start')\n");
    const std::vector<PluginEntry> entries = ListPlugins(dir.Path());
    // Entries that can't be used are listed as well, with their error: nine folders give nine
    // entries.
    ASSERT_EQ(entries.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const PluginEntry* entry = Find(entries, c.folder);
        // Fatal, because the lines below dereference the entry.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->manifest.name, c.name);
        // A refused path is kept as it was written: "up" still shows ../other.luau beside its
        // error.
        EXPECT_EQ(entry->manifest.main, c.main);
        EXPECT_EQ(entry->manifest.folder, (dir / c.folder).string());
        // No error has to be compared exactly. Every string starts with "", so the prefix test
        // below would pass whatever the error said.
        if (std::string(c.error).empty())
            EXPECT_EQ(entry->error, "");
        else
            EXPECT_EQ(entry->error.rfind(c.error, 0), 0u) << entry->error;
    }
    const PluginEntry* bad = Find(entries, "bad");
    // The prefix is 30 characters and the size must be above 31. That leaves at least one
    // character of reason before the full stop checked next.
    EXPECT_GT(bad->error.size(), std::string("plugin.json couldn't be read: ").size() + 1) << "the reader's reason";
    EXPECT_EQ(bad->error.back(), '.');
    const PluginEntry* cased = Find(entries, "cased");
    // The manifest has the number 1.5, not a string; it's listed as text.
    EXPECT_EQ(cased->manifest.version, "1.5");
    EXPECT_EQ(cased->manifest.author, "Ms A");
    EXPECT_EQ(cased->source, "print('start')\n");
    EXPECT_EQ(Find(entries, "tidy")->source, "");
}

TEST(PluginFolders, TheListIsSortedByNameWithoutRegardToCase)
{
    qm::test::TempDir dir;
    // The folders are p0 to p4 in this order, so a list left in folder order would start with
    // "beta". Plain byte order would fail too, as it puts "Zed" before "alp".
    const char* names[] = { "beta", "alpha tools", "Alpha", "Zed", "alp" };
    int i = 0;
    for (const char* name : names)
        Write(dir / ("p" + std::to_string(i++)) / "plugin.json", "{\"name\": " + qm::json::Quote(name) + "}");
    std::vector<std::string> listed;
    for (const PluginEntry& entry : ListPlugins(dir.Path()))
        listed.push_back(entry.manifest.name);
    EXPECT_EQ(listed, (std::vector<std::string> { "alp", "Alpha", "alpha tools", "beta", "Zed" }));
}

TEST(PluginFolders, FolderNamesForNewPlugins)
{
    // Letters are put in lower case and each run of other characters between them becomes one
    // hyphen, with none left at either end: "  Hello,  World! " gives hello-world. When nothing is
    // left the name is "plugin". The two UTF-8 bytes of the accented capital aren't turned into a
    // plain e; they go, leaving lan-2.
    const std::pair<const char*, const char*> cases[] = {
        { "Class progress", "class-progress" },
        { "My plugin", "my-plugin" },
        { "  Hello,  World! ", "hello-world" },
        { "!!!", "plugin" },
        { "", "plugin" },
        { "\xC3\x89lan 2", "lan-2" },
        { "A--B", "a-b" },
        { "Year 6: Maths", "year-6-maths" },
    };
    for (const auto& [name, folder] : cases)
        EXPECT_EQ(qm::script::PluginFolderName(name), folder) << name;
}

TEST(PluginFolders, MakingAPluginWritesItsFilesOnceOnly)
{
    qm::test::TempDir dir;
    std::string error;
    ASSERT_TRUE(qm::script::CreatePlugin(dir.Path(), "class-progress", "Class \"progress\"", "Counts.", "print(1)\n", error))
        << error;
    std::string json;
    ASSERT_TRUE(qm::ReadFile(dir / "class-progress" / "plugin.json", json));
    // Compared byte for byte, so the order of the keys, the indent and the last newline are all
    // fixed. The quotes in the name must be escaped, or the listing below couldn't read the file
    // back.
    EXPECT_EQ(json, "{\n  \"name\": \"Class \\\"progress\\\"\",\n  \"version\": \"1.0\",\n  \"author\": \"\",\n"
                    "  \"description\": \"Counts.\",\n  \"main\": \"main.luau\"\n}\n");
    const std::vector<PluginEntry> entries = ListPlugins(dir.Path());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].manifest.name, "Class \"progress\"");
    EXPECT_EQ(entries[0].manifest.version, "1.0");
    EXPECT_EQ(entries[0].source, "print(1)\n");
    EXPECT_EQ(entries[0].error, "");

    // A second time, and over a file of that name: refused, nothing written.
    EXPECT_FALSE(qm::script::CreatePlugin(dir.Path(), "class-progress", "Other", "", "print(2)\n", error));
    EXPECT_EQ(error, "There's already a plugin called class-progress.");
    std::string main;
    // The refused call passed print(2), so finding print(1) here shows that the first plug-in's
    // file wasn't overwritten.
    ASSERT_TRUE(qm::ReadFile(dir / "class-progress" / "main.luau", main));
    EXPECT_EQ(main, "print(1)\n");
    // A plain file, not a folder: the name counts as taken either way.
    Write(dir / "notes", "mine");
    EXPECT_FALSE(qm::script::CreatePlugin(dir.Path(), "notes", "Notes", "", "", error));
    EXPECT_EQ(error, "There's already a plugin called notes.");
    // A plugins folder that can't be made in.
    EXPECT_FALSE(qm::script::CreatePlugin(dir / "notes", "x", "X", "", "", error));
    EXPECT_EQ(error.rfind("The folder couldn't be made: ", 0), 0u) << error;
}

TEST(PluginFolders, TheExampleAndTheTemplate)
{
    const std::string& example = qm::script::ExampleMainLuau();
    // rfind with position 0 can match nowhere but at the start, so a result of 0 means "starts
    // with".
    EXPECT_EQ(example.rfind("-- Class progress: an example plugin. Plugins are Luau, like scripts, and use the same "
                            "report.* commands\n",
                  0),
        0u);
    EXPECT_NE(example.find("\n-- Its commands are named plugin.<folder>_<name>, so a script can call "
                           "report.plugin.class_progress_finish_long{ words = 60 }.\n"),
        std::string::npos);
    EXPECT_GT(example.size(), 3000u);
    EXPECT_LT(example.size(), 6000u);
    // Compares addresses, not text: both calls must return a reference to the same string.
    EXPECT_EQ(&example, &qm::script::ExampleMainLuau()) << "made once";

    const std::string main = qm::script::NewPluginMainLuau("My plugin");
    EXPECT_EQ(main.rfind("-- My plugin: a plugin. This file runs once when the plugin loads (and again on Reload).\n", 0), 0u);
    EXPECT_NE(main.find("plugin.panel{ title = \"My plugin\", draw = function(ui)\n    ui.text(\"Hello from \" .. plugin.id)\n"),
        std::string::npos);
    EXPECT_NE(main.find("plugin.menu{ label = \"Say hello\", run = function()\n"), std::string::npos);
    EXPECT_EQ(main.back(), '\n');
    // With the last character a newline, 17 newlines mean 17 whole lines.
    EXPECT_EQ(std::count(main.begin(), main.end(), '\n'), 17);
}

TEST(PluginFolders, PluginIdOfAFile)
{
    qm::test::TempDir dir;
    const fs::path plugins = dir / "plugins";
    Write(plugins / "tidy" / "plugin.json", "{}");
    Write(plugins / "tidy" / "main.luau", "");
    Write(plugins / "tidy" / "lib" / "more.luau", "");
    Write(plugins / "loose" / "main.luau", "");
    Write(dir / "scripts" / "a.luau", "");
    using qm::script::PluginIdOfFile;
    // The id is given for a file directly inside a folder that has a plugin.json. A file deeper
    // down, one in a folder with no manifest, one outside the plugins folder and an empty path all
    // give "".
    EXPECT_EQ(PluginIdOfFile((plugins / "tidy" / "main.luau").string(), plugins), "tidy");
    EXPECT_EQ(PluginIdOfFile((plugins / "tidy" / "lib" / "more.luau").string(), plugins), "");
    EXPECT_EQ(PluginIdOfFile((plugins / "loose" / "main.luau").string(), plugins), "");
    EXPECT_EQ(PluginIdOfFile((dir / "scripts" / "a.luau").string(), plugins), "");
    EXPECT_EQ(PluginIdOfFile("", plugins), "");
}

TEST(PluginSettings, PiecesSplitJoinAndEscape)
{
    using qm::text::Join;
    using qm::text::SplitNonEmpty;
    EXPECT_EQ(SplitNonEmpty("a,,b,", ","), (std::vector<std::string> { "a", "b" }));
    EXPECT_TRUE(SplitNonEmpty("", ",").empty());
    // The separator is the whole "||", so the four bars are two separators with an empty piece
    // between them, which is dropped.
    EXPECT_EQ(SplitNonEmpty("x/One||||y/Two", "||"), (std::vector<std::string> { "x/One", "y/Two" }));
    EXPECT_EQ(Join({ "a", "b", "c" }, "||"), "a||b||c");
    EXPECT_EQ(Join({}, ","), "");
    // Separators inside ids and titles don't split them.
    for (const char* text : { "plain", "a,b", "x/y", "one||two", "100%", "%2C", "" }) {
        // "%2C" is the telling case: unless the percent sign is escaped too, it would come back as
        // a comma.
        EXPECT_EQ(qm::UnescapePluginSetting(qm::EscapePluginSetting(text)), text);
        const std::string escaped = qm::EscapePluginSetting(text);
        EXPECT_EQ(escaped.find_first_of(",/|"), std::string::npos) << escaped;
    }
    EXPECT_EQ(qm::PluginPanelEntry("class-progress", "Class progress"), "class-progress/Class progress");
    // Each part is escaped before the two are joined, so the one bare slash left is the one
    // between id and title.
    EXPECT_EQ(qm::PluginPanelEntry("a,b", "Half/half"), "a%2Cb/Half%2Fhalf");
}

}
