// run-under: with-display
// End-to-end: a teacher of the demonstration school at AI level 3 opens View > AI access...,
// chooses what AIs may do, copies the connect line with its token to the X clipboard (read
// back with xclip), and the official MCP client uses the program with that token: the tools
// at each level, a change that is one undo step taken away with Ctrl+Z, the page as a PNG,
// names hidden from a class-wide walk and put back from "Pupil 3"; then a new port restarts
// the server while the window goes on drawing, and the log shows every call.
#include "app/slatewise_run.h"
#include "foundation/base64.h"
#include "platform/local_http_client.h"
#include "school/demo_school.h"
#include "support/ports.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::test {
namespace {

// The window's controls where the AI access window opens, centred on the main window.
struct Spot {
    int x, y;
};
constexpr Spot kViewMenu { 572, 30 };
constexpr Spot kAiAccessItem { 625, 753 }; // under Scripts, Plugins and the AI assistant items
constexpr Spot kLevel[] = { { 252, 297 }, { 252, 329 }, { 252, 361 }, { 252, 393 } };
constexpr Spot kPortField { 320, 529 };
constexpr Spot kUsePort { 427, 529 };
constexpr Spot kShowToken { 717, 561 };
constexpr Spot kCopyOther { 1000, 729 };

class AccessWindowRun : public SlatewiseProgramTest {
protected:
    std::unique_ptr<SlatewiseRun> StartDemo(int theme)
    {
        port = FreeLoopbackPort();
        WriteSettings("theme=" + std::to_string(theme) + "\nmcp_access=1\nmcp_port=" + std::to_string(port) + "\n");
        auto run = Start({ "-demo" }, {}, {}, CommandChannel::On);
        window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
        EXPECT_NE(window, 0u) << run->StandardError();
        EXPECT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        return run;
    }

    bool WaitForState(SlatewiseRun& run, const char* name, const std::string& value)
    {
        return WaitFor([&] { return run.State().Get(name).Text() == value; });
    }

    // The official client over HTTP with the token: what it read.
    json::Value Client(const std::string& token, const std::string& calls)
    {
        ToolResult run = RunTool({ "node", std::string(QM_FIXTURES_DIR) + "/mcp_sdk_client.js",
            std::string(QM_SOURCE_DIR) + "/build/npm", "http://127.0.0.1:" + std::to_string(port) + "/mcp", token,
            calls });
        EXPECT_EQ(run.exitCode, 0) << run.output;
        json::Value out;
        EXPECT_TRUE(json::Parse(run.output.substr(0, run.output.find('\n')), out)) << run.output;
        EXPECT_EQ(out.FindExact("error"), nullptr) << run.output;
        return out;
    }
    static std::string Call(const json::Value& out, size_t i) { return out.Get("calls").items.at(i).Get("text").Text(); }

