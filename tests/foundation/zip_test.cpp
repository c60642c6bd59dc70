// ZIP writing and reading, with Info-ZIP's zip, unzip and zipinfo and Python's zipfile
// (Debian's /usr/bin/python3) as the independent peers on the other side.
#include "foundation/archive_names.h"
#include "foundation/deflate.h"
#include "foundation/files.h"
#include "foundation/zip.h"
#include "support/bytes.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

using qm::test::RandomBytes;

namespace {

// [SECTION] Helpers

struct ToolRun {
    ToolRun(std::vector<std::string> args, fs::path directory = {}, fs::path input = {})
        : args(std::move(args)), directory(std::move(directory)), input(std::move(input))
    {
    }
    std::vector<std::string> args;
    fs::path directory; // working folder; empty for this process's
    fs::path input;     // standard input; empty for /dev/null
};

// Runs a tool (support/run_tool.h) in the run's folder with standard error kept apart, since
// the tools here write the archive itself to standard output; what they say on standard
// error goes to this test's own. The exit status, or -1 when it couldn't run.
int RunTool(const ToolRun& run, std::string* output = nullptr)
{
    std::string input;
    if (!run.input.empty() && !qm::ReadFile(run.input, input))
        return -1;
    qm::test::ToolResult result = qm::test::RunTool(run.args, input, { .folder = run.directory, .errorsApart = true });
    std::cerr << result.errors;
    if (result.exitCode >= 0 && output)
        *output = std::move(result.output);
    return result.exitCode;
}

std::string Sha256Hex(std::string_view bytes)
{
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return qm::test::Hex(std::string_view((const char*)digest, length));
}

std::uint32_t Get16(const std::string& bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::uint32_t Get32(const std::string& bytes, std::size_t at)
{
    return Get16(bytes, at) | Get16(bytes, at + 2) << 16;
}

void Set16(std::string& bytes, std::size_t at, std::uint32_t value)
{
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xff);
}

void Set32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    Set16(bytes, at, value & 0xffff);
    Set16(bytes, at + 2, value >> 16);
}

std::string Words(std::mt19937_64& random, std::size_t length)
{
    static const char* words[] = { "Sam ", "reads ", "fluently ", "and ", "writes ", "with ", "care. ", "\n" };
    std::string text;
    while (text.size() < length)
        text += words[random() % 8];
    text.resize(length);
    return text;
}

const qm::zip::Inflater kInflate = [](std::string_view data, std::uint32_t size, std::string& out) {
    return qm::InflateRaw(data, size, out);
};
const qm::zip::Compressor kDeflate = [](std::string_view bytes) { return qm::DeflateRaw(bytes); };

std::string Build(const qm::zip::Entries& entries, const qm::zip::Compressor& compressor = kDeflate)
{
    qm::zip::Writer writer(compressor);
    for (const auto& [name, bytes] : entries)
        EXPECT_TRUE(writer.Add(name, bytes)) << writer.Error();
    return writer.Finish();
}

// Where the parts of a finished archive are, read from its end record.
struct Layout {
    std::size_t end = 0;       // the end record
    std::size_t directory = 0; // the central directory
    std::vector<std::size_t> headers; // each central header
};

Layout Locate(const std::string& archive)
{
    Layout layout;
    layout.end = archive.rfind("PK\x05\x06");
    layout.directory = Get32(archive, layout.end + 16);
    std::size_t at = layout.directory;
    for (std::uint32_t i = 0; i < Get16(archive, layout.end + 10); ++i) {
        layout.headers.push_back(at);
        at += 46 + Get16(archive, at + 28) + Get16(archive, at + 30) + Get16(archive, at + 32);
    }
    return layout;
}

// Python's zipfile. "check ARCHIVE" prints testzip's answer, then one line per entry:
// method, size, SHA-256 and name. "write TARGET [METHOD NAME FILE]..." writes an archive to
// TARGET, or to standard output (a pipe, so not seekable) when TARGET is "-".
const char* kZipfileScript = R"(
import hashlib, sys, zipfile
out = sys.stdout.buffer
if sys.argv[1] == "check":
    with zipfile.ZipFile(sys.argv[2]) as z:
        out.write(("testzip %s\n" % z.testzip()).encode())
        for info in z.infolist():
            digest = hashlib.sha256(z.read(info)).hexdigest()
            out.write(("%d %d %s %s\n" % (info.compress_type, info.file_size, digest, info.filename)).encode("utf-8"))
