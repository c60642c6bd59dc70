// The teacher's favourite statements on the writing screen: the right-click menu of every
// statement listed (insert it, add it to the BatchScribe text, add it to or remove it from the
// favourites) and the list of the favourites of the current section's subject, which the
// Statements pane shows on its Favourites tab.

#include "app/app.h"

#include "app/ui_helpers.h"
#include "page/open_class_layout.h"
#include "text/favourites.h"
#include "text/markup.h"
#include "writing/favourites.h"

#include <imgui.h>

#include <algorithm>

namespace qm {

namespace {

// The subject the current section's favourites are filed under: its bank's name, else the
// section's title, else nothing.
std::string FavouritesSubject(const App& app)
{
    if (const banks::Bank* bank = app.BankForSection(app.currentSection))
        return bank->subject;
    // This check must come before the title is read, since the current section is used as an index
    // there.
    if (!app.HasSection(app.currentPupil, app.currentSection))
        return std::string();
    return PupilLayout(app.openClass, app.currentPupil).sections[size_t(app.currentSection)].title;
}

// Only A to Z are folded, so É and é stay different. Comparing the sizes first keeps std::equal
// from reading past the end of the second text.
bool SameNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return fold(x) == fold(y);
    });
}

// Each row of the list must stay one line high, and ImGui would draw a label with line breaks over
// several.
std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

}

// The popup belongs to the item drawn just before the call. Its name is the same for each
// statement, so the caller must have pushed an ID of its own. A null heading means the statement
// is listed outside the favourites and offers adding; otherwise the heading says where to remove
// it from.
void App::DrawStatementMenu(const std::string& statement, const char* heading)
{
    if (!ImGui::BeginPopupContextItem("##stmenu", ImGuiPopupFlags_MouseButtonRight))
        return;
    if (ImGui::MenuItem("Insert"))
        (void)AddStatement(statement);
    if (batchScribeOpen && ImGui::MenuItem("Add to BatchScribe text"))
        AppendToBatchScribeText(batchScribeText, statement, settings.two_spaces);
    ImGui::Separator();
    if (heading) {
        if (ImGui::MenuItem("Remove from favourites"))
            (void)RunCommand("favourite.remove", { { "text", statement }, { "level", heading } });
    } else if (ImGui::BeginMenu("Add to favourites")) {
        for (const std::string& level : banks::DefaultHeadings()) {
            if (ImGui::MenuItem(level.c_str()))
                (void)RunCommand("favourite.add", { { "text", statement }, { "level", level } });
        }
        ImGui::EndMenu();
    }
    ImGui::EndPopup();
}

void App::DrawFavouritesList()
{
    // The text is parsed anew on each call, and the rows are drawn from this local result. A menu
    // command that changes the favourites therefore doesn't disturb the loop over them.
    banks::Bank parsed;
    (void)banks::ParseBank(favourites, parsed);
    const std::string subject = banks::NormaliseSubject(FavouritesSubject(*this));
    const banks::Tab* group = nullptr;
    for (const banks::Tab& tab : parsed.tabs) {
        if (SameNoCase(tab.name, subject)) {
            group = &tab;
            break;
        }
    }

    // The default headings, then the subject's own.
    std::vector<std::string> headings = banks::DefaultHeadings();
    // Without a group for the subject, only the default headings are offered.
    if (group) {
        for (const banks::Level& level : group->levels) {
            if (std::find(headings.begin(), headings.end(), level.name) == headings.end())
                headings.push_back(level.name);
        }
    }
    // The choice outlives a change of section, and another subject may have fewer headings: a
    // remembered 6 with five headings becomes 4. There must be at least one heading.
    favouritesLevel = std::clamp(favouritesLevel, 0, int(headings.size()) - 1);

    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%s", subject.c_str());
    for (size_t i = 0; i < headings.size(); ++i) {
        ImGui::SameLine();
        ImGui::PushID(int(i));
        if (ImGui::RadioButton(headings[i].c_str(), favouritesLevel == int(i)))
            favouritesLevel = int(i);
        ImGui::PopID();
    }
    const std::string& chosen = headings[size_t(favouritesLevel)];
    const banks::Level* heading = nullptr;
    if (group) {
        for (const banks::Level& level : group->levels) {
            if (level.name == chosen)
                heading = &level;
        }
    }
    // Entries marked as headings aren't statements, so a level holding nothing else still shows
    // the hint.
    bool any = false;
    if (heading) {
        for (const banks::Item& item : heading->items)
            any = any || !item.heading;
    }

    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyleColorVec4(ImGuiCol_FrameBg));
    if (ImGui::BeginChild("##favourites", ImVec2(0, 0), true)) {
        if (!any) {
            ImGui::TextWrapped("No %s favourites for %s yet. Right-click a statement (in the banks, or selected text on "
                               "the page) and choose Add to favourites.",
                chosen.c_str(), subject.c_str());
        } else {
            const MarkupContext context = MarkupContextFor(currentPupil, currentSection);
            ImGui::PushFont(uiFonts.bold ? uiFonts.bold : uiFonts.regular);
            // A double-clicked statement is copied here and inserted only after the loop, once the
            // font has been restored.
            std::string add;
            for (size_t i = 0; i < heading->items.size(); ++i) {
                const banks::Item& item = heading->items[i];
                if (item.heading)
                    continue;
                // The index keeps rows apart when two statements expand to the same words, and
                // gives each its own context menu.
                ImGui::PushID(int(i));
                // The row shows the text expanded for the current pupil, while the tip, the
                // insertion and the menu use the statement as stored.
                const std::string shown = OneLine(markup::ExpandText(item.text, context));
                // A single click does nothing: Selectable reports it too, so the double click is
                // tested separately.
                if (ImGui::Selectable(shown.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick)
                    && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                    add = item.text;
                ui::HoverTip(item.text.c_str());
                DrawStatementMenu(item.text, chosen.c_str());
                ImGui::PopID();
            }
            ImGui::PopFont();
            if (!add.empty())
                (void)AddStatement(add);
        }
    }
    // ImGui needs EndChild even when BeginChild returned false, so it stands outside the
    // condition, as does the matching colour pop.
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

}
