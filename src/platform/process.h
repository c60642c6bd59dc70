#pragma once
// Child processes: running a program to collect what it writes (bounded in time and in
// output), starting one that runs on by itself, and quoting an argument for a program that
// splits its command line by the usual Windows rules.
//
// Programs are started with posix_spawn and an argument vector, never through a shell. A
// child inherits no descriptor of ours but 0, 1 and 2, and reads /dev/null as its standard
// input unless the caller asks for ours.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

/// Quotes one argument so that a program splitting its command line by the usual Windows rules
/// reads it back unchanged: an argument that is not empty and holds no blank, tab, line feed,
/// vertical tab or double quote stays as it is; any other is put in double quotes, with the
/// backslashes before a double quote (and at the end) doubled and the double quote escaped.
std::u16string QuoteArgument(std::u16string_view argument);

/// What a child reads as its standard input.
enum class ChildInput {
    Null,    // /dev/null
    Inherit, // this process's standard input
};

/// How long RunProgram lets a program run before stopping it.
inline constexpr int kRunProgramTimeoutMs = 120000;

/// Runs `program` (a path, not looked up on PATH) with `arguments`, in the program's own
/// folder, with standard output and standard error both collected into `output` (cleared
/// first; at most about one mebibyte is kept, the rest is read and dropped). Returns the
/// program's exit code (128 plus the signal number when a signal ended it). On failure returns
/// -1 and sets `error` to a sentence: the program couldn't be started, or it ran longer than
/// `timeoutMs` and was stopped together with every process of its process group. `error` is
/// not touched on success. Blocks the caller for as long as the program runs. The program gets
/// our environment, less the variables named in `withoutVariables`.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
    std::string& output, std::string& error, int timeoutMs = kRunProgramTimeoutMs,
    ChildInput input = ChildInput::Null, const std::vector<std::string>& withoutVariables = {});

/// Starts `program` (a path, not looked up on PATH) with `arguments` in the caller's working
/// folder and its own session, and returns without waiting; true when it was started. The
/// child's standard output and standard error are ours. It is reaped in the background when it
/// ends, so it never lingers as a zombie.
bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
    ChildInput input = ChildInput::Null);

/// Starts `program` as StartProgram does, with all three standard streams on /dev/null, so
/// that it holds none of ours (a pipe of the caller's parent is never kept open by it).
bool StartDetachedProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

/// What StartProgramAndWait returns for a program that was still running when the wait ended.
inline constexpr int kStillRunning = -2;

/// Starts `program` as StartProgram does and waits up to `waitMs` for it to end. Returns its
/// exit code (128 plus the signal number when a signal ended it), kStillRunning when it runs on
/// (it is then reaped in the background, never stopped), or -1 when it couldn't be started.
/// Blocks the caller for as long as it waits.
int StartProgramAndWait(const std::filesystem::path& program, const std::vector<std::string>& arguments, int waitMs);

}
