#pragma once
// The main window's title.

namespace qm {

class App;

/// Brings the window's title up to date; the host is told only when the title changes.
void UpdateWindowTitle(App& app);

}
