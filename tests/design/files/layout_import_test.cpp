// Layout files in and out of the school. Without a server: which school subject a file's
// subject is (visible before hidden, blanks and case ignored, the bank key), the cleaning of
// names and banks from a file, which subjects the sections use, and leaving out the front page.
// Headless against the stand-in school server as the administrator: a file whose subjects the
// school has goes straight to "uploadprofile"; hidden subjects shown again and new ones added
// last first, one reload of the subjects, then the upload with the new ids; export then import
// gives the same layout back; a layout of the same name in another case (the later of two) is
// replaced; names cleaned or replaced; refused files and failed requests with their messages
// and the subjects already sent left on the server; empty, unused and marked subjects.

#include "design/files/layout_import.h"

#include "app/app.h"
#include "design/files/layout_file.h"
#include "design/layouts_window.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "page/layout_entries.h"
#include "page/style.h"
#include "app/test_host.h"
#include "support/mapped_click.h"
#include "support/school_app.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qm;

legacy::Subject SchoolSubject(std::int32_t id, std::string name, std::string bank)
{
    return { id, std::move(name), std::move(bank), {} };
}

LayoutFile::Subject FileSubject(std::string name, std::string bank)
{
    LayoutFile::Subject subject;
    subject.name = std::move(name);
    subject.bank = std::move(bank);
    return subject;
}

LayoutFile::Section Typed(const char* type)
{
    return { { "type", type } };
}

std::vector<std::string> Types(const LayoutFile& file)
{
    std::vector<std::string> types;
    for (const LayoutFile::Section& section : file.sections)
        types.push_back(section.at("type"));
    return types;
}

}

// [SECTION] The pieces

TEST(MatchSchoolSubject, VisibleSubjectsFirstThenHiddenOnesByNameAndBankKey)
{
    const std::vector<legacy::Subject> school = {
        SchoolSubject(1, "English", "English"),
        SchoolSubject(2, "!Art", "Art"),
        SchoolSubject(3, "  Art ", "ART"),        // visible: found before the hidden one
        SchoolSubject(4, "!Music", ""),           // bank key "!music": never the file's "music"
        SchoolSubject(5, "!Drama", "Drama"),
        SchoolSubject(6, "Science>Working scientifically", "Science"),
        SchoolSubject(7, "History", ""),          // bank key from the name
        SchoolSubject(-20, "Mathematics", "Mathematics"), // built in, listed first in a school
        SchoolSubject(-21, "Computing", "Computing"),
        SchoolSubject(8, "Mathematics", "Mathematics"),
    };
    struct Case {
        LayoutFile::Subject subject;
        std::int32_t id;
        bool hidden;
    };
    const Case cases[] = {
        { FileSubject("english", "ENGLISH "), 1, false },
        { FileSubject(" Art", "art"), 3, false },
        { FileSubject("Drama", "drama"), 5, true },
        { FileSubject("Music", "Music"), 0, false },
        { FileSubject("Science>Working scientifically", "Science"), 6, false },
        { FileSubject("History", "History"), 7, false },
        { FileSubject("History", "Geography"), 0, false },
        { FileSubject("Geography", "Geography"), 0, false },
        // The school's own subject before a built-in one of the same name and bank.
        { FileSubject("Mathematics", "Mathematics"), 8, false },
        { FileSubject("Computing", "Computing"), -21, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject.name + " / " + c.subject.bank);
        bool hidden = !c.hidden;
        EXPECT_EQ(MatchSchoolSubject(c.subject, school, &hidden), c.id);
        EXPECT_EQ(hidden, c.hidden);
        EXPECT_EQ(MatchSchoolSubject(c.subject, school), c.id);
    }
}

