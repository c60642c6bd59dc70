// run-under: with-display
// End-to-end: an AI presents the tour in the real program on the demonstration school. The AI
// is the stand-in "local" provider on loopback, scripted to answer with tool calls in its real
// wire form; the captions are spoken by the test voice into a PulseAudio null sink that parec
// records. The Watch window is opened through the command channel, the tour and the account
// are chosen in it with the X server's pointer, its estimate is read, and Start is clicked.
// The drawn pointer then selects the first pupil, writes a sentence into her English section
// and undoes it, as the answers say; what was shown is saved as a run, which plays back with
// tutorial.play without the AI. Screenshots are kept for a person to look at.

#include "app/slatewise_run.h"

#include "ai/ai_account.h"
#include "foundation/files.h"
#include "support/ai_server.h"
#include "support/sound_server.h"
#include "tutorial/tutorial_plan.h"
#include "tutorial/tutorial_run.h"
#include "tutorial/watch_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using qm::test::SoundServer;
using qm::test::WaitFor;

namespace {

constexpr const char* kWindow = "Watch an AI present a tutorial";
constexpr const char* kAccount = "Stand-in local";
constexpr int kLoud = 600;

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

// The answers of the presentation, one a request, in the local provider's wire form. Each
// step's tools end with step_done, whose check passes (the pupil is Amara; her English
// section holds the sentence); the last answer has no tools and ends it.
std::string Rules()
{
    const auto reply = [](const std::string& calls) {
        return R"({"kind":"local","reply":{"tool_calls":[)" + calls + "]}}";
    };
    const auto call = [](const std::string& name, const std::string& arguments) {
        return R"({"name":")" + name + R"(","arguments":)" + arguments + "}";
    };
    return "[" + reply(call("say", R"({"text":"These are the pupils of the class. I'll open Amara's report."})") + ","
        + call("ui_click", R"({"control":"Pupils/Adeyemi, Amara"})") + "," + call("step_done", "{}"))
        + "," + reply(call("say", R"({"text":"Now I'll add a sentence at the end of her English section."})") + ","
            + call("ui_click", R"({"control":"Report/section:English"})") + ","
            + call("ui_key", R"({"keys":"Ctrl+End"})") + ","
            + call("ui_type", R"({"control":"Report/section:English","text":" She reads every evening."})") + ","
            + call("step_done", "{}"))
        + "," + reply(call("say", R"({"text":"Undo takes the sentence back again."})") + ","
            + call("ui_click", R"({"control":"Report/undo"})") + "," + call("step_done", "{}"))
        + "," + reply(call("say", R"({"text":"Help on the toolbar holds the other tutorials."})") + ","
            + call("ui_point", R"({"control":"toolbar/Help"})") + "," + call("step_done", "{}"))
        + "," + reply(call("say", R"({"text":"Thank you for watching."})"))
        + R"(,{"kind":"local","reply":{"text":"That's the end of the tour."}}])";
}

const std::vector<std::string>& Captions()
{
    static const std::vector<std::string> captions = {
        "These are the pupils of the class. I'll open Amara's report.",
        "Now I'll add a sentence at the end of her English section.",
        "Undo takes the sentence back again.",
        "Help on the toolbar holds the other tutorials.",
        "Thank you for watching.",
    };
    return captions;
}

size_t LoudSamples(const std::vector<std::int16_t>& samples, size_t from, size_t to)
{
    size_t loud = 0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        loud += std::abs(int(samples[i])) > kLoud;
    return loud;
}

class WatchRun : public qm::test::SlatewiseProgramTest {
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
        ASSERT_TRUE(ai.Start(false, error)) << error;
    }

    // Where the frame drawn last put control `name` (two whole frames after asking).
    bool Find(qm::test::SlatewiseRun& run, const std::string& name, Box& box)
    {
        EXPECT_TRUE(run.WaitForFrames(run.Frames() + 3)) << run.StandardError();
        const std::filesystem::path file = home.Root() / "controls.txt";
        EXPECT_EQ(run.Send("@controls " + file.string()), "ok");
        std::string text;
        EXPECT_TRUE(qm::ReadFile(file, text));
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t tab = line.rfind('\t');
            if (tab != std::string::npos && line.substr(0, tab) == name
                && std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &box.x, &box.y, &box.w, &box.h) == 4)
                return true;
        }
        ADD_FAILURE() << name << " isn't drawn; these are:\n" << text;
        return false;
    }

    void ClickOn(qm::test::SlatewiseRun& run, Window window, const std::string& name)
    {
        Box box;
        ASSERT_TRUE(Find(run, name, box));
        qm::test::Click(run, window, box.x + box.w / 2, box.y + box.h / 2);
    }

    std::string Account(const std::string& name) const
    {
        qm::ai::Account account;
        account.name = name;
        account.provider = qm::ai::Provider::local;
        account.model = "m1";
        account.baseUrl = ai.BaseUrl(qm::ai::Provider::local);
        account.modelsChecked = "2999-01-01";
        return "ai_account=" + qm::ai::AccountToJson(account) + "\n";
    }

    SoundServer sound;
    qm::test::AiServer ai;
};

