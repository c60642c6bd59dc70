#pragma once
// A set of words (UTF-8 byte strings) for the spelling engine: the dictionary and the teacher's
// own words. Pure logic: no ImGui, no qm::App.
//
// The words lie one after another in a vector, and a table of open addressing (linear probing,
// at most half full) holds each one's position and 32 bits of its hash. A dictionary of a
// hundred thousand words goes in at start-up with one probe of a table of 2 MB a word and no
// allocation of its own for most of them, where a node-based set allocated a node a word and
// touched two or three places of memory that no cache held. Membership is exact: case matters.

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

    std::vector<std::string> m_words;
    // 0 for an empty slot, else the upper 32 bits of the word's hash above its position + 1.
    std::vector<uint64_t> m_slots;
    unsigned m_shift = 64; // 64 - log2(slot count)
};

}
