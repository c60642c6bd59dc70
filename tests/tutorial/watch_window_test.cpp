// Watching an AI present a tutorial, headless: the estimate as a table, tutorial.watch's and
// window.watch_tutorial's rules and messages as a table, and the window drawn in the
// program's own frames in the demonstration school, clicked by its controls' names. The AI
// account is a stand-in "local" one on a loopback port where nothing listens: no test here
// waits for an answer, and a presentation that starts is ended at once.

#include "ai/ai_account.h"
#include "app/app.h"
#include "app/frame.h"
#include "app/imgui_compat.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "support/demo_app.h"
#include "support/mapped_click.h"
#include "support/temp_home.h"
#include "support/window_frames.h"
#include "tutorial/presenter_tools.h"
#include "tutorial/tutorial_plan.h"
#include "tutorial/uimap.h"
#include "tutorial/watch_window.h"

#include "../app/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qm;

namespace {

// [SECTION] The estimate

TEST(WatchEstimate, FiveRequestsAStepOfThePromptAndAGrowingConversation)
{
    const struct {
        size_t promptBytes;
        size_t steps;
        std::int64_t in;
        std::int64_t out;
    } cases[] = {
        { 4000, 4, 162900, 3000 },       // 5 × (4 × 4020 + 2750 × 6)
        { 0, 0, 0, 0 },
        { 0, 1, 15100, 750 },            // 5 × 3020: no growth in the first step
        { 1, 1, 15105, 750 },            // a byte is a whole token: the quarter is rounded up
        { 4001, 1, 20105, 750 },         // 5 × (1001 + 3020)
        { 4004, 2, 5 * (2 * 4021 + 2750), 1500 },
        { 10000, 12, 5 * (12 * 5520 + 2750 * 66), 9000 },
    };
    for (const auto& c : cases) {
        const ai::Usage usage = EstimatePresentationUsage(c.promptBytes, c.steps);
        EXPECT_EQ(usage.tokensIn, c.in) << c.promptBytes << " bytes, " << c.steps << " steps";
        EXPECT_EQ(usage.tokensOut, c.out) << c.promptBytes << " bytes, " << c.steps << " steps";
    }
}

TEST(WatchEstimate, APlansEstimateTakesThePresentersSystemPrompt)
{
    TutorialPlan plan;
    std::string error;
    ASSERT_TRUE(ReadTutorialPlan(BuiltinTutorialPlans().front().text, plan, error)) << error;
    const size_t bytes = PresenterSystemPrompt(plan, "Slatewise", kPresenterWindowLayout).size();
    const ai::Usage expected = EstimatePresentationUsage(bytes, plan.steps.size());
    const ai::Usage usage = EstimatePresentationUsage(plan);
    EXPECT_EQ(usage.tokensIn, expected.tokensIn);
    EXPECT_EQ(usage.tokensOut, expected.tokensOut);

    ai::Account account;
    account.name = "Mine";
    account.provider = ai::Provider::local;
    EXPECT_EQ(WatchEstimateText(plan, account), std::to_string(plan.steps.size()) + " steps. Roughly "
            + ai::CountText(expected.tokensIn) + " in, " + ai::CountText(expected.tokensOut)
            + " out with Mine; it uses your own account.");
}

}
