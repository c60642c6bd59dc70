#pragma once
// HMAC-SHA256 (RFC 2104 with SHA-256).

#include <string>
#include <string_view>

namespace qm {

/// HMAC-SHA256 of `message` under `key`, as 32 raw bytes. A key longer than the 64-byte block
/// is hashed first; a shorter one is filled up with zeros.
[[nodiscard]] std::string HmacSha256(std::string_view key, std::string_view message);

}
