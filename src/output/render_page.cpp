// The page rasteriser: every shape is a loop over the pixels its bounding box can touch,
// bounded by the clip rectangle, each pixel blended by its coverage.
#include "output/render_page.h"

#include "page/font_library.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::render {

namespace {

float Clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// Whole numbers saturated far outside any bitmap, so that a wild coordinate can't overflow.
int Saturate(float whole)
{
    if (!(whole > -2.0e9f))
        return -2000000000;
    if (whole > 2.0e9f)
        return 2000000000;
    return static_cast<int>(whole);
}

int Floor(float value)
{
    return Saturate(std::floor(value));
}

int Ceil(float value)
{
    return Saturate(std::ceil(value));
}

// Rounds to the nearest whole number, halves away from zero; saturates far outside int.
int Round(float value)
{
    return Saturate(std::round(value));
}

// Loop bounds of a float range [low, high) of pixels within [clipLow, clipHigh).
int StartOf(float low, int clipLow)
{
    if (!(low > static_cast<float>(clipLow)))
        return clipLow;
    return Floor(low);
}

int EndOf(float high, int clipHigh)
{
    if (!(high < static_cast<float>(clipHigh)))
        return clipHigh;
    return Ceil(high);
}

}

namespace {

// One pixel blended towards a colour at coverage t (0 < t <= 1): the arithmetic of every blend.
inline void BlendBytes(uint8_t* pixel, const int channels[3], float t)
{
    for (int c = 0; c < 3; ++c) {
        float old = pixel[c];
        pixel[c] = static_cast<uint8_t>(static_cast<int>((channels[c] - old) * t + old + 0.5f));
    }
}

// The pixel's bytes; the pixel lies inside the clip.
inline uint8_t* PixelAt(Raster& raster, int x, int y)
{
    return &raster.bitmap->pixels[(static_cast<size_t>(y - raster.top) * raster.bitmap->width + x) * 3];
}

}

void BlendPixel(Raster& raster, int x, int y, uint32_t colour, float coverage)
{
    if (!(coverage > 0) || x < raster.x0 || x >= raster.x1 || y < raster.y0 || y >= raster.y1)
        return;
    float t = std::min(coverage, 1.0f);
    const int channels[3] = { int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF) };
    BlendBytes(PixelAt(raster, x, y), channels, t);
}

namespace {

// The columns below which FillRect blends pixel by pixel: a table costs 768 blends to make.
constexpr int kShortRun = 48;

// What BlendPixel makes of each old value of each channel at one coverage, for a run of pixels
// that all take that coverage; remade only when the coverage changes.
struct BlendTable {
    float coverage = -1;
    uint8_t channel[3][256];

    void Make(uint32_t colour, float t)
    {
        coverage = t;
        const int channels[3] = { int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF) };
        for (int c = 0; c < 3; ++c) {
            for (int value = 0; value < 256; ++value) {
                // BlendPixel's own arithmetic, so that a run's pixels come out as they would one by one.
                float old = float(value);
                channel[c][value] = static_cast<uint8_t>(static_cast<int>((channels[c] - old) * t + old + 0.5f));
            }
        }
    }
};

// Blends columns [j0, j1) of row `y` (all inside the clip rectangle) at one coverage, as
// BlendPixel does each of them.
void BlendRun(Raster& raster, int j0, int j1, int y, uint32_t colour, float coverage, BlendTable& table)
{
    if (!(coverage > 0) || j0 >= j1)
        return;
    const float t = std::min(coverage, 1.0f);
    uint8_t* pixel = &raster.bitmap->pixels[(static_cast<size_t>(y - raster.top) * raster.bitmap->width + j0) * 3];
    uint8_t* end = pixel + static_cast<size_t>(j1 - j0) * 3;
    if (t == 1.0f) {
        // Full coverage gives the colour itself.
        const uint8_t rgb[3] = { uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour) };
        for (; pixel < end; pixel += 3) {
            pixel[0] = rgb[0];
            pixel[1] = rgb[1];
            pixel[2] = rgb[2];
        }
        return;
    }
    if (table.coverage != t)
        table.Make(colour, t);
    for (; pixel < end; pixel += 3) {
        pixel[0] = table.channel[0][pixel[0]];
        pixel[1] = table.channel[1][pixel[1]];
        pixel[2] = table.channel[2][pixel[2]];
    }
}

}

