// The sign-in screen drawn in headless frames and driven by mouse clicks and typed keys: the
// start cards, the school codes kept, the users list and its chosen user, the password field,
// the status line, the window sizes, the demonstration school and a real school on the
// stand-in school server.

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/message_loop.h"
#include "foundation/settings.h"
#include "platform/seal.h"
#include "school/demo_school.h"
#include "school/sign_in_internal.h"
#include "school/sign_in_screen.h"
#include "support/school_app.h"
#include "support/school_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace qm;
using qm::test::SchoolServer;
using qm::test::ScopedEnv;

namespace {

// A host that notes the window's sizes and whether it may be resized.
class SizingHost : public test::WakeHost {
public:
    std::vector<ScreenRect> sizes;
    bool resizable = true;
    void AnimateTo(ScreenRect to, float, bool) override { sizes.push_back(to); }
    void SetResizable(bool on) override { resizable = on; }
    ScreenRect SavedPlacement() override { return { 5, 6, 1400, 900 }; }
};

class SignInScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        test::MapKeysLikeTheBackEnd();
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        uimap::SetRecording(true);

        app.host = &host;
        app.demoSchool = demo::MakeSchool();
        app.school = app.demoSchool;
        app.settingsPath = home.ConfigHome() / "Slatewise" / "settings.ini";
        app.screen = kScreenStart;
    }

    void TearDown() override
    {
        if (app.client)
            app.client->Stop();
        uimap::SetRecording(false);
        ImGui::DestroyContext();
        platform::ForgetSealingKeys();
    }

    // One frame of the sign-in window at the size of the screen it shows.
    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        ImVec2 size = SignInWindowSize(app.screen, app.optionsShown);
        io.DisplaySize = size;
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        if (app.screen != kScreenSignedIn)
            app.DrawSignIn();
        ImGui::EndFrame();
        uimap::Commit();
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    // The centre of a control of the sign-in window, as a frame draws it now.
    ImVec2 Centre(const std::string& name)
    {
        Frame();
        auto control = uimap::Find("signin/" + name);
        EXPECT_TRUE(control.has_value()) << "no control " << name;
        if (!control)
            return ImVec2(-100, -100);
        return ImVec2((control->min.x + control->max.x) / 2, (control->min.y + control->max.y) / 2);
    }

    // A click of the left button on a control: the pointer moves there, goes down, comes up.
    void Click(const std::string& name)
    {
        ImVec2 at = Centre(name);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }

    void DoubleClick(const std::string& name)
    {
        ImVec2 at = Centre(name);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frame();
        for (int i = 0; i < 2; ++i) {
            io.MouseDown[0] = true;
            Frame();
            io.MouseDown[0] = false;
            Frame();
        }
    }

    // Characters typed into the field that has the keyboard focus (a focus asked for takes
    // one frame to arrive).
    void Type(const std::string& text)
    {
        Frame();
        for (char c : text)
            ui::AddInputCharacter((unsigned char)c);
        Frame();
    }

    void Press(ui::Key key)
    {
        ui::AddKeyEvent(key, true);
        Frame();
        ui::AddKeyEvent(key, false);
        Frame();
    }

    // The code typed on the school code entry screen, confirmed with Enter.
    void EnterCode(const std::string& text)
    {
        app.SetSignInScreen(kScreenSchoolCode);
        Frames(2);
        Type(text);
        Press(ui::Key::Enter);
    }

    std::string StatusLine()
    {
        bool isMessage = false;
        return SignInStatusLine(app, 0.0, isMessage);
    }

    test::TempHome home;
    SizingHost host;
    App app;
};

}

