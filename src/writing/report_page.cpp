// The report page view: the current pupil's report laid out afresh every frame, drawn page by
// page as it prints at the chosen zoom, with the place kept when the zoom changes, a newly
// shown report fading in box by box, and what the mouse is over found for the clicks of the
// page. Section text boxes go to the on-page section editor. A status line under the pages
// counts finished sections and pages and holds the zoom buttons.

#include "writing/report_page.h"
#include "writing/window_background.h"

#include "app/app.h"
#include "app/icon_font.h"
#include "app/imgui_compat.h"
#include "app/theme.h"
#include "page/open_class_layout.h"
#include "page/style.h"
#include "tutorial/uimap.h"
#include "writing/draw_page.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace qm {

// The zoom at which the document, with a page margin on either side, fills the width left after
// the scroll bar and the padding. The bar's width is taken off whether or not a bar shows, so the
// zoom does not jump when one appears. In a very narrow panel kLeastZoom wins and the page is
// wider than the view.
float FitWidthZoom(float available, float scrollBar, float padding, float documentWidth, float dpiScale)
{
    // Width in pixels at zoom 1. The padding is not in it because it does not grow with the zoom;
    // it comes off the available width instead.
    const float across = (documentWidth + 2.0f * kPageMargin) * kPixelsPerTenthMm * dpiScale;
    // Written as a negation so that a NaN width is caught along with zero and negative ones,
    // before the division.
    if (!(across > 0.0f))
        return 1.0f;
    return std::clamp((available - scrollBar - 2.0f * padding) / across, kLeastZoom, kMostZoom);
}

// The scroll that leaves the same document point under the mouse after a change of scale. With
// mouse 300, corner 100, scroll 50, padding 20 and scale 1 to 2, the pointer is 200 into the view,
// on document point 230; that moves to 460, so the scroll becomes 460 + 20 - 200 = 280. oldScale
// must not be zero.
float ScrollKeepingPoint(float mouse, float corner, float scroll, float padding, float oldScale, float newScale)
{
    const float inView = mouse - corner;
    // The padding is taken off before scaling and put back after, as it keeps its size at every
    // zoom. The far end of the range is not checked here; DrawReportPage clamps to the content
    // size.
    return std::max(0.0f, (inView + scroll - padding) / oldScale * newScale + padding - inView);
}

// The top of each page in pixels from the top of the scrolled content, one entry per page. The gap
// scales with the zoom, which ScrollKeepingPoint relies on to hold a point on later pages too.
std::vector<float> PageTops(const page::Document& document, float scale, float padding)
{
    std::vector<float> tops;
    tops.reserve(document.pages.size());
    float y = padding;
    for (const page::Page& page : document.pages) {
        tops.push_back(y);
        // A page may be taller than the document's nominal height, and then pushes the next ones
        // down. DrawReportPage uses the same maximum for the paper and the content height; the
        // three must agree.
        y += scale * std::max(page.height, document.height) + kPageGap * scale;
    }
    return tops;
}

// Starts the fade afresh when another pupil is shown or the number of boxes changes, and leaves it
// running otherwise. It must run before StepReveal, as it gives view.reveal one entry for each
// box.
void ResetReveal(ReportViewState& view, const std::vector<page::Box>& boxes, int pupil, bool animate)
{
    // The count is compared, not the boxes themselves, so typing that leaves the number of boxes
    // alone does not disturb a fade under way.
    if (boxes.size() == view.reveal.size() && pupil == view.revealPupil)
        return;
    // When the same pupil's box count changes, the entries get the plain RevealEntry defaults,
    // with no staggered delays.
    const bool samePupil = pupil == view.revealPupil;
    view.reveal.assign(boxes.size(), RevealEntry {});
    if (!samePupil) {
        int before = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            RevealEntry& entry = view.reveal[i];
            entry.progress = animate ? 0.0f : 1.0f;
            // Boxes appear one after another, 0.03 seconds apart: the third box with a height
            // waits 0.06 seconds. Boxes without height take no turn, so they leave no pause in the
            // sequence.
            entry.delay = boxes[i].height > 0 ? 0.03f * float(before) : 0.0f;
            if (boxes[i].height > 0)
                ++before;
        }
    }
    view.revealPupil = pupil;
}

