// The teacher login screen's connection options and foot row: the two sets of buttons and how
// they share the row, the panel's fields edited by typing in headless frames and kept in
// settings.ini (the port limited, the password in memory only), the window growing and
// shrinking with the panel, Offline mode, and the links handed to a recording xdg-open.

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "platform/desktop_open.h"
#include "school/sign_in_options.h"
#include "school/sign_in_screen.h"
#include "support/recording_opener.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "update/help.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace qm;
using qm::test::ScopedEnv;

namespace {

// Draws the panel and foot row in headless ImGui frames and checks what input does to App, to the
// host's window rectangle and to settings.ini. Frame is the base of it all: Type and
// ClickFootButton queue input and run frames so that ImGui sees each change, while tests that
// aren't about the mouse call ClickSignInButton directly. SavedSettings reads the file afresh,
// which separates a value that was saved from one merely held in memory. Links builds on the same
// fixture, and there a link's outcome reaches the screen only in a later Frame, after its opener
// has ended.
std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A host that keeps the window's rectangle as the program moves it.
class WindowHost : public test::TestHost {
public:
    float scale = 1.0f;
    std::vector<ScreenRect> moves;
    float DpiScale() override { return scale; }
    ScreenRect WindowRect() override { return rect; }
    void AnimateTo(ScreenRect to, float seconds, bool) override
    {
        // The window has to jump to its new size at once, with no animation.
        EXPECT_EQ(seconds, 0.0f);
        rect = to;
        moves.push_back(to);
    }
    // The height without the panel. The panel adds 87 at scale 1, and 606 + 87 = 693 is the height
    // Frame draws in.
    ScreenRect rect { 100, 50, 664, 606 };
};

class SignInOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.host = &host;
        // Inside the temporary home, so saving never touches the settings of the person running
        // the tests.
        app.settingsPath = home.ConfigHome() / "Slatewise" / "settings.ini";
        app.screen = kScreenTeacherLogin;
        app.optionsShown = true;
    }

    // One frame of the options panel and the foot row in a window of the teacher login's size.
    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        // No platform back end fills these in, and ImGui needs a display size and a time step
        // above zero before NewFrame.
        io.DisplaySize = ImVec2(664, 693);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        SetSignInStyle(ImGui::GetFont(), 1.0f);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        // Asked for in every frame, so Tab and typed characters go to this window.
        ImGui::SetNextWindowFocus();
        ImGui::Begin("##signin", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        if (app.optionsShown)
            app.DrawSignInOptions();
        // Takes in the outcome of a finished link opening. The Links tests run a Frame after
        // waiting for the opener to get this call.
        app.ReportOpenings();
        app.DrawSignInButtons();
        ImGui::End();
        // EndFrame without Render: the input is handled, and the drawing isn't wanted.
        ImGui::EndFrame();
    }

    // Types `text` into one of the panel's fields (0 host, 1 port, 2 user, 3 password) as a
    // person would: Tab until the field has the focus, Ctrl+A, then the characters; a click on
    // empty space ends the edit.
    void Type(int field, const std::string& text)
    {
        // Press and release each get a frame of their own, so ImGui sees the key go down and come
        // up again.
        auto press = [&](ui::Key key) {
            ui::AddKeyEvent(key, true);
            Frame();
            ui::AddKeyEvent(key, false);
            Frame();
        };
        // The window has the focus from its first frame on.
        Frame();
        // One Tab more than the field's number, since the first lands on field 0: the port, field
        // 1, takes two.
        for (int i = 0; i <= field; ++i)
            press(ui::Key::Tab);
        // Ctrl is held only around A. It is released before Delete, which then removes the
        // selected text as a plain key.
        ui::AddKeyEvent(ui::Key::LeftCtrl, true);
        press(ui::Key::A);
        ui::AddKeyEvent(ui::Key::LeftCtrl, false);
        press(ui::Key::Delete);
        for (char c : text) {
            // The cast keeps a byte above 127 from turning into a huge character number where char
            // is signed.
            ui::AddInputCharacter((unsigned char)c);
            Frame();
        }
        ImGuiIO& io = ImGui::GetIO();
        // Ending the edit here also lets the next call count its Tabs from the first field again.
        io.MousePos = ImVec2(20, 400);
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
        // ImGui's way of saying there is no mouse, so nothing stays hovered in later frames.
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        Frame();
    }

    // Clicks the foot row's button at `index` with the mouse, where the row puts it: at the
    // window's foot, the widths scaled from the labels' widths.
    void ClickFootButton(size_t index)
    {
        // Lays the row out for the present state first, since the click before may have changed
        // which buttons are shown.
        Frame();
        const ImGuiStyle& style = ImGui::GetStyle();
        ImFont* font = ImGui::GetFont();
        // This repeats the row's own layout sum, label width plus 38 for each button, shared out
        // by FootRowWidths. If the row comes to measure its buttons differently, this has to
        // follow or the clicks land beside them.
        const auto buttons = SignInButtons(app.optionsShown, app.settings.beta);
        std::array<float, 5> natural {};
        for (size_t i = 0; i < buttons.size(); ++i)
            natural[i] = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, buttons[i].label).x + 38.0f;
        const float row = ImGui::GetIO().DisplaySize.x - 2 * style.WindowPadding.x;
        const auto widths = FootRowWidths(natural, row, style.ItemSpacing.x);
        float x = style.WindowPadding.x;
        // For index 2, x ends at the left padding plus the first two widths and two gaps; half the
        // button's own width is added below to hit its middle.
        for (size_t i = 0; i < index; ++i)
            x += widths[i] + style.ItemSpacing.x;
        const float y = ImGui::GetIO().DisplaySize.y - style.WindowPadding.y - ImGui::GetFrameHeight() / 2;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x + widths[index] / 2, y);
        // The pointer rests on the button for a frame before the press, and press and release fall
        // in separate frames, as ImGui needs for a click.
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        Frame();
    }

    // A new Settings loaded from disk, so a value found here was really saved.
    Settings SavedSettings() const
    {
        Settings saved;
        saved.Load(app.settingsPath);
        return saved;
    }

    // Members are destroyed from the last up, so app goes while its host, the ImGui context and
    // the home folder still exist.
    test::TempHome home;
    test::ImGuiContextScope context;
    WindowHost host;
    App app;
};

}

