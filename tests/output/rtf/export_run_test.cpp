// run-under: with-display
// End-to-end: the real program in the demonstration school exports its reports as Word (RTF)
// documents from the Backups menu, clicked as a person clicks it: a document for each pupil
// into a folder that is then opened, and every pupil in one document, which LibreOffice reads.
// Screenshots of the menu are kept for a person to look at.

#include "app/slatewise_run.h"
#include "support/recording_opener.h"
#include "support/run_tool.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qm::test::CommandChannel;

// Where the toolbar's Backups button and the menu's Word entries are drawn.
constexpr int kBackupsX = 442, kBackupsY = 30;
constexpr int kEntryX = 560;
constexpr int kOneDocumentY = 175, kDocumentEachY = 197;

class WordExportRun : public qm::test::SlatewiseProgramTest {
protected:
    std::vector<fs::path> Files(const fs::path& folder)
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files.push_back(entry.path());
        return files;
    }
};

TEST_F(WordExportRun, TheDemonstrationSchoolIsExportedFromTheBackupsMenu)
{
    WriteSettings("theme=1\npdf_open=true\n");
    qm::test::RecordingOpener opener(home.Root() / "bin", home.Root() / "opened.txt");
    const fs::path folder = home.Root() / "word";
    fs::create_directories(folder / "each");
    // The dialogs take the answers' lines one after another.
    Answer({ (folder / "each").string(), (folder / "Class").string() });
    auto run = Start({ "-demo" }, { { "PATH", opener.Path() } }, {}, CommandChannel::On);
    const Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(3)) << run->StandardError();

    // The menu, with the pointer on a Word entry and its hint.
    qm::test::Click(*run, window, kBackupsX, kBackupsY);
    qm::test::MoveTo(*run, window, kEntryX, kDocumentEachY);
    qm::test::HoldForFrames(*run);
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "backups-word-menu");

    // A document each: the folder asked for, every pupil's document in it, the folder opened.
    qm::test::Click(*run, window, kEntryX, kDocumentEachY);
    const std::string saved = WaitForStatus(*run, "Saved ");
    const std::vector<fs::path> each = Files(folder / "each");
    EXPECT_EQ(saved, "Saved " + std::to_string(each.size()) + " Word documents to " + (folder / "each").string() + ".");
    EXPECT_EQ(each.size(), 24u);
    for (const fs::path& file : each) {
        EXPECT_EQ(file.extension(), ".rtf") << file;
        EXPECT_EQ(qm::test::ReadText(file).rfind("{\\rtf1\\ansi", 0), 0u) << file;
    }
    EXPECT_TRUE(qm::test::WaitFor([&] { return fs::exists(home.Root() / "opened.txt"); }));
    EXPECT_EQ(qm::test::ReadText(home.Root() / "opened.txt"), "1\n" + (folder / "each").string() + "\n");

    // Everyone in one document, under the name chosen.
    qm::test::Click(*run, window, kBackupsX, kBackupsY);
    qm::test::HoldForFrames(*run);
    qm::test::Click(*run, window, kEntryX, kOneDocumentY);
    const fs::path one = folder / "Class.rtf";
    ASSERT_TRUE(qm::test::WaitFor([&] { return fs::exists(one); })) << run->StandardError();
    EXPECT_EQ(WaitForStatus(*run, "Saved 1 "), "Saved 1 Word document to " + one.string() + ".");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();

    // LibreOffice reads it: every pupil's heading, in the list's order.
    const qm::test::ToolResult text = qm::test::RunTool({ "soffice",
        "-env:UserInstallation=file://" + (home.Root() / "lo-profile").string(), "--headless", "--norestore",
        "--convert-to", "txt:Text", "--outdir", folder.string(), one.string() }, {}, { folder, true });
    ASSERT_EQ(text.exitCode, 0) << text.output << text.errors;
    const std::string read = qm::test::ReadText(folder / "Class.txt");
    size_t previous = 0;
    for (const char* heading : { "Amara Adeyemi's Summer 2027 report.", "Ben Ashworth's Summer 2027 report.",
             "Zara Young's Summer 2027 report." }) {
        const size_t at = read.find(heading);
        EXPECT_NE(at, std::string::npos) << heading;
        EXPECT_GE(at, previous) << heading;
        previous = at == std::string::npos ? previous : at;
    }
}

}
