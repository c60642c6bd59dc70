#include "mcp/bridge.h"

#include <cstdio>

namespace qm {

int RunMcpBridge(const StartOptions& options)
{
    (void)options;
    // FIXME: relaying to the AI-access server comes with that server; until it exists there is
    // nothing on this computer to relay to.
    std::fputs("Slatewise: the AI-access server isn't part of this build, so the bridge has nothing to relay to.\n", stderr);
    return 1;
}

}
