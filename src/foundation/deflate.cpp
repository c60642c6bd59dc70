// Raw DEFLATE and zlib streams, coded by zlib (inflate and deflate), and a walk through a raw
// stream that decides whether it is sound and how long it decodes without writing anything
// (CheckRawDeflate), for the decoders that must know a stream is sound before handing it to
// stb's inflater, which takes the distance codes 30 and 31 as a distance of 0, accepts
// incomplete codes and the length symbols 286 and 287, and reads whatever a stream gives
// within its buffer. The walk refuses all that as zlib does (fuzz/inflate_zlib_fuzz.cpp).
//
// InflateRaw decodes with zlib in one pass into a buffer bounded by the stated size (or the
// most allowed), so a forged stream can't choose a large allocation.

#include "foundation/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace qm {

namespace {

constexpr std::uint64_t kMaxDeflateRatio = 1032;

// zlib's fastest level: PDF pages and archives are mostly runs that it finds as well as
// the slower levels do, at a fraction of their time.
constexpr int kDeflateLevel = 1;

// What the length symbols 257 to 285 and the distance codes 0 to 29 stand for.
constexpr std::uint16_t kLengthBase[29]
    = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
constexpr std::uint8_t kLengthExtra[29] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
constexpr std::uint16_t kDistanceBase[30] = { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769,
    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
constexpr std::uint8_t kDistanceExtra[30]
    = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };

// The order in which a dynamic block gives the code-length code's lengths.
constexpr std::uint8_t kCodeLengthOrder[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };

constexpr unsigned kMaxCodeLength = 15;
constexpr unsigned kMaxLiteralCodes = 286;
constexpr unsigned kMaxDistanceCodes = 30;

// The stream's bits, least significant first, through a 64-bit buffer. Bits above
// `m_count` are either zero or the stream's own next bits, never anything else.
class BitReader {
public:
    explicit BitReader(std::string_view data)
        : m_data(data)
    {
    }

    // Tops the buffer up to at least 56 bits, or with all that is left of the input.
    void Fill()
    {
        if constexpr (std::endian::native == std::endian::little) {
            if (m_data.size() - m_position >= 8) {
                std::uint64_t word;
                std::memcpy(&word, m_data.data() + m_position, 8);
                m_bits |= word << m_count;
                m_position += (63 - m_count) >> 3;
                m_count |= 56;
                return;
            }
        }
        while (m_count <= 56 && m_position < m_data.size())
            Add();
    }

    // The next `count` (at most 32) bits as a number; false when the input ends first.
    bool Take(unsigned count, std::uint32_t& value)
    {
        while (m_count < count) {
            if (m_position == m_data.size())
                return false;
            Add();
        }
        value = static_cast<std::uint32_t>(m_bits & ((std::uint64_t(1) << count) - 1));
        Drop(count);
        return true;
    }

    std::uint64_t Peek() const { return m_bits; }
    unsigned Available() const { return m_count; }
    void Drop(unsigned count)
    {
        m_bits >>= count;
        m_count -= count;
    }

    // For a stored block: skips to the next whole byte and gives back the whole bytes the
    // buffer holds, so that bytes are read straight from the input.
    void AlignToByte()
    {
        Drop(m_count & 7);
        m_position -= m_count / 8;
        m_bits = 0;
        m_count = 0;
    }

    // The next `count` whole bytes after AlignToByte; false when the input ends first.
    bool TakeBytes(std::size_t count, std::string_view& bytes)
    {
        if (m_data.size() - m_position < count)
            return false;
        bytes = m_data.substr(m_position, count);
        m_position += count;
        return true;
    }

private:
    void Add()
    {
        m_bits |= std::uint64_t(static_cast<unsigned char>(m_data[m_position++])) << m_count;
        m_count += 8;
    }

