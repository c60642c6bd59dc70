// The loopback HTTP server.
//
// Start                        socket, bind 127.0.0.1:port, listen, State, accept thread
//  AcceptLoop (accept thread)  accept4 until the listener is shut down
//   | Reap()                   joins connection threads that have ended
//   | at the cap?              MakeRoom(): end the connection that has waited longest for
//   |                          its request; none (all busy)? Refuse(): 503, then read until
//   |                          the peer closes, among the sockets the accept thread polls
//   |                          besides the listener
//   | then                     a Connection in `connections`, a thread on Serve() (started
//   |                          outside the lock, added to `threads` under it)
//  Serve (connection thread)   head, request line, headers, Host and Origin, framing,
//                              100-continue, body, handler, answer; again while kept alive;
//                              then Close()
// Stop                         `stopping`, shut the listener down (that wakes accept on
//                              Linux; closing it would not), join the accept thread, shut
//                              every connection down under the lock, join outside it
//
// A connection thread takes its socket out of `connections` and closes it in one go under
// the lock, so Stop (or MakeRoom) never shuts down a descriptor number that has already been
// closed and handed to someone else. It then names itself in `finished`; the accept loop joins
// those threads as new connections come, so the list doesn't grow with every connection.
//
// Holding the server: no client can keep a place or memory for long. The wait for a request's
// first byte and each receive are limited by the idle time-out; the head and the whole request
// each have a deadline from the first byte, so a client sending a byte now and then is answered
// 408 however short each wait is. At the cap a newcomer takes the place of the connection that
// has waited longest for its request, so clients that never finish theirs can't keep a whole
// request out even while their deadlines run. A connection's phase is an atomic that the accept
// thread moves from Receiving to Ended and its own thread from Receiving to Busy, so exactly
// one of them wins: a request that has reached the handler is never cut off. Bodies beyond
// 64 KiB each draw on one budget (HttpMemoryBudget), so unfinished large bodies are refused
// with 503 once it is spent, while ordinary requests are still served.

#include "platform/local_http_server.h"

#include "foundation/text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>

