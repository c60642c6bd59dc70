// The sign-in screen: what the window shows before a teacher is signed in.
//
// How it fits together:
//
//   DrawSignIn()                 one window over the whole viewport, "##signin"
//   | DrawSignInStart()          three cards: enter a school code, the demonstration, help
//   | DrawSchoolCodeEntry()      the code field; Continue keeps the code in the settings
//   | DrawTeacherLogin()         the school's code, its users, the password, the status line,
//   |                            working offline, the connection options and the foot row
//   SetSignInScreen(state)       every change of screen: the message goes, the window takes
//                                the screen's size at once and can't be resized
//   DrawChooseName()             Login, Enter, a double click, or the start options
//   EnterMainWindow()            after a sign-in or for the demonstration school
//
// The requests behind the screen (the users, the sign-in, the loading) are sign_in.cpp's; the
// screen polls their flags each frame and disables its controls while a sign-in runs. Actions
// that change the screen are noted while drawing and run after the controls are drawn.

#include "school/sign_in_screen.h"

#include "app/app.h"
#include "app/host.h"
#include "app/icon_font.h"
#include "app/imgui_compat.h"
#include "app/theme.h"
#include "app/ui_helpers.h"
#include "foundation/text.h"
#include "platform/folders.h"
#include "platform/seal.h"
#include "school/sign_in_internal.h"
#include "text/text_functions.h"
#include "tutorial/uimap.h"
#include "update/help.h"
#include "writing/favourites.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace qm {

namespace {

constexpr const char* kDemonstrationSchool = "Demonstration school";
constexpr const char* kChooseName = "Choose your name from the list.";

// What the widgets draw with this frame.
ImFont* gBold = nullptr;
float gScale = 1.0f;

ImFont* BoldFont()
{
    return gBold ? gBold : ImGui::GetFont();
}

// The icon font's glyph for an icon name, or null when the font has none for it.
const char* IconGlyph(std::string_view name)
{
    struct Entry {
        const char* name;
        const char* glyph;
    };
    static const Entry kGlyphs[] = {
        { "slatewise", icon::kGraduationCap }, { "login", icon::kLogIn }, { "demonstration", icon::kPresentation },
        { "help", icon::kCircleHelp }, { "left", icon::kArrowLeft }, { "ok", icon::kCheck },
        { "refresh", icon::kRefreshCw }, { "admin", icon::kShieldCheck }, { "password", icon::kEye },
        { "paused", icon::kCirclePause }, { "options", icon::kSettings }, { "messages", icon::kMail },
        { "messenger", icon::kMessageCircle }, { "internet", icon::kGlobe }, { "ssl", icon::kLock },
        { "ssloff", icon::kLockOpen }, { "cancel", icon::kX }, { "tunnel", icon::kArrowRightLeft },
        { "gdprbackup", icon::kArchive },
    };
    for (const Entry& entry : kGlyphs) {
        if (name == entry.name)
            return entry.glyph;
    }
    return nullptr;
}

bool HasIcon(std::string_view name)
{
    return IconGlyph(name) != nullptr && ui::toolbarIconFont != nullptr;
}

// The colour a header band shades to for its icon.
ImVec4 IconColour(std::string_view name)
{
    if (name == "login")
        return ImVec4(0.16f, 0.38f, 0.72f, 1.0f);
    // The program's own green.
    return ImVec4(float((kBrandColour >> 16) & 0xFF) / 255.0f, float((kBrandColour >> 8) & 0xFF) / 255.0f,
        float(kBrandColour & 0xFF) / 255.0f, 1.0f);
}

// Draws icon `name` as a square of `size` at `topLeft`: the icon set's picture when it has one,
// else the icon font's glyph in `colour`.
void DrawIcon(std::string_view name, ImVec2 topLeft, float size, ImU32 colour, float alpha)
{
    if (ui::DrawIconPicture(name, topLeft, size, alpha))
        return;
    const char* glyph = IconGlyph(name);
    ImFont* font = ui::toolbarIconFont;
    if (!glyph || !font)
        return;
    ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, glyph);
    ImGui::GetWindowDrawList()->AddText(font, size,
        ImVec2(std::floor(topLeft.x + (size - extent.x) / 2), std::floor(topLeft.y + (size - extent.y) / 2)), colour, glyph);
}

