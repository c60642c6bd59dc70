// WAV files: what the writer makes (checked with soxi, Python's wave module and ffprobe), what
// the reader makes of files of every kind (sox's, Python's and hand-made ones), and resampling.

#include "foundation/wave.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qm;
using audio::Wave;

// The low byte comes first, as WAV stores its numbers, and anything above 16 bits is dropped. The
// two-character list keeps zero bytes, so U16(1) is the bytes 01 00 and still two long.
std::string U16(unsigned value)
{
    return { char(value & 0xFF), char((value >> 8) & 0xFF) };
}

// Built from two U16 halves, the low one first: U32(0x12345678) gives 78 56 34 12.
std::string U32(unsigned value)
{
    return U16(value & 0xFFFF) + U16(value >> 16);
}

// One chunk: its id, its size field (the body's size unless told) and its body, with the pad
// byte after an odd body.
std::string Chunk(const std::string& id, const std::string& body, long long size = -1, bool pad = true)
{
    // The size is a long long so that a claimed 0xFFFFFFFF stays a large positive number and isn't
    // taken for the -1 that means "use the body's size".
    std::string out = id + U32(unsigned(size < 0 ? body.size() : size)) + body;
    // The pad keeps the next chunk at an even offset. It isn't counted in the size field, so a
    // reader has to step over it by itself.
    if (pad && body.size() % 2)
        out += '\0';
    return out;
}

// Makes the plain 16-byte format chunk. The byte rate and frame size are worked out from the other
// fields, so a case names only what it varies.
std::string Fmt(unsigned tag, unsigned channels, unsigned rate, unsigned bits)
{
    // Bits are rounded up to whole bytes for each channel: 12 bits take 2 bytes, 20 bits take 3,
    // and 0 bits give a frame of 0.
    const unsigned frame = channels * ((bits + 7) / 8);
    return Chunk("fmt ", U16(tag) + U16(channels) + U32(rate) + U32(rate * frame) + U16(frame) + U16(bits));
}

// Makes the 40-byte format chunk whose own tag is 0xFFFE and whose real format is the sub-format
// further on, which is what a reader has to look up.
std::string Extensible(unsigned subFormat, unsigned channels, unsigned rate, unsigned bits)
{
    const unsigned frame = channels * bits / 8;
    // The 22 counts the bytes after it: 2 for the valid bits, 4 for the channel mask, 2 for the
    // sub-format and 14 for the fixed tail. The tail contains zero bytes, so its length must be
    // given or the string would end at the first of them.
    return Chunk("fmt ", U16(0xFFFE) + U16(channels) + U32(rate) + U32(rate * frame) + U16(frame) + U16(bits) + U16(22)
            + U16(bits) + U32(0) + U16(subFormat)
            + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14));
}

// The size field counts the four bytes of "WAVE" and the chunks, but not "RIFF" or the field
// itself.
std::string Riff(const std::string& chunks)
{
    return "RIFF" + U32(unsigned(4 + chunks.size())) + "WAVE" + chunks;
}

// Takes plain ints so that cases can write negative samples. The mask keeps the low 16 bits of the
// two's complement, so -2 becomes 0xFFFE, stored as FE FF.
std::string Samples16(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += U16(unsigned(v) & 0xFFFF);
    return out;
}

// Writes each float as its 32-bit pattern. NAN and values beyond 1.0 pass through unchanged, which
// the float case of the reader's test needs.
std::string Float32(std::initializer_list<float> values)
{
    std::string out;
    for (float v : values) {
        unsigned raw;
        // Copying the bytes gets the bit pattern without converting the number; a cast to unsigned
        // would turn 0.5 into 0.
        std::memcpy(&raw, &v, 4);
        out += U32(raw);
    }
    return out;
}

