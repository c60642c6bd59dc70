// Raw DEFLATE and zlib streams, with Python's zlib (Debian's /usr/bin/python3) as the
// independent coder on the other side.
#include "foundation/deflate.h"
#include "foundation/files.h"
#include "support/bytes.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

using qm::test::RandomBytes;

namespace {

// Python's zlib, raw (wbits -15): "deflate LEVEL STRATEGY in out" or "inflate in out".
const char* kZlibScript = R"(
import sys, zlib
mode, args = sys.argv[1], sys.argv[2:]
if mode == "deflate":
    level, strategy, source, target = int(args[0]), int(args[1]), args[2], args[3]
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
    data = open(source, "rb").read()
    open(target, "wb").write(c.compress(data) + c.flush())
elif mode == "inflate":
    d = zlib.decompressobj(-15)
    data = d.decompress(open(args[0], "rb").read())
    if not d.eof or d.unused_data:
        sys.exit(2)
    open(args[1], "wb").write(data)
elif mode == "verdicts":
    # Streams as 4-byte big-endian lengths and bytes; for each, "=" and what it inflates
    # to, "!" and zlib's message, or "!incomplete" for a stream that doesn't end.
    src, out, i = open(args[0], "rb").read(), [], 0
    while i < len(src):
        n = int.from_bytes(src[i:i + 4], "big")
        stream, i = src[i + 4:i + 4 + n], i + 4 + n
        d = zlib.decompressobj(-15)
        try:
            data = d.decompress(stream)
            r = b"=" + data if d.eof else b"!incomplete"
        except zlib.error as e:
            r = b"!" + str(e).split(": ", 1)[-1].encode()
        out.append(len(r).to_bytes(4, "big") + r)
    open(args[1], "wb").write(b"".join(out))
elif mode == "zeros":
    size, target = int(args[0]), args[1]
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    out = [c.compress(b"\0" * (1 << 20)) for _ in range(size >> 20)]
    out.append(c.compress(b"\0" * (size & ((1 << 20) - 1))))
    open(target, "wb").write(b"".join(out) + c.flush())
)";

class PythonZlib {
public:
    std::string Deflate(const std::string& data, int level, int strategy)
    {
        EXPECT_TRUE(qm::WriteFileAtomic(m_dir / "in", data));
        EXPECT_EQ(Python({ "deflate", std::to_string(level), std::to_string(strategy), In(), Out() }), 0);
        return ReadOut();
    }
    // False when Python finds the stream damaged or not ended.
    bool Inflate(const std::string& raw, std::string& data)
    {
        EXPECT_TRUE(qm::WriteFileAtomic(m_dir / "in", raw));
        if (Python({ "inflate", In(), Out() }) != 0)
            return false;
        data = ReadOut();
        return true;
    }
    // zlib's verdict on each stream: "=" and the bytes, "!" and its message, or "!incomplete".
    std::vector<std::string> Verdicts(const std::vector<std::string>& streams)
    {
        std::string batch;
        for (const std::string& stream : streams) {
            const auto n = static_cast<std::uint32_t>(stream.size());
            batch += { char(n >> 24), char(n >> 16), char(n >> 8), char(n) };
            batch += stream;
        }
        EXPECT_TRUE(qm::WriteFileAtomic(m_dir / "in", batch));
        EXPECT_EQ(Python({ "verdicts", In(), Out() }), 0);
        const std::string all = ReadOut();
        std::vector<std::string> verdicts;
        for (std::size_t i = 0; i + 4 <= all.size();) {
            auto b = reinterpret_cast<const unsigned char*>(all.data()) + i;
            const std::size_t n = (std::size_t(b[0]) << 24) | (std::size_t(b[1]) << 16) | (std::size_t(b[2]) << 8) | b[3];
            verdicts.push_back(all.substr(i + 4, n));
            i += 4 + n;
        }
        return verdicts;
    }
    std::string Zeros(std::uint64_t size)
    {
        EXPECT_EQ(Python({ "zeros", std::to_string(size), Out() }), 0);
        return ReadOut();
    }

private:
    int Python(const std::vector<std::string>& args)
    {
        qm::test::ToolResult result = qm::test::RunPython(kZlibScript, args);
        return result.exitCode;
    }
    std::string In() const { return (m_dir / "in").string(); }
    std::string Out() const { return (m_dir / "out").string(); }
    std::string ReadOut()
    {
        std::string text;
        EXPECT_TRUE(qm::ReadFile(m_dir / "out", text));
        return text;
    }
    qm::test::TempDir m_dir;
};

