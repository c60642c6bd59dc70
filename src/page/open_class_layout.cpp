/*
 * Answers questions about a pupil's report sections by first choosing the layout that pupil uses
 * and then finding the section in it. A section number counts the report and grid parts in order,
 * so walks over the part list skip titles and other kinds, and a layout's parts and sections must
 * agree in that order. What a teacher may see depends first on whether the pupil is their own,
 * then on the listed subjects. Apart from these, picture references are turned into ids, with 0
 * for none.
 */
#include "page/open_class_layout.h"

#include <algorithm>
#include <cstdlib> // strtoll

namespace qm {

namespace {

bool ValidPupil(const ClassData& data, int pupil)
{
    return pupil >= 0 && pupil < data.PupilCount();
}

bool IsOwnTeacher(const ClassData& data, int pupil)
{
    if (!ValidPupil(data, pupil))
        return false;
    const Pupil& record = data.pupils[size_t(pupil)];
    // A user id of 0 matches nobody here, so a pupil whose teacher is also 0 isn't taken for the
    // user's own.
    if (data.userId != 0 && record.teacher == data.userId)
        return true;
    // A restricted teacher who opened all classes still writes every section of their own class.
    return data.teacherClass > 0 && record.form == data.teacherClass;
}

bool HasNonBlank(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; });
}

// The n-th report or grid part of a layout, or null.
const page::Part* NthSectionPart(const OpenLayout& layout, int n)
{
    if (n < 0)
        return nullptr;
    int count = 0;
    for (const page::Part& part : layout.parts) {
        if (!IsTextBoxKind(part.kind))
            continue;
        // Only report and grid parts raise the count: in title, report, grid, n = 1 gives the
        // grid.
        if (count++ == n)
            return &part;
    }
    return nullptr;
}

}

bool IsTextBoxKind(std::int32_t kind)
{
    return kind == page::kReportPart || kind == page::kGridPart;
}

const OpenLayout& PupilLayout(const ClassData& data, int pupil)
{
    // The reports list may be shorter than the pupil list, so the position is checked against it
    // and not against the pupil count.
    if (pupil >= 0 && size_t(pupil) < data.reports.size()) {
        const int index = data.reports[size_t(pupil)].layoutIndex;
        if (index >= 0 && size_t(index) < data.otherLayouts.size())
            return data.otherLayouts[size_t(index)];
    }
    return data.layout;
}

int MatchSectionIndex(const ClassData& data, int pupil, int classSection)
{
    if (classSection < 0 || size_t(classSection) >= data.layout.sections.size())
        return -1;
    const OpenLayout& layout = PupilLayout(data, pupil);
    // Compares addresses, not contents: PupilLayout returns a reference to the class's own layout
    // when no other applies, and then the positions already agree. Returning a copy there would
    // break this test.
    if (&layout == &data.layout)
        return classSection;
    const SectionSpec& wanted = data.layout.sections[size_t(classSection)];
    // Subject 0 means no subject, so matching on it would pair unrelated sections.
    if (wanted.subject == 0)
        return -1;
    for (size_t i = 0; i < layout.sections.size(); ++i) {
        const SectionSpec& spec = layout.sections[i];
        if (spec.subject == wanted.subject && spec.grid == wanted.grid)
            return int(i);
    }
    return -1;
}

int SectionAccessMode(const ClassData& data, int pupil)
{
    return IsOwnTeacher(data, pupil) ? 0 : data.subjectRule;
}

bool IsSectionHidden(const ClassData& data, int pupil, int section)
{
    // Mode 0 hides nothing whatever the list holds, and an empty list restricts no subject under
    // the other modes.
    if (section < 0 || SectionAccessMode(data, pupil) == 0 || data.otherSubjects.empty())
        return false;
    auto isRestricted = [&](std::int32_t subject) {
        return std::find(data.otherSubjects.begin(), data.otherSubjects.end(), subject) != data.otherSubjects.end();
    };
    const OpenLayout& layout = PupilLayout(data, pupil);
    // A section of a subject is decided by its own subject: subjects without a title (names
    // beginning with ";") and advanced layouts without titles must hide too. Only a section
    // of no subject falls back on the title before it.
    bool underRestrictedTitle = false;
    int count = 0;
    for (const page::Part& part : layout.parts) {
        if (part.kind == page::kTitlePart) {
            // Each title replaces the state of the one before, so a title of an unrestricted
            // subject ends the restriction.
            underRestrictedTitle = isRestricted(part.subject);
            continue;
        }
        if (!IsTextBoxKind(part.kind))
            continue;
        if (count++ == section)
            return part.subject != 0 ? isRestricted(part.subject) : underRestrictedTitle;
    }
    return false;
}

bool SectionIsGrid(const ClassData& data, int pupil, int section)
{
    const OpenLayout& layout = PupilLayout(data, pupil);
    return section >= 0 && size_t(section) < layout.sections.size() && layout.sections[size_t(section)].grid;
}

std::string SectionBoxText(const ClassData& data, int pupil, int section)
{
    if (!ValidPupil(data, pupil))
        return std::string();
    if (size_t(pupil) < data.reports.size()) {
        const std::vector<Section>& sections = data.reports[size_t(pupil)].sections;
        // Stored text of only spaces, tabs or line ends counts as blank; other text is returned
        // untrimmed.
        if (section >= 0 && size_t(section) < sections.size() && HasNonBlank(sections[size_t(section)].text))
            return sections[size_t(section)].text;
    }
    const page::Part* part = NthSectionPart(PupilLayout(data, pupil), section);
    return part ? part->text : std::string();
}

}

namespace qm::render {

std::int32_t PictureIndex(const ReportPictures& pictures, std::string_view reference, const Pupil* pupil)
{
    const bool own = pupil && pupil->hasOwnClass;
    // A pupil with an own class uses its own list even when that is empty; the class's teachers
    // don't fill in.
    const std::vector<std::int32_t>& teachers = own ? pupil->teacherSignatures : pictures.teacherSignatures;
    if (reference == "logo")
        return pictures.logo;
    if (reference == "portrait")
        return pupil ? pupil->image : 0;
    if (reference == "signature:head")
        return pictures.headSignature;
    if (reference == "signature:deputy")
        return pictures.deputySignature;
    if (reference == "signature:teacher")
        return teachers.empty() ? 0 : teachers.front();
    if (reference == "classphoto")
        return own ? pupil->classPhoto : pictures.classPhoto;
    constexpr std::string_view teacherPrefix = "signature:teacher:";
    if (reference.substr(0, teacherPrefix.size()) == teacherPrefix) {
        // strtoll stops at the largest value rather than overflowing, unlike atol.
        const long long n = std::strtoll(std::string(reference.substr(teacherPrefix.size())).c_str(), nullptr, 10);
        // "signature:teacher:1" gives the second teacher; a suffix without digits reads as 0 and
        // gives the first.
        return n >= 0 && static_cast<unsigned long long>(n) < teachers.size() ? teachers[size_t(n)] : 0;
    }
    constexpr std::string_view imagePrefix = "image:";
    if (reference.substr(0, imagePrefix.size()) == imagePrefix) {
        const auto found = pictures.named.find(std::string(reference.substr(imagePrefix.size())));
        return found == pictures.named.end() ? 0 : found->second;
    }
    return 0;
}

}
