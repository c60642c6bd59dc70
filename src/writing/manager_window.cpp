// The Manager window: the state of every report of the open class at a glance. One row per
// pupil, one column per section of the class's layout; each cell shows the section's word
// count and a dot for its state, and a click opens that pupil's report at that section.
//
//   DrawManager()                     every frame while managerOpen
//   |-- Refresh##man                  signed in to a school server
//   |-- the summary                   finished of all sections the pupils' layouts have
//   |-- the table "##manager"         recomputed every frame: each non-empty text section is
//       |                             parsed for its pupil and its words counted
//       |-- name cell                 SelectPupil
//       |-- section cells             SelectPupil, then the command section.select
//       |-- Done cell
//   |-- the click, applied after the table (the model isn't changed while it is drawn)
//
// Nothing is kept between frames: the class is read afresh each time.

#include "app/app.h"

#include "app/host.h"
#include "app/imgui_compat.h"
#include "page/open_class_layout.h"
#include "text/markup.h"
#include "tutorial/uimap.h"
#include "writing/class_tables.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace qm {

namespace {

constexpr ImU32 kStartedColour = IM_COL32(240, 170, 40, 255);
constexpr ImU32 kFinishedColour = IM_COL32(40, 170, 90, 255);
constexpr ImU32 kNotStartedColour = IM_COL32(200, 60, 60, 255);

const char* StateText(std::int32_t state)
{
    if (state == kStarted)
        return "Started";
    if (state == kFinished)
        return "Finished";
    return "Not started";
}

const char* AssessmentSuffix(std::int32_t assessment)
{
    if (assessment == kBelow)
        return "BELOW";
    if (assessment == kAt)
        return "AT";
    if (assessment == kAbove)
        return "ABOVE";
    return nullptr;
}

// What a click in the table asks for: the pupil, and the section in its layout (-1: none).
struct ManagerClick {
    int pupil = -1;
    int section = -1;
};

}

