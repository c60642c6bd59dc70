// The worker of the picture cache's decoding: one thread for the run, started with the first
// picture, waiting on a condition for the next; each picture decoded outside the lock.

#include "writing/picture_decode_job.h"

#include "foundation/text.h"
#include "writing/picture_decode.h"

namespace qm {

PictureDecodeJob::~PictureDecodeJob()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
    }
    m_ready.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void PictureDecodeJob::Start(Work work, std::function<void()> wake)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_queue.push_back(std::move(work));
        m_wake = std::move(wake);
        if (!m_worker.joinable())
            m_worker = std::thread([this] { Run(); });
    }
    m_ready.notify_one();
}

std::vector<PictureDecodeJob::Result> PictureDecodeJob::Take()
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<Result> taken = std::move(m_results);
    m_results.clear();
    return taken;
}

std::size_t PictureDecodeJob::Pending() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_queue.size() + m_decoding + m_results.size();
}

void PictureDecodeJob::Run()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_ready.wait(hold, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        Result result;
        result.work = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_decoding;
        hold.unlock();

        int width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
        if (DecodeImageBytes(result.work.bytes, width, height, pixels))
            result.image = std::make_shared<const render::Image>(render::Image { width, height, std::move(pixels) });
        // Only a good download's bytes are wanted back, for its sealed copy; those of the
        // sealed copy were unsealed for this and are wiped.
        if (!result.work.downloaded || !result.image) {
            WipeText(result.work.bytes);
            std::string().swap(result.work.bytes);
        }

        hold.lock();
        --m_decoding;
        m_results.push_back(std::move(result));
        const std::function<void()> wake = m_wake;
        hold.unlock();
        if (wake)
            wake();
        hold.lock();
    }
}

}
