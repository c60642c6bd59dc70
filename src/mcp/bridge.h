#pragma once
// The AI-access bridge: the program started with the "mcp" option relays an AI client's
// JSON-RPC lines between its standard input and output and the running program's local
// AI-access server. It shows no window and never saves the settings.
//
//   RunMcpBridge      reads standard input, cuts lines (TakeLines), one answer line each
//   | ForwardLine     settings read afresh (port, level, the token from the credential store),
//   |                 one POST per line, a 401 read again once, the program started when no
//   |                 copy holds its lock, then polled until it listens
//   | BridgeError     the JSON-RPC error line for a request, none for anything else

#include "foundation/credential_store.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct StartOptions;

/// Runs the bridge until its input ends; returns the process's exit code.
[[nodiscard]] int RunMcpBridge(const StartOptions& options);

}

namespace qm::mcp {

/// What one bridge keeps for its run.
struct BridgeSetup {
    std::filesystem::path settingsPath;  // settings.ini in the data folder's Settings folder
    std::filesystem::path lockPath;      // instance.lock in its Local folder
    CredentialStore* credentials = nullptr; // where the token is kept
    std::function<bool()> startProgram;  // starts a copy of the program; true when started
    bool started = false;                // a copy has been started in this run
    int tries = 60;                      // posts while waiting for a started copy
    std::chrono::milliseconds pause { 500 }; // between those posts
};

/// The JSON-RPC error line for `line` with `message` (code -32000 and the request's id as it
/// was sent); empty when the line isn't a request (not JSON, not an object, no "id" or no
/// "method", names compared without case), so notifications, answers and batches get none.
[[nodiscard]] std::string BridgeError(std::string_view message, std::string_view line);

/// Cuts the complete lines off the front of `buffer` (each without its line feed, trailing
/// carriage returns and blanks removed, empty ones left out); the unfinished rest stays.
[[nodiscard]] std::vector<std::string> TakeLines(std::string& buffer);

/// Posts one message to the running program and returns the line to write (possibly empty).
[[nodiscard]] std::string ForwardLine(std::string_view line, BridgeSetup& setup);

/// Starts a copy of the program with this start's data-folder options, detached in its own
/// session with its standard streams on /dev/null.
bool StartProgram(const StartOptions& options);

}
