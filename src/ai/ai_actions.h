#pragma once
// The school's AI actions: the list of rewriting styles a teacher is offered, and the stored
// text that holds it (one line a style). Pure logic: no ImGui, no qm::App.

#include <string>
#include <vector>

namespace qm::ai {

/// One AI action: a rewriting style and whether teachers are offered it.
struct AiAction {
    bool offered = true;
    std::string text; // what the AI is asked to do ("more formal"); no line breaks
    bool operator==(const AiAction&) const = default;
};

/// The most actions a school keeps; later ones are neither written nor read.
inline constexpr int kMostAiActions = 23;

/// The stored text of a list: for each of the first 23 actions whose text isn't empty, "1" or
/// "0" (offered or not), the text with every CR and LF removed, and a CR. An empty list gives
/// an empty text.
[[nodiscard]] std::string AiActionsText(const std::vector<AiAction>& actions);

}
