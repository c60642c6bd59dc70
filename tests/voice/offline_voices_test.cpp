// The offline voices' catalogue, the speech program's command line, the text normaliser, the
// filter of the program's archive, the download addresses and the installed tests.

#include "voice/offline_folder.h"
#include "voice/offline_voices.h"
#include "voice/voice_installer.h"

#include "support/scoped_env.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace qm::tts;

// The order matters as well as the contents. Other tests here take models[0] as a Piper model and
// models[4] as the Kokoro one, and OfflineVoices lists the Piper voices in this same order, so a
// model moved or put in between breaks them too.
TEST(OfflineCatalogue, ListsTheFiveModelsInOrder)
{
    const auto& models = OfflineCatalogue();
    // Stops here on a wrong count, since the loop and models[4] below index without a check.
    ASSERT_EQ(models.size(), 5u);
    struct Case {
        Provider kind;
        const char* id;
        const char* folder;
        int64_t size;
    } cases[] = {
        { Provider::Piper, "en_GB-alba-medium", "vits-piper-en_GB-alba-medium", 67212349 },
        { Provider::Piper, "en_GB-cori-high", "vits-piper-en_GB-cori-high", 115574061 },
        { Provider::Piper, "en_GB-northern_english_male-medium", "vits-piper-en_GB-northern_english_male-medium", 67210490 },
        { Provider::Piper, "en_GB-southern_english_female-low", "vits-piper-en_GB-southern_english_female-low", 67073626 },
        { Provider::Kokoro, "kokoro-en-v0_19", "kokoro-en-v0_19", 319625534 },
    };
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].id);
        EXPECT_EQ(models[i].kind, cases[i].kind);
        EXPECT_EQ(models[i].id, cases[i].id);
        EXPECT_EQ(models[i].folder, cases[i].folder);
        EXPECT_EQ(models[i].download.size, cases[i].size);
        // The archive is named after the folder it unpacks to, so the address follows from the
        // folder: "kokoro-en-v0_19" gives the base, then "tts-models/kokoro-en-v0_19.tar.bz2".
        EXPECT_EQ(models[i].download.url,
            std::string(kReleaseDownloadBase) + "tts-models/" + cases[i].folder + ".tar.bz2");
        EXPECT_FALSE(models[i].licence.empty());
    }
    EXPECT_TRUE(models[4].licence.starts_with("Apache 2.0 ("));
    EXPECT_EQ(RuntimeDownload().url,
        std::string(kReleaseDownloadBase) + "v1.13.6/sherpa-onnx-v1.13.6-linux-x64-shared.tar.bz2");
    EXPECT_TRUE(std::string_view(kReleaseDownloadBase).starts_with("https://"));
    // The paths are joined to the base without a separator, so the slash has to be part of the
    // base.
    EXPECT_TRUE(std::string_view(kReleaseDownloadBase).ends_with("/"));
}

// A download counts as checkable when its size is above zero and its digest is exactly 64
// lower-case hexadecimal digits. Each refused case breaks one of these rules and keeps the other
// parts good.
TEST(OfflineCatalogue, ChecksOnlyDownloadsWithASizeAndADigest)
{
    // A SHA-256 digest is 32 bytes, written as two hexadecimal digits each, hence 64 characters.
    const std::string digest(64, 'a');
    struct Case {
        int64_t size;
        std::string sha256;
        bool checkable;
    } cases[] = {
        { 10, digest, true },
        { 0, digest, false },
        { 10, "", false },
        { 10, std::string(63, 'a'), false },
        { 10, std::string(64, 'A'), false }, // digests are compared as lower-case text
        { 10, std::string(63, 'a') + "g", false },
    };
    for (const auto& c : cases) {
        Download download;
        download.size = c.size;
        download.sha256 = c.sha256;
        EXPECT_EQ(IsCheckable(download), c.checkable) << c.size << " " << c.sha256;
    }
}