TEST(CleanImportedSubjectText, ControlBytesBlanksAndTheHiddenMarkGo)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        { "  Music ", "Music" },
        { "!Secret", "Secret" },
        { " ! Secret", "Secret" },
        { std::string("Ar\x01t\x7F\t"), "Art" },
        { "Science>Working scientifically", "Science>Working scientifically" },
        { "\x02\x03", "" },
        { std::string(150, 'x'), std::string(kMostImportedSubjectBytes, 'x') },
        // Cut before a character that doesn't fit whole ("é" is two bytes).
        { std::string(99, 'x') + "\xC3\xA9" + "yy", std::string(99, 'x') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(CleanImportedSubjectText(c.in), c.out);
    }
}

TEST(ReferencedFileSubjects, OnlySubjectsThatSectionsUse)
{
    LayoutFile file;
    const std::string text = "[Settings]\nAdvanced = 0\n[Subject1]\nName = A\n[Subject2]\nName = B\n[Subject4]\nName = D\n"
                             "[Section1]\nType = S\nSubject = 1\n[Section2]\nType = S\nSubject = 4\n";
    ASSERT_EQ(ReadLayoutFile(text, file), "");
    ASSERT_EQ(file.subjects.size(), 4u);
    EXPECT_EQ(ReferencedFileSubjects(file), (std::vector<bool> { true, false, false, true }));

    // Only a kind that has a subject uses one: a Header or an unknown kind naming one doesn't,
    // a Grades section does.
    const std::string advanced = "[Settings]\nAdvanced = 1\n[Subject3]\nName = C\n"
                                 "[Section1]\nType = 1\nSubject = 1\n[Section2]\nType = 13\nSubject = 2\n"
                                 "[Section3]\nType = 17\nSubject = 3\n";
    ASSERT_EQ(ReadLayoutFile(advanced, file), "");
    EXPECT_EQ(ReferencedFileSubjects(file), (std::vector<bool> { false, false, true }));
}

TEST(DropFrontPage, SimpleAndAdvancedLayouts)
{
    struct Case {
        std::int32_t advanced;
        std::vector<const char*> types;
        std::vector<std::string> kept;
        bool changed;
    };
    const Case cases[] = {
        { 0, { "F", "S", " f ", "B" }, { "S", "B" }, true },
        { 0, { "F", "f" }, {}, true },
        { 0, { "S", "G" }, { "S", "G" }, false },
        // Title, Page Gap, Header, Report Text: Header and Report Text stay.
        { 1, { "0", "8", "1", "6" }, { "1", "6" }, true },
        // Title, Page Gap, Report Text: a Header comes in front.
        { 1, { "0", "8", "6" }, { "1", "6" }, true },
        // A Page Gap only after the Report Text doesn't count: surfaces before the Title go.
        { 1, { "11", "0", "11", "6", "8" }, { "0", "11", "6", "8" }, true },
        // No Report Text: the first Page Gap.
        { 1, { "11", "8", "3" }, { "1", "3" }, true },
        // Neither Title, Subject Start nor Report Text: every custom surface goes.
        { 1, { "11", "1", "11" }, { "1" }, true },
        { 1, { "1", "6" }, { "1", "6" }, false },
    };
    for (const Case& c : cases) {
        LayoutFile file;
        file.advanced = c.advanced;
        for (const char* type : c.types)
            file.sections.push_back(Typed(type));
        SCOPED_TRACE(testing::PrintToString(c.types));
        EXPECT_EQ(file.DropFrontPage(), c.changed);
        std::vector<std::string> kept;
        for (const std::string& type : Types(file)) {
            std::string t = type;
            t.erase(0, t.find_first_not_of(' '));
            t.erase(t.find_last_not_of(' ') + 1);
            kept.push_back(t);
        }
        EXPECT_EQ(kept, c.kept);
    }
    // The Header put in front has only its type ...
    LayoutFile file;
    file.advanced = 1;
    file.sections = { Typed("0"), Typed("8"), Typed("6") };
    (void)file.DropFrontPage();
    EXPECT_EQ(file.sections.front(), Typed("1"));
    // ... and the layout's own page settings, on the Header that opened it, go to the Header
    // that opens it now, put in front or there already.
    for (const bool headerAfterGap : { false, true }) {
        SCOPED_TRACE(headerAfterGap);
        LayoutFile own;
        own.advanced = 1;
        LayoutFile::Section style = Typed("1");
        style["pagesettings"] = "top=1200\xC2\xA7";
        own.sections = { style, Typed("0"), Typed("8"), Typed("6") };
        if (headerAfterGap)
            own.sections.insert(own.sections.begin() + 3, Typed("1"));
        (void)own.DropFrontPage();
        ASSERT_EQ(own.sections.size(), 2u);
        EXPECT_EQ(own.sections.front(), style);
    }
}

