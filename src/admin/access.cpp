// Who may change what: read-only sections, the school's administrator, head and deputy, the
// classes a teacher may open and the rights to add and change pupils; and the refresh of
// everyone's reports.
//
// Every answer is worked out afresh from the school data of the sign-in, so a reload of the
// details or the users table changes it from the next frame. Missing data gives the
// restrictive answer (no class with an id: an empty name; user id 0: not head or deputy),
// and not being signed in to a school (the demonstration school, the sign-in screen) the
// permissive one.
//
// NOTE: the school server has the last word on every right; these checks decide what the
// program offers (see admin/access_rules.h).

#include "admin/access_rules.h"
#include "app/open_class_internal.h"

#include "foundation/text.h"
#include "page/open_class_layout.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string_view>

namespace qm {

namespace {

// The local time now as "hh:mm", as the "updated" text shows it.
std::string LocalHoursAndMinutes()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (!localtime_r(&now, &local))
        return std::string();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

}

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
    // Offline, nobody is the administrator: the administration needs the school server.
    if (!signedInToSchool || offline)
        return false;
    // The administrator's user name is the school code.
    const std::string& code = credentials.schoolCode;
    return !code.empty() && ToLower(code) == ToLower(currentUser.login);
}

bool App::IsHeadOrAdministrator() const
{
    if (!signedInToSchool)
        return true;
    if (IsAdministrator())
        return true;
    if (currentUser.id == 0)
        return false;
    // The details name the head and the deputy by user id, compared as written.
    const std::string id = std::to_string(currentUser.id);
    const legacy::Details& details = schoolRecord.details;
    return id == details.headTeacher || id == details.deputyHead;
}

// The name of the class with `classId`, or "" when the school has none with that id.
static std::string_view ClassName(const legacy::SchoolRecord& record, std::int32_t classId)
{
    for (const legacy::Form& form : record.forms) {
        if (form.id == classId)
            return form.name;
    }
    return {};
}

bool App::MayOpenClass(std::int32_t classId, std::int32_t reportSet) const
{
    // "Not in a class": the pupils without a class are the administrator's alone.
    if (classId == -2)
        return !signedInToSchool || IsAdministrator();
    // "All classes" is filtered class by class when it is opened.
    if (classId == -1)
        return true;
    if (IsHeadOrAdministrator())
        return true;
    const bool current = reportSet == schoolRecord.details.report;
    return AccessAllows(currentUser.access, current, ClassName(schoolRecord, currentUser.form),
        ClassName(schoolRecord, classId));
}

bool App::SchoolSwitchOn(const std::string& key) const
{
    const std::map<std::string, std::string>& variables = schoolRecord.details.variables;
    const auto found = variables.find(key);
    return found != variables.end() && !found->second.empty() && found->second != "0";
}

bool App::CanChangePupils(int kind) const
{
    if (!signedInToSchool)
        return true; // the demonstration school
    // The pupils table can only be changed on the school server.
    if (offline)
        return false;
    if (IsHeadOrAdministrator() || (kind & currentUser.students) != 0)
        return true;
    // Otherwise the school's switch for every teacher decides.
    if (kind == 1)
        return SchoolSwitchOn("studentadd");
    if (kind == 2)
        return SchoolSwitchOn("studentedit");
    return false;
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
    // A refresh slower than a minute must not be overlapped by a second one, whose reload
    // would interleave with the first's. Every step still to run holds the token, so it lapses
    // however the refresh ends: done, failed, or its wait for the saves given up.
    if (!refreshRunning.expired()) {
        ShowStatus("Still fetching everyone's latest reports: try again once they're in.");
        return;
    }
    lastRefresh = now;
    auto running = std::make_shared<int>(0);
    refreshRunning = running;
    // Outside the drawing of the window that asked: the teacher's own changes are sent first,
    // then the report sets and the open set's reports are read again. Tables already read when
    // a later request fails keep their new contents.
    Post([this, running] {
        AfterSaving([this, running] {
            ShowStatus("Fetching everyone's latest reports...");
            ReloadTables({ "getreports" }, [this, running](bool reloaded) {
                if (!reloaded) {
                    ShowStatus("The school server couldn't be reached.");
                    return;
                }
                LoadReportSet(openClass.reportSetId, [this, running] {
                    ReselectAfterReload();
                    ClearUndoForClass();
                    refreshedAt = LocalHoursAndMinutes();
                    ShowStatus("Up to date at " + refreshedAt + ".");
                });
            });
        });
    });
}

}