ImU32 StyleColour(ImGuiCol colour, float alpha = 1.0f)
{
    ImVec4 c = ImGui::GetStyle().Colors[colour];
    c.w *= alpha * ImGui::GetStyle().Alpha;
    return ImGui::ColorConvertFloat4ToU32(c);
}

std::string TrimBlanks(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    size_t end = text.size();
    while (end > 0 && blank(text[end - 1]))
        --end;
    size_t start = 0;
    while (start < end && blank(text[start]))
        ++start;
    return std::string(text.substr(start, end - start));
}

// A row of the users list.
struct UserRow {
    std::string login;
    std::string fullName;
    bool administrator = false;
};

// One framed card of the start screen; true when clicked.
bool StartCard(const char* id, const char* iconName, const char* title, const char* second, ImVec2 size)
{
    const float s = gScale;
    ImVec2 topLeft = ImGui::GetCursorScreenPos();
    bool clicked = ImGui::InvisibleButton(id, size);
    uimap::AddLastItem(title);
    bool hovered = ImGui::IsItemHovered();
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    ImVec2 bottomRight(topLeft.x + size.x, topLeft.y + size.y);
    drawList->AddRectFilled(topLeft, bottomRight, StyleColour(hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button), 4 * s);
    drawList->AddRect(topLeft, bottomRight, StyleColour(hovered ? ImGuiCol_CheckMark : ImGuiCol_Border), 4 * s, 0, 1 * s);

    const float iconSize = std::min(56 * s, size.y - 16 * s);
    DrawIcon(iconName, ImVec2(topLeft.x + 14 * s, topLeft.y + (size.y - iconSize) / 2), iconSize, StyleColour(ImGuiCol_Text), 1.0f);

    ImFont* bold = BoldFont();
    const float titleSize = ImGui::GetFontSize() * 1.25f;
    const float secondSize = ImGui::GetFontSize() * 0.9f;
    const float textHeight = titleSize + (second ? 2 * s + secondSize : 0.0f);
    const float textX = topLeft.x + 14 * s + iconSize + 14 * s;
    const float textY = topLeft.y + (size.y - textHeight) / 2;
    drawList->AddText(bold, titleSize, ImVec2(textX, std::floor(textY)), StyleColour(ImGuiCol_Text), title);
    if (second)
        drawList->AddText(ImGui::GetFont(), secondSize, ImVec2(textX, std::floor(textY + titleSize + 2 * s)), StyleColour(ImGuiCol_Text), second);
    return clicked;
}

}

ImVec2 SignInWindowSize(int screen, bool optionsShown)
{
    if (screen == kScreenTeacherLogin)
        return ImVec2(664, optionsShown ? 693 : 606);
    return ImVec2(382, 432);
}

void SetSignInStyle(ImFont* bold, float scale)
{
    gBold = bold;
    gScale = scale > 0 ? scale : 1.0f;
}

void SignInHeader(const char* iconName, const char* title)
{
    const float s = gScale;
    ImVec2 windowPos = ImGui::GetWindowPos();
    const float width = ImGui::GetWindowWidth();
    const float height = 48 * s;
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    const ImU32 black = IM_COL32(0, 0, 0, 255);
    const ImU32 banner = ImGui::ColorConvertFloat4ToU32(IconColour(iconName));
    drawList->AddRectFilledMultiColor(windowPos, ImVec2(windowPos.x + width, windowPos.y + height), black, banner, banner, black);

    const ImU32 white = IM_COL32(255, 255, 255, 255);
    DrawIcon(iconName, ImVec2(windowPos.x + 4 * s, windowPos.y + 4 * s), 40 * s, white, 1.0f);
    ImFont* bold = BoldFont();
    const float titleSize = ImGui::GetFontSize() * 1.45f;
    ImVec2 extent = bold->CalcTextSizeA(titleSize, FLT_MAX, 0, title);
    drawList->AddText(bold, titleSize, ImVec2(windowPos.x + 48 * s, std::floor(windowPos.y + (height - extent.y) / 2)), white, title);

    // The content starts 8 below the band.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, windowPos.y + height + 8 * s));
}

