#pragma once
// qm::App, the program object: one instance for the whole run holds the state of every window
// and background job, the settings, the school data, the undo history and the command
// registry. Only the UI thread touches it; worker threads publish into their own job objects
// and wake the UI thread (Host::Wake).
//
// Members are grouped by the subsystem that owns them; each subsystem adds its group here
// (window state in a small struct declared in the window's own header). Functions of a group
// are defined in that subsystem's .cpp files.

#include "admin/admin_form.h"
#include "admin/attendance_figures.h"
#include "admin/pupil_import.h"
#include "admin/gdpr_import.h"
#include "admin/gdpr_state.h"
#include "ai/ai_actions.h"
#include "ai/ai_conversation.h"
#include "ai/assistant_state.h"
#include "ai/school_ai.h"
#include "ai/school_credits.h"
#include "app/dock_layout.h"
#include "app/section_target.h"
#include "app/start_options.h"
#include "commands/registry.h"
#include "commands/undo_history.h"
#include "design/files/layout_file.h"
#include "design/files/layout_library.h"
#include "design/layout_draft.h"
#include "design/style_window.h"
#include "design/word/word_template_window.h"
#include "foundation/settings.h"
#include "mcp/server.h"
#include "output/email/email_window.h"
#include "output/output_job.h"
#include "output/output_request.h"
#include "page/page_fonts.h"
#include "page/page_layout.h"
#include "platform/content_updater.h"
#include "school/class_data.h"
#include "school/pending_writer.h"
#include "school/request_fields.h"
#include "school/school_client.h"
#include "school/school_files.h"
#include "school/school_records.h"
#include "editor/text_editor.h"
#include "script/engine.h"
#include "script/plugin_folders.h"
#include "text/bank_list.h"
#include "text/kept_undo.h"
#include "text/local_history.h"
#include "text/markup_context.h"
#include "text/statement_banks.h"
#include "text/spell_checker.h"
#include "text/translations.h"
#include "tutorial/ai_presenter.h"
#include "tutorial/follow_along.h"
#include "tutorial/tutorial_player.h"
#include "tutorial/tutorial_recorder.h"
#include "tutorial/video_state.h"
#include "tutorial/uimap.h"
#include "tutorial/watch_window.h"
#include "voice/caption_voice.h"
#include "voice/voice_samples.h"
#include "voice/voices_window.h"
#include "writing/history_window.h"
#include "writing/picture_cache.h"
#include "writing/picture_decode_job.h"
#include "writing/pictures_window.h"
#include "writing/page_clicks.h"
#include "writing/pupil_dialog.h"
#include "writing/report_page.h"
#include "writing/report_window.h"
#include "update/help.h"
#include "update/updater.h"
#include "writing/section_menus.h"
#include "writing/section_edit.h"
#include "writing/signature_tidier_window.h"
#include "writing/statement_panes.h"
#include "writing/spelling_windows.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;
struct ImVec2;

namespace qm::page {
struct Span;
}

namespace qm {

struct AiJob; // ai/ai_job.h
struct ScriptConsoleState; // script/script_console.h

class Host;
class VoiceInstaller; // voice/voice_installer.h
struct CopySetTexts;
struct ServerSections;
namespace platform {
class DesktopOpening;
class LocalHttpServer;
}
namespace mcp {
struct McpState;
class Server;
}

/// The user-interface fonts loaded at start-up.
struct UiFonts {
    ImFont* regular = nullptr;
    ImFont* bold = nullptr;
    ImFont* code = nullptr;
};

/// Seconds on the program's steady clock: the time base of status messages, the 60-second
/// save, the close popup and the typing commit. Tests move it on with AdvanceClock.
double SteadySeconds();
/// Seconds since 1970 UTC on the program's wall clock: the times of kept copies and undo steps.
std::int64_t WallSeconds();
/// Moves both clocks on by `seconds`, for tests and the automation hook. UI thread only.
void AdvanceClock(double seconds);

class App {
public:
    // Made and destroyed out of line: their code for every member is instantiated once, in
    // app.cpp, not in each file that makes a program object (a fifth of a test file's compile).
    App();
    ~App();

    // Host
    Host* host = nullptr;                  // the window host; set by InitUi

    // Settings
    Settings settings;

    // Files
    std::filesystem::path settingsPath;    // Settings folder / "settings.ini"
    std::string layoutPath;                // Settings folder / "layout.ini", handed to the UI library

    // Undo
    UndoHistory undo;                      // at most 1000 steps

    // School data
    SchoolInfo school;                     // the current school's header
    ClassData openClass;                   // the open class

    // Selection
    int currentPupil = 0;                  // position of the selected pupil in the open class
    int currentSection = 0;                // position of the selected section in that pupil's layout
    int reportSetChoice = 0;               // the report set chosen in the pupils pane

    // Dropped files
    std::vector<std::string> droppedFiles; // dropped on the window and not yet taken (UTF-8 paths)
    float dropPoint[2] = { 0, 0 };         // where, in window pixels
    int framesSinceDrop = 0;

    // Sign-in screen
    bool redrawRequested = false;          // a window asked for another frame at once
    double frameWantedIn = -1;             // a window wants a frame within this many seconds
                                           // (its animation's next step); negative: none
    /// A window's animation changes next in `seconds`: the loop draws a frame by then.
    void WantFrameIn(double seconds)
    {
        if (seconds < 0)
            seconds = 0;
        if (frameWantedIn < 0 || seconds < frameWantedIn)
            frameWantedIn = seconds;
    }
    int screen = 0;                        // 0 start, 1 school code entry, 3 teacher login,
                                           // 4 signed in (school/sign_in_screen.h)
    std::string signInPassword;            // the sign-in screen's password box
    int signInTeacher = -1;                // the teacher chosen on it, in school.teachers; -1 none
    char codeField[64] = {};               // the school code entry's field
    bool codeFocusRequest = false;         // the code field takes the focus next frame
    bool passwordShown = false;            // the password box shows its characters
    std::string lastChosenKey;             // school code, "|" and user name last given the focus
    bool optionsShown = false;             // the connection options are open

    /// The sign-in window, each frame before a teacher is signed in, and its three screens.
    void DrawSignIn();
    void DrawSignInStart();
    void DrawSchoolCodeEntry();
    void DrawTeacherLogin();
    /// Switches the sign-in screen to `state` (a kScreen value), clearing its message.
    void SetSignInScreen(int state);

    // Start options
    StartOptions startOptions;             // copied once at start-up

    // Window and frame flags
    bool invisible = false;                // sign in without being shown as present
    bool themeChanged = true;              // the theme must be applied again
    bool layoutNeedsBuilding = false;      // the docking layout must be built anew
    bool resetLayoutRequested = false;     // the next frame throws the docking layout away
    bool inFrame = false;                  // a frame is being drawn
    bool aboutOpen = false;
    bool showAdvancedItems = false;        // menus show advanced items; never saved
    UiFonts uiFonts;
    bool showUiDemo = false;               // the UI library's demonstration window is open
    std::string windowTitle;               // the title last given to the window
    std::string status;                    // the status-bar message
    double statusTime = 0.0;               // when status was set (SteadySeconds)

    // Commands
    cmd::Registry registry;

    // School-server connection (school/server_connection.cpp)
    SchoolInfo demoSchool;                 // the demonstration school's header
    bool signedInToSchool = false;         // a teacher is signed in to a school on the school
                                           // server, online or offline (not the demonstration)
    std::unique_ptr<legacy::Client> client; // made by the first ConfigureClient
    bool webPlatform = false;              // the school is on the newer web API (sign-in sets it)
    std::string proxyPassword;             // the sign-in options' proxy password; memory only

    /// Makes the client when there is none, gives it fresh connection settings (the hosts,
    /// Use SSL, the proxy, QM_SERVER or QM_WEB_SERVER) and starts its worker unless one runs.
    void ConfigureClient();

    // Sign-in and the school (school/sign_in.cpp, school/report_sets.cpp,
    // school/offline_files.cpp)
    legacy::Credentials credentials;       // what every request is signed with until sign-out
    bool busy = false;                     // a sign-in or the loading after it is under way
    std::string busyText;                  // the step shown on the sign-in screen while busy
    std::string signInError;               // the last failure, shown on the sign-in screen
    bool passwordFocusRequest = false;     // the password box takes the focus next frame
    bool offlineCopyOffered = false;       // the last failure allows working from the copy
    std::vector<legacy::UserName> userList; // the school's users for the sign-in screen
    std::string userListSchool;            // the school code the user list belongs to
    std::string userListMessage;           // a note shown above the user list
    bool fetchingUsers = false;            // a user-list request is outstanding
    int chosenUser = -1;                   // the pre-selected entry of userList; -1 none
    OfflineCopy offlineCopy;               // copy.dat in memory
    std::shared_ptr<const ParsedReplies> keptReplies; // its replies as this sign-in read them,
                                           // parsed once; shared with the client's worker
    bool offlineCopyStale = false;         // this sign-in brought something copy.dat lacks
    PendingWriter copyWriter;              // writes copy.dat off this thread
    std::shared_ptr<CopySetTexts> copySetTexts; // a report set's texts the copy writer
                                           // makes for offlineCopy (TakeCopySetTexts)
    std::shared_ptr<const ServerSections> serverSections; // the loaded report set's sections
                                           // as the server's last reply gave them
    std::optional<PendingRead> pendingRead; // pending.dat as read with copy.dat at the start
                                           // of this sign-in, for SignedIn
    bool offlineCopyUnreadable = false;    // the last ReadOfflineCopy found a copy.dat that
                                           // couldn't be opened (damaged, or another password)
    json::Value previousDetails;           // the getdetails reply kept before this sign-in
    json::Value currentDetails;            // the getdetails reply of this sign-in
    legacy::SchoolRecord schoolRecord;     // the school's tables as loaded
    legacy::User currentUser;              // the signed-in teacher's row of the users table
    std::vector<PendingChange> pendingChanges; // section changes not yet on the school server
    std::vector<SavedNotCopied> savedNotCopied; // saved sections copy.dat doesn't hold yet
    legacy::GdprFields signInGdpr;         // the data-protection fields of the sign-in reply
    bool signInWaitsForKey = false;        // the sign-in waits for the keyring to open
    bool pendingFileUnread = false;        // pending.dat couldn't be read for want of the key:
                                           // its records join the list before it is written
    bool pendingKept = true;               // the last write of pending.dat succeeded
    PendingWriter pendingWriter;           // keeps each commit in pending.dat off this thread
    bool journalDue = false;               // a section changed since pending.dat was last kept
    std::string pendingSetAside;           // where a pending.dat that couldn't be read was
                                           // set aside (UTF-8 path); empty when none is

    /// A new request holding the credential fields of the sign-in in use.
    [[nodiscard]] legacy::Request NewRequest() const;
    /// True when the school code, lower-cased, is one of the web_school settings.
    [[nodiscard]] bool IsWebSchool(const std::string& schoolCode) const;
    /// Asks for the user list of the school chosen on the sign-in screen.
    void FetchUsernames();
    /// Signs `login` in to the chosen school (or, going online, with the credentials in use).
    void StartServerSignIn(const std::string& login);
    /// The rest of the sign-in once the sealing key can be had: reads the offline copy and
    /// sends validate.
    void ContinueServerSignIn();
    /// The replies of getusernames: the first, and the second after a move to the web API.
    void UsernamesReply(const std::string& code, bool sentToWeb, const legacy::Reply& reply);
    void MovedUsernamesReply(const std::string& code, const legacy::Reply& reply);
    /// Ends a failed sign-in or loading.
    void SignInFailed(const std::string& message, bool offerCopy);
    /// Whether the sign-in screen's Cancel is offered: a sign-in waits for the school server.
    [[nodiscard]] bool SignInCancellable() const;
    /// Gives up the sign-in that waits for the school server, offering the copy on this
    /// computer when there is one.
    void CancelSignIn();
    /// Runs one step of loading the school's tables; from step 8 on loads the report set.
    void LoadStep(int step, bool fromServer = false);
    /// Finishes a sign-in once the report set is loaded.
    void SignedIn();
    /// Ends the signed-in state: the action after saving of the sign-out.
    void ResetAfterSignOut();
    /// Switches the window to the signed-in program.
    void EnterMainWindow();

    /// Loads a report set's documents and paragraphs (from the server or the offline copy),
    /// then runs `action`; on failure the action doesn't run.
    void LoadReportSet(std::int32_t reportSet, std::function<void()> action);
    /// Makes the open class from the school record.
    void OpenClass(std::int32_t classId, std::int32_t reportSet);
    /// Opens another class of the open report set after saving, when the user may open it.
    void ChooseClass(std::int32_t classId);
    /// Changes the open report set: save, load, open.
    void ChooseReportSet(std::int32_t reportSet);
    /// The demonstration school's report set change: `choice` indexes the school's report set
    /// names; 0 (the current one) brings back the open class as the teacher left it.
    void ChooseDemoReportSet(int choice);
    /// The report set and class chooser of the pupils pane; its combo boxes start at `x`.
    void DrawReportSetChooser(float x);

    /// The signed-in user's folder on this computer.
    [[nodiscard]] std::filesystem::path SchoolFolder() const;
    /// The entropy that binds the user's sealed files to the school code, user name and
    /// password of the sign-in; computed afresh at each use, never stored.
    [[nodiscard]] std::string OfflineEntropy() const;
    /// Loads copy.dat of the sign-in into offlineCopy; true when it holds at least one reply.
    bool ReadOfflineCopy();
    /// The same on the client's worker, its replies parsed once (keptReplies), so that a large
    /// copy costs the window nothing; `then` runs on the UI thread once it is in (not at all
    /// when the client is stopped meanwhile). A sign-in with the server leaves the kept
    /// sets' section texts to be checked when they are read (KeptSetsCheck).
    void ReadOfflineCopyThen(std::function<void()> then, KeptSetsCheck setsCheck = KeptSetsCheck::Now);
    /// Reads pending.dat on the client's worker into pendingRead, which ReadPendingChanges
    /// then takes: once the sign-in is confirmed, so that a wrong password never sets the
    /// file aside.
    void ReadPendingAhead();
    /// Writes copy.dat from offlineCopy and the loaded report set. The file is written on
    /// copyWriter's thread (copyWriter.Flush() waits for it).
    void SaveOfflineCopy();
    /// The same, with `fromRecord` false when the loaded report set's texts in offlineCopy are
    /// those it was just loaded from, so need not be made again from the school record.
    void WriteOfflineCopy(bool fromRecord);
    /// Puts the report set's texts that copyWriter made after a save into offlineCopy, waiting
    /// for them if they aren't made yet: before anything reads offlineCopy's sets. With `wait`
    /// false, only texts already made are taken (each frame, so they aren't kept twice long).
    void TakeCopySetTexts(bool wait = true);
    /// Sends the sign-in itself (validate) once the files on this computer are read.
    void SendValidate();
    /// Working offline: the school as decoded from the copy becomes the school's, and its
    /// current report set is opened (school/offline.cpp).
    void OpenOfflineSchool(legacy::SchoolRecord decoded, legacy::GdprFields gdpr);
    /// Brings pendingChanges up to date from the open class and mirrors it to pending.dat.
    void KeepPendingChanges();
    /// The unsent changes as the open class now has them (`keepCopies`: each changed section
    /// is also kept in its local history).
    [[nodiscard]] std::vector<PendingChange> CurrentPendingList(bool keepCopies);
    /// Whether the open class's changes may be kept: a real school's current report set.
    [[nodiscard]] bool MayKeepPendingChanges() const;
    /// A section's fields changed (typing committed, a setter, undo or redo): the changes are
    /// kept in pending.dat within a second, so that a crash loses none of them.
    void NoteSectionChange();
    /// Once a frame: hands the changed list to pendingWriter when a section changed.
    void JournalPendingChanges();
    /// Forgets the saved sections that copy.dat on the disk now holds (savedNotCopied); true
    /// when there were any, so that pending.dat is written again without them.
    bool DropCopiedSaves();
    /// Writes pending.dat from pendingChanges, or removes it when the list is empty.
    void SavePendingFile();
    /// Loads pending.dat into pendingChanges.
    void ReadPendingChanges();
    /// A pending.dat that couldn't be read was set aside at `aside` (empty: it couldn't be
    /// moved): the status line says so.
    void PendingFileSetAside(const std::filesystem::path& aside);
    /// What the teacher is told of a pending.dat that couldn't be read; empty when none was.
    [[nodiscard]] std::string PendingSetAsideText() const;
    /// Puts the unsent changes of the open class back into its sections.
    void ApplyPendingChanges();

