// The signature tidier's picture steps (see signature_tidier.h).

#include "writing/signature_tidier.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qm::tidy {

namespace {

constexpr float kPi = 3.1415927f;

// Offset in pixels, so byte offsets need a further factor of 4. The casts come before the
// multiplication so that a large picture does not overflow int. Nothing is checked here: a
// negative x or y would turn into a huge offset, so callers test the bounds first.
inline std::size_t Index(int x, int y, int width)
{
    return (std::size_t)y * (std::size_t)width + (std::size_t)x;
}

// Rounding is left to the caller, who adds 0.5 beforehand where it is wanted: 135.7 gives 135,
// while 135.7 + 0.5 gives 136. Writing the test as !(v > 0) also sends NaN to 0 rather than into
// the cast.
inline int ClampByte(float v)
{
    // Clamped to 0-255 and truncated.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return (int)v;
}

// The four neighbours and weights of a bilinear sample along one axis.
struct Axis {
    // May be -1 or lower for samples left of or above the picture; the second neighbour is lo + 1.
    int lo = 0;     // floor of the coordinate
    // Weight of the neighbour at lo + 1; the one at lo gets 1 - f.
    float f = 0.0f; // its fraction
};

inline Axis AxisOf(float v)
{
    // floor() without a call into the maths library; far-off coordinates are held to a range
    // an int keeps (they lie outside the picture either way).
    v = std::clamp(v, -1.0e8f, 1.0e8f);
    int lo = (int)v;
    // The cast drops the fraction towards zero, which is one too high for negative fractions: -0.3
    // becomes 0, is stepped down to -1, and the fraction comes out as 0.7.
    if ((float)lo > v)
        --lo;
    return Axis { lo, v - (float)lo };
}

// Bilinear red, green and blue between the pixels of `ax` and `ay`, outside pixels white. Each
// channel is the four pixels' values weighted in the same order whether or not all four lie
// inside, so that the quick path inside the picture gives exactly what the careful one does.
inline void SampleRgbAt(const Picture& p, Axis ax, Axis ay, float out[3])
{
    const float wx0 = 1.0f - ax.f, wx1 = ax.f, wy0 = 1.0f - ay.f, wy1 = ay.f;
    // The second neighbours at lo + 1 must exist too. A picture one pixel wide or high therefore
    // never takes this path.
    if (ax.lo >= 0 && ay.lo >= 0 && ax.lo + 1 < p.width && ay.lo + 1 < p.height) {
        const std::uint8_t* a = &p.bytes[Index(ax.lo, ay.lo, p.width) * 4];
        const std::uint8_t* c = a + (std::size_t)p.width * 4;
        // Products of the two axis weights; together they make 1, so a flat area keeps its value.
        // The slow path below must form them in the same way for the results to match exactly.
        const float w00 = wy0 * wx0, w01 = wy0 * wx1, w10 = wy1 * wx0, w11 = wy1 * wx1;
        for (int k = 0; k < 3; ++k) {
            float acc = 0.0f;
            acc += w00 * a[k];
            acc += w01 * a[4 + k];
            acc += w10 * c[k];
            acc += w11 * c[4 + k];
            out[k] = acc;
        }
        return;
    }
    float acc[3] = { 0.0f, 0.0f, 0.0f };
    for (int dy = 0; dy < 2; ++dy) {
        int py = ay.lo + dy;
        float wy = dy ? wy1 : wy0;
        for (int dx = 0; dx < 2; ++dx) {
            int px = ax.lo + dx;
            float w = wy * (dx ? wx1 : wx0);
            // Missing neighbours count as white with their full weight, so a sample half over the
            // edge fades towards paper instead of darkening.
            if (px < 0 || py < 0 || px >= p.width || py >= p.height) {
                acc[0] += w * 255.0f;
                acc[1] += w * 255.0f;
                acc[2] += w * 255.0f;
            } else {
                const std::uint8_t* q = &p.bytes[Index(px, py, p.width) * 4];
                acc[0] += w * q[0];
                acc[1] += w * q[1];
                acc[2] += w * q[2];
            }
        }
    }
    out[0] = acc[0];
    out[1] = acc[1];
    out[2] = acc[2];
}

// Whole coordinates are pixel centres here. Callers that work in continuous picture coordinates,
// where pixel 0 covers 0 to 1, subtract 0.5 first.
inline void SampleRgb(const Picture& p, float x, float y, float out[3])
{
    SampleRgbAt(p, AxisOf(x), AxisOf(y), out);
}

// Bilinear ink at (x, y), 0 outside the map; the same order of sums as SampleRgbAt.
inline float SampleInk(const InkMapData& ink, Axis ax, Axis ay)
{
    const float wx0 = 1.0f - ax.f, wx1 = ax.f, wy0 = 1.0f - ay.f, wy1 = ay.f;
    if (ax.lo >= 0 && ay.lo >= 0 && ax.lo + 1 < ink.width && ay.lo + 1 < ink.height) {
        const float* a = &ink.ink[Index(ax.lo, ay.lo, ink.width)];
        const float* c = a + ink.width;
        float acc = 0.0f;
        acc += wy0 * wx0 * a[0];
        acc += wy0 * wx1 * a[1];
        acc += wy1 * wx0 * c[0];
        acc += wy1 * wx1 * c[1];
        return acc;
    }
    // Skipping a neighbour outside the map is the same as adding ink of 0 for it, which matches
    // the white that SampleRgbAt uses there.
    float acc = 0.0f;
    for (int dy = 0; dy < 2; ++dy) {
        int py = ay.lo + dy;
        if (py < 0 || py >= ink.height)
            continue;
        float wy = dy ? wy1 : wy0;
        for (int dx = 0; dx < 2; ++dx) {
            int px = ax.lo + dx;
            if (px < 0 || px >= ink.width)
                continue;
            acc += wy * (dx ? wx1 : wx0) * ink.ink[Index(px, py, ink.width)];
        }
    }
    return acc;
}

// Every setting but 1 gives blue, 2 included. For 2 the callers take their colours from the
// picture and leave this result unused.
inline void InkColour(int setting, float out[3])
{
    const std::uint8_t* c = setting == 1 ? kBlackInk : kBlueInk;
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
}

// Weighted sum of red, green and blue scaled to 0-1; the weights add up to 1, so white gives 1.
// Alpha plays no part, so a see-through pixel counts by its stored colour.
std::vector<float> Brightness(const Picture& picture)
{
    std::size_t count = (std::size_t)picture.width * (std::size_t)picture.height;
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* q = &picture.bytes[i * 4];
        out[i] = (q[0] * 0.299f + q[1] * 0.587f + q[2] * 0.114f) / 255.0f;
    }
    return out;
}

