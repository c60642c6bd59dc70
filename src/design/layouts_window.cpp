// The administrator's Layouts window: the school's layouts in a table, and the buttons that
// make, copy, open, hide, delete and tidy them. Drawn every frame while open:
//
//   DrawLayoutsWindow()
//     banner "Layouts"
//     not the administrator -> one line saying so, nothing else
//     message line (red, but for the layout-file results)
//     table "##layouts": Name (a selectable; double-click opens it), Sections, Mode, Paper,
//                        Used by
//     Add Clone Edit Hide Delete Refresh Tidy Import... From Word... Export... Library...
//     [ ] Show hidden                                                              Close
//     "Tidy layouts?" and "Delete layout?" questions
//
// The requests the buttons start are in layout_saving.cpp. While one of them is under way
// (busy), or any school-server request is in flight, the buttons that would send another are
// disabled, so the window runs one chain at a time.

#include "design/layouts_window.h"

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "page/layout_entries.h"
#include "page/style.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace qm {

namespace {

// Red marks a message that reports a refusal or a failure. The other three colour the layout
// names, and a hidden layout takes the hidden colour whatever its mode.
const ImVec4 kRed(0.85f, 0.20f, 0.20f, 1.0f);
const ImVec4 kHiddenColour(0.80f, 0.25f, 0.25f, 1.0f);
const ImVec4 kAdvancedColour(0.20f, 0.60f, 0.35f, 1.0f);
const ImVec4 kSimpleColour(0.35f, 0.40f, 0.80f, 1.0f);

constexpr const char* kNotAdministratorText = "Only the school's administrator can change layouts, while signed in to the school.";
constexpr const char* kNotLoadedText = "The layouts couldn't be loaded.";

// Searching backwards from position 0 can only match at the very start, so the rest of the text is
// never scanned.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Names whichever item ImGui submitted last, so each call has to come after its own widget and
// before the next one.
void Record(const char* name)
{
    if (uimap::IsRecording())
        uimap::AddLastItem(name);
}

}

// [SECTION] The pieces

int LayoutSectionCount(const legacy::Profile& layout)
{
    std::string_view text = layout.sectionList;
    // A simple layout's text starts with one character that belongs to no section, so it is
    // dropped before counting. The empty test is needed because remove_prefix on an empty view is
    // undefined.
    if (layout.advanced == 0 && !text.empty())
        text.remove_prefix(1);
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return 0;
    // Sections are separated by colons and counted without parsing: a simple layout stored as
    // "1a:b:c" becomes "a:b:c", whose two colons give 3. Blank text has already returned 0, since
    // the added one would make it 1.
    return int(std::count(text.begin(), text.end(), ':')) + 1;
}

// The school's paper is the starting value, and only an advanced layout can replace it, through
// the "paper" key of its style entry. Without a style entry, or without that key, the school's
// paper stays.
std::string LayoutPaperText(const legacy::Profile& layout, const std::string& schoolPaper)
{
    std::string paper = schoolPaper;
    if (layout.advanced != 0) {
        const std::vector<layout::Entry> entries = layout::ParseEntries(layout.sectionList);
        const int style = layout::FindStyleEntry(entries);
        if (style >= 0) {
            const std::map<std::string, std::string> keys = ParseKeyValueMap(entries[size_t(style)].Text(1));
            auto own = keys.find("paper");
            if (own != keys.end())
                paper = own->second;
        }
    }
    return page::FindPaper(paper).name + (layout.orientation != 0 ? ", landscape" : ", portrait");
}

// A class can name a layout in any of three fields, and one match is enough. The Used by column,
// Tidy and the refusal in DeleteLayout all rely on this test, so a further layout field on a class
// has to be added here.
bool ClassUsesLayout(const legacy::Form& form, std::int32_t id)
{
    return form.profile == id || form.profile1 == id || form.profile2 == id;
}

