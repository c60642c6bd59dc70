// The message loop.
//
// Each pass: after three passes in a row without an event, wait for one (or a time-out, see
// IdleWaitSeconds); handle every waiting event; unless minimised, draw one frame. An event
// resets the count, so a burst of input draws every frame and three more after it (the last
// of which shows the state the input left). Host::Wake counts as an event: a worker's result
// is taken by the next frame at once.

#include "app/message_loop.h"

#include "app/app.h"
#include "app/automation.h"
#include "app/glfw_host.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace qm {

namespace {

constexpr int kPassesBeforeSleeping = 3;
constexpr double kFrameHandlerInterval = 1.0 / 60;

bool StartCommandCounting(const App& app)
{
    return app.tutorialHooks.countdown > 0 && app.screen == 4;
}

// Seconds until a list of the controls that was asked for starts counting its frames; 0 while
// it counts them, -1 when none was asked for.
double ControlsListDueIn(const App& app)
{
    if (app.tutorialHooks.framesLeft <= 0)
        return -1;
    return std::max(0.0, app.tutorialHooks.timeDue - ImGui::GetTime());
}

}

double IdleWaitSeconds(const App& app, bool wantTextInput, bool hostAnimating, bool controlsEverySet)
{
    // Never asleep while something animates.
    if (app.settings.continuous_redraw || app.redrawRequested || controlsEverySet || hostAnimating)
        return -1;
    // An animation that steps now and then (the sign-in screen's dots) is drawn at its steps.
    double wanted = app.frameWantedIn >= 0 ? app.frameWantedIn : 0.5;
    // A tutorial playing or being recorded, a video being made, a tutorial followed with its
    // pulsing outlines, or one an AI presents, draws every frame.
    if (app.tutorial.playing || app.recorder.recording || app.video.making || app.followAlong
        || app.aiPresentation.presenting)
        return -1;
    // A command given at the start runs after a count of frames on the main screen: they are
    // drawn one after another, not at the idle pace (which made the count twenty seconds).
    if (StartCommandCounting(app))
        return -1;
    // So are those a list of the controls waits for once its delay is over.
    if (const double due = ControlsListDueIn(app); due == 0)
        return -1;
    else if (due > 0)
        wanted = std::min(wanted, due);
    // A script's frame handler keeps the loop awake (RunMessageLoop paces it).
    const double scripts = app.ScriptIdleWait();
    if (scripts == 0)
        return -1;
    // School-server requests in flight: a reply wakes the loop at once, and the short wait is
    // a second chance should a wake-up be missed.
    if (app.client && app.client->PendingCount() > 0)
        return std::min(0.1, wanted);
    // Tasks of scripts that wait step on the next frames.
    if (scripts > 0)
        wanted = std::min(scripts, wanted);
    // A section open for editing blinks its caret and commits typing after a pause.
    if (app.edit.editing)
        return std::min(0.1, wanted);
    if (wantTextInput)
        return std::min(0.25, wanted);
    return std::min(0.5, wanted);
}

bool PacedToDisplayRate(const App& app, bool controlsEverySet)
{
    if (app.ScriptIdleWait() == 0)
        return true;
    // Their clocks go by frames, not by the wall clock.
    if (app.video.making || app.tutorial.fixedStep > 0)
        return false;
    // Without a display's pace these would draw frame after frame as fast as the processor
    // goes, most of them the same as the one before (a caption waiting for its speech).
    return controlsEverySet || app.tutorial.playing || app.recorder.recording || app.followAlong
        || app.aiPresentation.presenting || StartCommandCounting(app) || ControlsListDueIn(app) == 0;
}

void RunMessageLoop(App& app, GlfwHost& host, Automation& automation)
{
    // Its mere presence keeps the loop awake, so the list of controls is written on time.
    const bool controlsEverySet = std::getenv("QM_CONTROLS_EVERY") != nullptr;
    int idlePasses = 0;
    double lastFrame = 0;
    while (!host.QuitRequested()) {
        if (idlePasses >= kPassesBeforeSleeping) {
            double wait = IdleWaitSeconds(app, ImGui::GetIO().WantTextInput, host.IsAnimating(), controlsEverySet);
            if (wait >= 0)
                host.WaitEvents(wait);
        }
        host.PollEvents();
        bool found = host.TakeEventSeen();
        if (host.QuitRequested())
            break;
        if (host.IsMinimised()) {
            // Queued AI-access requests are answered while no frame is drawn.
            app.ServeMcpRequests();
            host.WaitEvents(-1);
            continue;
        }
        // A script's frame handler, a tutorial playing and the rest that draw every frame do
        // so at most 60 a second where the swap interval doesn't pace the loop.
        if (PacedToDisplayRate(app, controlsEverySet)) {
            for (;;) {
                const double left = lastFrame + kFrameHandlerInterval - SteadySeconds();
                if (left <= 0 || host.QuitRequested())
                    break;
                host.WaitEvents(left);
            }
        }
        lastFrame = SteadySeconds();
        // A loop that neither sleeps between frames nor keeps its own pace is paced by the
        // present waiting for the display, so its frames are presented even when they show
        // what the window already shows.
        host.presentSameFrames = IdleWaitSeconds(app, ImGui::GetIO().WantTextInput, host.IsAnimating(), controlsEverySet) < 0
            && !PacedToDisplayRate(app, controlsEverySet);
        automation.BeforeFrame(app, host);
        DrawFrame(app);
        automation.AfterFrame(app, host);
        idlePasses = found ? 0 : idlePasses + 1;
    }
}

}
