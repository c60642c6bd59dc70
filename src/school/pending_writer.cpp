/*
 * Hands file writes from callers to one background thread through a single slot guarded by a
 * mutex. Write fills or replaces the slot and wakes the thread; Run empties it, makes any deferred
 * text and writes or removes the file with the lock released. Cancel, Flush and the destructor
 * work by changing the shared flags or slot, then waiting for the thread.
 */
#include "school/pending_writer.h"

#include "foundation/text.h"
#include "platform/protected_file.h"

namespace qm {

PendingWriter::~PendingWriter()
{
    {
        std::lock_guard guard(m_lock);
        // Set under the lock, so the thread can't miss it between testing its condition and going
        // to sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_job)
        Wipe(*m_job);
}

void PendingWriter::Wipe(Job& job)
{
    WipeText(job.entropy);
    WipeText(job.text);
}

std::uint64_t PendingWriter::Write(std::filesystem::path path, std::string entropy, std::string text, bool remove)
{
    std::uint64_t number = 0;
    {
        std::lock_guard guard(m_lock);
        if (m_job)
            Wipe(*m_job);
        // Replaced writes use up numbers too: if 2 is replaced by 3 while 1 is being written,
        // Written() goes from 1 to 3.
        number = ++m_asked;
        m_job = Job { std::move(path), std::move(entropy), std::move(text), remove, {}, number };
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_all();
    return number;
}

std::uint64_t PendingWriter::Write(std::filesystem::path path, std::string entropy, std::function<std::string()> make)
{
    std::uint64_t number = 0;
    {
        std::lock_guard guard(m_lock);
        if (m_job)
            Wipe(*m_job);
        number = ++m_asked;
        m_job = Job { std::move(path), std::move(entropy), std::string(), false, std::move(make), number };
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_all();
    return number;
}

void PendingWriter::Cancel()
{
    std::unique_lock guard(m_lock);
    if (m_job) {
        Wipe(*m_job);
        m_job.reset();
    }
    m_done.wait(guard, [this] { return !m_writing; });
}

void PendingWriter::Flush()
{
    std::unique_lock guard(m_lock);
    if (!m_job && !m_writing)
        return;
    m_flushing = true;
    // Cuts short the pause in Run, which would otherwise last until the interval is over.
    m_wake.notify_all();
    m_done.wait(guard, [this] { return !m_job && !m_writing; });
    m_flushing = false;
}

bool PendingWriter::Idle() const
{
    std::lock_guard guard(m_lock);
    return !m_job && !m_writing;
}

void PendingWriter::Run()
{
    std::unique_lock guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_stopping || m_job; });
        if (!m_job)
            return;
        // No sooner than a second after the last write, unless the program is ending: a newer
        // list that comes meanwhile replaces this one.
        if (!m_stopping && !m_flushing) {
            // Counted from the last write's end, not from the request: after one ending at 5.0 s,
            // a job asked for at 5.2 and replaced at 5.6 starts at 6.0.
            const auto due = m_lastWrite + kInterval;
            if (m_wake.wait_until(guard, due, [this] { return m_stopping || m_flushing || !m_job; }) && !m_job)
                continue;
            if (!m_job)
                continue;
        }
        Job job = std::move(*m_job);
        // Moving from the job leaves the optional engaged, so it must be emptied. m_writing is set
        // under the same lock, so Idle and Flush see no gap between waiting and writing.
        m_job.reset();
        m_writing = true;
        guard.unlock();
        if (job.make) {
            job.text = job.make();
            job.make = nullptr;
        }
        bool written = job.remove ? platform::RemoveProtectedFile(job.path)
                                  : platform::WriteProtectedFile(job.path, job.entropy, job.text);
        Wipe(job);
        guard.lock();
        m_writing = false;
        m_lastWrite = std::chrono::steady_clock::now();
        if (!written)
            m_failed = true;
        else
            m_written = job.number;
        // Signalled after a failure too, so Flush returning doesn't prove the text reached the
        // disk.
        m_done.notify_all();
        if (m_stopping && !m_job)
            return;
    }
}

}
