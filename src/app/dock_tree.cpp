/*
 * Keeps an arrangement of panels as a binary tree in which a split divides its area between two
 * children and a leaf holds a group of tabs. Edits work on a panel id and on raw node pointers
 * into a tree whose owner is the caller's root pointer, so a function that may close a group takes
 * that owner by reference. Arrange writes rectangles into the nodes, and LeafAt and RatioAt read
 * them back, so they need a tree arranged since its last change of shape. WriteTree and ReadTree
 * turn the tree into lines of text and back, parent before children.
 */
#include "app/dock_tree.h"

#include <algorithm>
#include <charconv> // to_chars, from_chars
#include <cmath>
#include <set>

namespace qm::dock {

namespace {

// A tree read from a file is never deeper or larger than this; a real arrangement has a
// dozen nodes.
constexpr size_t kMaxLines = 512;

// Nodes hold no link upwards, so the parent is searched for from the root by address. Null means
// that `child` is the root itself or isn't in this tree.
Node* ParentOf(Node* root, const Node* child)
{
    if (!root || !root->split)
        return nullptr;
    if (root->first.get() == child || root->second.get() == child)
        return root;
    if (Node* found = ParentOf(root->first.get(), child))
        return found;
    return ParentOf(root->second.get(), child);
}

// The owner of `node`: the root itself or a child pointer of its parent.
std::unique_ptr<Node>* SlotOf(std::unique_ptr<Node>& root, const Node* node)
{
    if (root.get() == node)
        return &root;
    Node* parent = ParentOf(root.get(), node);
    if (!parent)
        return nullptr;
    return parent->first.get() == node ? &parent->first : &parent->second;
}

// Takes the tab at `position` out of `leaf`, keeping the selection on the same panel where it
// can; a group left empty closes and its sibling takes the parent split's place (the sibling
// node itself moves, so pointers to it stay good).
void TakeTab(std::unique_ptr<Node>& root, Node* leaf, size_t position)
{
    // Selection follows the panel: with tab 2 selected, taking tab 0 out makes it 1. When the
    // selected tab itself goes, the index stays and so shows the next tab, or after the clamp the
    // last one.
    leaf->panels.erase(leaf->panels.begin() + (std::ptrdiff_t)position);
    if ((int)position < leaf->selected)
        --leaf->selected;
    leaf->selected = std::clamp(leaf->selected, 0, std::max(0, (int)leaf->panels.size() - 1));
    // The root has no sibling to take its place, so a root group that loses its last panel stays
    // as an empty leaf.
    if (!leaf->panels.empty() || leaf == root.get())
        return;
    Node* parent = ParentOf(root.get(), leaf);
    std::unique_ptr<Node>* parentSlot = SlotOf(root, parent);
    // The sibling must be moved out before the slot is assigned: the assignment destroys the
    // parent split, and with it the emptied leaf and anything the split still owned. Pointers to
    // those two nodes are dead afterwards.
    std::unique_ptr<Node> sibling = std::move(parent->first.get() == leaf ? parent->second : parent->first);
    *parentSlot = std::move(sibling);
}

// Gives the number of tabs when the panel isn't there, which is no valid place to erase; callers
// make sure the leaf holds it.
size_t PositionIn(const Node& leaf, std::string_view panel)
{
    auto it = std::find(leaf.panels.begin(), leaf.panels.end(), panel);
    return (size_t)(it - leaf.panels.begin());
}

bool IsIdCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// Panel ids have to keep to this for a written tree to be read back: a comma separates ids in a
// line, and one refused id makes the whole tree unreadable.
bool IsValidId(std::string_view id)
{
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), IsIdCharacter);
}

