// The seventeen examples on the demonstration school's own class: each checks clean, each runs
// without an error (the live ones stepped through frames: the countdown's task, the pupil
// timer's handler, F2), and in a class with no pupils the two that read a pupil first stop as
// get_pupil says while the ones that loop over pupils print only their closing lines.

#include "app/section_fixture.h"
#include "app/test_host.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "school/demo_school.h"
#include "script/checker.h"
#include "script/examples.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <string>
#include <vector>

namespace {

using qm::script::ExampleScript;
using qm::script::ExampleScripts;

// Looks an example up by its exact title and returns a reference into the list ExampleScripts()
// keeps. An unknown title records a failure but doesn't stop the test: the caller goes on with an
// empty example.
const ExampleScript& Example(const std::string& title)
{
    for (const ExampleScript& example : ExampleScripts())
        if (example.title == title)
            return example;
    ADD_FAILURE() << "no example " << title;
    // Static, so that the reference handed back outlives this call.
    static const ExampleScript none;
    return none;
}

// Puts the demonstration class into the signed-in app and gives the script engine a clock the
// tests own. A test starts a script with RunExample, changes the selection or the clock by hand,
// then calls Frame so that handlers and tasks meet the change; what a script prints is read from
// app.scriptOutput.
class ExamplesTest : public qm::test::SignedInTest {
protected:
    qm::test::TempHome home;
    qm::test::ImGuiContextScope ui;
    // Time as the engine sees it; a test adds to it instead of waiting.
    double clock = 100;

    void SetUp() override
    {
        SignedInTest::SetUp();
        app.openClass = qm::demo::MakeClassData();
        app.currentPupil = 0;
        app.currentSection = 0;
        app.RegisterCommands(); // the settings' ranges follow the class
        ImGuiIO& io = ImGui::GetIO();
        // ImGui's default display size is negative, and NewFrame asserts on that.
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60;
        app.InitScripting();
        // Needs the engine, so it comes after InitScripting. The lambda reads the member at every
        // call, so a later `clock += 1` reaches the engine at once.
        app.scriptEngine->clock = [this] { return clock; };
    }

    qm::script::RunResult RunExample(const std::string& title)
    {
        // Cleared first, so the first and last lines a test looks at belong to this run and not to
        // the one before.
        app.scriptOutput.clear();
        return app.scriptEngine->Run(Example(title).code, title, 30);
    }

