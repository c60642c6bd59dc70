// run-under: with-display
// End-to-end: the real program signed in to the stand-in school server, driven with xdotool
// through Backups > Support (shown after Ctrl+D). The support package is saved through the
// file dialog's seam, with and without the box ticked, and read with unzip, zipinfo and
// Python's zipfile; recovery data lands in the section's local history; "Test a crash report"
// ends the program and the next start shows the record; "Open the data folder" reaches the
// desktop opener. Every question window
// is kept as a screenshot for a person to look at.

#include "teacher_run.h"

#include "foundation/files.h"
#include "foundation/json.h"
#include "platform/folders.h"
#include "support/recording_opener.h"
#include "support/run_tool.h"

#include <cstdio>
#include <sstream>

using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::RunTool;
using qm::test::Screenshot;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;

namespace {

// A control's rectangle as the program lists it: the top left corner, then the size. A listing of
// "10,20 80x24" has its centre at 50,32, which is where ClickNamed puts the pointer.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};
using Controls = std::vector<std::pair<std::string, Box>>;

// Drives the menus by the names of the controls drawn. StartWithMenu must come first, since it
// turns the listing on and shows the advanced items. After that ChooseSupportItem opens an item,
// and WaitForQuestion tells from the program's state that its window is up.
class SupportRun : public qm::test::TeacherRunTest {
protected:
    // The map of controls of the frame drawn last.
    Controls Read(SlatewiseRun& run)
    {
        // Frames already counted may predate the last click or key, so three more are awaited
        // before asking. The checks here are EXPECT because gtest's ASSERT can't be used in a
        // function that returns a value.
        EXPECT_TRUE(run.WaitForFrames(run.Frames() + 3)) << run.StandardError();
        // A new number for each read, so a listing left by an earlier read can't be taken for this
        // one.
        const std::filesystem::path file = home.Root() / ("controls-" + std::to_string(++lists) + ".txt");
        EXPECT_EQ(run.Send("@controls " + file.string()), "ok");
        std::string text;
        EXPECT_TRUE(qm::ReadFile(file, text)) << file;
        Controls controls;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            // Searched from the end, so a tab inside a name stays part of it. "menu/Support", a
            // tab and "10,20 80x24" give that name and the box 10, 20, 80, 24. A line without a
            // tab or without all four numbers is skipped.
            const size_t tab = line.rfind('\t');
            Box box;
            if (tab != std::string::npos && std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &box.x, &box.y, &box.w, &box.h) == 4)
                controls.emplace_back(line.substr(0, tab), box);
        }
        return controls;
    }
    // Clicks the control whose name is `name` (or, with `part`, the first whose name holds
    // it), waiting for it to be drawn; false when it never is. With `ends`, the click ends the
    // program: the release isn't waited for.
    bool ClickNamed(SlatewiseRun& run, Window window, const std::string& name, bool part = false, int button = 1, bool ends = false)
    {
        Box found;
        Controls last;
        // Each try reads a fresh listing, as a menu or window may take some frames to appear. The
        // last listing is kept outside the lambda for the failure message.
        const bool shown = WaitFor([&] {
            last = Read(run);
            for (const auto& [n, box] : last) {
                if (part ? n.find(name) != std::string::npos : n == name) {
                    found = box;
                    return true;
                }
            }
            return false;
        });
        if (!shown) {
            std::string names;
            for (const auto& entry : last)
                names += entry.first + "\n";
            // Doesn't stop the test by itself: the false returned does, through the caller's
            // ASSERT_TRUE.
            ADD_FAILURE() << name << " isn't drawn; the controls:\n" << names;
            return false;
        }
        qm::test::MoveTo(run, window, found.x + found.w / 2, found.y + found.h / 2);
        if (!ends) {
            qm::test::ClickButton(run, button);
            return true;
        }
        // Counted before the press goes out. Counted afterwards, the number could already include
        // the press, and the wait for one more would run out.
        const long long before = run.InputEvents();
        RunTool({ "xdotool", "mousedown", std::to_string(button) });
        EXPECT_TRUE(run.WaitForInputEvents(before + 1)) << run.StandardError();
        RunTool({ "xdotool", "mouseup", std::to_string(button) });
        return true;
    }
    // Backups > Support > `item`, the advanced items shown.
    bool ChooseSupportItem(SlatewiseRun& run, Window window, const std::string& item, bool ends = false)
    {
        // The order matters: && looks for each name only once the click before it was made, and
        // stops at the first that isn't drawn. Only the last click can end the program, so `ends`
        // goes to that one alone.
        return ClickNamed(run, window, "toolbar/Backups") && ClickNamed(run, window, "menu/Support")
            && ClickNamed(run, window, "menu/" + item, false, 1, ends);
    }
    // When no window appears, the run still comes back, with `window` 0. Callers must therefore
    // check `window` before sending any input.
    std::unique_ptr<SlatewiseRun> StartWithMenu(Window& window, std::vector<std::pair<std::string, std::string>> environment = {})
    {
        auto run = StartSignedIn(std::move(environment));
        window = x.WaitForWindow(qm::test::kTeacherSignedInTitle);
        EXPECT_NE(window, 0u) << run->StandardError();
        if (!window)
            return run;
        EXPECT_TRUE(run->WaitForFrames(run->Frames() + 3));
        // With --sync, xdotool returns only once the window has the focus, so the Ctrl+D below
        // isn't typed before the window can take it.
        RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        EXPECT_EQ(run->Send("@controls on"), "ok");
        Key(*run, "ctrl+d");
        return run;
    }
    bool WaitForQuestion(SlatewiseRun& run, int question)
    {
        // The default of -1 keeps a state without this member from passing for a question numbered
        // 0 or above.
        return WaitForState(run, [&](const qm::json::Value& state) { return state.GetInt("supportQuestion", -1) == question; });
    }

    // Starts at 0 for each test, since gtest builds a new fixture for each; the first file is
    // controls-1.txt.
    int lists = 0;
};

