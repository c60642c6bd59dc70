// Running scripts by name over a signed-in program: the scripts and macros folders and their
// listing, runs posted to the next frame with their "> name" and outcome lines, the output
// log's limit, script.run and its refusals, macros recorded, played (one undo step), saved and
// read back with Windows line ends, and names from AI access kept inside the program's folders.

#include "app/section_fixture.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "mcp/json_get.h"
#include "mcp/server.h"
#include "script/script_files.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Drives scripting and macros as the program does, through commands, direct calls on app and
// requests to an AI server, then checks what they leave behind. A script started by command, by
// name or from the dialog is only posted, so its output, status and changes appear after NextFrame
// runs the posted work. Macros play inside the command itself and can be checked at once. The
// tests read shared state on app: scriptOutput for the log, status for the last outcome, lastMacro
// for the recording and undo.done for the steps. Because that state builds up within a test, loops
// clear it or undo between cases.
class ScriptRunsTest : public qm::test::SignedInTest {
protected:
    // As a member it is constructed before SetUp runs, so the temporary home already exists when
    // signing in and InitScripting begin.
    qm::test::TempHome home;

    void SetUp() override
    {
        // An override replaces the base SetUp, so the sign-in has to be called by hand, and it
        // comes before scripting is started.
        SignedInTest::SetUp();
        app.InitScripting();
    }

