// The AI access window: what AIs may do, names, the port and token, what an AI program needs
// to connect, and the log of what AIs have done.

#include "app/app.h"

#include "app/host.h"
#include "app/ui_helpers.h"
#include "foundation/files.h"
#include "mcp/claude_settings.h"
#include "mcp/token.h"
#include "platform/folders.h"
#include "platform/local_http_server.h"
#include "writing/banner.h"

#include <imgui.h>

#include <algorithm>
#include <ctime>

namespace qm {

namespace {

constexpr size_t kMostLogLines = 500;
// The same text whatever the token's length, so the display doesn't give the length away.
constexpr const char* kBullets = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";
const ImVec4 kRed(0.90f, 0.25f, 0.20f, 1.0f);
const ImVec4 kOrange(0.85f, 0.45f, 0.10f, 1.0f);

// One access level as the window offers it: the radio button's label and the grey text beside it.
struct LevelChoice {
    const char* label;
    const char* description;
};
// A row's index is the value kept in settings.mcp_access, so the order matters, and a new level
// also means changing the clamp and the loop in DrawAiAccessWindow.
constexpr LevelChoice kLevels[] = {
    { "Off", "Nothing: the program isn't listening." },
    { "Read", "Ask questions and look at the pages. Nothing can be changed." },
    { "Edit", "Also write and change reports, mark sections finished, set assessments." },
    { "Files", "Also play macros, run scripts and reload plugins." },
};

// `text` with every occurrence of the token shown as the bullets.
std::string HideToken(std::string text, const std::string& token)
{
    // An empty token would be found at every position, and as each replacement makes the text
    // longer the loop would never end.
    if (token.empty())
        return text;
    // The search goes on after the bullets just put in. Their length is counted in bytes, as
    // string positions are.
    for (size_t at = 0; (at = text.find(token, at)) != std::string::npos; at += std::char_traits<char>::length(kBullets))
        text.replace(at, token.size(), kBullets);
    return text;
}

// A heading: a little space above it, in bold.
void Heading(ImFont* bold, const char* text)
{
    ImGui::Spacing();
    // Falls back to the current font when there is no bold one, so that the PopFont below has a
    // push to match.
    ImGui::PushFont(bold ? bold : ImGui::GetFont());
    ImGui::TextUnformatted(text);
    ImGui::PopFont();
}

}

void App::AddMcpLogEntry(const mcp::LogEntry& entry)
{
    // Stays empty when the local time can't be had; the entry is still logged, without a time.
    char stamp[16] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    mcpLog.push_back({ stamp, entry });
    // New lines go in at the back and the oldest leave from the front, so the log holds the latest
    // 500 at most.
    while (mcpLog.size() > kMostLogLines)
        mcpLog.pop_front();
}

// Draws a read-only field with a Copy button. `shown` is what the field displays and `text` is
// what goes to the clipboard, so a line with its token hidden still copies the real one.
void App::DrawCopyLine(const char* label, const std::string& text, const std::string& shown, const char* id)
{
    ImGui::TextUnformatted(label);
    // Both the field and the button have fixed labels, so without an ID of its own a second copy
    // line in the same window would clash with the first.
    ImGui::PushID(id);
    const float copyWidth = ui::ButtonWidthAtLeast("Copy", 0);
    // The field takes what the button and the gap leave of the row, but no less than 50 pixels.
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - copyWidth - ImGui::GetStyle().ItemSpacing.x, 50.0f));
    // InputText wants a buffer it may write to, so it gets a copy; the size counts the terminating
    // zero as well.
    std::string field = shown;
    ImGui::InputText("##line", field.data(), field.size() + 1, ImGuiInputTextFlags_ReadOnly);
    ImGui::SameLine();
    if (ImGui::Button("Copy")) {
        ImGui::SetClipboardText(text.c_str());
        ShowStatus("Copied.");
    }
    ImGui::PopID();
}

