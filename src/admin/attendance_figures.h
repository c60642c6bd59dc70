#pragma once
// The four attendance figures of a pupil's report, what the Attendance window works out from
// them (authorised absences, the attended percentage, whether a pupil is changed) and the texts
// of its message line, and the state the window keeps while open. Pure logic: no ImGui, no
// qm::App.

#include "import/csv_read.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace qm {

/// Sessions (or days) attended, late, unauthorised absences and possible, in that order.
/// Authorised absences are not kept: they are what the others leave of the total.
struct AttendanceFigures {
    std::int32_t attended = 0;
    std::int32_t late = 0;
    std::int32_t unauthorised = 0;
    std::int32_t total = 0;
    bool operator==(const AttendanceFigures&) const = default;
};

/// Pupil id to figures.
using AttendanceMap = std::map<std::int32_t, AttendanceFigures>;

/// total - unauthorised - attended; below 0 when the others add up to more than the total
/// (allowed, and shown in red).
[[nodiscard]] std::int64_t AuthorisedAbsences(const AttendanceFigures& figures);

/// The "Attended %" cell: "-" below a total of 1, else the report's attended% field and "%"
/// ("95%", "33.3%", "0%").
[[nodiscard]] std::string AttendedPercentText(const AttendanceFigures& figures);

/// Whether `edited` differs from what `saved` has for `pupilId`; with nothing saved, whether any
/// figure is other than 0.
[[nodiscard]] bool AttendanceChanged(const AttendanceMap& saved, std::int32_t pupilId, const AttendanceFigures& edited);

/// The ids of the changed pupils of `edited`, in ascending order.
[[nodiscard]] std::deque<std::int32_t> ChangedAttendance(const AttendanceMap& saved, const AttendanceMap& edited);

/// Puts each figure the row has over the same figure of `figures`; the others stay.
void ApplyAttendanceRow(AttendanceFigures& figures, const import::AttendanceRow& row);

/// What an attendance import found.
struct AttendanceImportCounts {
    int read = 0;           // pupils whose figures were taken, those in other classes included
    int inOtherClasses = 0; // of those, in a class other than the one shown
    int notFound = 0;       // rows whose UPN no pupil in a class has
    int leftOut = 0;        // rows of pupils in classes the teacher can't open
};

/// "Read 3 pupils (1 in other classes). Check them, then Save. 2 UPNs weren't found. 1 in
/// classes you can't open were left out."
[[nodiscard]] std::string AttendanceImportMessage(const AttendanceImportCounts& counts);

/// The end of a save run: "Saved attendance for 2 pupils.", or with a failure "Not everything
/// was saved (reason). Save again to retry."
[[nodiscard]] std::string AttendanceSavedMessage(int saved, const std::string& failure);

/// The message line with no message: "%d pupil%s changed (*)." with some changed, else
/// "%d pupil%s." of those listed.
[[nodiscard]] std::string AttendanceCountLine(int changed, int listed);

/// The question of the close confirmation: "1 pupil's attendance changed. Close without
/// saving?", "2 pupils' ...".
[[nodiscard]] std::string AttendanceCloseQuestion(int changed);

/// Everything the Attendance window keeps while open; every opening starts from a fresh one.
struct AttendanceState {
    bool saving = false;                  // a save run is going on
    bool confirmClose = false;            // "Close without saving?" is to be opened
    std::int32_t classFilter = -1;        // a class id; 0 or below: every class the teacher may open
    AttendanceMap saved;                  // as the server has them
    AttendanceMap edited;                 // what the window shows and changes
    std::deque<std::int32_t> queue;       // the pupils still to send in this run, in order
    int savedCount = 0;                   // pupils saved in this run
    std::string failure;                  // the run's last failure reason; empty for none
    std::string message;                  // the message line; empty: the counts show
    int setChoice = 0;                    // the set-for-every-pupil popup: 0 none, 1 attended, 2 total
    int setNumber = 0;                    //   and its number, kept between uses
};

}
