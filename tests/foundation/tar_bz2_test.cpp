/*
 * Tests bzip2 decoding and tar reading first apart and then joined in ExtractTarBz2. Input comes
 * from random generators, from the bzip2 and GNU tar programs, which must be installed, and from a
 * small tar writer for streams those programs don't produce. Decode runs the decoder over a string
 * and FeedTar runs the reader over a stream in pieces; both return the outcome with the error
 * text, which tests compare word for word. What was unpacked is judged by taking a Snapshot of the
 * folder and comparing it with the expected names and bytes.
 */
#include "foundation/bzip2.h"
#include "foundation/tar_bz2.h"
#include "foundation/tar_reader.h"

#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// These must match the messages of the code under test to the letter. kOutside is only the start
// of one: tests append the refused name to it.
const char kCutShort[] = "The archive is cut short.";
const char kDamaged[] = "The archive is damaged.";
const char kOutside[] = "The archive has a file outside its folder: ";

std::string ReadAll(const fs::path& path)
{
    // A file that can't be opened gives an empty string, so comparing it with expected bytes fails
    // the test instead of throwing.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, std::string_view bytes)
{
    // The parent folders are made first because an ofstream doesn't create them; a file already
    // there is replaced.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

// Compresses with the bzip2 program at `level`.
std::string Bzip2(std::string_view bytes, int level = 9)
{
    // The compressed bytes come back as the program's output, and its messages are asked for
    // apart, since text mixed into the stream would spoil it.
    qm::test::ToolResult run = qm::test::RunTool({ "bzip2", "-c", "-" + std::to_string(level) }, std::string(bytes),
        { .folder = {}, .errorsApart = true });
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    return run.output;
}

// Bytes that exercise every path of the decoder: random stretches, runs of one byte of
// every length around the run-length limits, and text from a small alphabet.
std::string MakeContent(std::mt19937_64& random, size_t size)
{
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        size_t left = size - out.size();
        // Each stretch is capped at what is left, so the result has exactly `size` bytes, and a
        // size of 0 gives an empty string.
        size_t length = std::min<size_t>(left, 1 + random() % 4000);
        switch (random() % 3) {
        case 0:
            for (size_t i = 0; i < length; ++i)
                out += (char)random();
            break;
        case 1:
            // Runs reach 600 bytes, past the 255 at which the bzip2 program splits a run, and may
            // be as short as one byte.
            out.append(std::min<size_t>(left, 1 + random() % 600), (char)random());
            break;
        // The alphabet has 14 characters, counting the space and the line end, so % 14 never picks
        // the literal's terminating zero.
        default:
            for (size_t i = 0; i < length; ++i)
                out += "etaoin shrdlu\n"[random() % 14];
        }
    }
    return out;
}

// The bytes hold whatever the sink was given, also when decoding failed later, so tests can check
// what got through before an error.
struct DecodeResult {
    bool ok = false;
    std::string bytes;
    std::string error;
};

// Decodes in memory, handing the source pieces of at most `piece` bytes.
DecodeResult Decode(std::string_view input, size_t piece = SIZE_MAX)
{
    DecodeResult result;
    size_t position = 0;
    qm::archive::ByteSource source = [&](char* buffer, size_t size) {
        // The smallest of the three limits wins: with room for 4096, pieces of 1 and 10 bytes
        // left, 1 byte is handed over. Once the input is used up n is 0, which tells the decoder
        // that the source has ended.
        size_t n = std::min({ size, piece, input.size() - position });
        std::memcpy(buffer, input.data() + position, n);
        position += n;
        return n;
    };
    qm::archive::BlockSink sink = [&](std::string_view block) {
        result.bytes.append(block);
        // True asks for the next block; answering false ends decoding early, as
        // StopsAtOnceWhenTheSinkSaysSo relies on.
        return true;
    };
    result.ok = qm::archive::DecompressBzip2(source, sink, result.error);
    return result;
}

// --- A small tar writer for archives that GNU tar won't make -----------------------------

struct TarEntry {
    // At most 100 bytes reach the header's name field; a longer name has to come from an 'L' or
    // 'x' entry placed before this one.
    std::string name {};
    // The tar type flag: '0' or a zero byte is a file, '1' a hard link, '2' a symbolic link, '5' a
    // folder, '6' a FIFO and '7' a contiguous file. 'L' carries a GNU long name for the next
    // entry, 'x' pax records for the next entry and 'g' global pax records.
    char type = '0';
    std::string data {};
    // In the ustar format this goes before the name with a slash between them, so prefix "dir" and
    // name "file" mean dir/file.
    std::string prefix {};
    // Writes the size as a binary number instead of octal digits. Only the notation changes, not
    // the amount of data that follows.
    bool base256Size = false;
    unsigned mode = 0644;
    std::string linkName {};
};

std::string TarHeader(const TarEntry& entry)
{
    // Starting from zeros ends short names and leaves unused fields empty. A name of exactly 100
    // bytes fills its field with no zero after it, which the format allows.
    char header[512] = {};
    std::memcpy(header, entry.name.data(), std::min<size_t>(entry.name.size(), 100));
    // Seven octal digits and the zero from snprintf fill the 8-byte field: mode 0755 becomes
    // "0000755".
    std::snprintf(header + 100, 8, "%07o", entry.mode);
    std::snprintf(header + 108, 8, "%07o", 0);
    std::snprintf(header + 116, 8, "%07o", 0);
    if (entry.base256Size) {
        // The top bit of the first size byte marks the binary form; the number itself is stored
        // with its highest byte first.
        header[124] = (char)0x80;
        uint64_t size = entry.data.size();
        // Fills the field from its last byte backwards, lowest byte first. A size of 70000 is
        // 0x011170, so bytes 135, 134 and 133 get 0x70, 0x11 and 0x01, and the rest down to 128
        // stay zero.
        for (int i = 11; i >= 4; --i, size >>= 8)
            header[124 + i] = (char)(size & 0xFF);
    } else
        std::snprintf(header + 124, 12, "%011llo", (unsigned long long)entry.data.size());
    std::snprintf(header + 136, 12, "%011o", 0);
    header[156] = entry.type;
    std::memcpy(header + 157, entry.linkName.data(), std::min<size_t>(entry.linkName.size(), 100));
    // The literal is split because "\000" would be read as one octal escape. As written it gives
    // the 8 bytes of the magic and version: "ustar", a zero, then two '0' digits.
    std::memcpy(header + 257, "ustar\0" "00", 8);
    std::memcpy(header + 345, entry.prefix.data(), std::min<size_t>(entry.prefix.size(), 155));
    // The checksum is defined over the header with its own field filled with spaces, so this must
    // come after every other field is written and before the sum.
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    // Bytes count as unsigned, so 0x80 adds 128 on platforms where plain char is signed too.
    for (unsigned char c : header)
        sum += c;
    // Six digits are enough, as 512 bytes of 255 add up to 130560, or 377000 in octal. snprintf's
    // zero takes the seventh byte and the eighth keeps its space.
    std::snprintf(header + 148, 8, "%06o", sum);
    return std::string(header, 512);
}

std::string Tar(const std::vector<TarEntry>& entries, bool endBlocks = true)
{
    std::string out;
    for (const auto& entry : entries) {
        out += TarHeader(entry);
        out += entry.data;
        // Pads the data to whole 512-byte blocks: 1000 bytes get 24 zeros. The outer % 512 makes
        // the padding 0, not 512, for empty data and exact multiples.
        out.append((512 - entry.data.size() % 512) % 512, '\0');
    }
    // Two zero blocks mark the end of a tar archive. Leaving them out gives a stream that simply
    // stops after its last entry.
    if (endBlocks)
        out.append(1024, '\0');
    return out;
}

std::string PaxRecord(const std::string& key, const std::string& value)
{
    // Everything but the length's digits: the space, the key, '=', the value and the line end.
    size_t body = 1 + key.size() + 1 + value.size() + 1;
    size_t length = body + 1;
    // The length counts its own digits, so it is raised until it agrees with itself. For path=both
    // the body is 11: 12 fails because 2 digits + 11 are 13, and 13 fits, giving "13 path=both".
    while (std::to_string(length).size() + body != length)
        ++length;
    return std::to_string(length) + " " + key + "=" + value + "\n";
}

// A false `fed` alone doesn't tell an error from a normal end, because Feed also answers false
// once it has met the zero blocks; `finished` and `error` decide.
struct FeedResult {
    bool fed = false;       // the last Feed's answer
    bool finished = false;  // Finish's answer
    std::string error;
};

// Feeds a tar stream to a reader in pieces of `piece` bytes.
FeedResult FeedTar(const fs::path& folder, std::string_view tar, size_t piece = SIZE_MAX,
    const qm::archive::EntryFilter& filter = {})
{
    FeedResult result;
    // The reader gets result.error itself to report into, so its message is already in the result
    // when Finish has answered.
    qm::archive::TarReader reader(folder, filter, result.error);
    // Stays true for an empty stream, where the loop doesn't run and Finish alone gives the
    // verdict.
    result.fed = true;
    // With the default piece of SIZE_MAX, substr hands over the whole stream and the step takes
    // pos past its end, so there is one round.
    for (size_t pos = 0; pos < tar.size() && result.fed; pos += piece)
        result.fed = reader.Feed(tar.substr(pos, piece));
    result.finished = reader.Finish();
    return result;
}

// Every file and folder below `root` (links left out), with the file's bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> out;
    // `root` must exist, since this iterator throws when it can't open the folder.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string relative = it->path().lexically_relative(root).string();
        // Links are tested first because is_directory follows them. A symbolic link is entered as
        // "<link>", so one the reader made by mistake would show up in a comparison.
        if (it->is_symlink())
            out[relative] = "<link>";
        else if (it->is_directory())
            out[relative + "/"] = "";
        else
            out[relative] = ReadAll(it->path());
    }
    return out;
}

