// MP4 boxes and the chapter box.
//
//   AddMp4Chapters(bytes)            AddMp4ChaptersToFile(path)
//     ReadMp4Boxes (top level)         ReadTopLevel (box headers by pread, same rules)
//     FindMovie (last moov after       FindMovie
//       the last mdat)                 read [moov, end of file) into memory
//     GrowMovie (udta, chpl, sizes)    GrowMovie on that tail, synced copy, write, truncate
//
// Every size in a box header is the file's word, so each one is checked against the bytes
// that are really there before it is used.

#include "tutorial/mp4_chapters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace qm {

namespace {

uint32_t Get32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint64_t Get64(const unsigned char* p)
{
    return (uint64_t(Get32(p)) << 32) | Get32(p + 4);
}

void Put32(std::string& bytes, uint64_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

void Put64(std::string& bytes, uint64_t at, uint64_t value)
{
    Put32(bytes, at, uint32_t(value >> 32));
    Put32(bytes, at + 4, uint32_t(value));
}

void Append32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (24 - 8 * i)) & 0xFF));
}

void Append64(std::string& out, uint64_t value)
{
    Append32(out, uint32_t(value >> 32));
    Append32(out, uint32_t(value));
}

// Reads boxes from `from` to `to`; `read(offset, count, out)` fills `out` with `count` bytes
// at `offset`, which the loop guarantees lie inside the range.
template <typename Read>
bool ReadBoxes(Read&& read, uint64_t from, uint64_t to, std::vector<Mp4Box>& boxes)
{
    uint64_t at = from;
    while (at < to) {
        const uint64_t left = to - at;
        if (left < 8)
            return false;
        unsigned char header[16];
        if (!read(at, left >= 16 ? 16 : 8, header))
            return false;
        Mp4Box box;
        box.offset = at;
        box.size = Get32(header);
        box.type.assign(reinterpret_cast<const char*>(header + 4), 4);
        box.headerSize = 8;
        if (box.size == 1) {
            if (left < 16)
                return false;
            box.size = Get64(header + 8);
            box.headerSize = 16;
        } else if (box.size == 0) {
            box.size = left;
        }
        if (box.size < uint64_t(box.headerSize) || box.size > left)
            return false;
        boxes.push_back(std::move(box));
        at += boxes.back().size;
    }
    return true;
}

const Mp4Box* LastOfType(const std::vector<Mp4Box>& boxes, std::string_view type)
{
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        if (it->type == type)
            return &*it;
    }
    return nullptr;
}

// The movie box that can take the chapters: the last moov, after the last mdat.
bool FindMovie(const std::vector<Mp4Box>& boxes, Mp4Box& moov, std::string& error)
{
    const Mp4Box* movie = LastOfType(boxes, "moov");
    if (!movie) {
        error = "the file has no movie box";
        return false;
    }
    const Mp4Box* media = LastOfType(boxes, "mdat");
    if (media && media->offset > movie->offset) {
        error = "the movie box comes before the media, so it can't grow";
        return false;
    }
    moov = *movie;
    return true;
}

// A last box whose size field is 0 runs to the end of its container, so it would swallow
// whatever is put after it: its size is written out first. False when it can't be.
bool CloseOpenEnd(std::string& bytes, const std::vector<Mp4Box>& boxes)
{
    if (boxes.empty())
        return true;
    const Mp4Box& last = boxes.back();
    const auto* field = reinterpret_cast<const unsigned char*>(bytes.data() + last.offset);
    if (last.headerSize != 8 || Get32(field) != 0)
        return true;
    if (last.size >= (uint64_t(1) << 32))
        return false;
    Put32(bytes, last.offset, uint32_t(last.size));
    return true;
}

// Puts `chapterBox` into the moov at `moov` inside `bytes` (steps 5 to 8: the udta, its old
// chapter boxes, the sizes).
bool GrowMovie(std::string& bytes, const Mp4Box& moov, const std::string& chapterBox, std::string& error)
{
    std::vector<Mp4Box> children;
    if (!ReadMp4Boxes(bytes, moov.offset + moov.headerSize, moov.End(), children) || !CloseOpenEnd(bytes, children)) {
        error = "the movie box couldn't be read";
        return false;
    }
    int64_t growth = 0;
    if (const Mp4Box* found = LastOfType(children, "udta")) {
        const Mp4Box udta = *found;
        std::vector<Mp4Box> entries;
        if (!ReadMp4Boxes(bytes, udta.offset + udta.headerSize, udta.End(), entries) || !CloseOpenEnd(bytes, entries)) {
            error = "the user data couldn't be read";
            return false;
        }
        // From the last to the first, so that the offsets of those before stay valid.
        uint64_t removed = 0;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->type != "chpl")
                continue;
            bytes.erase(it->offset, it->size);
            removed += it->size;
        }
        const uint64_t newUdtaSize = udta.size - removed + chapterBox.size();
        bytes.insert(udta.End() - removed, chapterBox);
        if (udta.headerSize == 16) {
            Put64(bytes, udta.offset + 8, newUdtaSize);
        } else {
            if (newUdtaSize >= (uint64_t(1) << 32)) {
                error = "the movie box is too big";
                return false;
            }
            Put32(bytes, udta.offset, uint32_t(newUdtaSize));
        }
        growth = int64_t(chapterBox.size()) - int64_t(removed);
    } else {
        std::string udta;
        Append32(udta, uint32_t(8 + chapterBox.size()));
        udta += "udta";
        udta += chapterBox;
        bytes.insert(moov.End(), udta);
        growth = int64_t(udta.size());
    }
    const uint64_t newSize = uint64_t(int64_t(moov.size) + growth);
    if (moov.headerSize == 16) {
        Put64(bytes, moov.offset + 8, newSize);
        return true;
    }
    if (newSize >= (uint64_t(1) << 32)) {
        error = "the movie box is too big";
        return false;
    }
    Put32(bytes, moov.offset, uint32_t(newSize));
    return true;
}

