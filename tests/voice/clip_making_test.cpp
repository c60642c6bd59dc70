// Making one clip in any voice with MakeClip and every engine: espeak-ng and the test voice,
// each cloud service against the stand-in services under their real names, and the offline voices through the stand-in speech program (tests/fixtures/speech_program.py),
// including its failures, with the private folder of its output gone after every outcome.

#include "foundation/files.h"
#include "foundation/json.h"
#include "platform/folders.h"
#include "platform/system_voices.h"
#include "support/scoped_env.h"
#include "support/shape.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"
#include "voice/offline_folder.h"
#include "voice/offline_voices.h"
#include "voice/voice_access.h"
#include "voice/voice_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qm::tts;
using qm::test::VoiceServer;

// Missing parent folders are made first, so callers can name a file deep inside a model folder
// that doesn't exist yet. An existing file is replaced, and an empty text gives an empty file,
// which is how markers are written.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The tests ask for this model as "piper:en_GB-alba-medium" and for Kokoro as "kokoro:3", so both
// places in the catalogue must stay in step with those ids. A new entry put in front of them would
// install the wrong files.
const OfflineModel& Alba() { return OfflineCatalogue()[0]; }
const OfflineModel& Kokoro() { return OfflineCatalogue()[4]; }

// The speech program and a model as the installer leaves them: the stand-in program, the
// files its command line names, and the markers.
void InstallProgram(const fs::path& offline)
{
    const fs::path program = SpeechProgramPath(offline);
    fs::create_directories(program.parent_path());
    fs::copy_file(std::string(QM_FIXTURES_DIR) + "/speech_program.py", program, fs::copy_options::overwrite_existing);
    // The copied script must be executable, because a program that can't be run counts as not
    // installed.
    fs::permissions(program, fs::perms(0755));
    WriteText(SpeechProgramFolder(offline) / ".installed", "");
}

// Passing false for marker leaves all the model's files in place but without ".installed", the
// state in which a voice still counts as not downloaded.
void InstallModel(const fs::path& offline, const OfflineModel& model, bool marker = true)
{
    const fs::path folder = ModelFolder(offline, model);
    // A Piper model's file is named after its id, while Kokoro has a fixed name and a second file
    // for its voices. The tokens and the espeak-ng data below are needed by both.
    if (model.kind == Provider::Piper) {
        WriteText(folder / (model.id + ".onnx"), "model");
    } else {
        WriteText(folder / "model.onnx", "model");
        WriteText(folder / "voices.bin", "voices");
    }
    WriteText(folder / "tokens.txt", "tokens");
    WriteText(folder / "espeak-ng-data" / "phontab", "data");
    if (marker)
        WriteText(folder / ".installed", "");
}

// Every entry under `folder` whose name begins "Slatewise-clip-" or "clip-".
std::vector<std::string> ClipLeftovers(const fs::path& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    // The search goes into subfolders, so a private folder and a clip inside it are both reported.
    // If the starting folder can't be opened, the loop doesn't run and the result is empty.
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("Slatewise-clip-") || name.starts_with("clip-"))
            found.push_back(it->path().string());
    }
    return found;
}

class ClipMaking : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the offline folder is filled in here. Accounts and keys start empty, so a test or a
        // derived fixture has to add the ones it needs.
        access.offlineFolder = OfflineFolder();
        fs::create_directories(access.offlineFolder);
    }

    // MakeClip's error for `voice`, or "made" when it succeeded.
    std::string Outcome(const std::string& voice, const std::string& text = "Hello there.", double speed = 1.0)
    {
        qm::audio::Wave wave;
        std::string error;
        // A success with no sound gets its own text, so a test expecting "made" also fails when
        // MakeClip returns true with an empty wave.
        if (access.MakeClip(voice, text, speed, wave, error))
            return wave.rate > 0 && !wave.samples.empty() ? "made" : "made, but empty";
        return error;
    }

    qm::test::TempHome home;
    VoiceAccess access;
};

// [SECTION] Failures before any engine is reached

