// run-under: with-display
// End-to-end: the real program started with a school code, a user name and the password in
// QM_PASSWORD signs in to the stand-in school server, loads the school and shows the
// teacher's class; its window is photographed for a person to look at.

#include "slatewise_run.h"
#include "support/run_tool.h"
#include "support/school_server.h"

using qm::test::WaitFor;

namespace {

using SignInRun = qm::test::SlatewiseProgramTest;

const char* kSignedInTitle = "Slatewise (release 0.1.0) - OAKFIELD - Logged in as jsmith";

std::vector<std::string> RequestNames(const qm::test::SchoolServer& server)
{
    return server.LoggedNames();
}

}

TEST_F(SignInRun, TheStartOptionsSignInAndShowTheTeachersClass)
{
    qm::test::SchoolServer server;
    std::string error;
    ASSERT_TRUE(server.Start(false, error)) << error;

    auto run = Start({ "--school", "oakfield", "--username", "jsmith" },
        { { "QM_PASSWORD", "Blue-Sky-22" }, { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" });
    Window window = x.WaitForWindow(kSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 5)) << run->StandardError();

    // Signing in ends with the paragraphs; the pictures the page shows are fetched from then on.
    std::vector<std::string> names = RequestNames(server);
    std::erase(names, std::string("downloadimage"));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "validate");
    EXPECT_EQ(names.back(), "getparagraphs");

    // The window for a person to look at.
    qm::test::Screenshot(window, "signed-in-class");

    EXPECT_EQ(Close(*run), 0) << run->StandardError();
    // The offline copy was written for this teacher.
    bool copyFound = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Root()))
        copyFound = copyFound || entry.path().filename() == "copy.dat";
    EXPECT_TRUE(copyFound);
}