// A folder of files for GNU tar: nested folders, empty files, a UTF-8 name, a file of
// `bigSize` bytes, long paths (a single component over 100 characters only when `longNames`,
// since ustar can't hold one), a symbolic link and a hard link.
void MakeTree(const fs::path& root, std::mt19937_64& random, size_t bigSize, bool longNames)
{
    WriteAll(root / "readme.txt", MakeContent(random, 1000));
    WriteAll(root / "empty", "");
    WriteAll(root / "voices" / "en" / "empty.onnx", "");
    WriteAll(root / "voices" / "en" / "model.bin", MakeContent(random, bigSize));
    WriteAll(root / "voices" / "fr" / "caf\xC3\xA9.json", MakeContent(random, 513));
    WriteAll(root / "exactly512", MakeContent(random, 512));
    fs::create_directories(root / "empty folder" / "inner");
    for (int i = 0; i < 20; ++i)
        WriteAll(root / "many" / ("file" + std::to_string(i)), MakeContent(random, random() % 3000));
    // The path has 80 + 1 + 70 = 151 characters, too many for the 100-byte name field, but ustar
    // can still hold it by splitting it at the slash into prefix and name.
    std::string folder(80, 'd');
    std::string file(70, 'f');
    WriteAll(root / folder / file, MakeContent(random, 700));
    if (longNames) {
        // No slash falls within these 150 characters, so splitting can't help and the gnu and pax
        // formats must use an extra entry for the name.
        std::string component(150, 'L');
        WriteAll(root / component / (component + ".txt"), MakeContent(random, 2000));
    }
    WriteAll(root / "run.sh", "#!/bin/sh\necho hello\n");
    fs::permissions(root / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
    fs::create_symlink("readme.txt", root / "link-to-readme");
    // Archived in name order, so the second name is the link entry.
    fs::create_hard_link(root / "readme.txt", root / "zz-hard-link");
}

// Compares two snapshots, naming what differs without printing megabytes.
testing::AssertionResult SameTree(const std::map<std::string, std::string>& actual, const std::map<std::string, std::string>& expected)
{
    std::string differences;
    // This pass finds missing and differing names; the one after it finds names that were not
    // expected. Both are needed, as neither sees what the other does.
    for (const auto& [name, bytes] : expected) {
        auto found = actual.find(name);
        if (found == actual.end())
            differences += " missing '" + name + "';";
        else if (found->second != bytes)
            differences += " '" + name + "' differs (" + std::to_string(found->second.size()) + " bytes, expected " + std::to_string(bytes.size()) + ");";
    }
    for (const auto& [name, bytes] : actual)
        if (!expected.count(name))
            differences += " unexpected '" + name + "';";
    if (differences.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differences;
}

// What the reader must produce from MakeTree's folder: everything but the links.
std::map<std::string, std::string> Expected(const fs::path& root)
{
    // Only the second name of the hard link is dropped: readme.txt is the entry that carries the
    // data and must be unpacked.
    auto snapshot = Snapshot(root);
    snapshot.erase("link-to-readme");
    snapshot.erase("zz-hard-link");
    return snapshot;
}

}

// --- bzip2 decoding ----------------------------------------------------------------------

TEST(Bzip2Decode, MatchesTheBzip2ProgramAtEveryLevel)
{
    std::mt19937_64 random(qm::test::TestSeed());
    // Level n works in blocks of up to n times 100,000 bytes, so content of 50,000 to 199,999
    // bytes may need several blocks at level 1 and fits in one at level 9.
    for (int level = 1; level <= 9; ++level) {
        std::string original = MakeContent(random, 50000 + random() % 150000);
        std::string compressed = Bzip2(original, level);
        DecodeResult result = Decode(compressed);
        ASSERT_TRUE(result.ok) << "level " << level << ": " << result.error;
        EXPECT_TRUE(result.bytes == original) << "level " << level;
    }
}

TEST(Bzip2Decode, HandlesRunsAroundTheRunLengthLimits)
{
    std::string original;
    // bzip2's first stage writes a run of four or more as four bytes and a count, and its encoder
    // ends a run at 255. So 3, 4 and 5 lie around the start of counting, and 256 becomes 255 + 1.
    // The 'b' keeps neighbouring runs apart.
    for (size_t length : { 1, 2, 3, 4, 5, 6, 254, 255, 256, 257, 258, 259, 260, 1000, 100000 }) {
        original.append(length, 'a');
        original += 'b';
    }
    original.append(300000, '\0');  // several blocks at level 1 made of one byte
    std::string compressed = Bzip2(original, 1);
    DecodeResult result = Decode(compressed, 1);  // and a source that gives one byte at a time
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.bytes == original);

    EXPECT_TRUE(Decode(Bzip2("x")).bytes == "x");
    // Compressing nothing gives a stream without blocks, which must decode to success with no
    // bytes rather than to an error.
    DecodeResult empty = Decode(Bzip2(""));
    EXPECT_TRUE(empty.ok && empty.bytes.empty()) << empty.error;
}

