// The several-pupils view: one section of every chosen pupil, one under another, each the band
// of its page that holds the section. Sections are matched across layouts by subject; the
// current pupil's is written in where it stands, and a click on another pupil's brings that
// pupil forward and opens the section for writing.

#include "app/app.h"
#include "app/theme.h"
#include "page/open_class_layout.h"
#include "page/style.h"
#include "tutorial/uimap.h"
#include "writing/draw_page.h"
#include "writing/window_background.h"
#include "writing/report_page.h"
#include "writing/report_window.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qm {

namespace {

ImU32 Accent(int alpha)
{
    const auto& c = ui::accentColour;
    return IM_COL32(int(c[0] * 255.0f + 0.5f), int(c[1] * 255.0f + 0.5f), int(c[2] * 255.0f + 0.5f), alpha);
}

bool Holds(const std::vector<int>& list, int pupil)
{
    return std::find(list.begin(), list.end(), pupil) != list.end();
}

// The section of `layout` that stands for section `own` of the current pupil's `ownLayout`:
// the same one in the same layout; else the first of the same subject, of the same kind (text
// or grid) when there is one; for a section of no subject, the first of the same title and
// kind. -1 when there is none.
int MatchingSection(const OpenLayout& layout, const OpenLayout& ownLayout, int own)
{
    if (&layout == &ownLayout)
        return own;
    const SectionSpec& sought = ownLayout.sections[size_t(own)];
    int any = -1;
    for (size_t s = 0; s < layout.sections.size(); ++s) {
        const SectionSpec& spec = layout.sections[s];
        if (spec.subject != sought.subject || (sought.subject == 0 && spec.title != sought.title))
            continue;
        if (spec.grid == sought.grid)
            return int(s);
        if (any < 0 && sought.subject != 0)
            any = int(s);
    }
    return any;
}
}