// Binary mode keeps the sound's bytes as they are. A file that can't be opened comes back as an
// empty string rather than as an error.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The stream is a temporary that closes at the end of this statement, so the bytes are flushed
    // before another program opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(WriteWav, MakesTheFortyFourByteHeaderAndTheSamples)
{
    // The RIFF size of 42 is 4 for "WAVE", 24 for the whole format chunk, 8 for the data chunk's
    // head and 6 for three samples. The byte rate is 22050 x 2 = 44100.
    const std::string bytes = audio::WriteWav({ 22050, { 1, -2, 0x1234 } });
    EXPECT_EQ(bytes, "RIFF" + U32(42) + "WAVEfmt " + U32(16) + U16(1) + U16(1) + U32(22050) + U32(44100) + U16(2)
            + U16(16) + "data" + U32(6) + Samples16({ 1, -2, 0x1234 }));
    EXPECT_EQ(bytes.size(), 50u);
    // A default wave has no samples, which leaves just the header: 50 - 6 = 44 bytes.
    EXPECT_EQ(audio::WriteWav({}).size(), 44u);
}

// Three independent readers look at the same file, so a mistake shared by our own writer and
// reader would still show. Only Python's part compares the samples themselves; the other two check
// the format and the length.
TEST(WriteWav, IsReadBackTheSameBySoxiPythonAndFfprobe)
{
    test::TempDir dir;
    Wave wave { 16000, {} };
    for (int i = 0; i < 1234; ++i)
        wave.samples.push_back(std::int16_t(std::lround(20000 * std::sin(i * 0.05))));
    // The sine stays within 20000 either way, so the lowest 16-bit value is put in by hand to
    // cover the end of the range.
    wave.samples.back() = -32768;
    const std::filesystem::path file = dir / "ours.wav";
    WriteFile(file, audio::WriteWav(wave));

    for (const auto& [option, expected] : std::vector<std::pair<std::string, std::string>> {
             { "-r", "16000" }, { "-c", "1" }, { "-b", "16" }, { "-s", "1234" }, { "-e", "Signed Integer PCM" } }) {
        const test::ToolResult soxi = test::RunTool({ "soxi", option, file.string() });
        ASSERT_EQ(soxi.exitCode, 0) << soxi.output;
        EXPECT_EQ(soxi.output, expected + "\n") << option;
    }

    // The script prints a line of text and then raw sample bytes. The flush between them matters:
    // print's text is buffered above sys.stdout.buffer, so without it the samples could come out
    // before the line.
    const test::ToolResult python = test::RunPython(R"(
import sys, wave
with wave.open(sys.argv[1], 'rb') as w:
    print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())
    sys.stdout.flush()
    sys.stdout.buffer.write(w.readframes(w.getnframes()))
)", { file.string() });
    ASSERT_EQ(python.exitCode, 0) << python.output;
    const std::string head = "1 2 16000 1234\n";
    // This must hold before the samples are compared, since the rest of the output is taken from
    // just after this line.
    ASSERT_EQ(python.output.substr(0, head.size()), head);
    // The samples are viewed in the machine's own byte order, so the comparison with the file's
    // low-byte-first data holds on a little-endian machine.
    std::string samples(reinterpret_cast<const char*>(wave.samples.data()), wave.samples.size() * 2);
    EXPECT_EQ(python.output.substr(head.size()), samples);

    // The duration is asked for in ticks of the stream's time base, which for WAV is one sample,
    // hence 1234 and not a time in seconds.
    const test::ToolResult probe = test::RunTool({ "ffprobe", "-v", "error", "-show_entries",
        "stream=codec_name,sample_rate,channels,duration_ts", "-of", "default=noprint_wrappers=1", file.string() });
    ASSERT_EQ(probe.exitCode, 0) << probe.output;
    EXPECT_EQ(probe.output, "codec_name=pcm_s16le\nsample_rate=16000\nchannels=1\nduration_ts=1234\n");
}

