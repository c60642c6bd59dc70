#pragma once
// What the status bar shows (App::DrawStatusBar draws it), as pieces tests reach on their own.

#include <string>

namespace qm {

class App;
struct ClassData;

/// The words of the current pupil's report: the current section's and all of them (grids
/// left out). Both 0 when the current pupil is out of range.
struct WordCounts {
    int current = 0;
    int total = 0;
};
[[nodiscard]] WordCounts CountPupilWords(const App& app);

/// The sections of the open class that are finished, and all of them.
struct ClassProgress {
    int finished = 0;
    int all = 0;
};
[[nodiscard]] ClassProgress CountFinished(const ClassData& data);

/// The save state: "All saved", "Saving...", "Not saved (demonstration)" and the like.
[[nodiscard]] std::string SaveStateText(const App& app);
/// The status message is shown: set, and less than 4 seconds old at `now` (steady seconds).
[[nodiscard]] bool StatusMessageShown(const App& app, double now);
/// The bar's line of text at `now`: the message, the macro being recorded, or the save state.
[[nodiscard]] std::string StatusLineText(const App& app, double now);

/// The connection state at the bar's right edge.
struct ConnectionState {
    std::string text;
    std::string tooltip;
    bool clickToConnect = false; // a click starts going online
};
[[nodiscard]] ConnectionState ConnectionStateOf(const App& app);

}
