// The staged import of a .gdpr archive into the signed-in school: twelve stages of ordinary
// upload requests, one at a time, each followed by a re-read of the table it changed and a
// map from the archive's ids to the school's, which the later stages use for every reference.

#include "admin/gdpr_import.h"

#include "admin/passwords.h"
#include "admin/quickstart.h"
#include "app/app.h"
#include "foundation/files.h"
#include "platform/file_dialogs.h"
#include "school/request_fields.h"
#include "school/subjects.h"
#include "school/writers.h"

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <set>
#include <tuple>

namespace qm {

namespace {

// Reads an archive into memory, then uploads it to the school as a chain of queued requests.
// GdprImportLoadFile keeps the parsed archive and GdprImportBegin starts the chain.
// GdprImportStage fills the queue and sets what follows it; GdprImportRun sends one step, and its
// reply sends the next until the queue is empty. The follow-up then re-reads a table where needed,
// builds the id map and enters the next stage. A failed request is counted and passed over, but a
// failed re-read ends the import. All of it shares gdprImport, whose run number lets late replies
// be dropped.
constexpr const char* kReadBackFailed = "The school's data couldn't be read back from the server, so the import stopped.";

// The id of the last record whose name matches `name` loosely; 0 when none.
template <typename Record>
std::int32_t NamedId(const std::vector<Record>& records, const std::string& name)
{
    return LastNamedLoosely(records, name);
}

// A map by names: every archive record to the last school record of the same name.
template <typename Record>
std::map<int, int> MapByNames(const std::vector<Record>& archive, const std::vector<Record>& school)
{
    std::map<int, int> map;
    for (const Record& record : archive) {
        const std::int32_t id = NamedId(school, record.name);
        // A record without a namesake gets no entry, which MappedId later reads as 0. Two archive
        // records of one name both point to the same school record.
        if (id != 0)
            map[record.id] = id;
    }
    return map;
}

}

// Translates an archive id to a school id, with 0 for "no such record". With 5 mapped to 12, 5
// gives 12 and an unmapped 7 gives 0. The stages either send that 0 as an empty reference or skip
// the record.
int MappedId(const std::map<int, int>& map, int id)
{
    const auto found = map.find(id);
    return found == map.end() ? 0 : found->second;
}

// A UPN in the archive decides alone: the names aren't looked at, and a school pupil without one
// doesn't match. Without a UPN in the archive, the school's pupil must lack one too, and forename,
// surname, known-as name and date of birth must all agree. The date is compared exactly, the other
// texts trimmed and without regard to case.
bool SamePupil(const legacy::Student& archivePupil, const legacy::Student& schoolPupil)
{
    const std::string upn = TrimLower(archivePupil.upn);
    if (!upn.empty())
        return upn == TrimLower(schoolPupil.upn);
    return TrimLower(schoolPupil.upn).empty() && TrimLower(archivePupil.forename) == TrimLower(schoolPupil.forename)
        && TrimLower(archivePupil.surname) == TrimLower(schoolPupil.surname)
        && TrimLower(archivePupil.knownAs) == TrimLower(schoolPupil.knownAs) && archivePupil.dob == schoolPupil.dob;
}

// Finds a school picture with the same name and the same data. The first match wins, and 0 means
// none.
std::int32_t FindGdprPicture(const legacy::Image& archiveImage, const std::string& graphic,
    const std::vector<legacy::Image>& schoolImages)
{
    const std::string name = TrimLower(archiveImage.name);
    const std::string dataCheck = graphic.empty() ? std::string() : legacy::TextChecksum(graphic);
    for (const legacy::Image& image : schoolImages) {
        if (TrimLower(image.name) != name)
            continue;
        // The second test recognises a picture this import uploaded: the upload sends the checksum
        // of the graphic text as its crc, which may differ from the crc the archive recorded.
        // Without a graphic only the recorded crc can match.
        if (image.crc == archiveImage.crc || (!dataCheck.empty() && image.crc == dataCheck))
            return image.id;
    }
    return 0;
}

// Maps teachers by login. Logins are lower-cased here but archiveCode is compared as given, so the
// caller has to pass it in lower case. A teacher without a match gets no entry.
std::map<int, int> MapGdprTeachers(const std::vector<legacy::User>& archiveUsers, const std::string& archiveCode,
    std::int32_t signedInId, const std::vector<legacy::User>& schoolUsers)
{
    std::map<int, int> map;
    for (const legacy::User& user : archiveUsers) {
        const std::string login = TrimLower(user.login);
        if (login == archiveCode) {
            // The archive's administrator becomes the signed-in user, whatever that user's login
            // is, so references to the old one, such as the head teacher, carry over.
            map[user.id] = signedInId;
            continue;
        }
        // The loop runs to the end, so the last school user with the login wins, as in the
        // teachers' stage.
        for (const legacy::User& school : schoolUsers)
            if (TrimLower(school.login) == login)
                map[user.id] = school.id;
    }
    return map;
}

// Adds two fields that the callers append after WriteUser, for updated and new teachers alike.
void GdprUserExtras(legacy::Request& fields, const legacy::User& user)
{
    fields.Add("favourites", legacy::Base64Url(user.favourites)).Add("spelling", legacy::Base64Url(user.spelling));
}

std::string GdprPasswordLine(const legacy::User& user, const std::string& password)
{
    // Made in one buffer, so that no copy of the password is left behind in freed memory.
    const std::string login = TrimLower(user.login);
    std::string line;
    // The numbers are the lengths of the fixed pieces: 4 spaces, 15 for "'s username is ", 24 for
    // " and their new password " and 1 for the full stop. A name of 10, a login of 5 and a
    // password of 8 make 67. Change them with the wording: if the sum is too small, an append
    // moves the buffer and leaves a copy behind.
    line.reserve(4 + user.fullName.size() + 15 + login.size() + 24 + password.size() + 1);
    line.append("    ").append(user.fullName).append("'s username is ").append(login);
    line.append(" and their new password ").append(password).append(".");
    return line;
}

// Opening the window during an import leaves that import alone; otherwise the state starts afresh.
void App::OpenGdprImport()
{
    if (!gdprImport.running) {
        // The number is read before the state is replaced and goes up by one, so a reply that
        // belongs to the earlier state no longer matches and is ignored.
        const std::uint64_t run = gdprImport.importRun + 1;
        gdprImport = GdprImportState {};
        gdprImport.importRun = run;
    }
    gdprImport.open = true;
}

// The line is copied into the log, which is why a line holding a new password is pushed there
// directly instead.
void App::GdprImportLog(const std::string& line)
{
    gdprImport.log.push_back(line);
    gdprImport.scrollLog = true;
}

void App::GdprImportQueue(const std::string& command, const legacy::Request& fields, const std::string& logLine,
    std::function<void(const legacy::Reply&)> callback)
{
    // The step's members are in the order command, log line, fields, callback, unlike the
    // parameters. Nothing is sent until GdprImportRun takes the step from the front.
    gdprImport.steps.push_back({ command, logLine, fields, std::move(callback) });
}

void App::GdprImportLoad()
{
    // A running import reads the loaded archive at each stage, so another can't be chosen
    // meanwhile.
    if (gdprImport.running)
        return;
    const std::string path = platform::ChooseOpenFile("GDPR import", "GDPR files", "gdpr");
    if (path.empty())
        return;
    GdprImportLoadFile(path);
}

void App::GdprImportLoadFile(const std::string& path)
{
    GdprImportState& state = gdprImport;
    state.log.clear();
    state.message.clear();
    std::string bytes;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // The size is checked before the file is read, so an oversized file isn't taken into memory.
    // The error is tested first because the size means nothing when the call failed.
    if (error || size > legacy::kGdprMaxFileSize || !ReadFile(path, bytes)) {
        state.message = "That isn't a GDPR file this can read.";
        return;
    }
    const std::filesystem::path file(path);
    // The file is parsed into a new archive that replaces the state's one only after success.
    auto archive = std::make_shared<legacy::GdprArchive>();
    const std::string result = legacy::ReadGdprFile(bytes, file.stem().string(), credentials.schoolCode, *archive);
    // An empty result means the file was read; otherwise the text is the message to show.
    if (!result.empty()) {
        state.message = result;
        return;
    }
    state.fileName = file.filename().string();
    const legacy::GdprArchive& a = *archive;
    GdprImportLog("Read " + state.fileName + " (licence '" + a.schoolCode + "'): " + std::to_string(a.subjects.size())
        + " subjects, " + std::to_string(a.images.size()) + " pictures, " + std::to_string(a.profiles.size())
        + " layouts, " + std::to_string(a.forms.size()) + " classes, " + std::to_string(a.users.size()) + " teachers, "
        + std::to_string(a.reports.size()) + " report sets, " + std::to_string(a.students.size()) + " pupils, "
        + std::to_string(a.documents.size()) + " documents and " + std::to_string(a.paragraphs.size())
        + " reports' texts.");
    // These problems are listed but don't stop the import.
    for (const std::string& problem : a.problems)
        GdprImportLog("  " + problem);
    if (const int unreadable = a.UnreadableTexts())
        GdprImportLog("  " + std::to_string(unreadable) + " texts are encrypted for another licence and will be left out.");
    state.archive = std::move(archive);
    // Nothing has been uploaded yet; the uploads start with GdprImportBegin.
    state.confirmAsked = true;
}

// Starts the chain at stage 0. It needs a loaded archive and an administrator, and does nothing
// while an import runs.
void App::GdprImportBegin()
{
    GdprImportState& state = gdprImport;
    if (state.running || !state.archive || !IsAdministrator())
        return;
    state.running = true;
    state.stage = 0;
    state.failures = 0;
    // The maps hold ids of one archive and would give wrong references if they were carried into
    // the import of another.
    state.subjectIds.clear();
    state.pictureIds.clear();
    state.layoutIds.clear();
    state.classIds.clear();
    state.teacherIds.clear();
    state.reportSetIds.clear();
    state.pupilIds.clear();
    state.documentIds.clear();
    state.documentByReportAndPupil.clear();
    state.schoolTexts.clear();
    GdprImportStage();
}

// Sends the front step, or runs the stage's follow-up once the queue is empty. It is called at the
// end of a stage and again after each reply, which keeps one request out at a time.
void App::GdprImportRun()
{
    GdprImportState& state = gdprImport;
    if (!state.running)
        return;
    if (state.steps.empty()) {
        // The follow-up is moved out before it is called because it can lead to GdprImportStage,
        // which assigns a new one. Called in place, the function would be replaced while it was
        // still running.
        std::function<void()> then = std::move(state.then);
        state.then = nullptr;
        if (then)
            then();
        return;
    }
    // The step leaves the queue before it is sent, so its callback is free to put another step at
    // the front.
    GdprImportStep step = std::move(state.steps.front());
    state.steps.pop_front();
    if (!step.logLine.empty())
        GdprImportLog(step.logLine);
    if (!client) {
        GdprImportFinish(kReadBackFailed);
        return;
    }
    // The signed-in user's credentials first, then the step's own fields.
    const std::string credentialsText = NewRequest().Text();
    const std::string& own = step.fields.Text();
    // Both texts are lists of members without braces, and the comma goes in only when both hold
    // something: "a":"1" and "b":"2" become {"a":"1","b":"2"}.
    const std::string body = "{" + credentialsText + (credentialsText.empty() || own.empty() ? "" : ",") + own + "}";
    const std::uint64_t run = state.importRun;
    // Searching from position 0 tests only the beginning of the command: "getparagraphs" gives
    // false, "uploadsubject" and "downloaddocument" give true.
    const bool fewer = step.command.rfind("get", 0) != 0;
    client->Send(step.command, body, fewer,
        [this, run, callback = std::move(step.callback)](const legacy::Reply& reply) {
            // A reply may arrive after the import ended or its state was replaced; it must then
            // neither log, count nor send anything.
            if (gdprImport.importRun != run || !gdprImport.running)
                return;
            if (!reply.ok) {
                ++gdprImport.failures;
                GdprImportLog("    not done: " + reply.error);
            }
            // The callback runs for failed replies too, so it has to check ok itself. It runs
            // before the next send, so a step it puts at the front goes out next.
            if (callback)
                callback(reply);
            GdprImportRun();
        });
}

// Re-reads tables and goes on with next only when that worked. The maps are built from these
// tables, so continuing with old ones would miss the records just uploaded.
void App::GdprImportReload(std::vector<std::string> tables, std::function<void()> next)
{
    const std::uint64_t run = gdprImport.importRun;
    ReloadTables(std::move(tables), [this, run, next = std::move(next)](bool ok) {
        if (gdprImport.importRun != run || !gdprImport.running)
            return;
        if (!ok) {
            GdprImportFinish(kReadBackFailed);
            return;
        }
        next();
    });
}

// Ends the import. An empty message means every stage was reached; any other text is the reason it
// stopped early, and the open class is then left as it is.
void App::GdprImportFinish(const std::string& message)
{
    GdprImportState& state = gdprImport;
    state.running = false;
    // The waiting steps go too, together with whatever their callbacks hold, such as passwords not
    // yet sent.
    state.steps.clear();
    state.then = nullptr;
    state.schoolTexts.clear();
    if (!message.empty()) {
        GdprImportLog(message);
        state.message = message;
        return;
    }
    GdprImportLog("Completed importing GDPR data.");
    state.message = state.failures == 0
        ? std::string("Imported.")
        : "Imported, but " + std::to_string(state.failures) + " parts couldn't be (see the list).";
    // The open class again, from the tables as they are now.
    const std::int32_t reportSet = openClass.reportSetId != 0 ? openClass.reportSetId : schoolRecord.details.report;
    if (reportSet == 0)
        return;
    // The class id is copied now because the calls below run later, when openClass may have
    // changed.
    const std::int32_t classId = openClass.classId;
    // The calls are nested so that the order holds: saving, then loading the report set, then
    // opening the class and clearing its undo.
    AfterSaving([this, reportSet, classId] {
        LoadReportSet(reportSet, [this, reportSet, classId] {
            OpenClass(classId, reportSet);
            ClearUndoForClass();
        });
    });
}

// Runs one stage: queues its requests, sets the follow-up and starts the queue. The order matters,
// since a stage may use the maps of earlier ones: layouts need subjects, classes need layouts and
// pictures, and texts need nearly all of them.
void App::GdprImportStage()
{
    GdprImportState& state = gdprImport;
    if (!state.running || !state.archive)
        return;
    const legacy::GdprArchive& a = *state.archive;
    // The number goes up before the work, so the follow-up's call of this same function enters the
    // next stage.
    const int stage = state.stage++;
    auto nextStage = [this] { GdprImportStage(); };
    switch (stage) {
    case 0: {
        GdprImportLog("Subjects:");
        for (const legacy::Subject& subject : a.subjects) {
            // A subject the school already has is left unchanged.
            if (legacy::MatchArchiveSubject(subject, schoolRecord.subjects) != 0)
                continue;
            // Only the name and the bank are carried over; the other members keep their defaults,
            // so the archive's id isn't sent.
            legacy::Subject fresh;
            fresh.name = subject.name;
            fresh.bank = subject.bank;
            legacy::Request fields;
            legacy::WriteSubject(fields, fresh);
            GdprImportQueue("uploadsubject", fields, "  Adding: " + subject.name, {});
        }
        state.then = [this] {
            GdprImportReload({ "getsubjects" }, [this] {
                GdprImportState& s = gdprImport;
                s.subjectIds.clear();
                // The school's subjects with negative ids stand for themselves, so references to
                // them survive the mapping. The archive's own subjects are entered afterwards and
                // override an equal id.
                for (const legacy::Subject& subject : schoolRecord.subjects)
                    if (subject.id < 0)
                        s.subjectIds[subject.id] = subject.id;
                for (const legacy::Subject& subject : s.archive->subjects)
                    s.subjectIds[subject.id] = legacy::MatchArchiveSubject(subject, schoolRecord.subjects);
                GdprImportStage();
            });
        };
        break;
    }
    case 1: {
        GdprImportLog("Pictures:");
        for (const legacy::Image& image : a.images) {
            const auto held = a.pictures.find(image.id);
            const std::string graphic = held == a.pictures.end() ? std::string() : held->second;
            // A picture already in the school isn't sent again.
            if (FindGdprPicture(image, graphic, schoolRecord.images) != 0)
                continue;
            if (graphic.empty()) {
                // Without its data the picture can't be uploaded. The search after the re-read
                // then gives 0 unless the school has it, and what refers to it loses its picture.
                GdprImportLog("  " + image.name + ": the picture itself isn't in the file.");
                continue;
            }
            legacy::Request fields;
            fields.Add("name", image.name)
                .Add("graphic", graphic)
                .Add("crc", legacy::TextChecksum(graphic))
                .AddNumber("imagetype", image.imageType)
                .AddNumber("resizex", image.resizeX)
                .AddNumber("resizey", image.resizeY)
                .AddNumber("offsetx", image.offsetX)
                .AddNumber("offsety", image.offsetY);
            GdprImportQueue("uploadimage", fields, "  Adding: " + image.name, {});
        }
        state.then = [this] {
            GdprImportReload({ "getimages" }, [this] {
                GdprImportState& s = gdprImport;
                s.pictureIds.clear();
                for (const legacy::Image& image : s.archive->images) {
                    const auto held = s.archive->pictures.find(image.id);
                    const std::string graphic = held == s.archive->pictures.end() ? std::string() : held->second;
                    // The same search as before the upload now finds the new pictures by the
                    // checksum sent with them. Those still missing are entered as 0.
                    s.pictureIds[image.id] = FindGdprPicture(image, graphic, schoolRecord.images);
                }
                GdprImportStage();
            });
        };
        break;
    }
    case 2: {
        GdprImportLog("Layouts:");
        for (const legacy::Profile& profile : a.profiles) {
            // A layout of the same name is replaced through "old"; without one the field is left
            // out and the layout is added.
            const std::int32_t old = NamedId(schoolRecord.profiles, profile.name);
            legacy::Request fields;
            if (old != 0)
                fields.AddNumber("old", old);
            // A hidden layout is sent with "!" before its name: a hidden "Summer" goes as
            // "!Summer". The section list holds subject ids, so it has to go through the map made
            // in stage 0.
            fields.Add("name", (profile.hidden ? "!" : "") + profile.name)
                .Add("sectionlist", legacy::RemapSubjectIds(profile.sectionList, profile.advanced != 0, state.subjectIds))
                .AddNumber("advanced", profile.advanced != 0 ? 1 : 0)
                .AddNumber("orientation", profile.orientation);
            GdprImportQueue("uploadprofile", fields, (old != 0 ? "  Updating: " : "  Adding: ") + profile.name, {});
        }
        state.then = [this] {
            GdprImportReload({ "getprofiles" }, [this] {
                gdprImport.layoutIds = MapByNames(gdprImport.archive->profiles, schoolRecord.profiles);
                GdprImportStage();
            });
        };
        break;
    }
    case 3:
    case 4: {
        // Classes are sent twice because a class may name a next class that doesn't exist yet. If
        // 7A leads to 8A and both are new, stage 3 adds them and maps their ids, and stage 4 can
        // then send 7A with 8A's school id.
        const bool nextClasses = stage == 4;
        GdprImportLog(nextClasses ? "Classes' next classes:" : "Classes:");
        for (const legacy::Form& form : a.forms) {
            // The second pass skips classes without a next class, as the first pass has already
            // sent all they have.
            if (nextClasses && form.next == 0)
                continue;
            const std::int32_t old = NamedId(schoolRecord.forms, form.name);
            legacy::Form copy = form;
            copy.id = old;
            copy.profile = MappedId(state.layoutIds, form.profile);
            copy.profile1 = MappedId(state.layoutIds, form.profile1);
            copy.profile2 = MappedId(state.layoutIds, form.profile2);
            copy.image = MappedId(state.pictureIds, form.image);
            if (nextClasses) {
                copy.next = MappedId(state.classIds, form.next);
            } else {
                // In the first pass a class already in the school keeps the next class it has, and
                // a new one gets 0. The archive's own value isn't usable until classIds is filled.
                copy.next = 0;
                for (const legacy::Form& existing : schoolRecord.forms)
                    if (existing.id == old)
                        copy.next = existing.next;
            }
            legacy::Request fields;
            legacy::WriteForm(fields, copy);
            GdprImportQueue("uploadform", fields, (old != 0 ? "  Updating: " : "  Adding: ") + form.name, {});
        }
        state.then = [this] {
            GdprImportReload({ "getforms" }, [this] {
                gdprImport.classIds = MapByNames(gdprImport.archive->forms, schoolRecord.forms);
                GdprImportStage();
            });
        };
        break;
    }
    case 5: {
        GdprImportLog("Teachers:");
        // Kept in lower case for comparison, so that no other teacher's record in the archive
        // overwrites the account doing the import.
        const std::string signedIn = TrimLower(currentUser.login);
        for (const legacy::User& user : a.users) {
            legacy::User copy = user;
            copy.form = MappedId(state.classIds, user.form);
            copy.image = MappedId(state.pictureIds, user.image);
            const std::string login = TrimLower(user.login);
            if (login == a.schoolCode) {
                // The old administrator is the signed-in one; the file changes only the name,
                // class and signature, never the administrator's login, rights or address.
                legacy::User admin = currentUser;
                admin.fullName = copy.fullName;
                admin.form = copy.form;
                admin.image = copy.image;
                admin.access = "*";
                legacy::Request fields;
                legacy::WriteUser(fields, admin, currentUser.login, {});
                GdprUserExtras(fields, user);
                GdprImportQueue("updateuser", fields, "  Updating the administrator: " + user.fullName, {});
                continue;
            }
            // Matched by login alone: another teacher who shares a full name isn't overwritten.
            const legacy::User* found = nullptr;
            // The pointer refers into the school's table and is used before the next re-read,
            // which may replace that table.
            for (const legacy::User& school : schoolRecord.users)
                if (TrimLower(school.login) == login)
                    found = &school;
            // This archive teacher isn't the archive's administrator but has the signed-in user's
            // login, so the record is passed over.
            if (found && TrimLower(found->login) == signedIn)
                continue;
            if (found) {
                // The match ignores case and outer blanks, so the login is sent in the school's
                // own spelling.
                copy.login = found->login;
                legacy::Request fields;
                legacy::WriteUser(fields, copy, found->login, {});
                GdprUserExtras(fields, user);
                GdprImportQueue("updateuser", fields, "  Updating: " + user.fullName, {});
                continue;
            }
            // The password lives in this step alone until its line is logged, and is wiped
            // wherever the step ends (sent, or dropped with the import).
            auto password = std::make_shared<SecretText>(MakePassword(settings.easy_passwords));
            legacy::Request fields;
            legacy::WriteUser(fields, copy, {}, password->text);
            GdprUserExtras(fields, user);
            GdprImportQueue("createuser", fields, "  Adding: " + user.fullName,
                [this, copy, password](const legacy::Reply& reply) {
                    // The password is shown only when the account was made; a refused request
                    // leaves just its error in the log.
                    if (reply.ok) {
                        // Moved into the log, never copied.
                        gdprImport.log.push_back(GdprPasswordLine(copy, password->text));
                        gdprImport.scrollLog = true;
                    }
                    WipeText(password->text);
                });
        }
        state.then = [this] {
            GdprImportReload({ "getusers" }, [this] {
                // This comes after the re-read because new teachers get their ids from the server.
                gdprImport.teacherIds = MapGdprTeachers(gdprImport.archive->users, gdprImport.archive->schoolCode,
                    currentUser.id, schoolRecord.users);
                GdprImportStage();
            });
        };
        break;
    }
    case 6: {
        GdprImportLog("Report sets:");
        for (const legacy::Report& report : a.reports) {
            legacy::Report copy = report;
            // The archive's id is replaced by the school's id for the same name, or by 0 for a set
            // to be added.
            copy.id = NamedId(schoolRecord.reports, report.name);
            // The season (summer, spring, winter) is copied as it is: it isn't a layout id.
            legacy::Request fields;
            legacy::WriteReport(fields, copy);
            GdprImportQueue("uploadreport", fields, (copy.id != 0 ? "  Updating: " : "  Adding: ") + report.name, {});
        }
        state.then = [this] {
            GdprImportReload({ "getreports" }, [this] {
                gdprImport.reportSetIds = MapByNames(gdprImport.archive->reports, schoolRecord.reports);
                GdprImportStage();
            });
        };
        break;
    }
    case 7: {
        GdprImportLog("The school's details:");
        // An archive without details sends nothing here, but the re-read and the next stage still
        // follow.
        if (a.hasDetails) {
            legacy::Details copy = a.details;
            copy.report = MappedId(state.reportSetIds, a.details.report);
            // These ids are held as text, so they are read as numbers, mapped and written back:
            // "17" with 17 mapped to 42 gives "42". An empty text reads as 0, and an unmapped
            // teacher gives "0".
            copy.headTeacher = std::to_string(MappedId(state.teacherIds, std::atoi(a.details.headTeacher.c_str())));
            copy.deputyHead = std::to_string(MappedId(state.teacherIds, std::atoi(a.details.deputyHead.c_str())));
            copy.image = MappedId(state.pictureIds, a.details.image);
            legacy::Request fields;
            legacy::WriteDetails(fields, copy);
            // The server reads "grades" straight after the record.
            fields.Add("grades", a.details.grades)
                .Add("vsubjects", legacy::Base64Url(a.details.vsubjects))
                .Add("banks", legacy::Base64Url(a.details.banks));
            GdprImportQueue("updatedetails", fields, "  Updating: " + a.details.name, {});
        }
        // The details are a single record, so there are no ids to map after this re-read.
        state.then = [this] { GdprImportReload({ "getdetails" }, [this] { GdprImportStage(); }); };
        break;
    }
    case 8: {
        GdprImportLog("Pupils:");
        for (const legacy::Student& pupil : a.students) {
            std::int32_t old = 0;
            // The loop doesn't stop at a match, so the last one counts, here and when pupilIds is
            // filled below.
            for (const legacy::Student& school : schoolRecord.students)
                if (SamePupil(pupil, school))
                    old = school.id;
            legacy::Student copy = pupil;
            copy.id = old;
            // The references were mapped by earlier stages; one without a counterpart is sent as
            // 0.
            copy.form = MappedId(state.classIds, pupil.form);
            copy.profile = MappedId(state.layoutIds, pupil.profile);
            copy.image = MappedId(state.pictureIds, pupil.image);
            legacy::Request fields;
            legacy::WriteStudent(fields, copy);
            GdprImportQueue("uploadstudent", fields,
                (old != 0 ? "  Updating: " : "  Adding: ") + pupil.forename + " " + pupil.surname, {});
        }
        state.then = [this] {
            GdprImportReload({ "getstudents" }, [this] {
                GdprImportState& s = gdprImport;
                s.pupilIds.clear();
                // A pupil who still isn't found gets no entry, and their documents and texts are
                // left out of the later stages.
                for (const legacy::Student& pupil : s.archive->students)
                    for (const legacy::Student& school : schoolRecord.students)
                        if (SamePupil(pupil, school))
                            s.pupilIds[pupil.id] = school.id;
                GdprImportStage();
            });
        };
        break;
    }
    case 9: {
        GdprImportLog("Report documents:");
        for (const legacy::Document& document : a.documents) {
            const int pupil = MappedId(state.pupilIds, document.student);
            const int report = MappedId(state.reportSetIds, document.report);
            // A document needs both its pupil and its report set. A missing class or layout
            // doesn't stop it and goes as 0.
            if (pupil == 0 || report == 0)
                continue;
            const int form = MappedId(state.classIds, document.form);
            const int profile = MappedId(state.layoutIds, document.profile);
            legacy::Request fields;
            fields.Add("idonly", "1")
                .AddNumber("student", pupil)
                .AddNumber("form", form)
                .AddNumber("report", report)
                .AddNumber("profile", profile)
                .AddNumber("year", document.year);
            // The reply brings the school's id for this document. The callback holds its own
            // copies of the record and the mapped ids, since it runs long after this loop has
            // ended.
            GdprImportQueue("downloaddocument", fields, {},
                [this, document, pupil, report, form, profile](const legacy::Reply& reply) {
                    GdprDocumentArrived(reply, document, pupil, report, form, profile);
                });
        }
        // The queue was empty when the stage began and each document added one step, so its size
        // is the number of documents. The updates are queued later, as the replies arrive.
        GdprImportLog("  " + std::to_string(state.steps.size()) + " to bring in.");
        // No table is re-read: GdprDocumentArrived fills the document maps from the replies.
        state.then = nextStage;
        break;
    }
    case 10: {
        // Several archive sets can map to one school set, and the set removes the repeats: 3 and 4
        // both mapped to 8 make one request.
        std::set<int> sets;
        for (const auto& [from, to] : state.reportSetIds)
            if (to != 0)
                sets.insert(to);
        for (const int report : sets) {
            legacy::Request fields;
            fields.AddNumber("report", report);
            GdprImportQueue("getparagraphs", fields, {}, [this](const legacy::Reply& reply) {
                if (!reply.ok)
                    return;
                // The texts of all sets gather here for the comparison in the next stage, and
                // GdprImportFinish lets them go.
                for (legacy::Paragraph& paragraph : legacy::ReadParagraphs(reply.data))
                    gdprImport.schoolTexts.push_back(std::move(paragraph));
            });
        }
        state.then = nextStage;
        break;
    }
    case 11: {
        GdprImportLog("Reports' texts:");
        int same = 0;
        int leftOut = 0;
        // The school's current text of each (report set, pupil, subject): the last one fetched.
        // Looked up, not searched for: a large school has tens of thousands of texts.
        std::map<std::tuple<int, int, int>, const legacy::Paragraph*> currentTexts;
        // Later texts overwrite earlier ones with the same key. The map holds pointers into
        // schoolTexts, which must not change while this stage builds its steps.
        for (const legacy::Paragraph& school : state.schoolTexts)
            currentTexts[{ school.report, school.student, school.subject }] = &school;
        std::map<int, const legacy::Student*> pupilsById;
        for (const legacy::Student& school : schoolRecord.students)
            pupilsById[school.id] = &school;
        for (const legacy::Paragraph& text : a.paragraphs) {
            const int report = MappedId(state.reportSetIds, text.report);
            const int pupil = MappedId(state.pupilIds, text.student);
            const int subject = MappedId(state.subjectIds, text.subject);
            // Only 0 counts as missing, so a text of a subject with a negative id is still brought
            // in.
            if (report == 0 || pupil == 0 || subject == 0 || text.bodyUnreadable) {
                ++leftOut;
                continue;
            }
            // The archive's own document id is tried first, then the document fetched for the same
            // report set and pupil. When neither is known, 0 is sent.
            int document = MappedId(state.documentIds, text.document);
            if (document == 0) {
                const auto found = state.documentByReportAndPupil.find({ report, pupil });
                document = found == state.documentByReportAndPupil.end() ? 0 : found->second;
            }
            const auto found = currentTexts.find({ report, pupil, subject });
            const legacy::Paragraph* current = found == currentTexts.end() ? nullptr : found->second;
            // Equal texts aren't sent, so repeating an import skips what is already there. The
            // word count and the scaler aren't compared: a difference in those alone doesn't cause
            // an upload.
            if (current && current->body == text.body && current->state == text.state
                && current->assessment == text.assessment && current->grade == text.grade
                && current->assessText == text.assessText) {
                ++same;
                continue;
            }
            legacy::Request fields;
            // The checksum is taken from the plain body, before it is encoded for sending.
            fields.Add("newcheck", legacy::TextChecksum(text.body))
                .Add("body", legacy::Base64Url(text.body))
                .AddNumber("report", report)
                .AddNumber("state", text.state)
                .AddNumber("assessment", text.assessment)
                .Add("assesstext", legacy::Base64Url(text.assessText))
                .AddNumber("words", text.words)
                .Add("grade", legacy::Base64Url(text.grade))
                .AddNumber("document", document)
                .AddNumber("subject", subject)
                .AddNumber("student", pupil)
                .Add("scaler", text.scaler);
            // A replacement names the school's text and the checksum it had when it was fetched in
            // stage 10; a new text has no id and sends "0" instead.
            if (current)
                fields.AddNumber("paragraph", current->id).Add("oldcheck", current->checksum);
            else
                fields.Add("oldcheck", "0");
            // The name serves only the log line and stays empty when the pupil isn't found.
            std::string name;
            if (const auto named = pupilsById.find(pupil); named != pupilsById.end())
                name = named->second->forename + " " + named->second->surname;
            GdprImportQueue("saveparagraph", fields,
                (current ? "  Updating: " : "  Adding: ") + legacy::SubjectName(schoolRecord.subjects, subject) + " for "
                    + name,
                {});
        }
        if (same > 0)
            GdprImportLog("  " + std::to_string(same) + " are already the same.");
        if (leftOut > 0)
            GdprImportLog("  " + std::to_string(leftOut)
                + " left out (their pupil, report set or subject isn't there, or they couldn't be read).");
        state.then = nextStage;
        break;
    }
    default:
        // Reached after stage 11. It queues nothing and leaves by its own return, because the
        // re-read itself leads to the end of the import.
        GdprImportLog("Reading the school's data again...");
        GdprImportReload({ "getdetails", "getusers", "getforms", "getprofiles", "getstudents", "getsubjects", "getreports",
                             "getimages" },
            [this] { GdprImportFinish({}); });
        return;
    }
    // With nothing queued this goes straight to the follow-up, so an empty stage still leads on to
    // the next.
    GdprImportRun();
}

// Records the school's id for an archive document, then queues the update that carries the
// archive's values over. The pupil, report set, class and layout passed in are already school ids.
void App::GdprDocumentArrived(const legacy::Reply& reply, const legacy::Document& document, int pupil, int report,
    int form, int profile)
{
    // GdprImportRun has already counted and logged the failure.
    if (!reply.ok)
        return;
    const std::vector<legacy::Document> documents = legacy::ReadDocuments(reply.data, "document");
    // Without an id there is nothing to update, and neither map gets an entry for this document.
    if (documents.empty() || documents.front().id == 0)
        return;
    const int id = documents.front().id;
    gdprImport.documentIds[document.id] = id;
    // The second key serves texts whose own document id isn't in the map. When several archive
    // documents share a report set and pupil, the last reply wins.
    gdprImport.documentByReportAndPupil[{ report, pupil }] = id;
    legacy::Request fields;
    fields.AddNumber("doc", id)
        .AddNumber("report", report)
        .AddNumber("student", pupil)
        .AddNumber("profile", profile)
        .AddNumber("form", form)
        .AddNumber("state", document.state)
        .AddNumber("attended", document.attended)
        .AddNumber("unauthorised", document.unauthorised)
        .AddNumber("total", document.total)
        .AddNumber("late", document.late);
    // Put at the front, the update goes out before the remaining downloads, so each document is
    // finished before the next is asked for. Its log line is empty, so it adds nothing to the list
    // unless it fails.
    gdprImport.steps.push_front({ "updatedocument", {}, fields, {} });
}

}