TEST_F(ClipMaking, NamesWhatIsMissingBeforeReachingAnEngine)
{
    // The account has a name and a provider but no entry in access.keys, which is what leads to
    // the missing key error in the table.
    VoiceAccount school;
    school.name = "School";
    school.provider = Provider::OpenAi;
    access.accounts = { school };
    // The program itself is in place, so the two "isn't downloaded" rows come from the models:
    // Alba has no files at all and Kokoro has no marker.
    InstallProgram(access.offlineFolder);
    InstallModel(access.offlineFolder, Kokoro(), false); // files, but no marker

    const std::string notDownloaded = "The voice isn't downloaded (Help > Tutorials > Voice > More voices)";
    // The part between the colon and the slash is the account's name. "openai:alloy" has no slash,
    // so the name is empty and the message shows empty brackets.
    const struct {
        const char* voice;
        std::string error;
    } cases[] = {
        { "openai:alloy", "The voice's account () isn't set up on this computer" },
        { "openai:Nobody/alloy", "The voice's account (Nobody) isn't set up on this computer" },
        { "openai:school/alloy", "The voice's account (school) isn't set up on this computer" }, // byte for byte
        { "openai:School/alloy", "There's no key for School" },
        { "piper:en_GB-nobody-low", "That voice isn't one this version knows" },
        { "piper:en_GB-alba-medium", notDownloaded },
        { "kokoro:3", notDownloaded }, // the marker is missing, whatever else is there
    };
    const std::uint64_t calls = EngineCalls();
    for (const auto& c : cases)
        EXPECT_EQ(Outcome(c.voice), c.error) << c.voice;
    EXPECT_EQ(EngineCalls(), calls) << "no engine was reached";
}

