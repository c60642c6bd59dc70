// run-under: with-display
// End-to-end: the Pronoun menu of the real program, opened with a real right click on a
// pronoun shown on the page and used with a real click: the pronoun is made to always read as
// the pupil's name, and Ctrl+Z puts it back; the school data is read through the command
// channel after each step, and screenshots are kept for a person to look at.

#include "slatewise_run.h"
#include "support/run_tool.h"

#include <stb_image.h>

#include <cstdlib>

using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::MoveTo;
using qm::test::RunTool;
using qm::test::Screenshot;
using qm::test::SlatewiseRun;

using qm::test::Picture;
using qm::test::Shot;
using qm::test::TextOf;

namespace {

using SectionMenusRun = qm::test::SlatewiseProgramTest;

const char* kPronouns = "[He/She] [He/She] [He/She] [He/She] [He/She] [He/She] [He/She] [He/She].";

void RightClick(SlatewiseRun& run, Window window, int x, int y)
{
    MoveTo(run, window, x, y);
    qm::test::ClickButton(run, 3);
}

}

TEST_F(SectionMenusRun, APronounMadeToReadAsTheNameFromItsMenu)
{
    WriteSettings("theme=1\nfit_width=false\nreport_zoom=1\nruler_h=false\nruler_v=false\nanimations=false\n");
    auto run = Start({ "-demo" }, {}, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    MoveTo(*run, window, 100, 700);
    ASSERT_EQ(run->Send("section.select section=1").rfind("ok", 0), 0u);

    // The first line of the first section: where the page changes between the section empty
    // and the section full of pronouns. The wheel over the page scrolls down until it shows.
    int top = -1;
    int left = -1;
    for (int scrolled = 0; scrolled <= 40 && top < 0; scrolled += 4) {
        if (scrolled > 0) {
            MoveTo(*run, window, 800, 400);
            for (int step = 0; step < 4; ++step) {
                RunTool({ "xdotool", "click", "5" });
                HoldForFrames(*run);
            }
            MoveTo(*run, window, 100, 700);
        }
        ASSERT_EQ(run->Send("section.set_text section=1 text=\"\"").rfind("ok", 0), 0u);
        HoldForFrames(*run);
        const Picture empty = Shot(window, "section-menus-empty");
        ASSERT_EQ(run->Send(std::string("section.set_text section=1 text=\"") + kPronouns + "\"").rfind("ok", 0), 0u);
        HoldForFrames(*run);
        const Picture full = Shot(window, "section-menus-pronouns");
        ASSERT_EQ(full.width, empty.width);
        ASSERT_GT(full.width, 0);
        // In the report window: right of the pupils, above the Section text pane.
        for (int y = 0; y < full.height * 2 / 3 && top < 0; ++y) {
            for (int x = full.width / 4; x < full.width; ++x) {
                if (full.Differs(empty, x, y)) {
                    top = y;
                    break;
                }
            }
        }
        if (top < 0)
            continue;
        for (int x = full.width / 4; x < full.width && left < 0; ++x) {
            for (int y = top; y < top + 6; ++y) {
                if (full.Differs(empty, x, y)) {
                    left = x;
                    break;
                }
            }
        }
    }
    ASSERT_GE(top, 0) << "the first section's text wasn't found";
    ASSERT_GE(left, 0);
    EXPECT_EQ(TextOf(*run, 0), kPronouns);

    // A right click on the first pronoun opens the section and its Pronoun menu.
    const int clickX = left + 4;
    const int clickY = top + 4;
    RightClick(*run, window, clickX, clickY);
    HoldForFrames(*run);
    EXPECT_EQ(run->State().Get("editing").Text(), "0") << run->StandardError();
    const Picture menu = Shot(window, "section-menus-pronoun-menu");

    // The menu opens at the pointer. Its lines of text: rows below the pointer whose colour
    // differs from the menu's background; the third is "Force '" and the pupil's name "'".
    const std::array<unsigned char, 3> background = menu.At(clickX + 3, clickY + 3);
    std::vector<std::pair<int, int>> lines;
    bool inLine = false;
    for (int y = clickY + 2; y < std::min(menu.height, clickY + 400) && lines.size() < 4; ++y) {
        bool ink = false;
        for (int x = clickX + 8; x < std::min(menu.width, clickX + 120) && !ink; ++x)
            ink = menu.Distance(x, y, background) > 60;
        if (ink && !inLine)
            lines.push_back({ y, y });
        if (ink)
            lines.back().second = y;
        inLine = ink;
    }
    ASSERT_GE(lines.size(), 3u) << "the menu's lines weren't found";
    const int forceName = (lines[2].first + lines[2].second) / 2;
    MoveTo(*run, window, clickX + 30, forceName);
    Shot(window, "section-menus-force-name");
    qm::test::Click(*run, window, clickX + 30, forceName);

    // The first pronoun now always reads as the name; it is an undo step of its own.
    const std::string named = std::string("[*He/She]") + (kPronouns + 8);
    EXPECT_EQ(TextOf(*run, 0), named);
    Shot(window, "section-menus-named");
    MoveTo(*run, window, 100, 700);
    Key(*run, "ctrl+z");
    EXPECT_EQ(TextOf(*run, 0), kPronouns);
    Key(*run, "ctrl+y");
    EXPECT_EQ(TextOf(*run, 0), named);

    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
