#include "commands/undo_history.h"

#include <gtest/gtest.h>

using qm::UndoHistory;

namespace {

// A model of the report data: one text per section key, changed only through the history's
// closures, and a log of what the closures did.
struct Model {
    UndoHistory history;
    std::map<std::string, std::string> texts;
    std::vector<std::string> log;

    void Set(const std::string& name, const std::string& key, const std::string& text)
    {
        const std::string before = texts[key];
        texts[key] = text;
        history.Record(
            name,
            [this, key, before] {
                texts[key] = before;
                log.push_back("undo " + key);
            },
            [this, key, text] {
                texts[key] = text;
                log.push_back("redo " + key);
            },
            { key });
    }

    void RecordAcross(const std::string& name, std::vector<std::string> keys)
    {
        history.Record(name, [this, name] { log.push_back("undo " + name); },
            [this, name] { log.push_back("redo " + name); }, std::move(keys));
    }

    std::vector<std::string> Names(const std::vector<UndoHistory::Step>& list) const
    {
        std::vector<std::string> names;
        for (const auto& step : list)
            names.push_back(step.name);
        return names;
    }
};

using Names = std::vector<std::string>;

}

TEST(UndoHistory, NewHistory)
{
    UndoHistory history;
    EXPECT_TRUE(history.done.empty());
    EXPECT_TRUE(history.redo.empty());
    EXPECT_EQ(history.depth, 0);
    EXPECT_FALSE(history.groupMergeable);
    EXPECT_FALSE(history.lastGroupMergeable);
    EXPECT_EQ(history.group.merges, 1);
    EXPECT_EQ(history.maxSteps, 1000);
    EXPECT_EQ(history.changeCount, 0u);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.Undo());
    EXPECT_FALSE(history.Redo());
    EXPECT_FALSE(history.UndoIn("0:0"));
    EXPECT_EQ(history.UndoName("0:0"), "");
}

TEST(UndoHistory, UndoAndRedoWholeSteps)
{
    Model m;
    m.Set("Typing", "0:0", "a");
    m.Set("Typing", "0:0", "ab");
    m.Set("Set text", "1:2", "x");
    ASSERT_EQ(m.history.done.size(), 3u);
    EXPECT_EQ(m.history.changeCount, 3u);
    EXPECT_TRUE(m.history.CanUndo());

    EXPECT_TRUE(m.history.Undo());
    EXPECT_TRUE(m.history.Undo());
    EXPECT_EQ(m.texts["0:0"], "a");
    EXPECT_EQ(m.texts["1:2"], "");
    EXPECT_EQ(m.Names(m.history.redo), (Names { "Set text", "Typing" })) << "the most recently undone is last";
    EXPECT_TRUE(m.history.Redo());
    EXPECT_EQ(m.texts["0:0"], "ab");
    EXPECT_EQ(m.history.changeCount, 6u);
    EXPECT_EQ(m.log, (Names { "undo 1:2", "undo 0:0", "redo 0:0" }));
}

TEST(UndoHistory, RecordingPrunesRedo)
{
    Model m;
    m.Set("A", "1:1", "a");
    m.Set("B", "2:3", "b");
    m.RecordAcross("Both", { "1:1", "2:3" });
    m.RecordAcross("Nowhere", {});
    m.Set("C", "1:1", "c");
    for (int i = 0; i < 5; ++i)
        m.history.Undo();
    ASSERT_EQ(m.Names(m.history.redo), (Names { "C", "Nowhere", "Both", "B", "A" }));

    // New work in 2:3 keeps the redo steps that touch only 1:1.
    m.Set("D", "2:3", "d");
    EXPECT_EQ(m.Names(m.history.redo), (Names { "C", "A" }));
    // A change with no keys empties redo.
    m.RecordAcross("Import", {});
    EXPECT_TRUE(m.history.redo.empty());
}

