// The spelling engine over Debian's British English word list (package wbritish): checking a
// class's text, and suggestions for misspelt words.
//
//   Check a class      30 pupils x 12 sections x 120 words, about 4% misspelt, with tags and
//                      punctuation: FindUnknownWords over every section, as the page marks
//                      them. Measured against the bare look-ups it can't do without: the same
//                      texts cut at blanks and punctuation, each piece looked up in a
//                      std::unordered_set<std::string> of the same words.
//   Suggest            100 misspelt words of tests/fixtures/misspellings.tsv, 8 suggestions
//                      each (the right-click's), one list per word; and a 40-letter unknown
//                      word, the worst case the cap on double edits bounds.
// The figures after the table give the time per word checked, per suggestion list and for the
// worst word, beside a 60 Hz frame, and how often the intended word came first and in the
// first five.

#include "against_reference.h"
#include "foundation/files.h"
#include "text/dictionaries.h"
#include "text/spell_checker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace qm;

constexpr const char* kWordList = "/usr/share/dict/british-english";
constexpr int kPupils = 30;
constexpr int kSections = 12;
constexpr int kWordsPerSection = 120;

struct Pair {
    std::string typed, intended;
};

std::vector<Pair> ReadPairs()
{
    std::string text;
    // The pairs sit beside the tests, found from this file's own place in the tree.
    const std::filesystem::path file = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures" / "misspellings.tsv";
    if (!ReadFile(file, text))
        return {};
    std::vector<Pair> pairs;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos)
            continue;
        pairs.push_back({ line.substr(0, tab), line.substr(tab + 1) });
    }
    return pairs;
}

// Section texts as teachers write them, from the list's lower-case words.
std::vector<std::string> MakeClass(const spell::WordSet& dictionary, size_t& wordCount)
{
    std::vector<std::string> plain;
    for (std::string_view word : dictionary) {
        if (word.size() >= 2 && word.size() <= 12 && word.find('\'') == std::string_view::npos && word[0] >= 'a'
            && word[0] <= 'z')
            plain.emplace_back(word);
    }
    std::sort(plain.begin(), plain.end());
    std::mt19937 random(20240917);
    std::vector<std::string> texts;
    wordCount = 0;
    for (int i = 0; i < kPupils * kSections; ++i) {
        std::string text = "[Forename] ";
        for (int w = 0; w < kWordsPerSection; ++w) {
            std::string word = plain[random() % plain.size()];
            if (random() % 25 == 0)
                word.erase(random() % word.size(), 1); // a letter left out
            if (w % 15 == 0 && !word.empty())
                word[0] = char(word[0] - 'a' + 'A');
            text += word;
            ++wordCount;
            text += (w % 12 == 11) ? ". " : (w % 7 == 6) ? ", " : " ";
        }
        if (i % 3 == 0)
            text += "[He/She] is in Y6 and came 3rd. ";
        texts.push_back(std::move(text));
    }
    return texts;
}

bool IsPieceByte(char c)
{
    return c != ' ' && c != ',' && c != '.' && c != '[' && c != ']' && c != '/';
}

double Seconds(const std::function<void()>& work, int repeats)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

}

