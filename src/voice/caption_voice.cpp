/*
 * Turns a tutorial's captions into sound clips in the background and tells the window when they
 * are ready. StartVoiceWork settles voice and speed, then queues each distinct caption;
 * QueueCaption adds later ones to the same work. A detached worker takes clips from the disk or
 * has them made, and publishes them in the VoiceWork, whose maps, queue and counts are guarded by
 * its lock. Stopping sets the work's cancel flag and drops the reference without waiting. One
 * ClipWaker counts the workers of all runs, so shutdown can wait for them before the host goes.
 */
#include "voice/caption_voice.h"

#include "app/app.h"
#include "app/host.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "platform/credentials.h"
#include "platform/folders.h"
#include "platform/sound.h"
#include "platform/system_voices.h"
#include "tutorial/tutorial_run.h"
#include "update/updater.h"
#include "voice/voice_installer.h"
#include "voice/voice_commands.h"
#include "voice/offline_folder.h"
#include "voice/offline_voices.h"
#include "voice/voice_accounts.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

// App::StartVoiceWork (UI thread)
//   | StopVoice
//   | ResolveVoiceId(ListVoices(), chosen, run's voice), ClipSpeed, CaptionTexts
//   | a new VoiceWork; StartClipWorker(ClipJob { work, texts, id, speed, Local/voices, MakeVoiceAccess, waker })
//
// worker thread: RunClipJob
//   | the job's texts join the work's queue; then, one text at a time until the queue is empty
//   | or the cancel flag is set:
//   |   ClipFile -> ReadFile + ReadWav, else VoiceAccess::MakeClip -> WriteFileAtomic (a name of
//   |   its own beside the file, renamed over it: two copies of the program never tear a clip)
//   |   under the lock: clips[text], made + 1; then ClipWaker::Wake
//
// UI thread each frame: FindCaptionClip (copies a made clip out under the lock), VoiceReady.

namespace qm {

namespace tts {

namespace {

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Takes the next text of the work's queue, or ends the worker's service of it.
bool NextText(VoiceWork& work, std::string& text)
{
    std::lock_guard<std::mutex> hold(work.lock);
    // The emptiness test and clearing working share one hold of the lock. StartClipWorker adds
    // texts and reads working under that lock too, so a new text is either seen here or gets a new
    // worker; none is left between the two. After a cancel the remaining texts stay queued.
    if (work.cancel.load() || work.queued.empty()) {
        work.working = false;
        return false;
    }
    text = std::move(work.queued.front());
    work.queued.pop_front();
    return true;
}

}

// The host is woken with the lock held. Stop needs the same lock to set m_stopped, so once Stop
// has returned no wake can reach the host.
void ClipWaker::Wake()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_stopped && m_host)
        m_host->Wake();
}

// Counts a worker in, or refuses it once Stop was called. Each success must be paired with one
// Leave, or Stop waits its full time.
bool ClipWaker::Enter()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_stopped)
        return false;
    ++m_running;
    return true;
}

void ClipWaker::Leave()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        --m_running;
    }
    m_ended.notify_all();
}

// Waits until the count is 0 or waitMs has passed; false means a worker still runs. m_stopped is
// never cleared, so this waker takes no workers afterwards.
bool ClipWaker::Stop(int waitMs)
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_stopped = true;
    return m_ended.wait_for(hold, std::chrono::milliseconds(waitMs), [&] { return m_running == 0; });
}

int ClipWaker::Running()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_running;
}

// False means the clip is still to come. Without any work there is nothing to wait for, so the
// answer is true and out stays as it was. A clip that couldn't be made is found as well, with the
// empty wave RunClipJob stored.
bool FindCaptionClip(const CaptionVoice& voice, const std::string& text, audio::Wave& out)
{
    if (!voice.work)
        return true;
    std::lock_guard<std::mutex> hold(voice.work->lock);
    auto found = voice.work->clips.find(text);
    if (found == voice.work->clips.end())
        return false;
    out.rate = found->second.rate;
    out.samples = found->second.samples;
    return true;
}

