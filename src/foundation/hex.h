#pragma once
// Bytes as hexadecimal text and back, without the locale.

#include <string>
#include <string_view>

namespace qm {

/// The bytes as lower-case hex digits, two a byte.
[[nodiscard]] std::string ToHex(std::string_view bytes);

/// The value of one hex digit (0-9, a-f, A-F), or -1 for any other character.
[[nodiscard]] int HexDigitValue(char c);

/// Hex digits of either case, two a byte, back to the bytes. False, with `bytes` left as it
/// was, for an odd count or a character that isn't a hex digit.
[[nodiscard]] bool FromHex(std::string_view text, std::string& bytes);

}
