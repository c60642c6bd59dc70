// The Watch an AI present a tutorial window and its two commands. window.watch_tutorial opens
// the window; tutorial.watch starts a presentation straight away (the palette, scripts, an
// unattended start). Both end in App::StartAiPresenter, whose message is already a sentence
// for the teacher. The window lists the plans and the usable AI accounts afresh every frame,
// so a plan file added or removed meanwhile shows at once. UI thread only.

#include "tutorial/watch_window.h"

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "commands/param_builders.h"
#include "commands/registry.h"
#include "foundation/files.h"
#include "tutorial/follow_along.h"
#include "tutorial/presenter_tools.h"
#include "tutorial/tutorial_plan.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qm {

// Works out the sum over the steps in closed form. Each step makes five requests, and each request
// sends the system prompt again together with the conversation so far, so input tokens grow with
// the square of the step count while output grows in proportion to it. The prompt's tokens are its
// bytes divided by four, rounded up: 4001 bytes count as 1001.
ai::Usage EstimatePresentationUsage(std::size_t systemPromptBytes, std::size_t steps)
{
    // Per step i (from 0): five requests of the system prompt and the conversation so far.
    const std::int64_t prompt = std::int64_t((systemPromptBytes + 3) / 4);
    // Signed 64-bit, like the prompt, so the products below are worked out at that width and no
    // steps give 0 - 1 = -1 rather than a wrapped value; both totals are then 0.
    const std::int64_t n = std::int64_t(steps);
    ai::Usage usage;
    // Step i carries i x 2750 tokens of earlier conversation, and 0 + 1 + ... + (n - 1) is n(n -
    // 1) / 2, always a whole number. A 4000-byte prompt (1000 tokens) and 3 steps give 5 x (3 x
    // 4020 + 2750 x 3) = 101550 in, and 2250 out.
    usage.tokensIn = 5 * (n * (prompt + 3020) + 2750 * (n * (n - 1) / 2));
    usage.tokensOut = 750 * n;
    return usage;
}

ai::Usage EstimatePresentationUsage(const TutorialPlan& plan)
{
    // The prompt is built in full just to measure its length, so the estimate follows the plan's
    // own text.
    return EstimatePresentationUsage(PresenterSystemPrompt(plan, "Slatewise", kPresenterWindowLayout).size(), plan.steps.size());
}

std::string WatchEstimateText(const TutorialPlan& plan, const ai::Account& account)
{
    return std::to_string(plan.steps.size()) + " steps. Roughly " + ai::UsageText(account, EstimatePresentationUsage(plan))
        + " with " + account.name + "; it uses your own account.";
}

void App::RegisterWatchCommands()
{
    cmd::Command window;
    window.name = "window.watch_tutorial";
    window.title = "Watch an AI present a tutorial...";
    window.help = "Opens Watch an AI present one (in the demonstration school).";
    window.available = cmd::AlwaysAvailable;
    window.opensWindow = true;
    // The handler keeps `this`, so the App must outlive the registered command. The command is
    // always available, so a signed-in user gets the reason as a message here.
    window.handler = [this](const cmd::Args&) -> cmd::Result {
        if (signedInToSchool)
            return { false, "AI tutorials are presented in the demonstration school." };
        OpenWatchTutorialWindow();
        return { true, "" };
    };
    registry.Add(std::move(window));

    cmd::Command watch;
    watch.name = "tutorial.watch";
    watch.title = "Watch an AI present a tutorial";
    watch.help = "An AI presents a tutorial plan by working the program (with your AI account), in the demonstration "
                 "school. What it does is saved as a run.";
    watch.params = {
        cmd::Param("name", "A built-in plan's id (tour)."),
        cmd::Param("file", "A .tutorial file instead."),
        cmd::Param("account", "The AI account to use (empty: the default)."),
    };
    watch.available = cmd::AlwaysAvailable;
    watch.opensWindow = true;
    watch.handler = [this](const cmd::Args& args) { return RunWatchTutorial(args); };
    registry.Add(std::move(watch));
}

// Settles the plan first, then the account, then starts; the first failure ends the command with
// its message passed on unchanged.
cmd::Result App::RunWatchTutorial(const cmd::Args& args)
{
    std::string text;
    std::filesystem::path folder;
    if (std::string error; !PlanNamedBySettings(args, text, folder, error))
        return { false, error };

    std::string account = args.Get("account");
    // The account named in the command wins, then the assistant's current one, then the first
    // usable one. With none of these the name stays empty and StartAiPresenter is still called
    // with it.
    if (account.empty())
        account = assistant.account;
    if (account.empty()) {
        if (const std::vector<ai::Account> usable = UsableAiAccounts(); !usable.empty())
            account = usable.front().name;
    }
    if (std::string error; !StartAiPresenter(text, folder, account, error))
        return { false, error };
    return { true, "" };
}

void App::OpenWatchTutorialWindow()
{
    // Asking again while the window is open leaves it where the user has moved it.
    if (!watchWindow.open)
        watchWindow.placing = -1; // centred again as it opens
    watchWindow.open = true;
}