void QueueCaption(App& app, const std::string& text)
{
    CaptionVoice& voice = app.captionVoice;
    if (!voice.on || !voice.work || text.empty())
        return;
    {
        std::lock_guard<std::mutex> hold(voice.work->lock);
        // asked holds the texts already queued, including those whose clips aren't made yet, so a
        // caption shown every frame is queued once.
        if (voice.work->clips.count(text) || !voice.work->asked.insert(text).second)
            return;
        // Raises the goal VoiceReady compares with: after 3 of 3 clips, a fourth caption makes it
        // 3 of 4, and the run counts as not ready until that clip is done.
        ++voice.work->wanted;
    }
    ClipJob job;
    job.work = voice.work;
    job.texts = { text };
    job.voiceId = voice.voiceId;
    job.speed = voice.speed;
    job.clipFolder = platform::EnsureFolder(platform::LocalFolder() / "voices");
    job.access = app.MakeVoiceAccess();
    job.waker = app.VoiceWaker();
    (void)StartClipWorker(std::move(job));
}

// Reading and making clips happen outside the lock, which is held only to take a text or publish a
// result, so the UI thread never waits for speech to be made.
void RunClipJob(ClipJob& job)
{
    VoiceWork& work = *job.work;
    {
        std::lock_guard<std::mutex> hold(work.lock);
        // StartClipWorker has already moved the texts into the queue, so this adds nothing for its
        // jobs; it serves a job run directly.
        for (std::string& text : job.texts)
            work.queued.push_back(std::move(text));
        work.working = true;
    }
    job.texts.clear();
    std::string text;
    while (NextText(work, text)) {
        const std::filesystem::path file = ClipFile(job.clipFolder, job.voiceId, job.speed, text);
        audio::Wave wave;
        std::string bytes;
        std::string error;
        // A file that is missing or isn't a readable WAV is treated alike: the clip is made again
        // and written over it.
        if (!ReadFile(file, bytes) || !audio::ReadWav(bytes, wave, error)) {
            wave = audio::Wave();
            error.clear();
            if (job.access.MakeClip(job.voiceId, text, job.speed, wave, error))
                (void)WriteFileAtomic(file, audio::WriteWav(wave));
            else
                wave = audio::Wave();
        }
        {
            std::lock_guard<std::mutex> hold(work.lock);
            // A failed clip is published as an empty wave and counted too, otherwise VoiceReady
            // would stay false for good. It isn't written to disk, so a later run tries again.
            work.clips[text] = std::move(wave);
            ++work.made;
        }
        if (job.waker)
            job.waker->Wake();
    }
}

// At most one worker serves a work. When one is running, only the job's texts are used and its
// voice, speed and keys are dropped, so every job for one work must carry the same voice and
// speed. StartVoiceWork ensures this by making a new work each time.
bool StartClipWorker(ClipJob job)
{
    std::shared_ptr<VoiceWork> work = job.work;
    {
        std::lock_guard<std::mutex> hold(work->lock);
        for (std::string& text : job.texts)
            work->queued.push_back(std::move(text));
        job.texts.clear();
        // The worker that serves the queue takes these texts too.
        if (work->working)
            return true;
        work->working = true;
    }
    // Copied out because the job is moved into the thread's function, and the catch below still
    // needs it.
    std::shared_ptr<ClipWaker> waker = job.waker;
    // Entered on the calling thread, before the worker exists, so a Stop right afterwards already
    // counts it.
    if (waker && !waker->Enter()) {
        std::lock_guard<std::mutex> hold(work->lock);
        work->working = false;
        return false;
    }
    try {
        std::thread([job = std::move(job)]() mutable {
            std::shared_ptr<ClipWaker> waker = job.waker;
            RunClipJob(job);
            // The job (its work, its keys) goes before the worker says it has ended.
            job = ClipJob();
            if (waker)
                waker->Leave();
        }).detach();
    } catch (const std::system_error&) {
        // The thread never started, so the Enter above is undone here, and working is cleared to
        // let a later job try again.
        if (waker)
            waker->Leave();
        std::lock_guard<std::mutex> hold(work->lock);
        work->working = false;
        return false;
    }
    return true;
}

std::string ClipEngine(const std::string& voiceId)
{
    const VoiceId id = ParseVoiceId(voiceId);
    return id.provider == Provider::Windows ? "sapi" : ProviderId(id.provider);
}

// Engine, voice, speed and text all go into the name, so a change to one of them looks for another
// file instead of playing an old clip.
std::filesystem::path ClipFile(const std::filesystem::path& clipFolder, const std::string& voiceId, double speed,
    const std::string& text)
{
    return clipFolder / (ClipName(ClipEngine(voiceId), voiceId, speed, text) + ".wav");
}

