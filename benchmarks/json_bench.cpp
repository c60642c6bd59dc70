// Reading and writing a ~10 MB JSON document with the program's own JSON value, against
// nlohmann-json in the same run. After the table, one line per operation gives our
// throughput as a multiple of the reference's (above 1 is faster).
#include "foundation/json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <random>
#include <string>

using qm::json::Value;

namespace {

// Records like those of a school server's reply: short strings, some with escapes and
// accented letters, integers, fractions, flags, nulls and small nested lists.
const std::string& Document()
{
    static const std::string text = [] {
        std::mt19937_64 random(12345);
        static const char* words[] = { "Ada", "Grace", "Émile", "Zoë", "Ōta", "line\nbreak", "tab\there",
            "quote \"q\"", "back\\slash", "emoji \xF0\x9F\x98\x80", "plain text of a sentence or two" };
        Value rows = Value::MakeArray();
        size_t size = 0; // of the text written so far
        std::string rowText;
        for (int i = 0; size < 10'000'000; ++i) {
            Value row = Value::MakeObject();
            row.Set("id", Value::MakeInteger(i));
            row.Set("name", Value::MakeString(words[random() % std::size(words)]));
            row.Set("comment", Value::MakeString(std::string(words[random() % std::size(words)]) + " " + words[random() % std::size(words)]));
            row.Set("score", Value::MakeNumber(double(random() % 100000) / 7.0));
            row.Set("grade", Value::MakeInteger(int64_t(random() % 9) - 4));
            row.Set("finished", Value(random() % 2 == 0));
            row.Set("picture", Value());
            Value marks = Value::MakeArray();
            for (int m = 0; m < 6; ++m)
                marks.Append(Value::MakeInteger(int64_t(random() % 100)));
            row.Set("marks", std::move(marks));
            row.Set("extra", Value::MakeObject().Set("ratio", Value::MakeNumber(double(random() % 1000) / 1000)).Set("tag", Value::MakeString("x")));
            rowText.clear();
            Value::WriteTo(rowText, row);
            size += rowText.size() + 1;
            rows.Append(std::move(row));
        }
        return Value::Dump(rows);
    }();
    return text;
}

void ParseOurs(benchmark::State& state)
{
    const std::string& text = Document();
    for (auto _ : state) {
        Value value;
        bool ok = qm::json::Parse(text, value);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

template <typename Json>
void ParseNlohmann(benchmark::State& state)
{
    const std::string& text = Document();
    for (auto _ : state) {
        Json value = Json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void WriteOurs(benchmark::State& state)
{
    Value value;
    if (!qm::json::Parse(Document(), value))
        state.SkipWithError("the document doesn't read");
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = Value::Dump(value);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

template <typename Json>
void WriteNlohmann(benchmark::State& state)
{
    Json value = Json::parse(Document());
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = value.dump();
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void WritePrettyOurs(benchmark::State& state)
{
    Value value;
    if (!qm::json::Parse(Document(), value))
        state.SkipWithError("the document doesn't read");
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out;
        Value::WritePretty(out, value, 0);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

template <typename Json>
void WritePrettyNlohmann(benchmark::State& state)
{
    Json value = Json::parse(Document());
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = value.dump(2);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// nlohmann::json sorts members; ordered_json keeps their order, as ours does.
BENCHMARK(ParseOurs)->Name("Parse/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ParseNlohmann<nlohmann::json>)->Name("Parse/nlohmann")->Unit(benchmark::kMillisecond);
BENCHMARK(ParseNlohmann<nlohmann::ordered_json>)->Name("Parse/nlohmann_ordered")->Unit(benchmark::kMillisecond);
BENCHMARK(WriteOurs)->Name("Write/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(WriteNlohmann<nlohmann::json>)->Name("Write/nlohmann")->Unit(benchmark::kMillisecond);
BENCHMARK(WriteNlohmann<nlohmann::ordered_json>)->Name("Write/nlohmann_ordered")->Unit(benchmark::kMillisecond);
BENCHMARK(WritePrettyOurs)->Name("WritePretty/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(WritePrettyNlohmann<nlohmann::json>)->Name("WritePretty/nlohmann")->Unit(benchmark::kMillisecond);
BENCHMARK(WritePrettyNlohmann<nlohmann::ordered_json>)->Name("WritePretty/nlohmann_ordered")->Unit(benchmark::kMillisecond);

// The console table, and each run's time kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}

int main(int argc, char** argv)
{
    std::printf("document: %zu bytes\n", Document().size());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* operation : { "Parse", "Write", "WritePretty" }) {
        auto time = [&](const char* who) {
            auto found = reporter.times.find(std::string(operation) + "/" + who);
            return found == reporter.times.end() ? 0.0 : found->second;
        };
        double ours = time("ours");
        if (ours <= 0)
            continue;
        std::printf("%s: ours is %.2fx nlohmann::json, %.2fx nlohmann::ordered_json\n", operation,
            time("nlohmann") / ours, time("nlohmann_ordered") / ours);
    }
    benchmark::Shutdown();
    return 0;
}