// Takes out every group of strong ink (above 0.35, joined across eight neighbours) of at most
// `most` pixels, with the faint rim round it.
void RemoveSpecks(InkMapData& map, int most)
{
    const int w = map.width, h = map.height;
    constexpr float kStrong = 0.35f;
    std::vector<std::uint8_t> visited((std::size_t)w * (std::size_t)h, 0);
    std::vector<std::uint8_t> speck((std::size_t)w * (std::size_t)h, 0);
    std::vector<std::size_t> stack;
    std::vector<std::size_t> group;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::size_t start = Index(x, y, w);
            if (visited[start] || !(map.ink[start] > kStrong))
                continue;
            // Marked when pushed, not when popped; otherwise a pixel could be pushed by several
            // neighbours and counted more than once in the size.
            visited[start] = 1;
            stack.clear();
            group.clear();
            stack.push_back(start);
            long long size = 0;
            while (!stack.empty()) {
                std::size_t at = stack.back();
                stack.pop_back();
                ++size;
                // A group that grows past the limit is kept, so its members need no more
                // recording. The fill still runs to its end so that the whole group is marked
                // visited and is not started again as a smaller one.
                if (size <= most)
                    group.push_back(at);
                int ax = (int)(at % (std::size_t)w), ay = (int)(at / (std::size_t)w);
                for (int ny = std::max(0, ay - 1); ny <= std::min(h - 1, ay + 1); ++ny)
                    for (int nx = std::max(0, ax - 1); nx <= std::min(w - 1, ax + 1); ++nx) {
                        std::size_t n = Index(nx, ny, w);
                        if (!visited[n] && map.ink[n] > kStrong) {
                            visited[n] = 1;
                            stack.push_back(n);
                        }
                    }
            }
            if (size > most)
                continue;
            // Marked in a pass of its own, before clearing, so that the test below recognises
            // every member of the group whatever order they are visited in.
            for (std::size_t at : group)
                speck[at] = 1;
            for (std::size_t at : group) {
                int ax = (int)(at % (std::size_t)w), ay = (int)(at / (std::size_t)w);
                for (int ny = std::max(0, ay - 1); ny <= std::min(h - 1, ay + 1); ++ny)
                    for (int nx = std::max(0, ax - 1); nx <= std::min(w - 1, ax + 1); ++nx) {
                        std::size_t n = Index(nx, ny, w);
                        if (speck[n] || !(map.ink[n] > kStrong))
                            map.ink[n] = 0.0f;
                    }
            }
        }
    }
}

}

