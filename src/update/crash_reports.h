#pragma once
// Crash reports: the records the crash handler left (crash_handler.h), read at the next start,
// shown word for word in the "Closed unexpectedly" window, and sent to the maker's web service
// when the teacher agrees, or always, or never, as the setting crash_reports says.
//
// A report goes .txt (saved at the crash) -> .send (agreed to, or sent without asking) ->
// deleted (accepted by the service). The sender is a detached thread that owns its job and
// shares only an atomic count and a wake-up link with the UI thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qm {
class App;
class Host;
}

namespace qm::crash {

/// One crash report: the lines of its text record, and the comment typed when sending it.
struct Report {
    std::string product;
    std::string version;
    std::string build;
    std::string os;
    std::string time;
    std::string kind;
    std::string code;
    std::string thread;
    std::int64_t uptime = 0; // seconds
    std::string lastCommand;
    std::string exe;
    std::vector<std::string> stack; // one per frame line
    std::string comment;            // never part of the text record
};

/// The largest comment sent, in bytes.
inline constexpr std::size_t kMaxCommentBytes = 2000;
/// The largest dump sent, in bytes; a larger one is left out.
inline constexpr std::int64_t kMaxDumpBytes = 4194304;
/// How many reports, and how many marked ones, the folder keeps.
inline constexpr std::size_t kKeptReports = 5;

/// The text record of a report, one "key: value" line per field and the stack's lines.
[[nodiscard]] std::string WriteReportText(const Report& report);
/// Reads a text record; true when a key line was read and the product isn't empty.
[[nodiscard]] bool ReadReportText(std::string_view text, Report& report);
/// A stack line as it may leave the computer: a module's file name with an offset, or a bare
/// address; anything else is "?".
[[nodiscard]] std::string FilterStackLine(std::string_view line);
/// The upload body: one compact JSON object, members in a fixed order.
[[nodiscard]] std::string ReportJson(const Report& report, std::string_view minidump);

/// The base address of the maker's web API (QM_WEB_SERVER when set), without trailing "/".
[[nodiscard]] std::string ReportBaseUrl();
/// Whether reports may go to `address`: https, or http to this computer, with no user
/// information; otherwise `error` says why.
[[nodiscard]] bool CheckReportAddress(const std::string& address, std::string* error = nullptr);
/// The crashes folder in the Local folder.
[[nodiscard]] std::filesystem::path CrashesFolder();
/// Deletes a report file and the dump of the same name (errors ignored).
void DeleteReport(const std::filesystem::path& path);

/// Lets a detached worker wake the UI thread for as long as the host lives; shut-down clears it.
class WakeLink {
public:
    explicit WakeLink(Host* host)
        : m_host(host)
    {
    }
    void Wake();
    void Clear();

private:
    std::mutex m_lock;
    Host* m_host = nullptr;
};

/// The report window's state, in qm::App. UI thread, except what the sender shares.
struct ReportState {
    bool searched = false;   // the folder was looked at in this run
    bool dialogOpen = false; // the "Closed unexpectedly" window is open
    bool popupOpened = false; // its popup was opened in this run of the window
    std::vector<std::filesystem::path> pending; // reports waiting for the teacher, oldest first
    std::string preview;     // the newest report as its text record
    int dumpKiB = 0;         // the size of its dump, rounded up
    char comment[1024] = {}; // typed in the window
    bool alwaysSend = false; // the window's checkbox
    bool automatic = false;  // the last send was started without the window
    std::shared_ptr<std::atomic<int>> sentCount; // -1 while the sender works, then how many were accepted
    std::shared_ptr<WakeLink> wake;              // shared with the senders
};

/// Looks at the crashes folder once per run (not in the tutorial window): caps, deletes,
/// sends or opens the window as the setting says.
void FindReports(App& app);
/// Marks the reports as agreed to and starts the sender with them.
void SendReports(App& app, std::vector<std::filesystem::path> paths, bool automatic);
/// The first look at the folder, and the sender's outcome once it is known (the status line
/// for a send asked for); DrawReportDialog's first steps.
void PollReports(App& app);
/// Each frame: PollReports, then the window while it is open.
void DrawReportDialog(App& app);
/// The "Crash reports" submenu of the Help menu.
void DrawHelpMenuItems(App& app);
/// At shut-down: senders still running wake nothing from now on.
void StopWaking(App& app);

}
