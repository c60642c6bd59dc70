#pragma once
// The map of on-screen controls: for the frame drawn last, the name ("Window/label") and the
// screen rectangle of every control and of every named area. Tutorials find the controls
// they point at by name, follow-along and the recorder tell which control was clicked, and
// the AI presenter and the automation aids read the list as text.
//
// Dear ImGui keeps no lasting widgets, so the map is built afresh every frame from what Dear
// ImGui adds: uimap_hooks.cpp wraps its item-add step (every widget's id and rectangle) and
// its label hashing (the label each widget hashes into its id) at link time, and hands both
// here. Windows' own entries come from Dear ImGui's window list. Nothing is recorded while
// the map is off. UI thread only.

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiContext;
struct ImGuiWindow;
struct ImRect;

namespace qm::uimap {

/// One named control of the published list and where it was drawn, in screen pixels.
struct Control {
    std::string name;        // "Window/label", "#2", "#3"... on repeats within a frame
    ImVec2 min;
    ImVec2 max;
    uint32_t id = 0;         // Dear ImGui's id; 0 for a named area
    bool menuOrList = false; // in a popup menu or a combo's list
};

/// An item seen while the current frame is drawn.
struct PendingItem {
    uint32_t id = 0;
    ImVec2 min;
    ImVec2 max;
    std::string window;
    std::string label;
    bool menuOrList = false;
};

/// Starts or stops recording. Stopping empties the pending and the published lists.
void SetRecording(bool on);
[[nodiscard]] bool IsRecording();

/// The name the next item added with a non-zero id takes as its label, for a control whose
/// Dear ImGui label wouldn't name it usefully (an invisible button, an icon button). Set it
/// only while the map records.
void NameNext(std::string_view name);
/// While recording, enters a named screen area that is no Dear ImGui item (a box on the
/// report page). "Window/label" is split at its first "/"; a name without one is a label in
/// the current window.
void AddArea(std::string_view name, ImVec2 min, ImVec2 max);
/// While recording, gives the item just drawn the label `label` in its window, in place of
/// the one Dear ImGui gave it (an item without an id, such as a text, is entered as an area
/// of its rectangle). For windows that name a control after drawing it.
void AddLastItem(std::string_view label);

/// Publishes the items pending: called once at the start of every frame, so that lookups
/// made during a frame see the controls of the frame before. Does nothing while off.
void Commit();

/// The control a query names: "window:<name>" a window by its shown name (case ignored);
/// otherwise the published control of that exact name, else of that name with case ignored,
/// else the only one whose name ends in "/<query>" or whose part after the first "/" is the
/// query. Nothing when none (or, in the last tier, several) match.
[[nodiscard]] std::optional<Control> Find(std::string_view query);
/// The published control under `point` whose name doesn't begin with `excludedPrefix`: a
/// menu's or list's before others, then the smallest. Nothing when none.
[[nodiscard]] std::optional<Control> ControlAt(ImVec2 point, std::string_view excludedPrefix = {});
/// Every published control, in the order Dear ImGui added them.
[[nodiscard]] const std::vector<Control>& Controls();
/// One line a control: name, tab, "x,y wxh" in whole pixels, line feed.
[[nodiscard]] std::string ListText();
/// The names an AI may use, one a line in the map's order, without rectangles: the debug
/// windows, the tutorial bar, repeats ("#2"), the viewport's own window, bare window entries
/// and the numbered duplicates of the report's areas left out. After 300 names,
/// "(and more)" and the listing stops.
[[nodiscard]] std::string ListForAi();

/// The shown part of a widget's label: after "###", before "##" (or after it when nothing is
/// before it), trimmed.
[[nodiscard]] std::string LabelText(const char* label);
[[nodiscard]] std::string LabelText(std::string_view label);
/// The name a window gives the controls inside it: child regions name theirs by the window
/// they sit in, popup menus "menu", combo lists "list", tooltips nothing.
[[nodiscard]] std::string WindowName(const ImGuiWindow* window, bool* menuOrList = nullptr, bool* tooltip = nullptr);

/// Dear ImGui added an item (from uimap_hooks.cpp).
void OnItemAdd(ImGuiContext* context, uint32_t id, const ImRect& rect);
/// Dear ImGui named an item's id (from uimap_hooks.cpp); `label` to `labelEnd`, or up to its
/// terminating NUL when `labelEnd` is null.
void OnItemInfo(ImGuiContext* context, uint32_t id, const char* label, const char* labelEnd = nullptr);

}
