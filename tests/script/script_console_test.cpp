// The script console over a signed-in program, headless: the first script, the changed mark,
// saving and opening through the dialogs' seam, the question before unsaved text is replaced,
// the checker's findings and their summary, and the debugger as the console drives it
// (breakpoint marks, the paused view, steps, Stop, a plug-in's file), and one drawn frame.

#include "app/section_fixture.h"
#include "app/test_host.h"
#include "foundation/files.h"
#include "script/plugin_folders.h"
#include "script/script_console.h"
#include "script/script_files.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/window_frames.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qm::script::Step;

class ScriptConsoleTest : public qm::test::SignedInTest {
protected:
    qm::test::TempHome home;

    void SetUp() override
    {
        SignedInTest::SetUp();
        app.InitScripting();
    }

    static void WriteFile(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        // Binary mode writes the bytes as they are, so the Windows line ends in one of the tests
        // reach the disk unchanged on every platform.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    qm::ScriptConsoleState& Console() { return *app.scriptConsole; }
    TextEditor& Editor() { return *app.scriptConsole->editor; }
    void NextFrame() { app.RunPosted(); }
    std::string LastOutput() const { return app.scriptOutput.empty() ? "" : app.scriptOutput.back(); }
    // Opens the console on `text`, untitled, with breakpoint marks on the 0-based `marks`.
    void OpenOn(const std::string& text, const std::vector<int>& marks = {})
    {
        // Opening comes first because the first opening loads a script of its own, which would
        // otherwise take the place of this text.
        app.OpenScriptConsole();
        app.SetConsoleScript(text, "");
        // ToggleBreakpoint switches, so a line given twice would end up without a mark.
        for (int line : marks)
            app.ToggleBreakpoint(line);
    }
    // Reads the marks from the editor's lines and not from the engine, so a test sees them where
    // the user does, including any that a run has moved.
    std::vector<int> Marks()
    {
        std::vector<int> marks;
        const auto& lines = Editor().document().lines;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].userValue == qm::script::BreakpointMarker())
                marks.push_back(int(i));
        return marks;
    }
    // Writes what the file dialogs are to answer, for QM_TEST_ANSWERS to name. An empty file makes
    // a dialog count as cancelled.
    fs::path Answers(const std::string& name, const std::string& lines)
    {
        const fs::path file = home.Root() / name;
        WriteFile(file, lines);
        return file;
    }
};

TEST_F(ScriptConsoleTest, TheFirstOpeningShowsTheLastScriptOrTheFirstExample)
{
    // The file doesn't exist, so the console falls back on the example, which has text but no file
    // and is therefore called untitled.
    app.settings.last_script = (home.Root() / "gone.luau").string();
    app.OpenScriptConsole();
    EXPECT_TRUE(Console().open);
    EXPECT_EQ(app.ConsoleScriptName(), "untitled");
    EXPECT_FALSE(app.ConsoleScriptChanged());
    EXPECT_FALSE(Editor().getText().empty());

    // Closing keeps everything; opening again shows it.
    Editor().insertCharacter('x');
    Console().open = false;
    app.OpenScriptConsole();
    // Still changed, so the typed x is there: loading a script on the second opening would have
    // cleared the mark.
    EXPECT_TRUE(app.ConsoleScriptChanged());

    // A file with Windows line ends is not changed by being read.
    const fs::path tidy = home.Root() / "tidy.luau";
    WriteFile(tidy, "print(1)\r\nprint(2)\r\n");
    // A second program is needed, because last_script is read at the first opening and the
    // fixture's console has been open already.
    qm::App fresh;
    fresh.settings.last_script = tidy.string();
    fresh.OpenScriptConsole();
    EXPECT_EQ(fresh.ConsoleScriptName(), "tidy");
    EXPECT_FALSE(fresh.ConsoleScriptChanged());
}

