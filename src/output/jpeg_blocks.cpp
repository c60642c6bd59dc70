// RGB rows to quantised DCT coefficients, the arithmetic of libjpeg's compressor with its
// defaults, integer for integer, so that the coefficients, and so the file, are those libjpeg
// would make of the same rows:
//
//   colour conversion   Y, Cb, Cr in 16-bit fixed point, rounded as libjpeg rounds
//   chroma              each 2x2 square averaged, the rounding bias 1, 2, 1, 2 along a row
//   forward DCT         the accurate integer DCT (13-bit constants, 2 extra bits between passes)
//   quantisation        divided by 8 x the step, rounded half away from zero
//
// Padding: columns past the right edge and rows past the bottom repeat the last pixel, to
// whole 16x16 squares, except that past an even number of rows the chroma repeats its last
// row; blocks past the picture's own blocks get the DC before them and no AC, as libjpeg
// writes them.
//
// A block whose 64 samples are equal has only a DC term, 8 x (sample - 128) x 8 before
// quantisation, which the DCT would give exactly; a square of 16x16 equal pixels gives six such
// blocks without converting its pixels one by one.

#include "output/jpeg_blocks.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The arithmetic runs in the compiler's vectors; with AVX2 eight 32-bit products at once,
// where SSE2 has no such multiply. A copy of each is built for both, chosen as the program loads.
// Not in sanitized builds: the choice runs before the sanitizer's runtime is ready, and crashes.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) \
    && !defined(__SANITIZE_THREAD__)
#define QM_JPEG_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QM_JPEG_VECTOR_CLONES
#endif

