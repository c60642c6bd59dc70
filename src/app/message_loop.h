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

/// Runs until the window has agreed to close.
void RunMessageLoop(App& app, GlfwHost& host, Automation& automation);

}
