// When the program checks for new releases (the daily check's conditions, a skipped release,
// a check a person asked for), what it says of them, and the first start after an update.

#include "app/app.h"
#include "update/updater.h"
#include "update_signing.h"

#include "foundation/sha256.h"
#include "platform/folders.h"
#include "platform/test_servers.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using namespace qm;

namespace {

// These tests run an App frame by frame with PollUpdates against a local web server that hands out
// a small program file and a signed manifest. They move the program's clock with AdvanceClock to
// make the daily check due, and wait for the updater's own work with Settle, whose last frame lets
// the app act on the result. The assertions then read the updater's phase, the status line, the
// window flag and the settings. The last test needs none of this: it tries to replace the running
// test program with a file that doesn't exist.
const char* kAvailable = "Release 0.2.0 of Slatewise is available: Help > Update to release 0.2.0.";

class UpdateApp : public testing::Test {
protected:
    void SetUp() override
    {
        site = home.Root() / "site";
        std::filesystem::create_directories(site);
        ASSERT_TRUE(signer.Make(home.Root() / "maker"));
        // The key and the server both come before List, which signs the manifest and writes the
        // server's address into it.
        ASSERT_TRUE(server.Start({}, {}, site));
        std::ofstream(site / "release", std::ios::binary) << "the new program";
        List("0.2.0");
        address.emplace("QM_UPDATE_URL", server.Url("/files/").c_str());
        key.emplace("QM_UPDATE_KEY", signer.PublicHex().c_str());
        app.host = &host;
        app.settingsPath = home.ConfigHome() / "Slatewise" / "settings.ini";
    }

    void List(const std::string& version)
    {
        // The size is the length of "the new program", 3 + 1 + 3 + 1 + 7 = 15, so it must change
        // together with the text written in SetUp.
        const std::string manifest = R"({"product":"Slatewise","version":")" + version
            + R"(","downloads":{"linux-x64":{"url":")" + server.Url("/files/release")
            + R"(","size":15,"sha256":")" + Sha256Hex("the new program") + R"("}}})";
        std::ofstream(site / "manifest.json", std::ios::binary) << manifest;
        std::ofstream(site / "manifest.sig", std::ios::binary) << signer.Sign(manifest);
    }

    // Frames until the updater's result has been taken.
    void Settle()
    {
        // An idle updater ends this wait at once too, so the wait proves something only after a
        // check has started.
        ASSERT_TRUE(host.WaitUntil([&] {
            const UpdatePhase phase = app.updater.Phase();
            return phase != UpdatePhase::Checking && phase != UpdatePhase::Downloading;
        }));
        app.PollUpdates();
    }

    // The first frame, then frames `seconds` of the program's clock later.
    bool DailyCheckAfter(double seconds)
    {
        app.PollUpdates();
        AdvanceClock(seconds);
        app.PollUpdates();
        return app.dailyCheckStarted;
    }

    static std::string Today()
    {
        std::time_t now = std::time_t(WallSeconds());
        std::tm local {};
        localtime_r(&now, &local);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", &local);
        return text;
    }

    test::TempHome home;
    test::UpdateSigner signer;
    test::WebServer server;
    test::WakeHost host;
    std::filesystem::path site;
    std::optional<test::ScopedEnv> address;
    std::optional<test::ScopedEnv> key;
    // Built before SetUp runs, so the address and key set there have to be read later than the
    // app's construction. Declared last, it is destroyed first, while the server and the folders
    // still exist.
    App app;
};

TEST_F(UpdateApp, TheDailyCheckWaitsTenSecondsThenSaysANewReleaseOnce)
{
    EXPECT_FALSE(DailyCheckAfter(9.5));
    EXPECT_EQ(app.updater.Phase(), UpdatePhase::Idle);
    // 9.5 + 1.0 = 10.5 seconds, just past the wait.
    AdvanceClock(1.0);
    app.PollUpdates();
    ASSERT_TRUE(app.dailyCheckStarted);
    EXPECT_TRUE(app.updatesAutomatic);
    EXPECT_FALSE(app.updatesOpen); // quiet
    Settle();
    EXPECT_EQ(app.updater.Phase(), UpdatePhase::Available);
    EXPECT_EQ(app.status, kAvailable);
    EXPECT_EQ(app.settings.updates_checked, Today());
    EXPECT_TRUE(UpdateReady(app));
    // At most once a run.
    app.status.clear();
    AdvanceClock(100);
    app.PollUpdates();
    EXPECT_EQ(app.updater.Phase(), UpdatePhase::Available);
    EXPECT_EQ(app.status, "");

    // The day's check is kept in the settings file.
    Settings saved;
    // A separate object read from disk shows that the date was saved, not only set in memory.
    saved.Load(app.settingsPath);
    EXPECT_EQ(saved.updates_checked, Today());
}