bool BigIconButton(const char* id, const char* iconName, const char* label, ImVec2 size, ImFont* font, float scale,
    bool highlighted, bool enabled)
{
    const float s = scale > 0 ? scale : 1.0f;
    ImFont* labelFont = font ? font : ImGui::GetFont();
    ImVec2 topLeft = ImGui::GetCursorScreenPos();
    bool pressed = ImGui::InvisibleButton(id, size);
    uimap::AddLastItem(label && label[0] ? label : id);
    const bool hovered = ImGui::IsItemHovered();
    const bool held = ImGui::IsItemActive();

    ImGuiCol ground = ImGuiCol_Button;
    if (highlighted)
        ground = ImGuiCol_ButtonActive;
    else if (enabled && held)
        ground = ImGuiCol_ButtonActive;
    else if (enabled && hovered)
        ground = ImGuiCol_ButtonHovered;
    const float alpha = enabled ? 1.0f : 0.4f;
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    ImVec2 bottomRight(topLeft.x + size.x, topLeft.y + size.y);
    drawList->AddRectFilled(topLeft, bottomRight, StyleColour(ground, enabled ? 1.0f : 0.6f), 4 * s);
    drawList->AddRect(topLeft, bottomRight, StyleColour(highlighted ? ImGuiCol_CheckMark : ImGuiCol_Border, alpha), 4 * s, 0, 1 * s);

    // The icon and the label, the pair centred.
    const bool withIcon = iconName && HasIcon(iconName);
    const float iconSize = std::min(18 * s, size.y - 8 * s);
    const float fontSize = labelFont->FontSize;
    const char* text = label ? label : "";
    ImVec2 labelSize = labelFont->CalcTextSizeA(fontSize, FLT_MAX, 0, text);
    const bool withLabel = text[0] != 0;
    const float pairWidth = (withIcon ? iconSize : 0.0f) + (withIcon && withLabel ? 6 * s : 0.0f) + (withLabel ? labelSize.x : 0.0f);
    float x = std::floor(topLeft.x + (size.x - pairWidth) / 2);
    const ImU32 ink = StyleColour(ImGuiCol_Text, alpha);
    if (withIcon) {
        DrawIcon(iconName, ImVec2(x, std::floor(topLeft.y + (size.y - iconSize) / 2)), iconSize, ink, alpha);
        x += iconSize + 6 * s;
    }
    if (withLabel)
        drawList->AddText(labelFont, fontSize, ImVec2(x, std::floor(topLeft.y + (size.y - labelSize.y) / 2)), ink, text);
    return pressed && enabled;
}

void SignInLabel(const char* label)
{
    const float s = gScale;
    ImFont* bold = BoldFont();
    const float start = ImGui::GetCursorPosX();
    const float width = bold->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0, label).x;
    ImGui::AlignTextToFramePadding();
    ImGui::SetCursorPosX(start + std::max(0.0f, 86 * s - width));
    ImGui::PushFont(bold);
    ImGui::TextUnformatted(label);
    ImGui::PopFont();
    ImGui::SameLine(start + 86 * s + 6 * s);
}

std::optional<std::string> CloudFolderWarningFor(std::string_view path)
{
    const std::string lower = ToLower(std::string(path));
    auto has = [&](const char* text) { return lower.find(text) != std::string::npos; };
    if (has("onedrive"))
        return "Microsoft OneDrive cloud storage detected.";
    if (has("dropbox"))
        return "Dropbox cloud storage detected.";
    if (has("google drive") || has("googledrive"))
        return "Google Drive cloud storage detected.";
    if (has("icloud"))
        return "iCloud storage detected.";
    return std::nullopt;
}

std::optional<std::string> CloudFolderWarning()
{
    // Paths on Linux are bytes; the program keeps them in UTF-8.
    return CloudFolderWarningFor(platform::ExecutablePath().string());
}

const char* ProgressDots(double seconds)
{
    static const std::array<const char*, 4> kDots = { "", ".", "..", "..." };
    if (!(seconds >= 0))
        return kDots[0];
    return kDots[size_t(std::fmod(std::floor(seconds * 3.0), 4.0))];
}

