/*
 * Keeps an ordered list of key=value pairs and converts it from and to text, one pair a line.
 * Parse refills `pairs` and Format writes it back; blank lines, comments, section headers and
 * lines without '=' are not stored, so a rewritten text lacks them. The number and bool getters
 * read through GetText, so the first pair with a key wins and an empty value counts as missing.
 * The setters all end in SetAll, which replaces every pair of the key. Parse and Format do no
 * escaping: part text is encoded with EscapeValuePart and decoded with UnescapeValuePart
 * separately.
 */
#include "foundation/key_value_list.h"

#include "foundation/hex.h"

#include <cerrno>
#include <charconv> // to_chars
#include <climits>
#include <cstdlib>  // strtol_l, strtod_l
#include <locale.h> // newlocale

namespace qm {

namespace {

constexpr std::string_view kTrimmed = " \t\r\n";

// The result is a view into `text`, so it lives only as long as those bytes; all-blank input gives
// an empty view.
std::string_view Trim(std::string_view text)
{
    size_t first = text.find_first_not_of(kTrimmed);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(kTrimmed);
    return text.substr(first, last - first + 1);
}

// One C locale for every number read, made once: strtol/strtod follow the thread's locale, and
// a library that calls setlocale(LC_ALL, "") would otherwise make "0.75" unreadable.
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return locale;
}

// Line breaks would split a value into lines that read back as other keys.
std::string OneLine(std::string_view text)
{
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return line;
}

}

std::string FormatNumberG6(double value)
{
    // to_chars in general form with a precision is specified as printf's %.<precision>g in
    // the C locale, without printf's dependence on LC_NUMERIC.
    char buffer[64];
    // Six significant digits at most: 1234567 becomes "1.23457e+06", so a stored number may read
    // back slightly different.
    auto [end, status] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (status != std::errc())
        return {};
    return std::string(buffer, end);
}

std::string EscapeValuePart(std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string part;
    part.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a byte from 0x80 up in a signed char would compare below 0x20 and
        // index `digits` negatively.
        unsigned char c = (unsigned char)text[i];
        // A blank inside the part survives; one at an end would be trimmed with the value.
        bool endBlank = c == ' ' && (i == 0 || i + 1 == text.size());
        if (c == '%' || c == '=' || c < 0x20 || c == 0x7F || endBlank) {
            // '=' is 0x3D, so it becomes "%3D"; escaping '%' itself keeps the decoding
            // unambiguous.
            part += '%';
            part += digits[c >> 4];
            part += digits[c & 15];
        } else {
            part += (char)c;
        }
    }
    return part;
}

bool UnescapeValuePart(std::string_view part, std::string& text)
{
    std::string bytes;
    bytes.reserve(part.size());
    for (size_t i = 0; i < part.size(); ++i) {
        if (part[i] != '%') {
            bytes += part[i];
            continue;
        }
        // Both digits must lie inside `part`: "%4" fails here, while "%41" gives 4 * 16 + 1 = 65,
        // an 'A'.
        int high = i + 2 < part.size() ? HexDigitValue(part[i + 1]) : -1;
        int low = high >= 0 ? HexDigitValue(part[i + 2]) : -1;
        if (low < 0)
            return false;
        bytes += (char)(high * 16 + low);
        i += 2;
    }
    // Assigned only once the whole part has decoded, so a failure leaves `text` as it was.
    text = std::move(bytes);
    return true;
}

void KeyValueList::Parse(std::string_view text)
{
    pairs.clear();
    // Left in place, the byte-order mark would become part of the first key.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    while (!text.empty()) {
        size_t end = text.find('\n');
        // Without a final '\n', `end` is npos and the rest is the last line. Trim also takes off
        // the '\r' of a CRLF ending.
        std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Empty lines, comments and section headers carry no pair.
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[')
            continue;
        // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c".
        size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        pairs.push_back({ std::string(Trim(line.substr(0, equals))), std::string(Trim(line.substr(equals + 1))) });
    }
}

std::string KeyValueList::Format() const
{
    std::string text;
    for (const auto& pair : pairs) {
        text += pair.key;
        text += '=';
        text += pair.value;
        text += '\n';
    }
    return text;
}

bool KeyValueList::Has(std::string_view key) const
{
    for (const auto& pair : pairs) {
        if (pair.key == key)
            return true;
    }
    return false;
}

std::string KeyValueList::GetText(std::string_view key) const
{
    for (const auto& pair : pairs) {
        if (pair.key == key)
            return pair.value;
    }
    return {};
}

int KeyValueList::GetInt(std::string_view key, int fallback) const
{
    std::string value = GetText(key);
    if (value.empty())
        return fallback;
    char* end = nullptr;
    errno = 0;
    long number = strtol_l(value.c_str(), &end, 10, CLocale());
    // The whole value must be a number: "12.7" or "12 px" gives the fallback, not 12.
    if (end == value.c_str() || end != value.c_str() + value.size())
        return fallback;
    // strtol itself stops at LONG_MIN/LONG_MAX; the 32-bit field takes the nearest limit.
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return (int)number;
}

double KeyValueList::GetNumber(std::string_view key, double fallback) const
{
    std::string value = GetText(key);
    if (value.empty())
        return fallback;
    char* end = nullptr;
    // Exponents are read, so "1e3" gives 1000; strtod also accepts "inf" and "nan", which reach
    // the caller as such.
    double number = strtod_l(value.c_str(), &end, CLocale());
    if (end == value.c_str() || end != value.c_str() + value.size())
        return fallback;
    return number;
}

bool KeyValueList::GetBool(std::string_view key, bool fallback) const
{
    std::string value = GetText(key);
    // Compared byte for byte, so "True" gives the fallback.
    if (value == "true" || value == "1" || value == "yes" || value == "on")
        return true;
    if (value == "false" || value == "0" || value == "no" || value == "off")
        return false;
    return fallback;
}

std::vector<std::string> KeyValueList::GetAll(std::string_view key) const
{
    std::vector<std::string> values;
    for (const auto& pair : pairs) {
        if (pair.key == key)
            values.push_back(pair.value);
    }
    return values;
}

// Compacts the other pairs in place, then inserts the new ones where the key first stood: x, a, y,
// a with two values for "a" becomes x, a, a, y. A new key goes to the end, and an empty `values`
// removes the key.
void KeyValueList::SetAll(std::string_view key, const std::vector<std::string>& values)
{
    size_t place = std::string::npos;
    size_t kept = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].key == key) {
            if (place == std::string::npos)
                place = kept;
            continue;
        }
        // Skips moving a pair onto itself, which could empty its strings.
        if (kept != i)
            pairs[kept] = std::move(pairs[i]);
        ++kept;
    }
    pairs.resize(kept);
    if (place == std::string::npos)
        place = pairs.size();

    std::vector<Pair> added;
    added.reserve(values.size());
    for (const auto& value : values)
        added.push_back({ OneLine(key), OneLine(value) });
    pairs.insert(pairs.begin() + (std::ptrdiff_t)place, std::make_move_iterator(added.begin()),
        std::make_move_iterator(added.end()));
}

void KeyValueList::SetText(std::string_view key, std::string_view value)
{
    SetAll(key, { std::string(value) });
}

void KeyValueList::SetBool(std::string_view key, bool value)
{
    SetText(key, value ? "true" : "false");
}

void KeyValueList::SetNumber(std::string_view key, double value)
{
    SetText(key, FormatNumberG6(value));
}

}
