// run-under: with-display
// End-to-end: the tutorial camera and overlays in the real program, on a fixed step of 1/30 s a
// frame, looked at in screenshots. A run of our own outlines a control with the camera wide
// and then with a "control:" shot: the outline is drawn larger and nearer the centre, and
// where the map of controls (controls.txt) and the camera (the command channel's state) say;
// the drawn pointer sits on the control it clicked; C makes the next settled frame unzoomed
// with the outline still on its control; Space shows Resume and Stop on the bar, and a click on
// Stop ends the run. The caption box is checked whole at 1280 x 800 and 1024 x 640, and the
// tour is kept as a row of screenshots for a person to look at.

#include "app/slatewise_run.h"

#include "foundation/files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

using qm::test::CommandChannel;
using qm::test::Picture;
using qm::test::RunTool;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;

namespace {

constexpr const char* kDemoTitle = qm::test::kDemoSignedInTitle;

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double Width() const { return x1 - x0; }
    double Height() const { return y1 - y0; }
    double CentreX() const { return (x0 + x1) / 2; }
    double CentreY() const { return (y0 + y1) / 2; }
};

// The control `name` in a list of controls ("name\tx,y wxh" a line).
bool FindControl(const std::string& list, const std::string& name, Box& box)
{
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos || line.compare(0, tab, name) != 0 || tab != name.size())
            continue;
        int x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &x, &y, &w, &h) != 4)
            return false;
        box = { double(x), double(y), double(x + w), double(y + h) };
        return true;
    }
    return false;
}

// The camera as the program's state gives it.
struct Camera {
    double centreX = 0, centreY = 0, zoom = 1;
    double width = 0, height = 0; // the window's
    double PlaceX(double x) const { return (x - centreX) * zoom + width / 2; }
    double PlaceY(double y) const { return (y - centreY) * zoom + height / 2; }
    Box Place(const Box& box) const { return { PlaceX(box.x0), PlaceY(box.y0), PlaceX(box.x1), PlaceY(box.y1) }; }
};

// A pixel tinted by the outline's amber (255, 200, 40), at any of its pulse's strengths over the
// dimmed or undimmed window: red above green above blue, well apart.
bool Amber(const Picture& picture, int x, int y)
{
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
        return false;
    const auto c = picture.At(x, y);
    return c[0] >= c[1] && c[1] > c[2] && c[0] - c[2] >= 35 && c[1] - c[2] >= 20;
}

// How much of the outline that `box` (a control's rectangle as drawn) should have is amber: the
// border runs 6 px outside it, 3 px thick; each sample looks at the 5 px across the line.
double OutlineShown(const Picture& picture, const Box& box)
{
    const Box line { box.x0 - 6, box.y0 - 6, box.x1 + 6, box.y1 + 6 };
    int samples = 0, amber = 0;
    const auto across = [&](int x, int y, int dx, int dy) {
        ++samples;
        for (int i = -2; i <= 2; ++i) {
            if (Amber(picture, x + i * dx, y + i * dy)) {
                ++amber;
                return;
            }
        }
    };
    // Along the edges, keeping clear of the rounded corners.
    for (double x = line.x0 + 10; x < line.x1 - 10; x += 4) {
        across((int)x, (int)std::lround(line.y0), 0, 1);
        across((int)x, (int)std::lround(line.y1), 0, 1);
    }
    for (double y = line.y0 + 10; y < line.y1 - 10; y += 4) {
        across((int)std::lround(line.x0), (int)y, 1, 0);
        across((int)std::lround(line.x1), (int)y, 1, 0);
    }
    return samples ? double(amber) / samples : 0;
}

class CameraRun : public qm::test::SlatewiseProgramTest {
protected:
    std::filesystem::path ControlsFile() const { return home.DataHome() / "Slatewise" / "controls.txt"; }

    std::unique_ptr<SlatewiseRun> StartAt(int width, int height, std::vector<std::pair<std::string, std::string>> env = {})
    {
        WriteSettings("animations=false\nwindow_x=0\nwindow_y=0\nwindow_w=" + std::to_string(width)
            + "\nwindow_h=" + std::to_string(height) + "\n");
        auto run = Start({ "-demo" }, std::move(env), {}, CommandChannel::On);
        window = x.WaitForWindow(kDemoTitle);
        EXPECT_NE(window, 0u) << run->StandardError();
        EXPECT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        EXPECT_TRUE(WaitFor([&] {
            const auto geometry = x.GeometryOf(window);
            return geometry.width == width && geometry.height == height;
        }));
        RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        size = { width, height };
        return run;
    }