TEST_F(WatchRun, AnAiPresentsTheTourWithTheTeachersAccountAndItsRunPlaysBack)
{
    WriteSettings("theme=1\nanimations=false\nclick_sounds=false\nfit_width=false\ntutorial_voice=test:tones\n"
        + Account("Another account") + Account(kAccount));
    ASSERT_TRUE(ai.Script(Rules()));
    auto run = Start({ "-demo" },
        { { "PULSE_SERVER", sound.Address() }, { "QM_TEST_VOICE", "1" }, { "QM_AI_MODELS_URL", "http://127.0.0.1:1/none" } },
        {}, qm::test::CommandChannel::On);
    const Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    qm::test::RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    ASSERT_EQ(run->Send("@controls on"), "ok");

    // The window, with the tour chosen from its list and the second account from its own.
    ASSERT_EQ(run->Send("window.watch_tutorial"), "ok");
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("watchOpen").Text() == "true"; }));
    ASSERT_NO_FATAL_FAILURE(ClickOn(*run, window, std::string(kWindow) + "/wplan"));
    ASSERT_NO_FATAL_FAILURE(ClickOn(*run, window, "list/A tour of the window"));
    ASSERT_NO_FATAL_FAILURE(ClickOn(*run, window, std::string(kWindow) + "/wacc"));
    ASSERT_NO_FATAL_FAILURE(ClickOn(*run, window, std::string("list/") + kAccount));
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("watchAccount").Text() == "1"; }));
    EXPECT_EQ(run->State().Get("watchPlan").Text(), "0");

    qm::TutorialPlan plan;
    std::string error;
    ASSERT_TRUE(qm::ReadTutorialPlan(qm::BuiltinTutorialPlans().front().text, plan, error)) << error;
    qm::ai::Account account;
    account.name = kAccount;
    account.provider = qm::ai::Provider::local;
    const std::string estimate = qm::WatchEstimateText(plan, account);
    EXPECT_EQ(estimate.rfind("4 steps. Roughly ", 0), 0u) << estimate;
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("watchEstimate").Text() == estimate; }))
        << run->State().Get("watchEstimate").Text();
    qm::test::HoldForFrames(*run);
    qm::test::Screenshot(window, "watch-window");

    // Start: the window closes and the presentation runs to its end, its captions spoken.
    ASSERT_NO_FATAL_FAILURE(ClickOn(*run, window, std::string(kWindow) + "/Start"));
    std::vector<std::pair<std::string, size_t>> captions; // each caption, and the recording's length then
    std::string status;
    ASSERT_TRUE(WaitFor([&] {
        const qm::json::Value state = run->State();
        status = state.Get("status").Text();
        const std::string caption = state.Get("tutorialCaption").Text();
        if (!caption.empty() && (captions.empty() || captions.back().first != caption)) {
            captions.emplace_back(caption, sound.Recorded().size());
            if (captions.size() == 2)
                qm::test::Screenshot(window, "watch-presenting");
        }
        return status.rfind("The AI's tutorial is finished.", 0) == 0 || run->Exited();
    })) << status << "\n" << qm::json::Value::Dump(ai.Log()) << run->StandardError();
    EXPECT_EQ(run->State().Get("watchOpen").Text(), "false");

    std::vector<std::string> shown;
    for (const auto& [caption, at] : captions)
        shown.push_back(caption);
    EXPECT_EQ(shown, Captions());
    EXPECT_NE(run->Send("info.pupil").find("Amara"), std::string::npos);
    EXPECT_EQ(qm::json::Value::Dump(run->State().Get("texts")).find("She reads every evening."), std::string::npos)
        << "undone";
    // Something was heard while the captions showed.
    if (!captions.empty())
        EXPECT_GT(LoudSamples(sound.Recorded(), captions.front().second, sound.Recorded().size()), 0u);

    // The provider was asked six times, the first with the Begin prompt of step 1.
    std::vector<qm::json::Value> asked;
    for (const qm::json::Value& entry : ai.Log().items) {
        if (entry.Get("method").Text() == "POST")
            asked.push_back(entry);
    }
    ASSERT_EQ(asked.size(), 6u) << qm::json::Value::Dump(ai.Log());
    EXPECT_NE(qm::json::Value::Dump(asked[0]).find("Begin. Step 1 of 4: The pupils."), std::string::npos);
    // Each step's check passed: Amara was chosen, the sentence was in her English section.
    for (size_t i = 1; i <= 4; ++i) {
        const std::string sent = qm::json::Value::Dump(asked[i]);
        EXPECT_NE(sent.find("The check passed. "), std::string::npos) << i << ": " << sent;
        EXPECT_EQ(sent.find("couldn't be done"), std::string::npos) << i << ": " << sent;
    }
    EXPECT_NE(qm::json::Value::Dump(asked[4]).find("That was the last step."), std::string::npos);

    // What was shown is a run in the tutorials folder; it plays back without the AI.
    const std::filesystem::path saved = home.ConfigHome() / "Slatewise" / "tutorials" / "A tour of the window (AI).run";
    std::string text;
    ASSERT_TRUE(qm::ReadFile(saved, text)) << saved;
    qm::TutorialRun savedRun;
    ASSERT_TRUE(qm::ParseTutorialRun(text, savedRun, error)) << error;
    EXPECT_EQ(savedRun.title, "A tour of the window (AI)");

    ASSERT_TRUE(ai.Reset());
    const std::string answer = run->Send("tutorial.play file=\"" + saved.string() + "\"");
    ASSERT_EQ(answer.rfind("ok", 0), 0u) << answer;
    std::vector<std::string> replayed;
    ASSERT_TRUE(WaitFor([&] {
        const qm::json::Value state = run->State();
        const std::string caption = state.Get("tutorialCaption").Text();
        if (!caption.empty() && (replayed.empty() || replayed.back() != caption))
            replayed.push_back(caption);
        return state.Get("tutorialPlaying").Text() == "false" && !state.Get("tutorialMessage").Text().empty();
    }));
    EXPECT_EQ(run->State().Get("tutorialMessage").Text(), "Tutorial finished.");
    EXPECT_EQ(replayed, Captions());
    EXPECT_TRUE(ai.Log().items.empty()) << "played back without the AI";
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

}
