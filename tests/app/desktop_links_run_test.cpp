// run-under: with-display
// End-to-end: on a computer with no browser or mail program (a stand-in xdg-open that ends with
// "no program opens it"), every link, help and file-opening answers the person: the help and
// updates windows say where the help and the releases are, and each failed opening is said with
// the address to open by hand.

#include "slatewise_run.h"
#include "support/recording_opener.h"
#include "support/run_tool.h"

using qm::test::Click;
using qm::test::CommandChannel;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::ReadText;
using qm::test::RunTool;
using qm::test::Screenshot;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;

namespace fs = std::filesystem;

namespace {

// xdg-open's exit code when it finds nothing to open an address with.
constexpr int kNoHandler = 3;

class DesktopLinksRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        record = home.Root() / "opened.txt";
        opener = std::make_unique<qm::test::RecordingOpener>(home.Root() / "opener", record);
        opener->Write(kNoHandler);
    }

    // What the stand-in was handed last, then forgotten for the next.
    std::string TakeOpened()
    {
        if (!WaitFor([&] { return fs::exists(record); }))
            return {};
        std::string text = ReadText(record);
        fs::remove(record);
        return text;
    }

    static std::string Text(SlatewiseRun& run, const char* member) { return run.State().Get(member).Text(); }

    fs::path record;
    std::unique_ptr<qm::test::RecordingOpener> opener;
};

}

TEST_F(DesktopLinksRun, TheStartScreensHelpCardShowsWhereTheHelpIsAndSaysWhenNoBrowserOpensIt)
{
    auto run = Start({}, {}, {}, CommandChannel::On);
    Window window = x.WaitForWindow("Slatewise");
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(3)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });

    // The third card.
    Click(*run, window, 191, 370);
    ASSERT_TRUE(WaitFor([&] { return Text(*run, "help") == "getting-started"; }));
    HoldForFrames(*run);
    Screenshot(window, "help-window-sign-in");

    // The help site's line, at the foot of the contents: handed to the desktop, which can't
    // open it; the window says so.
    int siteX = 0;
    int siteY = 0;
    ASSERT_TRUE(WaitFor([&] { return qm::test::HelpPlaceOf(*run, "website", siteX, siteY); }));
    Click(*run, window, siteX, siteY);
    EXPECT_EQ(TakeOpened(), "1\nhttps://help.slatewise.example/\n");
    const std::string said = "Open https://help.slatewise.example/ in your browser by hand: the desktop couldn't (no "
                             "program on this computer opens it).";
    EXPECT_TRUE(WaitFor([&] { return Text(*run, "signInError") == said; })) << Text(*run, "signInError");
    EXPECT_EQ(Text(*run, "helpFailure"), said);
    HoldForFrames(*run);
    Screenshot(window, "help-window-sign-in-no-browser");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(DesktopLinksRun, SignedInEveryLinkAndOpenedFileAnswersOnTheStatusLine)
{
    const fs::path folder = home.Root() / "pdfs";
    fs::create_directories(folder);
    WriteSettings("theme=1\npdf_open=true\npdf_dpi=127\n");
    auto run = Start({ "-demo" }, {}, {}, CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });

    // Help > Help on the website.
    Click(*run, window, 624, 30);
    HoldForFrames(*run);
    Screenshot(window, "links-help-menu");
    Click(*run, window, 690, 103);
    EXPECT_EQ(TakeOpened(), "1\nhttps://help.slatewise.example/\n");
    EXPECT_EQ(WaitForStatus(*run, "Open https:"),
        "Open https://help.slatewise.example/ in your browser by hand: the desktop couldn't (no program on this "
        "computer opens it).");

    // F1 over the Pupils pane: the help window, which names the site.
    Click(*run, window, 150, 110);
    Key(*run, "F1");
    ASSERT_TRUE(WaitFor([&] { return !Text(*run, "help").empty(); }));
    HoldForFrames(*run);
    Screenshot(window, "help-window-main");
    Key(*run, "Escape");

    // Help > Check for updates: the Updates window says this copy doesn't check, and where the
    // releases are.
    EXPECT_EQ(run->Send("help.check_updates"), "ok");
    HoldForFrames(*run);
    Screenshot(window, "updates-window");
    Click(*run, window, 140, 175);
    EXPECT_EQ(TakeOpened(), "1\nhttps://www.slatewise.example/\n");
    EXPECT_EQ(WaitForStatus(*run, "Open https://www."),
        "Open https://www.slatewise.example/ in your browser by hand: the desktop couldn't (no program on this "
        "computer opens it).");
    HoldForFrames(*run);
    Screenshot(window, "updates-window-no-browser");

    // A PDF saved and opened afterwards: where it was saved, then that it couldn't be opened.
    Answer({ (folder / "Class reports").string() });
    const fs::path file = folder / "Class reports.pdf";
    EXPECT_EQ(run->Send("pdf.all"), "ok");
    EXPECT_EQ(TakeOpened(), "1\n" + file.string() + "\n");
    EXPECT_EQ(WaitForStatus(*run, "Open " + file.string()),
        "Open " + file.string() + " by hand: the desktop couldn't (no program on this computer opens it).");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
