// Tutorial plans: the reader as tables (keys without regard to case, values of the wrong kind
// taken by their text, the order in which failures are found), the list of plans in the
// tutorials folder, a plan's recorded run kept inside its folder, the check runner that asks
// only available question commands, the set-up of a recorded run, the join of texts, and the
// built-in "tour" plan against the real map of controls of the demonstration school's main
// screen.

#include "app/app.h"
#include "app/frame.h"
#include "commands/param_builders.h"
#include "commands/registry.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "platform/folders.h"
#include "school/demo_school.h"
#include "school/web_reply.h"
#include "support/demo_app.h"
#include "support/run_tool.h"
#include "support/temp_home.h"
#include "tutorial/tutorial_plan.h"
#include "tutorial/tutorial_run.h"
#include "tutorial/uimap.h"

#include "../app/test_host.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace qm;

namespace {

using Texts = std::vector<std::string>;

// A plan titled "T" with one step titled "S" and then the members `step`.
std::string PlanWithStep(const std::string& step)
{
    // The text opens the step's object and leaves it open, so `step` has to be empty or begin with
    // a comma. With `,"hint":null` the result is
    // {"title":"T","steps":[{"title":"S","hint":null}]}; the last three characters close the step,
    // the list and the plan.
    return R"({"title":"T","steps":[{"title":"S")" + step + "}]}";
}

}

// [SECTION] Reading plans

