// run-under: with-display
// End-to-end: the help in the real program, driven with xdotool. F1 opens the page of the
// window in use (the Pupils panel, the sign-in screen), a window's "?" opens its page, a search
// hit opens its page at the heading, a "cmd:" link opens its window and back (the mouse's back
// button) returns, and a web link reaches the desktop's opener as one argument. Every page is
// kept as a screenshot in both themes, and in a narrow window, for a person to look at.

#include "slatewise_run.h"
#include "support/recording_opener.h"
#include "support/run_tool.h"

using qm::test::Click;
using qm::test::ClickButton;
using qm::test::CommandChannel;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::MoveTo;
using qm::test::ReadText;
using qm::test::RunTool;
using qm::test::Screenshot;
using qm::test::SlatewiseRun;
using qm::test::Type;
using qm::test::WaitFor;

namespace fs = std::filesystem;

namespace {

const char* kPages[] = { "getting-started", "signing-in", "pupil-list", "writing", "markup", "editing-menu",
    "statement-banks", "spelling", "batchscribe", "manager", "ai", "printing", "email", "history", "admin-school",
    "admin-people", "layouts", "tutorials", "keyboard", "scripts-and-ai-access", "updates", "troubleshooting" };

class HelpRun : public qm::test::SlatewiseProgramTest {
protected:
    static std::string Text(SlatewiseRun& run, const char* member) { return run.State().Get(member).Text(); }

    static bool PlaceOf(SlatewiseRun& run, const std::string& name, int& x, int& y)
    {
        return qm::test::HelpPlaceOf(run, name, x, y);
    }

    // Waits until `name` is drawn, then clicks it.
    static void ClickPlace(SlatewiseRun& run, Window window, const std::string& name)
    {
        int x = 0;
        int y = 0;
        ASSERT_TRUE(WaitFor([&] { return PlaceOf(run, name, x, y); })) << name;
        Click(run, window, x, y);
    }

    static void WaitForPage(SlatewiseRun& run, const std::string& page)
    {
        EXPECT_TRUE(WaitFor([&] { return Text(run, "help") == page; })) << page << " wanted, " << Text(run, "help") << " shown";
    }

    Window StartSignedIn(std::unique_ptr<SlatewiseRun>& run, const std::string& settings = "theme=1\n")
    {
        WriteSettings(settings);
        run = Start({ "-demo" }, {}, {}, CommandChannel::On);
        Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
        EXPECT_NE(window, 0u) << run->StandardError();
        EXPECT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        return window;
    }
};

}

