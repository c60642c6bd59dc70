// The tutorial player: starting, stepping and ending a run, the user's input while it plays,
// and the pointer's and keys' sub-states. See tutorial_player.h for one frame's order.
//
// The UI library (1.86) reads input from the state fields of its IO block, and the platform
// back-end polls the real mouse in its own frame, so everything here is written after the
// host's frame and before the library's (frame.cpp). A key or button pressed in one frame is
// let go in a later one: state written and undone within one frame would never be seen.

#include "tutorial/tutorial_player.h"

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "commands/command_line.h"
#include "foundation/files.h"
#include "mcp/tool_access.h"
#include "page/open_class_layout.h"
#include "platform/sound.h"
#include "tutorial/uimap.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace qm {

namespace {

// The most events one StepTutorial call completes. A long row of instant events, such as set-up
// commands without pauses, carries on in the next frame instead of holding this one.
constexpr int kEventsPerFrame = 32;
// Seconds of run time a missing control is waited for before FindTutorialTarget gives the line up.
constexpr double kTargetPatience = 2.5;
constexpr double kRingLife = 0.6;
// Caps the real time one frame may add: after a 3 second stall the run moves on by 0.1 s, so
// movements and waits aren't jumped over. A fixed step isn't capped.
constexpr double kMaxFrameStep = 0.1;
// Seconds a caption waits for its voice clip; after that it is shown silently, with a reading
// pause.
constexpr double kClipPatience = 15.0;

// Aims at the middle of the control, or for typing at 24 units from its left edge when the middle
// lies further right. A box from x 100 to 400 is clicked at 250 but typed into at 124; one from
// 100 to 130 keeps its middle, 115, for both.
ImVec2 AimPoint(const uimap::Control& control, bool typing)
{
    ImVec2 centre((control.min.x + control.max.x) * 0.5f, (control.min.y + control.max.y) * 0.5f);
    if (typing && control.min.x + 24 < centre.x)
        centre.x = control.min.x + 24;
    return centre;
}

float Distance(ImVec2 a, ImVec2 b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

}

bool IsTutorialPointerEvent(TutorialEvent::Kind kind)
{
    return kind == TutorialEvent::kPoint || kind == TutorialEvent::kClick || kind == TutorialEvent::kDrag
        || kind == TutorialEvent::kType;
}

// Maps the share of time gone to the share of the path covered, fast at first and slowing to a
// stop: 0 gives 0, 0.5 gives about 0.78 and 1 gives 1. Input outside 0 to 1 is clamped, so a late
// frame can't carry the pointer past its goal.
double TutorialEase(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    const double rest = 1 - v;
    return std::clamp(1 - rest * rest * rest * (1 + 1.5 * v), 0.0, 1.0);
}

// A quadratic Bezier curve whose control point is the midpoint pushed sideways by 0.12 of the
// distance. From (0,0) to (100,0) it is (50,12), so e = 0.5 gives (50,6). At e = 0 and e = 1 the
// curve meets both ends exactly, which lets the press land on the aim point.
ImVec2 TutorialCurvePoint(ImVec2 from, ImVec2 to, double e)
{
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double cx = from.x + 0.5 * dx - 0.12 * dy;
    const double cy = from.y + 0.5 * dy + 0.12 * dx;
    const double u = 1 - e;
    return ImVec2((float)(u * u * from.x + 2 * u * e * cx + e * e * to.x),
        (float)(u * u * from.y + 2 * u * e * cy + e * e * to.y));
}

// Fitts's law: far or small controls take longer to reach. For a distance of 300 and a control of
// 100 by 20, the smaller side gives log2(300 / 20 + 1) = 4, so 0.25 + 0.16 * 4 = 0.89 s. The floor
// of 8 on the size keeps a control of no height from dividing by zero.
double TutorialPointingTime(double distance, double width, double height)
{
    const double size = std::max(std::min(width, height), 8.0);
    const double seconds = 0.25 + 0.16 * std::log2(std::max(distance, 0.0) / size + 1);
    return std::clamp(seconds, 0.15, 1.6);
}

double NextTypingDelay(uint32_t& random)
{
    random = random * 1103515245u + 12345u;
    return (double)((random / 65536u) % 50u) / 1000.0 + 0.05;
}

// Reads the length from the lead byte alone. A stray continuation or invalid byte counts as 1, so
// typing moves on through malformed text.
int Utf8CharacterLength(unsigned char lead)
{
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// Allows 0.32 s a word with a floor of 1.4 s: ten words give 3.2 s, while four would give 1.28 s
// and so get 1.4 s. Words are runs between spaces, tabs and line feeds, so punctuation on its own
// counts as a word.
double CaptionReadingTime(std::string_view text)
{
    int words = 0;
    bool inWord = false;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\n';
        if (!blank && !inWord)
            ++words;
        inWord = !blank;
    }
    return std::max(0.32 * words, 1.4);
}

// Gives the library's key code, or -1 for a name it doesn't know. Matching is exact: "A" is known
// but "a" isn't. The arithmetic needs the library's letters, digits and F1 to F12 to be numbered
// in sequence.
int32_t TutorialKeyCode(std::string_view key)
{
    using ui::Key;
    if (key.size() == 1) {
        const char c = key[0];
        if (c >= 'A' && c <= 'Z')
            return (int32_t)Key::A + (c - 'A');
        if (c >= '0' && c <= '9')
            return (int32_t)Key::Num0 + (c - '0');
        switch (c) {
        case '\'': return (int32_t)Key::Apostrophe;
        case ',': return (int32_t)Key::Comma;
        case '-': return (int32_t)Key::Minus;
        case '.': return (int32_t)Key::Period;
        case '/': return (int32_t)Key::Slash;
        case ';': return (int32_t)Key::Semicolon;
        case '=': return (int32_t)Key::Equal;
        case '[': return (int32_t)Key::LeftBracket;
        case '\\': return (int32_t)Key::Backslash;
        case ']': return (int32_t)Key::RightBracket;
        case '`': return (int32_t)Key::GraveAccent;
        case '+': return (int32_t)Key::KeypadAdd;
        default: return -1;
        }
    }
    // Needs a digit from 1 to 9 after the F, so "F0" falls through to the names and fails there.
    // "F12" gives F1 + 11; "F13" and "F1x" give -1.
    if (key.size() >= 2 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9') {
        int number = 0;
        for (char c : key.substr(1)) {
            if (c < '0' || c > '9')
                return -1;
            number = number * 10 + (c - '0');
        }
        if (number >= 1 && number <= 12)
            return (int32_t)Key::F1 + number - 1;
        return -1;
    }
    static const struct {
        const char* name;
        Key key;
    } kNamed[] = {
        { "Enter", Key::Enter }, { "Escape", Key::Escape }, { "Tab", Key::Tab }, { "Space", Key::Space },
        { "Backspace", Key::Backspace }, { "Delete", Key::Delete }, { "Home", Key::Home }, { "End", Key::End },
        { "PageUp", Key::PageUp }, { "PageDown", Key::PageDown }, { "Insert", Key::Insert },
        { "Left", Key::LeftArrow }, { "Right", Key::RightArrow }, { "Up", Key::UpArrow }, { "Down", Key::DownArrow },
    };
    for (const auto& named : kNamed)
        if (key == named.name)
            return (int32_t)named.key;
    return -1;
}

// Lists the modifiers first and the main key last, so "Ctrl+End" gives LeftCtrl, then End.
// WorkKeyEvent presses in this order and lets go in reverse, so the modifiers are down for as long
// as the main key is. A chord that can't be read, or whose key is unknown, gives an empty list.
std::vector<int32_t> TutorialChordKeys(std::string_view chord)
{
    KeyChord parsed;
    if (!ParseKeyChord(chord, parsed))
        return {};
    const int32_t key = TutorialKeyCode(parsed.key);
    if (key < 0)
        return {};
    std::vector<int32_t> keys;
    if (parsed.ctrl)
        keys.push_back((int32_t)ui::Key::LeftCtrl);
    if (parsed.shift)
        keys.push_back((int32_t)ui::Key::LeftShift);
    if (parsed.alt)
        keys.push_back((int32_t)ui::Key::LeftAlt);
    keys.push_back(key);
    return keys;
}

// Applied by WorkCommandEvent when the run came from a file. The two prefixes cover whole groups
// of commands by name, so a new command under either prefix is refused without a change here.
bool RefusedInFileRun(const cmd::Command& command)
{
    if (mcp::NeedsFilesAccess(command))
        return true;
    const std::string_view name = command.name;
    return name.starts_with("mcp.") || name.starts_with("ai_access.") || name == "window.ai_access";
}

// Loading and starting

bool App::LoadTutorialText(const cmd::Args& args, std::string& text, std::string& error, bool* fromFile)
{
    // Cleared before anything can fail, so a built-in run and a failed read both leave it false;
    // it turns true once a file has been read. Callers that don't need it pass null.
    if (fromFile)
        *fromFile = false;
    // A file setting wins over a name; when it is given, the built-in runs aren't looked at, even
    // if the read fails.
    const std::string file = args.Get("file");
    if (!file.empty()) {
        if (!ReadFile(std::filesystem::u8path(file), text)) {
            error = "That file couldn't be read.";
            return false;
        }
        if (fromFile)
            *fromFile = true;
        return true;
    }
    std::string name = args.Get("name");
    const auto& runs = BuiltinTutorialRuns();
    // With neither a file nor a name, the first built-in run is chosen.
    if (name.empty() && !runs.empty())
        name = runs.front().id;
    for (const BuiltinTutorialRun& run : runs) {
        // Either the id or the title will do, compared exactly; the first row that matches wins.
        if (run.id == name || run.title == name) {
            text = run.text;
            return true;
        }
    }
    error = "There's no built-in tutorial called \"" + name + "\": " + BuiltinTutorialNames() + ".";
    return false;
}

// Every refusal comes before any state changes, so a run already playing goes on undisturbed when
// the new text can't be parsed or the user is signed in. False comes with the reason in `error`.
bool App::StartTutorial(const std::string& text, std::string& error, bool fromFile)
{
    if (signedInToSchool) {
        error = "Tutorials play in the demonstration school, so they never change reports on the school's server. "
                "Sign out (Help > Sign out), choose Demonstration mode, then play it.";
        return false;
    }
    TutorialRun run;
    if (!ParseTutorialRun(text, run, error))
        return false;
    if (tutorial.playing) {
        // Ended properly instead of being overwritten, because keys and buttons it holds down
        // would otherwise stay down in the library.
        EndTutorial("");
        // The run that ended gave way to this one: the tutorial window doesn't say it finished.
        tutorialFinishedAsked = false;
    }
    showAdvancedItems = false;

    const double now = SteadySeconds();
    // A fresh record puts position, clock, waits and held keys back to their defaults; what the
    // new run needs is then filled in.
    tutorial = TutorialPlayback();
    tutorial.run = std::move(run);
    tutorial.playing = true;
    tutorial.fromFile = fromFile;
    tutorial.shot = tutorial.run.camera;
    // A copy of the setting, which the C key can switch for this run without touching the setting
    // itself.
    tutorial.cameraOn = settings.tutorial_camera;
    tutorial.lastFrame = now;
    // HandleTutorialInput ignores mouse movement for two seconds from this time, so a hand still
    // on the mouse after starting the run doesn't end it.
    tutorial.graceStart = now;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    tutorial.pointer = ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f);
    // Marks a new run. StepTutorial and WorkCommandEvent compare it with the number they began
    // with, to notice that a command has replaced the run, and its events, under them.
    ++tutorialSerial;

