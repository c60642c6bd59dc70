// run-under: with-display
// End-to-end: tutorial videos made by the real program in the demonstration school, checked
// with FFmpeg's own tools: a short run of two chapters at 720p with the test voice (size,
// length, sound where the captions are, subtitles and chapters, frames pulled out at the cards
// and inside the run and kept for a person to look at), a folder of PNG frames with its WAV,
// Esc during the capture of the tour, and the Make a video window driven with the mouse. A
// video is made a frame at a time, each drawn and encoded, so what a test checks of the maker
// is made from a short run of its own; the built-in tours' content is played by
// tests/tutorial/player_run_test.cpp.

#include "app/slatewise_run.h"

#include "foundation/files.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

using qm::test::RunTool;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;

namespace {

constexpr const char* kDemoTitle = qm::test::kDemoSignedInTitle;

std::string FileText(const std::filesystem::path& path)
{
    std::string text;
    (void)qm::ReadFile(path, text);
    return text;
}

// What ffprobe prints for `entries` of the file, as "key=value" lines.
std::string Probe(const std::filesystem::path& file, const std::vector<std::string>& extra)
{
    std::vector<std::string> args = { "ffprobe", "-v", "error" };
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(file.string());
    return RunTool(args).output;
}

std::string ValueOf(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key + "=");
    if (at == std::string::npos)
        return {};
    const size_t end = text.find('\n', at);
    return text.substr(at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
}

// The sound of the file as 48 kHz mono 16-bit samples, decoded by ffmpeg.
std::vector<int16_t> DecodeSound(const std::filesystem::path& file, const std::filesystem::path& raw)
{
    const auto decoded = RunTool({ "ffmpeg", "-v", "error", "-y", "-i", file.string(), "-vn", "-f", "s16le", "-ac", "1",
        "-ar", "48000", raw.string() });
    EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
    const std::string bytes = FileText(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The loudest sample between two times.
int Peak(const std::vector<int16_t>& samples, double from, double to)
{
    int peak = 0;
    for (size_t i = size_t(std::max(0.0, from) * 48000); i < samples.size() && i < size_t(to * 48000); ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

// The start times of an SRT file's cues, in seconds.
std::vector<double> CueStarts(const std::string& srt)
{
    std::vector<double> starts;
    std::istringstream lines(srt);
    std::string line;
    while (std::getline(lines, line)) {
        int h = 0, m = 0, s = 0, ms = 0;
        if (line.find("-->") != std::string::npos && std::sscanf(line.c_str(), "%d:%d:%d,%d", &h, &m, &s, &ms) == 4)
            starts.push_back(h * 3600 + m * 60 + s + ms / 1000.0);
    }
    return starts;
}

// The frame at `seconds`, pulled out by ffmpeg into a PNG kept under the screenshots, decoded.
qm::test::Picture FrameAt(const std::filesystem::path& video, double seconds, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(QM_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    const std::filesystem::path png = folder / (name + ".png");
    const auto pulled = RunTool({ "ffmpeg", "-v", "error", "-y", "-ss", std::to_string(seconds), "-i", video.string(),
        "-frames:v", "1", "-pix_fmt", "rgb24", png.string() });
    EXPECT_EQ(pulled.exitCode, 0) << pulled.output;
    qm::test::Picture picture;
    int channels = 0;
    unsigned char* pixels = stbi_load(png.c_str(), &picture.width, &picture.height, &channels, 3);
    EXPECT_TRUE(pixels) << png;
    if (pixels) {
        picture.rgb.assign(pixels, pixels + size_t(picture.width) * picture.height * 3);
        stbi_image_free(pixels);
    }
    return picture;
}

// The mean of the red, green and blue of every 16th pixel.
double MeanBrightness(const qm::test::Picture& picture)
{
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3 * 16, ++count)
        sum += (picture.rgb[i] + picture.rgb[i + 1] + picture.rgb[i + 2]) / 3.0;
    return count ? sum / count : 0;
}

// A short run for the videos: two chapters, three captions and a pointer move.
const char* const kShortRun = R"({"title":"Two chapters","description":"The pupils and the toolbar, in three captions."})" "\n"
                              R"({"chapter":"The pupils"})" "\n"
                              R"({"caption":"On the left are the pupils of your class."})" "\n"
                              R"({"point":"toolbar/Help"})" "\n"
                              R"({"caption":"These arrows move to the next pupil."})" "\n"
                              R"({"chapter":"The toolbar"})" "\n"
                              R"({"caption":"Along the top are the Manager, Save and Print."})" "\n";

class VideoRun : public qm::test::SlatewiseProgramTest {
protected:
    std::filesystem::path Result() const { return home.DataHome() / "Slatewise" / "tutorial-result.txt"; }

    // Waits until `done` answers true while a video is being made. The video is made a frame
    // at a time, and on a heavily loaded machine the whole tour takes longer than one wait
    // limit, so the limit counts from the last frame drawn: the test ends only once the program
    // has drawn nothing for a whole limit (or has exited).
    static bool WaitWhileDrawing(SlatewiseRun& run, const std::function<bool()>& done)
    {
        for (;;) {
            const int frames = run.Frames();
            const bool moved = WaitFor([&] { return done() || run.Exited() || run.Frames() != frames; });
            if (done())
                return true;
            if (!moved || run.Exited())
                return false;
        }
    }

    // Waits for the result file; its text.
    std::string WaitForResult(SlatewiseRun& run)
    {
        EXPECT_TRUE(WaitWhileDrawing(run, [&] { return std::filesystem::exists(Result()); })) << run.StandardError();
        return FileText(Result());
    }
};

TEST_F(VideoRun, AShortRunAt720pWithTheTestVoice)
{
    WriteSettings("animations=false\n");
    const std::filesystem::path runFile = home.Root() / "two.run";
    std::ofstream(runFile) << kShortRun;
    const std::filesystem::path video = home.Root() / "out" / "t.mp4";
    auto run = Start({ "-demo" },
        { { "QM_TEST_VOICE", "1" },
            { "QM_RUN_COMMAND", "tutorial.video file=" + runFile.string() + " out=" + video.string() + " size=720p voice=test:tones" } });
    const std::string result = WaitForResult(*run);
    ASSERT_EQ(result.rfind("Video made: " + video.string() + " (", 0), 0u) << result << run->StandardError();
    EXPECT_NE(result.find(", with the voice-over and subtitles and chapters).\n"), std::string::npos) << result;

    const std::string streams = Probe(video, { "-select_streams", "v:0", "-show_entries",
        "stream=codec_name,width,height,r_frame_rate,nb_frames", "-of", "default=noprint_wrappers=1" });
    EXPECT_EQ(ValueOf(streams, "codec_name"), "h264");
    EXPECT_EQ(ValueOf(streams, "width"), "1280");
    EXPECT_EQ(ValueOf(streams, "height"), "720");
    EXPECT_EQ(ValueOf(streams, "r_frame_rate"), "30/1");
    const int frames = std::atoi(ValueOf(streams, "nb_frames").c_str());
    ASSERT_GT(frames, 105 + 120);
    const std::string format = Probe(video, { "-show_entries", "format=duration", "-of", "default=noprint_wrappers=1" });
    EXPECT_NEAR(std::atof(ValueOf(format, "duration").c_str()), frames / 30.0, 0.05) << format;
    const std::string sound = Probe(video, { "-select_streams", "a:0", "-show_entries", "stream=codec_name,sample_rate",
        "-of", "default=noprint_wrappers=1" });
    EXPECT_EQ(ValueOf(sound, "codec_name"), "aac");
    EXPECT_EQ(ValueOf(sound, "sample_rate"), "48000");
    // The message's length is the video's.
    const int seconds = frames / 30;
    char length[16];
    std::snprintf(length, sizeof length, "(%d:%02d,", seconds / 60, seconds % 60);
    EXPECT_NE(result.find(length), std::string::npos) << result;

    // Beside it: subtitles and chapters; the MP4's chapters are the run's.
    const std::string srt = FileText(home.Root() / "out" / "t.srt");
    EXPECT_NE(FileText(home.Root() / "out" / "t.vtt").find("WEBVTT"), std::string::npos);
    const std::string list = FileText(home.Root() / "out" / "t.chapters.txt");
    EXPECT_EQ(list.rfind("0:00 Introduction\n0:02 The pupils\n", 0), 0u) << list;
    EXPECT_NE(list.find(" The toolbar\n"), std::string::npos) << list;
    EXPECT_NE(FileText(home.Root() / "out" / "t.chapters.vtt").find("The pupils"), std::string::npos);
    const std::string chapters = Probe(video, { "-show_chapters", "-of", "compact" });
    for (const char* title : { "Introduction", "The pupils", "The toolbar" })
        EXPECT_NE(chapters.find(std::string("tag:title=") + title), std::string::npos) << title << "\n" << chapters;

    // The tones fall where the captions begin; before the first caption there is silence.
    const std::vector<double> cues = CueStarts(srt);
    ASSERT_EQ(cues.size(), 3u) << srt;
    const std::vector<int16_t> samples = DecodeSound(video, home.Root() / "sound.raw");
    EXPECT_NEAR(double(samples.size()) / 48000, frames / 30.0, 0.1);
    EXPECT_LT(Peak(samples, 0, cues[0] - 0.1), 300);
    for (double cue : cues) {
        EXPECT_GT(Peak(samples, cue, cue + 0.3), 3000) << cue;
    }

    // Frames as a viewer sees them: the title card, a moment of each caption, the closing card.
    const qm::test::Picture title = FrameAt(video, 1.0, "video-run-title-card");
    ASSERT_EQ(title.width, 1280);
    // The card's dark gradient at the corners; light title text in the middle band.
    EXPECT_LT(title.Distance(4, 4, { 15, 41, 40 }), 12);
    EXPECT_LT(title.Distance(4, 715, { 12, 14, 20 }), 12);
    int light = 0;
    for (int x = 300; x < 980; ++x)
        light += title.At(x, 368)[0] > 200;
    EXPECT_GT(light, 20);
    for (size_t i = 0; i < cues.size(); ++i) {
        const double moment = cues[i] + 0.5;
        const qm::test::Picture inside = FrameAt(video, moment, "video-run-" + std::to_string(i + 1));
        EXPECT_TRUE(inside.Drawn()) << moment;
        // The program's light window, not a dark card.
        EXPECT_GT(MeanBrightness(inside), 80) << moment;
    }
    const qm::test::Picture closing = FrameAt(video, frames / 30.0 - 0.5, "video-run-closing-card");
    EXPECT_LT(closing.Distance(4, 715, { 12, 14, 20 }), 12);
    EXPECT_EQ(Close(*run), 0);
}

TEST_F(VideoRun, ANameWithoutMp4GivesPngFramesAndAWav)
{
    WriteSettings("animations=false\n");
    const std::filesystem::path runFile = home.Root() / "short.run";
    std::ofstream(runFile) << "{\"title\":\"Short\"}\n{\"chapter\":\"Only\"}\n{\"caption\":\"One two three\"}\n";
    const std::filesystem::path folder = home.Root() / "out" / "short";
    auto run = Start({ "-demo" }, { { "QM_TEST_VOICE", "1" },
                                      { "QM_RUN_COMMAND", "tutorial.video file=" + runFile.string() + " out=" + folder.string()
                                              + " size=320x180 voice=test:tones" } });
    const std::string result = WaitForResult(*run);
    ASSERT_EQ(result.rfind("Video made: " + folder.string() + " (", 0), 0u) << result << run->StandardError();
    EXPECT_NE(result.find(", with its sound as a WAV and subtitles and chapters).\n"), std::string::npos) << result;
    const std::string first = Probe(folder / "frame_00001.png", { "-show_entries", "stream=width,height", "-of",
        "default=noprint_wrappers=1" });
    EXPECT_EQ(ValueOf(first, "width"), "320");
    EXPECT_EQ(ValueOf(first, "height"), "180");
    const std::filesystem::path wav = home.Root() / "out" / "short.wav";
    const std::string sound = Probe(wav, { "-show_entries", "stream=codec_name,sample_rate", "-of",
        "default=noprint_wrappers=1" });
    EXPECT_EQ(ValueOf(sound, "codec_name"), "pcm_s16le");
    EXPECT_EQ(ValueOf(sound, "sample_rate"), "48000");
    EXPECT_TRUE(std::filesystem::exists(home.Root() / "out" / "short.srt"));
    EXPECT_TRUE(std::filesystem::exists(home.Root() / "out" / "short.chapters.txt"));
    EXPECT_EQ(Close(*run), 0);
}

TEST_F(VideoRun, EscDuringTheCaptureStopsItWithAWholeFile)
{
    WriteSettings("animations=false\n");
    const std::filesystem::path video = home.Root() / "out" / "esc.mp4";
    auto run = Start({ "-demo" }, {}, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(kDemoTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    const std::string answer = run->Send("tutorial.video name=tour out=" + video.string() + " size=640x360 voice=off");
    ASSERT_EQ(answer.rfind("ok", 0), 0u) << answer;
    // Into the tour, past the title card.
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("tutorialPlaying").Text() == "true" || run->Exited(); }));
    qm::test::Screenshot(window, "video-esc-capturing");
    qm::test::Key(*run, "Escape");
    const std::string status = WaitForStatus(*run, "The video ");
    EXPECT_EQ(status, "The video stopped early (stopped with Esc); what was made is in " + video.string() + ".");
    EXPECT_EQ(run->State().Get("tutorialPlaying").Text(), "false");
    // Decoded to its last frame without an error.
    const auto decoded = RunTool({ "ffmpeg", "-v", "error", "-xerror", "-i", video.string(), "-f", "null", "-" });
    EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
    EXPECT_TRUE(decoded.output.empty()) << decoded.output;
    EXPECT_EQ(Close(*run), 0);
}


// [SECTION] The Make a video window

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

// The control whose name is `name`, or ends with "/" and `name` when `suffix`, in a list of
// controls ("name\tx,y wxh" a line).
bool FindControl(const std::string& list, const std::string& name, Box& box, bool suffix = false)
{
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos)
            continue;
        const std::string control = line.substr(0, tab);
        const bool match = suffix ? control.size() > name.size() && control.compare(control.size() - name.size(), name.size(), name) == 0
                && control[control.size() - name.size() - 1] == '/'
                                  : control == name;
        if (match)
            return std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &box.x, &box.y, &box.w, &box.h) == 4;
    }
    return false;
}

TEST_F(VideoRun, TheWindowMakesTheTutorialChosenWithTheMouse)
{
    WriteSettings("animations=false\n");
    // A run of the teacher's own, which the window lists after the built-in ones.
    const std::filesystem::path own = home.ConfigHome() / "Slatewise" / "tutorials" / "Two chapters.run";
    std::filesystem::create_directories(own.parent_path());
    std::ofstream(own) << kShortRun;
    // The Videos folder as the user's folders name it.
    std::ofstream(home.ConfigHome() / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/Films\"\n";
    const std::filesystem::path video = home.Root() / "chosen" / "window.mp4";
    std::filesystem::create_directories(video.parent_path());
    Answer({ video.string() });
    auto run = Start({ "-demo" }, { { "QM_TEST_VOICE", "1" }, { "QM_CONTROLS_EVERY", "0.5" } }, {},
        qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(kDemoTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    const std::filesystem::path controls = home.DataHome() / "Slatewise" / "controls.txt";
    const auto waitFor = [&](const std::string& name, Box& box, bool suffix = false) {
        return WaitFor([&] { return FindControl(FileText(controls), name, box, suffix) || run->Exited(); })
            && FindControl(FileText(controls), name, box, suffix);
    };
    const auto click = [&](const Box& box) { qm::test::Click(*run, window, box.x + box.w / 2, box.y + box.h / 2); };
    const auto state = [&](const char* name) { return run->State().Get(name).Text(); };

    ASSERT_EQ(run->Send("window.make_video"), "ok");
    Box field;
    ASSERT_TRUE(waitFor("Make a video/vout", field));
    EXPECT_EQ(state("makeVideoOpen"), "true");
    EXPECT_EQ(state("makeVideoSaveAs"), (home.Root() / "Films" / "A tour of the window.mp4").string());
    qm::test::Screenshot(window, "video-window-opened");

    // The teacher's run; the name to save as follows it.
    Box tutorial;
    ASSERT_TRUE(waitFor("Make a video/vrun", tutorial));
    click(tutorial);
    Box first;
    ASSERT_TRUE(waitFor("A tour of the window", first, true));
    Box ownRun;
    ASSERT_TRUE(waitFor("Two chapters", ownRun, true));
    // The list shows eight runs, the built-in ones first: the wheel over it brings the last
    // into view. A notch scrolls five lines, more than the list holds beyond its eight, so once
    // the run has moved it shows at the list's foot.
    qm::test::MoveTo(*run, window, first.x + first.w / 2, first.y + first.h / 2);
    for (int notch = 0; notch < 3; ++notch) {
        RunTool({ "xdotool", "click", "5" });
        qm::test::HoldForFrames(*run);
    }
    const int unscrolled = ownRun.y;
    ASSERT_TRUE(WaitFor([&] {
        return (FindControl(FileText(controls), "Two chapters", ownRun, true) && ownRun.y < unscrolled) || run->Exited();
    }));
    qm::test::Screenshot(window, "video-window-tutorials");
    click(ownRun);
    ASSERT_TRUE(WaitFor([&] {
        return state("makeVideoSaveAs") == (home.Root() / "Films" / "Two chapters.mp4").string() || run->Exited();
    })) << state("makeVideoSaveAs");

    // 720p.
    Box size;
    ASSERT_TRUE(waitFor("Make a video/vsize", size));
    click(size);
    Box p720;
    ASSERT_TRUE(waitFor("720p (1280 x 720)", p720, true));
    qm::test::Screenshot(window, "video-window-sizes");
    click(p720);
    // The test voice.
    Box voice;
    ASSERT_TRUE(waitFor("Make a video/vvoice", voice));
    click(voice);
    Box tones;
    ASSERT_TRUE(waitFor("Test tones", tones, true));
    qm::test::Screenshot(window, "video-window-voices");
    click(tones);
    // Save as, through the dialog's test seam.
    Box browse;
    ASSERT_TRUE(waitFor("Make a video/...", browse));
    click(browse);
    ASSERT_TRUE(WaitFor([&] { return state("makeVideoSaveAs") == video.string() || run->Exited(); }));
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 2));
    qm::test::Screenshot(window, "video-window-chosen");

    Box make;
    ASSERT_TRUE(waitFor("Make a video/Make the video", make));
    click(make);
    ASSERT_TRUE(WaitFor([&] { return state("videoMaking") == "true" || run->Exited(); }));
    EXPECT_EQ(state("makeVideoOpen"), "false");
    std::string status;
    EXPECT_TRUE(WaitWhileDrawing(*run, [&] {
        status = state("status");
        return status.rfind("Video made: ", 0) == 0;
    })) << status;
    EXPECT_EQ(status.rfind("Video made: " + video.string() + " (", 0), 0u) << status;
    EXPECT_NE(status.find(", with the voice-over and subtitles and chapters)."), std::string::npos) << status;
    const std::string streams = Probe(video, { "-show_entries", "stream=codec_name,width,height", "-of",
        "default=noprint_wrappers=1" });
    EXPECT_NE(streams.find("width=1280\nheight=720"), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_name=aac"), std::string::npos) << streams;
    EXPECT_NE(Probe(video, { "-show_chapters", "-of", "compact" }).find("tag:title=The toolbar"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(home.Root() / "chosen" / "window.srt"));
    EXPECT_EQ(Close(*run), 0);
}

TEST_F(VideoRun, EscClosesTheWindowWithoutMakingAnything)
{
    WriteSettings("animations=false\n");
    auto run = Start({ "-demo" }, { { "QM_CONTROLS_EVERY", "0.5" } }, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(kDemoTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    ASSERT_EQ(run->Send("window.make_video"), "ok");
    const std::filesystem::path controls = home.DataHome() / "Slatewise" / "controls.txt";
    Box field;
    ASSERT_TRUE(WaitFor([&] { return FindControl(FileText(controls), "Make a video/vout", field) || run->Exited(); }));
    // Focus is in the window once it is clicked.
    qm::test::Click(*run, window, field.x - 20, field.y + field.h / 2);
    qm::test::Key(*run, "Escape");
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("makeVideoOpen").Text() == "false" || run->Exited(); }));
    EXPECT_EQ(run->State().Get("videoMaking").Text(), "false");
    EXPECT_FALSE(std::filesystem::exists(home.Root() / "Videos" / "A tour of the window.mp4"));
    EXPECT_EQ(Close(*run), 0);
}

}