void App::DrawWatchTutorialWindow()
{
    WatchWindowState& w = watchWindow;
    // While closed, the state is put back so that the next opening centres afresh and no old
    // estimate lingers.
    if (!w.open) {
        w.placing = -1;
        w.estimate.clear();
        return;
    }
    const float d = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::vector<TutorialPlanEntry> plans = ListTutorialPlans();
    const std::vector<ai::Account> accounts = UsableAiAccounts();
    // The lists may have shrunk since the last frame: choice 4 with 3 plans left becomes 2. An
    // empty list gives 0, which is no valid index, so each use below checks for an empty list
    // first.
    w.plan = std::clamp(w.plan, 0, std::max(0, (int)plans.size() - 1));
    w.account = std::clamp(w.account, 0, std::max(0, (int)accounts.size() - 1));

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float buttonWidth = ui::ButtonWidthAtLeast("Start", 90 * d);
    ButtonBar bar { 0.0f, ButtonsWidth(buttonWidth * 2, 2) };
    // Centred as it opens: over its first frames, while it takes the size of its content.
    if (w.placing < 0) {
        // Counted down once a frame, so the position is forced for three frames; after that the
        // user can drag the window.
        w.placing = 3;
        w.width = std::min(560 * d, viewport->Size.x * 0.95f);
    }
    if (w.placing > 0) {
        --w.placing;
        ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    }
    // The width is fixed at opening but never goes below 420 scaled pixels, even where 95% of a
    // small viewport is less.
    const float width = std::max(w.width, 420 * d);
    bool open = true;
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize
        | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("Watch an AI present a tutorial###tutorialwatch", &open, flags)) {
        // An invisible item of no height that holds the auto-sized window at the wanted width; the
        // padding on both sides is taken off because it is added around the content.
        ImGui::Dummy(ImVec2(width - style.WindowPadding.x * 2, 0));
        const float column = ImGui::CalcTextSize("Tutorial").x + style.ItemSpacing.x * 3;
        const auto row = [&](const char* label) {
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(label);
            ImGui::SameLine(column);
        };

        row("Tutorial");
        ImGui::SetNextItemWidth(420 * d);
        if (ImGui::BeginCombo("##wplan", plans.empty() ? "" : plans[(size_t)w.plan].label.c_str())) {
            for (size_t i = 0; i < plans.size(); ++i) {
                ImGui::PushID((int)i); // a built-in plan and a file may share a label
                if (ImGui::Selectable(plans[i].label.c_str(), (int)i == w.plan))
                    w.plan = (int)i;
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        row("AI");
        ImGui::SetNextItemWidth(420 * d);
        if (ImGui::BeginCombo("##wacc", accounts.empty() ? "No AI accounts" : accounts[(size_t)w.account].name.c_str())) {
            for (size_t i = 0; i < accounts.size(); ++i) {
                ImGui::PushID((int)i);
                if (ImGui::Selectable(accounts[i].name.c_str(), (int)i == w.account))
                    w.account = (int)i;
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }

        // Filled again below only when the plan reads and there is an account, so it never
        // describes an earlier choice.
        w.estimate.clear();
        TutorialPlan plan;
        std::string reason;
        // Reads the plan after the combo has been drawn, so a choice made in this frame already
        // counts. The empty check must come first, as it guards the index.
        const bool read = !plans.empty() && ReadTutorialPlan(plans[(size_t)w.plan].text, plan, reason);
        ImGui::Spacing();
        if (read) {
            if (!plan.description.empty())
                ImGui::TextWrapped("%s", plan.description.c_str());
            if (!accounts.empty()) {
                w.estimate = WatchEstimateText(plan, accounts[(size_t)w.account]);
                ImGui::TextWrapped("%s", w.estimate.c_str());
            }
            ImGui::TextDisabled("The recorded tutorial plays the same for nothing: Help > Tutorials.");
        } else {
            const std::string text = plans.empty() ? std::string("There are no tutorial plans.")
                                                   : "The plan can't be read: " + reason;
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.8f, 0.2f, 0.2f, 1.0f));
            ImGui::TextWrapped("%s", text.c_str());
            ImGui::PopStyleColor();
        }
        if (accounts.empty())
            ImGui::TextWrapped("Add an AI account first, in View > AI assistants.");

        ImGui::Spacing();
        (void)bar.Height(0);
        bar.AlignRight();
        // `read` implies that there are plans, so together with the account check this makes both
        // indexes used by Start valid.
        const bool canStart = read && !accounts.empty() && !signedInToSchool && !tutorial.playing;
        ImGui::BeginDisabled(!canStart);
        if (ImGui::Button("Start", ImVec2(buttonWidth, 0))) {
            std::string error;
            // On failure the window stays open with its choices kept, so the user can pick another
            // plan or account and try again.
            if (StartAiPresenter(plans[(size_t)w.plan].text, plans[(size_t)w.plan].folder, accounts[(size_t)w.account].name, error))
                open = false;
            else
                ShowStatus(error);
        }
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(buttonWidth, 0)))
            open = false;
        // Escape counts only when this window has the focus and no popup is open, so it isn't
        // taken from an open combo list.
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup)
            && ui::IsKeyPressed(ui::Key::Escape, true))
            open = false;
    }
    // ImGui needs End for every Begin, even when Begin returns false, so it stands outside the
    // block.
    ImGui::End();
    // The title bar's close button, Start, Cancel and Escape all just clear the local `open`; the
    // next call then takes the closed branch at the top.
    if (!open)
        w.open = false;
}

}