double SecondsToNextDots(double seconds)
{
    if (!(seconds >= 0))
        return 0;
    return (std::floor(seconds * 3.0) + 1.0) / 3.0 - seconds;
}

std::string SignInStatusLine(const App& app, double seconds, bool& isMessage)
{
    isMessage = false;
    if (app.busy)
        return app.busyText + ProgressDots(seconds);
    if (!app.signInError.empty()) {
        isMessage = true;
        return app.signInError;
    }
    if (auto warning = CloudFolderWarning())
        return *warning;
    if (app.settings.last_school_code >= int(app.settings.school_code.size()))
        return "Demonstration school: choose a name; any password works.";
    return {};
}

// [SECTION] Switching screens and leaving them

void App::SetSignInScreen(int state)
{
    screen = state;
    signInError.clear();
    codeFocusRequest = true;
    lastChosenKey.clear();
    if (state == kScreenSignedIn || !host)
        return;
    host->SetResizable(false);
    ImVec2 size = SignInWindowSize(state, optionsShown);
    host->AnimateTo(host->FitToWorkArea(int(size.x), int(size.y)), 0.0f, false);
}

void App::EnterMainWindow()
{
    screen = kScreenSignedIn;
    LoadFavourites(*this);
    LoadOwnWords();
    // The first report shown rises into place again, as after the program's start.
    reportView.revealPupil = -1;
    if (host) {
        host->SetResizable(true);
        host->AnimateTo(host->SavedPlacement(), 0.0f, host->WasMaximised());
    }
}

void App::DrawChooseName()
{
    if (busy)
        return;
    const bool demonstration = settings.last_school_code >= int(settings.school_code.size());
    if (!demonstration) {
        if (chosenUser >= 0 && chosenUser < int(userList.size()) && !userList[size_t(chosenUser)].login.empty())
            StartServerSignIn(userList[size_t(chosenUser)].login);
        else if (!startOptions.userName.empty())
            StartServerSignIn(startOptions.userName);
        else
            signInError = kChooseName;
        return;
    }
    if (signInTeacher < 0 || signInTeacher >= int(demoSchool.teachers.size())) {
        signInError = kChooseName;
        return;
    }
    // No school-server session: the demonstration header, the chosen teacher, any password.
    signedInToSchool = false;
    school = demoSchool;
    userName = school.teachers[size_t(signInTeacher)].login;
    settings.last_user = userName;
    WipeText(signInPassword);
    SaveSettings();
    EnterMainWindow();
}

// [SECTION] The window and its screens

void App::DrawSignIn()
{
    SetSignInStyle(uiFonts.bold, host ? host->DpiScale() : 1.0f);

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize
        | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse
        | ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings;
    const bool open = ImGui::Begin("##signin", nullptr, flags);
    ImGui::PopStyleVar(2);
    if (open) {
        if (screen == kScreenStart)
            DrawSignInStart();
        else if (screen == kScreenSchoolCode)
            DrawSchoolCodeEntry();
        else
            DrawTeacherLogin();
    }
    ImGui::End();
}

void App::DrawSignInStart()
{
    const float s = gScale;
    SignInHeader("slatewise", "Slatewise");

    // Three cards sharing the height left, 6 apart.
    const float spacing = 6 * s;
    const float width = ImGui::GetContentRegionAvail().x;
    const float left = ImGui::GetContentRegionAvail().y;
    const float height = std::max(48 * s, std::floor((left - 2 * spacing) / 3));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, spacing));
    const bool codeCard = StartCard("schoolcode", "login", "Enter the school code", "(Provided by your school administrator)", ImVec2(width, height));
    const bool demoCard = StartCard("demo", "demonstration", "Demonstration mode", nullptr, ImVec2(width, height));
    const bool helpCard = StartCard("help", "help", "Help & Instructions", nullptr, ImVec2(width, height));
    ImGui::PopStyleVar();

    if (codeCard) {
        SetSignInScreen(kScreenSchoolCode);
    } else if (demoCard) {
        // The demonstration school the program holds from start-up, under the name "demo".
        signedInToSchool = false;
        school = demoSchool;
        userName = "demo";
        EnterMainWindow();
    } else if (helpCard) {
        help::Open(*this, "getting-started");
    }
}