// The Piper voices come first, one for each of the four models, then the eleven speakers that
// share the single Kokoro model.
TEST(OfflineVoices, OnePerPiperModelAndOnePerKokoroSpeaker)
{
    const std::vector<Voice> voices = OfflineVoices();
    ASSERT_EQ(voices.size(), 4u + 11u);
    EXPECT_EQ(voices[0], (Voice { "piper:en_GB-alba-medium", "Alba (Scottish English)", "en-GB", "CC BY 4.0 (University of Edinburgh, CSTR)" }));
    EXPECT_EQ(voices[1].name, "Cori (English)");
    EXPECT_EQ(voices[2].name, "Northern English man");
    EXPECT_EQ(voices[3].name, "Southern English woman");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(voices[i].language, "en-GB");
    // A voice's place in the list isn't its speaker number. The British speakers 7 to 10 take
    // places 4 to 7, then the American speakers 0 to 6 take places 8 to 14. The checks look at
    // both ends of each run.
    EXPECT_EQ(voices[4].id, "kokoro:7");
    EXPECT_EQ(voices[4].name, "Emma (British English)");
    EXPECT_EQ(voices[7].id, "kokoro:10");
    EXPECT_EQ(voices[7].name, "Lewis (British English)");
    EXPECT_EQ(voices[8].id, "kokoro:0");
    EXPECT_EQ(voices[8].name, "Heart (American English)");
    EXPECT_EQ(voices[8].language, "en-US");
    EXPECT_EQ(voices[14].id, "kokoro:6");
    EXPECT_EQ(voices[14].name, "Michael (American English)");
    // A Kokoro voice has no licence of its own: its note is the licence of the model it shares
    // with the other speakers.
    EXPECT_EQ(voices[14].note, OfflineCatalogue()[4].licence);
}

// A Piper name must match exactly, case included, while a Kokoro id finds the model without a look
// at its speaker. A model found is therefore no proof that the voice can speak: "kokoro:nonsense"
// finds one here, yet SpeechProgramArgs gives nothing for a speaker that isn't a number.
TEST(FindOfflineModel, MatchesPiperByNameAndKokoroWhateverTheSpeaker)
{
    struct Case {
        const char* id;
        const char* model; // nullptr: none
    } cases[] = {
        { "piper:en_GB-cori-high", "en_GB-cori-high" },
        { "piper:en_GB-nobody", nullptr },
        { "piper:EN_GB-cori-high", nullptr },
        { "kokoro:3", "kokoro-en-v0_19" },
        { "kokoro:nonsense", "kokoro-en-v0_19" },
        { "windows:en_GB-cori-high", nullptr },
        { "", nullptr },
        { "openai:School/alloy", nullptr },
    };
    for (const auto& c : cases) {
        auto found = FindOfflineModel(ParseVoiceId(c.id));
        if (!c.model) {
            EXPECT_FALSE(found) << c.id;
            continue;
        }
        // Must stop the test when nothing was found, as the next line dereferences the result.
        ASSERT_TRUE(found) << c.id;
        EXPECT_EQ(found->id, c.model);
    }
}

// The length scale is the inverse of the speed, written with three decimals: speed 1.25 gives 1 /
// 1.25 = 0.800, a shorter and so faster clip. The text goes last, as the one argument without an
// option name.
TEST(SpeechProgramArgs, PiperGivesItsFourFilesAndTheLengthScale)
{
    auto args = SpeechProgramArgs(ParseVoiceId("piper:en_GB-cori-high"), "/v/offline", "Hello", 1.25, "/t/clip.wav");
    const std::string m = "/v/offline/vits-piper-en_GB-cori-high";
    EXPECT_EQ(args, (std::vector<std::string> {
                        "--vits-model=" + m + "/en_GB-cori-high.onnx",
                        "--vits-tokens=" + m + "/tokens.txt",
                        "--vits-data-dir=" + m + "/espeak-ng-data",
                        "--vits-length-scale=0.800",
                        "--num-threads=2",
                        "--output-filename=/t/clip.wav",
                        "Hello",
                    }));
}

// Kokoro takes nine arguments where Piper takes seven: the voices file and the speaker number are
// extra. The tests below pick arguments by place (3 for Piper's length scale, 5 for the speaker,
// the last for the text), so a change of order has to be carried over to them.
TEST(SpeechProgramArgs, KokoroGivesItsFilesAndTheSpeaker)
{
    auto args = SpeechProgramArgs(ParseVoiceId("kokoro:10"), "/o", "Hi", 1.0, "/t/c.wav");
    EXPECT_EQ(args, (std::vector<std::string> {
                        "--kokoro-model=/o/kokoro-en-v0_19/model.onnx",
                        "--kokoro-voices=/o/kokoro-en-v0_19/voices.bin",
                        "--kokoro-tokens=/o/kokoro-en-v0_19/tokens.txt",
                        "--kokoro-data-dir=/o/kokoro-en-v0_19/espeak-ng-data",
                        "--kokoro-length-scale=1.000",
                        "--sid=10",
                        "--num-threads=2",
                        "--output-filename=/t/c.wav",
                        "Hi",
                    }));
}

