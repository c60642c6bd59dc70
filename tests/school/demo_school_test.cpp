// The demonstration school: its header, its class with the layout, pupils and sections, and
// the sample statement banks, against the fixed data they must hold.
#include "school/demo_school.h"

#include "page/grid_cell.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qm;

// Order matters here: the index into this list is also the section index. The first five are the
// written subjects and line up with kSampleTexts and the five characters of each pattern string in
// the Sections test; indexes 5 and 6 are the two grids, which the tests pick out with s >= 5.
// Inserting or moving a subject means changing all of those together.
const char* const kSubjectNames[] = {
    "Personal, Social and Emotional Development",
    "English",
    "Mathematics",
    "Religious Education",
    "Science",
    "Behaviour for learning",
    "Personal qualities",
};

// Indexed by section, one entry for each of the five written subjects. Every pupil with work in a
// subject is expected to hold the same text, with the bracketed words still in place and not yet
// replaced by a name or pronoun.
const char* const kSampleTexts[] = {
    "[He/She] has had a wonderful year. [He/She] has grown in confidence and is a kind, thoughtful member of the class "
    "who is always ready to help others.",
    "[He/She] reads widely and with real enjoyment. [His/Her] writing has become more ambitious this year, with "
    "[his/her] stories showing a good sense of structure and a growing vocabulary. Next year [he/she] should focus on "
    "checking punctuation when editing.",
    "In maths, [he/she] has worked hard on [his/her] times tables and can now recall them quickly. [He/She] is able to "
    "solve two-step word problems.",
    "",
    "[He/She] enjoyed our science topic on electricity and built a working circuit with a switch.",
};

// Rows are separated by a carriage return and newline and cells by tabs, with no line ending after
// the last row, so this is a heading row and four more, five cells each. The same string is
// expected both in the layout's grid part and in each pupil's section, byte for byte.
const char* const kBehaviourTable = "#600#Behaviour for Learning\tExcellent\tGood\tSatisfactory\tUnsatisfactory\r\n"
                                    "Effort in Class\t~!7\t=!6\t~!8\t~!9\r\n"
                                    "Homework\t~!7\t=!6\t~!8\t~!9\r\n"
                                    "Behaviour in Lesson\t~!7\t=!6\t~!8\t~!9\r\n"
                                    "Behaviour in the Playground\t~!7\t=!6\t~!8\t~!9";

// Seven rows of four cells: the heading row, five rows of choices and the Target row. The tab
// straight after the leading mark is what keeps the heading row at four cells, so it must stay.
const char* const kQualitiesTable = "#700#\tAutumn Term\tSpring Term\tSummer Term\r\n"
                                    "Enthusiasm & Effort\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\r\n"
                                    "Behaviour, Attitude & Manners\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\r\n"
                                    "Social Skills & Teamwork\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\r\n"
                                    "Independence & Organisation\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\r\n"
                                    "Application of Skills\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\r\n"
                                    "Target\t$\t$\t$";