TEST_F(HelpRun, F1OnTheSignInScreenOpensTheHelpOnSigningIn)
{
    auto run = Start({}, {}, {}, CommandChannel::On);
    Window window = x.WaitForWindow("Slatewise");
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(3)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    Key(*run, "F1");
    WaitForPage(*run, "signing-in");
    HoldForFrames(*run);
    Screenshot(window, "help-sign-in-f1");

    // Narrow: the help covers the sign-in screen, whatever its size, and its pages wrap.
    RunTool({ "xdotool", "windowsize", "--sync", std::to_string(window), "560", "700" });
    for (const char* page : { "markup", "keyboard", "troubleshooting" }) {
        EXPECT_EQ(run->Send(std::string("help.open page=") + page), "ok");
        WaitForPage(*run, page);
        HoldForFrames(*run);
        Screenshot(window, std::string("help-narrow-") + page);
    }
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(HelpRun, F1AndTheTitleBarButtonOpenThePageOfTheWindow)
{
    std::unique_ptr<SlatewiseRun> run;
    Window window = StartSignedIn(run);
    ASSERT_NE(window, 0u);

    // F1 in the Pupils panel.
    Click(*run, window, 150, 110);
    Key(*run, "F1");
    WaitForPage(*run, "pupil-list");
    HoldForFrames(*run);
    Screenshot(window, "help-f1-pupils");
    Key(*run, "Escape");
    EXPECT_TRUE(WaitFor([&] { return Text(*run, "help").empty(); }));

    // The Manager window's "?" in its title bar.
    EXPECT_EQ(run->Send("window.manager"), "ok");
    int bx = 0;
    int by = 0;
    ASSERT_TRUE(WaitFor([&] { return PlaceOf(*run, "button:manager", bx, by); }));
    MoveTo(*run, window, bx, by);
    HoldForFrames(*run);
    Screenshot(window, "help-title-bar-button-hovered");
    ClickButton(*run, 1);
    WaitForPage(*run, "manager");
    HoldForFrames(*run);
    Screenshot(window, "help-manager-from-title-bar");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(HelpRun, SearchLinksBackAndTheWeb)
{
    const fs::path record = home.Root() / "opened.txt";
    qm::test::RecordingOpener opener(home.Root() / "opener", record);
    std::unique_ptr<SlatewiseRun> run;
    Window window = StartSignedIn(run);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(run->Send("help.open"), "ok");
    WaitForPage(*run, "getting-started");

    // A search: typed in the box, a hit clicked, the page shown at the heading the hit is under.
    ClickPlace(*run, window, "search");
    Type(*run, "reports crash");
    ASSERT_TRUE(WaitFor([&] {
        int hx, hy;
        return PlaceOf(*run, "hit:troubleshooting", hx, hy);
    }));
    HoldForFrames(*run);
    Screenshot(window, "help-search-hits");
    ClickPlace(*run, window, "hit:troubleshooting");
    WaitForPage(*run, "troubleshooting");
    EXPECT_TRUE(WaitFor([&] { return Text(*run, "helpHeading") == "crash-reports"; })) << Text(*run, "helpHeading");
    HoldForFrames(*run);
    Screenshot(window, "help-search-opened-at-heading");

    // The web link: the address, whole, as xdg-open's one argument.
    ClickPlace(*run, window, "link:https://help.slatewise.example/");
    EXPECT_TRUE(WaitFor([&] { return fs::exists(record); }));
    EXPECT_EQ(ReadText(record), "1\nhttps://help.slatewise.example/\n");
    EXPECT_EQ(Text(*run, "help"), "troubleshooting");

    // A page with a command link: the link opens its window (whose title bar then has its
    // "?"); the mouse's back button over the help window returns to the page before.
    EXPECT_EQ(run->Send("help.open page=history"), "ok");
    WaitForPage(*run, "history");
    EXPECT_EQ(run->Send("help.open page=manager"), "ok");
    WaitForPage(*run, "manager");
    ClickPlace(*run, window, "link:cmd:window.manager");
    EXPECT_TRUE(WaitFor([&] {
        int mx, my;
        return PlaceOf(*run, "button:manager", mx, my);
    }));
    HoldForFrames(*run);
    Screenshot(window, "help-command-link-opened-manager");
    EXPECT_EQ(Text(*run, "help"), "manager");
    // The Manager window is in front now: the back button works over what shows of the help.
    int cx = 0;
    int cy = 0;
    ASSERT_TRUE(PlaceOf(*run, "corner", cx, cy));
    MoveTo(*run, window, cx, cy);
    ClickButton(*run, 8);
    WaitForPage(*run, "history");
    // Brought to the front, forward and back with their buttons.
    ClickButton(*run, 1);
    ClickPlace(*run, window, "forward");
    WaitForPage(*run, "manager");
    ClickPlace(*run, window, "back");
    WaitForPage(*run, "history");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(HelpRun, EveryPageInBothThemes)
{
    for (const char* theme : { "light", "dark" }) {
        std::unique_ptr<SlatewiseRun> run;
        Window window = StartSignedIn(run, std::string("theme=") + (std::string(theme) == "light" ? "1" : "2") + "\n");
        ASSERT_NE(window, 0u);
        for (const char* page : kPages) {
            EXPECT_EQ(run->Send(std::string("help.open page=") + page), "ok");
            WaitForPage(*run, page);
            HoldForFrames(*run);
            Screenshot(window, std::string("help-") + theme + "-" + page);
        }
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
    }
}
