// The tutorial camera, headless: its springs, aiming and clamping as tables on a fixed step,
// the shots as the player directs them through the program's frames in the demonstration
// school (800 x 600, 1/30 s a frame), and the rewriting of a frame's draw lists with the
// overlays' list and the tutorial bar left as they are.

#include "app/app.h"
#include "app/frame.h"
#include "school/demo_school.h"
#include "support/temp_home.h"
#include "tutorial/tutorial_bar.h"
#include "tutorial/tutorial_camera.h"
#include "tutorial/uimap.h"

#include "../app/test_host.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace qm;

namespace {

TutorialCamera CameraOn(double width, double height)
{
    TutorialCamera camera;
    camera.x1 = width;
    camera.y1 = height;
    camera.centreX = camera.targetX = width / 2;
    camera.centreY = camera.targetY = height / 2;
    return camera;
}

// [SECTION] Aiming and clamping

TEST(TutorialCamera, FrameFitsTheRectangleWithinTheZoomLimitsAndKeepsTheViewInside)
{
    const struct {
        const char* what;
        double left, top, right, bottom, margin, largest;
        double zoom, x, y;
    } cases[] = {
        // 40 x 20 with 60 around it would fit 4.3 times: at most 1.6.
        { "a small control", 380, 290, 420, 310, 60, 1.6, 1.6, 400, 300 },
        // Two controls at opposite corners don't fit any closer than the whole window.
        { "opposite corners", 10, 10, 790, 590, 60, 1.6, 1, 400, 300 },
        // 300 x 100 with 16 around it: 800 / 332 = 2.41 across, 600 / 132 down; at most 2.
        { "a panel", 100, 100, 400, 200, 16, 2, 2, 250, 150 },
        // 200 high with 120 around it: 600 / 440 = 1.364; 800 / 440 = 1.818 across.
        { "a tall control", 390, 200, 410, 400, 120, 2.5, 600.0 / 440, 400, 300 },
        // Near the right edge the view stops at the edge: the control shows off-centre.
        // z = 600 / 260 = 2.3077; the view's half width 800 / (2 z) = 173.3.
        { "near the right edge", 760, 290, 790, 310, 120, 2.5, 600.0 / 260, 800 - 400 / (600.0 / 260), 300 },
        // Near the top-left corner both ways.
        { "in the corner", 0, 0, 20, 20, 60, 1.6, 1.6, 250, 187.5 },
    };
    for (const auto& c : cases) {
        TutorialCamera camera = CameraOn(800, 600);
        camera.Frame(c.left, c.top, c.right, c.bottom, c.margin, c.largest);
        EXPECT_NEAR(camera.targetZoom, c.zoom, 1e-9) << c.what;
        EXPECT_NEAR(camera.targetX, c.x, 1e-9) << c.what;
        EXPECT_NEAR(camera.targetY, c.y, 1e-9) << c.what;
    }

    // Held, or without a window, nothing changes.
    TutorialCamera held = CameraOn(800, 600);
    held.hold = true;
    held.Frame(380, 290, 420, 310, 60, 1.6);
    EXPECT_EQ(held.targetZoom, 1);
    EXPECT_EQ(held.targetX, 400);
    TutorialCamera none;
    none.Frame(0, 0, 10, 10, 0, 2);
    EXPECT_EQ(none.targetZoom, 1);
    EXPECT_EQ(none.targetX, 0);
}

TEST(TutorialCamera, PlaceMapsWindowPointsThroughTheView)
{
    TutorialCamera camera = CameraOn(800, 600);
    camera.centreX = 200;
    camera.centreY = 150;
    camera.zoom = 2;
    const struct {
        ImVec2 p, drawn;
    } cases[] = {
        { ImVec2(200, 150), ImVec2(400, 300) }, // the centre of the view, at the window's centre
        { ImVec2(0, 0), ImVec2(0, 0) },
        { ImVec2(210, 140), ImVec2(420, 280) },
        { ImVec2(400, 300), ImVec2(800, 600) },
    };
    for (const auto& c : cases) {
        const ImVec2 drawn = camera.Place(c.p);
        EXPECT_FLOAT_EQ(drawn.x, c.drawn.x) << c.p.x;
        EXPECT_FLOAT_EQ(drawn.y, c.drawn.y) << c.p.y;
    }
}

// [SECTION] The springs

TEST(TutorialCamera, OneSubStepUpdatesEachVelocityBeforeItsPosition)
{
    TutorialCamera camera = CameraOn(800, 600);
    camera.zoom = 2;
    camera.centreX = 300;
    camera.targetX = 400;
    camera.targetZoom = 4;
    camera.Step(1.0 / 240);
    // velocity = 81 x 100 / 240; centre = 300 + velocity / 240.
    EXPECT_DOUBLE_EQ(camera.velocityX, 33.75);
    EXPECT_DOUBLE_EQ(camera.centreX, 300 + 33.75 / 240);
    EXPECT_DOUBLE_EQ(camera.velocityY, 0);
    // The zoom's spring works on its logarithm.
    const double zoomVelocity = 81 * std::log(2.0) / 240;
    EXPECT_DOUBLE_EQ(camera.zoomVelocity, zoomVelocity);
    EXPECT_DOUBLE_EQ(camera.zoom, 2 * std::exp(zoomVelocity / 240));
}

TEST(TutorialCamera, MovesTheSameWhateverTheFrameRate)
{
    // Half a second at 30, 60 and 240 frames a second, and in one step, come to the same
    // place, since all integrate in 1/240 s: the zoom from 1 to 2 about the window's centre,
    // and the centre at zoom 2 (where the view is free to move).
    const auto run = [](int perSecond, bool zooming) {
        TutorialCamera camera = CameraOn(800, 600);
        if (zooming) {
            camera.targetZoom = 2;
        } else {
            camera.zoom = camera.targetZoom = 2;
            camera.targetX = 300;
            camera.targetY = 250;
        }
        const int steps = std::max(perSecond / 2, 1);
        for (int i = 0; i < steps; ++i)
            camera.Step(0.5 / steps);
        return camera;
    };
    for (bool zooming : { true, false }) {
        const TutorialCamera reference = run(240, zooming);
        EXPECT_TRUE(reference.Moving());
        for (int perSecond : { 1, 30, 60 }) {
            const TutorialCamera camera = run(perSecond, zooming);
            EXPECT_NEAR(camera.centreX, reference.centreX, 1e-6) << perSecond << " " << zooming;
            EXPECT_NEAR(camera.centreY, reference.centreY, 1e-6) << perSecond << " " << zooming;
            EXPECT_NEAR(camera.zoom, reference.zoom, 1e-9) << perSecond << " " << zooming;
        }
    }
    // A tenth of a second in: well on the way, not there.
    TutorialCamera camera = CameraOn(800, 600);
    camera.Frame(200, 150, 300, 250, 50, 2);
    camera.Step(0.1);
    EXPECT_TRUE(camera.Moving());
    EXPECT_GT(camera.zoom, 1.1);
    EXPECT_LT(camera.zoom, 2);
}

TEST(TutorialCamera, SettlesAndSnapsWithinASecondAndAZeroStepOnlyTestsTheSnap)
{
    TutorialCamera camera = CameraOn(800, 600);
    camera.Frame(200, 150, 300, 250, 50, 2);
    int frames = 0;
    double lastZoom = camera.zoom;
    while (camera.Moving() && frames < 300) {
        camera.Step(1.0 / 30);
        // Critically damped: the zoom never overshoots.
        EXPECT_GE(camera.zoom, lastZoom - 1e-12);
        EXPECT_LE(camera.zoom, 2 + 1e-12);
        lastZoom = camera.zoom;
        ++frames;
    }
    EXPECT_GT(frames, 10);
    EXPECT_LE(frames, 45);
    // Snapped: exactly on the target, no speed left.
    EXPECT_EQ(camera.zoom, 2);
    EXPECT_EQ(camera.centreX, camera.targetX);
    EXPECT_EQ(camera.velocityX, 0);
    EXPECT_EQ(camera.zoomVelocity, 0);

    // A zero (or negative) step moves nothing; it snaps a camera that is within the test.
    TutorialCamera near = CameraOn(800, 600);
    near.targetX = 400.2;
    near.velocityX = 0.5;
    TutorialCamera copy = near;
    copy.Step(0);
    EXPECT_FALSE(copy.Moving());
    EXPECT_EQ(copy.centreX, 400.2);
    EXPECT_EQ(copy.velocityX, 0);
    TutorialCamera far = CameraOn(800, 600);
    far.targetX = 500;
    far.velocityX = 30;
    far.Step(-1);
    EXPECT_EQ(far.centreX, 400);
    EXPECT_EQ(far.velocityX, 30);
    EXPECT_TRUE(far.Moving());
}

TEST(TutorialCamera, TheSettledTestHasItsTolerances)
{
    const struct {
        const char* what;
        double dx, dy, dzoom, vx, vy, vzoom;
        bool moving;
    } cases[] = {
        { "on target", 0, 0, 0, 0, 0, 0, false },
        { "all at the limits", 0.25, -0.25, 0.0009, 1, -1, 0.01, false },
        { "x off", 0.26, 0, 0, 0, 0, 0, true },
        { "y off", 0, -0.3, 0, 0, 0, 0, true },
        { "zoom off", 0, 0, 0.0011, 0, 0, 0, true },
        { "x speed", 0, 0, 0, 1.01, 0, 0, true },
        { "y speed", 0, 0, 0, 0, -1.5, 0, true },
        { "zoom speed", 0, 0, 0, 0, 0, 0.011, true },
    };
    for (const auto& c : cases) {
        TutorialCamera camera = CameraOn(800, 600);
        camera.targetZoom = 1.5;
        camera.centreX += c.dx;
        camera.centreY += c.dy;
        camera.zoom = 1.5 + c.dzoom;
        camera.velocityX = c.vx;
        camera.velocityY = c.vy;
        camera.zoomVelocity = c.vzoom;
        EXPECT_EQ(camera.Moving(), c.moving) << c.what;
    }
}

TEST(TutorialCamera, AWindowMadeSmallerWhileZoomedKeepsTheViewInsideOnTheNextStep)
{
    TutorialCamera camera = CameraOn(1280, 800);
    camera.Frame(1100, 600, 1200, 700, 60, 1.6);
    for (int i = 0; i < 60; ++i)
        camera.Step(1.0 / 30);
    ASSERT_FALSE(camera.Moving());
    EXPECT_NEAR(camera.centreX, 1280 - 1280 / 3.2, 1e-9);
    camera.x1 = 1024;
    camera.y1 = 640;
    camera.Step(1.0 / 30);
    // The view (640 x 400 at zoom 1.6) stays inside the 1024 x 640 window.
    EXPECT_LE(camera.centreX + 1024 / (2 * camera.zoom), 1024 + 1e-9);
    EXPECT_LE(camera.centreY + 640 / (2 * camera.zoom), 640 + 1e-9);
}

// [SECTION] The draw lists

TEST(TutorialCamera, TransformRewritesVerticesAndClipRectanglesOfAllButTheExemptLists)
{
    test::ImGuiContextScope context;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("Zoomed");
    ImGui::Text("Some text");
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(500, 500));
    ImGui::SetNextWindowSize(ImVec2(100, 50));
    ImGui::Begin("Bar");
    ImGui::Text("Bar");
    ImGui::End();
    ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(10, 10), ImVec2(20, 20), IM_COL32_WHITE);
    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    ASSERT_EQ(data->CmdListsCount, 3);

    std::vector<std::vector<ImDrawVert>> before;
    std::vector<std::vector<ImVec4>> clips;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList* list = data->CmdLists[i];
        before.emplace_back(list->VtxBuffer.begin(), list->VtxBuffer.end());
        clips.emplace_back();
        for (const ImDrawCmd& command : list->CmdBuffer)
            clips.back().push_back(command.ClipRect);
    }
    TutorialCamera camera = CameraOn(800, 600);
    camera.centreX = 200;
    camera.centreY = 150;
    camera.zoom = 2;
    const ImDrawList* foreground = ImGui::GetForegroundDrawList();
    const ImDrawList* bar = ImGui::FindWindowByName("Bar")->DrawList;
    TransformDrawLists(camera, *data, foreground, bar);

    int transformed = 0;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList* list = data->CmdLists[i];
        const bool exempt = list == foreground || list == bar;
        for (int v = 0; v < list->VtxBuffer.Size; ++v) {
            const ImVec2 was = before[(size_t)i][(size_t)v].pos;
            const ImVec2 expected = exempt ? was : ImVec2((was.x - 200) * 2 + 400, (was.y - 150) * 2 + 300);
            ASSERT_EQ(list->VtxBuffer[v].pos.x, expected.x) << i << " " << v;
            ASSERT_EQ(list->VtxBuffer[v].pos.y, expected.y) << i << " " << v;
            // Only the places change.
            ASSERT_EQ(list->VtxBuffer[v].uv.x, before[(size_t)i][(size_t)v].uv.x);
            ASSERT_EQ(list->VtxBuffer[v].col, before[(size_t)i][(size_t)v].col);
        }
        for (int c = 0; c < list->CmdBuffer.Size; ++c) {
            const ImVec4 was = clips[(size_t)i][(size_t)c];
            const ImVec4 expected = exempt ? was
                                           : ImVec4((was.x - 200) * 2 + 400, (was.y - 150) * 2 + 300,
                                               (was.z - 200) * 2 + 400, (was.w - 150) * 2 + 300);
            const ImVec4 now = list->CmdBuffer[c].ClipRect;
            EXPECT_EQ(now.x, expected.x);
            EXPECT_EQ(now.y, expected.y);
            EXPECT_EQ(now.z, expected.z);
            EXPECT_EQ(now.w, expected.w);
        }
        transformed += !exempt;
    }
    EXPECT_EQ(transformed, 1);
}

