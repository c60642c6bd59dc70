#include "text/word_set.h"

#include "foundation/fnv1a.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qm::spell {

namespace {

constexpr size_t kLeastSlots = 16;
constexpr uint64_t kTagBits = 0xFFFFFFFF00000000ull;
constexpr uint64_t kPrefixUsed = uint64_t(1) << 31;
constexpr uint64_t kLetterBits = (uint64_t(1) << 28) - 1;
// A large word list has about 2.3 distinct prefixes a word (Debian's British English list:
// 236,161 for 103,494 words): room for 2.5 at most half full makes the prefix table of such a
// list in one go, and keeps it from being made twice while more words go in.
constexpr size_t kPrefixSlotsPerWord = 5;

uint64_t HashOf(std::string_view word)
{
    return Fnv1a64(word);
}

// The block's offsets fit the lower 32 bits of a slot.
constexpr size_t kMaxBlockBytes = 0xFFFFFFFEull;
// Words in a group whose slots are asked of memory together by the list's insert.
constexpr size_t kInsertGroup = 16;

uint64_t SlotValue(uint64_t hash, size_t offset)
{
    return (hash & 0xFFFFFFFF00000000ull) | uint64_t(offset + 1);
}

size_t OffsetIn(uint64_t slot)
{
    return size_t(slot & 0xFFFFFFFFull) - 1;
}

size_t PrefixHome(uint64_t hash, unsigned shift)
{
    return size_t((hash * 0x9E3779B97F4A7C15ull) >> shift);
}

}

bool WordSet::MayBeginWords(uint64_t prefixHash, uint32_t& following) const
{
    following = 0;
    if (!m_prefixesMade)
        RebuildPrefixes(m_count * kPrefixSlotsPerWord);
    const uint64_t tag = prefixHash & kTagBits;
    const size_t mask = m_prefixes.size() - 1;
    for (size_t slot = PrefixHome(prefixHash, m_prefixShift);; slot = (slot + 1) & mask) {
        const uint64_t value = m_prefixes[slot];
        if (value == 0)
            return false;
        if ((value & kTagBits) == tag) {
            following = uint32_t(value & kLetterBits);
            return true;
        }
    }
}

bool WordSet::PutPrefixes(std::string_view word) const
{
    const size_t mask = m_prefixes.size() - 1;
    // A list in order shares leading bytes with the word before it, and their prefixes are in
    // the table already: only the one they end at gains a letter.
    size_t start = 0;
    if (!m_lastHashes.empty()) {
        while (start < word.size() && start < m_lastWord.size() && word[start] == m_lastWord[start])
            ++start;
    } else {
        m_lastHashes.push_back(kFnv1a64Start);
    }
    m_lastWord.assign(word);
    m_lastHashes.resize(word.size() + 1);
    // The hashes first, each prefix's home slot asked of memory as soon as it is known: the
    // slots lie far apart, and waiting for each in turn took most of a list's loading.
    for (size_t i = start; i < word.size(); ++i) {
        m_lastHashes[i + 1] = Fnv1a64(word.substr(i, 1), m_lastHashes[i]);
        __builtin_prefetch(&m_prefixes[PrefixHome(m_lastHashes[i + 1], m_prefixShift)]);
    }
    for (size_t i = start;; ++i) {
        const uint64_t hash = m_lastHashes[i];
        const uint64_t tag = hash & kTagBits;
        size_t slot = PrefixHome(hash, m_prefixShift);
        while (m_prefixes[slot] != 0 && (m_prefixes[slot] & kTagBits) != tag)
            slot = (slot + 1) & mask;
        if (m_prefixes[slot] == 0) {
            // At most half full, so that the probes of prefixes no word has stay short.
            if ((m_prefixCount + 1) * 2 > m_prefixes.size()) {
                ForgetLastWord();
                return false;
            }
            m_prefixes[slot] = tag | kPrefixUsed;
            ++m_prefixCount;
        }
        if (i == word.size())
            return true;
        m_prefixes[slot] |= LetterBit(word[i]);
    }
}

