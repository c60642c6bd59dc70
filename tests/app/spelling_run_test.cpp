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
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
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

namespace {

// Pixels of the window in the colour the page gives a word that isn't in the dictionary.
int MistakePixels(const qm::test::Picture& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            count += picture.Distance(x, y, { 0xA0, 0x00, 0x00 }) <= 40;
    return count;
}

}

TEST_F(SpellingRun, FromAFreshStartAMistakeIsMarkedAsItIsTypedAndItsWordSuggestedFirst)
{
    // Nothing downloaded: the system's British English list is the dictionary. The download
    // fails (nothing listens there) and changes nothing.
    ASSERT_TRUE(std::filesystem::exists("/usr/share/dict/british-english")) << "the wbritish package is missing";
    ASSERT_FALSE(std::filesystem::exists(qm::platform::LocalFolder() / "dictionaries"));
    auto run = Start({ "-demo" }, { { "QM_DICTIONARIES_URL", "http://127.0.0.1:9/" } }, {}, CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();
    EXPECT_GT(run->State().GetInt("dictionaryWords", 0), 50000);

    qm::test::RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    // A click on the page gives the report window the keys; then the mouse rests on the
    // pupils list, away from the page.
    Click(*run, window, 760, 420);
    qm::test::MoveTo(*run, window, 100, 700);
    ASSERT_EQ(run->Send("section.set_text section=1 text=\"[Forename] is\""), "ok");
    ASSERT_EQ(run->Send("@edit 1"), "ok");
    qm::test::Type(*run, " kind");
    const qm::test::Picture before = qm::test::Shot(window, "spelling-fresh-correct");
    qm::test::Type(*run, " and helpfull");
    // Type lets the last key go once a frame has been drawn with it: that frame marks the word.
    const qm::test::Picture after = qm::test::Shot(window, "spelling-fresh-mistake");
    EXPECT_NE(qm::test::TextOf(*run, 0).find("kind and helpfull"), std::string::npos) << qm::test::TextOf(*run, 0);
    EXPECT_GT(MistakePixels(after), MistakePixels(before) + 40);

    // The Spellchecker finds it and offers the right word first.
    EXPECT_EQ(run->Send("spelling.check"), "ok");
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();
    const auto geometry = x.GeometryOf(window);
    const int left = int(geometry.width) - 20 - 600;
    const int bottom = int(geometry.height) - 32 - 60;
    Click(*run, window, left + 8 + 180 + 8 + 45, bottom - 24);
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();
    qm::test::Screenshot(window, "spelling-fresh-suggestions");
    const qm::json::Value state = run->State();
    EXPECT_EQ(state.Get("spellWord").Text(), "helpfull");
    const auto& suggestions = state.Get("suggestions").items;
    ASSERT_FALSE(suggestions.empty());
    EXPECT_EQ(suggestions[0].Text(), "helpful");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
