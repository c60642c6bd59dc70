#pragma once
// The open class of a report set and the school header: the records that the writing screen,
// the commands, printing and markup read, and that the section setters change in place.
// Pure data: no ImGui, no qm::App.
//
// FIXME: the builders from the school record (MakeClassData, SchoolInfo from the tables,
// LoadOpenLayout) come with the school-server client; until then the demonstration school
// fills these records by hand.

#include "page/grades.h"
#include "page/page_part.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

/// The state of one section.
enum SectionState : std::int32_t {
    kNotStarted = 0,
    kStarted = 1,  // the section has been written in
    kFinished = 2, // the teacher marked it finished
};

/// The assessment in a section's margin.
enum Assessment : std::int32_t {
    kNoAssessment = -1,
    kBelow = 0, // below expectations
    kAt = 1,
    kAbove = 2,
};

using GradeRow = page::Grade;

/// One section of one pupil's report: the values being written and the copy as last saved on
/// the school server.
struct Section {
    std::string text;              // with markup
    std::int32_t state = kNotStarted;
    std::int32_t assessment = kNoAssessment;
    std::int32_t paragraph = 0;    // the section's paragraph id on the school server; 0 until saved
    std::string checksum;          // the server's checksum of the saved text
    std::string grade;             // comma list, field k the value of the school's grade k
    std::string assessText;        // the result shown with the assessment ("EXS", a score)
    std::string scaler = "0";      // text size, "-100" to "100"
    std::string savedText;
    bool unreadable = false;       // the server's text couldn't be read; may not be changed
    std::int32_t savedState = kNotStarted;
    std::int32_t savedAssessment = kNoAssessment;
    std::string savedScaler = "0";
    std::string savedAssessText;

    /// True when the text, state, assessment, scaler or assessment text differs from the copy
    /// last saved. The grade has no saved copy.
    bool IsChanged() const;
};

/// One writable box of a layout: a report box or a grid.
struct SectionSpec {
    std::string title;       // the subject's name
    std::string bank;        // the subject's statement bank; empty for none
    std::int32_t subject = 0; // the school's subject id; 0 for none
    std::int32_t number1 = 0; // report box: the fewest words (0 or less: no limit)
    std::int32_t number2 = 0; // report box: the most words (0 or less: no limit)
    bool grid = false;
};

/// A layout as prepared for the open class.
struct OpenLayout {
    std::string name;
    bool landscape = false;
    std::vector<page::Part> parts;
    std::vector<SectionSpec> sections; // one per report box or grid part, in part order
};

/// One pupil's report in the open class.
struct PupilReport {
    std::vector<Section> sections; // one per SectionSpec of the pupil's layout
    std::int32_t layoutIndex = -1; // -1: the class's layout; else a position in otherLayouts
    std::int32_t document = 0;
    std::int32_t attended = 0;
    std::int32_t late = 0;
    std::int32_t unauthorised = 0;
    std::int32_t total = 0;
};

/// One pupil of the open class.
struct Pupil {
    std::string forename;
    std::string knownAs;           // only when it differs from the forename
    std::string surname;
    std::int32_t gender = 2;       // 0 he, 1 she, 2 they
    std::string upn;
    std::string className;
    std::string layoutName;
    std::string dob;               // "YYYY-MM-DD" or empty
    std::int32_t image = 0;
    std::int32_t copies = 1;
    std::int32_t id = 0;           // the pupil's school id; 0 when none
    std::int32_t form = 0;         // the pupil's class id in this report set; 0 for none
    std::int32_t profile = 0;
    std::int32_t year = 0;         // the pupil record's own year
    bool hasOwnClass = false;      // the open class isn't one class: the next four are the pupil's
    std::string classYear;
    std::vector<std::string> classTeachers;
    std::int32_t classPhoto = 0;
    std::vector<std::int32_t> teacherSignatures;
    std::int32_t classPosition = 0; // place of the pupil's class among all class names, from 1
    std::string app[4];            // report measures: Reading, Writing, Spelling, Mathematics
    std::int32_t teacher = 0;      // user id of the pupil's own teacher; 0 when none
};

/// One class of the school as the pupil order needs it.
struct ClassYear {
    std::int32_t id = 0;
    std::int32_t year = 0;
};

/// The open class: one class of one report set, ready to write in.
struct ClassData {
    std::string className;
    std::string classYear;
    std::string reportSetName;
    std::vector<std::string> classTeachers;
    OpenLayout layout;                    // the class's own layout
    std::vector<OpenLayout> otherLayouts; // every other layout a pupil uses
    std::vector<Pupil> pupils;
    std::vector<PupilReport> reports;     // one per pupil, same order
    std::vector<GradeRow> grades;         // the school's grades
    std::int32_t classId = 0;
    std::int32_t reportSetId = 0;
    bool past = false;                    // a past report set: every section read-only
    std::vector<std::int32_t> otherSubjects; // subjects the signed-in teacher doesn't write
    std::int32_t subjectRule = 0;         // 0 nothing, 1 otherSubjects read-only, 2 hidden as well
    std::int32_t teacherClass = 0;
    std::int32_t userId = 0;              // the signed-in user's id; 0 when none
    std::vector<ClassYear> schoolClasses; // the school's classes with their years

    /// The number of pupils in the class's list.
    int PupilCount() const { return int(pupils.size()); }
};

/// The school header: the few school-wide names that reports and windows show.
struct SchoolInfo {
    struct Teacher {
        std::string login;
        std::string fullName;
        bool administrator = false; // the user whose login is the school code
    };

    std::string code;
    std::string schoolName;
    std::string headName;
    std::string deputyName;
    std::vector<Teacher> teachers;
    std::vector<std::string> reportSets;
};

}
