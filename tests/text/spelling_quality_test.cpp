// How good the suggestions are on Debian's British English word list: for each misspelling of
// tests/fixtures/misspellings.tsv (mistakes typical of reports: doubled letters, swapped
// letters, -ize for -ise, American spellings, missing apostrophes), whether the intended word
// is the first suggestion and among the first five. The ranking is fixed by the suggestion
// rules; the figures are printed for people to see, and held only loosely.

#include "foundation/files.h"
#include "text/dictionaries.h"
#include "text/spell_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace qm::spell {
namespace {

TEST(SpellingQuality, TheIntendedWordIsFirstOrInTheFirstFive)
{
    std::string source;
    ASSERT_TRUE(ReadFile("/usr/share/dict/british-english", source)) << "the wbritish package is missing";
    WordSet dictionary;
    AddWordList(dictionary, source);
    std::string pairsText;
    ASSERT_TRUE(ReadFile(std::string(QM_FIXTURES_DIR) + "/misspellings.tsv", pairsText));

    size_t pairs = 0;
    size_t first = 0;
    size_t topFive = 0;
    std::vector<std::string> missed;
    size_t start = 0;
    while (start < pairsText.size()) {
        size_t end = pairsText.find('\n', start);
        if (end == std::string::npos)
            end = pairsText.size();
        const std::string line = pairsText.substr(start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos)
            continue;
        const std::string typed = line.substr(0, tab);
        const std::string intended = line.substr(tab + 1);
        // The data's own promise: the mistake is unknown and its correction known.
        EXPECT_FALSE(IsKnownWord(typed, dictionary, nullptr)) << typed;
        EXPECT_TRUE(IsKnownWord(intended, dictionary, nullptr)) << intended;
        const std::vector<std::string> got = Suggest(typed, dictionary, nullptr, 5);
        ++pairs;
        if (!got.empty() && got[0] == intended)
            ++first;
        if (std::find(got.begin(), got.end(), intended) != got.end())
            ++topFive;
        else
            missed.push_back(typed + " -> " + intended + (got.empty() ? std::string(" (nothing)") : " (" + got[0] + ")"));
    }
    ASSERT_GE(pairs, 200u);
    std::printf("Suggestions for %zu misspellings: the intended word first for %zu (%.0f%%), in the first five for %zu "
                "(%.0f%%)\n",
        pairs, first, 100.0 * double(first) / double(pairs), topFive, 100.0 * double(topFive) / double(pairs));
    std::printf("Not in the first five:");
    for (const std::string& miss : missed)
        std::printf(" %s;", miss.c_str());
    std::printf("\n");
    // Loosely: most mistakes of this kind are one or two edits from their word.
    EXPECT_GT(topFive * 2, pairs);
}

}
}
