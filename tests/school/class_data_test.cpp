// The open class and the school header built from the school record: which pupils a class
// holds in the current and in a past report set, which layout each pupil's sections come from,
// the sections' texts and saved copies, the class details and the header; and a build from the
// stand-in school server's own replies.
#include "school/class_data.h"

#include "foundation/base64.h"
#include "page/open_class_layout.h"
#include "school/reply_fields.h"
#include "school/request_fields.h"
#include "school/school_client.h"
#include "school/subjects.h"
#include "support/school_server.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qm;
using namespace qm::legacy;

// [SECTION] A small school

constexpr std::int32_t kCurrentSet = 10;
// SmallSchool puts 10 in details.report, so a build for 10 is the current one. The tests expect
// any other number they check for this, 9 as well as the unknown 99, to give a past build.
constexpr std::int32_t kPastSet = 9;

// The layout text splits its items at colons and their fields at commas, so free text has to be
// encoded before it goes in. The URL alphabet has neither character, and leaving the padding out
// keeps the field to letters, digits, '-' and '_'. For example "a\tb" becomes "YQli".
std::string Encoded(std::string_view text)
{
    return Base64EncodeWith(text, base64UrlAlphabet, Base64Padding::No);
}

// Layout items in the layout text: a report box with its starting text, and a grid.
std::string ReportItem(std::int32_t subject, std::string_view startingText, int minWords = 0, int maxWords = 0)
{
    // The fields are found by their place. ReportItem(1, "x", 20, 80) gives "6,0,1,0,0,eA,20,80",
    // and an empty starting text still leaves its empty field between two commas, so the word
    // limits don't move up. The limits come back as number1 and number2 of the section.
    return "6,0," + std::to_string(subject) + ",0,0," + Encoded(startingText) + "," + std::to_string(minWords) + ","
        + std::to_string(maxWords);
}

// Builds the grid's item with two encoded fields: its settings, which have commas of their own and
// would otherwise be read as fields of the item, and its cells. The cells are also the text the
// grid's section starts with when the pupil has nothing written for that subject.
std::string GridItem(std::int32_t subject, std::string_view cells)
{
    return "12,0," + std::to_string(subject) + ",400," + Encoded("1,3,2,0,0,3,0,EEEEEE,FFFFFF,0") + "," + Encoded(cells);
}

// Makes an advanced layout, whose text is the item list built by ReportItem and GridItem. The
// simple editor's form, with advanced 0, is covered by the last test. Orientation 0 is expected to
// read as portrait, and both 1 and 2 as landscape.
Profile Layout(std::int32_t id, std::string name, std::string text, std::int32_t orientation = 0)
{
    Profile profile;
    profile.id = id;
    profile.advanced = 1;
    profile.orientation = orientation;
    profile.name = std::move(name);
    profile.sectionList = std::move(text);
    return profile;
}

// A class has three layout slots, and the report set's slot number picks between them: 0 takes
// profile, 1 takes profile1 and 2 takes profile2. A slot left at 0 is empty, and the build then
// falls back to profile. The image is the class photo.
Form Class(std::int32_t id, std::string name, std::int32_t year, std::int32_t profile, std::int32_t profile1 = 0,
    std::int32_t profile2 = 0, std::int32_t image = 0)
{
    Form form;
    form.id = id;
    form.name = std::move(name);
    form.year = year;
    form.profile = profile;
    form.profile1 = profile1;
    form.profile2 = profile2;
    form.image = image;
    return form;
}

// A user belongs to a class in two ways: form is their own class, and access may name further
// classes they teach. The image is their signature, with 0 for none.
User Teacher(std::int32_t id, std::string login, std::string fullName, std::int32_t form = 0, std::int32_t image = 0,
    std::string access = "")
{
    User user;
    user.id = id;
    user.login = std::move(login);
    user.fullName = std::move(fullName);
    user.form = form;
    user.image = image;
    user.access = std::move(access);
    return user;
}

// The surname is made from the id, so pupil 7 is "Surname7" and can be told apart in a failed
// check. The profile is the pupil's own layout, and 0 leaves the choice to the class.
Student PupilRecord(std::int32_t id, std::int32_t form, std::string forename, std::int32_t profile = 0)
{
    Student student;
    student.id = id;
    student.form = form;
    student.forename = std::move(forename);
    student.surname = "Surname" + std::to_string(id);
    student.profile = profile;
    student.dob = "2017-03-14";
    return student;
}

// A report of one pupil in one set. Its form and profile matter for a past set, where they say
// which class and which layout the report was written in; 0 in either means the report doesn't
// say, and the pupil's class or the class's layout is used.
Document DocumentOf(std::int32_t id, std::int32_t student, std::int32_t report, std::int32_t form, std::int32_t profile = 0)
{
    Document document;
    document.id = id;
    document.student = student;
    document.report = report;
    document.form = form;
    document.profile = profile;
    return document;
}

// State 2 and assessment 2 read as kStarted and kAt. The checksum is made from the id, so a
// section showing "c3" must have come from paragraph 3. No document is named, which a test has to
// set itself when it needs one.
Paragraph Text(std::int32_t id, std::int32_t student, std::int32_t subject, std::string body, std::int32_t report = kCurrentSet)
{
    Paragraph paragraph;
    paragraph.id = id;
    paragraph.report = report;
    paragraph.student = student;
    paragraph.subject = subject;
    paragraph.body = std::move(body);
    paragraph.state = 2;
    paragraph.assessment = 2;
    paragraph.checksum = "c" + std::to_string(id);
    return paragraph;
}

// Class 1 (layout 100, or 101 in spring sets, with its picture and two teachers), Owls (a
// nursery class) and Apple; layout 100 has a report box with a starting text, a grid and a
// report box without one; 200 is a pupil's own layout.
SchoolRecord SmallSchool()
{
    // The record comes without pupils, reports, paragraphs or pictures, so each test adds just
    // those its case depends on. A fresh copy is returned every time, and a test may change it
    // freely.
    SchoolRecord school;
    school.userId = 4;
    school.details.report = kCurrentSet;
    school.details.name = "Oakfield Primary";
    // Head and deputy are user ids kept as text. The blank before the 3 is deliberate: the number
    // must still be read, and lead to user 3's signature and name.
    school.details.headTeacher = "2";
    school.details.deputyHead = " 3";
    school.details.image = 50;
    // Grades are split at the carriage return. In "1Effort=1,2,3" the leading 1 switches the grade
    // on, "Effort" is its name and what follows the equals sign is its values.
    school.details.grades = "1Effort=1,2,3\r0Attainment=A,B,C";
    // Named settings that replace the defaults of page::Style one at a time; a name that is absent
    // here, such as bottom, must keep its default.
    school.details.variables = { { "top", "150" }, { "ofooter", "[surname]" } };
    // User 4 has class 1 as their own class, while user 5 has none and is a teacher of Owls and
    // Class 1 through the access text alone. User 5 also has no signature, so names and signatures
    // of a class differ in length.
    school.users = {
        Teacher(1, "Oakfield", "Ada Admin"),
        Teacher(2, "head", "Mrs Head", 0, 61),
        Teacher(3, "deputy", "Mr Deputy", 0, 62),
        Teacher(4, "jsmith", "Jane Smith", 1, 63),
        Teacher(5, "pbrown", "Peter Brown", 0, 0, "*Owls, * Class 1 |*"),
    };
    // The names are out of order and "apple" is in lower case on purpose. Compared as written it
    // would come after "Owls"; lower-cased first, the order is apple, class 1, owls.
    school.forms = {
        Class(1, "Class 1", 3, 100, 101, 0, 70),
        Class(2, "Owls", -2, 100),
        Class(3, "apple", 0, 100),
    };
    school.profiles = {
        Layout(100, "Main layout", ReportItem(1, "English starts here.", 20, 80) + ":" + GridItem(-5, "a\tb") + ":" + ReportItem(2, "")),
        Layout(101, "Spring layout", ReportItem(1, "Spring start."), 1),
        Layout(200, "Own layout", ReportItem(2, "Own start.") + ":" + ReportItem(1, "")),
    };
    // The name, then the comment bank. For "Maths>Number" the section's title is expected to be
    // the part after the '>', "Number". The negative id belongs to the grid.
    school.subjects = {
        { 1, "English", "English bank", "" },
        { 2, "Maths>Number", "Number bank", "" },
        { -5, "Behaviour", "", "" },
    };
    // The second value is the layout slot the set uses, and the last one hides the set from the
    // school header's list.
    school.reports = {
        { kCurrentSet, 0, "Summer 2027", "", false },
        { kPastSet, 0, "Summer 2026", "", false },
        { 11, 1, "Spring 2027", "", false },
        { 12, 2, "Winter 2026", "", false },
        { 13, 0, "Trial", "", true },
    };
    return school;
}