namespace qm {

namespace {

// libjpeg's fixed-point colour conversion: FIX(x) = x * 65536 rounded.
constexpr std::int32_t kRedY = 19595, kGreenY = 38470, kBlueY = 7471;
constexpr std::int32_t kRedCb = -11059, kGreenCb = -21709, kBlueCb = 32768;
constexpr std::int32_t kRedCr = 32768, kGreenCr = -27439, kBlueCr = -5329;
constexpr std::int32_t kHalf = 1 << 15;
constexpr std::int32_t kChromaOffset = (128 << 16) + kHalf - 1;

inline std::uint8_t Luma(const std::uint8_t* p)
{
    return std::uint8_t((kRedY * p[0] + kGreenY * p[1] + kBlueY * p[2] + kHalf) >> 16);
}

inline std::uint8_t BlueDifference(const std::uint8_t* p)
{
    return std::uint8_t((kRedCb * p[0] + kGreenCb * p[1] + kBlueCb * p[2] + kChromaOffset) >> 16);
}

inline std::uint8_t RedDifference(const std::uint8_t* p)
{
    return std::uint8_t((kRedCr * p[0] + kGreenCr * p[1] + kBlueCr * p[2] + kChromaOffset) >> 16);
}

// The accurate integer DCT's constants: FIX(x) = x * 8192 rounded.
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
constexpr std::int32_t k0_298631336 = 2446;
constexpr std::int32_t k0_390180644 = 3196;
constexpr std::int32_t k0_541196100 = 4433;
constexpr std::int32_t k0_765366865 = 6270;
constexpr std::int32_t k0_899976223 = 7373;
constexpr std::int32_t k1_175875602 = 9633;
constexpr std::int32_t k1_501321110 = 12299;
constexpr std::int32_t k1_847759065 = 15137;
constexpr std::int32_t k1_961570560 = 16069;
constexpr std::int32_t k2_053119869 = 16819;
constexpr std::int32_t k2_562915447 = 20995;
constexpr std::int32_t k3_072711026 = 25172;

inline std::int32_t Descale(std::int32_t x, int n)
{
    return (x + (std::int32_t(1) << (n - 1))) >> n;
}

// One 8-point pass over the values at d[0], d[step], ... d[7 * step]. The first pass keeps
// kPass1Bits more bits; the second takes them off again.
template <bool First>
inline void DctPass(std::int32_t* d, int step)
{
    const std::int32_t tmp0 = d[0] + d[7 * step];
    const std::int32_t tmp7 = d[0] - d[7 * step];
    const std::int32_t tmp1 = d[1 * step] + d[6 * step];
    const std::int32_t tmp6 = d[1 * step] - d[6 * step];
    const std::int32_t tmp2 = d[2 * step] + d[5 * step];
    const std::int32_t tmp5 = d[2 * step] - d[5 * step];
    const std::int32_t tmp3 = d[3 * step] + d[4 * step];
    const std::int32_t tmp4 = d[3 * step] - d[4 * step];

    // Even part.
    const std::int32_t tmp10 = tmp0 + tmp3;
    const std::int32_t tmp13 = tmp0 - tmp3;
    const std::int32_t tmp11 = tmp1 + tmp2;
    const std::int32_t tmp12 = tmp1 - tmp2;
    constexpr int evenShift = First ? 0 : kPass1Bits;
    constexpr int shift = First ? kConstBits - kPass1Bits : kConstBits + kPass1Bits;
    if constexpr (First) {
        d[0] = (tmp10 + tmp11) * (1 << kPass1Bits);
        d[4 * step] = (tmp10 - tmp11) * (1 << kPass1Bits);
    } else {
        d[0] = Descale(tmp10 + tmp11, evenShift);
        d[4 * step] = Descale(tmp10 - tmp11, evenShift);
    }
    const std::int32_t z1e = (tmp12 + tmp13) * k0_541196100;
    d[2 * step] = Descale(z1e + tmp13 * k0_765366865, shift);
    d[6 * step] = Descale(z1e - tmp12 * k1_847759065, shift);

    // Odd part.
    const std::int32_t z1 = tmp4 + tmp7;
    const std::int32_t z2 = tmp5 + tmp6;
    std::int32_t z3 = tmp4 + tmp6;
    std::int32_t z4 = tmp5 + tmp7;
    const std::int32_t z5 = (z3 + z4) * k1_175875602;
    const std::int32_t t4 = tmp4 * k0_298631336;
    const std::int32_t t5 = tmp5 * k2_053119869;
    const std::int32_t t6 = tmp6 * k3_072711026;
    const std::int32_t t7 = tmp7 * k1_501321110;
    const std::int32_t m1 = z1 * -k0_899976223;
    const std::int32_t m2 = z2 * -k2_562915447;
    z3 = z3 * -k1_961570560 + z5;
    z4 = z4 * -k0_390180644 + z5;
    d[7 * step] = Descale(t4 + m1 + z3, shift);
    d[5 * step] = Descale(t5 + m2 + z4, shift);
    d[3 * step] = Descale(t6 + m2 + z3, shift);
    d[1 * step] = Descale(t7 + m1 + z4, shift);
}

// The order in which a block's coefficients are written: zigzag position to natural index.
constexpr int kZigzag[64] = { 0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                              41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                              30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63 };

// The bits a magnitude takes: its category in JPEG's coding of values.
inline int BitCount(int magnitude)
{
    return magnitude == 0 ? 0 : 32 - __builtin_clz(unsigned(magnitude));
}

// True when the 48 bytes at `a` and `b` are the same.
inline bool SameBytes48(const std::uint8_t* a, const std::uint8_t* b)
{
#if defined(__SSE2__)
    const auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(a), load(b)), _mm_cmpeq_epi8(load(a + 16), load(b + 16))),
                                       _mm_cmpeq_epi8(load(a + 32), load(b + 32)));
    return _mm_movemask_epi8(same) == 0xFFFF;
#else
    return std::memcmp(a, b, 48) == 0;
#endif
}

// True when the 8x8 samples at `samples` (rows `stride` apart) are all equal.
bool Uniform(const std::uint8_t* samples, int stride)
{
    std::uint8_t row[8];
    std::memset(row, samples[0], 8);
    for (int y = 0; y < 8; ++y) {
        if (std::memcmp(samples + y * stride, row, 8) != 0)
            return false;
    }
    return true;
}

}