TEST(TutorialPlanRead, FailuresInTheOrderTheyAreFound)
{
    // The same broken text goes through the JSON parser first, so that the first row below can ask
    // for the parser's own message without its wording being fixed in this test.
    std::string parseError;
    json::Value ignored;
    ASSERT_FALSE(json::Parse("{\"title\":", ignored, &parseError));

    // Taken together the rows fix which failure wins. An untitled step is told before a missing
    // plan title (the row with three steps), and a missing plan title before missing steps (the
    // row with neither). Swapping two of these checks in the reader changes the message of a row
    // that has both failures.
    const struct {
        const char* name;
        std::string text;
        std::string error; // empty: the read succeeds
    } cases[] = {
        { "not JSON: the parser's reason", "{\"title\":", parseError },
        { "an array", "[1, 2]", "it isn't a JSON object" },
        { "a string", "\"plan\"", "it isn't a JSON object" },
        { "empty steps", R"({"title":"T","steps":[]})", "the tutorial has no steps" },
        { "no title, no steps", R"({"steps":[]})", "the tutorial has no title" },
        { "steps not an array", R"({"title":"T","steps":{"title":"S"}})", "the tutorial has no steps" },
        { "steps a string", R"({"title":"T","steps":"S"})", "the tutorial has no steps" },
        { "third step untitled, no plan title", R"({"steps":[{"title":"a"},{"title":"b"},{"aim":"c"}]})",
            "step 3 has no title" },
        { "first step not an object", R"({"title":"T","steps":[1,{"title":"b"}]})", "step 1 has no title" },
        { "a null title", R"({"title":null,"steps":[{"title":"a"}]})", "the tutorial has no title" },
        { "a title of another case", R"({"TITLE":"T","Steps":[{"Title":"a"}]})", "" },
        { "a number as the title", R"({"title":7,"steps":[{"title":1}]})", "" },
    };
    // One field gives two expectations: an empty `error` means the read returns true and leaves
    // the message empty. The plan and the message are new for each row, so nothing is carried over
    // from the row before.
    for (const auto& c : cases) {
        TutorialPlan plan;
        std::string error;
        EXPECT_EQ(ReadTutorialPlan(c.text, plan, error), c.error.empty()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// Keys match without regard to case, and of two that match, the one written first wins: "title"
// comes before "TITLE", so the title is "First". A member the reader doesn't know is passed over
// without a failure.
TEST(TutorialPlanRead, TopLevelTextsAndTheFirstMatchingKey)
{
    TutorialPlan plan;
    std::string error;
    ASSERT_TRUE(ReadTutorialPlan(R"({"Id":"mine","title":"First","TITLE":"Second","level":2,"Description":null,
        "goal":true,"voice":{"a":[1, 2]},"FALLBACKRUN":"tour","other":"ignored","steps":[{"title":"S"}]})",
        plan, error))
        << error;
    EXPECT_EQ(plan.id, "mine");
    EXPECT_EQ(plan.title, "First");
    EXPECT_EQ(plan.level, "2");
    EXPECT_EQ(plan.description, "");
    EXPECT_EQ(plan.goal, "true");
    // An object in place of a text is written out again as compact JSON, which is why the blank
    // inside `[1, 2]` is gone. A number, by contrast, keeps its spelling: the next test has 3.50
    // come back as "3.50".
    EXPECT_EQ(plan.voice, "{\"a\":[1,2]}");
    EXPECT_EQ(plan.fallbackRun, "tour");
    ASSERT_EQ(plan.steps.size(), 1u);
}

TEST(TutorialPlanRead, StepMembers)
{
    const struct {
        const char* name;
        std::string members; // after the step's title
        // Filled by position: title, aim, shot, teach, check, instruction, hint, expect, and
        // inside the check the command, its settings and the text to look for. A member added to
        // the middle of either struct, or moved, shifts the values in all these rows.
        TutorialStep expected; // its title "S"
    } cases[] = {
        { "texts of every kind", R"(,"AIM":"a","shot":"panel:Pupils","instruction":3.50,"hint":null)",
            { "S", "a", "panel:Pupils", {}, {}, "3.50", "", {} } },
        { "teach and expect lists",
            R"(,"teach":["window:Pupils",null,[1],{"x":1}],"Expect":["key:Ctrl+End",false])",
            { "S", "", "", { "window:Pupils", "", "[1]", "{\"x\":1}" }, {}, "", "", { "key:Ctrl+End", "false" } } },
        { "teach as a single string", R"(,"teach":"Pupils/next","expect":"Pupils/next")", { "S", "", "", {}, {}, "", "", {} } },
        { "a check as a string", R"(,"check":"info.pupil")", { "S", "", "", {}, { "info.pupil", {}, "" }, "", "", {} } },
        { "a check as an object",
            R"(,"check":{"Command":"info.pupil","args":{"pupil":2,"b":null,"c":[1],"d":"x"},"CONTAINS":"Ann"})",
            { "S", "", "", {}, { "info.pupil", { { "pupil", "2" }, { "b", "" }, { "c", "[1]" }, { "d", "x" } }, "Ann" }, "", "", {} } },
        { "args that aren't an object", R"(,"check":{"command":"info.pupil","args":["pupil"]})",
            { "S", "", "", {}, { "info.pupil", {}, "" }, "", "", {} } },
        { "a null check", R"(,"check":null)", { "S", "", "", {}, {}, "", "", {} } },
        { "an empty string check", R"(,"check":"")", { "S", "", "", {}, {}, "", "", {} } },
        { "a check as a number", R"(,"check":5)", { "S", "", "", {}, { "5", {}, "" }, "", "", {} } },
    };
    // The lists show two different rules. An item of a list that isn't a text is still taken, null
    // as an empty text, so the places of the others don't move; but a `teach` or `expect` that
    // isn't a list at all gives an empty list, even if it is a text.
    for (const auto& c : cases) {
        TutorialPlan plan;
        std::string error;
        // This and the size are asserted, not only expected, since `steps[0]` is read below. A row
        // that fails here ends the whole test, so the rows after it aren't tried.
        ASSERT_TRUE(ReadTutorialPlan(PlanWithStep(c.members), plan, error)) << c.name << ": " << error;
        ASSERT_EQ(plan.steps.size(), 1u) << c.name;
        const TutorialStep& step = plan.steps[0];
        EXPECT_EQ(step.title, c.expected.title) << c.name;
        EXPECT_EQ(step.aim, c.expected.aim) << c.name;
        EXPECT_EQ(step.shot, c.expected.shot) << c.name;
        EXPECT_EQ(step.teach, c.expected.teach) << c.name;
        EXPECT_EQ(step.check.command, c.expected.check.command) << c.name;
        EXPECT_EQ(step.check.settings, c.expected.check.settings) << c.name;
        EXPECT_EQ(step.check.contains, c.expected.check.contains) << c.name;
        EXPECT_EQ(step.instruction, c.expected.instruction) << c.name;
        EXPECT_EQ(step.hint, c.expected.hint) << c.name;
        EXPECT_EQ(step.expect, c.expected.expect) << c.name;
    }
}

// One record goes through three reads without being cleared by the caller. Whatever an earlier
// read left behind would show in the members that the later text doesn't have.
TEST(TutorialPlanRead, TheRecordIsEmptiedFirstAndKeepsTheStepsReadBeforeAFailure)
{
    TutorialPlan plan;
    std::string error;
    ASSERT_TRUE(ReadTutorialPlan(R"({"title":"Old","goal":"g","steps":[{"title":"a"},{"title":"b"}]})", plan, error));
    EXPECT_FALSE(ReadTutorialPlan(R"({"title":"New","steps":[{"title":"c"},{}]})", plan, error));
    EXPECT_EQ(error, "step 2 has no title");
    // The title is filled in although the read failed at step 2, so after a false return the
    // record can hold part of a plan. Callers have to go by the returned value, not by whether the
    // record looks filled.
    EXPECT_EQ(plan.title, "New");
    // The second text has no goal, so the "g" of the first would still be here if the record
    // weren't emptied at the start.
    EXPECT_EQ(plan.goal, "");
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].title, "c");

    // A text that doesn't even parse empties the record too: the title "New" and the step "c" are
    // gone afterwards.
    EXPECT_FALSE(ReadTutorialPlan("nonsense", plan, error));
    EXPECT_EQ(plan.title, "");
    EXPECT_TRUE(plan.steps.empty());
}

