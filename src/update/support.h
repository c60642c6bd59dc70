#pragma once
// Support: the support package (a zip of what the program keeps on this computer, secrets
// left out), recovery data sent back by support (sections' texts, added to their local
// history), and clearing the school's cached or local data so that it loads again.
//
// The pieces that read and build text are plain functions, so that they can be checked
// without a window; the menu, its questions and the actions take the program object. The
// questions' state is program-wide, like the crash reports' (support()).

#include "text/local_history.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class App;

/// The numbers of the support questions (App::supportQuestion and supportQuestionPending).
inline constexpr std::int32_t kSupportPackageQuestion = 1;
inline constexpr std::int32_t kClearCacheQuestion = 2;
inline constexpr std::int32_t kClearAllQuestion = 3;

/// The Support menu's questions.
struct SupportState {
    std::int32_t questionPending = 0; // the question to open next frame: 0 none, 1 the support
                                      //   package, 2 clear the cached data, 3 clear and refresh
    std::int32_t question = 0;        // the question open now (same values)
    bool includeReports = false;      // the package question's box; cleared when one opens
};
[[nodiscard]] SupportState& Support();

/// The Support submenu, inside the open Backups menu.
void DrawSupportMenu(App& app);
/// Every frame: opens the pending question and draws the open one.
void DrawSupportQuestions(App& app);
/// Asks where, then writes the support package there (posted: it opens a file dialog).
void SaveSupportPackage(App& app, bool includeReports);
/// Asks for a file of recovery data and adds its copies to the sections' history (posted).
void LoadSupportRecoveryData(App& app);
/// Puts one copy, marked "support", first in a section's history file; false (nothing added)
/// when the pupil or the subject is 0.
bool AddRecoveryCopy(App& app, std::int32_t reportSet, std::int32_t pupilId, std::int32_t subject, history::Copy copy);
/// Clears the school's cached data (2) or all its local data (3), then loads it again.
void ClearSupportData(App& app, std::int32_t question);
/// Whether "Clear and refresh" must wait: a section of the open class is changed and not
/// saved, or changes wait to be sent.
[[nodiscard]] bool HasWorkNotOnServer(const App& app);

/// Whether a line of a settings file must stay out of the support package: its key (the text
/// before the first "=", the whole line when there is none), ASCII case ignored, contains
/// "token", "password", "secret", "key", "ai_account" or "voice_account".
[[nodiscard]] bool IsSecretSettingLine(std::string_view line);

/// A settings file's text with its secret-looking lines left out; every line kept ends "\n".
[[nodiscard]] std::string FilterSettingsText(std::string_view text);

/// Which of the program's files go into the package whole (`relative` uses "/" between its
/// parts; `fromLocal` says which folder it is in). Only the program's own records: the crash
/// records (Local crashes/*.txt), the CSV import formats (Local csv-formats*.json under
/// 2,000,000 bytes) and the script engine check (Settings scripts-check.txt). Favourites,
/// own words, statement banks, dictionaries and tutorial files are only listed.
[[nodiscard]] bool IsSupportPackageFile(std::string_view relative, std::uintmax_t size, bool fromLocal);

/// One file found by the walk: its path relative to the walked folder, "/" between parts.
struct SupportFile {
    std::filesystem::path path;
    std::string relative;
    std::uintmax_t size = 0;
};

/// The regular files under `folder`, recursively, in the order the file system lists them.
/// Links are not followed. An error while walking ends the walk with what was found.
[[nodiscard]] std::vector<SupportFile> WalkSupportFolder(const std::filesystem::path& folder);

/// The package's about.txt: the program's name, the school code, the user, the system and
/// the display, one a line.
[[nodiscard]] std::string SupportAboutText(std::string_view schoolCode, std::string_view userName,
    std::string_view systemText, std::string_view displayText);

/// One copy that recovery data asks to add to a section's history.
struct RecoveryCopy {
    std::int32_t report = 0;
    std::int32_t student = 0;
    std::int32_t subject = 0;
    history::Copy copy;
};

/// Reads recovery data: JSON (an array of records, or an object whose "history" is one; a
/// record's "copies" and "text" each give copies) or, when the text isn't JSON, lines of
/// "pupil,subject,text". `openReportSet` stands for a record without "report" and for every
/// line. The copies come in the order the file gives them.
[[nodiscard]] std::vector<RecoveryCopy> ReadRecoveryData(std::string_view text, std::int32_t openReportSet);

}