TEST(SignInButtonRows, TheTwoRowsOfButtons)
{
    struct Row {
        bool options;
        bool beta;
        std::vector<std::string> expected; // id icon label highlighted enabled tooltip, per button
    };
    // The last row's list is empty on purpose: with beta on, only the button at index 2 changes,
    // so the loop checks that one alone.
    const Row rows[] = {
        { false, false,
            { "help help Help 0 1 -", "options options Options 0 1 -", "email messages Email Support 0 1 -",
                "message messenger Message Support 0 0 Messaging support comes in a later version.",
                "status internet Server Status 0 1 -" } },
        { true, false,
            { "help help Help 0 1 -", "options options Options 1 1 -", "beta cancel Beta 0 1 Receive beta updates.",
                "gdpr gdprbackup GDPR Export 0 0 Export everything held about this school (milestone 6).",
                "offline paused Offline mode 0 1 Work from the copy of the school saved on this computer the last time "
                "you signed in. Changes are sent when you go back online." } },
        { true, true, {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.options) + std::to_string(row.beta));
        std::vector<std::string> seen;
        for (const SignInButton& b : SignInButtons(row.options, row.beta)) {
            seen.push_back(std::string(b.id) + " " + b.icon + " " + b.label + " " + std::to_string(b.highlighted) + " "
                + std::to_string(b.enabled) + " " + (b.tooltip ? b.tooltip : "-"));
        }
        if (!row.expected.empty())
            EXPECT_EQ(seen, row.expected);
        else
            EXPECT_EQ(seen[2], "beta ok Beta 1 1 Receive beta updates.");
    }
}

