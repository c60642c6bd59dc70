// The Attendance window: the four figures of every pupil listed, typed, set for every pupil at
// once or imported, and saved pupil by pupil (admin/attendance.cpp).
//
//   DrawAttendanceWindow()             every frame while attendanceOpen
//   |-- the banner, "Class" "##class"  the filter; the report set and sessions or days
//   |-- the table "##att"              only the rows in view; disabled while saving
//   |-- the message line
//   |-- Set attended..., Set total..., Import CSV...  |  Save, Close
//   |-- "Set for every pupil listed", "Close without saving?"
//
// The table edits only the edited figures; anything that changes the list (a Set, an
// import) runs after the table has been drawn.

#include "app/app.h"

#include "app/host.h"
#include "app/ui_helpers.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

namespace qm {

namespace {

constexpr const char* kSetPopup = "Set for every pupil listed";
constexpr const char* kClosePopup = "Close without saving?";
const ImVec4 kRed(0.85f, 0.2f, 0.2f, 1.0f);

// Measures a button before it is drawn: the label without anything after "##", plus the frame
// padding on both sides. The footer's layout needs these widths before the window begins.
float ButtonWidth(const char* label)
{
    return ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}

// A figure's number box, filling its cell; a number below 0 becomes 0.
void FigureBox(const char* id, std::int32_t& figure)
{
    // InputInt works on an int, so the figure passes through a local one. Steps of 0 leave out the
    // plus and minus buttons, and the width of -FLT_MIN stretches the box to the cell's right
    // edge. Typing -5 stores 0.
    int value = figure;
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::InputInt(id, &value, 0, 0))
        figure = std::max(value, 0);
}

}

void App::ToggleAttendance()
{
    if (!attendanceOpen) {
        CanEditAttendance();
        return;
    }
    // The run must end first: its replies act on the window's state.
    if (!attendance.saving)
        attendanceOpen = false;
}

