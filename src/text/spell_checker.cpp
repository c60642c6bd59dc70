// The spelling engine and the word alternatives.
//
//   Suggest(word)
//   | LowerAscii                    the typed word t
//   | ForEachSingleEdit(t)          first pass: every known edit, costed by EditCost
//   | ForEachSingleEdit(t)          second pass (fewer than m found): for each edit p of t,
//   |   ForEachPossibleEdit(p)        every known edit q of p, at cost(t,p) + 3 + cost(p,q);
//   |                                 stops at 4m candidates or kMaxDoubleEdits edits
//   | sort                          cost, then leading bytes shared with t, then byte order
//
// Edits are made into one reused buffer and looked up by view, so a pass allocates only for
// the candidates it keeps. The second pass makes only the edits of p that a known word could
// begin like (the word sets' prefix tables tell), and counts the others as it passes over
// them, so that it finds what the whole search would, in the same order, and stops where it
// would.

#include "text/spell_checker.h"

#include "foundation/fnv1a.h"
#include "foundation/text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace qm::spell {

namespace {

bool IsAsciiLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsVowel(unsigned char c)
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

bool Holds(const WordSet& set, std::string_view word)
{
    return set.contains(word);
}

bool HoldsEither(std::string_view word, const WordSet& dictionary, const WordSet* ownWords)
{
    return Holds(dictionary, word) || (ownWords && Holds(*ownWords, word));
}

// The word's characters as views into it.
std::vector<std::string_view> Characters(std::string_view word)
{
    std::vector<std::string_view> out;
    for (size_t at = 0; at < word.size();) {
        size_t length = Utf8Length(word, at);
        out.push_back(word.substr(at, length));
        at += length;
    }
    return out;
}

// Calls `visit` with each single edit of the word, in SingleEdits' order, until it returns
// false. The edit passed is only valid during the call.
template <typename Visit>
bool ForEachSingleEdit(std::string_view word, Visit&& visit)
{
    const std::vector<std::string_view> chars = Characters(word);
    const size_t n = chars.size();
    std::string edit;
    edit.reserve(word.size() + 4);
    auto append = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            edit.append(chars[i]);
    };

    // Deletions.
    for (size_t i = 0; i < n; ++i) {
        edit.clear();
        append(0, i);
        append(i + 1, n);
        if (!visit(edit))
            return false;
    }
    // Swaps of neighbours.
    for (size_t i = 0; i + 1 < n; ++i) {
        edit.clear();
        append(0, i);
        edit.append(chars[i + 1]);
        edit.append(chars[i]);
        append(i + 2, n);
        if (!visit(edit))
            return false;
    }
    // Replacements.
    for (size_t i = 0; i < n; ++i) {
        for (char letter : kSuggestionAlphabet) {
            edit.clear();
            append(0, i);
            edit += letter;
            append(i + 1, n);
            if (!visit(edit))
                return false;
        }
    }
    // Insertions, the last place being the end of the word.
    for (size_t i = 0; i <= n; ++i) {
        for (char letter : kSuggestionAlphabet) {
            edit.clear();
            append(0, i);
            edit += letter;
            append(i, n);
            if (!visit(edit))
                return false;
        }
    }
    return true;
}

// The prefix tables' letters are the letters edits are made of.
constexpr bool EachLetterHasItsOwnBit()
{
    uint32_t seen = 0;
    for (char letter : kSuggestionAlphabet) {
        const uint32_t bit = WordSet::LetterBit(letter);
        if (bit == 0 || (seen & bit) != 0)
            return false;
        seen |= bit;
    }
    return true;
}

// Whether a known word may begin with the bytes whose hash is `prefixHash`, and the letters
// that may come next (WordSet::MayBeginWords over both sets).
bool MayBeginEither(uint64_t prefixHash, const WordSet& dictionary, const WordSet* ownWords, uint32_t& following)
{
    bool may = dictionary.MayBeginWords(prefixHash, following);
    uint32_t own = 0;
    if (ownWords && ownWords->MayBeginWords(prefixHash, own)) {
        may = true;
        following |= own;
    }
    return may;
}

