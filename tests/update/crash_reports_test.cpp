// Crash reports: the text record and the upload body, the stack filter, the report address,
// the folder's look at start-up, and sending to the stand-in web service
// (tests/fixtures/http_test_server.py, /v1/crash-reports).

#include "update/crash_reports.h"

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "foundation/base64.h"
#include "foundation/json.h"
#include "platform/folders.h"
#include "platform/http_client.h"
#include "platform/test_servers.h"
#include "support/run_tool.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/mapped_click.h"
#include "support/wake_host.h"
#include "support/window_frames.h"
#include "update/help.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace qm;

namespace {

crash::Report SampleReport()
{
    crash::Report report;
    report.product = "Slatewise";
    report.version = "0.1.0";
    report.build = "GCC 12.2.0 Release x64";
    report.os = "Debian GNU/Linux 12 (bookworm), Linux 6.1.0";
    report.time = "2026-12-19 15:04:05";
    report.kind = "access violation writing 0x0000000000000000";
    report.code = "0xC0000005";
    report.thread = "main";
    report.uptime = 42;
    report.lastCommand = "report.preview";
    report.exe = "0123456789abcdef0123456789abcdef01234567";
    report.stack = { "slatewise+0x1a2b", "libc.so.6+0x2724a" };
    return report;
}

json::Value ParseJson(std::string_view text)
{
    json::Value value;
    EXPECT_TRUE(json::Parse(text, value)) << text;
    return value;
}

// [SECTION] The text record

TEST(CrashReportText, WritesEveryFieldInOrderAndReadsItBack)
{
    const crash::Report report = SampleReport();
    const std::string text = crash::WriteReportText(report);
    EXPECT_EQ(text,
        "product: Slatewise\n"
        "version: 0.1.0\n"
        "build: GCC 12.2.0 Release x64\n"
        "os: Debian GNU/Linux 12 (bookworm), Linux 6.1.0\n"
        "time: 2026-12-19 15:04:05\n"
        "kind: access violation writing 0x0000000000000000\n"
        "code: 0xC0000005\n"
        "thread: main\n"
        "uptime: 42\n"
        "last command: report.preview\n"
        "exe: 0123456789abcdef0123456789abcdef01234567\n"
        "stack:\n"
        "  slatewise+0x1a2b\n"
        "  libc.so.6+0x2724a\n");
    crash::Report read;
    ASSERT_TRUE(crash::ReadReportText(text, read));
    EXPECT_EQ(crash::WriteReportText(read), text);
    EXPECT_EQ(read.uptime, 42);
}

TEST(CrashReportText, ValuesNeverBreakALine)
{
    crash::Report report = SampleReport();
    report.lastCommand = "one\ntwo\r\nthree";
    report.stack = { "frame\nnext" };
    const std::string text = crash::WriteReportText(report);
    EXPECT_NE(text.find("\nlast command: one two  three\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  frame next\n"), std::string::npos) << text;
    // The comment is never part of the record.
    report.comment = "typed by the teacher";
    EXPECT_EQ(crash::WriteReportText(report).find("typed"), std::string::npos);
}

TEST(CrashReportText, ReadsRecordsAsTheHandlerAndOthersWriteThem)
{
    struct Case {
        const char* name;
        std::string text;
        bool reads;
        std::vector<std::string> stack;
        std::string kind;
    };
    const Case cases[] = {
        { "carriage returns, tabs and an unknown key",
            "product: Slatewise\r\nkind:  abort \r\nextra: ignored\r\nstack:\r\n\t a+0x1 \r\n   \r\n  b+0x2\r\n", true,
            { "a+0x1", "b+0x2" }, "abort" },
        { "a key ends the stack", "product: P\nstack:\n  a+0x1\ncode: 0x1\n  b+0x2\n", true, { "a+0x1" }, "" },
        { "a line without a colon ends the stack", "product: P\nstack:\n  a+0x1\nnothing here\n  b+0x2\n", true,
            { "a+0x1" }, "" },
        { "a cut last line", "product: P\nstack:\n  a+0x1", true, { "a+0x1" }, "" },
        { "no product line", "version: 0.1.0\nkind: abort\n", false, {}, "abort" },
        { "an empty product", "product:   \n", false, {}, "" },
        { "no key at all", "just text\n\n", false, {}, "" },
    };
    for (const Case& c : cases) {
        crash::Report report;
        report.comment = "left from before";
        EXPECT_EQ(crash::ReadReportText(c.text, report), c.reads) << c.name;
        EXPECT_EQ(report.stack, c.stack) << c.name;
        EXPECT_EQ(report.kind, c.kind) << c.name;
        EXPECT_EQ(report.comment, "") << c.name;
    }
}

// [SECTION] The upload body

TEST(CrashReportJson, SendsOnlyModuleOffsetsAndBareAddresses)
{
    const std::pair<std::string, std::string> lines[] = {
        { "slatewise+0x1a2b", "slatewise+0x1a2b" },
        { "libqm_core.so+0xDEADbeef", "libqm_core.so+0xDEADbeef" },
        { "0x7f001234abcd", "0x7f001234abcd" },
        { "weird+0x1+0x2", "weird+0x1+0x2" },
        { "C:\\Users\\ann\\Slatewise.exe+0x10", "?" },
        { "/home/ann/bin/slatewise+0x10", "?" },
        { "slatewise+0x10g", "?" },
        { "slatewise+0x", "?" },
        { "0x12 34", "?" },
        { "slatewise", "?" },
        { "tab\tbefore+0x1", "?" },
        { "", "?" },
        { std::string(112, 'm') + "+0x12345", std::string(112, 'm') + "+0x12345" },
        { std::string(113, 'm') + "+0x12345", "?" },
    };
    for (const auto& [line, sent] : lines)
        EXPECT_EQ(crash::FilterStackLine(line), sent) << line;
}

TEST(CrashReportJson, MembersInOrderWithTheDumpInBase64AndTheCommentCut)
{
    crash::Report report = SampleReport();
    report.stack.push_back("/home/ann/secret+0x1");
    report.comment = std::string(3000, 'c');
    const std::string dump("\x00\x01\xfe\xff" "ab", 6);
    const std::string body = crash::ReportJson(report, dump);
    EXPECT_EQ(body,
        R"({"product":"Slatewise","version":"0.1.0","build":"GCC 12.2.0 Release x64",)"
        R"("os":"Debian GNU/Linux 12 (bookworm), Linux 6.1.0","time":"2026-12-19 15:04:05",)"
        R"("kind":"access violation writing 0x0000000000000000","code":"0xC0000005","thread":"main",)"
        R"("uptime_seconds":42,"last_command":"report.preview","exe":"0123456789abcdef0123456789abcdef01234567",)"
        R"("stack":["slatewise+0x1a2b","libc.so.6+0x2724a","?"],"comment":")"
            + std::string(2000, 'c') + R"(","minidump":"AAH+/2Fi"})");

    // Python's own reader sees the same members in the same order, and the same dump.
    const test::ToolResult read = test::RunPython(
        "import sys, json, base64\n"
        "o = json.loads(sys.stdin.read(), object_pairs_hook=lambda p: p)\n"
        "print(','.join(k for k, v in o))\n"
        "print(base64.b64decode(dict(o)['minidump']).hex())\n",
        {}, body);
    EXPECT_EQ(read.output,
        "product,version,build,os,time,kind,code,thread,uptime_seconds,last_command,exe,stack,comment,minidump\n"
        "0001feff6162\n");

    // No dump: an empty member; a comment cut inside a character keeps the character whole.
    report.comment = std::string(1999, 'c') + "\xc3\xa9" + "more";
    const json::Value again = ParseJson(crash::ReportJson(report, {}));
    EXPECT_EQ(json::GetCopy(again, "minidump"), "");
    EXPECT_EQ(json::GetCopy(again, "comment"), std::string(1999, 'c'));
}

