// run-under: with-keyring-display
// End-to-end: a short run of three captions and a pointer move played in the real program with
// its captions spoken, heard through a PulseAudio null sink that parec records. Each voice kind
// in turn: an espeak-ng voice, the test voice, an offline voice (the stand-in speech program) and
// an Amazon Polly voice of an account whose key is in the test keyring, spoken by the stand-in
// services. A caption's speech starts while it shows; the clips land in Local/voices; a second
// run reads them all from there without reaching any engine and leaves the folder as it was.
// The built-in tours' own content is played by tests/tutorial/player_run_test.cpp.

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

#include <chrono>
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

// The run's captions, in order, with the marks the built-in ones have (an apostrophe, ">").
// What is checked is how each caption's clip is made, kept and played, which three captions
// show as well as the tour's eight.
const std::vector<std::string>& RunCaptions()
{
    static const std::vector<std::string> captions = {
        "On the left are the pupils of your class.",
        "Along the top are the Manager, Save and Print.",
        "That's all; Help > Tutorials has more.",
    };
    return captions;
}

// The run: a header, the captions and a move of the pointer between the first two.
std::string RunText()
{
    const std::vector<std::string>& captions = RunCaptions();
    return "{\"title\":\"Three captions\"}\n"
           "{\"chapter\":\"Spoken\"}\n"
           "{\"caption\":\"" + captions[0] + "\"}\n"
           "{\"point\":\"toolbar/Help\"}\n"
           "{\"caption\":\"" + captions[1] + "\"}\n"
           "{\"caption\":\"" + captions[2] + "\"}\n";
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

// A caption as the run first showed it.
struct Shown {
    std::string text;
    size_t heard = 0;        // the recording's length before the last state without it was asked for
    int64_t given = 0;       // the serial of the last sound given to the player by then
    double before = 0;       // the steady clock's seconds when the last state without it was asked for
    double seen = 0;         // and when the first state with it had come
};

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The sounds the program handed to the sound server, as its state lists them.
std::vector<qm::json::Value> SoundsOf(const qm::json::Value& state)
{
    return state.Get("sounds").items;
}

struct Played {
    std::vector<Shown> captions; // each caption as it first showed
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
        runFile = home.Root() / "captions.run";
        WriteText(runFile, RunText());
    }

    // Plays the run with `settings`, following its captions; `shot` names the screenshot taken
    // while the second caption shows. `play` is the command that starts it.
    Played PlayRun(const std::string& settings, std::vector<std::pair<std::string, std::string>> environment,
        const std::string& shot, const std::string& play)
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
        // The caption showed after the last state without it was asked for: the time then, and
        // the recording's length, which anything the caption's speech adds comes after.
        double asked = SteadySeconds();
        size_t length = sound.RecordedLength();
        EXPECT_TRUE(WaitFor([&] {
            // Whether the run has ended is looked at before the state is asked for, and acted
            // on after it is read: a caption shown until the end is then always seen.
            const bool ended = fs::exists(resultFile) || run->Exited();
            const double before = asked;
            const size_t heard = length;
            length = sound.RecordedLength();
            asked = SteadySeconds();
            const qm::json::Value state = run->State();
            const std::string caption = state.Get("tutorialCaption").Text();
            if (!caption.empty() && (played.captions.empty() || played.captions.back().text != caption)) {
                const std::vector<qm::json::Value> sounds = SoundsOf(state);
                played.captions.push_back(
                    { caption, heard, sounds.empty() ? 0 : sounds.back().GetInt("serial", 0), before, SteadySeconds() });
            }
            if (played.captions.size() == 2 && !shotTaken) {
                shotTaken = true;
                played.credit = state.Get("voiceCredit").Text();
                int width = 0, height = 0;
                std::vector<unsigned char> rgb;
                const Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
                EXPECT_TRUE(qm::test::CaptureWindow(window, shot, width, height, rgb));
            }
            return ended;
        })) << run->StandardError();
        played.result = qm::test::ReadText(resultFile);
        // The run ends once the player has ended the last caption's clip, or once the tutorial
        // has waited long enough for it; either way the program stays open until its player has
        // ended every sound it was given, so that closing it never cuts one off.
        EXPECT_TRUE(WaitFor([&] {
            played.state = run->State();
            for (const qm::json::Value& handed : SoundsOf(played.state))
                if (handed.Get("outcome").Text().empty())
                    return run->Exited();
            return true;
        })) << "the player never ended its last sound";
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
        return played;
    }

    // The first run makes every caption's clip, spoken while the caption shows; the second
    // reads them all from the clip folder.
    void PlayTwice(const std::string& settings, const std::vector<std::pair<std::string, std::string>>& environment,
        const std::string& voiceId, const std::string& credit, const std::string& name)
    {
        const Played first = PlayRun(settings, environment, "caption-voice-" + name, "tutorial.play file=" + runFile.string());
        EXPECT_EQ(first.result, "Tutorial finished.\n");
        EXPECT_EQ(first.state.Get("voiceId").Text(), voiceId);
        EXPECT_EQ(first.credit, credit);
        EXPECT_EQ(first.state.Get("voiceEngineCalls").Text(), std::to_string(RunCaptions().size()));

        std::vector<std::string> shown;
        for (const Shown& caption : first.captions)
            shown.push_back(caption.text);
        EXPECT_EQ(shown, RunCaptions());

        // Every clip is in the folder, each caption's clip was handed to the sound server whole,
        // at its rate, while that caption showed, and the recording heard each one in turn.
        const auto folder = ClipFolder(clips);
        EXPECT_EQ(folder.size(), RunCaptions().size());
        const std::vector<qm::json::Value> handed = SoundsOf(first.state);
        ASSERT_EQ(handed.size(), first.captions.size()) << "one sound for each caption, and no other";
        std::vector<size_t> loudness; // of each clip played at the sink's rate
        for (size_t i = 0; i < first.captions.size(); ++i) {
            const Shown& caption = first.captions[i];
            std::string bytes, error;
            qm::audio::Wave clip;
            ASSERT_TRUE(qm::ReadFile(qm::tts::ClipFile(clips, voiceId, 1.0, caption.text), bytes)) << i;
            ASSERT_TRUE(qm::audio::ReadWav(bytes, clip, error)) << error;
            const qm::audio::Wave played = qm::audio::Resample(clip, kRate);
            loudness.push_back(LoudSamples(played.samples, 0, played.samples.size()));
            ASSERT_GT(loudness.back(), 0u) << i;

            // What the program did with the clip: given to the player in the frame that showed
            // the caption, every sample taken by the sound server at the clip's own rate and
            // drained to its end (never cut off by the next caption's), begun before the next
            // caption showed and only once the one before had ended.
            const qm::json::Value& given = handed[i];
            SCOPED_TRACE("caption " + std::to_string(i) + ": " + caption.text + "; " + qm::json::Value::Dump(given));
            EXPECT_EQ(caption.given, int64_t(i + 1));
            EXPECT_EQ(given.GetInt("serial", 0), int64_t(i + 1));
            EXPECT_EQ(given.GetInt("samples", -1), int64_t(clip.samples.size()));
            EXPECT_EQ(given.GetInt("rate", -1), clip.rate);
            EXPECT_EQ(given.GetInt("written", -1), int64_t(clip.samples.size()));
            EXPECT_EQ(given.Get("outcome").Text(), "played");
            const double begun = given.NumberOr("begun", 0);
            EXPECT_GT(begun, caption.before);
            EXPECT_GE(given.NumberOr("ended", 0), begun);
            if (i > 0) {
                EXPECT_GE(begun, handed[i - 1].NumberOr("ended", 0));
            }
            if (i + 1 < first.captions.size()) {
                EXPECT_LT(begun, first.captions[i + 1].seen);
            }
        }

        // The recording shows only that the speech arrived, in order: at least half of each
        // clip's loud samples, heard after its caption showed (after the recording's length
        // before then) and after what was heard of the clip before. When, beyond that, is the
        // sound server's: a loaded one falls behind.
        std::vector<std::int16_t> recorded;
        const auto arrived = [&](bool report) {
            size_t at = 0;
            for (size_t i = 0; i < first.captions.size(); ++i) {
                const size_t heard = first.captions[i].heard;
                at = std::max(at, heard);
                size_t loud = 0;
                while (at < recorded.size() && loud <= loudness[i] / 2)
                    loud += std::abs(int(recorded[at++])) > kLoud;
                if (loud <= loudness[i] / 2) {
                    if (report)
                        ADD_FAILURE() << "caption " << i << "'s speech wasn't heard: " << loud << " loud samples of "
                                      << loudness[i] << " after " << heard;
                    return false;
                }
            }
            return true;
        };
        // The sound server may still be sending the last of it to the recorder.
        if (!WaitFor([&] {
                recorded = sound.Recorded();
                return arrived(false);
            }))
            (void)arrived(true);
        // Nothing was heard before the first caption.
        if (!first.captions.empty()) {
            EXPECT_LT(LoudSamples(recorded, 0, first.captions[0].heard), size_t(kRate / 20));
        }

        // What the second run shows is where its clips come from, not how they sound, so it
        // plays on a fixed step rather than at the speech's own pace.
        const Played second = PlayRun(
            settings, environment, "caption-voice-" + name + "-again", "tutorial.play fixed=10 file=" + runFile.string());
        EXPECT_EQ(second.result, "Tutorial finished.\n");
        EXPECT_EQ(second.state.Get("voiceEngineCalls").Text(), "0") << "every clip came from the folder";
        EXPECT_EQ(ClipFolder(clips), folder);
    }

    SoundServer sound;
    fs::path clips;
    fs::path runFile;
};

TEST_F(CaptionVoiceRun, AnEspeakNgVoiceSpeaksTheCaptions)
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
    EXPECT_EQ(server.Log().items.size(), RunCaptions().size());
}

}