TEST_F(ScriptConsoleTest, TheChangedMarkFollowsTheTextBackToWhatWasSaved)
{
    OpenOn("print('a')\n");
    EXPECT_FALSE(app.ConsoleScriptChanged());
    Editor().insertCharacter('-');
    EXPECT_TRUE(app.ConsoleScriptChanged());
    // Undoing takes the mark away again, so a flag set by each edit would not be enough.
    Editor().undo();
    EXPECT_FALSE(app.ConsoleScriptChanged());
}

TEST_F(ScriptConsoleTest, SavingAndOpeningGoThroughTheDialogs)
{
    OpenOn("print('tidy')\n");
    const fs::path chosen = qm::script::ScriptsFolder() / "tidy.luau";
    {
        // The braces end the setting with this one save, so that later calls don't find the same
        // answer.
        qm::test::ScopedEnv seam("QM_TEST_ANSWERS", Answers("save.txt", chosen.string() + "\n").string().c_str());
        // Passing false means a plain save. The script has no file yet, so this one still asks for
        // a name.
        EXPECT_TRUE(app.SaveConsoleScript(false));
    }
    std::string saved;
    ASSERT_TRUE(qm::ReadFile(chosen, saved));
    EXPECT_EQ(saved, "print('tidy')\n");
    EXPECT_EQ(app.status, "Saved tidy.");
    EXPECT_EQ(app.settings.last_script, chosen.string());
    EXPECT_FALSE(app.ConsoleScriptChanged());

    // A script with a file is written there without a dialog.
    Editor().insertCharacter('-');
    {
        // With no answers to give, a dialog would be cancelled and the save would return false.
        // That the next line gets true shows that no dialog was asked for.
        qm::test::ScopedEnv seam("QM_TEST_ANSWERS", Answers("none.txt", "").string().c_str());
        EXPECT_TRUE(app.SaveConsoleScript(false));
        // Save as, cancelled: nothing changes.
        EXPECT_FALSE(app.SaveConsoleScript(true));
    }
    ASSERT_TRUE(qm::ReadFile(chosen, saved));
    EXPECT_EQ(saved, Editor().getText());

    // Open: the file becomes the script; one that can't be read leaves it.
    const fs::path other = home.Root() / "other.lua";
    WriteFile(other, "print('other')\n");
    {
        qm::test::ScopedEnv seam("QM_TEST_ANSWERS", Answers("open.txt", other.string() + "\n").string().c_str());
        // The save above left nothing unsaved, so opening replaces the text without the question
        // whether to save first.
        app.OpenConsoleScript();
    }
    EXPECT_EQ(app.ConsoleScriptName(), "other");
    EXPECT_EQ(Editor().getText(), "print('other')\n");
    EXPECT_EQ(app.settings.last_script, other.string());
}

TEST_F(ScriptConsoleTest, TheConsolesSettingsAreKeptExceptInTheTutorialCopy)
{
    const fs::path file = home.Root() / "kept" / "settings.ini";
    // Only the folder is made. The settings file itself stays missing, so that its existence later
    // shows whether the settings were written.
    fs::create_directories(file.parent_path());
    app.settingsPath = file;
    OpenOn("print(1)\n");
    const fs::path chosen = qm::script::ScriptsFolder() / "kept.luau";
    app.startOptions.guest = true;
    {
        qm::test::ScopedEnv seam("QM_TEST_ANSWERS", Answers("guest.txt", chosen.string() + "\n").string().c_str());
        EXPECT_TRUE(app.SaveConsoleScript(false));
    }
    // In the tutorial copy the setting still changes in memory; it is only the file that isn't
    // written.
    EXPECT_EQ(app.settings.last_script, chosen.string());
    EXPECT_FALSE(fs::exists(file)) << "nothing is kept in the tutorial copy";

    app.startOptions.guest = false;
    // The script has its file by now, so this save needs no answer although the dialog's setting
    // has ended.
    EXPECT_TRUE(app.SaveConsoleScript(false));
    std::string kept;
    ASSERT_TRUE(qm::ReadFile(file, kept));
    EXPECT_NE(kept.find("last_script=" + chosen.string()), std::string::npos) << kept;
}