    // One frame's events and task steps, with `down` held since this frame.
    void Frame(std::vector<qm::ui::Key> down = {})
    {
        ImGuiIO& io = ImGui::GetIO();
        // A key not in `down` goes up, so a second press of the same key needs a frame without it
        // in between.
        for (bool& key : io.KeysDown)
            key = false;
        for (qm::ui::Key key : down)
            io.KeysDown[int(key)] = true;
        // The keys must be set before this, as NewFrame works out from them what is newly pressed.
        // EndFrame closes the frame without drawing it.
        ImGui::NewFrame();
        app.RaiseScriptEvents();
        ImGui::EndFrame();
    }
};

TEST(Examples, SeventeenInTheirOrderAndCategories)
{
    const std::vector<ExampleScript>& examples = ExampleScripts();
    // Stops here on a wrong count, since the loop reads titles[i] for every example and the array
    // holds seventeen.
    ASSERT_EQ(examples.size(), 17u);
    const char* const titles[] = { "Hello", "List the pupils", "Calling a command", "Word counts", "Not started yet",
        "Short reports", "Names typed in", "Read a report", "Finish written sections", "Add a closing sentence",
        "Next unfinished", "Assessment summary", "Results as CSV", "Below expectations", "Countdown",
        "Time on each pupil", "F2 for the next unfinished" };
    std::vector<std::string> categories;
    for (size_t i = 0; i < examples.size(); ++i) {
        EXPECT_EQ(examples[i].title, titles[i]);
        EXPECT_FALSE(examples[i].description.empty());
        EXPECT_EQ(examples[i].code.back(), '\n') << examples[i].title;
        EXPECT_EQ(examples[i].code.find('\t'), std::string::npos) << examples[i].title;
        // Added only where it differs from the one before, so the list also proves that a
        // category's examples stand together: one that came back later would be in it twice.
        if (categories.empty() || categories.back() != examples[i].category)
            categories.push_back(examples[i].category);
    }
    EXPECT_EQ(categories, (std::vector<std::string> { "Learning", "Looking", "Changing", "Assessments", "Live" }));
    // Example returns references into this list, so a second call must give the same object.
    EXPECT_EQ(&ExampleScripts(), &examples);
}

TEST_F(ExamplesTest, EveryExampleChecksClean)
{
    const qm::script::CheckNames names = qm::script::MakeCheckNames(*app.scriptEngine);
    for (const ExampleScript& example : ExampleScripts()) {
        for (const qm::script::Finding& finding : qm::script::CheckScript(example.code, names))
            ADD_FAILURE() << example.title << ":" << finding.line << ": " << finding.message;
    }
}

TEST_F(ExamplesTest, TheStartUpCheckWritesThatAllAreClean)
{
    {
        qm::test::ScopedEnv check("QM_CHECK_EXAMPLES", "1");
        app.InitScripting();
    }
    std::string text;
    ASSERT_TRUE(qm::ReadFile(qm::platform::SettingsFolder() / "scripts-check.txt", text));
    EXPECT_EQ(text, "All examples check clean.\n");
    // Set but empty, nothing is written.
    std::filesystem::remove(qm::platform::SettingsFolder() / "scripts-check.txt");
    {
        qm::test::ScopedEnv check("QM_CHECK_EXAMPLES", "");
        app.InitScripting();
    }
    EXPECT_FALSE(std::filesystem::exists(qm::platform::SettingsFolder() / "scripts-check.txt"));
}

TEST_F(ExamplesTest, EveryExampleRunsOnTheDemonstrationClass)
{
    for (const ExampleScript& example : ExampleScripts()) {
        // An example may move the selection, so each starts from the first pupil's first section.
        // Texts and states aren't put back: later examples run on what earlier ones changed.
        app.currentPupil = 0;
        app.currentSection = 0;
        const qm::script::RunResult result = RunExample(example.title);
        EXPECT_TRUE(result.ok) << example.title << ": line " << result.line << ": " << result.message;
        // Live examples leave tasks or handlers behind when Run returns; they are ended before the
        // next example starts.
        app.scriptEngine->StopOwner("script:");
    }
}

TEST_F(ExamplesTest, WhatTheLookingAndChangingExamplesSay)
{
    qm::Section& first = SectionOf(0, 0);
    const std::string name = app.openClass.pupils[0].knownAs.empty() ? app.openClass.pupils[0].forename
                                                                     : app.openClass.pupils[0].knownAs;
    first.text = "Well done " + name + ", a fine term.";
    first.state = qm::kStarted;
    ASSERT_TRUE(RunExample("Names typed in").ok);
    ASSERT_FALSE(app.scriptOutput.empty());
    // rfind from position 0 can match only at the start, so this asks whether the line begins with
    // the name.
    EXPECT_EQ(app.scriptOutput[0].rfind(name + " ", 0), 0u) << app.scriptOutput[0];

    ASSERT_TRUE(RunExample("Word counts").ok);
    // One line for each pupil and a last one for the class.
    EXPECT_EQ(app.scriptOutput.size(), size_t(app.openClass.PupilCount()) + 1);
    EXPECT_NE(app.scriptOutput.back().find(" words"), std::string::npos);

    // Finishing is one undo step for the lot.
    const size_t steps = app.undo.done.size();
    ASSERT_TRUE(RunExample("Finish written sections").ok);
    EXPECT_NE(app.scriptOutput.back().find("sections marked finished."), std::string::npos);
    // At most one step more, however many sections were marked; a step for each would exceed this
    // from the second section on.
    EXPECT_LE(app.undo.done.size(), steps + 1);

    ASSERT_TRUE(RunExample("Add a closing sentence").ok);
    EXPECT_EQ(app.undo.done.back().name, "Script: Add a closing sentence");
    EXPECT_EQ(app.scriptOutput.back(),
        "Added to " + std::to_string(app.openClass.PupilCount()) + " reports. Undo takes it all away again.");
    // The demonstration's reports end with a grid: the sentence goes into the last written section.
    auto withSentence = [this] {
        // Counts sections, not reports, and looks for the bracketed words as they stand in the
        // stored text.
        int count = 0;
        for (const qm::PupilReport& report : app.openClass.reports)
            for (const qm::Section& section : report.sections)
                count += section.text.find("[He/She] should be very proud of [his/her] year.") != std::string::npos;
        return count;
    };
    EXPECT_EQ(withSentence(), app.openClass.PupilCount());
    app.undo.Undo();
    EXPECT_EQ(withSentence(), 0);
}

TEST_F(ExamplesTest, TheCountdownCountsInItsTaskWhileTheProgramGoesOn)
{
    ASSERT_TRUE(RunExample("Countdown").ok);
    EXPECT_EQ(app.scriptOutput, (std::vector<std::string> { "Counting down; the program is yours meanwhile." }));
    Frame(); // the events' first frame remembers the state
    std::vector<std::string> counted;
    // Seven frames, at clock 100 to 106, as the clock moves on after each frame; the script has
    // six lines to print in them.
    for (int second = 0; second <= 6; ++second) {
        Frame();
        clock += 1;
    }
    EXPECT_EQ(app.scriptOutput, (std::vector<std::string> { "Counting down; the program is yours meanwhile.", "5...",
                                    "4...", "3...", "2...", "1...", "Time to save and stretch." }));
    EXPECT_TRUE(app.scriptEngine->Tasks().empty());
}

TEST_F(ExamplesTest, TheTimerSaysHowLongEachPupilTook)
{
    ASSERT_TRUE(RunExample("Time on each pupil").ok);
    EXPECT_EQ(app.scriptOutput.back(), "Timing each pupil. Run it again (or Stop) to stop.");
    // This frame takes pupil 0 as the one selected. The change to pupil 1 is met in the next, and
    // the line printed is about the pupil left, not the one arrived at.
    Frame();
    app.currentPupil = 1;
    Frame();
    const qm::Pupil& left = app.openClass.pupils[0];
    const std::string name = left.knownAs.empty() ? left.forename : left.knownAs;
    EXPECT_EQ(app.scriptOutput.back().rfind(name + " " + left.surname + ": ", 0), 0u) << app.scriptOutput.back();
    EXPECT_NE(app.scriptOutput.back().find(" seconds"), std::string::npos);
    ASSERT_TRUE(app.RunCommand("script.stop", {}).ok);
    EXPECT_EQ(app.scriptOutput.back(), "No longer timing.");
}

TEST_F(ExamplesTest, F2GoesToTheNextUnfinishedSection)
{
    for (qm::PupilReport& report : app.openClass.reports)
        for (qm::Section& section : report.sections)
            section.state = qm::kFinished;
    SectionOf(3, 2).state = qm::kStarted;
    SectionOf(0, 1).state = qm::kNotStarted; // before the selected section, on the first pass skipped
    app.currentPupil = 0;
    // The selected section is itself unfinished, yet the search begins after it: the first F2
    // finds the started section, and only the second comes round to this one.
    app.currentSection = 1;
    ASSERT_TRUE(RunExample("F2 for the next unfinished").ok);
    EXPECT_EQ(app.scriptOutput.back(), "F2 now goes to the next section that isn't finished.");
    Frame();
    Frame({ qm::ui::Key::F2 });
    EXPECT_EQ(app.currentSection, 2);
    // No other section is started, so the state also shows that the right pupil was reached.
    EXPECT_EQ(app.openClass.reports[size_t(app.currentPupil)].sections[2].state, qm::kStarted);
    // Round again to the first pupil's section that was skipped.
    Frame();
    Frame({ qm::ui::Key::F2 });
    EXPECT_EQ(app.currentSection, 1);
    EXPECT_EQ(app.openClass.reports[size_t(app.currentPupil)].sections[1].state, qm::kNotStarted);
    for (qm::PupilReport& report : app.openClass.reports)
        for (qm::Section& section : report.sections)
            section.state = qm::kFinished;
    Frame();
    Frame({ qm::ui::Key::F2 });
    EXPECT_EQ(app.scriptOutput.back(), "Everything is finished.");
}

TEST_F(ExamplesTest, InAClassWithNoPupils)
{
    // Pupils and reports are emptied together, and no pupil is selected.
    app.openClass.pupils.clear();
    app.openClass.reports.clear();
    app.currentPupil = -1;
    app.RegisterCommands();
    // Each title with its whole output, not just the last line; an empty list means the script
    // prints nothing.
    const std::map<std::string, std::vector<std::string>> closing = {
        { "List the pupils", {} },
        { "Word counts", { "The class: 0 words" } },
        { "Not started yet", { "Everything has been started." } },
        { "Short reports", {} },
        { "Names typed in", {} },
        { "Finish written sections", { "0 sections marked finished." } },
        { "Add a closing sentence", { "Added to 0 reports. Undo takes it all away again." } },
        { "Next unfinished", { "Everything is finished." } },
        { "Assessment summary", {} },
        { "Below expectations", {} },
    };
    for (const auto& [title, lines] : closing) {
        const qm::script::RunResult result = RunExample(title);
        EXPECT_TRUE(result.ok) << title << ": " << result.message;
        EXPECT_EQ(app.scriptOutput, lines) << title;
    }
    for (const char* title : { "Results as CSV", "Read a report" }) {
        const qm::script::RunResult result = RunExample(title);
        EXPECT_FALSE(result.ok) << title;
        // Only the start of the message is compared; what follows "pupil " is left open.
        EXPECT_EQ(result.message.rfind("report.get_pupil: there's no pupil ", 0), 0u) << title << ": " << result.message;
    }
}

}