// Keeps the order of the build, so comparing with a plain list checks the pupils' order as well as
// who they are.
std::vector<std::int32_t> PupilIds(const ClassData& data)
{
    std::vector<std::int32_t> ids;
    for (const Pupil& pupil : data.pupils)
        ids.push_back(pupil.id);
    return ids;
}

// [SECTION] Choosing the pupils

TEST(ClassData, AClassThatDoesNotExistHasNoPupilsButTheReportSet)
{
    // Amy's record names class 5, which the school doesn't have. Choosing by that number alone
    // would find her, so the empty result shows that the class itself must exist first.
    SchoolRecord school = SmallSchool();
    school.students = { PupilRecord(1, 5, "Amy") };
    for (std::int32_t set : { kCurrentSet, kPastSet }) {
        const ClassData data = MakeClassData(school, 5, set);
        EXPECT_TRUE(data.pupils.empty());
        EXPECT_TRUE(data.reports.empty());
        EXPECT_EQ(data.className, "");
        EXPECT_EQ(data.classId, 5);
        EXPECT_EQ(data.reportSetId, set);
        EXPECT_EQ(data.reportSetName, set == kCurrentSet ? "Summer 2027" : "Summer 2026");
        // The report set is described even though no class was found, so the name, past, grades
        // and style must be filled in before the build gives up.
        EXPECT_EQ(data.past, set == kPastSet);
        ASSERT_EQ(data.grades.size(), 2u);
        EXPECT_EQ(data.grades[0].name, "Effort");
        EXPECT_TRUE(data.grades[0].on);
        EXPECT_EQ(data.grades[1].values, "A,B,C");
        EXPECT_EQ(data.style.top, 150);
        EXPECT_EQ(data.style.ofooter, "[surname]");
        EXPECT_EQ(data.style.bottom, page::Style().bottom);
        EXPECT_EQ(data.style.grades.size(), 2u);
        // The build stops before the school's pictures and the layout.
        EXPECT_EQ(data.logo, 0);
        EXPECT_TRUE(data.layout.name.empty());
    }
    // A report set that isn't in the school has no name, and is a past one.
    const ClassData unknown = MakeClassData(school, 1, 99);
    EXPECT_EQ(unknown.reportSetName, "");
    EXPECT_TRUE(unknown.past);
}

TEST(ClassData, WhichPupilsAClassHolds)
{
    SchoolRecord school = SmallSchool();
    // The ids run from 1 to 6 in table order. The check of each pupil's class below finds the
    // record at id - 1, so a pupil added in another order would be compared with the wrong record.
    school.students = {
        PupilRecord(1, 1, "A"), // in class 2 when the past set was written
        PupilRecord(2, 2, "B"),
        PupilRecord(3, 0, "C"), // in no class
        PupilRecord(4, 1, "D"), // no report in the past set
        PupilRecord(5, 3, "E"), // its past report names no class
        PupilRecord(6, 7, "F"), // a class the school doesn't have
    };
    // Pupil 1 has moved since: the past report names class 2, the record class 1. Reports 3 and 4
    // name no class, so pupil 3 stays in none and pupil 5 is placed by the record, in class 3.
    // Pupil 4's report is of the current set and doesn't bring the pupil into the past one.
    school.documents = {
        DocumentOf(1, 1, kPastSet, 2), DocumentOf(2, 2, kPastSet, 2), DocumentOf(3, 3, kPastSet, 0),
        DocumentOf(4, 5, kPastSet, 0), DocumentOf(5, 4, kCurrentSet, 1),
    };
    using Allowed = std::optional<std::vector<std::int32_t>>;
    // Class -2 means pupils in no class, and -1 means pupils in some class, narrowed by the
    // allowed list when there is one. With 2 and 3 allowed, -1 finds pupils 2 and 5. Zero and
    // other negative numbers take everyone and leave the list out of account, so 0 with just class
    // 2 allowed still gives six pupils.
    struct Case {
        std::int32_t classId;
        std::int32_t set;
        // No list and an empty list are opposites: nullopt puts no limit on the classes, while an
        // empty vector allows none of them and gives no pupils.
        Allowed allowed;
        std::vector<std::int32_t> pupils;
    };
    const Case cases[] = {
        { 1, kCurrentSet, std::nullopt, { 1, 4 } },
        { 2, kCurrentSet, std::nullopt, { 2 } },
        { -2, kCurrentSet, std::nullopt, { 3 } },
        { -1, kCurrentSet, std::nullopt, { 1, 2, 4, 5, 6 } },
        { -1, kCurrentSet, Allowed(std::vector<std::int32_t> { 2, 3 }), { 2, 5 } },
        { -1, kCurrentSet, Allowed(std::vector<std::int32_t> {}), {} },
        { 0, kCurrentSet, Allowed(std::vector<std::int32_t> { 2 }), { 1, 2, 3, 4, 5, 6 } },
        { -7, kCurrentSet, std::nullopt, { 1, 2, 3, 4, 5, 6 } },
        // The past set: only pupils with a report in it, placed by the report's class.
        { 1, kPastSet, std::nullopt, {} },
        { 2, kPastSet, std::nullopt, { 1, 2 } },
        { 3, kPastSet, std::nullopt, { 5 } },
        { -2, kPastSet, std::nullopt, { 3 } },
        { 0, kPastSet, std::nullopt, { 1, 2, 3, 5 } },
    };
    for (const Case& c : cases) {
        const ClassData data = MakeClassData(school, c.classId, c.set, c.allowed);
        EXPECT_EQ(PupilIds(data), c.pupils) << "class " << c.classId << " set " << c.set;
        // Reports and pupils run side by side, with the report at an index belonging to the pupil
        // at the same index. Code that sorts or drops entries in one has to do the same in the
        // other.
        EXPECT_EQ(data.reports.size(), data.pupils.size());
        // In the past set pupil 1 must show the class of the report, 2, and not the record's 1.
        // Pupil 5, whose report names no class, still has to show 3.
        for (const Pupil& pupil : data.pupils) {
            if (c.set == kPastSet && pupil.id == 1)
                EXPECT_EQ(pupil.form, 2) << "the class of the past report";
            else
                EXPECT_EQ(pupil.form, school.students[size_t(pupil.id - 1)].form);
        }
    }
}

TEST(ClassData, TheClassNameOfTheGroupsThatAreNotOneClass)
{
    // Any group that is neither a single class nor -2 goes by the same name, so -9 reads like 0. A
    // real class keeps its spelling, "apple", although places are worked out from lower-cased
    // names.
    const SchoolRecord school = SmallSchool();
    EXPECT_EQ(MakeClassData(school, -2, kCurrentSet).className, "Not in a class");
    EXPECT_EQ(MakeClassData(school, -1, kCurrentSet).className, "All classes");
    EXPECT_EQ(MakeClassData(school, 0, kCurrentSet).className, "All classes");
    EXPECT_EQ(MakeClassData(school, -9, kCurrentSet).className, "All classes");
    EXPECT_EQ(MakeClassData(school, 3, kCurrentSet).className, "apple");
}

// [SECTION] Sections

