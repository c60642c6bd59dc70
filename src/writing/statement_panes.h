#pragma once
// The state of the three panes that serve the section being written: "Statement banks" (the
// bank chooser, the three tabs and the search of every bank), "Statements" (the chosen bank's
// statements by part and heading) and "Section text" (the section's raw markup in a text box),
// and the search itself, which is pure logic.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

namespace banks {
struct Bank;
}

/// The most results a search of the statement banks keeps.
inline constexpr size_t kMaxStatementResults = 10000;

struct StatementPanesState {
    int tab = 0;               // 0 Favourites, 1 Curriculum, 2 General
    int part = 0;              // the chosen part tab of the Statements pane
    int heading = 0;           // the chosen heading of that part
    const banks::Bank* shownBank = nullptr; // the bank the part tab and heading were chosen in
    int shownPart = -1;        // the part the heading was chosen in
    bool selectPart = true;    // the part tab bar is still to be shown the chosen part
    char search[96] = {};      // the search field
    std::string lastSearch;    // the text last searched for
    std::vector<std::string> results; // the statements found, sorted, without duplicates
};

/// The Section text pane's box: what it was filled with and for, and the section's text from
/// the moment the box became active, which the edit made in it is recorded against.
struct SectionTextBox {
    std::string buffer;        // the text shown in the box
    int pupil = -1;            // the pupil and section it was filled for
    int section = -1;
    std::int32_t pupilId = 0;  // that pupil's school id and that section's subject, by which
    std::int32_t subject = 0;  //   the edit finds its section again after the class is rebuilt
    bool wasActive = false;    // the box was active in the last frame
    bool changed = false;      // the box was edited since keptText was taken
    std::string keptText;      // the section's text when the box became active
};

/// Every statement (not a sub-heading line) of the banks `allowed` lets through whose text
/// contains `sought`, ASCII letters compared without regard to case; sorted by bytes, without
/// duplicates, at most kMaxStatementResults. Empty for an empty `sought`.
[[nodiscard]] std::vector<std::string> SearchStatements(const std::vector<banks::Bank>& banks,
    const std::function<bool(const banks::Bank&)>& allowed, std::string_view sought);

/// The label a bank is offered under: its name and " (Levels)" or " (Full)" for its level.
[[nodiscard]] std::string BankLabel(const banks::Bank& bank);

}