// A walk down the prefixes of an edit, a piece at a time: whether a known word may still
// begin with the bytes walked so far.
class PrefixWalk {
public:
    PrefixWalk(const WordSet& dictionary, const WordSet* ownWords, uint64_t hash, uint32_t following)
        : m_dictionary(dictionary), m_ownWords(ownWords), m_hash(hash), m_following(following)
    {
    }

    // Goes on over `bytes`; false once no known word begins with what has been walked.
    bool Over(std::string_view bytes)
    {
        for (char c : bytes) {
            const uint32_t bit = WordSet::LetterBit(c);
            if (bit != 0 && (m_following & bit) == 0)
                return false;
            m_hash = Fnv1a64(std::string_view(&c, 1), m_hash);
            if (!MayBeginEither(m_hash, m_dictionary, m_ownWords, m_following))
                return false;
        }
        return true;
    }

private:
    const WordSet& m_dictionary;
    const WordSet* m_ownWords;
    uint64_t m_hash;
    uint32_t m_following;
};

// ForEachSingleEdit for the second pass: the same edits in the same order, but only those a
// known word may be are made and passed to `look`; `passOver` gets the number of edits passed
// over since the last call of either (all before the next one made). An edit at character
// place i (a deletion, a swap of i and i + 1, a letter at i replaced or put in before it)
// begins with the first i characters of `word`; when no known word begins with them, no edit
// at place i or after it is a word. Otherwise the rest of the edit is walked down the prefix
// tables, and it is made only when a known word begins with the whole of it. Either callback
// returns false to stop the edits, as this then does.
template <typename Look, typename PassOver>
bool ForEachPossibleEdit(std::string_view word, const WordSet& dictionary, const WordSet* ownWords, Look&& look,
    PassOver&& passOver)
{
    const std::vector<std::string_view> chars = Characters(word);
    const size_t n = chars.size();
    constexpr size_t kLetters = kSuggestionAlphabet.size();
    static_assert(EachLetterHasItsOwnBit());

    // For the places 0 .. reach - 1 that known words begin like: the hash of the first i
    // characters, and the letters that follow them in a known word.
    struct Place {
        uint64_t hash = 0;
        uint32_t following = 0;
    };
    Place small[64];
    std::vector<Place> large;
    Place* places = n < std::size(small) ? small : (large.resize(n + 1), large.data());
    size_t reach = 0;
    uint64_t hash = kFnv1a64Start;
    while (reach <= n && MayBeginEither(hash, dictionary, ownWords, places[reach].following)) {
        places[reach].hash = hash;
        if (reach < n)
            hash = Fnv1a64(chars[reach], hash);
        ++reach;
    }
    // The bytes from character i to the end.
    auto from = [&](size_t i) {
        return i < n ? word.substr(size_t(chars[i].data() - word.data())) : std::string_view();
    };
    auto walk = [&](size_t i) { return PrefixWalk(dictionary, ownWords, places[i].hash, places[i].following); };

    std::string edit;
    edit.reserve(word.size() + 4);
    size_t passed = 0;
    auto append = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            edit.append(chars[i]);
    };
    auto made = [&] {
        if (passed != 0 && !passOver(std::exchange(passed, 0)))
            return false;
        return look(std::as_const(edit));
    };

    // Deletions.
    for (size_t i = 0; i < n; ++i) {
        if (i >= reach) {
            passed += n - i;
            break;
        }
        if (!walk(i).Over(from(i + 1))) {
            ++passed;
            continue;
        }
        edit.clear();
        append(0, i);
        append(i + 1, n);
        if (!made())
            return false;
    }
    // Swaps of neighbours.
    for (size_t i = 0; i + 1 < n; ++i) {
        if (i >= reach) {
            passed += n - 1 - i;
            break;
        }
        PrefixWalk rest = walk(i);
        if (!rest.Over(chars[i + 1]) || !rest.Over(chars[i]) || !rest.Over(from(i + 2))) {
            ++passed;
            continue;
        }
        edit.clear();
        append(0, i);
        edit.append(chars[i + 1]);
        edit.append(chars[i]);
        append(i + 2, n);
        if (!made())
            return false;
    }
    // Replacements.
    for (size_t i = 0; i < n; ++i) {
        if (i >= reach) {
            passed += (n - i) * kLetters;
            break;
        }
        for (char letter : kSuggestionAlphabet) {
            PrefixWalk rest = walk(i);
            if (!rest.Over(std::string_view(&letter, 1)) || !rest.Over(from(i + 1))) {
                ++passed;
                continue;
            }
            edit.clear();
            append(0, i);
            edit += letter;
            append(i + 1, n);
            if (!made())
                return false;
        }
    }
    // Insertions, the last place being the end of the word.
    for (size_t i = 0; i <= n; ++i) {
        if (i >= reach) {
            passed += (n + 1 - i) * kLetters;
            break;
        }
        for (char letter : kSuggestionAlphabet) {
            PrefixWalk rest = walk(i);
            if (!rest.Over(std::string_view(&letter, 1)) || !rest.Over(from(i))) {
                ++passed;
                continue;
            }
            edit.clear();
            append(0, i);
            edit += letter;
            append(i, n);
            if (!made())
                return false;
        }
    }
    return passed == 0 || passOver(passed);
}

