// run-under: with-keyring-display
// End-to-end: Help > Tutorials > Voice and the More voices window in the real program, driven
// with xdotool, with the test keyring, a PulseAudio null sink that parec records, the stand-in
// download server and the stand-in voice services. An espeak-ng voice is chosen in the menu;
// an offline voice is downloaded, tried (its sample heard) and removed, and a second download
// is stopped while its progress shows; an Amazon Polly account is added with its key (which
// lands in the keyring and nowhere in the program's folders), the names the form refuses are
// refused, its voices are fetched, listed in the Voice menu under the account's name and still
// there after a restart.

// Before the X11 headers of slatewise_run.h, whose None macro would meet the installer's own.
#include "voice/voice_installer.h"

#include "app/slatewise_run.h"

#include "foundation/files.h"
#include "foundation/sha256.h"
#include "platform/test_servers.h"
#include "support/run_tool.h"
#include "support/scoped_env.h"
#include "support/sound_server.h"
#include "support/temp_home.h"
#include "voice/offline_folder.h"
#include "voice/offline_voices.h"
#include "voice/offline_downloads.h"
#include "voice/voice_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qm::test::SoundServer;
using qm::test::VoiceServer;
using qm::test::WaitFor;

constexpr int kLoud = 600;
// The Kokoro archive is larger than this and the others smaller: the mirror sends each file up
// to this many bytes, so the first download ends and the second stays under way until stopped.
constexpr int kStallAfter = 100000;

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Every regular file below `folder` that holds `secret`.
std::vector<std::string> FilesHolding(const fs::path& folder, const std::string& secret)
{
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file())
            continue;
        std::string bytes;
        if (qm::ReadFile(it->path(), bytes) && bytes.find(secret) != std::string::npos)
            found.push_back(it->path().string());
    }
    return found;
}

