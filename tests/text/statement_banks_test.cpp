// Statement bank files: their encodings (checked against iconv), their lines, their names,
// and the list of banks read from the downloaded and the teacher's own folders.
#include "text/statement_banks.h"

#include "foundation/files.h"
#include "platform/folders.h"
#include "school/demo_school.h"
#include "support/recording_opener.h"
#include "support/run_tool.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

using namespace qm;

// Runs UTF-8 text through iconv and returns the raw bytes it writes, so the expected encodings
// come from a second implementation. A failed run is recorded with EXPECT because ASSERT can't be
// used in a function that returns a value; the caller then carries on with whatever output there
// was.
std::string Iconv(const std::string& to, const std::string& utf8)
{
    auto result = test::RunTool({ "iconv", "-f", "UTF-8", "-t", to }, utf8, test::ToolOptions { {}, true });
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    return result.output;
}

// Makes the parent folders first, since an ofstream never creates them. Binary mode keeps CR LF
// pairs and UTF-16 bytes exactly as given. The stream closes when the function returns, so the
// file is complete before a caller loads it.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A bank with every kind of line, with characters beyond ASCII that Windows-1252 also has.
const std::string kBankUtf8 = "T\tReading \xe2\x80\x93 Year 3\r\n"
                              "L\tPhonics|Sounds and letters\r\n"
                              "H\tDecoding\r\n"
                              "S\t[He/She] reads \xe2\x80\x9c" "aloud\xe2\x80\x9d with confidence.\r\n"
                              "S\tIt\xe2\x80\x99s caf\xc3\xa9 time \xe2\x82\xac.\r\n"
                              "t\tGeneral\n"
                              "S\tWorks hard.\n";

// Checks the tree that kBankUtf8 must give, whichever encoding it came through. Each size is
// asserted before the elements are indexed. A failed ASSERT leaves only this helper, so the
// calling test goes on to its next check.
void ExpectTheBank(const banks::Bank& bank)
{
    ASSERT_EQ(bank.tabs.size(), 2u);
    EXPECT_EQ(bank.tabs[0].name, "Reading \xe2\x80\x93 Year 3");
    EXPECT_FALSE(bank.tabs[0].general);
    ASSERT_EQ(bank.tabs[0].levels.size(), 1u);
    const banks::Level& level = bank.tabs[0].levels[0];
    EXPECT_EQ(level.name, "Phonics");
    EXPECT_EQ(level.tooltip, "Sounds and letters");
    ASSERT_EQ(level.items.size(), 3u);
    EXPECT_TRUE(level.items[0].heading);
    EXPECT_EQ(level.items[0].text, "Decoding");
    EXPECT_FALSE(level.items[1].heading);
    EXPECT_EQ(level.items[1].text, "[He/She] reads \xe2\x80\x9c" "aloud\xe2\x80\x9d with confidence.");
    EXPECT_EQ(level.items[2].text, "It\xe2\x80\x99s caf\xc3\xa9 time \xe2\x82\xac.");
    // The lower-case "t" line makes a general tab. No L line follows it, so its statement lands in
    // a level made for it with an empty name.
    EXPECT_TRUE(bank.tabs[1].general);
    ASSERT_EQ(bank.tabs[1].levels.size(), 1u);
    EXPECT_EQ(bank.tabs[1].levels[0].name, "");
    ASSERT_EQ(bank.tabs[1].levels[0].items.size(), 1u);
    EXPECT_EQ(bank.tabs[1].levels[0].items[0].text, "Works hard.");
}

TEST(BankText, EveryEncodingReadsAsItsUtf8Form)
{
    // Naming UTF-16LE outright makes iconv leave out the byte-order mark, so the mark is put in
    // front by hand.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "UTF-8", kBankUtf8 },
        { "UTF-8 with its mark", "\xEF\xBB\xBF" + kBankUtf8 },
        { "UTF-16LE with its mark", "\xFF\xFE" + Iconv("UTF-16LE", kBankUtf8) },
        { "Windows-1252", Iconv("WINDOWS-1252", kBankUtf8) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        banks::Bank bank;
        // Set before the parse to show that ParseBank fills the tabs and leaves the name alone.
        bank.name = "kept";
        ASSERT_TRUE(banks::ParseBank(c.bytes, bank));
        ExpectTheBank(bank);
        EXPECT_EQ(bank.name, "kept");
    }
    // UTF-16 big-endian is no bank.
    banks::Bank bank;
    // Three stale tabs, so that the empty list below proves a refused parse clears what the bank
    // held.
    bank.tabs.resize(3);
    EXPECT_FALSE(banks::ParseBank("\xFE\xFF" + Iconv("UTF-16BE", kBankUtf8), bank));
    EXPECT_TRUE(bank.tabs.empty());
}

