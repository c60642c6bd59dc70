// The All pupils window: every pupil of the school, found by name or UPN and by class, and the
// pupil form of the chosen one; adding, removing from a class, deleting and importing pupils.
// Each change is one administrator write ("uploadstudent", "deletestudent"), then the pupils
// table read again. What a teacher may do follows their pupil rights; the school server
// checks them again.
//
//   "All pupils###adm_pupils"
//   | dropped file -> the chosen pupil's portrait, its id into the form ("Save to keep it")
//   | banner
//   | "##list": find, class filter; table "##pupils"  | "##form": the pupil form
//   | message line; "Add", "Remove", "Delete", "Import...", count ... "Save", "Close"
//   | popup "Delete pupil?": "Remove instead", "Delete them and their reports", "Cancel"

#include "admin/admin_form.h"
#include "admin/admin_frame.h"
#include "admin/people_rules.h"
#include "admin/record_pickers.h"
#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "school/writers.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/picture_upload.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <ctime>
#include <filesystem>
#include <string>

namespace qm {

namespace {

// Draws the window afresh each frame from schoolRecord and adminForm, which holds the chosen id,
// the record being edited, the filters and the pupil awaiting deletion. Clicking a row copies it
// into the form, and edits stay there until Save sends them; the row menus send a change to the
// table's row directly. Replies arrive later, so each write remembers the form's `opening` number
// and its reply leaves the form alone if that has changed. Delete only sets `deleteId`, which
// brings up the confirmation that calls DeletePupil.
const ImVec4 kNoClass(0.8f, 0.15f, 0.15f, 1.0f);
const ImVec4 kWarning(0.85f, 0.2f, 0.2f, 1.0f);

// The record as the form edits it: the date of birth without the server's time.
legacy::Student FormCopy(const legacy::Student& row)
{
    legacy::Student copy = row;
    // The date is the first ten characters: "2012-09-01 00:00:00" becomes "2012-09-01", and
    // anything shorter is kept as it is.
    if (copy.dob.size() > 10)
        copy.dob.resize(10);
    return copy;
}

// The known-as name takes the place of the forename when there is one: Katherine Hill, known as
// Kate, is "Kate Hill".
std::string PupilName(const legacy::Student& pupil)
{
    return (pupil.knownAs.empty() ? pupil.forename : pupil.knownAs) + " " + pupil.surname;
}

// Class 0 counts as known and reads "(no class)". `known` turns false only for another id that no
// class in the table has, which reads "?".
std::string ClassCell(const legacy::SchoolRecord& record, std::int32_t id, bool& known)
{
    known = true;
    if (id == 0)
        return "(no class)";
    for (const legacy::Form& form : record.forms) {
        if (form.id == id)
            return form.name;
    }
    known = false;
    return "?";
}

// Falls back to the login when the user has no full name. Id 0 and an id no longer among the users
// give an empty text, so the cell stays blank.
std::string EditorName(const legacy::SchoolRecord& record, std::int32_t id)
{
    for (const legacy::User& user : record.users) {
        if (user.id == id && id != 0)
            return user.fullName.empty() ? user.login : user.fullName;
    }
    return std::string();
}

}

// Without a school sign-in no right is checked. Otherwise it takes a connection, and either the
// head's or administrator's role or the bit worth 4 in the user's pupil rights: 6 (4 + 2) has it,
// 3 (2 + 1) doesn't.
bool App::MayDeletePupils() const
{
    if (!signedInToSchool)
        return true;
    return !offline && (IsHeadOrAdministrator() || (currentUser.students & 4) != 0);
}

// Sends the whole form for both a new pupil and a changed one. The form is brought up to date in
// the reply, which searches the table that was read again after the write.
void App::SavePupil()
{
    AdminForm& form = adminForm;
    // The teacher's rights first: a new pupil needs the add right, a change the change right.
    if (!CanChangePupils(form.adding ? 1 : 2)) {
        adminMessage = form.adding ? "You may not add pupils." : "You may not change pupils' details.";
        return;
    }
    // A copy, because the form can be edited while the reply is awaited and the search below must
    // compare with what was sent.
    const legacy::Student sent = form.pupil;
    legacy::Request request = NewRequest();
    legacy::WriteStudent(request, sent);
    const std::uint64_t opening = form.opening;
    AdminWrite("uploadstudent", request, { "getstudents" }, [this, opening, sent](bool saved, const std::string&) {
        AdminForm& f = adminForm;
        // After a failed write the form keeps its edits and, for a new pupil, its adding state, so
        // Save can be tried again.
        if (!saved || f.opening != opening)
            return;
        // The saved pupil, found by name and class: of two the same, the later in the table.
        for (const legacy::Student& row : schoolRecord.students) {
            if (row.forename == sent.forename && row.surname == sent.surname && row.form == sent.form) {
                f.chosenId = row.id;
                // The form takes the row as the table now holds it, with the time cut from the
                // date again. When no row matches, the chosen id and the record stay as they were.
                f.pupil = FormCopy(row);
            }
        }
        f.adding = false;
        adminMessage = "Saved.";
    });
}

// Removing is an ordinary upload of the pupil with class 0, so the record itself stays. It does
// nothing for a new pupil, for one already without a class or without the change right.
void App::RemovePupil()
{
    AdminForm& form = adminForm;
    if (form.chosenId == 0 || form.adding || form.pupil.form == 0 || !CanChangePupils(2))
        return;
    legacy::Student sent = form.pupil;
    sent.form = 0;
    legacy::Request request = NewRequest();
    legacy::WriteStudent(request, sent);
    const std::uint64_t opening = form.opening;
    const std::int32_t id = sent.id;
    AdminWrite("uploadstudent", request, { "getstudents" }, [this, opening, id](bool saved, const std::string&) {
        if (!saved || adminForm.opening != opening)
            return;
        // Another pupil may have been chosen meanwhile, whose class must not be cleared. Only the
        // class is touched, so the form's other fields keep what was typed.
        if (adminForm.chosenId == id)
            adminForm.pupil.form = 0;
        adminMessage = "Removed from their class: they're still in past reports, under no class.";
    });
}

// Serves both row menus: `year` picks whether `value` is the year or the layout, where 0 means the
// class's layout. It starts from the table's row and not the form, so the pupil needn't be the
// chosen one and edits in the form aren't sent.
void App::SetPupilRecordValue(const legacy::Student& row, bool year, std::int32_t value)
{
    if (!CanChangePupils(2) || offline)
        return;
    // `row` refers into the table that is read again after the write, so the request is built from
    // a copy and the reply keeps no reference to the row.
    legacy::Student sent = FormCopy(row);
    (year ? sent.year : sent.profile) = value;
    legacy::Request request = NewRequest();
    legacy::WriteStudent(request, sent);
    const std::uint64_t opening = adminForm.opening;
    AdminWrite("uploadstudent", request, { "getstudents" }, [this, opening, year](bool saved, const std::string&) {
        if (saved && adminForm.opening == opening)
            adminMessage = year ? "Year set." : "Layout set.";
    });
}

// Acts on `deleteId`, not on the chosen pupil, and checks the right again before sending.
void App::DeletePupil()
{
    AdminForm& form = adminForm;
    const std::int32_t id = form.deleteId;
    // Cleared before the checks, so one confirmation sends at most one request and the popup
    // closes even when nothing is sent.
    form.deleteId = 0;
    if (id == 0 || !MayDeletePupils())
        return;
    legacy::Request request = NewRequest();
    request.AddNumber("old", id);
    const std::uint64_t opening = form.opening;
    AdminWrite("deletestudent", request, { "getstudents" }, [this, opening, id](bool saved, const std::string&) {
        // With the choice cleared, the form gives way to "Choose a pupil, or Add one." A pupil
        // chosen since then is left in place.
        if (saved && adminForm.opening == opening && adminForm.chosenId == id)
            adminForm.chosenId = 0;
    });
}

// A new pupil that isn't saved yet may have a portrait too, as the picture's id goes into the form
// and not straight to the pupil's record.
void App::SendPupilPortrait(const std::string& path)
{
    AdminForm& form = adminForm;
    if (form.chosenId == 0 && !form.adding) {
        adminMessage = "Choose a pupil first, then drop their portrait on this window.";
        return;
    }
    // The stem drops the folder and the extension: "photos/img12.jpg" dropped for Kate Hill gives
    // "Portrait - Kate Hill - img12".
    const std::string name = "Portrait - " + form.pupil.forename + " " + form.pupil.surname + " - "
        + std::filesystem::path(path).stem().string();
    // The lambda names the field that receives the picture's id. It is handed the form as an
    // argument, so it holds no reference to this call's variables.
    UploadDroppedPicture(*this, path, PictureKind::Portrait, name, [](AdminForm& f) -> std::int32_t& { return f.pupil.image; },
        "The portrait is in: Save to keep it.");
}

// Does nothing unless `form.window` names this window. The parts depend on their order: the foot
// uses the rows found for the list and whether the form's fields read, so both are drawn before
// it.
void App::DrawPupilsAdmin()
{
    AdminForm& form = adminForm;
    if (form.window != kAdminPupils)
        return;
    // The pupils table is the school server's: without a sign-in there is nothing to list.
    if (!signedInToSchool) {
        form.window = kAdminNone;
        return;
    }
    const float scale = host ? host->DpiScale() : 1.0f;
    AdminWindowFrame frame(scale);
    // ImGui takes the window's ID from "###" onwards, so the title in front can change without the
    // window losing its place and size.
    if (!frame.Begin("All pupils###adm_pupils", form.window, 1000, 620, frame.RowWidth(4)))
        return;
    // A reference, so typing goes straight into the stored form and a click on another row changes
    // what the form below shows in the same frame.
    legacy::Student& pupil = form.pupil;
    // Worked out once, before the list: when nothing was chosen, the form appears on the frame
    // after the click.
    const bool chosen = form.chosenId != 0 && !form.adding;
    const bool online = !(signedInToSchool && offline);
    // The numbers are those SavePupil checks: 1 to add, 2 to change. Being offline rules out both.
    const bool mayAdd = online && CanChangePupils(1);
    const bool mayChange = online && CanChangePupils(2);

    // 1. A file dropped on the window becomes the pupil's portrait.
    std::string dropped;
    if (TakeDroppedFile(*this, dropped))
        SendPupilPortrait(dropped);

    DrawBanner("students", "All pupils");

    // 2. The list: find, class filter, the table.
    ImGui::BeginChild("##list", ImVec2(ImGui::GetContentRegionAvail().x * 0.55f, -frame.footer), true);
    const float half = ImGui::GetContentRegionAvail().x * 0.5f;
    ImGui::SetNextItemWidth(half);
    // Noted before the field is drawn, because drawing it moves the cursor and the hint below is
    // placed over the field.
    const ImVec2 findAt = ImGui::GetCursorScreenPos();
    InputString("##find", form.search);
    uimap::AddLastItem("Find");
    // The hint is only painted, so it never becomes part of the search text. IsItemActive asks
    // about the last item, so no other widget may come between the field and this test.
    if (form.search.empty() && !ImGui::IsItemActive()) {
        const ImGuiStyle& style = ImGui::GetStyle();
        ImGui::GetWindowDrawList()->AddText(ImVec2(findAt.x + style.FramePadding.x, findAt.y + style.FramePadding.y),
            ImGui::GetColorU32(ImGuiCol_TextDisabled), "Find a pupil");
    }
    ImGui::SameLine();
    // A tiny negative width stretches the picker to the right edge, filling the half the search
    // field left.
    ImGui::SetNextItemWidth(-FLT_MIN);
    (void)ClassPicker(*this, "##classfilter", &form.classFilter, "Every class");
    uimap::AddLastItem("Class filter");

    // Holds pointers to the pupils that pass both filters. Its size also feeds the foot's count,
    // which is therefore of the pupils listed and not of the whole school.
    const std::vector<const legacy::Student*>& rows = form.pupils.Get(schoolRecord.students, form.classFilter, form.search);
    const ImGuiTableFlags tableFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable
        | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_ScrollX
        | ImGuiTableFlags_ScrollY;
    // The ten columns must match the ten set up below and the cell indexes 0 to 9 in the rows; a
    // new column changes all three.
    if (ImGui::BeginTable("##pupils", 10, tableFlags)) {
        // Keeps the name column and the headings in view while the rest scrolls.
        ImGui::TableSetupScrollFreeze(1, 1);
        ImGui::TableSetupColumn("Pupil", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoHide, 170 * scale);
        ImGui::TableSetupColumn("UPN", ImGuiTableColumnFlags_WidthFixed, 100 * scale);
        ImGui::TableSetupColumn("Forename", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_DefaultHide, 100 * scale);
        ImGui::TableSetupColumn("Known as", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_DefaultHide, 100 * scale);
        ImGui::TableSetupColumn("Date of birth", ImGuiTableColumnFlags_WidthFixed, 95 * scale);
        ImGui::TableSetupColumn("Pronouns", ImGuiTableColumnFlags_WidthFixed, 70 * scale);
        ImGui::TableSetupColumn("Class", ImGuiTableColumnFlags_WidthFixed, 100 * scale);
        ImGui::TableSetupColumn("Email", ImGuiTableColumnFlags_WidthFixed, 170 * scale);
        ImGui::TableSetupColumn("Changed by", ImGuiTableColumnFlags_WidthFixed, 120 * scale);
        ImGui::TableSetupColumn("Changed", ImGuiTableColumnFlags_WidthFixed, 130 * scale);
        ImGui::TableHeadersRow();
        // Read once per frame, so the "Changed" texts of all the rows are measured from the same
        // moment.
        const std::time_t now = std::time(nullptr);
        ImGuiListClipper clipper;
        // Only the rows in view are built: of 900 pupils with 20 visible, about 20 are drawn. The
        // clipper counts on rows of equal height, so a cell that wraps would upset the scrolling.
        clipper.Begin(int(rows.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const legacy::Student& row = *rows[size_t(i)];
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                bool known = true;
                const std::string className = ClassCell(schoolRecord, row.form, known);
                // Reads like "Hill, Kate##41": the hidden id keeps pupils of the same name apart
                // and keeps the row's ID when the list is filtered.
                const std::string label = row.surname + ", " + (row.knownAs.empty() ? row.forename : row.knownAs)
                    + "##" + std::to_string(row.id);
                // The push and the pop below test the same field, so the colour stack stays
                // balanced.
                if (row.form == 0)
                    ImGui::PushStyleColor(ImGuiCol_Text, kNoClass);
                // Spanning all columns makes a click anywhere along the row choose the pupil.
                const bool clicked = ImGui::Selectable(label.c_str(), chosen && row.id == form.chosenId,
                    ImGuiSelectableFlags_SpanAllColumns);
                if (row.form == 0)
                    ImGui::PopStyleColor();
                uimap::AddLastItem("row/" + std::to_string(row.id));
                // Choosing a row also leaves the adding state and replaces whatever the form held.
                if (clicked) {
                    form.chosenId = row.id;
                    form.adding = false;
                    form.pupil = FormCopy(row);
                    adminMessage.clear();
                }
                if (ImGui::BeginPopupContextItem("##rowmenu")) {
                    // Greyed out while another write is under way, so these menus don't start a
                    // second one.
                    const bool menus = !adminBusy && mayChange;
                    if (ImGui::BeginMenu("Set layout", menus)) {
                        if (ImGui::MenuItem("Use the class's", nullptr, row.profile == 0))
                            SetPupilRecordValue(row, false, 0);
                        ImGui::Separator();
                        for (const legacy::Profile& layout : schoolRecord.profiles) {
                            if (layout.hidden)
                                continue;
                            const std::string item = layout.name + "##" + std::to_string(layout.id);
                            if (ImGui::MenuItem(item.c_str(), nullptr, row.profile == layout.id))
                                SetPupilRecordValue(row, false, layout.id);
                        }
                        ImGui::EndMenu();
                    }
                    if (ImGui::BeginMenu("Set year", menus)) {
                        // Years run from 0 to 17, with a line setting 0 apart from the rest.
                        for (int year = 0; year <= 17; ++year) {
                            if (ImGui::MenuItem(PupilYearName(year).c_str(), nullptr, row.year == year))
                                SetPupilRecordValue(row, true, year);
                            if (year == 0)
                                ImGui::Separator();
                        }
                        ImGui::EndMenu();
                    }
                    ImGui::EndPopup();
                }
                ImGui::TableSetColumnIndex(1);
                ImGui::TextUnformatted(row.upn.c_str());
                ImGui::TableSetColumnIndex(2);
                ImGui::TextUnformatted(row.forename.c_str());
                ImGui::TableSetColumnIndex(3);
                ImGui::TextUnformatted(row.knownAs.c_str());
                ImGui::TableSetColumnIndex(4);
                ImGui::TextUnformatted(PupilBirthdayText(row.dob).c_str());
                ImGui::TableSetColumnIndex(5);
                // Any value other than 0 and 1 reads "They".
                ImGui::TextUnformatted(row.gender == 0 ? "He" : row.gender == 1 ? "She" : "They");
                ImGui::TableSetColumnIndex(6);
                ImGui::TextUnformatted(className.c_str());
                ImGui::TableSetColumnIndex(7);
                ImGui::TextUnformatted(row.email.c_str());
                ImGui::TableSetColumnIndex(8);
                ImGui::TextUnformatted(EditorName(schoolRecord, row.edited).c_str());
                ImGui::TableSetColumnIndex(9);
                ImGui::TextUnformatted(PupilChangedText(row.updatedOn, now).c_str());
            }
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();

    // 3. The form.
    ImGui::SameLine();
    // Width 0 takes the room left beside the list, and the negative height keeps the foot's space
    // free below.
    ImGui::BeginChild("##form", ImVec2(0, -frame.footer));
    // Stays false when no form is drawn, which keeps Save disabled.
    bool formReads = false;
    if (chosen || form.adding) {
        ImGui::TextDisabled("%s", form.adding ? "A new pupil" : "Pupil");
        formReads = DrawPupilForm(pupil, 130 * scale, form.adding);
    } else {
        ImGui::TextDisabled("Choose a pupil, or Add one.");
    }
    ImGui::EndChild();

    // 4. The message line.
    DrawAdminStatus(adminMessage, adminBusy);

    // 5. The foot.
    ImGui::BeginDisabled(!mayAdd);
    // Add only empties the form; nothing is sent until Save. Clearing the chosen id also takes the
    // highlight off the list.
    if (ImGui::Button("Add", ImVec2(frame.unit, 0))) {
        form.adding = true;
        form.chosenId = 0;
        form.pupil = legacy::Student();
        form.pupil.gender = 1;
        form.pupil.copies = 0;
        // The class filter wins, then the open class. A negative class id becomes 0, no class:
        // filter 0 with open class -1 gives 0, and filter 12 gives 12.
        form.pupil.form = form.classFilter != 0 ? form.classFilter : std::max(openClass.classId, 0);
    }
    uimap::AddLastItem("Add");
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Follows the conditions in RemovePupil, so the button isn't offered where the call would
    // return without doing anything.
    ImGui::BeginDisabled(!chosen || adminBusy || !mayChange || pupil.form == 0);
    if (ImGui::Button("Remove", ImVec2(frame.unit, 0)))
        RemovePupil();
    uimap::AddLastItem("Remove");
    ImGui::EndDisabled();
    ui::SetItemTooltip("Takes the pupil out of their class (no class). Their past reports are kept and can still be found.");
    ImGui::SameLine();
    ImGui::BeginDisabled(!chosen || adminBusy || !MayDeletePupils());
    // Only marks the pupil: the popup further down opens because `deleteId` is no longer 0.
    if (ImGui::Button("Delete", ImVec2(frame.unit, 0)))
        form.deleteId = form.chosenId;
    uimap::AddLastItem("Delete");
    ImGui::EndDisabled();
    ui::SetItemTooltip("Deletes the pupil and every report written for them, in every report set. Remove is usually better.");
    ImGui::SameLine();
    ImGui::BeginDisabled(!mayAdd);
    if (ImGui::Button("Import...", ImVec2(frame.unit, 0)))
        OpenPupilImport();
    uimap::AddLastItem("Import...");
    ImGui::EndDisabled();
    ui::SetItemTooltip("Pupils from a list of names, a CSV or a CTF file.");
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%d pupil%s", int(rows.size()), rows.size() == 1 ? "" : "s");
    uimap::AddLastItem("count");
    frame.bar.AlignRight();
    // Save also needs the right to add (a new pupil) or change (a chosen one) pupils.
    const bool mayWrite = form.adding ? mayAdd : mayChange;
    ImGui::BeginDisabled(adminBusy || !(chosen || form.adding) || !formReads || !mayWrite);
    if (ImGui::Button("Save", ImVec2(frame.unit, 0)))
        SavePupil();
    uimap::AddLastItem("Save");
    ImGui::EndDisabled();
    // Explains a greyed Save. ImGui reports no hover on a disabled item without this flag, and the
    // test must come before the next button is drawn, as it asks about the last item.
    if (!DateOfBirthReads(pupil.dob) && (chosen || form.adding) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("The date of birth should be YYYY-MM-DD.");
    ImGui::SameLine();
    if (ImGui::Button("Close", ImVec2(frame.unit, 0)))
        form.window = kAdminNone;
    uimap::AddLastItem("Close");

    // The delete confirmation.
    if (BeginAdminDeletePopup("Delete pupil?", form.deleteId != 0)) {
        bool close = false;
        ImGui::Text("Really delete %s?", PupilName(pupil).c_str());
        ImGui::TextColored(kWarning, "Every report written for them, in every report set (past ones too), is deleted with them.\n"
                                     "It can't be undone.");
        ImGui::TextUnformatted("Remove is usually better: it takes them out of their class (no class), and their past reports\n"
                               "are kept and can still be found.");
        // All the buttons share the width of the longest label with its padding, but are never
        // narrower than the foot's.
        const float width = std::max(frame.unit, ImGui::CalcTextSize("Delete them and their reports").x
                + 2 * ImGui::GetStyle().FramePadding.x);
        // Offered only to a pupil who has a class, as RemovePupil does nothing for the others.
        if (pupil.form != 0) {
            if (ImGui::Button("Remove instead", ImVec2(width, 0))) {
                RemovePupil();
                close = true;
            }
            uimap::AddLastItem("Remove instead");
            ImGui::SameLine();
        }
        if (ImGui::Button("Delete them and their reports", ImVec2(width, 0))) {
            DeletePupil();
            close = true;
        }
        uimap::AddLastItem("Delete them and their reports");
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(width, 0)) || ui::IsKeyPressed(ui::Key::Escape, false))
            close = true;
        uimap::AddLastItem("popup/Cancel");
        // Every way out resets `deleteId`, or the popup would be asked for again on the next
        // frame. The second test closes it when the id has already gone, as DeletePupil leaves it.
        if (close || form.deleteId == 0) {
            form.deleteId = 0;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::End();
}

}
