#pragma once
// The school-server client: the program's one connection to the school server. Callers on
// the UI thread hand it a named request and a callback and return at once; its one worker
// thread sends the requests one at a time, in order, and keeps the replies until the UI
// thread's next frame delivers them (Deliver), so a callback always runs on the UI thread in
// a later frame than the one that sent its request.
//
// One Client lives for the whole run, owned by qm::App (App::ConfigureClient makes it and
// starts its worker; Stop ends the worker, and the next ConfigureClient starts a new one).

#include "platform/http_cancel.h"
#include "platform/http_client.h"
#include "school/named_request.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qm {
class Host;
}

namespace qm::webapi {
struct ApiCall;
}

namespace qm::legacy {

/// The callback of a request; runs on the UI thread inside Client::Deliver.
using ReplyCallback = std::function<void(const Reply&)>;
/// Work on a reply that runs on the client's worker as soon as the reply is in, before the
/// callback: decoding a large reply there keeps it off the UI thread. It must touch nothing
/// of the UI thread's; it hands its result to the callback through what both share. It may
/// take the reply's data and text for itself (they are then freed on the worker, not by the
/// delivery), leaving `ok` and `error` for the callback.
using ReplyWork = std::function<void(Reply&)>;
/// Asked on the client's worker of each answer's body before the reply check reads it: true
/// when the caller holds exactly this text already, read and checked as a reply of this
/// request. The reply is then ok and `known`, and the body isn't read again. It may wait for
/// the caller's own reading of that text to end.
using ReplyKnown = std::function<bool(std::string_view body)>;

/// How the client reaches the server; copied as a whole.
struct ClientSettings {
    std::string host;            // host[:port] of the school server, no scheme or path
    std::string secondHost;      // another name of the same server, tried in alternation;
                                 // empty: the first host only
    bool useSsl = true;          // "https://" when true; plain "http://" only to loopback
    platform::HttpProxy proxy;   // an empty host: the system's proxy settings apply
    std::string overrideAddress; // scheme, host, optional port and path prefix, no trailing
                                 // slash; replaces scheme and host when not empty (QM_SERVER)
    bool webPlatform = false;    // the school lives on the newer web API
    std::string apiBase;         // "https://" + the API host + "/v1"
    int retryPauseMs = 500;      // the pause before the third attempt; twice it before the fourth
    int timeoutMs = 20000;       // of each attempt's every phase (connecting, sending, receiving)
    // The whole of one request, all attempts and pauses together, however busy a slow server
    // keeps it: a request that changes data (a save) and one that reads (the sign-in's). A
    // read's is what its four attempts take at most when each runs into its time-out.
    int changeDeadlineMs = 60000;
    int readDeadlineMs = 81500;
};

/// The message when plain HTTP would carry the credentials to a host that isn't loopback.
inline constexpr std::string_view kNeedsHttpsText = "The school server must be reached over HTTPS: switch Use SSL on.";
/// The message when no attempt was made or none got an answer.
inline constexpr std::string_view kNoReplyText = "No reply from the school server. Please check the Internet connection.";

/// One request waiting in the queue.
struct QueuedRequest {
    std::string name;           // the last path segment ("getdetails")
    std::string body;           // one flat JSON object (Request::Body)
    bool fewerAttempts = false; // two attempts, and none after an answer that refuses:
                                // for requests that change data
    ReplyCallback callback;     // may be empty
    ReplyWork onWorker;         // may be empty
    bool local = false;         // no request: `onWorker` alone runs, on an empty ok reply
    ReplyKnown known;           // may be empty
};

/// A reply waiting for the UI thread.
struct FinishedRequest {
    Reply reply;
    ReplyCallback callback;
    std::string address; // the host that answered; empty when nothing usable answered
};

class Client {
public:
    Client() = default;
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    /// Replaces the connection settings; the next request the worker takes uses them. UI
    /// thread.
    void Configure(const ClientSettings& settings);
    /// Starts the worker unless one runs: `host` is woken after each finished request (may be
    /// null). False when the thread can't be started; the queue then waits for the next try.
    /// UI thread.
    bool StartWorker(Host* host);
    /// Whether a worker has been started and not stopped.
    [[nodiscard]] bool WorkerRunning() const { return worker.joinable(); }