TEST(ClassData, SectionsTakeTheLastOfTheirParagraphs)
{
    SchoolRecord school = SmallSchool();
    school.students = { PupilRecord(1, 1, "Amy") };
    school.documents = { DocumentOf(40, 1, kCurrentSet, 1) };
    // Each value differs from what Text gives, so a section mixing the fields of two paragraphs
    // would be noticed. State 3 must arrive as kFinished and assessment 1 as kBelow.
    Paragraph later = Text(3, 1, 1, "Later text.");
    later.state = 3;
    later.assessment = 1;
    later.grade = "2,B";
    later.assessText = "EXS";
    later.scaler = "20";
    // Paragraphs 1 and 3 both fit Amy's English in the current set, and the later one wins.
    // Paragraph 6 comes last of all but belongs to set 11, so the last match must be sought after
    // checking pupil, subject and set. Paragraph 4 has no section to go to and is dropped.
    school.paragraphs = {
        Text(1, 1, 1, "Earlier text."),
        Text(2, 1, 1, "Another set's text.", kPastSet),
        later,
        Text(4, 1, 7, "A subject not in the layout."),
        Text(5, 2, 1, "Another pupil's text."),
        Text(6, 1, 1, "Another set's later text.", 11),
    };
    const ClassData data = MakeClassData(school, 1, kCurrentSet);
    ASSERT_EQ(data.reports.size(), 1u);
    const PupilReport& report = data.reports[0];
    EXPECT_EQ(report.document, 40);
    ASSERT_EQ(report.sections.size(), 3u);
    const Section& english = report.sections[0];
    EXPECT_EQ(english.text, "Later text.");
    EXPECT_EQ(english.paragraph, 3);
    EXPECT_EQ(english.state, kFinished);
    EXPECT_EQ(english.assessment, kBelow);
    EXPECT_EQ(english.checksum, "c3");
    EXPECT_EQ(english.grade, "2,B");
    EXPECT_EQ(english.assessText, "EXS");
    EXPECT_EQ(english.scaler, "20");
    // Every loaded value has a saved twin, and IsChanged compares the two. If one twin were left
    // out, a section nobody has touched would count as changed.
    EXPECT_FALSE(english.IsChanged());
    EXPECT_EQ(english.savedGrade, "2,B");
    EXPECT_EQ(english.savedScaler, "20");
    EXPECT_EQ(english.savedAssessText, "EXS");
    EXPECT_EQ(english.savedState, kFinished);
    EXPECT_EQ(english.savedAssessment, kBelow);

    // A grade-only change is a change.
    Section graded = english;
    graded.grade = "3,C";
    EXPECT_TRUE(graded.IsChanged());

    // The grid's section starts as its cells; the second box has no starting text.
    EXPECT_EQ(report.sections[1].text, "a\tb");
    // Paragraph 0 means that nothing is stored for this section yet; its text comes from the
    // layout.
    EXPECT_EQ(report.sections[1].paragraph, 0);
    EXPECT_EQ(report.sections[1].state, kNotStarted);
    EXPECT_EQ(report.sections[1].assessment, kNoAssessment);
    EXPECT_EQ(report.sections[2].text, "");
    // Without a paragraph the scaler is the text "0", not an empty one.
    EXPECT_EQ(report.sections[2].scaler, "0");
    for (const Section& section : report.sections)
        EXPECT_FALSE(section.IsChanged());
}

TEST(ClassData, ParagraphStatesAndAssessments)
{
    // The two readings treat numbers outside their range differently. A state is cut to the range,
    // so 1 and below are not started and 3 and above are finished. An assessment must be exactly
    // 1, 2 or 3, and anything else is none: 4 gives a finished section with no assessment.
    struct Case {
        std::int32_t paragraph;
        std::int32_t state;
        std::int32_t assessment;
    };
    // The paragraph's number read as a state and as an assessment.
    const Case cases[] = {
        { -1, kNotStarted, kNoAssessment }, { 0, kNotStarted, kNoAssessment }, { 1, kNotStarted, kBelow },
        { 2, kStarted, kAt }, { 3, kFinished, kAbove }, { 4, kFinished, kNoAssessment },
        { 99, kFinished, kNoAssessment },
    };
    for (const Case& c : cases) {
        SchoolRecord school = SmallSchool();
        school.students = { PupilRecord(1, 1, "Amy") };
        Paragraph paragraph = Text(1, 1, 2, "Text.");
        paragraph.state = c.paragraph;
        paragraph.assessment = c.paragraph;
        school.paragraphs = { paragraph };
        // The section is copied because the class data is a temporary that is gone after this
        // statement, and a reference into it would dangle. Index 2 is the box for subject 2, and
        // at() throws if the report or the section is missing.
        const Section section = MakeClassData(school, 1, kCurrentSet).reports.at(0).sections.at(2);
        EXPECT_EQ(section.state, c.state) << c.paragraph;
        EXPECT_EQ(section.assessment, c.assessment) << c.paragraph;
        EXPECT_FALSE(section.IsChanged());
    }
}

TEST(ClassData, BlankAndUnreadableTexts)
{
    // A body of nothing but blanks counts as unwritten and gives way to the layout's starting
    // text, while " x " is kept with its blanks. An unreadable body stays empty instead: the
    // starting text would look like the pupil's own and hide that a stored text exists.
    struct Case {
        const char* name;
        const char* body;
        bool unreadable;
        const char* text; // the section's text, and its saved copy
    };
    const Case cases[] = {
        { "only blanks", " \t\r\n ", false, "English starts here." },
        { "empty", "", false, "English starts here." },
        { "vertical tab and form feed", "\v\f", false, "English starts here." },
        { "written", " x ", false, " x " },
        { "unreadable", "", true, "" },
        { "unreadable with a body", "never shown", true, "" },
    };
    for (const Case& c : cases) {
        SchoolRecord school = SmallSchool();
        school.students = { PupilRecord(1, 1, "Amy") };
        Paragraph paragraph = Text(8, 1, 1, c.body);
        paragraph.bodyUnreadable = c.unreadable;
        school.paragraphs = { paragraph };
        const Section section = MakeClassData(school, 1, kCurrentSet).reports.at(0).sections.at(0);
        EXPECT_EQ(section.text, c.text) << c.name;
        // The saved copy gets the text as shown, not the stored body. Otherwise a blank paragraph
        // replaced by the starting text would count as changed as soon as the class opens.
        EXPECT_EQ(section.savedText, c.text) << c.name;
        EXPECT_EQ(section.unreadable, c.unreadable) << c.name;
        // The number is kept even when the stored body isn't used, so the section still points at
        // its record.
        EXPECT_EQ(section.paragraph, 8) << c.name;
        EXPECT_FALSE(section.IsChanged()) << c.name;
    }
}

TEST(ClassData, DocumentsAttendanceAndMeasures)
{
    SchoolRecord school = SmallSchool();
    school.students = { PupilRecord(1, 1, "Amy"), PupilRecord(2, 1, "Ben"), PupilRecord(3, 1, "Cal") };
    // Amy has two reports in the same set, and the later one in the table wins: report 42 with 300
    // attended, not 41 with 1.
    Document first = DocumentOf(41, 1, kCurrentSet, 1);
    first.attended = 1;
    Document last = DocumentOf(42, 1, kCurrentSet, 1);
    last.attended = 300;
    last.late = 2;
    last.unauthorised = 1;
    last.total = 310;
    last.app[0] = "Reading 7";
    last.app[3] = "Maths 5";
    school.documents = { first, last, DocumentOf(43, 2, kPastSet, 1) };
    // Ben has no report in this set: his report is the first paragraph's that names one.
    Paragraph none = Text(1, 2, 1, "No report.");
    Paragraph named = Text(2, 2, 2, "Named.");
    // The first of Ben's paragraphs names no report and is passed over, and the third belongs to
    // the past set, so 77 is the number to find. His own report 43 is also of the past set and may
    // not be used.
    named.document = 77;
    Paragraph other = Text(3, 2, 1, "Other.", kPastSet);
    other.document = 43;
    school.paragraphs = { none, named, other };

    const ClassData data = MakeClassData(school, 1, kCurrentSet);
    ASSERT_EQ(data.reports.size(), 3u);
    EXPECT_EQ(data.reports[0].document, 42);
    EXPECT_EQ(data.reports[0].attended, 300);
    EXPECT_EQ(data.reports[0].late, 2);
    EXPECT_EQ(data.reports[0].unauthorised, 1);
    EXPECT_EQ(data.reports[0].total, 310);
    // The measures are read from the report but kept with the pupil, unlike the attendance
    // figures.
    EXPECT_EQ(data.pupils[0].app[0], "Reading 7");
    EXPECT_EQ(data.pupils[0].app[3], "Maths 5");
    EXPECT_EQ(data.reports[1].document, 77);
    // A report known through a paragraph gives its number and nothing more, so the attendance
    // stays 0. Cal has neither report nor paragraph and gets number 0.
    EXPECT_EQ(data.reports[1].attended, 0);
    EXPECT_EQ(data.pupils[1].app[0], "");
    EXPECT_EQ(data.reports[2].document, 0);
}