void JpegBlockCoder::SetQuantTables(const std::uint16_t* lumaSteps, const std::uint16_t* chromaSteps)
{
    const auto make = [](const std::uint16_t* steps, Divisors& out) {
        for (int i = 0; i < 64; ++i) {
            // The integer DCT's output is 8 times the true coefficient.
            const std::uint32_t divisor = std::uint32_t(steps[i] == 0 ? 1 : steps[i]) * 8;
            out.half[i] = divisor / 2;
            // Exact for every dividend below 2^16: the error of the rounded-up reciprocal
            // stays under 1 / divisor.
            out.reciprocal[i] = ((std::uint64_t(1) << 32) + divisor - 1) / divisor;
        }
    };
    make(lumaSteps, luma);
    make(chromaSteps, chroma);
}

void JpegBlockCoder::Quantise(const std::int32_t* dct, const Divisors& divisors, JpegBlock& out)
{
    for (int i = 0; i < 64; ++i) {
        const std::int32_t x = dct[i];
        const std::uint64_t magnitude = std::uint64_t(x < 0 ? -x : x) + divisors.half[i];
        const std::int32_t q = std::int32_t((magnitude * divisors.reciprocal[i]) >> 32);
        out[i] = std::int16_t(x < 0 ? -q : q);
    }
}

void JpegBlockCoder::Constant(int sample, const Divisors& divisors, JpegBlock& out)
{
    std::memset(out, 0, sizeof(JpegBlock));
    const std::int32_t x = (sample - 128) * 64;
    const std::uint64_t magnitude = std::uint64_t(x < 0 ? -x : x) + divisors.half[0];
    const std::int32_t q = std::int32_t((magnitude * divisors.reciprocal[0]) >> 32);
    out[0] = std::int16_t(x < 0 ? -q : q);
}

QM_JPEG_VECTOR_CLONES bool JpegBlockCoder::CodeBlock(const std::uint8_t* samples, int stride, const Divisors& divisors, JpegBlock& out) const
{
    if (Uniform(samples, stride)) {
        Constant(samples[0], divisors, out);
        return true;
    }
    // Each pass runs on eight lanes side by side (the compiler's vectors): the rows pass on
    // the block turned on its side, the columns pass on the block as it stands.
    std::int32_t t[64];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            t[x * 8 + y] = std::int32_t(samples[y * stride + x]) - 128;
    }
    for (int lane = 0; lane < 8; ++lane)
        DctPass<true>(t + lane, 8);
    std::int32_t d[64];
    for (int y = 0; y < 8; ++y) {
        for (int u = 0; u < 8; ++u)
            d[y * 8 + u] = t[u * 8 + y];
    }
    for (int lane = 0; lane < 8; ++lane)
        DctPass<false>(d + lane, 8);
    Quantise(d, divisors, out);
    return false;
}

void JpegBlockCoder::StartPicture()
{
    for (int& dc : lastDc)
        dc = 0;
    std::memset(dcCounts, 0, sizeof dcCounts);
    std::memset(acCounts, 0, sizeof acCounts);
}

void JpegBlockCoder::CountDc(int component, int dc)
{
    const int difference = dc - lastDc[component];
    lastDc[component] = dc;
    ++dcCounts[component == 0 ? 0 : 1][BitCount(difference < 0 ? -difference : difference)];
}

void JpegBlockCoder::CountBlock(int component, const JpegBlock& block, bool dcOnly)
{
    CountDc(component, block[0]);
    long* counts = acCounts[component == 0 ? 0 : 1];
    if (dcOnly) {
        ++counts[0]; // end of block
        return;
    }
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        const int value = block[kZigzag[k]];
        if (value == 0) {
            ++run;
            continue;
        }
        for (; run > 15; run -= 16)
            ++counts[0xF0]; // sixteen zeros
        counts[(run << 4) + BitCount(value < 0 ? -value : value)] += 1;
        run = 0;
    }
    if (run > 0)
        ++counts[0];
}