void FillRect(Raster& raster, float x0, float y0, float x1, float y1, uint32_t colour, float alpha)
{
    if (!(x0 < x1) || !(y0 < y1))
        return;
    int rowEnd = EndOf(y1, raster.y1);
    int columnStart = StartOf(x0, raster.x0);
    int columnEnd = EndOf(x1, raster.x1);
    // The columns that lie wholly inside the rectangle, where h is exactly 1, so that every
    // pixel of a row there takes the row's coverage v x alpha.
    const float innerLow = std::ceil(x0);
    const float innerHigh = std::floor(x1);
    const int innerStart = std::clamp(innerLow > float(columnStart) ? Round(innerLow) : columnStart, columnStart, columnEnd);
    const int innerEnd = std::clamp(innerHigh < float(columnEnd) ? Round(innerHigh) : columnEnd, innerStart, columnEnd);
    const bool runs = innerEnd - innerStart >= kShortRun && raster.y0 >= raster.top && raster.x0 >= 0
        && raster.x1 <= raster.bitmap->width && raster.y1 - raster.top <= raster.bitmap->height;
    BlendTable table;
    for (int i = StartOf(y0, raster.y0); i < rowEnd; ++i) {
        float v = std::min(float(i + 1), y1) - std::max(float(i), y0);
        if (!runs) {
            for (int j = columnStart; j < columnEnd; ++j) {
                float h = std::min(float(j + 1), x1) - std::max(float(j), x0);
                BlendPixel(raster, j, i, colour, h * v * alpha);
            }
            continue;
        }
        for (int j = columnStart; j < innerStart; ++j) {
            float h = std::min(float(j + 1), x1) - std::max(float(j), x0);
            BlendPixel(raster, j, i, colour, h * v * alpha);
        }
        if (i >= raster.y0)
            BlendRun(raster, innerStart, innerEnd, i, colour, 1.0f * v * alpha, table);
        for (int j = innerEnd; j < columnEnd; ++j) {
            float h = std::min(float(j + 1), x1) - std::max(float(j), x0);
            BlendPixel(raster, j, i, colour, h * v * alpha);
        }
    }
}

void FillCircle(Raster& raster, float cx, float cy, float radius, float innerRadius, uint32_t colour,
                float alpha, int part)
{
    if (!(radius > 0))
        return;
    int columnEnd = EndOf(cx + radius + 1, raster.x1);
    int rowEnd = EndOf(cy + radius + 1, raster.y1);
    int columnStart = StartOf(cx - radius - 1, raster.x0);
    for (int i = StartOf(cy - radius - 1, raster.y0); i < rowEnd; ++i) {
        for (int j = columnStart; j < columnEnd; ++j) {
            float d = std::hypot(j + 0.5f - cx, i + 0.5f - cy);
            float coverage = Clamp01(radius - d + 0.5f);
            if (innerRadius >= 0)
                coverage = std::min(coverage, Clamp01(d - innerRadius + 0.5f));
            if (part == 1)
                coverage *= Clamp01(cx - j);
            else if (part == 2)
                coverage *= Clamp01(j + 1 - cx);
            BlendPixel(raster, j, i, colour, alpha * coverage);
        }
    }
}

void DrawLine(Raster& raster, float x0, float y0, float x1, float y1, float width, uint32_t colour,
              float alpha)
{
    float h = width / 2;
    if (y0 == y1) {
        FillRect(raster, std::min(x0, x1), y0 - h, std::max(x0, x1), y0 + h, colour, alpha);
        return;
    }
    if (x0 == x1) {
        FillRect(raster, x0 - h, std::min(y0, y1), x0 + h, std::max(y0, y1), colour, alpha);
        return;
    }
    float dx = x1 - x0;
    float dy = y1 - y0;
    float lengthSquared = dx * dx + dy * dy;
    if (!(lengthSquared > 0) || !std::isfinite(lengthSquared))
        return;
    int columnStart = StartOf(std::floor(std::min(x0, x1) - h - 1), raster.x0);
    int columnEnd = EndOf(std::ceil(std::max(x0, x1) + h + 1), raster.x1);
    int rowEnd = EndOf(std::ceil(std::max(y0, y1) + h + 1), raster.y1);
    for (int i = StartOf(std::floor(std::min(y0, y1) - h - 1), raster.y0); i < rowEnd; ++i) {
        for (int j = columnStart; j < columnEnd; ++j) {
            float px = j + 0.5f - x0;
            float py = i + 0.5f - y0;
            float t = Clamp01((px * dx + py * dy) / lengthSquared);
            float d = std::hypot(px - t * dx, py - t * dy);
            BlendPixel(raster, j, i, colour, alpha * Clamp01(h - d + 0.5f));
        }
    }
}

