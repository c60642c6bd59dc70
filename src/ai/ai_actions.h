#pragma once
// The school's AI actions: the list of rewriting styles a teacher is offered, and the stored
// text that holds it (one line a style). Pure logic: no ImGui, no qm::App.

#include <string>
#include <string_view>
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

/// The list a stored text holds: one action a line (lines end at CR, LF or CR LF), the first
/// byte '1' for offered (anything else: not offered) and the rest the text; lines shorter than
/// two bytes are skipped, and at most 23 are read. A text that holds no action gives the
/// built-in styles.
[[nodiscard]] std::vector<AiAction> ParseAiActions(std::string_view text);

/// The sixteen built-in rewriting styles, all offered, built once.
[[nodiscard]] const std::vector<AiAction>& DefaultAiActions();

}