// Writes a node's line before its children's, first child first. That order alone carries the
// shape, with no indent or end mark. A split across at 0.235 gives "Split=X,0.2350", and a group
// of two with the second shown gives "Tabs=1,a,b".
void WriteNode(const Node& node, std::string& out)
{
    if (node.split) {
        char number[32];
        auto end = std::to_chars(number, number + sizeof number, node.ratio, std::chars_format::fixed, 4).ptr;
        out += "Split=";
        out += node.across ? "X," : "Y,";
        out.append(number, end);
        out += '\n';
        WriteNode(*node.first, out);
        WriteNode(*node.second, out);
        return;
    }
    out += "Tabs=" + std::to_string(node.selected);
    for (const std::string& panel : node.panels)
        out += "," + panel;
    out += '\n';
}

// Each call consumes one line at `next` and, for a split, the lines of both subtrees, so the
// cursor ends just past the node. Null from any depth passes up and refuses the whole tree. `seen`
// is shared by all the calls, which keeps a panel in the first group that names it.
std::unique_ptr<Node> ReadNode(const std::vector<std::string>& lines, size_t& next, std::set<std::string>& seen)
{
    if (next >= lines.size())
        return nullptr;
    std::string_view line = lines[next++];
    if (line.substr(0, 6) == "Split=") {
        std::string_view rest = line.substr(6);
        if (rest.size() < 3 || (rest[0] != 'X' && rest[0] != 'Y') || rest[1] != ',')
            return nullptr;
        float ratio = 0.5f;
        auto [end, status] = std::from_chars(rest.data() + 2, rest.data() + rest.size(), ratio);
        // The number must fill the rest of the line, so "0.5x" is refused. from_chars also accepts
        // "inf" and "nan", which the finite check turns away before the clamp.
        if (status != std::errc() || end != rest.data() + rest.size() || !std::isfinite(ratio))
            return nullptr;
        std::unique_ptr<Node> first = ReadNode(lines, next, seen);
        if (!first)
            return nullptr;
        std::unique_ptr<Node> second = ReadNode(lines, next, seen);
        if (!second)
            return nullptr;
        // A group whose panels were all seen before closes, as a drag would close it.
        if (!first->split && first->panels.empty())
            return second;
        if (!second->split && second->panels.empty())
            return first;
        return Node::Split(rest[0] == 'X', std::clamp(ratio, 0.02f, 0.98f), std::move(first), std::move(second));
    }
    if (line.substr(0, 5) == "Tabs=") {
        std::string_view rest = line.substr(5);
        size_t comma = rest.find(',');
        std::string_view number = rest.substr(0, comma);
        int selected = 0;
        auto [end, status] = std::from_chars(number.data(), number.data() + number.size(), selected);
        if (status != std::errc() || end != number.data() + number.size())
            return nullptr;
        std::vector<std::string> panels;
        while (comma != std::string_view::npos) {
            rest = rest.substr(comma + 1);
            comma = rest.find(',');
            std::string_view id = rest.substr(0, comma);
            if (!IsValidId(id))
                return nullptr;
            if (seen.insert(std::string(id)).second)
                panels.emplace_back(id);
        }
        auto leaf = Node::Leaf(std::move(panels));
        // Clamped against the panels kept, since repeated ids may have shortened the list; an
        // empty group gets 0.
        leaf->selected = std::clamp(selected, 0, std::max(0, (int)leaf->panels.size() - 1));
        return leaf;
    }
    return nullptr;
}

}

std::unique_ptr<Node> Node::Leaf(std::vector<std::string> panels)
{
    auto node = std::make_unique<Node>();
    node->panels = std::move(panels);
    return node;
}

// Both children must be non-null: Arrange and WriteNode follow them unchecked.
std::unique_ptr<Node> Node::Split(bool across, float ratio, std::unique_ptr<Node> first, std::unique_ptr<Node> second)
{
    auto node = std::make_unique<Node>();
    node->split = true;
    node->across = across;
    node->ratio = ratio;
    node->first = std::move(first);
    node->second = std::move(second);
    return node;
}