// Each output pixel is the average of a block of source pixels about r on a side, all four
// channels separately, with the average truncated. For 1000 x 600 and n = 500, r is 2, the result
// is 500 x 300, and output column 3 averages source columns 6 and 7.
Picture Shrink(const Picture& picture, int n)
{
    int longer = std::max(picture.width, picture.height);
    if (picture.Empty() || n < 1 || longer <= n)
        return picture;
    // e = n / longer and r = 1 / e, computed so that the longer side comes out as n exactly.
    const double r = (double)longer / (double)n;
    Picture out;
    // The shorter side is truncated but kept at 1 or more, so a very thin strip does not shrink to
    // nothing.
    out.width = std::max(1, (int)((double)picture.width * n / longer));
    out.height = std::max(1, (int)((double)picture.height * n / longer));
    out.bytes.resize((std::size_t)out.width * (std::size_t)out.height * 4);
    std::vector<int> colFrom(out.width), colTo(out.width);
    for (int j = 0; j < out.width; ++j) {
        int a = (int)(j * r);
        // Blocks meet without overlap because one ends where the next starts. With r = 1.5 the
        // columns start at 0, 1, 3, 4, so blocks alternate between one and two pixels; the a + 1
        // keeps a block from being empty.
        int b = std::max(a + 1, (int)((j + 1) * r));
        colFrom[j] = std::min(a, picture.width);
        colTo[j] = std::min(b, picture.width);
    }
    for (int i = 0; i < out.height; ++i) {
        int a = (int)(i * r);
        int b = std::max(a + 1, (int)((i + 1) * r));
        int rowFrom = std::min(a, picture.height), rowTo = std::min(b, picture.height);
        for (int j = 0; j < out.width; ++j) {
            unsigned long long sum[4] = { 0, 0, 0, 0 };
            for (int y = rowFrom; y < rowTo; ++y) {
                const std::uint8_t* q = &picture.bytes[Index(colFrom[j], y, picture.width) * 4];
                for (int x = colFrom[j]; x < colTo[j]; ++x, q += 4) {
                    sum[0] += q[0];
                    sum[1] += q[1];
                    sum[2] += q[2];
                    sum[3] += q[3];
                }
            }
            unsigned long long count = (unsigned long long)std::max(1, (rowTo - rowFrom) * (colTo[j] - colFrom[j]));
            std::uint8_t* o = &out.bytes[Index(j, i, out.width) * 4];
            for (int c = 0; c < 4; ++c)
                o[c] = (std::uint8_t)(sum[c] / count);
        }
    }
    return out;
}

float SampleChannel(const Picture& picture, float x, float y, int channel)
{
    // Takes the same bilinear steps as SampleRgbAt's careful path, for one channel, and alpha can
    // be asked for as well. `channel` is used unchecked and must be 0 to 3.
    Axis ax = AxisOf(x), ay = AxisOf(y);
    float acc = 0.0f;
    for (int dy = 0; dy < 2; ++dy) {
        int py = ay.lo + dy;
        float wy = dy ? ay.f : 1.0f - ay.f;
        for (int dx = 0; dx < 2; ++dx) {
            int px = ax.lo + dx;
            float w = wy * (dx ? ax.f : 1.0f - ax.f);
            float v = 255.0f;
            if (px >= 0 && py >= 0 && px < picture.width && py < picture.height)
                v = picture.bytes[Index(px, py, picture.width) * 4 + (std::size_t)channel];
            acc += w * v;
        }
    }
    return acc;
}

Picture Rotate(const Picture& picture, float angle)
{
    // The negated comparison also returns a copy when the angle is NaN.
    if (picture.Empty() || !(std::fabs(angle) >= 0.01f))
        return picture;
    Picture out;
    out.width = picture.width;
    out.height = picture.height;
    out.bytes.resize(picture.bytes.size());
    const float rad = angle * kPi / 180.0f;
    const float c = std::cos(rad), s = std::sin(rad);
    const float cx = picture.width / 2.0f, cy = picture.height / 2.0f;
    for (int y = 0; y < out.height; ++y) {
        // Works backwards: for each output pixel centre, the place it came from is found by
        // turning the offset from the centre the other way, so the output has no holes. A positive
        // angle turns the picture clockwise on screen; at 90 degrees the output pixel right of the
        // centre reads the one above it.
        float dy = y + 0.5f - cy;
        for (int x = 0; x < out.width; ++x) {
            float dx = x + 0.5f - cx;
            float sx = cx + dx * c + dy * s - 0.5f;
            float sy = cy - dx * s + dy * c - 0.5f;
            float rgb[3];
            SampleRgb(picture, sx, sy, rgb);
            std::uint8_t* o = &out.bytes[Index(x, y, out.width) * 4];
            o[0] = (std::uint8_t)ClampByte(rgb[0]);
            o[1] = (std::uint8_t)ClampByte(rgb[1]);
            o[2] = (std::uint8_t)ClampByte(rgb[2]);
            // The result is opaque throughout; the source's alpha is not carried over.
            o[3] = 255;
        }
    }
    return out;
}