    // Makes missing parent folders, so a test can name a file in a subfolder directly. Binary mode
    // keeps "\r\n" exactly as given, and the temporary stream closes at the end of the statement,
    // so the file is complete on return.
    static void WriteFile(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void WriteScript(const std::string& file, const std::string& source)
    {
        WriteFile(qm::script::ScriptsFolder() / file, source);
    }
    // The posted work of one frame.
    void NextFrame() { app.RunPosted(); }
    std::string LastOutput() const { return app.scriptOutput.empty() ? "" : app.scriptOutput.back(); }
    // An empty undo list gives "", so a missing step shows as a failed comparison instead of a
    // read from an empty list.
    std::string TopStep() const { return app.undo.done.empty() ? "" : app.undo.done.back().name; }
    // Returns whole file names, extension included, in the order ListFiles gives them, so
    // comparing the result checks the order too.
    std::vector<std::string> Stems(const fs::path& folder, const char* extension)
    {
        std::vector<std::string> stems;
        for (const fs::path& path : qm::script::ListFiles(folder, extension))
            stems.push_back(path.filename().string());
        return stems;
    }
};

TEST_F(ScriptRunsTest, TheFoldersAreMadeInTheSettingsFolderAndListedInOrder)
{
    const fs::path scripts = qm::script::ScriptsFolder();
    EXPECT_EQ(scripts.filename(), "scripts");
    EXPECT_TRUE(fs::is_directory(scripts));
    EXPECT_TRUE(fs::is_directory(qm::script::MacrosFolder()));
    EXPECT_TRUE(Stems(scripts, ".luau").empty());
    // The extension matches in either case, and only the last one counts: Report.LUAU is listed,
    // while old.luau.txt is a .txt file and is not.
    for (const char* name : { "alpha.luau", "Beta.luau", "notes.txt", "Report.LUAU", "old.luau.txt" })
        WriteFile(scripts / name, "print('x')\n");
    // A folder is not a script even when its name ends in .luau, and the listing does not go down
    // into subfolders such as inner.
    fs::create_directories(scripts / "folder.luau");
    WriteFile(scripts / "inner" / "deep.luau", "");
    // The order is by character value, capitals before small letters: B, R, then a.
    EXPECT_EQ(Stems(scripts, ".luau"), (std::vector<std::string> { "Beta.luau", "Report.LUAU", "alpha.luau" }));
    // A folder that doesn't exist gives an empty list, not an exception.
    EXPECT_TRUE(Stems(home.Root() / "no such folder", ".luau").empty());
}

TEST_F(ScriptRunsTest, ANameIsReadFromTheScriptsFolderWithLuauAddedWhenItHasNoExtension)
{
    WriteScript("tidy.luau", "print('tidy.luau')");
    // Both files share a stem but print different words, so the output tells which one was read: a
    // bare "tidy" must take .luau, and a given .lua must be kept.
    WriteScript("tidy.lua", "print('tidy.lua')");
    WriteScript("Report.LUAU", "print('report')");
    WriteScript("sub/inner.luau", "print('inner')");
    const fs::path elsewhere = home.Root() / "elsewhere.luau";
    WriteFile(elsewhere, "print('elsewhere')");
    const struct {
        std::string name;
        std::string printed; // the last line, "Finished in ..." being the run's outcome after it
        // The file name without folder or extension, which names the run in the log and in the
        // status bar.
        std::string stem;
    } cases[] = {
        { "tidy", "tidy.luau", "tidy" },
        { "tidy.lua", "tidy.lua", "tidy" },
        { "Report.LUAU", "report", "Report" },
        { "sub/inner", "inner", "inner" },
        { elsewhere.string(), "elsewhere", "elsewhere" },
        // A person's path is made canonical: ".." and links are followed.
        { "sub/../tidy", "tidy.luau", "tidy" },
    };
    for (const auto& row : cases) {
        // Cleared for each row so the line count and the indexes below belong to this run alone.
        app.scriptOutput.clear();
        std::string error;
        ASSERT_TRUE(app.RunScriptFile(row.name, error)) << row.name << ": " << error;
        EXPECT_TRUE(app.scriptOutput.empty()) << "it runs at the next frame";
        NextFrame();
        // One run writes three lines here: the name, the one printed line and the outcome.
        ASSERT_EQ(app.scriptOutput.size(), 3u) << row.name;
        EXPECT_EQ(app.scriptOutput[0], "> " + row.stem);
        EXPECT_EQ(app.scriptOutput[1], row.printed);
        // rfind from position 0 tests for a prefix; the rest of the line is the time taken, which
        // varies.
        EXPECT_EQ(app.scriptOutput[2].rfind("Finished in ", 0), 0u) << app.scriptOutput[2];
        EXPECT_EQ(app.status, row.stem + ": finished.");
    }
    std::string error;
    EXPECT_FALSE(app.RunScriptFile("missing", error));
    EXPECT_EQ(error, "There's no script " + (qm::script::ScriptsFolder() / "missing.luau").string() + ".");
    // The refusal shows the path after ".." is resolved and the extension added: sub/../gone
    // becomes gone.luau directly in the scripts folder.
    EXPECT_FALSE(app.RunScriptFile("sub/../gone", error));
    EXPECT_EQ(error, "There's no script " + (qm::script::ScriptsFolder() / "gone.luau").string() + ".");
    // The link leads out of the scripts folder to the home's root, where elsewhere.luau lies; for
    // a person's path it is followed.
    fs::create_symlink(home.Root(), qm::script::ScriptsFolder() / "link");
    ASSERT_TRUE(app.RunScriptFile("link/elsewhere", error)) << error;
    NextFrame();
    // The last line is the outcome, so the printed one is second from the end.
    EXPECT_EQ(app.scriptOutput.at(app.scriptOutput.size() - 2), "elsewhere");
}

TEST_F(ScriptRunsTest, ARunIsOneUndoStepNamedAfterTheScript)
{
    // Commands count pupils and sections from 1 and SectionOf from 0, so pupil = 2, section = 2 is
    // SectionOf(1, 1) below.
    WriteScript("marks.luau", "report.section.finish{pupil = 2, section = 2}\n"
                              "report.section.finish{pupil = 3, section = 2}\n");
    const size_t steps = app.undo.done.size();
    // The command succeeds as soon as the run is posted. Its message says the script is running,
    // not that it has finished.
    const qm::cmd::Result result = Run("script.run", { { "path", "marks" } });
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Running marks.");
    NextFrame();
    // Two sections are finished by two separate calls, yet the list grows by one step, and a
    // single Undo takes both back.
    ASSERT_EQ(app.undo.done.size(), steps + 1);
    EXPECT_EQ(TopStep(), "Script: marks");
    EXPECT_EQ(SectionOf(1, 1).state, qm::kFinished);
    EXPECT_EQ(SectionOf(2, 1).state, qm::kFinished);
    app.undo.Undo();
    EXPECT_NE(SectionOf(1, 1).state, qm::kFinished);
    EXPECT_NE(SectionOf(2, 1).state, qm::kFinished);

    // A missing file is refused by the command itself, with no frame needed to learn of it.
    const qm::cmd::Result missing = Run("script.run", { { "path", "nothing here" } });
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.message, "There's no script " + (qm::script::ScriptsFolder() / "nothing here.luau").string() + ".");
}

