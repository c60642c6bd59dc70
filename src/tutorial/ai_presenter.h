#pragma once
// The AI presenter: an AI presents a tutorial plan by working the program as a person would,
// while the viewer watches. Its UI tool calls become events of the tutorial player (kept open,
// so that it waits for more), step_done is judged with the step's check, the turns per step and
// in all are limited, and the plan's recorded run stands in for steps the AI fails. What was
// shown is saved as a run at the end.
//
// The state lives in qm::App (`aiPresentation`, the request in flight in the AI job slot
// `aiPresenterJob`); the steps are App functions (ai_presenter.cpp). Presentations run only in
// the demonstration school. UI thread only; the request runs as an AiJob on its own thread.

#include "ai/ai_conversation.h"
#include "tutorial/tutorial_plan.h"
#include "tutorial/tutorial_run.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm {

/// The limits of a presentation.
inline constexpr std::int32_t kPresenterTurnsPerStep = 8;
inline constexpr std::int32_t kPresenterCheckRetries = 1;
inline constexpr std::int32_t kPresenterMostTurns = 80;   // requests sent in one presentation
inline constexpr std::size_t kPresenterNowBytes = 400;     // of info.pupil's answer, for the first prompt
inline constexpr std::size_t kPresenterCheckQuoteBytes = 200; // of a failed check's answer

/// One presentation's steps and counts: made at the start, kept until the next one.
class AiPresenter {
public:
    /// What counting a turn did to the step.
    enum class Turn {
        goOn,               // the step goes on
        shownFromRecording, // the step was abandoned; the recorded run shows it
        skipped,            // the step was abandoned; there is no recording
        allStepsDone,       // there is no step left to count against
    };

    AiPresenter(TutorialPlan plan, bool hasRecording);

    /// Counts one answer of the AI against the current step: after the 8th that leaves it
    /// unfinished the step is abandoned (step + 1, counts 0).
    Turn CountTurn();
    /// The next step, its counts back to 0.
    void NextStep();

    std::int32_t turnsPerStep = kPresenterTurnsPerStep;
    std::int32_t checkRetries = kPresenterCheckRetries;
    TutorialPlan plan;
    bool hasRecording = false;   // the recorded run has a chapter, so it can stand in for a step
    std::size_t step = 0;        // from 0; the number of steps once all are done
    std::int32_t stepTurns = 0;  // turns counted in the current step
    std::int32_t failedChecks = 0; // failed checks of the current step
};

/// The presenter's state in qm::App; reset whole when a presentation starts. The request in
/// flight is the App's `aiPresenterJob`.
struct AiPresentation {
    bool presenting = false;         // a presentation runs
    bool started = false;            // the first prompt has been sent
    bool closingPromptGiven = false; // the AI has been told that the last step is over
    bool ended = false;              // the AI has finished; ends once the player has caught up
    std::unique_ptr<AiPresenter> presenter;
    std::unique_ptr<ai::Conversation> conversation;
    std::vector<ai::ToolCall> toolCalls; // of the last answer
    std::size_t nextCall = 0;            // the next of them to run
    std::vector<ai::ToolResult> results; // answering them, in order
    bool waitingForPlayer = false;       // a UI tool's events are playing: the player's events
    std::uint64_t waitFrom = 0;          //   from waitFrom up to (not including) waitTo
    std::uint64_t waitTo = 0;
    /// The recorded run split at its chapters: group 0 the events before the first chapter,
    /// group k the k-th chapter and what follows it. Step k is group k + 1.
    std::vector<std::vector<TutorialEvent>> recordedSteps;
    std::string accountName;
    std::string planTitle;
    std::int64_t tokensIn = 0;
    std::int64_t tokensOut = 0;
    std::int32_t turns = 0;              // requests sent
    // Of this program's own: the UI library's frame count when the presentation started. The
    // map of controls lists a whole frame's controls only from the frame after it (the map
    // starts recording with the player, perhaps halfway through a frame).
    int startFrame = 0;
};

/// The file name of a presentation's saved run: the title with \ / : * ? < > | and the double
/// quote made "-", then ".run".
[[nodiscard]] std::string PresenterRunFileName(const std::string& title);

/// While an AI presents, the player refuses the control of this full name (as the map names it,
/// or "window:<name>"): the controls of the updates, support, crash-report and voice-account
/// windows and of the settings windows of AI access and AI accounts, and the menu items that
/// open them. A person at the keyboard can use them; an AI's clicks could install, send or
/// change what lies beyond the tutorial.
[[nodiscard]] bool PresenterRefusesControl(const std::string& name);

}
