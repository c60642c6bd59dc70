/*
 * Runs a printer script as a child process and reads back, from the folder it was given, what it
 * recorded. The constructor picks a port, spawns the script and polls until the port answers, the
 * child exits or the time runs out; Running() then holds the outcome. A test prints to Uri(),
 * collects the jobs with WaitForJobs() and hands a job's document to ReadPwgRaster() to get its
 * pixels. The process id ties starting and stopping together: it is positive only while there is a
 * child left to end and reap. Jobs and log are read from files, so they don't need the printer to
 * be running.
 */
#pragma once
// Test helpers for printing: a virtual IPP printer (tests/fixtures/ipp-printer) started on a
// free loopback port and stopped with the object, and a PWG raster reader written from the
// format's description, independent of the CUPS library that writes it.

#include <algorithm>
#include "support/ports.h"
#include "support/wait_limit.h"
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qm::test {


// Tells whether something accepts a TCP connection on the loopback port. The connection is closed
// at once without sending anything; it serves only as a sign that the printer listens.
inline bool PortAnswers(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

inline std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string data;
    in.seekg(0, std::ios::end);
    // tellg() gives -1 when the file couldn't be opened, which is raised to 0 here, so such a file
    // reads as an empty string.
    data.resize(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())));
    in.seekg(0);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    return data;
}

struct RecordedJob {
    int id = 0;
    std::string document;                     // the bytes the printer got
    std::map<std::string, std::string> attributes; // IPP_JOB_NAME=..., CONTENT_TYPE=...
};

