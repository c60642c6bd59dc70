// Start-up and shut-down.
//
// How it fits together:
//
//   main()                                    main.cpp: the one App and the one GlfwHost
//   RunSlatewise()
//   | ReadStartOptions()                      also fixes the data folder
//   | RunMcpBridge()                          bridge mode: nothing else happens
//   | option error box                        start-up goes on with what was read
//   | old process, old program file           after an update
//   | RemoveLeftoverTemporaryFiles()          of writes killed before their rename
//   | ApplyStartOptions(), LoadSettings()     the school and the first screen; the token
//   |                                         from the credential store
//   | crash::Install()                        these two while the program has one thread
//   | GlfwHost::StartWindowSystem()           "no message" failures: exit code 1
//   | StartFindingSealingKey()                on a worker thread (the keyring may prompt)
//   | StartEarlyWork()                        workers: the dictionaries, the desktop's look,
//   |                                         the built-in icons' pictures
//   | StartBuildingFonts()                    a worker: the UI font atlas, from its cache
//   |                                         file in the Local folder when it holds it
//   | GlfwHost::CreateMainWindow()            the OpenGL 3.3 device's failure has a message
//   | InitUi()                                the UI library, the theme, the title; the
//   |                                         settings' saves are held until the first frame
//   | RunMessageLoop()                        the held save is made, the daily download
//   |                                         checks start and an atlas built afresh is
//   |                                         written to its cache as the second frame does
//   | Shutdown()                              then the device, the window and GLFW
//
// On the failure paths nothing is saved; the process ends with exit code 1.

#include "app/start_up.h"
#include "foundation/text.h"

#include "app/app.h"
#include "app/release.h"
#include "app/automation.h"
#include "app/dock_layout.h"
#include "app/glfw_host.h"
#include "app/modal_frames.h"
#include "app/message_loop.h"
#include "app/start_options.h"
#include "app/theme.h"
#include "app/window_title.h"
#include "foundation/files.h"
#include "mcp/bridge.h"
#include "platform/credentials.h"
#include "platform/folders.h"
#include "platform/http_client.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/seal.h"
#include "school/demo_school.h"
#include "text/dictionaries.h"
#include "text/translations.h"
#include "update/crash_handler.h"
#include "update/help_pages.h"
#include "update/crash_reports.h"
#include "writing/icons.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <string_view>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm {

namespace {

constexpr const char* kCaption = "Slatewise";
constexpr int kOldProcessWaitMs = 20000;

// Waits for the program that started this one after an update to end, at most `timeoutMs`.
// A process that can't be watched (already gone, or not ours) isn't waited for.
void WaitForProcessEnd(int32_t processId, int timeoutMs)
{
    if (processId <= 0 || processId == (int32_t)::getpid())
        return;
    int fd = (int)::syscall(SYS_pidfd_open, (pid_t)processId, 0);
    if (fd < 0)
        return;
    pollfd watch { fd, POLLIN, 0 };
    (void)::poll(&watch, 1, timeoutMs);
    ::close(fd);
}

std::string UpperCaseAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    }
    return text;
}

void DeleteOldProgramFile()
{
    std::filesystem::path program = platform::ExecutablePath();
    if (program.empty())
        return;
    std::error_code ec;
    std::filesystem::remove(program.string() + ".old", ec);
}

// Start-up work that needs neither the window nor the UI library runs on worker threads
// while the window and its device are made (the longest step of starting, with a software
// OpenGL most of all); InitUi takes each result at the step that used to do the work. Each
// worker touches only what it makes, and is joined before its result is used.
struct EarlyWork {
    // The daily download checks wait for the first frame (the real program's start); InitUi
    // alone (the tests' start) makes them itself.
    bool checksAfterFirstFrame = false;

    std::thread dictionariesWorker;
    spell::WordSet dictionary;
    Translations titles;
    // Parsed on the same worker: the first frame's title-bar help buttons look up the pages.
    std::vector<help::Page> helpPages;

    // The UI library allocates through a context when one exists, so this worker ends before
    // InitUi makes the context.
    std::thread fontsWorker;
    std::unique_ptr<ImFontAtlas> atlas; // shared with the context, which doesn't own it
    BuiltUiFonts fonts;
    // The built atlas kept for the next start: the file, and its new bytes when the atlas was
    // built afresh, written on a worker of their own once the first frame is up.
    std::filesystem::path fontCacheFile;
    std::string fontCacheBytes;
    std::thread fontCacheWriter;