// [SECTION] Layouts

TEST(ClassData, TheClassLayoutAndItsSections)
{
    // Layout 100 gives its sections in the order of its text, and a section's subject supplies the
    // title and the bank: subject 2, "Maths>Number", becomes the title "Number". The word limits
    // 20 and 80 come from the item.
    SchoolRecord school = SmallSchool();
    school.students = { PupilRecord(1, 1, "Amy") };
    const ClassData data = MakeClassData(school, 1, kCurrentSet);
    EXPECT_EQ(data.layout.name, "Main layout");
    EXPECT_FALSE(data.layout.landscape);
    ASSERT_EQ(data.layout.sections.size(), 3u);
    const SectionSpec& english = data.layout.sections[0];
    EXPECT_EQ(english.title, "English");
    EXPECT_EQ(english.bank, "English bank");
    EXPECT_EQ(english.subject, 1);
    EXPECT_EQ(english.number1, 20);
    EXPECT_EQ(english.number2, 80);
    EXPECT_FALSE(english.grid);
    EXPECT_EQ(data.layout.sections[1].title, "Behaviour");
    EXPECT_EQ(data.layout.sections[1].bank, "");
    EXPECT_TRUE(data.layout.sections[1].grid);
    EXPECT_EQ(data.layout.sections[2].title, "Number");
    EXPECT_EQ(data.layout.sections[2].bank, "Number bank");
    EXPECT_TRUE(data.otherLayouts.empty());
    EXPECT_EQ(data.pupils[0].layoutName, "Main layout");
    // A layoutIndex of -1 stands for the class data's own layout; 0 and up are places in
    // otherLayouts.
    EXPECT_EQ(data.reports[0].layoutIndex, -1);
}

TEST(ClassData, LoadingALayout)
{
    SchoolRecord school = SmallSchool();
    // The last record with an id is the one used; a subject's bank is its last record's.
    school.profiles.push_back(Layout(101, "Spring again", ReportItem(9, "x") + ":" + ReportItem(1, "y"), 2));
    // The two records share id 9 and are read from different ends: the title is taken from the
    // first and the bank from the last.
    school.subjects.push_back({ 9, "Art", "First art bank", "" });
    school.subjects.push_back({ 9, "Art again", "Last art bank", "" });
    OpenLayout layout;
    // The starting texts are added to what the list already holds, one for each section. A caller
    // that gathers several layouts in one list has to note its size before the call to know where
    // the new ones begin; here they begin at 1.
    std::vector<std::string> startingTexts { "kept" };
    ASSERT_TRUE(LoadOpenLayout(school, 101, layout, startingTexts));
    EXPECT_EQ(layout.name, "Spring again");
    EXPECT_TRUE(layout.landscape);
    EXPECT_EQ(startingTexts, (std::vector<std::string> { "kept", "x", "y" }));
    ASSERT_EQ(layout.sections.size(), 2u);
    EXPECT_EQ(layout.sections[0].title, "Art"); // the name is the first record's
    EXPECT_EQ(layout.sections[0].bank, "Last art bank");
    EXPECT_FALSE(layout.parts.empty());

    // A layout that isn't found returns false and leaves both outputs as they were, so nothing
    // half loaded is left for the caller to clear up.
    OpenLayout missing;
    std::vector<std::string> none;
    EXPECT_FALSE(LoadOpenLayout(school, 555, missing, none));
    EXPECT_TRUE(missing.parts.empty());
    EXPECT_TRUE(none.empty());
}

TEST(ClassData, TheReportSetPicksTheClassLayout)
{
    SchoolRecord school = SmallSchool();
    school.students = { PupilRecord(1, 1, "Amy") };
    // Class 1 has 100 in slot 0, 101 in slot 1 and nothing in slot 2. Set 11 uses slot 1 and gets
    // layout 101; set 12 uses slot 2, finds 0 and falls back to 100. An unknown set is treated as
    // using slot 0.
    struct Case {
        std::int32_t set;
        const char* layout;
    };
    const Case cases[] = {
        { kCurrentSet, "Main layout" }, // slot 0
        { 11, "Spring layout" },        // slot 1
        { 12, "Main layout" },          // slot 2, which the class leaves empty
        { 98, "Main layout" },          // a set the school doesn't have
    };
    for (const Case& c : cases) {
        // Sets other than the current one hold just the pupils with a report in them, so Amy needs
        // one in the set being opened. The report names no layout, which leaves the choice to the
        // class.
        school.documents = { DocumentOf(1, 1, c.set, 1) };
        const ClassData data = MakeClassData(school, 1, c.set);
        EXPECT_EQ(data.layout.name, c.layout) << c.set;
        ASSERT_EQ(data.pupils.size(), 1u) << c.set;
        EXPECT_EQ(data.pupils[0].layoutName, c.layout) << c.set;
    }
    EXPECT_TRUE(MakeClassData(school, 11, 11).layout.name.empty()) << "no class 11";
}

TEST(ClassData, APupilsOwnLayout)
{
    SchoolRecord school = SmallSchool();
    // Amy and Dan share layout 200, which must be loaded once and used by both. Eve's own layout
    // is the class's, so it may not appear a second time among the others.
    school.students = {
        PupilRecord(1, 1, "Amy", 200),
        PupilRecord(2, 1, "Ben", 999), // not a layout of the school
        PupilRecord(3, 1, "Cal"),
        PupilRecord(4, 1, "Dan", 200),
        PupilRecord(5, 1, "Eve", 100), // the class's own
    };
    // A blank paragraph for subject 2, which is the first section of layout 200 but the third of
    // the class's. It must be matched by subject, keep its number 1 and still take "Own start."
    school.paragraphs = { Text(1, 1, 2, "") };
    const ClassData data = MakeClassData(school, 1, kCurrentSet);
    ASSERT_EQ(data.pupils.size(), 5u);
    ASSERT_EQ(data.otherLayouts.size(), 1u);
    EXPECT_EQ(data.otherLayouts[0].name, "Own layout");
    const std::int32_t indexes[] = { 0, -1, -1, 0, -1 };
    const char* names[] = { "Own layout", "Main layout", "Main layout", "Own layout", "Main layout" };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(data.reports[i].layoutIndex, indexes[i]) << i;
        EXPECT_EQ(data.pupils[i].layoutName, names[i]) << i;
        EXPECT_EQ(data.reports[i].sections.size(), indexes[i] == 0 ? 2u : 3u) << i;
        // The addresses are compared, not the contents: PupilLayout must hand back the layout held
        // in the class data itself. For index 0 that is otherLayouts[0], and for -1 the class
        // layout.
        EXPECT_EQ(&PupilLayout(data, int(i)), indexes[i] == 0 ? &data.otherLayouts[0] : &data.layout);
    }
    // The own layout's starting texts, by its own sections.
    EXPECT_EQ(data.reports[0].sections[0].text, "Own start.");
    EXPECT_EQ(data.reports[0].sections[0].paragraph, 1);
    EXPECT_EQ(data.reports[0].sections[1].text, "");
    EXPECT_EQ(data.reports[1].sections[0].text, "English starts here.");
    // The pupil keeps the layout number of the record, even 999, which has no layout behind it.
    // Ben is shown in the class layout without his record's choice being lost.
    EXPECT_EQ(data.pupils[0].profile, 200);
    EXPECT_EQ(data.pupils[1].profile, 999);
}