// The expected values fit a full scale of 32768 on the way in and 32767 on the way out, rounded
// half away from zero. 16384 becomes 16383.5 and rounds back to 16384, 16385 becomes just under
// 16384.5 and drops to 16384, and -32768 becomes -32767. A round trip is therefore not exact for
// loud samples.
TEST(ReadWav, GivesBackWhatWasWrittenOneStepNearerZeroAboveHalfScale)
{
    struct Case {
        int written, read;
    } cases[] = { { 0, 0 }, { 1, 1 }, { -1, -1 }, { 16384, 16384 }, { -16384, -16384 }, { 16385, 16384 },
        { 20000, 19999 }, { 32767, 32766 }, { -32768, -32767 }, { -32767, -32766 } };
    Wave wave { 44100, {} };
    for (const Case& c : cases)
        wave.samples.push_back(std::int16_t(c.written));
    Wave read;
    std::string error;
    ASSERT_TRUE(audio::ReadWav(audio::WriteWav(wave), read, error)) << error;
    EXPECT_EQ(read.rate, 44100);
    ASSERT_EQ(read.samples.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(read.samples[i], cases[i].read) << cases[i].written;
}

TEST(ReadWav, ReadsAndRefusesHandMadeFiles)
{
    // The usual good format, mono at 8000 Hz in 16 bits, for the cases that are about something
    // else in the file.
    const std::string sixteen = Fmt(1, 1, 8000, 16);
    // An entry has either samples or an error; a null error means the file must be read. Samples
    // follow value / full scale x 32767, rounded half away from zero: the 8-bit byte 0xFF is 127 /
    // 128 and gives 32511, and 0x40 is -64 / 128 and gives -16384. Channels are averaged, so 100
    // and 300 give 200. Floats are held to the 16-bit range, 1.5 giving 32767 and -2.0 giving
    // -32768, and NAN gives 0.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> samples; // when read
        const char* error;        // when refused
        // Last and with a default, so that entries can leave it out.
        int rate = 8000;
    } cases[] = {
        { "eleven bytes", std::string("RIFF\0\0\0\0WAV", 11), {}, "not a WAV file" },
        { "twelve bytes", Riff(""), {}, "the WAV file has no sound in it" },
        { "nineteen bytes", Riff("data\1\0\0"), {}, "the WAV file has no sound in it" },
        { "not RIFF", "RIFX" + U32(4) + "WAVE" + sixteen + Chunk("data", Samples16({ 1 })), {}, "not a WAV file" },
        { "not WAVE", "RIFF" + U32(4) + "AVI " + sixteen, {}, "not a WAV file" },
        { "no data", Riff(sixteen), {}, "the WAV file has no sound in it" },
        { "data before fmt", Riff(Chunk("data", Samples16({ 1 })) + sixteen), {}, "a kind of WAV this program can't read" },
        { "ADPCM", Riff(Fmt(2, 1, 8000, 4) + Chunk("data", "abcd")), {}, "a kind of WAV this program can't read" },
        { "no channels", Riff(Fmt(1, 0, 8000, 16) + Chunk("data", "ab")), {}, "a kind of WAV this program can't read" },
        { "rate 0", Riff(Fmt(1, 1, 0, 16) + Chunk("data", "ab")), {}, "a kind of WAV this program can't read" },
        { "64-bit float", Riff(Fmt(3, 1, 8000, 64) + Chunk("data", std::string(16, '\0'))), {},
            "a sample size this program can't read" },
        { "16-bit float", Riff(Fmt(3, 1, 8000, 16) + Chunk("data", "ab")), {}, "a sample size this program can't read" },
        { "40-bit", Riff(Fmt(1, 1, 8000, 40) + Chunk("data", std::string(10, '\0'))), {},
            "a sample size this program can't read" },
        { "0-bit", Riff(Fmt(1, 1, 8000, 0) + Chunk("data", "ab")), {}, "a sample size this program can't read" },
        { "stereo", Riff(Fmt(1, 2, 8000, 16) + Chunk("data", Samples16({ 1000, -1000, 32767, 32767, -32768, -32768 }))),
            { 0, 32766, -32767 }, nullptr },
        { "8-bit", Riff(Fmt(1, 1, 8000, 8) + Chunk("data", std::string("\x00\xFF\x80\x40", 4))),
            { -32767, 32511, 0, -16384 }, nullptr },
        { "float", Riff(Fmt(3, 1, 8000, 32) + Chunk("data", Float32({ 1.5f, -1.0f, 0.5f, -2.0f, NAN }))),
            { 32767, -32767, 16384, -32768, 0 }, nullptr },
        { "24-bit", Riff(Fmt(1, 1, 8000, 24) + Chunk("data", std::string("\x00\x00\x40\xFF\xFF\xFF\x00\x00\x80", 9))),
            { 16384, 0, -32767 }, nullptr },
        { "32-bit", Riff(Fmt(1, 1, 8000, 32) + Chunk("data", U32(0x40000000) + U32(0xFFFF0000) + U32(0x7FFFFFFF))),
            { 16384, -1, 32767 }, nullptr },
        // Bits that aren't whole bytes fill whole bytes, their sound in the top bits.
        { "12-bit", Riff(Fmt(1, 1, 8000, 12) + Chunk("data", Samples16({ 0x4000, -0x4000, 0x7FF0 }))),
            { 16384, -16384, 32751 }, nullptr },
        { "20-bit", Riff(Fmt(1, 1, 8000, 20) + Chunk("data", std::string("\x00\x00\x40\xF0\xFF\xBF", 6))),
            { 16384, -16384 }, nullptr },
        { "extensible PCM", Riff(Extensible(1, 1, 8000, 16) + Chunk("data", Samples16({ 16384 }))), { 16384 }, nullptr },
        { "extensible float", Riff(Extensible(3, 1, 8000, 32) + Chunk("data", Float32({ -0.5f }))), { -16384 }, nullptr },
        { "extensible ADPCM", Riff(Extensible(2, 1, 8000, 16) + Chunk("data", "ab")), {},
            "a kind of WAV this program can't read" },
        // An extensible tag whose chunk is too short for its sub-format stays 0xFFFE.
        { "short extensible", Riff(Chunk("fmt ", U16(0xFFFE) + U16(1) + U32(8000) + U32(16000) + U16(2) + U16(16))
                                  + Chunk("data", "ab")),
            {}, "a kind of WAV this program can't read" },
        { "odd chunk before fmt", Riff(Chunk("LIST", "abc") + sixteen + Chunk("data", Samples16({ 7, 8 }))), { 7, 8 },
            nullptr },
        { "short fmt skipped", Riff(Chunk("fmt ", "0123456789") + sixteen + Chunk("data", Samples16({ 3 }))), { 3 },
            nullptr },
        { "later fmt wins", Riff(Fmt(1, 1, 11025, 8) + sixteen + Chunk("data", Samples16({ 5 }))), { 5 }, nullptr },
        { "partial frame ignored", Riff(Fmt(1, 2, 8000, 16) + Chunk("data", Samples16({ 100, 300, 5 }))), { 200 },
            nullptr },
        { "no whole frame", Riff(sixteen + Chunk("data", "a")), {}, nullptr },
        { "data claims more than there is",
            Riff(sixteen + Chunk("data", Samples16({ 9, 10 }), 0x7FFFFFF0)), { 9, 10 }, nullptr },
        { "chunk claims more than there is", Riff(sixteen + Chunk("junk", "ab", 0xFFFFFFFF)), {},
            "the WAV file has no sound in it" },
        { "odd chunk without its pad at the end", Riff(sixteen + Chunk("junk", "abc", -1, false)), {},
            "the WAV file has no sound in it" },
        { "RIFF size ignored", "RIFF" + U32(0) + "WAVE" + sixteen + Chunk("data", Samples16({ 4 })), { 4 }, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The wave starts with a rate and samples that no case expects, so anything the reader
        // leaves behind is noticed.
        Wave wave { 99, { 1, 2, 3 } };
        std::string error;
        const bool read = audio::ReadWav(c.bytes, wave, error);
        if (c.error) {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, c.error);
            // A refusal must also empty the wave, not just report the error.
            EXPECT_EQ(wave, Wave {});
            continue;
        }
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(wave.rate, std::string(c.what) == "later fmt wins" ? 8000 : c.rate);
        // Widened to int to match the table's type. An empty list is a valid result too: "no whole
        // frame" is read successfully and has no samples.
        std::vector<int> samples(wave.samples.begin(), wave.samples.end());
        EXPECT_EQ(samples, c.samples);
    }
}

