#pragma once
// The teacher's favourite statements, kept in the statement-bank text format (a "T" line per
// subject, an "L" line per level, an "S" line per statement, each ended by a CR), and the
// preparing of a statement for the section it goes into. Pure logic: no ImGui, no qm::App.

#include "school/class_data.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::banks {

/// "General", "Excellent", "Good", "Satisfactory", "Paragraphs", "Targets".
const std::vector<std::string>& DefaultHeadings();

/// The subject name under which favourites are filed and found.
std::string NormaliseSubject(std::string_view subject);

/// The first position at or after `start` where `sought` occurs, ignoring ASCII case.
std::optional<size_t> FindNoCase(std::string_view text, std::string_view sought, size_t start);
/// Removes every occurrence of `sought`, ignoring ASCII case, until none is left.
void EraseAllNoCase(std::string& text, std::string_view sought);

/// A subject, level or statement in the form it takes in its line of the favourites text:
/// every run of line breaks, tabs and other control characters becomes one blank, so that no
/// text can end its line early or start a line of a kind of its own.
std::string FavouriteLineText(std::string_view text);
/// The level a favourite is filed under: the level's line text, or "General" (the first of
/// the default headings, as the favourites pane shows a nameless level) when that is blank.
std::string FavouriteLevel(std::string_view level);
/// Why a statement can't be kept under a level, as a lower-case fragment; empty when it can.
/// A blank statement is refused, and so is a level holding "|", which in the file would start
/// the level's tooltip.
std::string FavouriteRefusal(std::string_view level, std::string_view statement);

/// Adds the statement under the subject and level (newest first), making both when missing.
/// The three go in as FavouriteLineText and FavouriteLevel give them; false, with nothing
/// changed, when FavouriteRefusal refuses them.
bool AddFavourite(std::string& favourites, std::string_view subject, std::string_view level, std::string_view statement);
/// Removes the statement kept under the subject and level, matched exactly (after the same
/// forms as AddFavourite's); false when none.
bool RemoveFavourite(std::string& favourites, std::string_view subject, std::string_view level, std::string_view statement);

/// The statement ready to insert: a leading code dropped, "[subject]" filled in, a bulleted
/// line for "*", and the blanks after a closing full stop.
std::string PrepareStatement(std::string_view statement, const SectionSpec& section, bool twoSpaces);

}
