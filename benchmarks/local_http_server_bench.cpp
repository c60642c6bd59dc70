// The loopback HTTP server under load: wrk (Debian's) runs for 10 s against a server started
// here on 127.0.0.1, with keep-alive connections at half the connection cap and at the cap,
// and once with a new connection per request. Prints requests per second and latency, and
// the most connection threads and the resident memory the server reached.

#include "platform/local_http_server.h"
#include "platform/process.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

using namespace qm::platform;

namespace {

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

void LoopbackServerUnderWrk(benchmark::State& state)
{
    const int connections = static_cast<int>(state.range(0));
    const bool keepAlive = state.range(1) != 0;
    LocalHttpServer server;
    std::string error;
    bool started = server.Start(0, [](const HttpRequest& request) {
        HttpResponse response;
        response.body = "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}";
        return response;
    }, error);
    if (!started) {
        state.SkipWithError(error.c_str());
        return;
    }

    // Samples how many connection threads the server holds while wrk runs.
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

    std::string output;
    for (auto _ : state) {
        std::vector<std::string> args = { "-t", "4", "-c", std::to_string(connections), "-d", "10s", "--latency" };
        if (!keepAlive)
            args.insert(args.end(), { "-H", "Connection: close" });
        args.push_back("http://127.0.0.1:" + std::to_string(server.port) + "/mcp");
        std::string runError;
        int code = RunProgram("/usr/bin/wrk", args, output, runError, 60000);
        if (code != 0) {
            state.SkipWithError(("wrk didn't run: " + runError + output).c_str());
            break;
        }
    }
    sampling = false;
    sampler.join();
    long rssAfter = MemoryKiB("VmRSS:");
    server.Stop();

    std::smatch match;
    double requestsPerSecond = 0;
    if (std::regex_search(output, match, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
        requestsPerSecond = std::stod(match[1]);
    double latencyMean = 0, latencyMax = 0, latency99 = 0;
    if (std::regex_search(output, match, std::regex(R"(Latency\s+([0-9.]+)(us|ms|s)\s+[0-9.]+\w+\s+([0-9.]+)(us|ms|s))"))) {
        latencyMean = Milliseconds(match[1], match[2]);
        latencyMax = Milliseconds(match[3], match[4]);
    }
    if (std::regex_search(output, match, std::regex(R"(99%\s+([0-9.]+)(us|ms|s))")))
        latency99 = Milliseconds(match[1], match[2]);
    long errors = 0;
    if (std::regex_search(output, match, std::regex(R"(Non-2xx or 3xx responses:\s+(\d+))")))
        errors = std::stol(match[1]);

    state.counters["requests_per_s"] = requestsPerSecond;
    state.counters["latency_mean_ms"] = latencyMean;
    state.counters["latency_p99_ms"] = latency99;
    state.counters["latency_max_ms"] = latencyMax;
    state.counters["non_2xx"] = static_cast<double>(errors);
    state.counters["most_threads"] = static_cast<double>(mostThreads);
    state.counters["rss_growth_kib"] = static_cast<double>(rssAfter - rssBefore);
    std::printf("\n== wrk, %d connections, %s\n%s", connections, keepAlive ? "keep-alive" : "a connection per request",
        output.c_str());
    std::printf("server: at most %zu connection threads (cap %d); resident memory %ld KiB before, %ld KiB after\n",
        mostThreads, server.max_connections, rssBefore, rssAfter);
}

BENCHMARK(LoopbackServerUnderWrk)
    ->Args({ 16, 1 })
    ->Args({ 32, 1 })
    ->Args({ 16, 0 })
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}