TEST(ReadWav, ReadsWhatSoxMakesAsSoxReadsIt)
{
    // Each kind of file sox writes, read by us and by sox itself (mixed to one channel, to
    // 16 bits, without dither): the same samples within a step or two of rounding.
    test::TempDir dir;
    struct Case {
        std::vector<std::string> options;
        const char* error;
    } cases[] = {
        { { "-b", "8", "-e", "unsigned-integer" }, nullptr },
        { { "-b", "16", "-t", "wavpcm" }, nullptr },
        { { "-b", "24" }, nullptr },                  // the extensible header
        { { "-b", "32" }, nullptr },                  // likewise
        { { "-b", "32", "-e", "floating-point" }, nullptr }, // with a "fact" chunk
        { { "-b", "16", "-c", "2" }, nullptr },
        { { "-b", "24", "-c", "3" }, nullptr },
        { { "-b", "64", "-e", "floating-point" }, "a sample size this program can't read" },
        { { "-e", "ms-adpcm" }, "a kind of WAV this program can't read" },
        { { "-e", "ima-adpcm" }, "a kind of WAV this program can't read" },
        { { "-e", "u-law" }, "a kind of WAV this program can't read" },
    };
    // Numbers the files, so each case gets its own and the trace tells which one failed.
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = (dir / ("sox" + std::to_string(n++) + ".wav")).string();
        SCOPED_TRACE(file);
        // With -n sox has no input file and makes the sound itself. The options that follow, up to
        // the file name, describe the output, so the case's options must be added before it.
        std::vector<std::string> make = { "sox", "-n", "-r", "11025" };
        make.insert(make.end(), c.options.begin(), c.options.end());
        // Channels of different pitches, so that a mix-down is seen.
        for (std::string part : std::initializer_list<std::string> {
                 file, "synth", "0.2", "sine", "440", "sine", "650", "sine", "97", "vol", "0.9" })
            make.push_back(part);
        const test::ToolResult made = test::RunTool(make);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        Wave wave;
        std::string error;
        const bool read = audio::ReadWav(ReadFile(file), wave, error);
        // Formats that the reader refuses stop here, as there are no samples to compare with
        // sox's.
        if (c.error) {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(wave.rate, 11025);
        // Sox turns the same file into bare 16-bit mono samples on its standard output. -D turns
        // off dither, whose random noise would otherwise make the two results differ.
        const test::ToolResult raw = test::RunTool({ "sox", "-D", file, "-t", "s16", "-c", "1", "-" }, {},
            test::ToolOptions { {}, true });
        ASSERT_EQ(raw.exitCode, 0) << raw.errors;
        // Two bytes a sample. This has to be an assertion that stops the test, because the loop
        // below reads sox's output by our sample count.
        ASSERT_EQ(raw.output.size(), wave.samples.size() * 2);
        // 0.2 seconds at 11025 Hz are 2205 samples, which also rules out both sides agreeing on an
        // empty or shortened sound.
        ASSERT_EQ(wave.samples.size(), 2205u);
        int worst = 0;
        for (size_t i = 0; i < wave.samples.size(); ++i) {
            std::int16_t theirs;
            std::memcpy(&theirs, raw.output.data() + 2 * i, 2);
            // Only the largest difference is kept, so a bad file gives one failure instead of
            // thousands.
            worst = std::max(worst, std::abs(int(theirs) - int(wave.samples[i])));
        }
        // The reader scales by 32767, which puts loud samples a step off, and the mix-down and the
        // cut to 16 bits round as well, so exact equality can't be asked for.
        EXPECT_LE(worst, 2);
    }
}

