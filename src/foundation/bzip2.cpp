#include "foundation/bzip2.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// How a block is undone, from the bits up:
//
//   DecodeStream()
//     ReadBlock()            markers, CRC, randomised flag, origin pointer
//       ReadTables()         symbol map, Huffman tables, selectors
//       ReadSymbols()        Huffman codes -> RUNA/RUNB runs and move-to-front indices,
//                            giving the block's bytes in m_work's low eight bits
//       UndoTransform()      inverse Burrows-Wheeler transform, then the final run-length
//                            step (four equal bytes and a repeat count) into m_block
//     block CRC checked, stream CRC accumulated, m_block handed to the sink
//
// Every count read from the input is checked before it is used: the block can never grow
// past the level times 100,000 symbols the stream header allows, and every Huffman symbol,
// selector and origin pointer is checked against what was actually read. Input that runs
// out reads as zero bits and sets the overrun flag, so every loop still ends; a failure
// found after the overrun is reported as a cut-short archive.

namespace qm::archive {

namespace {

constexpr size_t kInputChunk = 65536;
constexpr int kMaxGroups = 6;
constexpr int kMaxAlphabet = 258;
constexpr int kMaxCodeLength = 20;
constexpr int kGroupSize = 50;
constexpr int kLookupBits = 10;
constexpr int kRunA = 0;
constexpr int kRunB = 1;
constexpr uint64_t kBlockMarker = 0x314159265359;
constexpr uint64_t kEndMarker = 0x177245385090;

enum class Failure {
    None,
    Empty,
    NotBzip2,
    Damaged,
    OldForm,
    CutShort,
};

const char* FailureText(Failure failure)
{
    switch (failure) {
    case Failure::None:
        break;
    case Failure::Empty:
        return "The file is empty.";
    case Failure::NotBzip2:
        return "This isn't a bzip2 file.";
    case Failure::Damaged:
        return "The archive is damaged.";
    case Failure::OldForm:
        return "The archive uses an old form of bzip2 this program can't read.";
    case Failure::CutShort:
        return "The archive is cut short.";
    }
    return "";
}

// The CRC-32 of bzip2: polynomial 0x04C11DB7, most significant bit first.
struct CrcTable {
    uint32_t entries[256];
    CrcTable()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            entries[i] = c;
        }
    }
};

uint32_t BlockCrc(const char* data, size_t size)
{
    static const CrcTable table;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table.entries[(crc >> 24) ^ (uint8_t)data[i]];
    return ~crc;
}

// Bits of the input, most significant first. Past the end of the input it reads zeros
// and remembers that it did.
class BitReader {
public:
    explicit BitReader(const ByteSource& source)
        : m_source(source)
        , m_buffer(new char[kInputChunk])
    {
    }

    // The next `count` bits (1 to 32) without taking them.
    uint32_t Peek(int count)
    {
        if (m_count < count)
            Refill();
        return (uint32_t)(m_bits >> (64 - count));
    }

    void Skip(int count)
    {
        if (count > m_count) {
            m_overrun = true;
            m_bits = 0;
            m_count = 0;
            return;
        }
        m_bits <<= count;
        m_count -= count;
    }

    uint32_t Read(int count)
    {
        uint32_t value = Peek(count);
        Skip(count);
        return value;
    }

    uint64_t Read48()
    {
        uint64_t high = Read(24);
        return (high << 24) | Read(24);
    }

    void AlignToByte() { Skip(m_count % 8); }

    // True when not a single bit is left.
    bool AtEnd()
    {
        Refill();
        return m_count == 0;
    }

    // The next whole byte (the reader is at a byte boundary), or -1 at the end.
    int ReadByte()
    {
        Peek(8);
        if (m_count < 8)
            return -1;
        return (int)Read(8);
    }

    bool Overrun() const { return m_overrun; }

private:
    void Refill()
    {
        while (m_count <= 56) {
            if (m_position == m_size) {
                if (m_sourceEnded)
                    return;
                size_t got = m_source(m_buffer.get(), kInputChunk);
                m_size = got < kInputChunk ? got : kInputChunk;
                m_position = 0;
                if (m_size == 0) {
                    // The source is never asked again once it has said the input ended.
                    m_sourceEnded = true;
                    return;
                }
            }
            m_bits |= (uint64_t)(uint8_t)m_buffer[m_position++] << (56 - m_count);
            m_count += 8;
        }
    }

