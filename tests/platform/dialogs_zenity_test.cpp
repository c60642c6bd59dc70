// run-under: with-display
// The dialogs as a person meets them: zenity's choosers on a virtual display, answered with
// xdotool as a person would type.
#include "platform/file_dialogs.h"
#include "platform/process.h"
#include "support/temp_home.h"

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
    return RunProgram("/usr/bin/xdotool", arguments, output, error, 60000);
}

// The visible window whose title is `title`, once it is there; empty if it never comes.
std::string WaitForWindow(const std::string& title)
{
    std::string output;
    Xdo({ "search", "--sync", "--onlyvisible", "--name", "^" + title + "$" }, output);
    return output.substr(0, output.find('\n'));
}

// Waits until the window `id` has gone, at most `tenthsOfSeconds`; true when it has.
bool WaitUntilGone(const std::string& id, int tenthsOfSeconds)
{
    std::string output;
    for (int i = 0; i < tenthsOfSeconds * 10; i++) {
        if (Xdo({ "getwindowname", id }, output) != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Focuses the window with `title`, then types `text` (if any) and presses `key`. A key that a
// completion popup of the chooser took is pressed again, so the window closes.
void Answer(const std::string& title, const std::string& text, const std::string& key)
{
    std::string id = WaitForWindow(title);
    ASSERT_FALSE(id.empty()) << "no window " << title;
    std::string output;
    Xdo({ "windowfocus", "--sync", id }, output);
    if (!text.empty()) {
        Xdo({ "key", "--clearmodifiers", "ctrl+a" }, output);
        Xdo({ "type", "--delay", "5", text }, output);
    }
    for (int press = 0; press < 3; press++) {
        Xdo({ "key", "--clearmodifiers", key }, output);
        if (WaitUntilGone(id, 30))
            return;
        Xdo({ "windowfocus", "--sync", id }, output);
    }
}

class ZenityDialogs : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("QM_DIALOG_TIMEOUT_MS"); }
    void SetUp() override
    {
        if (!getenv("DISPLAY") || access("/usr/bin/zenity", X_OK) != 0)
            GTEST_SKIP() << "needs zenity and a display";
        unsetenv("QM_TEST_ANSWERS");
        // A zenity that never shows its window ends the dialog within a minute.
        setenv("QM_DIALOG_TIMEOUT_MS", "60000", 1);
    }
    // Runs `dialog` here while `person` answers it from another thread. A dialog still open a
    // while after the person is done (a key that went astray) has its windows closed, so that
    // the test fails instead of waiting for ever.
    std::string Run(const std::function<std::string()>& dialog, const std::function<void()>& person, const std::string& title)
    {
        std::atomic<bool> returned = false;
        std::thread answering([&] {
            person();
            for (int i = 0; i < 3000 && !returned; i++)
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
    qm::test::TempDir m_temp;
    std::filesystem::path m_dir = m_temp.Path();
};

TEST_F(ZenityDialogs, SaveAddsTheExtensionAndAsksBeforeReplacing)
{
    auto save = [] { return ChooseSaveFile("Export layout", "Plan: 7/2.pfl", "Layout", "pfl"); };
    EXPECT_EQ(Run(save, [&] { Answer("Export layout", In("notes"), "Return"); }, "Export layout"), In("notes.pfl"));

    // notes.pfl now exists: zenity doesn't know, since "notes" doesn't; the program asks.
    std::ofstream(m_dir / "notes.pfl") << "x";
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
