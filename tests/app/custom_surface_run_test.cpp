// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server, opens the
// layout editor from Admin > Layouts and gives the school's layout a front page drawn by
// commands: a box and a text put in from "Add command...", then on the preview the text is
// dragged down, the box's right edge dragged out and the box dragged down, with real presses
// and moves of the mouse. The save reaches the stand-in, whose layout then holds the commands with the new
// numbers. Every step waits for what the program shows or what the server holds; screenshots
// of each step are kept for a person to look at.

#include "admin_run.h"
#include "design/edit_fields.h"
#include "support/run_tool.h"
#include "design/surface_command.h"
#include "page/layout_entries.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::MoveTo;
using qm::test::Picture;
using qm::test::RunTool;
using qm::test::Shot;
using qm::test::WaitFor;

namespace {

using qm::test::Area;
using qm::test::Bounds;
using qm::test::Drag;
using qm::test::WaitForShot;

// Where the controls are on a 1280 x 900 main window: the editor takes 92 % of it, centred.
constexpr int kFootY = 798;           // the editor's item bar and Save
constexpr int kFrontX = 189;          // "Front"
constexpr int kUpX = 473;             // the item bar's up arrow
constexpr int kSaveX = 1044;
constexpr int kAddCommandX = 137;     // the designer's "Add command..."
constexpr int kAddCommandY = 490;
constexpr int kMenuBoxY = 662;        // its menu's "Box" and "Text", the menu opening where
constexpr int kMenuTextY = 508;       //   the button was clicked
constexpr int kMenuX = 163;
constexpr int kHelpX = 197;           // the "(?)" beside "Edit as text"
constexpr int kHelpY = 458;

constexpr Area kPreview { 646, 187, 1208, 750 };

// The outlines the designer draws over the white page, as they come out on it: the current
// surface's blue (40, 120, 220) at alpha 160 and the selected element's pink (220, 40, 120)
// at alpha 230.
constexpr std::array<unsigned char, 3> kSurfaceBlue = { 120, 170, 233 };
constexpr std::array<unsigned char, 3> kSelectedPink = { 223, 61, 133 };

class CustomSurfaceRun : public qm::test::AdminRunTest {
protected:
    // The drawing commands of the front page of the stand-in's layout 1; empty while it has
    // none.
    std::vector<std::string> SavedFrontPage() const
    {
        for (const qm::layout::Entry& entry : ServerLayoutItems("1"))
            if (entry.Kind() == qm::layout::kFrontEntry)
                return qm::TextLines(entry.Text(1));
        return {};
    }
};

}

