// The AI presenter: starting a presentation, its per-frame step, the AI's turns and tool calls,
// the judging of steps, the recorded run standing in, and the run saved at the end.
//
// How it fits together:
//
//   StartAiPresenter            the plan, the account, the recorded run split at its chapters;
//   |                           the player started on a kept-open run (the recording's set-up
//   |                           commands), the tools and the system prompt
//   PollAiPresenter (a frame)   right after the player's step:
//   | not started               once the map has controls and the player is idle: the first
//   |                           step's chapter, "Begin. " and its prompt with info.pupil's answer
//   | request in flight         its answer read; tool calls kept, or a turn counted
//   | RunPresenterCalls         each call in order: a UI tool's events appended to the player's
//   |                           list and waited for ("Done." or what couldn't be done);
//   |                           ui_controls, step_done (JudgePlanStep), or a read-only command
//   | SendPresenterTurn         the results back to the AI (at most 80 requests)
//   | ended                     once the player has caught up and the caption is spoken: the
//                               run saved, "The AI's tutorial is finished."
//
// The AI has 8 answers per step and one second try at a failed check; a step it gives up is
// shown from the recorded run when the plan has one. While an AI drives, the player refuses
// the controls of the windows that reach outside a tutorial (PresenterRefusesControl).

#include "tutorial/ai_presenter.h"

#include "ai/ai_account.h"
#include "ai/ai_error_text.h"
#include "ai/ai_job.h"
#include "ai/ai_tools.h"
#include "app/app.h"
#include "commands/registry.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "platform/folders.h"
#include "tutorial/follow_along.h"
#include "tutorial/presenter_tools.h"
#include "tutorial/uimap.h"
#include "voice/caption_voice.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

namespace qm {

namespace {

constexpr const char* kProgramName = "Slatewise";
constexpr const char* kCarryOn = "Carry on with the step using the tools, and call step_done when its aim is met.";

// At most `bytes` bytes of `text`, never ending inside a UTF-8 character: a cut one would make
// the request's JSON text invalid for the provider.
std::string FirstBytes(const std::string& text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// The windows an AI may not work while it presents, by the ids they keep after "###": the
// updates, support, crash-report and voice-account windows, the settings windows that give AIs
// access and hold their keys, and the windows that would run any command, script or question
// of the teacher's own level beyond the questions the presenter's AI may ask (the command
// palette, the script console, the plug-ins and the AI assistant).
constexpr const char* kRefusedWindowIds[] = { "updates", "supportQuestion", "crashreport", "voiceswindow", "aiaccounts",
    "aiaccess", "schoolai", "commandpalette", "scriptconsole", "plugins", "assistant", "assistantconfirm" };

// The menu items that open those windows or act in their place.
constexpr const char* kRefusedMenuItems[] = {
    "Check for updates...", "Support", "Create a support package...", "Load support recovery data...",
    "Open the data folder", "Test a crash report", "Clear the cached data...", "Clear and refresh all local data...",
    "Crash reports", "Ask me after a crash", "Always send", "Never send", "More voices...", "AI assistants...",
    "AI access...", "Set up an AI account...", "Command palette", "Script console", "Run a script...",
    "Open the scripts folder", "Record a macro", "Play the last macro", "Save the last macro...",
    "Edit the last macro as a script", "Manage plugins...", "AI assistant",
};

bool RefusedWindowName(std::string_view window)
{
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context || window.empty())
        return false;
    for (ImGuiWindow* each : context->Windows) {
        const std::string_view name = each->Name;
        const std::size_t triple = name.find("###");
        if (triple == std::string_view::npos)
            continue;
        const std::string_view id = name.substr(triple + 3);
        const bool refused = std::any_of(
            std::begin(kRefusedWindowIds), std::end(kRefusedWindowIds), [&](const char* wanted) { return id == wanted; });
        if (refused && ToLower(uimap::WindowName(each)) == ToLower(std::string(window)))
            return true;
    }
    return false;
}

// The key chords an AI presenting may not press: the command palette's shortcut, with which the
// arrow keys and Enter would run any command.
bool PresenterRefusesChord(const std::string& chord)
{
    KeyChord parsed;
    return ParseKeyChord(chord, parsed) && parsed.ctrl && parsed.shift && !parsed.alt && parsed.key == "P";
}

}

// [SECTION] The presenter's counts

AiPresenter::AiPresenter(TutorialPlan plan, bool hasRecording)
    : plan(std::move(plan))
    , hasRecording(hasRecording)
{
}

AiPresenter::Turn AiPresenter::CountTurn()
{
    if (step >= plan.steps.size())
        return Turn::allStepsDone;
    if (++stepTurns < turnsPerStep)
        return Turn::goOn;
    NextStep();
    return hasRecording ? Turn::shownFromRecording : Turn::skipped;
}

void AiPresenter::NextStep()
{
    ++step;
    stepTurns = 0;
    failedChecks = 0;
}

std::string PresenterRunFileName(const std::string& title)
{
    std::string name = title;
    for (char& c : name)
        if (std::strchr("\\/:*?<>|\"", c) && c != '\0')
            c = '-';
    return name + ".run";
}

bool PresenterRefusesControl(const std::string& name)
{
    constexpr std::string_view kWindow = "window:";
    if (name.starts_with(kWindow))
        return RefusedWindowName(std::string_view(name).substr(kWindow.size()));
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos)
        return false;
    const std::string_view window = std::string_view(name).substr(0, slash);
    if (window == "menu") {
        const std::string_view label = std::string_view(name).substr(slash + 1);
        return std::any_of(std::begin(kRefusedMenuItems), std::end(kRefusedMenuItems),
            [&](const char* item) { return label == item; });
    }
    return RefusedWindowName(window);
}