// A picture is drawn a row at a time in two steps: each picture row that the drawing's rows
// fall between is blended across, column by column ((left x (1 - fx) + right x fx), the
// channels apart), and kept while the rows still need it, since an enlarged picture's rows
// fall between the same two picture rows many times; each drawn row is then those two rows
// blended by the row's fy and laid over the bitmap by its coverage. Four columns go side by
// side, by the same operations in the same order as one at a time, so every pixel comes out
// as blending it alone gives.
void DrawImage(Raster& raster, const Image& picture, float x, float y, float width, float height, float alpha)
{
    if (picture.width <= 0 || picture.height <= 0
        || picture.rgba.size() < static_cast<size_t>(picture.width) * picture.height * 4
        || !(width > 0) || !(height > 0))
        return;
    const int columnStart = StartOf(x, raster.x0);
    const int columnEnd = EndOf(x + width, raster.x1);
    const int rowStart = StartOf(y, raster.y0);
    const int rowEnd = EndOf(y + height, raster.y1);
    if (columnStart >= columnEnd || rowStart >= rowEnd)
        return;
    const int count = columnEnd - columnStart;
    // Columns padded to a whole number of fours; a padding column has no coverage.
    const size_t padded = (static_cast<size_t>(count) + 3) & ~size_t(3);

    // What depends on the column alone, worked out once for all rows.
    std::vector<int> left(padded, 0);
    std::vector<int> right(padded, 0);
    std::vector<float> share(padded * 2, 0.0f); // fx, then the column's coverage cx
    float* fxs = share.data();
    float* cxs = share.data() + padded;
    for (int j = columnStart; j < columnEnd; ++j) {
        const size_t k = static_cast<size_t>(j - columnStart);
        const float u = ((j + 0.5f - x) / width) * picture.width - 0.5f;
        const int column = Floor(u);
        left[k] = std::clamp(column, 0, picture.width - 1);
        right[k] = std::clamp(column + 1, 0, picture.width - 1);
        fxs[k] = u - column;
        cxs[k] = Clamp01(std::min(float(j + 1), x + width) - std::max(float(j), x));
    }

    // Two picture rows blended across: their numbers (-1 none yet) and their channels, each
    // channel's columns one after another.
    int held[2] = { -1, -1 };
    std::vector<float> across(padded * 8, 0.0f);
    auto Across = [&](int row, int keep) -> const float* {
        for (int slot = 0; slot < 2; ++slot) {
            if (held[slot] == row)
                return across.data() + static_cast<size_t>(slot) * padded * 4;
        }
        const int slot = held[0] == keep ? 1 : 0;
        held[slot] = row;
        float* out = across.data() + static_cast<size_t>(slot) * padded * 4;
        const uint8_t* line = &picture.rgba[static_cast<size_t>(row) * picture.width * 4];
        for (size_t k = 0; k < static_cast<size_t>(count); ++k) {
            const uint8_t* a0 = line + static_cast<size_t>(left[k]) * 4;
            const uint8_t* a1 = line + static_cast<size_t>(right[k]) * 4;
            const float fx = fxs[k];
            for (size_t c = 0; c < 4; ++c)
                out[c * padded + k] = float(a0[c]) * (1 - fx) + float(a1[c]) * fx;
        }
        return out;
    };

    for (int i = rowStart; i < rowEnd; ++i) {
        const float v = ((i + 0.5f - y) / height) * picture.height - 0.5f;
        const int top = Floor(v);
        const float fy = v - top;
        const int row0 = std::clamp(top, 0, picture.height - 1);
        const int row1 = std::clamp(top + 1, 0, picture.height - 1);
        const float cy = Clamp01(std::min(float(i + 1), y + height) - std::max(float(i), y));
        const float* upper = Across(row0, row1);
        const float* lower = Across(row1, row0);
        uint8_t* pixels = PixelAt(raster, columnStart, i);
#if defined(__SSE2__)
        const __m128 rowAbove = _mm_set1_ps(1 - fy);
        const __m128 rowBelow = _mm_set1_ps(fy);
        const __m128 alphas = _mm_set1_ps(alpha);
        const __m128 full = _mm_set1_ps(255.0f);
        const __m128 rowCoverage = _mm_set1_ps(cy);
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128i low = _mm_set1_epi32(0xFF);
        for (size_t k = 0; k < static_cast<size_t>(count); k += 4) {
            auto Mix = [&](size_t c) {
                return _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(upper + c * padded + k), rowAbove),
                                  _mm_mul_ps(_mm_loadu_ps(lower + c * padded + k), rowBelow));
            };
            // BlendPixel's blend, with the colour's channels as it would unpack them.
            const __m128 coverage = _mm_mul_ps(
                _mm_mul_ps(_mm_div_ps(_mm_mul_ps(Mix(3), alphas), full), _mm_loadu_ps(cxs + k)), rowCoverage);
            const int drawn = _mm_movemask_ps(_mm_cmpgt_ps(coverage, _mm_setzero_ps()));
            if (drawn == 0)
                continue;
            const __m128 t = _mm_min_ps(coverage, one);
            const int lanes = std::min<int>(4, count - static_cast<int>(k));
            uint8_t* at = pixels + k * 3;
            alignas(16) std::int32_t result[3][4];
            for (size_t c = 0; c < 3; ++c) {
                // The bitmap's bytes of this channel, 0 for a padding column.
                const uint8_t* byte = at + c;
                const __m128i oldBytes = lanes == 4
                    ? _mm_setr_epi32(byte[0], byte[3], byte[6], byte[9])
                    : _mm_setr_epi32(byte[0], lanes > 1 ? byte[3] : 0, lanes > 2 ? byte[6] : 0, 0);
                const __m128 old = _mm_cvtepi32_ps(oldBytes);
                const __m128 colour = _mm_cvtepi32_ps(_mm_and_si128(_mm_cvttps_epi32(_mm_add_ps(Mix(c), half)), low));
                const __m128 blended = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(colour, old), t), old), half);
                _mm_store_si128(reinterpret_cast<__m128i*>(result[c]), _mm_cvttps_epi32(blended));
            }
            for (int lane = 0; lane < lanes; ++lane) {
                if ((drawn >> lane) & 1) {
                    at[lane * 3] = static_cast<uint8_t>(result[0][lane]);
                    at[lane * 3 + 1] = static_cast<uint8_t>(result[1][lane]);
                    at[lane * 3 + 2] = static_cast<uint8_t>(result[2][lane]);
                }
            }
        }
