// The layout editor: the window in which the administrator builds a report layout from its
// items, with each item's settings and a live preview of the pages.
//
// How one frame fits together:
//
//     App::DrawLayoutEditor
//     |   the window, its title and close box (unsaved changes ask first)
//     |   top row: name, orientation, boxes (simple) or "Advanced layout"
//     |   "##left": the item list "##entries" (clicks, drag and drop)    (LayoutList)
//     |            the details "##details"                              (App::DrawSectionSettings)
//     |   the preview: the draft's parts                                 (App::DrawLayoutPreview
//     |                                                                   with LayoutPreviewOverlay)
//     |   the foot: message line, App::DrawLayoutItemBar, page settings or "Make advanced",
//     |             Save and Cancel
//     +-- the questions: "Load the template?", "Make advanced?", "Discard changes?"
//
// The editor keeps nothing of its own but the width the left pane was dragged to: the draft
// (App::layoutDraft) is the whole state, and every change to the list goes through
// qm::LayoutList after the list is drawn, never while it is.

#include "design/layout_editor.h"

#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "design/layout_list.h"
#include "design/layout_preview.h"
#include "page/style.h"
#include "tutorial/uimap.h"
#include "writing/window_helpers.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

namespace qm {

namespace {

const ImVec4 kMessageRed { 0.85f, 0.2f, 0.2f, 1.0f };

void Record(const char* name)
{
    if (uimap::IsRecording())
        uimap::AddLastItem(name);
}

const char* EditorTitle(const LayoutDraft& draft)
{
    if (draft.id != 0)
        return "Edit layout###layouteditor";
    if (draft.copy)
        return "Clone layout###layouteditor";
    return "Add layout###layouteditor";
}

// What the list's drawing asks for, applied once the table is done.
struct ListActions {
    int clicked = -1;
    bool shift = false;
    bool ctrl = false;
    int dropSource = -1; // a row dropped ...
    int dropKind = -1;   // ... or a new simple item ...
    int dropAt = -1;     // ... at this position
};

void AcceptDrops(ListActions& actions, int position)
{
    if (!ImGui::BeginDragDropTarget())
        return;
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kLayoutRowPayload)) {
        actions.dropSource = *static_cast<const int*>(payload->Data);
        actions.dropAt = position;
    }
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kLayoutNewPayload)) {
        actions.dropKind = *static_cast<const int*>(payload->Data);
        actions.dropAt = position;
    }
    ImGui::EndDragDropTarget();
}

}

