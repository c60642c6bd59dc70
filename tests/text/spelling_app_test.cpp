// The program's dictionary and own words: the daily dictionary check through the content
// updater against the stand-in web server (Debian's British English list made into both
// dictionary formats), and the own words kept in the demonstration school's file and, signed
// in, with the teacher's record on the stand-in school server.

#include "app/app.h"

#include "app/ui_helpers.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "platform/test_servers.h"
#include "school/request_fields.h"
#include "support/run_tool.h"
#include "support/school_app.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"
#include "text/dictionaries.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace qm;

const char* const kBritishList = "/usr/share/dict/british-english";

// A website of dictionary files served by the stand-in web server, and a program object whose
// dictionary check goes there.
class DictionaryCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start({}, {}, site.Path()));
        address.emplace("QM_DICTIONARIES_URL", server.Url("/files").c_str()); // no "/": one is added
        Prepare(app);
    }

    void Prepare(App& program)
    {
        program.host = &host;
        program.settingsPath = home.ConfigHome() / "Slatewise" / "settings.ini";
    }

    // Makes the two dictionary files and the manifest from a word list with the independent
    // writer; `only` lists just that file in the manifest.
    void Publish(const std::filesystem::path& source, const std::string& version, const std::string& only = {})
    {
        std::vector<std::string> args { test::kPython, std::string(QM_FIXTURES_DIR) + "/make_word_lists.py",
            source.string(), site.Path().string(), "--version", version };
        if (!only.empty())
            args.insert(args.end(), { "--only", only });
        const test::ToolResult made = test::RunTool(args);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }

    std::filesystem::path SmallList(const std::string& name, const std::string& words)
    {
        const std::filesystem::path path = site / name;
        EXPECT_TRUE(WriteFileAtomic(path, words));
        return path;
    }

    // Runs the frame's part of a check once the worker has woken the host.
    void Finish(App& program)
    {
        ASSERT_TRUE(host.WaitForWakes(++wakes));
        program.PollDictionaryCheck();
        EXPECT_FALSE(program.dictionaryUpdater.busy);
    }

    // The paths the web server was asked for since the last call.
    std::vector<std::string> Requests()
    {
        const std::string log = platform::HttpGet(server.Url("/log"), qm::test::kWaitLimitMs, {}).body;
        std::vector<std::string> all;
        size_t start = 0;
        for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
            all.push_back(log.substr(start, end - start));
        std::vector<std::string> fresh(all.begin() + long(std::min(seen, all.size())), all.end());
        seen = all.size();
        return fresh;
    }

    test::TempHome home;
    test::TempDir site;
    test::WebServer server;
    std::optional<test::ScopedEnv> address;
    test::WakeHost host;
    App app;
    int wakes = 0;
    size_t seen = 0;
};

TEST_F(DictionaryCheckTest, TheDailyCheckDownloadsTheBritishListInBothFormats)
{
    ASSERT_TRUE(std::filesystem::exists(kBritishList)) << "the wbritish package is missing";
    Publish(kBritishList, "1");
    app.CheckDictionaries(false);
    EXPECT_TRUE(app.dictionaryUpdater.busy);
    Finish(app);
    EXPECT_EQ(Requests(), (std::vector<std::string> { "/files/manifest.json", "/files/british-1.txt",
                              "/files/british-2.dat" }));

    // Every word of the list, from both files, and today's date kept in the settings file.
    std::string source;
    ASSERT_TRUE(ReadFile(kBritishList, source));
    spell::WordSet expected;
    spell::AddWordList(expected, source);
    EXPECT_TRUE(app.dictionary == expected);
    EXPECT_EQ(app.settings.dictionary_checked, TodayIso());
    std::string ini;
    ASSERT_TRUE(ReadFile(app.settingsPath, ini));
    EXPECT_NE(ini.find("dictionary_checked=" + TodayIso()), std::string::npos);
    EXPECT_FALSE(app.status.empty());
    EXPECT_TRUE(std::filesystem::exists(platform::LocalFolder() / "dictionaries" / "british-2.dat"));

    // A second start on the same day loads the files and makes no check.
    App second;
    Prepare(second);
    second.settings.Load(second.settingsPath);
    second.LoadDictionaries();
    EXPECT_EQ(second.dictionary.size(), expected.size());
    second.CheckDictionaries(false);
    EXPECT_FALSE(second.dictionaryUpdater.busy);
    EXPECT_TRUE(Requests().empty());

    // Asked for, it checks at once: nothing has changed, yet the dictionaries are loaded again
    // and the updater's message is shown.
    second.dictionary.clear();
    second.status.clear();
    second.CheckDictionaries(true);
    Finish(second);
    EXPECT_EQ(Requests(), std::vector<std::string> { "/files/manifest.json" });
    EXPECT_EQ(second.dictionary.size(), expected.size());
    EXPECT_FALSE(second.status.empty());
}

