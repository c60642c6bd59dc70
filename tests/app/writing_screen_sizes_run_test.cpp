// run-under: with-display --screen 1920x1080
// End-to-end: the writing screen's default arrangement in windows of 1280 x 800 and 1920 x 1080,
// with the demonstration school: the pupils' names, the statements a search finds and the
// margin's marks, photographed into build/test/screenshots/ for a person to look at.

#include "slatewise_run.h"
#include "support/run_tool.h"

using qm::test::Click;
using qm::test::CommandChannel;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::RunTool;
using qm::test::Screenshot;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;

namespace {

using WritingScreenSizes = qm::test::SlatewiseProgramTest;

}

TEST_F(WritingScreenSizes, TheDefaultArrangementAt1280x800And1920x1080)
{
    struct Case {
        int width, height;
        int searchX, searchY; // the Statement banks pane's search field
        int copyX, copyY;     // the chosen section's copy button, beside the page
    } cases[] = { { 1280, 800, 100, 605, 1212, 305 }, { 1920, 1080, 170, 884, 1837, 394 } };
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        std::filesystem::remove(LayoutFile());
        WriteSettings("theme=1\nwindow_x=0\nwindow_y=0\nwindow_w=" + std::to_string(c.width) + "\nwindow_h="
            + std::to_string(c.height) + "\n");
        auto run = Start({ "-demo" }, {}, {}, CommandChannel::On);
        Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
        ASSERT_NE(window, 0u) << run->StandardError();
        ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        ASSERT_TRUE(WaitFor([&] {
            const auto geometry = x.GeometryOf(window);
            return geometry.width == c.width && geometry.height == c.height;
        }));
        HoldForFrames(*run);
        Screenshot(window, "writing-screen-" + size);

        // A search of the statement banks: what it finds, one a line, under the pupils.
        RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        Click(*run, window, c.searchX, c.searchY);
        RunTool({ "xdotool", "type", "--delay", "120", "a" });
        Key(*run, "Return");
        HoldForFrames(*run);
        HoldForFrames(*run);
        Screenshot(window, "writing-screen-" + size + "-statements");

        // A section further down, with the margin's attainment mark and word count beside it.
        EXPECT_EQ(run->Send("section.select section=3").rfind("ok", 0), 0u);
        EXPECT_EQ(run->Send("section.assess section=3 level=below").rfind("ok", 0), 0u);
        HoldForFrames(*run);
        HoldForFrames(*run);
        Screenshot(window, "writing-screen-" + size + "-margin");

        // Its copy button says it copied.
        Click(*run, window, c.copyX, c.copyY);
        EXPECT_EQ(WaitForStatus(*run, "Section"), "Section copied.");
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
    }
}