class VirtualPrinter {
public:
    // Starts the printer with extra ippeveprinter options; Running() tells whether it came up.
    explicit VirtualPrinter(const std::filesystem::path& folder, std::vector<std::string> options = {})
        : m_folder(folder)
    {
        m_port = FreeLoopbackPort();
        std::string script = std::string(QM_FIXTURES_DIR) + "/ipp-printer";
        std::vector<std::string> arguments = { script, std::to_string(m_port), folder.string() };
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<char*> argv;
        // These pointers lead into the strings of `arguments`, so that vector must be complete
        // before this loop and stay unchanged until posix_spawn has returned.
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        // The folder must exist before the spawn, because the child opens its log in it.
        std::filesystem::create_directories(folder);
        std::string log = (folder / "printer.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The file actions run in the order they were added, so standard error joins the log only
        // after standard output has been opened onto it.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child the leader of a new process group whose id is its own process
        // id. Stop() relies on this to reach the script and the processes it starts in that group.
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&m_pid, script.c_str(), &actions, &attributes, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);

        // Wait until it listens, or until it has given up.
        for (const auto deadline = WaitDeadline(); m_pid > 0 && std::chrono::steady_clock::now() < deadline;) {
            if (PortAnswers(m_port)) {
                m_running = true;
                break;
            }
            int status = 0;
            // With WNOHANG this returns 0 while the child still runs. Once it has exited, this
            // call has reaped it, so the id is dropped and Stop() can't signal a process that
            // later gets the same number.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    ~VirtualPrinter() { Stop(); }
    // A copy would hold the same process id, and both objects would try to stop and reap the one
    // child.
    VirtualPrinter(const VirtualPrinter&) = delete;
    VirtualPrinter& operator=(const VirtualPrinter&) = delete;

    // Can be called more than once: a test may stop the printer early, and the destructor then
    // finds no process id and returns. It also ends a child that started but didn't answer in
    // time.
    void Stop()
    {
        if (m_pid <= 0)
            return;
        // A negative id signals the whole process group, not just the script.
        kill(-m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_running = false;
    }

    // Gives the result of the start until Stop() clears it; it doesn't check whether the process
    // is still alive.
    bool Running() const { return m_running; }
    int Port() const { return m_port; }
    std::string Uri() const { return "ipp://127.0.0.1:" + std::to_string(m_port) + "/ipp/print"; }
    std::string Log() const
    {
        std::ifstream in(m_folder / "printer.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The jobs recorded so far, in the order of their ids.
    std::vector<RecordedJob> Jobs() const
    {
        std::vector<RecordedJob> jobs;
        std::error_code ec;
        // With the error code, a jobs folder that doesn't exist yet gives an empty list and no
        // exception, so waiting can begin before the first job arrives.
        for (const auto& entry : std::filesystem::directory_iterator(m_folder / "jobs", ec)) {
            std::string name = entry.path().filename().string();
            // A document is named like "job-12", with its attributes beside it in "job-12.txt".
            // Names with a dot are skipped, so the text file isn't taken for a job.
            if (name.rfind("job-", 0) != 0 || name.find('.') != std::string::npos)
                continue;
            RecordedJob job;
            job.id = std::stoi(name.substr(4));
            job.document = ReadWhole(entry.path());
            std::ifstream text(entry.path().string() + ".txt");
            for (std::string line; std::getline(text, line);) {
                // Only the first equals sign splits the line, so a value may contain more of them.
                auto equals = line.find('=');
                if (equals != std::string::npos)
                    job.attributes[line.substr(0, equals)] = line.substr(equals + 1);
            }
            jobs.push_back(std::move(job));
        }
        // A directory is listed in no particular order. Comparing the ids as numbers puts job 10
        // after job 9, which sorting by name wouldn't.
        std::sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return jobs;
    }

    // Waits until at least `count` jobs have been recorded (at most kWaitLimit).
    std::vector<RecordedJob> WaitForJobs(size_t count) const
    {
        for (const auto deadline = WaitDeadline(); std::chrono::steady_clock::now() < deadline;) {
            std::vector<RecordedJob> jobs = Jobs();
            if (jobs.size() >= count)
                return jobs;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // When time is up the caller gets what there is, possibly fewer than `count`, so tests
        // check the size before they index.
        return Jobs();
    }

private:
    std::filesystem::path m_folder;
    int m_port = 0;
    pid_t m_pid = -1;
    bool m_running = false;
};

// [SECTION] PWG raster

struct RasterPage {
    int width = 0, height = 0;
    int bitsPerPixel = 0;
    int bytesPerLine = 0;
    int colorSpace = 0;     // 18 sGray, 19 sRGB, 3 black
    int dpi = 0;
    int pageWidthPoints = 0, pageHeightPoints = 0;
    std::string sizeName;   // the media's self-describing name
    std::vector<uint8_t> pixels; // bytesPerLine x height
};

inline uint32_t BigEndian32(const std::string& data, size_t at)
{
    // The step through uint8_t keeps a signed char from spreading its sign bit over the upper
    // bytes. The bytes 00 00 09 F6 give 2550. The caller makes sure that four bytes are there.
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(data[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Reads a whole PWG raster stream ("RaS2", then for each page a 1796-byte header and its
// run-length coded lines). Sets `error` and returns what was read so far on a fault.
inline std::vector<RasterPage> ReadPwgRaster(const std::string& data, std::string& error)
{
    std::vector<RasterPage> pages;
    if (data.size() < 4 || data.compare(0, 4, "RaS2") != 0) {
        error = "no PWG raster sync word";
        return pages;
    }
    size_t at = 4;
    while (at < data.size()) {
        if (data.size() - at < 1796) {
            error = "short page header";
            return pages;
        }
        RasterPage page;
        page.dpi = static_cast<int>(BigEndian32(data, at + 276));
        page.pageWidthPoints = static_cast<int>(BigEndian32(data, at + 352));
        page.pageHeightPoints = static_cast<int>(BigEndian32(data, at + 356));
        page.width = static_cast<int>(BigEndian32(data, at + 372));
        page.height = static_cast<int>(BigEndian32(data, at + 376));
        page.bitsPerPixel = static_cast<int>(BigEndian32(data, at + 388));
        page.bytesPerLine = static_cast<int>(BigEndian32(data, at + 392));
        page.colorSpace = static_cast<int>(BigEndian32(data, at + 400));
        // The name is the last field of the header, 1732 + 64 = 1796, so the size check above
        // covers it. It ends at the first zero byte, or after 64 bytes if there is none.
        page.sizeName = std::string(data.c_str() + at + 1732, strnlen(data.c_str() + at + 1732, 64));
        at += 1796;
        // Runs count whole pixels of 3 bytes at 24 bits and 1 byte at 8 bits. At one bit a pixel
        // the division gives 0, so the unit becomes a byte holding eight pixels.
        const size_t unit = std::max(1, page.bitsPerPixel / 8);
        page.pixels.resize(static_cast<size_t>(page.bytesPerLine) * page.height);
        const size_t lineBytes = static_cast<size_t>(page.bytesPerLine);
        std::vector<uint8_t> line(lineBytes);
        int row = 0;
        while (row < page.height) {
            if (at >= data.size()) {
                error = "page data cut short";
                return pages;
            }
            // The byte holds the number of repeats less one: 0 means the line appears once, 255
            // that it appears 256 times.
            int repeat = static_cast<uint8_t>(data[at++]) + 1;
            size_t filled = 0;
            while (filled < lineBytes) {
                if (at >= data.size()) {
                    error = "line cut short";
                    return pages;
                }
                int code = static_cast<uint8_t>(data[at++]);
                if (code == 128) {
                    error = "reserved run code";
                    return pages;
                }
                // Below 128 one unit is repeated code + 1 times; above 128, 257 - code units
                // follow as they are. With 3-byte pixels, code 4 fills 15 bytes from 3, and code
                // 254 copies 9 bytes.
                size_t count = code < 128 ? static_cast<size_t>(code + 1) * unit : static_cast<size_t>(257 - code) * unit;
                size_t source = code < 128 ? unit : count;
                // Checked before copying, so neither the read nor the write can leave its buffer.
                // `at` and `filled` never pass their limits, so the subtractions can't wrap.
                if (data.size() - at < source || lineBytes - filled < count) {
                    error = "run beyond its line or the data";
                    return pages;
                }
                if (code < 128) {
                    for (size_t i = 0; i < count; i += unit)
                        memcpy(&line[filled + i], data.data() + at, unit);
                } else {
                    memcpy(&line[filled], data.data() + at, count);
                }
                filled += count;
                at += source;
            }
            // Repeats that would go past the last row are dropped.
            for (int i = 0; i < repeat && row < page.height; i++, row++)
                memcpy(&page.pixels[static_cast<size_t>(row) * lineBytes], line.data(), lineBytes);
        }
        // A page is added only once all its rows are filled, so after a fault the result holds
        // just the complete pages before it.
        pages.push_back(std::move(page));
    }
    return pages;
}

}