// The test is looser than the ones in LayoutUsedBy and DeleteLayout: hidden classes and pupils
// without a class don't count as users here. A layout used only by a hidden class therefore shows
// that class under Used by and can't be deleted, yet Tidy offers to hide it. Reports aren't looked
// at either.
std::vector<std::int32_t> UnusedLayouts(const legacy::SchoolRecord& school)
{
    std::vector<std::int32_t> unused;
    for (const legacy::Profile& layout : school.profiles) {
        // A layout already hidden would only cost another upload that changes nothing.
        if (layout.hidden)
            continue;
        const bool byClass = std::any_of(school.forms.begin(), school.forms.end(),
            [&](const legacy::Form& form) { return !form.hidden && ClassUsesLayout(form, layout.id); });
        // A pupil who is in no class gets no report from this layout.
        const bool byPupil = std::any_of(school.students.begin(), school.students.end(),
            [&](const legacy::Student& pupil) { return pupil.form != 0 && pupil.profile == layout.id; });
        if (!byClass && !byPupil)
            unused.push_back(layout.id);
    }
    return unused;
}

// Returns null when no layout has the id. The loop runs to the end, so the last of several with
// the same id wins, as it does in OpenLayoutEditor. The pointer leads into the list itself and
// doesn't outlive a change of that list, so what has to last between frames is kept as an id.
const legacy::Profile* FindLayout(const std::vector<legacy::Profile>& layouts, std::int32_t id)
{
    const legacy::Profile* found = nullptr;
    for (const legacy::Profile& layout : layouts) {
        if (layout.id == id)
            found = &layout;
    }
    return found;
}

std::string TidyQuestionText(size_t count)
{
    if (count == 0)
        return "Every layout is in use: there's nothing to hide.";
    return std::to_string(count) + " layout" + (count == 1 ? "" : "s")
        + " that no class or pupil uses will be hidden.\nThey can be shown again with Unhide.";
}

// The message is judged by its first word alone, so the texts that report an import, a replacement
// or an export have to go on starting with these words; reworded, they would be drawn in red.
bool IsLayoutFileNews(const std::string& message)
{
    // The layout-file results are news, not faults.
    return StartsWith(message, "Imported") || StartsWith(message, "Replaced") || StartsWith(message, "Exported");
}

// The mark is put in front without looking for one already there, so `name` has to be the bare
// name: "Year 7" gives "!Year 7" when hidden, and a marked name would get a second mark.
std::string MarkedLayoutName(const std::string& name, bool hidden)
{
    return hidden ? "!" + name : name;
}

// Lists the classes by name, hidden ones included, and then the number of pupils with the layout
// as their own: classes 7A and 7B and one pupil give "7A, 7B, 1 pupil". The result is empty when
// there are none, which LayoutRows shows as a dash. Reports aren't listed, though DeleteLayout
// refuses for them too.
std::string App::LayoutUsedBy(std::int32_t id) const
{
    std::string text;
    for (const legacy::Form& form : schoolRecord.forms) {
        if (!ClassUsesLayout(form, id))
            continue;
        if (!text.empty())
            text += ", ";
        text += form.name;
    }
    const auto pupils = std::count_if(schoolRecord.students.begin(), schoolRecord.students.end(),
        [&](const legacy::Student& pupil) { return pupil.profile == id; });
    if (pupils != 0) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(pupils) + " pupil" + (pupils == 1 ? "" : "s");
    }
    return text;
}

