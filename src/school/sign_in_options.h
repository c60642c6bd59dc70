#pragma once
// The teacher login screen's connection options and its row of five buttons at the foot: the
// settings the panel edits, the two sets of buttons, and the addresses the links open. The
// drawing is App::DrawSignInOptions and App::DrawSignInButtons (sign_in_options.cpp), called by
// App::DrawTeacherLogin.

#include <array>
#include <string>
#include <string_view>

namespace qm {

class App;

/// The support mailbox, as the "mailto:" link of "Email Support".
inline constexpr const char* kSupportMailLink = "mailto:support@slatewise.example";
/// The page of the help website that "Server Status" opens.
inline constexpr const char* kServerStatusAddress = "https://help.slatewise.example/status";
/// The help topic of the foot row's "Help".
inline constexpr const char* kSignInHelpTopic = "signing-in";

/// How much taller the window is while the options are open, in 96-DPI units.
inline constexpr int kOptionsPanelHeight = 87;

/// The connection drop-down's choices, by the value of the setting "connection". HTTP goes
/// through libcurl whichever is chosen; the choice is kept and shown only.
inline constexpr std::array<const char*, 3> kConnectionChoices = { "Auto detect", "Linux (libcurl with OpenSSL)", "libcurl" };
/// The proxy type drop-down's choices, by the value of the setting "proxy_type".
inline constexpr std::array<const char*, 3> kProxyTypes = { "HTTP", "SOCKS4", "SOCKS5" };

inline constexpr const char* kProxyPasswordTip = "Kept in memory only, never in a file: type it again after restarting.";
inline constexpr const char* kProxyTypeTip
    = "HTTP proxies work now. SOCKS proxies aren't spoken to by this version yet: the system's proxy settings are used instead.";
inline constexpr const char* kDemoNeedsNoConnection = "The demonstration school doesn't need a connection.";

/// One button of the foot row.
struct SignInButton {
    const char* id = "";
    const char* icon = "";
    const char* label = "";
    bool highlighted = false;
    bool enabled = true;
    const char* tooltip = nullptr; // null: none
};

/// The five buttons of the foot row: help, options, e-mail, messages and status with the
/// options closed; help, options, beta, the data export and offline work with them open.
[[nodiscard]] std::array<SignInButton, 5> SignInButtons(bool optionsShown, bool beta);

/// The widths of the foot row's buttons: the natural widths scaled by one factor so that the
/// buttons and the gaps of `spacing` between them fill `rowWidth`.
[[nodiscard]] std::array<float, 5> FootRowWidths(const std::array<float, 5>& natural, float rowWidth, float spacing);

/// A proxy port as typed, limited to 1..65535.
[[nodiscard]] int ClampProxyPort(int typed);

// The panel's edits: each stores the value and saves the settings (App::SaveSettings, which
// keeps nothing in the tutorial window). The password is stored in memory only.
void SetConnectionChoice(App& app, int choice);
void SetProxyHost(App& app, std::string_view host);
void SetProxyPort(App& app, int typed);
void SetProxyUser(App& app, std::string_view user);
void SetProxyPassword(App& app, std::string_view password);
void SetProxyType(App& app, int type);
void FlipSetting(App& app, bool& flag);

}
