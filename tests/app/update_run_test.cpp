// run-under: with-display
// End-to-end: a copy of the program in a folder of its own finds a newer release on the
// stand-in web server, downloads it, and on "Install and restart" saves the teacher's section,
// puts the new program file in place and starts it; the new copy removes what the update left.

#include "slatewise_run.h"
#include "platform/test_servers.h"
#include "support/run_tool.h"
#include "support/school_server.h"
#include "update/updater.h"
#include "../update/update_signing.h"

#include "foundation/sha256.h"

#include <sys/stat.h>

using qm::test::Click;
using qm::test::CommandChannel;
using qm::test::HoldForFrames;
using qm::test::ReadText;
using qm::test::RunTool;
using qm::test::Screenshot;
using qm::test::WaitFor;

namespace fs = std::filesystem;

namespace {

const char* kSignedInTitle = "Slatewise (release 0.1.0) - OAKFIELD - Logged in as jsmith";

// The process whose program file is `program`; 0 when none runs it.
pid_t ProcessOf(const fs::path& program)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code readError;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", readError);
        if (!readError && exe == program)
            return pid_t(std::stoi(name));
    }
    return 0;
}

std::string CommandLineOf(pid_t pid)
{
    std::string line = ReadText("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : line) {
        if (c == '\0')
            c = ' ';
    }
    return line;
}

// What runs with "slatewise" in its command line, for a failure's message.
std::string Running()
{
    std::string text;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string line = ReadText(entry.path() / "cmdline");
        if (line.find("slatewise") == std::string::npos)
            continue;
        std::error_code readError;
        text += "\n" + name + " " + fs::read_symlink(entry.path() / "exe", readError).string() + ": " + line.c_str();
    }
    return text;
}

class UpdateRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        // The program as a user has it: one file in a folder the user may change.
        program = home.Root() / "bin" / "slatewise";
        fs::create_directories(program.parent_path());
        fs::copy_file(QM_SLATEWISE_EXE, program);
        // The new release is the same program with bytes added at its end: it runs, and the
        // swap shows in the file.
        served = ReadText(program) + std::string("\nrelease 0.2.0\n");
        site = home.Root() / "site";
        fs::create_directories(site);
        std::ofstream(site / "Slatewise-0.2.0", std::ios::binary) << served;
        ASSERT_TRUE(signer.Make(home.Root() / "maker"));
        ASSERT_TRUE(web.Start({}, {}, site));
        const std::string manifest = R"({"product":"Slatewise","version":"0.2.0","date":"1 March 2027",)"
                                     R"("notes":"Pages draw faster.\nThe help has a search.","downloads":{"linux-x64":{"url":")"
            + web.Url("/files/Slatewise-0.2.0") + R"(","size":)" + std::to_string(served.size()) + R"(,"sha256":")"
            + qm::Sha256Hex(served) + R"("}}})";
        std::ofstream(site / "manifest.json", std::ios::binary) << manifest;
        std::ofstream(site / "manifest.sig", std::ios::binary) << signer.Sign(manifest);
        std::string error;
        ASSERT_TRUE(school.Start(false, error)) << error;
        // The daily check would start a check of its own ten seconds in, which a loaded machine
        // reaches while the test clicks: the checks here are the test's.
        WriteSettings("check_updates=false\n");
    }

    void TearDown() override
    {
        // The copy the update started is no child of the test's.
        if (pid_t left = ProcessOf(program); left > 0)
            ::kill(left, SIGKILL);
    }

    std::unique_ptr<qm::test::SlatewiseRun> StartCopy()
    {
        std::vector<std::pair<std::string, std::string>> environment = { { "QM_PASSWORD", "Blue-Sky-22" },
            { "QM_SERVER", school.BaseAddress() }, { "QM_UPDATE_URL", web.Url("/files/") },
            { "QM_UPDATE_KEY", signer.PublicHex() }, { "QM_TEST_ANSWERS", answers.string() } };
        return std::make_unique<qm::test::SlatewiseRun>(home.Root(), std::vector<std::string> { "--school", "oakfield", "--username", "jsmith" },
            environment, std::vector<std::string> { "QM_TEST_CA" }, CommandChannel::On, program.string());
    }

    static int Phase(qm::test::SlatewiseRun& run)
    {
        const std::string phase = run.State().Get("updatePhase").Text();
        return phase.empty() ? -1 : std::stoi(phase);
    }

    fs::path program;
    fs::path site;
    std::string served;
    qm::test::UpdateSigner signer;
    qm::test::WebServer web;
    qm::test::SchoolServer school;
};

}

