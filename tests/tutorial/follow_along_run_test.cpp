// run-under: with-display
// End-to-end: the tour followed along by hand in the real program in the demonstration school,
// with xdotool clicking, typing and pressing keys, and the instructions spoken by the test voice
// into a PulseAudio null sink that parec records. Each step moves on by itself once done; the
// hint shows after 25 s of the program's clock; "Show me" plays one step with the drawn pointer
// and hands back; Stop takes the bar away. The box never covers what the step outlines, which
// screenshots of several steps keep for a person to look at.

#include "app/slatewise_run.h"

#include "foundation/files.h"
#include "support/sound_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

using qm::test::CommandChannel;
using qm::test::SlatewiseRun;
using qm::test::SoundServer;
using qm::test::WaitFor;

namespace {

namespace fs = std::filesystem;

constexpr int kLoud = 600;

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int CentreX() const { return int((x0 + x1) / 2); }
    int CentreY() const { return int((y0 + y1) / 2); }
    bool Meets(const Box& other) const { return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1; }
};

// The control `name` in a list of controls ("name\tx,y wxh" a line).
bool FindControl(const std::string& list, const std::string& name, Box& box)
{
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos || tab != name.size() || line.compare(0, tab, name) != 0)
            continue;
        int x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &x, &y, &w, &h) != 4)
            return false;
        box = { double(x), double(y), double(x + w), double(y + h) };
        return true;
    }
    return false;
}

size_t LoudSamples(const std::vector<std::int16_t>& samples, size_t from)
{
    size_t loud = 0;
    for (size_t i = from; i < samples.size(); ++i)
        loud += std::abs(int(samples[i])) > kLoud;
    return loud;
}

class FollowAlongRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!SoundServer::Available())
            GTEST_SKIP() << "no sound server here (pulseaudio and parec)";
        std::string error;
        ASSERT_TRUE(sound.Start(home.Root() / "sound", error)) << error;
        WriteSettings("animations=false\nclick_sounds=false\ntutorial_voice=test:tones\nwindow_x=0\nwindow_y=0\n"
                      "window_w=1280\nwindow_h=800\n");
        run = Start({ "-demo" }, { { "QM_TEST_VOICE", "1" }, { "PULSE_SERVER", sound.Address() } }, {}, CommandChannel::On);
        window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
        ASSERT_NE(window, 0u) << run->StandardError();
        ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        ASSERT_TRUE(WaitFor([&] {
            const auto geometry = x.GeometryOf(window);
            return geometry.width == 1280 && geometry.height == 800;
        }));
        qm::test::RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    }
    void TearDown() override
    {
        if (run) {
            EXPECT_EQ(Close(*run), 0) << run->StandardError();
        }
        SlatewiseProgramTest::TearDown();
    }

    fs::path ControlsFile() const { return home.DataHome() / "Slatewise" / "controls.txt"; }

    // The control `name` as the program lists it now.
    Box Control(const std::string& name)
    {
        Box box;
        std::string list;
        EXPECT_TRUE(WaitFor([&] {
            fs::remove(ControlsFile());
            if (run->Send("tutorial.controls").rfind("ok", 0) != 0)
                return false;
            if (!WaitFor([&] { return fs::exists(ControlsFile()); }))
                return false;
            list = qm::test::ReadText(ControlsFile());
            return FindControl(list, name, box);
        })) << name << " isn't listed:\n" << list;
        return box;
    }

    void ClickControl(const std::string& name)
    {
        const Box box = Control(name);
        qm::test::Click(*run, window, box.CentreX(), box.CentreY());
        // The pointer goes where it clicks nothing, so the next hover is fresh.
        qm::test::MoveTo(*run, window, 1270, 420);
    }

    qm::json::Value WaitForStep(int step)
    {
        qm::json::Value state;
        EXPECT_TRUE(WaitFor([&] {
            state = run->State();
            return state.Get("followStep").Text() == std::to_string(step) && state.Get("followDone").Text() == "false";
        })) << "step " << step << ": " << qm::json::Value::Dump(state);
        return state;
    }

    // The step's instruction is heard: loud samples come after `from` once it is voiced.
    void ExpectHeard(size_t from, const std::string& what)
    {
        EXPECT_TRUE(WaitFor([&] { return run->State().Get("followVoiced").Text() == "true"; })) << what;
        EXPECT_TRUE(WaitFor([&] { return LoudSamples(sound.Recorded(), from) > 2000; })) << what << " wasn't heard";
    }

    // The box as last drawn covers none of the controls the step outlines that are on screen.
    void ExpectBoxClearOf(const std::vector<std::string>& controls, const std::string& shot)
    {
        const qm::json::Value state = run->State();
        const auto& edges = state.Get("followBox").items;
        ASSERT_EQ(edges.size(), 4u);
        const Box box { std::stod(edges[0].Text()), std::stod(edges[1].Text()), std::stod(edges[2].Text()),
            std::stod(edges[3].Text()) };
        EXPECT_GT(box.x1 - box.x0, 100) << shot;
        for (const std::string& name : controls)
            EXPECT_FALSE(Control(name).Meets(box)) << shot << ": the box covers " << name;
        qm::test::Shot(window, shot);
    }

    SoundServer sound;
    std::unique_ptr<SlatewiseRun> run;
    Window window = 0;
};

