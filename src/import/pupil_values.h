#pragma once
// The small readers that turn the loose texts of pupil files and forms into the values a pupil
// record holds. For now the date reader, which the pupil form uses for its date of birth.
// Pure logic: no ImGui, no qm::App.

#include <string>
#include <string_view>

namespace qm::import {

/// Reads a date as people write it ("21/03/2018", "21.3.18", "21-Mar-2018", "21 March 2018",
/// "2018-03-21", the last with anything such as a time after it) into "YYYY-MM-DD"; the order
/// is always day, month, year. Empty when it isn't a date in 1900-2100 (the day is checked
/// against 1-31 only, not the month's length).
[[nodiscard]] std::string ParseDate(std::string_view text);

}
