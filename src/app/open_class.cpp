// The program object's access to the open class: which sections exist, their keys, the
// order of the pupils list and moving to another pupil.

#include "app/app.h"

#include "page/open_class_layout.h"

#include <algorithm>
#include <cstdint>

namespace qm {

char lastCommandText[96] = {};

// Both numbers are zero-based positions, so pupil 3, section 1 gives "3:1". SetSectionText records
// its undo step under this key, and the key names a place in the list, not a particular pupil.
std::string SectionKey(int pupil, int section)
{
    return std::to_string(pupil) + ":" + std::to_string(section);
}

bool App::HasSection(int pupil, int section) const
{
    // The pupil is checked first because PupilLayout is then asked for that pupil's layout.
    if (pupil < 0 || pupil >= openClass.PupilCount())
        return false;
    return section >= 0 && size_t(section) < PupilLayout(openClass, pupil).sections.size();
}

// An empty string means that nothing is being edited, or that the edited section isn't in the
// current pupil's layout.
std::string App::CurrentSectionKey() const
{
    if (!edit.editing || !HasSection(currentPupil, edit.editedSection))
        return std::string();
    return SectionKey(currentPupil, edit.editedSection);
}

// Translates a section's position in the pupil's layout to its position in the class layout, or -1
// when there is none.
int App::ClassSectionIndex(int pupil, int section) const
{
    const OpenLayout& layout = PupilLayout(openClass, pupil);
    // The addresses are compared: a pupil who uses the class layout itself needs only a range
    // check.
    if (&layout == &openClass.layout)
        return section >= 0 && size_t(section) < layout.sections.size() ? section : -1;
    if (section < 0 || size_t(section) >= layout.sections.size())
        return -1;
    const std::int32_t subject = layout.sections[size_t(section)].subject;
    // The first section with the same subject wins. With class subjects 5, 7, 7, a pupil's section
    // of subject 7 gives 1, never 2.
    for (size_t i = 0; i < openClass.layout.sections.size(); ++i) {
        if (openClass.layout.sections[i].subject == subject)
            return int(i);
    }
    return -1;
}

std::string App::SectionRangeHint(int pupil) const
{
    const size_t count = PupilLayout(openClass, pupil).sections.size();
    if (count == 0)
        return "This report has no sections.";
    return "Use section 1 to " + std::to_string(count) + " of this pupil's report.";
}

namespace {

// Compared field by field in this order; fields the chosen grouping doesn't use stay equal for all
// pupils and so decide nothing.
struct OrderKey {
    std::int32_t group = 0;
    std::int32_t subgroup = 0;
    std::string measure;
    std::string name;
};

std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

}

// Returns positions in openClass.pupils in display order; the pupils themselves aren't moved.
std::vector<int> App::PupilOrder() const
{
    const int count = openClass.PupilCount();
    // The low bit chooses surname first and the rest the grouping: 7 gives surname first and
    // grouping 3, which reads app[2].
    const int sort = std::clamp(settings.pupil_sort, 0, 13);
    const bool surnameFirst = (sort & 1) != 0;
    const int grouping = sort / 2; // 0 names, 1-4 a measure, 5 class, 6 year

    std::vector<OrderKey> keys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Pupil& pupil = openClass.pupils[size_t(i)];
        OrderKey& key = keys[size_t(i)];
        const std::string forename = LowerAscii(pupil.knownAs.empty() ? pupil.forename : pupil.knownAs);
        const std::string surname = LowerAscii(pupil.surname);
        // The separator sorts below letters, so "ann" with any surname comes before "anna".
        key.name = surnameFirst ? surname + '\x1F' + forename : forename + '\x1F' + surname;
        if (grouping >= 1 && grouping <= 4)
            key.measure = LowerAscii(pupil.app[grouping - 1]);
        // The large number puts pupils without a class after the others.
        if (grouping == 5)
            key.group = pupil.form > 0 ? pupil.classPosition : 0x100000;
        if (grouping == 6) {
            if (pupil.form > 0) {
                // The pupil's own year stands unless the class is found in schoolClasses, whose
                // year then replaces it.
                key.group = pupil.year;
                for (const ClassYear& each : openClass.schoolClasses) {
                    if (each.id == pupil.form) {
                        key.group = each.year;
                        break;
                    }
                }
                key.subgroup = pupil.classPosition;
            } else {
                key.group = 0x100000;
            }
        }
    }

    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    // Pupils whose keys are equal keep their class order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const OrderKey& x = keys[size_t(a)];
        const OrderKey& y = keys[size_t(b)];
        if (x.group != y.group)
            return x.group < y.group;
        if (x.subgroup != y.subgroup)
            return x.subgroup < y.subgroup;
        // std::string compares as unsigned bytes, a prefix first.
        if (int c = x.measure.compare(y.measure); c != 0)
            return c < 0;
        return x.name.compare(y.name) < 0;
    });
    return order;
}

void App::SelectPupil(int position)
{
    const int count = openClass.PupilCount();
    if (count == 0)
        return;
    if (edit.editing) {
        // Runs while currentPupil and editedSection still name the section being edited.
        FlushTyping();
        edit.editing = false;
        edit.editedSection = -1;
        edit.dragging = false;
    }
    // Worked out before currentPupil changes, since currentSection is a position in the old
    // pupil's layout.
    const int classSection = ClassSectionIndex(currentPupil, currentSection);
    showSelectedTab = true;
    // Wraps at both ends: in a class of 30, -1 gives 29 and 30 gives 0.
    const int pupil = ((position % count) + count) % count;

    // A selection of several pupils survives moving among them, but not moving to a pupil outside
    // it.
    if (selectedPupils.size() >= 2
        && std::find(selectedPupils.begin(), selectedPupils.end(), pupil) == selectedPupils.end())
        selectedPupils.clear();

    int section = MatchSectionIndex(openClass, pupil, classSection);
    if (section < 0) {
        // Held at 0 for an empty layout, so that the clamp's upper bound never falls below its
        // lower one.
        const int last = std::max(int(PupilLayout(openClass, pupil).sections.size()) - 1, 0);
        section = std::clamp(currentSection, 0, last);
    }
    currentPupil = pupil;
    currentSection = section;
    // The page view starts at the top, then brings the section being written into view, so
    // that going through the class keeps the teacher's place instead of the front page.
    scrollPageToTop = true;
    reportView.scrollToSection = section;
    undo.lastGroupMergeable = false;
    FlushSections();
}

MarkupContext App::MarkupContextFor(int pupil, int section) const
{
    return MakeMarkupContext(openClass, school, pupil, section, settings.surname_first);
}

}