TEST(UndoHistory, GroupsNestIntoOneStep)
{
    Model m;
    m.Set("Before", "9:9", "z");
    m.history.Undo();
    ASSERT_EQ(m.history.redo.size(), 1u);

    m.history.BeginGroup("Run script", false, "");
    m.Set("Set text", "0:1", "a");
    EXPECT_TRUE(m.history.redo.size() == 1u) << "a change in another section keeps redo";
    m.history.BeginGroup("Inner", true, "Inner %n");
    m.Set("Set text", "0:2", "b");
    m.RecordAcross("Everything", {});
    EXPECT_TRUE(m.history.redo.empty()) << "redo is pruned at once inside a group";
    m.Set("Set text", "0:1", "c");
    m.history.EndGroup();
    EXPECT_TRUE(m.history.done.empty()) << "an inner EndGroup adds nothing";
    EXPECT_FALSE(m.history.CanUndo());
    EXPECT_FALSE(m.history.Undo());
    EXPECT_FALSE(m.history.Redo());
    EXPECT_FALSE(m.history.UndoIn("0:1"));
    EXPECT_FALSE(m.history.RedoIn("0:1"));
    m.history.EndGroup();

    ASSERT_EQ(m.history.done.size(), 1u);
    const UndoHistory::Step& step = m.history.done[0];
    EXPECT_EQ(step.name, "Run script");
    EXPECT_TRUE(step.grouped);
    EXPECT_EQ(step.changes.size(), 4u);
    EXPECT_EQ(step.keys, (Names { "0:1", "0:2" }));
    EXPECT_FALSE(m.history.lastGroupMergeable) << "the outer group wasn't mergeable";
    EXPECT_EQ(m.history.depth, 0);

    m.log.clear();
    EXPECT_TRUE(m.history.Undo());
    EXPECT_EQ(m.log, (Names { "undo 0:1", "undo Everything", "undo 0:2", "undo 0:1" }));
    EXPECT_EQ(m.texts["0:1"], "");
    m.log.clear();
    EXPECT_TRUE(m.history.Redo());
    EXPECT_EQ(m.log, (Names { "redo 0:1", "redo 0:2", "redo Everything", "redo 0:1" }));
    EXPECT_EQ(m.texts["0:1"], "c");

    // Extra EndGroup calls do nothing.
    m.history.EndGroup();
    EXPECT_EQ(m.history.depth, 0);
}

TEST(UndoHistory, AnEmptyGroupAddsNothing)
{
    Model m;
    m.history.BeginGroup("AI: a", true, "AI: %n changes");
    m.Set("x", "0:0", "a");
    m.history.EndGroup();
    ASSERT_TRUE(m.history.lastGroupMergeable);
    const auto count = m.history.changeCount;
    m.history.BeginGroup("Nothing", false, "");
    m.history.EndGroup();
    EXPECT_EQ(m.history.done.size(), 1u);
    EXPECT_TRUE(m.history.lastGroupMergeable) << "left as it was";
    EXPECT_EQ(m.history.changeCount, count);
}

TEST(UndoHistory, MergeableGroupsMergeInRuns)
{
    // Three AI requests that each change something, each soon after the one before: the first
    // isn't mergeable (nothing came just before it).
    Model m;
    const bool mergeable[] = { false, true, true };
    for (int i = 0; i < 3; ++i) {
        m.history.BeginGroup("AI: Set text", mergeable[i], "AI: %n changes");
        m.Set("Set text", std::to_string(i) + ":0", "x");
        m.history.EndGroup();
    }
    EXPECT_EQ(m.Names(m.history.done), (Names { "AI: Set text", "AI: 3 changes" }));
    EXPECT_EQ(m.history.done[1].merges, 2);
    EXPECT_EQ(m.history.done[1].keys, (Names { "1:0", "2:0" }));

    // A plain change in between stops the run.
    m.Set("Typing", "5:5", "t");
    m.history.BeginGroup("AI: Set text", true, "AI: %n changes");
    m.Set("Set text", "6:0", "x");
    m.history.EndGroup();
    EXPECT_EQ(m.history.done.size(), 4u);

    // So does an undo.
    m.history.Undo();
    m.history.Redo();
    m.history.BeginGroup("AI: Set text", true, "AI: %n changes");
    m.Set("Set text", "7:0", "x");
    m.history.EndGroup();
    EXPECT_EQ(m.history.done.size(), 5u);

    // Labels: a label without "%n" is the name as it is; an empty label keeps the old name.
    m.history.BeginGroup("g", true, "Grades");
    m.Set("s", "8:0", "x");
    m.history.EndGroup();
    EXPECT_EQ(m.history.done.back().name, "Grades");
    m.history.BeginGroup("h", true, "");
    m.Set("s", "8:0", "y");
    m.history.EndGroup();
    EXPECT_EQ(m.history.done.back().name, "Grades");
    EXPECT_EQ(m.history.done.back().merges, 3);
    m.history.BeginGroup("h", true, "%n of %n");
    m.Set("s", "8:0", "z");
    m.history.EndGroup();
    EXPECT_EQ(m.history.done.back().name, "5 of %n");
}

