#pragma once
// A set of words (UTF-8 byte strings) for the spelling engine: the dictionary and the teacher's
// own words. Pure logic: no ImGui, no qm::App.
//
// The words' bytes lie one after another in one block, each after a byte that gives its length,
// and a table of open addressing (linear probing, at most half full) holds each one's place in
// the block and 32 bits of its hash. A dictionary of a hundred thousand words goes in at
// start-up with one probe of a table of 2 MB a word and no allocation of its own, where a
// node-based set allocated a node a word and touched two or three places of memory that no
// cache held. A vector of strings, one a word, took 3.3 MB more than the block's 1 MB for the
// built-in list, fresh pages that the start-up's other threads waited on in the kernel. A word
// taken away stays in the block, marked, until half the block is such words; then the block
// is made again without them. Membership is exact: case matters.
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
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::spell {

class WordSet {
public:
    /// Goes over the words in the block, passing over those taken away.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = std::string_view;

        const_iterator() = default;
        [[nodiscard]] std::string_view operator*() const { return WordAt(m_at).word; }
        const_iterator& operator++()
        {
            m_at = WordAt(m_at).next;
            SkipTakenAway();
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_at == b.m_at; }

    private:
        friend class WordSet;
        const_iterator(const char* at, const char* end)
            : m_at(at), m_end(end)
        {
            SkipTakenAway();
        }
        void SkipTakenAway()
        {
            while (m_at != m_end && IsTakenAway(m_at))
                m_at = WordAt(m_at).next;
        }
        const char* m_at = nullptr;
        const char* m_end = nullptr;
    };
    using value_type = std::string_view;
    using iterator = const_iterator;

    WordSet() = default;
    WordSet(std::initializer_list<std::string_view> words);

    /// Adds the word; false when it was there already (or, never for a word list, when the
    /// block would pass 4 GiB).
    bool insert(std::string_view word);
    bool emplace(std::string_view word) { return insert(word); }
    /// Adds the words in turn, as insert() each would. A long list goes in several times
    /// quicker: the table slots of a few words are asked of memory together rather than each
    /// waited for in turn.
    void insert(std::span<const std::string_view> words);
    /// Takes the word away: 1 when it was there, else 0.
    size_t erase(std::string_view word);
    [[nodiscard]] bool contains(std::string_view word) const { return Find(word) != kNone; }
    [[nodiscard]] size_t count(std::string_view word) const { return contains(word) ? 1 : 0; }

    [[nodiscard]] size_t size() const { return m_count; }
    [[nodiscard]] bool empty() const { return m_count == 0; }
    void clear();
    /// Makes room for `count` words in all, so that they go in without the table growing.
    void reserve(size_t count);
    /// Makes room for `bytes` more bytes of words (and a byte more a word), so that a long list
    /// goes in without the block being moved as it grows.
    void ReserveText(size_t bytes);

    /// The words, in no particular order (the order changes as words are taken away). Views
    /// into the set, good until it next changes.
    [[nodiscard]] const_iterator begin() const { return { m_bytes.data(), m_bytes.data() + m_bytes.size() }; }
    [[nodiscard]] const_iterator end() const
    {
        const char* last = m_bytes.data() + m_bytes.size();
        return { last, last };
    }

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
    // A word's length byte: the length up to kLongWord - 1, else kLongWord and the length in
    // the four bytes after it; kTakenAway is set once the word has been taken away.
    static constexpr unsigned char kLongWord = 0x7F;
    static constexpr unsigned char kTakenAway = 0x80;
    struct Entry {
        std::string_view word;
        const char* next; // the next word's length byte
    };
    [[nodiscard]] static Entry WordAt(const char* at);
    [[nodiscard]] static bool IsTakenAway(const char* at) { return (static_cast<unsigned char>(*at) & kTakenAway) != 0; }
    [[nodiscard]] std::string_view WordAt(size_t offset) const { return WordAt(m_bytes.data() + offset).word; }

    static constexpr size_t kNone = SIZE_MAX;
    // The table slot where a hash's probing starts.
    [[nodiscard]] size_t Home(uint64_t hash) const { return size_t((hash * 0x9E3779B97F4A7C15ull) >> m_shift); }
    // The offset in m_bytes of the word's length byte, or kNone.
    [[nodiscard]] size_t Find(std::string_view word) const;
    // The slot that holds the offset `offset`.
    [[nodiscard]] size_t SlotOf(std::string_view word, size_t offset) const;
    bool InsertHashed(std::string_view word, uint64_t hash);
    void Place(uint64_t hash, size_t offset);
    void Grow(size_t slotCount);
    // Makes the block again without the words taken away, and the table with it.
    void Compact();
    // Puts the word's prefixes into m_prefixes; false (with some of them put) when it would
    // become more than half full.
    bool PutPrefixes(std::string_view word) const;
    // Puts the prefixes of a word just added to the block, making the table again larger when
    // they don't fit.
    void AddPrefixes(std::string_view word);
    // Makes m_prefixes again from the words, with `slotCount` slots or more if they need them.
    void RebuildPrefixes(size_t slotCount) const;
    void ForgetLastWord() const;

    std::string m_bytes;      // each word's length byte and bytes, one after another
    size_t m_count = 0;       // the words in the block not taken away
    size_t m_takenAway = 0;   // bytes of the block that words taken away still hold
    // 0 for an empty slot, else the upper 32 bits of the word's hash above its offset + 1.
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
