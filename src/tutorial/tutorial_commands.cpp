// The tutorial commands, Help > Tutorials, the tutorial window (a second copy of the program in
// the demonstration school, for a teacher signed in to a school) and the popup that copy shows
// when its tutorial has ended. UI thread only.

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "commands/command_line.h"
#include "commands/param_builders.h"
#include "platform/file_dialogs.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "tutorial/tutorial_run.h"
#include "tutorial/tutorial_window.h"

#include <imgui.h>

#include <cstdlib>
#include <filesystem>

namespace qm {

namespace {

TutorialWindowStarter g_starter; // a test's own, or empty

constexpr const char* kOwnWindowTip =
    "Opens a window of its own in the demonstration school to show it: your work here stays as it is.";

// The items Ctrl+D shows: recording, a run file, a video.
void DrawAdvancedItems(App& app, bool busy)
{
    // In a school each enabled item hands its command to OpenTutorialWindow; elsewhere it acts in
    // this copy. OpenTutorialWindow shows a status line for success and failure alike, so its
    // result is dropped here.
    const bool inSchool = app.signedInToSchool;
    const bool recording = app.recorder.recording;
    ImGui::Separator();

    // Signed in to a school, what would change this copy happens in the tutorial window instead.
    if (ImGui::MenuItem("Record a tutorial...", nullptr, recording, !busy && !recording)) {
        if (inSchool) {
            (void)app.OpenTutorialWindow("tutorial.record", {});
        } else if (const cmd::Result result = app.RunCommand("tutorial.record", {}); !result.ok) {
            app.ShowStatus(result.message); // as the saved runs' items do
        }
    }
    ui::HoverTip(inSchool ? "Records in a window of its own, in the demonstration school (the run is saved; nothing else "
                            "is kept)."
                          : "Records what you do as a tutorial, control by control, with captions you add as you go.");

    // A run file plays only in the demonstration school; in a school the item stays greyed.
    // The dialog is modal, so it opens at the start of the next frame, outside the menu.
    if (ImGui::MenuItem("Play a run file...", nullptr, false, !inSchool && !busy)) {
        // The function runs after this menu has been drawn, so it captures the App by reference
        // and no locals of this function. An empty path means no file was chosen, and nothing
        // happens.
        app.Post([&app] {
            const std::string path = platform::ChooseOpenFile("Play a tutorial", "Tutorial runs", "run");
            if (path.empty())
                return;
            if (const cmd::Result result = app.RunCommand("tutorial.play", { { "file", path } }); !result.ok)
                app.ShowStatus(result.message);
        });
    }

    // Greyed during a recording or while another video is being made, on top of the usual busy
    // test.
    if (ImGui::MenuItem("Make a video...", nullptr, false, !busy && !recording && !app.video.making)) {
        if (inSchool)
            (void)app.OpenTutorialWindow("window.make_video", {});
        else
            app.makeVideo.open = true;
    }
    ui::HoverTip(inSchool ? "Makes it in a window of its own, in the demonstration school."
                          : "Makes an MP4 of a tutorial, with subtitles and chapters, at a size of your choosing.");
}

// Fills in what the commands here share. The caller adds the handler, and parameters where there
// are some, before moving the result into the registry.
cmd::Command MakeTutorialCommand(std::string name, std::string title, std::string help)
{
    cmd::Command command;
    command.name = std::move(name);
    command.title = std::move(title);
    command.help = std::move(help);
    command.available = cmd::AlwaysAvailable;
    return command;
}

}

// The starter stays in force for the whole process until it is replaced; setting an empty one
// brings back the real program start in OpenTutorialWindow.
void SetTutorialWindowStarter(TutorialWindowStarter starter)
{
    g_starter = std::move(starter);
}

// Each command is completed before it is added, since Add takes it by move and the local is spent
// afterwards. The handlers capture this, so they may run only while this App exists.
void App::RegisterTutorialCommands()
{
    AddMakeVideoWindowCommand();
    cmd::Command play = MakeTutorialCommand("tutorial.play", "Play a tutorial",
        "Plays a tutorial run: a built-in one by name (\"tour\"), or a .run file. In the demonstration school only.");
    play.params = {
        cmd::Param("name", "A built-in tutorial's name: " + BuiltinTutorialNames() + "."),
        cmd::Param("file", "A .run file to play instead."),
        cmd::Param("fixed", "Frames a second to step by exactly, whatever the clock says (for making videos); empty: live."),
    };
    play.opensWindow = true;
    play.handler = [this](const cmd::Args& args) { return PlayTutorialCommand(args); };
    registry.Add(std::move(play));
    AddVideoCommand();

    RegisterRecordingCommands();

    cmd::Command stop = MakeTutorialCommand("tutorial.stop", "Stop the tutorial",
        "Stops the tutorial that's playing (what it did stays).");
    // Succeeds whether or not a tutorial was playing.
    stop.handler = [this](const cmd::Args&) -> cmd::Result {
        EndTutorial("Tutorial stopped.");
        return { true, "" };
    };
    registry.Add(std::move(stop));

    cmd::Command controls = MakeTutorialCommand("tutorial.controls", "List the controls on screen",
        "For writing tutorials: the name of every control on screen now (as a run names them), saved to controls.txt "
        "in the program's data folder.");
    cmd::Param delay("delay", "Seconds to wait first (to open a menu or window meanwhile).");
    delay.kind = cmd::kNumber;
    delay.defaultValue = "0";
    controls.params = { delay };
    controls.handler = [this](const cmd::Args& args) { return ListControlsCommand(args); };
    registry.Add(std::move(controls));

}

// Loads the text, then starts it. A failed load skips the start, and whichever step failed has
// left its reason in error. fromFile carries the text's origin from the loader to StartTutorial.
cmd::Result App::PlayTutorialCommand(const cmd::Args& args)
{
    std::string text;
    std::string error;
    bool fromFile = false;
    if (!LoadTutorialText(args, text, error, &fromFile) || !StartTutorial(text, error, fromFile))
        return { false, error };
    if (args.Given("fixed")) {
        // atof gives 0 for text that isn't a number, so "abc", "0" and "-5" all leave fixedStep
        // untouched. "50" gives a step of 1/50 = 0.02 s. This comes after the start, so a run that
        // failed to start changes nothing.
        const double rate = std::atof(args.Get("fixed").c_str());
        if (rate > 0)
            tutorial.fixedStep = 1.0 / rate;
    }
    return { true, "" };
}

// Built-in runs come first, then the saved ones, then voice, follow-along and the presenting AI.
// In a school the runs open in another window, so the work here isn't touched.
void App::DrawTutorialsMenu()
{
    const bool busy = tutorial.playing || followAlong;
    const bool inSchool = signedInToSchool;
    for (const BuiltinTutorialRun& run : BuiltinTutorialRuns()) {
        if (ImGui::MenuItem(run.title.c_str(), nullptr, false, !busy)) {
            if (inSchool) {
                (void)OpenTutorialWindow("tutorial.play", { { "name", run.id } });
            } else {
                std::string error;
                if (!StartTutorial(run.text, error))
                    ShowStatus(error);
            }
        }
        if (inSchool)
            ui::HoverTip(kOwnWindowTip);
    }

    // Stays true until a saved run turns up, so the separator appears once, and not at all without
    // saved runs.
    bool first = true;
    std::error_code error;
    const std::filesystem::path folder = platform::SettingsFolder() / "tutorials";
    // The folder is read afresh whenever the menu is drawn, so new files show up by themselves.
    // With the error code a missing folder throws nothing: the loop just doesn't start, and a
    // failed increment ends it.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::filesystem::path& path = entry->path();
        // The extension must match exactly: "a.RUN" is passed over.
        if (path.extension() != ".run")
            continue;
        if (first)
            ImGui::Separator();
        first = false;
        // ImGui hides what follows "##" but counts it in the item's identity. "lesson.run" becomes
        // "lesson##run:lesson.run": shown as "lesson", yet distinct from a built-in run titled
        // "lesson".
        const std::string label = path.stem().string() + "##run:" + path.filename().string();
        if (ImGui::MenuItem(label.c_str(), nullptr, false, !busy)) {
            if (inSchool)
                (void)OpenTutorialWindow("tutorial.play", { { "file", path.string() } });
            else if (const cmd::Result result = RunCommand("tutorial.play", { { "file", path.string() } }); !result.ok)
                ShowStatus(result.message); // as the built-in runs' items do
        }
        if (inSchool)
            ui::HoverTip(kOwnWindowTip);
    }
    ImGui::Separator();
    DrawVoiceMenu();
    ImGui::Separator();
    DrawFollowAlongMenu();
    if (ImGui::MenuItem("Watch an AI present one...", nullptr, false, !busy && !recorder.recording && !video.making)) {
        if (inSchool)
            (void)OpenTutorialWindow("window.watch_tutorial", {});
        else
            OpenWatchTutorialWindow();
    }
    ui::HoverTip(inSchool ? kOwnWindowTip
                          : "An AI works the program to show you a tutorial, with your own AI account. What it does is saved "
                            "as a run.");
    if (showAdvancedItems)
        DrawAdvancedItems(*this, busy);
}

