// Sending changed sections to the school server.
//
// FIXME: the requests that save sections come with the saving of sections; until then a
// changed section of a real school is kept in pending.dat (KeepPendingChanges) and put back
// at the next sign-in.

#include "app/app.h"

namespace qm {

void App::FlushSections()
{
    lastSave = SteadySeconds();
}

}