#else
        for (size_t k = 0; k < static_cast<size_t>(count); ++k) {
            float channels[4];
            for (size_t c = 0; c < 4; ++c)
                channels[c] = upper[c * padded + k] * (1 - fy) + lower[c * padded + k] * fy;
            // BlendPixel's blend, with the colour's channels as it would unpack them.
            const float coverage = channels[3] * alpha / 255 * cxs[k] * cy;
            if (!(coverage > 0))
                continue;
            const int rgb[3] = { int(channels[0] + 0.5f) & 0xFF, int(channels[1] + 0.5f) & 0xFF,
                                 int(channels[2] + 0.5f) & 0xFF };
            BlendBytes(pixels + k * 3, rgb, std::min(coverage, 1.0f));
        }
#endif
    }
}

namespace {

// What a glyph's coverage values make of a white pixel in one colour at one opacity, for text,
// which mostly falls on white: the blend of BlendBytes for each coverage value, made on the
// thread's first glyph of that colour and opacity and kept for the next.
struct GlyphBlends {
    uint32_t colour = 0;
    float alpha = 0;
    bool made = false;
    float t[256];             // the blend's coverage for each coverage value, 0 for none
    uint8_t overWhite[256][3];

    void Make(uint32_t forColour, float forAlpha, const int channels[3])
    {
        colour = forColour;
        alpha = forAlpha;
        made = true;
        for (int c = 0; c < 256; ++c) {
            const float value = forAlpha * c / 255.0f;
            t[c] = value > 0 ? std::min(value, 1.0f) : 0.0f;
            uint8_t white[3] = { 255, 255, 255 };
            if (c > 0 && value > 0)
                BlendBytes(white, channels, t[c]);
            std::memcpy(overWhite[c], white, 3);
        }
    }
};

void DrawGlyph(Raster& raster, const GlyphBitmap& glyph, int left, int top, uint32_t colour, float alpha)
{
    // The rows and columns of the glyph inside the clip, in 64 bits so that no position overflows.
    const long long x = static_cast<long long>(left) + glyph.left;
    const long long y = static_cast<long long>(top) + glyph.top;
    const int i0 = int(std::clamp<long long>(raster.y0 - y, 0, glyph.height));
    const int i1 = int(std::clamp<long long>(raster.y1 - y, i0, glyph.height));
    const int j0 = int(std::clamp<long long>(raster.x0 - x, 0, glyph.width));
    const int j1 = int(std::clamp<long long>(raster.x1 - x, j0, glyph.width));
    if (i0 >= i1 || j0 >= j1)
        return;
    const int channels[3] = { int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF) };
    thread_local GlyphBlends blends;
    // The same bits of alpha, so that a NaN or a negative zero never passes for another value.
    if (!blends.made || blends.colour != colour || std::memcmp(&blends.alpha, &alpha, sizeof alpha) != 0)
        blends.Make(colour, alpha, channels);
    for (int i = i0; i < i1; ++i) {
        const uint8_t* coverage = &glyph.coverage[static_cast<size_t>(i) * glyph.width];
        uint8_t* pixel = PixelAt(raster, int(x + j0), int(y + i));
        for (int j = j0; j < j1; ++j, pixel += 3) {
            const uint8_t c = coverage[j];
            // BlendPixel's coverage and blend: nothing for none, else from the table over white.
            if (c == 0 || !(blends.t[c] > 0))
                continue;
            if (pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255) {
                pixel[0] = blends.overWhite[c][0];
                pixel[1] = blends.overWhite[c][1];
                pixel[2] = blends.overWhite[c][2];
            } else {
                BlendBytes(pixel, channels, blends.t[c]);
            }
        }
    }
}

