// Kept undo steps: recorded as sections' texts change, kept in undo.dat, and put back into the
// undo history whenever a class is opened.
//
//   SetSectionText -> KeepUndoStep     one step appended to keptUndo (undo.dat read first)
//   SaveUndoFile                       keptUndo -> undo.dat, sealed (removed when empty or
//                                      when nothing is to be kept); only when it changed
//   ClearUndoForClass                  the undo history emptied, then one "Earlier change"
//                                      step for each kept step of the open class's sections
//                                      that still leads up to the section's present text,
//                                      oldest first
//
// The list belongs to the sign-in: it is read lazily from that sign-in's undo.dat and written
// and emptied at sign-out. Nothing is recorded without a sign-in to a school, so that changes
// in the demonstration school never end up in a teacher's undo.dat.
//
// An earlier change's actions set the text directly (nothing is kept and no step recorded),
// but only in a section that may be changed now: one that became read-only since (a past
// report set, another teacher's subject, a text that couldn't be read) is left alone, and the
// action counts itself in undoSkips, as the setters' own actions do.

#include "app/open_class_internal.h"

#include "foundation/text.h"
#include "page/open_class_layout.h"
#include "platform/protected_file.h"
#include "school/sign_in_entropy.h"

#include <algorithm>
#include <memory>

