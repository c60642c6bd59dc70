// SHA-1 as FIPS 180-4 defines it. Its inputs are short (password hashes, entropy), so this is
// plain portable code: whole blocks are hashed from the input, and only the last partial block
// with its padding is assembled in a small buffer.

#include "foundation/sha1.h"

#include <cstdint>
#include <cstring>

namespace qm {

namespace {

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void CompressBlock(uint32_t state[5], const unsigned char* block)
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        const unsigned char* p = block + 4 * i;
        w[i] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }
    for (int i = 16; i < 80; ++i)
        w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5a827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8f1bbcdc;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6;
        }
        uint32_t t = RotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

}

std::string Sha1Hex(std::string_view bytes)
{
    uint32_t state[5] = { 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0 };
    auto data = (const unsigned char*)bytes.data();
    size_t wholeBlocks = bytes.size() / 64;
    for (size_t i = 0; i < wholeBlocks; ++i)
        CompressBlock(state, data + 64 * i);

    // The tail, 0x80, zeros up to 56 mod 64 and the bit length fill one or two blocks.
    unsigned char tail[128] = {};
    size_t rest = bytes.size() - wholeBlocks * 64;
    if (rest > 0)
        std::memcpy(tail, data + wholeBlocks * 64, rest);
    tail[rest] = 0x80;
    size_t tailSize = rest < 56 ? 64 : 128;
    uint64_t bitLength = uint64_t(bytes.size()) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 1 - i] = (unsigned char)(bitLength >> (8 * i));
    for (size_t offset = 0; offset < tailSize; offset += 64)
        CompressBlock(state, tail + offset);

    static const char kDigits[] = "0123456789abcdef";
    std::string hex(40, '\0');
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 8; ++j)
            hex[8 * i + j] = kDigits[(state[i] >> (28 - 4 * j)) & 15];
    return hex;
}

}
