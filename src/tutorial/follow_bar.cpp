// Follow along's visible side: the box at the bottom of the window with the step's title,
// instruction, message and hint; the pulsing outlines around the controls the step teaches;
// the small window of buttons (Done, Hint, Show me, Skip, Stop); Help > Tutorials > Follow
// along; and the commands tutorial.follow and tutorial.follow_stop. UI thread only.

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "commands/param_builders.h"
#include "commands/registry.h"
#include "foundation/files.h"
#include "platform/sound.h"
#include "tutorial/follow_along.h"
#include "tutorial/uimap.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace qm {

// Measures all texts first, because the box's size decides its place, and then draws. Outlines and
// box go on the foreground list, above the windows; only the buttons are a real ImGui window.
// While "Show me" plays nothing is drawn, and after the last step the box shows the finishing text
// without buttons.
void App::DrawFollowBar()
{
    if (!followAlong || follow.showing)
        return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float s = host ? host->DpiScale() : 1.0f;
    const float f = ImGui::GetFontSize();
    const double t = ImGui::GetTime();
    ImFont* font = ImGui::GetFont();
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const std::uint64_t count = follow.plan.steps.size();
    const bool remain = follow.step < count;
    // A done step still remains for its waiting time: the header stays, the message replaces the
    // instruction, the outlines go and the buttons turn grey.
    const bool open = follow.doneAt < 0;
    const TutorialStep* step = remain ? &follow.plan.steps[follow.step] : nullptr;

    // 1. The outlines, pulsing between alpha 25 and 255.
    std::vector<ImRect> outlined;
    if (step && open) {
        // The sine runs from -1 to 1, so the factor runs from 0.10 to 1.00. One pulse takes 2 pi /
        // 4, about 1.6 seconds.
        const int alpha = int((0.45 * std::sin(4 * t) + 0.55) * 255);
        for (const std::string& item : step->teach)
            if (const std::optional<uimap::Control> control = uimap::Find(item)) {
                const ImVec2 min(control->min.x - 4 * s, control->min.y - 4 * s);
                const ImVec2 max(control->max.x + 4 * s, control->max.y + 4 * s);
                draw->AddRect(min, max, IM_COL32(255, 200, 40, alpha), 6 * s, 0, 3 * s);
                // A window outline surrounds the box wherever it goes; a control can be kept clear.
                if (item.rfind("window:", 0) != 0)
                    outlined.emplace_back(min, max);
            }
    }

    // 2. The texts.
    std::string header;
    // `follow.step` counts from 0, the person from 1.
    if (step)
        header = "Step " + std::to_string(follow.step + 1) + " of " + std::to_string(count) + ": " + step->title;
    std::string mainText;
    ImU32 mainColour = IM_COL32(255, 255, 255, 255);
    if (step && open) {
        mainText = FollowStepText(*step);
    } else {
        mainText = follow.message;
        // Green marks a message about a step; the finishing text, which has no step, stays white.
        if (step)
            mainColour = IM_COL32(120, 230, 140, 255);
    }
    std::string hintLine;
    if (step && open && follow.hintShown)
        hintLine = "Hint: " + FollowHintText(*step);
    // An open step has a message only after "Show me" has handed it back ("Now you try."). It then
    // shares the line with the hint, as "Now you try.  Hint: ...".
    if (step && open && !follow.message.empty())
        hintLine = follow.message + (hintLine.empty() ? "" : "  " + hintLine);

    // 3. Sizes.
    const float p = 14 * s;
    // The widest a wrapped line may be, without the padding. At scale 1, a window 1920 wide gives
    // 900 - 28 = 872, and one 1000 wide gives 700 - 28 = 672.
    const float w = std::min(900 * s, 0.7f * viewport->Size.x) - 2 * p;
    const float big = 1.25f * f;
    const ImVec2 mainSize = font->CalcTextSizeA(big, FLT_MAX, w, mainText.c_str());
    const ImVec2 hintSize = hintLine.empty() ? ImVec2(0, 0) : font->CalcTextSizeA(f, FLT_MAX, w, hintLine.c_str());
    // Measured without wrapping, because the header is drawn on one line; a long title makes the
    // box wider than `w` would.
    const float headerWidth = header.empty() ? 0 : std::ceil(font->CalcTextSizeA(f, FLT_MAX, 0, header.c_str()).x);
    const float headerRow = header.empty() ? 0 : 6 * s + f;

    // 4. The box, centred above the bottom edge.
    const float boxWidth = 2 * p + std::max({ mainSize.x, hintSize.x, headerWidth });
    // At scale 1 with a font of 16, a header and one line of main text make 28 + 22 + 20 = 70; a
    // hint of one line adds 8 + 16, giving 94.
    const float boxHeight = 2 * p + headerRow + mainSize.y + (hintLine.empty() ? 0 : 8 * s + hintSize.y);
    const float x = viewport->Pos.x + (viewport->Size.x - boxWidth) / 2;
    float y = viewport->Pos.y + viewport->Size.y - boxHeight - 64 * s;
    // The box never hides a control the step outlines: when it would at the bottom, it goes as
    // far from the top, if it covers fewer there.
    const auto covered = [&](float top) {
        const ImRect box(ImVec2(x, top), ImVec2(x + boxWidth, top + boxHeight));
        // Counts covered outlines and hides the outer `count`, which is the number of steps.
        int count = 0;
        for (const ImRect& rect : outlined)
            count += box.Overlaps(rect);
        return count;
    };
    if (const int below = covered(y); below > 0) {
        const float top = viewport->Pos.y + 64 * s;
        // On a tie the box stays at the bottom: with two outlines covered there, the top must
        // cover one or none.
        if (covered(top) < below)
            y = top;
    }
    draw->AddRectFilled(ImVec2(x, y), ImVec2(x + boxWidth, y + boxHeight), IM_COL32(24, 28, 36, 235), 10 * s);
    // Stored after the choice between bottom and top, so it holds the place where the box is
    // really drawn.
    follow.box[0] = x;
    follow.box[1] = y;
    follow.box[2] = x + boxWidth;
    follow.box[3] = y + boxHeight;

    // 5. Its texts.
    if (!header.empty())
        draw->AddText(font, f, ImVec2(x + p, y + 0.7f * p), IM_COL32(255, 200, 40, 255), header.c_str());
    // The offsets of the main text and the hint repeat the rows and gaps summed in `boxHeight`.
    // Change them together, or the text runs out of the box.
    draw->AddText(font, big, ImVec2(x + p, y + p + headerRow), mainColour, mainText.c_str(), nullptr, w);
    if (!hintLine.empty())
        draw->AddText(font, f, ImVec2(x + p, y + p + headerRow + mainSize.y + 8 * s), IM_COL32(255, 225, 140, 255),
            hintLine.c_str(), nullptr, w);

    // 6. The buttons, in the bottom-right corner.
    if (!step)
        return;
    // The pivot (1, 1) puts the window's bottom-right corner at this point, so as the window fits
    // itself to its buttons it grows up and to the left and stays on screen.
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x - 8 * s, viewport->Pos.y + viewport->Size.y - 4 * s),
        ImGuiCond_Always, ImVec2(1, 1));
    ImGui::SetNextWindowBgAlpha(0.95f);
    // NoFocusOnAppearing matters here: the bar must not take the keyboard from the control the
    // person is working with when it appears.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove
        | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings
        | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_AlwaysAutoResize;
    // StepFollowAlong finds this window by the same name (kBarWindow) to keep clicks on it out of
    // `followDone`.
    if (ImGui::Begin("Follow along###followbar", nullptr, flags)) {
        const double now = ImGui::GetTime();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(follow.plan.title.c_str());
        // Grey while a done step waits for the next, so it can't be skipped or shown once more.
        // Stop stands after the matching EndDisabled and works throughout.
        ImGui::BeginDisabled(!open);
        // Done is offered only where nothing can find the step done by itself. With a check or
        // expectations, StepFollowAlong decides.
        if (step->check.command.empty() && step->expect.empty()) {
            ImGui::SameLine();
            if (ImGui::Button("Done")) {
                follow.message = "Well done.";
                // Only the time is noted; StepFollowAlong opens the next step after its delay.
                // Skip does the same with another message.
                follow.doneAt = now;
                platform::StopSound();
            }
            ui::HoverTip("Click when you've done this step.");
        }
        ImGui::SameLine();
        if (ImGui::Button("Hint"))
            follow.hintShown = true;
        ImGui::SameLine();
        // Nested in the outer disabling: the button needs both an open step and a recorded chapter
        // for it.
        ImGui::BeginDisabled(!FollowCanShow());
        const bool show = ImGui::Button("Show me");
        ImGui::EndDisabled();
        ui::HoverTip("The program does this step for you, then you carry on.");
        ImGui::SameLine();
        if (ImGui::Button("Skip")) {
            follow.message = "Skipped.";
            follow.doneAt = now;
            platform::StopSound();
        }
        ImGui::EndDisabled();
        ImGui::SameLine();
        const bool stop = ImGui::Button("Stop");
        ImGui::End();
        // After the window ends: both start or end what the window shows.
        if (show)
            ShowFollowStep();
        if (stop)
            StopFollowAlong("Follow along stopped.");
        return;
    }
    // ImGui wants End after each Begin, also when Begin returns false.
    ImGui::End();
}