namespace qm::platform {

namespace {

void SetTimeouts(int socket, int64_t ms)
{
    timeval tv {};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Reads and drops what the peer still sends, until it closes or `ms` pass, so that closing
// with unread bytes doesn't reset the connection before the peer has read our answer.
void Drain(int socket, int ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char scrap[16384];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        pollfd p { socket, POLLIN, 0 };
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return;
        ssize_t got = recv(socket, scrap, sizeof scrap, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return;
    }
}

using Clock = std::chrono::steady_clock;
using Phase = LocalHttpServer::Connection::Phase;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Answers an error and ends the connection's conversation: no more requests are read. The
// answer to a HEAD request has no body.
void SendFinal(HttpConnection& connection, int status, const char* text, bool headOnly = false)
{
    HttpResponse response;
    response.status = status;
    response.content_type = "text/plain";
    response.body = text;
    std::string bytes = FormatHttpResponse(response, false);
    if (headOnly)
        bytes.resize(bytes.size() - response.body.size());
    if (connection.Send(bytes)) {
        shutdown(connection.socket, SHUT_WR);
        Drain(connection.socket, 1000);
    }
}

void Close(LocalHttpServer::State& state, LocalHttpServer::Connection& slot)
{
    std::lock_guard guard(state.lock);
    shutdown(slot.socket, SHUT_RDWR);
    close(slot.socket);
    state.connections.remove_if([&](const LocalHttpServer::Connection& c) { return &c == &slot; });
    state.finished.push_back(std::this_thread::get_id());
}

// A request line that another reader could take otherwise: one with a control byte (a tab,
// a lone CR or LF, NUL, DEL) in it.
bool HasControlByte(std::string_view line)
{
    return std::any_of(line.begin(), line.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

const char* const kTooLong = "The request took too long.";
const char* const kNotThisComputer = "The request wasn't addressed to this computer.";
const char* const kFromAPage = "Requests from web pages aren't accepted.";

// Whether a Host header names this computer and the port listened on. The port may be left
// out only where it is the default one.
bool IsOwnHost(std::string_view value, int port)
{
    const std::string host = ToLower(std::string(value));
    const std::string suffix = ":" + std::to_string(port);
    for (const char* name : { "127.0.0.1", "localhost", "[::1]" }) {
        if (host == std::string(name) + suffix || (port == 80 && host == name))
            return true;
    }
    return false;
}

// The media type of a Content-Type value, without parameters, in lower case.
std::string MediaType(std::string_view value)
{
    return ToLower(TrimSpace(value.substr(0, value.find(';'))));
}

// Why a request mustn't reach the handler: 421 when it wasn't sent to this computer by one of
// its own names, 403 when a web page sent it; 0 when it may be served.
int ForeignRequest(const LocalHttpServer::State& state, const HttpRequest& request)
{
    int hosts = 0;
    for (const auto& [name, value] : request.headers) {
        if (!EqualsIgnoringCase(name, "host"))
            continue;
        if (++hosts > 1 || !IsOwnHost(value, state.port))
            return 421;
    }
    if (request.HasHeader("origin")) {
        const std::string origin = request.Header("origin");
        const auto& allowed = state.allowed_origins;
        return std::find(allowed.begin(), allowed.end(), origin) != allowed.end() ? 0 : 403;
    }
    if (request.HasHeader("sec-fetch-site") && ToLower(request.Header("sec-fetch-site")) != "none")
        return 403;
    if (request.HasHeader("content-type")) {
        const std::string type = MediaType(request.Header("content-type"));
        if (type == "text/plain" || type == "application/x-www-form-urlencoded" || type == "multipart/form-data")
            return 403;
    }
    return 0;
}
const char* const kNoRoom = "Too many large requests at once: try again.";

// Gives back the budget a request's body took once the request is gone; declared before the
// request, so that it runs after the request's body is freed.
struct BodyRelease {
    HttpConnection& connection;
    ~BodyRelease() { connection.ReleaseBodies(); }
};

void ServeRequests(LocalHttpServer::State& state, LocalHttpServer::Connection& slot, HttpConnection& connection)
{
    for (;;) {
        BodyRelease release { connection };
        // The wait for the first byte of a request is the idle time-out's alone.
        connection.deadline = Clock::time_point::max();
        connection.deadlinePassed = false;
        if (connection.buffer.empty() && !connection.Receive())
            return;
        auto start = Clock::now();
        connection.deadline = start + std::chrono::milliseconds(state.head_timeout_ms);
        std::string head;
        if (!connection.ReadHead(head)) {
            if (connection.deadlinePassed)
                SendFinal(connection, 408, kTooLong);
            return;
        }

        // Request line: method, target (which may hold spaces), version.
        std::string_view line(head.data(), head.find("\r\n"));
        size_t first = line.find(' ');
        size_t last = line.rfind(' ');
        if (first == std::string_view::npos || first == last || HasControlByte(line)) {
            SendFinal(connection, 400, "Bad request line");
            return;
        }
        HttpRequest request;
        request.method = std::string(line.substr(0, first));
        request.target = std::string(line.substr(first + 1, last - first - 1));
        bool http10 = line.substr(last + 1) == "HTTP/1.0";
        bool headOnly = request.method == "HEAD";
        if (!ParseHttpHeaderLinesStrictly(std::string_view(head).substr(line.size() + 2), request.headers)) {
            SendFinal(connection, 400, "Bad header line", headOnly);
            return;
        }

        // Nothing of a request from elsewhere is taken further, not even its body.
        if (int refusal = ForeignRequest(state, request); refusal != 0) {
            SendFinal(connection, refusal, refusal == 421 ? kNotThisComputer : kFromAPage, headOnly);
            return;
        }

        // The framing and the room for the body are settled before the client is invited to
        // send it.
        bool chunked = false;
        int64_t length = -1;
        int framing = HttpBodyFraming(request.headers, chunked, length);
        if (framing == 413) {
            SendFinal(connection, 413, "The body is too large.", headOnly);
            return;
        }
        if (framing == 501) {
            SendFinal(connection, 501, "The transfer coding isn't supported.", headOnly);
            return;
        }
        if (framing != 0) {
            SendFinal(connection, 400, "The body couldn't be read.", headOnly);
            return;
        }
        if (length > 0 && !connection.ReserveBody(request.body, static_cast<size_t>(length))) {
            SendFinal(connection, 503, kNoRoom, headOnly);
            return;
        }
        if (ToLower(request.Header("expect")) == "100-continue") {
            if (!connection.Send("HTTP/1.1 100 Continue\r\n\r\n"))
                return;
        }
        connection.deadline = start + std::chrono::milliseconds(state.request_timeout_ms);
        int bodyStatus = connection.ReadBody(request.headers, request.body);
        if (bodyStatus != 0 && connection.deadlinePassed) {
            SendFinal(connection, 408, kTooLong, headOnly);
            return;
        }
        if (bodyStatus == 413) {
            SendFinal(connection, 413, "The body is too large.", headOnly);
            return;
        }
        if (bodyStatus == 503) {
            SendFinal(connection, 503, kNoRoom, headOnly);
            return;
        }
        if (bodyStatus != 0) {
            SendFinal(connection, 400, "The body couldn't be read.", headOnly);
            return;
        }

        // From here on the request is served to the end, unless a newcomer has just taken its
        // place.
        Phase receiving = Phase::Receiving;
        if (!slot.phase.compare_exchange_strong(receiving, Phase::Busy))
            return;
        HttpResponse response;
        bool handled = false;
        if (state.handler) {
            try {
                response = state.handler(request);
                handled = true;
            } catch (...) {
            }
        }
        if (!handled) {
            response = HttpResponse();
            response.status = 500;
            response.content_type = "text/plain";
            response.body = "The request couldn't be handled.";
        }

        // A request with both a chunked body and a length may be read differently by
        // something in between; answer it, but read nothing more on this connection.
        bool ambiguous = chunked && request.HasHeader("content-length");
        bool keepAlive = !http10 && ToLower(request.Header("connection")) != "close" && !state.stopping && !ambiguous;
        std::string bytes = FormatHttpResponse(response, keepAlive);
        // The answer to a HEAD request says the length of the body it would have, and ends
        // with its head.
        if (headOnly)
            bytes.resize(bytes.size() - response.body.size());
        // The wait for the next request begins with this answer, before the client can have
        // read it; it may be ended by a newcomer only once the answer is out.
        slot.since = NowNs();
        if (!connection.Send(bytes) || !keepAlive)
            return;
        slot.phase = Phase::Receiving;
    }
}

void Serve(std::shared_ptr<LocalHttpServer::State> state, LocalHttpServer::Connection* slot)
{
    SetTimeouts(slot->socket, state->idle_timeout_ms);
    HttpConnection connection;
    connection.socket = slot->socket;
    connection.receiveWaitMs = state->idle_timeout_ms;
    connection.budget = &state->body_budget;
    ServeRequests(*state, *slot, connection);
    connection.ReleaseBodies();
    Close(*state, *slot);
}

// At the cap: ends the connection that has waited longest for its request, so that a
// newcomer can take its place. False when every connection is busy with the handler or its
// answer. Under `lock`.
bool MakeRoom(LocalHttpServer::State& state)
{
    // Connections already ended but not yet closed by their threads are not counted, but
    // their number is bounded, so that a flood of newcomers can't pile up threads.
    if (state.connections.size() >= 2 * static_cast<size_t>(state.max_connections))
        return false;
    for (;;) {
        LocalHttpServer::Connection* oldest = nullptr;
        for (auto& c : state.connections) {
            if (c.phase == Phase::Receiving && (!oldest || c.since < oldest->since))
                oldest = &c;
        }
        if (!oldest)
            return false;
        // Its thread may have moved on to the handler meanwhile; then look again.
        Phase receiving = Phase::Receiving;
        if (oldest->phase.compare_exchange_strong(receiving, Phase::Ended)) {
            shutdown(oldest->socket, SHUT_RDWR);
            return true;
        }
    }
}

size_t LiveConnections(const LocalHttpServer::State& state)
{
    return static_cast<size_t>(std::count_if(state.connections.begin(), state.connections.end(),
        [](const LocalHttpServer::Connection& c) { return c.phase != Phase::Ended; }));
}

// Connections refused beyond the cap: each has had its 503 and its sending side shut down,
// and is read (and the bytes dropped) until the peer closes or a moment passes, so that
// closing it doesn't reset the connection before the peer has read the answer. The accept
// thread keeps them in its poll set rather than waiting on any of them.
struct Refused {
    int socket;
    std::chrono::steady_clock::time_point deadline;
};

constexpr size_t kMaxRefused = 64;
constexpr auto kRefusedLinger = std::chrono::milliseconds(500);

void Refuse(int socket, std::vector<Refused>& refused)
{
    HttpResponse response;
    response.status = 503;
    response.content_type = "text/plain";
    response.body = "Too many connections.";
    std::string bytes = FormatHttpResponse(response, false);
    bool sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0;
    if (!sent || refused.size() >= kMaxRefused) {
        close(socket);
        return;
    }
    shutdown(socket, SHUT_WR);
    refused.push_back({ socket, std::chrono::steady_clock::now() + kRefusedLinger });
}

// Joins the connection threads that have ended. Under `lock`.
void Reap(LocalHttpServer::State& state)
{
    for (auto id = state.finished.begin(); id != state.finished.end();) {
        auto thread = std::find_if(state.threads.begin(), state.threads.end(),
            [&](const std::thread& t) { return t.get_id() == *id; });
        if (thread == state.threads.end()) {
            ++id;
            continue;
        }
        // The thread has nothing left to do but return; this waits for moments at most.
        thread->join();
        state.threads.erase(thread);
        id = state.finished.erase(id);
    }
}

// Waits until the listener has a connection (or is shut down), serving the refused sockets
// meanwhile.
void WaitForListener(int listener, std::vector<Refused>& refused)
{
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        std::erase_if(refused, [&](const Refused& r) {
            if (r.deadline > now)
                return false;
            close(r.socket);
            return true;
        });
        std::vector<pollfd> fds { { listener, POLLIN, 0 } };
        int timeoutMs = -1;
        for (const Refused& r : refused) {
            fds.push_back({ r.socket, POLLIN, 0 });
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(r.deadline - now).count() + 1;
            timeoutMs = timeoutMs < 0 ? static_cast<int>(left) : std::min(timeoutMs, static_cast<int>(left));
        }
        int ready = poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0 && errno != EINTR)
            return;
        for (size_t i = fds.size(); i-- > 1;) {
            if (!fds[i].revents)
                continue;
            char scrap[16384];
            ssize_t got = recv(fds[i].fd, scrap, sizeof scrap, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                close(fds[i].fd);
                refused.erase(refused.begin() + static_cast<long>(i - 1));
            }
        }
        if (fds[0].revents)
            return;
    }
}

void AcceptLoop(std::shared_ptr<LocalHttpServer::State> state)
{
    std::vector<Refused> refused;
    for (;;) {
        WaitForListener(state->listener, refused);
        int socket = accept4(state->listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (state->stopping)
                break;
            if (errno != EINTR && errno != EAGAIN)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        LocalHttpServer::Connection* slot = nullptr;
        {
            std::lock_guard guard(state->lock);
            if (state->stopping) {
                close(socket);
                break;
            }
            Reap(*state);
            if (LiveConnections(*state) >= static_cast<size_t>(state->max_connections) && !MakeRoom(*state)) {
                Refuse(socket, refused);
                continue;
            }
            slot = &state->connections.emplace_back();
            slot->socket = socket;
            slot->since = NowNs();
        }
        // The thread is started outside the lock, so connection threads that end meanwhile
        // aren't held up; Stop joins this thread before it takes the list, so none is missed.
        std::thread thread;
        try {
            thread = std::thread(Serve, state, slot);
        } catch (const std::system_error&) {
            // No thread could be started: the connection can't be served.
            std::lock_guard guard(state->lock);
            close(socket);
            state->connections.remove_if([&](const LocalHttpServer::Connection& c) { return &c == slot; });
            continue;
        }
        std::lock_guard guard(state->lock);
        state->threads.push_back(std::move(thread));
    }
    for (const Refused& r : refused)
        close(r.socket);
}

}

bool StartNetwork()
{
    // POSIX sockets need nothing started; every send passes MSG_NOSIGNAL, so a peer that has
    // gone never raises SIGPIPE.
    static const bool started = true;
    return started;
}

LocalHttpServer::~LocalHttpServer()
{
    Stop();
}

bool LocalHttpServer::Start(int wantedPort, HttpHandler handler, std::string& error)
{
    Stop();
    if (!StartNetwork()) {
        error = "The network couldn't be started.";
        return false;
    }
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        error = "No socket could be made.";
        return false;
    }
    // SO_REUSEADDR on Linux lets a restart bind past connections of the last run that wait
    // out TIME_WAIT, yet still refuses a port on which any other socket listens.
    int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(wantedPort));
    if (wantedPort < 0 || wantedPort > 65535 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listener, 16) != 0) {
        close(listener);
        error = "Port " + std::to_string(wantedPort) + " is being used by another program: choose another.";
        return false;
    }
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    auto shared = std::make_shared<State>();
    shared->handler = std::move(handler);
    shared->listener = listener;
    shared->max_connections = std::max(1, max_connections);
    shared->idle_timeout_ms = std::max<int64_t>(1, idle_timeout_ms);
    shared->head_timeout_ms = std::max<int64_t>(1, head_timeout_ms);
    shared->request_timeout_ms = std::max<int64_t>(1, request_timeout_ms);
    shared->body_budget.limit = body_memory_budget;
    shared->port = ntohs(address.sin_port);
    shared->allowed_origins = allowed_origins;
    state = shared;
    port = shared->port;
    running = true;
    accept_thread = std::thread(AcceptLoop, shared);
    return true;
}

void LocalHttpServer::Stop()
{
    if (!state)
        return;
    state->stopping = true;
    shutdown(state->listener, SHUT_RDWR);
    if (accept_thread.joinable())
        accept_thread.join();
    close(state->listener);
    state->listener = -1;
    std::list<std::thread> threads;
    {
        std::lock_guard guard(state->lock);
        for (const Connection& connection : state->connections)
            shutdown(connection.socket, SHUT_RDWR);
        threads.swap(state->threads);
        state->finished.clear();
    }
    for (std::thread& thread : threads)
        thread.join();
    state.reset();
    running = false;
    port = 0;
}

}
