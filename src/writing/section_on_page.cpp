// One section of a pupil's report as it reads on the page, with a text and grade given in
// place of the section's own: the history window shows a kept copy this way.
//
// FIXME: this is the least the history window needs: the section's title, its text as it
// reads for the pupil (a grid as its table of boxes) and its grades. The page view draws the
// section in its place on the laid-out page once it is built.

#include "app/app.h"

#include "page/grades.h"
#include "page/open_class_layout.h"
#include "text/markup.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

namespace {

// The rows of a grid's text (lines end with CR LF, CR or LF), each cut at tabs.
std::vector<std::vector<std::string>> GridCells(std::string_view text)
{
    std::vector<std::vector<std::string>> rows(1);
    std::string cell;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\t' || c == '\r' || c == '\n') {
            rows.back().push_back(std::move(cell));
            cell.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            if (c != '\t' && i + 1 < text.size())
                rows.emplace_back();
            continue;
        }
        cell += c;
    }
    return rows;
}

void DrawGrid(std::string_view text)
{
    const std::vector<std::vector<std::string>> rows = GridCells(text);
    size_t columns = 1;
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    if (columns > 64)
        columns = 64;
    if (!ImGui::BeginTable("##grid", int(columns), ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchSame))
        return;
    for (const auto& row : rows) {
        ImGui::TableNextRow();
        for (size_t column = 0; column < columns; ++column) {
            ImGui::TableSetColumnIndex(int(column));
            if (column < row.size())
                ImGui::TextUnformatted(row[column] == "~" ? "[ ]" : row[column].c_str());
        }
    }
    ImGui::EndTable();
}

}

void App::DrawSectionOnPage(int pupil, int section, const std::string& text, const std::string& grade)
{
    if (!HasSection(pupil, section)) {
        ImGui::TextDisabled("Not on the page.");
        return;
    }
    const OpenLayout& layout = PupilLayout(openClass, pupil);
    const SectionSpec& spec = layout.sections[size_t(section)];

    // The title, in the bold font as the page prints it.
    if (!spec.title.empty()) {
        ImGui::PushFont(uiFonts.bold ? uiFonts.bold : ImGui::GetFont());
        ImGui::TextUnformatted(spec.title.c_str());
        ImGui::PopFont();
    }

    // The text as it reads for the pupil.
    if (SectionIsGrid(openClass, pupil, section)) {
        DrawGrid(text);
    } else {
        const std::string shown = markup::ExpandText(text, MarkupContextFor(pupil, section));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
        ImGui::PopTextWrapPos();
    }

    // The grades that are on, each with what its value prints as.
    for (size_t i = 0; i < openClass.grades.size(); ++i) {
        const page::Grade& row = openClass.grades[i];
        const std::string value = CommaField(grade, int(i));
        if (!row.on || value.empty())
            continue;
        std::string printed = layout::ChoiceText(row, value);
        if (printed.empty())
            printed = value;
        ImGui::Text("%s: %s", row.name.c_str(), printed.c_str());
    }
}

}
