// The computer's own voices through espeak-ng, checked against espeak-ng's command line: the
// same English voices, and speech of about the same length; the test voice's tones; and
// speaking from several threads at once.

#include "platform/system_voices.h"
#include "support/run_tool.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qm;

// The cases fix how each subtag is cased: the language in lower case, a two-letter region in
// capitals, a four-letter script with a leading capital, and three-letter or longer variants in
// lower case. Everything after an x stays lower, so EN-GB-X-AB gives en-GB-x-ab although AB has
// two letters like a region.
TEST(SystemVoices, LanguagesAreWrittenInTagCase)
{
    struct Case {
        const char* espeak;
        const char* tag;
    } cases[] = {
        { "en", "en" },
        { "en-gb", "en-GB" },
        { "en-us", "en-US" },
        { "en-029", "en-029" },
        { "en-gb-scotland", "en-GB-scotland" },
        { "en-gb-x-rp", "en-GB-x-rp" },
        { "en-us-nyc", "en-US-nyc" },
        { "zh-hant-tw", "zh-Hant-TW" },
        { "EN-GB-X-AB", "en-GB-x-ab" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::LanguageTagCase(c.espeak), c.tag) << c.espeak;
}

TEST(SystemVoices, SpeedIsWordsAMinuteWithinEspeaksRange)
{
    struct Case {
        double speed;
        int words;
    } cases[] = { { 1, 175 }, { 0, 175 }, { -1, 175 }, { NAN, 175 }, { 1.5, 263 }, { 2, 350 }, { 0.5, 88 },
        { 0.25, 80 }, { 3, 450 }, { 1e300, 450 } };
    for (const Case& c : cases)
        EXPECT_EQ(platform::EspeakWordsPerMinute(c.speed), c.words) << c.speed;
}

// espeak-ng's command line's English voices, as (identifier, name, language).
std::vector<platform::WindowsVoice> CommandLineVoices()
{
    const test::ToolResult listed = test::RunTool({ "espeak-ng", "--voices" });
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    std::vector<platform::WindowsVoice> voices;
    std::istringstream lines(listed.output);
    std::string line;
    std::getline(lines, line); // the headings
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string priority, language, ageGender, name, file;
        // Splitting on white space works because the listing writes names with underscores. What
        // follows the file column is left unread.
        fields >> priority >> language >> ageGender >> name >> file;
        if (language.rfind("en", 0) != 0)
            continue;
        // This turns English_(Received_Pronunciation) into the spaced form that ListWindowsVoices
        // gives.
        std::replace(name.begin(), name.end(), '_', ' ');
        voices.push_back({ file, name, platform::LanguageTagCase(language) });
    }
    return voices;
}

TEST(SystemVoices, AreEspeaksEnglishVoicesAsItsCommandLineListsThem)
{
    // A null value leaves the variable unset. With the test voice switched on, our list would hold
    // one entry more than espeak-ng's and every index would be off by one.
    test::ScopedEnv noTestVoice("QM_TEST_VOICE", nullptr);
    const std::vector<platform::WindowsVoice> ours = platform::ListWindowsVoices();
    const std::vector<platform::WindowsVoice> theirs = CommandLineVoices();
    // Two empty lists would compare equal, so a floor is set before the sizes are compared.
    ASSERT_GE(theirs.size(), 5u);
    ASSERT_EQ(ours.size(), theirs.size());
    // Entries are compared by index, so the order has to agree as well as the contents.
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(theirs[i].id);
        EXPECT_EQ(ours[i].id, theirs[i].id);
        EXPECT_EQ(ours[i].name, theirs[i].name);
        EXPECT_EQ(ours[i].language, theirs[i].language);
        // Ids without a colon can't clash with the prefixed kind, such as test:tones.
        EXPECT_EQ(ours[i].id.find(':'), std::string::npos);
    }
    // Both lists pass through LanguageTagCase, so a mistake there would cancel out in the loop
    // above; this voice is checked against literal text instead.
    const auto rp = std::find_if(ours.begin(), ours.end(), [](const auto& v) { return v.id == "gmw/en-GB-x-rp"; });
    ASSERT_NE(rp, ours.end());
    EXPECT_EQ(rp->language, "en-GB-x-rp");
    EXPECT_EQ(rp->name, "English (Received Pronunciation)");
}

