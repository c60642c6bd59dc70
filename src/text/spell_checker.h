#pragma once
// The spelling engine: which bytes of a section text form a word, whether a word is known (in
// the dictionary or the teacher's own words), where a text's unknown words are, and which
// known words to suggest for an unknown one. Also the built-in groups of interchangeable words
// ("good", "excellent", "outstanding" ...) that the teacher can swap for one another.
// Pure logic: no ImGui, no qm::App. The word sets are filled by the dictionary loader and the
// own-words functions (dictionaries.h); everything here only reads them.

#include "text/word_set.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qm::spell {

/// FNV-1a over the bytes; transparent, so that a string_view is looked up without a copy.
struct WordHash {
    using is_transparent = void;
    [[nodiscard]] size_t operator()(std::string_view word) const noexcept;
};


/// The characters edits are made of, in the order the edits are made.
inline constexpr std::string_view kSuggestionAlphabet = "abcdefghijklmnopqrstuvwxyz'-";

/// The bytes of the word character that starts at `at` (1 or 2), or 0 when none does. Word
/// characters are the ASCII letters, ' - _ `, and the two-byte letters U+00C0 to U+017F
/// without the multiplication and division signs.
[[nodiscard]] size_t WordCharacterLength(std::string_view text, size_t at);

/// The word at the start of a text: the longest run of word characters from the first byte,
/// without one trailing apostrophe. Empty when the text doesn't begin with a word character.
[[nodiscard]] std::string LeadingWord(std::string_view text);

/// The word with A-Z made a-z; every other byte kept.
[[nodiscard]] std::string LowerAscii(std::string_view word);

/// Whether a word is known: the dictionary or (when given) the own words hold it as written
/// or in its lower-case copy. So "London" accepts only "London", "school" also "SCHOOL".
[[nodiscard]] bool IsKnownWord(std::string_view word, const WordSet& dictionary, const WordSet* ownWords);

/// The unknown words of a section text as half-open byte ranges, in text order. Tags ("[...]")
/// are passed over, an unclosed "[" ends the check, words touching a digit ("3rd", "Y6") are
/// left alone, and trailing hyphens and apostrophes are not part of a word. Empty when the
/// dictionary is.
[[nodiscard]] std::vector<std::pair<size_t, size_t>> FindUnknownWords(std::string_view text,
    const WordSet& dictionary, const WordSet* ownWords);

/// The text cut into characters by the lead-byte rule (qm::Utf8Length).
[[nodiscard]] std::vector<std::string> SplitCharacters(std::string_view text);

/// Every word one edit away, in this order: deletions, swaps of neighbours, replacements and
/// insertions of each alphabet letter at each place. Duplicates are kept: a word of n
/// characters gives 58n + 27 edits.
[[nodiscard]] std::vector<std::string> SingleEdits(std::string_view word);

/// The cost of reading `typed` as `candidate` (lower is likelier): -0.5 for a letter typed
/// twice (one of two equal neighbours too many), 0 for a missing letter or two neighbours
/// swapped, 0.5 for one vowel for another, 1.5 for another letter too many, else 1.
[[nodiscard]] float EditCost(std::string_view typed, std::string_view candidate);

/// What one Suggest call did, for tests and the benchmark.
struct SuggestStats {
    size_t editsTried = 0;   // edits of the search, both passes together: those made and looked up, and
                             // the double edits passed over unmade as no known word begins like them
    bool secondPass = false; // the double edits were searched
    bool capped = false;     // the double edits stopped at kMaxDoubleEdits
};

/// The most double edits one Suggest call searches, made or passed over. A right-click runs
/// Suggest on the UI thread, and the double edits of an n-letter word number about
/// (58n + 27)^2: 5.5 million for a 40-letter one. Words of up to about eight letters are
/// searched whole under this cap.
inline constexpr size_t kMaxDoubleEdits = 250000;

/// Up to `maximumCount` known words for `word`, best first. No suggestions for an empty word
/// or one with no a-z in it ("HELLO", "123"). One edit away is searched first; two edits only
/// when that found fewer than `maximumCount`, and only until 4 x `maximumCount` are found or
/// kMaxDoubleEdits have been searched. Double edits that no known word begins like (the word
/// sets' prefix tables tell) are counted but not made, so the search finds what looking each
/// one up would, in the same order, stopping at the same edit. A word that began with a capital gets capitalised
/// suggestions. `maximumDoubleEdits` lowers the cap for a caller that must be quicker still.
[[nodiscard]] std::vector<std::string> Suggest(std::string_view word, const WordSet& dictionary,
    const WordSet* ownWords, size_t maximumCount, SuggestStats* stats = nullptr,
    size_t maximumDoubleEdits = kMaxDoubleEdits);

}

namespace qm {

/// The table of interchangeable words: the built-in groups, and the group of each word.
class WordAlternatives {
public:
    /// Builds the table from the built-in groups.
    WordAlternatives();

    /// The group (every word of it, the word itself included) that lists the word exactly, or
    /// null. "good" finds the first group; "Good" finds nothing.
    [[nodiscard]] const std::vector<std::string>* Find(std::string_view word) const;

    [[nodiscard]] const std::vector<std::vector<std::string>>& Groups() const { return groups; }

private:
    std::vector<std::vector<std::string>> groups;
    std::unordered_map<std::string, size_t, spell::WordHash, std::equal_to<>> index; // word to its first group
};

}