else:
    methods = {"stored": zipfile.ZIP_STORED, "deflated": zipfile.ZIP_DEFLATED,
               "bzip2": zipfile.ZIP_BZIP2, "lzma": zipfile.ZIP_LZMA}
    target = out if sys.argv[2] == "-" else open(sys.argv[2], "wb")
    with zipfile.ZipFile(target, "w") as z:
        rest = sys.argv[3:]
        for i in range(0, len(rest), 3):
            z.write(rest[i + 2], rest[i + 1], compress_type=methods[rest[i]])
)";

std::vector<std::string> Python(std::vector<std::string> args)
{
    args.insert(args.begin(), { "/usr/bin/python3", "-c", kZipfileScript });
    return args;
}

}

// [SECTION] Writing

TEST(ZipWriter, OneStoredEntryHasTheDocumentedLayout)
{
    qm::zip::Writer writer;
    ASSERT_TRUE(writer.Add("a.txt", "abc"));
    std::string archive = writer.Finish();
    ASSERT_EQ(archive.size(), 38u + 51u + 22u);

    EXPECT_EQ(archive.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(Get16(archive, 4), 20u);
    EXPECT_EQ(Get16(archive, 6), 0x0800u);
    EXPECT_EQ(Get16(archive, 8), 0u);
    EXPECT_EQ(Get16(archive, 10), 0u);      // 00:00:00
    EXPECT_EQ(Get16(archive, 12), 0x5C21u); // 2026-01-01
    EXPECT_EQ(Get32(archive, 14), 0x352441C2u);
    EXPECT_EQ(Get32(archive, 18), 3u);
    EXPECT_EQ(Get32(archive, 22), 3u);
    EXPECT_EQ(Get16(archive, 26), 5u);
    EXPECT_EQ(Get16(archive, 28), 0u);
    EXPECT_EQ(archive.substr(30, 8), "a.txtabc");

    const std::size_t central = 38;
    EXPECT_EQ(archive.substr(central, 4), "PK\x01\x02");
    EXPECT_EQ(Get16(archive, central + 4), 20u);
    EXPECT_EQ(Get16(archive, central + 6), 20u);
    EXPECT_EQ(Get16(archive, central + 8), 0x0800u);
    EXPECT_EQ(Get32(archive, central + 16), 0x352441C2u);
    EXPECT_EQ(Get32(archive, central + 42), 0u);
    EXPECT_EQ(archive.substr(central + 46, 5), "a.txt");

    const std::size_t end = 89;
    EXPECT_EQ(archive.substr(end, 4), "PK\x05\x06");
    EXPECT_EQ(Get16(archive, end + 8), 1u);
    EXPECT_EQ(Get16(archive, end + 10), 1u);
    EXPECT_EQ(Get32(archive, end + 12), 51u);
    EXPECT_EQ(Get32(archive, end + 16), 38u);
    EXPECT_EQ(Get16(archive, end + 20), 0u);

    // The writer hands its bytes over.
    EXPECT_TRUE(writer.Error().empty());
}

TEST(ZipWriter, DateAndTimeInMsDosForm)
{
    struct Case {
        int year, month, day, hour, minute, second;
        std::uint32_t date, time;
    };
    const Case cases[] = {
        { 2027, 6, 15, 13, 45, 59, 47 * 512 + 6 * 32 + 15, 13 * 2048 + 45 * 32 + 29 }, // odd seconds halved down
        { 2026, 12, 31, 23, 59, 58, 46 * 512 + 12 * 32 + 31, 23 * 2048 + 59 * 32 + 29 },
        { 1970, 1, 1, 0, 0, 1, 0 * 512 + 1 * 32 + 1, 0 }, // before 1980: the earliest year the form holds
    };
    for (const Case& c : cases) {
        qm::zip::Writer writer;
        writer.year = c.year;
        writer.month = c.month;
        writer.day = c.day;
        writer.hour = c.hour;
        writer.minute = c.minute;
        writer.second = c.second;
        ASSERT_TRUE(writer.Add("x", "y"));
        std::string archive = writer.Finish();
        Layout layout = Locate(archive);
        EXPECT_EQ(Get16(archive, 10), c.time) << c.year;
        EXPECT_EQ(Get16(archive, 12), c.date) << c.year;
        EXPECT_EQ(Get16(archive, layout.headers[0] + 12), c.time) << c.year;
        EXPECT_EQ(Get16(archive, layout.headers[0] + 14), c.date) << c.year;
    }
}

// Compression may never make an entry bigger: whatever isn't shorter deflated is stored.
TEST(ZipWriter, DeflatesOnlyWhenThatIsSmaller)
{
    std::mt19937_64 random(qm::test::TestSeed());
    struct Case {
        const char* name;
        std::string bytes;
        qm::zip::Compressor compressor;
        std::uint32_t method;
    };
    const std::string text = Words(random, 5000);
    const Case cases[] = {
        { "random", RandomBytes(random, 3000), kDeflate, 0 },
        { "one byte", "z", kDeflate, 0 },
        { "empty", "", kDeflate, 0 },
        { "text", text, kDeflate, 8 },
        { "text, no compressor", text, {}, 0 },
        { "compressor gives nothing", text, [](std::string_view) { return std::string(); }, 0 },
        { "compressor gives more", text, [](std::string_view b) { return std::string(b) + "!"; }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string archive = Build({ { c.name, c.bytes } }, c.compressor);
        Layout layout = Locate(archive);
        const std::size_t header = layout.headers.at(0);
        EXPECT_EQ(Get16(archive, 8), c.method);
        EXPECT_EQ(Get16(archive, header + 10), c.method);
        EXPECT_EQ(Get32(archive, header + 24), c.bytes.size());
        if (c.method == 0) {
            EXPECT_EQ(Get32(archive, header + 20), c.bytes.size());
        } else {
            EXPECT_LT(Get32(archive, header + 20), c.bytes.size());
        }
    }
}

// Info-ZIP's unzip and zipinfo and Python's zipfile accept what the writer makes, with the
// names, methods, sizes and contents it was given.
TEST(ZipWriter, PeersAcceptTheArchives)
{
    std::mt19937_64 random(qm::test::TestSeed());
    const qm::zip::Entries entries = {
        { "report.txt", Words(random, 200000) },
        { "Zeugnisse/M\xc3\xbcller J\xc3\xbcrgen.txt", Words(random, 3000) },
        { "\xe5\x90\x8d\xe5\x89\x8d/\xe6\x97\xa5\xe6\x9c\xac.txt", "\xe3\x81\x82" },
        { "pictures/photo.bin", RandomBytes(random, 70000) },
        { "empty.txt", "" },
        { "folder/", "" },
    };
    qm::test::TempDir dir;
    const fs::path file = dir / "out.zip";
    ASSERT_TRUE(qm::WriteFileAtomic(file, Build(entries)));

    std::string output;
    EXPECT_EQ(RunTool({ { "/usr/bin/unzip", "-t", file.string() } }, &output), 0) << output;
    EXPECT_NE(output.find("No errors detected"), std::string::npos) << output;
    EXPECT_EQ(RunTool({ { "/usr/bin/zipinfo", file.string() } }, &output), 0) << output;
    EXPECT_NE(output.find("defN"), std::string::npos) << output;
    EXPECT_NE(output.find("stor"), std::string::npos) << output;
    EXPECT_NE(output.find("6 files"), std::string::npos) << output;

    ASSERT_EQ(RunTool({ Python({ "check", file.string() }) }, &output), 0) << output;
    std::ostringstream expected;
    expected << "testzip None\n";
    for (const auto& [name, bytes] : entries) {
        bool deflated = name == "report.txt" || name.find("Zeugnisse") == 0;
        expected << (deflated ? 8 : 0) << ' ' << bytes.size() << ' ' << Sha256Hex(bytes) << ' ' << name << '\n';
    }
    EXPECT_EQ(output, expected.str());
}

// Sizes and offsets are 32-bit fields and counts 16-bit ones: an archive that wouldn't fit
// is refused with an error instead of being written wrong.
TEST(ZipWriter, RefusesMoreThan65535Entries)
{
    qm::zip::Writer writer;
    for (int i = 0; i < 65535; ++i)
        ASSERT_TRUE(writer.Add(std::to_string(i), "")) << i;
    qm::zip::Writer full = std::move(writer);
    std::string archive = full.Finish();
    ASSERT_FALSE(archive.empty()) << full.Error();

    qm::zip::Entries entries;
    ASSERT_TRUE(qm::zip::ReadEntries(archive, entries, kInflate));
    ASSERT_EQ(entries.size(), 65535u);
    EXPECT_EQ(entries.back().first, "65534");
    qm::test::TempDir dir;
    ASSERT_TRUE(qm::WriteFileAtomic(dir / "full.zip", archive));
    std::string output;
    EXPECT_EQ(RunTool({ { "/usr/bin/unzip", "-tq", (dir / "full.zip").string() } }, &output), 0) << output;

    qm::zip::Writer over;
    for (int i = 0; i < 65535; ++i)
        ASSERT_TRUE(over.Add(std::to_string(i), ""));
    EXPECT_FALSE(over.Add("one too many", "x"));
    EXPECT_NE(over.Error().find("65,535 entries"), std::string::npos) << over.Error();
    EXPECT_TRUE(over.Finish().empty());
}

TEST(ZipWriter, RefusesWhatWouldPassTheSizeLimit)
{
    // One entry named "a" with n bytes, stored, makes an archive of 30 + 1 + n + 46 + 1 + 22.
    const std::uint64_t limit = 1000;
    {
        qm::zip::Writer writer({}, limit);
        ASSERT_TRUE(writer.Add("a", std::string(900, 'x')));
        std::string archive = writer.Finish();
        EXPECT_EQ(archive.size(), limit);
    }
    {
        qm::zip::Writer writer({}, limit);
        EXPECT_FALSE(writer.Add("a", std::string(901, 'x')));
        EXPECT_NE(writer.Error().find("4 GiB"), std::string::npos) << writer.Error();
        EXPECT_TRUE(writer.Finish().empty());
    }
    {
        // The directory still to come counts: entries that fit alone don't all fit together.
        qm::zip::Writer writer({}, limit);
        int added = 0;
        while (writer.Add("entry", std::string(100, 'x')))
            ++added;
        EXPECT_EQ(added, (limit - 22) / (30 + 5 + 100 + 46 + 5));
        EXPECT_TRUE(writer.Finish().empty());
    }
    {
        qm::zip::Writer writer;
        EXPECT_FALSE(writer.Add(std::string(65536, 'n'), "x"));
        EXPECT_TRUE(writer.Finish().empty());
        EXPECT_FALSE(writer.Error().empty());
    }
}

TEST(ZipWriter, FinishesOnce)
{
    qm::zip::Writer writer;
    ASSERT_TRUE(writer.Add("a", "b"));
    EXPECT_FALSE(writer.Finish().empty());
    EXPECT_TRUE(writer.Finish().empty());
    EXPECT_FALSE(writer.Add("c", "d"));
    EXPECT_FALSE(writer.Error().empty());
}

// With ZIP64 allowed, an archive that fits the classic fields is the classic archive byte for
// byte, and one beyond them (more entries than the 16-bit count holds, offsets or sizes past
// the 32-bit fields; the limits lowered here so that the forms are read back without writing
// gigabytes) keeps every entry: Info-ZIP's unzip, Python's zipfile and our reader read them all.
TEST(ZipWriter, Zip64RecordsOnlyBeyondTheClassicFields)
{
    std::mt19937_64 random(qm::test::TestSeed());
    qm::zip::Entries entries;
    for (int i = 0; i < 6; ++i)
        entries.emplace_back("entry" + std::to_string(i) + ".txt", Words(random, 150 + 40 * i));
    entries.emplace_back("random.bin", RandomBytes(random, 300));

    struct Case {
        const char* name;
        std::uint64_t classicLimit;
        std::uint64_t entryLimit;
        bool end64;   // the ZIP64 end record and locator are written
        bool extra64; // some central header has a ZIP64 extra field
    };
    const Case cases[] = {
        { "fits", qm::zip::kClassicLimit, qm::zip::kClassicEntryLimit, false, false },
        { "more entries than the count holds", qm::zip::kClassicLimit, 5, true, false },
        { "offsets and sizes beyond the fields", 200, qm::zip::kClassicEntryLimit, true, true },
        { "everything beyond", 100, 2, true, true },
    };
    const std::string classic = Build(entries);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qm::zip::Writer writer(kDeflate, qm::zip::Zip64::WhenNeeded, UINT64_MAX, c.classicLimit, c.entryLimit);
        for (const auto& [name, bytes] : entries)
            ASSERT_TRUE(writer.Add(name, bytes)) << writer.Error();
        const std::string archive = writer.Finish();
        ASSERT_FALSE(archive.empty()) << writer.Error();
        if (!c.end64 && !c.extra64) {
            EXPECT_EQ(archive, classic);
        }
        EXPECT_EQ(archive.find("PK\x06\x06") != std::string::npos, c.end64);
        EXPECT_EQ(archive.find("PK\x06\x07") != std::string::npos, c.end64);

        qm::zip::Entries read;
        ASSERT_TRUE(qm::zip::ReadEntries(archive, read, kInflate));
        EXPECT_EQ(read, entries);

        qm::test::TempDir dir;
        const fs::path file = dir / "out.zip";
        ASSERT_TRUE(qm::WriteFileAtomic(file, archive));
        std::string output;
        EXPECT_EQ(RunTool({ { "/usr/bin/unzip", "-t", file.string() } }, &output), 0) << output;
        EXPECT_NE(output.find("No errors detected"), std::string::npos) << output;
        ASSERT_EQ(RunTool({ Python({ "check", file.string() }) }, &output), 0) << output;
        std::ostringstream expected;
        expected << "testzip None\n";
        for (const auto& [name, bytes] : entries)
            expected << (name == "random.bin" ? 0 : 8) << ' ' << bytes.size() << ' ' << Sha256Hex(bytes) << ' ' << name << '\n';
        EXPECT_EQ(output, expected.str());
    }
}

// A school with more than 65,535 entries keeps them all with ZIP64, where the classic writer
// refuses the 65,536th.
TEST(ZipWriter, Zip64KeepsMoreThan65535Entries)
{
    qm::zip::Writer writer({}, qm::zip::Zip64::WhenNeeded);
    const int count = 70000;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(writer.Add("paragraph" + std::to_string(i) + ".txt", std::to_string(i))) << i;
    const std::string archive = writer.Finish();
    ASSERT_FALSE(archive.empty()) << writer.Error();

    qm::zip::Entries entries;
    ASSERT_TRUE(qm::zip::ReadEntries(archive, entries, kInflate));
    ASSERT_EQ(entries.size(), std::size_t(count));
    EXPECT_EQ(entries.back(), (std::pair<std::string, std::string>("paragraph69999.txt", "69999")));

    qm::test::TempDir dir;
    const fs::path file = dir / "many.zip";
    ASSERT_TRUE(qm::WriteFileAtomic(file, archive));
    std::string output;
    EXPECT_EQ(RunTool({ { "/usr/bin/unzip", "-tq", file.string() } }, &output), 0) << output;
    const char* script = "import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1])\n"
                         "names = z.namelist()\n"
                         "print(len(names), names[-1], z.read(names[-1]).decode(), z.testzip())\n";
    EXPECT_EQ(RunTool({ { "/usr/bin/python3", "-c", script, file.string() } }, &output), 0) << output;
    EXPECT_EQ(output, "70000 paragraph69999.txt 69999 None\n");
}

// [SECTION] Reading

TEST(ZipReader, ReadsBackWhatTheWriterMade)
{
    std::mt19937_64 random(qm::test::TestSeed());
    qm::zip::Entries entries;
    for (int i = 0; i < 30; ++i) {
        std::string bytes = random() % 2 ? Words(random, random() % 20000) : RandomBytes(random, random() % 2000);
        entries.emplace_back("dir" + std::to_string(i % 4) + "/entry " + std::to_string(i), bytes);
    }
    entries.emplace_back("same name", "first");
    entries.emplace_back("same name", "second");
    for (const auto& compressor : { kDeflate, qm::zip::Compressor() }) {
        std::string archive = Build(entries, compressor);
        qm::zip::Entries read;
        ASSERT_TRUE(qm::zip::ReadEntries(archive, read, kInflate));
        EXPECT_EQ(read, entries);
    }
    // An empty archive is the end record alone, and reads as no entries.
    qm::zip::Entries read = { { "left", "over" } };
    EXPECT_TRUE(qm::zip::ReadEntries(Build({}), read, kInflate));
    EXPECT_TRUE(read.empty());
}

// On several threads a large archive reads as on one: the same entries in the same order, and
// a damaged entry stops it with the entries before it kept, whichever threads got there first.
TEST(ZipReader, ReadsOnSeveralThreadsAsOnOne)
{
    std::mt19937_64 random(qm::test::TestSeed());
    qm::zip::Entries entries;
    for (int i = 0; i < 300; ++i)
        entries.emplace_back("paragraph" + std::to_string(i) + ".txt",
            i % 3 == 0 ? RandomBytes(random, random() % 300) : Words(random, random() % 3000));
    const std::string archive = Build(entries);
    std::string damaged = archive;
    damaged[Locate(archive).headers[150] + 16] ^= 1; // the CRC-32 of entry 150
    for (const unsigned threads : { 1u, 4u, 8u }) {
        qm::zip::Entries read;
        ASSERT_TRUE(qm::zip::ReadEntries(archive, read, kInflate, qm::zip::kMaxContentSize, UINT64_MAX, threads));
        EXPECT_EQ(read, entries) << threads;
        EXPECT_FALSE(qm::zip::ReadEntries(damaged, read, kInflate, qm::zip::kMaxContentSize, UINT64_MAX, threads));
        ASSERT_EQ(read.size(), 150u) << threads;
        EXPECT_TRUE(std::equal(read.begin(), read.end(), entries.begin())) << threads;
    }
}

// Info-ZIP's zip: stored, deflated, and streamed to a pipe (data descriptors after the
// data); streaming from standard input also writes ZIP64 fields into the local headers.
TEST(ZipReader, ReadsArchivesMadeByInfoZip)
{
    std::mt19937_64 random(qm::test::TestSeed());
    qm::test::TempDir dir;
    const fs::path source = dir / "source";
    std::map<std::string, std::string> files = {
        { "a.txt", Words(random, 10000) },
        { "sub/random.bin", RandomBytes(random, 40000) },
        { "sub/deeper/text.txt", Words(random, 100000) },
        { "empty.txt", "" },
        { "M\xc3\xbcller.txt", "\xc3\xa4\xc3\xb6\xc3\xbc" },
    };
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE(qm::WriteFileAtomic(source / name, bytes));

    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool toStandardOutput;
    };
    const Case cases[] = {
        { "stored", { "/usr/bin/zip", "-q", "-r", "-0", "../out.zip", "." }, false },
        { "deflated", { "/usr/bin/zip", "-q", "-r", "-9", "../out.zip", "." }, false },
        { "streamed", { "/usr/bin/zip", "-q", "-r", "-", "." }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "out.zip");
        std::string archive;
        ASSERT_EQ(RunTool({ c.args, source }, &archive), 0);
        if (c.toStandardOutput) {
            EXPECT_TRUE(Get16(archive, 6) & 8) << "expected a data descriptor";
        } else {
            ASSERT_TRUE(qm::ReadFile(dir / "out.zip", archive));
        }
        qm::zip::Entries entries;
        ASSERT_TRUE(qm::zip::ReadEntries(archive, entries, kInflate));
        std::map<std::string, std::string> read;
        for (auto& [name, bytes] : entries) {
            if (name.back() == '/') {
                EXPECT_TRUE(bytes.empty()) << name;
            } else {
                read[name] = bytes;
            }
        }
        EXPECT_EQ(read, files);
    }

    // Standard input to standard output: the entry is named "-".
    const std::string piped = Words(random, 30000);
    ASSERT_TRUE(qm::WriteFileAtomic(dir / "piped", piped));
    std::string archive;
    ASSERT_EQ(RunTool({ { "/usr/bin/zip", "-q", "-", "-" }, dir.Path(), dir / "piped" }, &archive), 0);
    qm::zip::Entries entries;
    ASSERT_TRUE(qm::zip::ReadEntries(archive, entries, kInflate));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], std::make_pair(std::string("-"), piped));
}

