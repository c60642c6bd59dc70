#pragma once
// The MP4 video writer: H.264 (libx264, High profile, BT.709, limited range) fed NV12 made by
// ToNv12, and AAC sound (FFmpeg's own encoder, 48 kHz mono, 128 kbit/s), in the mov muxer's MP4
// with the movie box at the end, where the chapter box can be added afterwards. FFmpeg's
// libraries are loaded when the first video is made. Made by OpenVideoWriter; the header is
// here for its tests and benchmarks.

#include "voice/video_writer.h"

#include <cstdint>
#include <vector>

namespace qm::platform {

class Mp4Writer final : public VideoWriter {
public:
    Mp4Writer() = default;
    ~Mp4Writer() override;
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    /// Sets the writer up for `path` (any file there is replaced); false with the step that
    /// failed and FFmpeg's error number in `error`, such as "the video file couldn't be made (-13)".
    [[nodiscard]] bool Open(const std::filesystem::path& path, int width, int height, int framesPerSecond, bool withSound,
        std::string& error);

    bool WriteFrame(const unsigned char* pixels, int rowPitch) override;
    bool WriteSound(const audio::Wave& sound) override;
    bool Finish(std::string& error) override;
    int FrameCount() override { return framesWritten; }

    /// Top-down BGRA pixels to NV12 in BT.709 studio range, in integer arithmetic: the luma
    /// plane (width x height, stride width), then the interleaved U, V plane (width x height / 2,
    /// stride width). Width and height are even.
    static void ToNv12(const unsigned char* pixels, int rowPitch, int width, int height, unsigned char* luma,
        int lumaStride, unsigned char* chroma, int chromaStride);
    /// The average bit rate asked of the encoder: width x height x frames a second x 0.12,
    /// kept between 4 and 60 Mbit/s.
    static int64_t BitRate(int width, int height, int framesPerSecond);

    struct State;

private:
    static bool Fail(std::string& error, const char* text, int code);
    bool OpenSteps(const std::filesystem::path& path, int width, int height, int framesPerSecond, bool withSound,
        std::string& error);

    State* state = nullptr;    // FFmpeg's objects, null until opened and again after Finish
    bool soundReady = false;   // the sound stream is set up
    int width = 0;
    int height = 0;
    int framesPerSecond = 30;
    int framesWritten = 0;
};

}
