// Administrator changes and table reloads: one named request for the change, then the tables
// it touched read again from the school server, so that the program shows the server's own
// copy, the offline copy stays current and the writing screen is rebuilt on the new data.
//
//   AdminWrite(name, request, tables, done)
//     adminBusy = true (until every change sent has ended), adminMessage = ""
//     client->Send(name, fewer attempts) --> reply not ok: "It wasn't saved: " + reason, done(false)
//                                       \-> ReloadTables(tables) --> done(true, "")
//   ReloadTables(tables, done)
//     queued behind the reload that runs, if one does; then one request at a time, from the
//     previous one's callback: kept raw among the saved replies, decoded into its table; a
//     failure stops the chain with done(false)
//     after the last: the school header, the current user, the offline copy, the class
//     opened again, done(true); then the next queued reload starts
//
// Everything here runs on the UI thread. Reloads run one after another rather than
// interleaved: a second Save during the first one's reload would otherwise have two chains
// writing the offline copy and reopening the class, each on a mix of the other's tables.

#include "app/app.h"
#include "school/sign_in_internal.h"
#include "school/subjects.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace qm {

namespace {

constexpr const char* kNotSavedText = "It wasn't saved: ";
constexpr const char* kNotReloadedText = "Saved, but the school's data couldn't be loaded again.";

// What one reload carries from one request's callback to the next.
struct ReloadChain {
    std::vector<std::string> tables; // still to read, first first
    size_t next = 0;                 // the position of the next one
    std::function<void(bool)> done;
};

}

void App::AdminWrite(const std::string& name, const legacy::Request& request, std::vector<std::string> tables,
    std::function<void(bool, const std::string&)> done)
{
    // Changes of a session since stopped (a sign-out) never end: they aren't counted.
    const std::uint64_t stops = client ? client->Stops() : 0;
    if (stops != adminWritesStops)
        adminWritesOut = 0;
    adminWritesStops = stops;
    ++adminWritesOut;
    adminBusy = true;
    adminMessage.clear();
    // The busy flag stays set while any change sent is still on its way.
    auto ended = [this] {
        adminWritesOut = std::max(adminWritesOut - 1, 0);
        adminBusy = adminWritesOut > 0;
    };
    if (!client) {
        // No connection has been made (the demonstration school): nothing can be sent.
        ended();
        adminMessage = std::string(kNotSavedText) + std::string(legacy::kNoReplyText);
        if (done)
            done(false, std::string(legacy::kNoReplyText));
        return;
    }
    client->Send(name, request.Body(), true,
        [this, ended, tables = std::move(tables), done = std::move(done)](const legacy::Reply& reply) mutable {
            if (!reply.ok) {
                ended();
                adminMessage = kNotSavedText + reply.error;
                if (done)
                    done(false, reply.error);
                return;
            }
            ReloadTables(std::move(tables), [this, ended, done = std::move(done)](bool reloaded) {
                ended();
                if (!reloaded)
                    adminMessage = kNotReloadedText;
                // The change itself was saved either way.
                if (done)
                    done(true, std::string());
            });
        });
}

void App::ReloadTables(std::vector<std::string> tables, std::function<void(bool)> done)
{
    // A reload whose client was stopped since (a sign-out) never ends: it no longer holds
    // up the ones asked for now, and those queued behind it went with its session.
    if (reloadRunning && (!client || client->Stops() != reloadStops)) {
        reloadRunning = false;
        reloadQueue.clear();
    }
    reloadQueue.push_back({ std::move(tables), std::move(done) });
    RunNextReload();
}

void App::RunNextReload()
{
    if (reloadRunning || reloadQueue.empty())
        return;
    auto chain = std::make_shared<ReloadChain>();
    chain->tables = std::move(reloadQueue.front().tables);
    chain->done = std::move(reloadQueue.front().done);
    reloadQueue.pop_front();
    reloadRunning = true;
    reloadStops = client ? client->Stops() : 0;

    // The end of this reload, whichever way: its callback, then the next one waiting.
    auto end = [this, chain](bool ok) {
        reloadRunning = false;
        if (chain->done)
            chain->done(ok);
        RunNextReload();
    };

    // Each step sends the next request from the callback of the one before; the chain object
    // is shared by the callbacks, never by two replies at once.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, chain, end, weakStep = std::weak_ptr<std::function<void()>>(step)]() {
        if (chain->next >= chain->tables.size()) {
            FinishReload();
            end(true);
            return;
        }
        if (!client) {
            end(false);
            return;
        }
        const std::string request = chain->tables[chain->next++];
        auto again = weakStep.lock();
        client->Send(request, NewRequest().Body(), false, [this, end, request, again](const legacy::Reply& reply) {
            if (!reply.ok) {
                // Tables already read keep their new contents, the rest their old; nothing
                // of the finishing steps runs.
                end(false);
                return;
            }
            KeepTableReply(request, reply);
            (*again)();
        });
    };
    // The step holds itself only through the callbacks in flight: the last one lets it go.
    auto first = step;
    (*first)();
}

void App::KeepTableReply(const std::string& request, const legacy::Reply& reply)
{
    offlineCopy.replies[request] = reply.raw;
    if (request == "getdetails") {
        currentDetails = reply.data;
        schoolRecord.details = legacy::ReadDetails(reply.data);
        schoolRecord.generation = legacy::NewTablesGeneration();
        // The school's own subjects (positive ids) merged again with the built-in subjects
        // under the new details' names.
        std::vector<legacy::Subject> own;
        std::copy_if(schoolRecord.subjects.begin(), schoolRecord.subjects.end(), std::back_inserter(own),
            [](const legacy::Subject& subject) { return subject.id > 0; });
        schoolRecord.subjects = legacy::ReadVirtualSubjects(schoolRecord.details.vsubjects, own);
        return;
    }
    DecodeTableReply(schoolRecord, request, reply.data);
}

void App::FinishReload()
{
    school = legacy::SchoolInfo(schoolRecord, credentials);
    for (const legacy::User& user : schoolRecord.users) {
        if (user.id == currentUser.id && user.id != 0)
            currentUser = user;
    }
    SaveOfflineCopy();
    ReselectAfterReload();
}

}