TEST_F(UpdateApp, NoDailyCheckWhenItIsOffOrDoneTodayOrInTheTutorialWindow)
{
    struct Case {
        const char* name;
        bool checkUpdates;
        bool checkedToday;
        bool guest;
    };
    // Each case has one condition against the check and the others in its favour, so a failure
    // points at that condition.
    const Case cases[] = {
        { "off", false, false, false },
        { "done today", true, true, false },
        { "tutorial window", true, false, true },
    };
    for (const Case& c : cases) {
        App other;
        other.host = &host;
        other.settingsPath = home.ConfigHome() / "other.ini";
        other.settings.check_updates = c.checkUpdates;
        other.settings.updates_checked = c.checkedToday ? Today() : "2020-01-01";
        other.startOptions.guest = c.guest;
        other.PollUpdates();
        AdvanceClock(60);
        other.PollUpdates();
        EXPECT_FALSE(other.dailyCheckStarted) << c.name;
        EXPECT_EQ(other.updater.Phase(), UpdatePhase::Idle) << c.name;
    }

    // A check asked for in the tutorial window opens the window, which says why nothing is done.
    App guest;
    guest.startOptions.guest = true;
    guest.CheckForUpdates(false);
    EXPECT_TRUE(guest.updatesOpen);
    EXPECT_EQ(guest.updater.Phase(), UpdatePhase::Idle);

    // Without a key only the window opens.
    test::ScopedEnv noKey("QM_UPDATE_KEY", nullptr);
    App keyless;
    keyless.CheckForUpdates(false);
    EXPECT_TRUE(keyless.updatesOpen);
    EXPECT_EQ(keyless.updater.Phase(), UpdatePhase::Idle);
}

TEST_F(UpdateApp, ASkippedReleaseIsQuietInTheDailyCheckButFoundWhenAskedFor)
{
    app.settings.skip_update = "0.2.0";
    ASSERT_TRUE(DailyCheckAfter(11));
    Settle();
    EXPECT_EQ(app.updater.Phase(), UpdatePhase::Available);
    EXPECT_EQ(app.status, "");
    // The phase is Available all the same: skipping silences the release but doesn't stop the
    // check from finding it.
    EXPECT_FALSE(UpdateReady(app));
    EXPECT_EQ(app.settings.updates_checked, Today());

    // Asked for, it is shown.
    app.CheckForUpdates(false);
    EXPECT_TRUE(app.updatesOpen);
    // The phase was already Available, so this wait relies on CheckForUpdates having moved it on
    // before returning.
    Settle();
    EXPECT_TRUE(UpdateReady(app));
    EXPECT_EQ(app.status, "");

    // A still newer release is announced by the next run's daily check.
    List("0.3.0");
    // A new App stands for the next run, because the first has used up its one daily check. Settle
    // watches only the fixture's app, so the wait is written out below.
    App next;
    next.host = &host;
    next.settingsPath = home.ConfigHome() / "next.ini";
    next.settings.skip_update = "0.2.0";
    next.PollUpdates();
    AdvanceClock(11);
    next.PollUpdates();
    ASSERT_TRUE(host.WaitUntil([&] { return next.updater.Phase() == UpdatePhase::Available; }));
    next.PollUpdates();
    EXPECT_EQ(next.status, "Release 0.3.0 of Slatewise is available: Help > Update to release 0.3.0.");
    EXPECT_TRUE(UpdateReady(next));
}

TEST_F(UpdateApp, AFailedDailyCheckCountsForTheDayAndOneAskedForDoesnt)
{
    std::filesystem::remove(site / "manifest.sig");
    app.CheckForUpdates(false);
    Settle();
    EXPECT_EQ(app.updater.Phase(), UpdatePhase::Failed);
    EXPECT_EQ(app.settings.updates_checked, "");

    // The failed check above left no date, so the daily one is still due in the same run. Its own
    // failure does record the day, and says nothing in the status line.
    ASSERT_TRUE(DailyCheckAfter(11));
    Settle();
    EXPECT_EQ(app.updater.Phase(), UpdatePhase::Failed);
    EXPECT_EQ(app.settings.updates_checked, Today());
    EXPECT_EQ(app.status, "");
}

TEST_F(UpdateApp, TheFirstStartAfterAnUpdateSaysSoOnceAndRemovesTheDownloads)
{
    std::filesystem::create_directories(UpdatesFolder());
    std::ofstream(UpdatesFolder() / "Slatewise-0.2.0") << "kept";
    // With the daily check off, nothing but the update message can reach the status line, and the
    // clean-up is shown not to depend on that check.
    app.settings.check_updates = false;
    app.startOptions.oldProcessId = 4242;
    app.PollUpdates();
    // The release named is that of the running program, not the 0.2.0 in the name of the leftover
    // file.
    EXPECT_EQ(app.status, "Slatewise is updated to release 0.1.0.");
    EXPECT_FALSE(std::filesystem::exists(UpdatesFolder()));
    app.status.clear();
    app.PollUpdates();
    EXPECT_EQ(app.status, "");
}

}

namespace {

TEST(ProgramFile, ANewFileThatCantBeReadChangesNothing)
{
    // This is the test program's own file, so the call must fail before it touches it. The size is
    // taken first for comparison, and no ".old" or ".new" file may be left beside it.
    const std::filesystem::path program = platform::ExecutablePath();
    const auto size = std::filesystem::file_size(program);
    std::string error;
    EXPECT_FALSE(ReplaceProgramFile("/nonexistent/Slatewise-9.9.9", error));
    EXPECT_EQ(error, "The new version couldn't be put in place: No such file or directory");
    EXPECT_EQ(std::filesystem::file_size(program), size);
    EXPECT_FALSE(std::filesystem::exists(program.string() + ".old"));
    EXPECT_FALSE(std::filesystem::exists(program.string() + ".new"));
    EXPECT_EQ(OldProgramPath(), program.string() + ".old");
}

}
