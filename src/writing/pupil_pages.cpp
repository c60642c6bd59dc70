// Another chosen pupil's pages in that pupil's report tab: laid out as the page view lays the
// current pupil's out, but only again when what they show has changed, and drawn read-only.
// A click in the tab brings the pupil forward (the report window, panes.cpp).

#include "app/app.h"
#include "app/theme.h"
#include "foundation/fnv1a.h"
#include "writing/draw_page.h"
#include "writing/window_background.h"
#include "writing/report_page.h"
#include "writing/report_window.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace qm {

namespace {

// Draws one pupil's report pages from a kept layout and builds the string keys that tell when kept
// work is out of date. DrawPupilPages makes a key each time it draws, compares it with the one
// stored beside the layout in reportWindow.pupilPages, lays out on a mismatch, then paints the
// pages in view. The separator is hashed between fields so that text "ab" with grade "c" differs
// from "a" with "bc".
constexpr char kUnitSeparator = '\x1F';

}

// Joins the zoom, the switches, and each section's hash and state, then the assessments after a
// bar. A change that alters none of these leaves the kept pages as they are, so anything new that
// the pages depend on must be added here or passed in switches.
std::string KeptReportKey(const std::vector<Section>& sections, float zoom, std::string_view switches)
{
    char number[64];
    std::snprintf(number, sizeof number, "%f", double(zoom));
    std::string key = number;
    key += switches;
    const std::string_view separator(&kUnitSeparator, 1);
    for (const Section& section : sections) {
        std::uint64_t hash = Fnv1a64(section.text);
        // Passing the running hash on makes one value depend on every field and on their order.
        hash = Fnv1a64(separator, hash);
        hash = Fnv1a64(section.grade, hash);
        hash = Fnv1a64(separator, hash);
        hash = Fnv1a64(section.scaler, hash);
        key += std::to_string(hash);
        key += char('0' + section.state);
    }
    // The assessment marker in the margin shows each section's assessment and its result.
    key += '|';
    for (const Section& section : sections) {
        key += std::to_string(section.assessment);
        key += ':';
        // Hashed, so a colon or semicolon typed in the text can't be mistaken for the key's own.
        key += std::to_string(Fnv1a64(section.assessText));
        key += ';';
    }
    return key;
}

std::string SectionPreviewKey(int pupil, int section, std::string_view text, std::string_view grade)
{
    std::uint64_t hash = Fnv1a64(text);
    hash = Fnv1a64(std::string_view(&kUnitSeparator, 1), hash);
    hash = Fnv1a64(grade, hash);
    return std::to_string(pupil) + ":" + std::to_string(section) + ":" + std::to_string(hash);
}

std::string ShownPupilName(const Pupil& pupil)
{
    return (pupil.knownAs.empty() ? pupil.forename : pupil.knownAs) + " " + pupil.surname;
}

void App::DrawPupilPages(int pupil)
{
    if (pupil < 0 || pupil >= openClass.PupilCount())
        return;
    const Pupil& record = openClass.pupils[size_t(pupil)];
    ImGui::TextDisabled("Click to write %s's report.", record.forename.c_str());

    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::themeColours.dockingEmptyBg);
    const bool open = ImGui::BeginChild("##pupilpages", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PopStyleColor();
    if (open) {
        // Laid out again only when what it shows has changed.
        static const std::vector<Section> kNoSections;
        // A pupil without a report is drawn with no sections; the empty list is static so that
        // this reference stays valid.
        const std::vector<Section>& sections
            = size_t(pupil) < openClass.reports.size() ? openClass.reports[size_t(pupil)].sections : kNoSections;
        const std::string key = KeptReportKey(sections, settings.report_zoom, {});
        KeptReport& kept = reportWindow.pupilPages[pupil];
        if (kept.key != key) {
            PrepareImages(pageFonts, pupil);
            kept.document = page::LayOut(ReportInput(pupil, true), pageFonts);
            // Stored only once the layout is done, so key and document always belong together.
            kept.key = key;
            ++reportWindow.layouts;
        }
        const page::Document& document = kept.document;

        const float dpi = host ? host->DpiScale() : 1.0f;
        const float scale = dpi * kPixelsPerTenthMm * settings.report_zoom;
        const float padding = 16.0f * dpi;
        const float margin = kPageMargin * scale;
        const float available = ImGui::GetContentRegionAvail().x;
        const float pageWidth = scale * document.width;
        ImDrawList* list = ImGui::GetWindowDrawList();
        for (const page::Page& page : document.pages) {
            const float pageHeight = scale * std::max(page.height, document.height);
            const ImVec2 corner = ImGui::GetCursorScreenPos();
            // Reserves the page's room before the visibility test, so skipped pages still count
            // towards the scroll range.
            ImGui::Dummy(ImVec2(2.0f * (margin + padding) + pageWidth, pageHeight + padding));
            if (!ImGui::IsItemVisible())
                continue;
            // Centres the page, but never nearer the left edge than margin plus padding: 1000
            // available and a 600 page give 200, while 500 available would give -50, so the
            // minimum is used.
            const ImVec2 origin(corner.x + std::max((available - pageWidth) / 2.0f, margin + padding), corner.y + padding);
            const ImVec2 end(origin.x + pageWidth, origin.y + pageHeight);
            list->AddRectFilled(origin, end, IM_COL32(255, 255, 255, 255));
            DrawPage(*this, list, document, page, pupil, origin, scale, {});
            list->AddRect(origin, end, IM_COL32(150, 150, 150, 255));
        }
        ImGui::Dummy(ImVec2(0, padding));
    }
    // EndChild is due even when BeginChild returned false.
    ImGui::EndChild();
    ui::WindowBackground::CoveredByLastItem(ImGui::GetStyle().ChildRounding);
}

}
