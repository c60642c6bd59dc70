#pragma once
// The state of making a tutorial video (App::MakeVideo and the frame steps in video_maker.cpp),
// as the rest of the program honours it: while a video is being made the tutorial bar isn't
// drawn, the caption box only when the captions go into the picture, the pointer and click
// rings only when the video shows them, and the caption clips go into the video's sound
// instead of the loudspeaker. UI thread only.

#include "foundation/wave.h"
#include "tutorial/captions.h"
#include "voice/video_writer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm {

/// The settings of one video, shared by the tutorial.video command and the Make a video window.
struct VideoOptions {
    uint32_t width = 1920;          // even
    uint32_t height = 1080;         // even
    int framesPerSecond = 30;       // limited to 10..120 when the video starts
    std::string captions = "both";  // "both", "burn" (in the picture only), "file" (subtitle files only), "none"
    bool pointer = true;            // the tutorial's cursor and click rings are drawn in the picture
    bool cards = true;              // title and closing cards
    std::filesystem::path output;   // ending in .mp4 (any case): an MP4 file; else a folder of PNG frames
    std::string voice;              // empty: the voice chosen in the Voice menu; "off": none; else a voice id
};

/// A caption's voice clip placed on the video's sound track at `time` seconds of video time.
struct PlacedSound {
    double time = 0;
    audio::Wave sound;
};

/// Opens the writer of a video; platform::OpenVideoWriter unless a test or benchmark puts its
/// own in its place.
using VideoWriterOpener = std::function<std::unique_ptr<platform::VideoWriter>(
    const std::filesystem::path& path, int width, int height, int framesPerSecond, bool withSound, std::string& error)>;

struct VideoState {
    bool making = false;             // a video is being made
    uint32_t width = 1920;
    uint32_t height = 1080;
    int framesPerSecond = 30;
    std::string captions = "both";   // "both", "burn" (in the picture), "file" or "none"
    bool pointer = true;             // the pointer and click rings are drawn in the picture
    bool cards = true;
    std::filesystem::path output;    // where the video goes (the frames folder after falling back)
    std::string voice;

    std::string runText;             // the run being filmed
    std::string title = "Tutorial";  // the run's title, "Tutorial" when it has none
    std::string description;
    std::string frameError;          // set by the first frame that couldn't be written
    std::string startError;          // the writer couldn't be opened once the voice was ready
    std::unique_ptr<platform::VideoWriter> writer;
    bool withSound = false;          // the voice is on: the writer is asked for sound
    bool writerTried = false;        // a writer was opened (or tried) for this video
    int phase = -1;                  // -1 preparing the voice, 0 title card, 1 tutorial, 2 closing card
    std::vector<PlacedSound> placedSounds;
    int framesInPhase = 0;
    int titleFrames = 0;
    int closingFrames = 0;
    bool tutorialStarted = false;
    bool tutorialFinished = false;   // the player reached the end of the run by itself
    CaptionTrack captionsTrack;
    CaptionTrack chaptersTrack;
    std::string stoppedEarly;        // why the video stopped before the end of its tutorial
    std::string mp4Failure;          // why the MP4 couldn't be made, when the video fell back to PNG frames
    std::filesystem::path mp4Path;   // the MP4 first asked for in that case

    bool fromFile = false;           // the run came from a file: its commands are limited
    bool laidOut = false;            // a frame has been laid out at the video's size, so the
                                     // frames drawn from now on are the video's
    VideoWriterOpener opener;        // empty: platform::OpenVideoWriter; kept across videos

    /// Seconds of video time of the frame being drawn: frames written over frames a second.
    [[nodiscard]] double Time() const
    {
        return writer && framesPerSecond > 0 ? double(writer->FrameCount()) / framesPerSecond : 0.0;
    }
};

/// The Make a video window's choices, kept while the program runs (never saved).
struct MakeVideoChoices {
    bool open = false;
    int placing = -1;        // frames still to centre it in; -1 until it next opens
    float width = 0;         // the width it asked for when it opened
    int tutorial = 0;        // index into the tutorial list
    int size = 1;            // index into the size table: 1080p
    int framesPerSecond = 0; // index into the frame-rate table: 30
    int captions = 0;        // index into the captions table: both
    int voice = 0;           // 0 as the Voice menu, 1 no voice, 2 and up the listed voices
    bool pointer = true;
    bool cards = true;
    std::string saveAs;      // UTF-8 path
};

}