    // Targets are looked up in the control map, so it has to be recording while a run plays.
    uimap::SetRecording(true);
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;

    // A video being made has started its voice work already, and shows no status.
    if (video.making)
        return true;
    StartVoiceWork(tutorial.run, "");
    const std::string title = tutorial.run.title.empty() ? "a tutorial" : tutorial.run.title;
    ShowStatus("Playing \"" + title + "\": Esc stops, Space pauses, moving the mouse takes over.");
    return true;
}

// Does nothing unless a run is playing, so it may be called twice. It first lets go of what the
// run holds down, then stops the voice, hands the cursor back and reports the message. An empty
// message shows no status.
void App::EndTutorial(const std::string& message)
{
    if (!tutorial.playing)
        return;
    if (tutorial.buttonDown) {
        ui::AddMouseButtonEvent(tutorial.button, false);
        tutorial.buttonDown = false;
    }
    for (auto key = tutorial.keysDown.rbegin(); key != tutorial.keysDown.rend(); ++key)
        ui::AddKeyEvent((ui::Key)*key, false);
    tutorial.keysDown.clear();
    // Keys typed for a moment, such as Enter for a new line, are still down until the next frame,
    // and a run that ends now has no next frame to release them.
    for (int32_t key : tutorial.releaseNext)
        ui::AddKeyEvent((ui::Key)key, false);
    tutorial.releaseNext.clear();

    tutorial.playing = false;
    tutorial.camera = TutorialCamera();
    // A video's voice work goes on to its finish, which takes the placed clips.
    if (!video.making)
        StopVoice();
    ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
    // The map goes on recording while a list of the controls is still to be written, or a
    // tutorial is being recorded.
    if (tutorialHooks.framesLeft <= 0 && tutorialHooks.controlsPeriod <= 0 && !recorder.recording)
        uimap::SetRecording(false);

    tutorial.closingMessage = message;
    tutorial.endedAt = SteadySeconds();
    WriteTutorialResult(message);
    if (!message.empty())
        ShowStatus(message);
    if (startOptions.guest && !video.making && !recorder.recording)
        tutorialFinishedAsked = true;
}

