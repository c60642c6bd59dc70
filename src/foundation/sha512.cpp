/*
 * Computes 64-byte SHA-512 digests, either piece by piece through an object or in one call. Input
 * flows through Update, which hands whole 128-byte blocks to Compress and keeps the incomplete
 * rest in the object. Compress folds one block into the eight-word state, so blocks must arrive in
 * message order. Finish appends the padding to that rest, compresses the last one or two blocks
 * and writes out the state. It changes the state and buffer as it goes, so it runs once, after the
 * last Update.
 */
#include "foundation/sha512.h"

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

constexpr std::uint64_t kRoundConstants[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

constexpr std::uint64_t kInitialState[8] = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179,
};

// `n` must be 1 to 63: with 0 the left shift would be by 64, which is undefined for a 64-bit
// value.
std::uint64_t RotateRight(std::uint64_t x, int n)
{
    return (x >> n) | (x << (64 - n));
}

}

// m_block stays unset here; m_pending is 0, so none of its bytes count as input yet.
Sha512::Sha512()
{
    std::memcpy(m_state, kInitialState, sizeof m_state);
}

void Sha512::Compress(const unsigned char* block)
{
    std::uint64_t w[80];
    for (int t = 0; t < 16; ++t) {
        // Words are read high byte first whatever the processor's byte order: 61 62 63 80 and four
        // zero bytes give 0x6162638000000000.
        std::uint64_t word = 0;
        for (int b = 0; b < 8; ++b)
            word = (word << 8) | block[8 * t + b];
        w[t] = word;
    }
    // Each word needs earlier ones, so `t` must rise: w[16] comes from w[0], w[1], w[9] and w[14].
    for (int t = 16; t < 80; ++t) {
        std::uint64_t s0 = RotateRight(w[t - 15], 1) ^ RotateRight(w[t - 15], 8) ^ (w[t - 15] >> 7);
        std::uint64_t s1 = RotateRight(w[t - 2], 19) ^ RotateRight(w[t - 2], 61) ^ (w[t - 2] >> 6);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint64_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    std::uint64_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
    for (int t = 0; t < 80; ++t) {
        std::uint64_t sum1 = RotateRight(e, 14) ^ RotateRight(e, 18) ^ RotateRight(e, 41);
        std::uint64_t choose = (e & f) ^ (~e & g);
        std::uint64_t t1 = h + sum1 + choose + kRoundConstants[t] + w[t];
        std::uint64_t sum0 = RotateRight(a, 28) ^ RotateRight(a, 34) ^ RotateRight(a, 39);
        std::uint64_t majority = (a & b) ^ (a & c) ^ (b & c);
        std::uint64_t t2 = sum0 + majority;
        // The shift runs from `h` back to `a` so that each value is copied before it is
        // overwritten; `e` must take the old `d`.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Added to the old state, not stored over it, so the result depends on all blocks before this
    // one.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    m_state[5] += f;
    m_state[6] += g;
    m_state[7] += h;
}

void Sha512::Update(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t length = bytes.size();
    m_total += length;
    if (m_pending > 0) {
        // With 100 bytes waiting and 50 arriving, 28 complete the block and the other 22 are
        // buffered below.
        std::size_t take = std::min(length, sizeof m_block - m_pending);
        std::memcpy(m_block + m_pending, data, take);
        m_pending += take;
        data += take;
        length -= take;
        // Returns before the assignment at the end, which would reset the count of waiting bytes
        // to 0.
        if (m_pending < sizeof m_block)
            return;
        Compress(m_block);
        m_pending = 0;
    }
    for (; length >= sizeof m_block; data += sizeof m_block, length -= sizeof m_block)
        Compress(data);
    if (length > 0)
        std::memcpy(m_block, data, length);
    m_pending = length;
}

std::string Sha512::Finish()
{
    // A one bit, zeros, and the length in bits in the last 16 bytes; a second block when
    // fewer than 17 bytes are free.
    const std::uint64_t bits = m_total * 8;
    // Always fits, since Update leaves at most 127 bytes waiting.
    m_block[m_pending++] = 0x80;
    // With 111 message bytes waiting the count is now 112 and the length still fits; with 112 it
    // is 113 and takes another block.
    if (m_pending > sizeof m_block - 16) {
        std::memset(m_block + m_pending, 0, sizeof m_block - m_pending);
        Compress(m_block);
        m_pending = 0;
    }
    std::memset(m_block + m_pending, 0, sizeof m_block - m_pending);
    // The upper 8 bytes of the 128-bit length hold the top 3 bits of m_total.
    m_block[119] = static_cast<unsigned char>(m_total >> 61);
    // Low byte last: a 3-byte message has 24 bits, so m_block[127] becomes 0x18.
    for (int b = 0; b < 8; ++b)
        m_block[127 - b] = static_cast<unsigned char>(bits >> (8 * b));
    Compress(m_block);

    std::string digest(64, '\0');
    for (int i = 0; i < 8; ++i)
        for (int b = 0; b < 8; ++b)
            digest[8 * i + b] = static_cast<char>(m_state[i] >> (56 - 8 * b));
    return digest;
}

}

namespace qm::ed25519 {

std::string Sha512(std::string_view bytes)
{
    // The qualifier is needed because plain Sha512 names this function here, not the class.
    qm::Sha512 hash;
    hash.Update(bytes);
    return hash.Finish();
}

}