TEST_F(ScriptConsoleTest, UnsavedTextIsNotReplacedWithoutAsking)
{
    OpenOn("print('mine')\n");
    int replaced = 0;
    app.ReplaceConsoleScript([&replaced] { ++replaced; });
    EXPECT_EQ(replaced, 1) << "nothing unsaved: at once";
    EXPECT_FALSE(Console().askToSave);

    Editor().insertCharacter('-');
    // With text unsaved, the action is kept in pendingReplace and the counter stays at 1. The
    // action refers to the local counter, so it must not be run after this test has ended.
    app.ReplaceConsoleScript([&replaced] { ++replaced; });
    EXPECT_EQ(replaced, 1);
    EXPECT_TRUE(Console().askToSave);
    ASSERT_TRUE(Console().pendingReplace);
}

TEST_F(ScriptConsoleTest, TheCheckerSquigglesMistakesAndSumsThemUp)
{
    OpenOn("report.pupil.nxet{}\n");
    app.CheckConsoleScript();
    // An assertion, since the next check reads the first finding and there has to be one.
    ASSERT_EQ(Console().findings.size(), 1u);
    EXPECT_NE(Console().findings[0].message.find("Did you mean report.pupil.next?"), std::string::npos)
        << Console().findings[0].message;
    EXPECT_EQ(Editor().squiggles().size() > 0, true);
    // Giving the console a new script asks for a check; the request is cleared once the check has
    // been made.
    EXPECT_FALSE(Console().checkRequest);

    struct Case {
        int errors;
        int warnings;
        const char* text;
        int kind;
    };
    // Errors come before warnings: with 2 errors and 3 warnings the summary says "2 problems" with
    // kind 1, and the warnings go uncounted. Kind 2 means warnings alone, kind 0 nothing found,
    // and a count of one takes the singular.
    const Case cases[] = {
        { 2, 3, "2 problems", 1 },
        { 1, 0, "1 problem", 1 },
        { 0, 1, "1 warning", 2 },
        { 0, 2, "2 warnings", 2 },
        { 0, 0, "No problems found", 0 },
    };
    for (const Case& c : cases) {
        std::vector<qm::script::Finding> findings;
        // The fourth member tells the two sorts apart, 1 for an error and 0 for a warning; the
        // rest is alike because the summary only counts.
        for (int i = 0; i < c.errors; ++i)
            findings.push_back({ 1, 0, 1, 1, "e" });
        for (int i = 0; i < c.warnings; ++i)
            findings.push_back({ 1, 0, 1, 0, "w" });
        // No case expects -1, so a summary that left the kind unset would fail.
        int kind = -1;
        EXPECT_EQ(qm::script::FindingsSummary(findings, kind), c.text);
        EXPECT_EQ(kind, c.kind);
    }
}

