#include "app/dock_tree.h"

#include <gtest/gtest.h>

using namespace qm::dock;

namespace {

// The main window's default arrangement, written out by hand.
std::unique_ptr<Node> Default()
{
    return Node::Split(true, 0.235f,
        Node::Split(false, 0.76f, Node::Leaf({ "Pupils" }), Node::Leaf({ "Banks" })),
        Node::Split(false, 0.75f, Node::Leaf({ "Report" }), Node::Leaf({ "Section", "Statements" })));
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

}

TEST(DockTree, ArrangesSplitsWithSeparators)
{
    auto root = Default();
    Arrange(*root, { 0, 40, 1002, 802 }, 2);
    Node* pupils = FindLeaf(root.get(), "Pupils");
    Node* banks = FindLeaf(root.get(), "Banks");
    Node* report = FindLeaf(root.get(), "Report");
    Node* section = FindLeaf(root.get(), "Statements");
    ASSERT_TRUE(pupils && banks && report && section);
    EXPECT_EQ(FindLeaf(root.get(), "Section"), section);

    // Left column: 0.235 of the 1000 pixels beside the separator.
    EXPECT_FLOAT_EQ(pupils->rect.width, 235);
    EXPECT_FLOAT_EQ(root->separator.x, 235);
    EXPECT_FLOAT_EQ(report->rect.x, 237);
    EXPECT_FLOAT_EQ(report->rect.width, 765);
    // Heights: 0.76 and 0.75 of the 800 pixels beside each column's separator.
    EXPECT_FLOAT_EQ(pupils->rect.y, 40);
    EXPECT_FLOAT_EQ(pupils->rect.height, 608);
    EXPECT_FLOAT_EQ(banks->rect.y, 40 + 608 + 2);
    EXPECT_FLOAT_EQ(banks->rect.height, 192);
    EXPECT_FLOAT_EQ(report->rect.height, 600);
    EXPECT_FLOAT_EQ(section->rect.height, 200);

    EXPECT_EQ(LeafAt(root.get(), 10, 50), pupils);
    EXPECT_EQ(LeafAt(root.get(), 236, 50), nullptr); // on the separator
    EXPECT_EQ(LeafAt(root.get(), 900, 800), section);

    // A tiny area gives no negative sizes.
    Arrange(*root, { 0, 0, 1, 1 }, 2);
    EXPECT_GE(report->rect.width, 0);
    EXPECT_GE(section->rect.height, 0);
}

TEST(DockTree, SplitterRatioKeepsBothSidesVisible)
{
    auto root = Default();
    Arrange(*root, { 0, 0, 1002, 800 }, 2);
    EXPECT_FLOAT_EQ(RatioAt(*root, 501, 2, 50), 0.5f);
    EXPECT_FLOAT_EQ(RatioAt(*root, -300, 2, 50), 0.05f);
    EXPECT_FLOAT_EQ(RatioAt(*root, 5000, 2, 50), 0.95f);
}

TEST(DockTree, WritesAndReadsTheArrangement)
{
    auto root = Default();
    FindLeaf(root.get(), "Statements")->selected = 1;
    std::string text = WriteTree(*root);
    EXPECT_EQ(text,
        "Split=X,0.2350\n"
        "Split=Y,0.7600\n"
        "Tabs=0,Pupils\n"
        "Tabs=0,Banks\n"
        "Split=Y,0.7500\n"
        "Tabs=0,Report\n"
        "Tabs=1,Section,Statements\n");
    auto back = ReadTree(Lines(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(WriteTree(*back), text);
}

TEST(DockTree, RefusesBrokenTextAndMendsOddValues)
{
    struct Case {
        std::vector<std::string> lines;
        const char* result; // null: refused
    };
    const Case cases[] = {
        { {}, nullptr },
        { { "Split=X,0.5", "Tabs=0,A" }, nullptr },                  // a split with one child
        { { "Tabs=0,A", "Tabs=0,B" }, nullptr },                     // lines after the tree
        { { "Split=Z,0.5", "Tabs=0,A", "Tabs=0,B" }, nullptr },
        { { "Split=X,abc", "Tabs=0,A", "Tabs=0,B" }, nullptr },
        { { "Split=X,nan", "Tabs=0,A", "Tabs=0,B" }, nullptr },
        { { "Tabs=x,A" }, nullptr },
        { { "Tabs=0,A,,B" }, nullptr },                              // an empty id
        { { "Tabs=0,A]B" }, nullptr },                               // not an id character
        { { "Window=1" }, nullptr },
        { { "Split=X,7", "Tabs=0,A", "Tabs=0,B" }, "Split=X,0.9800\nTabs=0,A\nTabs=0,B\n" },
        { { "Split=Y,-1", "Tabs=0,A", "Tabs=0,B" }, "Split=Y,0.0200\nTabs=0,A\nTabs=0,B\n" },
        { { "Tabs=9,A,B" }, "Tabs=1,A,B\n" },                        // selection inside the group
        { { "Tabs=-3,A" }, "Tabs=0,A\n" },
        { { "Tabs=0" }, "Tabs=0\n" },                                // an empty root
        { { "Split=X,0.5", "Tabs=0,A,B", "Tabs=0,B" }, "Tabs=0,A,B\n" }, // B twice: its second group closes
        { { "Split=X,0.5", "Tabs=0,A", "Split=Y,0.5", "Tabs=0,B", "Tabs=0,A" }, "Split=X,0.5000\nTabs=0,A\nTabs=0,B\n" },
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& line : c.lines)
            joined += line + "|";
        SCOPED_TRACE(joined);
        auto tree = ReadTree(c.lines);
        if (!c.result) {
            EXPECT_FALSE(tree);
            continue;
        }
        ASSERT_TRUE(tree);
        EXPECT_EQ(WriteTree(*tree), c.result);
    }
    // A text of more lines than any arrangement has is refused without being read.
    std::vector<std::string> many(600, "Tabs=0,A");
    EXPECT_FALSE(ReadTree(many));
}

TEST(DockTree, MovesPanelsBetweenGroups)
{
    struct Case {
        const char* panel;
        const char* target; // a panel of the target group
        Zone zone;
        int index;
        bool changed;
        const char* result;
    };
    const Case cases[] = {
        // Statements joins the Pupils group as a second tab.
        { "Statements", "Pupils", Zone::Centre, -1, true,
            "Split=X,0.2350\nSplit=Y,0.7600\nTabs=1,Pupils,Statements\nTabs=0,Banks\nSplit=Y,0.7500\nTabs=0,Report\nTabs=0,Section\n" },
        // ... or goes before it.
        { "Statements", "Pupils", Zone::Centre, 0, true,
            "Split=X,0.2350\nSplit=Y,0.7600\nTabs=0,Statements,Pupils\nTabs=0,Banks\nSplit=Y,0.7500\nTabs=0,Report\nTabs=0,Section\n" },
        // Banks, alone in its group, leaves it: the group closes and Pupils fills the column.
        { "Banks", "Report", Zone::Centre, -1, true,
            "Split=X,0.2350\nTabs=0,Pupils\nSplit=Y,0.7500\nTabs=1,Report,Banks\nTabs=0,Section,Statements\n" },
        // Section splits the report's group to its right.
        { "Section", "Report", Zone::Right, -1, true,
            "Split=X,0.2350\nSplit=Y,0.7600\nTabs=0,Pupils\nTabs=0,Banks\nSplit=Y,0.7500\nSplit=X,0.5000\nTabs=0,Report\nTabs=0,Section\nTabs=0,Statements\n" },
        // Pupils moves into a new group above the report; Banks has the left column alone.
        { "Pupils", "Report", Zone::Top, -1, true,
            "Split=X,0.2350\nTabs=0,Banks\nSplit=Y,0.7500\nSplit=Y,0.5000\nTabs=0,Pupils\nTabs=0,Report\nTabs=0,Section,Statements\n" },
        // A group split by one of its own two tabs.
        { "Statements", "Section", Zone::Bottom, -1, true,
            "Split=X,0.2350\nSplit=Y,0.7600\nTabs=0,Pupils\nTabs=0,Banks\nSplit=Y,0.7500\nTabs=0,Report\nSplit=Y,0.5000\nTabs=0,Section\nTabs=0,Statements\n" },
        // Reordering within a group.
        { "Statements", "Section", Zone::Centre, 0, true,
            "Split=X,0.2350\nSplit=Y,0.7600\nTabs=0,Pupils\nTabs=0,Banks\nSplit=Y,0.7500\nTabs=0,Report\nTabs=0,Statements,Section\n" },
        { "Section", "Section", Zone::Centre, 0, false, nullptr },
        // A group can't be split by its only panel.
        { "Report", "Report", Zone::Left, -1, false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.panel) + " to " + c.target);
        auto root = Default();
        std::string before = WriteTree(*root);
        Node* target = FindLeaf(root.get(), c.target);
        ASSERT_TRUE(target);
        EXPECT_EQ(MovePanel(root, c.panel, target, c.zone, c.index), c.changed);
        EXPECT_EQ(WriteTree(*root), c.result ? c.result : before);
    }
}

TEST(DockTree, RemovingTheLastPanelsLeavesAnEmptyRoot)
{
    auto root = Node::Split(true, 0.5f, Node::Leaf({ "A" }), Node::Leaf({ "B", "C" }));
    FindLeaf(root.get(), "C")->selected = 1;
    EXPECT_TRUE(RemovePanel(root, "B"));
    EXPECT_EQ(WriteTree(*root), "Split=X,0.5000\nTabs=0,A\nTabs=0,C\n"); // the selection stays on C
    EXPECT_TRUE(RemovePanel(root, "A"));
    EXPECT_EQ(WriteTree(*root), "Tabs=0,C\n");
    EXPECT_TRUE(RemovePanel(root, "C"));
    EXPECT_EQ(WriteTree(*root), "Tabs=0\n");
    EXPECT_FALSE(RemovePanel(root, "C"));
    AddPanel(*root, "D");
    AddPanel(*root, "D");
    EXPECT_EQ(WriteTree(*root), "Tabs=0,D\n");
}

TEST(DockTree, WindowNamesGiveIdsAndLabels)
{
    EXPECT_EQ(PanelId("Pupils###Pupils"), "Pupils");
    EXPECT_EQ(PanelId("Report - Ann Smith###Report"), "Report");
    EXPECT_EQ(PanelId("Plain"), "Plain");
    EXPECT_EQ(PanelLabel("Statement banks###Banks"), "Statement banks");
    EXPECT_EQ(PanelLabel("###Report"), "");
    EXPECT_EQ(PanelLabel("Plain"), "Plain");
}
