// run-under: with-keyring
// The Support menu's work without a window: the settings filter, which files go into the
// support package, the package itself read back by our reader, unzip, zipinfo and Python's
// zipfile, recovery data in both forms with real sealed history files, and clearing.

#include "update/support.h"

#include "app/app.h"
#include "app/section_fixture.h"
#include "foundation/deflate.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "foundation/zip.h"
#include "platform/folders.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "support/run_tool.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace qm;
using history::Copy;

namespace {

// Checks the Support menu's work in two layers. Tables of cases first try the plain functions that
// filter setting lines, choose files and read recovery data. Then the SupportApp fixture runs the
// whole actions against real files in a temporary home: Answering stands in for the file dialogs,
// SealHistory writes history the way the app reads it, and ReadZip opens the saved package.
// Results are read from app.status, the files on disk and the app's own state, so a test clears
// the status before it expects none.
TEST(SupportSettings, SecretLinesAreLeftOut)
{
    // With an equals sign only the key is searched, in any case, which is why "note=the key is
    // under the mat" stays. Without one the whole line is searched. The search is broad on purpose
    // of the cases: "hotkey_x=F5" goes too, because its name contains "key".
    struct Case {
        const char* line;
        bool secret;
    } cases[] = {
        { "proxy_password=hunter2", true },
        { "ai_account_default=openai|gpt|https://x", true },
        { "ai_token=abc", true },
        { "mcp_access_token=abc", true },
        { "client_secret=abc", true },
        { "ApiKey=abc", true },
        { "hotkey_x=F5", true },
        { "voice_account=polly|AKIAEXAMPLE|eu-west-1", true },
        { "voice_account_2=eleven|x", true },
        { "a password without an equals sign", true },
        { "theme=dark", false },
        { "pupil_sort=1", false },
        { "note=the key is under the mat", false }, // only the key counts
        { "", false },
        { "[Window][Key stats]", true },            // layout.ini: "Key" in any case
        { "[Window][Pupils]", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSecretSettingLine(c.line), c.secret) << c.line;

    // The second and third of the four lines go whole, the "\r\n" included. The last line kept had
    // no line end and is given one; empty text stays empty and gains none.
    EXPECT_EQ(FilterSettingsText("theme=dark\nproxy_password=x\r\nvoice_account=polly|AKIA\nzoom=2"), "theme=dark\nzoom=2\n");
    EXPECT_EQ(FilterSettingsText(""), "");
}

TEST(SupportPackageFiles, OnlyTheProgramsOwnRecordsGoInWhole)
{
    // From the local folder only text files directly in crashes and the csv-formats file are
    // taken, the latter only below 2000000 bytes: 1999999 goes in and 2000000 doesn't. From the
    // settings folder only scripts-check.txt goes in whole.
    struct Case {
        const char* path;
        std::uintmax_t size;
        // True when the path is relative to the local folder, false when it is relative to the
        // settings folder.
        bool local;
        bool taken;
    } cases[] = {
        { "crashes/crash-1.txt", 10, true, true },
        { "crashes/crash-1.dmp", 10, true, false },
        { "crashes/old/crash-0.txt", 10, true, false },
        { "csv-formats-oakfield.json", 1999999, true, true },
        { "csv-formats-oakfield.json", 2000000, true, false },
        { "csv-formats-oakfield.json", 3000000, true, false },
        { "notes.TXT", 10, true, false },
        { "tutorial-result.txt", 10, true, false },
        { "controls.txt", 10, true, false },
        { "schools/oakfield/jsmith/copy.dat", 10, true, false },
        { "scripts-check.txt", 10, false, true },
        { "favourites/jsmith.txt", 10, false, false },
        { "spelling/jsmith.txt", 10, false, false },
        { "banks/Good.txt", 10, false, false },
        { "dictionaries/en.txt", 10, false, false },
        { "tutorials/mine.run", 10, false, false },
        { "settings.ini", 10, false, false }, // it goes in filtered, under settings/
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSupportPackageFile(c.path, c.size, c.local), c.taken) << c.path << " " << c.size;
}

TEST(SupportRecoveryData, BothFormsGiveCopiesInFileOrder)
{
    // Plain lines are split at their first two commas only, so commas in the text survive, and
    // blanks at the end are dropped. Lines with fewer than two commas are skipped. In JSON an
    // entry's "copies" come before its own "text", keys match in any case, and a number may be
    // written as a string.
    struct Case {
        std::string text;
        std::vector<std::string> copies; // "report/student/subject:text", in order
    } cases[] = {
        { "345,6,Reads widely, with expression.", { "77/345/6:Reads widely, with expression." } },
        { "345,6,One.\r\n346,7,Two.  \n\nno commas\n1,only one comma\n", { "77/345/6:One.", "77/346/7:Two.", } },
        { "x,y,Names that aren't numbers.", { "77/0/0:Names that aren't numbers." } },
        { "[{\"report\":12,\"student\":345,\"subject\":6,\"copies\":[{\"text\":\"a\",\"time\":5},{\"text\":\"b\"}],\"text\":\"c\"}]",
            { "12/345/6:a", "12/345/6:b", "12/345/6:c" } },
        { "{\"history\":[{\"STUDENT\":\"345\",\"Subject\":6,\"Text\":\"d\"}],\"waiting\":[1]}", { "77/345/6:d" } },
        { "{\"history\":[]}", {} },
        { "{\"other\":1}", {} },
        { "[{\"student\":345,\"subject\":6}]", {} },
        { "[]", {} },
        { "", {} },
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // 77 is the report to use when the data names none: plain lines get it, while the JSON
        // entry with "report" 12 keeps its own. Words in place of numbers come out as 0.
        for (const RecoveryCopy& one : ReadRecoveryData(c.text, 77))
            got.push_back(std::to_string(one.report) + "/" + std::to_string(one.student) + "/" + std::to_string(one.subject) + ":" + one.copy.text);
        EXPECT_EQ(got, c.copies) << c.text;
    }
    // A time given in the data is carried over unchanged.
    const std::vector<RecoveryCopy> timed = ReadRecoveryData("[{\"student\":1,\"subject\":2,\"copies\":[{\"text\":\"a\",\"time\":5}]}]", 0);
    ASSERT_EQ(timed.size(), 1u);
    EXPECT_EQ(timed[0].copy.time, 5);
}

// A signed-in teacher of the school "oakfield" with real sealed files in a fresh home.
class SupportApp : public test::SignedInTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because the lines below put this test's own values over the
        // state it set up.
        SignedInTest::SetUp();
        // Sealing keys outlive a single test in this process, while each test has a new home, so
        // they are dropped both before and after.
        platform::ForgetSealingKeys();
        app.openClass.reportSetId = 12;
        app.openClass.classId = 3;
        app.credentials.schoolCode = "oakfield";
        app.credentials.userName = "jsmith";
        app.credentials.password = "Marigold-7";
        app.signedInToSchool = true;
        // `home` is a member and so is built before SetUp runs: the folders asked for here lie
        // inside it.
        local = platform::LocalFolder();
        settings = platform::SettingsFolder();
        // This state is shared by the whole process, so it is reset or one test would see what
        // another left.
        Support() = SupportState();
    }
    void TearDown() override { platform::ForgetSealingKeys(); }