TEST(ClassData, APastReportUsesTheLayoutItWasWrittenIn)
{
    SchoolRecord school = SmallSchool();
    // Both pupils have 101 as their own layout now, and neither may be shown in it. Amy's report
    // names 200, and Ben's names none and goes to the class's 100, so a past report doesn't change
    // when a pupil's layout does.
    school.students = { PupilRecord(1, 1, "Amy", 101), PupilRecord(2, 1, "Ben", 101) };
    school.documents = { DocumentOf(1, 1, kPastSet, 1, 200), DocumentOf(2, 2, kPastSet, 1, 0) };
    const ClassData data = MakeClassData(school, 1, kPastSet);
    ASSERT_EQ(data.pupils.size(), 2u);
    EXPECT_EQ(data.pupils[0].layoutName, "Own layout");
    EXPECT_EQ(data.pupils[1].layoutName, "Main layout") << "no layout in the report: the class's";
}

TEST(ClassData, AllClassesTakeTheLayoutMostPupilsUse)
{
    // Each pupil's layout is settled first, the class's standing in for a 0, and then the layouts
    // are counted. Three pupils on 200 and three on 101 tie, and 101 wins as the smaller id. In
    // the third case 999 wins with three pupils although it can't be loaded, so the main layout is
    // empty and its pupils get -1, while 200 and then 100 are added to the others.
    struct Case {
        const char* name;
        std::vector<std::int32_t> layouts; // each pupil's own layout (0: its class's, 100)
        const char* layout;
        std::vector<std::int32_t> indexes;
    };
    const Case cases[] = {
        { "a tie goes to the smaller id", { 200, 200, 200, 101, 101, 101 }, "Spring layout", { 0, 0, 0, -1, -1, -1 } },
        { "the class layouts count", { 0, 0, 200, 200, 200, 0 }, "Main layout", { -1, -1, 0, 0, 0, -1 } },
        { "a missing layout counts", { 999, 999, 999, 200, 200, 0 }, "", { -1, -1, -1, 0, 0, 1 } },
    };
    for (const Case& c : cases) {
        SchoolRecord school = SmallSchool();
        // The pupils alternate between classes 3 and 1, which both use layout 100, so a 0 in the
        // list counts towards 100 whichever class the pupil is in.
        for (size_t i = 0; i < c.layouts.size(); ++i)
            school.students.push_back(PupilRecord(std::int32_t(i + 1), i % 2 ? 1 : 3, "P", c.layouts[i]));
        const ClassData data = MakeClassData(school, -1, kCurrentSet);
        EXPECT_EQ(data.layout.name, c.layout) << c.name;
        ASSERT_EQ(data.reports.size(), c.indexes.size()) << c.name;
        for (size_t i = 0; i < c.indexes.size(); ++i)
            EXPECT_EQ(data.reports[i].layoutIndex, c.indexes[i]) << c.name << " pupil " << i;
    }
    // Nobody with a layout: no layout, and no sections.
    SchoolRecord bare = SmallSchool();
    // Neither the class nor a pupil has a layout here. Group 0 is opened because it also takes in
    // Ben, who is in no class.
    bare.forms = { Class(1, "Class 1", 3, 0) };
    bare.students = { PupilRecord(1, 1, "Amy"), PupilRecord(2, 0, "Ben") };
    const ClassData data = MakeClassData(bare, 0, kCurrentSet);
    EXPECT_TRUE(data.layout.name.empty());
    ASSERT_EQ(data.reports.size(), 2u);
    EXPECT_TRUE(data.reports[0].sections.empty());
    EXPECT_TRUE(data.otherLayouts.empty());
}

// [SECTION] Pupils and their classes

TEST(ClassData, PupilNamesDatesAndCopies)
{
    // An empty forename is filled from the known name, which is then cleared, and a known name
    // equal to the forename is cleared too, so a name isn't shown twice. A date is cut to ten
    // characters and dropped when shorter: "2017-03-1" has nine and becomes empty. Copies below 1
    // become 1.
    struct Case {
        const char* forename;
        const char* knownAs;
        const char* dob;
        std::int32_t copies;
        const char* shownForename;
        const char* shownKnownAs;
        const char* shownDob;
        std::int32_t shownCopies;
    };
    const Case cases[] = {
        { "Amelia", "Amy", "2017-03-14", 0, "Amelia", "Amy", "2017-03-14", 1 },
        { "", "Amy", "2017-03-1", 1, "Amy", "", "", 1 },
        { "Ben", "Ben", "2017-03-14 00:00:00", 2, "Ben", "", "2017-03-14", 2 },
        { "Ben", "", "", 5, "Ben", "", "", 5 },
        { "", "", "2017-03-14", -3, "", "", "2017-03-14", 1 },
    };
    for (const Case& c : cases) {
        SchoolRecord school = SmallSchool();
        Student student = PupilRecord(7, 1, c.forename, 0);
        student.knownAs = c.knownAs;
        student.dob = c.dob;
        student.copies = c.copies;
        student.gender = 0;
        student.upn = "A123";
        student.image = 9;
        student.year = 4;
        school.students = { student };
        const ClassData data = MakeClassData(school, 1, kCurrentSet);
        ASSERT_EQ(data.pupils.size(), 1u);
        const Pupil& pupil = data.pupils[0];
        EXPECT_EQ(pupil.forename, c.shownForename) << c.forename << "/" << c.knownAs;
        EXPECT_EQ(pupil.knownAs, c.shownKnownAs) << c.forename << "/" << c.knownAs;
        EXPECT_EQ(pupil.dob, c.shownDob) << c.dob;
        EXPECT_EQ(pupil.copies, c.shownCopies) << c.copies;
        EXPECT_EQ(pupil.surname, "Surname7");
        EXPECT_EQ(pupil.gender, 0);
        EXPECT_EQ(pupil.upn, "A123");
        EXPECT_EQ(pupil.image, 9);
        EXPECT_EQ(pupil.year, 4);
        EXPECT_EQ(pupil.id, 7);
    }
}

TEST(ClassData, YearTexts)
{
    // Years -2, -1 and 0 have words and the rest are written as numbers, so -3 stays "-3". The two
    // checks below make sure the class details and the open class agree.
    struct Case {
        std::int32_t year;
        const char* text;
    };
    const Case cases[] = {
        { -3, "-3" }, { -2, "Nursery 1" }, { -1, "Nursery 2" }, { 0, "Reception" }, { 1, "1" }, { 6, "6" }, { 13, "13" },
    };
    for (const Case& c : cases) {
        SchoolRecord school = SmallSchool();
        school.forms = { Class(1, "Class 1", c.year, 100) };
        // A cache keeps the details it has made, so each case needs a new one. With a shared cache
        // every case would get the text of the first year for class 1.
        ClassInfoCache cache;
        EXPECT_EQ(ClassInfoFor(school, cache, 1).year, c.text) << c.year;
        EXPECT_EQ(MakeClassData(school, 1, kCurrentSet).classYear, c.text) << c.year;
    }
}