// The separator goes between each two neighbours, and empty texts aren't skipped. Three texts, of
// which the first and last are empty, give two separators: ", Ctrl+End, ".
TEST(TutorialPlanJoin, TextsWithACommaAndABlankBetween)
{
    const struct {
        Texts texts;
        const char* joined;
    } cases[] = {
        { {}, "" },
        { { "typing" }, "typing" },
        { { "window:Pupils", "Pupils/next" }, "window:Pupils, Pupils/next" },
        { { "", "Ctrl+End", "" }, ", Ctrl+End, " },
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinTexts(c.texts), c.joined);
}

// [SECTION] The list of plans and a plan's recorded run

TEST(TutorialPlanList, BuiltInPlansThenReadablePlanFilesAsWritten)
{
    // The temporary home has to exist before the settings folder is asked for on the next line;
    // the check below that there's no tutorials folder yet counts on it.
    test::TempHome home;
    const std::filesystem::path folder = platform::SettingsFolder() / "tutorials";

    // No folder: the built-in plans only, and the folder isn't made.
    std::vector<TutorialPlanEntry> entries = ListTutorialPlans();
    ASSERT_EQ(entries.size(), BuiltinTutorialPlans().size());
    EXPECT_EQ(entries[0].label, "A tour of the window");
    EXPECT_EQ(entries[0].text, BuiltinTutorialPlans()[0].text);
    // An empty folder is the mark of a built-in plan. The same empty value given to
    // FindPlanFallbackRun limits the search to the built-in runs.
    EXPECT_TRUE(entries[0].folder.empty());
    EXPECT_FALSE(std::filesystem::exists(folder));

    // Makes the tutorials folder as well as a folder inside it that is named like a plan. Having
    // the right ending isn't enough to be listed: this one must not appear.
    std::filesystem::create_directories(folder / "inside.tutorial");
    ASSERT_TRUE(WriteFileAtomic(folder / "tour.tutorial", "{\"title\":\"Mine\"}"));
    // The ending is compared with its case, so this file isn't listed. The next two aren't either:
    // one has another ending, and the other has ".tutorial" only in the middle of its name.
    ASSERT_TRUE(WriteFileAtomic(folder / "Shouting.TUTORIAL", "{}"));
    ASSERT_TRUE(WriteFileAtomic(folder / "tour.run", "{}"));
    ASSERT_TRUE(WriteFileAtomic(folder / "notes.tutorial.txt", "{}"));
    // Listing doesn't read the text as a plan. This file gets its entry all the same, and the
    // failure comes only when its text is given to ReadTutorialPlan.
    ASSERT_TRUE(WriteFileAtomic(folder / "not a plan.tutorial", "not JSON"));
    // A named pipe would keep a reader waiting for a writer that never comes.
    ASSERT_EQ(::mkfifo((folder / "pipe.tutorial").c_str(), 0600), 0);

    entries = ListTutorialPlans();
    // Of everything put into the folder two entries are added, "tour" and "not a plan". The file
    // named like the built-in plan's id stands beside the built-in plan and doesn't replace it.
    ASSERT_EQ(entries.size(), BuiltinTutorialPlans().size() + 2);
    EXPECT_EQ(entries[0].label, "A tour of the window");
    Texts labels;
    // Entries from files come after the built-in ones, so their part of the list starts at the
    // count of built-in plans.
    for (size_t i = BuiltinTutorialPlans().size(); i < entries.size(); ++i) {
        labels.push_back(entries[i].label);
        EXPECT_EQ(entries[i].folder, folder);
        EXPECT_EQ(entries[i].text, entries[i].label == "tour" ? "{\"title\":\"Mine\"}" : "not JSON");
    }
    // Sorted before the comparison, so the test doesn't depend on the order in which the file
    // system gives the folder's files.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (Texts { "not a plan", "tour" }));
}

