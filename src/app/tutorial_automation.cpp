// The hooks for unattended runs, beside those of automation.h:
//
//   the command hook     the "run" start option's command line, else QM_RUN_COMMAND's, runs
//                        on the 40th frame on the main screen (frames on the sign-in screen
//                        don't count); with QM_RUN_COMMAND set, tutorial-result.txt in the
//                        Local folder tells how it ended ("Failed: " and the message when the
//                        command failed, else the closing message of the tutorial it started)
//   the drop hook        QM_TEST_DROP ("x,y,path") acts as a drop of the file on the window at
//                        (x, y) once a file or folder "drop-now" is in the Local folder; once
//   controls.txt         the map of on-screen controls as text, in the Local folder: on
//                        request (tutorial.controls), or every QM_CONTROLS_EVERY seconds
//
// All of it runs on the UI thread at the start of the tutorial player's step. These hooks are
// for the same user who starts the program, as the command channel's are.

#include "app/app.h"
#include "app/host.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "tutorial/uimap.h"

#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qm {

namespace {

constexpr int32_t kCommandCountdown = 40;

std::filesystem::path LocalFile(const char* name)
{
    return platform::LocalFolder() / name;
}

}

void App::StepTutorialHooks()
{
    TutorialAutomation& hooks = tutorialHooks;
    if (!hooks.started) {
        hooks.started = true;
        const char* variable = std::getenv("QM_RUN_COMMAND");
        hooks.resultFile = variable != nullptr;
        hooks.command = !startOptions.run.empty() ? startOptions.run : variable ? std::string(variable) : std::string();
        hooks.countdown = hooks.command.empty() ? -1 : kCommandCountdown;
        if (const char* drop = std::getenv("QM_TEST_DROP"))
            hooks.drop = drop;
        hooks.dropDone = hooks.drop.empty();
        if (const char* every = std::getenv("QM_CONTROLS_EVERY"))
            hooks.controlsPeriod = std::max(0.0, std::atof(every));
    }

    // The command hook.
    if (hooks.countdown > 0 && screen == 4 && --hooks.countdown == 0) {
        const cmd::Result result = registry.RunLine(hooks.command);
        if (!result.ok) {
            ShowStatus(result.message);
            if (hooks.resultFile)
                (void)WriteFileAtomic(LocalFile("tutorial-result.txt"), "Failed: " + result.message + "\n");
        }
    }

    // The drop hook.
    if (!hooks.dropDone && screen == 4) {
        {
            std::error_code error;
            const std::filesystem::path now = LocalFile("drop-now");
            if (std::filesystem::exists(now, error)) {
                hooks.dropDone = true;
                std::filesystem::remove_all(now, error);
                const std::string& value = hooks.drop;
                const size_t first = value.find(',');
                const size_t second = first == std::string::npos ? std::string::npos : value.find(',', first + 1);
                const std::string x = value.substr(0, first);
                const std::string y = first == std::string::npos ? std::string() : value.substr(first + 1, second - first - 1);
                const std::string path = second == std::string::npos ? std::string() : value.substr(second + 1);
                droppedFiles = { path };
                dropPoint[0] = (float)std::atof(x.c_str());
                dropPoint[1] = (float)std::atof(y.c_str());
                framesSinceDrop = 0;
                if (host)
                    host->Wake();
            }
        }
    }
}

void App::WriteTutorialResult(const std::string& message)
{
    // A video being made writes its own result when it is finished.
    if (tutorialHooks.resultFile && !video.making)
        (void)WriteFileAtomic(LocalFile("tutorial-result.txt"), message + "\n");
}

cmd::Result App::ListControlsCommand(const cmd::Args& args)
{
    tutorialHooks.framesLeft = 2;
    tutorialHooks.timeDue = ImGui::GetTime() + std::max(0.0, args.Number("delay"));
    uimap::SetRecording(true);
    return { true, "The controls on screen will be in " + LocalFile("controls.txt").string() + "." };
}

void App::DumpControlsOnTimer()
{
    TutorialAutomation& hooks = tutorialHooks;
    const double clock = ImGui::GetTime();
    if (hooks.controlsPeriod > 0) {
        uimap::SetRecording(true);
        if (clock >= hooks.nextListing && !uimap::Controls().empty()) {
            hooks.nextListing = clock + hooks.controlsPeriod;
            (void)WriteFileAtomic(LocalFile("controls.txt"), uimap::ListText());
        }
    }
    if (hooks.framesLeft > 0 && clock >= hooks.timeDue && --hooks.framesLeft == 0) {
        (void)WriteFileAtomic(LocalFile("controls.txt"), uimap::ListText());
        // The map stays on for a run that plays, a tutorial being recorded or followed.
        if (!tutorial.playing && !recorder.recording && !followAlong && hooks.controlsPeriod <= 0)
            uimap::SetRecording(false);
    }
}

}
