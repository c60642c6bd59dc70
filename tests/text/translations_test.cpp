// The titles table: reading translate.txt, every translate mode, the colon rule, and lookups
// from other threads while the UI thread reloads the table.
#include "text/markup.h"
#include "text/translations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qm;

Translations Loaded(std::string_view text)
{
    Translations translations;
    translations.Load(text);
    return translations;
}

std::vector<std::string> ColumnsOf(const Translations& translations, const std::string& key)
{
    const auto table = translations.Snapshot();
    const auto entry = table->find(key);
    return entry == table->end() ? std::vector<std::string> { "<absent>" } : entry->second;
}

TEST(Translations, EveryModeOfOneHeading)
{
    const Translations translations = Loaded("Mathematics\tMathemateg\nMusic\tCerddoriaeth\tMusique\n"
                                             "Art\t\tArts plastiques\n");
    const struct {
        const char* heading;
        int mode;
        const char* printed;
    } cases[] = {
        { "Mathematics", 0, "Mathematics" },
        { "Mathematics", -1, "Mathematics" },
        { "Mathematics", INT_MIN, "Mathematics" },
        { "Mathematics", 1, "Mathemateg" },
        { "Mathematics", 2, "Mathematics / Mathemateg" },
        { "Mathematics", 3, "Mathemateg / Mathematics" },
        // The line has no second language: the heading is printed as written, never empty.
        { "Mathematics", 4, "Mathematics" },
        { "Mathematics", 5, "Mathematics" },
        { "Mathematics", 6, "Mathematics" },
        { "Mathematics", INT_MAX, "Mathematics" },
        { "Music", 1, "Cerddoriaeth" },
        { "Music", 4, "Musique" },
        { "Music", 5, "Music / Musique" },
        { "Music", 6, "Musique / Music" },
        { "Music", 7, "Music" },
        // An empty first column is a language without a translation; the second still counts.
        { "Art", 1, "Art" },
        { "Art", 2, "Art" },
        { "Art", 3, "Art" },
        { "Art", 4, "Arts plastiques" },
        { "Art", 6, "Arts plastiques / Art" },
        // Keys match exactly, case and blanks included.
        { "mathematics", 1, "mathematics" },
        { "Mathematics ", 1, "Mathematics " },
        { "History", 2, "History" },
        { "", 1, "" },
    };
    for (const auto& each : cases)
        EXPECT_EQ(translations.Lookup(each.heading, each.mode), each.printed) << each.heading << " mode " << each.mode;
}

TEST(Translations, PartBeforeAColon)
{
    const Translations translations = Loaded("Mathematics\tMathemateg\nScience: Forces\tGwyddoniaeth: Grymoedd\n"
                                             "Science\tGwyddoniaeth\nEnglish\t\n");
    const struct {
        const char* heading;
        int mode;
        const char* printed;
    } cases[] = {
        { "Mathematics: Number work", 1, "Mathemateg: Number work" },
        { "Mathematics: Number work", 2, "Mathematics / Mathemateg: Number work" },
        { "Mathematics: Number work", 3, "Mathemateg / Mathematics: Number work" },
        { "Mathematics:", 1, "Mathemateg:" },
        // Only the first colon splits.
        { "Mathematics: Number: Fractions", 1, "Mathemateg: Number: Fractions" },
        // A colon at the start isn't a split.
        { ":Mathematics", 1, ":Mathematics" },
        // The whole heading wins over its part.
        { "Science: Forces", 1, "Gwyddoniaeth: Grymoedd" },
        { "Science: Light", 1, "Gwyddoniaeth: Light" },
        // The part must itself be a key, exactly.
        { "Mathematics : Number", 1, "Mathematics : Number" },
        { "Maths: Number", 1, "Maths: Number" },
        { "Mathematics: Number work", 0, "Mathematics: Number work" },
    };
    for (const auto& each : cases)
        EXPECT_EQ(translations.Lookup(each.heading, each.mode), each.printed) << each.heading << " mode " << each.mode;
}

TEST(Translations, FindTellsWhetherTheKeyIsThere)
{
    const Translations translations = Loaded("Mathematics\tMathemateg\nArt\t\tCelf\n");
    bool found = true;
    EXPECT_EQ(translations.Find("Geography", 1, found), "Geography");
    EXPECT_FALSE(found);
    EXPECT_EQ(translations.Find("Mathematics", 2, found), "Mathematics / Mathemateg");
    EXPECT_TRUE(found);
    // Found, but no translation in that language: the heading itself.
    found = false;
    EXPECT_EQ(translations.Find("Mathematics", 4, found), "Mathematics");
    EXPECT_TRUE(found);
    found = false;
    EXPECT_EQ(translations.Find("Art", 1, found), "Art");
    EXPECT_TRUE(found);
    // Find doesn't split at a colon; Lookup does.
    EXPECT_EQ(translations.Find("Mathematics: Number", 1, found), "Mathematics: Number");
    EXPECT_FALSE(found);
}

