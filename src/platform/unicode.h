#pragma once
// Conversion between the program's UTF-8 text and UTF-16, for text that crosses into or out of
// interfaces that speak UTF-16.

#include <string>
#include <string_view>

namespace qm::platform {

/// UTF-16 to UTF-8. A surrogate pair becomes one code point; a lone surrogate becomes U+FFFD.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view text);

/// UTF-8 to UTF-16. Each maximal part of an ill-formed sequence (a stray byte, an overlong
/// form, an encoded surrogate, a code point past U+10FFFF, a sequence cut short) becomes one
/// U+FFFD, as Unicode recommends.
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view text);

}
