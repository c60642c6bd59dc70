// Reading a .gdpr archive back, and carrying its subjects over into another school.

#include "admin/gdpr_reader.h"

#include "foundation/deflate.h"
#include "foundation/text.h"
#include "foundation/zip.h"
#include "school/reply_fields.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>

namespace qm::legacy {

namespace {

// Turns the bytes of an archive into a GdprArchive and carries its subjects over to another
// school's ids. ReadGdprFile checks the size, unpacks the ZIP, switches the shared field key and
// calls ReadGdprArchive, which insists on the users table and the school's own user before it
// reads the rest. Other tables that are missing or unreadable are noted in the archive's problems
// and reading goes on. Section texts are shared out among threads, all working from one copy of
// the field key. The subject functions work on plain values and need none of that state.
std::string TrimmedLower(std::string_view text)
{
    return ToLower(TrimSpace(text));
}

// The leading decimal integer of a text (blanks and a sign first), 0 when there is none;
// beyond the 32-bit range it stops at the nearest end of it.
std::int32_t LeadingInt(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // The value is held at 2147483648, one past INT_MAX, after each digit, so a long run of
        // digits can't overflow the 64-bit sum. That one extra is what lets "-2147483648" come out
        // exactly, while the clamp below brings the positive case down to 2147483647.
        value = value * 10 + (text[at] - '0');
        if (value > std::int64_t(INT_MAX) + 1)
            value = std::int64_t(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    return std::int32_t(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

std::vector<std::string> Split(std::string_view text, char separator)
{
    // There is at least one piece, even for an empty text, so callers may use the first without
    // checking. Empty pieces are kept: "a,,b" gives "a", "" and "b", which keeps field positions
    // right.
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        pieces.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

bool AllDigits(std::string_view text)
{
    // The empty text needs its own test, because all_of is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Puts the field key back to the signed-in school's when it goes out of scope.
class FieldKeyScope {
public:
    // The signed-in code is copied into the object, so the destructor doesn't depend on the
    // caller's text still being there. The key is one shared setting: code that runs while this
    // object lives sees the archive's key.
    FieldKeyScope(std::string_view archiveCode, std::string_view signedInCode)
        : m_signedInCode(signedInCode)
    {
        SetFieldKey(archiveCode);
    }
    ~FieldKeyScope() { SetFieldKey(m_signedInCode); }
    FieldKeyScope(const FieldKeyScope&) = delete;
    FieldKeyScope& operator=(const FieldKeyScope&) = delete;

private:
    std::string m_signedInCode;
};

}

const User* GdprArchive::HasSchoolUser() const
{
    // The login is trimmed and made small for the comparison, and schoolCode was stored that way
    // by ReadGdprArchive. The first match wins. The pointer leads into `users`, so it goes stale
    // when that vector is changed.
    for (const User& user : users)
        if (TrimmedLower(user.login) == schoolCode)
            return &user;
    return nullptr;
}

int GdprArchive::UnreadableTexts() const
{
    return int(std::count_if(paragraphs.begin(), paragraphs.end(), [](const Paragraph& p) { return p.bodyUnreadable; }));
}

std::optional<int> ArchiveEntryNumber(std::string_view name, std::string_view prefix)
{
    // Looked at in place (any case): every entry of a large archive comes through here.
    if (name.size() < prefix.size() || !EqualsIgnoringCase(name.substr(0, prefix.size()), prefix))
        return std::nullopt;
    // The number lies between the prefix and the first dot after it: "documents12.json" with the
    // prefix "documents" gives 12. A dot straight after the prefix means there is no number, and
    // the name is refused.
    const size_t dot = name.find('.', prefix.size());
    if (dot == std::string_view::npos || dot == prefix.size())
        return std::nullopt;
    const std::string_view digits = name.substr(prefix.size(), dot - prefix.size());
    // A minus sign is let through wherever it stands, and LeadingInt then reads as far as it can:
    // "-3" gives -3, but "1-2" gives 1.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; }))
        return std::nullopt;
    return LeadingInt(digits);
}

std::optional<json::Value> ReadArchiveJson(const GdprEntryMap& map, std::string_view name, GdprArchive& archive)
{
    // The map's keys are small letters, so the name is made small for the lookup, while the
    // problem text keeps the name as the caller wrote it.
    const auto found = map.find(ToLower(std::string(name)));
    if (found == map.end()) {
        archive.problems.push_back("There's no " + std::string(name) + " in the file.");
        return std::nullopt;
    }
    json::Value value;
    if (!json::Parse(found->second, value)) {
        archive.problems.push_back(std::string(name) + " couldn't be read.");
        return std::nullopt;
    }
    return value;
}

namespace {

// ReadParagraphFile with the field key given: a large archive has tens of thousands of these,
// so the lines and keys are looked at in place.
Paragraph ReadParagraphWith(std::string_view bytes, int number, const FieldKey& fieldKey)
{
    Paragraph paragraph;
    paragraph.id = number;
    size_t start = 0;
    // The test is <= so that a last line without a line end is read like the others. When start
    // equals the size the line is empty and is skipped, and start then moves past the size, which
    // ends the loop.
    while (start <= bytes.size()) {
        // Lines end at CR or LF (so CR LF leaves an empty line between, which has no "=").
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        // The line is split at its first "=", so further ones stay part of the value: "body = a=b"
        // has the value "a=b".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = TrimmedView(line.substr(0, equals));
        const std::string_view value = TrimmedView(line.substr(equals + 1));
        const auto is = [&](std::string_view name) { return EqualsIgnoringCase(key, name); };
        // Whole-number fields share one path: the key picks the member to fill, and null means the
        // key is one of the text fields below or is unknown and ignored. A key that doesn't occur
        // leaves its member as it was, and a repeated key overwrites the earlier value.
        std::int32_t* whole = is("report") ? &paragraph.report
            : is("document")               ? &paragraph.document
            : is("student")                ? &paragraph.student
            : is("subject")                ? &paragraph.subject
            : is("state")                  ? &paragraph.state
            : is("assessment")             ? &paragraph.assessment
            : is("words")                  ? &paragraph.words
            : is("user")                   ? &paragraph.user
                                           : nullptr;
        if (whole)
            *whole = LeadingInt(value);
        else if (is("assesstext"))
            paragraph.assessText = FieldText(value, fieldKey);
        else if (is("grade"))
            paragraph.grade = FieldText(value, fieldKey);
        else if (is("body")) {
            // The text is kept as written beside the decoded body, so it is still there when
            // FieldText reports through bodyUnreadable that it couldn't be decoded.
            paragraph.rawBody = value;
            paragraph.body = StripMarks(FieldText(value, fieldKey, &paragraph.bodyUnreadable));
        } else if (is("scaler"))
            paragraph.scaler = value.empty() ? std::string("0") : std::string(value);
        else if (is("checksum"))
            paragraph.checksum = value;
        else if (is("updated"))
            paragraph.updatedOn = value;
    }
    return paragraph;
}

}

Paragraph ReadParagraphFile(std::string_view bytes, int number)
{
    return ReadParagraphWith(bytes, number, CurrentFieldKey());
}

void NormaliseArchiveSubject(Subject& subject)
{
    std::string name = subject.name;
    std::string lower = ToLower(name);
    // The test is made on the small-letter copy but the cut on the original, so the rest keeps its
    // capitals: "; Grid Two" loses six characters and becomes "Grid Two", and ";gridA" loses five
    // and becomes "GridA".
    if (lower.starts_with("; grid"))
        name = "Grid" + name.substr(6);
    else if (lower.starts_with(";grid"))
        name = "Grid" + name.substr(5);
    std::string plain = ToLower(name);
    // Dots are dropped for this comparison alone, so "P.E.", "PE" and "p.e" all become "Physical
    // Education", while other names keep their dots.
    std::erase(plain, '.');
    if (plain == "pe")
        name = "Physical Education";
    else if (plain == "re")
        name = "Religious Education";
    else if (plain == "dt")
        name = "Design Technology";
    std::string bank = TrimSpace(subject.bank);
    // 19 is the length of "religious education", so whatever follows those words in the bank is
    // cut off and the original capitals stay.
    if (ToLower(bank).starts_with("religious education"))
        bank = bank.substr(0, 19);
    // The small-letter copy is made again because the name may have changed above. The cases below
    // clear the bank, which makes MatchArchiveSubject go by the name alone for these subjects.
    lower = ToLower(name);
    if (lower.starts_with("acknowledgement")) {
        name = "Acknowledgement/Return Slip";
        bank.clear();
    } else if (lower.starts_with("art")) {
        name = "Art and Design";
        bank.clear();
    } else if (lower.starts_with("humanities")) {
        name = name.substr(0, 10);
        bank.clear();
    }
    subject.name = std::move(name);
    subject.bank = std::move(bank);
}

std::string NormaliseBank(std::string_view text)
{
    // A "languages" bank is filled out to three parts, with English and United Kingdom for those
    // missing or blank: "Languages, French" becomes "languages,french,united kingdom". Pieces
    // after the third are dropped. Both sides of a comparison must go through here, or a short
    // form and a full one won't match.
    const std::vector<std::string> pieces = Split(text, ',');
    if (TrimmedLower(pieces[0]) == "languages") {
        const std::string language = pieces.size() > 1 ? TrimSpace(pieces[1]) : std::string();
        const std::string country = pieces.size() > 2 ? TrimSpace(pieces[2]) : std::string();
        return ToLower("languages," + (language.empty() ? std::string("English") : language) + ","
            + (country.empty() ? std::string("United Kingdom") : country));
    }
    return TrimmedLower(text);
}

std::int32_t MatchArchiveSubject(const Subject& archiveSubject, const std::vector<Subject>& schoolSubjects)
{
    const std::string key = TrimmedLower(archiveSubject.name);
    // A blank bank stays empty here and means that the archive's subject accepts whatever bank the
    // school's subject has.
    const std::string bank = TrimSpace(archiveSubject.bank).empty() ? std::string() : NormaliseBank(archiveSubject.bank);
    // The whole list is gone through for plain names before names with a leading "!" are looked
    // at, so a plain subject wins even when a hidden one of the same name comes earlier in the
    // list.
    for (const bool hidden : { false, true }) {
        for (const Subject& subject : schoolSubjects) {
            std::string name = TrimmedLower(subject.name);
            if (name.starts_with("!") != hidden)
                continue;
            if (hidden)
                name.erase(0, 1);
            // The blank bank counts on the archive's side alone: when the archive names a bank, a
            // school subject without one doesn't match. The first match in the school's order is
            // returned.
            if (name == key && (bank.empty() || NormaliseBank(subject.bank) == bank))
                return subject.id;
        }
    }
    return 0;
}

std::string RemapSubjectIds(std::string_view text, bool advanced, const std::map<int, int>& idMap)
{
    std::string front;
    // In the simple form the first character belongs to the whole list and not to its first entry.
    // It is set aside so that the first entry's kind can be recognised, and put back in front at
    // the end.
    if (!advanced && !text.empty()) {
        front = std::string(text.substr(0, 1));
        text.remove_prefix(1);
    }
    std::vector<std::string> entries = Split(text, ':');
    for (std::string& entry : entries) {
        std::vector<std::string> fields = Split(TrimSpace(entry), ',');
        std::string kind = fields[0];
        // The star is taken off the copy used for the test, while fields[0] keeps it, so a starred
        // entry is written back with its star.
        if (kind.starts_with("*"))
            kind.erase(0, 1);
        size_t field = 0; // 1-based; 0 for none
        if (!advanced) {
            const std::string lower = ToLower(kind);
            if (lower == "s" || lower == "<" || lower == ">" || lower == "g")
                field = 2;
        } else if (AllDigits(kind)) {
            // AllDigits has to come first, because LeadingInt gives 0 for a text without a number
            // and 0 is one of the kinds that carry a subject id.
            const std::int32_t number = LeadingInt(kind);
            if (number == 0 || number == 5 || number == 6 || number == 12)
                field = 3;
            else if (number == 9 || number == 10)
                field = 4;
        }
        if (field == 0 || fields.size() < field)
            continue;
        // With a map of 5 to 12, the simple text "1s,5:g,7" becomes "1s,12:g,0": the "1" is the
        // front character, 5 is found, and 7 isn't in the map. An id text without a number is
        // looked up as 0.
        const auto found = idMap.find(LeadingInt(fields[field - 1]));
        fields[field - 1] = std::to_string(found == idMap.end() ? 0 : found->second);
        // An entry is rebuilt only when its id was put through the map, and then without the
        // blanks around it. Entries skipped above go back exactly as they came, since Split keeps
        // empty pieces.
        entry.clear();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                entry += ',';
            entry += fields[i];
        }
    }
    std::string result = front;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            result += ':';
        result += entries[i];
    }
    return result;
}

std::string ReadGdprArchive(const GdprEntries& entries, std::string_view code, GdprArchive& archive)
{
    archive = GdprArchive();
    archive.schoolCode = TrimmedLower(code);
    // The tables by name; the numbered entries (reports, pictures, texts: nearly all of a
    // large school's bytes) are read from the list, never copied.
    GdprEntryMap map;
    // The map holds views into the bytes of `entries`, not copies, so `entries` must outlive it
    // and stay unchanged while it is used.
    for (const auto& [name, bytes] : entries)
        if (!ArchiveEntryNumber(name, "documents") && !ArchiveEntryNumber(name, "image")
            && !ArchiveEntryNumber(name, "paragraph"))
            map[ToLower(name)] = bytes; // the later of two names that differ only in case wins

    const std::optional<json::Value> users = ReadArchiveJson(map, "getusers.json", archive);
    if (!users)
        return "There are no users in the file: it isn't a GDPR export.";
    archive.users = ReadUsers(*users);
    if (!archive.HasSchoolUser())
        return "There's no user called '" + archive.schoolCode
            + "' in the file. The file must keep the name it was exported with (the school's licence).";

    // The section texts, in file order, are read on several threads while this one reads the
    // tables: a large school has one text file for every section of every report set.
    std::vector<std::pair<const std::string*, int>> texts;
    // The name tests are repeated in the same order as for the map. Pointers to the bytes are kept
    // instead of copies, and the position in `texts` is also the position in archive.paragraphs,
    // so file order survives the threads.
    for (const auto& [name, bytes] : entries)
        if (!ArchiveEntryNumber(name, "documents") && !ArchiveEntryNumber(name, "image"))
            if (const auto number = ArchiveEntryNumber(name, "paragraph"))
                texts.emplace_back(&bytes, *number);
    // The vector gets its full size before a thread starts. Each thread then writes to elements of
    // its own, and nothing may resize the vector until the threads are joined, or they would write
    // into freed memory.
    archive.paragraphs.resize(texts.size());
    // The key is taken once, on this thread, and the readers share this copy, so they don't go to
    // the current key setting themselves.
    const FieldKey fieldKey = CurrentFieldKey();
    std::atomic<size_t> nextText { 0 };
    auto readTexts = [&] {
        constexpr size_t kBatch = 64;
        // Each fetch_add claims the next 64 texts for one thread, so no text is read twice: with
        // 150 texts the claims start at 0, 64 and 128, the last one stops at 150, and a claim at
        // 192 ends the loop.
        for (size_t from = nextText.fetch_add(kBatch); from < texts.size(); from = nextText.fetch_add(kBatch))
            for (size_t i = from; i < std::min(texts.size(), from + kBatch); ++i)
                archive.paragraphs[i] = ReadParagraphWith(*texts[i].first, texts[i].second, fieldKey);
    };
    std::vector<std::thread> readers;
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    // One thread fewer than the count is started, because this one joins in at the end. With 256
    // texts or fewer, or a processor count of 1 or unknown (reported as 0), none is started.
    for (unsigned i = 0; i + 1 < threads && texts.size() > 256; ++i)
        readers.emplace_back(readTexts);
    // Destroying a thread that hasn't been joined ends the program, so the join sits in a
    // destructor that also runs when a table below throws. Being declared last, it runs before the
    // vector, the texts and the counter that the threads use are destroyed.
    struct JoinAll {
        std::vector<std::thread>& threads;
        ~JoinAll()
        {
            for (std::thread& thread : threads)
                thread.join();
        }
    } joinReaders { readers };

    if (const auto subjects = ReadArchiveJson(map, "getsubjects.json", archive)) {
        for (Subject& subject : ReadSubjects(*subjects)) {
            // An id of 0 is MatchArchiveSubject's answer for "none", so a subject with such an id
            // couldn't be told from no subject.
            if (subject.id <= 0)
                continue;
            NormaliseArchiveSubject(subject);
            archive.subjects.push_back(std::move(subject));
        }
    }
    if (const auto images = ReadArchiveJson(map, "getimages.json", archive))
        archive.images = ReadImages(*images);
    if (const auto profiles = ReadArchiveJson(map, "getprofiles.json", archive))
        archive.profiles = ReadProfiles(*profiles);
    if (const auto forms = ReadArchiveJson(map, "getforms.json", archive))
        archive.forms = ReadForms(*forms);
    if (const auto reports = ReadArchiveJson(map, "getreports.json", archive))
        archive.reports = ReadReports(*reports);
    if (const auto details = ReadArchiveJson(map, "getdetails.json", archive)) {
        archive.details = ReadDetails(*details);
        archive.hasDetails = true;
    }
    if (const auto students = ReadArchiveJson(map, "getstudents.json", archive))
        archive.students = ReadStudents(*students);

    for (const auto& [name, bytes] : entries) {
        if (const auto number = ArchiveEntryNumber(name, "documents")) {
            json::Value value;
            if (!json::Parse(bytes, value)) {
                archive.problems.push_back(ToLower(name) + " couldn't be read.");
                continue;
            }
            for (Document& document : ReadDocuments(value, "documents")) {
                // A document that names no report set of its own takes the number in the entry's
                // name: one from "documents12.json" gets report 12.
                if (document.report == 0)
                    document.report = *number;
                archive.documents.push_back(std::move(document));
            }
        } else if (const auto picture = ArchiveEntryNumber(name, "image")) {
            json::Value value;
            // A picture entry that can't be parsed, or has no graphic, is left out without a note
            // in problems, unlike a documents entry. Of two entries with the same number the later
            // wins.
            if (!json::Parse(bytes, value))
                continue;
            std::string graphic = json::GetCopy(value, "graphic");
            if (!graphic.empty())
                archive.pictures[*picture] = std::move(graphic);
        }
    }
    readTexts(); // with the threads, until every text is read
    return {};
}

std::string ReadGdprFile(std::string_view bytes, std::string_view code, std::string_view signedInCode,
    GdprArchive& archive)
{
    const std::string unreadable = "That isn't a GDPR file this can read.";
    if (bytes.size() > kGdprMaxFileSize)
        return unreadable;
    zip::Entries entries;
    // Inflated on several threads: a large school's archive has tens of thousands of entries.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    // This refusal and the one for size return before ReadGdprArchive is called, so `archive`
    // still holds whatever the caller had in it.
    if (!zip::ReadEntries(bytes, entries, InflateRaw, kGdprMaxUnpacked, kGdprMaxEntries, threads))
        return unreadable;
    std::string result;
    {
        // The inner block ends the scope as soon as the archive is read, which puts the signed-in
        // school's key back before the entries are released.
        const FieldKeyScope key(code, signedInCode);
        result = ReadGdprArchive(entries, code, archive);
    }
    // The inflated entries (as large as the whole school) are given back on the threads that
    // read them, as many at once.
    std::atomic<size_t> next { 0 };
    auto release = [&] {
        constexpr size_t kBatch = 256;
        for (size_t from = next.fetch_add(kBatch); from < entries.size(); from = next.fetch_add(kBatch))
            for (size_t i = from; i < std::min(entries.size(), from + kBatch); ++i)
                std::string().swap(entries[i].second);
    };
    std::vector<std::thread> releasers;
    for (unsigned i = 1; i < threads && entries.size() > 1024; ++i)
        releasers.emplace_back(release);
    release();
    for (std::thread& thread : releasers)
        thread.join();
    return result;
}

}