void App::DrawSchoolCodeEntry()
{
    const float s = gScale;
    SignInHeader("login", "Enter the school code");

    ImGui::PushFont(BoldFont());
    ImGui::TextWrapped("Your school administrator provides the school code.");
    ImGui::PopFont();
    ImGui::Dummy(ImVec2(0, 6 * s));

    if (codeFocusRequest) {
        ImGui::SetKeyboardFocusHere();
        codeFocusRequest = false;
    }
    ImGui::SetNextItemWidth(-1.0f);
    bool confirm = ImGui::InputTextWithHint("##schoolcode", "School code", codeField, sizeof codeField, ImGuiInputTextFlags_EnterReturnsTrue);
    uimap::AddLastItem("School code");

    if (!signInError.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.85f, 0.25f, 0.20f, 1.0f));
        ImGui::TextWrapped("%s", signInError.c_str());
        ImGui::PopStyleColor();
    }

    ImGui::Dummy(ImVec2(0, 6 * s));
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 buttonSize(std::floor((ImGui::GetContentRegionAvail().x - spacing) / 2), std::floor(ImGui::GetFrameHeight() * 1.2f));
    const bool back = BigIconButton("back", "left", "Back", buttonSize, BoldFont(), s, false, true);
    ImGui::SameLine();
    confirm |= BigIconButton("ok", "ok", "Continue", buttonSize, BoldFont(), s, false, true);

    if (back) {
        SetSignInScreen(settings.school_code.empty() ? kScreenStart : kScreenTeacherLogin);
        return;
    }
    if (!confirm)
        return;

    const std::string code = TrimBlanks(codeField);
    if (code.empty()) {
        signInError = "Type the school code that your school administrator gave you.";
        codeFocusRequest = true;
        return;
    }
    // Exact comparison: a code typed in capitals and in small letters makes two entries.
    auto found = std::find(settings.school_code.begin(), settings.school_code.end(), code);
    if (found == settings.school_code.end()) {
        settings.school_code.push_back(code);
        found = settings.school_code.end() - 1;
    }
    settings.last_school_code = int(found - settings.school_code.begin());
    SaveSettings();
    std::memset(codeField, 0, sizeof codeField);
    chosenUser = -1;
    signInTeacher = -1;
    SetSignInScreen(kScreenTeacherLogin);
}

