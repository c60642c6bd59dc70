// run-under: with-display
// The dialogs as a person meets them: zenity's choosers on a virtual display, answered with
// xdotool as a person would type.
#include "platform/file_dialogs.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string_view>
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

// The visible window whose title is `title`, once it is there; an empty id if it never comes,
// or if `ended` says the dialog has returned first (zenity failed, or never showed a window).
DialogWindow WaitForWindow(const std::string& title, const std::atomic<bool>& ended)
{
    std::string output;
    const auto end = test::WaitDeadline();
    while (Xdo({ "search", "--onlyvisible", "--name", "^" + title + "$" }, output) != 0 || FirstLine(output).empty()) {
        if (ended || std::chrono::steady_clock::now() > end)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    DialogWindow window { FirstLine(output), {} };
    if (Xdo({ "getwindowpid", window.id }, output) == 0)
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

// LD_PRELOAD without the display's GL driver (QM_DISPLAY_PRELOAD); nothing when that leaves it empty.
std::string PreloadWithoutDriver()
{
    const char* preload = getenv("LD_PRELOAD");
    const char* driver = getenv("QM_DISPLAY_PRELOAD");
    std::string kept;
    std::string_view rest = preload ? preload : "";
    while (!rest.empty()) {
        const size_t end = rest.find_first_of(": ");
        const std::string_view item = rest.substr(0, end);
        if (!item.empty() && (!driver || item != driver))
            kept += (kept.empty() ? "" : ":") + std::string(item);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return kept;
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
    // Focuses the window with `title`, then types `text` (if any), presses `key` once and waits
    // for that window to go. The key is never pressed again: a second press would land in
    // whatever window comes next, and it is the test's business to make the first one count.
    // With `listsCompletions` the typed name starts more than one name of its folder, and GTK's
    // chooser shows those names in a list below the field once it has read the folder: a Return
    // pressed while it is still reading is lost (the chooser stays open, the name typed and the
    // list shown), so the key waits for the list.
    void Answer(const std::string& title, const std::string& text, const std::string& key, bool listsCompletions = false)
    {
        DialogWindow window = WaitForWindow(title, m_returned);
        if (window.id.empty()) {
            // What the display holds instead, for the failure's message.
            std::string titles;
            Xdo({ "search", "--name", ".", "getwindowname", "%@" }, titles);
            FAIL() << "no window " << title << (m_returned ? " (the dialog had returned)" : "")
                   << "; the display's named windows:\n" << titles;
        }
        ASSERT_FALSE(window.pid.empty()) << "no process for the window " << title;
        std::string output;
        ASSERT_EQ(Xdo({ "windowfocus", "--sync", window.id }, output), 0) << title << " went before it was answered";
        if (!text.empty()) {
            Xdo({ "key", "--clearmodifiers", "ctrl+a" }, output);
            Xdo({ "type", "--delay", "5", text }, output);
        }
        if (listsCompletions)
            ASSERT_TRUE(WaitForCompletions()) << title << " never listed the names that start with " << text;
        Xdo({ "key", "--clearmodifiers", key }, output);
        EXPECT_TRUE(WaitUntilGone(window)) << title << " stayed open after " << key;
    }
    // Whether the chooser's list of completions has come up: a visible window of zenity's own
    // besides the dialog (the display is this test's, so every other window on it is zenity's).
    bool WaitForCompletions()
    {
        std::string output;
        for (const auto end = test::WaitDeadline(); !m_returned && std::chrono::steady_clock::now() < end;) {
            if (Xdo({ "search", "--onlyvisible", "--name", "^zenity$" }, output) == 0 && !FirstLine(output).empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Runs `dialog` here while `person` answers it from another thread. A dialog still open a
    // while after the person is done (a key that went astray) has its windows closed, so that
    // the test fails instead of waiting for ever.
    std::string Run(const std::function<std::string()>& dialog, const std::function<void()>& person, const std::string& title)
    {
        m_returned = false;
        std::thread answering([&] {
            person();
            for (const auto end = test::WaitDeadline(); !m_returned && std::chrono::steady_clock::now() < end;)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!m_returned) {
                ADD_FAILURE() << "the dialog stayed open";
                std::string output;
                Xdo({ "search", "--name", "^" + title + "$", "windowkill" }, output);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
        std::string result = dialog();
        m_returned = true;
        answering.join();
        return result;
    }
    std::string In(const std::string& name) const { return (m_dir / name).string(); }

    qm::test::TempHome m_home;
    // The folder the chooser starts in, so that the names typed are in the folder it shows.
    std::filesystem::path m_dir = qm::platform::KnownFolder(qm::platform::KnownFolderId::Documents);
    // A person's GLib debug setting, which must not reach the path zenity hands back.
    qm::test::ScopedEnv m_debug { "G_MESSAGES_DEBUG", "all" };
    // zenity draws with GTK, not OpenGL: the display's GL driver, preloaded into this test
    // and so into every program it starts, only makes each zenity take longer to start.
    qm::test::ScopedEnv m_preload { "LD_PRELOAD", PreloadWithoutDriver().c_str() };
    std::atomic<bool> m_returned = false;
};

TEST_F(ZenityDialogs, SaveAddsTheExtensionAndAsksBeforeReplacing)
{
    auto save = [] { return ChooseSaveFile("Export layout", "Plan: 7/2.pfl", "Layout", "pfl"); };
    EXPECT_EQ(Run(save, [&] { Answer("Export layout", In("notes"), "Return"); }, "Export layout"), In("notes.pfl"));

    // notes.pfl now exists: zenity doesn't know, since "notes" doesn't; the program asks.
    // NOTE: once GTK's chooser has read the folder of a typed path, it adds to the name what
    // all the folder's names that start with it share, and selects what it added; under load
    // it reads the folder after "notes" is typed, and would answer for "notes.pfl" itself.
    // A second name starting with "notes" leaves it nothing to add, and makes it list both.
    std::ofstream(m_dir / "notes.pfl") << "x";
    std::ofstream(m_dir / "notes 2.pfl") << "x";
    EXPECT_EQ(Run(save,
                  [&] {
                      Answer("Export layout", In("notes"), "Return", true);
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
