#pragma once
// What clicks on the report page do: the state the page's popups keep between frames, the
// tooltips of its markers, buttons and boxes, and the texts the clicks are built from. The
// acting itself is App's (writing/page_clicks.cpp); what is here is pure logic and can be
// checked on its own.

#include "commands/command.h"
#include "page/grades.h"
#include "platform/sound.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm {

class App;
namespace page {
struct Document;
}

/// The words of a grid text box asked for by a click on it, for the "Grid text" popup.
struct GridTextRequest {
    bool open = false;       // the popup opens next frame
    int pupil = -1;          // every number from 0
    int section = -1;
    int row = -1;
    int column = -1;
    std::string text;        // the words, edited in place while the popup is open
};

/// What the page's clicks keep between frames.
struct PageClickState {
    int gradeChoiceSection = -1; // the grade whose choice popup is open; -1 at the start
    int gradeChoiceGrade = -1;
    GridTextRequest gridText;
    std::string tipKey;          // what the mouse has rested on, and for how long
    float tipSeconds = 0.0f;
    bool toneMade = false;       // the click sound, made the first time it is wanted
    audio::Wave tone;
};

/// The status marker's tooltip: "Finished - 12 words.\nClick to mark not finished.".
[[nodiscard]] std::string StatusMarkerTip(int state, int words);
/// The assessment marker's tooltip: "At expectations.\nClick to change.".
[[nodiscard]] std::string AssessmentMarkerTip(int assessment);
/// The level after `assessment` in the cycle none, below, at, above, none.
[[nodiscard]] const char* NextAssessmentLevel(int assessment);
/// The settings of `section.size` for a click on section `section`'s (from 0) smaller or
/// larger button with the keys held: Ctrl+Shift the normal size, else a change of 10, 50
/// with Shift or 1 with Ctrl.
[[nodiscard]] cmd::SettingMap SizeButtonSettings(int section, bool larger, bool shift, bool ctrl);
[[nodiscard]] std::string SizeButtonTip(bool larger);
/// The AI button's tooltip: what a click would do, and whether an assessment guides it.
[[nodiscard]] std::string AiButtonTip(bool highlighted, bool blank, bool assessed);
/// A grade box's tooltip: with choices, how to step and choose; without, how to type it.
[[nodiscard]] std::string GradeBoxTip(const std::string& name, const std::string& shown,
    const std::vector<std::string>& choices);
/// The `section.grade` value that chooses choice `index` of `choices`: its words when no
/// other choice reads the same and they aren't blank, else its number from 1 when no choice
/// reads as that number, else the words.
[[nodiscard]] std::string GradeChoiceValue(const std::vector<std::string>& choices, int index);
/// A grid box's tooltip by its content; empty for a heading or fixed text.
[[nodiscard]] std::string GridBoxTip(std::string_view cellContent);
/// A grid section as text for the clipboard: each box's shown value with '|' as a blank, a
/// tab between boxes and CR LF after every row.
[[nodiscard]] std::string GridCopyText(std::string_view gridText);

/// Whether a click is to be heard: the setting is on and no tutorial is being shown.
[[nodiscard]] bool ClickSoundWanted(const App& app);

/// The page view's seventh step: what the mouse is over in this frame's hover results
/// (App::reportView.hover) is acted on: tooltips, clicks and the grade choice popup.
/// `document` is the frame's layout of the current pupil's report; `childHovered` whether
/// the pages' area is under the mouse.
void ActOnReportHover(App& app, const page::Document& document, bool childHovered);

}
