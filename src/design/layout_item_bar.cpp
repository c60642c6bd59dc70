// The buttons under the layout editor's item list: adding items (a subject, or the simple
// layout's front page, pre and post texts, grid and page break, which can also be dragged into
// the list; an advanced layout's menu of items and groups of items), moving the selection up
// and down, copying, pasting and deleting.

#include "design/layout_editor.h"

#include "app/icon_font.h"
#include "app/ui_helpers.h"
#include "design/layout_list.h"
#include "foundation/text.h"
#include "page/page_part.h"
#include "tutorial/uimap.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

namespace qm {

namespace {

// The simple layout's one-item buttons, by their NewSimpleEntry kind.
constexpr const char* kSimpleButtons[] = { "Front", "Pre", "Post", "Grid", "Break" };

std::string SubjectButtonLabel()
{
    return std::string(icon::kPlus) + " Subject";
}

std::string AddButtonLabel()
{
    return std::string(icon::kPlus) + " Add";
}

void Record(const char* name)
{
    if (uimap::IsRecording())
        uimap::AddLastItem(name);
}

// An entry of one of the bar's menus, entered in the map under the menu's id ("##addadv/Grid"):
// the library names its popups' windows by a number.
void RecordIn(const char* menu, const std::string& label)
{
    if (uimap::IsRecording())
        uimap::AddArea(std::string(menu) + "/" + label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

// A subject the "Subject" menu offers: named, not hidden, not one of the grid slots.
bool IsOfferedSubject(const legacy::Subject& subject)
{
    if (subject.name.empty() || subject.name[0] == '!')
        return false;
    return !EqualsIgnoringCase(std::string_view(subject.name).substr(0, 5), "grid ");
}

// One entry of the advanced "Add" menu that inserts one new item of `kind`.
struct AdvancedEntry {
    const char* label;
    int kind;
};

}

float LayoutItemBarWidth(bool advanced)
{
    const float frame = ImGui::GetFrameHeight();
    float width = 0;
    int count = 0;
    auto add = [&](const char* label) {
        width += ui::ButtonWidthAtLeast(label, 0);
        ++count;
    };
    if (advanced) {
        add(AddButtonLabel().c_str());
    } else {
        add(SubjectButtonLabel().c_str());
        for (const char* label : kSimpleButtons)
            add(label);
    }
    width += 2 * frame; // up and down
    count += 2;
    add("Copy");
    add("Paste");
    add("Delete");
    return ButtonsWidth(width, count);
}

void App::DrawLayoutItemBar(std::vector<layout::Entry>& items)
{
    LayoutDraft& draft = layoutDraft;
    LayoutList list(items, draft.currentItem, draft.designerItem);
    const bool advanced = draft.advanced;

    if (!advanced) {
        // The subjects not yet in the layout, in the school's order.
        if (ImGui::Button(SubjectButtonLabel().c_str()))
            ImGui::OpenPopup("##addsubject");
        Record("Subject");
        ui::HoverTip("Add a subject: its title, report and any pre and post text.");
        if (ImGui::BeginPopup("##addsubject")) {
            std::set<std::int32_t> used;
            for (const layout::Entry& item : items) {
                const int kind = item.Kind();
                if (kind == layout::kSubjectEntry || kind == layout::kGridEntry)
                    used.insert(item.Int(1));
            }
            int offered = 0;
            for (const legacy::Subject& subject : schoolRecord.subjects) {
                if (!IsOfferedSubject(subject) || used.count(subject.id))
                    continue;
                ++offered;
                const std::string label = subject.name + "##" + std::to_string(subject.id);
                if (ImGui::MenuItem(label.c_str()))
                    list.InsertAfterSelection({ layout::NewSubjectEntry(subject.id) });
                RecordIn("##addsubject", "subject/" + subject.name);
            }
            if (offered == 0)
                ImGui::TextDisabled("Every subject is in this layout.");
            ImGui::EndPopup();
        }

        // The one-item buttons; each can also be dragged to its place in the list.
        for (int kind = 0; kind < int(std::size(kSimpleButtons)); ++kind) {
            ImGui::SameLine();
            const char* label = kSimpleButtons[kind];
            if (ImGui::Button(label))
                list.InsertAfterSelection({ NewSimpleEntry(kind) });
            Record(label);
            if (ImGui::BeginDragDropSource()) {
                ImGui::SetDragDropPayload(kLayoutNewPayload, &kind, sizeof kind);
                ImGui::Text("%s: drop it where it goes", label);
                ImGui::EndDragDropSource();
            }
        }
    } else {
        if (ImGui::Button(AddButtonLabel().c_str()))
            ImGui::OpenPopup("##addadv");
        Record("Add");
        if (ImGui::BeginPopup("##addadv")) {
            // New items take the current item's box style and subject.
            std::int32_t box = 1;
            std::int32_t subject = 0;
            if (list.HasCurrent()) {
                const layout::Entry& item = items[size_t(draft.currentItem)];
                box = std::clamp(item.Int(1), 0, 2);
                subject = NewItemSubject(item);
            }
            auto insert = [&](const std::vector<int>& kinds, std::int32_t withSubject) {
                std::vector<layout::Entry> made;
                for (int kind : kinds)
                    made.push_back(layout::NewSubjectEntries(kind, box, withSubject));
                list.InsertAfterSelection(std::move(made));
            };
            if (ImGui::MenuItem("A whole subject (start, title, report, end)")) {
                insert({ page::kSubjectStartPart, page::kTitlePart, page::kReportPart, page::kSubjectEndPart }, 0);
                // The new title is the item to give a subject first.
                draft.currentItem += 1;
            }
            RecordIn("##addadv", "A whole subject");
            if (ImGui::MenuItem("Page break (footer, gap, header)"))
                insert({ page::kPageFooterPart, page::kPageGapPart, page::kPageHeaderPart }, 0);
            RecordIn("##addadv", "Page break");
            if (ImGui::MenuItem("Two columns (start, next column, end)"))
                insert({ page::kColumnsPart, page::kNextColumnPart, page::kEndColumnsPart }, 0);
            RecordIn("##addadv", "Two columns");
            ui::HoverTip("Sections between the start and the end sit side by side: move sections in with the arrows, or\n"
                         "select some and use \"Put in columns\".");
            if (ImGui::MenuItem("Put the selected sections in columns", nullptr, false, list.CountSelected() > 0))
                list.PutInColumns();
            RecordIn("##addadv", "Put in columns");
            ImGui::Separator();
            static constexpr AdvancedEntry singles[] = {
                { "Title", page::kTitlePart },
                { "Sub title", page::kSubTitlePart },
                { "Subject start", page::kSubjectStartPart },
                { "Pre text", page::kPreTextPart },
                { "Report", page::kReportPart },
                { "Post text", page::kPostTextPart },
                { "Subject end", page::kSubjectEndPart },
                { "Blank line", page::kBlankLinePart },
                { "Custom surface", page::kCustomSurfacePart },
                { "Grid", page::kGridPart },
                { "Grades", page::kGradesPart },
                { "Header", page::kPageHeaderPart },
                { "Footer", page::kPageFooterPart },
            };
            for (const AdvancedEntry& entry : singles) {
                if (ImGui::MenuItem(entry.label))
                    insert({ entry.kind }, subject);
                RecordIn("##addadv", entry.label);
            }
            ImGui::EndPopup();
        }
    }

    // Moving, copying, pasting and deleting, in both modes.
    ImGui::SameLine();
    ImGui::BeginDisabled(!list.CanMoveUp());
    if (ImGui::ArrowButton("##up", ImGuiDir_Up))
        list.MoveUp();
    ImGui::EndDisabled();
    Record("up");
    ui::HoverTip("Move the selected sections up.");
    ImGui::SameLine();
    ImGui::BeginDisabled(!list.CanMoveDown());
    if (ImGui::ArrowButton("##down", ImGuiDir_Down))
        list.MoveDown();
    ImGui::EndDisabled();
    Record("down");
    ui::HoverTip("Move the selected sections down.");

    const bool anySelected = list.CountSelected() > 0;
    ImGui::SameLine();
    ImGui::BeginDisabled(!anySelected);
    if (ImGui::Button("Copy")) {
        layoutClipboard.items = list.CopySelected();
        layoutClipboard.advanced = advanced;
    }
    ImGui::EndDisabled();
    Record("Copy");
    ImGui::SameLine();
    // Items copied in one mode mean nothing in the other.
    ImGui::BeginDisabled(layoutClipboard.items.empty() || layoutClipboard.advanced != advanced);
    if (ImGui::Button("Paste"))
        list.InsertAfterSelection(layoutClipboard.items);
    ImGui::EndDisabled();
    Record("Paste");
    ImGui::SameLine();
    ImGui::BeginDisabled(!anySelected);
    if (ImGui::Button("Delete"))
        list.DeleteSelected();
    ImGui::EndDisabled();
    Record("Delete");
    ui::HoverTip("Delete the selected sections. Ctrl and Shift with a click select several.");
}

}