    // Access rules (admin/access.cpp)
    /// True when not signed in, or the user is the administrator, the head or the deputy.
    [[nodiscard]] bool IsHeadOrAdministrator() const;
    /// Whether the user may open class `classId` (-1 all, -2 not in a class) in `reportSet`.
    [[nodiscard]] bool MayOpenClass(std::int32_t classId, std::int32_t reportSet) const;
    /// True when the school switch `key` (lower case) is set to anything but "" or "0".
    [[nodiscard]] bool SchoolSwitchOn(const std::string& key) const;

    // Saving and closing (school/saving.cpp, school/saving_popups.cpp)
    bool saving = false;                   // a saveparagraph or downloaddocument is outstanding
    double lastSave = 0.0;                 // SteadySeconds of the last flush or finished save;
                                           // the 60-second save counts from it
    std::string lastSaveError;             // why the last save failed; empty once all is saved
    int lengthRetries = 0;                 // saves in a row answered with a length check of -1
    bool serverCopyRead = false;           // the next SaveSection's section was just read
                                           // from the server, unchanged: it goes at once
    std::function<void()> afterSave;       // the one action waiting for the saves to finish
    bool conflict = false;                 // a conflict waits for the teacher's choice
    std::int32_t conflictPupilId = 0;      // the conflict's pupil (school id), its index in the
    int conflictRow = -1;                  //   open class and the section's index in the
    int conflictColumn = -1;               //   pupil's layout
    std::string serverText;                // the server's version of the section
    std::string serverChecksum;            // and its checksum
    std::string serverRawBody;             // the server's text as it came when it couldn't be
                                           // read (enciphered beyond reading); else empty
    std::string otherTeacher;              // who saved it; empty when the server names no one
    SectionFields serverFields;            // the server's other fields of the section, as far
                                           // as its reply gave them
    bool showNotSaved = false;             // the "Not saved" popup is open
    bool closeWaiting = false;             // a close request waits for the saves
    double closeRequestTime = 0.0;         // SteadySeconds of that request
    bool showClosePopup = false;           // the "Close the program?" popup is open
    bool closeConfirmed = false;           // the teacher chose to close without waiting
    bool offlineCopyChanged = false;       // the loaded paragraphs changed since copy.dat
    std::vector<std::function<void()>> posted; // work for the start of the next frame

    /// Sends the first changed section, or, offline, keeps the changed sections in pending.dat.
    void FlushSections();
    /// Sends one section of the open class (saveparagraph, or downloaddocument first when the
    /// pupil has no report in the open report set).
    void SaveSection(int pupil, int section);
    /// Finds a section of the open class by the pupil's school id and the subject of the
    /// section in the pupil's layout; false when the pupil or the subject isn't there.
    bool FindSection(std::int32_t pupilId, std::int32_t subject, int& pupil, int& section) const;
    /// Ends a failed save: the status bar says why, and a waiting action opens "Not saved".
    void SaveFailed(const std::string& message);
    /// Brings the loaded paragraphs in line with a section just saved or taken from the server.
    void UpdateLoadedParagraph(std::int32_t pupilId, const Section& section, int pupil, int sectionIndex);
    /// The conflict's two choices, as the conflict popup's buttons make them.
    void KeepMine();
    void UseTheirs();
    /// The three popups of saving; called every frame, they draw only when their state says so.
    void DrawConflictPopup();
    void DrawCloseUnsavedPopup();
    void DrawNotSavedPopup();
    /// The 60-second save, from the per-frame pump.
    void RunSaveTimer();

    // Working offline (school/offline.cpp)
    legacy::SchoolRecord recordBeforeOnline; // while going online: the tables and the copy
    OfflineCopy copyBeforeOnline;            //   of offline work, put back if it fails
    /// Opens the school from the offline copy with the credentials held or those on the
    /// sign-in screen.
    void StartOffline();

    // Sign-in options and links (school/sign_in_options.cpp)
    std::shared_ptr<platform::DesktopOpening> linkOpening; // the link last handed to the desktop,
                                                           // until its outcome is known
    std::string linkAddress;               // that link
    std::string openingFailure;            // what the latest failed opening told the person
    /// Hands an address (a web page, a "mailto:" link) to the desktop (app/about.cpp).
    void OpenAddress(const std::string& address);
    /// Each frame: the outcome of what was handed to the desktop (a link, a saved file or its
    /// folder). A failure is said on the status line, or on the sign-in screen, with the
    /// address to open by hand.
    void ReportOpenings();
    /// The teacher login screen's connection and proxy settings, while optionsShown is set.
    void DrawSignInOptions();
    /// The row of five buttons at the foot of the teacher login screen.
    void DrawSignInButtons();
    /// What a click on the foot row's button `id` does.
    void ClickSignInButton(std::string_view id);
    /// The foot row's "Offline mode": forgets the credentials held and opens the copy on this
    /// computer with the school, name and password of the screen.
    void OfflineMode();

    // Page fonts (page/page_fonts.cpp): the UI thread's font library, which page layout
    // measures with and whose screen fonts the page view draws with
    PageFonts pageFonts;

    // Frame timing
    double uiTime = 0.0;                   // milliseconds the last frame took on the UI thread
    std::array<float, 120> frameTimes {};  // the last 120 values of uiTime, a ring
    int frameCount = 0;                    // frames drawn; the ring's write position modulo 120
    bool uiRunning = false;                // between the start of the user interface and shut-down
    bool settingsSavesHeld = false;        // SaveSettings only notes a save (HoldSettingsSaves)
    bool settingsSaveDue = false;          // a save was asked for while held
    bool inSizeMove = false;               // the person is moving or sizing the window

    // Main window: docked panels and the command palette
    ui::DockLayer dockLayer;               // the panels' arrangement, kept in layout.ini
    bool paletteOpen = false;              // the command palette is shown
    float palettePos[2] = { -1, -1 };      // where it was last seen (screen pixels); x < 0 none yet
    char paletteText[96] = {};             // its search text
    int paletteSelection = 0;              // the selected row of the list shown
    std::map<std::string, std::string> paletteValues; // the selected command's form; no empty values
    std::string paletteMessage;            // the outcome of the last run, under the list
    bool reconnecting = false;             // going back online is under way (set by GoOnline)

    /// Defers `work` to the start of the next frame. UI thread only: there is no lock.
    void Post(std::function<void()> work);
    /// The per-frame pump: runs the work posted before this frame, then the pumps of the
    /// background jobs and the automatic save.
    void RunPosted();

    /// Writes the settings to settingsPath, except in the tutorial window (the guest option),
    /// whose settings live in memory only. While saves are held (HoldSettingsSaves) it only
    /// notes that one is due.
    void SaveSettings();
    /// Holds the settings' saves from now on: the program's own start holds them until its first
    /// frame is on the screen, since a save waits for the disk (the file is flushed) and the
    /// start's sign-in saves before that frame.
    void HoldSettingsSaves();
    /// Ends the hold: a save asked for meanwhile is made now, once.
    void ReleaseSettingsSaves();

    /// Sets the one-line status message, shown on the status bar for a few seconds.
    void ShowStatus(std::string text);

    /// Decides whether the window may close now: saves the settings, then answers true unless
    /// changed sections must reach the school server first, in which case the close waits for
    /// that save.
    bool RequestClose();

    /// True when a teacher is signed in and a section differs from its saved copy.
    bool HasUnsavedSections() const;
    /// Runs `action` once no section is unsaved and no save is under way.
    void AfterSaving(std::function<void()> action);

    // ---------------------------------------------------------------------------------------
    // The open class, its section setters and the main command table (open_class.cpp,
    // section_setters.cpp, commands/command_table.cpp and the commands/*_commands.cpp files).

    // Undo
    int undoSkips = 0;                     // undo and redo actions that found their section
                                           // gone or no longer changeable
    std::string undoSkipReason;            // why the last one was skipped

    // School data
    bool offline = false;                  // working offline from a school on the school server
    std::string userName;                  // the signed-in teacher's login

    // Writing screen
    SectionEditState edit;                 // the section open for editing and its pending typing
    bool showSelectedTab = false;          // the report window shows the selected pupil's tab
    bool scrollPageToTop = false;          // the page view scrolls back to the top
    int sectionPanePupil = -1;             // the section the Section text pane has loaded;
    int sectionPaneSection = -1;           //   a pupil of -1 makes it load again
    std::vector<int> selectedPupils;       // the pupils pane's multiple selection, in click order
    int lastClickedPupil = -1;             // the anchor of Shift ranges in the pupils list; -1 none
    std::vector<int> reportTabOrder;       // pupils in the order of their report tabs (report window)
    char pupilFilter[64] = {};             // the pupils pane's filter text
    int demoClassChoice = 0;               // the demonstration school's class: 0 all, 1 the open one
    std::optional<ClassData> demoCurrentClass; // the demonstration's current set while a past one is open
    bool managerOpen = false;
    bool assessmentsOpen = false;
    bool batchScribeOpen = false;
    int batchSection = 0;                  // BatchScribe's section, a position in the class's layout
    std::vector<std::uint8_t> batchChosen; // BatchScribe's chosen pupils, one per pupil
    std::string favourites;                // the teacher's favourites, in the bank text format
    int favouritesLevel = 0;               // the favourites pane's level in DefaultHeadings
    int pupilDialogMode = 0;               // 0 closed, 1 adding, 2 changing details
    Pupil pupilDialogPupil;                // the record the pupil dialog edits

    // Spelling and statement banks
    bool spellcheckerOpen = false;

    // Spelling (text/spelling_app.cpp, writing/spelling_windows.cpp)
    spell::WordSet dictionary;             // every word of every dictionary file; loaded when not empty
    spell::WordSet ownWords;               // the teacher's own words
    Translations titles;                   // the titles table, from the dictionaries' translate.txt
    WordAlternatives alternatives;         // the built-in groups of interchangeable words
    ContentUpdater dictionaryUpdater;      // the download of the kind "dictionaries"
    bool dictionaryCheckForced = false;    // the running check was asked for by the teacher
    SpellMenuState spellMenu;
    SpellcheckerState spellchecker;
    /// Settings/spelling/ and the own-words file named for the teacher (userName).
    [[nodiscard]] std::filesystem::path OwnWordsPath() const;
    /// Empties and reloads the dictionary and the titles table from both dictionaries folders.
    void LoadDictionaries();
    /// Once a frame: takes a finished dictionary check's result.
    void PollDictionaryCheck();
    void LoadOwnWords();
    /// Keeps the own words with the login (signed in) or in their file; false when the file
    /// couldn't be written (the status bar says so).
    bool SaveOwnWords();
    void DeleteOwnWord(const std::string& word);
    /// The right-clicked word's SpellMenu: true when it will open.
    bool PrepareSuggestions(std::string_view text, size_t start, size_t end);
    void DrawSpellMenu();
    void ReplaceSpellWord(const std::string& replacement);
    bool FindNextMistake(bool fromStart);
    void DrawSpellchecker();

    // Output, updates, refresh
    bool previewOpen = false;
    // The output request and the output job (output/output_request.cpp, output/output_job.cpp)
    OutputJob outputJob;                   // the print or PDF run of the program; one at a time
    /// Everything one print, PDF or e-mail run needs, copied from the open class, the school,
    /// the settings and the ready pictures: every pupil listed (allListed, in the list's order)
    /// or the chosen pupils. UI thread only.
    OutputRequest MakeOutputRequest(bool allListed);
    // E-mail: the "E-Mail Documents" window and the e-mail run (output/email/email_window.cpp,
    // output/email/email_start.cpp, output/email/email_job.cpp)
    EmailWindowState emailWindow;          // the window's settings, password and last run
    EmailJob emailJob;                     // the e-mail run of the program; one at a time
    /// Opens the e-mail window, first reading the school's settings into it unless it is open
    /// or a run is busy (the Admin menu's "E-Mail Documents...").
    void LoadEmailSettings();
    /// The e-mail window; every frame, also while it is closed (it takes over a finished run).
    void DrawEmailWindow();
    /// Starts the test (`test`) or sending to the chosen recipients.
    void StartEmail(bool test);
    /// The recipients of everyone listed, or of the selected pupils, with their valid addresses.
    [[nodiscard]] std::vector<EmailRecipient> BuildEmailRecipients(bool everyoneListed) const;
    /// Asks where to save the e-mail log and writes `log` there.
    void SaveEmailLog(const std::string& log);
    /// Sends the changed e-mail settings to the school server, merged into its variables as
    /// they are there now, then reads the school's details again.
    void KeepEmailSettings(std::vector<std::pair<std::string, std::string>> changes);
    // Updates (update/check_for_updates.cpp)
    Updater updater;                       // the one check or download of new releases
    bool updatesOpen = false;              // the Updates window is open
    bool updatesToFront = false;           // a check asked for brings the window forward
    bool updatesAutomatic = false;         // the last check was the quiet daily one
    std::string updateMessage;             // the line under the Updates window's buttons
    bool updatedNoticeShown = false;       // "... is updated" was said in this run
    bool dailyCheckStarted = false;        // the daily check started in this run
    bool installPending = false;           // "Install and restart" waits for the saving
    double updatesUiStart = -1;            // SteadySeconds of the first frame, for the daily check
    double lastRefresh = SteadySeconds() - 1000.0; // when everyone's reports were last fetched
    std::weak_ptr<void> refreshRunning;    // alive while a refresh's steps are still to run
                                           //   (each holds the token): a slow refresh is never
                                           //   overlapped by a second one


    // Tutorials (tutorial/tutorial_player.cpp, tutorial/tutorial_commands.cpp,
    // app/tutorial_automation.cpp)
    bool followAlong = false;              // a tutorial is being followed (tutorial/follow_along.cpp)
    TutorialPlayback tutorial;             // the run playing, or the last one
    std::uint64_t tutorialSerial = 0;      // runs started: a step notices its run replaced
    TutorialAutomation tutorialHooks;
    bool tutorialFinishedAsked = false;    // the tutorial window's "Tutorial finished" popup opens