// The setting and the run's speed multiply, then are held to 0.5 to 2.0: 120 percent at 1.5 gives
// 1.8, 150 percent at 1.5 gives 2.25 and so 2.0.
double ClipSpeed(int settingPercent, double runSpeed)
{
    return std::clamp(settingPercent / 100.0 * runSpeed, 0.5, 2.0);
}

// A chosen voice settles the matter: the run's voice is looked at only when nothing was chosen.
// That one matches part of a name or a whole language, ignoring ASCII case, so "en-us" finds a
// voice of language "en-US". The first match in list order wins; an empty result means none was
// found.
std::string ResolveVoiceId(const std::vector<Voice>& listed, const std::string& chosen, const std::string& runVoice)
{
    if (!chosen.empty()) {
        for (const Voice& voice : listed)
            if (voice.id == chosen)
                return voice.id;
        // An offline or cloud voice that isn't listed yet is still tried.
        return ParseVoiceId(chosen).provider != Provider::Windows ? chosen : std::string();
    }
    if (!runVoice.empty()) {
        const std::string wanted = LowerAscii(runVoice);
        for (const Voice& voice : listed)
            if (LowerAscii(voice.name).find(wanted) != std::string::npos || LowerAscii(voice.language) == wanted)
                return voice.id;
    }
    return "";
}

// Keeps the order of the run, so the clips needed first are made first; a caption that appears
// twice is queued once.
std::vector<std::string> CaptionTexts(const TutorialRun& run)
{
    std::vector<std::string> texts;
    std::set<std::string> seen;
    for (const TutorialEvent& event : run.events)
        if (event.kind == TutorialEvent::kCaption && !event.text.empty() && seen.insert(event.text).second)
            texts.push_back(event.text);
    return texts;
}

std::string VoiceCredit(const CaptionVoice& voice)
{
    if (!voice.on || voice.voiceId.empty() || ParseVoiceId(voice.voiceId).provider == Provider::Windows)
        return "";
    return "AI-generated voice";
}

}

namespace {

// Goes up with each rebuild in ListVoices, so a caller who keeps the number can tell that the list
// was built anew.
std::uint64_t g_voiceListGeneration = 0; // UI thread

}

namespace tts {

std::uint64_t VoiceListGeneration()
{
    return g_voiceListGeneration;
}

}

// Cancelling first lets the worker end after its present text instead of working through the
// queue. One that outlasts the wait still holds its own references to the work and the waker, so
// both outlive this object.
CaptionVoice::~CaptionVoice()
{
    if (work)
        work->cancel.exchange(true);
    work.reset();
    if (waker)
        (void)waker->Stop(tts::kClipWorkerStopWaitMs);
}

std::vector<tts::VoiceAccount> App::VoiceAccounts() const
{
    std::string lines;
    for (const std::string& line : settings.voice_account)
        lines += line + "\n";
    return tts::ParseAccounts(lines);
}

// Gathers copies of the accounts, keys and proxy on the caller's thread, so the worker never reads
// the settings. An account whose credential can't be loaded gets no entry in keys.
tts::VoiceAccess App::MakeVoiceAccess() const
{
    tts::VoiceAccess access;
    access.accounts = VoiceAccounts();
    for (const tts::VoiceAccount& account : access.accounts) {
        std::string key;
        if (platform::LoadCredential(tts::CredentialTarget(account), key))
            access.keys[account.name] = std::move(key);
        WipeText(key);
    }
    access.offlineFolder = tts::OfflineFolder();
    access.proxy = ProxyFromSettings(settings, proxyPassword);
    return access;
}

// Built once and kept until listed is cleared. The order is system, offline, then cloud voices,
// which decides ties in ResolveVoiceId. The reference is to the stored list, which a rebuild
// changes in place.
const std::vector<tts::Voice>& App::ListVoices()
{
    CaptionVoice& voice = captionVoice;
    if (voice.listed)
        return voice.voices;
    voice.voices.clear();
    for (const platform::WindowsVoice& system : platform::ListWindowsVoices())
        voice.voices.push_back({ system.id, system.name, system.language, tts::ProviderName(tts::Provider::Windows) });
    const std::filesystem::path offline = tts::OfflineFolder();
    // Offline voices are listed only when both the speech program and the voice's own model are
    // installed.
    if (tts::SpeechProgramInstalled(offline)) {
        for (const tts::Voice& candidate : tts::OfflineVoices()) {
            std::optional<tts::OfflineModel> model = tts::FindOfflineModel(tts::ParseVoiceId(candidate.id));
            if (model && tts::ModelInstalled(offline, *model))
                voice.voices.push_back(candidate);
        }
    }
    for (const tts::VoiceAccount& account : VoiceAccounts()) {
        // Uses the cloud lists already held; an account without one adds nothing here.
        auto found = voice.cloudVoices.find(account.name);
        if (found != voice.cloudVoices.end())
            voice.voices.insert(voice.voices.end(), found->second.begin(), found->second.end());
    }
    voice.listed = true;
    ++g_voiceListGeneration;
    return voice.voices;
}

