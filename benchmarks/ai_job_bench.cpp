// AI jobs over loopback, against a peer thread of this program:
//  - releasing a job whose transfer is blocked in a read the peer never answers: the median and
//    the worst of 200 releases (the UI thread waits for each);
//  - a 20 MB event stream into a job (folded by the stream reader as it comes), against the
//    curl command fetching the same stream in the same round;
//  - the stream reader fed one byte at a time against 16 KiB at a time, per byte.

#include "against_reference.h"
#include "ai/ai_job.h"
#include "ai/stream_reader.h"
#include "support/wake_host.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kStreamBytes = 20 * 1000 * 1000;
constexpr int kReleases = 200;

// A chat-completions stream of about `bytes` bytes: text deltas of 16 KiB, the finish and the
// usage, as a local server sends them.
std::string MakeStream(size_t bytes)
{
    std::string piece;
    const std::string sentence = "The quick brown fox writes a report about the lazy dog. ";
    while (piece.size() < 16384)
        piece += sentence;
    piece.resize(16384);
    const std::string event = "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + piece
        + "\"},\"finish_reason\":null}]}\n\n";
    std::string stream;
    stream.reserve(bytes + event.size() + 256);
    while (stream.size() < bytes)
        stream += event;
    stream += "data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n";
    stream += "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":5,\"completion_tokens\":9}}\n\ndata: [DONE]\n\n";
    return stream;
}

// A loopback peer: each connection's request is read to the end of its head and body; then,
// when `silent`, nothing is ever answered (the connection stays open until the peer ends), else
// the stream goes out whole with its length.
class Peer {
public:
    explicit Peer(std::string body)
        : response("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: " + std::to_string(body.size())
              + "\r\nConnection: close\r\n\r\n" + body)
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        ::listen(listener, 64);
        acceptor = std::thread([this] { Accept(); });
    }
    ~Peer()
    {
        stopping = true;
        ::shutdown(listener, SHUT_RDWR);
        acceptor.join();
        for (std::thread& worker : workers)
            worker.join();
        ::close(listener);
    }
    std::string Url(bool silent) const
    {
        return "http://127.0.0.1:" + std::to_string(port) + (silent ? "/silent" : "/v1/chat/completions");
    }
    // Waits until the peer holds `count` silent connections in all.
    void WaitForSilent(int count)
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return silentCount >= count; });
    }

    int port = 0;

private:
    void Accept()
    {
        for (;;) {
            int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            workers.emplace_back([this, connection] { Serve(connection); });
        }
    }
    void Serve(int connection)
    {
        std::string head;
        char buffer[65536];
        size_t end = std::string::npos;
        while (end == std::string::npos) {
            ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ::close(connection);
                return;
            }
            head.append(buffer, size_t(got));
            end = head.find("\r\n\r\n");
        }
        if (head.find("/silent") != std::string::npos) {
            {
                std::lock_guard guard(lock);
                ++silentCount;
            }
            changed.notify_all();
            // Held open, unanswered, until the client goes.
            while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(connection);
            return;
        }
        size_t lengthAt = head.find("Content-Length: ");
        size_t want = lengthAt == std::string::npos ? 0 : std::stoul(head.substr(lengthAt + 16));
        size_t have = head.size() - end - 4;
        while (have < want) {
            ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            have += size_t(got);
        }
        for (size_t sent = 0; sent < response.size();) {
            ssize_t put = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (put <= 0)
                break;
            sent += size_t(put);
        }
        ::shutdown(connection, SHUT_WR);
        while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(connection);
    }

    const std::string response;
    int listener = -1;
    std::atomic<bool> stopping = false;
    std::thread acceptor;
    std::vector<std::thread> workers; // touched by the acceptor only until it ends
    std::mutex lock;
    std::condition_variable changed;
    int silentCount = 0;
};

// The job wakes the host after each chunk and at its end, as it wakes the UI thread.
using WaitingHost = qm::test::WakeHost;

qm::ai::HttpCall StreamCall(const std::string& url)
{
    qm::ai::HttpCall call;
    call.url = url;
    call.headers = { { "Content-Type", "application/json" }, { "Accept", "text/event-stream" } };
    call.body = R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"stream":true})";
    return call;
}

