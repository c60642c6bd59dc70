// The quick PNG writer: signature, IHDR, one IDAT, IEND.
//
// WritePngRgb
//   cut the rows into bands (many more bands than threads, so that a thread that finishes
//   early takes the next band and the text-heavy part of a page doesn't hold one thread up)
//   wake the helper threads (Helpers, started once and parked between pictures)
//   each thread takes the next band nobody has taken, the helpers from the top of the picture
//     and the caller from the bottom (BandQueue), and makes it (Band::Make): each row compared
//     with the row above, then filtered (Up) and written at once as DEFLATE symbols of fixed
//     Huffman codes, literals and runs of the byte before, long stretches of literals copied
//     into stored blocks between them, the filtered bytes summed (Adler-32) as they go; the
//     band's piece ends on a byte boundary with an empty stored block, and gets its own
//     CRC-32
//   join the pieces into one zlib stream (the last band adds the final block), combining
//   their Adler-32 and CRC-32 sums (PutPng)
//
// PngBandWriter
//   each band of rows as it is given, on the thread that gives it, while it is still in the
//   core's cache: the rows written at once into blocks of fixed codes by the RowEncoder of the
//   part of the picture they belong to, the band's first row filtered against a copy of the
//   row above it; a part once whole is closed on a byte boundary with an empty stored block
//   (the last part with an empty last block instead) and its CRC-32 taken there; at the end
//   the parts' pieces are joined into the file, their sums combined
//
// A filtered page is mostly zeros: a row the same as the one above is all zeros after its
// filter byte, and so is most of a row of text, where only the letters' pixels differ from
// the row above. A row the same as the one above is therefore written without a look at its
// filtered bytes, as its filter byte and runs of zeros (the same codes for every such row);
// in the other rows the runs are found sixteen bytes at a time as the row is filtered
// (FilterRow), each run's Adler-32 is worked out at once from its length, and only the bytes
// that go out as literals are taken one at a time, except in stretches long enough to be
// copied as they are (a picture's colours, with few runs), whose sums are taken sixteen bytes
// at a time. The CRC-32 of the file's chunk of deflated rows is folded sixteen bytes at a time
// with carry-less multiplication where the processor has it. A page takes a fraction of the
// time a compressor that looks for matches would, for a somewhat larger file.
//
// Each row of the picture is read from memory once, by the thread whose band holds it: the
// comparison with the row above finds it in that core's cache, and so does the filter of a
// row that differs. The picture has just been drawn, so its last rows are likely still in the
// caller's cache; the caller starts there. A line of memory another core has read stays in
// that core's cache, and the next write there (the caller's next page, drawn into the same
// memory most likely) waits for each such line to be taken back: the threads are few.

#include "foundation/png_writer.h"

#include "foundation/crc32.h"
#include "foundation/parked_threads.h"

#include <zlib.h>


#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace qm {

namespace {

// [SECTION] Bands and threads

// Below this many rows a band isn't worth taking apart from its neighbours.
constexpr size_t kLeastRowsPerBand = 32;
// The most bands and threads: the bands are kept small enough for threads to share them out
// evenly, and the threads few enough that the memory they read costs the caller little (see
// above) and that waking them costs little beside the encoding.
constexpr size_t kMostBands = 64;
constexpr size_t kMostThreads = 4;

// [SECTION] Bits and codes

void PutBigEndian(unsigned char* to, std::uint32_t value)
{
    to[0] = (unsigned char)(value >> 24);
    to[1] = (unsigned char)(value >> 16);
    to[2] = (unsigned char)(value >> 8);
    to[3] = (unsigned char)value;
}

void PutBigEndian(std::string& out, std::uint32_t value)
{
    unsigned char bytes[4];
    PutBigEndian(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

// The fixed Huffman codes (RFC 1951, 3.2.6), bits reversed so that they go out least
// significant first: each literal's code, and each run length's whole match (length code,
// its extra bits and the distance code of distance 1) as one piece of up to 18 bits.
struct FixedCodes {
    std::uint16_t literal[256];
    std::uint8_t literalLength[256];
    std::uint32_t literalPiece[256]; // the code, and its length from bit 16 on
    std::uint16_t endOfBlock;
    std::uint32_t run[259]; // by run length, 3 to 258
    std::uint8_t runLength[259];

    static unsigned Reversed(unsigned value, int bits)
    {
        unsigned reversed = 0;
        for (int i = 0; i < bits; ++i)
            reversed |= ((value >> i) & 1u) << (bits - 1 - i);
        return reversed;
    }
    // The code of a literal/length symbol and its length in bits.
    static unsigned Symbol(unsigned symbol, int& bits)
    {
        if (symbol < 144) {
            bits = 8;
            return Reversed(0x30 + symbol, 8);
        }
        if (symbol < 256) {
            bits = 9;
            return Reversed(0x190 + symbol - 144, 9);
        }
        if (symbol < 280) {
            bits = 7;
            return Reversed(symbol - 256, 7);
        }
        bits = 8;
        return Reversed(0xC0 + symbol - 280, 8);
    }

    FixedCodes()
    {
        for (unsigned byte = 0; byte < 256; ++byte) {
            int bits = 0;
            literal[byte] = std::uint16_t(Symbol(byte, bits));
            literalLength[byte] = std::uint8_t(bits);
            literalPiece[byte] = literal[byte] | std::uint32_t(bits) << 16;
        }
        int bits = 0;
        endOfBlock = std::uint16_t(Symbol(256, bits));
        static constexpr unsigned short kBase[] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43,
            51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
        static constexpr unsigned char kExtra[] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4,
            4, 4, 5, 5, 5, 5, 0 };
        run[0] = run[1] = run[2] = 0;
        runLength[0] = runLength[1] = runLength[2] = 0;
        for (unsigned length = 3; length <= 258; ++length) {
            unsigned code = 28;
            while (kBase[code] > length)
                --code;
            std::uint32_t piece = Symbol(257 + code, bits);
            int used = bits;
            piece |= std::uint32_t(length - kBase[code]) << used;
            used += kExtra[code];
            used += 5; // distance code 0 (distance 1): five zero bits
            run[length] = piece;
            runLength[length] = std::uint8_t(used);
        }
    }
};

const FixedCodes& Codes()
{
    static const FixedCodes codes;
    return codes;
}

// The raw DEFLATE bits of a band, least significant first, into memory that the caller has
// made room in: at most 9 bits a byte put in, and eight bytes past the last one, which every
// Put writes (the bits held and zeros) so that it needn't look at how many it holds.
struct BitWriter {
    unsigned char* out = nullptr;
    std::uint64_t bits = 0;
    unsigned count = 0; // bits held, below 8 between calls

    void Put(std::uint64_t value, unsigned length) // length up to 56
    {
        bits |= std::uint64_t(value) << count;
        count += length;
        Store(out, bits);
        out += count / 8;
        bits >>= count & ~7u;
        count &= 7;
    }
    // Eight bytes, least significant first.
    static void Store(unsigned char* to, std::uint64_t word)
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        word = __builtin_bswap64(word);
#endif
        std::memcpy(to, &word, 8);
    }
    // Out to the next byte boundary with zero bits.
    void Flush()
    {
        if (count > 0)
            *out++ = (unsigned char)bits;
        bits = 0;
        count = 0;
    }
};

// [SECTION] Adler-32 by spans

// The Adler-32 sums of the filtered bytes as they go out, kept unreduced in 64 bits and
// reduced only before they could overflow: a byte adds to both, a run of n bytes of one value
// adds n times the value to `a` and to `b` what n single bytes would have.
struct Adler {
    static constexpr std::uint64_t kBase = 65521;
    // Bytes summed between two calls of Reduce at most, one at a time or in runs: `a` then
    // stays below 2^32 and `b` below 2^61 (after Reduce, `a` is below 2^31, `b` below 2^60).
    static constexpr size_t kMostBytes = size_t(1) << 16;
    std::uint64_t a = 1;
    std::uint64_t b = 0;

