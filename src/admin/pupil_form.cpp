// The school's pupil record form (qm::App::DrawPupilForm): the details of one pupil record,
// edited in place, beside the pupil's portrait. The All pupils window and the writing screen's
// pupil dialog both draw it around a record of their own; nothing is sent from here.
//
//   table "##studentform"
//   | "##details"   label, then the control filling the rest of the line, for each detail
//   | "##portrait"  the portrait scaled into a 115 x 141 box, or "No portrait"
//   then, for a date of birth it can't read, the red line under the table

#include "admin/people_rules.h"
#include "admin/record_pickers.h"
#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "import/pupil_values.h"
#include "tutorial/uimap.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <string>

namespace qm {

namespace {

const ImVec4 kRed(0.85f, 0.2f, 0.2f, 1.0f);

void UpperFirst(std::string& text)
{
    if (!text.empty())
        text[0] = char(std::toupper((unsigned char)text[0]));
}

// The label of one detail, then its control filling the rest of the line.
void Label(const char* text, float labelWidth)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::SameLine(labelWidth);
    ImGui::SetNextItemWidth(-FLT_MIN);
}

void Tip(const char* text)
{
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", text);
}

}

bool App::DrawPupilForm(legacy::Student& student, float labelWidth, bool adding)
{
    const float scale = host ? host->DpiScale() : 1.0f;
    if (ImGui::BeginTable("##studentform", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("##details", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("##portrait", ImGuiTableColumnFlags_WidthFixed, 119 * scale);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);

        // Texts: names are given a capital when their edit ends.
        Label("UPN", labelWidth);
        (void)InputString("##upn", student.upn);
        uimap::AddLastItem("UPN");
        Tip("The unique pupil number (optional).");
        Label("Forename", labelWidth);
        (void)InputString("##fore", student.forename);
        uimap::AddLastItem("Forename");
        // A new pupil's pronouns are guessed from the legal forename when it is first
        // entered (an edit that began with the box empty), and only when the built-in
        // forenames know it; a choice made afterwards, or a name changed later, stands.
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID beganEmpty = ImGui::GetID("##fore_began_empty");
        if (ImGui::IsItemActivated())
            storage->SetBool(beganEmpty, student.forename.empty());
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            if (adding && storage->GetBool(beganEmpty) && !student.forename.empty()) {
                const int guess = import::GuessPronouns(student.forename);
                if (guess != -1)
                    student.gender = guess;
            }
            UpperFirst(student.forename);
        }
        Tip("The pupil's legal forename.");
        Label("Known as", labelWidth);
        (void)InputString("##known", student.knownAs);
        uimap::AddLastItem("Known as");
        if (ImGui::IsItemDeactivatedAfterEdit())
            UpperFirst(student.knownAs);
        Tip("The name used in reports, if different (\"Alex\" for Alexander). Empty: the forename.");
        Label("Surname", labelWidth);
        (void)InputString("##sur", student.surname);
        uimap::AddLastItem("Surname");
        if (ImGui::IsItemDeactivatedAfterEdit())
            UpperFirst(student.surname);

        // A date typed the way people write it becomes YYYY-MM-DD; one that doesn't read
        // stays as typed, and the line under the form says so.
        Label("Date of birth", labelWidth);
        (void)InputString("##dob", student.dob);
        uimap::AddLastItem("Date of birth");
        if (ImGui::IsItemDeactivatedAfterEdit() && !student.dob.empty()) {
            std::string date = import::ParseDate(student.dob);
            if (!date.empty())
                student.dob = date;
        }
        Tip("21/03/2018 or 2018-03-21. Empty if it isn't known.");

        Label("Pronouns", labelWidth);
        const char* pronouns[] = { "He", "She", "They" };
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                ImGui::SameLine();
            if (ImGui::RadioButton(pronouns[i], student.gender == i))
                student.gender = i;
        }

        Label("Class", labelWidth);
        (void)ClassPicker(*this, "##class", &student.form, "(no class)");
        Tip("The class they're in now. No class: a pupil who has left (their reports are kept).");

        Label("Copies", labelWidth);
        int copies = student.copies;
        if (ImGui::InputInt("##copies", &copies, 1, 100))
            student.copies = std::clamp(copies, 0, 99);
        Tip("How many copies of their report are printed (more for parents living apart).");

        Label("Layout", labelWidth);
        (void)LayoutPicker(*this, "##layout", &student.profile, "Use the class's");
        Tip("A layout for this pupil instead of the class's (for example, a different key stage).");

        Label("Year", labelWidth);
        const int year = std::clamp(int(student.year), 0, 17);
        if (ImGui::BeginCombo("##year", PupilYearName(year).c_str())) {
            for (int i = 0; i <= 17; ++i) {
                if (ImGui::Selectable(PupilYearName(i).c_str(), i == year))
                    student.year = i;
            }
            ImGui::EndCombo();
        }
        Tip("Their year group, when it isn't their class's (a mixed-age class).");

        Label("Email", labelWidth);
        (void)InputString("##email", student.email);
        uimap::AddLastItem("Email");
        Tip("Where their report is emailed (a parent's address; several separated by commas).");

        Label("Portrait", labelWidth);
        (void)PicturePicker(*this, "##portrait", &student.image, 3);
        Tip("Their photo, from the school's pictures (or drag a picture onto this window).");

        // The portrait, fitted into its box without changing its proportions.
        ImGui::TableSetColumnIndex(1);
        const ImVec2 box(115 * scale, 141 * scale);
        const ImVec2 corner = ImGui::GetCursorScreenPos();
        ImDrawList* drawList = ImGui::GetWindowDrawList();
        bool drawn = false;
        if (student.image != 0) {
            WantImage(student.image);
            auto found = pictureCache.find(student.image);
            if (found != pictureCache.end() && found->second.state == 1 && found->second.image && host) {
                CachedPicture& entry = found->second;
                const render::Image& image = *entry.image;
                if (!entry.texture && image.width > 0 && image.height > 0)
                    entry.texture = host->CreateTexture(image.rgba.data(), image.width, image.height);
                if (entry.texture) {
                    const float fit = std::min(box.x / float(image.width), box.y / float(image.height));
                    const ImVec2 size(float(image.width) * fit, float(image.height) * fit);
                    const ImVec2 at(corner.x + (box.x - size.x) / 2, corner.y + (box.y - size.y) / 2);
                    drawList->AddImage(entry.texture, at, ImVec2(at.x + size.x, at.y + size.y));
                    drawn = true;
                }
            }
        }
        if (!drawn) {
            const char* none = "No portrait";
            const ImVec2 text = ImGui::CalcTextSize(none);
            drawList->AddText(ImVec2(corner.x + (box.x - text.x) / 2, corner.y + (box.y - text.y) / 2),
                ImGui::GetColorU32(ImGuiCol_TextDisabled), none);
        }
        drawList->AddRect(corner, ImVec2(corner.x + box.x, corner.y + box.y), IM_COL32(200, 200, 200, 255));
        ImGui::Dummy(box);
        ImGui::EndTable();
    }

    const bool dateReads = DateOfBirthReads(student.dob);
    if (!dateReads)
        ImGui::TextColored(kRed, "The date of birth isn't a date it can read.");
    return !student.forename.empty() && !student.surname.empty() && dateReads;
}

}
