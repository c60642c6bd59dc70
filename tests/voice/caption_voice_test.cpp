// The caption voice work, headless: which voice a run is spoken in (as a table), the clips'
// speed and texts, the clip workers with the test voice and espeak-ng (the clip folder, a
// second run that reaches no engine, captions queued while a run plays), StopVoice releasing
// every wait, two writers of one clip folder, and the voices list.

#include "app/app.h"
#include "app/frame.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "platform/system_voices.h"
#include "school/demo_school.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"
#include "support/wake_host.h"
#include "tutorial/tutorial_run.h"
#include "voice/caption_voice.h"
#include "voice/offline_folder.h"
#include "voice/offline_voices.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qm;
using tts::Voice;

TutorialEvent Caption(const std::string& text)
{
    TutorialEvent event;
    event.kind = TutorialEvent::kCaption;
    event.text = text;
    return event;
}

// The run opens with a wait of half a second, so the first event is never a caption. Empty and
// repeated texts go in as given, which lets a test see them dropped later; an empty voice means
// the run names none.
TutorialRun RunOf(const std::vector<std::string>& captions, const std::string& voice = {}, double speed = 1.0)
{
    TutorialRun run;
    run.title = "Test";
    run.voice = voice;
    run.speed = speed;
    TutorialEvent wait;
    wait.kind = TutorialEvent::kWait;
    wait.wait = 0.5;
    run.events.push_back(wait);
    for (const std::string& text : captions)
        run.events.push_back(Caption(text));
    return run;
}

// Each clip file's name and size and modification time.
std::map<std::string, std::pair<uintmax_t, long long>> Folder(const fs::path& folder)
{
    std::map<std::string, std::pair<uintmax_t, long long>> files;
    // With the error code overload a folder that doesn't exist gives an empty map instead of an
    // exception, so tests can ask about the clip folder before anything has been stored in it.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (!entry.is_regular_file())
            continue; // the offline voices' folder
        struct stat info {};
        ::stat(entry.path().c_str(), &info);
        // The time is kept in nanoseconds, so a clip written again within the same second still
        // shows as changed: 2 seconds and 5 nanoseconds become 2000000005.
        files[entry.path().filename().string()]
            = { entry.file_size(), (long long)info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec };
    }
    return files;
}

// [SECTION] Pure rules

TEST(CaptionVoiceRules, WhichVoiceARunIsSpokenIn)
{
    const std::vector<Voice> listed = {
        { "test:tones", "Test tones", "en-GB", "espeak-ng" },
        { "gmw/en-GB-x-rp", "English (Received Pronunciation)", "en-GB-x-rp", "espeak-ng" },
        { "gmw/en-US", "American English", "en-US", "espeak-ng" },
        { "piper:en_GB-alba-medium", "Alba (Scottish)", "en-GB", "CC BY 4.0" },
        { "polly:School/Amy", "Amy", "en-GB", "School" },
        { "gmw/en-GB-scotland", "BRITISH Scottish", "british", "espeak-ng" },
    };
    // An empty expected id stands for the default voice. What happens to a chosen id that isn't
    // listed depends on its kind: "gmw/gone-voice" falls back to the default, while
    // "piper:en_GB-cori-high" is passed through, so its failure only shows when a clip is made.
    const struct {
        const char* chosen;
        const char* runVoice;
        const char* id;
    } cases[] = {
        { "gmw/en-US", "", "gmw/en-US" },                                     // the chosen voice, listed
        { "gmw/en-US", "british", "gmw/en-US" },                              // a chosen voice wins over the run's
        { "gmw/gone-voice", "", "" },                                         // a computer's voice no longer there
        { "piper:en_GB-cori-high", "", "piper:en_GB-cori-high" },             // offline, not installed: still tried
        { "polly:Other/Brian", "", "polly:Other/Brian" },                     // cloud, not listed: still tried
        { "", "british", "gmw/en-GB-scotland" },                              // the run's voice by name, any case
        { "", "received", "gmw/en-GB-x-rp" },                                 // a part of the name
        { "", "EN-us", "gmw/en-US" },                                         // by language, any case
        { "", "gb", "" },                                                     // a language must be equal
        { "", "klingon", "" },                                                // nothing matches: the default voice
        { "", "", "" },                                                       // no voice anywhere
    };
    for (const auto& c : cases)
        EXPECT_EQ(tts::ResolveVoiceId(listed, c.chosen, c.runVoice), c.id) << c.chosen << " / " << c.runVoice;
}