float PaperLevel(const std::vector<float>& brightness, int stride, int x0, int y0, int x1, int y1)
{
    if (x1 <= x0 || y1 <= y0)
        return 1.0f;
    long long hist[64] = {};
    long long count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            float b = brightness[Index(x, y, stride)];
            // The factor just under 64 puts a brightness of 1.0 into bin 63 instead of a bin past
            // the end; the clamp below catches the rest.
            int bin = (int)(b * 63.99f);
            hist[std::clamp(bin, 0, 63)] += 1;
            ++count;
        }
    // Walks down from the brightest bin until just over a tenth of the pixels are passed. With 100
    // pixels 11 are wanted: 8 in bin 63 and 5 in bin 60 stop at bin 60, giving 60.5 / 64, about
    // 0.945. A few glaring pixels thus do not set the level.
    const long long wanted = count / 10 + 1;
    long long total = 0;
    int bin = 63;
    for (; bin > 0; --bin) {
        total += hist[bin];
        if (total >= wanted)
            break;
    }
    // The floor keeps a nearly black region from passing as paper of its own and keeps InkMap from
    // dividing by a value near 0.
    return std::max(0.2f, (bin + 0.5f) / 64.0f);
}

std::vector<float> PaperMap(const Picture& picture, const std::vector<float>& brightness, bool evenOut)
{
    const int w = picture.width, h = picture.height;
    std::vector<float> out((std::size_t)std::max(0, w) * (std::size_t)std::max(0, h));
    if (out.empty())
        return out;
    if (!evenOut) {
        std::fill(out.begin(), out.end(), PaperLevel(brightness, w, 0, 0, w, h));
        return out;
    }
    // Tile size in pixels: a sixteenth of the shorter side, but at least 16. A 1400 x 1000 picture
    // gets tiles of 62.
    const int t = std::max(16, std::min(w, h) / 16);
    // Rounded up, so the last column and row of tiles may be narrower; the std::min calls below
    // cut them at the picture's edge.
    const int gw = (w + t - 1) / t, gh = (h + t - 1) / t;
    std::vector<float> grid((std::size_t)gw * (std::size_t)gh);
    for (int ty = 0; ty < gh; ++ty)
        for (int tx = 0; tx < gw; ++tx)
            grid[Index(tx, ty, gw)] = PaperLevel(brightness, w, tx * t, ty * t, std::min(w, (tx + 1) * t), std::min(h, (ty + 1) * t));
    // The brightest of up to nine tiles replaces each one. A tile mostly covered by writing
    // measures too dark and would wash its own ink out; a neighbour with bare paper corrects that.
    std::vector<float> widest(grid.size());
    for (int ty = 0; ty < gh; ++ty)
        for (int tx = 0; tx < gw; ++tx) {
            float v = 0.0f;
            for (int ny = std::max(0, ty - 1); ny <= std::min(gh - 1, ty + 1); ++ny)
                for (int nx = std::max(0, tx - 1); nx <= std::min(gw - 1, tx + 1); ++nx)
                    v = std::max(v, grid[Index(nx, ny, gw)]);
            widest[Index(tx, ty, gw)] = v;
        }
    // Each column's place between tiles, worked out once.
    std::vector<int> colLo(w), colHi(w);
    std::vector<float> colF(w);
    for (int x = 0; x < w; ++x) {
        // Position in tile units, with whole numbers at tile centres. With t = 62, column 62 gives
        // 62.5 / 62 - 0.5, about 0.51, roughly midway between tiles 0 and 1. The clamp holds the
        // outer half tiles at the level of the edge tile.
        float g = std::clamp((x + 0.5f) / t - 0.5f, 0.0f, (float)(gw - 1));
        colLo[x] = (int)g;
        colHi[x] = std::min(colLo[x] + 1, gw - 1);
        colF[x] = g - colLo[x];
    }
    for (int y = 0; y < h; ++y) {
        float g = std::clamp((y + 0.5f) / t - 0.5f, 0.0f, (float)(gh - 1));
        int lo = (int)g, hi = std::min(lo + 1, gh - 1);
        float f = g - lo;
        const float* top = &widest[Index(0, lo, gw)];
        const float* bottom = &widest[Index(0, hi, gw)];
        float* o = &out[Index(0, y, w)];
        for (int x = 0; x < w; ++x) {
            float a = top[colLo[x]] + (top[colHi[x]] - top[colLo[x]]) * colF[x];
            float b = bottom[colLo[x]] + (bottom[colHi[x]] - bottom[colLo[x]]) * colF[x];
            o[x] = a + (b - a) * f;
        }
    }
    return out;
}

InkMapData InkMap(const Picture& picture, const Settings& settings)
{
    InkMapData map;
    if (picture.Empty())
        return map;
    map.width = picture.width;
    map.height = picture.height;
    std::vector<float> brightness = Brightness(picture);
    std::vector<float> paper = PaperMap(picture, brightness, settings.evenOut);
    const float p = std::clamp(settings.paper, 0.0f, 0.95f);
    // Never below 0.02, so a full-ink setting at or under the paper setting gives a steep step
    // rather than a division by zero or a reversed scale.
    const float range = std::max(settings.ink, p + 0.02f) - p;
    map.ink.resize(brightness.size());
    for (std::size_t i = 0; i < brightness.size(); ++i) {
        // Darkness relative to the paper behind the pixel, with anything brighter than the paper
        // cut to 0. With the default limits 0.15 and 0.55, brightness 0.52 on paper of 0.8 is a
        // darkness of 0.35, which becomes ink of 0.5.
        float dark = 1.0f - std::min(brightness[i] / paper[i], 1.0f);
        map.ink[i] = std::clamp((dark - p) / range, 0.0f, 1.0f);
    }
    if (settings.specks > 0)
        RemoveSpecks(map, settings.specks);
    return map;
}