// A failure has two outcomes. A run kept open records the reason under the event's position and
// sets `skipped`, on which StepTutorial moves to the next event; any other run ends here. Callers
// must return at once, since the run may be over.
void App::StopTutorialAtLine(const TutorialEvent& event, const std::string& reason)
{
    if (tutorial.keptOpen) {
        tutorial.notDone[tutorial.position] = reason;
        tutorial.skipped = true;
        return;
    }
    EndTutorial("The tutorial stopped at line " + std::to_string(event.line) + ": " + reason);
}

// Finding controls

std::optional<uimap::Control> App::FindTutorialTarget(const std::string& address)
{
    // Called again each frame until the control appears. An empty answer means either still
    // waiting or given up; StepTutorial tells them apart by `skipped` and `playing`.
    if (std::optional<uimap::Control> found = uimap::Find(address)) {
        // An AI presenting works the tutorial's part of the program only.
        if (aiPresentation.presenting && PresenterRefusesControl(found->name)) {
            const TutorialEvent& event = tutorial.run.events[tutorial.position];
            StopTutorialAtLine(event,
                "the control \"" + found->name
                    + "\" is one an AI may not use (updates, support, crash reports, voice accounts and settings "
                      "are left to the teacher).");
            return std::nullopt;
        }
        return found;
    }
    // Scrolling is asked for on the first miss alone, as the wait is still zero then; later misses
    // just add up time.
    if (tutorial.targetWait == 0)
        ShowReportTarget(address);
    tutorial.targetWait += tutorial.frameStep;
    if (tutorial.targetWait > kTargetPatience) {
        const TutorialEvent& event = tutorial.run.events[tutorial.position];
        StopTutorialAtLine(event, "the control \"" + address + "\" isn't on screen (the program may have changed).");
    }
    return std::nullopt;
}

