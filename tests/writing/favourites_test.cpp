// The teacher's favourites in their places: the file of the demonstration school (its name
// for any login, surviving a restart, a failed write), the teacher's record on the stand-in
// school server, and a save on one computer that meets changes saved on another meanwhile.
// Also a statement added to the BatchScribe text.

#include "writing/favourites.h"

#include "../app/section_fixture.h"
#include "app/app.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "school/request_fields.h"
#include "support/school_app.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace qm;

TEST(FavouritesFileName, EveryLoginNamesOneFileInTheFolder)
{
    const std::pair<std::string, std::string> cases[] = {
        { "demo", "demo.txt" },
        { "", "demo.txt" },
        { "j.smith_2-b", "j.smith_2-b.txt" },
        { "JSmith", "%4A%53mith.txt" },
        { "../../escape", "..%2F..%2Fescape.txt" },
        { "a b\\c", "a%20b%5Cc.txt" },
        { std::string("nul\0x", 5), "nul%00x.txt" },
        { "50%", "50%25.txt" },
        { "Zoë", "%5Ao%C3%AB.txt" },
        { ".", "" },
        { "..", "" },
        { "...", "....txt" },
    };
    for (const auto& [login, name] : cases)
        EXPECT_EQ(FavouritesFileName(login), name) << login;

    // Long logins stay well inside a file name's limit and apart from one another.
    const std::string a = FavouritesFileName(std::string(300, 'A') + "1");
    const std::string b = FavouritesFileName(std::string(300, 'A') + "2");
    EXPECT_LE(a.size(), 200u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.ends_with(".txt"));
}

TEST(MergeFavourites, ChangesOnBothSidesAreKept)
{
    const std::string base = "T\tEnglish\rL\tGood\rS\tReads well.\rS\tWrites neatly.\r";
    struct Case {
        const char* what;
        std::string mine;
        std::string theirs;
        std::string merged;
    } cases[] = {
        { "nothing changed here: theirs as it is", base, base + "T\tMaths\rL\tGood\rS\tCounts.\r",
            base + "T\tMaths\rL\tGood\rS\tCounts.\r" },
        { "an addition on each side",
            "T\tEnglish\rL\tGood\rS\tSpells well.\rS\tReads well.\rS\tWrites neatly.\r",
            base + "T\tMaths\rL\tGood\rS\tCounts.\r",
            "T\tEnglish\rL\tGood\rS\tSpells well.\rS\tReads well.\rS\tWrites neatly.\rT\tMaths\rL\tGood\rS\tCounts.\r" },
        { "a removal here and an addition there", "T\tEnglish\rL\tGood\rS\tWrites neatly.\r",
            "T\tEnglish\rL\tGood\rS\tListens.\rS\tReads well.\rS\tWrites neatly.\r",
            "T\tEnglish\rL\tGood\rS\tListens.\rS\tWrites neatly.\r" },
        { "a removal there isn't undone by a save here",
            base + "T\tScience\rL\tTargets\rS\tLabel diagrams.\r", "T\tEnglish\rL\tGood\rS\tReads well.\r",
            "T\tEnglish\rL\tGood\rS\tReads well.\rT\tScience\rL\tTargets\rS\tLabel diagrams.\r" },
        { "the same addition on both sides is kept once",
            "T\tEnglish\rL\tGood\rS\tListens.\rS\tReads well.\rS\tWrites neatly.\r",
            "T\tEnglish\rL\tGood\rS\tListens.\rS\tReads well.\rS\tWrites neatly.\r",
            "T\tEnglish\rL\tGood\rS\tListens.\rS\tReads well.\rS\tWrites neatly.\r" },
        { "subjects and headings match without case",
            "T\tEnglish\rL\tGood\rS\tListens.\rS\tReads well.\rS\tWrites neatly.\r",
            "T\tENGLISH\rL\tgood\rS\tReads well.\rS\tWrites neatly.\r",
            "T\tENGLISH\rL\tgood\rS\tListens.\rS\tReads well.\rS\tWrites neatly.\r" },
        { "two additions here keep their order", "T\tEnglish\rL\tGood\rS\tFirst.\rS\tSecond.\rS\tReads well.\rS\tWrites neatly.\r",
            "", "T\tEnglish\rL\tGood\rS\tFirst.\rS\tSecond.\r" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MergeFavourites(base, c.mine, c.theirs), c.merged) << c.what;
}

TEST(AppendToBatchScribeText, OneSeparatorUnlessTheTextEndsInABlank)
{
    struct Case {
        std::string text;
        bool twoSpaces;
        std::string result;
    } cases[] = {
        { "", true, "[He/She] tries hard." },
        { "Good year.", true, "Good year.  [He/She] tries hard." },
        { "Good year.", false, "Good year. [He/She] tries hard." },
        { "Good year. ", true, "Good year. [He/She] tries hard." },
        { "Good year.\n", true, "Good year.\n[He/She] tries hard." },
        { "Good year", true, "Good year  [He/She] tries hard." },
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        AppendToBatchScribeText(text, "[He/She] tries hard.", c.twoSpaces);
        EXPECT_EQ(text, c.result) << c.text;
    }
}

// The demonstration school: the favourites file in the Settings folder.
class FavouritesFileTest : public test::SignedInTest {
protected:
    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.userName = "demo";
        app.currentPupil = 0;
        app.currentSection = 0; // English
    }
    std::filesystem::path File(const std::string& name = "demo.txt") const
    {
        return platform::SettingsFolder() / "favourites" / name;
    }
    std::string Stored(const std::string& name = "demo.txt") const
    {
        std::string text;
        EXPECT_TRUE(ReadFile(File(name), text)) << name;
        return text;
    }
    test::TempHome home;
};