TEST(Bzip2Decode, ReadsConcatenatedStreamsAndIgnoresTrailingBytes)
{
    // The levels differ, so the decoder has to take the block size from each stream's own header.
    // The stream in the middle has no blocks and must not end the reading.
    std::string joined = Bzip2("first part, ", 1) + Bzip2("", 5) + Bzip2("second part", 9);
    // The last three trailers begin like a stream header but never complete one, as the level
    // digit must be 1 to 9. They must count as trailing bytes, not as a stream cut short.
    for (const std::string& trailer : { std::string(), std::string("garbage"), std::string(1000, '\0'), std::string("BZ"),
             std::string("BZh"), std::string("BZh0") }) {
        DecodeResult result = Decode(joined + trailer);
        EXPECT_TRUE(result.ok) << trailer << ": " << result.error;
        EXPECT_EQ(result.bytes, "first part, second part");
    }
}

TEST(Bzip2Decode, RefusesWhatIsNotBzip2)
{
    // The error depends on how far the input gets: without a full header it isn't bzip2, after a
    // good header missing bytes are a cut, and a wrong block marker is damage. The input with zero
    // bytes is given a length, since a plain literal would end at the first zero.
    const struct {
        std::string input;
        const char* error;
    } cases[] = {
        { "", "The file is empty." },
        { "B", "This isn't a bzip2 file." },
        { "BZ", "This isn't a bzip2 file." },
        { "BZh", "This isn't a bzip2 file." },
        { "BZh0", "This isn't a bzip2 file." },
        { "BZx9", "This isn't a bzip2 file." },
        { "PK\x03\x04 not at all", "This isn't a bzip2 file." },
        { "BZh9", kCutShort },
        { "BZh9\x31\x41\x59", kCutShort },
        { std::string("BZh9\x31\x41\x59\x00\x00\x00 and more", 17), kDamaged },  // half a block marker
        { "BZh9\x12\x34\x56\x78\x9a\xbc and more", kDamaged },
    };
    for (const auto& c : cases) {
        DecodeResult result = Decode(c.input);
        EXPECT_FALSE(result.ok) << c.input;
        EXPECT_EQ(result.error, c.error) << c.input;
    }
}

