// The print preview: the current pupil's report laid out as it prints (pages broken, empty
// subjects left out when printing leaves them out, no editing marks), drawn as white sheets in
// one or two columns, with arrows through the chosen pupils (or everyone listed) and buttons
// that print the pupil or save the PDF through the print and PDF commands. Laid out afresh on
// every frame it is drawn, from the open class as it is now.

#include "app/app.h"
#include "app/theme.h"
#include "page/open_class_layout.h"
#include "writing/draw_page.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

namespace qm {

namespace {

// The preview's page geometry for a region `available` wide: columns and zoom.
struct PreviewGrid {
    int columns = 1;
    float zoom = 0.05f;
    float gap = 16;
};

PreviewGrid GridFor(float available, float dpi, float pageWidth, size_t pageCount)
{
    PreviewGrid grid;
    grid.gap = 16.0f * dpi;
    grid.columns = available > 900.0f * dpi && pageCount > 1 ? 2 : 1;
    const float width = std::max(pageWidth, 1.0f);
    const float zoom = grid.columns == 2 ? (available - 3 * grid.gap) / 2 / width : (available - 2 * grid.gap) / width;
    grid.zoom = std::max(zoom, 0.05f);
    return grid;
}

}

// What page layout gets for the preview: as a printed report is laid out, but from the open
// class rather than a snapshot of it.
static page::Input PreviewInput(App& app, int pupil)
{
    page::Input input;
    const ClassData& data = app.openClass;
    const OpenLayout& layout = PupilLayout(data, pupil);
    input.style = &data.style;
    input.parts = &layout.parts;
    input.landscape = layout.landscape ? 1 : 0;
    if (size_t(pupil) < data.reports.size())
        input.sections = &data.reports[size_t(pupil)].sections;
    input.context = MakeMarkupContext(data, app.school, pupil, -1, app.settings.surname_first);
    input.contextFor = [&app, pupil](int section) {
        return MakeMarkupContext(app.openClass, app.school, pupil, section, app.settings.surname_first);
    };
    input.onScreen = false;
    input.autoPageBreaks = true;
    input.leaveOutEmpty = app.settings.print_skip_blank;
    input.placeholder = "demo";
    input.translations = &app.titles;
    app.reportVisibility.subjects = data.otherSubjects;
    app.reportVisibility.rule = data.subjectRule;
    app.reportVisibility.user = data.userId;
    input.visibility = &app.reportVisibility;
    // The pupil's class teacher sees everything; anyone else has subject sections covered only
    // when the class keeps them to the subject's teachers.
    input.visibilityMode = SectionAccessMode(data, pupil) == 2 ? 2 : 0;
    return input;
}

void App::DrawPreview()
{
    if (!previewOpen)
        return;
    const float dpi = host ? host->DpiScale() : 1.0f;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();

    // 1. The window.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(viewport->Size.x * 0.7f, viewport->Size.y * 0.9f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(420 * dpi, 300 * dpi), ImVec2(FLT_MAX, FLT_MAX));
    if (!ImGui::Begin("Print preview", &previewOpen, ImGuiWindowFlags_NoCollapse)) {
        ImGui::End();
        return;
    }

    // 2. Nobody to show.
    const int pupil = currentPupil;
    if (pupil < 0 || pupil >= openClass.PupilCount()) {
        ImGui::End();
        return;
    }

    // 3.-4. The report as it prints.
    const page::Input input = PreviewInput(*this, pupil);
    PrepareImages(pageFonts, pupil);
    const page::Document document = page::LayOut(input, pageFonts);
    const size_t pageCount = document.pages.size();

    // 5. The pupils the arrows step through.
    const std::vector<int> chosen = SelectedPupils();
    const std::vector<int> stepping = chosen.size() >= 2 ? chosen : PupilOrder();
    const auto place = std::find(stepping.begin(), stepping.end(), pupil);

    // 6. The header line.
    const float frame = ImGui::GetFrameHeight();
    int stepTo = -1;
    if (ImGui::ArrowButton("##prevpupil", ImGuiDir_Left) && place != stepping.end())
        stepTo = place == stepping.begin() ? stepping.back() : *(place - 1);
    ImGui::SameLine();
    if (ImGui::ArrowButton("##nextpupil", ImGuiDir_Right) && place != stepping.end())
        stepTo = place + 1 == stepping.end() ? stepping.front() : *(place + 1);
    ImGui::SameLine();
    const Pupil& shown = openClass.pupils[size_t(pupil)];
    ImGui::AlignTextToFramePadding();
    ImGui::Text("%s %s  -  %d page%s", shown.forename.c_str(), shown.surname.c_str(), int(pageCount),
        pageCount == 1 ? "" : "s");
    const auto chosenPlace = std::find(chosen.begin(), chosen.end(), pupil);
    if (chosen.size() >= 2 && chosenPlace != chosen.end()) {
        ImGui::SameLine();
        ImGui::TextDisabled("(%d of %d selected)", int(chosenPlace - chosen.begin()) + 1, int(chosen.size()));
    }

    // 7. The pages.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float below = frame + 2 * style.ItemSpacing.y + 4 * dpi;
    const float regionHeight = std::max(ImGui::GetContentRegionAvail().y - below, 1.0f);
    if (ImGui::BeginChild("##previewpages", ImVec2(0, regionHeight), false)) {
        const float available = ImGui::GetContentRegionAvail().x;
        const PreviewGrid grid = GridFor(available, dpi, document.width, pageCount);
        const float z = grid.zoom;
        const float H = grid.gap;
        const float pageW = document.width * z;
        const float pageH = document.height * z;
        const int rows = int((pageCount + size_t(grid.columns) - 1) / size_t(grid.columns));
        const ImVec2 corner = ImGui::GetCursorScreenPos(); // the region's top left, scrolled
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec2 clipMin = list->GetClipRectMin();
        const ImVec2 clipMax = list->GetClipRectMax();
        static const std::vector<float> kNoFades;
        const ImU32 shadowColour = IM_COL32(0, 0, 0, ui::darkTheme ? 120 : 40);
        for (size_t i = 0; i < pageCount; ++i) {
            const int column = int(i % size_t(grid.columns));
            const int row = int(i / size_t(grid.columns));
            const ImVec2 origin(corner.x + H + (pageW + H) * float(column), corner.y + H + (pageH + H) * float(row));
            const ImVec2 end(origin.x + pageW, origin.y + pageH);
            // 8. Only pages in sight are drawn.
            if (end.y + 3 * dpi < clipMin.y || origin.y > clipMax.y || end.x + 3 * dpi < clipMin.x || origin.x > clipMax.x)
                continue;
            const float shadow = 3 * dpi;
            list->AddRectFilled(ImVec2(origin.x + shadow, origin.y + shadow), ImVec2(end.x + shadow, end.y + shadow), shadowColour);
            list->AddRectFilled(origin, end, IM_COL32(255, 255, 255, 255));
            DrawPage(*this, list, document, document.pages[i], pupil, origin, z, kNoFades);
            list->AddRect(origin, end, IM_COL32(150, 150, 150, 255));
        }
        // The scroll height.
        ImGui::Dummy(ImVec2(1, (pageH + H) * float(rows) + H));
    }
    ImGui::EndChild();

    // 9. The buttons, on the right.
    const float button = 120 * dpi;
    const float buttonsWidth = 3 * button + 2 * style.ItemSpacing.x;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - buttonsWidth));
    std::string command;
    if (ImGui::Button(chosen.size() >= 2 ? "Print these...###Print..." : "Print...", ImVec2(button, 0)))
        command = "print.pupil";
    ImGui::SameLine();
    if (ImGui::Button("Save as PDF...", ImVec2(button, 0)))
        command = "pdf.pupil";
    ImGui::SameLine();
    if (ImGui::Button("Close", ImVec2(button, 0)))
        previewOpen = false;
    ImGui::End();

    // After the window: moving to another pupil or running a command changes what it shows.
    if (stepTo >= 0)
        SelectPupil(stepTo);
    if (!command.empty())
        RunCommand(command, {});
}

}