// Keeps the table's derived texts between frames, since each row walks all classes and pupils and
// may parse its section list. Row i belongs to profiles[i]. The returned reference is to the kept
// list, which the next rebuild overwrites.
const std::vector<LayoutRowTexts>& LayoutRows(App& app)
{
    LayoutsWindowState& state = app.layoutsWindow;
    const std::vector<legacy::Profile>& layouts = app.schoolRecord.profiles;
    const std::string& schoolPaper = app.openClass.style.paper;
    // The rows are reused only while the record's generation, the paper and the number of layouts
    // are all unchanged. A change to a layout, class or pupil that leaves the generation alone
    // won't show in the table.
    if (state.rowsGeneration == app.schoolRecord.generation && state.rowsPaper == schoolPaper
        && state.rows.size() == layouts.size())
        return state.rows;
    // Everything is rebuilt together, so the order always follows the list of layouts.
    state.rows.clear();
    state.rows.reserve(layouts.size());
    for (const legacy::Profile& layout : layouts) {
        std::string usedBy = app.LayoutUsedBy(layout.id);
        state.rows.push_back({ LayoutSectionCount(layout), LayoutPaperText(layout, schoolPaper),
            usedBy.empty() ? std::string("-") : std::move(usedBy) });
    }
    state.rowsGeneration = app.schoolRecord.generation;
    // The paper comes from the open class's style and not from the school record, so it has to be
    // remembered separately from the generation.
    state.rowsPaper = schoolPaper;
    return state.rows;
}

// [SECTION] The window