TEST(Bzip2Decode, ComparesBlockAndStreamCrcs)
{
    std::mt19937_64 random(qm::test::TestSeed());
    std::string original = MakeContent(random, 30000);
    std::string good = Bzip2(original, 9);
    ASSERT_TRUE(Decode(good).ok);

    // The block CRC follows the stream header and the block marker.
    std::string badBlockCrc = good;
    // The header takes bytes 0 to 3 and the block marker 4 to 9, so the CRC is in bytes 10 to 13
    // and byte 11 is inside it.
    badBlockCrc[11] ^= 0x01;
    EXPECT_EQ(Decode(badBlockCrc).error, kDamaged);

    // The stream CRC follows the end marker, which sits on no byte boundary: find it.
    std::string badStreamCrc = good;
    // Bits are numbered from the highest of each byte, the order in which bzip2 packs them: bit 0
    // is the 0x80 of byte 0.
    auto bit = [&](size_t i) { return (good[i / 8] >> (7 - i % 8)) & 1; };
    size_t totalBits = good.size() * 8;
    size_t marker = 0;
    // The stream ends with the 48-bit marker, the 32-bit CRC and 0 to 7 bits of padding. The
    // marker therefore starts between 80 and 87 bits before the end, and those eight places are
    // tried.
    for (size_t at = totalBits - 80; at + 87 >= totalBits; --at) {
        uint64_t value = 0;
        for (size_t i = 0; i < 48; ++i)
            value = value << 1 | (uint64_t)bit(at + i);
        if (value == 0x177245385090) {
            marker = at;
            break;
        }
    }
    ASSERT_NE(marker, 0u);
    // Five bits into the CRC, well clear of the marker before it and the padding after it, so only
    // the checksum is altered.
    size_t crcBit = marker + 48 + 5;
    badStreamCrc[crcBit / 8] ^= (char)(0x80 >> (crcBit % 8));
    DecodeResult result = Decode(badStreamCrc);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, kDamaged);
    EXPECT_TRUE(result.bytes == original);  // the block itself was right
}

TEST(Bzip2Decode, RefusesTheRandomisedForm)
{
    std::string stream = Bzip2("hello hello hello");
    // Header, marker and CRC take 4 + 6 + 4 = 14 bytes, which puts the flag at the top of byte 14.
    stream[14] |= (char)0x80;  // the flag is the first bit after the block CRC
    EXPECT_EQ(Decode(stream).error, "The archive uses an old form of bzip2 this program can't read.");
}

TEST(Bzip2Decode, FailsOnEveryCutAndNeverAcceptsFlippedBits)
{
    std::mt19937_64 random(qm::test::TestSeed());
    std::string original = MakeContent(random, 3000);
    std::string good = Bzip2(original, 1);
    // The 3-bit table count and the 15-bit selector count follow the stream header (32
    // bits), the block marker (48), the CRC (32), the randomised flag (1), the origin
    // pointer (24) and the symbol map (16, and 16 for each group of byte values in use).
    // Input that ends within those two counts reads as damage; anywhere else as a cut.
    uint32_t groups = (uint8_t)good[17] << 16 | (uint8_t)good[18] << 8 | (uint8_t)good[19];
    // The map of used groups starts at bit 32 + 48 + 32 + 1 + 24 = 137, the second bit of byte 17.
    // Three bytes are loaded, and shifting right by 24 - 1 - 16 = 7 leaves bits 137 to 152 in the
    // low 16.
    groups = (groups >> (24 - 137 % 8 - 16)) & 0xFFFF;
    // Bit 153 follows the group map, and each group in use adds 16 bits. With all 16 in use the
    // counts start at 153 + 256 = 409 and end before 427, so only cuts after 52 or 53 bytes (416
    // or 424 bits) fall inside them.
    size_t countsBit = 153 + 16 * (size_t)__builtin_popcount(groups);
    // Starts at 4 because a shorter piece lacks a full header and gets another message.
    for (size_t length = 4; length < good.size(); ++length) {
        DecodeResult result = Decode(std::string_view(good).substr(0, length));
        ASSERT_FALSE(result.ok) << length;
        bool inCounts = length * 8 >= countsBit && length * 8 < countsBit + 18;
        EXPECT_EQ(result.error, inCounts ? kDamaged : kCutShort) << length;
        // The one block reaches the sink whole or not at all.
        EXPECT_TRUE(result.bytes.empty() || result.bytes == original) << length;
    }

    // A flipped bit anywhere but the final padding fails, or (where the bit didn't matter)
    // still gives exactly the original bytes.
    for (int trial = 0; trial < 300; ++trial) {
        std::string damaged = good;
        // Leaves out the whole last byte, as the padding can only be there.
        size_t bitIndex = random() % ((good.size() - 1) * 8);
        damaged[bitIndex / 8] ^= (char)(0x80 >> (bitIndex % 8));
        DecodeResult result = Decode(damaged);
        if (result.ok)
            EXPECT_TRUE(result.bytes == original) << "bit " << bitIndex;
        else
            EXPECT_FALSE(result.error.empty());
    }
}

TEST(Bzip2Decode, StopsAtOnceWhenTheSinkSaysSo)
{
    // The garbage after the stream would be an error or be skipped if decoding went on, and its
    // size makes further reads visible in the count.
    std::string original(250000, 'x');
    std::string compressed = Bzip2(original, 1) + "this is no bzip2 at all";
    compressed += std::string(200000, '?');  // never read
    size_t position = 0;
    int reads = 0;
    qm::archive::ByteSource source = [&](char* buffer, size_t size) {
        ++reads;
        size_t n = std::min(size, compressed.size() - position);
        std::memcpy(buffer, compressed.data() + position, n);
        position += n;
        return n;
    };
    int blocks = 0;
    qm::archive::BlockSink sink = [&](std::string_view block) {
        EXPECT_FALSE(block.empty());
        ++blocks;
        return false;
    };
    std::string error;
    // A stop asked for by the sink counts as success. The single read also shows that the decoder
    // doesn't fetch more input once it has been told to stop.
    EXPECT_TRUE(qm::archive::DecompressBzip2(source, sink, error)) << error;
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(reads, 1);
}

// Must run in a process of its own: lowering rlim_max can't be undone without privileges, so later
// tests would be held to the limit as well. The exit code carries the verdict, 0 when the expected
// message came.
[[noreturn]] void FeedWithFileSizeLimit(const fs::path& folder)
{
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error, which the reader must then report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    // The 5000 bytes go well past the limit of 1000, so the write fails even though the file
    // itself can be created.
    FeedResult full = FeedTar(folder, Tar({ { .name = "big", .data = std::string(5000, 'b') } }));
    std::exit(full.error == "A file couldn't be written (is the disk full?)." ? 0 : 1);
}

// --- tar reading -------------------------------------------------------------------------