size_t SharedLeadingBytes(std::string_view a, std::string_view b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

struct Candidate {
    std::string word;
    float cost = 0;
};

}

size_t WordHash::operator()(std::string_view word) const noexcept
{
    uint64_t hash = 14695981039346656037ull;
    for (char c : word) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
}

size_t WordCharacterLength(std::string_view text, size_t at)
{
    if (at >= text.size())
        return 0;
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (IsAsciiLetter(c) || c == '\'' || c == '-' || c == '_' || c == '`')
        return 1;
    if ((c == 0xC3 || c == 0xC4 || c == 0xC5) && at + 1 < text.size()) {
        const unsigned char next = static_cast<unsigned char>(text[at + 1]);
        if (next < 0x80 || next > 0xBF)
            return 0;
        // The multiplication and division signs sit among the letters.
        if (c == 0xC3 && (next == 0x97 || next == 0xB7))
            return 0;
        return 2;
    }
    return 0;
}

std::string LeadingWord(std::string_view text)
{
    size_t end = 0;
    while (size_t length = WordCharacterLength(text, end))
        end += length;
    if (end > 0 && text[end - 1] == '\'')
        --end;
    return std::string(text.substr(0, end));
}

std::string LowerAscii(std::string_view word)
{
    std::string out(word);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool IsKnownWord(std::string_view word, const WordSet& dictionary, const WordSet* ownWords)
{
    const std::string lower = LowerAscii(word);
    if (Holds(dictionary, word) || Holds(dictionary, lower))
        return true;
    return ownWords && (Holds(*ownWords, word) || Holds(*ownWords, lower));
}

std::vector<std::pair<size_t, size_t>> FindUnknownWords(std::string_view text, const WordSet& dictionary,
    const WordSet* ownWords)
{
    std::vector<std::pair<size_t, size_t>> unknown;
    if (dictionary.empty())
        return unknown;
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // A tag is never checked; one that isn't closed ends the text's check.
        if (c == '[') {
            size_t close = text.find(']', at + 1);
            if (close == std::string_view::npos)
                break;
            at = close + 1;
            continue;
        }
        // An apostrophe doesn't start a word (a closing quote, or 'tis).
        if (c == '\'' || WordCharacterLength(text, at) == 0) {
            at += Utf8Length(text, at);
            continue;
        }
        const size_t start = at;
        while (size_t length = WordCharacterLength(text, at))
            at += length;
        const size_t runEnd = at;
        size_t end = runEnd;
        while (end > start && (text[end - 1] == '-' || text[end - 1] == '\''))
            --end;
        // "3rd", "Y6", "10th": words joined to numbers are left alone.
        const bool digitBefore = start > 0 && IsDigit(static_cast<unsigned char>(text[start - 1]));
        const bool digitAfter = runEnd < text.size() && IsDigit(static_cast<unsigned char>(text[runEnd]));
        if (digitBefore || digitAfter || end == start)
            continue;
        if (!IsKnownWord(text.substr(start, end - start), dictionary, ownWords))
            unknown.emplace_back(start, end);
    }
    return unknown;
}