// [SECTION] Directed by the player

class TutorialCameraRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.dockLayer.Install();
        app.host = &host;
        app.school = app.demoSchool = demo::MakeSchool();
        app.openClass = demo::MakeClassData();
        app.RegisterCommands();
        app.screen = 4;
        app.userName = app.school.teachers.front().login;
        Frame();
        Frame();
    }
    void TearDown() override { uimap::SetRecording(false); }

    void Frame() { DrawFrame(app); }
    void Frames(int count)
    {
        for (int i = 0; i < count && app.tutorial.playing; ++i)
            Frame();
    }

    ::testing::AssertionResult Play(const std::string& lines)
    {
        std::string error;
        if (!app.StartTutorial("{\"title\":\"Test\"}\n" + lines, error))
            return ::testing::AssertionFailure() << error;
        app.tutorial.fixedStep = 1.0 / 30;
        return ::testing::AssertionSuccess();
    }

    const TutorialCamera& Camera() const { return app.tutorial.camera; }

    test::TempHome home;
    test::ImGuiContextScope context;
    test::TestHost host;
    App app;
};

TEST_F(TutorialCameraRun, AFirstCaptionWithAutoAndNoHighlightsLeavesTheWindowUnzoomed)
{
    ASSERT_TRUE(Play("{\"caption\":\"Hello there\"}\n{\"wait\":2}\n"));
    Frame();
    EXPECT_EQ(Camera().x1, 800);
    EXPECT_EQ(Camera().y1, 600);
    Frames(30);
    EXPECT_EQ(Camera().zoom, 1);
    EXPECT_FALSE(Camera().Moving());
    EXPECT_EQ(Camera().centreX, 400);
    EXPECT_EQ(Camera().centreY, 300);
}

