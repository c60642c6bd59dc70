// The UI thread's half of the AI-access queue.

#include "app/app.h"

#include "mcp/gate.h"

namespace qm {

void App::ServeMcpRequests()
{
    if (!mcpState || !mcpServer)
        return;
    mcp::ServeQueued(*mcpState, *mcpServer);
}

void App::CloseMcpQueue()
{
    if (mcpState)
        mcp::AnswerQueued(*mcpState);
}

}