    const ByteSource& m_source;
    std::unique_ptr<char[]> m_buffer;
    size_t m_size = 0;
    size_t m_position = 0;
    bool m_sourceEnded = false;
    uint64_t m_bits = 0;  // the next m_count bits, left-aligned
    int m_count = 0;
    bool m_overrun = false;
};

// One Huffman table in the decoding form of the format (limit, base and perm by code
// length), with a lookup of the first kLookupBits bits for the short codes.
struct HuffmanTable {
    int minLength = 0;
    int maxLength = 0;
    int alphabetSize = 0;
    int32_t limit[kMaxCodeLength + 2] = {};
    int32_t base[kMaxCodeLength + 2] = {};
    uint16_t perm[kMaxAlphabet] = {};
    uint16_t fast[1 << kLookupBits] = {};  // symbol << 5 | code length, or 0: take the long way

    void Build(const uint8_t* lengths, int size)
    {
        alphabetSize = size;
        minLength = kMaxCodeLength;
        maxLength = 0;
        for (int i = 0; i < size; ++i) {
            minLength = lengths[i] < minLength ? lengths[i] : minLength;
            maxLength = lengths[i] > maxLength ? lengths[i] : maxLength;
        }
        int next = 0;
        for (int length = minLength; length <= maxLength; ++length)
            for (int i = 0; i < size; ++i)
                if (lengths[i] == length)
                    perm[next++] = (uint16_t)i;
        std::memset(base, 0, sizeof base);
        std::memset(limit, 0, sizeof limit);
        for (int i = 0; i < size; ++i)
            ++base[lengths[i] + 1];
        for (int i = 1; i < kMaxCodeLength + 2; ++i)
            base[i] += base[i - 1];
        int32_t code = 0;
        for (int length = minLength; length <= maxLength; ++length) {
            code += base[length + 1] - base[length];
            limit[length] = code - 1;
            code <<= 1;
        }
        for (int length = minLength + 1; length <= maxLength; ++length)
            base[length] = ((limit[length - 1] + 1) << 1) - base[length];

        // The lookup gives the same answer as the walk by lengths for every code that ends
        // within its bits; everything else (long codes, codes that point nowhere) takes the
        // walk, which also finds the damage.
        for (uint32_t prefix = 0; prefix < (1u << kLookupBits); ++prefix) {
            fast[prefix] = 0;
            for (int length = minLength; length <= maxLength && length <= kLookupBits; ++length) {
                auto value = (int32_t)(prefix >> (kLookupBits - length));
                if (value > limit[length])
                    continue;
                int32_t index = value - base[length];
                if (index >= 0 && index < alphabetSize)
                    fast[prefix] = (uint16_t)(perm[index] << 5 | length);
                break;
            }
        }
    }
};

class Decoder {
public:
    Decoder(const ByteSource& source, const BlockSink& sink)
        : m_in(source)
        , m_sink(sink)
    {
    }

    Failure Run()
    {
        bool first = true;
        for (;;) {
            if (m_in.AtEnd())
                return first ? Failure::Empty : Failure::None;
            int level = ReadStreamHeader();
            if (level == 0)
                // Bytes after a complete stream that don't start another one are ignored.
                return first ? Failure::NotBzip2 : Failure::None;
            first = false;
            Failure failure = DecodeStream(level);
            if (failure != Failure::None || m_stopped)
                return failure;
        }
    }

private:
    // "BZh" and a level digit; returns the level, or 0.
    int ReadStreamHeader()
    {
        static const char kMagic[] = "BZh";
        for (int i = 0; i < 3; ++i)
            if (m_in.ReadByte() != kMagic[i])
                return 0;
        int digit = m_in.ReadByte();
        if (digit < '1' || digit > '9')
            return 0;
        return digit - '0';
    }

    // Damage found after the input ran out is the input being cut short.
    Failure Fail(Failure failure) const { return m_in.Overrun() ? Failure::CutShort : failure; }