    void Byte(unsigned value)
    {
        a += value;
        b += a;
    }
    void Run(std::uint64_t value, std::uint64_t length)
    {
        if (length < (std::uint64_t(1) << 20)) {
            b += length * a + value * (length * (length + 1) / 2);
            a += value * length;
        } else {
            // A run of a very wide blank row: reduced as it goes.
            a %= kBase;
            b = (b % kBase + (length % kBase) * a + value * ((length * (length + 1) / 2) % kBase)) % kBase;
            a = (a + value * (length % kBase)) % kBase;
        }
        Reduce();
    }
    void Reduce()
    {
        if (a >= (std::uint64_t(1) << 31))
            a %= kBase;
        if (b >= (std::uint64_t(1) << 60))
            b %= kBase;
    }
    std::uint32_t Value() const { return std::uint32_t(((b % kBase) << 16) | (a % kBase)); }
};

// Adds `n` bytes to the unreduced sums `a` and `b` as n calls of Adler::Byte would (n at
// most Adler::kMostBytes): sixteen bytes at a time where the processor can, their sum and
// their sum weighted by how many bytes follow, which need no chain of additions byte by byte.
void AdlerSpan(const unsigned char* bytes, size_t n, std::uint64_t& a, std::uint64_t& b)
{
    size_t x = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
        const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
        __m128i sums = zero;     // of the chunks so far, in two 64-bit lanes
        __m128i before = zero;   // each chunk's sum of the chunks before it, added up
        __m128i weighted = zero; // each byte times 16 less its place in its chunk, in 32-bit lanes
        const size_t chunks = n / 16;
        for (size_t c = 0; c < chunks; ++c) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + c * 16));
            before = _mm_add_epi64(before, sums);
            sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLow));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh));
        }
        std::uint64_t s[2], p[2];
        std::uint32_t w[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s), sums);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), before);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), weighted);
        x = chunks * 16;
        // Each byte k of the chunks adds (x - k) times itself to b: 16 for each chunk after its
        // own, and 16 less its place in its own chunk.
        const std::uint64_t sum = s[0] + s[1];
        const std::uint64_t tail = 16 * (p[0] + p[1]) + std::uint64_t(w[0]) + w[1] + w[2] + w[3];
        b += std::uint64_t(x) * a + tail;
        a += sum;
    }
#endif
    for (; x < n; ++x) {
        a += bytes[x];
        b += a;
    }
}

// [SECTION] Rows

// Literals between two runs from this many on go out as a stored block: its header and the
// end of the block of fixed codes before it cost about six bytes, and a literal of fixed codes
// eight or nine bits, so that a stretch this long comes out a few bytes larger, and is copied
// instead of coded byte by byte: coding a literal takes several times the instructions of
// copying it and adding it to the sums.
constexpr size_t kStoredBytes = 16;

// The words of the mask of a row of `size` bytes after its filter byte: one more than its
// bytes need, left zero, so that a run's end and the starts of runs are found without a look
// at where the row ends.
inline size_t MaskWords(size_t size)
{
    return (size + 63) / 64 + 1;
}

