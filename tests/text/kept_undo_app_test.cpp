// run-under: with-keyring
// Kept undo steps through qm::App, with undo.dat sealed for real: changes made through the
// section setter, kept, and put back as "Earlier change" steps by a fresh program object (as
// after a restart) signed in with the same credentials; the undo_kept limit; and earlier
// changes that find their section read-only change nothing.

#include "app/app.h"
#include "app/section_fixture.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace qm;

namespace {

constexpr int kAnna = 0;   // pupil 101, the class's layout
constexpr int kEve = 4;    // pupil 105, the class's layout
constexpr int kMaths = 1;  // subject 11 in the class's layout
constexpr int kEnglish = 0; // subject 10

class KeptUndoApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(address && address[0]) << "run under tests/fixtures/with-keyring";
        home = std::make_unique<test::TempHome>();
        platform::ForgetSealingKeys();
        platform::StartFindingSealingKey();
        ASSERT_TRUE(platform::SealingKeyReachable());
        first = Start(test::MakeTestClass());
    }

    void TearDown() override { platform::ForgetSealingKeys(); }

    // A program object signed in to the test class as the same teacher each time.
    std::unique_ptr<App> Start(ClassData data, const std::string& password = "Pa55word")
    {
        auto app = std::make_unique<App>();
        app->openClass = std::move(data);
        app->openClass.classId = 7;
        app->openClass.reportSetId = 31;
        app->screen = 4;
        app->signedInToSchool = true;
        app->credentials.schoolCode = "OAKFIELD";
        app->credentials.userName = "thallam";
        app->credentials.password = password;
        app->settings.pupil_sort = 1;
        app->RegisterCommands();
        return app;
    }

    // The same class after a restart: the texts as the first object left them.
    std::unique_ptr<App> Restart(const std::string& password = "Pa55word")
    {
        first->SaveUndoFile();
        std::unique_ptr<App> app = Start(first->openClass, password);
        app->ClearUndoForClass();
        return app;
    }

    // Changes a section's text through the setter, one second after the last change.
    void Type(App& app, int pupil, int section, const std::string& text)
    {
        AdvanceClock(1.0);
        ASSERT_TRUE(app.SetSectionText(pupil, section, text, "Typing"));
    }

    static Section& SectionOf(App& app, int pupil, int section)
    {
        return app.openClass.reports[size_t(pupil)].sections[size_t(section)];
    }

    static cmd::Result Run(App& app, const std::string& name)
    {
        return app.RunCommand(name, { { "scope", "all" } });
    }

    std::filesystem::path UndoFile() const { return first->SchoolFolder() / "undo.dat"; }

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<App> first;
};

std::vector<std::string> Names(const std::vector<UndoHistory::Step>& steps)
{
    std::vector<std::string> names;
    for (const UndoHistory::Step& step : steps)
        names.push_back(step.name);
    return names;
}

TEST_F(KeptUndoApp, EarlierChangesComeBackAfterARestart)
{
    Type(*first, kAnna, kMaths, "a");
    Type(*first, kAnna, kMaths, "ab");
    Type(*first, kAnna, kMaths, "abc");
    ASSERT_EQ(first->keptUndo.size(), 3u);
    EXPECT_TRUE(first->keptUndoChanged);
    EXPECT_FALSE(std::filesystem::exists(UndoFile())) << "nothing is written until a save";

    first->SaveUndoFile();
    EXPECT_FALSE(first->keptUndoChanged);
    std::ifstream in(UndoFile(), std::ios::binary);
    const std::string onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(onDisk.empty());
    EXPECT_EQ(onDisk.find("abc"), std::string::npos) << "undo.dat is sealed";
    EXPECT_EQ(onDisk.find("student"), std::string::npos);

    ClassData present = first->openClass;
    // The school server's copy: written in, so no longer "not started".
    present.reports[size_t(kAnna)].sections[size_t(kMaths)].state = kNotStarted;
    std::unique_ptr<App> app = Start(present);
    app->sectionPanePupil = kAnna;
    app->sectionPaneSection = kMaths;
    app->undo.lastGroupMergeable = true;
    const std::uint64_t changes = app->undo.changeCount;
    app->ClearUndoForClass();
    EXPECT_TRUE(app->keptUndoLoaded);
    EXPECT_EQ(app->keptUndo.size(), 3u);
    EXPECT_FALSE(app->undo.lastGroupMergeable);
    EXPECT_GT(app->undo.changeCount, changes);
    ASSERT_EQ(Names(app->undo.done), std::vector<std::string>(3, "Earlier change"));
    for (const UndoHistory::Step& step : app->undo.done)
        EXPECT_EQ(step.keys, std::vector<std::string> { SectionKey(kAnna, kMaths) });

    // Each Ctrl+Z goes one change further back; the pane reloads and the section counts as
    // started once it holds text.
    EXPECT_EQ(Run(*app, "edit.undo").message, "Undone: Earlier change");
    EXPECT_EQ(SectionOf(*app, kAnna, kMaths).text, "ab");
    EXPECT_EQ(SectionOf(*app, kAnna, kMaths).state, kStarted);
    EXPECT_EQ(app->sectionPanePupil, -1);
    EXPECT_EQ(Run(*app, "edit.undo").message, "Undone: Earlier change");
    EXPECT_EQ(SectionOf(*app, kAnna, kMaths).text, "a");
    EXPECT_EQ(Run(*app, "edit.undo").message, "Undone: Earlier change");
    EXPECT_EQ(SectionOf(*app, kAnna, kMaths).text, "");
    EXPECT_FALSE(Run(*app, "edit.undo").ok);

    // Redo puts the later texts back. None of this is kept as a new step.
    EXPECT_EQ(Run(*app, "edit.redo").message, "Redone: Earlier change");
    EXPECT_EQ(SectionOf(*app, kAnna, kMaths).text, "a");
    EXPECT_EQ(Run(*app, "edit.redo").message, "Redone: Earlier change");
    EXPECT_EQ(SectionOf(*app, kAnna, kMaths).text, "ab");
    EXPECT_EQ(app->keptUndo.size(), 3u);
    EXPECT_FALSE(app->keptUndoChanged);
    EXPECT_EQ(app->undoSkips, 0);

    // A new change of the section drops its redo step, as for any other step.
    ASSERT_TRUE(app->SetSectionText(kAnna, kMaths, "abd", "Typing"));
    EXPECT_TRUE(app->undo.redo.empty());
    EXPECT_EQ(app->keptUndo.size(), 4u);
}

