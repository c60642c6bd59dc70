#pragma once
// Texts of many megabytes, such as a long streamed answer and the body written from it: their
// room is taken in one piece and, on a system that has them, backed by large pages, so that
// writing it costs a few page faults rather than one for every 4 KiB.

#include <cstddef>
#include <string>

namespace qm::platform {

/// From this size on, a text's room is asked to be backed by large pages.
inline constexpr std::size_t kLargeTextBytes = std::size_t(4) << 20;

/// Makes room for `bytes` in `text`, as std::string::reserve does, keeping its content. Room of
/// kLargeTextBytes or more is asked for large pages before it is first written; a system
/// without them (or that refuses) gives ordinary pages, and nothing else changes.
void ReserveLargeText(std::string& text, std::size_t bytes);
void ReserveLargeText(std::u8string& text, std::size_t bytes);

}