TEST(CaptionVoiceRules, SpeedTextsEngineAndCredit)
{
    // The setting is a percentage multiplied by the run's own speed, then held between 0.5 and
    // 2.0. So 200 with 1.5 would be 3.0 and becomes 2.0, 50 with 0.5 would be 0.25 and becomes
    // 0.5, and 120 with 0.5 stays 0.6.
    const struct {
        int setting;
        double run, speed;
    } speeds[] = { { 200, 1.5, 2.0 }, { 50, 0.5, 0.5 }, { 100, 1.0, 1.0 }, { 150, 1.0, 1.5 }, { 120, 0.5, 0.6 } };
    for (const auto& s : speeds)
        EXPECT_DOUBLE_EQ(tts::ClipSpeed(s.setting, s.run), s.speed) << s.setting << " x " << s.run;

    // Five captions give three texts: the empty one and the second "One." are dropped, the order
    // of first appearance is kept, and "one." stays because texts are compared with their case.
    TutorialRun run = RunOf({ "One.", "", "Two.", "One.", "one." });
    // A chapter has text too, so this shows that events are picked by their kind and not by having
    // something to say.
    TutorialEvent chapter;
    chapter.kind = TutorialEvent::kChapter;
    chapter.text = "Not spoken";
    run.events.push_back(chapter);
    EXPECT_EQ(tts::CaptionTexts(run), (std::vector<std::string> { "One.", "Two.", "one." }));

    // Ids that name neither an offline nor a cloud provider, the empty default among them, share
    // one engine name. The test voice belongs with them in spite of its colon.
    EXPECT_EQ(tts::ClipEngine(""), "sapi");
    EXPECT_EQ(tts::ClipEngine("test:tones"), "sapi");
    EXPECT_EQ(tts::ClipEngine("gmw/en-GB-x-rp"), "sapi");
    EXPECT_EQ(tts::ClipEngine("piper:en_GB-alba-medium"), "piper");
    EXPECT_EQ(tts::ClipEngine("polly:School/Amy"), "polly");

    CaptionVoice voice;
    voice.on = true;
    const struct {
        const char* id;
        const char* credit;
    } credits[] = {
        { "", "" }, { "gmw/en-GB-x-rp", "" }, { "test:tones", "" }, { "kokoro:3", "AI-generated voice" },
        { "openai:School/alloy", "AI-generated voice" },
    };
    for (const auto& c : credits) {
        voice.voiceId = c.id;
        EXPECT_EQ(tts::VoiceCredit(voice), c.credit) << c.id;
    }
    // The voice id is still the last row's "openai:School/alloy", which has a credit while the
    // voice is on, so an empty result here can only come from the switch.
    voice.on = false;
    EXPECT_EQ(tts::VoiceCredit(voice), "");
}

// [SECTION] The work with the program object

class CaptionVoiceWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.host = &host;
        clips = platform::LocalFolder() / "voices";
    }
    // This runs before the members are destroyed, so no worker is still using the host or the
    // temporary home when they go. A worker that doesn't end within the limit fails the test.
    void TearDown() override { EXPECT_TRUE(app.StopVoiceWorkers(test::kWaitLimitMs)); }

    // Waits until the work has nothing left to make.
    bool WaitReady()
    {
        return host.WaitUntil([&] {
            // The copy keeps the work alive while its lock is held, even if the app lets go of its
            // own pointer meanwhile.
            std::shared_ptr<VoiceWork> work = app.captionVoice.work;
            // No work means nothing to wait for, so this counts as ready and a test with the voice
            // off doesn't run into the time limit.
            if (!work)
                return true;
            std::lock_guard<std::mutex> hold(work->lock);
            // A clip that failed is counted in made as well, so the wait also ends for a voice
            // that can't speak.
            return work->made >= work->wanted;
        });
    }
    // The work pointer is used unchecked, so call this only after StartVoiceWork has left a work
    // behind. With the voice off there is none.
    unsigned Wanted()
    {
        std::lock_guard<std::mutex> hold(app.captionVoice.work->lock);
        return app.captionVoice.work->wanted;
    }
    // This has the same precondition as Wanted. A worker raises the count from its own thread, so
    // before WaitReady has returned the value may still be growing.
    unsigned Made()
    {
        std::lock_guard<std::mutex> hold(app.captionVoice.work->lock);
        return app.captionVoice.work->made;
    }

    // Members are built in this order and destroyed in reverse, so the temporary home, the
    // environment variable and the host are there before the app and outlive it. Keep app below
    // them.
    test::TempHome home;
    test::ScopedEnv testVoice { "QM_TEST_VOICE", "1" };
    test::WakeHost host;
    App app;
    fs::path clips;
};

