#include "page/font_library.h"

#include "platform/font_files.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

// stb_truetype's functions are private to this file: the UI library carries its own copy.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

// How a font is found and measured:
//
//   FindFont(family, bold, italic)
//   | key "family|bi" in the font-index map?      return it (also a remembered -1)
//   | LoadFont()
//   |   platform::FindFontFile(family)           else FindFontFile("Arial"), else UiFontFile()
//   |   read the whole file                      an empty or unreadable one counts as not found
//   |   FaceOffset(), stbtt_InitFont()           -1 when the file isn't a usable font
//   |   hhea ascent, descent, line gap; 1 / units per em
//   | -1 while another font is loaded means font 0
//
//   MeasureText -> Advance per code point (cached per font)   no kerning, no shaping
//   Glyph       -> bitmap per code point, size in 1/64 px and quarter-pixel phase (cached)
//
// Every font index goes through FontAt: an index outside the loaded fonts means font 0, and a
// library with no font at all tries Arial once, after which the no-font rule holds (half an em
// per byte, line height 1.15, ascent 0.9).

namespace qm::render {

namespace {

constexpr int kMaxGlyphSide = 4096;

uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
}

uint16_t ReadU16(std::span<const uint8_t> bytes, size_t at)
{
    return uint16_t((bytes[at] << 8) | bytes[at + 1]);
}

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The table directory at `offset` lies inside the file, and so does every table it lists:
// stb_truetype reads offsets from the file without checking them against its size.
bool TablesInside(std::span<const uint8_t> bytes, size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 12)
        return false;
    size_t tables = ReadU16(bytes, offset + 4);
    if ((bytes.size() - offset - 12) / 16 < tables)
        return false;
    for (size_t t = 0; t < tables; ++t) {
        size_t entry = offset + 12 + 16 * t;
        uint64_t start = ReadU32(bytes, entry + 8);
        uint64_t length = ReadU32(bytes, entry + 12);
        if (start + length > bytes.size())
            return false;
    }
    return true;
}

}

FontLibrary::Font::Font()
{
    asciiAdvances.fill(-1.0f);
}
FontLibrary::Font::~Font() = default;

FontLibrary::FontLibrary() = default;
FontLibrary::~FontLibrary() = default;

std::string FontLibrary::FontKey(std::string_view family, bool bold, bool italic)
{
    std::string key = LowerAscii(family);
    key += bold ? "|b" : "|";
    if (italic)
        key += 'i';
    return key;
}

uint64_t FontLibrary::GlyphKey(uint32_t codePoint, float pixelSize, float penFraction)
{
    float phaseValue = penFraction * 4.0f;
    int phase = std::isfinite(phaseValue) ? int(std::clamp(phaseValue, 0.0f, 3.0f)) : 0;
    double size64 = double(pixelSize) * 64.0;
    if (!std::isfinite(size64))
        size64 = 0;
    // Kept within a range lround can take; only the low 20 bits go into the key.
    size64 = std::clamp(size64, -1e15, 1e15);
    uint64_t size = uint64_t(std::llround(size64)) & 0xFFFFF;
    return (uint64_t(codePoint) << 32) | (size << 2) | uint64_t(phase);
}

