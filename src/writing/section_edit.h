#pragma once
// The state of the section open for editing on the report page: which section, the caret and
// selection, and the typing not yet committed as an undo step.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qm {

class App;
namespace page {
class Metrics;
struct Box;
}

/// Where a section box's text starts, as the page view hands it to the section editor: the x
/// where lines begin, the first line's top and the line height (page units), and the box's
/// region font.
struct EditorBoxStart {
    float textLeft = 0;
    float firstLineY = 0;
    float lineHeight = 0;
    int font = -1;
    float fontScale = 0;
};

/// The start of a laid-out box's text.
[[nodiscard]] EditorBoxStart EditorBoxStartOf(const page::Box& box);

struct SectionEditState {
    bool editing = false;          // a section of the current pupil is open for editing
    int editedSection = -1;        // its index in the current pupil's layout
    size_t caret = 0;              // byte offset into the section's text
    size_t anchor = 0;             // the other end of the selection
    float preferredX = -1.0f;      // page x kept for Up and Down; -1 for none
    double lastEditTime = 0.0;     // steady-clock seconds of the last change or caret placement
    bool typingPending = false;    // changes made that are not yet an undo step
    std::string textBeforeTyping;  // what the "Typing" step returns to
    int typingPupil = -1;          // where the pending typing happened
    int typingSection = -1;
    std::int32_t typingPupilId = 0; // that pupil's school id and that section's subject, by
    std::int32_t typingSubject = 0; //   which the commit finds it again after the class is rebuilt
    bool dragging = false;         // the mouse button went down in the section and is held
    int keysFrame = -1;            // the frame whose keys the editor has read

    std::string lastCopiedMarkup;  // the source text of the last copy or cut
    std::string lastCopiedText;    // that text as it read for the pupil, as put on the clipboard

    page::Metrics* measure = nullptr; // what the editor measures text with; null: the page fonts
};

/// The selected bytes of the section being edited; empty when nothing is selected.
[[nodiscard]] std::string SelectedSectionText(const App& app);

}
