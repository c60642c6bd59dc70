// The demonstration school. The people are made up; the layout, the pattern of written,
// started and empty sections and the texts are fixed, so that every run shows the same school.

#include "school/demo_school.h"

#include "page/grid_presets.h"
#include "page/grid_spec.h"

#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace qm::demo {

namespace {

// Fixed tables are turned into the school header, the open class, its past versions and the
// statement banks, each returned by value with no state kept between calls. MakeClassData walks
// the subject table once to build the layout's parts and sections, then gives each pupil a report
// with one section per subject, so the same index means the same subject in the table, the layout
// and the reports. MakePastClassData takes that finished class and blanks its reports. SampleBanks
// works apart from the rest, and the class refers to a bank only by name.
struct DemoTeacher {
    const char* title;
    char initial;
    const char* surname;
    bool administrator; // the head teacher runs the school's settings
};

constexpr std::array<DemoTeacher, 5> kTeachers = { {
    { "Mrs", 'H', "Whitmore", true },
    { "Miss", 'L', "Brennan", false },
    { "Mr", 'D', "Okafor", false },
    { "Mrs", 'J', "Pryce", false },
    { "Mr", 'T', "Hallam", false },
} };
// These three are positions in kTeachers, so reordering that table means changing them too.
constexpr size_t kHeadTeacher = 0;
constexpr size_t kClassTeacher = 1; // of "Year 4 Oak"
constexpr size_t kDeputyHead = 2;

// "Mrs H Whitmore" signs in as "hwhitmore".
SchoolInfo::Teacher MakeTeacher(const DemoTeacher& teacher)
{
    SchoolInfo::Teacher entry;
    // The cast matters because std::tolower is undefined for a negative char. This assignment
    // starts the login with one letter, and the loop below appends the surname to it.
    entry.login = char(std::tolower(static_cast<unsigned char>(teacher.initial)));
    for (const char* c = teacher.surname; *c; ++c)
        entry.login += char(std::tolower(static_cast<unsigned char>(*c)));
    // Starting from a std::string makes each + a text join, so the initial is added as a character
    // and not as a number.
    entry.fullName = std::string(teacher.title) + " " + teacher.initial + " " + teacher.surname;
    entry.administrator = teacher.administrator;
    return entry;
}

// MakeClassData copies these fields as they stand. An empty knownAs marks a pupil without a short
// form.
struct DemoPupil {
    const char* forename;
    const char* knownAs;
    const char* surname;
    int gender;
};

// In alphabetical order of surname; five go by a short form of their forename.
constexpr std::array<DemoPupil, 24> kPupils = { {
    { "Amara", "", "Adeyemi", 1 },
    { "Benjamin", "Ben", "Ashworth", 0 },
    { "Chloe", "", "Barker", 1 },
    { "Daniel", "", "Bell", 0 },
    { "Ella", "", "Carter", 1 },
    { "Finley", "", "Dawson", 0 },
    { "Grace", "", "Ellis", 1 },
    { "Harrison", "Harry", "Fletcher", 0 },
    { "Robin", "Rob", "Gill", 2 },
    { "Isla", "", "Hughes", 1 },
    { "Jacob", "", "Iqbal", 0 },
    { "Keira", "", "Jones", 1 },
    { "Alexander", "Alex", "Kowalski", 0 },
    { "Lily", "", "Lawson", 1 },
    { "Matthew", "Matt", "Morgan", 0 },
    { "Niamh", "", "Nash", 1 },
    { "Oliver", "", "Owens", 0 },
    { "Poppy", "", "Patel", 1 },
    { "Reuben", "", "Quinn", 0 },
    { "Sophie", "", "Roberts", 1 },
    { "Thomas", "", "Shaw", 0 },
    { "Ava", "", "Turner", 1 },
    { "Sam", "", "Walsh", 2 },
    { "Zara", "", "Young", 1 },
} };

// The grid flag decides which fields count: a grid subject gets its text from MakeGrid and its
// sample is never read.
struct DemoSubject {
    const char* name;
    const char* bank;
    bool grid;
    const char* sample; // the sample text of a text subject
};

// The order sets the order of the report's sections and, through the index, which of them come out
// finished, started or empty. The name of a grid subject is also what MakeGrid searches by, so
// renaming one can lose its table.
const std::array<DemoSubject, 7> kSubjects = { {
    { "Personal, Social and Emotional Development", "General Comments", false,
        "[He/She] has had a wonderful year. [He/She] has grown in confidence and is a kind, thoughtful member of the "
        "class who is always ready to help others." },
    { "English", "", false,
        "[He/She] reads widely and with real enjoyment. [His/Her] writing has become more ambitious this year, with "
        "[his/her] stories showing a good sense of structure and a growing vocabulary. Next year [he/she] should focus "
        "on checking punctuation when editing." },
    { "Mathematics", "", false,
        "In maths, [he/she] has worked hard on [his/her] times tables and can now recall them quickly. [He/She] is "
        "able to solve two-step word problems." },
    { "Religious Education", "", false, "" },
    { "Science", "", false,
        "[He/She] enjoyed our science topic on electricity and built a working circuit with a switch." },
    { "Behaviour for learning", "", true, "" },
    { "Personal qualities", "", true, "" },
} };

// The adjacent literals join into one text with a line feed between items and none after the last.
// The bracketed names are placed in the layout as they stand and are not filled in here.
constexpr const char* kFrontPage = "text c,300,c:[school]\n"
                                   "logo c,850,,850\n"
                                   "text c,1450,c,1:End of Year Report\n"
                                   "frame c,850,1700,1500\n"
                                   "text c,1900,c,2:Child's name: [forename] [surname]||Class: [form]||Teacher[teachers]: "
                                   "[teacher]||Date: [report]\n"
                                   "frame c,2060,1700,640";

// A grid subject's table text and definition, from the ready-made grid whose name begins
// with the subject's name ("Personal qualities" takes the three-term one and gets a row of
// targets to type). With no such grid the table is empty and one cell big.
struct DemoGrid {
    std::string table;
    std::string definition;
};

DemoGrid MakeGrid(std::string_view subject)
{
    // The longer name picks one particular variant; the bare subject name would match whichever
    // variant is listed first.
    const std::string_view sought = subject == "Personal qualities" ? "Personal qualities - Three terms" : subject;
    layout::GridSpec spec;
    // One cell is what remains when no preset matches. The gaps and line width below are not taken
    // from a preset, so they hold for every grid.
    spec.style = spec.columns = spec.rows = 1;
    spec.outerGap = 0;
    spec.innerGap = 6;
    spec.lineWidth = 2;
    DemoGrid grid;
    for (const layout::GridPreset& preset : layout::GridPresets()) {
        // This is a prefix match, and the first hit ends the search, so the order of the presets
        // decides between several that fit.
        if (!std::string_view(preset.name).starts_with(sought))
            continue;
        grid.table = preset.cells;
        spec.style = preset.style;
        spec.columns = preset.columns;
        spec.rows = preset.rows;
        break;
    }
    if (subject == "Personal qualities") {
        // The row opens with its own line break to part it from the preset's last row, then has a
        // label and three cells, one for each term. The row count must rise with it, or the
        // definition would describe a smaller table than the text holds.
        grid.table += "\r\nTarget\t$\t$\t$";
        ++spec.rows;
    }
    // The definition is written last, once the style and the final row count are settled.
    grid.definition = layout::GridText(spec);
    return grid;
}

// The sample statement banks, a line each: "t" or "T" starts a general or curriculum tab,
// "L" a level (its name, then "|" and a tooltip), "H" a heading and "S" a statement.
struct BankLine {
    const char* bank;
    char kind;
    const char* text;
};

// Lines of one bank must stay together, because SampleBanks compares a line only with the bank it
// is filling.
constexpr BankLine kBankLines[] = {
    { "General Comments", 't', "Above average" },
    { "General Comments", 'H', "Attitude" },
    { "General Comments", 'S', "[He/She] approaches [his/her] work with enthusiasm and confidence." },
    { "General Comments", 'S', "[He/She] is a polite and friendly member of the class." },
    { "General Comments", 'S', "[He/She] always tries [his/her] best and takes pride in [his/her] work." },
    { "General Comments", 'H', "Friendships" },
    { "General Comments", 'S', "[He/She] relates well to other children and adults." },
    { "General Comments", 't', "Average" },
    { "General Comments", 'S', "[He/She] has settled in well and should continue to make good progress." },
    { "General Comments", 'S', "[He/She] is gaining in confidence and is beginning to contribute in class." },
    { "General Comments", 't', "Below average" },
    { "General Comments", 'S', "[He/She] needs to listen more carefully to instructions." },
    { "General Comments", 'S', "[He/She] would benefit from more practice at home." },
    { "English", 'T', "Reading" },
    { "English", 'L', "Emerging|Working towards the expected standard" },
    { "English", 'S', "[He/She] is beginning to read simple texts with support." },
    { "English", 'L', "Expected|Working at the expected standard" },
    { "English", 'H', "Fluency" },
    { "English", 'S', "[He/She] reads aloud with fluency and expression." },
    { "English", 'S', "[He/She] reads widely and often for pleasure." },
    { "English", 'L', "Exceeding|Working at greater depth" },
    { "English", 'S', "[He/She] reads challenging texts and discusses them thoughtfully." },
    { "English", 'T', "Writing" },
    { "English", 'L', "Expected|Working at the expected standard" },
    { "English", 'S', "[His/Her] writing is well organised into paragraphs." },
    { "English", 'S', "[He/She] uses a range of punctuation accurately." },
    { "Mathematics", 'T', "Number" },
    { "Mathematics", 'L', "Expected|Working at the expected standard" },
    { "Mathematics", 'S', "[He/She] has a good understanding of place value up to 10,000." },
    { "Mathematics", 'S', "[He/She] can recall multiplication facts up to 12 x 12." },
    { "Mathematics", 'T', "Problem solving" },
    { "Mathematics", 'L', "Expected|Working at the expected standard" },
    { "Mathematics", 'S', "[He/She] can solve two-step problems and explain [his/her] reasoning." },
    { "Science", 't', "General" },
    { "Science", 'S', "[He/She] enjoys investigations and makes careful observations." },
    { "Science", 'S', "[He/She] can plan a fair test with support." },
    { "Science", 'S', "*Practise recording results in tables" },
};

// Fields not set here keep their defaults; callers add the size, minimum height or grid definition
// to the result afterwards.
page::Part MakePart(int kind, int frame, std::string text)
{
    page::Part part;
    part.kind = kind;
    part.frame = frame;
    part.text = std::move(text);
    return part;
}

}