// Splits on any run of whitespace, so doubled or trailing blanks give no empty words, and a blank
// text gives an empty list. "Mr A Bee" becomes three words.
std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Pins the school header. The names themselves are left free and only their shape is checked, so a
// teacher can be renamed without touching this test as long as title, initial and login still
// agree.
TEST(DemoSchool, Header)
{
    const SchoolInfo school = demo::MakeSchool();
    EXPECT_EQ(school.code, "Demonstration school");
    EXPECT_FALSE(school.schoolName.empty());
    // The extra brackets around the vector keep the macro from taking the commas inside the braces
    // as argument separators. The order counts too: the first set listed is the one the
    // demonstration class uses.
    EXPECT_EQ(school.reportSets, (std::vector<std::string> { "Summer 2027", "Spring 2027", "Winter 2026" }));

    const char* const titles[] = { "Mrs", "Miss", "Mr", "Mrs", "Mr" };
    // ASSERT rather than EXPECT, because the loop reads titles[i] for each teacher and a longer
    // list would run past the end of the array.
    ASSERT_EQ(school.teachers.size(), std::size(titles));
    for (size_t i = 0; i < school.teachers.size(); ++i) {
        const SchoolInfo::Teacher& teacher = school.teachers[i];
        // A title, one initial and a surname; the user name is the initial and surname in
        // lower case with no blank.
        const std::vector<std::string> words = Words(teacher.fullName);
        // Leaves the test at once when the name is not three words, since the checks below index
        // words[0] to words[2].
        ASSERT_EQ(words.size(), 3u) << teacher.fullName;
        EXPECT_EQ(words[0], titles[i]) << teacher.fullName;
        ASSERT_EQ(words[1].size(), 1u) << teacher.fullName;
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(words[1][0]))) << teacher.fullName;
        // For "Mr A Bee" the initial and surname join to "ABee", so the login has to be "abee".
        EXPECT_EQ(teacher.login, Lower(words[1] + words[2])) << teacher.fullName;
        // Exactly one administrator is expected, the first teacher, who is also the head checked
        // below.
        EXPECT_EQ(teacher.administrator, i == 0) << teacher.fullName;
    }
    // Head and deputy are tied to positions 0 and 2 of the teacher list, and the class teacher in
    // the next test to position 1, so reordering the list breaks these checks.
    EXPECT_EQ(school.headName, school.teachers[0].fullName);
    EXPECT_EQ(school.deputyName, school.teachers[2].fullName);
}

