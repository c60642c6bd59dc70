#pragma once
// The runner of modal dialogs drawn with Dear ImGui (platform/modal_ui.h) for the program's
// window: the print dialog and the file chooser return only when they close, so they draw
// frames of their own, in a Dear ImGui context of their own, while the program's frame that
// opened them waits.

namespace qm {

class GlfwHost;

/// Installs the runner for `host`'s window; `host` must outlive every dialog. A dialog opened
/// when the window has gone shows nothing.
void InstallModalFrames(GlfwHost& host);

}
