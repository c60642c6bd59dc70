#include "app/font_atlas_cache.h"

#include "foundation/crc32.h"
#include "foundation/files.h"
#include "platform/folders.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <vector>

// The file, every number in the machine's own byte order (the file never leaves the computer):
//
//   "QMFONTS\n"                  8 bytes
//   key length, key              u32, bytes (FontAtlasKey)
//   texture                      width, height (i32), UV scale, white pixel (2 floats each),
//                                baked-line UVs (4 floats each), texture uses colours (u8),
//                                the two packing ids (i32)
//   packed rectangles            count (u32), each: width, height, x, y (u16), glyph id (u32),
//                                advance, offset x, y (floats), font index (i32, -1 none)
//   fonts                        count (u32), each: the index of its first ImFontConfig and
//                                how many there are (i32, i16), size, scale, ascent, descent
//                                (floats), total surface (i32), fallback, ellipsis and dot
//                                characters (u32), glyph count (u32), each glyph: code point
//                                with its visible (bit 30) and coloured (bit 31) flags (u32),
//                                advance, X0 Y0 X1 Y1, U0 V0 U1 V1 (floats)
//   pixels                       width x height alpha bytes
//   CRC-32                       of everything before it (u32)

namespace qm {

namespace {

constexpr char kMagic[8] = { 'Q', 'M', 'F', 'O', 'N', 'T', 'S', '\n' };
// Bumped whenever the file's layout or what the restore sets changes.
constexpr uint32_t kFormatVersion = 1;
// Larger than any texture a device takes; a file claiming more is damaged.
constexpr int kLargestSide = 1 << 15;
constexpr size_t kLargestFile = 256u << 20;

class Writer {
public:
    template <typename T>
    void Put(T value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void PutBytes(std::string_view data)
    {
        Put((uint32_t)data.size());
        bytes.append(data);
    }
    std::string bytes;
};

// Reads what Writer wrote; once a read runs past the end every later read fails too.
class Reader {
public:
    explicit Reader(std::string_view data)
        : m_data(data)
    {
    }
    template <typename T>
    bool Get(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!m_ok || m_data.size() - m_at < sizeof value)
            return m_ok = false;
        std::memcpy(&value, m_data.data() + m_at, sizeof value);
        m_at += sizeof value;
        return true;
    }
    bool GetView(size_t size, std::string_view& view)
    {
        if (!m_ok || m_data.size() - m_at < size)
            return m_ok = false;
        view = m_data.substr(m_at, size);
        m_at += size;
        return true;
    }
    bool GetBytes(std::string_view& view)
    {
        uint32_t size = 0;
        return Get(size) && GetView(size, view);
    }
    size_t Left() const { return m_data.size() - m_at; }

private:
    std::string_view m_data;
    size_t m_at = 0;
    bool m_ok = true;
};

void PutVec2(Writer& out, ImVec2 v)
{
    out.Put(v.x);
    out.Put(v.y);
}

bool GetVec2(Reader& in, ImVec2& v)
{
    return in.Get(v.x) && in.Get(v.y);
}

bool Finite(ImVec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool InUnitRange(float v)
{
    return v >= 0.0f && v <= 1.0f;
}

int FontIndex(const ImFontAtlas& atlas, const ImFont* font)
{
    for (int i = 0; i < atlas.Fonts.Size; ++i) {
        if (atlas.Fonts[i] == font)
            return i;
    }
    return -1;
}

// The atlas's custom rectangles: what the key holds of them, and with `placed` where the build
// put each one too.
void PutCustomRects(Writer& out, const ImFontAtlas& atlas, bool placed)
{
    out.Put((uint32_t)atlas.CustomRects.Size);
    for (const ImFontAtlasCustomRect& rect : atlas.CustomRects) {
        out.Put(rect.Width);
        out.Put(rect.Height);
        if (placed) {
            out.Put(rect.X);
            out.Put(rect.Y);
        }
        out.Put(rect.GlyphID);
        out.Put(rect.GlyphAdvanceX);
        PutVec2(out, rect.GlyphOffset);
        out.Put((int32_t)FontIndex(atlas, rect.Font));
    }
}

// The identity of the running program's file: another build may build its fonts otherwise
// (another rasteriser, other options) without any input above changing.
void PutProgramIdentity(Writer& out)
{
    std::error_code ec;
    const std::filesystem::path program = platform::ExecutablePath();
    const auto size = program.empty() ? 0 : std::filesystem::file_size(program, ec);
    const auto time = program.empty() ? std::filesystem::file_time_type() : std::filesystem::last_write_time(program, ec);
    out.PutBytes(program.string());
    out.Put((uint64_t)size);
    out.Put((int64_t)time.time_since_epoch().count());
}

struct SavedFont {
    int32_t configIndex = 0;
    int16_t configCount = 0;
    float size = 0, scale = 1, ascent = 0, descent = 0;
    int32_t surface = 0;
    uint32_t fallback = 0, ellipsis = 0, dot = 0;
    std::vector<ImFontGlyph> glyphs;
};

bool ReadGlyph(Reader& in, ImFontGlyph& glyph)
{
    uint32_t packed = 0;
    float values[9];
    if (!in.Get(packed))
        return false;
    for (float& value : values) {
        if (!in.Get(value) || !std::isfinite(value))
            return false;
    }
    const uint32_t codepoint = packed & 0x3FFFFFFFu;
    if (codepoint > IM_UNICODE_CODEPOINT_MAX)
        return false;
    for (int uv = 5; uv < 9; ++uv) {
        if (!InUnitRange(values[uv]))
            return false;
    }
    glyph.Codepoint = codepoint;
    glyph.Visible = (packed >> 30) & 1;
    glyph.Colored = (packed >> 31) & 1;
    glyph.AdvanceX = values[0];
    glyph.X0 = values[1];
    glyph.Y0 = values[2];
    glyph.X1 = values[3];
    glyph.Y1 = values[4];
    glyph.U0 = values[5];
    glyph.V0 = values[6];
    glyph.U1 = values[7];
    glyph.V1 = values[8];
    return true;
}

}

std::string FontAtlasKey(const ImFontAtlas& atlas)
{
    Writer out;
    out.Put(kFormatVersion);
    // The UI library as compiled against and as linked, and the layouts the file copies.
    out.Put((int32_t)IMGUI_VERSION_NUM);
    out.PutBytes(ImGui::GetVersion());
    out.Put((uint32_t)sizeof(ImFontGlyph));
    out.Put((uint32_t)sizeof(ImWchar));
    out.Put((uint32_t)IM_DRAWLIST_TEX_LINES_WIDTH_MAX);
    PutProgramIdentity(out);

    // The atlas's own settings.
    out.Put((int32_t)atlas.Flags);
    out.Put((int32_t)atlas.TexDesiredWidth);
    out.Put((int32_t)atlas.TexGlyphPadding);
    out.Put((uint32_t)atlas.FontBuilderFlags);
    out.Put((uint8_t)(atlas.FontBuilderIO != nullptr));
    out.Put((int32_t)atlas.PackIdMouseCursors);
    out.Put((int32_t)atlas.PackIdLines);
    PutCustomRects(out, atlas, false);

    // Each font as it stands before the build, and each face that goes into it.
    out.Put((uint32_t)atlas.Fonts.Size);
    for (const ImFont* font : atlas.Fonts) {
        out.Put(font->Scale);
        out.Put((uint32_t)font->FallbackChar);
        out.Put((uint32_t)font->EllipsisChar);
        out.Put((uint32_t)font->DotChar);
    }
    out.Put((uint32_t)atlas.ConfigData.Size);
    // Faces that share their bytes (the icons merged into each text font and drawn large, a
    // file used at two sizes) have them summed once.
    std::vector<std::pair<std::string_view, uint32_t>> summed;
    for (const ImFontConfig& config : atlas.ConfigData) {
        const std::string_view data(static_cast<const char*>(config.FontData), config.FontData ? (size_t)config.FontDataSize : 0);
        auto sum = std::find_if(summed.begin(), summed.end(), [&](const auto& entry) {
            return entry.first.data() == data.data() && entry.first.size() == data.size();
        });
        if (sum == summed.end())
            sum = summed.insert(summed.end(), { data, Crc32(data) });
        out.Put((uint64_t)data.size());
        out.Put(sum->second);
        out.Put((int32_t)config.FontNo);
        out.Put(config.SizePixels);
        out.Put((int32_t)config.OversampleH);
        out.Put((int32_t)config.OversampleV);
        out.Put((uint8_t)config.PixelSnapH);
        PutVec2(out, config.GlyphExtraSpacing);
        PutVec2(out, config.GlyphOffset);
        out.Put(config.GlyphMinAdvanceX);
        out.Put(config.GlyphMaxAdvanceX);
        out.Put((uint8_t)config.MergeMode);
        out.Put((uint32_t)config.FontBuilderFlags);
        out.Put(config.RasterizerMultiply);
        out.Put((uint32_t)config.EllipsisChar);
        out.Put((int32_t)FontIndex(atlas, config.DstFont));
        // The glyph ranges by value; none means the library's default ones.
        uint32_t pairs = 0;
        for (const ImWchar* range = config.GlyphRanges; range && range[0]; range += 2)
            ++pairs;
        out.Put(config.GlyphRanges ? pairs : UINT32_MAX);
        for (uint32_t i = 0; i < pairs * 2; ++i)
            out.Put((uint32_t)config.GlyphRanges[i]);
    }
    return std::move(out.bytes);
}

std::string SaveFontAtlas(const ImFontAtlas& atlas, std::string_view key)
{
    if (!atlas.TexReady || !atlas.TexPixelsAlpha8 || atlas.TexWidth <= 0 || atlas.TexHeight <= 0)
        return {};
    Writer out;
    // Room for it all at once: grown step by step, the 2 MB of pixels at its end would be
    // copied into new memory at every doubling.
    size_t glyphs = 0;
    for (const ImFont* font : atlas.Fonts)
        glyphs += (size_t)font->Glyphs.Size;
    out.bytes.reserve(sizeof kMagic + 4 + key.size() + 128 + (size_t)atlas.CustomRects.Size * 32
        + (size_t)atlas.Fonts.Size * 64 + glyphs * 40 + (size_t)atlas.TexWidth * (size_t)atlas.TexHeight + 4);
    out.bytes.append(kMagic, sizeof kMagic);
    out.PutBytes(key);

    out.Put((int32_t)atlas.TexWidth);
    out.Put((int32_t)atlas.TexHeight);
    PutVec2(out, atlas.TexUvScale);
    PutVec2(out, atlas.TexUvWhitePixel);
    for (const ImVec4& uv : atlas.TexUvLines) {
        out.Put(uv.x);
        out.Put(uv.y);
        out.Put(uv.z);
        out.Put(uv.w);
    }
    out.Put((uint8_t)atlas.TexPixelsUseColors);
    out.Put((int32_t)atlas.PackIdMouseCursors);
    out.Put((int32_t)atlas.PackIdLines);

    PutCustomRects(out, atlas, true);

    out.Put((uint32_t)atlas.Fonts.Size);
    for (const ImFont* font : atlas.Fonts) {
        const int32_t configIndex = font->ConfigData ? (int32_t)(font->ConfigData - atlas.ConfigData.Data) : -1;
        out.Put(configIndex);
        out.Put((int16_t)font->ConfigDataCount);
        out.Put(font->FontSize);
        out.Put(font->Scale);
        out.Put(font->Ascent);
        out.Put(font->Descent);
        out.Put((int32_t)font->MetricsTotalSurface);
        out.Put((uint32_t)font->FallbackChar);
        out.Put((uint32_t)font->EllipsisChar);
        out.Put((uint32_t)font->DotChar);
        out.Put((uint32_t)font->Glyphs.Size);
        for (const ImFontGlyph& glyph : font->Glyphs) {
            out.Put((uint32_t)(glyph.Codepoint | (glyph.Visible << 30) | ((uint32_t)glyph.Colored << 31)));
            for (float value : { glyph.AdvanceX, glyph.X0, glyph.Y0, glyph.X1, glyph.Y1, glyph.U0, glyph.V0, glyph.U1, glyph.V1 })
                out.Put(value);
        }
    }

    out.bytes.append(reinterpret_cast<const char*>(atlas.TexPixelsAlpha8), (size_t)atlas.TexWidth * (size_t)atlas.TexHeight);
    out.Put(Crc32(out.bytes));
    return std::move(out.bytes);
}

bool RestoreFontAtlas(ImFontAtlas& atlas, std::string_view file, std::string_view key)
{
    // The whole file is checked before the atlas is touched.
    if (file.size() < sizeof kMagic + sizeof(uint32_t) || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0)
        return false;
    uint32_t storedCrc = 0;
    std::memcpy(&storedCrc, file.data() + file.size() - sizeof storedCrc, sizeof storedCrc);
    file.remove_suffix(sizeof storedCrc);
    if (Crc32(file) != storedCrc)
        return false;
    Reader in(file.substr(sizeof kMagic));
    std::string_view storedKey;
    if (!in.GetBytes(storedKey) || storedKey != key)
        return false;

    int32_t width = 0, height = 0;
    ImVec2 uvScale, whitePixel;
    ImVec4 lines[IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1];
    uint8_t usesColours = 0;
    int32_t packMouseCursors = -1, packLines = -1;
    if (!in.Get(width) || !in.Get(height) || width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
        return false;
    if (!GetVec2(in, uvScale) || !GetVec2(in, whitePixel) || !Finite(uvScale) || !InUnitRange(whitePixel.x) || !InUnitRange(whitePixel.y))
        return false;
    for (ImVec4& uv : lines) {
        if (!in.Get(uv.x) || !in.Get(uv.y) || !in.Get(uv.z) || !in.Get(uv.w))
            return false;
        if (!InUnitRange(uv.x) || !InUnitRange(uv.y) || !InUnitRange(uv.z) || !InUnitRange(uv.w))
            return false;
    }
    if (!in.Get(usesColours) || !in.Get(packMouseCursors) || !in.Get(packLines))
        return false;

    uint32_t rectCount = 0;
    if (!in.Get(rectCount) || rectCount > in.Left())
        return false;
    std::vector<ImFontAtlasCustomRect> rects(rectCount);
    for (ImFontAtlasCustomRect& rect : rects) {
        int32_t fontIndex = -1;
        if (!in.Get(rect.Width) || !in.Get(rect.Height) || !in.Get(rect.X) || !in.Get(rect.Y) || !in.Get(rect.GlyphID)
            || !in.Get(rect.GlyphAdvanceX) || !GetVec2(in, rect.GlyphOffset) || !in.Get(fontIndex))
            return false;
        if (rect.X + rect.Width > width || rect.Y + rect.Height > height || fontIndex < -1 || fontIndex >= atlas.Fonts.Size)
            return false;
        rect.Font = fontIndex < 0 ? nullptr : atlas.Fonts[fontIndex];
    }
    if (packMouseCursors < -1 || packMouseCursors >= (int32_t)rectCount || packLines < -1 || packLines >= (int32_t)rectCount)
        return false;

    uint32_t fontCount = 0;
    if (!in.Get(fontCount) || fontCount != (uint32_t)atlas.Fonts.Size)
        return false;
    std::vector<SavedFont> fonts(fontCount);
    for (uint32_t i = 0; i < fontCount; ++i) {
        SavedFont& font = fonts[i];
        uint32_t glyphCount = 0;
        if (!in.Get(font.configIndex) || !in.Get(font.configCount) || !in.Get(font.size) || !in.Get(font.scale)
            || !in.Get(font.ascent) || !in.Get(font.descent) || !in.Get(font.surface) || !in.Get(font.fallback)
            || !in.Get(font.ellipsis) || !in.Get(font.dot) || !in.Get(glyphCount))
            return false;
        // Each font is made of the faces that were added for it, as the key says they were.
        if (font.configIndex < 0 || font.configIndex >= atlas.ConfigData.Size || font.configCount < 1
            || font.configCount > atlas.ConfigData.Size - font.configIndex
            || atlas.ConfigData[font.configIndex].DstFont != atlas.Fonts[(int)i])
            return false;
        if (!std::isfinite(font.size) || !std::isfinite(font.scale) || !std::isfinite(font.ascent) || !std::isfinite(font.descent))
            return false;
        // The lookup table indexes glyphs by 16 bits, with the last value kept for "none".
        if (glyphCount == 0 || glyphCount >= 0xFFFF || glyphCount > in.Left())
            return false;
        font.glyphs.resize(glyphCount);
        for (ImFontGlyph& glyph : font.glyphs) {
            if (!ReadGlyph(in, glyph))
                return false;
        }
    }
    std::string_view pixels;
    if (!in.GetView((size_t)width * (size_t)height, pixels) || in.Left() != 0)
        return false;

    // Sound: the atlas takes it all, as its build would have set it.
    atlas.ClearTexData();
    atlas.TexWidth = width;
    atlas.TexHeight = height;
    atlas.TexUvScale = uvScale;
    atlas.TexUvWhitePixel = whitePixel;
    for (int i = 0; i <= IM_DRAWLIST_TEX_LINES_WIDTH_MAX; ++i)
        atlas.TexUvLines[i] = lines[i];
    atlas.TexPixelsUseColors = usesColours != 0;
    atlas.PackIdMouseCursors = packMouseCursors;
    atlas.PackIdLines = packLines;
    atlas.CustomRects.resize((int)rects.size());
    for (size_t i = 0; i < rects.size(); ++i)
        atlas.CustomRects[(int)i] = rects[i];
    atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(pixels.size()));
    std::memcpy(atlas.TexPixelsAlpha8, pixels.data(), pixels.size());
    for (uint32_t i = 0; i < fontCount; ++i) {
        SavedFont& saved = fonts[i];
        ImFont* font = atlas.Fonts[(int)i];
        font->ClearOutputData();
        font->FontSize = saved.size;
        font->Scale = saved.scale;
        font->Ascent = saved.ascent;
        font->Descent = saved.descent;
        font->MetricsTotalSurface = saved.surface;
        font->ConfigData = &atlas.ConfigData[saved.configIndex];
        font->ConfigDataCount = saved.configCount;
        font->ContainerAtlas = &atlas;
        font->FallbackChar = (ImWchar)saved.fallback;
        font->EllipsisChar = (ImWchar)saved.ellipsis;
        font->DotChar = (ImWchar)saved.dot;
        font->Glyphs.resize((int)saved.glyphs.size());
        std::memcpy(font->Glyphs.Data, saved.glyphs.data(), saved.glyphs.size() * sizeof(ImFontGlyph));
        font->BuildLookupTable();
    }
    atlas.TexReady = true;
    return true;
}

FontAtlasSource BuildFontAtlasCached(ImFontAtlas& atlas, const std::filesystem::path& cacheFile, std::string& toSave)
{
    toSave.clear();
    const std::string key = FontAtlasKey(atlas);
    {
        // Mapped rather than read into fresh memory: the pixels are copied once, into the atlas.
        // A file far larger than any atlas isn't read at all. The cache file is only ever
        // replaced whole (WriteFileAtomic), never rewritten in place.
        MappedFile file;
        if (!cacheFile.empty() && file.Open(cacheFile, kLargestFile) && RestoreFontAtlas(atlas, file.Bytes(), key))
            return FontAtlasSource::Cache;
    }
    if (atlas.Build())
        toSave = SaveFontAtlas(atlas, key);
    return FontAtlasSource::Built;
}

}
