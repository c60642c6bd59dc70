#pragma once
// Choosing what a pronoun tag shows for one pupil: the pupil's name at the first mention in a
// paragraph and the pronoun after it ("[He/She]"), always the pronoun ("[=He/She]") or always
// the name ("[*He/She]"), with they-forms for pupils who are "they"; and telling whether a
// typed word is a gendered word or the pupil's name. Pure logic: no ImGui, no qm::App.
//
// Every table here is a constant array, so the functions may run on the UI thread and on the
// output worker at once.

#include "school/class_data.h"

#include <string>
#include <string_view>

namespace qm::markup {

/// The pronoun kind of a pupil: 0 he, 1 she, 2 they; 2 without a pupil.
[[nodiscard]] int PronounKind(const Pupil* pupil);

/// The name that pronoun tags show: the known-as name, or the forename when there is none;
/// empty without a pupil.
[[nodiscard]] std::string ChoiceName(const Pupil* pupil);

/// True for the pairs the program writes itself ("he/she", "his/her", "his/hers", "him/her",
/// "himself/herself", "boy/girl"), whatever their case and the blanks around them.
[[nodiscard]] bool IsKnownPair(std::string_view pair);

/// The name form of a pair: the possessive for "his/her" and "his/hers" ("Kit's", "Jess'"),
/// the name itself for the other known pairs. A pair the program doesn't know stands for no
/// name, so it gives its own text as written; an empty name gives empty text.
[[nodiscard]] std::string NameForm(std::string_view pair, std::string_view name);

/// The alternative of a pair for a pronoun kind: the kind's part of the text split at every
/// "/" (part 1 for kind 0, 2 for kind 1, 3 for kind 2), exactly as written; when that part is
/// empty or missing, the pair's they-form (see TheyForm).
[[nodiscard]] std::string Alternative(std::string_view pair, int kind);

/// The they-form of a pair for kind 2 ("He/She" gives "They", "he/she" and "HE/SHE" "they",
/// "boy/girl" "child"); empty text for every other kind. The blanks around a pair are kept
/// around its they-form; a pair the program doesn't know gives its own text as written.
[[nodiscard]] std::string TheyForm(std::string_view pair, int kind);

/// The text a choice tag shows, from the tag's text as written (between the brackets, prefix
/// included), the pupil (or none) and the count of pupil words earlier in the paragraph. The
/// caller adds it as a pupil word and counts one more mention, whatever it is.
[[nodiscard]] std::string ChoiceText(std::string_view tag, const Pupil* pupil, int mentions);

/// True when the word, without the punctuation around it, is a gendered word ("he", "his",
/// "him", "himself", "boy", "she", "hers", "her", "herself", "girl") or the pupil's name
/// (its known-as name or its forename; never its surname), all without regard to ASCII case.
[[nodiscard]] bool IsNameOrPronoun(std::string_view word, const Pupil* pupil);

}