TEST_F(ScriptConsoleTest, ABreakpointPausesTheConsoleScriptAndItGoesOn)
{
    // Mark 0 is on the comment, which has no code to stop at, and mark 3 on the line "n += i".
    OpenOn("-- counts\nlocal n = 0\nfor i = 1, 2 do\n    n += i\nend\nprint(n)\n", { 0, 3 });
    app.RunConsoleScript();
    NextFrame();
    ASSERT_TRUE(app.scriptEngine->Paused()) << LastOutput();
    // The comment's mark moved to the next line with code.
    EXPECT_EQ(Marks(), (std::vector<int> { 1, 3 }));
    EXPECT_EQ(app.scriptEngine->PauseLine(), 2);
    EXPECT_TRUE(Editor().readOnly);
    ASSERT_EQ(Editor().markers().size(), 1u);
    EXPECT_EQ(Editor().markers()[0].lineNumberTooltip, "Paused: breakpoint");
    EXPECT_EQ(Editor().markers()[0].textTooltip, "Paused here");
    EXPECT_EQ(Editor().cursors().main().caret.line, 1u);
    EXPECT_EQ(app.status, "untitled: paused at line 2 (F5 continue, F10 step over, F11 step into, Shift+F5 stop).");
    EXPECT_EQ(Console().paneRequest, 2);
    ASSERT_EQ(Console().callStack.size(), 1u);
    EXPECT_EQ(Console().callStack[0].function, "main chunk");
    // No other script runs meanwhile.
    EXPECT_EQ(app.RunCommand("script.run", { { "path", "tidy" } }).message, "A script can't run another script.");

    app.RunConsoleScript(); // Continue
    NextFrame();
    ASSERT_TRUE(app.scriptEngine->Paused());
    EXPECT_EQ(app.scriptEngine->PauseLine(), 4);
    ASSERT_FALSE(Console().locals.empty());
    EXPECT_EQ(Console().locals[0].name + " = " + Console().locals[0].value, "n = 0");

    // A breakpoint cleared while paused goes from the running script at once.
    app.ToggleBreakpoint(3);
    EXPECT_EQ(Marks(), (std::vector<int> { 1 }));
    app.ContinueScript(Step::Continue);
    NextFrame();
    EXPECT_FALSE(app.scriptEngine->Debugging());
    // Only the beginning is compared, because the time taken differs from run to run.
    EXPECT_EQ(LastOutput().rfind("Finished in ", 0), 0u) << LastOutput();
    EXPECT_FALSE(Editor().readOnly);
    EXPECT_TRUE(Console().callStack.empty());
    EXPECT_TRUE(Console().locals.empty());

    // A step that arrives when nothing is paused any more.
    app.ContinueScript(Step::Over);
    NextFrame();
    // The late step is answered with a line of output, not ignored and not taken as the start of a
    // new run.
    EXPECT_EQ(LastOutput(), "The script isn't paused.");
}

TEST_F(ScriptConsoleTest, StepsStartPausedAndStopEndsTheRun)
{
    OpenOn("local a = 1\nlocal b = 2\nprint(a + b)\n");
    app.StepConsoleScript(Step::Out);
    NextFrame();
    EXPECT_FALSE(app.scriptEngine->Debugging()) << "Shift+F11 with nothing running does nothing";

    // With nothing running, stepping over starts the script and pauses it at its first line,
    // without any breakpoint. The same call further down moves on by one line.
    app.StepConsoleScript(Step::Over);
    NextFrame();
    ASSERT_TRUE(app.scriptEngine->Paused());
    EXPECT_EQ(app.scriptEngine->PauseLine(), 1);
    EXPECT_EQ(Editor().markers().at(0).lineNumberTooltip, "Paused: step");
    EXPECT_EQ(app.scriptOutput.at(app.scriptOutput.size() - 1), "> untitled (debugging)");
    app.StepConsoleScript(Step::Over);
    NextFrame();
    EXPECT_EQ(app.scriptEngine->PauseLine(), 2);

    app.StopPausedScript();
    // There is no NextFrame before this check: stopping isn't posted, and the run is over when the
    // call returns.
    EXPECT_FALSE(app.scriptEngine->Debugging());
    EXPECT_EQ(LastOutput(), "Stopped. What it had changed stays (undo takes it away).");
    // The status line puts the script's name before the message that the output shows alone.
    EXPECT_EQ(app.status, "untitled: Stopped. What it had changed stays (undo takes it away).");
    EXPECT_FALSE(Editor().readOnly);
    EXPECT_TRUE(Editor().markers().empty());
    EXPECT_EQ(Console().paneRequest, 0);
}

