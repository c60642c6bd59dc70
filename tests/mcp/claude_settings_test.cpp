// The program's entry in the desktop AI client's settings: the merge cases, each result read
// back by Python's json; the error places; and the button's action in a folder of its own,
// with the person's first file kept, links written through and the file's mode kept.
#include "app/app.h"
#include "foundation/files.h"
#include "mcp/claude_settings.h"
#include "platform/folders.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace qm {
namespace {

const std::vector<std::string> kArgs { "--mcp", "--data-dir", "/d" };

// The text as Python's json reads it, written back compactly with sorted keys.
std::string PythonReads(const std::string& text)
{
    test::ToolResult result = test::RunPython(
        "import json, sys\nprint(json.dumps(json.loads(sys.stdin.read()), sort_keys=True, separators=(',', ':')))", {},
        text);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    while (!result.output.empty() && result.output.back() == '\n')
        result.output.pop_back();
    return result.output;
}

TEST(ClaudeSettings, MergeCases)
{
    const std::string entry = R"({"args":["--mcp","--data-dir","/d"],"command":"/bin/sw"})";
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        bool changed;
        std::string message; // its start
        std::string read;    // as Python reads the result, sorted
    } cases[] = {
        { "missing", "", true, true, "Added \"slatewise\" in Claude Desktop's settings.",
            R"({"mcpServers":{"slatewise":)" + entry + "}}" },
        { "blanks only", " \r\n\t", true, true, "Added", R"({"mcpServers":{"slatewise":)" + entry + "}}" },
        { "already there", R"({"mcpServers":{"slatewise":{"command":"/bin/sw","args":["--mcp","--data-dir","/d"]}}})",
            true, false, "Already set up: \"slatewise\" in Claude Desktop's settings.",
            R"({"mcpServers":{"slatewise":)" + entry + "}}" },
        { "moved, env kept",
            R"({"theme":"dark","mcpServers":{"other":{"command":"x"},"slatewise":{"command":"/old/sw","env":{"A":"1"},"args":["--mcp","--data-dir","/d"]}}})",
            true, true, "Updated \"slatewise\"",
            R"({"mcpServers":{"other":{"command":"x"},"slatewise":{"args":["--mcp","--data-dir","/d"],"command":"/bin/sw","env":{"A":"1"}}},"theme":"dark"})" },
        { "other data folder", R"({"mcpServers":{"slatewise":{"command":"/bin/sw","args":["--mcp","-temp"]}}})", true,
            true, "Updated", R"({"mcpServers":{"slatewise":)" + entry + "}}" },
        { "entry not an object", R"({"mcpServers":{"slatewise":3}})", true, true, "Updated",
            R"({"mcpServers":{"slatewise":)" + entry + "}}" },
        { "two blocks",
            "{\"a\":1,\"mcpServers\":{\"x\":{\"command\":\"1\"}}}\n{\"a\":2,\"mcpServers\":{\"slatewise\":{\"command\":\"/bin/sw\",\"args\":[\"--mcp\",\"--data-dir\",\"/d\"]}}}",
            true, true, "Updated \"slatewise\" in Claude Desktop's settings (two blocks pasted one after the other were joined).",
            R"({"a":2,"mcpServers":{"slatewise":)" + entry + R"(,"x":{"command":"1"}}})" },
        { "two blocks and a comma", "{\"b\":\"}\\\"{\"} , {\"c\":[1,{}]}", true, true, "Added",
            R"({"b":"}\"{","c":[1,{}],"mcpServers":{"slatewise":)" + entry + "}}" },
        { "array", "[1,2]", false, false, "Claude Desktop's settings file isn't a JSON object, so it was left alone.", "" },
        { "servers a string", R"({"mcpServers":"no"})", false, false,
            "Claude Desktop's settings file has \"mcpServers\" that isn't an object, so it was left alone.", "" },
        { "cut in a string", "{\n  \"na\xC3\xAFve\": \"ab", false, false,
            "Claude Desktop's settings file isn't valid JSON at line 2, column 15 (", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mcp::SettingsEdit edit = mcp::AddToClaudeSettings(c.text, "slatewise", "/bin/sw", kArgs);
        EXPECT_EQ(edit.ok, c.ok);
        EXPECT_EQ(edit.changed, c.changed);
        EXPECT_EQ(edit.message.substr(0, c.message.size()), c.message) << edit.message;
        if (c.ok) {
            EXPECT_EQ(PythonReads(edit.text), c.read);
            EXPECT_EQ(edit.text.back(), '\n');
            EXPECT_EQ(edit.text.substr(0, 4), "{\n  ") << "indented";
        } else {
            EXPECT_TRUE(edit.message.ends_with("left alone.")
                || edit.message.ends_with(", so it was left alone. Fix it (or delete it to start again), then try once more."))
                << edit.message;
        }
    }
}

