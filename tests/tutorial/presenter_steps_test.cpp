// The AI presenter without a window, in the demonstration school, against the stand-in AI
// providers answering in a provider's real wire form: the refusals at the start, answers in
// words only, step_done failing and passing, the turn limit, UI tools that can't be done (a
// missing control, a window an AI may not work), the run saved without what failed and nothing
// saved after Esc, and the key from the credential store or the school, or refused. The
// player's clock advances by a fixed step a frame, so every time is exact.

#include "ai/ai_account.h"
#include "ai/ai_accounts.h"
#include "ai/ai_job.h"
#include "ai/school_ai.h"
#include "app/app.h"
#include "app/frame.h"
#include "commands/param_builders.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "platform/credentials.h"
#include "platform/folders.h"
#include "platform/seal.h"
#include "support/ai_server.h"
#include "support/demo_app.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"
#include "support/wake_host.h"
#include "tutorial/ai_presenter.h"
#include "tutorial/presenter_tools.h"
#include "tutorial/tutorial_run.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace qm;

namespace {

using ai::Provider;
using test::AiServer;
using Texts = std::vector<std::string>;

// [SECTION] Counting and naming

TEST(AiPresenterCounts, EightAnswersAStepThenTheStepIsShownOrSkipped)
{
    // Two blank steps are enough here: the counting looks only at how many steps there are, and
    // the second one shows that each step starts again with its own eight turns.
    TutorialPlan plan;
    plan.steps.resize(2);
    // The limit is the same with and without a recording. Only the word for an abandoned step
    // differs, which tells the caller whether there are recorded events to play in its place.
    for (const bool recording : { true, false }) {
        AiPresenter presenter(plan, recording);
        const AiPresenter::Turn abandoned
            = recording ? AiPresenter::Turn::shownFromRecording : AiPresenter::Turn::skipped;
        // Answers 1 to 7 leave the step running with stepTurns at 7. The eighth gives the step up,
        // so the number a step can use up is 8, not 7.
        for (int turn = 1; turn < 8; ++turn)
            EXPECT_EQ(presenter.CountTurn(), AiPresenter::Turn::goOn) << turn;
        EXPECT_EQ(presenter.stepTurns, 7);
        // Set by hand to show that giving a step up clears the failed checks as well as the turns.
        // If it carried over, the next step would lose its second try before its first check.
        presenter.failedChecks = 1;
        EXPECT_EQ(presenter.CountTurn(), abandoned);
        EXPECT_EQ(presenter.step, 1u);
        EXPECT_EQ(presenter.stepTurns, 0);
        EXPECT_EQ(presenter.failedChecks, 0);
        for (int turn = 1; turn < 8; ++turn)
            (void)presenter.CountTurn();
        EXPECT_EQ(presenter.CountTurn(), abandoned);
        EXPECT_EQ(presenter.step, 2u);
        // Past the last step nothing is counted any more.
        EXPECT_EQ(presenter.CountTurn(), AiPresenter::Turn::allStepsDone);
        // A step equal to the number of steps is the finished state: step isn't an index into
        // plan.steps then, and further calls leave it at 2 rather than counting on.
        EXPECT_EQ(presenter.step, 2u);
        EXPECT_EQ(presenter.stepTurns, 0);
    }
}

// Each character that can't stand in a file name becomes one dash, so the nine in the third title
// give nine dashes. Dots are kept, and "../up" still can't leave the folder, because its slash has
// become a dash: "..-up".
TEST(AiPresenterCounts, TheRunFileNameReplacesWhatAFileNameCantHold)
{
    const struct {
        const char* title;
        const char* file;
    } cases[] = {
        { "A tour of the window (AI)", "A tour of the window (AI).run" },
        { "Notes: a/b (AI)", "Notes- a-b (AI).run" },
        { "\\/:*?<>|\" (AI)", "--------- (AI).run" },
        { "../up (AI)", "..-up (AI).run" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresenterRunFileName(c.title), c.file) << c.title;
}

// The refusal is by the name of a menu item, and a listed item is refused even where its
// neighbours in the same menu are allowed, such as "menu/Zoom in". Controls of panels and
// toolbars, and a name with no slash at all, pass this check.
TEST(AiPresenterCounts, MenuItemsThatReachBeyondATutorialAreRefused)
{
    for (const char* name : { "menu/Test a crash report", "menu/Check for updates...", "menu/Support",
             "menu/More voices...", "menu/AI access...", "menu/Always send", "menu/Command palette",
             "menu/Run a script...", "menu/AI assistant" })
        EXPECT_TRUE(PresenterRefusesControl(name)) << name;
    for (const char* name : { "menu/Zoom in", "Pupils/next", "toolbar/Save", "window:Pupils", "Report/section:English",
             "menu/Test a crash report#2", "noslash" })
        EXPECT_FALSE(PresenterRefusesControl(name)) << name;
}

// [SECTION] Presentations against the stand-in

json::Value Calls(const std::vector<std::pair<std::string, std::string>>& calls, int times = 1)
{
    json::Value list = json::Value::MakeArray();
    for (const auto& [name, arguments] : calls) {
        json::Value args;
        EXPECT_TRUE(json::Parse(arguments, args)) << arguments;
        list.Append(json::Value::MakeObject().Set("name", json::Value::MakeString(name)).Set("arguments", std::move(args)));
    }
    return json::Value::MakeObject()
        .Set("reply", json::Value::MakeObject().Set("tool_calls", std::move(list)))
        .Set("times", json::Value::MakeInteger(times));
}

// A rule for an answer without tool calls. While steps remain, the presenter meets it with a
// prompt to carry on; after the last step it is what lets the presentation finish.
json::Value Words(const std::string& text, int times = 1)
{
    return json::Value::MakeObject()
        .Set("reply", json::Value::MakeObject().Set("text", json::Value::MakeString(text)))
        .Set("times", json::Value::MakeInteger(times));
}

class AiPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This comes before anything that touches a stored key, as Use does further down: with the
        // bus variable unset, keys go to the file in the temporary home and not to the keyring of
        // whoever runs the tests.
        noBus.emplace("DBUS_SESSION_BUS_ADDRESS", nullptr);
        platform::ForgetSealingKeys();
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
        // A process-wide setting, so it would last into the next test; TearDown puts kAiJobWaitMs
        // back.
        SetAiJobWaitMs(2 * test::kWaitLimitMs);
        test::OpenDemoSchool(app, host);
        app.settings.ai_stream = true; // the presenter never streams, whatever the setting
        Use(Provider::local);
        // A question command that counts its runs and answers what `answer` holds.
        cmd::Command ask;
        ask.name = "test.ask";
        ask.title = "Ask";
        ask.help = "Answers the test's text.";
        // A plan's check runs only commands marked as read-only, which is why this one is and the
        // set-up commands below aren't.
        ask.readOnly = true;
        ask.available = cmd::AlwaysAvailable;
        // The handler reads `answer` through the fixture each time it runs, so a test can change
        // what the check sees between two frames without registering the command again.
        ask.handler = [this](const cmd::Args&) -> cmd::Result {
            ++asked;
            return { true, answer };
        };
        app.registry.Add(ask);
        // Set-up commands of a recorded run: one of them reaches outside the program.
        cmd::Command setUp = ask;
        // A copy of test.ask, so it keeps the title, help and availability. Being no longer
        // read-only, it must neither be offered to the AI as a tool nor be run as a check.
        setUp.name = "test.set_up";
        setUp.readOnly = false;
        setUp.handler = [this](const cmd::Args&) -> cmd::Result {
            ++setUps;
            return { true, "" };
        };
        app.registry.Add(setUp);
        setUp.name = "test.files";
        // The one difference that matters between this and test.set_up: a run that comes from a
        // file may not use such a command. A recording that names both should leave setUps at 1
        // and files at 0.
        setUp.usesFiles = true;
        setUp.handler = [this](const cmd::Args&) -> cmd::Result {
            ++files;
            return { true, "" };
        };
        app.registry.Add(setUp);
        Frame();
        Frame();
    }
    void TearDown() override
    {
        app.EndAiPresenter("");
        app.EndTutorial("");
        app.ReleaseAiJobs();
        SetAiJobWaitMs(kAiJobWaitMs);
        uimap::SetRecording(false);
        platform::ForgetSealingKeys();
        noBus.reset();
    }

