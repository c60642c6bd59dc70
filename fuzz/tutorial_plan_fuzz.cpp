// Tutorial plan texts as hostile bytes, read as a plan. Whatever comes, a refused plan has a
// lower-case reason without a full stop; an accepted one has a title and steps that all have
// titles; its recorded run, looked for without a folder, is only ever a built-in run.
#include "tutorial/tutorial_plan.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "tutorial plan fuzz: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qm::TutorialPlan plan;
    std::string error;
    if (!qm::ReadTutorialPlan(text, plan, error)) {
        Check(!error.empty(), "a refusal without a reason");
        Check(error.back() != '.', "a reason with a full stop");
        Check(!(error[0] >= 'A' && error[0] <= 'Z'), "a reason with a capital letter");
        return 0;
    }
    Check(error.empty(), "a reason with a good plan");
    Check(!plan.title.empty(), "a good plan without a title");
    Check(!plan.steps.empty(), "a good plan without steps");
    for (const qm::TutorialStep& step : plan.steps)
        Check(!step.title.empty(), "a step without a title");
    std::string run;
    bool fromFile = true;
    if (qm::FindPlanFallbackRun(plan.fallbackRun, {}, run, fromFile))
        Check(!fromFile && !run.empty(), "a recorded run read from a file without a folder");
    else
        Check(run.empty() && !fromFile, "a recorded run that wasn't found left text behind");
    return 0;
}
