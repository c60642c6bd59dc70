#pragma once
// The font library: page::Metrics over the TrueType and OpenType files of the installed fonts,
// read with stb_truetype, and the advance widths and glyph bitmaps the page renderer draws
// with, so that printed pages use the very widths that layout measured. Fonts are loaded on
// first request and kept, each with its caches, for the library's life.
//
// A library is used by one thread only: its lookups fill caches. The UI thread has one
// (PageFonts), and each output or e-mail job makes its own.

#include "foundation/files.h"
#include "page/metrics.h"

#include <cstdint>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct stbtt_fontinfo;

namespace qm::render {

/// One glyph drawn at one size: coverage bytes, rows top to bottom, each exactly `width` bytes.
struct GlyphBitmap {
    int width = 0;                 // pixels; 0 for a glyph that draws nothing
    int height = 0;                // pixels
    int left = 0;                  // pixels from the pen position to the bitmap's left edge
    int top = 0;                   // pixels from the baseline to the top row; negative above it
    std::vector<uint8_t> coverage; // width x height values 0-255
};

class FontLibrary : public page::Metrics {
public:
    /// One loaded font.
    struct Font {
        Font();
        ~Font();
        Font(const Font&) = delete;
        Font& operator=(const Font&) = delete;

        std::string name;                 // family as asked, " Bold", " Italic", " (path)"
        MappedFile file;                  // the whole font file, mapped
        std::span<const uint8_t> bytes;   // its bytes
        int faceIndex = 0;                // face within a collection file
        std::unique_ptr<stbtt_fontinfo> info; // stb_truetype's tables over `bytes`
        float scale = 0;                  // 1 / units per em
        int ascent = 0;                   // font units, from hhea
        int descent = 0;                  // font units, negative below the baseline
        int lineGap = 0;                  // font units
        bool embolden = false;            // bold was asked and the file isn't a bold face
        std::unordered_map<uint32_t, float> advances;      // code point -> advance in ems
        std::array<float, 128> asciiAdvances;              // the same for ASCII; -1 not yet read
        std::unordered_map<uint64_t, GlyphBitmap> glyphs;  // glyph key -> bitmap
    };

    FontLibrary();
    ~FontLibrary() override;
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // Pictures registered for the report being laid out (CollectReportPictures fills them).
    std::unordered_map<std::string, std::pair<float, float>> pictureSizes;   // key -> width, height
    std::unordered_map<std::string, std::pair<float, float>> pictureOffsets; // key -> x, y

    int FindFont(std::string_view family, bool bold, bool italic) override;
    float MeasureText(int font, const char* text, size_t length) override;
    using page::Metrics::MeasureText;
    float LineHeight(int font) override;
    float Ascent(int font) override;
    bool PictureSize(std::string_view key, float& width, float& height) override;
    void PictureOffset(std::string_view key, float& x, float& y) override;
    void FontAdded(int font) override {}

    /// The advance width of one code point in ems. A character the font lacks is measured in
    /// the fallback face fontconfig gives for it, as it is drawn; one no face has, by the
    /// missing glyph.
    float Advance(int font, uint32_t codePoint);
    /// The bitmap of one code point at `pixelSize` pixels per em with the pen at a horizontal
    /// position whose fractional part is `penFraction` (0 to 1, in quarter-pixel steps). A
    /// character the font lacks is drawn from its fallback face (an emoji from a symbol face),
    /// at the same size; one no face has draws nothing. The reference stays valid for the
    /// library's life.
    const GlyphBitmap& Glyph(int font, uint32_t codePoint, float pixelSize, float penFraction);

    /// The loaded fonts, in load order: a font's index is its position.
    const std::vector<std::unique_ptr<Font>>& Fonts() const { return fonts; }
    /// The number of font files read so far (one per key that loaded).
    int FilesRead() const { return filesRead; }

    /// The key of the font-index map for a family and style: the family in ASCII lower case,
    /// then "|b" or "|", then "i" when italic.
    [[nodiscard]] static std::string FontKey(std::string_view family, bool bold, bool italic);
    /// The key of a cached glyph: the code point in the upper 32 bits, the pixel size in 1/64
    /// pixel (its low 20 bits) above two bits of quarter-pixel phase.
    [[nodiscard]] static uint64_t GlyphKey(uint32_t codePoint, float pixelSize, float penFraction);
    /// The face's start in a font file by stb_truetype's rule for a face index, checked
    /// against the file's size and table directory; -1 when the file or the index isn't usable.
    [[nodiscard]] static int FaceOffset(std::span<const uint8_t> bytes, int faceIndex);
    /// Reads a font file whole into `bytes` in one read; false (and `bytes` empty) when the
    /// path is empty or the file can't be read or is empty.
    static bool ReadFontFile(const std::string& path, std::vector<uint8_t>& bytes);
    /// Maps a font file whole into `font` (its file and bytes) instead: the pages are the
    /// system's cached ones, shared by every library that maps the file. False (and nothing
    /// mapped) as ReadFontFile.
    static bool MapFontFile(const std::string& path, Font& font);

protected:
    /// Loads one font and gives its index, or -1; called by FindFont only.
    int LoadFont(std::string_view family, bool bold, bool italic);
    /// The font that an index means: below 0 or past the loaded fonts means font 0. Null when
    /// no font could be loaded at all (after trying Arial once).
    Font* FontAt(int font);
    /// The fallback face for a character that `record` lacks, and its glyph in that face; null
    /// (and the glyph 0) when the record has it or no installed face has it.
    Font* FallbackFor(const Font& record, uint32_t codePoint, int& glyph);

private:
    std::vector<std::unique_ptr<Font>> fonts;
    std::unordered_map<std::string, int> fontIndexByKey;
    int filesRead = 0;
    GlyphBitmap emptyGlyph; // given back when no font can be loaded
    // Faces read for characters the fonts lack, by file and face; apart from `fonts`, so font
    // indices and screen fonts stay those of the report's own fonts.
    std::vector<std::unique_ptr<Font>> fallbackFonts;
    std::unordered_map<std::string, Font*> fallbackByFile;
    std::unordered_map<uint32_t, Font*> fallbackByCodePoint; // null: no face has it
};

/// The code points of UTF-8 text, decoded leniently: a 110xxxxx, 1110xxxx or 11110xxx byte
/// starts a sequence of 2, 3 or 4 bytes whose followers are taken as they come; a sequence cut
/// off by the end, and any other byte, is one code point of the byte's own value. Calls
/// `visit(codePoint)` for each.
template<typename Visit>
void ForEachCodePoint(const char* text, size_t length, Visit&& visit)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        unsigned char lead = bytes[i];
        size_t count = 1;
        uint32_t codePoint = lead;
        if ((lead & 0xE0) == 0xC0) {
            count = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            count = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            count = 4;
            codePoint = lead & 0x07;
        }
        if (count > 1 && i + count > length) {
            // Cut off by the end: the lead byte alone, then its followers one by one.
            visit(uint32_t(lead));
            ++i;
            continue;
        }
        for (size_t k = 1; k < count; ++k)
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3F);
        visit(codePoint);
        i += count;
    }
}

}
