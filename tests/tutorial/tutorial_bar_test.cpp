// The tutorial's overlays and bar, headless: colour mixing, the key cap's fade, the chapter
// line and the voice credit as tables; where the caption box and the note go; and what a frame
// of a run draws (the overlays' colours in the foreground list, the bar window and its
// buttons) in the demonstration school at 800 x 600, 1/30 s a frame.

#include "app/app.h"
#include "app/frame.h"
#include "app/imgui_compat.h"
#include "school/demo_school.h"
#include "support/demo_app.h"
#include "support/mapped_click.h"
#include "support/temp_home.h"
#include "tutorial/tutorial_bar.h"
#include "tutorial/uimap.h"

#include "../app/test_host.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>

using namespace qm;

namespace {

// [SECTION] Arithmetic

TEST(TutorialOverlays, MixColourMixesEachByteAndClamps)
{
    const ImU32 black = IM_COL32(0, 0, 0, 255);
    const ImU32 white = IM_COL32(255, 255, 255, 255);
    // Each byte, alpha included, is a + (b - a) x t. In the quarter case red is 10 + 20 x 0.25 =
    // 15, green 200 - 100 x 0.25 = 175 and alpha 200 x 0.25 = 50.
    const struct {
        ImU32 a, b;
        float t;
        ImU32 mixed;
    } cases[] = {
        { black, white, 0.5f, IM_COL32(127, 127, 127, 255) },
        { black, white, 0, black },
        { black, white, 1, white },
        { black, white, 2, white },                    // past the end: clamped at 255
        { white, black, 2, IM_COL32(0, 0, 0, 255) },   // and at 0
        { black, white, -1, IM_COL32(0, 0, 0, 255) },
        { IM_COL32(10, 200, 40, 0), IM_COL32(30, 100, 40, 200), 0.25f, IM_COL32(15, 175, 40, 50) },
        // Truncated toward zero: 0.999 x 255 = 254.7.
        { black, white, 0.999f, IM_COL32(254, 254, 254, 255) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MixColour(c.a, c.b, c.t), c.mixed) << std::hex << c.a << " " << c.b << " " << c.t;
}

TEST(TutorialOverlays, TheKeyCapShowsForASecondThenFadesOverFourTenths)
{
    // The fade is 1 up to one second, then (1.4 - age) / 0.4: at 1.1 s that is 0.3 / 0.4 = 0.75. A
    // negative age gives 0, so it stands for no key cap.
    const struct {
        double age;
        float fade;
    } cases[] = {
        { -0.1, 0 }, { 0, 1 }, { 0.5, 1 }, { 0.999, 1 }, { 1, 1 }, { 1.1, 0.75f }, { 1.2, 0.5f }, { 1.39, 0.025f },
        { 1.4, 0 }, { 2, 0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(KeyCapFade(c.age), c.fade, 1e-5) << c.age;
}

TEST(TutorialOverlays, TheChapterLineCountsTheRunsChaptersOrTheStepCount)
{
    TutorialPlayback playback;
    playback.playing = true;
    // Each chapter is followed by an event of the default kind, so counting every event would give
    // 6 where the line must say 3.
    for (int i = 0; i < 3; ++i) {
        TutorialEvent chapter;
        chapter.kind = TutorialEvent::kChapter;
        playback.run.events.push_back(chapter);
        playback.run.events.push_back(TutorialEvent());
    }
    EXPECT_EQ(TutorialChapterLine(playback), ""); // no chapter yet
    playback.chapters = 2;
    playback.chapterTitle = "Writing on the page";
    EXPECT_EQ(TutorialChapterLine(playback), "Step 2 of 3: Writing on the page");
    // A step count that is set takes precedence over the three chapters counted in the run.
    playback.stepCount = 5;
    EXPECT_EQ(TutorialChapterLine(playback), "Step 2 of 5: Writing on the page");
    // A title without chapter events (an AI presenter's): of 1.
    TutorialPlayback presented;
    presented.playing = true;
    presented.chapters = 1;
    presented.chapterTitle = "Hello";
    EXPECT_EQ(TutorialChapterLine(presented), "Step 1 of 1: Hello");
    // The title and the chapter number are still set here; not playing is enough to empty the
    // line.
    presented.playing = false;
    EXPECT_EQ(TutorialChapterLine(presented), "");
}

TEST(TutorialOverlays, OnlyOfflineAndCloudVoicesAreCreditedAsAi)
{
    // The part before the colon decides, not the colon itself: "windows:" has one and still gets
    // no credit.
    const struct {
        bool on;
        const char* id;
        bool credit;
    } cases[] = {
        { true, "", false },                          // the computer's default voice
        { true, "en-gb", false },                     // a voice of the computer's own
        { true, "windows:en-gb", false },
        { true, "piper:en_GB-alba-medium", true },
        { true, "kokoro:bf_emma", true },
        { true, "openai:Mine/alloy", true },
        { true, "polly:Work/Amy", true },
        { false, "openai:Mine/alloy", false },        // no voice speaks
    };
    for (const auto& c : cases) {
        CaptionVoice voice;
        voice.on = c.on;
        voice.voiceId = c.id;
        EXPECT_EQ(ShowsAiVoiceCredit(voice), c.credit) << c.id;
    }
}

// [SECTION] Layout

class TutorialOverlayLayout : public ::testing::Test {
protected:
    // The context must stay declared before the font: members are initialised in this order, and
    // the font's initialiser already reads ImGui's IO.
    test::ImGuiContextScope context;
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
};

TEST_F(TutorialOverlayLayout, ALongCaptionWrapsWithin900PixelsOr70PercentOfTheWindow)
{
    std::string words;
    for (int i = 0; i < 200; ++i)
        words += i ? " word" : "Word";
    // The widest box is the smaller of 900 x dpi and 0.7 x the window's width, padding included.
    const struct {
        float dpi, width, height, widest;
    } cases[] = {
        { 1, 1920, 1080, 900 },      // 900 at 100 %
        { 1, 1024, 640, 716.8f },    // 70 % of the window
        { 2, 1920, 1080, 1344 },     // 1800 at 200 %, but 70 % is less
        { 1.5f, 2560, 1440, 1350 },  // 900 x 1.5
    };
    for (const auto& c : cases) {
        const CaptionBoxLayout box = LayOutCaptionBox(font, c.dpi, ImVec2(0, 0), ImVec2(c.width, c.height), words, "", false);
        EXPECT_FLOAT_EQ(box.padding, 14 * c.dpi);
        // The text wraps inside the padding on both sides: at 900 wide and 100 % that is 900 - 2 x
        // 14 = 872.
        EXPECT_FLOAT_EQ(box.wrap, c.widest - 2 * box.padding) << c.width;
        EXPECT_LE(box.max.x - box.min.x, c.widest + 0.01f) << c.width;
        // Lines break between words, so the box may end a little short of the limit; under 80 % it
        // would be wrapping too early.
        EXPECT_GT(box.max.x - box.min.x, c.widest * 0.8f) << c.width;
        // Centred across, its bottom 48 px (at 100 %) above the window's.
        EXPECT_NEAR(box.min.x + box.max.x, c.width, 0.01f) << c.width;
        EXPECT_FLOAT_EQ(box.max.y, c.height - 48 * c.dpi) << c.width;
        EXPECT_EQ(box.header, 0);
        // Many lines of 1.25 x the font's size.
        EXPECT_GT(box.max.y - box.min.y, 5 * font->FontSize * 1.25f) << c.width;
        // The bottom edge is fixed, so each further line pushes the top up; even this caption must
        // not push it out of the window.
        EXPECT_GT(box.min.y, 0) << c.width;
    }
}

TEST_F(TutorialOverlayLayout, AChapterLineOrCreditAddsAHeaderAndMayWidenTheBox)
{
    // 70 % of 1280 is 896, wide enough for these short texts to stay on one line, so the widths
    // below can be compared exactly.
    const ImVec2 viewMax(1280, 800);
    const CaptionBoxLayout plain = LayOutCaptionBox(font, 1, ImVec2(0, 0), viewMax, "Hi", "", false);
    const CaptionBoxLayout chapter
        = LayOutCaptionBox(font, 1, ImVec2(0, 0), viewMax, "Hi", "Step 1 of 4: The pupils", false);
    const CaptionBoxLayout both = LayOutCaptionBox(font, 1, ImVec2(0, 0), viewMax, "Hi", "Step 1 of 4: The pupils", true);
    EXPECT_EQ(plain.header, 0);
    EXPECT_FLOAT_EQ(chapter.header, font->FontSize + 6);
    EXPECT_FLOAT_EQ(chapter.max.y - chapter.min.y, plain.max.y - plain.min.y + font->FontSize + 6);
    // FLT_MAX and a wrap width of 0 measure the text as one unbroken line.
    const float chapterWidth = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, "Step 1 of 4: The pupils").x;
    const float creditWidth = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, "AI-generated voice").x;
    // "Hi" is narrower than the chapter line, so the header sets the width: its text plus the
    // padding of 14 on each side.
    EXPECT_FLOAT_EQ(chapter.max.x - chapter.min.x, chapterWidth + 28);
    // The chapter line and the credit sit side by side with 16 px between them, so their widths
    // add up.
    EXPECT_FLOAT_EQ(both.max.x - both.min.x, chapterWidth + creditWidth + 16 + 28);
}

TEST_F(TutorialOverlayLayout, TheNoteGoesBelowTheOutlineOrAboveItNearTheBottomAndStaysInside)
{
    const ImVec2 viewMin(0, 0);
    const ImVec2 viewMax(800, 600);
    const float textHeight = font->FontSize;
    // The label's text width is rounded up to a whole pixel, unlike the caption box's widths in
    // the test above.
    const float noteWidth = std::ceil(font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, "Your pupils").x);
    // Below, the label starts 8 px under the outline: 200 + 8 = 208. Above, it ends 10 px over it:
    // the top is 500 - textHeight - 20 and the height textHeight + 10, so the bottom is 490. At
    // the sides it keeps 8 px from the left edge and 4 px from the right: 800 - noteWidth - 20
    // plus a width of noteWidth + 16 is 796.
    const struct {
        const char* what;
        ImVec2 boxMin, boxMax;
        float x, y;
    } cases[] = {
        { "below", ImVec2(100, 100), ImVec2(300, 200), 100, 208 },
        { "above, near the bottom", ImVec2(100, 500), ImVec2(300, 590), 100, 500 - textHeight - 20 },
        { "not left of the window", ImVec2(-40, 100), ImVec2(30, 200), 8, 208 },
        { "not past the right edge", ImVec2(780, 100), ImVec2(800, 200), 800 - noteWidth - 20, 208 },
    };
    for (const auto& c : cases) {
        ImVec2 labelMin, labelMax;
        // The null pointer says there is no caption box to keep clear of.
        LayOutNoteLabel(font, 1, viewMin, viewMax, c.boxMin, c.boxMax, "Your pupils", nullptr, labelMin, labelMax);
        EXPECT_FLOAT_EQ(labelMin.x, c.x) << c.what;
        EXPECT_FLOAT_EQ(labelMin.y, c.y) << c.what;
        EXPECT_FLOAT_EQ(labelMax.x - labelMin.x, noteWidth + 16) << c.what;
        EXPECT_FLOAT_EQ(labelMax.y - labelMin.y, textHeight + 10) << c.what;
        EXPECT_LE(labelMax.x, 800) << c.what;
        EXPECT_LE(labelMax.y, 600) << c.what;
    }

    // Below a tall outline the caption box would cover it: above, where that fits.
    const CaptionBoxLayout caption = LayOutCaptionBox(font, 1, viewMin, viewMax, "A caption", "", false);
    ImVec2 labelMin, labelMax;
    // The outline starts 10 px inside the caption box's left edge and ends 12 px above its top. A
    // label 8 px below it would start at caption.min.y - 4 and run into the box.
    const ImVec2 tallMin(caption.min.x + 10, 100);
    const ImVec2 tallMax(caption.min.x + 200, caption.min.y - 12);
    LayOutNoteLabel(font, 1, viewMin, viewMax, tallMin, tallMax, "Your pupils", &caption, labelMin, labelMax);
    EXPECT_FLOAT_EQ(labelMin.y, 100 - textHeight - 20);
    // Beside the caption box it stays below.
    LayOutNoteLabel(font, 1, viewMin, viewMax, ImVec2(10, 100), ImVec2(40, caption.min.y - 12), "Hi", &caption,
        labelMin, labelMax);
    EXPECT_FLOAT_EQ(labelMin.y, caption.min.y - 4);
    // Reaching the window's top, it stays below.
    LayOutNoteLabel(font, 1, viewMin, viewMax, ImVec2(tallMin.x, 4), tallMax, "Your pupils", &caption, labelMin,
        labelMax);
    // Above would need a top of 4 - textHeight - 20, which is outside the window. Staying inside
    // matters more than keeping clear of the caption box.
    EXPECT_FLOAT_EQ(labelMin.y, caption.min.y - 4);
}

// [SECTION] A run's frames

class TutorialOverlayRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These runs are about the overlays: their captions show for their reading time, unspoken.
        qm::test::OpenDemoSchool(app, host);
        // ImGui settles a new window's size and layout after it has been submitted once, so a run
        // starts from the second frame.
        Frame();
        Frame();
    }
    // Recording is switched for the whole uimap namespace, not per App, so left on it would carry
    // over into the next test.
    void TearDown() override { uimap::SetRecording(false); }

    void Frame()
    {
        // While the tutorial takes the input, the test's mouse stays out of its way. Otherwise the
        // position is queued before DrawFrame, so that the same frame sees it.
        if (!app.TutorialTakesInput())
            ui::AddMousePosEvent(mouse.x, mouse.y);
        DrawFrame(app);
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    ::testing::AssertionResult Play(const std::string& lines)
    {
        std::string error;
        if (!app.StartTutorial("{\"title\":\"Test run\"}\n" + lines, error))
            return ::testing::AssertionFailure() << error;
        // Each frame now advances the run by 1/30 s whatever the real time, so frame counts are
        // play time: 30 frames are one second.
        app.tutorial.fixedStep = 1.0 / 30;
        return ::testing::AssertionSuccess();
    }

    // The vertices of the last frame's foreground list (the overlays) in `colour`.
    int Drawn(ImU32 colour) const
    {
        const auto* viewport = static_cast<const ImGuiViewportP*>(ImGui::GetMainViewport());
        const ImDrawList* overlays = viewport->DrawLists[1];
        // ImGui keeps this list from frame to frame, so one stamped with an older frame still
        // holds old vertices and counts as nothing drawn.
        if (!overlays || viewport->DrawListsLastFrame[1] != ImGui::GetFrameCount())
            return 0;
        int count = 0;
        // The match is exact, alpha included, so a test of a fading colour has to work out its
        // very alpha. The count is of vertices, not shapes, so the tests only compare it with
        // zero.
        for (const ImDrawVert& vertex : overlays->VtxBuffer)
            count += vertex.col == colour;
        return count;
    }
    // The outlines drawn in the pointer's dark grey (its outline) and the caption box's fill.
    int PointerDrawn() const { return Drawn(IM_COL32(20, 20, 20, 255)); }
    int CaptionDrawn() const { return Drawn(IM_COL32(24, 28, 36, 235)); }

    bool BarShown() const
    {
        // ImGui keeps a window it has once seen, so finding the bar isn't enough: Active tells
        // whether it is still being submitted.
        const ImGuiWindow* bar = ImGui::FindWindowByName(kTutorialBarName);
        return bar && bar->Active;
    }

    // The order matters: the home folder and the ImGui context are constructed before the App and
    // destroyed after it.
    test::TempHome home;
    test::ImGuiContextScope context;
    test::TestHost host;
    App app;
    // Outside the window, so nothing is hovered until a test moves the mouse.
    ImVec2 mouse { -100, -100 };
};