// Python's zipfile, to a file and to a pipe (where it can't seek back, so every entry gets
// a data descriptor), stored and deflated, with UTF-8 names.
TEST(ZipReader, ReadsArchivesMadeByPython)
{
    std::mt19937_64 random(qm::test::TestSeed());
    qm::test::TempDir dir;
    const qm::zip::Entries expected = {
        { "stored.txt", Words(random, 5000) },
        { "deflated.txt", Words(random, 50000) },
        { "\xc3\x9c" "bersicht/Kl\xc3\xa4sse.csv", Words(random, 700) },
        { "random.bin", RandomBytes(random, 9000) },
        { "empty", "" },
    };
    std::vector<std::string> args = { "write", "TARGET" };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const fs::path file = dir / ("source" + std::to_string(i));
        ASSERT_TRUE(qm::WriteFileAtomic(file, expected[i].second));
        args.insert(args.end(), { i % 2 ? "deflated" : "stored", expected[i].first, file.string() });
    }
    for (bool toPipe : { false, true }) {
        SCOPED_TRACE(toPipe ? "to a pipe" : "to a file");
        args[1] = toPipe ? "-" : (dir / "python.zip").string();
        std::string archive;
        ASSERT_EQ(RunTool({ Python(args) }, &archive), 0);
        if (!toPipe) {
            ASSERT_TRUE(qm::ReadFile(dir / "python.zip", archive));
        }
        EXPECT_EQ((Get16(archive, 6) & 8) != 0, toPipe) << "data descriptor flag";
        qm::zip::Entries entries;
        ASSERT_TRUE(qm::zip::ReadEntries(archive, entries, kInflate));
        EXPECT_EQ(entries, expected);
    }

    // Methods other than stored and deflated make the whole read fail.
    for (const char* method : { "bzip2", "lzma" }) {
        std::string archive;
        ASSERT_EQ(RunTool({ Python({ "write", "-", "stored", "a", (dir / "source0").string(), method, "b",
                                     (dir / "source1").string() }) },
                          &archive),
                  0);
        qm::zip::Entries entries;
        EXPECT_FALSE(qm::zip::ReadEntries(archive, entries, kInflate)) << method;
        EXPECT_EQ(entries.size(), 1u) << "entries before the failing one stay";
    }
}