TEST(BankText, DecodingAgreesWithIconv)
{
    // Every byte from 0x80 up, as Python's own Windows-1252 codec reads it; the five bytes it
    // leaves unassigned become "?".
    std::string high;
    // The counter is an int because an 8-bit one could never pass 0xFF and the loop wouldn't end.
    // The resulting string starts with bytes that can't begin a UTF-8 character, so it has to be
    // read as Windows-1252.
    for (int b = 0x80; b <= 0xFF; ++b)
        high += char(b);
    bool ok = false;
    const std::string decoded = banks::DecodeText(high, ok);
    EXPECT_TRUE(ok);
    // Python turns each unassigned byte into U+FFFD, and the script then changes that to "?" to
    // match what DecodeText gives.
    auto reference = test::RunPython("import sys\n"
                                     "data = sys.stdin.buffer.read()\n"
                                     "text = data.decode('cp1252', errors='replace').replace('\\ufffd', '?')\n"
                                     "sys.stdout.buffer.write(text.encode('utf-8'))\n",
        {}, high);
    ASSERT_EQ(reference.exitCode, 0) << reference.output;
    EXPECT_EQ(decoded, reference.output);
    // The apostrophe of a Windows-1252 file.
    EXPECT_EQ(banks::DecodeText("It\x92s", ok), "It\xe2\x80\x99s");

    // UTF-16: characters beyond the first plane through surrogate pairs, as iconv writes them.
    const std::string wide = "a\xf0\x9f\x98\x80 \xe1\x88\xb4 \xc5\xb5";
    EXPECT_EQ(banks::DecodeText("\xFF\xFE" + Iconv("UTF-16LE", wide), ok), wide);
    EXPECT_TRUE(ok);

    // Rows holding zero bytes pass an explicit length, since a plain literal would end at the
    // first zero. In the odd-byte row the 7 bytes are the mark, "a", "b" and half a unit, which is
    // dropped. The damaged UTF-8 rows are read whole as Windows-1252 instead: the lone C3 in
    // "caf\xc3" becomes U+00C3, written C3 83.
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        { "empty", "", "" },
        { "UTF-16 under four bytes", "\xFF\xFE" "a", "" },
        { "UTF-16 mark alone", "\xFF\xFE", "" },
        { "UTF-16 last odd byte", std::string("\xFF\xFE" "a\0b\0c", 7), "ab" },
        { "UTF-16 high surrogate at the end", std::string("\xFF\xFE" "a\0\x3D\xD8", 6), "a\xef\xbf\xbd" },
        { "UTF-16 high surrogate before a letter", std::string("\xFF\xFE\x3D\xD8" "b\0", 6), "\xef\xbf\xbd" "b" },
        { "UTF-16 low surrogate alone", std::string("\xFF\xFE\x00\xDC" "b\0", 6), "\xef\xbf\xbd" "b" },
        { "UTF-8 cut short", "caf\xc3", "caf\xc3\x83" },
        { "UTF-8 lead byte without its follower", "\xc3" "a", "\xc3\x83" "a" },
        { "a follower alone", "\x80", "\xe2\x82\xac" },
        { "five-byte lead", "\xf8\x80\x80\x80\x80", "\xc3\xb8\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac" },
        { "UTF-8 four bytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(banks::DecodeText(c.bytes, ok), c.text) << c.what;
        EXPECT_TRUE(ok) << c.what;
    }
    // A big-endian mark is a failure: the text is empty and ok is cleared. The table above has
    // empty results with ok still true, so callers must look at ok and not at the length.
    EXPECT_EQ(banks::DecodeText("\xFE\xFF\0a", ok), "");
    EXPECT_FALSE(ok);
}

