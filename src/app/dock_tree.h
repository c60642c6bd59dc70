#pragma once
// The arrangement of docked panels: a tree of splits whose leaves are tab groups, each panel
// named by its window's stable id (the part of its window name after "###"), with its text
// form as kept in layout.ini. The dock layer (dock_layout.h) draws it.
// Pure logic: no ImGui, no qm::App.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm::dock {

/// A rectangle in screen pixels.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    [[nodiscard]] bool Contains(float px, float py) const
    {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

/// One node: a split into two children, or a leaf holding a group of tabs.
struct Node {
    bool split = false;
    // Split
    bool across = false;            // the children sit side by side (left, right); else one
                                    // above the other (top, bottom)
    float ratio = 0.5f;             // the first child's share of the space, 0 .. 1
    std::unique_ptr<Node> first;
    std::unique_ptr<Node> second;
    // Leaf
    std::vector<std::string> panels; // stable ids, in tab order
    int selected = 0;                // the tab shown
    // Set by Arrange
    Rect rect;                       // the whole node; for a leaf, tab strip included
    Rect separator;                  // a split's dividing line between its children

    [[nodiscard]] static std::unique_ptr<Node> Leaf(std::vector<std::string> panels);
    [[nodiscard]] static std::unique_ptr<Node> Split(bool across, float ratio,
        std::unique_ptr<Node> first, std::unique_ptr<Node> second);
};

/// Where a dragged panel lands on a leaf.
enum class Zone {
    Centre, // a tab of the leaf's group
    Left,   // a new group that splits the leaf
    Right,
    Top,
    Bottom,
};

/// The leaf holding `panel`, or null.
[[nodiscard]] Node* FindLeaf(Node* root, std::string_view panel);
/// Every leaf in order (depth first, first child first).
void CollectLeaves(Node* root, std::vector<Node*>& leaves);
/// The leaf at a point, using the rectangles of the last Arrange; null when none.
[[nodiscard]] Node* LeafAt(Node* root, float x, float y);
/// Every split in order (depth first, parent before its children).
void CollectSplits(Node* root, std::vector<Node*>& splits);

/// Gives every node its rectangle inside `area`, `separator` pixels between the two children of
/// each split. A child never gets less than zero.
void Arrange(Node& root, const Rect& area, float separator);

/// The ratio of a split that puts its separator at `position` (x for a split across, else y),
/// keeping at least `minimum` pixels for either child where the split is wide enough.
[[nodiscard]] float RatioAt(const Node& split, float position, float separator, float minimum);

/// Moves `panel` to `target` (a leaf of the same tree): into its tab group at `index` (-1 for
/// the end), or into a new group beside it. The panel's old group closes when it becomes empty,
/// its sibling taking the split's place. Returns false when nothing changed.
bool MovePanel(std::unique_ptr<Node>& root, std::string_view panel, Node* target, Zone zone, int index = -1);
/// Adds `panel` at the end of `leaf`'s tabs when it is in no group of the tree.
void AddPanel(Node& leaf, std::string_view panel);
/// Takes `panel` out of the tree, closing a group that becomes empty (the root stays, maybe as
/// an empty leaf). False when it wasn't there.
bool RemovePanel(std::unique_ptr<Node>& root, std::string_view panel);

/// The tree as the lines kept in layout.ini: one line per node, depth first:
/// "Split=X,0.2350" (X side by side, Y one above the other) and "Tabs=<selected>,<id>,<id>...".
[[nodiscard]] std::string WriteTree(const Node& root);
/// Reads the lines of WriteTree. Null for a text that doesn't make one whole tree; ratios are
/// held inside 0.02 .. 0.98, a selected tab inside its group, a panel seen twice is kept in
/// its first group only, and an id holds only letters, digits, "_", "-" and ".".
[[nodiscard]] std::unique_ptr<Node> ReadTree(const std::vector<std::string>& lines);

/// The stable id of a window name: the part after "###", else the whole name.
[[nodiscard]] std::string_view PanelId(std::string_view windowName);
/// The shown label of a window name: the part before "##", else the whole name.
[[nodiscard]] std::string_view PanelLabel(std::string_view windowName);

}