// Finds the first and last inked column of each row and widens the bounds by them. The rows come
// in rising order, so the latest inked one is the bottom.
Rect InkBounds(const InkMapData& ink, float threshold)
{
    int minX = ink.width, minY = ink.height, maxX = -1, maxY = -1;
    for (int y = 0; y < ink.height; ++y) {
        const float* row = &ink.ink[Index(0, y, ink.width)];
        int first = -1, last = -1;
        for (int x = 0; x < ink.width; ++x)
            if (row[x] > threshold) {
                if (first < 0)
                    first = x;
                last = x;
            }
        if (first < 0)
            continue;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        minY = std::min(minY, y);
        maxY = y;
    }
    if (maxX < 0)
        return Rect {};
    // The last column and row are included, hence the + 1: a single pixel at (3, 5) gives x 3, y 5
    // and a size of 1 x 1.
    return Rect { (float)minX, (float)minY, (float)(maxX - minX + 1), (float)(maxY - minY + 1) };
}

Rect AutoCrop(const InkMapData& ink)
{
    // The box lies within the map and has whole-number sides, so the casts below lose nothing and
    // the rows can be read without bounds tests.
    Rect box = InkBounds(ink, 0.3f);
    if (box.Empty())
        return Rect {};
    const int bx = (int)box.x, by = (int)box.y, bw = (int)box.width, bh = (int)box.height;
    std::vector<double> sums(bh, 0.0);
    for (int r = 0; r < bh; ++r) {
        const float* row = &ink.ink[Index(bx, by + r, ink.width)];
        double s = 0.0;
        for (int x = 0; x < bw; ++x)
            s += row[x];
        sums[r] = s;
    }
    // Averages over up to five rows, fewer at the ends, so that a single thin or empty row inside
    // the writing is not taken for its lower edge.
    std::vector<double> smooth(bh, 0.0);
    for (int r = 0; r < bh; ++r) {
        double s = 0.0;
        int n = 0;
        for (int k = std::max(0, r - 2); k <= std::min(bh - 1, r + 2); ++k) {
            s += sums[k];
            ++n;
        }
        smooth[r] = s / n;
    }
    int peak = 0;
    for (int r = 1; r < bh; ++r)
        if (smooth[r] > smooth[peak])
            peak = r;
    // The baseline is the first row below the densest one where the ink falls under a fifth of the
    // peak, so sparse tails hanging below count as descenders. If it never falls that far, the
    // bottom of the box serves.
    float baseline = box.y + box.height;
    for (int r = peak; r < bh; ++r)
        if (smooth[r] < 0.2 * smooth[peak]) {
            baseline = (float)(by + r);
            break;
        }
    const float margin = box.height * 0.06f + 4.0f;
    Rect crop;
    crop.x = box.x - margin;
    crop.width = box.width + 2.0f * margin;
    const float bottom = box.y + box.height;
    // Two heights are worked out, one that leaves room for the margin below the baseline in 4/9 of
    // the crop and one for the margin above it in 5/9; the larger satisfies both. With box y 100,
    // height 90 and baseline 160 the margin is 9.4, the needs are 88.65 and 124.92, and the crop
    // runs from 90.6 to about 215.5.
    const float H = std::max((bottom + margin - baseline) / (4.0f / 9.0f), (baseline - (box.y - margin)) / (5.0f / 9.0f));
    crop.y = baseline - H * 5.0f / 9.0f;
    crop.height = H;
    return crop;
}

// Squaring rewards crowding: ten points in one bin score 100, spread over ten bins they score 10.
// Scores are comparable only between calls with the same points and diagonal.
double ProjectionScore(const std::vector<Point>& points, float diagonal, float angle)
{
    const int bins = (int)diagonal + 2;
    std::vector<long long> hist((std::size_t)std::max(0, bins), 0);
    const float rad = angle * kPi / 180.0f;
    const float s = std::sin(rad), c = std::cos(rad);
    const float half = diagonal / 2.0f;
    for (const Point& p : points) {
        // The height the point would have after Rotate by the same angle, with the same sign, so
        // the best angle found here can be passed straight to it. Adding half the diagonal brings
        // heights above the centre to positive bins.
        int bin = (int)(p.x * s + p.y * c + half);
        if (bin >= 0 && bin < bins)
            ++hist[(std::size_t)bin];
    }
    double score = 0.0;
    for (long long n : hist)
        score += (double)n * (double)n;
    return score;
}