// Text-like data that compresses: words from a small vocabulary.
std::string Words(std::mt19937_64& random, std::size_t length)
{
    static const char* words[] = { "report ", "pupil ", "reading ", "writing ", "works ", "hard ", "and ", "well. " };
    std::string text;
    while (text.size() < length)
        text += words[random() % 8];
    text.resize(length);
    return text;
}

// Writes DEFLATE bit streams by hand: fields least significant bit first, Huffman codes most
// significant bit first, as RFC 1951 packs them.
class BitWriter {
public:
    BitWriter& Bits(std::uint32_t value, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            Bit((value >> i) & 1);
        return *this;
    }
    BitWriter& Code(std::uint32_t code, unsigned length)
    {
        for (unsigned i = length; i-- > 0;)
            Bit((code >> i) & 1);
        return *this;
    }
    // A block header: the last-block flag and the type (0 stored, 1 fixed, 2 dynamic).
    BitWriter& Block(bool last, unsigned type) { return Bits(last ? 1 : 0, 1).Bits(type, 2); }
    // A symbol of the fixed literal/length code, and a distance symbol of the fixed code.
    BitWriter& Fixed(unsigned symbol)
    {
        if (symbol < 144)
            return Code(0x30 + symbol, 8);
        if (symbol < 256)
            return Code(0x190 + symbol - 144, 9);
        if (symbol < 280)
            return Code(symbol - 256, 7);
        return Code(0xc0 + symbol - 280, 8);
    }
    BitWriter& FixedDistance(unsigned symbol) { return Code(symbol, 5); }
    // Whole bytes after the current one, as a stored block's header and data.
    BitWriter& Bytes(std::string_view bytes)
    {
        m_bit = 0;
        m_bytes += bytes;
        return *this;
    }
    std::string Done() const { return m_bytes; }

private:
    void Bit(unsigned bit)
    {
        if (m_bit == 0)
            m_bytes += '\0';
        m_bytes.back() = static_cast<char>(m_bytes.back() | (bit << m_bit));
        m_bit = (m_bit + 1) % 8;
    }
    std::string m_bytes;
    unsigned m_bit = 0;
};

// The canonical Huffman codes (RFC 1951, 3.2.2) for a list of code lengths.
std::vector<std::uint32_t> CanonicalCodes(const std::vector<unsigned>& lengths)
{
    unsigned count[16] = {};
    for (unsigned length : lengths)
        ++count[length];
    count[0] = 0;
    std::uint32_t next[16] = {};
    std::uint32_t code = 0;
    for (unsigned bits = 1; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<std::uint32_t> codes(lengths.size());
    for (std::size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i])
            codes[i] = next[lengths[i]]++;
    return codes;
}

// A dynamic block's code lengths, written through a code-length code that gives symbols
// 0 to 12 four bits and 13 to 18 five (a complete code). `entries` are code-length symbols
// with their extra bits (16, 17, 18 repeat), written as given so that damage can be made.
struct CodeLengthEntry {
    unsigned symbol;
    unsigned extra = 0;
};