// [SECTION] Against the stand-in school server

namespace {

class LayoutImportTest : public test::SchoolAppTest {
protected:
    // The stand-in with subjects of its own (Art hidden) and the layouts given, then signed in
    // as the administrator.
    void SignInWith(const std::vector<std::pair<std::string, std::string>>& layouts = {})
    {
        json::Value tables = server.Tables();
        json::Value subjects = json::Value::MakeArray();
        auto subject = [&](const char* id, const char* name, const char* bank) {
            subjects.Append(json::Value::MakeObject()
                                .Set("id", json::Value::MakeString(id))
                                .Set("name", json::Value::MakeString(name))
                                .Set("bank", json::Value::MakeString(bank))
                                .Set("deleted_id", json::Value::MakeString("0")));
        };
        subject("1", "English", "English");
        subject("2", "Mathematics", "Mathematics");
        subject("3", "Science>Working scientifically", "Science");
        subject("5", "!Art", "Art");
        json::Value profiles = tables.Get("profiles");
        int id = 2;
        for (const auto& [name, list] : layouts) {
            profiles.Append(json::Value::MakeObject()
                                .Set("id", json::Value::MakeString(std::to_string(id++)))
                                .Set("advanced", json::Value::MakeString("0"))
                                .Set("orientation", json::Value::MakeString("0"))
                                .Set("name", json::Value::MakeString(name))
                                .Set("sectionlist", json::Value::MakeString(list))
                                .Set("deleted_id", json::Value::MakeString("0")));
        }
        ASSERT_TRUE(server.Load(json::Value::Dump(json::Value::MakeObject().Set("subjects", subjects).Set("profiles", profiles))));
        SignIn(test::kStandInAdmin);
        from = server.Log().items.size();
    }

    // Starts an import and waits for its end; the callback's outcome is kept.
    void Import(const std::string& text, bool keepFrontPage = true, const std::string& name = {})
    {
        outcome.reset();
        app.BeginLayoutImport(text, [this](bool ok, const std::string& message) { outcome = { ok, message }; },
            keepFrontPage, name);
        ASSERT_TRUE(Pump([&] { return outcome.has_value(); }));
    }

    // The requests logged since signing in, their names and their own fields.
    std::vector<std::string> Names() const { return server.LoggedNames(from); }
    std::vector<json::Value> Sent(const std::string& name) const { return server.SentFields(name, from); }
    static std::vector<std::string> OwnFields(const json::Value& fields)
    {
        std::vector<std::string> own;
        for (const std::string& key : fields.keys) {
            if (key != "username" && key != "password" && key != "check")
                own.push_back(key + "=" + fields.Get(key).Text());
        }
        return own;
    }
    json::Value ServerRecord(const char* table, const std::string& name) const
    {
        return server.LiveRecord(table, "name", name);
    }
    size_t Live(const char* table) const
    {
        size_t count = 0;
        const json::Value tables = server.Tables();
        for (const json::Value& record : tables.Get(table).items)
            count += record.Get("deleted_id").Text() == "0" ? 1 : 0;
        return count;
    }

