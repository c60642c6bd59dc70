#pragma once
// The papers the printer jobs know by size: A4, A5, A3, Letter and Legal.

#include <span>

namespace qm::platform {

struct Paper {
    const char* name;    // "A4"
    int width = 0;       // tenths of a millimetre, the shorter side
    int height = 0;      // tenths of a millimetre
    int code = 0;        // the paper's number in printer driver settings (A4 is 9)
    const char* pwgName; // its self-describing media name ("iso_a4_210x297mm")
};

/// The known papers in their order of matching.
[[nodiscard]] std::span<const Paper> PaperTable();

/// The paper whose width and height both lie within 30 (3 mm) of the given ones, compared side
/// for side (so the shorter side comes first); a later row that matches wins over an earlier
/// one. Null when none matches.
[[nodiscard]] const Paper* MatchPaper(int width, int height);

}
