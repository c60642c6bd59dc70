// The tutorial recorder (App::StartRecording ... App::DrawRecordingBar) and its commands. See
// tutorial_recorder.h.
//
//   DrawFrame()
//   | ImGui::NewFrame()
//   | RecordTutorialInput()        the frame's mouse and keys, read before any window draws
//   | | per mouse button           a press notes the control under the mouse (the map of the
//   | |                            frame before); its release makes a click, a double click
//   | |                            or a drag of it
//   | | keyboard                   unless the bar has the keyboard: characters into the
//   | |                            typing, Backspace edits it, named keys and Ctrl/Alt letters
//   | |                            become key events
//   | windows
//   | DrawRecordingBar()           the password check of the frame's typing, then the bar
//
// Typing is gathered and written out as one type event before the next click, key, caption or
// chapter, and at the stop. An event's pause is filled in when the next event comes.
//
// Password fields: the fields that go through ui::InputText note when they hold the keyboard.
// Typing that goes into one is recorded as kRecordedPasswordText, never as what was typed. The
// recorder knows before the windows draw whether the field that held the keyboard in the frame
// before still does; a field that takes the keyboard during the frame (Tab into it) is known
// only after the windows, so the frame's characters typed in the clear are then replaced.

#include "tutorial/tutorial_recorder.h"

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "commands/param_builders.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "platform/folders.h"
#include "tutorial/uimap.h"
#include "writing/window_helpers.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <system_error>