    // The teacher's one account "Mine" of this kind at `address` (the stand-in's by default),
    // its key stored when `key` isn't empty.
    void Use(Provider kind, const std::string& address = {}, const std::string& key = {})
    {
        ai::Account account;
        account.name = "Mine";
        account.provider = kind;
        account.model = "m1";
        account.baseUrl = address.empty() ? server.BaseUrl(kind) : address;
        // The list is replaced rather than added to, so the account from an earlier call, SetUp's
        // included, is gone and "Mine" means this one.
        app.settings.ai_account = { ai::AccountToJson(account) };
        // Saving and deleting use the same target, worked out from the account. Without a key the
        // stored one is deleted, so a key left by an earlier call for the same account can't make
        // a "no key" case pass. A failed assertion here leaves only this helper, not the test that
        // called it.
        if (!key.empty())
            ASSERT_TRUE(platform::SaveCredential(ai::CredentialTarget(account), key));
        else
            (void)platform::DeleteCredential(ai::CredentialTarget(account));
    }

    void Script(std::vector<json::Value> rules)
    {
        // The order of the rules is the order of the answers: each serves its number of requests
        // and then gives way to the next. A test that counts requests can add up the `times` of
        // its rules, as in 2 + 1 + 1 + 1 = 5.
        json::Value list = json::Value::MakeArray();
        for (json::Value& rule : rules)
            list.Append(std::move(rule));
        ASSERT_TRUE(server.Script(json::Value::Dump(list)));
    }

    void Frame() { DrawFrame(app); }

    ::testing::AssertionResult Start(const std::string& plan, const std::filesystem::path& folder = {})
    {
        // Returning an AssertionResult puts the presenter's own refusal in the failure message
        // when a test writes ASSERT_TRUE(Start(...)).
        std::string error;
        if (!app.StartAiPresenter(plan, folder, "Mine", error))
            return ::testing::AssertionFailure() << error;
        // Each frame is a twentieth of a second to the player, however long it took to draw, so a
        // recorded wait of 0.2 s lasts about 4 frames on a slow computer as on a fast one.
        app.tutorial.fixedStep = 1.0 / 20;
        return ::testing::AssertionSuccess();
    }

