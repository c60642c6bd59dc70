#include "output/email/random_hex.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>

#include <sys/random.h>

namespace qm {

namespace {

struct SharedGenerator {
    SharedGenerator()
    {
        // One 64-bit seed: the steady clock's count in nanoseconds mixed with 32 bits from the
        // system's secure source (the clock alone when that can't be read).
        uint32_t random = 0;
        if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
            random = 0;
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        auto nanoseconds = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
        engine.seed(nanoseconds ^ random);
    }

    std::mutex lock;
    std::mt19937_64 engine; // guarded by lock
};

SharedGenerator& Generator()
{
    static SharedGenerator generator; // seeded once, safely against concurrent first calls
    return generator;
}

}

std::string RandomHex(int count)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    if (count <= 0)
        return out;
    out.reserve(size_t(count) * 2);
    SharedGenerator& generator = Generator();
    // Every thread draws from the one engine, so the draws are made under its lock: the
    // e-mail worker, temporary names and any later caller may ask at the same time.
    std::lock_guard guard(generator.lock);
    for (int i = 0; i < count; ++i) {
        auto byte = static_cast<unsigned>(generator.engine() & 0xFF);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out;
}

}