// [SECTION] Starting and ending

bool App::StartAiPresenter(
    const std::string& planText, const std::filesystem::path& folder, const std::string& accountName, std::string& error)
{
    AiPresentation& p = aiPresentation;
    // 1-2.
    if (p.presenting) {
        error = "An AI is presenting a tutorial already.";
        return false;
    }
    if (signedInToSchool) {
        error = "AI tutorials are presented in the demonstration school, so they never change reports on the school's "
                "server. Sign out (Help > Sign out), choose Demonstration mode, then start it.";
        return false;
    }
    // 3.
    TutorialPlan plan;
    std::string reason;
    if (!ReadTutorialPlan(planText, plan, reason)) {
        error = "The tutorial plan couldn't be read: " + reason + ".";
        return false;
    }
    // 4.
    std::optional<ai::Account> account;
    for (ai::Account& each : UsableAiAccounts())
        if (each.name == accountName) {
            account = std::move(each);
            break;
        }
    if (!account) {
        error = "There's no AI account called \"" + accountName + "\": add one in View > AI assistants.";
        return false;
    }
    // 5. The recorded run: one that doesn't read stands in for nothing. One from a file may
    // run only what a run from a file may.
    TutorialRun recording;
    bool fromFile = false;
    if (std::string text; FindPlanFallbackRun(plan.fallbackRun, folder, text, fromFile)) {
        std::string ignored;
        if (!ParseTutorialRun(text, recording, ignored))
            recording = TutorialRun();
    }

    // 6-7. Follow along would take the player's clicks for the person's.
    StopFollowAlong("");
    aiPresenterJob.reset();
    p = AiPresentation();
    p.recordedSteps = SplitRunChapters(recording.events);
    p.accountName = account->name;
    p.planTitle = plan.title;

    // 8-9.
    TutorialRun run;
    run.title = plan.title + " (AI)";
    run.description = plan.description;
    run.voice = plan.voice;
    run.camera = "auto";
    for (const TutorialEvent& event : p.recordedSteps.front())
        if (event.kind == TutorialEvent::kRun)
            run.events.push_back(event);
    if (run.events.empty()) {
        TutorialEvent camera;
        camera.kind = TutorialEvent::kCamera;
        camera.text = "auto";
        run.events.push_back(std::move(camera));
    }
    if (!StartTutorial(WriteTutorialRun(run), error, fromFile)) {
        p = AiPresentation();
        return false;
    }
    // 10.
    tutorial.keptOpen = true;
    tutorial.stepCount = std::int32_t(plan.steps.size());

    // 11-13.
    std::vector<ai::ToolSpec> tools = PresenterTools();
    for (ai::ToolSpec& spec : ai::OfferedTools(registry, { "info." }, 1))
        tools.push_back(std::move(spec));
    std::string system = PresenterSystemPrompt(plan, kProgramName, kPresenterWindowLayout);
    p.conversation = std::make_unique<ai::Conversation>(*account, std::move(tools), std::move(system));
    // 14.
    const bool hasRecording = p.recordedSteps.size() >= 2;
    p.presenter = std::make_unique<AiPresenter>(std::move(plan), hasRecording);
    // 15.
    p.presenting = true;
    p.startFrame = ImGui::GetFrameCount();
    ShowStatus("An AI is presenting \"" + p.planTitle + "\" with " + p.accountName + ": Esc stops, Space pauses.");
    return true;
}