TEST(SignInButtonRows, WidthsFillTheRowInProportion)
{
    const std::array<float, 5> natural = { 70, 90, 140, 160, 120 };
    // The four gaps come off first and the rest is shared in proportion to the natural widths,
    // which add up to 580. For the row of 648 that leaves 616, a factor of about 1.062, so the
    // first button grows from 70 to about 74.3; for 400 it leaves 368 and the same button shrinks
    // to about 44.4.
    for (float row : { 664.0f - 16.0f, 400.0f, 1200.0f }) {
        std::array<float, 5> widths = FootRowWidths(natural, row, 8.0f);
        float total = 4 * 8.0f;
        for (size_t i = 0; i < widths.size(); ++i) {
            total += widths[i];
            EXPECT_NEAR(widths[i] / widths[0], natural[i] / natural[0], 1e-4);
        }
        EXPECT_NEAR(total, row, 1e-3);
    }
    // Nothing measured yet: equal shares; a row too narrow for the gaps: nothing left.
    EXPECT_EQ(FootRowWidths({}, 108.0f, 2.0f), (std::array<float, 5> { 20, 20, 20, 20, 20 }));
    // Four gaps of 8 need 32 and the row has 10, so the widths are zero and never negative. In the
    // case above, 108 less four gaps of 2 leaves 100, or 20 each.
    EXPECT_EQ(FootRowWidths(natural, 10.0f, 8.0f), (std::array<float, 5> {}));
}

TEST_F(SignInOptions, TheProxyPortIsLimitedAsTypedAndAsRead)
{
    // With the proxy off the fields are greyed and typing wouldn't reach them.
    app.settings.proxy_on = true;
    struct Case {
        const char* typed;
        int port;
    };
    // Below the range gives 1 and above it 65535, so "0" and "-5" both end as 1. A value within
    // the range, its upper end included, is kept as typed.
    for (const Case& c : { Case { "0", 1 }, Case { "70000", 65535 }, Case { "8080", 8080 }, Case { "-5", 1 },
             Case { "65535", 65535 } }) {
        SCOPED_TRACE(c.typed);
        Type(1, c.typed);
        EXPECT_EQ(app.settings.proxy_port, c.port);
        EXPECT_EQ(SavedSettings().proxy_port, c.port);
    }
    // Written past the panel, replacing the whole file, to show that Load applies the same limits
    // to a file edited by hand.
    std::ofstream(app.settingsPath) << "proxy_port=0\n";
    EXPECT_EQ(SavedSettings().proxy_port, 1);
    std::ofstream(app.settingsPath) << "proxy_port=99999\n";
    EXPECT_EQ(SavedSettings().proxy_port, 65535);
}

TEST_F(SignInOptions, EveryEditIsKeptAndThePasswordNeverReachesAFile)
{
    // Distinctive enough that finding it in a file can only mean the password was written there.
    const std::string password = "Pr0xy-secret-4417";
    app.settings.proxy_on = true;
    Type(0, "proxy.school.example");
    EXPECT_EQ(SavedSettings().proxy_host, "proxy.school.example");
    Type(1, "3128");
    Type(2, "jsmith");
    EXPECT_EQ(SavedSettings().proxy_user, "jsmith");
    Type(3, password);
    EXPECT_EQ(app.proxyPassword, password);
    // The foot row's Beta and the drop-downs' setters save too.
    app.ClickSignInButton("beta");
    SetConnectionChoice(app, 2);
    // Out of range on purpose: the highest type is 2, and that is what the saved file must hold.
    SetProxyType(app, 7);
    // Flipped rather than set, so the checks below also rest on the starting values: tunnel off
    // and SSL on.
    FlipSetting(app, app.settings.proxy_tunnel);
    FlipSetting(app, app.settings.use_ssl);

    const Settings saved = SavedSettings();
    EXPECT_EQ(saved.proxy_port, 3128);
    EXPECT_TRUE(saved.proxy_on);
    EXPECT_TRUE(saved.beta);
    EXPECT_EQ(saved.connection, 2);
    EXPECT_EQ(saved.proxy_type, 2);
    EXPECT_TRUE(saved.proxy_tunnel);
    EXPECT_FALSE(saved.use_ssl);

    // Every file the program wrote in its home, whatever it is.
    int files = 0;
    // Walks the whole temporary home and not just settings.ini, so a password leaking into some
    // other file there would be caught too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Root())) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        EXPECT_EQ(ReadWhole(entry.path()).find(password), std::string::npos) << entry.path();
    }
    // Without this the search would also pass if no file had been written at all.
    EXPECT_GE(files, 1);

    // The next start has the host, port and user name, and no password.
    App next;
    next.settings.Load(app.settingsPath);
    EXPECT_EQ(next.settings.proxy_host, "proxy.school.example");
    EXPECT_EQ(next.settings.proxy_port, 3128);
    EXPECT_EQ(next.settings.proxy_user, "jsmith");
    EXPECT_TRUE(next.proxyPassword.empty());
}

