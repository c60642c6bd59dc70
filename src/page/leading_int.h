#pragma once
// The integer reader of page-style values and layout fields. Pure logic: no ImGui, no qm::App.

#include <cstdint>
#include <string_view>

namespace qm {

/// Reads the whole number at the start of `text`: leading spaces and tabs, an optional sign,
/// then decimal digits, capped at 2147483647 (so the smallest result is -2147483647). No
/// digits gives 0; anything after the digits is ignored.
std::int32_t ParseLeadingInt(std::string_view text);

/// The same reading with the magnitude capped at `most` at every step (so the result lies
/// between -most and most).
std::int64_t ParseLeadingInt(std::string_view text, std::int64_t most);

}