    // Frames, each after the request in flight has its answer, until `done` holds or the
    // presentation ends; false when `done` never held.
    bool RunUntil(const std::function<bool()>& done, int frameLimit = 20000)
    {
        // The condition is asked before a frame is drawn, so one that holds already draws nothing,
        // and the test sees the state exactly as the frame that made it true left it. The frame
        // limit stops a presentation that never ends from hanging the tests.
        for (int frame = 0; frame < frameLimit; ++frame) {
            if (done())
                return true;
            if (!app.aiPresentation.presenting)
                return done();
            // The copied pointer keeps the job alive while this waits on it, even if the App lets
            // go of its own. Waiting for the answer before drawing keeps the number of frames
            // independent of how quickly the server replies; a wait that runs out ends the loop
            // with false.
            if (std::shared_ptr<AiJob> job = app.aiPresenterJob)
                if (!host.WaitUntil([&] { return job->finished.load(); }))
                    return false;
            Frame();
        }
        return done();
    }
    // Its condition never holds, so RunUntil returns false both for a presentation that ended and
    // for one that hit the frame limit or a wait that ran out. Looking at `presenting` afterwards
    // tells these apart: true means it really ended.
    bool RunToEnd() { return RunUntil([] { return false; }) || !app.aiPresentation.presenting; }

    // The AI requests the stand-in received (not the model lists the program fetches now and
    // then for its accounts).
    std::vector<json::Value> Requests() const
    {
        // The log is asked for again at each call and a fresh list is returned, so a test that
        // looks at several requests keeps the result in a variable, and a reference into a
        // temporary one must not outlive its statement.
        std::vector<json::Value> requests;
        for (json::Value& entry : server.Log().items)
            if (entry.Get("method").Text() == "POST")
                requests.push_back(std::move(entry));
        return requests;
    }
    // The last message of a request's conversation, and its text.
    static const json::Value& LastMessage(const json::Value& request)
    {
        // The reference points into `request`, which has to outlive it, and the conversation must
        // hold at least one message, as back() of an empty list is undefined.
        return request.Get("body").Get("messages").items.back();
    }
    static std::string LastText(const json::Value& request) { return LastMessage(request).Get("content").Text(); }
    // The texts of the tool results a request carries after its last assistant message.
    static Texts ToolResults(const json::Value& request)
    {
        // A request carries the whole conversation so far, with the results of earlier turns.
        // Clearing at each assistant message leaves those of the latest turn: for assistant, tool
        // A, assistant, tool B the list is just B, in the order of the calls when there are
        // several.
        Texts texts;
        for (const json::Value& message : request.Get("body").Get("messages").items) {
            if (message.Get("role").Text() == "assistant")
                texts.clear();
            else if (message.Get("role").Text() == "tool")
                texts.push_back(message.Get("content").Text());
        }
        return texts;
    }

    std::filesystem::path RunFile(const std::string& title) const
    {
        // The " (AI)" is added here because the presenter adds it to the plan's title: "Practice"
        // is looked for as "Practice (AI).run".
        return platform::SettingsFolder() / "tutorials" / PresenterRunFileName(title + " (AI)");
    }

    // The order of these members matters: they are built from the top down and destroyed from the
    // bottom up, so the temporary home is there before the App that reads its folders, and the
    // server, the ImGui context and the host all outlive the App.
    test::TempHome home;
    std::optional<test::ScopedEnv> noBus; // no session bus: keys are sealed in credentials.dat
    AiServer server;
    test::ImGuiContextScope context;
    test::WakeHost host;
    App app;
    std::string answer = "nothing yet";
    int asked = 0;
    int setUps = 0;
    int files = 0;
};

// Neither step has a check, so a call of step_done passes at once, and there is no fallbackRun, so
// an abandoned step is skipped. The second step has no aim either.
const char* kTwoSteps = R"({"title":"Practice","steps":[{"title":"First","aim":"Do the first thing."},
    {"title":"Second"}]})";

// Every refusal must come back as false with its reason and leave neither the presenter nor the
// player running. The account is found by its exact name, so "mine" doesn't match "Mine", and a
// teacher barred from AI is told the same as if the account didn't exist.
TEST_F(AiPresenterTest, StartRefusesWhatItCantPresent)
{
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::string plan;
        std::string account;
        std::string error;
    } cases[] = {
        { "a school", [&] { app.signedInToSchool = true; }, kTwoSteps, "Mine",
            "AI tutorials are presented in the demonstration school, so they never change reports on the school's "
            "server. Sign out (Help > Sign out), choose Demonstration mode, then start it." },
        { "no steps", [] {}, R"({"title":"Empty","steps":[]})", "Mine", "" },
        { "no such account", [] {}, kTwoSteps, "mine",
            "There's no AI account called \"mine\": add one in View > AI assistants." },
        { "AI barred for this teacher", [&] { app.schoolRecord.details.variables["aidefault"] = "0"; }, kTwoSteps,
            "Mine", "There's no AI account called \"Mine\": add one in View > AI assistants." },
    };
    for (const auto& c : cases) {
        c.arrange();
        std::string error;
        EXPECT_FALSE(app.StartAiPresenter(c.plan, {}, c.account, error)) << c.what;
        if (c.error.empty())
            EXPECT_EQ(error.rfind("The tutorial plan couldn't be read: ", 0), 0u) << error;
        else
            EXPECT_EQ(error, c.error) << c.what;
        EXPECT_FALSE(app.aiPresentation.presenting) << c.what;
        EXPECT_FALSE(app.tutorial.playing) << c.what;
        // Both things a case may have arranged are undone, or the next case could be refused for
        // the reason of the one before it.
        app.signedInToSchool = false;
        app.schoolRecord.details.variables.clear();
    }
    // One at a time.
    ASSERT_TRUE(Start(kTwoSteps));
    std::string error;
    EXPECT_FALSE(app.StartAiPresenter(kTwoSteps, {}, "Mine", error));
    EXPECT_EQ(error, "An AI is presenting a tutorial already.");
    EXPECT_TRUE(app.aiPresentation.presenting);
    // Starting sends nothing by itself. No frame has been drawn since the start, and it is the
    // frames that put the first request on its way.
    EXPECT_TRUE(Requests().empty());
}

