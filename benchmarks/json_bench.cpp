// Reading and writing a ~10 MB JSON document with the program's own JSON value, against
// nlohmann-json, round by round in the same run (against_reference.h). The MB/s counters are
// of the document's size for all three operations.
#include "against_reference.h"
#include "foundation/json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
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

// The operations, each side once. Results go to DoNotOptimize so that nothing is left out.
bool ParseOurs(const std::string& text)
{
    Value value;
    bool ok = qm::json::Parse(text, value);
    benchmark::DoNotOptimize(value);
    return ok;
}

template <typename Json>
bool ParseNlohmann(const std::string& text)
{
    Json value = Json::parse(text, nullptr, false);
    benchmark::DoNotOptimize(value);
    return !value.is_discarded();
}

bool WriteOurs(const Value& value)
{
    std::string out = Value::Dump(value);
    benchmark::DoNotOptimize(out);
    return !out.empty();
}

template <typename Json>
bool WriteNlohmann(const Json& value)
{
    std::string out = value.dump();
    benchmark::DoNotOptimize(out);
    return !out.empty();
}

bool WritePrettyOurs(const Value& value)
{
    std::string out;
    Value::WritePretty(out, value, 0);
    benchmark::DoNotOptimize(out);
    return !out.empty();
}

template <typename Json>
bool WritePrettyNlohmann(const Json& value)
{
    std::string out = value.dump(2);
    benchmark::DoNotOptimize(out);
    return !out.empty();
}

// Ours against nlohmann::json (which sorts members) and nlohmann::ordered_json (which keeps
// their order, as ours does) for the three operations.
template <typename Json>
void RegisterAgainst(const char* reference, const std::string& text, const Value& ours, const Json& theirs)
{
    qm::bench::Comparison c;
    c.reference = reference;
    c.bytesPerRun = static_cast<double>(text.size());
    c.name = std::string("Parse/") + reference;
    qm::bench::CompareRuns(c, [&] { return ParseOurs(text); }, [&] { return ParseNlohmann<Json>(text); });
    c.name = std::string("Write/") + reference;
    qm::bench::CompareRuns(c, [&] { return WriteOurs(ours); }, [&] { return WriteNlohmann(theirs); });
    c.name = std::string("WritePretty/") + reference;
    qm::bench::CompareRuns(c, [&] { return WritePrettyOurs(ours); }, [&] { return WritePrettyNlohmann(theirs); });
}

}

int main(int argc, char** argv)
{
    const std::string& text = Document();
    std::printf("document: %zu bytes\n", text.size());
    Value ours;
    if (!qm::json::Parse(text, ours)) {
        std::fprintf(stderr, "our parser doesn't read the document\n");
        return 1;
    }
    nlohmann::json sorted = nlohmann::json::parse(text);
    nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(text);
    // What ours writes reads back, by the reference, as the document it came from.
    if (nlohmann::ordered_json::parse(Value::Dump(ours)) != ordered) {
        std::fprintf(stderr, "our writer doesn't give the document back\n");
        return 1;
    }
    RegisterAgainst("nlohmann::json", text, ours, sorted);
    RegisterAgainst("nlohmann::ordered_json", text, ours, ordered);
    return qm::bench::RunComparisons(argc, argv);
}