SchoolInfo MakeSchool()
{
    SchoolInfo school;
    school.code = "Demonstration school";
    school.schoolName = "Meadowbank Primary School";
    for (const DemoTeacher& teacher : kTeachers)
        school.teachers.push_back(MakeTeacher(teacher));
    // The kTeachers positions are valid in school.teachers because the loop above adds the
    // teachers in table order.
    school.headName = school.teachers[kHeadTeacher].fullName;
    school.deputyName = school.teachers[kDeputyHead].fullName;
    school.reportSets = { "Summer 2027", "Spring 2027", "Winter 2026" };
    return school;
}

ClassData MakeClassData()
{
    ClassData data;
    data.className = "Year 4 Oak";
    data.classYear = "Year 4";
    data.reportSetName = "Summer 2027";
    // Going through MakeTeacher gives "Miss L Brennan", spelt exactly as in the school's own list
    // of teachers.
    data.classTeachers = { MakeTeacher(kTeachers[kClassTeacher]).fullName };
    data.layout.name = "KS2 Summer";

    // One slot per subject, filled while the layout is built and copied for every pupil later, so
    // each grid is made once and not 24 times. The slots of text subjects stay empty.
    std::vector<std::string> gridTexts(kSubjects.size());
    data.layout.parts.push_back(MakePart(page::kCustomSurfacePart, 0, kFrontPage));
    // This changes the part just added, so it has to come before the next push_back.
    data.layout.parts.back().size = 2500;
    data.layout.parts.push_back(MakePart(page::kPageFooterPart, 0, ""));
    data.layout.parts.push_back(MakePart(page::kPageGapPart, 0, ""));
    data.layout.parts.push_back(MakePart(page::kPageHeaderPart, 0, ""));
    // Each subject adds four parts (start, title, body, end) and exactly one section, which keeps
    // layout.sections in step with kSubjects.
    for (size_t s = 0; s < kSubjects.size(); ++s) {
        const DemoSubject& subject = kSubjects[s];
        data.layout.parts.push_back(MakePart(page::kSubjectStartPart, 2, ""));
        data.layout.parts.push_back(MakePart(page::kTitlePart, 2, subject.name));
        if (subject.grid) {
            DemoGrid grid = MakeGrid(subject.name);
            // The copy must be taken before the next statement moves the table text into the part.
            gridTexts[s] = grid.table;
            page::Part part = MakePart(page::kGridPart, 2, std::move(grid.table));
            part.grid = std::move(grid.definition);
            data.layout.parts.push_back(std::move(part));
        } else {
            page::Part part = MakePart(page::kReportPart, 2, "");
            part.minHeight = -3;
            data.layout.parts.push_back(std::move(part));
        }
        data.layout.parts.push_back(MakePart(page::kSubjectEndPart, 2, ""));

        SectionSpec spec;
        spec.title = subject.name;
        spec.bank = subject.bank;
        spec.grid = subject.grid;
        data.layout.sections.push_back(std::move(spec));
    }
    data.layout.parts.push_back(MakePart(page::kPageFooterPart, 0, ""));

    // Pupils come after the layout because they need its name and the grid texts. Each pass adds
    // one pupil and one report, so both lists share an index.
    for (size_t p = 0; p < kPupils.size(); ++p) {
        Pupil pupil;
        pupil.forename = kPupils[p].forename;
        pupil.knownAs = kPupils[p].knownAs;
        pupil.surname = kPupils[p].surname;
        pupil.gender = kPupils[p].gender;
        pupil.className = data.className;
        pupil.layoutName = data.layout.name;
        data.pupils.push_back(std::move(pupil));

        PupilReport report;
        for (size_t s = 0; s < kSubjects.size(); ++s) {
            Section section;
            if (kSubjects[s].grid) {
                // Text and saved text start out the same. MakePastClassData later relies on the
                // saved text being the blank table.
                section.text = gridTexts[s];
                section.savedText = gridTexts[s];
            } else {
                // A spread of finished (six in ten), started (two) and empty (two) sections
                // that differs from pupil to pupil and subject to subject.
                const int h = int((7 * p + 3 * s) % 10);
                const std::string sample = kSubjects[s].sample;
                // For the first pupil (p = 0), h is 0, 3, 6, 9 and 2 over the five text subjects,
                // so Mathematics is started and Religious Education empty. For the second it is 7,
                // 0, 3, 6 and 9. As 7 and 10 share no factor, any ten pupils in a row get each
                // value of h once in a given subject.
                if (h <= 5) {
                    section.text = sample;
                    // A subject without a sample text is not marked finished and gets no
                    // assessment; its section keeps the default state.
                    if (!sample.empty()) {
                        section.state = kFinished;
                        // Assessments run from 0 to 2: pupil 4 in subject 1 has h = 31 % 10 = 1,
                        // so is finished, and gets 5 % 3 = 2.
                        section.assessment = std::int32_t((p + s) % 3);
                    }
                } else if (h <= 7) {
                    // A started section holds the whole sample too; it differs from a finished one
                    // in its state and in having no assessment.
                    section.text = sample;
                    section.state = kStarted;
                }
            }
            report.sections.push_back(std::move(section));
        }
        data.reports.push_back(std::move(report));
    }
    return data;
}