TEST(SystemVoices, TheTestVoiceComesFirstWhenAskedFor)
{
    // The accepted values start with 1 and run to at most seven characters: 1abcdef is taken,
    // 1abcdefg isn't, and neither is a 1 after a space. Null stands for the variable being unset.
    struct Case {
        const char* value;
        bool listed;
    } cases[] = { { "1", true }, { "1abcdef", true }, { "1abcdefg", false }, { "0", false }, { "", false },
        { " 1", false }, { nullptr, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        test::ScopedEnv variable("QM_TEST_VOICE", c.value);
        const std::vector<platform::WindowsVoice> voices = platform::ListWindowsVoices();
        ASSERT_FALSE(voices.empty());
        const bool first = voices[0].id == "test:tones";
        EXPECT_EQ(first, c.listed);
        if (first) {
            EXPECT_EQ(voices[0].name, "Test tones");
            EXPECT_EQ(voices[0].language, "en-GB");
        }
        // Counting over the whole list also catches a test voice listed twice or further down.
        EXPECT_EQ(std::count_if(voices.begin(), voices.end(), [](const auto& v) { return v.id == "test:tones"; }),
            c.listed ? 1 : 0);
    }
}

// The frequency of a stretch of a tone, from its rises through zero.
double Pitch(const std::vector<std::int16_t>& samples, size_t from, size_t to)
{
    // Counts the steps from zero or below to above zero. The span from the first rise to the last
    // holds one period fewer than there are rises, hence rises - 1; 22050 is the sample rate.
    // Fewer than two rises give 0, which also avoids dividing by a zero span.
    size_t first = 0, last = 0, rises = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (samples[i - 1] <= 0 && samples[i] > 0) {
            if (!rises)
                first = i;
            last = i;
            ++rises;
        }
    }
    return rises > 1 ? 22050.0 * double(rises - 1) / double(last - first) : 0;
}

TEST(TestTones, AreATonePerWordThatSoundsForSevenTenths)
{
    audio::Wave wave;
    ASSERT_TRUE(platform::TestTones("one two\tand three", 1.0, wave));
    EXPECT_EQ(wave.rate, 22050);
    // A word takes 7056 samples, 0.32 seconds at 22050 a second. Seven tenths of that is 4939.2,
    // so samples 0 to 4939 sound and 4940 to 7055 are silent.
    ASSERT_EQ(wave.samples.size(), 3u * 7056);
    const double pitches[] = { 440, 500, 560 };
    for (size_t word = 0; word < 3; ++word) {
        SCOPED_TRACE(word);
        const size_t start = word * 7056;
        EXPECT_EQ(wave.samples[start], 0);
        EXPECT_NE(wave.samples[start + 4939], 0);
        for (size_t j = 4940; j < 7056; ++j)
            ASSERT_EQ(wave.samples[start + j], 0) << j;
        EXPECT_NEAR(Pitch(wave.samples, start, start + 4940), pitches[word], 2);
        // An exact sample fixes the loudness, and shows that the phase starts afresh with each
        // word: at 440 Hz the angle is about 1.25 radians and the value about 8550.
        EXPECT_EQ(wave.samples[start + 10], std::int16_t(9000 * std::sin(6.28318530717958 * pitches[word] * 10 / 22050)));
    }

    // A word's length is 7056 divided by the speed, with speeds below a half treated as a half:
    // 0.25 and -3 both give 14112. NaN counts as 1.
    struct Case {
        const char* text;
        double speed;
        size_t tone; // samples a word
        size_t words;
    } cases[] = {
        { "a", 0.25, 14112, 1 },
        { "a", 0.5, 14112, 1 },
        { "a", 2, 3528, 1 },
        { "a", NAN, 7056, 1 },
        { "a", -3, 14112, 1 },
        { "  one  \n two ", 1, 7056, 2 },
        { "1 2 3 4 5 6", 1, 7056, 6 },
    };
    // One wave takes every result, so the sizes also show that old samples are replaced, not added
    // to. The six-word case must stay last, because the pitch check after the loop reads its
    // samples.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(platform::TestTones(c.text, c.speed, wave));
        EXPECT_EQ(wave.samples.size(), c.tone * c.words);
    }
    // The sixth word is at 440 Hz again.
    EXPECT_NEAR(Pitch(wave.samples, 5 * 7056, 5 * 7056 + 4940), 440, 2);

    // The wave still holds six words on the first pass, so comparing it with an empty one shows
    // that a failure clears it.
    for (const char* empty : { "", " ", "\n \n" }) {
        EXPECT_FALSE(platform::TestTones(empty, 1, wave));
        std::string error;
        EXPECT_FALSE(platform::SpeakToWave(empty, "test:tones", 1, wave, error));
        EXPECT_EQ(error, "nothing to say");
        EXPECT_EQ(wave, audio::Wave {});
    }
    std::string error;
    ASSERT_TRUE(platform::SpeakToWave("one two three", "test:tones", 1, wave, error)) << error;
    EXPECT_EQ(wave.samples.size(), 3u * 7056);
}

