// Making tutorial videos (video_maker.h): the start, the frame steps, the cards and the finish.

#include "tutorial/video_maker.h"

#include "app/app.h"
#include "app/host.h"
#include "app/window_title.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "tutorial/captions.h"
#include "tutorial/mp4_chapters.h"
#include "tutorial/tutorial_bar.h"
#include "tutorial/tutorial_run.h"
#include "writing/icons.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace qm {

namespace {

// Samples a second of the mixed track; MixVideoSound resamples clips of another rate to it.
constexpr int kSoundRate = 48000;

// False for empty text, and a sign or a decimal point fails too, so ParseVideoSize passes plain
// digits to atol.
bool IsAllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A colour of the cards, R, G, B with alpha `a` (0..1) of 255.
ImU32 CardColour(int r, int g, int b, float a)
{
    return IM_COL32(r, g, b, (int)std::clamp(a * 255.0f, 0.0f, 255.0f));
}

// Replaces the colour's own alpha instead of multiplying it: a = 0.5 gives 127 whatever alpha the
// colour had. Clamping first keeps the value from spilling into the colour's other bits.
ImU32 WithAlpha(ImU32 colour, float a)
{
    const int alpha = (int)std::clamp(a * 255.0f, 0.0f, 255.0f);
    return (colour & ~IM_COL32_A_MASK) | ((ImU32)alpha << IM_COL32_A_SHIFT);
}

// The rows `text` wraps into at `wrap` pixels in `font` at `size`, spaces and line breaks at
// the start of a row skipped.
std::vector<std::string_view> WrapRows(ImFont* font, float size, std::string_view text, float wrap)
{
    // The rows are views into `text`, not copies, so the text must outlive them and stay
    // unchanged.
    std::vector<std::string_view> rows;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        while (at < end && (*at == ' ' || *at == '\n' || *at == '\r'))
            ++at;
        if (at >= end)
            break;
        // Dear ImGui takes the wrap position at a scale of the font's own size, hence the
        // division: a 20 pixel font drawn at 40 is scale 2.
        const char* stop = font->CalcWordWrapPositionA(size / font->FontSize, at, end, wrap);
        // A row takes at least one byte, so the loop moves on even when `wrap` is narrower than a
        // single character.
        if (stop == at)
            stop = at + 1;
        const char* rowEnd = stop;
        // A line break inside the fitted stretch ends the row early. The next pass starts on the
        // break and skips it.
        if (const char* newline = (const char*)std::memchr(at, '\n', size_t(stop - at)))
            rowEnd = stop = newline;
        rows.emplace_back(at, size_t(rowEnd - at));
        at = stop;
    }
    return rows;
}

// Where FinishVideoCapture leaves its closing message when the tutorial hooks ask for a result
// file.
std::filesystem::path ResultFile()
{
    return platform::LocalFolder() / "tutorial-result.txt";
}

}

// [SECTION] Pure pieces

bool ParseVideoSize(std::string_view text, uint32_t& width, uint32_t& height)
{
    // Spaces are dropped and letters lowered first, so "1920 X 1080" is read as "1920x1080". On
    // failure `width` and `height` are left untouched.
    std::string clean;
    for (char c : text) {
        if (!std::isspace((unsigned char)c))
            clean += (char)std::tolower((unsigned char)c);
    }
    static const struct {
        const char* name;
        uint32_t width;
        uint32_t height;
    } kNames[] = {
        { "720p", 1280, 720 }, { "1080p", 1920, 1080 }, { "1440p", 2560, 1440 }, { "4k", 3840, 2160 },
        { "2160p", 3840, 2160 }, { "square", 1080, 1080 }, { "vertical", 1080, 1920 },
    };
    for (const auto& named : kNames) {
        if (clean == named.name) {
            width = named.width;
            height = named.height;
            return true;
        }
    }
    // Exactly one "x" with something on both sides is accepted: "x720", "1280x" and "1x2x3" all
    // fail here.
    const size_t x = clean.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == clean.size() || clean.find('x', x + 1) != std::string::npos)
        return false;
    const std::string_view w = std::string_view(clean).substr(0, x);
    const std::string_view h = std::string_view(clean).substr(x + 1);
    // Long runs of digits are out of range however they would be read.
    if (!IsAllDigits(w) || !IsAllDigits(h) || w.size() > 5 || h.size() > 5)
        return false;
    const long wide = std::atol(std::string(w).c_str());
    const long high = std::atol(std::string(h).c_str());
    if (wide < 160 || wide > 4096 || high < 160 || high > 4096)
        return false;
    // Odd sizes go down to the even number below, so 1281x721 becomes 1280x720. The lower limit of
    // 160 is even, so rounding can't take a size below it.
    width = uint32_t(wide & ~1L);
    height = uint32_t(high & ~1L);
    return true;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
