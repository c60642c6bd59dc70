// The AI-access server's round trip: ping and a tools/call of info_class posted from 4
// threads through the loopback server, the gate, the queue and a UI loop woken by Host::Wake
// that answers them with the message layer; against the same loopback server answering the
// same bodies at once on its connection threads, round by round (against_reference.h). Both
// sides post with the program's loopback client, a connection each. What the queue adds to
// the median round trip is to stay within 1 ms. Then tools/list over the whole command table
// at the Files level, on the UI thread alone: at most 2 ms.

#include "against_reference.h"
#include "app/app.h"
#include "mcp/gate.h"
#include "mcp/server.h"
#include "platform/local_http_client.h"
#include "platform/local_http_server.h"
#include "school/demo_school.h"
#include "support/wake_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace qm;

namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr int kThreads = 4;
constexpr int kPostsPerThread = 50;

constexpr const char* kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
constexpr const char* kInfoClass
    = R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"info_class","arguments":{}}})";
constexpr const char* kToolsList = R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})";

// The program object with the demonstration class open, its commands and the server.
struct Program {
    App app;
    std::unique_ptr<mcp::Server> server;

    Program()
    {
        app.demoSchool = demo::MakeSchool();
        app.school = app.demoSchool;
        app.openClass = demo::MakeClassData();
        app.screen = 4;
        app.RegisterCommands();
        server = std::make_unique<mcp::Server>(app.registry, "slatewise", "Slatewise", "0.1.0");
        server->accessLevel = mcp::kAccessFiles;
    }
};

Program& TheProgram()
{
    static Program program;
    return program;
}

// The loopback server with the gate and the queue, and a UI loop on a thread of its own that
// the connection threads wake.
struct Queued {
    test::WakeHost host;
    std::shared_ptr<mcp::McpState> state = std::make_shared<mcp::McpState>();
    platform::LocalHttpServer loopback;
    std::atomic<bool> stopping = false;
    std::thread loop;

    Queued()
    {
        TheProgram(); // made first, so that it outlives the loop that uses it
        state->host = &host;
        mcp::OpenQueue(*state, kToken);
        std::string error;
        std::shared_ptr<mcp::McpState> shared = state;
        if (!loopback.Start(0, [shared](const platform::HttpRequest& request) { return mcp::HandleHttp(shared, request); },
                error))
            std::fprintf(stderr, "%s\n", error.c_str());
        loop = std::thread([this] {
            for (int seen = 0; !stopping;) {
                host.WaitForWakes(seen + 1);
                seen = host.Wakes();
                mcp::ServeQueued(*state, *TheProgram().server);
            }
        });
    }
    ~Queued()
    {
        mcp::AnswerQueued(*state);
        stopping = true;
        host.Wake();
        loop.join();
        loopback.Stop();
    }
};

// The same loopback server answering each body at once on its connection thread with the
// answer the program gives to it.
struct Direct {
    platform::LocalHttpServer loopback;

    Direct()
    {
        TheProgram();
        auto answers = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
        for (const char* body : { kPing, kInfoClass })
            answers->emplace_back(body, TheProgram().server->HandleRequest(body, {}).body);
        std::string error;
        loopback.Start(0, [answers](const platform::HttpRequest& request) {
            platform::HttpResponse response;
            for (const auto& [body, answer] : *answers) {
                if (body == request.body)
                    response.body = answer;
            }
            return response;
        }, error);
    }
};

Queued& TheQueue()
{
    static Queued queued;
    return queued;
}

Direct& TheDirect()
{
    static Direct direct;
    return direct;
}

struct Round {
    double medianSeconds = -1;
    double postsPerSecond = 0;
};

