// MP4 boxes and the chapter box: the reader's bounds on hand-made boxes, the chapter box's
// bytes, and AddMp4Chapters on small box trees and on files ffmpeg made, read back by ffprobe
// and AtomicParsley.

#include "tutorial/mp4_chapters.h"

#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using qm::Mp4Box;
using qm::TimedText;

// Writes the low 32 bits of the value, highest byte first, as MP4 size fields are stored: 100
// becomes 00 00 00 64. Higher bits are dropped without a warning.
std::string Be32(uint64_t value)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (24 - 8 * i)) & 0xFF));
    return out;
}

std::string Be64(uint64_t value)
{
    // The high half goes first, so the eight bytes together are big-endian too.
    return Be32(value >> 32) + Be32(value & 0xFFFFFFFF);
}

// A box with a 32-bit size, or with the 64-bit size after its type.
std::string Box(const std::string& type, const std::string& payload)
{
    // The size counts its own four bytes and the four of the type, so Box("ftyp", "isom") is 12
    // bytes long. The type must have exactly four characters, or the size comes out wrong.
    return Be32(8 + payload.size()) + type + payload;
}

// A size field of 1 says that the real size follows the type as 64 bits. That makes the header 16
// bytes, so Box64("mdat", "data") takes 20.
std::string Box64(const std::string& type, const std::string& payload)
{
    return Be32(1) + type + Be64(16 + payload.size()) + payload;
}

std::string Read(const std::filesystem::path& path)
{
    // Binary mode keeps line-end bytes as they are. A file that can't be opened gives an empty
    // string, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void Write(const std::filesystem::path& path, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a test hands the path to other code.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The box tree as "type(children)" text, every size checked on the way down; "!" where a
// container's children don't fill it exactly.
std::string Tree(std::string_view bytes, uint64_t from, uint64_t to)
{
    std::vector<Mp4Box> boxes;
    // The mark appears at the level that failed, as in "moov(!)", so a wrong size inside a
    // container spoils the comparison with the expected tree.
    if (!qm::ReadMp4Boxes(bytes, from, to, boxes))
        return "!";
    std::string out;
    for (const Mp4Box& box : boxes) {
        if (!out.empty())
            out += ' ';
        out += box.type;
        // Just these three are opened. Other payloads in these tests, such as the "tags" in a meta
        // box, are plain text and would fail to read as boxes.
        if (box.type == "moov" || box.type == "udta" || box.type == "trak")
            out += "(" + Tree(bytes, box.offset + box.headerSize, box.End()) + ")";
    }
    return out;
}

std::string Tree(std::string_view bytes)
{
    return Tree(bytes, 0, bytes.size());
}

// Each row gives the bytes, whether reading succeeds and how many boxes are handed back. Boxes
// read before a fault stay in the list: two good boxes followed by "abc" give failure and a count
// of 2.
TEST(ReadMp4Boxes, StaysInsideTheBytesWhateverTheSizesSay)
{
    const std::string two = Box("ftyp", "isom") + Box("free", "");
    struct Case {
        const char* name;
        std::string bytes;
        bool read;
        size_t boxes;
    } cases[] = {
        { "two boxes", two, true, 2 },
        { "nothing", "", true, 0 },
        { "fewer than 8 bytes left", two + "abc", false, 2 },
        { "a size past the end", Be32(100) + "mdat" + "xy", false, 0 },
        { "a size below its header", Be32(7) + "free", false, 0 },
        { "a 64-bit size", Box64("mdat", "data"), true, 1 },
        { "a 64-bit size without its field", Be32(1) + "mdat" + "abcd", false, 0 },
        { "a 64-bit size below its header", Be32(1) + "mdat" + Be64(15), false, 0 },
        { "a 64-bit size past the end", Be32(1) + "mdat" + Be64(~0ull), false, 0 },
        { "size 0 runs to the end", Box("ftyp", "") + Be32(0) + "mdat" + "rest", true, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Mp4Box> boxes;
        EXPECT_EQ(qm::ReadMp4Boxes(c.bytes, 0, c.bytes.size(), boxes), c.read);
        EXPECT_EQ(boxes.size(), c.boxes);
    }
    // The boxes' places and kinds, and a range that isn't inside the bytes.
    std::vector<Mp4Box> boxes;
    // The boxes start at 0, 12 and 32 and take 12, 20 and 11 bytes, 43 in all. The last has size
    // 0, which is reported as its real length, 8 + 3 = 11. Its "abc" is no box, but reading covers
    // one level and doesn't look inside.
    const std::string bytes = Box("ftyp", "isom") + Box64("mdat", "data") + Be32(0) + "moov" + "abc";
    ASSERT_TRUE(qm::ReadMp4Boxes(bytes, 0, bytes.size(), boxes));
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].offset, 12u);
    EXPECT_EQ(boxes[1].headerSize, 16);
    EXPECT_EQ(boxes[1].size, 20u);
    EXPECT_EQ(boxes[2].type, "moov");
    EXPECT_EQ(boxes[2].size, 11u);
    boxes.clear();
    // One byte beyond the data is refused, and so is a range whose end lies before its start.
    EXPECT_FALSE(qm::ReadMp4Boxes(bytes, 0, bytes.size() + 1, boxes));
    EXPECT_FALSE(qm::ReadMp4Boxes(bytes, 8, 4, boxes));
}

