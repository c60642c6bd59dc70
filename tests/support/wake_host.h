#pragma once
// A headless host that counts its wake-ups, so that a test can wait for a worker's result
// the way the UI thread does: until the worker wakes it.

#include "app/test_host.h"
#include "support/wait_limit.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qm::test {

class WakeHost : public TestHost {
public:
    void Wake() override
    {
        {
            std::lock_guard guard(mutex);
            ++wakes;
        }
        changed.notify_all();
    }
    /// Waits until `count` wake-ups have come in all, at most kWaitLimit.
    bool WaitForWakes(int count)
    {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, kWaitLimit, [&] { return wakes >= count; });
    }
    /// Waits until a wake-up finds `condition` true (or it already is), at most kWaitLimit: a
    /// worker that wakes the host as it goes as well as at its end ("!job.running").
    template <typename Condition>
    bool WaitUntil(Condition condition)
    {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, kWaitLimit, [&] { return condition(); });
    }
    int Wakes()
    {
        std::lock_guard guard(mutex);
        return wakes;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int wakes = 0;
};

}