// [SECTION] The address

TEST(CrashReportAddress, TheBaseComesFromTheEnvironmentWithoutTrailingSlashes)
{
    {
        test::ScopedEnv none("QM_WEB_SERVER", "");
        EXPECT_EQ(crash::ReportBaseUrl(), "https://api.slatewise.example/v1");
    }
    test::ScopedEnv chosen("QM_WEB_SERVER", "http://127.0.0.1:8080/v1///");
    EXPECT_EQ(crash::ReportBaseUrl(), "http://127.0.0.1:8080/v1");
}

TEST(CrashReportAddress, ReportsGoOnlyOverHttpsOrToThisComputer)
{
    const std::pair<const char*, bool> addresses[] = {
        { "https://api.slatewise.example/v1/crash-reports", true },
        { "http://127.0.0.1:9000/v1/crash-reports", true },
        { "http://localhost/v1/crash-reports", true },
        { "http://[::1]:9000/v1/crash-reports", true },
        { "http://api.slatewise.example/v1/crash-reports", false },
        { "http://localhost:x@elsewhere.example/v1/crash-reports", false },
        { "https://user:secret@api.slatewise.example/v1/crash-reports", false },
        { "ftp://127.0.0.1/crash-reports", false },
        { "not an address", false },
    };
    for (const auto& [address, allowed] : addresses) {
        std::string error;
        EXPECT_EQ(crash::CheckReportAddress(address, &error), allowed) << address;
        EXPECT_EQ(error.empty(), allowed) << address;
    }
}

