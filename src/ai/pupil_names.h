#pragma once
// Pupils' names kept from AIs: before a text about pupils goes to an AI, every name of every
// pupil of the open class becomes "Pupil " and the pupil's place in the class list (from 1);
// an AI's answer gets the pupil's everyday name back in place of each such number. Matching
// is byte for byte (case-sensitive) on whole words, where a word character is an ASCII letter
// or digit or any byte from 0x80 up. Pure logic: no ImGui, no qm::App. UI thread.
//
// What this rule lets through, by design of the two operations: a name written in another
// case ("ANN", "ann"), a one-letter name, a name run straight into an accented letter
// ("Josée" keeps "Jos"), the names of pupils who aren't in the open class, parents' and
// staff's names, and misspellings. Callers that switch hiding off (mcp_show_names) send
// every name as it is.

#include "school/class_data.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::ai {

/// True for a byte that is part of a word: A-Z, a-z, 0-9 or any byte of 0x80 and up.
[[nodiscard]] bool IsNameWordByte(unsigned char byte);

/// Replaces in `text` every whole-word occurrence of `name` by `replacement`. A name shorter
/// than two bytes is never replaced. An occurrence that isn't a whole word is passed over
/// whole (nothing overlapping it is looked at); after a replacement the search goes on after
/// what was put in.
void ReplaceWholeWords(std::string& text, std::string_view name, std::string_view replacement);

/// The text with each pupil's names replaced by "Pupil " and the pupil's number: first every
/// pupil's full names ("Forename Surname", "Known-as Surname", "Surname, Forename"), then every
/// pupil's single names (forename, known-as name, surname), each pass in list order.
[[nodiscard]] std::string HidePupilNames(const std::vector<Pupil>& pupils, std::string_view text);

/// The text with every whole "Pupil " and number of a pupil in the list (1 to the count,
/// leading zeros allowed) replaced by that pupil's known-as name, or forename when it has none.
[[nodiscard]] std::string RestorePupilNames(const std::vector<Pupil>& pupils, std::string_view text);

}
