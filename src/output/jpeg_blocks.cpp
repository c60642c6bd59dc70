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
//
// A block is kept as the words it will be written with, one a Huffman symbol and its extra
// bits (the DC difference, then each run of zeros and the value after it, then the end of
// block), the symbols counted as they come. Once the page is in, the optimal tables are made
// from the counts and the words written with them: a blank page's blocks are a word each, where
// its coefficients would be 128 bytes a block, and the file is what libjpeg's Huffman encoder
// writes of the same coefficients (baseline, one interleaved scan, no restart markers).
//
//   bits  0-15  the extra bits (a negative value as its ones' complement, as JPEG codes it)
//   bits 16-23  the symbol: the DC difference's size, or the AC run and size
//   bit  24     an AC symbol
//   bit  25     a chroma table
//   bit  26     a DC symbol whose block ends there: the end-of-block symbol follows

#include "output/jpeg_blocks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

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
    std::uint8_t* const lumaSteps8 = this->lumaSteps;
    std::uint8_t* const chromaSteps8 = this->chromaSteps;
    // By zigzag position, the order the coefficients are quantised and written in.
    const auto make = [](const std::uint16_t* steps, Divisors& out) {
        for (int k = 0; k < 64; ++k) {
            const int i = kZigzag[k];
            // The integer DCT's output is 8 times the true coefficient.
            const std::uint32_t divisor = std::uint32_t(steps[i] == 0 ? 1 : steps[i]) * 8;
            out.half[k] = divisor / 2;
            // Exact for every dividend below 2^16: the error of the rounded-up reciprocal
            // stays under 1 / divisor.
            out.reciprocal[k] = ((std::uint64_t(1) << 32) + divisor - 1) / divisor;
        }
    };
    make(lumaSteps, luma);
    make(chromaSteps, chroma);
    for (int i = 0; i < 64; ++i) {
        lumaSteps8[i] = std::uint8_t(lumaSteps[i]);
        chromaSteps8[i] = std::uint8_t(chromaSteps[i]);
    }
}

void JpegBlockCoder::Quantise(const std::int32_t* dct, const Divisors& divisors, JpegBlock& out)
{
    // Taken in zigzag order, so that the block is written from front to back.
    for (int k = 0; k < 64; ++k) {
        const std::int32_t x = dct[kZigzag[k]];
        const std::uint64_t magnitude = std::uint64_t(x < 0 ? -x : x) + divisors.half[k];
        const std::int32_t q = std::int32_t((magnitude * divisors.reciprocal[k]) >> 32);
        out[k] = std::int16_t(x < 0 ? -q : q);
    }
}

int JpegBlockCoder::ConstantDc(int sample, const Divisors& divisors)
{
    const std::int32_t x = (sample - 128) * 64;
    const std::uint64_t magnitude = std::uint64_t(x < 0 ? -x : x) + divisors.half[0];
    const std::int32_t q = std::int32_t((magnitude * divisors.reciprocal[0]) >> 32);
    return x < 0 ? -q : q;
}

