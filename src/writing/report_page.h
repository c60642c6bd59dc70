#pragma once
// The report page view's state between frames and the arithmetic of its zoom, scrolling and
// fade-in, kept apart from drawing so that it can be checked on its own.

#include "page/layout_cache.h"
#include "page/page_layout.h"

#include <string>
#include <vector>

namespace qm {

/// Pixels per tenth of a millimetre at 96 dots per inch (96 / 254).
inline constexpr float kPixelsPerTenthMm = 0.37795275f;
/// The least and most zoom of the page view.
inline constexpr float kLeastZoom = 0.25f;
inline constexpr float kMostZoom = 4.0f;
/// Tenths of a millimetre beside a page and between pages.
inline constexpr float kPageMargin = 121.0f;
inline constexpr float kPageGap = 80.0f;

/// What the mouse is over on the report page in one frame; -1 where nothing is. When several
/// boxes qualify, the last one visited wins.
struct ReportHover {
    int statusSection = -1;     // the section whose status marker is under the mouse
    int assessmentSection = -1; // ... whose assessment marker
    int copySection = -1;       // ... whose copy button
    int smallerSection = -1;    // ... whose smaller-text button
    int largerSection = -1;     // ... whose larger-text button
    int aiSection = -1;         // ... whose AI button
    int section = -1;           // the section whose text box is under the mouse
    int gradeSection = -1;      // the grade box: its section and grade index
    int grade = -1;
    int gridSection = -1;       // the grid box: its section, rectangle (page units), row, column
    page::Zone gridRect;
    int gridRow = -1;
    int gridColumn = -1;
};

/// The fade-in of one box: progress from 0 to 1, and the seconds still to wait before it starts.
struct RevealEntry {
    float progress = 1.0f;
    float delay = 0.0f;
};

/// The page view's state kept in the program object for the whole run.
struct ReportViewState {
    int scrollToSection = -1;      // a section to bring into view next frame; -1 none
    float lastScale = 0.0f;        // the scale of the previous frame; 0 at the start
    float documentYAtTop = 0.0f;   // document y (tenths of a mm, padding excluded) at the view's top
    int revealPupil = -1;          // the pupil the reveal state was made for
    std::vector<RevealEntry> reveal; // one per box of the document
    std::vector<float> fades;      // this frame's fade of each box, as DrawPage takes it
    ReportHover hover;             // this frame's findings
    page::LayoutCache layout;      // the pupil's report as last laid out, with what that read
};

/// The zoom that makes a page and its margins fill `available` pixels less the scroll bar and
/// the padding on both sides, kept between the least and most zoom.
[[nodiscard]] float FitWidthZoom(float available, float scrollBar, float padding, float documentWidth, float dpiScale);

/// The scroll that keeps the document point under the mouse still when the scale changes from
/// `oldScale` to `newScale` (for x or y): `mouse` minus `corner` is the mouse in the view.
[[nodiscard]] float ScrollKeepingPoint(float mouse, float corner, float scroll, float padding, float oldScale, float newScale);

/// Page tops in content pixels: the padding, then each page's height and a gap.
[[nodiscard]] std::vector<float> PageTops(const page::Document& document, float scale, float padding);

/// Makes the reveal state fit a document of `boxes`: unchanged when the count and pupil are
/// the same; for the same pupil with another count every box shows at once; for another
/// pupil, with `animate` each box starts at 0 and waits 30 ms for each box of some height
/// before it.
void ResetReveal(ReportViewState& view, const std::vector<page::Box>& boxes, int pupil, bool animate);

/// Moves the reveal on by `seconds` (at most 0.05): each box waits out its delay, then grows
/// over 0.35 s. Without `animate` everything shows. Fills view.fades; true while some box is
/// still fading in.
bool StepReveal(ReportViewState& view, float seconds, bool animate);

/// The status line under the pages: "3 of 7 sections finished   |   2 pages", with
/// "   |   Runs over the page" when the document overflows.
[[nodiscard]] std::string ReportStatusText(int finished, int sections, int pages, bool overflows);

/// The fade DrawPage is given for a box's progress: 1 - (1 - progress) cubed.
[[nodiscard]] float RevealFade(float progress);

}
