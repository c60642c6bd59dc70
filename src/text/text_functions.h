#pragma once
// Small text functions on UTF-8 byte texts that the school server's wire forms and the reply
// readers rely on. Each is a pure function with the exact rules the server's own texts were
// written with (a code-point reader that keeps going after damage, UTF-16 units as the
// server counts them), so they are kept apart from the stricter converters of platform/.
// Lower-casing is qm::ToLower (foundation/text.h). Pure logic: no ImGui, no qm::App.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::text {

/// The code points of `bytes` read as UTF-8, leniently: a stray lead or continuation byte
/// gives U+FFFD and reading goes on at the next byte; a sequence that a non-continuation byte
/// breaks gives U+FFFD and reading goes on after its lead byte; a sequence cut off by the end
/// gives U+FFFD and ends the list. Overlong forms, surrogates and values past U+10FFFF are
/// passed as they decode.
[[nodiscard]] std::vector<char32_t> CodePoints(std::string_view bytes);

/// The UTF-16 code units of CodePoints(bytes): a code point at or above U+10000 becomes a
/// surrogate pair, any other one a single unit (its low 16 bits).
[[nodiscard]] std::u16string Utf16Units(std::string_view bytes);

/// Every occurrence of `search` (ASCII letters matched without regard to case) replaced by
/// `replacement`, from left to right; the search goes on after each inserted replacement. An
/// empty `search` leaves the text as it is.
[[nodiscard]] std::string ReplaceAllNoCase(std::string_view text, std::string_view search, std::string_view replacement);

/// The texts between the separators, empty ones kept: "" gives one empty text, "a,,b," gives
/// "a", "", "b" and "".
[[nodiscard]] std::vector<std::string> Split(std::string_view text, char separator);

/// The pieces of `text` between occurrences of `separator`, in order, empty pieces left out:
/// "a,,b," split at "," gives "a" and "b"; an empty text gives none.
[[nodiscard]] std::vector<std::string> SplitNonEmpty(std::string_view text, std::string_view separator);

/// The texts with `separator` between neighbours; an empty list gives an empty text.
[[nodiscard]] std::string Join(const std::vector<std::string>& texts, std::string_view separator);

/// The whole number at the start of `text`: spaces (only the blank) skipped, an optional "-",
/// then the decimal digits up to the first other character; 0 when there are none. A number
/// beyond the 64-bit range is taken as the nearest limit rather than overflowing.
[[nodiscard]] std::int64_t ToInt(std::string_view text);

/// `value` limited to the 32-bit range: what a 64-bit number read from the server becomes in a
/// 32-bit field.
[[nodiscard]] std::int32_t ClampToInt32(std::int64_t value);

}