TEST_F(TutorialOverlayRun, APlayingRunDrawsItsCaptionPointerAndBarAndAVideoLeavesThemOut)
{
    ASSERT_TRUE(Play("{\"caption\":\"Hello there\"}\n{\"wait\":10}\n"));
    Frames(3);
    EXPECT_GT(CaptionDrawn(), 0);
    EXPECT_GT(PointerDrawn(), 0);
    EXPECT_TRUE(BarShown());
    const ImGuiWindow* bar = ImGui::FindWindowByName(kTutorialBarName);
    // While the run plays, the bar can be seen but not clicked; compare the paused run below.
    EXPECT_TRUE(bar->Flags & ImGuiWindowFlags_NoInputs);
    EXPECT_TRUE(bar->Flags & ImGuiWindowFlags_NoTitleBar);

    // "both" and "burn" put the caption in the picture, "file" and "none" leave it out. The
    // pointer follows its own switch, and the bar is left out in each case.
    const struct {
        const char* captions;
        bool pointer;
        bool caption, pointerDrawn;
    } videos[] = {
        { "both", true, true, true },
        { "burn", false, true, false },
        { "file", true, false, true },
        { "none", false, false, false },
    };
    for (const auto& video : videos) {
        // A video in its tutorial phase, as the video maker leaves it while the run plays.
        app.video.making = true;
        app.video.phase = 1;
        app.video.tutorialStarted = true;
        app.video.captions = video.captions;
        app.video.pointer = video.pointer;
        Frames(2);
        EXPECT_EQ(CaptionDrawn() > 0, video.caption) << video.captions;
        EXPECT_EQ(PointerDrawn() > 0, video.pointerDrawn) << video.captions;
        EXPECT_FALSE(BarShown()) << video.captions;
    }
}

