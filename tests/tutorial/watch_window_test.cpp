// Watching an AI present a tutorial, headless: the estimate as a table, tutorial.watch's and
// window.watch_tutorial's rules and messages as a table, and the window drawn in the
// program's own frames in the demonstration school, clicked by its controls' names. The AI
// account is a stand-in "local" one on a loopback port where nothing listens: no test here
// waits for an answer, and a presentation that starts is ended at once.

#include "ai/ai_account.h"
#include "app/app.h"
#include "app/frame.h"
#include "app/imgui_compat.h"
#include "commands/param_builders.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "support/demo_app.h"
#include "support/mapped_click.h"
#include "support/temp_home.h"
#include "support/window_frames.h"
#include "tutorial/presenter_tools.h"
#include "tutorial/tutorial_plan.h"
#include "tutorial/uimap.h"
#include "tutorial/watch_window.h"

#include "../app/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qm;

namespace {

// [SECTION] The estimate

TEST(WatchEstimate, FiveRequestsAStepOfThePromptAndAGrowingConversation)
{
    // The expected input is 5 × (steps × (promptBytes / 4 rounded up + 3020) + 2750 × steps ×
    // (steps − 1) / 2). The last term is the growth: step n carries n − 1 earlier steps, so twelve
    // steps give 0 + 1 + … + 11 = 66 and four give 6. The output is 750 a step whatever the
    // prompt's length. A change to any of these figures in the estimate has to be made here too.
    const struct {
        size_t promptBytes;
        size_t steps;
        std::int64_t in;
        std::int64_t out;
    } cases[] = {
        { 4000, 4, 162900, 3000 },       // 5 × (4 × 4020 + 2750 × 6)
        { 0, 0, 0, 0 },
        { 0, 1, 15100, 750 },            // 5 × 3020: no growth in the first step
        { 1, 1, 15105, 750 },            // a byte is a whole token: the quarter is rounded up
        { 4001, 1, 20105, 750 },         // 5 × (1001 + 3020)
        { 4004, 2, 5 * (2 * 4021 + 2750), 1500 },
        { 10000, 12, 5 * (12 * 5520 + 2750 * 66), 9000 },
    };
    for (const auto& c : cases) {
        const ai::Usage usage = EstimatePresentationUsage(c.promptBytes, c.steps);
        EXPECT_EQ(usage.tokensIn, c.in) << c.promptBytes << " bytes, " << c.steps << " steps";
        EXPECT_EQ(usage.tokensOut, c.out) << c.promptBytes << " bytes, " << c.steps << " steps";
    }
}

TEST(WatchEstimate, APlansEstimateTakesThePresentersSystemPrompt)
{
    TutorialPlan plan;
    std::string error;
    ASSERT_TRUE(ReadTutorialPlan(BuiltinTutorialPlans().front().text, plan, error)) << error;
    // The overload that takes a plan must measure the same prompt, with this program name and this
    // layout text. Its result is compared with the byte-count overload, which the table above
    // pins, so no figures are repeated here.
    const size_t bytes = PresenterSystemPrompt(plan, "Slatewise", kPresenterWindowLayout).size();
    const ai::Usage expected = EstimatePresentationUsage(bytes, plan.steps.size());
    const ai::Usage usage = EstimatePresentationUsage(plan);
    EXPECT_EQ(usage.tokensIn, expected.tokensIn);
    EXPECT_EQ(usage.tokensOut, expected.tokensOut);

    ai::Account account;
    account.name = "Mine";
    account.provider = ai::Provider::local;
    // The counts go through CountText on both sides, so this pins the sentence and the order of
    // its parts, not how a number is written.
    EXPECT_EQ(WatchEstimateText(plan, account), std::to_string(plan.steps.size()) + " steps. Roughly "
            + ai::CountText(expected.tokensIn) + " in, " + ai::CountText(expected.tokensOut)
            + " out with Mine; it uses your own account.");
}

// [SECTION] The commands and the window

constexpr const char* kAccountName = "Stand-in local";

// Each test gets its own App on the demonstration school with one account already in the settings.
// Tests run commands through the registry or click controls by their mapped names, and Frame
// carries both into the window. The home is declared before the app, so it's set up first and is
// still there while the app is destroyed.
class WatchTutorial : public ::testing::Test {
protected:
    void SetUp() override
    {
        qm::test::OpenDemoSchool(app, host);
        // Controls are found by name through uimap, so recording must be on before the first frame
        // whose controls a test looks up.
        uimap::SetRecording(true);
        AddAccount(kAccountName);
        Frame();
        Frame();
    }
    void TearDown() override
    {
        // A test may leave a presentation going, so it's ended here. Recording is switched off
        // because it isn't a member of the fixture and would otherwise stay on for the next test.
        app.EndAiPresenter("");
        uimap::SetRecording(false);
    }

