// run-under: with-display
// End-to-end: the real program's sign-in screen driven from outside with real mouse clicks and
// key presses (xdotool): from the start screen through the school code entry to the teacher
// login of the stand-in school server and into the teacher's class, and the demonstration
// card. Each screen is photographed into build/test/screenshots/ for a person to look at.

#include "slatewise_run.h"
#include "support/recording_opener.h"
#include "support/run_tool.h"
#include "support/school_server.h"


#include <set>

using qm::test::ReadText;
using qm::test::RunTool;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;

using qm::test::Screenshot;
using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::Key;

namespace {

using SignInScreenRun = qm::test::SlatewiseProgramTest;


void TypeText(SlatewiseRun& run, const std::string& text)
{
    for (char c : text) {
        std::string key(1, c);
        if (c == '-')
            key = "minus";
        Key(run, key);
    }
}


bool WaitForScreen(SlatewiseRun& run, int screen)
{
    return WaitFor([&] { return run.State().Get("screen").Text() == std::to_string(screen) || run.Exited(); }) && !run.Exited();
}

}

TEST_F(SignInScreenRun, FromTheStartScreenToTheTeachersClass)
{
    qm::test::SchoolServer server;
    std::string error;
    ASSERT_TRUE(server.Start(false, error)) << error;

    // A first start: the start screen.
    auto run = Start({}, { { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" }, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow("Slatewise");
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(3)) << run->StandardError();
    ASSERT_TRUE(WaitForScreen(*run, 0));
    EXPECT_EQ(Screenshot(window, "sign-in-start"), std::make_pair(382, 432));
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });

    // The first card: the school code entry, whose field has the keyboard focus.
    Click(*run, window, 191, 110);
    ASSERT_TRUE(WaitForScreen(*run, 1)) << run->StandardError();
    HoldForFrames(*run);
    EXPECT_EQ(Screenshot(window, "sign-in-school-code"), std::make_pair(382, 432));

    // Continue with nothing typed asks for the code.
    Key(*run, "Return");
    EXPECT_EQ(run->State().Get("signInError").Text(), "Type the school code that your school administrator gave you.");
    Screenshot(window, "sign-in-school-code-empty");

    // The code typed and Enter: the teacher login, at its size, with the school's users.
    TypeText(*run, "oakfield");
    Key(*run, "Return");
    ASSERT_TRUE(WaitForScreen(*run, 3)) << run->StandardError();
    ASSERT_TRUE(WaitFor([&] { return x.GeometryOf(window).height == 606; }));
    ASSERT_TRUE(WaitFor([&] {
        for (const qm::json::Value& entry : server.Log().items) {
            if (entry.Get("name").Text() == "getusernames")
                return true;
        }
        return false;
    }));
    HoldForFrames(*run);
    HoldForFrames(*run);
    EXPECT_EQ(Screenshot(window, "sign-in-teacher-login"), std::make_pair(664, 606));
    EXPECT_NE(ReadText(SettingsFile()).find("school_code=oakfield"), std::string::npos);

    // The first user of the list (jsmith) clicked, the password typed, Enter: signed in.
    Click(*run, window, 200, 104);
    TypeText(*run, "Blue-Sky-22");
    Screenshot(window, "sign-in-teacher-login-typed");
    Key(*run, "Return");
    ASSERT_TRUE(WaitForScreen(*run, 4)) << run->State().Get("signInError").Text();
    EXPECT_EQ(run->State().Get("signedIn").Text(), "true");
    Window signedIn = x.WaitForWindow("Slatewise (release 0.1.0) - ");
    EXPECT_NE(signedIn, 0u) << run->StandardError();
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(SignInScreenRun, TheDemonstrationCardOpensTheDemonstrationSchool)
{
    auto run = Start({}, {}, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow("Slatewise");
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(WaitForScreen(*run, 0));
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });

    // The second card.
    Click(*run, window, 191, 234);
    ASSERT_TRUE(WaitForScreen(*run, 4)) << run->StandardError();
    EXPECT_EQ(run->State().Get("signedIn").Text(), "false");
    Window signedIn = x.WaitForWindow("Slatewise (release 0.1.0) - Demonstration school");
    EXPECT_NE(signedIn, 0u) << run->StandardError();
    HoldForFrames(*run);
    Screenshot(signedIn, "sign-in-demonstration-card");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(SignInScreenRun, TheDemonstrationSchoolOnTheTeacherLogin)
{
    // A user name that names no teacher keeps the demonstration school on its teacher login.
    auto run = Start({ "-demo", "-username", "NOBODY" }, {}, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow("Slatewise");
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(WaitForScreen(*run, 3));
    HoldForFrames(*run);
    EXPECT_EQ(Screenshot(window, "sign-in-demonstration"), std::make_pair(664, 606));
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(SignInScreenRun, TheTeacherLoginChangesSchoolShowsItsOptionsAndOpensItsLinks)
{
    qm::test::SchoolServer server;
    std::string error;
    ASSERT_TRUE(server.Start(false, error)) << error;
    const std::filesystem::path record = home.Root() / "opened.txt";
    qm::test::RecordingOpener opener(home.Root() / "opener", record);

    // A school code kept, the demonstration school chosen last time: the teacher login opens
    // on the demonstration school.
    WriteSettings("school_code=oakfield\nlast_school_code=1\n");
    auto run = Start({}, { { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" }, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow("Slatewise");
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(WaitForScreen(*run, 3));
    EXPECT_EQ(run->State().Get("schoolCode").Text(), "");
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });

    // The school list opened and the kept code chosen: its users are fetched and shown.
    Click(*run, window, 380, 69);
    Click(*run, window, 200, 100);
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("schoolCode").Text() == "oakfield"; })) << run->StandardError();
    ASSERT_TRUE(WaitFor([&] {
        for (const qm::json::Value& entry : server.Log().items) {
            if (entry.Get("name").Text() == "getusernames")
                return true;
        }
        return false;
    }));
    HoldForFrames(*run);
    HoldForFrames(*run);
    Screenshot(window, "sign-in-other-school");

    // Options: the window grows by the options panel and the users list still shows.
    Click(*run, window, 135, 583);
    ASSERT_TRUE(WaitFor([&] { return x.GeometryOf(window).height == 693; }));
    HoldForFrames(*run);
    EXPECT_EQ(Screenshot(window, "sign-in-options"), std::make_pair(664, 693));

    // Help, in the foot row under the options, opens the help at its topic on signing in.
    Click(*run, window, 50, 670);
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("help").Text() == "signing-in"; }));
    // It covers the sign-in screen until it is closed.
    Key(*run, "Escape");
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("help").Text().empty(); }));

    // Options again: the panel closes; the two links go to the desktop's opener, each as one
    // argument.
    Click(*run, window, 160, 670);
    ASSERT_TRUE(WaitFor([&] { return x.GeometryOf(window).height == 606; }));
    Click(*run, window, 260, 583);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(ReadText(record), "1\nmailto:support@slatewise.example\n");
    std::filesystem::remove(record);
    Click(*run, window, 583, 583);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(ReadText(record), "1\nhttps://help.slatewise.example/status\n");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