TEST_F(TutorialCameraRun, PanelShotsFrameTheUiMapsWindowAndAnUnknownOneLeavesTheTarget)
{
    ASSERT_TRUE(Play("{\"camera\":\"panel:Pupils\"}\n{\"wait\":5}\n"));
    Frames(2);
    const std::optional<uimap::Control> pupils = uimap::Find("window:Pupils");
    ASSERT_TRUE(pupils);
    const double w = pupils->max.x - pupils->min.x;
    const double h = pupils->max.y - pupils->min.y;
    const double zoom = std::clamp(std::min(600 / (h + 32), 800 / (w + 32)), 1.0, 2.0);
    EXPECT_NEAR(Camera().targetZoom, zoom, 1e-9);
    double x = (pupils->min.x + pupils->max.x) / 2.0;
    double y = (pupils->min.y + pupils->max.y) / 2.0;
    Camera().ClampIntoWindow(x, y, zoom);
    EXPECT_NEAR(Camera().targetX, x, 1e-9);
    EXPECT_NEAR(Camera().targetY, y, 1e-9);

    // A panel the map doesn't know: the target stays where it was.
    app.tutorial.shot = "panel:Nowhere";
    const double targetX = Camera().targetX;
    const double targetZoom = Camera().targetZoom;
    Frames(3);
    EXPECT_EQ(Camera().targetX, targetX);
    EXPECT_EQ(Camera().targetZoom, targetZoom);
}

