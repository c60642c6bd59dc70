#pragma once
// A set of words (UTF-8 byte strings) for the spelling engine: the dictionary and the teacher's
// own words. Pure logic: no ImGui, no qm::App.
//
// The words lie one after another in a vector, and a table of open addressing (linear probing,
// at most half full) holds each one's position and 32 bits of its hash. A dictionary of a
// hundred thousand words goes in at start-up with one probe of a table of 2 MB a word and no
// allocation of its own for most of them, where a node-based set allocated a node a word and
// touched two or three places of memory that no cache held. Membership is exact: case matters.
//
// A second table of the same kind holds every byte prefix of the words (the empty one too),
// keyed by the prefix's FNV-1a hash, with the letters a-z ' - that follow it in some word. It
// lets the suggestion search pass over edits no word can begin like, without making them.
// Only the suggestions ask it, so it is made by the first MayBeginWords, from the words then
// held, and kept up to date as words come and go after that: a start that loads a dictionary
// and never suggests (most starts) doesn't make it. For the built-in word list it was more
// than half of the loading's time (a release build: 22 ms, now 7 to 10, the first suggestions
// then taking about 16 ms more than later ones) and 4 MB.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qm::spell {

class WordSet {
public:
    using value_type = std::string;
    using const_iterator = std::vector<std::string>::const_iterator;
    using iterator = const_iterator;

    WordSet() = default;
    WordSet(std::initializer_list<std::string_view> words);

    /// Adds the word; false when it was there already.
    bool insert(std::string_view word);
    bool emplace(std::string_view word) { return insert(word); }
    /// Takes the word away: 1 when it was there, else 0.
    size_t erase(std::string_view word);
    [[nodiscard]] bool contains(std::string_view word) const { return Find(word) != kNone; }
    [[nodiscard]] size_t count(std::string_view word) const { return contains(word) ? 1 : 0; }

    [[nodiscard]] size_t size() const { return m_words.size(); }
    [[nodiscard]] bool empty() const { return m_words.empty(); }
    void clear();
    /// Makes room for `count` words in all, so that they go in without the table growing.
    void reserve(size_t count);

    /// The words, in no particular order (the order changes as words are taken away).
    [[nodiscard]] const_iterator begin() const { return m_words.begin(); }
    [[nodiscard]] const_iterator end() const { return m_words.end(); }

    /// The bit of a letter among the letters a prefix is followed by: a-z are bits 0 to 25,
    /// ' is 26 and - is 27; every other byte has none (0).
    [[nodiscard]] static constexpr uint32_t LetterBit(char c)
    {
        if (c >= 'a' && c <= 'z')
            return uint32_t(1) << (c - 'a');
        if (c == '\'')
            return uint32_t(1) << 26;
        if (c == '-')
            return uint32_t(1) << 27;
        return 0;
    }

    /// Whether some word may begin with the bytes whose FNV-1a hash (foundation/fnv1a.h) is
    /// `prefixHash`; false only when no word does. When true, `following` gets the LetterBit of
    /// each letter that comes next in some word beginning so. Both may say more than there is
    /// (prefixes that share a slot's tag share its letters, and the prefixes of words taken
    /// away stay for a while), never less. The first call makes the prefix table, so although
    /// it is const, it is for one thread at a time, as changes are (the suggestions, on the UI
    /// thread); `contains` may meanwhile run on another, as it reads nothing the table holds.
    [[nodiscard]] bool MayBeginWords(uint64_t prefixHash, uint32_t& following) const;

    /// The same words, whatever their order.
    friend bool operator==(const WordSet& a, const WordSet& b);

private:
    static constexpr size_t kNone = SIZE_MAX;
    // The table slot where a hash's probing starts.
    [[nodiscard]] size_t Home(uint64_t hash) const { return size_t((hash * 0x9E3779B97F4A7C15ull) >> m_shift); }
    // The position of the word in m_words, or kNone.
    [[nodiscard]] size_t Find(std::string_view word) const;
    // The slot that holds the position `index`.
    [[nodiscard]] size_t SlotOf(std::string_view word, size_t index) const;
    void Place(uint64_t hash, size_t index);
    void Grow(size_t slotCount);
    // Puts the word's prefixes into m_prefixes; false (with some of them put) when it would
    // become more than half full.
    bool PutPrefixes(std::string_view word) const;
    // Puts the prefixes of a word just added to m_words, making the table again larger when
    // they don't fit.
    void AddPrefixes(std::string_view word);
    // Makes m_prefixes again from the words, with `slotCount` slots or more if they need them.
    void RebuildPrefixes(size_t slotCount) const;
    void ForgetLastWord() const;

    std::vector<std::string> m_words;
    // 0 for an empty slot, else the upper 32 bits of the word's hash above its position + 1.
    std::vector<uint64_t> m_slots;
    unsigned m_shift = 64; // 64 - log2(slot count)
    // The prefix table, made by the first MayBeginWords (hence mutable). 0 for an empty slot,
    // else the upper 32 bits of a prefix's hash above kPrefixUsed and the LetterBits of the
    // letters that follow it.
    mutable bool m_prefixesMade = false;
    mutable std::vector<uint64_t> m_prefixes;
    mutable unsigned m_prefixShift = 64;
    mutable size_t m_prefixCount = 0;
    mutable size_t m_erasedSincePrefixes = 0; // words taken away since m_prefixes was last made
    // The word whose prefixes were put last, and the hashes of its prefixes (none when the
    // table has been made again since).
    mutable std::string m_lastWord;
    mutable std::vector<uint64_t> m_lastHashes;
};

}