void App::DrawFollowAlongMenu()
{
    const bool enabled = !FollowAlongBusy() && !followAlong;
    // BeginMenu returns false for a closed menu as well as for a disabled one, so the tip belongs
    // to both.
    if (!ImGui::BeginMenu("Follow along", enabled)) {
        ui::HoverTip(signedInToSchool
                ? "Do a tutorial's steps yourself, in a window of its own in the demonstration school (your work here "
                  "stays as it is)."
                : "Do a tutorial's steps yourself, with the program watching, hints and \"Show me\".");
        return;
    }
    // The list is made again in each frame the menu is open, so a plan file added to the folder
    // appears without a restart.
    for (const FollowPlanEntry& entry : ListFollowPlans()) {
        // Built-in plans and files may share a label; each item keeps its own id.
        const std::string label = entry.label + "##follow:" + (entry.path.empty() ? entry.builtinId : entry.path);
        if (!ui::MenuItemWithIcon(nullptr, label.c_str()))
            continue;
        // StartFollowAlong refuses while signed in to a school, so the plan goes to a window of
        // its own. It is passed by id or path, and that window's command reads it again.
        if (signedInToSchool) {
            if (entry.path.empty())
                (void)OpenTutorialWindow("tutorial.follow", { { "name", entry.builtinId } });
            else
                (void)OpenTutorialWindow("tutorial.follow", { { "file", entry.path } });
        } else if (std::string error; !StartFollowAlong(entry.text, entry.folder, error)) {
            ShowStatus(error);
        }
    }
    ImGui::EndMenu();
}