// True means the other copy was started, not that its command succeeded.
bool App::OpenTutorialWindow(const std::string& command, const cmd::SettingMap& settings)
{
    // Saved before the start, so the stored settings are up to date when the other copy comes up.
    // A guest copy doesn't save.
    if (!startOptions.guest)
        SaveSettings();
    std::vector<std::string> arguments = startOptions.ChildArguments();
    // The formatted command, settings included, is one element of the list and must directly
    // follow "-run".
    arguments.insert(arguments.end(), { "-demo", "-guest", "-run", cmd::FormatLine(command, settings) });
    const bool started =
        g_starter ? g_starter(arguments) : platform::StartProgram(platform::ExecutablePath(), arguments);
    ShowStatus(started ? "Opening the tutorial in a window of its own, in the demonstration school (your work here stays as "
                         "it is)..."
                       : "The tutorial window couldn't be opened.");
    return started;
}

void App::DrawTutorialFinishedPopup()
{
    // The request is used up at once: OpenPopup is called for one frame, and repeating it would
    // bring the popup back after it was closed.
    if (tutorialFinishedAsked) {
        tutorialFinishedAsked = false;
        ImGui::OpenPopup("Tutorial finished");
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Centred by its middle (pivot 0.5, 0.5) only on appearing, so it can be dragged elsewhere
    // afterwards.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // EndPopup belongs only to a Begin that returned true, hence the early return.
    if (!ImGui::BeginPopupModal("Tutorial finished", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
        return;
    ImGui::TextUnformatted("This window is the demonstration school, opened to show the tutorial.");
    ImGui::TextUnformatted("Your own reports are in the other window, as you left them. Nothing done here is kept.");
    ImGui::Spacing();
    if (ImGui::Button("Close this window")) {
        // The popup is closed first, so it goes away even when there is no host to ask.
        ImGui::CloseCurrentPopup();
        if (host)
            host->RequestClose();
    }
    ImGui::SameLine();
    // The button comes first in the condition, so it is drawn whether or not Escape is pressed.
    // ImGui doesn't close a modal on Escape by itself.
    if (ImGui::Button("Stay and look round") || ui::IsKeyPressed(ui::Key::Escape, false))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}
