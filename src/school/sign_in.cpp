// Continuing a sign-in once the school and the teacher are known.
//
// FIXME: the sign-in screen and the school-server sign-in come with the school-server client;
// until then only the demonstration school can be opened, with the teacher the start options
// chose.

#include "app/app.h"
#include "app/host.h"

namespace qm {

void App::DrawChooseName()
{
    if (screen != 3)
        return;
    bool demonstration = settings.last_school_code >= (int)settings.school_code.size();
    if (!demonstration)
        return;
    if (signInTeacher < 0 || signInTeacher >= (int)demoSchool.teachers.size())
        return;
    // No school-server session: the demonstration header, the chosen teacher, and the window
    // at its saved place.
    signedInToSchool = false;
    school = demoSchool;
    userName = school.teachers[(size_t)signInTeacher].login;
    settings.last_user = userName;
    signInPassword.clear();
    SaveSettings();
    screen = 4;
    if (host) {
        host->SetResizable(true);
        host->AnimateTo(host->SavedPlacement(), 0.0f, host->WasMaximised());
    }
}

}
