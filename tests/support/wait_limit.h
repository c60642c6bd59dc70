#pragma once
// How long a test waits for anything it waits on (a line from a server, a file, a frame, a
// window, a socket, a child process, a wake-up) before it counts that wait as failed. Every wait
// ends as soon as its condition holds, so a passing test never waits this long; the limit only
// ends a test that has already failed, and it is long because a sanitized build on a loaded
// machine can take minutes for what takes seconds when idle.
// The value is set once, in tests/CMakeLists.txt (QM_WAIT_LIMIT_SECONDS), which also hands it
// to the wrapper scripts in tests/fixtures through the environment of the same name.

#include <chrono>

namespace qm::test {

inline constexpr std::chrono::seconds kWaitLimit { QM_WAIT_LIMIT_SECONDS };
/// The same limit for the waits that count in seconds or milliseconds.
inline constexpr double kWaitLimitSeconds = double(kWaitLimit.count());
inline constexpr int kWaitLimitMs = int(std::chrono::milliseconds(kWaitLimit).count());

/// The point in time a wait started now gives up at.
inline std::chrono::steady_clock::time_point WaitDeadline() { return std::chrono::steady_clock::now() + kWaitLimit; }

}