BitWriter& DynamicHeader(BitWriter& out, unsigned literalCount, unsigned distanceCount, const std::vector<CodeLengthEntry>& entries,
    std::vector<unsigned> codeLengthLengths = {})
{
    static const unsigned kOrder[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
    if (codeLengthLengths.empty()) {
        codeLengthLengths.assign(19, 4);
        for (unsigned symbol = 13; symbol < 19; ++symbol)
            codeLengthLengths[symbol] = 5;
    }
    out.Bits(literalCount - 257, 5).Bits(distanceCount - 1, 5).Bits(19 - 4, 4);
    for (unsigned symbol : kOrder)
        out.Bits(codeLengthLengths[symbol], 3);
    const std::vector<std::uint32_t> codes = CanonicalCodes(codeLengthLengths);
    for (const CodeLengthEntry& entry : entries) {
        out.Code(codes[entry.symbol], codeLengthLengths[entry.symbol]);
        if (entry.symbol == 16)
            out.Bits(entry.extra, 2);
        else if (entry.symbol == 17)
            out.Bits(entry.extra, 3);
        else if (entry.symbol == 18)
            out.Bits(entry.extra, 7);
    }
    return out;
}

// The same, for plain lists of lengths (each written as one symbol).
BitWriter& DynamicHeader(BitWriter& out, const std::vector<unsigned>& literals, const std::vector<unsigned>& distances)
{
    std::vector<CodeLengthEntry> entries;
    for (unsigned length : literals)
        entries.push_back({ length });
    for (unsigned length : distances)
        entries.push_back({ length });
    return DynamicHeader(out, static_cast<unsigned>(literals.size()), static_cast<unsigned>(distances.size()), entries);
}

// Literal/length lengths giving 'a', 'b', the end of block and the length symbols 257 to
// 263 (3 to 9 bytes) codes: 'a' and 'b' two bits, the rest four (a complete code).
std::vector<unsigned> SmallLiteralLengths()
{
    std::vector<unsigned> lengths(265, 0);
    lengths['a'] = 2;
    lengths['b'] = 2;
    for (unsigned symbol = 256; symbol < 265; ++symbol)
        lengths[symbol] = symbol < 264 ? 4 : 0;
    return lengths;
}

struct Sample {
    std::string name;
    std::string bytes;
};

std::vector<Sample> Samples(std::mt19937_64& random)
{
    std::vector<Sample> samples = {
        { "one byte", "a" },
        { "short text", "abcabcabcabcabcabcabcabc" },
        { "text", Words(random, 20000) },
        { "random", RandomBytes(random, 5000) },
        { "zeros", std::string(100000, '\0') },
        // The compressor falls back to stored blocks of 32,767 bytes for data it can't shrink.
        { "random over two stored blocks", RandomBytes(random, 70000) },
        { "mixed", Words(random, 40000) + RandomBytes(random, 40000) + Words(random, 40000) },
    };
    return samples;
}

}

TEST(Deflate, PythonInflatesWhatDeflateRawMakes)
{
    std::mt19937_64 random(qm::test::TestSeed());
    PythonZlib zlib;
    for (const Sample& sample : Samples(random)) {
        SCOPED_TRACE(sample.name);
        std::string raw = qm::DeflateRaw(sample.bytes);
        ASSERT_FALSE(raw.empty());
        std::string back;
        ASSERT_TRUE(zlib.Inflate(raw, back));
        EXPECT_EQ(back, sample.bytes);
    }
}

TEST(Deflate, InflateRawReadsPythonsStreams)
{
    std::mt19937_64 random(qm::test::TestSeed());
    PythonZlib zlib;
    struct Setting {
        int level;
        int strategy; // 0 default, 1 filtered, 2 Huffman only, 3 RLE, 4 fixed codes
    };
    const Setting settings[] = { { 0, 0 }, { 1, 0 }, { 6, 0 }, { 9, 0 }, { 6, 1 }, { 6, 2 }, { 6, 3 }, { 6, 4 } };
    for (const Sample& sample : Samples(random)) {
        for (const Setting& setting : settings) {
            SCOPED_TRACE(sample.name + ", level " + std::to_string(setting.level) + ", strategy "
                         + std::to_string(setting.strategy));
            std::string raw = zlib.Deflate(sample.bytes, setting.level, setting.strategy);
            const auto size = static_cast<std::uint32_t>(sample.bytes.size());
            std::string out;
            ASSERT_TRUE(qm::InflateRaw(raw, size, out));
            EXPECT_EQ(out, sample.bytes);
            out.clear();
            ASSERT_TRUE(qm::InflateRaw(raw, 0, out)) << "size not stated";
            EXPECT_EQ(out, sample.bytes);
            // Any other stated size is refused, and the output is left alone.
            out = "kept";
            EXPECT_FALSE(qm::InflateRaw(raw, size + 1, out));
            if (size > 1) { // 0 would mean "not stated"
                EXPECT_FALSE(qm::InflateRaw(raw, size - 1, out));
            }
            EXPECT_EQ(out, "kept");
            // Into a buffer of exactly that room; one byte more or less is refused.
            std::string room(size + 1, '\0');
            ASSERT_TRUE(qm::InflateRawExactly(raw, room.data(), size));
            EXPECT_EQ(room.substr(0, size), sample.bytes);
            EXPECT_FALSE(qm::InflateRawExactly(raw, room.data(), size + 1));
            if (size > 0) {
                EXPECT_FALSE(qm::InflateRawExactly(raw, room.data(), size - 1));
            }
        }
    }
}