TEST(TutorialPlanList, FallbackRunsAreBuiltInOrInsideThePlansFolder)
{
    test::TempHome home;
    test::TempDir outside;
    const std::filesystem::path folder = platform::SettingsFolder() / "tutorials";
    std::filesystem::create_directories(folder / "mine");
    ASSERT_TRUE(WriteFileAtomic(folder / "recorded.run", "{\"wait\":1}\n"));
    ASSERT_TRUE(WriteFileAtomic(folder / "Tour", "{\"wait\":2}\n"));
    ASSERT_TRUE(WriteFileAtomic(folder / "mine" / "deeper.run", "{\"wait\":3}\n"));
    ASSERT_TRUE(WriteFileAtomic(outside / "elsewhere.run", "{\"run\":\"file.save\"}\n"));
    ASSERT_EQ(::mkfifo((folder / "pipe.run").c_str(), 0600), 0);
    // The way from the plans folder to a file in the other temporary folder, written with ".."
    // parts. The check after it makes sure that the row using it really tries to climb out of the
    // folder.
    const std::string climbing = std::filesystem::relative(outside / "elsewhere.run", folder).string();
    ASSERT_EQ(climbing.rfind("..", 0), 0u) << climbing;

    // A name is first looked for among the built-in runs, so "tour" gives the built-in one with or
    // without a folder. After that only a plain file inside the folder will do:
    // "mine/../recorded.run" is refused although it would end up at a file that is allowed, and so
    // are full paths, folders, pipes and the empty name.
    const struct {
        std::string name;
        std::filesystem::path folder;
        bool found;
        bool fromFile;
        std::string text; // "builtin": the built-in tour's
    } cases[] = {
        { "tour", folder, true, false, "builtin" },
        { "tour", {}, true, false, "builtin" },
        { "Tour", folder, true, true, "{\"wait\":2}\n" }, // ids compare exactly, so a file
        { "recorded.run", folder, true, true, "{\"wait\":1}\n" },
        { "recorded", folder, false, false, "" }, // no extension is added
        { "mine/deeper.run", folder, true, true, "{\"wait\":3}\n" },
        { "mine/../recorded.run", folder, false, false, "" },
        { climbing, folder, false, false, "" },
        { (outside / "elsewhere.run").string(), folder, false, false, "" },
        { (outside / "elsewhere.run").string(), {}, false, false, "" },
        { "recorded.run", {}, false, false, "" }, // a built-in plan has no folder of its own
        { "missing.run", folder, false, false, "" },
        { "mine", folder, false, false, "" },
        { "pipe.run", folder, false, false, "" },
        { "", folder, false, false, "" },
    };
    for (const auto& c : cases) {
        // Both results start with values that are wrong for a name that isn't found. The rows with
        // `found` false expect an empty text and false, so they pass only if the function resets
        // both even when it finds nothing.
        std::string text = "left over";
        bool fromFile = true;
        EXPECT_EQ(FindPlanFallbackRun(c.name, c.folder, text, fromFile), c.found) << c.name;
        EXPECT_EQ(fromFile, c.fromFile) << c.name;
        EXPECT_EQ(text, c.text == "builtin" ? BuiltinTutorialRuns()[0].text : c.text) << c.name;
    }
}