TEST(ChapterBox, LaysOutVersionOneWithStartsIn100Nanoseconds)
{
    // Three edge cases in one list: a fractional start, an empty title and a start below zero,
    // which is written as 0. The end times don't appear in the box.
    const std::string box = qm::MakeChapterBox({ { 0, 1, "Intro" }, { 61.5, 62, "B" }, { -3, 1, "" } });
    // After the 8-byte header come 9 bytes: version and flags, four zero bytes and the count. Each
    // chapter then takes 8 bytes for its start, one for the title's length, and the title. 61.5
    // seconds times 10,000,000 gives 615000000. The explicit length of 4 keeps the zero bytes, at
    // which a plain C string would end, and "\x01" stands apart from "B" because "\x01B" would be
    // read as the single byte 1B.
    const std::string expected = Be32(8 + 9 + (9 + 5) + (9 + 1) + 9) + "chpl" + std::string("\x01\0\0\0", 4)
        + std::string(4, '\0') + "\x03" + Be64(0) + "\x05" + "Intro" + Be64(615000000) + "\x01" + "B" + Be64(0)
        + std::string(1, '\0');
    EXPECT_EQ(box, expected);
}

// The chapter count and each title's length are single bytes, so both stop at 255.
TEST(ChapterBox, KeepsAt255ChaptersAndCutsTitlesAtACharacter)
{
    std::vector<TimedText> many;
    for (int i = 0; i < 300; ++i)
        many.push_back({ double(i), double(i + 1), "c" });
    const std::string box = qm::MakeChapterBox(many);
    // The count sits at offset 16, after the header and eight more bytes. The cast matters where
    // char is signed, since 255 would then compare as -1.
    EXPECT_EQ((unsigned char)box[16], 255);
    // 17 bytes come before the chapters, and each one here has an 8-byte start, a length byte and
    // a one-letter title, so 2567 in total.
    EXPECT_EQ(box.size(), 17u + 255u * (8 + 1 + 1));

    struct Case {
        const char* name;
        std::string title;
        size_t kept;
    } cases[] = {
        { "two-byte characters", [] { std::string t; for (int i = 0; i < 150; ++i) t += "é"; return t; }(), 254 },
        { "three-byte characters", [] { std::string t; for (int i = 0; i < 100; ++i) t += "€"; return t; }(), 255 },
        { "four-byte after 254 ASCII", std::string(254, 'a') + "😀😀", 254 },
        { "ASCII", std::string(300, 'x'), 255 },
        { "exactly 255", std::string(255, 'y'), 255 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string one = qm::MakeChapterBox({ { 0, 1, c.title } });
        // The first chapter starts at 17 and its time takes 8 bytes, so the title's length is at
        // 25 and its text at 26. A cut never splits a UTF-8 character: 255 bytes would end in the
        // middle of a two-byte one, so 254 are kept, while 85 three-byte ones fill 255 exactly.
        EXPECT_EQ((unsigned char)one[25], c.kept);
        EXPECT_EQ(one.substr(26), c.title.substr(0, c.kept));
    }
}

// A small file as the mov muxer lays it out: the media, then the movie box with its user data.
std::string SmallFile(const std::string& udtaPayload, bool withUdta = true)
{
    // The movie box comes last, so it can grow without moving the media in front of it. With
    // withUdta false the payload is ignored.
    std::string moov = Box("mvhd", std::string(20, 'm')) + Box("trak", Box("tkhd", "t"));
    if (withUdta)
        moov += Box("udta", udtaPayload);
    return Box("ftyp", "isom") + Box("mdat", std::string(40, 'd')) + Box("moov", moov);
}

TEST(AddMp4Chapters, PutsTheBoxIntoTheUserDataAndReplacesAnOldOne)
{
    const std::vector<TimedText> chapters = { { 0, 5, "One" }, { 5, 9, "Two" } };
    // The exact bytes to look for afterwards. The old box differs in its title and count, so the
    // two can be told apart by searching.
    const std::string chpl = qm::MakeChapterBox(chapters);
    const std::string old = qm::MakeChapterBox({ { 0, 1, "Old" } });
    struct Case {
        const char* name;
        std::string file;
        std::string tree;
    } cases[] = {
        { "user data with a tag", SmallFile(Box("meta", "tags")), "ftyp mdat moov(mvhd trak(tkhd) udta(meta chpl))" },
        { "no user data", SmallFile("", false), "ftyp mdat moov(mvhd trak(tkhd) udta(chpl))" },
        { "old chapter boxes", SmallFile(old + Box("meta", "tags") + old),
            "ftyp mdat moov(mvhd trak(tkhd) udta(meta chpl))" },
        { "a chapter box outside the user data",
            Box("ftyp", "isom") + Box("mdat", "d") + Box("moov", Box("mvhd", "m") + old + Box("udta", "")),
            "ftyp mdat moov(mvhd chpl udta(chpl))" },
        { "no media at all", Box("ftyp", "isom") + Box("moov", Box("mvhd", "m")), "ftyp moov(mvhd udta(chpl))" },
        // A last box of size 0 runs to its container's end: it gets its size, or it would
        // swallow the box put after it.
        { "open-ended last boxes",
            Box("ftyp", "isom") + Box("mdat", "d") + Box("moov", Box("mvhd", "m") + Be32(0) + "free" + "rest"),
            "ftyp mdat moov(mvhd free udta(chpl))" },
        { "an open-ended last entry of the user data",
            Box("ftyp", "isom") + Box("mdat", "d") + Box("moov", Box("mvhd", "m") + Box("udta", Be32(0) + "meta" + "tags")),
            "ftyp mdat moov(mvhd udta(meta chpl))" },
        { "64-bit headers", Box("ftyp", "isom") + Box("mdat", "d") + Box64("moov", Box("mvhd", "m") + Box64("udta", old)),
            "ftyp mdat moov(mvhd udta(chpl))" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call edits its argument in place, so it works on a copy and c.file stays available
        // for the comparisons below.
        std::string bytes = c.file;
        std::string error;
        ASSERT_TRUE(qm::AddMp4Chapters(bytes, chapters, error)) << error;
        // Building the tree reads all the enclosing sizes again, so a container that wasn't
        // enlarged to fit the new box shows up here.
        EXPECT_EQ(Tree(bytes), c.tree);
        // Exactly one new chapter box, and the one outside the user data kept as it was.
        size_t found = bytes.find(chpl);
        // This has to stop the test on failure: npos + 1 wraps to 0, and the next search would
        // start at the beginning.
        ASSERT_NE(found, std::string::npos);
        EXPECT_EQ(bytes.find(chpl, found + 1), std::string::npos);
        EXPECT_EQ(bytes.find(old) != std::string::npos, std::string(c.name) == "a chapter box outside the user data");
        // Everything before the movie box is untouched.
        const size_t moovAt = c.file.find("moov") - 4;
        EXPECT_EQ(bytes.substr(0, moovAt), c.file.substr(0, moovAt));
    }
}

// The message tells which step gave up. Plain text fails at once, because its first four letters,
// "this", read as a size of nearly two billion bytes. Empty input reads well as a list of no
// boxes, so it gets as far as the missing movie box.
TEST(AddMp4Chapters, RefusesWhatItCantGrow)
{
    const std::vector<TimedText> chapters = { { 0, 5, "One" } };
    const std::string mvhd = Box("mvhd", "m");
    struct Case {
        const char* name;
        std::string file;
        const char* error;
    } cases[] = {
        { "not boxes", "this is no video file at all", "it isn't an MP4 file this program can read" },
        { "no movie box", Box("ftyp", "isom") + Box("mdat", "d"), "the file has no movie box" },
        { "nothing", "", "the file has no movie box" },
        { "fast start", Box("ftyp", "isom") + Box("moov", mvhd) + Box("mdat", "d"),
            "the movie box comes before the media, so it can't grow" },
        { "broken movie box", Box("ftyp", "isom") + Box("mdat", "d") + Box("moov", Be32(99) + "mvhd"),
            "the movie box couldn't be read" },
        { "broken user data", Box("ftyp", "isom") + Box("mdat", "d") + Box("moov", mvhd + Box("udta", "xyz")),
            "the user data couldn't be read" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.file;
        std::string error;
        EXPECT_FALSE(qm::AddMp4Chapters(bytes, chapters, error));
        EXPECT_EQ(error, c.error);
    }
    // No chapters: nothing to do, whatever the bytes.
    std::string bytes = "not a video";
    std::string error;
    // Text like this is refused above when there are chapters to add, so an empty list must
    // succeed without the bytes having to be readable.
    EXPECT_TRUE(qm::AddMp4Chapters(bytes, {}, error));
    EXPECT_EQ(bytes, "not a video");
}

// The in-memory function supplies the expected result, so the two ways of adding chapters are held
// to the same bytes.
TEST(AddMp4ChaptersToFile, RewritesOnlyTheTailAsTheBytesWouldBe)
{
    qm::test::TempDir dir;
    const std::vector<TimedText> chapters = { { 0, 5, "One" }, { 5, 9, "Two" } };
    // Growing, and shrinking when the old chapter box was the bigger one.
    const std::string bigOld = qm::MakeChapterBox(std::vector<TimedText>(40, { 0, 1, "A long old chapter title" }));
    for (const std::string& udta : { Box("meta", "tags"), bigOld + Box("meta", "tags") }) {
        // The free box behind the movie box must survive and move along with the movie box's new
        // end.
        const std::string file = SmallFile(udta) + Box("free", "");
        std::string expected = file;
        std::string error;
        ASSERT_TRUE(qm::AddMp4Chapters(expected, chapters, error)) << error;
        Write(dir / "video.mp4", file);
        ASSERT_TRUE(qm::AddMp4ChaptersToFile(dir / "video.mp4", chapters, error)) << error;
        EXPECT_EQ(Read(dir / "video.mp4"), expected);
        // No side file of this name may stay behind next to the video.
        EXPECT_FALSE(std::filesystem::exists(dir / "video.mp4.moov"));
    }
    // A refused file is left exactly as it was.
    const std::string fast = Box("ftyp", "isom") + Box("moov", Box("mvhd", "m")) + Box("mdat", "d");
    Write(dir / "fast.mp4", fast);
    std::string error;
    EXPECT_FALSE(qm::AddMp4ChaptersToFile(dir / "fast.mp4", chapters, error));
    EXPECT_EQ(error, "the movie box comes before the media, so it can't grow");
    EXPECT_EQ(Read(dir / "fast.mp4"), fast);
    // A file that isn't there must be reported as a failure too.
    EXPECT_FALSE(qm::AddMp4ChaptersToFile(dir / "missing.mp4", chapters, error));
}

// Files made by ffmpeg, with ffprobe and AtomicParsley reading back what we put in.
TEST(AddMp4ChaptersToFile, FfprobeAndAtomicParsleyReadTheChapters)
{
    qm::test::TempDir dir;
    const auto video = dir / "video.mp4";
    // Three seconds of test picture and tone. Without the faststart flag ffmpeg writes the movie
    // box after the media, the order that adding chapters needs.
    auto made = qm::test::RunTool({ "ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
        "testsrc=size=160x120:rate=30", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "3",
        "-c:v", "libx264", "-c:a", "aac", video.string() });
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The second title has characters outside ASCII, so its length in bytes differs from its
    // length in characters.
    const std::vector<TimedText> chapters = { { 0, 1.25, "Opening" }, { 1.25, 2.5, "Zweites Kapitel – ä" },
        { 2.5, 3, "Last" } };
    std::string error;
    // Twice: the second replaces the first's box.
    ASSERT_TRUE(qm::AddMp4ChaptersToFile(video, { { 0, 3, "Replaced" } }, error)) << error;
    ASSERT_TRUE(qm::AddMp4ChaptersToFile(video, chapters, error)) << error;

    // These options leave out section names and keys, so each chapter is one line of start time
    // and title.
    auto probed = qm::test::RunTool({ "ffprobe", "-v", "error", "-show_chapters", "-of",
        "compact=p=0:nk=1", "-show_entries", "chapter=start_time:chapter_tags=title", video.string() }, {}, { {}, true });
    ASSERT_EQ(probed.exitCode, 0) << probed.errors;
    EXPECT_EQ(probed.errors, "");
    EXPECT_EQ(probed.output, "0.000000|Opening\n1.250000|Zweites Kapitel – ä\n2.500000|Last\n");

    auto tree = qm::test::RunTool({ "AtomicParsley", video.string(), "-T" });
    ASSERT_EQ(tree.exitCode, 0) << tree.output;
    // The box sits in the movie box's user data, four columns deeper than the movie box.
    EXPECT_NE(tree.output.find("\n     Atom udta @"), std::string::npos) << tree.output;
    EXPECT_NE(tree.output.find("\n         Atom chpl @"), std::string::npos) << tree.output;
    // Looks for a second chapter box after the first; two calls were made, but one box must
    // remain.
    EXPECT_EQ(tree.output.find("Atom chpl", tree.output.find("Atom chpl") + 1), std::string::npos) << tree.output;
    // And the whole file still decodes.
    auto decoded = qm::test::RunTool({ "ffmpeg", "-nostdin", "-v", "error", "-i", video.string(), "-f", "null", "-" });
    // Decoding to the null output reads the media through the rewritten movie box. With messages
    // limited to errors, empty output means there were no complaints.
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.output, "");

    // The same file moved to fast start is refused, and left as it was.
    const auto fast = dir / "fast.mp4";
    // Copying the streams keeps the media as encoded, while faststart puts the movie box in front
    // of it.
    auto moved = qm::test::RunTool({ "ffmpeg", "-nostdin", "-v", "error", "-i", video.string(), "-c", "copy",
        "-movflags", "+faststart", fast.string() });
    ASSERT_EQ(moved.exitCode, 0) << moved.output;
    const std::string before = Read(fast);
    EXPECT_FALSE(qm::AddMp4ChaptersToFile(fast, chapters, error));
    EXPECT_EQ(error, "the movie box comes before the media, so it can't grow");
    EXPECT_EQ(Read(fast), before);
}

}
