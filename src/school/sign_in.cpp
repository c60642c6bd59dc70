// From the sign-in screen to the writing screen and back: the school's list of users, the
// sign-in itself (validate), loading the school's tables one after the other (unchanged ones
// from the offline copy), finishing the sign-in with a class open, and signing out.
//
// Each request is sent from the callback of the one before, on the UI thread. Callbacks hold
// copies of what they need: a reply that comes back after the teacher chose another school
// is dropped, and signing out stops the client, so no reply of an earlier session arrives.

#include "app/app.h"
#include "app/host.h"
#include "app/release.h"
#include "foundation/text.h"
#include "platform/seal.h"
#include "platform/system_info.h"
#include "school/demo_school.h"
#include "school/report_sets.h"
#include "school/sign_in_internal.h"
#include "school/sign_in_screen.h"
#include "school/subjects.h"
#include "text/text_functions.h"

#include <algorithm>
#include <array>

namespace qm {

namespace {

// The first four characters of the version sent with the sign-in: the client family.
constexpr const char* kClientFamily = "SLW-";

constexpr const char* kNoUsersText = "No users were found for this school code: check that it is right.";
constexpr const char* kUnreadableCopyText
    = "The copy of the school on this computer couldn't be opened: it is damaged, or was kept with another password.";
constexpr const char* kSignInCancelledText = "The sign-in was cancelled.";
constexpr const char* kSavedUsersText = "The school server can't be reached: these are the users saved on this computer.";

// The loading of the school's tables, in order: the request, the busy text and the member of
// the school details that holds the table's update stamp (none for the details themselves).
struct LoadingStepInfo {
    const char* request;
    const char* busyText;
    const char* stamp;
};

constexpr std::array<LoadingStepInfo, 8> kLoadingSteps = { {
    { "getdetails", "Loading the school's details...", nullptr },
    { "getusers", "Loading teachers...", "users" },
    { "getforms", "Loading classes...", "forms" },
    { "getprofiles", "Loading layouts...", "profiles" },
    { "getstudents", "Loading pupils...", "students" },
    { "getsubjects", "Loading subjects...", "subjects" },
    { "getreports", "Loading report sets...", "reports" },
    { "getimages", "Loading pictures...", "images" },
} };

void SortUsers(std::vector<legacy::UserName>& users)
{
    // Stable, so that of two users with the same login the pre-selection is always the same.
    std::stable_sort(users.begin(), users.end(), [](const legacy::UserName& a, const legacy::UserName& b) {
        return ToLower(a.login) < ToLower(b.login);
    });
}


}

void DecodeTableReply(legacy::SchoolRecord& school, std::string_view request, const json::Value& data)
{
    school.generation = legacy::NewTablesGeneration();
    DecodeTable(school, request, data);
}

void TakeDecodedTable(legacy::SchoolRecord& school, legacy::SchoolRecord& decoded, std::string_view request)
{
    school.generation = legacy::NewTablesGeneration();
    if (request == "getdetails")
        school.details = std::move(decoded.details);
    else if (request == "getusers")
        school.users = std::move(decoded.users);
    else if (request == "getforms")
        school.forms = std::move(decoded.forms);
    else if (request == "getprofiles")
        school.profiles = std::move(decoded.profiles);
    else if (request == "getstudents")
        school.students = std::move(decoded.students);
    else if (request == "getsubjects")
        school.subjects = std::move(decoded.subjects);
    else if (request == "getreports")
        school.reports = std::move(decoded.reports);
    else if (request == "getimages")
        school.images = std::move(decoded.images);
}

void DecodeTable(legacy::SchoolRecord& school, std::string_view request, const json::Value& data)
{
    if (request == "getdetails")
        school.details = legacy::ReadDetails(data);
    else if (request == "getusers")
        school.users = legacy::ReadUsers(data);
    else if (request == "getforms")
        school.forms = legacy::ReadForms(data);
    else if (request == "getprofiles")
        school.profiles = legacy::ReadProfiles(data);
    else if (request == "getstudents")
        school.students = legacy::ReadStudents(data);
    else if (request == "getsubjects")
        school.subjects = legacy::ReadVirtualSubjects(school.details.vsubjects, legacy::ReadSubjects(data));
    else if (request == "getreports")
        school.reports = legacy::ReadReports(data);
    else if (request == "getimages")
        school.images = legacy::ReadImages(data);
}

legacy::Request App::NewRequest() const
{
    return legacy::MakeRequest(credentials);
}

bool App::IsWebSchool(const std::string& schoolCode) const
{
    const std::string code = ToLower(schoolCode);
    return std::find(settings.web_school.begin(), settings.web_school.end(), code) != settings.web_school.end();
}

void App::FetchUsernames()
{
    const int index = settings.last_school_code;
    if (index < 0 || index >= int(settings.school_code.size()))
        return;
    const std::string code = settings.school_code[size_t(index)];
    webPlatform = IsWebSchool(code);
    ConfigureClient();
    // The users' names may come enciphered with the school's field key.
    if (!signedInToSchool)
        legacy::SetFieldKey(code);
    userListSchool = code;
    userList.clear();
    userListMessage.clear();
    fetchingUsers = true;
    const bool sentToWeb = webPlatform;
    client->Send("getusernames", legacy::MakeSchoolRequest(code).Body(), false, [this, code, sentToWeb](const legacy::Reply& reply) {
        UsernamesReply(code, sentToWeb, reply);
    });
}

void App::UsernamesReply(const std::string& code, bool sentToWeb, const legacy::Reply& reply)
{
    if (code != userListSchool)
        return; // another school was chosen meanwhile

    if (!sentToWeb) {
        // A school that moved to the web API answers with no users, or says where it went.
        const bool moved = (reply.ok && legacy::ReadUserNames(reply.data).empty())
            || !reply.data.Get("moved").Text().empty();
        if (moved) {
            webPlatform = true;
            ConfigureClient();
            client->Send("getusernames", legacy::MakeSchoolRequest(code).Body(), false, [this, code](const legacy::Reply& second) {
                MovedUsernamesReply(code, second);
            });
            return;
        }
    }

    fetchingUsers = false;
    if (reply.ok) {
        userList = legacy::ReadUserNames(reply.data);
        SaveUsersFile(code, userList);
    } else {
        userListMessage = reply.error;
        std::vector<legacy::UserName> saved;
        if (!reply.noAnswer || !LoadUsersFile(code, saved))
            return;
        userList = std::move(saved);
        userListMessage = kSavedUsersText;
    }
    SortUsers(userList);
    if (userList.empty())
        userListMessage = kNoUsersText;
    chosenUser = LastUserIndex(userList, settings.last_user);
}

void App::MovedUsernamesReply(const std::string& code, const legacy::Reply& reply)
{
    if (code != userListSchool)
        return;
    if (reply.ok && !legacy::ReadUserNames(reply.data).empty()) {
        if (!IsWebSchool(code)) {
            settings.web_school.push_back(ToLower(code));
            SaveSettings();
        }
        FetchUsernames();
        return;
    }
    webPlatform = false;
    ConfigureClient();
    fetchingUsers = false;
    userListMessage = kNoUsersText;
}

void App::StartServerSignIn(const std::string& login)
{
    if (!reconnecting) {
        if (signInPassword.empty()) {
            signInError = "Enter your password.";
            passwordFocusRequest = true;
            return;
        }
        const int index = settings.last_school_code;
        if (index < 0 || index >= int(settings.school_code.size()))
            return;
        WipeText(credentials.password);
        credentials.schoolCode = settings.school_code[size_t(index)];
        credentials.userName = login;
        credentials.password = signInPassword;
        credentials.invisible = invisible;
        WipeText(signInPassword);
    }

    busy = true;
    offlineCopyOffered = false;
    signInError.clear();
    busyText = "Signing in...";
    if (!reconnecting)
        schoolRecord = legacy::SchoolRecord {};

    // The offline copy is sealed: while the keyring is still being opened (it may be asking
    // the person to unlock it), the sign-in waits for it without holding up the window.
    if (platform::SealingKeyStatus() == platform::SealingKeyState::Finding) {
        busyText = "Opening the keyring...";
        signInWaitsForKey = true;
        return;
    }
    ContinueServerSignIn();
}

void App::ContinueServerSignIn()
{
    signInWaitsForKey = false;
    busyText = "Signing in...";
    legacy::SetFieldKey(credentials.schoolCode);
    webPlatform = IsWebSchool(credentials.schoolCode);
    ConfigureClient();
    if (webPlatform)
        client->SetWebCredentials(credentials.schoolCode, credentials.userName, credentials.password);
    // The copy on this computer is read and parsed on the client's worker, in its turn before
    // the sign-in goes out: a large school's copy costs the window nothing. The report sets'
    // kept section texts are checked only if they are read: the server sends them again.
    ReadOfflineCopyThen([this] { SendValidate(); }, KeptSetsCheck::WhenRead);
}

void App::SendValidate()
{
    // Nothing on this computer yet, or a copy that couldn't be read: this sign-in's copy is
    // written whatever it brings.
    offlineCopyStale = offlineCopy.replies.empty();
    const std::string user = ToLower(credentials.userName);
    legacy::Request fields;
    if (credentials.invisible)
        fields.Add("invisible", "1");
    if (settings.beta)
        fields.Add("beta", "1");
    fields.Add("username", user);
    fields.Add("password", legacy::PasswordHash(credentials.password));
    fields.Add(legacy::kSchoolCodeKey, ToLower(credentials.schoolCode));
    fields.Add("check", legacy::CheckValue(user));
    fields.Add("version", std::string(kClientFamily) + kReleaseText);
    // The computer's description; sent, never logged.
    fields.Add("sysuser", platform::SystemUserName());
    fields.Add("sysname", platform::ComputerName());
    fields.Add("sysdesk", host ? host->DisplayModeText() : std::string());
    fields.Add("sysos", platform::SystemVersionText());
    client->Send("validate", fields.Body(), false, [this](const legacy::Reply& reply) {
        if (!reply.ok) {
            // Without the server, the copy on this computer is all there is: when it couldn't
            // be opened the teacher hears why no offline work is offered.
            std::string message = reply.error;
            if (reply.noAnswer && offlineCopyUnreadable)
                message += std::string(" ") + kUnreadableCopyText;
            SignInFailed(message, reply.noAnswer && !offlineCopy.replies.empty());
            return;
        }
        if (ToLower(reply.data.Get("status").Text()) != "ok") {
            SignInFailed("The school server didn't confirm the sign-in.", false);
            return;
        }
        std::string& keptValidate = offlineCopy.replies["validate"];
        if (keptValidate != json::Value::Dump(reply.data)) {
            keptValidate = reply.raw;
            offlineCopyStale = true;
        }
        schoolRecord.userId = text::ClampToInt32(text::ToInt(reply.data.Get("id").Text()));
        signInGdpr = legacy::ReadGdprFields(reply.data);
        // The unsent changes on this computer are read meanwhile, off this thread, for the
        // end of the sign-in (a reconnection keeps those it has).
        if (!reconnecting)
            ReadPendingAhead();
        LoadStep(0);
    });
}

bool App::SignInCancellable() const
{
    // The opening of the copy on this computer asks no server, and ends by itself.
    return busy && !offline && !reconnecting && screen != kScreenSignedIn;
}

void App::CancelSignIn()
{
    if (!SignInCancellable())
        return;
    // The request in flight ends at once and nothing of it reaches a callback; the next
    // sign-in starts the client again.
    if (client)
        client->Stop();
    SignInFailed(kSignInCancelledText, !offlineCopy.replies.empty());
}

void App::SignInFailed(const std::string& message, bool offerCopy)
{
    busy = false;
    busyText.clear();
    signInWaitsForKey = false;
    pendingRead.reset();
    if (reconnecting) {
        // Offline work goes on as it was: the tables and the copy that replies of this
        // attempt replaced are put back.
        reconnecting = false;
        schoolRecord = std::move(recordBeforeOnline);
        offlineCopy = std::move(copyBeforeOnline);
        copySetTexts.reset();
        serverSections.reset();
        recordBeforeOnline = legacy::SchoolRecord {};
        copyBeforeOnline = OfflineCopy {};
        ShowStatus("Still offline: " + message);
        return;
    }
    // A failed opening of the offline copy leaves no offline state behind: the next sign-in
    // is an online one.
    offline = false;
    signInError = message;
    offlineCopyOffered = offerCopy;
    if (!offerCopy)
        WipeText(credentials.password);
    passwordFocusRequest = true;
}

void App::LoadStep(int step, bool fromServer)
{
    if (step >= int(kLoadingSteps.size())) {
        const std::int32_t set = reconnecting && openClass.reportSetId != 0 ? openClass.reportSetId : schoolRecord.details.report;
        LoadReportSet(set, [this] { SignedIn(); });
        return;
    }
    const LoadingStepInfo& info = kLoadingSteps[size_t(step)];
    busyText = info.busyText;

    // Each table is decoded on the client's worker, into a record of its own that the
    // callback then moves into the school's: a school's thousands of pupils (their names
    // deciphered one by one) cost the window nothing. The subjects are merged with the
    // details' own list, which the worker is given.
    auto decoded = std::make_shared<legacy::SchoolRecord>();
    decoded->details.vsubjects = schoolRecord.details.vsubjects;
    const std::string request = info.request;

    // A table whose stamp hasn't changed since the offline copy was written comes from it, as
    // the copy's read parsed it (or, for a reply put in since, from its text).
    if (info.stamp && !fromServer) {
        auto kept = offlineCopy.replies.find(info.request);
        if (kept != offlineCopy.replies.end()
            && legacy::SameStamp(currentDetails.Get(info.stamp).Text(), previousDetails.Get(info.stamp).Text())) {
            std::shared_ptr<const ParsedReplies> parsed = keptReplies;
            const bool hasParsed = parsed && parsed->count(request) != 0;
            auto ok = std::make_shared<bool>(false);
            client->Post(
                [decoded, parsed, hasParsed, text = hasParsed ? std::string() : kept->second, request, ok](const legacy::Reply&) {
                    json::Value data;
                    if (!hasParsed && !json::Parse(text, data))
                        return;
                    DecodeTable(*decoded, request, hasParsed ? parsed->at(request) : data);
                    *ok = true;
                },
                [this, step, decoded, ok](const legacy::Reply&) {
                    // A kept text that doesn't read is fetched instead.
                    if (!*ok) {
                        LoadStep(step, true);
                        return;
                    }
                    TakeDecodedTable(schoolRecord, *decoded, kLoadingSteps[size_t(step)].request);
                    LoadStep(step + 1);
                });
            return;
        }
    }

    auto decode = [decoded, request](const legacy::Reply& reply) {
        if (reply.ok)
            DecodeTable(*decoded, request, reply.data);
    };
    client->Send(info.request, NewRequest().Body(), false, std::move(decode), [this, step, decoded](const legacy::Reply& reply) {
        const LoadingStepInfo& info = kLoadingSteps[size_t(step)];
        if (!reply.ok) {
            if (step == 7) {
                LoadStep(step + 1); // the pictures stay as they were
                return;
            }
            SignInFailed(reply.error, false);
            return;
        }
        std::string& kept = offlineCopy.replies[info.request];
        if (step == 0) {
            previousDetails = json::Value {};
            json::Value read;
            if (keptReplies && keptReplies->count("getdetails") != 0)
                previousDetails = keptReplies->at("getdetails");
            else if (!kept.empty() && json::Parse(kept, read))
                previousDetails = std::move(read);
            currentDetails = reply.data;
            // The details are fetched at every sign-in: the copy is written again only when
            // they say something else than it holds (the AI settings are never kept).
            json::Value forCopy;
            if (!json::Parse(legacy::DetailsReplyForCopy(reply.raw), forCopy) || json::Value::Dump(forCopy) != kept)
                offlineCopyStale = true;
        } else {
            // A table is fetched because its stamp moved on, or the copy lacks it.
            offlineCopyStale = true;
        }
        kept = reply.raw;
        TakeDecodedTable(schoolRecord, *decoded, info.request);
        LoadStep(step + 1);
    });
}

void App::SignedIn()
{
    busy = false;
    busyText.clear();
    signedInToSchool = true;
    if (!offline) {
        // Written off this thread, and only when this sign-in brought something new: the
        // loaded report set's texts are those just downloaded.
        if (offlineCopyStale)
            WriteOfflineCopy(false);
        // The school server was reached: the sign-in screen's note that it couldn't be, over
        // the users saved on this computer, is out of date when it is seen again.
        if (userListMessage == kSavedUsersText)
            userListMessage.clear();
    }

    if (reconnecting) {
        reconnecting = false;
        offline = false;
        recordBeforeOnline = legacy::SchoolRecord {};
        copyBeforeOnline = OfflineCopy {};
        // The class open while offline is made again from the school's texts, on the pupil and
        // section the teacher was on.
        ReselectAfterReload();
        ShowStatus("Back online.");
        FlushSections();
        return;
    }

    currentUser = legacy::User {};
    for (const legacy::User& user : schoolRecord.users) {
        if (user.id == schoolRecord.userId)
            currentUser = user;
    }
    if (currentUser.login.empty())
        currentUser.login = credentials.userName;
    userName = currentUser.login;
    settings.last_user = currentUser.login;
    SaveSettings();

    school = legacy::SchoolInfo(schoolRecord, credentials);

    // A school on the school server without a report set yet is set up by its administrator
    // in the quickstart wizard, which opens by itself.
    if (IsAdministrator() && !webPlatform && schoolRecord.reports.empty())
        ResetQuickstart();

    // The class to open: the teacher's own when it has pupils, else the first visible class
    // with pupils that the teacher may open. A teacher who may open none gets all classes
    // limited to the classes they may open (which is then empty), never every pupil.
    const std::int32_t current = schoolRecord.details.report;
    auto hasPupils = [this](std::int32_t form) {
        return std::any_of(schoolRecord.students.begin(), schoolRecord.students.end(),
            [form](const legacy::Student& pupil) { return pupil.form == form; });
    };
    std::int32_t chosen = 0;
    if (currentUser.form != 0 && hasPupils(currentUser.form)) {
        chosen = currentUser.form;
    } else {
        for (const legacy::Form& form : schoolRecord.forms) {
            if (!form.hidden && hasPupils(form.id) && MayOpenClass(form.id, current)) {
                chosen = form.id;
                break;
            }
        }
    }
    if (chosen == 0 && !IsHeadOrAdministrator())
        chosen = -1;

    ReadPendingChanges();
    OpenClass(chosen, current);
    ClearUndoForClass();
    lastSave = SteadySeconds();
    EnterMainWindow();
    if (!offline)
        FlushSections();
    // A school on the web API has an AI service of its own, paid with its credits.
    FetchCredits();

    // A teacher whose classes aren't open to her is told so, not that the school has none.
    if (chosen == -1 && std::any_of(schoolRecord.forms.begin(), schoolRecord.forms.end(),
                            [&](const legacy::Form& form) { return !form.hidden && hasPupils(form.id); }))
        ShowStatus("Signed in. You have no classes to open yet: ask the administrator to give you yours.");
    else if (schoolRecord.forms.empty() || openClass.pupils.empty())
        ShowStatus("Signed in. This school has no classes with pupils yet: add them in the classic program for now.");
    // Said last, so that no other message of the sign-in hides it.
    if (!pendingSetAside.empty())
        ShowStatus(PendingSetAsideText());
    OpenGdprReminder();
}

void App::ResetAfterSignOut()
{
    EndSectionEdit();
    // pending.dat keeps no section as saved that copy.dat holds by now.
    if (!savedNotCopied.empty()) {
        copyWriter.Flush();
        (void)DropCopiedSaves();
    }
    KeepPendingChanges();
    // Nothing of this session's requests reaches a callback after the sign-out: the client
    // stops at once (a request in flight with it) and the next sign-in starts it again. A
    // session on the web API is ended on the server first.
    if (client) {
        client->EndWebSession();
        client->Stop();
    }

    // The AI writing request and the school's credits belong to this session.
    StopAiWriting();
    aiWriting = AiWriting {};
    schoolCredits = SchoolCredits {};

    signedInToSchool = false;
    webPlatform = false;
    offline = false;
    reconnecting = false;
    busy = false;
    busyText.clear();
    signInWaitsForKey = false;

    offlineCopy = OfflineCopy {};
    copySetTexts.reset();
    serverSections.reset();
    recordBeforeOnline = legacy::SchoolRecord {};
    copyBeforeOnline = OfflineCopy {};
    pendingChanges.clear();
    savedNotCopied.clear();
    pendingFileUnread = false;
    pendingSetAside.clear();
    pendingRead.reset();
    keptReplies.reset();
    legacy::SetFieldKey("");

    SaveUndoFile();
    keptUndo.clear();
    keptUndoLoaded = false;
    keptUndoChanged = false;

    WipeText(credentials.password);
    credentials = legacy::Credentials {};
    schoolRecord = legacy::SchoolRecord {};
    currentUser = legacy::User {};
    previousDetails = json::Value {};
    currentDetails = json::Value {};
    signInGdpr = legacy::GdprFields {};
    // The window and its export end with the session; a reply still on its way is ignored.
    const std::uint64_t gdprRun = gdpr.exportRun;
    gdpr = GdprState {};
    gdpr.exportRun = gdprRun;
    // So does a GDPR import, with its log and the new teachers' passwords in it.
    const std::uint64_t importRun = gdprImport.importRun + 1;
    gdprImport = GdprImportState {};
    gdprImport.importRun = importRun;
    school = demoSchool;
    userName.clear();

    openClass = demo::MakeClassData();
    demoCurrentClass.reset();
    reportSetChoice = 0;
    selectedPupils.clear();
    ClearUndoForClass();
    currentPupil = 0;
    currentSection = 0;
    sectionPanePupil = -1;

    if (host) {
        ScreenRect rect = host->WindowRect();
        settings.window_x = rect.x;
        settings.window_y = rect.y;
        settings.window_w = rect.width;
        settings.window_h = rect.height;
    }
    settings.window_maximised = false;
    SaveSettings();
    SetSignInScreen(kScreenTeacherLogin);
}

}
