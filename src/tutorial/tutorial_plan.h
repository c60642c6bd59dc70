#pragma once
// Tutorial plans: a tutorial written as teaching steps in words rather than as recorded input.
// Each step has a title, what it should achieve, the controls and keys it shows, how the
// program tells that it was done, and the instruction and hint for a person doing it. Follow
// along guides a person through the steps; the AI presenter hands them to an AI one by one; a
// plan may name a recorded run that stands in for steps.
//
// Plans are JSON texts, built in (one table) or ".tutorial" files in the tutorials folder of the
// Settings folder, beside the saved ".run" files. This file holds the plan record and its
// reader, the built-in plans, the list of plans offered, finding a plan's recorded run, and the
// rules under which a plan's check and its run's set-up commands may run. UI thread only.

#include "commands/command.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class App;
struct TutorialRun;

namespace cmd {
struct Registry;
}

/// How the program tells that a step is done. It passes when it has no command; otherwise the
/// command must succeed and, when `contains` is given, its answer must contain it (both
/// compared with ASCII letters lower-cased).
struct TutorialCheck {
    std::string command;                         // a command's name; empty: no check
    std::map<std::string, std::string> settings; // the command's settings, by name
    std::string contains;                        // text the answer must contain; empty: none
};

/// One teaching step.
struct TutorialStep {
    std::string title;              // required; the chapter shown on the tutorial bar
    std::string aim;                // what the step should achieve, in words for the AI
    std::string shot;               // a camera shot framed when the step begins; empty: no change
    std::vector<std::string> teach; // control names, key chords ("Ctrl+End") or plain words ("typing")
    TutorialCheck check;
    std::string instruction;        // follow along's instruction to the person
    std::string hint;               // follow along's hint
    std::vector<std::string> expect; // control names, or "key:" and a key chord, follow along waits for
};

/// One plan. All texts are UTF-8.
struct TutorialPlan {
    std::string id;          // read and kept, not used for lookup
    std::string title;       // required
    std::string level;       // who it is for, such as "beginner"
    std::string description; // one or two sentences shown before starting
    std::string goal;        // what the whole tutorial should achieve
    std::string voice;       // the caption voice of the run the AI presenter plays
    std::string fallbackRun; // a built-in run's id, or a run file's name inside the plan's folder
    std::vector<TutorialStep> steps; // at least one
};

/// One plan offered for presenting or following.
struct TutorialPlanEntry {
    std::string label;              // shown in the plan list
    std::string text;               // the plan's JSON text
    std::filesystem::path folder;   // where its recorded run file is looked for; empty for built-in plans
};

/// One row of the built-in plans table.
struct BuiltinTutorialPlan {
    std::string id;
    std::string title;
    std::string text; // the plan's JSON text
};

/// Reads a plan's JSON text into `plan` (emptied first). Keys are found without regard to ASCII
/// case and values of the wrong kind are taken by their text. False with a lower-case reason
/// without a full stop in `error` ("step 3 has no title"), the first failure found.
[[nodiscard]] bool ReadTutorialPlan(std::string_view text, TutorialPlan& plan, std::string& error);

/// The plans carried in the program, made once on first use.
[[nodiscard]] const std::vector<BuiltinTutorialPlan>& BuiltinTutorialPlans();

/// The built-in plans, then the ".tutorial" files of the tutorials folder that can be read, in
/// the order the folder lists them. The texts aren't checked; the folder isn't created.
[[nodiscard]] std::vector<TutorialPlanEntry> ListTutorialPlans();

/// The text of a plan's recorded run: the built-in run whose id is exactly `fallbackRun`, else
/// the file of that name inside `folder` (no extension added). A name that is absolute or
/// climbs out of the folder with "..", an empty folder and a file that can't be read give no
/// run (false). `fromFile` tells that the text came from a file, whose commands the player
/// limits.
[[nodiscard]] bool FindPlanFallbackRun(
    std::string_view fallbackRun, const std::filesystem::path& folder, std::string& text, bool& fromFile);

/// Runs a step's check command as a question: found in the registry with a handler, a question
/// command (one that changes nothing), available now, its settings fitting. Its observer isn't
/// told and nothing is recorded, since checks run again and again while a step is open. Gives
/// the handler's ok flag and message; a name that no command has gives false and "there's no
/// command " and the name.
[[nodiscard]] bool RunTutorialCheck(
    cmd::Registry& registry, std::string_view command, const cmd::SettingMap& settings, std::string& message);

/// Runs the set-up of a plan's recorded run: its "run" events before the first chapter, each
/// as App::RunCommand runs a command (availability and setting checks included). A run from a
/// file skips the commands a run from a file may not run. Results are ignored.
void RunTutorialSetUp(App& app, const TutorialRun& run, bool fromFile);

}
