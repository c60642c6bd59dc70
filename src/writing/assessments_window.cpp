// The Assessments window: the assessments of the whole class at once. One row per pupil, one
// column per section of the class's layout, each cell coloured by its assessment; a click moves
// it through none, below, at and above, a right click opens the result editor. Every change
// runs through the command registry (section.assess, section.result), so availability,
// read-only sections and undo are those of any command.
//
//   DrawAssessments()                 every frame
//   |-- the window                    while assessmentsOpen
//   |   |-- Refresh##assess, Import...##assess (administrator), "updated"
//   |   |-- the table "##assess"      cells counted per column as they are drawn
//   |   |-- the counters row
//   |   |-- the click, run after the table (the model isn't changed while it is drawn)
//   |-- the result editor "##assessedit", at the top level so that it opens and is drawn
//       under the same id whether or not the window is shown
//
// NOTE: the Import button is offered only to the administrator, which is a convenience of the
// interface: the school server decides what each teacher may store.

#include "app/app.h"

#include "app/host.h"
#include "app/imgui_compat.h"
#include "page/open_class_layout.h"
#include "writing/class_tables.h"
#include "writing/window_helpers.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace qm {

namespace {

constexpr const char* kEditorId = "##assessedit";
constexpr std::array<const char*, 4> kLevelWords = { "none", "below", "at", "above" };
constexpr std::array<const char*, 4> kJudgementLabels = { "None", "Below", "At", "Above" };
constexpr std::array<const char*, 3> kCellWords = { "BELOW", "AT", "ABOVE" };
constexpr std::array<ImU32, 3> kCellColours = {
    IM_COL32(214, 92, 60, 255),  // below
    IM_COL32(60, 150, 214, 255), // at
    IM_COL32(60, 170, 100, 255), // above
};

// The level a left click moves an assessment on to: none, below, at, above, then none again.
const char* NextLevel(std::int32_t assessment)
{
    if (assessment < kBelow || assessment > kAbove)
        return kLevelWords[1];
    return kLevelWords[size_t(assessment + 2) % kLevelWords.size()];
}

// A cell's text, clipped to the cell and centred in it (at least 2 pixels in from its left).
void DrawCellText(ImDrawList& list, const ImVec2& min, const ImVec2& max, const char* text, ImU32 colour)
{
    const float width = std::ceil(ImGui::CalcTextSize(text).x);
    const float x = min.x + std::max(2.0f, (max.x - min.x - width) / 2);
    const ImVec4 clip(min.x, min.y, max.x, max.y);
    list.AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(x, min.y), colour, text, nullptr, 0.0f, &clip);
    // Drawn straight onto the list, the text would be missing from the library's text log
    // (a window copied as text) unless it is logged as items' texts are.
    if (GImGui->LogEnabled)
        ImGui::LogRenderedText(&min, text);
}

struct AssessClick {
    int pupil = -1;
    int section = -1;
    const char* level = nullptr;
};

}

void App::ImportAssessments()
{
    Post([this] { RunAssessmentImport(); });
}