namespace qm {

namespace {

// The bar's controls as the map names them (the bar is named by its id), left out when the
// control under the mouse is looked up.
constexpr const char* kBarControls = "tutorialrec/";
// More than this many pixels between a press and its release over another control: a drag.
constexpr float kDragDistance = 8.0f;
// The longest base name kept, in bytes: room for " (NNN).run" in a file name.
constexpr size_t kLongestBaseName = 200;

constexpr const char* kButtonNames[3] = { "left", "right", "middle" };

struct NamedKey {
    ui::Key key;
    const char* name;
};

// The keys recorded by name, in the order they are looked at.
constexpr NamedKey kNamedKeys[] = {
    { ui::Key::Enter, "Enter" }, { ui::Key::KeypadEnter, "Enter" }, { ui::Key::Escape, "Escape" },
    { ui::Key::Tab, "Tab" }, { ui::Key::Delete, "Delete" }, { ui::Key::Home, "Home" }, { ui::Key::End, "End" },
    { ui::Key::PageUp, "PageUp" }, { ui::Key::PageDown, "PageDown" }, { ui::Key::LeftArrow, "Left" },
    { ui::Key::RightArrow, "Right" }, { ui::Key::UpArrow, "Up" }, { ui::Key::DownArrow, "Down" },
    { ui::Key::F1, "F1" }, { ui::Key::F2, "F2" }, { ui::Key::F3, "F3" }, { ui::Key::F4, "F4" },
    { ui::Key::F5, "F5" }, { ui::Key::F6, "F6" }, { ui::Key::F7, "F7" }, { ui::Key::F8, "F8" },
    { ui::Key::F9, "F9" }, { ui::Key::F10, "F10" }, { ui::Key::F11, "F11" }, { ui::Key::F12, "F12" },
};

bool EndsWith(const std::string& text, std::string_view tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The characters from `from` on become the placeholder, once: typing that already ends in it
// (the same password, typed over several frames) keeps just the one.
void MaskFrom(std::string& text, size_t from)
{
    if (from > text.size())
        return;
    text.erase(from);
    if (!EndsWith(text, kRecordedPasswordText))
        text += kRecordedPasswordText;
}

ImGuiWindow* RecorderWindow()
{
    return ImGui::FindWindowByName(kRecorderWindowName);
}

}

// [SECTION] Rules

double RecordedPause(double gap)
{
    if (!(gap > 1.2))
        return 0;
    return std::min(std::round((gap - 0.6) * 10) / 10, 4.0);
}

std::string RecordingBaseName(std::string_view title, const std::tm& local)
{
    std::string base(title);
    if (base.empty()) {
        char stamp[64];
        std::strftime(stamp, sizeof stamp, "Recording %Y-%m-%d %H%M", &local);
        base = stamp;
    }
    for (char& c : base) {
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            c = '-';
    }
    if (base.size() > kLongestBaseName) {
        size_t cut = kLongestBaseName;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut;
        base.resize(cut);
    }
    return base;
}

std::filesystem::path FreeRecordingPath(const std::filesystem::path& folder, const std::string& base)
{
    std::filesystem::path path = folder / std::filesystem::u8path(base + ".run");
    for (int number = 2;; ++number) {
        std::error_code error;
        const bool taken = std::filesystem::exists(std::filesystem::symlink_status(path, error));
        if (error || !taken)
            return path;
        path = folder / std::filesystem::u8path(base + " (" + std::to_string(number) + ").run");
    }
}

std::string RecordedKeyPrefix(bool ctrl, bool shift, bool alt)
{
    std::string prefix;
    if (ctrl)
        prefix += "Ctrl+";
    if (shift)
        prefix += "Shift+";
    if (alt)
        prefix += "Alt+";
    return prefix;
}

void EraseLastCharacter(std::string& text)
{
    if (text.empty())
        return;
    size_t at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    text.erase(at);
}

// [SECTION] Start and stop

bool App::StartRecording(std::string& error)
{
    // Recordings are shared: no real pupil's name may go into one.
    if (signedInToSchool) {
        error = "Tutorials are recorded in the demonstration school, so no real pupil's name goes into one. "
                "Sign out (Help > Sign out), choose Demonstration mode, then record.";
        return false;
    }
    if (tutorial.playing) {
        error = "A tutorial is playing: stop it first.";
        return false;
    }
    showAdvancedItems = false;
    recorder = RecorderState();
    recorder.recording = true;
    recorder.lastEventAt = ImGui::GetTime();
    recorder.run.title = "My tutorial";
    uimap::SetRecording(true);
    ShowStatus("Recording a tutorial: work the program as you'd show someone. Add captions from the recorder's bar.");
    return true;
}

std::string App::StopRecording(bool save)
{
    recorder.saveFailed = false;
    if (!recorder.recording)
        return {};
    FlushRecordedTyping();
    recorder.recording = false;
    // The map stays on for a run that plays, or a list of the controls still to be written.
    if (!tutorial.playing && tutorialHooks.framesLeft <= 0 && tutorialHooks.controlsPeriod <= 0)
        uimap::SetRecording(false);
    if (!save || recorder.run.events.empty()) {
        ShowStatus("Recording thrown away.");
        return {};
    }

    const std::filesystem::path folder = platform::EnsureFolder(platform::SettingsFolder() / "tutorials");
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    (void)localtime_r(&now, &local);
    const std::filesystem::path path = FreeRecordingPath(folder, RecordingBaseName(recorder.run.title, local));
    if (!WriteFileAtomic(path, WriteTutorialRun(recorder.run))) {
        recorder.saveFailed = true;
        ShowStatus("The recording couldn't be saved.");
        return {};
    }
    ShowStatus("Saved \"" + path.filename().string() + "\": it's in Help > Tutorials.");
    return path.string();
}

cmd::Result App::StopRecordingCommand(const cmd::Args& args)
{
    if (!recorder.recording)
        return { false, "Nothing is being recorded." };
    const std::string path = StopRecording(args.Flag("save"));
    // A save that failed is no recording thrown away.
    if (recorder.saveFailed)
        return { false, "The recording couldn't be saved." };
    return { true, path.empty() ? "Thrown away." : "Saved as " + path + "." };
}

void App::RegisterRecordingCommands()
{
    cmd::Command record;
    record.name = "tutorial.record";
    record.title = "Record a tutorial";
    record.help = "Starts recording what you do as a tutorial run (in the demonstration school); tutorial.record_stop "
                  "saves it.";
    record.available = cmd::AlwaysAvailable;
    record.opensWindow = true;
    record.handler = [this](const cmd::Args&) -> cmd::Result {
        std::string error;
        if (!StartRecording(error))
            return { false, error };
        return { true, "" };
    };
    registry.Add(std::move(record));

    cmd::Command stop;
    stop.name = "tutorial.record_stop";
    stop.title = "Stop recording the tutorial";
    stop.help = "Stops recording and saves the run in the tutorials folder (save=false throws it away).";
    cmd::Param save("save", "Keep it (true) or throw it away.");
    save.kind = cmd::kTrueFalse;
    save.defaultValue = "true";
    stop.params = { save };
    stop.available = cmd::AlwaysAvailable;
    stop.opensWindow = true;
    stop.handler = [this](const cmd::Args& args) { return StopRecordingCommand(args); };
    registry.Add(std::move(stop));
}

// [SECTION] Events

void App::AddRecordedEvent(TutorialEvent event)
{
    const double now = ImGui::GetTime();
    std::vector<TutorialEvent>& events = recorder.run.events;
    if (!events.empty() && now - recorder.lastEventAt > 1.2)
        events.back().pause = RecordedPause(now - recorder.lastEventAt);
    recorder.lastEventAt = now;
    events.push_back(std::move(event));
}

void App::FlushRecordedTyping()
{
    if (recorder.typed.empty())
        return;
    TutorialEvent event;
    event.kind = TutorialEvent::kType;
    event.target = recorder.lastTarget;
    event.text = std::move(recorder.typed);
    recorder.typed.clear();
    recorder.typedSecret = false;
    AddRecordedEvent(std::move(event));
    // Characters of this frame typed in the clear went with it: the password check at the
    // frame's end looks there.
    if (recorder.clearFrom >= 0) {
        recorder.clearEvent = (long long)recorder.run.events.size() - 1;
        recorder.clearEventFrom = recorder.clearFrom;
        recorder.clearFrom = -1;
    }
}

void App::AddRecordedKey(const std::string& name)
{
    FlushRecordedTyping();
    const ImGuiIO& io = ImGui::GetIO();
    TutorialEvent event;
    event.kind = TutorialEvent::kKey;
    event.chord = RecordedKeyPrefix(io.KeyCtrl, io.KeyShift, io.KeyAlt) + name;
    AddRecordedEvent(std::move(event));
}

void App::AddRecordedCaption(TutorialEvent::Kind kind)
{
    if (recorder.captionDraft.empty())
        return;
    FlushRecordedTyping();
    TutorialEvent event;
    event.kind = kind;
    event.text = std::move(recorder.captionDraft);
    recorder.captionDraft.clear();
    AddRecordedEvent(std::move(event));
}

void App::AddRecordedHighlight()
{
    if (recorder.lastTarget.empty())
        return;
    // Typing under way isn't written out first: it follows with the next event that writes it.
    TutorialEvent event;
    event.kind = TutorialEvent::kHighlight;
    event.targets = { recorder.lastTarget };
    event.text = std::move(recorder.captionDraft);
    recorder.captionDraft.clear();
    AddRecordedEvent(std::move(event));
}

// [SECTION] Input

void App::RecordTutorialInput()
{
    recorder.clearFrom = -1;
    recorder.clearEvent = -1;
    if (!recorder.recording)
        return;
    // Signed in to a real school meanwhile (signed out, then in again): what comes now would
    // put real pupils into the run, and what came before holds the sign-in.
    if (signedInToSchool) {
        (void)StopRecording(false);
        ShowStatus("The recording was thrown away: tutorials are recorded in the demonstration school, so no real "
                   "pupil's name goes into one.");
        return;
    }
    const ImGuiContext& g = *GImGui;
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse = io.MousePos;

    // The bar as it was drawn in the frame before: presses on it are the bar's own.
    ImGuiWindow* bar = RecorderWindow();
    const bool barShown = bar && bar->WasActive && !bar->Hidden;
    bool overBar = false;
    if (barShown)
        overBar = g.HoveredWindow ? g.HoveredWindow->RootWindow == bar : bar->Rect().Contains(mouse);

    // The mouse.
    for (int b = 0; b < 3; ++b) {
        if (ImGui::IsMouseClicked(b) && !overBar) {
            FlushRecordedTyping();
            const std::optional<uimap::Control> control = uimap::ControlAt(mouse, kBarControls);
            recorder.pressTarget[b] = control ? control->name : std::string();
            recorder.pressAt[b] = mouse;
            recorder.pressDouble[b] = ImGui::IsMouseDoubleClicked(b);
        }
        if (!ImGui::IsMouseReleased(b) || recorder.pressTarget[b].empty())
            continue;
        std::string target = std::move(recorder.pressTarget[b]);
        recorder.pressTarget[b].clear();
        TutorialEvent event;
        event.button = kButtonNames[b];
        const float dx = mouse.x - recorder.pressAt[b].x;
        const float dy = mouse.y - recorder.pressAt[b].y;
        if (std::sqrt(dx * dx + dy * dy) > kDragDistance) {
            const std::optional<uimap::Control> end = uimap::ControlAt(mouse, kBarControls);
            if (end && end->name != target) {
                event.kind = TutorialEvent::kDrag;
                event.target = target;
                event.to = end->name;
                recorder.lastTarget = std::move(target);
                AddRecordedEvent(std::move(event));
                continue;
            }
        }
        std::vector<TutorialEvent>& events = recorder.run.events;
        if (recorder.pressDouble[b] && !events.empty() && events.back().kind == TutorialEvent::kClick
            && events.back().target == target && events.back().button == event.button) {
            events.back().doubleClick = true;
            continue;
        }
        event.kind = TutorialEvent::kClick;
        event.target = target;
        recorder.lastTarget = std::move(target);
        AddRecordedEvent(std::move(event));
    }

    // The keyboard, unless the teacher is typing a title or caption into the bar.
    if (barShown && g.NavWindow && g.NavWindow->RootWindow == bar)
        return;

    // Typing into the password field that held the keyboard in the frame before, and still
    // does, is kept secret from the start.
    const ImGuiID password = ui::PasswordFieldActiveIn(ImGui::GetFrameCount() - 1);
    const bool secret = password != 0 && g.ActiveId == password;

    // 1. Characters.
    if (!io.KeyCtrl) {
        for (ImWchar c : io.InputQueueCharacters) {
            if (c <= 31)
                continue;
            if (secret) {
                if (!recorder.typedSecret)
                    recorder.typed += kRecordedPasswordText;
                recorder.typedSecret = true;
                continue;
            }
            if (recorder.clearFrom < 0)
                recorder.clearFrom = (long long)recorder.typed.size();
            recorder.typedSecret = false;
            AppendUtf8(recorder.typed, c);
        }
    }

    // 2. Backspace edits the typing; a password's hidden characters stay as their placeholder.
    if (ui::IsKeyPressed(ui::Key::Backspace, true)) {
        if (recorder.typed.empty()) {
            AddRecordedKey("Backspace");
        } else if (!secret) {
            EraseLastCharacter(recorder.typed);
            if (recorder.clearFrom > (long long)recorder.typed.size())
                recorder.clearFrom = (long long)recorder.typed.size();
            if (!EndsWith(recorder.typed, kRecordedPasswordText))
                recorder.typedSecret = false;
        }
    }

    // 3. Named keys; Enter inside typing is a line of it.
    for (const NamedKey& named : kNamedKeys) {
        if (!ui::IsKeyPressed(named.key, false))
            continue;
        if (std::string_view(named.name) == "Enter" && !recorder.typed.empty() && !io.KeyCtrl) {
            recorder.typed += '\n';
            recorder.typedSecret = false;
            continue;
        }
        AddRecordedKey(named.name);
    }

    // 4. Letters held with Ctrl or Alt are chords.
    if (io.KeyCtrl || io.KeyAlt) {
        for (int letter = (int)ui::Key::A; letter <= (int)ui::Key::Z; ++letter) {
            if (ui::IsKeyPressed((ui::Key)letter, false))
                AddRecordedKey(std::string(1, (char)('A' + (letter - (int)ui::Key::A))));
        }
    }
}

void App::MaskRecordedPassword()
{
    // A password field took the keyboard during this frame: what was typed in the clear this
    // frame went into it.
    if (ui::PasswordFieldActiveIn(ImGui::GetFrameCount()) == 0)
        return;
    std::vector<TutorialEvent>& events = recorder.run.events;
    if (recorder.clearEvent >= 0 && (size_t)recorder.clearEvent < events.size())
        MaskFrom(events[(size_t)recorder.clearEvent].text, (size_t)recorder.clearEventFrom);
    if (recorder.clearFrom >= 0) {
        MaskFrom(recorder.typed, (size_t)recorder.clearFrom);
        recorder.typedSecret = true;
    }
    recorder.clearFrom = -1;
    recorder.clearEvent = -1;
}

// [SECTION] The bar

void App::DrawRecordingBar()
{
    if (!recorder.recording)
        return;
    MaskRecordedPassword();

    const float s = host ? host->DpiScale() : 1.0f;
    const float f = ImGui::GetFontSize();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 corner(viewport->Pos.x + viewport->Size.x - 12 * s, viewport->Pos.y + viewport->Size.y - 40 * s);
    ImGui::SetNextWindowPos(corner, ImGuiCond_Appearing, ImVec2(1, 1));
    ImGui::SetNextWindowSize(ImVec2(520 * s, 0), ImGuiCond_Appearing);
    // (This Dear ImGui docks nothing itself: the dock layer places only the program's panels.)
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings
        | ImGuiWindowFlags_NoFocusOnAppearing;
    enum class Stop { None, ThrowAway, Save } stop = Stop::None;
    if (ImGui::Begin(kRecorderWindowName, nullptr, flags)) {
        // NOTE: a window clicked comes to the front; the bar stays above the program's windows
        // (not above an open menu or popup, which must stay reachable).
        if (GImGui->OpenPopupStack.Size == 0)
            ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());

        // The red dot and the count.
        const ImVec2 start = ImGui::GetCursorScreenPos();
        const float radius = 0.35f * f;
        if (radius >= 0.5f) {
            const double t = ImGui::GetTime();
            const int alpha = (int)((0.5 * std::sin(4 * t) + 0.5) * 135 + 120);
            ImGui::GetWindowDrawList()->AddCircleFilled(
                ImVec2(start.x + 0.5f * f, start.y + 0.5f * f), radius, IM_COL32(220, 40, 40, alpha));
        }
        ImGui::Dummy(ImVec2(f, f));
        ImGui::SameLine();
        int clicks = 0;
        for (const TutorialEvent& event : recorder.run.events)
            clicks += event.kind == TutorialEvent::kClick || event.kind == TutorialEvent::kDrag;
        ImGui::Text("Recording: %d events (%d clicks)%s", (int)recorder.run.events.size(), clicks,
            recorder.typed.empty() ? "" : ", typing...");

        // The title and the caption.
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Title");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-FLT_MIN);
        (void)InputString("##rectitle", recorder.run.title);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Say");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-FLT_MIN);
        const bool entered = InputString("##reccaption", recorder.captionDraft, ImGuiInputTextFlags_EnterReturnsTrue);
        ui::HoverTip("A caption for what you're about to show (or a chapter's title). Enter adds it as a caption.");
        if (entered) {
            AddRecordedCaption(TutorialEvent::kCaption);
            ImGui::SetKeyboardFocusHere(-1);
        }

        // What the bar adds.
        if (ImGui::Button("Add caption"))
            AddRecordedCaption(TutorialEvent::kCaption);
        ImGui::SameLine();
        if (ImGui::Button("Add chapter"))
            AddRecordedCaption(TutorialEvent::kChapter);
        ui::HoverTip("Starts a new step: its title shows as \"Step 2 of 5: ...\".");
        ImGui::SameLine();
        if (ImGui::Button("Highlight the last control"))
            AddRecordedHighlight();
        ui::HoverTip("Dims everything else around the control you last clicked (with the text above as its label), to "
                     "talk about it.");

        // The ends, at the right.
        const float throwWidth = ui::ButtonWidthAtLeast("Throw away", 0);
        const float saveWidth = ui::ButtonWidthAtLeast("Stop and save", 0);
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float x = std::max(ImGui::GetCursorPosX(),
            ImGui::GetWindowContentRegionMax().x - throwWidth - saveWidth - spacing);
        ImGui::SetCursorPosX(x);
        if (ImGui::Button("Throw away", ImVec2(throwWidth, 0)))
            stop = Stop::ThrowAway;
        ImGui::SameLine();
        if (ImGui::Button("Stop and save", ImVec2(saveWidth, 0)))
            stop = Stop::Save;
    }
    ImGui::End();
    if (stop != Stop::None)
        (void)StopRecording(stop == Stop::Save);
}

}
