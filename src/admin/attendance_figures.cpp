// The attendance figures' arithmetic and the Attendance window's message texts.

#include "admin/attendance_figures.h"

#include "text/markup_context.h"

namespace qm {

namespace {

// "1 pupil", "2 pupils".
std::string Pupils(int count)
{
    // Only a count of exactly 1 takes the singular, so 0 gives "0 pupils".
    return std::to_string(count) + " pupil" + (count == 1 ? "" : "s");
}

}

// The first operand is widened, which carries both subtractions out in 64 bits. Attended 180,
// unauthorised 4 and total 190 give 6; late plays no part in the sum.
std::int64_t AuthorisedAbsences(const AttendanceFigures& figures)
{
    // Wide enough that figures near the limits of a whole number can't overflow.
    return std::int64_t(figures.total) - figures.unauthorised - figures.attended;
}

std::string AttendedPercentText(const AttendanceFigures& figures)
{
    if (figures.total < 1)
        return "-";
    // The order must stay attended, late, unauthorised, total, since the values go over by
    // position alone.
    const std::int32_t attendance[4] = { figures.attended, figures.late, figures.unauthorised, figures.total };
    return markup::AttendanceField("attended%", attendance) + "%";
}

bool AttendanceChanged(const AttendanceMap& saved, std::int32_t pupilId, const AttendanceFigures& edited)
{
    const auto found = saved.find(pupilId);
    // A pupil with nothing saved is compared with four zeros, so an all-zero entry made just by
    // showing the row doesn't count as a change.
    if (found == saved.end())
        return edited != AttendanceFigures {};
    return edited != found->second;
}

std::deque<std::int32_t> ChangedAttendance(const AttendanceMap& saved, const AttendanceMap& edited)
{
    // The map is ordered by pupil id, so the queue is too.
    std::deque<std::int32_t> changed;
    // Only pupils in the edited map are looked at; one found in the saved map alone is never
    // reported.
    for (const auto& [pupilId, figures] : edited) {
        if (AttendanceChanged(saved, pupilId, figures))
            changed.push_back(pupilId);
    }
    return changed;
}

void ApplyAttendanceRow(AttendanceFigures& figures, const import::AttendanceRow& row)
{
    // Each test asks whether the row has the figure, not whether it is above 0, so a 0 in the row
    // still overwrites.
    if (row.present)
        figures.attended = *row.present;
    if (row.late)
        figures.late = *row.late;
    if (row.unauthorised)
        figures.unauthorised = *row.unauthorised;
    if (row.total)
        figures.total = *row.total;
}

std::string AttendanceImportMessage(const AttendanceImportCounts& counts)
{
    // The Attendance window looks for "Read" at the start to show this as ordinary text and not in
    // red, so the first word must stay.
    std::string message = "Read " + Pupils(counts.read);
    if (counts.inOtherClasses > 0)
        message += " (" + std::to_string(counts.inOtherClasses) + " in other classes)";
    message += ". Check them, then Save.";
    if (counts.notFound > 0)
        message += " " + std::to_string(counts.notFound) + " UPN" + (counts.notFound == 1 ? " wasn't" : "s weren't") + " found.";
    if (counts.leftOut > 0)
        message += " " + std::to_string(counts.leftOut) + " in classes you can't open were left out.";
    return message;
}

std::string AttendanceSavedMessage(int saved, const std::string& failure)
{
    // A failure reason decides the text whatever the count, and its first word isn't "Saved",
    // which makes the window show it in red.
    if (!failure.empty())
        return "Not everything was saved (" + failure + "). Save again to retry.";
    return "Saved attendance for " + Pupils(saved) + ".";
}

std::string AttendanceCountLine(int changed, int listed)
{
    if (changed > 0)
        return Pupils(changed) + " changed (*).";
    return Pupils(listed) + ".";
}

std::string AttendanceCloseQuestion(int changed)
{
    return std::to_string(changed) + (changed == 1 ? " pupil's" : " pupils'") + " attendance changed. Close without saving?";
}

}