TEST_F(KeptUndoApp, OnlyStepsThatStillLeadToThePresentTextComeBack)
{
    Type(*first, kAnna, kMaths, "a");
    Type(*first, kAnna, kMaths, "ab");
    Type(*first, kEve, kMaths, "e");

    // Anna's section was changed on another computer since; Eve's wasn't.
    ClassData present = first->openClass;
    present.reports[size_t(kAnna)].sections[size_t(kMaths)].text = "ab, and more from elsewhere";
    first->SaveUndoFile();
    std::unique_ptr<App> app = Start(present);
    app->ClearUndoForClass();
    ASSERT_EQ(app->undo.done.size(), 1u);
    EXPECT_EQ(app->undo.done[0].keys, std::vector<std::string> { SectionKey(kEve, kMaths) });

    // Another report set's steps are not this one's.
    std::unique_ptr<App> other = Start(present);
    other->openClass.reportSetId = 32;
    other->ClearUndoForClass();
    EXPECT_TRUE(other->undo.done.empty());

    // Another sign-in's entropy opens nothing: an empty list, and the history starts afresh.
    std::unique_ptr<App> stranger = Start(present, "another password");
    stranger->undo.Record("Typing", {}, {}, {});
    stranger->ClearUndoForClass();
    EXPECT_TRUE(stranger->keptUndoLoaded);
    EXPECT_TRUE(stranger->keptUndo.empty());
    EXPECT_TRUE(stranger->undo.done.empty());
}

