#pragma once
// The AI-access bridge: the program started with the "mcp" option relays an AI client's
// JSON-RPC lines between its standard input and output and the running program's local
// AI-access server. It shows no window and never saves the settings.

namespace qm {

struct StartOptions;

/// Runs the bridge until its input ends; returns the process's exit code.
[[nodiscard]] int RunMcpBridge(const StartOptions& options);

}