    // Plays a run file of `lines` (after its header) on the fixed step.
    void Play(SlatewiseRun& run, const std::string& lines)
    {
        const std::filesystem::path file = home.Root() / "camera.run";
        std::ofstream(file, std::ios::binary) << "{\"title\":\"Camera check\"}\n" << lines;
        const std::string answer = run.Send("tutorial.play fixed=30 file=" + file.string());
        ASSERT_EQ(answer.rfind("ok", 0), 0u) << answer;
    }

    Camera CameraOf(const qm::json::Value& state) const
    {
        const auto& values = state.Get("tutorialCamera").items;
        Camera camera;
        camera.width = size.first;
        camera.height = size.second;
        if (values.size() == 3) {
            camera.centreX = std::stod(values[0].Text());
            camera.centreY = std::stod(values[1].Text());
            camera.zoom = std::stod(values[2].Text());
        }
        return camera;
    }

    // Waits until the run is at event `event` with its camera settled; the camera then.
    Camera WaitSettledAt(SlatewiseRun& run, int event)
    {
        qm::json::Value state;
        EXPECT_TRUE(WaitFor([&] {
            state = run.State();
            return state.Get("tutorialEvent").Text() == std::to_string(event)
                && state.Get("tutorialCameraMoving").Text() == "false";
        })) << state.Get("tutorialEvent").Text();
        return CameraOf(state);
    }

    // A screenshot taken while the run stays at `event` with the camera as `camera` says, from
    // before the picture to after it.
    Picture SteadyShot(SlatewiseRun& run, int event, const Camera& camera, const std::string& name)
    {
        Picture picture = qm::test::Shot(window, name);
        const qm::json::Value state = run.State();
        EXPECT_EQ(state.Get("tutorialEvent").Text(), std::to_string(event)) << name << ": the run moved on meanwhile";
        const Camera after = CameraOf(state);
        EXPECT_EQ(after.zoom, camera.zoom) << name;
        EXPECT_EQ(after.centreX, camera.centreX) << name;
        return picture;
    }

    // The control `name` as controls.txt lists it now.
    Box ListedControl(SlatewiseRun& run, const std::string& name)
    {
        std::filesystem::remove(ControlsFile());
        EXPECT_EQ(run.Send("tutorial.controls").rfind("ok", 0), 0u);
        Box box;
        std::string list;
        EXPECT_TRUE(WaitFor([&] {
            list = qm::test::ReadText(ControlsFile());
            return FindControl(list, name, box);
        })) << name << " isn't listed:\n" << list;
        return box;
    }

    // The caption box at the bottom of the picture: its rectangle, found from the middle of
    // the row 12 px above its bottom edge (clear of its rounded corners).
    bool FindCaptionBox(const Picture& picture, Box& box)
    {
        const auto dark = [&](int px, int py) {
            const auto c = picture.At(px, py);
            return c[0] <= 60 && c[1] <= 60 && c[2] <= 70 && c[2] >= c[0];
        };
        const int y = picture.height - 48 - 12;
        const int middle = picture.width / 2;
        if (!dark(middle, y))
            return false;
        int left = middle, right = middle;
        while (left > 0 && dark(left - 1, y))
            --left;
        while (right < picture.width - 1 && dark(right + 1, y))
            ++right;
        int top = y;
        while (top > 0 && dark(left + 6, top - 1))
            --top;
        box = { double(left), double(top), double(right + 1), double(picture.height - 48) };
        return true;
    }

    Window window = 0;
    std::pair<int, int> size;
};

// [SECTION] The camera and the overlays on their controls

