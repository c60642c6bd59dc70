#pragma once
// Follow along: a person does the steps of a tutorial plan with their own hands while the
// program watches. Each step's instruction shows in a box at the bottom of the window, the
// controls it teaches are outlined, the instruction is spoken with the captions' voice, and the
// step is found done by itself: the expected controls were clicked and keys pressed, and the
// step's check (a question command) says what it should. "Show me" plays the step's chapter of
// the plan's recorded run through the tutorial player instead; the person then carries on.
//
// The state lives in qm::App (`follow`, with the flag `followAlong` and the list `followDone`
// of what was done in the current step, which the command log also feeds); the per-frame step,
// start and stop are App functions (follow_along.cpp), the bar, the menu and the commands too
// (follow_bar.cpp). Follow along runs only in the demonstration school. UI thread only.
//
// One frame while a step is open (App::StepFollowAlong, right after the UI library's new frame):
//
//   voice      the step's clip played once it is ready (given up after 5 s)
//   clicks     the control under a left or right click, unless it was on the bar's buttons
//   keys       "key:" and the chord of every named key pressed this frame
//   decide     the check at most every 0.4 s, then the expectations; done: "Well done."
//   hint       after 25 s the hint line shows
//
// A step found done waits 1.6 s before the next opens; after the last, the finishing text shows
// for 4 s and follow along ends with "Follow along finished.".

#include "tutorial/tutorial_plan.h"
#include "tutorial/tutorial_run.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

namespace cmd {
struct Args;
struct Registry;
}

/// The times of follow along, in seconds of the UI library's clock.
inline constexpr double kFollowNextStepDelay = 1.6; // from a step done to the next one
inline constexpr double kFollowFinishTime = 4.0;    // the finishing text, after the last step
inline constexpr double kFollowHintDelay = 25.0;    // from a step's start to its hint
inline constexpr double kFollowVoiceWait = 5.0;     // the longest wait for a step's clip
inline constexpr double kFollowCheckInterval = 0.4; // the least time between two checks

/// What follow along knows beside the App's `followAlong` (it runs) and `followDone` (what was
/// done in the current step: clicked controls, "key:" chords and the commands run).
struct FollowAlongState {
    bool showing = false;   // "Show me" plays the step through the tutorial player
    bool voiced = false;    // the step's instruction was spoken, or waiting for it given up
    bool hintShown = false; // the hint line shows for the current step
    TutorialPlan plan;
    std::uint64_t step = 0; // the current step; the number of steps once all are done
    /// The recorded run split at its chapters: entry 0 the events before the first chapter,
    /// entry n the n-th chapter event and what follows it up to the next. Step n is entry n + 1.
    std::vector<std::vector<TutorialEvent>> chapters;
    bool runFromFile = false;  // the recorded run came from a file: the player limits its commands
    double stepStartedAt = 0;  // when the current step began
    double lastCheckAt = -1;   // when the step's check last ran; -1 not yet
    double doneAt = -1;        // when the step was found done, skipped or shown; -1 open
    double finishAt = -1;      // when follow along ends after the last step; -1 steps remain
    std::string message;       // "Well done.", "Skipped.", ... ; empty at each step's start
    std::uint64_t checksRun = 0; // check commands run since the start, for the status line and tests
    float box[4] = { 0, 0, 0, 0 }; // where the box was drawn last: left, top, right, bottom
};

/// One plan the Follow along menu offers.
struct FollowPlanEntry {
    std::string label;
    std::string text;             // the plan's JSON text
    std::filesystem::path folder; // where its recorded run file is looked for; empty for built-in plans
    std::string builtinId;        // empty for files
    std::string path;             // the file's full path (UTF-8); empty for built-in plans
};

/// The text of a step that is shown and spoken: its instruction, or its aim when it has none.
[[nodiscard]] const std::string& FollowStepText(const TutorialStep& step);

/// The hint line's text: the step's own hint, else one made from the keys and the outlined
/// controls it teaches.
[[nodiscard]] std::string FollowHintText(const TutorialStep& step);

/// "key:" names of the keys pressed this frame (no repeats), each with the modifiers held
/// ("key:Ctrl+Shift+Z", "key:Enter"). Letters count only with Ctrl or Alt held; digits, the
/// space bar and other keys never.
[[nodiscard]] std::vector<std::string> PressedKeyNames();

/// Runs a step's check as a question through `registry` (RunTutorialCheck: question commands
/// only, available now, settings fitting). The handler's ok flag, and its message.
[[nodiscard]] bool RunStepCheck(
    cmd::Registry& registry, const std::string& command, const cmd::SettingMap& settings, std::string& message);

/// The check passes: it has no command; or its command ran ok and, when `contains` is given,
/// the message contains it, ASCII letters compared lower-cased.
[[nodiscard]] bool StepCheckPasses(const TutorialCheck& check, bool ranOk, std::string_view message);

/// Every expected item equals some seen one, ASCII case ignored; false for no expectations.
[[nodiscard]] bool StepExpectationsMet(const std::vector<std::string>& expect, const std::vector<std::string>& seen);

/// A run's events split at its chapter events: one entry before the first chapter, then one a
/// chapter, each chapter event first in its entry.
[[nodiscard]] std::vector<std::vector<TutorialEvent>> SplitRunChapters(const std::vector<TutorialEvent>& events);

/// The plan a command's settings name: the file `file` when that setting is given (even empty),
/// else the built-in plan whose id or title is exactly `name` (the first built-in plan when
/// `name` is empty). `folder` is the file's folder, where its recorded run is looked for, and
/// empty for a built-in plan. False with the command's message when there is no such plan.
[[nodiscard]] bool PlanNamedBySettings(
    const cmd::Args& args, std::string& text, std::filesystem::path& folder, std::string& error);

/// The built-in plans, then the ".tutorial" files of the tutorials folder that read whole, in
/// the order the folder lists them.
[[nodiscard]] std::vector<FollowPlanEntry> ListFollowPlans();

}
