#pragma once
// Finding font files on the computer: the user interface's own faces, and the file and face of
// any family that a layout names, in bold or italic. The installed faces come from fontconfig,
// listed once per run; the families that reports name most often (Arial, Times New Roman,
// Calibri, ...) resolve to metric-compatible faces when the family itself isn't installed, so a
// report keeps its line breaks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

/// One installed face.
struct RegisteredFont {
    std::string name;   // the face's name, lower case: the family, then its style words other
                        // than the regular ones ("liberation sans bold italic", "dejavu sans")
    std::string path;   // full path of the font file (UTF-8)
    int index = 0;      // the face's position inside the file (0 for a single-face file)
};

/// The result of a lookup.
struct FontFile {
    std::string path;   // the font file, empty when nothing was found
    int index = 0;      // the face index within the file
    bool exact = false; // the file is the asked-for style
};

/// The installed faces, built on the first call (thread-safe) and kept for the run: one entry
/// for each family name of each TrueType or OpenType face that fontconfig knows, in the order of
/// their paths.
[[nodiscard]] const std::vector<RegisteredFont>& RegisteredFonts();

/// The path of the first of `names` that exists. A name that begins with "/" is a path; any
/// other is the file name of an installed font ("DejaVuSans.ttf"), found among the files of the
/// registered fonts. Empty when none exists.
[[nodiscard]] std::string FirstFontFile(const std::vector<std::string>& names);
/// The same over a given list of registered fonts.
[[nodiscard]] std::string FirstFontFileIn(const std::vector<RegisteredFont>& fonts,
    const std::vector<std::string>& names);

/// The user interface's font file, bold or regular; a bold face that can't be found gives the
/// regular one. Empty when neither is installed.
[[nodiscard]] std::string UiFontFile(bool bold);
/// The monospaced font file for code text; empty when none is installed.
[[nodiscard]] std::string CodeFontFile();

/// The file and face of `family` (UTF-8, any case) in the asked-for style: an installed face of
/// that family, else the metric-compatible stand-in of the fallback table. Empty when neither
/// exists; an empty family gives an empty result without listing the fonts.
[[nodiscard]] FontFile FindFontFile(std::string_view family, bool bold, bool italic);
/// The same over a given list of registered fonts.
[[nodiscard]] FontFile FindFontFileIn(const std::vector<RegisteredFont>& fonts,
    std::string_view family, bool bold, bool italic);

/// The installed face that fontconfig would draw `codePoint` with when a report's font lacks
/// it: the first face, in fontconfig's order of preference for sans-serif text, whose character
/// set holds it (TrueType or CFF outlines only, the kinds the page renderer reads). Empty when
/// none holds it. The faces and their character sets are listed once per run; any thread.
[[nodiscard]] FontFile FindFallbackFontFile(uint32_t codePoint);

/// One row of the fallback table: a family and the faces that stand in for its four styles,
/// each a registered font's name.
struct FontFallback {
    const char* family;
    const char* regular;
    const char* bold;
    const char* italic;
    const char* boldItalic;
};
/// The fallback table, in order.
[[nodiscard]] const std::vector<FontFallback>& FontFallbacks();

/// A registered font's name from a family and a style as fontconfig gives them: both lower
/// case, joined by a blank, with the style words that mean the regular face left out ("Book",
/// "Regular", "Normal", "Roman") and "Oblique" read as "italic".
[[nodiscard]] std::string RegisteredFontName(std::string_view family, std::string_view style);

}
