#pragma once
// What page layout asks of the fonts and pictures it measures with: a font index for a family
// and style, a text's width, a font's line height and ascent, and a picture's size and offset.
// Layout never opens a font file itself; render::FontLibrary answers over TrueType files.
// Pure interface: no ImGui, no qm::App.

#include <cstddef>
#include <string_view>

namespace qm::page {

/// The text-measuring interface of page layout. Widths and heights of text are in ems
/// (multiples of the font size); picture sizes are in the picture's own pixels. An object is
/// used by one thread at a time: its lookups may fill caches.
class Metrics {
public:
    virtual ~Metrics() = default;

    /// The index of a loaded font of `family` (UTF-8, any ASCII case) in the asked style; -1
    /// only when no font at all can be loaded.
    virtual int FindFont(std::string_view family, bool bold, bool italic) = 0;
    /// The width of `length` bytes of UTF-8 text at `text` in font `font`, in ems.
    virtual float MeasureText(int font, const char* text, size_t length) = 0;
    /// Ascent - descent + line gap of font `font`, in ems.
    virtual float LineHeight(int font) = 0;
    /// The ascent of font `font`, in ems.
    virtual float Ascent(int font) = 0;
    /// The size registered for picture `key`; false when no size is known.
    virtual bool PictureSize(std::string_view key, float& width, float& height) = 0;
    /// The offset registered for picture `key`; 0, 0 when none is.
    virtual void PictureOffset(std::string_view key, float& x, float& y) = 0;
    /// Told after font `font` was loaded.
    virtual void FontAdded(int font) {}

    /// The width of a whole text.
    float MeasureText(int font, std::string_view text) { return MeasureText(font, text.data(), text.size()); }
};

}
