// The AI rewrite of a section to fit the teacher's assessment, and the assessment put in words
// for an AI's prompt.
//
// FIXME: the rewrite itself is an AI job of the teacher's AI account or the school's credits,
// which come with the AI accounts; until a teacher has one there is nothing to ask, and the
// status bar says how to set one up.

#include "app/app.h"

#include "ai/writing_prompts.h"
#include "app/open_class_internal.h"
#include "page/open_class_layout.h"

namespace qm {

std::string App::AssessmentForAi(int pupil, int section) const
{
    const Section* record = internal::SectionAt(*this, pupil, section);
    if (!record)
        return {};
    // A section the class hides from this teacher keeps its assessment from the AI too; the
    // pupil's own teacher always sees it (SectionAccessMode is 0 for them).
    if (SectionAccessMode(openClass, pupil) == 2 && IsSectionHidden(openClass, pupil, section))
        return {};
    return TextForAi(ai::AssessmentWords(record->assessment, record->assessText, record->grade, openClass.grades));
}

void App::AiRewriteToFitAttainment()
{
    if (!AiLevelAllows(1) || !HasSection(currentPupil, currentSection))
        return;
    if (IsAdministrator() || SchoolAiSettings().ownAllowed)
        ShowStatus("Rewriting with AI uses one of your AI accounts: set one up from the section's AI menu.");
    else
        ShowStatus("The school's AI isn't set up yet: ask the administrator.");
}

}
