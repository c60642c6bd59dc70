// Reading a school's pupil export of 3,000 rows (in UTF-8 and in UTF-16 with a byte-order
// mark) into pupil rows: ReadCsvTable, MatchColumns (headings, then the contents of the
// columns it couldn't name) and RowsFromTable, which guesses the pronouns of the many rows
// without a gender. The reference is decoding and splitting the same bytes alone
// (DecodeText and SplitRows), the least any reader of the file does; the target is at most
// three times its time. A last benchmark counts what GuessPronouns allocates: nothing.

#include "against_reference.h"

#include "foundation/text.h"
#include "import/csv_read.h"
#include "import/pupil_table.h"
#include "import/pupil_values.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

std::atomic<long> g_allocations { 0 };

constexpr int kRows = 3000;
constexpr double kTargetRatio = 3.0;

std::vector<qm::legacy::Form> Classes()
{
    std::vector<qm::legacy::Form> classes;
    const char* names[] = { "Reception", "1A", "1B", "2A", "2B", "3A", "3B", "4A", "4B", "5A", "5B", "6A", "6B" };
    const int years[] = { 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6 };
    for (int i = 0; i < 13; ++i) {
        qm::legacy::Form form;
        form.id = i + 1;
        form.name = names[i];
        form.year = years[i];
        form.matched = std::string("Class ") + names[i];
        classes.push_back(form);
    }
    return classes;
}

// An export as a school's system writes one: a title line, quoted names (some with commas),
// dates as d/m/yyyy, a gender on one row in four, class and year group, a parent's e-mail.
std::string Export()
{
    static const char* forenames[] = { "Oliver", "Olivia", "Noah", "Amelia", "Sam", "Grace", "Alex", "Charlie", "James",
        "Mary-Jane", "Ren\xC3\xA9" "e", "Zo\xC3\xAB", "Mohammed", "Isla", "Jack", "Freya", "Harry", "Ava", "Leo", "Mia" };
    static const char* surnames[] = { "Smith", "O'Brien", "McDonald", "Jones, Jr", "Van Der Berg", "Taylor", "Brown",
        "Wilson", "Evans", "Thomas" };
    static const char* classes[] = { "Reception", "1A", "1B", "2A", "2B", "3A", "3B", "4A", "4B", "5A", "5B", "6A", "6B" };
    std::mt19937 random(3000);
    std::string out = "Pupil list for the summer term\r\n"
                      "UPN,Legal Surname,Legal Forename,Preferred Forename,Gender,Date of Birth,Reg Group,Year Group,"
                      "Primary Email\r\n";
    char line[512];
    for (int i = 0; i < kRows; ++i) {
        const char* forename = forenames[random() % std::size(forenames)];
        const char* surname = surnames[random() % std::size(surnames)];
        const int klass = int(random() % std::size(classes));
        const char* gender = random() % 4 == 0 ? (random() % 2 ? "M" : "F") : "";
        std::snprintf(line, sizeof line, "A%012d,\"%s\",\"%s\",,%s,%d/%d/%d,%s,Year %d,parent%d@example.org\r\n", 100000 + i,
            surname, forename, gender, 1 + int(random() % 28), 1 + int(random() % 12), 2012 + int(random() % 7),
            classes[klass], klass == 0 ? 0 : (klass + 1) / 2, i);
        out += line;
    }
    return out;
}

std::string Utf16(const std::string& utf8)
{
    std::string out = "\xFF\xFE";
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = (unsigned char)utf8[i];
        const size_t length = qm::Utf8Length(utf8, i);
        unsigned code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k)
            code = code << 6 | ((unsigned char)utf8[i + k] & 0x3F);
        out += char(code & 0xFF);
        out += char(code >> 8);
        i += length;
    }
    return out;
}

}

// Every allocation of the program counts, so that the guess can be seen to make none. The
// replaced operator new takes its memory from malloc, so free gives it back (which the
// compiler can't see).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

int main(int argc, char** argv)
{
    const std::vector<qm::legacy::Form> classes = Classes();
    const std::string utf8 = Export();
    const std::string utf16 = Utf16(utf8);

    // Both sides read the same file, and the readers find every pupil.
    for (const std::string* bytes : { &utf8, &utf16 }) {
        const qm::import::CsvTable table = qm::import::ReadCsvTable(*bytes, false);
        const qm::import::PupilRows rows = qm::import::RowsFromTable(table, qm::import::MatchColumns(table, classes), classes);
        const auto split = qm::import::SplitRows(qm::import::DecodeText(*bytes));
        if (rows.rows.size() != size_t(kRows) || split.size() != size_t(kRows) + 2 || rows.pronounsGuessed == 0
            || rows.withoutClass != 0) {
            std::fprintf(stderr, "the export didn't read as %d pupils (%zu rows, %zu lines, %d guessed, %d without a class)\n",
                kRows, rows.rows.size(), split.size(), rows.pronounsGuessed, rows.withoutClass);
            return 1;
        }
    }

    for (const auto& [name, bytes] : { std::pair { "UTF-8", &utf8 }, std::pair { "UTF-16", &utf16 } }) {
        qm::bench::Comparison comparison;
        comparison.name = std::string("PupilImport/3000 rows/") + name;
        comparison.reference = "DecodeText and SplitRows";
        comparison.bytesPerRun = double(bytes->size());
        comparison.unit = benchmark::kMillisecond;
        qm::bench::CompareRuns(
            comparison,
            [&classes, bytes] {
                const qm::import::CsvTable table = qm::import::ReadCsvTable(*bytes, false);
                const qm::import::ColumnMap map = qm::import::MatchColumns(table, classes);
                qm::import::PupilRows rows = qm::import::RowsFromTable(table, map, classes);
                benchmark::DoNotOptimize(rows);
                return rows.rows.size() == size_t(kRows);
            },
            [bytes] {
                auto rows = qm::import::SplitRows(qm::import::DecodeText(*bytes));
                benchmark::DoNotOptimize(rows);
                return !rows.empty();
            });
    }

    // GuessPronouns of every forename form the export holds, and of names the table lacks.
    benchmark::RegisterBenchmark("GuessPronouns/allocations", [](benchmark::State& state) {
        static const char* names[] = { "Oliver", "  olivia ", "Mary-Jane", "Mary Ann", "Alex", "Ren\xC3\xA9" "e", "",
            "Zzzz", "SAM" };
        long allocations = 0;
        long guesses = 0;
        for (auto _ : state) {
            const long before = g_allocations.load(std::memory_order_relaxed);
            for (const char* name : names)
                benchmark::DoNotOptimize(qm::import::GuessPronouns(name));
            allocations += g_allocations.load(std::memory_order_relaxed) - before;
            guesses += long(std::size(names));
        }
        state.counters["allocations_per_guess"] = guesses ? double(allocations) / double(guesses) : 0;
        if (allocations != 0)
            state.SkipWithError("GuessPronouns allocated");
    });

    const int code = qm::bench::RunComparisons(argc, argv);
    for (const qm::bench::Outcome& outcome : qm::bench::Outcomes()) {
        const double ratio = qm::bench::Quantile(outcome.ratios, 0.5);
        std::printf("%s: target at most %.0fx: %s\n", outcome.comparison.name.c_str(), kTargetRatio,
            outcome.error.empty() && ratio <= kTargetRatio ? "met" : "missed");
    }
    return code;
}