void DrawText(Raster& raster, const page::Piece& piece, float scale, FontLibrary& fonts, float alpha)
{
    float size = piece.scale * scale;
    if (!(size > 0) || !std::isfinite(size))
        return;
    float baseline = (piece.y + fonts.Ascent(piece.font) * piece.scale) * scale;
    int row = Round(baseline);
    float start = piece.x * scale;
    float pen = start;
    bool bold = false;
    const auto& loaded = fonts.Fonts();
    if (piece.font >= 0 && static_cast<size_t>(piece.font) < loaded.size())
        bold = loaded[piece.font]->embolden;
    else if (!loaded.empty())
        bold = loaded[0]->embolden;
    ForEachCodePoint(piece.text.data(), piece.text.size(), [&](uint32_t codePoint) {
        int whole = Floor(pen);
        const GlyphBitmap& glyph = fonts.Glyph(piece.font, codePoint, size, pen - whole);
        DrawGlyph(raster, glyph, whole, row, piece.colour, alpha);
        if (bold) {
            float second = pen + std::max(0.03f * size, 1.0f);
            int secondWhole = Floor(second);
            DrawGlyph(raster, fonts.Glyph(piece.font, codePoint, size, second - secondWhole), secondWhole, row,
                      piece.colour, alpha);
        }
        pen += size * fonts.Advance(piece.font, codePoint);
    });
    float half = std::max(0.07f * size, 1.0f) * 0.5f;
    if (piece.deco & 1)
        FillRect(raster, start, baseline + 0.11f * size - half, pen, baseline + 0.11f * size + half, piece.colour, alpha);
    if (piece.deco & 2)
        FillRect(raster, start, baseline - 0.26f * size - half, pen, baseline - 0.26f * size + half, piece.colour, alpha);
}

}

