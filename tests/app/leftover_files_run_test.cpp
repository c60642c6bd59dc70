// run-under: with-display
// End-to-end: temporary files that killed writers left in the program's folders are gone once
// the program has started, while a write under way in another process keeps its file.

#include "slatewise_run.h"
#include "support/stopped_writer.h"

using qm::test::ReadText;
using qm::test::StoppedWriter;

namespace {

using Slatewise = qm::test::SlatewiseProgramTest;

TEST_F(Slatewise, StartRemovesTemporaryFilesOfKilledWritersOnly)
{
    const std::filesystem::path settingsFolder = home.ConfigHome() / "Slatewise";
    const std::filesystem::path localFolder = home.DataHome() / "Slatewise";
    std::vector<std::string> left;
    for (const auto& target : { settingsFolder / "settings.ini", settingsFolder / "credentials.dat",
             localFolder / "dictionaries" / "manifest.json" }) {
        StoppedWriter killed(target, "left behind");
        ASSERT_FALSE(killed.TemporaryName().empty());
        ASSERT_TRUE(killed.Kill());
        left.push_back(killed.TemporaryName());
    }
    StoppedWriter live(settingsFolder / "favourites" / "demo.txt", "being written");
    ASSERT_FALSE(live.TemporaryName().empty());

    auto run = Start({ "-demo", "-username", "NOBODY" });
    ASSERT_TRUE(run->WaitForFrames(1)) << run->StandardError();
    for (const auto& name : left)
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    EXPECT_TRUE(std::filesystem::exists(live.TemporaryName()));
    EXPECT_EQ(Close(*run), 0) << run->StandardError();

    ASSERT_TRUE(live.Finish());
    EXPECT_EQ(ReadText(settingsFolder / "favourites" / "demo.txt"), "being written");
}

}
