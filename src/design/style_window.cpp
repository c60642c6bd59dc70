// The fonts, colours and page settings window: the school's page style, or one advanced
// layout's over the school's, edited on four tabs beside a preview of the current pupil's
// report laid out with it.
//
//   DrawStyleWindow (every frame; nothing while closed)
//     a layout whose editor closed or isn't advanced any more: closed, nothing saved
//     the window, centred and sized afresh each time it opens
//     banner (and, for a layout, the hint)
//     not the administrator: one line instead of the settings
//     "##settings": the tabs (design/style_tabs.cpp) | the preview ("##stylepreview")
//     the bottom bar: error line or "Saving...", Defaults, School's | Save or OK, Cancel
//
// The window edits a copy; what differs from the school's style is saved by SaveStyle
// (design/style_saving.cpp). Cancel drops the edits: the next opening starts again from the
// stored settings.

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "design/layout_list.h"
#include "design/layout_preview.h"
#include "design/style_choices.h"
#include "design/style_window_internal.h"
#include "page/layout_entries.h"
#include "page/open_class_layout.h"
#include "page/section_list.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <functional>
#include <string>

namespace qm {

namespace {

const ImVec4 kErrorColour(0.85f, 0.20f, 0.20f, 1.0f);

constexpr const char* kLayoutHint =
    "For this layout only, over the school's settings: what you change here is kept with the layout (when you "
    "Save it), and anything left as the school's follows the school's settings. The classic program uses the "
    "school's.";

// Every value of the style's keys, for the preview's key: any change of a setting lays the
// preview out again.
void AppendStyleValues(std::string& key, const page::Style& style)
{
    for (const auto& [name, value] : page::StyleKeys(style)) {
        key += '\x1f';
        key += value;
    }
}

void DrawStylePreview(App& app, const StyleWindowState& window)
{
    const ClassData& data = app.openClass;
    // The preview is of the pupil open on the writing screen; with none there is nothing to show.
    if (app.currentPupil < 0 || app.currentPupil >= data.PupilCount())
        return;
    ImGui::TextUnformatted(("Preview: " + PreviewPupilName(data, app.currentPupil)).c_str());

    // The school's preview draws the pupil's own layout as it is; a layout's is made afresh.
    std::vector<page::Part> draftParts;
    const std::vector<page::Part>* parts = &draftParts;
    bool landscape = false;
    std::string key;
    if (window.layout) {
        // The draft without its own style text: the edited style stands for it.
        std::vector<layout::Entry> entries = app.layoutDraft.advancedItems;
        layout::SetStyleText(entries, "");
        legacy::Profile profile;
        profile.advanced = 1;
        profile.sectionList = layout::JoinFields(entries);
        draftParts = legacy::ProfileEntries(profile, app.schoolRecord.subjects);
        landscape = app.layoutDraft.landscape;
        key = "draft" + profile.sectionList + (landscape ? "L" : "P");
    } else {
        const OpenLayout& layout = PupilLayout(data, app.currentPupil);
        parts = &layout.parts;
        landscape = layout.landscape;
        key = layout.name + '\x1f' + (landscape ? "L" : "P") + std::to_string(layout.parts.size());
    }
    AppendStyleValues(key, window.edited);
    app.DrawLayoutPreview(*parts, landscape, window.edited, kStylePreviewName, key, {});
}

constexpr const char* kDiscardQuestion = "Discard changes?";

}

void App::DrawStyleWindow()
{
    StyleWindowState& window = styleWindow;
    if (!window.open)
        return;
    // 1. A layout's settings live only as long as its editor, and only an advanced layout has
    // them.
    if (window.layout && (!layoutDraft.open || !layoutDraft.advanced)) {
        window.open = false;
        return;
    }

    // 2. The window: centred and sized afresh each time it opens.
    const float s = host ? host->DpiScale() : 1.0f;
    const float buttonWidth = 110 * s;
    const int leftButtons = window.layout ? 2 : 1;
    ButtonBar bar { ButtonsWidth(buttonWidth * float(leftButtons), leftButtons), ButtonsWidth(buttonWidth * 2, 2) };
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x / 2, viewport->WorkPos.y + viewport->WorkSize.y / 2),
        ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x * 0.85f, viewport->WorkSize.y * 0.90f), ImGuiCond_Appearing);
    bar.MinWindowSize(560 * s, 420 * s);
    const std::string title = style::WindowTitle(window.layout, layoutDraft.name);
    const bool shown = ImGui::Begin((title + "###stylewindow").c_str(), &window.open, ImGuiWindowFlags_NoCollapse);
    if (!shown || !window.open) {
        ImGui::End();
        return;
    }

    // 3. The banner, and what a layout's settings are.
    DrawBanner("fontscolours", title.c_str());
    if (window.layout)
        ImGui::TextWrapped("%s", kLayoutHint);

    // 4. Only the administrator changes the page settings.
    if (!IsAdministrator()) {
        ImGui::TextUnformatted(style::kNotAdministratorText);
        ImGui::End();
        return;
    }

    // 5. The settings pane and the preview beside it, above the bottom bar.
    const float foot = bar.Height(1);
    const float paneHeight = std::max(ImGui::GetContentRegionAvail().y - foot, 1.0f);
    const float paneWidth = std::max(ImGui::GetWindowWidth() * 0.5f, 460 * s);
    // A pane narrower than its fonts table (a small window) scrolls across rather than cutting it.
    if (ImGui::BeginChild("##settings", ImVec2(paneWidth, paneHeight), false, ImGuiWindowFlags_HorizontalScrollbar)) {
        if (ImGui::BeginTabBar("##styletabs")) {
            static constexpr const char* kTabs[] = { "Fonts", "Boxes and borders", "Page", "Headers and footers" };
            for (int tab = 0; tab < 4; ++tab) {
                const bool selected = ImGui::BeginTabItem(kTabs[tab]);
                uimap::AddLastItem(std::string("tab/") + kTabs[tab]);
                if (!selected)
                    continue;
                window.tab = tab;
                if (tab == 0)
                    style::DrawFontsTab(*this, window, s);
                else if (tab == 1)
                    style::DrawBoxesTab(window, s);
                else if (tab == 2)
                    style::DrawPageTab(*this, window, s);
                else
                    style::DrawHeadersTab(window);
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    }
    ImGui::EndChild();
    ImGui::SameLine();
    if (ImGui::BeginChild("##previewside", ImVec2(0, paneHeight)))
        DrawStylePreview(*this, window);
    ImGui::EndChild();

    // 6. The bottom bar: the error line (or the save under way), then the buttons.
    // A save of the school's settings still under way concerns the school's window only.
    const bool saving = window.saving && !window.layout;
    if (!window.error.empty())
        ImGui::TextColored(kErrorColour, "%s", window.error.c_str());
    else if (saving)
        ImGui::TextUnformatted("Saving...");
    else
        ImGui::NewLine();
    const style::ResetScope scope = window.tab == 0 ? style::ResetScope::Fonts : style::ResetScope::Everything;
    if (ImGui::Button("Defaults", ImVec2(buttonWidth, 0)))
        style::ResetStyle(window.edited, page::Style(), scope);
    ui::HoverTip("The classic program's settings (on the Fonts tab, just the fonts).");
    if (window.layout) {
        ImGui::SameLine();
        if (ImGui::Button("School's", ImVec2(buttonWidth, 0)))
            style::ResetStyle(window.edited, window.base, scope);
        ui::HoverTip("Back to the school's settings, so this layout follows them (on the Fonts tab, just the fonts).");
    }
    bar.AlignRight();
    const char* saveLabel = window.layout ? "OK" : "Save";
    ImGui::BeginDisabled(saving);
    const bool save = ImGui::Button(saveLabel, ImVec2(buttonWidth, 0));
    uimap::AddLastItem(saveLabel);
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(buttonWidth, 0)))
        window.open = false;

    // 7. "Discard changes?": asked before the window, holding the school's settings with
    // changes, is opened for a layout (which would start it afresh). Discard opens it.
    if (window.askDiscard) {
        window.askDiscard = false;
        ImGui::OpenPopup(kDiscardQuestion);
    }
    std::function<void()> discarded;
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x / 2, viewport->WorkPos.y + viewport->WorkSize.y / 2),
        ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal(kDiscardQuestion, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("The school's page settings have changes that haven't been saved.");
        ImGui::Spacing();
        if (ImGui::Button("Discard", ImVec2(buttonWidth, 0))) {
            discarded = std::move(window.openForLayout);
            window.openForLayout = nullptr;
            ImGui::CloseCurrentPopup();
        }
        uimap::AddLastItem("Discard");
        ImGui::SameLine();
        if (ImGui::Button("Keep editing", ImVec2(buttonWidth, 0)) || ui::IsKeyPressed(ui::Key::Escape, false)) {
            window.openForLayout = nullptr;
            ImGui::CloseCurrentPopup();
        }
        uimap::AddLastItem("Keep editing");
        ImGui::EndPopup();
    }
    ImGui::End();
    if (discarded)
        discarded();

    // Saving may close the window; it runs once the window's drawing is done.
    if (save)
        SaveStyle();
}

}