std::vector<std::string> SplitCharacters(std::string_view text)
{
    std::vector<std::string> out;
    for (std::string_view c : Characters(text))
        out.emplace_back(c);
    return out;
}

std::vector<std::string> SingleEdits(std::string_view word)
{
    std::vector<std::string> edits;
    (void)ForEachSingleEdit(word, [&](const std::string& edit) {
        edits.push_back(edit);
        return true;
    });
    return edits;
}

float EditCost(std::string_view typed, std::string_view candidate)
{
    if (candidate.size() == typed.size() + 1)
        return 0.0f;
    if (candidate.size() + 1 == typed.size()) {
        // A letter typed twice ("helpfull") is the likeliest slip of all: cheaper than a
        // missing letter, or "helpfully" would come before "helpful".
        size_t p = 0;
        while (p < candidate.size() && typed[p] == candidate[p])
            ++p;
        if (p > 0 && typed[p] == typed[p - 1] && typed.substr(p + 1) == candidate.substr(p))
            return -0.5f;
        return 1.5f;
    }
    if (typed.empty())
        return 1.0f;
    const size_t shorter = std::min(typed.size(), candidate.size());
    size_t differences = 0;
    size_t first = 0;
    for (size_t i = 0; i < shorter; ++i) {
        if (typed[i] == candidate[i])
            continue;
        if (differences == 0)
            first = i;
        ++differences;
    }
    if (differences == 2 && first + 1 < typed.size() && first + 1 < candidate.size()
        && typed[first] == candidate[first + 1] && typed[first + 1] == candidate[first])
        return 0.0f;
    if (differences == 1 && IsVowel(static_cast<unsigned char>(typed[first]))
        && IsVowel(static_cast<unsigned char>(candidate[first])))
        return 0.5f;
    return 1.0f;
}

