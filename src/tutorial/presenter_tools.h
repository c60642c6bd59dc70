#pragma once
// What the AI presenter says to the AI and lets it do: the ten tools it offers beside the
// read-only commands, the UI tools' calls turned into tutorial events for the player, the
// system prompt with the window's layout, and each step's prompt. Text building and checking
// only, with no state of its own. UI thread only.
//
// The control names a UI tool gives aren't looked up here: the player finds them when it plays
// the event, and a name it can't find is one of its reasons, which go back to the AI.

#include "ai/ai_conversation.h"
#include "foundation/json.h"
#include "tutorial/tutorial_plan.h"
#include "tutorial/tutorial_run.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The presenter's own tools, in order: say, ui_point, ui_click, ui_type, ui_key, ui_drag,
/// highlight, camera, ui_controls, step_done.
[[nodiscard]] std::vector<ai::ToolSpec> PresenterTools();

/// True for the tools whose calls become tutorial events (say, the ui_ tools that act,
/// highlight and camera); exact, case-sensitive names.
[[nodiscard]] bool IsUiTool(std::string_view name);

/// The events of one UI tool call (the list is emptied first). False with a lower-case reason
/// for the AI when the arguments don't do: nothing is made then.
[[nodiscard]] bool UiToolEvents(const ai::ToolCall& call, std::vector<TutorialEvent>& events, std::string& error);

/// True when the argument `name` (ASCII case ignored) has a non-empty text; else false with
/// the reason: the name in double quotes and " is needed".
[[nodiscard]] bool RequireArgument(const json::Value& arguments, std::string_view name, std::string& error);

/// How the main window is laid out, for the end of the system prompt (1112 bytes).
extern const std::string_view kPresenterWindowLayout;

/// The system prompt for presenting `plan` inside the program `program`, ending with `layout`.
[[nodiscard]] std::string PresenterSystemPrompt(const TutorialPlan& plan, std::string_view program, std::string_view layout);

/// The prompt of step `step` (from 0) with the UI map's `listing` and the `now` text (either
/// may be empty); the closing prompt when `step` is past the last step.
[[nodiscard]] std::string PresenterStepPrompt(
    const TutorialPlan& plan, std::size_t step, std::string_view listing, std::string_view now);

}