// Stops at the first leaf that holds the panel, so the edits below rely on a panel being in one
// group at a time.
Node* FindLeaf(Node* root, std::string_view panel)
{
    if (!root)
        return nullptr;
    if (!root->split)
        return std::find(root->panels.begin(), root->panels.end(), panel) != root->panels.end() ? root : nullptr;
    if (Node* found = FindLeaf(root->first.get(), panel))
        return found;
    return FindLeaf(root->second.get(), panel);
}

void CollectLeaves(Node* root, std::vector<Node*>& leaves)
{
    if (!root)
        return;
    if (!root->split) {
        leaves.push_back(root);
        return;
    }
    CollectLeaves(root->first.get(), leaves);
    CollectLeaves(root->second.get(), leaves);
}

// Parents come before their children. The pointers hold until an edit closes a group.
void CollectSplits(Node* root, std::vector<Node*>& splits)
{
    if (!root || !root->split)
        return;
    splits.push_back(root);
    CollectSplits(root->first.get(), splits);
    CollectSplits(root->second.get(), splits);
}

// Null also for a point between the two children, where the separator lies.
Node* LeafAt(Node* root, float x, float y)
{
    if (!root || !root->rect.Contains(x, y))
        return nullptr;
    if (!root->split)
        return root;
    if (Node* found = LeafAt(root->first.get(), x, y))
        return found;
    return LeafAt(root->second.get(), x, y);
}

// The first child is rounded to whole pixels and the second gets what remains, so no pixel is
// lost. For a width of 1002, a separator of 2 and a ratio of 0.235, 1000 are available: the first
// gets 235, the line starts at 235 and the second at 237 with 765. An area thinner than the
// separator gives it all to the line. The stored ratio isn't touched by the rounding.
void Arrange(Node& node, const Rect& area, float separator)
{
    node.rect = area;
    if (!node.split)
        return;
    float size = node.across ? area.width : area.height;
    float available = std::max(0.0f, size - separator);
    float firstSize = std::floor(available * std::clamp(node.ratio, 0.0f, 1.0f) + 0.5f);
    float gap = std::min(separator, std::max(0.0f, size));
    Rect first = area, line = area, second = area;
    if (node.across) {
        first.width = firstSize;
        line.x = area.x + firstSize;
        line.width = gap;
        second.x = line.x + gap;
        second.width = available - firstSize;
    } else {
        first.height = firstSize;
        line.y = area.y + firstSize;
        line.height = gap;
        second.y = line.y + gap;
        second.height = available - firstSize;
    }
    node.separator = line;
    Arrange(*node.first, first, separator);
    Arrange(*node.second, second, separator);
}

// `position` is the middle of the separator, hence the half taken off: in a split from 0 to 1002
// with a separator of 2, position 301 gives 300 of 1000, a ratio of 0.3.
float RatioAt(const Node& split, float position, float separator, float minimum)
{
    float start = split.across ? split.rect.x : split.rect.y;
    float size = split.across ? split.rect.width : split.rect.height;
    float available = size - separator;
    if (available <= 0)
        return split.ratio;
    // With too little room for two minimums, both bounds become the half and the ratio 0.5;
    // without this the clamp's lower bound could pass its upper one.
    float least = std::min(minimum, available / 2);
    float firstSize = std::clamp(position - start - separator / 2, least, available - least);
    return firstSize / available;
}

// Looks in this leaf alone; a panel held by another group has to be taken out there first. The
// selection doesn't change.
void AddPanel(Node& leaf, std::string_view panel)
{
    if (std::find(leaf.panels.begin(), leaf.panels.end(), panel) == leaf.panels.end())
        leaf.panels.emplace_back(panel);
}

bool RemovePanel(std::unique_ptr<Node>& root, std::string_view panel)
{
    Node* leaf = FindLeaf(root.get(), panel);
    if (!leaf)
        return false;
    TakeTab(root, leaf, PositionIn(*leaf, panel));
    return true;
}