// The speed is held to 0.5 to 2 before it is inverted: 0.4 becomes 0.5 and gives 2.000, 3 becomes
// 2 and gives 0.500. The lower limit also keeps a speed of 0 from being a division by zero and a
// negative one from giving a negative scale.
TEST(SpeechProgramArgs, ClampsTheSpeed)
{
    struct Case {
        double speed;
        const char* scale;
    } cases[] = { { 1, "1.000" }, { 1.25, "0.800" }, { 2, "0.500" }, { 0.5, "2.000" }, { 0.4, "2.000" }, { 3, "0.500" }, { 0, "2.000" }, { -1, "2.000" } };
    for (const auto& c : cases) {
        auto args = SpeechProgramArgs(ParseVoiceId("piper:en_GB-cori-high"), "/o", "x", c.speed, "/t.wav");
        ASSERT_EQ(args.size(), 7u);
        EXPECT_EQ(args[3], std::string("--vits-length-scale=") + c.scale) << c.speed;
    }
}

// An empty list of arguments is the refusal. The whole speaker text must be a number that fits, so
// "12abc", "-1" and the twenty-digit case are refused, while "007" is accepted and passed on as 7.
TEST(SpeechProgramArgs, RefusesVoicesItCantSpeakRightly)
{
    // A Kokoro speaker that isn't a number would speak as speaker 0 without a word.
    struct Case {
        const char* id;
        const char* sid; // nullptr: no arguments at all
    } cases[] = {
        { "kokoro:0", "--sid=0" },
        { "kokoro:7", "--sid=7" },
        { "kokoro:007", "--sid=7" },
        { "kokoro:Lewis", nullptr },
        { "kokoro:12abc", nullptr },
        { "kokoro:", nullptr },
        { "kokoro:-1", nullptr },
        { "kokoro:99999999999999999999", nullptr },
        { "piper:en_GB-nobody", nullptr },
        { "windows:", nullptr },
    };
    for (const auto& c : cases) {
        auto args = SpeechProgramArgs(ParseVoiceId(c.id), "/o", "x", 1, "/t.wav");
        if (!c.sid) {
            EXPECT_TRUE(args.empty()) << c.id;
            continue;
        }
        // Guards args[5], the place of the speaker's option.
        ASSERT_EQ(args.size(), 9u) << c.id;
        EXPECT_EQ(args[5], c.sid);
    }
}

// A text that starts with a dash would be read by the program as an option, so it gets a blank in
// front. The test is on the normalised text: an en dash at the start has already become " - " and
// needs no further blank. An empty text still takes its place as an empty argument, which keeps
// the count at nine.
TEST(SpeechProgramArgs, TheTextIsNormalisedAndNeverAnOption)
{
    struct Case {
        const char* text;
        const char* argument;
    } cases[] = {
        { "-5 degrees", " -5 degrees" },
        { "--help", " --help" },
        { "\xE2\x80\x93 dash first", " -  dash first" }, // the en dash becomes " - ": no option
        { "", "" },
        { "\tTab", " Tab" },
        { "fine - here", "fine - here" },
    };
    for (const auto& c : cases) {
        auto args = SpeechProgramArgs(ParseVoiceId("kokoro:1"), "/o", c.text, 1, "/t.wav");
        ASSERT_EQ(args.size(), 9u);
        EXPECT_EQ(args.back(), c.argument) << c.text;
    }
}

