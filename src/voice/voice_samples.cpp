#include "voice/voice_samples.h"

#include "app/app.h"
#include "app/host.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "platform/folders.h"
#include "platform/sound.h"
#include "voice/voice_installer.h"

#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

// App::Say (UI thread)
//   | a new SayWork replaces the current one (an unfinished worker finishes into the old one,
//   | which nobody reads)
//   | StartSayWorker(SayJob { work, MakeVoiceAccess, id, text, speed, VoiceWaker })
// worker: MakeClip -> under the work's lock: sound, message, done -> waker
//
// App::StartVoiceListFetch (UI thread)
//   | fresh shared result, error and done; StartVoiceListWorker(VoiceListJob)
// worker: VoiceAccess::FetchVoices -> result or error -> done (release) -> waker
//
// App::PollVoiceJobs (UI thread, every frame)
//   | cloud-voices.json read once
//   | a finished sample: copied out under its lock, played (or its error shown) after
//   | the installer's outcome
//   | a finished fetch: stored under its account, cloud-voices.json written

namespace qm {

namespace tts {

namespace {

// Runs `body` on a detached thread that the waker counts; false when it couldn't start.
template <typename Job>
bool StartCounted(Job job, void (*run)(Job&))
{
    std::shared_ptr<ClipWaker> waker = job.waker;
    if (waker && !waker->Enter())
        return false;
    try {
        std::thread([job = std::move(job), run]() mutable {
            std::shared_ptr<ClipWaker> waker = job.waker;
            run(job);
            // The job (its keys above all) goes before the worker says it has ended.
            job = Job();
            if (waker) {
                waker->Wake();
                waker->Leave();
            }
        }).detach();
    } catch (const std::system_error&) {
        if (waker)
            waker->Leave();
        return false;
    }
    return true;
}

const std::string kNoWorker = "the program is closing";

}

void RunSayJob(SayJob& job)
{
    // "off" is the computer's default voice.
    const std::string id = job.voiceId == "off" ? std::string() : job.voiceId;
    audio::Wave sound;
    std::string error;
    const bool made = job.access.MakeClip(id, job.text, job.speed, sound, error);
    if (made)
        error.clear();
    else if (error.empty())
        error = "the voice gave no sound";
    std::lock_guard<std::mutex> hold(job.work->lock);
    job.work->sound = made ? std::move(sound) : audio::Wave();
    job.work->message = std::move(error);
    job.work->done = true;
}

void RunVoiceListJob(VoiceListJob& job)
{
    std::vector<Voice> voices;
    std::string error;
    if (job.access.FetchVoices(job.account, voices, error))
        *job.result = std::move(voices);
    else
        *job.error = error.empty() ? "The voices couldn't be fetched." : std::move(error);
    job.done->store(true, std::memory_order_release);
}

bool StartSayWorker(SayJob job)
{
    std::shared_ptr<SayWork> work = job.work;
    if (StartCounted(std::move(job), &RunSayJob))
        return true;
    std::lock_guard<std::mutex> hold(work->lock);
    work->message = kNoWorker;
    work->done = true;
    return false;
}

bool StartVoiceListWorker(VoiceListJob job)
{
    std::shared_ptr<std::string> error = job.error;
    std::shared_ptr<std::atomic<bool>> done = job.done;
    if (StartCounted(std::move(job), &RunVoiceListJob))
        return true;
    *error = "The voices couldn't be fetched: " + kNoWorker + ".";
    done->store(true, std::memory_order_release);
    return false;
}

std::filesystem::path CloudVoicesFile()
{
    return platform::LocalFolder() / "voices" / "cloud-voices.json";
}

bool ReadCloudVoices(std::string_view text, CloudVoiceMap& voices)
{
    json::Value root;
    if (!json::Parse(text, root))
        return false;
    if (root.kind != json::KindObject)
        return true;
    for (size_t i = 0; i < root.keys.size(); ++i) {
        std::vector<Voice>& list = voices[root.keys[i]];
        const json::Value& items = root.values[i];
        if (items.kind != json::KindArray)
            continue;
        for (const json::Value& item : items.items) {
            Voice voice;
            voice.id = json::GetCopy(item, "id");
            voice.name = json::GetCopy(item, "name");
            voice.language = json::GetCopy(item, "language");
            voice.note = json::GetCopy(item, "note");
            list.push_back(std::move(voice));
        }
    }
    return true;
}

std::string WriteCloudVoices(const CloudVoiceMap& voices)
{
    json::Value root = json::Value::MakeObject();
    for (const auto& [account, list] : voices) {
        json::Value items = json::Value::MakeArray();
        for (const Voice& voice : list) {
            items.Append(json::Value::MakeObject()
                    .Set("id", json::Value::MakeString(voice.id))
                    .Set("name", json::Value::MakeString(voice.name))
                    .Set("language", json::Value::MakeString(voice.language))
                    .Set("note", json::Value::MakeString(voice.note)));
        }
        // Set replaces a member of the same bytes; the map's names are unique already.
        root.keys.push_back(account);
        root.values.push_back(std::move(items));
    }
    root.kind = json::KindObject;
    std::string text;
    json::Value::WritePretty(text, root, 0);
    text += '\n';
    return text;
}

std::string WithFullStop(std::string message)
{
    if (message.empty() || (message.back() != '.' && message.back() != '?'))
        message += '.';
    return message;
}

std::string SaidMessage(const audio::Wave& sound)
{
    const double seconds = sound.rate > 0 ? double(sound.samples.size()) / sound.rate : 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "Said (%.1f s).", seconds);
    return text;
}

}

