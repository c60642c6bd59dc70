// The "Statements" pane: the statements of the bank serving the section being written, a tab
// per part (curriculum or general, as the Statement banks pane's tabs choose) and a radio
// button per heading; a double click adds a statement to the section. On the Favourites tab
// the teacher's favourites for the subject stand in for the bank.
//
// Every row of the list is one line, so the list is drawn through a list clipper and only
// the statements in view are prepared and expanded for the pupil.

#include "app/app.h"

#include "app/ui_helpers.h"
#include "page/open_class_layout.h"
#include "text/favourites.h"
#include "text/markup.h"

#include <imgui.h>

#include <algorithm>

namespace qm {

namespace {

std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

const char* PartName(const banks::Tab& part)
{
    return part.name.empty() ? "Statements" : part.name.c_str();
}

// The part tabs on as many rows as they need, drawn as buttons in the tab colours; a click on
// one answers its position.
int PartTabRows(const std::vector<const banks::Tab*>& parts, int chosen)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    int clicked = -1;
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, style.TabRounding);
    for (size_t i = 0; i < parts.size(); ++i) {
        const char* name = PartName(*parts[i]);
        const float width = ImGui::CalcTextSize(name).x + style.FramePadding.x * 2.0f;
        if (i > 0) {
            ImGui::SameLine(0.0f, 1.0f);
            if (ImGui::GetCursorScreenPos().x + width > right)
                ImGui::NewLine();
        }
        const bool active = int(i) == chosen;
        ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[active ? ImGuiCol_TabActive : ImGuiCol_Tab]);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, style.Colors[ImGuiCol_TabHovered]);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, style.Colors[ImGuiCol_TabActive]);
        ImGui::PushID(int(i));
        if (ImGui::Button(name))
            clicked = int(i);
        ImGui::PopID();
        ImGui::PopStyleColor(3);
    }
    ImGui::PopStyleVar();
    return clicked;
}

}

void App::DrawStatementsPane()
{
    if (!dockLayer.BeginPanel("Statements###Statements")) {
        dockLayer.EndPanel();
        return;
    }
    StatementPanesState& panes = statementPanes;
    const int pupil = currentPupil;
    const int section = currentSection;
    const banks::Bank* bank = BankForSection(section);
    if (bank != panes.shownBank) {
        panes.shownBank = bank;
        panes.part = 0;
        panes.heading = 0;
        panes.selectPart = true;
    }

    if (HasSection(pupil, section) && SectionIsGrid(openClass, pupil, section)) {
        ui::CenteredText("This section is a grid: click its boxes on the page to change them.");
    } else if (!bank) {
        ImGui::TextWrapped("No statement bank for this section. Choose one under Statement banks.");
    } else if (panes.tab == 0) {
        DrawFavouritesList();
    } else {
        // The parts of the tab: curriculum or general; all of them when none is of that kind.
        std::vector<const banks::Tab*> parts;
        for (const banks::Tab& part : bank->tabs) {
            if (part.general == (panes.tab == 2))
                parts.push_back(&part);
        }
        if (parts.empty()) {
            for (const banks::Tab& part : bank->tabs)
                parts.push_back(&part);
        }
        if (parts.empty()) {
            ImGui::TextUnformatted("This bank is empty.");
        } else {
            if (panes.part >= int(parts.size())) {
                panes.part = int(parts.size()) - 1;
                panes.selectPart = true;
            }
            panes.part = std::max(panes.part, 0);
            if (panes.part != panes.shownPart) {
                panes.shownPart = panes.part;
                panes.heading = 0;
            }
            int chosenPart = panes.part;

            // The part tabs: several rows when they don't fit and the teacher wants rows,
            // else one row that shrinks them.
            const ImGuiStyle& style = ImGui::GetStyle();
            float tabsWidth = 0.0f;
            for (const banks::Tab* part : parts)
                tabsWidth += ImGui::CalcTextSize(PartName(*part)).x + style.FramePadding.x * 2.0f + style.ItemInnerSpacing.x;
            if (settings.tab_rows && tabsWidth > ImGui::GetContentRegionAvail().x) {
                const int clicked = PartTabRows(parts, chosenPart);
                if (clicked >= 0)
                    chosenPart = clicked;
            } else if (ImGui::BeginTabBar("##banktabs", ImGuiTabBarFlags_FittingPolicyResizeDown)) {
                // The tab bar shows the kept part: a part chosen here (a new bank, tab or
                // heading list) is handed to it until it shows it; then its clicks choose.
                int shown = -1;
                for (size_t i = 0; i < parts.size(); ++i) {
                    ImGui::PushID(int(i));
                    const ImGuiTabItemFlags flags = panes.selectPart && int(i) == panes.part ? ImGuiTabItemFlags_SetSelected : 0;
                    if (ImGui::BeginTabItem(PartName(*parts[i]), nullptr, flags)) {
                        shown = int(i);
                        ImGui::EndTabItem();
                    }
                    ImGui::PopID();
                }
                ImGui::EndTabBar();
                if (panes.selectPart)
                    panes.selectPart = shown != panes.part;
                else if (shown >= 0)
                    chosenPart = shown;
            }
            if (chosenPart != panes.part) {
                panes.part = chosenPart;
                panes.shownPart = chosenPart;
                panes.heading = 0;
            }

            const banks::Tab& part = *parts[size_t(panes.part)];
            const std::vector<banks::Level>& headings = part.levels;
            panes.heading = headings.empty() ? 0 : std::clamp(panes.heading, 0, int(headings.size()) - 1);
            // The headings as radio buttons, each on the line before while it fits.
            if (headings.size() >= 2 || (headings.size() == 1 && !headings[0].name.empty())) {
                const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
                for (size_t i = 0; i < headings.size(); ++i) {
                    const char* name = headings[i].name.empty() ? "General" : headings[i].name.c_str();
                    const float width = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize(name).x;
                    if (i > 0) {
                        ImGui::SameLine();
                        if (ImGui::GetCursorScreenPos().x + width > right)
                            ImGui::NewLine();
                    }
                    ImGui::PushID(int(i));
                    if (ImGui::RadioButton(name, panes.heading == int(i)))
                        panes.heading = int(i);
                    ImGui::PopID();
                    ui::HoverTip(headings[i].tooltip.c_str());
                }
            }

            if (ImGui::BeginChild("##statements", ImVec2(0, 0), true) && !headings.empty()) {
                const std::vector<banks::Item>& items = headings[size_t(panes.heading)].items;
                const SectionSpec& spec = PupilLayout(openClass, pupil).sections[size_t(section)];
                const MarkupContext context = MarkupContextFor(pupil, section);
                std::string add;
                ImGuiListClipper clipper;
                clipper.Begin(int(items.size()));
                while (clipper.Step()) {
                    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                        const banks::Item& item = items[size_t(row)];
                        if (item.heading) {
                            ImGui::TextUnformatted(OneLine(item.text).c_str());
                            continue;
                        }
                        const std::string prepared = banks::PrepareStatement(item.text, spec, settings.two_spaces);
                        const std::string shown = OneLine(markup::ExpandText(prepared, context));
                        ImGui::PushID(row);
                        ImGui::Indent();
                        if (ImGui::Selectable(shown.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick)
                            && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                            add = item.text;
                        ImGui::Unindent();
                        ui::HoverTip(item.text.c_str());
                        DrawStatementMenu(item.text, nullptr);
                        ImGui::PopID();
                    }
                }
                // Added after the list, so the section isn't changed while the list is drawn.
                if (!add.empty())
                    (void)AddStatement(add);
            }
            ImGui::EndChild();
        }
    }
    dockLayer.EndPanel();
}

}
