// The signed-in main window, headless: shortcuts, menus' pieces, the status bar and the
// command palette, driven through whole frames of the program.

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/menus.h"
#include "app/status_bar.h"
#include "app/ui_helpers.h"
#include "app/window_title.h"
#include "commands/palette.h"
#include "foundation/settings.h"
#include "school/demo_school.h"
#include "support/temp_home.h"
#include "test_host.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

using namespace qm;
using ui::Key;

namespace {

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.dockLayer.Install();
        app.host = &host;
        app.school = app.demoSchool = demo::MakeSchool();
        app.openClass = demo::MakeClassData();
        app.RegisterCommands();
        app.screen = 4;
        app.userName = app.school.teachers.front().login;
    }

    // Counts runs of a command by replacing its handler; its other fields stay.
    int& Count(const std::string& name, cmd::Result answer = {})
    {
        cmd::Command command = *app.registry.Find(name);
        int& runs = counts[name];
        command.handler = [&runs, answer](const cmd::Args&) {
            ++runs;
            return answer;
        };
        app.registry.Add(command);
        return runs;
    }

    void Frame() { DrawFrame(app); }

    // Holds `keys` down for `frames` frames, then lets them go for one.
    void Hold(std::vector<Key> keys, int frames = 1)
    {
        ImGuiIO& io = ImGui::GetIO();
        for (Key key : keys) {
            ui::AddKeyEvent(key, true);
            if (key == Key::LeftCtrl)
                io.KeyCtrl = true;
            if (key == Key::LeftShift)
                io.KeyShift = true;
        }
        for (int i = 0; i < frames; ++i)
            Frame();
        for (Key key : keys)
            ui::AddKeyEvent(key, false);
        io.KeyCtrl = io.KeyShift = false;
        Frame();
    }

    test::TempHome home;
    test::ImGuiContextScope context;
    test::TestHost host;
    App app;
    std::map<std::string, int> counts;
};

}

TEST_F(MainWindow, ShortcutsRunTheirCommandsOncePerPress)
{
    int& undo = Count("edit.undo");
    int& redo = Count("edit.redo");
    int& next = Count("pupil.next");
    int& palette = Count("window.palette");
    Frame();

    Hold({ Key::LeftCtrl, Key::Z }, 5); // held down: once
    EXPECT_EQ(undo, 1);
    Hold({ Key::LeftCtrl, Key::Y });
    Hold({ Key::LeftCtrl, Key::LeftShift, Key::Z });
    EXPECT_EQ(redo, 2);
    EXPECT_EQ(undo, 1); // Ctrl+Shift+Z is not Ctrl+Z
    Hold({ Key::LeftCtrl, Key::PageDown });
    EXPECT_EQ(next, 1);
    Hold({ Key::LeftCtrl, Key::LeftShift, Key::P });
    EXPECT_EQ(palette, 1);
    Hold({ Key::Z }); // no Ctrl: nothing
    EXPECT_EQ(undo, 1);
}

TEST_F(MainWindow, PupilShortcutsDontMoveTheKeyboardFocus)
{
    Frame();
    Frame();
    ImGuiWindow* pupils = ImGui::FindWindowByName("Pupils###Pupils");
    ASSERT_TRUE(pupils);
    const std::vector<int> order = app.PupilOrder();
    ASSERT_GE(order.size(), 5u);

    // A click on the first pupil of the list, then Down twice: the focus frame is on the third.
    // The list is the pane's table; its first row is under the header row.
    ImGuiWindow* table = nullptr;
    for (ImGuiWindow* window : GImGui->Windows)
        if (window->ParentWindow == pupils && std::string_view(window->Name).find("##pupils") != std::string_view::npos)
            table = window;
    ASSERT_TRUE(table);
    const float row = ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().CellPadding.y;
    ImVec2 first(table->Pos.x + 40, table->Pos.y + row * 1.5f);
    ui::AddMousePosEvent(first.x, first.y);
    Frame();
    ui::AddMouseButtonEvent(0, true);
    Frame();
    ui::AddMouseButtonEvent(0, false);
    Frame();
    ASSERT_EQ(app.currentPupil, order[0]);
    ASSERT_EQ(GImGui->NavWindow->RootWindow, pupils); // the list scrolls in a child of the pane
    Hold({ Key::DownArrow });
    Hold({ Key::DownArrow });
    const ImGuiID framed = GImGui->NavId;
    ASSERT_NE(framed, 0u);
    ASSERT_FALSE(GImGui->NavDisableHighlight);
    ASSERT_EQ(app.currentPupil, order[0]);

    // Ctrl+Page Down moves to the next pupil and nothing else: the focus stays where it was,
    // its frame hidden, and Space doesn't pick the framed pupil instead.
    Hold({ Key::LeftCtrl, Key::PageDown }, 3);
    EXPECT_EQ(app.currentPupil, order[1]);
    EXPECT_EQ(GImGui->NavId, framed);
    EXPECT_TRUE(GImGui->NavDisableHighlight);
    Hold({ Key::Space });
    EXPECT_EQ(app.currentPupil, order[1]);

    // The same going back.
    Hold({ Key::LeftCtrl, Key::PageUp }, 3);
    EXPECT_EQ(app.currentPupil, order[0]);
    EXPECT_EQ(GImGui->NavId, framed);
    Hold({ Key::Space });
    EXPECT_EQ(app.currentPupil, order[0]);
}

