#pragma once
// SHA-1 (FIPS 180-4) as hex text. Computed here, without a crypto library.

#include <string>
#include <string_view>

namespace qm {

/// SHA-1 of the bytes as 40 lower-case hex digits.
[[nodiscard]] std::string Sha1Hex(std::string_view bytes);

}
