// AI access as an AI program meets it. A tools/call of info_class through the bridge
// (slatewise --mcp, a line on its standard input, the answer line on its standard output)
// against the same body posted straight to the program's port, the same server answering
// both: what the bridge adds (reading the settings and the token afresh, a connection of its
// own) is to stay within 2 ms. Then the view_report picture at 800 pixels against pdftoppm
// drawing that page of the program's own PDF at 800 pixels.

#include "against_reference.h"
#include "app/app.h"
#include "mcp/gate.h"
#include "output/output_job.h"
#include "output/pdf_writer.h"
#include "page/open_class_layout.h"
#include "page/style.h"
#include "platform/local_http_client.h"
#include "platform/local_http_server.h"
#include "school/demo_school.h"
#include "support/ports.h"
#include "support/run_tool.h"
#include "support/wake_host.h"
#include "writing/icons.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Two comparisons run round by round. CallRound sends one JSON-RPC body through a child process's
// pipes or by HTTP, and both routes end in Program's queue, which its loop thread serves. Page
// renders one report page in its constructor, then has the app and pdftoppm each draw it. The
// fixtures are function-local statics built on first use; Bridge's constructor calls TheProgram,
// so the program is finished first and destroyed last, after the child has gone. main registers
// both comparisons, runs them, then prints figures from the medians gathered.
extern char** environ;

using namespace qm;

namespace {

// Goes into the app's settings, the bridge's settings.ini and the direct post's Authorization
// header, so the three have to agree.
const std::string kToken(48, 'e');
constexpr const char* kInfoClass
    = R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"info_class","arguments":{}}})";
constexpr int kCallsPerRound = 20;

// The program with the demonstration class open and AI access on at Read, its UI loop on a
// thread of its own that the connection threads wake.
struct Program {
    test::WakeHost host;
    App app;
    std::atomic<bool> stopping = false;
    std::thread loop;

    Program()
    {
        app.demoSchool = demo::MakeSchool();
        app.school = app.demoSchool;
        app.openClass = demo::MakeClassData();
        app.screen = 4;
        app.host = &host;
        app.settings.mcp_access = 1;
        // Set before InitMcp; Bridge later copies the same value into its settings.ini.
        app.settings.mcp_port = test::FreeLoopbackPort();
        app.settings.mcp_token = kToken;
        app.RegisterCommands();
        app.InitMcp();
        if (!app.mcpStartError.empty())
            std::fprintf(stderr, "%s\n", app.mcpStartError.c_str());
        loop = std::thread([this] {
            // The wake count is read before serving, so a wake that arrives during
            // ServeMcpRequests still counts as new. With seen at 3 the loop asks for 4; if the
            // count is 5 by then, one pass serves both and the next asks for 6.
            for (int seen = 0; !stopping;) {
                host.WaitForWakes(seen + 1);
                seen = host.Wakes();
                app.ServeMcpRequests();
            }
        });
    }
    ~Program()
    {
        // The flag is set before the wake, so the woken loop finds it and ends. The join comes
        // before the server stops and the members go, as destroying a joinable std::thread
        // terminates the process.
        stopping = true;
        host.Wake();
        loop.join();
        app.StopMcpServer();
    }
};

Program& TheProgram()
{
    static Program program;
    return program;
}

// The bridge, started once with a data folder whose settings point it at the program.
struct Bridge {
    std::filesystem::path folder;
    pid_t pid = -1;
    int in = -1, out = -1;
    // Bytes read beyond the last answer's newline, kept for the next Call.
    std::string pending;

