// run-under: with-display
// The dialogs as a person meets them: zenity's choosers on a virtual display, answered with
// xdotool as a person would type.
#include "platform/file_dialogs.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <thread>

namespace qm::platform {
namespace {

int Xdo(const std::vector<std::string>& arguments, std::string& output)
{
    std::string error;
    return RunProgram("/usr/bin/xdotool", arguments, output, error, test::kWaitLimitMs);
}

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// A window, and the process it belongs to: the server hands a new client the ids that the
// last one had, so each zenity's first window gets the same id as the one before it.
struct DialogWindow {
    std::string id;
    std::string pid;
};

// The visible window whose title is `title`, once it is there; an empty id if it never comes.
DialogWindow WaitForWindow(const std::string& title)
{
    std::string output;
    Xdo({ "search", "--sync", "--onlyvisible", "--name", "^" + title + "$" }, output);
    DialogWindow window { FirstLine(output), {} };
    if (!window.id.empty() && Xdo({ "getwindowpid", window.id }, output) == 0)
        window.pid = FirstLine(output);
    return window;
}

bool IsGone(const DialogWindow& window)
{
    std::string output;
    return Xdo({ "getwindowpid", window.id }, output) != 0 || FirstLine(output) != window.pid;
}

// Waits until `window` has gone, at most the tests' wait limit; true when it has. Each look
// starts a program, which under load takes a good part of a second, so the limit is a time,
// not a count.
bool WaitUntilGone(const DialogWindow& window)
{
    const auto end = test::WaitDeadline();
    while (!IsGone(window)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Focuses the window with `title`, then types `text` (if any), presses `key` once and waits
// for that window to go. The key is never pressed again: a second press would land in
// whatever window comes next, and it is the test's business to make the first one count.
void Answer(const std::string& title, const std::string& text, const std::string& key)
{
    DialogWindow window = WaitForWindow(title);
    if (window.id.empty()) {
        // What the display holds instead, for the failure's message.
        std::string titles;
        Xdo({ "search", "--name", ".", "getwindowname", "%@" }, titles);
        FAIL() << "no window " << title << "; the display's named windows:\n" << titles;
    }
    ASSERT_FALSE(window.pid.empty()) << "no process for the window " << title;
    std::string output;
    ASSERT_EQ(Xdo({ "windowfocus", "--sync", window.id }, output), 0) << title << " went before it was answered";
    if (!text.empty()) {
        Xdo({ "key", "--clearmodifiers", "ctrl+a" }, output);
        Xdo({ "type", "--delay", "5", text }, output);
    }
    Xdo({ "key", "--clearmodifiers", key }, output);
    EXPECT_TRUE(WaitUntilGone(window)) << title << " stayed open after " << key;
}

class ZenityDialogs : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("QM_DIALOG_TIMEOUT_MS"); }
    void SetUp() override
    {
        if (!getenv("DISPLAY") || access("/usr/bin/zenity", X_OK) != 0)
            GTEST_SKIP() << "needs zenity and a display";
        unsetenv("QM_TEST_ANSWERS");
        // A zenity that never shows its window ends the dialog within the wait limit.
        setenv("QM_DIALOG_TIMEOUT_MS", std::to_string(test::kWaitLimitMs).c_str(), 1);
    }
    // Runs `dialog` here while `person` answers it from another thread. A dialog still open a
    // while after the person is done (a key that went astray) has its windows closed, so that
    // the test fails instead of waiting for ever.
    std::string Run(const std::function<std::string()>& dialog, const std::function<void()>& person, const std::string& title)
    {
        std::atomic<bool> returned = false;
        std::thread answering([&] {
            person();
            for (const auto end = test::WaitDeadline(); !returned && std::chrono::steady_clock::now() < end;)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!returned) {
                ADD_FAILURE() << "the dialog stayed open";
                std::string output;
                Xdo({ "search", "--name", "^" + title + "$", "windowkill" }, output);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
        std::string result = dialog();
        returned = true;
        answering.join();
        return result;
    }
    std::string In(const std::string& name) const { return (m_dir / name).string(); }

    qm::test::TempHome m_home;
    // The folder the chooser starts in, so that the names typed are in the folder it shows.
    std::filesystem::path m_dir = qm::platform::KnownFolder(qm::platform::KnownFolderId::Documents);
};

TEST_F(ZenityDialogs, SaveAddsTheExtensionAndAsksBeforeReplacing)
{
    auto save = [] { return ChooseSaveFile("Export layout", "Plan: 7/2.pfl", "Layout", "pfl"); };
    EXPECT_EQ(Run(save, [&] { Answer("Export layout", In("notes"), "Return"); }, "Export layout"), In("notes.pfl"));

    // notes.pfl now exists: zenity doesn't know, since "notes" doesn't; the program asks.
    // NOTE: once GTK's chooser has read the folder of a typed path, it adds to the name what
    // all the folder's names that start with it share, and selects what it added; under load
    // it reads the folder after "notes" is typed, and would answer for "notes.pfl" itself.
    // A second name starting with "notes" leaves it nothing to add.
    std::ofstream(m_dir / "notes.pfl") << "x";
    std::ofstream(m_dir / "notes 2.pfl") << "x";
    EXPECT_EQ(Run(save,
                  [&] {
                      Answer("Export layout", In("notes"), "Return");
                      Answer("Export layout", "", "Return"); // "Yes", the question's default
                  },
                  "Export layout"),
        In("notes.pfl"));

    EXPECT_EQ(Run(save, [&] { Answer("Export layout", "", "Escape"); }, "Export layout"), "");
}

TEST_F(ZenityDialogs, OpenRefusesAFileThatDoesNotExistAndOpensAgain)
{
    std::ofstream(m_dir / "data.csv") << "a,b\n";
    // GTK's chooser won't open a name it doesn't find in the folder once it has read the
    // folder, so the file that doesn't exist is a link to nothing: the chooser lists it and
    // returns it, and the program finds no file there.
    std::filesystem::create_symlink(m_dir / "gone.csv", m_dir / "nothing.csv");
    auto open = [] { return ChooseOpenFile("Import a CSV file", "CSV files", "csv;txt"); };
    EXPECT_EQ(Run(open,
                  [&] {
                      Answer("Import a CSV file", In("nothing.csv"), "Return");
                      Answer("Import a CSV file", "", "Return"); // the box saying it wasn't found
                      Answer("Import a CSV file", In("data.csv"), "Return");
                  },
                  "Import a CSV file"),
        In("data.csv"));
}

TEST_F(ZenityDialogs, FolderGivesTheChosenFolder)
{
    std::filesystem::create_directory(m_dir / "reports");
    auto folder = [] { return ChooseFolder("Choose a folder"); };
    EXPECT_EQ(Run(folder, [&] { Answer("Choose a folder", In("reports"), "Return"); }, "Choose a folder"), In("reports"));
    EXPECT_EQ(Run(folder, [&] { Answer("Choose a folder", "", "Escape"); }, "Choose a folder"), "");
}

}
}
