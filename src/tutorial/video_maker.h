#pragma once
// Making a tutorial video: the program plays a run in the demonstration school while every
// frame it draws is rendered off-screen at the video's size and handed to a video writer. The
// video's clock is virtual: each frame moves it on by exactly one frame's time. Around the run
// go a title card and a closing card; the captions and chapters it shows become timed tracks
// (subtitle and chapter files, and the MP4's chapter box), and the caption voice's clips are
// placed on a sound track at the moments their captions appeared.
//
// The steps are qm::App functions (video_maker.cpp), all on the UI thread:
//
//   App::MakeVideo            checks, resets the state, starts the voice work and, once the
//                             voice is ready, the writer and the capture
//   App::StepVideoCapture     once a frame before the player's step: the phases
//                             (voice -> title card -> tutorial -> closing card), display size
//                             and frame time, and the window title once a video second
//   App::DrawVideoCard        once a frame after every window: the tracks and the cards
//   App::FinishVideoCapture   the sound, the writer's close, the files beside the video, the
//                             message
//
// This header holds the pure pieces, for those steps and their tests.

#include "foundation/wave.h"
#include "tutorial/video_state.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The program's web address, shown on the closing card.
inline constexpr const char* kVideoWebAddress = "slatewise.app";

/// The size a video's size text names: 720p, 1080p, 1440p, 4k, 2160p, square, vertical (any
/// case, white space ignored), or WIDTHxHEIGHT with each 160 to 4096, rounded down to even.
/// False with the outputs unchanged for anything else.
[[nodiscard]] bool ParseVideoSize(std::string_view text, uint32_t& width, uint32_t& height);

/// Rounds to the nearest whole number, halves away from zero.
[[nodiscard]] long long RoundHalfAway(double value);

/// Frames of the title card (3.5 s) and the closing card (4 s) at `framesPerSecond`; both 0
/// without cards.
struct CardFrames {
    int title = 0;
    int closing = 0;
    int fade = 0; // the title card's fade-out and the closing card's fade-in, 0.6 s
};
[[nodiscard]] CardFrames VideoCardFrames(int framesPerSecond, bool cards);

/// The video's sound track at 48 kHz, `seconds` long: every placed sound converted to 48 kHz
/// and added at its time, each sample limited to -32768..32767, cut at the end of the video.
/// Empty when no sound was placed.
[[nodiscard]] audio::Wave MixVideoSound(const std::vector<PlacedSound>& placed, double seconds);

/// The path with the last extension of its file name replaced by `extension` (".srt"): a
/// folder "Tour frames" gives "Tour frames.srt".
[[nodiscard]] std::filesystem::path ReplaceVideoExtension(const std::filesystem::path& path, std::string_view extension);

/// The path names an MP4 file: its extension is ".mp4" in any case.
[[nodiscard]] bool IsMp4Path(const std::filesystem::path& path);

/// Pixels with red, green, blue and alpha (rows `rowPitch` bytes apart) into `out` as blue,
/// green, red and alpha, rows `width` x 4 bytes apart, in the same row order.
void RgbaToBgra(const unsigned char* pixels, int rowPitch, int width, int height, std::vector<unsigned char>& out);

/// A video's file name from a run's title: each of \ / : * ? " < > | made "-", then ".mp4";
/// "Tutorial.mp4" for an empty title.
[[nodiscard]] std::string VideoFileNameOf(std::string_view title);

}
