#pragma once
// The sign-in screen's states and the widgets its screens share: the coloured header band, the
// framed icon button, the right-aligned label of the teacher login screen's left column, and
// the warning shown when the program runs from a cloud-synchronised folder. The screens
// themselves are members of qm::App (sign_in_screen.cpp).

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

namespace qm {

class App;

// The values of App::screen.
inline constexpr int kScreenStart = 0;        // the three cards
inline constexpr int kScreenSchoolCode = 1;   // typing a school code
inline constexpr int kScreenTeacherLogin = 3; // the school, the users and the password
inline constexpr int kScreenSignedIn = 4;     // the program itself

/// The sign-in window's size in 96-DPI units for a screen: 382 x 432 for the start and school
/// code screens, 664 x 606 for the teacher login (693 high with the connection options open).
[[nodiscard]] ImVec2 SignInWindowSize(int screen, bool optionsShown);

/// The bold interface font and the DPI scale the widgets below draw with; set by the sign-in
/// window at the start of each frame.
void SetSignInStyle(ImFont* bold, float scale);

/// The coloured band at the top of each screen: 48 high, shaded from black to the icon's
/// banner colour, the icon and the title in the bold font at 1.45 times the text size. The
/// content goes on 8 below it.
void SignInHeader(const char* icon, const char* title);

/// The framed icon button used on every screen: an icon (when there is one of that name) and
/// the label in `font`, centred; highlighted buttons have the selected colour and a border in
/// the check-mark colour. Disabled ones are drawn at 40% and ignore clicks. True when clicked
/// and enabled.
bool BigIconButton(const char* id, const char* icon, const char* label, ImVec2 size, ImFont* font, float scale,
    bool highlighted, bool enabled);

/// A label in the bold font right-aligned in a column 86 wide; the field that follows goes on
/// the same line 6 after the column.
void SignInLabel(const char* label);

/// The warning for a program file whose path (UTF-8) lies in a cloud-synchronised folder, or
/// nothing.
[[nodiscard]] std::optional<std::string> CloudFolderWarningFor(std::string_view path);
/// The same for the running program's own file.
[[nodiscard]] std::optional<std::string> CloudFolderWarning();

/// The teacher login screen's status line at `seconds` on the UI clock: the sign-in's progress
/// with its dots while one runs, else the message, else the cloud-folder warning, else the
/// demonstration school's hint, else nothing. `isMessage` is set when it is the message.
[[nodiscard]] std::string SignInStatusLine(const App& app, double seconds, bool& isMessage);

/// The status line's dots while a sign-in runs: "", ".", ".." or "..." in turn, three changes
/// a second of `seconds` on the UI clock.
[[nodiscard]] const char* ProgressDots(double seconds);
/// Seconds from `seconds` until ProgressDots next changes (they change three times a second).
[[nodiscard]] double SecondsToNextDots(double seconds);

}
