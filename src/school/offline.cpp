// Working offline: opening the school from the copy kept on this computer when the school
// server can't be reached, and going back online from it.
//
//   StartOffline()             the sign-in screen's two offline buttons
//   |  ReadOfflineCopyThen()   copy.dat of the credentials, or the sign-in fails (worker)
//   |  SetFieldKey()           before anything is decoded, so that enciphered fields read
//   |  replay                  the stored replies decoded into an empty school record (worker)
//   |  OpenOfflineSchool()
//   |  LoadReportSet()         the current report set, from the copy (decoded on the worker)
//   |  |  SignedIn()           pending.dat read, the class opened with the kept changes in it
//   |  |  "Working offline from the copy saved ..."
//
//   GoOnline()                 the status bar's connection indicator; posted to the next frame
//   |  KeepPendingChanges()
//   |  StartServerSignIn()     the held credentials, with reconnecting set: the sign-in chain
//   |                          (school/sign_in.cpp) ends in SignedIn() ("Back online.", the
//   |                          kept changes are sent) or SignInFailed() ("Still offline: ...",
//   |                          the school's tables and copy put back as they were)
//
// While offline nothing is sent to the school server: saving keeps the changed sections in
// pending.dat, and report sets come from the copy.

#include "app/app.h"
#include "foundation/text.h"
#include "school/sign_in_internal.h"
#include "text/text_functions.h"

#include <array>

namespace qm {

namespace {

constexpr const char* kNoCopyText = "There's no copy of this school on this computer for that user and password. Sign in online once first.";

// The stored replies replayed, in this order: the details come before the subjects, which
// merge in the details' own subject list. The pictures aren't replayed: offline, the school
// has none.
constexpr std::array<const char*, 7> kReplayedTables = {
    "getdetails", "getusers", "getforms", "getprofiles", "getstudents", "getsubjects", "getreports",
};

// A stored reply as the copy's read parsed it; a reply the copy doesn't hold reads as nothing,
// so its table stays empty.
const json::Value& StoredReply(const std::shared_ptr<const ParsedReplies>& parsed, const std::string& request)
{
    if (!parsed)
        return json::Value::Null();
    auto kept = parsed->find(request);
    return kept == parsed->end() ? json::Value::Null() : kept->second;
}

}

void App::StartOffline()
{
    // Only from the sign-in screen, and not while a sign-in runs.
    if (busy || signedInToSchool)
        return;

    // A sign-in that found no server but a copy kept its credentials for the copy; otherwise
    // they come from the sign-in screen.
    if (credentials.password.empty()) {
        if (signInPassword.empty()) {
            signInError = "Enter your password to open the copy saved on this computer.";
            passwordFocusRequest = true;
            return;
        }
        const int index = settings.last_school_code;
        const bool realSchool = index >= 0 && index < int(settings.school_code.size());
        const std::string code = realSchool ? settings.school_code[size_t(index)] : std::string();
        // The list shown must be the chosen school's: a name of another school's list would
        // open nothing of this one.
        const bool chosen = realSchool && userListSchool == code && chosenUser >= 0
            && chosenUser < int(userList.size()) && !userList[size_t(chosenUser)].login.empty();
        if (!chosen) {
            signInError = "Choose your name from the list.";
            return;
        }
        credentials.schoolCode = code;
        credentials.userName = userList[size_t(chosenUser)].login;
        credentials.password = signInPassword;
        credentials.invisible = invisible;
        WipeText(signInPassword);
    }

    offlineCopyOffered = false;
    signInError.clear();
    // The opening counts as a sign-in until the class is open, so that a copy without the
    // school's current report set fails it on the sign-in screen (which also ends the offline
    // state) rather than leaving a school half open. The copy is read, parsed and decoded on
    // the client's worker, so that a large school's copy costs the window nothing; it asks no
    // server, and ends by itself.
    busy = true;
    offline = true;
    busyText = "Signing in...";
    // The client's worker does the reading; a sign-out stopped it.
    ConfigureClient();
    ReadOfflineCopyThen([this] {
        if (offlineCopy.replies.empty()) {
            SignInFailed(kNoCopyText, false);
            return;
        }
        // The school as the copy has it, decoded afresh. The field key is set first: the
        // replies hold enciphered names, and after a sign-out (which empties the key) or on
        // a fresh start nothing else has set it yet.
        previousDetails = json::Value {};
        currentDetails = json::Value {};
        legacy::SetFieldKey(credentials.schoolCode);
        auto decoded = std::make_shared<legacy::SchoolRecord>();
        auto gdpr = std::make_shared<legacy::GdprFields>();
        std::shared_ptr<const ParsedReplies> parsed = keptReplies;
        client->Post(
            [decoded, gdpr, parsed](const legacy::Reply&) {
                const json::Value validate = StoredReply(parsed, "validate");
                decoded->userId = text::ClampToInt32(text::ToInt(validate.Get("id").Text()));
                *gdpr = legacy::ReadGdprFields(validate);
                for (const char* request : kReplayedTables)
                    DecodeTableReply(*decoded, request, StoredReply(parsed, request));
            },
            [this, decoded, gdpr](const legacy::Reply&) { OpenOfflineSchool(std::move(*decoded), std::move(*gdpr)); });
    });
}

void App::OpenOfflineSchool(legacy::SchoolRecord decoded, legacy::GdprFields gdpr)
{
    schoolRecord = std::move(decoded);
    signInGdpr = std::move(gdpr);
    LoadReportSet(schoolRecord.details.report, [this] {
        SignedIn();
        // Replaces what the signed-in step said, the count of kept changes put back included.
        std::string message = "Working offline from the copy saved " + offlineCopy.saved + ". Changes are kept on this computer.";
        if (!pendingSetAside.empty())
            message += " " + PendingSetAsideText();
        ShowStatus(message);
    });
}

void App::GoOnline()
{
    Post([this] {
        // A click that lands after the sign-out, or while a reconnection runs, does nothing.
        if (!offline || reconnecting || busy)
            return;
        KeepPendingChanges();
        ShowStatus("Connecting to the school server...");
        reconnecting = true;
        // The sign-in replaces tables as their replies come; a failure part of the way puts
        // these back, so that offline work goes on with everything as it was.
        recordBeforeOnline = schoolRecord;
        TakeCopySetTexts();
        copyBeforeOnline = offlineCopy;
        StartServerSignIn(credentials.userName);
    });
}

}