int main(int argc, char** argv)
{
    std::string source;
    if (!ReadFile(kWordList, source)) {
        std::fprintf(stderr, "%s is missing: install the wbritish package\n", kWordList);
        return 1;
    }
    static spell::WordSet dictionary;
    spell::AddWordList(dictionary, source);
    // Sized at once, as a set made from a range of known length is.
    static std::unordered_set<std::string> reference(dictionary.size());
    for (std::string_view word : dictionary)
        reference.emplace(word);
    static size_t wordCount = 0;
    static const std::vector<std::string> texts = MakeClass(dictionary, wordCount);
    static std::vector<Pair> pairs = ReadPairs();
    if (pairs.size() < 100) {
        std::fprintf(stderr, "tests/fixtures/misspellings.tsv has fewer than 100 pairs\n");
        return 1;
    }
    pairs.resize(100);

    // Checking a class, against the bare look-ups.
    size_t unknownOnce = 0;
    for (const std::string& text : texts)
        unknownOnce += spell::FindUnknownWords(text, dictionary, nullptr).size();
    bench::Comparison check;
    check.name = "Check a class (30 x 12 x 120 words)";
    check.reference = "the bare look-ups (cut at blanks, std::unordered_set)";
    check.unit = benchmark::kMillisecond;
    bench::CompareRuns(
        check,
        [] {
            size_t unknown = 0;
            for (const std::string& text : texts)
                unknown += spell::FindUnknownWords(text, dictionary, nullptr).size();
            benchmark::DoNotOptimize(unknown);
            return unknown > 0;
        },
        [] {
            size_t unknown = 0;
            std::string piece;
            for (const std::string& text : texts) {
                for (size_t at = 0; at < text.size();) {
                    if (!IsPieceByte(text[at])) {
                        ++at;
                        continue;
                    }
                    size_t end = at;
                    while (end < text.size() && IsPieceByte(text[end]))
                        ++end;
                    piece.assign(text, at, end - at);
                    unknown += reference.count(piece) == 0;
                    at = end;
                }
            }
            benchmark::DoNotOptimize(unknown);
            return unknown > 0;
        });

    // Suggestions: one list of 8 for each of 100 misspelt words.
    benchmark::RegisterBenchmark("Suggest 8 for 100 misspelt words", [](benchmark::State& state) {
        for (auto _ : state) {
            for (const Pair& pair : pairs)
                benchmark::DoNotOptimize(spell::Suggest(pair.typed, dictionary, nullptr, 8));
        }
        state.counters["per list"] = benchmark::Counter(double(pairs.size()),
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    })->Unit(benchmark::kMillisecond);
    const std::string longWord = "qzxqzxqzxqzxqzxqzxqzxqzxqzxqzxqzxqzxqzxq";
    benchmark::RegisterBenchmark("Suggest 8 for a 40-letter unknown word", [longWord](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(spell::Suggest(longWord, dictionary, nullptr, 8));
    })->Unit(benchmark::kMillisecond);

    const int code = bench::RunComparisons(argc, argv);

    // The figures in words.
    const double frame = 1.0 / 60;
    const double checkSeconds = Seconds([] {
        size_t unknown = 0;
        for (const std::string& text : texts)
            unknown += spell::FindUnknownWords(text, dictionary, nullptr).size();
        benchmark::DoNotOptimize(unknown);
    }, 5);
    std::printf("\nChecking: %zu words in %d sections, %zu unknown: %.1f ns a word; a pupil's report (%d sections) "
                "takes %.2f%% of a 60 Hz frame\n",
        wordCount, kPupils * kSections, unknownOnce, checkSeconds / double(wordCount) * 1e9, kSections,
        checkSeconds / kPupils / frame * 100);
    size_t first = 0;
    size_t topFive = 0;
    size_t secondPasses = 0;
    size_t edits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Pair& pair : pairs) {
        spell::SuggestStats stats;
        const std::vector<std::string> got = spell::Suggest(pair.typed, dictionary, nullptr, 8, &stats);
        first += !got.empty() && got[0] == pair.intended;
        topFive += std::find(got.begin(), got.begin() + long(std::min<size_t>(5, got.size())), pair.intended)
            != got.begin() + long(std::min<size_t>(5, got.size()));
        secondPasses += stats.secondPass;
        edits += stats.editsTried;
    }
    const double listSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
        / double(pairs.size());
    spell::SuggestStats worst;
    const double worstSeconds = Seconds([&] { (void)spell::Suggest(longWord, dictionary, nullptr, 8, &worst); }, 3);
    std::printf("Suggesting: %.2f ms a list (%zu of %zu words needed double edits, %.0f edits searched a word on average); "
                "the intended word first for %zu, in the first five for %zu\n",
        listSeconds * 1e3, secondPasses, pairs.size(), double(edits) / double(pairs.size()), first, topFive);
    std::printf("Worst case: a 40-letter unknown word takes %.2f ms (%zu edits searched, capped: %s), %.2f frames at 60 Hz\n",
        worstSeconds * 1e3, worst.editsTried, worst.capped ? "yes" : "no", worstSeconds / frame);
    // A start loads the list; the first right-click after it may have more to do than the
    // later ones (the prefix table is made by the first search). The fastest of a few rounds.
    double loadSeconds = 1e9;
    double firstSeconds = 1e9;
    for (int round = 0; round < 5; ++round) {
        spell::WordSet loaded;
        const auto loadStart = std::chrono::steady_clock::now();
        spell::AddWordList(loaded, source);
        const auto loadEnd = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(spell::Suggest(pairs[0].typed, loaded, nullptr, 8));
        const auto firstEnd = std::chrono::steady_clock::now();
        loadSeconds = std::min(loadSeconds, std::chrono::duration<double>(loadEnd - loadStart).count());
        firstSeconds = std::min(firstSeconds, std::chrono::duration<double>(firstEnd - loadEnd).count());
    }
    std::printf("Loading: the word list (%zu words) takes %.1f ms; the first suggestion list after it %.2f ms "
                "(%.2f frames at 60 Hz)\n",
        dictionary.size(), loadSeconds * 1e3, firstSeconds * 1e3, firstSeconds / frame);
    return code;
}
