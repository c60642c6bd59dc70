#pragma once
// The program's one undo and redo history. UI thread only; no locks. Knows nothing of
// sections beyond their keys ("pupil:section", compared byte for byte). Pure logic: no
// ImGui, no qm::App.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// Named steps of changes, each change a pair of closures; groups gather a larger action
/// (a script, a macro, an AI request, an import) into one step.
struct UndoHistory {
    struct Change {
        std::function<void()> undo; // puts the old state back
        std::function<void()> redo; // puts the new state back
    };

    struct Step {
        std::string name;             // shown to the teacher: "Typing", "Mark finished"
        std::vector<Change> changes;  // in the order they were made
        int merges = 1;               // raised each time a later group is merged in
        std::vector<std::string> keys; // sections touched, no duplicates, order first seen
        bool grouped = false;         // made by a group
    };

    std::vector<Step> done;        // can be undone, oldest first
    std::vector<Step> redo;        // undone, most recently undone last
    Step group;                    // collected by the open group
    int depth = 0;                 // open groups (nested)
    bool groupMergeable = false;   // the open group may merge into the step before it
    std::string groupLabel;        // name template of a merged step ("AI: %n changes")
    bool lastGroupMergeable = false; // the last step came from a mergeable group, nothing since
    int maxSteps = 1000;           // the most steps `done` keeps
    std::uint64_t changeCount = 0; // raised by every change, undo, redo and clearing

    /// Records one change. Inside a group it joins the group's step and `name` is unused.
    void Record(std::string name, std::function<void()> undoAction, std::function<void()> redoAction,
        std::vector<std::string> keys);
    /// Opens a group; only the outermost of nested groups names the step and sets merging.
    void BeginGroup(std::string name, bool mergeable, std::string label);
    /// Closes a group; the outermost one makes (or merges into) one step.
    void EndGroup();

    bool CanUndo() const;
    bool Undo();
    bool Redo();
    /// Undoes the newest step touching `key`, when it is eligible in that section's scope.
    bool UndoIn(std::string_view key);
    /// Does again the most recently undone step touching `key`, when eligible.
    bool RedoIn(std::string_view key);

    /// The index of the newest step in `list` touching `key`; -1 when none, and with `strict`
    /// also when that step is not eligible in the key's scope.
    static int FindStep(const std::vector<Step>& list, std::string_view key, bool strict);
    std::string UndoName(std::string_view key) const;
    std::string RedoName(std::string_view key) const;
    /// Empties `done` or `redo`.
    static void ClearList(std::vector<Step>& list);

    /// Puts the step that the last Undo, Redo, UndoIn or RedoIn moved back in its place, with
    /// `lastGroupMergeable` and `changeCount` as they were before: for a caller whose closures
    /// all found they could change nothing, so that a failed undo leaves the history as it was.
    /// False (and nothing done) when the history has changed since that move, or its closures
    /// recorded or cleared anything.
    bool PutBackLastMove();

private:
    // The last move between the lists, for PutBackLastMove.
    struct LastMove {
        bool valid = false;
        bool undoing = false;         // from `done` to `redo`
        size_t index = 0;             // where the step stood in its list
        bool lastGroupMergeable = false; // as it was before the move
        std::uint64_t changeCount = 0;  // as it was before the move
    };

    void Trim();
    // Takes out step `index` of `from`, calls its closures and appends it to `to`.
    void Move(std::vector<Step>& from, size_t index, std::vector<Step>& to, bool undoing);

    LastMove m_lastMove;
};

}
