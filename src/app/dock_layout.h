#pragma once
// The dock layer: docked panels inside the main window, arranged by a tree of splits whose
// leaves are tab groups (dock_tree.h). Splitters between groups drag, tabs move between groups
// and split them, and each arrangement is kept in the UI library's ini settings (layout.ini)
// under "[QmDock][<name>]". Panels are ordinary Dear ImGui windows begun through
// DockLayer::BeginPanel, placed by their stable window ids.

#include "app/dock_tree.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiWindow;
typedef int ImGuiWindowFlags;

namespace qm::ui {

/// The default arrangement of the main window's panels: Pupils above Statement banks on the
/// left (0.235 of the width, `pupilsShare` of its height for Pupils), the report above Section
/// text and Statements (two tabs) on the right (0.75 of its height for the report).
[[nodiscard]] std::unique_ptr<dock::Node> DefaultMainArrangement(float pupilsShare = 0.76f);

/// The Pupils pane's share of the left column `columnHeight` high: 0.76, less where that would
/// leave the Statement banks pane under it less than `banksHeight`; never under 0.4.
[[nodiscard]] float PupilsShare(float columnHeight, float banksHeight);

/// Reads layout.ini at `path` into the UI library's ini settings (window places and the dock
/// layer's arrangements); a missing or unreadable file reads as none. The library keeps no file
/// of its own (its ini file name is null), so call this after the layer is installed and
/// before the first frame.
void LoadLayoutFile(const std::filesystem::path& path);

/// Writes the UI library's ini settings to `path` whole, through the atomic write, so that a
/// kill part way leaves the old layout rather than an empty or cut file; the library's request
/// to save is answered. False when the file couldn't be written.
bool SaveLayoutFile(const std::filesystem::path& path);

class DockLayer {
public:
    DockLayer() = default;
    ~DockLayer();
    DockLayer(const DockLayer&) = delete;
    DockLayer& operator=(const DockLayer&) = delete;

    /// Adds the layer's settings handler to the current UI context. Call once, after the
    /// context is made and before its ini settings are read; the layer must outlive it.
    void Install();
    /// The layer installed in the current UI context, or null.
    [[nodiscard]] static DockLayer* Current();

    /// An arrangement named `name` exists (built, or read from the ini settings).
    [[nodiscard]] bool HasSpace(std::string_view name) const;
    /// Replaces the arrangement of `name`; the ini settings are marked for saving.
    void SetSpace(std::string_view name, std::unique_ptr<dock::Node> root);
    /// The arrangement of `name`, or null.
    [[nodiscard]] dock::Node* Space(std::string_view name);
    /// Forgets every arrangement (the UI library's ini settings were cleared).
    void Clear();

    /// Draws the dock space `name` over `area` this frame: its splitters, tab strips and the
    /// preview of a panel being dragged. Panels begun after it in the frame are placed in it.
    void DrawSpace(std::string_view name, const dock::Rect& area);