TEST_F(SupportRun, ThePackageIsSavedWithAndWithoutTheReports)
{
    // The password and the voice account are planted so that the script below can tell they were
    // left out of the package, while theme=1 shows that ordinary settings are kept.
    WriteSettings("theme=1\nanimations=false\nproxy_password=hunter2\nvoice_account=polly|AKIAEXAMPLE|eu-west-1\n");
    const std::filesystem::path plain = home.Root() / "plain.zip";
    const std::filesystem::path readable = home.Root() / "readable.zip";
    // In the order of the two saves below. Each status text names its file, so answers taken in
    // the wrong order would fail the test.
    Answer({ plain.string(), readable.string() });
    Window window = 0;
    auto run = StartWithMenu(window);
    ASSERT_NE(window, 0u);
    // A save keeps a copy of the section in its local history.
    EXPECT_EQ(run->Send("section.set_text pupil=1 section=1 text=\"Reads widely.\""), "ok");
    run->Send("file.save");
    // Both flags are needed: "saving" alone may still be false before the save has begun, when
    // "unsaved" is true.
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return !Flag(s, "saving") && !Flag(s, "unsaved"); }));

    // Without the box.
    ASSERT_TRUE(ChooseSupportItem(*run, window, "Create a support package..."));
    ASSERT_TRUE(WaitForQuestion(*run, 1));
    HoldForFrames(*run);
    Screenshot(window, "support-package-question");
    ASSERT_TRUE(ClickNamed(*run, window, "Support package/Save as..."));
    EXPECT_EQ(WaitForStatus(*run, "Support package"), "Support package saved: plain.zip.");

    const qm::test::ToolResult list = RunTool({ "unzip", "-l", plain.string() });
    EXPECT_EQ(list.exitCode, 0) << list.output;
    for (const char* entry : { "settings/settings.ini", "listing.txt", "about.txt" })
        EXPECT_NE(list.output.find(entry), std::string::npos) << entry << "\n" << list.output;
    EXPECT_EQ(list.output.find("reports-readable.json"), std::string::npos) << list.output;
    // Only the exit code counts here: a second reader has to accept the archive as well.
    const qm::test::ToolResult info = RunTool({ "zipinfo", "-1", plain.string() });
    EXPECT_EQ(info.exitCode, 0) << info.output;
    // testzip() reads every entry and gives None when all checksums match. A failed assert makes
    // Python exit with an error, which the exit code check catches.
    const qm::test::ToolResult python = qm::test::RunPython(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "s = z.read('settings/settings.ini').decode()\n"
        "assert 'theme=1' in s and 'hunter2' not in s and 'AKIA' not in s, s\n"
        "a = z.read('about.txt').decode().split('\\n')\n"
        "print(a[0], a[1], a[2], a[4] != 'Display: ')\n",
        { plain.string() });
    EXPECT_EQ(python.exitCode, 0) << python.output;
    // The first three lines of about.txt joined by spaces, then True because the fifth isn't a
    // bare "Display: " label.
    EXPECT_EQ(python.output, "Slatewise School: OAKFIELD User: JSMITH True\n");

    // With the box: the warning shows, and the history goes in readable.
    ASSERT_TRUE(ChooseSupportItem(*run, window, "Create a support package..."));
    ASSERT_TRUE(WaitForQuestion(*run, 1));
    // Matched by part of its name, so the label may go on after these words. The tick must come
    // before "Save as...", which ends the question.
    ASSERT_TRUE(ClickNamed(*run, window, "Support package/Include my reports", true));
    HoldForFrames(*run);
    Screenshot(window, "support-package-question-ticked");
    ASSERT_TRUE(ClickNamed(*run, window, "Support package/Save as..."));
    EXPECT_EQ(WaitForStatus(*run, "Support package"), "Support package saved: readable.zip.");
    const qm::test::ToolResult history = qm::test::RunPython(
        "import sys, zipfile, json\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "r = json.loads(z.read('reports-readable.json'))\n"
        "print(len(r['history']), r['history'][0]['copies'][0]['text'])\n",
        { readable.string() });
    EXPECT_EQ(history.exitCode, 0) << history.output;
    // One section in the history, the only one saved above, and the text of its first copy.
    EXPECT_EQ(history.output, "1 Reads widely.\n");

    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(SupportRun, RecoveryDataLandsInTheLocalHistory)
{
    WriteSettings("theme=1\nanimations=false\n");
    Window window = 0;
    // Named as the dialog's answer before it exists: its line needs ids that are known only after
    // the save has made a history file.
    const std::filesystem::path recovery = home.Root() / "recovery.txt";
    Answer({ recovery.string() });
    auto run = StartWithMenu(window);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(run->Send("section.set_text pupil=1 section=1 text=\"Kept before.\""), "ok");
    run->Send("file.save");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return !Flag(s, "saving") && !Flag(s, "unsaved"); }));

    // The section's ids from its history file: history/<report set>/<pupil>/<subject>.dat.
    std::filesystem::path file;
    // Three parents up from the file must be "history": for history/set/12/34.dat they are 12, set
    // and history. Other .dat files are passed over. Only one section was saved, so the order of
    // the walk doesn't matter.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(qm::platform::LocalFolder()))
        if (entry.path().extension() == ".dat" && entry.path().parent_path().parent_path().parent_path().filename() == "history")
            file = entry.path();
    ASSERT_FALSE(file.empty());
    const std::string pupil = file.parent_path().filename().string();
    const std::string subject = file.stem().string();
    // The unnamed stream closes at the end of this statement, so the whole line is on disk before
    // the program loads it. The text has a comma of its own, without quotes.
    std::ofstream(recovery) << pupil << "," << subject << ",Recovered, by support.\r\n";

    ASSERT_TRUE(ChooseSupportItem(*run, window, "Load support recovery data..."));
    EXPECT_EQ(WaitForStatus(*run, "Recovery data"),
        "Recovery data loaded: 1 section. Right-click a section > Local history to restore it.");
    // What this window shows is left to the screenshot; the check proper is the count in the
    // status above.
    EXPECT_EQ(run->Send("window.history"), "ok");
    HoldForFrames(*run);
    Screenshot(window, "support-recovery-history-window");
    Key(*run, "Escape");

    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(SupportRun, TheTestCrashIsShownAtTheNextStartAndTheDataFolderOpens)
{
    WriteSettings("theme=1\nanimations=false\n");
    const std::filesystem::path record = home.Root() / "opened.txt";
    // Made before the program starts, because a process gets its PATH at its start.
    qm::test::RecordingOpener opener(home.Root() / "opener", record);
    Window window = 0;
    auto run = StartWithMenu(window); // the stand-in opener is first on PATH
    ASSERT_NE(window, 0u);

    ASSERT_TRUE(ChooseSupportItem(*run, window, "Open the data folder"));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(record); }));
    std::string opened;
    ASSERT_TRUE(qm::ReadFile(record, opened));
    EXPECT_EQ(opened, "1\n" + qm::platform::LocalFolder().string() + "\n");

    ASSERT_TRUE(ChooseSupportItem(*run, window, "Test a crash report", true));
    const std::optional<int> code = run->Wait();
    // A missing exit code fails just as a normal exit with 0 does.
    EXPECT_TRUE(code && *code != 0) << run->StandardError();
    EXPECT_NE(run->StandardError().find("Slatewise has stopped working, sorry."), std::string::npos) << run->StandardError();

    // Started without the menu helper: the record has to show by itself, with no key or click.
    run = StartSignedIn();
    window = x.WaitForWindow(qm::test::kTeacherSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return Flag(s, "crashReportOpen"); }));
    // rfind from position 0 can match only at the very start, so this asks whether the preview
    // begins with that line.
    EXPECT_EQ(run->State().Get("crashReportPreview").Text().rfind("product: Slatewise\n", 0), 0u);
    HoldForFrames(*run);
    Screenshot(window, "support-test-crash-next-start");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

}
