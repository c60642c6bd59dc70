// The program's statement banks: the daily download through the content updater against the
// stand-in web server, the bank status's command, the banks offered to the teacher by the
// school's bank list, and the administrator's bank list saved to the stand-in school server.
#include "app/app.h"

#include "app/ui_helpers.h"
#include "foundation/files.h"
#include "foundation/sha256.h"
#include "platform/folders.h"
#include "platform/test_servers.h"
#include "support/run_tool.h"
#include "support/school_app.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace qm;

// A website of bank files served by the stand-in web server, and a program object whose
// banks check goes there.
class BanksDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start({}, {}, site.Path()));
        address.emplace("QM_BANKS_URL", server.Url("/files").c_str()); // no "/": one is added
        app.host = &host;
        app.settingsPath = home.ConfigHome() / "Slatewise" / "settings.ini";
    }

    // Puts the files on the website and lists them in its manifest, replacing the last one.
    void Publish(const std::vector<std::pair<std::string, std::string>>& files, const std::string& version)
    {
        ContentManifest manifest;
        manifest.version = version;
        for (const auto& [name, bytes] : files) {
            ASSERT_TRUE(WriteFileAtomic(site / name, bytes));
            manifest.files.push_back({ name, int64_t(bytes.size()), Sha256Hex(bytes) });
        }
        ASSERT_TRUE(WriteFileAtomic(site / "manifest.json", WriteContentManifest(manifest)));
    }

    // Runs the frame's part of a check until it has taken a result.
    void Finish()
    {
        ASSERT_TRUE(host.WaitForWakes(++wakes));
        banks::FinishDownload(app);
        EXPECT_FALSE(app.banksUpdater.busy);
    }

    // "subject/kind/first statement" for each loaded bank, in list order.
    std::vector<std::string> Loaded() const
    {
        std::vector<std::string> loaded;
        for (const banks::Bank& bank : app.bankFiles.banks)
            loaded.push_back(bank.subject + "/" + std::to_string(bank.kind) + "/" + bank.tabs[0].levels[0].items[0].text);
        return loaded;
    }

    size_t Requests() const
    {
        return test::RunTool({ "curl", "-s", server.Url("/log") }).output.size();
    }

    test::TempHome home;
    test::TempDir site;
    test::WebServer server;
    std::optional<test::ScopedEnv> address;
    test::WakeHost host;
    App app;
    int wakes = 0;
};

TEST_F(BanksDownloadTest, AChangedANewAndARemovedBank)
{
    app.LoadBankFiles();
    EXPECT_TRUE(app.bankFiles.demoBanksInUse);

    Publish({ { "Science.txt", "S\tObserves closely.\n" }, { "Maths _Levels-.txt", "S\tCounts to ten.\n" } }, "2026.1");
    app.CheckBanks(false);
    EXPECT_TRUE(app.banksUpdater.busy);
    Finish();
    EXPECT_EQ(Loaded(), (std::vector<std::string> { "Maths/1/Counts to ten.", "Science/0/Observes closely." }));
    EXPECT_FALSE(app.bankFiles.demoBanksInUse);
    EXPECT_EQ(app.settings.banks_checked, TodayIso());
    EXPECT_EQ(app.settings.banks_version, "2026.1");
    EXPECT_FALSE(app.banksMessage.empty());
    EXPECT_EQ(app.status, app.banksMessage);
    // The day of the check is kept in the settings file.
    Settings saved;
    saved.Load(app.settingsPath);
    EXPECT_EQ(saved.banks_checked, TodayIso());
    EXPECT_EQ(saved.banks_version, "2026.1");

    // Checked today: the start-up check asks nothing.
    Publish({ { "Science.txt", "S\tObserves very closely.\n" }, { "Art.txt", "S\tDraws.\n" } }, "2026.2");
    const size_t before = Requests();
    app.CheckBanks(false);
    EXPECT_FALSE(app.banksUpdater.busy);
    EXPECT_EQ(Requests(), before);

    // Asked for, it checks anyway: Science changed, Art is new and Maths is gone.
    app.CheckBanks(true);
    Finish();
    EXPECT_EQ(Loaded(), (std::vector<std::string> { "Art/0/Draws.", "Science/0/Observes very closely." }));
    EXPECT_EQ(app.settings.banks_version, "2026.2");
    EXPECT_FALSE(std::filesystem::exists(platform::LocalFolder() / "banks" / "Maths _Levels-.txt"));

    // A forced check that brings nothing still reloads: the teacher's own new bank comes in.
    ASSERT_TRUE(WriteFileAtomic(platform::SettingsFolder() / "banks" / "Science.txt", "S\tMine.\n"));
    app.status.clear();
    app.CheckBanks(true);
    Finish();
    EXPECT_EQ(Loaded(), (std::vector<std::string> { "Art/0/Draws.", "Science/0/Mine." }));
    EXPECT_EQ(app.bankFiles.ownBankCount, 1);
    EXPECT_FALSE(app.status.empty());
}