    /// Gets the run text that tutorial.play's settings name: the "file" setting's file, else the
    /// built-in run of that id or title ("tour" when no name is given). `fromFile` tells which.
    bool LoadTutorialText(const cmd::Args& args, std::string& text, std::string& error, bool* fromFile = nullptr);
    /// Starts playing a run text, ending a run that plays; false with `error` when it can't.
    /// A run from a file may not run commands that reach outside the program.
    bool StartTutorial(const std::string& text, std::string& error, bool fromFile = false);
    /// Ends the run that plays with `message` (empty: silently). Nothing when none plays.
    void EndTutorial(const std::string& message);
    /// Once a frame, after the host's frame and before the UI library's.
    void StepTutorial();
    /// The user's input while a run plays and isn't paused: `kind` 0 a mouse move, 1 another
    /// mouse event, 2 a key pressed (`virtualKey`: 27 Esc, 32 Space, 67 C). True when taken.
    bool HandleTutorialInput(int kind, float x, float y, int virtualKey);
    /// An event couldn't be done: recorded while kept open, else the run stops at its line.
    void StopTutorialAtLine(const TutorialEvent& event, const std::string& reason);
    /// The control an address names in the map of the frame before; none yet (the wait for it
    /// counts, and the run stops after 2.5 s).
    std::optional<uimap::Control> FindTutorialTarget(const std::string& address);
    /// Scrolls the report page to the section a "Report/section:", "Report/status:" or
    /// "Report/assessment:" address names (a title or a number from 1).
    void ShowReportTarget(const std::string& address);
    /// Play goes on after Space paused it.
    void ResumeTutorial();
    /// A run plays and isn't paused: the host hands the user's input to HandleTutorialInput.
    bool TutorialTakesInput() const;
    bool WorkTutorialEvent(std::uint64_t index, double dt, double& pause);
    bool WorkCaption(const TutorialEvent& event, double dt, double& pause);
    bool WorkCommandEvent(const TutorialEvent& event);
    bool WorkPointerEvent(const TutorialEvent& event, double dt);
    bool WorkKeyEvent(const TutorialEvent& event, double dt);
    void TypeNextCharacter(const std::string& text);

    /// The command and drop hooks, at the start of StepTutorial.
    void StepTutorialHooks();
    /// tutorial-result.txt, when QM_RUN_COMMAND is set.
    void WriteTutorialResult(const std::string& message);
    /// tutorial.controls: controls.txt after the "delay", on the second frame from then.
    cmd::Result ListControlsCommand(const cmd::Args& args);
    /// Once a frame: the timed and requested lists of controls.
    void DumpControlsOnTimer();

    /// The tutorial commands, at start-up.
    void RegisterTutorialCommands();
    cmd::Result PlayTutorialCommand(const cmd::Args& args);
    /// The items of Help > Tutorials.
    void DrawTutorialsMenu();
    /// Starts the tutorial window (a second copy in the demonstration school) running `command`.
    bool OpenTutorialWindow(const std::string& command, const cmd::SettingMap& settings);
    /// The tutorial window's "Tutorial finished" popup, once its run has ended.
    void DrawTutorialFinishedPopup();
    /// Once a frame while a run plays unpaused: aims the camera as the shot says and steps it.
    void DirectTutorialCamera(double dt);
    /// After ImGui::Render, before the host draws: the main window's draw lists through the
    /// camera (none: nothing).
    void ApplyTutorialCamera(ImDrawData* drawData);
    /// After every other window, before ImGui::Render: the tutorial's overlays and its bar.
    void DrawTutorialBar();

    // Recording tutorials (tutorial/tutorial_recorder.cpp)
    RecorderState recorder;
    /// Starts recording in the demonstration school (afresh, should one be under way); false
    /// with `error` when it can't.
    bool StartRecording(std::string& error);
    /// Ends the recording; with `save`, writes its run into the tutorials folder. The saved
    /// file's full path, or empty when nothing was saved (recorder.saveFailed: it couldn't be).
    std::string StopRecording(bool save);
    /// Once a frame, right after the UI library's new frame: the frame's mouse and keys.
    void RecordTutorialInput();
    /// After every other window: the recorder's bar, while recording.
    void DrawRecordingBar();
    void AddRecordedEvent(TutorialEvent event);
    /// Writes the typing gathered so far as a type event on the control last clicked.
    void FlushRecordedTyping();
    /// A key event: the modifiers held now and `name`.
    void AddRecordedKey(const std::string& name);
    /// A caption or chapter (`kind`) of the bar's caption field, which is emptied.
    void AddRecordedCaption(TutorialEvent::Kind kind);
    /// An outline of the control last clicked, labelled with the bar's caption field.
    void AddRecordedHighlight();
    /// After the windows: typing of this frame that went into a password field is masked.
    void MaskRecordedPassword();
    /// tutorial.record and tutorial.record_stop, in their places among the tutorial commands.
    void RegisterRecordingCommands();
    cmd::Result StopRecordingCommand(const cmd::Args& args);

    // Making videos (tutorial/video_maker.cpp, tutorial/make_video_window.cpp)
    VideoState video;
    MakeVideoChoices makeVideo;            // the Make a video window
    /// Starts making a video of the run; false with `error` when it can't start. A run from a
    /// file may not run commands that reach outside the program.
    bool MakeVideo(const std::string& runText, const VideoOptions& options, std::string& error, bool fromFile = false);
    /// Opens the video's writer: the MP4 asked for, else the MP4 without its sound, else a
    /// folder of PNG frames in its place; false with the message when none could be opened.
    bool OpenVideoWriter(std::string& error);
    /// Removes the MP4 of a video that was never closed.
    void DeleteUnfinishedVideo();
    /// Asks the host to render every frame at the video's size and hand it to the writer.
    bool BeginVideoCapture();
    /// One frame's pixels from the host (blue first, top row first) to the writer.
    void WriteVideoFrame(const uint8_t* pixels, int rowPitch);
    /// Once a frame, before the tutorial player's step: the video's phases.
    void StepVideoCapture();
    /// Once a frame after every window: the caption and chapter tracks, and the cards.
    void DrawVideoCard();
    /// Ends the video: its sound, the writer's close, the files beside it and the message.
    void FinishVideoCapture();
    /// window.make_video and tutorial.video, at their places among the tutorial commands.
    void AddMakeVideoWindowCommand();
    void AddVideoCommand();
    /// tutorial.video.
    cmd::Result MakeVideoCommand(const cmd::Args& args);
    /// The Make a video window, when open.
    void DrawMakeVideoWindow();

    // Watching an AI present a tutorial (tutorial/watch_window.cpp)
    WatchWindowState watchWindow;
    /// window.watch_tutorial and tutorial.watch, after the follow-along commands.
    void RegisterWatchCommands();
    /// tutorial.watch: the plan the settings name presented with their account.
    cmd::Result RunWatchTutorial(const cmd::Args& args);
    /// Opens the Watch an AI present a tutorial window (centred again when it was closed).
    void OpenWatchTutorialWindow();
    /// The Watch an AI present a tutorial window, when open.
    void DrawWatchTutorialWindow();

    // Caption voice (voice/caption_voice.cpp)
    CaptionVoice captionVoice;
    /// Starts making the run's caption clips in `voice` (empty: the chosen one).
    void StartVoiceWork(const TutorialRun& run, const std::string& voice);
    void StopVoice();
    /// Nothing is left to wait for.
    bool VoiceReady();
    /// The accounts of the voice_account lines, in order.
    std::vector<tts::VoiceAccount> VoiceAccounts() const;
    /// What a worker needs to speak in any voice: the accounts, their keys from the keyring,
    /// the offline folder and the proxy. UI thread.
    tts::VoiceAccess MakeVoiceAccess() const;
    /// The voices offered for captions, listed again when `captionVoice.listed` was cleared.
    const std::vector<tts::Voice>& ListVoices();
    /// The clip workers' waker, made on first use.
    std::shared_ptr<tts::ClipWaker> VoiceWaker();
    /// At shut-down: the voice stops, workers wake nothing any more and are waited for at most
    /// `waitMs`. True when none is left running.
    bool StopVoiceWorkers(int waitMs);

    // Voice samples, voice lists, the More voices window and the voice commands
    // (voice/voice_samples.cpp, voices_window.cpp, voice_commands.cpp)
    VoiceJobs voiceJobs;
    VoicesWindowState voicesWindow;
    // Shared only so that this header needn't hold the installer's: made on first use.
    std::shared_ptr<VoiceInstaller> voiceInstaller;
    VoiceInstaller& Installer();
    /// Says `text` in `voiceId` on a worker and returns at once; a newer sample replaces it.
    void Say(const std::string& voiceId, const std::string& text);
    /// Fetches the account's voice list on a worker and returns at once.
    void StartVoiceListFetch(const tts::VoiceAccount& account);
    /// Every frame, before the voices window draws: takes the samples', installer's and
    /// fetches' results.
    void PollVoiceJobs();
    /// cloud-voices.json into captionVoice.cloudVoices, and back.
    void LoadCloudVoices();
    void SaveCloudVoices();
    /// tutorial.voices and tutorial.say, at start-up.
    void RegisterVoiceCommands();
    cmd::Result SayCommand(const cmd::Args& args);
    /// Help > Tutorials > Voice, while the Tutorials menu is open.
    void DrawVoiceMenu();
    /// The More voices window, every frame (it polls the voice jobs first, open or not).
    void DrawVoicesWindow();

    // Follow along (tutorial/follow_along.cpp, tutorial/follow_bar.cpp)
    std::vector<std::string> followDone;   // what was done in the current step: the controls
                                           //   clicked, "key:" chords and the commands run
    FollowAlongState follow;
    /// Starts following a plan's JSON text (its recorded run looked for in `folder`), replacing
    /// one that is followed; false with `error` when it can't.
    bool StartFollowAlong(const std::string& planText, const std::filesystem::path& folder, std::string& error);
    /// Ends follow along, `message` (when not empty) on the status line. Nothing when it isn't on.
    void StopFollowAlong(const std::string& message);
    /// Begins the step at follow.step, or the finish after the last.
    void BeginFollowStep();
    /// "Show me": the step's chapter of the recorded run, played by the tutorial player.
    void ShowFollowStep();
    /// The step's chapter of the recorded run exists.
    bool FollowCanShow() const;
    /// Once a frame, right after the UI library's new frame.
    void StepFollowAlong();
    /// A tutorial plays or a video is being made: follow along can't start.
    bool FollowAlongBusy() const;
    /// Runs the step's check and tells whether it passes.
    bool FollowCheckPasses(const TutorialStep& step);
    /// The box, the outlines and the buttons, after the tutorial's bar.
    void DrawFollowBar();
    /// Help > Tutorials > Follow along.
    void DrawFollowAlongMenu();
    /// tutorial.follow and tutorial.follow_stop, with the tutorial commands.
    void RegisterFollowCommands();
    cmd::Result RunTutorialFollow(const cmd::Args& args);
    cmd::Result RunTutorialFollowStop(const cmd::Args& args);

    // The AI presenter (tutorial/ai_presenter.cpp); its request runs in `aiPresenterJob`
    AiPresentation aiPresentation;
    /// Starts an AI presenting a plan's JSON text with the usable AI account `accountName`, its
    /// recorded run looked for in `folder` (empty for built-in plans); false with the message in
    /// `error` when it can't start.
    bool StartAiPresenter(const std::string& planText, const std::filesystem::path& folder,
        const std::string& accountName, std::string& error);
    /// Ends the presentation with `message` (may be empty), and the tokens it used. Nothing when
    /// none runs.
    void EndAiPresenter(const std::string& message);
    /// Once a frame, right after the tutorial player's step.
    void PollAiPresenter();
    /// Runs the last answer's tool calls from the next one on, until one waits for the player;
    /// once all have their results, they go back to the AI.
    void RunPresenterCalls();
    /// Sends the conversation's next request (at most 80 in a presentation).
    void SendPresenterTurn();
    /// The answer to step_done: the step's check judged, and what comes next.
    std::string JudgePlanStep();
    /// After the step changed: shows the new step and gives its prompt (or the closing prompt).
    std::string NextStepPrompt();
    /// Queues the current step's chapter and camera shot for the player.
    void ShowPlanStep();
    /// Queues the recorded run's events of step `step` for the player.
    void QueueRecordedStep(std::size_t step);
    /// Saves what was shown, without what couldn't be done, as "<title>.run" in the tutorials
    /// folder.
    void SavePresenterRun();

    // Open class access (open_class.cpp)
    /// True when `pupil` is a pupil of the open class and `section` a section of its layout.
    bool HasSection(int pupil, int section) const;
    /// The key of the section open for editing, or "" when none is.
    std::string CurrentSectionKey() const;
    /// The position of the same section in the class's own layout, or -1.
    int ClassSectionIndex(int pupil, int section) const;
    /// "Use section 1 to N of this pupil's report." or "This report has no sections.".
    std::string SectionRangeHint(int pupil) const;
    /// The pupils' positions in the order the pupils list shows them (setting pupil_sort).
    std::vector<int> PupilOrder() const;
    /// Moves to the pupil at `position`, wrapping round at both ends.
    void SelectPupil(int position);
    /// The markup context of one section of one pupil.
    MarkupContext MarkupContextFor(int pupil, int section) const;

    // Section setters (section_setters.cpp). Each refuses a section that may not be changed
    // (putting the reason on the status bar) and records one undo step for a change. They
    // return false only when they refused; an unchanged value is no refusal.
    bool SetSectionText(int pupil, int section, const std::string& text, const char* name);
    bool SetSectionState(int pupil, int section, SectionState state);
    bool SetAssessment(int pupil, int section, Assessment value);
    bool SetAssessResult(int pupil, int section, const std::string& value);
    bool SetTextSize(int pupil, int section, int size);
    /// Stores `value` in grade `grade` of every section of the pupil's layout with the same
    /// subject, as one step "Grade". Refuses grades beyond the 49th.
    bool SetGrade(int pupil, int section, int grade, const std::string& value);

    // Access rules (admin/access.cpp)
    /// True when the section may not be changed; with `showReason` the reason goes to the
    /// status bar.
    bool SectionReadOnly(int pupil, int section, bool showReason);
    /// Why the section may not be changed, or "" when it may.
    std::string SectionReadOnlyReason(int pupil, int section) const;
    bool IsAdministrator() const;
    /// Whether the user may add (kind 1) or change (kind 2) pupils.
    bool CanChangePupils(int kind) const;
    void RefreshReports();

    // On-page section editor (writing/section_editor.cpp)
    /// Edits one section box where it stands on the page: called by the page view for each
    /// text section box every frame, after the page is drawn. `origin` and `scale` map page
    /// units to the screen; the box takes the mouse only when `interactive` and the mouse is
    /// inside the hover rectangle.
    void DrawSectionEditor(int section, const std::vector<page::Span>& spans, const EditorBoxStart& start,
        const ImVec2& origin, float scale, const ImVec2& hoverMin, const ImVec2& hoverMax, bool interactive);