void App::EndAiPresenter(const std::string& message)
{
    AiPresentation& p = aiPresentation;
    if (!p.presenting)
        return;
    p.presenting = false;
    aiPresenterJob.reset();
    if (tutorial.playing)
        EndTutorial(message);
    else if (!message.empty())
        ShowStatus(message);
    if (p.tokensIn + p.tokensOut <= 0)
        return;
    for (const ai::Account& account : UsableAiAccounts()) {
        if (account.name != p.accountName)
            continue;
        const std::string said = message.empty() ? std::string("The AI's tutorial ended") : message;
        ShowStatus(said + " (" + ai::UsageText(account, { p.tokensIn, p.tokensOut }) + ").");
        return;
    }
}

// [SECTION] Each frame

void App::PollAiPresenter()
{
    AiPresentation& p = aiPresentation;
    // 1.
    if (!p.presenting)
        return;
    // 2. The viewer stopped the player (Esc) or took over with the mouse.
    if (!tutorial.playing) {
        p.presenting = false;
        aiPresenterJob.reset();
        return;
    }
    // 3.
    if (tutorial.paused)
        return;
    AiPresenter& presenter = *p.presenter;
    const std::size_t steps = presenter.plan.steps.size();

    // 4. The first prompt, once the map holds a whole frame's controls and the set-up has
    // played. (Called before the UI library's frame: the count is that of the frame drawn last.)
    if (!p.started) {
        const bool wholeMap = ImGui::GetFrameCount() > p.startFrame && !uimap::Controls().empty();
        if (!wholeMap || tutorial.position < tutorial.run.events.size())
            return;
        p.started = true;
        ShowPlanStep();
        const cmd::Result now = RunCommand("info.pupil", {});
        p.conversation->AddUserMessage(
            "Begin. " + PresenterStepPrompt(presenter.plan, 0, uimap::ListForAi(), FirstBytes(now.message, kPresenterNowBytes)));
        SendPresenterTurn();
        return;
    }

    // 5. The answer to the request in flight.
    if (aiPresenterJob) {
        if (!aiPresenterJob->finished.load())
            return;
        std::shared_ptr<AiJob> job = std::move(aiPresenterJob);
        aiPresenterJob.reset();
        if (job->thread.joinable())
            job->thread.join();
        ai::Reply reply;
        if (job->status != 0) {
            reply = p.conversation->ReadReply(job->status, job->answer);
        } else {
            reply.ok = false;
            reply.error = ai::ErrorText(p.conversation->account.provider, 0, {}, job->error);
        }
        if (!reply.ok) {
            EndAiPresenter("The AI couldn't go on: " + reply.error);
            return;
        }
        p.tokensIn += reply.inputTokens;
        p.tokensOut += reply.outputTokens;
        ReportAiTokens(reply.inputTokens + reply.outputTokens);
        if (reply.toolCalls.empty()) {
            if (p.closingPromptGiven || presenter.step >= steps) {
                p.ended = true;
                return;
            }
            // Words only: the AI is told to carry on, and its step may have run out of turns.
            const AiPresenter::Turn turn = presenter.CountTurn();
            std::string message = kCarryOn;
            if (turn == AiPresenter::Turn::shownFromRecording)
                QueueRecordedStep(presenter.step - 1);
            if (turn == AiPresenter::Turn::shownFromRecording || turn == AiPresenter::Turn::skipped) {
                if (presenter.step < steps) {
                    ShowPlanStep();
                    message = "That step has been shown for you. "
                        + PresenterStepPrompt(presenter.plan, presenter.step, uimap::ListForAi(), {});
                } else {
                    p.closingPromptGiven = true;
                    message = PresenterStepPrompt(presenter.plan, presenter.step, {}, {});
                }
            }
            p.conversation->AddUserMessage(message);
            SendPresenterTurn();
            return;
        }
        p.toolCalls = std::move(reply.toolCalls);
        p.nextCall = 0;
        p.results.clear();
    }

    // 6.
    if (p.ended) {
        const bool caughtUp = tutorial.position >= tutorial.run.events.size();
        const bool spoken = !tts::StillSpeaking(captionVoice, tutorial.clock);
        if (!caughtUp || !spoken)
            return;
        tutorial.reachedTheEnd = true;
        SavePresenterRun();
        EndAiPresenter("The AI's tutorial is finished.");
        return;
    }
    RunPresenterCalls();
}