TEST(NormaliseSpeechText, SpellsOutOrDropsWhatIsntPlainAscii)
{
    // Some literals are split after an escape because a hexadecimal escape takes in every
    // hexadecimal digit that follows: "\xA3" "5" written as one would be read as the single escape
    // \xA35. Replacements bring their own blanks and runs of blanks aren't joined, which is why
    // "a", en dash, "b" with blanks between comes out with two on each side of the dash.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        { "Plain text, 123!", "Plain text, 123!" },
        { "\xC2\xA3" "5", " pounds 5" },
        { "5\xE2\x82\xAC", "5 euros " },
        { "a \xE2\x80\x93 b", "a  -  b" },
        { "a\xE2\x80\x94" "b\xE2\x88\x92" "c", "a - b - c" },
        { "caf\xC3\xA9", "cafe" },
        { "\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x98there\xE2\x80\x99", "\"Hi\" 'there'" },
        { "\xE2\x80\x9E" "x\xE2\x80\xB3 \xE2\x80\x9A" "y\xE2\x80\xB2", "\"x\" 'y'" },
        { "Wait\xE2\x80\xA6", "Wait..." },
        { "ok \xF0\x9F\x98\x80!", "ok !" },
        { "a\tb\nc\rd", "a b c d" },
        { "no\xC2\xA0" "break\xE2\x80\x89thin\xE2\x80\xAFnarrow", "no break thin narrow" },
        { "\xC3\x86on \xC3\x9F \xC3\x9E\xC3\xBE \xC3\x97\xC3\xB7 \xC3\xBF", "AEon ss Thth x/ y" },
        { "\xC5\x81\xC3\xB3\x64\xC5\xBA \xC5\x92uvre \xC5\x93", "Lodz OEuvre oe" },
        { "\xC4\x80\xC5\xBF\xC4\xB8", "Ask" },
        { "\xE4\xB8\xAD\xE6\x96\x87", "" },
        // Broken UTF-8: a stray continuation byte and a lead byte at the end are code points
        // of their own value (dropped), continuation bytes aren't checked.
        { "a\x80" "b", "ab" },
        { "end\xC3", "endA" },     // a lead byte at the end: U+00C3
        { "x\xE2\x82", "x" },      // too short for three bytes: two bytes, U+0082, dropped
        { "\xC3(", "e" },          // the second byte isn't checked: 0xC3 0x28 is U+00E8
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormaliseSpeechText(c.in), c.out) << c.in;
}

// Goes through all 64 x 256 pairs, malformed ones included, since the second byte isn't checked
// and any value there still makes a code point that must be spelt out or dropped.
TEST(NormaliseSpeechText, GivesOnlyAsciiForEveryTwoByteSequence)
{
    for (int lead = 0xC0; lead <= 0xFF; ++lead)
        for (int next = 0; next < 256; ++next) {
            // The length is given explicitly because the second byte may be 0, which would end a C
            // string early.
            const char bytes[2] = { char(lead), char(next) };
            // Read as unsigned char: where char is signed, a byte of 128 or more would be negative
            // and pass the comparison.
            for (unsigned char c : NormaliseSpeechText(std::string_view(bytes, 2)))
                ASSERT_LT(c, 128) << lead << " " << next;
        }
}

// A kept path has exactly three parts: a top folder of any name, then either bin and the program's
// exact name, or lib and a file ending in ".so" with something before it. Versioned names such as
// "libx.so.1" and anything deeper or shallower are left out.
TEST(KeepProgramFile, KeepsTheProgramAndItsLibrariesOnly)
{
    const std::string r = "sherpa-onnx-v1.13.6-linux-x64-shared/";
    struct Case {
        std::string path;
        bool kept;
    } cases[] = {
        { r + "bin/sherpa-onnx-offline-tts", true },
        { r + "lib/libsherpa-onnx-c-api.so", true },
        { r + "lib/libonnxruntime.so", true },
        { "x/bin/sherpa-onnx-offline-tts", true },
        { "x/lib/a.so", true },
        { r + "bin/sherpa-onnx-offline-tts-play", false },
        { r + "bin/sherpa-onnx-offline", false },
        { r + "bin/README.md", false },
        { r + "bin/a.so", false },
        { r + "lib/.so", false },
        { r + "lib/libx.so.1", false },
        { r + "lib/pkgconfig/x.so", false },
        { r + "lib/", false },
        { r + "include/sherpa-onnx/c-api.h", false },
        { "bin/sherpa-onnx-offline-tts", false }, // outside the release's folder
        { "/bin/sherpa-onnx-offline-tts", false },
        { "a/b/bin/sherpa-onnx-offline-tts", false },
        { "x/lib/a.dll", false },
        { "x/bin/sherpa-onnx-offline-tts.exe", false },
        { "", false },
        { "x/b", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeepProgramFile(c.path), c.kept) << c.path;
}

// The mirror takes the place of the release base and the rest of the path stays, with or without a
// slash at the mirror's end. An empty variable counts as unset.
TEST(VoiceDownloadAddress, AMirrorKeepsThePaths)
{
    const Download& runtime = RuntimeDownload();
    const std::string rest = "v1.13.6/sherpa-onnx-v1.13.6-linux-x64-shared.tar.bz2";
    struct Case {
        const char* mirror; // nullptr: unset
        std::string address;
    } cases[] = {
        { nullptr, runtime.url },
        { "", runtime.url },
        { "http://127.0.0.1:8000/m", "http://127.0.0.1:8000/m/" + rest },
        { "http://127.0.0.1:8000/m/", "http://127.0.0.1:8000/m/" + rest },
    };
    for (const auto& c : cases) {
        qm::test::ScopedEnv env("QM_VOICES_URL", c.mirror);
        EXPECT_EQ(VoiceDownloadAddress(runtime), c.address) << (c.mirror ? c.mirror : "(unset)");
    }
    // An address of another base is fetched as it stands.
    qm::test::ScopedEnv env("QM_VOICES_URL", "http://127.0.0.1:1/m/");
    // The path looks like a catalogue one, but the base differs, so the mirror set above must
    // leave it alone.
    Download other;
    other.url = "http://127.0.0.1:9/tts-models/x.tar.bz2";
    EXPECT_EQ(VoiceDownloadAddress(other), other.url);
}

// Sets exactly the permissions given, replacing those the file had. This comes after the writing
// because a file made by a stream isn't executable.
void WriteFile(const std::filesystem::path& path, const std::string& text, std::filesystem::perms perms)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    std::filesystem::permissions(path, perms);
}

