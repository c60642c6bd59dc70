// The Subjects tab of a teacher record: which subjects the teacher writes in classes other
// than their own, and whether the others are greyed or hidden from them there. The Teachers
// window draws it and saves the record; this edits the record's `subjects` and `censor`.
//
// NOTE: like every right here, this decides what the program offers the teacher; the school
// server holds the sections and is the one to refuse a change the teacher may not make.

#include "admin/access_rules.h"
#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "page/section_list.h"
#include "tutorial/uimap.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qm {

namespace {

const ImVec4 kRed(0.85f, 0.2f, 0.2f, 1.0f);

// The subjects offered: every subject the school's layouts use (a name that isn't empty and
// doesn't begin with ";"), one per key, sorted by key; then the teacher's own names that no
// layout uses, in their order.
std::vector<SubjectRight> OfferedSubjects(const legacy::SchoolRecord& record, const std::vector<std::string>& own)
{
    std::vector<SubjectRight> offered;
    for (const legacy::Profile& profile : record.profiles) {
        for (const page::Part& part : legacy::ProfileEntries(profile, record.subjects)) {
            if (part.subject == 0)
                continue;
            for (const legacy::Subject& subject : record.subjects) {
                if (subject.id == part.subject && !subject.name.empty() && subject.name[0] != ';')
                    AddSubjectChoice(offered, subject.name);
            }
        }
    }
    std::sort(offered.begin(), offered.end(),
        [](const SubjectRight& a, const SubjectRight& b) { return a.key < b.key; });
    for (const std::string& name : own)
        AddSubjectChoice(offered, name);
    return offered;
}

// The label of a subject's box: the part of its name after the last ">".
std::string ShortName(const std::string& name)
{
    const size_t arrow = name.rfind('>');
    return arrow == std::string::npos ? name : name.substr(arrow + 1);
}

}

void App::DrawTeacherSubjects(legacy::User& teacher, bool privileged, float indent)
{
    if (privileged) {
        ImGui::TextWrapped("The administrator, head and deputy can write every subject.");
        uimap::AddLastItem("every subject note");
        return;
    }
    const float scale = host ? host->DpiScale() : 1.0f;
    std::vector<std::string> chosen = SplitList(teacher.subjects);
    const std::vector<SubjectRight> offered = OfferedSubjects(schoolRecord, chosen);

    // "Every subject": ticked while nothing is chosen, unless it has just been unticked.
    bool every = chosen.empty() && !adminForm.choosingSubjects;
    if (ImGui::Checkbox("Every subject", &every)) {
        chosen.clear();
        adminForm.choosingSubjects = !every;
        if (!every) {
            for (const SubjectRight& choice : offered)
                chosen.push_back(choice.name);
        }
    }
    uimap::AddLastItem("Every subject");
    ui::SetItemTooltip("Ticked: they write every subject in any class they open. Untick it to choose their subjects.");
    ImGui::TextWrapped("In their own class they write everything. In other classes they can only change the subjects ticked here.");

    ImGui::BeginDisabled(every);
    const float line = ImGui::GetFrameHeightWithSpacing();
    const float height = std::max(ImGui::GetContentRegionAvail().y - 3.5f * line, 120 * scale);
    ImGui::BeginChild("##subjects", ImVec2(0, height), true);
    const int columns = std::max(1, int(ImGui::GetContentRegionAvail().x / (220 * scale)));
    if (ImGui::BeginTable("##subjectgrid", columns)) {
        for (const SubjectRight& choice : offered) {
            ImGui::TableNextColumn();
            auto match = [&](const std::string& name) { return AccessKey(name) == choice.key; };
            bool ticked = every || std::any_of(chosen.begin(), chosen.end(), match);
            const std::string label = ShortName(choice.name) + "##" + choice.key;
            if (ImGui::Checkbox(label.c_str(), &ticked)) {
                if (ticked)
                    chosen.push_back(choice.name);
                else
                    std::erase_if(chosen, match);
            }
            uimap::AddLastItem("subject/" + choice.key);
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();

    if (every) {
        teacher.subjects.clear();
    } else {
        if (chosen.empty()) {
            ImGui::TextColored(kRed, "Tick at least one subject (or Every subject).");
            uimap::AddLastItem("Tick at least one subject");
        }
        teacher.subjects = JoinList(chosen);
    }

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("The others");
    ImGui::SameLine(indent);
    const char* tip = "What they see of the subjects they don't write, in other classes: the text greyed and read-only, or blacked out.";
    if (ImGui::RadioButton("Greyed (read only)", teacher.censor == 0))
        teacher.censor = 0;
    ui::SetItemTooltip("%s", tip);
    ImGui::SameLine();
    if (ImGui::RadioButton("Hidden", teacher.censor != 0))
        teacher.censor = 1;
    ui::SetItemTooltip("%s", tip);
    ImGui::EndDisabled();
}

}