    void AddAccount(const std::string& name)
    {
        ai::Account account;
        account.name = name;
        account.provider = ai::Provider::local;
        account.model = "m1";
        account.baseUrl = "http://127.0.0.1:1/v1"; // nothing listens there
        account.modelsChecked = "2999-01-01";
        // Accounts are kept as JSON text in the order they were added. SetUp's account is
        // therefore index 0 and the next one a test adds is index 1, which is what
        // watchWindow.account counts.
        app.settings.ai_account.push_back(ai::AccountToJson(account));
    }

    void Frame()
    {
        // The position is set again before every frame from the member that the click helpers are
        // handed, so moving `mouse` is enough to move ImGui's pointer.
        ImGui::GetIO().MousePos = mouse;
        DrawFrame(app);
    }
    bool Click(const std::string& label)
    {
        const auto frame = [&] { Frame(); };
        // True means that the control was found and clicked, not that it did anything: a greyed
        // Start gives true as well. Tests must check the app's state afterwards.
        return test::ClickMapped(std::string(kWindow) + "/" + label, mouse, frame);
    }
    void Press(ui::Key key)
    {
        // The press and the release each get a frame of their own, so ImGui sees the key go down
        // and it isn't still held when the next step begins.
        ui::AddKeyEvent(key, true);
        Frame();
        ui::AddKeyEvent(key, false);
        Frame();
    }
    // A plan file in the tutorials folder.
    std::filesystem::path WritePlan(const std::string& fileName, const std::string& text)
    {
        // This is the folder whose plans ListTutorialPlans adds after the built-in ones, so a file
        // written here also appears in the window's list.
        const std::filesystem::path folder = platform::SettingsFolder() / "tutorials";
        std::filesystem::create_directories(folder);
        const std::filesystem::path path = folder / fileName;
        EXPECT_TRUE(WriteFileAtomic(path, text));
        return path;
    }
    // The window opened by its command and drawn until it stands in its place.
    void Open()
    {
        ASSERT_TRUE(app.registry.Run("window.watch_tutorial", {}).ok);
        for (int i = 0; i < 4; ++i)
            Frame();
        // A fatal assertion leaves this helper but not the test that called it, so callers wrap
        // Open in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(uimap::Find(std::string(kWindow) + "/Start")) << uimap::ListText();
    }