long long RoundHalfAway(double value)
{
    return (long long)std::llround(value);
}

// Lengths in frames of the title card, the closing card and the fade. At 30 frames a second they
// are 105, 120 and 18; at 25 the title's 87.5 rounds to 88. The fade is filled in even without
// cards, while both card lengths then keep their defaults.
CardFrames VideoCardFrames(int framesPerSecond, bool cards)
{
    CardFrames frames;
    frames.fade = (int)RoundHalfAway(framesPerSecond * 0.6);
    if (cards) {
        frames.title = (int)RoundHalfAway(framesPerSecond * 3.5);
        frames.closing = (int)RoundHalfAway(framesPerSecond * 4.0);
    }
    return frames;
}

// Lays the clips over one another on a single track as long as the video. No clips give an empty
// wave, which FinishVideoCapture takes to mean there is no sound; a list of clips without samples
// still gives a silent track.
audio::Wave MixVideoSound(const std::vector<PlacedSound>& placed, double seconds)
{
    audio::Wave track;
    if (placed.empty())
        return track;
    track.rate = kSoundRate;
    // The sums are kept in 32 bits so that adding two loud 16-bit samples can't overflow before
    // the clamp.
    std::vector<int32_t> sum(size_t(std::max(0LL, RoundHalfAway(seconds * kSoundRate))), 0);
    for (const PlacedSound& one : placed) {
        if (one.sound.samples.empty() || one.sound.rate <= 0)
            continue;
        const audio::Wave clip = one.sound.rate == kSoundRate ? one.sound : audio::Resample(one.sound, kSoundRate);
        // A clip's start in samples: 1.5 seconds is sample 72000. Negative times start at 0.
        const size_t first = size_t(std::max(0LL, RoundHalfAway(std::max(0.0, one.time) * kSoundRate)));
        // A clip may run past the video's end; the track grows to hold it and is cut back below.
        if (first + clip.samples.size() > sum.size())
            sum.resize(first + clip.samples.size(), 0);
        for (size_t i = 0; i < clip.samples.size(); ++i)
            sum[first + i] = std::clamp(sum[first + i] + int32_t(clip.samples[i]), -32768, 32767);
    }
    // At most one sample beyond the video's length is kept: 2.5 seconds allow 120001. This stops a
    // late clip from making the sound outlast the picture.
    const size_t most = seconds > 0 ? size_t(std::floor(kSoundRate * seconds)) + 1 : 1;
    if (sum.size() > most)
        sum.resize(most);
    track.samples.assign(sum.begin(), sum.end());
    return track;
}

// Names the files beside the video: "Lesson.mp4" with ".chapters.txt" gives "Lesson.chapters.txt".
// The extension is appended as text, so it may hold more than one dot.
std::filesystem::path ReplaceVideoExtension(const std::filesystem::path& path, std::string_view extension)
{
    std::filesystem::path out = path;
    out.replace_extension();
    out += std::string(extension);
    return out;
}