TEST_F(CaptionVoiceWork, OffOrNoCaptionsLeavesNothingToWaitFor)
{
    app.settings.tutorial_voice = "off";
    app.StartVoiceWork(RunOf({ "Hello." }), "");
    EXPECT_FALSE(app.captionVoice.on);
    EXPECT_FALSE(app.captionVoice.work);
    EXPECT_TRUE(app.VoiceReady());
    // The wave starts with recognisable contents, so a write to it would show. With the voice off,
    // FindCaptionClip answers true and leaves the wave alone, which tells the player to go on
    // without a sound.
    audio::Wave untouched { 7, { 1, 2 } };
    EXPECT_TRUE(tts::FindCaptionClip(app.captionVoice, "Hello.", untouched));
    EXPECT_EQ(untouched, (audio::Wave { 7, { 1, 2 } }));
    // Queueing must not create a work by itself; only StartVoiceWork decides whether there is one.
    tts::QueueCaption(app, "Hello.");
    EXPECT_FALSE(app.captionVoice.work);

    // A voice argument overrides the setting.
    app.StartVoiceWork(RunOf({}), "test:tones");
    EXPECT_TRUE(app.captionVoice.on);
    ASSERT_TRUE(app.captionVoice.work);
    // With the voice on, a run without captions still gets a work, and 0 made of 0 wanted is ready
    // at once.
    EXPECT_EQ(Wanted(), 0u);
    EXPECT_EQ(Made(), 0u);
    EXPECT_TRUE(app.VoiceReady());
}