// `index` counts for the centre zone only, negative meaning last. A panel that the tree doesn't
// hold yet is simply added. False means that nothing changed.
bool MovePanel(std::unique_ptr<Node>& root, std::string_view panel, Node* target, Zone zone, int index)
{
    if (!root || !target || target->split)
        return false;
    Node* source = FindLeaf(root.get(), panel);

    if (source == target) {
        size_t from = PositionIn(*source, panel);
        if (zone == Zone::Centre) {
            // A new place among the group's own tabs.
            // `index` is a place among the tabs as they stand; the tab leaves its own first.
            size_t count = source->panels.size();
            size_t to = count - 1;
            if (index >= 0) {
                // With tabs a, b, c, dropping a at index 2 means between b and c; once a has left,
                // that place is 1, giving b, a, c. Index 0 or 1 leaves a where it was.
                to = std::min((size_t)index, count);
                if (to > from)
                    --to;
            }
            bool changed = to != from || source->selected != (int)to;
            std::string moving = source->panels[from];
            source->panels.erase(source->panels.begin() + (std::ptrdiff_t)from);
            source->panels.insert(source->panels.begin() + (std::ptrdiff_t)to, moving);
            source->selected = (int)to;
            return changed;
        }
        // A group can't be split by its only panel.
        if (source->panels.size() == 1)
            return false;
        TakeTab(root, source, from);
        // The panel is already out, so the removal at the end must not run a second time.
        source = nullptr;
    }

    if (zone == Zone::Centre) {
        size_t to = index < 0 ? target->panels.size() : std::min((size_t)index, target->panels.size());
        target->panels.insert(target->panels.begin() + (std::ptrdiff_t)to, std::string(panel));
        target->selected = (int)to;
    } else {
        // The leaf becomes a split of its old group and the panel's new one.
        auto old = Node::Leaf(std::move(target->panels));
        // The target node is changed in place, so its parent's pointer to it stays valid; the old
        // tabs and their selection go to a new leaf before the node's own fields are reset.
        old->selected = target->selected;
        auto fresh = Node::Leaf({ std::string(panel) });
        bool newFirst = zone == Zone::Left || zone == Zone::Top;
        target->panels.clear();
        target->selected = 0;
        target->split = true;
        target->across = zone == Zone::Left || zone == Zone::Right;
        target->ratio = 0.5f;
        target->first = newFirst ? std::move(fresh) : std::move(old);
        target->second = newFirst ? std::move(old) : std::move(fresh);
    }

    // Out of its old group last, so that the target (or the split it became) keeps its place.
    if (source)
        TakeTab(root, source, PositionIn(*source, panel));
    return true;
}

std::string WriteTree(const Node& root)
{
    std::string out;
    WriteNode(root, out);
    return out;
}

std::unique_ptr<Node> ReadTree(const std::vector<std::string>& lines)
{
    // Since each ReadNode call takes a line, the limit on lines also bounds the depth of the
    // recursion.
    if (lines.empty() || lines.size() > kMaxLines)
        return nullptr;
    size_t next = 0;
    std::set<std::string> seen;
    std::unique_ptr<Node> root = ReadNode(lines, next, seen);
    // Lines left over after a complete tree mean that the text is malformed, so it is refused
    // rather than read in part.
    if (!root || next != lines.size())
        return nullptr;
    return root;
}

// "Pupils (30)###pupils" gives "pupils"; a name without the mark is its own id. The result points
// into `windowName` and lives no longer than its text.
std::string_view PanelId(std::string_view windowName)
{
    size_t mark = windowName.find("###");
    return mark == std::string_view::npos ? windowName : windowName.substr(mark + 3);
}

std::string_view PanelLabel(std::string_view windowName)
{
    // Two marks are enough here, as "###" begins with them: both "Pupils###pupils" and "Pupils##2"
    // give "Pupils".
    size_t mark = windowName.find("##");
    return mark == std::string_view::npos ? windowName : windowName.substr(0, mark);
}

}