// A row filtered: f[0] the filter byte, then the row's `size` bytes less those of the row
// above; and with it the mask (MaskWords(size) words) of the filtered bytes after f[0] that
// repeat the byte before them, bit x for byte x + 1 of f. Sixteen bytes at a time where the
// processor can, each compared with the sixteen before it as they are made.
#if defined(__x86_64__) || defined(__i386__)
// FilterRow's bytes [64, ...) in whole words of the mask, 32 bytes at a time: the byte before
// each is read again from the rows rather than shifted in. Returns where it stopped.
__attribute__((target("avx2"))) size_t FilterRowWide(const unsigned char* now, const unsigned char* above,
                                                     size_t size, unsigned char* d, std::uint64_t* repeats)
{
    size_t x = 64;
    for (; x + 64 <= size; x += 64) {
        std::uint64_t mask = 0;
        for (unsigned k = 0; k < 64; k += 32) {
            const __m256i these = _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(now + x + k)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x + k)));
            const __m256i before = _mm256_sub_epi8(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(now + x + k - 1)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x + k - 1)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x + k), these);
            mask |= std::uint64_t(std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(these, before)))) << k;
        }
        repeats[x / 64] = mask;
    }
    return x;
}

bool CanFilterWide()
{
    static const bool can = __builtin_cpu_supports("avx2");
    return can;
}
#endif

void FilterRow(unsigned filter, const unsigned char* now, const unsigned char* above, size_t size, unsigned char* f,
               std::uint64_t* repeats)
{
    f[0] = (unsigned char)filter;
    unsigned char* d = f + 1;
    std::fill(repeats, repeats + MaskWords(size), std::uint64_t(0));
    size_t x = 0;
#if defined(__SSE2__)
    __m128i last = _mm_slli_si128(_mm_cvtsi32_si128(int(filter)), 15); // the byte before: f[0]
    auto sixteen = [&](size_t at) {
        const __m128i these = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(now + at)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + at)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), these);
        const __m128i before = _mm_or_si128(_mm_slli_si128(these, 1), _mm_srli_si128(last, 15));
        last = these;
        return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(these, before))));
    };
    for (; x + 64 <= size; x += 64) {
        repeats[x / 64] = sixteen(x) | sixteen(x + 16) << 16 | sixteen(x + 32) << 32 | sixteen(x + 48) << 48;
#if defined(__x86_64__) || defined(__i386__)
        // The first word of the mask is made here (its first byte's byte before is f[0]), the
        // rest, wider, where the processor can.
        if (x == 0 && size >= 128 && CanFilterWide()) {
            x = FilterRowWide(now, above, size, d, repeats) - 64;
            last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x + 48));
        }
#endif
    }
    for (; x + 16 <= size; x += 16)
        repeats[x / 64] |= sixteen(x) << (x % 64);
#endif
    for (; x < size; ++x) {
        d[x] = (unsigned char)(now[x] - above[x]);
        repeats[x / 64] |= std::uint64_t(d[x] == f[x]) << (x % 64);
    }
}

// The least run a row that differs from the one above is written with: shorter repeats go out
// with the literals around them. A run of three would take 12 bits for what three literals take
// in 24 to 27, but each run cuts the literals around it in two, and each piece of a row (a
// stretch of literals, or a run) costs far more time to find and put than its bytes: in a row
// of text, the short repeats between the letters' pixels would make most of its pieces. From
// six on, a page's picture comes out a few per cent larger, in fewer, longer stretches of
// literals, more of them long enough to be copied as they are.
constexpr unsigned kLeastRun = 6;

// The encoder of one band's stream of filtered bytes: literals, and runs (matches at distance
// 1) wherever at least kLeastRun bytes repeat the byte before (a row the same as the one above
// is written with every run of three or more, as zlib's run-only matching does). Every row
// starts with its filter byte as a literal, so no run reaches back into the band before.
//
// A row that differs from the one above is filtered into a buffer, and with it a mask of the
// bytes that repeat the byte before (64 to a word, found 16 at a time where the processor can)
// shows where each run of kLeastRun or more starts and how long it is, so that the bytes
// between go out as literals in a loop that has nothing to decide, or, from kStoredBytes on,
// are copied into a stored block.
struct RowEncoder {
    const FixedCodes& codes = Codes();
    BitWriter w;
    Adler adler;
    std::vector<unsigned char> filtered; // the row being put, filtered
    std::vector<std::uint64_t> repeats;  // its mask (FilterRow)
    // Bit i of word j: bytes 64 j + i to 64 j + i + kLeastRun - 1 of the row all repeat the
    // byte before (after the filter byte), so that a run starts there.
    std::vector<std::uint64_t> starts;
    // The codes of a row the same as the one above, of sameRowSize bytes (SameRow).
    std::vector<std::pair<std::uint64_t, unsigned>> sameRow;
    size_t sameRowSize = 0;

    void Literal(unsigned byte)
    {
        w.Put(codes.literal[byte], codes.literalLength[byte]);
        adler.Byte(byte);
    }
    // `count` more copies of `byte`, the byte before (any count): runs of up to 258, literals
    // for what a run can't take.
    void Repeat(unsigned byte, size_t count)
    {
        adler.Run(byte, count);
        while (count > 258) {
            // A remainder of 1 or 2 after a full run is kept long enough for one more.
            const size_t length = count - 258 < 3 ? count - 3 : 258;
            w.Put(codes.run[length], codes.runLength[length]);
            count -= length;
        }
        if (count >= 3) {
            w.Put(codes.run[count], codes.runLength[count]);
            return;
        }
        for (; count > 0; --count)
            w.Put(codes.literal[byte], codes.literalLength[byte]);
    }