TEST_F(SignInScreenTest, TheStartCardsOpenTheCodeEntryAndTheDemonstration)
{
    Frames(2);
    Click("Enter the school code");
    EXPECT_EQ(app.screen, kScreenSchoolCode);
    ASSERT_FALSE(host.sizes.empty());
    EXPECT_EQ(host.sizes.back(), (ScreenRect { 0, 0, 382, 432 }));
    EXPECT_FALSE(host.resizable);

    // Back with no school code kept goes to the start again.
    Click("Back");
    EXPECT_EQ(app.screen, kScreenStart);

    // A report shown before (in an earlier sign-in) rises into place again.
    app.reportView.revealPupil = 0;
    Click("Demonstration mode");
    EXPECT_EQ(app.screen, kScreenSignedIn);
    EXPECT_EQ(app.reportView.revealPupil, -1);
    EXPECT_EQ(app.userName, "demo");
    EXPECT_FALSE(app.signedInToSchool);
    EXPECT_EQ(app.school.code, "Demonstration school");
    EXPECT_TRUE(host.resizable);
    EXPECT_EQ(host.sizes.back(), (ScreenRect { 5, 6, 1400, 900 }));
}

TEST_F(SignInScreenTest, SchoolCodesAreKeptTrimmedAndExactlyOnce)
{
    struct Case {
        const char* name;
        std::vector<std::string> kept;
        std::string typed;
        std::vector<std::string> list;
        int chosen;
    } cases[] = {
        { "blanks around it", {}, "  OAK1 \t", { "OAK1" }, 0 },
        { "already kept", { "ELM2", "OAK1" }, "OAK1", { "ELM2", "OAK1" }, 1 },
        { "another case is another code", { "oak1" }, "OAK1", { "oak1", "OAK1" }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.settings.school_code = c.kept;
        app.settings.last_school_code = 0;
        app.chosenUser = 4;
        EnterCode(c.typed);
        EXPECT_EQ(app.screen, kScreenTeacherLogin);
        EXPECT_EQ(app.settings.school_code, c.list);
        EXPECT_EQ(app.settings.last_school_code, c.chosen);
        EXPECT_STREQ(app.codeField, "");
        EXPECT_EQ(app.chosenUser, -1);
        EXPECT_EQ(host.sizes.back(), (ScreenRect { 0, 0, 664, 606 }));

        // Kept in the settings file.
        Settings saved;
        saved.Load(app.settingsPath);
        EXPECT_EQ(saved.school_code, c.list);
        EXPECT_EQ(saved.last_school_code, c.chosen);
        if (app.client)
            app.client->Stop();
    }
}

TEST_F(SignInScreenTest, AnEmptyCodeAsksForOneAndStays)
{
    for (const char* typed : { "", "   " }) {
        SCOPED_TRACE(typed);
        EnterCode(typed);
        EXPECT_EQ(app.screen, kScreenSchoolCode);
        EXPECT_EQ(app.signInError, "Type the school code that your school administrator gave you.");
        EXPECT_TRUE(app.settings.school_code.empty());
        // Continue does the same as Enter.
        app.signInError.clear();
        Click("Continue");
        EXPECT_EQ(app.signInError, "Type the school code that your school administrator gave you.");
    }
    // Back with a code kept goes to the teacher login, and the message goes with the screen.
    app.settings.school_code = { "OAK1" };
    Click("Back");
    EXPECT_EQ(app.screen, kScreenTeacherLogin);
    EXPECT_TRUE(app.signInError.empty());
}

TEST_F(SignInScreenTest, TheDemonstrationSchoolIsChosenPastTheListAndBuiltIn)
{
    app.settings.school_code = { "OAK1" };
    app.settings.last_school_code = 7; // kept larger than the list
    app.SetSignInScreen(kScreenTeacherLogin);
    Frames(2);
    EXPECT_EQ(app.settings.last_school_code, 1);
    EXPECT_EQ(StatusLine(), "Demonstration school: choose a name; any password works.");

    Click("Refresh");
    EXPECT_EQ(app.signInError, "The demonstration school is built in.");
    EXPECT_EQ(StatusLine(), "The demonstration school is built in.");
    // Nothing was fetched: the program never made a client.
    EXPECT_EQ(app.client, nullptr);
    EXPECT_FALSE(app.fetchingUsers);

    // Its users are listed, the administrator among them.
    for (const SchoolInfo::Teacher& teacher : app.demoSchool.teachers)
        EXPECT_TRUE(uimap::Find("signin/" + teacher.login).has_value()) << teacher.login;
}

TEST_F(SignInScreenTest, DemonstrationUsersSignInByDoubleClickOrEnter)
{
    ASSERT_GE(app.demoSchool.teachers.size(), 3u);
    const std::string second = app.demoSchool.teachers[1].login;
    const std::string third = app.demoSchool.teachers[2].login;
    app.settings.last_school_code = 0; // no codes: the demonstration school
    app.SetSignInScreen(kScreenTeacherLogin);
    Frames(2);

    // No user chosen at Login.
    Click("Login");
    EXPECT_EQ(app.signInError, "Choose your name from the list.");
    EXPECT_EQ(app.screen, kScreenTeacherLogin);

    // A click chooses and gives the password field the focus, and the message asking for a
    // name goes; Enter there signs in.
    Click(third);
    EXPECT_EQ(app.signInTeacher, 2);
    EXPECT_EQ(app.signInError, "");
    Type("anything");
    EXPECT_EQ(app.signInPassword, "anything");
    Press(ui::Key::Enter);
    EXPECT_EQ(app.screen, kScreenSignedIn);
    EXPECT_EQ(app.userName, third);
    EXPECT_EQ(app.settings.last_user, third);
    EXPECT_TRUE(app.signInPassword.empty());
    EXPECT_FALSE(app.signedInToSchool);

    // A double click signs in without Login.
    app.SetSignInScreen(kScreenTeacherLogin);
    Frames(2);
    DoubleClick(second);
    EXPECT_EQ(app.screen, kScreenSignedIn);
    EXPECT_EQ(app.userName, second);
}

TEST_F(SignInScreenTest, TheLastUserIsChosenWhateverTheCase)
{
    const std::string third = app.demoSchool.teachers[2].login;
    std::string upper = third;
    for (char& c : upper)
        c = char(std::toupper((unsigned char)c));
    app.settings.last_user = upper;
    app.SetSignInScreen(kScreenTeacherLogin);
    Frames(2);
    EXPECT_EQ(app.signInTeacher, 2);
    // The newly chosen name gave the password field the focus.
    EXPECT_EQ(app.lastChosenKey, "Demonstration school|" + third);
    Type("x");
    EXPECT_EQ(app.signInPassword, "x");
}

TEST_F(SignInScreenTest, OfTwoEqualLoginsTheScreenChoosesTheOneTheSignInChooses)
{
    // The list as the sign-in leaves it: sorted stably, two users with one login. Both the
    // sign-in and the screen take the last of them, so a redraw never moves the choice.
    app.settings.school_code = { "oakfield" };
    app.settings.last_school_code = 0;
    app.userListSchool = "oakfield";
    app.userList = { { 1, "amiller", "Ann Miller" }, { 2, "JSmith", "Jo Smith" }, { 3, "jsmith", "Joe Smith" } };
    app.settings.last_user = "jsmith";
    app.chosenUser = -1;
    app.SetSignInScreen(kScreenTeacherLogin);
    Frames(2);
    EXPECT_EQ(app.chosenUser, 2);
    EXPECT_EQ(LastUserIndex(app.userList, "JSMITH"), 2);
    EXPECT_EQ(LastUserIndex(app.userList, "nobody"), -1);
}

TEST_F(SignInScreenTest, WhileASignInRunsTheControlsAreDisabledAndTheDotsGrow)
{
    app.settings.last_school_code = 0;
    app.SetSignInScreen(kScreenTeacherLogin);
    Frames(2);
    app.busy = true;
    app.busyText = "Signing in...";
    Frames(1);
    Click(app.demoSchool.teachers[3].login);
    Click("Refresh");
    Click("Login");
    EXPECT_EQ(app.signInTeacher, -1);
    EXPECT_TRUE(app.signInError.empty());
    EXPECT_EQ(app.screen, kScreenTeacherLogin);
    // The dots step three times a second: the screen asks for a frame at the next step, not
    // for every frame.
    EXPECT_FALSE(app.redrawRequested);
    EXPECT_GE(app.frameWantedIn, 0);
    EXPECT_LE(app.frameWantedIn, 1.0 / 3);
    EXPECT_LE(qm::IdleWaitSeconds(app, false, false, false), 1.0 / 3);

    struct Case {
        double seconds;
        const char* line;
        double nextStepIn;
    } cases[] = {
        { 0.0, "Signing in...", 1.0 / 3 }, { 0.34, "Signing in....", 2.0 / 3 - 0.34 },
        { 0.67, "Signing in.....", 1.0 - 0.67 }, { 1.0, "Signing in......", 1.0 / 3 },
        { 1.34, "Signing in...", 5.0 / 3 - 1.34 }, { 10.0, "Signing in.....", 1.0 / 3 },
    };
    for (const Case& c : cases) {
        bool isMessage = true;
        EXPECT_EQ(SignInStatusLine(app, c.seconds, isMessage), c.line) << c.seconds;
        EXPECT_FALSE(isMessage);
        const double next = SecondsToNextDots(c.seconds);
        EXPECT_NEAR(next, c.nextStepIn, 1e-9) << c.seconds;
        // The line is the same until then and changes there.
        EXPECT_EQ(SignInStatusLine(app, c.seconds + next * 0.99, isMessage), c.line) << c.seconds;
        EXPECT_NE(SignInStatusLine(app, c.seconds + next + 1e-9, isMessage), c.line) << c.seconds;
    }
}

TEST_F(SignInScreenTest, CloudFoldersAreNamedInTheStatusLine)
{
    struct Case {
        const char* path;
        const char* warning; // null: none
    } cases[] = {
        { "/home/jo/OneDrive - School/Slatewise/slatewise", "Microsoft OneDrive cloud storage detected." },
        { "/home/jo/ONEDRIVE/slatewise", "Microsoft OneDrive cloud storage detected." },
        { "/home/jo/Dropbox/slatewise", "Dropbox cloud storage detected." },
        { "/home/jo/Google Drive/slatewise", "Google Drive cloud storage detected." },
        { "/home/jo/GoogleDrive/slatewise", "Google Drive cloud storage detected." },
        { "/home/jo/iCloud Drive/slatewise", "iCloud storage detected." },
        // The first in the order wins.
        { "/home/jo/Dropbox/OneDrive/slatewise", "Microsoft OneDrive cloud storage detected." },
        { "/home/jo/google-drive/slatewise", nullptr },
        { "/usr/bin/slatewise", nullptr },
    };
    for (const Case& c : cases) {
        auto warning = CloudFolderWarningFor(c.path);
        if (c.warning)
            EXPECT_EQ(warning.value_or("none"), c.warning) << c.path;
        else
            EXPECT_FALSE(warning.has_value()) << c.path;
    }
    // This test's own program file lies in no such folder, so a real school shows nothing.
    app.settings.school_code = { "OAK1" };
    EXPECT_EQ(StatusLine(), "");
}

TEST_F(SignInScreenTest, TheScreensHaveTheirSizes)
{
    struct Case {
        int screen;
        bool options;
        ScreenRect size;
    } cases[] = {
        { kScreenStart, false, { 0, 0, 382, 432 } },
        { kScreenSchoolCode, false, { 0, 0, 382, 432 } },
        { kScreenTeacherLogin, false, { 0, 0, 664, 606 } },
        { kScreenTeacherLogin, true, { 0, 0, 664, 693 } },
    };
    for (const Case& c : cases) {
        host.sizes.clear();
        host.resizable = true;
        app.optionsShown = c.options;
        app.signInError = "old";
        app.lastChosenKey = "old|key";
        app.SetSignInScreen(c.screen);
        EXPECT_EQ(app.screen, c.screen);
        ASSERT_EQ(host.sizes.size(), 1u);
        EXPECT_EQ(host.sizes[0], c.size);
        EXPECT_FALSE(host.resizable);
        EXPECT_TRUE(app.signInError.empty());
        EXPECT_TRUE(app.lastChosenKey.empty());
        EXPECT_TRUE(app.codeFocusRequest);
    }
}

// A real school on the stand-in school server.
class SignInScreenServerTest : public SignInScreenTest {
protected:
    void SetUp() override
    {
        SignInScreenTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
        platform::ForgetSealingKeys();
        platform::StartFindingSealingKey();
        test::PointAtSchoolServer(app, server, host, app.settingsPath);
        app.settings.school_code = { "OAKFIELD", "ELMWOOD" };
        app.SetSignInScreen(kScreenTeacherLogin);
    }

    // Frames and the requests' replies until `done` holds.
    bool Pump(const std::function<bool()>& done)
    {
        for (int round = 0; round < 400 && !done(); ++round) {
            if (app.signInWaitsForKey)
                (void)platform::SealingKeyReachable();
            if (app.client && app.client->PendingCount() > 0 && !host.WaitForWakes(seen + 1))
                return false;
            seen = host.Wakes();
            app.RunPosted();
            Frame();
        }
        return done();
    }

    int Fetches() const
    {
        int count = 0;
        for (const json::Value& entry : server.Log().items)
            count += entry.Get("name").Text() == "getusernames";
        return count;
    }

    ScopedEnv noServer { "QM_SERVER", nullptr };
    ScopedEnv noCa { "QM_TEST_CA", nullptr };
    SchoolServer server;
    int seen = 0;
};

TEST_F(SignInScreenServerTest, AUserClickedAndAPasswordTypedSignIn)
{
    // The screen fetches the chosen school's users by itself.
    ASSERT_TRUE(Pump([&] { return !app.fetchingUsers && !app.userList.empty(); }));
    EXPECT_EQ(Fetches(), 1);
    Frames(2);
    EXPECT_TRUE(uimap::Find("signin/oakfield").has_value());

    // An empty password is refused and the password field takes the focus.
    Click("jsmith");
    EXPECT_EQ(app.userList[size_t(app.chosenUser)].login, "jsmith");
    Click("Login");
    EXPECT_EQ(app.signInError, "Enter your password.");
    Frames(1);
    Type("Blue-Sky-22");
    EXPECT_EQ(app.signInPassword, "Blue-Sky-22");
    Press(ui::Key::Enter);
    ASSERT_TRUE(Pump([&] { return !app.busy; }));
    EXPECT_EQ(app.screen, kScreenSignedIn) << app.signInError;
    EXPECT_EQ(app.userName, "jsmith");
    EXPECT_TRUE(host.resizable);
}

TEST_F(SignInScreenServerTest, ASignInWaitingForASlowServerCanBeCancelledAndOffersTheCopy)
{
    // A first sign-in leaves the copy on this computer.
    ASSERT_TRUE(Pump([&] { return !app.fetchingUsers && !app.userList.empty(); }));
    Frames(2);
    Click("jsmith");
    Frames(1);
    Type("Blue-Sky-22");
    Press(ui::Key::Enter);
    ASSERT_TRUE(Pump([&] { return !app.busy; }));
    ASSERT_EQ(app.screen, kScreenSignedIn) << app.signInError;
    app.ResetAfterSignOut();
    Frames(2);

    // The school's details come a byte every few seconds.
    ASSERT_TRUE(server.Script(R"([{"request":"getdetails","drip_ms":3000,"times":0}])"));
    Click("jsmith");
    Frames(1);
    Type("Blue-Sky-22");
    Press(ui::Key::Enter);
    ASSERT_TRUE(Pump([&] { return app.busyText == "Loading the school's details..."; }));
    EXPECT_FALSE(uimap::Find("signin/Work offline from the copy saved " + app.offlineCopy.saved).has_value());

    Click("Cancel");
    app.RunPosted();
    Frames(2);
    EXPECT_FALSE(app.busy);
    EXPECT_EQ(app.screen, kScreenTeacherLogin);
    EXPECT_EQ(app.signInError, "The sign-in was cancelled.");
    EXPECT_TRUE(app.offlineCopyOffered);
    EXPECT_FALSE(uimap::Find("signin/Cancel").has_value());
    EXPECT_TRUE(uimap::Find("signin/Work offline from the copy saved " + app.offlineCopy.saved).has_value());
}
