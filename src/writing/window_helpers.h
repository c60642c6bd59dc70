#pragma once
// Building blocks that many of the program's windows share: for now a one-line text field
// bound to a std::string that grows as the teacher types, so a value is never cut to a
// fixed buffer's size.

#include <imgui.h>

#include <string>

namespace qm {

/// A one-line text field editing `text` in place; its length is not limited. `flags` are the
/// caller's input flags (the resize callback is added). True when the text was changed, or,
/// with ImGuiInputTextFlags_EnterReturnsTrue, when Enter was pressed (Dear ImGui's result).
bool InputString(const char* label, std::string& text, ImGuiInputTextFlags flags = 0);

/// The resize callback of InputString: on the resize event it makes the string (the user
/// data) as long as the new text and hands its storage back as the buffer.
int InputStringResize(ImGuiInputTextCallbackData* data);

}
