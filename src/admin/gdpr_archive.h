#pragma once
// The .gdpr archive: a ZIP of the school server's replies, section texts and pictures, each
// entry deflated by stb_image_write's zlib compressor when that makes it smaller. Pure logic:
// the export (admin/gdpr_export.cpp) collects the entries and these make them into bytes.
//
// The archive is the classic ZIP whenever it fits its 16- and 32-bit fields; a school with
// more than 65,535 entries (one a section text per report set) or beyond 4 GiB gets ZIP64
// records rather than losing entries.

#include "school/school_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::legacy {

/// Appends `key`, " = ", `value` and CR LF to `text`.
void AddKeyLine(std::string& text, std::string_view key, std::string_view value);

/// The seventeen lines of one section text in an archive: the ids, state, assessment, word
/// count and user as integers, the assessment text and grade in base64url, the body as the
/// server sent it (twice), the update stamp, the scaler (twice) and the checksum.
[[nodiscard]] std::string GdprParagraphText(const Paragraph& paragraph);

}

namespace qm {

/// Whether "Save contact" may send the boxes: both hold something, and the name, "|" and the
/// position together differ from the contact stored (`stored`, gdprname as read).
[[nodiscard]] bool GdprContactChanged(const std::string& name, const std::string& position, const std::string& stored);

/// One archive entry: its name and its bytes.
using GdprEntry = std::pair<std::string, std::string>;

/// The suggested file name of an export: the school code lower-cased and ".gdpr", or
/// "school.gdpr" for an empty code.
[[nodiscard]] std::string GdprSuggestedName(std::string_view schoolCode);

/// A copy-mode picture entry, shaped as a downloadimage reply: one JSON object without blanks
/// whose members are all strings ("id", "crc", "offsetx", "offsety", "resizex", "resizey",
/// "graphic" in base64url, "status" "ok"). `cacheText` is the picture's unsealed cache file:
/// its first line the crc, the picture's bytes after the first line feed. False when the
/// text holds no line feed.
[[nodiscard]] bool GdprPictureEntry(const legacy::Image& image, std::string_view cacheText, std::string& entry);

/// The raw DEFLATE form of `bytes` from stb_image_write's zlib compressor at quality 6, its
/// 2-byte header and 4-byte Adler-32 trailer taken off; empty when the compressed stream is
/// shorter than 7 bytes or can't be made (the entry is then stored).
[[nodiscard]] std::string GdprDeflate(std::string_view bytes);

/// The local date and time every entry carries.
struct GdprTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
/// The local time now on the program's wall clock (app.h's WallSeconds) as a GdprTime, and
/// as the text "%Y-%m-%d %H:%M:%S" the data-protection dates are written in.
[[nodiscard]] GdprTime GdprLocalTime(std::int64_t wallSeconds);
[[nodiscard]] std::string GdprDateText(const GdprTime& time);

/// The archive of `entries` in order, every entry at `time`; empty with `error` set when it
/// can't be made. The entries are deflated on up to eight threads, joined before it returns.
[[nodiscard]] std::string BuildGdprArchive(const std::vector<GdprEntry>& entries, const GdprTime& time, std::string& error);

}