TEST(BankText, Lines)
{
    // In a shape, "(|)" is a level with neither name nor tooltip, made because an item came before
    // any L line. A level line splits at its first bar only: "B|tip|more" gives the name "B" and
    // the tooltip "tip|more", printed as "(B|tip|more)".
    struct Case {
        const char* what;
        std::string text;
        std::string shape; // tab|level|items... per tab, ";" between tabs
    } cases[] = {
        { "a statement first", "S\tWorks hard.", "(|)S:Works hard." },
        { "a heading first", "H\tAttitude\rS\tKind.", "(|)H:Attitude S:Kind." },
        { "a level first", "L\tGood\rS\tKind.", "(Good|)S:Kind." },
        { "no tab character", "Tab without a tab character\rS\tKind.", "(|)S:Kind." },
        { "a longer kind", "Title\tReading", "Reading" },
        { "the text after the first tab", "S\ta\tb", "(|)S:a\tb" },
        { "a tab first is no kind", "\tS\tKind.", "" },
        { "one letter alone", "S", "" },
        { "other kinds ignored", "X\tno\rS\tyes", "(|)S:yes" },
        { "empty lines", "\r\n\r\nT\tA\r\n\r\nL\tB|tip|more\r\n", "A(B|tip|more)" },
        { "later items stay in the level", "T\tA\rS\tone\rH\ttwo\rT\tB\rS\tthree",
            "A(|)S:one H:two;B(|)S:three" },
        { "a level with no tab, then another", "L\tX\rL\tY\rS\tz", "(X|)(Y|)S:z" },
        { "an empty tab name", "T\t\rS\tx", "(|)S:x" },
    };
    for (const Case& c : cases) {
        banks::Bank bank;
        ASSERT_TRUE(banks::ParseBank(c.text, bank)) << c.what;
        std::string shape;
        for (const banks::Tab& tab : bank.tabs) {
            // Comparing addresses finds the first element, so the separator goes only between
            // elements. This needs the loop variable to be a reference; a copy would never have
            // the same address.
            if (&tab != &bank.tabs.front())
                shape += ";";
            shape += tab.name;
            for (const banks::Level& level : tab.levels) {
                shape += "(" + level.name + "|" + level.tooltip + ")";
                for (const banks::Item& item : level.items) {
                    if (&item != &level.items.front())
                        shape += " ";
                    shape += std::string(item.heading ? "H:" : "S:") + item.text;
                }
            }
        }
        EXPECT_EQ(shape, c.shape) << c.what;
    }
    // The current level is made once, then found again.
    banks::Bank bank;
    // On an empty bank this makes both a tab and a level. The second call must return the same
    // address, which shows that it finds the level and doesn't add another.
    banks::Level& level = banks::CurrentLevel(bank);
    level.name = "x";
    EXPECT_EQ(&banks::CurrentLevel(bank), &level);
    EXPECT_EQ(bank.tabs.size(), 1u);
}

TEST(BankText, HostileBytesNeverBreakTheReading)
{
    // Random bytes of every kind: the parse always ends with no line break inside a text, and
    // whatever was converted (from UTF-16 or Windows-1252) is well-formed UTF-8 by Python's own
    // strict reader.
    unsigned long long seed = test::TestSeed();
    // A linear congruential generator, whose unsigned product simply wraps. The top byte is taken
    // because the low bits of such a generator repeat after very short periods.
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return (unsigned char)(seed >> 56);
    };
    std::vector<std::string> converted;
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        // Sizes run from 0 to 1020 in steps of 4, so empty input can turn up too.
        const int size = next() * 4;
        for (int i = 0; i < size; ++i) {
            const unsigned char b = next();
            // Bytes below 40, about one in six, become one of the eight characters that give a
            // bank its structure; 37, for example, gives 37 % 8 = 5, the tab character. Evenly
            // random bytes would seldom form a line of a known kind.
            bytes += char(b < 40 ? "TtLHS\t\r\n"[b % 8] : b);
        }
        // Every third round gets the UTF-16LE mark, so that decoder is exercised in 100 of the 300
        // rounds.
        if (round % 3 == 1)
            bytes = "\xFF\xFE" + bytes;
        bool ok = false;
        const std::string text = banks::DecodeText(bytes, ok);
        // Text equal to its input was passed through unconverted, so only changed text is kept for
        // the UTF-8 check.
        if (text != bytes)
            converted.push_back(text);
        banks::Bank bank;
        banks::ParseBank(bytes, bank);
        for (const banks::Tab& tab : bank.tabs) {
            EXPECT_EQ(tab.name.find_first_of("\r\n"), std::string::npos);
            for (const banks::Level& level : tab.levels) {
                for (const banks::Item& item : level.items)
                    EXPECT_EQ(item.text.find_first_of("\r\n"), std::string::npos);
            }
        }
    }
    // The 100 marked rounds reach this number by themselves, because UTF-8 output can't start with
    // FF FE. Without the check, an empty list would let the rest of the test pass with nothing
    // compared.
    ASSERT_GE(converted.size(), 100u);
    // Malformed bytes decode to U+FFFD and so encode back to something different; only well-formed
    // text survives the round trip unchanged.
    const std::vector<std::string> checked = test::PythonMap("",
        "b'1' if data.decode('utf-8', 'replace').encode('utf-8') == data else b'0'", converted);
    ASSERT_EQ(checked.size(), converted.size());
    for (size_t i = 0; i < checked.size(); ++i)
        EXPECT_EQ(checked[i], "1") << i;
}

