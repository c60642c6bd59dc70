#pragma once
// Modal user interface drawn with Dear ImGui from inside a frame: the file chooser and the
// print dialog return only when they are closed, as the system's dialogs do, so they run
// frames of their own until then. The program's window installs the runner that draws those
// frames (a Dear ImGui context of their own over the same window); without one, nothing modal
// can be shown.

#include <functional>

namespace qm::platform {

/// Calls `frame` between the new-frame and render calls of a Dear ImGui frame of its own, once
/// for each frame, until `frame` returns false (the dialog closed) or the window goes. True
/// when it ran.
using ModalRunner = std::function<bool(const std::function<bool()>& frame)>;

/// Installs the runner (the window, at start-up; an empty one removes it). UI thread only.
void SetModalRunner(ModalRunner runner);

/// Runs `frame` modally through the installed runner; false when there is none.
[[nodiscard]] bool RunModal(const std::function<bool()>& frame);

}