    /// Queues a request; never blocks on the network and never calls the callback itself.
    /// Requests sent before the worker starts wait in the queue. UI thread.
    void Send(const std::string& name, const std::string& body, bool fewerAttempts, ReplyCallback callback);
    /// The same, with `onWorker` run on the worker on the reply (any reply, ok or not) before
    /// `callback` is delivered (a request that Stop drops may have run it, never `callback`).
    void Send(const std::string& name, const std::string& body, bool fewerAttempts, ReplyWork onWorker,
        ReplyCallback callback);
    /// The same, with an answer whose body `known` recognises taken as it stands (see
    /// ReplyKnown): a large reply the same as the one this computer keeps isn't read twice.
    void Send(const std::string& name, const std::string& body, bool fewerAttempts, ReplyKnown known,
        ReplyWork onWorker, ReplyCallback callback);
    /// Queues work of this computer's own (reading a large file, decoding a kept table) that
    /// runs on the worker in its turn among the requests, touching nothing of the UI
    /// thread's, with `callback` then delivered like a reply's (an empty ok reply). Stop drops
    /// it as it drops requests. UI thread.
    void Post(ReplyWork work, ReplyCallback callback);
    /// Runs the callbacks of the replies that have finished, in order. Once a frame on the UI
    /// thread, after the posted work. A callback may send requests (they are delivered in a
    /// later frame) or stop the client (the replies not yet delivered are then dropped).
    void Deliver();
    /// Requests sent and not yet delivered.
    [[nodiscard]] int PendingCount() const { return pending.load(); }
    /// How many times Stop has been called: a callback waited for across a change of this
    /// number will never come. UI thread.
    [[nodiscard]] std::uint64_t Stops() const { return stops; }
    /// The host of the latest delivered reply that had one; empty before any. UI thread.
    [[nodiscard]] const std::string& LastAddress() const { return lastAddress; }
    /// The sign-in details of a school on the web API; clears the session token.
    void SetWebCredentials(const std::string& school, const std::string& user, const std::string& password);
    /// Ends the web API session of a school on it: the token is taken out of the client, then
    /// the server is told (DELETE /sessions/current, at most 3 s) and the outcome ignored.
    /// Before Stop at sign-out. UI thread.
    void EndWebSession();
    /// Ends the worker: the queue is dropped with its callbacks, the transfer in flight is
    /// stopped, the web password is overwritten, and replies not yet delivered never reach
    /// their callbacks. Returns once the worker has ended, which is at once: no transfer or
    /// pause outlasts the stop. UI thread (never a callback's worker).
    void Stop();

private:
    void Run();
    Reply Perform(const QueuedRequest& request, std::string& address);
    // The web API (web_api.cpp).
    struct WebSignIn {
        std::string school;
        std::string user;
        std::string password; // wiped by the caller after use
    };
    Reply PerformWeb(const QueuedRequest& request, const ClientSettings& settings, std::string& address);
    platform::HttpResult CallWeb(const webapi::ApiCall& call, const ClientSettings& settings, const std::string& base,
        const std::string& token, const std::shared_ptr<platform::HttpCancel>& stop);
    // Signs in; true when a session token came back, which is then `token` and the client's.
    bool SignInWeb(const WebSignIn& details, const json::Value& fields, const ClientSettings& settings,
        const std::string& base, std::string& token, platform::HttpResult& result,
        const std::shared_ptr<platform::HttpCancel>& stop);

    Host* uiHost = nullptr;                 // set when the worker starts
    std::thread worker;
    mutable std::mutex lock;                // never held during traffic, pauses or callbacks
    std::condition_variable wake;
    std::deque<QueuedRequest> queue;        // guarded by lock
    std::deque<FinishedRequest> finished;   // guarded by lock
    ClientSettings settings;                // guarded by lock
    bool stopping = false;                  // guarded by lock
    std::shared_ptr<platform::HttpCancel> cancel; // guarded by lock; a fresh one per worker
    int hostIndex = 0;                      // the host that answered last (0 or 1); worker only
    std::atomic<int> pending = 0;           // sent and not yet delivered
    std::uint64_t stops = 0;                // Stop calls; UI thread only
    std::string lastAddress;                // UI thread only
    std::string webSchool;                  // guarded by lock
    std::string webUser;                    // guarded by lock
    std::string webPassword;                // guarded by lock; memory only, wiped by Stop
    std::string sessionToken;               // guarded by lock
};

}
