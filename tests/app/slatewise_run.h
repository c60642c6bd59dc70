#pragma once
// Runs the real slatewise program for end-to-end tests and watches it from outside: its
// window through the X server, its frames through QM_FRAME_COUNT_FILE, its CPU time through
// /proc, its exit code and its standard error. Started with the command channel, it is
// driven too: Send writes a line to its QM_COMMAND_PIPE and waits for the answer line in
// QM_COMMAND_ANSWERS. The bodies are in support/slatewise_run.cpp, compiled once for all the
// window tests that include this.

#include "foundation/json.h"
#include "support/run_tool.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <spawn.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qm::test {

/// The main window's title in the demonstration school, up to the teacher's name.
inline constexpr const char* kDemoSignedInTitle = "Slatewise (release 0.1.0) - Demonstration school - Logged in as ";

/// Waits until `done` answers true, checking every few milliseconds; false after kWaitLimit,
/// which only ends a test that has already failed (the program under the sanitizers can take
/// tens of seconds to start on a loaded two-core machine).
bool WaitFor(const std::function<bool()>& done);

std::string ReadText(const std::filesystem::path& path);

/// What a run of the program beside the test keyring (tests/fixtures/with-keyring) adds to its
/// environment. The keyring's threads and the software renderer's code generator both unwind,
/// and the sanitizer's slow unwinding on every allocation can meet the generator's frame
/// registration on the unwinder's lock: so the run unwinds fast. With fast unwinding the
/// keyring's known leak keeps only its first frame, GLib's g_malloc0, so the leak check is told
/// of it by that.
std::vector<std::pair<std::string, std::string>> KeyringRunEnvironment();

/// Whether a run is started with the command channel.
enum class CommandChannel {
    Off,
    On, // commands.fifo and command-answers.txt in the run's folder
};

/// The window's picture as the X server shows it, decoded into `rgb` (three bytes a pixel) and
/// kept under the build folder's screenshots as `name`.png for a person to look at. The pixels
/// are read from the server (XGetImage, the part of the window on the screen) by a connection of
/// the test's own; the picture is written into a file of this process's own and then renamed over
/// the kept one, so tests running side by side that keep a picture of the same name never read
/// each other's half-written file.
bool CaptureWindow(Window window, const std::string& name, int& width, int& height,
    std::vector<unsigned char>& rgb);

void NudgeWindows();

/// A slatewise process with an environment of its own.
class SlatewiseRun {
public:
    SlatewiseRun(const std::filesystem::path& folder, std::vector<std::string> arguments,
        std::vector<std::pair<std::string, std::string>> extraEnvironment = {}, std::vector<std::string> unset = {},
        CommandChannel channel = CommandChannel::Off, std::string program = QM_SLATEWISE_EXE);
    ~SlatewiseRun();

    pid_t Pid() const { return m_pid; }

    /// Frames drawn so far, as the program last wrote; -1 before the first.
    int Frames() const;

    /// How many key and mouse-button events the program has received, as of its last frame;
    /// -1 before the first.
    long long InputEvents() const;

    /// Waits until a frame has been drawn with at least `count` key and mouse-button events.
    bool WaitForInputEvents(long long count);

    /// Waits until at least `count` frames have been drawn, asking for them meanwhile.
    bool WaitForFrames(int count);

    /// User and system CPU time of the process so far, in seconds.
    double CpuSeconds() const;

    bool Exited();

    /// The exit code once the process has ended within kWaitLimit; empty otherwise.
    std::optional<int> Wait();

    std::string StandardError() const;

    /// Ends the process with SIGKILL, as a crash or a power cut would, and waits for it; its
    /// exit code (128 + 9) once it has ended.
    std::optional<int> Kill();

    /// The command channel's answers file.
    const std::filesystem::path& AnswersFile() const { return m_answerFile; }