    Failure DecodeStream(int level)
    {
        m_blockLimit = (uint32_t)level * 100000u;
        // Left uninitialised: every entry is written before it is read.
        if (m_workSize < m_blockLimit) {
            m_work.reset(new uint32_t[m_blockLimit]);
            m_workSize = m_blockLimit;
        }
        uint32_t streamCrc = 0;
        for (;;) {
            uint64_t marker = m_in.Read48();
            if (m_in.Overrun())
                return Failure::CutShort;
            if (marker == kEndMarker) {
                uint32_t storedCrc = m_in.Read(32);
                if (m_in.Overrun())
                    return Failure::CutShort;
                if (storedCrc != streamCrc)
                    return Failure::Damaged;
                m_in.AlignToByte();
                return Failure::None;
            }
            if (marker != kBlockMarker)
                return Failure::Damaged;
            uint32_t storedCrc = m_in.Read(32);
            Failure failure = ReadBlock();
            if (failure != Failure::None)
                return failure;
            // A wrong CRC means the bytes are wrong: they never reach the sink.
            uint32_t crc = BlockCrc(m_block.data(), m_block.size());
            if (crc != storedCrc)
                return Failure::Damaged;
            streamCrc = ((streamCrc << 1) | (streamCrc >> 31)) ^ crc;
            if (!m_sink(std::string_view(m_block))) {
                m_stopped = true;
                return Failure::None;
            }
        }
    }

    Failure ReadBlock()
    {
        bool randomised = m_in.Read(1) != 0;
        if (m_in.Overrun())
            return Failure::CutShort;
        if (randomised)
            return Failure::OldForm;
        m_origin = m_in.Read(24);
        Failure failure = ReadTables();
        if (failure != Failure::None)
            return failure;
        failure = ReadSymbols();
        if (failure != Failure::None)
            return failure;
        UndoTransform();
        return Failure::None;
    }

    Failure ReadTables()
    {
        // Which byte values the block uses: sixteen groups of sixteen.
        m_usedCount = 0;
        uint32_t groups = m_in.Read(16);
        for (int group = 0; group < 16; ++group) {
            if (!(groups & (0x8000u >> group)))
                continue;
            uint32_t bytes = m_in.Read(16);
            for (int i = 0; i < 16; ++i)
                if (bytes & (0x8000u >> i))
                    m_used[m_usedCount++] = (uint8_t)(group * 16 + i);
        }
        if (m_in.Overrun())
            return Failure::CutShort;
        if (m_usedCount == 0)
            return Failure::Damaged;
        int alphabetSize = m_usedCount + 2;

        // The input ending exactly in either count reads as damage, not as a cut.
        m_tableCount = (int)m_in.Read(3);
        if (m_in.Overrun() || m_tableCount < 2 || m_tableCount > kMaxGroups)
            return Failure::Damaged;
        uint32_t selectorCount = m_in.Read(15);
        if (m_in.Overrun() || selectorCount == 0)
            return Failure::Damaged;

        // Selectors: unary move-to-front indices over the tables.
        m_selectors.resize(selectorCount);
        uint8_t order[kMaxGroups];
        for (int i = 0; i < m_tableCount; ++i)
            order[i] = (uint8_t)i;
        for (uint32_t s = 0; s < selectorCount; ++s) {
            int index = 0;
            while (m_in.Read(1)) {
                if (++index >= m_tableCount)
                    return Fail(Failure::Damaged);
            }
            uint8_t table = order[index];
            std::memmove(order + 1, order, (size_t)index);
            order[0] = table;
            m_selectors[s] = table;
        }
        if (m_in.Overrun())
            return Failure::CutShort;

        // Code lengths, each a change from the one before.
        uint8_t lengths[kMaxAlphabet];
        for (int t = 0; t < m_tableCount; ++t) {
            int length = (int)m_in.Read(5);
            for (int i = 0; i < alphabetSize; ++i) {
                for (;;) {
                    if (length < 1 || length > kMaxCodeLength)
                        return Fail(Failure::Damaged);
                    if (!m_in.Read(1))
                        break;
                    length += m_in.Read(1) ? -1 : 1;
                }
                lengths[i] = (uint8_t)length;
            }
            m_tables[t].Build(lengths, alphabetSize);
        }
        if (m_in.Overrun())
            return Failure::CutShort;
        return Failure::None;
    }

    // The next Huffman symbol of `table`, or -1 when the code means nothing.
    int ReadSymbol(const HuffmanTable& table)
    {
        uint32_t bits = m_in.Peek(kMaxCodeLength);
        uint16_t entry = table.fast[bits >> (kMaxCodeLength - kLookupBits)];
        if (entry) {
            m_in.Skip(entry & 31);
            return entry >> 5;
        }
        int length = table.minLength;
        int32_t value;
        for (;;) {
            if (length > table.maxLength)
                return -1;
            value = (int32_t)(bits >> (kMaxCodeLength - length));
            if (value <= table.limit[length])
                break;
            ++length;
        }
        int32_t index = value - table.base[length];
        if (index < 0 || index >= table.alphabetSize)
            return -1;
        m_in.Skip(length);
        return table.perm[index];
    }