    Bridge()
    {
        folder = std::filesystem::temp_directory_path() / ("mcp-access-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "Settings");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the child starts.
        std::ofstream(folder / "Settings" / "settings.ini") << "mcp_access=1\nmcp_port=" << TheProgram().app.settings.mcp_port
                                                             << "\nmcp_token=" << kToken << "\n";
        int toChild[2], fromChild[2];
        // Close-on-exec keeps this process's pipe ends out of the child. If the child inherited
        // the write end of its own input, closing `in` would never give it end of file.
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            if (std::string(*e).rfind("QM_DATA_DIR=", 0) != 0)
                environment.push_back(*e);
        }
        environment.push_back("QM_DATA_DIR=" + folder.string());
        // Filled only once `environment` is complete: another push_back could move the strings and
        // leave these pointers dangling.
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = QM_SLATEWISE_EXE, option = "--mcp";
        char* argv[] = { program.data(), option.data(), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicates on 0 and 1 don't carry close-on-exec, so they stay open in the bridge.
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        // posix_spawn returns an error number and may leave pid unspecified, so it is reset for
        // the destructor's check.
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
    }
    ~Bridge()
    {
        ::close(in); // the bridge ends with its input
        ::close(out);
        int status = 0;
        if (pid > 0)
            ::waitpid(pid, &status, 0);
        // The folder goes only after the child has been waited for; the error_code overload keeps
        // a failed removal from throwing out of a destructor.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    // Sends one line and blocks until one full line comes back, so requests and answers pair up by
    // order alone, not by id.
    bool Call(const std::string& line, std::string& answer)
    {
        const std::string sent = line + "\n";
        if (::write(in, sent.data(), sent.size()) != ssize_t(sent.size()))
            return false;
        for (;;) {
            // With "A\nB" pending, the answer is "A" and "B" stays for the next call.
            if (size_t end = pending.find('\n'); end != std::string::npos) {
                answer = pending.substr(0, end);
                pending.erase(0, end + 1);
                return true;
            }
            char block[65536];
            ssize_t n = ::read(out, block, sizeof block);
            // 0 means the bridge closed its output. This shows because the constructor closed our
            // copy of that write end; otherwise read would block.
            if (n <= 0)
                return false;
            pending.append(block, size_t(n));
        }
    }
};

Bridge& TheBridge()
{
    static Bridge bridge;
    return bridge;
}

// One median per successful round, in seconds, which main reads after the run.
std::vector<double> bridgeMedians, directMedians;

// kCallsPerRound calls; the median seconds of one, or -1 when one failed.
double CallRound(bool bridge)
{
    Program& program = TheProgram();
    std::vector<double> times;
    for (int i = 0; i < kCallsPerRound; ++i) {
        std::string answer, error;
        int status = 0;
        // The first bridge call also starts the bridge inside this timing; one slow sample in 20
        // hardly moves the median.
        auto start = std::chrono::steady_clock::now();
        bool ok = bridge ? TheBridge().Call(kInfoClass, answer)
                         : platform::PostToLocalServer(program.app.settings.mcp_port, "/mcp",
                               { { "Authorization", "Bearer " + kToken } }, kInfoClass, status, answer, error);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // A JSON-RPC error reply has no "result" member, so it fails the round too, and the
        // round's times are dropped.
        if (!ok || answer.find("\"result\"") == std::string::npos) {
            std::fprintf(stderr, "%s: %s %s\n", bridge ? "bridge" : "direct", answer.c_str(), error.c_str());
            return -1;
        }
    }
    double median = bench::Quantile(times, 0.5);
    (bridge ? bridgeMedians : directMedians).push_back(median);
    return median;
}

// The view_report picture and the program's own PDF of the same page.
struct Page {
    App app;
    std::filesystem::path pdf, png;

    Page()
    {
        InitIcons(nullptr);
        app.school = demo::MakeSchool();
        app.openClass = demo::MakeClassData();
        app.screen = 4;
        app.settings.mcp_show_names = true; // the same page as the PDF's
        OutputRequest request = app.MakeOutputRequest(true);
        // Only the first pupil, the same page that Picture asks for with 0, 0.
        request.pupils = { 0 };
        // Pixels per tenth of a millimetre, an inch being 254 of them. At 300 dpi it is about
        // 1.18, so a bitmap 2480 pixels wide divides back to about 210 mm for AddPageImage.
        const float scale = request.dpi / 254.0f;
        render::Bitmap bitmap;
        int pages = 0;
        render::FontLibrary fonts;
        pdf = std::filesystem::temp_directory_path() / ("mcp-access-bench-" + std::to_string(::getpid()) + ".pdf");
        // No extension: pdftoppm adds ".png" itself, and the destructor removes the file under
        // that name.
        png = std::filesystem::temp_directory_path() / ("mcp-access-bench-" + std::to_string(::getpid()));
        PdfWriter writer;
        // The order matters: rendering fills the bitmap whose size AddPageImage uses, and the
        // first failure skips the rest.
        if (!RenderReportPage(request, 0, 0, scale, fonts, bitmap, pages) || !writer.Open(pdf, "Report", "Slatewise")
            || !writer.AddPageImage(bitmap, float(bitmap.width) / scale / 10.0f, float(bitmap.height) / scale / 10.0f, "",
                false)
            || !writer.Finish())
            std::fprintf(stderr, "the PDF couldn't be made\n");
    }
    ~Page()
    {
        std::error_code error;
        std::filesystem::remove(pdf, error);
        std::filesystem::remove(png.string() + ".png", error);
    }
    bool Picture()
    {
        std::string png, caption, error;
        return app.ViewReportTool(0, 0, 800, png, caption, error) && !png.empty();
    }
    bool Pdftoppm()
    {
        // -1 for the height keeps the page's proportions at 800 pixels wide; -singlefile leaves
        // the page number out of the file name.
        test::ToolResult run = test::RunTool({ "pdftoppm", "-png", "-singlefile", "-f", "1", "-l", "1", "-scale-to-x",
            "800", "-scale-to-y", "-1", pdf.string(), png.string() });
        return run.exitCode == 0;
    }
};

Page& ThePage()
{
    static Page page;
    return page;
}

}

int main(int argc, char** argv)
{
    // Writing to a bridge that has ended then returns an error, which Call reports as false,
    // instead of killing this process.
    signal(SIGPIPE, SIG_IGN);
    bench::Comparison call;
    call.name = "MCP tools/call info_class through the bridge";
    call.reference = "the same body posted straight to the port";
    call.unit = benchmark::kMicrosecond;
    call.minRounds = 11;
    call.minSeconds = 2;
    bench::CompareMeasured(call, [] { return CallRound(true); }, [] { return CallRound(false); });

    bench::Comparison view;
    view.name = "view_report at 800 px";
    view.reference = "pdftoppm drawing the program's PDF of that page at 800 px";
    view.unit = benchmark::kMillisecond;
    view.minRounds = 7;
    view.minSeconds = 3;
    // These callbacks return success, not seconds as CallRound does.
    bench::CompareRuns(view, [] { return ThePage().Picture(); }, [] { return ThePage().Pdftoppm(); });

    int code = bench::RunComparisons(argc, argv);

    // Either list is empty when its side didn't run or every round of it failed.
    if (!bridgeMedians.empty() && !directMedians.empty()) {
        const double a = bench::Quantile(bridgeMedians, 0.5) * 1e3;
        const double b = bench::Quantile(directMedians, 0.5) * 1e3;
        std::printf("MCP info_class: through the bridge %.3f ms, straight to the port %.3f ms (%.3f ms added)\n", a, b,
            a - b);
        // The allowance is part of the reference, so a ratio up to 1 meets the aim: 1.5 ms against
        // 0.4 ms gives 1.5 / 2.4, about 0.63.
        bench::AddFigure({ "MCP info_class through the bridge (adds <= 2 ms)", a, "straight to the port + 2 ms", b + 2,
            "ms", 1, false, a / (b + 2) });
    }
    for (const bench::Outcome& outcome : bench::Outcomes()) {
        if (outcome.comparison.name == view.name && !outcome.ours.empty() && !outcome.theirs.empty())
            std::printf("view_report at 800 px: %.1f ms; pdftoppm, the same page of the program's PDF at 800 px: %.1f ms\n",
                bench::Quantile(outcome.ours, 0.5) * 1e3, bench::Quantile(outcome.theirs, 0.5) * 1e3);
    }
    return code;
}