TEST_F(CameraRun, AControlShotZoomsOntoTheOutlinedControlAndThePointerSitsOnWhatItClicked)
{
    auto run = StartAt(1280, 800);
    // Events: 0 the wide shot, 1 the outline, 2 a wait (wide), 3 the close-up, 4 a wait, 5 the
    // click, 6 a wait (the pointer on its control; C is pressed during it).
    Play(*run,
        "{\"camera\":\"wide\"}\n"
        "{\"highlight\":[\"Pupils/next\"]}\n"
        "{\"wait\":8}\n"
        "{\"camera\":\"control:Pupils/next\"}\n"
        "{\"wait\":8}\n"
        "{\"click\":\"Pupils/next\",\"dur\":0.5}\n"
        "{\"wait\":60}\n");

    // Wide: the outline sits on the control where the map has it.
    const Camera wide = WaitSettledAt(*run, 2);
    EXPECT_EQ(wide.zoom, 1);
    const Box next = ListedControl(*run, "Pupils/next");
    const Picture widePicture = SteadyShot(*run, 2, wide, "tutorial-camera-wide");
    const Box wideBox = wide.Place(next);
    EXPECT_GT(OutlineShown(widePicture, wideBox), 0.9);

    // Close up: larger and nearer the window's centre, the outline still around it.
    const Camera close = WaitSettledAt(*run, 4);
    EXPECT_GT(close.zoom, 1.5);
    EXPECT_LE(close.zoom, 2.5);
    const Picture closePicture = SteadyShot(*run, 4, close, "tutorial-camera-control");
    const Box closeBox = close.Place(ListedControl(*run, "Pupils/next"));
    EXPECT_GT(closeBox.Width(), wideBox.Width() * 1.5);
    const auto offCentre = [&](const Box& box) { return std::hypot(box.CentreX() - 640, box.CentreY() - 400); };
    EXPECT_LT(offCentre(closeBox), offCentre(wideBox));
    EXPECT_GT(OutlineShown(closePicture, closeBox), 0.9);
    // The view stays inside the window.
    EXPECT_LE(close.PlaceX(0), 0.001);
    EXPECT_LE(close.PlaceY(0), 0.001);
    EXPECT_GE(close.PlaceX(1280), 1279.999);
    EXPECT_GE(close.PlaceY(800), 799.999);

    // After the click, the drawn pointer's tip lies on the control, and its white body is drawn
    // just below and right of the tip.
    const Camera clicked = WaitSettledAt(*run, 6);
    const qm::json::Value state = run->State();
    const auto& pointer = state.Get("tutorialPointer").items;
    ASSERT_EQ(pointer.size(), 2u);
    const double tipX = clicked.PlaceX(std::stod(pointer[0].Text()));
    const double tipY = clicked.PlaceY(std::stod(pointer[1].Text()));
    const Box target = clicked.Place(ListedControl(*run, "Pupils/next"));
    EXPECT_GE(tipX, target.x0);
    EXPECT_LE(tipX, target.x1);
    EXPECT_GE(tipY, target.y0);
    EXPECT_LE(tipY, target.y1);
    const Picture pointerPicture = SteadyShot(*run, 6, clicked, "tutorial-camera-pointer");
    const auto body = pointerPicture.At((int)std::lround(tipX + 3), (int)std::lround(tipY + 12));
    EXPECT_GE(std::min({ body[0], body[1], body[2] }), 235) << "no pointer drawn at " << tipX << "," << tipY;

    // C: the camera glides back, and the next settled frame is unzoomed with the outline on
    // its control again.
    qm::test::Key(*run, "c");
    const Camera off = WaitSettledAt(*run, 6);
    EXPECT_EQ(off.zoom, 1);
    EXPECT_EQ(off.centreX, 640);
    const Picture offPicture = SteadyShot(*run, 6, off, "tutorial-camera-off");
    // The pointer, on the control, covers a little of the outline's lower edge.
    EXPECT_GT(OutlineShown(offPicture, off.Place(ListedControl(*run, "Pupils/next"))), 0.75);
    EXPECT_EQ(run->Send("tutorial.stop").rfind("ok", 0), 0u);
    EXPECT_EQ(Close(*run), 0);
}

