#pragma once
// The crash handler: installed once at start-up, it writes a short text record of a crash into
// the crashes folder, for the report window to offer at the next start (crash_reports.h).
//
// Everything the crash path needs is prepared by Install in fixed buffers, so that writing the
// record allocates nothing, takes no lock and uses no stdio while the process is in an unknown
// state. The record keeps the kinds and codes the web service reads from every platform's
// reports. There is no minidump here: the record is the whole report.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <signal.h>

namespace qm::crash {

/// What start-up hands to Install.
struct Setup {
    std::filesystem::path folder; // the "crashes" folder in the Local folder
    std::string product;          // "Slatewise"
    std::string displayName;      // "Slatewise": the first words of the line on standard error
    std::string release;          // "0.1.0"
    std::string build;            // compiler, build kind and processor
};

/// The size of the record buffer; a record is cut at one byte less.
inline constexpr std::size_t kRecordSize = 16384;
/// The size of the header buffer (the record's first lines).
inline constexpr std::size_t kHeaderSize = 1024;
/// The most frame lines a record's stack holds.
inline constexpr int kMaxFrames = 64;

/// The codes the records carry.
inline constexpr std::uint32_t kCodeAccessViolation = 0xC0000005;
inline constexpr std::uint32_t kCodeStackOverflow = 0xC00000FD;
inline constexpr std::uint32_t kCodeTerminate = 0xE06D7363;
inline constexpr std::uint32_t kCodeAbort = 0x40000015;

/// Installs the handlers for the rest of the run, with the system's description as the record's
/// "os" line. Does nothing at all under a debugger. Called once, before other threads exist.
void Install(const Setup& setup);

/// Install with the "os" line given: what Install does once it has the system's description.
/// False (and nothing installed) under a debugger.
bool InstallWith(const Setup& setup, std::string_view osText);

/// Whether a debugger traces the process (TracerPid in /proc/self/status).
[[nodiscard]] bool DebuggerPresent();

/// Whether a crash has begun to be handled in this process.
[[nodiscard]] bool Handling();

/// Writes the record of a crash: `code`, the kind text, and for a signal its information and
/// context (either may be absent). Returns to its caller, which then ends the process. Only the
/// first call of a process writes anything.
void WriteDump(std::uint32_t code, const char* kind, const siginfo_t* info, const void* context);

/// The plain name of a code, or empty text for codes not in the table.
[[nodiscard]] const char* ExceptionName(std::uint32_t code);

/// Writes 1 through a null pointer and never returns: the test crash of the Support menu.
[[noreturn]] void CrashForTest();

/// Appends printf-formatted text to the record buffer at `position` and returns the position
/// after it, never past kRecordSize - 1; nothing happens at kRecordSize or beyond. Formats:
/// %s %c %d %u %x %X %% with the flag 0, a width and the lengths l and ll. Safe in a signal
/// handler.
std::size_t Append(std::size_t position, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Append into any buffer of `capacity` bytes (always terminated).
std::size_t AppendTo(char* buffer, std::size_t capacity, std::size_t position, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

/// The record buffer, as the last crash (or Append) left it.
[[nodiscard]] const char* RecordBuffer();

/// The header Install prepared: the product, version, build and os lines.
[[nodiscard]] std::string_view Header();

/// The program's GNU build id in hexadecimal, or empty text when it has none.
[[nodiscard]] std::string ProgramBuildId();

}