class VoicesWindowRun : public qm::test::SlatewiseProgramTest {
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
        ASSERT_TRUE(voices.Start(error)) << error;
        MakeDownloads();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(downloads.Start({}, {}, served.Path()));
    }

    // The speech program's release (the stand-in program), a Piper model and the Kokoro model
    // as archives for the stand-in download server, with the test catalogue of their sizes and
    // digests, which the program reads.
    void MakeDownloads()
    {
        const fs::path stage = served.Path() / "stage";
        const fs::path good = served.Path() / "good";
        const std::string release = qm::tts::kSpeechProgramFolder;
        const std::string alba = qm::test::kAlbaFolder;
        qm::test::StageReleaseAndAlba(stage);
        const std::string kokoro = "kokoro-en-v0_19";
        std::mt19937 random(7);
        std::string noise(3 * kStallAfter, '\0');
        for (char& c : noise)
            c = char(random());
        WriteText(stage / kokoro / "model.onnx", noise);
        WriteText(stage / kokoro / "voices.bin", "voices");
        WriteText(stage / kokoro / "tokens.txt", "tokens");
        std::string catalogue;
        for (const auto& [folder, relative] : { std::pair<std::string, std::string>(release, "v1.13.6/" + release + ".tar.bz2"),
                 std::pair<std::string, std::string>(alba, "tts-models/" + alba + ".tar.bz2"),
                 std::pair<std::string, std::string>(kokoro, "tts-models/" + kokoro + ".tar.bz2") }) {
            std::string bytes;
            ASSERT_NO_FATAL_FAILURE(qm::test::PackStaged(stage, good, folder, relative, bytes));
            if (folder == kokoro)
                ASSERT_GT(bytes.size(), size_t(kStallAfter));
            else
                ASSERT_LT(bytes.size(), size_t(kStallAfter));
            catalogue += qm::test::CatalogueLine(folder, bytes);
        }
        WriteText(served.Path() / "catalogue.txt", catalogue);
    }

    std::vector<std::pair<std::string, std::string>> Environment()
    {
        std::vector<std::pair<std::string, std::string>> environment {
            { "PULSE_SERVER", sound.Address() },
            { "QM_TEST_CA", voices.CaFile().string() },
            { "QM_VOICES_CATALOGUE", (served.Path() / "catalogue.txt").string() },
            { "QM_VOICES_URL", downloads.Url("/stall-after/" + std::to_string(kStallAfter) + "/good") },
        };
        for (auto& variable : qm::test::KeyringRunEnvironment())
            environment.push_back(std::move(variable));
        return environment;
    }

    std::unique_ptr<qm::test::SlatewiseRun> StartProgram()
    {
        auto run = Start({ "-demo" }, Environment(), {}, qm::test::CommandChannel::On);
        EXPECT_TRUE(WaitFor([&] { return run->Exited() || x.FindWindow(qm::test::kDemoSignedInTitle) != 0; }));
        EXPECT_FALSE(run->Exited()) << run->StandardError();
        window = x.FindWindow(qm::test::kDemoSignedInTitle);
        EXPECT_NE(window, 0u);
        qm::test::RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        EXPECT_EQ(run->Send("@controls on"), "ok");
        EXPECT_TRUE(run->WaitForFrames(3)) << run->StandardError();
        return run;
    }

    // Where the last frame drew control `name` (the first whose name holds it when `part`).
    bool Find(qm::test::SlatewiseRun& run, const std::string& name, Box& box, bool part = false, bool report = true)
    {
        EXPECT_TRUE(run.WaitForFrames(run.Frames() + 3)) << run.StandardError();
        const fs::path file = home.Root() / "controls.txt";
        EXPECT_EQ(run.Send("@controls " + file.string()), "ok");
        std::string text;
        EXPECT_TRUE(qm::ReadFile(file, text));
        std::istringstream lines(text);
        std::string line;
        std::string all;
        while (std::getline(lines, line)) {
            const size_t tab = line.rfind('\t');
            if (tab == std::string::npos)
                continue;
            const std::string drawn = line.substr(0, tab);
            all += "\n  " + drawn;
            const bool match = part ? drawn.find(name) != std::string::npos : drawn == name;
            if (match && std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &box.x, &box.y, &box.w, &box.h) == 4)
                return true;
        }
        if (report)
            ADD_FAILURE() << name << " isn't drawn; these are:" << all;
        return false;
    }

    // Scrolls the More voices window to its end, where the form's buttons are.
    void ScrollToEnd(qm::test::SlatewiseRun& run)
    {
        Box box;
        ASSERT_TRUE(Find(run, "More voices/window", box));
        qm::test::MoveTo(run, window, box.x + box.w / 2, box.y + box.h / 2);
        // Wheel turns aren't counted as button events: each is followed by frames drawn.
        for (int i = 0; i < 6; ++i) {
            qm::test::RunTool({ "xdotool", "click", "5" });
            qm::test::HoldForFrames(run);
        }
    }

    void ClickOn(qm::test::SlatewiseRun& run, const std::string& name, bool part = false)
    {
        Box box;
        ASSERT_TRUE(Find(run, name, box, part));
        qm::test::Click(run, window, box.x + box.w / 2, box.y + box.h / 2);
    }

    void HoverOn(qm::test::SlatewiseRun& run, const std::string& name, bool part = false)
    {
        Box box;
        ASSERT_TRUE(Find(run, name, box, part));
        qm::test::MoveTo(run, window, box.x + box.w / 2, box.y + box.h / 2);
    }

    // Types text key by key, "|" and "+" too.
    void TypeText(qm::test::SlatewiseRun& run, const std::string& text)
    {
        for (char c : text) {
            if (c == '|')
                qm::test::Key(run, "shift+bar");
            else if (c == '+')
                qm::test::Key(run, "shift+plus");
            else
                qm::test::Type(run, std::string(1, c));
        }
    }

    // Empties the field under the keyboard and types `text` in it.
    void Retype(qm::test::SlatewiseRun& run, const std::string& field, const std::string& text)
    {
        ClickOn(run, field);
        qm::test::Key(run, "ctrl+a");
        qm::test::Key(run, "BackSpace");
        TypeText(run, text);
    }

    void Shot(const std::string& name)
    {
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;
        EXPECT_TRUE(qm::test::CaptureWindow(window, "voices-" + name, width, height, rgb));
    }

    bool WaitForState(qm::test::SlatewiseRun& run, const std::function<bool(const qm::json::Value&)>& done)
    {
        return WaitFor([&] { return run.Exited() || done(run.State()); }) && !run.Exited();
    }

    // Opens Help > Tutorials > Voice.
    void OpenVoiceMenu(qm::test::SlatewiseRun& run)
    {
        ClickOn(run, "toolbar/Help");
        HoverOn(run, "menu/Tutorials");
        HoverOn(run, "menu/Voice");
        Box more;
        EXPECT_TRUE(Find(run, "menu/More voices...", more));
    }

    std::string SettingsText() { return qm::test::ReadText(SettingsFile()); }

    SoundServer sound;
    VoiceServer voices;
    qm::test::TempDir served;
    qm::test::WebServer downloads;
    Window window = 0;
};