TEST_F(ScriptRunsTest, TwoRunsPostedInOneFrameRunOneAfterTheOther)
{
    app.RunScript("print('one')", "first");
    app.RunScript("print('two')", "second");
    NextFrame();
    // Three lines for each run. The first run's outcome is at index 2, before "> second", which
    // shows the runs don't interleave.
    ASSERT_EQ(app.scriptOutput.size(), 6u);
    EXPECT_EQ(app.scriptOutput[0], "> first");
    EXPECT_EQ(app.scriptOutput[1], "one");
    EXPECT_EQ(app.scriptOutput[3], "> second");
    EXPECT_EQ(app.scriptOutput[4], "two");
    EXPECT_EQ(app.scriptOutput[5].rfind("Finished in ", 0), 0u);
}

TEST_F(ScriptRunsTest, AFailedRunSaysWhereAndWhy)
{
    const struct {
        const char* source;
        std::vector<std::string> lines; // after "> name"; a traceback's lines are only counted
        bool traceback;
    } cases[] = {
        // A refusal with no line: the message alone.
        { "report.pupil.select{pupil = 99}", {}, true },
        { "\n\n\n\n\n\nerror('broken')", { "Line 7: broken" }, true },
        { "local x = = 1", {}, false },
    };
    for (const auto& row : cases) {
        app.scriptOutput.clear();
        app.RunScript(row.source, "bad");
        NextFrame();
        // Only a minimum is checked, the name and at least one line about the failure, since a
        // traceback's length isn't fixed here.
        ASSERT_GE(app.scriptOutput.size(), 2u) << row.source;
        EXPECT_EQ(app.scriptOutput[0], "> bad");
        if (!row.lines.empty()) {
            EXPECT_EQ(app.scriptOutput[1], row.lines[0]);
        }
        EXPECT_EQ(app.status.rfind("bad: ", 0), 0u) << app.status;
        EXPECT_EQ(app.status.find("finished"), std::string::npos);
    }
    // Line 0: the message alone, and the status bar the name and the same message.
    app.scriptOutput.clear();
    // A result made by hand goes straight to ShowScriptOutcome, so there is no "> bad" line and
    // each part of the output can be checked alone.
    qm::script::RunResult result;
    result.ok = false;
    result.message = "It went wrong.";
    app.ShowScriptOutcome(result, "bad");
    EXPECT_EQ(app.scriptOutput, (std::vector<std::string> { "It went wrong." }));
    EXPECT_EQ(app.status, "bad: It went wrong.");
    // A stopped run writes no traceback; another failure does.
    result.line = 3;
    // The traceback is split at its line break into two log lines, and the tab stays at the start
    // of the second.
    result.traceback = "stack traceback:\n\tbad:3";
    app.scriptOutput.clear();
    app.ShowScriptOutcome(result, "bad");
    EXPECT_EQ(app.scriptOutput, (std::vector<std::string> { "Line 3: It went wrong.", "stack traceback:", "\tbad:3" }));
    // Line, message and traceback are the same as just before, so only this flag can account for
    // the traceback being left out.
    result.stopped = true;
    app.scriptOutput.clear();
    app.ShowScriptOutcome(result, "bad");
    EXPECT_EQ(app.scriptOutput, (std::vector<std::string> { "Line 3: It went wrong." }));
}

TEST_F(ScriptRunsTest, AStoppedRunSaysSoAndNothingMore)
{
    // The loop below has no end of its own; the engine asks this check while the script runs, and
    // true stops it.
    app.scriptEngine->stopCheck = [] { return true; }; // Escape held
    app.RunScript("while true do end", "forever");
    NextFrame();
    // Just the name and the reason: neither a traceback nor a "Finished in" line follows.
    ASSERT_EQ(app.scriptOutput.size(), 2u);
    EXPECT_EQ(app.scriptOutput[1], "Line 1: The script was stopped.");
    EXPECT_EQ(app.status, "forever: The script was stopped.");
}

