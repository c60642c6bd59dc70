// Start-up and shut-down steps of the program object, headless.

#include "app/app.h"
#include "app/start_up.h"
#include "foundation/settings.h"
#include "platform/folders.h"
#include "support/temp_home.h"
#include "test_host.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using qm::App;
using qm::StartOptions;
using qm::test::TempHome;
using qm::test::TestHost;

namespace {

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// text comparison in the calling test, not as an error here.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each row starts a fresh App with some known school codes, applies parsed options and checks the
// four results. Codes come out upper-cased: "cd2" is appended as "CD2", while "ab1" finds the
// "AB1" already there.
TEST(StartUp, SchoolChoiceAndFirstScreenFromTheOptions)
{
    struct Case {
        const char* name;
        std::vector<std::string> known;
        std::vector<std::string> arguments;
        std::vector<std::string> list;
        // The expected last_school_code, an index into the list after the options are applied. The
        // demonstration school has no code in the list and is chosen by the index one past its
        // end: 2 with AB1 and XY9 known, 0 with an empty list.
        int selected;
        // Screen 0 is expected when no school is known and no demonstration is asked for, 3
        // otherwise. With an empty list the index is 0 in both cases, so the screen is what tells
        // a first start from the demonstration.
        int screen;
        std::string lastUser;
    } cases[] = {
        { "first start", {}, {}, {}, 0, 0, "" },
        { "a school known", { "AB1" }, {}, { "AB1" }, 0, 3, "" },
        { "new code appended and chosen", { "AB1" }, { "-school", "cd2" }, { "AB1", "CD2" }, 1, 3, "" },
        { "known code not added again", { "AB1", "CD2" }, { "-school", "ab1" }, { "AB1", "CD2" }, 0, 3, "" },
        { "demonstration", {}, { "-demo" }, {}, 0, 3, "" },
        { "demonstration wins over a code", { "AB1" }, { "-school", "XY9", "-demo" }, { "AB1", "XY9" }, 2, 3, "" },
        { "user name", {}, { "-username", "jo" }, {}, 0, 0, "JO" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        app.settings.school_code = c.known;
        // Cleared so that a name found afterwards can have come from the options alone.
        app.settings.last_user = "";
        qm::ApplyStartOptions(app, StartOptions::Parse(c.arguments));
        EXPECT_EQ(app.settings.school_code, c.list);
        EXPECT_EQ(app.settings.last_school_code, c.selected);
        EXPECT_EQ(app.screen, c.screen);
        EXPECT_EQ(app.settings.last_user, c.lastUser);
    }
    App app;
    qm::ApplyStartOptions(app, StartOptions::Parse({ "-invisible", "-guest" }));
    EXPECT_TRUE(app.invisible);
    EXPECT_TRUE(app.startOptions.guest);
}

// StartWindowRect takes the screen number, the display scale and the work area. For screen 0 at
// scale 1 the window is 382 x 432, so in 1280 x 1024 it starts at (1280 - 382) / 2 = 449 and (1024
// - 432) / 2 = 296.
TEST(StartUp, FirstWindowIsTheScreensSizeCentredInTheWorkArea)
{
    qm::ScreenRect area { 0, 0, 1280, 1024 };
    EXPECT_EQ(qm::StartWindowRect(0, 1.0f, area), (qm::ScreenRect { 449, 296, 382, 432 }));
    EXPECT_EQ(qm::StartWindowRect(3, 1.0f, area), (qm::ScreenRect { 308, 209, 664, 606 }));
    // Scaled and truncated; the work area may start away from the corner.
    qm::ScreenRect offset { 100, 30, 1920, 1050 };
    // 382 * 1.25 is 477.5, cut to 477, and 432 * 1.25 is 540. Centring uses the size after the
    // cut, then adds the area's own corner: 100 + 721 = 821 across and 30 + 255 = 285 down.
    EXPECT_EQ(qm::StartWindowRect(0, 1.25f, offset), (qm::ScreenRect { 100 + (1920 - 477) / 2, 30 + (1050 - 540) / 2, 477, 540 }));
    EXPECT_EQ(qm::StartWindowRect(3, 1.5f, area).width, 996);
}

TEST(StartUp, GuestRunNeverWritesTheSettings)
{
    // Declared before the App, so it is destroyed after it and the folder outlasts the object that
    // saves into it.
    TempHome home;
    App app;
    qm::LoadSettings(app);
    EXPECT_EQ(app.settingsPath, qm::platform::SettingsFolder() / "settings.ini");
    // A comment line and a key the program doesn't know, so that a rewrite would be noticed even
    // if the theme came out the same.
    const std::string bytes = "# my own\ntheme=1\nzzz=kept\n";
    std::ofstream(app.settingsPath, std::ios::binary) << bytes;
    // Loaded again because LoadSettings ran before these bytes were in the file.
    app.settings.Load(app.settingsPath);
    app.startOptions.guest = true;
    app.settings.theme = 2;
    app.SaveSettings();
    EXPECT_TRUE(app.RequestClose());
    EXPECT_EQ(ReadText(app.settingsPath), bytes);

    // The same object saves once the guest flag is off. That shows the flag alone held the write
    // back, and that the unknown key survives a real save.
    app.startOptions.guest = false;
    app.SaveSettings();
    std::string saved = ReadText(app.settingsPath);
    EXPECT_NE(saved.find("\ntheme=2\n"), std::string::npos);
    EXPECT_NE(saved.find("zzz=kept"), std::string::npos);
}

TEST(StartUp, CloseRequestKeepsThePlaceOfTheSignedInWindowOnly)
{
    TempHome home;
    TestHost host;
    App app;
    qm::LoadSettings(app);
    app.host = &host;
    host.normalRect = { 15, 25, 1300, 850 };

    // On screen 3 the close is allowed and the settings are written, but the window's place is
    // left out: the width stays 0 although the host reports 1300.
    app.screen = 3;
    EXPECT_TRUE(app.RequestClose());
    EXPECT_EQ(app.settings.window_w, 0);
    EXPECT_TRUE(std::filesystem::exists(app.settingsPath));

    app.screen = 4;
    // A maximised window keeps its normal rectangle plus a flag, so the size to return to isn't
    // lost.
    host.maximised = true;
    EXPECT_TRUE(app.RequestClose());
    // Read back from the file into a separate object, which proves the values reached the disk and
    // not just app.settings.
    qm::Settings saved;
    saved.Load(app.settingsPath);
    EXPECT_EQ(saved.window_x, 15);
    EXPECT_EQ(saved.window_y, 25);
    EXPECT_EQ(saved.window_w, 1300);
    EXPECT_EQ(saved.window_h, 850);
    EXPECT_TRUE(saved.window_maximised);
}

TEST(StartUp, CloseWaitsForASaveUnderWay)
{
    TempHome home;
    TestHost host;
    App app;
    qm::LoadSettings(app);
    app.host = &host;
    // Set by hand, with no real save running. The first close request is then refused and leaves
    // an action in afterSave; a second one while waiting is refused too, and raises the popup.
    app.saving = true;
    EXPECT_FALSE(app.RequestClose());
    EXPECT_TRUE(app.closeWaiting);
    EXPECT_EQ(app.status, "Saving before closing...");
    EXPECT_FALSE(app.RequestClose());
    EXPECT_TRUE(app.showClosePopup);

    // The save finishes: the kept action closes for good.
    ASSERT_TRUE(app.afterSave);
    app.saving = false;
    // Moved out before the call, so the action doesn't run from inside a member that it may itself
    // replace.
    auto action = std::move(app.afterSave);
    action();
    EXPECT_TRUE(app.closeConfirmed);
    EXPECT_EQ(host.closeRequests, 1);
    EXPECT_TRUE(app.RequestClose());
}

// InitUi also performs the sign-in that the options ask for, so the options must be applied before
// it. The layout file is written before it too, since InitUi is what reads or discards it.
TEST(StartUp, InitUiThenShutdownInOrder)
{
    TempHome home;
    TestHost host;
    App app;
    qm::LoadSettings(app);
    std::filesystem::path layout = qm::platform::SettingsFolder() / "layout.ini";
    std::ofstream(layout) << "[Window][Old]\nPos=1,1\n";
    qm::ApplyStartOptions(app, StartOptions::Parse({ "-demo", "-password", "pw" }));

    ASSERT_TRUE(qm::InitUi(app, host));
    EXPECT_EQ(app.host, &host);
    // An old layout version throws the layout away; version 3 goes with the next save.
    EXPECT_FALSE(std::filesystem::exists(layout));
    EXPECT_EQ(app.settings.layout_version, 3);
    EXPECT_EQ(app.layoutPath, layout.string());
    // The password went through the sign-in box, which the demonstration school (any
    // password opens it) wiped, and the program's copy of it is wiped too.
    EXPECT_TRUE(app.signInPassword.empty());
    EXPECT_TRUE(app.startOptions.password.empty());
    EXPECT_EQ(app.screen, 4);
    EXPECT_EQ(host.titles, (std::vector<std::string> { "Slatewise (release 0.1.0)" }));

    app.uiRunning = true;
    qm::DrawFrame(app);
    app.uiRunning = false;

    // Both flags start false, so the test also fails if Shutdown never calls the host's hook.
    bool settingsSavedFirst = false;
    bool contextStillThere = false;
    // Runs in the middle of Shutdown and pins the order: the settings file is there before the
    // host's back ends go, and the ImGui context is destroyed after them.
    host.onShutdownUi = [&] {
        settingsSavedFirst = std::filesystem::exists(app.settingsPath);
        contextStillThere = ImGui::GetCurrentContext() != nullptr;
    };
    qm::Shutdown(app);
    EXPECT_TRUE(settingsSavedFirst);
    EXPECT_TRUE(contextStillThere);
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_EQ(app.host, nullptr);
    // Shut-down wrote the layout.
    EXPECT_TRUE(std::filesystem::exists(layout));
    EXPECT_NE(ReadText(app.settingsPath).find("\nlayout_version=3\n"), std::string::npos);
}

// layout.ini is replaced whole, the way every file is saved, never rewritten in place: a reader
// of the old file (or a kill part way through the write) still sees the old layout entire.
TEST(StartUp, LayoutIsReplacedWholeNeverRewrittenInPlace)
{
    TempHome home;
    TestHost host;
    App app;
    qm::LoadSettings(app);
    // Marks the layout as current, so InitUi loads it; with an old version it would be deleted, as
    // in the test above.
    app.settings.layout_version = 3;
    std::filesystem::path layout = qm::platform::SettingsFolder() / "layout.ini";
    const std::string old = "[Window][Kept]\nPos=70,80\nSize=300,200\nCollapsed=0\n\n";
    std::ofstream(layout, std::ios::binary) << old;
    // The open descriptor stays on the old file after its name is given to another. It also keeps
    // the old inode number from being reused, which makes the comparison in replaced() reliable.
    int oldFile = ::open(layout.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(oldFile, 0);
    struct stat oldInfo;
    ASSERT_EQ(::fstat(oldFile, &oldInfo), 0);
    auto oldFileText = [&] {
        std::string text(4096, '\0');
        // Reading at offset 0 leaves the file position alone, so this can be called repeatedly. It
        // returns at most 4096 bytes, and an empty string on error.
        ssize_t got = ::pread(oldFile, text.data(), text.size(), 0);
        text.resize(got > 0 ? (size_t)got : 0);
        return text;
    };
    auto replaced = [&] {
        struct stat now;
        return ::stat(layout.c_str(), &now) == 0 && now.st_ino != oldInfo.st_ino;
    };
    qm::ApplyStartOptions(app, StartOptions::Parse({ "-demo" }));
    ASSERT_TRUE(qm::InitUi(app, host));
    // With no file name ImGui doesn't write the layout itself; it raises WantSaveIniSettings, and
    // the program saves and clears the flag.
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    // The delay between a change and its save, in seconds, made tiny so that the next frame
    // already asks for the save.
    ImGui::GetIO().IniSavingRate = 0.001f;
    qm::DrawFrame(app);
    // No window called "Kept" is opened here, so its entry can have come only from the loaded
    // layout.
    ImGuiWindowSettings* kept = ImGui::FindWindowSettings(ImHashStr("Kept"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Pos.x, 70);

    // A change is saved a moment later, as the library asks during a frame.
    ImGui::MarkIniSettingsDirty();
    qm::DrawFrame(app);
    EXPECT_FALSE(ImGui::GetIO().WantSaveIniSettings);
    EXPECT_TRUE(replaced());
    EXPECT_EQ(oldFileText(), old);
    std::string saved = ReadText(layout);
    EXPECT_NE(saved.find("[Window][Kept]\nPos=70,80\n"), std::string::npos) << saved;

    // And at shut-down, again as a new file, with nothing left beside it.
    ::close(oldFile);
    // Both lambdas capture by reference, so reopening and a new fstat make them compare against
    // the file saved a moment ago.
    oldFile = ::open(layout.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(oldFile, 0);
    ASSERT_EQ(::fstat(oldFile, &oldInfo), 0);
    const std::string before = oldFileText();
    qm::Shutdown(app);
    EXPECT_TRUE(replaced());
    EXPECT_EQ(oldFileText(), before);
    ::close(oldFile);
    EXPECT_NE(ReadText(layout).find("[Window][Kept]\n"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(layout.parent_path()))
        EXPECT_TRUE(entry.path().filename() == "layout.ini" || entry.path().filename() == "settings.ini") << entry.path();
}

TEST(StartUp, TheDemonstrationOptionOpensTheDemonstrationSchool)
{
    TempHome home;
    TestHost host;
    App app;
    qm::LoadSettings(app);
    qm::ApplyStartOptions(app, StartOptions::Parse({ "-demo" }));
    ASSERT_TRUE(qm::InitUi(app, host));
    EXPECT_EQ(app.screen, 4);
    EXPECT_FALSE(app.signedInToSchool);
    EXPECT_EQ(app.school.schoolName, "Meadowbank Primary School");
    EXPECT_EQ(app.demoSchool.code, app.school.code);
    EXPECT_EQ(app.openClass.className, "Year 4 Oak");
    EXPECT_TRUE(app.status.empty());
    // The demonstration option without a user name chooses the school's marked teacher.
    EXPECT_EQ(app.signInTeacher, 0);
    // The current ImGui context is shared by the whole process, and
    // InitUiFailsWhenTheHostsBackEndsDont expects none to be left.
    qm::Shutdown(app);
}

TEST(StartUp, TeacherChosenFromTheStartOptions)
{
    qm::SchoolInfo school;
    // The last field marks a teacher as the choice when no user name is given. Two are marked and
    // the later wins, so an empty name gives 3, not 1. An unknown name gives -1 and doesn't fall
    // back to a marked teacher.
    school.teachers = { { "amy", "A", false }, { "Bob", "B", true }, { "bob", "B2", false }, { "cy", "C", true } };
    EXPECT_EQ(qm::ChooseStartTeacher(school, "BOB"), 2); // the last match wins
    EXPECT_EQ(qm::ChooseStartTeacher(school, "AMY"), 0);
    EXPECT_EQ(qm::ChooseStartTeacher(school, "amy"), -1); // user names arrive upper-cased
    EXPECT_EQ(qm::ChooseStartTeacher(school, ""), 3);
    EXPECT_EQ(qm::ChooseStartTeacher(school, "NOBODY"), -1);
    EXPECT_EQ(qm::ChooseStartTeacher({}, ""), -1);
}

// As in InitUiThenShutdownInOrder, layout_version isn't set to 3, yet the guest run leaves the old
// layout file in place and still loads it.
TEST(StartUp, TutorialWindowReadsTheLayoutButNeverWritesIt)
{
    TempHome home;
    TestHost host;
    App app;
    qm::LoadSettings(app);
    std::filesystem::path layout = qm::platform::SettingsFolder() / "layout.ini";
    const std::string bytes = "[Window][Debug##Default]\nPos=60,60\nSize=400,400\nCollapsed=0\n\n";
    std::ofstream(layout, std::ios::binary) << bytes;
    qm::ApplyStartOptions(app, StartOptions::Parse({ "-demo", "-guest" }));
    ASSERT_TRUE(qm::InitUi(app, host));
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    EXPECT_NE(ImGui::FindWindowSettings(ImHashStr("Debug##Default")), nullptr);
    qm::DrawFrame(app);
    qm::Shutdown(app);
    EXPECT_EQ(ReadText(layout), bytes);
    EXPECT_FALSE(std::filesystem::exists(app.settingsPath));
}

TEST(StartUp, InitUiFailsWhenTheHostsBackEndsDont)
{
    TempHome home;
    TestHost host;
    host.initUiAnswer = false;
    App app;
    qm::LoadSettings(app);
    EXPECT_FALSE(qm::InitUi(app, host));
    // A failed InitUi takes down the context it made, so the caller has no Shutdown to run.
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

TEST(StartUp, BuildDescriptionNamesCompilerKindAndProcessor)
{
    std::string text = qm::BuildDescription();
    EXPECT_TRUE(text.rfind("GCC ", 0) == 0 || text.rfind("Clang ", 0) == 0) << text;
    EXPECT_TRUE(text.find(" Release") != std::string::npos || text.find(" Debug") != std::string::npos) << text;
}

}

namespace {

// Held saves are noted, not made; releasing makes one save of the settings as they are then, and
// a release with nothing due writes nothing. The tutorial window's copy keeps nothing either way.
TEST(StartUp, HeldSettingsSavesAreMadeOnceWhenReleased)
{
    TempHome home;
    App app;
    // The "held" folder isn't created here, so the save has to make it.
    app.settingsPath = home.Root() / "held" / "settings.ini";
    app.HoldSettingsSaves();
    app.settings.last_user = "first";
    app.SaveSettings();
    app.settings.last_user = "second";
    app.SaveSettings();
    EXPECT_FALSE(std::filesystem::exists(app.settingsPath));
    app.ReleaseSettingsSaves();
    EXPECT_NE(ReadText(app.settingsPath).find("\nlast_user=second"), std::string::npos) << ReadText(app.settingsPath);

    // Removed so that any write by the next calls would bring the file back: first a release
    // without a hold, then a hold with no save asked for in between.
    std::filesystem::remove(app.settingsPath);
    app.ReleaseSettingsSaves();
    app.HoldSettingsSaves();
    app.ReleaseSettingsSaves();
    EXPECT_FALSE(std::filesystem::exists(app.settingsPath));
    // Not held: saved at once.
    app.SaveSettings();
    EXPECT_TRUE(std::filesystem::exists(app.settingsPath));

    std::filesystem::remove(app.settingsPath);
    app.startOptions.guest = true;
    app.HoldSettingsSaves();
    app.SaveSettings();
    app.ReleaseSettingsSaves();
    EXPECT_FALSE(std::filesystem::exists(app.settingsPath));
}

}