float LevelAngle(const Picture& working, const Settings& settings)
{
    // The search tries 60 angles over all points, so it runs on a copy of at most 500 pixels a
    // side. The ink settings, the speck size among them, apply to that smaller copy.
    Picture small = Shrink(working, 500);
    InkMapData ink = InkMap(small, settings);
    std::vector<Point> points;
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
            if (ink.At(x, y) > 0.4f)
                points.push_back(Point { x - small.width * 0.5f, y - small.height * 0.5f });
    if (points.size() < 20)
        return 0.0f;
    const float diagonal = (float)std::hypot((double)small.width, (double)small.height);
    float best = -12.0f;
    double bestScore = -1.0;
    // Coarse pass: 49 angles half a degree apart. A tie keeps the earlier angle, as the comparison
    // is strict.
    for (int k = 0; k <= 48; ++k) {
        float a = -12.0f + 0.5f * k;
        double score = ProjectionScore(points, diagonal, a);
        if (score > bestScore) {
            bestScore = score;
            best = a;
        }
    }
    // The centre of the fine pass is held apart because `best` changes during the loop. The best
    // score carries over, so the fine pass replaces the coarse angle only by scoring higher.
    const float coarse = best;
    for (int k = -5; k <= 5; ++k) {
        float a = coarse + 0.1f * k;
        double score = ProjectionScore(points, diagonal, a);
        if (score > bestScore) {
            bestScore = score;
            best = a;
        }
    }
    // Removes the float residue of the 0.1 steps, so the angle is the nearest float to a whole
    // tenth.
    return (float)(std::round((double)best * 10.0) / 10.0);
}

Picture FindWriting(const Picture& picture)
{
    if (picture.Empty())
        return picture;
    Picture small = Shrink(picture, 800);
    // Default settings, not the user's, so the cut does not depend on how the tidier is adjusted.
    InkMapData ink = InkMap(small, Settings {});
    Rect box = InkBounds(ink, 0.4f);
    // Cuts only when the writing leaves more than a fifth of the width or of the height free; a
    // picture already filled by writing is merely shrunk.
    if (!box.Empty() && (box.width < 0.8f * small.width || box.height < 0.8f * small.height)) {
        // Margin in pixels of the small copy; `l` then scales to the full picture. From 4000 wide
        // to 800, l is 5: a box at x 100, 200 wide and 80 high, gets a margin of 60, so columns
        // 200 to 1800 are cut.
        const float margin = std::max(box.width, box.height) * 0.25f + 10.0f;
        const float l = (float)picture.width / (float)small.width;
        auto from = [&](float v) {
            float scaled = v * l;
            return scaled < 1.0f ? 0 : (int)scaled;
        };
        int x0 = from(box.x - margin);
        int x1 = std::min(picture.width, (int)((box.x + box.width + margin) * l));
        int y0 = from(box.y - margin);
        int y1 = std::min(picture.height, (int)((box.y + box.height + margin) * l));
        if (x1 > x0 && y1 > y0) {
            Picture cut;
            cut.width = x1 - x0;
            cut.height = y1 - y0;
            cut.bytes.resize((std::size_t)cut.width * (std::size_t)cut.height * 4);
            // Copied from the full picture rather than the small copy, so the writing keeps its
            // detail up to the final limit of 1400.
            for (int y = 0; y < cut.height; ++y)
                std::copy_n(&picture.bytes[Index(x0, y0 + y, picture.width) * 4], (std::size_t)cut.width * 4,
                    &cut.bytes[Index(0, y, cut.width) * 4]);
            return Shrink(cut, 1400);
        }
    }
    return Shrink(picture, 1400);
}

Rect CropLimits(int width, int height, const Rect& automatic)
{
    Rect limits { 0.0f, 0.0f, (float)std::max(0, width), (float)std::max(0, height) };
    if (automatic.Empty())
        return limits;
    // The smallest rectangle around both, so the automatic crop itself always fits within the
    // limits.
    float left = std::min(limits.x, automatic.x);
    float top = std::min(limits.y, automatic.y);
    float right = std::max(limits.x + limits.width, automatic.x + automatic.width);
    float bottom = std::max(limits.y + limits.height, automatic.y + automatic.height);
    return Rect { left, top, right - left, bottom - top };
}

Rect KeepCropInside(const Rect& crop, const Rect& limits, int edges)
{
    if (limits.Empty())
        return crop;
    const float lr = limits.x + limits.width, lb = limits.y + limits.height;
    Rect out = crop;
    // The size is cut before the position is held; a crop larger than the limits would otherwise
    // give std::clamp a lower bound above its upper one, which is undefined.
    if (edges & kEdgeInside) {
        out.width = std::min(out.width, limits.width);
        out.height = std::min(out.height, limits.height);
        out.x = std::clamp(out.x, limits.x, lr - out.width);
        out.y = std::clamp(out.y, limits.y, lb - out.height);
        return out;
    }
    // Works on edges rather than on position and size, so stopping one edge leaves the opposite
    // one where it was. Edges not being dragged are left alone even if they lie outside.
    float left = crop.x, top = crop.y, right = crop.x + crop.width, bottom = crop.y + crop.height;
    if (edges & kEdgeLeft)
        left = std::max(left, limits.x);
    if (edges & kEdgeRight)
        right = std::min(right, lr);
    if (edges & kEdgeTop)
        top = std::max(top, limits.y);
    if (edges & kEdgeBottom)
        bottom = std::min(bottom, lb);
    return Rect { left, top, right - left, bottom - top };
}