TEST_F(KeptUndoApp, StepsOfEqualTimeComeBackInClassOrder)
{
    // Recorded Eve first, then Anna's Maths, then Anna's English, all in the same second.
    Type(*first, kEve, kEnglish, "Eve's English.");
    Type(*first, kAnna, kMaths, "Anna's Maths.");
    Type(*first, kAnna, kEnglish, "Anna's English.");
    // A later change of Eve's Maths stays last.
    Type(*first, kEve, kMaths, "Eve's Maths.");
    ASSERT_EQ(first->keptUndo.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        first->keptUndo[i].time = first->keptUndo[0].time;

    std::unique_ptr<App> app = Restart();
    std::vector<std::vector<std::string>> keys;
    for (const UndoHistory::Step& step : app->undo.done)
        keys.push_back(step.keys);
    EXPECT_EQ(keys,
        (std::vector<std::vector<std::string>> { { SectionKey(kAnna, kEnglish) }, { SectionKey(kAnna, kMaths) },
            { SectionKey(kEve, kEnglish) }, { SectionKey(kEve, kMaths) } }));
}

TEST_F(KeptUndoApp, RecordingLoadsTheKeptStepsFirst)
{
    Type(*first, kAnna, kMaths, "a");
    Type(*first, kAnna, kMaths, "ab");
    first->SaveUndoFile();

    // A later run records before any class rebuild: the steps kept before are not lost.
    std::unique_ptr<App> second = Start(first->openClass);
    Type(*second, kAnna, kMaths, "abc");
    EXPECT_EQ(second->keptUndo.size(), 3u);
    first = std::move(second);

    std::unique_ptr<App> app = Restart();
    EXPECT_EQ(app->undo.done.size(), 3u);
}

TEST_F(KeptUndoApp, TheSettingLimitsTheKeptSteps)
{
    // With 3 kept, a fourth step drops the oldest, and only three come back.
    first->settings.undo_kept = 3;
    for (const char* text : { "a", "ab", "abc", "abcd" })
        Type(*first, kAnna, kMaths, text);
    ASSERT_EQ(first->keptUndo.size(), 3u);
    EXPECT_EQ(first->keptUndo.front().before, "a");
    EXPECT_EQ(first->keptUndo.back().after, "abcd");
    std::unique_ptr<App> app = Restart();
    EXPECT_EQ(app->undo.done.size(), 3u);
    ASSERT_TRUE(std::filesystem::exists(UndoFile()));

    // Out of range, the setting is clamped: a negative limit keeps none.
    first->settings.undo_kept = -4;
    Type(*first, kAnna, kMaths, "abcde");
    EXPECT_EQ(first->keptUndo.size(), 3u);

    // With 0, nothing is recorded or put back, and the next save removes undo.dat even though
    // the list didn't change in this session: it holds texts no longer wanted.
    first->settings.undo_kept = 0;
    first->keptUndoChanged = false;
    Type(*first, kAnna, kMaths, "abcdef");
    EXPECT_EQ(first->keptUndo.size(), 3u);
    EXPECT_FALSE(first->keptUndoChanged);
    first->SaveUndoFile();
    EXPECT_FALSE(first->keptUndoChanged);
    EXPECT_FALSE(std::filesystem::exists(UndoFile()));
    first->ClearUndoForClass();
    EXPECT_TRUE(first->undo.done.empty());

    // An empty list removes the file as well; a missing file is no failure.
    first->settings.undo_kept = 200;
    first->keptUndo.clear();
    first->keptUndoChanged = true;
    first->SaveUndoFile();
    EXPECT_FALSE(std::filesystem::exists(UndoFile()));
}

TEST_F(KeptUndoApp, NothingIsKeptWithoutASchoolSignIn)
{
    // The demonstration school: its changes must not reach the next teacher's undo.dat.
    first->signedInToSchool = false;
    Type(*first, kAnna, kMaths, "demo");
    EXPECT_TRUE(first->keptUndo.empty());
    EXPECT_FALSE(first->keptUndoLoaded);
    EXPECT_FALSE(first->keptUndoChanged);

    // Nor for a pupil without a school id.
    first->signedInToSchool = true;
    first->openClass.pupils[size_t(kEve)].id = 0;
    Type(*first, kEve, kMaths, "no id");
    EXPECT_TRUE(first->keptUndo.empty());
}

TEST_F(KeptUndoApp, EarlierChangesLeaveSectionsThatMayNotBeChangedAlone)
{
    Type(*first, kAnna, kMaths, "a");
    Type(*first, kAnna, kMaths, "ab");
    first->SaveUndoFile();

    struct Case {
        const char* name;
        void (*lock)(ClassData&);
        const char* reason;
    } cases[] = {
        { "a past report set", [](ClassData& data) { data.past = true; }, "Past report sets are read-only." },
        { "a text that couldn't be read",
            [](ClassData& data) { data.reports[size_t(kAnna)].sections[size_t(kMaths)].unreadable = true; },
            "This section is stored in a form this version can't read yet, so it can't be changed here." },
        { "another teacher's subject",
            [](ClassData& data) {
                data.otherSubjects = { 11 };
                data.subjectRule = 1;
            },
            "Only the teachers of this subject can change this section." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<App> app = Start(first->openClass);
        app->ClearUndoForClass();
        ASSERT_EQ(app->undo.done.size(), 2u);
        // The first undo works; then the section may no longer be changed.
        EXPECT_EQ(Run(*app, "edit.undo").message, "Undone: Earlier change");
        ASSERT_EQ(SectionOf(*app, kAnna, kMaths).text, "a");
        c.lock(app->openClass);
        app->sectionPanePupil = kAnna;
        app->sectionPaneSection = kMaths;

        for (const char* command : { "edit.undo", "edit.redo" }) {
            const cmd::Result result = Run(*app, command);
            EXPECT_FALSE(result.ok) << command;
            EXPECT_EQ(result.message,
                std::string(command == std::string("edit.undo") ? "Nothing was undone: " : "Nothing was redone: ")
                    + c.reason);
            EXPECT_EQ(SectionOf(*app, kAnna, kMaths).text, "a") << command;
        }
        EXPECT_EQ(app->undoSkips, 2);
        EXPECT_EQ(app->undoSkipReason, c.reason);
        EXPECT_EQ(app->sectionPanePupil, kAnna);
        // Both steps stay where they were, to be taken once the section may be changed.
        EXPECT_EQ(app->undo.done.size(), 1u);
        EXPECT_EQ(app->undo.redo.size(), 1u);
    }

    // A pupil no longer in the class: the step is skipped with that reason.
    std::unique_ptr<App> app = Start(first->openClass);
    app->ClearUndoForClass();
    ASSERT_EQ(app->undo.done.size(), 2u);
    app->openClass.pupils[size_t(kAnna)].id = 999;
    EXPECT_EQ(Run(*app, "edit.undo").message,
        "Nothing was undone: That change is for a pupil who is no longer in this class, so it wasn't put back.");
    EXPECT_EQ(SectionOf(*app, kAnna, kMaths).text, "ab");
}

}
