#pragma once
// The program's own software rasteriser for one laid-out page: boxes, discs and rings, lines,
// text drawn glyph by glyph from the page fonts, and pictures, all anti-aliased by coverage,
// into a 24-bit bitmap at any scale. Printing, PDF files, e-mail attachments and page pictures
// all start from it, together with the bitmap operations of printing: the page order of
// folded booklets, two pages on a booklet sheet, and a landscape page turned a quarter. It
// runs on any thread and touches nothing but its arguments (the font library's caches belong
// to its caller). Pure logic: no ImGui, no qm::App.

#include "page/page_layout.h"
#include "writing/decoded_image.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::render {

class FontLibrary;

/// A picture as 8-bit red, green and blue, rows top to bottom, each row width x 3 bytes.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width x height x 3 bytes
};

/// The target of the drawing operations: a bitmap and the clip rectangle in whole pixels
/// (x1 and y1 excluded). Nothing outside the clip rectangle is ever written. The bitmap may
/// hold a band of the page's rows only: its first row is page row `top`, and the clip then
/// lies within the rows it holds.
struct Raster {
    Bitmap* bitmap = nullptr;
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    int top = 0; // the page row of the bitmap's first row
};

/// Where the renderer gets pictures by name.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    /// The picture for `name`, valid for the rest of the page, or null.
    virtual const Image* Picture(std::string_view name) = 0;
};

// Drawing operations. Coordinates and sizes are float pixels, colours 0xRRGGBB, alpha and
// coverage from 0 to 1.
void BlendPixel(Raster& raster, int x, int y, uint32_t colour, float coverage);
void FillRect(Raster& raster, float x0, float y0, float x1, float y1, uint32_t colour, float alpha);
/// A disc (inner radius below 0) or a ring; `part` 0 whole, 1 left half, 2 right half.
void FillCircle(Raster& raster, float cx, float cy, float radius, float innerRadius, uint32_t colour,
                float alpha, int part);
void DrawLine(Raster& raster, float x0, float y0, float x1, float y1, float width, uint32_t colour,
              float alpha);
void DrawImage(Raster& raster, const Image& picture, float x, float y, float width, float height, float alpha);

/// Draws `page` of `document` into `out` (made anew, white) at `scale` pixels per tenth of a
/// millimetre. Without a picture source pictures are left out.
void RenderPage(const page::Document& document, const page::Page& page, float scale, FontLibrary& fonts,
                ImageSource* pictures, Bitmap& out);

/// One page drawn a band of rows at a time, each band exactly as RenderPage draws those rows
/// of the whole page, so that a page can be encoded as it is drawn without being held whole.
/// The document, the page, the fonts and the picture source must outlive it.
///
/// Making the bands asks the font library for every glyph and advance the page's text draws
/// with, by the drawing's own arithmetic, and the picture source for every picture, so that
/// drawing a band afterwards only finds what the library holds already and asks the source
/// nothing: several threads may then draw bands at once (each into its own bitmap), while
/// nothing else uses the library, provided it holds a font (FontLibrary loads one on first use
/// when it holds none, which drawing text would then try to do).
class PageBands {
public:
    PageBands(const page::Document& document, const page::Page& page, float scale, FontLibrary& fonts,
              ImageSource* pictures);
    /// The page's size in pixels, as RenderPage makes it.
    [[nodiscard]] int Width() const { return width; }
    [[nodiscard]] int Height() const { return height; }
    /// Draws the page's rows [first, first + count) into `band` (made anew, white, `count` rows
    /// of Width() pixels); rows beyond the page stay white.
    void Draw(int first, int count, Bitmap& band) const;
    /// Whether no piece of the page reaches page row `row`, which Draw then leaves white (each
    /// piece is drawn within the rows it reaches); true for rows beyond the page.
    [[nodiscard]] bool Blank(int row) const
    {
        return row < 0 || row >= height || !reached[size_t(row)];
    }
    /// Whether Draw makes page row `row` the same as the row above it: both blank, or reached by
    /// the same pieces, each a rectangle (or a frame's side) that covers both rows wholly, so
    /// that both take the same colours column by column (a box's frame between its lines).
    /// False for the first row and rows beyond the page.
    [[nodiscard]] bool RepeatsRowAbove(int row) const
    {
        return row > 0 && row < height && repeatsAbove[size_t(row)];
    }
    /// RepeatsRowAbove of page rows `first` on, a flag a row, as the picture encoders take them
    /// (`first` a row of the page; the flags end with the page).
    [[nodiscard]] const bool* RepeatFlags(int first) const { return repeatsAbove.get() + first; }

private:
    const page::Document& document;
    const page::Page& page;
    float scale = 1;
    FontLibrary& fonts;
    ImageSource* pictures = nullptr;
    int width = 1;
    int height = 1;
    std::vector<std::pair<int, int>> rows; // by piece: the first and last page row it can touch
    std::vector<unsigned char> reached;    // by page row: whether any piece can touch it
    std::unique_ptr<bool[]> repeatsAbove;    // by page row: RepeatsRowAbove
    std::vector<const Image*> images;        // by piece: a picture piece's picture, or null
};

// Bitmap operations of printing.

/// Puts `page` (w by h pixels), turned a quarter, into the half of `sheet` whose first row is
/// `top` and which is `half` rows high: centred across the sheet and within the half, turned
/// clockwise or anticlockwise as this side of the sheet needs. Pixels falling outside the
/// sheet or the half are left out; a null page puts nothing.
void PlaceOnSheet(Bitmap& sheet, int half, bool clockwise, const Bitmap* page, int top);

/// `out` becomes `in` turned a quarter (h by w for an input of w by h).
void RotateBitmap(const Bitmap& in, bool clockwise, Bitmap& out);

}

namespace qm {

/// The sides of a folded booklet of `count` pages in printing order, each the pair of page
/// indices of its two halves, -1 for an empty half: side 1 holds the first and the last page
/// of the booklet, side 2 the second and the second-last, and so on. No sides for no pages.
[[nodiscard]] std::vector<std::pair<int, int>> BookletOrder(int count);

}