TEST_F(DictionaryCheckTest, AChangedFileIsFetchedAndTheWordsFollowIt)
{
    Publish(SmallList("v1.txt", "pupil\nteacher\nlibrary\nhomework\n"), "1");
    app.CheckDictionaries(false);
    Finish(app);
    EXPECT_TRUE(spell::IsKnownWord("library", app.dictionary, nullptr));
    EXPECT_FALSE(spell::IsKnownWord("playground", app.dictionary, nullptr));
    (void)Requests();

    // The next day's check: "library" has gone from the list, "playground" has come.
    Publish(SmallList("v2.txt", "pupil\nteacher\nplayground\nhomework\n"), "2");
    app.settings.dictionary_checked = "2000-01-01";
    app.status.clear();
    app.CheckDictionaries(false);
    Finish(app);
    const std::vector<std::string> fetched = Requests();
    ASSERT_FALSE(fetched.empty());
    EXPECT_EQ(fetched[0], "/files/manifest.json");
    EXPECT_GE(fetched.size(), 2u);
    EXPECT_TRUE(spell::IsKnownWord("playground", app.dictionary, nullptr));
    EXPECT_FALSE(spell::IsKnownWord("library", app.dictionary, nullptr));
    EXPECT_EQ(app.settings.dictionary_checked, TodayIso());
    EXPECT_FALSE(app.status.empty());
}

TEST_F(DictionaryCheckTest, AMissingFileLeavesTheDateSoTheNextStartTriesAgain)
{
    Publish(SmallList("v1.txt", "pupil\nteacher\nlibrary\nhomework\n"), "1");
    ASSERT_TRUE(std::filesystem::remove(site / "british-2.dat"));
    app.CheckDictionaries(false);
    Finish(app);
    // The file that came is loaded; the check didn't complete, so no date is kept.
    EXPECT_TRUE(spell::IsKnownWord("pupil", app.dictionary, nullptr));
    EXPECT_FALSE(spell::IsKnownWord("teacher", app.dictionary, nullptr));
    EXPECT_EQ(app.settings.dictionary_checked, "");

    // The next start checks again and completes once the file is there.
    Publish(SmallList("v1.txt", "pupil\nteacher\nlibrary\nhomework\n"), "1");
    (void)Requests();
    App next;
    Prepare(next);
    next.LoadDictionaries();
    next.CheckDictionaries(false);
    ASSERT_TRUE(next.dictionaryUpdater.busy);
    Finish(next);
    EXPECT_EQ(Requests(), (std::vector<std::string> { "/files/manifest.json", "/files/british-2.dat" }));
    EXPECT_TRUE(spell::IsKnownWord("teacher", next.dictionary, nullptr));
    EXPECT_EQ(next.settings.dictionary_checked, TodayIso());
}

TEST_F(DictionaryCheckTest, AManifestThatNamesAPathIsRefused)
{
    ASSERT_TRUE(WriteFileAtomic(site / "manifest.json",
        "{\"format\":1,\"version\":\"x\",\"banks\":[{\"file\":\"../../evil.txt\",\"size\":4,\"sha256\":\""
            + std::string(64, '0') + "\"}]}"));
    app.CheckDictionaries(true);
    Finish(app);
    EXPECT_EQ(Requests(), std::vector<std::string> { "/files/manifest.json" });
    EXPECT_EQ(app.settings.dictionary_checked, "");
    EXPECT_FALSE(std::filesystem::exists(platform::LocalFolder() / "evil.txt"));
    EXPECT_FALSE(std::filesystem::exists(platform::LocalFolder().parent_path() / "evil.txt"));
}

// Own words in the demonstration school: a file of the Settings folder named for the teacher.
class OwnWordsFileTest : public ::testing::Test {
protected:
    test::TempHome home;
    App app;
};

TEST_F(OwnWordsFileTest, AddedWordsAreKeptInTheTeachersFile)
{
    app.userName = "demo";
    app.AddOwnWord("phonics");
    EXPECT_EQ(app.status, "\"phonics\" added to your words.");
    app.AddOwnWord("Oakfield");
    std::string text;
    ASSERT_TRUE(ReadFile(platform::SettingsFolder() / "spelling" / "demo.txt", text));
    EXPECT_EQ(text, "Oakfield\rphonics");

    // An own word already there: no message, nothing written.
    app.status = "kept";
    app.AddOwnWord("phonics");
    app.AddOwnWord("");
    EXPECT_EQ(app.status, "kept");

    // Entering the main window again reads them back.
    App next;
    next.userName = "demo";
    next.ownWords = { "stale" };
    next.LoadOwnWords();
    EXPECT_EQ(next.ownWords, (spell::WordSet { "Oakfield", "phonics" }));

    // Deleting the last words leaves an empty file.
    next.DeleteOwnWord("Oakfield");
    next.DeleteOwnWord("phonics");
    ASSERT_TRUE(ReadFile(platform::SettingsFolder() / "spelling" / "demo.txt", text));
    EXPECT_EQ(text, "");
}

