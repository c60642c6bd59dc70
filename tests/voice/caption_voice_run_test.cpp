// run-under: with-keyring-display
// End-to-end: the tour played in the real program with its captions spoken, heard through a
// PulseAudio null sink that parec records. Each voice kind in turn: an espeak-ng voice, the test
// voice, an offline voice (the stand-in speech program) and an Amazon Polly voice of an account
// whose key is in the test keyring, spoken by the stand-in services. A caption's speech starts
// while it shows; the clips land in Local/voices; a second run of the tour reads them all from
// there without reaching any engine and leaves the folder as it was.

// Before the X11 headers of slatewise_run.h, whose None macro would meet the installer's own.
#include "voice/voice_installer.h"

#include "app/slatewise_run.h"

#include "foundation/files.h"
#include "foundation/wave.h"
#include "platform/credentials.h"
#include "foundation/sha256.h"
#include "platform/test_servers.h"
#include "support/scoped_env.h"
#include "support/sound_server.h"
#include "support/temp_home.h"
#include "voice/caption_voice.h"
#include "voice/offline_folder.h"
#include "voice/offline_voices.h"
#include "voice/offline_downloads.h"
#include "voice/voice_server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qm::test::SoundServer;
using qm::test::VoiceServer;
using qm::test::WaitFor;

constexpr int kRate = 22050;
constexpr int kLoud = 600;

// The tour's captions, in order.
const std::vector<std::string>& TourCaptions()
{
    static const std::vector<std::string> captions = {
        "Welcome to Slatewise. This short tour shows the main window and how a report is written.",
        "On the left are the pupils of your class. Click a name to see that pupil's report.",
        "These arrows move to the next or the previous pupil, so you can go through the class in order.",
        "In the middle is the report itself, laid out as it will be printed. Each subject has a box of its own.",
        "Click in a box and type, as in a word processor. What you type is kept as you go.",
        "Changed your mind? Undo takes back the last change and Redo puts it back; Ctrl+Z and Ctrl+Y do the same.",
        "Along the top are the Manager, Save and Print, with Admin, View and Help beside them.",
        "That's the tour. Help > Tutorials has more.",
    };
    return captions;
}

// How many samples of `samples[from, to)` are loud.
size_t LoudSamples(const std::vector<std::int16_t>& samples, size_t from, size_t to)
{
    size_t loud = 0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        loud += std::abs(int(samples[i])) > kLoud;
    return loud;
}

// Each clip file's size and modification time, by name.
std::map<std::string, std::pair<uintmax_t, long long>> ClipFolder(const fs::path& folder)
{
    std::map<std::string, std::pair<uintmax_t, long long>> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (!entry.is_regular_file())
            continue; // the offline voices' folder
        struct stat info {};
        ::stat(entry.path().c_str(), &info);
        files[entry.path().filename().string()]
            = { entry.file_size(), (long long)info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec };
    }
    return files;
}

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct Played {
    std::vector<std::pair<std::string, size_t>> captions; // each caption as it first showed, and the recording's length then
    std::string result;
    std::string credit;    // the caption box's credit line while the second caption showed
    qm::json::Value state; // as the run ended
};

class CaptionVoiceRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!SoundServer::Available())
            GTEST_SKIP() << "no sound server here (pulseaudio and parec)";
        std::string error;
        ASSERT_TRUE(sound.Start(home.Root() / "sound", error)) << error;
        clips = home.DataHome() / "Slatewise" / "voices";
    }

    // Plays the tour with `settings`, following its captions; `shot` names the screenshot taken
    // while the second caption shows. `play` is the command that starts it.
    Played PlayTour(const std::string& settings, std::vector<std::pair<std::string, std::string>> environment,
        const std::string& shot, const std::string& play = "tutorial.play name=tour", const std::string& voiceId = "")
    {
        WriteSettings("animations=false\nclick_sounds=false\n" + settings);
        const fs::path resultFile = home.DataHome() / "Slatewise" / "tutorial-result.txt";
        fs::remove(resultFile);
        for (auto& variable : qm::test::KeyringRunEnvironment())
            environment.push_back(std::move(variable));
        environment.emplace_back("PULSE_SERVER", sound.Address());
        environment.emplace_back("QM_RUN_COMMAND", play);
        auto run = Start({ "-demo" }, environment, {}, qm::test::CommandChannel::On);
        Played played;
        bool shotTaken = false;
        EXPECT_TRUE(WaitFor([&] {
            if (fs::exists(resultFile) || run->Exited())
                return true;
            const qm::json::Value state = run->State();
            const std::string caption = state.Get("tutorialCaption").Text();
            if (!caption.empty() && (played.captions.empty() || played.captions.back().first != caption))
                played.captions.emplace_back(caption, sound.Recorded().size());
            if (played.captions.size() == 2 && !shotTaken) {
                shotTaken = true;
                played.credit = state.Get("voiceCredit").Text();
                int width = 0, height = 0;
                std::vector<unsigned char> rgb;
                const Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
                EXPECT_TRUE(qm::test::CaptureWindow(window, shot, width, height, rgb));
            }
            return false;
        })) << run->StandardError();
        played.result = qm::test::ReadText(resultFile);
        played.state = run->State();
        // The run ends once the last caption's clip has played by the player's own clock; a
        // loaded sound server may still be sending it on, and closing the program then would
        // cut it off. So, with `voiceId`, the program stays open until the recording holds at
        // least half of the last clip's loud samples after its caption showed.
        if (!voiceId.empty() && !played.captions.empty()) {
            std::string bytes, error;
            qm::audio::Wave clip;
            if (qm::ReadFile(qm::tts::ClipFile(clips, voiceId, 1.0, played.captions.back().first), bytes)
                && qm::audio::ReadWav(bytes, clip, error)) {
                const qm::audio::Wave wave = qm::audio::Resample(clip, kRate);
                const size_t loud = LoudSamples(wave.samples, 0, wave.samples.size());
                const size_t shown = played.captions.back().second;
                const size_t from = shown > kRate / 2 ? shown - kRate / 2 : 0;
                EXPECT_TRUE(WaitFor([&] {
                    const std::vector<std::int16_t> recorded = sound.Recorded();
                    return LoudSamples(recorded, from, recorded.size()) > loud / 2 || run->Exited();
                })) << "the last caption's speech wasn't heard";
            }
        }
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
        return played;
    }

    // The first run makes every caption's clip, spoken while the caption shows; the second
    // reads them all from the clip folder.
    void PlayTwice(const std::string& settings, const std::vector<std::pair<std::string, std::string>>& environment,
        const std::string& voiceId, const std::string& credit, const std::string& name)
    {
        const Played first = PlayTour(settings, environment, "caption-voice-" + name, "tutorial.play name=tour", voiceId);
        EXPECT_EQ(first.result, "Tutorial finished.\n");
        EXPECT_EQ(first.state.Get("voiceId").Text(), voiceId);
        EXPECT_EQ(first.credit, credit);
        EXPECT_EQ(first.state.Get("voiceEngineCalls").Text(), std::to_string(TourCaptions().size()));

        std::vector<std::string> shown;
        for (const auto& [caption, at] : first.captions)
            shown.push_back(caption);
        EXPECT_EQ(shown, TourCaptions());

        // Every clip is in the folder, and the speech of each caption is heard from the time it
        // shows until the next one does (or a little after the last).
        const auto folder = ClipFolder(clips);
        EXPECT_EQ(folder.size(), TourCaptions().size());
        const std::vector<std::int16_t> recorded = sound.Recorded();
        for (size_t i = 0; i < first.captions.size(); ++i) {
            // The clip as stored, and how much of it is loud when played at the sink's rate.
            std::string bytes, error;
            qm::audio::Wave clip;
            ASSERT_TRUE(qm::ReadFile(qm::tts::ClipFile(clips, voiceId, 1.0, first.captions[i].first), bytes)) << i;
            ASSERT_TRUE(qm::audio::ReadWav(bytes, clip, error)) << error;
            const qm::audio::Wave played = qm::audio::Resample(clip, kRate);
            const size_t loud = LoudSamples(played.samples, 0, played.samples.size());
            ASSERT_GT(loud, 0u) << i;
            const size_t from = first.captions[i].second > kRate / 2 ? first.captions[i].second - kRate / 2 : 0;
            const size_t to = i + 1 < first.captions.size() ? first.captions[i + 1].second + kRate : recorded.size();
            EXPECT_GT(LoudSamples(recorded, from, to), loud / 2) << "caption " << i << ": " << first.captions[i].first;
        }
        // Nothing was heard before the first caption.
        if (!first.captions.empty()) {
            EXPECT_LT(LoudSamples(recorded, 0, first.captions[0].second > kRate ? first.captions[0].second - kRate : 0), size_t(kRate / 20));
        }

        // What the second run shows is where its clips come from, not how they sound, so it
        // plays on a fixed step rather than at the speech's own pace.
        const Played second = PlayTour(settings, environment, "caption-voice-" + name + "-again", "tutorial.play fixed=10 name=tour");
        EXPECT_EQ(second.result, "Tutorial finished.\n");
        EXPECT_EQ(second.state.Get("voiceEngineCalls").Text(), "0") << "every clip came from the folder";
        EXPECT_EQ(ClipFolder(clips), folder);
    }

    SoundServer sound;
    fs::path clips;
};

