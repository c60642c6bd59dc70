// Support: the Backups menu's Support submenu, its three questions, the support package,
// recovery data and clearing the school's local data.
//
//   DrawSupportMenu()            Backups > Support, while the advanced items are shown
//   DrawSupportQuestions()       every frame: a pending question opens, the open one is drawn
//   SaveSupportPackage()         posted: save dialog, settings filtered, the Local and Settings
//                                folders listed (a few of the program's own records added
//                                whole), about.txt, readable reports when asked; one atomic write
//   LoadSupportRecoveryData()    posted: open dialog, JSON or lines, each copy put first in its
//                                section's history file, marked "support"
//   ClearSupportData()           the question's button: files deleted, what is held in memory
//                                let go, everyone's reports fetched again
//
// Everything runs on the UI thread; the package is built in memory.

#include "update/support.h"

#include "app/app.h"
#include "app/host.h"
#include "app/icon_font.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "foundation/deflate.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "foundation/text.h"
#include "foundation/zip.h"
#include "platform/file_dialogs.h"
#include "platform/folders.h"
#include "platform/protected_file.h"
#include "platform/system_info.h"
#include "school/sign_in_entropy.h"
#include "update/crash_handler.h"
#include "writing/history_window.h"

#include <imgui.h>

#include <cstdlib>
#include <ctime>
#include <system_error>