TEST(Deflate, RoundTripsRandomData)
{
    std::mt19937_64 random(qm::test::TestSeed());
    for (int round = 0; round < 40; ++round) {
        std::size_t length = random() % 3 == 0 ? random() % 64 : random() % 100000;
        std::string data = random() % 2 ? Words(random, length) : RandomBytes(random, length);
        std::string raw = qm::DeflateRaw(data);
        if (data.empty()) {
            // There is nothing to compress.
            EXPECT_TRUE(raw.empty());
            continue;
        }
        ASSERT_FALSE(raw.empty()) << "length " << length;
        std::string out;
        ASSERT_TRUE(qm::InflateRaw(raw, static_cast<std::uint32_t>(length), out)) << "length " << length;
        EXPECT_EQ(out, data);
    }
}

TEST(Deflate, DamagedStreamsAreRefused)
{
    std::mt19937_64 random(qm::test::TestSeed());
    std::string data = Words(random, 10000);
    std::string raw = qm::DeflateRaw(data);
    std::string out;
    const auto size = static_cast<std::uint32_t>(data.size());
    // Cut short: the stated size can't be reached.
    EXPECT_FALSE(qm::InflateRaw(raw.substr(0, raw.size() / 2), size, out));
    // Block type 3 is reserved; a stored block whose length check doesn't match.
    EXPECT_FALSE(qm::InflateRaw("\x07", 0, out));
    EXPECT_FALSE(qm::InflateRaw(std::string("\x01\x05\x00\x00\x00hello", 10), 0, out));
    EXPECT_FALSE(qm::InflateRaw("", 5, out));
    // A well-formed stored block reads.
    ASSERT_TRUE(qm::InflateRaw(std::string("\x01\x05\x00\xfa\xffhello", 10), 5, out));
    EXPECT_EQ(out, "hello");
}

// Outside data states the size: above the cap it is refused at once, and a stream that
// inflates far beyond its input (a "zip bomb") can't grow the buffer past the cap.
TEST(Deflate, SizesAreCapped)
{
    std::string out;
    EXPECT_FALSE(qm::InflateRaw(std::string("\x01\x05\x00\xfa\xffhello", 10), qm::kMaxInflatedSize + 1, out));
    // Ten bytes can't inflate to 100,000: refused before any buffer of that size is made.
    EXPECT_FALSE(qm::InflateRaw(std::string("\x01\x05\x00\xfa\xffhello", 10), 100000, out));

    PythonZlib zlib;
    // The best zlib does with zeros comes close to DEFLATE's limit of 1032 to 1, and reads.
    const std::uint32_t tenMebibytes = 10u << 20;
    std::string dense = zlib.Zeros(tenMebibytes);
    ASSERT_TRUE(qm::InflateRaw(dense, tenMebibytes, out));
    EXPECT_EQ(out.size(), tenMebibytes);
    EXPECT_EQ(out.find_first_not_of('\0'), std::string::npos);

    std::string bomb = zlib.Zeros(std::uint64_t(300) << 20);
    out = "kept";
    EXPECT_FALSE(qm::InflateRaw(bomb, 0, out));
    EXPECT_FALSE(qm::InflateRaw(bomb, 300u << 20, out));
    EXPECT_EQ(out, "kept");
}