// The state that the start sets up is looked at first, before any frame. Frames then run up to the
// first request, whose body shows what the AI may use and what it is told.
TEST_F(AiPresenterTest, StartingPlaysAKeptOpenRunAndOffersTheToolsThenTheFirstStep)
{
    ASSERT_TRUE(Start(kTwoSteps));
    EXPECT_EQ(app.status, "An AI is presenting \"Practice\" with Mine: Esc stops, Space pauses.");
    EXPECT_TRUE(app.tutorial.playing);
    EXPECT_TRUE(app.tutorial.keptOpen);
    EXPECT_EQ(app.tutorial.stepCount, 2);
    EXPECT_EQ(app.tutorial.run.title, "Practice (AI)");
    // Without a recorded run the player starts with one camera event.
    ASSERT_EQ(app.tutorial.run.events.size(), 1u);
    EXPECT_EQ(app.tutorial.run.events[0].kind, TutorialEvent::kCamera);
    EXPECT_EQ(app.tutorial.run.events[0].text, "auto");
    EXPECT_FALSE(app.aiPresentation.presenter->hasRecording);
    EXPECT_TRUE(app.FollowAlongBusy());

    ASSERT_TRUE(RunUntil([&] { return Requests().size() >= 1; }));
    // A copy, because the list that Requests returns is gone at the end of this statement, while
    // `body`, `tools` and `messages` below are references into the request.
    const json::Value first = Requests().front();
    EXPECT_EQ(first.Get("status").Text(), "200") << first.Get("problem").Text();
    const json::Value& body = first.Get("body");
    EXPECT_FALSE(body.Get("stream").Text() == "true");
    // The presenter's ten tools, then the questions of the read level.
    const json::Value& tools = body.Get("tools");
    // An ASSERT rather than an EXPECT, as the loop below reads the first ten entries by index.
    ASSERT_GT(tools.items.size(), 10u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(tools.items[i].Get("function").Get("name").Text(), PresenterTools()[i].name);
    Texts offered;
    for (const json::Value& tool : tools.items)
        offered.push_back(tool.Get("function").Get("name").Text());
    // Commands are offered with an underscore for the dot, so info.pupil is looked for as
    // info_pupil. A search for the dotted name would find nothing and make the two checks for
    // absent tools pass for the wrong reason.
    EXPECT_NE(std::find(offered.begin(), offered.end(), "info_pupil"), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), "pupil_next"), offered.end()) << "nothing that changes things";
    EXPECT_EQ(std::find(offered.begin(), offered.end(), "test_set_up"), offered.end());
    // The system prompt, then "Begin." with the first step, what info.pupil says and the map.
    const json::Value& messages = body.Get("messages");
    ASSERT_EQ(messages.items.size(), 2u);
    // The expected prompt is made by the same functions from the same plan, so this checks that
    // the presenter sends that prompt for this plan, not how it is worded.
    TutorialPlan plan;
    std::string error;
    ASSERT_TRUE(ReadTutorialPlan(kTwoSteps, plan, error));
    EXPECT_EQ(messages.items[0].Get("content").Text(), PresenterSystemPrompt(plan, "Slatewise", kPresenterWindowLayout));
    const std::string begin = messages.items[1].Get("content").Text();
    // Running the question here gives the text the presenter got, since nothing has moved to
    // another pupil in between. The first message carries at most 400 bytes of it.
    const cmd::Result pupil = app.registry.Run("info.pupil", {});
    EXPECT_EQ(begin.rfind("Begin. Step 1 of 2: First.\nAim: Do the first thing.\n\nNow: " + pupil.message.substr(0, 400) + "\n"
                  "\nThe UI map (controls on screen now):\n",
                  0),
        0u)
        << begin;
    EXPECT_NE(begin.find("\nPupils/next\n"), std::string::npos) << begin;
    // The step's chapter was queued for the player.
    EXPECT_EQ(app.tutorial.run.events[1].kind, TutorialEvent::kChapter);
    EXPECT_EQ(app.tutorial.run.events[1].text, "First");
}

