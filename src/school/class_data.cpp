#include "school/class_data.h"

#include "page/section_list.h"
#include "school/subjects.h"
#include "text/text_functions.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

// Building the open class (MakeClassData):
//
//   MakeClassData()
//   | report set, past flag, page style, grades, name of the set
//   | the class itself (FindClass, ClassInfoFor) - stop here when it doesn't exist
//   | logo, head's and deputy's signatures, pictures by id and by name
//   | ChoosePupils()            the pupils in the open class, each with its class, document
//   |                           and layout id for this report set
//   | the class layout id       the class's own, or the one most chosen pupils use
//   | LoadOpenLayout()          the class layout and its starting texts
//   | for every chosen pupil:   MakePupil(), its layout (otherLayouts), MakeReport()
//
// The documents and paragraphs of the report set are indexed once per build by pupil (and
// subject), so a large school is built in time linear in its tables rather than pupils times
// paragraphs. The class details are made once per class per build (ClassInfoCache).

namespace qm {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsBlankText(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), IsSpace);
}

std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

// Lower-cased, with every blank (space or tab) removed: the form in which access texts name
// classes.
std::string AccessForm(std::string_view text)
{
    std::string form;
    form.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\t')
            continue;
        form += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return form;
}

std::string TrimSpace(std::string_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsSpace(text[start]))
        ++start;
    while (end > start && IsSpace(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

std::int32_t WholeNumber(std::string_view text)
{
    return text::ClampToInt32(text::ToInt(text));
}

std::string YearText(std::int32_t year)
{
    switch (year) {
    case -2:
        return "Nursery 1";
    case -1:
        return "Nursery 2";
    case 0:
        return "Reception";
    default:
        return std::to_string(year);
    }
}

// True when the access text names the class whose access key is `key` ("*" and the class's
// name in access form) among the items of its current part.
bool AccessNamesClass(std::string_view access, const std::string& key)
{
    if (access.find('*') == std::string_view::npos)
        return false;
    const std::string current = AccessForm(access.substr(0, access.find('|')));
    for (const std::string& item : text::Split(current, ',')) {
        if (item == key)
            return true;
    }
    return false;
}

// A user teaches a class when it is their own class, or when their access text names them its
// teacher.
bool TeachesClass(const legacy::User& user, std::int32_t classId, const std::string& key)
{
    return user.form == classId || AccessNamesClass(user.access, key);
}

const legacy::Report* FindReportSet(const legacy::SchoolRecord& school, std::int32_t id)
{
    const legacy::Report* found = nullptr;
    for (const legacy::Report& report : school.reports) {
        if (report.id == id)
            found = &report;
    }
    return found;
}

// The layout of class `classId` for the report set: the set's slot picks one of the class's
// three layouts, the first slot standing in for an empty one.
std::int32_t ClassLayoutId(const legacy::SchoolRecord& school, const legacy::Report* reportSet, std::int32_t classId)
{
    const legacy::Form* form = FindClass(school, classId);
    if (!form)
        return 0;
    if (!reportSet)
        return form->profile;
    std::int32_t picked = form->profile;
    if (reportSet->layout == 1)
        picked = form->profile1;
    else if (reportSet->layout == 2)
        picked = form->profile2;
    return picked != 0 ? picked : form->profile;
}

std::uint64_t SectionKey(std::int32_t student, std::int32_t subject)
{
    return (std::uint64_t(std::uint32_t(student)) << 32) | std::uint32_t(subject);
}

// The report set's documents and paragraphs by pupil, for one build.
struct ReportSetIndex {
    std::unordered_map<std::int32_t, const legacy::Document*> documents; // the last per pupil
    std::unordered_map<std::uint64_t, std::vector<const legacy::Paragraph*>> paragraphs; // by pupil and subject, in order

    ReportSetIndex(const legacy::SchoolRecord& school, std::int32_t reportSet)
    {
        for (const legacy::Document& document : school.documents) {
            if (document.report == reportSet)
                documents[document.student] = &document;
        }
        for (const legacy::Paragraph& paragraph : school.paragraphs) {
            if (paragraph.report == reportSet)
                paragraphs[SectionKey(paragraph.student, paragraph.subject)].push_back(&paragraph);
        }
    }

    const legacy::Document* DocumentOf(std::int32_t student) const
    {
        auto found = documents.find(student);
        return found == documents.end() ? nullptr : found->second;
    }

    const std::vector<const legacy::Paragraph*>* ParagraphsOf(std::int32_t student, std::int32_t subject) const
    {
        auto found = paragraphs.find(SectionKey(student, subject));
        return found == paragraphs.end() ? nullptr : &found->second;
    }
};

// A pupil chosen for the open class, with what this report set says about them.
struct ChosenPupil {
    const legacy::Student* record = nullptr;
    const legacy::Document* document = nullptr; // null when the pupil has none in this set
    std::int32_t form = 0;                      // the pupil's class in this report set
    std::int32_t layout = 0;                    // the layout the pupil's sections come from
};

bool KeepsPupil(std::int32_t classId, std::int32_t form, const std::optional<std::vector<std::int32_t>>& allowedClasses)
{
    if (classId >= 1)
        return form == classId;
    if (classId == -2)
        return form == 0;
    if (classId == -1) {
        if (form < 1)
            return false;
        return !allowedClasses || std::find(allowedClasses->begin(), allowedClasses->end(), form) != allowedClasses->end();
    }
    return true;
}

std::vector<ChosenPupil> ChoosePupils(const legacy::SchoolRecord& school, const ClassData& data, const legacy::Report* reportSet,
    const ReportSetIndex& index, const std::optional<std::vector<std::int32_t>>& allowedClasses)
{
    std::vector<ChosenPupil> chosen;
    for (const legacy::Student& student : school.students) {
        ChosenPupil pupil;
        pupil.record = &student;
        pupil.document = index.DocumentOf(student.id);
        // A past report set holds only the pupils who had a report in it, in the class they
        // were in then.
        if (data.past && !pupil.document)
            continue;
        pupil.form = student.form;
        if (data.past && pupil.document->form != 0)
            pupil.form = pupil.document->form;
        if (!KeepsPupil(data.classId, pupil.form, allowedClasses))
            continue;
        const std::int32_t own = data.past ? pupil.document->profile : student.profile;
        pupil.layout = own != 0 ? own : ClassLayoutId(school, reportSet, pupil.form);
        chosen.push_back(pupil);
    }
    return chosen;
}

// The layout most of the pupils use (layout 0 not counted), the smallest id among equal
// counts; 0 when none has one.
std::int32_t MostUsedLayout(const std::vector<ChosenPupil>& pupils)
{
    std::map<std::int32_t, int> counts;
    for (const ChosenPupil& pupil : pupils) {
        if (pupil.layout != 0)
            ++counts[pupil.layout];
    }
    std::int32_t best = 0;
    int bestCount = 0;
    for (const auto& [id, count] : counts) {
        // The map runs in increasing id, so only a strictly larger count replaces.
        if (count > bestCount) {
            best = id;
            bestCount = count;
        }
    }
    return best;
}

// The pupil's own teacher: the signed-in user when the pupil's class is theirs, else the first
// user whose own class it is.
std::int32_t OwnTeacher(const legacy::SchoolRecord& school, std::int32_t form)
{
    if (form < 1)
        return 0;
    std::int32_t first = 0;
    for (const legacy::User& user : school.users) {
        if (user.id == 0 || user.form != form)
            continue;
        if (user.id == school.userId)
            return user.id;
        if (first == 0)
            first = user.id;
    }
    return first;
}

Pupil MakePupil(const legacy::SchoolRecord& school, const ChosenPupil& chosen)
{
    const legacy::Student& record = *chosen.record;
    Pupil pupil;
    pupil.id = record.id;
    pupil.form = chosen.form;
    pupil.profile = record.profile;
    pupil.year = record.year;
    pupil.forename = record.forename.empty() ? record.knownAs : record.forename;
    if (record.knownAs != pupil.forename)
        pupil.knownAs = record.knownAs;
    pupil.surname = record.surname;
    pupil.gender = record.gender;
    pupil.upn = record.upn;
    pupil.image = record.image;
    if (record.dob.size() >= 10)
        pupil.dob = record.dob.substr(0, 10);
    pupil.copies = record.copies >= 2 ? record.copies : 1;
    pupil.teacher = OwnTeacher(school, chosen.form);
    if (chosen.document) {
        for (int i = 0; i < 4; ++i)
            pupil.app[i] = chosen.document->app[i];
    }
    return pupil;
}

std::int32_t SectionState(std::int32_t paragraphState)
{
    if (paragraphState == 2)
        return kStarted;
    if (paragraphState >= 3)
        return kFinished;
    return kNotStarted;
}

std::int32_t SectionAssessment(std::int32_t paragraphAssessment)
{
    if (paragraphAssessment >= 1 && paragraphAssessment <= 3)
        return paragraphAssessment - 1;
    return kNoAssessment;
}

PupilReport MakeReport(const ChosenPupil& chosen, const OpenLayout& layout, const std::vector<std::string>& startingTexts,
    const ReportSetIndex& index)
{
    PupilReport report;
    if (const legacy::Document* document = chosen.document) {
        report.document = document->id;
        report.attended = document->attended;
        report.late = document->late;
        report.unauthorised = document->unauthorised;
        report.total = document->total;
    }
    report.sections.resize(layout.sections.size());
    for (size_t s = 0; s < layout.sections.size(); ++s) {
        Section& section = report.sections[s];
        if (const auto* matches = index.ParagraphsOf(chosen.record->id, layout.sections[s].subject)) {
            // Every match is applied in turn, so the last one wins.
            for (const legacy::Paragraph* paragraph : *matches) {
                section.paragraph = paragraph->id;
                section.text = paragraph->bodyUnreadable ? std::string() : paragraph->body;
                section.unreadable = paragraph->bodyUnreadable;
                section.state = SectionState(paragraph->state);
                section.assessment = SectionAssessment(paragraph->assessment);
                section.checksum = paragraph->checksum;
                section.grade = paragraph->grade;
                section.assessText = paragraph->assessText;
                section.scaler = paragraph->scaler;
                if (report.document == 0)
                    report.document = paragraph->document;
            }
        }
        // An unreadable text stays empty: the starting text would otherwise overwrite the
        // server's text at the next save.
        if (!section.unreadable && IsBlankText(section.text) && s < startingTexts.size())
            section.text = startingTexts[s];
        // The copy as saved: a starting text counts as saved, not as a change.
        section.savedText = section.text;
        section.savedState = section.state;
        section.savedAssessment = section.assessment;
        section.savedScaler = section.scaler;
        section.savedAssessText = section.assessText;
        section.savedGrade = section.grade;
    }
    return report;
}

}

const legacy::Form* FindClass(const legacy::SchoolRecord& school, std::int32_t id)
{
    for (const legacy::Form& form : school.forms) {
        if (form.id == id)
            return &form;
    }
    return nullptr;
}

const ClassInfo& ClassInfoFor(const legacy::SchoolRecord& school, ClassInfoCache& cache, std::int32_t id)
{
    auto [entry, made] = cache.try_emplace(id);
    ClassInfo& info = entry->second;
    if (!made)
        return info;
    // A class that isn't in the table has no details, and no place among the class names.
    const legacy::Form* form = FindClass(school, id);
    if (!form)
        return info;

    // The hidden mark was taken off the name when the table was read.
    info.name = form->name;
    info.year = YearText(form->year);
    info.photo = form->image;

    const std::string key = "*" + AccessForm(info.name);
    for (const legacy::User& user : school.users) {
        if (!TeachesClass(user, id, key))
            continue;
        info.teachers.push_back(user.fullName);
        if (user.image != 0)
            info.signatures.push_back(user.image);
    }

    std::vector<std::string> names;
    names.reserve(school.forms.size());
    for (const legacy::Form& each : school.forms)
        names.push_back(LowerAscii(each.name));
    std::sort(names.begin(), names.end());
    const auto place = std::lower_bound(names.begin(), names.end(), LowerAscii(info.name));
    info.position = std::int32_t(place - names.begin()) + 1;
    return info;
}

bool LoadOpenLayout(const legacy::SchoolRecord& school, std::int32_t id, OpenLayout& layout, std::vector<std::string>& startingTexts)
{
    const legacy::Profile* profile = nullptr;
    for (const legacy::Profile& each : school.profiles) {
        if (each.id == id)
            profile = &each;
    }
    if (!profile)
        return false;

    layout = OpenLayout();
    // The hidden mark was taken off the name when the table was read.
    layout.name = profile->name;
    layout.landscape = profile->orientation != 0;
    layout.parts = legacy::ProfileEntries(*profile, school.subjects);
    for (const page::Part& part : layout.parts) {
        if (part.kind != page::kReportPart && part.kind != page::kGridPart)
            continue;
        startingTexts.push_back(part.text);
        SectionSpec spec;
        spec.title = legacy::SubjectName(school.subjects, part.subject);
        for (const legacy::Subject& subject : school.subjects) {
            if (subject.id == part.subject)
                spec.bank = subject.bank;
        }
        spec.subject = part.subject;
        spec.number1 = part.minWords;
        spec.number2 = part.maxWords;
        spec.grid = part.kind == page::kGridPart;
        layout.sections.push_back(std::move(spec));
    }
    return true;
}

ClassData MakeClassData(const legacy::SchoolRecord& school, std::int32_t classId, std::int32_t reportSet,
    const std::optional<std::vector<std::int32_t>>& allowedClasses)
{
    ClassData data;
    data.classId = classId;
    data.reportSetId = reportSet;
    data.userId = school.userId;
    for (const legacy::Form& form : school.forms)
        data.schoolClasses.push_back({ form.id, form.year });

    const legacy::Report* found = FindReportSet(school, reportSet);
    data.past = reportSet != school.details.report;
    data.style = page::StyleFromKeys(school.details.variables);
    data.grades = ParseKeyValueLines(school.details.grades);
    // The style carries the grades too, for the layouts' own styles made from it.
    data.style.grades = data.grades;
    if (found)
        data.reportSetName = found->name;

    ClassInfoCache classes;
    if (classId >= 1) {
        if (!FindClass(school, classId))
            return data;
        const ClassInfo& info = ClassInfoFor(school, classes, classId);
        data.className = info.name;
        data.classYear = info.year;
        data.classTeachers = info.teachers;
        data.teacherSignatures = info.signatures;
        data.classPhoto = info.photo;
    } else {
        data.className = classId == -2 ? "Not in a class" : "All classes";
    }

    data.logo = school.details.image;
    const std::int32_t head = WholeNumber(school.details.headTeacher);
    const std::int32_t deputy = WholeNumber(school.details.deputyHead);
    for (const legacy::User& user : school.users) {
        if (user.id == 0)
            continue;
        if (user.id == head)
            data.headSignature = user.image;
        if (user.id == deputy)
            data.deputySignature = user.image;
    }

    for (const legacy::Image& image : school.images) {
        PictureInfo& info = data.pictures[image.id];
        info.offsetX = image.offsetX;
        info.offsetY = image.offsetY;
        info.resizeX = image.resizeX;
        info.resizeY = image.resizeY;
        info.crc = image.crc;
        info.imageType = image.imageType;
        std::string name = LowerAscii(TrimSpace(image.name));
        if (!name.empty())
            data.pictureIds.try_emplace(std::move(name), image.id);
    }

    const ReportSetIndex index(school, reportSet);
    const std::vector<ChosenPupil> chosen = ChoosePupils(school, data, found, index, allowedClasses);

    const std::int32_t classLayout = classId >= 1 ? ClassLayoutId(school, found, classId) : MostUsedLayout(chosen);
    std::vector<std::string> classStartingTexts;
    LoadOpenLayout(school, classLayout, data.layout, classStartingTexts);

    std::vector<std::int32_t> otherIds;                   // the ids of otherLayouts, same order
    std::vector<std::vector<std::string>> otherStartingTexts;
    data.pupils.reserve(chosen.size());
    data.reports.reserve(chosen.size());
    for (const ChosenPupil& each : chosen) {
        Pupil pupil = MakePupil(school, each);
        if (each.form >= 1) {
            const ClassInfo& info = ClassInfoFor(school, classes, each.form);
            pupil.className = info.name;
            pupil.classPosition = info.position;
            if (classId < 1) {
                pupil.classYear = info.year;
                pupil.classTeachers = info.teachers;
                pupil.classPhoto = info.photo;
                pupil.teacherSignatures = info.signatures;
            }
        }
        pupil.hasOwnClass = classId < 1;

        pupil.layoutName = data.layout.name;
        std::int32_t layoutIndex = -1;
        if (each.layout != classLayout) {
            auto known = std::find(otherIds.begin(), otherIds.end(), each.layout);
            if (known == otherIds.end()) {
                OpenLayout layout;
                std::vector<std::string> startingTexts;
                if (LoadOpenLayout(school, each.layout, layout, startingTexts)) {
                    data.otherLayouts.push_back(std::move(layout));
                    otherStartingTexts.push_back(std::move(startingTexts));
                    otherIds.push_back(each.layout);
                    known = otherIds.end() - 1;
                }
            }
            // A layout that doesn't exist leaves the pupil on the class's layout.
            if (known != otherIds.end()) {
                layoutIndex = std::int32_t(known - otherIds.begin());
                pupil.layoutName = data.otherLayouts[size_t(layoutIndex)].name;
            }
        }

        const bool own = layoutIndex >= 0;
        PupilReport report = MakeReport(each, own ? data.otherLayouts[size_t(layoutIndex)] : data.layout,
            own ? otherStartingTexts[size_t(layoutIndex)] : classStartingTexts, index);
        report.layoutIndex = layoutIndex;
        data.pupils.push_back(std::move(pupil));
        data.reports.push_back(std::move(report));
    }
    return data;
}

bool Section::IsChanged() const
{
    return text != savedText || state != savedState || assessment != savedAssessment || scaler != savedScaler
        || assessText != savedAssessText || grade != savedGrade;
}

}

namespace qm::legacy {

qm::SchoolInfo SchoolInfo(const SchoolRecord& school, const Credentials& credentials)
{
    qm::SchoolInfo info;
    info.code = credentials.schoolCode;
    info.schoolName = school.details.name;

    auto fullNameOf = [&school](std::int32_t id) -> std::string {
        if (id == 0)
            return std::string();
        for (const User& user : school.users) {
            if (user.id == id)
                return user.fullName;
        }
        return std::string();
    };
    info.headName = fullNameOf(WholeNumber(school.details.headTeacher));
    info.deputyName = fullNameOf(WholeNumber(school.details.deputyHead));

    // The school's administrator is the user whose user name is the school code.
    const std::string code = LowerAscii(credentials.schoolCode);
    for (const User& user : school.users) {
        qm::SchoolInfo::Teacher teacher;
        teacher.login = user.login;
        teacher.fullName = user.fullName;
        teacher.administrator = LowerAscii(user.login) == code;
        info.teachers.push_back(std::move(teacher));
    }

    for (const Report& report : school.reports) {
        if (!report.hidden)
            info.reportSets.push_back(report.name);
    }
    return info;
}

}