    // Section editing (writing/section_edit.cpp)
    void BeginSectionEdit(int section, size_t caret);
    void EndSectionEdit();
    void ReplaceEditRange(size_t start, size_t end, const std::string& text);
    /// Commits the pending typing as one undo step "Typing".
    void FlushTyping();
    /// A section is being edited and something of it is selected.
    [[nodiscard]] bool HasSelection() const;
    void DeleteSelection();
    /// Replaces the selection by `text`, or inserts it at the caret.
    void InsertText(const std::string& text);
    /// Types `text` at the caret: a word just typed that is the pupil's name or pronoun
    /// becomes its tag when a blank or a mark ending the word follows.
    void TypeText(const std::string& text);
    /// Puts the tags round the selection, which stays selected with them.
    void WrapSelection(const std::string& opening, const std::string& closing);
    /// Copies (or cuts) the selection to the clipboard as it reads for the pupil.
    void CopySelection(bool cut);
    /// Pastes the clipboard at the caret: what was copied here keeps its markup; with
    /// `convert`, other text has the pupil's names and pronouns made tags.
    void PasteClipboard(bool convert);
    /// The pupils output and commands act on (writing/pupils_pane.cpp): with two or more chosen,
    /// those with report tabs in the tabs' order, then the rest in the list's order; else the
    /// selected pupil alone, or nobody.
    std::vector<int> SelectedPupils() const;
    /// Adds a statement to the selected section; false when it was refused.
    bool AddStatement(const std::string& statement);
    /// Stores the favourites text in its place (writing/favourites.cpp); false when the
    /// demonstration school's file couldn't be written.
    bool SaveFavourites();

    // Local history of sections (text/local_history_app.cpp, writing/section_menus.cpp)
    /// The history folder of the sign-in: the user folder, then "history".
    [[nodiscard]] std::filesystem::path HistoryFolder() const;
    /// One section's history file: report set, pupil id, then "<subject>.dat".
    [[nodiscard]] std::filesystem::path HistoryPath(std::int32_t reportSet, std::int32_t pupilId, std::int32_t subject) const;
    /// The section's kept copies, newest first; empty when there are none that can be read.
    [[nodiscard]] std::vector<history::Copy> ReadHistoryFile(std::int32_t reportSet, std::int32_t pupilId, std::int32_t subject) const;
    /// Keeps a copy of a section's current fields in its history file.
    void KeepSectionCopy(int pupil, int section);
    /// Puts a text back into a section as one undo step named `label`.
    void RestoreSectionText(int pupil, int section, const std::string& text, const std::string& label);
    /// The restore items of the current pupil's section `section`, inside its open menu.
    void DrawRestoreItems(int section);
    /// The section's Edit menu items, inside an open popup or menu.
    void DrawEditMenu();
    /// Each frame: the section's Edit menu popup when it was asked for.
    void DrawSectionMenus();
    bool openSectionMenu = false;          // the section's Edit menu opens next frame
    bool openPronounMenu = false;          // the section's Pronoun menu opens next frame
    std::string menuSubject;               // what it is for: a pronoun tag, or "convert:" and a tag,
    size_t menuSubjectStart = 0;           //   with its byte range in the section's text
    size_t menuSubjectEnd = 0;
    HistoryMenuCache historyMenu;          // the copies read for the open section menu

    // Kept undo steps (text/kept_undo_app.cpp)
    std::vector<history::UndoStep> keptUndo; // oldest first
    bool keptUndoLoaded = false;           // undo.dat was read (or tried) for this sign-in
    bool keptUndoChanged = false;          // keptUndo differs from undo.dat
    /// Records one kept step for a change of a section's text.
    void KeepUndoStep(int pupil, int section, const std::string& oldText, const std::string& newText);
    /// Reads undo.dat into keptUndo.
    void LoadUndoFile();
    /// Writes keptUndo to undo.dat, or removes the file, when the list has changed.
    void SaveUndoFile();
    /// Starts the undo history of the open class afresh, with the kept steps that still apply.
    void ClearUndoForClass();

    // Help window and context help (update/help.cpp)
    help::HelpState helpWindow;

    // History window (writing/history_window.cpp; the page view of one section,
    // writing/section_on_page.cpp)
    HistoryWindowState historyWindow;
    /// Opens "History on this computer" afresh on one section (0 and 0 for pupil and subject:
    /// none chosen).
    void OpenHistoryWindow(std::int32_t reportSet, std::int32_t pupilId, std::int32_t subject);
    /// Draws the history window while it is open; every frame, on both screens.
    void DrawHistoryWindow();
    /// A pupil's name for the window, from the school's pupils table; else "Pupil " and the id.
    [[nodiscard]] std::string HistoryPupilName(std::int32_t pupilId) const;
    /// Draws one section of a pupil's report as it looks on the page, with `text` and `grade`
    /// in place of the section's own; "Not on the page." when the pupil has no such section.
    void DrawSectionOnPage(int pupil, int section, const std::string& text, const std::string& grade);

    // Section menus (writing/section_menus.cpp): the Edit and Pronoun menus and their popups
    GradePopupState gradePopup;            // the "Grade" popup
    bool openResetPopup = false;           // "Reset the section?" opens next frame
    /// The "Grade" and "Reset the section?" popups, each frame.
    void DrawGradePopups();
    /// Takes bold, italic, underline, strike-through and colour tags off the selected text,
    /// which stays selected.
    void ClearFormatting();
    /// Replaces the menu subject's range of the edited section's text by `text`, as one undo
    /// step `label`, and puts the caret after it.
    void ReplaceMenuRange(const std::string& text, const char* label);

    // Statement banks (text/statement_banks_app.cpp, admin/banks_window.cpp)
    BankFiles bankFiles;                   // the statement banks on this computer
    ContentUpdater banksUpdater;           // the download of the kind "statement banks"
    bool banksCheckForced = false;         // the running check was asked for by the teacher
    std::string banksMessage;              // the last message of the banks' updater
    BanksWindowState banksWindow;          // the administrator's Statement banks window
    /// Rebuilds bankFiles from the downloaded and the teacher's own bank folders.
    void LoadBankFiles();
    /// The positions in bankFiles.banks of the banks the teacher is offered: those the
    /// school's bank list and subjects name, or every bank when the school has no subjects or
    /// nobody is signed in to a school.
    [[nodiscard]] std::vector<size_t> OfferedBanks() const;
    /// The bank status and its two buttons, in the Statement banks pane.
    void DrawBanksSettings();
    /// Opens the administrator's window on the school's bank list; an open one stays as it is.
    void OpenBanksAdmin();
    void DrawBanksAdmin();
    /// Sends the window's working text to the school server as the school's bank list.
    void SaveBankList();

    // Pupil import (admin/pupil_import.cpp) and the CSV wizard (admin/csv_wizard.cpp)
    PupilImportState pupilImport;          // the Import pupils window, its list and queue
    CsvWizardState csvWizard;              // the Import a CSV file window
    /// Opens Import pupils afresh for a user who may add pupils, signed in and online; while
    /// an import runs, only brings the window forward.
    void OpenPupilImport();
    void DrawImportPupils();
    /// Reads pupils from the clipboard (0), a text file (1), a CSV file (2, through the
    /// wizard) or a Common Transfer File (3).
    void LoadImportSource(int kind);
    /// Appends a reader's rows to the list and reports them, or shows the reader's error.
    void AddImportRows(import::PupilRows rows, const std::string& source);
    /// The school's pupil whose UPN is the row's, letter case aside; none for an empty UPN.
    [[nodiscard]] const legacy::Student* FindPupilByUpn(const import::PupilRow& row) const;
    /// Queues the rows that can be sent (with those without a UPN when `withoutUpn`) and
    /// starts sending them.
    void StartImport(bool withoutUpn);
    /// Sends the queue's first row, or reads the pupils again once it is empty.
    void ImportNext();
    /// Takes the sent rows out of the list and writes the result.
    void FinishImport(bool reloaded);
    void OpenCsvWizard(const std::string& text, const std::string& fileName);
    void DrawCsvWizard();
    /// Reads the table again and matches its columns (by the chosen format, else by guessing).
    void MatchCsvColumns();
    /// The preview of the current table and matches.
    void UpdateCsvPreview();
    [[nodiscard]] std::string CsvColumnLabel(int column) const;
    [[nodiscard]] std::string CsvColumnExample(int column) const;
    /// The school's saved formats file in the Local folder.
    [[nodiscard]] std::filesystem::path CsvFormatsPath() const;
    /// "Save" of the Save format popup, and "Forget format".
    void SaveCsvFormat(const std::string& name);
    void ForgetCsvFormat();
    bool WriteCsvFormatsFile();

    // Icons (writing/icon_pack.cpp, writing/icons.cpp)
    ContentUpdater iconUpdater;            // the download of the kind "icons"
    bool iconCheckForced = false;          // the running check was asked for by the teacher
    int iconsFromFolder = 0;               // icons taken from the icons folder at its last load
    std::string iconPackStatus;            // the last message of the icons' updater
    /// Starts the daily check of the icon pack; `forced`, even when today's is done.
    void StartIconDownload(bool forced);
    /// Once a frame: takes a finished icon-pack check's result.
    void PollIconDownload();

    // Neighbours' services that the commands start
    void AddOwnWord(const std::string& word);
    void CheckDictionaries(bool force);
    void CheckBanks(bool force);
    /// Starts `updater`'s check of the web service at `address` (or the address in the
    /// environment variable `addressVariable`, when set) into the Local folder's `folderName`,
    /// through the connection settings' HTTP proxy; the host is woken when it ends.
    void StartContentCheck(ContentUpdater& updater, const char* address, const char* addressVariable,
        const char* folderName, const char* kind);
    void StartOutput(bool pdf, bool allListed, bool booklet);
    /// A check for a newer release: `automatic` for the quiet daily one, false when a person
    /// asked (the Updates window then opens, and says why when nothing can be checked).
    void CheckForUpdates(bool automatic);
    /// Each frame: the first start after an update, the daily check, the updater's results.
    void PollUpdates();
    /// The Updates window, while updatesOpen is set.
    void DrawUpdates();
    /// "Install and restart": the sections are saved first, then FinishInstall runs.
    void InstallUpdate();
    void FinishInstall(const std::filesystem::path& file);
    void SignOut();

    // Main command table (commands/command_table.cpp, commands/availability.cpp)
    /// Registers every command of the main table, then the command log as the observer.
    void RegisterCommands();
    // Scripting (script/scripting.cpp)
    /// Makes the one script engine (a new one replaces the old), connects its sinks and
    /// opens its state.
    void InitScripting();
    /// Once a frame while signed in, before any window: the scripts' events and task steps.
    void RaiseScriptEvents();
    /// The status bar's "Running: ..." item with its Stop button; its width when `measure`.
    float DrawRunningScripts(bool measure);
    /// Registers script.run, macro.record, macro.stop, macro.play and script.stop.
    void RegisterScriptCommands();
    // Running scripts, the Scripts menu and macros (script/script_runs.cpp)
    /// Adds the report module's helpers (class_info, get_pupil, get_section, selected, read).
    void AddReportHelpers();
    /// Posts a run of `source` under `name` to the start of the next frame; nothing while a
    /// script runs or there is no engine.
    void RunScript(const std::string& source, const std::string& name);
    /// Reads a script by name, relative path or full path and posts its run; false with the
    /// reason in `error` when it can't be read.
    bool RunScriptFile(const std::string& name, std::string& error);
    /// Adds a text to the script output log, a line for each line feed it holds.
    void AppendScriptOutput(const std::string& text);
    /// Reports a run's outcome in the output log and the status bar.
    void ShowScriptOutcome(const script::RunResult& result, const std::string& name);
    /// The body of View > Scripts.
    void DrawScriptsMenu();
    /// The "Run a script" dialog (posted by the menu).
    void ChooseScriptToRun();
    cmd::Result StopMacroRecording();
    cmd::Result PlayMacro(const cmd::Args& args);
    /// The save dialog for the last macro (posted by the menu).
    void SaveLastMacro();
    std::string lastMacro;         // the last recorded macro's command lines, each ending in a line feed
    bool scriptOutputToEnd = false; // the output log asks to be scrolled to its end
    /// How long the idle wait may last for the scripts: -1 none asked (no task, no frame
    /// handler), 0 no wait at all (a frame handler), else seconds.
    double ScriptIdleWait() const;
    std::unique_ptr<script::Engine> scriptEngine;
    std::vector<std::string> scriptOutput; // what scripts printed and runs reported, at most 5000 lines

    // The script console and its debugger (script/script_console.cpp, script/console_debugger.cpp)
    /// Opens the console; the first opening makes its editor and loads the last script.
    void OpenScriptConsole();
    /// Makes `text` (from the file `path`, either may be empty) the console's script.
    void SetConsoleScript(const std::string& text, const std::string& path);
    /// Saves the console's script, asking where for save-as or an untitled one; true when written.
    bool SaveConsoleScript(bool saveAs);
    /// The open dialog, and the chosen file made the console's script.
    void OpenConsoleScript();
    /// Checks the console's text now: findings, squiggles.
    void CheckConsoleScript();
    /// Saves the console's plug-in file and loads that plug-in again.
    void ReloadConsolePlugin(const std::string& id);
    /// The console window, once a frame while it is open.
    void DrawScriptConsole();
    void DrawConsoleBody(float scale);
    void DrawConsoleMenus(bool canRun, bool paused);
    void DrawConsoleQuestion();
    /// Replaces the console's script by `replace` once the person has said what becomes of
    /// unsaved changes ("Save changes to ...?"); at once when there are none.
    void ReplaceConsoleScript(std::function<void()> replace);
    /// The console script's name: its file's stem, or "untitled".
    std::string ConsoleScriptName() const;
    /// The plug-in whose folder holds the console's file, or empty.
    std::string ConsolePluginId() const;
    /// The console editor's autocomplete callback: fills the request (a
    /// TextEditor::AutoCompleteState) with the suggestions for its word.
    void ScriptAutocomplete(void* request);
    /// The console editor's hover popup: the help for the word under the mouse.
    void ScriptHoverPopup(const TextEditor::PopupData& data);
    /// Whether the console's text differs from its saved text.
    bool ConsoleScriptChanged() const;
    void ToggleBreakpoint(std::int64_t line);
    void SyncBreakpoints();
    void DebugScript(bool pauseAtStart);
    void ContinueScript(script::Step step);
    void StopPausedScript();
    void RunConsoleScript();
    void StepConsoleScript(script::Step step);
    /// The editor's gutter cell for one line: the breakpoint dot and the paused arrow.
    void DrawBreakpointGutter(std::uint64_t line, float width, float height, std::uintptr_t userValue);
    /// The debugger's toolbar row, Variables and Call stack panes, and the paused outcome.
    void DrawDebuggerRow();
    void DrawDebugPane(int pane);
    void ShowPausedOutcome(const script::RunResult& result, const std::string& name);
    std::shared_ptr<ScriptConsoleState> scriptConsole; // made on the first opening
    struct ScriptEventState {
        bool remembered = false;
        std::string classKey;
        int pupil = 0;
        int section = 0;
        std::uint64_t changeCount = 0;
        bool unsaved = false;
    } scriptEvents;

