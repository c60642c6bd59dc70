// The commands that make tutorial videos: window.make_video opens the Make a video window,
// tutorial.video makes one from its settings (the window, scripts and the tutorial window all
// go through it). UI thread only.

#include "app/app.h"
#include "commands/param_builders.h"
#include "platform/folders.h"
#include "tutorial/tutorial_run.h"
#include "tutorial/video_maker.h"

#include <cstdlib>
#include <filesystem>

namespace qm {

// The handler only sets the flag that opens the window; no video starts here. It captures this
// App, so the command must not run once the App is gone.
void App::AddMakeVideoWindowCommand()
{
    cmd::Command window;
    window.name = "window.make_video";
    window.title = "Make a video of a tutorial...";
    window.help = "Opens Make a video (in the demonstration school).";
    window.available = cmd::AlwaysAvailable;
    window.opensWindow = true;
    window.handler = [this](const cmd::Args&) -> cmd::Result {
        // The command stays available while signed in and refuses here instead, so the user reads
        // the reason. MakeVideo makes the same check for tutorial.video.
        if (signedInToSchool)
            return { false, "Videos are made in the demonstration school." };
        makeVideo.open = true;
        return { true, "" };
    };
    registry.Add(std::move(window));
}

void App::AddVideoCommand()
{
    cmd::Command video;
    video.name = "tutorial.video";
    video.title = "Make a video of a tutorial";
    video.help = "Plays a tutorial run at a video's size, a frame at a time, and saves it as an MP4 (or a folder of PNG "
                 "frames), with subtitles and chapters beside it. In the demonstration school only; Esc stops.";
    video.available = cmd::AlwaysAvailable;
    video.params = {
        cmd::Param("name", "A built-in tutorial's name: " + BuiltinTutorialNames() + "."),
        cmd::Param("file", "A .run file instead."),
        cmd::Param("out", "The .mp4 to make (a name without .mp4: a folder of PNG frames). Empty: the Videos folder."),
        cmd::Param("size", "720p, 1080p (the default), 1440p, 4k, square, vertical, or WIDTHxHEIGHT."),
        cmd::Param("fps", "Frames a second: 30 (the default) or 60."),
        cmd::Param("captions", "both (in the picture and as .srt / .vtt; the default), burn, file or none."),
        cmd::Param("pointer", "Show the cursor and click rings (true, the default, or false)."),
        cmd::Param("cards", "The title and closing cards (true, the default, or false)."),
        cmd::Param("voice", "Who speaks the captions: off, a voice's id (tutorial.voices), or empty for Help > Tutorials > "
                            "Voice."),
    };
    video.opensWindow = true;
    // It writes files wherever "out" says.
    video.usesFiles = true;
    video.handler = [this](const cmd::Args& args) { return MakeVideoCommand(args); };
    registry.Add(std::move(video));
}

// Turns the command's text arguments into VideoOptions and hands them to MakeVideo. Each bad value
// returns its own message before anything is started, and a size, rate or caption choice that
// isn't given keeps the default of VideoOptions.
cmd::Result App::MakeVideoCommand(const cmd::Args& args)
{
    std::string text;
    std::string error;
    bool fromFile = false;
    if (!LoadTutorialText(args, text, error, &fromFile))
        return { false, error };

    VideoOptions options;
    if (args.Given("size")) {
        const std::string size = args.Get("size");
        if (!ParseVideoSize(size, options.width, options.height))
            return { false, "The size \"" + size + "\" isn't one this program knows (1080p, 720p, 4k, square, 1280x720...)." };
    }
    if (args.Given("fps")) {
        // Text that isn't a number reads as 0 and falls to the range check. The range is the one
        // MakeVideo clamps to, so an accepted rate is used unchanged.
        const long fps = std::atol(args.Get("fps").c_str());
        if (fps < 10 || fps > 120)
            return { false, "Frames a second should be between 10 and 120 (30 or 60 are usual)." };
        options.framesPerSecond = (int)fps;
    }
    if (args.Given("captions")) {
        const std::string captions = args.Get("captions");
        if (captions != "both" && captions != "burn" && captions != "file" && captions != "none")
            return { false, "Captions are both, burn, file or none." };
        options.captions = captions;
    }
    // Only the exact text "false" turns the pointer or the cards off.
    options.pointer = args.Get("pointer") != "false";
    options.cards = args.Get("cards") != "false";
    options.voice = args.Get("voice");

    if (const std::string out = args.Get("out"); !out.empty()) {
        // The argument is UTF-8, so a name with accents or other scripts keeps its letters on
        // Windows too.
        options.output = std::filesystem::u8path(out);
    } else {
        // This parse is only for the title in the file name. If it fails, the title is empty and
        // the name becomes Tutorial.mp4; the error is dropped because MakeVideo parses the same
        // text again and reports it.
        TutorialRun run;
        std::string ignored;
        const std::string title = ParseTutorialRun(text, run, ignored) ? run.title : std::string();
        options.output = platform::KnownFolder(platform::KnownFolderId::Videos) / std::filesystem::u8path(VideoFileNameOf(title));
    }

    if (!MakeVideo(text, options, error, fromFile))
        return { false, error };
    // Success means the video has started, not that it is done. The path comes from the video's
    // state, not from the options, because OpenVideoWriter may have turned the MP4 into a folder
    // of frames.
    return { true, "Making " + video.output.string() + "." };
}

}