TEST_F(TutorialCameraRun, AControlShotZoomsOntoItAndOffOrCGlidesBack)
{
    ASSERT_TRUE(Play("{\"camera\":\"control:toolbar/Manager\"}\n{\"wait\":10}\n"));
    Frames(45);
    const std::optional<uimap::Control> manager = uimap::Find("toolbar/Manager");
    ASSERT_TRUE(manager);
    EXPECT_FALSE(Camera().Moving());
    EXPECT_GT(Camera().zoom, 1.5);
    EXPECT_LE(Camera().zoom, 2.5);
    // The control, near the top-left corner, is drawn larger and nearer the window's centre.
    const ImVec2 a = Camera().Place(manager->min);
    const ImVec2 b = Camera().Place(manager->max);
    EXPECT_NEAR(b.x - a.x, (manager->max.x - manager->min.x) * Camera().zoom, 1e-3);
    const auto distance = [](ImVec2 p, ImVec2 q) { return std::hypot(p.x + q.x - 800, p.y + q.y - 600) / 2; };
    EXPECT_LT(distance(a, b), distance(manager->min, manager->max));
    // The view stays inside the window: its top-left corner is drawn at or left of the window's.
    const ImVec2 origin = Camera().Place(ImVec2(0, 0));
    EXPECT_LE(origin.x, 1e-3);
    EXPECT_LE(origin.y, 1e-3);

    // C: back to zoom 1 and the window's centre, gliding.
    EXPECT_TRUE(app.HandleTutorialInput(2, 0, 0, 67));
    Frame();
    EXPECT_TRUE(Camera().Moving());
    EXPECT_EQ(Camera().targetZoom, 1);
    EXPECT_GT(Camera().zoom, 1.1);
    Frames(45);
    EXPECT_EQ(Camera().zoom, 1);
    EXPECT_EQ(Camera().centreX, 400);
}