TEST(TarReader, UnpacksFilesAndFoldersInPiecesOfAnySize)
{
    std::mt19937_64 random(qm::test::TestSeed());
    std::string big = MakeContent(random, 5000);
    std::string tar = Tar({
        { .name = "folder/", .type = '5' },
        { .name = "folder/a.txt", .data = "hello" },
        { .name = "empty.txt" },
        { .name = "./b.txt", .data = "bee" },
        { .name = "././c.txt", .type = '\0', .data = "sea" },
        { .name = "contiguous", .type = '7', .data = big },
        { .name = "file", .data = "in dir", .prefix = "dir" },
        { .name = "run.sh", .data = "#!/bin/sh\n", .mode = 0755 },
    });
    // Tar works in blocks of 512 bytes, so these sizes split headers and data everywhere, just
    // before, on and just after a block boundary, or not at all.
    for (size_t piece : { (size_t)1, (size_t)7, (size_t)511, (size_t)512, (size_t)513, SIZE_MAX }) {
        qm::test::TempDir out;
        FeedResult result = FeedTar(out.Path(), tar, piece);
        EXPECT_FALSE(result.fed) << piece;  // the zero blocks end the archive
        EXPECT_TRUE(result.finished) << piece << ": " << result.error;
        // Leading "./" parts are gone, type '7' and a zero type count as files, and dir/ exists
        // although it has no entry of its own.
        std::map<std::string, std::string> expected = {
            { "folder/", "" },
            { "folder/a.txt", "hello" },
            { "empty.txt", "" },
            { "b.txt", "bee" },
            { "c.txt", "sea" },
            { "contiguous", big },
            { "dir/", "" },
            { "dir/file", "in dir" },
            { "run.sh", "#!/bin/sh\n" },
        };
        EXPECT_TRUE(SameTree(Snapshot(out.Path()), expected)) << piece;
        // Only the owner's execute bit of the mode is checked: 0755 sets it, and the default 0644
        // must leave it off.
        EXPECT_NE(fs::status(out / "run.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
        EXPECT_EQ(fs::status(out / "b.txt").permissions() & fs::perms::owner_exec, fs::perms::none);
    }
}

TEST(TarReader, TakesLongNamesFromGnuAndPaxEntries)
{
    // The slash makes the reader create a folder from a name that came from a metadata entry, and
    // the snapshot counts that folder.
    std::string longName = std::string(60, 'a') + "/" + std::string(59, 'b');  // 120 characters
    std::string paxName = std::string(119, 'p') + "x";
    // The first long name ends with a zero byte, as GNU tar writes it, and that zero must not
    // become part of the file name. "gnu-loses" comes without one.
    std::string tar = Tar({
        { .name = "././@LongLink", .type = 'L', .data = longName + std::string(1, '\0') },
        { .name = "short-gnu", .data = "gnu" },
        { .name = "PaxHeaders/x", .type = 'x', .data = PaxRecord("mtime", "1") + PaxRecord("path", paxName) },
        { .name = "short-pax", .data = "pax" },
        // Both before one entry: the pax path wins; and a later path record wins.
        { .name = "././@LongLink", .type = 'L', .data = "gnu-loses" },
        { .name = "PaxHeaders/y", .type = 'x', .data = PaxRecord("path", "first") + PaxRecord("path", "both") },
        { .name = "short-both", .data = "both" },
        // A global header is dropped; the names it carries apply to nothing.
        { .name = "GlobalHead", .type = 'g', .data = PaxRecord("path", "global") },
        { .name = "plain", .data = "plain" },
        // Pax records stop at the first without a length.
        { .name = "PaxHeaders/z", .type = 'x', .data = "x path=bad\n" + PaxRecord("path", "never") },
        { .name = "after-bad", .data = "after" },
    });
    qm::test::TempDir out;
    // Pieces of 100 bytes split both the headers and the names of 120 characters, so metadata has
    // to be gathered over several Feed calls.
    FeedResult result = FeedTar(out.Path(), tar, 100);
    EXPECT_TRUE(result.finished) << result.error;
    auto snapshot = Snapshot(out.Path());
    EXPECT_EQ(snapshot[longName], "gnu");
    EXPECT_EQ(snapshot[paxName], "pax");
    EXPECT_EQ(snapshot["both"], "both");
    EXPECT_EQ(snapshot["plain"], "plain");
    EXPECT_EQ(snapshot["after-bad"], "after");
    EXPECT_EQ(snapshot.size(), 6u);  // the five files and the folder of the GNU long name
}

TEST(TarReader, RefusesNamesOutsideTheFolder)
{
    // Covers parent folders at the start, middle and end, absolute paths, drive letters,
    // backslashes and colons. "a/../../b" starts inside and only leaves with its second "..",
    // while "x/.." is refused although it would stay inside.
    for (const std::string name : { "../a.txt", "a/../../b", "C:/x", "/etc/x", "\\x", "a\\..\\b", "a\\b", "a:b", "..", "x/.." }) {
        qm::test::TempDir out;
        // The name is checked for every kind of entry, even for a symbolic link, which would not
        // be created anyway.
        for (char type : { '0', '5', '2' }) {
            FeedResult result = FeedTar(out / "inside", Tar({ { .name = name, .type = type, .data = "x" }, { .name = "later", .data = "y" } }));
            EXPECT_FALSE(result.fed) << name;
            EXPECT_FALSE(result.finished) << name;
            EXPECT_EQ(result.error, kOutside + name) << name;
        }
        // Looks at the parent of `inside`: neither a file that got out nor the later entry may
        // exist, and not even `inside` itself.
        EXPECT_TRUE(Snapshot(out.Path()).empty()) << name;
    }
    // The same checks apply to names from long-name and pax entries.
    qm::test::TempDir out;
    FeedResult gnu = FeedTar(out.Path(), Tar({ { .name = "L", .type = 'L', .data = "ok/../../up" }, { .name = "safe", .data = "x" } }));
    EXPECT_EQ(gnu.error, kOutside + std::string("ok/../../up"));
    FeedResult pax = FeedTar(out.Path(), Tar({ { .name = "x", .type = 'x', .data = PaxRecord("path", "/abs") }, { .name = "safe" } }));
    EXPECT_EQ(pax.error, kOutside + std::string("/abs"));
    // Names that merely look odd stay inside.
    FeedResult odd = FeedTar(out.Path(), Tar({ { .name = "..dots", .data = "1" }, { .name = "a/..b/c.", .data = "2" }, { .name = "./", .type = '5' } }));
    // Only a whole ".." component is refused, so "..dots" and "..b" pass, and "./" names the
    // folder itself.
    EXPECT_TRUE(odd.finished) << odd.error;
    EXPECT_EQ(ReadAll(out / "..dots"), "1");
    EXPECT_EQ(ReadAll(out / "a/..b/c."), "2");
}

TEST(TarReader, CreatesNoLinksAndSkipsWhatTheFilterRefuses)
{
    qm::test::TempDir out;
    std::vector<std::string> asked;
    // The filter sees every entry's name once, in archive order, links and FIFOs included.
    // Answering true for those still doesn't get them created.
    qm::archive::EntryFilter filter = [&](const std::string& name) {
        asked.push_back(name);
        return name.find("skip") == std::string::npos;
    };
    FeedResult result = FeedTar(out.Path(),
        Tar({
            { .name = "link", .type = '2', .linkName = "/etc/passwd" },
            { .name = "hard", .type = '1', .linkName = "target" },
            { .name = "fifo", .type = '6' },
            { .name = "skip-me", .data = std::string(3000, 's') },
            { .name = "skip-folder", .type = '5' },
            { .name = "kept", .data = "kept" },
        }),
        SIZE_MAX, filter);
    // Reaching "kept" needs the refused file's data to be stepped over with its padding: 3000
    // bytes take 6 blocks, or 3072 bytes.
    EXPECT_TRUE(result.finished) << result.error;
    EXPECT_EQ(asked, (std::vector<std::string> { "link", "hard", "fifo", "skip-me", "skip-folder", "kept" }));
    EXPECT_EQ(Snapshot(out.Path()), (std::map<std::string, std::string> { { "kept", "kept" } }));
}

TEST(TarReader, ReadsBase256Sizes)
{
    qm::test::TempDir out;
    std::string data(70000, 'z');
    // The second entry is found only if the size was read right: 70000 bytes are followed by 144
    // of padding, so the next header starts 70144 bytes after the first one's end.
    FeedResult result = FeedTar(out.Path(), Tar({ { .name = "big", .data = data, .base256Size = true }, { .name = "next", .data = "n" } }));
    EXPECT_TRUE(result.finished) << result.error;
    EXPECT_EQ(ReadAll(out / "big"), data);
    EXPECT_EQ(ReadAll(out / "next"), "n");
}

TEST(TarReader, FailsWhenTheStreamStopsInsideAnEntry)
{
    // The layout is header a at 0, its data from 512 to 1511, padding up to 1536, header b there
    // and its data at 2048. With b's padding the stream has 2560 bytes.
    std::string tar = Tar({ { .name = "a", .data = std::string(1000, 'a') }, { .name = "b", .data = "b" } }, false);
    const struct {
        size_t length;
        bool finished;
    } cases[] = {
        { 0, true },             // nothing at all
        { 100, false },          // inside the first header
        { 512 + 999, false },    // inside the data
        { 512 + 1000, true },    // data whole, padding missing
        { 1536, true },          // at a header boundary, without zero blocks
        { 1536 + 511, false },   // inside the second header
        { tar.size(), true },
    };
    for (const auto& c : cases) {
        qm::test::TempDir out;
        FeedResult result = FeedTar(out.Path(), std::string_view(tar).substr(0, c.length));
        EXPECT_EQ(result.finished, c.finished) << c.length;
        // A stream that ends well must leave the error empty, so the text is compared in both
        // cases.
        EXPECT_EQ(result.error, c.finished ? "" : kCutShort) << c.length;
    }
}

TEST(TarReader, CapsMetadataEntries)
{
    qm::test::TempDir out;
    // Exactly at the limit: read.
    std::string path = PaxRecord("path", "named");
    // The 17 bytes are the record's own overhead: 7 digits of length, a space, "comment", '=' and
    // the line end. It fits only while that length has seven digits, which the assertion on the
    // total size checks. The path comes last, so it is found only if all the records are read.
    std::string records = PaxRecord("comment", std::string(qm::archive::kMaxTarMetadata - path.size() - 17, 'c')) + path;
    ASSERT_EQ(records.size(), qm::archive::kMaxTarMetadata);
    FeedResult ok = FeedTar(out.Path(), Tar({ { .name = "x", .type = 'x', .data = records }, { .name = "f", .data = "1" } }));
    EXPECT_TRUE(ok.finished) << ok.error;
    EXPECT_EQ(ReadAll(out / "named"), "1");

    // One byte over the limit is refused as damage instead of being cut to fit.
    FeedResult tooBig = FeedTar(out.Path(), Tar({ { .name = "L", .type = 'L', .data = std::string(qm::archive::kMaxTarMetadata + 1, 'n') } }));
    EXPECT_FALSE(tooBig.finished);
    EXPECT_EQ(tooBig.error, kDamaged);
}

TEST(TarReader, ReportsFilesThatCantBeMadeOrWritten)
{
    qm::test::TempDir out;
    // The folder x is already there when the file x is to be opened, so creating the file must
    // fail.
    FeedResult clash = FeedTar(out.Path(), Tar({ { .name = "x", .type = '5' }, { .name = "x", .data = "1" } }));
    EXPECT_EQ(clash.error, "A file couldn't be made: x");
    // Here f is a file, so the folder that f/g needs can't be made. The message names the entry,
    // not the folder.
    FeedResult underFile = FeedTar(out.Path(), Tar({ { .name = "f", .data = "1" }, { .name = "f/g", .data = "2" } }));
    EXPECT_EQ(underFile.error, "A file couldn't be made: f/g");

    // A full disk, played by a file size limit in a child process.
    EXPECT_EXIT(FeedWithFileSizeLimit(out.Path()), testing::ExitedWithCode(0), "");
}

// --- Extraction of .tar.bz2 files made by GNU tar and bzip2 ------------------------------

class ExtractTarBz2 : public testing::Test {
protected:
    // Makes a .tar.bz2 of `source` in the given tar format at the given bzip2 level.
    fs::path MakeArchive(const fs::path& source, const std::string& format, int level, const std::string& name)
    {
        fs::path tar = m_temp / (name + ".tar");
        // With -C and "." the names start with "./", and sorting them puts readme.txt before
        // zz-hard-link, which Expected depends on.
        qm::test::ToolResult run = qm::test::RunTool({ "tar", "--format=" + format, "--sort=name", "-cf", tar.string(), "-C", source.string(), "." });
        EXPECT_EQ(run.exitCode, 0) << run.output;
        fs::path archive = m_temp / (name + ".tar.bz2");
        WriteAll(archive, Bzip2(ReadAll(tar), level));
        fs::remove(tar);
        return archive;
    }

    // gtest builds the fixture anew for each test, so no test sees archives or folders left by
    // another.
    qm::test::TempDir m_temp;
};

TEST_F(ExtractTarBz2, UnpacksGnuTarArchivesByteForByte)
{
    std::mt19937_64 random(qm::test::TestSeed());
    const struct {
        const char* format;
        int level;
        size_t bigSize;
    } cases[] = {
        { "ustar", 1, 3'000'000 },  // many blocks at the smallest block size
        { "gnu", 1, 3'000'000 },
        { "pax", 9, 3'000'000 },
        { "ustar", 2, 20'000 },
        { "gnu", 3, 20'000 },
        { "pax", 4, 20'000 },
        { "ustar", 5, 20'000 },
        { "gnu", 6, 20'000 },
        { "pax", 7, 20'000 },
        { "gnu", 8, 20'000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " -" + std::to_string(c.level));
        std::string name = std::string(c.format) + std::to_string(c.level);
        fs::path source = m_temp / (name + "-source");
        // ustar gets no long components, since GNU tar would fail on them and MakeArchive expects
        // an exit code of 0.
        MakeTree(source, random, c.bigSize, std::string(c.format) != "ustar");
        fs::path archive = MakeArchive(source, c.format, c.level, name);
        fs::path out = m_temp / (name + "-out");
        qm::archive::Progress progress;
        std::string error;
        // The empty filter lets every entry through.
        ASSERT_TRUE(qm::archive::ExtractTarBz2(archive, out, {}, error, &progress, nullptr)) << error;
        EXPECT_TRUE(SameTree(Snapshot(out), Expected(source)));
        EXPECT_TRUE((fs::status(out / "run.sh").permissions() & fs::perms::owner_exec) != fs::perms::none);
        // The progress counts compressed bytes, so it is bounded by the size of the archive and
        // not by that of the unpacked files.
        EXPECT_LE(progress.bytesRead.load(), fs::file_size(archive));
        EXPECT_GT(progress.bytesRead.load(), 0u);
        fs::remove_all(source);
        fs::remove_all(out);
    }
}

TEST_F(ExtractTarBz2, UnpacksConcatenatedStreamsAsOneTarStream)
{
    std::mt19937_64 random(qm::test::TestSeed());
    fs::path source = m_temp / "source";
    MakeTree(source, random, 200'000, true);
    fs::path tar = m_temp / "whole.tar";
    qm::test::ToolResult run = qm::test::RunTool({ "tar", "--format=pax", "--sort=name", "-cf", tar.string(), "-C", source.string(), "." });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string bytes = ReadAll(tar);
    // Split inside an entry's data, not on a block boundary.
    size_t split = bytes.size() / 2 + 77;
    // The levels differ to make the block size change in the middle of an entry. The reader must
    // see one unbroken tar stream and nothing of the junk.
    std::string joined = Bzip2(bytes.substr(0, split), 3) + Bzip2(bytes.substr(split), 7) + "trailing junk";
    WriteAll(m_temp / "joined.tar.bz2", joined);
    std::string error;
    ASSERT_TRUE(qm::archive::ExtractTarBz2(m_temp / "joined.tar.bz2", m_temp / "out", {}, error, nullptr, nullptr)) << error;
    EXPECT_TRUE(SameTree(Snapshot(m_temp / "out"), Expected(source)));
}

TEST_F(ExtractTarBz2, ReportsUnusableArchives)
{
    WriteAll(m_temp / "empty.tar.bz2", "");
    WriteAll(m_temp / "bz.tar.bz2", "BZ");
    // The first fails on opening, the other two in the decoder, whose message must come through
    // unchanged.
    const struct {
        fs::path archive;
        const char* error;
    } cases[] = {
        { m_temp / "missing.tar.bz2", "The download couldn't be opened." },
        { m_temp / "empty.tar.bz2", "The file is empty." },
        { m_temp / "bz.tar.bz2", "This isn't a bzip2 file." },
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(qm::archive::ExtractTarBz2(c.archive, m_temp / "out", {}, error, nullptr, nullptr)) << c.archive;
        EXPECT_EQ(error, c.error) << c.archive;
    }
}

TEST_F(ExtractTarBz2, FailsOnCutShortArchives)
{
    std::mt19937_64 random(qm::test::TestSeed());
    fs::path source = m_temp / "source";
    MakeTree(source, random, 300'000, true);
    // Level 1 gives the content several blocks, so the cut at two thirds comes after some have
    // been decoded.
    std::string whole = ReadAll(MakeArchive(source, "gnu", 1, "whole"));

    // The compressed file cut short.
    WriteAll(m_temp / "cut.tar.bz2", whole.substr(0, whole.size() * 2 / 3));
    std::string error;
    EXPECT_FALSE(qm::archive::ExtractTarBz2(m_temp / "cut.tar.bz2", m_temp / "out1", {}, error, nullptr, nullptr));
    EXPECT_EQ(error, kCutShort);

    // A whole bzip2 stream of a tar stream that stops inside an entry's data.
    std::string tar = Tar({ { .name = "a", .data = std::string(5000, 'a') } }, false);
    // The 3000 bytes are the 512 of the header and 2488 of the 5000 of data. The bzip2 stream
    // itself is whole, so only the tar reader can notice that something is missing.
    WriteAll(m_temp / "short-tar.tar.bz2", Bzip2(tar.substr(0, 3000)));
    // Cleared so that the same message left over from the check above can't satisfy the next one.
    error.clear();
    EXPECT_FALSE(qm::archive::ExtractTarBz2(m_temp / "short-tar.tar.bz2", m_temp / "out2", {}, error, nullptr, nullptr));
    EXPECT_EQ(error, kCutShort);

    // Without the zero blocks, but at a header boundary, the archive is whole.
    WriteAll(m_temp / "no-end.tar.bz2", Bzip2(tar));
    error.clear();
    EXPECT_TRUE(qm::archive::ExtractTarBz2(m_temp / "no-end.tar.bz2", m_temp / "out3", {}, error, nullptr, nullptr)) << error;
    EXPECT_EQ(ReadAll(m_temp / "out3" / "a"), std::string(5000, 'a'));
}

TEST_F(ExtractTarBz2, RefusesUnsafeEntriesAndWritesNothingAfterThem)
{
    std::string tar = Tar({ { .name = "first", .data = "1" }, { .name = "../escape", .data = "x" }, { .name = "after", .data = "2" } });
    WriteAll(m_temp / "evil.tar.bz2", Bzip2(tar));
    std::string error;
    // Extracts one level below "box", so a file written by "../escape" would land in "box", where
    // the snapshot sees it. What came before the refused entry stays.
    EXPECT_FALSE(qm::archive::ExtractTarBz2(m_temp / "evil.tar.bz2", m_temp / "box" / "out", {}, error, nullptr, nullptr));
    EXPECT_EQ(error, kOutside + std::string("../escape"));
    EXPECT_EQ(Snapshot(m_temp / "box"), (std::map<std::string, std::string> { { "out/", "" }, { "out/first", "1" } }));
}

TEST_F(ExtractTarBz2, StopsWhenAskedAndCountsProgress)
{
    std::mt19937_64 random(qm::test::TestSeed());
    // Random bytes don't compress, so the archive spans many reads of the file.
    std::string noise(600'000, '\0');
    for (auto& c : noise)
        c = (char)random();
    std::string tar = Tar({ { .name = "first", .data = "1" }, { .name = "noise", .data = noise }, { .name = "last", .data = "2" } });
    fs::path archive = m_temp / "noise.tar.bz2";
    WriteAll(archive, Bzip2(tar, 1));
    uint64_t archiveSize = fs::file_size(archive);
    ASSERT_GT(archiveSize, 4u * 65536);

    // Not stopped: the whole file is read, and a watcher on another thread sees the count
    // only ever grow.
    qm::archive::Progress progress;
    // `done` is atomic because both threads use it at the same time. `monotonic` can be a plain
    // bool: only the watcher touches it until join, and it is read after that.
    std::atomic<bool> done { false };
    bool monotonic = true;
    std::thread watcher([&] {
        uint64_t last = 0;
        while (!done.load()) {
            uint64_t now = progress.bytesRead.load();
            monotonic = monotonic && now >= last;
            last = now;
            std::this_thread::yield();
        }
    });
    std::string error;
    bool ok = qm::archive::ExtractTarBz2(archive, m_temp / "whole", {}, error, &progress, nullptr);
    // Set before join, or the watcher would loop for good. The result is asserted only after join,
    // because leaving the test with a running thread would end the whole program.
    done = true;
    watcher.join();
    ASSERT_TRUE(ok) << error;
    EXPECT_TRUE(monotonic);
    // Everything up to the last block is read; at most the end marker may be left.
    EXPECT_LE(progress.bytesRead.load(), archiveSize);
    // The end marker and stream CRC take 10 bytes and the padding less than one more, so 16 leaves
    // a little room.
    EXPECT_GE(progress.bytesRead.load() + 16, archiveSize);
    EXPECT_EQ(ReadAll(m_temp / "whole" / "last"), "2");

    // Stopped before the start: nothing is read or written.
    std::atomic<bool> stop { true };
    // A fresh counter, since the first run has already raised the other one.
    qm::archive::Progress none;
    EXPECT_FALSE(qm::archive::ExtractTarBz2(archive, m_temp / "never", {}, error, &none, &stop));
    EXPECT_EQ(error, "Stopped.");
    EXPECT_EQ(none.bytesRead.load(), 0u);
    // Snapshot throws on a missing folder, so this also expects the target folder itself to exist,
    // with nothing in it.
    EXPECT_TRUE(Snapshot(m_temp / "never").empty());

    // Stopped part way (from the filter, on the calling thread): the decoder sees its input
    // end early, but the answer is the stop; what was written stays.
    stop = false;
    qm::archive::Progress partial;
    // The filter is asked before an entry is unpacked, so "first" is already written when the stop
    // is set and "last" is still to come. It answers true, so "noise" isn't merely skipped.
    qm::archive::EntryFilter stopAtNoise = [&](const std::string& name) {
        if (name == "noise")
            stop = true;
        return true;
    };
    EXPECT_FALSE(qm::archive::ExtractTarBz2(archive, m_temp / "part", stopAtNoise, error, &partial, &stop));
    // The stop must win over the message for a cut archive, or a user's own stop would look like a
    // bad download.
    EXPECT_EQ(error, "Stopped.");
    EXPECT_EQ(ReadAll(m_temp / "part" / "first"), "1");
    EXPECT_FALSE(fs::exists(m_temp / "part" / "last"));
    EXPECT_LT(partial.bytesRead.load(), archiveSize);
}