TEST(ZipReader, FindsTheEndRecordBehindTheLongestComment)
{
    const std::string archive = Build({ { "a.txt", "abc" } });
    qm::zip::Entries entries;

    std::string commented = archive;
    Set16(commented, commented.size() - 2, 65535);
    commented += std::string(65535, 'c');
    EXPECT_TRUE(qm::zip::ReadEntries(commented, entries, kInflate));
    EXPECT_EQ(entries.size(), 1u);

    // One byte further from the end than the longest comment allows.
    std::string further = archive + std::string(65536, 'c');
    EXPECT_FALSE(qm::zip::ReadEntries(further, entries, kInflate));

    // The last end record wins: an archive with a stale one earlier (an appended update).
    std::string twice = Build({ { "old", "1" } }) + archive;
    Layout layout = Locate(twice);
    Set32(twice, layout.end + 16, Get32(twice, layout.end + 16) + static_cast<std::uint32_t>(twice.size() - archive.size()));
    // The central header's local offset also moves with the prefix.
    const std::size_t header = Get32(twice, layout.end + 16);
    Set32(twice, header + 42, Get32(twice, header + 42) + static_cast<std::uint32_t>(twice.size() - archive.size()));
    ASSERT_TRUE(qm::zip::ReadEntries(twice, entries, kInflate));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "a.txt");
}

