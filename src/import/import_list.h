#pragma once
// The Import pupils list: the rows the readers gave, each with its include flag, what each row
// does (adds a pupil, updates one matched by UPN, or waits for something the teacher must
// give), the counts over the whole list, which rows an import sends, the pupil record each
// sends, and the texts that report a reading and an import.
// Pure logic: no ImGui, no qm::App.

#include "import/pupil_rows.h"
#include "school/school_records.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::import {

/// One row of the import list.
struct ImportRow {
    PupilRow row;
    bool include = true;
};

/// What a row does, the first that applies, in the order they are checked.
enum class RowStatus {
    LeftOut,            // include flag off
    NeedsForename,
    DateOfBirth,        // a date of birth that doesn't read
    Updates,            // its UPN is a pupil's of the school
    NewBothGuessed,     // class and pronouns given, both guessed
    NewClassGuessed,
    NewPronounsGuessed,
    New,
    NeedsPronouns,      // a class, no pronouns
    NeedsClass,
};

enum class StatusColour { Dimmed, Red, Orange };

/// The status cell's text ("Left out", "Updates a pupil", "New: needs pronouns", ...).
[[nodiscard]] const char* StatusText(RowStatus status);
[[nodiscard]] StatusColour StatusColourOf(RowStatus status);

/// Whether a typed date of birth is one the pupil record can't take: not empty, and not
/// already the "YYYY-MM-DD" that ParseDate makes of it.
[[nodiscard]] bool DateSuspect(std::string_view dob);

/// The school's pupils by UPN, with ASCII letters compared without regard to case. Made once
/// for a list instead of once a row; it points into the pupils it was made from, which must
/// outlive it unchanged.
class UpnIndex {
public:
    UpnIndex() = default;
    explicit UpnIndex(const std::vector<legacy::Student>& pupils);
    /// The pupil whose UPN is `upn`'s (the first in table order); none for an empty UPN.
    [[nodiscard]] const legacy::Student* Find(std::string_view upn) const;

private:
    std::unordered_map<std::string, const legacy::Student*> m_byUpn;
};

/// The pupil of `pupils` whose UPN is the row's, letter case aside; none for an empty UPN.
[[nodiscard]] const legacy::Student* FindPupilByUpn(const std::vector<legacy::Student>& pupils, std::string_view upn);

/// The row's status, `match` being the school's pupil with its UPN (or none).
[[nodiscard]] RowStatus StatusOf(const ImportRow& row, const legacy::Student* match);

/// The footer's counts over the whole list.
struct ImportCounts {
    int added = 0;    // the "New" statuses without "needs"
    int updates = 0;
    int needing = 0;  // "New: needs pronouns" and "New: needs a class"
};
[[nodiscard]] ImportCounts CountImportRows(const std::vector<ImportRow>& rows, const UpnIndex& pupils);

/// The footer's line while not importing and without a message: "%d new, %d updates%s.".
[[nodiscard]] std::string CountsText(const ImportCounts& counts);

/// Whether an import sends the row: included, with a forename, with a UPN unless pupils
/// without one are wanted, a date of birth that is empty or reads, and either an update or a
/// new pupil with a class and pronouns. A date that doesn't read keeps the row in the list
/// until it is corrected, as the pupil form refuses one.
[[nodiscard]] bool Queued(const ImportRow& row, const legacy::Student* match, bool withoutUpn);

/// Whether "Import" asks about pupils without a UPN: some included row has no UPN, a forename,
/// a class and pronouns.
[[nodiscard]] bool AsksAboutUpns(const std::vector<ImportRow>& rows);

/// The record that "uploadstudent" sends for the row. An update starts from the school's
/// record and keeps all that the row leaves empty, the pupil's own layout and year included
/// (the list gives neither), and the pupil's recorded pronouns unless the row gives them (a
/// guess from the forename doesn't); a new pupil starts from an empty record. The date of birth is
/// cut to 10 characters; the known-as name (the forename when empty) goes without leading
/// blanks and only to its first blank.
[[nodiscard]] legacy::Student UploadRecord(const PupilRow& row, const legacy::Student* match);

/// The message after a reader's rows were added: "Read 3 pupils from the clipboard. ...".
[[nodiscard]] std::string ReadReport(const PupilRows& rows, std::string_view source);

/// What an import did, for its result text.
struct ImportOutcome {
    int added = 0;
    int updated = 0;
    int left = 0;             // rows still in the list
    bool leftForDates = false; // some row left waits for a date of birth that reads
    std::string lastError;
    bool reloaded = true;
};

/// The result text: "Imported 2 new pupils and updated 1." and what is left and why.
[[nodiscard]] std::string ImportResult(const ImportOutcome& outcome);

/// Why nothing was queued: "Nothing to import: new pupils need a class and pronouns.", naming
/// the dates of birth too when a row waits for one.
[[nodiscard]] std::string NothingQueuedText(bool forDates);

/// A source's name for the reports: the path after its last "\" or "/".
[[nodiscard]] std::string SourceName(std::string_view path);

}
