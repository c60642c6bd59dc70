#pragma once
// What the quickstart and new-report-set wizard works out without a window: the season and
// report set name for a date, name comparisons and the checks of its entries. Pure logic: no
// ImGui, no qm::App.

#include "school/school_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// A copy without leading and trailing white space, ASCII letters lower-cased: the wizard's
/// names are compared this way.
[[nodiscard]] std::string TrimLower(std::string_view text);

/// The season of a month (1 to 12): January to April 1 (spring), May to July 0 (summer),
/// August to December 2 (winter).
[[nodiscard]] int SeasonOfMonth(int month);

/// "July", "April" or "December" for seasons 0, 1 and 2, a blank and `year`.
[[nodiscard]] std::string DefaultReportSetName(int season, int year);

/// The entries the wizard checks before it sends anything.
struct QuickstartEntries {
    std::string email;
    std::string reportSet;
    std::string className;
    int season = 0;
    int year = 0;                       // for the default name in the message
    std::int32_t schoolLayout = 0;      // 0: none
    int readyMade = -1;                 // -1: none
    std::int32_t ownSet = 0;            // the set an earlier, failed run of this wizard made
};

/// The first rule `entries` break, as the message shown; empty when all are kept. The e-mail
/// is taken as it is (the caller trims it first). A set named like `ownSet` is no clash: it is
/// the one a failed run made, which a new run carries on with.
[[nodiscard]] std::string QuickstartProblem(const QuickstartEntries& entries, const std::vector<legacy::Report>& sets);

/// The e-mail without trailing, then leading spaces.
[[nodiscard]] std::string TrimSpaces(std::string_view text);

/// The id of the last record of `records` whose name equals `name` after TrimLower; 0 none.
template <typename Record>
[[nodiscard]] std::int32_t LastNamedLoosely(const std::vector<Record>& records, std::string_view name)
{
    const std::string wanted = TrimLower(name);
    std::int32_t found = 0;
    for (const Record& record : records) {
        if (TrimLower(record.name) == wanted)
            found = record.id;
    }
    return found;
}

/// A class's layout for `season` (0 `profile`, 1 `profile1`, 2 `profile2`), and the same set.
[[nodiscard]] std::int32_t SeasonLayout(const legacy::Form& form, int season);
void SetSeasonLayout(legacy::Form& form, int season, std::int32_t layout);

}