Rect DragCrop(const Rect& start, int edges, float dx, float dy, const Rect& limits)
{
    constexpr float kLeast = 8.0f;
    if (edges & kEdgeInside)
        return KeepCropInside(Rect { start.x + dx, start.y + dy, start.width, start.height }, limits, edges);
    // Each dragged edge goes where the mouse takes it, stopped at the limits, and then keeps the
    // least size from the edge opposite.
    Rect moved = start;
    if (edges & kEdgeLeft) {
        moved.x = start.x + dx;
        // The width may turn negative here when the left edge is dragged past the right one; the
        // least-size step below puts it right.
        moved.width = start.x + start.width - moved.x;
    }
    if (edges & kEdgeRight)
        moved.width = start.width + dx;
    if (edges & kEdgeTop) {
        moved.y = start.y + dy;
        moved.height = start.y + start.height - moved.y;
    }
    if (edges & kEdgeBottom)
        moved.height = start.height + dy;
    Rect out = KeepCropInside(moved, limits, edges);
    if (edges & kEdgeLeft) {
        // Measured from the start crop, so the right edge stays fixed. Start x 100, width 50, dx
        // 60: the left edge would reach 160, is held at 142, and the width becomes 8.
        float right = start.x + start.width;
        out.x = std::min(out.x, right - kLeast);
        out.width = right - out.x;
    }
    if (edges & kEdgeRight)
        out.width = std::max(out.width, kLeast);
    if (edges & kEdgeTop) {
        float bottom = start.y + start.height;
        out.y = std::min(out.y, bottom - kLeast);
        out.height = bottom - out.y;
    }
    if (edges & kEdgeBottom)
        out.height = std::max(out.height, kLeast);
    return out;
}

// Samples `ink` and `straightened` at the same coordinates, so the two must come from the same
// picture, as Rebuild arranges. The crop may reach past them; what lies outside is paper.
Picture MakeSignature(const Picture& straightened, const InkMapData& ink, const Settings& settings)
{
    Rect crop = settings.crop;
    if (crop.Empty())
        crop = AutoCrop(ink);
    if (crop.Empty())
        crop = Rect { 0.0f, 0.0f, (float)straightened.width, (float)straightened.height };
    Picture out;
    if (crop.Empty())
        return out;
    // The default 50 mm gives 500 pixels. The height then follows the crop's proportions, except
    // where the limits of 4 and 4000 step in.
    out.width = std::clamp((int)std::lround(settings.width * kPixelsPerMillimetre), 16, 4000);
    double tall = (double)out.width * crop.height / crop.width;
    out.height = (int)std::clamp(std::round(tall), 4.0, 4000.0);
    const float sx = crop.width / out.width, sy = crop.height / out.height;
    // Samples per pixel along each axis, about one for every source pixel covered: a 1200 pixel
    // crop made 500 wide has a step of 2.4 and takes 3. Fewer would let thin strokes fall between
    // samples.
    const int n = std::clamp((int)std::ceil(std::max(sx, sy)), 1, 4);
    const bool asScanned = settings.inkColour == 2;
    float fixed[3];
    InkColour(settings.inkColour, fixed);
    out.bytes.resize((std::size_t)out.width * (std::size_t)out.height * 4);

    // Where every sample of a row or a column falls wholly outside the picture there is only
    // paper, so such pixels are filled without sampling: the work stays in proportion to the
    // part of the crop that the picture covers, however far the crop reaches.
    std::vector<Axis> xs((std::size_t)out.width * n), ys((std::size_t)out.height * n);
    std::vector<std::uint8_t> colPaper(out.width, 1), rowPaper(out.height, 1);
    for (int j = 0; j < out.width; ++j)
        for (int k = 0; k < n; ++k) {
            // Samples sit at the centres of n equal parts of the output pixel. With a step of 2.4
            // and n = 3 the first falls at crop.x + 0.4, less 0.5 to count from pixel centres.
            float x = ((k + 0.5f) / n + j) * sx + crop.x - 0.5f;
            Axis a = AxisOf(x);
            xs[(std::size_t)j * n + k] = a;
            // At least one of the two neighbours is inside. A column stays marked as paper only if
            // this fails for all its n samples.
            if (a.lo + 1 >= 0 && a.lo < ink.width)
                colPaper[j] = 0;
        }
    for (int i = 0; i < out.height; ++i)
        for (int m = 0; m < n; ++m) {
            float y = ((m + 0.5f) / n + i) * sy + crop.y - 0.5f;
            Axis a = AxisOf(y);
            ys[(std::size_t)i * n + m] = a;
            if (a.lo + 1 >= 0 && a.lo < ink.height)
                rowPaper[i] = 0;
        }

    const float samples = (float)(n * n);
    // White paper blends the colour into white by the ink: red 16 at ink 0.5 gives 136.
    // See-through paper stores the colour unblended and puts the ink in alpha, so 0.5 gives 128;
    // blending there as well would lighten the strokes twice once laid on a page.
    auto write = [&](std::uint8_t* o, float inkValue, const float colour[3]) {
        if (!settings.clearPaper) {
            for (int c = 0; c < 3; ++c)
                o[c] = (std::uint8_t)ClampByte((colour[c] - 255.0f) * inkValue + 255.0f + 0.5f);
            o[3] = 255;
        } else {
            for (int c = 0; c < 3; ++c)
                o[c] = (std::uint8_t)ClampByte(colour[c]);
            o[3] = (std::uint8_t)ClampByte(inkValue * 255.0f + 0.5f);
        }
    };
    const float white[3] = { 255.0f, 255.0f, 255.0f };
    for (int i = 0; i < out.height; ++i) {
        for (int j = 0; j < out.width; ++j) {
            std::uint8_t* o = &out.bytes[Index(j, i, out.width) * 4];
            if (rowPaper[i] || colPaper[j]) {
                // Ink 0 still writes a colour, which under clear paper stays in the bytes behind
                // an alpha of 0.
                write(o, 0.0f, asScanned ? white : fixed);
                continue;
            }
            float inkSum = 0.0f;
            float rgb[3] = { 0.0f, 0.0f, 0.0f };
            for (int m = 0; m < n; ++m) {
                Axis ay = ys[(std::size_t)i * n + m];
                for (int k = 0; k < n; ++k) {
                    Axis ax = xs[(std::size_t)j * n + k];
                    inkSum += SampleInk(ink, ax, ay);
                    if (asScanned) {
                        float c[3];
                        SampleRgbAt(straightened, ax, ay, c);
                        rgb[0] += c[0];
                        rgb[1] += c[1];
                        rgb[2] += c[2];
                    }
                }
            }
            float colour[3];
            if (asScanned)
                for (int c = 0; c < 3; ++c)
                    colour[c] = rgb[c] / samples;
            else
                std::copy_n(fixed, 3, colour);
            write(o, inkSum / samples, colour);
        }
    }
    return out;
}