// [SECTION] The folder and the sender

class CrashReportFolder : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts as a run of the program does.
        crash::Reports() = crash::ReportState {};
        folder = crash::CrashesFolder();
        std::filesystem::create_directories(folder);
        app.host = &host;
        app.settingsPath = home.ConfigHome() / "Slatewise" / "settings.ini";
    }

    void TearDown() override { (void)crash::StopWaking(app); }

    // A record named for its second, "YYYYMMDD-hhmmss"; with a dump of `dumpBytes` when not 0.
    std::filesystem::path Record(const std::string& stamp, const std::string& extension = ".txt", std::size_t dumpBytes = 0,
        const std::string& kind = "abort")
    {
        crash::Report report = SampleReport();
        report.kind = kind;
        report.time = stamp;
        const std::filesystem::path path = folder / ("crash-" + stamp + "-100" + extension);
        std::ofstream(path, std::ios::binary) << crash::WriteReportText(report);
        if (dumpBytes)
            std::ofstream(std::filesystem::path(path).replace_extension(".dmp"), std::ios::binary) << std::string(dumpBytes, 'd');
        return path;
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void StartServer()
    {
        ASSERT_TRUE(server.Start());
        web.emplace("QM_WEB_SERVER", server.Url("/v1/").c_str());
    }

    void AnswerWith(int status)
    {
        ASSERT_EQ(platform::HttpGet(server.Url("/crash-reports/answer/" + std::to_string(status)), 10000, {}).status, 200);
    }

    // The bodies the stand-in received, read with Python's JSON reader.
    json::Value Received()
    {
        return ParseJson(platform::HttpGet(server.Url("/crash-reports/received"), 10000, {}).body);
    }

    // Frames until the sender's count has been taken.
    void Settle()
    {
        ASSERT_TRUE(host.WaitUntil([&] { return crash::Reports().sentCount && crash::Reports().sentCount->load() != -1; }));
        crash::PollReports(app);
        EXPECT_EQ(crash::Reports().sentCount, nullptr);
    }

    test::TempHome home;
    test::WakeHost host;
    test::WebServer server;
    std::optional<test::ScopedEnv> web;
    std::filesystem::path folder;
    App app;
};

TEST_F(CrashReportFolder, SevenRecordsKeepTheNewestFiveAndOfferTheNewest)
{
    for (int i = 1; i <= 7; ++i)
        Record("20261201-00000" + std::to_string(i), ".txt", 10);
    std::ofstream(folder / "crash-20261130-000000-7.dmp") << "alone";
    std::ofstream(folder / "notes.log") << "not ours";
    Record("20261219-120000", ".txt", 0, "stack overflow");
    crash::FindReports(app);

    EXPECT_EQ(Names(),
        (std::vector<std::string> { "crash-20261201-000004-100.dmp", "crash-20261201-000004-100.txt",
            "crash-20261201-000005-100.dmp", "crash-20261201-000005-100.txt", "crash-20261201-000006-100.dmp",
            "crash-20261201-000006-100.txt", "crash-20261201-000007-100.dmp", "crash-20261201-000007-100.txt",
            "crash-20261219-120000-100.txt", "notes.log" }));
    ASSERT_TRUE(crash::Reports().dialogOpen);
    ASSERT_EQ(crash::Reports().pending.size(), 5u);
    EXPECT_EQ(crash::Reports().pending.back().filename(), "crash-20261219-120000-100.txt");
    EXPECT_NE(crash::Reports().preview.find("kind: stack overflow\n"), std::string::npos);
    EXPECT_EQ(crash::Reports().dumpKiB, 0);

    // Once a run.
    Record("20261219-130000");
    crash::FindReports(app);
    EXPECT_EQ(crash::Reports().pending.size(), 5u);
}