    // A row the same as the one above: the filter byte and zeros, whose codes are the same
    // for every such row of the picture, made once and put in pieces of up to 56 bits.
    void SameRow(size_t size)
    {
        if (sameRowSize != size) {
            sameRowSize = size;
            sameRow.clear();
            std::uint64_t piece = 0;
            unsigned length = 0;
            auto add = [&](std::uint32_t code, unsigned bits) {
                if (length + bits > 56) {
                    sameRow.emplace_back(piece, length);
                    piece = 0;
                    length = 0;
                }
                piece |= std::uint64_t(code) << length;
                length += bits;
            };
            add(codes.literal[2], codes.literalLength[2]);
            add(codes.literal[0], codes.literalLength[0]);
            for (size_t count = size - 1; count > 0;) {
                if (count < 3) {
                    add(codes.literal[0], codes.literalLength[0]);
                    --count;
                    continue;
                }
                // A remainder of 1 or 2 after a full run is kept long enough for one more.
                const size_t run = count <= 258 ? count : count - 258 < 3 ? count - 3 : 258;
                add(codes.run[run], codes.runLength[run]);
                count -= run;
            }
            sameRow.emplace_back(piece, length);
        }
        for (const auto& [piece, length] : sameRow)
            w.Put(piece, length);
        adler.Byte(2);
        adler.Byte(0);
        adler.Run(0, size - 1);
        adler.Reduce();
    }

    // A row of `size` bytes, `now`, filtered by `filter` (0 or 2) against `above`.
    void Row(unsigned filter, const unsigned char* now, const unsigned char* above, size_t size)
    {
        const size_t words = MaskWords(size) - 1;
        filtered.resize(size + 1);
        repeats.resize(words + 1);
        const unsigned char* f = filtered.data();
        FilterRow(filter, now, above, size, filtered.data(), repeats.data());
        // Where runs of kLeastRun or more may start, found once for the row, and a start past
        // its end that ends every search.
        starts.resize(words + 1);
        for (size_t j = 0; j < words; ++j) {
            const std::uint64_t e = repeats[j];
            const std::uint64_t next = repeats[j + 1];
            std::uint64_t start = e;
            for (unsigned k = 1; k < kLeastRun; ++k)
                start &= (e >> k) | (next << (64 - k));
            starts[j] = start;
        }
        starts[words] = 1;
        Literal(f[0]);
        for (size_t from = 0; from < size; from += Adler::kMostBytes)
            Walk(f, from, std::min(size, from + Adler::kMostBytes));
    }

private:
    // Bytes [from, end) of d as literals and runs, with the writer's and the sums' state in
    // locals: the writer's stores are of bytes, which might be any object as far as the
    // compiler knows, so it would otherwise load the state again after every one. A run is
    // cut off at `end` (the rest of it starts the next piece), and at most Adler::kMostBytes
    // bytes go between two reductions of the sums.
    void Walk(const unsigned char* f, size_t from, size_t end)
    {
        const unsigned char* d = f + 1;
        const std::uint32_t* literal = codes.literalPiece;
        unsigned char* out = w.out;
        std::uint64_t bits = w.bits;
        unsigned held = w.count;
        std::uint64_t a = adler.a;
        std::uint64_t b = adler.b;
        auto put = [&](std::uint32_t code, unsigned length) {
            bits |= std::uint64_t(code) << held;
            held += length;
            BitWriter::Store(out, bits);
            out += held / 8;
            bits >>= held & ~7u;
            held &= 7;
        };
        size_t at = from;
        for (;;) {
            const size_t start = std::min(NextRunStart(at), end);
            if (start - at >= kStoredBytes) {
                // A long stretch of literals: closed into a stored block and copied as it is,
                // between two blocks of fixed codes.
                put(0, 7 + 3); // the end of the block of fixed codes; a stored block, not the last
                out += (held + 7) / 8;
                bits = 0;
                held = 0;
                const size_t count = std::min<size_t>(start - at, 0xFFFF);
                out[0] = (unsigned char)count;
                out[1] = (unsigned char)(count >> 8);
                out[2] = (unsigned char)~count;
                out[3] = (unsigned char)(~count >> 8);
                std::memcpy(out + 4, d + at, count);
                out += 4 + count;
                AdlerSpan(d + at, count, a, b);
                put(2, 3); // a block of fixed codes, not the last
                at += count;
                if (at < start)
                    continue; // the rest of a stretch longer than a stored block takes
            } else {
                // The literals before the run. Six of at most 9 bits each fit beside the 7
                // bits held, and go out in one store.
                size_t i = at;
                for (; i + 6 <= start; i += 6) {
                    for (size_t k = 0; k < 6; ++k) {
                        const unsigned byte = d[i + k];
                        const std::uint32_t code = literal[byte];
                        bits |= std::uint64_t(code & 0xFFFF) << held;
                        held += code >> 16;
                        a += byte;
                        b += a;
                    }
                    BitWriter::Store(out, bits);
                    out += held / 8;
                    bits >>= held & ~7u;
                    held &= 7;
                }
                for (; i < start; ++i) {
                    const unsigned byte = d[i];
                    const std::uint32_t code = literal[byte];
                    put(code & 0xFFFF, code >> 16);
                    a += byte;
                    b += a;
                }
            }
            if (start >= end)
                break;
            std::uint64_t length = std::min<std::uint64_t>(RunLength(start), end - start);
            const unsigned byte = f[start]; // d[start - 1], or the filter byte
            b += length * a + byte * (length * (length + 1) / 2);
            a += byte * length;
            at = start + size_t(length);
            while (length > 258) {
                // A remainder of 1 or 2 after a full run is kept long enough for one more.
                const size_t piece = length - 258 < 3 ? size_t(length - 3) : 258;
                put(codes.run[piece], codes.runLength[piece]);
                length -= piece;
            }
            if (length >= 3) {
                put(codes.run[length], codes.runLength[length]);
                continue;
            }
            // A run cut short by `end`.
            for (; length > 0; --length)
                put(codes.literal[byte], codes.literalLength[byte]);
        }
        w.out = out;
        w.bits = bits;
        w.count = held;
        adler.a = a;
        adler.b = b;
        adler.Reduce();
    }