namespace {

// The rows of the page a piece's box lets it draw in, [y0, y1), as the whole page's raster
// clips them: the box's rows rounded outwards, or the whole page for a piece of no box.
std::pair<int, int> BoxRows(const page::Document& document, const page::Piece& piece, float scale, int height)
{
    if (piece.box < 0 || static_cast<size_t>(piece.box) >= document.boxes.size())
        return { 0, height };
    const page::Box& box = document.boxes[piece.box];
    float top = std::floor(box.y * scale);
    float bottom = std::ceil((box.y + box.height) * scale);
    const int y0 = top > 0 ? std::min(Round(top), height) : 0;
    const int y1 = bottom < float(height) ? std::max(Round(bottom), y0) : height;
    return { y0, y1 };
}

// The rows [low, high] widened by a pixel each way, saturated; the whole page for a range
// that isn't a number.
std::pair<int, int> RowsOf(float low, float high)
{
    if (!(low <= high))
        return { -2000000000, 2000000000 };
    return { Floor(low) - 1 > -2000000000 ? Floor(low) - 1 : -2000000000,
             Ceil(high) + 1 < 2000000000 ? Ceil(high) + 1 : 2000000000 };
}

// The rows a text piece's glyphs and lines can touch, by DrawText's own arithmetic.
std::pair<int, int> TextRows(const page::Piece& piece, float scale, FontLibrary& fonts)
{
    float size = piece.scale * scale;
    if (!(size > 0) || !std::isfinite(size))
        return { 0, -1 };
    float baseline = (piece.y + fonts.Ascent(piece.font) * piece.scale) * scale;
    int row = Round(baseline);
    float pen = piece.x * scale;
    bool bold = false;
    const auto& loaded = fonts.Fonts();
    if (piece.font >= 0 && static_cast<size_t>(piece.font) < loaded.size())
        bold = loaded[piece.font]->embolden;
    else if (!loaded.empty())
        bold = loaded[0]->embolden;
    long long first = row;
    long long last = row;
    auto reach = [&](const GlyphBitmap& glyph) {
        if (glyph.width <= 0 || glyph.height <= 0)
            return;
        first = std::min(first, static_cast<long long>(row) + glyph.top);
        last = std::max(last, static_cast<long long>(row) + glyph.top + glyph.height - 1);
    };
    ForEachCodePoint(piece.text.data(), piece.text.size(), [&](uint32_t codePoint) {
        int whole = Floor(pen);
        reach(fonts.Glyph(piece.font, codePoint, size, pen - whole));
        if (bold) {
            float second = pen + std::max(0.03f * size, 1.0f);
            int secondWhole = Floor(second);
            reach(fonts.Glyph(piece.font, codePoint, size, second - secondWhole));
        }
        pen += size * fonts.Advance(piece.font, codePoint);
    });
    float half = std::max(0.07f * size, 1.0f) * 0.5f;
    const std::pair<int, int> lines = RowsOf(baseline - 0.26f * size - half, baseline + 0.11f * size + half);
    first = std::min<long long>(first, lines.first);
    last = std::max<long long>(last, lines.second);
    return { int(std::clamp<long long>(first, -2000000000, 2000000000)),
             int(std::clamp<long long>(last, -2000000000, 2000000000)) };
}

// The rows a piece can touch (first and last), before its box clips it.
std::pair<int, int> PieceRows(const page::Piece& piece, float scale, FontLibrary& fonts)
{
    switch (piece.kind) {
    case page::kRectanglePiece: {
        const float h = piece.thickness > 0 ? piece.thickness * scale / 2 : 0;
        const float y0 = piece.y * scale;
        const float y1 = (piece.y + piece.b) * scale;
        return RowsOf(std::min(y0, y1) - h, std::max(y0, y1) + h);
    }
    case page::kCirclePiece: {
        const float radius = std::fabs((piece.thickness > 0 ? piece.a + piece.thickness / 2 : piece.a) * scale);
        return RowsOf(piece.y * scale - radius - 1, piece.y * scale + radius + 1);
    }
    case page::kLinePiece: {
        const float h = std::max(piece.thickness * scale, 1.0f) / 2;
        const float y0 = piece.y * scale;
        const float y1 = piece.b * scale;
        return RowsOf(std::min(y0, y1) - h - 1, std::max(y0, y1) + h + 1);
    }
    case page::kPicturePiece: {
        const float y0 = piece.y * scale;
        const float y1 = (piece.y + piece.b) * scale;
        return RowsOf(std::min(y0, y1), std::max(y0, y1));
    }
    case page::kTextPiece:
        return TextRows(piece, scale, fonts);
    default:
        return { 0, -1 };
    }
}

void DrawPiece(Raster& raster, const page::Piece& piece, float scale, FontLibrary& fonts, ImageSource* pictures)
{
    float a = piece.alpha / 255.0f;
    switch (piece.kind) {
    case page::kRectanglePiece: {
        float x0 = piece.x * scale;
        float y0 = piece.y * scale;
        float x1 = (piece.x + piece.a) * scale;
        float y1 = (piece.y + piece.b) * scale;
        if (piece.thickness > 0) {
            float h = piece.thickness * scale / 2;
            FillRect(raster, x0 - h, y0 - h, x1 + h, y0 + h, piece.colour, a);
            FillRect(raster, x0 - h, y1 - h, x1 + h, y1 + h, piece.colour, a);
            FillRect(raster, x0 - h, y0 + h, x0 + h, y1 - h, piece.colour, a);
            FillRect(raster, x1 - h, y0 + h, x1 + h, y1 - h, piece.colour, a);
        } else {
            FillRect(raster, x0, y0, x1, y1, piece.colour, a);
        }
        break;
    }
    case page::kCirclePiece:
        if (piece.thickness > 0)
            FillCircle(raster, piece.x * scale, piece.y * scale, (piece.a + piece.thickness / 2) * scale,
                       (piece.a - piece.thickness / 2) * scale, piece.colour, a, piece.arc);
        else
            FillCircle(raster, piece.x * scale, piece.y * scale, piece.a * scale, -1, piece.colour, a, piece.arc);
        break;
    case page::kLinePiece:
        DrawLine(raster, piece.x * scale, piece.y * scale, piece.a * scale, piece.b * scale,
                 std::max(piece.thickness * scale, 1.0f), piece.colour, a);
        break;
    case page::kPicturePiece:
        if (pictures != nullptr) {
            if (const Image* picture = pictures->Picture(piece.text))
                DrawImage(raster, *picture, piece.x * scale, piece.y * scale, piece.a * scale, piece.b * scale, a);
        }
        break;
    case page::kTextPiece:
        DrawText(raster, piece, scale, fonts, a);
        break;
    default:
        break;
    }
}

}

