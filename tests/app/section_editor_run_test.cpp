// run-under: with-display
// End-to-end: a section of the demonstration pupil's report written on the page of the real
// program with real key presses and clicks: a sentence with a name, a pronoun and a Welsh word
// typed at the end of the text, a word selected and deleted, undo and redo, the next pupil and
// back; the school data is read through the command channel after each step, and screenshots
// are kept for a person to look at.

#include "slatewise_run.h"
#include "support/run_tool.h"

#include <stb_image.h>

#include <thread>

using qm::test::RunTool;
using qm::test::Screenshot;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;
using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::MoveTo;

using qm::test::Picture;
using qm::test::Shot;
using qm::test::TextOf;
using qm::test::Type;

namespace {

using SectionEditorRun = qm::test::SlatewiseProgramTest;

}

TEST_F(SectionEditorRun, WritingOnThePageWithKeysAndClicks)
{
    WriteSettings("theme=1\nfit_width=false\nreport_zoom=1\nruler_h=false\nruler_v=false\nanimations=false\n");
    ASSERT_TRUE(qm::test::AddWelshKey(home.Root()));
    auto run = Start({ "-demo" }, {}, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    // The mouse rests on the pupils list while the page is looked at.
    MoveTo(*run, window, 100, 700);

    qm::json::Value state = run->State();
    const int pupil = std::atoi(state.Get("pupil").Text().c_str());
    const size_t sections = state.Get("texts").items.size();
    ASSERT_GE(sections, 2u);
    const std::string original = TextOf(*run, 0);
    ASSERT_FALSE(original.empty());

    // The section being written in is outlined in the accent colour (theme 1's, three quarters
    // over the white page). Choosing the first section brings it into view; the outline's top
    // edge is the first row of the report window (right of the pupils, above the Section text
    // pane) with a long stretch of that colour.
    EXPECT_EQ(run->Send("section.select section=1").rfind("ok", 0), 0u);
    HoldForFrames(*run);
    const Picture first = Shot(window, "section-editor-first-current");
    ASSERT_GT(first.width, 0);
    int top = -1;
    int left = -1;
    int right = -1;
    for (int y = 0; y < first.height * 2 / 3 && top < 0; ++y) {
        int count = 0;
        int from = -1;
        int to = -1;
        for (int x = first.width / 4; x < first.width; ++x) {
            if (first.Distance(x, y, { 63, 150, 128 }) <= 12) {
                ++count;
                if (from < 0)
                    from = x;
                to = x;
            }
        }
        if (count > 200) {
            top = y;
            left = from;
            right = to;
        }
    }
    ASSERT_GE(top, 0) << "the first section's outline wasn't found";

    // A click in the box opens the section; Ctrl+End goes to the end of its text.
    Click(*run, window, left + (right - left) / 3, top + 25);
    state = run->State();
    ASSERT_EQ(state.Get("editing").Text(), "0") << run->StandardError();
    Key(*run, "ctrl+End");
    EXPECT_EQ(run->State().Get("caret").Text(), std::to_string(original.size()));

    // Typed: the pupil's name and pronoun become tags, the Welsh word stays as typed. Each
    // change is in the school data at once.
    Type(*run, " Amara sang at the G\xC5\xB5yl and she won a prize.");
    const std::string typed = original + " [*he/she] sang at the G\xC5\xB5yl and [=he/she] won a prize.";
    EXPECT_EQ(TextOf(*run, 0), typed);
    Shot(window, "section-editor-typed");

    // The typing becomes its undo step after a pause.
    EXPECT_EQ(run->Send("@clock 2"), "ok");
    EXPECT_TRUE(WaitFor([&] { return run->State().Get("typing").Text() == "false"; }));

    // Ctrl+Shift+Left selects the last word, Delete takes it out.
    Key(*run, "ctrl+shift+Left");
    state = run->State();
    EXPECT_EQ(state.Get("caret").Text(), std::to_string(typed.size() - 6));
    EXPECT_EQ(state.Get("anchor").Text(), std::to_string(typed.size()));
    Shot(window, "section-editor-selected");
    Key(*run, "Delete");
    const std::string deleted = typed.substr(0, typed.size() - 6);
    EXPECT_EQ(TextOf(*run, 0), deleted);
    EXPECT_EQ(run->Send("@clock 2"), "ok");
    EXPECT_TRUE(WaitFor([&] { return run->State().Get("typing").Text() == "false"; }));

    // Undo and redo with the keys take back and put back the deletion alone.
    Key(*run, "ctrl+z");
    EXPECT_EQ(TextOf(*run, 0), typed);
    Key(*run, "ctrl+y");
    EXPECT_EQ(TextOf(*run, 0), deleted);

    // The next pupil and back: the text stays as written.
    Key(*run, "ctrl+Next");
    state = run->State();
    EXPECT_NE(state.Get("pupil").Text(), std::to_string(pupil));
    EXPECT_EQ(state.Get("editing").Text(), "-1");
    Key(*run, "ctrl+Prior");
    state = run->State();
    EXPECT_EQ(state.Get("pupil").Text(), std::to_string(pupil));
    EXPECT_EQ(TextOf(*run, 0), deleted);
    EXPECT_EQ(state.Get("typing").Text(), "false");
    Shot(window, "section-editor-back");

    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