    void Write(const std::filesystem::path& path, const std::string& bytes)
    {
        // Missing parent folders are made first, as opening the file wouldn't make them. Binary
        // mode keeps "\r\n" and the byte counts exact, and the temporary stream closes at the end
        // of its statement, so the bytes can be read straight afterwards.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Runs `action` with the file dialogs answering `answer`.
    template <typename Action>
    void Answering(const std::string& answer, Action action)
    {
        // Each call writes an answer file of its own. An answer may hold several lines, such as a
        // path and then "yes" to replacing the file there; an empty one is a cancel.
        const std::filesystem::path answers = home.Root() / ("answers" + std::to_string(++dialogs) + ".txt");
        std::ofstream(answers, std::ios::binary) << answer << "\n";
        // The variable holds until this function returns, so `action` must have finished with its
        // dialogs by then.
        test::ScopedEnv seam("QM_TEST_ANSWERS", answers.string().c_str());
        action();
    }
    std::map<std::string, std::string> ReadZip(const std::filesystem::path& path)
    {
        std::string archive;
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(ReadFile(path, archive)) << path;
        zip::Entries entries;
        EXPECT_TRUE(zip::ReadEntries(archive, entries, InflateRaw));
        std::map<std::string, std::string> out;
        for (auto& [name, bytes] : entries)
            out[name] = bytes;
        // The map sorts by name and loses the archive's order, so the order is kept here. It is
        // replaced at each call.
        names.clear();
        for (auto& entry : entries)
            names.push_back(entry.first);
        return out;
    }
    void SealHistory(std::int32_t report, std::int32_t pupil, std::int32_t subject, const std::vector<Copy>& copies)
    {
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(platform::WriteProtectedFile(app.HistoryPath(report, pupil, subject), app.OfflineEntropy(), history::WriteCopy(copies)));
    }

    test::TempHome home;
    std::filesystem::path local;
    std::filesystem::path settings;
    std::vector<std::string> names; // the entries of the last ReadZip, in archive order
    int dialogs = 0;
};

TEST_F(SupportApp, ThePackageHoldsFilteredSettingsTheListingAndOnlyOwnRecords)
{
    // Each file stands for one decision: settings that need filtering, a crash text and
    // scripts-check.txt that go in whole, a csv-formats file over the size limit, and files with
    // pupils' or teachers' words that must stay out.
    Write(settings / "settings.ini", "theme=dark\nproxy_password=hunter2\nai_account_default=x\nvoice_account=polly|AKIAX|eu\nzoom=2\n");
    Write(settings / "layout.ini", "[Window][Pupils]\nPos=1,2\n[Window][Key stats]\nhotKey=3\n");
    Write(local / "crashes" / "crash-1.txt", "product: Slatewise\n");
    Write(local / "csv-formats-oakfield.json", std::string(3000000, ' '));
    Write(local / "notes.TXT", "pupil names");
    Write(local / "tutorial-result.txt", "done");
    Write(settings / "banks" / "Good.txt", "statements");
    Write(settings / "favourites" / "jsmith.txt", "Anna Smith reads well");
    Write(settings / "scripts-check.txt", "python3 found");

    const std::filesystem::path saved = home.Root() / "out" / "package.zip";
    std::filesystem::create_directories(saved.parent_path());
    Answering(saved.string(), [&] { SaveSupportPackage(app, false); });
    EXPECT_EQ(app.status, "Support package saved: package.zip.");

    std::map<std::string, std::string> entries = ReadZip(saved);
    EXPECT_EQ(entries["settings/settings.ini"], "theme=dark\nzoom=2\n");
    EXPECT_EQ(entries["settings/layout.ini"], "[Window][Pupils]\nPos=1,2\n");
    EXPECT_EQ(entries["files/crashes/crash-1.txt"], "product: Slatewise\n");
    EXPECT_EQ(entries["files/scripts-check.txt"], "python3 found");
    // Looked up with count, since reading a missing name with [] would add it to the map.
    for (const char* absent : { "files/csv-formats-oakfield.json", "files/notes.TXT", "files/tutorial-result.txt",
             "files/banks/Good.txt", "files/favourites/jsmith.txt", "reports-readable.json" })
        EXPECT_EQ(entries.count(absent), 0u) << absent;

    // Settings first, the listing and the description last.
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(names[0], "settings/settings.ini");
    EXPECT_EQ(names[1], "settings/layout.ini");
    EXPECT_EQ(names[names.size() - 2], "listing.txt");
    EXPECT_EQ(names.back(), "about.txt");

    const std::string& listing = entries["listing.txt"];
    // rfind with position 0 looks only at the start, so this asks whether the listing begins with
    // that text.
    EXPECT_EQ(listing.rfind("Files under " + local.string() + " and " + settings.string() + "\n\n", 0), 0u) << listing;
    // Files kept out of the package are still listed with their size: "pupil names" is 11 bytes.
    // The line break in front makes each match start at the beginning of a line, so a longer path
    // ending the same way can't pass for it.
    for (const char* line : { "\ncrashes/crash-1.txt  19 bytes\n", "\ncsv-formats-oakfield.json  3000000 bytes\n",
             "\nnotes.TXT  11 bytes\n", "\nbanks/Good.txt  10 bytes\n", "\nfavourites/jsmith.txt  21 bytes\n",
             "\nsettings.ini  " })
        EXPECT_NE(listing.find(line), std::string::npos) << line << " in\n" << listing;
    EXPECT_EQ(entries["about.txt"].rfind("Slatewise\nSchool: oakfield\nUser: jsmith\nOS: ", 0), 0u) << entries["about.txt"];
    EXPECT_NE(entries["about.txt"].find("\nDisplay: "), std::string::npos);

    // Independent readers agree.
    test::ToolResult unzip = test::RunTool({ "unzip", "-l", saved.string() });
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
    EXPECT_NE(unzip.output.find("files/crashes/crash-1.txt"), std::string::npos) << unzip.output;
    test::ToolResult zipinfo = test::RunTool({ "zipinfo", saved.string() });
    EXPECT_EQ(zipinfo.exitCode, 0) << zipinfo.output;
    // testzip reads every entry and gives None when all the checksums agree. The set holds each
    // entry's date down to the minute, so its length of 1 means they share one stamp.
    test::ToolResult python = test::RunPython(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "print(z.read('settings/settings.ini').decode(), end='')\n"
        "print(len({i.date_time[:5] for i in z.infolist()}))\n",
        { saved.string() });
    EXPECT_EQ(python.exitCode, 0) << python.output;
    EXPECT_EQ(python.output, "theme=dark\nzoom=2\n1\n"); // one stamp for every entry
}

TEST_F(SupportApp, TickingTheBoxAddsTheReadableHistoryAndTheWaitingChanges)
{
    Copy copy;
    copy.time = 1700000000;
    copy.text = "Reads widely.";
    copy.grade = "A";
    // Report 12, pupil 345 and subject 6 are stored in the path, and the same three numbers are
    // expected back in the JSON below.
    SealHistory(12, 345, 6, { copy });
    // A stray file inside the history folder must not turn into an entry; the history below still
    // has exactly one.
    Write(app.HistoryFolder() / "12" / "345" / "notes.txt", "not a history file");
    ASSERT_TRUE(platform::WriteProtectedFile(app.SchoolFolder() / "pending.dat", app.OfflineEntropy(), "[{\"student\":345}]"));

    const std::filesystem::path saved = home.Root() / "with.zip";
    Answering(saved.string(), [&] { SaveSupportPackage(app, true); });
    std::map<std::string, std::string> entries = ReadZip(saved);
    // The readable history goes in after about.txt, which is last when the box isn't ticked.
    ASSERT_EQ(names.back(), "reports-readable.json");
    const std::string& text = entries["reports-readable.json"];
    // The text is indented JSON with a line end, so that a person can read it as it is.
    EXPECT_EQ(text.substr(0, 4), "{\n  ");
    EXPECT_EQ(text.back(), '\n');
    json::Value root;
    ASSERT_TRUE(json::Parse(text, root)) << text;
    const json::Value& history = root.Get("history");
    ASSERT_EQ(history.items.size(), 1u) << text;
    EXPECT_EQ(history.items[0].GetInt("report", 0), 12);
    EXPECT_EQ(history.items[0].GetInt("student", 0), 345);
    EXPECT_EQ(history.items[0].GetInt("subject", 0), 6);
    const json::Value& copies = history.items[0].Get("copies");
    ASSERT_EQ(copies.items.size(), 1u);
    EXPECT_EQ(copies.items[0].Get("text").Text(), "Reads widely.");
    EXPECT_EQ(copies.items[0].GetInt("time", 0), 1700000000);
    EXPECT_EQ(root.Get("waiting").items.size(), 1u);

    // The file support sends back is read as recovery data as it stands.
    EXPECT_EQ(ReadRecoveryData(text, 0).size(), 1u);

    // Without the key the unsent changes can't be read: the key is left out, the rest stays.
    std::filesystem::remove(app.SchoolFolder() / "pending.dat");
    // The first package is still at this path, so the dialog needs the extra "yes" to replace it.
    Answering(saved.string() + "\nyes", [&] { SaveSupportPackage(app, true); });
    entries = ReadZip(saved);
    ASSERT_TRUE(json::Parse(entries["reports-readable.json"], root));
    // With pending.dat gone "waiting" is missing altogether, not an empty list, while the history
    // is still written.
    EXPECT_FALSE(root.Has("waiting"));
    EXPECT_EQ(root.Get("history").items.size(), 1u);
}

TEST_F(SupportApp, CancellingOrAFolderThatCantBeWrittenSaysSo)
{
    app.status.clear();
    Answering("", [&] { SaveSupportPackage(app, false); });
    // A cancel leaves the status alone, and the loop below makes sure that no package was left
    // anywhere under the home.
    EXPECT_EQ(app.status, "");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Root()))
        EXPECT_NE(entry.path().extension(), ".zip") << entry.path();

    // A file that can't be replaced: the failure is said, not success.
    const std::filesystem::path locked = home.Root() / "locked.zip";
    Write(locked, "old");
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
    // The "yes" agrees to the replacing, so what fails is the writing and not the dialog. The old
    // content has to survive it.
    Answering(locked.string() + "\nyes", [&] { SaveSupportPackage(app, false); });
    EXPECT_EQ(app.status, "The support package couldn't be saved there.");
    std::string kept;
    ASSERT_TRUE(ReadFile(locked, kept));
    EXPECT_EQ(kept, "old");
}

