#pragma once
// The rules of the Teachers and All pupils windows that need no window: the user name a typed
// one becomes and the checks before a teacher is saved, the time and version texts of the
// teachers' list, ticking a teacher's classes, and the pupils' list (what a find text keeps,
// in which order), with its date and "Changed" texts. Pure logic: no ImGui, no qm::App.

#include "admin/access_rules.h"
#include "school/school_records.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// [SECTION] Teachers

/// A typed user name as it is sent: lower-cased (ASCII), with every character but letters,
/// digits, "_", "-" and "." taken out.
[[nodiscard]] std::string TeacherLoginTyped(std::string_view typed);

/// What the Teachers window's Save checks before it sends anything.
struct TeacherSave {
    std::string userName; // the user name to send: as typed (TeacherLoginTyped), else made
                          //   from the full name
    std::string problem;  // why nothing is sent; empty when the teacher may be saved
};

/// Save's checks, in their order: a new teacher's user name of at least five characters, the
/// two passwords the same, a new teacher's password not empty, and a password typed passing
/// PasswordProblem. A chosen teacher with both boxes empty keeps their password.
[[nodiscard]] TeacherSave CheckTeacherSave(std::string_view typedLogin, std::string_view fullName,
    std::string_view password, std::string_view again, bool adding);

/// A time of the teachers' list ("YYYY-MM-DD HH:MM:SS" in local time) told relative to `now`;
/// "Never" for a text shorter than a date or one of the years 0000 or 1970.
[[nodiscard]] std::string AccountTimeText(std::string_view stamp, std::time_t now);

/// The program version of a teacher's last sign-in: one written "_" and a number is the older
/// program's, shown as the number and " (classic)".
[[nodiscard]] std::string AccountVersionText(std::string_view version);

/// Whether `names` holds `name`, ignoring ASCII case.
[[nodiscard]] bool AccessListHas(const std::vector<std::string>& names, std::string_view name);

/// Ticks or unticks "Can open" of class `name`: unticking takes it from both lists.
void SetClassCanOpen(ClassAccess& access, const std::string& name, bool on);

/// Ticks or unticks "Named as teacher" of class `name`: ticking also lets them open it.
void SetClassNamed(ClassAccess& access, const std::string& name, bool on);

// [SECTION] Pupils

/// The text of a year group index: 0 (or less) "Use the class's", 1 "Nursery 1", 2 "Nursery 2",
/// 3 "Reception", then "Year 1" to "Year 14".
[[nodiscard]] std::string PupilYearName(int index);

/// The pupils the All pupils window lists: those of class `classFilter` (0: every class) whose
/// legal forename, known-as name, surname and UPN, joined by blanks, hold `find` (ignoring
/// case), sorted by surname and legal forename, lower-cased.
[[nodiscard]] std::vector<const legacy::Student*> ListPupils(const std::vector<legacy::Student>& students,
    std::int32_t classFilter, std::string_view find);

/// The list above kept between frames: made again only when the pupils table, the class
/// filter or the find text changed since the last frame, so that a large school isn't sorted
/// afresh every frame.
class PupilListing {
public:
    /// The listed pupils, pointing into `students`.
    const std::vector<const legacy::Student*>& Get(const std::vector<legacy::Student>& students,
        std::int32_t classFilter, std::string_view find);
    /// How many pupils the list made last holds.
    [[nodiscard]] size_t Size() const { return rows_.size(); }

private:
    const legacy::Student* data_ = nullptr;
    size_t size_ = 0;
    std::uint64_t fingerprint_ = 0;
    std::int32_t classFilter_ = 0;
    std::string find_;
    bool made_ = false;
    std::vector<const legacy::Student*> rows_;
};

/// A stored date of birth as the list shows it: DD/MM/YYYY; empty for a text shorter than a date.
[[nodiscard]] std::string PupilBirthdayText(std::string_view dob);

/// A record's "Changed" text: its updated-on time (local time, seconds ignored) relative to
/// `now`; empty when it is shorter than a date or of the year 0000.
[[nodiscard]] std::string PupilChangedText(std::string_view updatedOn, std::time_t now);

/// A date of birth the server can take: empty, or ten characters with "-" as the fifth and
/// eighth.
[[nodiscard]] bool DateOfBirthReads(std::string_view dob);

}