TEST_F(TutorialCameraRun, AChapterAimsAtTheWholeWindowAndSpaceMakesTheViewWholeAtOnce)
{
    // Once the outline goes, "auto" leaves the target where it was, until the chapter.
    ASSERT_TRUE(Play("{\"highlight\":[\"toolbar/Manager\"]}\n{\"wait\":1.5}\n{\"highlight\":[]}\n"
                     "{\"wait\":0.5}\n{\"chapter\":\"Two\"}\n{\"wait\":10}\n"));
    int frames = 0;
    while (app.tutorial.position < 3 && frames++ < 100)
        Frame();
    Frames(3);
    ASSERT_EQ(app.tutorial.position, 3u);
    EXPECT_EQ(Camera().targetZoom, 1.6);
    while (app.tutorial.chapterTitle.empty() && frames++ < 100)
        Frame();
    EXPECT_EQ(Camera().targetZoom, 1);
    EXPECT_EQ(Camera().targetX, 400);
    EXPECT_EQ(Camera().targetY, 300);
    EXPECT_TRUE(Camera().Moving());

    ASSERT_TRUE(Play("{\"highlight\":[\"toolbar/Manager\"]}\n{\"wait\":10}\n"));
    Frames(45);
    ASSERT_GT(Camera().zoom, 1.5);
    EXPECT_TRUE(app.HandleTutorialInput(2, 0, 0, 32));
    EXPECT_TRUE(app.tutorial.paused);
    EXPECT_EQ(Camera().zoom, 1);
    EXPECT_EQ(Camera().centreX, 400);
    EXPECT_EQ(Camera().centreY, 300);
    EXPECT_FALSE(Camera().Moving());
    // Paused, the camera doesn't move.
    Frames(10);
    EXPECT_EQ(Camera().zoom, 1);
    EXPECT_EQ(Camera().targetZoom, 1);
}

