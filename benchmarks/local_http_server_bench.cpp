// The loopback HTTP server under load, against nginx serving the same fixed answer on another
// loopback port: wrk (Debian's) runs against each in turn, round by round (against_reference.h),
// with the same settings, keep-alive connections at half the connection cap and at the cap,
// and once with a new connection per request. The ratio is of the time per request (1 over
// requests per second). After the ratios come each side's requests per second and latency,
// and the most connection threads and the resident memory our server reached.
//
// nginx runs as a child of this program with a configuration of its own in a temporary
// folder (logs, pid file and temporary paths there too), listening on 127.0.0.1 only, with one
// worker process per processor as it is usually deployed, its access log buffered and without
// a per-connection request limit; it is stopped at the end, and when this program dies.

#include "against_reference.h"
#include "platform/local_http_server.h"
#include "platform/process.h"

#include "../tests/support/ports.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace qm::platform;
namespace fs = std::filesystem;

namespace {

// The fixed answer both servers give, as application/json.
constexpr const char* kAnswer = "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}";
constexpr const char* kWrk = "/usr/bin/wrk";
constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr int kSecondsPerRun = 2;

// A memory figure of this process (VmRSS) in KiB.
long MemoryKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size() + 1));
    }
    return -1;
}

double Milliseconds(const std::string& number, const std::string& unit)
{
    double value = std::stod(number);
    if (unit == "us")
        return value / 1000;
    if (unit == "s")
        return value * 1000;
    return value;
}

// The response to one GET on a new connection to 127.0.0.1:port, head and body; empty when
// nothing answered.
std::string Fetch(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    std::string response;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request = "GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
                response.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return response;
}

bool AnswersFixedAnswer(int port)
{
    std::string response = Fetch(port);
    std::string body = "\r\n\r\n" + std::string(kAnswer);
    return response.rfind("HTTP/1.1 200", 0) == 0 && response.size() >= body.size()
        && response.compare(response.size() - body.size(), body.size(), body) == 0;
}

// nginx in a folder of its own, started and stopped by this object.
class Nginx {
public:
    ~Nginx() { Stop(); }

    bool Start(std::string& error)
    {
        if (access(kNginx, X_OK) != 0) {
            error = "nginx isn't installed (scripts/setup.sh installs nginx-light)";
            return false;
        }
        char pattern[] = "/tmp/qm-nginx-bench-XXXXXX";
        if (!mkdtemp(pattern)) {
            error = "no temporary folder for nginx";
            return false;
        }
        m_folder = pattern;
        port = qm::test::FreeLoopbackPort();
        std::string f = m_folder.string();
        std::ofstream(m_folder / "nginx.conf") << "daemon off;\n"
                                                 "worker_processes auto;\n"
                                                 "pid " << f << "/nginx.pid;\n"
                                                 "error_log " << f << "/error.log warn;\n"
                                                 "events { worker_connections 1024; }\n"
                                                 "http {\n"
                                                 "    log_format status '$status';\n"
                                                 "    access_log " << f << "/access.log status buffer=256k;\n"
                                                 "    client_body_temp_path " << f << "/body;\n"
                                                 "    proxy_temp_path " << f << "/proxy;\n"
                                                 "    fastcgi_temp_path " << f << "/fastcgi;\n"
                                                 "    uwsgi_temp_path " << f << "/uwsgi;\n"
                                                 "    scgi_temp_path " << f << "/scgi;\n"
                                                 "    server_tokens off;\n"
                                                 "    keepalive_requests 100000000;\n"
                                                 "    default_type application/json;\n"
                                                 "    server {\n"
                                                 "        listen 127.0.0.1:" << port << ";\n"
                                                 "        location / { return 200 '" << kAnswer << "'; }\n"
                                                 "    }\n"
                                                 "}\n";
        std::string prefix = f + "/";
        std::string config = f + "/nginx.conf";
        std::string errorLog = f + "/error.log";
        // fork rather than posix_spawn, so that the child can ask to be ended with us.
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execl(kNginx, kNginx, "-p", prefix.c_str(), "-c", config.c_str(), "-e", errorLog.c_str(), nullptr);
            _exit(127);
        }
        if (m_pid < 0) {
            error = "nginx couldn't be started";
            return false;
        }
        // Ready once it answers; it has given up when it has exited.
        for (int i = 0; i < 250; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                error = "nginx stopped at once: " + ErrorLog();
                return false;
            }
            if (AnswersFixedAnswer(port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        error = "nginx didn't answer: " + ErrorLog();
        return false;
    }

    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        if (!m_folder.empty()) {
            std::error_code ignored;
            fs::remove_all(m_folder, ignored);
            m_folder.clear();
        }
    }

