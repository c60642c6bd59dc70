// AI jobs: one HTTP call each, on a thread of its own.

#include "ai/ai_job.h"

#include "app/host.h"
#include "foundation/text.h"
#include "platform/http_client.h"

#include <system_error>
#include <utility>

namespace qm {

namespace {

std::atomic<std::int32_t> g_waitMs = kAiJobWaitMs;

// What the worker owns and frees when it ends. The job is not owned: it lives until the worker
// has ended, because its release joins the worker.
struct WorkerStart {
    AiJob* job = nullptr;
    platform::HttpTransfer transfer;
    Host* host = nullptr;

    ~WorkerStart()
    {
        // The key travels in a header: no copy of it outlives the call.
        for (auto& [name, value] : transfer.headers)
            WipeText(value);
    }
};

void RunWorker(std::unique_ptr<WorkerStart> start)
{
    AiJob& job = *start->job;
    platform::HttpResult result = platform::HttpSend(start->transfer);
    {
        std::lock_guard guard(job.lock);
        job.status = result.status;
        job.error = std::move(result.error);
        if (job.reader.TooLarge()) {
            // The reader refused the rest and the sink ended the transfer: the answer is
            // refused as a reply collected whole is refused at the same size.
            job.status = 0;
            job.error = "The reply was too large.";
        }
        job.answer = job.reader.FinalBody();
    }
    job.finished.store(true);
    if (start->host)
        start->host->Wake();
    // The start record (the transfer with its sink and its reference to the stop object) goes
    // here, on the worker, before the thread ends.
    start.reset();
}

}

void SetAiJobWaitMs(std::int32_t ms)
{
    g_waitMs.store(ms);
}

std::int32_t AiJobWaitMs()
{
    return g_waitMs.load();
}

AiJob::AiJob(ai::Provider kind)
    : cancel(platform::MakeHttpCancel())
    , reader(kind)
{
}

AiJob::~AiJob()
{
    // Without the job's lock: the stop object's lock is the only one taken here.
    if (cancel)
        cancel->Stop();
    if (thread.joinable())
        thread.join();
}

std::string AiJob::LiveText()
{
    std::lock_guard guard(lock);
    return reader.liveText;
}

std::shared_ptr<AiJob> StartJob(Host* host, ai::Provider kind, const ai::HttpCall& call)
{
    auto job = std::make_shared<AiJob>(kind);
    auto start = std::make_unique<WorkerStart>();
    start->job = job.get();
    start->host = host;
    platform::HttpTransfer& transfer = start->transfer;
    transfer.method = call.method;
    transfer.url = call.url;
    transfer.body = call.body;
    transfer.headers.assign(call.headers.begin(), call.headers.end());
    transfer.timeout_ms = AiJobWaitMs();
    transfer.cancel = job->cancel;
    transfer.service = "AI provider";
    // No proxy is given: the system's settings apply, except to this computer (HttpSend).
    AiJob* target = job.get();
    transfer.sink = [target, host](const char* bytes, uint64_t count) {
        bool more;
        {
            std::lock_guard guard(target->lock);
            more = target->reader.Feed(bytes, static_cast<size_t>(count));
        }
        if (host)
            host->Wake();
        return more;
    };
    transfer.sink_length = [target](uint64_t bytes) {
        std::lock_guard guard(target->lock);
        target->reader.Expect(bytes);
    };
    try {
        job->thread = std::thread(RunWorker, std::move(start));
    } catch (const std::system_error&) {
        // The start record went with the failed start; the job has no worker to wait for.
        return nullptr;
    }
    return job;
}

}
