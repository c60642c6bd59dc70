// The setters through which every change of a section passes, and the undo actions they
// record.
//
//   SetSectionText / SetSectionState / SetAssessment / SetAssessResult / SetTextSize / SetGrade
//   | SectionReadOnly(show reason)   refuse: the reason is on the status bar, false returned
//   | unchanged value                nothing recorded, true returned
//   | store, KeepUndoStep (text only)
//   | UndoHistory::Record(name, undo, redo, keys)
//
// The undo and redo actions name their section by position, as undo steps do everywhere, but
// the pupil list can change inside one open class (the pupil dialog re-reads the pupils, a
// refresh reloads the reports). So each action also carries who and what it was for: the
// pupil's school id (or names, in a school without ids) and the section's subject and title.
// When it runs it finds that pupil and section again; when they are gone, or the section may
// no longer be changed (the report set became a past one, rights changed), it changes nothing,
// counts itself in undoSkips and says why, rather than write into another pupil's report.

#include "app/open_class_internal.h"

#include "page/grades.h"
#include "page/open_class_layout.h"

#include <algorithm>
#include <memory>

namespace qm {

namespace internal {

Section* SectionAt(App& app, int pupil, int section)
{
    if (!app.HasSection(pupil, section) || size_t(pupil) >= app.openClass.reports.size())
        return nullptr;
    std::vector<Section>& sections = app.openClass.reports[size_t(pupil)].sections;
    return size_t(section) < sections.size() ? &sections[size_t(section)] : nullptr;
}

const Section* SectionAt(const App& app, int pupil, int section)
{
    return SectionAt(const_cast<App&>(app), pupil, section);
}

SectionTarget MakeTarget(const App& app, int pupil, int section)
{
    SectionTarget target;
    target.pupil = pupil;
    target.section = section;
    const Pupil& record = app.openClass.pupils[size_t(pupil)];
    target.pupilId = record.id;
    target.forename = record.forename;
    target.surname = record.surname;
    const SectionSpec& spec = PupilLayout(app.openClass, pupil).sections[size_t(section)];
    target.subject = spec.subject;
    target.title = spec.title;
    return target;
}

namespace {

bool SamePupil(const Pupil& record, const SectionTarget& target)
{
    if (target.pupilId != 0)
        return record.id == target.pupilId;
    return record.id == 0 && record.forename == target.forename && record.surname == target.surname;
}

}

bool FindTarget(const App& app, const SectionTarget& target, int& pupilOut, int& sectionOut)
{
    const ClassData& data = app.openClass;
    int pupil = -1;
    if (target.pupil >= 0 && target.pupil < data.PupilCount() && SamePupil(data.pupils[size_t(target.pupil)], target)) {
        pupil = target.pupil;
    } else if (target.pupilId != 0) {
        for (int i = 0; i < data.PupilCount(); ++i) {
            if (data.pupils[size_t(i)].id == target.pupilId) {
                pupil = i;
                break;
            }
        }
    }
    if (pupil < 0)
        return false;

    const std::vector<SectionSpec>& specs = PupilLayout(data, pupil).sections;
    auto same = [&](const SectionSpec& spec) { return spec.subject == target.subject && spec.title == target.title; };
    int section = -1;
    if (target.section >= 0 && size_t(target.section) < specs.size() && same(specs[size_t(target.section)])) {
        section = target.section;
    } else {
        auto found = std::find_if(specs.begin(), specs.end(), same);
        if (found != specs.end() && (target.subject != 0 || !target.title.empty()))
            section = int(found - specs.begin());
    }
    if (!SectionAt(app, pupil, section)) {
        pupilOut = pupil; // the pupil is there; the section isn't
        return false;
    }
    pupilOut = pupil;
    sectionOut = section;
    return true;
}

}

namespace {

using internal::SectionTarget;

// Finds the target's section in the open class as it is now; on failure counts the skip and
// puts the reason on the status bar.
Section* Resolve(App& app, const SectionTarget& target)
{
    auto skip = [&](std::string reason) -> Section* {
        ++app.undoSkips;
        app.undoSkipReason = reason;
        app.ShowStatus(std::move(reason));
        return nullptr;
    };

    int pupil = -1;
    int section = -1;
    if (!internal::FindTarget(app, target, pupil, section)) {
        if (pupil < 0)
            return skip("That change is for a pupil who is no longer in this class, so it wasn't put back.");
        return skip("That change is for a section that is no longer in the pupil's report, so it wasn't put back.");
    }
    Section* record = internal::SectionAt(app, pupil, section);
    if (std::string reason = app.SectionReadOnlyReason(pupil, section); !reason.empty())
        return skip(reason);

    // The Section text pane shows the text afresh when it holds this section.
    if (app.sectionPanePupil == pupil && app.sectionPaneSection == section)
        app.sectionPanePupil = -1;
    // Undone or redone, the change is kept where a restart finds it.
    app.NoteSectionChange();
    return record;
}

// Records one change of one field of a section, with actions that put it back.
template<typename Value, typename Store>
void RecordChange(App& app, int pupil, int section, std::string name, Value oldValue, Value newValue,
    std::vector<std::string> keys, Store store)
{
    auto target = std::make_shared<SectionTarget>(internal::MakeTarget(app, pupil, section));
    App* program = &app;
    app.NoteSectionChange();
    app.undo.Record(
        std::move(name),
        [program, target, oldValue, store] {
            if (Section* record = Resolve(*program, *target))
                store(*record, oldValue);
        },
        [program, target, newValue, store] {
            if (Section* record = Resolve(*program, *target))
                store(*record, newValue);
        },
        std::move(keys));
}

struct TextAndState {
    std::string text;
    std::int32_t state = kNotStarted;
};

}

bool App::SetSectionText(int pupil, int section, const std::string& text, const char* name)
{
    if (SectionReadOnly(pupil, section, true))
        return false;
    Section* record = internal::SectionAt(*this, pupil, section);
    if (!record)
        return false;
    if (record->text == text)
        return true;

    TextAndState before { record->text, record->state };
    record->text = text;
    if (record->state == kNotStarted && !text.empty())
        record->state = kStarted;
    TextAndState after { record->text, record->state };

    KeepUndoStep(pupil, section, before.text, after.text);
    RecordChange(*this, pupil, section, name ? name : "", std::move(before), std::move(after),
        { SectionKey(pupil, section) }, [](Section& s, const TextAndState& value) {
            s.text = value.text;
            s.state = value.state;
        });
    return true;
}

bool App::SetSectionState(int pupil, int section, SectionState state)
{
    if (SectionReadOnly(pupil, section, true))
        return false;
    Section* record = internal::SectionAt(*this, pupil, section);
    if (!record)
        return false;
    if (record->state == state)
        return true;
    const std::int32_t before = record->state;
    record->state = state;
    RecordChange(*this, pupil, section, state == kFinished ? "Mark finished" : "Mark not finished", before,
        std::int32_t(state), {}, [](Section& s, std::int32_t value) { s.state = value; });
    return true;
}

bool App::SetAssessment(int pupil, int section, Assessment value)
{
    if (SectionReadOnly(pupil, section, true))
        return false;
    Section* record = internal::SectionAt(*this, pupil, section);
    if (!record)
        return false;
    if (record->assessment == value)
        return true;
    const std::int32_t before = record->assessment;
    record->assessment = value;
    RecordChange(*this, pupil, section, "Assessment", before, std::int32_t(value), {},
        [](Section& s, std::int32_t v) { s.assessment = v; });
    return true;
}

bool App::SetAssessResult(int pupil, int section, const std::string& value)
{
    if (SectionReadOnly(pupil, section, true))
        return false;
    Section* record = internal::SectionAt(*this, pupil, section);
    if (!record)
        return false;
    if (record->assessText == value)
        return true;
    std::string before = record->assessText;
    record->assessText = value;
    RecordChange(*this, pupil, section, "Assessment result", std::move(before), value, {},
        [](Section& s, const std::string& v) { s.assessText = v; });
    return true;
}

bool App::SetTextSize(int pupil, int section, int size)
{
    if (SectionReadOnly(pupil, section, true))
        return false;
    Section* record = internal::SectionAt(*this, pupil, section);
    if (!record)
        return false;
    const std::string text = std::to_string(std::clamp(size, -100, 100));
    if (record->scaler == text)
        return true;
    std::string before = record->scaler;
    record->scaler = text;
    RecordChange(*this, pupil, section, "Text size", std::move(before), text, {},
        [](Section& s, const std::string& v) { s.scaler = v; });
    return true;
}

bool App::SetGrade(int pupil, int section, int grade, const std::string& given)
{
    // A section keeps the values of at most 49 grades.
    constexpr int kGradeFields = 49;
    if (SectionReadOnly(pupil, section, true))
        return false;
    if (grade < 0 || grade >= kGradeFields)
        return false;
    Section* record = internal::SectionAt(*this, pupil, section);
    if (!record)
        return false;

    // A comma or a line end in a value would move every later grade of the section to
    // another field, whoever sends the value (a script, the AI, the command channel).
    std::string value = given;
    std::erase_if(value, [](char c) { return c == ',' || c == '\r' || c == '\n'; });

    // Every field is followed by a comma.
    std::string text;
    for (int field = 0; field < kGradeFields; ++field) {
        text += field == grade ? value : CommaField(record->grade, field);
        text += ',';
    }

    // Every section of the pupil's layout with the same subject shares the grade.
    const std::vector<SectionSpec>& specs = PupilLayout(openClass, pupil).sections;
    const std::int32_t subject = specs[size_t(section)].subject;
    std::vector<int> linked;
    for (size_t i = 0; i < specs.size(); ++i) {
        if (int(i) == section || (subject != 0 && specs[i].subject == subject))
            linked.push_back(int(i));
    }

    // One step for all of them, under no section's key: it belongs to no one section's own
    // undo. Its actions find each section again and go through the same checks as a text
    // change's, so a grade put back or redone is a change to be saved like any other.
    struct Change {
        internal::SectionTarget target;
        std::string before;
    };
    auto changes = std::make_shared<std::vector<Change>>();
    for (int each : linked) {
        Section* target = internal::SectionAt(*this, pupil, each);
        // A section that already holds the value keeps its grade text as it is.
        if (!target || target->grade == text || CommaField(target->grade, grade) == value)
            continue;
        changes->push_back({ internal::MakeTarget(*this, pupil, each), target->grade });
        target->grade = text;
        if (sectionPanePupil == pupil && sectionPaneSection == each)
            sectionPanePupil = -1;
    }
    if (changes->empty())
        return true;
    App* program = this;
    NoteSectionChange();
    undo.Record(
        "Grade",
        [program, changes] {
            for (const Change& change : *changes) {
                if (Section* s = Resolve(*program, change.target))
                    s->grade = change.before;
            }
        },
        [program, changes, text] {
            for (const Change& change : *changes) {
                if (Section* s = Resolve(*program, change.target))
                    s->grade = text;
            }
        },
        {});
    return true;
}

}
