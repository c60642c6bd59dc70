// The Watch an AI present a tutorial window and its two commands. window.watch_tutorial opens
// the window; tutorial.watch starts a presentation straight away (the palette, scripts, an
// unattended start). Both end in App::StartAiPresenter, whose message is already a sentence
// for the teacher. The window lists the plans and the usable AI accounts afresh every frame,
// so a plan file added or removed meanwhile shows at once. UI thread only.

#include "tutorial/watch_window.h"

#include "tutorial/presenter_tools.h"
#include "tutorial/tutorial_plan.h"

namespace qm {

ai::Usage EstimatePresentationUsage(std::size_t systemPromptBytes, std::size_t steps)
{
    // Per step i (from 0): five requests of the system prompt and the conversation so far.
    const std::int64_t prompt = std::int64_t((systemPromptBytes + 3) / 4);
    const std::int64_t n = std::int64_t(steps);
    ai::Usage usage;
    usage.tokensIn = 5 * (n * (prompt + 3020) + 2750 * (n * (n - 1) / 2));
    usage.tokensOut = 750 * n;
    return usage;
}

ai::Usage EstimatePresentationUsage(const TutorialPlan& plan)
{
    return EstimatePresentationUsage(PresenterSystemPrompt(plan, "Slatewise", kPresenterWindowLayout).size(), plan.steps.size());
}

std::string WatchEstimateText(const TutorialPlan& plan, const ai::Account& account)
{
    return std::to_string(plan.steps.size()) + " steps. Roughly " + ai::UsageText(account, EstimatePresentationUsage(plan))
        + " with " + account.name + "; it uses your own account.";
}

}