    std::string_view m_data;
    std::size_t m_position = 0;
    std::uint64_t m_bits = 0;
    unsigned m_count = 0;
};

enum class CodeKind { CodeLengths, Literals, Distances };

// A canonical Huffman code: codes of up to kTableBits bits are found in one look-up by the
// bits as read; longer ones are decoded a bit at a time from the counts of each length.
class HuffmanCode {
public:
    // Builds the code for `lengths` (0 for a symbol without a code) as zlib accepts it: false
    // for an over-subscribed set, and for an incomplete one unless it is a literal/length or
    // distance code whose codes are all one bit long (a lone code, its other half unused).
    // An empty set is accepted for distances, and then every code read is no code.
    [[nodiscard]] bool Build(const std::uint8_t* lengths, unsigned count, CodeKind kind)
    {
        std::uint16_t counts[kMaxCodeLength + 1] = {};
        for (unsigned symbol = 0; symbol < count; ++symbol)
            ++counts[lengths[symbol]];
        counts[0] = 0;
        int left = 1;
        unsigned longest = 0;
        for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
            left = (left << 1) - counts[length];
            if (left < 0)
                return false;
            if (counts[length])
                longest = length;
        }
        if (longest == 0 && kind != CodeKind::Distances)
            return false;
        if (left > 0 && longest > 0 && (kind == CodeKind::CodeLengths || longest != 1))
            return false;