TEST_F(ScriptRunsTest, TheOutputLogKeepsItsLastLines)
{
    // Text is split at "\n", so "" is one empty line and "a\n" is two, the last empty. Past 5000
    // lines the oldest 1000 go: 5000 + 3 = 5003 leaves 4003, and 4999 + 2 = 5001 leaves 4001,
    // while 4998 + 1 = 4999 is left whole.
    const struct {
        size_t before;
        const char* text;
        size_t after;
        const char* last;
    } cases[] = {
        { 0, "", 1, "" },
        { 0, "a\nb", 2, "b" },
        { 0, "a\n", 2, "" },
        { 0, "a\r\nb", 2, "b" },
        { 4998, "x", 4999, "x" },
        { 5000, "a\nb\nc", 4003, "c" },
        { 4999, "a\nb", 4001, "b" },
    };
    for (const auto& row : cases) {
        app.scriptOutput.assign(row.before, "old");
        // Lowered before each append to show that the append raises it again, whether or not lines
        // were dropped.
        app.scriptOutputToEnd = false;
        app.AppendScriptOutput(row.text);
        EXPECT_EQ(app.scriptOutput.size(), row.after) << row.before << " + " << row.text;
        EXPECT_EQ(app.scriptOutput.back(), row.last);
        EXPECT_TRUE(app.scriptOutputToEnd);
    }
    app.scriptOutput.clear();
    app.AppendScriptOutput("a\r\nb");
    EXPECT_EQ(app.scriptOutput[0], "a\r"); // carriage returns stay
    // What a script prints goes through the same road.
    app.scriptOutput.clear();
    // The script sees \n inside its string, so a single print becomes two log lines. Calling the
    // engine directly runs at once and writes no name or outcome line.
    ASSERT_TRUE(app.scriptEngine->Run("print('one\\ntwo')", "p", 30).ok);
    EXPECT_EQ(app.scriptOutput, (std::vector<std::string> { "one", "two" }));
}

TEST_F(ScriptRunsTest, AScriptCantRunAnotherScript)
{
    WriteScript("inner.luau", "print('inner')");
    // The refused command surfaces as an error that fails the outer script. The message is
    // searched, not compared whole, since the engine may put more around it.
    const qm::script::RunResult result = app.scriptEngine->Run("report.script.run{path = 'inner'}", "outer", 30);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("A script can't run another script."), std::string::npos) << result.message;
}

TEST_F(ScriptRunsTest, AMacroRecordsWhatThePersonRuns)
{
    EXPECT_FALSE(Run("macro.stop").ok);
    ASSERT_TRUE(Run("macro.record").ok);
    // The second request is refused without disturbing the recording under way: the two pupil.next
    // below are still counted.
    EXPECT_NE(Run("macro.record").message.find("A macro is being recorded already."), std::string::npos);
    EXPECT_TRUE(Run("pupil.next").ok);
    EXPECT_TRUE(Run("pupil.next").ok);
    EXPECT_TRUE(Run("info.class").ok); // asks only: not recorded
    const qm::cmd::Result stopped = Run("macro.stop");
    EXPECT_EQ(stopped.message, "2 commands recorded.");
    EXPECT_EQ(app.lastMacro, "pupil.next\npupil.next\n");
    EXPECT_NE(Run("macro.stop").message.find("Nothing is being recorded."), std::string::npos);

    // A new recording leaves the last macro until it stops; nothing done gives an empty one.
    ASSERT_TRUE(Run("macro.record").ok);
    EXPECT_EQ(app.lastMacro, "pupil.next\npupil.next\n");
    // Only a count of exactly one takes the singular: 0 and 2 say "commands", 1 says "command".
    EXPECT_EQ(Run("macro.stop").message, "0 commands recorded.");
    EXPECT_EQ(app.lastMacro, "");
    // An empty recording replaces the earlier macro and then counts as having none.
    EXPECT_EQ(Run("macro.play").message, "There's no macro yet: record one first (macro.record).");

    ASSERT_TRUE(Run("macro.record").ok);
    Run("pupil.next");
    EXPECT_EQ(Run("macro.stop").message, "1 command recorded.");
}