void App::Say(const std::string& voiceId, const std::string& text)
{
    auto work = std::make_shared<SayWork>();
    voiceJobs.sayWork = work;
    voiceJobs.sayForCommand = false;
    tts::SayJob job;
    job.work = std::move(work);
    job.access = MakeVoiceAccess();
    job.voiceId = voiceId;
    job.text = text;
    job.speed = settings.tutorial_voice_speed / 100.0;
    job.waker = VoiceWaker();
    (void)tts::StartSayWorker(std::move(job));
}

void App::StartVoiceListFetch(const tts::VoiceAccount& account)
{
    VoiceJobs& jobs = voiceJobs;
    jobs.fetching = true;
    jobs.fetchedAccount = account.name;
    jobs.windowMessage.clear();
    jobs.fetchResult = std::make_shared<std::vector<tts::Voice>>();
    jobs.fetchError = std::make_shared<std::string>();
    jobs.fetchDone = std::make_shared<std::atomic<bool>>(false);
    tts::VoiceListJob job;
    job.access = MakeVoiceAccess();
    job.account = account;
    job.result = jobs.fetchResult;
    job.error = jobs.fetchError;
    job.done = jobs.fetchDone;
    job.waker = VoiceWaker();
    (void)tts::StartVoiceListWorker(std::move(job));
}

void App::PollVoiceJobs()
{
    VoiceJobs& jobs = voiceJobs;
    // 1. The stored voice lists, on the first frame.
    if (!jobs.cloudVoicesLoaded) {
        LoadCloudVoices();
        captionVoice.listed = false;
    }

    // 2. A finished sample. Its result is copied out under its lock and played after the lock
    // is let go: the player takes a lock of its own.
    if (jobs.sayWork) {
        bool finished = false;
        audio::Wave sound;
        std::string message;
        {
            std::lock_guard<std::mutex> hold(jobs.sayWork->lock);
            if (jobs.sayWork->done) {
                jobs.sayWork->done = false;
                finished = true;
                sound = std::move(jobs.sayWork->sound);
                jobs.sayWork->sound = audio::Wave();
                message = jobs.sayWork->message;
            }
        }
        if (finished) {
            if (!message.empty()) {
                message = tts::WithFullStop(std::move(message));
                ShowStatus("It couldn't be said: " + message);
                jobs.windowMessage = "The voice couldn't speak: " + message;
            } else {
                platform::PlayWave(sound);
                if (jobs.sayForCommand)
                    ShowStatus(tts::SaidMessage(sound));
            }
            jobs.sayForCommand = false;
        }
    }

    // 3. The installer's outcome.
    if (voiceInstaller && voiceInstaller->finished.load() && !voiceInstaller->running.load()) {
        voiceInstaller->finished.store(false);
        jobs.installerMessage = voiceInstaller->Message();
        const bool succeeded = voiceInstaller->succeeded.load();
        captionVoice.listed = false;
        if (succeeded)
            ShowStatus("The voice is downloaded: choose it in Help > Tutorials > Voice.");
    }

    // 4. A finished fetch.
    if (jobs.fetching && jobs.fetchDone && jobs.fetchDone->load(std::memory_order_acquire)) {
        jobs.fetching = false;
        if (!jobs.fetchError->empty()) {
            jobs.windowMessage = *jobs.fetchError;
        } else {
            std::vector<tts::Voice>& stored = captionVoice.cloudVoices[jobs.fetchedAccount];
            stored = *jobs.fetchResult;
            const size_t count = stored.size();
            SaveCloudVoices();
            captionVoice.listed = false;
            jobs.windowMessage = std::to_string(count) + " voices from " + jobs.fetchedAccount + ".";
        }
    }
}

VoiceInstaller& App::Installer()
{
    if (!voiceInstaller)
        voiceInstaller = std::make_shared<VoiceInstaller>();
    return *voiceInstaller;
}

void App::LoadCloudVoices()
{
    voiceJobs.cloudVoicesLoaded = true;
    std::string text;
    if (!ReadFile(tts::CloudVoicesFile(), text))
        return;
    // A file that isn't JSON changes nothing; the next save writes it anew.
    (void)tts::ReadCloudVoices(text, captionVoice.cloudVoices);
}

void App::SaveCloudVoices()
{
    // Both copies of the program (the main window and the tutorial window) may write the file:
    // WriteFileAtomic writes a temporary file of a name of its own and renames it into place,
    // so neither ever reads or leaves a torn file. A failed write is ignored.
    const std::filesystem::path file = tts::CloudVoicesFile();
    if (platform::EnsureFolder(file.parent_path()).empty())
        return;
    (void)WriteFileAtomic(file, tts::WriteCloudVoices(captionVoice.cloudVoices));
}

}