// The AI never uses a tool, so both steps run out of turns and are played from the recording. This
// follows the recording from the start, through the prompts, to the saved file, and then plays
// that file.
TEST_F(AiPresenterTest, WordsOnlyEightTimesShowsTheStepFromTheRecordingAndTheRunIsSaved)
{
    // The recorded run in the plan's folder: its set-up, then one chapter a step.
    const std::filesystem::path folder = platform::EnsureFolder(home.Root() / "plans");
    ASSERT_TRUE(WriteFileAtomic(folder / "mine.run",
        "{\"title\":\"Mine\"}\n{\"run\":\"test.files\"}\n{\"run\":\"test.set_up\"}\n"
        "{\"chapter\":\"First\"}\n{\"caption\":\"Recorded first\"}\n{\"wait\":0.2}\n"
        "{\"chapter\":\"Second\"}\n{\"caption\":\"Recorded second\"}\n"));
    // Without a rule the stand-in answers in words.
    ASSERT_TRUE(Start(R"({"title":"Practice","fallbackRun":"mine.run","steps":[{"title":"First","aim":"a"},
        {"title":"Second","aim":"b","shot":"panel:Pupils"}]})",
        folder));
    // The plan's fallbackRun is only a file name; it is found in the folder handed to Start.
    // Having it also puts the whole presentation under the limits of a run from a file, as
    // fromFile shows.
    EXPECT_TRUE(app.aiPresentation.presenter->hasRecording);
    EXPECT_TRUE(app.tutorial.fromFile);
    ASSERT_TRUE(RunToEnd());

    // 8 answers for each step, then the answer to the closing prompt.
    const std::vector<json::Value> requests = Requests();
    ASSERT_EQ(requests.size(), 17u);
    const std::string carryOn = "Carry on with the step using the tools, and call step_done when its aim is met.";
    // Request 0 is the opening "Begin.", and requests 1 to 7 each follow one wordy answer. Request
    // 8 follows the eighth, which used up the step, so it brings the next step instead of the
    // prompt to carry on.
    for (size_t i = 1; i < 8; ++i)
        EXPECT_EQ(LastText(requests[i]), carryOn) << i;
    EXPECT_EQ(LastText(requests[8]).rfind("That step has been shown for you. Step 2 of 2: Second.\nAim: b\n\nThe UI map", 0), 0u)
        << LastText(requests[8]);
    for (size_t i = 9; i < 16; ++i)
        EXPECT_EQ(LastText(requests[i]), carryOn) << i;
    EXPECT_EQ(LastText(requests[16]),
        "That was the last step. Close with one short say() thanking the viewer, then stop calling tools.");

    // The set-up ran with a file's limits; each abandoned step's recorded events were played.
    EXPECT_EQ(setUps, 1);
    EXPECT_EQ(files, 0);
    EXPECT_FALSE(app.aiPresentation.presenting);
    EXPECT_FALSE(app.tutorial.playing);
    EXPECT_EQ(app.tutorial.closingMessage, "The AI's tutorial is finished.");
    // The status is the closing message with figures in brackets after it. Only its beginning and
    // end are compared, so the figures themselves aren't fixed by this test.
    EXPECT_EQ(app.status.rfind("The AI's tutorial is finished. (", 0), 0u) << app.status;
    EXPECT_TRUE(app.status.ends_with(" out).")) << app.status;

    std::string text;
    ASSERT_TRUE(ReadFile(RunFile("Practice"), text));
    TutorialRun saved;
    std::string error;
    ASSERT_TRUE(ParseTutorialRun(text, saved, error)) << error;
    EXPECT_EQ(saved.title, "Practice (AI)");
    Texts shown;
    // Each event becomes its kind's number and its text, with a run event's words taken from
    // `command`. The numbers are those of the enum, so reordering it changes this list: 9 is the
    // run, 1 a chapter, 2 a caption, 11 the wait, and 12 the camera shot that the plan gives its
    // second step.
    for (const TutorialEvent& event : saved.events)
        shown.push_back(std::to_string(int(event.kind)) + ":" + (event.kind == TutorialEvent::kRun ? event.command : event.text));
    EXPECT_EQ(shown,
        (Texts { "9:test.set_up", "1:First", "2:Recorded first", "11:", "1:Second", "12:panel:Pupils",
            "2:Recorded second" }));
    // The command a file's run may not run was left out, as it couldn't be done; replayed from
    // its file, the run keeps a file's limits.
    EXPECT_TRUE(app.registry.Run("tutorial.play", { { "file", RunFile("Practice").string() } }).ok);
    EXPECT_TRUE(app.tutorial.fromFile);
}

// Follows four checks through two steps: the first step fails twice and is left, the second fails
// once and then passes. There is no recording, so the AI is told "Moving on." and nothing is shown
// in the step's place.
TEST_F(AiPresenterTest, AFailingCheckGetsOneMoreTryThenTheStepIsSkipped)
{
    // 199 bytes and a two-byte character: the quote stops before it rather than inside it.
    answer = std::string(199, 'x') + "\xC3\xA9" + "tail";
    Script({ Calls({ { "step_done", "{}" } }, 2), Calls({ { "step_done", "{}" } }), Calls({ { "step_done", "{}" } }),
        Words("Bye.") });
    ASSERT_TRUE(Start(R"({"title":"Checks","steps":[
        {"title":"First","check":{"command":"test.ask","contains":"ann"}},
        {"title":"Second","check":{"command":"test.ask","contains":"yes"}}]})"));
    // The second step's check gets a longer answer, quoted up to 200 bytes; once it has failed
    // the answer will pass.
    const AiPresenter& presenter = *app.aiPresentation.presenter;
    // The answer is changed between two frames, when the step has just moved on and its check
    // hasn't run yet. A change any later could let the first step's answer reach the second step's
    // check.
    ASSERT_TRUE(RunUntil([&] { return presenter.step == 1; }));
    answer = std::string(250, 'y');
    ASSERT_TRUE(RunUntil([&] { return presenter.step == 1 && presenter.failedChecks == 1; }));
    // The plan asks for "yes" in small letters and this answer begins with "Yes", so the check
    // passes only because it ignores case.
    answer = "Yes, it is.";
    ASSERT_TRUE(RunToEnd());
    const std::vector<json::Value> requests = Requests();
    ASSERT_EQ(requests.size(), 5u);
    const std::string quoted = std::string(199, 'x');
    EXPECT_EQ(ToolResults(requests[1]),
        Texts { "The check didn't pass (test.ask said: \"" + quoted
            + "\"; it should contain \"ann\"). Try once more, then call step_done." });
    ASSERT_EQ(ToolResults(requests[2]).size(), 1u);
    EXPECT_EQ(ToolResults(requests[2])[0].rfind("Moving on. Step 2 of 2: Second.\nIt's checked with test.ask, whose "
                                                "answer should contain \"yes\".\n\nThe UI map (controls on screen now):\n",
                  0),
        0u)
        << ToolResults(requests[2])[0];
    // The next step has its own second try, and then passes.
    EXPECT_EQ(ToolResults(requests[3]),
        Texts { "The check didn't pass (test.ask said: \"" + std::string(200, 'y')
            + "\"; it should contain \"yes\"). Try once more, then call step_done." });
    EXPECT_EQ(ToolResults(requests[4]),
        Texts { "The check passed. That was the last step. Close with one short say() thanking the viewer, then stop "
                "calling tools." });
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(app.tutorial.closingMessage, "The AI's tutorial is finished.");
}