TEST(ClaudeSettings, ErrorPlaces)
{
    EXPECT_EQ(mcp::JsonErrorPlace("ab\ncd", 99, "Unexpected end at character 5"), "line 2, column 3 (Unexpected end)");
    EXPECT_EQ(mcp::JsonErrorPlace("\xC3\xA9\xC3\xA9x", 4, "Bad value"), "line 1, column 3 (Bad value)")
        << "columns count characters";
    EXPECT_EQ(mcp::JsonErrorPlace("a\r\nb", 2, "x"), "line 1, column 3 (x)") << "a carriage return counts";
}

class AddToClaudeDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.claudeConfigRoot = home.Root() / "config";
        file = app.claudeConfigRoot / "Claude" / "claude_desktop_config.json";
    }
    std::string Read(const std::filesystem::path& path)
    {
        std::string text;
        EXPECT_TRUE(ReadFile(path, text)) << path;
        return text;
    }
    test::TempHome home;
    App app;
    std::filesystem::path file;
};

TEST_F(AddToClaudeDesktop, MadeThenLeftAloneThenUpdatedKeepingTheFirstFile)
{
    const std::string advice = "Quit Claude Desktop completely (from its icon by the clock) and start it again to use it.";
    app.AddToClaudeDesktop();
    EXPECT_EQ(app.aiAccessMessage, "Added \"slatewise\" in Claude Desktop's settings. " + advice);
    const std::string made = Read(file);
    json::Value read;
    ASSERT_TRUE(json::Parse(PythonReads(made), read));
    EXPECT_EQ(read.Get("mcpServers").Get("slatewise").Get("command").Text(), platform::ExecutablePath().string());
    EXPECT_EQ(read.Get("mcpServers").Get("slatewise").Get("args").Text(), R"(["--mcp"])");
    EXPECT_FALSE(std::filesystem::exists(mcp::BackupPathFor(file))) << "nothing to keep";

    app.AddToClaudeDesktop();
    EXPECT_TRUE(app.aiAccessMessage.starts_with("Already set up:")) << app.aiAccessMessage;
    EXPECT_TRUE(app.aiAccessMessage.ends_with(advice));
    EXPECT_FALSE(std::filesystem::exists(mcp::BackupPathFor(file)));

    // The person's own file, kept in a dotfiles folder and linked here, readable only by them.
    const std::filesystem::path real = home.Root() / "dotfiles" / "claude.json";
    std::filesystem::create_directories(real.parent_path());
    const std::string own = R"({"mcpServers":{"slatewise":{"command":"/moved/sw","args":["--mcp"],"env":{"K":"v"}}}})";
    ASSERT_TRUE(WriteFileAtomic(real, own, 0600));
    std::filesystem::remove(file);
    std::filesystem::create_symlink(real, file);
    app.AddToClaudeDesktop();
    EXPECT_TRUE(app.aiAccessMessage.starts_with("Updated \"slatewise\"")) << app.aiAccessMessage;
    EXPECT_TRUE(std::filesystem::is_symlink(file)) << "the link stays a link";
    ASSERT_TRUE(json::Parse(PythonReads(Read(real)), read));
    EXPECT_EQ(read.Get("mcpServers").Get("slatewise").Get("env").Text(), R"({"K":"v"})");
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Read(mcp::BackupPathFor(file)), own);

    // Another change: the first copy, the person's own file, stays.
    ASSERT_TRUE(WriteFileAtomic(real, R"({"mcpServers":{"slatewise":{"command":"/again"}}})"));
    app.AddToClaudeDesktop();
    EXPECT_TRUE(app.aiAccessMessage.starts_with("Updated")) << app.aiAccessMessage;
    EXPECT_EQ(Read(mcp::BackupPathFor(file)), own);
}

TEST_F(AddToClaudeDesktop, ABrokenFileIsLeftAloneAndAnEmptyOneIsFilledAfterACopy)
{
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(WriteFileAtomic(file, "{\"a\": tru"));
    app.AddToClaudeDesktop();
    EXPECT_TRUE(app.aiAccessMessage.starts_with("Claude Desktop's settings file isn't valid JSON at line 1, column "))
        << app.aiAccessMessage;
    EXPECT_NE(app.aiAccessMessage.find(" (" + file.string() + ") Quit Claude Desktop"), std::string::npos)
        << app.aiAccessMessage;
    EXPECT_EQ(Read(file), "{\"a\": tru");

    ASSERT_TRUE(WriteFileAtomic(file, "\n"));
    app.AddToClaudeDesktop();
    EXPECT_TRUE(app.aiAccessMessage.starts_with("Added")) << app.aiAccessMessage;
    EXPECT_EQ(Read(mcp::BackupPathFor(file)), "\n");
}

}
}
