// Saving changed school settings into the school's variables on the school server.
//
//   SaveSchoolVariables(changes, done)
//     getdetails (the school's variables as they are now on the server)
//       --> updatedetails "vars" = those variables with only the changed pairs merged in
//       --> getdetails (the details as saved) --> KeepSavedDetails --> done(Saved, details)
//     any failure --> done(NotSaved or NotReloaded, that reply)
//   KeepSavedDetails(details)
//     the details become the ones held; the tables whose update stamps changed meanwhile are
//     read again (ReloadTables) before the offline copy is written, so that the copy never
//     holds new stamps over old tables (an online start would trust them) nor lacks a table
//     it had
//
// The variables are read again just before they are sent, rather than taken from this
// computer's copy, so that what another administrator or computer changed meanwhile (the
// e-mail settings, the page settings, the school's switches) is not overwritten with older
// values: only the pairs the caller changed are sent as new.

#include "app/app.h"
#include "page/grades.h"
#include "page/style.h"
#include "school/report_sets.h"

#include <array>
#include <string>
#include <utility>

namespace qm {

namespace {

/// A table of the school's details by its update stamp's member, and the request that reads it.
struct StampedTable {
    const char* stamp;
    const char* request;
};

constexpr std::array<StampedTable, 7> kStampedTables = { {
    { "users", "getusers" },
    { "forms", "getforms" },
    { "profiles", "getprofiles" },
    { "students", "getstudents" },
    { "subjects", "getsubjects" },
    { "reports", "getreports" },
    { "images", "getimages" },
} };

// A reply that says why nothing could be sent.
legacy::Reply NoClientReply()
{
    legacy::Reply reply;
    reply.noAnswer = true;
    reply.error = std::string(legacy::kNoReplyText);
    return reply;
}

}

void App::SaveSchoolVariables(std::vector<std::pair<std::string, std::string>> changes,
    std::function<void(VariablesSaved, const legacy::Reply&)> done)
{
    // Every step calls `done` exactly once; an empty one is given a body here.
    if (!done)
        done = [](VariablesSaved, const legacy::Reply&) {};
    if (!client) {
        done(VariablesSaved::NotSaved, NoClientReply());
        return;
    }
    client->Send("getdetails", NewRequest().Body(), false,
        [this, changes = std::move(changes), done](const legacy::Reply& fresh) {
            if (!fresh.ok) {
                done(VariablesSaved::NotSaved, fresh);
                return;
            }
            const json::Value* variables = fresh.data.Find("variables");
            legacy::Request request = NewRequest();
            request.Add("vars", MergeKeyValueText(variables ? variables->Text() : std::string(), changes));
            if (!client) {
                done(VariablesSaved::NotSaved, NoClientReply());
                return;
            }
            client->Send("updatedetails", request.Body(), true, [this, done](const legacy::Reply& reply) {
                if (!reply.ok) {
                    done(VariablesSaved::NotSaved, reply);
                    return;
                }
                if (!client) {
                    done(VariablesSaved::NotReloaded, NoClientReply());
                    return;
                }
                client->Send("getdetails", NewRequest().Body(), false, [this, done](const legacy::Reply& details) {
                    if (!details.ok) {
                        done(VariablesSaved::NotReloaded, details);
                        return;
                    }
                    KeepSavedDetails(details, [done, details](bool reloaded) {
                        done(reloaded ? VariablesSaved::Saved : VariablesSaved::NotReloaded, details);
                    });
                });
            });
        });
}

void App::KeepSavedDetails(const legacy::Reply& details, std::function<void(bool)> done)
{
    // 1. The tables changed since they were read (by another administrator or computer, or by
    // the server itself): their kept replies no longer go with the new details' stamps.
    std::vector<std::string> stale;
    for (const StampedTable& table : kStampedTables) {
        if (!legacy::SameStamp(json::GetCopy(details.data, table.stamp), json::GetCopy(currentDetails, table.stamp)))
            stale.emplace_back(table.request);
    }

    // 2.-3. The new details are the ones held and kept; the open class's grades and style
    // follow them (the style carries the grades, as when the class is opened).
    KeepTableReply("getdetails", details);
    openClass.grades = ParseKeyValueLines(schoolRecord.details.grades);
    openClass.style = SchoolStyle();

    // 4. The offline copy. With nothing stale it is written at once.
    if (stale.empty()) {
        SaveOfflineCopy();
        if (done)
            done(true);
        return;
    }
    // Stale tables are dropped from the kept replies and read again: each one read is kept
    // afresh, and a reload that fails part way leaves out only those it didn't read, rather
    // than keeping old tables under new stamps (an online start would then trust them).
    for (const std::string& request : stale)
        offlineCopy.replies.erase(request);
    ReloadTables(std::move(stale), [this, done = std::move(done)](bool reloaded) {
        // A full reload wrote the copy (and opened the class again); a partial one writes it
        // here with what it has.
        if (!reloaded)
            SaveOfflineCopy();
        if (done)
            done(reloaded);
    });
}

}