TEST_F(TutorialOverlayRun, TheOutlinePulsesWithThePlayClockAndDimsTheRest)
{
    ASSERT_TRUE(Play("{\"highlight\":[\"toolbar/Manager\"],\"text\":\"The manager\"}\n{\"wait\":10}\n"));
    Frames(3);
    EXPECT_GT(Drawn(IM_COL32(0, 0, 0, 120)), 0); // the dimmed rest
    // The border's alpha follows sin(clock x 4): it pulses.
    const int alpha = (int)((std::sin(app.tutorial.clock * 4) * 0.4 + 0.6) * 255);
    // The alpha swings between 0.2 x 255 = 51 and 255. The clock is read after the last frame, as
    // the drawn colour must match to the byte.
    EXPECT_GT(Drawn(IM_COL32(255, 200, 40, alpha)), 0) << app.tutorial.clock;
    EXPECT_GT(Drawn(IM_COL32(255, 200, 40, 240)), 0); // the note's label
    // Nothing found, nothing outlined.
    app.tutorial.highlights = { "Nowhere/none" };
    // Highlights are looked up by name as frames are drawn, so the change takes effect without
    // restarting the run. An unknown name must not leave the whole window dimmed.
    Frames(2);
    EXPECT_EQ(Drawn(IM_COL32(0, 0, 0, 120)), 0);
}

