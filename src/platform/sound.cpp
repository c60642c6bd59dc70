// The player behind PlayWave.
//
//   PlayWave(wave)            UI thread: the wave becomes the next one, the generation goes
//   |                         up, the player's thread is woken (started on first use)
//   Player::Run               the player's thread, for the rest of the run
//   | pa_simple_new           connect; on failure the wave is dropped (silent)
//   | pa_simple_write         the samples in pieces of about 10 ms; between pieces a newer
//   |                         generation flushes what is queued and starts the newer wave
//   | pa_simple_drain, free   once the wave has been written
//   StopSound                 any thread: the generation goes up with no wave to follow
//   HandedSounds              any thread: the record of the last waves given, what of each
//                             the server took and how it ended
//
// The stream asks for a short buffer, so that a wave that replaces another is heard within a
// few tens of milliseconds. The sound server's library is loaded when the first wave plays;
// without it the program is silent, as without a sound server.

#include "platform/sound.h"
#include "platform/shared_library.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qm::platform {

namespace {

struct PulseSimple {
    decltype(&::pa_simple_new) simpleNew = nullptr;
    decltype(&::pa_simple_write) write = nullptr;
    decltype(&::pa_simple_flush) flush = nullptr;
    decltype(&::pa_simple_drain) drain = nullptr;
    decltype(&::pa_simple_free) free = nullptr;
    decltype(&::pa_strerror) strerror = nullptr; // libpulse's, which libpulse-simple loads
};

// Null when the library or one of its functions is missing.
const PulseSimple* Pulse()
{
    static SharedLibrary library("libpulse-simple.so.0");
    static PulseSimple pulse;
    bool loaded = library.Load([](const SharedLibrary& lib) {
        return lib.Take(pulse.simpleNew, "pa_simple_new") && lib.Take(pulse.write, "pa_simple_write")
            && lib.Take(pulse.flush, "pa_simple_flush") && lib.Take(pulse.drain, "pa_simple_drain")
            && lib.Take(pulse.free, "pa_simple_free") && lib.Take(pulse.strerror, "pa_strerror");
    });
    return loaded ? &pulse : nullptr;
}

}

namespace {

class Player {
public:
    std::uint64_t Play(const audio::Wave& wave)
    {
        std::uint64_t serial = 0;
        auto copy = std::make_shared<const audio::Wave>(wave);
        {
            std::lock_guard lock(mutex);
            if (next)
                Record(nextSerial).outcome = "dropped";
            next = std::move(copy);
            ++generation;
            nextSerial = ++wavesGiven;
            HandedSound& handed = handedSounds.emplace_back();
            handed.serial = serial = nextSerial;
            handed.samples = wave.samples.size();
            handed.rate = wave.rate;
            if (handedSounds.size() > kHandedSoundsKept)
                handedSounds.pop_front();
            if (!thread.joinable())
                thread = std::thread([this] { Run(); });
        }
        wake.notify_all();
        return serial;
    }

    bool Unfinished(std::uint64_t serial)
    {
        std::lock_guard lock(mutex);
        return serial != 0 && ((next && nextSerial == serial) || (playing && playingSerial == serial));
    }

    // The wave playing stops before its next 10 ms; one not yet begun is dropped.
    void Stop()
    {
        {
            std::lock_guard lock(mutex);
            if (!next && !playing)
                return;
            if (next)
                Record(nextSerial).outcome = "dropped";
            next.reset();
            ++generation;
            if (!playing)
                outcome = "stopped";
        }
        idleChanged.notify_all();
    }

    std::string Outcome()
    {
        std::lock_guard lock(mutex);
        return outcome;
    }

    std::vector<HandedSound> Handed()
    {
        std::lock_guard lock(mutex);
        return { handedSounds.begin(), handedSounds.end() };
    }

    bool WaitIdle(int ms)
    {
        std::unique_lock lock(mutex);
        return idleChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !next && !playing; });
    }

