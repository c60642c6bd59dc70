#pragma once
// What every administrator record window is made of: its frame (first place and size, least
// size, the foot's two button groups), the message line above the foot, and the width a
// checkbox takes in a row of buttons. UI thread, inside a frame.
//
//     AdminWindowFrame frame(scale);
//     if (frame.Begin("School details###adm_school", form.window, 760, 600, 0)) {
//         ImGui::BeginChild("##body", ImVec2(0, -frame.footer)); ... ImGui::EndChild();
//         DrawAdminStatus(message, busy);
//         ... the left group ...
//         frame.bar.AlignRight();
//         ... "Save", "Close", each frame.unit wide ...
//         ImGui::End();
//     }

#include "writing/window_helpers.h"

namespace qm {

/// The frame of one record window, made afresh every frame.
struct AdminWindowFrame {
    float scale = 1.0f;  // the interface scale
    float footer = 0.0f; // the height kept for the foot; set by Begin
    float unit = 100.0f; // the width of one foot button
    ButtonBar bar;

    explicit AdminWindowFrame(float interfaceScale);

    /// The width of `n` unit-wide buttons and, with `label`, one checkbox of that label, with
    /// the item spacing between them; never below 0.
    [[nodiscard]] float RowWidth(int n, const char* label = nullptr) const;

    /// Begins the window `title` (with its "###" id): centred in the main viewport's work area
    /// when it appears, first sized `width` by `height` (times the scale, within 95% by 92% of
    /// the work area), no smaller than the foot's wider group or 600 by 380 (times the scale),
    /// no collapse button. The foot's left group is `leftWidth` wide, its right group two units.
    /// The window's X closes the record window: `window` becomes kAdminNone. False when the
    /// window is closed, collapsed or hidden, which has already been ended; else the caller
    /// ends it.
    bool Begin(const char* title, int& window, float width, float height, float leftWidth);
};

/// The message line of a record window, a row of buttons high: the message in the normal
/// colour when it is a note of success or progress, any other message in red, "Saving..."
/// greyed while busy with no message; then a separator.
void DrawAdminStatus(const std::string& message, bool busy);

/// Whether DrawAdminStatus shows `message` in the normal colour.
[[nodiscard]] bool IsAdminNote(const std::string& message);

/// The label of one form row, then the cursor at `column` with the next control filling the
/// rest of the line.
void AdminFieldLabel(const char* text, float column);

/// Begins the delete confirmation popup `title` of a record window, opening it when `wanted`
/// and it isn't open yet: modal, centred on the main viewport as it appears, sized to its
/// content. True while it is open; the caller then ends it with ImGui::EndPopup.
bool BeginAdminDeletePopup(const char* title, bool wanted);

/// The width a checkbox with `label` takes (its box, the inner spacing and the text rounded up
/// to a whole pixel); without a label, the same less the text.
[[nodiscard]] float CheckboxWidth(const char* label);

}