TEST_F(ScriptConsoleTest, APausedScriptOfAnotherNameLeavesTheEditorAlone)
{
    OpenOn("print('console')\n");
    app.scriptEngine->ClearBreakpoints();
    // No breakpoint is left, so it's the last argument that makes the run pause at its start.
    const qm::script::RunResult result = app.scriptEngine->Debug("local other = 1\nprint(other)\n", "other", 30, true);
    ASSERT_TRUE(result.paused);
    // Shown under the name "other" while the console holds "untitled". The editor must not be
    // locked or marked for a text it doesn't show, but the call stack is filled in all the same.
    app.ShowScriptOutcome(result, "other");
    EXPECT_FALSE(Editor().readOnly);
    EXPECT_TRUE(Editor().markers().empty());
    EXPECT_EQ(Console().callStack.size(), 1u);
    app.StopPausedScript();
    EXPECT_FALSE(app.scriptEngine->Debugging());
}

TEST_F(ScriptConsoleTest, AFailedRunMarksTheConsoleLine)
{
    OpenOn("local a = 1\nerror('boom')\n");
    app.RunConsoleScript();
    NextFrame();
    ASSERT_EQ(Editor().markers().size(), 1u);
    // Lua's error() puts the script's name and line before the message; the tooltip leaves them
    // out, as the marker already sits on the line.
    EXPECT_EQ(Editor().markers()[0].textTooltip, "boom");
    EXPECT_EQ(Console().paneRequest, 0);
}

TEST_F(ScriptConsoleTest, APluginsFileIsKnownByItsFolder)
{
    const fs::path plugins = qm::script::PluginsFolder();
    WriteFile(plugins / "tidy" / "plugin.json", "{}");
    WriteFile(plugins / "tidy" / "main.luau", "print(1)\n");
    WriteFile(plugins / "tidy" / "sub" / "more.luau", "print(2)\n");
    WriteFile(plugins / "bare" / "main.luau", "print(3)\n");
    struct Case {
        fs::path file;
        const char* id;
    };
    // A file belongs to a plug-in only when it lies directly in a folder that has a plugin.json.
    // The file in sub is one level too deep, bare has no plugin.json, and the last is outside the
    // plug-ins' folder; each gives an empty id.
    const Case cases[] = {
        { plugins / "tidy" / "main.luau", "tidy" },
        { plugins / "tidy" / "sub" / "more.luau", "" },
        { plugins / "bare" / "main.luau", "" },
        { qm::script::ScriptsFolder() / "tidy.luau", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::script::PluginIdOfFile(c.file.string(), plugins), c.id) << c.file;

    app.OpenScriptConsole();
    app.SetConsoleScript("print(1)\n", (plugins / "tidy" / "main.luau").string());
    EXPECT_EQ(app.ConsolePluginId(), "tidy");
    app.StepConsoleScript(Step::Into);
    NextFrame();
    // The step is refused with a message on the status line, and no debugging run is left behind.
    EXPECT_EQ(app.status, "Plugins can't be stepped through yet: print() shows what they're doing.");
    EXPECT_FALSE(app.scriptEngine->Debugging());
}

TEST_F(ScriptConsoleTest, AFrameOfTheConsoleDrawsItsWindow)
{
    // The context has to outlast the frames and the window looked up below, so it lives for the
    // whole test.
    qm::test::ImGuiContextScope ui;
    OpenOn("report.pupil.nxet{}\n");
    Editor().insertCharacter('-');
    // Dear ImGui lays out some things by the sizes of the frame before, so the second frame has
    // them to go by.
    for (int i = 0; i < 2; ++i)
        qm::test::DrawHeadlessFrame(ImVec2(1280, 900), ImVec2(-1, -1), [this] { app.DrawScriptConsole(); });
    // Dear ImGui makes a window's identity from "###" onwards, so this finds it whatever the title
    // says. The title itself changes with the script's name and the star for unsaved text, which
    // the typed character brings about here.
    ImGuiWindow* window = ImGui::FindWindowByName("###scriptconsole");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(std::string(window->Name), "Script console - untitled *###scriptconsole");
    EXPECT_FALSE(Console().findings.empty()) << "the check asked for by the new script ran";
    EXPECT_GT(Console().editorHeight, 0.0f);
}

}
