// run-under: with-display
// End-to-end: the real program in the demonstration school with a British English dictionary
// in its dictionaries folder opens the Spellchecker through its command, finds the first word
// that isn't in the dictionary with a click on Check, and keeps an own word added through its
// command in the teacher's file. Both states of the window are photographed for a person to
// look at.

#include "slatewise_run.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "support/run_tool.h"

#include <chrono>
#include <thread>

using qm::test::CommandChannel;
using qm::test::RunTool;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;

using qm::test::Click;

namespace {

using SpellingRun = qm::test::SlatewiseProgramTest;

const char* kSignedInTitle = "Slatewise (release 0.1.0) - Demonstration school - Logged in as ";


}

TEST_F(SpellingRun, TheSpellcheckerOpensThroughItsCommandAndFindsAWord)
{
    // The dictionary as the download leaves it, made from Debian's list by the independent writer.
    const std::filesystem::path dictionaries = qm::platform::LocalFolder() / "dictionaries";
    const qm::test::ToolResult made = RunTool({ qm::test::kPython, std::string(QM_FIXTURES_DIR) + "/make_word_lists.py",
        "/usr/share/dict/british-english", dictionaries.string() });
    ASSERT_EQ(made.exitCode, 0) << made.output;
    WriteSettings("dictionary_checked=2099-01-01\n");

    auto run = Start({ "-demo" }, { { "QM_DICTIONARIES_URL", "http://127.0.0.1:9/" } }, {}, CommandChannel::On);
    Window window = x.WaitForWindow(kSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();

    // A section with two mistakes in the current pupil's report.
    EXPECT_EQ(run->Send("section.set_text section=1 text=\"[Forename] recieves praise for [his/her] beautifull "
                        "handwriting.\""),
        "ok");
    EXPECT_EQ(run->Send("spelling.check"), "ok");
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 5)) << run->StandardError();
    qm::test::Screenshot(window, "spellchecker-opened");

    // Check, in the bottom row: the window's corner is 20 in from the right and 60 up from the
    // bottom of the work area (which ends at the status bar), its size 600 x 400; the button
    // follows the 180-wide scope list.
    const auto geometry = x.GeometryOf(window);
    const int left = int(geometry.width) - 20 - 600;
    const int bottom = int(geometry.height) - 32 - 60;
    Click(*run, window, left + 8 + 180 + 8 + 45, bottom - 24);
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 5)) << run->StandardError();
    qm::test::Screenshot(window, "spellchecker-word-found");

    // An own word through its command, kept in the teacher's file.
    EXPECT_EQ(run->Send("spelling.add_word word=Oakfield"), "ok");
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
    std::string kept;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(qm::platform::SettingsFolder() / "spelling")) {
        ++files;
        ASSERT_TRUE(qm::ReadFile(entry.path(), kept));
    }
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(kept, "Oakfield");
}