// Asks the report view to scroll to the section an address names, by title or by number counted
// from 1: "Report/section:3" matches a section titled "3" or the third one, index 2. Addresses
// with other prefixes, or that match nothing, change nothing.
void App::ShowReportTarget(const std::string& address)
{
    static const char* const kPrefixes[] = { "Report/section:", "Report/status:", "Report/assessment:" };
    for (const char* prefix : kPrefixes) {
        const size_t length = std::strlen(prefix);
        if (address.compare(0, length, prefix) != 0)
            continue;
        const std::string rest = address.substr(length);
        const OpenLayout& layout = PupilLayout(openClass, currentPupil);
        int match = -1;
        // The loop doesn't stop at a match, so when several sections fit, the last one is used.
        for (size_t i = 0; i < layout.sections.size(); ++i)
            if (layout.sections[i].title == rest || std::to_string(i + 1) == rest)
                match = (int)i;
        if (match >= 0)
            reportView.scrollToSection = match;
    }
}

// One frame

void App::StepTutorial()
{
    // Runs before the playing test, so the hooks work when no tutorial plays.
    StepTutorialHooks();
    if (!tutorial.playing)
        return;

    const double now = SteadySeconds();
    // A fixed step makes the run's time independent of the real clock; otherwise the time since
    // the last frame is used, up to the cap.
    const double dt = tutorial.fixedStep > 0 ? tutorial.fixedStep : std::min(now - tutorial.lastFrame, kMaxFrameStep);
    tutorial.lastFrame = now;
    tutorial.frameStep = dt;

    // Keys pressed for a moment in the last frame go up now.
    for (int32_t key : tutorial.releaseNext)
        ui::AddKeyEvent((ui::Key)key, false);
    // This release comes before the pause test below, so pausing straight after a typed Enter
    // doesn't leave the key down.
    tutorial.releaseNext.clear();
    tutorial.keyPressedNow = false;

    // Rings and the key hint age by frame time even while the run is paused, so they still fade.
    for (ClickRing& ring : tutorial.rings)
        ring.age += dt;
    std::erase_if(tutorial.rings, [](const ClickRing& ring) { return ring.age > kRingLife; });
    // A negative age means no key hint is showing and is left as it is.
    if (tutorial.keyHintAge >= 0)
        tutorial.keyHintAge += dt;

    if (tutorial.paused)
        return;
    // The run's own clock stands still while paused. Timed events and the end of speech are
    // measured on it, so both shift with the pause.
    tutorial.clock += dt;

    const uint64_t serial = tutorialSerial;
    int completed = 0;
    // Several events can finish in one frame. The loop breaks at the first one that has to wait,
    // and the camera and pointer are then still updated below; the returns skip that, as the run
    // has ended or been replaced.
    while (completed < kEventsPerFrame) {
        if (!tutorial.playing || tutorialSerial != serial)
            return;
        if (tutorial.pauseLeft > 0) {
            tutorial.pauseLeft -= dt;
            if (tutorial.pauseLeft > 0)
                break;
        }
        if (tutorial.position >= tutorial.run.events.size()) {
            const bool speaking = tts::StillSpeaking(captionVoice, tutorial.clock);
            // A run kept open stays at its end waiting for more events; others wait for the last
            // caption's voice, so it isn't cut off.
            if (tutorial.keptOpen || speaking)
                break;
            tutorial.caption.clear();
            tutorial.highlights.clear();
            tutorial.reachedTheEnd = true;
            EndTutorial(video.making ? "" : "Tutorial finished.");
            return;
        }
        const TutorialEvent& event = tutorial.run.events[tutorial.position];
        // An event with a time doesn't begin before the clock reaches it; a negative time means
        // none was given. It is tested at step 0 alone, so an event already under way isn't held
        // up.
        if (tutorial.step == 0 && event.time >= 0 && event.time > tutorial.clock)
            break;
        // Handed on by reference, because a caption without a pause of its own works one out.
        double pause = event.pause;
        tutorial.skipped = false;
        const bool done = WorkTutorialEvent(tutorial.position, dt, pause);
        // The event may have ended or replaced the run. `event` refers into the old list, so
        // nothing of it may be used past this point in that case.
        if (!tutorial.playing || tutorialSerial != serial)
            return;
        if (tutorial.skipped) {
            // A drag whose end control never appeared is given up with the button still down;
            // without this release the following events would go on dragging.
            if (tutorial.buttonDown) {
                ui::AddMouseButtonEvent(tutorial.button, false);
                tutorial.buttonDown = false;
            }
            pause = 0;
        } else if (!done) {
            break;
        }
        ++tutorial.position;
        // Each event starts from step 0 with its times at zero; the workers rely on this and don't
        // clear them on entry.
        tutorial.step = 0;
        tutorial.stepTime = 0;
        tutorial.targetWait = 0;
        tutorial.pauseLeft = pause;
        ++completed;
    }

    DirectTutorialCamera(dt);
    // Written every frame, moving or not, because the platform back-end has just put the real
    // mouse's place and buttons in the same fields.
    ui::AddMousePosEvent(tutorial.pointer.x, tutorial.pointer.y);
    for (int button = 0; button < 3; ++button)
        ui::AddMouseButtonEvent(button, tutorial.buttonDown && tutorial.button == button);
}

