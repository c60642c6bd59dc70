// The pupil dialog: adding a pupil to the open class, or changing a pupil's details, from the
// writing screen. pupil.add and pupil.edit set the mode and the short form's record; the main
// window calls DrawPupilDialog every frame.
//
//   DrawPupilDialog()
//   | mode 0                       nothing (a popup still open from before is closed)
//   | opening frame                OpenPopup("...###pupildlg"), StartPupilDialog() fills the
//   |                              server form from the school's pupils table
//   | signed in to a school        DrawFullForm(): the school's pupil form, "Add"/"Save" sends
//   |                              it through SendPupilForm -> AdminWrite("uploadstudent",
//   |                              then "getstudents"); the dialog waits for the reply and
//   |                              closes only when it is ok, keeping what was typed otherwise
//   | the demonstration school     DrawShortForm(): names, gender and UPN; "Add"/"Save"
//   |                              changes the open class in memory as one undo step
//
// Working offline from a real school, the full form is shown but can't be saved: a pupil made
// only on this computer would have no record on the school server, and its sections could
// never be saved there.

#include "writing/pupil_dialog.h"

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "school/writers.h"
#include "text/markup.h"
#include "text/markup_context.h"
#include "tutorial/uimap.h"
#include "writing/picture_upload.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <string>
#include <utility>