// Draws the window afresh each frame from the settings and the log. Level, port and token follow
// one path: the setting is changed, then saved, then ApplyMcp is called. The port being typed, the
// Show tick and the last message are members, as they must last from one frame to the next.
void App::DrawAiAccessWindow()
{
    if (!aiAccessOpen)
        return;
    const float s = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    // A guest's choices change the settings in memory but aren't saved from here.
    auto save = [this] {
        if (!startOptions.guest)
            SaveSettings();
    };

    // 1. Centred and sized afresh each time it opens.
    const float closeWidth = 110 * s;
    const float clearWidth = ui::ButtonWidthAtLeast("Clear the log", 80 * s);
    const float buttonsWidth = clearWidth + style.ItemSpacing.x + closeWidth + 2 * style.WindowPadding.x;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Done once while the flag stays set; placing the window in each frame would undo the user's
    // own moving and sizing.
    if (!aiAccessPlaced) {
        aiAccessPlaced = true;
        ImGui::SetNextWindowPos(
            ImVec2(viewport->WorkPos.x + viewport->WorkSize.x / 2, viewport->WorkPos.y + viewport->WorkSize.y / 2),
            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        // The scaled 820 by 680, or less on a small screen: with a work area 800 wide the window
        // is 760.
        ImGui::SetNextWindowSize(
            ImVec2(std::min(viewport->WorkSize.x * 0.95f, 820 * s), std::min(viewport->WorkSize.y * 0.92f, 680 * s)),
            ImGuiCond_Always);
    }
    // Wide enough for both bottom buttons, whose widths grow with the font and the scale.
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::max(520 * s, buttonsWidth), 420 * s), ImVec2(FLT_MAX, FLT_MAX));
    // The part after ### alone is the window's ID, so the title can be reworded without ImGui
    // taking it for another window. The cross in the title bar clears aiAccessOpen.
    const bool shown = ImGui::Begin("AI access###aiaccess", &aiAccessOpen,
        ImGuiWindowFlags_NoCollapse);
    // ImGui wants End after each Begin, even when Begin says there is nothing to draw.
    if (!shown || !aiAccessOpen) {
        ImGui::End();
        return;
    }
    DrawBanner("ai", "AI access");

    // 2. One scrolling region above one or two rows of buttons.
    const bool oneRow = ImGui::GetContentRegionAvail().x >= clearWidth + style.ItemSpacing.x + closeWidth;
    // The buttons' height is taken off first, so they stay below the scrolling region and in view
    // however long its contents are.
    const float buttonRows = oneRow ? 1.0f : 2.0f;
    const float regionHeight = std::max(
        ImGui::GetContentRegionAvail().y - buttonRows * ImGui::GetFrameHeightWithSpacing(), ImGui::GetFrameHeight());
    ImGui::BeginChild("##aiaccessregion", ImVec2(0, regionHeight), false);

    // 3.
    ImGui::TextWrapped("AI programs on this computer (Claude Desktop, Claude Code and others that speak MCP) can use "
                       "Slatewise: read the reports, write and change text, and look at the pages. Everything they "
                       "change shows at once and can be undone.");

    // 4.
    Heading(uiFonts.bold, "What AIs may do");
    // The settings may hold a number outside the four levels, and `chosen` is compared with
    // indexes of kLevels. A 7 shows as Files, and the setting itself stays as it is until another
    // level is picked.
    const int chosen = std::clamp(settings.mcp_access, 0, 3);
    for (int level = 0; level < 4; ++level) {
        ImGui::PushID(level);
        // A click on the level already chosen does nothing, so it causes no needless save or
        // ApplyMcp.
        if (ImGui::RadioButton(kLevels[level].label, chosen == level) && chosen != level) {
            settings.mcp_access = level;
            save();
            ApplyMcp();
        }
        ImGui::SameLine(110 * s);
        ImGui::TextDisabled("%s", kLevels[level].description);
        ImGui::PopID();
    }

    // 5.
    if (ImGui::Checkbox("Show pupils' real names to AIs", &settings.mcp_show_names))
        save();
    ui::HoverTip("Off (recommended): AIs see \"Pupil 3\" instead of names, in text and on the page, and the portrait "
                 "is left off.\nNames they write back as \"Pupil 3\" become the pupil's name again.");
    // One of three things fills this place. The warning about names goes first, as the one about
    // scripts means nothing when names are shown anyway.
    if (settings.mcp_show_names) {
        ImGui::PushStyleColor(ImGuiCol_Text, kOrange);
        ImGui::TextWrapped("Pupils' names and portraits will be sent to the AI company. Check your school's data "
                           "protection policy allows it.");
        ImGui::PopStyleColor();
    } else if (chosen == mcp::kAccessFiles) {
        // At Files an AI can run a script that writes names in a form the filter doesn't know
        // and read them back: hiding them is no guarantee there.
        ImGui::PushStyleColor(ImGuiCol_Text, kOrange);
        ImGui::TextWrapped("With Files, an AI can run scripts, which can get round the hiding of names.");
        ImGui::PopStyleColor();
    } else {
        // The line keeps its place, so nothing below moves when another level is chosen.
        ImGui::Dummy(ImVec2(1, ImGui::GetTextLineHeight()));
    }

    // 6.
    Heading(uiFonts.bold, "Connection");
    // Built from the port in the settings, not from the number being typed below, so it changes
    // when "Use this port" is pressed.
    const std::string address = "http://127.0.0.1:" + std::to_string(settings.mcp_port) + "/mcp";
    if (settings.mcp_access <= 0) {
        ImGui::TextDisabled("Off.");
    } else if (mcpHttp && mcpHttp->running) {
        ImGui::Text("Listening on %s (this computer only).", address.c_str());
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, kRed);
        // Passed as an argument rather than as the format, so a percent sign in the error is shown
        // as it is.
        ImGui::TextWrapped("Not listening: %s", mcpStartError.c_str());
        ImGui::PopStyleColor();
    }

    // 7.
    if (aiAccessPort == 0)
        aiAccessPort = settings.mcp_port;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Port");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90 * s);
    ImGui::InputInt("##port", &aiAccessPort, 0, 0);
    // Ports below 1024 are reserved on many systems, and 65535 is the highest there is. The result
    // is never 0, so the number isn't fetched from the settings again in the next frame.
    aiAccessPort = std::clamp(aiAccessPort, 1024, 65535);
    ImGui::SameLine();
    // The typed number has no effect until the button is pressed, and there is nothing to press
    // for while it equals the port in use.
    ImGui::BeginDisabled(aiAccessPort == settings.mcp_port);
    if (ImGui::Button("Use this port")) {
        settings.mcp_port = aiAccessPort;
        save();
        ApplyMcp();
    }
    ImGui::EndDisabled();

    // 8.
    const std::string& token = settings.mcp_token;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Token");
    ImGui::SameLine();
    // With no token yet the text says when one is made, whether or not Show is ticked.
    const char* tokenText = token.empty() ? "(made when AI access is turned on)" : aiAccessShowToken ? token.c_str() : kBullets;
    // "Show" stays where it is whether the token or the bullets are shown, so a second click
    // finds it.
    const float tokenX = ImGui::GetCursorPosX();
    const float tokenWidth = std::max({ ImGui::CalcTextSize(token.c_str()).x, ImGui::CalcTextSize(kBullets).x,
        ImGui::CalcTextSize("(made when AI access is turned on)").x });
    // Drawn before the "New token" button, which can replace the string that tokenText may point
    // into.
    ImGui::TextUnformatted(tokenText);
    ImGui::SameLine(tokenX + tokenWidth + style.ItemSpacing.x);
    ImGui::Checkbox("Show", &aiAccessShowToken);
    ImGui::SameLine();
    if (ImGui::Button("New token")) {
        // `token` is a reference to this setting, so the header and the command built below hold
        // the new token in the same frame.
        settings.mcp_token = mcp::NewToken();
        save();
        ApplyMcp();
        aiAccessMessage = "A new token: AI programs set up with the old one must be set up again (Claude Desktop "
                          "through the bridge needn't).";
    }
    ui::HoverTip("AI programs must send this token. A new one shuts out everything set up with the old one.");

    // 9.
    Heading(uiFonts.bold, "Connecting");
    const std::string header = "Authorization: Bearer " + token;
    // The header contains spaces, so it is put in quotes to reach the command as one argument.
    const std::string claudeCode
        = "claude mcp add --transport http slatewise " + address + " --header \"" + header + "\"";
    const std::string other = address + "   " + header;
    // Without a token there is nothing to hide, and the lines are shown as they are.
    const bool hide = !aiAccessShowToken && !token.empty();

    // 10.
    ImGui::BeginDisabled(settings.mcp_access <= 0);
    // At Off the button and both copy lines are greyed out, as there is no listener to connect to
    // and perhaps no token yet.
    if (ImGui::Button("Add to Claude Desktop"))
        AddToClaudeDesktop();
    ui::HoverTip("Adds this program to Claude Desktop's settings (keeping everything else, with a copy of the old file "
                 "beside it).\nClaude Desktop starts the program's bridge itself, which finds the program (or starts "
                 "it).");
    ImGui::SameLine();
    ImGui::TextDisabled("then quit Claude Desktop and start it again.");
    DrawCopyLine("Claude Code (in a terminal):", claudeCode, hide ? HideToken(claudeCode, token) : claudeCode, "cc");
    DrawCopyLine("Other MCP programs: the address, and this header:", other, hide ? HideToken(other, token) : other,
        "other");
    ImGui::EndDisabled();

    // 11.
    if (!aiAccessMessage.empty())
        ImGui::TextWrapped("%s", aiAccessMessage.c_str());

    // 12.
    Heading(uiFonts.bold, "What AIs have done");
    if (mcpLog.empty()) {
        ImGui::TextDisabled("Nothing yet.");
    } else {
        // The table takes the rest of the region but at least 120 scaled pixels; in a low window
        // the region scrolls to reach it.
        const float tableHeight = std::max(ImGui::GetContentRegionAvail().y, 120 * s);
        if (ImGui::BeginTable("##log", 4,
                ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV
                    | ImGuiTableFlags_ScrollY,
                ImVec2(0, tableHeight))) {
            // Keeps the heading row in sight while the log scrolls.
            ImGui::TableSetupScrollFreeze(0, 1);
            ImGui::TableSetupColumn("Time", ImGuiTableColumnFlags_WidthFixed, 70 * s);
            ImGui::TableSetupColumn("Program", ImGuiTableColumnFlags_WidthFixed, 120 * s);
            ImGui::TableSetupColumn("Call", ImGuiTableColumnFlags_WidthFixed, 160 * s);
            ImGui::TableSetupColumn("Result", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableHeadersRow();
            ImGuiListClipper clipper;
            // The clipper gives the range of rows in view, so a full log costs no more to draw
            // than a short one.
            clipper.Begin(int(mcpLog.size()));
            while (clipper.Step()) {
                for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                    // Newest first: with 500 lines, row 0 reads index 499 and row 499 reads index
                    // 0.
                    const mcp::LogLine& line = mcpLog[mcpLog.size() - 1 - size_t(row)];
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    ImGui::TextUnformatted(line.time.c_str());
                    ImGui::TableNextColumn();
                    ImGui::TextUnformatted(line.entry.program.empty() ? "-" : line.entry.program.c_str());
                    ImGui::TableNextColumn();
                    ImGui::TextUnformatted(line.entry.call.c_str());
                    ImGui::TableNextColumn();
                    // The push and the pop below test the same flag, so the colour stack stays
                    // balanced.
                    if (!line.entry.ok)
                        ImGui::PushStyleColor(ImGuiCol_Text, kRed);
                    ImGui::TextUnformatted(line.entry.result.c_str());
                    if (!line.entry.ok)
                        ImGui::PopStyleColor();
                }
            }
            // Called only when BeginTable returned true, as ImGui requires.
            ImGui::EndTable();
        }
    }
    // Unlike EndTable, this is due whatever BeginChild returned.
    ImGui::EndChild();

    // 13.
    ImGui::BeginDisabled(mcpLog.empty());
    // Comes after the table, so the rows of this frame have been drawn by the time the log is
    // emptied.
    if (ImGui::Button("Clear the log", ImVec2(clearWidth, 0)))
        mcpLog.clear();
    ImGui::EndDisabled();
    // Close is set against the right edge, beside the other button when both fit and on a row of
    // its own when they don't.
    if (oneRow)
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - closeWidth);
    else
        ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - closeWidth);
    // The window is finished as usual in this frame; the test at the top leaves it out from the
    // next.
    if (ImGui::Button("Close", ImVec2(closeWidth, 0)))
        aiAccessOpen = false;
    ImGui::End();
}

