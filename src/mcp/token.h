#pragma once
// The AI-access token: what every AI program sends as its bearer token.

#include <string>

namespace qm::mcp {

/// The length of a token: 24 random bytes as lower-case hexadecimal.
inline constexpr size_t kTokenLength = 48;

/// A new token from the system's secure random source: 48 characters of "0123456789abcdef".
[[nodiscard]] std::string NewToken();

}