void App::DrawMultiPupilView()
{
    ReportWindowState& state = reportWindow;
    const float dpi = host ? host->DpiScale() : 1.0f;
    const std::vector<int> chosen = SelectedPupils();
    const int count = openClass.PupilCount();

    // 1. The current section, of the current pupil's layout.
    if (!HasSection(currentPupil, currentSection))
        currentSection = 0;
    const OpenLayout& ownLayout = PupilLayout(openClass, currentPupil);
    const bool hasSection = currentSection >= 0 && size_t(currentSection) < ownLayout.sections.size();
    const std::string title = hasSection ? ownLayout.sections[size_t(currentSection)].title : std::string();

    // 2. The section shown, and what the view is.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Showing:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(260.0f * dpi);
    if (ImGui::BeginCombo("##multipart", hasSection ? title.c_str() : "-")) {
        for (size_t s = 0; s < ownLayout.sections.size(); ++s) {
            const std::string label = ownLayout.sections[s].title + "##" + std::to_string(s);
            const bool selected = int(s) == currentSection;
            if (ImGui::Selectable(label.c_str(), selected)) {
                if (edit.editing)
                    EndSectionEdit();
                currentSection = int(s);
            }
            if (selected)
                ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::TextDisabled("for %d pupils. Click one to write there; drag the tabs to change the order.", int(chosen.size()));

    // 3. The subject looked for in each pupil's layout.
    const bool sought = HasSection(currentPupil, currentSection);
    const std::string soughtTitle = sought ? ownLayout.sections[size_t(currentSection)].title : std::string();

    // 4. The pupils, one under another.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::themeColours.dockingEmptyBg);
    const bool open = ImGui::BeginChild("##multiview", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PopStyleColor();
    if (open) {
        const float scale = dpi * kPixelsPerTenthMm * settings.report_zoom;
        const float margin = kPageMargin * scale;
        const float padding = 16.0f * dpi;
        const float available = ImGui::GetContentRegionAvail().x;
        const bool hovered = ImGui::IsWindowHovered();
        const bool recording = uimap::IsRecording();
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        ImDrawList* list = ImGui::GetWindowDrawList();
        std::string switches;
        if (settings.spelling)
            switches += 's';
        if (settings.pronouns)
            switches += 'p';
        int clickedPupil = -1;
        int clickedSection = -1;

        for (int pupil : chosen) {
            if (pupil < 0 || pupil >= count)
                continue;
            const Pupil& record = openClass.pupils[size_t(pupil)];
            const bool current = pupil == currentPupil;
            const std::string name = ShownPupilName(record);
            ImGui::Dummy(ImVec2(0, 6.0f * dpi));
            ImGui::SetCursorPosX(padding);
            if (current)
                ImGui::TextColored(ui::themeColours.tabSelectedOverline, "%s", name.c_str());
            else
                ImGui::TextUnformatted(name.c_str());

            const OpenLayout& layout = PupilLayout(openClass, pupil);
            const int section = !sought ? -1 : MatchingSection(layout, ownLayout, currentSection);
            if (section < 0) {
                ImGui::SetCursorPosX(padding);
                ImGui::TextDisabled("This pupil's layout hasn't got %s.", soughtTitle.c_str());
                continue;
            }

            // The current pupil's report afresh, the others' as kept until they change.
            PrepareImages(pageFonts, pupil);
            const page::Input input = ReportInput(pupil, true);
            page::Document fresh;
            const page::Document* document = &fresh;
            if (current) {
                fresh = page::LayOut(input, pageFonts);
            } else {
                static const std::vector<Section> kNoSections;
                const std::vector<Section>& sections
                    = size_t(pupil) < openClass.reports.size() ? openClass.reports[size_t(pupil)].sections : kNoSections;
                const std::string key = KeptReportKey(sections, settings.report_zoom, switches);
                KeptReport& kept = state.multiView[pupil];
                if (kept.key != key) {
                    kept.document = page::LayOut(input, pageFonts);
                    kept.key = key;
                    ++state.layouts;
                }
                document = &kept.document;
            }
            const page::SectionBand band = document->SectionExtent(section);
            if (!band.found || band.page < 0 || size_t(band.page) >= document->pages.size()) {
                ImGui::SetCursorPosX(padding);
                ImGui::TextDisabled("Not on the page.");
                continue;
            }

            // The band, placed as the page view places its pages.
            const float width = scale * document->width;
            const float height = scale * (band.bottom - band.top + 40.0f);
            const ImVec2 corner = ImGui::GetCursorScreenPos();
            ImGui::Dummy(ImVec2(2.0f * (margin + padding) + width, height));
            if (!ImGui::IsItemVisible())
                continue;
            const ImVec2 bandMin(corner.x + std::max((available - width) / 2.0f, margin + padding), corner.y);
            const ImVec2 bandMax(bandMin.x + width, bandMin.y + height);
            const ImVec2 origin(bandMin.x, bandMin.y - scale * (band.top - 20.0f));
            list->AddRectFilled(bandMin, bandMax, IM_COL32(255, 255, 255, 255));
            list->PushClipRect(ImVec2(bandMin.x - margin, bandMin.y), ImVec2(bandMax.x + margin, bandMax.y), true);
            DrawPage(*this, list, *document, document->pages[size_t(band.page)], pupil, origin, scale, {});
            list->PopClipRect();
            if (current)
                list->AddRect(bandMin, bandMax, Accent(0xE0), 0.0f, 0, 2.0f * dpi);
            else
                list->AddRect(bandMin, bandMax, IM_COL32(150, 150, 150, 255), 0.0f, 0, 1.0f * dpi);

            // The section's text boxes: written in for the current pupil, a way to another.
            const page::Style style = input.parts ? page::StyleWithOverrides(openClass.style, *input.parts) : openClass.style;
            const float outside = float(style.boxw + style.boxm);
            for (std::int32_t index : band.boxes) {
                const page::Box& box = document->boxes[size_t(index)];
                if (box.kind != page::kReportPart || box.section != section)
                    continue;
                const ImVec2 hoverMin(origin.x + scale * (box.textLeft - outside), origin.y + scale * box.y);
                const ImVec2 hoverMax(origin.x + scale * (box.textRight + outside), origin.y + scale * (box.y + box.height));
                if (recording)
                    uimap::AddArea("Report/multiview:" + record.forename + " " + record.surname, hoverMin, hoverMax);
                const bool over = hovered && mouse.x >= hoverMin.x && mouse.x < hoverMax.x && mouse.y >= hoverMin.y
                    && mouse.y < hoverMax.y;
                if (current) {
                    const bool readOnly = SectionReadOnly(pupil, section, false);
                    if (state.writeOnArrival && !readOnly) {
                        state.writeOnArrival = false;
                        const size_t end = size_t(pupil) < openClass.reports.size()
                                && size_t(section) < openClass.reports[size_t(pupil)].sections.size()
                            ? openClass.reports[size_t(pupil)].sections[size_t(section)].text.size()
                            : 0;
                        BeginSectionEdit(section, end);
                        // The keys go where the click asked to write, in this pupil's tab.
                        ImGui::SetWindowFocus();
                    }
                    if (!edit.editing)
                        currentSection = section;
                    if (!readOnly) {
                        DrawSectionEditor(section, box.spans, EditorBoxStartOf(box), origin, scale, hoverMin, hoverMax, hovered);
                    } else if (over && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
                        // Why it can't be written in, once for the click.
                        SectionReadOnly(pupil, section, true);
                    }
                } else if (over) {
                    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                    list->AddRect(hoverMin, hoverMax, Accent(0x90), 0.0f, 0, 1.5f * dpi);
                    ImGui::SetTooltip("Click to write %s's.", name.c_str());
                    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
                        clickedPupil = pupil;
                        clickedSection = section;
                    }
                }
            }
        }

        // 5. Kept reports of pupils no longer chosen are let go.
        for (auto kept = state.multiView.begin(); kept != state.multiView.end();)
            kept = Holds(chosen, kept->first) ? std::next(kept) : state.multiView.erase(kept);
        ImGui::Dummy(ImVec2(0, 16.0f * dpi));

        // Another pupil clicked: that pupil forward, writing in the section next frame.
        if (clickedPupil >= 0) {
            SelectPupil(clickedPupil);
            currentSection = clickedSection;
            reportView.scrollToSection = clickedSection;
            state.writeOnArrival = true;
        }
    }
    ImGui::EndChild();
    ui::WindowBackground::CoveredByLastItem(ImGui::GetStyle().ChildRounding);
}

}