TEST_F(FavouritesFileTest, FavouritesSurviveARestart)
{
    LoadFavourites(app);
    EXPECT_EQ(app.favourites, "");
    ASSERT_TRUE(app.RunCommand("favourite.add", { { "text", "[He/She] reads well." }, { "level", "Good" } }).ok);
    EXPECT_EQ(Stored(), "T\tEnglish\rL\tGood\rS\t[He/She] reads well.\r");
    EXPECT_EQ(app.favouritesLevel, 2);

    // The next start reads the file byte for byte.
    App next;
    next.userName = "demo";
    next.favourites = "stale";
    LoadFavourites(next);
    EXPECT_EQ(next.favourites, "T\tEnglish\rL\tGood\rS\t[He/She] reads well.\r");

    // Removing the last one leaves the subject's lines.
    ASSERT_TRUE(app.RunCommand("favourite.remove", { { "text", "[He/She] reads well." }, { "level", "Good" } }).ok);
    EXPECT_EQ(Stored(), "T\tEnglish\rL\tGood\r");
    EXPECT_FALSE(app.RunCommand("favourite.remove", { { "text", "[He/She] reads well." }, { "level", "Good" } }).ok);
}

TEST_F(FavouritesFileTest, AnotherProgramsSaveIsKept)
{
    LoadFavourites(app);
    ASSERT_TRUE(app.RunCommand("favourite.add", { { "text", "Mine." }, { "level", "Good" } }).ok);

    // Another program on this computer, started earlier, saves its own addition.
    App other;
    other.demoSchool = app.demoSchool;
    other.school = app.school;
    other.openClass = test::MakeTestClass();
    other.screen = 4;
    other.userName = "demo";
    other.RegisterCommands();
    other.favourites.clear();
    other.favouritesBase.clear();
    ASSERT_TRUE(other.RunCommand("favourite.add", { { "text", "Theirs." }, { "level", "Good" } }).ok);
    EXPECT_EQ(Stored(), "T\tEnglish\rL\tGood\rS\tTheirs.\rS\tMine.\r");

    // This program's next change keeps the other's.
    ASSERT_TRUE(app.RunCommand("favourite.add", { { "text", "Later." }, { "level", "Targets" } }).ok);
    EXPECT_EQ(Stored(), "T\tEnglish\rL\tTargets\rS\tLater.\rL\tGood\rS\tTheirs.\rS\tMine.\r");
    EXPECT_EQ(app.favourites, Stored());
}

