/*
 * Runs xdg-open on an address and turns its exit code into an outcome another thread can read.
 * OpenWithDesktop finds the opener and starts a detached thread that waits for the program. That
 * thread and the caller share one DesktopOpening, whose mutex guards both the flag and the text.
 * Without an opener or a thread, the caller's own thread records the failure, so the outcome is
 * known on return.
 */
#include "platform/desktop_open.h"

#include "platform/folders.h"
#include "platform/process.h"

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <unistd.h> // access
#include <vector>

namespace qm::platform {

namespace {

bool IsExecutableFile(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}

std::filesystem::path FindDesktopOpener()
{
    // Relative and empty PATH entries (the working folder, which anyone may have put an
    // "xdg-open" into) are skipped there.
    std::filesystem::path found = FindOnPath("xdg-open");
    if (!found.empty())
        return found;
    std::filesystem::path fallback = "/usr/bin/xdg-open";
    return IsExecutableFile(fallback) ? fallback : std::filesystem::path();
}

std::string DesktopOpenErrorText(int exitCode)
{
    // The exit codes xdg-open documents.
    switch (exitCode) {
    case -1:
        return "xdg-open couldn't be started";
    case 1:
        return "xdg-open didn't understand the address";
    case 2:
        return "what it names doesn't exist";
    case 3:
        return "no program on this computer opens it";
    case 4:
        return "the program that opens it failed";
    default:
        return "xdg-open ended with code " + std::to_string(exitCode);
    }
}

bool DesktopOpening::Done() const
{
    std::lock_guard guard(lock);
    return done;
}

bool DesktopOpening::WaitDone(int ms) const
{
    std::unique_lock guard(lock);
    // The predicate covers a Finish that came before the wait as well as spurious wake-ups; at the
    // time-out the result is `done` as it then stands.
    return finished.wait_for(guard, std::chrono::milliseconds(ms), [this] { return done; });
}

std::string DesktopOpening::Error() const
{
    std::lock_guard guard(lock);
    return error;
}

void DesktopOpening::Finish(std::string text)
{
    {
        // Text and flag change under one lock, so whoever sees `done` also reads the final text.
        std::lock_guard guard(lock);
        error = std::move(text);
        done = true;
    }
    finished.notify_all();
}

std::shared_ptr<DesktopOpening> OpenWithDesktop(const std::string& address, int waitMs)
{
    auto opening = std::make_shared<DesktopOpening>();
    std::filesystem::path opener = FindDesktopOpener();
    if (opener.empty()) {
        opening->Finish("xdg-open isn't installed on this computer");
        return opening;
    }
    // Everything is captured by value: the thread may outlive this call and the caller's string,
    // and its shared pointer keeps the opening alive.
    auto wait = [opening, opener, address, waitMs] {
        int code = StartProgramAndWait(opener, { address }, waitMs);
        opening->Finish(code == 0 || code == kStillRunning ? std::string() : DesktopOpenErrorText(code));
    };
    try {
        std::thread(wait).detach();
    } catch (...) {
        // No thread to spare: the address isn't opened rather than the UI thread held up.
        opening->Finish("no thread could be started to open it");
    }
    return opening;
}

}