TEST_F(TutorialOverlayRun, RingsAndTheKeyCapFadeAsTheyAge)
{
    ASSERT_TRUE(Play("{\"wait\":10}\n"));
    Frame();
    // A ring at (300, 300), of age 0, from button 1, the right one.
    app.tutorial.rings.push_back(ClickRing { 300, 300, 0, 1 });
    app.tutorial.keyHint = "Ctrl+Z";
    app.tutorial.keyHintAge = 0;
    Frame();
    // A right button's ring is red, at (1 - age / 0.6) x 220 alpha.
    const double age = app.tutorial.rings.at(0).age;
    // The age is read back from the ring so that the alpha fits the frame just drawn: at 1/30 s it
    // would be (int)(0.9444 x 220) = 207.
    EXPECT_GT(Drawn(IM_COL32(230, 80, 60, (int)((1 - age / 0.6) * 220))), 0) << age;
    EXPECT_GT(Drawn(IM_COL32(250, 250, 250, 240)), 0); // the key cap, unfaded
    Frames(42);
    // 1.4 s on: both gone.
    EXPECT_TRUE(app.tutorial.rings.empty());
    EXPECT_EQ(Drawn(IM_COL32(60, 60, 60, 255)), 0);
    // A cap still fading would have an alpha other than 240, so every alpha is tried.
    int capVertices = 0;
    for (int a = 0; a <= 255; ++a)
        capVertices += Drawn(IM_COL32(250, 250, 250, a));
    EXPECT_EQ(capVertices, 0);
}