    /// Writes lines (without their line feeds) to the command channel in one write and
    /// returns at once. Up to 4096 bytes (PIPE_BUF) written while no earlier line waits come
    /// to the program in one piece, so they run in the same frame. False when there is no
    /// channel, a line holds a line feed, or the FIFO stayed full until the program ended.
    bool Queue(const std::vector<std::string>& lines);

    /// Writes lines together (see Queue) and waits for their answer lines, which it returns
    /// without their line feeds; fewer when the program ended first or the wait ran out.
    std::vector<std::string> SendTogether(const std::vector<std::string>& lines);

    /// Writes one line to the command channel and waits for its answer line, which it returns
    /// without the line feed; "" when the program ended first or the wait ran out.
    std::string Send(const std::string& line);

    /// The program's "@state" answer read as JSON; null when it didn't answer "ok".
    json::Value State();

private:
    // Takes the next whole answer line from the answers file, if it has come. Only what
    // follows the answers already taken is read: the file grows by a line for every line sent,
    // and a test that polls the state sends thousands, each answer waited for in many looks.
    bool TakeAnswer(std::string& answer);

    std::filesystem::path m_folder;
    std::filesystem::path m_frameFile;
    std::filesystem::path m_errorFile;
    std::filesystem::path m_pipeFile;
    std::filesystem::path m_answerFile;
    int m_pipeWriter = -1;     // the test's end of the command FIFO
    size_t m_answerOffset = 0; // where the next answer begins in the answers file
    int m_linesSent = 0;
    int m_answersTaken = 0;
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
};

/// The test's own connection to the X server of DISPLAY.
class XConnection {
public:
    XConnection();
    ~XConnection();
    Display* Get() const { return m_display; }

    /// The top-level window that the process `pid` shows with a title starting with `title`;
    /// 0 while there is none.
    Window FindWindow(const std::string& title);

    Window WaitForWindow(const std::string& title);

    struct Geometry {
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
    };
    Geometry GeometryOf(Window window);

    std::string ClassOf(Window window);

    /// Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
    void SendCloseRequest(Window window);

private:
    Display* m_display = nullptr;
};


// Input as a person gives it. Dear ImGui 1.86 reads the keys' and buttons' state once a frame,
// and each X event wakes the program for a frame, so every change of state is held until the
// program has drawn two frames with it: never for a fixed time, which a loaded machine outlasts.
// A key is let go only once the program has drawn a frame with it down: the X server may hand
// the press on later than two frames, and a press and release taken in one frame are lost.

/// Wakes every program with a window on the display for a frame: a message no window acts
/// on, sent to each top-level window. An idle program draws a couple of frames after an event
/// and then one every half second; a test that waits for frames asks for them so.
void NudgeWindows();

/// Waits for two frames drawn after now.
void HoldForFrames(SlatewiseRun& run);

/// Moves the pointer to (x, y) in the window.
void MoveTo(SlatewiseRun& run, Window window, int x, int y);

/// Mouse button `button` (1 left, 3 right) goes down, or up, where the pointer is; held until
/// the program has drawn a frame with it and two more. As with a key, the X server may hand the
/// press on later than two frames, and a press and release taken in one frame are lost.
void MouseButton(SlatewiseRun& run, int button, bool down);

/// A click of mouse button `button` where the pointer is.
void ClickButton(SlatewiseRun& run, int button);

/// A left click at (x, y) in the window.
void Click(SlatewiseRun& run, Window window, int x, int y);

/// A key or a chord in xdotool's words ("ctrl+shift+Left"), pressed and let go.
void Key(SlatewiseRun& run, const std::string& key);

/// The items of the toolbar's Admin menu for the school's administrator, in the menu's order.
enum class AdminItem : int {
    SchoolDetails = 0,
    ReportSets = 1,
    Classes = 2,
    Teachers = 3,
    Pupils = 4,
    Subjects = 5,
    ImportPupils = 6, // "Import pupils...", a separator after it
    Layouts = 7,
    PageSettings = 8, // "Fonts, colours and page settings"
    Gdpr = 9,         // "GDPR information", after a separator
    Pictures = 10,
    StatementBanks = 11,
    Email = 12,       // "E-Mail Documents..."
    SchoolAi = 13,    // "School AI..."
    AiActions = 14,   // "AI actions"
    Wizard = 15,      // "Quickstart wizard" or "New set of reports wizard"
};

