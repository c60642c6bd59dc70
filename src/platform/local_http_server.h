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
    /// What the server, its accept thread and its connection threads share; it lives until the
    /// last of them lets go.
    struct State {
        HttpHandler handler;
        std::mutex lock;              // guards connections, threads and finished
        int listener = -1;
        std::vector<int> connections; // sockets still being served
        std::list<std::thread> threads;
        std::vector<std::thread::id> finished; // threads that have ended but aren't joined
        std::atomic<bool> stopping = false;
        int max_connections = 32;
        int64_t idle_timeout_ms = 60000;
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

    /// Connections served at once; one more is answered 503 and closed. Read by Start.
    int max_connections = 32;
    /// How long a connection may wait for the peer (a next request, more of a body, a send).
    /// Read by Start.
    int64_t idle_timeout_ms = 60000;
};

}