void RenderPage(const page::Document& document, const page::Page& page, float scale, FontLibrary& fonts,
                ImageSource* pictures, Bitmap& out)
{
    out.width = std::max(1, Round(scale * document.width));
    out.height = std::max(1, Round(scale * page.height));
    out.pixels.assign(static_cast<size_t>(out.width) * out.height * 3, 255);

    Raster raster;
    raster.bitmap = &out;
    bool first = true;
    std::int32_t lastBox = 0;
    for (const page::Piece& piece : page.pieces) {
        if (first || piece.box != lastBox) {
            first = false;
            lastBox = piece.box;
            raster.x0 = 0;
            raster.x1 = out.width;
            std::tie(raster.y0, raster.y1) = BoxRows(document, piece, scale, out.height);
        }
        DrawPiece(raster, piece, scale, fonts, pictures);
    }
}

namespace {

// The rows [first, last] that a piece draws alike, each the same as the one above column by
// column whatever is drawn before it: the rows a rectangle (or a frame's two sides) covers
// wholly, clear of the rows its edges (or the frame's top and bottom) cover in part, with a
// row to spare at each end; none (first > last) for every other piece.
std::pair<int, int> Uniform(const page::Piece& piece, float scale)
{
    if (piece.kind != page::kRectanglePiece)
        return { 0, -1 };
    const float x0 = piece.x * scale;
    const float x1 = (piece.x + piece.a) * scale;
    float y0 = piece.y * scale;
    float y1 = (piece.y + piece.b) * scale;
    if (piece.thickness > 0) {
        const float h = piece.thickness * scale / 2;
        y0 += h;
        y1 -= h;
    }
    if (!(x0 < x1) || !(y0 < y1) || !std::isfinite(y0) || !std::isfinite(y1))
        return { 0, -1 };
    // Row i is covered wholly when y0 <= i and i + 1 <= y1.
    const float first = std::ceil(y0) + 1;
    const float last = std::floor(y1) - 2;
    if (!(first <= last) || first > 1e9f || last < -1e9f)
        return { 0, -1 };
    return { int(std::max(first, -1.0f)), int(std::min(last, 1e9f)) };
}

}

PageBands::PageBands(const page::Document& forDocument, const page::Page& forPage, float forScale, FontLibrary& forFonts,
                     ImageSource* forPictures)
    : document(forDocument)
    , page(forPage)
    , scale(forScale)
    , fonts(forFonts)
    , pictures(forPictures)
    , width(std::max(1, Round(forScale * forDocument.width)))
    , height(std::max(1, Round(forScale * forPage.height)))
{
    rows.reserve(page.pieces.size());
    images.assign(page.pieces.size(), nullptr);
    for (const page::Piece& piece : page.pieces) {
        // Each picture looked up once, here, on the caller's thread: Draw asks the source
        // nothing.
        if (piece.kind == page::kPicturePiece && pictures != nullptr)
            images[rows.size()] = pictures->Picture(piece.text);
        // Only the rows of its box, as the page's raster clips it.
        std::pair<int, int> reach = PieceRows(piece, scale, fonts);
        const std::pair<int, int> box = BoxRows(document, piece, scale, height);
        reach.first = std::max(reach.first, box.first);
        reach.second = std::min(reach.second, box.second - 1);
        rows.push_back(reach);
    }
    // How many pieces reach each row, and how many cover each row and the row above it the
    // same (Uniform): +1 where a piece's rows start, -1 after they end, summed. A row repeats
    // the row above when every piece that reaches either covers both the same.
    std::vector<int> change(size_t(height) + 1, 0);
    std::vector<int> pairChange(size_t(height) + 1, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int from = std::max(rows[i].first, 0);
        const int to = std::min(rows[i].second, height - 1);
        if (from > to)
            continue;
        ++change[size_t(from)];
        --change[size_t(to) + 1];
        // Within the rows the piece reaches, so that a piece counted here is counted above.
        std::pair<int, int> same = Uniform(page.pieces[i], scale);
        same.first = std::max(same.first, from);
        same.second = std::min(same.second, to);
        // The pairs (row - 1, row) for row in (first, last].
        if (same.first < same.second) {
            ++pairChange[size_t(same.first) + 1];
            --pairChange[size_t(same.second) + 1];
        }
    }
    reached.assign(size_t(height), 0);
    repeatsAbove = std::make_unique<bool[]>(size_t(height));
    int pieces = 0;
    int before = 0;
    int pairs = 0;
    for (int row = 0; row < height; ++row) {
        pieces += change[size_t(row)];
        pairs += pairChange[size_t(row)];
        reached[size_t(row)] = pieces > 0;
        repeatsAbove[size_t(row)] = row > 0 && pieces == pairs && before == pairs;
        before = pieces;
    }
}

