#pragma once
// Where an AI's new text goes in a section's text: added to the end, or put in at a caret after the
// sentence the caret is in, with one sentence separator on each side. Pure logic: no ImGui, no
// qm::App.

#include <string>
#include <string_view>

namespace qm::ai {

/// True for a text made only of blanks and line feeds (other white space counts as text).
[[nodiscard]] bool IsBlankText(std::string_view text);

/// The separator between sentences: two blanks with `twoSpaces`, else one.
[[nodiscard]] std::string_view SentenceSeparator(bool twoSpaces);

/// `text` without its trailing blanks, then the separator unless that is empty or ends with a line
/// feed, then `addition`.
[[nodiscard]] std::string AddedToEnd(std::string_view text, std::string_view addition, std::string_view separator);

/// `addition` put in at byte `caret` (at most the text's length): a caret inside a word moves to
/// just after the end of its sentence ('.', '!' or '?'), or to the next line feed (which stays
/// after it), or to the end; then back over blanks before it. The separator goes between the text
/// before and the addition unless that text is empty or ends with a line feed, and between the
/// addition and the rest (its leading blanks dropped) unless that is empty or begins with one.
[[nodiscard]] std::string InsertedAtCaret(
    std::string_view text, size_t caret, std::string_view addition, std::string_view separator);

} // namespace qm::ai
