// MP4 files from anywhere (a video file the teacher picked, one a writer left half done): the
// box reader stays inside its bytes at every range, and adding chapters ends in a file whose
// top level and movie box read again, or in one of the refusals, never outside the bytes.

#include "tutorial/mp4_chapters.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool KnownRefusal(const std::string& error)
{
    for (const char* text : { "it isn't an MP4 file this program can read", "the file has no movie box",
             "the movie box comes before the media, so it can't grow", "the movie box couldn't be read",
             "the user data couldn't be read", "the movie box is too big" }) {
        if (error == text)
            return true;
    }
    return false;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the bytes, so that reading one past them is caught.
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Every box read lies inside the range asked for, one after the other.
    const uint64_t from = size ? data[0] % (size + 1) : 0;
    std::vector<qm::Mp4Box> boxes;
    for (uint64_t to : { uint64_t(size), from + (size - from) / 2 }) {
        boxes.clear();
        const bool read = qm::ReadMp4Boxes(bytes, from, to, boxes);
        uint64_t at = from;
        for (const qm::Mp4Box& box : boxes) {
            if (box.offset != at || box.size < uint64_t(box.headerSize) || box.End() > to || box.type.size() != 4)
                std::abort();
            at = box.End();
        }
        if (read && at != to)
            std::abort();
    }

    std::string changed = bytes;
    std::string error;
    const std::vector<qm::TimedText> chapters = { { 0, 1, "One" }, { 1.5, 2, std::string(300, '\xC3') } };
    if (!qm::AddMp4Chapters(changed, chapters, error)) {
        if (!KnownRefusal(error))
            std::abort();
        return 0;
    }
    // The grown file reads as boxes again, and its last movie box holds exactly one chapter box
    // in its last user data.
    boxes.clear();
    if (!qm::ReadMp4Boxes(changed, 0, changed.size(), boxes))
        std::abort();
    const qm::Mp4Box* moov = nullptr;
    for (const qm::Mp4Box& box : boxes) {
        if (box.type == "moov")
            moov = &box;
    }
    if (!moov)
        std::abort();
    std::vector<qm::Mp4Box> children;
    if (!qm::ReadMp4Boxes(changed, moov->offset + moov->headerSize, moov->End(), children))
        std::abort();
    const qm::Mp4Box* udta = nullptr;
    for (const qm::Mp4Box& box : children) {
        if (box.type == "udta")
            udta = &box;
    }
    if (!udta)
        std::abort();
    std::vector<qm::Mp4Box> entries;
    if (!qm::ReadMp4Boxes(changed, udta->offset + udta->headerSize, udta->End(), entries))
        std::abort();
    int chapterBoxes = 0;
    for (const qm::Mp4Box& box : entries)
        chapterBoxes += box.type == "chpl";
    if (chapterBoxes != 1)
        std::abort();
    return 0;
}