// The first step ends by its turns and the other two by checks that can't be run. Such a check
// counts as failed, with the reason in place of an answer, so it gets the same second try and is
// then given up.
TEST_F(AiPresenterTest, TooManyToolTurnsNoteTheStepShownAndChecksRunOnlyAvailableQuestions)
{
    // A question that isn't available now, and a command that changes things: neither runs.
    cmd::Command closed;
    closed.name = "test.closed";
    closed.title = "Closed";
    closed.help = "Never available.";
    closed.readOnly = true;
    // An unavailable command answers with its reason, which the AI should see word for word after
    // the command's title: "Closed isn't available now: no class is open".
    closed.available = [] { return std::string("no class is open"); };
    closed.handler = [this](const cmd::Args&) -> cmd::Result {
        ++asked;
        return { true, "" };
    };
    app.registry.Add(closed);
    // A recording with one chapter for three steps.
    const std::filesystem::path folder = platform::EnsureFolder(home.Root() / "plans");
    ASSERT_TRUE(WriteFileAtomic(folder / "short.run",
        "{\"title\":\"Short\"}\n{\"chapter\":\"One\"}\n{\"caption\":\"Recorded one\"}\n"));
    // Eight listings use up the first step, two step_done calls go to each of the other steps, and
    // the words end it: 8 + 4 + 1 = 13 requests.
    Script({ Calls({ { "ui_controls", "{}" } }, 8), Calls({ { "step_done", "{}" } }, 4), Words("Bye.") });
    ASSERT_TRUE(Start(R"({"title":"Short","fallbackRun":"short.run","steps":[{"title":"One"},
        {"title":"Two","check":{"command":"test.closed"}},{"title":"Three","check":{"command":"test.set_up"}}]})",
        folder));
    ASSERT_TRUE(RunToEnd());
    const std::vector<json::Value> requests = Requests();
    ASSERT_EQ(requests.size(), 13u);
    // The eighth answer with tools used up the first step's turns.
    const Texts eighth = ToolResults(requests[8]);
    ASSERT_EQ(eighth.size(), 1u);
    // The note is added to the result of the eighth call, since that call still needs its answer.
    // What stands before it has to equal the first listing, as nothing on the screen has changed
    // since.
    const std::string note = " (That step took too many turns, so it has been shown for you. Step 2 of 3: Two.\n"
                             "It's checked with test.closed.\n\nThe UI map (controls on screen now):\n";
    const size_t at = eighth[0].find(note);
    ASSERT_NE(at, std::string::npos) << eighth[0];
    EXPECT_TRUE(eighth[0].ends_with(")"));
    EXPECT_EQ(eighth[0].substr(0, at), ToolResults(requests[1])[0]) << "the listing, then the note";
    EXPECT_EQ(ToolResults(requests[9]),
        Texts { "The check didn't pass (test.closed said: \"Closed isn't available now: no class is open\"). Try once "
                "more, then call step_done." });
    // Given up with a recording that has nothing for it: the AI is told all the same.
    ASSERT_EQ(ToolResults(requests[10]).size(), 1u);
    EXPECT_EQ(ToolResults(requests[10])[0].rfind(
                  "That step is being shown from the recorded tutorial instead. Step 3 of 3: Three.\n", 0),
        0u);
    EXPECT_EQ(ToolResults(requests[11]),
        Texts { "The check didn't pass (test.set_up said: \"test.set_up isn't a question command, so it can't check "
                "anything\"). Try once more, then call step_done." });
    EXPECT_EQ(ToolResults(requests[12])[0].rfind("That step is being shown from the recorded tutorial instead. That "
                                                  "was the last step.",
                  0),
        0u);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(setUps, 0);
    // The first step's recorded events were played; there were none for the others.
    Texts captions;
    // This reads the player's run, not a saved file. "One" appears once although both the plan and
    // the recording have that chapter, so showing a step from the recording doesn't announce it
    // twice.
    for (const TutorialEvent& event : app.tutorial.run.events)
        if (event.kind == TutorialEvent::kCaption || event.kind == TutorialEvent::kChapter)
            captions.push_back(event.text);
    EXPECT_EQ(captions, (Texts { "One", "Recorded one", "Two", "Three" }));
}

// The steps alone don't stop this AI: without a recording, eight turns each put both behind it
// after 16 answers, and from then on turns are no longer counted against a step. Only the limit of
// 80 on the whole presentation ends it, and the script has answers to spare so that it can't run
// dry first.
TEST_F(AiPresenterTest, TheEightyFirstRequestIsNeverSent)
{
    Script({ Calls({ { "ui_controls", "{}" } }, 200) });
    ASSERT_TRUE(Start(kTwoSteps));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Requests().size(), 80u);
    EXPECT_FALSE(app.aiPresentation.presenting);
    EXPECT_EQ(app.aiPresentation.turns, 80);
    EXPECT_EQ(app.tutorial.closingMessage, "The AI used all its turns (80), so the tutorial stopped.");
    EXPECT_EQ(app.status.rfind("The AI used all its turns (80), so the tutorial stopped. (", 0), 0u) << app.status;
    EXPECT_FALSE(std::filesystem::exists(RunFile("Practice"))) << "only a finished presentation is saved";
}