    size_t from = 0;
    std::optional<std::pair<bool, std::string>> outcome;
};

// A simple layout of another school with four subject sections, as its program writes it.
std::string FourSubjectFile(const std::string& name = "Year 5")
{
    legacy::Profile layout;
    layout.id = 40;
    layout.advanced = 0;
    layout.name = name;
    layout.sectionList = "1S,11,,,,0,0,0,0:S,12,,,,0,0,0,0:S,13,,,,0,0,0,0:S,14,,,,0,0,0,0";
    const std::vector<legacy::Subject> theirs = { SchoolSubject(11, " english ", "English"), SchoolSubject(12, "!Art", "Art"),
        SchoolSubject(13, "Cookery", ""), SchoolSubject(14, "Drama", "") };
    return WriteLayoutFile(layout, theirs);
}

}

TEST_F(LayoutImportTest, SubjectsAreShownAgainAndAddedLastFirstThenReadOnceBeforeTheUpload)
{
    SignInWith();
    Import(FourSubjectFile());
    ASSERT_TRUE(outcome->first) << outcome->second;
    EXPECT_EQ(outcome->second, "Imported the layout \"Year 5\".");
    EXPECT_EQ(app.layoutsWindow.message, outcome->second);
    EXPECT_FALSE(app.layoutsWindow.busy);

    EXPECT_EQ(Names(), (std::vector<std::string> { "uploadsubject", "uploadsubject", "uploadsubject", "getsubjects",
                           "uploadprofile", "getprofiles" }));
    const std::vector<json::Value> subjects = Sent("uploadsubject");
    ASSERT_EQ(subjects.size(), 3u);
    // The hidden Art shown again under the file's name; then Drama and Cookery, the last first.
    EXPECT_EQ(OwnFields(subjects[0]), (std::vector<std::string> { "old=5", "name=Art", "bank=Art" }));
    EXPECT_EQ(OwnFields(subjects[1]), (std::vector<std::string> { "name=Drama", "bank=Drama" }));
    EXPECT_EQ(OwnFields(subjects[2]), (std::vector<std::string> { "name=Cookery", "bank=Cookery" }));
    EXPECT_EQ(ServerRecord("subjects", "Art").Get("id").Text(), "5");
    const std::string drama = ServerRecord("subjects", "Drama").Get("id").Text();
    const std::string cookery = ServerRecord("subjects", "Cookery").Get("id").Text();
    EXPECT_EQ(drama, "6");
    EXPECT_EQ(cookery, "7");

    // The layout with the school's ids, new ones found by reading the subjects again.
    const std::vector<json::Value> upload = Sent("uploadprofile");
    ASSERT_EQ(upload.size(), 1u);
    const std::string list = "1S,1,,,,0,0,0,0:S,5,,,,0,0,0,0:S,7,,,,0,0,0,0:S,6,,,,0,0,0,0";
    EXPECT_EQ(OwnFields(upload[0]),
        (std::vector<std::string> { "name=Year 5", "sectionlist=" + list, "advanced=0", "orientation=0" }));
    const json::Value layout = ServerRecord("profiles", "Year 5");
    EXPECT_EQ(layout.Get("sectionlist").Text(), list);
    // The program has the new layout and subjects, and the window selects the layout.
    ASSERT_NE(FindLayout(app.schoolRecord.profiles, app.layoutsWindow.selectedId), nullptr);
    EXPECT_EQ(FindLayout(app.schoolRecord.profiles, app.layoutsWindow.selectedId)->name, "Year 5");
    EXPECT_EQ(layout.Get("id").Text(), std::to_string(app.layoutsWindow.selectedId));

    // The same file again: every subject is the school's now, so only the layout is sent,
    // replacing the one of the same name.
    from = server.Log().items.size();
    Import(FourSubjectFile("YEAR 5"));
    EXPECT_EQ(outcome->second, "Replaced the layout \"YEAR 5\".");
    EXPECT_EQ(Names(), (std::vector<std::string> { "uploadprofile", "getprofiles" }));
    EXPECT_EQ(OwnFields(Sent("uploadprofile")[0]).front(), "old=" + layout.Get("id").Text());
    EXPECT_EQ(Live("profiles"), 2u);
}