TEST_F(FavouritesFileTest, AFileNamedAfterTheLoginStaysInTheFolder)
{
    app.userName = "../../escape";
    ASSERT_TRUE(app.RunCommand("favourite.add", { { "text", "Kind." }, { "level", "General" } }).ok);
    EXPECT_EQ(Stored("..%2F..%2Fescape.txt"), "T\tEnglish\rL\tGeneral\rS\tKind.\r");
    EXPECT_FALSE(std::filesystem::exists(platform::SettingsFolder() / "escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(platform::SettingsFolder().parent_path() / "escape.txt"));

    // A login that names no file: nothing is read, and a save says it failed.
    app.userName = "..";
    LoadFavourites(app);
    EXPECT_EQ(app.favourites, "");
    EXPECT_FALSE(app.RunCommand("favourite.add", { { "text", "Kind." }, { "level", "General" } }).ok);
    EXPECT_EQ(app.status, "Couldn't save your favourites.");
    EXPECT_EQ(app.favourites, "T\tEnglish\rL\tGeneral\rS\tKind.\r");
}

TEST_F(FavouritesFileTest, AFailedWriteSaysSoAndKeepsTheChange)
{
    // A folder where the file should be: the write fails.
    std::filesystem::create_directories(File());
    LoadFavourites(app);
    EXPECT_EQ(app.favourites, "");
    const cmd::Result result = app.RunCommand("favourite.add", { { "text", "Kind." }, { "level", "Good" } });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Couldn't save your favourites.");
    // The status bar says so after the command's answer, and the change stays in the program.
    EXPECT_EQ(app.status, "Couldn't save your favourites.");
    EXPECT_EQ(app.favourites, "T\tEnglish\rL\tGood\rS\tKind.\r");
    EXPECT_FALSE(app.RunCommand("favourite.remove", { { "text", "Kind." }, { "level", "Good" } }).ok);
    EXPECT_EQ(app.status, "Couldn't save your favourites.");
    EXPECT_EQ(app.favourites, "T\tEnglish\rL\tGood\r");
    EXPECT_FALSE(app.RunCommand("favourite.add", { { "text", "Kind." }, { "level", "Good" } }).ok);

    // Once it can be written, the next change saves both.
    std::filesystem::remove(File());
    ASSERT_TRUE(app.RunCommand("favourite.add", { { "text", "Tidy." }, { "level", "Good" } }).ok);
    EXPECT_EQ(Stored(), "T\tEnglish\rL\tGood\rS\tTidy.\rS\tKind.\r");
}

// Signed in: the teacher's record on the stand-in school server.
class FavouritesServerTest : public test::SchoolAppTest {
protected:
    void SignIn(App& program)
    {
        program.signInPassword = "Blue-Sky-22";
        program.StartServerSignIn("jsmith");
        ASSERT_TRUE(test::PumpApps(host, seen, { &program }, [&] { return !program.busy; }));
        ASSERT_TRUE(program.signedInToSchool) << program.signInError;
        ASSERT_TRUE(program.HasSection(program.currentPupil, program.currentSection));
    }
    bool Settle(App& program)
    {
        return test::PumpApps(host, seen, { &program }, [&] { return program.client->PendingCount() == 0; });
    }
    // The favourites field of every updateuser the server received, in order.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> sent;
        for (const json::Value& entry : server.Log().items) {
            if (entry.Get("name").Text() == "updateuser" && entry.Get("fields").Has("favourites"))
                sent.push_back(entry.Get("fields").Get("favourites").Text());
        }
        return sent;
    }
    cmd::Result Add(App& program, const std::string& text, const std::string& level = "Good")
    {
        return program.RunCommand("favourite.add", { { "text", text }, { "level", level } });
    }
};

TEST_F(FavouritesServerTest, FavouritesTravelWithTheTeachersRecord)
{
    SignIn(app);
    EXPECT_EQ(app.favourites, "");
    ASSERT_TRUE(Add(app, "[He/She] reads well.").ok);
    ASSERT_TRUE(Settle(app));
    const std::string kept = app.favourites;
    ASSERT_NE(kept.find("S\t[He/She] reads well.\r"), std::string::npos) << kept;
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent().back(), legacy::Base64Url(kept));
    EXPECT_EQ(Sent().back().find('='), std::string::npos);
    EXPECT_EQ(app.currentUser.favourites, kept);
    // No favourites file is written when signed in.
    EXPECT_FALSE(std::filesystem::exists(platform::SettingsFolder() / "favourites"));

    // Signing in again (on another computer) brings them back.
    App other;
    test::PointAtSchoolServer(other, server, host, home.ConfigHome() / "other.ini");
    SignIn(other);
    EXPECT_EQ(other.favourites, kept);

    // An empty text sends the field empty.
    ASSERT_TRUE(other.RunCommand("favourite.remove", { { "text", "[He/She] reads well." }, { "level", "Good" } }).ok);
    ASSERT_TRUE(Settle(other));
    other.client->Stop();
}

