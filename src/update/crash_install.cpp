// Installing the crash handler at start-up: the system's description for the record's header
// comes from the platform layer, which the crash path itself never calls.

#include "update/crash_handler.h"

#include "platform/system_info.h"

namespace qm::crash {

void Install(const Setup& setup)
{
    // Under a debugger the debugger sees the crash: nothing is installed, not even this look-up.
    if (DebuggerPresent())
        return;
    (void)InstallWith(setup, platform::SystemVersionText());
}

}