TEST_F(CustomSurfaceRun, ATextAndABoxOnAFrontPageAreMovedAndResizedWithTheMouseAndSaved)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());

    // Admin > Layouts, the school's layout, Edit; a front page put in and moved to the top.
    EditFirstLayout(*run, window);
    Click(*run, window, kFrontX, kFootY);
    Click(*run, window, kUpX, kFootY);
    Picture shot = WaitForShot(*run, window, "surface-1-front-page",
        [](const Picture& p) { return Bounds(p, kSurfaceBlue, kPreview).Found(); });
    const Area surface = Bounds(shot, kSurfaceBlue, kPreview);
    ASSERT_TRUE(surface.Found()) << run->StandardError();
    // The outline runs across the whole page: its width gives the preview's scale.
    const double scale = double(surface.x1 - surface.x0) / 2100;
    ASSERT_GT(scale, 0.1);

    // A box and then a text from "Add command...": the text, selected, is outlined.
    Click(*run, window, kAddCommandX, kAddCommandY);
    Click(*run, window, kMenuX, kMenuBoxY);
    Click(*run, window, kAddCommandX, kAddCommandY);
    Click(*run, window, kMenuX, kMenuTextY);
    shot = WaitForShot(*run, window, "surface-2-commands", [](const Picture& p) {
        const Area text = Bounds(p, kSelectedPink, kPreview);
        return text.Found() && text.y1 - text.y0 < 60;
    });
    const Area text = Bounds(shot, kSelectedPink, kPreview);
    ASSERT_TRUE(text.Found()) << run->StandardError();
    // The help beside "Edit as text", for a person to read.
    MoveTo(*run, window, kHelpX, kHelpY);
    Shot(window, "surface-2-help");

    // The text dragged down by 30 pixels: its x is "c", so it stays centred and says so.
    Drag(*run, window, text.MiddleX(), text.MiddleY(), text.MiddleX() + 12, text.MiddleY() + 30, 3, false);
    Shot(window, "surface-3-text-dragged");
    qm::test::MouseButton(*run, 1, false);
    const int textY = 300 + int(std::lround(30 / scale));

    // The box picked with a click in its middle, then its right edge dragged out by 20 pixels:
    // centred, it grows on both sides.
    const int boxMiddleX = surface.x0 + int(std::lround(1050 * scale));
    const int boxMiddleY = surface.y0 + int(std::lround(1500 * scale));
    Click(*run, window, boxMiddleX, boxMiddleY);
    shot = WaitForShot(*run, window, "surface-4-box-picked", [&](const Picture& p) {
        const Area box = Bounds(p, kSelectedPink, kPreview);
        return box.Found() && box.x1 - box.x0 > 250;
    });
    const Area box = Bounds(shot, kSelectedPink, kPreview);
    ASSERT_GT(box.x1 - box.x0, 250) << run->StandardError();
    const int rightEdge = surface.x0 + int(std::lround(1850 * scale));
    Drag(*run, window, rightEdge - 1, boxMiddleY, rightEdge + 19, boxMiddleY, 2);
    const int boxWidth = 1600 + 2 * int(std::lround(20 / scale));
    shot = WaitForShot(*run, window, "surface-5-box-wider", [&](const Picture& p) {
        return Bounds(p, kSelectedPink, kPreview).x1 > box.x1 + 15;
    });
    const Area wider = Bounds(shot, kSelectedPink, kPreview);

    // Then the box dragged by its middle, 10 pixels down and some across: its x is "c", so it
    // only goes down.
    Drag(*run, window, boxMiddleX, boxMiddleY, boxMiddleX + 25, boxMiddleY + 10, 2);
    const int boxY = 1500 + int(std::lround(10 / scale));
    shot = WaitForShot(*run, window, "surface-6-box-moved", [&](const Picture& p) {
        return Bounds(p, kSelectedPink, kPreview).y0 > wider.y0 + 5;
    });
    const Area moved = Bounds(shot, kSelectedPink, kPreview);
    EXPECT_NEAR(moved.y0, wider.y0 + 10, 2);
    EXPECT_NEAR(moved.x0, wider.x0, 1);

    // Saved: the stand-in's layout has the front page with the new numbers.
    Click(*run, window, kSaveX, kFootY);
    ASSERT_TRUE(WaitFor([&] { return SavedFrontPage().size() == 2; })) << run->StandardError();
    const std::vector<std::string> saved = SavedFrontPage();
    const qm::SurfaceCommand savedBox = qm::SurfaceCommand::Parse(saved[0]);
    const qm::SurfaceCommand savedText = qm::SurfaceCommand::Parse(saved[1]);
    ASSERT_EQ(savedBox.arguments.size(), 13u) << saved[0];
    EXPECT_EQ(savedBox.word, "box");
    EXPECT_EQ(savedBox.arguments[0], "c");
    EXPECT_NEAR(std::stoi(savedBox.arguments[1]), boxY, 12) << saved[0];
    EXPECT_NEAR(std::stoi(savedBox.arguments[2]), boxWidth, 12) << saved[0];
    EXPECT_GT(std::stoi(savedBox.arguments[2]), 1600) << saved[0];
    EXPECT_EQ(savedBox.arguments[3], "300");
    ASSERT_EQ(savedText.arguments.size(), 4u) << saved[1];
    EXPECT_EQ(savedText.arguments[0], "c");
    EXPECT_NEAR(std::stoi(savedText.arguments[1]), textY, 12) << saved[1];
    EXPECT_GT(std::stoi(savedText.arguments[1]), 300) << saved[1];
    EXPECT_EQ(savedText.words, ":[forename] [surname]");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