// Returns true when the event is finished and false to be called again next frame. Events that
// take time keep their progress in `step` and `stepTime`.
bool App::WorkTutorialEvent(uint64_t index, double dt, double& pause)
{
    const TutorialEvent& event = tutorial.run.events[index];
    switch (event.kind) {
    case TutorialEvent::kNone:
        return true;
    case TutorialEvent::kChapter:
        tutorial.camera.AimAtWholeWindow();
        tutorial.chapterTitle = event.text;
        ++tutorial.chapters;
        return true;
    case TutorialEvent::kCaption:
        return WorkCaption(event, dt, pause);
    case TutorialEvent::kHighlight:
        // Controls that aren't on screen are scrolled to but not waited for, so a highlight
        // doesn't hold up or stop the run.
        for (const std::string& target : event.targets)
            if (!uimap::Find(target))
                ShowReportTarget(target);
        tutorial.highlights = event.targets;
        tutorial.note = event.text;
        return true;
    case TutorialEvent::kPoint:
    case TutorialEvent::kClick:
    case TutorialEvent::kDrag:
    case TutorialEvent::kType:
        return WorkPointerEvent(event, dt);
    case TutorialEvent::kKey:
        return WorkKeyEvent(event, dt);
    case TutorialEvent::kRun:
    case TutorialEvent::kCheck:
        return WorkCommandEvent(event);
    case TutorialEvent::kWait:
        tutorial.stepTime += dt;
        return tutorial.stepTime >= event.wait;
    case TutorialEvent::kCamera:
        tutorial.shot = event.text;
        return true;
    }
    return true;
}

// Shows the caption at once when the voice is off or the text is empty. With the voice on, it
// waits for the last caption to finish and for this one's clip, so text and speech appear
// together. A pause given by the event is kept; otherwise one is worked out from the clip or the
// word count.
bool App::WorkCaption(const TutorialEvent& event, double dt, double& pause)
{
    if (!captionVoice.on || event.text.empty()) {
        tutorial.caption = event.text;
        if (pause <= 0 && !event.text.empty())
            pause = CaptionReadingTime(event.text);
        return true;
    }
    if (tts::StillSpeaking(captionVoice, tutorial.clock))
        return false;
    audio::Wave clip;
    if (!tts::FindCaptionClip(captionVoice, event.text, clip)) {
        captionVoice.clipWait += dt;
        if (captionVoice.clipWait < kClipPatience)
            return false;
    }
    captionVoice.clipWait = 0;
    tutorial.caption = event.text;
    // A clip without samples or rate is treated as no clip, which also guards the division below.
    if (!clip.samples.empty() && clip.rate > 0) {
        // While a video is made the clip goes into its sound at the video's present time.
        captionVoice.clipSound = 0;
        if (video.making)
            video.placedSounds.push_back({ video.Time(), clip });
        else
            captionVoice.clipSound = platform::PlayWave(clip);
        const double length = (double)clip.samples.size() / clip.rate;
        captionVoice.speakingUntil = tutorial.clock + length;
        // Events resume at four fifths of the clip: 48000 samples at 24000 a second last 2 s, so
        // the pause is 1.6 s. The pointer can then move under the last words, while a following
        // caption still waits for the speech to end.
        if (pause <= 0)
            pause = std::max(0.8 * length, 0.5);
    } else if (pause <= 0) {
        pause = CaptionReadingTime(event.text);
    }
    return true;
}