TEST_F(MainWindow, CtrlDFlipsTheAdvancedItems)
{
    Frame();
    Hold({ Key::LeftCtrl, Key::D });
    EXPECT_TRUE(app.showAdvancedItems);
    EXPECT_EQ(app.status, "Advanced menu items shown (Ctrl+D hides them).");
    Hold({ Key::LeftCtrl, Key::D });
    EXPECT_FALSE(app.showAdvancedItems);
    EXPECT_EQ(app.status, "Advanced menu items hidden.");
}

TEST_F(MainWindow, SurnameOrderChosenInTheViewMenuIsWhatTheNextStartShows)
{
    app.settingsPath = home.ConfigHome() / "Slatewise" / "settings.ini";
    app.settings.surname_first = true;
    app.settings.pupil_sort = 5; // Writing, then surname first

    // The item is found where its picture is drawn, through the menu items' icon hook.
    ImVec2 item(-1, -1);
    ui::SetIconPictures({ [](std::string_view) { return true; },
        [&](std::string_view name, ImVec2 at, float size, ImVec4) {
            if (name == "surname")
                item = ImVec2(at.x + size / 2, at.y + size / 2);
        } });
    ui::SetMenuIconHook([](std::string_view label) { return label == "List pupils by surname" ? "surname" : ""; });
    auto menuFrame = [&](ImVec2 mouse, bool down, bool open) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::Begin("Menus");
        if (open)
            ImGui::OpenPopup("ViewMenu");
        if (ImGui::BeginPopup("ViewMenu")) {
            app.DrawViewMenu();
            ImGui::EndPopup();
        }
        ImGui::End();
        ImGui::Render();
    };
    auto choose = [&] {
        menuFrame(ImVec2(-1, -1), false, true);
        menuFrame(ImVec2(-1, -1), false, false);
        menuFrame(ImVec2(-1, -1), false, false);
        ASSERT_GE(item.x, 0.0f);
        menuFrame(item, false, false);
        menuFrame(item, true, false);
        menuFrame(item, false, false);
    };

    // Off: the list goes forename first, still by Writing, and a fresh start reads it so.
    choose();
    EXPECT_FALSE(app.settings.surname_first);
    EXPECT_EQ(app.settings.pupil_sort, 4);
    Settings next;
    next.Load(app.settingsPath);
    EXPECT_FALSE(next.surname_first);
    EXPECT_EQ(next.pupil_sort, 4);

    // And on again.
    item = ImVec2(-1, -1);
    choose();
    EXPECT_TRUE(app.settings.surname_first);
    EXPECT_EQ(app.settings.pupil_sort, 5);
    next.Load(app.settingsPath);
    EXPECT_TRUE(next.surname_first);
    EXPECT_EQ(next.pupil_sort, 5);

    ui::SetMenuIconHook({});
    ui::SetIconPictures({});
}

TEST_F(MainWindow, TextSizeItems)
{
    struct Case {
        float setting, value;
        bool checked;
    };
    const Case cases[] = { { 1.24f, 1.25f, false }, { 1.245f, 1.25f, true }, { 1.0f, 1.0f, true }, { 0.9f, 1.0f, false },
        { 1.51f, 1.5f, false }, { 1.505f, 1.5f, true } };
    for (const Case& c : cases)
        EXPECT_EQ(TextSizeChecked(c.setting, c.value), c.checked) << c.setting << " " << c.value;
    EXPECT_EQ(TextSizeLabel(0.9f), "90%");
    EXPECT_EQ(TextSizeLabel(1.25f), "125%");
    EXPECT_EQ(TextSizeLabel(1.5f), "150%");
}

