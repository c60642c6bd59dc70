// One section of a pupil's report as it stands on the page, with a text and grade given in
// place of the section's own: the history window shows a kept copy this way. The report is
// laid out with the section changed, and the band of its page that holds the section is drawn
// to the width available, never larger than 150%.

#include "app/app.h"
#include "writing/draw_page.h"
#include "writing/report_page.h"
#include "writing/report_window.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qm {

void App::DrawSectionOnPage(int pupil, int section, const std::string& text, const std::string& grade)
{
    if (pupil < 0 || pupil >= openClass.PupilCount())
        return;

    // Laid out again only for another section, text or grade.
    KeptReport& kept = reportWindow.preview;
    const std::string key = SectionPreviewKey(pupil, section, text, grade);
    if (kept.key != key) {
        std::vector<Section> sections;
        if (size_t(pupil) < openClass.reports.size())
            sections = openClass.reports[size_t(pupil)].sections;
        if (section >= 0 && size_t(section) < sections.size()) {
            sections[size_t(section)].text = text;
            sections[size_t(section)].grade = grade;
        }
        page::Input input = ReportInput(pupil, true);
        input.sections = &sections;
        PrepareImages(pageFonts, pupil);
        kept.document = page::LayOut(input, pageFonts);
        kept.key = key;
        ++reportWindow.layouts;
    }
    const page::Document& document = kept.document;

    const page::SectionBand band = document.SectionExtent(section);
    if (!band.found || band.page < 0 || size_t(band.page) >= document.pages.size() || !(document.width > 0)) {
        ImGui::TextDisabled("Not on the page.");
        return;
    }

    // As wide as there is room for, at most 150%; 2 mm of the page above and below.
    const float dpi = host ? host->DpiScale() : 1.0f;
    const float scale = std::min((std::max(ImGui::GetContentRegionAvail().x, 100.0f) - 2.0f) / document.width,
        dpi * kPixelsPerTenthMm * 1.5f);
    const ImVec2 topLeft = ImGui::GetCursorScreenPos();
    const ImVec2 size(scale * document.width, scale * (band.bottom - band.top + 40.0f));
    const ImVec2 bottomRight(topLeft.x + size.x, topLeft.y + size.y);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(topLeft, bottomRight, IM_COL32(255, 255, 255, 255));
    list->PushClipRect(topLeft, bottomRight, true);
    const ImVec2 origin(topLeft.x, topLeft.y - scale * (band.top - 20.0f));
    DrawPage(*this, list, document, document.pages[size_t(band.page)], pupil, origin, scale, {});
    list->PopClipRect();
    list->AddRect(topLeft, bottomRight, IM_COL32(180, 180, 180, 255));
    ImGui::Dummy(size);
}

}
