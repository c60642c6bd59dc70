#include "text/word_set.h"

#include "foundation/fnv1a.h"

#include <algorithm>
#include <bit>

namespace qm::spell {

namespace {

constexpr size_t kLeastSlots = 16;

uint64_t HashOf(std::string_view word)
{
    return Fnv1a64(word);
}

uint64_t SlotValue(uint64_t hash, size_t index)
{
    return (hash & 0xFFFFFFFF00000000ull) | uint64_t(index + 1);
}

size_t IndexIn(uint64_t slot)
{
    return size_t(slot & 0xFFFFFFFFull) - 1;
}

}

WordSet::WordSet(std::initializer_list<std::string_view> words)
{
    reserve(words.size());
    for (std::string_view word : words)
        insert(word);
}

size_t WordSet::Find(std::string_view word) const
{
    if (m_slots.empty())
        return kNone;
    const uint64_t hash = HashOf(word);
    const uint64_t tag = hash & 0xFFFFFFFF00000000ull;
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = Home(hash);; slot = (slot + 1) & mask) {
        const uint64_t value = m_slots[slot];
        if (value == 0)
            return kNone;
        if ((value & 0xFFFFFFFF00000000ull) == tag && m_words[IndexIn(value)] == word)
            return IndexIn(value);
    }
}

size_t WordSet::SlotOf(std::string_view word, size_t index) const
{
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = Home(HashOf(word));; slot = (slot + 1) & mask) {
        if (m_slots[slot] != 0 && IndexIn(m_slots[slot]) == index)
            return slot;
    }
}

void WordSet::Place(uint64_t hash, size_t index)
{
    const size_t mask = m_slots.size() - 1;
    size_t slot = Home(hash);
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = SlotValue(hash, index);
}

void WordSet::Grow(size_t slotCount)
{
    m_slots.assign(slotCount, 0);
    m_shift = 64 - unsigned(std::countr_zero(slotCount));
    for (size_t i = 0; i < m_words.size(); ++i)
        Place(HashOf(m_words[i]), i);
}

void WordSet::reserve(size_t count)
{
    // At most half full, so that probes stay short.
    const size_t wanted = std::bit_ceil(std::max(kLeastSlots, count * 2));
    if (wanted > m_slots.size())
        Grow(wanted);
    m_words.reserve(count);
}

bool WordSet::insert(std::string_view word)
{
    if ((m_words.size() + 1) * 2 > m_slots.size())
        Grow(std::max(kLeastSlots, m_slots.size() * 2));
    const uint64_t hash = HashOf(word);
    const uint64_t tag = hash & 0xFFFFFFFF00000000ull;
    const size_t mask = m_slots.size() - 1;
    size_t slot = Home(hash);
    for (; m_slots[slot] != 0; slot = (slot + 1) & mask) {
        const uint64_t value = m_slots[slot];
        if ((value & 0xFFFFFFFF00000000ull) == tag && m_words[IndexIn(value)] == word)
            return false;
    }
    m_slots[slot] = SlotValue(hash, m_words.size());
    m_words.emplace_back(word);
    return true;
}

size_t WordSet::erase(std::string_view word)
{
    const size_t index = Find(word);
    if (index == kNone)
        return 0;
    // The slot empties, and the words probed past it move back so that none is cut off from
    // its home slot (deletion by backward shift).
    const size_t mask = m_slots.size() - 1;
    size_t hole = SlotOf(word, index);
    m_slots[hole] = 0;
    for (size_t next = (hole + 1) & mask; m_slots[next] != 0; next = (next + 1) & mask) {
        const size_t home = Home(HashOf(m_words[IndexIn(m_slots[next])]));
        // The word at `next` may fill the hole when its home doesn't lie in (hole, next].
        const bool homeBetween = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (homeBetween)
            continue;
        m_slots[hole] = m_slots[next];
        m_slots[next] = 0;
        hole = next;
    }
    // The last word takes the place of the one taken away.
    const size_t last = m_words.size() - 1;
    if (index != last) {
        const size_t lastSlot = SlotOf(m_words[last], last);
        m_slots[lastSlot] = SlotValue(m_slots[lastSlot], index);
        m_words[index] = std::move(m_words[last]);
    }
    m_words.pop_back();
    return 1;
}

void WordSet::clear()
{
    m_words.clear();
    m_slots.clear();
    m_shift = 64;
}

bool operator==(const WordSet& a, const WordSet& b)
{
    if (a.size() != b.size())
        return false;
    for (const std::string& word : a) {
        if (!b.contains(word))
            return false;
    }
    return true;
}

}
