#include "school/sign_in_options.h"

// The foot of the teacher login screen
//
//   DrawTeacherLogin()                 (sign_in_screen.cpp)
//   |  DrawSignInOptions()             only while optionsShown
//   |  |  Connection, Use SSL, Proxy settings on/off
//   |  |  BeginDisabled(!proxy_on)     host, port, user, password, Tunnel, type
//   |  DrawSignInButtons()             the five buttons, scaled to fill the row
//   |  |  ClickSignInButton(id)        help, options, email, status, beta, offline
//   |  |  |  OfflineMode()             posted: credentials forgotten, StartOffline()
//
// Every edit saves the settings at once; a text field saves on every change. The proxy
// password is the one value that is never saved: it lives in App::proxyPassword, is copied
// into a buffer on the stack for the field each frame, and that buffer is wiped before the
// function returns, so the typed text is held in one place only.
//
// The links go to the desktop's handler (platform/desktop_open.h) and never hold up a frame:
// the foot row asks the opening for its outcome each frame and puts a failure into the
// screen's message.

#include "app/app.h"
#include "app/host.h"
#include "app/ui_helpers.h"
#include "foundation/text.h"
#include "platform/desktop_open.h"
#include "school/sign_in_screen.h"
#include "update/help.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace qm {

namespace {

constexpr float kConnectionWidth = 170.0f; // the connection drop-down, in 96-DPI units
constexpr float kPortColumn = 150.0f;      // what the host field leaves for "Port:" and the port
constexpr float kButtonPadding = 38.0f;    // added to a foot button's label width

// A text field's value, copied into a buffer of the field's size (cut at a character's
// boundary when too long).
template<size_t N>
void CopyToBuffer(const std::string& value, char (&buffer)[N])
{
    std::memset(buffer, 0, N);
    size_t length = std::min(value.size(), N - 1);
    // A UTF-8 continuation byte can't start what is left out.
    while (length > 0 && length < value.size() && (static_cast<unsigned char>(value[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(buffer, value.data(), length);
}

ImFont* BoldFont(const App& app)
{
    return app.uiFonts.bold ? app.uiFonts.bold : ImGui::GetFont();
}

float Scale(const App& app)
{
    return app.host ? app.host->DpiScale() : 1.0f;
}

void BoldText(const App& app, const char* text)
{
    ImGui::PushFont(BoldFont(app));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::PopFont();
}

bool RealSchoolChosen(const App& app)
{
    const int index = app.settings.last_school_code;
    return index >= 0 && index < int(app.settings.school_code.size());
}

}

std::array<SignInButton, 5> SignInButtons(bool optionsShown, bool beta)
{
    const SignInButton help { "help", "help", "Help", false, true, nullptr };
    const SignInButton options { "options", "options", "Options", optionsShown, true, nullptr };
    if (!optionsShown) {
        return { {
            help,
            options,
            { "email", "messages", "Email Support", false, true, nullptr },
            { "message", "messenger", "Message Support", false, false, "Messaging support comes in a later version." },
            { "status", "internet", "Server Status", false, true, nullptr },
        } };
    }
    return { {
        help,
        options,
        { "beta", beta ? "ok" : "cancel", "Beta", beta, true, "Receive beta updates." },
        { "gdpr", "gdprbackup", "GDPR Export", false, false, "Export everything held about this school (milestone 6)." },
        { "offline", "paused", "Offline mode", false, true,
            "Work from the copy of the school saved on this computer the last time you signed in. Changes are sent "
            "when you go back online." },
    } };
}

std::array<float, 5> FootRowWidths(const std::array<float, 5>& natural, float rowWidth, float spacing)
{
    const float total = std::accumulate(natural.begin(), natural.end(), 0.0f);
    const float room = std::max(0.0f, rowWidth - spacing * float(natural.size() - 1));
    std::array<float, 5> widths = natural;
    // Labels that measure nothing (no font yet) share the row equally.
    if (total <= 0.0f) {
        widths.fill(room / float(natural.size()));
        return widths;
    }
    const float factor = room / total;
    for (float& width : widths)
        width *= factor;
    return widths;
}

int ClampProxyPort(int typed)
{
    return std::clamp(typed, 1, 65535);
}

void SetConnectionChoice(App& app, int choice)
{
    app.settings.connection = std::clamp(choice, 0, int(kConnectionChoices.size()) - 1);
    app.SaveSettings();
}

void SetProxyHost(App& app, std::string_view host)
{
    app.settings.proxy_host = std::string(host);
    app.SaveSettings();
}

void SetProxyPort(App& app, int typed)
{
    app.settings.proxy_port = ClampProxyPort(typed);
    app.SaveSettings();
}

void SetProxyUser(App& app, std::string_view user)
{
    app.settings.proxy_user = std::string(user);
    app.SaveSettings();
}

void SetProxyPassword(App& app, std::string_view password)
{
    // Wiped before it is replaced, and given room for the field's 63 bytes once, so that no
    // longer password leaves a copy behind in a freed block.
    WipeText(app.proxyPassword);
    app.proxyPassword.reserve(64);
    app.proxyPassword.assign(password.data(), password.size());
}

void SetProxyType(App& app, int type)
{
    app.settings.proxy_type = std::clamp(type, 0, int(kProxyTypes.size()) - 1);
    app.SaveSettings();
}

void FlipSetting(App& app, bool& flag)
{
    flag = !flag;
    app.SaveSettings();
}

void App::DrawSignInOptions()
{
    const float s = Scale(*this);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float rowHeight = ImGui::GetFrameHeight();
    ImFont* bold = BoldFont(*this);

    // 1. The connection choice: kept and shown; every connection goes through libcurl.
    SignInLabel("Connection:");
    ImGui::SetNextItemWidth(kConnectionWidth * s);
    int connectionChoice = std::clamp(settings.connection, 0, int(kConnectionChoices.size()) - 1);
    if (ImGui::Combo("##connection", &connectionChoice, kConnectionChoices.data(), int(kConnectionChoices.size())))
        SetConnectionChoice(*this, connectionChoice);

    // 2. Use SSL and the proxy switch share the rest of the row.
    ImGui::SameLine();
    const float half = std::max(1.0f, (ImGui::GetContentRegionAvail().x - style.ItemSpacing.x) * 0.5f);
    if (BigIconButton("ssl", settings.use_ssl ? "ssl" : "ssloff", "Use SSL", ImVec2(half, rowHeight), bold, s,
            settings.use_ssl, true))
        FlipSetting(*this, settings.use_ssl);
    ImGui::SameLine();
    if (BigIconButton("proxyon", settings.proxy_on ? "ok" : "cancel",
            settings.proxy_on ? "Proxy settings on" : "Proxy settings off", ImVec2(half, rowHeight), bold, s,
            settings.proxy_on, true))
        FlipSetting(*this, settings.proxy_on);

    // 3. The proxy itself, greyed while it is off; the values stay as they are.
    const bool proxyOn = settings.proxy_on;
    ImGui::BeginDisabled(!proxyOn);

    SignInLabel("Proxy:");
    {
        char host[128];
        CopyToBuffer(settings.proxy_host, host);
        ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x - kPortColumn * s));
        if (ImGui::InputText("##proxy", host, sizeof host))
            SetProxyHost(*this, host);
    }
    ImGui::SameLine();
    BoldText(*this, "Port:");
    ImGui::SameLine();
    {
        int port = ClampProxyPort(settings.proxy_port);
        ImGui::SetNextItemWidth(-FLT_MIN);
        if (ImGui::InputInt("##port", &port, 1, 100))
            SetProxyPort(*this, port);
    }

    SignInLabel("Username:");
    const float userWidth = std::max(1.0f, ImGui::GetContentRegionAvail().x * 0.25f - style.ItemSpacing.x);
    {
        char user[96];
        CopyToBuffer(settings.proxy_user, user);
        ImGui::SetNextItemWidth(userWidth);
        if (ImGui::InputText("##proxyuser", user, sizeof user))
            SetProxyUser(*this, user);
    }
    ImGui::SameLine();
    BoldText(*this, "Password:");
    ImGui::SameLine();
    {
        char password[64];
        CopyToBuffer(proxyPassword, password);
        ImGui::SetNextItemWidth(userWidth * 0.8f);
        if (ui::InputText("##proxypass", password, sizeof password, ImGuiInputTextFlags_Password))
            SetProxyPassword(*this, password);
        WipeBytes(password, sizeof password);
        ui::HoverTip(kProxyPasswordTip);
    }
    ImGui::SameLine();
    if (BigIconButton("tunnel", "tunnel", "Tunnel", ImVec2(userWidth * 0.75f, rowHeight), bold, s,
            settings.proxy_tunnel, proxyOn))
        FlipSetting(*this, settings.proxy_tunnel);
    ImGui::SameLine();
    {
        int type = std::clamp(settings.proxy_type, 0, int(kProxyTypes.size()) - 1);
        ImGui::SetNextItemWidth(-FLT_MIN);
        if (ImGui::Combo("##proxytype", &type, kProxyTypes.data(), int(kProxyTypes.size())))
            SetProxyType(*this, type);
        ui::HoverTip(kProxyTypeTip);
    }

    ImGui::EndDisabled();
}

void App::DrawSignInButtons()
{
    const float s = Scale(*this);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImFont* bold = BoldFont(*this);
    const float rowHeight = ImGui::GetFrameHeight();

    // 1. One framed row high, above the window's bottom padding.
    const float top = ImGui::GetWindowHeight() - style.WindowPadding.y - rowHeight;
    if (top > ImGui::GetCursorPosY())
        ImGui::SetCursorPosY(top);

    // 2. Natural widths scaled to fill the row.
    const std::array<SignInButton, 5> buttons = SignInButtons(optionsShown, settings.beta);
    std::array<float, 5> natural {};
    for (size_t i = 0; i < buttons.size(); ++i)
        natural[i] = bold->CalcTextSizeA(bold->FontSize, FLT_MAX, 0.0f, buttons[i].label).x + kButtonPadding * s;
    const std::array<float, 5> widths = FootRowWidths(natural, ImGui::GetContentRegionAvail().x, style.ItemSpacing.x);

    // 3-4. The buttons; a click acts after the row is drawn, so that nothing changes under it.
    std::string_view clicked;
    for (size_t i = 0; i < buttons.size(); ++i) {
        const SignInButton& button = buttons[i];
        if (i > 0)
            ImGui::SameLine();
        if (BigIconButton(button.id, button.icon, button.label, ImVec2(widths[i], rowHeight), bold, s, button.highlighted,
                button.enabled))
            clicked = button.id;
        ui::HoverTip(button.tooltip);
    }
    if (!clicked.empty())
        ClickSignInButton(clicked);
}

void App::ClickSignInButton(std::string_view id)
{
    if (id == "help") {
        help::Open(*this, kSignInHelpTopic);
        return;
    }
    if (id == "options") {
        // The window keeps its place and grows or shrinks by the panel's height; the same
        // rounded amount both ways, so that opening and closing come back to the first height.
        optionsShown = !optionsShown;
        if (host) {
            const int change = int(std::lround(kOptionsPanelHeight * host->DpiScale()));
            ScreenRect rect = host->WindowRect();
            rect.height += optionsShown ? change : -change;
            host->AnimateTo(rect, 0.0f, false);
        }
        return;
    }
    if (id == "email" || id == "status") {
        OpenAddress(id == "email" ? kSupportMailLink : kServerStatusAddress);
        return;
    }
    if (id == "beta") {
        FlipSetting(*this, settings.beta);
        return;
    }
    if (id == "offline")
        OfflineMode();
}

void App::OfflineMode()
{
    if (!RealSchoolChosen(*this)) {
        signInError = kDemoNeedsNoConnection;
        return;
    }
    // On the next frame, so that nothing changes under the sign-in window.
    Post([this] {
        if (busy || signedInToSchool)
            return;
        // The school code, user name, password and invisible flag of an earlier attempt are
        // forgotten: StartOffline takes them from the screen.
        WipeText(credentials.password);
        credentials = legacy::Credentials {};
        StartOffline();
    });
}

}
