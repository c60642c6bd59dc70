#pragma once
// The AI-access server's HTTP side: the gate that every request to the loopback port passes
// (path, Host, Origin, method, bearer token) and the queue that hands accepted requests to the
// UI thread, which alone runs the message layer (mcp/server.h) and so the program's commands.
//
//   HandleHttp (connection thread)   CheckRequest, queue the item, Host::Wake, wait for the
//   |                                answer, checking every 100 ms for closing and the limit
//   ServeQueued (UI thread, a frame) oldest first: Server::HandleRequest, the answer handed over
//   AnswerQueued (UI thread)         shut-down, or before the loopback server stops: every
//                                    waiting request answered 503, none left for the UI thread

#include "mcp/server.h"
#include "platform/http_connection.h"

#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace qm {
class Host;
}

namespace qm::mcp {

/// The requests waiting for the UI thread, shared by the connection threads and the UI thread.
struct McpState {
    /// One queued request. Its answer is set once, on the UI thread; `taken` and `abandoned`
    /// are guarded by the state's lock.
    struct Item {
        platform::HttpRequest request;
        std::promise<platform::HttpResponse> response;
        bool taken = false;     // the UI thread has it (it is being answered)
        bool abandoned = false; // its waiter gave up before the UI thread took it: never run
    };

    std::mutex lock; // guards token, closing, the queue and the items' flags
    std::string token;
    bool closing = false;
    Host* host = nullptr; // woken when a request is queued; set once, before the server starts
    std::deque<std::shared_ptr<Item>> queue;

    // The waiter's limits: the longest wait for the UI thread, and how often it looks at
    // `closing` meanwhile. Set before the server starts.
    std::chrono::milliseconds answerWait { 300000 };
    std::chrono::milliseconds checkEvery { 100 };
};

/// The verdict of the gate: status 0 lets the request through.
struct GateResult {
    int status = 0;
    std::string message;
};

/// Whether a Host value (or the host part of an Origin) names this computer: localhost,
/// 127.0.0.1 or [::1], with or without a port.
[[nodiscard]] bool IsLoopbackHost(std::string_view text);

/// The gate's checks in order: path 404, Host 421, Origin 403, method 405, token 401.
[[nodiscard]] GateResult CheckRequest(const platform::HttpRequest& request, std::string_view target,
    std::string_view host, std::string_view origin, bool hasOrigin, std::string_view authorization,
    std::string_view token);

/// A refusal: that status and a JSON-RPC error body with id null and code -32000.
[[nodiscard]] platform::HttpResponse JsonRpcHttpError(int status, std::string_view message);

/// The loopback server's handler. Any connection thread, several at once.
[[nodiscard]] platform::HttpResponse HandleHttp(const std::shared_ptr<McpState>& state,
    const platform::HttpRequest& request);

/// Answers every queued request through the server, oldest first, including those queued
/// meanwhile; skips (and logs) those whose waiter has given up. UI thread.
void ServeQueued(McpState& state, Server& server);

/// Sets `closing` and answers every queued request 503 "The program is closing.", so that no
/// connection thread is left waiting on the UI thread: at shut-down, and before the loopback
/// server is stopped at any other time. UI thread.
void AnswerQueued(McpState& state);

/// Lets requests be queued again with the token: AI access turned on. UI thread.
void OpenQueue(McpState& state, std::string token);

}