TEST(ClipOutput, LastLineOfTheProgramsOutput)
{
    // Blanks and carriage returns at the end of a line are cut and empty lines passed over. In
    // "a\r\nb  \r\n\n" the last line with anything left is "b"; output of nothing but blanks gives
    // an empty text.
    const struct {
        const char* output;
        const char* line;
    } cases[] = {
        { "Reading the model\nThe model couldn't be loaded\n", "The model couldn't be loaded" },
        { "one line", "one line" },
        { "a\r\nb  \r\n\n", "b" },
        { "", "" },
        { "\n\n \r", "" },
        { "first\n\nlast \n", "last" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LastOutputLine(c.output), c.line) << c.output;
}

TEST(ClipOutput, TemporaryNamesAreDrawnWholeOnEveryThread)
{
    // Each thread fills its own list, so the threads share nothing but the name generator under
    // test. The outer vector keeps its size, which keeps the references held by the threads valid.
    std::vector<std::vector<std::string>> drawn(6);
    std::vector<std::thread> threads;
    for (auto& names : drawn)
        threads.emplace_back([&names] {
            for (int i = 0; i < 300; ++i)
                names.push_back(TemporaryClipName());
        });
    for (auto& thread : threads)
        thread.join();
    std::set<std::string> all;
    for (const auto& names : drawn)
        for (const std::string& name : names) {
            EXPECT_THAT(name, qm::test::MatchesShape("clip-[0-9a-f]{16}\\.wav"));
            all.insert(name);
        }
    // The set drops repeats, so a size of 1800 means that no two of the six threads' 300 names
    // were the same.
    EXPECT_EQ(all.size(), 6u * 300u);
}

TEST(ClipOutput, ThePrivateFolderIsUnderTheRuntimeFolderElseTheLocalFolder)
{
    qm::test::TempHome home;
    const fs::path runtime = home.Root() / "runtime";
    const fs::path folder = MakePrivateClipFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.parent_path(), runtime);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask removes the file type bits from the mode. What remains must be exactly the owner's
    // rights, since the folder will hold clips that other users shouldn't reach.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(folder.filename().string().starts_with("Slatewise-clip-"));
    fs::remove(folder);

    // A runtime folder others may enter, or none, isn't used.
    for (bool unset : { false, true }) {
        // In the first pass the runtime folder is still named by the environment but opened to
        // others; in the second the variable is gone as well. Both must lead to the Local folder.
        fs::permissions(runtime, fs::perms(0755));
        // The optional lets the variable be unset in one pass only, and holds that change until
        // the end of the pass, after MakePrivateClipFolder has been called.
        std::optional<qm::test::ScopedEnv> gone;
        if (unset)
            gone.emplace("XDG_RUNTIME_DIR", nullptr);
        const fs::path other = MakePrivateClipFolder();
        ASSERT_FALSE(other.empty());
        EXPECT_EQ(other.parent_path(), qm::platform::LocalFolder()) << unset;
        ASSERT_EQ(::stat(other.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        fs::remove(other);
    }
}

// [SECTION] The computer's own voices

TEST_F(ClipMaking, SpeaksWithEspeakNgAndTheTestVoice)
{
    // The empty id is the default voice. A name espeak-ng doesn't know must still produce a clip,
    // so a run isn't left silent by it.
    for (const char* voice : { "", "gmw/en-GB-x-rp", "no-such-espeak-voice", "test:tones" }) {
        qm::audio::Wave wave;
        std::string error;
        const std::uint64_t calls = EngineCalls();
        ASSERT_TRUE(access.MakeClip(voice, "Open the class list.", 1.0, wave, error)) << voice << ": " << error;
        EXPECT_EQ(wave.rate, 22050) << voice;
        EXPECT_FALSE(wave.samples.empty()) << voice;
        EXPECT_EQ(EngineCalls(), calls + 1) << voice;
    }
    // Faster is shorter.
    qm::audio::Wave slow, fast;
    std::string error;
    ASSERT_TRUE(access.MakeClip("gmw/en-GB-x-rp", "A sentence long enough to time.", 0.5, slow, error)) << error;
    ASSERT_TRUE(access.MakeClip("gmw/en-GB-x-rp", "A sentence long enough to time.", 2.0, fast, error)) << error;
    // Speeds 0.5 and 2.0 differ by a factor of four, but only more than twice the samples is asked
    // for, because the engine's timing needn't scale exactly.
    EXPECT_GT(slow.samples.size(), fast.samples.size() * 2);
    // The test voice with nothing to say fails with its own fragment.
    qm::audio::Wave none;
    EXPECT_FALSE(access.MakeClip("test:tones", "", 1.0, none, error));
    EXPECT_EQ(error, "nothing to say");
}

// [SECTION] Cloud voices against the stand-in services

class CloudClips : public ClipMaking {
protected:
    void SetUp() override
    {
        // The base must run first, as it sets the offline folder; overriding SetUp would otherwise
        // skip it.
        ClipMaking::SetUp();
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        const struct {
            Provider provider;
            const char* name;
            const char* key;
        } accounts[] = {
            { Provider::OpenAi, "Open", VoiceServer::kOpenAiKey },
            { Provider::ElevenLabs, "Eleven", VoiceServer::kElevenLabsKey },
            { Provider::Azure, "Azure", VoiceServer::kAzureKey },
            { Provider::Google, "Google", VoiceServer::kGoogleKey },
            { Provider::Polly, "Polly", VoiceServer::kPollySecret },
        };
        for (const auto& a : accounts) {
            VoiceAccount account;
            account.name = a.name;
            account.provider = a.provider;
            account.keyId = VoiceServer::kPollyKeyId;
            access.accounts.push_back(account);
            // Keys are stored by the account's name, not by provider, and the name must equal the
            // part before the slash in a voice id, such as "Open" in "openai:Open/alloy".
            access.keys[a.name] = a.key;
        }
    }

    VoiceServer server;
};

TEST_F(CloudClips, EachServiceSpeaksTheClip)
{
    const struct {
        const char* voice;
        const char* host;
    } cases[] = {
        { "openai:Open/alloy", "api.openai.com" },
        { "elevenlabs:Eleven/JBFqnCBsd6RMkjVDRZzb", "api.elevenlabs.io" },
        { "azure:Azure/en-GB-SoniaNeural", "uksouth.tts.speech.microsoft.com" },
        { "google:Google/en-GB-Neural2-A", "texttospeech.googleapis.com" },
        { "polly:Polly/Amy", "polly.eu-west-2.amazonaws.com" },
    };
    for (const auto& c : cases) {
        // The log is cleared for each row, so the single entry checked below belongs to this
        // voice. Two entries would mean that a clip was asked for twice.
        ASSERT_TRUE(server.Reset());
        EXPECT_EQ(Outcome(c.voice, "Click Save to keep the report.", 1.25), "made") << c.voice;
        const qm::json::Value log = server.Log();
        ASSERT_EQ(log.items.size(), 1u) << c.voice;
        EXPECT_EQ(log.items[0].Get("host").text, c.host) << c.voice;
        EXPECT_EQ(log.items[0].Get("key_ok").text, "true") << c.voice;
    }
}

TEST_F(CloudClips, AServicesRefusalAndASilentServiceAreSaid)
{
    ASSERT_TRUE(server.Script(R"([{"service": "openai", "status": 429, "body": ""}])"));
    EXPECT_EQ(Outcome("openai:Open/alloy"), "The account is over its limit or out of credit");
    access.keys["Polly"] = "a wrong secret";
    // Finding the text at position 0 means that the message begins with it, so anything said after
    // it is allowed. The second Outcome is only evaluated if the check fails.
    EXPECT_EQ(Outcome("polly:Polly/Amy").rfind("The key wasn't accepted (check it, and that the account can use speech)", 0), 0u)
        << Outcome("polly:Polly/Amy");

    // A service that takes the connection and never answers is given up at the time-out (60
    // seconds, shortened here).
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at zero, so the system picks a free one and getsockname below tells which.
    // A fixed port could already be taken on the machine.
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The socket listens but accept is never called. The system completes the connection by
    // itself, so the client gets through and then waits for an answer that doesn't come.
    ASSERT_EQ(::listen(silent, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string connect = "api.openai.com:443:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    {
        // The block restores the variable before the socket is closed. The time-out is cut to 300
        // milliseconds so that the test doesn't wait the full minute.
        qm::test::ScopedEnv toSilence("QM_TEST_CONNECT_TO", connect.c_str());
        access.cloudTimeoutMs = 300;
        EXPECT_EQ(Outcome("openai:Open/alloy"), "Couldn't reach OpenAI: is the computer online?");
    }
    ::close(silent);
}

// [SECTION] Offline voices through the stand-in speech program

class OfflineClips : public ClipMaking {
protected:
    void SetUp() override
    {
        ClipMaking::SetUp();
        // Everything an offline voice needs is put in place, so a failure in the tests below comes
        // from what the test itself changes.
        InstallProgram(access.offlineFolder);
        InstallModel(access.offlineFolder, Alba());
        InstallModel(access.offlineFolder, Kokoro());
    }

    void ExpectNothingLeft(const std::string& what)
    {
        // The whole temporary home is searched, which covers both places the private folder can be
        // in: the runtime folder and the Local folder.
        EXPECT_EQ(ClipLeftovers(home.Root()), std::vector<std::string>()) << what;
    }
};

TEST_F(OfflineClips, PiperAndKokoroSpeakAndLeaveNothingBehind)
{
    for (const char* voice : { "piper:en_GB-alba-medium", "kokoro:3", "kokoro:0" }) {
        const std::uint64_t calls = EngineCalls();
        // The text begins with a minus sign and a digit, so it also checks that the words to speak
        // aren't taken for an option of the program. The escaped bytes are a long dash in UTF-8.
        EXPECT_EQ(Outcome(voice, "-5 degrees outside \xE2\x80\x94 a cold day."), "made") << voice;
        EXPECT_EQ(EngineCalls(), calls + 1) << voice;
        ExpectNothingLeft(voice);
    }
    // A speaker that isn't a number would quietly speak as another: refused.
    EXPECT_EQ(Outcome("kokoro:nonsense"), "That voice isn't one this version knows");
    ExpectNothingLeft("kokoro:nonsense");
}

TEST_F(OfflineClips, TheProgramsFailuresAreSaidAndLeaveNothingBehind)
{
    const fs::path model = ModelFolder(access.offlineFolder, Alba());
    const struct {
        const char* flag;
        std::string error;
    } cases[] = {
        { "stand-in-fail", "The voice program failed: The model couldn't be loaded: stand-in failure" },
        { "stand-in-silent", "not a WAV file" },
        { "stand-in-hang", "The program took too long and was stopped." },
    };
    const int limit = access.programTimeoutMs;
    for (const auto& c : cases) {
        WriteText(model / c.flag, "");
        // The runner's limit is shortened for the program that hangs only: a loaded machine
        // may take longer than that to start the others.
        access.programTimeoutMs = std::string_view(c.flag) == "stand-in-hang" ? 300 : limit;
        EXPECT_EQ(Outcome("piper:en_GB-alba-medium"), c.error) << c.flag;
        // The flag is removed before the next row, so that one kind of failure is tested at a time
        // and the last clip below can succeed.
        fs::remove(model / c.flag);
        ExpectNothingLeft(c.flag);
    }
    // Without a private runtime folder the output goes under the Local folder, and is gone too.
    access.programTimeoutMs = limit;
    qm::test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(Outcome("piper:en_GB-alba-medium"), "made");
    ExpectNothingLeft("under the Local folder");
}

TEST_F(OfflineClips, AProgramThatIsAFolderOrCantBeRunIsNotInstalled)
{
    const fs::path program = SpeechProgramPath(access.offlineFolder);
    // The marker and the model are untouched, so the refusal shows that the program file itself is
    // looked at as well as the marker.
    fs::permissions(program, fs::perms(0644));
    EXPECT_EQ(Outcome("piper:en_GB-alba-medium"), "The voice isn't downloaded (Help > Tutorials > Voice > More voices)");
    fs::remove(program);
    // A folder usually has its execute bits set, so a check of permissions alone would accept it.
    // It must also be a file, and the old program has to be removed before a folder can take its
    // name.
    fs::create_directories(program);
    EXPECT_EQ(Outcome("piper:en_GB-alba-medium"), "The voice isn't downloaded (Help > Tutorials > Voice > More voices)");
}

}
