// Follow along's state and its per-frame step: starting and stopping, each step's voice,
// clicks, keys and check, "Show me", and the texts and lists the bar and the menu use.

#include "tutorial/follow_along.h"

#include "app/app.h"
#include "app/imgui_compat.h"
#include "commands/registry.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "platform/sound.h"
#include "tutorial/uimap.h"
#include "voice/caption_voice.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <system_error>

namespace qm {

namespace {

// ImGui makes a window's id from the ### on, so that part must stay the same as in the name
// DrawFollowBar gives to Begin. Otherwise the lookup in StepFollowAlong finds no window, and onBar
// stays false.
constexpr const char* kBarWindow = "Follow along###followbar";

// Only A to Z change. The bytes of other UTF-8 letters pass through as they are, so an accented
// capital and its small letter stay different in the comparisons below.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

std::string JoinComma(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty())
            out += ", ";
        out += item;
    }
    return out;
}

// A caption run of the plan's steps from `from` on, for the voice work to make ahead.
TutorialRun CaptionRun(const TutorialPlan& plan, std::uint64_t from)
{
    TutorialRun run;
    run.title = plan.title;
    run.voice = plan.voice;
    // A `from` past the last step gives a run without events, which happens when the last step has
    // just been shown.
    for (std::uint64_t i = from; i < plan.steps.size(); ++i) {
        TutorialEvent caption;
        caption.kind = TutorialEvent::kCaption;
        // StepFollowAlong later looks the clip up by its text, so both places must take that text
        // from FollowStepText.
        caption.text = FollowStepText(plan.steps[i]);
        run.events.push_back(std::move(caption));
    }
    return run;
}

}

// The reference points into `step`, so it is good only as long as the step itself.
const std::string& FollowStepText(const TutorialStep& step)
{
    return step.instruction.empty() ? step.aim : step.instruction;
}

// Sorts the taught items into key chords and outlined things, then picks the sentence that fits.
// With "Ctrl+Z" and "window:Reports" and no hint of the step's own, it gives "Look for what's
// outlined in yellow, and try Ctrl+Z."
std::string FollowHintText(const TutorialStep& step)
{
    if (!step.hint.empty())
        return step.hint;
    std::vector<std::string> keys;
    bool outlined = false;
    for (const std::string& item : step.teach) {
        // A slash marks a control's name and wins over a plus: "bar/A+B" counts as outlined and
        // isn't offered as keys to press.
        const bool slash = item.find('/') != std::string::npos;
        if (item.find('+') != std::string::npos && !slash)
            keys.push_back(item);
        else if (slash || item.rfind("window:", 0) == 0)
            outlined = true;
    }
    if (!outlined && keys.empty())
        return "Read the step again, then try it. \"Show me\" does it for you.";
    if (!outlined)
        return "Try " + JoinComma(keys) + ".";
    return "Look for what's outlined in yellow" + (keys.empty() ? std::string(".") : ", and try " + JoinComma(keys) + ".");
}

// The modifiers are joined in the fixed order Ctrl, Shift, Alt, and a plan must write them the
// same way: an expected "key:Shift+Ctrl+Z" would not equal the name made here.
std::vector<std::string> PressedKeyNames()
{
    const ImGuiIO& io = ImGui::GetIO();
    std::string prefix;
    if (io.KeyCtrl)
        prefix += "Ctrl+";
    if (io.KeyShift)
        prefix += "Shift+";
    if (io.KeyAlt)
        prefix += "Alt+";
    using ui::Key;
    static const std::pair<Key, const char*> kNamed[] = {
        { Key::Enter, "Enter" }, { Key::Escape, "Escape" }, { Key::Tab, "Tab" }, { Key::Backspace, "Backspace" },
        { Key::Delete, "Delete" }, { Key::Home, "Home" }, { Key::End, "End" }, { Key::PageUp, "PageUp" },
        { Key::PageDown, "PageDown" }, { Key::LeftArrow, "Left" }, { Key::RightArrow, "Right" }, { Key::UpArrow, "Up" },
        { Key::DownArrow, "Down" }, { Key::Insert, "Insert" },
    };
    std::vector<std::string> names;
    for (const auto& [key, name] : kNamed)
        if (ui::IsKeyPressed(key, false))
            names.push_back("key:" + prefix + name);
    // Adding to the first key's value relies on F1 to F12 standing in a row in the enum; the loop
    // over the letters relies on the same for A to Z.
    for (int i = 0; i < 12; ++i)
        if (ui::IsKeyPressed(Key(int(Key::F1) + i), false))
            names.push_back("key:" + prefix + "F" + std::to_string(i + 1));
    if (io.KeyCtrl || io.KeyAlt)
        for (int i = 0; i < 26; ++i)
            if (ui::IsKeyPressed(Key(int(Key::A) + i), false))
                names.push_back("key:" + prefix + char('A' + i));
    return names;
}