    // This is the title as uimap names it. ImGui's own name for the window has "###tutorialwatch"
    // after it, so looking the window up in ImGui needs the longer string.
    static constexpr const char* kWindow = "Watch an AI present a tutorial";
    test::TempHome home;
    test::ImGuiContextScope context;
    test::TestHost host;
    App app;
    // Starts outside the display, so no control is hovered until a test moves it.
    ImVec2 mouse { -100, -100 };
};

TEST_F(WatchTutorial, CommandsNameTheirPlanFileAndAccount)
{
    const std::filesystem::path folder = home.Root() / "plans";
    std::filesystem::create_directories(folder);
    const std::string planFile = (folder / "mine.tutorial").string();
    ASSERT_TRUE(WriteFileAtomic(folder / "mine.tutorial", BuiltinTutorialPlans().front().text));
    // Getting this message shows that the plan was found, since a missing plan is reported first.
    // An account that doesn't exist lets the table test plan lookup without starting a
    // presentation.
    const std::string noAccount = "There's no AI account called \"Nobody\": add one in View > AI assistants.";
    const struct {
        const char* command;
        cmd::SettingMap settings;
        bool ok;
        std::string message;
    } cases[] = {
        { "tutorial.watch", { { "name", "Tour" } }, false, "There's no built-in tutorial plan called \"Tour\"." },
        { "tutorial.watch", { { "name", "nonesuch" } }, false, "There's no built-in tutorial plan called \"nonesuch\"." },
        // A file given, even empty, is what is asked for.
        { "tutorial.watch", { { "file", "" }, { "name", "tour" } }, false, "That file couldn't be read." },
        { "tutorial.watch", { { "file", (folder / "missing.tutorial").string() } }, false, "That file couldn't be read." },
        { "tutorial.watch", { { "file", folder.string() } }, false, "That file couldn't be read." },
        // Found plans reach the presenter, which names the account it was given.
        { "tutorial.watch", { { "name", "tour" }, { "account", "Nobody" } }, false, noAccount },
        { "tutorial.watch", { { "name", "A tour of the window" }, { "account", "Nobody" } }, false, noAccount },
        { "tutorial.watch", { { "file", planFile }, { "account", "Nobody" } }, false, noAccount },
        { "tutorial.watch", { { "account", "Nobody" } }, false, noAccount },
        // The account's name is matched exactly.
        { "tutorial.watch", { { "account", "stand-in local" } }, false,
            "There's no AI account called \"stand-in local\": add one in View > AI assistants." },
    };
    for (const auto& c : cases) {
        const cmd::Result result = app.registry.Run(c.command, c.settings);
        EXPECT_EQ(result.ok, c.ok) << c.command << " " << ::testing::PrintToString(c.settings);
        EXPECT_EQ(result.message, c.message) << c.command << " " << ::testing::PrintToString(c.settings);
        EXPECT_FALSE(app.aiPresentation.presenting);
    }
}

TEST_F(WatchTutorial, WithoutSettingsTheTourIsPresentedWithTheAssistantsAccountElseTheFirstUsable)
{
    AddAccount("Second");
    const std::string tour = "An AI is presenting \"A tour of the window\" with ";
    // The assistant's account comes first, even when it has gone since.
    app.assistant.account = "Gone";
    cmd::Result result = app.registry.Run("tutorial.watch", {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "There's no AI account called \"Gone\": add one in View > AI assistants.");

    app.assistant.account = "Second";
    result = app.registry.Run("tutorial.watch", {});
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(app.aiPresentation.presenting);
    EXPECT_EQ(app.status, tour + "Second: Esc stops, Space pauses.");
    // One at a time.
    result = app.registry.Run("tutorial.watch", {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "An AI is presenting a tutorial already.");
    // Both the presenter and the tutorial are ended, or the next tutorial.watch would be refused
    // like the one above.
    app.EndAiPresenter("");
    app.EndTutorial("");

    // With no account named for the assistant, the choice falls to the first in the settings,
    // which is SetUp's and not "Second".
    app.assistant.account.clear();
    result = app.registry.Run("tutorial.watch", {});
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(app.status, tour + kAccountName + ": Esc stops, Space pauses.");
}

TEST_F(WatchTutorial, InASchoolTheWindowIsRefusedAndThePresenterSaysWhy)
{
    // Setting the flag is enough for these rules; no school is opened.
    app.signedInToSchool = true;
    const cmd::Result window = app.registry.Run("window.watch_tutorial", {});
    EXPECT_FALSE(window.ok);
    EXPECT_EQ(window.message, "AI tutorials are presented in the demonstration school.");
    EXPECT_FALSE(app.watchWindow.open);
    const cmd::Result watch = app.registry.Run("tutorial.watch", {});
    EXPECT_FALSE(watch.ok);
    EXPECT_EQ(watch.message.rfind("AI tutorials are presented in the demonstration school, so they never change", 0), 0u)
        << watch.message;
    EXPECT_FALSE(app.aiPresentation.presenting);

    // Already open when the school is: Start can't be pressed.
    app.watchWindow.open = true;
    for (int i = 0; i < 4; ++i)
        Frame();
    ASSERT_TRUE(Click("Start")) << uimap::ListText();
    EXPECT_TRUE(app.watchWindow.open);
    EXPECT_FALSE(app.aiPresentation.presenting);
}

TEST_F(WatchTutorial, StartPresentsTheChosenPlanWithTheChosenAccountAndCloses)
{
    AddAccount("Second");
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(app.watchWindow.plan, 0);
    EXPECT_EQ(app.watchWindow.account, 0);
    // The account's list, then its second entry.
    ASSERT_TRUE(Click("wacc")) << uimap::ListText();
    const auto frame = [&] { Frame(); };
    // The list's entry is looked up by its bare name; Click would put the window's title in front
    // of it.
    ASSERT_TRUE(test::ClickMapped("Second", mouse, frame)) << uimap::ListText();
    EXPECT_EQ(app.watchWindow.account, 1);
    ASSERT_TRUE(Click("Start"));
    EXPECT_TRUE(app.aiPresentation.presenting);
    EXPECT_FALSE(app.watchWindow.open);
    EXPECT_EQ(app.aiPresentation.accountName, "Second");
    EXPECT_EQ(app.aiPresentation.planTitle, "A tour of the window");
    app.EndAiPresenter("");
    app.EndTutorial("");
    uimap::SetRecording(true); // the end of a run stopped it
    Frame();

    // Opened again: the choices are as they were, and it is centred again.
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(app.watchWindow.account, 1);
    const auto start = uimap::Find(std::string(kWindow) + "/Start");
    ASSERT_TRUE(start);
    const ImGuiWindow* window = ImGui::FindWindowByName("Watch an AI present a tutorial###tutorialwatch");
    ASSERT_NE(window, nullptr);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    EXPECT_NEAR(window->Pos.x + window->Size.x / 2, display.x / 2, 1.0f);
    EXPECT_NEAR(window->Pos.y + window->Size.y / 2, display.y / 2, 1.0f);
    // The width is 560 pixels, or 95% of the display where that is less, which is the case below
    // about 589 pixels.
    EXPECT_NEAR(window->Size.x, std::min(560.0f, display.x * 0.95f), 1.0f);
    // Start and Cancel are one width, flush right.
    const auto cancel = uimap::Find(std::string(kWindow) + "/Cancel");
    ASSERT_TRUE(cancel);
    EXPECT_FLOAT_EQ(start->max.x - start->min.x, cancel->max.x - cancel->min.x);
    EXPECT_NEAR(cancel->max.x, window->Pos.x + window->Size.x - ImGui::GetStyle().WindowPadding.x, 1.0f);
}

TEST_F(WatchTutorial, StartWaitsForAReadablePlanAndAnAccount)
{
    const size_t builtins = BuiltinTutorialPlans().size();
    (void)WritePlan("broken.tutorial", "{\"title\":\"Broken\",\"steps\":[]}");
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(ListTutorialPlans().size(), builtins + 1);
    // Files come after the built-in plans, so the first file's index equals the number of
    // built-ins. The plan without steps is still listed and can be chosen, but it can't be
    // started.
    app.watchWindow.plan = int(builtins);
    Frame();
    ASSERT_TRUE(Click("Start"));
    EXPECT_TRUE(app.watchWindow.open);
    EXPECT_FALSE(app.aiPresentation.presenting);

    // A readable plan but no account.
    app.watchWindow.plan = 0;
    app.settings.ai_account.clear();
    Frame();
    ASSERT_TRUE(Click("Start"));
    EXPECT_TRUE(app.watchWindow.open);
    EXPECT_FALSE(app.aiPresentation.presenting);
    // The choice stays at 0 with an empty list, so it is not by itself proof that there is an
    // account to use.
    EXPECT_EQ(app.watchWindow.account, 0);

    // While a tutorial plays.
    AddAccount(kAccountName);
    std::string error;
    ASSERT_TRUE(app.StartTutorial(BuiltinTutorialRuns().front().text, error)) << error;
    Frame();
    ASSERT_TRUE(Click("Start"));
    EXPECT_FALSE(app.aiPresentation.presenting);
    app.EndTutorial("");
}

TEST_F(WatchTutorial, RemovingTheSelectedPlanMovesTheChoiceToTheLast)
{
    const size_t builtins = BuiltinTutorialPlans().size();
    std::string plan = BuiltinTutorialPlans().front().text;
    (void)WritePlan("a.tutorial", plan);
    const std::filesystem::path second = WritePlan("b.tutorial", plan);
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(ListTutorialPlans().size(), builtins + 2);
    // Chooses b.tutorial, the last entry. With one built-in plan the list is 0 to 2 and the choice
    // is 2; once the file is gone the last index is 1, and one frame must be enough to move the
    // choice there.
    app.watchWindow.plan = int(builtins + 1);
    Frame();
    std::filesystem::remove(second);
    Frame();
    EXPECT_EQ(app.watchWindow.plan, int(builtins));
}

TEST_F(WatchTutorial, CancelEscapeAndTheCloseButtonClose)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Click("Cancel"));
    EXPECT_FALSE(app.watchWindow.open);

    ASSERT_NO_FATAL_FAILURE(Open());
    Press(ui::Key::Escape);
    EXPECT_FALSE(app.watchWindow.open);

    ASSERT_NO_FATAL_FAILURE(Open());
    const ImGuiWindow* window = ImGui::FindWindowByName("Watch an AI present a tutorial###tutorialwatch");
    ASSERT_NE(window, nullptr);
    // The rectangle is copied while the window is open, because the click below closes it.
    const ImRect close = window->TitleBarRect();
    // The close button sits at the right of the title bar.
    const auto frame = [&] { Frame(); };
    const float size = ImGui::GetFontSize();
    // Aims at the button's middle: in from the right edge by the frame padding and half the font
    // size, so 4 + 6.5 = 10.5 pixels with a padding of 4 and a 13 pixel font.
    test::ClickAt(ImVec2(close.Max.x - ImGui::GetStyle().FramePadding.x - size / 2, close.GetCenter().y), mouse, frame);
    EXPECT_FALSE(app.watchWindow.open);
    EXPECT_FALSE(app.aiPresentation.presenting);
}

TEST_F(WatchTutorial, TheMenuItemOpensTheWindowUnlessSomethingElseRuns)
{
    const auto frame = [&] {
        // Draws the menu's items in a plain window in place of the program's own frame, which
        // gives them the fixed "Menu test/" prefix used below.
        test::DrawHeadlessFrame(ImVec2(800, 600), mouse, [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("Menu test");
            app.DrawTutorialsMenu();
            ImGui::End();
        });
    };
    const std::string item = "Menu test/Watch an AI present one...";
    // Recording or making a video: the item is greyed.
    app.recorder.recording = true;
    ASSERT_TRUE(test::ClickMapped(item, mouse, frame)) << uimap::ListText();
    EXPECT_FALSE(app.watchWindow.open);
    // One flag is cleared before the other is set, so each is shown to grey the item by itself.
    app.recorder.recording = false;
    app.video.making = true;
    ASSERT_TRUE(test::ClickMapped(item, mouse, frame));
    EXPECT_FALSE(app.watchWindow.open);
    app.video.making = false;

    ASSERT_TRUE(test::ClickMapped(item, mouse, frame));
    EXPECT_TRUE(app.watchWindow.open);
}

TEST_F(WatchTutorial, APlanFromAFilePlaysItsRecordedSetUpWithAFilesLimits)
{
    int setUps = 0;
    int reached = 0;
    cmd::Command setUp;
    setUp.name = "test.set_up";
    setUp.title = "Set up";
    setUp.help = "Counts its runs.";
    setUp.available = cmd::AlwaysAvailable;
    // The handlers hold references to this test's counters but stay in the registry until the app
    // is destroyed, so they mustn't run once the test body has returned.
    setUp.handler = [&](const cmd::Args&) -> cmd::Result {
        ++setUps;
        return { true, "" };
    };
    app.registry.Add(setUp);
    // The copy keeps everything else the same, so usesFiles is what makes the two commands be
    // treated differently.
    cmd::Command files = setUp;
    files.name = "test.files";
    files.usesFiles = true; // reaches outside the program
    files.handler = [&](const cmd::Args&) -> cmd::Result {
        ++reached;
        return { true, "" };
    };
    app.registry.Add(files);

    const std::filesystem::path folder = home.Root() / "plans";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteFileAtomic(folder / "set-up.run",
        "{\"title\":\"Set up\"}\n{\"run\":\"test.set_up\"}\n{\"run\":\"test.files\"}\n{\"chapter\":\"One\"}\n"));
    // fallbackRun is a bare file name and is found beside the plan, in the same folder.
    ASSERT_TRUE(WriteFileAtomic(folder / "mine.tutorial",
        R"({"title":"Mine","fallbackRun":"set-up.run","steps":[{"title":"One"}]})"));
    const cmd::Result result = app.registry.Run("tutorial.watch", { { "file", (folder / "mine.tutorial").string() } });
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(app.tutorial.fromFile);
    // Stops when the run ends or its last event has been passed; the 30 frames are a limit, so a
    // run that stalls fails the checks below instead of hanging.
    for (int i = 0; i < 30 && app.tutorial.playing && app.tutorial.position < app.tutorial.run.events.size(); ++i)
        Frame();
    // One run of the first command shows that the set-up was really played, without which the zero
    // below would prove nothing.
    EXPECT_EQ(setUps, 1);
    EXPECT_EQ(reached, 0) << "a run from a file doesn't reach outside the program";
}

}