TEST_F(BanksDownloadTest, ACheckThatDoesNotGoThroughKeepsTheDay)
{
    app.settings.banks_checked = "2020-01-01";
    app.settings.banks_version = "old";
    // No manifest on the website.
    app.CheckBanks(false);
    Finish();
    EXPECT_EQ(app.settings.banks_checked, "2020-01-01");
    EXPECT_EQ(app.settings.banks_version, "old");
    EXPECT_FALSE(app.banksMessage.empty());
    // Nothing came and nobody asked: the banks aren't reloaded and the status bar is left.
    EXPECT_TRUE(app.status.empty());
    EXPECT_TRUE(app.bankFiles.banks.empty());
}

TEST_F(BanksDownloadTest, AListedNameOutsideTheFolderWritesNothing)
{
    // The web service's list is data from outside: a name that leaves the banks folder, or a
    // file that isn't a bank file, refuses the whole list.
    for (const char* name : { "../escape.txt", "run.sh", "sub/inner.txt" }) {
        SCOPED_TRACE(name);
        const std::string bytes = "S\tWorks hard.\n";
        ContentManifest manifest;
        manifest.version = "bad";
        manifest.files = { { "Good.txt", int64_t(bytes.size()), Sha256Hex(bytes) },
            { name, int64_t(bytes.size()), Sha256Hex(bytes) } };
        ASSERT_TRUE(WriteFileAtomic(site / "Good.txt", bytes));
        ASSERT_TRUE(WriteFileAtomic(site / "manifest.json", WriteContentManifest(manifest)));
        app.CheckBanks(true);
        Finish();
        EXPECT_EQ(app.banksMessage.rfind("The website's list of statement banks couldn't be read (unsafe file name", 0), 0u)
            << app.banksMessage;
        EXPECT_FALSE(std::filesystem::exists(platform::LocalFolder() / "banks" / "Good.txt"));
        EXPECT_TRUE(app.settings.banks_checked.empty());
        EXPECT_FALSE(std::filesystem::exists(platform::LocalFolder() / "escape.txt"));
        EXPECT_FALSE(std::filesystem::exists(platform::LocalFolder() / "banks" / name));
        EXPECT_TRUE(app.bankFiles.demoBanksInUse);
    }
}

TEST_F(BanksDownloadTest, TheCommandChecksOnceAtATime)
{
    // A website that holds its answers: the first check is still running for the second.
    address.reset();
    address.emplace("QM_BANKS_URL", server.Url("/hold/").c_str());
    app.RegisterCommands();
    const cmd::Result first = app.RunCommand("banks.update", {});
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.message, "Checking for new statement banks...");
    const cmd::Result second = app.RunCommand("banks.update", {});
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.message, "Already checking.");
    app.banksUpdater.Stop();
    Finish();
    EXPECT_TRUE(app.settings.banks_checked.empty());
}

banks::Bank BankOf(const std::string& subject)
{
    banks::Bank bank;
    bank.name = subject;
    bank.subject = subject;
    return bank;
}

legacy::Subject SubjectWithBank(const std::string& name, const std::string& bank)
{
    legacy::Subject subject;
    subject.name = name;
    subject.bank = bank;
    return subject;
}