TEST_F(MainWindow, StatusBarPieces)
{
    double now = SteadySeconds();
    app.status = "Saved.";
    app.statusTime = now - 3.9;
    EXPECT_TRUE(StatusMessageShown(app, now));
    EXPECT_EQ(StatusLineText(app, now), "Saved.");
    app.statusTime = now - 4.0;
    EXPECT_FALSE(StatusMessageShown(app, now));
    EXPECT_EQ(StatusLineText(app, now), "Not saved (demonstration)");
    app.registry.recording = true;
    EXPECT_EQ(StatusLineText(app, now), "Recording a macro (View > Scripts > Stop recording)");
    app.registry.recording = false;

    ConnectionState demo = ConnectionStateOf(app);
    EXPECT_EQ(demo.text, "Demonstration");
    EXPECT_FALSE(demo.clickToConnect);

    // Every section as last saved.
    for (PupilReport& report : app.openClass.reports)
        for (Section& section : report.sections) {
            section.savedText = section.text;
            section.savedState = section.state;
            section.savedAssessment = section.assessment;
            section.savedScaler = section.scaler;
            section.savedAssessText = section.assessText;
        }
    app.signedInToSchool = true;
    EXPECT_EQ(SaveStateText(app), "All saved");
    app.saving = true;
    EXPECT_EQ(SaveStateText(app), "Saving...");
    app.saving = false;
    app.lastSaveError = "no answer";
    EXPECT_EQ(SaveStateText(app), "Not saved - will retry");
    app.offline = true;
    EXPECT_EQ(SaveStateText(app), "No changes waiting");
    EXPECT_EQ(ConnectionStateOf(app).text, "Offline - click to connect");
    EXPECT_TRUE(ConnectionStateOf(app).clickToConnect);
    app.reconnecting = true;
    EXPECT_EQ(ConnectionStateOf(app).text, "Connecting...");
    EXPECT_FALSE(ConnectionStateOf(app).clickToConnect); // clicking does nothing
    app.offline = app.reconnecting = false;
    // While saves fail the server isn't shown as online beside "Not saved - will retry".
    EXPECT_EQ(SaveStateText(app), "Not saved - will retry");
    EXPECT_EQ(ConnectionStateOf(app).text, "Server unreachable");
    EXPECT_NE(ConnectionStateOf(app).tooltip.find(": no answer"), std::string::npos) << ConnectionStateOf(app).tooltip;
    app.lastSaveError.clear();
    EXPECT_EQ(ConnectionStateOf(app).text, "Online");
    app.openClass.past = true;
    EXPECT_EQ(ConnectionStateOf(app).text, "Online (read-only)");
    EXPECT_EQ(ConnectionStateOf(app).tooltip.rfind("Signed in to ", 0), 0u);

    // Words and progress; none with no pupils.
    WordCounts words = CountPupilWords(app);
    EXPECT_GT(words.total, 0);
    EXPECT_LE(words.current, words.total);
    ClassProgress progress = CountFinished(app.openClass);
    EXPECT_GT(progress.all, 0);
    app.openClass = ClassData();
    words = CountPupilWords(app);
    EXPECT_EQ(words.current, 0);
    EXPECT_EQ(words.total, 0);
    progress = CountFinished(app.openClass);
    EXPECT_EQ(progress.finished, 0);
    EXPECT_EQ(progress.all, 0);
    Frame(); // draws with nothing to show
}

TEST_F(MainWindow, TitleNamesTheSchoolAndTheTeacher)
{
    UpdateWindowTitle(app);
    UpdateWindowTitle(app);
    ASSERT_EQ(host.titles.size(), 1u);
    EXPECT_EQ(host.titles[0], "Slatewise (release 0.1.0) - " + app.school.code + " - Logged in as " + app.userName);
    app.screen = 3;
    UpdateWindowTitle(app);
    EXPECT_EQ(host.titles.back(), "Slatewise (release 0.1.0)");
}

