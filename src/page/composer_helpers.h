#pragma once
// Small readers and colour helpers that every part of page layout uses: fields of comma
// lists, the bounded integer reader of layout and page-range texts, Roman page numbers and
// colours. Pure logic: no ImGui, no qm::App.

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::page {

/// The largest magnitude ReadInt gives: a bigger number in a layout, a markup tag or a page
/// range is read as this, so no loop or size it drives can run away.
inline constexpr std::int64_t kMostReadInt = 100000000;

/// Reads a whole number: skips spaces and tabs, takes one optional "+" or "-", then digits;
/// the magnitude is capped at kMostReadInt at every step. No digits gives 0.
[[nodiscard]] std::int64_t ReadInt(std::string_view text);

/// Field `n` (from 1) of the text cut at `separator`; empty for a missing field or an empty
/// text.
[[nodiscard]] std::string FieldAt(std::string_view text, int n, char separator);

/// The upper-case Roman numeral of the magnitude of `n`; thousands above 3 are dropped (4999
/// gives CMXCIX) and 0 gives an empty text.
[[nodiscard]] std::string RomanNumeral(std::int64_t n);

/// 0xRRGGBB of the three channels, each clamped to 0-255.
[[nodiscard]] std::uint32_t Rgb(int red, int green, int blue);

/// The colour with the average of its three channels (rounded down) in each of them.
[[nodiscard]] std::uint32_t Grey(std::uint32_t colour);

}