TEST_F(VoicesWindowRun, ChooseDownloadTryStopRemoveAndAddAPollyAccount)
{
    WriteSettings("animations=false\nclick_sounds=false\n");
    auto run = StartProgram();

    // An espeak-ng voice of the menu: chosen, saved, and its sample heard.
    OpenVoiceMenu(*run);
    Shot("menu");
    ClickOn(*run, "menu/English (Received Pronunciation)", true);
    ASSERT_TRUE(WaitFor([&] { return SettingsText().find("tutorial_voice=gmw/en-GB-x-rp\n") != std::string::npos; }))
        << SettingsText();
    ASSERT_TRUE(WaitFor([&] { return qm::test::LoudStretch(sound.Recorded(), kLoud).second > 0; }))
        << "the chosen voice's sample is heard";

    // More voices...
    OpenVoiceMenu(*run);
    ClickOn(*run, "menu/More voices...");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& state) { return state.Get("voicesOpen").Text() == "true"; }));
    Shot("window");

    // The Piper voice: downloaded with the speech program, then tried and heard.
    ClickOn(*run, "More voices/en_GB-alba-medium/Download", true);
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& state) {
        return state.Get("installerRunning").Text() == "false" && !state.Get("voicesInstallerMessage").Text().empty();
    })) << run->StandardError();
    EXPECT_EQ(run->State().Get("voicesInstallerMessage").Text(), "The voice is ready.");
    EXPECT_TRUE(qm::tts::ModelInstalled(qm::tts::OfflineFolder(), qm::tts::OfflineCatalogue()[0]));
    Shot("downloaded");
    const size_t before = sound.RecordedLength();
    ClickOn(*run, "More voices/en_GB-alba-medium/Try", true);
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::int16_t> recorded = sound.Recorded();
        return recorded.size() > before
            && qm::test::LoudStretch(std::vector<std::int16_t>(recorded.begin() + std::ptrdiff_t(before), recorded.end()), kLoud).second > 0;
    })) << "the sample of the offline voice is heard";

    // Kokoro: its download stays under way (the mirror holds back the rest), its bar shows,
    // and Stop ends it.
    ClickOn(*run, "More voices/kokoro-en-v0_19/Download", true);
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& state) {
        return state.Get("installerRunning").Text() == "true" && state.Get("installerBytes").GetInt("", 0) >= 0
            && std::atoll(state.Get("installerBytes").Text().c_str()) >= kStallAfter;
    }));
    Shot("downloading");
    Box stop;
    EXPECT_FALSE(Find(*run, "More voices/en_GB-alba-medium/Download", stop, true, false))
        << "an installed row keeps Try and Remove";
    ClickOn(*run, "More voices/kokoro-en-v0_19/Stop", true);
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& state) {
        return state.Get("installerRunning").Text() == "false" && state.Get("voicesInstallerMessage").Text() == "Stopped.";
    }));
    EXPECT_FALSE(qm::tts::ModelInstalled(qm::tts::OfflineFolder(), qm::tts::OfflineCatalogue().back()));
    Shot("stopped");

    // Remove: the row offers Download again.
    ClickOn(*run, "More voices/en_GB-alba-medium/Remove", true);
    Box download;
    EXPECT_TRUE(Find(*run, "More voices/en_GB-alba-medium/Download", download, true));
    EXPECT_FALSE(fs::exists(qm::tts::ModelFolder(qm::tts::OfflineFolder(), qm::tts::OfflineCatalogue()[0])));

    // A Polly account with its key.
    ClickOn(*run, "More voices/Add an account...");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& state) { return state.Get("voicesAdding").Text() == "true"; }));
    ClickOn(*run, "More voices/Service");
    ClickOn(*run, "list/Amazon Polly");
    Retype(*run, "More voices/Name", "School voices");
    Retype(*run, "More voices/Access key ID", VoiceServer::kPollyKeyId);
    Retype(*run, "More voices/Key", VoiceServer::kPollySecret);
    EXPECT_EQ(run->State().Get("voicesKeyTyped").Text(), "true");
    ScrollToEnd(*run);
    Shot("form");
    ClickOn(*run, "More voices/Add");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& state) {
        return state.Get("voicesMessage").Text() == "Added: choose Fetch voices to see its voices.";
    }));
    const qm::json::Value added = run->State();
    EXPECT_EQ(added.Get("voicesAdding").Text(), "false");
    EXPECT_EQ(added.Get("voicesKeyTyped").Text(), "false") << "the form's key field is emptied";
    ASSERT_TRUE(WaitFor([&] {
        return SettingsText().find("voice_account=polly|School voices|eu-west-2||AKIDSTANDIN0POLLY\n") != std::string::npos;
    })) << SettingsText();
    const auto search = qm::test::RunTool({ "secret-tool", "search", "--all", "target", "Slatewise voice: School voices" });
    EXPECT_NE(search.output.find(VoiceServer::kPollySecret), std::string::npos) << search.output;
    EXPECT_EQ(FilesHolding(home.ConfigHome(), VoiceServer::kPollySecret), std::vector<std::string> {});
    EXPECT_EQ(FilesHolding(home.DataHome(), VoiceServer::kPollySecret), std::vector<std::string> {});

    // The names the form refuses: Add is greyed and adds nothing.
    ClickOn(*run, "More voices/Add an account...");
    ClickOn(*run, "More voices/Service");
    ClickOn(*run, "list/Amazon Polly");
    Retype(*run, "More voices/Access key ID", VoiceServer::kPollyKeyId);
    Retype(*run, "More voices/Key", "another");
    for (const std::string name : { "School|voices", "School/voices", "School:voices", "School voices" }) {
        SCOPED_TRACE(name);
        Retype(*run, "More voices/Name", name);
        ScrollToEnd(*run);
        HoverOn(*run, "More voices/Add");
        if (name == "School/voices")
            Shot("refused-name");
        if (name == "School voices")
            Shot("refused-duplicate");
        ClickOn(*run, "More voices/Add");
        EXPECT_EQ(run->State().Get("voicesAdding").Text(), "true");
    }
    ScrollToEnd(*run);
    ClickOn(*run, "More voices/Cancel");
    EXPECT_EQ(run->State().Get("voicesKeyTyped").Text(), "false");
    const std::string settings = SettingsText();
    EXPECT_EQ(std::count(settings.begin(), settings.end(), '|'), 4) << settings << "only the one account is kept";

    // Its voices, fetched from the stand-in Polly.
    ClickOn(*run, "School voices/Fetch voices", true);
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& state) {
        return state.Get("voicesMessage").Text() == "3 voices from School voices.";
    })) << run->State().Get("voicesMessage").Text();
    Shot("fetched");
    std::string stored;
    ASSERT_TRUE(qm::ReadFile(home.DataHome() / "Slatewise" / "voices" / "cloud-voices.json", stored));
    EXPECT_NE(stored.find("\"polly:School voices/Amy\""), std::string::npos) << stored;

    // In the Voice menu under the account's name.
    OpenVoiceMenu(*run);
    Box heading;
    EXPECT_TRUE(Find(*run, "menu/Amy", heading, true));
    Shot("menu-with-account");
    qm::test::Key(*run, "Escape");
    qm::test::Key(*run, "Escape");
    qm::test::Key(*run, "Escape");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();

    // After a restart, from cloud-voices.json without asking the service again.
    const size_t asked = voices.Log().items.size();
    auto again = StartProgram();
    const std::string listed = again->Send("tutorial.voices");
    EXPECT_NE(listed.find("Amy (en-GB)\tpolly:School voices/Amy"), std::string::npos) << listed;
    EXPECT_EQ(voices.Log().items.size(), asked);
    EXPECT_EQ(Close(*again), 0) << again->StandardError();
}

}