namespace {

// A stream and what zlib makes of it: "=" and the bytes, "!" and its message, or
// "!incomplete" when the stream doesn't end.
struct StreamCase {
    const char* name;
    std::string stream;
    std::string zlibSays;
};

std::vector<StreamCase> HandWrittenStreams()
{
    using W = BitWriter;
    const std::vector<unsigned> small = SmallLiteralLengths();
    const std::vector<std::uint32_t> smallCodes = CanonicalCodes(small);
    // A symbol of SmallLiteralLengths' code.
    auto put = [&](W& out, unsigned symbol) -> W& { return out.Code(smallCodes[symbol], small[symbol]); };
    // A dynamic block of SmallLiteralLengths and the given distance lengths, then `body`.
    auto dynamic = [&](const std::vector<unsigned>& distances, const std::function<void(W&)>& body) {
        W out;
        DynamicHeader(out.Block(true, 2), small, distances);
        body(out);
        return out.Done();
    };
    std::vector<unsigned> missingEnd(257, 0);
    missingEnd['a'] = 1;
    missingEnd['b'] = 1;
    std::vector<unsigned> incompleteLiterals(257, 0);
    incompleteLiterals['a'] = 1;
    incompleteLiterals[256] = 2;
    std::vector<unsigned> tooManyLiterals(257, 0);
    tooManyLiterals['a'] = 1;
    tooManyLiterals['b'] = 1;
    tooManyLiterals[256] = 1;
    std::vector<unsigned> onlyEnd(257, 0);
    onlyEnd[256] = 1;
    std::vector<unsigned> overSubscribedLengths(19, 1);
    std::vector<unsigned> incompleteLengths(19, 4);
    for (unsigned symbol = 13; symbol < 18; ++symbol)
        incompleteLengths[symbol] = 5;
    incompleteLengths[18] = 0;
    std::vector<CodeLengthEntry> plain;
    for (unsigned length : small)
        plain.push_back({ length });
    plain.push_back({ 1 });

    return {
        // Codes 30 and 31 stand for no distance at all.
        { "fixed block with distance code 30", W().Block(true, 1).Fixed('a').Fixed(285).FixedDistance(30).Fixed(256).Done(),
            "!invalid distance code" },
        { "fixed block with distance code 31", W().Block(true, 1).Fixed('a').Fixed(285).FixedDistance(31).Fixed(256).Done(),
            "!invalid distance code" },
        { "fixed block with length symbol 286", W().Block(true, 1).Fixed('a').Fixed(286).FixedDistance(0).Fixed(256).Done(),
            "!invalid literal/length code" },
        { "fixed block with length symbol 287", W().Block(true, 1).Fixed('a').Fixed(287).FixedDistance(0).Fixed(256).Done(),
            "!invalid literal/length code" },
        // A distance may reach the first byte written, never before it.
        { "copy before any output", W().Block(true, 1).Fixed(257).FixedDistance(0).Fixed(256).Done(),
            "!invalid distance too far back" },
        { "distance one past the output", W().Block(true, 1).Fixed('a').Fixed('b').Fixed(257).FixedDistance(2).Fixed(256).Done(),
            "!invalid distance too far back" },
        { "distance to the first byte", W().Block(true, 1).Fixed('a').Fixed('b').Fixed(257).FixedDistance(1).Fixed(256).Done(),
            "=ababa" },
        { "distance code 29 too far back",
            W().Block(true, 1).Fixed('a').Fixed(257).FixedDistance(29).Bits(0, 13).Fixed(256).Done(),
            "!invalid distance too far back" },
        { "distance into an earlier block",
            W().Block(false, 0).Bytes(std::string("\x02\x00\xfd\xff" "ab", 6)).Block(true, 1).Fixed(258).FixedDistance(1).Fixed(256).Done(),
            "=ababab" },
        { "distance past an earlier block",
            W().Block(false, 0).Bytes(std::string("\x02\x00\xfd\xff" "ab", 6)).Block(true, 1).Fixed(258).FixedDistance(2).Fixed(256).Done(),
            "!invalid distance too far back" },
        { "reserved block type", W().Block(true, 3).Bits(0, 13).Done(), "!invalid block type" },
        { "stored block with a wrong length check", W().Block(true, 0).Bytes(std::string("\x05\x00\x00\x00hello", 9)).Done(),
            "!invalid stored block lengths" },
        { "stored block cut short", W().Block(true, 0).Bytes(std::string("\x05\x00\xfa\xffhel", 7)).Done(), "!incomplete" },
        { "no last block", W().Block(false, 1).Fixed('a').Fixed(256).Done(), "!incomplete" },
        { "bytes after the last block", W().Block(true, 1).Fixed('a').Fixed(256).Bytes("junk").Done(), "=a" },
        // Dynamic blocks: the header's counts and the three codes.
        { "287 literal/length symbols", W().Block(true, 2).Bits(30, 5).Bits(0, 5).Bits(15, 4).Bits(0, 16).Done(),
            "!too many length or distance symbols" },
        { "31 distance symbols", W().Block(true, 2).Bits(0, 5).Bits(30, 5).Bits(15, 4).Bits(0, 16).Done(),
            "!too many length or distance symbols" },
        { "over-subscribed code-length code", [&] {
             W out;
             DynamicHeader(out.Block(true, 2), 265, 1, plain, overSubscribedLengths).Bits(0, 32);
             return out.Done();
         }(),
            "!invalid code lengths set" },
        { "incomplete code-length code", [&] {
             W out;
             DynamicHeader(out.Block(true, 2), 265, 1, plain, incompleteLengths).Bits(0, 32);
             return out.Done();
         }(),
            "!invalid code lengths set" },
        { "repeat with nothing before it", [&] {
             W out;
             DynamicHeader(out.Block(true, 2), 257, 1, { { 16, 0 }, { 18, 127 }, { 18, 106 } }).Bits(0, 16);
             return out.Done();
         }(),
            "!invalid bit length repeat" },
        { "repeat past the last length", [&] {
             W out;
             DynamicHeader(out.Block(true, 2), 257, 1, { { 18, 127 }, { 18, 127 } }).Bits(0, 16);
             return out.Done();
         }(),
            "!invalid bit length repeat" },
        { "no end-of-block code", [&] {
             W out;
             DynamicHeader(out.Block(true, 2), missingEnd, { 1 }).Bits(0, 16);
             return out.Done();
         }(),
            "!invalid code -- missing end-of-block" },
        { "incomplete literal/length code", [&] {
             W out;
             DynamicHeader(out.Block(true, 2), incompleteLiterals, { 1 }).Code(0, 1).Code(2, 2);
             return out.Done();
         }(),
            "!invalid literal/lengths set" },
        { "over-subscribed literal/length code", [&] {
             W out;
             DynamicHeader(out.Block(true, 2), tooManyLiterals, { 1 }).Bits(0, 16);
             return out.Done();
         }(),
            "!invalid literal/lengths set" },
        { "lone one-bit end-of-block code", [&] {
             W out;
             DynamicHeader(out.Block(true, 2), onlyEnd, { 0 }).Code(0, 1);
             return out.Done();
         }(),
            "=" },
        { "lone one-bit distance code", dynamic({ 1 }, [&](W& out) {
             put(out, 'a');
             put(out, 257).Code(0, 1);
             put(out, 256);
         }),
            "=aaaa" },
        { "the unused half of a lone distance code", dynamic({ 1 }, [&](W& out) {
             put(out, 'a');
             put(out, 257).Code(1, 1);
             put(out, 256);
         }),
            "!invalid distance code" },
        { "no distance codes, literals only", dynamic({ 0 }, [&](W& out) {
             put(out, 'a');
             put(out, 'b');
             put(out, 256);
         }),
            "=ab" },
        { "no distance codes, a copy", dynamic({ 0 }, [&](W& out) {
             put(out, 'a');
             put(out, 257).Code(0, 1);
             put(out, 256);
         }),
            "!invalid distance code" },
        { "incomplete distance code", dynamic({ 2, 2 }, [&](W& out) { put(out, 256); }), "!invalid distances set" },
        { "over-subscribed distance code", dynamic({ 1, 1, 1 }, [&](W& out) { put(out, 256); }), "!invalid distances set" },
        { "complete dynamic block", dynamic({ 1, 1 }, [&](W& out) {
             put(out, 'b');
             put(out, 'a');
             put(out, 263).Code(1, 1); // 9 bytes from 2 back
             put(out, 256);
         }),
            "=bababababab" },
    };
}

}

