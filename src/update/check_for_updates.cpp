// Opening the Updates window and asking for a check.
//
// FIXME: the check of the signed update information runs on the updater's worker thread once
// the updater is built; until then the window opens and no check starts.

#include "app/app.h"

namespace qm {

void App::CheckForUpdates(bool quiet)
{
    if (!quiet)
        updatesOpen = true;
}

}