TEST_F(TutorialCameraRun, FollowMovesOnlyWhenThePointerLeavesTheMiddleThird)
{
    ASSERT_TRUE(Play("{\"camera\":\"follow\"}\n{\"wait\":10}\n"));
    Frames(2);
    // At zoom 1.6 the view's half size is 250 x 187.5; a third of it 83.3 x 62.5.
    EXPECT_EQ(Camera().targetZoom, 1.6);
    EXPECT_EQ(Camera().targetX, 400);
    const struct {
        float x, y;
        double targetX, targetY;
    } moves[] = {
        { 480, 360, 400, 300 },                 // within the third: no move
        { 320, 240, 400, 300 },
        { 500, 300, 500 - 250.0 / 3, 300 },     // right of it: the target follows
        { 500, 450, 500 - 250.0 / 3, 450 - 62.5 }, // then down
        { 100, 100, 250, 187.5 },               // far to the top left: clamped inside
    };
    for (const auto& move : moves) {
        app.tutorial.pointer = ImVec2(move.x, move.y);
        Frame();
        EXPECT_NEAR(Camera().targetX, move.targetX, 1e-4) << move.x << "," << move.y;
        EXPECT_NEAR(Camera().targetY, move.targetY, 1e-4) << move.x << "," << move.y;
    }
}

TEST_F(TutorialCameraRun, AutoFramesTheHighlightsOrThePointersGoalAndADragHoldsTheView)
{
    // One small control: at most 1.6.
    ASSERT_TRUE(Play("{\"highlight\":[\"toolbar/Manager\"]}\n{\"wait\":10}\n"));
    Frames(2);
    EXPECT_EQ(Camera().targetZoom, 1.6);

    // A pointer move: a box of 0.55 of the window about where it is going (zoom 1.6 again),
    // centred there as far as the window lets it.
    ASSERT_TRUE(Play("{\"point\":\"Pupils/next\",\"dur\":1}\n{\"wait\":10}\n"));
    for (int frames = 0; app.tutorial.step != 1 && frames < 10; ++frames)
        Frame();
    ASSERT_EQ(app.tutorial.step, 1);
    const ImVec2 goal = app.tutorial.moveTo;
    EXPECT_EQ(Camera().targetZoom, 1.6);
    double x = goal.x;
    double y = goal.y;
    Camera().ClampIntoWindow(x, y, 1.6);
    EXPECT_NEAR(Camera().targetX, x, 1e-4);
    EXPECT_NEAR(Camera().targetY, y, 1e-4);

    // While a drag's pointer travels, no shot changes the target.
    ASSERT_TRUE(Play("{\"drag\":{\"from\":\"Pupils/next\",\"to\":\"Pupils/prev\"},\"dur\":2}\n"));
    int frames = 0;
    while (app.tutorial.step != 5 && frames++ < 200)
        Frame();
    ASSERT_EQ(app.tutorial.step, 5);
    EXPECT_TRUE(Camera().hold);
    const double heldX = Camera().targetX;
    const double heldZoom = Camera().targetZoom;
    for (const char* shot : { "wide", "control:toolbar/Manager", "panel:Pupils", "follow" }) {
        app.tutorial.shot = shot;
        app.tutorial.pointer = ImVec2(790, 590);
        Frame();
        EXPECT_EQ(Camera().targetX, heldX) << shot;
        EXPECT_EQ(Camera().targetZoom, heldZoom) << shot;
    }
}

