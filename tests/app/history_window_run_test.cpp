// run-under: with-display
// End-to-end: the real program signed in to the stand-in school server keeps a copy of a
// section each time it is saved, and "History on this computer" shows them, opened through
// its command and through Backups > History... on the toolbar (clicked with xdotool); the
// screenshots are left for a person to look at.

#include "slatewise_run.h"
#include "support/run_tool.h"
#include "support/school_server.h"


#include <cmath>

using qm::test::CommandChannel;
using qm::test::RunTool;
using qm::test::WaitFor;

using qm::test::Click;

namespace {

constexpr const char* kSignedInTitle = "Slatewise (release 0.1.0) - OAKFIELD - Logged in as jsmith";
// The toolbar's Backups button (its sixth) and the menu's last item, in window pixels.
constexpr int kBackupsX = 430;
constexpr int kBackupsY = 30;
constexpr int kHistoryItemX = 473;
constexpr int kHistoryItemY = 319; // below the PDF items, their options and the Word and GDPR items

// Pixels of the banner's shading, black to the clock icon's colour 0x1E88A8, in a screenshot
// taken now and kept as `name`.
int BannerPixels(Window window, const std::string& name)
{
    const qm::test::Picture picture = qm::test::Shot(window, name);
    int count = 0;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
        const int r = picture.rgb[i], g = picture.rgb[i + 1], b = picture.rgb[i + 2];
        const float t = float(b) / 0xA8;
        if (b >= 0x30 && t <= 1.02f && std::abs(r - t * 0x1E) <= 4 && std::abs(g - t * 0x88) <= 4)
            ++count;
    }
    return picture.rgb.empty() ? -1 : count;
}

class HistoryWindowRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
    }

    std::unique_ptr<qm::test::SlatewiseRun> StartSignedIn()
    {
        return Start({ "--school", "oakfield", "--username", "jsmith" },
            { { "QM_PASSWORD", "Blue-Sky-22" }, { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" },
            CommandChannel::On);
    }

    static bool Flag(const qm::json::Value& state, const char* name) { return state.Get(name).Text() == "true"; }

    bool WaitUntilSaved(qm::test::SlatewiseRun& run)
    {
        return WaitFor([&] {
            qm::json::Value state = run.State();
            return state.kind == qm::json::KindObject && !Flag(state, "saving") && !Flag(state, "unsaved");
        });
    }

    // Sets a section's text and saves it, which keeps a copy on this computer.
    void SaveText(qm::test::SlatewiseRun& run, int section, const std::string& text)
    {
        EXPECT_EQ(run.Send("section.set_text pupil=1 section=" + std::to_string(section) + " text=\"" + text + "\""), "ok");
        run.Send("file.save");
        ASSERT_TRUE(WaitUntilSaved(run)) << run.StandardError();
    }

    // The copies kept on this computer: the history files under the teacher's folder.
    int HistoryFiles() const
    {
        int count = 0;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(home.Root(), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().extension() == ".dat" && it->path().string().find("/history/") != std::string::npos)
                ++count;
        }
        return count;
    }

    qm::test::SchoolServer server;
};

}

TEST_F(HistoryWindowRun, TheCommandAndTheBackupsMenuOpenTheWindowOnTheKeptCopies)
{
    auto run = StartSignedIn();
    Window window = x.WaitForWindow(kSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();

    // Two saves of Amy's English and one of her Mathematics: two history files.
    SaveText(*run, 1, "[forename] reads widely, now with a reading log.");
    SaveText(*run, 1, "[forename] reads widely and keeps a reading log of every book.");
    SaveText(*run, 2, "[forename] has mastered equivalent fractions.");
    ASSERT_EQ(HistoryFiles(), 2);

    // Through the command: on the section in front of the teacher.
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3));
    const int before = BannerPixels(window, "history-window-before");
    EXPECT_EQ(run->Send("window.history"), "ok");
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 5));
    const int shown = BannerPixels(window, "history-window");
    EXPECT_GT(shown, before + 50) << "the window's banner is drawn";

    EXPECT_EQ(Close(*run), 0) << run->StandardError();

    // Started again, through the toolbar: Backups, then History... at the foot of its menu.
    run = StartSignedIn();
    window = x.WaitForWindow(kSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3));
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    Click(*run, window, kBackupsX, kBackupsY);
    qm::test::Screenshot(window, "history-backups-menu");
    Click(*run, window, kHistoryItemX, kHistoryItemY);
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 5));
    EXPECT_GT(BannerPixels(window, "history-window-from-menu"), before + 50);

    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