namespace qm {

namespace {

constexpr const char* kDialogId = "###pupildlg";
constexpr const char* kSampleText = "[He/She] said [he/she] would bring [his/her] book.";
const ImVec4 kRed(0.85f, 0.2f, 0.2f, 1.0f);

// The name a pupil is called by, then the surname.
std::string CalledName(const std::string& knownAs, const std::string& forename, const std::string& surname)
{
    return (knownAs.empty() ? forename : knownAs) + " " + surname;
}

// A file's name without its folder and extension.
std::string FileStem(const std::string& path)
{
    // Paths are UTF-8 bytes here, as the system keeps them.
    return std::filesystem::path(path).stem().string();
}

// The label of one row, then its control from `labelWidth` on, filling the width.
void RowLabel(const char* text, float labelWidth)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::SameLine(labelWidth);
    ImGui::SetNextItemWidth(-FLT_MIN);
}

void Tip(const char* text)
{
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

// A button that may be faded: it still shows its tooltip, but can't be pressed.
bool DialogButton(const char* label, float width, bool enabled)
{
    if (!enabled)
        ImGui::BeginDisabled();
    const bool pressed = ImGui::Button(label, ImVec2(width, 0));
    if (!enabled)
        ImGui::EndDisabled();
    uimap::AddLastItem(label);
    return pressed && enabled;
}

bool EnterPressed()
{
    return ui::IsKeyPressed(ui::Key::Enter, false) || ui::IsKeyPressed(ui::Key::KeypadEnter, false);
}

}

// [SECTION] The dialog's frame

void App::DrawPupilDialog()
{
    const bool popupOpen = ImGui::IsPopupOpen(kDialogId);
    if (pupilDialogMode == 0) {
        // Closed from outside the popup (a reply that came): close the popup with it, so that
        // the next opening starts afresh.
        if (popupOpen && ImGui::BeginPopupModal(kDialogId)) {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return;
    }
    const bool adding = pupilDialogMode == 1;
    const char* title = adding ? "Add pupil###pupildlg" : "Pupil details###pupildlg";
    const float scale = host ? host->DpiScale() : 1.0f;
    const bool fullForm = signedInToSchool;
    const bool opening = !popupOpen;
    if (opening) {
        ImGui::OpenPopup(title);
        if (fullForm)
            StartPupilDialog();
        ++pupilDialog.opening;
        pupilDialog.sending = false;
        pupilDialog.error.clear();
    }

    // As wide as its form, as high as its contents, centred when it opens.
    const float width = (fullForm ? 640.0f : 440.0f) * scale;
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, FLT_MAX));
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    bool open = true;
    if (!ImGui::BeginPopupModal(title, &open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        // The close button, or the popup closed by the library.
        pupilDialogMode = 0;
        return;
    }
    if (fullForm)
        DrawFullPupilForm(opening);
    else
        DrawShortPupilForm(opening);
    if (pupilDialogMode == 0)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void App::StartPupilDialog()
{
    legacy::Student& form = pupilDialog.serverForm;
    form = legacy::Student {};
    if (pupilDialogMode == 2) {
        for (const legacy::Student& student : schoolRecord.students) {
            if (student.id == pupilDialogPupil.id) {
                form = student;
                break;
            }
        }
    } else {
        // A new pupil joins the open class, or the teacher's own when all classes are open.
        if (openClass.classId >= 1)
            form.form = openClass.classId;
        else if (openClass.classId == -1)
            form.form = currentUser.form;
        else
            form.form = 0;
        form.copies = 1;
    }
    // The server sends the date of birth with a time after it.
    if (form.dob.size() > 10)
        form.dob.resize(10);
    pupilDialog.noClassQuestion = false;
}

// [SECTION] The full form (signed in to a school)

void App::DrawFullPupilForm(bool opening)
{
    (void)opening;
    const bool adding = pupilDialogMode == 1;
    const float scale = host ? host->DpiScale() : 1.0f;
    legacy::Student& form = pupilDialog.serverForm;

    // A picture file dropped on the dialog becomes the pupil's portrait.
    std::string dropped;
    if (TakeDroppedFile(*this, dropped))
        SendPortrait(dropped);

    const bool maySave = DrawPupilForm(form, 120 * scale, adding);

    // How the pronouns read for this pupil.
    if (!form.forename.empty() || !form.knownAs.empty()) {
        Pupil sample;
        sample.forename = form.forename;
        sample.knownAs = form.knownAs;
        sample.gender = form.gender;
        MarkupContext context = MakeMarkupContext(openClass, school, -1, currentSection, settings.surname_first);
        context.pupil = &sample;
        const std::string reads = markup::ExpandText(kSampleText, context);
        ImGui::TextDisabled("Reads: %s", reads.c_str());
    }

    // What became of the last send, or why nothing can be sent now.
    const char* offlineText = adding ? "You can't add pupils while working offline: go online first."
                                     : "You can't change pupils' details while working offline: go online first.";
    if (pupilDialog.sending)
        ImGui::TextDisabled("Saving...");
    else if (!pupilDialog.error.empty())
        ImGui::TextColored(kRed, "%s", pupilDialog.error.c_str());
    else if (offline)
        ImGui::TextColored(kRed, "%s", offlineText);

    ImGui::Separator();
    const bool allowed = CanChangePupils(adding ? 1 : 2);
    const bool classMissing = !IsAdministrator() && form.form <= 0;
    const float buttonWidth = 100 * scale;
    const bool enabled = maySave && allowed && !classMissing && !pupilDialog.sending;
    const bool pressed = DialogButton(adding ? "Add" : "Save", buttonWidth, enabled);
    if (offline)
        Tip(offlineText);
    else if (!allowed)
        Tip(adding ? "You may not add pupils: ask the administrator."
                   : "You may not change pupils' details: ask the administrator.");
    else if (classMissing)
        Tip("Choose their class.");
    if (pressed) {
        FlushTyping();
        if (form.form > 0)
            SendPupilForm();
        else
            pupilDialog.noClassQuestion = true; // only administrators get here
    }
    ImGui::SameLine();
    const bool questionOpen = ImGui::IsPopupOpen("No class?");
    const bool cancelled = ImGui::Button("Cancel", ImVec2(buttonWidth, 0));
    if (cancelled || (!questionOpen && ui::IsKeyPressed(ui::Key::Escape, false)))
        pupilDialogMode = 0;

    // A pupil with no class is taken as one who has left: an administrator is asked first.
    if (pupilDialog.noClassQuestion) {
        pupilDialog.noClassQuestion = false;
        ImGui::OpenPopup("No class?");
    }
    if (ImGui::BeginPopupModal("No class?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("With no class, they're taken as no longer at the school (their reports are kept). Carry on?");
        const bool yes = ImGui::Button("Yes", ImVec2(buttonWidth, 0));
        ImGui::SameLine();
        const bool no = ImGui::Button("No", ImVec2(buttonWidth, 0));
        if (yes)
            SendPupilForm();
        if (yes || no)
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

void App::SendPortrait(const std::string& path)
{
    if (offline) {
        ShowStatus("Portraits are kept at the school: go online to add one.");
        return;
    }
    const legacy::Student& form = pupilDialog.serverForm;
    const std::string name = "Portrait - " + form.forename + " " + form.surname + " - " + FileStem(path);
    ShowStatus("Sending the portrait...");
    // The portrait goes into the form it was dropped on: not into a form opened since.
    const std::uint64_t opening = pupilDialog.opening;
    UploadPictureFile(*this, path, PictureKind::Portrait, name, [this, opening](std::int32_t id, const std::string& error) {
        if (id == 0) {
            ShowStatus("The portrait wasn't added: " + error + ".");
            return;
        }
        if (pupilDialogMode != 0 && pupilDialog.opening == opening)
            pupilDialog.serverForm.image = id;
        ShowStatus("The portrait is in: Save to keep it.");
    });
}

void App::SendPupilForm()
{
    legacy::Student student = pupilDialog.serverForm;
    // One name stands for the other when only one is given.
    if (student.knownAs.empty())
        student.knownAs = student.forename;
    if (student.forename.empty())
        student.forename = student.knownAs;
    const bool adding = pupilDialogMode == 1;
    if (adding)
        student.id = 0;
    legacy::Request request = NewRequest();
    legacy::WriteStudent(request, student);
    const std::string name = CalledName(student.knownAs, student.forename, student.surname);

    // The dialog, and what was typed in it, stays until the school server has the pupil.
    pupilDialog.sending = true;
    pupilDialog.error.clear();
    const std::uint64_t opening = pupilDialog.opening;
    AdminWrite("uploadstudent", request, { "getstudents" },
        [this, adding, name, opening](bool ok, const std::string& message) {
            const bool stillOpen = pupilDialogMode != 0 && pupilDialog.opening == opening;
            if (stillOpen)
                pupilDialog.sending = false;
            if (!ok) {
                ShowStatus("It wasn't saved: " + message);
                if (stillOpen)
                    pupilDialog.error = "It wasn't saved: " + message;
                return;
            }
            ShowStatus((adding ? "Added " : "Saved ") + name + ".");
            if (stillOpen)
                pupilDialogMode = 0;
        });
}

// [SECTION] The short form (the demonstration school)

void App::DrawShortPupilForm(bool opening)
{
    const bool adding = pupilDialogMode == 1;
    const float scale = host ? host->DpiScale() : 1.0f;
    const float labelWidth = 120 * scale;
    Pupil& pupil = pupilDialogPupil;

    std::string dropped;
    if (TakeDroppedFile(*this, dropped))
        ShowStatus("Portraits are kept at the school: sign in to add one.");

    if (opening)
        ImGui::SetKeyboardFocusHere();
    RowLabel("Forename", labelWidth);
    (void)InputString("##fore", pupil.forename);
    uimap::AddLastItem("Forename");
    Tip("The pupil's legal forename.");
    RowLabel("Known as", labelWidth);
    (void)InputString("##known", pupil.knownAs);
    uimap::AddLastItem("Known as");
    Tip("The name used in reports, if different (\"Alex\" for Alexander). Leave empty to use the forename.");
    RowLabel("Surname", labelWidth);
    (void)InputString("##sur", pupil.surname);
    uimap::AddLastItem("Surname");
    RowLabel("Gender", labelWidth);
    const char* genders[] = { "Boy (he)", "Girl (she)", "They" };
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            ImGui::SameLine();
        if (ImGui::RadioButton(genders[i], pupil.gender == i))
            pupil.gender = i;
    }
    RowLabel("UPN", labelWidth);
    (void)InputString("##upn", pupil.upn);
    uimap::AddLastItem("UPN");
    Tip("Unique pupil number (optional).");

    // The portrait: its name when the school's records give one.
    RowLabel("Portrait", labelWidth);
    std::string portrait = "(none)";
    if (!adding) {
        for (const legacy::Student& student : schoolRecord.students) {
            if (student.id != pupil.id || student.image == 0)
                continue;
            for (const legacy::Image& image : schoolRecord.images) {
                if (image.id == student.image)
                    portrait = image.name;
            }
            break;
        }
    }
    ImGui::TextUnformatted(portrait.c_str());
    ImGui::SameLine();
    ImGui::TextDisabled("(sign in to the school to add one)");

    if (!pupil.forename.empty()) {
        MarkupContext context = MakeMarkupContext(openClass, school, -1, currentSection, settings.surname_first);
        context.pupil = &pupil;
        const std::string reads = markup::ExpandText(kSampleText, context);
        ImGui::TextDisabled("Reads: %s", reads.c_str());
    }

    ImGui::Separator();
    const float buttonWidth = 100 * scale;
    const bool enabled = !pupil.forename.empty() && !pupil.surname.empty();
    bool pressed = DialogButton(adding ? "Add" : "Save", buttonWidth, enabled);
    if (enabled && EnterPressed())
        pressed = true;
    ImGui::SameLine();
    bool cancelled = ImGui::Button("Cancel", ImVec2(buttonWidth, 0));
    cancelled = cancelled || ui::IsKeyPressed(ui::Key::Escape, false);
    if (pressed) {
        FlushTyping();
        if (adding)
            AddShortFormPupil(pupil);
        else
            ChangeShortFormPupil(pupil);
        pupilDialogMode = 0;
        return;
    }
    if (cancelled)
        pupilDialogMode = 0;
}

void App::AddShortFormPupil(Pupil pupil)
{
    if (pupil.className.empty())
        pupil.className = openClass.className;
    if (pupil.layoutName.empty())
        pupil.layoutName = openClass.layout.name;
    PupilReport report;
    report.sections.resize(openClass.layout.sections.size());
    report.layoutIndex = -1;

    // Appends the pupil and its report, keeping BatchScribe's choice one entry a pupil.
    auto append = [this](const Pupil& added, const PupilReport& addedReport) {
        if (openClass.pupils.size() != openClass.reports.size())
            return -1; // a class whose two lists differ is never added to
        const int index = openClass.PupilCount();
        batchChosen.resize(size_t(index), 0);
        openClass.pupils.push_back(added);
        openClass.reports.push_back(addedReport);
        batchChosen.push_back(0);
        return index;
    };
    const int index = append(pupil, report);
    if (index < 0)
        return;
    undo.Record("Add pupil",
        [this, index] { RemovePupilAt(index); },
        [append, pupil, report] { (void)append(pupil, report); },
        {});
    SelectPupil(index);
    ShowStatus("Added " + CalledName(pupil.knownAs, pupil.forename, pupil.surname) + ".");
}

void App::ChangeShortFormPupil(const Pupil& pupil)
{
    const int index = currentPupil;
    if (index < 0 || index >= openClass.PupilCount())
        return;
    Pupil old = openClass.pupils[size_t(index)];
    openClass.pupils[size_t(index)] = pupil;
    auto put = [this, index](const Pupil& record) {
        if (index < openClass.PupilCount())
            openClass.pupils[size_t(index)] = record;
    };
    undo.Record("Pupil details", [put, old] { put(old); }, [put, pupil] { put(pupil); }, {});
}

// [SECTION] Taking a pupil out of the open class

void App::RemovePupilAt(int index)
{
    if (index < 0 || index >= openClass.PupilCount())
        return;
    // Typing pending in a section is committed while its pupil is still where it was.
    EndSectionEdit();
    openClass.pupils.erase(openClass.pupils.begin() + index);
    if (size_t(index) < openClass.reports.size())
        openClass.reports.erase(openClass.reports.begin() + index);
    if (size_t(index) < batchChosen.size())
        batchChosen.erase(batchChosen.begin() + index);
    const int count = openClass.PupilCount();
    if (currentPupil >= count)
        currentPupil = std::max(count - 1, 0);
    // The pupils chosen in the pupils pane: this one goes, and those after it move down with
    // their records.
    selectedPupils.erase(std::remove(selectedPupils.begin(), selectedPupils.end(), index), selectedPupils.end());
    for (int& chosen : selectedPupils) {
        if (chosen > index)
            --chosen;
    }
    if (lastClickedPupil >= count)
        lastClickedPupil = -1;
}

}