TEST_F(TutorialOverlayRun, PausedTheBarOffersResumeAndStop)
{
    ASSERT_TRUE(Play("{\"wait\":30}\n"));
    Frames(3);
    // Space (32) pauses the run; true means the tutorial took the key.
    EXPECT_TRUE(app.HandleTutorialInput(2, 0, 0, 32));
    Frames(3);
    const ImGuiWindow* bar = ImGui::FindWindowByName(kTutorialBarName);
    ASSERT_TRUE(bar && bar->Active);
    EXPECT_FALSE(bar->Flags & ImGuiWindowFlags_NoMouseInputs);
    const auto frame = [&] { Frame(); };
    // The button is found by its name in the UI map, so a failure prints what the map holds. The
    // click works through Frame, which passes the mouse on because a paused run leaves the input
    // to the user.
    ASSERT_TRUE(test::ClickMapped("tutorialbar/Resume", mouse, frame)) << uimap::ListText();
    EXPECT_FALSE(app.tutorial.paused);
    EXPECT_TRUE(app.tutorial.playing);
    // Resumed, the run again keeps ImGui's backend from changing the system's mouse cursor.
    EXPECT_TRUE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange);

    // Paused a second time because Resume made the bar deaf to the mouse again, and Stop has to be
    // clicked.
    EXPECT_TRUE(app.HandleTutorialInput(2, 0, 0, 32));
    Frames(3);
    ASSERT_TRUE(test::ClickMapped("tutorialbar/Stop", mouse, frame)) << uimap::ListText();
    EXPECT_FALSE(app.tutorial.playing);
    EXPECT_EQ(app.tutorial.closingMessage, "Tutorial stopped.");
    EXPECT_FALSE(BarShown());
}