// Moves every box's fade on by one frame and writes the opacities into view.fades. The result is
// true while a box is still short of full, which the caller turns into a request for another
// frame.
bool StepReveal(ReportViewState& view, float seconds, bool animate)
{
    // A long frame counts as at most 0.05 seconds, so a slow first layout does not swallow the
    // whole fade; a negative time counts as none.
    const float step = std::min(0.05f, std::max(0.0f, seconds));
    bool fading = false;
    view.fades.resize(view.reveal.size());
    for (size_t i = 0; i < view.reveal.size(); ++i) {
        RevealEntry& entry = view.reveal[i];
        if (!animate) {
            entry.progress = 1.0f;
        } else if (entry.delay > 0.0f) {
            // Time left over when the delay runs out is not carried into the progress. A delay of
            // 0.03 with a step of 0.05 ends this frame, and the fade itself starts on the next.
            entry.delay -= step;
        } else {
            // Once its delay is over, a box takes 0.35 seconds to appear in full.
            entry.progress = std::min(1.0f, entry.progress + step / 0.35f);
        }
        // Boxes still waiting out their delay count as fading too; otherwise frames could stop
        // before their turn came.
        if (entry.progress < 1.0f)
            fading = true;
        view.fades[i] = RevealFade(entry.progress);
    }
    return fading;
}

// Builds, for example, "3 of 8 sections finished   |   1 page", with the plural for any page count
// but 1, and a last part when something overflows.
std::string ReportStatusText(int finished, int sections, int pages, bool overflows)
{
    // Large enough for the fixed words with three of the longest int values.
    char text[160];
    std::snprintf(text, sizeof text, "%d of %d sections finished   |   %d page%s%s", finished, sections, pages,
        pages == 1 ? "" : "s", overflows ? "   |   Runs over the page" : "");
    return text;
}

float RevealFade(float progress)
{
    const float rest = 1.0f - std::clamp(progress, 0.0f, 1.0f);
    return 1.0f - rest * rest * rest;
}

// Returns true when the section is a grid and the message was shown, and false with no message for
// other sections.
bool App::ExplainGridSection(int pupil, int section)
{
    if (!SectionIsGrid(openClass, pupil, section))
        return false;
    ShowStatus("This section is a grid: click its boxes on the page to change them.");
    return true;
}

namespace {

// The theme's accent colour with the given alpha of 0 to 255. Channels are taken as 0 to 1, and
// adding 0.5 rounds to the nearest step: 0.5 becomes 128.
ImU32 Accent(int alpha)
{
    const auto& c = ui::accentColour;
    return IM_COL32(int(c[0] * 255.0f + 0.5f), int(c[1] * 255.0f + 0.5f), int(c[2] * 255.0f + 0.5f), alpha);
}

// One frame's view of the page area: where page units land on screen and what the mouse does.
struct PageFrame {
    ImDrawList* list = nullptr;
    // The visible part of the pages' area, on screen. A zone scrolled out of it cannot be hit,
    // even where the mouse is over its hidden part.
    ImVec2 clipMin, clipMax;
    ImVec2 mouse;
    // Whether the mouse is on the pages' window at all; when false, every UnderMouse test fails.
    bool hovered = false;
    // Screen pixels per page unit, with the zoom and the display scale already in it.
    float scale = 1.0f;
    float dpi = 1.0f;

    // The on-screen rectangle of a page rectangle, for a page whose corner is `origin`.
    ImVec2 Min(ImVec2 origin, float x, float y) const { return ImVec2(origin.x + scale * x, origin.y + scale * y); }
    // Tests a rectangle in page units against the mouse after cutting it to the visible area. The
    // right and bottom edges are left out, so a pointer on the edge two cells share hits one of
    // them, not both.
    bool UnderMouse(ImVec2 origin, float x, float y, float width, float height) const
    {
        if (!(width > 0 && height > 0) || !hovered)
            return false;
        ImVec2 min = Min(origin, x, y), max = Min(origin, x + width, y + height);
        min.x = std::max(min.x, clipMin.x);
        min.y = std::max(min.y, clipMin.y);
        max.x = std::min(max.x, clipMax.x);
        max.y = std::min(max.y, clipMax.y);
        return mouse.x >= min.x && mouse.x < max.x && mouse.y >= min.y && mouse.y < max.y;
    }
    bool UnderMouse(ImVec2 origin, const page::Zone& zone) const
    {
        return UnderMouse(origin, zone.x, zone.y, zone.width, zone.height);
    }
    void Highlight(ImVec2 origin, float x, float y, float width, float height) const
    {
        const ImVec2 min = Min(origin, x, y), max = Min(origin, x + width, y + height);
        list->AddRectFilled(min, max, Accent(0x30));
        list->AddRect(min, max, Accent(0xC0), 0.0f, 0, 1.5f * dpi);
    }
};

// Registers a page zone on the UI map in screen coordinates. Zones that are not present are passed
// over, so callers can hand in a box's optional buttons unchecked.
void AddZone(ImVec2 origin, float scale, const std::string& name, const page::Zone& zone)
{
    if (zone.Present())
        uimap::AddArea(name, ImVec2(origin.x + scale * zone.x, origin.y + scale * zone.y),
            ImVec2(origin.x + scale * (zone.x + zone.width), origin.y + scale * (zone.y + zone.height)));
}

}