    // Plug-ins (script/plugins.cpp, script/plugins_window.cpp)
    /// Lists the plugins folder again and loads, reloads or unloads the plug-in `id` as its
    /// folder and plugins_off say; the only way a plug-in loads. Nothing while a script runs.
    void ReloadPlugin(const std::string& id);
    /// Opens the loaded plug-in's panels that plugin_panels names, closes the others.
    void RestorePluginPanels(const std::string& id);
    /// Opens a closed panel of a loaded plug-in again (View > Plugins) and remembers it.
    void ReopenPluginPanel(const std::string& id, size_t index);
    /// Once a frame: the open panels of the loaded plug-ins.
    void DrawPluginPanels();
    /// Once a frame: the Manage plugins window, while it is open.
    void DrawPluginsWindow();
    /// The body of View > Plugins: each loaded plug-in's menu items and panels, then Manage plugins.
    void DrawPluginsMenu();
    /// Registers plugins.manage.
    void RegisterPluginCommands();
    /// Asks where to save the scripting reference, writes it with commands.json beside it and
    /// hands it to the desktop (script/scripting.cpp).
    void SaveScriptingReference();
    std::vector<script::PluginEntry> pluginEntries; // the latest listing of the plugins folder
    struct PluginsWindowState {
        bool open = false;
        bool justOpened = false; // place and size it, and list the folder, on this frame
        std::string selected;    // id of the plug-in whose details are shown
        bool newRow = false;     // the row that names a new plug-in is shown
        bool newFocus = false;   // its field takes the keyboard focus next frame
        std::string newName;
        std::string message;
    } pluginsWindow;

    /// Completes a main command's availability check and flags by its name and adds it.
    void AddMainCommand(cmd::Command command);
    /// Runs a command for the person: commits pending typing first.
    cmd::Result RunCommand(const std::string& name, const cmd::SettingMap& settings);
    /// The 0-based pupil a handler works on: the given `pupil`, else the selected pupil.
    int PupilArg(const cmd::Args& args) const;
    /// The 0-based section a handler works on: the given `section`, else the selected one.
    int SectionArg(const cmd::Args& args) const;
    std::string CheckSignedIn() const;
    std::function<std::string()> CheckClassReady(std::function<std::string()> inner);
    std::function<std::string()> CheckPupilRights(std::function<std::string()> inner, int kind);
    std::function<std::string()> CheckCurrentSet(std::function<std::string()> inner);
    /// Steps through the pupils list (or the chosen pupils), wrapping round.
    void StepPupil(int step);
    /// The registry's observer: failures and one-line answers go to the status bar.
    void CommandLog(const std::string& line, const cmd::Result& result);
    /// The main window's keyboard shortcuts; once a frame while signed in, before the toolbar.
    void HandleShortcuts();
    /// The toolbar along the top of the main viewport, with the menus its buttons open.
    void DrawToolbar();
    /// The View menu, while the toolbar's popup "ViewMenu" is open.
    void DrawViewMenu();
    /// The status bar along the bottom: word count, progress, the message, the connection.
    void DrawStatusBar();
    /// The dock space between the toolbar and the status bar, built in its default
    /// arrangement when there is none (or layoutNeedsBuilding is set).
    void DrawMainDock();
    /// The About window, opened by aboutOpen; on both screens.
    void DrawAbout();
    /// The command palette, while paletteOpen is set.
    void DrawCommandPalette();
    /// Goes back online from working offline: posted to the next frame.
    void GoOnline();
    /// The Print menu, the PDF items at the top of Backups, and the Admin menu.
    void DrawPrintMenu();
    void DrawPdfMenu();
    /// Draws the open "AdminMenu" popup's rows (admin/admin_menu.h) and does the one chosen.
    void DrawAdminMenu();
    // Print and PDF commands, their popups, the progress strip and the print preview
    // (output/start_output.cpp, output/print_menu.cpp, output/output_popups.cpp,
    // output/print_preview.cpp; the preview's open flag is previewOpen)
    bool outputOpenAfterwards = false;     // the run going is a PDF run that opens its file after
    bool outputLastRunPdf = false;         // the progress strip says "Making the PDF..."
    struct BookletPopupRequest {
        std::uint8_t open = 0;             // set by the menu, cleared when the popup opens
        std::uint8_t allListed = 0;        // the popup prints every pupil listed
    } bookletPopup;
    bool pagesPopupRequested = false;      // set by the menu, cleared when the popup opens
    char pagesBuffer[128] = {};            // the pages popup's edit field
    std::string outputOpenedPath;          // the file or folder a finished run last opened
    std::shared_ptr<platform::DesktopOpening> outputOpening; // its opening by the desktop
    /// The posted run of StartOutput: the dialogs, then the output job.
    void RunOutput(bool pdf, bool allListed, bool booklet);
    /// The progress strip at the bottom of the main window, and a finished run's result.
    void DrawOutputProgress();
    /// The "Pages to print" popup.
    void DrawPagesToPrint();
    /// The "Booklet printing" popup.
    void DrawBookletPopup();
    /// The "Print preview" window, while previewOpen is set.
    void DrawPreview();

    // Word (RTF) export and fill-in (output/rtf/word_export.cpp)
    /// The reports of the chosen pupils (or all listed) as RTF: in one document, or one for
    /// each pupil in a folder. Refuses an empty class; the rest is posted to the next frame.
    void WordExport(bool allListed, bool documentEach);
    /// Fills in the school's own RTF document for each chosen pupil (or all listed), one
    /// document each. Refuses an empty class; the rest is posted to the next frame.
    void WordMerge(bool allListed);
    /// The school's subjects' stored names by id; with no subject list, the class layout's titles.
    [[nodiscard]] std::map<std::int32_t, std::string> SubjectNamesById() const;
    /// The posted steps of WordExport and WordMerge: the dialogs, then the documents.
    void RunWordExport(bool allListed, bool documentEach);
    void RunWordMerge(bool allListed);
    /// Hands a saved document, or its folder, to the desktop.
    void OpenWordOutput(const std::string& path);
    std::string wordOpenedPath;            // the file or folder an export or fill-in last opened
    std::shared_ptr<platform::DesktopOpening> wordOpening; // its opening by the desktop

    // Attendance (admin/attendance.cpp, admin/attendance_window.cpp)
    bool attendanceOpen = false;           // the Attendance window is open
    AttendanceState attendance;            // the rest of its state, fresh at every opening
    /// Opens the Attendance window when signed in to the school with its current report set,
    /// else says why on the status bar.
    void CanEditAttendance();
    /// The View menu's item: opens the window, or closes it when open (not while saving).
    void ToggleAttendance();
    /// Draws the Attendance window while it is open; closes it once signed out.
    void DrawAttendanceWindow();
    /// The pupils the window lists, sorted by name: those of the class filter, or of every
    /// class the teacher may open. Pointers into the pupils table, valid for this frame.
    [[nodiscard]] std::vector<const legacy::Student*> AttendancePupils() const;
    /// A pupil's name as its row shows it.
    [[nodiscard]] std::string AttendanceRowName(const legacy::Student& student) const;
    /// "Import CSV...": figures by UPN into the edited figures; nothing is sent.
    void ImportAttendanceCsv();
    /// "Save": queues every changed pupil and starts the run.
    void SaveAttendance();
    /// Sends the next pupil of the save queue, or ends the run.
    void SaveAttendanceNext();

    // Pupils pane and its Sort menu (writing/pupils_pane.cpp)
    /// The selection rules of a click on pupil `pupil`'s row, with Ctrl and Shift as held.
    void PupilListClick(int pupil, bool ctrl, bool shift);
    /// The pupils whose rows the list shows: PupilOrder without those the filter leaves out.
    std::vector<int> ListedPupils() const;
    /// The Sort menu's items inside the open menu or popup; the four measures only `withMeasures`.
    void DrawPupilSortMenu(bool withMeasures);
    // The pupils list's context menu and its layout change (admin/pupil_layout.cpp)
    /// The body of the pupils list's context menu "##pupilmenu".
    void DrawPupilContextMenu();
    /// The "Change the layout?" confirmation; every frame, drawn while asked for.
    void DrawSetLayoutPopup();
    /// The layout change chosen in the menu and kept for its confirmation.
    struct LayoutChangeRequest {
        bool pending = false;              // the confirmation is to be opened
        std::int32_t layout = 0;           // 0: the class's layout
        bool past = false;                 // the reports' stored layout in the open past set
        std::string layoutName;            // "\"name\"" or "their class's", for the question
        std::vector<int> pupils;           // positions in the open class
    };
    LayoutChangeRequest layoutChange;
    /// Asks for the confirmation of setting `pupils` (positions in the open class) to `layout`.
    void AskLayoutChange(std::vector<int> pupils, std::int32_t layout, std::string layoutName, bool past);
    /// Gives the pupils at `pupils` (positions in the open class) layout `layout` (0: their
    /// class's) from now on: one "uploadstudent" each, once pending typing is saved.
    void SetPupilsLayout(const std::vector<int>& pupils, std::int32_t layout);
    /// Sets the layout stored with the reports of `pupils` in the open past report set: one
    /// "updatedocument" each.
    void ForcePastLayout(const std::vector<int>& pupils, std::int32_t layout);
    struct LayoutRun;
    /// Sends the run's requests from position `next` on, one at a time; then reopens the class.
    void LayoutRunStep(std::shared_ptr<LayoutRun> run, size_t next);

    // The quickstart and new-report-set wizard (admin/quickstart.cpp)
    struct QuickstartState {
        bool open = false;
        bool busy = false;                 // the chain is running
        bool firstTime = false;            // the school had no report set when it opened
        bool askToStart = false;           // the confirmation popup is to be opened
        bool teaches = false;
        bool keepFrontPage = true;
        std::string school, email, name, className, reportSet, message;
        int season = 0;                    // 0 summer, 1 spring, 2 winter
        std::int32_t schoolLayout = 0;     // 0: none
        int readyMade = -1;                // an index into layoutLibrary; -1: none
        int archiveMode = 1;               // 0 archive, 1 archive and remove pupils
        int step = 0;
        std::int32_t newSet = 0;           // the set this wizard made (kept for a retry)
        std::int32_t classId = 0;
        std::uint64_t run = 0;             // which chain a reply belongs to
    };
    QuickstartState quickstart;
    /// Opens the wizard with fresh defaults; nothing while it is open.
    void ResetQuickstart();
    void DrawQuickstartWindow();
    /// Checks the entries, then asks for confirmation or starts the chain.
    void QuickstartValidate(bool confirmed);
    void QuickstartStep();
    void QuickstartNextStep();
    void QuickstartFindNewSet();
    void QuickstartFinish();
    /// Ends the chain at a failed step, the window left open with `message`.
    void QuickstartFail(const std::string& message);

    // Writing screen panels (writing/panes.cpp) and the sign-in's last step (school/sign_in.cpp)
    void DrawPupilsPane();
    void DrawBanksPane();
    void DrawReportWindow();
    void DrawSectionPane();
    void DrawStatementsPane();

    // The panes of the section being written (writing/statement_banks_pane.cpp,
    // writing/statements_pane.cpp, writing/section_pane.cpp)
    StatementPanesState statementPanes;    // tabs, the chosen part and heading, the search
    SectionTextBox sectionBox;             // the Section text pane's box
    /// The statement bank serving section `section` of the current pupil, or null.
    [[nodiscard]] const banks::Bank* BankForSection(int section) const;
    /// The key under which the bank chosen for that section is kept (setting subject_bank).
    [[nodiscard]] std::string BankKeyOfSection(int section) const;
    /// Whether the school lets its teachers use the bank of that name.
    [[nodiscard]] bool IsBankAllowed(const std::string& name) const;
    /// Searches every allowed bank for the search field's text and keeps the results.
    void SearchBanks();
    /// Records an edit made in the Section text box as one undo step "Edit text" (the box
    /// may stay active and goes on from there); nothing when the box holds no edit.
    void CommitSectionBox();

    // Favourite statements (writing/favourites_list.cpp)
    /// The right-click menu of the statement just drawn; `heading` names the favourites
    /// heading it is listed under, null for a statement of a bank.
    void DrawStatementMenu(const std::string& statement, const char* heading);
    /// The favourites of the current section's subject, into the current window.
    void DrawFavouritesList();

    // BatchScribe and the saving of favourites (writing/batchscribe_window.cpp,
    // writing/favourites.cpp, ai/batchscribe_ai.cpp)
    std::string batchScribeText;           // BatchScribe's text, with markup; kept for the run
    int batchScribeMode = 0;               // 0 add to the end, 1 replace
    bool batchScribeAiWording = false;     // "Different wording for each pupil (AI)"
    std::string favouritesBase;            // the favourites as last read from or written to
                                           //   their place: what a save merges changes against
    bool favouritesSaving = false;         // a save to the school server is on its way
    bool favouritesSaveAgain = false;      //   and another change came meanwhile
    /// The BatchScribe window, while batchScribeOpen is set.
    void DrawBatchScribe();
    /// Asks the AI for a version of `text` in other words for each of `pupils` (class order)
    /// and writes them into class section `section`, replacing with `replace`.
    void BatchScribeAi(const std::vector<int>& pupils, int section, const std::string& text, bool replace);
    /// Continues the sign-in once the school and the teacher are known.
    void DrawChooseName();

    // Report page view (writing/report_page.cpp, writing/report_input.cpp, the pages drawn by
    // writing/draw_page.cpp)
    ReportViewState reportView;            // zoom place, fade-in and this frame's hover results
    page::SectionVisibility reportVisibility; // the class's record that ReportInput points to
    /// What page layout needs to lay out pupil `pupil`'s report on the writing screen; with
    /// `uncutPages` never with automatic page breaks. It points into the open class and this
    /// object, so it is used within the frame.
    page::Input ReportInput(int pupil, bool uncutPages);
    /// The report window's contents: the toolbar, then the current pupil's pages.
    void DrawReportPage();
    /// The report toolbar above the pages (writing/report_toolbar.cpp).
    void DrawReportToolbar();
    bool multiPupilView = false;           // the toolbar's several-pupils switch: one section of
                                           //   every chosen pupil, one under another
    bool openAiMenu = false;               // the report toolbar's "aimenu" popup opens next frame
    /// When that section is a grid, says so on the status bar and answers true.
    bool ExplainGridSection(int pupil, int section);

    // Report window: pupils' tabs, other pupils' pages and the several-pupils view
    // (writing/panes.cpp, writing/pupil_pages.cpp, writing/multi_pupil_view.cpp). showSelectedTab
    // brings the current pupil's tab forward once; reportTabOrder is the tabs' order.
    ReportWindowState reportWindow;
    /// The read-only pages of a chosen pupil other than the current one, in that pupil's tab.
    void DrawPupilPages(int pupil);
    /// One section of every chosen pupil, one under another; in place of the page view while
    /// the several-pupils switch is on and two or more pupils are chosen.
    void DrawMultiPupilView();

    // Clicks and popups on the report page (writing/page_clicks.cpp)
    PageClickState pageClicks;             // the grade choice popup's grade, the grid text request
    /// The "Grid text" popup of a grid text box clicked on the page; each frame, inside the
    /// page view's area.
    void DrawGridTextPopup();
    /// Plays the click sound, when it is wanted.
    void PlayClickSound();

