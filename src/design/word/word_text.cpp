// Small text and number functions of the Word reader, shared with the layout builder:
// trimming, normalised names, wrapping markup text into lines, hexadecimal colours, and the
// reading and conversion of the numbers WordprocessingML writes in its attributes.

#include "design/word/word_reader.h"

#include "foundation/hex.h"

#include <clocale> // newlocale
#include <cmath>
#include <cstdlib> // strtod_l
#include <limits>

namespace qm::wordlayout {

namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

bool IsTrimmedByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// True when the text has a "[" with no "]" after it.
bool HasOpenBracket(std::string_view text)
{
    size_t open = text.rfind('[');
    if (open == std::string_view::npos)
        return false;
    return text.find(']', open) == std::string_view::npos;
}

}

size_t TextWidth(std::string_view text)
{
    size_t width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '[') {
            size_t close = text.find(']', i + 1);
            if (close != std::string_view::npos) {
                width += 6;
                i = close;
                continue;
            }
            width += 1;
            continue;
        }
        if (c >= 0x80 && c <= 0xBF)
            continue;
        width += 1;
    }
    return width;
}

std::string TrimSpaces(std::string_view text)
{
    while (!text.empty() && IsTrimmedByte(text.back()))
        text.remove_suffix(1);
    while (!text.empty() && IsTrimmedByte(text.front()))
        text.remove_prefix(1);
    while (text.ends_with(kNoBreakSpace))
        text.remove_suffix(kNoBreakSpace.size());
    while (text.starts_with(kNoBreakSpace))
        text.remove_prefix(kNoBreakSpace.size());
    return std::string(text);
}

std::string NormaliseName(std::string_view text)
{
    std::string result;
    bool wordOpen = false; // the last thing written is a word that may still grow
    auto startWord = [&] {
        if (!result.empty() && !wordOpen)
            result += ' ';
        wordOpen = true;
    };
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80) {
            startWord();
            result += ch;
        } else if (c >= 'A' && c <= 'Z') {
            startWord();
            result += static_cast<char>(c - 'A' + 'a');
        } else if (c == '&') {
            wordOpen = false;
            startWord();
            result += "and";
            wordOpen = false;
        } else {
            wordOpen = false;
        }
    }
    return result;
}

std::vector<std::string> WrapText(std::string_view text, int width)
{
    const size_t limit = static_cast<size_t>(width < 8 ? 8 : width);
    std::vector<std::string> lines;
    size_t lineStart = 0;
    while (true) {
        size_t lineEnd = text.find('\n', lineStart);
        std::string_view input = text.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
        std::string current;
        size_t currentWidth = 0;
        size_t wordStart = 0;
        while (true) {
            size_t wordEnd = input.find(' ', wordStart);
            std::string_view word = input.substr(wordStart, wordEnd == std::string_view::npos ? std::string_view::npos : wordEnd - wordStart);
            size_t wordWidth = TextWidth(word);
            if (!current.empty() && currentWidth + wordWidth + 1 > limit) {
                lines.push_back(std::move(current));
                current.clear();
                currentWidth = 0;
            }
            bool openBracket = HasOpenBracket(current);
            if (!current.empty()) {
                current += ' ';
                currentWidth += 1;
            }
            current += word;
            // A "[" left open earlier on the line may close in this word, which changes how
            // the line counts: measured again as a whole then. Otherwise widths add up.
            if (openBracket)
                currentWidth = TextWidth(current);
            else
                currentWidth += wordWidth;
            if (wordEnd == std::string_view::npos)
                break;
            wordStart = wordEnd + 1;
        }
        lines.push_back(std::move(current));
        if (lineEnd == std::string_view::npos)
            break;
        lineStart = lineEnd + 1;
    }
    return lines;
}

std::pair<bool, std::uint32_t> ParseHexColour(std::string_view text)
{
    if (text.size() != 6)
        return {false, 0};
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return {false, 0};
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return {true, value};
}

double ReadNumber(std::string_view text, size_t* length)
{
    // Read under a C locale of its own: a library that calls setlocale must not turn the
    // document's "1.5in" into 1. strtod wants a terminated text; attribute values are short.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    std::string copy(text);
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale);
    if (length)
        *length = static_cast<size_t>(end - copy.c_str());
    return value;
}

int RoundLength(double value)
{
    double rounded = std::round(value); // halves away from zero
    if (!(rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::min())
          && rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return 0; // out of range, or not a number at all
    return static_cast<int>(rounded);
}

int TwipsToLength(std::string_view text)
{
    return RoundLength(ReadNumber(text) * 254.0 / 1440.0);
}

int EmuToLength(std::string_view text)
{
    return RoundLength(ReadNumber(text) * 254.0 / 914400.0);
}

}
