#pragma once
// Building blocks that many of the program's windows share: the foot of a window with a left
// and a right group of buttons that wraps onto two lines when the window is too narrow, a
// one-line text field bound to a std::string that grows as the teacher types (so a value is
// never cut to a fixed buffer's size), and taking a file dropped on a window. All run on the
// UI thread inside the drawing of a window.

#include <imgui.h>

#include <string>

namespace qm {

class App;

/// The width of `count` buttons that are `totalWidth` wide together, with the item spacing
/// between them (none for one button or none).
[[nodiscard]] float ButtonsWidth(float totalWidth, int count);

/// The foot of one window: a left group of buttons, then a right group flush with the right
/// edge, on one line when both fit and else the right group on a line of its own. Made fresh
/// every frame:
///
///     ButtonBar bar { leftWidth, rightWidth };
///     bar.MinWindowSize(minWidth, minHeight);      // before Begin
///     ImGui::Begin(...);
///     float foot = bar.Height(1);                  // rows of other controls in the foot
///     ImGui::BeginChild("##body", ImVec2(0, -foot));  ... ImGui::EndChild();
///     ... the message line, then the left group's buttons ...
///     bar.AlignRight();
///     ... the right group's buttons ...
struct ButtonBar {
    float left = 0.0f;    // width of the left group, spacing between its buttons included
    float right = 0.0f;   // width of the right group likewise
    bool wrapped = false; // the right group goes on its own line; set by Height

    /// Before the window begins: its smallest size holds the wider group beside the window's
    /// padding and a scroll bar; no largest size.
    void MinWindowSize(float minWidth, float minHeight) const;
    /// Inside the window before its scrolling content: decides `wrapped` from the width
    /// available and returns the height to keep free at the bottom for the buttons and
    /// `rows` rows of other controls.
    float Height(int rows);
    /// After the left group's last button: places the cursor for the right group (on the same
    /// line unless wrapped) and returns the cursor's new x in window coordinates.
    float AlignRight() const;
};

/// A one-line text field editing `text` in place; its length is not limited. `flags` are the
/// caller's input flags (the resize callback is added). True when the text was changed, or,
/// with ImGuiInputTextFlags_EnterReturnsTrue, when Enter was pressed (Dear ImGui's result).
bool InputString(const char* label, std::string& text, ImGuiInputTextFlags flags = 0);

/// The resize callback of InputString and of any other field bound to a std::string (the user
/// data): on the resize event it makes the string as long as the new text (new bytes zero)
/// and hands its storage back as the buffer. Always 0.
int InputStringResize(ImGuiInputTextCallbackData* data);

/// Takes a file dropped on the program's window when the drop point lies inside the current
/// window: `path` gets the first dropped path and the whole list is emptied (other files of
/// the same drop are discarded). False, and the list left for another window, when nothing was
/// dropped, there is no current window or the point lies outside it.
bool TakeDroppedFile(App& app, std::string& path);

}
