// Working offline: opening the school from the offline copy, and going back online.

#include "app/app.h"

namespace qm {

void App::StartOffline() {}

void App::GoOnline()
{
    Post([this] {
        // FIXME: the unsent changes are kept in the encrypted pending-changes file first, and
        // the server sign-in starts with the kept sign-in details, once the school-server
        // client is built; its reply then ends the reconnection.
        ShowStatus("Connecting to the school server...");
        reconnecting = true;
    });
}

}