bool RunStepCheck(cmd::Registry& registry, const std::string& command, const cmd::SettingMap& settings, std::string& message)
{
    return RunTutorialCheck(registry, command, settings, message);
}

// Judges an answer that is already there; it runs nothing itself. With `contains` "3 Reports", the
// message "There are 3 reports open" passes.
bool StepCheckPasses(const TutorialCheck& check, bool ranOk, std::string_view message)
{
    if (check.command.empty())
        return true;
    if (!ranOk)
        return false;
    if (check.contains.empty())
        return true;
    return Lower(message).find(Lower(check.contains)) != std::string::npos;
}

// Order and repetition don't matter, and extra seen items do no harm: expected "a" and "b" are met
// by "B", "x", "A". One seen item also satisfies two equal expected ones.
bool StepExpectationsMet(const std::vector<std::string>& expect, const std::vector<std::string>& seen)
{
    // Without this the loop would have nothing to refuse, and a step with neither check nor
    // expectations would be done in its first frame, before the person could press Done.
    if (expect.empty())
        return false;
    for (const std::string& wanted : expect) {
        const std::string lower = Lower(wanted);
        bool found = false;
        for (const std::string& item : seen)
            if (Lower(item) == lower) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

std::vector<std::vector<TutorialEvent>> SplitRunChapters(const std::vector<TutorialEvent>& events)
{
    // Starting with one entry gives the events before the first chapter a place, and keeps chapter
    // n at entry n even when the run opens with a chapter. Events a, C1, b, C2 become {a}, {C1,
    // b}, {C2}.
    std::vector<std::vector<TutorialEvent>> chapters(1);
    for (const TutorialEvent& event : events) {
        if (event.kind == TutorialEvent::kChapter)
            chapters.emplace_back();
        chapters.back().push_back(event);
    }
    return chapters;
}

// Reads the folder afresh at each call. When the folder can't be opened, `ec` is set, the loop
// doesn't start and the built-in plans alone are returned.
std::vector<FollowPlanEntry> ListFollowPlans()
{
    std::vector<FollowPlanEntry> entries;
    for (const BuiltinTutorialPlan& row : BuiltinTutorialPlans())
        entries.push_back({ row.title, row.text, {}, row.id, {} });
    const std::filesystem::path folder = platform::SettingsFolder() / "tutorials";
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // The increment reports through `ec` as well, so a failure ends the listing with what was
    // found so far. It also overwrites an error left by the file test below, so one odd entry
    // doesn't stop the rest.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        // The extension as written: "x.TUTORIAL" isn't a plan.
        if (path.extension() != ".tutorial" || !std::filesystem::is_regular_file(path, ec))
            continue;
        std::string text;
        if (!ReadFile(path, text))
            continue;
        entries.push_back({ path.stem().string(), std::move(text), folder, {}, path.string() });
    }
    return entries;
}

// Follow along itself isn't counted here, so the menu tests `followAlong` beside this.
bool App::FollowAlongBusy() const
{
    return tutorial.playing || video.making || recorder.recording || aiPresentation.presenting;
}

// The refusals all come before the first change of state: when this returns false, a follow along
// that was running goes on as it was. Only a plan that reads replaces the old one.
bool App::StartFollowAlong(const std::string& planText, const std::filesystem::path& folder, std::string& error)
{
    if (signedInToSchool) {
        error = "Follow along works in the demonstration school, so practising never changes reports on the school's "
                "server. Sign out (Help > Sign out), choose Demonstration mode, then start it.";
        return false;
    }
    // The "Show me" of a follow along that this one replaces isn't another tutorial.
    const bool showMe = followAlong && follow.showing;
    if ((tutorial.playing && !showMe) || video.making) {
        error = "Another tutorial is running: stop it first.";
        return false;
    }
    TutorialPlan plan;
    std::string reason;
    if (!ReadTutorialPlan(planText, plan, reason)) {
        error = "The tutorial plan couldn't be read: " + reason + ".";
        return false;
    }
    // The recorded run; one that is missing or doesn't read only takes "Show me" away.
    TutorialRun run;
    bool runRead = false;
    bool fromFile = false;
    if (std::string text; FindPlanFallbackRun(plan.fallbackRun, folder, text, fromFile)) {
        std::string ignored;
        runRead = ParseTutorialRun(text, run, ignored);
    }

    // The old one must end while `follow` still holds its state: `follow.showing` tells whether
    // the player has to be stopped, and the assignment below wipes it.
    if (followAlong) {
        followAlong = false;
        if (follow.showing)
            EndTutorial("");
        StopVoice();
        uimap::SetRecording(false);
    }

    follow = FollowAlongState();
    // The list lives outside FollowAlongState, so the fresh state doesn't empty it.
    followDone.clear();
    // Without a readable run the split still gives one empty entry, so FollowCanShow is false for
    // each step and the rest works as usual.
    follow.chapters = SplitRunChapters(runRead ? run.events : std::vector<TutorialEvent>());
    follow.runFromFile = fromFile;
    // The set-up before the first chapter, as a command line runs (commands a run from a file
    // may not run are left out). What it answers doesn't matter.
    if (runRead)
        RunTutorialSetUp(*this, run, fromFile);

    // The plan has to be in place before CaptionRun and BeginFollowStep below, which both read it
    // from `follow`.
    follow.plan = std::move(plan);
    followAlong = true;
    uimap::SetRecording(true);
    StartVoiceWork(CaptionRun(follow.plan, 0), "");
    BeginFollowStep();
    ShowStatus("Follow along: \"" + follow.plan.title + "\". Do each step yourself; Show me does it for you.");
    return true;
}

// Does nothing when follow along isn't running, and an empty `message` leaves the status line as
// it is.
void App::StopFollowAlong(const std::string& message)
{
    if (!followAlong)
        return;
    followAlong = false;
    if (tutorial.playing)
        EndTutorial("");
    follow.showing = false;
    StopVoice();
    // The map goes on recording while a list of the controls is still to be written, or a
    // tutorial is being recorded.
    if (tutorialHooks.framesLeft <= 0 && tutorialHooks.controlsPeriod <= 0 && !recorder.recording)
        uimap::SetRecording(false);
    if (!message.empty())
        ShowStatus(message);
}

// Opens the step that `follow.step` already points to, so the caller moves it on first. When it
// equals the number of steps, the finishing time starts instead; a plan without steps gets there
// straight from StartFollowAlong.
void App::BeginFollowStep()
{
    const double now = ImGui::GetTime();
    // Clicks, keys and commands from the step before must not meet this one's expectations.
    followDone.clear();
    follow.voiced = false;
    follow.hintShown = false;
    follow.message.clear();
    follow.doneAt = -1;
    // A negative time lets the check run in the step's first frame instead of waiting out the
    // interval.
    follow.lastCheckAt = -1;
    follow.stepStartedAt = now;
    if (follow.step < follow.plan.steps.size()) {
        // Report areas the map doesn't show are brought into view.
        for (const std::string& item : follow.plan.steps[follow.step].teach)
            if (!uimap::Find(item))
                ShowReportTarget(item);
        return;
    }
    // Set at 10.0, it makes StepFollowAlong end follow along in the first frame after 14.0.
    follow.finishAt = now + kFollowFinishTime;
    follow.message = "You've finished \"" + follow.plan.title + "\". Well done!";
}

bool App::FollowCanShow() const
{
    // Entry 0 holds the set-up, so three chapters make four entries: steps 0 to 2 can be shown,
    // step 3 can't. A run shorter than the plan takes "Show me" only from the later steps.
    return followAlong && follow.step + 1 < follow.chapters.size();
}

// Builds a run of one chapter from the recorded events and hands it to the tutorial player as
// text. StepFollowAlong takes over again once `tutorial.playing` has gone false.
void App::ShowFollowStep()
{
    if (!FollowCanShow() || follow.step >= follow.plan.steps.size())
        return;
    TutorialRun run;
    run.title = follow.plan.title;
    TutorialEvent chapter;
    chapter.kind = TutorialEvent::kChapter;
    chapter.text = follow.plan.steps[follow.step].title;
    run.events.push_back(std::move(chapter));
    // The recorded chapter event is left out because the one made above, with the plan's title for
    // the step, stands in its place.
    for (const TutorialEvent& event : follow.chapters[follow.step + 1])
        if (event.kind != TutorialEvent::kChapter)
            run.events.push_back(event);

    platform::StopSound();
    std::string error;
    // When the start fails, `showing` stays false, so the step simply remains open for the person.
    if (!StartTutorial(WriteTutorialRun(run), error, follow.runFromFile)) {
        ShowStatus(error);
        return;
    }
    // The run handed over has a single chapter, so the player's numbers are set to the whole
    // plan's: for the third of five steps, `stepCount` is 5 and `chapters` is 2.
    tutorial.stepCount = int32_t(follow.plan.steps.size());
    tutorial.chapters = int32_t(follow.step);
    follow.showing = true;
}

// Runs the command without asking whether there is one; both callers test for an empty command
// first.
bool App::FollowCheckPasses(const TutorialStep& step)
{
    std::string message;
    ++follow.checksRun;
    const bool ran = RunStepCheck(registry, step.check.command, step.check.settings, message);
    return StepCheckPasses(step.check, ran, message);
}

// Takes one of four states a frame, tested in this order: "Show me" playing, the finishing text, a
// done step waiting, an open step. The first three return early, so clicks and keys are gathered
// only while a step is open.
void App::StepFollowAlong()
{
    if (!followAlong)
        return;
    const double now = ImGui::GetTime();

    // "Show me" plays: once its run has ended the step is done or handed back.
    if (follow.showing) {
        if (tutorial.playing)
            return;
        follow.showing = false;
        // The run was part of following along: no closing message of its own, and no
        // "Tutorial finished" in the tutorial window.
        tutorial.closingMessage.clear();
        tutorialFinishedAsked = false;
        uimap::SetRecording(true);
        StartVoiceWork(CaptionRun(follow.plan, follow.step + 1), "");
        const TutorialStep* step = follow.step < follow.plan.steps.size() ? &follow.plan.steps[follow.step] : nullptr;
        // A run stopped halfway hands the step back, and so does a check that fails after a full
        // run. The expectations aren't asked, because the player acted here and not the person.
        if (step && tutorial.reachedTheEnd && (step->check.command.empty() || FollowCheckPasses(*step))) {
            follow.message = "That's how it's done.";
            follow.doneAt = now;
            platform::StopSound();
        } else {
            follow.message = "Now you try.";
            // The wait for the hint counts again from the moment the person takes over.
            follow.stepStartedAt = now;
        }
        return;
    }
    if (follow.finishAt >= 0) {
        if (now > follow.finishAt)
            StopFollowAlong("Follow along finished.");
        return;
    }
    if (follow.doneAt >= 0) {
        // The bar's Done and Skip set `doneAt` too and move on through here. Done at 10.0, the
        // next step opens in the first frame after 11.6.
        if (now - follow.doneAt > kFollowNextStepDelay) {
            ++follow.step;
            BeginFollowStep();
        }
        return;
    }
    if (follow.step >= follow.plan.steps.size())
        return;
    const TutorialStep& step = follow.plan.steps[follow.step];

    // 1. The instruction's voice.
    if (!follow.voiced && captionVoice.on) {
        audio::Wave clip;
        if (tts::FindCaptionClip(captionVoice, FollowStepText(step), clip)) {
            // Set even when the clip holds no samples, so the search ends there.
            follow.voiced = true;
            if (!clip.samples.empty() && clip.rate > 0)
                platform::PlayWave(clip);
        } else if (now - follow.stepStartedAt > kFollowVoiceWait) {
            // Giving up sets the same flag, so a clip that becomes ready later doesn't start
            // speaking in the middle of the step.
            follow.voiced = true;
        }
    }

    // 2. Clicks on controls, never on the bar's own buttons.
    const ImGuiIO& io = ImGui::GetIO();
    // The bar hasn't been drawn again yet in this frame, so WasActive and the rectangle are those
    // of the last frame, which is what the person saw and clicked.
    bool onBar = false;
    if (ImGuiWindow* bar = ImGui::FindWindowByName(kBarWindow); bar && bar->WasActive)
        onBar = bar->Rect().Contains(io.MousePos);
    for (int button : { 0, 1 })
        if (ImGui::IsMouseClicked(button) && !onBar && !uimap::Controls().empty())
            if (const std::optional<uimap::Control> control = uimap::ControlAt(io.MousePos, "followbar/"))
                followDone.push_back(control->name);

    // 3. Keys.
    for (std::string& name : PressedKeyNames())
        followDone.push_back(std::move(name));

    // 4. Done?
    bool done = false;
    if (!step.check.command.empty()) {
        // Expectations are judged only in the frames where the check runs. Nothing is lost in
        // between, because `followDone` keeps what was done until the next step begins.
        if (follow.lastCheckAt < 0 || now - follow.lastCheckAt > kFollowCheckInterval) {
            follow.lastCheckAt = now;
            done = FollowCheckPasses(step) && (step.expect.empty() || StepExpectationsMet(step.expect, followDone));
        }
    } else {
        // A step with neither check nor expectations never gets done here; the bar's Done button
        // closes it.
        done = StepExpectationsMet(step.expect, followDone);
    }
    if (done) {
        follow.message = "Well done.";
        follow.doneAt = now;
        platform::StopSound();
        return;
    }
    if (!follow.hintShown && now - follow.stepStartedAt > kFollowHintDelay)
        follow.hintShown = true;
}

}
