/*
 * Encodes bytes three at a time into four letters of the caller's alphabet, and decodes through a
 * 256-entry table built at compile time. The table gives a byte its six-bit value or a negative
 * mark, so one lookup tells the decoder to store, skip, stop or fail.
 */
#include "foundation/base64.h"

#include <array>
#include <cassert>
#include <cstdint>

namespace qm {

namespace {

// What one byte of encoded text means to the decoder.
constexpr int8_t kForeign = -1;
constexpr int8_t kSkip = -2;
constexpr int8_t kEnd = -3;

constexpr std::array<int8_t, 256> MakeDecodeTable()
{
    std::array<int8_t, 256> table {};
    // Zero is the value of "A", so bytes that aren't letters need a mark of their own.
    for (auto& entry : table)
        entry = kForeign;
    for (int i = 0; i < 26; ++i) {
        table['A' + i] = int8_t(i);
        table['a' + i] = int8_t(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        table['0' + i] = int8_t(52 + i);
    table['+'] = table['-'] = 62;
    table['/'] = table['_'] = 63;
    table['\t'] = table['\n'] = table['\r'] = table[' '] = kSkip;
    table['='] = kEnd;
    return table;
}

constexpr std::array<int8_t, 256> kDecodeTable = MakeDecodeTable();

}

std::string Base64EncodeWith(std::string_view bytes, std::string_view alphabet, Base64Padding padding)
{
    assert(alphabet.size() == 64 && "a Base64 alphabet has 64 letters");
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 letters.
    out.reserve((bytes.size() + 2) / 3 * 4);

    auto data = (const unsigned char*)bytes.data();
    size_t size = bytes.size();
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        uint32_t group = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        out += alphabet[group >> 18];
        out += alphabet[(group >> 12) & 63];
        out += alphabet[(group >> 6) & 63];
        out += alphabet[group & 63];
    }

    size_t left = size - i;
    if (left == 0)
        return out;
    // The missing low bytes count as zero: the single byte 0x4D gives the values 19 and 16, so
    // "TQ", then two "=" if padded.
    uint32_t group = uint32_t(data[i]) << 16;
    if (left == 2)
        group |= uint32_t(data[i + 1]) << 8;
    out += alphabet[group >> 18];
    out += alphabet[(group >> 12) & 63];
    if (left == 2)
        out += alphabet[(group >> 6) & 63];
    if (padding == Base64Padding::Yes)
        out.append(3 - left, '=');
    return out;
}

std::string Base64Encode(std::string_view bytes)
{
    return Base64EncodeWith(bytes, base64StandardAlphabet, Base64Padding::Yes);
}

bool Base64Decode(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t bits = 0;
    int bitCount = 0;
    for (char c : text) {
        // Without the cast, bytes above 127 would index below the table where char is signed.
        int8_t value = kDecodeTable[(unsigned char)c];
        if (value == kSkip)
            continue;
        if (value == kEnd)
            return true;
        if (value == kForeign)
            return false;
        // Bits already written stay above the bitCount pending ones, at most 12 here, until the
        // mask below drops them.
        bits = (bits << 6) | uint32_t(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out += char((bits >> bitCount) & 0xff);
        }
    }
    // Fewer than eight bits left over are dropped: a text cut short decodes as far as it goes.
    return true;
}

}