void App::RegisterFollowCommands()
{
    // This local hides the App's `follow` state within the function.
    cmd::Command follow;
    follow.name = "tutorial.follow";
    follow.title = "Follow a tutorial along";
    follow.help = "Shows a tutorial plan's steps for you to do yourself, checking each one, in the demonstration school.";
    follow.params = {
        cmd::Param("name", "A built-in plan's id (tour)."),
        cmd::Param("file", "A .tutorial file instead."),
    };
    // The command can be called at any time; a refusal, such as being signed in to a school, comes
    // from the handler with its reason.
    follow.available = cmd::AlwaysAvailable;
    follow.opensWindow = true;
    follow.handler = [this](const cmd::Args& args) { return RunTutorialFollow(args); };
    registry.Add(std::move(follow));

    cmd::Command stop;
    stop.name = "tutorial.follow_stop";
    stop.title = "Stop following the tutorial";
    stop.help = "Ends Follow along.";
    stop.available = cmd::AlwaysAvailable;
    stop.handler = [this](const cmd::Args& args) { return RunTutorialFollowStop(args); };
    registry.Add(std::move(stop));
}

bool PlanNamedBySettings(const cmd::Args& args, std::string& text, std::filesystem::path& folder, std::string& error)
{
    folder.clear();
    if (args.Given("file")) {
        // Given, even empty, the file is what is asked for: the name doesn't stand in for it.
        const std::filesystem::path path = std::filesystem::u8path(args.Get("file"));
        std::error_code ec;
        // The form with `ec` answers false for a missing file instead of throwing, so each failure
        // ends in the same message.
        if (args.Get("file").empty() || !std::filesystem::is_regular_file(path, ec) || !ReadFile(path, text)) {
            error = "That file couldn't be read.";
            return false;
        }
        folder = path.parent_path();
        return true;
    }
    std::string name = args.Get("name");
    const std::vector<BuiltinTutorialPlan>& plans = BuiltinTutorialPlans();
    // With no built-in plans the name stays empty, the search finds nothing and the error below is
    // given.
    if (name.empty() && !plans.empty())
        name = plans.front().id;
    const auto found = std::find_if(
        plans.begin(), plans.end(), [&](const BuiltinTutorialPlan& plan) { return plan.id == name || plan.title == name; });
    if (found == plans.end()) {
        error = "There's no built-in tutorial plan called \"" + name + "\".";
        return false;
    }
    text = found->text;
    return true;
}

// Finding the plan and starting it can each fail, and their own error texts become the command's
// answer. Unlike the menu, which is grey while follow along runs, this replaces a running one.
cmd::Result App::RunTutorialFollow(const cmd::Args& args)
{
    std::string text;
    std::filesystem::path folder;
    if (std::string error; !PlanNamedBySettings(args, text, folder, error))
        return { false, error };
    if (std::string error; !StartFollowAlong(text, folder, error))
        return { false, error };
    return { true, "" };
}

cmd::Result App::RunTutorialFollowStop(const cmd::Args&)
{
    // StopFollowAlong would silently do nothing here; the command's caller is told instead.
    if (!followAlong)
        return { false, "Nothing is being followed." };
    StopFollowAlong("Follow along stopped.");
    return { true, "" };
}

}