TEST(Translations, ReadingLines)
{
    const struct {
        const char* what;
        const char* text;
        const char* key;
        std::vector<std::string> columns;
    } cases[] = {
        { "blanks at the ends of a line", "   Science \tGwyddoniaeth\t \t", "Science ", { "Gwyddoniaeth" } },
        { "blanks inside columns stay", "Art and Design\t Celf a Dylunio \tArts", "Art and Design",
            { " Celf a Dylunio ", "Arts" } },
        { "empty columns count", "History\t\t\tGeschichte", "History", { "", "", "Geschichte" } },
        { "CR LF endings", "Music\tCerddoriaeth\r\nArt\tCelf\r\n", "Art", { "Celf" } },
        { "CR endings", "Music\tCerddoriaeth\rArt\tCelf\r", "Music", { "Cerddoriaeth" } },
        { "no line end at the end", "Music\tCerddoriaeth", "Music", { "Cerddoriaeth" } },
        { "the later line wins", "Music\tCerddoriaeth\nMusic\tMiwsig\tMusique\n", "Music", { "Miwsig", "Musique" } },
        { "UTF-8 text", "Welsh\tCymraeg\nDrama\tDrama ŵyr ŷ\n", "Drama", { "Drama ŵyr ŷ" } },
        { "a byte-order mark before the first key", "\xEF\xBB\xBFMusic\tCerddoriaeth", "Music", { "Cerddoriaeth" } },
        { "a line without a tab", "Art\nMusic\tCerddoriaeth", "Art", { "<absent>" } },
        { "a line whose only tab is trailing", "Art\t\nMusic\tCerddoriaeth", "Art", { "<absent>" } },
        { "an empty key", "\tCelf\n", "", { "<absent>" } },
        { "leading tabs are not blanks", "\tArt\tCelf\n", "Art", { "<absent>" } },
    };
    for (const auto& each : cases)
        EXPECT_EQ(ColumnsOf(Loaded(each.text), each.key), each.columns) << each.what;
}

TEST(Translations, EmptyAndMalformedFiles)
{
    for (const char* text : { "", "\n\r\n\r", "Art", "\t\t\t", "   \t  ", "\xEF\xBB\xBF" }) {
        const Translations translations = Loaded(text);
        EXPECT_TRUE(translations.Empty()) << text;
        EXPECT_EQ(translations.Lookup("Art", 1), "Art");
        EXPECT_EQ(translations.Lookup("Art: Drawing", 2), "Art: Drawing");
    }
    EXPECT_EQ(Loaded("A\tB\n\nC\tD\n\r\n").Snapshot()->size(), 2u);
}

TEST(Translations, LoadAddsAndClearEmpties)
{
    Translations translations;
    EXPECT_TRUE(translations.Empty());
    translations.Load("Mathematics\tMathemateg\n");
    translations.Load("Science\tGwyddoniaeth\n");
    EXPECT_EQ(translations.Lookup("Mathematics", 1), "Mathemateg");
    EXPECT_EQ(translations.Lookup("Science", 1), "Gwyddoniaeth");
    translations.Clear();
    EXPECT_TRUE(translations.Empty());
    EXPECT_EQ(translations.Lookup("Mathematics", 1), "Mathematics");
}

TEST(Translations, ACopyKeepsTheTableItWasMadeWith)
{
    Translations shown = Loaded("Mathematics\tMathemateg\n");
    const Translations job = shown; // what an output job takes with it
    const auto before = shown.Snapshot();

    shown.Clear();
    shown.Load("Mathematics\tMathématiques\n");
    EXPECT_EQ(shown.Lookup("Mathematics", 1), "Mathématiques");
    EXPECT_EQ(job.Lookup("Mathematics", 1), "Mathemateg");
    // A snapshot taken earlier is never changed by a reload.
    EXPECT_EQ(before->at("Mathematics"), std::vector<std::string> { "Mathemateg" });

    Translations other;
    other = shown;
    shown.Clear();
    EXPECT_EQ(other.Lookup("Mathematics", 1), "Mathématiques");
    other = other;
    EXPECT_EQ(other.Lookup("Mathematics", 1), "Mathématiques");
}

// Output jobs look headings up, on the table itself and on copies of it, and expand section
// texts, while the UI thread reloads the dictionaries as the loader does (empty the table,
// then load a file into it). Every lookup must give the heading of one whole table: run under
// ThreadSanitizer, any unguarded access to the table is reported.
TEST(Translations, LookupsWhileTheTableIsReloaded)
{
    const std::string files[] = {
        "Mathematics\tMathemateg\nScience\tGwyddoniaeth\n",
        "Mathematics\tMathématiques\nScience\tSciences\nHistory\tHistoire\n",
    };
    Translations translations = Loaded(files[0]);

    constexpr int kReaders = 6;
    constexpr int kReloads = 400;
    constexpr int kLeastLookups = 2000;
    std::latch start(kReaders + 1);
    std::atomic<bool> reloading { true };
    std::atomic<int> wrong { 0 };

    Pupil pupil;
    pupil.forename = "Siân";
    pupil.gender = 1;

    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            MarkupContext context;
            context.pupil = &pupil;
            start.arrive_and_wait();
            for (int n = 0; n < kLeastLookups || reloading.load(); ++n) {
                // Half the readers look up in the shared table, half in a copy taken per "job".
                const Translations job = r % 2 ? translations : Translations();
                const Translations& table = r % 2 ? job : translations;
                const std::string heading = table.Lookup("Mathematics: Number work", 2);
                if (heading != "Mathematics: Number work" && heading != "Mathematics / Mathemateg: Number work"
                    && heading != "Mathematics / Mathématiques: Number work")
                    ++wrong;
                const std::string history = table.Lookup("History", 1);
                if (history != "History" && history != "Histoire")
                    ++wrong;
                if (r % 2) {
                    // One job's table gives the same answer for as long as the job runs.
                    if (job.Lookup("Science", 1) != job.Lookup("Science", 1))
                        ++wrong;
                }
                if (markup::ExpandText("[He/She] works hard. [His/Her] work is neat.", context)
                    != "Siân works hard. Her work is neat.")
                    ++wrong;
            }
        });
    }

    start.arrive_and_wait();
    for (int n = 0; n < kReloads; ++n) {
        translations.Clear();
        translations.Load(files[size_t(n % 2)]);
    }
    reloading = false;
    for (std::thread& reader : readers)
        reader.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(translations.Lookup("History", 1), "Histoire");
}

}
