// Undo and redo as commands. While a section is being written in, they act on that section's
// own changes (scope "auto" or "section"); otherwise, or with scope "all", on the newest
// change of all.
//
// A step's actions may find their section gone or no longer changeable (the pupil list was
// read again, the report set became a past one). They then change nothing and count
// themselves in undoSkips; the command says so instead of claiming the change was undone,
// and when nothing at all could be put back, the step stays where it was.

#include "commands/main_commands.h"

#include "page/open_class_layout.h"

namespace qm::commands {

namespace {

std::string SectionTitle(const App& app)
{
    if (!app.HasSection(app.currentPupil, app.edit.editedSection))
        return std::string();
    return PupilLayout(app.openClass, app.currentPupil).sections[size_t(app.edit.editedSection)].title;
}

// The answer once a step has moved: what was done, or why part or all of it wasn't. A step
// of which nothing could be put back goes back to its place, so that the failure leaves the
// history as it was.
Result Moved(App& app, int skipsBefore, size_t changes, std::string done, const char* verb)
{
    const int skipped = app.undoSkips - skipsBefore;
    if (skipped <= 0)
        return Result { true, std::move(done) };
    if (size_t(skipped) >= changes) {
        app.undo.PutBackLastMove();
        return Fail(std::string("Nothing was ") + verb + ": " + app.undoSkipReason);
    }
    return Result { true, done + " (except where it can't be put back: " + app.undoSkipReason + ")" };
}

}

Result EditUndo(App& app, const Args& args)
{
    UndoHistory& history = app.undo;
    const std::string scope = args.Get("scope");
    const std::string key = scope == "all" ? std::string() : app.CurrentSectionKey();
    const int skips = app.undoSkips;

    if (!key.empty()) {
        const std::string title = SectionTitle(app);
        const int index = UndoHistory::FindStep(history.done, key, true);
        const std::string name = index < 0 ? std::string() : history.done[size_t(index)].name;
        const size_t changes = index < 0 ? 0 : history.done[size_t(index)].changes.size();
        if (history.UndoIn(key))
            return Moved(app, skips, changes, "Undone in " + title + ": " + name, "undone");
        if (UndoHistory::FindStep(history.done, key, false) < 0)
            return Fail("Nothing more to undo in " + title + ". (Click outside the section to undo other changes.)");
        const std::string newest = history.done.empty() ? std::string() : history.done.back().name;
        return Fail("The last change to " + title + " was part of \"" + newest
            + "\" or something since: click outside the section and Undo to go back in order.");
    }
    if (scope == "section")
        return Fail("No section is being written in.");

    const std::string name = history.done.empty() ? std::string() : history.done.back().name;
    const size_t changes = history.done.empty() ? 0 : history.done.back().changes.size();
    if (!history.Undo())
        return Fail("Nothing to undo.");
    return Moved(app, skips, changes, "Undone: " + name, "undone");
}

Result EditRedo(App& app, const Args& args)
{
    UndoHistory& history = app.undo;
    const std::string scope = args.Get("scope");
    const std::string key = scope == "all" ? std::string() : app.CurrentSectionKey();
    const int skips = app.undoSkips;

    if (!key.empty()) {
        const std::string title = SectionTitle(app);
        const int index = UndoHistory::FindStep(history.redo, key, true);
        const std::string name = index < 0 ? std::string() : history.redo[size_t(index)].name;
        const size_t changes = index < 0 ? 0 : history.redo[size_t(index)].changes.size();
        if (history.RedoIn(key))
            return Moved(app, skips, changes, "Redone in " + title + ": " + name, "redone");
        return Fail("Nothing to redo in " + title + ".");
    }
    if (scope == "section")
        return Fail("No section is being written in.");

    const std::string name = history.redo.empty() ? std::string() : history.redo.back().name;
    const size_t changes = history.redo.empty() ? 0 : history.redo.back().changes.size();
    if (!history.Redo())
        return Fail("Nothing to redo.");
    return Moved(app, skips, changes, "Redone: " + name, "redone");
}

}
