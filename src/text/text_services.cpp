// The report-text services the commands start: kept undo steps, the teacher's own words and
// the daily checks of dictionaries and statement banks.
//
// FIXME: undo.dat, the own-words file and the downloads themselves (the content updaters of
// dictionaries and banks) come with the spelling and statement-bank subsystems; until then
// the kept steps and own words live in memory and a check only marks its download running.

#include "app/open_class_internal.h"

#include "page/open_class_layout.h"

#include <algorithm>
#include <ctime>

namespace qm {

void App::KeepUndoStep(int pupil, int section, const std::string& oldText, const std::string& newText)
{
    const int kept = std::min(settings.undo_kept, 999);
    if (kept <= 0 || openClass.past || !HasSection(pupil, section))
        return;
    const Pupil& record = openClass.pupils[size_t(pupil)];
    if (record.id == 0)
        return;
    KeptUndoStep step;
    step.time = std::int64_t(std::time(nullptr));
    step.reportSet = openClass.reportSetId;
    step.pupil = record.id;
    step.subject = PupilLayout(openClass, pupil).sections[size_t(section)].subject;
    step.oldText = oldText;
    step.newText = newText;
    keptUndo.push_back(std::move(step));
    if (keptUndo.size() > size_t(kept))
        keptUndo.erase(keptUndo.begin(), keptUndo.begin() + std::ptrdiff_t(keptUndo.size() - size_t(kept)));
    keptUndoDirty = true;
}

void App::AddOwnWord(const std::string& word)
{
    if (word.empty() || std::find(ownWords.begin(), ownWords.end(), word) != ownWords.end())
        return;
    ownWords.push_back(word);
    ShowStatus("\"" + word + "\" added to your words.");
}

void App::CheckDictionaries(bool force)
{
    (void)force;
    if (dictionaryDownloadRunning)
        return;
    dictionaryDownloadRunning = true;
}

void App::CheckBanks(bool force)
{
    (void)force;
    if (banksDownloadRunning)
        return;
    banksDownloadRunning = true;
}

}