std::vector<std::string> Suggest(std::string_view word, const WordSet& dictionary, const WordSet* ownWords,
    size_t maximumCount, SuggestStats* stats, size_t maximumDoubleEdits)
{
    SuggestStats local;
    SuggestStats& done = stats ? *stats : local;
    done = {};
    if (word.empty() || maximumCount == 0)
        return {};
    const bool capital = word[0] >= 'A' && word[0] <= 'Z';
    if (std::none_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return {};
    const std::string typed = LowerAscii(word);

    std::vector<Candidate> candidates;
    std::unordered_map<std::string, size_t, WordHash, std::equal_to<>> found; // word to its candidate

    // One edit away.
    (void)ForEachSingleEdit(typed, [&](const std::string& edit) {
        ++done.editsTried;
        if (edit.empty() || !HoldsEither(edit, dictionary, ownWords))
            return true;
        const float cost = EditCost(typed, edit);
        if (auto it = found.find(std::string_view(edit)); it != found.end()) {
            candidates[it->second].cost = std::min(candidates[it->second].cost, cost);
            return true;
        }
        found.emplace(edit, candidates.size());
        candidates.push_back({ edit, cost });
        return true;
    });

    // Two edits away, only when one wasn't enough, and bounded so that a right-click on a
    // long unknown word can't hold up the program.
    if (candidates.size() < maximumCount) {
        done.secondPass = true;
        const size_t enough = 4 * maximumCount;
        const size_t cap = std::min(maximumDoubleEdits, kMaxDoubleEdits);
        size_t doubleEdits = 0;
        (void)ForEachSingleEdit(typed, [&](const std::string& first) {
            const float firstCost = EditCost(typed, first) + 3.0f;
            auto look = [&](const std::string& second) {
                if (doubleEdits >= cap) {
                    done.capped = true;
                    return false;
                }
                ++doubleEdits;
                ++done.editsTried;
                // Most edits are no word at all, so the dictionary is asked first.
                if (second.empty() || !HoldsEither(second, dictionary, ownWords) || second == typed
                    || found.count(std::string_view(second)) != 0)
                    return true;
                found.emplace(second, candidates.size());
                candidates.push_back({ second, firstCost + EditCost(first, second) });
                return true;
            };
            // Edits passed over count as the ones looked up do, and the cap falls among them
            // where it would have fallen had they been made.
            auto passOver = [&](size_t count) {
                if (count > cap - doubleEdits) {
                    done.editsTried += cap - doubleEdits;
                    doubleEdits = cap;
                    done.capped = true;
                    return false;
                }
                doubleEdits += count;
                done.editsTried += count;
                return true;
            };
            const bool more = ForEachPossibleEdit(first, dictionary, ownWords, look, passOver);
            return more && candidates.size() < enough;
        });
    }

    std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        if (a.cost != b.cost)
            return a.cost < b.cost;
        const size_t sharedA = SharedLeadingBytes(a.word, typed);
        const size_t sharedB = SharedLeadingBytes(b.word, typed);
        if (sharedA != sharedB)
            return sharedA > sharedB;
        return a.word < b.word;
    });
    std::vector<std::string> out;
    for (size_t i = 0; i < candidates.size() && i < maximumCount; ++i) {
        std::string suggestion = std::move(candidates[i].word);
        if (capital && suggestion[0] >= 'a' && suggestion[0] <= 'z')
            suggestion[0] = static_cast<char>(suggestion[0] - 'a' + 'A');
        out.push_back(std::move(suggestion));
    }
    return out;
}

}

namespace qm {

namespace {

// The built-in groups, in order. "unusual" is spelt right here: a misspelt alternative would
// put a mistake into a report that had none.
constexpr std::string_view kAlternativeGroups[] = {
    "extraordinary|amazing|excellent|exceptional|exemplary|outstanding|satisfactory|okay|reasonable|good|average|"
    "appalling|awful|disappointing|poor|unexceptional|unremarkable|ordinary|unusual",
    "fast|slow|quick",
    "sometimes|often|usually|always|regularly|never|occasionally",
    "analysis|design|annotation|explanation|test",
    "confident|conscientious|quiet|thoughtful|helpful|unhelpful|delightful",
    "add|subtract|multiply|divide",
    "addition|subtraction|multiplication|division",
    "can|cannot",
    "Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday",
    "January|February|March|April|May|June|July|August|September|October|November|December",
    "Winter|Spring|Summer|Autumn|Fall|Easter|Christmas",
    "holiday|break",
    "quarter|half",
    "infrequent|common|uncommon|rare|seldom|unfamiliar",
    "aberrant|abnormal|irregular|unnatural|intermittent|occasional|sporadic",
    "above|below",
    "true|false",
    "Bible|Quran|Torah|Vedas|Tipitaka|Agamas",
};

}

WordAlternatives::WordAlternatives()
{
    for (std::string_view text : kAlternativeGroups) {
        std::vector<std::string> words;
        size_t start = 0;
        while (true) {
            size_t bar = text.find('|', start);
            words.emplace_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
            if (bar == std::string_view::npos)
                break;
            start = bar + 1;
        }
        for (const auto& word : words)
            index.emplace(word, groups.size()); // keeps the first group that lists a word
        groups.push_back(std::move(words));
    }
}

const std::vector<std::string>* WordAlternatives::Find(std::string_view word) const
{
    auto it = index.find(word);
    return it == index.end() ? nullptr : &groups[it->second];
}

}
