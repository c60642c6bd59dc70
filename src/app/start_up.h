#pragma once
// Start-up and shut-down of the program: the start options, the settings, the window and its
// device, the user interface, the message loop, and the steps that stop everything.

#include "app/host.h"

#include <string>

namespace qm {

class App;
class GlfwHost;
struct StartOptions;
struct SchoolInfo;

/// The message of a device that can't start.
inline constexpr const char* kDeviceFailedText = "OpenGL 3.3 couldn't start on this computer, so the program can't run.";
/// The message of a user interface that can't start.
inline constexpr const char* kUiFailedText = "The user interface couldn't start.";
/// Said once when the sealing key is in a keyring that stays locked or doesn't answer.
inline constexpr const char* kKeyringUnreachableText = "The keyring couldn't be opened, so the school's files on this computer can't be read now.";

/// The whole run: start-up, the message loop and shut-down. Returns the exit code: 0 after the
/// window was closed, 1 when the window, the device or the user interface can't start (or the
/// chosen data folder can't be used), the bridge's own in bridge mode.
[[nodiscard]] int RunSlatewise(App& app, GlfwHost& host, int argc, char** argv);

/// Loads the settings from settings.ini in the Settings folder (a missing file leaves the
/// defaults) and keeps the file's path.
void LoadSettings(App& app);

/// Copies the start options into the program object, then takes the school they choose into
/// the settings and picks the first screen: a school code given is added to the list when
/// missing and selected; the demonstration option selects the demonstration school; a user
/// name given becomes the last one; the sign-in screen comes first when any school is known
/// or the demonstration option was given, else the school-code entry.
void ApplyStartOptions(App& app, const StartOptions& options);

/// The first window: the school-code entry's size (382 x 432) or the sign-in screen's
/// (664 x 606), times `dpiScale` (truncated), centred in `workArea`.
[[nodiscard]] ScreenRect StartWindowRect(int screen, float dpiScale, const ScreenRect& workArea);

/// The build's description for crash records: compiler, build kind and processor.
[[nodiscard]] std::string BuildDescription();

/// The teacher that signing in from the start options chooses in `school`: the last whose login,
/// upper-cased, is `userName` (already upper-cased), or without a user name the last marked
/// one; -1 for none.
[[nodiscard]] int ChooseStartTeacher(const SchoolInfo& school, const std::string& userName);

/// Starts the user interface with `host`; false when the host's back-ends can't start.
[[nodiscard]] bool InitUi(App& app, Host& host);

/// Stops everything the run started, in order; the settings are saved except in the tutorial
/// window; layout.ini is written (not in the tutorial window) and the UI library's context
/// destroyed last.
void Shutdown(App& app);

}