namespace {

// The optimal code lengths for `counts` (256 symbols), as libjpeg works them out: Huffman's
// procedure with a reserved symbol 256 of count 1 (so that no code is all ones), the lengths
// then limited to 16 bits, the reserved code taken out again.
void OptimalTable(const long* counts, JpegHuffmanTable& table)
{
    constexpr int kLongest = 32;
    long freq[257];
    int codeSize[257] {};
    int others[257];
    for (int i = 0; i < 256; ++i)
        freq[i] = counts[i];
    freq[256] = 1;
    for (int& other : others)
        other = -1;
    for (;;) {
        // The two least frequent symbols left; of equal counts the one of the larger value.
        int c1 = -1;
        long least = 1000000000L;
        for (int i = 0; i <= 256; ++i) {
            if (freq[i] != 0 && freq[i] <= least) {
                least = freq[i];
                c1 = i;
            }
        }
        int c2 = -1;
        least = 1000000000L;
        for (int i = 0; i <= 256; ++i) {
            if (freq[i] != 0 && freq[i] <= least && i != c1) {
                least = freq[i];
                c2 = i;
            }
        }
        if (c2 < 0)
            break;
        freq[c1] += freq[c2];
        freq[c2] = 0;
        ++codeSize[c1];
        while (others[c1] >= 0) {
            c1 = others[c1];
            ++codeSize[c1];
        }
        others[c1] = c2;
        ++codeSize[c2];
        while (others[c2] >= 0) {
            c2 = others[c2];
            ++codeSize[c2];
        }
    }
    int bits[kLongest + 1] {};
    for (int i = 0; i <= 256; ++i) {
        if (codeSize[i] != 0)
            ++bits[codeSize[i] > kLongest ? kLongest : codeSize[i]];
    }
    // Codes longer than 16 bits: two symbols of the longest length move up to one shorter code
    // and a code of the next length with room becomes two.
    for (int i = kLongest; i > 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    // The reserved symbol had the longest code.
    int i = 16;
    while (bits[i] == 0)
        --i;
    bits[i] -= 1;
    for (int length = 1; length <= 16; ++length)
        table.bits[length] = std::uint8_t(bits[length]);
    table.count = 0;
    for (int length = 1; length <= kLongest; ++length) {
        for (int symbol = 0; symbol < 256; ++symbol) {
            if (codeSize[symbol] == length)
                table.values[table.count++] = std::uint8_t(symbol);
        }
    }
}

}

void JpegBlockCoder::MakeHuffmanTables(JpegHuffmanTable dc[2], JpegHuffmanTable ac[2]) const
{
    for (int t = 0; t < 2; ++t) {
        OptimalTable(dcCounts[t], dc[t]);
        OptimalTable(acCounts[t], ac[t]);
    }
}

QM_JPEG_VECTOR_CLONES void JpegBlockCoder::CodeRows(const std::uint8_t* const rows[16], int rowCount, int width, JpegBlock* lumaTop,
                              JpegBlock* lumaBottom, JpegBlock* cb, JpegBlock* cr)
{
    const int squares = (width + 15) / 16;
    const int lumaBlocks = (width + 7) / 8;
    std::uint8_t edge[16 * 16 * 3]; // the last square, padded, where the width isn't a multiple of 16
    for (int m = 0; m < squares; ++m) {
        const int x0 = m * 16;
        const std::uint8_t* pixels[16];
        if (x0 + 16 <= width) {
            for (int y = 0; y < 16; ++y)
                pixels[y] = rows[y] + size_t(x0) * 3;
        } else {
            for (int y = 0; y < 16; ++y) {
                std::uint8_t* target = edge + y * 48;
                for (int x = 0; x < 16; ++x) {
                    const std::uint8_t* source = rows[y] + size_t(x0 + x < width ? x0 + x : width - 1) * 3;
                    target[x * 3] = source[0];
                    target[x * 3 + 1] = source[1];
                    target[x * 3 + 2] = source[2];
                }
                pixels[y] = target;
            }
        }

        // A square of one colour: six blocks of a DC term each. Rows of the square in the
        // colour of its first pixel are noted, to be filled at once if the square isn't.
        std::uint8_t pattern[48];
        for (int x = 0; x < 16; ++x)
            std::memcpy(pattern + x * 3, pixels[0], 3);
        bool flatRow[16];
        int flatRows = 0;
        for (int y = 0; y < 16; ++y) {
            flatRow[y] = SameBytes48(pixels[y], pattern);
            flatRows += flatRow[y] ? 1 : 0;
        }
        const bool uniform = flatRows == 16;
        JpegBlock* lumaRows[2] = { lumaTop, lumaBottom };
        if (uniform) {
            JpegBlock first;
            Constant(Luma(pattern), luma, first);
            // Blocks past the edge repeat the DC before them, as these do.
            for (JpegBlock* lumaRow : lumaRows) {
                for (int b = 2 * m; b < 2 * m + 2; ++b) {
                    if (lumaRow != nullptr && b < lumaBlocks)
                        std::memcpy(lumaRow[b], first, sizeof(JpegBlock));
                    CountBlock(0, first, true);
                }
            }
            Constant(BlueDifference(pattern), chroma, cb[m]);
            CountBlock(1, cb[m], true);
            Constant(RedDifference(pattern), chroma, cr[m]);
            CountBlock(2, cr[m], true);
            continue;
        }

        std::uint8_t y16[16 * 16];
        std::uint8_t cb16[16 * 16];
        std::uint8_t cr16[16 * 16];
        const std::uint8_t yFlat = Luma(pattern), cbFlat = BlueDifference(pattern), crFlat = RedDifference(pattern);
        for (int y = 0; y < 16; ++y) {
            if (flatRow[y]) {
                std::memset(y16 + y * 16, yFlat, 16);
                std::memset(cb16 + y * 16, cbFlat, 16);
                std::memset(cr16 + y * 16, crFlat, 16);
                continue;
            }
            // Apart first, then converted sixteen at a time.
            const std::uint8_t* p = pixels[y];
            std::int32_t red[16], green[16], blue[16];
            for (int x = 0; x < 16; ++x) {
                red[x] = p[x * 3];
                green[x] = p[x * 3 + 1];
                blue[x] = p[x * 3 + 2];
            }
            for (int x = 0; x < 16; ++x) {
                y16[y * 16 + x] = std::uint8_t((kRedY * red[x] + kGreenY * green[x] + kBlueY * blue[x] + kHalf) >> 16);
                cb16[y * 16 + x]
                    = std::uint8_t((kRedCb * red[x] + kGreenCb * green[x] + kBlueCb * blue[x] + kChromaOffset) >> 16);
                cr16[y * 16 + x]
                    = std::uint8_t((kRedCr * red[x] + kGreenCr * green[x] + kBlueCr * blue[x] + kChromaOffset) >> 16);
            }
        }
        std::uint8_t cb8[64];
        std::uint8_t cr8[64];
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const int bias = (x & 1) ? 2 : 1;
                const int at = y * 32 + x * 2;
                cb8[y * 8 + x] = std::uint8_t((cb16[at] + cb16[at + 1] + cb16[at + 16] + cb16[at + 17] + bias) >> 2);
                cr8[y * 8 + x] = std::uint8_t((cr16[at] + cr16[at + 1] + cr16[at + 16] + cr16[at + 17] + bias) >> 2);
            }
        }
        // libjpeg pads the bottom of a picture in two steps: a row of its own to make a pair,
        // then whole chroma rows. Past an even row count the chroma repeats its last row,
        // which is not the average of the last pixel row with itself.
        const int chromaRows = (rowCount + 1) / 2;
        for (int y = chromaRows; y < 8; ++y) {
            std::memcpy(cb8 + y * 8, cb8 + (chromaRows - 1) * 8, 8);
            std::memcpy(cr8 + y * 8, cr8 + (chromaRows - 1) * 8, 8);
        }
        for (int half = 0; half < 2; ++half) {
            for (int b = 0; b < 2; ++b) {
                if (lumaRows[half] == nullptr || 2 * m + b >= lumaBlocks) {
                    CountDc(0, lastDc[0]); // past the edge: the DC before, no AC
                    ++acCounts[0][0];
                    continue;
                }
                JpegBlock& block = lumaRows[half][2 * m + b];
                CountBlock(0, block, CodeBlock(y16 + half * 128 + b * 8, 16, luma, block));
            }
        }
        CountBlock(1, cb[m], CodeBlock(cb8, 8, chroma, cb[m]));
        CountBlock(2, cr[m], CodeBlock(cr8, 8, chroma, cr[m]));
    }
}

}