Picture MakePreview(const Picture& straightened, const InkMapData& ink, const Settings& settings)
{
    Picture out;
    // The loop below uses one index for both inputs, so differing sizes are refused with an empty
    // picture instead of reading out of bounds.
    if (straightened.Empty() || ink.width != straightened.width || ink.height != straightened.height)
        return out;
    out.width = straightened.width;
    out.height = straightened.height;
    out.bytes.resize(straightened.bytes.size());
    float fixed[3];
    InkColour(settings.inkColour, fixed);
    const bool asScanned = settings.inkColour == 2;
    const std::size_t count = (std::size_t)out.width * (std::size_t)out.height;
    // Uses the blend MakeSignature uses for white paper, one pixel to one pixel. The crop and the
    // clear-paper setting have no effect here, and the result is opaque.
    for (std::size_t i = 0; i < count; ++i) {
        float v = ink.ink[i];
        const std::uint8_t* q = &straightened.bytes[i * 4];
        std::uint8_t* o = &out.bytes[i * 4];
        for (int c = 0; c < 3; ++c) {
            float colour = asScanned ? (float)q[c] : fixed[c];
            o[c] = (std::uint8_t)ClampByte((colour - 255.0f) * v + 255.0f + 0.5f);
        }
        o[3] = 255;
    }
    return out;
}

// Each step feeds the next: the ink is measured on the turned picture, the crop on the ink, and
// both pictures are made from all of these. Turning starts from `working` every time, so repeated
// changes of angle do not blur the picture further.
Rebuilt Rebuild(const Picture& working, Settings& settings)
{
    Rebuilt out;
    if (working.Empty())
        return out;
    out.straightened = Rotate(working, settings.angle);
    out.ink = InkMap(out.straightened, settings);
    out.automatic = AutoCrop(out.ink);
    // The crop is written back, so later calls find it set and keep it, even after the angle or
    // ink settings change. A caller who wants it fitted afresh must empty it first; `automatic` is
    // worked out either way.
    if (settings.crop.Empty()) {
        settings.crop = out.automatic;
        if (settings.crop.Empty())
            settings.crop = Rect { 0.0f, 0.0f, (float)out.straightened.width, (float)out.straightened.height };
    }
    out.preview = MakePreview(out.straightened, out.ink, settings);
    out.result = MakeSignature(out.straightened, out.ink, settings);
    return out;
}

}