TEST(ClassData, TeachersNamedInTheirAccessText)
{
    // The part before the first '|' is split at commas, and an entry counts when it is one star
    // followed by the class name. Case and blanks don't matter, so " * CLASS 1 " and "*class1"
    // both match "Class 1". The whole name must fit: neither "*Class" nor "*Class 12" does.
    struct Case {
        const char* access;
        bool teacher;
    };
    const Case cases[] = {
        { "*Class 1", true },
        { " * CLASS 1 ,Owls|*", true },
        { "Owls,*class1|", true },
        { "*Class\t1", true },
        { "Owls,*class 1", true },
        { "Class 1", false },          // may open it, but isn't named its teacher
        { "*", false },                // every class, but none as teacher
        { "*,Class 1", false },
        { "Owls|*Class 1", false },    // only the current part counts
        { "*Class 12", false },
        { "*Class", false },
        { "**Class 1", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SchoolRecord school = SmallSchool();
        // The user under test has class 2 as their own class and stands between two teachers of
        // class 1. A match must therefore put the name in the middle, which shows that teachers
        // come in the order of the user table.
        school.users = { Teacher(4, "jsmith", "Jane Smith", 1, 63), Teacher(8, "other", "Olly Other", 2, 64, c.access),
            Teacher(9, "last", "Lee Last", 1, 0) };
        ClassInfoCache cache;
        const ClassInfo& info = ClassInfoFor(school, cache, 1);
        const std::vector<std::string> teachers = c.teacher
            ? std::vector<std::string> { "Jane Smith", "Olly Other", "Lee Last" }
            : std::vector<std::string> { "Jane Smith", "Lee Last" };
        // Lee Last has no signature and is left out of this list. Teachers and signatures
        // therefore can't be paired by index.
        const std::vector<std::int32_t> signatures = c.teacher ? std::vector<std::int32_t> { 63, 64 } : std::vector<std::int32_t> { 63 };
        EXPECT_EQ(info.teachers, teachers) << c.access;
        EXPECT_EQ(info.signatures, signatures) << c.access;
    }
}

TEST(ClassData, ClassDetailsAndTheirPlaceAmongTheNames)
{
    SchoolRecord school = SmallSchool();
    // Beech comes late in the table but second by name, so a place taken from the table's order
    // would be wrong.
    school.forms.push_back(Class(4, "Beech", 5, 100));
    school.forms.push_back(Class(1, "Duplicate id", 9, 100)); // never found: the first wins
    ClassInfoCache cache;
    // This reference is held while details of other classes are added to the cache, and is used
    // again afterwards. The cache must therefore keep its entries where they are when it grows.
    const ClassInfo& one = ClassInfoFor(school, cache, 1);
    EXPECT_EQ(one.name, "Class 1");
    EXPECT_EQ(one.year, "3");
    EXPECT_EQ(one.photo, 70);
    EXPECT_EQ(one.teachers, (std::vector<std::string> { "Jane Smith", "Peter Brown" }));
    EXPECT_EQ(one.signatures, (std::vector<std::int32_t> { 63 }));
    // Lower-cased and by byte: apple, beech, class 1, duplicate id, owls.
    EXPECT_EQ(one.position, 3);
    // The record that repeats id 1 can't be found by its number, yet its name still takes a place.
    // That is why Owls is fifth here and not fourth.
    EXPECT_EQ(ClassInfoFor(school, cache, 3).position, 1);
    EXPECT_EQ(ClassInfoFor(school, cache, 4).position, 2);
    EXPECT_EQ(ClassInfoFor(school, cache, 2).position, 5);
    EXPECT_EQ(ClassInfoFor(school, cache, 2).teachers, (std::vector<std::string> { "Peter Brown" }));
    // The details are made once per build: a later change of the table isn't seen.
    school.forms[0].name = "Renamed";
    // The same address shows that the entry was reused and not made again with equal contents.
    EXPECT_EQ(&ClassInfoFor(school, cache, 1), &one);
    EXPECT_EQ(ClassInfoFor(school, cache, 1).name, "Class 1");
    // A class the school doesn't have has no details.
    const ClassInfo& missing = ClassInfoFor(school, cache, 42);
    EXPECT_EQ(missing.name, "");
    EXPECT_EQ(missing.position, 0);
    EXPECT_TRUE(missing.teachers.empty());
    // FindClass looks in the table itself and sees the new name, while the cache still answers
    // with the old one. It returns null for an unknown id, so callers have to check.
    EXPECT_EQ(FindClass(school, 1)->name, "Renamed");
    EXPECT_EQ(FindClass(school, 42), nullptr);
}

TEST(ClassData, PupilsCarryTheirClassWhenTheOpenClassIsNotOne)
{
    SchoolRecord school = SmallSchool();
    school.students = { PupilRecord(1, 1, "Amy"), PupilRecord(2, 0, "Ben"), PupilRecord(3, 2, "Cal") };
    // The groups overlap on purpose: -1 holds pupils 1 and 3, 0 all three, -2 pupil 2 and 1 pupil
    // 1. The checks go by pupil id because a pupil isn't in every group.
    for (std::int32_t classId : { -1, 0, -2, 1 }) {
        const ClassData data = MakeClassData(school, classId, kCurrentSet);
        for (const Pupil& pupil : data.pupils) {
            const std::string what = "class " + std::to_string(classId) + " pupil " + std::to_string(pupil.id);
            // In a single class the year, teachers, photo and signatures stand once in the class
            // data and stay empty on the pupil. In a mixed group each pupil has to carry them, and
            // hasOwnClass says which of the two places to read.
            EXPECT_EQ(pupil.hasOwnClass, classId < 1) << what;
            if (pupil.id == 1) {
                // The class name, its place and the pupil's teacher are filled in for both kinds
                // of group. Class 1 is second, after apple.
                EXPECT_EQ(pupil.className, "Class 1") << what;
                EXPECT_EQ(pupil.classPosition, 2) << what;
                EXPECT_EQ(pupil.classYear, classId < 1 ? "3" : "") << what;
                EXPECT_EQ(pupil.classTeachers.size(), classId < 1 ? 2u : 0u) << what;
                EXPECT_EQ(pupil.classPhoto, classId < 1 ? 70 : 0) << what;
                EXPECT_EQ(pupil.teacherSignatures, classId < 1 ? std::vector<std::int32_t> { 63 } : std::vector<std::int32_t> {}) << what;
                EXPECT_EQ(pupil.teacher, 4) << what;
            }
            // Ben is in no class but still has hasOwnClass set in a mixed group. The flag tells
            // where the details are kept, not that the pupil has a class.
            if (pupil.id == 2) {
                EXPECT_EQ(pupil.className, "") << what;
                EXPECT_EQ(pupil.classPosition, 0) << what;
                EXPECT_EQ(pupil.classYear, "") << what;
                EXPECT_TRUE(pupil.classTeachers.empty()) << what;
                EXPECT_EQ(pupil.teacher, 0) << what;
            }
            if (pupil.id == 3) {
                EXPECT_EQ(pupil.className, "Owls") << what;
                EXPECT_EQ(pupil.classYear, "Nursery 1") << what;
                EXPECT_EQ(pupil.teacher, 0) << what << ": Peter Brown is named in access, but it isn't his own class";
            }
        }
    }
    const ClassData one = MakeClassData(school, 1, kCurrentSet);
    EXPECT_EQ(one.className, "Class 1");
    EXPECT_EQ(one.classYear, "3");
    EXPECT_EQ(one.classTeachers, (std::vector<std::string> { "Jane Smith", "Peter Brown" }));
    EXPECT_EQ(one.teacherSignatures, (std::vector<std::int32_t> { 63 }));
    EXPECT_EQ(one.classPhoto, 70);
    EXPECT_EQ(one.userId, 4);
    // The school's classes are listed in table order with the year as a number, -2, and not as the
    // text "Nursery 1".
    ASSERT_EQ(one.schoolClasses.size(), 3u);
    EXPECT_EQ(one.schoolClasses[1].id, 2);
    EXPECT_EQ(one.schoolClasses[1].year, -2);
    // "All classes" has no class details of its own.
    const ClassData all = MakeClassData(school, -1, kCurrentSet);
    EXPECT_EQ(all.classYear, "");
    EXPECT_TRUE(all.classTeachers.empty());
    EXPECT_EQ(all.classPhoto, 0);
}

TEST(ClassData, APupilsOwnTeacherIsTheSignedInUserWhenTheClassIsTheirs)
{
    SchoolRecord school = SmallSchool();
    // Users 4 and 6 now both have class 1 as their own. Signed in as 6, that user is the teacher;
    // user 2 has another class and 0 is nobody, so both give the first match in the table, user 4.
    school.users.push_back(Teacher(6, "second", "Second Teacher", 1));
    school.students = { PupilRecord(1, 1, "Amy") };
    const struct {
        std::int32_t signedIn;
        std::int32_t teacher;
    } cases[] = { { 6, 6 }, { 4, 4 }, { 2, 4 }, { 0, 4 } };
    for (const auto& c : cases) {
        school.userId = c.signedIn;
        EXPECT_EQ(MakeClassData(school, 1, kCurrentSet).pupils.at(0).teacher, c.teacher) << c.signedIn;
    }
}

// [SECTION] School-wide pictures

TEST(ClassData, LogoSignaturesAndPictures)
{
    SchoolRecord school = SmallSchool();
    // The placement is worked out from the id, so picture 2 has offsetX 2 and resizeY 4, and the
    // values show which record was kept.
    auto picture = [](std::int32_t id, std::string name, std::string crc) {
        Image image;
        image.id = id;
        image.name = std::move(name);
        image.crc = std::move(crc);
        image.offsetX = id;
        image.resizeY = 2 * id;
        image.imageType = 1;
        return image;
    };
    // Names are trimmed and lower-cased, and the first picture to use a name keeps it, while the
    // last record with an id supplies the picture. Id 1 is thus found under "school logo" and
    // "replacement", both leading to checksum "v:4". The blank name gets no entry, but picture 3
    // can still be found by id.
    school.images = {
        picture(1, "  School Logo\t", "v:1"),
        picture(2, "school logo", "v:2"), // the name is taken already
        picture(3, " \t ", "v:3"),        // no name
        picture(1, "Replacement", "v:4"), // the same id: its placement replaces the first
    };
    const ClassData data = MakeClassData(school, 1, kCurrentSet);
    // The logo and the signatures are the ids written in the school details and user records. No
    // picture in the list has 50, 61 or 62, so these ids are passed on without being looked up.
    EXPECT_EQ(data.logo, 50);
    EXPECT_EQ(data.headSignature, 61);
    EXPECT_EQ(data.deputySignature, 62);
    EXPECT_EQ(data.pictureIds, (std::map<std::string, std::int32_t> { { "school logo", 1 }, { "replacement", 1 } }));
    ASSERT_EQ(data.pictures.size(), 3u);
    EXPECT_EQ(data.pictures.at(1).crc, "v:4");
    EXPECT_EQ(data.pictures.at(2).offsetX, 2);
    EXPECT_EQ(data.pictures.at(2).resizeY, 4);
    EXPECT_EQ(data.pictures.at(3).imageType, 1);

    // Head and deputy as written: numbers with blanks before them, none, or nobody's id.
    struct Case {
        const char* head;
        const char* deputy;
        std::int32_t headSignature;
        std::int32_t deputySignature;
    };
    // The number at the start is read and what follows is ignored, so "2x" is user 2 with
    // signature 61. A text without a number, 0, an id nobody has, a negative one and one too long
    // for the id type each give signature 0.
    const Case cases[] = {
        { "  3", "2x", 62, 61 }, { "0", "", 0, 0 }, { "77", "-3", 0, 0 }, { "99999999999999999999", "4", 0, 63 },
    };
    for (const Case& c : cases) {
        school.details.headTeacher = c.head;
        school.details.deputyHead = c.deputy;
        const ClassData each = MakeClassData(school, 1, kCurrentSet);
        EXPECT_EQ(each.headSignature, c.headSignature) << c.head;
        EXPECT_EQ(each.deputySignature, c.deputySignature) << c.deputy;
    }
}

// [SECTION] The school header

TEST(SchoolInfo, NamesTeachersAndReportSets)
{
    SchoolRecord school = SmallSchool();
    // A second user whose login is the school's name in other letters. Both must come out as
    // administrators, since the login is compared with the school code whatever the case.
    school.users.push_back(Teacher(0, "OAKFIELD", "Capital Admin"));
    // The type and the function share a name, and both namespaces are opened above, so each has to
    // be written with its namespace to say which is meant.
    const qm::SchoolInfo info = legacy::SchoolInfo(school, { "oakField", "jsmith", "secret" });
    // The code stays as it was typed at sign-in; ignoring case applies to the comparison alone.
    EXPECT_EQ(info.code, "oakField");
    EXPECT_EQ(info.schoolName, "Oakfield Primary");
    EXPECT_EQ(info.headName, "Mrs Head");
    EXPECT_EQ(info.deputyName, "Mr Deputy");
    ASSERT_EQ(info.teachers.size(), 6u);
    const bool administrators[] = { true, false, false, false, false, true };
    for (size_t i = 0; i < info.teachers.size(); ++i) {
        // The teachers keep the order of the user table, which the list of expected administrators
        // relies on.
        EXPECT_EQ(info.teachers[i].login, school.users[i].login);
        EXPECT_EQ(info.teachers[i].fullName, school.users[i].fullName);
        EXPECT_EQ(info.teachers[i].administrator, administrators[i]) << info.teachers[i].login;
    }
    // The trial set is hidden.
    EXPECT_EQ(info.reportSets, (std::vector<std::string> { "Summer 2027", "Summer 2026", "Spring 2027", "Winter 2026" }));

    struct Case {
        const char* head;
        const char* headName;
    };
    // Nobody has id 0, even a user whose record holds 0; and the first user with an id wins.
    school.users.push_back(Teacher(2, "again", "Second Head"));
    const Case cases[] = { { "0", "" }, { "", "" }, { "77", "" }, { " 2", "Mrs Head" }, { "5 ", "Peter Brown" } };
    for (const Case& c : cases) {
        school.details.headTeacher = c.head;
        EXPECT_EQ(legacy::SchoolInfo(school, { "oakfield", "", "" }).headName, c.headName) << c.head;
    }
    // A school code with no user of that name has no administrator.
    for (const auto& teacher : legacy::SchoolInfo(school, { "elmwood", "", "" }).teachers)
        EXPECT_FALSE(teacher.administrator);
}

// [SECTION] The stand-in school server's replies

class ClassDataFromServer : public ::testing::Test {
protected:
    // The server must run before its host and port can be asked for, and the client needs its
    // settings before its worker starts. A fatal failure here makes GoogleTest skip the test body.
    // The field key is the school's code, and the readers use it to decipher the texts in the
    // replies.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
        ClientSettings settings;
        settings.host = server.HostPort();
        settings.useSsl = false;
        client.Configure(settings);
        ASSERT_TRUE(client.StartWorker(&host));
        SetFieldKey(qm::test::kStandInSchool);
    }
    // The key is set by a free function and isn't held by the fixture, so without this it would
    // still be in place for the next test.
    void TearDown() override { SetFieldKey(""); }

    // Turns a request that is answered later into a plain call: send it, wait until the worker
    // wakes the host, then let Deliver run the callback, which fills the local result before it is
    // returned. Report 0 leaves the field out. The checks are EXPECT because ASSERT can't be used
    // in a function that returns a value.
    json::Value Fetch(const std::string& name, std::int32_t report = 0)
    {
        Request request = MakeRequest({ qm::test::kStandInSchool, qm::test::kStandInTeacher.login, qm::test::kStandInTeacher.password });
        if (report != 0)
            request.AddNumber("report", report);
        Reply result;
        // Counted before sending, because the reply may arrive before the wait begins. Counting
        // afterwards could miss that wake and wait for one that never comes.
        const int before = host.Wakes();
        client.Send(name, request.Body(), false, [&](const Reply& reply) { result = reply; });
        EXPECT_TRUE(host.WaitForWakes(before + 1));
        client.Deliver();
        EXPECT_TRUE(result.ok) << name << ": " << result.error;
        return result.data;
    }

    // The school as the sign-in loads it, with the current report set's reports and texts.
    SchoolRecord Load()
    {
        SchoolRecord school;
        school.userId = qm::test::kStandInTeacher.id;
        // The details come first: the subjects need their vsubjects, and the requests for reports
        // and paragraphs need the current report set's number.
        school.details = ReadDetails(Fetch("getdetails"));
        school.users = ReadUsers(Fetch("getusers"));
        school.forms = ReadForms(Fetch("getforms"));
        school.profiles = ReadProfiles(Fetch("getprofiles"));
        school.students = ReadStudents(Fetch("getstudents"));
        school.subjects = ReadVirtualSubjects(school.details.vsubjects, ReadSubjects(Fetch("getsubjects")));
        school.images = ReadImages(Fetch("getimages"));
        school.reports = ReadReports(Fetch("getreports"));
        // Remembers which set the reports and paragraphs below belong to, as just this one set is
        // loaded.
        school.loadedReport = school.details.report;
        school.documents = ReadDocuments(Fetch("getdocuments", school.loadedReport), "documents");
        school.paragraphs = ReadParagraphs(Fetch("getparagraphs", school.loadedReport));
        return school;
    }

    // Members are destroyed in reverse order, so the client goes before the host its worker wakes
    // and the server it talks to. Keep it last.
    qm::test::SchoolServer server;
    qm::test::WakeHost host;
    Client client;
};