TEST_F(FollowAlongRun, TheTourDoneByHandWithItsVoiceHintShowMeAndStop)
{
    size_t heardFrom = sound.Recorded().size();
    ASSERT_EQ(run->Send("tutorial.follow name=tour"), "ok");
    EXPECT_EQ(WaitForStatus(*run, "Follow along:"),
        "Follow along: \"A tour of the window\". Do each step yourself; Show me does it for you.");

    // 1. The pupils: a click on Amara Adeyemi.
    WaitForStep(0);
    ExpectHeard(heardFrom, "step 1");
    ExpectBoxClearOf({ "Pupils/Adeyemi, Amara", "Pupils/next", "Pupils/prev" }, "follow-step-1");
    // The bar's own buttons are no click on a control: Hint shows the hint, and the step stays open.
    ClickControl("followbar/Hint");
    EXPECT_EQ(run->State().Get("followHint").Text(), "true");
    EXPECT_EQ(run->State().Get("followDone").Text(), "false");
    heardFrom = sound.Recorded().size();
    ClickControl("Pupils/Adeyemi, Amara");

    // 2. Writing on the page: click into English, Ctrl+End, type the sentence.
    WaitForStep(1);
    ExpectHeard(heardFrom, "step 2");
    ExpectBoxClearOf({ "Report/section:English" }, "follow-step-2");
    const auto undoSteps = [&] { return std::stoll(run->State().Get("undoSteps").Text()); };
    const long long stepsBefore = undoSteps();
    const std::string textBefore = qm::test::TextOf(*run, 1);
    ClickControl("Report/section:English");
    qm::test::Key(*run, "ctrl+End");
    qm::test::Type(*run, " She reads every evening.");
    qm::test::Key(*run, "Escape");
    // Typing is one undo step unless it paused for longer than the editor's typing pause: key by
    // key on a loaded machine, it may. Escape ends the last step.
    const long long stepsTyped = undoSteps();
    ASSERT_GT(stepsTyped, stepsBefore);

    // 3. Changing your mind: "Show me" plays it with the drawn pointer, then hands back done.
    WaitForStep(2);
    ExpectBoxClearOf({ "Report/undo", "Report/redo" }, "follow-step-3");
    const Box showMe = Control("followbar/Show me");
    qm::test::MoveTo(*run, window, showMe.CentreX(), showMe.CentreY());
    qm::test::ClickButton(*run, 1);
    EXPECT_TRUE(WaitFor([&] {
        const qm::json::Value state = run->State();
        return state.Get("followShowing").Text() == "true" && state.Get("tutorialPlaying").Text() == "true";
    }));
    EXPECT_EQ(run->State().Get("tutorialChapter").Text(), "Changing your mind");
    qm::test::Shot(window, "follow-show-me");
    qm::json::Value state;
    EXPECT_TRUE(WaitFor([&] {
        state = run->State();
        return state.Get("followShowing").Text() == "false";
    }));
    EXPECT_EQ(state.Get("followMessage").Text(), "That's how it's done.");
    qm::test::MoveTo(*run, window, 1270, 420); // the pointer off the bar's buttons and their tooltips
    // The chapter's click on Undo took back the last step of the typing: all of the sentence
    // when it was typed as one, else its last stretch, leaving a shorter start of it.
    EXPECT_EQ(undoSteps(), stepsTyped - 1);
    const std::string textAfter = qm::test::TextOf(*run, 1);
    const std::string sentence = " She reads every evening.";
    if (stepsTyped == stepsBefore + 1) {
        EXPECT_EQ(textAfter, textBefore);
    } else {
        ASSERT_TRUE(textAfter.starts_with(textBefore)) << textAfter;
        const std::string typedPart = textAfter.substr(textBefore.size());
        EXPECT_LT(typedPart.size(), sentence.size());
        EXPECT_TRUE(sentence.starts_with(typedPart)) << typedPart;
    }

    // 4. The toolbar: the hint after 25 s of the program's clock, then a click on Help.
    WaitForStep(3);
    EXPECT_EQ(run->State().Get("followHint").Text(), "false");
    ASSERT_EQ(run->Send("@clock 26"), "ok");
    EXPECT_TRUE(WaitFor([&] { return run->State().Get("followHint").Text() == "true"; }));
    ExpectBoxClearOf({ "toolbar/Manager", "toolbar/Save", "toolbar/Print", "toolbar/Help" }, "follow-step-4-hint");
    ClickControl("toolbar/Help");
    EXPECT_TRUE(WaitFor([&] { return run->State().Get("followMessage").Text() == "You've finished \"A tour of the window\". Well done!"; }));
    qm::test::Key(*run, "Escape");
    qm::test::Shot(window, "follow-finished");
    EXPECT_EQ(WaitForStatus(*run, "Follow along finished."), "Follow along finished.");
    EXPECT_EQ(run->State().Get("followActive").Text(), "false");

    // Stop takes the bar away at once.
    ASSERT_EQ(run->Send("tutorial.follow name=tour"), "ok");
    WaitForStep(0);
    ClickControl("followbar/Stop");
    EXPECT_EQ(WaitForStatus(*run, "Follow along stopped."), "Follow along stopped.");
    EXPECT_EQ(run->State().Get("followActive").Text(), "false");
    Box none;
    fs::remove(ControlsFile());
    ASSERT_EQ(run->Send("tutorial.controls").rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(ControlsFile()); }));
    EXPECT_FALSE(FindControl(qm::test::ReadText(ControlsFile()), "followbar/Stop", none));
    qm::test::Shot(window, "follow-stopped");
}

}
