// Saving changed school settings into the school's variables on the school server.
//
//   SaveSchoolVariables(changes, done)
//     getdetails (the school's variables as they are now on the server)
//       --> updatedetails "vars" = those variables with only the changed pairs merged in
//       --> getdetails (the details as saved) --> done(Saved, details)
//     any failure --> done(NotSaved or NotReloaded, that reply)
//
// The variables are read again just before they are sent, rather than taken from this
// computer's copy, so that what another administrator or computer changed meanwhile (the
// e-mail settings, the page settings, the school's switches) is not overwritten with older
// values: only the pairs the caller changed are sent as new.

#include "app/app.h"
#include "page/style.h"

#include <string>
#include <utility>

namespace qm {

namespace {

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
                client->Send("getdetails", NewRequest().Body(), false, [done](const legacy::Reply& details) {
                    done(details.ok ? VariablesSaved::Saved : VariablesSaved::NotReloaded, details);
                });
            });
        });
}

}
