/*
 * Speaks a text by splitting the voice id and handing the work to the computer's own voice, a
 * cloud request or the offline program. The cloud and offline paths first check what they need
 * (account and key, or program and model), so a refusal costs no engine call. The methods that
 * speak and list voices are const and read the VoiceAccess they are called on, so workers with
 * their own copies share just two things: the atomic call counter and the locked generator behind
 * the clip names. Failures come back as false with a sentence in `error`, and secrets are wiped
 * when a request or a VoiceAccess is done with.
 */
#include "voice/voice_access.h"

#include "foundation/files.h"
#include "foundation/text.h"
#include "platform/folders.h"
#include "platform/system_voices.h"
#include "voice/cloud_speech.h"
#include "voice/offline_folder.h"
#include "voice/offline_voices.h"
#include "voice/voice_accounts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

// VoiceAccess::MakeClip
//   | ParseVoiceId
//   | computer's own voice  -> platform::SpeakToWave (espeak-ng, under its own lock)
//   | cloud voice           -> the account and its key -> SpeechRequest -> HttpSend -> ReadSpeechReply
//   | offline voice         -> the model, both markers -> MakePrivateClipFolder
//   |                          -> RunProgram(speech program) -> ReadWav -> the folder removed

namespace qm::tts {

namespace {

// Raised just before an engine is started, so calls that then fail count too, while refusals for a
// missing key or model don't. Atomic because several workers may speak at once. FetchVoices
// doesn't touch it.
std::atomic<std::uint64_t> g_engineCalls { 0 };

// Accepts null, so an unset environment variable can be passed straight in. A relative path is
// refused, as is a folder of another user's.
bool IsPrivateFolder(const char* folder)
{
    // lstat doesn't follow links, so a symbolic link fails S_ISDIR even when it points at a
    // suitable folder. The mask 077 covers the group and other bits: mode 0700 leaves 0 and
    // passes, 0755 leaves 055 and is refused.
    struct stat info;
    return folder && folder[0] == '/' && ::lstat(folder, &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Removes the private folder and whatever the program left in it; failures are ignored.
void RemoveFolder(const std::filesystem::path& folder)
{
    // The error_code overload keeps remove_all from throwing for a file system error, so a failed
    // clean-up can't replace the clip's own result.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Looks up the account, then its key, then sends one request and blocks until it ends. `wave` is
// left alone until ReadSpeechReply gets an answer to read.
bool MakeCloudClip(const VoiceAccess& access, const VoiceId& id, const std::string& text, double speed,
    audio::Wave& wave, std::string& error)
{
    // The first account of that name wins; CanSpeak searches the same way, so the two agree even
    // if a name occurs twice.
    const VoiceAccount* account = nullptr;
    for (const VoiceAccount& candidate : access.accounts) {
        if (candidate.name == id.account) {
            account = &candidate;
            break;
        }
    }
    if (!account) {
        error = "The voice's account (" + id.account + ") isn't set up on this computer";
        return false;
    }
    auto key = access.keys.find(account->name);
    // An empty key counts as none, so no request goes out without a credential.
    if (key == access.keys.end() || key->second.empty()) {
        error = "There's no key for " + account->name;
        return false;
    }
    CloudRequest request = SpeechRequest(*account, key->second, id.name, text, speed, AmzDate());
    platform::HttpTransfer transfer;
    transfer.method = request.method;
    transfer.url = request.url;
    transfer.body = std::move(request.body);
    transfer.headers = std::move(request.headers);
    transfer.timeout_ms = access.cloudTimeoutMs;
    transfer.deadline_ms = access.cloudTimeoutMs;
    transfer.proxy = access.proxy;
    transfer.service = ProviderName(account->provider);
    g_engineCalls.fetch_add(1);
    platform::HttpResult result = platform::HttpSend(transfer);
    // The request's headers carry the key: they go with the transfer, wiped.
    for (auto& header : transfer.headers)
        WipeText(header.second);
    // Status 0 means that no HTTP answer came at all. Any other status, an error such as 401
    // included, goes to ReadSpeechReply, which also gets the body and so can report what the
    // service said.
    if (result.status != 0)
        return ReadSpeechReply(*account, result.status, result.body, wave, error);
    error = std::string("Couldn't reach ") + ProviderName(account->provider) + ": is the computer online?";
    return false;
}

// Once the private folder exists, each way out must pass through RemoveFolder, or the clip's files
// stay on the disk.
bool MakeOfflineClip(const VoiceAccess& access, const VoiceId& id, const std::string& text, double speed,
    audio::Wave& wave, std::string& error)
{
    std::optional<OfflineModel> model = FindOfflineModel(id);
    if (!model) {
        error = "That voice isn't one this version knows";
        return false;
    }
    // Both parts are needed: a model without the program that reads it can't speak, nor can the
    // program without a model.
    if (!SpeechProgramInstalled(access.offlineFolder) || !ModelInstalled(access.offlineFolder, *model)) {
        error = "The voice isn't downloaded (Help > Tutorials > Voice > More voices)";
        return false;
    }
    // The program's output goes to a folder only this user can enter, never to the shared
    // temporary folder, where another user could have put a file or a link at the name first.
    const std::filesystem::path folder = MakePrivateClipFolder();
    if (folder.empty()) {
        error = "There's no private folder for the voice program's sound";
        return false;
    }
    const std::filesystem::path output = folder / TemporaryClipName();
    std::vector<std::string> args
        = SpeechProgramArgs(id, access.offlineFolder.string(), text, speed, output.string());
    // FindOfflineModel takes a Kokoro id whatever its speaker, so a name such as "Lewis" gets this
    // far and is caught here, where SpeechProgramArgs finds no speaker number. The folder already
    // exists by now and has to go.
    if (args.empty()) {
        RemoveFolder(folder);
        error = "That voice isn't one this version knows";
        return false;
    }
    std::string said;
    g_engineCalls.fetch_add(1);
    const int code = platform::RunProgram(SpeechProgramPath(access.offlineFolder), args, said, error,
        access.programTimeoutMs);
    // Three outcomes: above 0 the program ran and reported failure, so its last line of output
    // becomes the reason; 0 means there should be a WAV file to read; below 0 `error` stays as
    // RunProgram left it.
    bool made = false;
    if (code > 0) {
        error = "The voice program failed: " + LastOutputLine(said);
    } else if (code == 0) {
        std::string bytes;
        // A file that can't be read is passed on as empty bytes, never as a partial read, so
        // ReadWav gives the verdict and the sentence.
        if (!ReadFile(output, bytes))
            bytes.clear();
        made = audio::ReadWav(bytes, wave, error);
    }
    // Comes after ReadWav because the sound is in memory by then, and runs for all three outcomes.
    RemoveFolder(folder);
    return made;
}

}

// The text is the lookup name of keys already stored, so changing the prefix or the account's name
// would leave those keys unfound.
std::string CredentialTarget(const VoiceAccount& account)
{
    return "Slatewise voice: " + account.name;
}

VoiceAccess::~VoiceAccess()
{
    // Each copy holds its own strings, so a copy's end wipes that copy alone and the other workers
    // keep theirs.
    for (auto& [name, key] : keys)
        WipeText(key);
    WipeText(proxy.password);
}

// An id that is neither the computer's own voice nor a cloud one falls through to the offline
// path, which refuses it if the catalogue has no entry for it.
bool VoiceAccess::MakeClip(const std::string& voiceId, const std::string& text, double speed, audio::Wave& wave,
    std::string& error) const
{
    const VoiceId id = ParseVoiceId(voiceId);
    if (id.provider == Provider::Windows) {
        g_engineCalls.fetch_add(1);
        return platform::SpeakToWave(text, id.name, speed, wave, error);
    }
    if (IsCloud(id.provider))
        return MakeCloudClip(*this, id, text, speed, wave, error);
    return MakeOfflineClip(*this, id, text, speed, wave, error);
}

// Repeats the checks of MakeCloudClip and MakeOfflineClip in the same order and with the same
// sentences; a change to one has to be made in the other.
bool VoiceAccess::CanSpeak(const std::string& voiceId, std::string& error) const
{
    const VoiceId id = ParseVoiceId(voiceId);
    if (id.provider == Provider::Windows)
        return true;
    if (IsCloud(id.provider)) {
        for (const VoiceAccount& account : accounts) {
            // The first account of that name decides: without a key it is refused here, and later
            // accounts aren't tried.
            if (account.name != id.account)
                continue;
            auto key = keys.find(account.name);
            if (key != keys.end() && !key->second.empty())
                return true;
            error = "There's no key for " + account.name;
            return false;
        }
        error = "The voice's account (" + id.account + ") isn't set up on this computer";
        return false;
    }
    std::optional<OfflineModel> model = FindOfflineModel(id);
    if (!model) {
        error = "That voice isn't one this version knows";
        return false;
    }
    if (!SpeechProgramInstalled(offlineFolder) || !ModelInstalled(offlineFolder, *model)) {
        error = "The voice isn't downloaded (Help > Tutorials > Voice > More voices)";
        return false;
    }
    return true;
}

// On any failure `voices` is left empty, since it is cleared here and again by ReadVoiceList.
bool VoiceAccess::FetchVoices(const VoiceAccount& account, std::vector<Voice>& voices, std::string& error) const
{
    voices.clear();
    // Answered before the key lookup, so this list works offline and without a key.
    if (account.provider == Provider::OpenAi) {
        voices = OpenAiVoices(account);
        return true;
    }
    auto key = keys.find(account.name);
    if (key == keys.end() || key->second.empty()) {
        error = "There's no key for " + account.name;
        return false;
    }
    // The time stamp is made afresh for each request; VoiceListRequest uses it for Polly's
    // signature alone.
    CloudRequest request = VoiceListRequest(account, key->second, AmzDate());
    platform::HttpTransfer transfer;
    transfer.method = request.method;
    transfer.url = request.url;
    transfer.body = std::move(request.body);
    transfer.headers = std::move(request.headers);
    transfer.timeout_ms = kVoiceListTimeoutMs;
    transfer.deadline_ms = kVoiceListTimeoutMs;
    transfer.proxy = proxy;
    transfer.service = ProviderName(account.provider);
    platform::HttpResult result = platform::HttpSend(transfer);
    for (auto& header : transfer.headers)
        WipeText(header.second);
    if (result.status != 0)
        return ReadVoiceList(account, result.status, result.body, voices, error);
    error = std::string("Couldn't reach ") + ProviderName(account.provider) + ": is the computer online?";
    return false;
}

std::uint64_t EngineCalls()
{
    return g_engineCalls.load();
}

// For "a\nb\n" the trailing feed is dropped, the search back from "b" finds the feed at 1, and "b"
// is returned. Output of nothing but blanks and line ends gives an empty text.
std::string LastOutputLine(const std::string& output)
{
    size_t end = output.size();
    while (end > 0 && (output[end - 1] == '\n' || output[end - 1] == '\r' || output[end - 1] == ' '))
        --end;
    if (end == 0)
        return "";
    // Starts at the last character kept, so the feeds already stripped can't be found again.
    const size_t feed = output.rfind('\n', end - 1);
    const size_t start = feed == std::string::npos ? 0 : feed + 1;
    return output.substr(start, end - start);
}

// The caller owns the folder and must remove it, as MakeOfflineClip does.
std::filesystem::path MakePrivateClipFolder()
{
    std::filesystem::path base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); IsPrivateFolder(runtime))
        base = runtime;
    else
        base = platform::EnsureFolder(platform::LocalFolder());
    if (base.empty())
        return {};
    // mkdtemp overwrites the six X's in place, hence a writable string rather than a literal, and
    // creates the folder in the same step, so two workers never get the same one.
    std::string pattern = (base / "Slatewise-clip-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

std::string TemporaryClipName()
{
    // The generator and its flag are shared by all threads and neither is atomic, so both are
    // touched only under this lock.
    static std::mutex lock;
    static std::mt19937_64 generator;
    static bool seeded = false;
    std::uint64_t value = 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!seeded) {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            const std::uint64_t nanoseconds = std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
            // The clock and the random device are mixed, so the seed still varies between runs if
            // one of them gives little.
            generator.seed(nanoseconds ^ std::uint64_t(std::random_device()()));
            seeded = true;
        }
        value = generator();
    }
    char name[32];
    // The name takes 25 characters and a terminator, within the 32 of the buffer; the zero padding
    // keeps its length fixed.
    std::snprintf(name, sizeof name, "clip-%016" PRIx64 ".wav", value);
    return name;
}

}
