#pragma once
// The school's grades and one section's grade values: the text forms and what a stored value
// prints as. Pure logic: no ImGui, no qm::App.

#include <string>
#include <string_view>
#include <vector>

namespace qm::page {

/// One grade of the school's list: "Effort" with the choices "Poor,Fair,Good", or a pattern
/// with "$" for a typed value ("$%").
struct Grade {
    bool on = false;
    std::string name;
    std::string values; // a comma list of choices, or a pattern holding '$'
    bool operator==(const Grade&) const = default;
};

}

namespace qm {

/// Reads the school's grades text: one grade a line, a flag character ("1" on), the name, "="
/// and the values. Records that are off and empty are dropped from the end.
std::vector<page::Grade> ParseKeyValueLines(std::string_view text);

/// Field `n` (from 0) of a comma list, trimmed of white space; empty when there are fewer.
std::string CommaField(std::string_view text, int n);

}

namespace qm::layout {

/// The choices of a grade: its values cut at commas, each trimmed (empty ones kept); none for
/// a '$' pattern or blank values.
std::vector<std::string> ChoiceList(const page::Grade& grade);

/// What a stored value prints as: the pattern with the value in place of its first '$', or
/// the choice the value numbers (from 0); empty for a blank value or no such choice.
std::string ChoiceText(const page::Grade& grade, std::string_view value);

/// The positions of the grades a Grades item shows: those its comma list names (in its order,
/// repeats kept, positions that aren't grades of the school left out), or, for an empty list,
/// every grade that is on and has values.
std::vector<int> ChoiceIndices(const std::vector<page::Grade>& grades, std::string_view list);

}
