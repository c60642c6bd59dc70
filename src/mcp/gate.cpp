// The AI-access server's HTTP gate and request queue.

#include "mcp/gate.h"

#include "app/host.h"
#include "foundation/text.h"

namespace qm::mcp {

namespace {

// HTTP requests are checked, put in a queue shared through McpState, and answered by the UI thread
// while the receiving thread waits. HandleHttp runs CheckRequest, queues an item and waits on its
// future; ServeQueued takes items off, has the Server handle them and fulfils their promises. The
// state's lock guards the queue, the token, the closing flag and each item's taken and abandoned
// flags, but isn't held while a request is being handled. OpenQueue lets requests in, and
// AnswerQueued shuts the queue and releases those still waiting in it.
constexpr std::string_view kClosing = "The program is closing.";
constexpr std::string_view kNoAnswer = "The program didn't answer.";

std::string LowerAscii(std::string_view text)
{
    return ToLower(std::string(text));
}

}

bool IsLoopbackHost(std::string_view text)
{
    // The views below point into this string, so it must live until the function returns.
    const std::string lower = LowerAscii(text);
    std::string_view value = lower;
    if (value.starts_with('[')) {
        size_t close = value.find(']');
        if (close == std::string_view::npos)
            return false;
        std::string_view rest = value.substr(close + 1);
        // For "[::1]:8080" the bracket closes at index 4, the rest is ":8080", and the first five
        // characters are compared.
        if (rest.empty() || rest.front() == ':')
            return value.substr(0, close + 1) == "[::1]";
        return false;
    }
    std::string_view host = value;
    // "LOCALHOST:8080" splits into "localhost" and "8080" and passes. An IPv6 address without
    // brackets, such as "::1", fails because its supposed port ":1" isn't all digits.
    if (size_t colon = value.find(':'); colon != std::string_view::npos) {
        std::string_view port = value.substr(colon + 1);
        if (port.empty())
            return false;
        for (char c : port) {
            if (c < '0' || c > '9')
                return false;
        }
        host = value.substr(0, colon);
    }
    // The whole name has to match; an empty host ends here as false too.
    return host == "localhost" || host == "127.0.0.1";
}

GateResult CheckRequest(const platform::HttpRequest& request, std::string_view target, std::string_view host,
    std::string_view origin, bool hasOrigin, std::string_view authorization, std::string_view token)
{
    // 1. Path, letter case included; a query after it doesn't matter.
    std::string_view path = target.substr(0, target.find('?'));
    // The checks run in order and the first failure decides the answer, so a GET with a wrong
    // token gets 405 and not 401. A result with status 0 means the request passed.
    if (path != "/mcp" && path != "/mcp/")
        return { 404, "There's nothing here: the MCP endpoint is /mcp." };
    // 2-3. The Host and Origin checks keep out web pages, also those whose names have been
    // pointed at this computer (DNS rebinding): keep them exactly as they are.
    if (!IsLoopbackHost(host))
        return { 421, "Only requests to localhost or 127.0.0.1 are answered." };
    if (hasOrigin) {
        const std::string lower = LowerAscii(origin);
        size_t scheme = lower.find("://");
        bool local = lower.size() >= 3 && scheme != std::string::npos
            && (lower.substr(0, scheme) == "http" || lower.substr(0, scheme) == "https")
            && IsLoopbackHost(std::string_view(lower).substr(scheme + 3));
        if (!local)
            return { 403, "Requests from web pages that aren't on this computer are refused." };
    }
    // 4. Method.
    if (request.method == "GET" || request.method == "DELETE")
        return { 405, "Only POST is answered: there are no server-sent streams or sessions." };
    if (request.method != "POST")
        return { 405, "Only POST is answered." };
    // 5. The token, compared in the same time whatever was sent.
    const std::string expected = LowerAscii("bearer " + std::string(token));
    const std::string received = LowerAscii(authorization);
    // Differences are gathered instead of returning at the first one. The lengths are part of it:
    // 10 against 12 gives 6, so a longer value that merely begins correctly still fails.
    size_t difference = expected.size() ^ received.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        unsigned char sent = i < received.size() ? static_cast<unsigned char>(received[i]) : 0;
        difference |= static_cast<unsigned char>(expected[i]) ^ sent;
    }
    // Without the test for an empty token, a header of just "Bearer " would match when no token
    // has been set.
    if (token.empty() || difference != 0)
        return { 401, "The access token is missing or wrong: copy it again from the program's AI access window." };
    return {};
}

platform::HttpResponse JsonRpcHttpError(int status, std::string_view message)
{
    platform::HttpResponse response;
    response.status = status;
    response.content_type = "application/json";
    // The id is null because the request's body hasn't been parsed at this layer.
    response.body = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":)" + json::Quote(message) + "}}";
    return response;
}

