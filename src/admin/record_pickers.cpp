/*
 * Turns the tables of the school record into combo boxes that change an id held by the caller.
 * Each public picker builds its list of choices afresh from the App's tables whenever it is
 * called, then hands it to the shared Picker, which draws the combo and writes the id only when a
 * different item is clicked. The text of the closed combo is looked up in the full list, while the
 * open list leaves out hidden records other than the chosen one. No state is kept here between
 * calls.
 */
#include "admin/record_pickers.h"

#include "app/app.h"
#include "app/imgui_compat.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace qm {

std::string PickerPreview(const std::vector<PickerChoice>& choices, std::int32_t id, const char* noneText)
{
    for (const PickerChoice& choice : choices) {
        // The test for 0 keeps 0 meaning none, even if a record carried that id. Of two records
        // with one id the first gives the text.
        if (id != 0 && choice.id == id)
            return choice.hidden ? choice.name + " (hidden)" : choice.name;
    }
    return noneText;
}

std::vector<PickerChoice> OfferedChoices(const std::vector<PickerChoice>& choices, std::int32_t id)
{
    std::vector<PickerChoice> offered;
    for (const PickerChoice& choice : choices) {
        // A hidden record is offered only while it is the chosen one.
        if (!choice.hidden || choice.id == id)
            offered.push_back(choice);
    }
    return offered;
}

std::vector<PickerChoice> PictureChoices(const App& app, int kind)
{
    std::vector<PickerChoice> choices;
    for (const legacy::Image& image : app.schoolRecord.images) {
        // Pictures have no hidden mark, so each goes in as not hidden and OfferedChoices keeps
        // them all.
        if (kind < 0 || image.imageType == kind)
            choices.push_back({ image.id, image.name, false });
    }
    return choices;
}

std::vector<PickerChoice> ClassChoices(const App& app)
{
    std::vector<PickerChoice> choices;
    for (const legacy::Form& form : app.schoolRecord.forms)
        choices.push_back({ form.id, form.name, form.hidden });
    return choices;
}

std::vector<PickerChoice> LayoutChoices(const App& app)
{
    std::vector<PickerChoice> choices;
    for (const legacy::Profile& profile : app.schoolRecord.profiles)
        choices.push_back({ profile.id, profile.name, profile.hidden });
    return choices;
}

std::vector<PickerChoice> UserChoices(const App& app)
{
    std::vector<PickerChoice> choices;
    for (const legacy::User& user : app.schoolRecord.users)
        choices.push_back({ user.id, user.fullName.empty() ? user.login : user.fullName, false });
    return choices;
}

namespace {

// Returns true only in the frame in which `*id` changes, so a caller can act on it at once.
bool Picker(const char* label, std::int32_t* id, const char* noneText, const std::vector<PickerChoice>& choices)
{
    const std::string preview = PickerPreview(choices, *id, noneText);
    bool changed = false;
    // EndCombo may be called only when BeginCombo returned true, so a closed combo leaves here.
    if (!ImGui::BeginCombo(label, preview.c_str()))
        return false;
    // Selectable is true on any click. The second test makes a click on the item already chosen no
    // change.
    if (ImGui::Selectable(noneText, *id == 0) && *id != 0) {
        *id = 0;
        changed = true;
    }
    // The list is made once, before the loop, so writing `*id` inside it doesn't alter what is
    // being walked.
    for (const PickerChoice& choice : OfferedChoices(choices, *id)) {
        // ImGui shows the text before "##" but makes the item's identity from the whole label: two
        // classes named "5A" with ids 3 and 8 both read "5A" and still answer clicks separately.
        std::string item = choice.name + "##" + std::to_string(choice.id);
        if (ImGui::Selectable(item.c_str(), choice.id == *id) && choice.id != *id) {
            *id = choice.id;
            changed = true;
        }
    }
    ImGui::EndCombo();
    return changed;
}

}

bool PicturePicker(const App& app, const char* label, std::int32_t* pictureId, int kind)
{
    // The result is held until the tooltip is set, which has to come after the combo it belongs
    // to.
    bool changed = Picker(label, pictureId, "(none)", PictureChoices(app, kind));
    ui::SetItemTooltip("Pictures are added to the school in Admin > Pictures.");
    return changed;
}

bool ClassPicker(const App& app, const char* label, std::int32_t* classId, const char* noneText)
{
    return Picker(label, classId, noneText, ClassChoices(app));
}

bool LayoutPicker(const App& app, const char* label, std::int32_t* layoutId, const char* noneText)
{
    return Picker(label, layoutId, noneText, LayoutChoices(app));
}

bool UserPicker(const App& app, const char* label, std::int32_t* userId)
{
    return Picker(label, userId, "(none)", UserChoices(app));
}

}