QM_JPEG_VECTOR_CLONES bool JpegBlockCoder::CodeBlock(const std::uint8_t* samples, int stride, const Divisors& divisors, JpegBlock& out) const
{
    if (Uniform(samples, stride)) {
        out[0] = std::int16_t(ConstantDc(samples[0], divisors)); // the AC terms are zero, and not read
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

JpegBlockCoder::JpegBlockCoder() = default;
JpegBlockCoder::~JpegBlockCoder() = default;

namespace {

constexpr std::uint32_t kAcWord = 1u << 24;
constexpr std::uint32_t kChromaWord = 1u << 25;
constexpr std::uint32_t kEndsWord = 1u << 26;

// The size of `value`'s magnitude and its extra bits as JPEG codes them.
inline std::uint32_t SizeAndBits(int value, int& size)
{
    const int magnitude = value < 0 ? -value : value;
    size = BitCount(magnitude);
    const int coded = value < 0 ? value - 1 : value;
    return std::uint32_t(coded) & ((1u << size) - 1);
}

}

void JpegBlockCoder::StartPicture(int pictureWidth, int pictureHeight)
{
    width = pictureWidth;
    height = pictureHeight;
    for (int& dc : lastDc)
        dc = 0;
    std::memset(dcCounts, 0, sizeof dcCounts);
    std::memset(acCounts, 0, sizeof acCounts);
    extraBits = 0;
    wordCount = 0;
}

std::uint32_t* JpegBlockCoder::Grow(std::size_t count)
{
    const std::size_t grown = std::max({ wordCount + count, wordCapacity * 2, std::size_t(64 * 1024) });
    std::unique_ptr<std::uint32_t[]> bigger = std::make_unique_for_overwrite<std::uint32_t[]>(grown);
    if (wordCount > 0)
        std::memcpy(bigger.get(), words.get(), wordCount * sizeof(std::uint32_t));
    words = std::move(bigger);
    wordCapacity = grown;
    return words.get() + wordCount;
}

void JpegBlockCoder::AddDcOnly(int component, int dc)
{
    const int table = component == 0 ? 0 : 1;
    int size = 0;
    const std::uint32_t bits = SizeAndBits(dc - lastDc[component], size);
    lastDc[component] = dc;
    ++dcCounts[table][size];
    ++acCounts[table][0];
    extraBits += std::uint64_t(size);
    *Room(1) = bits | std::uint32_t(size) << 16 | (table != 0 ? kChromaWord : 0) | kEndsWord;
    ++wordCount;
}

void JpegBlockCoder::AddBlock(int component, const JpegBlock& block, bool dcOnly)
{
    if (dcOnly) {
        AddDcOnly(component, block[0]);
        return;
    }
    const int table = component == 0 ? 0 : 1;
    const std::uint32_t chromaBit = table != 0 ? kChromaWord : 0;
    long* ac = acCounts[table];
    std::uint32_t* out = Room(64);
    int size = 0;
    std::uint32_t bits = SizeAndBits(block[0] - lastDc[component], size);
    lastDc[component] = block[0];
    ++dcCounts[table][size];
    std::uint64_t extra = std::uint64_t(size);
    *out++ = bits | std::uint32_t(size) << 16 | chromaBit;
    // The AC terms that aren't zero, a bit each in zigzag order, visited lowest first.
    std::uint64_t nonzero = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < 64; k += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k + 8));
        const __m128i isZero = _mm_cmpeq_epi8(_mm_packs_epi16(low, high), zero);
        nonzero |= std::uint64_t(std::uint16_t(~_mm_movemask_epi8(isZero))) << k;
    }
#else
    for (int k = 0; k < 64; ++k)
        nonzero |= std::uint64_t(block[k] != 0) << k;
#endif
    nonzero &= ~std::uint64_t(1); // the DC term is written above
    int last = 0; // the position of the last term written
    while (nonzero != 0) {
        const int k = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        int run = k - last - 1;
        last = k;
        for (; run > 15; run -= 16) {
            ++ac[0xF0]; // sixteen zeros
            *out++ = 0xF0u << 16 | kAcWord | chromaBit;
        }
        bits = SizeAndBits(block[k], size);
        const int symbol = (run << 4) + size;
        ++ac[symbol];
        extra += std::uint64_t(size);
        *out++ = bits | std::uint32_t(symbol) << 16 | kAcWord | chromaBit;
    }
    if (last < 63) {
        ++ac[0]; // end of block
        *out++ = kAcWord | chromaBit;
    }
    extraBits += extra;
    wordCount = std::size_t(out - words.get());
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

