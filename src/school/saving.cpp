// Sending changed sections to the school server.

#include "app/app.h"

namespace qm {

bool App::HasUnsavedSections() const
{
    // The demonstration school is kept in memory only: nothing of it waits for a save.
    if (screen != 4 || !signedInToSchool)
        return false;
    for (const PupilReport& report : openClass.reports) {
        for (const Section& section : report.sections) {
            if (section.IsChanged())
                return true;
        }
    }
    return false;
}

void App::AfterSaving(std::function<void()> action)
{
    if (!HasUnsavedSections() && !saving) {
        action();
        return;
    }
    if (!saving) {
        KeepPendingChanges();
        if (pendingKept) {
            action();
            return;
        }
    }
    afterSave = std::move(action);
}

void App::FlushSections()
{
    lastSave = SteadySeconds();
}

void App::SaveSection(int, int) {}
bool App::FindSection(std::int32_t, std::int32_t, int&, int&) const { return false; }
void App::SaveFailed(const std::string& message) { lastSaveError = message; }
void App::UpdateLoadedParagraph(std::int32_t, const Section&, int, int) {}
void App::KeepMine() {}
void App::UseTheirs() {}
void App::DrawConflictPopup() {}
void App::DrawCloseUnsavedPopup() {}
void App::DrawNotSavedPopup() {}
void App::RunSaveTimer() {}

}
