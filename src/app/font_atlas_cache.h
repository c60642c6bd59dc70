#pragma once
// The built UI font atlas kept on the disk between runs, so that a start after the first takes
// the glyph tables and the atlas's pixels from one file instead of rasterising every font again.
//
// The file holds a key (everything the atlas's build depends on: the UI library's version, the
// atlas's own settings, each font's size, options and glyph ranges, a CRC-32 of each font's bytes,
// and the program file's size and time) and what the build made (the texture's alpha pixels, every
// font's glyphs and metrics, the packed rectangles), with a CRC-32 over the whole file. A file
// whose key differs, that is cut short or damaged, or whose contents don't fit the atlas is
// ignored, and the atlas is built as it would have been without it.

#include <filesystem>
#include <string>
#include <string_view>

struct ImFontAtlas;

namespace qm {

/// The key of an atlas whose fonts have been added but not yet built: a text that changes with
/// anything that would change what Build() makes of them.
[[nodiscard]] std::string FontAtlasKey(const ImFontAtlas& atlas);

/// The cache file's bytes for a built atlas under `key`.
[[nodiscard]] std::string SaveFontAtlas(const ImFontAtlas& atlas, std::string_view key);

/// Fills the fonts of `atlas` (added, not yet built) and its texture from `file` when the file is
/// whole, sound, and made under `key`; the atlas is then as Build() would have left it, with its
/// fonts' data kept so that a later Build() works as ever. False otherwise, with the atlas as it
/// was (not built).
[[nodiscard]] bool RestoreFontAtlas(ImFontAtlas& atlas, std::string_view file, std::string_view key);

/// How an atlas came to be built.
enum class FontAtlasSource {
    Cache, // read back from the cache file
    Built, // built afresh (no file, another key, or a damaged one); `toSave` holds its new file
};

/// Builds `atlas` (fonts added, not yet built) from `cacheFile` when it holds this atlas, and
/// otherwise with Build(), leaving the bytes for a new cache file in `toSave` (empty when the
/// build failed). Writes nothing: the caller saves `toSave` when the disk is less in the way.
FontAtlasSource BuildFontAtlasCached(ImFontAtlas& atlas, const std::filesystem::path& cacheFile, std::string& toSave);

}
