/*
 * Helpers sleep on one condition variable and share a single job slot under the mutex. Offer fills
 * the slot and raises a counter, which each helper checks against the count it last saw; Done
 * empties the slot. Work runs outside the lock, so several helpers can be in one job together.
 */
#include "foundation/parked_threads.h"

#include <algorithm>
#include <sched.h>
#include <system_error>

namespace qm {

size_t UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return size_t(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

ParkedThreads::ParkedThreads(size_t most)
{
    // The caller counts as one: 8 usable cores and `most` 4 give 3 helpers, `most` 0 or 1 none.
    const size_t count = std::min(UsableCores(), std::max<size_t>(most, 1)) - 1;
    for (size_t i = 0; i < count; ++i) {
        try {
            m_threads.emplace_back([this] { Serve(); });
        } catch (const std::system_error&) {
            break; // no more threads to be had: the ones there are share the work
        }
    }
}

ParkedThreads::~ParkedThreads()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void ParkedThreads::Offer(const std::shared_ptr<Job>& job)
{
    if (m_threads.empty())
        return;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_current = job;
        ++m_offered;
    }
    m_wake.notify_all();
}

void ParkedThreads::Done(const std::shared_ptr<Job>& job)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // A later Offer may have put another job here, which must stay.
    if (m_current == job)
        m_current.reset();
}

void ParkedThreads::Serve()
{
    std::uint64_t seen = 0;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> guard(m_mutex);
            m_wake.wait(guard, [&] { return m_stopping || m_offered != seen; });
            if (m_stopping)
                return;
            // Offers missed while busy collapse into one: only the newest job is run.
            seen = m_offered;
            job = m_current;
        }
        // Null when Done came before this helper woke.
        if (job)
            job->Work();
    }
}

}
