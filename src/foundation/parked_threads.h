#pragma once
// Helper threads started once and parked between jobs, for work of well under a millisecond
// shared out among a few cores: starting threads for each job would cost a good part of it, more
// still on a busy machine, where a new thread may wait a whole tick of the scheduler before it
// first runs. A job is offered to every helper; each one that wakes while it is offered runs
// its Work, which takes pieces of the job until none is left (the thread that offered it takes
// pieces too), so a helper that is slow to wake only leaves the others more to do.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

/// The cores this process may run on (its affinity), at least one.
[[nodiscard]] size_t UsableCores();

class ParkedThreads {
public:
    /// What the helpers run. A helper that comes late finds nothing left to take and must touch
    /// nothing else of the job's caller; the job itself lives on until the last helper lets go.
    struct Job {
        virtual ~Job() = default;
        virtual void Work() = 0;
    };

    /// Up to `most` threads to share a job, the caller's among them: as many helpers as that
    /// leaves of the usable cores, fewer when no more threads can be had.
    explicit ParkedThreads(size_t most);
    ~ParkedThreads();
    ParkedThreads(const ParkedThreads&) = delete;
    ParkedThreads& operator=(const ParkedThreads&) = delete;

    /// Whether there is any helper at all.
    [[nodiscard]] bool Any() const { return !m_threads.empty(); }
    /// Wakes every helper to run `job`'s Work.
    void Offer(const std::shared_ptr<Job>& job);
    /// Lets go of `job` once its work is done (a helper may still hold it a moment).
    void Done(const std::shared_ptr<Job>& job);

private:
    void Serve();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::shared_ptr<Job> m_current; // under m_mutex
    std::uint64_t m_offered = 0;    // under m_mutex: jobs offered so far
    bool m_stopping = false;        // under m_mutex
    std::vector<std::thread> m_threads;
};

}