TEST(UndoHistory, ScopedUndoAndRedo)
{
    Model m;
    m.Set("Old", "1:1", "a");
    m.RecordAcross("BatchScribe", { "1:1", "2:1", "3:1" });
    m.Set("Newer", "2:2", "b");

    // The newest step of 1:1 is a BatchScribe step over several pupils: refused unless newest.
    EXPECT_EQ(UndoHistory::FindStep(m.history.done, "1:1", false), 1);
    EXPECT_EQ(UndoHistory::FindStep(m.history.done, "1:1", true), -1);
    EXPECT_EQ(m.history.UndoName("1:1"), "");
    EXPECT_FALSE(m.history.UndoIn("1:1"));
    EXPECT_EQ(m.history.UndoName("2:2"), "Newer");
    ASSERT_TRUE(m.history.UndoIn("2:2"));
    EXPECT_EQ(m.history.UndoName("1:1"), "BatchScribe") << "now the newest step";
    ASSERT_TRUE(m.history.UndoIn("1:1"));
    EXPECT_EQ(m.history.UndoName("1:1"), "Old");
    EXPECT_EQ(UndoHistory::FindStep(m.history.done, "9:9", false), -1);

    // An older single-section step undone out of order, then done again, becomes the newest.
    Model n;
    n.Set("First", "1:1", "a");
    n.Set("Second", "2:2", "b");
    n.Set("Third", "3:3", "c");
    const auto count = n.history.changeCount;
    ASSERT_TRUE(n.history.UndoIn("1:1"));
    EXPECT_EQ(n.Names(n.history.done), (Names { "Second", "Third" }));
    EXPECT_EQ(n.texts["1:1"], "");
    EXPECT_EQ(n.history.RedoName("1:1"), "First");
    EXPECT_EQ(n.history.RedoName("2:2"), "");
    EXPECT_FALSE(n.history.RedoIn("2:2"));
    ASSERT_TRUE(n.history.RedoIn("1:1"));
    EXPECT_EQ(n.Names(n.history.done), (Names { "Second", "Third", "First" }));
    EXPECT_EQ(n.texts["1:1"], "a");
    EXPECT_EQ(n.history.changeCount, count + 2);

    // A grouped step touching one section is only eligible as the newest.
    Model g;
    g.history.BeginGroup("Script", false, "");
    g.Set("s", "4:4", "x");
    g.history.EndGroup();
    g.Set("Other", "5:5", "y");
    EXPECT_FALSE(g.history.UndoIn("4:4"));
    EXPECT_TRUE(g.history.UndoIn("5:5"));
    EXPECT_TRUE(g.history.UndoIn("4:4"));
}