namespace qm {

namespace {

// A CSV formats file must be smaller than this to be packed: at 1,999,999 bytes it goes in whole,
// at exactly 2,000,000 it is only listed.
constexpr std::uintmax_t kMostFormatsBytes = 2000000;

// ImGui builds the popup's identity from the part starting at "###", so the three titles name one
// and the same popup while the visible words differ. Any other number gives null, which
// DrawSupportQuestions takes to mean that no question is open; a question without a case here
// wouldn't be drawn.
const char* QuestionTitle(std::int32_t question)
{
    switch (question) {
    case kSupportPackageQuestion:
        return "Support package###supportQuestion";
    case kClearCacheQuestion:
        return "Clear the cached data###supportQuestion";
    case kClearAllQuestion:
        return "Clear and refresh local data###supportQuestion";
    default:
        return nullptr;
    }
}

bool EndsWith(std::string_view text, std::string_view ending)
{
    // The lengths are compared first because the subtraction is unsigned: with a text shorter than
    // the ending it would wrap to a huge position and substr would throw.
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

std::string FileNameOf(std::string_view relative)
{
    // A path without "/" is its own file name; "crashes/a.txt" has its last slash at 7 and gives
    // "a.txt".
    const size_t slash = relative.rfind('/');
    return std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
}

// A folder name read as a number the way atol reads it: other names give 0.
std::int32_t NameAsNumber(const std::string& name)
{
    // atol stops at the first character that can't belong to the number: "12abc" gives 12, and a
    // column heading such as "pupil" gives 0, which AddRecoveryCopy refuses as an id.
    return std::int32_t(std::atol(name.c_str()));
}

// The local date and time together with whether the conversion worked; `local` means something
// only while `valid` is true.
struct LocalStamp {
    std::tm local {};
    bool valid = false;
};

LocalStamp Now()
{
    LocalStamp stamp;
    const std::time_t now = std::time(nullptr);
    // localtime_r fills the struct it is given rather than a shared static one, and returns null
    // when the time can't be converted.
    stamp.valid = localtime_r(&now, &stamp.local) != nullptr;
    return stamp;
}

// The error_code form keeps remove_all from throwing on file system errors, and a path that
// doesn't exist isn't an error. A folder goes with everything under it, so callers must pass
// exactly the folder they mean.
void RemoveQuietly(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

}

SupportState& Support()
{
    // Built on the first call and shared by the menu, which only sets questionPending, and
    // DrawSupportQuestions, which does the rest. It has no lock and relies on both running on the
    // UI thread.
    static SupportState state;
    return state;
}

bool HasWorkNotOnServer(const App& app)
{
    // Clearing everything deletes the school folder, pending.dat included, so a change still in
    // the queue counts as work to lose even when no class is open.
    if (!app.pendingChanges.empty())
        return true;
    for (const PupilReport& report : app.openClass.reports) {
        for (const Section& section : report.sections) {
            if (section.IsChanged())
                return true;
        }
    }
    return false;
}

bool IsSecretSettingLine(std::string_view line)
{
    const size_t equals = line.find('=');
    // Only the part before "=" is searched, so "theme=token" stays while "AI_Account=5" is
    // dropped. The words match anywhere in the key, so "keyboard=uk" is left out too, and a
    // heading such as "[keys]", having no "=", is judged as a whole line.
    const std::string key = ToLower(std::string(equals == std::string_view::npos ? line : line.substr(0, equals)));
    for (const char* word : { "token", "password", "secret", "key", "ai_account", "voice_account" }) {
        if (key.find(word) != std::string::npos)
            return true;
    }
    return false;
}

std::string FilterSettingsText(std::string_view text)
{
    // "size=2\ntoken=x\nfont=9" comes out as "size=2\nfont=9\n": the secret line goes with its
    // line end, and the last line gains one it didn't have.
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (!IsSecretSettingLine(line)) {
            out += line;
            out += '\n';
        }
        start = end + 1;
    }
    return out;
}

bool IsSupportPackageFile(std::string_view relative, std::uintmax_t size, bool fromLocal)
{
    const size_t slash = relative.find('/');
    // For a file directly in the folder, `first` is the file's own name, so the tests below look
    // at `slash` as well. "crashes/a.txt" is accepted; "crashes/old/a.txt" has a second slash,
    // fails both Local tests and ends at false.
    const std::string_view first = slash == std::string_view::npos ? relative : relative.substr(0, slash);
    if (first == "banks" || first == "dictionaries")
        return false;
    const std::string name = FileNameOf(relative);
    if (fromLocal) {
        // The crash records the crash handler writes (their dumps are only listed).
        if (first == "crashes" && slash != std::string_view::npos && relative.find('/', slash + 1) == std::string_view::npos)
            return EndsWith(name, ".txt");
        // The import formats the CSV wizard keeps, beside the school folders.
        if (slash == std::string_view::npos && name.starts_with("csv-formats") && EndsWith(name, ".json"))
            return size < kMostFormatsBytes;
        return false;
    }
    // The whole relative path is compared, so a file of that name in a subfolder is refused. So is
    // settings.ini, which therefore reaches the package only through FilterSettingsText.
    return relative == "scripts-check.txt";
}

std::vector<SupportFile> WalkSupportFolder(const std::filesystem::path& folder)
{
    std::vector<SupportFile> found;
    std::error_code ec;
    std::filesystem::recursive_directory_iterator walk(folder, std::filesystem::directory_options::none, ec);
    // A folder that is missing or can't be opened gives an empty list, so SaveSupportPackage
    // carries on with the rest.
    if (ec)
        return found;
    // A default-constructed iterator is the end. increment(ec) is used instead of ++ because it
    // reports a folder it can't read through `ec` rather than by throwing.
    for (const std::filesystem::recursive_directory_iterator end; walk != end; walk.increment(ec)) {
        if (ec)
            break;
        // Errors about a single file are kept apart from `ec`, so a file that disappears during
        // the walk affects its own entry and doesn't stop the loop.
        std::error_code entryError;
        // is_regular_file looks through a link to its target, so a link to a file passes the first
        // test; the second one is what keeps it out.
        if (!walk->is_regular_file(entryError) || walk->is_symlink(entryError))
            continue;
        SupportFile file;
        file.path = walk->path();
        // The "/" form matters twice: IsSupportPackageFile splits the path on it, and
        // SaveSupportPackage makes the zip entry's name from it.
        file.relative = file.path.lexically_relative(folder).generic_string();
        // On failure file_size returns the largest value its type can hold, which would end up in
        // the listing; 0 takes its place.
        file.size = walk->file_size(entryError);
        if (entryError)
            file.size = 0;
        found.push_back(std::move(file));
    }
    return found;
}

std::string SupportAboutText(std::string_view schoolCode, std::string_view userName, std::string_view systemText,
    std::string_view displayText)
{
    std::string out = "Slatewise\n";
    out += "School: " + std::string(schoolCode) + "\n";
    out += "User: " + std::string(userName) + "\n";
    out += "OS: " + std::string(systemText) + "\n";
    out += "Display: " + std::string(displayText) + "\n";
    return out;
}

std::vector<RecoveryCopy> ReadRecoveryData(std::string_view text, std::int32_t openReportSet)
{
    std::vector<RecoveryCopy> out;
    json::Value root;
    // Text that parses as JSON is settled in this branch: without an array of records it gives
    // nothing and isn't tried again as lines. The object form is also the shape SaveSupportPackage
    // gives reports-readable.json; that file's "waiting" part isn't looked at here.
    if (json::Parse(text, root)) {
        const json::Value* records = root.kind == json::KindArray ? &root : root.Find("history");
        if (!records || records->kind != json::KindArray)
            return out;
        for (const json::Value& record : records->items) {
            RecoveryCopy base;
            base.report = record.Has("report") ? std::int32_t(record.GetInt("report", 0)) : openReportSet;
            base.student = std::int32_t(record.GetInt("student", 0));
            base.subject = std::int32_t(record.GetInt("subject", 0));
            // The array is turned back into text because ReadCopies takes text. One record can
            // give several entries: two copies and a "text" make three, all with the report,
            // student and subject held in `base`.
            for (history::Copy& copy : history::ReadCopies(json::Value::Dump(record.Get("copies")))) {
                RecoveryCopy one = base;
                one.copy = std::move(copy);
                out.push_back(std::move(one));
            }
            if (record.Has("text")) {
                RecoveryCopy one = base;
                one.copy.text = record.Get("text").Text();
                out.push_back(std::move(one));
            }
        }
        return out;
    }

    // Lines of "pupil,subject,text"; the text keeps any further commas.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const size_t first = line.find(',');
        // Without a first comma the second isn't searched for, since npos + 1 wraps to 0 and would
        // start again from the beginning. Lines with fewer than two commas, blank ones included,
        // are passed over.
        const size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
        if (second == std::string_view::npos)
            continue;
        RecoveryCopy one;
        one.report = openReportSet;
        // In "7,3,Good work, well done" the first two commas are at 1 and 3, so the student is 7,
        // the subject 3 and the text "Good work, well done".
        one.student = NameAsNumber(std::string(line.substr(0, first)));
        one.subject = NameAsNumber(std::string(line.substr(first + 1, second - first - 1)));
        std::string_view rest = line.substr(second + 1);
        // Lines are split at "\n" only, so a file with Windows line ends leaves a "\r" here; it is
        // cut off with any blanks after the text. Blanks before the text stay.
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ' || rest.back() == '\t'))
            rest.remove_suffix(1);
        one.copy.text = std::string(rest);
        out.push_back(std::move(one));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The menu and its questions

void DrawSupportMenu(App& app)
{
    SupportState& state = Support();
    if (!ImGui::BeginMenu("Support"))
        return;
    // The menu only notes the request. A popup opened in here would get its identity from the
    // menu's place on ImGui's ID stack, and the BeginPopupModal call in DrawSupportQuestions
    // wouldn't find it.
    if (ui::MenuItemWithIcon(icon::kArchive, "Create a support package..."))
        state.questionPending = kSupportPackageQuestion;
    ui::HoverTip("A zip of this program's files on this computer, for Quillmark support to look into a problem.");

    // Recovery lines, and records that name no report, go to the open class's report set, so there
    // has to be an open class before a file is chosen.
    const bool classOpen = app.signedInToSchool && app.openClass.classId != 0;
    if (ui::MenuItemWithIcon(icon::kDownload, "Load support recovery data...", nullptr, false, classOpen))
        app.Post([&app] { LoadSupportRecoveryData(app); });
    ui::HoverTip("Text sent back by support: it's added to the sections' local history, to restore from the right-click menu.");

    if (ui::MenuItemWithIcon(nullptr, "Open the data folder"))
        app.OpenAddress(platform::LocalFolder().string());

    if (ui::MenuItemWithIcon(nullptr, "Test a crash report"))
        app.AfterSaving([] { crash::CrashForTest(); });
    ui::HoverTip("Saves, then makes the program crash on purpose, to check that crash reports are written (and sent, as you choose).");

    ImGui::Separator();
    // Both clear the offline copy: while working offline it is all there is to work from, so
    // they wait for the school server.
    const bool canClear = app.signedInToSchool && !app.offline;
    const char* offlineTip = "Needs the school server: while you work offline, the copy on this computer is all there is.";
    if (ui::MenuItemWithIcon(nullptr, "Clear the cached data...", nullptr, false, canClear))
        state.questionPending = kClearCacheQuestion;
    // The offline explanation is for someone signed in and offline. When signed out the item is
    // greyed as well, but the usual tip stays, since being offline isn't what holds it back.
    ui::HoverTip(app.signedInToSchool && app.offline ? offlineTip
                                             : "The copy kept for working offline and the downloaded pictures: they're fetched again.");
    if (ui::MenuItemWithIcon(icon::kRefreshCw, "Clear and refresh all local data...", nullptr, false, canClear))
        state.questionPending = kClearAllQuestion;
    ui::HoverTip(app.signedInToSchool && app.offline
            ? offlineTip
            : "Everything this program keeps on this computer for you at this school, history included; then it all loads again.");
    ImGui::EndMenu();
}

void DrawSupportQuestions(App& app)
{
    SupportState& state = Support();
    // 1. A question asked for by the menu opens in this frame, outside the menu.
    if (state.questionPending >= kSupportPackageQuestion && state.questionPending <= kClearAllQuestion) {
        // The request is cleared as it is taken, so OpenPopup runs once and not in every frame.
        // Resetting the box means a tick from an earlier package is never carried over to the
        // next.
        state.question = state.questionPending;
        state.questionPending = 0;
        state.includeReports = false;
        ImGui::OpenPopup(QuestionTitle(state.question));
    }
    const char* title = QuestionTitle(state.question);
    if (!title)
        return;

    // 2. The open question.
    const float s = app.host ? app.host->DpiScale() : 1.0f;
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        // Closed by something else (another modal, the sign-out): nothing to do.
        state.question = 0;
        return;
    }
    // Copied because a pressed button sets state.question to 0 before the action runs, and the
    // action still has to know which question was answered.
    const std::int32_t question = state.question;
    bool act = false;
    bool close = false;
    if (question == kSupportPackageQuestion) {
        ImGui::TextUnformatted("A zip of this program's settings and files on this computer, to send to Quillmark support.\n"
                               "Passwords, AI keys and access tokens are left out; your data stays sealed unless you tick the box.");
        ImGui::Checkbox("Include my reports' local copies, readable (so support can recover text)", &state.includeReports);
        if (state.includeReports)
            ImGui::TextColored(ImVec4(0.85f, 0.45f, 0.1f, 1.0f), "It then holds pupils' reports: send it only to Quillmark support.");
        act = ImGui::Button("Save as...", ImVec2(150 * s, 0));
    } else if (question == kClearCacheQuestion) {
        ImGui::TextUnformatted("The copy for working offline and the downloaded pictures are deleted from this computer, and\n"
                               "fetched from the school server again. Changes waiting to be sent and your history are kept.");
        act = ImGui::Button("Clear", ImVec2(150 * s, 0));
    } else {
        ImGui::TextUnformatted("Everything this program keeps for you at this school on this computer is deleted: the offline copy,\n"
                               "pictures, local history and undo. Then it all loads again from the school server.");
        // Worked out again in every frame, so the button becomes usable by itself when the last
        // change has been sent while the question is open.
        const bool blocked = HasWorkNotOnServer(app);
        if (blocked)
            ImGui::TextColored(ImVec4(0.85f, 0.2f, 0.2f, 1.0f), "Some changes haven't reached the school server yet: they'd be lost. Save first.");
        ImGui::BeginDisabled(blocked);
        act = ImGui::Button("Clear and refresh", ImVec2(150 * s, 0)) && !blocked;
        ImGui::EndDisabled();
    }
    ImGui::SameLine();
    close = ImGui::Button("Cancel", ImVec2(100 * s, 0)) || ui::IsKeyPressed(ui::Key::Escape, false);
    if (act || close) {
        state.question = 0;
        ImGui::CloseCurrentPopup();
    }
    // ImGui requires this call whenever BeginPopupModal returned true, so the early return and the
    // actions themselves come after it.
    ImGui::EndPopup();
    if (!act)
        return;

    // 3. The question's button.
    if (question == kSupportPackageQuestion) {
        // The choice is copied into the posted call, because the shared box is reset when another
        // question opens, which could happen before the call runs.
        const bool include = state.includeReports;
        app.Post([&app, include] { SaveSupportPackage(app, include); });
    } else {
        ClearSupportData(app, question);
    }
}

// ---------------------------------------------------------------------------------------------
// The support package

void SaveSupportPackage(App& app, bool includeReports)
{
    // 1. Where to.
    const std::string chosen = platform::ChooseSaveFile("Support package", "Quillmark support " + TodayIso() + ".zip", "Zip files", "zip");
    // An empty path means no place was chosen; nothing has been read or built by then.
    if (chosen.empty())
        return;

    // 2. One date and time for every entry.
    zip::Writer writer([](std::string_view bytes) { return DeflateRaw(bytes); });
    const LocalStamp stamp = Now();
    if (stamp.valid) {
        // The C library counts years from 1900 and months from 0, so tm_year 126 with tm_mon 0
        // becomes 2026 and 1. Without a valid stamp the writer keeps its own starting values.
        writer.year = stamp.local.tm_year + 1900;
        writer.month = stamp.local.tm_mon + 1;
        writer.day = stamp.local.tm_mday;
        writer.hour = stamp.local.tm_hour;
        writer.minute = stamp.local.tm_min;
    }

    // 3. The listing's heading.
    const std::filesystem::path localFolder = platform::LocalFolder();
    const std::filesystem::path settingsFolder = platform::SettingsFolder();
    std::string listing = "Files under " + localFolder.string() + " and " + settingsFolder.string() + "\n\n";

    // 4. The settings, without what looks secret.
    for (const char* name : { "settings.ini", "layout.ini" }) {
        std::string text;
        if (ReadFile(settingsFolder / name, text))
            (void)writer.Add(std::string("settings/") + name, FilterSettingsText(text));
        // This is the unfiltered file, secret lines included, so it is wiped on each pass; the
        // writer was given only the filtered text. A settings file that can't be read simply has
        // no entry.
        WipeText(text);
    }

    // 5. Every file listed; the program's own records added whole.
    for (const auto& [folder, fromLocal] : { std::pair { localFolder, true }, std::pair { settingsFolder, false } }) {
        for (const SupportFile& file : WalkSupportFolder(folder)) {
            // Written before the test below, so that files which aren't packed, or can't be read,
            // still show their name and size in the listing.
            listing += file.relative + "  " + std::to_string(file.size) + " bytes\n";
            if (!IsSupportPackageFile(file.relative, file.size, fromLocal))
                continue;
            std::string bytes;
            if (ReadFile(file.path, bytes))
                (void)writer.Add("files/" + file.relative, bytes);
        }
    }

    // 6. The listing and the computer.
    (void)writer.Add("listing.txt", listing);
    (void)writer.Add("about.txt",
        SupportAboutText(app.credentials.schoolCode, app.credentials.userName, platform::SystemVersionText(), platform::DisplayModeText()));

    // 7. Readable copies of the reports, only when asked for.
    if (includeReports && !app.credentials.schoolCode.empty()) {
        // The names used here ("history", then "report", "student", "subject" and "copies") are
        // the ones ReadRecoveryData looks for. Change them in both places or in neither.
        json::Value root = json::Value::MakeObject();
        json::Value records = json::Value::MakeArray();
        for (const HistorySection& section : history::ScanFolder(app.HistoryFolder())) {
            json::Value record = json::Value::MakeObject();
            record.Set("report", json::Value::MakeInteger(section.reportSet));
            record.Set("student", json::Value::MakeInteger(section.pupilId));
            record.Set("subject", json::Value::MakeInteger(section.subject));
            // WriteCopy gives JSON text, which is parsed again so that the copies nest as an array
            // instead of one long string. If it doesn't parse, the section stays in the file with
            // an empty array.
            std::string copiesText = history::WriteCopy(app.ReadHistoryFile(section.reportSet, section.pupilId, section.subject));
            json::Value copies;
            if (!json::Parse(copiesText, copies))
                copies = json::Value::MakeArray();
            WipeText(copiesText);
            record.Set("copies", std::move(copies));
            records.Append(std::move(record));
        }
        root.Set("history", std::move(records));
        std::string pending;
        json::Value waiting;
        {
            // The block ends the entropy's life as soon as the file has been read. "waiting" is
            // added only when pending.dat could be both opened and parsed; otherwise the package
            // simply lacks it.
            SignInEntropy entropy(app);
            if (platform::ReadProtectedFile(app.SchoolFolder() / "pending.dat", entropy.text, pending) && json::Parse(pending, waiting))
                root.Set("waiting", std::move(waiting));
        }
        WipeText(pending);
        std::string text;
        json::Value::WritePretty(text, root, 0);
        text += '\n';
        (void)writer.Add("reports-readable.json", text);
        WipeText(text);
    }

    // 8. One write.
    std::string archive = writer.Finish();
    const std::filesystem::path target = chosen;
    // An empty archive counts as a failure and isn't written, so a file already at the target
    // stays as it was. Mode 0600 gives reading and writing to the file's owner alone, which
    // matters because the zip may hold readable reports.
    if (!archive.empty() && WriteFileAtomic(target, archive, 0600))
        app.ShowStatus("Support package saved: " + target.filename().string() + ".");
    else
        app.ShowStatus("The support package couldn't be saved there.");
    WipeText(archive);
}

// ---------------------------------------------------------------------------------------------
// Recovery data

bool AddRecoveryCopy(App& app, std::int32_t reportSet, std::int32_t pupilId, std::int32_t subject, history::Copy copy)
{
    // Ids that couldn't be read arrive as 0, from NameAsNumber or from a JSON record without them,
    // so this also drops a heading line such as "pupil,subject,text".
    if (pupilId == 0 || subject == 0)
        return false;
    // The file is rewritten as a whole: the section's present copies are read, the new one goes in
    // front, and the list is written back, so older copies are kept.
    std::vector<history::Copy> copies = app.ReadHistoryFile(reportSet, pupilId, subject);
    copy.from = "support";
    // A copy that brings its own time keeps it; one with time 0, such as a line of plain text that
    // was never dated, gets the present time.
    if (copy.time == 0)
        copy.time = WallSeconds();
    copies.insert(copies.begin(), std::move(copy));
    std::string text = history::WriteCopy(copies);
    {
        SignInEntropy entropy(app);
        (void)platform::WriteProtectedFile(app.HistoryPath(reportSet, pupilId, subject), entropy.text, text);
    }
    WipeText(text);
    // The right-click menu holds copies of one section. If it is this one, they're marked out of
    // date; a menu for another section is left alone.
    if (app.historyMenu.reportSet == reportSet && app.historyMenu.pupilId == pupilId && app.historyMenu.subject == subject)
        app.historyMenu.valid = false;
    return true;
}

void LoadSupportRecoveryData(App& app)
{
    const std::string chosen = platform::ChooseOpenFile("Load support recovery data", "Recovery data", "json;txt");
    if (chosen.empty())
        return;
    std::string text;
    if (!ReadFile(std::filesystem::path(chosen), text)) {
        app.ShowStatus("The file couldn't be opened.");
        return;
    }
    int added = 0;
    // The open class's report set is only the fallback: a JSON record with its own "report" goes
    // to that set, even when another class is open.
    for (RecoveryCopy& one : ReadRecoveryData(text, app.openClass.reportSetId)) {
        if (AddRecoveryCopy(app, one.report, one.student, one.subject, std::move(one.copy)))
            ++added;
    }
    WipeText(text);
    // Also reached when the file did give entries but each of them had a pupil or subject of 0. No
    // history file was touched, so the History window needs no rescan.
    if (added == 0) {
        app.ShowStatus("No recovery data was found in that file.");
        return;
    }
    // The History window reads its sections and the chosen one's copies again.
    app.historyWindow.rescan = true;
    app.ShowStatus("Recovery data loaded: " + std::to_string(added) + " section" + (added == 1 ? "" : "s")
        + ". Right-click a section > Local history to restore it.");
}

// ---------------------------------------------------------------------------------------------
// Clearing

void ClearSupportData(App& app, std::int32_t question)
{
    // HasWorkNotOnServer isn't asked here: the caller must have checked it before clearing
    // everything, as DrawSupportQuestions does. Any number other than kClearCacheQuestion takes
    // the branch that deletes the whole school folder.
    const std::filesystem::path school = app.SchoolFolder();
    if (question == kClearCacheQuestion) {
        std::error_code ec;
        std::filesystem::remove(school / "copy.dat", ec);
        // The pictures are collected first and deleted afterwards, because it is unspecified
        // whether a directory iterator notices files removed while it is running.
        std::vector<std::filesystem::path> pictures;
        // Opening the folder sets `ec` afresh, so a copy.dat that couldn't be removed doesn't stop
        // this loop. A folder that can't be opened, or an error on the way, ends it with the
        // pictures found so far.
        for (std::filesystem::directory_iterator it(school, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->path().extension() == ".img" && !it->is_directory(typeError))
                pictures.push_back(it->path());
        }
        for (const std::filesystem::path& path : pictures)
            std::filesystem::remove(path, ec);
        // Only the folder part of the path is used, so the 0 needn't belong to a real picture; the
        // whole cache folder goes.
        RemoveQuietly(app.ImageCachePath(0).parent_path());
    } else {
        RemoveQuietly(school);
        // The History window still holds sections and copies whose files are now gone. The
        // selection and the chosen copy are reset along with the lists they refer to.
        app.historyWindow.sections.clear();
        app.historyWindow.copies.clear();
        app.historyWindow.selection = HistorySection();
        app.historyWindow.chosenCopy = 0;
        app.historyWindow.rescan = true;
        app.historyMenu.valid = false;
        // The kept undo steps went with undo.dat.
        app.keptUndo.clear();
        // Cleared together with the steps, so the undo state is as if nothing had been loaded or
        // changed yet.
        app.keptUndoLoaded = false;
        app.keptUndoChanged = false;
    }
    // Both kinds of clearing also drop what is in memory; otherwise the old pictures and offline
    // copy would still be in use after their files had gone.
    app.ClearPictures();
    app.offlineCopy = OfflineCopy();
    app.ShowStatus(question == kClearCacheQuestion ? "Cached data cleared: loading again..." : "Local data cleared: loading again...");
    // Puts the last refresh 1000 seconds back, so that it counts as long past: at a clock reading
    // of 1500 it becomes 500.
    app.lastRefresh = SteadySeconds() - 1000.0;
    app.RefreshReports();
}

}