bool FontLibrary::ReadFontFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (path.empty())
        return false;
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    // One read of the whole file: fonts are megabytes, and a stream iterator takes them a
    // byte at a time.
    const std::streamoff size = in.tellg();
    if (size <= 0 || !in.seekg(0))
        return false;
    bytes.resize(size_t(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        bytes.clear();
    return !bytes.empty();
}

bool FontLibrary::MapFontFile(const std::string& path, Font& font)
{
    font.bytes = {};
    if (path.empty() || !font.file.Open(std::filesystem::u8path(path)))
        return false;
    const std::string_view mapped = font.file.Bytes();
    font.bytes = { reinterpret_cast<const uint8_t*>(mapped.data()), mapped.size() };
    return true;
}

int FontLibrary::FaceOffset(std::span<const uint8_t> bytes, int faceIndex)
{
    if (bytes.size() < 12 || faceIndex < 0)
        return -1;
    // A collection's header holds its face count and one offset per face.
    if (bytes[0] == 't' && bytes[1] == 't' && bytes[2] == 'c' && bytes[3] == 'f') {
        uint32_t version = ReadU32(bytes, 4);
        if (version != 0x00010000 && version != 0x00020000)
            return -1;
        uint32_t count = ReadU32(bytes, 8);
        if (uint32_t(faceIndex) >= count || (bytes.size() - 12) / 4 <= size_t(faceIndex))
            return -1;
    }
    int offset = stbtt_GetFontOffsetForIndex(bytes.data(), faceIndex);
    if (offset < 0 || !TablesInside(bytes, size_t(offset)))
        return -1;
    return offset;
}

int FontLibrary::FindFont(std::string_view family, bool bold, bool italic)
{
    std::string key = FontKey(family, bold, italic);
    if (auto found = fontIndexByKey.find(key); found != fontIndexByKey.end())
        return found->second;
    int index = LoadFont(family, bold, italic);
    if (index < 0 && !fonts.empty())
        index = 0;
    // Remembered also when nothing loaded, so a missing family is looked for once.
    fontIndexByKey.emplace(std::move(key), index);
    return index;
}

int FontLibrary::LoadFont(std::string_view family, bool bold, bool italic)
{
    auto font = std::make_unique<Font>();

    // 1-4. The family, then Arial's stand-in in the same style, then the interface's font.
    platform::FontFile file = platform::FindFontFile(family, bold, italic);
    if (!FontLibrary::MapFontFile(file.path, *font)) {
        file = platform::FindFontFile("Arial", bold, italic);
        if (!FontLibrary::MapFontFile(file.path, *font)) {
            file = {};
            file.path = platform::UiFontFile(bold);
            if (!FontLibrary::MapFontFile(file.path, *font))
                return -1;
        }
    }
    ++filesRead;

    // 5-6. The face and its metrics.
    int offset = FaceOffset(font->bytes, file.index);
    if (offset < 0)
        return -1;
    font->info = std::make_unique<stbtt_fontinfo>();
    if (!stbtt_InitFont(font->info.get(), font->bytes.data(), offset))
        return -1;
    font->faceIndex = file.index;
    stbtt_GetFontVMetrics(font->info.get(), &font->ascent, &font->descent, &font->lineGap);
    font->scale = stbtt_ScaleForMappingEmToPixels(font->info.get(), 1.0f);
    if (!std::isfinite(font->scale) || font->scale <= 0)
        return -1;

    // 7. "Family Bold Italic (path)".
    font->name = std::string(family);
    if (bold)
        font->name += " Bold";
    if (italic)
        font->name += " Italic";
    font->name += " (" + file.path + ")";

    // 8. A regular face asked for bold is thickened when drawn.
    std::string lowerPath = LowerAscii(file.path);
    font->embolden = bold && !file.exact && lowerPath.find("bd") == std::string::npos
        && lowerPath.find("bold") == std::string::npos;

    // 9. Its index is its place in the list.
    fonts.push_back(std::move(font));
    int index = int(fonts.size()) - 1;
    FontAdded(index);
    return index;
}

FontLibrary::Font* FontLibrary::FontAt(int font)
{
    if (fonts.empty() && FindFont("Arial", false, false) < 0)
        return nullptr;
    if (fonts.empty())
        return nullptr;
    if (font < 0 || size_t(font) >= fonts.size())
        font = 0;
    return fonts[size_t(font)].get();
}

float FontLibrary::MeasureText(int font, const char* text, size_t length)
{
    Font* record = FontAt(font);
    if (!record)
        return float(length) * 0.5f;
    if (length == 0 || !text)
        return 0.0f;
    // The page view measures every word of the report each time it lays it out: ASCII, most
    // of any text, is read from a table without a lookup.
    float width = 0;
    size_t ascii = 0;
    while (ascii < length && static_cast<unsigned char>(text[ascii]) < 0x80) {
        float& advance = record->asciiAdvances[static_cast<unsigned char>(text[ascii])];
        if (advance < 0)
            advance = Advance(font, static_cast<unsigned char>(text[ascii]));
        width += advance;
        ++ascii;
    }
    if (ascii < length)
        ForEachCodePoint(text + ascii, length - ascii, [&](uint32_t codePoint) { width += Advance(font, codePoint); });
    return width;
}

float FontLibrary::LineHeight(int font)
{
    Font* record = FontAt(font);
    if (!record)
        return 1.15f;
    return float(record->ascent - record->descent + record->lineGap) * record->scale;
}

float FontLibrary::Ascent(int font)
{
    Font* record = FontAt(font);
    if (!record)
        return 0.9f;
    return float(record->ascent) * record->scale;
}

float FontLibrary::Advance(int font, uint32_t codePoint)
{
    Font* record = FontAt(font);
    if (!record)
        return 0.5f;
    if (auto found = record->advances.find(codePoint); found != record->advances.end())
        return found->second;
    // Code points beyond Unicode are simply missing characters.
    int glyph = codePoint <= 0x10FFFF ? stbtt_FindGlyphIndex(record->info.get(), int(codePoint)) : 0;
    const Font* face = record;
    if (glyph == 0) {
        int fallbackGlyph = 0;
        if (Font* fallback = FallbackFor(*record, codePoint, fallbackGlyph)) {
            face = fallback;
            glyph = fallbackGlyph;
        }
    }
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(face->info.get(), glyph, &advance, &bearing);
    float width = float(advance) * face->scale;
    record->advances.emplace(codePoint, width);
    return width;
}

const GlyphBitmap& FontLibrary::Glyph(int font, uint32_t codePoint, float pixelSize, float penFraction)
{
    Font* record = FontAt(font);
    if (!record)
        return emptyGlyph;
    uint64_t key = GlyphKey(codePoint, pixelSize, penFraction);
    if (auto found = record->glyphs.find(key); found != record->glyphs.end())
        return found->second;
    GlyphBitmap& bitmap = record->glyphs[key];

    // 4. A missing character, or a size that draws nothing.
    int glyph = codePoint <= 0x10FFFF ? stbtt_FindGlyphIndex(record->info.get(), int(codePoint)) : 0;
    if (glyph == 0) {
        // Drawn from the face that has it, at the same size in pixels per em.
        if (Font* fallback = FallbackFor(*record, codePoint, glyph))
            record = fallback;
    }
    float scale = pixelSize * record->scale;
    if (glyph == 0 || !std::isfinite(scale) || !(scale > 0))
        return bitmap;

    // 5. The box at that scale and phase; nothing for an empty outline or a glyph too large.
    // A scale so large that the glyph's corners don't fit an int is refused first: stb_truetype
    // converts them without a check.
    int unitsX0 = 0, unitsY0 = 0, unitsX1 = 0, unitsY1 = 0;
    if (!stbtt_GetGlyphBox(record->info.get(), glyph, &unitsX0, &unitsY0, &unitsX1, &unitsY1))
        return bitmap;
    double reach = std::max({ std::abs(unitsX0), std::abs(unitsY0), std::abs(unitsX1), std::abs(unitsY1) });
    if (reach * double(scale) > 1e8)
        return bitmap;
    int phase = int(key & 3);
    float shift = float(phase) * 0.25f;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBoxSubpixel(record->info.get(), glyph, scale, scale, shift, 0.0f, &x0, &y0, &x1, &y1);
    long width = long(x1) - long(x0), height = long(y1) - long(y0);
    if (width < 1 || height < 1 || width >= kMaxGlyphSide || height >= kMaxGlyphSide)
        return bitmap;

    // 6. The outline rasterised: curves flattened to 0.35 pixel.
    bitmap.width = int(width);
    bitmap.height = int(height);
    bitmap.left = x0;
    bitmap.top = y0;
    bitmap.coverage.assign(size_t(width) * size_t(height), 0);
    stbtt_MakeGlyphBitmapSubpixel(record->info.get(), bitmap.coverage.data(), bitmap.width, bitmap.height,
        bitmap.width, scale, scale, shift, 0.0f, glyph);
    return bitmap;
}

FontLibrary::Font* FontLibrary::FallbackFor(const Font& record, uint32_t codePoint, int& glyph)
{
    glyph = 0;
    // Control characters and code points beyond Unicode have no face to come from.
    if (codePoint < 0x20 || codePoint > 0x10FFFF)
        return nullptr;
    Font* fallback = nullptr;
    if (auto found = fallbackByCodePoint.find(codePoint); found != fallbackByCodePoint.end()) {
        fallback = found->second;
    } else {
        platform::FontFile file = platform::FindFallbackFontFile(codePoint);
        if (!file.path.empty()) {
            std::string key = file.path + "#" + std::to_string(file.index);
            if (auto known = fallbackByFile.find(key); known != fallbackByFile.end()) {
                fallback = known->second;
            } else {
                auto face = std::make_unique<Font>();
                int offset = -1;
                if (FontLibrary::MapFontFile(file.path, *face))
                    offset = FaceOffset(face->bytes, file.index);
                face->info = std::make_unique<stbtt_fontinfo>();
                if (offset >= 0 && stbtt_InitFont(face->info.get(), face->bytes.data(), offset)) {
                    face->faceIndex = file.index;
                    stbtt_GetFontVMetrics(face->info.get(), &face->ascent, &face->descent, &face->lineGap);
                    face->scale = stbtt_ScaleForMappingEmToPixels(face->info.get(), 1.0f);
                    face->name = "fallback (" + file.path + ")";
                    if (std::isfinite(face->scale) && face->scale > 0) {
                        fallback = face.get();
                        fallbackFonts.push_back(std::move(face));
                    }
                }
                // A face that can't be read is not read again for another character.
                fallbackByFile.emplace(std::move(key), fallback);
            }
        }
        fallbackByCodePoint.emplace(codePoint, fallback);
    }
    if (!fallback || fallback == &record)
        return nullptr;
    glyph = stbtt_FindGlyphIndex(fallback->info.get(), int(codePoint));
    return glyph != 0 ? fallback : nullptr;
}

bool FontLibrary::PictureSize(std::string_view key, float& width, float& height)
{
    if (auto found = pictureSizes.find(std::string(key)); found != pictureSizes.end()) {
        width = found->second.first;
        height = found->second.second;
        return true;
    }
    // The school's own pictures exist only when registered for this report.
    auto startsWith = [&](std::string_view prefix) { return key.substr(0, prefix.size()) == prefix; };
    if (key == "logo" || key == "portrait" || key == "classphoto" || startsWith("image:") || startsWith("signature:"))
        return false;
    // The built-in placeholder pictures.
    width = 256;
    height = 256;
    return true;
}

void FontLibrary::PictureOffset(std::string_view key, float& x, float& y)
{
    x = 0;
    y = 0;
    if (auto found = pictureOffsets.find(std::string(key)); found != pictureOffsets.end()) {
        x = found->second.first;
        y = found->second.second;
    }
}

}
