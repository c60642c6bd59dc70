// AI access in the program: the server object and its hooks made at start-up, the loopback
// server kept in step with the settings and the teacher's AI level, every AI command one
// named undo step reported on the status line, and the command that opens the window.

#include "app/app.h"

#include "commands/param_builders.h"
#include "foundation/base64.h"
#include "mcp/gate.h"
#include "mcp/instructions.h"
#include "mcp/token.h"
#include "platform/local_http_server.h"

#include <algorithm>

namespace qm {

namespace {

constexpr const char* kViewReportSchema
    = R"({"type":"object","properties":{"pupil":{"type":"integer","minimum":1,"description":"Pupil number (default: the selected pupil)."},"page":{"type":"integer","minimum":1,"description":"Page number, from 1 (default 1)."},"width":{"type":"integer","minimum":200,"maximum":2048,"description":"Width of the picture in pixels (default 800)."}},"additionalProperties":false})";

}

void App::InitMcp()
{
    // 1-2.
    mcpState = std::make_shared<mcp::McpState>();
    mcpState->host = host;
    mcpServer = std::make_shared<mcp::Server>(registry, "slatewise", "Slatewise", "0.1.0");
    mcp::Server& server = *mcpServer;

    // 3.
    server.instructions = mcp::InstructionsText("Slatewise");
    server.accessHint = "The teacher can change this in the program: View > AI access.";

    // 4. The hooks run on this thread, inside the serving of a request.
    server.beforeRun = [this](const cmd::Command& command) { McpBeforeRun(command); };
    server.afterRun = [this](const cmd::Command& command, const cmd::Result& result) { McpAfterRun(command, result); };
    server.textForAi = [this](std::string_view text) { return TextForAi(text); };
    server.namesBack = [this](std::string_view text) { return TextFromAi(text); };
    server.namesBackRefusal = [this](std::string_view text) { return NamesBackRefusal(text); };
    server.logSink = [this](const mcp::LogEntry& entry) { AddMcpLogEntry(entry); };

    // 5.
    mcp::Tool view;
    view.name = "view_report";
    view.title = "View the report";
    view.description = "A picture of one page of a pupil's report exactly as it will print (PNG). Use it to check how "
                       "text looks and whether it fits. Gives how many pages the report has.";
    (void)json::Parse(kViewReportSchema, view.inputSchema);
    view.lowestLevel = mcp::kAccessRead;
    view.handler = [this](const json::Value& arguments) { return CallViewReport(arguments); };
    server.ownTools.push_back(std::move(view));

    // 6.
    ApplyMcp();
}

void App::StopMcpServer()
{
    // Queued requests are answered first: their connection threads wait on this thread, and
    // stopping waits for those threads.
    CloseMcpQueue();
    if (mcpHttp)
        mcpHttp->Stop();
}

void App::ApplyMcp()
{
    // 1.
    if (!mcpServer || !mcpState || startOptions.guest)
        return;

    // 2.
    const int level = AiLevelAllows(3) ? std::clamp(settings.mcp_access, 0, 3) : mcp::kAccessOff;
    mcpServer->accessLevel = level;
    mcpStartError.clear();

    // 3.
    if (level == mcp::kAccessOff) {
        StopMcpServer();
        return;
    }

    // 4.
    if (settings.mcp_token.size() != mcp::kTokenLength) {
        settings.mcp_token = mcp::NewToken();
        SaveSettings();
    }

    // 5-6. A running server on the same port keeps running with the new level and token.
    const bool samePort = mcpHttp && mcpHttp->running && mcpHttp->port == settings.mcp_port;
    if (!samePort)
        StopMcpServer();
    mcp::OpenQueue(*mcpState, settings.mcp_token);
    if (samePort)
        return;

    // 7.
    if (!mcpHttp)
        mcpHttp = std::make_shared<platform::LocalHttpServer>();
    std::shared_ptr<mcp::McpState> state = mcpState;
    std::string error;
    if (!mcpHttp->Start(
            settings.mcp_port, [state](const platform::HttpRequest& request) { return mcp::HandleHttp(state, request); },
            error))
        mcpStartError = error;
}

void App::KeepMcpInStep()
{
    const int allows = AiLevelAllows(3) ? 1 : 0;
    if (allows == mcpLevelSeen)
        return;
    const bool first = mcpLevelSeen < 0;
    mcpLevelSeen = allows;
    if (!first)
        ApplyMcp();
}

void App::RegisterMcpCommands()
{
    cmd::Command open;
    open.name = "window.ai_access";
    open.title = "AI access";
    open.help = "Opens AI access: let AI programs (Claude and others, through MCP) use this program.";
    open.available = cmd::AlwaysAvailable;
    open.recordable = false;
    open.opensWindow = true;
    open.handler = [this](const cmd::Args&) {
        aiAccessOpen = true;
        aiAccessPlaced = false;
        aiAccessPort = settings.mcp_port;
        return cmd::Result { true, "" };
    };
    registry.Add(std::move(open));
}

void App::McpBeforeRun(const cmd::Command& command)
{
    FlushTyping();
    mcpChangeCountBefore = undo.changeCount;
    const bool merge = SteadySeconds() - mcpLastChange < 2.0;
    undo.BeginGroup("AI: " + command.title, merge, "AI: %n changes");
}

void App::McpAfterRun(const cmd::Command& command, const cmd::Result& result)
{
    const bool joins = undo.depth == 1 && !undo.group.changes.empty() && undo.groupMergeable
        && undo.lastGroupMergeable && !undo.done.empty();
    const bool makesStep = undo.depth == 1 && !undo.group.changes.empty() && !joins;
    undo.EndGroup();
    if (makesStep) {
        // The history lets a group merge only into a step that a mergeable group made, and
        // names a merged step by one more than its merges. The first AI change of a run may
        // not merge (there's nothing of the AI's to join), so its step is marked joinable and
        // counted from nothing here: the next AI change within two seconds joins it as
        // "AI: 2 changes". Anything the teacher does in between clears the mark.
        undo.lastGroupMergeable = true;
        undo.done.back().merges = 0;
    }
    if (undo.changeCount != mcpChangeCountBefore)
        mcpLastChange = SteadySeconds();
    std::string text = "AI: " + command.title;
    if (!result.ok)
        text += " - " + result.message;
    ShowStatus(std::move(text));
}

mcp::ToolOutcome App::CallViewReport(const json::Value& arguments)
{
    const json::Value* pupil = arguments.Find("pupil");
    const json::Value* page = arguments.Find("page");
    const json::Value* width = arguments.Find("width");
    const int64_t pupilIndex = pupil ? arguments.GetInt("pupil", 0) - 1 : currentPupil;
    const int64_t pageIndex = page ? arguments.GetInt("page", 1) - 1 : 0;
    const int64_t wide = width ? arguments.GetInt("width", 800) : 800;
    auto narrow = [](int64_t value) { return int(std::clamp<int64_t>(value, -1000000000, 1000000000)); };

    std::string png, caption, error;
    if (!ViewReportTool(narrow(pupilIndex), narrow(pageIndex), narrow(wide), png, caption, error))
        return mcp::ToolOutcome::Text(error, true);
    mcp::ToolOutcome outcome;
    outcome.items.push_back({ caption, {} });
    outcome.items.push_back({ {}, Base64Encode(png) });
    return outcome;
}

}