TEST_F(CrashReportFolder, TheDumpSizeIsRoundedUpToKiB)
{
    Record("20261201-000001", ".txt", 1025);
    crash::FindReports(app);
    EXPECT_EQ(crash::Reports().dumpKiB, 2);
}

TEST_F(CrashReportFolder, NeverDeletesEveryReportMarkAndDump)
{
    app.settings.crash_reports = 2;
    Record("20261201-000001", ".txt", 10);
    Record("20261201-000002", ".send", 10);
    std::ofstream(folder / "crash-20261201-000003-9.dmp") << "alone";
    crash::FindReports(app);
    EXPECT_TRUE(Names().empty());
    EXPECT_FALSE(crash::Reports().dialogOpen);
    EXPECT_EQ(crash::Reports().sentCount, nullptr);
}

TEST_F(CrashReportFolder, TheTutorialWindowLeavesTheFolderAlone)
{
    app.startOptions.guest = true;
    Record("20261201-000001");
    crash::FindReports(app);
    EXPECT_FALSE(crash::Reports().dialogOpen);
    EXPECT_EQ(Names().size(), 1u);
}

TEST_F(CrashReportFolder, AlwaysSendsWithoutAskingAndAcceptedReportsGo)
{
    StartServer();
    app.settings.crash_reports = 1;
    Record("20261201-000001", ".txt", 100);
    Record("20261201-000002", ".txt", 5 * 1024 * 1024);
    std::ofstream(folder / "crash-20261201-000003-100.txt") << "not a report\n";
    crash::FindReports(app);
    EXPECT_FALSE(crash::Reports().dialogOpen);
    ASSERT_NO_FATAL_FAILURE(Settle());
    app.status.clear();
    crash::PollReports(app);
    EXPECT_EQ(app.status, ""); // an automatic send is silent
    EXPECT_TRUE(Names().empty());

    const json::Value received = Received();
    ASSERT_EQ(received.items.size(), 2u);
    for (const json::Value& post : received.items)
        EXPECT_EQ(json::GetCopy(post, "content_type"), "application/json");
    const json::Value first = ParseJson(json::GetCopy(received.items[0], "body"));
    const json::Value second = ParseJson(json::GetCopy(received.items[1], "body"));
    EXPECT_EQ(json::GetCopy(first, "time"), "20261201-000001");
    EXPECT_EQ(json::GetCopy(first, "minidump"), Base64Encode(std::string(100, 'd')));
    // The 5 MiB dump is left out, and deleted with its accepted report.
    EXPECT_EQ(json::GetCopy(second, "minidump"), "");
}

TEST_F(CrashReportFolder, ARefusedSendKeepsTheMarkAndTheNextStartSendsIt)
{
    StartServer();
    AnswerWith(500);
    Record("20261201-000001", ".txt", 10);
    Record("20261201-000002");
    crash::FindReports(app);
    ASSERT_TRUE(crash::Reports().dialogOpen);
    std::strcpy(crash::Reports().comment, "I was printing");
    crash::SendReports(app, crash::Reports().pending, false);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(app.status, "The crash report couldn't be sent now; it'll be tried again next time.");
    EXPECT_EQ(Names(),
        (std::vector<std::string> { "crash-20261201-000001-100.dmp", "crash-20261201-000001-100.send",
            "crash-20261201-000002-100.send" }));
    // Only the newest carries the comment.
    json::Value received = Received();
    ASSERT_EQ(received.items.size(), 2u);
    EXPECT_EQ(json::GetCopy(ParseJson(json::GetCopy(received.items[0], "body")), "comment"), "");
    EXPECT_EQ(json::GetCopy(ParseJson(json::GetCopy(received.items[1], "body")), "comment"), "I was printing");

    // The next start sends the marked reports without asking, and they go once accepted.
    AnswerWith(200);
    EXPECT_TRUE(crash::StopWaking(app));
    crash::Reports() = crash::ReportState {};
    App next;
    next.host = &host;
    crash::FindReports(next);
    EXPECT_FALSE(crash::Reports().dialogOpen);
    ASSERT_TRUE(host.WaitUntil([&] { return crash::Reports().sentCount->load() != -1; }));
    EXPECT_EQ(crash::Reports().sentCount->load(), 2);
    EXPECT_TRUE(crash::StopWaking(next));
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(Received().items.size(), 4u);
}