// Damage of every kind the reader checks gives false, never a read outside the archive.
TEST(ZipReader, RefusesDamagedArchives)
{
    std::mt19937_64 random(qm::test::TestSeed());
    const std::string text = Words(random, 4000);
    const std::string good = Build({ { "stored.txt", "plain text" }, { "deflated.txt", text } });
    const Layout layout = Locate(good);
    const std::size_t stored = layout.headers[0], deflated = layout.headers[1];
    const std::size_t deflatedLocal = Get32(good, deflated + 42);
    {
        qm::zip::Entries entries;
        ASSERT_TRUE(qm::zip::ReadEntries(good, entries, kInflate));
        ASSERT_EQ(Get16(good, deflated + 10), 8u);
    }

    using Damage = std::function<void(std::string&)>;
    const std::pair<const char*, Damage> cases[] = {
        { "empty", [](std::string& a) { a.clear(); } },
        { "21 bytes", [](std::string& a) { a.resize(21); } },
        { "no end record", [&](std::string& a) { a[layout.end] = 'X'; } },
        { "directory past the end", [&](std::string& a) { Set32(a, layout.end + 16, static_cast<std::uint32_t>(a.size())); } },
        { "directory at 4 GiB - 1", [&](std::string& a) { Set32(a, layout.end + 16, 0xFFFFFFFF); } },
        { "more entries than headers", [&](std::string& a) { Set16(a, layout.end + 10, 3); } },
        { "central signature", [&](std::string& a) { a[deflated + 2] = 'X'; } },
        { "local header past the end", [&](std::string& a) { Set32(a, deflated + 42, static_cast<std::uint32_t>(a.size() - 10)); } },
        { "local header at 4 GiB - 16", [&](std::string& a) { Set32(a, deflated + 42, 0xFFFFFFF0); } },
        { "local signature", [&](std::string& a) { a[deflatedLocal + 3] = 'X'; } },
        { "data past the end", [&](std::string& a) { Set32(a, deflated + 20, static_cast<std::uint32_t>(a.size())); } },
        // In 32-bit arithmetic the data's end would wrap around to a small number.
        { "data size wrapping 32 bits", [&](std::string& a) { Set32(a, deflated + 20, 0xFFFFFFF0); } },
        { "local name past the end", [&](std::string& a) { Set16(a, deflatedLocal + 26, 0xFFFF); } },
        { "method 12", [&](std::string& a) { Set16(a, deflated + 10, 12); } },
        { "method 1", [&](std::string& a) { Set16(a, stored + 10, 1); } },
        { "inflated length over stated", [&](std::string& a) { Set32(a, deflated + 24, static_cast<std::uint32_t>(text.size() - 1)); } },
        { "inflated length under stated", [&](std::string& a) { Set32(a, deflated + 24, static_cast<std::uint32_t>(text.size() + 1)); } },
        { "stated size 0 for a deflated entry", [&](std::string& a) { Set32(a, deflated + 24, 0); } },
        { "stored sizes differ", [&](std::string& a) { Set32(a, stored + 24, 5); } },
        { "stored byte changed", [&](std::string& a) { a[30 + 10 + 2] ^= 1; } },
        { "stored CRC changed", [&](std::string& a) { a[stored + 16] ^= 1; } },
        { "deflated CRC changed", [&](std::string& a) { a[deflated + 19] ^= 0x80; } },
    };
    for (const auto& [name, damage] : cases) {
        std::string archive = good;
        damage(archive);
        qm::zip::Entries entries;
        EXPECT_FALSE(qm::zip::ReadEntries(archive, entries, kInflate)) << name;
    }

    // Without an inflater a deflated entry can't be read.
    qm::zip::Entries entries;
    EXPECT_FALSE(qm::zip::ReadEntries(good, entries, {}));
    EXPECT_EQ(entries.size(), 1u);
}