    Failure ReadSymbols()
    {
        const int endOfBlock = m_usedCount + 1;
        uint8_t order[256];
        for (int i = 0; i < 256; ++i)
            order[i] = (uint8_t)i;
        std::memset(m_byteCounts, 0, sizeof m_byteCounts);
        uint32_t* work = m_work.get();
        uint32_t size = 0;
        size_t groupNumber = 0;
        int groupLeft = 0;
        const HuffmanTable* table = nullptr;

        auto next = [&]() -> int {
            if (groupLeft == 0) {
                if (groupNumber >= m_selectors.size() || m_in.Overrun())
                    return -1;
                table = &m_tables[m_selectors[groupNumber++]];
                groupLeft = kGroupSize;
            }
            --groupLeft;
            return ReadSymbol(*table);
        };

        int symbol = next();
        for (;;) {
            if (symbol < 0)
                return Fail(Failure::Damaged);
            if (symbol == endOfBlock)
                break;
            if (symbol <= kRunB) {
                // A run of the byte at the front: RUNA and RUNB digits of a bijective
                // base-2 count, least significant first.
                uint32_t run = 0;
                uint32_t weight = 1;
                do {
                    run += (uint32_t)(symbol + 1) * weight;
                    weight <<= 1;
                    if (run > m_blockLimit - size)
                        return Fail(Failure::Damaged);
                    symbol = next();
                } while (symbol == kRunA || symbol == kRunB);
                uint8_t byte = m_used[order[0]];
                m_byteCounts[byte] += run;
                for (uint32_t i = 0; i < run; ++i)
                    work[size++] = byte;
                continue;
            }
            if (size >= m_blockLimit)
                return Fail(Failure::Damaged);
            int index = symbol - 1;
            uint8_t value = order[index];
            std::memmove(order + 1, order, (size_t)index);
            order[0] = value;
            uint8_t byte = m_used[value];
            ++m_byteCounts[byte];
            work[size++] = byte;
            symbol = next();
        }
        if (m_in.Overrun())
            return Failure::CutShort;
        if (m_origin >= size)
            return Failure::Damaged;
        m_size = size;
        return Failure::None;
    }

    void UndoTransform()
    {
        uint32_t* work = m_work.get();
        // Each symbol's position in the sorted column goes into the upper 24 bits of the
        // entry at that position; the low byte keeps the symbol itself.
        uint32_t starts[256];
        uint32_t total = 0;
        for (int i = 0; i < 256; ++i) {
            starts[i] = total;
            total += m_byteCounts[i];
        }
        for (uint32_t i = 0; i < m_size; ++i) {
            uint8_t byte = (uint8_t)work[i];
            work[starts[byte]++] |= i << 8;
        }

        m_block.resize(m_size + m_size / 4 + 256);
        char* out = m_block.data();
        size_t written = 0;
        uint32_t position = work[m_origin] >> 8;
        int last = -1;
        int repeats = 0;
        for (uint32_t i = 0; i < m_size; ++i) {
            position = work[position];
            auto byte = (uint8_t)position;
            position >>= 8;
            if (written + 256 > m_block.size()) {
                m_block.resize(m_block.size() * 2);
                out = m_block.data();
            }
            if (repeats == 4) {
                // The byte after four equal ones counts further copies of them.
                std::memset(out + written, last, byte);
                written += byte;
                repeats = 0;
                continue;
            }
            if (byte == last)
                ++repeats;
            else {
                last = byte;
                repeats = 1;
            }
            out[written++] = (char)byte;
        }
        m_block.resize(written);
    }

    BitReader m_in;
    const BlockSink& m_sink;
    bool m_stopped = false;
    uint32_t m_blockLimit = 0;
    std::unique_ptr<uint32_t[]> m_work;  // the block's symbols, then the inverse transform's links
    uint32_t m_workSize = 0;
    std::string m_block;           // the decoded block
    uint32_t m_size = 0;           // symbols in the block
    uint32_t m_origin = 0;
    uint32_t m_byteCounts[256] = {};
    uint8_t m_used[256] = {};
    int m_usedCount = 0;
    int m_tableCount = 0;
    std::vector<uint8_t> m_selectors;
    HuffmanTable m_tables[kMaxGroups];
};

}

bool DecompressBzip2(const ByteSource& source, const BlockSink& sink, std::string& error)
{
    auto decoder = std::make_unique<Decoder>(source, sink);
    Failure failure = decoder->Run();
    if (failure == Failure::None)
        return true;
    error = FailureText(failure);
    return false;
}

}