// Checks the class header, then the section list, then the page parts. Sections and parts describe
// the same seven subjects in the same order, so a subject added to one has to be added to the
// other.
TEST(DemoSchool, ClassAndLayout)
{
    const ClassData data = demo::MakeClassData();
    EXPECT_EQ(data.className, "Year 4 Oak");
    EXPECT_EQ(data.classYear, "Year 4");
    EXPECT_EQ(data.reportSetName, "Summer 2027");
    // The teacher is taken from a separate call of MakeSchool, so class and school must agree on
    // the full name exactly.
    EXPECT_EQ(data.classTeachers, std::vector<std::string> { demo::MakeSchool().teachers[1].fullName });
    EXPECT_EQ(data.layout.name, "KS2 Summer");
    EXPECT_FALSE(data.layout.landscape);
    // Everything else as a new class has it.
    EXPECT_TRUE(data.otherLayouts.empty());
    EXPECT_TRUE(data.grades.empty());
    EXPECT_TRUE(data.pictureIds.empty() && data.pictures.empty());
    EXPECT_TRUE(data.otherSubjects.empty() && data.schoolClasses.empty() && data.teacherSignatures.empty());
    EXPECT_EQ(data.logo + data.headSignature + data.deputySignature + data.classPhoto, 0);
    EXPECT_EQ(data.classId + data.reportSetId + data.subjectRule + data.teacherClass + data.userId, 0);
    EXPECT_FALSE(data.past);

    ASSERT_EQ(data.layout.sections.size(), std::size(kSubjectNames));
    for (size_t s = 0; s < data.layout.sections.size(); ++s) {
        const SectionSpec& spec = data.layout.sections[s];
        EXPECT_EQ(spec.title, kSubjectNames[s]);
        // Only the first section names a bank, and that name is also the first one expected in the
        // SampleBanks test, so renaming it means changing both places.
        EXPECT_EQ(spec.bank, s == 0 ? "General Comments" : "");
        // True for indexes 5 and 6 only, the two table sections.
        EXPECT_EQ(spec.grid, s >= 5) << spec.title;
        EXPECT_EQ(spec.subject, 0);
        EXPECT_EQ(spec.number1, 0);
        EXPECT_EQ(spec.number2, 0);
    }

    const std::string frontPage = "text c,300,c:[school]\n"
                                  "logo c,850,,850\n"
                                  "text c,1450,c,1:End of Year Report\n"
                                  "frame c,850,1700,1500\n"
                                  "text c,1900,c,2:Child's name: [forename] [surname]||Class: [form]||Teacher[teachers]: "
                                  "[teacher]||Date: [report]\n"
                                  "frame c,2060,1700,640";
    // Checks the literal above rather than the data, so a slip made while editing it shows up here
    // and not as an unexplained mismatch of the first part.
    ASSERT_EQ(frontPage.size(), 228u);

    std::vector<page::Part> expected;
    // Appends a part that keeps its defaults except for kind, frame and text, and returns a
    // reference so that one more field can be set in the same statement. The reference must not be
    // kept: the next push_back may move the vector's storage and leave it dangling.
    const auto add = [&](std::int32_t kind, std::int32_t frame, std::string text) -> page::Part& {
        page::Part part;
        part.kind = kind;
        part.frame = frame;
        part.text = std::move(text);
        expected.push_back(std::move(part));
        return expected.back();
    };
    // The parts run in page order: four for the front page and the start of the next, four for
    // each subject and a closing footer, 4 + 7 * 4 + 1 = 33 in all. Science, at index 4, therefore
    // takes parts 20 to 23.
    add(page::kCustomSurfacePart, 0, frontPage).size = 2500;
    add(page::kPageFooterPart, 0, "");
    add(page::kPageGapPart, 0, "");
    add(page::kPageHeaderPart, 0, "");
    for (const char* subject : kSubjectNames) {
        add(page::kSubjectStartPart, 2, "");
        add(page::kTitlePart, 2, subject);
        // Converted to std::string because comparing two const char pointers with == would compare
        // addresses, not letters. The match is exact, and the subject has a small l in "learning"
        // where the table's heading has a capital.
        if (std::string(subject) == "Behaviour for learning")
            add(page::kGridPart, 2, kBehaviourTable).grid = "1,5,5,0,6,2,0,EEEEEE,FFFFFF,0";
        else if (std::string(subject) == "Personal qualities")
            add(page::kGridPart, 2, kQualitiesTable).grid = "1,4,7,0,6,2,0,EEEEEE,FFFFFF,0";
        else
            add(page::kReportPart, 2, "").minHeight = -3;
        add(page::kSubjectEndPart, 2, "");
    }
    add(page::kPageFooterPart, 0, "");
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(data.layout.parts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(data.layout.parts[i] == expected[i]) << "part " << i << " of kind " << data.layout.parts[i].kind;
}

// Pins 24 pupils by position. Names are checked for shape and order only, while gender and the
// presence of a known-as name must match the table entry for entry; five pupils have such a name.
TEST(DemoSchool, Pupils)
{
    const ClassData data = demo::MakeClassData();
    struct Expected {
        int gender;
        bool knownAs;
    } const expected[] = {
        { 1, false }, { 0, true }, { 1, false }, { 0, false }, { 1, false }, { 0, false }, { 1, false }, { 0, true },
        { 2, true }, { 1, false }, { 0, false }, { 1, false }, { 0, true }, { 1, false }, { 0, true }, { 1, false },
        { 0, false }, { 1, false }, { 0, false }, { 1, false }, { 0, false }, { 1, false }, { 2, false }, { 1, false },
    };
    ASSERT_EQ(data.pupils.size(), std::size(expected));
    // Reports and pupils are parallel lists: report p belongs to pupil p, and the loop reads both
    // with one index.
    ASSERT_EQ(data.reports.size(), data.pupils.size());
    // A default pupil stands for the untouched fields, so a changed default in Pupil does not need
    // a matching change here.
    const Pupil fresh;
    for (size_t p = 0; p < data.pupils.size(); ++p) {
        const Pupil& pupil = data.pupils[p];
        EXPECT_EQ(pupil.gender, expected[p].gender) << p;
        EXPECT_FALSE(pupil.forename.empty()) << p;
        EXPECT_FALSE(pupil.surname.empty()) << p;
        EXPECT_EQ(!pupil.knownAs.empty(), expected[p].knownAs) << p;
        if (!pupil.knownAs.empty()) {
            // A short form of the forename.
            EXPECT_LT(pupil.knownAs.size(), pupil.forename.size()) << pupil.forename;
            // Compares the first three letters of each, case included. "Samuel" with "Sam" passes;
            // "Edward" with "Ed" fails, since three letters are set against two, so a known-as
            // name needs at least three.
            EXPECT_EQ(pupil.forename.compare(0, 3, pupil.knownAs, 0, 3), 0) << pupil.forename << " " << pupil.knownAs;
        }
        // The first pupil has nobody before them, and p - 1 would wrap round at zero. The
        // comparison is strict, so two pupils cannot share a surname, and it goes by character
        // code, not by dictionary rules.
        if (p > 0) {
            EXPECT_LT(data.pupils[p - 1].surname, pupil.surname) << p;
        }
        EXPECT_EQ(pupil.className, "Year 4 Oak");
        EXPECT_EQ(pupil.layoutName, "KS2 Summer");
        // The rest as a new pupil has it.
        EXPECT_EQ(pupil.upn, fresh.upn);
        EXPECT_EQ(pupil.dob, fresh.dob);
        EXPECT_EQ(pupil.id, fresh.id);
        EXPECT_EQ(pupil.form, fresh.form);
        EXPECT_EQ(pupil.copies, fresh.copies);
        EXPECT_EQ(pupil.image, fresh.image);
        EXPECT_EQ(pupil.teacher, fresh.teacher);
        EXPECT_EQ(pupil.hasOwnClass, fresh.hasOwnClass);
        EXPECT_TRUE(pupil.classTeachers.empty());

        EXPECT_EQ(data.reports[p].layoutIndex, -1) << p;
        EXPECT_EQ(data.reports[p].sections.size(), std::size(kSubjectNames)) << p;
    }
}

// Walks every section of every pupil and compares state, assessment and text with one character of
// the pattern. The saved copies are expected to stay as in a new section, so written work differs
// from what was saved, while the grids match their saved text.
TEST(DemoSchool, Sections)
{
    const ClassData data = demo::MakeClassData();
    // Per pupil, the five text subjects: a digit is finished with that assessment (0 below,
    // 1 at, 2 above), "S" started with no assessment, "." empty.
    const char* const pattern[] = {
        "01S.1", "S20S.", "2S1.S", "01S.1", ".20S2", "2.1.S", "01..1", ".20.2",
        "S.1..", "0S..1", "12S.2", "S01S.", "0S2.S", "12S.2", ".01S0", "0.2.S",
        "12..2", ".01.0", "S.2..", "1S..2", "20S.0", "S12S.", "1S0.S", "20S.0",
    };
    // One string per pupil, in the order of the Pupils test. For the first, "01S.1" means
    // assessments 0 and 1, then a started section, an empty one and a finished one with assessment
    // 1: three finished and one started.
    ASSERT_EQ(data.reports.size(), std::size(pattern));
    int finished = 0, started = 0;
    for (size_t p = 0; p < data.reports.size(); ++p) {
        const std::vector<Section>& sections = data.reports[p].sections;
        ASSERT_EQ(sections.size(), 7u);
        for (size_t s = 0; s < sections.size(); ++s) {
            const Section& section = sections[s];
            // Adds the pupil and subject numbers to any failure message until the end of this
            // pass, as the checks themselves carry no position.
            SCOPED_TRACE("pupil " + std::to_string(p) + " subject " + std::to_string(s));
            // What a new section has, and a saved copy that stays as new.
            EXPECT_EQ(section.paragraph, 0);
            EXPECT_EQ(section.checksum, "");
            EXPECT_EQ(section.grade, "");
            EXPECT_EQ(section.assessText, "");
            EXPECT_EQ(section.scaler, "0");
            EXPECT_FALSE(section.unreadable);
            EXPECT_EQ(section.savedState, kNotStarted);
            EXPECT_EQ(section.savedAssessment, kNoAssessment);
            EXPECT_EQ(section.savedScaler, "0");
            EXPECT_EQ(section.savedAssessText, "");
            EXPECT_EQ(section.savedGrade, "");

            // Grid sections must be dealt with before the pattern is read: its strings have five
            // characters, so index 5 is the terminator and index 6 lies beyond the string.
            if (s >= 5) {
                EXPECT_EQ(section.text, s == 5 ? kBehaviourTable : kQualitiesTable);
                // A grid starts with its table as both current and saved text, so an untouched one
                // does not count as changed. Setting only the current text would make IsChanged
                // true for every new pupil.
                EXPECT_EQ(section.savedText, section.text);
                EXPECT_EQ(section.state, kNotStarted);
                EXPECT_EQ(section.assessment, kNoAssessment);
                EXPECT_FALSE(section.IsChanged());
                continue;
            }
            EXPECT_EQ(section.savedText, "");
            const char code = pattern[p][s];
            if (code == '.') {
                EXPECT_EQ(section.state, kNotStarted);
                EXPECT_EQ(section.assessment, kNoAssessment);
                EXPECT_EQ(section.text, "");
            } else if (code == 'S') {
                ++started;
                EXPECT_EQ(section.state, kStarted);
                EXPECT_EQ(section.assessment, kNoAssessment);
                EXPECT_EQ(section.text, kSampleTexts[s]);
            } else {
                ++finished;
                EXPECT_EQ(section.state, kFinished);
                // Digits have consecutive codes, so '2' - '0' gives 2, the assessment number
                // itself.
                EXPECT_EQ(section.assessment, code - '0');
                EXPECT_EQ(section.text, kSampleTexts[s]);
            }
        }
    }
    // Both counters follow the pattern's characters, so these totals guard the table against a
    // slip in editing. Of 24 * 5 = 120 written sections, 58 are finished and 26 started, which
    // leaves 36 empty. Changing a character may mean changing a total.
    EXPECT_EQ(finished, 58);
    EXPECT_EQ(started, 26);

    // The grids are the tables they look like: five rows of five, seven rows of four.
    const grid::Rows behaviour = grid::ParseRows(data.reports[0].sections[5].text);
    ASSERT_EQ(behaviour.size(), 5u);
    for (const auto& row : behaviour)
        EXPECT_EQ(row.size(), 5u);
    const grid::Rows qualities = grid::ParseRows(data.reports[0].sections[6].text);
    // Stops here on a wrong row count, as the last check reads qualities[6], the seventh row.
    ASSERT_EQ(qualities.size(), 7u);
    for (const auto& row : qualities)
        EXPECT_EQ(row.size(), 4u);
    EXPECT_EQ(qualities[6], (std::vector<std::string> { "Target", "$", "$", "$" }));
}

// Compares the banks in order, name and full text. Each line of a bank is a one-letter mark, a
// tab, the text and a newline; marks differ by case, so "t" and "T" are not interchangeable.
TEST(DemoSchool, SampleBanks)
{
    const auto banks = demo::SampleBanks();
    struct Expected {
        const char* name;
        size_t length;
        const char* text;
    } const expected[] = {
        { "General Comments", 584,
            "t\tAbove average\n"
            "H\tAttitude\n"
            "S\t[He/She] approaches [his/her] work with enthusiasm and confidence.\n"
            "S\t[He/She] is a polite and friendly member of the class.\n"
            "S\t[He/She] always tries [his/her] best and takes pride in [his/her] work.\n"
            "H\tFriendships\n"
            "S\t[He/She] relates well to other children and adults.\n"
            "t\tAverage\n"
            "S\t[He/She] has settled in well and should continue to make good progress.\n"
            "S\t[He/She] is gaining in confidence and is beginning to contribute in class.\n"
            "t\tBelow average\n"
            "S\t[He/She] needs to listen more carefully to instructions.\n"
            "S\t[He/She] would benefit from more practice at home.\n" },
        { "English", 537,
            "T\tReading\n"
            "L\tEmerging|Working towards the expected standard\n"
            "S\t[He/She] is beginning to read simple texts with support.\n"
            "L\tExpected|Working at the expected standard\n"
            "H\tFluency\n"
            "S\t[He/She] reads aloud with fluency and expression.\n"
            "S\t[He/She] reads widely and often for pleasure.\n"
            "L\tExceeding|Working at greater depth\n"
            "S\t[He/She] reads challenging texts and discusses them thoughtfully.\n"
            "T\tWriting\n"
            "L\tExpected|Working at the expected standard\n"
            "S\t[His/Her] writing is well organised into paragraphs.\n"
            "S\t[He/She] uses a range of punctuation accurately.\n" },
        { "Mathematics", 310,
            "T\tNumber\n"
            "L\tExpected|Working at the expected standard\n"
            "S\t[He/She] has a good understanding of place value up to 10,000.\n"
            "S\t[He/She] can recall multiplication facts up to 12 x 12.\n"
            "T\tProblem solving\n"
            "L\tExpected|Working at the expected standard\n"
            "S\t[He/She] can solve two-step problems and explain [his/her] reasoning.\n" },
        { "Science", 161,
            "t\tGeneral\n"
            "S\t[He/She] enjoys investigations and makes careful observations.\n"
            "S\t[He/She] can plan a fair test with support.\n"
            "S\t*Practise recording results in tables\n" },
    };
    ASSERT_EQ(banks.size(), std::size(expected));
    for (size_t i = 0; i < banks.size(); ++i) {
        EXPECT_EQ(banks[i].first, expected[i].name);
        // Counts tabs and newlines as one character each: the four Science lines are 10 + 65 + 46
        // + 40 = 161. Any edit to a bank's text has to update this number along with the text.
        EXPECT_EQ(banks[i].second.size(), expected[i].length) << expected[i].name;
        EXPECT_EQ(banks[i].second, expected[i].text) << expected[i].name;
    }
}

// Every field of the class, written out, so that two builds can be compared whole.
std::string Describe(const ClassData& data)
{
    // Only what is streamed here takes part in the comparison in EveryBuildIsTheSame, so a field
    // added to these types goes unnoticed by that test until it is written out here as well.
    std::ostringstream out;
    out << data.className << '|' << data.classYear << '|' << data.reportSetName << '|' << data.layout.name << '\n';
    for (const std::string& teacher : data.classTeachers)
        out << teacher << '\n';
    for (const page::Part& part : data.layout.parts)
        out << part.kind << ',' << part.frame << ',' << part.subject << ',' << part.minHeight << ',' << part.maxHeight << ','
            << part.size << ',' << part.minWords << ',' << part.maxWords << ',' << part.text << ',' << part.grid << '\n';
    for (const SectionSpec& spec : data.layout.sections)
        out << spec.title << ',' << spec.bank << ',' << spec.subject << ',' << spec.number1 << ',' << spec.number2 << ','
            << spec.grid << '\n';
    for (const Pupil& pupil : data.pupils)
        out << pupil.forename << ',' << pupil.knownAs << ',' << pupil.surname << ',' << pupil.gender << ','
            << pupil.className << ',' << pupil.layoutName << '\n';
    for (const PupilReport& report : data.reports) {
        out << report.layoutIndex << '\n';
        for (const Section& section : report.sections)
            out << section.text << ',' << section.state << ',' << section.assessment << ',' << section.savedText << ','
                << section.savedState << ',' << section.savedAssessment << ',' << section.scaler << '\n';
    }
    return out.str();
}

// Builds the data repeatedly and expects equal results, so nothing in it may depend on time,
// chance or an earlier call.
TEST(DemoSchool, EveryBuildIsTheSame)
{
    const ClassData first = demo::MakeClassData();
    ClassData second = demo::MakeClassData();
    EXPECT_EQ(Describe(first), Describe(second));

    // A change to one build leaves the next one as it was.
    second.reports[0].sections[0].text = "changed";
    // Both altered fields are among those Describe writes out. If builds shared storage, the third
    // build would show "changed" and no longer equal the first.
    second.pupils[0].forename = "changed";
    EXPECT_EQ(Describe(demo::MakeClassData()), Describe(first));

    const SchoolInfo school = demo::MakeSchool();
    const SchoolInfo again = demo::MakeSchool();
    EXPECT_EQ(school.schoolName, again.schoolName);
    // Guards the loop, which indexes the second list by the size of the first.
    ASSERT_EQ(school.teachers.size(), again.teachers.size());
    for (size_t i = 0; i < school.teachers.size(); ++i)
        EXPECT_EQ(school.teachers[i].fullName + school.teachers[i].login, again.teachers[i].fullName + again.teachers[i].login);
    EXPECT_EQ(demo::SampleBanks(), demo::SampleBanks());
}

}
