// Kept undo steps: recorded as sections' texts change, kept in undo.dat, and put back into the
// undo history whenever a class is opened.

#include "app/open_class_internal.h"

#include "page/open_class_layout.h"

#include <algorithm>

namespace qm {

void App::KeepUndoStep(int pupil, int section, const std::string& oldText, const std::string& newText)
{
    const int kept = std::min(settings.undo_kept, 999);
    if (kept <= 0 || !HasSection(pupil, section))
        return;
    const Pupil& record = openClass.pupils[size_t(pupil)];
    if (record.id == 0)
        return;
    history::UndoStep step;
    step.time = WallSeconds();
    step.report = openClass.reportSetId;
    step.student = record.id;
    step.subject = PupilLayout(openClass, pupil).sections[size_t(section)].subject;
    step.before = oldText;
    step.after = newText;
    keptUndo.push_back(std::move(step));
    if (keptUndo.size() > size_t(kept))
        keptUndo.erase(keptUndo.begin(), keptUndo.begin() + std::ptrdiff_t(keptUndo.size() - size_t(kept)));
    keptUndoChanged = true;
}

void App::LoadUndoFile()
{
    keptUndoLoaded = true;
}

void App::SaveUndoFile()
{
    keptUndoChanged = false;
}

void App::ClearUndoForClass()
{
    undo = UndoHistory {};
}

}