void App::DrawAttendanceWindow()
{
    if (!attendanceOpen)
        return;
    // Signing out shuts the window at once, without the question about unsaved figures.
    if (!signedInToSchool) {
        attendanceOpen = false;
        return;
    }
    const float s = host ? host->DpiScale() : 1.0f;
    AttendanceState& a = attendance;

    // The footer's groups, which also decide the least width.
    const ImGuiStyle& style = ImGui::GetStyle();
    // Three buttons have two gaps between them, and the two on the right have one; the counts must
    // follow the buttons drawn in step 4.
    const float left = ButtonWidth("Set attended...") + ButtonWidth("Set total...") + ButtonWidth("Import CSV...")
        + style.ItemSpacing.x * 2;
    const float right = ButtonWidth("Save") + ButtonWidth("Close") + style.ItemSpacing.x;
    ButtonBar bar { left, right };

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(std::min(viewport->Size.x * 0.95f, 860 * s), std::min(viewport->Size.y * 0.92f, 620 * s)),
        ImGuiCond_FirstUseEver);
    bar.MinWindowSize(560 * s, 340 * s);
    bool keepOpen = true;
    // The part after "###" alone makes the window's id, so the title could change without losing
    // its place and size. Begin sets keepOpen to false when the title bar's cross is clicked,
    // which then counts as the same request as the Close button.
    const bool shown = ImGui::Begin("Attendance###attendance", &keepOpen, ImGuiWindowFlags_NoCollapse);
    bool closeAsked = !keepOpen;
    if (shown) {
        const std::int32_t current = schoolRecord.details.report;
        DrawBanner("attendance", "Attendance");

        // 1. The class filter, and what the figures count.
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Class");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(220 * s);
        // This text stays when no class matches the filter; a filter of 0 or below is never
        // compared with the ids.
        std::string shownClass = "Every class you can open";
        for (const legacy::Form& form : schoolRecord.forms) {
            if (a.classFilter > 0 && form.id == a.classFilter)
                shownClass = form.name;
        }
        if (ImGui::BeginCombo("##class", shownClass.c_str())) {
            if (ImGui::Selectable("Every class you can open", a.classFilter <= 0))
                a.classFilter = -1;
            for (const legacy::Form& form : schoolRecord.forms) {
                // Hidden classes and those the teacher may not open with the current report set
                // are not offered.
                if (form.hidden || !MayOpenClass(form.id, current))
                    continue;
                // The id after "##" isn't shown, but keeps two classes of the same name apart as
                // menu entries.
                const std::string label = form.name + "##" + std::to_string(form.id);
                if (ImGui::Selectable(label.c_str(), form.id == a.classFilter))
                    a.classFilter = form.id;
            }
            ImGui::EndCombo();
        }
        ImGui::SameLine();
        std::string setName;
        for (const legacy::Report& report : schoolRecord.reports) {
            if (report.id == current)
                setName = report.name;
        }
        // Only the exact text "1" means sessions; an empty or any other setting reads as days.
        ImGui::TextDisabled("%s, in %s", setName.c_str(), schoolRecord.details.sessions == "1" ? "sessions" : "days");

        // 2. The table of the pupils listed.
        const std::vector<const legacy::Student*> pupils = AttendancePupils();
        // An index by class id, so that each row can find its class name without going through the
        // whole list. It points into the school record and is built anew each frame.
        std::map<std::int32_t, const legacy::Form*> forms;
        for (const legacy::Form& form : schoolRecord.forms)
            forms[form.id] = &form;
        const float footer = bar.Height(1);
        const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_BordersInnerV
            | ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit;
        // Disabling the table during a run keeps its boxes from changing figures that are being
        // sent. The matching EndDisabled stands outside the table's block because it must run even
        // when BeginTable returns false.
        ImGui::BeginDisabled(a.saving);
        // A negative height means all the room left except that much, which keeps the message line
        // and the buttons in view below the table.
        if (ImGui::BeginTable("##att", 8, flags, ImVec2(0, -footer))) {
            // The header row and the pupil's name stay put while the rest scrolls.
            ImGui::TableSetupScrollFreeze(1, 1);
            ImGui::TableSetupColumn("Pupil", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("Class");
            for (const char* name : { "Attended", "Late", "Unauthorised", "Total", "Authorised", "Attended %" })
                ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthFixed, 78 * s);
            ImGui::TableHeadersRow();
            const ImVec4 highlight = ImGui::GetStyleColorVec4(ImGuiCol_CheckMark);
            // The clipper works out which rows are in view from a single row height, so every row
            // must stay equally tall.
            ImGuiListClipper clipper;
            clipper.Begin(int(pupils.size()));
            while (clipper.Step()) {
                for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                    const legacy::Student& student = *pupils[size_t(row)];
                    // Looking a pupil up this way adds an entry of four zeros when there is none.
                    // That is harmless to the count of changes, because AttendanceChanged takes a
                    // pupil without saved figures as zeros too. Map entries don't move, so the
                    // reference holds while the row is drawn.
                    AttendanceFigures& figures = a.edited[student.id];
                    // The number boxes have the same labels in every row; the pupil's id is what
                    // tells them apart, so that typing reaches the right row.
                    ImGui::PushID(student.id);
                    ImGui::TableNextRow();

                    // The texts sit on the number boxes' line.
                    ImGui::TableSetColumnIndex(0);
                    ImGui::AlignTextToFramePadding();
                    const std::string name = AttendanceRowName(student);
                    // This test comes before the row's boxes, so a figure typed in this frame
                    // brings the star and the colour in the next one.
                    if (AttendanceChanged(a.saved, student.id, figures)) {
                        ImGui::PushStyleColor(ImGuiCol_Text, highlight);
                        ImGui::Text("%s *", name.c_str());
                        ImGui::PopStyleColor();
                    } else {
                        ImGui::TextUnformatted(name.c_str());
                    }
                    ImGui::TableSetColumnIndex(1);
                    ImGui::AlignTextToFramePadding();
                    const auto form = forms.find(student.form);
                    // A pupil whose class isn't in the school record gets an empty cell.
                    ImGui::TextUnformatted(form != forms.end() ? form->second->name.c_str() : "");

                    ImGui::TableSetColumnIndex(2);
                    FigureBox("##attended", figures.attended);
                    ImGui::TableSetColumnIndex(3);
                    FigureBox("##late", figures.late);
                    ImGui::TableSetColumnIndex(4);
                    FigureBox("##unauthorised", figures.unauthorised);
                    ImGui::TableSetColumnIndex(5);
                    FigureBox("##total", figures.total);

                    ImGui::TableSetColumnIndex(6);
                    ImGui::AlignTextToFramePadding();
                    // Worked out after the boxes, so it already has what was typed in this frame.
                    // Attended 188, unauthorised 4 and total 190 give -2, which is shown in red
                    // with the tip; the figures can still be saved.
                    const std::int64_t authorised = AuthorisedAbsences(figures);
                    const std::string authorisedText = std::to_string(authorised);
                    if (authorised < 0) {
                        ImGui::TextColored(kRed, "%s", authorisedText.c_str());
                        if (ImGui::IsItemHovered())
                            ImGui::SetTooltip("Attended and unauthorised add up to more than the total.");
                    } else {
                        ImGui::TextUnformatted(authorisedText.c_str());
                    }
                    ImGui::TableSetColumnIndex(7);
                    ImGui::AlignTextToFramePadding();
                    ImGui::TextUnformatted(AttendedPercentText(figures).c_str());
                    ImGui::PopID();
                }
            }
            ImGui::EndTable();
        }
        ImGui::EndDisabled();

        // 3. The message line.
        int changed = 0;
        // Counts every edited pupil, not just those listed. Changes made in one class therefore
        // still enable Save and still bring up the closing question after the filter has moved to
        // another class.
        for (const auto& [pupilId, figures] : a.edited)
            changed += AttendanceChanged(a.saved, pupilId, figures) ? 1 : 0;
        ImGui::AlignTextToFramePadding();
        if (a.saving) {
            // The run's size isn't stored but added up from what is done and what is queued: 3
            // saved with 5 in the queue reads "Saving... 3 of 8".
            ImGui::TextDisabled("Saving... %d of %d", a.savedCount, a.savedCount + int(a.queue.size()));
        } else if (a.message.rfind("Saved", 0) == 0 || a.message.rfind("Read", 0) == 0) {
            // The first word alone tells good news from bad: "Saved" and "Read" begin the texts of
            // a finished save and an import, and any other message is shown in red. Rewording
            // those texts means changing this test too.
            ImGui::TextUnformatted(a.message.c_str());
        } else if (!a.message.empty()) {
            ImGui::TextColored(kRed, "%s", a.message.c_str());
        } else {
            ImGui::TextDisabled("%s", AttendanceCountLine(changed, int(pupils.size())).c_str());
        }

        // 4. The buttons.
        const bool canSet = !a.saving && !pupils.empty();
        ImGui::BeginDisabled(!canSet);
        // The button only notes the choice. The popup is opened further down, outside the disabled
        // group and at the same id level as its BeginPopupModal, which ImGui needs to match the
        // two.
        if (ImGui::Button("Set attended..."))
            a.setChoice = 1;
        ui::HoverTip("The same number of sessions attended for every pupil listed.");
        ImGui::SameLine();
        if (ImGui::Button("Set total..."))
            a.setChoice = 2;
        ui::HoverTip("The same total (possible sessions) for every pupil listed.");
        ImGui::EndDisabled();
        ImGui::SameLine();
        ImGui::BeginDisabled(a.saving);
        const bool import = ImGui::Button("Import CSV...");
        ui::HoverTip("A CSV from the school's system with columns for: UPN, attended (or Present AEA), late (optional),\n"
                     "unauthorised and total (possible) sessions. Pupils are matched by UPN, in any class you can open.\n"
                     "Authorised absences are worked out from the others.");
        ImGui::EndDisabled();
        bar.AlignRight();
        // The count was taken after the table was drawn, so Save becomes available in the same
        // frame as the first change.
        ImGui::BeginDisabled(a.saving || changed == 0);
        const bool save = ImGui::Button("Save");
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button("Close"))
            closeAsked = true;

        // 5. Closing: at once with nothing changed, never while saving, else asked.
        if (closeAsked && !a.saving) {
            // The cross and the Close button both end up here. While a run is going on the request
            // is dropped, not kept for later, so the user has to ask again.
            if (changed == 0)
                attendanceOpen = false;
            else
                ImGui::OpenPopup(kClosePopup);
        }

        // The popups.
        if (a.setChoice != 0 && !ImGui::IsPopupOpen(kSetPopup))
            ImGui::OpenPopup(kSetPopup);
        ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
        if (ImGui::BeginPopupModal(kSetPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            // A choice of 2 means the total, any other the attended figure; the same test picks
            // the field to write below.
            ImGui::TextUnformatted(a.setChoice == 2 ? "Total (possible) sessions, for every pupil listed:"
                                                    : "Sessions attended, for every pupil listed:");
            // Only in the popup's first frame, or the number box would take the focus back in
            // every frame.
            if (ImGui::IsWindowAppearing())
                ImGui::SetKeyboardFocusHere();
            ImGui::SetNextItemWidth(120 * s);
            bool set = ImGui::InputInt("##set", &a.setNumber, 0, 0, ImGuiInputTextFlags_EnterReturnsTrue);
            // Brings a negative number up to 0 before it can be applied, the same floor as in the
            // table's own boxes.
            a.setNumber = std::max(a.setNumber, 0);
            // With |= the button is drawn in every frame; a short-circuiting || would leave it out
            // in the frame where Enter is pressed.
            set |= ImGui::Button("Set");
            ImGui::SameLine();
            // The button comes first in the test so that it is always drawn, whether or not Escape
            // is pressed.
            const bool cancel = ImGui::Button("Cancel") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
            if (set) {
                // Goes through the list drawn in this frame, so pupils outside the class filter
                // keep their figures. A choice of 2 with the number 190 sets each listed total to
                // 190 and leaves attended, late and unauthorised alone. Only the edited map
                // changes; Save is still needed.
                for (const legacy::Student* student : pupils) {
                    AttendanceFigures& figures = a.edited[student->id];
                    (a.setChoice == 2 ? figures.total : figures.attended) = a.setNumber;
                }
            }
            if (set || cancel) {
                // The choice must be cleared along with closing: a choice other than 0 with no
                // popup open makes the code above open it again in the next frame.
                a.setChoice = 0;
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        } else {
            // Covers a popup that went away without Set or Cancel; a choice left standing would
            // bring it straight back.
            a.setChoice = 0;
        }

        ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
        if (ImGui::BeginPopupModal(kClosePopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::TextUnformatted(AttendanceCloseQuestion(changed).c_str());
            if (ImGui::Button("Don't save")) {
                // Nothing is sent; the edited figures are given up, as the next opening starts
                // from a fresh state.
                attendanceOpen = false;
                ImGui::CloseCurrentPopup();
            }
            ImGui::SameLine();
            // Cancel needs only to close the popup: attendanceOpen was never cleared, and the
            // request to close lasts for one frame.
            if (ImGui::Button("Cancel") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
                ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }

        // After the drawing: the dialog opens outside it, and the run changes the state.
        if (import)
            Post([this] { ImportAttendanceCsv(); });
        if (save)
            SaveAttendance();
    } else if (closeAsked && !a.saving && ChangedAttendance(a.saved, a.edited).empty()) {
        // With its contents not drawn the window can't show the question, so here it closes only
        // when nothing has changed. The count made above isn't available in this branch, hence the
        // separate call.
        attendanceOpen = false;
    }
    // ImGui wants End after every Begin, even one that returned false.
    ImGui::End();
}

}