// [SECTION] Running a plan's commands

TEST(TutorialPlanCheck, OnlyAvailableQuestionCommandsRunAndNobodyIsTold)
{
    // The three counters tell apart what a check may do: `asked` counts question handlers entered,
    // `changes` the handler of the command that isn't a question, and `observed` the reports to
    // the registry's observer. The last two have to stay 0 to the end.
    int observed = 0;
    int changes = 0;
    int asked = 0;
    bool classOpen = false;
    cmd::Registry registry;
    registry.observer = [&](const std::string&, const cmd::Result&) { ++observed; };
    // A failed ASSERT inside this lambda leaves only the lambda, not the test. A command left
    // without `available` counts as available, as the first row of the table shows.
    auto add = [&](std::string name, bool readOnly, std::function<cmd::Result(const cmd::Args&)> handler,
                   std::vector<cmd::Param> params = {}, std::function<std::string()> available = {}) {
        cmd::Command command;
        command.name = name;
        command.title = "Title of " + name;
        command.readOnly = readOnly;
        command.handler = std::move(handler);
        command.params = std::move(params);
        command.available = std::move(available);
        ASSERT_TRUE(registry.Add(std::move(command)));
    };
    // The setting has a range of 1 to 9. The row with 12 has to be stopped by the check of the
    // settings, before this handler is entered, or `asked` would be 2 after the table.
    add("ask.pupil", true, [&](const cmd::Args& args) {
        ++asked;
        return cmd::Result { true, "Pupil " + args.Get("pupil") + ": Ann Smith" };
    }, { cmd::IntParam("pupil", "Pupil", false, 1, 9) });
    // `available` gives the reason why the command can't run, or an empty text when it can. It
    // reads `classOpen` by reference at the time of the check, so turning that on further down is
    // enough and the command needn't be added again.
    add("ask.class", true, [&](const cmd::Args&) {
        ++asked;
        return cmd::Result { false, "no pupils" };
    }, {}, [&]() { return classOpen ? std::string() : std::string("no class is open"); });
    add("pupil.next", false, [&](const cmd::Args&) {
        ++changes;
        return cmd::Result {};
    });
    // The registry accepts a command without a handler, but a check treats it as if its name
    // weren't known: the message is the same as for "ask.nobody".
    cmd::Command noHandler;
    noHandler.name = "ask.nothing";
    noHandler.readOnly = true;
    ASSERT_TRUE(registry.Add(std::move(noHandler)));

    const struct {
        const char* command;
        cmd::SettingMap settings;
        bool ok;
        // Null where the wording belongs to the checker of settings; the row then asks only that
        // there is some message.
        const char* message;
    } cases[] = {
        { "ask.pupil", { { "pupil", "2" } }, true, "Pupil 2: Ann Smith" },
        { "ask.pupil", { { "pupil", "12" } }, false, nullptr }, // the settings' checker's message
        { "ask.class", {}, false, "Title of ask.class isn't available now: no class is open" },
        { "pupil.next", {}, false, "pupil.next isn't a question command, so it can't check anything" },
        { "ask.nothing", {}, false, "there's no command ask.nothing" },
        { "ask.nobody", {}, false, "there's no command ask.nobody" },
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(RunTutorialCheck(registry, c.command, c.settings, message), c.ok) << c.command;
        if (c.message)
            EXPECT_EQ(message, c.message) << c.command;
        else
            EXPECT_FALSE(message.empty()) << c.command;
    }
    // Only the first row reached a handler. The others stopped earlier: at the range, at the
    // availability, at the command not being a question, and twice at there being no command to
    // run.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(changes, 0);

    // With the class open the handler runs, and its own failure comes back as the check's result
    // with its message unchanged. `asked` goes from 1 to 2, while the observer still hears
    // nothing.
    classOpen = true;
    std::string message;
    EXPECT_FALSE(RunTutorialCheck(registry, "ask.class", {}, message));
    EXPECT_EQ(message, "no pupils");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(observed, 0);
}

