#pragma once
// The staged import of a .gdpr archive into the signed-in school (admin/gdpr_import.cpp): its
// state, one member of qm::App touched on the UI thread only, and the matching rules it uses.

#include "admin/gdpr_reader.h"
#include "foundation/text.h"
#include "school/named_request.h"
#include "school/request_fields.h"
#include "school/school_records.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qm {

/// Lines of text that may hold secrets (new teachers' passwords): their bytes are overwritten
/// with zeros whenever they are given up (cleared, replaced or destroyed). Moved, not copied.
/// Lines are only added at the end or all cleared; Changes() grows with each such change, also
/// across a replacement, so that a view of the lines knows when to make itself again.
class SecretLines : public std::vector<std::string> {
public:
    SecretLines() = default;
    SecretLines(const SecretLines&) = delete;
    SecretLines& operator=(const SecretLines&) = delete;
    SecretLines(SecretLines&& other) noexcept : std::vector<std::string>(std::move(other)), changes(other.changes + 1) { }
    SecretLines& operator=(SecretLines&& other) noexcept
    {
        if (this != &other) {
            const std::uint64_t next = std::max(changes, other.changes) + 1;
            clear();
            std::vector<std::string>::operator=(std::move(other));
            changes = next;
        }
        return *this;
    }
    ~SecretLines() { clear(); }
    void push_back(std::string line)
    {
        std::vector<std::string>::push_back(std::move(line));
        ++changes;
    }
    void clear() noexcept
    {
        for (std::string& line : *this)
            WipeText(line);
        std::vector<std::string>::clear();
        ++changes;
    }
    [[nodiscard]] std::uint64_t Changes() const { return changes; }

private:
    std::uint64_t changes = 0;
};

/// A secret text that is overwritten with zeros when it goes.
struct SecretText {
    std::string text;
    SecretText() = default;
    explicit SecretText(std::string value) : text(std::move(value)) { }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() { WipeText(text); }
};

/// One request of a stage: sent with its fields after the signed-in user's credentials.
struct GdprImportStep {
    std::string command;
    std::string logLine; // written when the step is sent; may be empty
    legacy::Request fields;
    std::function<void(const legacy::Reply&)> callback; // may be empty
};

struct GdprImportState {
    bool open = false;
    bool confirmAsked = false;
    bool confirmed = false;
    bool running = false;
    bool scrollLog = false;
    std::string fileName;
    std::string message;
    SecretLines log; // in memory only, wiped when it goes: it holds new teachers' passwords
    std::shared_ptr<legacy::GdprArchive> archive;
    std::int32_t stage = 0;
    std::int32_t failures = 0;
    std::deque<GdprImportStep> steps;
    std::function<void()> then;
    // From the archive's ids to the school's (a missing key reads as 0).
    std::map<int, int> subjectIds, pictureIds, layoutIds, classIds, teacherIds, reportSetIds, pupilIds, documentIds;
    std::map<std::pair<int, int>, int> documentByReportAndPupil; // (report set, pupil) -> document
    std::vector<legacy::Paragraph> schoolTexts;
    // Not the window's own: which import a reply belongs to, so that one arriving after a
    // sign-out or a fresh start changes nothing.
    std::uint64_t importRun = 0;
};

/// The id `map` holds for `id`, 0 when none.
[[nodiscard]] int MappedId(const std::map<int, int>& map, int id);

/// Whether the school's pupil stands for the archive's: by UPN when the archive pupil has
/// one; otherwise neither has one and forenames, surnames, known-as names (trimmed, any
/// case) and dates of birth agree.
[[nodiscard]] bool SamePupil(const legacy::Student& archivePupil, const legacy::Student& schoolPupil);

/// The first school picture of the archive picture's name whose check value is the archive
/// picture's, or that of its picture data (`graphic`, empty when the file holds none); 0.
[[nodiscard]] std::int32_t FindGdprPicture(const legacy::Image& archiveImage, const std::string& graphic,
    const std::vector<legacy::Image>& schoolImages);

/// The archive's teachers mapped to the school's: the old administrator (login equal to
/// `archiveCode`) to `signedInId`, any other to the school teacher of the same login.
[[nodiscard]] std::map<int, int> MapGdprTeachers(const std::vector<legacy::User>& archiveUsers,
    const std::string& archiveCode, std::int32_t signedInId, const std::vector<legacy::User>& schoolUsers);

/// Adds a teacher's favourites and own spelling words (each base64url) to the fields of the
/// teacher's record, after it: every teacher an import writes keeps them.
void GdprUserExtras(legacy::Request& fields, const legacy::User& user);

/// The log line of a new teacher's password, shown once in the window.
[[nodiscard]] std::string GdprPasswordLine(const legacy::User& user, const std::string& password);

}