// What the archive states can't choose how much the read allocates: entries together are
// capped (several directory entries may point at the same data), and a stated size over the
// cap is refused before the inflater is asked.
TEST(ZipReader, CapsTheTotalHandedOut)
{
    std::mt19937_64 random(qm::test::TestSeed());
    const std::string mebibyte = RandomBytes(random, 1 << 20);
    const std::string single = Build({ { "big", mebibyte } });
    const Layout layout = Locate(single);
    const std::string header = single.substr(layout.directory, layout.end - layout.directory);
    auto repeated = [&](std::uint32_t copies) {
        std::string archive = single.substr(0, layout.directory);
        for (std::uint32_t i = 0; i < copies; ++i)
            archive += header;
        std::string end = single.substr(layout.end);
        Set16(end, 8, copies);
        Set16(end, 10, copies);
        Set32(end, 12, static_cast<std::uint32_t>(header.size() * copies));
        return archive + end;
    };
    qm::zip::Entries entries;
    EXPECT_TRUE(qm::zip::ReadEntries(repeated(10), entries, kInflate, 10 << 20));
    EXPECT_EQ(entries.size(), 10u);
    EXPECT_FALSE(qm::zip::ReadEntries(repeated(11), entries, kInflate, 10 << 20));

    std::string stated = Build({ { "text", Words(random, 10000) } });
    const Layout statedLayout = Locate(stated);
    Set32(stated, statedLayout.headers[0] + 24, static_cast<std::uint32_t>(qm::zip::kMaxContentSize + 1));
    int calls = 0;
    qm::zip::Inflater counting = [&](std::string_view data, std::uint32_t size, std::string& out) {
        ++calls;
        return qm::InflateRaw(data, size, out);
    };
    EXPECT_FALSE(qm::zip::ReadEntries(stated, entries, counting));
    EXPECT_EQ(calls, 0);
}

// [SECTION] Entry names

TEST(ArchiveNames, OnlyNamesInsideTheFolderAreSafe)
{
    const std::pair<std::string, bool> cases[] = {
        { "a.txt", true },
        { "folder/", true },
        { "a/b/c.txt", true },
        { "./a.txt", true },
        { "a..b/..c", true },
        { "M\xc3\xbcller.txt", true },
        { "", false },
        { "/etc/passwd", false },
        { "../a.txt", false },
        { "a/../../b", false },
        { "a/..", false },
        { "..", false },
        { "C:/x", false },
        { "C:x", false },
        { "\\x", false },
        { "a\\..\\b", false },
        { "dir\\file", false },
        { std::string("a\0b", 3), false },
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(qm::archive::IsSafeEntryName(name), safe) << name;
}
