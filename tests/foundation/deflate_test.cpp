// Raw DEFLATE over stb's coders, with Python's zlib (Debian's /usr/bin/python3) as the
// independent coder on the other side.
#include "foundation/deflate.h"
#include "foundation/files.h"
#include "support/bytes.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <random>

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
            // stb's stream for nothing is under 7 bytes: there is nothing to compress.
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