// Letter case is ignored, so "Lesson.MP4" counts. The answer decides whether OpenVideoWriter may
// fall back to PNG frames and whether chapters are added to the file itself.
bool IsMp4Path(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    for (char& c : extension)
        c = (char)std::tolower((unsigned char)c);
    return extension == ".mp4";
}

// Swaps red and blue and packs the rows tightly. `rowPitch` is the source's bytes from row to row
// and may exceed width * 4: a row 100 pixels wide may lie 512 bytes apart in the source, but takes
// 400 in `out`.
void RgbaToBgra(const unsigned char* pixels, int rowPitch, int width, int height, std::vector<unsigned char>& out)
{
    const size_t rowBytes = size_t(width) * 4;
    out.resize(rowBytes * size_t(height));
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = pixels + size_t(y) * size_t(rowPitch);
        unsigned char* to = out.data() + size_t(y) * rowBytes;
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = from[3];
        }
    }
}

// Characters Windows forbids in file names become dashes: "Why/how?" gives "Why-how-.mp4".
std::string VideoFileNameOf(std::string_view title)
{
    std::string name = title.empty() ? std::string("Tutorial") : std::string(title);
    for (char& c : name) {
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            c = '-';
    }
    return name + ".mp4";
}

// [SECTION] Starting

bool App::OpenVideoWriter(std::string& error)
{
    // Tries up to three writers in turn: the output with sound, the same MP4 without sound, then a
    // folder of PNG frames. writerTried is set before any attempt, because FinishVideoCapture uses
    // it to tell a video that was stopped while waiting for its voice from one that got as far as
    // opening a file.
    VideoState& v = video;
    v.writerTried = true;
    auto open = [&](const std::filesystem::path& path, bool sound, std::string& reason) {
        // An opener stored in the video's state takes the place of the platform's.
        if (v.opener)
            return v.opener(path, (int)v.width, (int)v.height, v.framesPerSecond, sound, reason);
        return platform::OpenVideoWriter(path, (int)v.width, (int)v.height, v.framesPerSecond, sound, reason);
    };
    std::string reason;
    v.writer = open(v.output, v.withSound, reason);
    // An MP4 that can't take the sound is still an MP4: the sound goes beside it as a WAV, and
    // the names of everything beside it stay those of the video asked for.
    if (!v.writer && v.withSound && IsMp4Path(v.output)) {
        reason.clear();
        v.writer = open(v.output, false, reason);
    }
    // No MP4 at all: a folder of PNG frames in its place.
    if (!v.writer && IsMp4Path(v.output)) {
        v.mp4Failure = reason;
        v.mp4Path = v.output;
        std::error_code ignored;
        // A failed attempt may leave a file under the MP4's name, so it is removed. The path stays
        // in mp4Path, and FinishVideoCapture looks there again for an empty file.
        if (std::filesystem::is_regular_file(v.output, ignored))
            std::filesystem::remove(v.output, ignored);
        // "Lesson.mp4" becomes the folder "Lesson frames" beside it. From here `output` names the
        // folder, so the later files and messages follow it.
        v.output = v.output.parent_path() / (v.output.stem().string() + " frames");
        reason.clear();
        v.writer = open(v.output, v.withSound, reason);
    }
    if (!v.writer) {
        error = "The video couldn't be started: " + reason + ".";
        return false;
    }
    return true;
}