TEST_F(FavouritesServerTest, AnEmptyTextSendsAnEmptyValue)
{
    SignIn(app);
    EXPECT_EQ(app.favourites, "");
    EXPECT_TRUE(app.SaveFavourites());
    ASSERT_TRUE(Settle(app));
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent().back(), "");
}

TEST_F(FavouritesServerTest, AddingOnTwoComputersKeepsBoth)
{
    SignIn(app);
    App other;
    test::PointAtSchoolServer(other, server, host, home.ConfigHome() / "other.ini");
    SignIn(other);

    ASSERT_TRUE(Add(app, "From the first.").ok);
    ASSERT_TRUE(Settle(app));
    // The second computer signed in before that and still has none.
    ASSERT_TRUE(Add(other, "From the second.").ok);
    ASSERT_TRUE(Settle(other));
    const std::string both = Sent().back();
    EXPECT_NE(both, "");
    EXPECT_NE(other.favourites.find("S\tFrom the first.\r"), std::string::npos) << other.favourites;
    EXPECT_NE(other.favourites.find("S\tFrom the second.\r"), std::string::npos) << other.favourites;
    EXPECT_EQ(both, legacy::Base64Url(other.favourites));

    // And the first computer's next change keeps the second's.
    ASSERT_TRUE(app.RunCommand("favourite.remove", { { "text", "From the first." }, { "level", "Good" } }).ok);
    ASSERT_TRUE(Settle(app));
    EXPECT_EQ(app.favourites.find("From the first."), std::string::npos) << app.favourites;
    EXPECT_NE(app.favourites.find("S\tFrom the second.\r"), std::string::npos) << app.favourites;
    EXPECT_EQ(Sent().back(), legacy::Base64Url(app.favourites));
    other.client->Stop();
}

TEST_F(FavouritesServerTest, ChangesWhileASaveIsOnItsWayAreAllSent)
{
    SignIn(app);
    ASSERT_TRUE(Add(app, "One.").ok);
    ASSERT_TRUE(Add(app, "Two.").ok);
    ASSERT_TRUE(Add(app, "Three.").ok);
    ASSERT_TRUE(Settle(app));
    ASSERT_TRUE(Settle(app));
    ASSERT_FALSE(Sent().empty());
    EXPECT_EQ(Sent().back(), legacy::Base64Url(app.favourites));
    for (const char* each : { "One.", "Two.", "Three." })
        EXPECT_NE(app.favourites.find(std::string("S\t") + each + "\r"), std::string::npos) << each;
    // One save on its way at a time: at most one for the first change and one for the rest.
    EXPECT_LE(Sent().size(), 2u);
}

TEST_F(FavouritesServerTest, ARefusedSaveSaysWhyAndKeepsTheText)
{
    SignIn(app);
    ASSERT_TRUE(server.Script("[{\"request\":\"updateuser\",\"error\":\"The database is busy.\"}]"));
    ASSERT_TRUE(Add(app, "Kept.").ok);
    ASSERT_TRUE(Settle(app));
    EXPECT_EQ(app.status, "Favourites not saved: The database is busy.");
    EXPECT_NE(app.favourites.find("S\tKept.\r"), std::string::npos);
    EXPECT_EQ(app.currentUser.favourites, app.favourites);

    // The next change sends the whole text again, the first one with it.
    ASSERT_TRUE(Add(app, "Also.").ok);
    ASSERT_TRUE(Settle(app));
    App other;
    test::PointAtSchoolServer(other, server, host, home.ConfigHome() / "other.ini");
    SignIn(other);
    EXPECT_NE(other.favourites.find("S\tKept.\r"), std::string::npos) << other.favourites;
    EXPECT_NE(other.favourites.find("S\tAlso.\r"), std::string::npos) << other.favourites;
    other.client->Stop();

    // A record that can't be read first is no save either.
    ASSERT_TRUE(server.Script("[{\"request\":\"getusers\",\"error\":\"Try again later.\"}]"));
    ASSERT_TRUE(Add(app, "Third.").ok);
    ASSERT_TRUE(Settle(app));
    EXPECT_EQ(app.status, "Favourites not saved: Try again later.");
    EXPECT_NE(app.favourites.find("S\tThird.\r"), std::string::npos);
}

}
