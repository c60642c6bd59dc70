#pragma once
// The state of the section open for editing on the report page: which section, the caret and
// selection, and the typing not yet committed as an undo step.

#include <cstddef>
#include <string>

namespace qm {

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
    bool dragging = false;         // the mouse button went down in the section and is held
};

}