// One answer makes eight calls, good and bad mixed. Each gets its own result in the order of the
// calls, and a failed one doesn't stop those after it.
TEST_F(AiPresenterTest, UiToolsPlayAndWhatCantBeDoneGoesBackToTheAiAndIsNotSaved)
{
    // The window has to be open so that its button is on screen; otherwise the call would fail as
    // a missing control and the rule about barred windows would go untested.
    app.voicesWindow.open = true; // a window an AI may not work
    Script({ Calls({ { "say", R"({"text":"The next pupil."})" }, { "ui_click", R"({"control":"Pupils/next"})" },
        { "ui_click", R"({"control":"Nowhere/button"})" }, { "camera", R"({"shot":"Wide"})" },
        { "ui_click", R"({"control":"More voices/Add an account..."})" }, { "info_pupil", "{}" },
        { "pupil_next", "{}" }, { "ui_key", R"({"keys":"ctrl+shift+p"})" } }),
        Calls({ { "step_done", "{}" } }), Calls({ { "step_done", "{}" } }), Calls({ { "say", R"({"text":"Thank you."})" } }),
        Words("Done.") });
    ASSERT_TRUE(Start(R"({"title":"Notes: a/b","steps":[{"title":"Next pupil"},{"title":"Look"}]})"));
    // Kept to tell the two ways of moving on apart: the click on Pupils/next should count and the
    // pupil_next call shouldn't, so the difference at the end is 1 and not 2.
    const int before = app.currentPupil;
    ASSERT_TRUE(RunToEnd());

    const std::vector<json::Value> requests = Requests();
    ASSERT_EQ(requests.size(), 5u);
    const Texts results = ToolResults(requests[1]);
    ASSERT_EQ(results.size(), 8u);
    EXPECT_EQ(results[0], "Done.");
    EXPECT_EQ(results[1], "Done.");
    EXPECT_EQ(results[2],
        "Error: That couldn't be done: the control \"Nowhere/button\" isn't on screen (the program may have changed). "
        "(ui_controls lists what's on screen now).");
    EXPECT_EQ(results[3], "Error: the shot is wide, panel:<name>, control:<name>, follow or auto");
    EXPECT_EQ(results[4],
        "Error: That couldn't be done: the control \"More voices/Add an account...\" is one an AI may not use (updates, "
        "support, crash reports, voice accounts and settings are left to the teacher). (ui_controls lists what's on "
        "screen now).");
    EXPECT_EQ(results[5].rfind("Error: ", 0), std::string::npos) << results[5];
    EXPECT_EQ(results[6].rfind("Error: ", 0), 0u) << "a command that changes things isn't run: " << results[6];
    EXPECT_EQ(results[7], "Error: \"ctrl+shift+p\" opens the command palette, which an AI may not use");
    EXPECT_EQ(app.currentPupil, before + 1) << "one click of Pupils/next, and no command";
    EXPECT_FALSE(app.voicesWindow.adding);
    EXPECT_EQ(ToolResults(requests[2])[0].rfind("The check passed. Step 2 of 2: Look.\n", 0), 0u);
    EXPECT_EQ(ToolResults(requests[3])[0].rfind("The check passed. That was the last step.", 0), 0u);
    EXPECT_EQ(ToolResults(requests[4]), Texts { "Done." }) << "the closing say";

    // Saved under the title with "-" for the slash and the colon, without what failed.
    std::string text;
    ASSERT_TRUE(ReadFile(RunFile("Notes: a/b"), text));
    EXPECT_TRUE(RunFile("Notes: a/b").filename() == "Notes- a-b (AI).run");
    TutorialRun saved;
    std::string error;
    ASSERT_TRUE(ParseTutorialRun(text, saved, error)) << error;
    Texts shown;
    for (const TutorialEvent& event : saved.events)
        shown.push_back(std::to_string(int(event.kind)) + ":" + event.text + event.target);
    // The camera event comes first because there is no recording. The refused shot, the two
    // refused clicks and the key are absent, so replaying the file can't stop at them; the
    // question the AI asked leaves no event either.
    EXPECT_EQ(shown,
        (Texts { "12:auto", "1:Next pupil", "2:The next pupil.", "5:Pupils/next", "1:Look", "2:Thank you." }));
}

// The stop comes while a caption is showing and the script still has plenty of answers, so only
// the key can have ended the presentation.
TEST_F(AiPresenterTest, EscStopsWithoutTheFinishedMessageAndSavesNothing)
{
    Script({ Calls({ { "say", R"({"text":"Watch this."})" } }), Words("Done.", 40) });
    ASSERT_TRUE(Start(kTwoSteps));
    ASSERT_TRUE(RunUntil([&] { return app.tutorial.caption == "Watch this."; }));
    EXPECT_TRUE(app.HandleTutorialInput(2, 0, 0, 27));
    // The presenter is looked at only after one more frame, in which it can follow the player that
    // the key has just stopped.
    Frame();
    EXPECT_FALSE(app.aiPresentation.presenting);
    EXPECT_FALSE(app.aiPresenterJob);
    EXPECT_EQ(app.tutorial.closingMessage, "Tutorial stopped.");
    EXPECT_NE(app.status.find("Tutorial stopped."), std::string::npos) << app.status;
    const size_t sent = Requests().size();
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ(Requests().size(), sent) << "nothing more is asked";
    EXPECT_FALSE(std::filesystem::exists(RunFile("Practice")));
    // The next presentation starts afresh.
    ASSERT_TRUE(Start(kTwoSteps));
    EXPECT_EQ(app.aiPresentation.turns, 0);
}