TEST_F(CaptionVoiceWork, MakesEachCaptionOnceStoresItAndASecondRunReachesNoEngine)
{
    app.settings.tutorial_voice = "test:tones";
    app.settings.tutorial_voice_speed = 150;
    const TutorialRun run = RunOf({ "Open the class.", "Pick a pupil.", "Open the class.", "Write a comment." }, "", 1.0);
    // The engine count runs on across tests in the same process, so only the difference from this
    // starting value means anything.
    const std::uint64_t calls = tts::EngineCalls();
    app.StartVoiceWork(run, "");
    EXPECT_TRUE(app.captionVoice.on);
    EXPECT_EQ(app.captionVoice.voiceId, "test:tones");
    // The setting of 150 percent times the run's speed of 1.0 gives 1.5, and the clip's file below
    // is looked up with that same speed.
    EXPECT_DOUBLE_EQ(app.captionVoice.speed, 1.5);
    EXPECT_EQ(Wanted(), 3u) << "equal captions are one clip";
    ASSERT_TRUE(WaitReady());
    EXPECT_TRUE(app.VoiceReady());
    EXPECT_EQ(Made(), 3u);
    EXPECT_EQ(tts::EngineCalls(), calls + 3);

    std::map<std::string, audio::Wave> made;
    for (const char* text : { "Open the class.", "Pick a pupil.", "Write a comment." }) {
        audio::Wave clip;
        ASSERT_TRUE(tts::FindCaptionClip(app.captionVoice, text, clip)) << text;
        EXPECT_EQ(clip.rate, 22050) << text;
        EXPECT_FALSE(clip.samples.empty()) << text;
        made[text] = clip;
        // Stored under its name, as a WAV of the same sound.
        std::string bytes, error;
        audio::Wave stored;
        // The path is worked out from the voice, the speed and the text, so a wrong value for any
        // of the three would look for another file and fail here.
        ASSERT_TRUE(ReadFile(tts::ClipFile(clips, "test:tones", 1.5, text), bytes)) << text;
        ASSERT_TRUE(audio::ReadWav(bytes, stored, error)) << error;
        EXPECT_EQ(stored, clip) << text;
    }
    audio::Wave none;
    // While the voice is on, false means that no clip is there for the text. It differs from the
    // answer with the voice off, which is true for any text.
    EXPECT_FALSE(tts::FindCaptionClip(app.captionVoice, "Not a caption of the run.", none));
    const auto folder = Folder(clips);
    EXPECT_EQ(folder.size(), 3u);

    // The same run again: every clip from the folder, no engine, the folder as it was.
    app.StartVoiceWork(run, "");
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(tts::EngineCalls(), calls + 3);
    // Equal sizes and modification times show that the second run only read the clips; rewriting
    // the same bytes would change the times.
    EXPECT_EQ(Folder(clips), folder);
    for (const auto& [text, clip] : made) {
        audio::Wave again;
        ASSERT_TRUE(tts::FindCaptionClip(app.captionVoice, text, again));
        EXPECT_EQ(again, clip) << text;
    }

    // Another speed is another clip.
    app.settings.tutorial_voice_speed = 100;
    // The setting of 100 makes the speed 1.0 instead of 1.5. The caption is known but its file
    // name isn't, so one more engine call and a fourth file are expected, with the old three still
    // there.
    app.StartVoiceWork(RunOf({ "Pick a pupil." }), "");
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(tts::EngineCalls(), calls + 4);
    EXPECT_EQ(Folder(clips).size(), 4u);
}

TEST_F(CaptionVoiceWork, AStoredClipThatDoesntDecodeIsMadeAgain)
{
    // No worker has run yet in this home, so the test has to make the folder before it can plant a
    // file in it.
    fs::create_directories(clips);
    const fs::path file = tts::ClipFile(clips, "test:tones", 1.0, "Broken.");
    // The stream is a temporary, closed at the end of this statement, so the bad bytes are on disk
    // before the worker looks for the clip.
    std::ofstream(file, std::ios::binary) << "RIFF but nothing else";
    const std::uint64_t calls = tts::EngineCalls();
    app.StartVoiceWork(RunOf({ "Broken." }), "test:tones");
    ASSERT_TRUE(WaitReady());
    // One more call shows that the stored file was read, rejected and replaced by a new clip.
    // Finding a file of the right name isn't enough to skip the engine.
    EXPECT_EQ(tts::EngineCalls(), calls + 1);
    std::string bytes, error;
    audio::Wave stored;
    ASSERT_TRUE(ReadFile(file, bytes));
    EXPECT_TRUE(audio::ReadWav(bytes, stored, error)) << error;
}

TEST_F(CaptionVoiceWork, AVoiceThatCantSpeakGivesEmptyClipsAndWaitingEnds)
{
    // Not installed, so not listed, but still the voice id; its clips fail and are empty.
    app.StartVoiceWork(RunOf({ "One.", "Two." }), "piper:en_GB-alba-medium");
    EXPECT_EQ(app.captionVoice.voiceId, "piper:en_GB-alba-medium");
    EXPECT_EQ(tts::VoiceCredit(app.captionVoice), "AI-generated voice");
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Made(), 2u);
    // The wave is filled first so that emptying it can be seen. A failed clip is found and
    // overwrites the wave with rate 0 and no samples, whereas with the voice off the wave stays
    // untouched.
    audio::Wave clip { 5, { 9 } };
    ASSERT_TRUE(tts::FindCaptionClip(app.captionVoice, "One.", clip));
    EXPECT_EQ(clip.rate, 0);
    EXPECT_TRUE(clip.samples.empty());
    EXPECT_TRUE(Folder(clips).empty()) << "a failed clip isn't stored";

    // A computer's voice token that is gone: the default voice speaks.
    app.StartVoiceWork(RunOf({ "Three." }), "gmw/no-such-voice");
    // The unlisted piper id above was kept, but an unlisted id of the computer's own voices
    // becomes the empty id. The credit goes with it, since it follows the voice really used.
    EXPECT_EQ(app.captionVoice.voiceId, "");
    EXPECT_EQ(tts::VoiceCredit(app.captionVoice), "");
}

