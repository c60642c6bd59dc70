// The Attendance window's opening: only signed in to the school, and only for the school's
// current report set, since the figures are kept with the current reports on the server.
//
// FIXME: the window itself (the figures of every pupil, import and saving) comes with the
// Attendance window; until then opening it sets its flag and it draws nothing.

#include "app/app.h"

namespace qm {

void App::CanEditAttendance()
{
    if (!signedInToSchool) {
        ShowStatus("Attendance is kept on the school server: sign in to the school.");
        return;
    }
    if (openClass.reportSetId != schoolRecord.details.report || openClass.past) {
        ShowStatus("Attendance can only be changed for the current report set.");
        return;
    }
    attendanceOpen = true;
}

}