TEST_F(ScriptRunsTest, RecordedSettingsAreQuotedWhereTheCommandLanguageNeedsIt)
{
    const struct {
        std::string text;
        // The value exactly as the macro holds it. A space, #, double quote, backslash or line
        // break brings quotes, and a line break must become \n because a macro holds one command
        // per line.
        std::string written;
    } cases[] = {
        { "Good", "Good" },
        { "Good work", "\"Good work\"" },
        { "No#1", "\"No#1\"" },
        { "say \"hi\"", "\"say \\\"hi\\\"\"" },
        { "back\\slash", "\"back\\\\slash\"" },
        { "two\nlines", "\"two\\nlines\"" },
    };
    ASSERT_TRUE(Run("macro.record").ok);
    std::string expected;
    for (const auto& row : cases) {
        ASSERT_TRUE(Run("section.set_text", { { "section", "4" }, { "text", row.text } }).ok) << row.text;
        expected += "section.set_text section=4 text=" + row.written + "\n";
    }
    // An empty value is two double quotes.
    ASSERT_TRUE(Run("pupil.select", { { "pupil", "2" }, { "name", "" } }).ok);
    // Settings are written in order of their names, not in the order given: name comes before
    // pupil.
    expected += "pupil.select name=\"\" pupil=2\n";
    Run("macro.stop");
    EXPECT_EQ(app.lastMacro, expected);
    // Played back, each reads as it was given.
    SectionOf(0, 3).text.clear();
    // pupil.select moved to the second pupil, and the line played below names no pupil, so it
    // would write to the wrong report without this.
    app.currentPupil = 0;
    // Row 3 holds inner quotes written as \"; playing it must give back say "hi" without the
    // backslashes.
    app.lastMacro = "section.set_text section=4 text=" + cases[3].written + "\n";
    ASSERT_TRUE(Run("macro.play").ok);
    EXPECT_EQ(SectionOf(0, 3).text, "say \"hi\"");
}

TEST_F(ScriptRunsTest, PlayingAMacroIsOneUndoStep)
{
    // Counts finished sections over the whole class, so a change to a pupil that shouldn't have
    // been touched shows up as well.
    auto finished = [this] {
        int count = 0;
        for (const qm::PupilReport& report : app.openClass.reports)
            for (const qm::Section& section : report.sections)
                count += section.state == qm::kFinished;
        return count;
    };
    ASSERT_TRUE(Run("macro.record").ok);
    ASSERT_TRUE(Run("pupil.next").ok);
    ASSERT_TRUE(Run("section.finish", { { "section", "2" } }).ok);
    Run("macro.stop");
    EXPECT_EQ(app.lastMacro, "pupil.next\nsection.finish section=2\n");
    // Recording also carries the commands out, so one section is finished already; the count is
    // taken after that and only playing can raise it.
    const int before = finished();
    const int pupil = app.currentPupil;
    const size_t steps = app.undo.done.size();
    const qm::cmd::Result played = Run("macro.play");
    EXPECT_TRUE(played.ok);
    EXPECT_EQ(played.message, "2 commands run.");
    // pupil.next moves on once more, so the section finished by playing belongs to a different
    // pupil than the one finished while recording.
    EXPECT_NE(app.currentPupil, pupil);
    EXPECT_EQ(SectionOf(app.currentPupil, 1).state, qm::kFinished);
    EXPECT_EQ(finished(), before + 1);
    ASSERT_EQ(app.undo.done.size(), steps + 1);
    EXPECT_EQ(TopStep(), "Macro: macro");
    app.undo.Undo();
    EXPECT_EQ(finished(), before);

    // A line that fails stops the macro there, saying which; what came before stays, in one step.
    app.lastMacro = "section.finish pupil=4 section=2\npupil.select pupil=99\nsection.finish pupil=5 section=2\n";
    const qm::cmd::Result failed = Run("macro.play");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message.rfind("Line 2 (pupil.select): ", 0), 0u) << failed.message;
    EXPECT_EQ(finished(), before + 1);
    EXPECT_EQ(TopStep(), "Macro: macro");
    app.undo.Undo();
    EXPECT_EQ(finished(), before);
}

