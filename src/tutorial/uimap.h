#pragma once
// The map of on-screen controls: while it records, windows enter their controls under a name
// ("Window/label") with the rectangle they take on the screen, so that tutorials, the AI
// presenter and tests can find a control by name. Each frame's entries replace the last
// frame's when the frame is committed. UI thread only.
//
// FIXME: this is the part of the map that the sign-in screen uses; the tutorial player adds
// looking up by point and listing the map as text.

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::uimap {

/// One named control and where it was drawn, in screen pixels.
struct Control {
    std::string name;
    ImVec2 min;
    ImVec2 max;
};

/// Starts or stops recording; stopping empties the map.
void SetRecording(bool on);
[[nodiscard]] bool IsRecording();

/// While recording, enters `name` with the rectangle from `min` to `max` for this frame.
void AddArea(std::string_view name, ImVec2 min, ImVec2 max);
/// While recording, enters the last item drawn under "<top window's name>/<label>".
void AddLastItem(std::string_view label);

/// Ends the frame's entries: they become the map that Find reads, and the next frame's
/// entries start afresh.
void Commit();

/// The control of `name` in the committed map, or nothing.
[[nodiscard]] std::optional<Control> Find(std::string_view name);
/// Every control of the committed map, in the order they were drawn.
[[nodiscard]] const std::vector<Control>& Controls();

}
