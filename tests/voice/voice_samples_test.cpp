// Voice samples, the stored cloud voice lists and the voice commands, headless: reading and
// writing cloud-voices.json (as tables), two copies writing it at once, a sample that replaces
// a running one, the messages of a failed sample and of tutorial.say, tutorial.voices' lines,
// the Voice menu's groups and the More voices form's rules.

#include "app/app.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "platform/folders.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"
#include "support/wake_host.h"
#include "voice/offline_voices.h"
#include "voice/voice_commands.h"
#include "voice/voice_samples.h"
#include "voice/voices_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qm;
using tts::CloudVoiceMap;
using tts::Voice;

// [SECTION] cloud-voices.json

TEST(CloudVoicesFile, ReadsEachCase)
{
    // Each text is read into a fresh map, and both the return value and the map are compared. The
    // two are separate answers: a top-level list parses, so it returns true, yet it stores nothing
    // because it has no member names to use as accounts.
    struct Case {
        const char* text;
        bool parsed;
        CloudVoiceMap expected;
    };
    // The repeated account shows the merge: "A" comes first with voice 1 and again after "B" with
    // voice 2, and ends as one entry holding 1 then 2. A number given as an id is kept as its
    // text, so 5 becomes "5". Text cut off after `{"W": [` returns false and leaves the map empty,
    // without even a "W" entry.
    const Case cases[] = {
        { R"({"Work": [{"id": "polly:Work/Amy"}]})", true, { { "Work", { { "polly:Work/Amy", "", "", "" } } } } },
        // The same account twice: both lists, in file order.
        { R"({"A": [{"id": "1"}], "B": [], "A": [{"id": "2", "name": "Two"}]})", true,
            { { "A", { { "1", "", "", "" }, { "2", "Two", "", "" } } }, { "B", {} } } },
        // Member names of a voice with any case; other members and other kinds of values.
        { R"({"W": [{"ID": "x", "Name": "N", "LANGUAGE": "en-GB", "note": "n", "extra": 1}, {"id": 5}]})", true,
            { { "W", { { "x", "N", "en-GB", "n" }, { "5", "", "", "" } } } } },
        // A member whose value isn't a list still names an account, with no voices.
        { R"({"W": 5})", true, { { "W", {} } } },
        { R"([{"id": "x"}])", true, {} },
        { R"({"W": [)", false, {} },
        { "", false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CloudVoiceMap voices;
        EXPECT_EQ(tts::ReadCloudVoices(c.text, voices), c.parsed);
        EXPECT_EQ(voices, c.expected);
    }

    // Read into lists already there: appended.
    CloudVoiceMap voices { { "Work", { { "a", "", "", "" } } } };
    // "Work" starts with voice a and gains b, giving two. Since reading appends, reading the same
    // file twice into one map would double its lists.
    ASSERT_TRUE(tts::ReadCloudVoices(R"({"Work": [{"id": "b"}]})", voices));
    EXPECT_EQ(voices.at("Work").size(), 2u);
}

// The names are given as b, Empty, a"q and come out as Empty, a"q, b: the order goes by bytes, so
// a capital letter sorts before the small ones.
TEST(CloudVoicesFile, WritesIndentedInNameOrderAndReadsBack)
{
    const CloudVoiceMap voices {
        { "b", { { "polly:b/Amy", "Amy", "en-GB", "b, neural" } } },
        { "Empty", {} },
        { "a\"q", { { "openai:a\"q/alloy", "Alloy", "", "" } } },
    };
    const std::string text = tts::WriteCloudVoices(voices);
    // The whole text is compared, spaces included. An account without voices is written as [] on
    // its own line, empty language and note members are still written, and the quote in a name is
    // escaped both as a member name and inside the id.
    EXPECT_EQ(text,
        "{\n"
        "  \"Empty\": [],\n"
        "  \"a\\\"q\": [\n"
        "    {\n"
        "      \"id\": \"openai:a\\\"q/alloy\",\n"
        "      \"name\": \"Alloy\",\n"
        "      \"language\": \"\",\n"
        "      \"note\": \"\"\n"
        "    }\n"
        "  ],\n"
        "  \"b\": [\n"
        "    {\n"
        "      \"id\": \"polly:b/Amy\",\n"
        "      \"name\": \"Amy\",\n"
        "      \"language\": \"en-GB\",\n"
        "      \"note\": \"b, neural\"\n"
        "    }\n"
        "  ]\n"
        "}\n");
    // Starts empty because reading appends; anything already in it would make the comparison with
    // the written map fail.
    CloudVoiceMap back;
    ASSERT_TRUE(tts::ReadCloudVoices(text, back));
    EXPECT_EQ(back, voices);
    EXPECT_EQ(tts::WriteCloudVoices({}), "{}\n");
}

// Runs an App without a window: tests start a sample or touch the stored lists, then call
// PollVoiceJobs by hand where the program would do it once a frame. Members are built from top to
// bottom, so the temporary home and the environment variable are in place before App is
// constructed. They are destroyed in reverse, so app goes while the host it points to still
// exists.
class VoiceJobsTest : public ::testing::Test {
protected:
    void SetUp() override { app.host = &host; }
    // Workers are stopped here, before any member is destroyed, and a worker that doesn't stop
    // within the limit fails the test.
    void TearDown() override { EXPECT_TRUE(app.StopVoiceWorkers(test::kWaitLimitMs)); }

    // Waits until the current sample's worker has stored its result, then polls.
    bool FinishSample()
    {
        // A shared copy keeps this sample's work alive and fixed while waiting, whatever the app's
        // own pointer becomes. A null pointer means no sample is current, and the result is false
        // without a poll.
        std::shared_ptr<SayWork> work = app.voiceJobs.sayWork;
        if (!work)
            return false;
        // The worker sets done from its own thread, so each check takes the work's lock. The guard
        // ends with each check, so the lock isn't held between checks or during the poll below.
        const bool done = host.WaitUntil([&] {
            std::lock_guard<std::mutex> hold(work->lock);
            return work->done;
        });
        // Polls even when the wait ran out; the return value is what tells the caller whether the
        // sample finished, so tests assert on it before looking at the status.
        app.PollVoiceJobs();
        return done;
    }

    test::TempHome home;
    test::ScopedEnv testVoice { "QM_TEST_VOICE", "1" };
    test::WakeHost host;
    App app;
};

TEST_F(VoiceJobsTest, LoadsOnceMissingOrBadFilesLeaveTheListsAndASaveWritesThemAnew)
{
    // Missing: loaded all the same, nothing stored.
    app.captionVoice.cloudVoices["Kept"] = {};
    // The file doesn't exist yet. The poll still marks the lists as loaded, so later frames don't
    // try again, and the entry put in memory beforehand stays.
    app.PollVoiceJobs();
    EXPECT_TRUE(app.voiceJobs.cloudVoicesLoaded);
    EXPECT_EQ(app.captionVoice.cloudVoices.size(), 1u);

    const fs::path file = tts::CloudVoicesFile();
    // An output stream doesn't create folders, so the folder has to exist before the torn file can
    // be written.
    fs::create_directories(file.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the load below reads it.
    std::ofstream(file) << "{\"Work\": [{\"id\": ";
    // Called directly because the earlier poll has already set cloudVoicesLoaded, and another poll
    // wouldn't read the file.
    app.LoadCloudVoices();
    EXPECT_EQ(app.captionVoice.cloudVoices.size(), 1u) << "a torn file changes nothing";

    app.captionVoice.cloudVoices["Work"] = { { "polly:Work/Amy", "Amy", "en-GB", "Work" } };
    app.SaveCloudVoices();
    std::string text;
    ASSERT_TRUE(ReadFile(file, text));
    EXPECT_EQ(text, tts::WriteCloudVoices(app.captionVoice.cloudVoices));
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "cloud-voices.json") << "no temporary file is left";

    // A second program reads what was written; its first frame loads it once.
    App other;
    other.PollVoiceJobs();
    EXPECT_EQ(other.captionVoice.cloudVoices, app.captionVoice.cloudVoices);
    // A second load would append the file's lists again and leave "Work" with two voices; a size
    // of one shows that only the first poll read it.
    other.PollVoiceJobs();
    EXPECT_EQ(other.captionVoice.cloudVoices.at("Work").size(), 1u);
}

TEST_F(VoiceJobsTest, TwoCopiesWritingAtOnceNeverLeaveATornFile)
{
    // The main window and the tutorial window each write their lists while a reader reads.
    App other;
    // The two lists differ in account and length, 200 voices against 300, so a cut-off file or a
    // mixture of both writes matches neither expected text.
    app.captionVoice.cloudVoices["Main"] = std::vector<Voice>(200, { "polly:Main/Amy", "Amy", "en-GB", "Main" });
    other.captionVoice.cloudVoices["Guest"] = std::vector<Voice>(300, { "openai:Guest/alloy", "Alloy", "", "Guest" });
    // One save before the threads start, so that the reader finds a file on its very first read.
    app.SaveCloudVoices();
    // Both texts are made before the threads start and the maps aren't changed afterwards, so the
    // reader can compare against them without a lock.
    const std::string mainText = tts::WriteCloudVoices(app.captionVoice.cloudVoices);
    const std::string guestText = tts::WriteCloudVoices(other.captionVoice.cloudVoices);
    std::atomic<bool> writing { true };
    std::thread guest([&] {
        for (int i = 0; i < 40; ++i)
            other.SaveCloudVoices();
    });
    std::thread main([&] {
        for (int i = 0; i < 40; ++i)
            app.SaveCloudVoices();
    });
    // Each read must give one complete text or the other; which one doesn't matter, as the writers
    // run in no set order. The loop ends at the first bad read so that one fault isn't reported
    // over and over.
    std::thread reader([&] {
        while (writing.load()) {
            std::string text;
            const bool read = ReadFile(tts::CloudVoicesFile(), text);
            EXPECT_TRUE(read && (text == mainText || text == guestText)) << text.size();
            if (!read || (text != mainText && text != guestText))
                break;
        }
    });
    // Both writers are joined before the flag is cleared, so the reader covers the whole time they
    // write. Joining the reader before clearing the flag would wait for ever, since its loop ends
    // only on the flag or a bad read.
    guest.join();
    main.join();
    writing.store(false);
    reader.join();
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(tts::CloudVoicesFile().parent_path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

// [SECTION] Samples

TEST(VoiceSampleRules, FullStopsAndSaidLengths)
{
    // A full stop is added only where the message has no closing mark: the question mark and the
    // existing full stop below are left alone.
    EXPECT_EQ(tts::WithFullStop("nothing to say"), "nothing to say.");
    EXPECT_EQ(tts::WithFullStop("Couldn't reach Amazon Polly: is the computer online?"),
        "Couldn't reach Amazon Polly: is the computer online?");
    EXPECT_EQ(tts::WithFullStop("The key was refused."), "The key was refused.");
    // The length is samples divided by rate: 22050 / 22050 gives 1.0 and 52920 / 22050 gives 2.4.
    // A rate of 0 gives 0.0 instead of a division by zero.
    EXPECT_EQ(tts::SaidMessage({ 22050, std::vector<std::int16_t>(22050) }), "Said (1.0 s).");
    EXPECT_EQ(tts::SaidMessage({ 22050, std::vector<std::int16_t>(52920) }), "Said (2.4 s).");
    EXPECT_EQ(tts::SaidMessage({ 0, std::vector<std::int16_t>(100) }), "Said (0.0 s).");
}

TEST_F(VoiceJobsTest, AFailedSampleIsShownWithAFullStopInTheStatusBarAndTheWindow)
{
    // Empty text makes the test voice fail, and that one result produces two messages with
    // different beginnings: one for the status bar, one for the voices window.
    app.Say("test:tones", "");
    ASSERT_TRUE(FinishSample());
    EXPECT_EQ(app.status, "It couldn't be said: nothing to say.");
    EXPECT_EQ(app.voiceJobs.windowMessage, "The voice couldn't speak: nothing to say.");

    // Taken once: the next frame shows nothing new.
    app.status.clear();
    // The status was cleared first, so a result taken a second time would show up as the same
    // message again.
    app.PollVoiceJobs();
    EXPECT_EQ(app.status, "");

    app.Say("piper:en_GB-alba-medium", "Hello.");
    ASSERT_TRUE(FinishSample());
    EXPECT_EQ(app.status, "It couldn't be said: The voice isn't downloaded (Help > Tutorials > Voice > More voices).");
}

TEST_F(VoiceJobsTest, ASecondSampleReplacesTheFirst)
{
    // The two cases are mirror images, one sample failing and the other succeeding, so a result
    // taken from the wrong sample changes the status. With the failing one first the status must
    // stay empty, because a sample started with Say reports nothing on success.
    struct Case {
        const char* first;
        const char* second;
        const char* status; // what the poll shows once both are done
    };
    const Case cases[] = {
        { "", "Hello.", "" },
        { "Hello.", "", "It couldn't be said: nothing to say." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        app.status.clear();
        app.Say("test:tones", c.first);
        // Held before the second Say replaces the app's pointer. It also keeps the first work's
        // memory in use, so the two pointers can't compare equal through a reused address.
        std::shared_ptr<SayWork> first = app.voiceJobs.sayWork;
        app.Say("test:tones", c.second);
        ASSERT_NE(app.voiceJobs.sayWork, first);
        // The first sample must be finished before the poll inside FinishSample; otherwise its
        // result wouldn't be there to be taken by mistake and the case would prove nothing.
        ASSERT_TRUE(host.WaitUntil([&] {
            std::lock_guard<std::mutex> hold(first->lock);
            return first->done;
        }));
        ASSERT_TRUE(FinishSample());
        EXPECT_EQ(app.status, c.status);
        std::lock_guard<std::mutex> hold(first->lock);
        EXPECT_TRUE(first->done) << "the first result is never taken";
    }
}

// [SECTION] The commands

TEST(VoiceCommandRules, VoiceListLines)
{
    EXPECT_EQ(tts::VoiceListText({}), "No voices are installed.");
    // Each line is name, language in brackets, tab, id and newline. Raveena has no language, so
    // the brackets are left out too.
    EXPECT_EQ(tts::VoiceListText({ { "HKEY_LOCAL_MACHINE\\Voices\\Tokens\\Hazel", "Hazel", "en-GB", "" },
                  { "polly:School/Raveena", "Raveena", "", "School" } }),
        "Hazel (en-GB)\tHKEY_LOCAL_MACHINE\\Voices\\Tokens\\Hazel\nRaveena\tpolly:School/Raveena\n");
    // The id after ## keeps the labels of two voices with the same name apart.
    EXPECT_EQ(tts::VoiceItemLabel({ "gmw/en-GB-x-rp", "English (Received Pronunciation)", "en-GB", "" }),
        "English (Received Pronunciation)  (en-GB)##gmw/en-GB-x-rp");
    EXPECT_EQ(tts::VoiceItemLabel({ "polly:A/Amy", "Amy", "", "" }), "Amy##polly:A/Amy");
}

TEST_F(VoiceJobsTest, ListAndSayCommands)
{
    app.RegisterCommands();
    const cmd::Result listed = app.RunCommand("tutorial.voices", {});
    EXPECT_TRUE(listed.ok);
    // The first 30 characters are exactly the test voice's line with its newline; the rest is left
    // open because other voices may follow it.
    EXPECT_EQ(listed.message.substr(0, 30), "Test tones (en-GB)\ttest:tones\n");
    EXPECT_EQ(listed.message.back(), '\n');

    struct Case {
        const char* setting; // tutorial_voice
        cmd::SettingMap settings;
        bool ok;
        const char* message;
    };
    // These failures come back in the command's own result, so no sample has to be waited for. The
    // second case gives no voice and so falls back to tutorial_voice; in the third the account is
    // the part of the id between the colon and the slash.
    const Case refused[] = {
        { "", { { "voice", "piper:en_GB-alba-medium" } }, false,
            "It couldn't be said: The voice isn't downloaded (Help > Tutorials > Voice > More voices)." },
        { "piper:en_GB-alba-medium", {}, false,
            "It couldn't be said: The voice isn't downloaded (Help > Tutorials > Voice > More voices)." },
        { "", { { "voice", "polly:Nobody/Amy" } }, false,
            "It couldn't be said: The voice's account (Nobody) isn't set up on this computer." },
        { "piper:en_GB-nobody-medium", {}, false, "It couldn't be said: That voice isn't one this version knows." },
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.message);
        app.settings.tutorial_voice = c.setting;
        const cmd::Result result = app.RunCommand("tutorial.say", c.settings);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.message, c.message);
    }

    // A voice that can speak: the window isn't held up; the status bar says how long it was.
    app.settings.tutorial_voice = "test:tones";
    app.settings.tutorial_voice_speed = 100;
    // Success here means only that the sample was started; the length arrives in the status bar
    // with the poll that takes the result. Only the start and end of that message are compared,
    // leaving the number of seconds open.
    const cmd::Result said = app.RunCommand("tutorial.say", { { "text", "Hi" } });
    EXPECT_TRUE(said.ok);
    EXPECT_EQ(said.message, "Saying it: the status bar tells when it's said.");
    ASSERT_TRUE(FinishSample());
    EXPECT_TRUE(app.status.starts_with("Said (")) << app.status;
    EXPECT_TRUE(app.status.ends_with(" s).")) << app.status;

    // An empty text goes to the engine, which says why it gave nothing.
    app.status.clear();
    // Even without text the command returns ok, since the failure is known only once the engine
    // has run.
    EXPECT_TRUE(app.RunCommand("tutorial.say", {}).ok);
    ASSERT_TRUE(FinishSample());
    EXPECT_EQ(app.status, "It couldn't be said: nothing to say.");

    // A sample of the menu after it doesn't report a length.
    app.status.clear();
    // Started straight through Say after two tutorial.say runs: the wish to report a length
    // belongs to one sample and must not carry over to the next.
    app.Say("test:tones", "Hi");
    ASSERT_TRUE(FinishSample());
    EXPECT_EQ(app.status, "");
}

// [SECTION] The Voice menu's groups

std::vector<Voice> Cloud(const std::string& account, int count)
{
    // The account name goes into both the id and the note, with V0, V1 and so on as voice names,
    // so a group's expected label is the account passed in.
    std::vector<Voice> voices;
    for (int i = 0; i < count; ++i)
        voices.push_back({ "polly:" + account + "/V" + std::to_string(i), "V" + std::to_string(i), "en-GB", account });
    return voices;
}

TEST(VoiceMenuGroups, RunsOfOneLabelMakeSubmenusOrHeadings)
{
    // Groups are runs of neighbouring voices with one label, each given by its first index and
    // count. They are flattened to text such as "Own 17 1 H" so that a failure prints readably.
    struct Case {
        const char* name;
        std::vector<Voice> voices;
        std::vector<std::string> groups; // label, first, count, and S (submenu), H (heading) or -
    };
    const std::vector<Voice> windows { { "gmw/en", "English", "en", "" }, { "gmw/en-GB-x-rp", "RP", "en-GB", "" } };
    // The parts are 2 of the computer's voices, 2 downloaded, 13 of one account and 1 of another,
    // so the groups must start at 0, 2, 4 and 17.
    std::vector<Voice> mixed = windows;
    mixed.push_back({ "piper:en_GB-alba-medium", "Alba", "en-GB", "" });
    mixed.push_back({ "kokoro:3", "Emma", "en-GB", "" });
    for (const Voice& voice : Cloud("School voices", 13))
        mixed.push_back(voice);
    for (const Voice& voice : Cloud("Own", 1))
        mixed.push_back(voice);
    // Account A has 14 voices in all, enough for a submenu if they were merged, but B splits them
    // into two runs of 7, which each stay under a heading.
    std::vector<Voice> split = Cloud("A", 7);
    for (const Voice& voice : Cloud("B", 1))
        split.push_back(voice);
    for (const Voice& voice : Cloud("A", 7))
        split.push_back(voice);
    // Twelve voices still go under a heading and thirteen become a submenu. A single cloud voice
    // gets a heading as well, while the computer's own voices get neither, alone or among others.
    const Case cases[] = {
        { "thirteen", Cloud("School voices", 13), { "School voices 0 13 S" } },
        { "twelve", Cloud("School voices", 12), { "School voices 0 12 H" } },
        { "two of the computer's", windows, { "espeak-ng 0 2 -" } },
        { "mixed", mixed, { "espeak-ng 0 2 -", "Downloaded 2 2 H", "School voices 4 13 S", "Own 17 1 H" } },
        { "a label that comes back is a run of its own", split, { "A 0 7 H", "B 7 1 H", "A 8 7 H" } },
        { "none", {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> groups;
        // The submenu flag is looked at first, so a group with both flags set would read S.
        for (const tts::VoiceGroup& group : tts::VoiceGroups(c.voices))
            groups.push_back(group.label + " " + std::to_string(group.first) + " " + std::to_string(group.count) + " "
                + (group.submenu ? "S" : group.heading ? "H" : "-"));
        EXPECT_EQ(groups, c.groups);
    }
    EXPECT_EQ(tts::VoiceGroupMenuTitle(tts::VoiceGroups(Cloud("School voices", 13))[0]), "School voices (13 voices)");

    const auto& speeds = tts::VoiceSpeeds();
    EXPECT_EQ(std::string(speeds[0].label), "Slower");
    EXPECT_EQ(speeds[0].percent, 80);
    EXPECT_EQ(speeds[1].percent, 100);
    EXPECT_EQ(std::string(speeds[1].label), "Normal speed");
    EXPECT_EQ(speeds[2].percent, 125);
    EXPECT_EQ(std::string(speeds[2].label), "Faster");
}

// [SECTION] The More voices form

TEST(VoicesForm, AddIsRefusedForEachBadForm)
{
    const std::vector<tts::VoiceAccount> accounts { { "School voices", tts::Provider::Polly, "eu-west-2", "", "AKID" } };
    // Fills the form by way of ChooseFormProvider, so the model and region hold the service's
    // defaults and only the name, the key ID and the key vary between cases.
    auto form = [](const std::string& name, tts::Provider provider = tts::Provider::OpenAi, const std::string& keyId = "") {
        tts::VoiceAccount account = tts::NewAccountForm();
        tts::ChooseFormProvider(account, provider);
        account.name = name;
        account.keyId = keyId;
        return account;
    };
    // An empty refusal means the account can be added. Bad names are refused with a full sentence,
    // missing fields with just the thing that's missing, such as "a key".
    struct Case {
        tts::VoiceAccount form;
        const char* key;
        const char* refusal;
    };
    // The refused characters are the ones that separate parts elsewhere: | divides the fields of a
    // stored account line, and : and / enclose the account in a voice id such as
    // polly:School/Raveena. Polly needs an access key ID besides the key; OpenAI doesn't.
    const Case cases[] = {
        { form("Mine"), "sk-1", "" },
        { form("School/voices"), "sk-1", "The name can't have | / or : in it." },
        { form("a|b"), "sk-1", "The name can't have | / or : in it." },
        { form("a:b"), "sk-1", "The name can't have | / or : in it." },
        { form("School voices"), "sk-1", "There's already an account with that name." },
        { form("school voices"), "sk-1", "" }, // byte for byte
        { form(""), "sk-1", "a name" },
        { form("Mine"), "", "a key" },
        { form("Mine", tts::Provider::Polly), "secret", "an access key ID" },
        { form("Mine", tts::Provider::Polly, "AKID"), "secret", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.name);
        EXPECT_EQ(tts::AddAccountRefusal(c.form, c.key, accounts), c.refusal);
    }
}

TEST(VoicesForm, ChoosingAServiceSetsItsModelAndRegion)
{
    tts::VoiceAccount form = tts::NewAccountForm();
    EXPECT_EQ(form.provider, tts::Provider::OpenAi);
    EXPECT_EQ(form.model, "gpt-4o-mini-tts");
    EXPECT_EQ(form.region, "");
    // Each choice replaces both fields, so nothing of the previous service stays behind: Azure
    // empties the model and sets a region, and going back to OpenAI does the reverse.
    tts::ChooseFormProvider(form, tts::Provider::Azure);
    EXPECT_EQ(form.model, "");
    EXPECT_EQ(form.region, "uksouth");
    tts::ChooseFormProvider(form, tts::Provider::OpenAi);
    EXPECT_EQ(form.model, "gpt-4o-mini-tts");
    EXPECT_EQ(form.region, "");
    tts::ChooseFormProvider(form, tts::Provider::ElevenLabs);
    EXPECT_EQ(form.model, "eleven_multilingual_v2");
    tts::ChooseFormProvider(form, tts::Provider::Polly);
    EXPECT_EQ(form.region, "eu-west-2");
    EXPECT_EQ(form.model, "");
    EXPECT_EQ(std::string(tts::ProviderNote(tts::Provider::Polly)), "Neural voices are used where the voice has one.");

    EXPECT_TRUE(tts::AccountLines({}).empty());
    // The stored line starts with the service, then the name. An empty field keeps its place,
    // hence the two bars before the key ID.
    EXPECT_EQ(tts::AccountLines({ { "School", tts::Provider::Polly, "eu-west-2", "", "AKID" } }),
        std::vector<std::string> { "polly|School|eu-west-2||AKID" });
}

TEST(VoicesForm, OfflineRowsAndProgress)
{
    const auto& catalogue = tts::OfflineCatalogue();
    // A title takes one of two forms: the first model goes by its voice's name, while the last
    // lists several after "Kokoro: ", where ten commas separate eleven parts.
    EXPECT_EQ(tts::OfflineModelTitle(catalogue.front()), tts::OfflineVoices().front().name);
    const std::string kokoro = tts::OfflineModelTitle(catalogue.back());
    EXPECT_TRUE(kokoro.starts_with("Kokoro: ")) << kokoro;
    EXPECT_EQ(std::count(kokoro.begin(), kokoro.end(), ','), 10) << kokoro;
    EXPECT_EQ(kokoro.find("  "), std::string::npos) << kokoro;

    // The first amount fills 0.9 of the bar and the second the last 0.1: 500 of 1000 gives 0.5 *
    // 0.9 = 0.45, and both amounts complete give 1.0. Amounts above the total are held at 1.0.
    EXPECT_FLOAT_EQ(tts::InstallProgress(0, 0, 1000), 0.0f);
    EXPECT_FLOAT_EQ(tts::InstallProgress(500, 0, 1000), 0.45f);
    EXPECT_FLOAT_EQ(tts::InstallProgress(1000, 1000, 1000), 1.0f);
    EXPECT_FLOAT_EQ(tts::InstallProgress(5000, 5000, 1000), 1.0f);
    EXPECT_FLOAT_EQ(tts::InstallProgress(1, 0, 0), 0.9f) << "a total below 2 counts as 1";
}

}
