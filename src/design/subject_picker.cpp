// The subject picker of the layout windows and the names that labels give subjects. Both read
// the school's subject list as loaded (App::schoolRecord); a layout may name a subject the
// school no longer has, and keeps its id until another is chosen.

#include "app/app.h"
#include "design/edit_fields.h"
#include "tutorial/uimap.h"

#include <imgui.h>

#include <string>

namespace qm {

std::string App::SubjectLabel(std::int32_t id) const
{
    if (id == 0)
        return "(no subject)";
    for (const legacy::Subject& subject : schoolRecord.subjects) {
        if (subject.id == id)
            return subject.name;
    }
    return "(missing subject " + std::to_string(id) + ")";
}

bool App::SubjectPicker(std::int32_t& id)
{
    bool changed = false;
    const std::string current = SubjectLabel(id);
    if (ImGui::BeginCombo("##subject", current.c_str(), ImGuiComboFlags_HeightLarge)) {
        for (const SubjectChoice& choice : SubjectChoices(schoolRecord.subjects)) {
            // The id keeps entries of the same text apart.
            const std::string label = choice.text + "##" + std::to_string(choice.id);
            const bool selected = choice.id == id;
            if (ImGui::Selectable(label.c_str(), selected)) {
                id = choice.id;
                changed = true;
            }
            if (selected && ImGui::IsWindowAppearing())
                ImGui::SetItemDefaultFocus();
            uimap::AddLastItem("Subject/" + choice.text);
        }
        ImGui::EndCombo();
    }
    uimap::AddLastItem("Subject");
    return changed;
}

}
