#pragma once
// Writes a sealed file on a thread of its own: pending.dat, so that each commit of typing can be
// kept where a restart finds it without the window waiting for the seal and the disk, and
// copy.dat, so that a large school's copy costs the window nothing. Writes are coalesced: the
// first goes at once, later ones no sooner than a second after the one before, and a newer
// text replaces one still waiting, so fast typing costs at most one write a second.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qm {

class PendingWriter {
public:
    PendingWriter() = default;
    /// Finishes the write that waits (a clean exit keeps the newest list), then ends.
    ~PendingWriter();
    PendingWriter(const PendingWriter&) = delete;
    PendingWriter& operator=(const PendingWriter&) = delete;

    /// Seals `text` with `entropy` into `path` (written whole and atomically), or removes the
    /// file when `remove` is set. Replaces a write that hasn't begun yet. Wipes its copies of
    /// the text and the entropy when done. Returns the write's number: 1, 2, ... in the order
    /// asked.
    std::uint64_t Write(std::filesystem::path path, std::string entropy, std::string text, bool remove);
    /// The same, with the text made by `make` on the writer's thread just before it is sealed:
    /// for a text too large to build while the window waits. A write that is replaced before
    /// it begins never calls its `make`.
    std::uint64_t Write(std::filesystem::path path, std::string entropy, std::function<std::string()> make);
    /// Drops a write that hasn't begun and waits for one in progress: before the calling
    /// thread writes the file itself, so that an older list never lands over its newer one.
    void Cancel();
    /// Writes the text that waits now, without waiting for the interval, and returns once
    /// nothing waits or is being written: before the calling thread reads the file.
    void Flush();
    /// Nothing waits or is being written.
    [[nodiscard]] bool Idle() const;
    /// The number of the last write that reached the disk (0 before any): what every write
    /// asked for up to it held is on the disk, since a later write holds the newer state and
    /// one replaced before it began was never needed.
    [[nodiscard]] std::uint64_t Written() const { return m_written.load(); }
    /// Whether a write failed since the last call (the flag is cleared).
    [[nodiscard]] bool TakeFailure() { return m_failed.exchange(false); }
    /// The minimum time between two writes.
    static constexpr std::chrono::milliseconds kInterval { 1000 };

private:
    struct Job {
        std::filesystem::path path;
        std::string entropy;
        std::string text;
        bool remove = false;
        std::function<std::string()> make; // makes `text` on the writer's thread
        std::uint64_t number = 0;
    };
    void Run();
    static void Wipe(Job& job);

    mutable std::mutex m_lock;
    std::condition_variable m_wake; // a job, or the end
    std::condition_variable m_done; // a write finished
    std::optional<Job> m_job;       // the next write, not begun
    bool m_writing = false;         // the thread is writing now
    bool m_stopping = false;
    bool m_flushing = false;        // a Flush waits: no pause before the next write
    std::chrono::steady_clock::time_point m_lastWrite {};
    std::atomic<bool> m_failed { false };
    std::uint64_t m_asked = 0;                // the last write's number
    std::atomic<std::uint64_t> m_written { 0 }; // the last number on the disk
    std::thread m_thread; // started by the first Write
};

}
