// Signing out: posted to the next frame, after the unsaved sections are saved.
//
// The sign-in screen opens the demonstration school by itself while a teacher is chosen for
// it (signInTeacher, set by the start options), so signing out forgets that choice: the
// program ends on the first screen instead of signing the same teacher in again in the next
// frame with the demonstration data made afresh.
// FIXME: the sign-in screen, once built, shows its choice of school and teacher there.

#include "app/app.h"

namespace qm {

void App::SignOut()
{
    Post([this] {
        FlushTyping();
        AfterSaving([this] {
            FinishSignOut();
            signInTeacher = -1;
        });
    });
}

}