TEST_F(LayoutImportTest, ExportThenImportGivesTheSameLayout)
{
    SignInWith();
    const legacy::Profile* primary = FindLayout(app.schoolRecord.profiles, 1);
    ASSERT_NE(primary, nullptr);
    const std::string original = primary->sectionList;

    const std::filesystem::path file = home.Root() / "Primary report.pfl";
    const std::filesystem::path answers = home.Root() / "answers.txt";
    ASSERT_TRUE(WriteFileAtomic(answers, file.string() + "\n\n"));
    test::ScopedEnv answering("QM_TEST_ANSWERS", answers.string().c_str());
    app.ExportLayout(1);
    EXPECT_EQ(app.layoutsWindow.message, "Exported \"Primary report\".");
    std::string text;
    ASSERT_TRUE(ReadFile(file, text));
    EXPECT_EQ(text, WriteLayoutFile(*primary, app.schoolRecord.subjects));

    // A cancelled dialog does nothing; an unknown layout isn't asked about.
    app.layoutsWindow.message.clear();
    app.ExportLayout(1);
    app.ExportLayout(99);
    EXPECT_EQ(app.layoutsWindow.message, "");

    Import(text);
    EXPECT_EQ(outcome->second, "Replaced the layout \"Primary report\".");
    EXPECT_EQ(Names(), (std::vector<std::string> { "uploadprofile", "getprofiles" }));
    EXPECT_EQ(OwnFields(Sent("uploadprofile")[0]),
        (std::vector<std::string> { "old=1", "name=Primary report", "sectionlist=" + original, "advanced=0", "orientation=0" }));
    EXPECT_EQ(ServerRecord("profiles", "Primary report").Get("sectionlist").Text(), original);
    EXPECT_EQ(app.layoutsWindow.selectedId, 1);
}

TEST_F(LayoutImportTest, ImportingAChosenFileAndAFileThatCantBeRead)
{
    SignInWith();
    const std::filesystem::path file = home.Root() / "year5.pfl";
    ASSERT_TRUE(WriteFileAtomic(file, FourSubjectFile()));
    const std::filesystem::path answers = home.Root() / "answers.txt";
    ASSERT_TRUE(WriteFileAtomic(answers, file.string() + "\n\n"));
    test::ScopedEnv answering("QM_TEST_ANSWERS", answers.string().c_str());

    app.ImportLayoutFile();
    EXPECT_TRUE(app.layoutsWindow.busy);
    ASSERT_TRUE(Pump([&] { return !app.layoutsWindow.busy; }));
    EXPECT_EQ(app.layoutsWindow.message, "Imported the layout \"Year 5\".");

    // Cancelled: nothing happens.
    from = server.Log().items.size();
    app.ImportLayoutFile();
    EXPECT_FALSE(app.layoutsWindow.busy);
    EXPECT_TRUE(Names().empty());
}

TEST_F(LayoutImportTest, RefusedFilesSayWhyWithoutTheBusyFlag)
{
    SignInWith();
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        { "Hello, world", "Problem importing layout. Not a valid layout file!" },
        { "[Settings]\nName = Empty\n[Subject1]\nName = Art\n", "Problem importing layout. No layout sections to import!" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        app.layoutsWindow.busy = false;
        outcome.reset();
        app.BeginLayoutImport(c.text, [this](bool ok, const std::string& message) { outcome = { ok, message }; }, true, {});
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->first);
        EXPECT_EQ(outcome->second, c.message);
        EXPECT_EQ(app.layoutsWindow.message, c.message);
        EXPECT_FALSE(app.layoutsWindow.busy);
    }
    // A refused file sends nothing, and an empty callback is fine.
    app.BeginLayoutImport("nonsense", {}, true, {});
    EXPECT_TRUE(Names().empty());
}