    // Pictures (writing/picture_cache.cpp)
    std::map<std::int32_t, CachedPicture> pictureCache; // by picture id
    /// Registers the ready pictures of pupil `pupil`'s report (-1 or out of range: no pupil)
    /// with `fonts` before that report is laid out.
    void PrepareImages(render::FontLibrary& fonts, int pupil);
    std::uint64_t pictureTickets = 0;      // downloads of pictures sent this run
    /// The sealed copy of picture `id`: the school folder / "images" / the id and ".dat".
    [[nodiscard]] std::filesystem::path ImageCachePath(std::int32_t id) const;
    /// The crc the picture is expected to have: the open class's, else the school's record's.
    [[nodiscard]] std::string ExpectedPictureCrc(std::int32_t id) const;
    /// Makes sure picture `id` has an entry and, unless it is on this computer, is being fetched.
    void WantImage(std::int32_t id);
    /// Decodes a picture file's bytes into the entry of `id`; false (the entry failed) when
    /// they aren't a picture.
    bool CachePicture(std::int32_t id, std::string_view bytes);
    /// The reply of a picture's download (`ticket` tells whether it is still wanted).
    void PictureDownloaded(std::int32_t id, std::uint64_t ticket, const std::string& crc, const legacy::Reply& reply);
    /// Sends "downloadimage" for the requested entry of `id`, or fails it when no download
    /// can be made (no client, working offline).
    void DownloadPicture(std::int32_t id, const std::string& crc);
    PictureDecodeJob pictureDecodes;       // the pictures being decoded off the UI thread
    /// Hands a picture's bytes to the decode job, which wakes the host when it is done.
    void DecodePictureOffThread(PictureDecodeJob::Work work);
    /// Takes the decoded pictures into their entries; each frame (RunPosted).
    void FinishPictureDecodes();
    /// Writes the sealed copy of a downloaded picture that decoded.
    void KeepPictureCopy(std::int32_t id, const std::string& crc, const std::string& bytes);
    /// Empties the cache, releasing every texture; the cache files stay.
    void ClearPictures();
    /// Forgets one picture (after it was saved again or deleted): its entry, its texture and
    /// its cache file; the next WantImage fetches it afresh.
    void RemoveCachedPicture(std::int32_t id);
    /// Sends a picture (pixels copied, RGBA) to the school as a new picture of `kind` named
    /// `name`, then reads the picture table again; `done` gets its new id (writing/picture_upload.cpp).
    void UploadPicturePixels(const std::vector<std::uint8_t>& pixels, int width, int height, PictureKind kind,
        const std::string& name, std::function<void(std::int32_t, const std::string&)> done);

    // Pictures window (writing/pictures_window.cpp): the administrator's list of the school's
    // pictures, with a form to change, replace, tidy, add and delete them
    PicturesWindowState picturesWindow;
    /// The Admin menu's "Pictures": a window not yet open gets a fresh state and opens.
    void OpenPicturesAdmin();
    /// The window while it is open (and the signed-in teacher is the administrator).
    void DrawPicturesAdmin();
    /// Posts the open dialog; the chosen file is decoded into the form as its loaded file.
    void LoadPictureFile();
    /// Decodes the picture file at `path` (UTF-8) into the form's loaded file; false, with the
    /// status saying so, when it isn't a picture.
    bool LoadPictureFrom(const std::string& path);
    /// Sends the form ("uploadimage", with "old" for a picture already on the server).
    void SavePicture();
    /// Deletes the next picture of the delete queue ("deleteimage"), or finishes the chain.
    void DeleteNextPicture();
    /// What uses picture `id` ("the school's logo, 2 pupils' portraits"); empty for nothing.
    [[nodiscard]] const std::string& PictureUsedBy(std::int32_t id);
    /// Forgets the form's loaded file: its texture released, its bytes and size emptied.
    void DropLoadedPicture();
    /// Fills the form from the school's record of picture `id` (an empty form without one).
    void FillPictureForm(std::int32_t id);

    // Data protection: the GDPR information window (admin/gdpr_window.cpp) and the .gdpr
    // export (admin/gdpr_export.cpp)
    using GdprState = qm::GdprState;
    GdprState gdpr;
    // The staged import of a .gdpr file into the signed-in school (admin/gdpr_import.cpp,
    // admin/gdpr_import_window.cpp).
    GdprImportState gdprImport;
    /// Opens the "Import GDPR data" window; unless an import runs, afresh.
    void OpenGdprImport();
    /// The window while it is open.
    void DrawGdprImportWindow();
    /// "Load file...": the Open dialog, then the file read (GdprImportLoadFile).
    void GdprImportLoad();
    void GdprImportLoadFile(const std::string& path);
    /// "Import" in the confirmation: the maps emptied and the first stage staged.
    void GdprImportBegin();
    /// Queues the next stage's requests and starts sending them.
    void GdprImportStage();
    /// Sends the next step, or runs the stage's continuation when none is left.
    void GdprImportRun();
    /// Re-reads `tables`, then runs `next`; a failed re-read ends the import.
    void GdprImportReload(std::vector<std::string> tables, std::function<void()> next);
    /// Ends the import; an empty `message` for a normal end.
    void GdprImportFinish(const std::string& message);
    void GdprImportLog(const std::string& line);
    void GdprImportQueue(const std::string& command, const legacy::Request& fields, const std::string& logLine,
        std::function<void(const legacy::Reply&)> callback);
    /// A report document's id arrived: mapped, and its state and attendance sent next.
    void GdprDocumentArrived(const legacy::Reply& reply, const legacy::Document& document, int pupil, int report,
        int form, int profile);
    /// Opens the GDPR information window (a closed one afresh, its contact boxes filled from
    /// the school's record) and, with `start`, posts the export's start; for the administrator
    /// alone, anyone else is told so on the status bar.
    void GdprExport(bool start);
    /// After a sign-in: the administrator of a school on the named-request server who hasn't
    /// named a data-protection contact gets the window with its introduction.
    void OpenGdprReminder();
    /// The window while it is open.
    void DrawGdprWindow();
    /// Sends the contact in the window's boxes, or the request to forget the school, as the
    /// data-protection fields of "updatedetails".
    void GdprSaveContact();
    void GdprForget();
    /// Sends `fields` with "updatedetails" (busy meanwhile); on success both copies of the
    /// record take them; `done` gets the reply.
    void GdprSendFields(const legacy::GdprFields& fields, std::function<void(const legacy::Reply&)> done);
    /// The export's steps: the Save dialog, then the export into `path`; the allowbackup answer;
    /// the next request of a full download (or the copy, or the end); one request's reply,
    /// kept under `name` (getparagraphs: one entry per section); the copy's entries; and the
    /// archive written.
    void GdprExportStart();
    void GdprExportTo(const std::string& path);
    void GdprExportAnswer(const legacy::Reply& reply);
    void GdprExportNext();
    void GdprExportReply(const std::string& command, const std::string& name, const legacy::Reply& reply);
    void GdprCollectCopy();
    void GdprExportFinish();

    // Administrator changes and table reloads (admin/table_reload.cpp), and opening the class
    // again after its data changed (design/reselect_after_reload.cpp)
    bool adminBusy = false;                // an administrator change is being sent or its
                                           // tables read again
    std::string adminMessage;              // the message line of the open record window
    /// Sends one administrator change (`name`, with `request`'s fields; two attempts at most),
    /// then reads `tables` again; `done` (may be empty) gets whether the change was saved and
    /// the server's reason when it wasn't.
    void AdminWrite(const std::string& name, const legacy::Request& request, std::vector<std::string> tables,
        std::function<void(bool, const std::string&)> done);
    /// Reads the named tables ("getdetails", "getusers", ...) again one after the other, then
    /// rebuilds the school header, the current user, the offline copy and the open class;
    /// `done` (may be empty) gets false when a request failed.
    void ReloadTables(std::vector<std::string> tables, std::function<void(bool)> done);
    /// A reload waiting for the one before it to end: reloads run one at a time, in the order
    /// they were asked for, so that each one's finishing steps see the tables of the writes
    /// before it and the last offline copy written is the latest.
    struct QueuedReload {
        std::vector<std::string> tables;
        std::function<void(bool)> done;
    };
    std::deque<QueuedReload> reloadQueue;
    bool reloadRunning = false;            // a reload's request is out or being handled
    std::uint64_t reloadStops = 0;         // the client's stop count when it started
    int adminWritesOut = 0;                // administrator changes sent and not yet ended
    std::uint64_t adminWritesStops = 0;    // the client's stop count when they were counted
    /// Starts the first waiting reload when none runs.
    void RunNextReload();
    /// One table reply of a reload: kept among the saved replies and decoded into its table.
    void KeepTableReply(const std::string& request, const legacy::Reply& reply);
    /// The finishing steps of a reload that read every table.
    void FinishReload();
    /// Opens the open class again in its report set, keeping the chosen pupil (by id) and
    /// section where they are still there; only while signed in to a school.
    void ReselectAfterReload();

    // The administrator's record windows (admin/admin_form.cpp, admin/school_details.cpp)
    AdminForm adminForm;                   // the open record window and its form state
    /// The School details window while adminForm.window is kAdminSchool.
    void DrawSchoolDetails();
    /// Sends the School details' copy ("updatedetails", then "getdetails" read again); on
    /// success the status bar says so and the window closes.
    void SaveSchoolDetails();
    /// Sends the picture file at `path` (UTF-8) as a new logo; its id goes into the copy.
    void SendSchoolLogo(const std::string& path);
    // The school's structure: the Report sets, Classes and Subjects windows while adminForm.window
    // is kAdminReports, kAdminClasses or kAdminSubjects (admin/report_sets_window.cpp,
    // admin/classes_window.cpp, admin/subjects_window.cpp). Each change is one request, then
    // its table read again (AdminWrite); a reply for an earlier opening of the window leaves
    // the form alone.
    void DrawReportSetsAdmin();
    /// Sends the form's report set ("uploadreport"); on success the last set of the saved name
    /// is chosen and the message line reads "Saved.".
    void SaveReportSet();
    /// Sends the chosen set with its hidden mark set to `hidden`; on success the form takes it.
    void HideReportSet(bool hidden);
    /// Deletes the set waiting for the confirmation ("deletereport"); on success none is chosen.
    void DeleteReportSet();
    void DrawClassesAdmin();
    /// As for report sets, with "uploadform" and "deleteform".
    void SaveClass();
    void HideClass(bool hidden);
    void DeleteClass();
    /// Sends the picture file at `path` (UTF-8) as the chosen class's photo; its id goes into
    /// the form when that class is still the chosen one.
    void SendClassPhoto(const std::string& path);
    void DrawSubjectsAdmin();
    /// An own or new subject goes as "uploadsubject"; a built-in one as the school's
    /// `vsubjects` text ("updatedetails"), its line gone when name and bank are its own.
    void SaveSubject();
    /// Sends the chosen own subject with its name's "!" added (`hidden`) or taken away.
    void HideSubject(bool hidden);
    void DeleteSubject();
    /// The Subjects tab of the edited teacher record `teacher`: which subjects they write in
    /// other classes, and what they see of the rest. `privileged`: the teacher is the
    /// administrator, the head or the deputy; `indent`: where the radio buttons start.
    void DrawTeacherSubjects(legacy::User& teacher, bool privileged, float indent);
    // The Teachers and All pupils windows while adminForm.window is kAdminTeachers or
    // kAdminPupils (admin/teachers_window.cpp, admin/pupils_window.cpp).
    void DrawTeachersAdmin();
    /// Whether `login` is the administrator's: the school code, ignoring ASCII case.
    [[nodiscard]] bool TeacherIsAdministrator(const std::string& login) const;
    /// Makes `user` the Teachers window's chosen teacher, the password boxes emptied.
    void ChooseTeacher(const legacy::User& user);
    /// Checks the form and sends it ("createuser" or "updateuser"), or says why it can't.
    void SaveTeacher();
    /// Deletes the teacher waiting for the confirmation ("deleteuser" of the stored login).
    void DeleteTeacher();
    /// Sends the picture file at `path` (UTF-8) as the chosen teacher's signature.
    void SendTeacherSignature(const std::string& path);
    /// A signature the tidier sent for teacher `teacherId`: into the form if it still edits them.
    void TakeTidiedSignature(std::int32_t teacherId, std::int32_t pictureId);
    void DrawSignatureBox(std::int32_t imageId, float scale);
    void DrawTeacherDetails(bool privileged, float scale);
    void DrawTeacherClasses(bool privileged, float scale);
    void DrawPupilsAdmin();
    /// Sends the pupil form's record ("uploadstudent"); on success the saved pupil is chosen.
    void SavePupil();
    /// Sends the form's pupil with no class.
    void RemovePupil();
    /// Sends a copy of pupil record `row` with its layout (`year` false) or year set to `value`.
    void SetPupilRecordValue(const legacy::Student& row, bool year, std::int32_t value);
    /// Deletes the pupil waiting for the confirmation ("deletestudent").
    void DeletePupil();
    /// Sends the picture file at `path` (UTF-8) as the chosen pupil's portrait.
    void SendPupilPortrait(const std::string& path);
    /// Whether the signed-in teacher may delete pupils.
    [[nodiscard]] bool MayDeletePupils() const;

    // AI jobs (ai/ai_job.h): each owner keeps its running request in a slot of its own, and
    // shut-down lets every one go while the program object still lives (ai/ai_job_slots.cpp)
    std::shared_ptr<AiJob> modelSettingsJob; // the download of ai-models.json (aiWriting.job is
                                             //   the AI writing request's slot)
    std::shared_ptr<AiJob> modelJob;         // an account's model listing or test request
    std::shared_ptr<AiJob> assistantJob;     // the AI assistant's request
    std::shared_ptr<AiJob> aiPresenterJob;   // the tutorials' AI presenter's request
    /// Releases every AI slot: a running job's transfer is stopped and its worker waited for.
    void ReleaseAiJobs();

    // The teacher's own AI accounts, their keys, the suggested-models download and the
    // providers' model lists, and the "AI assistants" window (ai/ai_accounts_window.cpp,
    // ai/model_jobs.cpp)
    struct AiAccountsState {
        bool open = false;                 // the "AI assistants" window is shown
        int selected = -1;                 // the selected own account, or -1
        std::string nameField;             // the "Name" field; filled from the account when empty
        std::string keyField;              // the "Key" field (masked); wiped after Store
        std::string message;               // the window's message line
        bool listing = false;              // the model job lists models (else it tests)
        std::string jobAccount;            // the account the model job is for
        bool quiet = false;                // its result is shown only where it belongs
        std::vector<std::string> triedToday; // accounts whose list was refreshed or tried this run
        // Where a key is stored, by credential target (0 nowhere, 1 the keyring, 2 the sealed
        // credentials.dat): asked once and then kept, since each question of the keyring is a
        // round trip over D-Bus.
        std::map<std::string, int, std::less<>> keyStored;
    };
    AiAccountsState aiAccounts;
    /// The teacher's own accounts from the settings: values that don't read, and any named
    /// "School AI", left out.
    [[nodiscard]] std::vector<ai::Account> OwnAiAccounts() const;
    /// The accounts the teacher may use now: none below AI level 1; the school's when usable;
    /// then the own ones when the administrator or the school allows them.
    [[nodiscard]] std::vector<ai::Account> UsableAiAccounts();
    /// Replaces the settings' own accounts with `accounts` and saves the settings.
    void SaveAiAccounts(const std::vector<ai::Account>& accounts);
    /// Where the account's key is stored: 0 nowhere, 1 the keyring, 2 credentials.dat (kept
    /// after the first question).
    [[nodiscard]] int AiKeyStored(const ai::Account& account);
    /// Reads ai-models.json from the Local folder when it is there and sound (start-up).
    void LoadModelSettings();
    /// Starts the daily download of ai-models.json unless it was done today (start-up).
    void StartModelSettingsDownload();
    /// Starts a listing of the own account `name`'s models; false when it can't start.
    bool RefreshProviderModels(const std::string& name, bool quiet);
    /// Starts the "Test" request of the own account `name`.
    void StartModelTest(const std::string& name);
    /// Each frame: a finished download or model job taken in, and the daily model-list refresh.
    void PollModelJobs();
    /// The "AI assistants" window while it is open.
    void DrawAiAccounts();

