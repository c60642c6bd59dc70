#pragma once
// Small locale-independent text helpers on byte texts (UTF-8 passes through untouched).

#include <string>
#include <string_view>

namespace qm {

/// The text without white space of the C locale (blank, tab, line feed, vertical tab, form
/// feed, carriage return) at either end. Bytes from 0x80 up are never white space.
[[nodiscard]] std::string TrimSpace(std::string_view text);

/// The text with A to Z made small; every other byte, including those of UTF-8 sequences,
/// stays as it is, whatever the global locale.
[[nodiscard]] std::string ToLower(std::string text);

}