        std::uint16_t offsets[kMaxCodeLength + 2] = {};
        for (unsigned length = 1; length <= kMaxCodeLength; ++length)
            offsets[length + 1] = static_cast<std::uint16_t>(offsets[length] + counts[length]);
        std::memcpy(m_counts, counts, sizeof m_counts);
        m_longest = longest;
        std::memset(m_table, 0, sizeof m_table);
        std::uint32_t next[kMaxCodeLength + 1] = {};
        std::uint32_t code = 0;
        for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
            code = (code + counts[length - 1]) << 1;
            next[length] = code;
        }
        for (unsigned symbol = 0; symbol < count; ++symbol) {
            const unsigned length = lengths[symbol];
            if (!length)
                continue;
            m_symbols[offsets[length]++] = static_cast<std::uint16_t>(symbol);
            const std::uint32_t value = next[length]++;
            if (length > kTableBits)
                continue;
            // The table is indexed by bits as they arrive, first bit lowest: the code reversed.
            std::uint32_t reversed = 0;
            for (unsigned bit = 0; bit < length; ++bit)
                reversed |= ((value >> bit) & 1) << (length - 1 - bit);
            for (std::uint32_t index = reversed; index < (1u << kTableBits); index += 1u << length)
                m_table[index] = static_cast<std::uint16_t>((length << 9) | symbol);
        }
        return true;
    }

    static constexpr int kNoCode = -1;
    static constexpr int kEnded = -2;

    // The next symbol; kNoCode for a bit pattern that is no code (known as soon as no longer
    // code could match), kEnded when the input ends within a code.
    int Decode(BitReader& in) const
    {
        in.Fill();
        const std::uint64_t bits = in.Peek();
        if (const unsigned entry = m_table[bits & ((1u << kTableBits) - 1)]) {
            const unsigned length = entry >> 9;
            if (length > in.Available())
                return kEnded;
            in.Drop(length);
            return static_cast<int>(entry & 511);
        }
        // Longer than the table, or no code: canonical decoding, first bit the code's highest.
        int code = 0;
        int first = 0;
        int index = 0;
        for (unsigned length = 1; length <= m_longest; ++length) {
            if (length > in.Available())
                return kEnded;
            code |= static_cast<int>((bits >> (length - 1)) & 1);
            const int count = m_counts[length];
            if (code - first < count) {
                in.Drop(length);
                return m_symbols[index + code - first];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return kNoCode;
    }

private:
    static constexpr unsigned kTableBits = 10;
    std::uint16_t m_table[1u << kTableBits]; // (length << 9) | symbol; 0 when not in the table
    std::uint16_t m_counts[kMaxCodeLength + 1];
    unsigned m_longest = 0;
    std::uint16_t m_symbols[288]; // in the order of their codes
};

struct FixedCodes {
    HuffmanCode literals;
    HuffmanCode distances;
};

// The fixed codes of block type 1: all 288 literal/length symbols and 32 distance codes
// have codes, so 286, 287, 30 and 31 can be read and are then refused.
const FixedCodes& TheFixedCodes()
{
    static const FixedCodes codes = [] {
        FixedCodes fixed;
        std::uint8_t lengths[288];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        (void)fixed.literals.Build(lengths, 288, CodeKind::Literals);
        std::memset(lengths, 5, 32);
        (void)fixed.distances.Build(lengths, 32, CodeKind::Distances);
        return fixed;
    }();
    return codes;
}

class DeflateWalk {
public:
    DeflateWalk(std::string_view compressed, std::uint64_t maxSize, std::string& error)
        : m_in(compressed)
        , m_maxSize(maxSize)
        , m_error(error)
    {
    }

    bool Run(std::uint64_t& size)
    {
        for (;;) {
            std::uint32_t header;
            if (!m_in.Take(3, header))
                return Ended();
            const bool last = header & 1;
            switch (header >> 1) {
            case 0:
                if (!StoredBlock())
                    return false;
                break;
            case 1:
                if (!CodedBlock(TheFixedCodes().literals, TheFixedCodes().distances))
                    return false;
                break;
            case 2:
                if (!ReadCodes() || !CodedBlock(m_literals, m_distances))
                    return false;
                break;
            default:
                return Fail("invalid block type");
            }
            if (last)
                break;
        }
        size = m_produced;
        return true;
    }

private:
    bool Fail(const char* why)
    {
        m_error = why;
        return false;
    }
    bool Ended() { return Fail("the stream ends before its last block"); }
    bool Produced(std::uint64_t count)
    {
        m_produced += count;
        return m_produced <= m_maxSize || Fail("it inflates to more than the most allowed");
    }

    bool StoredBlock()
    {
        m_in.AlignToByte();
        std::string_view header;
        if (!m_in.TakeBytes(4, header))
            return Ended();
        const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(header[i])); };
        const unsigned length = byte(0) | (byte(1) << 8);
        const unsigned check = byte(2) | (byte(3) << 8);
        if (length != (~check & 0xffff))
            return Fail("invalid stored block lengths");
        std::string_view bytes;
        if (!m_in.TakeBytes(length, bytes))
            return Ended();
        return Produced(length);
    }

    // A dynamic block's header: the counts, the code-length code, and through it the
    // lengths of the literal/length and distance codes.
    bool ReadCodes()
    {
        std::uint32_t literalCount, distanceCount, codeLengthCount;
        if (!m_in.Take(5, literalCount) || !m_in.Take(5, distanceCount) || !m_in.Take(4, codeLengthCount))
            return Ended();
        literalCount += 257;
        distanceCount += 1;
        codeLengthCount += 4;
        if (literalCount > kMaxLiteralCodes || distanceCount > kMaxDistanceCodes)
            return Fail("too many length or distance symbols");

        std::uint8_t codeLengthLengths[19] = {};
        for (unsigned i = 0; i < codeLengthCount; ++i) {
            std::uint32_t length;
            if (!m_in.Take(3, length))
                return Ended();
            codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(length);
        }
        HuffmanCode codeLengths;
        if (!codeLengths.Build(codeLengthLengths, 19, CodeKind::CodeLengths))
            return Fail("invalid code lengths set");

        const unsigned total = literalCount + distanceCount;
        std::uint8_t lengths[kMaxLiteralCodes + kMaxDistanceCodes];
        unsigned have = 0;
        while (have < total) {
            const int symbol = codeLengths.Decode(m_in);
            if (symbol == HuffmanCode::kEnded)
                return Ended();
            // Only an empty code-length code has bit patterns that are no code, and it was refused.
            if (symbol == HuffmanCode::kNoCode)
                return Fail("invalid code lengths set");
            if (symbol < 16) {
                lengths[have++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t repeated = 0;
            std::uint32_t repeat;
            if (symbol == 16) {
                if (!m_in.Take(2, repeat))
                    return Ended();
                if (have == 0)
                    return Fail("invalid bit length repeat");
                repeated = lengths[have - 1];
                repeat += 3;
            } else if (symbol == 17) {
                if (!m_in.Take(3, repeat))
                    return Ended();
                repeat += 3;
            } else {
                if (!m_in.Take(7, repeat))
                    return Ended();
                repeat += 11;
            }
            if (have + repeat > total)
                return Fail("invalid bit length repeat");
            std::memset(lengths + have, repeated, repeat);
            have += repeat;
        }
        if (lengths[256] == 0)
            return Fail("invalid code -- missing end-of-block");
        if (!m_literals.Build(lengths, literalCount, CodeKind::Literals))
            return Fail("invalid literal/lengths set");
        if (!m_distances.Build(lengths + literalCount, distanceCount, CodeKind::Distances))
            return Fail("invalid distances set");
        return true;
    }

    bool CodedBlock(const HuffmanCode& literals, const HuffmanCode& distances)
    {
        for (;;) {
            int symbol = literals.Decode(m_in);
            if (symbol == HuffmanCode::kEnded)
                return Ended();
            if (symbol == HuffmanCode::kNoCode)
                return Fail("invalid literal/length code");
            if (symbol < 256) {
                if (!Produced(1))
                    return false;
                continue;
            }
            if (symbol == 256)
                return true;
            symbol -= 257;
            if (symbol >= 29)
                return Fail("invalid literal/length code");
            std::uint32_t extra;
            if (!m_in.Take(kLengthExtra[symbol], extra))
                return Ended();
            const std::uint32_t length = kLengthBase[symbol] + extra;

            const int code = distances.Decode(m_in);
            if (code == HuffmanCode::kEnded)
                return Ended();
            if (code == HuffmanCode::kNoCode || code >= 30)
                return Fail("invalid distance code");
            if (!m_in.Take(kDistanceExtra[code], extra))
                return Ended();
            const std::uint32_t distance = kDistanceBase[code] + extra;
            if (distance > m_produced)
                return Fail("invalid distance too far back");
            if (!Produced(length))
                return false;
        }
    }

    BitReader m_in;
    std::uint64_t m_maxSize;
    std::string& m_error;
    std::uint64_t m_produced = 0;
    HuffmanCode m_literals;
    HuffmanCode m_distances;
};

}

