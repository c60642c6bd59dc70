// Administrator changes and table reloads: one named request for the change, then the tables
// it touched read again from the school server, so that the program shows the server's own
// copy, the offline copy stays current and the writing screen is rebuilt on the new data.
//
//   AdminWrite(name, request, tables, done)
//     adminBusy = true, adminMessage = ""
//     client->Send(name, fewer attempts) --> reply not ok: "It wasn't saved: " + reason, done(false)
//                                       \-> ReloadTables(tables) --> done(true, "")
//   ReloadTables(tables, done)
//     one request at a time, from the previous one's callback: kept raw among the saved
//     replies, decoded into its table; a failure stops the chain with done(false)
//     after the last: the school header, the current user, the offline copy, the class
//     opened again, done(true)
//
// Everything here runs on the UI thread; each reload keeps its own remaining list and
// callback, so two reloads may run interleaved.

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
    adminBusy = true;
    adminMessage.clear();
    if (!client) {
        // No connection has been made (the demonstration school): nothing can be sent.
        adminBusy = false;
        adminMessage = std::string(kNotSavedText) + std::string(legacy::kNoReplyText);
        if (done)
            done(false, std::string(legacy::kNoReplyText));
        return;
    }
    client->Send(name, request.Body(), true,
        [this, tables = std::move(tables), done = std::move(done)](const legacy::Reply& reply) mutable {
            if (!reply.ok) {
                adminBusy = false;
                adminMessage = kNotSavedText + reply.error;
                if (done)
                    done(false, reply.error);
                return;
            }
            ReloadTables(std::move(tables), [this, done = std::move(done)](bool reloaded) {
                adminBusy = false;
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
    auto chain = std::make_shared<ReloadChain>();
    chain->tables = std::move(tables);
    chain->done = std::move(done);

    // Each step sends the next request from the callback of the one before; the chain object
    // is shared by the callbacks, never by two replies at once.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, chain, weakStep = std::weak_ptr<std::function<void()>>(step)]() {
        if (chain->next >= chain->tables.size()) {
            FinishReload();
            if (chain->done)
                chain->done(true);
            return;
        }
        if (!client) {
            if (chain->done)
                chain->done(false);
            return;
        }
        const std::string request = chain->tables[chain->next++];
        auto again = weakStep.lock();
        client->Send(request, NewRequest().Body(), false, [this, chain, request, again](const legacy::Reply& reply) {
            if (!reply.ok) {
                // Tables already read keep their new contents, the rest their old; nothing
                // of the finishing steps runs.
                if (chain->done)
                    chain->done(false);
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