private:
    static double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

    // The record of wave `serial`; a spare one once it has left the record. Under the mutex.
    HandedSound& Record(std::uint64_t serial)
    {
        for (auto handed = handedSounds.rbegin(); handed != handedSounds.rend() && handed->serial >= serial; ++handed)
            if (handed->serial == serial)
                return *handed;
        spare = HandedSound {};
        return spare;
    }

    void Note(std::uint64_t serial, const std::function<void(HandedSound&)>& change)
    {
        std::lock_guard lock(mutex);
        change(Record(serial));
    }

    void Finish(std::uint64_t serial, std::string text)
    {
        {
            std::lock_guard lock(mutex);
            HandedSound& handed = Record(serial);
            handed.outcome = text;
            handed.ended = Now();
            outcome = std::move(text);
            playingSerial = 0;
            if (!next)
                playing = false;
        }
        idleChanged.notify_all();
    }

    bool Superseded(std::uint64_t mine)
    {
        std::lock_guard lock(mutex);
        return generation != mine;
    }

    void Run()
    {
        for (;;) {
            std::shared_ptr<const audio::Wave> wave;
            std::uint64_t mine = 0;
            std::uint64_t serial = 0;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return bool(next); });
                wave = std::move(next);
                next.reset();
                mine = generation;
                serial = playingSerial = nextSerial;
                playing = true;
            }
            Finish(serial, PlayOne(*wave, mine, serial));
        }
    }

    std::string PlayOne(const audio::Wave& wave, std::uint64_t mine, std::uint64_t serial)
    {
        if (wave.samples.empty() || wave.rate <= 0)
            return "played";
        pa_sample_spec spec {};
        spec.format = PA_SAMPLE_S16LE;
        spec.rate = std::uint32_t(wave.rate);
        spec.channels = 1;
        const std::uint32_t frameBytes = 2;
        const std::uint32_t tenMs = std::max<std::uint32_t>(1, spec.rate / 100) * frameBytes;

        // About 40 ms queued in the server at most.
        pa_buffer_attr attributes;
        attributes.maxlength = std::uint32_t(-1);
        attributes.tlength = 4 * tenMs;
        attributes.prebuf = std::uint32_t(-1);
        attributes.minreq = std::uint32_t(-1);
        attributes.fragsize = std::uint32_t(-1);

        const PulseSimple* pulse = Pulse();
        if (!pulse)
            return "no sound server";
        int error = 0;
        pa_simple* stream = pulse->simpleNew(nullptr, "Slatewise", PA_STREAM_PLAYBACK, nullptr, "Sound", &spec, nullptr,
            &attributes, &error);
        if (!stream) {
            if (error == PA_ERR_CONNECTIONREFUSED || error == PA_ERR_INVALIDSERVER || error == PA_ERR_NOENTITY
                || error == PA_ERR_CONNECTIONTERMINATED)
                return "no sound server";
            return std::string("failed: ") + pulse->strerror(error);
        }
        Note(serial, [](HandedSound& handed) { handed.begun = Now(); });

        const auto* bytes = reinterpret_cast<const std::uint8_t*>(wave.samples.data());
        const size_t total = wave.samples.size() * sizeof(std::int16_t);
        std::string result = "played";
        for (size_t at = 0; at < total; at += tenMs) {
            if (Superseded(mine)) {
                (void)pulse->flush(stream, &error);
                result = "stopped";
                break;
            }
            const size_t length = std::min<size_t>(tenMs, total - at);
            if (pulse->write(stream, bytes + at, length, &error) < 0) {
                result = std::string("failed: ") + pulse->strerror(error);
                break;
            }
            Note(serial, [&](HandedSound& handed) { handed.written = (at + length) / frameBytes; });
        }
        if (result == "played" && pulse->drain(stream, &error) < 0)
            result = std::string("failed: ") + pulse->strerror(error);
        pulse->free(stream);
        return result;
    }

    std::mutex mutex;
    std::condition_variable wake;        // a wave to play, or the end
    std::condition_variable idleChanged; // a wave has ended
    std::shared_ptr<const audio::Wave> next;
    std::uint64_t generation = 0;        // counts the waves given and the stops
    std::uint64_t wavesGiven = 0;        // counts the waves given
    std::uint64_t nextSerial = 0;        // the serial of `next`
    std::uint64_t playingSerial = 0;     // and of the wave playing, while `playing`
    bool playing = false;                // a wave is being played
    std::string outcome;
    std::deque<HandedSound> handedSounds; // the last kHandedSoundsKept waves given
    HandedSound spare;                    // stands in for one no longer recorded
    std::thread thread;                  // started with the first wave; runs to the end
};

// Made on first use and never destroyed: its thread may be waiting on the sound server as the
// program ends, and nothing should wait for it then.
Player& ThePlayer()
{
    static Player* player = new Player;
    return *player;
}

}

std::uint64_t PlayWave(const audio::Wave& wave)
{
    return ThePlayer().Play(wave);
}

bool SoundUnfinished(std::uint64_t serial)
{
    return ThePlayer().Unfinished(serial);
}

void StopSound()
{
    ThePlayer().Stop();
}

std::string LastSoundOutcome()
{
    return ThePlayer().Outcome();
}

std::vector<HandedSound> HandedSounds()
{
    return ThePlayer().Handed();
}

bool WaitSoundIdle(int ms)
{
    return ThePlayer().WaitIdle(ms);
}

}