TEST_F(ClassDataFromServer, TheSchoolAsItComes)
{
    const SchoolRecord school = Load();
    const ClassData data = MakeClassData(school, 1, school.details.report);
    EXPECT_FALSE(data.past);
    EXPECT_EQ(data.reportSetName, "Summer 2026");
    EXPECT_EQ(data.className, "Class 3");
    EXPECT_EQ(data.classYear, "3");
    EXPECT_EQ(data.classTeachers, (std::vector<std::string> { "Jane Smith" }));
    EXPECT_EQ(data.layout.name, "Primary report");
    EXPECT_EQ(data.logo, 1);
    // The names are found in lower case. The head's signature below has the same id as the picture
    // named "head signature".
    EXPECT_EQ(data.pictureIds, (std::map<std::string, std::int32_t> { { "head signature", 2 }, { "school logo", 1 } }));
    EXPECT_EQ(data.headSignature, 2);
    EXPECT_EQ(data.pictures.at(1).resizeX, 100);
    ASSERT_EQ(data.grades.size(), 2u);
    EXPECT_EQ(data.grades[1].name, "Attainment");
    EXPECT_EQ(data.style.top, 150);
    ASSERT_EQ(data.pupils.size(), 2u);
    EXPECT_EQ(data.pupils[0].forename, "Amelia"); // enciphered on the wire
    EXPECT_EQ(data.pupils[0].knownAs, "Amy");
    EXPECT_EQ(data.pupils[0].dob, "2017-01-11");
    EXPECT_EQ(data.pupils[0].teacher, qm::test::kStandInTeacher.id);
    EXPECT_EQ(data.pupils[1].forename, "Ben");
    EXPECT_EQ(data.reports[0].document, 1);
    EXPECT_EQ(data.reports[0].attended, 300);
    EXPECT_EQ(data.reports[0].total, 310);
    // Each pupil without an own layout gets one section for each section of the class layout,
    // written or not.
    EXPECT_EQ(data.reports[0].sections.size(), data.layout.sections.size());

    const qm::SchoolInfo info = legacy::SchoolInfo(school, { qm::test::kStandInSchool, "jsmith", "" });
    EXPECT_EQ(info.schoolName, "Oakfield Primary School");
    EXPECT_EQ(info.headName, "Helen Oak");
    EXPECT_EQ(info.deputyName, "Jane Smith");
    ASSERT_EQ(info.teachers.size(), 3u);
    EXPECT_TRUE(info.teachers[0].administrator);
    EXPECT_FALSE(info.teachers[1].administrator);
    EXPECT_EQ(info.reportSets, (std::vector<std::string> { "Summer 2026", "Spring 2026" }));

    // Another report set than the loaded one: past, and nobody has a report in it.
    const ClassData spring = MakeClassData(school, -1, 2);
    EXPECT_TRUE(spring.past);
    EXPECT_EQ(spring.reportSetName, "Spring 2026");
    EXPECT_TRUE(spring.pupils.empty());
    // All classes: Dana has no report yet (her first save makes it).
    const ClassData current = MakeClassData(school, -1, school.details.report);
    ASSERT_EQ(current.pupils.size(), 4u);
    // The surname is compared as UTF-8 bytes: C3 BC is the "ü" of Dürr.
    EXPECT_EQ(current.pupils[3].surname, "D\xC3\xBCrr");
    EXPECT_EQ(current.pupils[3].className, "Class 4");
    EXPECT_EQ(current.reports[3].document, 0);
    EXPECT_TRUE(current.pupils[3].hasOwnClass);
}