ClassData MakePastClassData(const std::string& reportSetName)
{
    ClassData data = MakeClassData();
    // The name is taken as given and not checked against the school's list of report sets.
    data.reportSetName = reportSetName;
    data.past = true;
    for (PupilReport& report : data.reports) {
        for (size_t s = 0; s < report.sections.size(); ++s) {
            // A grid's text is its blank table, which the page needs to draw it.
            Section blank;
            if (data.layout.sections[s].grid) {
                // The saved table has to be read before the section is overwritten below.
                blank.text = report.sections[s].savedText;
                blank.savedText = blank.text;
            }
            // Replacing the whole section, not just its text, also clears the state and assessment
            // MakeClassData gave it.
            report.sections[s] = std::move(blank);
        }
    }
    return data;
}

std::vector<std::pair<std::string, std::string>> SampleBanks()
{
    std::vector<std::pair<std::string, std::string>> banks;
    for (const BankLine& line : kBankLines) {
        // The empty check comes first because back() on an empty vector is undefined. A bank name
        // that came back after another bank would start a second entry of the same name.
        if (banks.empty() || banks.back().first != line.bank)
            banks.emplace_back(line.bank, std::string());
        // The reference is taken after emplace_back, which may move the entries. The first line
        // appended is "t", a tab, "Above average" and a line feed.
        std::string& text = banks.back().second;
        text += line.kind;
        text += '\t';
        text += line.text;
        text += '\n';
    }
    return banks;
}

}