// The kind comes from an ending matched with its case: " _Levels-" is 1, " _Full-" is 2, anything
// else 0. Another marked ending, "_full-" included, moves into brackets in the subject. A leading
// Z or W is dropped before the other prefixes are looked at, so "Z FP Music _Levels-" becomes
// "Foundation - Music" of kind 1. The name keeps the file name as given, even where the subject is
// trimmed.
TEST(BankNames, SubjectAndKind)
{
    struct Case {
        const char* file;
        const char* subject;
        int kind;
    } cases[] = {
        { "Science", "Science", 0 },
        { "Science _Levels-", "Science", 1 },
        { "Science _Full-", "Science", 2 },
        { "Science _full-", "Science (full)", 0 },
        { "Science _KS2-", "Science (KS2)", 0 },
        { "Science _KS2- _Full-", "Science (KS2)", 2 },
        { "FP Communication and Language", "Foundation - Communication and Language", 0 },
        { "fp Maths", "Foundation - Maths", 0 },
        { "Z Maths", "Maths", 0 },
        { "w Maths", "Maths", 0 },
        { "W Welsh Reading", "Welsh - Reading", 0 },
        { "Hebrew Prayer", "Hebrew - Prayer", 0 },
        { "DM Physical", "Development Matters - Physical", 0 },
        { "Z FP Music _Levels-", "Foundation - Music", 1 },
        { "  Art  ", "Art", 0 },
        { "Welsh", "Welsh", 0 },
    };
    for (const Case& c : cases) {
        banks::Bank bank;
        banks::NameBank(c.file, bank);
        EXPECT_EQ(bank.name, c.file);
        EXPECT_EQ(bank.subject, c.subject) << c.file;
        EXPECT_EQ(bank.kind, c.kind) << c.file;
    }
}

TEST(BankFolders, OwnBanksReplaceDownloadedOnesOfTheSameSubjectAndKind)
{
    test::TempDir root;
    const auto downloaded = root / "Local-banks";
    const auto own = root / "Settings-banks";
    // This file and the own Science.txt share subject and kind 0, so the own one must replace it.
    // The levels bank has kind 1 and no rival, so it stays.
    WriteBytes(downloaded / "Science.txt", "S\tdownloaded years\n");
    WriteBytes(downloaded / "Science _Levels-.txt", "S\tdownloaded levels\n");
    // The extension counts in any case. The big-endian file, the .md file and the file in a
    // subfolder must all be left out.
    WriteBytes(downloaded / "Art.TXT", "S\tart\n");
    WriteBytes(downloaded / "Big Endian.txt", "\xFE\xFF" + Iconv("UTF-16BE", "S\tno\n"));
    WriteBytes(downloaded / "notes.md", "S\tnot a bank file\n");
    WriteBytes(downloaded / "sub" / "Deep.txt", "S\tnot read\n");
    WriteBytes(own / "Science.txt", "S\tmine\n");
    WriteBytes(own / "History.txt", "\xFF\xFE" + Iconv("UTF-16LE", "S\tmy history\n"));
    // A folder whose name ends like a bank file must not be read or counted.
    std::filesystem::create_directories(own / "Folder.txt");

    BankFiles files;
    // A wrong starting value, to show that loading sets the count afresh instead of adding to it.
    files.ownBankCount = 9;
    LoadBankFiles(files, downloaded, own);
    EXPECT_FALSE(files.demoBanksInUse);
    EXPECT_EQ(files.ownBankCount, 2);
    // Sorted by subject; the two Science banks in either order.
    std::vector<std::string> seen;
    for (const banks::Bank& bank : files.banks)
        seen.push_back(bank.subject + "/" + std::to_string(bank.kind) + "/" + bank.tabs[0].levels[0].items[0].text);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "Art/0/art");
    EXPECT_EQ(seen[1], "History/0/my history");
    // Comparing as a set accepts the two Science banks in either order, since the sort by subject
    // doesn't separate them.
    EXPECT_EQ(std::set<std::string>(seen.begin() + 2, seen.end()),
        (std::set<std::string> { "Science/1/downloaded levels", "Science/0/mine" }));
    EXPECT_EQ(files.banks[2].name == "Science" ? files.banks[3].name : files.banks[2].name, "Science _Levels-");

    // A later own bank of the same subject and kind replaces an earlier one, whatever the
    // order the folder lists them in.
    WriteBytes(own / "Z Science.txt", "S\tmine too\n");
    LoadBankFiles(files, downloaded, own);
    // The count covers the own files that were read, so it rises to 3 although two of them end up
    // as one bank.
    EXPECT_EQ(files.ownBankCount, 3);
    int scienceYears = 0;
    for (const banks::Bank& bank : files.banks)
        scienceYears += bank.subject == "Science" && bank.kind == 0;
    EXPECT_EQ(scienceYears, 1);
}