QM_JPEG_VECTOR_CLONES void JpegBlockCoder::CodeRows(const std::uint8_t* const rows[16], int rowCount)
{
    // The bottom row of luma blocks is the picture's own only where its rows reach into it.
    const bool bottomBlocks = rowCount > 8;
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
        std::memcpy(pattern, pixels[0], 3); // then doubled to 48 bytes
        std::memcpy(pattern + 3, pattern, 3);
        std::memcpy(pattern + 6, pattern, 6);
        std::memcpy(pattern + 12, pattern, 12);
        std::memcpy(pattern + 24, pattern, 24);
        bool flatRow[16];
        int flatRows = 0;
        for (int y = 0; y < 16; ++y) {
            flatRow[y] = SameBytes48(pixels[y], pattern);
            flatRows += flatRow[y] ? 1 : 0;
        }
        const bool uniform = flatRows == 16;
        JpegBlock block;
        if (uniform) {
            // Blocks past the edge repeat the DC before them, as these do.
            const int dc = ConstantDc(Luma(pattern), luma);
            for (int b = 0; b < 4; ++b)
                AddDcOnly(0, dc);
            AddDcOnly(1, ConstantDc(BlueDifference(pattern), chroma));
            AddDcOnly(2, ConstantDc(RedDifference(pattern), chroma));
            continue;
        }

        // A grey pixel (red, green and blue equal) converts to its own value as luma and to
        // 128 as both chromas, exactly: the weights of luma sum to 1 and those of each chroma
        // to 0. A square of grey pixels (black text on white) has flat chroma blocks.
        const auto grey = [](const std::uint8_t* p) {
            unsigned differ = 0;
            for (int x = 0; x < 16; ++x)
                differ |= unsigned(p[x * 3] ^ p[x * 3 + 1]) | unsigned(p[x * 3 + 1] ^ p[x * 3 + 2]);
            return differ == 0;
        };
        const bool flatGrey = pattern[0] == pattern[1] && pattern[1] == pattern[2];
        bool greyRow[16];
        bool allGrey = true;
        for (int y = 0; y < 16; ++y) {
            greyRow[y] = flatRow[y] ? flatGrey : grey(pixels[y]);
            allGrey = allGrey && greyRow[y];
        }
        std::uint8_t y16[16 * 16];
        std::uint8_t cb16[16 * 16];
        std::uint8_t cr16[16 * 16];
        const std::uint8_t yFlat = Luma(pattern), cbFlat = BlueDifference(pattern), crFlat = RedDifference(pattern);
        for (int y = 0; y < 16; ++y) {
            if (flatRow[y]) {
                std::memset(y16 + y * 16, yFlat, 16);
                if (!allGrey) {
                    std::memset(cb16 + y * 16, cbFlat, 16);
                    std::memset(cr16 + y * 16, crFlat, 16);
                }
                continue;
            }
            const std::uint8_t* p = pixels[y];
            if (greyRow[y]) {
                for (int x = 0; x < 16; ++x)
                    y16[y * 16 + x] = p[x * 3];
                if (!allGrey) {
                    std::memset(cb16 + y * 16, 128, 16);
                    std::memset(cr16 + y * 16, 128, 16);
                }
                continue;
            }
            // Apart first, then converted sixteen at a time.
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
        for (int half = 0; half < 2; ++half) {
            for (int b = 0; b < 2; ++b) {
                if ((half == 1 && !bottomBlocks) || 2 * m + b >= lumaBlocks) {
                    AddDcOnly(0, lastDc[0]); // past the edge: the DC before, no AC
                    continue;
                }
                AddBlock(0, block, CodeBlock(y16 + half * 128 + b * 8, 16, luma, block));
            }
        }
        if (allGrey) {
            AddDcOnly(1, ConstantDc(128, chroma));
            AddDcOnly(2, ConstantDc(128, chroma));
            continue;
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
        AddBlock(1, block, CodeBlock(cb8, 8, chroma, block));
        AddBlock(2, block, CodeBlock(cr8, 8, chroma, block));
    }
}


namespace {

// The entropy-coded bits, most significant first, into bytes; a byte 0xFF is followed by a
// zero byte, as JPEG stuffs it.
struct ScanBits {
    std::uint8_t* out;
    std::uint64_t bits = 0;
    int count = 0; // bits in `bits` not yet written, fewer than 32

    void Put(std::uint32_t value, int length)
    {
        bits = bits << length | value;
        count += length;
        if (count < 32)
            return;
        count -= 32;
        const std::uint32_t word = std::uint32_t(bits >> count);
        // No byte of the word is 0xFF: its four bytes at once.
        if ((((~word) - 0x01010101u) & word & 0x80808080u) == 0) {
            out[0] = std::uint8_t(word >> 24);
            out[1] = std::uint8_t(word >> 16);
            out[2] = std::uint8_t(word >> 8);
            out[3] = std::uint8_t(word);
            out += 4;
            return;
        }
        for (int shift = 24; shift >= 0; shift -= 8)
            Byte(std::uint8_t(word >> shift));
    }

    void Byte(std::uint8_t byte)
    {
        *out++ = byte;
        if (byte == 0xFF)
            *out++ = 0;
    }

    // The last bits padded with ones to a whole byte.
    void Flush()
    {
        Put(0x7F, 7);
        for (; count >= 8; count -= 8)
            Byte(std::uint8_t(bits >> (count - 8)));
        count = 0;
    }
};

// A Huffman table's codes and their lengths by symbol, as the JPEG file's canonical order gives them.
struct HuffmanCodes {
    std::uint32_t code[256] {};
    int length[256] {};

    explicit HuffmanCodes(const JpegHuffmanTable& table)
    {
        std::uint32_t next = 0;
        int k = 0;
        for (int bits = 1; bits <= 16; ++bits) {
            for (int i = 0; i < table.bits[bits]; ++i, ++k) {
                code[table.values[k]] = next++;
                length[table.values[k]] = bits;
            }
            next <<= 1;
        }
    }
};

void Append16(std::string& out, int value)
{
    out += char((value >> 8) & 0xFF);
    out += char(value & 0xFF);
}

void Marker(std::string& out, std::uint8_t code, int length)
{
    out += '\xFF';
    out += char(code);
    Append16(out, length);
}

}

void JpegBlockCoder::WriteFile(std::string& out)
{
    JpegHuffmanTable dc[2];
    JpegHuffmanTable ac[2];
    MakeHuffmanTables(dc, ac);

    // The headers, as libjpeg writes them for its defaults.
    out.clear();
    out += "\xFF\xD8"; // start of image
    Marker(out, 0xE0, 16); // JFIF 1.01, no density unit, 1:1, no thumbnail
    out.append("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14);
    const std::uint8_t* steps[2] = { lumaSteps, chromaSteps };
    for (int t = 0; t < 2; ++t) {
        Marker(out, 0xDB, 67); // an 8-bit quantisation table, in zigzag order
        out += char(t);
        for (int k = 0; k < 64; ++k)
            out += char(steps[t][kZigzag[k]]);
    }
    Marker(out, 0xC0, 17); // baseline: 8 bits, three components, Y 2x2 and Cb, Cr 1x1
    out += '\x08';
    Append16(out, height);
    Append16(out, width);
    out.append("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    for (int t = 0; t < 2; ++t) {
        for (const auto& [table, index] : { std::pair { &dc[t], t }, std::pair { &ac[t], 0x10 + t } }) {
            Marker(out, 0xC4, 2 + 1 + 16 + table->count);
            out += char(index);
            out.append(reinterpret_cast<const char*>(table->bits + 1), 16);
            out.append(reinterpret_cast<const char*>(table->values), std::size_t(table->count));
        }
    }
    Marker(out, 0xDA, 12); // one scan of the three components, all 64 coefficients
    out.append("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10);

    // The scan: its bits counted from the symbols' code lengths, every byte possibly stuffed.
    HuffmanCodes codes[4] = { HuffmanCodes(dc[0]), HuffmanCodes(ac[0]), HuffmanCodes(dc[1]), HuffmanCodes(ac[1]) };
    std::uint64_t total = extraBits + 7;
    for (int t = 0; t < 2; ++t) {
        for (int symbol = 0; symbol < 256; ++symbol)
            total += std::uint64_t(dcCounts[t][symbol]) * std::uint64_t(codes[t * 2].length[symbol])
                + std::uint64_t(acCounts[t][symbol]) * std::uint64_t(codes[t * 2 + 1].length[symbol]);
    }
    const std::size_t most = std::size_t(total / 8) * 2 + 16;
    if (most > scanCapacity) {
        scan = std::make_unique_for_overwrite<std::uint8_t[]>(most);
        scanCapacity = most;
    }
    ScanBits bits { scan.get() };
    // Each table's end-of-block code, for the DC words that end their block.
    const std::uint32_t endCode[2] = { codes[1].code[0], codes[3].code[0] };
    const int endLength[2] = { codes[1].length[0], codes[3].length[0] };
    const std::uint32_t* word = words.get();
    const std::uint32_t* const end = word + wordCount;
    for (; word != end; ++word) {
        const std::uint32_t w = *word;
        const int table = int(w >> 24) & 3;
        const int symbol = int(w >> 16) & 0xFF;
        const int size = (table & 1) != 0 ? symbol & 15 : symbol;
        const HuffmanCodes& code = codes[table];
        bits.Put(code.code[symbol] << size | (w & 0xFFFF), code.length[symbol] + size);
        if ((w & kEndsWord) != 0)
            bits.Put(endCode[table >> 1], endLength[table >> 1]);
    }
    bits.Flush();
    out.reserve(out.size() + std::size_t(bits.out - scan.get()) + 2);
    out.append(reinterpret_cast<const char*>(scan.get()), std::size_t(bits.out - scan.get()));
    out += "\xFF\xD9"; // end of image
}

}
