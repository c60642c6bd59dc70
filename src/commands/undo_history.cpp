// How the history fits together:
//
//   Record(name, undo, redo, keys)  - prunes redo (all of it, or the steps sharing a key)
//   |  no group open:  new step in done, trimmed to maxSteps
//   |  group open:     the change joins `group`
//   BeginGroup / EndGroup           - nest; the outermost pair makes one step, or merges it
//                                     into the step before when both groups allow it
//   Undo / Redo                     - whole steps, newest first, refused while a group is open
//   UndoIn / RedoIn (key)           - the newest step of one section, when it is eligible:
//                                     it touches that section alone and wasn't a group, or it
//                                     is the newest step of its list anyway
//
// Undo and redo take the step off its list before calling its closures and put it on the
// other list afterwards, so a closure that records or clears doesn't pull the step from
// under the loop. The history can't tell whether a closure changed anything; a caller that
// learns that none did puts the step back with PutBackLastMove.

#include "commands/undo_history.h"

#include <algorithm>

namespace qm {

namespace {

bool HasKey(const std::vector<std::string>& keys, std::string_view key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void AddKeys(std::vector<std::string>& keys, const std::vector<std::string>& more)
{
    for (const std::string& key : more) {
        if (!HasKey(keys, key))
            keys.push_back(key);
    }
}

bool Eligible(const std::vector<UndoHistory::Step>& list, size_t index)
{
    const UndoHistory::Step& step = list[index];
    return (step.keys.size() == 1 && !step.grouped) || index + 1 == list.size();
}

UndoHistory::Step EmptyStep()
{
    return UndoHistory::Step {};
}

}

void UndoHistory::Record(std::string name, std::function<void()> undoAction,
    std::function<void()> redoAction, std::vector<std::string> keys)
{
    ++changeCount;

    // New work in one section leaves the redo steps of other sections alone.
    if (keys.empty()) {
        redo.clear();
    } else {
        std::erase_if(redo, [&](const Step& step) {
            if (step.keys.empty())
                return true;
            return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return HasKey(step.keys, key); });
        });
    }

    if (depth > 0) {
        group.changes.push_back(Change { std::move(undoAction), std::move(redoAction) });
        AddKeys(group.keys, keys);
        return;
    }

    lastGroupMergeable = false;
    Step step;
    step.name = std::move(name);
    step.changes.push_back(Change { std::move(undoAction), std::move(redoAction) });
    AddKeys(step.keys, keys);
    done.push_back(std::move(step));
    Trim();
}

void UndoHistory::BeginGroup(std::string name, bool mergeable, std::string label)
{
    if (depth++ > 0)
        return; // a nested group: the outermost one names the step
    group = EmptyStep();
    group.grouped = true;
    group.name = std::move(name);
    groupMergeable = mergeable;
    groupLabel = std::move(label);
}

void UndoHistory::EndGroup()
{
    if (depth == 0)
        return;
    if (--depth > 0)
        return;
    if (group.changes.empty())
        return;

    if (groupMergeable && lastGroupMergeable && !done.empty()) {
        Step& last = done.back();
        for (Change& change : group.changes)
            last.changes.push_back(std::move(change));
        AddKeys(last.keys, group.keys);
        ++last.merges;
        if (!groupLabel.empty()) {
            last.name = groupLabel;
            if (groupLabel.size() >= 2) {
                if (size_t at = last.name.find("%n"); at != std::string::npos)
                    last.name.replace(at, 2, std::to_string(last.merges + 1));
            }
        }
    } else {
        done.push_back(std::move(group));
    }
    group = EmptyStep();
    lastGroupMergeable = groupMergeable;
    Trim();
}

void UndoHistory::Trim()
{
    if (depth > 0 || done.size() <= size_t(std::max(maxSteps, 0)))
        return;
    done.erase(done.begin(), done.begin() + (done.size() - size_t(std::max(maxSteps, 0))));
}

bool UndoHistory::CanUndo() const
{
    return depth == 0 && !done.empty();
}

void UndoHistory::Move(std::vector<Step>& from, size_t index, std::vector<Step>& to, bool undoing)
{
    const LastMove before { true, undoing, index, lastGroupMergeable, changeCount };
    Step step = std::move(from[index]);
    from.erase(from.begin() + index);
    if (undoing) {
        for (auto change = step.changes.rbegin(); change != step.changes.rend(); ++change) {
            if (change->undo)
                change->undo();
        }
    } else {
        for (Change& change : step.changes) {
            if (change.redo)
                change.redo();
        }
    }
    // A closure that recorded or cleared has changed the lists: such a move can't be put back.
    const bool untouched = changeCount == before.changeCount;
    to.push_back(std::move(step));
    lastGroupMergeable = false;
    ++changeCount;
    m_lastMove = before;
    m_lastMove.valid = untouched;
}

bool UndoHistory::PutBackLastMove()
{
    std::vector<Step>& from = m_lastMove.undoing ? done : redo;
    std::vector<Step>& to = m_lastMove.undoing ? redo : done;
    if (!m_lastMove.valid || changeCount != m_lastMove.changeCount + 1 || to.empty()
        || m_lastMove.index > from.size())
        return false;
    Step step = std::move(to.back());
    to.pop_back();
    from.insert(from.begin() + std::ptrdiff_t(m_lastMove.index), std::move(step));
    lastGroupMergeable = m_lastMove.lastGroupMergeable;
    changeCount = m_lastMove.changeCount;
    m_lastMove.valid = false;
    return true;
}

bool UndoHistory::Undo()
{
    if (depth > 0 || done.empty())
        return false;
    Move(done, done.size() - 1, redo, true);
    return true;
}

bool UndoHistory::Redo()
{
    if (depth > 0 || redo.empty())
        return false;
    Move(redo, redo.size() - 1, done, false);
    return true;
}

bool UndoHistory::UndoIn(std::string_view key)
{
    if (depth > 0)
        return false;
    const int index = FindStep(done, key, true);
    if (index < 0)
        return false;
    Move(done, size_t(index), redo, true);
    return true;
}

bool UndoHistory::RedoIn(std::string_view key)
{
    if (depth > 0)
        return false;
    const int index = FindStep(redo, key, true);
    if (index < 0)
        return false;
    Move(redo, size_t(index), done, false);
    return true;
}

int UndoHistory::FindStep(const std::vector<Step>& list, std::string_view key, bool strict)
{
    for (size_t i = list.size(); i-- > 0;) {
        if (!HasKey(list[i].keys, key))
            continue;
        if (strict && !Eligible(list, i))
            return -1;
        return int(i);
    }
    return -1;
}

std::string UndoHistory::UndoName(std::string_view key) const
{
    const int index = FindStep(done, key, true);
    return index < 0 ? std::string() : done[size_t(index)].name;
}

std::string UndoHistory::RedoName(std::string_view key) const
{
    const int index = FindStep(redo, key, true);
    return index < 0 ? std::string() : redo[size_t(index)].name;
}

void UndoHistory::ClearList(std::vector<Step>& list)
{
    list.clear();
}

}