void App::DrawManager()
{
    if (!managerOpen)
        return;
    const float s = host ? host->DpiScale() : 1.0f;

    // 1. The window.
    ImGui::SetNextWindowSize(ImVec2(820 * s, 520 * s), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Manager", &managerOpen)) {
        ImGui::End();
        return;
    }

    const ClassData& data = openClass;
    const std::vector<SectionSpec>& classSections = data.layout.sections;
    const int columns = int(classSections.size());
    const int pupils = std::min(data.PupilCount(), int(data.reports.size()));

    // 2. The counts: only sections that the pupils' own layouts have.
    int total = 0;
    int finished = 0;
    for (int pupil = 0; pupil < pupils; ++pupil) {
        const std::vector<Section>& sections = data.reports[size_t(pupil)].sections;
        for (int k = 0; k < columns; ++k) {
            const int section = MatchSectionIndex(data, pupil, k);
            if (section < 0 || section >= int(sections.size()))
                continue;
            ++total;
            if (sections[size_t(section)].state == kFinished)
                ++finished;
        }
    }
    const int percent = total > 0 ? finished * 100 / total : 0;

    // 3. Refresh, on a school server.
    if (signedInToSchool) {
        if (ImGui::SmallButton("Refresh##man"))
            RefreshReports();
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Fetch what the other teachers have written since (your own changes are saved first).");
        if (!refreshedAt.empty()) {
            ImGui::SameLine();
            ImGui::TextDisabled("updated %s", refreshedAt.c_str());
        }
        ImGui::SameLine();
    }

    // 4. The summary.
    ImGui::Text("%s  -  %d pupils  -  %d of %d sections finished (%d%%)", data.className.c_str(), data.PupilCount(),
        finished, total, percent);
    ImGui::SameLine();
    ImGui::TextDisabled("  Click a cell to open that report and section.");

    // 5. The table.
    ManagerClick click;
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_BordersInnerV
        | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("##manager", columns + 2, flags)) {
        SetupSectionColumns(classSections, s);
        ImGui::TableSetupColumn("Done", ImGuiTableColumnFlags_WidthFixed, 56 * s);

        // The header row, with the full title of a section over its heading.
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
        for (int column = 0; column < columns + 2; ++column) {
            if (!ImGui::TableSetColumnIndex(column))
                continue;
            ImGui::PushID(column);
            ImGui::TableHeader(ImGui::TableGetColumnName(column));
            if (column >= 1 && column <= columns)
                ui::SetItemTooltip("%s", classSections[size_t(column - 1)].title.c_str());
            ImGui::PopID();
        }

        const float fontSize = ImGui::GetFontSize();
        const float radius = 0.3f * fontSize;
        for (int pupil : PupilOrder()) {
            if (pupil < 0 || pupil >= pupils)
                continue;
            const Pupil& record = data.pupils[size_t(pupil)];
            const std::vector<Section>& sections = data.reports[size_t(pupil)].sections;
            const std::vector<SectionSpec>& specs = PupilLayout(data, pupil).sections;
            const std::string name = PupilRowName(record, settings.surname_first);
            MarkupContext context = MarkupContextFor(pupil, -1);
            ImGui::PushID(pupil);
            ImGui::TableNextRow();

            // The pupil's name.
            ImGui::TableSetColumnIndex(0);
            if (ImGui::Selectable(name.c_str(), pupil == currentPupil))
                click = { pupil, -1 };

            // One cell per section of the class.
            for (int k = 0; k < columns; ++k) {
                ImGui::TableSetColumnIndex(k + 1);
                ImGui::PushID(k);
                const int section = MatchSectionIndex(data, pupil, k);
                if (section < 0 || section >= int(sections.size())) {
                    ImGui::TextDisabled("-");
                    if (IsItemHoveredForShortTooltip())
                        ImGui::SetTooltip("Not in this pupil's own layout.");
                    ImGui::PopID();
                    continue;
                }
                const Section& cell = sections[size_t(section)];
                const bool grid = size_t(section) < specs.size() && specs[size_t(section)].grid;
                int words = 0;
                if (!cell.text.empty() && !grid) {
                    // One context per pupil; only the subject differs from section to section.
                    context.subject = size_t(section) < specs.size() ? specs[size_t(section)].title : std::string();
                    markup::RunList runs(context);
                    runs.Parse(cell.text);
                    words = markup::CountWords(runs.runs);
                }

                const ImVec2 start = ImGui::GetCursorScreenPos();
                char label[32];
                std::snprintf(label, sizeof label, "%d##c", words);
                // "Manager/Adeyemi, Amara/English" in the controls map, rather than its count.
                if (uimap::IsRecording())
                    uimap::NameNext(name + "/" + (size_t(section) < specs.size() ? specs[size_t(section)].title : std::string()));
                if (ImGui::Selectable(label, pupil == currentPupil && section == currentSection))
                    click = { pupil, section };
                const bool hovered = IsItemHoveredForShortTooltip();
                if (radius >= 0.5f) {
                    const ImU32 colour = cell.state == kStarted ? kStartedColour
                        : cell.state == kFinished                ? kFinishedColour
                                                                 : kNotStartedColour;
                    const ImVec2 centre(start.x + 60 * s, start.y + ImGui::GetTextLineHeight() * 0.5f);
                    ImGui::GetWindowDrawList()->AddCircleFilled(centre, radius, colour);
                }
                if (hovered) {
                    const char* assessment = AssessmentSuffix(cell.assessment);
                    ImGui::SetTooltip("%s - %s\n%s, %d words%s%s", name.c_str(), classSections[size_t(k)].title.c_str(),
                        StateText(cell.state), words, assessment ? ", " : "", assessment ? assessment : "");
                }
                ImGui::PopID();
            }

            // Done: the pupil's finished sections of the class's number of sections.
            ImGui::TableSetColumnIndex(columns + 1);
            int done = 0;
            for (const Section& each : sections) {
                if (each.state == kFinished)
                    ++done;
            }
            ImGui::Text("%d/%d", done, columns);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::End();

    // 6. The click: the pupil first, then the section in that pupil's own numbering.
    if (click.pupil < 0)
        return;
    SelectPupil(click.pupil);
    if (click.section >= 0)
        (void)RunCommand("section.select", { { "section", std::to_string(click.section + 1) } });
}

}
