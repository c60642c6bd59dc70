// The Pupils pane: the row of icon buttons, the report set and class, the filter and the
// table of the open class's pupils with each one's progress. It also keeps the multiple
// selection of pupils that printing, PDF, e-mail, preview and several commands act on, and
// draws the Sort menu that chooses the list's order.
//
// Clicks on a row are remembered while the table is drawn and applied after it, so the list
// doesn't change under the loop that draws it.

#include "app/app.h"

#include "app/icon_font.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "tutorial/uimap.h"
#include "writing/icon_button.h"
#include "writing/pupil_sort.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

namespace {

bool Holds(const std::vector<int>& list, int pupil)
{
    return std::find(list.begin(), list.end(), pupil) != list.end();
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether `text` contains `part`, ASCII letters compared without regard to case.
bool ContainsIgnoringCase(std::string_view text, std::string_view part)
{
    if (part.empty())
        return true;
    const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
        [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
    return found != text.end();
}

// The name a row shows: the known-as name stands for the forename when there is one.
std::string ShownName(const Pupil& pupil, bool surnameFirst)
{
    const std::string& first = pupil.knownAs.empty() ? pupil.forename : pupil.knownAs;
    return surnameFirst ? pupil.surname + ", " + first : first + " " + pupil.surname;
}

struct Progress {
    int finished = 0;
    int started = 0; // started or finished
    int all = 0;
};

Progress ProgressOf(const PupilReport& report)
{
    Progress progress;
    for (const Section& section : report.sections) {
        ++progress.all;
        if (section.state == kFinished)
            ++progress.finished;
        if (section.state == kStarted || section.state == kFinished)
            ++progress.started;
    }
    return progress;
}

// The first widths of the list's Class and Layout columns: as wide as their texts where the pane
// has room for the longest name as well; else what the name leaves, shared between them as their
// texts are wide, and never under two letters. The name column takes the rest, so a narrow pane
// cuts a class or layout name rather than a pupil's. 0 lets a column fit its texts.
struct PupilColumnWidths {
    float className = 0.0f;
    float layoutName = 0.0f;
};

PupilColumnWidths FitPupilColumns(const App& app, float tableWidth)
{
    float name = 0.0f, className = 0.0f, layoutName = 0.0f;
    for (const Pupil& pupil : app.openClass.pupils) {
        name = std::max(name, ImGui::CalcTextSize(ShownName(pupil, app.settings.surname_first).c_str()).x);
        className = std::max(className, ImGui::CalcTextSize(pupil.className.c_str()).x);
        layoutName = std::max(layoutName, ImGui::CalcTextSize(pupil.layoutName.c_str()).x);
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float cell = 2.0f * style.CellPadding.x;
    // The state column, each column's padding and the list's scroll bar.
    const float spare = tableWidth - ImGui::GetFontSize() - 4.0f * cell - style.ScrollbarSize - name;
    if (spare >= className + layoutName || className + layoutName <= 0.0f)
        return {};
    const float least = 2.0f * ImGui::GetFontSize();
    PupilColumnWidths widths;
    widths.className = std::clamp(spare * className / (className + layoutName), least, std::max(className, least));
    widths.layoutName = std::max(spare - widths.className, least);
    return widths;
}

// Green when every section is finished (also with none), orange when some is begun, else red.
ImU32 ProgressColour(const Progress& progress)
{
    if (progress.finished == progress.all)
        return IM_COL32(40, 170, 90, 255);
    if (progress.started > 0)
        return IM_COL32(240, 170, 40, 255);
    return IM_COL32(200, 60, 60, 255);
}

}

std::vector<int> App::SelectedPupils() const
{
    if (selectedPupils.size() < 2) {
        if (currentPupil >= 0 && currentPupil < openClass.PupilCount())
            return { currentPupil };
        return {};
    }
    // The report tabs' order first, then the rest in the list's order.
    std::vector<int> pupils;
    for (int pupil : reportTabOrder) {
        if (Holds(selectedPupils, pupil) && !Holds(pupils, pupil))
            pupils.push_back(pupil);
    }
    for (int pupil : PupilOrder()) {
        if (Holds(selectedPupils, pupil) && !Holds(pupils, pupil))
            pupils.push_back(pupil);
    }
    return pupils;
}

std::vector<int> App::ListedPupils() const
{
    std::vector<int> listed;
    const std::string_view filter(pupilFilter);
    for (int pupil : PupilOrder()) {
        if (ContainsIgnoringCase(ShownName(openClass.pupils[size_t(pupil)], settings.surname_first), filter))
            listed.push_back(pupil);
    }
    return listed;
}

void App::PupilListClick(int pupil, bool ctrl, bool shift)
{
    const int count = openClass.PupilCount();
    if (pupil < 0 || pupil >= count)
        return;
    const std::vector<int> order = PupilOrder();
    if (selectedPupils.size() < 2) {
        selectedPupils.clear();
        if (currentPupil >= 0 && currentPupil < count)
            selectedPupils.push_back(currentPupil);
    }

    if (shift) {
        // The range from the anchor, which stays for further Shift clicks, over the rows the
        // list shows: a pupil the filter hides between the two is never chosen unseen (and
        // then printed or sent with the others).
        const std::vector<int> listed = ListedPupils();
        const int anchor = lastClickedPupil >= 0 ? lastClickedPupil : currentPupil;
        auto to = std::find(listed.begin(), listed.end(), pupil);
        auto from = std::find(listed.begin(), listed.end(), anchor);
        // A pupil clicked while hidden (by a caller, not a row) is a range of its own.
        if (to == listed.end()) {
            if (!ctrl)
                selectedPupils.clear();
            if (!Holds(selectedPupils, pupil))
                selectedPupils.push_back(pupil);
            SelectPupil(pupil);
            return;
        }
        // An anchor that is no pupil of this class, or one the filter now hides, gives a range
        // of the clicked pupil alone.
        if (from == listed.end())
            from = to;
        if (!ctrl)
            selectedPupils.clear();
        const auto first = std::min(from, to);
        const auto last = std::max(from, to);
        for (auto each = first; each <= last; ++each) {
            if (!Holds(selectedPupils, *each))
                selectedPupils.push_back(*each);
        }
        SelectPupil(pupil);
        return;
    }

    if (ctrl) {
        if (!Holds(selectedPupils, pupil)) {
            selectedPupils.push_back(pupil);
            SelectPupil(pupil);
        } else if (selectedPupils.size() >= 2) {
            selectedPupils.erase(std::find(selectedPupils.begin(), selectedPupils.end(), pupil));
            if (pupil == currentPupil) {
                for (int each : order) {
                    if (Holds(selectedPupils, each)) {
                        SelectPupil(each);
                        break;
                    }
                }
            }
        }
        // A selected pupil that is the only one stays selected.
        lastClickedPupil = pupil;
        return;
    }

    selectedPupils = { pupil };
    lastClickedPupil = pupil;
    SelectPupil(pupil);
}

void App::DrawPupilSortMenu(bool withMeasures)
{
    const int sort = ClampPupilSort(settings.pupil_sort);
    int chosen = -1;
    auto pair = [&](int base) {
        if (ui::MenuItemWithIcon(nullptr, "Forename, Surname", nullptr, sort == base))
            chosen = base;
        if (ui::MenuItemWithIcon(nullptr, "Surname, Forename", nullptr, sort == base + 1))
            chosen = base + 1;
    };
    auto submenu = [&](const char* label, int base, const char* tip) {
        if (ImGui::BeginMenu(label)) {
            pair(base);
            ImGui::EndMenu();
        } else if (tip) {
            ui::SetItemTooltip("%s", tip);
        }
    };

    pair(0);
    ImGui::Separator();
    submenu("Class", 10, nullptr);
    submenu("Year", 12, nullptr);
    if (withMeasures) {
        ImGui::Separator();
        const char* tip = "By what the report records for it (the school's Reading, Writing, Spelling and "
                          "Mathematics), then by name.";
        submenu("Reading", 2, tip);
        submenu("Writing", 4, tip);
        submenu("Spelling", 6, tip);
        submenu("Mathematics", 8, tip);
    }

    if (chosen < 0)
        return;
    // The names are shown in the order the list is sorted by.
    settings.pupil_sort = chosen;
    settings.surname_first = (chosen & 1) != 0;
    SaveSettings();
}

void App::DrawPupilsPane()
{
    if (!dockLayer.BeginPanel("Pupils###Pupils")) {
        dockLayer.EndPanel();
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = 26.0f * (host ? host->DpiScale() : 1.0f);
    const bool past = openClass.past;

    // Icon buttons
    std::string command;
    auto next = [] { ImGui::SameLine(0.0f, 2.0f); };
    if (IconButton("prev", "left", "Previous pupil (Ctrl+PgUp)", size))
        command = "pupil.previous";
    next();
    if (IconButton("next", "right", "Next pupil (Ctrl+PgDn)", size))
        command = "pupil.next";
    next();
    ToolbarSeparator(size);
    next();
    if (IconButton("add", "plus", past ? "Pupils are added in the current report set" : "Add a pupil", size, !past))
        command = "pupil.add";
    next();
    if (IconButton("edit", "edit", past ? "Pupils are changed in the current report set" : "Edit this pupil's details",
            size, !past))
        command = "pupil.edit";
    next();
    const char* attendanceTip = !signedInToSchool ? "Attendance (sign in to the school)"
        : past                                     ? "Attendance is changed in the current report set"
                                                   : "Attendance: sessions attended, late, absences";
    const bool attendanceClicked = IconButton("attendance", "attendance", attendanceTip, size, signedInToSchool && !past);
    next();
    ToolbarSeparator(size);
    next();
    const std::string sortTip = "Sort the pupils (now: " + PupilSortName(settings.pupil_sort) + ")";
    if (IconButton("sort", "sort", sortTip.c_str(), size))
        ImGui::OpenPopup("pupilsort");
    if (ImGui::BeginPopup("pupilsort")) {
        DrawPupilSortMenu(true);
        ImGui::EndPopup();
    }
    if (AiLevelAllows(3)) {
        next();
        ToolbarSeparator(size);
        next();
        DrawAiPupilMenu("pupilsai", size, { "pupil.", "section." },
            { { "Which pupils still have sections to write?",
                  "Which pupils in this class still have sections that are empty or not finished? List them with "
                  "the sections." },
                { "Check this pupil's report",
                    "Read the selected pupil's whole report. Point out spelling or grammar mistakes, repeated "
                    "phrases and anything that reads wrongly for this pupil, then correct them." },
                { "Mark this pupil's written sections finished",
                    "Mark every section of the selected pupil's report that has text in it as finished." } },
            false);
    }
    // Each command runs as the person's would, pending typing committed first.
    if (!command.empty())
        RunCommand(command, {});
    if (attendanceClicked) {
        FlushTyping();
        CanEditAttendance();
    }

    // Report set and class
    const float labelWidth = ImGui::CalcTextSize("Report").x + style.ItemSpacing.x * 2.0f;
    if (signedInToSchool) {
        DrawReportSetChooser(labelWidth);
    } else {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Report");
        ImGui::SameLine(labelWidth);
        ImGui::SetNextItemWidth(-1.0f);
        const std::vector<std::string>& sets = school.reportSets;
        const int shown = std::clamp(reportSetChoice, 0, std::max(int(sets.size()) - 1, 0));
        if (ImGui::BeginCombo("##report", sets.empty() ? "" : sets[size_t(shown)].c_str())) {
            for (int i = 0; i < int(sets.size()); ++i) {
                ImGui::PushID(i);
                if (ImGui::Selectable(sets[size_t(i)].c_str(), i == reportSetChoice))
                    ChooseDemoReportSet(i);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        if (uimap::IsRecording())
            uimap::AddLastItem("report");
        if (reportSetChoice > 0)
            ui::SetItemTooltip("Past report sets are read-only. (This demonstration keeps no reports from past terms.)");

        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Class");
        ImGui::SameLine(labelWidth);
        ImGui::SetNextItemWidth(-1.0f);
        const char* classes[] = { "All classes", openClass.className.c_str() };
        const int classShown = std::clamp(demoClassChoice, 0, 1);
        if (ImGui::BeginCombo("##class", classes[classShown])) {
            for (int i = 0; i < 2; ++i) {
                ImGui::PushID(i);
                if (ImGui::Selectable(classes[i], i == demoClassChoice))
                    demoClassChoice = i;
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        if (uimap::IsRecording())
            uimap::AddLastItem("class");
    }

    // Filter
    ImGui::SetNextItemWidth(-1.0f);
    const std::string hint = std::string(icon::kSearch) + "  Find a pupil";
    ImGui::InputTextWithHint("##filter", hint.c_str(), pupilFilter, sizeof pupilFilter);

    // Pupil list
    int clicked = -1;
    bool clickedCtrl = false;
    bool clickedShift = false;
    bool editClicked = false;
    int rightClicked = -1;
    const ImGuiTableFlags tableFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg
        | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY;
    const PupilColumnWidths widths = FitPupilColumns(*this, ImGui::GetContentRegionAvail().x);
    if (ImGui::BeginTable("##pupils", 4, tableFlags)) {
        const float fontSize = ImGui::GetFontSize();
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("##state", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, fontSize);
        ImGui::TableSetupColumn("Pupil name", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Class", ImGuiTableColumnFlags_WidthFixed, widths.className);
        ImGui::TableSetupColumn("Layout", ImGuiTableColumnFlags_WidthFixed, widths.layoutName);
        ImGui::TableHeadersRow();

        const bool several = selectedPupils.size() >= 2;
        const ImGuiIO& io = ImGui::GetIO();
        for (int pupil : ListedPupils()) {
            const Pupil& record = openClass.pupils[size_t(pupil)];
            const std::string name = ShownName(record, settings.surname_first);
            const Progress progress = ProgressOf(openClass.reports[size_t(pupil)]);
            ImGui::PushID(pupil);
            ImGui::TableNextRow();

            // State dot
            ImGui::TableSetColumnIndex(0);
            const float radius = 0.36f * fontSize;
            if (radius >= 0.5f) {
                const ImVec2 cell = ImGui::GetCursorScreenPos();
                const ImVec2 centre(cell.x + ImGui::GetContentRegionAvail().x * 0.5f, cell.y + ImGui::GetTextLineHeight() * 0.5f);
                ImGui::GetWindowDrawList()->AddCircleFilled(centre, radius, ProgressColour(progress));
            }

            // Name
            ImGui::TableSetColumnIndex(1);
            const bool highlighted = pupil == currentPupil || (several && Holds(selectedPupils, pupil));
            const bool outOfClass = signedInToSchool && record.form < 1;
            if (outOfClass)
                ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.8f, 0.15f, 0.15f, 1.0f));
            const bool chosen = ImGui::Selectable(name.c_str(), highlighted,
                ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick);
            if (outOfClass)
                ImGui::PopStyleColor();
            if (chosen) {
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && !io.KeyCtrl && !io.KeyShift) {
                    editClicked = true;
                } else {
                    clicked = pupil;
                    clickedCtrl = io.KeyCtrl;
                    clickedShift = io.KeyShift;
                }
            }
            if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
                rightClicked = pupil;
            char tip[64];
            std::snprintf(tip, sizeof tip, "%d of %d sections finished", progress.finished, progress.all);
            ui::SetItemTooltip("%s", tip);

            // Class and layout
            ImGui::TableSetColumnIndex(2);
            ImGui::TextUnformatted(record.className.c_str());
            ImGui::TableSetColumnIndex(3);
            ImGui::TextUnformatted(record.layoutName.c_str());
            ImGui::PopID();
        }
        ImGui::EndTable();
    }

    // The clicks, now that the list is drawn.
    if (clicked >= 0)
        PupilListClick(clicked, clickedCtrl, clickedShift);
    if (editClicked)
        RunCommand("pupil.edit", {});
    if (rightClicked >= 0) {
        // A pupil outside the selection becomes the selection; inside, the selection stays.
        const bool inSelection = rightClicked == currentPupil
            || (selectedPupils.size() >= 2 && Holds(selectedPupils, rightClicked));
        if (!inSelection) {
            selectedPupils = { rightClicked };
            lastClickedPupil = rightClicked;
            SelectPupil(rightClicked);
        }
        ImGui::OpenPopup("##pupilmenu");
    }
    if (ImGui::BeginPopup("##pupilmenu")) {
        DrawPupilContextMenu();
        ImGui::EndPopup();
    }

    DrawSetLayoutPopup();
    dockLayer.EndPanel();
}

}
