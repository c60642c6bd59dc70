/*
 * Converts bytes to hex text and back by arithmetic on character ranges, FromHex checking and
 * decoding each digit through HexDigitValue.
 */
#include "foundation/hex.h"

namespace qm {

std::string ToHex(std::string_view bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex(bytes.size() * 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Unsigned first, since a negative char would give a negative index; 0xAF gives 10 and 15,
        // so "af".
        auto byte = (unsigned char)bytes[i];
        hex[2 * i] = kDigits[byte >> 4];
        hex[2 * i + 1] = kDigits[byte & 15];
    }
    return hex;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool FromHex(std::string_view text, std::string& bytes)
{
    if (text.size() % 2)
        return false;
    std::string out(text.size() / 2, '\0');
    for (size_t i = 0; i < out.size(); ++i) {
        int high = HexDigitValue(text[2 * i]), low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // "7f" gives 7 * 16 + 15 = 127.
        out[i] = (char)(high * 16 + low);
    }
    // Handed over only after every pair decoded, so `text` may even view `bytes` itself.
    bytes = std::move(out);
    return true;
}

}
