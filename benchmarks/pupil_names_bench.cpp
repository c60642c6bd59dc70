// Hiding and putting back the names of a class of 35 pupils, as every AI request and every
// tool result of the AI-access server does on the UI thread: in a 64 KB tool result (the
// class's information as JSON, names and texts mixed) and in a 20-section report. The target
// is 2 ms for the 64 KB text. No other implementation of these rules exists to measure
// against; the time of copying the same text is given beside them as the floor.

#include "ai/pupil_names.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

const char* const kForenames[] = { "Amara", "Benjamin", "Chloe", "Daniel", "Ella", "Finley", "Grace", "Harrison",
    "Robin", "Isla", "Jacob", "Keira", "Alexander", "Lily", "Matthew", "Niamh", "Oliver", "Poppy", "Reuben", "Sophie",
    "Thomas", "Ava", "Sam", "Zara", "Jo", "Anna", "Maya", "Leo", "Noah", "Freya", "Evie", "Jack", "Ruby", "Oscar", "Ann" };
const char* const kSurnames[] = { "Adeyemi", "Ashworth", "Barker", "Bell", "Carter", "Dawson", "Ellis", "Fletcher",
    "Gill", "Hughes", "Iqbal", "Jones", "Kowalski", "Lawson", "Morgan", "Nash", "Owens", "Patel", "Quinn", "Roberts",
    "Shaw", "Turner", "Walsh", "Young", "Lee", "Smith", "Brown", "Wilson", "Taylor", "Davies", "Evans", "Thomas",
    "Clarke", "Hall", "Wright" };
const char* const kWords[] = { "reads", "widely", "and", "with", "enjoyment", "has", "worked", "hard", "this", "term",
    "in", "mathematics", "science", "is", "confident", "fractions", "[he/she]", "[name]", "writes", "clearly", "the",
    "class", "section", "\"text\":", "{\"pupil\":", "},", "progress", "good", "Annabel", "DeAnn" };

std::vector<qm::Pupil> ClassOf35()
{
    std::vector<qm::Pupil> pupils;
    for (int i = 0; i < 35; ++i) {
        qm::Pupil pupil;
        pupil.forename = kForenames[i];
        pupil.surname = kSurnames[i];
        if (i % 7 == 1)
            pupil.knownAs = pupil.forename.substr(0, 3);
        pupils.push_back(pupil);
    }
    return pupils;
}

// Words, with one name in about twelve: a forename, a full name or "Surname, Forename".
std::string TextOf(size_t bytes, unsigned seed)
{
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) {
        unsigned pick = random() % 36;
        if (pick < 3) {
            int pupil = int(random() % 35);
            text += pick == 0 ? std::string(kForenames[pupil])
                : pick == 1   ? std::string(kForenames[pupil]) + " " + kSurnames[pupil]
                              : std::string(kSurnames[pupil]) + ", " + kForenames[pupil];
        } else {
            text += kWords[random() % (sizeof kWords / sizeof *kWords)];
        }
        text += random() % 10 == 0 ? ".\n" : " ";
    }
    return text;
}

void HideToolResult(benchmark::State& state)
{
    const std::vector<qm::Pupil> pupils = ClassOf35();
    const std::string text = TextOf(64 * 1024, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::ai::HidePupilNames(pupils, text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void RestoreToolResult(benchmark::State& state)
{
    const std::vector<qm::Pupil> pupils = ClassOf35();
    const std::string text = qm::ai::HidePupilNames(pupils, TextOf(64 * 1024, 1));
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::ai::RestorePupilNames(pupils, text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void CopyToolResult(benchmark::State& state)
{
    const std::string text = TextOf(64 * 1024, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::string(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// A report of 20 sections of about 120 words each, hidden and restored one section at a time.
void HideAndRestoreReport(benchmark::State& state)
{
    const std::vector<qm::Pupil> pupils = ClassOf35();
    std::vector<std::string> sections;
    for (unsigned i = 0; i < 20; ++i)
        sections.push_back(TextOf(700, 100 + i));
    for (auto _ : state) {
        for (const std::string& section : sections)
            benchmark::DoNotOptimize(qm::ai::RestorePupilNames(pupils, qm::ai::HidePupilNames(pupils, section)));
    }
}

}

BENCHMARK(HideToolResult)->Unit(benchmark::kMillisecond);
BENCHMARK(RestoreToolResult)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyToolResult)->Unit(benchmark::kMillisecond);
BENCHMARK(HideAndRestoreReport)->Unit(benchmark::kMillisecond);