    // Where the next run of kLeastRun or more starts, from `at` on; words x 64 when none does.
    size_t NextRunStart(size_t at) const
    {
        size_t j = at / 64;
        std::uint64_t found = starts[j] & (~std::uint64_t(0) << (at % 64));
        while (found == 0)
            found = starts[++j];
        return j * 64 + size_t(__builtin_ctzll(found));
    }
    // How many bytes from `start` on repeat the byte before (the mask ends with a zero word).
    size_t RunLength(size_t start) const
    {
        size_t j = start / 64;
        unsigned bit = unsigned(start % 64);
        size_t length = 0;
        for (;;) {
            const std::uint64_t ends = ~(repeats[j] >> bit); // ones where the run has ended
            const unsigned valid = 64 - bit;
            const unsigned ones = ends == 0 ? 64 : unsigned(__builtin_ctzll(ends));
            if (ones < valid)
                return length + ones;
            length += valid;
            ++j;
            bit = 0;
        }
    }
};

// The room of a band's symbols, kept from one picture for the next. The threads write the
// symbols; were the memory given back, the caller would soon write other things there (the
// next page's drawing, most likely) and wait on each line while it is taken back from the
// core that wrote it. Kept, it is only ever written by the threads.
struct KeptRoom {
    std::unique_ptr<unsigned char[]> bytes;
    size_t capacity = 0;
};

// The kept rooms, for one picture at a time: a picture made while another is being made
// makes its own.
struct KeptRooms {
    std::mutex inUse;
    std::vector<KeptRoom> rooms;

    static KeptRooms& Get()
    {
        static KeptRooms kept;
        return kept;
    }
};

// One band of rows: filtered (PNG filter 2, "Up", the picture's first row unfiltered) and
// written as one block of fixed Huffman codes, followed by an empty stored block so that the
// next band's piece starts on a byte boundary.
struct Band {
    size_t first = 0;  // rows [first, end)
    size_t end = 0;
    bool last = false; // the band that ends the stream
    std::unique_ptr<unsigned char[]> deflated;
    size_t capacity = 0; // bytes of `deflated`
    size_t size = 0;   // bytes of `deflated` used
    std::uint32_t adler = 1; // of the band's filtered bytes
    size_t length = 0; // how many filtered bytes
    std::uint32_t crc = 0; // of `deflated`

    // Room for the symbols: the room kept from the picture before when there is enough, else a
    // guess, made on the caller's thread; then more before a row that might not fit (RowRoom).
    // The guess is kept small: the whole of a page's room at the most it could take would be
    // more than the page's pixels again, and memory taken and given back picture after picture
    // is memory the system has to clear again each time.
    void MakeRoom(size_t stride, KeptRoom* kept)
    {
        length = (end - first) * (stride + 1);
        const size_t guess = length / 16 + RowRoom(stride) * 2;
        if (kept && kept->capacity >= guess) {
            deflated = std::move(kept->bytes);
            capacity = kept->capacity;
            return;
        }
        capacity = guess;
        deflated.reset(new unsigned char[capacity]);
    }
    // At most a literal of 9 bits for every byte, or a stored block of kStoredBytes or more
    // and its seven bytes of header and ends, then the least run (two bytes): 25 bytes for
    // 22 at the most, within half as much again; a little over for the blocks' headers and ends.
    static size_t RowRoom(size_t stride) { return (stride + 1) / 4 * 6 + 64; }
    void EnsureRoom(BitWriter& w, size_t room)
    {
        const size_t used = size_t(w.out - deflated.get());
        if (capacity - used >= room)
            return;
        capacity = std::max(capacity * 2, used + room);
        std::unique_ptr<unsigned char[]> more(new unsigned char[capacity]);
        std::memcpy(more.get(), deflated.get(), used);
        deflated = std::move(more);
        w.out = deflated.get() + used;
    }

    // The band's symbols, on any thread: `rows` the band's first row, `top` the row above it
    // (null for the picture's first row, which goes out unfiltered).
    void Make(const unsigned char* rows, const unsigned char* top, size_t stride, const unsigned char* zeros)
    {
        RowEncoder encoder;
        encoder.w.out = deflated.get();
        encoder.w.Put(0, 1); // not the last block
        encoder.w.Put(1, 2); // fixed Huffman codes
        const size_t rowRoom = RowRoom(stride);
        for (size_t y = 0; y < end - first; ++y) {
            EnsureRoom(encoder.w, rowRoom);
            const unsigned char* now = rows + y * stride;
            if (y == 0 && !top) {
                encoder.Row(0, now, zeros, stride);
                continue;
            }
            // The row above was read a moment ago (the band's first row aside): both are in
            // this core's cache, and a row that differs is read again from there to filter it.
            const unsigned char* above = y == 0 ? top : now - stride;
            if (std::memcmp(now, above, stride) == 0) {
                encoder.SameRow(stride);
                continue;
            }
            encoder.Row(2, now, above, stride);
        }
        BitWriter& w = encoder.w;
        w.Put(Codes().endOfBlock, 7);
        // An empty stored block: what follows starts on a byte boundary.
        w.Put(0, 3); // not the last block, stored
        w.Flush();
        std::memcpy(w.out, "\x00\x00\xff\xff", 4);
        w.out += 4;
        // The last band ends the stream with an empty last block of fixed codes.
        if (last) {
            w.Put(1, 1);
            w.Put(1, 2);
            w.Put(Codes().endOfBlock, 7);
            w.Flush();
        }
        size = size_t(w.out - deflated.get());
        adler = encoder.adler.Value();
        crc = Crc32(std::string_view(reinterpret_cast<const char*>(deflated.get()), size));
    }
};