// Checks the request, resets the video's state and, if the voice is ready, opens the writer and
// starts the capture. Otherwise it succeeds in phase -1 and StepVideoCapture does those two steps
// later. The frames themselves are made afterwards, one for each call of StepVideoCapture.
bool App::MakeVideo(const std::string& runText, const VideoOptions& options, std::string& error, bool fromFile)
{
    if (video.making) {
        error = "A video is being made already.";
        return false;
    }
    if (signedInToSchool) {
        error = "Videos are made in the demonstration school, so they never change reports on the school's server. "
                "Sign out (Help > Sign out), choose Demonstration mode, then make it.";
        return false;
    }
    TutorialRun run;
    if (!ParseTutorialRun(runText, run, error))
        return false;
    if (options.output.empty()) {
        error = "Where should the video go?";
        return false;
    }
    // Comes after every check of the request, so a refused one leaves a playing tutorial alone.
    EndTutorial("");

    // The opener is carried across the reset, which clears everything else from the video before.
    VideoWriterOpener opener = std::move(video.opener);
    video = VideoState();
    video.opener = std::move(opener);
    video.width = options.width;
    video.height = options.height;
    video.framesPerSecond = std::clamp(options.framesPerSecond, 10, 120);
    video.captions = options.captions;
    video.pointer = options.pointer;
    video.cards = options.cards;
    video.output = options.output;
    video.voice = options.voice;
    video.fromFile = fromFile;
    video.runText = runText;
    video.title = run.title.empty() ? std::string("Tutorial") : run.title;
    video.description = run.description;
    if (video.output.has_parent_path())
        (void)platform::EnsureFolder(video.output.parent_path());

    // Must come before `withSound` is read: whether the voice is on decides whether the writer is
    // opened with sound.
    StartVoiceWork(run, options.voice);
    video.withSound = captionVoice.on;

    // The writer is opened when the capture begins: a video stopped while its voice is still
    // being prepared leaves no file behind.
    const bool ready = VoiceReady();
    if (ready && !OpenVideoWriter(error)) {
        StopVoice();
        return false;
    }
    // Phases run in order: -1 waits for the voice, 0 is the title card, 1 the tutorial and 2 the
    // closing card.
    video.phase = ready ? 0 : -1;
    if (ready && !BeginVideoCapture()) {
        // The writer is let go before its file is deleted, since Windows won't normally remove a
        // file that is still open.
        video.writer.reset();
        StopVoice();
        DeleteUnfinishedVideo();
        error = "The graphics card couldn't make a picture that size.";
        return false;
    }
    const CardFrames frames = VideoCardFrames(video.framesPerSecond, video.cards);
    video.titleFrames = frames.title;
    video.closingFrames = frames.closing;
    // Set only once nothing more can fail, so a failed start doesn't block the next request.
    video.making = true;
    ShowStatus("");
    return true;
}

void App::DeleteUnfinishedVideo()
{
    // A writer destroyed before its close leaves an MP4 without its movie box, which nothing
    // plays: it goes.
    std::error_code ignored;
    if (IsMp4Path(video.output) && std::filesystem::is_regular_file(video.output, ignored))
        std::filesystem::remove(video.output, ignored);
}

// Has the host hand each picture, at the video's size, to WriteVideoFrame. Fails without a host.
// The callback holds this App, so the host must not call it after the App is gone.
bool App::BeginVideoCapture()
{
    if (!host)
        return false;
    return host->ShowFramePictureBlueFirst((int)video.width, (int)video.height,
        [this](const uint8_t* pixels, int rowPitch) { WriteVideoFrame(pixels, rowPitch); });
}

// Hands one picture to the writer. A failed frame doesn't stop the video: later frames are still
// tried, and the first failure is kept for FinishVideoCapture's message.
void App::WriteVideoFrame(const uint8_t* pixels, int rowPitch)
{
    // Only frames laid out at the video's size belong to it: the frame in which the video was
    // asked for was laid out for the window.
    if (!video.making || !video.writer || !video.laidOut)
        return;
    // The host hands the picture over as the writer takes it: blue first, top row first.
    if (!video.writer->WriteFrame(pixels, rowPitch) && video.frameError.empty())
        video.frameError = "a frame couldn't be written";
}

// [SECTION] Each frame