TEST_F(SignInOptions, WithTheProxyOffItsFieldsAreGreyedAndKeepTheirValues)
{
    app.settings.proxy_on = false;
    app.settings.proxy_host = "proxy.school.example";
    app.settings.proxy_port = 3128;
    app.settings.proxy_user = "jsmith";
    app.proxyPassword = "kept";
    // "9" would be a valid entry in all four fields, the port included, so only the greying can
    // keep the values as they were.
    for (int field = 0; field < 4; ++field)
        Type(field, "9");
    EXPECT_EQ(app.settings.proxy_host, "proxy.school.example");
    EXPECT_EQ(app.settings.proxy_port, 3128);
    EXPECT_EQ(app.settings.proxy_user, "jsmith");
    EXPECT_EQ(app.proxyPassword, "kept");
    EXPECT_FALSE(std::filesystem::exists(app.settingsPath)); // nothing changed, nothing saved

    // Switched on, the same typing reaches them.
    app.settings.proxy_on = true;
    Type(0, "other.example");
    EXPECT_EQ(app.settings.proxy_host, "other.example");
}

TEST_F(SignInOptions, OpeningAndClosingTheOptionsGivesBackTheFirstHeight)
{
    for (float scale : { 1.0f, 1.25f, 1.75f }) {
        SCOPED_TRACE(scale);
        host.scale = scale;
        host.moves.clear();
        const ScreenRect first = host.rect;
        // The fixture starts with the panel open, so the first click closes it and the height
        // drops; the second click opens it again.
        const bool wasShown = app.optionsShown;
        app.ClickSignInButton("options");
        EXPECT_NE(app.optionsShown, wasShown);
        ASSERT_EQ(host.moves.size(), 1u);
        // Rounded to whole pixels: 87 at scale 1, 108.75 to 109 at 1.25, and 152.25 to 152 at
        // 1.75. Both directions must use the same rounded amount, or the window would drift by a
        // pixel with each pair of clicks.
        const int change = int(std::lround(87 * scale));
        EXPECT_EQ(host.moves[0], (ScreenRect { first.x, first.y, first.width, first.height + (wasShown ? -change : change) }));
        app.ClickSignInButton("options");
        EXPECT_EQ(app.optionsShown, wasShown);
        EXPECT_EQ(host.rect, first);
    }
}

TEST_F(SignInOptions, TheFootRowAnswersClicks)
{
    app.optionsShown = false;
    // Without a school code the program is on the demonstration school, which gives the offline
    // click below its message.
    app.settings.school_code.clear();
    const int height = host.rect.height;
    ClickFootButton(1); // Options
    EXPECT_TRUE(app.optionsShown);
    EXPECT_EQ(host.rect.height, height + 87);
    // What an index means depends on the panel: 2 is Beta while the options are shown and Email
    // Support while they aren't, so the clicks have to stay in this order.
    ClickFootButton(2); // Beta
    EXPECT_TRUE(app.settings.beta);
    EXPECT_TRUE(SavedSettings().beta);
    ClickFootButton(3); // GDPR Export, not yet there
    ClickFootButton(4); // Offline mode
    EXPECT_EQ(app.signInError, "The demonstration school doesn't need a connection.");
    ClickFootButton(2);
    EXPECT_FALSE(app.settings.beta);
    ClickFootButton(1);
    EXPECT_FALSE(app.optionsShown);
    EXPECT_EQ(host.rect.height, height);
    // One move for opening and one for closing. The clicks on Beta, the disabled GDPR Export and
    // Offline mode moved nothing.
    EXPECT_EQ(host.moves.size(), 2u);
}

TEST_F(SignInOptions, HelpOpensTheSigningInTopic)
{
    app.ClickSignInButton("help");
    EXPECT_TRUE(app.helpWindow.open);
    EXPECT_EQ(help::CurrentPageId(app), "signing-in");
}

TEST_F(SignInOptions, OfflineModeWithTheDemonstrationSchoolStartsNothing)
{
    app.settings.school_code.clear();
    app.settings.last_school_code = 0;
    app.credentials = { "oakfield", "jsmith", "held", true };
    app.ClickSignInButton("offline");
    EXPECT_EQ(app.signInError, "The demonstration school doesn't need a connection.");
    // The demonstration school is turned away at once, with nothing posted, and so the held
    // sign-in stays as it was.
    EXPECT_TRUE(app.posted.empty());
    EXPECT_EQ(app.credentials.password, "held");
    EXPECT_FALSE(app.offline);
}

