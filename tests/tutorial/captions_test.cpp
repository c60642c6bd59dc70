// Caption and chapter tracks and their text forms, with ffmpeg reading the subtitle files.

#include "tutorial/captions.h"

#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using qm::CaptionTrack;
using qm::TimedText;

TEST(CaptionTrack, ShowAndCloseKeepWhatLastedSomeTime)
{
    // One track is driven through the whole life of a caption. An entry is added only when a text
    // stops showing, by another text, an empty one or Close, so "Next" (3.0 to 4.0) is stored at
    // the empty Show.
    CaptionTrack track;
    track.Show(1.0, "Hello");
    track.Show(2.0, "Hello"); // the same text again: one entry, the first start
    track.Show(3.0, "Next");
    track.Show(4.0, "");      // nothing shows from here
    EXPECT_TRUE(track.currentText.empty());
    // Even an empty text takes the time of its Show as the current start, though it leaves no
    // entry of its own.
    EXPECT_EQ(track.currentStart, 4.0);
    track.Show(5.0, "Gone at once");
    track.Close(5.0);         // lasted no time: dropped
    track.Show(6.0, "Last");
    track.Close(7.5);
    track.Close(9.0);         // nothing showing: nothing added
    const std::vector<TimedText> expected = {
        { 1.0, 3.0, "Hello" },
        { 3.0, 4.0, "Next" },
        { 6.0, 7.5, "Last" },
    };
    EXPECT_EQ(track.entries, expected);
    // Close(9.0) added nothing but still moved the start on from 7.5.
    EXPECT_EQ(track.currentStart, 9.0);
}