void App::StepVideoCapture()
{
    if (!video.making)
        return;
    VideoState& v = video;
    // While the voice is being prepared, each call only updates the progress in the status. Once
    // it is ready, the writer is opened and the capture begun in the order MakeVideo uses, and the
    // same call goes on to the first frame.
    if (v.phase == -1) {
        if (!VoiceReady()) {
            if (captionVoice.work) {
                unsigned made = 0;
                unsigned wanted = 0;
                {
                    // The counts are copied under the lock and the text is built after it is
                    // released, so the voice's work is held up only briefly.
                    std::lock_guard<std::mutex> hold(captionVoice.work->lock);
                    made = captionVoice.work->made;
                    wanted = captionVoice.work->wanted;
                }
                std::string text = "Preparing the voice for the video: " + std::to_string(made) + " of "
                    + std::to_string(wanted) + " captions (Esc stops).";
                // The status is set only when a count has changed, not on every frame.
                if (text != status)
                    ShowStatus(std::move(text));
            }
            return;
        }
        std::string error;
        if (!OpenVideoWriter(error)) {
            // Kept apart from `stoppedEarly` because FinishVideoCapture shows a start error before
            // any other outcome.
            v.startError = error;
            EndTutorial("");
            FinishVideoCapture();
            return;
        }
        if (!BeginVideoCapture()) {
            v.stoppedEarly = "the graphics card couldn't make a picture that size";
            EndTutorial("");
            FinishVideoCapture();
            return;
        }
        ShowStatus("");
        v.phase = 0;
    }

    ImGuiIO& io = ImGui::GetIO();
    // Dear ImGui reads these when its frame begins, so this must run before NewFrame. Each frame
    // counts as exactly 1/30 second at 30 frames a second, however long it takes to draw, so a
    // slow computer makes the same video.
    io.DisplaySize = ImVec2((float)v.width, (float)v.height);
    io.DisplayFramebufferScale = ImVec2(1, 1);
    io.DeltaTime = 1.0f / (float)v.framesPerSecond;
    // From here on WriteVideoFrame accepts pictures.
    v.laidOut = true;

    const int fade = VideoCardFrames(v.framesPerSecond, v.cards).fade;
    // The tutorial starts while the title card is fading, so the card fades into a live picture.
    // At 30 frames a second that is once 105 - 18 = 87 frames have passed. Without cards the title
    // length is 0, the maximum gives 0, and it starts at once.
    if (v.phase == 0 && !v.tutorialStarted && v.framesInPhase >= std::max(0, v.titleFrames - fade)) {
        std::string error;
        if (!StartTutorial(v.runText, error, v.fromFile)) {
            v.stoppedEarly = error;
            EndTutorial("");
            FinishVideoCapture();
            return;
        }
        // The tutorial advances by the same step as DeltaTime above, so its timing follows the
        // frames and not the clock.
        tutorial.fixedStep = 1.0 / v.framesPerSecond;
        v.tutorialStarted = true;
    }
    // Without cards this holds in the very call that started the tutorial, so no title frame is
    // made.
    if (v.phase == 0 && v.framesInPhase >= v.titleFrames) {
        v.phase = 1;
        v.framesInPhase = 0;
    }
    // The tutorial has ended, by itself or by being stopped. If it didn't reach its end, its
    // closing message becomes the reason given to the user, and the next test finishes the video
    // without a closing card.
    if (v.phase == 1 && !tutorial.playing) {
        v.tutorialFinished = tutorial.reachedTheEnd;
        if (!v.tutorialFinished)
            v.stoppedEarly = tutorial.closingMessage;
        v.phase = 2;
        v.framesInPhase = 0;
    }
    if (v.phase == 2 && (v.framesInPhase >= v.closingFrames || !v.tutorialFinished)) {
        FinishVideoCapture();
        return;
    }
    // Counted after the phase changes, so the first frame of a phase is drawn with the count at 1.
    // A closing card of 120 frames is drawn with 1 to 120, and the next call finishes.
    ++v.framesInPhase;

    // The window's title changes once per second of video: at 30 frames a second, when 0, 30,
    // 60... frames are written. The rate is at least 10 from MakeVideo's clamp, so the remainder
    // is never taken by zero.
    const int written = v.writer ? v.writer->FrameCount() : 0;
    if (host && written % v.framesPerSecond == 0)
        host->SetTitle("Making a video of \"" + v.title + "\": " + ChapterTime(v.Time()) + " so far (Esc stops)");
}