TEST(OfflineFolder, SitsInTheLocalFolder)
{
    qm::test::TempHome home;
    const auto folder = OfflineFolder();
    EXPECT_EQ(folder.filename(), "offline");
    EXPECT_EQ(folder.parent_path().filename(), "voices");
    EXPECT_EQ(SpeechProgramPath(folder),
        folder / "sherpa-onnx-v1.13.6-linux-x64-shared" / "bin" / "sherpa-onnx-offline-tts");
}

// Starts with nothing installed, adds the program and then its marker, and then spoils the program
// in one way at a time while the marker stays, so each refusal has a single cause.
TEST(OfflineFolder, TheProgramIsInstalledOnlyAsARunnableFileWithItsMarker)
{
    qm::test::TempHome home;
    using std::filesystem::perms;
    const auto folder = home.Root() / "offline";
    const auto program = SpeechProgramPath(folder);
    const auto marker = SpeechProgramFolder(folder) / ".installed";
    EXPECT_FALSE(SpeechProgramInstalled(folder));

    // Any runnable file will do for this check: the script does nothing and is never started here.
    WriteFile(program, "#!/bin/sh\n", perms::owner_all);
    EXPECT_FALSE(SpeechProgramInstalled(folder)) << "no marker";
    WriteFile(marker, "", perms::owner_read | perms::owner_write);
    EXPECT_TRUE(SpeechProgramInstalled(folder));

    std::filesystem::permissions(program, perms::owner_read | perms::owner_write);
    EXPECT_FALSE(SpeechProgramInstalled(folder)) << "not runnable";

    // The file has to go first, as create_directories fails where a regular file already has that
    // name. A new folder normally has its execute bits set, so it is the kind of entry that must
    // be refused, not the permissions.
    std::filesystem::remove(program);
    std::filesystem::create_directories(program);
    EXPECT_FALSE(SpeechProgramInstalled(folder)) << "a folder is no program";

    // The marker may be any kind of entry; only the model's marker counts for the model.
    const OfflineModel& model = OfflineCatalogue()[0];
    // The program's marker is still in place at this point and must not count for the model.
    EXPECT_FALSE(ModelInstalled(folder, model));
    std::filesystem::create_directories(ModelFolder(folder, model) / "espeak-ng-data");
    EXPECT_FALSE(ModelInstalled(folder, model)) << "a folder without its marker";
    std::filesystem::create_directories(ModelFolder(folder, model) / ".installed");
    EXPECT_TRUE(ModelInstalled(folder, model));
    // One model's marker says nothing about its neighbour in the same offline folder.
    EXPECT_FALSE(ModelInstalled(folder, OfflineCatalogue()[1]));
}

}
