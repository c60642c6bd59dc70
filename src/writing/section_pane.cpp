// The "Section text" pane: the section being written with its title and state, and its raw
// text with markup in a text box for teachers who want to type the tags themselves.
//
// Every edit in the box goes into the section's text at once, so the page shows it while the
// teacher types; the change becomes one undo step "Edit text" when the box is left, or sooner
// when anything commits pending typing (saving, printing, a command, another pupil or
// section). The step always goes to the section the box was filled for, found again by the
// pupil's school id and the section's subject, and never to the section shown afterwards.

#include "app/app.h"
#include "writing/window_background.h"

#include "app/open_class_internal.h"
#include "app/ui_helpers.h"
#include "page/open_class_layout.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace qm {

namespace {

std::int32_t SubjectOf(const ClassData& data, int pupil, int section)
{
    const std::vector<SectionSpec>& specs = PupilLayout(data, pupil).sections;
    return section >= 0 && size_t(section) < specs.size() ? specs[size_t(section)].subject : 0;
}

// The box's buffer grows with its text: the library asks for room for BufTextLen bytes, and
// the string's own terminator is the one byte more that it counts in BufSize.
int GrowBuffer(ImGuiInputTextCallbackData* data)
{
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(size_t(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

// The section the box was filled for, where it now is in the open class; false when it is
// no longer there.
bool BoxSection(const App& app, const SectionTextBox& box, int& pupil, int& section)
{
    pupil = box.pupil;
    section = box.section;
    if (app.HasSection(pupil, section) && app.openClass.pupils[size_t(pupil)].id == box.pupilId
        && SubjectOf(app.openClass, pupil, section) == box.subject)
        return true;
    return box.pupilId != 0 && app.FindSection(box.pupilId, box.subject, pupil, section);
}

}

void App::CommitSectionBox()
{
    SectionTextBox& box = sectionBox;
    if (!box.changed)
        return;
    box.changed = false;
    int pupil = -1;
    int section = -1;
    if (!BoxSection(*this, box, pupil, section))
        return;
    Section* record = internal::SectionAt(*this, pupil, section);
    if (!record)
        return;
    const std::string edited = record->text;
    record->text = box.keptText;
    if (SetSectionText(pupil, section, edited, "Edit text"))
        box.keptText = edited; // an edit that goes on in the box is the next step
    // A refused change leaves the kept text, which the box shows again.
    sectionPanePupil = -1;
}

void App::DrawSectionPane()
{
    SectionTextBox& box = sectionBox;
    const int pupil = currentPupil;
    const int section = currentSection;

    // An edit of a section the pane no longer shows (the pupil or section was changed while
    // the box was active) is that section's own step; the box then starts afresh.
    // A class made again from the school's tables may hold another pupil at the same place.
    const bool samePupil = box.pupil == pupil && box.section == section && HasSection(pupil, section)
        && openClass.pupils[size_t(pupil)].id == box.pupilId && SubjectOf(openClass, pupil, section) == box.subject;
    const bool moved = !samePupil;
    if (box.wasActive && moved) {
        CommitSectionBox();
        box.wasActive = false;
    }

    // The text box covers most of the pane, whose background is then filled only around it.
    constexpr const char* kPaneName = "Section text###Section";
    const bool boxShown = HasSection(pupil, section)
        && !(SectionAccessMode(openClass, pupil) == 2 && IsSectionHidden(openClass, pupil, section))
        && !PupilLayout(openClass, pupil).sections[size_t(section)].grid;
    const ImGuiWindowFlags paneFlags
        = boxShown && ui::WindowBackground::Suits(kPaneName) ? ImGuiWindowFlags_NoBackground : ImGuiWindowFlags_None;
    if (!dockLayer.BeginPanel(kPaneName, nullptr, paneFlags)) {
        // A box that is no longer drawn has been left.
        if (box.wasActive) {
            CommitSectionBox();
            box.wasActive = false;
        }
        dockLayer.EndPanel();
        return;
    }
    ui::WindowBackground background;
    const ImGuiID boxId = ImGui::GetID("##markup");
    if (moved && ImGui::GetActiveID() == boxId)
        ImGui::ClearActiveID();

    if (!HasSection(pupil, section)) {
        ui::CenteredText(openClass.PupilCount() == 0 ? "No pupils in this class." : "Click a section on the report to edit it.");
        box.wasActive = false;
        dockLayer.EndPanel();
        return;
    }
    const SectionSpec& spec = PupilLayout(openClass, pupil).sections[size_t(section)];
    ImGui::PushFont(uiFonts.bold ? uiFonts.bold : uiFonts.regular);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(spec.title.c_str());
    ImGui::PopFont();

    // A section hidden from this teacher shows neither its state nor its text.
    if (SectionAccessMode(openClass, pupil) == 2 && IsSectionHidden(openClass, pupil, section)) {
        ImGui::TextWrapped("%s", SectionReadOnlyReason(pupil, section).c_str());
        box.buffer.clear();
        box.pupil = -1;
        box.wasActive = false;
        dockLayer.EndPanel();
        return;
    }

    Section* record = internal::SectionAt(*this, pupil, section);
    const char* states[] = { "Not started", "Started", "Finished" };
    for (int state = 0; state < 3; ++state) {
        ImGui::SameLine();
        if (ImGui::RadioButton(states[state], int(record->state) == state) && int(record->state) != state)
            (void)SetSectionState(pupil, section, SectionState(state));
    }

    if (spec.grid) {
        ImGui::TextWrapped("This section is a grid. Click its boxes on the page: a tick box ticks or unticks, a box of "
                           "choices moves to the next choice (Shift+click: the one before), and a text box asks for its words.");
        box.wasActive = false;
        dockLayer.EndPanel();
        return;
    }

    // 1. Filled from the section for another section, or, while the box isn't active, for any
    // change made elsewhere (on the page, by undo).
    if (moved || (!box.wasActive && (record->text != box.buffer || sectionPanePupil < 0))) {
        box.buffer = record->text;
        box.pupil = pupil;
        box.section = section;
        box.pupilId = openClass.pupils[size_t(pupil)].id;
        box.subject = spec.subject;
        box.changed = false;
    }
    sectionPanePupil = pupil;
    sectionPaneSection = section;

    const bool edited = ImGui::InputTextMultiline("##markup", box.buffer.data(), box.buffer.capacity() + 1,
        ImVec2(-FLT_MIN, -FLT_MIN), ImGuiInputTextFlags_CallbackResize, GrowBuffer, &box.buffer);
    ui::WindowBackground::CoveredByLastItem(ImGui::GetStyle().FrameRounding);
    const bool active = ImGui::IsItemActive();
    if (active && !box.wasActive) {
        // 2. The page's editing ends; the edit is recorded against the text as it is now.
        EndSectionEdit();
        box.keptText = record->text;
        box.changed = false;
    }
    // 3. Every edit shows on the page at once.
    if (edited && active) {
        record->text = box.buffer;
        box.changed = true;
    }
    // 4. Leaving the box records the edit as one step.
    if (!active && box.wasActive)
        CommitSectionBox();
    box.wasActive = active;
    // A right click on the section opens its Edit menu, as it does on the page.
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
        openSectionMenu = true;
    dockLayer.EndPanel();
}

}