// Records what the captions and chapters show at this moment, then draws the title or closing card
// if one is due. The recording comes first because it is needed in frames without a card too.
void App::DrawVideoCard()
{
    VideoState& v = video;
    if (!v.making || !v.writer || v.phase < 0)
        return;
    const double t = v.Time();
    v.captionsTrack.Show(t, tutorial.playing ? tutorial.caption : std::string());
    // With cards, the time before the tutorial starts belongs to an "Introduction" chapter. After
    // the tutorial ends no new chapter is shown, so the last one runs until FinishVideoCapture
    // closes the track.
    if (!v.tutorialStarted) {
        if (v.cards)
            v.chaptersTrack.Show(t, "Introduction");
    } else if (tutorial.playing) {
        const std::string& chapter = tutorial.chapterTitle;
        v.chaptersTrack.Show(t, !chapter.empty() ? chapter : v.cards ? std::string("Introduction") : std::string());
    }
    if (!v.cards || (v.phase != 0 && v.phase != 2))
        return;

    const float fadeFrames = (float)v.framesPerSecond * 0.6f;
    // The title card is solid and then fades out; the closing card fades in and stays. With 105
    // title frames and a fade of 18, frame 96 has alpha 9 / 18 = 0.5.
    const float a = v.phase == 0 ? std::clamp((float)(v.titleFrames - v.framesInPhase) / fadeFrames, 0.0f, 1.0f)
                                 : std::clamp((float)v.framesInPhase / fadeFrames, 0.0f, 1.0f);
    if (a <= 0)
        return;

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The foreground list is drawn over every window, so the card covers the tutorial already
    // running beneath it.
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const ImVec2 min = viewport->Pos;
    const ImVec2 max(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y);
    const ImU32 accent = IM_COL32(0, 128, 96, 255);
    const ImU32 white = IM_COL32(255, 255, 255, 255);
    const ImU32 top = MixColour(IM_COL32(18, 22, 30, 255), accent, 0.18f);
    const ImU32 bottom = IM_COL32(12, 14, 20, 255);
    // Dear ImGui takes the corners clockwise from the upper left, so two tops followed by two
    // bottoms give a gradient from top to bottom.
    draw->AddRectFilledMultiColor(min, max, WithAlpha(top, a), WithAlpha(top, a), WithAlpha(bottom, a),
        WithAlpha(bottom, a));

    const float width = viewport->Size.x;
    const float height = viewport->Size.y;
    // Sizes are designed for a height of 1080. At 1080x1920 the scale is 1.78 * 0.8 = 1.42, and
    // the wrap below is held to 80% of the width, 864 pixels; at 1920x1080 it is 1400.
    const float s = height / 1080.0f * (height > width ? 0.8f : 1.0f);
    const float wrap = std::min(1400.0f * s, 0.8f * width);
    const float g = 28.0f * s;
    const float logo = 180.0f * s;
    const ImU32 accentLight = MixColour(accent, white, 0.45f);

    ImFont* current = ImGui::GetFont();
    ImFont* heading = uiFonts.bold ? uiFonts.bold : current;
    ImFont* text = uiFonts.regular ? uiFonts.regular : current;
    struct Line {
        ImFont* font;
        float size;
        std::string text;
        ImU32 colour;
    };
    std::vector<Line> lines;
    if (v.phase == 0) {
        lines.push_back({ heading, 84 * s, v.title, white });
        if (!v.description.empty())
            lines.push_back({ text, 40 * s, v.description, IM_COL32(210, 216, 228, 255) });
        lines.push_back({ text, 32 * s, "Slatewise", accentLight });
    } else {
        lines.push_back({ heading, 84 * s, "Slatewise", white });
        lines.push_back({ text, 44 * s, kVideoWebAddress, accentLight });
        lines.push_back({ text, 32 * s, "Thanks for watching.", IM_COL32(190, 196, 208, 255) });
    }

    const bool hasLogo = HasIcon("slatewise");
    float block = hasLogo ? logo + g : 0.0f;
    // These rows point into the strings of `lines`, so `lines` must not grow or change once
    // wrapping has begun.
    std::vector<std::vector<std::string_view>> wrapped;
    for (const Line& line : lines) {
        wrapped.push_back(WrapRows(line.font, line.size, line.text, wrap));
        block += (float)wrapped.back().size() * line.size * 1.2f + g;
    }
    // The block is centred by its total height, which is why all the text is wrapped before any of
    // it is drawn. A block taller than the picture starts above its top edge.
    float y = min.y + (height - block) * 0.5f;
    const float centre = min.x + width * 0.5f;
    if (hasLogo) {
        // The logo's room was counted in `block`, so `y` moves past it even when the icon has no
        // texture to draw.
        if (const Icon* icon = FindIcon("slatewise"); icon && icon->texture)
            draw->AddImage(icon->texture, ImVec2(centre - logo * 0.5f, y), ImVec2(centre + logo * 0.5f, y + logo),
                ImVec2(0, 0), ImVec2(1, 1), CardColour(255, 255, 255, a));
        y += logo + g;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        for (std::string_view row : wrapped[i]) {
            // Each row is measured by itself, without wrapping again, so that it can be centred.
            const ImVec2 size = line.font->CalcTextSizeA(line.size, FLT_MAX, 0.0f, row.data(), row.data() + row.size());
            draw->AddText(line.font, line.size, ImVec2(centre - size.x * 0.5f, y), WithAlpha(line.colour, a),
                row.data(), row.data() + row.size());
            y += line.size * 1.2f;
        }
        // The heading gets a short accent bar below it, 120 by 6 pixels at a height of 1080, and
        // extra room for it.
        if (i == 0) {
            const float barTop = y + 0.3f * g;
            draw->AddRectFilled(ImVec2(centre - 60 * s, barTop), ImVec2(centre + 60 * s, barTop + 6 * s),
                WithAlpha(accent, a), 3 * s);
            y += g;
        }
        y += 0.6f * g;
    }
}