void WordSet::AddPrefixes(std::string_view word)
{
    // A table not made yet is made from all the words when it is first asked.
    if (!m_prefixesMade)
        return;
    if (!PutPrefixes(word))
        RebuildPrefixes(m_prefixes.size() * 2);
}

void WordSet::RebuildPrefixes(size_t slotCount) const
{
    m_prefixesMade = true;
    slotCount = std::bit_ceil(std::max(kLeastSlots, slotCount));
    for (;; slotCount *= 2) {
        m_prefixes.assign(slotCount, 0);
        m_prefixShift = 64 - unsigned(std::countr_zero(slotCount));
        m_prefixCount = 0;
        m_erasedSincePrefixes = 0;
        ForgetLastWord();
        bool fits = true;
        for (auto it = begin(); it != end() && fits; ++it)
            fits = PutPrefixes(*it);
        if (fits)
            return;
    }
}

WordSet::Entry WordSet::WordAt(const char* at)
{
    const unsigned char head = static_cast<unsigned char>(*at) & ~kTakenAway;
    if (head != kLongWord)
        return { std::string_view(at + 1, head), at + 1 + head };
    uint32_t length = 0;
    std::memcpy(&length, at + 1, sizeof length);
    return { std::string_view(at + 5, length), at + 5 + length };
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
        if ((value & 0xFFFFFFFF00000000ull) == tag && WordAt(OffsetIn(value)) == word)
            return OffsetIn(value);
    }
}

size_t WordSet::SlotOf(std::string_view word, size_t offset) const
{
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = Home(HashOf(word));; slot = (slot + 1) & mask) {
        if (m_slots[slot] != 0 && OffsetIn(m_slots[slot]) == offset)
            return slot;
    }
}

void WordSet::Place(uint64_t hash, size_t offset)
{
    const size_t mask = m_slots.size() - 1;
    size_t slot = Home(hash);
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = SlotValue(hash, offset);
}

void WordSet::Grow(size_t slotCount)
{
    m_slots.assign(slotCount, 0);
    m_shift = 64 - unsigned(std::countr_zero(slotCount));
    const char* const block = m_bytes.data();
    for (const char* at = block, *last = block + m_bytes.size(); at != last;) {
        const Entry entry = WordAt(at);
        if (!IsTakenAway(at))
            Place(HashOf(entry.word), size_t(at - block));
        at = entry.next;
    }
}

void WordSet::reserve(size_t count)
{
    // At most half full, so that probes stay short.
    const size_t wanted = std::bit_ceil(std::max(kLeastSlots, count * 2));
    if (wanted > m_slots.size())
        Grow(wanted);
    // A table not made yet is made at its size for all the words when it is first asked.
    const size_t prefixSlots = std::bit_ceil(std::max(kLeastSlots, count * kPrefixSlotsPerWord));
    if (m_prefixesMade && prefixSlots > m_prefixes.size())
        RebuildPrefixes(prefixSlots);
}

void WordSet::ReserveText(size_t bytes)
{
    // Twice the block at least, as its own growth would, so that a few short lists added one
    // after another don't move it each time.
    const size_t wanted = m_bytes.size() + bytes;
    if (wanted > m_bytes.capacity())
        m_bytes.reserve(std::max(wanted, m_bytes.capacity() * 2));
}

bool WordSet::insert(std::string_view word)
{
    return InsertHashed(word, HashOf(word));
}

void WordSet::insert(std::span<const std::string_view> words)
{
    uint64_t hashes[kInsertGroup];
    for (size_t first = 0; first < words.size(); first += kInsertGroup) {
        const size_t count = std::min(kInsertGroup, words.size() - first);
        // A slot asked for now is in the cache by the time its word goes in; should the table
        // grow meanwhile, the words go in all the same.
        for (size_t i = 0; i < count; ++i) {
            hashes[i] = HashOf(words[first + i]);
            if (!m_slots.empty())
                __builtin_prefetch(&m_slots[Home(hashes[i])]);
        }
        for (size_t i = 0; i < count; ++i)
            InsertHashed(words[first + i], hashes[i]);
    }
}

