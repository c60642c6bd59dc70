// The report-text services the commands start: the daily check of the statement banks. (The
// own words and the dictionary check are in spelling_app.cpp.)
//
// FIXME: the download itself (the banks' content updater) comes with the statement-bank
// subsystem; until then a check only marks its download running.

#include "app/open_class_internal.h"

#include "page/open_class_layout.h"

#include <algorithm>
#include <ctime>

namespace qm {

void App::CheckBanks(bool force)
{
    (void)force;
    if (banksDownloadRunning)
        return;
    banksDownloadRunning = true;
}

}
