#pragma once
// The loopback HTTP/1.1 server: one listening socket on 127.0.0.1, an accept thread and one
// thread per connection; every request goes to one handler. No TLS, no other interface.

#include "platform/http_connection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm::platform {

/// Called for every request, on connection threads, several at once; it may throw (the
/// answer is then a 500). It must return for Stop to finish.
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

/// Prepares the process for sockets, once; every call gives the first call's answer.
/// Thread-safe. (POSIX sockets need nothing started; sends never raise SIGPIPE.)
bool StartNetwork();

class LocalHttpServer {
public:
    /// One connection being served. The list of them is guarded by `lock`; `phase` and
    /// `since` are read by the accept thread while the connection's own thread changes them.
    struct Connection {
        enum class Phase {
            Receiving, // waiting for a request or taking it in: a newcomer at the cap may end it
            Busy,      // the handler and the answer: served to the end
            Ended,     // ended by a newcomer at the cap; its thread closes it
        };
        int socket = -1;
        std::atomic<Phase> phase = Phase::Receiving;
        std::atomic<int64_t> since = 0; // steady-clock nanoseconds: when the wait for this request began
    };

    /// What the server, its accept thread and its connection threads share; it lives until the
    /// last of them lets go.
    struct State {
        HttpHandler handler;
        std::mutex lock;                    // guards connections, threads and finished
        int listener = -1;
        std::list<Connection> connections;  // connections still being served
        std::list<std::thread> threads;
        std::vector<std::thread::id> finished; // threads that have ended but aren't joined
        std::atomic<bool> stopping = false;
        int max_connections = 32;
        int64_t idle_timeout_ms = 60000;
        int64_t head_timeout_ms = 60000;
        int64_t request_timeout_ms = 60000;
        HttpMemoryBudget body_budget;
        int port = 0;                              // the port listened on, for the Host check
        std::vector<std::string> allowed_origins;  // the Origins let through (exact texts)
    };

    LocalHttpServer() = default;
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    /// Listens on 127.0.0.1 and `port` (0: a free port, which `port` then holds), stopping
    /// first whatever this object runs. On failure returns false with `error` set to a sentence.
    /// UI thread.
    bool Start(int port, HttpHandler handler, std::string& error);

    /// Stops listening, wakes every connection (also those waiting idle for a next request)
    /// and waits for all threads. Nothing when stopped. UI thread, never from a handler.
    void Stop();

    std::shared_ptr<State> state;   // null while stopped
    std::thread accept_thread;
    std::atomic<bool> running = false;
    std::atomic<int32_t> port = 0;  // the port listened on; 0 when stopped

    // Limits, read by Start. Whatever a client does, it holds a place only this long, and all
    // of them together hold no more memory than this, so no local program can keep others out.

    /// Connections served at once. A newcomer beyond them takes the place of the connection
    /// that has waited longest for its request (idle, or sending it slowly); only when every
    /// connection is busy with the handler or its answer is the newcomer answered 503 and closed.
    int max_connections = 32;
    /// The longest wait for the peer at one time: for the first byte of a next request, for
    /// each receive, for each send.
    int64_t idle_timeout_ms = 60000;
    /// From a request's first byte to the end of its head; a request slower than that is
    /// answered 408 and the connection closed.
    int64_t head_timeout_ms = 60000;
    /// From a request's first byte to the end of its body; likewise 408.
    int64_t request_timeout_ms = 60000;
    /// The memory the bodies of all connections may hold together beyond the first 64 KiB of
    /// each; a body that doesn't fit in what is left is answered 503 and the connection closed.
    size_t body_memory_budget = 64u * 1024 * 1024;

    // Who may be served, checked before the handler (and before the body is read), so that
    // no handler has to: a web page in a browser on this computer can reach 127.0.0.1 too.
    // - A Host header must name this computer with the port listened on: "127.0.0.1:P",
    //   "localhost:P" or "[::1]:P" (letter case ignored; the bare name when P is 80). Any other
    //   (a name that has been made to point at 127.0.0.1, DNS rebinding) is answered 421. A
    //   request without Host comes from no browser and is served.
    // - A request with an Origin header is answered 403 unless the Origin is one of these,
    //   exactly; so is one without an Origin that a browser marks as sent by a page
    //   (Sec-Fetch-Site other than "none"), or whose body is of a kind a page's form may send
    //   without asking first (text/plain, application/x-www-form-urlencoded,
    //   multipart/form-data). None by default: every page is refused.
    std::vector<std::string> allowed_origins;
};

}