TEST_F(CaptionVoiceWork, CaptionsQueuedWhileARunPlaysAreMadeOnceEach)
{
    app.StartVoiceWork(RunOf({ "First." }), "test:tones");
    ASSERT_TRUE(WaitReady());
    // The count is taken after the first caption is ready, so only the captions queued below are
    // measured.
    const std::uint64_t calls = tts::EngineCalls();

    tts::QueueCaption(app, "");
    tts::QueueCaption(app, "First."); // made already
    // Neither call adds to the count: an empty text is never spoken, and "First." already has its
    // clip.
    EXPECT_EQ(Wanted(), 1u);
    for (const char* text : { "Written now.", "And another.", "Written now.", "And another." })
        tts::QueueCaption(app, text);
    // One from the run and two new texts make three. The answer is the same whether the worker has
    // already finished a text by the time it is repeated, so the check doesn't depend on timing.
    EXPECT_EQ(Wanted(), 3u) << "a text asked for again before its clip is made is asked for once";
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Made(), 3u);
    EXPECT_EQ(tts::EngineCalls(), calls + 2);
    audio::Wave clip;
    EXPECT_TRUE(tts::FindCaptionClip(app.captionVoice, "And another.", clip));
    EXPECT_FALSE(clip.samples.empty());
    // One worker at a time serves the work.
    EXPECT_LE(app.VoiceWaker()->Running(), 1);
}

TEST_F(CaptionVoiceWork, StopVoiceReleasesEveryWaitAtOnce)
{
    std::vector<std::string> many;
    // Forty long captions keep the worker busy well past the call to StopVoice, so the stop comes
    // in the middle of the work.
    for (int i = 0; i < 40; ++i)
        many.push_back("Caption number " + std::to_string(i) + " of a long run, spoken slowly.");
    app.StartVoiceWork(RunOf(many), "gmw/en-GB-x-rp");
    // A weak pointer watches the work without keeping it alive. It has to be taken before
    // StopVoice, because afterwards the app no longer holds the work.
    std::weak_ptr<VoiceWork> work = app.captionVoice.work;
    app.StopVoice();
    EXPECT_FALSE(app.captionVoice.on);
    EXPECT_TRUE(app.VoiceReady());
    audio::Wave untouched { 3, { 4 } };
    // The last caption is the one least likely to have a clip yet. It is still answered with true
    // and an untouched wave, so a player waiting for it would be released.
    EXPECT_TRUE(tts::FindCaptionClip(app.captionVoice, many[39], untouched));
    EXPECT_EQ(untouched, (audio::Wave { 3, { 4 } }));
    // The worker sees the flag before its next caption and lets the work go.
    ASSERT_TRUE(app.VoiceWaker()->Stop(test::kWaitLimitMs));
    // The app let go in StopVoice and the worker has ended, so nothing may own the work any
    // longer. Checking this before the waker's Stop would race with the worker.
    EXPECT_TRUE(work.expired());
    // Fewer than forty files show that the worker left the rest unmade instead of finishing the
    // list.
    EXPECT_LT(Folder(clips).size(), many.size());
}

TEST_F(CaptionVoiceWork, AfterShutDownNoWorkerStartsOrWakes)
{
    app.StartVoiceWork(RunOf({ "Before." }), "test:tones");
    ASSERT_TRUE(WaitReady());
    const int wakes = host.Wakes();
    EXPECT_GE(wakes, 1);
    ASSERT_TRUE(app.StopVoiceWorkers(test::kWaitLimitMs));
    // The job is filled by hand to go straight to StartClipWorker. It carries the app's waker,
    // which has already been stopped, and that is what makes the start be refused.
    tts::ClipJob job;
    job.work = std::make_shared<VoiceWork>();
    job.texts = { "After." };
    job.voiceId = "test:tones";
    job.clipFolder = clips;
    job.waker = app.VoiceWaker();
    EXPECT_FALSE(tts::StartClipWorker(std::move(job)));
    app.VoiceWaker()->Wake();
    // A wake after the stop must not reach the host. TearDown then stops the workers a second
    // time, so StopVoiceWorkers must also succeed when they have already stopped.
    EXPECT_EQ(host.Wakes(), wakes);
}