TEST_F(SupportApp, RecoveryCopiesGoFirstMarkedSupport)
{
    Copy old;
    old.time = 1600000000;
    old.text = "Kept here.";
    SealHistory(12, 345, 6, { old });

    const std::filesystem::path lines = home.Root() / "recovery.txt";
    // A plain line names no report, so the copy goes to the open class's report set, which SetUp
    // made 12.
    Write(lines, "345,6,Reads widely, with expression.\r\n");
    // Taken before loading, because a copy without a time is given the time it was loaded.
    const std::int64_t before = WallSeconds();
    Answering(lines.string(), [&] { LoadSupportRecoveryData(app); });
    EXPECT_EQ(app.status, "Recovery data loaded: 1 section. Right-click a section > Local history to restore it.");
    std::vector<Copy> copies = app.ReadHistoryFile(12, 345, 6);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].text, "Reads widely, with expression.");
    EXPECT_EQ(copies[0].from, "support");
    EXPECT_GE(copies[0].time, before);
    EXPECT_EQ(copies[1].text, "Kept here.");
    EXPECT_EQ(copies[1].from, "");
    // Tells the history window to look at the files again, since one has changed under it.
    EXPECT_TRUE(app.historyWindow.rescan);

    const std::filesystem::path record = home.Root() / "recovery.json";
    Write(record, "{\"history\":[{\"student\":345,\"subject\":6,\"copies\":[{\"text\":\"one\",\"time\":1650000000},"
                  "{\"text\":\"two\"}],\"text\":\"three\"},{\"student\":0,\"subject\":6,\"text\":\"nobody\"}]}");
    Answering(record.string(), [&] { LoadSupportRecoveryData(app); });
    // "one", "two" and "three" make the 3. The entry for student 0 isn't counted or stored.
    EXPECT_EQ(app.status, "Recovery data loaded: 3 sections. Right-click a section > Local history to restore it.");
    copies = app.ReadHistoryFile(12, 345, 6);
    // Two copies from the first load and three from this one.
    ASSERT_EQ(copies.size(), 5u);
    // Each goes to the front in turn, so the file's last is first.
    EXPECT_EQ(copies[0].text, "three");
    EXPECT_EQ(copies[1].text, "two");
    EXPECT_EQ(copies[2].text, "one");
    // "one" brought its own time and keeps it, even though it is now ahead of newer copies. "two"
    // had none and got the time of loading.
    EXPECT_EQ(copies[2].time, 1650000000);
    EXPECT_GE(copies[1].time, before);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(copies[size_t(i)].from, "support") << i;

    struct Case {
        std::string text;
        const char* status;
    } cases[] = {
        { "{\"history\":[]}", "No recovery data was found in that file." },
        { "no commas at all\n", "No recovery data was found in that file." },
        { "0,6,no pupil\n", "No recovery data was found in that file." },
    };
    // The third case can be read as a line, but pupil 0 is refused, so it ends with the same
    // message as a file with nothing in it.
    for (const Case& c : cases) {
        Write(record, c.text);
        Answering(record.string(), [&] { LoadSupportRecoveryData(app); });
        EXPECT_EQ(app.status, c.status) << c.text;
    }
    // A path that doesn't exist is refused by the dialog, which then has no answer: a cancel.
    app.status.clear();
    Answering((home.Root() / "missing.json").string(), [&] { LoadSupportRecoveryData(app); });
    EXPECT_EQ(app.status, "");
    // Neither the refused files nor the cancel wrote anything: the five copies are still there.
    EXPECT_EQ(app.ReadHistoryFile(12, 345, 6).size(), 5u);
}

