// The Make a video window: a tutorial and the settings of its video, made by running
// tutorial.video with them, so that a video made here and one made by a script go the same
// way. Its choices last while the program runs. UI thread only.

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "platform/file_dialogs.h"
#include "platform/folders.h"
#include "tutorial/make_video_window.h"
#include "tutorial/tutorial_run.h"
#include "voice/offline_voices.h"
#include "voice/voice_id.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>

namespace qm {

// Draws the window that gathers a tutorial and its video options and turns them into one
// tutorial.video command. The choice tables pair each label with the setting sent; the combos keep
// just a row index, which MakeVideoSettings turns back into the setting. Each call of
// App::DrawMakeVideoWindow fetches the tutorials and voices again and clamps the kept indexes to
// them before drawing the rows. The state lives in makeVideo, so closing the window keeps the
// choices.
const std::vector<VideoChoice>& VideoSizeChoices()
{
    // The kept choice is a row number, so reordering or inserting rows changes what an index
    // already held stands for.
    static const std::vector<VideoChoice> kSizes = {
        { "720p (1280 x 720)", "720p" }, { "1080p (1920 x 1080)", "1080p" }, { "1440p (2560 x 1440)", "1440p" },
        { "4K (3840 x 2160)", "4k" }, { "Square (1080 x 1080)", "square" }, { "Vertical (1080 x 1920)", "vertical" },
    };
    return kSizes;
}

const std::vector<VideoChoice>& VideoRateChoices()
{
    static const std::vector<VideoChoice> kRates = { { "30 a second", "30" }, { "60 a second", "60" } };
    return kRates;
}

const std::vector<VideoChoice>& VideoCaptionChoices()
{
    static const std::vector<VideoChoice> kCaptions = {
        { "In the picture, and subtitle files", "both" },
        { "In the picture only", "burn" },
        { "Subtitle files only", "file" },
        { "None", "none" },
    };
    return kCaptions;
}

std::string VoiceLicenceNote(const std::string& voiceId)
{
    // No speech means no licence to show, so both spellings of it leave before the id is parsed.
    if (voiceId.empty() || voiceId == "off")
        return {};
    const tts::VoiceId id = tts::ParseVoiceId(voiceId);
    switch (id.provider) {
    case tts::Provider::Windows:
        return {};
    case tts::Provider::Piper:
    case tts::Provider::Kokoro: {
        // A voice missing from the catalogue, or listed without a licence, still gets a note, with
        // "?" as the licence.
        const std::optional<tts::OfflineModel> model = tts::FindOfflineModel(id);
        const std::string credit = model && !model->licence.empty() ? model->licence : std::string("?");
        return "Voice licence: " + credit + ". Credit the voice where the video is shown when the licence asks.";
    }
    case tts::Provider::ElevenLabs:
        return "ElevenLabs allows commercial use of its audio only on a paid plan.";
    default:
        return std::string("Check ") + tts::ProviderName(id.provider)
            + "'s terms for publishing its audio; tell viewers the voice is AI-generated.";
    }
}

cmd::SettingMap MakeVideoSettings(const MakeVideoChoices& choices, const TutorialListEntry& entry,
    const std::vector<tts::Voice>& voices)
{
    // Clamps instead of failing: index 9 in the two-row rate table gives "60", and -1 gives "30".
    // The table must have at least one row.
    const auto pick = [](const std::vector<VideoChoice>& table, int index) {
        return table[(size_t)std::clamp(index, 0, (int)table.size() - 1)].setting;
    };
    cmd::SettingMap settings = {
        { "size", pick(VideoSizeChoices(), choices.size) },
        { "fps", pick(VideoRateChoices(), choices.framesPerSecond) },
        { "captions", pick(VideoCaptionChoices(), choices.captions) },
        { "pointer", choices.pointer ? "true" : "false" },
        { "cards", choices.cards ? "true" : "false" },
        { "out", choices.saveAs },
    };
    // Index 0 adds no voice key and 1 sends "off". From 2 up the index is two past the voice's
    // place, so 4 sends voices[2].id; one past the end adds no key, just like 0.
    if (choices.voice == 1)
        settings["voice"] = "off";
    else if (choices.voice >= 2 && size_t(choices.voice - 2) < voices.size())
        settings["voice"] = voices[size_t(choices.voice - 2)].id;
    // Exactly one of "file" and "name" is sent: the path when the entry has one, otherwise its
    // title.
    if (!entry.path.empty())
        settings["file"] = entry.path;
    else
        settings["name"] = entry.title;
    return settings;
}

namespace {

// A combo box over `labels` keeping `index`; true when another was chosen.
bool ChoiceCombo(const char* id, const std::vector<std::string>& labels, int& index)
{
    bool changed = false;
    // The clamp affects only the preview, so an index out of range shows the nearest label but
    // isn't changed here.
    const char* preview = labels.empty() ? "" : labels[(size_t)std::clamp(index, 0, (int)labels.size() - 1)].c_str();
    ImGui::SetNextItemWidth(-1);
    if (ImGui::BeginCombo(id, preview)) {
        for (size_t i = 0; i < labels.size(); ++i) {
            // ImGui makes ids from labels, so the row number keeps two entries with the same title
            // or voice name apart.
            ImGui::PushID((int)i);
            if (ImGui::Selectable(labels[i].c_str(), (int)i == index)) {
                // Compared before the index is overwritten; picking the row already chosen reports
                // no change.
                changed = (int)i != index;
                index = (int)i;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

std::vector<std::string> LabelsOf(const std::vector<VideoChoice>& table)
{
    std::vector<std::string> labels;
    for (const VideoChoice& choice : table)
        labels.push_back(choice.label);
    return labels;
}

}

void App::DrawMakeVideoWindow()
{
    MakeVideoChoices& c = makeVideo;
    if (!c.open) {
        // Makes the next opening measure and centre the window afresh.
        c.placing = -1;
        return;
    }
    const float d = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::vector<TutorialListEntry> runs = ListTutorialRuns();
    const std::vector<tts::Voice>& voices = ListVoices();
    // With no tutorials the upper bound is held at 0, so the index is 0 but points at nothing:
    // uses of runs[c.tutorial] must first check that the list isn't empty.
    c.tutorial = std::clamp(c.tutorial, 0, std::max(0, (int)runs.size() - 1));
    // With three voices the highest index is 4, which is voices[2]; this keeps the unchecked
    // lookup for the licence note in range.
    c.voice = std::clamp(c.voice, 0, 1 + (int)voices.size());

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float buttonWidth = std::max(ImGui::CalcTextSize("Make the video").x + style.FramePadding.x * 2, 90 * d);
    ButtonBar bar { 0.0f, buttonWidth * 2 + style.ItemSpacing.x };
    // Centred as it opens: over its first frames, while it takes the size of its content.
    if (c.placing < 0) {
        // Counts down 3, 2, 1, so the position is forced on three draws; after that the user can
        // move the window.
        c.placing = 3;
        c.width = std::min(560 * d, viewport->Size.x * 0.95f);
    }
    if (c.placing > 0) {
        --c.placing;
        ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f),
            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    }
    // The lower bounds win over the 95% cap taken at opening, so that both buttons fit.
    const float width = std::max({ c.width, 420 * d, bar.right + style.WindowPadding.x * 2 });
    bool open = true;
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize
        | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("Make a video###tutorialvideo", &open, flags)) {
        // The window sizes itself to its content while the combos fill the width they are given,
        // so this empty item sets the width.
        ImGui::Dummy(ImVec2(width - style.WindowPadding.x * 2, 0));
        const float column = ImGui::CalcTextSize("Captions").x + style.ItemSpacing.x * 2;
        const auto row = [&](const char* label) {
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(label);
            ImGui::SameLine(column);
        };

        std::vector<std::string> titles;
        for (const TutorialListEntry& entry : runs)
            titles.push_back(entry.title);
        row("Tutorial");
        // Another tutorial drops the path, even one typed by hand, and the default further down is
        // built from the new title in the same draw.
        if (ChoiceCombo("##vrun", titles, c.tutorial))
            c.saveAs.clear();
        static const std::vector<std::string> kSizeLabels = LabelsOf(VideoSizeChoices());
        static const std::vector<std::string> kRateLabels = LabelsOf(VideoRateChoices());
        static const std::vector<std::string> kCaptionLabels = LabelsOf(VideoCaptionChoices());
        row("Size");
        (void)ChoiceCombo("##vsize", kSizeLabels, c.size);
        row("Frames");
        (void)ChoiceCombo("##vfps", kRateLabels, c.framesPerSecond);
        row("Captions");
        (void)ChoiceCombo("##vcap", kCaptionLabels, c.captions);
        // These two fixed rows are the reason for the offset of 2 wherever the voice index is
        // used.
        std::vector<std::string> voiceLabels = { "As Help > Tutorials > Voice", "No voice" };
        for (const tts::Voice& voice : voices)
            voiceLabels.push_back(voice.name);
        row("Voice");
        (void)ChoiceCombo("##vvoice", voiceLabels, c.voice);

        // Index 0 takes the voice from the tutorial setting, so the note covers the voice that row
        // refers to.
        const std::string inEffect = c.voice == 0 ? settings.tutorial_voice
            : c.voice == 1                        ? std::string("off")
                                                  : voices[size_t(c.voice - 2)].id;
        if (const std::string note = VoiceLicenceNote(inEffect); !note.empty())
            ImGui::TextWrapped("%s", note.c_str());

        ImGui::Checkbox("Show the cursor and clicks", &c.pointer);
        ImGui::Checkbox("Title and closing cards", &c.cards);

        // Also runs after the user empties the field, which brings the default path back.
        if (c.saveAs.empty() && !runs.empty()) {
            const std::filesystem::path name = std::filesystem::u8path(TutorialFileName(runs[(size_t)c.tutorial].title) + ".mp4");
            c.saveAs = (platform::KnownFolder(platform::KnownFolderId::Videos) / name).string();
        }
        row("Save as");
        const float browse = ImGui::CalcTextSize("...").x + style.FramePadding.x * 2;
        ImGui::SetNextItemWidth(std::max(40 * d, ImGui::GetContentRegionAvail().x - browse - style.ItemSpacing.x));
        (void)InputString("##vout", c.saveAs);
        ImGui::SameLine();
        if (ImGui::Button("...")) {
            const std::string name = std::filesystem::u8path(c.saveAs).filename().string();
            // An empty result leaves the path as it was.
            if (std::string chosen = platform::ChooseSaveFile("Save the video", name, "MP4 video", "mp4"); !chosen.empty())
                c.saveAs = std::move(chosen);
        }
        ui::HoverTip("An .mp4 file; or a name without .mp4 for a folder of PNG frames.");
        ImGui::TextWrapped("It plays in the demonstration school, at the video's size, a frame at a time. Esc stops.");

        ImGui::Spacing();
        (void)bar.Height(0);
        bar.AlignRight();
        // Also guards the lookup of runs[c.tutorial] in the button's branch, which a disabled
        // button can't reach.
        const bool canMake = !runs.empty() && !c.saveAs.empty() && !signedInToSchool;
        ImGui::BeginDisabled(!canMake);
        if (ImGui::Button("Make the video", ImVec2(buttonWidth, 0))) {
            // Success closes the window; a failure shows its message and leaves the window open
            // with its choices.
            const cmd::Result result = RunCommand("tutorial.video", MakeVideoSettings(c, runs[(size_t)c.tutorial], voices));
            if (result.ok)
                open = false;
            else
                ShowStatus(result.message);
        }
        ImGui::EndDisabled();
        if (signedInToSchool)
            ui::HoverTip("Videos are made in the demonstration school: sign out and choose Demonstration mode.");
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(buttonWidth, 0)))
            open = false;
        // With a combo's list open, Escape belongs to that popup and must not close the window as
        // well.
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup)
            && ui::IsKeyPressed(ui::Key::Escape, false))
            open = false;
    }
    // ImGui needs End after Begin even when Begin returned false.
    ImGui::End();
    // The title bar's close button, Cancel, Escape and a successful start all meet here.
    if (!open)
        c.open = false;
}

}