// Runs a command or check event within one frame. A name the registry doesn't have passes both
// refusals below and goes to RunCommand, whose result decides.
bool App::WorkCommandEvent(const TutorialEvent& event)
{
    const bool check = event.kind == TutorialEvent::kCheck;
    // Copies: the command may start another run, which replaces the events.
    const std::string name = event.command;
    const std::string contains = event.contains;
    const TutorialEvent copy = event;
    const cmd::Command* command = registry.Find(name);
    if (command && check && !command->readOnly) {
        StopTutorialAtLine(copy, "the check " + name + " isn't a question command, so it can't check anything.");
        return false;
    }
    if (command && tutorial.fromFile && RefusedInFileRun(*command)) {
        StopTutorialAtLine(copy,
            "a tutorial from a file can't run " + name + " (it needs Files access, scripts, macros or AI access set-up).");
        return false;
    }
    const uint64_t serial = tutorialSerial;
    const cmd::Result result = RunCommand(name, copy.settings);
    // The command itself started or ended a run. Returning true is harmless, since StepTutorial
    // makes the same test before it moves the position.
    if (tutorialSerial != serial || !tutorial.playing)
        return true;
    if (!result.ok) {
        StopTutorialAtLine(copy, result.message);
        return false;
    }
    // The text must appear with the same letter case. A check without such text passes as soon as
    // the command succeeds.
    if (check && !contains.empty() && result.message.find(contains) == std::string::npos) {
        StopTutorialAtLine(copy, "the check " + name + " expected \"" + contains + "\".");
        return false;
    }
    return true;
}