    ~EarlyWork()
    {
        for (std::thread* worker : { &dictionariesWorker, &fontsWorker, &fontCacheWriter }) {
            if (worker->joinable())
                worker->join();
        }
    }
};

EarlyWork& Early()
{
    static EarlyWork work;
    return work;
}

// The icons a first frame draws, in the order it asks for them: the main window's (its
// toolbar's, then the writing screen's), then the sign-in screen's. Any other icon's picture
// is decoded when it is first drawn, as one missing here would be: decoding all 168 ahead,
// 130 that no first frame draws, took three quarters of the worker's time and 2 MB of pages.
constexpr std::string_view kFirstFrameIcons[] = { "management", "group", "save", "print", "spellcheck", "backup",
    "admin", "view", "help", "quit", "internet", "left", "right", "plus", "edit", "attendance", "sort", "ai",
    "favourite1", "search", "fullpage", "cut", "copy", "pasteai", "paste", "bold", "italic", "underline", "strike",
    "fontscolours", "smaller", "larger", "undo", "redo", "demo", "slatewise", "login", "demonstration" };

void StartEarlyWork(const App& app)
{
    EarlyWork& work = Early();
    work.dictionariesWorker = std::thread(
        [&work, downloaded = platform::LocalFolder() / "dictionaries", own = platform::SettingsFolder() / "dictionaries"] {
            spell::LoadDictionaries(work.dictionary, work.titles, downloaded, own, spell::kBuiltInWordList);
            work.helpPages = help::ParseBuiltinPages();
        });
    if (app.settings.theme == 0 || app.settings.accent == 1)
        StartReadingDesktopLook();
    // The first frame's icons make their textures from pictures decoded meanwhile.
    StartDecodingBuiltinIcons(kFirstFrameIcons);
}

// The daily download checks of what the program downloads: the statement banks, the
// dictionaries, the icon pack (after the other downloads'), the layout library and the
// suggested AI models. Each starts a worker of its own (and the first the network library,
// whose loading binds a few thousand symbols), which the first frame can do without.
void StartDailyChecks(App& app)
{
    app.CheckBanks(false);
    app.CheckDictionaries(false);
    app.StartIconDownload(false);
    StartLayoutLibraryDownload(app, false);
    app.StartModelSettingsDownload();
}

float UiScaleSetting(const App& app)
{
    float uiScale = app.settings.ui_scale;
    return std::isfinite(uiScale) && uiScale > 0 ? uiScale : 1.0f;
}

void StartBuildingFonts(float pixelScale)
{
    EarlyWork& work = Early();
    work.atlas = std::make_unique<ImFontAtlas>();
    work.fontCacheFile = platform::LocalFolder() / "ui-fonts.cache";
    work.fontsWorker = std::thread([&work, pixelScale] {
        // The renderer's texture takes the atlas's alpha bytes (font_texture.h): no RGBA copy.
        work.fonts = BuildUiFonts(*work.atlas, pixelScale, work.fontCacheFile, work.fontCacheBytes);
    });
}

// The atlas built afresh at this start goes to its cache file, on a worker: the write and its
// flush wait for the disk, which the UI thread doesn't.
void StartSavingFontCache()
{
    EarlyWork& work = Early();
    if (work.fontCacheBytes.empty() || work.fontCacheWriter.joinable())
        return;
    work.fontCacheWriter = std::thread([file = work.fontCacheFile, bytes = std::move(work.fontCacheBytes)] {
        (void)WriteFileAtomic(file, bytes);
    });
    work.fontCacheBytes.clear();
}

}

int ChooseStartTeacher(const SchoolInfo& school, const std::string& userName)
{
    // The last match wins. Without a user name, the school's marked teacher is chosen (the
    // demonstration school marks its first).
    int chosen = -1;
    for (size_t i = 0; i < school.teachers.size(); ++i) {
        const SchoolInfo::Teacher& teacher = school.teachers[i];
        bool match = userName.empty() ? teacher.administrator : UpperCaseAscii(teacher.login) == userName;
        if (match)
            chosen = (int)i;
    }
    return chosen;
}

void LoadSettings(App& app)
{
    // The AI-access token lives in the system's credential store (the Secret Service, or
    // credentials.dat sealed where there is none), never in settings.ini.
    static platform::SystemCredentialStore systemStore;
    app.settings.credentials = &systemStore;
    app.settingsPath = platform::SettingsFolder() / "settings.ini";
    app.settings.Load(app.settingsPath);
}