TEST_F(SignInOptions, OfflineModeForgetsTheHeldSignInAndTakesTheScreens)
{
    app.settings.school_code = { "oakfield" };
    app.settings.last_school_code = 0;
    app.credentials = { "oakfield", "jsmith", "held", true };
    app.ClickSignInButton("offline");
    // Nothing changes under the window drawing it: the work is posted to the next frame.
    EXPECT_EQ(app.credentials.password, "held");
    ASSERT_EQ(app.posted.size(), 1u);
    // Runs the posted work as the next frame would; only now is the held sign-in cleared.
    app.RunPosted();
    EXPECT_TRUE(app.credentials.schoolCode.empty());
    EXPECT_TRUE(app.credentials.userName.empty());
    EXPECT_TRUE(app.credentials.password.empty());
    EXPECT_FALSE(app.credentials.invisible);
    // With no password on the screen, the copy is asked for one.
    EXPECT_EQ(app.signInError, "Enter your password to open the copy saved on this computer.");
    // Asking for the password isn't yet going offline: the flag stays off because no copy was
    // opened.
    EXPECT_FALSE(app.offline);
}

// ---------------------------------------------------------------------------------------------
// Links, through a recording xdg-open found on PATH.

namespace {

class Links : public SignInOptions {
protected:
    void SetUp() override
    {
        // The base's SetUp comes first, as it sets the host and the settings path; the panel it
        // opens is then closed, since Email and Status are on the row without options.
        SignInOptions::SetUp();
        app.optionsShown = false;
        record = home.Root() / "opened.txt";
        opener = std::make_unique<test::RecordingOpener>(home.Root() / "bin", record);
    }

    // Rewrites the recording program so that it ends with the given exit code.
    void WriteOpener(int code, const char* extra = "") { opener->Write(code, extra); }

    std::filesystem::path record;
    std::unique_ptr<test::RecordingOpener> opener;
};

}

TEST_F(Links, EmailAndStatusGoToXdgOpenAsOneArgument)
{
    struct Case {
        const char* id;
        std::string address;
    };
    for (const Case& c : { Case { "email", "mailto:support@slatewise.example" },
             Case { "status", "https://help.slatewise.example/status" } }) {
        SCOPED_TRACE(c.id);
        // Removed first, so the record read below can't be left over from the case before.
        std::filesystem::remove(record);
        app.ClickSignInButton(c.id);
        ASSERT_NE(app.linkOpening, nullptr);
        // Waits for the opener to end, so the record is complete when it is read and the next
        // Frame finds an outcome to report.
        ASSERT_TRUE(app.linkOpening->WaitDone(qm::test::kWaitLimitMs));
        // The record holds the number of arguments and then each one, so "1" shows that the
        // address arrived whole.
        EXPECT_EQ(ReadWhole(record), "1\n" + c.address + "\n");
        Frame();
        // A finished opening is let go once it has been reported, and success leaves no message.
        EXPECT_EQ(app.linkOpening, nullptr);
        EXPECT_EQ(app.signInError, "");
    }
}

TEST_F(Links, AFailingOpenerIsTheScreensMessageWithTheAddressToOpenByHand)
{
    struct Case {
        const char* id;
        int code;
        std::string message;
    };
    // Codes 3 and 4 have wording of their own, and one without, such as 9, is shown as a number.
    // The email case shows the same reason inside a different sentence.
    const std::string open = "Open https://help.slatewise.example/status in your browser by hand: the desktop couldn't (";
    const Case cases[] = {
        { "status", 3, open + "no program on this computer opens it)." },
        { "status", 4, open + "the program that opens it failed)." },
        { "status", 9, open + "xdg-open ended with code 9)." },
        { "email", 3,
            "Write to support@slatewise.example by hand: the desktop couldn't open a mail program (no program on this "
            "computer opens it)." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        WriteOpener(c.code);
        // Cleared so that a message left by the case before can't satisfy this one.
        app.signInError.clear();
        app.ClickSignInButton(c.id);
        ASSERT_TRUE(app.linkOpening->WaitDone(qm::test::kWaitLimitMs));
        Frame();
        EXPECT_EQ(app.signInError, c.message);
    }
}
