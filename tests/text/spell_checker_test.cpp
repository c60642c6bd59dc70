// The spelling engine over small word sets: words of a text, known words, single edits, their
// cost, suggestions and their bound, and the word alternatives.

#include "text/spell_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qm::spell {
namespace {

std::vector<std::string> UnknownWords(std::string_view text, const WordSet& dictionary, const WordSet* own = nullptr)
{
    std::vector<std::string> words;
    for (const auto& [start, end] : FindUnknownWords(text, dictionary, own))
        words.emplace_back(text.substr(start, end - start));
    return words;
}

TEST(SpellWords, LeadingWord)
{
    struct Case {
        std::string text, word;
    } cases[] = {
        { "pupils' work", "pupils" },
        { "don't.", "don't" },
        { " word", "" },
        { "", "" },
        { "well-known_x`y z", "well-known_x`y" },
        { "caf\xC3\xA9 au", "caf\xC3\xA9" },
        { "2\xC3\x97" "3", "" },         // U+00D7 is a sign, not a letter
        { "a\xC3\xB7" "b", "a" },         // U+00F7 likewise
        { "\xC5\x82\xC3\xB3" "d\xC5\xBA", "\xC5\x82\xC3\xB3" "d\xC5\xBA" }, // Polish letters
        { "x\xC3", "x" },                 // a lead byte cut off at the end
        { "\xC6\x80" "a", "" },           // beyond U+017F
        { "''", "'" },                    // a run of apostrophes loses only its last
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeadingWord(c.text), c.word) << c.text;
}

TEST(SpellWords, CharacterLengthFollowsTheLeadByte)
{
    EXPECT_EQ(SplitCharacters("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
        (std::vector<std::string> { "a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80" }));
    // Stray continuation bytes and 0xF8-0xFF are one byte each; a cut sequence ends at the end.
    EXPECT_EQ(SplitCharacters("\x80\xFF\xE2\x82"), (std::vector<std::string> { "\x80", "\xFF", "\xE2\x82" }));
}

TEST(SpellWords, KnownWordsFollowCase)
{
    const WordSet dictionary { "London", "school" };
    const WordSet own { "Bobby", "phonics" };
    EXPECT_TRUE(IsKnownWord("London", dictionary, nullptr));
    EXPECT_FALSE(IsKnownWord("london", dictionary, nullptr));
    EXPECT_FALSE(IsKnownWord("LONDON", dictionary, nullptr));
    for (const char* word : { "school", "School", "SCHOOL" })
        EXPECT_TRUE(IsKnownWord(word, dictionary, nullptr)) << word;
    EXPECT_FALSE(IsKnownWord("Bobby", dictionary, nullptr));
    EXPECT_TRUE(IsKnownWord("Bobby", dictionary, &own));
    EXPECT_TRUE(IsKnownWord("PHONICS", dictionary, &own));
    EXPECT_FALSE(IsKnownWord("bobby", dictionary, &own));
}

TEST(SpellWords, UnknownWordsOfAText)
{
    const WordSet dictionary { "writes", "well", "term" };
    struct Case {
        std::string text;
        std::vector<std::string> unknown;
    } cases[] = {
        // The trailing apostrophe is trimmed; "3rd" touches a digit; "Year" is checked.
        { "Year 6 pupils' 3rd term", { "Year", "pupils" } },
        { "[forename] writes well", {} },
        { "[Forname writes wel", {} },                  // an unclosed tag ends the check
        { "wel [b]writs[/b] well", { "wel", "writs" } },
        { "-well well- well--' 'well", { "-well" } },   // a leading hyphen stays part of the word
        { "Y6 10th 5x x5 a1b", {} },
        { "\xC3\xA9t\xC3\xA9 2\xC3\x97" "3 caf\xC3\xA9", { "\xC3\xA9t\xC3\xA9", "caf\xC3\xA9" } },
        { "'tis ''' -- '-", { "tis" } },
        { "\xE2\x80\x9Cwel\xE2\x80\x9D", { "wel" } },   // curly quotes are passed over whole
        { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnknownWords(c.text, dictionary), c.unknown) << c.text;
    // Places are byte ranges of the source, trimmed ends excluded.
    EXPECT_EQ(FindUnknownWords("ok pupils' x", dictionary, nullptr),
        (std::vector<std::pair<size_t, size_t>> { { 0, 2 }, { 3, 9 }, { 11, 12 } }));
    // Own words count; an empty dictionary marks nothing at all.
    const WordSet own { "Bobby" };
    EXPECT_EQ(UnknownWords("Bobby writes", dictionary, &own), std::vector<std::string> {});
    EXPECT_EQ(UnknownWords("qwxz zzq", WordSet {}, &own), std::vector<std::string> {});
}

TEST(SpellEdits, SingleEditsInOrder)
{
    const std::vector<std::string> edits = SingleEdits("ab");
    ASSERT_EQ(edits.size(), size_t(58 * 2 + 27));
    EXPECT_EQ(edits[0], "b");                  // deletions
    EXPECT_EQ(edits[1], "a");
    EXPECT_EQ(edits[2], "ba");                 // the one swap
    EXPECT_EQ(edits[3], "ab");                 // replacements of the first: a for a is the word again
    EXPECT_EQ(edits[3 + 27], "-b");
    EXPECT_EQ(edits[3 + 28], "aa");            // replacements of the second
    EXPECT_EQ(edits[3 + 56], "aab");           // insertions before the first
    EXPECT_EQ(edits.back(), "ab-");            // and at the end
    // Two-byte letters are one character each.
    EXPECT_EQ(SingleEdits("\xC3\xA9t").size(), size_t(58 * 2 + 27));
    EXPECT_EQ(SingleEdits("\xC3\xA9t")[0], "t");
    EXPECT_EQ(SingleEdits("").size(), size_t(28)); // only the insertions at the one place
}

TEST(SpellEdits, EditCost)
{
    struct Case {
        std::string typed, candidate;
        float cost;
    } cases[] = {
        { "teh", "tech", 0.0f },  // a letter was missing
        { "tech", "teh", 1.5f },  // a letter too many
        { "helpfull", "helpful", -0.5f }, // a letter typed twice
        { "untill", "until", -0.5f },
        { "aa", "a", -0.5f },
        { "ttech", "tech", -0.5f },       // doubled at the start
        { "tecch", "tech", -0.5f },       // doubled in the middle
        { "techh", "tehh", 1.5f },        // a letter too many, not one of the pair
        { "abb", "ab", -0.5f },
        { "abc", "ab", 1.5f },
        { "", "ab", 1.0f },
        { "teh", "the", 0.0f },   // neighbours swapped
        { "tha", "tho", 0.5f },   // a vowel for a vowel
        { "thy", "tha", 0.5f },   // y counts as a vowel
        { "cat", "cot", 0.5f },
        { "cat", "cut", 0.5f },
        { "cat", "bat", 1.0f },
        { "abcd", "badc", 1.0f }, // four differences
        { "abc", "acb", 0.0f },
        { "abc", "cba", 1.0f },   // two differences, not neighbours
        { "ab", "abcd", 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditCost(c.typed, c.candidate), c.cost) << c.typed << " -> " << c.candidate;
}

TEST(SpellSuggest, RankingAndCapitals)
{
    const WordSet dictionary { "the", "tech" };
    // Both cost 0; "tech" shares two leading bytes with "teh", "the" one.
    EXPECT_EQ(Suggest("Teh", dictionary, nullptr, 8), (std::vector<std::string> { "Tech", "The" }));
    EXPECT_EQ(Suggest("teh", dictionary, nullptr, 1), (std::vector<std::string> { "tech" }));
    EXPECT_TRUE(Suggest("HELLO", dictionary, nullptr, 8).empty());
    EXPECT_TRUE(Suggest("123", dictionary, nullptr, 8).empty());
    EXPECT_TRUE(Suggest("", dictionary, nullptr, 8).empty());
    // Own words are suggested too; an uppercase-only dictionary entry is never found by an edit.
    const WordSet own { "phonics" };
    EXPECT_EQ(Suggest("phonix", dictionary, &own, 8), (std::vector<std::string> { "phonics" }));
    // Two edits away, and only the own words begin with "ph".
    EXPECT_EQ(Suggest("fonics", dictionary, &own, 8), (std::vector<std::string> { "phonics" }));
    EXPECT_TRUE(Suggest("Londn", WordSet { "London" }, nullptr, 8).empty());
    // A letter typed twice comes before a letter missing at the end.
    const WordSet endings { "helpful", "helpfully" };
    EXPECT_EQ(Suggest("Helpfull", endings, nullptr, 8), (std::vector<std::string> { "Helpful", "Helpfully" }));
}

TEST(SpellSuggest, DoubleEditsComeAfterSingleOnes)
{
    const WordSet dictionary { "because", "recluse" };
    SuggestStats stats;
    // "because" is one insertion away (cost 0); "recluse" two edits away costs 1 + 3 + 0.
    EXPECT_EQ(Suggest("becuse", dictionary, nullptr, 8, &stats), (std::vector<std::string> { "because", "recluse" }));
    EXPECT_TRUE(stats.secondPass);
    // Enough found by the first pass: the second is skipped.
    SuggestStats single;
    EXPECT_EQ(Suggest("becuse", dictionary, nullptr, 1, &single), (std::vector<std::string> { "because" }));
    EXPECT_FALSE(single.secondPass);
    EXPECT_EQ(single.editsTried, size_t(58 * 6 + 27));
}

TEST(SpellSuggest, TheWorkForOneWordIsBounded)
{
    // A 40-letter word nothing is near: the first pass makes its 58n + 27 edits, and the
    // double edits, which would number about 5.5 million, stop at the cap.
    const WordSet dictionary { "the", "and", "pupil" };
    const std::string word = "qzxqzxqzxqzxqzxqzxqzxqzxqzxqzxqzxqzxqzxq";
    ASSERT_EQ(word.size(), 40u);
    SuggestStats stats;
    EXPECT_TRUE(Suggest(word, dictionary, nullptr, 8, &stats).empty());
    EXPECT_TRUE(stats.secondPass);
    EXPECT_TRUE(stats.capped);
    EXPECT_EQ(stats.editsTried, size_t(58 * 40 + 27) + kMaxDoubleEdits);
    // A short word is searched whole: the cap never changes what it gets.
    SuggestStats small;
    (void)Suggest("qzxqz", dictionary, nullptr, 8, &small);
    EXPECT_FALSE(small.capped);
    // A caller's lower cap, and one above the program's, which is still the program's.
    for (size_t cap : { size_t(0), size_t(300), kMaxDoubleEdits + 1 }) {
        SuggestStats lower;
        EXPECT_TRUE(Suggest(word, dictionary, nullptr, 8, &lower, cap).empty());
        EXPECT_TRUE(lower.capped) << cap;
        EXPECT_EQ(lower.editsTried, size_t(58 * 40 + 27) + std::min(cap, kMaxDoubleEdits)) << cap;
    }
}

// The double edits that can't be words are passed over unmade, but they count as the search's
// edits: a caller's cap stops the search at the same edit, and so finds the same words, as
// when every edit was made and looked up.
TEST(SpellSuggest, ACapStopsAtTheSameEditWhetherItsEditsWereMadeOrNot)
{
    const WordSet dictionary { "because", "recluse" };
    const std::string typed = "becuse";
    // Where "recluse" first comes among the double edits made one by one in their order.
    const std::vector<std::string> firsts = SingleEdits(typed);
    size_t at = 0;
    for (const std::string& first : firsts) {
        const std::vector<std::string> seconds = SingleEdits(first);
        const auto it = std::find(seconds.begin(), seconds.end(), "recluse");
        if (it != seconds.end()) {
            at += size_t(it - seconds.begin()) + 1;
            break;
        }
        at += seconds.size();
    }
    ASSERT_GT(at, 1000u);
    const struct {
        size_t cap;
        std::vector<std::string> suggestions;
    } cases[] = {
        { at - 1, { "because" } },
        { at, { "because", "recluse" } },
    };
    for (const auto& c : cases) {
        SuggestStats stats;
        EXPECT_EQ(Suggest(typed, dictionary, nullptr, 8, &stats, c.cap), c.suggestions) << c.cap;
        EXPECT_TRUE(stats.capped) << c.cap;
        EXPECT_EQ(stats.editsTried, firsts.size() + c.cap) << c.cap;
    }
}

TEST(SpellSuggest, TheSecondPassStopsAtFourTimesTheCount)
{
    // Every two-letter word without a "q" is known: no single edit of "qq" is, and the double
    // edits find many at once.
    WordSet dictionary;
    for (char a = 'a'; a <= 'z'; ++a) {
        for (char b = 'a'; b <= 'z'; ++b) {
            if (a != 'q' && b != 'q')
                dictionary.insert(std::string { a, b });
        }
    }
    SuggestStats stats;
    const std::vector<std::string> got = Suggest("qq", dictionary, nullptr, 2, &stats);
    EXPECT_EQ(got.size(), 2u);
    EXPECT_TRUE(stats.secondPass);
    EXPECT_FALSE(stats.capped);
    // Far fewer double edits than the 143 x 143 of a whole search.
    EXPECT_LT(stats.editsTried, size_t(143 * 20));
}

}
}

namespace qm {
namespace {

TEST(WordAlternatives, Groups)
{
    const WordAlternatives table;
    ASSERT_EQ(table.Groups().size(), 18u);
    const std::vector<std::string>* good = table.Find("good");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->size(), 19u);
    EXPECT_EQ(good->front(), "extraordinary");
    EXPECT_EQ(table.Find("unusual"), good); // spelt right in the built-in group
    EXPECT_EQ(table.Find("unsual"), nullptr);
    const std::vector<std::string>* monday = table.Find("Monday");
    ASSERT_NE(monday, nullptr);
    EXPECT_EQ(monday->size(), 7u);
    EXPECT_EQ(monday->back(), "Sunday");
    EXPECT_EQ(table.Find("monday"), nullptr);
    EXPECT_EQ(table.Find("Good"), nullptr);
    EXPECT_EQ(table.Find(""), nullptr);
    // "occasional" is in group 15 only; "occasionally" in group 3.
    EXPECT_EQ(table.Find("occasionally"), &table.Groups()[2]);
    EXPECT_EQ(table.Find("occasional"), &table.Groups()[14]);
}

}
}
