#pragma once
// The open class of a report set and the school header: the records that the writing screen,
// the commands, printing and markup read, and that the section setters change in place.
// Pure data: no ImGui, no qm::App.
//
// The builders below make both records from the school's tables as loaded at sign-in; the
// demonstration school fills them by hand.

#include "page/grades.h"
#include "page/page_part.h"
#include "page/style.h"
#include "school/request_fields.h"
#include "school/school_records.h"

#include <cstdint>
#include <map>
#include <optional>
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
    std::string savedGrade;

    /// True when the text, state, assessment, scaler, assessment text or grade differs from
    /// the copy last saved.
    bool IsChanged() const;
};

/// A section's fields besides its text as a reply of the school server gave them: the
/// server's version of a section that another teacher changed.
struct SectionFields {
    std::optional<std::int32_t> state;       // 0 not started, 1 started, 2 finished
    std::optional<std::int32_t> assessment;  // -1 none, else 0, 1 or 2
    std::optional<std::string> assessText;
    std::optional<std::string> grade;
    std::optional<std::string> scaler;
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
    std::int32_t teacher = 0;      // user id of the pupil's own teacher (the signed-in user when
                                   // the class is theirs, else the first whose class it is); 0: none
    bool operator==(const Pupil&) const = default;
};

/// How one school picture is placed.
struct PictureInfo {
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    std::int32_t resizeX = 0;
    std::int32_t resizeY = 0;
    std::string crc;
    std::int32_t imageType = 0;
};

/// The details of one class as the open class and its pupils show them; made once per class
/// while one open class is built.
struct ClassInfo {
    std::string name;                    // without the leading "!" of a hidden class
    std::string year;                    // "Nursery 1", "Nursery 2", "Reception" or the year
    std::vector<std::string> teachers;   // full names, in the order of the users table
    std::vector<std::int32_t> signatures; // their non-zero signature pictures
    std::int32_t photo = 0;
    std::int32_t position = 0;           // place of the name among all class names, from 1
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
    page::Style style;                    // the school's page style, its grades included
    std::vector<GradeRow> grades;         // the school's grades
    std::int32_t logo = 0;                // the school's logo picture
    std::int32_t headSignature = 0;
    std::int32_t deputySignature = 0;
    std::int32_t classPhoto = 0;
    std::vector<std::int32_t> teacherSignatures; // of the class's teachers, non-zero only
    std::map<std::string, std::int32_t> pictureIds; // by trimmed, lower-cased name
    std::map<std::int32_t, PictureInfo> pictures;   // every picture of the school by id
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

namespace qm {

/// The class details made during one build of the open class, by class id.
using ClassInfoCache = std::map<std::int32_t, ClassInfo>;

/// Builds the open class of `classId` (a class, -1 all classes, -2 the pupils in no class;
/// 0 and other values below 1 every pupil) in report set `reportSet` from the school record.
/// With `allowedClasses`, all classes (-1) means only the pupils of those classes.
[[nodiscard]] ClassData MakeClassData(const legacy::SchoolRecord& school, std::int32_t classId, std::int32_t reportSet,
    const std::optional<std::vector<std::int32_t>>& allowedClasses = std::nullopt);

/// The first class record with `id`, or null.
[[nodiscard]] const legacy::Form* FindClass(const legacy::SchoolRecord& school, std::int32_t id);

/// The details of class `id`, made on first use and then taken from `cache`.
const ClassInfo& ClassInfoFor(const legacy::SchoolRecord& school, ClassInfoCache& cache, std::int32_t id);

/// Prepares layout `id` for the open class: fills `layout` and appends one starting text per
/// writable box to `startingTexts`. False when the school has no such layout.
bool LoadOpenLayout(const legacy::SchoolRecord& school, std::int32_t id, OpenLayout& layout, std::vector<std::string>& startingTexts);

}

namespace qm::legacy {

/// The school header from the school record and the sign-in's credentials.
[[nodiscard]] qm::SchoolInfo SchoolInfo(const SchoolRecord& school, const Credentials& credentials);

}