void App::RunPresenterCalls()
{
    AiPresentation& p = aiPresentation;
    if (p.toolCalls.empty())
        return;
    while (p.nextCall < p.toolCalls.size()) {
        // A copy: a command the call runs may reach the presenter's state.
        const ai::ToolCall call = p.toolCalls[p.nextCall];
        ai::ToolResult result;
        result.callId = call.id;
        result.name = call.name;
        if (p.waitingForPlayer) {
            // 1. The UI tool's events have played, or some couldn't be done.
            if (tutorial.position < p.waitTo)
                return;
            p.waitingForPlayer = false;
            std::string reasons;
            for (auto it = tutorial.notDone.lower_bound(p.waitFrom); it != tutorial.notDone.end() && it->first < p.waitTo;
                 ++it) {
                if (!reasons.empty())
                    reasons += ' ';
                reasons += it->second;
            }
            if (reasons.empty()) {
                result.content = "Done.";
            } else {
                result.content = "That couldn't be done: " + reasons + " (ui_controls lists what's on screen now).";
                result.isError = true;
            }
        } else if (IsUiTool(call.name)) {
            // 2.
            std::vector<TutorialEvent> events;
            std::string reason;
            const bool refusedKey = UiToolEvents(call, events, reason) && events.front().kind == TutorialEvent::kKey
                && PresenterRefusesChord(events.front().chord);
            if (refusedKey)
                reason = "\"" + events.front().chord + "\" opens the command palette, which an AI may not use";
            if (!reason.empty()) {
                result.content = std::move(reason);
                result.isError = true;
            } else {
                p.waitFrom = tutorial.run.events.size();
                for (TutorialEvent& event : events) {
                    if (event.kind == TutorialEvent::kCaption)
                        tts::QueueCaption(*this, event.text);
                    tutorial.run.events.push_back(std::move(event));
                }
                p.waitTo = tutorial.run.events.size();
                p.waitingForPlayer = true;
                return;
            }
        } else if (call.name == "ui_controls") {
            // 3.
            result.content = uimap::ListForAi();
        } else if (call.name == "step_done") {
            // 4.
            result.content = JudgePlanStep();
        } else {
            // 5. Questions only: the read level offers no command that changes anything.
            result = ai::RunToolCall(registry, 1, call, {}, {}, {});
        }
        if (!p.presenting)
            return;
        p.results.push_back(std::move(result));
        ++p.nextCall;
    }

    AiPresenter& presenter = *p.presenter;
    const std::size_t steps = presenter.plan.steps.size();
    if (!p.closingPromptGiven && presenter.step < steps) {
        const AiPresenter::Turn turn = presenter.CountTurn();
        if (turn == AiPresenter::Turn::shownFromRecording)
            QueueRecordedStep(presenter.step - 1);
        if (turn == AiPresenter::Turn::shownFromRecording || turn == AiPresenter::Turn::skipped) {
            std::string note = " (That step took too many turns, so it has been shown for you. ";
            if (presenter.step < steps) {
                ShowPlanStep();
                note += PresenterStepPrompt(presenter.plan, presenter.step, uimap::ListForAi(), {});
            } else {
                p.closingPromptGiven = true;
                note += PresenterStepPrompt(presenter.plan, presenter.step, {}, {});
            }
            note += ")";
            p.results.back().content += note;
        }
    }
    p.conversation->AddToolResults(p.results);
    p.toolCalls.clear();
    p.results.clear();
    p.nextCall = 0;
    SendPresenterTurn();
}

void App::SendPresenterTurn()
{
    AiPresentation& p = aiPresentation;
    // 1.
    if (!p.conversation)
        return;
    // 2.
    if (p.turns >= kPresenterMostTurns) {
        EndAiPresenter(
            "The AI used all its turns (" + std::to_string(kPresenterMostTurns) + "), so the tutorial stopped.");
        return;
    }
    // 3-5. The key (the school's, else the keyring's), never sent in clear beyond this computer.
    const ai::Account& account = p.conversation->account;
    std::string key;
    std::string why;
    if (!KeyForAiRequest(account, key, why)) {
        EndAiPresenter(why);
        return;
    }
    // 6. The key is wiped as soon as the call holds it, and the call's copy once the job has its own.
    ai::HttpCall call = p.conversation->BuildRequest(false);
    ai::AuthHeader(account.provider, key, call);
    WipeText(key);
    aiPresenterJob = StartJob(host, account.provider, call);
    for (auto& header : call.headers)
        WipeText(header.second);
    if (!aiPresenterJob) {
        // Without a request nothing would ever move on.
        EndAiPresenter("The AI couldn't go on: the request couldn't be started.");
        return;
    }
    ++p.turns;
}

