#pragma once
// The picture steps of the signature tidier: a scanned page, a phone photo or a stored picture
// made into a clean signature. The writing is found on a whole page, the page straightened, the
// paper's brightness measured behind every pixel so that shading goes, the ink measured against
// it, specks taken out, the crop fitted so that the writing sits on the report's signature line,
// and the result sampled to its printed width in the chosen ink colour. Every function here is a
// pure function of its inputs and may run on any thread.

#include <cstdint>
#include <vector>

namespace qm::tidy {

/// A picture: RGBA, four bytes a pixel, rows top down.
struct Picture {
    int width = 0;                   // pixels
    int height = 0;                  // pixels
    std::vector<std::uint8_t> bytes; // width x height x 4

    [[nodiscard]] bool Empty() const { return width < 1 || height < 1; }
};

/// A rectangle in pixels of the straightened picture; a width or height of 0 or less is empty.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    [[nodiscard]] bool Empty() const { return !(width > 0.0f) || !(height > 0.0f); }
    bool operator==(const Rect&) const = default;
};

/// The tidier's settings.
struct Settings {
    float angle = 0.0f;        // degrees, either way; 0 until levelled
    bool evenOut = true;       // even out the paper's shading
    float paper = 0.15f;       // darkness up to this counts as paper (0-1)
    float ink = 0.55f;         // darkness from this counts as full ink (0-1)
    int specks = 40;           // groups of ink of at most this many pixels go; 0 keeps all
    int inkColour = 0;         // 0 Blue, 1 Black, 2 As scanned
    bool clearPaper = true;    // the paper is see-through (else white)
    Rect crop;                 // in the straightened picture; empty: automatic
    float width = 50.0f;       // millimetres on the printed report
};

/// The ink colours by setting (red, green, blue); As scanned has none of its own.
inline constexpr std::uint8_t kBlueInk[3] = { 16, 52, 150 };
inline constexpr std::uint8_t kBlackInk[3] = { 22, 22, 26 };

/// Pixels of the result per millimetre of printed width.
inline constexpr float kPixelsPerMillimetre = 10.0f;

/// The ink map: one value from 0 (paper) to 1 (full ink) per pixel, rows top down.
struct InkMapData {
    int width = 0;
    int height = 0;
    std::vector<float> ink;

    [[nodiscard]] float At(int x, int y) const { return ink[(std::size_t)y * (std::size_t)width + (std::size_t)x]; }
};

/// The picture made smaller by block averages so that its longer side is at most `n`; a copy
/// when it is empty or already small enough.
[[nodiscard]] Picture Shrink(const Picture& picture, int n);

/// Bilinear value of one channel (0 red ... 3 alpha) at (x, y); pixels outside count as 255.
[[nodiscard]] float SampleChannel(const Picture& picture, float x, float y, int channel);

/// The picture turned by `angle` degrees about its centre, at the same size; corners from
/// outside are white. A copy for an empty picture or an angle under 0.01 degrees either way.
[[nodiscard]] Picture Rotate(const Picture& picture, float angle);

/// The paper's brightness in one region of brightness values (0-1): from the brightest tenth
/// of its 64-bin histogram, at least 0.2; 1.0 for an empty region. `stride` is the row length
/// of `brightness`; the region is columns x0..x1 and rows y0..y1 (ends excluded).
[[nodiscard]] float PaperLevel(const std::vector<float>& brightness, int stride, int x0, int y0, int x1, int y1);

/// The paper's brightness behind every pixel: one level for the whole picture, or with
/// `evenOut` a level per tile, each the brightest of its neighbourhood, blended between tiles.
[[nodiscard]] std::vector<float> PaperMap(const Picture& picture, const std::vector<float>& brightness, bool evenOut);

/// How much ink each pixel holds against the paper behind it, with specks taken out.
[[nodiscard]] InkMapData InkMap(const Picture& picture, const Settings& settings);

/// The smallest rectangle holding every pixel whose ink is above `threshold`; empty (all 0)
/// when there is none.
[[nodiscard]] Rect InkBounds(const InkMapData& ink, float threshold);

/// The crop that holds the writing with a margin and puts its baseline 5/9 of the way down;
/// empty when there is no ink. It may reach beyond the picture (paper is added there).
[[nodiscard]] Rect AutoCrop(const InkMapData& ink);

/// A point relative to the picture's centre, for levelling.
struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

/// How sharply the points fall into rows when turned by `angle` degrees: the sum of the
/// squared counts of a histogram of their heights, one bin per pixel of `diagonal`.
[[nodiscard]] double ProjectionScore(const std::vector<Point>& points, float diagonal, float angle);

/// The angle, in tenths of a degree from -12 to 12, that makes the writing run level; 0 with
/// fewer than 20 points of ink.
[[nodiscard]] float LevelAngle(const Picture& working, const Settings& settings);

/// The writing found on what may be a whole scanned page, cut out with a margin and made at
/// most 1400 pixels a side.
[[nodiscard]] Picture FindWriting(const Picture& picture);

/// Crop-dragging edges (bits).
enum Edge : int {
    kEdgeLeft = 1,
    kEdgeRight = 2,
    kEdgeTop = 4,
    kEdgeBottom = 8,
    kEdgeInside = 16,
};

/// How far a crop may reach: the straightened picture (width x height) and, where the
/// automatic crop reaches beyond it to put the writing on the signature line, that crop too.
/// Further out there is only paper.
[[nodiscard]] Rect CropLimits(int width, int height, const Rect& automatic);

/// A crop being dragged, kept inside `limits`: with kEdgeInside in `edges` (a move) it is moved
/// back in (and cut to the limits when larger), otherwise each dragged edge stops at the limit
/// on its side.
[[nodiscard]] Rect KeepCropInside(const Rect& crop, const Rect& limits, int edges);

/// The crop while the mouse drags `edges` (kEdge bits) of the crop `start` by (dx, dy) pixels of
/// the straightened picture: a move shifts it; the left or top edge moves with the opposite
/// edge fixed and the right or bottom edge changes the size, leaving at least 8 pixels; the
/// crop stays inside `limits` (see KeepCropInside).
[[nodiscard]] Rect DragCrop(const Rect& start, int edges, float dx, float dy, const Rect& limits);

/// The signature: the crop of the straightened picture sampled to the printed width (10 pixels
/// a millimetre, at most 4000 x 4000, up to 4 x 4 samples a pixel), in the ink colour, on white
/// or see-through paper.
[[nodiscard]] Picture MakeSignature(const Picture& straightened, const InkMapData& ink, const Settings& settings);

/// The preview of the straightened picture: each pixel the ink colour (or, As scanned, its own
/// colour) laid on white by its ink.
[[nodiscard]] Picture MakePreview(const Picture& straightened, const InkMapData& ink, const Settings& settings);

/// What one rebuild makes from the working picture.
struct Rebuilt {
    Picture straightened;
    InkMapData ink;
    Picture preview;
    Picture result;
    Rect automatic; // the automatic crop of the ink map (empty without ink)
};

/// One rebuild: straightened, ink map, crop (an empty crop of `settings` becomes the automatic
/// one, or the whole picture, and is stored there), preview and result.
[[nodiscard]] Rebuilt Rebuild(const Picture& working, Settings& settings);

}