// The bytes of a title that fit the box: at most 255, never ending inside a character.
std::string_view ChapterTitle(std::string_view text)
{
    if (text.size() <= 255)
        return text;
    size_t cut = 255;
    for (int step = 0; step < 5 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++step)
        --cut;
    return text.substr(0, cut);
}

class File {
public:
    explicit File(int fd) : fd(fd) { }
    ~File()
    {
        if (fd >= 0)
            ::close(fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int fd;
};

bool ReadAt(int fd, uint64_t offset, size_t count, void* out)
{
    auto* to = static_cast<char*>(out);
    while (count > 0) {
        const ssize_t got = ::pread(fd, to, count, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        offset += uint64_t(got);
        count -= size_t(got);
    }
    return true;
}

bool WriteAt(int fd, uint64_t offset, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), off_t(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes.remove_prefix(size_t(put));
        offset += uint64_t(put);
    }
    return true;
}

// Writes `bytes` to `path` and syncs it, so that it is on the disk before the file it
// stands in for is touched.
bool WriteSyncedCopy(const std::filesystem::path& path, std::string_view bytes)
{
    File copy(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    return copy.fd >= 0 && WriteAt(copy.fd, 0, bytes) && ::fsync(copy.fd) == 0;
}

// Puts `tail` at `offset` and ends the file after it.
bool WriteTail(int fd, uint64_t offset, std::string_view tail)
{
    return WriteAt(fd, offset, tail) && ::ftruncate(fd, off_t(offset + tail.size())) == 0 && ::fsync(fd) == 0;
}

}

bool ReadMp4Boxes(std::string_view bytes, uint64_t from, uint64_t to, std::vector<Mp4Box>& boxes)
{
    if (from > to || to > bytes.size())
        return false;
    return ReadBoxes(
        [&](uint64_t at, size_t count, unsigned char* out) {
            std::memcpy(out, bytes.data() + at, count);
            return true;
        },
        from, to, boxes);
}

std::string MakeChapterBox(const std::vector<TimedText>& chapters)
{
    const size_t count = std::min<size_t>(chapters.size(), 255);
    std::string body;
    body.push_back(1);           // version
    body.append(3, '\0');        // flags
    body.append(4, '\0');        // reserved
    body.push_back(char(count)); // chapter count
    for (size_t i = 0; i < count; ++i) {
        const double start = chapters[i].start > 0 ? chapters[i].start : 0.0;
        Append64(body, uint64_t(std::llround(start * 10000000.0)));
        const std::string_view title = ChapterTitle(chapters[i].text);
        body.push_back(char(title.size()));
        body += title;
    }
    std::string box;
    Append32(box, uint32_t(8 + body.size()));
    box += "chpl";
    box += body;
    return box;
}

bool AddMp4Chapters(std::string& bytes, const std::vector<TimedText>& chapters, std::string& error)
{
    if (chapters.empty())
        return true;
    std::vector<Mp4Box> boxes;
    if (!ReadMp4Boxes(bytes, 0, bytes.size(), boxes)) {
        error = "it isn't an MP4 file this program can read";
        return false;
    }
    Mp4Box moov;
    if (!FindMovie(boxes, moov, error))
        return false;
    return GrowMovie(bytes, moov, MakeChapterBox(chapters), error);
}

bool AddMp4ChaptersToFile(const std::filesystem::path& path, const std::vector<TimedText>& chapters, std::string& error)
{
    if (chapters.empty())
        return true;
    File file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (file.fd < 0) {
        error = std::string("the video file couldn't be opened (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "the video file couldn't be opened (it isn't a file)";
        return false;
    }
    const uint64_t fileSize = uint64_t(info.st_size);
    std::vector<Mp4Box> boxes;
    const bool read = ReadBoxes(
        [&](uint64_t at, size_t count, unsigned char* out) { return ReadAt(file.fd, at, count, out); }, 0, fileSize,
        boxes);
    if (!read) {
        error = "it isn't an MP4 file this program can read";
        return false;
    }
    Mp4Box moov;
    if (!FindMovie(boxes, moov, error))
        return false;

    // Only the movie box and what follows it are held and rewritten; the media stays put.
    const uint64_t tailSize = fileSize - moov.offset;
    std::string oldTail(tailSize, '\0');
    if (!ReadAt(file.fd, moov.offset, tailSize, oldTail.data())) {
        error = "the video file couldn't be read";
        return false;
    }
    std::string tail = oldTail;
    Mp4Box movie = moov;
    movie.offset = 0;
    if (!GrowMovie(tail, movie, MakeChapterBox(chapters), error))
        return false;

    std::filesystem::path copyPath = path;
    copyPath += ".moov";
    if (!WriteSyncedCopy(copyPath, oldTail)) {
        std::error_code ignored;
        std::filesystem::remove(copyPath, ignored);
        error = "a copy of the movie box couldn't be kept (is the disk full?)";
        return false;
    }
    if (!WriteTail(file.fd, moov.offset, tail)) {
        // Put the old end back; the copy stays when even that fails, so nothing is lost.
        const bool restored = WriteTail(file.fd, moov.offset, oldTail);
        if (restored) {
            std::error_code ignored;
            std::filesystem::remove(copyPath, ignored);
        }
        error = "the chapters couldn't be written into the video file (is the disk full?)";
        return false;
    }
    std::error_code ignored;
    std::filesystem::remove(copyPath, ignored);
    return true;
}

}
