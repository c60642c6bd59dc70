#include "school/demo_school.h"

#include <array>
#include <string>

namespace qm::demo {

namespace {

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

struct DemoSubject {
    const char* name;
    const char* bank;
    bool grid;
    const char* sample; // the sample text of a text subject
};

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

constexpr const char* kFrontPage = "text c,300,c:[school]\n"
                                   "logo c,850,,850\n"
                                   "text c,1450,c,1:End of Year Report\n"
                                   "frame c,850,1700,1500\n"
                                   "text c,1900,c,2:Child's name: [forename] [surname]||Class: [form]||Teacher[teachers]: "
                                   "[teacher]||Date: [report]\n"
                                   "frame c,2060,1700,640";

// FIXME: these two grids stand in for the grid presets of the layout model ("Behaviour for
// learning" and "Personal qualities - Three terms"), which aren't built yet.
std::string BehaviourGrid()
{
    std::string grid = "#700#\tAlways\tUsually\tSometimes\tRarely";
    for (const char* row : { "Listens carefully", "Works independently", "Follows instructions", "Is well organised" })
        grid += std::string("\r\n") + row + "\t~!7\t~!7\t~!7\t~!7";
    return grid;
}

std::string PersonalQualitiesGrid()
{
    std::string grid = "#700#\tAutumn Term\tSpring Term\tSummer Term";
    for (const char* row : { "Enthusiasm & Effort", "Behaviour, Attitude & Manners", "Social Skills & Teamwork",
             "Independence & Organisation", "Application of Skills" })
        grid += std::string("\r\n") + row + "\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5";
    grid += "\r\nTarget\t$\t$\t$";
    return grid;
}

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
    school.teachers = {
        { "hwhitmore", "Mrs H Whitmore", true },
        { "lbrennan", "Miss L Brennan", false },
        { "dokafor", "Mr D Okafor", false },
        { "jpryce", "Mrs J Pryce", false },
        { "thallam", "Mr T Hallam", false },
    };
    school.headName = school.teachers[0].fullName;
    school.deputyName = school.teachers[2].fullName;
    school.reportSets = { "Summer 2027", "Spring 2027", "Winter 2026" };
    return school;
}

ClassData MakeClassData()
{
    ClassData data;
    data.className = "Year 4 Oak";
    data.classYear = "Year 4";
    data.reportSetName = "Summer 2027";
    data.classTeachers = { "Miss L Brennan" };
    data.layout.name = "KS2 Summer";

    std::vector<std::string> gridTexts(kSubjects.size());
    data.layout.parts.push_back(MakePart(11, 0, kFrontPage));
    data.layout.parts.back().size = 2500;
    data.layout.parts.push_back(MakePart(page::kPageFooterPart, 0, ""));
    data.layout.parts.push_back(MakePart(page::kPageGapPart, 0, ""));
    data.layout.parts.push_back(MakePart(page::kPageHeaderPart, 0, ""));
    for (size_t s = 0; s < kSubjects.size(); ++s) {
        const DemoSubject& subject = kSubjects[s];
        data.layout.parts.push_back(MakePart(3, 2, ""));
        data.layout.parts.push_back(MakePart(page::kTitlePart, 2, subject.name));
        if (subject.grid) {
            const bool personal = std::string(subject.name) == "Personal qualities";
            gridTexts[s] = personal ? PersonalQualitiesGrid() : BehaviourGrid();
            page::Part part = MakePart(page::kGridPart, 2, gridTexts[s]);
            part.grid = personal ? "1,4,7,0,6,2,0,EEEEEE,FFFFFF,0" : "1,5,5,0,6,2,0,EEEEEE,FFFFFF,0";
            data.layout.parts.push_back(std::move(part));
        } else {
            page::Part part = MakePart(page::kReportPart, 2, "");
            part.minHeight = -3;
            data.layout.parts.push_back(std::move(part));
        }
        data.layout.parts.push_back(MakePart(7, 2, ""));

        SectionSpec spec;
        spec.title = subject.name;
        spec.bank = subject.bank;
        spec.grid = subject.grid;
        data.layout.sections.push_back(std::move(spec));
    }
    data.layout.parts.push_back(MakePart(page::kPageFooterPart, 0, ""));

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
                section.text = gridTexts[s];
                section.savedText = gridTexts[s];
            } else {
                const int h = int((7 * p + 3 * s) % 10);
                const std::string sample = kSubjects[s].sample;
                if (h <= 5) {
                    section.text = sample;
                    if (!sample.empty()) {
                        section.state = kFinished;
                        section.assessment = std::int32_t((p + s) % 3);
                    }
                } else if (h <= 7) {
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

}