    // The AI assistant: a chat in which an AI works the program through its commands
    // (ai/assistant.cpp, ai/assistant_turn.cpp, ai/assistant_window.cpp)
    AssistantState assistant;
    /// Registers window.assistant (the accounts' window.ai_assistants is in the main table).
    void RegisterAssistantCommands();
    /// Start-up, after the commands: the cached model settings (their daily download is one of
    /// the daily checks after the first frame), then
    /// the chosen account from "ai_default", else the first usable one.
    void InitAssistant();
    /// What is in front of the teacher, for the AI; names hidden unless shown to AIs.
    [[nodiscard]] std::string AssistantContext();
    /// Asks `question` (nothing while a request runs or when it is empty).
    void AskAssistant(const std::string& question);
    /// Sends the conversation's next request.
    void SendAssistantRequest();
    /// Cancels the running request: the note "Stopped." and the conversation dropped.
    void StopAssistant();
    /// Each frame: the AI writing and model jobs, then the assistant's finished request.
    void PollAssistant();
    /// Runs the waiting tool turn's calls from `assistant.turnNext` on, until one needs the
    /// teacher's word or all have run (then the results go back to the AI).
    void RunAssistantTurn();
    /// Runs one call of the turn at `level` and keeps its result.
    void RunAssistantCall(const ai::ToolCall& call, int level);
    /// The turn's results back to the AI, and the next request unless 12 replies were read.
    void FinishAssistantTurn();
    /// The teacher's answer to the confirmation popup: the waiting call run or refused.
    void ConfirmAssistantCall(bool allowed);
    /// Adds a transcript line and scrolls to it.
    void AddAssistantLine(int kind, std::string text, bool ok = true);
    /// Drops the conversation and any tool turn waiting in it.
    void DropAssistantConversation();
    /// The "AI assistant" window, once a frame.
    void DrawAssistantWindow();

    // The school's AI levels (ai/school_ai.cpp)
    ai::SchoolAi schoolAi;                 // read from the school details
    std::string schoolAiCache;             // the text it was read from
    /// The school's AI settings, read again only when the details they come from changed.
    const ai::SchoolAi& SchoolAiSettings();
    // The key of `account` for one request (the school's, else the one in the credential store);
    // false with `why` set when it can't be used: its key would go in clear beyond this
    // computer, or there is none.
    bool KeyForAiRequest(const ai::Account& account, std::string& key, std::string& why);
    /// Whether the signed-in teacher may use AI at `level` (0 none, 1 rewrite, 2 new text, 3
    /// everything).
    bool AiLevelAllows(int level);
    // The administrator's School AI window (ai/school_ai_window.cpp)
    struct SchoolAiWindowState {
        bool open = false;                 // the Admin menu's "School AI..." sets it
        bool copied = false;               // `edit` was taken from the stored settings
        bool saving = false;               // the save's requests are on their way
        bool hasAccount = false;           // a provider is chosen for the school's account
        ai::SchoolAi edit;                 // the settings being edited
        std::string keyField;              // the text typed into the key field (masked)
        std::string message;               // the message line, in red
    };
    SchoolAiWindowState schoolAiWindow;
    /// The School AI window while its open flag is set (the administrator's alone).
    void DrawSchoolAiWindow();
    /// Its Save: the seven values merged into the school's variables as the server has them.
    void SaveSchoolAi();
    /// Drops the window's copy, its key wiped, and closes it.
    void CloseSchoolAiWindow();
    /// A pane's AI button `id` of `buttonSize` pixels and its popup "presets": the quick requests
    /// (label, question) asked of the assistant, which may use the commands beginning with one
    /// of `panelKey`; `offerReport` adds the whole report. Nothing unless AI level 3 is allowed.
    void DrawAiPupilMenu(const char* id, float buttonSize, const std::vector<std::string>& panelKey,
        const std::vector<std::pair<std::string, std::string>>& presets, bool offerReport);
    /// The AI items of the current section's menu, inside an open popup or menu
    /// (ai/ai_section_menu.cpp).
    void DrawAiSectionMenu();
    /// The teacher's assessment of that section as words for an AI prompt (level, grades and
    /// note, ai::AssessmentWords), with pupils' names hidden; empty when there is none or the
    /// class hides the section from this teacher (ai/ai_rewrite.cpp).
    [[nodiscard]] std::string AssessmentForAi(int pupil, int section) const;
    /// Starts the AI rewrite of the current section to fit the teacher's assessment.
    void AiRewriteToFitAttainment();

    // AI writing: one request at a time, through the school's credits or the teacher's own
    // account, the answer applied to the section it was asked for, and the school's credit
    // record (ai/ai_writing.cpp, ai/ai_rewrite.cpp, ai/ai_copy_window.cpp)
    struct AiWriting {
        int kind = 0;                      // 0 rewrite, 1 new text, 2 versions, 3 whole report
        bool copyOpen = false;             // the AI Copy window is open
        bool copyPlaced = false;           //   and has been centred since it opened
        int pupil = -1;                    // the target: pupil and section as positions in the
        int section = -1;                  //   class open when it was set
        internal::SectionTarget target;    // the same found by pupil id and subject, and the
        std::int32_t classId = 0;          //   class and report set it belongs to, so that an
        std::int32_t reportSetId = 0;      //   answer never lands in another pupil's report
        std::string className;
        std::string reportSetName;
        std::vector<Pupil> namesPupils;    // the class's pupils the names were hidden over
        std::string sentText;              // the text sent for rewriting; after an answer is
                                           //   applied, what the section holds there
        bool selection = false;            // the request is about a selection (or a caret, for
        std::int64_t selStart = 0;         //   new text): byte positions in the section's
        std::int64_t selEnd = 0;           //   text, start not after end
        std::string label;                 // the action's words, for undo steps and messages
        int copyAction = 0;                // the action chosen in AI Copy
        std::string result;                // the cleaned answer waiting to be applied
        std::string status;                // asking, done, an error or "Stopped."
        std::shared_ptr<AiJob> job;        // the running own-account request
        std::shared_ptr<ai::Conversation> conversation; // that request's conversation
        ai::Account account;               // the account it went to (for the usage text)
        bool applyDirectly = false;        // the answer goes into the section when it comes
        bool creditsPending = false;       // a school-credits request is on its way
        int serial = 0;                    // the latest school-credits request's number
        // The whole report (ai/ai_report_window.cpp).
        bool reportOpen = false;           // the whole-report window is open
        bool reportPlaced = false;         //   and has been centred since it first showed
        bool onlyEmpty = true;             // "Only the empty sections"
        int reportPupil = -1;              // the pupil whose report was asked for: its position
        std::int32_t reportPupilId = 0;    //   then and its id (0 for none), and the class and
        std::int32_t reportClassId = 0;    //   report set it was asked in: the answers are
        std::int32_t reportReportSetId = 0; //  never shown for another pupil
        std::string reportClassName;
        std::string reportReportSetName;
        std::map<int, std::string> reportResults; // section position to answer, names put back
        std::map<int, bool> reportTicks;   // section position to ticked
        // BatchScribe's versions (ai/batchscribe_ai.cpp).
        std::vector<int> batchRows;        // the chosen pupils, positions in the class then open
        std::vector<std::int32_t> batchPupilIds; // the same pupils' ids, which are what count
        std::int32_t batchClassId = 0;     // the class and report set they were chosen in
        std::int32_t batchReportSetId = 0;
        std::string batchClassName;
        std::string batchReportSetName;
        int batchSection = 0;              // a position in the class's section list
        bool batchReplace = false;         // replace, else add to the end
        std::string batchText;             // the text the versions are of
    };
    AiWriting aiWriting;
    using SchoolCredits = ai::SchoolCredits;
    SchoolCredits schoolCredits;           // the school's credit record
    /// The gate of every AI writing request: false, with the reason in `message` when given,
    /// when the AI level, the accounts or a request still running refuse it.
    bool CanStartAiWriting(std::string* message, int level);
    /// Whether a request now would be paid with the school's credits.
    bool UseSchoolCredits();
    /// Sends `prompt` for the current kind, for `comments` comments (at least 1); false, with
    /// the reason in aiWriting.status, when it couldn't be sent.
    bool SendAiText(const std::string& prompt, int comments);
    /// Each frame: a finished own-account request taken in and its answer applied.
    void PollAiWriting();
    /// Stops the running request; a reply that comes afterwards is dropped.
    void StopAiWriting();
    /// Asks the school server for the school's credit record ("aicredits"), once at a time.
    void FetchCredits();
    /// Tells the school server how many tokens an own-account request used ("updatetokens").
    void ReportAiTokens(std::int64_t tokens);
    /// "about N credits" for a request of `comments` comments; empty unless credits are used.
    [[nodiscard]] std::string CreditEstimate(int comments);
    /// Starts a rewrite of the current section (or its selection) in the way `action` says;
    /// `fit` for "to fit the attainment". With AI Copy open its target is kept.
    void AiRewrite(const std::string& action, bool fit);
    /// Starts new text described by `word`, or from the teacher's assessment.
    void AiNewText(const std::string& word, bool fromAttainment);
    /// Receives every answer of both roads, good or failed; `note` is for the status.
    void ApplyAiAnswer(const ai::Reply& answer, const std::string& note);
    /// Puts result into the target section: in place of what was sent (`replace`), or added to
    /// its end; one undo step "AI: " and the label.
    void ApplyAiResult(bool replace);
    /// The AI Copy window; every frame, nothing while it is closed.
    void DrawAiCopyWindow();
    /// Opens the whole-report window and asks for the current pupil's report.
    void WriteWholeReport();
    /// A good answer to a whole-report request: its sections wait in the window to be used.
    void TakeWholeReportAnswer(const std::string& text, const std::string& note);
    /// A good answer to BatchScribe's request: each chosen pupil's version written, one step.
    void ApplyVersionsAnswer(const std::string& text, const std::string& note);
    /// The whole-report window's "Use the ticked sections".
    void UseTickedSections();
    /// The whole-report window; every frame, nothing while it is closed.
    void DrawAiReportWindow();
    /// The school credits section of the AI assistants window (nothing off the web platform).
    void DrawSchoolCredits();
    /// A credit tier's name and what a comment costs in it: "standard (1 credit a comment)".
    [[nodiscard]] std::string TierLabel(const std::string& tier) const;

    // The administrator's AI actions window (admin/ai_actions_window.cpp).
    struct AiActionsEditor {
        bool open = false;
        bool placed = false;               // centred since it opened
        bool saving = false;               // an "updatedetails" with the actions is on its way
        std::vector<ai::AiAction> actions; // the list being edited
        int focus = -1;                    // the row to give the keyboard focus, -1 none
        std::string status;                // "Saved." or why not
    };
    AiActionsEditor aiActionsEditor;
    /// Opens the AI actions window with the list read afresh from the school's details.
    void OpenAiActionsEditor();
    /// The AI actions window; every frame, nothing while it is closed.
    void DrawAiActionsAdmin();
    /// Sends the edited list as the school's actions ("updatedetails").
    void SaveAiActions();
    /// Whether the class the AI writing target belongs to is the open one.
    [[nodiscard]] bool AiTargetClassOpen() const;
    /// The target's positions in the open class now (found by pupil id and subject); false
    /// when the class isn't open or the pupil or section is gone.
    bool FindAiTarget(int& pupil, int& section) const;
    /// The text as an AI may see it: the open class's pupils' names replaced by "Pupil " and
    /// the pupil's number, unless the setting mcp_show_names is on (mcp/names_for_ai.cpp).
    [[nodiscard]] std::string TextForAi(std::string_view text) const;
    /// A text written by an AI with each "Pupil " and number of the open class turned back into
    /// that pupil's name, unless mcp_show_names is on: the names-back filter.
    [[nodiscard]] std::string TextFromAi(std::string_view text) const;
    /// A picture of page `pageIndex` (from 0) of pupil `pupilIndex`'s (from 0) report exactly
    /// as it prints, `width` pixels wide (200 to 2048): the PNG file's bytes and a caption, the
    /// pupil's names and portrait hidden unless mcp_show_names is on. False with the refusal
    /// in `error` (mcp/view_report.cpp).
    bool ViewReportTool(int pupilIndex, int pageIndex, int width, std::string& png, std::string& caption,
                        std::string& error);

    // AI-access server (mcp/). Both stay null until AI access is set up; the queue is shared
    // with the loopback server's handler, so it outlives a stop.
    std::shared_ptr<mcp::McpState> mcpState;
    std::shared_ptr<mcp::Server> mcpServer;
    /// Answers the queued AI-access requests: each frame, and while minimised after each batch
    /// of window messages (mcp/serve_requests.cpp). UI thread.
    void ServeMcpRequests();
    /// Answers every queued AI-access request "The program is closing." and lets no more in:
    /// at shut-down, and before the loopback server is stopped. UI thread.
    void CloseMcpQueue();