TEST(CaptionClipFolder, TwoWritersOfOneFolderNeverTearAClip)
{
    test::TempHome home;
    const fs::path folder = platform::LocalFolder() / "voices";
    fs::create_directories(folder);
    std::vector<std::string> texts;
    for (int i = 0; i < 12; ++i)
        texts.push_back("Shared caption " + std::to_string(i) + ".");
    // Two workers of two works (as the main window and the tutorial window have) write the same
    // clips at once.
    std::vector<std::thread> writers;
    std::vector<std::shared_ptr<VoiceWork>> works;
    for (int copy = 0; copy < 2; ++copy) {
        auto work = std::make_shared<VoiceWork>();
        works.push_back(work);
        // Everything is captured by value, so each thread has its own share of the work and its
        // own copies of the texts and the folder.
        writers.emplace_back([work, texts, folder] {
            tts::ClipJob job;
            job.work = work;
            job.texts = texts;
            job.voiceId = "test:tones";
            job.clipFolder = folder;
            // The job runs on this very thread and has no waker set, so RunClipJob must manage
            // without one. Joining the threads is then enough to read made below without the lock.
            tts::RunClipJob(job);
        });
    }
    for (auto& writer : writers)
        writer.join();
    for (const auto& work : works)
        EXPECT_EQ(work->made, texts.size());
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        ++files;
        EXPECT_EQ(entry.path().extension(), ".wav") << entry.path();
        std::string bytes, error;
        audio::Wave wave;
        ASSERT_TRUE(ReadFile(entry.path(), bytes));
        EXPECT_TRUE(audio::ReadWav(bytes, wave, error)) << entry.path() << ": " << error;
    }
    // Both works derive the same names from the same voice, speed and texts, so 24 clips made end
    // up as 12 files.
    EXPECT_EQ(files, texts.size()) << "no temporary file is left";
}

// [SECTION] The player with the voice on

TEST(CaptionVoicePlayer, EachCaptionWaitsForItsClipAndIsSpokenForItsLength)
{
    test::TempHome home;
    test::ScopedEnv testVoice("QM_TEST_VOICE", "1");
    test::ImGuiContextScope context;
    test::WakeHost host;
    App app;
    app.dockLayer.Install();
    app.host = &host;
    app.school = app.demoSchool = demo::MakeSchool();
    app.openClass = demo::MakeClassData();
    app.RegisterCommands();
    app.screen = 4;
    app.userName = app.school.teachers.front().login;
    app.settings.tutorial_voice = "test:tones";
    DrawFrame(app);
    DrawFrame(app);

    std::string error;
    ASSERT_TRUE(app.StartTutorial("{\"title\":\"Spoken\"}\n{\"caption\":\"One two three.\"}\n{\"caption\":\"Four.\"}\n", error)) << error;
    // Each drawn frame now counts as a thirtieth of a second of the tutorial, so lengths can be
    // checked by counting frames, whatever the speed of the machine.
    app.tutorial.fixedStep = 1.0 / 30;
    EXPECT_TRUE(app.captionVoice.on);
    // The clips are made before the frames are counted, so that what follows goes by fixed steps.
    ASSERT_TRUE(host.WaitUntil([&] { return app.VoiceReady(); }));

    // Each caption shows as its clip starts, and the next waits until the clip has been spoken.
    std::vector<std::pair<std::string, int>> shown;
    audio::Wave firstClip;
    int frames = 0;
    // The limit of 600 frames is 20 seconds of tutorial time. It ends the loop if the tutorial
    // never finishes, and the check on playing after it then fails.
    while (app.tutorial.playing && frames < 600) {
        DrawFrame(app);
        ++frames;
        // A caption stays up for many frames, so only a change from the last one recorded is
        // added, with the frame it first appeared in.
        if (!app.tutorial.caption.empty() && (shown.empty() || shown.back().first != app.tutorial.caption)) {
            shown.emplace_back(app.tutorial.caption, frames);
            // The clip is copied while the run still plays. Once the run has ended the voice is
            // off, and the lookup would leave the wave empty.
            if (shown.size() == 1)
                EXPECT_TRUE(tts::FindCaptionClip(app.captionVoice, app.tutorial.caption, firstClip));
        }
    }
    EXPECT_FALSE(app.tutorial.playing);
    EXPECT_EQ(app.tutorial.closingMessage, "Tutorial finished.");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, "One two three.");
    EXPECT_EQ(shown[1].first, "Four.");
    ASSERT_GT(firstClip.rate, 0);
    const double length = double(firstClip.samples.size()) / firstClip.rate;
    // The distance in frames must cover the clip's length: a clip of 1.5 seconds is 45 frames, so
    // at least 44 are required. The one frame less allows for rounding to whole steps.
    EXPECT_GE(shown[1].second - shown[0].second, int(length * 30) - 1) << length;
    // The run's end stopped the voice: nothing is waited for any more.
    EXPECT_FALSE(app.captionVoice.on);
    audio::Wave untouched;
    EXPECT_TRUE(tts::FindCaptionClip(app.captionVoice, "Four.", untouched));
    EXPECT_TRUE(untouched.samples.empty());
    EXPECT_TRUE(app.StopVoiceWorkers(test::kWaitLimitMs));
}

