// SHA-256 as FIPS 180-4 defines it.
//
//   Sha256::Update()  -> fills a pending block first, then CompressBlocks() straight from the
//                        caller's buffer, keeps the last partial block
//   Sha256::Finish()  -> 0x80, zeros up to 56 mod 64, bit length big-endian
//   CompressBlocks()  -> the processor's SHA instructions when it has them, else portable code
//
// The one-call functions run the same path on a fresh object, so there is only one padding
// routine to get right.

#include "foundation/sha256.h"
#include "foundation/hex.h"
#include "foundation/sha256_internal.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace qm {

namespace {

// One constant per round, in round order. The portable code adds them singly, while the
// accelerated code loads four at a time from index 4 * group, so both depend on this order.
constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t kInitialState[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// n must stay within 1..31, since a shift by 32 would be undefined; the calls here use 2 to 25.
inline uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Each byte is widened before its shift, because a plain byte of 0x80 or more shifted by 24 would
// overflow int. The bytes 61 62 63 80 load as 0x61626380 on any machine.
inline uint32_t LoadBigEndian(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBigEndian(unsigned char* p, uint32_t value)
{
    p[0] = (unsigned char)(value >> 24);
    p[1] = (unsigned char)(value >> 16);
    p[2] = (unsigned char)(value >> 8);
    p[3] = (unsigned char)value;
}

using CompressFunction = void (*)(uint32_t*, const unsigned char*, size_t);

// Both candidates take the same arguments and leave the same state, so the choice affects speed
// only.
CompressFunction PickCompress()
{
    if (detail::Sha256HasAcceleration())
        return detail::Sha256CompressAccelerated;
    return detail::Sha256CompressPortable;
}

}

namespace detail {

// Expects blockCount * 64 readable bytes at any alignment. The state is updated in place, and a
// count of 0 leaves it unchanged.
void Sha256CompressPortable(uint32_t state[8], const unsigned char* data, size_t blockCount)
{
    for (; blockCount > 0; --blockCount, data += 64) {
        // The message schedule is kept as a ring of 16 words, extended as the rounds need it.
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = LoadBigEndian(data + 4 * i);

        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 64
        for (int i = 0; i < 64; ++i) {
            uint32_t word;
            if (i < 16) {
                word = w[i];
            } else {
                // Masking with 15 turns schedule positions into ring slots: round 16 reads words
                // 1, 14 and 9 from the slots of the same number.
                uint32_t w15 = w[(i - 15) & 15], w2 = w[(i - 2) & 15];
                uint32_t s0 = RotateRight(w15, 7) ^ RotateRight(w15, 18) ^ (w15 >> 3);
                uint32_t s1 = RotateRight(w2, 17) ^ RotateRight(w2, 19) ^ (w2 >> 10);
                // The slot still holds the word from 16 rounds back, which is the last term of the
                // sum, so += both uses it and replaces it. In round 16, word 0 becomes word 16.
                word = w[i & 15] += s0 + w[(i - 7) & 15] + s1;
            }
            uint32_t sum1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
            uint32_t choose = (e & f) ^ (~e & g);
            uint32_t t1 = h + sum1 + choose + kRoundConstants[i] + word;
            uint32_t sum0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
            uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            uint32_t t2 = sum0 + majority;
            // The shift runs from h down to a so that each value is copied before it is
            // overwritten; e must take d before d takes c.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The block's result is added to the state it started from, modulo 2^32, which chains each
        // block to those before it.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if defined(__x86_64__)

bool Sha256HasAcceleration()
{
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    bool ssse3 = ecx & (1u << 9);
    bool sse41 = ecx & (1u << 19);
    // This second query overwrites ecx, so the two SSE flags have to be extracted before it. It
    // fails when the processor doesn't offer leaf 7.
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    bool sha = ebx & (1u << 29);
    return ssse3 && sse41 && sha;
}

// The SHA extensions keep the state as two vectors, ABEF and CDGH, and do two rounds per
// instruction. Each group of four rounds uses one schedule vector; msg1/msg2 extend the
// schedule three groups ahead (msg1) and one group ahead (msg2).
__attribute__((target("sha,sse4.1,ssse3"))) void Sha256CompressAccelerated(
    uint32_t state[8], const unsigned char* data, size_t blockCount)
{
    // Reverses the bytes within each 32-bit lane, as the message words are big-endian and x86
    // loads little-endian.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);

    __m128i tmp = _mm_loadu_si128((const __m128i*)&state[0]);    // DCBA
    __m128i state1 = _mm_loadu_si128((const __m128i*)&state[4]); // HGFE
    tmp = _mm_shuffle_epi32(tmp, 0xB1);                            // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1B);                      // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);              // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);                   // CDGH

    for (; blockCount > 0; --blockCount, data += 64) {
        __m128i savedAbef = state0;
        __m128i savedCdgh = state1;
        __m128i schedule[4];

#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            __m128i& current = schedule[group & 3];
            if (group < 4)
                current = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 16 * group)), byteSwap);
            __m128i message = _mm_add_epi32(current, _mm_loadu_si128((const __m128i*)&kRoundConstants[4 * group]));
            // The instruction returns the new ABEF, and the old ABEF serves as the new CDGH. The
            // two variables therefore swap roles here, and the second call below swaps them back,
            // so state0 is ABEF again after each group.
            state1 = _mm_sha256rnds2_epu32(state1, state0, message);
            // Completes the next group's four words. In group 3 the alignr picks words 9 to 12,
            // the seven-back terms of words 16 to 19, and msg2 adds the terms that depend on the
            // two-back words.
            if (group >= 3 && group <= 14) {
                __m128i& next = schedule[(group + 1) & 3];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, schedule[(group - 1) & 3], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            // The round instruction reads only the low two lanes, so the upper two words are moved
            // down for rounds three and four.
            message = _mm_shuffle_epi32(message, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, message);
            // Starts the words three groups ahead in the slot of the previous group. It must
            // follow the step above, which still needs that slot's original words: in group 3 both
            // use slot 2.
            if (group >= 1 && group <= 12) {
                __m128i& previous = schedule[(group - 1) & 3];
                previous = _mm_sha256msg1_epu32(previous, current);
            }
        }

        state0 = _mm_add_epi32(state0, savedAbef);
        state1 = _mm_add_epi32(state1, savedCdgh);
    }

    // Undoes the reordering from the top, so the stored state is a to h again, just as the
    // portable code leaves it.
    tmp = _mm_shuffle_epi32(state0, 0x1B);       // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);    // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);    // HGFE
    _mm_storeu_si128((__m128i*)&state[0], state0);
    _mm_storeu_si128((__m128i*)&state[4], state1);
}

#else

bool Sha256HasAcceleration() { return false; }

// Keeps the name defined on other processors, where the check above makes PickCompress choose the
// portable code.
void Sha256CompressAccelerated(uint32_t state[8], const unsigned char* data, size_t blockCount)
{
    Sha256CompressPortable(state, data, blockCount);
}

#endif

}

Sha256::Sha256()
{
    std::memcpy(m_state, kInitialState, sizeof m_state);
}

void Sha256::CompressBlocks(const unsigned char* data, size_t blockCount)
{
    // Chosen once, at the first call, and shared by all objects; C++ makes this initialisation
    // thread-safe.
    static const CompressFunction compress = PickCompress();
    compress(m_state, data, blockCount);
}

void Sha256::Compress(const unsigned char* block)
{
    CompressBlocks(block, 1);
}

// However the message is split, the digest is the same, and fewer than 64 bytes are pending on
// return. Pieces of 100 and then 50 bytes: the first hashes 64 and keeps 36; the second adds 28 to
// fill the block, hashes it and keeps 22.
void Sha256::Update(std::string_view bytes)
{
    // An empty piece may come with a null pointer, which memcpy must not see.
    if (bytes.empty())
        return;
    auto data = (const unsigned char*)bytes.data();
    size_t size = bytes.size();
    m_total += size;

    if (m_pending > 0) {
        size_t take = std::min<size_t>(64 - m_pending, size);
        std::memcpy(m_block + m_pending, data, take);
        m_pending += take;
        data += take;
        size -= take;
        if (m_pending < 64)
            return;
        CompressBlocks(m_block, 1);
        m_pending = 0;
    }

    size_t wholeBlocks = size / 64;
    if (wholeBlocks > 0) {
        CompressBlocks(data, wholeBlocks);
        data += wholeBlocks * 64;
        size -= wholeBlocks * 64;
    }

    // Nothing is pending at this point, so the remainder goes to the start of the block.
    if (size > 0) {
        std::memcpy(m_block, data, size);
        m_pending = size;
    }
}

// Padding goes into the running state, which isn't reset afterwards, so an object yields one
// digest and takes no more input after this.
std::string Sha256::Finish()
{
    assert(m_pending < 64);
    uint64_t bitLength = m_total * 8;

    // There is always room for this byte, as fewer than 64 are pending. With 55 pending the count
    // becomes 56 and the length still fits; with 56 it becomes 57 and a second block is needed.
    m_block[m_pending++] = 0x80;
    if (m_pending > 56) {
        // No room for the length in this block: pad it out and use one more.
        std::memset(m_block + m_pending, 0, 64 - m_pending);
        CompressBlocks(m_block, 1);
        m_pending = 0;
    }
    std::memset(m_block + m_pending, 0, 56 - m_pending);
    // Most significant byte first: for a 3-byte message the length is 24 bits, so byte 63 is 24
    // and bytes 56 to 62 are zero.
    for (int i = 0; i < 8; ++i)
        m_block[56 + i] = (unsigned char)(bitLength >> (56 - 8 * i));
    CompressBlocks(m_block, 1);
    m_pending = 0;

    // These are raw bytes that may include zeros, so the result must be handled by its size and
    // not as a C string.
    std::string digest(32, '\0');
    for (int i = 0; i < 8; ++i)
        StoreBigEndian((unsigned char*)digest.data() + 4 * i, m_state[i]);
    return digest;
}

// Calls Finish, so it too ends the message; use one or the other on an object.
std::string Sha256::HexDigest()
{
    return ToHex(Finish());
}

std::string Sha256Bytes(std::string_view bytes)
{
    Sha256 hash;
    hash.Update(bytes);
    return hash.Finish();
}

std::string Sha256Hex(std::string_view bytes)
{
    return ToHex(Sha256Bytes(bytes));
}

}