// Pointer events: 0 start, 1 moving, 2 arrived, 3 pressed, 4 released, 5 dragging, 6 typing,
// 7 finishing.
bool App::WorkPointerEvent(const TutorialEvent& event, double dt)
{
    // Goes round a second time only from step 0, so finding the control and the first bit of
    // movement share a frame. Every other step ends the frame, which keeps a press and its release
    // in different frames.
    for (;;) {
        const int32_t before = tutorial.step;
        bool done = false;
        switch (tutorial.step) {
        case 0: {
            // Typing with no target, or into the control pressed last, goes straight to the keys;
            // a new click there would move the text cursor or drop the selection.
            if (event.kind == TutorialEvent::kType && (event.target.empty() || event.target == tutorial.lastPressed)) {
                tutorial.typed = 0;
                tutorial.keyDelay = 0.15;
                tutorial.step = 6;
                break;
            }
            std::optional<uimap::Control> control = FindTutorialTarget(event.target);
            if (!control)
                return false;
            tutorial.targetWait = 0;
            tutorial.moveFrom = tutorial.pointer;
            tutorial.moveTo = AimPoint(*control, event.kind == TutorialEvent::kType);
            // A duration from the run wins, even 0, which makes the pointer jump: step 1 takes a
            // move time of 0 as already arrived.
            tutorial.moveTime = event.duration >= 0 ? event.duration
                : TutorialPointingTime(Distance(tutorial.pointer, tutorial.moveTo), control->max.x - control->min.x,
                    control->max.y - control->min.y);
            tutorial.corrected = false;
            tutorial.step = 1;
            break;
        }
        case 1: {
            tutorial.stepTime += dt;
            const double v = tutorial.moveTime > 0 ? std::clamp(tutorial.stepTime / tutorial.moveTime, 0.0, 1.0) : 1.0;
            tutorial.pointer = TutorialCurvePoint(tutorial.moveFrom, tutorial.moveTo, TutorialEase(v));
            if (v >= 1)
                tutorial.step = 2;
            break;
        }
        case 2: {
            tutorial.stepTime += dt;
            if (event.kind == TutorialEvent::kPoint) {
                done = tutorial.stepTime > 0.9;
                break;
            }
            // Rests 0.14 s on the control before pressing, so the program has frames in which to
            // see the pointer over it.
            if (tutorial.stepTime < 0.14)
                break;
            if (std::optional<uimap::Control> control = uimap::Find(event.target)) {
                const ImVec2 aim = AimPoint(*control, event.kind == TutorialEvent::kType);
                // The control may have moved while the pointer travelled, for instance through
                // scrolling. More than 3 units off, the pointer makes one short correction;
                // `corrected` stops it chasing a control that keeps moving. A control that has
                // gone is pressed where it was.
                if (Distance(aim, tutorial.pointer) > 3 && !tutorial.corrected) {
                    tutorial.corrected = true;
                    tutorial.moveFrom = tutorial.pointer;
                    tutorial.moveTo = aim;
                    tutorial.moveTime = 0.25;
                    tutorial.step = 1;
                    break;
                }
            }
            tutorial.button = event.button == "right" ? 1 : event.button == "middle" ? 2 : 0;
            ui::AddMouseButtonEvent(tutorial.button, true);
            tutorial.buttonDown = true;
            tutorial.rings.push_back(ClickRing { tutorial.pointer.x, tutorial.pointer.y, 0, tutorial.button });
            tutorial.presses = 1;
            // Remembered across events, so that a type event for the same control needn't click
            // again.
            tutorial.lastPressed = event.target;
            tutorial.step = 3;
            break;
        }
        case 3: {
            tutorial.stepTime += dt;
            if (event.kind == TutorialEvent::kDrag) {
                // The button stays down while the end control is looked for. The wait was set to
                // zero at step 0, so this control gets the full patience too.
                std::optional<uimap::Control> control = FindTutorialTarget(event.to);
                if (!control)
                    return false;
                tutorial.moveFrom = tutorial.pointer;
                tutorial.moveTo = AimPoint(*control, false);
                tutorial.moveTime = event.duration >= 0 ? event.duration : 0.6;
                tutorial.step = 5;
                break;
            }
            if (tutorial.stepTime >= 0.07) {
                ui::AddMouseButtonEvent(tutorial.button, false);
                tutorial.buttonDown = false;
                tutorial.step = 4;
            }
            break;
        }
        case 4: {
            tutorial.stepTime += dt;
            // After the first release a double click goes back to step 3 for a second press;
            // `presses` then lets it pass. About 0.07 s held and 0.06 s let go keeps both presses
            // within the library's default double-click time of 0.3 s.
            if (event.doubleClick && tutorial.presses < 2) {
                if (tutorial.stepTime > 0.06) {
                    ui::AddMouseButtonEvent(tutorial.button, true);
                    tutorial.buttonDown = true;
                    tutorial.rings.push_back(ClickRing { tutorial.pointer.x, tutorial.pointer.y, 0, tutorial.button });
                    tutorial.presses = 2;
                    tutorial.step = 3;
                }
                break;
            }
            if (tutorial.stepTime >= 0.1) {
                if (event.kind == TutorialEvent::kType) {
                    tutorial.typed = 0;
                    tutorial.keyDelay = 0.15;
                    tutorial.step = 6;
                } else {
                    tutorial.step = 7;
                }
            }
            break;
        }
        case 5: {
            tutorial.stepTime += dt;
            const double v = tutorial.moveTime > 0 ? std::clamp(tutorial.stepTime / tutorial.moveTime, 0.0, 1.0) : 1.0;
            // A drag moves in a straight line at even speed, unlike the curved, eased approach.
            tutorial.pointer = ImVec2(tutorial.moveFrom.x + (tutorial.moveTo.x - tutorial.moveFrom.x) * (float)v,
                tutorial.moveFrom.y + (tutorial.moveTo.y - tutorial.moveFrom.y) * (float)v);
            if (v >= 1) {
                ui::AddMouseButtonEvent(tutorial.button, false);
                tutorial.buttonDown = false;
                tutorial.step = 7;
            }
            break;
        }
        case 6: {
            tutorial.stepTime += dt;
            const std::string& text = event.text;
            // Catches empty text, which would otherwise be read past its end by TypeNextCharacter.
            if (tutorial.typed >= text.size()) {
                tutorial.step = 7;
                break;
            }
            if (tutorial.stepTime < tutorial.keyDelay)
                break;
            TypeNextCharacter(text);
            // Cleared by hand because the return below bypasses the reset at the end of the loop.
            tutorial.stepTime = 0;
            tutorial.keyDelay = NextTypingDelay(tutorial.random);
            if (tutorial.typed >= text.size())
                tutorial.step = 7;
            // The next sub-state begins with the next frame.
            return false;
        }
        case 7:
            tutorial.stepTime += dt;
            done = tutorial.stepTime > 0.25;
            break;
        default:
            done = true;
            break;
        }
        if (done)
            return true;
        if (tutorial.step != before)
            tutorial.stepTime = 0;
        if (before != 0 || tutorial.step == 0)
            return false;
    }
}

// Sends one whole UTF-8 character and moves `typed` past it. The caller must make sure that
// `typed` is still inside the text.
void App::TypeNextCharacter(const std::string& text)
{
    const size_t at = (size_t)tutorial.typed;
    // Limited to the bytes that are left, so a character cut off at the end of the text isn't read
    // beyond it.
    const size_t length = std::min<size_t>((size_t)Utf8CharacterLength((unsigned char)text[at]), text.size() - at);
    tutorial.typed += length;
    // A line feed goes in as the Enter key, since text boxes act on the key. It is let go at the
    // start of the next frame through `releaseNext`.
    if (text[at] == '\n') {
        ui::AddKeyEvent(ui::Key::Enter, true);
        tutorial.releaseNext.push_back((int32_t)ui::Key::Enter);
        return;
    }
    const unsigned char lead = (unsigned char)text[at];
    unsigned int code = lead;
    if (length == 2)
        code = lead & 0x1F;
    else if (length == 3)
        code = lead & 0x0F;
    else if (length == 4)
        code = lead & 0x07;
    // Each continuation byte adds six bits: for "é", bytes C3 A9, 0x03 shifted by six is 0xC0, and
    // 0x29 makes it 0xE9.
    for (size_t i = 1; i < length; ++i)
        code = (code << 6) | ((unsigned char)text[at + i] & 0x3F);
    ui::AddInputCharacter(code);
}

