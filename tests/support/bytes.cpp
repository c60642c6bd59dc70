/*
 * Converts between bytes and hex text, and draws repeatable random bytes from the caller's
 * generator.
 */
#include "support/bytes.h"

namespace qm::test {

std::string Hex(std::string_view bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        // High half first: 0xa7 gives 'a', then '7'.
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

std::string FromHex(std::string_view hex)
{
    std::string bytes;
    // Stops before an unpaired last digit, so "4a6" gives one byte, 0x4a.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += (char)std::stoi(std::string(hex.substr(i, 2)), nullptr, 16);
    return bytes;
}

std::string RandomBytes(std::mt19937_64& random, std::size_t size)
{
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = (char)random();
    return bytes;
}

}