TEST_F(UpdateRun, ANewReleaseIsDownloadedInstalledOnceAndStarted)
{
    auto run = StartCopy();
    Window window = x.WaitForWindow(kSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });

    // An unsaved change, then the check from the Help menu.
    ASSERT_EQ(run->Send("section.set_text pupil=1 section=1 text=\"[forename] reads before the update.\""), "ok");
    Click(*run, window, 624, 30);
    HoldForFrames(*run);
    Click(*run, window, 712, 147);
    ASSERT_TRUE(WaitFor([&] { return Phase(*run) == 3; })) << run->State().Get("updateMessage").Text();
    HoldForFrames(*run);
    Screenshot(window, "updates-available");

    // Download: the checked file is kept in the updates folder.
    Click(*run, window, 154, 363);
    ASSERT_TRUE(WaitFor([&] { return Phase(*run) == 5; })) << run->State().Get("updateMessage").Text();
    HoldForFrames(*run);
    Screenshot(window, "updates-ready");
    const fs::path updates = qm::UpdatesFolder();
    EXPECT_EQ(ReadText(updates / "Slatewise-0.2.0"), served);
    Click(*run, window, 624, 30);
    HoldForFrames(*run);
    Screenshot(window, "updates-help-menu-ready");
    qm::test::Key(*run, "Escape");

    // Install and restart, clicked twice: the section is saved first, the file swapped once,
    // and one new copy started with the old one's process id.
    // The save is held a while, so that the second click comes while the install waits for it.
    ASSERT_TRUE(school.Script(R"([{"request":"saveparagraph","delay_ms":3000}])"));
    const pid_t old = run->Pid();
    qm::test::MoveTo(*run, window, 154, 363);
    qm::test::ClickButton(*run, 1);
    qm::test::ClickButton(*run, 1);
    Screenshot(window, "updates-saving-first");
    const std::optional<int> exitCode = run->Wait();
    ASSERT_TRUE(exitCode.has_value()) << run->StandardError();
    EXPECT_EQ(*exitCode, 0) << run->StandardError();
    const std::vector<std::string> requests = school.LoggedNames();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "saveparagraph"), requests.end())
        << "the section wasn't saved before the program ended";

    EXPECT_EQ(ReadText(program), served);
    pid_t fresh = 0;
    ASSERT_TRUE(WaitFor([&] { return (fresh = ProcessOf(program)) > 0; })) << run->StandardError() << Running();
    EXPECT_NE(CommandLineOf(fresh).find(" -updated " + std::to_string(old)), std::string::npos) << CommandLineOf(fresh);
    Window next = x.WaitForWindow("Slatewise");
    ASSERT_NE(next, 0u);
    // The new copy removes the old file and the downloads.
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(program.string() + ".old") && !fs::exists(updates); }));
    struct stat mode {};
    ASSERT_EQ(::stat(program.c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0755u);
    // The new copy's first frames, on its sign-in screen.
    EXPECT_TRUE(WaitFor([&] { return qm::test::Shot(next, "updates-after-restart", false).Drawn(); }));
    // Only one new copy runs.
    int copies = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::error_code readError;
        if (fs::read_symlink(entry.path() / "exe", readError) == program)
            ++copies;
    }
    EXPECT_EQ(copies, 1);
    x.SendCloseRequest(next);
    EXPECT_TRUE(WaitFor([&] { return ProcessOf(program) == 0; }));
}