TEST_F(OwnWordsFileTest, ATeachersNameCantLeadOutOfTheFolder)
{
    app.userName = "../../escape";
    app.AddOwnWord("Bobby");
    const std::filesystem::path inside = platform::SettingsFolder() / "spelling" / "%2E.%2F..%2Fescape.txt";
    EXPECT_EQ(app.OwnWordsPath(), inside);
    EXPECT_TRUE(std::filesystem::exists(inside));
    EXPECT_FALSE(std::filesystem::exists(platform::SettingsFolder() / "escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(platform::SettingsFolder().parent_path() / "escape.txt"));
    App next;
    next.userName = app.userName;
    next.LoadOwnWords();
    EXPECT_EQ(next.ownWords, spell::WordSet { "Bobby" });
}

TEST_F(OwnWordsFileTest, AFileThatCantBeWrittenSaysSo)
{
    app.userName = "demo";
    // A folder where the file should be: the write fails.
    std::filesystem::create_directories(platform::SettingsFolder() / "spelling" / "demo.txt");
    app.AddOwnWord("phonics");
    EXPECT_EQ(app.status, "Couldn't save your words.");
    // The word stays in the program.
    EXPECT_EQ(app.ownWords, spell::WordSet { "phonics" });
}

// Own words signed in: the teacher's record on the stand-in school server.
class OwnWordsServerTest : public test::SchoolAppTest {
protected:
    void SignIn(App& program)
    {
        program.signInPassword = "Blue-Sky-22";
        program.StartServerSignIn("jsmith");
        ASSERT_TRUE(test::PumpApps(host, seen, { &program }, [&] { return !program.busy; }));
        ASSERT_TRUE(program.signedInToSchool) << program.signInError;
    }

    bool Settle(App& program)
    {
        return test::PumpApps(host, seen, { &program }, [&] { return program.client->PendingCount() == 0; });
    }

    // The fields of the last updateuser the server received.
    json::Value LastUpdate() const
    {
        const json::Value log = server.Log();
        for (size_t i = log.items.size(); i-- > 0;) {
            if (log.items[i].Get("name").Text() == "updateuser")
                return log.items[i].Get("fields");
        }
        return {};
    }

    size_t Updates() const
    {
        size_t count = 0;
        for (const json::Value& entry : server.Log().items)
            count += entry.Get("name").Text() == "updateuser";
        return count;
    }
};

TEST_F(OwnWordsServerTest, OwnWordsRoundTripThroughTheTeachersRecord)
{
    SignIn(app);
    app.LoadOwnWords();
    EXPECT_EQ(app.ownWords, (spell::WordSet { "Oakfield", "phonics" }));

    app.AddOwnWord("Bobby");
    EXPECT_EQ(app.status, "\"Bobby\" added to your words.");
    ASSERT_TRUE(Settle(app));
    const json::Value fields = LastUpdate();
    EXPECT_EQ(fields.Get("spelling").Text(), legacy::Base64Url("Bobby\rOakfield\rphonics"));
    EXPECT_EQ(fields.Get("username").Text(), "jsmith");
    EXPECT_EQ(app.status, "\"Bobby\" added to your words.");

    // An own word already there sends nothing.
    const size_t before = Updates();
    app.AddOwnWord("Bobby");
    ASSERT_TRUE(Settle(app));
    EXPECT_EQ(Updates(), before);

    // Signing in again (on another computer) brings them back.
    App other;
    test::PointAtSchoolServer(other, server, host, home.ConfigHome() / "other.ini");
    SignIn(other);
    other.LoadOwnWords();
    EXPECT_EQ(other.ownWords, (spell::WordSet { "Bobby", "Oakfield", "phonics" }));

    // With no words at all, the field goes empty.
    for (const char* word : { "Bobby", "Oakfield", "phonics" })
        other.DeleteOwnWord(word);
    ASSERT_TRUE(Settle(other));
    EXPECT_EQ(LastUpdate().Get("spelling").Text(), "");
    EXPECT_TRUE(LastUpdate().Has("spelling"));
    other.client->Stop();
}

TEST_F(OwnWordsServerTest, ARefusedSaveSaysWhyAndKeepsTheWords)
{
    SignIn(app);
    app.LoadOwnWords();
    ASSERT_TRUE(server.Script("[{\"request\":\"updateuser\",\"error\":\"The database is busy.\"}]"));
    app.AddOwnWord("Bobby");
    ASSERT_TRUE(Settle(app));
    EXPECT_EQ(app.status.rfind("Your words weren't saved: ", 0), 0u) << app.status;
    EXPECT_NE(app.status.find("The database is busy."), std::string::npos) << app.status;
    EXPECT_EQ(app.ownWords.count("Bobby"), 1u);
}

}
