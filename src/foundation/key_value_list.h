#pragma once
// The key=value text of settings.ini: an ordered list of byte-text pairs with typed getters and
// setters. Numbers are read and written in the C locale whatever the process's locale is.
// Pure logic: no files, no ImGui, no qm::App.

#include <string>
#include <string_view>
#include <vector>

namespace qm {

class KeyValueList {
public:
    struct Pair {
        std::string key;
        std::string value;
        bool operator==(const Pair&) const = default;
    };

    /// The pairs in file order. Keys compare byte for byte; a key may repeat; an empty key is
    /// allowed. Bytes are kept as they are (nothing is converted).
    std::vector<Pair> pairs;

    /// Replaces the list with the pairs of `text`: an optional UTF-8 byte-order mark is skipped,
    /// lines are cut at line feeds and trimmed of blanks, tabs, CR and LF; empty lines, lines
    /// starting with "#", ";" or "[" and lines without "=" are skipped. Key and value are the
    /// trimmed parts around the first "=".
    void Parse(std::string_view text);
    /// Every pair as key, "=", value and a line feed, in list order.
    [[nodiscard]] std::string Format() const;

    /// True when some pair has exactly this key.
    [[nodiscard]] bool Has(std::string_view key) const;
    /// The value of the first pair with `key`; empty when there is none.
    [[nodiscard]] std::string GetText(std::string_view key) const;
    /// The first value when the whole of it is a base-10 whole number (as strtol reads it);
    /// beyond the 32-bit range it is taken as the nearest limit. Otherwise `fallback`.
    [[nodiscard]] int GetInt(std::string_view key, int fallback) const;
    /// The first value when the whole of it is a number as strtod reads it in the C locale
    /// ("inf" and "nan" included). Otherwise `fallback`.
    [[nodiscard]] double GetNumber(std::string_view key, double fallback) const;
    /// The first value when it is exactly "true", "1", "yes", "on" (true) or "false", "0",
    /// "no", "off" (false). Otherwise `fallback`.
    [[nodiscard]] bool GetBool(std::string_view key, bool fallback) const;
    /// The values of every pair with `key`, in list order.
    [[nodiscard]] std::vector<std::string> GetAll(std::string_view key) const;

    /// Removes every pair of `key` and puts one pair per text where the first one stood, or at
    /// the end when the key wasn't there. No texts removes the key. Line breaks in a text are
    /// written as blanks, since a value is one line of the file.
    void SetAll(std::string_view key, const std::vector<std::string>& values);
    void SetText(std::string_view key, std::string_view value);
    void SetBool(std::string_view key, bool value);
    /// Writes the value as "%.6g" prints it in the C locale.
    void SetNumber(std::string_view key, double value);
};

/// "%.6g" of `value` in the C locale, whatever the process's locale is.
[[nodiscard]] std::string FormatNumberG6(double value);

/// `text` as a part of a value that reads back byte for byte wherever it stands in the line:
/// "%", "=", control bytes (line breaks and tabs among them) and a blank at either end are
/// written as "%" and two upper-case hex digits; every other byte stays as it is.
[[nodiscard]] std::string EscapeValuePart(std::string_view text);

/// The text that EscapeValuePart wrote. Hex digits may be of either case. False, with `text`
/// left as it was, when a "%" isn't followed by two hex digits.
[[nodiscard]] bool UnescapeValuePart(std::string_view part, std::string& text);

}