// The bands of one picture. The helpers take the bands nobody has taken yet from the top of
// the picture down, and the caller takes them from the bottom up: the rows drawn last, which
// are the likeliest still to be in the caller's own cache. The caller then waits until every
// band taken is made. A helper that comes late finds no band left and touches nothing else,
// so the caller's pixels are only read while the caller waits; the queue itself lives on until
// the last helper lets it go.
struct BandQueue final : ParkedThreads::Job {
    std::vector<Band> bands;
    const unsigned char* pixels = nullptr;
    size_t stride = 0;
    std::vector<unsigned char> zeros; // the row above the first: filter 0 is the row as it is
    // The bands nobody has taken: [top, bottom), top in the high half and bottom in the low.
    std::atomic<std::uint64_t> untaken { 0 };
    std::atomic<size_t> made { 0 }; // bands made
    std::mutex mutex;
    std::condition_variable allMade;

    void Open()
    {
        untaken = std::uint64_t(bands.size());
    }

    /// Makes bands until none is left: the top one for a helper, the bottom one for the caller.
    void Work(bool caller)
    {
        for (;;) {
            std::uint64_t range = untaken;
            size_t i = 0;
            for (;;) {
                const std::uint64_t top = range >> 32;
                const std::uint64_t bottom = range & 0xFFFFFFFFu;
                if (top >= bottom)
                    return;
                i = size_t(caller ? bottom - 1 : top);
                const std::uint64_t rest = caller ? (top << 32 | (bottom - 1)) : ((top + 1) << 32 | bottom);
                if (untaken.compare_exchange_weak(range, rest))
                    break;
            }
            const unsigned char* rows = pixels + bands[i].first * stride;
            bands[i].Make(rows, bands[i].first == 0 ? nullptr : rows - stride, stride, zeros.data());
            if (++made == bands.size()) {
                std::lock_guard<std::mutex> guard(mutex);
                allMade.notify_all();
            }
        }
    }
    void WaitUntilMade()
    {
        std::unique_lock<std::mutex> guard(mutex);
        allMade.wait(guard, [this] { return made == bands.size(); });
    }
    void Work() override { Work(false); }
};

// The helper threads, started when the first picture is made and parked between pictures.
ParkedThreads& Helpers()
{
    static ParkedThreads helpers(kMostThreads);
    return helpers;
}

// [SECTION] The file

void PutChunk(std::string& out, const char* kind, std::string_view data)
{
    PutBigEndian(out, std::uint32_t(data.size()));
    const size_t start = out.size();
    out.append(kind, 4);
    out.append(data);
    PutBigEndian(out, Crc32(std::string_view(out).substr(start)));
}

