#include "admin/record_pickers.h"

#include "app/app.h"
#include "app/imgui_compat.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace qm {

namespace {

// One record as a picker offers it.
struct Choice {
    std::int32_t id = 0;
    std::string name;
    bool hidden = false;
};

bool Picker(const char* label, std::int32_t* id, const char* noneText, const std::vector<Choice>& choices)
{
    std::string preview = noneText;
    for (const Choice& choice : choices) {
        if (*id != 0 && choice.id == *id) {
            preview = choice.hidden ? choice.name + " (hidden)" : choice.name;
            break;
        }
    }
    bool changed = false;
    if (!ImGui::BeginCombo(label, preview.c_str()))
        return false;
    if (ImGui::Selectable(noneText, *id == 0) && *id != 0) {
        *id = 0;
        changed = true;
    }
    for (const Choice& choice : choices) {
        // A hidden record is offered only while it is the chosen one.
        if (choice.hidden && choice.id != *id)
            continue;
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
    std::vector<Choice> choices;
    for (const legacy::Image& image : app.schoolRecord.images) {
        if (kind < 0 || image.imageType == kind)
            choices.push_back({ image.id, image.name, false });
    }
    bool changed = Picker(label, pictureId, "(none)", choices);
    ui::SetItemTooltip("Pictures are added to the school in Admin > Pictures.");
    return changed;
}

bool ClassPicker(const App& app, const char* label, std::int32_t* classId, const char* noneText)
{
    std::vector<Choice> choices;
    for (const legacy::Form& form : app.schoolRecord.forms)
        choices.push_back({ form.id, form.name, form.hidden });
    return Picker(label, classId, noneText, choices);
}

bool LayoutPicker(const App& app, const char* label, std::int32_t* layoutId, const char* noneText)
{
    std::vector<Choice> choices;
    for (const legacy::Profile& profile : app.schoolRecord.profiles)
        choices.push_back({ profile.id, profile.name, profile.hidden });
    return Picker(label, layoutId, noneText, choices);
}

}