// The demonstration school on its main screen, with the map of controls being recorded before the
// first frame is drawn, since the map is filled from what the frames draw. The tests then run
// commands on `app` and look controls up by name.
class TutorialPlanOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        qm::test::OpenDemoSchool(app, host);
        // As follow along has it while a plan is followed.
        uimap::SetRecording(true);
        Frame();
        Frame();
    }
    // Recording is switched by a free function and isn't kept in `app`, so it would outlast this
    // test and be on in the next one.
    void TearDown() override { uimap::SetRecording(false); }

    void Frame() { DrawFrame(app); }

    // Finds and reads a built-in run. The empty folder leaves only built-in runs to be found, and
    // `fromFile` starts as true so that the check for false proves it was set. The checks are
    // EXPECT because ASSERT can't be used in a function that returns a value.
    TutorialRun BuiltinRun(const std::string& id)
    {
        std::string text;
        bool fromFile = true;
        TutorialRun run;
        std::string error;
        EXPECT_TRUE(FindPlanFallbackRun(id, {}, text, fromFile)) << id;
        EXPECT_FALSE(fromFile);
        EXPECT_TRUE(ParseTutorialRun(text, run, error)) << error;
        return run;
    }

    // Members are destroyed in reverse order, so `app` goes first, while its host, the ImGui
    // context and the temporary home still exist. Keep `app` last.
    test::TempHome home;
    test::ImGuiContextScope context;
    test::TestHost host;
    App app;
};

TEST_F(TutorialPlanOnScreen, SetUpRunsTheCommandsBeforeTheFirstChapterWithAFilesLimits)
{
    TutorialRun run;
    std::string error;
    const std::string script = home.Root().string() + "/x.luau";
    ASSERT_TRUE(ParseTutorialRun("{\"run\":\"pupil.select\",\"args\":{\"pupil\":\"3\"}}\n"
                                 "{\"caption\":\"not a command\"}\n"
                                 "{\"run\":\"script.run\",\"args\":{\"path\":\"" + script + "\"}}\n"
                                 "{\"run\":\"no.such_command\"}\n"
                                 "{\"run\":\"section.select\",\"args\":{\"section\":\"2\"}}\n"
                                 "{\"chapter\":\"One\"}\n"
                                 "{\"run\":\"pupil.select\",\"args\":{\"pupil\":\"1\"}}\n",
        run, error))
        << error;
    // The script exists and would raise an error if it ran, so its absence from the lines below
    // can't be put down to a missing file.
    ASSERT_TRUE(WriteFileAtomic(script, "error('ran')\n"));

    std::vector<std::string> lines;
    // The observer hears of each command run through the registry and keeps its line. It holds
    // `lines` by reference, so no command may run once the test's body has returned.
    app.registry.observer = [&](const std::string& line, const cmd::Result&) { lines.push_back(line); };
    // The last argument says that the run came from a file, which is what keeps script.run out;
    // the call further down passes false for a built-in run. Pupils and sections count from 1 in
    // commands and from 0 in `app`, so pupil 3 is 2 here. The selection of pupil 1 comes after the
    // chapter and must not have happened.
    RunTutorialSetUp(app, run, true);
    EXPECT_EQ(app.currentPupil, 2);
    EXPECT_EQ(app.currentSection, 1);
    // The script wasn't even tried; the unknown command was, and failed quietly.
    EXPECT_EQ(lines, (Texts { "pupil.select pupil=3", "no.such_command", "section.select section=2" }));

    // A built-in run's set-up runs every command before its first chapter.
    lines.clear();
    RunTutorialSetUp(app, BuiltinRun("tour"), false);
    EXPECT_EQ(lines, (Texts { "pupil.select pupil=1" }));
    EXPECT_EQ(app.currentPupil, 0);
}