TEST(BankFolders, NoBankFilesGiveTheSampleBanks)
{
    test::TempDir root;
    BankFiles files;
    // Missing folders are no error: the sample banks step in, and they don't count as the
    // teacher's own.
    LoadBankFiles(files, root / "missing", root / "missing too");
    EXPECT_TRUE(files.demoBanksInUse);
    EXPECT_EQ(files.ownBankCount, 0);
    const auto samples = demo::SampleBanks();
    ASSERT_EQ(files.banks.size(), samples.size());
    // Neighbours may be equal, because one subject can have banks of several kinds.
    for (size_t i = 1; i < files.banks.size(); ++i)
        EXPECT_LE(files.banks[i - 1].subject, files.banks[i].subject);
    for (const banks::Bank& bank : files.banks)
        EXPECT_FALSE(bank.tabs.empty()) << bank.name;

    // A file too large to be a bank is skipped, like an unreadable one.
    WriteBytes(root / "own" / "Huge.txt", "S\tx\n" + std::string(banks::kMaxBankFileBytes, 'x'));
    LoadBankFiles(files, root / "missing", root / "own");
    EXPECT_TRUE(files.demoBanksInUse);
    EXPECT_EQ(files.ownBankCount, 0);
}

TEST(BankFolders, TheOwnFolderIsOpenedAsOneArgument)
{
    // A folder name that a shell would take apart or run: xdg-open gets it whole.
    test::TempDir root;
    const std::filesystem::path data = root / "it's $(touch pwned); a b";
    // Set before the folder is opened, because the path is worked out from the settings folder.
    platform::SetDataFolderOverride(data);
    test::RecordingOpener opener(root / "bin", root / "record.txt");
    auto opening = OpenOwnBanksFolder();
    // The record can be read only once the opener has finished.
    ASSERT_TRUE(opening->WaitDone(qm::test::kWaitLimitMs));
    EXPECT_EQ(opening->Error(), "");
    // Worked out while the override still holds; after it is cleared, SettingsFolder no longer
    // points into the temporary folder.
    const std::filesystem::path folder = platform::SettingsFolder() / "banks";
    platform::SetDataFolderOverride({});
    // Nothing in this test makes the folder, so opening it must have done so.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    std::string record;
    ASSERT_TRUE(ReadFile(root / "record.txt", record));
    // The record holds the argument count and then the argument. A name split at its blanks would
    // give a count above 1.
    EXPECT_EQ(record, "1\n" + folder.string() + "\n");
    // A shell running the name would leave "pwned" in its working directory, so both likely places
    // are checked.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(root / "pwned"));
}

TEST(BankFolders, TheProgramFolders)
{
    // Must come before the folders are asked for, so that the test neither reads nor writes the
    // user's real ones.
    test::TempHome home;
    WriteBytes(platform::LocalFolder() / "banks" / "Maths.txt", "S\tcounts\n");
    WriteBytes(platform::SettingsFolder() / "banks" / "Maths.txt", "S\tmine\n");
    BankFiles files;
    // Without folders given, "banks" under the local folder holds the downloaded files and "banks"
    // under the settings folder the teacher's own. Both files are Maths, so the surviving text
    // shows which folder is taken as which.
    LoadBankFiles(files);
    ASSERT_EQ(files.banks.size(), 1u);
    EXPECT_EQ(files.banks[0].tabs[0].levels[0].items[0].text, "mine");
    EXPECT_EQ(files.ownBankCount, 1);
}

}
