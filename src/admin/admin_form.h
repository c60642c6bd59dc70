#pragma once
// The administrator's record windows' shared state: which one is open, and the one form state
// they edit, replaced whole each time a record window is opened; and the grade rows of the
// school's details that the School details window edits.
//
// Grade rows as text: one row a line, written with CR after each and read split at every CR
// or LF; a line's first character ("1" on, anything else off) is always dropped, the rest split
// at its first "=" into name and values (no "=": all values, no name).

#include "admin/access_rules.h"
#include "admin/people_rules.h"
#include "school/class_data.h"
#include "writing/picture_cache.h"
#include "school/school_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class App;

/// Which record window is open.
enum AdminWindow : int {
    kAdminNone = 0,
    kAdminSchool = 1,   // school details
    kAdminReports = 2,  // report sets
    kAdminClasses = 3,
    kAdminSubjects = 4,
    kAdminTeachers = 5,
    kAdminPupils = 6,
};

/// How many grade rows the School details window edits.
inline constexpr size_t kGradeRowCount = 10;

/// The shared form state of the record windows; all empty in a fresh one. The busy flag and
/// the message line are App::adminBusy and App::adminMessage, which outlive a change of window
/// so that a change still being sent stays known.
struct AdminForm {
    int window = kAdminNone;
    std::uint64_t opening = 0;     // which opening of a window this is: late replies for an
                                   //   earlier one leave this one alone
    bool showHidden = false;
    std::int32_t chosenId = 0;     // the chosen record; 0 none
    bool adding = false;           // the form holds a new record
    std::int32_t deleteId = 0;     // the record waiting for a delete confirmation
    legacy::Details details;       // School details' copy
    std::vector<GradeRow> grades;  // its grade rows
    legacy::Report reportSet;
    legacy::Form form;             // a class
    legacy::Subject subject;
    legacy::User teacher;
    std::string storedLogin;       // the chosen teacher's login as the server has it; empty
                                   //   for a new teacher
    std::string password;          // typed twice
    std::string passwordAgain;
    std::string savedPassword;     // the password just saved, shown in the window until it
                                   //   moves on to another teacher or closes
    ClassAccess access;            // the teacher's classes; `past` starts as "*"
    bool choosingSubjects = false; // the teacher's "Every subject" is unticked, though no
                                   //   subject is ticked yet
    legacy::Student pupil;
    std::int32_t classFilter = 0;  // the All pupils window's class; 0 every class
    PupilListing pupils;           // its list, kept until the table, class or find text change
    std::string search;
    std::string filter;
};

/// The rows of a grades text, every line a row, in order.
[[nodiscard]] std::vector<GradeRow> ReadGradeRows(std::string_view text);

/// The grades text of `rows`: the rows left after dropping, from the end, every row that is
/// off with no name and no values; each "1" or "0", the name, "=", the values and a CR. A name
/// loses its "=", CR and LF and the values their CR and LF, which would otherwise split the row.
[[nodiscard]] std::string EncodeGradeRows(const std::vector<GradeRow>& rows);

/// Replaces the form state with a fresh one for record window `window` and clears the message
/// line; School details (1) gets a copy of the school's details and exactly ten grade rows.
void OpenAdminWindow(App& app, int window);

/// Sends the picture file dropped on a record window as a new picture of `kind` named `name`,
/// for the record chosen at the drop: the picture's id goes into that record's field
/// (`field` of the form), and the message line says `doneMessage`, only while the same window
/// still shows the same record; a failure says why on the message line.
void UploadDroppedPicture(App& app, const std::string& path, PictureKind kind, const std::string& name,
    std::int32_t& (*field)(AdminForm&), std::string doneMessage);

}
