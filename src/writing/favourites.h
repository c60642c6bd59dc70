#pragma once
// Where the teacher's favourite statements are kept and how a save meets changes made
// elsewhere: the favourites file's name for a login, the merge of this computer's changes into
// the favourites as they now stand in their place, and a statement added to the BatchScribe
// text. Loading and saving themselves are App::SaveFavourites and LoadFavourites
// (writing/favourites.cpp).

#include <string>
#include <string_view>

namespace qm {

class App;

/// The name of the favourites file of `login` in the Settings folder's "favourites" folder:
/// the login (or "demo" when it is empty) with every byte outside a-z, 0-9, ".", "_" and "-"
/// written as "%" and two upper-case hex digits, then ".txt"; a very long one is cut and
/// ends in part of its SHA-256. Empty for the logins "." and "..", which name no file.
[[nodiscard]] std::string FavouritesFileName(std::string_view login);

/// The favourites text to store when this computer changed `base` (the text as last read
/// from or written to its place) into `mine`, and the place now holds `theirs`: the
/// statements added here since `base` are added to `theirs` where it lacks them and those
/// removed here are removed from it, so that changes made on another computer meanwhile are
/// kept. Statements are matched by subject and heading (ASCII case ignored) and by their
/// text. When nothing changed here, `theirs` as it is.
[[nodiscard]] std::string MergeFavourites(std::string_view base, std::string_view mine, std::string_view theirs);

/// Adds a statement to the end of the BatchScribe text: after one blank, or two with
/// `twoSpaces`, unless the text is empty or already ends in a blank or line break.
void AppendToBatchScribeText(std::string& text, std::string_view statement, bool twoSpaces);

/// Fills the favourites text of the teacher who has just signed in: from their record on the
/// school server, else from their favourites file (a missing or unreadable file gives none).
void LoadFavourites(App& app);

}