bool CheckRawDeflate(std::string_view compressed, std::uint64_t maxSize, std::uint64_t& size, std::string& error)
{
    DeflateWalk walk(compressed, maxSize, error);
    return walk.Run(size);
}

namespace {

// zlib's z_stream counts in 32-bit units; larger inputs are refused before they get here.
bool FitsZlib(std::size_t size)
{
    return size <= static_cast<std::size_t>(UINT_MAX);
}

// Compresses `bytes` into `out` with zlib at `level`; `windowBits` -15 gives raw DEFLATE, 15 a
// zlib stream with its header and Adler-32.
bool Deflate(std::string_view bytes, int windowBits, std::string& out)
{
    if (!FitsZlib(bytes.size()))
        return false;
    z_stream z {};
    if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    std::string compressed(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    // zlib's signature isn't const-correct; it only reads the input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(compressed.data());
    z.avail_out = static_cast<uInt>(compressed.size());
    const int result = deflate(&z, Z_FINISH);
    compressed.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        return false;
    out = std::move(compressed);
    return true;
}

}

namespace {

// One raw inflater stream for each thread, reset for every call: setting a stream and its
// window up costs more than decoding a small entry, and archives hold tens of thousands.
struct ThreadInflater {
    z_stream z {};
    bool ready = false;
    ~ThreadInflater()
    {
        if (ready)
            inflateEnd(&z);
    }
};

z_stream* ThreadInflateStream()
{
    thread_local ThreadInflater inflater;
    if (!inflater.ready) {
        inflater.ready = inflateInit2(&inflater.z, -15) == Z_OK;
        return inflater.ready ? &inflater.z : nullptr;
    }
    return inflateReset(&inflater.z) == Z_OK ? &inflater.z : nullptr;
}

// The thread's stream, reset, reading `compressed`; null when zlib can't give one.
z_stream* ThreadInflateStreamReading(std::string_view compressed)
{
    z_stream* stream = ThreadInflateStream();
    if (!stream)
        return nullptr;
    stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream->avail_in = static_cast<uInt>(compressed.size());
    return stream;
}

}

bool InflateRaw(std::string_view compressed, std::uint32_t statedSize, std::string& out)
{
    if (statedSize > kMaxInflatedSize || !FitsZlib(compressed.size()))
        return false;
    // DEFLATE can't expand by more than 1032 to 1 (a 258-byte match in two 1-bit codes), so a
    // larger stated size can't be right; refusing it here saves decoding the stream.
    if (statedSize != 0 && statedSize > kMaxDeflateRatio * static_cast<std::uint64_t>(compressed.size()))
        return false;

    // zlib decodes into a buffer one byte longer than the most accepted, so a stream that goes
    // on past it is seen without decoding more. With a stated size that is the whole buffer;
    // without one the buffer grows as the output does, never past the limit.
    const std::size_t limit = statedSize != 0 ? statedSize : kMaxInflatedSize;
    const std::size_t firstSize = statedSize != 0
        ? limit + 1
        : std::min<std::size_t>(limit + 1, std::max<std::size_t>(compressed.size() * 4, 1 << 16));
    std::string decoded(firstSize, '\0');
    z_stream* stream = ThreadInflateStreamReading(compressed);
    if (!stream)
        return false;
    z_stream& z = *stream;
    bool ended = false;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(decoded.data() + z.total_out);
        z.avail_out = static_cast<uInt>(decoded.size() - z.total_out);
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            ended = true;
            break;
        }
        // Anything else but room running out is a stream zlib refuses or one cut short.
        if ((result != Z_OK && result != Z_BUF_ERROR) || z.avail_out != 0)
            break;
        if (decoded.size() > limit)
            break; // past the most accepted
        decoded.resize(std::min<std::size_t>(limit + 1, decoded.size() * 2));
    }
    const std::size_t produced = z.total_out;
    z.next_in = nullptr; // the caller's bytes aren't kept
    z.next_out = nullptr;
    if (!ended || produced > limit || (statedSize != 0 && produced != statedSize))
        return false;
    decoded.resize(produced);
    out = std::move(decoded);
    return true;
}