// [SECTION] Finishing

void App::FinishVideoCapture()
{
    // Ends the capture, whether complete or stopped: closes the tracks, writes the sound, finishes
    // the writer, saves the files beside the video and reports the outcome. It does nothing when
    // no video is being made, so a second call is harmless.
    VideoState& v = video;
    if (!v.making)
        return;
    // Cleared first, so WriteVideoFrame drops any picture that still arrives.
    v.making = false;
    if (host)
        host->DropFramePicture();

    // Read once, while the writer still exists, and used for the tracks, the sound and the
    // reported duration, so that they agree.
    const double seconds = v.Time();
    v.captionsTrack.Close(seconds);
    v.chaptersTrack.Close(seconds);
    const audio::Wave track = MixVideoSound(v.placedSounds, seconds);
    StopVoice();

    const int framesWritten = v.writer ? v.writer->FrameCount() : 0;
    const bool hadWriter = v.writer != nullptr;
    // The sound goes in after the last frame and before the writer is finished. False also means
    // there was no sound or no writer, so the track is tested again before a WAV is made.
    const bool soundInVideo = v.writer && !track.samples.empty() && v.writer->WriteSound(track);
    std::string finishError;
    const bool finished = v.writer && v.writer->Finish(finishError);
    v.writer.reset();
    // An MP4 of no frames can't be closed and nothing plays it: it goes. One with frames stays
    // as it was written.
    if (hadWriter && !finished && framesWritten == 0)
        DeleteUnfinishedVideo();

    // StepVideoCapture set the host's title directly, so the remembered title is emptied before
    // the usual one is put back.
    windowTitle.clear();
    UpdateWindowTitle(*this);

    // Builds the end of the message piece by piece: the first piece begins with ", with" and later
    // ones with "and", as in ", with the voice-over and subtitles and chapters".
    std::string suffix;
    if (finished && !track.samples.empty()) {
        if (soundInVideo) {
            suffix = ", with the voice-over";
        } else {
            (void)WriteFileAtomic(ReplaceVideoExtension(v.output, ".wav"), audio::WriteWav(track));
            suffix = ", with its sound as a WAV";
        }
    }
    if (finished) {
        // "burn" and "none" write no subtitle files. The chapter files below don't depend on this
        // choice.
        if ((v.captions == "both" || v.captions == "file") && !v.captionsTrack.entries.empty()) {
            (void)WriteFileAtomic(ReplaceVideoExtension(v.output, ".srt"), MakeSrt(v.captionsTrack.entries));
            (void)WriteFileAtomic(ReplaceVideoExtension(v.output, ".vtt"), MakeWebVtt(v.captionsTrack.entries));
            suffix += suffix.empty() ? ", with subtitles" : " and subtitles";
        }
        if (!v.chaptersTrack.entries.empty()) {
            const std::vector<TimedText>& chapters = v.chaptersTrack.entries;
            (void)WriteFileAtomic(ReplaceVideoExtension(v.output, ".chapters.txt"),
                MakeChapterList(chapters, v.cards ? std::string("Introduction") : v.title));
            (void)WriteFileAtomic(ReplaceVideoExtension(v.output, ".chapters.vtt"), MakeWebVtt(chapters));
            // Only the movie box at the file's end is rewritten; a box that can't be added
            // leaves the file as the writer made it.
            if (IsMp4Path(v.output)) {
                std::string ignored;
                (void)AddMp4ChaptersToFile(v.output, chapters, ignored);
            }
            suffix += suffix.empty() ? ", with chapters" : " and chapters";
        }
    }
    // Clears away an empty MP4 left by an encoder that failed to start. A file with anything in it
    // is kept.
    if (!v.mp4Failure.empty()) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(v.mp4Path, ignored) && std::filesystem::file_size(v.mp4Path, ignored) == 0)
            std::filesystem::remove(v.mp4Path, ignored);
    }

    const std::string path = v.output.string();
    const std::string duration = ChapterTime(seconds);
    std::string message;
    // The order matters, as several of these can hold at once: a video that stopped early and also
    // fell back to PNG frames is reported as stopped early.
    if (!v.startError.empty()) {
        message = v.startError;
    } else if (!v.writerTried) {
        // Stopped while the voice was still being prepared: nothing was opened or made.
        message = "The video stopped early (" + (v.stoppedEarly.empty() ? std::string("stopped") : v.stoppedEarly)
            + ") before its first frame; nothing was made.";
    } else if (finished && !v.stoppedEarly.empty()) {
        message = "The video stopped early (" + v.stoppedEarly + "); what was made is in " + path + ".";
    } else if (finished && !v.mp4Failure.empty()) {
        message = "This computer's video encoder isn't available (" + v.mp4Failure + "), so the frames are PNG pictures in "
            + path + " (" + duration + suffix + ").";
    } else if (finished) {
        message = "Video made: " + path + " (" + duration + suffix + ").";
    } else {
        message = "The video couldn't be finished: " + (!finishError.empty() ? finishError : v.frameError) + ".";
    }
    // Lost frames override every message chosen above for a finished video, including one that
    // stopped early.
    if (finished && !v.frameError.empty())
        message = "Some frames couldn't be written; the video in " + path + " may be incomplete.";
    ShowStatus(message);
    if (tutorialHooks.resultFile)
        (void)WriteFileAtomic(ResultFile(), message + "\n");
}

}