void App::DrawTeacherLogin()
{
    const float s = gScale;
    const ImGuiStyle& style = ImGui::GetStyle();
    SignInHeader("login", "Teacher login");

    // The chosen index just past the list is the demonstration school.
    const int codeCount = int(settings.school_code.size());
    settings.last_school_code = std::clamp(settings.last_school_code, 0, codeCount);
    const bool demonstration = settings.last_school_code == codeCount;
    const std::string code = demonstration ? std::string() : settings.school_code[size_t(settings.last_school_code)];

    // What the controls ask for, done once they are drawn.
    int pickedCode = -1;
    bool addCode = false;
    bool signIn = false;

    ImGui::BeginDisabled(busy);

    // Row 1: the school code and Refresh.
    const float frameHeight = ImGui::GetFrameHeight();
    SignInLabel("School:");
    const float refreshWidth = 96 * s;
    ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x - refreshWidth - style.ItemSpacing.x));
    if (ImGui::BeginCombo("##schoolcodes", demonstration ? kDemonstrationSchool : code.c_str())) {
        for (int i = 0; i < codeCount; ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable(settings.school_code[size_t(i)].c_str(), i == settings.last_school_code))
                pickedCode = i;
            uimap::AddArea("signin/" + settings.school_code[size_t(i)], ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            ImGui::PopID();
        }
        if (ImGui::Selectable(kDemonstrationSchool, demonstration))
            pickedCode = codeCount;
        uimap::AddArea(std::string("signin/") + kDemonstrationSchool, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::Separator();
        if (ImGui::Selectable("Add a school code..."))
            addCode = true;
        uimap::AddArea("signin/Add a school code...", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::EndCombo();
    }
    uimap::AddLastItem("School code");
    ImGui::SameLine();
    const bool refresh = BigIconButton("refresh", "refresh", "Refresh", ImVec2(refreshWidth, frameHeight), BoldFont(), s, false, !busy);
    ui::HoverTip("Fetch the school's users from the school server again.");
    if (refresh && demonstration)
        signInError = "The demonstration school is built in.";
    if (!demonstration && !fetchingUsers && !busy && (refresh || userListSchool != code))
        FetchUsernames();

    // The rows the list shows.
    std::vector<UserRow> rows;
    if (demonstration) {
        for (const SchoolInfo::Teacher& teacher : demoSchool.teachers)
            rows.push_back({ teacher.login, teacher.fullName, teacher.administrator });
    } else if (!fetchingUsers) {
        const std::string lowerCode = ToLower(code);
        for (const legacy::UserName& user : userList)
            rows.push_back({ user.login, user.fullName, ToLower(user.login) == lowerCode });
    }
    int& chosen = demonstration ? signInTeacher : chosenUser;
    if (chosen >= int(rows.size()) && (demonstration || !fetchingUsers))
        chosen = -1;
    if (chosen < 0 && !settings.last_user.empty())
        chosen = LastUserIndex(rows, settings.last_user);

    // Row 2: the users. The list takes what the rows below it leave, at least three rows.
    SignInLabel("Username:");
    const float lineHeight = ImGui::GetTextLineHeight();
    float below = frameHeight + style.ItemSpacing.y              // the password row
        + lineHeight + style.ItemSpacing.y                        // the status line
        + frameHeight + style.ItemSpacing.y                       // the foot row
        + style.WindowPadding.y;
    if ((offlineCopyOffered && !busy) || SignInCancellable())
        below += frameHeight + style.ItemSpacing.y;
    if (optionsShown)
        below += 87 * s;
    const float listHeight = std::max(3 * frameHeight, ImGui::GetContentRegionAvail().y - below);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, style.Colors[ImGuiCol_FrameBg]);
    ImGui::BeginChild("##users", ImVec2(ImGui::GetContentRegionAvail().x, listHeight), true);
    ImGui::PopStyleColor();
    if (!demonstration && fetchingUsers) {
        ImGui::TextUnformatted("Fetching the school's users...");
    } else if (rows.empty()) {
        ImGui::TextWrapped("%s", userListMessage.empty() ? "No users." : userListMessage.c_str());
        const bool again = ImGui::Button("Try again");
        if (again)
            FetchUsernames();
    } else {
        // A note over a list that came from this computer.
        if (!demonstration && !userListMessage.empty())
            ImGui::TextWrapped("%s", userListMessage.c_str());
        if (ImGui::BeginTable("##userlist", 2, ImGuiTableFlags_SizingStretchSame)) {
            const ImVec4 blue = ui::darkTheme ? ImVec4(150 / 255.0f, 180 / 255.0f, 1.0f, 1.0f) : ImVec4(32 / 255.0f, 48 / 255.0f, 120 / 255.0f, 1.0f);
            for (size_t i = 0; i < rows.size(); ++i) {
                const UserRow& row = rows[i];
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::PushID(int(i));
                const bool clicked = ImGui::Selectable("##row", int(i) == chosen,
                    ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick);
                uimap::AddLastItem(row.login);
                if (clicked) {
                    chosen = int(i);
                    passwordFocusRequest = true;
                    // A name is chosen now: the message asking for one no longer holds.
                    if (signInError == kChooseName)
                        signInError.clear();
                    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                        signIn = true;
                }
                ImGui::PopID();
                ImGui::SameLine(0, 0);
                ImGui::PushStyleColor(ImGuiCol_Text, row.administrator ? style.Colors[ImGuiCol_Text] : blue);
                if (row.administrator && HasIcon("admin")) {
                    const float size = lineHeight;
                    DrawIcon("admin", ImGui::GetCursorScreenPos(), size, StyleColour(ImGuiCol_Text), 1.0f);
                    ImGui::Dummy(ImVec2(size, size));
                    ImGui::SameLine();
                }
                ImGui::TextUnformatted(row.login.c_str());
                ImGui::TableSetColumnIndex(1);
                ImGui::TextUnformatted(row.fullName.c_str());
                ImGui::PopStyleColor();
            }
            ImGui::EndTable();
        }
    }
    ImGui::EndChild();

    // A newly chosen name gives the password field the focus, once no control is in use.
    if (chosen >= 0 && !busy) {
        const std::string key = (demonstration ? std::string(kDemonstrationSchool) : code) + "|" + rows[size_t(chosen)].login;
        if (key != lastChosenKey && !ImGui::IsAnyItemActive()) {
            lastChosenKey = key;
            passwordFocusRequest = true;
        }
    }

    // Row 3: the password, Show and Login.
    SignInLabel("Password:");
    const float loginWidth = 92 * s;
    ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x - frameHeight - loginWidth - 2 * style.ItemSpacing.x));
    if (passwordFocusRequest && !busy) {
        ImGui::SetKeyboardFocusHere();
        passwordFocusRequest = false;
    }
    {
        // The field's buffer is wiped after every frame, so the password is held in one place.
        char buffer[64] = {};
        std::strncpy(buffer, signInPassword.c_str(), sizeof buffer - 1);
        const ImGuiInputTextFlags passwordFlags = ImGuiInputTextFlags_EnterReturnsTrue | (passwordShown ? 0 : ImGuiInputTextFlags_Password);
        if (ui::InputText("##password", buffer, sizeof buffer, passwordFlags))
            signIn = true;
        uimap::AddLastItem("Password");
        WipeText(signInPassword);
        signInPassword = buffer;
        WipeBytes(buffer, sizeof buffer);
    }
    ImGui::SameLine();
    if (BigIconButton("reveal", "password", "", ImVec2(frameHeight, frameHeight), BoldFont(), s, passwordShown, !busy))
        passwordShown = !passwordShown;
    ui::HoverTip("Show the password");
    ImGui::SameLine();
    signIn |= BigIconButton("login", "ok", "Login", ImVec2(loginWidth, frameHeight), BoldFont(), s, false, !busy);

    ImGui::EndDisabled();

    // The status line.
    {
        bool isMessage = false;
        const double now = ImGui::GetTime();
        const std::string line = SignInStatusLine(*this, now, isMessage);
        // The dots move on without input, three times a second: a frame at each step.
        if (busy)
            WantFrameIn(SecondsToNextDots(now));
        ImVec4 colour = style.Colors[ImGuiCol_Text];
        if (isMessage)
            colour = ui::darkTheme ? ImVec4(1.0f, 0.55f, 0.5f, 1.0f) : ImVec4(0.75f, 0.1f, 0.1f, 1.0f);
        ImGui::PushFont(BoldFont());
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
        ui::CenteredText(line.c_str());
        ImGui::PopStyleColor();
        ImGui::PopFont();
    }

    // A sign-in that waits for a slow server can be given up; the copy on this computer is
    // then offered, as after a sign-in that found no server.
    if (SignInCancellable()) {
        const float width = 140 * s;
        ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), (ImGui::GetWindowWidth() - width) / 2));
        if (BigIconButton("cancelsignin", nullptr, "Cancel", ImVec2(width, frameHeight), BoldFont(), s, false, true))
            Post([this] { CancelSignIn(); });
    }

    // Working from the copy kept on this computer, after a sign-in that found no server. It
    // starts on the next frame, so that nothing changes under this window.
    if (offlineCopyOffered && !busy) {
        const std::string label = "Work offline from the copy saved " + offlineCopy.saved;
        const float width = BoldFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0, label.c_str()).x + 40 * s;
        ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), (ImGui::GetWindowWidth() - width) / 2));
        if (BigIconButton("workoffline", "paused", label.c_str(), ImVec2(width, frameHeight), BoldFont(), s, false, true))
            Post([this] { StartOffline(); });
        ui::HoverTip("Changes are kept, encrypted, on this computer and sent to the school server when it can be reached.");
    }

    // The connection options when open, and the row of buttons at the foot of the window.
    if (optionsShown)
        DrawSignInOptions();
    DrawSignInButtons();

    if (pickedCode >= 0) {
        settings.last_school_code = pickedCode;
        chosenUser = -1;
        signInTeacher = -1;
        signInError.clear();
        lastChosenKey.clear();
        SaveSettings();
    } else if (addCode) {
        SetSignInScreen(kScreenSchoolCode);
    } else if (signIn) {
        DrawChooseName();
    }
}

}
