#pragma once
// One line of a custom surface's drawing commands as the custom-surface designer edits it (its
// word, its comma arguments and its words after the ':'), which edges of its element the mouse
// may resize, and the arithmetic of a drag on the preview that writes the new numbers back into
// the line. Page layout reads the same lines to draw them (page/custom_surface.cpp). Pure
// logic: no ImGui, no qm::App.

#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// Edges of a surface element, as bits.
enum SurfaceEdge : int {
    kLeftEdge = 1,
    kRightEdge = 2,
    kTopEdge = 4,
    kBottomEdge = 8,
    kAllEdges = 15,
};

/// A drawing command line cut into its three parts.
struct SurfaceCommand {
    std::string word;                   // before the first space; the whole line without one
    std::vector<std::string> arguments; // up to the first ':', cut at ',', each trimmed
    std::string words;                  // from the first ':' (included) to the end, as written

    /// Cuts `line`: the word before the first space, the rest up to its first ':' cut at
    /// commas (a line with a space has at least one argument, perhaps empty), and the words.
    [[nodiscard]] static SurfaceCommand Parse(std::string_view line);
    /// The edges of its element that may be dragged (SurfaceEdge bits): all four for boxes,
    /// frames, circles and text boxes; for pictures all four with a width and a height, top and
    /// bottom with only a height, else left and right; none for anything else (texts move only).
    [[nodiscard]] int ResizableEdges() const;
    /// Sets argument `index` (adding empty arguments before it as needed) to `value` rounded to
    /// the nearest whole number, halves away from zero, in decimal.
    void SetNumber(size_t index, double value);
    /// The word in lower case (ASCII).
    [[nodiscard]] std::string LowerWord() const;
    /// Argument `index`, or an empty text when there is none.
    [[nodiscard]] const std::string& Argument(size_t index) const;
    /// The line again: the word, then a space and the arguments joined with ',' when there is
    /// any, then the words unchanged.
    [[nodiscard]] std::string Text() const;
};

/// An x that is anchored to the margins or the middle rather than a number: empty, or "l",
/// "c" or "r" in either case.
[[nodiscard]] bool IsMarginX(std::string_view text);

/// A number of a command's argument: the whole number it starts with (decimal), 0 when empty or
/// not a number.
[[nodiscard]] double SurfaceNumber(std::string_view argument);

/// The edges of an element at (x, y, width, height) that a pointer at (px, py) is on, of the
/// `resizable` ones: the left or else the right edge within zx = min(width / 3, zone) of it,
/// the top or else the bottom within zy = min(height / 3, zone). All in page units.
[[nodiscard]] int EdgesUnderPointer(const float rect[4], int resizable, float px, float py, float zone);

/// The command line a drag makes of `startLine`, whose element was `startWidth` x
/// `startHeight` when the drag began: moved by (dx, dy) page units when `edges` is 0, else
/// resized along those edges (SurfaceEdge bits) with the opposite edges kept where they were.
/// Sizes stay at least 30; an anchored x (IsMarginX) keeps the element where it is across the
/// page and grows it on both sides; a text whose y is empty keeps it empty.
[[nodiscard]] std::string DraggedCommandLine(std::string_view startLine, float startWidth, float startHeight, int edges,
    double dx, double dy);

/// The text of a surface's command lines: joined with CR LF, empty lines at the end left out.
[[nodiscard]] std::string SurfaceLinesText(std::vector<std::string> lines);

/// The smallest width, height or radius a drag leaves.
inline constexpr double kLeastSurfaceSize = 30;

}