bool WordSet::InsertHashed(std::string_view word, uint64_t hash)
{
    if ((m_count + 1) * 2 > m_slots.size())
        Grow(std::max(kLeastSlots, m_slots.size() * 2));
    const uint64_t tag = hash & 0xFFFFFFFF00000000ull;
    const size_t mask = m_slots.size() - 1;
    size_t slot = Home(hash);
    for (; m_slots[slot] != 0; slot = (slot + 1) & mask) {
        const uint64_t value = m_slots[slot];
        if ((value & 0xFFFFFFFF00000000ull) == tag && WordAt(OffsetIn(value)) == word)
            return false;
    }
    const size_t head = word.size() < kLongWord ? 1 : 5;
    if (m_bytes.size() + head + word.size() > kMaxBlockBytes)
        return false;
    // A word viewed in the block itself (one taken away) would move as the block grows.
    const bool inBlock = !m_bytes.empty() && word.data() >= m_bytes.data() && word.data() < m_bytes.data() + m_bytes.size();
    const std::string copy = inBlock ? std::string(word) : std::string();
    if (inBlock)
        word = copy;
    const size_t offset = m_bytes.size();
    m_slots[slot] = SlotValue(hash, offset);
    if (head == 1) {
        m_bytes += char(word.size());
    } else {
        const uint32_t length = uint32_t(word.size());
        m_bytes += char(kLongWord);
        m_bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    }
    m_bytes += word;
    ++m_count;
    AddPrefixes(word);
    return true;
}

size_t WordSet::erase(std::string_view word)
{
    const size_t offset = Find(word);
    if (offset == kNone)
        return 0;
    // The slot empties, and the words probed past it move back so that none is cut off from
    // its home slot (deletion by backward shift).
    const size_t mask = m_slots.size() - 1;
    size_t hole = SlotOf(word, offset);
    m_slots[hole] = 0;
    for (size_t next = (hole + 1) & mask; m_slots[next] != 0; next = (next + 1) & mask) {
        const size_t home = Home(HashOf(WordAt(OffsetIn(m_slots[next]))));
        // The word at `next` may fill the hole when its home doesn't lie in (hole, next].
        const bool homeBetween = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (homeBetween)
            continue;
        m_slots[hole] = m_slots[next];
        m_slots[next] = 0;
        hole = next;
    }
    // The word stays in the block, marked, until half the block is such words.
    const Entry entry = WordAt(m_bytes.data() + offset);
    m_bytes[offset] = char(static_cast<unsigned char>(m_bytes[offset]) | kTakenAway);
    m_takenAway += size_t(entry.next - (m_bytes.data() + offset));
    --m_count;
    if (m_takenAway * 2 > m_bytes.size())
        Compact();
    // The prefix table keeps the word's prefixes, which only makes a search look further than
    // it need, until as many words have gone as there are left; then it is made again.
    if (m_prefixesMade && ++m_erasedSincePrefixes > m_count)
        RebuildPrefixes(std::max(kLeastSlots, m_count * kPrefixSlotsPerWord));
    return 1;
}

void WordSet::Compact()
{
    std::string kept;
    kept.reserve(m_bytes.size() - m_takenAway);
    for (const char* at = m_bytes.data(), *last = at + m_bytes.size(); at != last;) {
        const char* next = WordAt(at).next;
        if (!IsTakenAway(at))
            kept.append(at, size_t(next - at));
        at = next;
    }
    m_bytes = std::move(kept);
    m_takenAway = 0;
    Grow(m_slots.size());
}

void WordSet::clear()
{
    m_bytes.clear();
    m_count = 0;
    m_takenAway = 0;
    m_slots.clear();
    m_shift = 64;
    m_prefixesMade = false;
    m_prefixes.clear();
    m_prefixShift = 64;
    m_prefixCount = 0;
    m_erasedSincePrefixes = 0;
    ForgetLastWord();
}

void WordSet::ForgetLastWord() const
{
    m_lastWord.clear();
    m_lastHashes.clear();
}

bool operator==(const WordSet& a, const WordSet& b)
{
    if (a.size() != b.size())
        return false;
    for (std::string_view word : a) {
        if (!b.contains(word))
            return false;
    }
    return true;
}

}
