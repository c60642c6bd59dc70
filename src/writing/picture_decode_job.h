#pragma once
// Decoding the school's pictures off the UI thread: the picture cache hands the bytes of a
// downloaded picture, or of its sealed copy on this computer, to this job; its one worker
// decodes them in the order given, publishes each result under the job's lock and wakes the
// UI thread, and the next frame takes the results into the cache. A large or awkward picture
// then costs the window nothing while it decodes. No qm::App: the owner passes a wake
// function.

#include "writing/decoded_image.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm {

class PictureDecodeJob {
public:
    /// One picture to decode, and what the cache needs to know when it comes back.
    struct Work {
        std::int32_t id = 0;
        std::uint64_t ticket = 0;  // the cache entry's ticket when it was handed over
        std::string crc;           // the picture's expected crc
        bool downloaded = false;   // the bytes came from the school server (else the sealed copy)
        std::string bytes;         // the picture file
    };
    /// What came of it: `image` is set when the bytes decoded; the work comes back with it
    /// (its bytes too, for the sealed copy of a download).
    struct Result {
        Work work;
        std::shared_ptr<const render::Image> image;
    };

    PictureDecodeJob() = default;
    /// Stops the worker after the picture it is decoding and waits for it.
    ~PictureDecodeJob();
    PictureDecodeJob(const PictureDecodeJob&) = delete;
    PictureDecodeJob& operator=(const PictureDecodeJob&) = delete;

    /// Queues a picture; the worker starts with the first. `wake` is called on the worker after
    /// each result is published (the last one given is kept).
    void Start(Work work, std::function<void()> wake);
    /// The results published since the last call, in the order their work was given.
    [[nodiscard]] std::vector<Result> Take();
    /// Pictures given and not yet taken back (queued, decoding, or published).
    [[nodiscard]] std::size_t Pending() const;

private:
    void Run();

    mutable std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<Work> m_queue;
    std::vector<Result> m_results;
    std::size_t m_decoding = 0;
    bool m_stopping = false;
    std::function<void()> m_wake;
    std::thread m_worker;
};

}
