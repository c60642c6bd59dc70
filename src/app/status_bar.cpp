// The status bar along the bottom of the main viewport: the current pupil's word count, the
// class's progress, one line of text (the latest message, or the save state) and the
// connection state, which doubles as the button that goes back online.

#include "app/status_bar.h"

#include "app/app.h"
#include "app/host.h"
#include "app/icon_font.h"
#include "app/theme.h"
#include "app/ui_helpers.h"
#include "page/open_class_layout.h"
#include "text/markup.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

namespace qm {

namespace {

// Takes the place of both "No changes waiting" and "All saved" in SaveStateText, so neither
// reassuring text shows while the set-aside changes remain.
constexpr const char* kEarlierChangesUnreadText = "Earlier changes couldn't be read: see pending.dat.unreadable";

}

// Parses every section that isn't a grid on each call and keeps no result between calls. With
// sections of 40 words, a grid and 25 words, and the third one current, it gives 25 of 65; with
// the grid current, 0 of 65.
WordCounts CountPupilWords(const App& app)
{
    WordCounts counts;
    const ClassData& data = app.openClass;
    int pupil = app.currentPupil;
    // The pupil list and the reports are checked separately, since the index must be valid in
    // both. A negative index has to stop here, because the cast to size_t below would turn it into
    // a huge one.
    if (pupil < 0 || pupil >= data.PupilCount() || pupil >= (int)data.reports.size())
        return counts;
    const auto& sections = data.reports[(size_t)pupil].sections;
    for (int i = 0; i < (int)sections.size(); ++i) {
        // Grids hold boxes and choices, not words.
        if (SectionIsGrid(data, pupil, i))
            continue;
        MarkupContext context = app.MarkupContextFor(pupil, i);
        // Words are counted from the parsed runs, not from the raw markup text.
        markup::RunList runs(context);
        runs.Parse(sections[(size_t)i].text);
        int words = markup::CountWords(runs.runs);
        counts.total += words;
        if (i == app.currentSection)
            counts.current = words;
    }
    return counts;
}

// Covers every pupil and, unlike the word count, includes grids. A class without reports gives 0
// of 0, which the progress bar must not divide by.
ClassProgress CountFinished(const ClassData& data)
{
    ClassProgress progress;
    for (const PupilReport& report : data.reports) {
        for (const Section& section : report.sections) {
            ++progress.all;
            if (section.state == kFinished)
                ++progress.finished;
        }
    }
    return progress;
}

// The order of the tests is the priority: the first that holds decides the text.
std::string SaveStateText(const App& app)
{
    if (!app.signedInToSchool)
        return "Not saved (demonstration)";
    // Nothing may look saved while earlier changes that couldn't be read wait for the teacher.
    const bool setAside = !app.pendingSetAside.empty();
    // Tested before the saving and error states, so neither of those texts can appear while
    // offline.
    if (app.offline) {
        if (!app.pendingChanges.empty() || app.HasUnsavedSections())
            return "Changes kept on this computer";
        return setAside ? kEarlierChangesUnreadText : "No changes waiting";
    }
    // Comes before the error test, so a retry in progress reads as saving even while the last
    // error is still set.
    if (app.saving)
        return "Saving...";
    if (!app.lastSaveError.empty())
        return "Not saved - will retry";
    if (app.HasUnsavedSections())
        return "Changes waiting to save";
    return setAside ? kEarlierChangesUnreadText : "All saved";
}

bool StatusMessageShown(const App& app, double now)
{
    // `now` must come from the same clock as statusTime. A message set at 10.0 shows at 13.9 and
    // is gone at 14.0.
    return !app.status.empty() && now - app.statusTime < 4.0;
}

std::string StatusLineText(const App& app, double now)
{
    if (StatusMessageShown(app, now))
        return app.status;
    if (app.registry.recording)
        return "Recording a macro (View > Scripts > Stop recording)";
    return SaveStateText(app);
}

// Each case returns as soon as it matches, so a later one may rely on the earlier ones being
// false: the address is only looked up when signed in and online.
ConnectionState ConnectionStateOf(const App& app)
{
    ConnectionState state;
    if (!app.signedInToSchool) {
        state.text = "Demonstration";
        state.tooltip = "Not connected: this is the built-in demonstration school. Sign out to sign in to your school.";
        return state;
    }
    if (app.offline) {
        // clickToConnect stays false here, so clicking again during an attempt doesn't start
        // another.
        if (app.reconnecting) {
            state.text = state.tooltip = "Connecting...";
            return state;
        }
        state.text = "Offline - click to connect";
        state.tooltip = "Working offline from the copy on this computer. Changes are kept here, encrypted. Click to connect to the school server and send them.";
        state.clickToConnect = true;
        return state;
    }
    // The host of the latest reply, or the first of the settings before any came.
    std::string address = app.client ? app.client->LastAddress() : std::string();
    if (address.empty())
        address = app.settings.school_server;
    // Saves that keep failing: "Online" beside "Not saved - will retry" would say two things.
    if (!app.lastSaveError.empty()) {
        state.text = "Server unreachable";
        state.tooltip = "Saves aren't reaching the school server at " + address + ": " + app.lastSaveError
            + " They're tried again by themselves.";
        return state;
    }
    state.text = app.openClass.past ? "Online (read-only)" : "Online";
    state.tooltip = "Signed in to " + address + " as " + app.userName
        + (app.invisible ? " (invisibly)" : "") + ".";
    return state;
}

void App::DrawStatusBar()
{
    float s = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    float line = style.FramePadding.y * 2 + ImGui::GetFontSize();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8 * s, 3 * s));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, style.Colors[ImGuiCol_MenuBarBg]);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings;
    // The height is one framed line plus the 3-unit padding above and below: a 16-pixel font with
    // a frame padding of 5 at scale 1 gives 26 + 6 = 32.
    bool open = ImGui::BeginViewportSideBar("##statusbar", ImGui::GetMainViewport(), ImGuiDir_Down, line + 6 * s, flags);
    // The window has taken its style by now. Popping before the early return keeps the style
    // stacks balanced on both paths.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    if (!open) {
        // Dear ImGui needs End even when Begin reports the window as not open.
        ImGui::End();
        return;
    }

    // The pieces, measured first so that the progress bar takes what is left.
    WordCounts words = CountPupilWords(*this);
    char wordText[48];
    std::snprintf(wordText, sizeof wordText, "%d/%d words", words.current, words.total);
    ClassProgress progress = CountFinished(openClass);
    char progressText[64];
    std::snprintf(progressText, sizeof progressText, "%d of %d sections finished", progress.finished, progress.all);
    // Read once, so that `fresh` and the text are decided for the same moment.
    double now = SteadySeconds();
    bool fresh = StatusMessageShown(*this, now);
    std::string text = StatusLineText(*this, now);
    ConnectionState connection = ConnectionStateOf(*this);

    float barWidth = ImGui::GetContentRegionAvail().x;
    float textWidth = std::min(ImGui::CalcTextSize(text.c_str()).x, barWidth / 2);
    float iconSize = 0.8f * line;
    float connectionWidth = iconSize + style.ItemSpacing.x + ImGui::CalcTextSize(connection.text.c_str()).x;
    float wordWidth = ImGui::CalcTextSize(wordText).x;
    float spacing = style.ItemSpacing.x;
    // Unless a fresh message shows, what scripts left running is shown before the message.
    float runningWidth = fresh ? 0 : DrawRunningScripts(true);
    // The 24 and 16 are the gaps used when drawing below and must change with them. At scale 1, a
    // bar of 1000 with words 70, text 200, connection 120, spacing 8 and no scripts leaves 546.
    // The minimum of 80 can push the row past the edge of a narrow window.
    float progressWidth = std::max(80 * s,
        barWidth - wordWidth - 24 * s - 16 * s - textWidth - connectionWidth - spacing * 3 - runningWidth);

    // 1. Word count.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(wordText);
    // 2-3. Progress.
    ImGui::SameLine(0, 24 * s);
    float fraction = progress.all > 0 ? (float)progress.finished / (float)progress.all : 0.0f;
    ImGui::ProgressBar(fraction, ImVec2(progressWidth, line), progressText);
    // 4. The running scripts, unless a fresh message shows.
    if (runningWidth > 0) {
        ImGui::SameLine(0, 16 * s);
        DrawRunningScripts(false);
    }
    // 5. The line of text, clipped to half the bar.
    ImGui::SameLine(0, 16 * s);
    ImVec2 textAt = ImGui::GetCursorScreenPos();
    // RenderTextClipped only draws, so this reserves the space and is the item the cursor moves on
    // from.
    ImGui::Dummy(ImVec2(textWidth, line));
    ImRect clip(textAt.x, textAt.y, textAt.x + textWidth, textAt.y + line);
    ImGui::RenderTextClipped(clip.Min, clip.Max, text.c_str(), nullptr, nullptr, ImVec2(0, 0.5f), &clip);
    // The tip gives the whole message, which may be cut off in the bar.
    if (fresh)
        ui::HoverTip(text.c_str());

    // 6. The connection, at the right edge.
    float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    ImGui::SameLine();
    // Right-aligned unless that would overlap the text: with the edge at 1000 and a width of 120
    // it starts at 880, or at 900 if the row already reaches there.
    ImGui::SetCursorScreenPos(ImVec2(std::max(ImGui::GetCursorScreenPos().x, right - connectionWidth), textAt.y));
    ImVec2 iconAt = ImGui::GetCursorScreenPos();
    iconAt.y += (line - iconSize) / 2;
    // When the picture isn't drawn, the icon font's globe takes its place.
    if (!ui::DrawIconPicture("internet", iconAt, iconSize, 1.0f)) {
        ImFont* font = ImGui::GetFont();
        ImGui::GetWindowDrawList()->AddText(font, ImGui::GetFontSize(), ImVec2(iconAt.x, textAt.y + style.FramePadding.y),
            ImGui::GetColorU32(ImGuiCol_Text), icon::kGlobe);
    }
    ImGui::Dummy(ImVec2(iconSize, line));
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(connection.text.c_str());
    // Refers to the last item, the connection text, so the icon isn't part of the clickable area.
    bool hovered = ImGui::IsItemHovered();
    ui::HoverTip(connection.tooltip.c_str());
    if (hovered && connection.clickToConnect && ImGui::IsMouseClicked(0))
        GoOnline();
    ImGui::End();
}

}