TEST_F(SupportApp, ClearingTheCacheKeepsHistoryAndChangesClearingAllKeepsNothing)
{
    const std::filesystem::path school = app.SchoolFolder();
    // The contents are plain text and not sealed, which is enough because only the files'
    // existence is checked.
    auto fill = [&] {
        Write(school / "copy.dat", "copy");
        Write(school / "pending.dat", "pending");
        Write(school / "a.img", "picture");
        Write(school / "undo.dat", "undo");
        Write(app.ImageCachePath(7), "picture 7");
        Write(app.HistoryPath(12, 345, 6), "history");
    };
    fill();
    // The question passed in decides how much is cleared: this one takes the copies that can be
    // fetched again and leaves the teacher's own work.
    ClearSupportData(app, kClearCacheQuestion);
    EXPECT_EQ(app.status, "Cached data cleared: loading again...");
    EXPECT_FALSE(std::filesystem::exists(school / "copy.dat"));
    EXPECT_FALSE(std::filesystem::exists(school / "a.img"));
    // The whole folder of cached pictures goes, not only picture 7.
    EXPECT_FALSE(std::filesystem::exists(app.ImageCachePath(7).parent_path()));
    EXPECT_TRUE(std::filesystem::exists(school / "pending.dat"));
    EXPECT_TRUE(std::filesystem::exists(school / "undo.dat"));
    EXPECT_TRUE(std::filesystem::exists(app.HistoryPath(12, 345, 6)));
    // The copy held in memory is emptied as well as the one on disk.
    EXPECT_TRUE(app.offlineCopy.replies.empty());

    // Puts back what the first clearing removed, so that the second starts from a full folder.
    fill();
    // Gives the history window a section to forget, as its file is about to go.
    app.historyWindow.sections.push_back({ 12, 345, 6 });
    app.refreshRunning.reset();        // the first clearing's refresh has finished
    app.lastRefresh = SteadySeconds(); // refreshed just now: the clearing isn't held back by it
    ClearSupportData(app, kClearAllQuestion);
    EXPECT_EQ(app.status, "Local data cleared: loading again...");
    EXPECT_GT(SteadySeconds() - app.lastRefresh, 0.0);
    EXPECT_LT(SteadySeconds() - app.lastRefresh, 60.0) << "the refresh was started";
    EXPECT_FALSE(std::filesystem::exists(school));
    EXPECT_TRUE(std::filesystem::exists(school.parent_path())) << "only this teacher's folder goes";
    EXPECT_TRUE(app.historyWindow.sections.empty());
    EXPECT_TRUE(app.historyWindow.rescan);
}

TEST_F(SupportApp, ClearAndRefreshWaitsForUnsavedAndUnsentChanges)
{
    // Makes every section's saved values equal to its current ones, so that the class starts with
    // nothing unsaved and each check below turns on a single change.
    for (PupilReport& report : app.openClass.reports) {
        for (Section& section : report.sections) {
            section.savedText = section.text;
            section.savedState = section.state;
            section.savedAssessment = section.assessment;
            section.savedScaler = section.scaler;
            section.savedAssessText = section.assessText;
            section.savedGrade = section.grade;
        }
    }
    EXPECT_FALSE(HasWorkNotOnServer(app));
    // Even an empty change counts: what matters is that the list of unsent changes isn't empty.
    app.pendingChanges.push_back({});
    EXPECT_TRUE(HasWorkNotOnServer(app));
    // Emptied again, so that the next true can come only from the edited text.
    app.pendingChanges.clear();
    // savedText still holds the old wording, and that difference alone makes the section unsaved.
    SectionOf(0, 0).text += " More.";
    EXPECT_TRUE(HasWorkNotOnServer(app));
}

}
