// The paper table and matching a page size against it.
#include "platform/paper.h"

#include <cstdlib>

namespace qm::platform {

static constexpr Paper kPapers[] = {
    { "A4", 2100, 2970, 9, "iso_a4_210x297mm" },
    { "A5", 1480, 2100, 11, "iso_a5_148x210mm" },
    { "A3", 2970, 4200, 8, "iso_a3_297x420mm" },
    { "Letter", 2159, 2794, 1, "na_letter_8.5x11in" },
    { "Legal", 2159, 3556, 5, "na_legal_8.5x14in" },
};

std::span<const Paper> PaperTable()
{
    return kPapers;
}

const Paper* MatchPaper(int width, int height)
{
    const Paper* match = nullptr;
    for (const auto& paper : kPapers) {
        // Differences are taken in 64 bits so that extreme sizes can't overflow.
        long long dw = std::llabs(static_cast<long long>(width) - paper.width);
        long long dh = std::llabs(static_cast<long long>(height) - paper.height);
        if (dw <= 30 && dh <= 30)
            match = &paper;
    }
    return match;
}

}