void App::DrawLayoutsWindow()
{
    // This state outlives the frame: the buttons set it now, and the replies to their requests
    // change its busy flag, message and selection in later frames.
    LayoutsWindowState& state = layoutsWindow;
    if (!state.open)
        return;
    // Without a window host the sizes are used unscaled.
    const float f = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();

    // 1. The window: centred each time it opens; its smallest size holds the buttons' row.
    // Every button is 92 wide, but for one whose label needs more in the interface's font.
    const ImVec2 button(92 * f, 0);
    // The label is measured with its padding on both sides, so it isn't cut off in a wide font.
    const ImVec2 wordButton(std::max(button.x, ImGui::CalcTextSize("From Word...").x + 2 * style.FramePadding.x), 0);
    const float checkbox = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize("Show hidden").x;
    // The left group is eleven buttons, ten of the common width and the wider one, then a gap and
    // the checkbox; the right group is Close. Adding or removing a button means changing both the
    // 10 and the 11.
    ButtonBar bar { ButtonsWidth(button.x * 10 + wordButton.x, 11) + style.ItemSpacing.x + checkbox, ButtonsWidth(button.x, 1) };
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // The width is capped at 95% of the work area: at scale 1 on a work area 1280 wide, 1216 is
    // used rather than 1290. It applies only as the window appears, so a size the user drags is
    // kept while it stays open.
    ImGui::SetNextWindowSize(ImVec2(std::min(viewport->WorkSize.x * 0.95f, 1290 * f), 460 * f), ImGuiCond_Appearing);
    bar.MinWindowSize(560 * f, 320 * f);
    // The part after ### alone makes the window's identity, so its title can change without ImGui
    // treating it as another window. The close cross clears `state.open` through the pointer.
    const bool shown = ImGui::Begin("Layouts###layouts", &state.open, ImGuiWindowFlags_NoCollapse);
    // End has to be called even when Begin returns false. The second test stops drawing in the
    // frame in which the cross was clicked.
    if (!shown || !state.open) {
        ImGui::End();
        return;
    }

    // 2. The banner.
    DrawBanner("profiles", "Layouts");

    // 3. The administrator's window alone.
    if (!IsAdministrator()) {
        ImGui::TextWrapped("%s", kNotAdministratorText);
        ImGui::End();
        return;
    }

    // 4. The message line.
    if (!state.message.empty()) {
        // Messages can hold class names and the server's error text, so they go through "%s"; a
        // percent sign in them would otherwise be read as a format.
        if (IsLayoutFileNews(state.message))
            ImGui::TextWrapped("%s", state.message.c_str());
        else {
            ImGui::PushStyleColor(ImGuiCol_Text, kRed);
            ImGui::TextWrapped("%s", state.message.c_str());
            ImGui::PopStyleColor();
        }
        Record("message");
    }

    // 5. The list, down to the buttons.
    const std::vector<legacy::Profile>& layouts = schoolRecord.profiles;
    // A negative table height means "up to this far from the bottom", which leaves the room the
    // button bar needs.
    const float foot = bar.Height(0);
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter
        | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_ScrollY;
    std::int32_t open = 0; // a row double-clicked: opened once the table is drawn
    if (ImGui::BeginTable("##layouts", 5, flags, ImVec2(0, -foot))) {
        // Keeps the heading row in view while the list scrolls.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch, 2.0f);
        ImGui::TableSetupColumn("Sections", ImGuiTableColumnFlags_WidthFixed, 70 * f);
        ImGui::TableSetupColumn("Mode", ImGuiTableColumnFlags_WidthFixed, 80 * f);
        ImGui::TableSetupColumn("Paper", ImGuiTableColumnFlags_WidthFixed, 130 * f);
        ImGui::TableSetupColumn("Used by", ImGuiTableColumnFlags_WidthStretch, 2.0f);
        ImGui::TableHeadersRow();
        const std::vector<LayoutRowTexts>& rows = LayoutRows(*this);
        for (size_t row = 0; row < layouts.size(); ++row) {
            const legacy::Profile& layout = layouts[row];
            const LayoutRowTexts& texts = rows[row];
            // Skipping happens inside the loop so that `row` still indexes both lists alike.
            if (layout.hidden && !state.showHidden)
                continue;
            ImGui::TableNextRow();

            // Name.
            ImGui::TableSetColumnIndex(0);
            // The id after ## isn't displayed but keeps two layouts of the same name apart for
            // ImGui: layout 12 becomes "Year 7##12". The longest 32-bit number needs 14 characters
            // with the ## and the terminator, so 24 are enough.
            char id[24];
            std::snprintf(id, sizeof id, "##%d", int(layout.id));
            const std::string label = layout.name + (layout.hidden ? "  (hidden)" : "") + id;
            ImGui::PushStyleColor(ImGuiCol_Text, layout.hidden ? kHiddenColour : layout.advanced != 0 ? kAdvancedColour : kSimpleColour);
            // The selectable spans the whole row, so a click in any column selects it.
            // AllowDoubleClick makes it report the second press as well, which the test below
            // needs.
            const bool clicked = ImGui::Selectable(label.c_str(), layout.id == state.selectedId,
                ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick);
            ImGui::PopStyleColor();
            // The row's name is put together only while recording, which spares a string per row
            // in ordinary frames.
            if (uimap::IsRecording())
                uimap::AddLastItem("row/" + layout.name);
            if (clicked) {
                state.selectedId = layout.id;
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                    open = layout.id;
            }

            // Sections.
            ImGui::TableSetColumnIndex(1);
            if (texts.sections == 0)
                ImGui::TextDisabled("- - -");
            else
                ImGui::Text("%d", texts.sections);

            // Mode, Paper, Used by.
            ImGui::TableSetColumnIndex(2);
            ImGui::TextUnformatted(layout.advanced != 0 ? "Advanced" : "Normal");
            ImGui::TableSetColumnIndex(3);
            ImGui::TextUnformatted(texts.paper.c_str());
            ImGui::TableSetColumnIndex(4);
            ImGui::TextUnformatted(texts.usedBy.c_str());
        }
        ImGui::EndTable();
    }
    // If the editor holds unsaved changes, OpenLayoutEditor only makes it ask about them, and the
    // row has to be opened again afterwards.
    if (open != 0)
        OpenLayoutEditor(open, false);

    // 6. The buttons.
    const legacy::Profile* selected = FindLayout(layouts, state.selectedId);
    // The selection is looked up by id every frame, so a layout that vanished in a reload, or the
    // -1 set after a delete, simply disables the buttons that need one.
    const bool none = selected == nullptr;
    // `state.busy` covers a whole chain, such as an upload and the reload after it, while the
    // pending count adds requests begun elsewhere. The value is fixed here for the frame, so a
    // button that starts a request doesn't change how the later ones are drawn until the next
    // frame.
    const bool busy = state.busy || (client && client->PendingCount() > 0);

    if (ImGui::Button("Add", button))
        OpenLayoutEditor(0, false);
    ui::HoverTip("A new layout: a front page and the subjects you add.");
    Record("Add");
    ImGui::SameLine();

    // Clone and Edit stay available during a request, because they only fill a draft from the
    // record already loaded and send nothing.
    ImGui::BeginDisabled(none);
    // The copy gets " clone" after its name and the id 0, so saving it adds a layout and leaves
    // the original alone.
    if (ImGui::Button("Clone", button))
        OpenLayoutEditor(state.selectedId, true);
    ImGui::EndDisabled();
    ui::HoverTip("A new layout starting as a copy of the selected one.");
    Record("Clone");
    ImGui::SameLine();

    ImGui::BeginDisabled(none);
    if (ImGui::Button("Edit", button))
        OpenLayoutEditor(state.selectedId, false);
    ImGui::EndDisabled();
    Record("Edit");
    ImGui::SameLine();

    const bool hidden = selected && selected->hidden;
    ImGui::BeginDisabled(none || busy);
    // The part after ### keeps one identity for the button under both labels, so a change of label
    // doesn't make it a different button to ImGui.
    if (ImGui::Button(hidden ? "Unhide###hide" : "Hide###hide", button))
        SetLayoutHidden(state.selectedId, !hidden);
    ImGui::EndDisabled();
    ui::HoverTip("Hidden layouts stay with the reports that use them, but aren't offered for new ones.");
    Record(hidden ? "Unhide" : "Hide");
    ImGui::SameLine();

    ImGui::BeginDisabled(none || busy);
    // Nothing is deleted yet: the id is noted, and the question further down acts on it.
    if (ImGui::Button("Delete", button))
        state.deleteAsked = state.selectedId;
    ImGui::EndDisabled();
    Record("Delete");
    ImGui::SameLine();

    ImGui::BeginDisabled(busy);
    if (ImGui::Button("Refresh", button)) {
        // The flag has to be set before the call: without a connection ReloadProfiles runs its
        // callback at once, and setting the flag afterwards would leave the window busy for good.
        state.busy = true;
        ReloadProfiles([this](bool ok) {
            layoutsWindow.busy = false;
            layoutsWindow.message = ok ? std::string() : kNotLoadedText;
        });
    }
    Record("Refresh");
    ImGui::SameLine();
    if (ImGui::Button("Tidy", button))
        state.tidyAsked = true;
    ImGui::EndDisabled();
    ui::HoverTip("Hide every layout that no class or pupil uses.");
    Record("Tidy");
    ImGui::SameLine();

    ImGui::BeginDisabled(busy);
    if (ImGui::Button("Import...", button))
        ImportLayoutFile();
    ImGui::EndDisabled();
    ui::HoverTip("A layout file (.pfl) exported from this or the classic program. The subjects it uses are added if the\n"
                 "school doesn't have them; a layout with the same name is replaced.");
    Record("Import...");
    ImGui::SameLine();

    ImGui::BeginDisabled(busy);
    if (ImGui::Button("From Word...", wordButton))
        ChooseWordTemplate();
    ImGui::EndDisabled();
    ui::HoverTip("Make a layout from the school's Word report template (.docx): its subjects, tick tables, front page and\n"
                 "pupil details become the closest layout, to check and finish in the layout designer.");
    Record("From Word...");
    ImGui::SameLine();

    ImGui::BeginDisabled(none || busy);
    if (ImGui::Button("Export...", button))
        ExportLayout(state.selectedId);
    ImGui::EndDisabled();
    ui::HoverTip("Save the selected layout as a .pfl file, for another school or to keep.");
    Record("Export...");
    ImGui::SameLine();

    // The library opens whether or not a request is under way; its old message is cleared and its
    // loaded flag reset each time.
    if (ImGui::Button("Library...", button)) {
        layoutLibraryWindow.open = true;
        layoutLibraryWindow.message.clear();
        layoutLibraryLoaded = false;
    }
    ui::HoverTip("Ready-made layouts, downloaded from the website, to add to the school.");
    Record("Library...");
    ImGui::SameLine();

    ImGui::Checkbox("Show hidden", &state.showHidden);
    Record("Show hidden");

    bar.AlignRight();
    if (ImGui::Button("Close", button))
        state.open = false;
    Record("Close");

    // 7. "Tidy layouts?", opened in the frame after Tidy.
    if (state.tidyAsked) {
        // Cleared at once, so that one press opens the question once and Cancel isn't followed by
        // its reopening. OpenPopup and BeginPopupModal have to run in the same ID scope to refer
        // to the same popup.
        state.tidyAsked = false;
        ImGui::OpenPopup("Tidy layouts?");
    }
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Tidy layouts?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // Worked out anew each frame while the question is open, so the number shown and the
        // layouts hidden come from the same list even if the records change meanwhile.
        std::vector<std::int32_t> candidates = UnusedLayouts(schoolRecord);
        ImGui::TextUnformatted(TidyQuestionText(candidates.size()).c_str());
        Record("question");
        ImGui::BeginDisabled(candidates.empty());
        if (ImGui::Button("Hide them", button)) {
            ImGui::CloseCurrentPopup();
            // The list is moved away, so nothing after this may use it. HideLayouts takes ids from
            // the back: 3, 5, 9 are hidden as 9, 5, 3.
            HideLayouts(std::move(candidates));
        }
        ImGui::EndDisabled();
        Record("Hide them");
        ImGui::SameLine();
        if (ImGui::Button("Cancel", button) || ui::IsKeyPressed(ui::Key::Escape, false))
            ImGui::CloseCurrentPopup();
        Record("Cancel");
        ImGui::EndPopup();
    }

    // 8. "Delete layout?", open while a delete is asked.
    if (state.deleteAsked != 0 && !ImGui::IsPopupOpen("Delete layout?"))
        ImGui::OpenPopup("Delete layout?");
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Delete layout?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // Copied because `deleteAsked` is cleared below, before the answer is carried out.
        const std::int32_t id = state.deleteAsked;
        const legacy::Profile* asked = FindLayout(layouts, id);
        // The layout may have gone from the list while the question was open; the name is then
        // left empty.
        ImGui::Text("\"%s\"", asked ? asked->name.c_str() : "");
        Record("name");
        // The popup sizes itself to its contents, so the long text needs a wrapping width of its
        // own.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420 * f);
        ImGui::TextWrapped("Deleting a layout isn't recommended: it may permanently affect other report data. Would you rather hide it?");
        ImGui::PopTextWrapPos();
        // The answer is only noted here and carried out after EndPopup, once the popup has been
        // told to close.
        int answer = 0; // 1 hide, 2 delete, 3 cancel
        if (ImGui::Button("Hide it", button))
            answer = 1;
        Record("Hide it");
        ImGui::SameLine();
        if (ImGui::Button("Delete", button))
            answer = 2;
        Record("Delete");
        ImGui::SameLine();
        if (ImGui::Button("Cancel", button) || ui::IsKeyPressed(ui::Key::Escape, false))
            answer = 3;
        Record("Cancel");
        // A question with nothing asked any more (signed out under it) closes too.
        if (answer != 0 || id == 0) {
            // Resetting the id is what keeps the question closed; while it isn't 0, the test above
            // would open the popup again in the next frame.
            state.deleteAsked = 0;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
        // Both calls can refuse without sending anything. The reason goes to the message line,
        // which has already been drawn in this frame and so shows it in the next.
        if (answer == 1)
            SetLayoutHidden(id, true);
        else if (answer == 2)
            DeleteLayout(id);
    }

    ImGui::End();
}

}