TEST_F(CaptionVoiceRun, AnEspeakNgVoiceSpeaksTheTour)
{
    PlayTwice("tutorial_voice=gmw/en-GB-x-rp\n", {}, "gmw/en-GB-x-rp", "", "espeak");
}

TEST_F(CaptionVoiceRun, TheTestVoiceSpeaksTonesAtEachCaption)
{
    PlayTwice("tutorial_voice=test:tones\n", { { "QM_TEST_VOICE", "1" } }, "test:tones", "", "tones");
    // The first word of every caption is a 440 Hz tone.
    const std::vector<std::int16_t> recorded = sound.Recorded();
    const auto [first, length] = qm::test::LoudStretch(recorded, kLoud);
    ASSERT_GT(length, 0u);
    EXPECT_NEAR(qm::test::MedianPitch(qm::test::Cycles(recorded, first, first + std::min<size_t>(length, kRate / 10))), 440, 30);
}

TEST_F(CaptionVoiceRun, AnOfflineVoiceInstalledFromTheDownloadServerSpeaks)
{
    // The speech program's release (the stand-in program) and a Piper model, as archives on the
    // stand-in download server, checked by their sizes and digests in the test catalogue, which
    // the program reads too.
    const qm::test::TempDir served;
    const fs::path stage = served.Path() / "stage";
    const fs::path good = served.Path() / "good";
    const std::string release = qm::tts::kSpeechProgramFolder;
    const std::string modelFolder = qm::test::kAlbaFolder;
    qm::test::StageReleaseAndAlba(stage);
    std::string catalogue;
    for (const auto& [folder, relative] : { std::pair<std::string, std::string>(release, "v1.13.6/" + release + ".tar.bz2"),
             std::pair<std::string, std::string>(modelFolder, "tts-models/" + modelFolder + ".tar.bz2") }) {
        std::string bytes;
        ASSERT_NO_FATAL_FAILURE(qm::test::PackStaged(stage, good, folder, relative, bytes));
        catalogue += qm::test::CatalogueLine(folder, bytes);
    }
    WriteText(served.Path() / "catalogue.txt", catalogue);
    qm::test::ScopedEnv catalogueFile("QM_VOICES_CATALOGUE", (served.Path() / "catalogue.txt").c_str());
    qm::test::WebServer downloads;
    ASSERT_TRUE(downloads.Start({}, {}, served.Path()));
    qm::test::ScopedEnv mirror("QM_VOICES_URL", downloads.Url("/mirror/good").c_str());

    const qm::tts::OfflineModel& alba = qm::tts::OfflineCatalogue()[0];
    ASSERT_EQ(alba.folder, modelFolder);
    qm::VoiceInstaller installer;
    ASSERT_TRUE(installer.Start(nullptr, qm::tts::OfflineFolder(), {}, alba));
    ASSERT_TRUE(WaitFor([&] { return installer.finished.load() && !installer.running.load(); }));
    ASSERT_TRUE(installer.succeeded) << installer.Message();
    ASSERT_TRUE(qm::tts::SpeechProgramInstalled(qm::tts::OfflineFolder()));

    PlayTwice("tutorial_voice=piper:en_GB-alba-medium\n", {}, "piper:en_GB-alba-medium", "AI-generated voice", "offline");
}

TEST_F(CaptionVoiceRun, APollyVoiceOfAnAccountInTheKeyringSpeaks)
{
    VoiceServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    bool inKeyring = false;
    ASSERT_TRUE(qm::platform::SaveCredential("Slatewise voice: School", VoiceServer::kPollySecret, inKeyring));
    ASSERT_TRUE(inKeyring);
    PlayTwice("voice_account=polly|School|eu-west-2||" + std::string(VoiceServer::kPollyKeyId) + "\ntutorial_voice=polly:School/Amy\n",
        { { "QM_TEST_CA", server.CaFile().string() } }, "polly:School/Amy", "AI-generated voice", "polly");
    // One synthesis per caption reached the service, all on the first run.
    EXPECT_EQ(server.Log().items.size(), TourCaptions().size());
}

}
