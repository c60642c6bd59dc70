/*
 * Decides what each row of an import list would do, builds the record it sends, and words the
 * counts and results. StatusOf, Queued and UploadRecord all take the school pupil that matches the
 * row, so the caller looks that up first, through UpnIndex or FindPupilByUpn, and should hand the
 * same match to each. Nothing here sends a record or changes a row; the only state kept between
 * calls is the index.
 */
#include "import/import_list.h"

#include "foundation/text.h"
#include "import/pupil_values.h"

namespace qm::import {

namespace {

// Both the index and its lookups go through this key, so "a12" finds a pupil stored as "A12". Only
// a to z change, whatever the locale; other bytes stay as they are.
std::string UpnKey(std::string_view upn)
{
    std::string key(upn);
    for (char& c : key)
        c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    return key;
}

// The two "none" values differ: class 0 means no class, while pronouns 0 is a real choice (He) and
// only a negative number means none.
bool HasClassAndPronouns(const PupilRow& row)
{
    return row.classId != 0 && row.pronouns >= 0;
}

}

const char* StatusText(RowStatus status)
{
    switch (status) {
    case RowStatus::LeftOut: return "Left out";
    case RowStatus::NeedsForename: return "Needs a forename";
    case RowStatus::DateOfBirth: return "Date of birth?";
    case RowStatus::Updates: return "Updates a pupil";
    case RowStatus::NewBothGuessed: return "New (class, pronouns guessed)";
    case RowStatus::NewClassGuessed: return "New (class guessed)";
    case RowStatus::NewPronounsGuessed: return "New (pronouns guessed)";
    case RowStatus::New: return "New";
    case RowStatus::NeedsPronouns: return "New: needs pronouns";
    case RowStatus::NeedsClass: return "New: needs a class";
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new status has no text.
    return "";
}

StatusColour StatusColourOf(RowStatus status)
{
    switch (status) {
    case RowStatus::NeedsForename:
    case RowStatus::DateOfBirth:
        return StatusColour::Red;
    case RowStatus::NeedsPronouns:
    case RowStatus::NeedsClass:
        return StatusColour::Orange;
    default:
        return StatusColour::Dimmed;
    }
}

bool DateSuspect(std::string_view dob)
{
    // Two kinds of text are suspect: one that ParseDate can't read, which comes back empty, and a
    // readable date in another form, which comes back changed.
    return !dob.empty() && ParseDate(dob) != dob;
}

UpnIndex::UpnIndex(const std::vector<legacy::Student>& pupils)
{
    m_byUpn.reserve(pupils.size());
    for (const legacy::Student& pupil : pupils) {
        // Pupils without a UPN get no entry, as Find turns down an empty UPN before it looks.
        if (!pupil.upn.empty())
            (void)m_byUpn.emplace(UpnKey(pupil.upn), &pupil); // the first of a UPN stays
    }
}

const legacy::Student* UpnIndex::Find(std::string_view upn) const
{
    if (upn.empty())
        return nullptr;
    const auto found = m_byUpn.find(UpnKey(upn));
    return found == m_byUpn.end() ? nullptr : found->second;
}

// Walks the pupils on each call, which suits a single lookup; for a whole list UpnIndex saves a
// walk per row.
const legacy::Student* FindPupilByUpn(const std::vector<legacy::Student>& pupils, std::string_view upn)
{
    if (upn.empty())
        return nullptr;
    for (const legacy::Student& pupil : pupils) {
        if (EqualsIgnoringCase(pupil.upn, upn))
            return &pupil;
    }
    return nullptr;
}

// The order of the checks is the order of urgency: a row with no forename and a bad date shows
// only NeedsForename, and a matched pupil with a bad date shows DateOfBirth, not Updates.
RowStatus StatusOf(const ImportRow& item, const legacy::Student* match)
{
    const PupilRow& row = item.row;
    if (!item.include)
        return RowStatus::LeftOut;
    if (row.forename.empty())
        return RowStatus::NeedsForename;
    if (DateSuspect(row.dob))
        return RowStatus::DateOfBirth;
    // A match is enough without class or pronouns, because UploadRecord keeps the recorded ones
    // where the row has none.
    if (match)
        return RowStatus::Updates;
    if (HasClassAndPronouns(row)) {
        if (row.classFromYear && row.pronounsGuessed)
            return RowStatus::NewBothGuessed;
        if (row.classFromYear)
            return RowStatus::NewClassGuessed;
        if (row.pronounsGuessed)
            return RowStatus::NewPronounsGuessed;
        return RowStatus::New;
    }
    // At least one of the two is missing here. A row with neither shows NeedsClass, and moves on
    // to NeedsPronouns once it has a class.
    return row.classId != 0 ? RowStatus::NeedsPronouns : RowStatus::NeedsClass;
}

ImportCounts CountImportRows(const std::vector<ImportRow>& rows, const UpnIndex& pupils)
{
    ImportCounts counts;
    for (const ImportRow& row : rows) {
        switch (StatusOf(row, pupils.Find(row.row.upn))) {
        case RowStatus::Updates: ++counts.updates; break;
        case RowStatus::NewBothGuessed:
        case RowStatus::NewClassGuessed:
        case RowStatus::NewPronounsGuessed:
        case RowStatus::New: ++counts.added; break;
        case RowStatus::NeedsPronouns:
        case RowStatus::NeedsClass: ++counts.needing; break;
        // Rows left out, without a forename or with a suspect date add to no count, so the three
        // can come to less than the length of the list.
        default: break;
        }
    }
    return counts;
}

std::string CountsText(const ImportCounts& counts)
{
    std::string text = std::to_string(counts.added) + " new, " + std::to_string(counts.updates) + " updates";
    if (counts.needing > 0)
        text += ", " + std::to_string(counts.needing) + " need a class or pronouns";
    return text + ".";
}

// Follows the same conditions as StatusOf with one more, the UPN: a row shown as New still stays
// behind when it has no UPN and withoutUpn is false.
bool Queued(const ImportRow& item, const legacy::Student* match, bool withoutUpn)
{
    const PupilRow& row = item.row;
    if (!item.include || row.forename.empty() || (row.upn.empty() && !withoutUpn))
        return false;
    // The pupil form refuses a date it can't read; a row with one waits until it is put right
    // instead of sending the text as typed.
    if (DateSuspect(row.dob))
        return false;
    return match != nullptr || HasClassAndPronouns(row);
}

bool AsksAboutUpns(const std::vector<ImportRow>& rows)
{
    for (const ImportRow& item : rows) {
        if (item.include && item.row.upn.empty() && !item.row.forename.empty() && HasClassAndPronouns(item.row))
            return true;
    }
    return false;
}

legacy::Student UploadRecord(const PupilRow& row, const legacy::Student* match)
{
    legacy::Student record;
    record.gender = 0;
    if (match) {
        // The whole record is copied first and only then overwritten, field by field, where the
        // row has something to give. The UPN isn't among those fields, so the school's own
        // spelling of it is sent.
        record = *match;
        if (!row.forename.empty())
            record.forename = row.forename;
        if (!row.knownas.empty())
            record.knownAs = row.knownas;
        if (!row.surname.empty())
            record.surname = row.surname;
        if (!row.dob.empty())
            record.dob = row.dob;
        if (!row.email.empty())
            record.email = row.email;
        // A guess from the forename never replaces the pronouns the school has recorded.
        if (row.pronouns >= 0 && !row.pronounsGuessed)
            record.gender = row.pronouns;
        if (row.classId != 0)
            record.form = row.classId;
        // The pupil's own layout and year group stay: the list gives neither, and setting them
        // back to the class's would undo what the school chose for this pupil.
    } else {
        record.upn = row.upn;
        record.forename = row.forename;
        record.knownAs = row.knownas;
        record.surname = row.surname;
        record.dob = row.dob;
        record.form = row.classId;
        record.email = row.email;
        // Queued lets a new pupil through only with pronouns of 0 or more; for a row that didn't
        // pass it, the 0 keeps -1 out of the record.
        record.gender = row.pronouns >= 0 ? row.pronouns : 0;
    }
    // Ten characters is the length of "YYYY-MM-DD", so a recorded "2012-04-03T00:00:00" goes as
    // "2012-04-03".
    if (record.dob.size() > 10)
        record.dob.resize(10);
    // Only the first word of a known-as name goes to the server.
    std::string known = record.knownAs.empty() ? record.forename : record.knownAs;
    // With "  Mary Ann" start is 2, which leaves "Mary Ann"; the next blank is at 4, which leaves
    // "Mary". A name of blanks alone becomes empty. This applies to a matched pupil's recorded
    // name too.
    const size_t start = known.find_first_not_of(' ');
    known = start == std::string::npos ? std::string() : known.substr(start);
    const size_t blank = known.find(' ');
    if (blank != std::string::npos)
        known.resize(blank);
    record.knownAs = known;
    return record;
}

namespace {

// Appends " " + the count + `rest`. (Built by appending: GCC 12 warns, wrongly, about
// " " + std::to_string(...).)
void AddCount(std::string& text, int count, std::string_view rest)
{
    text += ' ';
    text += std::to_string(count);
    text += rest;
}

}

// A sentence is added only for a count above zero. The two about classes don't overlap, since
// CountRows leaves rows placed by year group out of withoutClass.
std::string ReadReport(const PupilRows& rows, std::string_view source)
{
    const size_t count = rows.rows.size();
    std::string text = "Read " + std::to_string(count) + " pupil" + (count == 1 ? "" : "s") + " from " + std::string(source) + ".";
    if (rows.withoutUpn > 0)
        AddCount(text, rows.withoutUpn, " without a UPN.");
    if (rows.pronounsGuessed > 0)
        AddCount(text, rows.pronounsGuessed, " had no pronouns: guessed from the forename (check them).");
    if (rows.classFromYear > 0)
        AddCount(text, rows.classFromYear,
            rows.classFromYear == 1 ? " class was guessed from the year group: check them." : " classes were guessed from the year group: check them.");
    if (rows.withoutClass > 0)
        AddCount(text, rows.withoutClass, " without a class.");
    return text;
}

namespace {

std::string LeftReason(bool forDates)
{
    return forDates ? "they need a class and pronouns, or a date of birth that reads" : "they need a class and pronouns";
}

// A reason with the full stop the sentence ends with: a server's message may have its own.
std::string Sentence(std::string reason)
{
    // The test for empty must come first, as back() on an empty string is undefined. "Timed out"
    // gains a stop and "Timed out." stays as it is.
    if (reason.empty() || reason.back() != '.')
        reason += '.';
    return reason;
}

}

std::string ImportResult(const ImportOutcome& outcome)
{
    // With nothing added or updated the text ends here, so the number left and a failed reload
    // aren't mentioned.
    if (outcome.added == 0 && outcome.updated == 0) {
        if (!outcome.lastError.empty())
            return "Nothing was imported: " + Sentence(outcome.lastError);
        return "Nothing was imported: new pupils need a class and pronouns"
            + std::string(outcome.leftForDates ? ", or a date of birth that reads." : ".");
    }
    std::string text = "Imported " + std::to_string(outcome.added) + " new pupil" + (outcome.added == 1 ? "" : "s")
        + " and updated " + std::to_string(outcome.updated) + ".";
    if (outcome.left > 0) {
        AddCount(text, outcome.left, " left in the list: ");
        // An error, when there is one, takes the place of the usual reason for the rows left.
        text += Sentence(outcome.lastError.empty() ? LeftReason(outcome.leftForDates) : outcome.lastError);
    }
    if (!outcome.reloaded)
        text += " The pupil list couldn't be loaded again.";
    return text;
}

std::string NothingQueuedText(bool forDates)
{
    return "Nothing to import: new pupils need a class and pronouns" + std::string(forDates ? ", or a date of birth that reads." : ".");
}

std::string SourceName(std::string_view path)
{
    // Both separators count: "lists\7B.csv" and "lists/7B.csv" give "7B.csv". A path that ends in
    // one gives an empty name.
    const size_t slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}
