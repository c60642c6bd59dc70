/*
 * Works on texts byte by byte, with fixed ASCII ranges in place of the C library's character
 * functions, so the global locale has no say. Trimming and comparing share two small byte helpers,
 * and wiping a string goes through the raw byte wipe. The UTF-8 part encodes one code point,
 * measures a character by its lead byte alone, or checks a whole sequence strictly. ShownText
 * relies on the strict check to step through outside text, so it moves on by at least one byte
 * each time.
 */
#include "foundation/text.h"

#include <algorithm> // min
#include <cstring> // explicit_bzero

namespace qm {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char LowerByte(char c)
{
    // Bytes from 0x80 up fail the range test whether char is signed or not, so UTF-8 sequences
    // stay intact.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

}

std::string TrimSpace(std::string_view text)
{
    return std::string(TrimmedView(text));
}

std::string_view TrimmedView(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    // Text that is all white space stops with begin equal to end, which gives an empty view.
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string ToLower(std::string text)
{
    for (char& c : text)
        c = LowerByte(c);
    return text;
}

std::string ToUpper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return text;
}

void WipeText(std::string& text)
{
    // The wipe must come before clear(), which sets the size to 0 and would leave nothing to
    // overwrite.
    WipeBytes(text.data(), text.size());
    text.clear();
}

void WipeBytes(void* bytes, size_t size)
{
    if (size > 0)
        explicit_bzero(bytes, size);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerByte(a[i]) != LowerByte(b[i]))
            return false;
    }
    return true;
}

void AppendUtf8(std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // For U+20AC the three bytes are E2, 82 and AC.
        out += char(0xE0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3F));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

size_t Utf8Length(std::string_view text, size_t at)
{
    // Reads text[at] unchecked, so `at` must be below the size; the bytes after the lead aren't
    // examined.
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 1;
    if ((lead & 0xE0) == 0xC0)
        length = 2;
    else if ((lead & 0xF0) == 0xE0)
        length = 3;
    else if ((lead & 0xF8) == 0xF0)
        length = 4;
    return std::min(length, text.size() - at);
}

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0 with `bad` set to the length of
// its maximal ill-formed part (at least 1), by the table of well-formed byte sequences.
size_t WellFormedLength(std::string_view text, size_t at, size_t& bad)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    bad = 1;
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed ranges shut out overlong forms (after E0 and F0), surrogates (after ED) and
        // values past U+10FFFF (after F4).
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if (at + i >= text.size())
            return 0;
        const unsigned char c = byte(at + i);
        if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF))
            return 0;
        // Counts the bytes accepted so far: E2 82 41 fails at 41 with `bad` at 2, so 41 is then
        // read afresh.
        bad = i + 1;
    }
    return length;
}

}

std::string ShownText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool blank = false; // a blank is owed before the next character shown
    auto put = [&](std::string_view piece) {
        // A blank owed at the start is dropped here, and one owed at the end is never written.
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += piece;
    };
    for (size_t at = 0; at < text.size();) {
        size_t bad = 0;
        const size_t length = WellFormedLength(text, at, bad);
        if (length == 0) {
            put("\xEF\xBF\xBD");
            at += bad;
            continue;
        }
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        // Reading the next byte is in range, since a well-formed sequence led by C2 has two bytes.
        const bool c1 = lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        if (lead < 0x20 || lead == 0x7F || c1 || lead == ' ')
            blank = true;
        else
            put(text.substr(at, length));
        at += length;
    }
    return out;
}

}
