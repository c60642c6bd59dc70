#include "text/word_set.h"
#include "foundation/fnv1a.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using namespace qm::spell;

namespace {

void ExpectSameWords(const WordSet& set, const std::unordered_set<std::string>& expected)
{
    ASSERT_EQ(set.size(), expected.size());
    std::vector<std::string> listed(set.begin(), set.end());
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> wanted(expected.begin(), expected.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(listed, wanted);
    for (const std::string& word : expected)
        EXPECT_TRUE(set.contains(word)) << word;
    // Every prefix of every word is one a word may begin with, followed by its next letter.
    for (const std::string& word : expected) {
        uint64_t hash = qm::kFnv1a64Start;
        for (size_t i = 0; i <= word.size(); ++i) {
            uint32_t following = 0;
            ASSERT_TRUE(set.MayBeginWords(hash, following)) << word << " at " << i;
            if (i == word.size())
                break;
            const uint32_t bit = WordSet::LetterBit(word[i]);
            ASSERT_EQ(following & bit, bit) << word << " at " << i;
            hash = qm::Fnv1a64(word.substr(i, 1), hash);
        }
    }
}

// What MayBeginWords says for the prefix `prefix`: "no", or the letters that follow it.
std::string Following(const WordSet& set, std::string_view prefix)
{
    uint32_t bits = 0;
    if (!set.MayBeginWords(qm::Fnv1a64(prefix), bits))
        return "no";
    std::string letters;
    for (char c : std::string_view("abcdefghijklmnopqrstuvwxyz'-")) {
        if (bits & WordSet::LetterBit(c))
            letters += c;
    }
    return letters;
}

TEST(WordSet, HoldsEachWordOnceWithCaseAndBytesExact)
{
    WordSet set;
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains(""));
    EXPECT_EQ(set.erase("absent"), 0u);
    EXPECT_TRUE(set.insert("teacher"));
    EXPECT_FALSE(set.insert("teacher"));
    EXPECT_TRUE(set.insert("Teacher"));
    EXPECT_TRUE(set.insert("caf\xC3\xA9"));
    EXPECT_TRUE(set.insert(std::string("a\0b", 3)));
    EXPECT_TRUE(set.insert(""));
    EXPECT_EQ(set.size(), 5u);
    EXPECT_TRUE(set.contains(std::string("a\0b", 3)));
    EXPECT_FALSE(set.contains("a"));
    EXPECT_FALSE(set.contains("TEACHER"));
    EXPECT_EQ(set.count("caf\xC3\xA9"), 1u);
    EXPECT_EQ(set.erase("teacher"), 1u);
    EXPECT_EQ(set.erase("teacher"), 0u);
    EXPECT_FALSE(set.contains("teacher"));
    EXPECT_TRUE(set.contains("Teacher"));
    EXPECT_EQ(set, (WordSet { "Teacher", "caf\xC3\xA9", std::string_view("a\0b", 3), "" }));
    EXPECT_NE(set, (WordSet { "Teacher" }));
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains("Teacher"));
    EXPECT_TRUE(set.insert("again"));
    EXPECT_EQ(set, WordSet { "again" });
}

// A word's length goes in one byte up to 126 and in five beyond; every length is held, listed
// and taken away alike, and words taken away leave the others as they were.
TEST(WordSet, HoldsWordsOfEveryLength)
{
    const size_t lengths[] = { 0, 1, 125, 126, 127, 128, 300, 70000 };
    WordSet set;
    std::unordered_set<std::string> expected;
    for (size_t length : lengths) {
        const std::string word(length, char('a' + length % 26));
        EXPECT_TRUE(set.insert(word)) << length;
        expected.insert(word);
    }
    ExpectSameWords(set, expected);
    for (size_t length : { size_t(127), size_t(0), size_t(70000) }) {
        const std::string word(length, char('a' + length % 26));
        EXPECT_EQ(set.erase(word), 1u) << length;
        expected.erase(word);
        ExpectSameWords(set, expected);
    }
    EXPECT_TRUE(set.insert(std::string(127, 'x')));
    expected.insert(std::string(127, 'x'));
    ExpectSameWords(set, expected);
}