    int port = 0;

private:
    std::string ErrorLog() const
    {
        std::ifstream in(m_folder / "error.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path m_folder;
    pid_t m_pid = -1;
};

// What wrk said about one run.
struct WrkRun {
    double requestsPerSecond = 0;
    double latencyMeanMs = 0;
    double latency99Ms = 0;
    double latencyMaxMs = 0;
    long non2xx = 0;
    long socketErrors = 0;
};

bool RunWrk(int port, int connections, bool keepAlive, WrkRun& run, std::string& error)
{
    std::vector<std::string> args = { "-t", "4", "-c", std::to_string(connections), "-d",
        std::to_string(kSecondsPerRun) + "s", "--latency" };
    if (!keepAlive)
        args.insert(args.end(), { "-H", "Connection: close" });
    args.push_back("http://127.0.0.1:" + std::to_string(port) + "/mcp");
    std::string output;
    int code = RunProgram(kWrk, args, output, error, 60000);
    if (code != 0) {
        error = "wrk didn't run: " + error + output;
        return false;
    }
    std::smatch match;
    if (!std::regex_search(output, match, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) {
        error = "wrk gave no rate: " + output;
        return false;
    }
    run.requestsPerSecond = std::stod(match[1]);
    if (std::regex_search(output, match, std::regex(R"(Latency\s+([0-9.]+)(us|ms|s)\s+[0-9.]+\w+\s+([0-9.]+)(us|ms|s))"))) {
        run.latencyMeanMs = Milliseconds(match[1], match[2]);
        run.latencyMaxMs = Milliseconds(match[3], match[4]);
    }
    if (std::regex_search(output, match, std::regex(R"(99%\s+([0-9.]+)(us|ms|s))")))
        run.latency99Ms = Milliseconds(match[1], match[2]);
    if (std::regex_search(output, match, std::regex(R"(Non-2xx or 3xx responses:\s+(\d+))")))
        run.non2xx = std::stol(match[1]);
    if (std::regex_search(output, match, std::regex(R"(Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+))")))
        run.socketErrors = std::stol(match[1]) + std::stol(match[2]) + std::stol(match[3]) + std::stol(match[4]);
    return run.requestsPerSecond > 0;
}

struct Load {
    int connections;
    bool keepAlive;
    std::string name;
    std::vector<WrkRun> ours;
    std::vector<WrkRun> nginx;
};

void PrintSide(const char* who, const std::vector<WrkRun>& runs)
{
    std::vector<double> rates, means, p99s, maxima;
    long non2xx = 0, socketErrors = 0;
    for (const WrkRun& run : runs) {
        rates.push_back(run.requestsPerSecond);
        means.push_back(run.latencyMeanMs);
        p99s.push_back(run.latency99Ms);
        maxima.push_back(run.latencyMaxMs);
        non2xx += run.non2xx;
        socketErrors += run.socketErrors;
    }
    using qm::bench::Quantile;
    std::printf("  %-6s %9.0f requests/s, latency mean %.3f ms, 99%% %.3f ms, max %.3f ms (medians of %zu runs); "
                "%ld non-2xx answers, %ld socket errors in all\n",
        who, Quantile(rates, 0.5), Quantile(means, 0.5), Quantile(p99s, 0.5), Quantile(maxima, 0.5), runs.size(),
        non2xx, socketErrors);
}

}

int main(int argc, char** argv)
{
    LocalHttpServer server;
    std::string error;
    bool started = server.Start(0, [](const HttpRequest&) {
        HttpResponse response;
        response.body = kAnswer;
        return response;
    }, error);
    if (!started || !AnswersFixedAnswer(server.port)) {
        std::fprintf(stderr, "our server didn't start: %s\n", error.c_str());
        return 1;
    }
    Nginx nginx;
    if (!nginx.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const int ourPort = server.port;
    std::printf("our server on 127.0.0.1:%d, nginx on 127.0.0.1:%d; wrk runs of %d s, 4 threads\n", ourPort, nginx.port,
        kSecondsPerRun);

    // Samples how many connection threads our server holds while wrk runs.
    std::atomic<bool> sampling = true;
    size_t mostThreads = 0;
    std::thread sampler([&] {
        while (sampling) {
            {
                std::lock_guard guard(server.state->lock);
                mostThreads = std::max(mostThreads, server.state->threads.size());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    long rssBefore = MemoryKiB("VmRSS:");

    const int cap = server.max_connections;
    std::vector<Load> loads = {
        { cap / 2, true, "keep-alive/" + std::to_string(cap / 2), {}, {} },
        { cap, true, "keep-alive/" + std::to_string(cap), {}, {} },
        { cap / 2, false, "new-connection-per-request/" + std::to_string(cap / 2), {}, {} },
    };
    for (Load& load : loads) {
        qm::bench::Comparison c;
        c.name = "LoopbackServerUnderWrk/" + load.name;
        c.reference = "nginx";
        c.unit = benchmark::kMicrosecond;
        c.minRounds = 5;
        c.minSeconds = 0;
        auto side = [&load](int port, std::vector<WrkRun>& runs) {
            WrkRun run;
            std::string runError;
            if (!RunWrk(port, load.connections, load.keepAlive, run, runError)) {
                std::fprintf(stderr, "%s\n", runError.c_str());
                return -1.0;
            }
            runs.push_back(run);
            return 1 / run.requestsPerSecond;
        };
        qm::bench::CompareMeasured(
            c, [&, side] { return side(ourPort, load.ours); }, [&, side] { return side(nginx.port, load.nginx); });
    }

    int code = qm::bench::RunComparisons(argc, argv);

    sampling = false;
    sampler.join();
    long rssAfter = MemoryKiB("VmRSS:");
    server.Stop();
    nginx.Stop();

    std::printf("\nEach side under wrk:\n");
    for (const Load& load : loads) {
        if (load.ours.empty())
            continue;
        std::printf("%s:\n", load.name.c_str());
        PrintSide("ours", load.ours);
        PrintSide("nginx", load.nginx);
    }
    std::printf("our server: at most %zu connection threads (cap %d); resident memory %ld KiB before, %ld KiB after\n",
        mostThreads, cap, rssBefore, rssAfter);
    return code;
}