bool InflateRawExactly(std::string_view compressed, char* out, std::size_t size)
{
    if (!FitsZlib(compressed.size()) || !FitsZlib(size))
        return false;
    z_stream* stream = ThreadInflateStreamReading(compressed);
    if (!stream)
        return false;
    z_stream& z = *stream;
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = static_cast<uInt>(size);
    // With the room used up, zlib still reads an end-of-block code and the end of the last
    // block; a stream that has more to give stops with Z_OK or Z_BUF_ERROR instead.
    const int result = inflate(&z, Z_FINISH);
    const bool ended = result == Z_STREAM_END && z.total_out == size;
    z.next_in = nullptr; // the caller's bytes aren't kept
    z.next_out = nullptr;
    return ended;
}

std::string DeflateRaw(std::string_view bytes)
{
    // Nothing compresses to an empty final block, which is no shorter than nothing.
    if (bytes.empty())
        return {};
    std::string raw;
    if (!Deflate(bytes, -15, raw))
        return {};
    return raw;
}

bool CompressZlib(std::string_view bytes, std::string& stream)
{
    return Deflate(bytes, 15, stream);
}

// [SECTION] A zlib stream in pieces

struct ZlibStream::State {
    z_stream z {};
    bool started = false;
    bool failed = false;
    std::string out;
};

ZlibStream::ZlibStream()
    : state(std::make_unique<State>())
{
}

ZlibStream::~ZlibStream()
{
    if (state->started)
        deflateEnd(&state->z);
}

bool ZlibStream::Flush(int mode)
{
    // The output grows by what each call makes; a page's stream is a small part of its pixels.
    constexpr std::size_t kChunk = 64 * 1024;
    for (;;) {
        const std::size_t had = state->out.size();
        state->out.resize(had + kChunk);
        state->z.next_out = reinterpret_cast<Bytef*>(state->out.data() + had);
        state->z.avail_out = static_cast<uInt>(kChunk);
        const int result = deflate(&state->z, mode);
        state->out.resize(had + kChunk - state->z.avail_out);
        if (result == Z_STREAM_END)
            return true;
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        // Done with this input once zlib left room over (Z_FINISH goes on to Z_STREAM_END).
        if (mode != Z_FINISH && state->z.avail_out != 0 && state->z.avail_in == 0)
            return true;
        if (result == Z_BUF_ERROR && state->z.avail_out != 0)
            return false;
    }
}

bool ZlibStream::Add(std::string_view bytes)
{
    if (!state->started) {
        state->failed = deflateInit2(&state->z, kDeflateLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK;
        state->started = !state->failed;
        state->out.clear();
    }
    if (state->failed)
        return false;
    // Pieces beyond zlib's counters go in parts.
    while (!bytes.empty()) {
        const std::size_t part = std::min<std::size_t>(bytes.size(), 1u << 30);
        state->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        state->z.avail_in = static_cast<uInt>(part);
        if (!Flush(Z_NO_FLUSH)) {
            state->failed = true;
            return false;
        }
        bytes.remove_prefix(part);
    }
    return true;
}

bool ZlibStream::Finish(std::string& stream)
{
    if (!state->started && !Add({}))
        return false;
    const bool ok = !state->failed && Flush(Z_FINISH);
    deflateEnd(&state->z);
    state->started = false;
    state->failed = false;
    if (!ok)
        return false;
    stream = std::move(state->out);
    state->out.clear();
    return true;
}

}