TEST(UndoHistory, KeepsAtMostMaxSteps)
{
    Model m;
    for (int i = 0; i < 1001; ++i)
        m.Set("Step " + std::to_string(i), "0:0", std::to_string(i));
    ASSERT_EQ(m.history.done.size(), 1000u);
    EXPECT_EQ(m.history.done.front().name, "Step 1") << "the 1001st step drops the oldest";

    // Inside a group nothing is trimmed until it closes.
    m.history.maxSteps = 3;
    m.history.BeginGroup("G", false, "");
    m.Set("s", "0:0", "g");
    EXPECT_EQ(m.history.done.size(), 1000u);
    m.history.EndGroup();
    EXPECT_EQ(m.history.done.size(), 3u);
    EXPECT_EQ(m.history.done.back().name, "G");
}

TEST(UndoHistory, ClearingAndClosuresThatRecord)
{
    Model m;
    m.Set("A", "0:0", "a");
    m.Set("B", "0:1", "b");
    m.history.Undo();
    UndoHistory::ClearList(m.history.done);
    UndoHistory::ClearList(m.history.redo);
    EXPECT_FALSE(m.history.CanUndo());
    EXPECT_TRUE(m.history.redo.empty());

    // A closure that records or clears while its step is undone doesn't pull the step from
    // under the loop.
    UndoHistory history;
    int undone = 0;
    history.Record("Plain", [&] { ++undone; }, [] {}, { "0:0" });
    history.BeginGroup("G", false, "");
    history.Record("x", [&] { ++undone; }, [] {}, { "0:0" });
    history.Record("y", [&] {
        ++undone;
        history.Record("Inside", [] {}, [] {}, {});
    }, [] {}, { "0:0" });
    history.EndGroup();
    EXPECT_TRUE(history.Undo());
    EXPECT_EQ(undone, 2);
    EXPECT_EQ(history.redo.size(), 1u);
    EXPECT_EQ(history.done.back().name, "Inside");
}

TEST(UndoHistory, PuttingBackAMoveThatChangedNothing)
{
    Model m;
    m.Set("A", "0:0", "a");
    m.Set("B", "0:1", "b");
    m.Set("C", "0:2", "c");
    m.history.Undo();
    const std::uint64_t count = m.history.changeCount;

    // An older step undone in its section's scope goes back to where it stood, and the
    // counter is as it was; only once.
    ASSERT_TRUE(m.history.UndoIn("0:0"));
    EXPECT_TRUE(m.history.PutBackLastMove());
    EXPECT_EQ(m.Names(m.history.done), (Names { "A", "B" }));
    EXPECT_EQ(m.Names(m.history.redo), (Names { "C" }));
    EXPECT_EQ(m.history.changeCount, count);
    EXPECT_FALSE(m.history.PutBackLastMove());

    // A redo the same way.
    ASSERT_TRUE(m.history.Redo());
    EXPECT_TRUE(m.history.PutBackLastMove());
    EXPECT_EQ(m.Names(m.history.done), (Names { "A", "B" }));
    EXPECT_EQ(m.Names(m.history.redo), (Names { "C" }));

    // The merging of groups carries on as before the move.
    m.history.BeginGroup("G1", true, "");
    m.history.Record("x", [] {}, [] {}, {});
    m.history.EndGroup();
    ASSERT_TRUE(m.history.lastGroupMergeable);
    ASSERT_TRUE(m.history.Undo());
    EXPECT_FALSE(m.history.lastGroupMergeable);
    EXPECT_TRUE(m.history.PutBackLastMove());
    EXPECT_TRUE(m.history.lastGroupMergeable);
    EXPECT_EQ(m.history.done.back().name, "G1");

    // Nothing is put back once something else has happened since the move.
    ASSERT_TRUE(m.history.Undo());
    m.Set("D", "0:3", "d");
    EXPECT_FALSE(m.history.PutBackLastMove());
    EXPECT_EQ(m.history.done.back().name, "D");

    // Nor when the step's own closure recorded while it was undone.
    UndoHistory history;
    history.Record("Records", [&] { history.Record("Inside", [] {}, [] {}, {}); }, [] {}, {});
    ASSERT_TRUE(history.Undo());
    EXPECT_FALSE(history.PutBackLastMove());
    EXPECT_EQ(history.done.back().name, "Inside");
}