TEST_F(ClassDataFromServer, SectionsOfASimpleLayout)
{
    // The layout as the simple editor writes it: one subject box for each of the school's
    // subjects, and a report text for Mathematics to start with.
    const std::string sectionList = "0S,1:S,2,," + Encoded("Maths starts here.") + ":S,3";
    // The script has to be in place before Load asks for the layouts. It merges these values into
    // the reply for getprofiles, with numbers as text. The encoded text has no quotes or
    // backslashes, so it can go into the JSON as it is.
    ASSERT_TRUE(server.Script(R"([{"request":"getprofiles","merge":{"profiles":[{"id":"1","advanced":"0","orientation":"1",)"
                              R"("name":"Primary report","sectionlist":")"
        + sectionList + R"(","deleted_id":"0"}]}}])"));
    const SchoolRecord school = Load();
    const ClassData data = MakeClassData(school, 1, school.details.report);
    EXPECT_TRUE(data.layout.landscape);
    ASSERT_EQ(data.layout.sections.size(), 3u);
    // Title and bank are separate values: the third section has the title "Working scientifically"
    // and the bank "Science".
    EXPECT_EQ(data.layout.sections[0].title, "English");
    EXPECT_EQ(data.layout.sections[0].bank, "English");
    EXPECT_EQ(data.layout.sections[2].title, "Working scientifically");
    EXPECT_EQ(data.layout.sections[2].bank, "Science");

    ASSERT_EQ(data.pupils.size(), 2u);
    const std::vector<Section>& amy = data.reports[0].sections;
    ASSERT_EQ(amy.size(), 3u);
    EXPECT_EQ(amy[0].text, "[forename] reads widely and with real enjoyment.");
    EXPECT_EQ(amy[0].state, kStarted);
    EXPECT_EQ(amy[0].assessment, kAt);
    EXPECT_EQ(amy[0].grade, "2,B");
    EXPECT_EQ(amy[0].assessText, "EXS");
    EXPECT_EQ(amy[0].checksum, "r1");
    EXPECT_EQ(amy[1].text, "[forename] is confident with fractions."); // enciphered on the wire
    EXPECT_EQ(amy[1].state, kFinished);
    EXPECT_EQ(amy[1].assessment, kAbove);
    EXPECT_EQ(amy[2].text, "");
    EXPECT_EQ(amy[2].paragraph, 0);
    const std::vector<Section>& ben = data.reports[1].sections;
    // The literal is cut after \xA9 because a hex escape takes every hex digit that follows, and
    // the "c" of "clair" is one. Written in one piece it would be a different, too large
    // character.
    EXPECT_EQ(ben[0].text, "Ben writes lively stories \xE2\x80\x94 \xC3\xA9" "clair!");
    // Ben has no text for Mathematics, so the layout's starting text appears; Amy's own text above
    // took its place.
    EXPECT_EQ(ben[1].text, "Maths starts here.");
    for (const PupilReport& report : data.reports) {
        for (const Section& section : report.sections)
            EXPECT_FALSE(section.IsChanged());
    }

    // Read under another school's key, Amy's Mathematics can't be read: it stays empty and
    // may not take the starting text.
    SetFieldKey("elmwood");
    // A copy with nothing but its paragraphs replaced. They are fetched again because the key is
    // applied while a reply is read, and the layout still offers "Maths starts here.", so the
    // empty text below shows that it was held back.
    SchoolRecord elsewhere = school;
    elsewhere.paragraphs = ReadParagraphs(Fetch("getparagraphs", school.details.report));
    const Section unreadable = MakeClassData(elsewhere, 1, school.details.report).reports.at(0).sections.at(1);
    EXPECT_TRUE(unreadable.unreadable);
    EXPECT_EQ(unreadable.text, "");
    // The paragraph's number is known although its text can't be read, so the section isn't taken
    // for one without a stored text, which would have 0.
    EXPECT_EQ(unreadable.paragraph, 2);
}

}