    /// Begins a panel window (Dear ImGui's name, stable id after "###"). Docked in a space drawn
    /// this frame, it is placed in its group's area and drawn only when its tab is the one shown;
    /// a panel that no arrangement holds joins the group of the report, or the largest one. With
    /// no space drawn it is an ordinary window. Always pair with EndPanel, whatever it returns.
    bool BeginPanel(const char* windowName, bool* open = nullptr, ImGuiWindowFlags flags = 0);
    void EndPanel();
    /// Shows the panel's tab and gives its window the keyboard focus at its next BeginPanel.
    /// False when no arrangement holds the panel.
    bool FocusPanel(std::string_view id);
    /// The panel's tab is the one shown in its group (or it isn't docked).
    [[nodiscard]] bool IsPanelShown(std::string_view id) const;
    /// The panel's area this frame (below its tab strip); false when it isn't docked in a space
    /// drawn this frame.
    bool PanelRect(std::string_view id, dock::Rect& rect) const;
    /// The panels of the group that holds `id`, in the order of their tabs; empty when no
    /// arrangement holds it.
    [[nodiscard]] std::vector<std::string> GroupTabs(std::string_view id) const;
    /// The panel has been begun in this run (an arrangement read from layout.ini may hold
    /// panels that haven't).
    [[nodiscard]] bool PanelExists(std::string_view id) const;
    /// Some arrangement holds the panel.
    [[nodiscard]] bool IsPanelDocked(std::string_view id) const;
    /// Puts panel `id` into the group that holds `beside`, as its last tab, taking it out of
    /// any other group; the group's shown tab stays. Nothing changes when it is there already.
    /// False when no arrangement holds `beside`.
    bool DockPanel(std::string_view id, std::string_view beside);
    /// Makes the panel's tab the one shown in its group, at once when its space was drawn this
    /// frame, without giving it the keyboard focus. False when no arrangement holds it.
    bool ShowPanel(std::string_view id);
    /// The panel's tab as drawn this frame, in screen pixels; false when it has none.
    bool TabRect(std::string_view id, dock::Rect& rect) const;
    /// The panel whose tab is being dragged, or empty.
    [[nodiscard]] const std::string& DraggedPanel() const { return m_dragPanel; }

    // Drawing sizes, in pixels; the theme sets them (DPI and text size included).
    float separatorSize = 2.0f;   // between groups
    float tabBarBorderSize = 1.0f; // the line under a group's tabs

private:
    struct Panel {
        std::string windowName;  // as last begun
        int lastFrame = -1;      // the frame it was last begun in; -1 never
        bool closable = false;   // begun with an open flag: its tab has a close button
        bool closeRequested = false;
    };
    struct Place {
        dock::Rect rect;         // the panel's area below the tab strip
        bool shown = false;      // its tab is the one shown
        std::string space;
    };
    struct SpaceState {
        std::unique_ptr<dock::Node> root;
        int drawnFrame = -1;
        std::string focusedPanel; // a panel of the group that had the keyboard focus last frame
        std::string focusedNext;  // the same, this frame
    };

    void DrawSplitters(SpaceState& space, ImGuiWindow* host);
    void DrawTabStrip(SpaceState& space, dock::Node& leaf, const std::string& spaceName);
    void DrawDragPreview(SpaceState& space);
    void Layout(SpaceState& space, const std::string& spaceName);
    [[nodiscard]] bool IsVisible(const std::string& id) const;
    [[nodiscard]] float TabHeight() const;
    [[nodiscard]] std::string_view TabLabel(const std::string& id) const;
    // Gives `id` the area of the other panels of `leaf` in this frame's places, when it has none.
    void PlaceWithGroup(const std::string& id, const dock::Node& leaf, const std::string& spaceName);

    friend struct DockLayerSettings;

    std::map<std::string, SpaceState, std::less<>> m_spaces;
    std::map<std::string, std::vector<std::string>, std::less<>> m_pendingLines; // being read
    std::map<std::string, Panel, std::less<>> m_panels;
    std::map<std::string, Place, std::less<>> m_places;  // this frame's, by panel id
    std::map<std::string, int, std::less<>> m_stripRows; // tab rows of each shown group
    std::map<std::string, dock::Rect, std::less<>> m_tabs; // the tabs drawn, by panel id
    int m_tabsFrame = -1;                                // the frame m_tabs were drawn in
    std::vector<bool> m_begun;                           // BeginPanel called ImGui::Begin
    std::set<const ImGuiWindow*> m_dockWindows;          // hosts and docked panels, last frame
    std::set<const ImGuiWindow*> m_dockWindowsNext;
    std::string m_focusRequest;
    std::string m_dragPanel;
    std::string m_pressedTab;
    dock::Node* m_activeSplit = nullptr;
    int m_frame = -1;
    int m_windowsFrame = -1; // the frame m_dockWindowsNext is gathered for
};

}
