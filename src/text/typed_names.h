#pragma once
// Names and pronouns written as plain words, turned into the choice tags that read right for
// every pupil: the word the teacher has just typed (ShowNames), a whole pasted text
// (ConvertToMarkup), and the rewrites of the editor's pronoun menu. Also the source spans of
// parsed text by which the editor places its cursor over tags. Pure logic: no ImGui, no
// qm::App.

#include "school/class_data.h"
#include "text/markup.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::markup {

/// One unit of a parsed text's source: a whole tag (or line break), or one character of
/// plain text.
struct Span {
    std::uint64_t start = 0; // byte positions in the source, half-open
    std::uint64_t end = 0;
    std::uint8_t fromTag = 0;
};

/// The ten characters that end a word as it is typed: tab, line feed, blank, ! " , . : ; ?
[[nodiscard]] bool EndsTypedWord(char c);

/// A byte that can be part of a typed word: ASCII letters and digits, ' - _ ` and any byte of
/// a non-ASCII character.
[[nodiscard]] bool IsWordByte(unsigned char c);

/// Where the word just typed before `caret` begins: back over the word bytes before it.
[[nodiscard]] size_t TypedWordStart(std::string_view text, size_t caret);

/// True when the texts are equal once A to Z are folded to lower case.
[[nodiscard]] bool EqualsNoCase(std::string_view a, std::string_view b);

/// The text with every curly single quotation mark (U+2018, U+2019) made a straight "'".
[[nodiscard]] std::string StraightenQuotes(std::string_view text);

/// The tag that replaces `word`, the word just typed before `following` (a blank or a mark
/// that ends a word), for `pupil`: the pupil's name or forename, alone or possessive, and the
/// pronouns of the pupil's own kind. `capital` asks for the capitalised form (the word starts
/// the section). Empty text when the word stays as typed.
[[nodiscard]] std::string ShowNames(std::string_view word, char following, const Pupil& pupil, bool capital);

/// The same as ShowNames, under the name the section editor knows it by.
[[nodiscard]] inline std::string ConvertTypedWord(std::string_view word, char following, const Pupil& pupil,
    bool capital)
{
    return ShowNames(word, following, pupil, capital);
}

/// A pasted text with `pupil`'s names and every gendered word or word pair (of any pronoun
/// kind) made tags, its spacing made regular (one blank between words, two after a full
/// stop) and its first letter and final full stop put right; ends in two blanks. Empty text
/// when nothing but a full stop is left.
[[nodiscard]] std::string ConvertToMarkup(std::string_view text, const Pupil& pupil);

/// A whole choice tag, brackets included, rewritten as automatic (kind 0), always the pronoun
/// (1, "[=...]") or always the name (2, "[*...]").
[[nodiscard]] std::string SetPronounKind(std::string_view tag, int kind);

/// The tag with "his/her" and "his/hers" exchanged (case kept), or the text as it is when it
/// holds neither.
[[nodiscard]] std::string PronounAlternatives(std::string_view tag);

/// The source units of parsed runs, in order: one span for each run from a tag and each line
/// break, one for each UTF-8 character of plain text. A tag that makes no run leaves a gap.
[[nodiscard]] std::vector<Span> TagSpans(const std::vector<Run>& runs);

}
