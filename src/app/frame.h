#pragma once
// Pieces of the frame function (frame.cpp) that tests reach on their own. qm::DrawFrame itself
// is declared in app.h.

namespace qm {

class App;

/// The overlay's last line: how the program decides to draw.
[[nodiscard]] const char* PerformanceRedrawText(bool continuousRedraw);
/// The performance overlay in the top-right corner: frame rate, frame time and their graph.
void DrawPerformanceOverlay(App& app);
/// Counts frames since files were dropped; on the third, a drop no window took becomes a hint
/// on the status bar and the list is emptied.
void TakeDroppedFilesHint(App& app);

}
