// UTF-8 <-> UTF-16 without the C library's locale machinery.
//
// The UTF-8 reader follows the well-formed byte sequences of the Unicode standard (Table 3-7):
// after a lead byte, the first continuation byte has a narrower range for E0 (no overlongs),
// ED (no surrogates), F0 (no overlongs) and F4 (nothing past U+10FFFF). When a byte doesn't
// fit, the bytes read so far make one U+FFFD and reading starts again at that byte, so an
// ill-formed text gives the same replacements as other conforming decoders.

#include "platform/unicode.h"

#include "foundation/text.h"

#include <cstdint>

namespace qm::platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            uint32_t codePoint = 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            AppendUtf8(out, codePoint);
            ++i;
            continue;
        }
        // A surrogate without its partner is not a character.
        if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(out, kReplacement);
            continue;
        }
        AppendUtf8(out, unit);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    auto bytes = (const unsigned char*)text.data();
    size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        unsigned char lead = bytes[i++];
        if (lead < 0x80) {
            out += char16_t(lead);
            continue;
        }

        int continuationCount;
        uint32_t codePoint;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the next byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuationCount = 1;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuationCount = 2;
            codePoint = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuationCount = 3;
            codePoint = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            // A continuation byte without a lead, C0/C1 (always overlong) or F5 and up.
            out += kReplacement;
            continue;
        }

        bool complete = true;
        for (int k = 0; k < continuationCount; ++k) {
            if (i >= size || bytes[i] < low || bytes[i] > high) {
                complete = false;
                break;
            }
            codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
            ++i;
            low = 0x80;
            high = 0xBF;
        }
        if (!complete) {
            // The offending byte is not consumed: it may start the next character.
            out += kReplacement;
            continue;
        }

        if (codePoint < 0x10000) {
            out += char16_t(codePoint);
        } else {
            codePoint -= 0x10000;
            out += char16_t(0xD800 + (codePoint >> 10));
            out += char16_t(0xDC00 + (codePoint & 0x3FF));
        }
    }
    return out;
}

}