TEST(CueTime, RoundsHalvesAwayAndPrintsEveryField)
{
    // The time has to become whole milliseconds before it is split into fields. 59.9996 s is
    // 59999.6 ms, so 60000, which prints as one minute; splitting first would leave 60 in the
    // seconds field. 0.0025 s is 2.5 ms and gives 3, where rounding halves to even would give 2.
    struct Case {
        double seconds;
        char separator;
        const char* text;
    } cases[] = {
        { 3661.5, ',', "01:01:01,500" },
        { 0.0025, ',', "00:00:00,003" }, // a half rounds away from zero
        { 0.0004, '.', "00:00:00.000" },
        { -2, '.', "00:00:00.000" },
        { 59.9996, ',', "00:01:00,000" }, // rounding carries into the minute
        { 360000, ',', "100:00:00,000" }, // hours take more digits when needed
        { 12.345, '.', "00:00:12.345" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::CueTime(c.seconds, c.separator), c.text) << c.seconds;
}

TEST(ChapterTime, MinutesUnderAnHourAndHoursFromThere)
{
    // Unlike CueTime, this cuts fractions off: 59.99 stays 0:59 and 3599.9 stays 59:59, so a
    // chapter is never listed later than it starts. 760 is 12 * 60 + 40.
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        { 0, "0:00" }, { 5.9, "0:05" }, { 59.99, "0:59" }, { 760, "12:40" },
        { 3599.9, "59:59" }, { 3600, "1:00:00" }, { 3723, "1:02:03" }, { -4, "0:00" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::ChapterTime(c.seconds), c.text) << c.seconds;
}

TEST(CleanCueText, DropsEmptyLinesReturnsAndArrows)
{
    // In both subtitle formats an empty line ends a cue and "-->" marks a timing line, so neither
    // may stay in a text. A run of two or more dashes before ">" shrinks to one, while "--"
    // without the ">" is kept.
    struct Case {
        const char* text;
        const char* cleaned;
    } cases[] = {
        { "First line\r\n\r\nSecond line\n", "First line\nSecond line" },
        { "\n\r\n\n", "" },
        { "\n\nStarts late", "Starts late" },
        { "a-->b", "a->b" },
        { "a--->b", "a->b" },
        { "a---->b -- c", "a->b -- c" },
        { "plain", "plain" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::CleanCueText(c.text), c.cleaned) << c.text;
}

const std::vector<TimedText> kCaptions = {
    { 0.5, 2.0, "First line\r\n\r\nSecond line\n" },
    { 2.0, 3.0, "\r\n\n" }, // only line breaks: in neither file, and no number
    { 3.0, 4.25, "Use --> to go on" },
    { 3661.5, 3662.0, "Late" },
};

// The second caption is empty once cleaned, so the third one is written as number 2.
TEST(SubtitleFiles, SrtNumbersOnlyTheCuesItWrites)
{
    EXPECT_EQ(qm::MakeSrt(kCaptions),
        "1\n00:00:00,500 --> 00:00:02,000\nFirst line\nSecond line\n\n"
        "2\n00:00:03,000 --> 00:00:04,250\nUse -> to go on\n\n"
        "3\n01:01:01,500 --> 01:01:02,000\nLate\n\n");
    EXPECT_EQ(qm::MakeSrt({}), "");
}

TEST(SubtitleFiles, WebVttHasItsHeaderAndNoNumbers)
{
    EXPECT_EQ(qm::MakeWebVtt(kCaptions),
        "WEBVTT\n\n"
        "00:00:00.500 --> 00:00:02.000\nFirst line\nSecond line\n\n"
        "00:00:03.000 --> 00:00:04.250\nUse -> to go on\n\n"
        "01:01:01.500 --> 01:01:02.000\nLate\n\n");
    // The header is written even with no cues, where an SRT file is simply empty.
    EXPECT_EQ(qm::MakeWebVtt({}), "WEBVTT\n\n");
}

TEST(ChapterList, OpeningLineOnlyWhenTheFirstChapterStartsLate)
{
    // The first chapter starts at 4 s, so the opening line fills the gap from 0:00. End times
    // aren't printed, and a line break in a title becomes a space to keep one chapter a line.
    const std::vector<TimedText> late = { { 4.0, 70.0, "Signing in" }, { 70.0, 3700.0, "Two\nlines" } };
    EXPECT_EQ(qm::MakeChapterList(late, "Introduction"), "0:00 Introduction\n0:04 Signing in\n1:10 Two lines\n");
    EXPECT_EQ(qm::MakeChapterList(late, ""), "0:04 Signing in\n1:10 Two lines\n");
    // 0.4 s prints as 0:00, so the list already opens at zero and the introduction is left out.
    const std::vector<TimedText> early = { { 0.4, 5.0, "Start" }, { 5.0, 9.0, "More" } };
    EXPECT_EQ(qm::MakeChapterList(early, "Introduction"), "0:00 Start\n0:05 More\n");
    EXPECT_EQ(qm::MakeChapterList({}, "Introduction"), "");
}

// ffmpeg's own readers take every subtitle file we write, silently, and find every cue.
TEST(SubtitleFiles, FfmpegReadsEveryCue)
{
    qm::test::TempDir dir;
    const std::vector<TimedText> chapters = { { 0, 61.0, "Opening" }, { 61.0, 3725.0, "Ünïcode — chapter" } };
    struct Case {
        const char* name;
        std::string text;
        int cues;
    } cases[] = {
        { "captions.srt", qm::MakeSrt(kCaptions), 3 },
        { "captions.vtt", qm::MakeWebVtt(kCaptions), 3 },
        { "video.chapters.vtt", qm::MakeWebVtt(chapters), 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        // Binary mode keeps the line ends as made. The unnamed stream closes at the end of this
        // statement, so the file is complete before ffmpeg opens it.
        std::ofstream(path, std::ios::binary) << c.text;
        // Read and written out again as SRT by ffmpeg's own subtitle coders.
        auto decoded = qm::test::RunTool(
            { "ffmpeg", "-nostdin", "-v", "error", "-i", path.string(), "-f", "srt", "-" }, {}, { {}, true });
        EXPECT_EQ(decoded.exitCode, 0) << decoded.errors;
        EXPECT_EQ(decoded.errors, "");
        size_t arrows = 0;
        // An SRT cue has one " --> ", in its timing line, and the cleaned texts hold none, so
        // counting them counts cues.
        for (size_t at = decoded.output.find(" --> "); at != std::string::npos; at = decoded.output.find(" --> ", at + 1))
            ++arrows;
        EXPECT_EQ(arrows, size_t(c.cues)) << decoded.output;
        auto counted = qm::test::RunTool({ "ffprobe", "-v", "error", "-count_packets", "-show_entries",
                                             "stream=nb_read_packets", "-of", "csv=p=0", path.string() },
            {}, { {}, true });
        EXPECT_EQ(counted.exitCode, 0) << counted.errors;
        EXPECT_EQ(counted.errors, "");
        EXPECT_EQ(counted.output, std::to_string(c.cues) + "\n");
    }
}

}
