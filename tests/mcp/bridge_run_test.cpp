// run-under: with-display
// End-to-end: the real program's bridge (slatewise --mcp) between the official MCP client
// library's stdio transport and the running program, found by the lock it holds in its data
// folder; with no copy running the bridge starts one, detached and holding none of the
// client's pipes; and its error lines when AI access is off.
#include "app/slatewise_run.h"
#include "foundation/json.h"
#include "support/ports.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

const std::string kToken(48, 'c');

class BridgeRun : public SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        dataDir = home.Root() / "data";
        port = FreeLoopbackPort();
    }
    void TearDown() override
    {
        // The copy the bridge started is this test's own: it ends with the test.
        for (pid_t pid : StartedCopies())
            ::kill(pid, SIGKILL);
    }

    void WriteDataSettings(int access)
    {
        fs::create_directories(dataDir / "Settings");
        // A token line as an older version kept it: the program moves it into the credential
        // store, where the bridge reads it.
        std::ofstream(dataDir / "Settings" / "settings.ini")
            << "mcp_access=" << access << "\nmcp_port=" << port << "\nmcp_token=" << kToken << "\n";
    }

    // The official client over the bridge: what it read, as JSON.
    json::Value Client(const std::string& calls)
    {
        ToolResult run = RunTool({ "/usr/bin/env", "QM_DATA_DIR=" + dataDir.string(), "node",
            std::string(QM_FIXTURES_DIR) + "/mcp_sdk_client.js", std::string(QM_SOURCE_DIR) + "/build/npm",
            std::string("stdio:") + QM_SLATEWISE_EXE, "unused", calls });
        EXPECT_EQ(run.exitCode, 0) << run.output;
        json::Value out;
        const size_t start = run.output.rfind("\n{", run.output.size() - 2);
        EXPECT_TRUE(json::Parse(run.output.substr(start == std::string::npos ? 0 : start + 1), out)) << run.output;
        return out;
    }

    // Copies of the program with this test's data folder that the test didn't start itself.
    std::vector<pid_t> StartedCopies()
    {
        std::vector<pid_t> found;
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const pid_t pid = pid_t(std::stoi(name));
            if (own.count(pid) || fs::read_symlink(entry.path() / "exe", ec) != fs::path(QM_SLATEWISE_EXE))
                continue;
            const std::string environment = ReadText(entry.path() / "environ");
            const std::string cmdline = ReadText(entry.path() / "cmdline");
            if (environment.find("QM_DATA_DIR=" + dataDir.string() + '\0') != std::string::npos
                && cmdline.find("--mcp") == std::string::npos)
                found.push_back(pid);
        }
        return found;
    }

    fs::path dataDir;
    int port = 0;
    std::set<pid_t> own;
};

TEST_F(BridgeRun, ErrorLinesWhenAccessIsOffAndTheLastLineWithoutALineFeed)
{
    WriteDataSettings(0);
    ToolResult run = RunTool({ "/usr/bin/env", "QM_DATA_DIR=" + dataDir.string(), QM_SLATEWISE_EXE, "--mcp" },
        "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/list\"}\r\n"
        "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
        "{\"jsonrpc\":\"2.0\",\"id\":\"7\",\"method\":\"ping\"}  ");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string off = R"("error":{"code":-32000,"message":"AI access is off in Slatewise: the teacher can turn it on in View > AI access."}})";
    EXPECT_EQ(run.output, R"({"jsonrpc":"2.0","id":7,)" + off + "\n" + R"({"jsonrpc":"2.0","id":"7",)" + off + "\n");
}

TEST_F(BridgeRun, TheClientReachesTheRunningCopyThroughTheBridge)
{
    WriteDataSettings(2);
    auto program = Start({ "-demo" }, { { "QM_DATA_DIR", dataDir.string() } }, {}, CommandChannel::On);
    own.insert(program->Pid());
    ASSERT_NE(x.WaitForWindow(qm::test::kDemoSignedInTitle), 0u) << program->StandardError();
    ASSERT_TRUE(WaitFor([&] { return program->State().Get("mcpListening").Text() == "true"; }))
        << program->StandardError();
    EXPECT_EQ(ReadText(dataDir / "Settings" / "settings.ini").find(kToken), std::string::npos)
        << "the token has moved into the credential store";

    json::Value out = Client(R"([{"name":"info_class","arguments":{}}])");
    ASSERT_EQ(out.FindExact("error"), nullptr) << json::Value::Dump(out);
    const std::string tools = out.Get("tools").Text();
    EXPECT_NE(tools.find("\"section_set_text\""), std::string::npos) << tools;
    EXPECT_NE(tools.find("\"view_report\""), std::string::npos) << tools;
    EXPECT_EQ(tools.find("\"window_ai_access\""), std::string::npos) << "a window for a person is never a tool";
    const std::string info = out.Get("calls").items.at(0).Get("text").Text();
    EXPECT_NE(info.find("Pupil 1"), std::string::npos) << info;
    EXPECT_TRUE(StartedCopies().empty()) << "the running copy was used";
    EXPECT_GE(program->State().Get("mcpLog").Text(), "1");
}

TEST_F(BridgeRun, WithNoCopyRunningTheBridgeStartsOneThatHoldsNoneOfItsPipes)
{
    WriteDataSettings(1);
    json::Value out = Client("[]");
    ASSERT_EQ(out.FindExact("error"), nullptr) << json::Value::Dump(out);
    EXPECT_NE(out.Get("tools").Text().find("\"info_class\""), std::string::npos);
    EXPECT_EQ(out.Get("tools").Text().find("\"section_set_text\""), std::string::npos) << "Read only";

    const std::vector<pid_t> started = StartedCopies();
    ASSERT_EQ(started.size(), 1u);
    const fs::path proc = "/proc/" + std::to_string(started[0]);
    for (const char* fd : { "0", "1", "2" }) {
        std::error_code ec;
        EXPECT_EQ(fs::read_symlink(proc / "fd" / fd, ec), fs::path("/dev/null")) << fd;
    }
    EXPECT_EQ(::getsid(started[0]), started[0]) << "a session of its own";
    // The client has finished and its pipes are closed: the copy runs on by itself.
    EXPECT_EQ(::kill(started[0], 0), 0);
}

}
}