TEST(Resample, StretchesByInterpolationAndKeepsTheEnds)
{
    // At twice the rate the positions are 0, 0.5, 1 and so on up to 3.5. Position 2.5 lies between
    // -100 and 1001, at 450.5, which rounds to 451; position 3.5 has no next sample and holds
    // 1001.
    const Wave wave { 22050, { 0, 100, -100, 1001 } };
    const Wave doubled = audio::Resample(wave, 44100);
    EXPECT_EQ(doubled.rate, 44100);
    // Halves between the samples (rounded away from zero), the last sample repeated at the end.
    EXPECT_EQ(doubled.samples, (std::vector<std::int16_t> { 0, 50, 100, 0, -100, 451, 1001, 1001 }));

    // The same rate changes nothing. An old rate of zero or less can't give a ratio, so the
    // samples stay and only the new rate is set. With no samples, or a new rate of zero or less,
    // the wave comes back with its old rate. Going from 30000 to 10000 leaves 3 / 3 = 1 sample,
    // and three samples from 44100 to 48000 make 3.27, rounded to 3.
    struct Case {
        Wave in;
        int rate;
        Wave out;
    } cases[] = {
        { wave, 22050, wave },
        { { 0, { 1, 2 } }, 8000, { 8000, { 1, 2 } } },
        { { -5, { 1 } }, 8000, { 8000, { 1 } } },
        { { 8000, {} }, 16000, { 8000, {} } },
        { { 8000, { 1, 2 } }, 0, { 8000, { 1, 2 } } },
        { { 8000, { 1, 2 } }, -1, { 8000, { 1, 2 } } },
        { { 30000, { 0, 300, 600 } }, 10000, { 10000, { 0 } } },
        { { 44100, { 7, 7, 7 } }, 48000, { 48000, { 7, 7, 7 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(audio::Resample(c.in, c.rate), c.out);
    }
    // 1 second at 22050 is 48000 samples at 48 kHz; 3 samples at 3 Hz are 2 at 2 Hz (rounded).
    EXPECT_EQ(audio::Resample({ 22050, std::vector<std::int16_t>(22050, 9) }, 48000).samples.size(), 48000u);
    // The positions are 0 and 1.5; the second is halfway between 3 and 6, and 4.5 rounds up to 5.
    EXPECT_EQ(audio::Resample({ 3, { 0, 3, 6 } }, 2).samples, (std::vector<std::int16_t> { 0, 5 }));
}

// The script makes the random wave itself and prints it on one line and the result on the next, so
// both sides start from the same samples. The length is count x new / old rounded to the nearest:
// 30 samples from 7 to 2 are 8.57, so 9.
TEST(Resample, IsThePositionsInterpolationAsPythonWorksItOut)
{
    // Every sample of waves at many pairs of rates, against the same steps worked out in
    // Python in exact fractions: position i x old / new, its whole part (at most the last
    // index) and the next, the fraction p - k, and rounding half away from zero.
    const char* script = R"(
import sys, random
from fractions import Fraction
old, new, count, seed = map(int, sys.argv[1:5])
r = random.Random(seed)
s = [r.randint(-32768, 32767) for _ in range(count)]
n = (2 * count * new + old) // (2 * old)
out = []
for i in range(n):
    p = Fraction(i * old, new)
    k = min(int(p), count - 1)
    k2 = min(k + 1, count - 1)
    f = p - k
    v = s[k] * (1 - f) + s[k2] * f
    m = (abs(v) * 2 + 1) // 2
    out.append(int(m) * (1 if v >= 0 else -1))
print(" ".join(map(str, s)))
print(" ".join(map(str, out)))
)";
    // The pairs go up and down, by whole and by uneven ratios. 22051 to 48000 and 100003 to 99991
    // share no factor, so after the first sample no position falls exactly on an old one. The
    // single sample has no neighbour, so all three results must repeat it.
    struct Case {
        int from, to, count;
    } cases[] = { { 22050, 48000, 3000 }, { 48000, 22050, 3000 }, { 44100, 48000, 2000 }, { 8000, 22050, 999 },
        { 22051, 48000, 500 }, { 100003, 99991, 700 }, { 1, 3, 5 }, { 7, 2, 30 }, { 22050, 44100, 1001 },
        { 16000, 48000, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        // The count is passed a second time as the seed, so each run of a case gets the same wave
        // and a failure can be repeated.
        const test::ToolResult python = test::RunPython(script,
            { std::to_string(c.from), std::to_string(c.to), std::to_string(c.count), std::to_string(c.count) });
        ASSERT_EQ(python.exitCode, 0) << python.output;
        const size_t newline = python.output.find('\n');
        Wave wave { c.from, {} };
        std::istringstream samples(python.output.substr(0, newline));
        for (int v; samples >> v;)
            wave.samples.push_back(std::int16_t(v));
        // Checks that the first line was read whole; otherwise a garbled output would look like a
        // resampling error.
        ASSERT_EQ(wave.samples.size(), size_t(c.count));
        std::vector<int> theirs;
        std::istringstream resampled(python.output.substr(newline + 1));
        for (int v; resampled >> v;)
            theirs.push_back(v);
        const Wave ours = audio::Resample(wave, c.to);
        EXPECT_EQ(ours.rate, c.to);
        // The lengths must agree before the loop indexes both lists.
        ASSERT_EQ(ours.samples.size(), theirs.size());
        // Stops at the first difference, since one wrong position usually puts many later samples
        // out as well.
        for (size_t i = 0; i < theirs.size(); ++i)
            ASSERT_EQ(ours.samples[i], theirs[i]) << "sample " << i;
    }
}

}