namespace qm {

namespace {

constexpr const char* kUndoFileName = "undo.dat";
constexpr const char* kEarlierChange = "Earlier change";

int KeptLimit(const App& app)
{
    return std::clamp(app.settings.undo_kept, 0, 999);
}

bool SignedInToSchool(const App& app)
{
    return app.signedInToSchool && !app.credentials.schoolCode.empty();
}

// Puts `text` into every section of the pupil with that id whose layout entry has that
// subject, where it may be changed. When none could take it, counts one skip and says why.
void PutEarlierText(App& app, std::int32_t pupilId, std::int32_t subject, const std::string& text)
{
    ClassData& data = app.openClass;
    bool pupilFound = false;
    bool sectionFound = false;
    bool changed = false;
    std::string reason;
    for (int pupil = 0; pupil < data.PupilCount(); ++pupil) {
        if (data.pupils[size_t(pupil)].id != pupilId)
            continue;
        pupilFound = true;
        const std::vector<SectionSpec>& specs = PupilLayout(data, pupil).sections;
        for (size_t i = 0; i < specs.size(); ++i) {
            if (specs[i].subject != subject)
                continue;
            const int section = int(i);
            Section* record = internal::SectionAt(app, pupil, section);
            if (!record)
                continue;
            sectionFound = true;
            std::string why = app.SectionReadOnlyReason(pupil, section);
            if (why.empty() && record->unreadable)
                why = "This section is stored in a form this version can't read yet, so it can't be changed here.";
            if (!why.empty()) {
                reason = std::move(why);
                continue;
            }
            record->text = text;
            if (record->state == kNotStarted && !text.empty())
                record->state = kStarted;
            // The Section text pane shows the text afresh when it holds this section.
            if (app.sectionPanePupil == pupil && app.sectionPaneSection == section)
                app.sectionPanePupil = -1;
            changed = true;
        }
    }
    if (changed)
        return;
    if (!pupilFound)
        reason = "That change is for a pupil who is no longer in this class, so it wasn't put back.";
    else if (!sectionFound)
        reason = "That change is for a section that is no longer in the pupil's report, so it wasn't put back.";
    ++app.undoSkips;
    app.undoSkipReason = reason;
    app.ShowStatus(std::move(reason));
}

// The key of the section a kept step is for: of the last section that matches its pupil and
// subject, as the step's actions reach every one of them. Empty when none matches.
std::string EarlierChangeKey(const App& app, const history::UndoStep& step)
{
    const ClassData& data = app.openClass;
    std::string key;
    for (int pupil = 0; pupil < data.PupilCount(); ++pupil) {
        if (data.pupils[size_t(pupil)].id != step.student)
            continue;
        const std::vector<SectionSpec>& specs = PupilLayout(data, pupil).sections;
        for (size_t i = 0; i < specs.size(); ++i) {
            if (specs[i].subject == step.subject)
                key = SectionKey(pupil, int(i));
        }
    }
    return key;
}

}

void App::KeepUndoStep(int pupil, int section, const std::string& oldText, const std::string& newText)
{
    if (KeptLimit(*this) <= 0 || !SignedInToSchool(*this) || !HasSection(pupil, section))
        return;
    const Pupil& record = openClass.pupils[size_t(pupil)];
    if (record.id == 0)
        return;
    if (!keptUndoLoaded)
        LoadUndoFile();

    history::UndoStep step;
    step.time = WallSeconds();
    step.report = openClass.reportSetId;
    step.student = record.id;
    step.subject = PupilLayout(openClass, pupil).sections[size_t(section)].subject;
    step.before = oldText;
    step.after = newText;
    keptUndo.push_back(std::move(step));

    // The limit is read each time: the setting may have been lowered since the last step.
    const size_t limit = size_t(KeptLimit(*this));
    if (keptUndo.size() > limit)
        keptUndo.erase(keptUndo.begin(), keptUndo.begin() + std::ptrdiff_t(keptUndo.size() - limit));
    keptUndoChanged = true;
}

void App::LoadUndoFile()
{
    keptUndoLoaded = true;
    keptUndo.clear();
    if (credentials.schoolCode.empty())
        return;
    std::string text;
    SignInEntropy entropy(*this);
    if (!platform::ReadProtectedFile(SchoolFolder() / kUndoFileName, entropy.text, text))
        return;
    keptUndo = history::ReadUndoSteps(text);
    WipeText(text);
}

void App::SaveUndoFile()
{
    // With no steps to keep, a file left from before goes too, whether or not the list changed
    // in this session: it holds texts the teacher no longer wants kept.
    const bool noneKept = settings.undo_kept <= 0;
    if ((!keptUndoChanged && !noneKept) || credentials.schoolCode.empty())
        return;
    // Cleared whatever happens next: a file that can't be written now is not retried until
    // the list changes again.
    keptUndoChanged = false;
    const std::filesystem::path path = SchoolFolder() / kUndoFileName;
    if (noneKept || keptUndo.empty()) {
        (void)platform::RemoveProtectedFile(path);
        return;
    }
    std::string text = history::WriteUndoSteps(keptUndo);
    SignInEntropy entropy(*this);
    (void)platform::WriteProtectedFile(path, entropy.text, text);
    WipeText(text);
}

void App::ClearUndoForClass()
{
    UndoHistory::ClearList(undo.done);
    UndoHistory::ClearList(undo.redo);
    // Nothing recorded after this joins a step from before.
    undo.lastGroupMergeable = false;
    ++undo.changeCount;

    if (KeptLimit(*this) <= 0 || openClass.pupils.empty() || !SignedInToSchool(*this))
        return;
    if (!keptUndoLoaded)
        LoadUndoFile();
    if (keptUndo.empty())
        return;

    // Each section's chain, in class order and then layout order, so that steps of equal time
    // come back in that order.
    std::vector<history::UndoStep> combined;
    for (int pupil = 0; pupil < openClass.PupilCount() && size_t(pupil) < openClass.reports.size(); ++pupil) {
        const std::int32_t pupilId = openClass.pupils[size_t(pupil)].id;
        if (pupilId == 0)
            continue; // no step is ever kept for a pupil without a school id
        const std::vector<SectionSpec>& specs = PupilLayout(openClass, pupil).sections;
        const std::vector<Section>& sections = openClass.reports[size_t(pupil)].sections;
        for (size_t i = 0; i < specs.size() && i < sections.size(); ++i) {
            std::vector<history::UndoStep> chain
                = history::UndoChain(keptUndo, openClass.reportSetId, pupilId, specs[i].subject, sections[i].text);
            for (history::UndoStep& step : chain)
                combined.push_back(std::move(step));
        }
    }
    std::stable_sort(combined.begin(), combined.end(),
        [](const history::UndoStep& a, const history::UndoStep& b) { return a.time < b.time; });

    App* program = this;
    for (history::UndoStep& step : combined) {
        std::string key = EarlierChangeKey(*this, step);
        if (key.empty())
            continue;
        auto before = std::make_shared<const std::string>(std::move(step.before));
        auto after = std::make_shared<const std::string>(std::move(step.after));
        const std::int32_t pupilId = step.student;
        const std::int32_t subject = step.subject;
        undo.Record(
            kEarlierChange,
            [program, pupilId, subject, before] { PutEarlierText(*program, pupilId, subject, *before); },
            [program, pupilId, subject, after] { PutEarlierText(*program, pupilId, subject, *after); },
            { std::move(key) });
        undo.lastGroupMergeable = false;
    }
}

}