TEST_F(LayoutImportTest, FailedRequestsEndTheImportAndKeepTheSubjectsSent)
{
    SignInWith();
    // A subject refused: nothing else is sent.
    ASSERT_TRUE(server.Script(R"([{"request": "uploadsubject", "error": "a subject is locked"}])"));
    Import(FourSubjectFile());
    EXPECT_FALSE(outcome->first);
    EXPECT_EQ(outcome->second.rfind("Problem importing layout: ", 0), 0u) << outcome->second;
    EXPECT_NE(outcome->second.find("a subject is locked"), std::string::npos) << outcome->second;
    EXPECT_EQ(app.layoutsWindow.message, outcome->second);
    EXPECT_FALSE(app.layoutsWindow.busy);
    EXPECT_EQ(Names(), std::vector<std::string> { "uploadsubject" });
    ASSERT_TRUE(server.ClearRules());

    // The subjects can't be read again.
    from = server.Log().items.size();
    ASSERT_TRUE(server.Script(R"([{"request": "getsubjects", "error": "busy"}])"));
    Import(FourSubjectFile());
    EXPECT_EQ(outcome->second, "Problem importing layout: the subjects couldn't be loaded again.");
    EXPECT_TRUE(Sent("uploadprofile").empty());
    ASSERT_TRUE(server.ClearRules());

    // The layout refused: the subjects added stay.
    from = server.Log().items.size();
    ASSERT_TRUE(server.Script(R"([{"request": "uploadprofile", "error": "the server is full"}])"));
    Import(FourSubjectFile());
    EXPECT_FALSE(outcome->first);
    EXPECT_NE(outcome->second.find("the server is full"), std::string::npos) << outcome->second;
    EXPECT_EQ(Sent("uploadprofile").size(), 1u);
    EXPECT_FALSE(ServerRecord("subjects", "Cookery").kind == json::KindNull);
    EXPECT_FALSE(ServerRecord("subjects", "Drama").kind == json::KindNull);
    EXPECT_FALSE(ServerRecord("subjects", "Art").kind == json::KindNull);
    EXPECT_TRUE(ServerRecord("profiles", "Year 5").kind == json::KindNull);
}

