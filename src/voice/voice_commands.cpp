// tutorial.voices, tutorial.say and Help > Tutorials > Voice. UI thread only.
//
// tutorial.say makes its sound on a sample worker, as the menu's samples are made, so that a
// slow voice (a cloud service, the offline speech program) never holds up the window: what
// can be told at once (a voice that isn't downloaded, an account without a key) is the
// command's own failure; otherwise it answers at once and the status bar gives "Said (n s)."
// or why it couldn't be said when the sound is made.

#include "voice/voice_commands.h"

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "commands/param_builders.h"
#include "voice/voice_samples.h"

#include <imgui.h>

namespace qm {

namespace tts {

const std::array<VoiceSpeed, 3>& VoiceSpeeds()
{
    static const std::array<VoiceSpeed, 3> speeds { {
        { "Slower", 80 },
        { "Normal speed", 100 },
        { "Faster", 125 },
    } };
    return speeds;
}

// Reads the group from the id alone, through ParseVoiceId, so `voice.note` and `voice.name` play
// no part. A cloud id such as "openai:Work/nova" gives "Work"; two accounts with the same service
// therefore get separate groups.
std::string VoiceGroupLabel(const Voice& voice)
{
    const VoiceId id = ParseVoiceId(voice.id);
    if (id.provider == Provider::Windows)
        return ProviderName(Provider::Windows);
    if (!IsCloud(id.provider))
        return "Downloaded";
    return id.account;
}

// One pass collects runs, a second decides how each is shown. The groups hold indexes into
// `voices` rather than copies, so they are valid only for the list they were made from. An empty
// list gives no groups.
std::vector<VoiceGroup> VoiceGroups(const std::vector<Voice>& voices)
{
    std::vector<VoiceGroup> groups;
    for (size_t i = 0; i < voices.size(); ++i) {
        std::string label = VoiceGroupLabel(voices[i]);
        // Only the last group is compared, so a label that comes back later starts a new group.
        // The labels Downloaded, Downloaded, Work, Downloaded give three groups, with `first` 0,
        // 2, 3 and `count` 2, 1, 1.
        if (!groups.empty() && groups.back().label == label) {
            ++groups.back().count;
            continue;
        }
        VoiceGroup group;
        group.label = std::move(label);
        group.first = i;
        group.count = 1;
        // Provisional: the pass below takes it back from a run that becomes a submenu.
        group.heading = ParseVoiceId(voices[i].id).provider != Provider::Windows;
        groups.push_back(std::move(group));
    }
    // This needs the final counts, so it can't be done while the runs still grow. Twelve voices
    // stay in the menu itself, thirteen become a submenu, whose title already shows the label and
    // so replaces the heading.
    for (VoiceGroup& group : groups) {
        group.submenu = group.count > kVoiceGroupMenuAbove;
        if (group.submenu)
            group.heading = false;
    }
    return groups;
}

std::string VoiceGroupMenuTitle(const VoiceGroup& group)
{
    return group.label + " (" + std::to_string(group.count) + " voices)";
}

std::string VoiceItemLabel(const Voice& voice)
{
    std::string label;
    AppendVoiceItemLabel(voice, label);
    return label;
}

// ImGui shows a label only up to "##" but makes the item's id from the whole text. Ending with the
// voice's id thus keeps apart two voices that share a name and language. A voice Amy with the id
// "piper:amy" and the language "en-GB" gives "Amy  (en-GB)##piper:amy".
void AppendVoiceItemLabel(const Voice& voice, std::string& label)
{
    label.clear();
    label += voice.name;
    if (!voice.language.empty()) {
        label += "  (";
        label += voice.language;
        label += ')';
    }
    label += "##";
    label += voice.id;
}

std::string VoiceListText(const std::vector<Voice>& voices)
{
    if (voices.empty())
        return "No voices are installed.";
    std::string text;
    for (const Voice& voice : voices) {
        text += voice.name;
        if (!voice.language.empty())
            text += " (" + voice.language + ")";
        text += '\t' + voice.id + '\n';
    }
    return text;
}

}

namespace {

// Fills in what both commands have in common. The caller must still set `handler`, and `params`
// where there are any, before it moves the command into the registry.
cmd::Command MakeVoiceCommand(std::string name, std::string title, std::string help)
{
    cmd::Command command;
    command.name = std::move(name);
    command.title = std::move(title);
    command.help = std::move(help);
    command.available = cmd::AlwaysAvailable;
    return command;
}

}

// Both handlers capture `this`, so they may run only while this App lives.
void App::RegisterVoiceCommands()
{
    cmd::Command voices = MakeVoiceCommand("tutorial.voices", "List the voices",
        "The voices this computer can speak tutorials' captions in: their ids and names.");
    voices.handler = [this](const cmd::Args&) -> cmd::Result {
        // Cleared before ListVoices is called, so that the answer comes from a list gathered now
        // rather than one kept from earlier.
        captionVoice.listed = false;
        return { true, tts::VoiceListText(ListVoices()) };
    };
    registry.Add(std::move(voices));

    cmd::Command say = MakeVoiceCommand("tutorial.say", "Say something in the tutorials' voice",
        "Speaks the text in the voice chosen in Help > Tutorials > Voice (or the one given), as a tutorial would.");
    say.params = {
        cmd::Param("text", "What to say."),
        cmd::Param("voice", "A voice's id (tutorial.voices); empty: the chosen one."),
    };
    say.handler = [this](const cmd::Args& args) { return SayCommand(args); };
    registry.Add(std::move(say));
}

// Settles the voice first, then checks it, and only then starts the sound, so a refusal leaves
// nothing under way. A success means that the work was started, not that anything has been heard
// yet.
cmd::Result App::SayCommand(const cmd::Args& args)
{
    std::string voice = args.Given("voice") ? args.Get("voice") : std::string();
    // A voice given as empty text counts as not given, and the chosen one takes its place.
    if (voice.empty())
        voice = settings.tutorial_voice;
    // Runs after the fallback, so it covers both an "off" that was given and one that is the
    // setting. The command still speaks then, with the empty id that the menu stores for the
    // tutorial's own voice.
    if (voice == "off")
        voice.clear();
    const std::string text = args.Given("text") ? args.Get("text") : std::string();
    std::string error;
    // `error` is put in the middle of a sentence, so it is expected without a full stop of its
    // own.
    if (!MakeVoiceAccess().CanSpeak(voice, error))
        return { false, "It couldn't be said: " + error + "." };
    Say(voice, text);
    voiceJobs.sayForCommand = true;
    return { true, "Saying it: the status bar tells when it's said." };
}

void App::DrawVoiceMenu()
{
    // ImGui wants EndMenu only after a BeginMenu that returned true, so a closed menu must leave
    // here.
    if (!ImGui::BeginMenu("Voice"))
        return;
    // `tutorial_voice` has three kinds of value: "off" for no speech, empty for the tutorial's own
    // voice, and otherwise a voice id.
    if (ui::MenuItemWithIcon(nullptr, "No voice", nullptr, settings.tutorial_voice == "off")) {
        settings.tutorial_voice = "off";
        SaveSettings();
    }
    ui::HoverTip("Captions are shown but not spoken.");
    if (ui::MenuItemWithIcon(nullptr, "The tutorial's own voice", nullptr, settings.tutorial_voice.empty())) {
        settings.tutorial_voice.clear();
        SaveSettings();
    }
    ui::HoverTip("The voice the tutorial asks for, or this computer's default voice.");

    const std::vector<tts::Voice>& voices = ListVoices();
    // The groups are worked out again only when the list has been built afresh.
    static std::vector<tts::VoiceGroup> groups;
    static std::uint64_t groupsGeneration = 0;
    // Only compared, never read through, so it may safely outlast the list it pointed into.
    static const tts::Voice* groupsData = nullptr;
    static size_t groupsSize = 0;
    // The groups index into `voices`, so old groups with a new list could reach past its end. The
    // generation is checked along with the address and size because a rebuilt list can have the
    // same address and size as the one before.
    if (groupsGeneration != tts::VoiceListGeneration() || groupsData != voices.data() || groupsSize != voices.size()) {
        groups = tts::VoiceGroups(voices);
        groupsGeneration = tts::VoiceListGeneration();
        groupsData = voices.data();
        groupsSize = voices.size();
    }
    static std::string label;
    std::string chosenId; // a voice chosen this frame, said once the list is drawn
    for (const tts::VoiceGroup& group : groups) {
        ImGui::Separator();
        if (group.submenu) {
            // A closed submenu skips its voices and its EndMenu alike; the EndMenu after the loop
            // belongs to an open one.
            if (!ImGui::BeginMenu(tts::VoiceGroupMenuTitle(group).c_str()))
                continue;
        } else if (group.heading) {
            ImGui::TextDisabled("%s", group.label.c_str());
        }
        for (size_t i = group.first; i < group.first + group.count; ++i) {
            const tts::Voice& voice = voices[i];
            tts::AppendVoiceItemLabel(voice, label);
            // The tick needs the exact id, so a stored voice that is no longer listed leaves this
            // whole list unticked.
            if (ui::MenuItemWithIcon(nullptr, label.c_str(), nullptr, voice.id == settings.tutorial_voice))
                chosenId = voice.id;
            if (!voice.note.empty())
                ui::HoverTip(voice.note.c_str());
        }
        if (group.submenu)
            ImGui::EndMenu();
    }
    if (voices.empty())
        ImGui::TextDisabled("This computer has no voices installed.");
    // Empty unless a voice was clicked in this frame, so the sample is said once per choice and
    // not on each frame the menu is open.
    if (!chosenId.empty()) {
        settings.tutorial_voice = chosenId;
        SaveSettings();
        Say(chosenId, tts::kChosenVoiceSample);
    }

    ImGui::Separator();
    if (ui::MenuItemWithIcon(nullptr, "More voices...", nullptr, voicesWindow.open))
        voicesWindow.open = true;
    ui::HoverTip("Free natural-sounding voices to download (they work without the internet), or your own account "
                 "with a voice service.");

    ImGui::Separator();
    for (const tts::VoiceSpeed& speed : tts::VoiceSpeeds()) {
        // Compared exactly: a stored speed of 110, say, ticks none of the three.
        if (ui::MenuItemWithIcon(nullptr, speed.label, nullptr, settings.tutorial_voice_speed == speed.percent)) {
            settings.tutorial_voice_speed = speed.percent;
            SaveSettings();
        }
    }
    ImGui::EndMenu();
}

}