// The tests that speak this compare lengths as proportions, so the wording can change without new
// figures.
constexpr const char* kCaption = "Click Save to keep the report, then choose the next pupil from the list on the "
                                 "left and write a few words about their term.";

TEST(SpeakToWave, IsAsLongAsEspeaksCommandLineMakesIt)
{
    test::TempDir dir;
    struct Case {
        const char* voice;
        double speed;
    } cases[] = { { "gmw/en", 1 }, { "gmw/en-GB-x-rp", 1 }, { "gmw/en-US", 1.5 }, { "gmw/en-GB-scotland", 0.75 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice);
        audio::Wave ours;
        std::string error;
        ASSERT_TRUE(platform::SpeakToWave(kCaption, c.voice, c.speed, ours, error)) << error;
        EXPECT_EQ(ours.rate, 22050);
        const std::string file = (dir / "theirs.wav").string();
        // The command line gets the same whole number of words a minute as our speed converts to,
        // 263 for 1.5 and 131 for 0.75; otherwise the lengths wouldn't be comparable.
        const test::ToolResult spoken = test::RunTool({ "espeak-ng", "-v", c.voice, "-s",
            std::to_string(platform::EspeakWordsPerMinute(c.speed)), "-w", file, kCaption });
        ASSERT_EQ(spoken.exitCode, 0) << spoken.output;
        // soxi -s prints the number of samples, which is what ours.samples.size() counts.
        const test::ToolResult length = test::RunTool({ "soxi", "-s", file });
        ASSERT_EQ(length.exitCode, 0) << length.output;
        const double theirs = std::stod(length.output);
        EXPECT_NEAR(double(ours.samples.size()), theirs, theirs * 0.1);
    }
    // Faster is shorter.
    audio::Wave slow, fast;
    std::string error;
    ASSERT_TRUE(platform::SpeakToWave(kCaption, "gmw/en", 0.75, slow, error));
    ASSERT_TRUE(platform::SpeakToWave(kCaption, "gmw/en", 2, fast, error));
    // The speeds come to 350 and 131 words a minute, a ratio of about 2.7, so less than half the
    // length leaves room for pauses that don't shrink evenly.
    EXPECT_LT(fast.samples.size() * 2, slow.samples.size());
}

TEST(SpeakToWave, AVoiceNoLongerThereSpeaksWithTheDefault)
{
    // No id, an unknown espeak-ng voice, and ids in the style of other systems, as settings
    // carried over might hold.
    for (const char* voice : { "", "gmw/no-such-voice", "windows:Hazel", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Voices\\X" }) {
        SCOPED_TRACE(voice);
        audio::Wave wave;
        std::string error;
        ASSERT_TRUE(platform::SpeakToWave("Hello there.", voice, 1, wave, error)) << error;
        // At least a quarter of a second, so a success with next to no sound doesn't pass.
        EXPECT_GT(wave.samples.size(), 22050u / 4);
    }
}

TEST(SpeakToWave, SpeaksFromSeveralThreadsAtOnceAsAlone)
{
    // espeak-ng keeps its state in globals: speech made while others are made on other
    // threads is the speech made alone. (Its noise is random, so two makings of the same
    // speech differ in their samples, not in their length beyond a few hundredths.)
    const char* voices[] = { "gmw/en", "gmw/en-US", "gmw/en-GB-x-rp", "gmw/en-029" };
    // Each voice has its own speed, from 1 to 1.75, so a voice or speed leaking in from another
    // thread would show in the length.
    std::vector<size_t> alone(std::size(voices));
    for (size_t i = 0; i < std::size(voices); ++i) {
        audio::Wave wave;
        std::string error;
        ASSERT_TRUE(platform::SpeakToWave(kCaption, voices[i], 1 + 0.25 * double(i), wave, error)) << error;
        alone[i] = wave.samples.size();
    }
    // Sized before the threads start: each thread appends only to its own element, so no lock is
    // needed here.
    std::vector<std::vector<size_t>> together(std::size(voices));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(voices); ++i) {
        // The index is copied because the loop moves on while the thread runs. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                (void)platform::ListWindowsVoices();
                audio::Wave wave;
                std::string error;
                // A failed round adds nothing, and the count of three checked after the join
                // reveals it.
                if (platform::SpeakToWave(kCaption, voices[i], 1 + 0.25 * double(i), wave, error) && wave.rate == 22050)
                    together[i].push_back(wave.samples.size());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < std::size(voices); ++i) {
        SCOPED_TRACE(voices[i]);
        ASSERT_EQ(together[i].size(), 3u);
        for (size_t length : together[i])
            EXPECT_NEAR(double(length), double(alone[i]), double(alone[i]) * 0.03);
    }
}

}
