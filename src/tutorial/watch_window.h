#pragma once
// The Watch an AI present a tutorial window (App::DrawWatchTutorialWindow) and the commands
// that start a presentation (window.watch_tutorial, tutorial.watch): the window's state, and
// the rough estimate of the tokens a presentation uses, which the window shows before the
// teacher spends anything on their own account. UI thread only.

#include "ai/ai_account.h"

#include <cstddef>
#include <string>

namespace qm {

struct TutorialPlan;

/// The window's state, kept while the program runs and never saved.
struct WatchWindowState {
    bool open = false;
    int plan = 0;      // the selected plan, an index into ListTutorialPlans()
    int account = 0;   // the selected account, an index into App::UsableAiAccounts()
    int placing = -1;  // frames left to centre it after opening; -1 while closed
    float width = 0;   // its width, chosen as it opens
    std::string estimate; // the estimate the frame drawn last showed; empty for none
};

/// What a presentation of `steps` steps roughly uses when its system prompt is
/// `systemPromptBytes` long: five requests a step, each carrying the system prompt (a token for
/// four bytes) and a conversation that starts at 3020 tokens and grows by 2750 a step, and 750
/// tokens of answers a step.
[[nodiscard]] ai::Usage EstimatePresentationUsage(std::size_t systemPromptBytes, std::size_t steps);

/// The estimate for presenting `plan` with the system prompt the presenter gives it.
[[nodiscard]] ai::Usage EstimatePresentationUsage(const TutorialPlan& plan);

/// The window's line about it: "4 steps. Roughly 162,900 in, 3,000 out with Mine; it uses your
/// own account." (with the price after the counts when the account has one).
[[nodiscard]] std::string WatchEstimateText(const TutorialPlan& plan, const ai::Account& account);

}