void ApplyStartOptions(App& app, const StartOptions& options)
{
    app.startOptions = options;
    app.invisible = options.invisible;

    Settings& settings = app.settings;
    if (!options.schoolCode.empty()) {
        auto found = std::find(settings.school_code.begin(), settings.school_code.end(), options.schoolCode);
        if (found == settings.school_code.end()) {
            settings.school_code.push_back(options.schoolCode);
            found = settings.school_code.end() - 1;
        }
        settings.last_school_code = (int)(found - settings.school_code.begin());
    }
    // A position just past the list means the demonstration school.
    if (options.demo)
        settings.last_school_code = (int)settings.school_code.size();
    if (!options.userName.empty())
        settings.last_user = options.userName;
    app.screen = !settings.school_code.empty() || options.demo ? 3 : 0;
}

ScreenRect StartWindowRect(int screen, float dpiScale, const ScreenRect& workArea)
{
    bool signIn = screen == 3;
    int width = (int)((signIn ? 664 : 382) * dpiScale);
    int height = (int)((signIn ? 606 : 432) * dpiScale);
    return { workArea.x + (workArea.width - width) / 2, workArea.y + (workArea.height - height) / 2, width, height };
}

std::string BuildDescription()
{
    std::string text;
#if defined(__clang__)
    text = "Clang " __clang_version__;
#elif defined(__GNUC__)
    text = "GCC " __VERSION__;
#else
    text = "C++ compiler";
#endif
#ifdef NDEBUG
    text += " Release";
#else
    text += " Debug";
#endif
#if defined(__x86_64__)
    text += " x64";
#elif defined(__aarch64__)
    text += " arm64";
#endif
    return text;
}

bool InitUi(App& app, Host& host)
{
    // 1. The host.
    app.host = &host;
    // A test's own certificate authority is trusted beside the system's from the start, so that
    // the stand-ins of the web services (the voice services too, not only the school server) are
    // reached as they are once the school server's connection is set up.
    if (const char* ca = std::getenv("QM_TEST_CA"); ca && *ca)
        platform::SetHttpExtraCaFile(std::filesystem::u8path(ca));

    // 2. The demonstration school is what shows before anyone signs in.
    app.demoSchool = demo::MakeSchool();
    app.school = app.demoSchool;
    app.openClass = demo::MakeClassData();
    app.reportSetChoice = 0;

    // 3. The UI library: keyboard navigation on; windows move only by their title bars.
    IMGUI_CHECKVERSION();
    // The atlas built while the window was made, when it was made for this window's scale.
    EarlyWork& early = Early();
    if (early.fontsWorker.joinable())
        early.fontsWorker.join();
    const float pixelScale = host.DpiScale() * UiScaleSetting(app);
    if (early.atlas && std::fabs(early.fonts.pixelScale - pixelScale) > 0.001f) {
        early.atlas.reset();
        early.fontCacheBytes.clear(); // of fonts this window doesn't use
    }
    ImGui::CreateContext(early.atlas.get());
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.ConfigWindowsMoveFromTitleBarOnly = true;
    // The dock layer keeps its arrangements in the same settings, so it is there before
    // they are read.
    app.dockLayer.Install();

    // 4. The window layout lives in layout.ini. The UI library keeps no file of its own (it
    // would rewrite the file in place): the program reads it here and writes it whole like
    // every other file (dock_layout.h), except in the tutorial window, which only reads it.
    app.layoutPath = (platform::SettingsFolder() / "layout.ini").string();
    io.IniFilename = nullptr;

    // 5. A layout of another version gives way to the default arrangement.
    if (app.settings.layout_version != 3 && !app.startOptions.guest) {
        std::error_code ec;
        std::filesystem::remove(app.layoutPath, ec);
        app.settings.layout_version = 3;
    }
    ui::LoadLayoutFile(app.layoutPath);

    // 6. The host's back-ends.
    if (!host.InitUi()) {
        ImGui::DestroyContext();
        app.host = nullptr;
        return false;
    }

    // 7. The fonts, at the window's scale and the text size.
    if (early.atlas)
        InstallUiFonts(app.uiFonts, early.fonts);
    else
        LoadUiFonts(app.uiFonts, pixelScale);

    // 8. The icon table: the built-in icons, then the downloaded pack; menu icons and window
    // banners follow the setting.
    InitIcons(&host);
    app.iconsFromFolder = LoadIconFolder(platform::LocalFolder() / "icons");
    SetColourfulIcons(app.settings.colourful_icons);

    // 9. The statement banks.
    app.LoadBankFiles();

    // 10-11. The dictionaries.
    if (early.dictionariesWorker.joinable()) {
        early.dictionariesWorker.join();
        app.dictionary = std::move(early.dictionary);
        app.titles = std::move(early.titles);
        if (app.helpWindow.pages.empty())
            app.helpWindow.pages = std::move(early.helpPages);
    } else {
        app.LoadDictionaries();
    }

    // The daily download checks, which the first frame has nothing of. The program's own
    // start makes them once that frame is on the screen (RunSlatewise).
    if (!early.checksAfterFirstFrame)
        StartDailyChecks(app);

    // 12. The theme.
    ApplyTheme(app);

    // 13. The main command table.
    app.RegisterCommands();

    // 14. Scripting, AI access and the AI set-up: the suggested models as last downloaded
    // (their daily download is one of the daily checks) and the assistant's account.
    app.InitScripting();
    app.InitMcp();
    app.InitAssistant();

    // 15. The window's title.
    UpdateWindowTitle(app);

    // 16. Sign-in from the start options: the password goes into the sign-in screen's box, and
    // the program's copy of it is wiped.
    if ((!app.startOptions.password.empty() || app.startOptions.demo) && app.screen == 3) {
        app.signInPassword = app.startOptions.password;
        WipeText(app.startOptions.password);
        app.signInTeacher = ChooseStartTeacher(app.school, app.startOptions.userName);
        app.DrawChooseName();
    }
    return true;
}

