/*
 * Draws the More voices window and handles its clicks, all on the UI thread. The tts helpers at
 * the top work only from their arguments and the voice catalogue, and the drawing code turns what
 * they return into text, bars and disabled buttons. Slow work is handed to the installer and the
 * voice jobs; their results are collected by PollVoiceJobs at the start of a frame and drawn from
 * shared state afterwards. Account edits are made on a local copy of the list and written to the
 * settings once, at the end of the frame. The typed key lives only in the window's state and is
 * wiped when it is stored, cancelled or the window closes.
 */
#include "voice/voices_window.h"

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "foundation/text.h"
#include "platform/credentials.h"
#include "tutorial/uimap.h"
#include "voice/offline_folder.h"
#include "voice/voice_accounts.h"
#include "voice/voice_commands.h"
#include "voice/voice_installer.h"
#include "voice/voice_samples.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <system_error>

namespace qm {

namespace tts {

// Returns an empty string when the form can be added. A problem worth explaining comes back as a
// sentence ending in "."; a field not yet filled in comes back as a bare phrase such as "a key".
// The window greys its Add button for both but shows a tip only for the sentences, so keep that
// full stop when changing the texts.
std::string AddAccountRefusal(const VoiceAccount& form, const std::string& key, const std::vector<VoiceAccount>& accounts)
{
    // The name must be unique because the stored voice lists are looked up by it. The comparison
    // is by exact bytes, so "School" and "school" count as two names.
    for (const VoiceAccount& account : accounts)
        if (account.name == form.name)
            return "There's already an account with that name.";
    if (form.name.find_first_of("|/:") != std::string::npos)
        return "The name can't have | / or : in it.";
    if (form.name.empty())
        return "a name";
    if (key.empty())
        return "a key";
    if (form.provider == Provider::Polly && form.keyId.empty())
        return "an access key ID";
    return "";
}

// The default case gives an empty text rather than null, so the result can go straight to a "%s".
const char* ProviderNote(Provider provider)
{
    switch (provider) {
    case Provider::OpenAi:
        return "OpenAI's terms ask that listeners are told the voice is AI-generated: tutorials show it.";
    case Provider::ElevenLabs:
        return "Audio from ElevenLabs may be used commercially (videos for a website) only on a paid plan.";
    case Provider::Azure:
        return "An Azure AI Speech (or Foundry) resource's key and region.";
    case Provider::Google:
        return "A Google Cloud API key allowed the Cloud Text-to-Speech API.";
    case Provider::Polly:
        return "Neural voices are used where the voice has one.";
    default:
        return "";
    }
}

// The starting provider and model must match what ChooseFormProvider sets for OpenAI, or a fresh
// form would differ from one where OpenAI was picked.
VoiceAccount NewAccountForm()
{
    VoiceAccount form;
    form.provider = Provider::OpenAi;
    form.model = "gpt-4o-mini-tts";
    return form;
}

// Overwrites the model and region, including anything typed by hand, because a value meant for one
// service means nothing to another. Picking Azure after OpenAI empties the model and sets the
// region to "uksouth". The name and the access key ID are kept.
void ChooseFormProvider(VoiceAccount& form, Provider provider)
{
    form.provider = provider;
    form.model = provider == Provider::OpenAi ? "gpt-4o-mini-tts"
        : provider == Provider::ElevenLabs    ? "eleven_multilingual_v2"
                                              : "";
    form.region = provider == Provider::Azure ? "uksouth" : provider == Provider::Polly ? "eu-west-2" : "";
}

// Splits the formatted accounts at line feeds, leaving the line feeds out. "a\nb" gives "a" at
// start 0, then start becomes 2 and the rest, "b", is added after the loop. An empty text gives no
// lines.
std::vector<std::string> AccountLines(const std::vector<VoiceAccount>& accounts)
{
    const std::string text = FormatAccounts(accounts);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // Only text after the last line feed is left here; when the text ends in a line feed, start
    // equals its size and no empty line is added.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// A model other than Kokoro takes the name of the first catalogue voice that belongs to it. Kokoro
// holds several voices, so the loop runs on and joins their first names, as in "Kokoro: Emma,
// Isabella". The title is empty when no voice belongs to the model.
std::string OfflineModelTitle(const OfflineModel& model)
{
    std::string title;
    for (const Voice& voice : OfflineVoices()) {
        std::optional<OfflineModel> found = FindOfflineModel(ParseVoiceId(voice.id));
        if (!found || found->id != model.id)
            continue;
        if (model.kind != Provider::Kokoro)
            return voice.name;
        title += title.empty() ? "Kokoro: " : ", ";
        // A name without a space is taken whole: find then gives npos, which substr accepts as "to
        // the end".
        title += voice.name.substr(0, voice.name.find(' '));
    }
    return title;
}

// Downloading counts for nine tenths of the bar and unpacking for one tenth. Unpacked bytes are
// counted in their compressed form, so both share the same total: with a total of 200, 200
// received and 100 unpacked give (180 + 10) / 200 = 0.95.
float InstallProgress(long long done, long long unpacked, long long total)
{
    // A total of 0, before the run knows its size, would divide by zero.
    const double over = total < 2 ? 1.0 : double(total);
    return float(std::min(1.0, (0.9 * double(done) + 0.1 * double(unpacked)) / over));
}

}

namespace {

constexpr const char* kKokoroTip
    = "Eleven voices in one download: four British English (Emma, Isabella, George, Lewis), seven American.";

// Aligns the label with the framed field that follows and leaves the cursor at `column`, in
// already scaled pixels from the window's left, so the caller must draw the field next.
void FieldLabel(const char* text, float column)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::SameLine(column);
}

}

void App::DrawVoicesWindow()
{
    // Comes before the check for a closed window, so finished samples, fetches and installs are
    // still taken while it is shut.
    PollVoiceJobs();
    VoicesWindowState& w = voicesWindow;
    VoiceJobs& jobs = voiceJobs;
    if (!w.open) {
        WipeText(w.key);
        return;
    }
    const float s = host ? host->DpiScale() : 1.0f;
    const float b = 110 * s;
    ImGui::SetNextWindowSize(ImVec2(780 * s, 640 * s), ImGuiCond_FirstUseEver);
    // A window of its own: the dock layer docks only its panels.
    const bool shown = ImGui::Begin("More voices###voiceswindow", &w.open);
    // A collapsed window makes Begin return false, yet ImGui still needs the matching End.
    if (!shown) {
        ImGui::End();
        return;
    }

    // The free offline voices.
    ImFont* heading = uiFonts.bold ? uiFonts.bold : ImGui::GetFont();
    ImGui::PushFont(heading);
    ImGui::TextUnformatted("Free voices that work without the internet");
    ImGui::PopFont();
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("Natural-sounding voices made on this computer. The first one also downloads the program that "
                       "speaks them (sherpa-onnx, 23 MB). Each is checked before it's used.");
    ImGui::PopStyleColor();

    VoiceInstaller& installer = Installer();
    const std::filesystem::path offline = tts::OfflineFolder();
    // Read once for the whole table, so every row of this frame agrees on whether a run is going
    // on even if the worker ends halfway through.
    const bool installing = installer.running.load();
    const std::string installingName = installing ? installer.Name() : std::string();
    const bool programInstalled = tts::SpeechProgramInstalled(offline);
    const float actionWidth = 2 * b + 8 * s;
    // Unlike Begin and End, EndTable may be called only when BeginTable returned true.
    if (ImGui::BeginTable("##offline", 4,
            ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("Voice", ImGuiTableColumnFlags_WidthStretch, 1.4f);
        ImGui::TableSetupColumn("Licence", ImGuiTableColumnFlags_WidthStretch, 1.6f);
        ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthFixed, 60 * s);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, actionWidth);
        ImGui::TableHeadersRow();
        for (const tts::OfflineModel& model : tts::OfflineCatalogue()) {
            // The rows share button labels such as "Download"; the model's id keeps their ImGui
            // IDs apart.
            ImGui::PushID(model.id.c_str());
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            const std::string title = tts::OfflineModelTitle(model);
            ImGui::TextWrapped("%s", title.c_str());
            if (model.kind == tts::Provider::Kokoro)
                ui::HoverTip(kKokoroTip);
            ImGui::TableNextColumn();
            ImGui::TextWrapped("%s", model.licence.c_str());
            ImGui::TableNextColumn();
            // Whole units of 1,048,576 bytes, rounded down: 70,000,000 bytes show as 66 MB.
            ImGui::Text("%lld MB", (long long)(model.download.size / (1024 * 1024)));
            ImGui::TableNextColumn();
            if (installing && installingName == model.id) {
                const float fraction = tts::InstallProgress(installer.bytesDone.load(),
                    (long long)installer.unpacked.bytesRead.load(), installer.bytesTotal.load());
                ImGui::ProgressBar(fraction, ImVec2(b, 0));
                const std::string status = installer.Status();
                if (!status.empty())
                    ui::HoverTip(status.c_str());
                ImGui::SameLine();
                uimap::NameNext(model.id + "/Stop");
                // Stop only asks, so the row keeps its bar until the worker has ended and
                // `running` is false.
                if (ImGui::Button("Stop", ImVec2(b, 0)))
                    installer.Stop();
                // The bar moves without the mouse moving.
                redrawRequested = true;
            } else if (programInstalled && tts::ModelInstalled(offline, model)) {
                uimap::NameNext(model.id + "/Try");
                if (ImGui::Button("Try", ImVec2(b, 0))) {
                    // Says the sample in the first voice that belongs to the model. The break
                    // matters for Kokoro: each further Say would replace the sample just started.
                    for (const tts::Voice& voice : tts::OfflineVoices()) {
                        std::optional<tts::OfflineModel> found = tts::FindOfflineModel(tts::ParseVoiceId(voice.id));
                        if (found && found->id == model.id) {
                            Say(voice.id, tts::kTryVoiceSample);
                            break;
                        }
                    }
                }
                ImGui::SameLine();
                uimap::NameNext(model.id + "/Remove");
                if (ImGui::Button("Remove", ImVec2(b, 0))) {
                    std::error_code ignored;
                    // The error_code overload reports a failure instead of throwing one. The
                    // result isn't needed, since the next frame asks ModelInstalled again and
                    // draws the row from its answer.
                    std::filesystem::remove_all(tts::ModelFolder(offline, model), ignored);
                    captionVoice.listed = false;
                }
            } else {
                // One installer serves all the rows, and Start refuses while a run is going on, so
                // every Download button is greyed meanwhile. A voice whose files are present but
                // whose speech program is missing also lands here.
                ImGui::BeginDisabled(installing);
                uimap::NameNext(model.id + "/Download");
                if (ImGui::Button("Download", ImVec2(b, 0))) {
                    jobs.installerMessage.clear();
                    (void)installer.Start(host, offline, MakeVoiceAccess().proxy, model);
                }
                ImGui::EndDisabled();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // Asked afresh, since a click on Download above may have started a run in this very frame.
    if (installer.running.load()) {
        const std::string status = installer.Status();
        ImGui::TextDisabled("%s", status.c_str());
    } else if (!jobs.installerMessage.empty()) {
        ImGui::TextWrapped("%s", jobs.installerMessage.c_str());
    }

    // The teacher's own voice-service accounts.
    ImGui::Separator();
    ImGui::PushFont(heading);
    ImGui::TextUnformatted("Your own voice service");
    ImGui::PopFont();
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("With an account of your own (paid by you): the captions are sent to the service to be spoken, "
                       "once each, and kept on this computer. Keys are kept in the desktop's keyring. Tutorials say "
                       "the voice is AI-generated, as the services ask.");
    ImGui::PopStyleColor();

    // A copy: nothing done to it lasts unless `changed` is set, which saves it at the end of the
    // frame.
    std::vector<tts::VoiceAccount> accounts = VoiceAccounts();
    bool changed = false;
    for (size_t i = 0; i < accounts.size(); ++i) {
        const tts::VoiceAccount& account = accounts[i];
        ImGui::PushID(int(i));
        // Uses find, not [], which would insert an empty list and turn "voices not fetched yet"
        // into "0 voices".
        auto stored = captionVoice.cloudVoices.find(account.name);
        const std::string count = stored == captionVoice.cloudVoices.end()
            ? ", voices not fetched yet"
            : ", " + std::to_string(stored->second.size()) + " voices";
        ImGui::AlignTextToFramePadding();
        ImGui::Text("%s  (%s%s)", account.name.c_str(), tts::ProviderName(account.provider), count.c_str());
        const float right = ImGui::GetWindowContentRegionMax().x;
        // Puts the two buttons against the right edge: with a right edge of 770, b of 110 and
        // spacing of 8, they start at 770 - 220 - 8 = 542. The max stops a narrow window from
        // pushing them left of the line's start.
        ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - 2 * b - ImGui::GetStyle().ItemSpacing.x));
        const bool thisOne = jobs.fetching && jobs.fetchedAccount == account.name;
        // The jobs hold the state of one fetch only, so all the Fetch buttons are greyed while it
        // runs; just the account being fetched changes its label.
        ImGui::BeginDisabled(jobs.fetching);
        uimap::NameNext(account.name + "/Fetch voices");
        if (ImGui::Button(thisOne ? "Fetching..." : "Fetch voices", ImVec2(b, 0)))
            StartVoiceListFetch(account);
        ImGui::EndDisabled();
        ImGui::SameLine();
        uimap::NameNext(account.name + "/Remove");
        // The click is only noted here, so that PopID runs before the removal leaves the loop.
        const bool remove = ImGui::Button("Remove", ImVec2(b, 0));
        ImGui::PopID();
        if (remove) {
            (void)platform::DeleteCredential(tts::CredentialTarget(account));
            captionVoice.cloudVoices.erase(account.name);
            SaveCloudVoices();
            // `account` refers into this vector, so its credential and voice list are removed
            // first. After the erase the reference is invalid and the indexes have shifted, hence
            // the break below.
            accounts.erase(accounts.begin() + std::ptrdiff_t(i));
            changed = true;
            captionVoice.listed = false;
            break;
        }
    }
    if (accounts.empty())
        ImGui::TextDisabled("No accounts yet.");
    if (!jobs.windowMessage.empty())
        ImGui::TextWrapped("%s", jobs.windowMessage.c_str());
    // b wide, or as wide as its words where they need more.
    const float addWidth = std::max(b, ImGui::CalcTextSize("Add an account...").x + 2 * ImGui::GetStyle().FramePadding.x);
    // While the form is open the first test fails and the button isn't drawn at all.
    if (!w.adding && ImGui::Button("Add an account...", ImVec2(addWidth, 0))) {
        w.adding = true;
        w.form = tts::NewAccountForm();
        WipeText(w.key);
    }

    // The form of a new account.
    if (w.adding) {
        // 130 from the left, or further where the longest label needs it.
        const float column = std::max(130 * s,
            ImGui::CalcTextSize("Secret access key").x + ImGui::GetStyle().ItemSpacing.x * 2);
        const float field = 320 * s;
        FieldLabel("Service", column);
        ImGui::SetNextItemWidth(field);
        if (ImGui::BeginCombo("##svc", tts::ProviderName(w.form.provider))) {
            // Offers every enum value from OpenAi to Polly, so the enum's order decides the list:
            // a service placed outside that range wouldn't appear.
            for (int value = int(tts::Provider::OpenAi); value <= int(tts::Provider::Polly); ++value) {
                const tts::Provider provider = tts::Provider(value);
                if (ImGui::Selectable(tts::ProviderName(provider), provider == w.form.provider))
                    tts::ChooseFormProvider(w.form, provider);
            }
            ImGui::EndCombo();
        }
        // Registers the item drawn last, so it has to come before the next widget.
        uimap::AddLastItem("Service");
        FieldLabel("Name", column);
        ImGui::SetNextItemWidth(field);
        (void)InputString("##vname", w.form.name);
        uimap::AddLastItem("Name");
        ui::HoverTip("Your own name for it (\"School voices\").");
        const bool polly = w.form.provider == tts::Provider::Polly;
        if (polly) {
            FieldLabel("Access key ID", column);
            ImGui::SetNextItemWidth(field);
            (void)InputString("##keyid", w.form.keyId);
            uimap::AddLastItem("Access key ID");
            ui::HoverTip("An IAM user's access key ID, allowed only Polly's SynthesizeSpeech and DescribeVoices.");
        }
        FieldLabel(polly ? "Secret access key" : "Key", column);
        ImGui::SetNextItemWidth(field);
        (void)InputString("##vkey", w.key, ImGuiInputTextFlags_Password);
        // Stays "Key" even when Polly's label reads "Secret access key", so the name in the map
        // doesn't depend on the service.
        uimap::AddLastItem("Key");
        if (w.form.provider == tts::Provider::Azure || polly) {
            FieldLabel("Region", column);
            ImGui::SetNextItemWidth(field);
            (void)InputString("##region", w.form.region);
            uimap::AddLastItem("Region");
            ui::HoverTip(polly ? "For example eu-west-2 (London) or us-east-1."
                               : "The Speech resource's region, for example uksouth or westeurope.");
        }
        if (w.form.provider == tts::Provider::OpenAi || w.form.provider == tts::Provider::ElevenLabs) {
            FieldLabel("Model", column);
            ImGui::SetNextItemWidth(field);
            (void)InputString("##vmodel", w.form.model);
            uimap::AddLastItem("Model");
            ui::HoverTip(w.form.provider == tts::Provider::OpenAi
                    ? "gpt-4o-mini-tts (best), tts-1 or tts-1-hd."
                    : "eleven_multilingual_v2 (best), eleven_flash_v2_5 (faster, cheaper)...");
        }
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("%s", tts::ProviderNote(w.form.provider));
        ImGui::PopStyleColor();

        // Worked out after the fields are drawn, so it judges the text as typed in this frame.
        const std::string refusal = tts::AddAccountRefusal(w.form, w.key, accounts);
        ImGui::BeginDisabled(!refusal.empty());
        if (ImGui::Button("Add", ImVec2(b, 0))) {
            bool inKeyring = false;
            // The key is stored before the account joins the list, so a failure adds no account
            // and leaves the form open with its key for another try. `inKeyring` tells which store
            // took it and picks the message.
            if (platform::SaveCredential(tts::CredentialTarget(w.form), w.key, inKeyring)) {
                accounts.push_back(w.form);
                changed = true;
                w.adding = false;
                jobs.windowMessage = inKeyring
                    ? "Added: choose Fetch voices to see its voices."
                    : "Added (no keyring answered: its key is kept in credentials.dat, sealed for you): choose "
                      "Fetch voices to see its voices.";
                WipeText(w.key);
            } else {
                jobs.windowMessage = "The key couldn't be kept in the desktop's keyring.";
            }
        }
        ImGui::EndDisabled();
        // Must follow the Add button, before Cancel becomes the last item.
        if (refusal.size() > 1 && refusal.back() == '.')
            ui::HoverTip(refusal.c_str());
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(b, 0))) {
            w.adding = false;
            WipeText(w.key);
        }
    }

    if (changed) {
        // The settings hold the accounts as text lines, so the whole list is written anew after an
        // addition or a removal.
        settings.voice_account = tts::AccountLines(accounts);
        captionVoice.listed = false;
        SaveSettings();
    }
    ImGui::End();
    // Begin clears w.open when the window's close button is clicked, so the key is wiped in that
    // same frame. The form itself stays open in the state and reappears with an empty key.
    if (!w.open)
        WipeText(w.key);
}

}