void App::DrawLayoutEditor()
{
    LayoutDraft& draft = layoutDraft;
    if (!draft.open)
        return;
    const float s = host ? host->DpiScale() : 1.0f;
    const bool advanced = draft.advanced;
    std::vector<layout::Entry>& items = draft.Items();
    LayoutList list(items, draft.currentItem, draft.designerItem);

    // 4. The current item is never past the end.
    if (draft.currentItem >= list.Size())
        draft.currentItem = list.Size() - 1;

    // 1-2. The window, centred at 92 % of the work area each time it opens.
    const float buttonWidth = 110 * s;
    const float pageSettingsWidth = advanced ? ui::ButtonWidthAtLeast("Page settings...", 0) : ui::ButtonWidthAtLeast("Make advanced", 0);
    ButtonBar bar { LayoutItemBarWidth(advanced) + 24 * s + pageSettingsWidth, ButtonsWidth(2 * buttonWidth, 2) };
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x / 2, viewport->WorkPos.y + viewport->WorkSize.y / 2),
        ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x * 0.92f, viewport->WorkSize.y * 0.92f), ImGuiCond_Appearing);
    bar.MinWindowSize(760 * s, 420 * s);
    bool keepOpen = true;
    const bool shown = ImGui::Begin(EditorTitle(draft), &keepOpen, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    // 3. The close box closes at once only when nothing would be lost.
    if (!keepOpen) {
        if (draft.HasUnsavedChanges())
            draft.askDiscard = true;
        else
            draft.open = false;
    }
    if (!shown || !draft.open) {
        ImGui::End();
        return;
    }

    // Top row: name, orientation, boxes.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Name:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(260 * s);
    (void)InputString("##name", draft.name);
    Record("Name");
    ImGui::SameLine(0, 24 * s);
    if (ImGui::RadioButton("Portrait", !draft.landscape))
        draft.landscape = false;
    Record("Portrait");
    ImGui::SameLine();
    if (ImGui::RadioButton("Landscape", draft.landscape))
        draft.landscape = true;
    Record("Landscape");
    ImGui::SameLine(0, 24 * s);
    if (advanced) {
        ImGui::TextDisabled("Advanced layout");
        Record("Advanced layout");
    } else {
        ImGui::TextUnformatted("Boxes:");
        Record("Boxes:");
        const char* boxes[] = { "None", "Square", "Round" };
        for (int box = 0; box < 3; ++box) {
            ImGui::SameLine();
            ImGui::RadioButton(boxes[box], &draft.boxStyle, box);
            Record(boxes[box]);
        }
    }

    // The foot's height, reported to the preview so that both panes end above it.
    const float foot = bar.Height(1);
    SetPreviewFooterHeight(*this, foot);

    // Left pane, which the user can widen by dragging its right edge.
    // What it was widened by is kept in the window's storage, as the library keeps its own.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID widenKey = ImGui::GetID("##leftwiden");
    const float freeWidth = ImGui::GetContentRegionAvail().x;
    const float naturalWidth = std::max(freeWidth / 2, 420 * s);
    float widened = storage->GetFloat(widenKey, 0.0f);
    const float leftWidth = std::clamp(naturalWidth + widened, std::min(200 * s, freeWidth), std::max(freeWidth - 200 * s, 200 * s));
    widened = leftWidth - naturalWidth;
    ImGui::BeginChild("##left", ImVec2(leftWidth, -foot), false);
    list.KeepCurrentSelected();
    const int currentBefore = draft.currentItem;

    // The item list.
    ListActions actions;
    const float listHeight = std::max(ImGui::GetContentRegionAvail().y * 0.36f, 150 * s);
    const ImGuiTableFlags tableFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter | ImGuiTableFlags_BordersInnerV
        | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("##entries", 4, tableFlags, ImVec2(0, listHeight))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("On", ImGuiTableColumnFlags_WidthFixed, ImGui::GetFrameHeight());
        ImGui::TableSetupColumn("Section", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Height", ImGuiTableColumnFlags_WidthFixed, 80 * s);
        ImGui::TableSetupColumn("Words", ImGuiTableColumnFlags_WidthFixed, 70 * s);
        ImGui::TableHeadersRow();
        const std::vector<int> depths = advanced ? ColumnDepths(items) : std::vector<int>();
        const int selectedCount = list.CountSelected();
        auto subjectLabel = [this](std::int32_t id) { return SubjectLabel(id); };
        const ImVec4 disabled = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
        for (int i = 0; i < list.Size(); ++i) {
            layout::Entry& item = items[size_t(i)];
            ImGui::PushID(i);
            ImGui::TableNextRow();

            // The section's label spans the row; the checkbox is drawn over it afterwards.
            ImGui::TableSetColumnIndex(1);
            if (!item.on)
                ImGui::PushStyleColor(ImGuiCol_Text, disabled);
            std::string label = LayoutItemLabel(item, advanced, subjectLabel);
            if (advanced)
                label.insert(0, ColumnPrefix(depths[size_t(i)]));
            if (ImGui::Selectable((label + "##row").c_str(), item.selected,
                    ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap)) {
                actions.clicked = i;
                actions.shift = ImGui::GetIO().KeyShift;
                actions.ctrl = ImGui::GetIO().KeyCtrl;
            }
            if (uimap::IsRecording())
                uimap::AddLastItem("row/" + std::to_string(i));
            if (draft.scrollList && i == draft.currentItem) {
                ImGui::SetScrollHereY(0.3f);
                draft.scrollList = false;
            }
            if (ImGui::BeginDragDropSource()) {
                ImGui::SetDragDropPayload(kLayoutRowPayload, &i, sizeof i);
                if (item.selected && selectedCount > 1)
                    ImGui::Text("%d sections", selectedCount);
                else
                    ImGui::TextUnformatted(label.c_str());
                ImGui::EndDragDropSource();
            }
            AcceptDrops(actions, i);
            ImGui::TableSetColumnIndex(2);
            ImGui::TextUnformatted(LayoutItemHeight(item, advanced).c_str());
            ImGui::TableSetColumnIndex(3);
            ImGui::TextUnformatted(LayoutItemWords(item, advanced).c_str());
            if (!item.on)
                ImGui::PopStyleColor();

            ImGui::TableSetColumnIndex(0);
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
            ImGui::Checkbox("##on", &item.on);
            ImGui::PopStyleVar();
            if (uimap::IsRecording())
                uimap::AddLastItem("on/" + std::to_string(i));
            ui::HoverTip("Off: kept in the layout but not printed.");
            ImGui::PopID();
        }
        // While something is dragged, a row to drop it past the last item.
        if (ImGui::GetDragDropPayload()) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(1);
            ImGui::Selectable("(at the end)##end", false, ImGuiSelectableFlags_Disabled | ImGuiSelectableFlags_SpanAllColumns);
            Record("(at the end)");
            AcceptDrops(actions, list.Size());
        }
        ImGui::EndTable();
    }

    // A click or a drop, now that the list is drawn.
    if (actions.clicked >= 0)
        list.Click(actions.clicked, actions.shift, actions.ctrl);
    if (actions.dropSource >= 0)
        (void)list.DropRow(actions.dropSource, actions.dropAt);
    else if (actions.dropKind >= 0 && !advanced && actions.dropAt >= 0)
        list.DropNew(actions.dropKind, actions.dropAt);
    if (draft.currentItem != currentBefore) {
        draft.designerItem = -1;
        draft.scrollPreview = true;
    }

    // The details of the current item, or of the selection.
    if (ImGui::BeginChild("##details", ImVec2(0, 0), true)) {
        const int selected = list.CountSelected();
        if (selected < 2) {
            if (!list.HasCurrent()) {
                ImGui::TextDisabled("Choose a section in the list, or add one.");
            } else {
                ImGui::PushID(draft.currentItem);
                DrawSectionSettings(items[size_t(draft.currentItem)], advanced);
                ImGui::PopID();
            }
        } else {
            ImGui::Text("%d sections selected.", selected);
            ImGui::TextDisabled("Move them with the arrows or by dragging; Copy or Delete them together.");
            if (ImGui::Button("Switch them on"))
                list.SetSelectedOn(true);
            Record("Switch them on");
            ImGui::SameLine();
            if (ImGui::Button("Switch them off"))
                list.SetSelectedOn(false);
            Record("Switch them off");
        }
    }
    ImGui::EndChild();
    ImGui::EndChild();

    // The splitter between the panes.
    ImGui::SameLine(0, 0);
    const float splitter = 6 * s;
    ImGui::InvisibleButton("##split", ImVec2(splitter, std::max(ImGui::GetContentRegionAvail().y - foot, 1.0f)));
    if (ImGui::IsItemHovered() || ImGui::IsItemActive())
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    if (ImGui::IsItemActive())
        widened += ImGui::GetIO().MouseDelta.x;
    storage->SetFloat(widenKey, widened);
    ImGui::SameLine(0, 0);

    // The preview of the current pupil.
    ImGui::BeginGroup();
    ImGui::TextDisabled("Preview: %s", PreviewPupilName(openClass, currentPupil).c_str());
    Record("Preview label");
    const std::string text = draft.SectionListText();
    const std::vector<page::Part> parts = DesignerParts(text, !advanced, schoolRecord.subjects);
    const int surface = CustomSurfaceNumber(items, draft.currentItem, advanced);
    const std::string key = text + (draft.landscape ? "L" : "P");
    DrawLayoutPreview(parts, draft.landscape, openClass.style, kLayoutPreviewName, key,
        [&](const page::Document& document, const std::vector<ImVec2>& origins, float zoom) {
            LayoutPreviewOverlay(*this, parts, surface, items, s, document, origins, zoom);
        });
    ImGui::EndGroup();

    // The foot: the message line, the item bar, then Save and Cancel at the right.
    if (!draft.message.empty())
        ImGui::TextColored(kMessageRed, "%s", draft.message.c_str());
    else if (draft.saving)
        ImGui::TextDisabled("Saving...");
    else
        ImGui::TextUnformatted("");
    Record("message");
    ImGui::Separator();
    DrawLayoutItemBar(items);
    ImGui::SameLine(0, 24 * s);
    if (advanced) {
        const int style = layout::FindStyleEntry(items);
        const bool ownSettings = style >= 0 && !items[size_t(style)].Text(1).empty();
        if (ownSettings)
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_CheckMark));
        if (ImGui::Button("Page settings..."))
            OpenLayoutPageSettings();
        if (ownSettings)
            ImGui::PopStyleColor();
        Record("Page settings...");
        ui::HoverTip(ownSettings
                ? "This layout has its own margins, headers, footers, fonts or boxes, over the school's: click to see or change them."
                : "Margins, headers and footers, fonts and boxes for this layout only (it uses the school's now).\n"
                  "The classic program uses the school's for every layout.");
    } else {
        if (ImGui::Button("Make advanced"))
            draft.askAdvanced = true;
        Record("Make advanced");
        ui::HoverTip("Turn this into an advanced layout, where every part of the page is yours to arrange. This can't be undone.");
    }
    bar.AlignRight();
    ImGui::BeginDisabled(draft.saving);
    if (ImGui::Button("Save", ImVec2(buttonWidth, 0)))
        SaveLayout();
    ImGui::EndDisabled();
    Record("Save");
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(buttonWidth, 0))) {
        if (draft.HasUnsavedChanges())
            draft.askDiscard = true;
        else
            draft.open = false;
    }
    Record("Cancel");

    // The questions, each opened in the frame after it was asked for. Escape is the last
    // button of each.
    const ImVec2 centre(viewport->WorkPos.x + viewport->WorkSize.x / 2, viewport->WorkPos.y + viewport->WorkSize.y / 2);
    const bool escape = ui::IsKeyPressed(ui::Key::Escape, false);
    if (pendingTemplate.ask) {
        pendingTemplate.ask = false;
        ImGui::OpenPopup("Load the template?");
    }
    ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Load the template?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("The template will replace what's there now.");
        ImGui::Spacing();
        if (ImGui::Button("Load it", ImVec2(buttonWidth, 0))) {
            if (pendingTemplate.action)
                pendingTemplate.action();
            pendingTemplate.action = nullptr;
            ImGui::CloseCurrentPopup();
        }
        Record("Load it");
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(buttonWidth, 0)) || escape) {
            pendingTemplate.action = nullptr;
            ImGui::CloseCurrentPopup();
        }
        Record("Cancel");
        ImGui::EndPopup();
    }

    if (draft.askAdvanced) {
        draft.askAdvanced = false;
        ImGui::OpenPopup("Make advanced?");
    }
    ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Make advanced?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40);
        ImGui::TextWrapped("The layout becomes an advanced layout, with its headers, titles, boxes and footers as separate parts.\n"
                           "It can't be turned back into a normal one.");
        ImGui::PopTextWrapPos();
        ImGui::Spacing();
        if (ImGui::Button("Make advanced", ImVec2(110 * 1.3f * s, 0))) {
            // The simple items stay in the draft, no longer used.
            draft.advancedItems = AdvancedItemsOf(draft.boxStyle, draft.simpleItems, schoolRecord.subjects);
            draft.advanced = true;
            draft.currentItem = draft.advancedItems.empty() ? -1 : 0;
            draft.designerItem = -1;
            ImGui::CloseCurrentPopup();
        }
        Record("Make advanced");
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(buttonWidth, 0)) || escape)
            ImGui::CloseCurrentPopup();
        Record("Cancel");
        ImGui::EndPopup();
    }

    if (draft.askDiscard) {
        draft.askDiscard = false;
        ImGui::OpenPopup("Discard changes?");
    }
    ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Discard changes?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("This layout has changes that haven't been saved.");
        ImGui::Spacing();
        ImGui::BeginDisabled(draft.saving);
        if (ImGui::Button("Save", ImVec2(buttonWidth, 0))) {
            SaveLayout();
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndDisabled();
        Record("Save");
        ImGui::SameLine();
        if (ImGui::Button("Discard", ImVec2(buttonWidth, 0))) {
            draft.open = false;
            ImGui::CloseCurrentPopup();
        }
        Record("Discard");
        ImGui::SameLine();
        if (ImGui::Button("Keep editing", ImVec2(buttonWidth, 0)) || escape)
            ImGui::CloseCurrentPopup();
        Record("Keep editing");
        ImGui::EndPopup();
    }

    ImGui::End();
}

void App::OpenLayoutPageSettings(std::function<void()> opened)
{
    auto open = [this, opened = std::move(opened)] {
        // The school's style, and the layout's own settings over it.
        styleWindow.base = SchoolStyle();
        styleWindow.edited = styleWindow.base;
        const int style = layout::FindStyleEntry(layoutDraft.advancedItems);
        if (style >= 0)
            page::ApplyStyleKeys(styleWindow.edited, ParseKeyValueMap(layoutDraft.advancedItems[size_t(style)].Text(1)));
        styleWindow.error.clear();
        styleWindow.layout = true;
        styleWindow.open = true;
        ++styleWindow.openings;
        if (opened)
            opened();
    };
    // The window is one: opened for the layout, it would throw away the school's settings
    // being edited in it. Those being sent are on their way, and their save ends on its own.
    StyleWindowState& window = styleWindow;
    if (window.open && !window.layout && !window.saving && !page::ChangedStyleKeys(window.base, window.edited).empty()) {
        window.openForLayout = std::move(open);
        window.askDiscard = true;
        return;
    }
    window.openForLayout = nullptr; // a question left unanswered when the window closed
    window.askDiscard = false;
    open();
}

}