TEST_F(CameraRun, SpaceShowsResumeAndStopAndAClickOnStopEndsTheRun)
{
    auto run = StartAt(1280, 800);
    Play(*run, "{\"caption\":\"Paused in a moment.\"}\n{\"wait\":60}\n");
    WaitSettledAt(*run, 1);
    qm::test::Screenshot(window, "tutorial-bar-playing");
    qm::test::Key(*run, "space");
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("tutorialPaused").Text() == "true"; }));
    qm::test::HoldForFrames(*run);
    const Box stop = ListedControl(*run, "tutorialbar/Stop");
    const Box resume = ListedControl(*run, "tutorialbar/Resume");
    // Bottom right, Resume before Stop, both inside the window.
    EXPECT_LT(resume.x1, stop.x0 + 1);
    EXPECT_LE(stop.x1, 1280 - 8 + 1);
    EXPECT_LE(stop.y1, 800 - 4 + 1);
    EXPECT_GT(stop.y0, 800 - 60);
    const Picture paused = qm::test::Shot(window, "tutorial-bar-paused");
    (void)paused;
    qm::test::Click(*run, window, (int)stop.CentreX(), (int)stop.CentreY());
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("tutorialPlaying").Text() == "false"; }));
    const qm::json::Value state = run->State();
    EXPECT_EQ(state.Get("tutorialMessage").Text(), "Tutorial stopped.");
    EXPECT_EQ(state.Get("status").Text(), "Tutorial stopped.");
    // The closing message shows in the caption box.
    qm::test::HoldForFrames(*run);
    Box box;
    const Picture ended = qm::test::Shot(window, "tutorial-bar-stopped");
    EXPECT_TRUE(FindCaptionBox(ended, box));
    EXPECT_EQ(Close(*run), 0);
}

// [SECTION] The caption box at two window sizes

struct SizeCase {
    int width, height;
};

class CaptionBoxRun : public CameraRun, public ::testing::WithParamInterface<SizeCase> { };

TEST_P(CaptionBoxRun, ALongCaptionShowsWholeAndLegible)
{
    const SizeCase c = GetParam();
    auto run = StartAt(c.width, c.height);
    Play(*run,
        "{\"chapter\":\"Captions\"}\n"
        "{\"caption\":\"This caption is long on purpose: it runs on over several lines, so that the box it sits in "
        "has to wrap it within its width, stay clear of the window's edges, and keep every word of it readable "
        "above the status bar.\",\"pause\":60}\n");
    WaitSettledAt(*run, 2);
    qm::test::HoldForFrames(*run);
    const std::string name = "tutorial-caption-" + std::to_string(c.width) + "x" + std::to_string(c.height);
    const Picture picture = qm::test::Shot(window, name);
    Box box;
    ASSERT_TRUE(FindCaptionBox(picture, box)) << name;
    // Inside the window, at most 70 % of its width, and centred.
    EXPECT_GT(box.x0, 0);
    EXPECT_LT(box.x1, c.width);
    EXPECT_GT(box.y0, 0);
    EXPECT_LE(box.Width(), 0.7 * c.width + 1);
    EXPECT_NEAR(box.CentreX(), c.width / 2.0, 2);
    // Several lines of white text, and the chapter line in amber, inside it.
    int white = 0, amber = 0;
    for (int y = (int)box.y0; y < (int)box.y1; ++y) {
        for (int x = (int)box.x0; x < (int)box.x1; ++x) {
            const auto p = picture.At(x, y);
            white += p[0] > 200 && p[1] > 200 && p[2] > 200;
            amber += Amber(picture, x, y);
        }
    }
    EXPECT_GT(white, 500) << name;
    EXPECT_GT(amber, 50) << name;
    EXPECT_GT(box.Height(), 80) << name;
    EXPECT_EQ(run->Send("tutorial.stop").rfind("ok", 0), 0u);
    EXPECT_EQ(Close(*run), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CaptionBoxRun, ::testing::Values(SizeCase { 1280, 800 }, SizeCase { 1024, 640 }),
    [](const ::testing::TestParamInfo<SizeCase>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

// [SECTION] The tour, frame by frame

TEST_F(CameraRun, TheTourOnAFixedStepKeptAsScreenshots)
{
    auto run = StartAt(1280, 800);
    const int start = run->Frames();
    ASSERT_EQ(run->Send("tutorial.play name=tour fixed=30").rfind("ok", 0), 0u);
    // Every 90 frames (3 s of the tour) until it ends.
    int shots = 0;
    const auto playing = [&] { return run->State().Get("tutorialPlaying").Text() == "true"; };
    for (int at = 90; shots < 40; at += 90) {
        // Once it has ended the program draws only now and then.
        ASSERT_TRUE(WaitFor([&] { return run->Frames() >= start + at || !playing(); })) << run->StandardError();
        if (!playing())
            break;
        char name[64];
        std::snprintf(name, sizeof name, "tutorial-tour-%04d", at);
        qm::test::Screenshot(window, name);
        ++shots;
    }
    EXPECT_GT(shots, 8);
    ASSERT_TRUE(WaitFor([&] { return !playing(); }));
    EXPECT_EQ(run->State().Get("status").Text(), "Tutorial finished.");
    EXPECT_EQ(Close(*run), 0);
}

}
