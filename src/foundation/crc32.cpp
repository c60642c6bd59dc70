#include "foundation/crc32.h"

#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <climits>

namespace qm {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The CRC-32 of bytes [0, n) with n at least 64, by folding sixteen bytes at a time with
// carry-less multiplication; the last n % 16 bytes are left to the caller. `crc` is the
// register (the sum so far, complemented). The constants are powers of x modulo the
// polynomial (reflected): x^(4*128+32) and x^(4*128-32) to fold 64 bytes on, x^(128+32) and
// x^(128-32) to fold 16 bytes, x^64 to fold the last 64 bits, and the polynomial and its
// Barrett constant for the last reduction to 32 bits.
__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldOn(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

inline __m128i Load16(const unsigned char* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

__attribute__((target("pclmul,sse4.1"))) std::uint32_t FoldCrc(std::uint32_t crc, const unsigned char* p, size_t n)
{
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x1 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = Load16(p + 16);
    __m128i x3 = Load16(p + 32);
    __m128i x4 = Load16(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; n -= 64, p += 64) {
        x1 = FoldOn(x1, k1k2, Load16(p));
        x2 = FoldOn(x2, k1k2, Load16(p + 16));
        x3 = FoldOn(x3, k1k2, Load16(p + 32));
        x4 = FoldOn(x4, k1k2, Load16(p + 48));
    }
    x1 = FoldOn(x1, k3k4, x2);
    x1 = FoldOn(x1, k3k4, x3);
    x1 = FoldOn(x1, k3k4, x4);
    for (; n >= 16; n -= 16, p += 16)
        x1 = FoldOn(x1, k3k4, Load16(p));
    // 128 bits to 64, then to 32, then the Barrett reduction.
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(k3k4, x1, 0x01), _mm_srli_si128(x1, 8));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), _mm_srli_si128(x1, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    return std::uint32_t(_mm_extract_epi32(_mm_xor_si128(t, x1), 1));
}

bool CanFoldCrc()
{
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}
#endif


// zlib's CRC-32 of `bytes`, continuing from `crc`.
std::uint32_t ZlibCrc(std::uint32_t crc, std::string_view bytes)
{

    uLong c = crc;
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        const size_t piece = std::min<size_t>(left, UINT_MAX);
        c = crc32(c, data, static_cast<uInt>(piece));
        data += piece;
        left -= piece;
    }
    return static_cast<std::uint32_t>(c);
}

}

// zlib's CRC-32 is the same checksum (the reflected polynomial 0xEDB88320, inverted before
// and after), computed several bytes at a time; its length is an unsigned int, so a text
// larger than that goes in pieces. Long texts (deflated pictures, archives) are folded sixteen
// bytes at a time where the processor can, several times quicker than zlib's tables.
std::uint32_t Crc32Update(std::uint32_t crc, std::string_view bytes)
{
#if defined(__x86_64__) || defined(__i386__)
    if (bytes.size() >= 64 && CanFoldCrc()) {
        const size_t folded = bytes.size() / 16 * 16;
        const std::uint32_t sum = ~FoldCrc(~crc, reinterpret_cast<const unsigned char*>(bytes.data()), folded);
        return ZlibCrc(sum, bytes.substr(folded));
    }
#endif
    return ZlibCrc(crc, bytes);
}

}