TEST_F(CrashReportFolder, ASendAskedForSaysThanksAndTheMarksAreCapped)
{
    StartServer();
    for (int i = 1; i <= 6; ++i)
        Record("20261201-00000" + std::to_string(i), ".send");
    Record("20261202-000000");
    crash::FindReports(app);
    // The six marks: the oldest went unsent; five go without asking.
    ASSERT_TRUE(crash::Reports().dialogOpen);
    ASSERT_TRUE(host.WaitUntil([&] { return crash::Reports().sentCount->load() != -1; }));
    EXPECT_EQ(crash::Reports().sentCount->load(), 5);
    crash::SendReports(app, crash::Reports().pending, false);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(app.status, "Thank you: the crash report was sent.");
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(Received().items.size(), 6u);
}

TEST_F(CrashReportFolder, ShutDownStopsASendStillGoingAndTheReportStaysMarked)
{
    // The stand-in holds every request under /hold far longer than a test runs.
    ASSERT_TRUE(server.Start());
    web.emplace("QM_WEB_SERVER", server.Url("/hold").c_str());
    const std::filesystem::path path = Record("20261201-000001");
    crash::SendReports(app, { path }, false);
    // Until the post has reached it: each look at its log is a request of its own.
    bool arrived = false;
    for (auto deadline = test::WaitDeadline(); !arrived && std::chrono::steady_clock::now() < deadline;)
        arrived = platform::HttpGet(server.Url("/log"), 10000, {}).body.find("/hold/crash-reports") != std::string::npos;
    ASSERT_TRUE(arrived);
    const int wakes = host.Wakes();
    EXPECT_TRUE(crash::StopWaking(app, test::kWaitLimitMs));
    EXPECT_EQ(crash::Reports().sentCount->load(), 0);
    EXPECT_EQ(host.Wakes(), wakes); // nothing woken after shut-down
    EXPECT_EQ(Names(), (std::vector<std::string> { "crash-20261201-000001-100.send" }));
    // A send asked for after shut-down doesn't start.
    crash::Reports().sentCount.reset();
    crash::SendReports(app, { folder / "crash-20261201-000001-100.send" }, true);
    EXPECT_EQ(crash::Reports().sentCount, nullptr);
}

TEST_F(CrashReportFolder, AReportAddressThatIsntSafeSendsNothing)
{
    web.emplace("QM_WEB_SERVER", "http://reports.example/v1");
    const std::filesystem::path path = Record("20261201-000001");
    crash::SendReports(app, { path }, false);
    EXPECT_EQ(crash::Reports().sentCount, nullptr);
    EXPECT_EQ(app.status,
        "Crash reports are only sent over https (or to this computer): the address http://reports.example/v1/crash-reports isn't.");
    EXPECT_TRUE(std::filesystem::exists(path));
}


// [SECTION] The window and the menu, drawn without a display

class CrashReportWindow : public CrashReportFolder {
protected:
    void SetUp() override
    {
        CrashReportFolder::SetUp();
        uimap::SetRecording(true);
    }
    void TearDown() override
    {
        uimap::SetRecording(false);
        CrashReportFolder::TearDown();
    }

    void Frame()
    {
        test::DrawHeadlessFrame(ImVec2(1280, 1024), mouse, [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            // Of a size given, so that the window isn't hidden for its first frame to measure
            // itself (the map of controls lists nothing of a hidden window).
            ImGui::SetNextWindowSize(ImVec2(600, 400));
            ImGui::Begin("Menus", nullptr, ImGuiWindowFlags_MenuBar);
            if (ImGui::BeginMenuBar()) {
                if (ImGui::BeginMenu("Help")) {
                    crash::DrawHelpMenuItems(app);
                    ImGui::EndMenu();
                }
                ImGui::EndMenuBar();
            }
            ImGui::End();
            crash::DrawReportDialog(app);
        });
    }

    bool Click(const std::string& name)
    {
        return test::ClickMapped(name, mouse, [&] { Frame(); }, false);
    }

    static std::string ControlNames()
    {
        std::string names;
        for (const uimap::Control& control : uimap::Controls())
            names += control.name + "\n";
        return names;
    }

