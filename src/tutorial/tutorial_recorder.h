#pragma once
// The tutorial recorder: what a teacher does in the demonstration school, turned into a
// tutorial run that the player plays back (clicks and drags on named controls, typing, key
// presses), with the captions, chapters and highlights added from the recorder's bar. The
// recorder itself is a group of qm::App functions (tutorial_recorder.cpp); this header holds
// its state and the small rules it is made of. UI thread only.

#include "tutorial/tutorial_run.h"

#include <imgui.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

/// The UI library's name of the recorder's bar.
inline constexpr const char* kRecorderWindowName = "Recording a tutorial###tutorialrec";
/// What a recording types in place of the characters typed into a password field.
inline constexpr const char* kRecordedPasswordText = "********";

/// Everything the recorder knows of the recording under way. Replaced by a fresh one at every
/// start. Times are seconds of the UI library's clock; positions are screen pixels.
struct RecorderState {
    bool recording = false;
    TutorialRun run;                   // the run being recorded; the bar edits its title
    double lastEventAt = 0;            // when the last event was added (or the recording began)
    std::string typed;                 // typing not yet written as an event (UTF-8)
    std::string lastTarget;            // control last clicked, or where the last drag began
    std::string captionDraft;          // the bar's caption field
    std::array<std::string, 3> pressTarget; // per mouse button (left, right, middle): the
                                            // control under the mouse when it went down
    std::array<ImVec2, 3> pressAt {};  // where the mouse was then
    std::array<bool, 3> pressDouble {}; // that press was a double click

    // Of this program's own, beside the recording's state:
    bool typedSecret = false;          // `typed` ends in the password placeholder
    long long clearFrom = -1;          // this frame's characters, typed in the clear, begin
                                       //   here in `typed`; -1 none
    long long clearEvent = -1;         // or went into this type event when it was written out
    long long clearEventFrom = 0;      //   this frame, beginning at this byte of its text
    bool saveFailed = false;           // the last stop was asked to save and couldn't
};

/// The pause given to an event that the next one followed `gap` seconds later: 0 up to 1.2 s,
/// else gap - 0.6 s rounded to a tenth (halves away from zero), at most 4 s.
[[nodiscard]] double RecordedPause(double gap);

/// The base name of a recording's file: the title, or "Recording YYYY-MM-DD HHMM" of `local`
/// when the title is empty, with each of \ / : * ? " < > | made "-". A name too long for a
/// file is cut at a character's start.
[[nodiscard]] std::string RecordingBaseName(std::string_view title, const std::tm& local);

/// The file for a recording named `base` in `folder`: base.run, else "base (2).run",
/// "base (3).run" ... while a file or folder of that name is there (a name whose state can't
/// be told is used).
[[nodiscard]] std::filesystem::path FreeRecordingPath(const std::filesystem::path& folder, const std::string& base);

/// "Ctrl+", "Shift+" and "Alt+", in this order, for the modifiers held.
[[nodiscard]] std::string RecordedKeyPrefix(bool ctrl, bool shift, bool alt);

/// Removes the last UTF-8 character of `text` (its lead byte and the continuation bytes after
/// it); nothing when `text` is empty.
void EraseLastCharacter(std::string& text);

}
