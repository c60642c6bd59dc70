// Who may change what: read-only sections, the school's administrator and the rights to add
// and change pupils; and the refresh of everyone's reports.
//
// FIXME: the users' own rights and the school's switches studentadd and studentedit come
// with the school's tables; until then a real school allows pupil changes to its
// administrator only.

#include "app/open_class_internal.h"

#include "page/open_class_layout.h"

#include <cmath>

namespace qm {

std::string App::SectionReadOnlyReason(int pupil, int section) const
{
    const Section* record = internal::SectionAt(*this, pupil, section);
    if (!record)
        return "That section isn't in this pupil's report.";
    if (openClass.past)
        return "Past report sets are read-only.";
    if (IsSectionHidden(openClass, pupil, section)) {
        return openClass.subjectRule == 2 ? "Only the teachers of this subject can see this section."
                                          : "Only the teachers of this subject can change this section.";
    }
    if (record->unreadable)
        return "This section is stored in a form this version can't read yet, so it can't be changed here.";
    return std::string();
}

bool App::SectionReadOnly(int pupil, int section, bool showReason)
{
    // A section that doesn't exist is read-only without a word.
    if (!internal::SectionAt(*this, pupil, section))
        return true;
    std::string reason = SectionReadOnlyReason(pupil, section);
    if (reason.empty())
        return false;
    if (showReason)
        ShowStatus(std::move(reason));
    return true;
}

bool App::IsAdministrator() const
{
    if (screen != 4 || !signedInToSchool || offline)
        return false;
    for (const SchoolInfo::Teacher& teacher : school.teachers) {
        if (teacher.administrator && teacher.login == userName)
            return true;
    }
    return false;
}

bool App::CanChangePupils(int kind) const
{
    (void)kind;
    if (!signedInToSchool)
        return true; // the demonstration school
    if (offline)
        return false;
    return IsAdministrator();
}

void App::RefreshReports()
{
    if (!signedInToSchool || offline) {
        ShowStatus("Refresh needs the school server.");
        return;
    }
    const double now = SteadySeconds();
    const double passed = now - lastRefresh;
    if (passed < 60.0) {
        const int wait = int(std::trunc(61.0 - passed));
        ShowStatus("Refreshed less than a minute ago: try again in " + std::to_string(wait) + " seconds.");
        return;
    }
    lastRefresh = now;
    // FIXME: the fetch of everyone's reports (getreports) is posted here once the school-server
    // client is built; no teacher can be signed in to a school before then.
}

}
