#pragma once
// Crash reports: the records the crash handler left (crash_handler.h), read at the next start,
// shown word for word in the "Closed unexpectedly" window, and sent to the maker's web service
// when the teacher agrees, or always, or never, as the setting crash_reports says.
//
// A report goes .txt (saved at the crash) -> .send (agreed to, or sent without asking) ->
// deleted (accepted by the service). The sender is a detached thread that owns its job and
// shares only an atomic count and a wake-up link with the UI thread.

#include <atomic>
#include <condition_variable>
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

namespace qm::platform {
struct HttpCancel;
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

/// What the detached senders share with the UI thread besides their counts: the host they wake
/// and the stop objects of their transfers. Shut-down stops them and waits for them a while,
/// and from then on they wake nothing.
class WakeLink {
public:
    explicit WakeLink(Host* host)
        : m_host(host)
    {
    }
    /// Wakes the host, unless shut-down has stopped the link. Any thread.
    void Wake();
    /// A sender starts (UI thread, before its thread does) with `cancel` for its transfers; false
    /// once the link is stopped.
    bool Enter(std::shared_ptr<platform::HttpCancel> cancel);
    /// A sender has ended. Any thread.
    void Leave(const std::shared_ptr<platform::HttpCancel>& cancel);
    /// Stops every sender's transfer, waits at most `waitMs` for the senders to end, and wakes
    /// nothing from then on. True when none is left running.
    bool Stop(int waitMs);

private:
    std::mutex m_lock;
    std::condition_variable m_ended;
    Host* m_host = nullptr;
    bool m_stopped = false;
    std::vector<std::shared_ptr<platform::HttpCancel>> m_running;
};

/// The report window's program-wide state. UI thread, except what the sender shares.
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

/// The program-wide state of the reports and their window.
[[nodiscard]] ReportState& Reports();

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
/// At shut-down: the senders still running are stopped and waited for, at most `waitMs`, and
/// wake nothing from now on; a report they hadn't sent stays marked for the next start. True
/// when none is left running.
bool StopWaking(App& app, int waitMs = 2000);

}
