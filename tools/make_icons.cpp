// Draws the program's 168 built-in icons at build time: 64 x 64 RGBA PNG pictures, most of
// them a glyph of the icon font in the icon's banner colour, and the symbols that go on
// report pages (faces, ticks, crosses, bullets, placeholder portraits and logos) drawn as
// shapes. Writes the pictures one after another into <out>.bin and the table of the
// program's icons into <out>.cpp, which builds the .bin into the program.
//
//   make_icons <out> [<icon font .ttf> <its codepoints.json>]
//
// Without the icon font every glyph icon becomes a rounded tile in its colour.

#define STB_TRUETYPE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a fixed list of recipes into PNG icons packed in one binary blob, and writes the C++
// source that indexes them. For each recipe main starts a clear Canvas, DrawIcon chooses a font
// glyph or a drawing routine from the recipe, and the finished pixels are encoded and appended.
// The drawing routines build shapes from Distance functions, which Canvas turns into coverage and
// blends in call order, so later shapes lie on top. The font has to be loaded before that loop
// starts; without a usable one the glyph icons become tiles. Coordinates are pixels on a square of
// this side, with y pointing down.
constexpr int kSide = 64;

// A colour as 0xRRGGBB, mixed towards white (amount > 0) or black (amount < 0).
uint32_t Mix(uint32_t colour, float amount)
{
    // Works on one 8-bit channel and puts it back at its own shift, so the three results can be
    // joined with "or". A channel of 100 becomes 100 + 155 * 0.8 = 224 for amount 0.8, and 100 *
    // 0.75 = 75 for amount -0.25. The clamp keeps an amount beyond -1 to 1 from spilling into the
    // neighbouring channel.
    auto channel = [&](int shift) {
        float c = float((colour >> shift) & 0xFF);
        c = amount >= 0 ? c + (255 - c) * amount : c * (1 + amount);
        return uint32_t(std::clamp(std::lround(c), 0L, 255L)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// A picture being drawn: straight RGBA in floats, composited with "over".
class Canvas {
public:
    // Four zeros a pixel: a new picture is fully clear, and what no shape covers stays clear in
    // the PNG.
    Canvas()
        : m_pixels(kSide * kSide * 4, 0.0f)
    {
    }

    // Covers each pixel with `colour` by the coverage `cover` gives for its centre.
    void Paint(const std::function<float(float x, float y)>& cover, uint32_t colour, float alpha = 1.0f)
    {
        const float r = float((colour >> 16) & 0xFF) / 255;
        const float g = float((colour >> 8) & 0xFF) / 255;
        const float b = float(colour & 0xFF) / 255;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // Coverage is asked at the pixel's centre, hence the 0.5, and clamped here, so
                // cover functions may return values outside 0 to 1.
                float a = std::clamp(cover(float(x) + 0.5f, float(y) + 0.5f), 0.0f, 1.0f) * alpha;
                // Skipping uncovered pixels saves work and also keeps outA above zero, since a
                // clear pixel with a = 0 would divide by zero below.
                if (a <= 0)
                    continue;
                float* p = &m_pixels[size_t(y * kSide + x) * 4];
                // The stored colour isn't multiplied by its alpha, so the old colour is weighted
                // by its own alpha and the sum divided by the new one. White at a = 0.5 over
                // opaque black gives outA = 1 and a grey of 0.5; over a clear pixel it gives pure
                // white with alpha 0.5, without a dark fringe.
                float outA = a + p[3] * (1 - a);
                p[0] = (r * a + p[0] * p[3] * (1 - a)) / outA;
                p[1] = (g * a + p[1] * p[3] * (1 - a)) / outA;
                p[2] = (b * a + p[2] * p[3] * (1 - a)) / outA;
                p[3] = outA;
            }
        }
    }

    // A shape given by its signed distance (negative inside), anti-aliased over one pixel.
    void Shape(const std::function<float(float x, float y)>& distance, uint32_t colour, float alpha = 1.0f)
    {
        // The outline itself gets half coverage: distance -0.5 or less gives 1, 0 gives 0.5, and
        // 0.5 or more gives 0. This relies on distances being in pixels, so a scaled distance
        // would make the edge sharper or softer.
        Paint([&](float x, float y) { return 0.5f - distance(x, y); }, colour, alpha);
    }

    std::vector<uint8_t> Bytes() const
    {
        // Rounds to the nearest byte, row by row from the top and in RGBA order, which is the
        // layout main hands to the PNG writer with a stride of kSide * 4.
        std::vector<uint8_t> out(m_pixels.size());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = uint8_t(std::lround(std::clamp(m_pixels[i], 0.0f, 1.0f) * 255));
        return out;
    }

private:
    std::vector<float> m_pixels;
};

// Signed distances of the shapes the drawn icons are made of.
using Distance = std::function<float(float, float)>;

// Like the other makers of shapes it captures its arguments by value, so the returned function can
// outlive the call that made it.
Distance Circle(float cx, float cy, float r)
{
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Distance Ring(float cx, float cy, float r, float width)
{
    // The stroke is centred on the radius, half of the width on each side: radius 28 and width 3
    // cover 26.5 to 29.5 from the centre.
    return [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - width / 2; };
}

float SegmentDistance(float x, float y, float ax, float ay, float bx, float by)
{
    float dx = bx - ax, dy = by - ay;
    // Projects the point onto the line from a to b, as a fraction t of its length. Clamping t to
    // 0..1 makes points beyond an end measure to that end, which gives strokes their round caps.
    // The 1e-6 floor keeps a segment of zero length from dividing by zero; t is then 0 and the
    // distance is the one to a.
    float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / std::max(dx * dx + dy * dy, 1e-6f), 0.0f, 1.0f);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// A stroke with round ends and joins through the points.
Distance Stroke(std::vector<std::pair<float, float>> points, float width)
{
    return [=](float x, float y) {
        // With fewer than two points the loop doesn't run and best stays huge, so nothing is
        // painted. Taking the smallest distance over the segments also rounds the joins.
        float best = 1e9f;
        for (size_t i = 0; i + 1 < points.size(); ++i)
            best = std::min(best, SegmentDistance(x, y, points[i].first, points[i].second, points[i + 1].first, points[i + 1].second));
        return best - width / 2;
    };
}

// An arc of the circle from angle a0 to a1 (degrees, 0 to the right, clockwise on the screen).
Distance Arc(float cx, float cy, float r, float a0, float a1, float width)
{
    std::vector<std::pair<float, float>> points;
    const int steps = 32;
    for (int i = 0; i <= steps; ++i) {
        // The arc is approximated by 32 straight pieces through 33 points, both ends included.
        // Since y points down, 90 degrees is the bottom of the circle: 25 to 155 passes through it
        // and makes a smile, while 230 to 310 passes through 270, the top, and makes a frown.
        float a = float((a0 + (a1 - a0) * float(i) / steps) * M_PI / 180);
        points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return Stroke(points, width);
}

Distance Box(float left, float top, float right, float bottom, float radius)
{
    const float cx = (left + right) / 2, cy = (top + bottom) / 2;
    // Half the size less the corner radius: the distance is taken to this smaller box and the
    // radius subtracted at the end, which rounds the corners. Box(8, 8, 56, 56, 12) has hx = hy =
    // 12. The middle of its left edge, (8, 32), gives qx = 12 and so 12 - 12 = 0, on the outline;
    // the corner (8, 8) gives about 17 - 12 = 5, outside.
    const float hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
    return [=](float x, float y) {
        float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        // One of the two terms is zero: outside counts beyond the inner box, and the min term
        // gives the negative depth within it.
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Distance Polygon(std::vector<std::pair<float, float>> points)
{
    return [=](float x, float y) {
        float best = 1e9f;
        bool inside = false;
        // j trails i by one and starts at the last point, so the outline closes by itself and the
        // first point needn't be repeated.
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            auto [xi, yi] = points[i];
            auto [xj, yj] = points[j];
            best = std::min(best, SegmentDistance(x, y, xi, yi, xj, yj));
            // Counts the edges that a ray to the right of the point crosses; an odd count means
            // inside. The first test holds only when the edge's ends lie on different sides of y,
            // so yj - yi can't be zero in the division, and a corner exactly at the ray's height
            // isn't counted twice where an edge passes on through it.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                inside = !inside;
        }
        return inside ? -best : best;
    };
}

Distance Star(float cx, float cy, float outer, float inner)
{
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 10; ++i) {
        // Even points take the outer radius and odd ones the inner, 36 degrees apart. Starting at
        // -90 degrees puts the first tip straight up.
        float r = i % 2 ? inner : outer;
        float a = float((-90 + 36 * i) * M_PI / 180);
        points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return Polygon(points);
}

Distance Cut(Distance shape, Distance hole)
{
    // A point is inside the result when it is inside the shape and outside the hole, where -hole
    // is negative. Near the corners of the cut the value is a bound and not the exact distance,
    // but its sign is right, and the edges come out smooth.
    return [=](float x, float y) { return std::max(shape(x, y), -hole(x, y)); };
}

Distance Join(Distance a, Distance b)
{
    // The union of two shapes as one distance. Painting it once blends each pixel a single time,
    // so edge pixels where the two overlap don't get covered twice.
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

// The icon font and its glyph names.
struct Font {
    // The font file's bytes. info points into them after stbtt_InitFont, so they must stay alive
    // and unchanged for as long as glyphs are drawn.
    std::vector<unsigned char> data;
    stbtt_fontinfo info {};
    std::map<std::string, int> codepoints;
    // Set only when both files were read and the font was accepted; DrawGlyph looks at it before
    // it uses info.
    bool ok = false;
};

bool ReadWhole(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// codepoints.json is one object of "name": number members.
std::map<std::string, int> ReadCodepoints(const std::string& text)
{
    std::map<std::string, int> out;
    size_t at = 0;
    // Looks for quoted strings and keeps those followed by a colon, so this reads one flat object
    // and is no general JSON parser. In {"a": 12, "b": 7} it stores a = 12, where atoi skips the
    // space and stops at the comma, and then goes on from just behind the name's closing quote.
    // Escaped quotes aren't understood, and a name that comes twice keeps its last number.
    while ((at = text.find('"', at)) != std::string::npos) {
        size_t end = text.find('"', at + 1);
        if (end == std::string::npos)
            break;
        std::string name = text.substr(at + 1, end - at - 1);
        size_t colon = text.find_first_not_of(" \t\r\n", end + 1);
        at = end + 1;
        if (colon == std::string::npos || text[colon] != ':')
            continue;
        out[name] = std::atoi(text.c_str() + colon + 1);
    }
    return out;
}

// The glyph's coverage, 64 x 64, its ink box centred and scaled to `size` pixels of the em.
std::vector<float> GlyphCoverage(const Font& font, int codepoint, float size)
{
    std::vector<float> cover(kSide * kSide, 0.0f);
    int glyph = stbtt_FindGlyphIndex(&font.info, codepoint);
    // Glyph 0 is the font's "missing" glyph. A blank coverage is returned in its place, so the
    // icon stays clear instead of showing a box.
    if (glyph == 0)
        return cover;
    float scale = stbtt_ScaleForMappingEmToPixels(&font.info, size);
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBox(&font.info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    // An empty ink box has nothing to draw, and one larger than the picture would make the copy
    // below write outside cover. Both give a blank picture.
    if (w <= 0 || h <= 0 || w > kSide || h > kSide)
        return cover;
    std::vector<unsigned char> bitmap(size_t(w * h));
    // A quarter-pixel shift centres odd and even ink boxes alike.
    float shiftX = (float(kSide - w) / 2) - std::floor(float(kSide - w) / 2);
    float shiftY = (float(kSide - h) / 2) - std::floor(float(kSide - h) / 2);
    stbtt_MakeGlyphBitmapSubpixel(&font.info, bitmap.data(), w, h, w, scale, scale, shiftX, shiftY, glyph);
    // Only the size of the ink box is used, not its place relative to the baseline, so the glyph
    // is centred by what is visible. A box 40 wide starts at column 12 and leaves 12 on the other
    // side.
    int left = (kSide - w) / 2, top = (kSide - h) / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            cover[size_t((top + y) * kSide + left + x)] = float(bitmap[size_t(y * w + x)]) / 255;
    }
    return cover;
}

// A glyph icon: the glyph in the icon's colour over a pale edge, which keeps dark glyphs
// visible on dark backgrounds (the dark theme, the black end of a banner) and hardly shows on
// light ones.
void DrawGlyph(Canvas& canvas, const Font& font, const std::string& glyphName, uint32_t colour)
{
    auto found = font.codepoints.find(glyphName);
    // Reached without a usable font, since main stops with an error when a loaded font lacks a
    // name from the list. The tile then stands for the glyph.
    if (!font.ok || found == font.codepoints.end()) {
        canvas.Shape(Box(8, 8, 56, 56, 12), colour);
        return;
    }
    // At 58 pixels to the em, a glyph whose ink fills the whole em still has 3 pixels on each
    // side, room for the edge of up to 2 pixels painted around it.
    const std::vector<float> cover = GlyphCoverage(font, found->second, 58);
    auto at = [&](int x, int y) {
        // The edge below looks up to two pixels past the one it paints, so reads outside the
        // picture must answer "no ink" instead of running off the array.
        if (x < 0 || y < 0 || x >= kSide || y >= kSide)
            return 0.0f;
        return cover[size_t(y * kSide + x)];
    };
    // The edge: the coverage grown by a pixel and a half.
    canvas.Paint([&](float fx, float fy) {
        // Paint passes pixel centres, such as 10.5, so cutting off the fraction gives back the
        // pixel's index.
        int x = int(fx), y = int(fy);
        float best = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                float d = std::hypot(float(dx), float(dy));
                if (d > 2.0f)
                    continue;
                // Neighbours at distance 0, 1 and 1.41 count in full, and those at 2 with 2 - 1.34
                // = 0.66, which softens the rim. The strongest neighbour wins; adding them up
                // would thicken the edge beside broad strokes.
                float weight = d <= 1.5f ? 1.0f : 2.0f - d * 0.67f;
                best = std::max(best, at(x + dx, y + dy) * std::max(weight, 0.0f));
            }
        }
        return best;
    },
        Mix(colour, 0.8f), 0.75f);
    // Painted after the edge, so the glyph covers the pale colour under it and just the rim
    // remains visible.
    canvas.Paint([&](float fx, float fy) { return at(int(fx), int(fy)); }, colour);
}

// The drawn icons.

void Face(Canvas& c, uint32_t colour, int mood)
{
    const uint32_t ink = Mix(colour, -0.65f);
    c.Shape(Circle(32, 32, 28), colour);
    c.Shape(Ring(32, 32, 28, 3), ink);
    c.Shape(Circle(22.5f, 25, 4), ink);
    c.Shape(Circle(41.5f, 25, 4), ink);
    // The moods go from 1, the happiest, to 5, the saddest, following the number in the icon's
    // name; numbers above 5 would be drawn as 5.
    switch (mood) {
    case 1: // a broad open smile
        // The box removes the circle above y = 37, which leaves the lower part as an open mouth
        // with a flat top.
        c.Shape(Cut(Circle(32, 36, 15), Box(10, 10, 54, 37, 0)), ink);
        c.Shape(Cut(Circle(32, 36, 10), Box(10, 10, 54, 45, 0)), Mix(colour, 0.6f));
        break;
    case 2:
        c.Shape(Arc(32, 33, 14, 25, 155, 4), ink);
        break;
    case 3:
        c.Shape(Stroke({ { 20, 43 }, { 44, 43 } }, 4), ink);
        break;
    case 4:
        c.Shape(Arc(32, 58, 14, 230, 310, 4), ink);
        break;
    default: // a deep frown
        c.Shape(Arc(32, 55, 12, 200, 340, 4.5f), ink);
        c.Shape(Circle(44, 33, 2.5f), 0x6EC6FF); // a tear
        // The triangle puts a point on top of the circle and makes a drop of it.
        c.Shape(Polygon({ { 44, 29 }, { 46.3f, 33 }, { 41.7f, 33 } }), 0x6EC6FF);
        break;
    }
}

void Tick(Canvas& c, uint32_t colour, int style)
{
    const std::vector<std::pair<float, float>> tick { { 15, 33 }, { 27, 45 }, { 50, 19 } };
    switch (style) {
    case 1:
        c.Shape(Stroke(tick, 9), colour);
        break;
    case 2:
        c.Shape(Stroke({ { 12, 30 }, { 26, 50 }, { 54, 10 } }, 5), colour);
        break;
    case 3:
        c.Shape(Circle(32, 32, 28), colour);
        c.Shape(Stroke({ { 19, 33 }, { 28, 42 }, { 45, 22 } }, 6.5f), 0xFFFFFF);
        break;
    default:
        // A frame made by cutting a smaller box out of a larger one, 5 pixels wide on each side.
        // Its middle stays clear, so the page shows through behind the tick.
        c.Shape(Cut(Box(6, 6, 58, 58, 8), Box(11, 11, 53, 53, 4)), Mix(colour, -0.3f));
        c.Shape(Stroke({ { 18, 33 }, { 28, 43 }, { 47, 21 } }, 7), colour);
        break;
    }
}

void Cross(Canvas& c, uint32_t colour, int style)
{
    // Two diagonals across the square, each `inset` pixels from its corners: x(15, 9) joins (15,
    // 15) to (49, 49) and (49, 15) to (15, 49).
    auto x = [](float inset, float width) {
        return Join(Stroke({ { inset, inset }, { 64 - inset, 64 - inset } }, width),
            Stroke({ { 64 - inset, inset }, { inset, 64 - inset } }, width));
    };
    switch (style) {
    case 1:
        c.Shape(x(15, 9), colour);
        break;
    case 2:
        c.Shape(x(11, 5), colour);
        break;
    case 3:
        c.Shape(Circle(32, 32, 28), colour);
        c.Shape(x(21, 6.5f), 0xFFFFFF);
        break;
    default:
        c.Shape(Cut(Box(6, 6, 58, 58, 8), Box(11, 11, 53, 53, 4)), Mix(colour, -0.3f));
        c.Shape(x(20, 7), colour);
        break;
    }
}

void Bullet(Canvas& c, uint32_t colour, int n)
{
    // The numbers are those in the icons' names. A number without a case of its own gets the plain
    // disc, and such bullets differ by the colour in their recipe.
    switch (n) {
    case 2:
        c.Shape(Ring(32, 32, 11, 4.5f), colour);
        break;
    case 3:
        c.Shape(Box(21, 21, 43, 43, 1.5f), colour);
        break;
    case 4:
        c.Shape(Polygon({ { 32, 17 }, { 47, 32 }, { 32, 47 }, { 17, 32 } }), colour);
        break;
    case 5:
        c.Shape(Polygon({ { 22, 18 }, { 46, 32 }, { 22, 46 } }), colour);
        break;
    case 6:
        c.Shape(Stroke({ { 16, 32 }, { 46, 32 } }, 5), colour);
        c.Shape(Stroke({ { 35, 21 }, { 46, 32 }, { 35, 43 } }, 5), colour);
        break;
    case 7:
        c.Shape(Star(32, 33, 17, 7.5f), colour);
        break;
    case 8:
        c.Shape(Stroke({ { 18, 33 }, { 28, 43 }, { 47, 21 } }, 6), colour);
        break;
    case 9:
        c.Shape(Stroke({ { 20, 32 }, { 44, 32 } }, 5), colour);
        break;
    case 13:
        c.Shape(Box(20, 20, 44, 44, 5), colour);
        break;
    case 14:
        c.Shape(Circle(32, 32, 11), colour);
        c.Shape(Circle(28.5f, 28.5f, 3.5f), Mix(colour, 0.55f), 0.8f);
        break;
    case 15:
        c.Shape(Cut(Box(21, 21, 43, 43, 1.5f), Box(25, 25, 39, 39, 0)), colour);
        break;
    case 1:
        c.Shape(Circle(32, 32, 13), colour);
        break;
    default: // 0, 10, 11, 12: discs
        c.Shape(Circle(32, 32, 11), colour);
        break;
    }
}

// Head and shoulders on a tinted card: the placeholder of a pupil's portrait. `hair` 1 is
// long hair, 2 short hair, 3 two figures (a pupil whose gender isn't known), 0 neither.
void Portrait(Canvas& c, uint32_t colour, int hair)
{
    const uint32_t figure = Mix(colour, -0.25f);
    const uint32_t dark = Mix(colour, -0.5f);
    const Distance card = Box(2, 2, 62, 62, 8);
    // Limits a shape to the card by taking the larger of the two distances. The shoulders run down
    // to y = 80, past the picture, and without this they would also fill the card's clear rounded
    // corners.
    auto onCard = [&](Distance shape) { return [=](float x, float y) { return std::max(shape(x, y), card(x, y)); }; };
    c.Shape(card, Mix(colour, 0.78f));
    float x = 32;
    if (hair == 3) {
        const uint32_t back = Mix(colour, 0.3f);
        c.Shape(onCard(Box(28, 40, 66, 80, 16)), back);
        c.Shape(Circle(45, 25, 10), back);
        // Moves the front figure left of the middle, so that the paler one painted before it shows
        // behind its shoulder.
        x = 25;
    }
    // Long hair goes under the shoulders and the head, which are painted next, so it shows only
    // around them.
    if (hair == 1)
        c.Shape(Box(x - 15, 12, x + 15, 46, 13), dark);
    c.Shape(onCard(Box(x - 22, 42, x + 22, 80, 20)), figure);
    c.Shape(Circle(x, 27, 12), figure);
    // Short hair is a cap and must come after the head. Its circle, one pixel larger than the
    // head, is cut off below y = 24, which leaves the face free.
    if (hair == 2)
        c.Shape(Cut(Circle(x, 25, 13), Box(0, 24, 64, 64, 0)), dark);
    // The rim comes last, so it also runs over the shoulders where they reach the card's edge.
    c.Shape(Cut(card, Box(4, 4, 60, 60, 6.5f)), Mix(colour, -0.2f));
}

void Child(Canvas& c, uint32_t colour, bool girl)
{
    const uint32_t skin = 0xF2C9A0;
    const uint32_t ink = Mix(colour, -0.45f);
    // Painted from back to front: legs, arms, clothes, head, hair. The body hides the upper ends
    // of the limbs, so these needn't meet it exactly.
    c.Shape(Stroke({ { 27, 46 }, { 26, 60 } }, 6), ink);
    c.Shape(Stroke({ { 37, 46 }, { 38, 60 } }, 6), ink);
    c.Shape(Stroke({ { 22, 28 }, { 13, 42 } }, 5.5f), colour);
    c.Shape(Stroke({ { 42, 28 }, { 51, 42 } }, 5.5f), colour);
    if (girl) {
        c.Shape(Polygon({ { 32, 23 }, { 45, 52 }, { 19, 52 } }), colour);
        c.Shape(Box(24, 23, 40, 34, 5), colour);
    } else {
        c.Shape(Box(20, 24, 44, 48, 6), colour);
    }
    c.Shape(Circle(32, 14, 9.5f), skin);
    if (girl) {
        c.Shape(Circle(20, 11, 5), Mix(colour, -0.55f));
        c.Shape(Circle(44, 11, 5), Mix(colour, -0.55f));
        // The hair's circle is larger than the head and cut off at y = 12, two pixels lower than
        // the boy's.
        c.Shape(Cut(Circle(32, 13, 10.5f), Box(0, 12, 64, 64, 0)), Mix(colour, -0.55f));
    } else {
        c.Shape(Cut(Circle(32, 13, 10.5f), Box(0, 10, 64, 64, 0)), Mix(colour, -0.55f));
    }
}

// The program's mark: a slate in its wooden frame with a chalk tick.
void Slate(Canvas& c)
{
    // The colours are fixed here and don't follow the recipe, whose colour for these icons goes
    // only into the generated table.
    c.Shape(Box(4, 9, 60, 55, 7), 0xB07A3E);
    c.Shape(Cut(Box(4, 9, 60, 55, 7), Box(6, 11, 58, 53, 5.5f)), 0x7A5226);
    c.Shape(Box(11, 16, 53, 48, 3), 0x2E3A44);
    c.Shape(Stroke({ { 19, 32 }, { 27, 40 }, { 44, 22 } }, 4.5f), 0xF4F4EE);
    c.Shape(Stroke({ { 17, 44 }, { 30, 44 } }, 2), 0xF4F4EE, 0.6f);
}

// A school crest with an open book: the placeholder of a school's logo.
void Crest(Canvas& c, uint32_t colour)
{
    const std::vector<std::pair<float, float>> shield { { 10, 7 }, { 54, 7 }, { 54, 30 }, { 50, 42 }, { 42, 51 },
        { 32, 58 }, { 22, 51 }, { 14, 42 }, { 10, 30 } };
    c.Shape(Polygon(shield), colour);
    c.Shape([&](float x, float y) { return std::fabs(Polygon(shield)(x, y) + 2) - 1.5f; }, Mix(colour, -0.45f));
    c.Shape(Polygon({ { 17, 20 }, { 31, 23 }, { 31, 41 }, { 17, 38 } }), 0xFFFFFF);
    c.Shape(Polygon({ { 47, 20 }, { 33, 23 }, { 33, 41 }, { 47, 38 } }), 0xFFFFFF);
    c.Shape(Stroke({ { 20, 27 }, { 28, 29 } }, 1.5f), Mix(colour, -0.2f));
    c.Shape(Stroke({ { 44, 27 }, { 36, 29 } }, 1.5f), Mix(colour, -0.2f));
    c.Shape(Stroke({ { 20, 32 }, { 28, 34 } }, 1.5f), Mix(colour, -0.2f));
    c.Shape(Stroke({ { 44, 32 }, { 36, 34 } }, 1.5f), Mix(colour, -0.2f));
}

// One line of the icon list. The colour serves twice, for the drawing and as the banner colour
// written to the table, and the list's order becomes the table's order.
struct Recipe {
    const char* name;
    uint32_t colour;
    const char* glyph; // the icon font's glyph name, or null for a drawn icon
};

// The built-in icons in the program's list order, with their banner colours.
const Recipe kRecipes[] = {
    { "admin", 0x2B4C8C, "shield-user" },
    { "advanced", 0x5C6BC0, "sliders-horizontal" },
    { "ai", 0xFF5B6D, "sparkles" },
    { "applications", 0x7E57C2, "blocks" },
    { "assessment", 0x00A51B, "clipboard-check" },
    { "attendance", 0x1BA6D9, "calendar-check" },
    { "backup", 0x5D7A8C, "database-backup" },
    { "banks", 0x9A6B3F, "library" },
    { "bold", 0x4E637B, "bold" },
    { "boy", 0x2F7FD8, nullptr },
    { "browse", 0xE6A800, "folder-open" },
    { "bullet0", 0xC0C0C0, nullptr },
    { "bullet1", 0x202020, nullptr },
    { "bullet10", 0x2F7FD8, nullptr },
    { "bullet11", 0xD93A3A, nullptr },
    { "bullet12", 0x2EA043, nullptr },
    { "bullet13", 0xF08A24, nullptr },
    { "bullet14", 0x2F5D8C, nullptr },
    { "bullet15", 0x404040, nullptr },
    { "bullet2", 0x202020, nullptr },
    { "bullet3", 0x202020, nullptr },
    { "bullet4", 0x202020, nullptr },
    { "bullet5", 0x202020, nullptr },
    { "bullet6", 0x202020, nullptr },
    { "bullet7", 0xE6A800, nullptr },
    { "bullet8", 0x2EA043, nullptr },
    { "bullet9", 0x202020, nullptr },
    { "cancel", 0xD93A3A, "circle-x" },
    { "censor", 0x6D4C41, "eye-off" },
    { "clock", 0x1E88A8, "clock" },
    { "comment", 0x26A69A, "message-square-text" },
    { "copy", 0x3F7CC4, "copy" },
    { "cross1", 0xD93A3A, nullptr },
    { "cross2", 0xB71C1C, nullptr },
    { "cross3", 0xD93A3A, nullptr },
    { "cross4", 0xC62828, nullptr },
    { "custom", 0x8D6E63, "pencil-ruler" },
    { "cut", 0xE0603A, "scissors" },
    { "debug", 0x689F38, "bug" },
    { "demo", 0x5B7DB1, nullptr },
    { "demonstration", 0xF08A24, "presentation" },
    { "details", 0x1E88E5, "info" },
    { "document", 0x546E7A, "file-text" },
    { "documents", 0x607D8B, "files" },
    { "download", 0x2E9E5B, "download" },
    { "downloads", 0x43A047, "folder-down" },
    { "edit", 0xF59E0B, "pencil" },
    { "empty", 0xC0C0C0, nullptr },
    { "excel", 0x1D7044, "file-spreadsheet" },
    { "export", 0x00897B, "file-output" },
    { "favourite1", 0xF2B705, "star" },
    { "favourite2", 0xB08900, "star-off" },
    { "female", 0xE0508F, nullptr },
    { "font", 0x455A64, "type" },
    { "fontscolours", 0x31ACFF, "palette" },
    { "footer", 0x78909C, "panel-bottom" },
    { "forms", 0x3949AB, "school" },
    { "fullpage", 0x0097A7, "maximize" },
    { "gdpr", 0x3558A8, "shield" },
    { "gdprbackup", 0x2C4A8C, "archive" },
    { "gender", 0x9C4DCC, "venus-and-mars" },
    { "girl", 0xE0508F, nullptr },
    { "grades", 0xC08A00, "award" },
    { "grid", 0x00838F, "grid-3x3" },
    { "group", 0x5E35B1, "users" },
    { "header", 0x78909C, "panel-top" },
    { "heading", 0x37474F, "heading" },
    { "help", 0x1E88E5, "circle-help" },
    { "http", 0x0277BD, "link" },
    { "image", 0x43A047, "image" },
    { "import", 0x00897B, "import" },
    { "importqm", 0x00796B, "file-input" },
    { "internet", 0x0288D1, "globe" },
    { "italic", 0x4E637B, "italic" },
    { "landscape", 0x6D8F3C, "rectangle-horizontal" },
    { "larger", 0x2F7FD8, "a-arrow-up" },
    { "left", 0x3F7CC4, "arrow-left" },
    { "login", 0x2962A8, "log-in" },
    { "logo", 0xB07A3E, nullptr },
    { "male", 0x2F7FD8, nullptr },
    { "malefemale", 0x8A4FD0, nullptr },
    { "management", 0x00897B, "layout-dashboard" },
    { "manual", 0x8E5A2B, "book-open" },
    { "messages", 0xE57373, "mail" },
    { "messenger", 0x29B6F6, "message-circle" },
    { "next", 0x3F7CC4, "arrow-right" },
    { "ok", 0x2EA043, "check" },
    { "options", 0x607D8B, "settings" },
    { "password", 0xC9A000, "key-round" },
    { "past", 0x7B6FA8, "history" },
    { "paste", 0x8D6E63, "clipboard-paste" },
    { "pasteai", 0xFF5B6D, "clipboard-pen-line" },
    { "pause", 0xF08A24, "pause" },
    { "paused", 0xF08A24, "circle-pause" },
    { "pdf", 0xD32F2F, "file-text" },
    { "play", 0x2EA043, "play" },
    { "plus", 0x2EA043, "plus" },
    { "portrait", 0x7A8490, nullptr },
    { "print", 0x546E7A, "printer" },
    { "profiles", 0x6A5ACD, "layout-template" },
    { "progress", 0x00A5A5, "gauge" },
    { "quit", 0xC62828, "log-out" },
    { "sw_bold", 0x4E637B, "bold" },
    { "sw_font", 0x455A64, "type" },
    { "sw_fontscolours", 0x31ACFF, "palette" },
    { "sw_group", 0x5E35B1, "users" },
    { "sw_help", 0x1E88E5, "circle-help" },
    { "sw_italic", 0x4E637B, "italic" },
    { "sw_left", 0x3F7CC4, "arrow-left" },
    { "sw_logo", 0xB07A3E, nullptr },
    { "sw_management", 0x00897B, "layout-dashboard" },
    { "sw_messages", 0xE57373, "mail" },
    { "sw_quit", 0xDA223D, "log-out" },
    { "sw_refresh", 0x2E9E5B, "refresh-cw" },
    { "sw_right", 0x3F7CC4, "arrow-right" },
    { "sw_save", 0x6048AA, "save" },
    { "sw_search", 0x1E88A8, "search" },
    { "sw_signature", 0x3D5AFE, "signature" },
    { "sw_strike", 0x4E637B, "strikethrough" },
    { "sw_underline", 0x4E637B, "underline" },
    { "sw_view", 0x1E88A8, "eye" },
    { "redo", 0x3F7CC4, "redo-2" },
    { "refresh", 0x2E9E5B, "refresh-cw" },
    { "slatewise", 0xB07A3E, nullptr },
    { "quillmark", 0x7B3FA0, "feather" },
    { "reports", 0x3949AB, "notebook-text" },
    { "reporttext", 0x5C6BC0, "notepad-text" },
    { "rexport", 0x8E24AA, "merge" },
    { "right", 0x3F7CC4, "arrow-right" },
    { "save", 0x6048AA, "save" },
    { "save2", 0x7E57C2, "save-all" },
    { "search", 0x1E88A8, "search" },
    { "separator", 0x909090, nullptr },
    { "signature", 0x3D5AFE, "signature" },
    { "smaller", 0x2F7FD8, "a-arrow-down" },
    { "smile1", 0x2EA043, nullptr },
    { "smile2", 0x8BC34A, nullptr },
    { "smile3", 0xF2C12E, nullptr },
    { "smile4", 0xF08A24, nullptr },
    { "smile5", 0xD93A3A, nullptr },
    { "sort", 0x5D7A8C, "arrow-up-down" },
    { "spellcheck", 0xD84315, "spell-check" },
    { "square", 0x606060, "square" },
    { "ssl", 0x2EA043, "lock" },
    { "ssloff", 0xE0603A, "lock-open" },
    { "stack", 0x5C6BC0, "layers" },
    { "strike", 0x4E637B, "strikethrough" },
    { "students", 0xF08A24, "backpack" },
    { "subjects", 0x8E5A2B, "book-copy" },
    { "support", 0xE53935, "life-buoy" },
    { "teachers", 0x3558A8, "contact-round" },
    { "text", 0x455A64, "letter-text" },
    { "tick1", 0x2EA043, nullptr },
    { "tick2", 0x1E7B34, nullptr },
    { "tick3", 0x2EA043, nullptr },
    { "tick4", 0x2E8B3E, nullptr },
    { "tidy", 0x00A5A5, "remove-formatting" },
    { "tools", 0x607D8B, "wrench" },
    { "trash", 0x8D6E63, "trash-2" },
    { "tunnel", 0x5D7A8C, "arrow-right-left" },
    { "tutorial", 0xE53935, "clapperboard" },
    { "underline", 0x4E637B, "underline" },
    { "undo", 0x3F7CC4, "undo-2" },
    { "up", 0x3F7CC4, "arrow-up" },
    { "view", 0x1E88A8, "eye" },
    { "voucher", 0xF08A24, "ticket" },
    { "wexport", 0x2B579A, "file-type" },
    { "wizard", 0x8E24AA, "wand-sparkles" },
};

void DrawIcon(Canvas& c, const Font& font, const Recipe& recipe)
{
    const std::string name = recipe.name;
    // A glyph name settles the matter; the icon's own name is looked at only for drawn icons. A
    // new recipe with a null glyph needs a branch below, or it comes out clear without an error.
    if (recipe.glyph) {
        DrawGlyph(c, font, recipe.glyph, recipe.colour);
        return;
    }
    auto numbered = [&](const char* prefix) {
        // Gives the number after the prefix, or -1 when the name doesn't start with it: "bullet10"
        // gives 10. atoi answers 0 where no digits follow, so the tests below ask for at least 1,
        // except for bullets, where "bullet0" is a real icon.
        return name.rfind(prefix, 0) == 0 ? std::atoi(name.c_str() + std::strlen(prefix)) : -1;
    };
    if (int n = numbered("smile"); n >= 1)
        Face(c, recipe.colour, n);
    else if (int t = numbered("tick"); t >= 1)
        Tick(c, recipe.colour, t);
    else if (int x = numbered("cross"); x >= 1)
        Cross(c, recipe.colour, x);
    else if (int b = numbered("bullet"); b >= 0)
        Bullet(c, recipe.colour, b);
    else if (name == "female")
        Portrait(c, recipe.colour, 1);
    else if (name == "male")
        Portrait(c, recipe.colour, 2);
    else if (name == "malefemale")
        Portrait(c, recipe.colour, 3);
    else if (name == "portrait")
        Portrait(c, recipe.colour, 0);
    else if (name == "boy" || name == "girl")
        Child(c, recipe.colour, name == "girl");
    else if (name == "demo")
        Crest(c, recipe.colour);
    else if (name == "slatewise" || name == "logo" || name == "sw_logo")
        Slate(c);
    else if (name == "separator")
        c.Shape(Stroke({ { 32, 6 }, { 32, 58 } }, 3), recipe.colour);
    // "empty" stays clear.
}

void AppendBytes(void* context, void* data, int size)
{
    // The context is the std::string that main passes along with this callback. Appending, not
    // assigning, keeps the picture whole however many pieces it arrives in.
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), size_t(size));
}

}

int main(int argc, char** argv)
{
    // The font and its list of names come together or not at all, so two arguments are refused.
    // Status 2 means a wrong call, and 1 a failure while drawing or writing.
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: make_icons <out> [<font.ttf> <codepoints.json>]\n");
        return 2;
    }
    Font font;
    std::string fontBytes, codepoints;
    // A file that can't be read isn't an error here: font.ok stays false and the glyph icons
    // become tiles.
    if (argc == 4 && ReadWhole(argv[2], fontBytes) && ReadWhole(argv[3], codepoints)) {
        font.data.assign(fontBytes.begin(), fontBytes.end());
        font.codepoints = ReadCodepoints(codepoints);
        // Must follow the assignment of data, because info keeps pointers into that buffer. The
        // offset picks the first font, should the file be a collection.
        font.ok = stbtt_InitFont(&font.info, font.data.data(), stbtt_GetFontOffsetForIndex(font.data.data(), 0)) != 0;
    }

    const std::string out = argv[1];
    std::string blob;
    std::ostringstream table;
    for (const Recipe& recipe : kRecipes) {
        // A misspelt or withdrawn glyph name stops the build when there is a font, so a tile can't
        // slip unnoticed in among the real glyphs.
        if (recipe.glyph && font.ok && !font.codepoints.count(recipe.glyph)) {
            std::fprintf(stderr, "make_icons: the icon font has no glyph \"%s\"\n", recipe.glyph);
            return 1;
        }
        Canvas canvas;
        DrawIcon(canvas, font, recipe);
        const std::vector<uint8_t> pixels = canvas.Bytes();
        std::string png;
        stbi_write_png_compression_level = 9;
        if (!stbi_write_png_to_func(AppendBytes, &png, kSide, kSide, 4, pixels.data(), kSide * 4)) {
            std::fprintf(stderr, "make_icons: %s couldn't be written\n", recipe.name);
            return 1;
        }
        char colour[16];
        // Six digits with leading zeros, so 0x00A51B is written in full.
        std::snprintf(colour, sizeof colour, "0x%06X", unsigned(recipe.colour));
        // The blob's size before the picture is added is that picture's offset, so this has to
        // come before the append. The length leaves out the padding: a first picture of 1001 bytes
        // is listed as offset 0, length 1001, the blob then grows to 1004, and the next picture
        // starts there.
        table << "    { \"" << recipe.name << "\", qm_builtin_icon_data + " << blob.size() << ", " << png.size() << ", "
              << colour << " },\n";
        blob += png;
        // Each picture starts on a four-byte boundary.
        blob.resize((blob.size() + 3) & ~size_t(3), '\0');
    }

    std::ofstream bin(out + ".bin", std::ios::binary);
    bin.write(blob.data(), std::streamsize(blob.size()));
    std::ofstream cpp(out + ".cpp");
    // The generated source pulls the .bin in through the assembler, under the path given on the
    // command line, so that path must also be valid where the source gets compiled. The label
    // isn't declared global, so the table that uses it has to stay in the same generated file.
    cpp << "// The program's built-in icons, drawn at build time by tools/make_icons.cpp.\n\n"
           "#include \"writing/icons.h\"\n\n"
           "__asm__(\".pushsection .rodata\\n\"\n"
           "        \".balign 16\\n\"\n"
           "        \"qm_builtin_icon_data:\\n\"\n"
           "        \".incbin \\\""
        << out << ".bin\\\"\\n\"\n"
                  "        \".popsection\\n\");\n"
                  "extern \"C\" const unsigned char qm_builtin_icon_data[];\n\n"
                  "namespace qm {\n\nnamespace {\n\nconst BuiltinIcon kIcons[] = {\n"
        << table.str()
        << "};\n\n}\n\nstd::span<const BuiltinIcon> BuiltinIcons()\n{\n    return kIcons;\n}\n\n}\n";
    // Closing writes out what is still buffered, so the check comes afterwards; a disk that fills
    // up at the very end is noticed too.
    bin.close();
    cpp.close();
    if (!bin || !cpp) {
        std::fprintf(stderr, "make_icons: %s couldn't be written\n", out.c_str());
        return 1;
    }
    return 0;
}
