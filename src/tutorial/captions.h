#pragma once
// The timed tracks a tutorial video keeps beside its pictures (the captions it showed and the
// chapters it passed through) and their text forms: SRT and WebVTT subtitles, the plain chapter
// list and the WebVTT chapter file. Pure logic on strings: no files, no ImGui, no qm::App.

#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// One finished entry of a track, in seconds of video time (frame number over frames a second).
struct TimedText {
    double start = 0; // seconds from the video's first frame
    double end = 0;   // seconds; always after start
    std::string text; // UTF-8, never empty

    bool operator==(const TimedText&) const = default;
};

/// The timed texts of one kind. Entries are appended in the order they close, so they are in
/// time order and never overlap.
struct CaptionTrack {
    std::vector<TimedText> entries;
    std::string currentText;   // the text showing now; empty when nothing shows
    double currentStart = 0;   // when the current text began, or when the last one closed

    /// From `time` on `text` shows; the same text again changes nothing.
    void Show(double time, std::string_view text);
    /// The text showing ends at `time`; a text that lasted no time is dropped.
    void Close(double time);
};

/// HH:MM:SS,mmm (SRT, `separator` ',') or HH:MM:SS.mmm (WebVTT, '.'); negative times are 0.
[[nodiscard]] std::string CueTime(double seconds, char separator);
/// The text as it may stand in a cue: no carriage returns, no empty or leading lines, no
/// trailing line feeds, and no "-->" (which would end the cue's timing line).
[[nodiscard]] std::string CleanCueText(std::string_view text);
/// m:ss under an hour, h:mm:ss from an hour on; negative times are 0.
[[nodiscard]] std::string ChapterTime(double seconds);
/// SRT text: numbered cues, entries whose cleaned text is empty left out and not numbered.
[[nodiscard]] std::string MakeSrt(const std::vector<TimedText>& entries);
/// WebVTT text, for the captions and for the chapter file alike.
[[nodiscard]] std::string MakeWebVtt(const std::vector<TimedText>& entries);
/// One line per chapter ("0:00 Introduction"), with a line for the opening stretch named
/// `openingName` when the first chapter begins a second or more into the video.
[[nodiscard]] std::string MakeChapterList(const std::vector<TimedText>& entries, std::string_view openingName);

}
