// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server, opens the
// "Statement banks" window through its command in the real program; the window lists the
// banks offered to teachers (the school's list and the subjects' banks, less the one taken
// away) beside the bank files on this computer that aren't, and is photographed for a person
// to look at.

#include "slatewise_run.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "school/request_fields.h"
#include "support/school_server.h"

using qm::test::CommandChannel;
using qm::test::WaitFor;

namespace {

using BanksWindowRun = qm::test::SlatewiseProgramTest;

const char* kSignedInTitle = "Slatewise (release 0.1.0) - OAKFIELD - Logged in as oakfield";

}

TEST_F(BanksWindowRun, TheAdministratorOpensItThroughItsCommand)
{
    qm::test::SchoolServer server;
    std::string error;
    ASSERT_TRUE(server.Start(false, error)) << error;
    // The school's bank list: two banks of its own, one with the banks it combines, and a
    // subject's bank taken away.
    ASSERT_TRUE(server.SetDetail("banks", qm::legacy::Base64Url("Drama\rMaths|Number,Shape\r!Science\r")));

    // Downloaded banks and one of the teacher's own on this computer.
    const std::filesystem::path downloaded = qm::platform::LocalFolder() / "banks";
    for (const char* name : { "English.txt", "Art.txt", "History _Levels-.txt", "Music.txt", "FP Communication and Language.txt", "Science.txt" })
        ASSERT_TRUE(qm::WriteFileAtomic(downloaded / name, "S\tWorks hard.\r\n"));
    ASSERT_TRUE(qm::WriteFileAtomic(qm::platform::SettingsFolder() / "banks" / "Drama.txt", "S\tPerforms.\r\n"));

    auto run = Start({ "--school", "oakfield", "--username", "oakfield" },
        { { "QM_PASSWORD", "Acorn-Admin-1" }, { "QM_SERVER", server.BaseAddress() },
            { "QM_BANKS_URL", "http://127.0.0.1:9/" } },
        { "QM_TEST_CA" }, CommandChannel::On);
    Window window = x.WaitForWindow(kSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();

    EXPECT_EQ(run->Send("window.banks_admin"), "ok");
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 5)) << run->StandardError();
    qm::test::Screenshot(window, "statement-banks-window");

    // Opened again while open, it stays; the window closes with the program.
    EXPECT_EQ(run->Send("window.banks_admin"), "ok");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