// [SECTION] The voices list

TEST_F(CaptionVoiceWork, ListsTheComputersInstalledOfflineAndAccountsVoices)
{
    const fs::path offline = tts::OfflineFolder();
    const fs::path program = tts::SpeechProgramPath(offline);
    // For an offline voice to be listed, the program has to be there and executable, and both the
    // program's folder and the model's need their marker file. The markers are empty; only their
    // presence counts.
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms(0755));
    std::ofstream(tts::SpeechProgramFolder(offline) / ".installed");
    const tts::OfflineModel& alba = tts::OfflineCatalogue()[0];
    fs::create_directories(tts::ModelFolder(offline, alba));
    std::ofstream(tts::ModelFolder(offline, alba) / ".installed");

    app.settings.voice_account = { "polly|School|eu-west-2||AKID" };
    // Cloud voices are kept under the account's name. "School" matches the account set above,
    // while "Removed" has voices but no account, so its entry must be left out of the list.
    app.captionVoice.cloudVoices["School"] = { { "polly:School/Amy", "Amy", "en-GB", "School" } };
    app.captionVoice.cloudVoices["Removed"] = { { "polly:Removed/Brian", "Brian", "en-GB", "Removed" } };

    const std::vector<Voice>& voices = app.ListVoices();
    ASSERT_FALSE(voices.empty());
    EXPECT_EQ(voices.front().id, "test:tones");
    EXPECT_EQ(voices.front().note, "espeak-ng");
    std::vector<std::string> offlineIds;
    // The catalogue knows more offline voices than this one, so the filter shows that only the
    // model set up above is listed.
    for (const Voice& voice : voices)
        if (tts::ParseVoiceId(voice.id).provider == tts::Provider::Piper || tts::ParseVoiceId(voice.id).provider == tts::Provider::Kokoro)
            offlineIds.push_back(voice.id);
    EXPECT_EQ(offlineIds, std::vector<std::string> { "piper:en_GB-alba-medium" });
    EXPECT_EQ(voices.back().id, "polly:School/Amy") << "an account's voices come last; a removed account's aren't listed";

    // Kept until the list is said to be out of date.
    app.settings.voice_account.clear();
    EXPECT_EQ(app.ListVoices().back().id, "polly:School/Amy");
    // Clearing the accounts didn't change the kept list. Resetting this flag makes the next
    // ListVoices build it again, and School's voices then drop out although cloudVoices still
    // holds them.
    app.captionVoice.listed = false;
    EXPECT_NE(app.ListVoices().back().id, "polly:School/Amy");
}

}