// [SECTION] Steps

std::string App::JudgePlanStep()
{
    AiPresentation& p = aiPresentation;
    AiPresenter& presenter = *p.presenter;
    const std::size_t steps = presenter.plan.steps.size();
    // 1.
    if (presenter.step >= steps)
        return PresenterStepPrompt(presenter.plan, steps, {}, {});
    // 2. A question command through the registry, available now; no command passes.
    const TutorialCheck check = presenter.plan.steps[presenter.step].check;
    std::string answer;
    const bool ran = check.command.empty() || RunStepCheck(registry, check.command, check.settings, answer);
    // 3.
    if (StepCheckPasses(check, ran, answer)) {
        presenter.NextStep();
        return "The check passed. " + NextStepPrompt();
    }
    // 4. One more try, then the step is given up.
    if (++presenter.failedChecks <= presenter.checkRetries) {
        std::string text = "The check didn't pass (" + check.command + " said: \""
            + FirstBytes(answer, kPresenterCheckQuoteBytes) + "\"";
        if (!check.contains.empty())
            text += "; it should contain \"" + check.contains + "\"";
        return text + "). Try once more, then call step_done.";
    }
    const std::size_t failed = presenter.step;
    presenter.NextStep();
    if (presenter.hasRecording) {
        QueueRecordedStep(failed);
        return "That step is being shown from the recorded tutorial instead. " + NextStepPrompt();
    }
    return "Moving on. " + NextStepPrompt();
}

std::string App::NextStepPrompt()
{
    AiPresentation& p = aiPresentation;
    AiPresenter& presenter = *p.presenter;
    if (presenter.step < presenter.plan.steps.size()) {
        ShowPlanStep();
        return PresenterStepPrompt(presenter.plan, presenter.step, uimap::ListForAi(), {});
    }
    p.closingPromptGiven = true;
    return PresenterStepPrompt(presenter.plan, presenter.step, {}, {});
}

void App::ShowPlanStep()
{
    const AiPresenter& presenter = *aiPresentation.presenter;
    if (presenter.step >= presenter.plan.steps.size())
        return;
    const TutorialStep& step = presenter.plan.steps[presenter.step];
    TutorialEvent chapter;
    chapter.kind = TutorialEvent::kChapter;
    chapter.text = step.title;
    tutorial.run.events.push_back(std::move(chapter));
    if (!step.shot.empty()) {
        TutorialEvent camera;
        camera.kind = TutorialEvent::kCamera;
        camera.text = step.shot;
        tutorial.run.events.push_back(std::move(camera));
    }
}

void App::QueueRecordedStep(std::size_t step)
{
    const AiPresentation& p = aiPresentation;
    // A recording with fewer chapters than the plan has steps has nothing for the later ones.
    if (step + 1 >= p.recordedSteps.size())
        return;
    for (const TutorialEvent& event : p.recordedSteps[step + 1]) {
        if (event.kind == TutorialEvent::kChapter)
            continue;
        if (event.kind == TutorialEvent::kCaption)
            tts::QueueCaption(*this, event.text);
        tutorial.run.events.push_back(event);
    }
}

void App::SavePresenterRun()
{
    TutorialRun run;
    run.title = tutorial.run.title;
    run.level = tutorial.run.level;
    run.description = tutorial.run.description;
    run.camera = tutorial.run.camera;
    run.voice = tutorial.run.voice;
    run.speed = tutorial.run.speed;
    for (std::size_t i = 0; i < tutorial.run.events.size(); ++i)
        if (!tutorial.notDone.count(i))
            run.events.push_back(tutorial.run.events[i]);
    const std::filesystem::path folder = platform::EnsureFolder(platform::SettingsFolder() / "tutorials");
    // Not reported: the presentation itself went well, and it can be watched again.
    (void)WriteFileAtomic(folder / std::filesystem::u8path(PresenterRunFileName(run.title)), WriteTutorialRun(run));
}

}