// Key events: 0 press, 1 held, 2 let go.
bool App::WorkKeyEvent(const TutorialEvent& event, double dt)
{
    // A chord that can't be read presses nothing, yet its hint is shown and the event takes its
    // usual time.
    if (tutorial.step == 0) {
        tutorial.keysDown = TutorialChordKeys(event.chord);
        for (int32_t key : tutorial.keysDown)
            ui::AddKeyEvent((ui::Key)key, true);
        tutorial.keyPressedNow = true;
        tutorial.keyHint = event.chord;
        tutorial.keyHintAge = 0;
        tutorial.step = 1;
        tutorial.stepTime = 0;
    }
    if (tutorial.step == 1) {
        tutorial.stepTime += dt;
        // Never let go in the frame that pressed: the library would see neither.
        if (tutorial.stepTime > 0.08 && !tutorial.keyPressedNow) {
            for (auto key = tutorial.keysDown.rbegin(); key != tutorial.keysDown.rend(); ++key)
                ui::AddKeyEvent((ui::Key)*key, false);
            tutorial.keysDown.clear();
            tutorial.step = 2;
            // `stepTime` isn't cleared on release, so the 0.35 s counts from the press. Normally
            // this is false and the last step waits out the rest.
            return tutorial.stepTime > 0.35;
        }
        return false;
    }
    tutorial.stepTime += dt;
    return tutorial.stepTime > 0.35;
}

// The user's input while a run plays

bool App::HandleTutorialInput(int kind, float x, float y, int virtualKey)
{
    // While a video is made every input is the player's; Esc stops the video.
    if (video.making) {
        // Kind 2 is a key press with a Windows virtual-key code, and 27 is Esc.
        if (kind == 2 && virtualKey == 27) {
            video.stoppedEarly = "stopped with Esc";
            EndTutorial("");
            FinishVideoCapture();
        }
        return true;
    }
    // While paused, input goes to the program as usual, so Space doesn't resume the run here;
    // ResumeTutorial does.
    if (!tutorial.playing || tutorial.paused)
        return false;
    const double now = SteadySeconds();
    if (kind == 2) {
        if (virtualKey == 27) {
            EndTutorial("Tutorial stopped.");
        } else if (virtualKey == 32) {
            tutorial.paused = true;
            // The caption being spoken stops with the run.
            if (captionVoice.on)
                platform::StopSound();
            // The user's own mouse works on the window as it is, so the view is whole at once.
            tutorial.camera.AimAtWholeWindow();
            tutorial.camera.JumpToTarget();
            ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
        } else if (virtualKey == 67) {
            tutorial.cameraOn = !tutorial.cameraOn;
        }
        return true;
    }
    // Kind 0 is mouse movement. Other kinds, like keys without a meaning here, are taken and
    // ignored so that they can't disturb the run.
    if (kind != 0)
        return true;
    if (now - tutorial.graceStart < 2.0)
        return true;
    // The starting point is renewed every half second, so what counts is quick movement: a slow
    // drift or a knocked desk doesn't add up to taking over.
    if (!tutorial.watchingMouse || now - tutorial.anchorTime > 0.5) {
        tutorial.watchingMouse = true;
        tutorial.mouseAnchor = ImVec2(x, y);
        tutorial.anchorTime = now;
        return true;
    }
    const float scale = host ? host->DpiScale() : 1.0f;
    // The limit grows with the display scale: 150 pixels at 100%, 225 at 150%.
    if (Distance(ImVec2(x, y), tutorial.mouseAnchor) > 150 * scale)
        EndTutorial("You've taken over: carry on from here.");
    return true;
}

void App::ResumeTutorial()
{
    if (!tutorial.playing || !tutorial.paused)
        return;
    tutorial.paused = false;
    tutorial.watchingMouse = false;
    // Restarts the two seconds of grace, as the user's hand is probably still on the mouse that
    // resumed the run. The old anchor is dropped for the same reason.
    tutorial.graceStart = SteadySeconds();
    tutorial.lastFrame = tutorial.graceStart;
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
}

bool App::TutorialTakesInput() const
{
    // A video takes the input even when no run is playing or the run is paused, matching the first
    // test in HandleTutorialInput.
    return video.making || (tutorial.playing && !tutorial.paused);
}

}