// kThreads threads posting `body` kPostsPerThread times each; the median round trip.
Round PostRound(int port, const char* body)
{
    std::vector<std::vector<double>> times(kThreads);
    std::atomic<bool> failed = false;
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            platform::HttpHeaders headers { { "Authorization", std::string("Bearer ") + kToken } };
            for (int i = 0; i < kPostsPerThread; ++i) {
                int status = 0;
                std::string reply, error;
                auto sent = std::chrono::steady_clock::now();
                if (!platform::PostToLocalServer(port, "/mcp", headers, body, status, reply, error) || status != 200)
                    failed = true;
                times[size_t(t)].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed)
        return {};
    std::vector<double> all;
    for (const auto& list : times)
        all.insert(all.end(), list.begin(), list.end());
    return { bench::Quantile(all, 0.5), double(all.size()) / seconds };
}

struct Side {
    std::vector<double> medians, rates;
};
Side queuedPing, directPing, queuedCall, directCall;

double Measure(Side& side, bool queued, const char* body)
{
    Round round = PostRound(queued ? TheQueue().loopback.port.load() : TheDirect().loopback.port.load(), body);
    if (round.medianSeconds > 0) {
        side.medians.push_back(round.medianSeconds);
        side.rates.push_back(round.postsPerSecond);
    }
    return round.medianSeconds;
}

void ToolsList(benchmark::State& state)
{
    Program& program = TheProgram();
    size_t bytes = 0;
    for (auto _ : state) {
        mcp::RpcReply reply = program.server->HandleRequest(kToolsList, {});
        bytes = reply.body.size();
        benchmark::DoNotOptimize(reply);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["commands"] = double(program.app.registry.commands.size());
}

}

int main(int argc, char** argv)
{
    bench::Comparison ping;
    ping.name = "MCP ping round trip, 4 threads";
    ping.reference = "the loopback server answering on its connection thread";
    ping.unit = benchmark::kMicrosecond;
    ping.minRounds = 11;
    ping.minSeconds = 2;
    bench::CompareMeasured(ping, [] { return Measure(queuedPing, true, kPing); },
        [] { return Measure(directPing, false, kPing); });
    bench::Comparison call = ping;
    call.name = "MCP tools/call info_class round trip, 4 threads";
    bench::CompareMeasured(call, [] { return Measure(queuedCall, true, kInfoClass); },
        [] { return Measure(directCall, false, kInfoClass); });
    benchmark::RegisterBenchmark("MCP tools/list, whole table (UI thread)", ToolsList)->Unit(benchmark::kMicrosecond);

    int code = bench::RunComparisons(argc, argv);

    // What the queue adds: our median at most the reference's plus 1 ms.
    auto addedFigure = [](const char* name, const Side& ours, const Side& theirs) {
        if (ours.medians.empty() || theirs.medians.empty())
            return;
        double a = bench::Quantile(ours.medians, 0.5) * 1e3;
        double b = bench::Quantile(theirs.medians, 0.5) * 1e3;
        std::printf("%s: median %.3f ms against %.3f ms (%.3f ms added); %.0f against %.0f posts/s\n", name, a, b, a - b,
            bench::Quantile(ours.rates, 0.5), bench::Quantile(theirs.rates, 0.5));
        bench::AddFigure({ name, a, "connection thread + 1 ms", b + 1, "ms", 1, false, a / (b + 1) });
    };
    addedFigure("MCP ping round trip (queue adds <= 1 ms)", queuedPing, directPing);
    addedFigure("MCP info_class round trip (queue adds <= 1 ms)", queuedCall, directCall);

    // tools/list on its own, timed here once more for the table.
    Program& program = TheProgram();
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        auto start = std::chrono::steady_clock::now();
        mcp::RpcReply reply = program.server->HandleRequest(kToolsList, {});
        benchmark::DoNotOptimize(reply);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e3);
    }
    double list = bench::Quantile(times, 0.5);
    std::printf("MCP tools/list over %zu commands: median %.3f ms\n", program.app.registry.commands.size(), list);
    bench::AddFigure({ "MCP tools/list, whole table", list, "the 2 ms limit", 2, "ms", 1, false, list / 2 });
    return code;
}
