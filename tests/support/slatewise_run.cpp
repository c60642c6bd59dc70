// The bodies of the window tests' helpers (app/slatewise_run.h), compiled once for all of them.

#include "app/slatewise_run.h"

#include "foundation/png_writer.h"

#include <stb_image.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

// POSIX leaves the declaration of environ to the program that uses it; the SlatewiseRun
// constructor walks it to build the child's environment.
extern char** environ;

namespace qm::test {

// Asks `done` before it looks at the clock, so a condition that already holds returns without a
// sleep and `done` runs at least once. `done` may act as well as look (Queue writes from it,
// SendTogether takes an answer): it is called again until it gives true, and not after that.
bool WaitFor(const std::function<bool()>& done)
{
    const auto end = WaitDeadline();
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string ReadText(const std::filesystem::path& path)
{
    // A file that can't be opened reads as empty text, which Frames and InputEvents count on while
    // the program hasn't written its counts yet.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::pair<std::string, std::string>> KeyringRunEnvironment()
{
    std::vector<std::pair<std::string, std::string>> environment;
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options already set are kept and the new one joins them after a colon: "detect_leaks=1"
    // becomes "detect_leaks=1:fast_unwind_on_malloc=1". Unset or empty options give the new one
    // alone, with no colon before it.
    environment.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && asan[0] ? ":" : "") + "fast_unwind_on_malloc=1");
    if (const char* keyringFiles = std::getenv("QM_KEYRING_DATA")) {
        const std::filesystem::path suppressions = std::filesystem::path(keyringFiles) / "leaks-fast-unwind.supp";
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before a program that gets its path is started.
        std::ofstream(suppressions) << ReadText(std::filesystem::path(keyringFiles) / "leaks.supp") << "leak:g_malloc0\n";
        const char* lsan = std::getenv("LSAN_OPTIONS");
        std::string leakOptions = lsan ? lsan : "";
        leakOptions += (leakOptions.empty() ? "" : ":") + std::string("suppressions=") + suppressions.string();
        environment.emplace_back("LSAN_OPTIONS", leakOptions);
    }
    return environment;
}

bool CaptureWindow(Window window, const std::string& name, int& width, int& height,
    std::vector<unsigned char>& rgb)
{
    std::filesystem::path folder = std::filesystem::path(QM_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    const std::filesystem::path kept = folder / (name + ".png");
    // The process id in the name keeps test processes that capture the same window name at the
    // same time from writing into one file.
    const std::filesystem::path own = folder / ("." + name + "." + std::to_string(getpid()) + ".png");
    width = height = 0;
    rgb.clear();
    // Opened at the first capture and kept for the later ones, so one connection serves the whole
    // process.
    static XConnection connection;
    Display* display = connection.Get();
    EXPECT_TRUE(display) << "no X display";
    if (!display)
        return false;
    // A window only partly on the screen is read where it is; the rest has no pixels to read.
    const XConnection::Geometry at = connection.GeometryOf(window);
    const Screen* screen = DefaultScreenOfDisplay(display);
    // The part on the screen, in the window's own coordinates. A window 300 wide at x -20 on a
    // screen 1920 wide gives left 20 and right min(300, 1940) = 300, so 280 columns are read.
    // XGetImage answers a rectangle that leaves the screen with BadMatch, which XConnection's
    // error handler doesn't pass over.
    const int left = std::max(0, -at.x);
    const int top = std::max(0, -at.y);
    const int right = std::min(int(at.width), WidthOfScreen(screen) - at.x);
    const int bottom = std::min(int(at.height), HeightOfScreen(screen) - at.y);
    XImage* image = right > left && bottom > top
        ? XGetImage(display, window, left, top, unsigned(right - left), unsigned(bottom - top), AllPlanes, ZPixmap)
        : nullptr;
    EXPECT_TRUE(image) << "the window's pixels couldn't be read: " << kept.string();
    if (!image)
        return false;
    // The size handed back is that of the part read, which is smaller than the window when some of
    // it lies off the screen.
    width = image->width;
    height = image->height;
    rgb.resize(size_t(width) * size_t(height) * 3);
    // The usual layout, with the bytes of a pixel in memory as blue, green, red and one unused.
    // These are copied straight out; any other layout goes through XGetPixel and the masks below,
    // which is slower but gives the same colours.
    const bool plain = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000
        && image->green_mask == 0xff00 && image->blue_mask == 0xff;
    for (int y = 0; y < height; ++y) {
        unsigned char* out = rgb.data() + size_t(y) * size_t(width) * 3;
        // Rows are found by bytes_per_line, not by width, as the image may pad each row.
        const auto* row = reinterpret_cast<const unsigned char*>(image->data) + size_t(y) * size_t(image->bytes_per_line);
        for (int x = 0; x < width; ++x, out += 3) {
            if (plain) {
                out[0] = row[x * 4 + 2];
                out[1] = row[x * 4 + 1];
                out[2] = row[x * 4];
                continue;
            }
            const unsigned long pixel = XGetPixel(image, x, y);
            const unsigned long masks[3] = { image->red_mask, image->green_mask, image->blue_mask };
            for (int c = 0; c < 3; ++c) {
                const unsigned long mask = masks[c];
                // Brings a channel of any width to 0..255. With a 5-bit red mask 0xf800 the shift
                // is 11 and the top value 31, so a red of 31 gives 255 and one of 16 gives 16 *
                // 255 / 31 = 131. A mask of 0 gives 0, and the top of 1 avoids a division by zero.
                const int shift = mask ? __builtin_ctzl(mask) : 0;
                const unsigned long top = mask ? mask >> shift : 1;
                out[c] = (unsigned char)(((pixel & mask) >> shift) * 255 / top);
            }
        }
    }
    XDestroyImage(image);
    std::string png;
    const bool written = WritePngRgb(width, height,
        std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size()), png);
    EXPECT_TRUE(written) << kept.string();
    if (written) {
        std::ofstream(own, std::ios::binary).write(png.data(), std::streamsize(png.size()));
        std::error_code error;
        // The picture is written whole under its own name first and then renamed within the same
        // folder, so whoever opens the kept file finds a complete picture, the old one or the new.
        std::filesystem::rename(own, kept, error);
        if (error)
            std::filesystem::remove(own, error);
    }
    // The result speaks of the pixels only: a PNG that couldn't be made fails the test above, but
    // the caller still gets its picture.
    return !rgb.empty();
}

SlatewiseRun::SlatewiseRun(const std::filesystem::path& folder, std::vector<std::string> arguments,
    std::vector<std::pair<std::string, std::string>> extraEnvironment, std::vector<std::string> unset,
    CommandChannel channel, std::string program)
    : m_folder(folder)
{
    m_frameFile = folder / "frames.txt";
    m_errorFile = folder / "stderr.txt";
    m_pipeFile = folder / "commands.fifo";
    m_answerFile = folder / "command-answers.txt";
    std::error_code ec;
    std::filesystem::remove(m_frameFile, ec); // left by an earlier run in the same folder
    if (channel == CommandChannel::On) {
        // A fresh FIFO and answers file for each run. The test holds the FIFO open for
        // reading and writing, so writing never waits for the program to open it and the
        // lines written meanwhile wait in the FIFO.
        std::filesystem::remove(m_pipeFile, ec);
        // TakeAnswer reads this file from an offset it keeps, so answers left by an earlier run
        // would pass for answers to this one.
        std::filesystem::remove(m_answerFile, ec);
        // O_NONBLOCK makes a write to a full FIFO return at once, so Queue can go on polling and
        // notice that the program has ended. O_CLOEXEC keeps this descriptor out of the child. If
        // either call fails, m_pipeWriter stays negative and Queue refuses to send.
        if (::mkfifo(m_pipeFile.c_str(), 0600) == 0)
            m_pipeWriter = ::open(m_pipeFile.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (m_pipeWriter < 0)
            ADD_FAILURE() << "the command FIFO couldn't be made: " << std::strerror(errno);
        extraEnvironment.emplace_back("QM_COMMAND_PIPE", m_pipeFile.string());
        extraEnvironment.emplace_back("QM_COMMAND_ANSWERS", m_answerFile.string());
    }
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        // These names are dropped from the inherited environment even when no new value follows,
        // so a setting in the tester's own shell doesn't reach the program. Names given anew are
        // dropped too, as an entry left in twice could be read with its old value. `unset` filters
        // only what is inherited: a name that is also in extraEnvironment is still set.
        bool replaced = name == "QM_FRAME_COUNT_FILE" || name == "QM_DATA_DIR" || name == "QM_TEST_ANSWERS"
            || name == "QM_COMMAND_PIPE" || name == "QM_COMMAND_ANSWERS";
        for (const auto& [n, v] : extraEnvironment)
            replaced = replaced || n == name;
        for (const auto& n : unset)
            replaced = replaced || n == name;
        if (!replaced)
            environment.push_back(entry);
    }
    environment.push_back("QM_FRAME_COUNT_FILE=" + m_frameFile.string());
    for (const auto& [n, v] : extraEnvironment)
        environment.push_back(n + "=" + v);

    std::vector<std::string> argv = { program };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argPointers;
    // The pointers are taken only once argv is complete: another string added afterwards could
    // move the others and leave these pointers dangling. The same goes for the environment below,
    // and both lists must end with a null pointer.
    for (auto& a : argv)
        argPointers.push_back(a.data());
    argPointers.push_back(nullptr);
    std::vector<char*> envPointers;
    for (auto& e : environment)
        envPointers.push_back(e.data());
    envPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Truncated at each start, so StandardError gives the output of this run alone.
    posix_spawn_file_actions_addopen(&actions, 2, m_errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn returns an error number rather than setting errno, and on failure the id it
    // leaves is unspecified, hence the -1 that the destructor and Kill test for.
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argPointers.data(), envPointers.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

SlatewiseRun::~SlatewiseRun()
{
    // Only a child that was started and hasn't been waited for is killed. A kill of -1 would reach
    // every process this user may signal, and the id of a child already collected may belong to
    // another process by now. The waitpid after it keeps a dead child from staying behind as a
    // zombie.
    if (m_pid > 0 && !m_exitCode) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    if (m_pipeWriter >= 0)
        ::close(m_pipeWriter);
}

// The file holds the frame count, then a blank and the count of input events: from "120 45" atoi
// stops at the blank and gives 120. Before the first write the result is -1, less than any real
// count.
int SlatewiseRun::Frames() const
{
    std::string text = ReadText(m_frameFile);
    return text.empty() ? -1 : std::atoi(text.c_str());
}

// The number after the blank: 45 from "120 45". It is -1 as long as the text has no blank.
long long SlatewiseRun::InputEvents() const
{
    std::string text = ReadText(m_frameFile);
    const size_t blank = text.find(' ');
    return blank == std::string::npos ? -1 : std::atoll(text.c_str() + blank + 1);
}

bool SlatewiseRun::WaitForInputEvents(long long count)
{
    // The wait also ends when the program does, so the count is looked at once more: events
    // counted just before the exit still satisfy the caller, and an exit without them gives false.
    return WaitFor([&] { return InputEvents() >= count || Exited(); }) && InputEvents() >= count;
}

bool SlatewiseRun::WaitForFrames(int count)
{
    return WaitFor([&] {
        if (Frames() >= count || Exited())
            return true;
        // A program asleep until its next event might draw nothing more, so each look that finds
        // too few frames sends the windows a message to wake for.
        NudgeWindows();
        return false;
    }) && Frames() >= count;
}

double SlatewiseRun::CpuSeconds() const
{
    std::string stat = ReadText("/proc/" + std::to_string(m_pid) + "/stat");
    // The program's name stands in parentheses as field 2 and may itself hold blanks and
    // parentheses, so the fields are counted from the last ")". Two characters on, past the blank,
    // field 3 begins.
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long ticks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15)
            ticks += std::atol(field.c_str());
    }
    // Clock ticks to seconds: 250 ticks at 100 a second are 2.5.
    return (double)ticks / (double)::sysconf(_SC_CLK_TCK);
}

bool SlatewiseRun::Exited()
{
    // A child can be waited for successfully only once, so its exit code is kept and later calls
    // answer from it without asking the system again.
    if (m_exitCode)
        return true;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
        return false;
    // A program ended by a signal gets 128 plus the signal's number, as in a shell: SIGKILL, 9,
    // gives 137.
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

// Empty when the program still runs at the wait limit; it isn't ended here.
std::optional<int> SlatewiseRun::Wait()
{
    WaitFor([&] { return Exited(); });
    return m_exitCode;
}

std::optional<int> SlatewiseRun::Kill()
{
    // Exited comes first so that a program which ended by itself keeps its own exit code, and so
    // that no signal goes to an id that has already been collected.
    if (m_pid > 0 && !Exited())
        ::kill(m_pid, SIGKILL);
    return Wait();
}

bool SlatewiseRun::Queue(const std::vector<std::string>& lines)
{
    std::string data;
    for (const std::string& line : lines) {
        // The program answers line by line. A line feed inside an entry would make two lines of
        // it, and the count of lines sent would no longer match the answers.
        if (line.find('\n') != std::string::npos) {
            ADD_FAILURE() << "a line feed inside the line: " << line;
            return false;
        }
        data += line + "\n";
    }
    if (m_pipeWriter < 0) {
        ADD_FAILURE() << "the run has no command channel";
        return false;
    }
    size_t done = 0;
    // A full FIFO takes the rest once the program has read some of it.
    WaitFor([&] {
        // A write may take only part of the data, or fail with -1 while the FIFO is full. `done`
        // grows by what was taken, so the next look goes on from there.
        ssize_t wrote = ::write(m_pipeWriter, data.data() + done, data.size() - done);
        if (wrote > 0)
            done += (size_t)wrote;
        return done == data.size() || Exited();
    });
    if (done != data.size())
        return false;
    // Counted only when every byte is in the FIFO, as SendTogether waits for as many answers as
    // this says were sent.
    m_linesSent += (int)lines.size();
    return true;
}

std::vector<std::string> SlatewiseRun::SendTogether(const std::vector<std::string>& lines)
{
    std::vector<std::string> answers;
    // The count before this call tells old answers from new. With 5 lines sent earlier and 3
    // answers taken, two more lines make 7: answers 4 and 5 are taken and dropped, 6 and 7 are
    // returned. If the program ends or the wait runs out, the list comes back shorter.
    const int before = m_linesSent;
    if (!Queue(lines))
        return answers;
    // Answers come in the order of the lines: those of lines queued earlier come first.
    while (m_answersTaken < m_linesSent) {
        std::string answer;
        bool taken = false;
        if (!WaitFor([&] { return (taken = TakeAnswer(answer)) || Exited(); }))
            break;
        // An answer written just before the program ended is still taken.
        if (!taken && !TakeAnswer(answer))
            break;
        if (m_answersTaken > before)
            answers.push_back(answer);
    }
    return answers;
}

// An empty result stands for no answer as well as for an empty one.
std::string SlatewiseRun::Send(const std::string& line)
{
    std::vector<std::string> answers = SendTogether({ line });
    return answers.size() == 1 ? answers[0] : "";
}

json::Value SlatewiseRun::State()
{
    std::string answer = Send("@state");
    json::Value state;
    // The prefix is tested first, so substr(3) starts inside the answer or right at its end. On
    // any other answer the test is marked as failed and the caller gets a default value to go on
    // with.
    if (answer.rfind("ok ", 0) != 0 || !json::Parse(answer.substr(3), state)) {
        ADD_FAILURE() << "@state answered: " << answer;
        return json::Value();
    }
    return state;
}

bool SlatewiseRun::TakeAnswer(std::string& answer)
{
    std::ifstream in(m_answerFile, std::ios::binary);
    if (!in || !in.seekg(std::streamoff(m_answerOffset)))
        return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A line without its line feed is still being written: the offset stays, and the next look
    // reads it again from its start. From "ok 1\nok" this takes "ok 1" and moves the offset on by
    // 5; the second "ok" waits for its end.
    const size_t end = text.find('\n');
    if (end == std::string::npos)
        return false;
    answer = text.substr(0, end);
    m_answerOffset += end + 1;
    ++m_answersTaken;
    return true;
}

std::string SlatewiseRun::StandardError() const { return ReadText(m_errorFile); }

XConnection::XConnection()
{
    // The display comes from DISPLAY. Without one the pointer is null, which users of Get() must
    // test for.
    m_display = XOpenDisplay(nullptr);
    // A window can close between the server's list of windows and a question about one
    // of them (a copy of the program closing while the test looks for another): the
    // question then fails, and the window counts as gone. Any other error stays fatal.
    static XErrorHandler fatal = XSetErrorHandler(nullptr);
    // Xlib has one error handler for the whole process, not one for each connection. `fatal` is
    // therefore set only by the first XConnection: fetched again, it would be this very handler,
    // which would then call itself without end.
    XSetErrorHandler([](Display* display, XErrorEvent* error) {
        if (error->error_code == BadWindow || error->error_code == BadDrawable)
            return 0;
        return fatal ? fatal(display, error) : 0;
    });
}

XConnection::~XConnection()
{
    if (m_display)
        XCloseDisplay(m_display);
}

// Looks at the direct children of the root window, from the bottom of the stack up, and gives the
// first viewable one whose title begins with `title`; 0 when there is none.
Window XConnection::FindWindow(const std::string& title)
{
    Window root = DefaultRootWindow(m_display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(m_display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        // A window that closed after the list was made fails this call and is passed over like a
        // hidden one.
        if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        char* name = nullptr;
        if (XFetchName(m_display, children[i], &name) && name) {
            if (std::string(name).rfind(title, 0) == 0)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// 0 when no such window shows up within the wait limit.
Window XConnection::WaitForWindow(const std::string& title)
{
    Window window = 0;
    WaitFor([&] { return (window = FindWindow(title)) != 0; });
    return window;
}

XConnection::Geometry XConnection::GeometryOf(Window window)
{
    Geometry g;
    Window root = 0;
    unsigned border = 0;
    unsigned depth = 0;
    int x = 0;
    int y = 0;
    XGetGeometry(m_display, window, &root, &x, &y, &g.width, &g.height, &border, &depth);
    Window child = 0;
    // XGetGeometry gives a position relative to the parent window. Translating the window's own
    // corner (0, 0) to the root gives its place on the screen, whatever it is nested in.
    XTranslateCoordinates(m_display, window, root, 0, 0, &g.x, &g.y, &child);
    return g;
}

std::string XConnection::ClassOf(Window window)
{
    XClassHint hint {};
    std::string name;
    if (XGetClassHint(m_display, window, &hint)) {
        name = hint.res_class ? hint.res_class : "";
        // Xlib allocates both strings, so both are freed, though only the class is wanted.
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return name;
}

// Asks as a window manager does when its close button is pressed: the program receives
// WM_DELETE_WINDOW and shuts down by itself, so its own closing code runs and its exit code means
// something.
void XConnection::SendCloseRequest(Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(m_display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, window, False, NoEventMask, &event);
    // Xlib buffers requests; without the flush the message could stay in this process while the
    // caller waits for the program to end.
    XFlush(m_display);
}

void NudgeWindows()
{
    // Its own connection, which takes a window that closes meanwhile as gone (XConnection).
    static XConnection connection;
    Display* display = connection.Get();
    if (!display)
        return;
    static const Atom nudge = XInternAtom(display, "QM_TEST_NUDGE", False);
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = children[i];
        event.xclient.message_type = nudge;
        event.xclient.format = 32;
        // With an empty event mask the message goes to the client that created the window,
        // whatever events it has selected.
        XSendEvent(display, children[i], False, NoEventMask, &event);
    }
    if (children)
        XFree(children);
    // Waits until the server has dealt with the messages, so that an error for a window closed
    // meanwhile arrives here and is passed over by the handler.
    XSync(display, False);
}

void HoldForFrames(SlatewiseRun& run)
{
    // Two frames, since the first to be counted may have been begun before the latest input
    // arrived.
    EXPECT_TRUE(run.WaitForFrames(run.Frames() + 2)) << run.StandardError();
}

// The coordinates are relative to the window. No input event is waited for, as MouseButton does,
// since a move to where the pointer already is needn't cause one.
void MoveTo(SlatewiseRun& run, Window window, int x, int y)
{
    RunTool({ "xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y) });
    HoldForFrames(run);
}

void MouseButton(SlatewiseRun& run, int button, bool down)
{
    // Read before the tool runs: an event counted before this would raise the target by one, and
    // the wait would look for an event that never comes.
    const long long before = run.InputEvents();
    RunTool({ "xdotool", down ? "mousedown" : "mouseup", std::to_string(button) });
    EXPECT_TRUE(run.WaitForInputEvents(before + 1))
        << "button " << button << (down ? " didn't go down\n" : " wasn't let go\n") << run.StandardError();
    HoldForFrames(run);
}

void ClickButton(SlatewiseRun& run, int button)
{
    // MouseButton waits for frames after each step, so the program draws with the button down
    // before it is let go.
    MouseButton(run, button, true);
    MouseButton(run, button, false);
}

void Click(SlatewiseRun& run, Window window, int x, int y)
{
    MoveTo(run, window, x, y);
    ClickButton(run, 1);
}

void Key(SlatewiseRun& run, const std::string& key)
{
    // A chord ("ctrl+shift+Left") is a press of each of its keys.
    const long long keys = 1 + std::count(key.begin(), key.end(), '+');
    // Both waits count from this one number. "ctrl+shift+Left" has two "+", so three keys: the
    // presses are in at before + 3, the releases at before + 6.
    const long long before = run.InputEvents();
    RunTool({ "xdotool", "keydown", key });
    EXPECT_TRUE(run.WaitForInputEvents(before + keys)) << key << " didn't arrive\n" << run.StandardError();
    HoldForFrames(run);
    RunTool({ "xdotool", "keyup", key });
    EXPECT_TRUE(run.WaitForInputEvents(before + 2 * keys)) << key << " wasn't let go\n" << run.StandardError();
    HoldForFrames(run);
}

void ChooseAdminItem(SlatewiseRun& run, Window window, AdminItem item)
{
    // The separators after "Import pupils..." and before "GDPR information" are 6 pixels high.
    constexpr int kAdminSeparator = 6;
    // AdminItem's order must be that of the menu, since an item's place is worked out from its
    // number: 81 + 22 * number, plus 6 for each separator above it. A number 5 below one separator
    // is clicked at 81 + 110 + 6 = 197. The first click opens the menu, the second chooses.
    const int separators = (int(item) > int(AdminItem::ImportPupils) ? kAdminSeparator : 0)
        + (int(item) >= int(AdminItem::Gdpr) ? kAdminSeparator : 0);
    Click(run, window, 513, 30);
    Click(run, window, 560, 81 + 22 * int(item) + separators);
}

// Puts wcircumflex on the key FK13 by writing out the X server's keymap, changing that one entry
// and loading it back, so that Type has a key to press for it. The change is made in the server
// and so holds for its other clients too.
bool AddWelshKey(const std::filesystem::path& folder)
{
    const char* display = std::getenv("DISPLAY");
    if (!display)
        return false;
    const std::string current = (folder / "keymap.xkb").string();
    if (RunTool({ "xkbcomp", "-w0", display, current }).exitCode != 0)
        return false;
    std::string keymap = qm::test::ReadText(current);
    const size_t key = keymap.find("key <FK13>");
    // The entry runs from its name to the first "};" after it, both characters included in the
    // replacement. A keymap without FK13, or without that end, gives false and is left as it was.
    const size_t end = key == std::string::npos ? key : keymap.find("};", key);
    if (end == std::string::npos)
        return false;
    keymap.replace(key, end + 2 - key, "key <FK13> { [ wcircumflex ] };");
    const std::string changed = (folder / "keymap-welsh.xkb").string();
    std::ofstream(changed, std::ios::binary) << keymap;
    return RunTool({ "xkbcomp", "-w0", changed, display }).exitCode == 0;
}

void Type(SlatewiseRun& run, const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string key;
        // This letter is two bytes in UTF-8, so the second is skipped once the key is chosen.
        if (text.compare(i, 2, "\xC5\xB5") == 0) {
            key = "wcircumflex";
            ++i;
        } else if (c == ' ') {
            key = "space";
        } else if (c == '.') {
            key = "period";
        } else if (c == ':') {
            key = "colon";
        } else if (c == '/') {
            key = "slash";
        } else if (c == '-') {
            key = "minus";
        } else if (c == '[') {
            key = "bracketleft";
        } else if (c == ']') {
            key = "bracketright";
        } else if (c == '\'') {
            key = "apostrophe";
        } else if (c >= 'A' && c <= 'Z') {
            // "B" becomes "shift+b", which Key counts as two keys, matching the two presses that
            // arrive.
            key = std::string("shift+") + char(c - 'A' + 'a');
        } else {
            // Lower-case letters and digits are their own key names. Punctuation has names of its
            // own, so a further sign needs a branch above.
            key = std::string(1, c);
        }
        Key(run, key);
    }
}

Picture Shot(Window window, const std::string& name, bool drawn)
{
    Picture picture;
    CaptureWindow(window, name, picture.width, picture.height, picture.rgb);
    // A capture that failed has already failed the test, so an empty picture isn't reported a
    // second time.
    if (drawn && !picture.rgb.empty()) {
        EXPECT_TRUE(picture.Drawn()) << name;
    }
    return picture;
}

std::pair<int, int> Screenshot(Window window, const std::string& name, bool drawn)
{
    const Picture picture = Shot(window, name, drawn);
    return { picture.width, picture.height };
}

std::string TextOf(SlatewiseRun& run, int section)
{
    // Held in a variable because `texts` may refer into it.
    const json::Value state = run.State();
    const json::Value& texts = state.Get("texts");
    // A section that doesn't exist gives empty text; a negative one turns into a huge size_t and
    // fails the same test.
    return size_t(section) < texts.items.size() ? texts.items[size_t(section)].Text() : std::string();
}

bool HelpPlaceOf(SlatewiseRun& run, const std::string& name, int& x, int& y)
{
    const json::Value state = run.State();
    for (const json::Value& place : state.Get("helpPlaces").items) {
        // A place is a list of name, x and y. Entries of another length are passed over, and x and
        // y stay untouched when the name isn't found.
        if (place.items.size() == 3 && place.items[0].Text() == name) {
            x = std::stoi(place.items[1].Text());
            y = std::stoi(place.items[2].Text());
            return true;
        }
    }
    return false;
}

bool Picture::Drawn() const
{
    std::set<int> colours;
    const size_t pixels = rgb.size() / 3;
    // Samples every 97th pixel and stops at 20 different colours. In a picture 800 wide the tenth
    // sample is pixel 873, column 73 of the second row, so the samples spread over the columns.
    // Twenty samples need at least 1844 pixels: a smaller picture never counts as drawn.
    for (size_t i = 0; i < pixels && colours.size() < 20; i += 97)
        colours.insert(rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2]);
    return colours.size() >= 20;
}

int Picture::Distance(int x, int y, const std::array<unsigned char, 3>& colour) const
{
    const std::array<unsigned char, 3> c = At(x, y);
    // The largest difference of the three channels, not their sum: (10, 20, 30) against (12, 15,
    // 30) gives 5.
    return std::max({ std::abs(c[0] - colour[0]), std::abs(c[1] - colour[1]), std::abs(c[2] - colour[2]) });
}

int Picture::Differences(const Picture& other, int x0, int y0, int x1, int y1) const
{
    int count = 0;
    // x1 and y1 lie just outside the rectangle, so equal bounds compare nothing and give 0.
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x)
            count += Differs(other, x, y);
    }
    return count;
}

void SlatewiseProgramTest::SetUp()
{
    // A fatal failure in SetUp makes GoogleTest skip the test's body, so the tests can use `x`
    // without checking it.
    ASSERT_NE(x.Get(), nullptr) << "no display: run under tests/fixtures/with-display";
    answers = home.Root() / "answers.txt";
    std::ofstream(answers).put('\n');
}

void SlatewiseProgramTest::WriteSettings(const std::string& text)
{
    std::filesystem::create_directories(SettingsFile().parent_path());
    std::ofstream(SettingsFile(), std::ios::binary) << text;
}

std::unique_ptr<SlatewiseRun> SlatewiseProgramTest::Start(std::vector<std::string> arguments,
    std::vector<std::pair<std::string, std::string>> environment, std::vector<std::string> unset,
    CommandChannel channel)
{
    environment.emplace_back("QM_TEST_ANSWERS", answers.string());
    return std::make_unique<SlatewiseRun>(
        home.Root(), std::move(arguments), std::move(environment), std::move(unset), channel);
}

// Replaces all the earlier answers, and the file is closed on return, so the lines are on disk
// before the test's next step.
void SlatewiseProgramTest::Answer(const std::vector<std::string>& lines)
{
    std::ofstream out(answers, std::ios::trunc);
    for (const std::string& line : lines)
        out << line << "\n";
}

// Asks through @state, so the run needs its command channel. At the wait limit the last status
// seen is returned, and the caller's comparison then shows what stood there instead.
std::string SlatewiseProgramTest::WaitForStatus(SlatewiseRun& run, const std::string& start)
{
    std::string status;
    WaitFor([&] {
        status = run.State().Get("status").Text();
        return status.rfind(start, 0) == 0;
    });
    return status;
}

// Empty when no window was found, and also when the program is still running at the wait limit
// after being asked to close.
std::optional<int> SlatewiseProgramTest::Close(SlatewiseRun& run)
{
    Window window = x.WaitForWindow("Slatewise");
    EXPECT_NE(window, 0u);
    if (!window)
        return std::nullopt;
    x.SendCloseRequest(window);
    return run.Wait();
}

}