// One waker serves all runs, so waiting on it also covers workers of earlier works that were
// cancelled but haven't ended.
std::shared_ptr<tts::ClipWaker> App::VoiceWaker()
{
    if (!captionVoice.waker)
        captionVoice.waker = std::make_shared<tts::ClipWaker>(host);
    return captionVoice.waker;
}

void App::StartVoiceWork(const TutorialRun& run, const std::string& voice)
{
    // Must come before on is cleared below, since StopVoice silences the sound only while on is
    // set.
    StopVoice();
    CaptionVoice& state = captionVoice;
    state.on = false;
    state.voiceId.clear();
    state.speed = 1.0;
    state.speakingUntil = 0;
    state.clipSound = 0;
    state.clipWait = 0;
    state.work.reset();
    const std::string chosen = voice.empty() ? settings.tutorial_voice : voice;
    if (chosen == "off")
        return;
    state.voiceId = tts::ResolveVoiceId(ListVoices(), chosen, run.voice);
    state.on = true;
    state.speed = tts::ClipSpeed(settings.tutorial_voice_speed, run.speed);

    std::vector<std::string> texts = tts::CaptionTexts(run);
    // A new work rather than the old one emptied: a cancelled worker may still publish its last
    // clip, which then lands in the work nobody reads.
    auto work = std::make_shared<VoiceWork>();
    // Set before the worker starts, or VoiceReady would compare with 0 and say ready at once. Both
    // this and asked must be filled before texts is moved into the job.
    work->wanted = unsigned(texts.size());
    work->asked.insert(texts.begin(), texts.end());
    state.work = work;

    tts::ClipJob job;
    job.work = work;
    job.texts = std::move(texts);
    job.voiceId = state.voiceId;
    job.speed = state.speed;
    job.clipFolder = platform::EnsureFolder(platform::LocalFolder() / "voices");
    job.access = MakeVoiceAccess();
    job.waker = VoiceWaker();
    (void)tts::StartClipWorker(std::move(job));
}

namespace tts {

// Up to speakingUntil the answer is yes without asking the sound. After that an unfinished sound
// extends it by less than kSpeechOverrun, so a sound that never reports its end can't hold the run
// up.
bool StillSpeaking(const CaptionVoice& voice, double clock)
{
    if (!voice.on)
        return false;
    if (clock < voice.speakingUntil)
        return true;
    return clock < voice.speakingUntil + kSpeechOverrun && platform::SoundUnfinished(voice.clipSound);
}

}

// Doesn't wait: the worker finishes the text in hand and then sees the flag. A second call finds
// no work and on cleared, and does nothing.
void App::StopVoice()
{
    if (captionVoice.work)
        captionVoice.work->cancel.exchange(true);
    captionVoice.work.reset();
    if (captionVoice.on)
        platform::StopSound();
    captionVoice.on = false;
}

// True as well when the voice is off or the run has no captions (0 of 0), so a silent run starts
// at once.
bool App::VoiceReady()
{
    if (!captionVoice.on || !captionVoice.work)
        return true;
    std::lock_guard<std::mutex> hold(captionVoice.work->lock);
    return captionVoice.work->made >= captionVoice.work->wanted;
}

// To be called while the host still exists. False means a clip worker was still running after
// waitMs; since the waker is now stopped, it can't wake the host and no new worker gets in.
bool App::StopVoiceWorkers(int waitMs)
{
    StopVoice();
    // The installer's worker is waited for: it wakes the host, which goes after this.
    if (voiceInstaller)
        voiceInstaller->StopAndJoin();
    return !captionVoice.waker || captionVoice.waker->Stop(waitMs);
}

}
