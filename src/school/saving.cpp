// Sending changed sections to the school server, and the end of signing out.
//
// FIXME: the requests that save sections and the pending-changes file come with the
// school-server client; no teacher can be signed in to a school before then, so the
// demonstration school, kept in memory only, is all there is to save.

#include "app/app.h"

#include "school/demo_school.h"

namespace qm {

void App::FlushSections()
{
    lastSave = SteadySeconds();
}

void App::FinishSignOut()
{
    EndSectionEdit();
    // Nothing of this session's requests reaches a callback after the sign-out: the client
    // stops at once (a request in flight with it) and the next sign-in starts it again.
    if (client)
        client->Stop();
    signedInToSchool = false;
    offline = false;
    userName.clear();
    school = demoSchool;
    openClass = demo::MakeClassData();
    undo = UndoHistory {};
    currentPupil = 0;
    currentSection = 0;
    selectedPupils.clear();
    screen = 3;
}

}