TEST_F(MainWindow, PaletteRunsLinesAndCommands)
{
    int& next = Count("pupil.next");
    Frame();
    auto open = [&](const char* text) {
        app.RunCommand("window.palette", {});
        std::snprintf(app.paletteText, sizeof app.paletteText, "%s", text);
        Frame(); // opens, with the keyboard on the search text
        Frame();
    };

    // A typed line with a setting the command doesn't have fails and the palette stays.
    open("pupil.next pupil=1");
    ASSERT_TRUE(app.paletteOpen);
    Hold({ Key::Enter });
    EXPECT_EQ(app.paletteMessage.rfind("\u26A0 There's no setting", 0), 0u) << app.paletteMessage;
    EXPECT_TRUE(app.paletteOpen);
    EXPECT_EQ(next, 0);

    // The selected command runs with Enter, and a change closes the palette.
    Hold({ Key::Escape });
    EXPECT_FALSE(app.paletteOpen);
    open("next pupil");
    EXPECT_TRUE(app.paletteMessage.empty()); // emptied when it opened
    Hold({ Key::Enter });
    EXPECT_EQ(next, 1);
    EXPECT_FALSE(app.paletteOpen);

    // An answer keeps it open to show it.
    open("info.class");
    Hold({ Key::Enter });
    EXPECT_TRUE(app.paletteOpen);
    EXPECT_FALSE(app.paletteMessage.empty());
    EXPECT_EQ(app.paletteMessage.find("\u26A0"), std::string::npos) << app.paletteMessage;

    // Down moves the selection, held within the rows.
    open("pupil");
    Hold({ Key::DownArrow });
    EXPECT_EQ(app.paletteSelection, 1);
    for (int i = 0; i < 30; ++i)
        Hold({ Key::DownArrow });
    EXPECT_EQ(app.paletteSelection, (int)cmd::PaletteRows(app.registry.commands, "pupil").size() - 1);
}

TEST_F(MainWindow, PaletteKeepsItsPlaceReachable)
{
    app.RunCommand("window.palette", {});
    Frame();
    Frame();
    ImGuiWindow* window = ImGui::FindWindowByName("###commandpalette");
    ASSERT_TRUE(window);
    // Centred across the 800-pixel display, 60 pixels down.
    EXPECT_NEAR(window->Pos.x + window->Size.x / 2, 400, 1.0f);
    EXPECT_NEAR(window->Pos.y, 60, 1.0f);
    EXPECT_FLOAT_EQ(window->Size.x, 620);

    // Dragged almost off to the right and below: pulled back, then remembered.
    ImGui::SetWindowPos(window, ImVec2(790, 700));
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(window->Pos.x, 800 - 80);
    EXPECT_LE(window->Pos.y, 600 - ImGui::GetFontSize());
    Hold({ Key::Escape });
    EXPECT_FALSE(app.paletteOpen);
    float keptX = app.palettePos[0];
    EXPECT_FLOAT_EQ(keptX, 720);
    app.RunCommand("window.palette", {});
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(window->Pos.x, keptX);
}

TEST_F(MainWindow, PaletteWithALongAnswerStaysInsideTheWindow)
{
    Frame();
    app.RunCommand("window.palette", {});
    std::snprintf(app.paletteText, sizeof app.paletteText, "%s", "info.commands");
    Frame();
    Frame();
    Hold({ Key::Enter });
    ASSERT_TRUE(app.paletteOpen);
    ASSERT_GT(std::count(app.paletteMessage.begin(), app.paletteMessage.end(), '\n'), 40);
    Frame();
    Frame();

    ImGuiWindow* window = ImGui::FindWindowByName("###commandpalette");
    ASSERT_TRUE(window);
    const float bottom = ImGui::GetMainViewport()->Pos.y + ImGui::GetMainViewport()->Size.y;
    EXPECT_LE(window->Pos.y + window->Size.y, bottom);
    // The answer scrolls in a region of its own, whose end can be reached.
    ImGuiWindow* message = nullptr;
    for (ImGuiWindow* each : GImGui->Windows) {
        if (each->ParentWindow == window && std::strstr(each->Name, "##palettemessage"))
            message = each;
    }
    ASSERT_TRUE(message);
    EXPECT_GT(message->ScrollMax.y, 0.0f);
    EXPECT_LE(message->Pos.y + message->Size.y, bottom);

    // The wheel over the answer scrolls the answer; over the search text, nothing: the search
    // text stays at the top of the window.
    ImGuiIO& io = ImGui::GetIO();
    for (ImVec2 at : { ImVec2(message->Pos.x + 20, message->Pos.y + 20), ImVec2(window->Pos.x + 40, window->Pos.y + 40) }) {
        io.MousePos = at;
        Frame();
        io.MouseWheel = -5.0f;
        Frame();
        io.MouseWheel = 0.0f;
        Frame();
    }
    EXPECT_GT(message->Scroll.y, 0.0f);
    EXPECT_EQ(window->Scroll.y, 0.0f);
    EXPECT_LE(window->Pos.y + window->Size.y, bottom);
}

TEST_F(MainWindow, ResetPanelLayoutBuildsTheDefaultAgain)
{
    Frame();
    Frame();
    dock::Node* root = app.dockLayer.Space("MainDock");
    ASSERT_TRUE(root);
    root->ratio = 0.5f;
    app.resetLayoutRequested = true;
    Frame();
    root = app.dockLayer.Space("MainDock");
    ASSERT_TRUE(root);
    EXPECT_FLOAT_EQ(root->ratio, 0.235f);
}
