// BatchScribe's "Different wording for each pupil (AI)": one AI request for a version of the
// text in other words for each chosen pupil.
//
// FIXME: the request itself is an AI job of the teacher's AI account or the school's credits,
// which come with the AI accounts; until a teacher has one there is nothing to ask, and the
// status bar says how to set one up.

#include "app/app.h"

namespace qm {

void App::BatchScribeAi(const std::vector<int>& pupils, int section, const std::string& text, bool replace)
{
    (void)section;
    (void)replace;
    if (!AiLevelAllows(2) || pupils.empty() || text.empty())
        return;
    if (IsAdministrator() || SchoolAiSettings().ownAllowed)
        ShowStatus("Writing with AI uses one of your AI accounts: set one up from the section's AI menu.");
    else
        ShowStatus("The school's AI isn't set up yet: ask the administrator.");
}

}