void App::DrawAssessments()
{
    const float s = host ? host->DpiScale() : 1.0f;
    if (assessmentsOpen) {
        ImGui::SetNextWindowSize(ImVec2(820 * s, 520 * s), ImGuiCond_FirstUseEver);
        if (ImGui::Begin("Assessments", &assessmentsOpen)) {
            const ClassData& data = openClass;
            const std::vector<SectionSpec>& classSections = data.layout.sections;
            const int columns = int(classSections.size());
            const int pupils = std::min(data.PupilCount(), int(data.reports.size()));

            // 1. The server's buttons.
            if (signedInToSchool) {
                if (ImGui::SmallButton("Refresh##assess"))
                    RefreshReports();
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip("Fetch what the other teachers have written since (your own changes are saved first).");
                if (IsAdministrator()) {
                    ImGui::SameLine();
                    // Asked again on the click: the sign-in may have gone offline meanwhile.
                    if (ImGui::SmallButton("Import...##assess") && IsAdministrator())
                        ImportAssessments();
                    if (ImGui::IsItemHovered())
                        ImGui::SetTooltip("A CSV with each pupil's UPN, and a result and a judgement column for each "
                                          "subject:\nResultEnglish, English_Judgement (below, at, above), ResultMaths, "
                                          "Maths_Judgement...\nFills in this class's assessments. Make sure the "
                                          "teachers have saved first.");
                }
                if (!refreshedAt.empty()) {
                    ImGui::SameLine();
                    ImGui::TextDisabled("updated %s", refreshedAt.c_str());
                }
                ImGui::SameLine();
            }

            // 2. The hint.
            ImGui::TextDisabled("Click a cell to change it: none, BELOW, AT, ABOVE expectations. Right-click for its "
                                "result. Each change can be undone.");

            // 3. The table.
            AssessClick click;
            std::vector<std::array<int, 3>> counts(size_t(columns), { 0, 0, 0 });
            const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH
                | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollX
                | ImGuiTableFlags_ScrollY;
            if (ImGui::BeginTable("##assess", columns + 1, flags)) {
                SetupSectionColumns(classSections, s);
                ImGui::TableHeadersRow();

                const float rounding = 3 * s;
                const ImU32 borderColour = ImGui::GetColorU32(ImGuiCol_Border);
                const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
                const ImU32 white = IM_COL32(255, 255, 255, 255);
                for (int pupil : PupilOrder()) {
                    if (pupil < 0 || pupil >= pupils)
                        continue;
                    const std::vector<Section>& sections = data.reports[size_t(pupil)].sections;
                    ImGui::PushID(pupil);
                    ImGui::TableNextRow();
                    ImGui::TableSetColumnIndex(0);
                    ImGui::TextUnformatted(PupilRowName(data.pupils[size_t(pupil)], settings.surname_first).c_str());

                    for (int k = 0; k < columns; ++k) {
                        ImGui::TableSetColumnIndex(k + 1);
                        const int section = MatchSectionIndex(data, pupil, k);
                        if (section < 0 || section >= int(sections.size())) {
                            ImGui::TextDisabled("-");
                            continue;
                        }
                        const Section& cell = sections[size_t(section)];
                        const std::int32_t a = cell.assessment;
                        const bool assessed = a >= kBelow && a <= kAbove;
                        if (assessed)
                            ++counts[size_t(k)][size_t(a)];

                        ImGui::PushID(k);
                        const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, 1.0f), ImGui::GetFontSize());
                        const bool pressed = ImGui::InvisibleButton(
                            "##a", size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
                        const bool hovered = ImGui::IsItemHovered();
                        if (pressed && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
                            assessEditPupil = pupil;
                            assessEditSection = section;
                            assessEditResult = cell.assessText;
                            assessEditJudgement = assessed ? a + 1 : 0;
                            assessEditOpenRequest = true;
                        } else if (pressed) {
                            click = { pupil, section, NextLevel(a) };
                        }
                        if (!cell.assessText.empty() && IsItemHoveredForShortTooltip())
                            ImGui::SetTooltip("Result: %s", cell.assessText.c_str());

                        ImDrawList& list = *ImGui::GetWindowDrawList();
                        const ImVec2 min = ImGui::GetItemRectMin();
                        const ImVec2 max = ImGui::GetItemRectMax();
                        if (assessed) {
                            list.AddRectFilled(min, max, kCellColours[size_t(a)], rounding);
                            DrawCellText(list, min, max,
                                cell.assessText.empty() ? kCellWords[size_t(a)] : cell.assessText.c_str(), white);
                        } else if (!cell.assessText.empty() || hovered) {
                            list.AddRect(ImVec2(min.x - 0.5f, min.y - 0.5f), ImVec2(max.x + 0.5f, max.y + 0.5f),
                                borderColour, rounding, 0, 1.0f);
                            if (!cell.assessText.empty())
                                DrawCellText(list, min, max, cell.assessText.c_str(), textColour);
                        }
                        ImGui::PopID();
                    }
                    ImGui::PopID();
                }

                // 4. The counters of the cells drawn.
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::TextDisabled("Below / at / above");
                for (int k = 0; k < columns; ++k) {
                    ImGui::TableSetColumnIndex(k + 1);
                    const std::array<int, 3>& c = counts[size_t(k)];
                    ImGui::TextDisabled("%d/%d/%d", c[0], c[1], c[2]);
                }
                ImGui::EndTable();
            }

            // 5. A left click: the next level, as the command would set it.
            if (click.pupil >= 0) {
                (void)RunCommand("section.assess", { { "pupil", std::to_string(click.pupil + 1) },
                                                       { "section", std::to_string(click.section + 1) },
                                                       { "level", click.level } });
            }
        }
        ImGui::End();
    }

    // The result editor.
    if (assessEditOpenRequest) {
        ImGui::OpenPopup(kEditorId);
        assessEditOpenRequest = false;
    }
    if (!ImGui::BeginPopup(kEditorId, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar
                | ImGuiWindowFlags_NoSavedSettings))
        return;
    // The class may have changed under the editor (another class opened, a pupil removed).
    if (assessEditPupil < 0 || assessEditPupil >= openClass.PupilCount()
        || assessEditSection < 0 || assessEditSection >= int(PupilLayout(openClass, assessEditPupil).sections.size())) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const Pupil& pupil = openClass.pupils[size_t(assessEditPupil)];
    const std::string& first = pupil.knownAs.empty() ? pupil.forename : pupil.knownAs;
    ImGui::Text("%s - %s", first.c_str(),
        PupilLayout(openClass, assessEditPupil).sections[size_t(assessEditSection)].title.c_str());

    if (ImGui::IsWindowAppearing())
        ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(160 * s);
    const bool entered = InputString("Result##res", assessEditResult, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SetNextItemWidth(160 * s);
    int judgement = std::clamp(assessEditJudgement, 0, 3);
    if (ImGui::Combo("Judgement##lev", &judgement, kJudgementLabels.data(), int(kJudgementLabels.size())))
        assessEditJudgement = judgement;

    if (ImGui::Button("OK", ImVec2(80 * s, 0)) || entered) {
        const std::string pupilText = std::to_string(assessEditPupil + 1);
        const std::string sectionText = std::to_string(assessEditSection + 1);
        const char* level = kLevelWords[size_t(std::clamp(assessEditJudgement, 0, 3))];
        undo.BeginGroup("Assessment", false, "");
        (void)RunCommand("section.result",
            { { "pupil", pupilText }, { "section", sectionText }, { "result", assessEditResult } });
        (void)RunCommand("section.assess", { { "pupil", pupilText }, { "section", sectionText }, { "level", level } });
        undo.EndGroup();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(80 * s, 0)))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}