TEST_F(TutorialCameraRun, TheFrameLoopZoomsTheMainWindowButNotTheOverlaysOrTheBar)
{
    ASSERT_TRUE(Play("{\"camera\":\"control:toolbar/Manager\"}\n{\"caption\":\"Look here\"}\n{\"wait\":10}\n"));
    Frames(60);
    ASSERT_GT(Camera().zoom, 1.5);
    ASSERT_FALSE(Camera().Moving());

    // The frame's lists as the loop left them for the host: the bar's window and the overlays
    // sit where they were laid out, everything else through the camera.
    const ImDrawData* data = ImGui::GetDrawData();
    const auto* viewport = static_cast<const ImGuiViewportP*>(ImGui::GetMainViewport());
    const ImDrawList* foreground = viewport->DrawLists[1];
    const ImGuiWindow* bar = ImGui::FindWindowByName(kTutorialBarName);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->Active);
    bool sawForeground = false, sawBar = false;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList* list = data->CmdLists[i];
        if (list == foreground) {
            sawForeground = true;
        } else if (list == bar->DrawList) {
            sawBar = true;
            // The bar's background is where its window is, at the bottom right.
            const ImVec2 p = list->VtxBuffer[0].pos;
            EXPECT_GE(p.x, bar->Pos.x - 1);
            EXPECT_LE(p.y, bar->Pos.y + bar->Size.y + 1);
            EXPECT_NEAR(bar->Pos.x + bar->Size.x, 800 - 8, 0.5);
            EXPECT_NEAR(bar->Pos.y + bar->Size.y, 600 - 4, 0.5);
        }
    }
    EXPECT_TRUE(sawForeground);
    EXPECT_TRUE(sawBar);

    // The toolbar's Manager button, as the map has it, is drawn through the camera: the
    // toolbar's list has vertices well outside the window now (the zoomed-away part).
    float rightmost = 0;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList* list = data->CmdLists[i];
        if (list == foreground || list == bar->DrawList)
            continue;
        for (const ImDrawVert& vertex : list->VtxBuffer)
            rightmost = std::max(rightmost, vertex.pos.x);
    }
    EXPECT_GT(rightmost, 800 * 1.4f);

    // Settled at zoom 1, the lists are left as they are.
    app.tutorial.shot = "wide";
    Frames(60);
    ASSERT_FALSE(Camera().Moving());
    ASSERT_EQ(Camera().zoom, 1);
    rightmost = 0;
    for (int i = 0; i < ImGui::GetDrawData()->CmdListsCount; ++i)
        for (const ImDrawVert& vertex : ImGui::GetDrawData()->CmdLists[i]->VtxBuffer)
            rightmost = std::max(rightmost, vertex.pos.x);
    EXPECT_LE(rightmost, 801.5f);

    // The end of the run puts the camera at rest.
    EXPECT_TRUE(app.HandleTutorialInput(2, 0, 0, 27));
    EXPECT_EQ(Camera().x1, 0);
    EXPECT_EQ(Camera().zoom, 1);
    EXPECT_EQ(Camera().targetZoom, 1);
}

TEST_F(TutorialCameraRun, TheCameraSettingStartsTheRunWithCloseUpsOff)
{
    app.settings.tutorial_camera = false;
    ASSERT_TRUE(Play("{\"camera\":\"control:toolbar/Manager\"}\n{\"wait\":5}\n"));
    Frames(45);
    EXPECT_FALSE(app.tutorial.cameraOn);
    EXPECT_EQ(Camera().zoom, 1);
    EXPECT_EQ(app.tutorial.shot, "control:toolbar/Manager");
    // C turns them on for this run.
    EXPECT_TRUE(app.HandleTutorialInput(2, 0, 0, 67));
    Frames(45);
    EXPECT_GT(Camera().zoom, 1.5);
}

}