TEST_F(ScriptRunsTest, ASavedMacroPlaysByNameAndWindowsLineEndsPlayTheSame)
{
    const fs::path macros = qm::script::MacrosFolder();
    WriteFile(macros / "tidy.macro", "section.finish pupil=2 section=2\n\nsection.finish pupil=3 section=2\n");
    // Here the blank line holds a lone "\r", which must still count as blank, and the "\r" after
    // section=2 must not become part of the value.
    WriteFile(macros / "tidy-crlf.macro", "section.finish pupil=2 section=2\r\n\r\nsection.finish pupil=3 section=2\r\n");
    WriteFile(macros / "empty.macro", "");
    // The name works with or without its extension, and the undo step uses the stem in both cases.
    for (const char* name : { "tidy", "tidy-crlf", "tidy.macro" }) {
        const qm::cmd::Result played = Run("macro.play", { { "path", name } });
        EXPECT_TRUE(played.ok) << name << ": " << played.message;
        EXPECT_EQ(played.message, "2 commands run."); // the blank line counts for nothing
        EXPECT_EQ(SectionOf(1, 1).state, qm::kFinished);
        EXPECT_EQ(SectionOf(2, 1).state, qm::kFinished);
        EXPECT_EQ(TopStep(), std::string("Macro: ") + fs::path(name).stem().string());
        // Puts both sections back so the next name has to finish them itself instead of passing on
        // what this one left.
        app.undo.Undo();
        EXPECT_NE(SectionOf(1, 1).state, qm::kFinished);
    }
    // The file exists but holds no commands, so the answer is the one for an empty recording,
    // unlike the missing file below, which is named with its path.
    EXPECT_EQ(Run("macro.play", { { "path", "empty" } }).message,
        "There's no macro yet: record one first (macro.record).");
    EXPECT_EQ(Run("macro.play", { { "path", "gone" } }).message,
        "There's no macro " + (macros / "gone.macro").string() + ".");
}

TEST_F(ScriptRunsTest, RunningAScriptIsRecordedButNotWhatTheScriptRuns)
{
    WriteScript("marks.luau", "report.section.finish{pupil = 2, section = 2}\nreport.pupil.next{}\n");
    ASSERT_TRUE(Run("macro.record").ok);
    ASSERT_TRUE(Run("script.run", { { "path", "marks" } }).ok);
    // The script runs while recording is still on; stopping before this frame would prove nothing
    // about its own commands being left out.
    NextFrame();
    EXPECT_EQ(SectionOf(1, 1).state, qm::kFinished);
    Run("macro.stop");
    EXPECT_EQ(app.lastMacro, "script.run path=marks\n");
}

TEST_F(ScriptRunsTest, TheLastMacroIsSavedWhereTheDialogSays)
{
    app.lastMacro = "pupil.next\n";
    const fs::path chosen = home.Root() / "kept.macro";
    const fs::path answers = home.Root() / "answers-save.txt";
    // The answers file stands in for the person at the dialog: its line is the path chosen, and
    // the environment variable below says where to find it.
    WriteFile(answers, chosen.string() + "\n");
    {
        // The braces end this object's life straight after the call, so the next block can set its
        // own answers file.
        qm::test::ScopedEnv seam("QM_TEST_ANSWERS", answers.string().c_str());
        app.SaveLastMacro();
    }
    std::string saved;
    ASSERT_TRUE(qm::ReadFile(chosen, saved));
    EXPECT_EQ(saved, "pupil.next\n");
    // A folder that takes no new files.
    app.status.clear();
    const fs::path answers2 = home.Root() / "answers-save2.txt";
    // /proc takes no new files even from root, which a folder made read-only by its permissions
    // would not ensure.
    WriteFile(answers2, "/proc/kept.macro\n");
    {
        qm::test::ScopedEnv seam("QM_TEST_ANSWERS", answers2.string().c_str());
        app.SaveLastMacro();
    }
    EXPECT_EQ(app.status, "The macro couldn't be saved there.");
}