// The file of the bands' pieces, made in order from the top.
void PutPng(int width, int height, const std::vector<Band>& bands, std::string& png)
{
    // The IDAT chunk: the zlib header (deflate, 32 KB window, fastest), the pieces, the sum.
    size_t streamSize = 2 + 4;
    for (const Band& band : bands)
        streamSize += band.size;
    std::string header;
    PutBigEndian(header, std::uint32_t(width));
    PutBigEndian(header, std::uint32_t(height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, adaptive filters, no interlace
    png.reserve(8 + 25 + 12 + streamSize + 12);
    png.append("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", header);

    PutBigEndian(png, std::uint32_t(streamSize));
    const size_t start = png.size();
    png.append("IDAT\x78\x01", 6);
    std::uint32_t crc = Crc32(std::string_view(png).substr(start));
    uLong adler = adler32(0, nullptr, 0);
    for (const Band& band : bands) {
        png.append(reinterpret_cast<const char*>(band.deflated.get()), band.size);
        crc = std::uint32_t(crc32_combine(crc, band.crc, z_off_t(band.size)));
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
    }
    unsigned char sum[4];
    PutBigEndian(sum, std::uint32_t(adler));
    png.append(reinterpret_cast<const char*>(sum), 4);
    crc = Crc32Update(crc, std::string_view(reinterpret_cast<const char*>(sum), 4));
    PutBigEndian(png, crc);
    PutChunk(png, "IEND", {});
}

// The zlib stream is one IDAT chunk, whose length must fit in 31 bits.
bool Fits(int width, int height)
{
    return width >= 1 && height >= 1 && size_t(height) * (size_t(width) * 3 + 1) / 8 * 9 <= 0x7FFF0000u;
}

}

bool WritePngRgb(int width, int height, std::string_view pixels, std::string& png)
{
    png.clear();
    if (!Fits(width, height) || pixels.size() != size_t(width) * size_t(height) * 3)
        return false;
    const size_t stride = size_t(width) * 3;
    const size_t rows = size_t(height);
    auto queue = std::make_shared<BandQueue>();
    queue->pixels = reinterpret_cast<const unsigned char*>(pixels.data());
    queue->stride = stride;
    queue->zeros.assign(stride, 0);
    const size_t count = std::clamp<size_t>(rows / kLeastRowsPerBand, 1, kMostBands);
    std::vector<Band>& bands = queue->bands;
    bands.resize(count);
    KeptRooms& kept = KeptRooms::Get();
    std::unique_lock<std::mutex> keeping(kept.inUse, std::try_to_lock);
    if (keeping && kept.rooms.size() < count)
        kept.rooms.resize(count);
    for (size_t i = 0; i < count; ++i) {
        bands[i].first = rows * i / count;
        bands[i].end = rows * (i + 1) / count;
        bands[i].last = i + 1 == count;
        bands[i].MakeRoom(stride, keeping ? &kept.rooms[i] : nullptr);
    }
    queue->Open();
    ParkedThreads* helpers = count > 1 ? &Helpers() : nullptr;
    if (helpers)
        helpers->Offer(queue);
    queue->Work(true);
    queue->WaitUntilMade();
    if (helpers)
        helpers->Done(queue);

    PutPng(width, height, bands, png);
    if (keeping) {
        for (size_t i = 0; i < count; ++i)
            kept.rooms[i] = { std::move(bands[i].deflated), bands[i].capacity };
    }
    return true;
}

// The picture's rows go out as they come into blocks of fixed Huffman codes, one stream piece
// for each part of the picture, the sums kept as they go: nothing of a band is kept once it is
// written, and each part is made in one pass. A part other than the last ends on a byte
// boundary with an empty stored block, so that the parts' pieces join end to end into one
// stream; its sums are its own, and the file's are combined from them.
struct PngBandWriter::Making {
    struct Part {
        size_t first = 0; // rows [first, end) of the picture
        size_t end = 0;
        size_t given = 0; // rows given so far
        RowEncoder encoder;
        std::unique_ptr<unsigned char[]> out; // the deflated rows
        size_t capacity = 0;
        size_t size = 0;                      // bytes of `out`, once the part is whole
        std::uint32_t crc = 0;                // of those bytes
        std::vector<unsigned char> above;     // the last row given

        // Room for `room` more bytes of symbols (and the eight past them that a Put writes).
        void EnsureRoom(size_t room)
        {
            const size_t used = size_t(encoder.w.out - out.get());
            if (capacity - used >= room)
                return;
            capacity = std::max(capacity * 2, used + room);
            std::unique_ptr<unsigned char[]> more(new unsigned char[capacity]);
            std::memcpy(more.get(), out.get(), used);
            out = std::move(more);
            encoder.w.out = out.get() + used;
        }
    };

    int width = 0;
    int height = 0;
    size_t stride = 0;
    std::vector<Part> parts;

    // Whether every part has all its rows; the bytes of their pieces go to `deflated`.
    bool Whole(size_t& deflated) const
    {
        deflated = 0;
        for (const Part& part : parts) {
            if (part.given != part.end - part.first)
                return false;
            deflated += part.size;
        }
        return true;
    }
    // The parts' pieces appended to `out`, the CRC-32 `crc` (if any) carried over them, and the
    // stream's Adler-32, combined from the parts' own.
    std::uint32_t AppendParts(std::string& out, std::uint32_t* crc) const
    {
        uLong adler = adler32(0, nullptr, 0);
        for (const Part& part : parts) {
            out.append(reinterpret_cast<const char*>(part.out.get()), part.size);
            if (crc)
                *crc = std::uint32_t(crc32_combine(*crc, part.crc, z_off_t(part.size)));
            if (parts.size() == 1)
                adler = part.encoder.adler.Value();
            else
                adler = adler32_combine(adler, part.encoder.adler.Value(), z_off_t((part.end - part.first) * (stride + 1)));
        }
        return std::uint32_t(adler);
    }
};

PngBandWriter::PngBandWriter(int width, int height, int partRows)
{
    if (!Fits(width, height) || partRows < 0)
        return;
    making = std::make_unique<Making>();
    Making& m = *making;
    m.width = width;
    m.height = height;
    m.stride = size_t(width) * 3;
    const size_t rows = partRows == 0 ? size_t(height) : size_t(partRows);
    m.parts.resize((size_t(height) + rows - 1) / rows);
    for (size_t i = 0; i < m.parts.size(); ++i) {
        Making::Part& part = m.parts[i];
        part.first = i * rows;
        part.end = std::min(size_t(height), part.first + rows);
    }
}

PngBandWriter::~PngBandWriter() = default;

int PngBandWriter::Parts() const
{
    return making ? int(making->parts.size()) : 0;
}

int PngBandWriter::PartRow(int part) const
{
    if (!making || part < 0 || size_t(part) >= making->parts.size())
        return making ? making->height : 0;
    return int(making->parts[size_t(part)].first);
}

bool PngBandWriter::AddRows(const unsigned char* rows, int count, const bool* same)
{
    if (!making)
        return false;
    // The part the next row belongs to: the first not yet whole.
    size_t part = 0;
    while (part < making->parts.size() && making->parts[part].given == making->parts[part].end - making->parts[part].first)
        ++part;
    if (!rows || count < 1 || part == making->parts.size())
        return false;
    // Rows across parts' edges: each part its share, the row above the next part's first the
    // last row of the share before.
    size_t left = 0;
    for (size_t p = part; p < making->parts.size(); ++p)
        left += making->parts[p].end - making->parts[p].first - making->parts[p].given;
    if (size_t(count) > left)
        return false;
    const size_t stride = making->stride;
    size_t done = 0;
    while (done < size_t(count)) {
        const Making::Part& now = making->parts[part];
        const size_t share = std::min(size_t(count) - done, now.end - now.first - now.given);
        const unsigned char* above = part > 0 && now.given == 0 ? making->parts[part - 1].above.data() : nullptr;
        if (!AddPartRows(int(part), above, rows + done * stride, int(share), same ? same + done : nullptr))
            return false;
        done += share;
        ++part;
    }
    return true;
}

bool PngBandWriter::AddPartRows(int index, const unsigned char* rowAbove, const unsigned char* rows, int count,
                                const bool* same)
{
    if (!making || index < 0 || size_t(index) >= making->parts.size())
        return false;
    Making::Part& m = making->parts[size_t(index)];
    if (!rows || count < 1 || size_t(count) > m.end - m.first - m.given || (m.given == 0 && index > 0 && !rowAbove))
        return false;
    const size_t stride = making->stride;
    const size_t rowRoom = Band::RowRoom(stride);
    if (m.given == 0) {
        // A page filters mostly to zeros: a sixteenth of its filtered bytes is room enough for
        // most, and the room grows before a row that might not fit.
        m.capacity = (m.end - m.first) * (stride + 1) / 16 + rowRoom * 2;
        m.out.reset(new unsigned char[m.capacity]);
        m.encoder.w.out = m.out.get();
        m.encoder.w.Put(0, 1); // not the last block: an empty one ends the part
        m.encoder.w.Put(1, 2); // fixed Huffman codes
        // The row above the first: zeros for the picture's first row (filter 0 is the row as
        // it is), else the row the caller gives.
        if (index == 0)
            m.above.assign(stride, 0);
        else
            m.above.assign(rowAbove, rowAbove + stride);
    }
    // The row above each row, as read: the last row of the band before for the band's first;
    // a row marked the same as the one above isn't read, and the row after it is compared with
    // and filtered against the row it is the same as.
    const unsigned char* above = m.above.data();
    for (size_t y = 0; y < size_t(count); ++y) {
        m.EnsureRoom(rowRoom);
        const unsigned char* now = rows + y * stride;
        // The picture's first row goes out as it is.
        if (m.first + m.given + y == 0) {
            m.encoder.Row(0, now, above, stride);
            above = now;
            continue;
        }
        if (same && same[y]) {
            m.encoder.SameRow(stride);
            continue;
        }
        if (std::memcmp(now, above, stride) == 0)
            m.encoder.SameRow(stride);
        else
            m.encoder.Row(2, now, above, stride);
        above = now;
    }
    // The row above the next band's first: the band's last row, or the row it is the same as.
    if (above != m.above.data())
        std::memcpy(m.above.data(), above, stride);
    m.given += size_t(count);
    if (m.given < m.end - m.first)
        return true;

    // The part is whole: its piece is ended and summed here, while it is in this core's cache.
    m.EnsureRoom(16);
    BitWriter& w = m.encoder.w;
    w.Put(Codes().endOfBlock, 7);
    if (size_t(index) + 1 < making->parts.size()) {
        // An empty stored block: the next part's piece starts on a byte boundary.
        w.Put(0, 3);
        w.Flush();
        std::memcpy(w.out, "\x00\x00\xff\xff", 4);
        w.out += 4;
    } else {
        w.Put(1, 1); // the last block, empty, of fixed codes
        w.Put(1, 2);
        w.Put(Codes().endOfBlock, 7);
        w.Flush();
    }
    m.size = size_t(w.out - m.out.get());
    m.crc = Crc32(std::string_view(reinterpret_cast<const char*>(m.out.get()), m.size));
    return true;
}

PngBandWriter::Making* PngBandWriter::Whole(size_t& deflated)
{
    deflated = 0;
    if (making && !making->Whole(deflated))
        making.reset();
    return making.get();
}

bool PngBandWriter::Finish(std::string& png)
{
    png.clear();
    size_t deflated = 0;
    Making* whole = Whole(deflated);
    if (!whole)
        return false;
    Making& m = *whole;

    std::string header;
    PutBigEndian(header, std::uint32_t(m.width));
    PutBigEndian(header, std::uint32_t(m.height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, adaptive filters, no interlace
    png.reserve(8 + 25 + 12 + 2 + deflated + 4 + 12);
    png.append("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", header);
    // The IDAT chunk: the zlib header (deflate, 32 KB window, fastest), the parts' pieces, the
    // sum; the chunk's CRC-32 and the stream's Adler-32 combined from the parts' own.
    PutBigEndian(png, std::uint32_t(2 + deflated + 4));
    const size_t start = png.size();
    png.append("IDAT\x78\x01", 6);
    std::uint32_t crc = Crc32(std::string_view(png).substr(start));
    unsigned char sum[4];
    PutBigEndian(sum, m.AppendParts(png, &crc));
    png.append(reinterpret_cast<const char*>(sum), 4);
    crc = Crc32Update(crc, std::string_view(reinterpret_cast<const char*>(sum), 4));
    PutBigEndian(png, crc);
    PutChunk(png, "IEND", {});
    making.reset();
    return true;
}

bool PngBandWriter::FinishStream(std::string& zlib)
{
    zlib.clear();
    size_t deflated = 0;
    Making* whole = Whole(deflated);
    if (!whole)
        return false;
    Making& m = *whole;
    // The zlib header (deflate, 32 KB window, fastest), the parts' pieces, the sum.
    zlib.reserve(2 + deflated + 4);
    zlib.append("\x78\x01", 2);
    PutBigEndian(zlib, m.AppendParts(zlib, nullptr));
    making.reset();
    return true;
}

}