// Adds this program to each Claude Desktop settings file found. The files are handled one by one:
// a failure adds its sentence to the message and goes on to the next, so one bad file doesn't stop
// the others.
void App::AddToClaudeDesktop()
{
    // 1.
    std::vector<std::string> arguments { "--mcp" };
    for (std::string& argument : startOptions.ChildArguments())
        arguments.push_back(std::move(argument));
    // Claude Desktop starts the bridge itself, so the entry has to name this program's own
    // executable.
    const std::string command = platform::ExecutablePath().string();
    // A claudeConfigRoot that is set takes the place of the usual settings folder.
    const std::filesystem::path root
        = claudeConfigRoot.empty() ? platform::KnownFolder(platform::KnownFolderId::Settings) : claudeConfigRoot;

    // 2.
    std::string message;
    for (const std::filesystem::path& path : mcp::FindClaudeSettingsFiles(root)) {
        const std::string shownPath = path.string();
        std::error_code ec;
        // An error while looking counts as no file; `text` then stays empty and the edit starts
        // from nothing.
        const bool exists = std::filesystem::exists(path, ec) && !ec;
        std::string text;
        // A file that is there but can't be read is skipped; taking it for empty would mean
        // writing over what it holds.
        if (exists && !ReadFile(path, text)) {
            message += "Couldn't read " + shownPath + ". ";
            continue;
        }
        mcp::SettingsEdit edit = mcp::AddToClaudeSettings(text, "slatewise", command, arguments);
        // An edit that failed writes nothing, so the file stays as it was and the message names
        // it.
        if (!edit.ok) {
            message += edit.message + " (" + shownPath + ") ";
            continue;
        }
        // A file that already has the right entry isn't written again, but its message is still
        // reported.
        if (edit.changed && !mcp::WriteClaudeSettingsFile(path, exists, edit.text)) {
            message += "Couldn't write " + shownPath + ". ";
            continue;
        }
        message += edit.message + " ";
    }

    // 3.
    aiAccessMessage = message + "Quit Claude Desktop completely (from its icon by the clock) and start it again to use it.";
}

}