void Shutdown(App& app)
{
    // 1. Queued AI-access requests are answered "The program is closing." before anything
    // else, so that no connection thread waits on a UI thread that is going away.
    app.CloseMcpQueue();
    // 2. The AI-access server stops.
    app.StopMcpServer();

    // 3. Every AI job is let go here, each running one stopped and its worker waited for:
    // left to the end of the program's static state, a worker could still be running while
    // what it uses (libcurl, the host it wakes) is cleaned up.
    app.ReleaseAiJobs();
    // A video being made is finished with what it has, so that its file closes and plays.
    if (app.video.making) {
        app.video.stoppedEarly = "the program was closed";
        app.EndTutorial("");
        app.FinishVideoCapture();
    }
    // The daily downloads stop and their workers are waited for (moments at most): a worker
    // wakes the host as it publishes, and the host ends before the program object that holds
    // the downloads.
    for (ContentUpdater* updater : { &app.dictionaryUpdater, &app.banksUpdater, &app.iconUpdater, &app.layoutsUpdater }) {
        updater->Stop();
        if (updater->worker.joinable())
            updater->worker.join();
    }
    // Caption clip workers wake nothing from now on and are waited for a little: one still
    // making a clip past that holds only its own job.
    (void)app.StopVoiceWorkers(tts::kClipWorkerStopWaitMs);

    // 4. Changes not yet on the school server are kept for a real school whether the session
    // is online or offline, so that a close while offline loses nothing.
    if (app.signedInToSchool) {
        // Sections saved before the copy for working offline held them are kept as saved
        // until it is on the disk.
        app.copyWriter.Flush();
        (void)app.DropCopiedSaves();
        app.KeepPendingChanges();
    }

    // 5. The school-server client stops; a request in flight is stopped with it.
    if (app.client)
        app.client->Stop();
    // The offline copy and the journal being written on their threads are finished now: the
    // program's end runs the sealing library's own clean-up before the program object goes,
    // and a write still running then would seal with a library that is gone.
    app.copyWriter.Flush();
    app.pendingWriter.Flush();

    // 6. The settings, except in the tutorial window.
    app.SaveSettings();

    // 7. What lives on the device goes before the host's back-ends.
    if (app.host) {
        app.ClearPictures();
        ReleaseIconTextures();
        app.host->ShutdownUi();
    }

    // 8. The layout, except in the tutorial window, and then the UI library's context.
    if (ImGui::GetCurrentContext()) {
        if (!app.startOptions.guest && !app.layoutPath.empty())
            (void)ui::SaveLayoutFile(app.layoutPath);
        ImGui::DestroyContext();
    }
    Early().atlas.reset(); // after the context that used it
    if (Early().fontCacheWriter.joinable())
        Early().fontCacheWriter.join();
    // Crash-report senders still running are stopped (their reports stay marked for the next
    // start) and wake nothing from now on.
    (void)crash::StopWaking(app);
    app.host = nullptr;
}

