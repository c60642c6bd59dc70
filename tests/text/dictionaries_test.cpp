// Dictionary word lists and folders, the own words' stored form and file name, and a real
// British English word list made into both formats by an independent writer.

#include "text/dictionaries.h"

#include "foundation/files.h"
#include "support/run_tool.h"
#include "support/temp_home.h"
#include "text/translations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <random>
#include <string>

namespace qm::spell {
namespace {

const char* const kBritishList = "/usr/share/dict/british-english";

WordSet TextList(std::string_view text)
{
    WordSet words;
    AddWordList(words, text);
    return words;
}

WordSet CompactList(std::string_view bytes)
{
    WordSet words;
    AddCompactWordList(words, bytes);
    return words;
}

TEST(DictionaryLists, TextList)
{
    EXPECT_EQ(TextList("  teacher  \n# note\n\n"), WordSet { "teacher" });
    EXPECT_EQ(TextList("\xEF\xBB\xBFone\rtwo\r\nthree\n\tfour \t\r\r"), (WordSet { "one", "two", "three", "four" }));
    // Words stay as written: case, inner blanks, a "#" that isn't first.
    EXPECT_EQ(TextList("London\nice cream\nC#\n #x"), (WordSet { "London", "ice cream", "C#" }));
    EXPECT_EQ(TextList(""), WordSet {});
    EXPECT_EQ(TextList("\xEF\xBB\xBF"), WordSet {});
    // A byte-order mark is skipped only at the start.
    EXPECT_EQ(TextList("a\n\xEF\xBB\xBF" "b"), (WordSet { "a", "\xEF\xBB\xBF" "b" }));
}

TEST(DictionaryLists, CompactList)
{
    using namespace std::string_literals;
    EXPECT_EQ(CompactList("\x01pupil\x10\x10s\x00"s), (WordSet { "pupil", "pupil's", "pupils" }));
    // Flag 0 ends the list; data beginning with it holds nothing.
    EXPECT_EQ(CompactList("\x00pupil"s), WordSet {});
    EXPECT_EQ(CompactList("\x01" "a\x00\x01" "b"s), WordSet { "a" });
    // The end of the data ends the last entry; other flag bits carry nothing.
    EXPECT_EQ(CompactList("\x0Fteach\x1F" "er\x13" "es\x02" "ball"s), (WordSet { "teach", "teacher", "teaches", "ball" }));
    // Latin-1 characters become UTF-8.
    EXPECT_EQ(CompactList("\x01" "caf\xE9\x10s"s), (WordSet { "caf\xC3\xA9", "caf\xC3\xA9s" }));
    // An ending before any base word is the ending alone; empty entries add nothing.
    EXPECT_EQ(CompactList("\x10s\x01\x01x"s), (WordSet { "s", "x" }));
    EXPECT_EQ(CompactList("\x10"s), (WordSet { "'s" }));
    EXPECT_EQ(CompactList(""s), WordSet {});
    // A first byte that isn't a control byte is still the first entry's flag.
    EXPECT_EQ(CompactList("xyz"s), (WordSet { "yz" }));
}

TEST(DictionaryLists, HostileListsAreBounded)
{
    // An entry too long to be a word is skipped, with the forms built on it.
    const std::string longWord(kMaxWordBytes + 1, 'a');
    EXPECT_EQ(CompactList("\x01" + longWord + "\x10s\x01ok"), WordSet { "ok" });
    EXPECT_EQ(TextList(longWord + "\nok\n" + std::string(kMaxWordBytes, 'b')), (WordSet { "ok", std::string(kMaxWordBytes, 'b') }));
    // Latin-1 doubles in UTF-8: 60 high bytes make a 120-byte word, which is too long.
    EXPECT_EQ(CompactList("\x01" + std::string(60, '\xE9')), WordSet {});
    // Every byte string is read without harm.
    std::string all;
    for (int i = 0; i < 4096; ++i)
        all += char((i * 37 + 11) % 256);
    (void)CompactList(all);
    (void)TextList(all);
}

TEST(DictionaryFolders, FilesByNameAndExtension)
{
    test::TempDir folder;
    ASSERT_TRUE(WriteFileAtomic(folder / "Words.TXT", "pupil\n"));
    ASSERT_TRUE(WriteFileAtomic(folder / "EXTRA.DAT", std::string("\x01teacher\x10s", 10)));
    ASSERT_TRUE(WriteFileAtomic(folder / "TRANSLATE.TXT", "English\tSaesneg\n"));
    ASSERT_TRUE(WriteFileAtomic(folder / "notes.md", "ignored\n"));
    ASSERT_TRUE(WriteFileAtomic(folder / "list.txt.bak", "ignored\n"));
    std::filesystem::create_directory(folder / "more.txt"); // a folder can't be read as a list
    WordSet dictionary;
    LoadDictionaryFolder(dictionary, folder.Path());
    EXPECT_EQ(dictionary, (WordSet { "pupil", "teacher", "teachers" }));
    // A missing folder adds nothing and keeps what was there.
    LoadDictionaryFolder(dictionary, folder / "missing");
    EXPECT_EQ(dictionary.size(), 3u);
}

TEST(DictionaryFolders, AFileTooLargeToBeAListIsSkipped)
{
    test::TempDir folder;
    ASSERT_TRUE(WriteFileAtomic(folder / "huge.txt", "huge\n"));
    std::filesystem::resize_file(folder / "huge.txt", kMaxDictionaryFileBytes + 1); // sparse
    ASSERT_TRUE(WriteFileAtomic(folder / "small.txt", "small\n"));
    WordSet dictionary;
    LoadDictionaryFolder(dictionary, folder.Path());
    EXPECT_EQ(dictionary, WordSet { "small" });
}

// A text list's file is read a chunk of 64 KiB at a time: its words are those of its bytes
// read whole, whatever lines the chunks' ends fall in.
TEST(DictionaryFolders, AListFileReadsAsItsBytesWould)
{
    std::mt19937 random(test::TestSeed());
    std::string mixed = "\xEF\xBB\xBF";
    const char* const ends[] = { "\n", "\r\n", "\r", "\n\n" };
    while (mixed.size() < 300000) {
        std::string line(std::uniform_int_distribution<size_t>(0, 14)(random), ' ');
        for (char& c : line)
            c = "abcdefghij #\t'-"[random() % 15];
        if (random() % 500 == 0)
            line += std::string(std::uniform_int_distribution<size_t>(90, 110)(random), 'z');
        mixed += line;
        mixed += ends[random() % std::size(ends)];
    }
    std::string crlfAtTheChunksEnd(65535 - 3, 'a'); // "\r" the first chunk's last byte
    crlfAtTheChunksEnd += "\nbb\r\ncc\n";
    const std::string blanks(150000, ' ');
    const std::string cases[] = {
        mixed,
        crlfAtTheChunksEnd,
        "first\n" + blanks + "cat" + blanks + "\nlast",  // a line longer than two chunks
        blanks + "dog",                                  // no line end at all
        std::string(70000, 'x') + "\nshort",             // a line too long to be a word
        "\xEF\xBB\xBF",
        "",
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        test::TempDir folder;
        ASSERT_TRUE(WriteFileAtomic(folder / "list.txt", cases[i]));
        WordSet dictionary;
        LoadDictionaryFolder(dictionary, folder.Path());
        const WordSet expected = TextList(cases[i]);
        EXPECT_EQ(dictionary.size(), expected.size()) << "case " << i;
        EXPECT_TRUE(dictionary == expected) << "case " << i;
    }
    EXPECT_TRUE(TextList(cases[2]).contains("cat"));
    EXPECT_TRUE(TextList(cases[3]).contains("dog"));
}

TEST(DictionaryFolders, TheBuiltInListStandsInUntilADownloadedOneComes)
{
    test::TempDir downloaded, own, system;
    ASSERT_TRUE(WriteFileAtomic(system / "british-english", "helpful\nhelpfully\n"));
    ASSERT_TRUE(WriteFileAtomic(own / "b.txt", "beta\n"));
    Translations titles;
    WordSet dictionary;
    struct Case {
        const char* downloadedFile; // written into the downloaded folder; null for none
        const char* bytes;
        WordSet expected;
    } cases[] = {
        { nullptr, "", { "helpful", "helpfully", "beta" } },     // nothing downloaded yet
        { "empty.txt", "# no words\n", { "helpful", "helpfully", "beta" } }, // nothing usable
        { "a.txt", "alpha\n", { "alpha", "beta" } },              // the download replaces it
    };
    for (const Case& c : cases) {
        if (c.downloadedFile)
            ASSERT_TRUE(WriteFileAtomic(downloaded / c.downloadedFile, c.bytes));
        LoadDictionaries(dictionary, titles, downloaded.Path(), own.Path(), system / "british-english");
        EXPECT_EQ(dictionary, c.expected) << (c.downloadedFile ? c.downloadedFile : "(none)");
    }
    // A built-in list that isn't there adds nothing.
    LoadDictionaries(dictionary, titles, downloaded / "none", own.Path(), system / "missing");
    EXPECT_EQ(dictionary, WordSet { "beta" });
}

TEST(DictionaryFolders, LoadingBothFoldersAndTheTitles)
{
    test::TempDir downloaded, own;
    ASSERT_TRUE(WriteFileAtomic(downloaded / "a.txt", "alpha\n"));
    ASSERT_TRUE(WriteFileAtomic(own / "b.txt", "beta\n"));
    ASSERT_TRUE(WriteFileAtomic(downloaded / "translate.txt", "English\tSaesneg\n"));
    WordSet dictionary { "stale" };
    Translations titles;
    titles.Load("Old\tHen\n");
    LoadDictionaries(dictionary, titles, downloaded.Path(), own.Path());
    EXPECT_EQ(dictionary, (WordSet { "alpha", "beta" }));
    bool found = false;
    EXPECT_EQ(titles.Find("English", 1, found), "Saesneg");
    EXPECT_TRUE(found);
    (void)titles.Find("Old", 1, found);
    EXPECT_FALSE(found);
    // The teacher's translate.txt replaces the downloaded one whole.
    ASSERT_TRUE(WriteFileAtomic(own / "Translate.txt", "Maths\tMathemateg\n"));
    LoadDictionaries(dictionary, titles, downloaded.Path(), own.Path());
    (void)titles.Find("English", 1, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(titles.Find("Maths", 1, found), "Mathemateg");
    EXPECT_TRUE(found);
    // Neither folder: everything empty.
    LoadDictionaries(dictionary, titles, downloaded / "none", own / "none");
    EXPECT_TRUE(dictionary.empty());
    EXPECT_TRUE(titles.Empty());
}

TEST(OwnWords, StoredForm)
{
    EXPECT_EQ(OwnWordsText(WordSet { "phonics", "Oakfield", "\xC3\xA9t\xC3\xA9", "Zara" }),
        "Oakfield\rZara\rphonics\r\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(OwnWordsText(WordSet {}), "");
    EXPECT_EQ(OwnWordsText(WordSet { "one" }), "one");
    const WordSet words { "b", "a", "Mrs O'Neill" };
    EXPECT_EQ(TextList(OwnWordsText(words)), words);
}

TEST(OwnWords, FileNamesAreSafe)
{
    struct Case {
        std::string teacher, file;
    } cases[] = {
        { "", "demo.txt" },
        { "demo", "demo.txt" },
        { "jsmith", "jsmith.txt" },
        { "Mrs O'Neill", "Mrs O'Neill.txt" },
        { "..", "%2E..txt" },
        { ".", "%2E.txt" },
        { "../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd.txt" },
        { "a\\b:c", "a%5Cb%3Ac.txt" },
        { "50%", "50%25.txt" },
        { std::string("nul\0x", 5), "nul%00x.txt" },
        { "line\nbreak", "line%0Abreak.txt" },
        { "J\xC3\xB3zef", "J\xC3\xB3zef.txt" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(OwnWordsFileName(c.teacher), c.file) << c.teacher;
    // A long name is cut, made distinct by a digest, and stays one short file name.
    const std::string first = OwnWordsFileName(std::string(300, 'a'));
    const std::string second = OwnWordsFileName(std::string(299, 'a') + "b");
    EXPECT_NE(first, second);
    EXPECT_LE(first.size(), 200u);
    EXPECT_EQ(OwnWordsFileName(std::string(300, 'a')), first);
    // Every name stays inside its folder.
    test::TempDir folder;
    for (const auto& c : cases) {
        const std::filesystem::path path = folder.Path() / OwnWordsFileName(c.teacher);
        EXPECT_EQ(path.parent_path(), folder.Path()) << c.teacher;
        EXPECT_TRUE(WriteFileAtomic(path, "x")) << c.teacher;
    }
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, std::size(cases) - 1); // "" and "demo" share a file
}

// Debian's British English list, written in both formats by the independent Python writer,
// reads back as exactly the list's words.
TEST(DictionaryFolders, TheBritishEnglishListInBothFormats)
{
    ASSERT_TRUE(std::filesystem::exists(kBritishList)) << "the wbritish package is missing";
    std::string source;
    ASSERT_TRUE(ReadFile(kBritishList, source));
    const WordSet expected = TextList(source);
    ASSERT_GT(expected.size(), 100000u);

    test::TempDir folder;
    const test::ToolResult made = test::RunTool({ test::kPython, std::string(QM_FIXTURES_DIR) + "/make_word_lists.py",
        kBritishList, folder.Path().string() });
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::string compact;
    ASSERT_TRUE(ReadFile(folder / "british-2.dat", compact));
    EXPECT_GT(CompactList(compact).size(), 40000u);

    WordSet dictionary;
    LoadDictionaryFolder(dictionary, folder.Path());
    EXPECT_EQ(dictionary.size(), expected.size());
    EXPECT_TRUE(dictionary == expected);
    for (const char* word : { "colour", "organise", "centre", "pupil's", "\xC3\xA9" "clair" })
        EXPECT_TRUE(IsKnownWord(word, dictionary, nullptr)) << word;
    EXPECT_FALSE(IsKnownWord("recieve", dictionary, nullptr));
}

}
}