TEST_F(TutorialOverlayRun, TheClosingMessageStaysForFourSeconds)
{
    ASSERT_TRUE(Play("{\"caption\":\"Done soon\",\"pause\":0.1}\n"));
    // At most 30 frames, one second of play: a run that doesn't end fails at the assertion below
    // instead of looping for ever.
    for (int i = 0; i < 30 && app.tutorial.playing; ++i)
        Frame();
    ASSERT_FALSE(app.tutorial.playing);
    EXPECT_EQ(app.tutorial.closingMessage, "Tutorial finished.");
    Frame();
    // The closing message is drawn in the caption's box, so the same colour finds it.
    EXPECT_GT(CaptionDrawn(), 0);
    EXPECT_EQ(PointerDrawn(), 0);
    EXPECT_FALSE(BarShown());
    // It asks for the frame that takes it away.
    EXPECT_GE(app.frameWantedIn, 0);
    EXPECT_LE(app.frameWantedIn, 4);
    // With the run over, the message's time goes by the program's clock, not by the fixed step: 3
    // s is still within the four, 3 + 1.1 = 4.1 s is past them.
    AdvanceClock(3);
    Frame();
    EXPECT_GT(CaptionDrawn(), 0);
    AdvanceClock(1.1);
    Frame();
    EXPECT_EQ(CaptionDrawn(), 0);
    EXPECT_EQ(app.tutorial.closingMessage, "");

    // While a video is being made, the closing message isn't shown.
    app.video.making = true;
    app.video.phase = 1;
    app.video.tutorialStarted = true;
    ASSERT_TRUE(Play("{\"caption\":\"Done soon\",\"pause\":0.1}\n"));
    for (int i = 0; i < 30 && app.tutorial.playing; ++i)
        Frame();
    Frame();
    EXPECT_EQ(CaptionDrawn(), 0);
}

}
