// run-under: with-display
// End-to-end: the real program crashed from outside (kill -SEGV) leaves its record; started
// again it shows the record word for word in the "Closed unexpectedly" window, and a comment
// typed there goes with it to the stand-in web service when Send is clicked (xdotool). The
// window is kept as screenshots for a person to look at.

#include "slatewise_run.h"

#include "foundation/files.h"
#include "foundation/json.h"
#include "platform/folders.h"
#include "platform/http_client.h"
#include "platform/test_servers.h"
#include "support/run_tool.h"
#include "update/crash_reports.h"

#include <csignal>

using qm::test::Click;
using qm::test::CommandChannel;
using qm::test::HoldForFrames;
using qm::test::RunTool;
using qm::test::Screenshot;
using qm::test::SlatewiseRun;
using qm::test::Type;
using qm::test::WaitFor;

namespace {

using CrashReportRun = qm::test::SlatewiseProgramTest;

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the last frame drew the control `name` ("Window/label"), from the map's list.
bool ControlBox(SlatewiseRun& run, const std::filesystem::path& file, const std::string& name, Box& box)
{
    if (run.Send("@controls " + file.string()) != "ok")
        return false;
    std::string text;
    if (!qm::ReadFile(file, text))
        return false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos || line.substr(0, tab) != name)
            continue;
        return std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &box.x, &box.y, &box.w, &box.h) == 4;
    }
    return false;
}

std::vector<std::filesystem::path> Records(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        found.push_back(entry.path());
    return found;
}

}

TEST_F(CrashReportRun, ACrashIsOfferedAtTheNextStartAndSentWithTheComment)
{
    WriteSettings("theme=1\nanimations=false\n");
    const std::filesystem::path crashes = qm::platform::LocalFolder() / "crashes";

    // 1. A run that crashes: a command first, so that the record names it.
    {
        auto run = Start({ "-demo" }, {}, {}, CommandChannel::On);
        Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
        ASSERT_NE(window, 0u) << run->StandardError();
        ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        EXPECT_EQ(run->Send("help.open"), "ok");
        ASSERT_EQ(::kill(run->Pid(), SIGSEGV), 0);
        EXPECT_EQ(run->Wait(), 128 + SIGSEGV) << run->StandardError();
        EXPECT_NE(run->StandardError().find("Slatewise has stopped working, sorry."), std::string::npos)
            << run->StandardError();
    }
    const auto files = Records(crashes);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".txt");
    std::string record;
    ASSERT_TRUE(qm::ReadFile(files[0], record));
    EXPECT_EQ(record.rfind("product: Slatewise\nversion: 0.1.0\n", 0), 0u) << record;
    EXPECT_NE(record.find("\nkind: access violation\ncode: 0xC0000005\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\nlast command: help.open\n"), std::string::npos) << record;

    // 2. The next start, with the stand-in web service: the window shows the record as it is.
    qm::test::WebServer server;
    ASSERT_TRUE(server.Start());
    auto run = Start({ "-demo" }, { { "QM_WEB_SERVER", server.Url("/v1") } }, {}, CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("crashReportOpen").Text() == "true"; })) << run->StandardError();
    EXPECT_EQ(run->State().Get("crashReportPreview").Text(), record);
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    HoldForFrames(*run);
    Screenshot(window, "crash-report-window");

    // 3. A comment typed, then Send.
    ASSERT_EQ(run->Send("@controls on"), "ok");
    HoldForFrames(*run);
    const std::filesystem::path list = home.Root() / "controls.txt";
    Box comment, send;
    ASSERT_TRUE(WaitFor([&] { return ControlBox(*run, list, "Closed unexpectedly/comment", comment); }));
    ASSERT_TRUE(ControlBox(*run, list, "Closed unexpectedly/Send", send));
    Click(*run, window, comment.x + comment.w / 2, comment.y + comment.h / 2);
    Type(*run, "Printing the class list");
    HoldForFrames(*run);
    Screenshot(window, "crash-report-window-comment");
    Click(*run, window, send.x + send.w / 2, send.y + send.h / 2);
    EXPECT_EQ(WaitForStatus(*run, "Thank you"), "Thank you: the crash report was sent.");
    EXPECT_EQ(run->State().Get("crashReportOpen").Text(), "false");
    HoldForFrames(*run);
    Screenshot(window, "crash-report-sent");
    EXPECT_TRUE(Records(crashes).empty());

    // 4. What the service received, read by Python's JSON reader with the members in order.
    const std::string received = qm::platform::HttpGet(server.Url("/crash-reports/received"), 10000, {}).body;
    const auto read = RunTool({ qm::test::kPython, "-c",
                                  "import sys, json\n"
                                  "posts = json.loads(sys.stdin.read())\n"
                                  "assert len(posts) == 1, posts\n"
                                  "o = json.loads(posts[0]['body'], object_pairs_hook=lambda p: p)\n"
                                  "print(','.join(k for k, v in o))\n"
                                  "d = dict(o)\n"
                                  "print(d['comment'])\n"
                                  "print(d['last_command'])\n"
                                  "print(d['kind'])\n"
                                  "print(all(f == '?' or '+0x' in f or f.startswith('0x') for f in d['stack']), len(d['stack']) > 0)\n" },
        received);
    EXPECT_EQ(read.output,
        "product,version,build,os,time,kind,code,thread,uptime_seconds,last_command,exe,stack,comment,minidump\n"
        "Printing the class list\n"
        "help.open\n"
        "access violation\n"
        "True True\n")
        << received;

    // 5. Help > Crash reports, with the choice the setting holds ticked.
    Box help, submenu;
    ASSERT_TRUE(ControlBox(*run, list, "toolbar/Help", help));
    Click(*run, window, help.x + help.w / 2, help.y + help.h / 2);
    ASSERT_TRUE(WaitFor([&] { return ControlBox(*run, list, "menu/Crash reports", submenu); }));
    qm::test::MoveTo(*run, window, submenu.x + submenu.w / 2, submenu.y + submenu.h / 2);
    Box never;
    ASSERT_TRUE(WaitFor([&] { return ControlBox(*run, list, "menu/Never send", never); }));
    HoldForFrames(*run);
    Screenshot(window, "crash-report-help-menu");
    Click(*run, window, never.x + never.w / 2, never.y + never.h / 2);
    EXPECT_TRUE(WaitFor([&] {
        std::string settings;
        return qm::ReadFile(SettingsFile(), settings) && settings.find("crash_reports=2\n") != std::string::npos;
    }));
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