int RunSlatewise(App& app, GlfwHost& host, int argc, char** argv)
{
    // The test hooks' variables, before any thread starts; then the start options, which
    // also fix the data folder.
    Automation::TakeVariables();
    std::string folderError;
    StartOptions options = ReadStartOptions(argc, argv, folderError);
    if (!folderError.empty()) {
        platform::ShowMessageBox(kCaption, folderError);
        return 1;
    }

    // The AI-access bridge: no settings, no window, no crash handler.
    if (options.mcp)
        return RunMcpBridge(options);

    // Held for the whole run, so that the bridge knows a copy is running with this data folder.
    platform::InstanceLock instanceLock;
    (void)instanceLock.Hold(platform::LocalFolder() / "instance.lock");

    // An option error is shown and start-up goes on with what was read before it.
    if (!options.error.empty())
        platform::ShowMessageBox(kCaption, options.error + "\n\n" + StartUsageText());

    // After an update: the old program ends, and its file goes.
    if (options.oldProcessId > 0)
        WaitForProcessEnd(options.oldProcessId, kOldProcessWaitMs);
    DeleteOldProgramFile();

    // Temporary files of writes that were killed before their rename go; a write under way in
    // another copy of the program keeps its own.
    (void)RemoveLeftoverTemporaryFiles(platform::SettingsFolder());
    (void)RemoveLeftoverTemporaryFiles(platform::LocalFolder());

    LoadSettings(app);
    ApplyStartOptions(app, options);
    WipeText(options.password);

    // The crash handler and the window system start while the program has one thread: the C
    // library locks each character read from a file once there are two, and the window system
    // reads the keyboard's compose table (thousands of lines) a character at a time; a library
    // loaded while the workers below fill their memory waits on them.
    crash::Install({ platform::LocalFolder() / "crashes", "Slatewise", "Slatewise", kReleaseText, BuildDescription() });
    std::string error;
    if (!host.StartWindowSystem(error)) {
        std::fprintf(stderr, "Slatewise: the window couldn't be made: %s\n", error.c_str());
        return 1;
    }

    // The sealing key, on a worker thread: the keyring may ask the person to unlock it, and
    // the window comes up meanwhile. The frame loop says once when it can't be reached.
    platform::StartFindingSealingKey(WakeUiThread);
    StartEarlyWork(app);
    Early().checksAfterFirstFrame = true;

    // The window is most likely on the primary monitor, at its scale.
    StartBuildingFonts(host.SystemDpiScale() * UiScaleSetting(app));
    ScreenRect rect = StartWindowRect(app.screen, host.SystemDpiScale(), host.PrimaryWorkArea());
    switch (host.CreateMainWindow(rect, "Slatewise", error)) {
    case WindowFailure::None:
        break;
    case WindowFailure::Window:
        std::fprintf(stderr, "Slatewise: the window couldn't be made: %s\n", error.c_str());
        return 1;
    case WindowFailure::Device:
        std::fprintf(stderr, "Slatewise: %s\n", error.c_str());
        platform::ShowMessageBox(kCaption, kDeviceFailedText);
        return 1;
    }

    // The start's sign-in saves the settings (the demonstration school's teacher, say): that
    // save, a wait for the disk, is made once the first frame is on the screen.
    app.HoldSettingsSaves();
    if (!InitUi(app, host)) {
        platform::ShowMessageBox(kCaption, kUiFailedText);
        return 1;
    }
    app.uiRunning = true;
    // Work posted now runs as the first frame starts; what it posts waits for the frame after,
    // once the first is on the screen.
    app.Post([&app] {
        app.Post([&app] {
            app.ReleaseSettingsSaves();
            StartDailyChecks(app);
            StartSavingFontCache();
        });
    });
    // The print dialog and the file chooser of our own draw their modal frames in the window.
    InstallModalFrames(host);

    // Signed in already (the demonstration school opened directly): as it was left.
    host.Show(app.screen == 4 && host.WasMaximised());

    Automation automation;
    automation.Start();
    RunMessageLoop(app, host, automation);

    app.uiRunning = false;
    // Closed before the second frame: what the start held is saved with the rest.
    app.ReleaseSettingsSaves();
    Shutdown(app);
    host.ReleaseDevice();
    host.Destroy();
    return 0;
}

}
