#pragma once
// The message loop: handles window events, draws a frame per pass, and sleeps when nothing
// changes.

namespace qm {

class App;
class Automation;
class GlfwHost;

/// How long the loop may wait for an event once three passes in a row found none: negative
/// while something redraws continuously, else the shortest wait that what is going on needs.
[[nodiscard]] double IdleWaitSeconds(const App& app, bool wantTextInput, bool hostAnimating, bool controlsEverySet);

/// Whether the loop's passes are kept at most 60 a second where the swap interval doesn't pace
/// them (a display without vertical sync, Xvfb): while a script's frame handler runs, and while
/// something that draws every frame goes at the wall clock's pace (a tutorial playing or paused,
/// one recorded or followed, an AI presenting, the controls listed on a timer). A video being
/// made and a tutorial on a fixed step draw their frames as fast as they can.
[[nodiscard]] bool PacedToDisplayRate(const App& app, bool controlsEverySet);

/// Runs until the window has agreed to close.
void RunMessageLoop(App& app, GlfwHost& host, Automation& automation);

}