platform::HttpResponse HandleHttp(const std::shared_ptr<McpState>& state, const platform::HttpRequest& request)
{
    // 1-3.
    std::string token;
    std::chrono::milliseconds answerWait, checkEvery;
    {
        // The values are copied so that neither the checks nor the long wait holds the lock.
        std::lock_guard guard(state->lock);
        token = state->token;
        answerWait = state->answerWait;
        checkEvery = state->checkEvery;
    }
    GateResult gate = CheckRequest(request, request.target, request.Header("host"), request.Header("origin"),
        request.HasHeader("origin"), request.Header("authorization"), token);
    if (gate.status != 0) {
        platform::HttpResponse refusal = JsonRpcHttpError(gate.status, gate.message);
        // HTTP expects a 401 to name the authentication scheme and a 405 to list the methods that
        // are allowed.
        if (gate.status == 401)
            refusal.headers.emplace_back("WWW-Authenticate", "Bearer");
        if (gate.status == 405)
            refusal.headers.emplace_back("Allow", "POST");
        return refusal;
    }

    // 4-5. Queued, and the UI thread woken outside the lock.
    auto item = std::make_shared<McpState::Item>();
    item->request = request;
    std::future<platform::HttpResponse> answer = item->response.get_future();
    Host* host = nullptr;
    {
        std::lock_guard guard(state->lock);
        // Tested under the same lock as the push. AnswerQueued sets closing and empties the queue
        // in one hold, so no item can slip in after that and be left waiting.
        if (state->closing)
            return JsonRpcHttpError(503, kClosing);
        state->queue.push_back(item);
        host = state->host;
    }
    if (host)
        host->Wake();

    // 6-8.
    const auto deadline = std::chrono::steady_clock::now() + answerWait;
    for (;;) {
        // The wait is done without the lock and in short steps, so that closing is noticed too.
        // The deadline is looked at only between steps: with a wait of 1000 ms and steps of 300
        // ms, the refusal comes at about 1200 ms.
        if (answer.wait_for(checkEvery) == std::future_status::ready)
            return answer.get();
        std::lock_guard guard(state->lock);
        if (state->closing || std::chrono::steady_clock::now() >= deadline) {
            // A request the UI thread hasn't taken yet is never run: the AI program has been
            // told it wasn't answered and may well send it again.
            if (!item->taken)
                item->abandoned = true;
            return JsonRpcHttpError(503, kNoAnswer);
        }
    }
}

void ServeQueued(McpState& state, Server& server)
{
    std::unique_lock guard(state.lock);
    while (!state.queue.empty()) {
        std::shared_ptr<McpState::Item> item = std::move(state.queue.front());
        state.queue.pop_front();
        // Reading abandoned and setting taken in one hold settles who wins: either the waiting
        // thread gave up first and the request isn't run, or it is run and can no longer be
        // abandoned.
        const bool abandoned = item->abandoned;
        item->taken = true;
        // Released while the request is handled, so other threads can queue, time out or see
        // closing meanwhile. Requests added in that time are served by this same loop.
        guard.unlock();

        const platform::HttpRequest& request = item->request;
        if (abandoned) {
            server.LogNotRun(request.body);
            item->response.set_value(JsonRpcHttpError(503, kNoAnswer));
        } else {
            RequestHeaders headers;
            // The bridge's header relaxes only the protocol-version and name checks of the
            // message layer; the request has passed the token check like any other.
            headers.direct = request.Header("x-qm-bridge") != "stdio";
            headers.hasVersionHeader = request.HasHeader("mcp-protocol-version");
            headers.versionHeader = request.Header("mcp-protocol-version");
            headers.methodHeader = request.Header("mcp-method");
            headers.nameHeader = request.Header("mcp-name");
            RpcReply reply = server.HandleRequest(request.body, headers);
            platform::HttpResponse response;
            // The status is passed on as it is; a 202 is what makes the bridge write no line.
            response.status = reply.status;
            response.content_type = "application/json";
            response.body = std::move(reply.body);
            item->response.set_value(std::move(response));
        }
        guard.lock();
    }
}

void AnswerQueued(McpState& state)
{
    std::lock_guard guard(state.lock);
    // Set before the queue is emptied, so later requests are refused at once. Items already taken
    // are no longer in the queue, so no promise is fulfilled twice; their waiting threads see
    // closing at their next check.
    state.closing = true;
    for (std::shared_ptr<McpState::Item>& item : state.queue) {
        item->taken = true;
        item->response.set_value(JsonRpcHttpError(503, kClosing));
    }
    state.queue.clear();
}

void OpenQueue(McpState& state, std::string token)
{
    std::lock_guard guard(state.lock);
    // HandleHttp copies the token for each request, so a new one applies from the next request on,
    // while those already queued aren't checked again. Clearing closing also reopens a queue that
    // AnswerQueued had shut.
    state.token = std::move(token);
    state.closing = false;
}

}