void PageBands::Draw(int first, int count, Bitmap& band) const
{
    count = std::max(count, 0);
    band.width = width;
    band.height = count;
    band.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(count) * 3, 255);
    const int end = static_cast<int>(std::min<long long>(static_cast<long long>(first) + count, height));
    if (first >= end)
        return;
    Raster raster;
    raster.bitmap = &band;
    raster.top = first;
    raster.x0 = 0;
    raster.x1 = width;
    for (size_t i = 0; i < page.pieces.size(); ++i) {
        if (rows[i].second < first || rows[i].first >= end)
            continue;
        const page::Piece& piece = page.pieces[i];
        // The rows the piece reaches, already cut to its box's (the page's clip), cut to the
        // band, so that a row no piece reaches stays white (Blank).
        raster.y0 = std::max(first, rows[i].first);
        raster.y1 = std::min(end, rows[i].second + 1);
        if (raster.y0 >= raster.y1)
            continue;
        if (piece.kind == page::kPicturePiece) {
            // The picture looked up when the bands were made.
            struct Found final : ImageSource {
                const Image* image = nullptr;
                const Image* Picture(std::string_view) override { return image; }
            } found;
            found.image = images[i];
            DrawPiece(raster, piece, scale, fonts, found.image ? &found : nullptr);
            continue;
        }
        DrawPiece(raster, piece, scale, fonts, pictures);
    }
}

namespace {

// The bitmap's pixel bytes are all there: width x height x 3, neither size negative.
bool Whole(const Bitmap& bitmap)
{
    return bitmap.width >= 0 && bitmap.height >= 0
        && bitmap.pixels.size() >= static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height) * 3;
}

void CopyPixel(const Bitmap& from, int column, int row, Bitmap& to, int toColumn, int toRow)
{
    const uint8_t* source = &from.pixels[(static_cast<size_t>(row) * from.width + column) * 3];
    uint8_t* target = &to.pixels[(static_cast<size_t>(toRow) * to.width + toColumn) * 3];
    target[0] = source[0];
    target[1] = source[1];
    target[2] = source[2];
}

}

void PlaceOnSheet(Bitmap& sheet, int half, bool clockwise, const Bitmap* page, int top)
{
    if (page == nullptr || !Whole(*page) || !Whole(sheet))
        return;
    const int w = page->width;
    const int h = page->height;
    const int gx = std::max((sheet.width - h) / 2, 0);
    const long long offset = static_cast<long long>(top) + std::max((half - w) / 2, 0);
    // The rows of the half that lie on the sheet: a half reaching above the sheet's first row
    // writes nothing there.
    const long long firstRow = std::max(top, 0);
    const long long endRow = std::min(static_cast<long long>(top) + half, static_cast<long long>(sheet.height));
    for (int i = 0; i < h; ++i) {
        const long long column = clockwise ? gx + (h - 1 - i) : gx + i;
        if (column >= sheet.width)
            continue;
        for (int j = 0; j < w; ++j) {
            const long long row = clockwise ? offset + j : offset + (w - 1 - j);
            if (row < firstRow || row >= endRow)
                continue;
            CopyPixel(*page, j, i, sheet, static_cast<int>(column), static_cast<int>(row));
        }
    }
}

void RotateBitmap(const Bitmap& in, bool clockwise, Bitmap& out)
{
    if (!Whole(in)) {
        out = Bitmap();
        return;
    }
    const int w = in.width;
    const int h = in.height;
    Bitmap turned;
    turned.width = h;
    turned.height = w;
    turned.pixels.assign(static_cast<size_t>(w) * h * 3, 255);
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            if (clockwise)
                CopyPixel(in, j, i, turned, h - 1 - i, j);
            else
                CopyPixel(in, j, i, turned, i, w - 1 - j);
        }
    }
    out = std::move(turned);
}

}

namespace qm {

std::vector<std::pair<int, int>> BookletOrder(int count)
{
    std::vector<std::pair<int, int>> sides;
    if (count <= 0)
        return sides;
    // Counted in 64 bits, so that no page count can overflow the sums.
    const long long sheets = (static_cast<long long>(count) + 3) / 4;
    for (long long i = 1; i <= 2 * sheets; ++i) {
        const long long m = 4 * sheets + 1 - i;
        sides.emplace_back(i <= count ? static_cast<int>(i - 1) : -1, m <= count ? static_cast<int>(m - 1) : -1);
    }
    return sides;
}

}