TEST_F(TutorialPlanOnScreen, TheTourPlanFollowsTheTourRunAndNamesControlsOnTheMainScreen)
{
    const std::vector<BuiltinTutorialPlan>& plans = BuiltinTutorialPlans();
    // Fixes the number of built-in plans and makes the use of `plans[0]` below valid. A second
    // built-in plan needs this line changed.
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].id, "tour");
    EXPECT_EQ(plans[0].title, "A tour of the window");
    TutorialPlan plan;
    std::string error;
    ASSERT_TRUE(ReadTutorialPlan(plans[0].text, plan, error)) << error;
    EXPECT_EQ(plan.id, "tour");
    EXPECT_EQ(plan.title, plans[0].title);
    EXPECT_EQ(plan.level, "beginner");
    EXPECT_EQ(plan.fallbackRun, "tour");
    EXPECT_FALSE(plan.description.empty());
    EXPECT_FALSE(plan.goal.empty());

    // One step a chapter of the recorded run, in order.
    const TutorialRun run = BuiltinRun(plan.fallbackRun);
    Texts chapters;
    for (const TutorialEvent& event : run.events)
        if (event.kind == TutorialEvent::kChapter)
            chapters.push_back(event.text);
    Texts titles;
    for (const TutorialStep& step : plan.steps)
        titles.push_back(step.title);
    // The titles are compared with fixed texts and then with the run's chapters. Renaming a
    // chapter therefore means changing the run, the plan and this list together.
    EXPECT_EQ(titles, (Texts { "The pupils", "Writing on the page", "Changing your mind", "The toolbar" }));
    EXPECT_EQ(titles, chapters);

    // Every control a step shows or waits for is on the main screen (a report section once the
    // page is scrolled to it, as follow along asks), and every step can be done.
    RunTutorialSetUp(app, run, false);
    Frame();
    for (const TutorialStep& step : plan.steps) {
        EXPECT_FALSE(step.instruction.empty()) << step.title;
        EXPECT_FALSE(step.aim.empty()) << step.title;
        EXPECT_FALSE(step.expect.empty()) << step.title;
        // Collects what has to be in the map of controls. From `teach` these are items with a
        // slash or beginning with "window:", such as "Pupils/next"; others, such as "Ctrl+End" or
        // "typing", are left out. From `expect` it is everything but the keys: "key:Ctrl+End"
        // loses its first four characters and is read as a chord.
        Texts names;
        for (const std::string& item : step.teach)
            if (item.find('/') != std::string::npos || item.rfind("window:", 0) == 0)
                names.push_back(item);
        for (const std::string& item : step.expect) {
            if (item.rfind("key:", 0) == 0) {
                KeyChord chord;
                EXPECT_TRUE(ParseKeyChord(item.substr(4), chord)) << item;
                continue;
            }
            names.push_back(item);
        }
        // Only names that aren't in the map yet are asked for, so the page isn't scrolled without
        // need. The request takes effect when frames are drawn, so the names are looked up again
        // only after the two frames below.
        for (const std::string& name : names)
            if (!uimap::Find(name))
                app.ShowReportTarget(name);
        Frame();
        Frame();
        for (const std::string& name : names)
            EXPECT_TRUE(uimap::Find(name)) << step.title << ": " << name;
        for (const std::string& item : step.teach)
            if (item.find('+') != std::string::npos && item.find('/') == std::string::npos) {
                KeyChord chord;
                EXPECT_TRUE(ParseKeyChord(item, chord)) << item;
            }
    }

    // The checks are question commands that answer as the steps need: the first passes once the
    // first pupil is chosen, the second once the sentence is in the English section.
    ASSERT_EQ(plan.steps[0].check.command, "info.pupil");
    ASSERT_EQ(plan.steps[1].check.command, "info.report");
    std::string answer;
    // The set-up above has already chosen the first pupil, so the answer holds the text at once.
    // RunTutorialCheck only tells whether the command answered; whether the answer has the text in
    // `contains` is for the caller to compare.
    ASSERT_TRUE(RunTutorialCheck(app.registry, "info.pupil", plan.steps[0].check.settings, answer)) << answer;
    EXPECT_NE(answer.find(plan.steps[0].check.contains), std::string::npos) << answer;
    const TutorialCheck& writing = plan.steps[1].check;
    ASSERT_TRUE(RunTutorialCheck(app.registry, writing.command, writing.settings, answer)) << answer;
    // The text must be missing before the sentence is added, or the step would count as done with
    // nothing written. The same question is asked again after section.append, and then it has to
    // be there.
    EXPECT_EQ(answer.find(writing.contains), std::string::npos) << answer;
    ASSERT_TRUE(app.RunCommand("section.append", { { "section", "2" }, { "text", "She reads every evening." } }).ok);
    ASSERT_TRUE(RunTutorialCheck(app.registry, writing.command, writing.settings, answer)) << answer;
    EXPECT_NE(answer.find(writing.contains), std::string::npos) << answer;
    // Ties the number 2 used in section.append to the English section, so a change in the order of
    // sections shows up here.
    ASSERT_TRUE(RunTutorialCheck(app.registry, "info.class", {}, answer)) << answer;
    EXPECT_NE(answer.find("2 English"), std::string::npos) << answer;
    for (size_t i = 2; i < plan.steps.size(); ++i)
        EXPECT_TRUE(plan.steps[i].check.command.empty()) << plan.steps[i].title;
}