TEST_F(ScriptRunsTest, RunAScriptTakesTheFileTheDialogChose)
{
    const fs::path chosen = home.Root() / "chosen.luau";
    WriteFile(chosen, "print('chosen')");
    const fs::path answers = home.Root() / "answers-open.txt";
    WriteFile(answers, chosen.string() + "\n");
    {
        qm::test::ScopedEnv seam("QM_TEST_ANSWERS", answers.string().c_str());
        app.ChooseScriptToRun();
    }
    // Choosing the file only posts the run, as a run by name does; the log is still without it
    // until this frame.
    NextFrame();
    EXPECT_EQ(app.scriptOutput.at(0), "> chosen");
    EXPECT_EQ(app.scriptOutput.at(1), "chosen");
}

// From AI access only a bare name of a file in the program's own folders: an AI allowed files
// can run what the teacher put there, never any file on the disk.
TEST_F(ScriptRunsTest, NamesFromAiAccessStayInsideTheFolders)
{
    WriteScript("tidy.luau", "print('tidy')");
    WriteFile(qm::script::MacrosFolder() / "tidy.macro", "pupil.next\n");
    const fs::path outside = home.Root() / "outside.luau";
    WriteFile(outside, "print('outside')");
    WriteFile(home.Root() / "outside.macro", "pupil.next\n");

    // The server is given the app's own registry, so its tools act on the same program and log as
    // Run does.
    qm::mcp::Server server { app.registry, "slatewise", "Slatewise", "0.1.0" };
    server.accessLevel = qm::mcp::kAccessFiles;
    // Sends one tools/call request and returns the text of the first content item, setting error
    // from the result's isError. Quote escapes the path, so its characters can't break the JSON
    // around it.
    auto call = [&server](const std::string& tool, const std::string& path, bool& error) {
        const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
            R"(","arguments":{"path":)" + qm::json::Quote(path) + "}}}";
        qm::json::Value reply;
        EXPECT_TRUE(qm::json::Parse(server.HandleRequest(body, {}).body, reply));
        const qm::json::Value& result = qm::json::Get(reply, "result");
        error = qm::json::Get(result, "isError").text == "true";
        return qm::json::Get(qm::json::Get(result, "content").items.at(0), "text").text;
    };
    const struct {
        const char* tool;
        // The "../" path built with fs::relative leads from the scripts folder to the real
        // outside.luau, so it is refused for its form and not because the file is missing.
        // sub/tidy is refused too, though it stays inside the folder.
        std::string path;
        bool refused;
    } cases[] = {
        { "script_run", "tidy", false },
        { "script_run", "tidy.luau", false },
        { "script_run", outside.string(), true },
        { "script_run", "../" + fs::relative(outside, qm::script::ScriptsFolder().parent_path()).string(), true },
        { "script_run", "..", true },
        { "script_run", "sub/tidy", true },
        { "macro_play", "tidy", false },
        { "macro_play", (home.Root() / "outside.macro").string(), true },
        { "macro_play", "../../outside", true },
    };
    for (const auto& row : cases) {
        bool error = false;
        const std::string text = call(row.tool, row.path, error);
        EXPECT_EQ(error, row.refused) << row.tool << " " << row.path << ": " << text;
        if (row.refused) {
            // The wording shows the name itself was turned down, which a plain "There's no script"
            // would not.
            EXPECT_NE(text.find("only the name of a file in the"), std::string::npos) << text;
        }
    }
    // Runs are only posted by the calls above, so a script from outside that slipped through would
    // print here.
    NextFrame();
    for (const std::string& line : app.scriptOutput)
        EXPECT_NE(line, "outside");
    // A person may give any path.
    EXPECT_TRUE(Run("script.run", { { "path", outside.string() } }).ok);
    EXPECT_TRUE(Run("macro.play", { { "path", (home.Root() / "outside.macro").string() } }).ok);
}

}
