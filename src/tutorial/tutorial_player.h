#pragma once
// The tutorial player's state and the arithmetic of its pointer and keys. The player itself is
// a group of qm::App functions (tutorial_player.cpp): it plays a tutorial run on the live
// program, moving a pointer of its own, pressing buttons and keys and typing through the UI
// library's input, running commands and checking their answers. UI thread only.
//
// One frame of a run (App::StepTutorial, called between the host's frame and the UI
// library's, so that what it writes into the input is what the library reads):
//
//   automation hooks        the command line to run when the program is up, a test's drop
//   rings and key hint age
//   events                  at most 32 completed a frame; each event kind its own rule,
//                           pointer and key events through the sub-states below
//   pointer and buttons     written into the input every frame while a run plays

#include "commands/command.h"
#include "tutorial/tutorial_camera.h"
#include "tutorial/tutorial_run.h"

#include <imgui.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// A ring drawn where the pointer pressed a button, for 0.6 s.
struct ClickRing {
    float x = 0;
    float y = 0;
    double age = 0;
    int32_t button = 0; // 0 left, 1 right, 2 middle
};

/// Everything the player knows of the run it plays. Replaced by a fresh one at every start.
/// Times are seconds of the steady clock; positions are the window's user-interface pixels.
struct TutorialPlayback {
    bool playing = false;
    bool paused = false;
    TutorialRun run;
    uint64_t position = 0;         // index of the current event
    int32_t step = 0;              // sub-state of the current event
    int32_t presses = 0;           // button presses made by the current click (1 or 2)
    int32_t button = 0;            // button of the current click or drag: 0 left, 1 right, 2 middle
    int32_t chapters = 0;          // chapter events played so far
    double clock = 0;              // play time: advances by each frame's step while not paused
    double lastFrame = 0;          // steady-clock time of the previous step
    double stepTime = 0;           // time spent in the current sub-state
    double pauseLeft = 0;          // time still to wait before the next event
    double moveTime = 0;           // length of the pointer move under way
    double targetWait = 0;         // time spent waiting for the current event's control
    double keyDelay = 0;           // wait before the next typed character
    ImVec2 pointer;                // where the player's pointer is
    ImVec2 moveFrom;
    ImVec2 moveTo;
    bool buttonDown = false;       // the player holds a mouse button down
    bool corrected = false;        // the aim of the current click has been corrected once
    uint64_t typed = 0;            // bytes of the current type event's text already typed
    uint32_t random = 12345;       // state of the typing-rhythm generator
    std::vector<int32_t> keysDown; // keys the current key event holds down (ui::Key codes)
    std::string caption;           // caption on screen
    std::string chapterTitle;      // title of the current chapter
    std::string note;              // note beside the outlined controls
    std::string keyHint;           // the last key chord, as written
    std::string closingMessage;    // the message the run ended with
    std::string lastPressed;       // address of the control the player last pressed
    std::vector<std::string> highlights; // addresses of the outlined controls
    double keyHintAge = -1;        // time since the key hint appeared; negative: none
    double endedAt = 0;            // steady-clock time the run ended
    std::vector<ClickRing> rings;
    bool watchingMouse = false;    // a user mouse movement is being measured
    ImVec2 mouseAnchor;            // where that movement started (window pixels)
    double anchorTime = 0;
    double graceStart = 0;         // start of the 2-second grace for mouse movements
    TutorialCamera camera;         // at rest until the run's first step
    std::string shot = "auto";     // the current camera shot
    bool cameraOn = true;          // close-ups wanted; C toggles it for this run only
    double fixedStep = 0;          // above 0: every frame advances the clock by exactly this
    bool reachedTheEnd = false;    // every event has been played
    bool keptOpen = false;         // doesn't finish by itself; failing events are recorded
    int32_t stepCount = 0;         // "of M" on the bar when above 0
    std::map<uint64_t, std::string> notDone; // reasons of events skipped while kept open

    // Of this program's own, beside the run's state:
    bool fromFile = false;         // the run came from a file: its commands are limited
    bool skipped = false;          // the current event was skipped while kept open
    std::vector<int32_t> releaseNext; // keys pressed this frame, let go in the next one
    bool keyPressedNow = false;    // the current key event pressed its keys this frame
    double frameStep = 0;          // this frame's step
};

/// The hooks that run a command line once the program is up and tell how it ended, fake a
/// drop for tests, and write the list of controls on screen (tutorial_automation.cpp).
struct TutorialAutomation {
    bool started = false;          // the command and the countdown have been fixed
    std::string command;           // the "run" start option, else QM_RUN_COMMAND
    int32_t countdown = -1;        // frames on the main screen before it runs; -1 none
    bool resultFile = false;       // QM_RUN_COMMAND is set: write tutorial-result.txt
    std::string drop;              // QM_TEST_DROP: "x,y,path"
    bool dropDone = false;         // it has fired (or isn't set)
    double controlsPeriod = 0;     // QM_CONTROLS_EVERY, seconds; 0 never
    double nextListing = 0;        // UI clock of the next timed listing
    int32_t framesLeft = 0;        // frames of a requested listing still to wait; 0 none
    double timeDue = 0;            // UI clock from which they count
};

/// The eased progress of a pointer move at `v` (0..1): 1 - (1 - v)^3 (1 + 1.5 v), clamped.
[[nodiscard]] double TutorialEase(double v);
/// The point at `e` of the pointer's curve from `from` to `to`: a quadratic curve whose
/// control point lies halfway along and 0.12 of the distance to the side.
[[nodiscard]] ImVec2 TutorialCurvePoint(ImVec2 from, ImVec2 to, double e);
/// How long the pointer takes to reach a control `width` x `height` that is `distance` away.
[[nodiscard]] double TutorialPointingTime(double distance, double width, double height);
/// Steps the typing rhythm's generator and gives the wait before the next character.
[[nodiscard]] double NextTypingDelay(uint32_t& random);
/// Bytes of the UTF-8 character that begins with `lead` (1 for anything that isn't a lead byte).
[[nodiscard]] int Utf8CharacterLength(unsigned char lead);
/// The seconds a caption is shown without a voice: 0.32 a word, at least 1.4.
[[nodiscard]] double CaptionReadingTime(std::string_view text);
/// The key code (ui::Key) of a key as a chord names it ("A", "F5", "PageUp", ";"); -1 when none.
[[nodiscard]] int32_t TutorialKeyCode(std::string_view key);
/// The key codes a chord holds down, modifiers (Ctrl, Shift, Alt) first; empty when the text
/// isn't a chord.
[[nodiscard]] std::vector<int32_t> TutorialChordKeys(std::string_view chord);

/// A point, click, drag or type event: one that moves the pointer.
[[nodiscard]] bool IsTutorialPointerEvent(TutorialEvent::Kind kind);

/// A run read from a file may not run this command: it needs Files access, runs scripts or
/// macros, or sets up AI access.
[[nodiscard]] bool RefusedInFileRun(const cmd::Command& command);

}