// The answer arrives while the player is paused and has to wait there, neither taken up nor lost,
// until the player goes on.
TEST_F(AiPresenterTest, WhileThePlayerIsPausedNothingMovesOn)
{
    ASSERT_TRUE(Start(kTwoSteps));
    // A turn is counted when its request goes out, so at 1 the answer may still be on its way.
    // RunUntil returns before drawing the frame that would take it, which leaves it waiting when
    // the pause begins.
    ASSERT_TRUE(RunUntil([&] { return app.aiPresentation.turns == 1; }));
    std::shared_ptr<AiJob> job = app.aiPresenterJob;
    ASSERT_TRUE(job);
    ASSERT_TRUE(host.WaitUntil([&] { return job->finished.load(); }));
    EXPECT_TRUE(app.HandleTutorialInput(2, 0, 0, 32)); // Space
    ASSERT_TRUE(app.tutorial.paused);
    for (int i = 0; i < 20; ++i)
        Frame();
    // Holding `job` since before the pause makes this comparison sound: a new job couldn't be
    // given the same address while the old one is alive.
    EXPECT_EQ(app.aiPresenterJob, job) << "the answer waits";
    EXPECT_EQ(app.aiPresentation.turns, 1);
    EXPECT_TRUE(app.aiPresentation.presenting);
    app.ResumeTutorial();
    ASSERT_TRUE(RunUntil([&] { return app.aiPresentation.turns == 2; }));
    EXPECT_EQ(app.aiPresentation.presenter->stepTurns, 1);
}

// A missing key or a barred address isn't refused at the start: StartAiPresenter returns true, and
// the presentation ends with the reason before any request is sent. The school's case takes
// provider, address and scrambled key from the school's variables, although the teacher's own
// account is still in the settings.
TEST_F(AiPresenterTest, TheKeyComesFromTheCredentialStoreOrTheSchoolAndGoesInClearOnlyToThisComputer)
{
    const struct {
        const char* what;
        Provider kind;
        std::string address;
        std::string key;
        std::string account;
        std::map<std::string, std::string> school;
        // A "?" means that the request must not go and that the expected wording is taken from
        // CheckKeyAddress, so the text isn't written out twice.
        std::string ended; // empty: the request went
    } cases[] = {
        { "stored key", Provider::anthropic, "", AiServer::KeyOf(Provider::anthropic), "Mine", {}, "" },
        { "no key", Provider::anthropic, "", "", "Mine", {}, "There's no key for Mine: store one in View > AI assistants." },
        { "plain http elsewhere", Provider::openai, "http://192.0.2.1/v1", "sk-never-sent", "Mine", {}, "?" },
        { "the school's account", Provider::local, "", "", "School AI",
            { { "aiprovider", "google" }, { "aiurl", server.BaseUrl(Provider::google) },
                { "aikey", ai::ScrambleSchoolKey(AiServer::KeyOf(Provider::google), "") } },
            "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(server.Reset());
        // A case whose request went leaves its presentation running, and a second one can't start
        // beside it.
        app.EndAiPresenter("");
        Use(c.kind, c.address, c.key);
        app.schoolRecord.details.variables = c.school;
        std::string error;
        ASSERT_TRUE(app.StartAiPresenter(kTwoSteps, {}, c.account, error)) << error;
        app.tutorial.fixedStep = 1.0 / 20;
        ASSERT_TRUE(RunUntil([&] { return app.aiPresentation.turns >= 1 || !app.aiPresentation.presenting; }));
        if (c.ended.empty()) {
            std::shared_ptr<AiJob> job = app.aiPresenterJob;
            ASSERT_TRUE(job);
            ASSERT_TRUE(host.WaitUntil([&] { return job->finished.load(); }));
            // Exactly one, because no frame is drawn after the answer has arrived, so the
            // presenter can't take it up and ask again.
            ASSERT_EQ(Requests().size(), 1u);
            EXPECT_EQ(Requests()[0].Get("key_ok").Text(), "true");
            EXPECT_EQ(Requests()[0].Get("status").Text(), "200") << Requests()[0].Get("problem").Text();
            continue;
        }
        EXPECT_TRUE(Requests().empty());
        EXPECT_FALSE(app.aiPresentation.presenting);
        std::string refusal;
        ai::Account account;
        ASSERT_TRUE(ai::AccountFromJson(app.settings.ai_account[0], account));
        // The missing key passes this check, as its address is fine; only the plain http case
        // fails it and fills in the refusal.
        EXPECT_EQ(ai::CheckKeyAddress(account, &refusal), c.ended != "?");
        const std::string expected = c.ended == "?" ? refusal : c.ended;
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(app.tutorial.closingMessage, expected);
    }
    app.schoolRecord.details.variables.clear();
}

// An error from the provider ends the whole presentation rather than using up a turn of the step.
// Only the beginning of the message is compared, and as the presentation didn't finish, no run is
// saved.
TEST_F(AiPresenterTest, AFailedAnswerEndsThePresentationWithTheProvidersError)
{
    Script({ json::Value::MakeObject()
            .Set("status", json::Value::MakeInteger(500))
            .Set("message", json::Value::MakeString("The stand-in broke.")) });
    ASSERT_TRUE(Start(kTwoSteps));
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(app.aiPresentation.presenting);
    EXPECT_EQ(app.tutorial.closingMessage.rfind("The AI couldn't go on: ", 0), 0u) << app.tutorial.closingMessage;
    EXPECT_FALSE(std::filesystem::exists(RunFile("Practice")));
}

}