// Many words put in at once go in as they would one by one, those already there and those
// given twice once each, also while the table grows.
TEST(WordSet, ManyAtOnceAsOneByOne)
{
    std::vector<std::string> words;
    for (int i = 0; i < 3000; ++i)
        words.push_back("w" + std::to_string(i * 7919 % 1009));
    std::vector<std::string_view> views(words.begin(), words.end());
    WordSet oneByOne { "w5", "other" };
    for (std::string_view word : views)
        oneByOne.insert(word);
    WordSet atOnce { "w5", "other" };
    atOnce.insert(std::span<const std::string_view>(views));
    EXPECT_EQ(atOnce.size(), 1010u);
    EXPECT_EQ(atOnce, oneByOne);
    std::unordered_set<std::string> expected(words.begin(), words.end());
    expected.insert("other");
    ExpectSameWords(atOnce, expected);
}

TEST(WordSet, OrderDoesNotMatterToEquality)
{
    EXPECT_EQ((WordSet { "one", "two", "three" }), (WordSet { "three", "one", "two", "one" }));
    EXPECT_NE((WordSet { "one", "two" }), (WordSet { "one", "three" }));
    EXPECT_EQ(WordSet {}, WordSet {});
}

// Random inserts and erases, with the table growing and words moving back past erased slots,
// against the standard library's set.
TEST(WordSet, AgreesWithAStandardSetThroughRandomChanges)
{
    std::mt19937 random(qm::test::TestSeed());
    // Few distinct words, so that inserts meet words already there and erases hit.
    auto word = [&random] {
        std::string text;
        const int length = std::uniform_int_distribution<int>(0, 6)(random);
        for (int i = 0; i < length; ++i)
            text += char('a' + std::uniform_int_distribution<int>(0, 3)(random));
        return text;
    };
    WordSet set;
    std::unordered_set<std::string> expected;
    for (int step = 0; step < 40000; ++step) {
        const std::string w = word();
        switch (std::uniform_int_distribution<int>(0, 2)(random)) {
        case 0:
            ASSERT_EQ(set.insert(w), expected.insert(w).second) << w;
            break;
        case 1:
            ASSERT_EQ(set.erase(w), expected.erase(w)) << w;
            break;
        default:
            ASSERT_EQ(set.contains(w), expected.count(w) == 1) << w;
        }
        if (step % 5000 == 0)
            ExpectSameWords(set, expected);
    }
    ExpectSameWords(set, expected);
    // Taken away one by one, down to nothing.
    std::vector<std::string> words(expected.begin(), expected.end());
    std::shuffle(words.begin(), words.end(), random);
    for (const std::string& w : words) {
        ASSERT_EQ(set.erase(w), 1u);
        expected.erase(w);
        ASSERT_FALSE(set.contains(w));
    }
    EXPECT_TRUE(set.empty());
}

TEST(WordSet, KnowsThePrefixesOfItsWordsAndTheLettersAfterThem)
{
    WordSet set { "teach", "teacher", "team", "Tea", "caf\xC3\xA9", "x-ray", "o'clock" };
    const struct {
        std::string_view prefix, following;
    } cases[] = {
        { "", "cotx" },        // capitals and other bytes aren't letters of the table
        { "tea", "cm" },
        { "teach", "e" },
        { "teacher", "" },     // a whole word, nothing after it
        { "T", "e" },
        { "caf", "" },         // followed by a two-byte letter
        { "caf\xC3", "" },
        { "x", "-" },
        { "o", "'" },
        { "teb", "no" },
        { "teachers", "no" },
        { "Team", "no" },
        { "c\xC3", "no" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Following(set, c.prefix), c.following) << c.prefix;
    EXPECT_EQ(Following(WordSet {}, ""), "no");

    // Taken-away words may leave their prefixes for a while; once most words have gone the
    // table holds only those left.
    for (std::string_view word : { "teach", "teacher", "team", "Tea", "x-ray", "o'clock" })
        EXPECT_EQ(set.erase(word), 1u);
    EXPECT_EQ(Following(set, ""), "c");
    EXPECT_EQ(Following(set, "tea"), "no");
    EXPECT_EQ(Following(set, "caf"), "");
    set.clear();
    EXPECT_EQ(Following(set, ""), "no");
    EXPECT_TRUE(set.insert("ab"));
    EXPECT_EQ(Following(set, "a"), "b");
}

TEST(WordSet, ReservedRoomKeepsEveryWord)
{
    WordSet set;
    set.reserve(1000);
    std::unordered_set<std::string> expected;
    for (int i = 0; i < 5000; ++i) {
        const std::string w = "w" + std::to_string(i * 7919 % 10007);
        set.insert(w);
        expected.insert(w);
    }
    ExpectSameWords(set, expected);
    WordSet copy = set;
    EXPECT_EQ(copy, set);
    WordSet moved = std::move(copy);
    EXPECT_EQ(moved, set);
}

}