// The order of the steps matters: layout and scale come first, then the scroll position is settled
// in local variables, then pages are drawn while view.hover is filled, and that is acted on once
// every visible page has been visited.
void App::DrawReportPage()
{
    // 1. The toolbar; the several-pupils view comes with it.
    DrawReportToolbar();
    // Fewer than two selected pupils fall through to the single report, even with the switch on.
    if (multiPupilView && SelectedPupils().size() >= 2) {
        DrawMultiPupilView();
        return;
    }

    // 2. The pupil's report, laid out again when something its layout reads has changed.
    const int pupil = currentPupil;
    const page::Input input = ReportInput(pupil, false);
    // Needed below for the box line and margin, which a pupil's own parts can override; the hover
    // rectangle would miss the drawn box with the class style alone.
    const page::Style style = input.parts ? page::StyleWithOverrides(openClass.style, *input.parts) : openClass.style;
    PrepareImages(pageFonts, pupil);
    const page::Document& document = reportView.layout.LayOut(input, pageFonts);

    ImGuiIO& io = ImGui::GetIO();
    const ImGuiStyle& imStyle = ImGui::GetStyle();
    const float dpi = host ? host->DpiScale() : 1.0f;
    const float padding = 20.0f * dpi;
    ReportViewState& view = reportView;

    // 3. Fit width.
    const float statusHeight = ImGui::GetFrameHeightWithSpacing();
    // Worked out every frame, so the pages follow when the panel is resized. It overwrites the
    // stored zoom, which is why zooming by the wheel has to switch it off.
    if (settings.fit_width) {
        settings.report_zoom = FitWidthZoom(ImGui::GetContentRegionAvail().x, imStyle.ScrollbarSize, padding,
            document.width, dpi);
    }
    settings.report_zoom = std::clamp(settings.report_zoom, kLeastZoom, kMostZoom);
    // Not const: Ctrl and the wheel change it further down, and the pages are then drawn at the
    // new scale in the same frame.
    float scale = dpi * kPixelsPerTenthMm * settings.report_zoom;

    // 4. The scrolling area of the pages.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::themeColours.dockingEmptyBg);
    // The negative height leaves room for the status line. The window's own wheel scrolling is off
    // because the wheel is handled below; with both, each notch would scroll twice.
    const bool open = ImGui::BeginChild("##page", ImVec2(0, -statusHeight), false,
        ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();
    const int pageCount = int(document.pages.size());
    if (open) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        const ImVec2 corner = ImGui::GetWindowPos();
        const ImVec2 viewSize = window->InnerRect.GetSize();
        const bool hovered = ImGui::IsWindowHovered();
        float scrollX = ImGui::GetScrollX();
        float scrollY = ImGui::GetScrollY();
        bool scrolled = false;

        // 5. Keep the place when the scale changes.
        if (scrollPageToTop) {
            // A request for the top wins over keeping the place, so a zoom change in the same
            // frame does not pull the view down again.
            scrollY = 0.0f;
            view.documentYAtTop = 0.0f;
            scrollPageToTop = false;
            // Catches zoom changes made elsewhere, such as by fit width, a command or the display
            // scale, and keeps the top of the view. With padding 20, scroll 520 at scale 1 is
            // document position 500; at scale 2 the scroll becomes 1020. A lastScale of zero means
            // there is no earlier frame to keep.
            scrolled = true;
        } else if (view.lastScale > 0.0f && std::fabs(view.lastScale - scale) > 0.00001f) {
            scrollY = std::max(0.0f, view.documentYAtTop * scale + padding);
            scrolled = true;
        } else {
            // With the scale unchanged, the current scroll is the truth: moves of the scroll bar
            // are picked up here.
            view.documentYAtTop = (scrollY - padding) / scale;
        }
        view.lastScale = scale;

        // The wheel: Ctrl zooms about the pointer, else it scrolls.
        if (hovered && io.MouseWheel != 0.0f) {
            if (io.KeyCtrl) {
                // Each notch is a factor of 1.1, so two notches up give 1.21 times the zoom.
                const float zoom = std::clamp(settings.report_zoom * std::pow(1.1f, io.MouseWheel), kLeastZoom, kMostZoom);
                const float newScale = dpi * kPixelsPerTenthMm * zoom;
                // Both scrolls are worked out before scale is replaced, as they need the old and
                // the new value.
                scrollX = ScrollKeepingPoint(io.MousePos.x, corner.x, scrollX, padding, scale, newScale);
                scrollY = ScrollKeepingPoint(io.MousePos.y, corner.y, scrollY, padding, scale, newScale);
                settings.report_zoom = zoom;
                settings.fit_width = false;
                scale = newScale;
                // Recorded now, so the next frame does not take this for a change from elsewhere
                // and move the pages a second time.
                view.lastScale = scale;
                view.documentYAtTop = (scrollY - padding) / scale;
            } else {
                // A notch scrolls by four rows of text. Wheel up is positive and lowers the
                // scroll.
                scrollY -= io.MouseWheel * 4.0f * (ImGui::GetFontSize() + imStyle.ItemSpacing.y);
            }
            scrolled = true;
        }
        // The middle button drags the pages with the hand.
        if (hovered && ImGui::IsMouseDown(ImGuiMouseButton_Middle) && (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f)) {
            // Subtracted so that the paper moves with the pointer.
            scrollX -= io.MouseDelta.x;
            scrollY -= io.MouseDelta.y;
            scrolled = true;
        }

        // Page positions and the content size.
        const float margin = kPageMargin * scale;
        const float gap = kPageGap * scale;
        const std::vector<float> tops = PageTops(document, scale, padding);
        float contentHeight = 2.0f * padding;
        for (const page::Page& page : document.pages)
            contentHeight += scale * std::max(page.height, document.height);
        // Gaps lie between pages, so three pages have two. PageTops also adds one after the last
        // page, but no top uses it.
        if (pageCount > 1)
            contentHeight += gap * float(pageCount - 1);
        const float contentWidth = 2.0f * (margin + padding) + scale * document.width;
        ImGui::SetCursorPos(ImVec2(0, 0));
        // An empty item of the full size, which tells the UI library how far the area can scroll.
        ImGui::Dummy(ImVec2(contentWidth, contentHeight));

        // The request to bring a section into view.
        if (view.scrollToSection >= 0) {
            for (const page::Box& box : document.boxes) {
                if (box.kind != page::kReportPart || box.section != view.scrollToSection || box.skipped || box.page < 0
                    || box.page >= pageCount)
                    continue;
                float y = box.y;
                // While this section is being edited, aim for the caret's line and not the top of
                // the box. The last span starting at or before the caret wins: with starts 0, 40
                // and 90 and the caret at 50, that is the second.
                if (edit.editing && edit.editedSection == box.section && !box.spans.empty()) {
                    for (const page::Span& span : box.spans)
                        if (span.sourceStart <= edit.caret)
                            y = span.y;
                }
                // A box already wholly in view stays where it is: nothing moves under the pointer.
                const float boxTop = box.y * scale + tops[size_t(box.page)];
                const float boxBottom = boxTop + box.height * scale;
                if (boxTop >= scrollY && boxBottom <= scrollY + viewSize.y)
                    break;
                // Puts the line a third of the way down the view: a line at 1500 in a view 900
                // high gives scroll 1200.
                scrollY = std::max(0.0f, y * scale + tops[size_t(box.page)] - viewSize.y / 3.0f);
                scrolled = true;
                break;
            }
            // Cleared even if no box matched, so an old request cannot move the view later.
            view.scrollToSection = -1;
        }
        // On whole pixels, as the UI library keeps it, so this frame draws where the next one will.
        scrollX = std::floor(std::clamp(scrollX, 0.0f, std::max(0.0f, contentWidth - viewSize.x)));
        // The inner maximum keeps the upper limit from falling below zero when the content is
        // smaller than the view.
        scrollY = std::floor(std::clamp(scrollY, 0.0f, std::max(0.0f, contentHeight - viewSize.y)));
        if (scrolled) {
            // The library applies this on the next frame; the pages below are placed from the
            // local values so that they do not lag behind.
            ImGui::SetScrollX(scrollX);
            ImGui::SetScrollY(scrollY);
            view.documentYAtTop = (scrollY - padding) / scale;
        }

        // The fade-in of a newly shown report.
        const bool animate = AnimationsWanted(*this);
        ResetReveal(view, document.boxes, pupil, animate);
        if (StepReveal(view, io.DeltaTime, animate))
            redrawRequested = true;

        // 6. The visible pages: drawn, then their boxes visited.
        PageFrame frame;
        frame.list = ImGui::GetWindowDrawList();
        frame.clipMin = frame.list->GetClipRectMin();
        frame.clipMax = frame.list->GetClipRectMax();
        frame.mouse = io.MousePos;
        frame.hovered = hovered;
        frame.scale = scale;
        frame.dpi = dpi;
        // Emptied each frame, so nothing the mouse has left can still take a click.
        view.hover = ReportHover {};
        ReportHover& hover = view.hover;
        const bool recording = uimap::IsRecording();
        const OpenLayout& layout = PupilLayout(openClass, pupil);
        // Zero when the position has no report, which makes the loop below pass over every section
        // box.
        const int sectionCount = pupil >= 0 && size_t(pupil) < openClass.reports.size()
            ? int(openClass.reports[size_t(pupil)].sections.size())
            : 0;
        const float boxOutside = float(style.boxw + style.boxm);
        const float viewWidth = viewSize.x;
        // Centres a page narrower than the view: 600 pixels in 1000 start 200 from the left. A
        // wider one starts after the margin and padding that contentWidth counts.
        const float pageLeft = corner.x - scrollX + std::max((viewWidth - scale * document.width) / 2.0f, margin + padding);
        // Set when the mouse is on a status or assessment marker. From then on in this frame grid
        // cells are not picked and the text editor is not called, so the marker has the click to
        // itself.
        bool markerFound = false;

        for (int p = 0; p < pageCount; ++p) {
            const page::Page& page = document.pages[size_t(p)];
            const float height = scale * std::max(page.height, document.height);
            const ImVec2 origin(pageLeft, corner.y - scrollY + tops[size_t(p)]);
            const ImVec2 end(origin.x + scale * document.width, origin.y + height);
            // Pages out of view are not drawn, and their boxes neither take the mouse nor reach
            // the UI map.
            if (end.y < frame.clipMin.y || origin.y > frame.clipMax.y)
                continue;

            // The shadow, the paper, the pieces, the rulers and the border.
            // The shadow is only the strips right of and below the paper: the rest would be
            // drawn under it, which a software renderer pays for on every frame.
            const float shadow = 3.0f * dpi;
            const ImU32 shade = IM_COL32(0, 0, 0, ui::darkTheme ? 0x78 : 0x28);
            frame.list->AddRectFilled(ImVec2(end.x, origin.y + shadow), ImVec2(end.x + shadow, end.y + shadow), shade);
            // Stops at the paper's right edge because the other strip already covers the corner;
            // the shade is translucent and would be darker where they overlapped.
            frame.list->AddRectFilled(ImVec2(origin.x + shadow, end.y), ImVec2(end.x, end.y + shadow), shade);
            frame.list->AddRectFilled(origin, end, IM_COL32(255, 255, 255, 255));
            DrawPage(*this, frame.list, document, page, pupil, origin, scale, view.fades);
            if (settings.ruler_h || settings.ruler_v)
                DrawRulers(*this, frame.list, origin, end, scale);
            frame.list->AddRect(origin, end, IM_COL32(150, 150, 150, 255));

            for (std::int32_t index : page.boxes) {
                if (index < 0 || size_t(index) >= document.boxes.size())
                    continue;
                const page::Box& box = document.boxes[size_t(index)];
                if (box.skipped || !(box.height > 0))
                    continue;
                if (origin.y + scale * (box.y + box.height) < frame.clipMin.y || origin.y + scale * box.y > frame.clipMax.y)
                    continue;

                // A grades box: its value boxes belong to the first report of its subject.
                if (box.kind == page::kGradesPart) {
                    // Stays -1 when the subject has no written section; the zones are then still
                    // recorded but cannot be picked.
                    int section = -1;
                    if (input.parts && box.part >= 0 && size_t(box.part) < input.parts->size()) {
                        const std::int32_t subject = (*input.parts)[size_t(box.part)].subject;
                        for (size_t s = 0; s < layout.sections.size(); ++s)
                            if (!layout.sections[s].grid && layout.sections[s].subject == subject) {
                                section = int(s);
                                break;
                            }
                    }
                    for (const page::GradeZone& zone : box.gradeZones) {
                        if (recording) {
                            const std::string name = zone.grade >= 0 && size_t(zone.grade) < openClass.grades.size()
                                ? openClass.grades[size_t(zone.grade)].name
                                : std::string();
                            AddZone(origin, scale, "Report/grade:" + name, page::Zone { zone.x, zone.y, zone.width, zone.height });
                        }
                        if (section >= 0 && frame.UnderMouse(origin, zone.x, zone.y, zone.width, zone.height)) {
                            hover.gradeSection = section;
                            hover.grade = zone.grade;
                            frame.Highlight(origin, zone.x, zone.y, zone.width, zone.height);
                        }
                    }
                    continue;
                }

                if (!IsTextBoxKind(box.kind) || box.section < 0 || box.section >= sectionCount)
                    continue;
                const int section = box.section;
                // The choice yields a copy of the title or an empty string, which the reference
                // keeps alive for the rest of this box.
                const std::string& title = size_t(section) < layout.sections.size() ? layout.sections[size_t(section)].title
                                                                                    : std::string();
                if (frame.UnderMouse(origin, box.statusRect)) {
                    hover.statusSection = section;
                    markerFound = true;
                }
                if (frame.UnderMouse(origin, box.attainmentRect)) {
                    hover.assessmentSection = section;
                    markerFound = true;
                }
                // The hover rectangle: the text's width and the box's line and margin either side.
                const page::Zone area { box.textLeft - boxOutside, box.y, box.textRight - box.textLeft + 2.0f * boxOutside, box.height };
                const bool overBox = frame.UnderMouse(origin, area);
                if (overBox)
                    hover.section = section;
                const ImVec2 areaMin = frame.Min(origin, area.x, area.y);
                const ImVec2 areaMax = frame.Min(origin, area.x + area.width, area.y + area.height);
                if (recording) {
                    AddZone(origin, scale, "Report/section:" + title, area);
                    // Recorded by number as well, counted from 1, so a section can still be found
                    // when titles are empty or the same.
                    AddZone(origin, scale, "Report/section:" + std::to_string(section + 1), area);
                    AddZone(origin, scale, "Report/copy:" + title, box.copyRect);
                    AddZone(origin, scale, "Report/smaller:" + title, box.smallerRect);
                    AddZone(origin, scale, "Report/larger:" + title, box.largerRect);
                    AddZone(origin, scale, "Report/ai:" + title, box.aiRect);
                    AddZone(origin, scale, "Report/status:" + title, box.statusRect);
                    AddZone(origin, scale, "Report/assessment:" + title, box.attainmentRect);
                }
                if (box.kind == page::kGridPart) {
                    for (const page::GridCellZone& cell : box.gridCells) {
                        if (recording)
                            AddZone(origin, scale,
                                "Report/grid:" + title + ":" + std::to_string(cell.row + 1) + "," + std::to_string(cell.column + 1),
                                page::Zone { cell.x, cell.y, cell.width, cell.height });
                        if (!markerFound && frame.UnderMouse(origin, cell.x, cell.y, cell.width, cell.height)) {
                            hover.gridSection = section;
                            // Kept in page units; only the names on the UI map add 1 to the row
                            // and column.
                            hover.gridRect = page::Zone { cell.x, cell.y, cell.width, cell.height };
                            hover.gridRow = cell.row;
                            hover.gridColumn = cell.column;
                            frame.Highlight(origin, cell.x, cell.y, cell.width, cell.height);
                        }
                    }
                } else if (!markerFound) {
                    DrawSectionEditor(section, box.spans, EditorBoxStartOf(box), origin, scale, areaMin, areaMax, hovered);
                }
                // The section being written in, and the one under the mouse.
                const float grow = 2.0f * dpi;
                const ImVec2 outlineMin(areaMin.x - grow, areaMin.y - grow), outlineMax(areaMax.x + grow, areaMax.y + grow);
                // The current section's stronger outline replaces the hover outline, so a box gets
                // at most one.
                if (section == currentSection)
                    frame.list->AddRect(outlineMin, outlineMax, Accent(0xC0), 2.0f * dpi, 0, 2.0f * dpi);
                else if (overBox)
                    frame.list->AddRect(outlineMin, outlineMax, Accent(0x60), 2.0f * dpi, 0, 1.0f * dpi);
                if (frame.UnderMouse(origin, box.copyRect))
                    hover.copySection = section;
                if (frame.UnderMouse(origin, box.smallerRect))
                    hover.smallerSection = section;
                if (frame.UnderMouse(origin, box.largerRect))
                    hover.largerSection = section;
                if (frame.UnderMouse(origin, box.aiRect))
                    hover.aiSection = section;
            }
        }
        // 7. Act on what the mouse is over; 8. the grid text popup, inside the pages' area.
        ActOnReportHover(*this, document, hovered);
        DrawGridTextPopup();
    }
    // Called whether or not BeginChild returned true, as the library requires.
    ImGui::EndChild();
    // The grey area is opaque: the panel's background is filled only around it.
    ui::WindowBackground::CoveredByLastItem(imStyle.ChildRounding);

    // 8. The status line: sections finished, pages, and the zoom.
    int finished = 0;
    int sections = 0;
    // Counted from the class's data and not from the laid-out boxes, so sections without a box on
    // the page are included.
    if (pupil >= 0 && size_t(pupil) < openClass.reports.size()) {
        const auto& list = openClass.reports[size_t(pupil)].sections;
        sections = int(list.size());
        for (const Section& section : list)
            if (section.state == kFinished)
                ++finished;
    }
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%s", ReportStatusText(finished, sections, pageCount, document.overflows).c_str());
    // Refers to the status text just drawn; an item placed between the two would take over the
    // tooltip.
    if (document.overflows && ImGui::IsItemHovered())
        ImGui::SetTooltip("The pink shows what won't fit on its page. Printing moves it to the next page (View > Automatic page\n"
                          "breaks shows that here too), or shorten the text.");

    const float frameHeight = ImGui::GetFrameHeight();
    // Two square buttons and the zoom button, which is "400%" wide plus two spacings; the other
    // two spacings lie between the buttons.
    const float buttons = 2.0f * frameHeight + std::ceil(ImGui::CalcTextSize("400%").x) + 4.0f * imStyle.ItemSpacing.x;
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - buttons));
    uimap::NameNext("zoom out");
    if (ImGui::Button(icon::kZoomOut, ImVec2(frameHeight, frameHeight)))
        RunCommand("view.zoom_out", {});
    ui::SetItemTooltip("Zoom out (Ctrl+-)");
    ImGui::SameLine();
    char zoomText[16];
    // The part after ### is the button's fixed identity, so a click is not lost when the label
    // changes. Rounding shows a zoom of 1.25 as 125%.
    std::snprintf(zoomText, sizeof zoomText, "%d%%###zoom", int(std::lround(settings.report_zoom * 100.0f)));
    // Sized for "400%" whatever the label, so the zoom buttons do not shift under the pointer as
    // the number changes.
    if (ImGui::Button(zoomText, ImVec2(std::ceil(ImGui::CalcTextSize("400%").x) + 2.0f * imStyle.ItemSpacing.x, frameHeight)))
        RunCommand("view.actual_size", {});
    ui::SetItemTooltip("Click for actual size. Ctrl+wheel zooms about the pointer.");
    ImGui::SameLine();
    uimap::NameNext("zoom in");
    if (ImGui::Button(icon::kZoomIn, ImVec2(frameHeight, frameHeight)))
        RunCommand("view.zoom_in", {});
    ui::SetItemTooltip("Zoom in (Ctrl+=)");
}

}