    test::ImGuiContextScope context;
    ImVec2 mouse { -100, -100 };
};

TEST_F(CrashReportWindow, DontSendDeletesThePendingReports)
{
    Record("20261201-000001", ".txt", 10);
    Record("20261201-000002");
    Frame();
    ASSERT_TRUE(crash::Reports().dialogOpen);
    ASSERT_TRUE(Click("Closed unexpectedly/Don't send")) << ControlNames();
    EXPECT_FALSE(crash::Reports().dialogOpen);
    EXPECT_TRUE(crash::Reports().pending.empty());
    EXPECT_TRUE(Names().empty());
    Frame();
    EXPECT_EQ(uimap::Find("Closed unexpectedly/Send"), std::nullopt);
}

TEST_F(CrashReportWindow, EscapeIsDontSendExceptWhileItLeavesTheCommentBox)
{
    Record("20261201-000001");
    Frame();
    ASSERT_TRUE(crash::Reports().dialogOpen);
    auto press = [&](ui::Key key) {
        ui::AddKeyEvent(key, true);
        Frame();
        ui::AddKeyEvent(key, false);
        Frame();
    };
    // Typing a comment, then Escape: the box lets go of the keyboard, the reports stay.
    ASSERT_TRUE(Click("Closed unexpectedly/comment")) << ControlNames();
    for (char c : std::string("printing"))
        ui::AddInputCharacter((unsigned char)c);
    Frame();
    EXPECT_STREQ(crash::Reports().comment, "printing");
    press(ui::Key::Escape);
    EXPECT_TRUE(crash::Reports().dialogOpen);
    EXPECT_EQ(Names().size(), 1u);
    // Escape again, with nothing being edited: Don't send.
    press(ui::Key::Escape);
    EXPECT_FALSE(crash::Reports().dialogOpen);
    EXPECT_TRUE(Names().empty());
}

TEST_F(CrashReportWindow, SendWithTheBoxTickedAlwaysSendsFromNowOn)
{
    StartServer();
    Record("20261201-000001");
    Frame();
    ASSERT_TRUE(Click("Closed unexpectedly/Always send crash reports without asking")) << ControlNames();
    EXPECT_TRUE(crash::Reports().alwaysSend);
    ASSERT_TRUE(Click("Closed unexpectedly/Send")) << ControlNames();
    EXPECT_FALSE(crash::Reports().dialogOpen);
    EXPECT_EQ(app.settings.crash_reports, 1);
    Settings saved;
    saved.Load(app.settingsPath);
    EXPECT_EQ(saved.crash_reports, 1);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(app.status, "Thank you: the crash report was sent.");
    EXPECT_TRUE(Names().empty());
}

TEST_F(CrashReportWindow, TheHelpMenusItemsSetTheChoiceAndOpenTheHelp)
{
    const std::pair<const char*, int> choices[] = { { "Never send", 2 }, { "Always send", 1 }, { "Ask me after a crash", 0 } };
    for (const auto& [label, value] : choices) {
        ASSERT_TRUE(Click("Menus/Help")) << ControlNames();
        test::DrawFrames(2, [&] { Frame(); });
        auto submenu = uimap::Find("menu/Crash reports");
        ASSERT_TRUE(submenu) << ControlNames();
        mouse = ImVec2((submenu->min.x + submenu->max.x) / 2, (submenu->min.y + submenu->max.y) / 2);
        test::DrawFrames(3, [&] { Frame(); });
        ASSERT_TRUE(Click(std::string("menu/") + label)) << ControlNames();
        EXPECT_EQ(app.settings.crash_reports, value) << label;
        Settings saved;
        saved.Load(app.settingsPath);
        EXPECT_EQ(saved.crash_reports, value) << label;
    }
    ASSERT_TRUE(Click("Menus/Help"));
    test::DrawFrames(2, [&] { Frame(); });
    auto submenu = uimap::Find("menu/Crash reports");
    ASSERT_TRUE(submenu);
    mouse = ImVec2((submenu->min.x + submenu->max.x) / 2, (submenu->min.y + submenu->max.y) / 2);
    test::DrawFrames(3, [&] { Frame(); });
    ASSERT_TRUE(Click("menu/What's in a crash report")) << ControlNames();
    EXPECT_EQ(help::CurrentPageId(app), "troubleshooting");
    EXPECT_EQ(app.helpWindow.anchor, "crash-reports");
}

}
