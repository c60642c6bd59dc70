#pragma once
// The stop object of an outgoing HTTP job: whoever owns the job can end its running transfer
// from another thread, and every later transfer of the job ends before it starts.

#include <atomic>
#include <memory>
#include <mutex>

namespace qm::platform {

/// Shared (by std::shared_ptr) between the thread that runs a job's transfers and whoever may
/// stop it. One object serves one job; a job that makes several transfers in turn passes the
/// same object to each.
struct HttpCancel {
    /// The curl multi handle of the transfer now running, or null. Only the transfer's own
    /// thread ever drives it; a stopper only wakes it (curl_multi_wakeup is the one call that
    /// may come from another thread), and the transfer sees `stopped` and ends itself.
    void* request = nullptr;
    std::mutex lock;                   // guards `request`
    std::atomic<bool> stopped = false; // set once by Stop, never cleared

    /// Stops the job: sets `stopped` and wakes the running transfer, if any, which then ends
    /// with "Stopped.". Any thread; returns at once (the owner then joins its worker).
    void Stop();
};

/// A new stop object in its initial state.
std::shared_ptr<HttpCancel> MakeHttpCancel();

}
