#pragma once
// Opening an address (a web page, a "mailto:" link) with the desktop's handler for it: xdg-open,
// started with an argument vector in a session of its own, never through a shell.
//
// xdg-open may run for as long as the program it starts (a browser started afresh keeps it
// waiting), so a thread of the opening waits for it a few seconds at most: an exit of 0, or
// still running when the wait ends, counts as opened; any other exit code is a failure with a
// sentence for the person. The UI thread asks the opening for its outcome; nothing waits on it.

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace qm::platform {

/// How long an opening waits for xdg-open before taking it as opened.
inline constexpr int kDesktopOpenWaitMs = 4000;

/// The xdg-open to start: the first executable "xdg-open" in an absolute folder of PATH, else
/// /usr/bin/xdg-open; empty when there is none.
[[nodiscard]] std::filesystem::path FindDesktopOpener();

/// The lower-case fragment for an exit code of xdg-open other than 0 ("no program on this
/// computer opens it"); -1 means it couldn't be started.
[[nodiscard]] std::string DesktopOpenErrorText(int exitCode);

/// One address handed to the desktop. Made by OpenWithDesktop; shared with its waiting thread.
class DesktopOpening {
public:
    /// True once the outcome is known.
    [[nodiscard]] bool Done() const;
    /// Waits up to `ms` for the outcome; true when it is known. For tests.
    bool WaitDone(int ms) const;
    /// Empty when opened; else the lower-case fragment saying why not. Read once Done.
    [[nodiscard]] std::string Error() const;

    /// Called by the waiting thread.
    void Finish(std::string error);

private:
    mutable std::mutex lock;
    mutable std::condition_variable finished;
    bool done = false;
    std::string error;
};

/// Hands `address` to xdg-open as its one argument and returns at once; a thread of its own
/// waits up to `waitMs` for the outcome. Never null.
[[nodiscard]] std::shared_ptr<DesktopOpening> OpenWithDesktop(const std::string& address, int waitMs = kDesktopOpenWaitMs);

}
