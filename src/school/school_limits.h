#pragma once
// What no school reaches, in one place: a reply of the school server, or the copy of one kept
// on this computer, that passes these is refused rather than decoded, so that a server that
// has gone wrong (or a damaged file) can't hold the window for minutes or take gigabytes.
// The largest schools have a few thousand pupils, some twenty sections each, and a section
// of a report is a few thousand characters at most.

#include "foundation/json.h"
#include "platform/http_client.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::legacy {

/// The largest reply the client reads (the HTTP client's own limit), and so the largest reply
/// text the offline copy can hold.
inline constexpr std::size_t kMaxReplyBytes = platform::kMaxHttpReplyBytes;
/// Pupils in one reply (getstudents).
inline constexpr std::size_t kMaxPupils = 20'000;
/// Sections of one report set (getparagraphs), and unsent changes kept on this computer.
inline constexpr std::size_t kMaxSections = 500'000;
/// Bytes of one section's text, as it is read (after decoding) and as it is kept unsent.
inline constexpr std::size_t kMaxSectionBytes = 256 * 1024;

/// Empty when the reply `data` to `request` is within the limits; otherwise what passes them,
/// a lower-case fragment ("more than 20000 pupils"). Looks only at the counts and the lengths
/// of the encoded texts, so it costs far less than decoding the reply.
[[nodiscard]] std::string ReplyPastLimits(std::string_view request, const json::Value& data);

/// Whether one row of a "getparagraphs" reply holds a section past the limits, as
/// ReplyPastLimits looks at each row.
[[nodiscard]] bool SectionRowPastLimits(const json::Value& row);

/// `ReplyPastLimits("getparagraphs", ...)` of a reply still as its JSON text (which must read
/// as JSON): the offline copy keeps a report set's sections as the text the server sent, and
/// they are checked without being parsed.
[[nodiscard]] std::string ParagraphsTextPastLimits(std::string_view reply);

/// The sentence for a reply past the limits: "The school server's reply couldn't be read (" +
/// the fragment + ").".
[[nodiscard]] std::string PastLimitsText(const std::string& fragment);

}