TEST(OfferedBanks, TheSchoolsListAndSubjectsChooseThem)
{
    App app;
    for (const char* subject : { "Art", "History", "Maths", "Music", "Science" })
        app.bankFiles.banks.push_back(BankOf(subject));
    app.bankFiles.banks.push_back(BankOf("maths"));
    auto subjectsOf = [&](const std::vector<size_t>& offered) {
        std::vector<std::string> names;
        for (size_t i : offered)
            names.push_back(app.bankFiles.banks[i].subject);
        return names;
    };
    const std::vector<std::string> every = { "Art", "History", "Maths", "Music", "Science", "maths" };

    // Nobody signed in to a school: every bank.
    app.schoolRecord.details.banks = "Art\r";
    app.schoolRecord.subjects = { SubjectWithBank("Science", "Science") };
    EXPECT_EQ(subjectsOf(app.OfferedBanks()), every);

    // Signed in: the listed banks and the subjects' banks, less the hidden ones, letter case
    // ignored.
    app.signedInToSchool = true;
    app.schoolRecord.details.banks = "MATHS\r\n!Science\nArt|Drawing,Painting";
    app.schoolRecord.subjects = { SubjectWithBank("Science", "Science"), SubjectWithBank("Humanities", "History, Geography") };
    EXPECT_EQ(subjectsOf(app.OfferedBanks()), (std::vector<std::string> { "Art", "History", "Maths", "maths" }));

    // A school without subjects: every bank.
    app.schoolRecord.subjects.clear();
    EXPECT_EQ(subjectsOf(app.OfferedBanks()), every);
}

// The administrator's bank list saved to the stand-in school server.
class BankListSaveTest : public test::SchoolAppTest {
protected:
    void SignIn(const std::string& login, const std::string& password)
    {
        app.signInPassword = password;
        app.StartServerSignIn(login);
        ASSERT_TRUE(Pump([&] { return !app.busy; }));
        ASSERT_TRUE(app.signedInToSchool);
    }

    std::string ServerBanks() const
    {
        return server.Tables().Get("details").Get("banks").Text();
    }
};

TEST_F(BankListSaveTest, SavedOnlyWhenTheServerSaysSo)
{
    SignIn("oakfield", "Acorn-Admin-1");
    ASSERT_TRUE(app.IsAdministrator());
    app.RegisterCommands();
    ASSERT_TRUE(app.RunCommand("window.banks_admin", {}).ok);
    EXPECT_TRUE(app.banksWindow.open);
    EXPECT_EQ(app.banksWindow.text, app.schoolRecord.details.banks);

    // Refused: the details and the working text stay, with the reason.
    ASSERT_TRUE(server.Script(R"([{"request": "updatedetails", "error": "The school is closed for the holidays."}])"));
    app.banksWindow.text = BankListOffer(app.banksWindow.text, "Maths");
    app.SaveBankList();
    EXPECT_TRUE(app.banksWindow.saving);
    ASSERT_TRUE(Pump([&] { return !app.banksWindow.saving; }));
    EXPECT_EQ(app.banksWindow.message.rfind("It wasn't saved: ", 0), 0u) << app.banksWindow.message;
    EXPECT_NE(app.banksWindow.message.find("closed for the holidays"), std::string::npos) << app.banksWindow.message;
    EXPECT_EQ(app.schoolRecord.details.banks, "");
    EXPECT_EQ(app.banksWindow.text, "Maths\r");
    EXPECT_EQ(ServerBanks(), "");

    // Saved: the server keeps the list in base64url, and so do the details here.
    app.SaveBankList();
    ASSERT_TRUE(Pump([&] { return !app.banksWindow.saving; }));
    EXPECT_EQ(app.banksWindow.message, "Saved.");
    EXPECT_EQ(app.schoolRecord.details.banks, "Maths\r");
    EXPECT_EQ(ServerBanks(), legacy::Base64Url("Maths\r"));

    // Opened again while open, the window keeps its working text; closed and opened, it starts
    // afresh from the school's list.
    app.banksWindow.text = "Art\r";
    ASSERT_TRUE(app.RunCommand("window.banks_admin", {}).ok);
    EXPECT_EQ(app.banksWindow.text, "Art\r");
    app.banksWindow.open = false;
    ASSERT_TRUE(app.RunCommand("window.banks_admin", {}).ok);
    EXPECT_EQ(app.banksWindow.text, "Maths\r");
    EXPECT_EQ(app.banksWindow.message, "");
}

TEST_F(BankListSaveTest, OnlyTheAdministratorOpensTheWindow)
{
    SignIn("jsmith", "Blue-Sky-22");
    app.RegisterCommands();
    const cmd::Result result = app.RunCommand("window.banks_admin", {});
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(app.banksWindow.open);
}

}