/// Opens the toolbar's Admin menu on a 1280-wide main window and chooses `item`.
void ChooseAdminItem(SlatewiseRun& run, Window window, AdminItem item);

// The test display's keyboard gets a key for the Welsh w with a circumflex (on F13), as a
// Welsh keyboard layout has one; done before the program starts, so it reads that keymap.
bool AddWelshKey(const std::filesystem::path& folder);

/// Types a text key by key: letters, digits, capitals with Shift, blanks, full stops, colons,
/// slashes, hyphens, square brackets, apostrophes and the Welsh w with a circumflex (a key the
/// test gives the display's keymap).
void Type(SlatewiseRun& run, const std::string& text);

/// A screenshot read back: 8-bit RGB rows, top down.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    std::array<unsigned char, 3> At(int x, int y) const
    {
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return { rgb[at], rgb[at + 1], rgb[at + 2] };
    }
    bool Differs(const Picture& other, int x, int y) const { return At(x, y) != other.At(x, y); }
    /// More than a handful of colours, as a drawn window has (a frame between two states may
    /// be one plain colour).
    bool Drawn() const;
    /// How far the colour at (x, y) is from `colour`: the largest difference of a channel.
    int Distance(int x, int y, const std::array<unsigned char, 3>& colour) const;
    /// The pixels of the rectangle from (x0, y0) to (x1, y1) that differ from `other`'s.
    int Differences(const Picture& other, int x0, int y0, int x1, int y1) const;
};

/// The window as the X server shows it, kept under the screenshots as CaptureWindow keeps it. A
/// drawn window has more than a handful of colours, which is checked unless the picture is only
/// looked at while waiting for something to show (`drawn` false), when a frame between two
/// states may be plain.
Picture Shot(Window window, const std::string& name, bool drawn = true);

/// The window's picture, kept under the screenshots as Shot keeps it (`drawn` as for Shot); its
/// size is returned.
std::pair<int, int> Screenshot(Window window, const std::string& name, bool drawn = true);

/// The current pupil's text of section `section`, as the command channel's state tells it.
std::string TextOf(SlatewiseRun& run, int section);

/// Where the last frame drew the help window's control or title-bar help button `name` (the
/// state's helpPlaces: "search", "hit:printing", "link:<target>", "button:manager", ...), in
/// window pixels; false when it drew none.
bool HelpPlaceOf(SlatewiseRun& run, const std::string& name, int& x, int& y);

/// A fresh home, the test's own X connection and a seam file that answers message boxes.
class SlatewiseProgramTest : public ::testing::Test {
protected:
    void SetUp() override;

    std::filesystem::path SettingsFile() const { return home.ConfigHome() / "Slatewise" / "settings.ini"; }
    std::filesystem::path LayoutFile() const { return home.ConfigHome() / "Slatewise" / "layout.ini"; }

    void WriteSettings(const std::string& text);

    // A run whose message boxes are answered by the test seam.
    std::unique_ptr<SlatewiseRun> Start(std::vector<std::string> arguments,
        std::vector<std::pair<std::string, std::string>> environment = {}, std::vector<std::string> unset = {},
        CommandChannel channel = CommandChannel::Off);

    // The dialogs' answers, one a line, in the order the program asks.
    void Answer(const std::vector<std::string>& lines);

    // Waits until the status bar says something that begins with `start`; the whole message.
    static std::string WaitForStatus(SlatewiseRun& run, const std::string& start);

    // Closes the program's window as the close button does; the exit code.
    std::optional<int> Close(SlatewiseRun& run);

    TempHome home;
    XConnection x;
    std::filesystem::path answers;
};

}
