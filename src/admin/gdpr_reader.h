#pragma once
// Reading a .gdpr archive (admin/gdpr_archive.h writes them) back into the school's tables,
// for the staged import into another school (admin/gdpr_import.cpp), and the rules that
// carry the archive's subjects over: tidying their names, matching them to the school's and
// rewriting the subject and picture ids inside layouts. Pure logic: no ImGui, no qm::App.

#include "foundation/json.h"
#include "school/school_records.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::legacy {

/// The most entries a .gdpr file may hold, and the most its entries may unpack to all
/// together: an archive states its own sizes, so it must not choose how much memory reading
/// it takes. A school of 1,500 pupils with 30 sections in 10 report sets has 450,000 texts.
inline constexpr std::size_t kGdprMaxEntries = 1'000'000;
inline constexpr std::uint64_t kGdprMaxUnpacked = std::uint64_t(1) << 30; // 1 GiB
/// The largest .gdpr file read at all.
inline constexpr std::uint64_t kGdprMaxFileSize = std::uint64_t(1) << 30;

/// A whole school's data as one archive holds it.
struct GdprArchive {
    std::string schoolCode;          // trimmed and small, as the caller gave it
    std::vector<User> users;         // teachers
    std::vector<Subject> subjects;   // ids above 0 only, tidied by NormaliseArchiveSubject
    std::vector<Image> images;       // picture records without their pictures
    std::map<int, std::string> pictures; // picture id -> the entry's "graphic" text as written
    std::vector<Profile> profiles;   // layouts
    std::vector<Form> forms;         // classes
    std::vector<Report> reports;     // report sets
    Details details;
    bool hasDetails = false;         // the details entry was read
    std::vector<Student> students;
    std::vector<Document> documents;
    std::vector<Paragraph> paragraphs; // raw body kept; bodyUnreadable for another school's key
    std::vector<std::string> problems; // entries missing or unreadable

    /// The user whose login (trimmed, small) is the school code: the old administrator.
    [[nodiscard]] const User* HasSchoolUser() const;
    /// The number of texts whose body couldn't be read.
    [[nodiscard]] int UnreadableTexts() const;
};

using GdprEntries = std::vector<std::pair<std::string, std::string>>;
using GdprEntryMap = std::map<std::string, std::string_view>;

/// Reads `entries` (name and bytes, in file order) into `archive`, replacing all of it; the
/// field key must already be the exporting school's. Empty on success, whatever problems were
/// noted; otherwise the error, with `archive` filled as far as reading got.
[[nodiscard]] std::string ReadGdprArchive(const GdprEntries& entries, std::string_view code, GdprArchive& archive);

/// The entry `name` of `map` (small-letter names) parsed; nullopt after noting a problem in
/// `archive` when it is missing or isn't JSON.
[[nodiscard]] std::optional<json::Value> ReadArchiveJson(const GdprEntryMap& map, std::string_view name,
    GdprArchive& archive);

/// The number in an entry name of the form prefix, number, ".", anything (any case): digits
/// and minus signs only between them.
[[nodiscard]] std::optional<int> ArchiveEntryNumber(std::string_view name, std::string_view prefix);

/// One section text entry: "key = value" lines (any case, CR, LF or CR LF).
[[nodiscard]] Paragraph ReadParagraphFile(std::string_view bytes, int number);

/// Tidies an archive subject's name and bank as older versions of the program left them.
void NormaliseArchiveSubject(Subject& subject);
/// A statement bank's form for comparing: "languages" banks in full, small letters.
[[nodiscard]] std::string NormaliseBank(std::string_view text);
/// The id of the school subject `archiveSubject` stands for (names, and banks when it has
/// one; subjects named with a leading "!" tried last), or 0.
[[nodiscard]] std::int32_t MatchArchiveSubject(const Subject& archiveSubject, const std::vector<Subject>& schoolSubjects);

/// A layout's section list with its subject ids put through `idMap`: an id the map doesn't
/// hold becomes 0. (Layouts name pictures by their names, which an import keeps.)
[[nodiscard]] std::string RemapSubjectIds(std::string_view text, bool advanced, const std::map<int, int>& idMap);

/// Reads a whole .gdpr file: its ZIP entries (within the caps above), and the archive with
/// the field key switched to `code` (the file's base name) for the reading and put back to
/// `signedInCode` afterwards, whatever happens. Empty on success; else the message to show.
[[nodiscard]] std::string ReadGdprFile(std::string_view bytes, std::string_view code, std::string_view signedInCode,
    GdprArchive& archive);

}
