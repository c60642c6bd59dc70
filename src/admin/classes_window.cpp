// The administrator's Classes window: the school's classes with their year and pupils, and a
// class's name, year, three layouts, next year's class, photo and other names; adding,
// hiding and deleting classes ("uploadform", "deleteform", then "getforms" read again).
//
//   "Classes###adm_classes"
//   | dropped file -> the chosen class's photo, its id into the form ("Save to keep it")
//   | banner
//   | "##list": table Class | Year | Pupils   | "##form": the class's rows, its teacher line
//   | message line; "Add", "Hide"/"Unhide", "Delete", "Show hidden" ... "Save", "Close"
//   | popup "Delete class?": never a class with pupils; "Hide it", "Delete", "Cancel"

#include "admin/admin_form.h"
#include "admin/admin_frame.h"
#include "admin/record_pickers.h"
#include "admin/school_structure.h"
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

#include <cfloat>
#include <filesystem>
#include <string>

namespace qm {

// Sends the class in the form, whether new or edited, as one "uploadform" request, then points the
// window at the stored copy once the classes have been read again. A new class has no id here
// until that reading, which is why the reply finds it by name. DrawClassesAdmin keeps Save
// disabled for an empty name, so the search has something to go on.
void App::SaveClass()
{
    // A copy, held by the reply as well: the fields can be edited while the request is out, and
    // the search must use the name that was sent.
    const legacy::Form sent = adminForm.form;
    legacy::Request request = NewRequest();
    legacy::WriteForm(request, sent);
    const std::uint64_t opening = adminForm.opening;
    AdminWrite("uploadform", request, { "getforms" }, [this, opening, sent](bool saved, const std::string&) {
        // The opening number is compared because the reply may come after the window was closed
        // and opened again; a late one must not replace what the form holds by then.
        if (!saved || adminForm.opening != opening)
            return;
        // The server's copy, found by the name saved: of two classes of one name, the later.
        if (const legacy::Form* form = LastNamedRecord(schoolRecord.forms, sent.name); form && form->id != 0) {
            // These three change together. The list highlights by chosenId, Save sends the form's
            // record, and while adding stayed true the new class would still be treated as
            // unsaved, with "Hide" and "Delete" disabled.
            adminForm.chosenId = form->id;
            adminForm.form = *form;
            adminForm.adding = false;
        }
        if (adminMessage.empty())
            adminMessage = "Saved.";
    });
}

// Hiding is an ordinary save of the class with its hidden flag changed. The whole record is sent
// as the form holds it, so edits not yet saved go with the flag. It works on the form's class and
// not on an id, so the class must be the chosen one.
void App::HideClass(bool hidden)
{
    // The flag is changed on a copy: the form keeps the old value, and the button its old label,
    // until the server has accepted the write.
    legacy::Form sent = adminForm.form;
    sent.hidden = hidden;
    legacy::Request request = NewRequest();
    legacy::WriteForm(request, sent);
    const std::uint64_t opening = adminForm.opening;
    AdminWrite("uploadform", request, { "getforms" }, [this, opening, sent](bool saved, const std::string&) {
        // Only the flag is taken over, not the whole record, so whatever was typed while the
        // request was out stays. If another class was chosen meanwhile, its form is left alone.
        if (saved && adminForm.opening == opening && adminForm.chosenId == sent.id)
            adminForm.form.hidden = sent.hidden;
    });
}

// Deletes the class whose id the "Delete" button put in deleteId, not whichever is in the form.
void App::DeleteClass()
{
    // The id is taken and cleared before any check, so every way out of here leaves no deletion
    // pending and the popup's condition false.
    const std::int32_t id = adminForm.deleteId;
    adminForm.deleteId = 0;
    // Pupils are moved out first: a class with pupils is only ever hidden.
    if (id == 0 || PupilsInClass(schoolRecord.students, id) > 0)
        return;
    // The request carries the id alone, under "old"; the rest of the record isn't needed to delete
    // it.
    legacy::Request request = NewRequest();
    request.AddNumber("old", id);
    const std::uint64_t opening = adminForm.opening;
    AdminWrite("deleteform", request, { "getforms" }, [this, opening, id](bool saved, const std::string&) {
        // Clearing chosenId empties the form pane, but only if the deleted class is still the
        // chosen one. Without this the form would go on offering a class that is gone, and Save
        // would send it again.
        if (saved && adminForm.opening == opening && adminForm.chosenId == id)
            adminForm.chosenId = 0;
    });
}

// Uploads a dropped picture and has its id put in the form's image field. The class itself isn't
// written here, so the photo belongs to it only after SaveClass.
void App::SendClassPhoto(const std::string& path)
{
    // A class being added has no id but does have a form to receive the photo, so only the state
    // with neither a choice nor a new class is turned away.
    if (adminForm.chosenId == 0 && !adminForm.adding) {
        adminMessage = "Choose a class first, then drop its photo on this window.";
        return;
    }
    // The picture is named after the class and the file without its folder or extension: with
    // class 3B, a file beach.jpg gives "Class photo - 3B - beach".
    const std::string name = "Class photo - " + adminForm.form.name + " - " + std::filesystem::path(path).stem().string();
    UploadDroppedPicture(*this, path, PictureKind::Portrait, name, [](AdminForm& f) -> std::int32_t& { return f.form.image; },
        "The class photo is in: Save to keep it.");
}

void App::DrawClassesAdmin()
{
    AdminForm& form = adminForm;
    if (form.window != kAdminClasses)
        return;
    // The administrator's window alone: signing out or going offline closes it.
    if (!IsAdministrator()) {
        form.window = kAdminNone;
        return;
    }
    const float scale = host ? host->DpiScale() : 1.0f;
    AdminWindowFrame frame(scale);
    if (!frame.Begin("Classes###adm_classes", form.window, 900, 520, frame.RowWidth(3, "Show hidden")))
        return;
    // A reference, not a copy: choosing a row or pressing Add further down changes what the fields
    // and buttons show in this same frame.
    legacy::Form& record = form.form;
    // Worked out before the list is drawn, so a row clicked in this frame counts as chosen from
    // the next one. A class being added is not "chosen", which keeps Hide and Delete off until it
    // has been saved.
    const bool chosen = form.chosenId != 0 && !form.adding;

    // A file dropped on the window becomes the class's photo.
    std::string dropped;
    if (TakeDroppedFile(*this, dropped))
        SendClassPhoto(dropped);

    DrawBanner("group", "Classes");

    // 1. The list.
    ImGui::BeginChild("##list", ImVec2(ImGui::GetContentRegionAvail().x * 0.45f, -frame.footer), true);
    if (ImGui::BeginTable("##classes", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY)) {
        // Keeps the heading row in view while the classes scroll beneath it.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Class", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Year", ImGuiTableColumnFlags_WidthFixed, 80 * scale);
        ImGui::TableSetupColumn("Pupils", ImGuiTableColumnFlags_WidthFixed, 50 * scale);
        ImGui::TableHeadersRow();
        for (const legacy::Form& row : schoolRecord.forms) {
            // Hidden classes are only left out of the list. One that is hidden while chosen stays
            // in the form, where it can be unhidden without ticking "Show hidden".
            if (row.hidden && !form.showHidden)
                continue;
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            if (ImGui::Selectable(ClassRow(row).c_str(), row.id == form.chosenId && !form.adding,
                    ImGuiSelectableFlags_SpanAllColumns)) {
                // The row is copied into the form, so edits leave the list untouched until the
                // classes are read again. Choosing a row drops unsaved edits, ends any adding and
                // clears the message about the previous class.
                form.chosenId = row.id;
                form.adding = false;
                form.form = row;
                adminMessage.clear();
            }
            uimap::AddLastItem("row/" + row.name);
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(ClassYearName(row.year).c_str());
            ImGui::TableSetColumnIndex(2);
            // Counted from the pupils on each frame rather than stored, so it agrees with the
            // counts that DeleteClass and the delete popup use.
            ImGui::Text("%d", PupilsInClass(schoolRecord.students, row.id));
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();

    // 2. The form.
    ImGui::SameLine();
    ImGui::BeginChild("##form", ImVec2(0, -frame.footer));
    if (chosen || form.adding) {
        ImGui::TextDisabled("%s", form.adding ? "A new class" : "Class");
        const float column = 150 * scale;
        AdminFieldLabel("Name", column);
        InputString("##name", record.name);
        uimap::AddLastItem("Name");
        AdminFieldLabel("Year", column);
        // A stored year the picker doesn't offer shows by its name until another is chosen.
        if (ImGui::BeginCombo("##year", ClassYearName(record.year).c_str())) {
            for (int year = kFirstClassYear; year <= kLastClassYear; ++year) {
                if (ImGui::Selectable(ClassYearName(year).c_str(), year == record.year))
                    record.year = year;
                uimap::AddLastItem(ClassYearName(year));
            }
            ImGui::EndCombo();
        }
        uimap::AddLastItem("Year");
        AdminFieldLabel("Summer layout", column);
        (void)LayoutPicker(*this, "##p0", &record.profile, "(none)");
        uimap::AddLastItem("Summer layout");
        AdminFieldLabel("Spring layout", column);
        (void)LayoutPicker(*this, "##p1", &record.profile1, "(the summer one)");
        uimap::AddLastItem("Spring layout");
        AdminFieldLabel("Winter layout", column);
        (void)LayoutPicker(*this, "##p2", &record.profile2, "(the summer one)");
        uimap::AddLastItem("Winter layout");
        AdminFieldLabel("Next year's class", column);
        (void)ClassPicker(*this, "##next", &record.next, "(none)");
        uimap::AddLastItem("Next year's class");
        ui::SetItemTooltip("Where the pupils go when the year moves on.");
        // The picker and a dropped file fill the same field, so whichever came last is what Save
        // sends.
        AdminFieldLabel("Class photo", column);
        (void)PicturePicker(*this, "##photo", &record.image, -1);
        uimap::AddLastItem("Class photo");
        AdminFieldLabel("Also known as", column);
        InputString("##matched", record.matched);
        uimap::AddLastItem("Also known as");
        ui::SetItemTooltip("Other names for this class, comma separated: pupils imported with one of these join it.");
        // Teachers are looked up by the class's id, which a class still being added doesn't have.
        if (chosen)
            ImGui::TextDisabled("%s", ClassTeacherLine(schoolRecord.users, record.id).c_str());
    } else {
        ImGui::TextDisabled("Choose a class, or Add one.");
    }
    ImGui::EndChild();

    // The foot.
    DrawAdminStatus(adminMessage, adminBusy);
    // Starts from a blank record, so nothing of the class chosen before, its id included, is
    // carried into the new one. Year begins at 1, and SaveClass ends the adding once the class is
    // found among those read again.
    if (ImGui::Button("Add", ImVec2(frame.unit, 0))) {
        form.adding = true;
        form.chosenId = 0;
        form.form = legacy::Form();
        form.form.year = 1;
    }
    uimap::AddLastItem("Add");
    ImGui::SameLine();
    // Read once, so the button's label, the flag it sends and the name it is recorded under agree
    // within the frame.
    const bool hidden = record.hidden;
    ImGui::BeginDisabled(!chosen || adminBusy);
    if (ImGui::Button(hidden ? "Unhide" : "Hide", ImVec2(frame.unit, 0)))
        HideClass(!hidden);
    uimap::AddLastItem(hidden ? "Unhide" : "Hide");
    ImGui::SameLine();
    // Only asks: a deleteId other than 0 is the condition for the popup below, which makes the
    // real call.
    if (ImGui::Button("Delete", ImVec2(frame.unit, 0)))
        form.deleteId = record.id;
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::Checkbox("Show hidden", &form.showHidden);
    frame.bar.AlignRight();
    // Off while another write is under way, when there is nothing to save, and for an empty name,
    // by which SaveClass couldn't find the class again.
    ImGui::BeginDisabled(adminBusy || !(chosen || form.adding) || record.name.empty());
    if (ImGui::Button("Save", ImVec2(frame.unit, 0)))
        SaveClass();
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Close", ImVec2(frame.unit, 0)))
        form.window = kAdminNone;

    // The delete confirmation.
    if (BeginAdminDeletePopup("Delete class?", form.deleteId != 0)) {
        // Counted afresh while the popup is up, so "Delete" follows the pupils as they are now.
        const int pupils = PupilsInClass(schoolRecord.students, form.deleteId);
        bool close = false;
        // The wrap width follows the font: 28 times its size, so 504 pixels for a font of 18.
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28);
        ImGui::TextWrapped("%s", DeleteClassNote(pupils).c_str());
        ImGui::PopTextWrapPos();
        if (ImGui::Button("Hide it", ImVec2(frame.unit, 0))) {
            // Hides the class in the form, which is the one whose id "Delete" copied into
            // deleteId.
            HideClass(true);
            close = true;
        }
        uimap::AddLastItem("Hide it");
        ImGui::SameLine();
        // DeleteClass makes the same test itself; here it shows that hiding is the choice for a
        // class with pupils.
        ImGui::BeginDisabled(pupils > 0);
        if (ImGui::Button("Delete", ImVec2(frame.unit, 0))) {
            DeleteClass();
            close = true;
        }
        uimap::AddLastItem("Delete");
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(frame.unit, 0)) || ui::IsKeyPressed(ui::Key::Escape, false))
            close = true;
        // "Hide it" and "Cancel" don't clear deleteId themselves. Left set, it would still meet
        // the popup's condition on the next frame.
        if (close || form.deleteId == 0) {
            form.deleteId = 0;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::End();
}

}