// The same streams, hand-written to reach each of zlib's refusals and the valid forms next
// to them, read by zlib (through Python) and by InflateRaw with and without a stated size:
// the same refusal, the same bytes.
TEST(Deflate, StreamsAreJudgedAsZlibJudgesThem)
{
    const std::vector<StreamCase> cases = HandWrittenStreams();
    std::vector<std::string> streams;
    for (const StreamCase& c : cases)
        streams.push_back(c.stream);
    PythonZlib zlib;
    const std::vector<std::string> verdicts = zlib.Verdicts(streams);
    ASSERT_EQ(verdicts.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const StreamCase& c = cases[i];
        SCOPED_TRACE(std::string(c.name) + ": " + qm::test::Hex(c.stream));
        // The table is right about zlib.
        ASSERT_EQ(verdicts[i], c.zlibSays);
        std::uint64_t size = 0;
        std::string error;
        const bool sound = qm::CheckRawDeflate(c.stream, qm::kMaxInflatedSize, size, error);
        std::string out = "kept";
        if (c.zlibSays[0] == '=') {
            const std::string bytes = c.zlibSays.substr(1);
            EXPECT_TRUE(sound) << error;
            EXPECT_EQ(size, bytes.size());
            ASSERT_TRUE(qm::InflateRaw(c.stream, 0, out));
            EXPECT_EQ(out, bytes);
            if (!bytes.empty()) {
                ASSERT_TRUE(qm::InflateRaw(c.stream, static_cast<std::uint32_t>(bytes.size()), out));
                EXPECT_EQ(out, bytes);
            }
            std::string room(bytes.size(), '\0');
            ASSERT_TRUE(qm::InflateRawExactly(c.stream, room.data(), room.size()));
            EXPECT_EQ(room, bytes);
            continue;
        }
        EXPECT_FALSE(sound);
        // In zlib's words, where it has them.
        EXPECT_EQ(error, c.zlibSays == "!incomplete" ? "the stream ends before its last block" : c.zlibSays.substr(1));
        EXPECT_FALSE(qm::InflateRaw(c.stream, 0, out));
        // Nor does any stated size make the stream read.
        std::string room(300, '\0');
        for (std::uint32_t size = 1; size <= 300; ++size) {
            EXPECT_FALSE(qm::InflateRaw(c.stream, size, out)) << "stated size " << size;
            EXPECT_FALSE(qm::InflateRawExactly(c.stream, room.data(), size)) << "room " << size;
        }
        EXPECT_EQ(out, "kept");
    }
}