TEST_F(LayoutImportTest, NamesAreCleanedOrGivenAndTheLaterOfTwoIsReplaced)
{
    SignInWith({ { "Year 6", "1S,1,,,,0,0,0,0" }, { "year 6", "1S,2,,,,0,0,0,0" } });
    // Of two layouts of the name in any case, the later one in the list.
    Import(FourSubjectFile("YEAR 6"));
    EXPECT_EQ(outcome->second, "Replaced the layout \"YEAR 6\".");
    EXPECT_EQ(OwnFields(Sent("uploadprofile")[0]).front(), "old=3");

    struct Case {
        const char* inFile;
        const char* given;
        const char* sent;
    };
    const Case cases[] = {
        { "???", "", "Imported layout" },
        { "Year 7: autumn!", "", "Year 7 autumn" },
        { "Inside name", "Library file", "Library file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        from = server.Log().items.size();
        Import(FourSubjectFile(c.inFile), true, c.given);
        ASSERT_TRUE(outcome->first) << outcome->second;
        ASSERT_EQ(Sent("uploadprofile").size(), 1u);
        EXPECT_EQ(Sent("uploadprofile")[0].Get("name").Text(), c.sent);
    }
}

TEST_F(LayoutImportTest, FrontPagesLeftOutAndAFileOfFrontPagesOnly)
{
    SignInWith();
    const std::string text = "[Settings]\nAdvanced = 0\nName = Covers\nBorder = 2\n"
                             "[Section1]\nType = F\nHeight = 2500\n[Section2]\nType = F\nHeight = 100\n";
    Import(text, true);
    ASSERT_TRUE(outcome->first) << outcome->second;
    EXPECT_NE(Sent("uploadprofile")[0].Get("sectionlist").Text(), "2");

    from = server.Log().items.size();
    Import(text, false);
    ASSERT_TRUE(outcome->first) << outcome->second;
    // Nothing left but the border digit, and the layout is still sent.
    EXPECT_EQ(Sent("uploadprofile")[0].Get("sectionlist").Text(), "2");
}

TEST_F(LayoutImportTest, EmptyUnusedAndMarkedSubjectsOfAFile)
{
    SignInWith();
    // Subject 1 is a gap (its block is missing), 2 is used by no section, 3 carries the hidden
    // mark and control bytes, 4 is only control bytes.
    const std::string text = "[Settings]\nAdvanced = 0\nName = Odd\n"
                             "[Subject2]\nName = Unused\n"
                             "[Subject3]\nName = !Sec\x01ret\nBank = Secret\n"
                             "[Subject4]\nName = \x02\x03\nBank = \x02\n"
                             "[Section1]\nType = S\nSubject = 1\n"
                             "[Section2]\nType = S\nSubject = 3\n"
                             "[Section3]\nType = S\nSubject = 4\n";
    Import(text);
    ASSERT_TRUE(outcome->first) << outcome->second;
    const std::vector<json::Value> subjects = Sent("uploadsubject");
    ASSERT_EQ(subjects.size(), 1u);
    EXPECT_EQ(OwnFields(subjects[0]), (std::vector<std::string> { "name=Secret", "bank=Secret" }));
    const std::string secret = ServerRecord("subjects", "Secret").Get("id").Text();
    ASSERT_FALSE(secret.empty());
    // The sections of the subjects that weren't added have no subject.
    EXPECT_EQ(Sent("uploadprofile")[0].Get("sectionlist").Text(), "0S,0,,,,0,0,0,0:S," + secret + ",,,,0,0,0,0:S,0,,,,0,0,0,0");
}

TEST_F(LayoutImportTest, TheSchoolServerRefusesSubjectsAndLayoutsToOtherTeachers)
{
    SignIn(test::kStandInTeacher);
    from = server.Log().items.size();
    Import(FourSubjectFile());
    EXPECT_FALSE(outcome->first);
    EXPECT_EQ(outcome->second, "Problem importing layout: Only the school's administrator can change the school's subjects.");
    EXPECT_EQ(Names(), std::vector<std::string> { "uploadsubject" });
    EXPECT_TRUE(ServerRecord("subjects", "Drama").kind == json::KindNull);
}

TEST_F(LayoutImportTest, TheLayoutsWindowsButtonsExportAndImport)
{
    SignInWith();
    test::ImGuiContextScope imgui;
    uimap::SetRecording(true);
    ImVec2 mouse { -100, -100 };
    auto frame = [&] {
        test::DrawHeadlessFrame(ImVec2(1400, 800), mouse, [&] { app.DrawLayoutsWindow(); });
        app.RunPosted();
    };
    const std::filesystem::path file = home.Root() / "Primary report.pfl";
    const std::filesystem::path answers = home.Root() / "answers.txt";
    ASSERT_TRUE(WriteFileAtomic(answers, file.string() + "\n" + file.string() + "\n" + file.string() + "\n"));
    test::ScopedEnv answering("QM_TEST_ANSWERS", answers.string().c_str());
    app.layoutsWindow.open = true;

    ASSERT_TRUE(test::ClickMapped("Layouts/row/Primary report", mouse, frame));
    ASSERT_TRUE(test::ClickMapped("Layouts/Export...", mouse, frame));
    EXPECT_EQ(app.layoutsWindow.message, "Exported \"Primary report\".");
    EXPECT_TRUE(std::filesystem::exists(file));

    // Import... asks for the file and adds it, replacing the layout of the same name.
    ASSERT_TRUE(test::ClickMapped("Layouts/Import...", mouse, frame));
    EXPECT_TRUE(app.layoutsWindow.busy);
    // While it runs, Import... is disabled: the third answer isn't taken, and one layout is sent.
    ASSERT_TRUE(test::ClickMapped("Layouts/Import...", mouse, frame));
    ASSERT_TRUE(Pump([&] { return !app.layoutsWindow.busy && app.client->PendingCount() == 0; }));
    EXPECT_EQ(app.layoutsWindow.message, "Replaced the layout \"Primary report\".");
    EXPECT_EQ(Sent("uploadprofile").size(), 1u);
    uimap::SetRecording(false);
}

TEST_F(LayoutImportTest, AnAdvancedLayoutKeepsItsOwnPageSettingsThroughExportAndImport)
{
    SignInWith();
    // An advanced layout with margins, headers and fonts of its own, as a layout made from a
    // Word document has them, saved to the school.
    const page::Style school;
    page::Style word = school;
    word.top = 1200;
    word.left = 1500;
    word.oheader = word.eheader = "Oakfield Primary; Year 6 report  [r][school]";
    word.fonts[page::kReportFont].family = "DejaVu Serif";
    std::vector<layout::Entry> items = layout::ParseEntries("0,1,1:6,1,1,10,20,,5,50:2:8:1:6,1,2,0,0,,0,0:2");
    layout::SetStyleText(items, MergeKeyValueText("", page::ChangedStyleKeys(school, word)));
    const std::string list = layout::JoinFields(items);
    app.OpenLayoutEditor(0, false);
    app.layoutDraft.name = "Word report";
    app.layoutDraft.advanced = true;
    app.layoutDraft.advancedItems = items;
    app.SaveLayout();
    ASSERT_TRUE(Pump([&] { return !app.layoutDraft.saving && app.client->PendingCount() == 0; }));
    ASSERT_EQ(ServerRecord("profiles", "Word report").Get("sectionlist").Text(), list);

    test::ImGuiContextScope imgui;
    uimap::SetRecording(true);
    ImVec2 mouse { -100, -100 };
    auto frame = [&] {
        test::DrawHeadlessFrame(ImVec2(1400, 800), mouse, [&] { app.DrawLayoutsWindow(); });
        app.RunPosted();
    };
    const std::filesystem::path file = home.Root() / "Word report.pfl";
    const std::filesystem::path answers = home.Root() / "answers.txt";
    ASSERT_TRUE(WriteFileAtomic(answers, file.string() + "\n" + file.string() + "\n"));
    test::ScopedEnv answering("QM_TEST_ANSWERS", answers.string().c_str());
    app.layoutsWindow.open = true;

    // Exported and imported again over itself, it is what it was, to the byte.
    ASSERT_TRUE(test::ClickMapped("Layouts/row/Word report", mouse, frame));
    ASSERT_TRUE(test::ClickMapped("Layouts/Export...", mouse, frame));
    ASSERT_EQ(app.layoutsWindow.message, "Exported \"Word report\".");
    ASSERT_TRUE(test::ClickMapped("Layouts/Import...", mouse, frame));
    ASSERT_TRUE(Pump([&] { return !app.layoutsWindow.busy && app.client->PendingCount() == 0; }));
    EXPECT_EQ(app.layoutsWindow.message, "Replaced the layout \"Word report\".");
    const json::Value imported = ServerRecord("profiles", "Word report");
    EXPECT_EQ(imported.Get("sectionlist").Text(), list);
    EXPECT_EQ(imported.Get("advanced").Text(), "1");
    uimap::SetRecording(false);

    // Opened in the editor, its page settings are its own again.
    app.layoutDraft.open = false;
    app.OpenLayoutEditor(std::stoi(imported.Get("id").Text()), false);
    app.OpenLayoutPageSettings();
    EXPECT_EQ(app.styleWindow.edited.top, 1200);
    EXPECT_EQ(app.styleWindow.edited.oheader, word.oheader);
    EXPECT_EQ(app.styleWindow.edited.fonts[page::kReportFont].family, "DejaVu Serif");
}