// A second reader checks the built-in texts, and a stricter one: Python's dictionary keys are
// compared with their case, so `id`, `steps` and `title` have to be written in small letters,
// which ReadTutorialPlan doesn't ask for.
TEST(TutorialPlanText, BuiltInPlansReadBackInPythonsJsonModule)
{
    for (const BuiltinTutorialPlan& row : BuiltinTutorialPlans()) {
        TutorialPlan plan;
        std::string error;
        ASSERT_TRUE(ReadTutorialPlan(row.text, plan, error)) << row.id << ": " << error;
        // The plan goes in through standard input, so it needs no quoting for a command line. The
        // doubled backslash leaves `\n` for Python to read as the separator, which puts the id,
        // the number of steps and the titles on three lines.
        const test::ToolResult read = test::RunPython(
            "import json, sys\n"
            "plan = json.loads(sys.stdin.read())\n"
            "print(plan['id'], len(plan['steps']), ' | '.join(s['title'] for s in plan['steps']), sep='\\n')\n",
            {}, row.text);
        ASSERT_EQ(read.exitCode, 0) << read.output;
        Texts titles;
        for (const TutorialStep& step : plan.steps)
            titles.push_back(step.title);
        std::string joined;
        for (const std::string& title : titles)
            joined += (joined.empty() ? "" : " | ") + title;
        EXPECT_EQ(read.output, row.id + "\n" + std::to_string(plan.steps.size()) + "\n" + joined + "\n");
    }
}