    int port = 0;
    Window window = 0;
};

TEST_F(AccessWindowRun, ChosenCopiedUsedUndoneAndMovedToAnotherPort)
{
    auto run = StartDemo(2);
    ASSERT_TRUE(WaitForState(*run, "mcpListening", "true"));

    // View > AI access...
    Click(*run, window, kViewMenu.x, kViewMenu.y);
    HoldForFrames(*run);
    Screenshot(window, "ai-access-view-menu");
    Click(*run, window, kAiAccessItem.x, kAiAccessItem.y);
    ASSERT_TRUE(WaitForState(*run, "aiAccessOpen", "true"));
    HoldForFrames(*run);
    const Picture hidden = Shot(window, "ai-access-window-dark");

    // Edit.
    Click(*run, window, kLevel[2].x, kLevel[2].y);
    ASSERT_TRUE(WaitForState(*run, "mcpLevel", "2"));
    EXPECT_EQ(run->State().Get("mcpPort").Text(), std::to_string(port)) << "the same server goes on";

    // The token is bullets until Show; Copy gives the whole line with it.
    Click(*run, window, kShowToken.x, kShowToken.y);
    HoldForFrames(*run);
    const Picture shown = Shot(window, "ai-access-token-shown");
    EXPECT_GT(shown.Differences(hidden, 290, 550, 680, 572), 20) << "the token row changed";
    // A click somewhere else first, so that the next one isn't the second of a double click.
    Click(*run, window, 640, 240);
    Click(*run, window, kShowToken.x, kShowToken.y);
    EXPECT_TRUE(WaitFor([&] { return Shot(window, "ai-access-token-hidden", false).Differences(hidden, 290, 550, 680, 572) == 0; }))
        << "bullets again";
    Click(*run, window, kCopyOther.x, kCopyOther.y);
    EXPECT_EQ(WaitForStatus(*run, "Copied."), "Copied.");
    ToolResult clip = RunTool({ "xclip", "-o", "-selection", "clipboard" });
    ASSERT_EQ(clip.exitCode, 0) << clip.output;
    const std::string prefix = "http://127.0.0.1:" + std::to_string(port) + "/mcp   Authorization: Bearer ";
    ASSERT_EQ(clip.output.substr(0, prefix.size()), prefix) << clip.output;
    const std::string token = clip.output.substr(prefix.size());
    ASSERT_EQ(token.size(), 48u) << clip.output;

    // The tools at Edit, then at Read and Files.
    auto tools = [&](const json::Value& out) { return out.Get("tools").Text(); };
    const std::string atEdit = tools(Client(token, "[]"));
    EXPECT_NE(atEdit.find("\"section_set_text\""), std::string::npos);
    EXPECT_EQ(atEdit.find("\"script_stop\""), std::string::npos) << atEdit;
    Click(*run, window, kLevel[1].x, kLevel[1].y);
    ASSERT_TRUE(WaitForState(*run, "mcpLevel", "1"));
    const std::string atRead = tools(Client(token, "[]"));
    EXPECT_EQ(atRead.find("\"section_set_text\""), std::string::npos);
    EXPECT_NE(atRead.find("\"view_report\""), std::string::npos);
    Click(*run, window, kLevel[3].x, kLevel[3].y);
    ASSERT_TRUE(WaitForState(*run, "mcpLevel", "3"));
    EXPECT_NE(tools(Client(token, "[]")).find("\"script_stop\""), std::string::npos);
    Click(*run, window, kLevel[2].x, kLevel[2].y);
    ASSERT_TRUE(WaitForState(*run, "mcpLevel", "2"));

    // Two changes close together (one session's two calls, so that a slow start of the client
    // can't part them): one undo step, which Ctrl+Z takes away.
    const std::string before = TextOf(*run, 0);
    json::Value out = Client(token,
        R"([{"name":"section_set_text","arguments":{"pupil":1,"section":1,"text":"[name] reads widely."}},)"
        R"({"name":"section_append","arguments":{"pupil":1,"section":1,"text":"[He/She] writes well."}}])");
    EXPECT_EQ(TextOf(*run, 0).rfind("[name] reads widely.", 0), 0u) << TextOf(*run, 0);
    EXPECT_NE(TextOf(*run, 0).find("writes well."), std::string::npos) << TextOf(*run, 0);
    EXPECT_EQ(run->State().Get("undoStep").Text(), "AI: 2 changes");
    EXPECT_EQ(run->State().Get("status").Text(), "AI: Add text to section");
    HoldForFrames(*run);
    Screenshot(window, "ai-access-after-changes");
    Key(*run, "ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return TextOf(*run, 0) == before; })) << TextOf(*run, 0);

    // The page, and a class-wide walk with names hidden.
    std::string walk = R"([{"name":"view_report","arguments":{"pupil":1,"width":640}},{"name":"info_class","arguments":{}})";
    for (int pupil = 1; pupil <= 24; ++pupil)
        walk += R"(,{"name":"info_pupil","arguments":{"pupil":)" + std::to_string(pupil) + "}}";
    for (int section = 1; section <= 7; ++section)
        walk += R"(,{"name":"info_report","arguments":{"pupil":2,"section":)" + std::to_string(section) + "}}";
    walk += R"(,{"name":"section_set_text","arguments":{"pupil":1,"section":1,"text":"Pupil 3 sits with [name]."}}])";
    out = Client(token, walk);
    const std::string caption = Call(out, 0);
    EXPECT_EQ(caption.substr(0, 44), "Page 1 of 2 of Pupil 1's report (pupil 1), 6") << caption;
    const json::Value& images = out.Get("calls").items.at(0).Get("images");
    ASSERT_EQ(images.items.size(), 1u);
    std::string png;
    ASSERT_TRUE(Base64Decode(images.items[0].Text(), png));
    ToolResult decoded = RunPython("import struct, sys, zlib\n"
                                   "d = sys.stdin.buffer.read()\n"
                                   "w, h = struct.unpack('>II', d[16:24])\n"
                                   "at, idat = 8, b''\n"
                                   "while at < len(d):\n"
                                   "    n, k = struct.unpack('>I4s', d[at:at + 8])\n"
                                   "    idat += d[at + 8:at + 8 + n] if k == b'IDAT' else b''\n"
                                   "    at += 12 + n\n"
                                   "assert len(zlib.decompress(idat)) == h * (1 + 3 * w)\n"
                                   "print(w, h)",
        {}, png);
    ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
    EXPECT_EQ(caption, "Page 1 of 2 of Pupil 1's report (pupil 1), " + decoded.output.substr(0, decoded.output.find(' '))
            + " by " + decoded.output.substr(decoded.output.find(' ') + 1, decoded.output.size() - decoded.output.find(' ') - 2)
            + " pixels, as it prints.");
    EXPECT_EQ(decoded.output.substr(0, 4), "640 ");
    std::string everything;
    for (const json::Value& call : out.Get("calls").items)
        everything += call.Get("text").Text() + "\n";
    for (const Pupil& pupil : demo::MakeClassData().pupils) {
        for (const std::string& name : { pupil.forename, pupil.surname, pupil.knownAs }) {
            if (name.size() >= 2) {
                EXPECT_EQ(everything.find(name), std::string::npos) << name << " reached the AI";
            }
        }
    }
    const std::string put = TextOf(*run, 0);
    EXPECT_EQ(put.find("Pupil 3"), std::string::npos) << put;
    EXPECT_TRUE(put.ends_with(" sits with [name].")) << put;
    EXPECT_NE(put, "Pupil 3 sits with [name].");
    // The teacher's undo came between, so this change is a step of its own.
    EXPECT_EQ(run->State().Get("undoStep").Text(), "AI: Set section text");
    EXPECT_EQ(run->State().Get("status").Text(), "AI: Set section text");

    // A new port: the server starts again there, the old one refuses, the window goes on.
    const int oldPort = port;
    port = FreeLoopbackPort();
    Click(*run, window, kPortField.x, kPortField.y);
    Key(*run, "ctrl+a");
    Type(*run, std::to_string(port));
    Key(*run, "Return");
    Click(*run, window, kUsePort.x, kUsePort.y);
    ASSERT_TRUE(WaitForState(*run, "mcpPort", std::to_string(port)));
    int status = 0;
    std::string reply, error;
    EXPECT_FALSE(platform::PostToLocalServer(oldPort, "/mcp", {}, "{}", status, reply, error));
    EXPECT_NE(Client(token, "[]").Get("tools").Text().find("info_class"), std::string::npos);
    const int frames = run->Frames();
    EXPECT_TRUE(run->WaitForFrames(frames + 3)) << "no freeze";
    EXPECT_GE(std::stoi(run->State().Get("mcpLog").Text()), 30);
    HoldForFrames(*run);
    Screenshot(window, "ai-access-new-port");
    // The log at the foot of the window's region, newest first.
    MoveTo(*run, window, 640, 450);
    const Picture top = Shot(window, "ai-access-log");
    RunTool({ "xdotool", "click", "--repeat", "12", "5" });
    // The wheel isn't among the events the program counts: the picture tells when it scrolled.
    EXPECT_TRUE(WaitFor([&] { return Shot(window, "ai-access-log", false).Differences(top, 240, 200, 1030, 760) > 2000; }));
}

TEST_F(AccessWindowRun, TheWindowInTheLightTheme)
{
    auto run = StartDemo(1);
    ASSERT_EQ(run->Send("window.ai_access"), "ok");
    ASSERT_TRUE(WaitForState(*run, "aiAccessOpen", "true"));
    HoldForFrames(*run);
    Screenshot(window, "ai-access-window-light");
}

}
}
