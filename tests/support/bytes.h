#pragma once
// Byte helpers that many tests need: hex text both ways and random bytes. Written here on
// their own (not with the program's qm::ToHex) so that a test never checks code with itself.

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace qm::test {

// The bytes as lower-case hex digits, two a byte.
std::string Hex(std::string_view bytes);

// Hex digits (pairs, either case) back to bytes; for test data, so nothing is checked.
std::string FromHex(std::string_view hex);

// `size` bytes, one draw of the generator each (its low byte).
std::string RandomBytes(std::mt19937_64& random, std::size_t size);

}