// A stream made in pieces is a zlib stream of the pieces joined, as Python's zlib (which checks
// the header and the Adler-32) reads it; one object makes stream after stream.
TEST(Deflate, ZlibStreamInPiecesIsOneStream)
{
    std::mt19937_64 random(qm::test::TestSeed());
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
    };
    const std::string rows = Words(random, 300000);
    std::vector<std::string> bands;
    for (std::size_t at = 0; at < rows.size(); at += 6301)
        bands.push_back(rows.substr(at, 6301));
    const std::vector<Case> cases = {
        { "nothing", {} },
        { "one empty piece", { "" } },
        { "one byte", { "a" } },
        { "random in uneven pieces", { RandomBytes(random, 1), RandomBytes(random, 70000), "", RandomBytes(random, 3) } },
        { "text in bands of rows", bands },
    };
    qm::ZlibStream stream;
    std::vector<std::string> streams;
    std::vector<std::string> joined;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string whole;
        for (const std::string& piece : c.pieces) {
            ASSERT_TRUE(stream.Add(piece));
            whole += piece;
        }
        std::string made;
        ASSERT_TRUE(stream.Finish(made));
        ASSERT_GE(made.size(), 6u);
        streams.push_back(made);
        joined.push_back(whole);
    }
    const std::vector<std::string> back = qm::test::PythonMap("zlib", "zlib.decompress(data)", streams);
    ASSERT_EQ(back.size(), joined.size());
    for (std::size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(back[i], joined[i]) << cases[i].name;
}