    // AI access set-up, its commands and its window (mcp/mcp_setup.cpp, mcp/access_window.cpp)
    std::shared_ptr<platform::LocalHttpServer> mcpHttp; // made the first time AI access starts
    std::string mcpStartError;             // why the loopback server didn't start; empty otherwise
    double mcpLastChange = 0.0;            // SteadySeconds when an AI command last changed something
    std::uint64_t mcpChangeCountBefore = 0; // the undo history's counter as the AI command began
    int mcpLevelSeen = -1;                 // AiLevelAllows(3) in the frame before; -1 before the first
    /// The class (name, report set and pupils in order) whose numbering an AI last saw in a
    /// text; "Pupil N" is put back as a name only while that class is open. Set by TextForAi.
    mutable std::string mcpNamesClass;
    bool aiAccessOpen = false;             // the AI access window
    bool aiAccessPlaced = false;           // it has been centred and sized since it opened
    bool aiAccessShowToken = false;        // "Show": the token in the clear; never saved
    int aiAccessPort = 0;                  // the port field
    std::string aiAccessMessage;           // the window's message line
    std::deque<mcp::LogLine> mcpLog;       // oldest first, at most 500
    /// Makes the request queue and the server object, fills in its hooks and own tools, and
    /// applies the settings. Once at start-up, after the commands are registered.
    void InitMcp();
    /// Starts, restarts or stops the loopback server from mcp_access, mcp_port, mcp_token and
    /// the teacher's AI level. Nothing in the tutorial window.
    void ApplyMcp();
    /// Re-applies the settings when AiLevelAllows(3) gives another answer than the frame before.
    void KeepMcpInStep();
    /// Stops the loopback server, answering every queued request first, so that no connection
    /// thread is left waiting on this thread.
    void StopMcpServer();
    void RegisterMcpCommands();
    void McpBeforeRun(const cmd::Command& command);
    void McpAfterRun(const cmd::Command& command, const cmd::Result& result);
    /// The view_report tool's handler.
    mcp::ToolOutcome CallViewReport(const json::Value& arguments);
    /// The class key that TextForAi remembers (mcpNamesClass).
    [[nodiscard]] std::string McpNamesClassKey() const;
    /// Why names can't be put back into `text` now (the class that numbered them isn't open);
    /// empty when they can, or when the text holds no name to put back.
    [[nodiscard]] std::string NamesBackRefusal(std::string_view text) const;
    /// One line of the AI-access log, stamped with the local time; at most 500 are kept.
    void AddMcpLogEntry(const mcp::LogEntry& entry);
    void DrawAiAccessWindow();
    /// A labelled read-only line showing `shown` with a "Copy" button that copies `text`.
    void DrawCopyLine(const char* label, const std::string& text, const std::string& shown, const char* id);
    /// Adds the program to the desktop AI client's settings; the outcome goes to the message line.
    void AddToClaudeDesktop();
    /// The desktop's settings folder under which the AI client keeps its file; tests point it
    /// elsewhere.
    std::filesystem::path claudeConfigRoot;

    // Pupil dialog (writing/pupil_dialog.cpp; its mode and the short form's record are
    // pupilDialogMode and pupilDialogPupil) and the school's pupil form (admin/pupil_form.cpp)
    PupilDialogState pupilDialog;
    /// The pupil dialog, once a frame on the writing screen; draws while pupilDialogMode is not 0.
    void DrawPupilDialog();
    /// Sends the server form as a new or changed pupil ("uploadstudent", then "getstudents").
    void SendPupilForm();
    /// Takes pupil `index` out of the open class with its report (the undo of "Add pupil").
    void RemovePupilAt(int index);
    /// The school's pupil record form, editing `student` in place with labels `labelWidth`
    /// wide; true when the record may be saved (names given, a date of birth that reads).
    bool DrawPupilForm(legacy::Student& student, float labelWidth, bool adding);
    // The dialog's parts: filling the server form as it opens, the two forms, the portrait
    // dropped on it, and the short form's two changes of the open class (undo steps).
    void StartPupilDialog();
    void DrawFullPupilForm(bool opening);
    void DrawShortPupilForm(bool opening);
    void SendPortrait(const std::string& path);
    void AddShortFormPupil(Pupil pupil);
    void ChangeShortFormPupil(const Pupil& pupil);

    // Manager and Assessments windows (writing/manager_window.cpp, writing/assessments_window.cpp;
    // their open flags are managerOpen and assessmentsOpen) and the assessment import
    // (admin/assessment_import.cpp)
    std::string refreshedAt;               // local time of the last completed refresh, "%02d:%02d";
                                           //   empty before the first
    int assessEditPupil = -1;              // the result editor's pupil (position in the class)
    int assessEditSection = -1;            //   and section (position in that pupil's layout)
    std::string assessEditResult;          //   the result being edited
    int assessEditJudgement = 0;           //   0 None, 1 Below, 2 At, 3 Above
    bool assessEditOpenRequest = false;    //   the editor opens next time it is drawn
    /// The Manager window while managerOpen is set: every pupil's sections with their words and
    /// state; a click opens that pupil's report at that section.
    void DrawManager();
    /// The Assessments window while assessmentsOpen is set, then the result editor popup.
    void DrawAssessments();
    /// Posts RunAssessmentImport to the start of the next frame, outside any window's drawing.
    void ImportAssessments();
    /// Asks for a CSV file of assessments and imports its results and judgements by UPN into
    /// the open class's sections as one undo step; reports on the status bar.
    void RunAssessmentImport();

    // Layout design: the Layouts window and saving layouts (design/layouts_window.cpp,
    // design/layout_saving.cpp), the layout editor (design/layout_editor.cpp), the item
    // settings (design/section_settings.cpp) and the layout preview (design/layout_preview.cpp)
    LayoutsWindowState layoutsWindow;
    LayoutDraft layoutDraft;               // the layout being edited
    LayoutClipboard layoutClipboard;       // the editor's copied items; outlives the draft
    PreviewCache previewCache;             // the previews' last layouts, by panel name
    PendingTemplate pendingTemplate;       // the template waiting for "Load the template?"
    float previewFooterHeight = 0;         // pixels the layout editor's footer took on its last
                                           //   frame (design/layout_preview.h); 0 none yet
    StyleWindowState styleWindow;          // fonts, colours and page settings (design/style_window.cpp)
    /// The school's page style: the defaults with the school's variables applied, and the open
    /// class's grades.
    [[nodiscard]] page::Style SchoolStyle() const;
    /// Opens the fonts, colours and page settings window for the school (the Admin menu's item),
    /// unless it is open already.
    void OpenSchoolPageSettings();
    /// The fonts, colours and page settings window while it is open.
    void DrawStyleWindow();
    /// Its Save (the school's) or OK (the layout's) button.
    void SaveStyle();
    /// Sends `changes` merged into the school's variables as the server has them now (read again
    /// first, so that another administrator's change isn't overwritten), then reads the school's
    /// details again and keeps them (KeepSavedDetails). `done` gets the step that failed with its
    /// reply (NotReloaded also when a table changed meanwhile couldn't be read again), or Saved
    /// with the details' reply.
    enum class VariablesSaved { NotSaved, NotReloaded, Saved };
    void SaveSchoolVariables(std::vector<std::pair<std::string, std::string>> changes,
        std::function<void(VariablesSaved, const legacy::Reply&)> done);
    /// Keeps the school's details read after a save of its variables: the open class's style
    /// follows them, the tables whose update stamps changed are read again, and the offline
    /// copy is written; `done` gets false when a table couldn't be read again.
    void KeepSavedDetails(const legacy::Reply& details, std::function<void(bool)> done);
    /// The Layouts window while it is open.
    void DrawLayoutsWindow();
    /// "Used by" of layout `id`: the classes that have it for a term, then "N pupil(s)" whose
    /// own layout it is.
    [[nodiscard]] std::string LayoutUsedBy(std::int32_t id) const;
    /// Reads the school's layouts again ("getprofiles"); `done` gets the reply's ok flag.
    void ReloadProfiles(std::function<void(bool)> done);
    /// Hides (`hidden`) or shows layout `id`, then reads the layouts again.
    void SetLayoutHidden(std::int32_t id, bool hidden);
    /// Hides each layout of `ids`, last first, one request after another, then reads again.
    void HideLayouts(std::vector<std::int32_t> ids);
    /// Deletes layout `id` unless a class, a pupil or a report uses it (the window says which).
    void DeleteLayout(std::int32_t id);
    /// Loads layout `id` (0: a new layout) into the draft, as a copy when `copy`, and opens the
    /// editor; an open draft with unsaved changes asks "Discard changes?" instead.
    void OpenLayoutEditor(std::int32_t id, bool copy);
    /// Saves the draft ("uploadprofile"), reads the layouts again and closes the editor.
    void SaveLayout();
    /// The layout editor while the draft is open.
    void DrawLayoutEditor();
    /// The buttons under the editor's item list: add, move, copy, paste, delete.
    void DrawLayoutItemBar(std::vector<layout::Entry>& items);
    /// Opens the fonts, colours and page settings window for the draft, then runs `opened`.
    /// While the window holds the school's settings with changes not yet sent, it asks
    /// "Discard changes?" first, and opens (and runs `opened`) only when they are discarded.
    void OpenLayoutPageSettings(std::function<void()> opened = {});
    /// The settings panel of the current item, edited in place.
    void DrawSectionSettings(layout::Entry& item, bool advanced);
    /// A drop-down of the school's subjects that aren't hidden; true when `id` was changed.
    bool SubjectPicker(std::int32_t& id);
    /// A subject's name for labels: "(no subject)", its name, or "(missing subject N)".
    [[nodiscard]] std::string SubjectLabel(std::int32_t id) const;
    /// Runs a template's `action` now, or, when `ask`, keeps it in pendingTemplate for "Load the
    /// template?" (qm::AskBeforeReplacing).
    void AskBeforeReplacing(bool ask, std::function<void()> action);
    /// The grid designer of a grid item whose cells are field `tableField`; edits it in place.
    void DrawGridDesigner(layout::Entry& entry, int tableField);
    /// What a preview draws over its pages: the document, each page's top-left corner on the
    /// screen, and the scale in pixels per tenth of a millimetre.
    using PreviewOverlay = std::function<void(const page::Document&, const std::vector<ImVec2>&, float)>;
    /// A live preview of `parts` for the current pupil, laid out again only when `keyText`,
    /// the pupil, the pupil's texts or the ready pictures change.
    void DrawLayoutPreview(const std::vector<page::Part>& parts, bool landscape, const page::Style& style,
        const std::string& name, const std::string& keyText, const PreviewOverlay& overlay);
    /// Lays `parts` out for the preview with demonstration sections and the current pupil.
    [[nodiscard]] page::Document LayOutPreview(const std::vector<page::Part>& parts, bool landscape, const page::Style& style);
    /// The draft item that produced each of the preview's `partCount` parts (-1 for none),
    /// worked out again only when the draft's text, its mode or the count changes.
    const std::vector<int>& PreviewPartItems(size_t partCount);
    /// Makes item `index` the only selected and the current item (a click on the preview).
    void SelectLayoutItem(int index);
    /// The field of draft item `item` that holds its own text for a part of kind `partKind`;
    /// -1 when it has none.
    [[nodiscard]] int OwnTextField(int item, int partKind) const;
    /// Ends the typing on the preview.
    void EndPreviewTyping();
    /// Hover help and clicks on the preview's pages: grid cells, own texts, picking items.
    void HandlePreviewClick(const page::Document& document, const std::vector<ImVec2>& pageOrigins, float scale,
        const std::vector<page::Part>& parts);
    /// The custom-surface designer of `entry`, whose drawing commands are text field
    /// `commandsField` (1 of a front page, 3 of an advanced custom surface); edits it in place
    /// (design/custom_designer.cpp).
    void DrawCustomDesigner(layout::Entry& entry, int commandsField);
    /// Outlines the current custom surface and its selected element on the preview, and moves
    /// and resizes elements with the mouse, writing the numbers into their command lines;
    /// `surfaceNumber` is the current item's place among the surfaces that are on (-1 when it
    /// is none). True when it took the mouse this frame (design/surface_drag.cpp).
    bool DragSurfaceElements(const page::Document& document, const std::vector<ImVec2>& pageOrigins, float scale,
        const std::vector<page::Part>& parts, int surfaceNumber);

    // Layout files and the layout library (design/files/layout_import.cpp,
    // design/files/layout_library.cpp)
    /// The layout import in progress: the file, the school subject given to each of its
    /// subjects (0 while none), those to show again and to add, and the caller's callback.
    struct LayoutImport {
        LayoutFile file;
        std::vector<std::int32_t> subjectIds;
        std::vector<size_t> toShow;
        std::vector<size_t> toAdd;
        bool subjectsChanged = false;
        std::function<void(bool, const std::string&)> done;
    };
    LayoutImport layoutImport;
    /// Saves layout `id` as a layout file where the user chooses.
    void ExportLayout(std::int32_t id);
    /// Asks for a layout file and imports it.
    void ImportLayoutFile();
    /// Adds the layout file `text` to the school (its name replaced by `name` when that isn't
    /// empty); `done` (may be empty) gets the outcome and the message.
    void BeginLayoutImport(const std::string& text, std::function<void(bool, const std::string&)> done,
        bool keepFrontPage, const std::string& name);
    void ImportLayoutStep();
    void FinishLayoutImport(bool ok, const std::string& message);
    void FailLayoutImport(const std::string& reason);
    std::vector<LibraryLayout> layoutLibrary;   // sorted by name
    bool layoutLibraryLoaded = false;           // false: read again when next needed
    LayoutLibraryWindowState layoutLibraryWindow;
    ContentUpdater layoutsUpdater;              // the download of the kind "layouts"
    /// Reads the library list again from the own and the downloaded folders.
    void LoadLayoutLibrary();
    /// The "Layout library" window while it is open.
    void DrawLayoutLibrary();

    // A layout from a Word template (design/word/word_template_window.cpp)
    WordTemplateWindowState wordTemplateWindow;
    /// The Layouts window's "From Word...": asks for a .docx, imports it and opens the window.
    void ChooseWordTemplate();
    /// The window "A layout from a Word template" while it is open.
    void DrawWordTemplateWindow();
    /// Adds the ticked new subjects from name `index` on, one request at a time, then reads the
    /// subjects again; `numbers` has one entry per new subject.
    void WordTemplateAddSubjects(size_t index, std::vector<std::int32_t> numbers);
    /// Finds the new subjects' numbers, gives the items them, then sends the pictures.
    void WordTemplateMapSubjects(std::vector<std::int32_t> numbers);
    /// Sends the ticked pictures from picture `index` on, one at a time, then opens the layout.
    void WordTemplateUploadPictures(size_t index, std::vector<layout::Entry> items);
    /// Closes the window and opens `items` as a new, unsaved layout in the layout designer.
    void OpenWordTemplateLayout(std::vector<layout::Entry> items);

    // Signature tidier (writing/signature_tidier_window.cpp; the picture steps in
    // writing/signature_tidier.cpp)
    SignatureTidyState sigTidy;
    /// Opens the tidier afresh: kind 1 tidies stored picture `id` (from the picture cache), kind
    /// 0 makes a new signature for teacher `id`; `name` is the picture's name.
    void OpenSignatureTidy(int kind, std::int32_t id, const std::string& name);
    /// The tidier's window while it is open; once a frame.
    void DrawSignatureTidy();
    /// Loads a picture file (or a scanned PDF) as the tidier's source; false, with the reason in
    /// its message and the previous source kept, when it can't be read.
    bool LoadTidyPicture(const std::string& path);
    /// Makes `picture` the tidier's source with fresh settings; `fromFile` finds the writing on
    /// what may be a whole page.
    void SetTidySource(const tidy::Picture& picture, bool fromFile);
    /// Rebuilds the straightened picture, ink map, preview and result with their textures.
    void RebuildTidyPreview();
    /// "Use it" or "Save": hands the result to the Pictures window or sends it to the school.
    void SignatureDone();
};

/// The text that names one section of the open class: "pupil:section".
std::string SectionKey(int pupil, int section);

/// The last command run for the person, for crash reports: at most 95 bytes and a zero byte,
/// line ends made blanks. Kept by App::RunCommand; read without allocating.
extern char lastCommandText[96];

/// While a newer release is listed, being downloaded or ready to install: the Help menu then
/// offers "Update to release ...". Quiet about a skipped release found by the daily check.
[[nodiscard]] bool UpdateReady(const App& app);

/// Draws one frame of the whole program; returns at once when called inside a frame.
void DrawFrame(App& app);

}
