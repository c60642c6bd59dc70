#pragma once
// The boxes of an MP4 file and the chapter box ("chpl", version 1, inside moov/udta) that
// players and ffprobe read as the video's chapters. The box reader takes bytes from anywhere
// and never reads outside them. Pure logic on bytes, except AddMp4ChaptersToFile, which
// rewrites only the end of a file whose movie box comes last.

#include "tutorial/captions.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// One box found in the bytes of an MP4 file.
struct Mp4Box {
    uint64_t offset = 0;    // where the box begins in the bytes
    int headerSize = 8;     // 8, or 16 for a box with a 64-bit size
    uint64_t size = 0;      // the whole box, header included
    std::string type;       // its four characters

    uint64_t End() const { return offset + size; }
};

/// Reads the boxes that follow one another from `from` to `to` in `bytes` (the top level of a
/// file, or the children of a box). True when the range ends exactly at a box boundary; false
/// when a box's size runs outside the range or the range isn't inside `bytes`.
[[nodiscard]] bool ReadMp4Boxes(std::string_view bytes, uint64_t from, uint64_t to, std::vector<Mp4Box>& boxes);

/// The chapter box for `chapters`: at most 255, starts in units of 100 ns, titles cut at a
/// character boundary within 255 bytes.
[[nodiscard]] std::string MakeChapterBox(const std::vector<TimedText>& chapters);

/// Puts the chapter box into the file's moov/udta, replacing any chapter box there, and grows
/// the sizes around it. False with `error` one of the texts below; `bytes` may then be partly
/// changed, so a caller keeps them only on success. No chapters: true, nothing changed.
[[nodiscard]] bool AddMp4Chapters(std::string& bytes, const std::vector<TimedText>& chapters, std::string& error);

/// AddMp4Chapters on a file, without holding it: only the top-level box headers are read, and
/// the movie box (which must come after the media) and what follows it are rewritten in
/// place. A synced copy of the old end is kept beside the file ("<name>.moov") while the new
/// one is written, and removed once the file is synced. False with `error` as above or a
/// reason the file couldn't be read or written; the file is then as it was.
[[nodiscard]] bool AddMp4ChaptersToFile(const std::filesystem::path& path, const std::vector<TimedText>& chapters,
    std::string& error);

}
