#pragma once
// The sinks that receive a video being made: its frames as the host draws them, then its
// whole sound track once, and finally the close. OpenVideoWriter chooses an MP4 file (H.264
// and AAC, see mp4_writer.h) or a folder of numbered PNG pictures by the name asked for.
// UI thread only.

#include "foundation/wave.h"

#include <filesystem>
#include <memory>
#include <string>

namespace qm::platform {

/// A video being written. Called in this order: any number of WriteFrame, at most one
/// WriteSound, one Finish, then the writer is destroyed; FrameCount at any time.
class VideoWriter {
public:
    virtual ~VideoWriter() = default;
    /// One frame of width x height pixels, four bytes each in the order blue, green, red, alpha
    /// (alpha ignored), rows from top to bottom, each `rowPitch` bytes after the one before.
    /// False when it couldn't be written; it then doesn't count.
    virtual bool WriteFrame(const unsigned char* pixels, int rowPitch) = 0;
    /// The whole sound track; false when the writer takes no sound or it couldn't be written.
    virtual bool WriteSound(const audio::Wave& sound) = 0;
    /// Closes the video; false with the reason in `error` (or no reason when already closed).
    virtual bool Finish(std::string& error) = 0;
    /// The frames written so far: the video's clock.
    virtual int FrameCount() = 0;
};

/// A writer for `path`: an MP4 file when its extension is ".mp4" in any case, else a folder of
/// pictures frame_00001.png onwards (made with its parents; frames a second and sound unused).
/// Width and height are even. Empty with the reason in `error` when it can't be opened.
[[nodiscard]] std::unique_ptr<VideoWriter> OpenVideoWriter(const std::filesystem::path& path, int width, int height,
    int framesPerSecond, bool withSound, std::string& error);

}
