// BatchScribe's "Different wording for each pupil (AI)": one AI request for a version of the
// text in other words for each chosen pupil, each kept consistent with that pupil's assessment,
// written as one undo step "BatchScribe (AI)".
//
//   BatchScribeAi          the gate, the chosen pupils kept by id with their class, SendAiText
//   ApplyVersionsAnswer    (from ApplyAiAnswer) the versions fitted to the pupils and written
//
// The chosen pupils are positions in the class open when the request went; the answer may come
// after the teacher has opened another class or the pupil list has changed, so they are found
// again with their ids, and only in the class they were chosen in.

#include "app/app.h"

#include "ai/answer_placing.h"
#include "ai/answer_reading.h"
#include "ai/pupil_names.h"
#include "ai/request_pupil.h"
#include "ai/writing_prompts.h"
#include "app/open_class_internal.h"
#include "page/open_class_layout.h"

#include <string>
#include <vector>

namespace qm {

namespace {

constexpr const char* kStep = "BatchScribe (AI)";

}

void App::BatchScribeAi(const std::vector<int>& pupils, int section, const std::string& text, bool replace)
{
    AiWriting& w = aiWriting;
    // 1. The gate: the refusal shows in BatchScribe only when it is about this kind.
    std::string why;
    if (!CanStartAiWriting(&why, 2)) {
        ShowStatus(why);
        if (!w.job && !w.creditsPending) {
            w.kind = 2;
            w.status = why;
        }
        return;
    }
    std::vector<int> chosen;
    for (int pupil : pupils) {
        if (pupil >= 0 && pupil < openClass.PupilCount())
            chosen.push_back(pupil);
    }
    if (chosen.empty() || text.empty())
        return;
    FlushTyping();

    // 2. The request and whom it is for.
    w.kind = 2;
    w.applyDirectly = true;
    w.batchRows = chosen;
    w.batchPupilIds.clear();
    for (int pupil : chosen)
        w.batchPupilIds.push_back(openClass.pupils[size_t(pupil)].id);
    w.batchClassId = openClass.classId;
    w.batchReportSetId = openClass.reportSetId;
    w.batchClassName = openClass.className;
    w.batchReportSetName = openClass.reportSetName;
    w.batchSection = section;
    w.batchReplace = replace;
    w.batchText = text;
    w.label = "BatchScribe";

    // 3-4. The title and each pupil's assessment of the section.
    const std::vector<SectionSpec>& sections = openClass.layout.sections;
    const std::string title = section >= 0 && section < int(sections.size()) ? sections[size_t(section)].title : "";
    std::vector<std::string> assessments;
    for (int pupil : chosen)
        assessments.push_back(AssessmentForAi(pupil, MatchSectionIndex(openClass, pupil, section)));

    // 5. One request for them all.
    if (SendAiText(ai::VersionsPrompt(text, int(chosen.size()), title, assessments), 1))
        ShowStatus("AI: writing " + std::to_string(chosen.size()) + " version" + (chosen.size() == 1 ? "" : "s")
            + " for BatchScribe...");
    else
        ShowStatus(w.status);
}

void App::ApplyVersionsAnswer(const std::string& text, const std::string& note)
{
    AiWriting& w = aiWriting;
    // 1-2. The versions, one for each chosen pupil.
    const std::vector<std::string> versions = ai::ParseVersions(text, int(w.batchRows.size()));
    if (versions.empty()) {
        w.status = "The AI's answer had no text in it. Try again.";
        ShowStatus("AI: " + w.status);
        return;
    }
    // The pupils are found by id, and only in the class they were chosen in.
    const bool classOpen = openClass.classId == w.batchClassId && openClass.reportSetId == w.batchReportSetId
        && openClass.className == w.batchClassName && openClass.reportSetName == w.batchReportSetName;
    if (!classOpen) {
        w.status = "The versions are for " + w.batchClassName + ", and another class is open now: nothing was written.";
        ShowStatus("AI: " + w.status);
        return;
    }
    if (edit.editing) {
        FlushTyping();
        EndSectionEdit();
    }

    // 3-4. One undo step for every pupil.
    const std::string_view separator = ai::SentenceSeparator(settings.two_spaces);
    int count = 0;
    undo.BeginGroup(kStep, false, "");
    for (size_t j = 0; j < w.batchPupilIds.size() && j < versions.size(); ++j) {
        const int pupil = j < w.batchRows.size()
            ? ai::RequestPupilNow(openClass, w.batchRows[j], w.batchPupilIds[j])
            : -1;
        if (pupil < 0)
            continue;
        const int section = MatchSectionIndex(openClass, pupil, w.batchSection);
        const Section* record = internal::SectionAt(*this, pupil, section);
        if (section < 0 || !record || SectionReadOnly(pupil, section, false))
            continue;
        const std::string version
            = settings.mcp_show_names ? versions[j] : ai::RestorePupilNames(w.namesPupils, versions[j]);
        const std::string newText = w.batchReplace ? version : ai::AddedToEnd(record->text, version, separator);
        if (SetSectionText(pupil, section, newText, kStep))
            ++count;
    }
    undo.EndGroup();

    // 5.
    w.status = "Written for " + std::to_string(count) + " pupil" + (count == 1 ? "" : "s") + ", each in different words ("
        + note + ").";
    ShowStatus(w.status);
}

} // namespace qm
