#pragma once
// E-mail addresses as typed: the bare address inside angle brackets, a field of several
// addresses split, and the check that an address can be sent to. Pure logic.

#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The text without blanks, tabs, CR and LF at either end.
[[nodiscard]] std::string Trim(std::string_view text);

}

namespace qm::smtp {

/// The bare address: the text between the first "<" and the last ">" when both are there in
/// that order, trimmed; otherwise the whole text trimmed.
[[nodiscard]] std::string AddressOf(std::string_view text);

/// The addresses of a field holding several, in order: comma, semicolon, CR and LF end one
/// (blanks don't); each piece trimmed, empty ones left out.
[[nodiscard]] std::vector<std::string> SplitAddresses(std::string_view text);

/// Whether the bare address (AddressOf) can be sent to: not empty, one at sign and not first,
/// a "." at or after the second character after it that isn't the last character, and none of
/// blank, "<", ">", ",", ";", double quote, a control character, DEL or a byte from 0x80 up
/// (the last three would let a stored address add header lines or commands of its own).
[[nodiscard]] bool IsValidAddress(std::string_view text);

}
