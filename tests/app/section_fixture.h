#pragma once
// A small open class for the tests of the section setters and the main commands, and a
// program object signed in to it, made afresh for each test.
//
// The class: five pupils in this order (the list order differs with the sort setting)
//   1 Anna Smith (she), 2 Bob Smithers (he, known as Bobby), 3 Cara Jones (they),
//   4 Dan Adams (he, own layout), 5 Eve Brown (she).
// The class's layout: 1 English (text, up to 200 words), 2 Maths (text, 50 words at least),
// 3 Behaviour (a grid), 4 Science (text). Dan's own layout: 1 Maths, 2 English.
// Grades: 1 Effort (Excellent, Good, Fair), 2 Score (typed "$%").

#include "app/app.h"
#include "school/demo_school.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::test {

// Row 1 headings; row 2 two tick boxes; row 3 a choice box and a text box.
inline const char* kBehaviourGrid = "\tGood\tFair\r\nListens\t~\t~\r\nEffort\ta/=b/c\t$";

inline ClassData MakeTestClass()
{
    ClassData data;
    data.className = "Year 5 Ash";
    data.reportSetName = "Summer 2027";
    data.classTeachers = { "Mr T Hallam" };
    auto spec = [](const char* title, int subject, bool grid, int minWords, int maxWords) {
        SectionSpec s;
        s.title = title;
        s.subject = subject;
        s.grid = grid;
        s.number1 = minWords;
        s.number2 = maxWords;
        return s;
    };
    auto parts = [](OpenLayout& layout) {
        for (const SectionSpec& s : layout.sections) {
            page::Part title;
            title.kind = page::kTitlePart;
            title.subject = s.subject;
            title.text = s.title;
            layout.parts.push_back(title);
            page::Part box;
            box.kind = s.grid ? page::kGridPart : page::kReportPart;
            box.subject = s.subject;
            box.text = s.grid ? kBehaviourGrid : "";
            layout.parts.push_back(box);
        }
    };
    data.layout.name = "KS2";
    data.layout.sections = { spec("English", 10, false, 0, 200), spec("Maths", 11, false, 50, 0),
        spec("Behaviour", 12, true, 0, 0), spec("Science", 13, false, 0, 0) };
    parts(data.layout);
    OpenLayout own;
    own.name = "Dan's";
    own.sections = { spec("Maths", 11, false, 0, 0), spec("English", 10, false, 0, 0) };
    parts(own);
    data.otherLayouts.push_back(own);

    struct P {
        const char* forename;
        const char* knownAs;
        const char* surname;
        int gender;
        int id;
    } people[] = {
        { "Anna", "", "Smith", 1, 101 },
        { "Bob", "Bobby", "Smithers", 0, 102 },
        { "Cara", "", "Jones", 2, 103 },
        { "Dan", "", "Adams", 0, 104 },
        { "Eve", "", "Brown", 1, 105 },
    };
    for (const P& p : people) {
        Pupil pupil;
        pupil.forename = p.forename;
        pupil.knownAs = p.knownAs;
        pupil.surname = p.surname;
        pupil.gender = p.gender;
        pupil.id = p.id;
        pupil.form = 7;
        pupil.classPosition = 3;
        data.pupils.push_back(pupil);
        PupilReport report;
        const bool ownLayout = std::string(p.forename) == "Dan";
        report.layoutIndex = ownLayout ? 0 : -1;
        report.sections.resize(ownLayout ? 2 : 4);
        if (!ownLayout) {
            report.sections[0].text = "[He/She] reads well.";
            report.sections[0].state = kFinished;
            report.sections[0].assessment = kAt;
            report.sections[2].text = kBehaviourGrid;
            report.sections[2].savedText = kBehaviourGrid;
        }
        data.reports.push_back(report);
    }
    page::Grade effort;
    effort.on = true;
    effort.name = "Effort";
    effort.values = "Excellent,Good,Fair";
    page::Grade score;
    score.on = true;
    score.name = "Score";
    score.values = "$%";
    data.grades = { effort, score };
    return data;
}

/// A program object signed in to the demonstration school with the test class open.
class SignedInTest : public ::testing::Test {
protected:
    App app;

    void SetUp() override
    {
        app.demoSchool = demo::MakeSchool();
        app.school = app.demoSchool;
        app.openClass = MakeTestClass();
        app.screen = 4;
        app.settings.pupil_sort = 1;
        app.RegisterCommands();
    }

    cmd::Result Run(const std::string& name, cmd::SettingMap settings = {})
    {
        return app.RunCommand(name, settings);
    }

    Section& SectionOf(int pupil, int section)
    {
        return app.openClass.reports[size_t(pupil)].sections[size_t(section)];
    }
};

}
