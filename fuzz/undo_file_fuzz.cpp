// undo.dat's text (undo steps kept across a restart) as hostile bytes: the steps read are
// written and read back unchanged, and the chain of any section of them ends in its present
// text and holds only that section's steps.
#include "text/kept_undo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "undo file fuzz: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto steps = qm::history::ReadUndoSteps(text);
    const std::string written = qm::history::WriteUndoSteps(steps);
    const auto again = qm::history::ReadUndoSteps(written);
    Check(again.size() == steps.size(), "steps were lost on the way back");
    Check(qm::history::WriteUndoSteps(again) == written, "writing them again differs");
    for (size_t i = 0; i < steps.size() && i < 4; ++i) {
        const auto& s = steps[i];
        const auto chain = qm::history::UndoChain(steps, s.report, s.student, s.subject, s.after);
        for (const auto& step : chain)
            Check(step.report == s.report && step.student == s.student && step.subject == s.subject,
                "a chain holds another section's step");
        if (!chain.empty())
            Check(chain.back().after == s.after, "a chain doesn't end in the present text");
    }
    return 0;
}
