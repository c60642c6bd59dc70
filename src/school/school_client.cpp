// The school-server client's queue, worker and delivery.
//
// How it fits together:
//
//   UI thread                              worker (Run)
//   Send()      queue.push_back ----+      wait on `wake` until the queue has work or Stop
//               pending++, notify   +----> take the front request
//                                          Perform()            the exchange (named_request.cpp);
//                                                               a body `known` says the caller
//                                                               holds isn't read again
//                                          limits, onWorker     refused past what any school
//                                                               sends; the caller's decoding
//                                          stopping? drop the reply, end
//               finished <------------------ finished.push_back, Host::Wake
//   Deliver()   swap `finished` out, then for each: pending--, callback
//   Stop()      stopping, queue cleared, transfer stopped (HttpCancel), join, finished cleared
//
// `lock` guards the queue, the finished replies, the stop flag, the settings, the web sign-in
// details and the cancel object. It is held only to copy, append or swap, never while the
// network is used, during a pause between attempts or while a callback runs.
//
// Stopping is prompt: Stop sets the current transfer's HttpCancel, which ends a transfer in
// flight with "Stopped.", and wakes a worker pausing between attempts (the pause is a wait on
// `wake`). So shut-down and sign-out never wait for a slow or silent server.

#include "school/school_client.h"
#include "foundation/text.h"
#include "school/school_limits.h"

#include "app/host.h"

#include <system_error>

namespace qm::legacy {

namespace {


}

Client::~Client()
{
    Stop();
}

void Client::Configure(const ClientSettings& newSettings)
{
    std::lock_guard guard(lock);
    settings = newSettings;
}

bool Client::StartWorker(Host* host)
{
    if (worker.joinable())
        return true;
    {
        std::lock_guard guard(lock);
        uiHost = host;
        stopping = false;
        // A stop object is stopped for good; every worker gets a fresh one.
        cancel = platform::MakeHttpCancel();
    }
    try {
        worker = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread to be had now: the requests stay queued for the next ConfigureClient.
        return false;
    }
    return true;
}

void Client::Send(const std::string& name, const std::string& body, bool fewerAttempts, ReplyCallback callback)
{
    Send(name, body, fewerAttempts, ReplyWork {}, std::move(callback));
}

void Client::Send(const std::string& name, const std::string& body, bool fewerAttempts, ReplyWork onWorker,
    ReplyCallback callback)
{
    Send(name, body, fewerAttempts, ReplyKnown {}, std::move(onWorker), std::move(callback));
}

void Client::Send(const std::string& name, const std::string& body, bool fewerAttempts, ReplyKnown known,
    ReplyWork onWorker, ReplyCallback callback)
{
    {
        std::lock_guard guard(lock);
        QueuedRequest item;
        item.name = name;
        item.body = body;
        item.fewerAttempts = fewerAttempts;
        item.callback = std::move(callback);
        item.onWorker = std::move(onWorker);
        item.known = std::move(known);
        queue.push_back(std::move(item));
    }
    ++pending;
    wake.notify_one();
}

void Client::Post(ReplyWork work, ReplyCallback callback)
{
    {
        std::lock_guard guard(lock);
        QueuedRequest item;
        item.callback = std::move(callback);
        item.onWorker = std::move(work);
        item.local = true;
        queue.push_back(std::move(item));
    }
    ++pending;
    wake.notify_one();
}

void Client::Deliver()
{
    std::deque<FinishedRequest> ready;
    {
        std::lock_guard guard(lock);
        ready.swap(finished);
    }
    const std::uint64_t stopsBefore = stops;
    for (FinishedRequest& item : ready) {
        // A callback that stopped the client dropped every reply not yet delivered.
        if (stops != stopsBefore)
            break;
        --pending;
        if (!item.address.empty())
            lastAddress = item.address;
        if (item.callback)
            item.callback(item.reply);
    }
}

void Client::SetWebCredentials(const std::string& school, const std::string& user, const std::string& password)
{
    std::lock_guard guard(lock);
    webSchool = school;
    webUser = user;
    WipeText(webPassword);
    webPassword = password;
    sessionToken.clear();
}

void Client::Stop()
{
    ++stops;
    std::deque<QueuedRequest> dropped;
    {
        std::lock_guard guard(lock);
        stopping = true;
        dropped.swap(queue);
        WipeText(webPassword);
        WipeText(sessionToken);
        if (cancel)
            cancel->Stop();
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
    std::deque<FinishedRequest> undelivered;
    {
        std::lock_guard guard(lock);
        undelivered.swap(finished);
    }
    pending = 0;
    // The dropped callbacks are destroyed here, on the UI thread, after the lock is released:
    // what they hold may have destructors of its own.
}

void Client::Run()
{
    for (;;) {
        QueuedRequest request;
        {
            std::unique_lock guard(lock);
            wake.wait(guard, [&] { return stopping || !queue.empty(); });
            if (stopping)
                return;
            request = std::move(queue.front());
            queue.pop_front();
        }

        std::string address;
        Reply reply;
        if (request.local)
            reply.ok = true;
        else
            reply = Perform(request, address);
        // A reply past what any school sends is refused here, before the UI thread would
        // spend minutes and gigabytes decoding it. A known one was checked when it was read.
        if (reply.ok && !request.local && !reply.known) {
            const std::string past = ReplyPastLimits(request.name, reply.data);
            if (!past.empty()) {
                reply.ok = false;
                reply.noAnswer = false;
                reply.error = PastLimitsText(past);
                reply.data = json::Value {};
                std::string().swap(reply.raw);
            }
        }
        if (request.onWorker)
            request.onWorker(reply);

        Host* host = nullptr;
        {
            std::lock_guard guard(lock);
            finished.push_back(FinishedRequest { std::move(reply), std::move(request.callback), std::move(address) });
            // Stopped meanwhile: Stop drops this reply with the others once the worker has
            // ended (so the callback, never called, is also destroyed on the UI thread).
            if (stopping)
                return;
            host = uiHost;
        }
        if (host)
            host->Wake();
    }
}

}
