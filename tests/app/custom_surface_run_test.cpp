// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server, opens the
// layout editor from Admin > Layouts and gives the school's layout a front page drawn by
// commands: a box and a text put in from "Add command...", then on the preview the text is
// dragged down, the box's right edge dragged out and the box dragged down, with real presses
// and moves of the mouse. The save reaches the stand-in, whose layout then holds the commands with the new
// numbers. Every step waits for what the program shows or what the server holds; screenshots
// of each step are kept for a person to look at.

#include "slatewise_run.h"
#include "support/run_tool.h"
#include "support/school_server.h"
#include "design/edit_fields.h"
#include "design/surface_command.h"
#include "page/layout_entries.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using qm::test::Click;
using qm::test::CommandChannel;
using qm::test::HoldForFrames;
using qm::test::MoveTo;
using qm::test::Picture;
using qm::test::RunTool;
using qm::test::Shot;
using qm::test::WaitFor;

namespace {

const char* kSignedInTitle = "Slatewise (release 0.1.0) - OAKFIELD - Logged in as oakfield";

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

struct Area {
    int x0, y0, x1, y1;
    [[nodiscard]] bool Found() const { return x1 > x0 && y1 > y0; }
    [[nodiscard]] int MiddleX() const { return (x0 + x1) / 2; }
    [[nodiscard]] int MiddleY() const { return (y0 + y1) / 2; }
};
constexpr Area kPreview { 646, 187, 1208, 750 };

// The outlines the designer draws over the white page, as they come out on it: the current
// surface's blue (40, 120, 220) at alpha 160 and the selected element's pink (220, 40, 120)
// at alpha 230.
constexpr std::array<unsigned char, 3> kSurfaceBlue = { 120, 170, 233 };
constexpr std::array<unsigned char, 3> kSelectedPink = { 223, 61, 133 };

// The smallest rectangle holding every pixel of `area` within `distance` of `colour`, its
// right and bottom edges included; not Found when there is none.
Area Bounds(const Picture& picture, const std::array<unsigned char, 3>& colour, Area area, int distance = 30)
{
    Area found { area.x1, area.y1, area.x0 - 1, area.y0 - 1 };
    for (int y = area.y0; y < std::min(area.y1, picture.height); ++y) {
        for (int x = area.x0; x < std::min(area.x1, picture.width); ++x) {
            if (picture.Distance(x, y, colour) > distance)
                continue;
            found.x0 = std::min(found.x0, x);
            found.y0 = std::min(found.y0, y);
            found.x1 = std::max(found.x1, x);
            found.y1 = std::max(found.y1, y);
        }
    }
    return found;
}

class CustomSurfaceRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
    }

    std::unique_ptr<qm::test::SlatewiseRun> SignIn()
    {
        WriteSettings("theme=1\nanimations=false\nclick_sounds=false\n");
        return Start({ "--school", "oakfield", "--username", "oakfield" },
            { { "QM_PASSWORD", "Acorn-Admin-1" }, { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" },
            CommandChannel::On);
    }

    // Screenshots taken after the program has drawn new frames until `shows` holds for one;
    // that one (the last taken when it never did).
    static Picture WaitForShot(qm::test::SlatewiseRun& run, Window window, const std::string& name,
        const std::function<bool(const Picture&)>& shows)
    {
        Picture shot;
        WaitFor([&] {
            HoldForFrames(run);
            shot = Shot(window, name);
            return shows(shot) || run.Exited();
        });
        return shot;
    }

    // The button goes down at `from`, the pointer moves to `to` in `steps` even steps, each
    // drawn, and (with `release`) the button goes up there.
    static void Drag(qm::test::SlatewiseRun& run, Window window, int fromX, int fromY, int toX, int toY, int steps,
        bool release = true)
    {
        MoveTo(run, window, fromX, fromY);
        RunTool({ "xdotool", "mousedown", "1" });
        HoldForFrames(run);
        for (int step = 1; step <= steps; ++step)
            MoveTo(run, window, fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);
        if (!release)
            return;
        RunTool({ "xdotool", "mouseup", "1" });
        HoldForFrames(run);
    }

    // The drawing commands of the front page of the stand-in's layout 1; empty while it has
    // none.
    std::vector<std::string> SavedFrontPage() const
    {
        const qm::json::Value tables = server.Tables();
        for (const qm::json::Value& record : tables.Get("profiles").items) {
            if (record.Get("id").Text() != "1")
                continue;
            for (const qm::layout::Entry& entry : qm::layout::ParseLayoutFile(record.Get("sectionlist").Text()).entries)
                if (entry.Kind() == qm::layout::kFrontEntry)
                    return qm::TextLines(entry.Text(1));
        }
        return {};
    }

    qm::test::SchoolServer server;
};

}

TEST_F(CustomSurfaceRun, ATextAndABoxOnAFrontPageAreMovedAndResizedWithTheMouseAndSaved)
{
    auto run = SignIn();
    Window window = x.WaitForWindow(kSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();

    // Admin > Layouts, the school's layout, Edit; a front page put in and moved to the top.
    Click(*run, window, 513, 30);
    Click(*run, window, 553, 103);
    Click(*run, window, 78, 326);
    Click(*run, window, 268, 615);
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
    RunTool({ "xdotool", "mouseup", "1" });
    HoldForFrames(*run);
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
