#pragma once
// qm::App, the program object: one instance for the whole run holds the state of every window
// and background job, the settings, the school data, the undo history and the command
// registry. Only the UI thread touches it; worker threads publish into their own job objects
// and wake the UI thread (Host::Wake).
//
// Members are grouped by the subsystem that owns them; each subsystem adds its group here
// (window state in a small struct declared in the window's own header). Functions of a group
// are defined in that subsystem's .cpp files.

#include "app/start_options.h"
#include "commands/registry.h"
#include "commands/undo_history.h"
#include "foundation/settings.h"
#include "school/class_data.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct ImFont;

namespace qm {

class Host;

/// The user-interface fonts loaded at start-up.
struct UiFonts {
    ImFont* regular = nullptr;
    ImFont* bold = nullptr;
    ImFont* code = nullptr;
};

/// Seconds on the steady clock: the time base of status messages, saves and close requests.
double SteadySeconds();

class App {
public:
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
    int screen = 0;                        // 0 school-code entry, 3 sign-in screen, 4 signed in
    std::string signInPassword;            // the sign-in screen's password box
    int signInTeacher = -1;                // the teacher chosen on it, in school.teachers; -1 none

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

    // School-server connection
    SchoolInfo demoSchool;                 // the demonstration school's header
    bool signedInToSchool = false;         // a teacher is signed in to a school on the school
                                           // server, online or offline (not the demonstration)

    // Saving and closing
    bool saving = false;                   // changed sections are being sent to the school server
    double lastSave = 0.0;                 // when the last save of changed sections started
    std::function<void()> afterSave;       // runs when the sections being saved are saved
    std::vector<std::function<void()>> posted; // work for the start of the next frame
    bool forceClose = false;               // the next close request closes at once
    bool closePending = false;             // a close waits for the sections to be saved
    bool closeAskedAgain = false;          // asked to close again while a close was pending
    double closeRequestTime = 0.0;

    // Frame timing
    double uiTime = 0.0;                   // milliseconds the last frame took on the UI thread
    std::array<float, 120> frameTimes {};  // the last 120 values of uiTime, a ring
    int frameCount = 0;                    // frames drawn; the ring's write position modulo 120
    bool uiRunning = false;                // between the start of the user interface and shut-down
    bool inSizeMove = false;               // the person is moving or sizing the window

    /// Defers `work` to the start of the next frame. UI thread only: there is no lock.
    void Post(std::function<void()> work);
    /// The per-frame pump: runs the work posted before this frame, then the pumps of the
    /// background jobs and the automatic save.
    void RunPosted();

    /// Writes the settings to settingsPath, except in the tutorial window (the guest option),
    /// whose settings live in memory only.
    void SaveSettings();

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
};

/// Draws one frame of the whole program; returns at once when called inside a frame.
void DrawFrame(App& app);

}
