#pragma once
// Small locale-independent text helpers on byte texts (UTF-8 passes through untouched).

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

/// The text without white space of the C locale (blank, tab, line feed, vertical tab, form
/// feed, carriage return) at either end. Bytes from 0x80 up are never white space.
[[nodiscard]] std::string TrimSpace(std::string_view text);
/// The same, as a view into `text`.
[[nodiscard]] std::string_view TrimmedView(std::string_view text);

/// The text with A to Z made small; every other byte, including those of UTF-8 sequences,
/// stays as it is, whatever the global locale.
[[nodiscard]] std::string ToLower(std::string text);
/// The text with a to z made capital, every other byte as it is.
[[nodiscard]] std::string ToUpper(std::string text);

/// Overwrites a secret's bytes with zeros, then empties it.
void WipeText(std::string& text);
/// Overwrites `size` bytes at `bytes` with zeros, in a way the compiler can't leave out.
void WipeBytes(void* bytes, size_t size);

/// True when the texts are the same but for the case of A to Z.
[[nodiscard]] bool EqualsIgnoringCase(std::string_view a, std::string_view b);

/// Appends the one to four UTF-8 bytes of a code point up to U+10FFFF. It is encoded as it
/// is, surrogates included: a caller that must write well-formed UTF-8 replaces those first.
void AppendUtf8(std::string& out, uint32_t codePoint);

/// The number of bytes of the UTF-8 character that begins at byte `at` (below the text's
/// length): 1 for ASCII and for a byte that can't begin a sequence, else 2 to 4 as its lead
/// byte says, but never past the text's end.
[[nodiscard]] size_t Utf8Length(std::string_view text, size_t at);

/// A text from outside (a server's message, a stored field) as it may be shown on one line:
/// each maximal part of an ill-formed UTF-8 sequence (a stray byte, an overlong form, an
/// encoded surrogate, a code point past U+10FFFF, a sequence cut short) becomes U+FFFD; a run
/// of blanks, line breaks, tabs and other control characters (C0, DEL, C1; NUL among them)
/// becomes one blank, and none is left at either end.
[[nodiscard]] std::string ShownText(std::string_view text);

}
