#pragma once
// One request to an AI provider (or the download of the suggested-models list) on a thread of
// its own: the answer streams into the job while the UI thread keeps drawing, and the owner
// cancels it by dropping its reference.
//
// Owners (UI thread) keep a job in a slot of their own (one shared pointer, one job per slot):
//  - while it runs, read `finished` without the lock; LiveText() copies the text so far;
//  - once `finished` is true, move the job out of its slot, join its thread when joinable,
//    then read status, error and answer without the lock;
//  - to cancel, reset the slot: the last reference's release stops the transfer and waits for
//    the worker, which ends at once.
// The worker holds no reference to the job, only a plain pointer: the job outlives it because
// its release waits for it, and so a job is never released on its own worker. The job's lock
// and the stop object's lock are never held together.

#include "ai/ai_account.h"
#include "ai/stream_reader.h"
#include "platform/http_cancel.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qm {

class Host;

/// The longest each wait of a job's transfer may last (resolving, connecting, sending, each
/// wait for the next byte of the answer); the whole call has no limit, so an answer that keeps
/// streaming may run for longer.
inline constexpr std::int32_t kAiJobWaitMs = 180000;
/// The wait of jobs started from now on (kAiJobWaitMs unless changed); any thread.
void SetAiJobWaitMs(std::int32_t ms);
[[nodiscard]] std::int32_t AiJobWaitMs();

struct AiJob {
    explicit AiJob(ai::Provider kind);
    ~AiJob(); // stops a running transfer and waits for the worker
    AiJob(const AiJob&) = delete;
    AiJob& operator=(const AiJob&) = delete;

    /// The answer's visible text so far, copied under the lock.
    [[nodiscard]] std::string LiveText();

    std::mutex lock;                // guards reader, status, error and answer
    std::thread thread;             // the worker; joinable until joined by the owner or here
    std::atomic<bool> finished = false; // the worker has stored its results; set once
    std::shared_ptr<platform::HttpCancel> cancel; // shared with the job's transfer
    ai::StreamReader reader;        // every chunk of the answer goes through it
    int status = 0;                 // the answer's HTTP status; 0 when no answer came
    std::string error;              // the transfer's sentence; empty when it went through
    std::string answer;             // the reader's FinalBody once the call ended
};

/// Starts `call` for a provider of `kind` on a thread of its own and returns the job, already
/// running; `host` (may be null) is woken after each chunk and at the end. No job when the
/// thread can't be started.
[[nodiscard]] std::shared_ptr<AiJob> StartJob(Host* host, ai::Provider kind, const ai::HttpCall& call);

}