bool RunCurl(const std::string& url)
{
    std::vector<std::string> args = { "curl", "-s", "-o", "/dev/null", "--noproxy", "*", "-H",
        "Content-Type: application/json", "-H", "Accept: text/event-stream", "--data-binary",
        R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"stream":true})", url };
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ReleaseOfABlockedJob(benchmark::State& state)
{
    Peer peer("");
    std::vector<double> ms;
    for (auto _ : state) {
        ms.clear();
        for (int i = 0; i < kReleases; ++i) {
            WaitingHost host;
            std::shared_ptr<qm::AiJob> job = qm::StartJob(&host, qm::ai::Provider::local, StreamCall(peer.Url(true)));
            peer.WaitForSilent(int(state.iterations()) * kReleases + i + 1);
            const Clock::time_point start = Clock::now();
            job.reset();
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double worst = ms.back();
    state.counters["median_ms"] = median;
    state.counters["worst_ms"] = worst;
    std::printf("Release of a job blocked in a silent read: median %.2f ms, worst %.2f ms of %d\n", median, worst, kReleases);
    qm::bench::AddFigure({ "AI job release, worst of 200 (median " + qm::bench::FigureValue(median, "ms") + ")", worst,
        "the target", 50, "ms", 1, false });
}
BENCHMARK(ReleaseOfABlockedJob)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void RegisterStream()
{
    static Peer* peer = new Peer(MakeStream(kStreamBytes)); // lives until the program ends
    const std::string url = peer->Url(false);
    // Both sides get the whole stream once before the timed rounds.
    {
        WaitingHost host;
        auto job = qm::StartJob(&host, qm::ai::Provider::local, StreamCall(url));
        (void)host.WaitUntil([&] { return job->finished.load(); });
        job->thread.join();
        if (job->status != 200 || job->reader.liveText.size() < kStreamBytes * 9 / 10 || !RunCurl(url)) {
            std::fprintf(stderr, "the stream didn't arrive whole: %d %s\n", job->status, job->error.c_str());
            std::exit(1);
        }
    }
    qm::bench::Comparison comparison;
    comparison.name = "AI job/20 MB stream";
    comparison.reference = "curl";
    comparison.bytesPerRun = double(kStreamBytes);
    comparison.maxTimeRatio = 1 / 0.8;
    qm::bench::CompareRuns(
        comparison,
        [url] {
            WaitingHost host;
            auto job = qm::StartJob(&host, qm::ai::Provider::local, StreamCall(url));
            (void)host.WaitUntil([&] { return job->finished.load(); });
            job->thread.join();
            return job->status == 200;
        },
        [url] { return RunCurl(url); });
}

void RegisterFeed()
{
    static const std::string stream = MakeStream(4 * 1000 * 1000);
    auto feed = [](size_t chunk) {
        return [chunk] {
            // The stream's place, its length and the chunk are held here, as a transfer holds
            // the bytes it hands on: read back from memory after each Feed (whose stores of
            // bytes could be to anything), they would be this loop's cost rather than Feed's.
            // Whole chunks, then what is left at the end.
            const char* at = stream.data();
            const char* const end = at + stream.size();
            const size_t step = chunk;
            qm::ai::StreamReader reader(qm::ai::Provider::local);
            for (; size_t(end - at) >= step; at += step)
                reader.Feed(at, step);
            if (at < end)
                reader.Feed(at, size_t(end - at));
            return reader.liveText.size() > stream.size() / 2;
        };
    };
    qm::bench::Comparison comparison;
    comparison.name = "Stream reader/1-byte chunks";
    comparison.reference = "16 KiB chunks";
    comparison.bytesPerRun = double(stream.size());
    comparison.maxTimeRatio = 3;
    qm::bench::CompareRuns(comparison, feed(1), feed(16384));
}

}

int main(int argc, char** argv)
{
    RegisterStream();
    RegisterFeed();
    return qm::bench::RunComparisons(argc, argv);
}
