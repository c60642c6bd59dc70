// The table decoders. Every member is found with json::Value::Find (ASCII case ignored) and
// read in one of four ways:
//
//   number      the member's text as a whole number: leading blanks, an optional sign, the
//               leading digits; the field's default when missing, null, or not starting with
//               a number (so arrays, objects and true/false give the default too)
//   text        the member's text as it stands (compact JSON for an array or object)
//   field text  the text through FieldText: base64, "~" first for an enciphered value
//   hidden name text; a leading "!" is cut off and sets the record's hidden flag
//
// NOTE: a number on the wire may be any length. Reading it digit by digit into a wider type
// would overflow (undefined for signed types) or wrap, and a wrapped "deleted_id" of
// 4294967296 would read as 0 and bring a deleted row back. So the digits saturate: past the
// bounds of the field the value stays at its largest or smallest.

#include "school/school_records.h"

#include "foundation/base64.h"
#include "school/request_fields.h" // TextChecksum
#include "text/text_functions.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <utility>

namespace qm::legacy {

using json::Value;

// [SECTION] Reading members

// The leading whole number of `text` (blanks, an optional sign, digits), or `fallback` when
// no digit follows the sign; beyond the 64-bit range, the nearest limit.
static std::int64_t LeadingNumber(std::string_view text, std::int64_t fallback)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return fallback;
    // Accumulated as a negative number, whose range reaches one further than the positive
    // one; once past the limit the rest of the digits can only push further out.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t total = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        if (total < (kMin + digit) / 10) {
            total = kMin;
            break;
        }
        total = total * 10 - digit;
    }
    if (negative)
        return total;
    return total == kMin ? std::numeric_limits<std::int64_t>::max() : -total;
}

static std::int64_t Number64(const Value& row, std::string_view key, std::int64_t fallback)
{
    const Value* member = row.Find(key);
    // Only a scalar can start with a digit: the text of an array or object starts with a
    // bracket, that of null is empty. So the stored text is read without building Text().
    if (!member || member->kind == json::KindArray || member->kind == json::KindObject)
        return fallback;
    return LeadingNumber(member->text, fallback);
}

static std::int32_t Number(const Value& row, std::string_view key, std::int32_t fallback = 0)
{
    return text::ClampToInt32(Number64(row, key, fallback));
}

static std::string Text(const Value& row, std::string_view key)
{
    const Value* member = row.Find(key);
    return member ? member->Text() : std::string();
}

static std::string Field(const Value& row, std::string_view key)
{
    return FieldText(Text(row, key));
}

static void HiddenName(const Value& row, std::string& name, bool& hidden)
{
    name = Text(row, "name");
    hidden = !name.empty() && name[0] == '!';
    if (hidden)
        name.erase(0, 1);
}

static bool IsDeleted(const Value& row)
{
    return Number(row, "deleted_id") != 0;
}

// The rows of the array under `member`; none when it is missing or not an array.
static const std::vector<Value>& Rows(const Value& data, std::string_view member)
{
    static const std::vector<Value> none;
    const Value* list = data.Find(member);
    if (!list || list->kind != json::KindArray)
        return none;
    return list->items;
}

static bool StartsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

static bool StartsWithIgnoringCase(std::string_view text, std::string_view lowerStart)
{
    if (text.size() < lowerStart.size())
        return false;
    for (size_t i = 0; i < lowerStart.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lowerStart[i])
            return false;
    }
    return true;
}

void TrimBlanks(std::string& text)
{
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    size_t start = 0;
    while (start < end && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    text.erase(end);
    text.erase(0, start);
}

// [SECTION] School details

// The key of a settings line: the part before its first "=", in lower case and trimmed of
// blanks and tabs.
static std::string SettingsKey(std::string_view line, size_t equals)
{
    std::string key(line.substr(0, equals));
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    TrimBlanks(key);
    return key;
}

// The school's own AI provider settings of the older kind, its keys among them.
static bool IsAiSettingsKey(std::string_view key)
{
    return StartsWith(key, "openai");
}

// The school's settings lines: "key=value", ended by CR, LF or both. Keys are lower case and,
// like values, trimmed of blanks and tabs; a later key replaces an earlier one. The school's
// own AI provider settings of the older kind ("openai...") are left out.
static std::map<std::string, std::string> SettingsLines(std::string_view text)
{
    std::map<std::string, std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string key = SettingsKey(line, equals);
        if (IsAiSettingsKey(key))
            continue;
        std::string value(line.substr(equals + 1));
        TrimBlanks(value);
        lines[std::move(key)] = std::move(value);
    }
    return lines;
}

std::string DetailsReplyForCopy(const std::string& reply)
{
    Value data;
    if (!json::Parse(reply, data) || data.kind != json::KindObject)
        return reply;
    Value* variables = data.Find("variables");
    if (!variables || variables->kind != json::KindString)
        return reply;
    // Each line of the AI settings goes with the one character that ends it; what is left
    // reads as the same settings.
    const std::string_view text = variables->text;
    std::string kept;
    bool dropped = false;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos && IsAiSettingsKey(SettingsKey(line, equals)))
            dropped = true;
        else
            kept.append(text.substr(start, next - start));
        start = next;
    }
    if (!dropped)
        return reply;
    variables->text = std::move(kept);
    return Value::Dump(data);
}

Details ReadDetails(const Value& data)
{
    Details details;
    details.id = Number(data, "id");
    details.report = Number(data, "report");
    details.gdpr = ReadGdprFields(data);
    details.banks = Field(data, "banks");
    details.actions = Field(data, "actions");
    details.name = Field(data, "name");
    if (details.name.empty())
        details.name = Text(data, "name2");
    details.headTeacher = Text(data, "headteacher");
    details.deputyHead = Text(data, "deputyhead");
    details.sessions = Text(data, "sessions");
    details.address = Field(data, "address");
    if (details.address.empty()) {
        // The older form of a several-line address: parts joined by backslashes.
        details.address = Text(data, "address2");
        std::replace(details.address.begin(), details.address.end(), '\\', '\r');
    }
    details.telephone = Field(data, "telephone");
    details.website = Field(data, "website");
    details.email = Field(data, "email");
    details.vsubjects = Field(data, "vsubjects");
    details.grades = Text(data, "grades");
    details.image = Number(data, "image");
    details.variables = SettingsLines(Text(data, "variables"));
    return details;
}

// [SECTION] Teachers, classes, layouts, pupils

std::vector<User> ReadUsers(const Value& data)
{
    const std::vector<Value>& rows = Rows(data, "users");
    std::vector<User> users;
    users.reserve(rows.size());
    for (const Value& row : rows) {
        User& user = users.emplace_back();
        user.id = Number(row, "id");
        user.form = Number(row, "form_id");
        user.image = Number(row, "image_id");
        user.login = Text(row, "login");
        user.fullName = Field(row, "fullname");
        user.access = Text(row, "access");
        user.favourites = Field(row, "favourites");
        user.spelling = Field(row, "spelling");
        user.subjects = Text(row, "subjects");
        user.email = Field(row, "email");
        user.students = Number(row, "students");
        user.censor = Number(row, "censor");
        user.webLoginCount = Number(row, "weblogincount");
        user.tokens = Number64(row, "tokens", 0);
        user.webLastLogin = Text(row, "weblastlogin");
        user.version = Text(row, "version");
        user.createdOn = Text(row, "created_on");
        user.updatedOn = Text(row, "updated_on");
    }
    return users;
}

std::vector<Form> ReadForms(const Value& data)
{
    std::vector<Form> forms;
    for (const Value& row : Rows(data, "forms")) {
        if (IsDeleted(row))
            continue;
        Form& form = forms.emplace_back();
        form.id = Number(row, "id");
        form.profile = Number(row, "profile_id");
        form.profile1 = Number(row, "profile1_id");
        form.profile2 = Number(row, "profile2_id");
        form.next = Number(row, "next_id");
        form.year = Number(row, "year");
        form.image = Number(row, "image_id");
        HiddenName(row, form.name, form.hidden);
        form.matched = Text(row, "matched");
    }
    return forms;
}

// The entities a layout's section list may carry for characters the server's storage
// mangles. The order matters: "&amp;" comes after "&lt;" and "&gt;", so "&amp;lt;" ends as
// the entity "&lt;" and not as "<".
static std::string ReplaceEntities(std::string text)
{
    static constexpr std::pair<std::string_view, std::string_view> entities[] = {
        { "&lt;", "<" },
        { "&gt;", ">" },
        { "&amp;", "&" },
        { "&quot;", "\"" },
        { "&circ;", "^" },
        { "&tilde;", "~" },
        { "&ensp;", " " },
        { "&euro;", "\xE2\x82\xAC" },
        { "&pound;", "\xC2\xA3" },
    };
    // Most lists hold no entity at all; they are returned untouched without nine passes.
    if (text.find('&') == std::string::npos)
        return text;
    for (const auto& [entity, character] : entities)
        text = text::ReplaceAllNoCase(text, entity, character);
    return text;
}

// A list in the simple form starts with a flag digit and "f" (an optional "*" between them),
// or with "f,".
static bool IsSimpleList(std::string_view sectionList)
{
    std::string start(sectionList.substr(0, 3));
    for (char& c : start) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    for (std::string_view prefix : { "0f", "1f", "0*f", "1*f", "f," }) {
        if (StartsWith(start, prefix))
            return true;
    }
    return false;
}

std::vector<Profile> ReadProfiles(const Value& data)
{
    std::vector<Profile> profiles;
    for (const Value& row : Rows(data, "profiles")) {
        if (IsDeleted(row))
            continue;
        Profile& profile = profiles.emplace_back();
        profile.id = Number(row, "id");
        // Missing or empty means the layout language; so does anything that isn't a number.
        profile.advanced = Number(row, "advanced", 1);
        profile.orientation = Number(row, "orientation");
        HiddenName(row, profile.name, profile.hidden);
        profile.sectionList = ReplaceEntities(Text(row, "sectionlist"));
        // 98 and up: the server doesn't know, so the list itself tells.
        if (profile.advanced >= 98)
            profile.advanced = IsSimpleList(profile.sectionList) ? 0 : 1;
    }
    return profiles;
}

std::vector<Student> ReadStudents(const Value& data)
{
    const std::vector<Value>& rows = Rows(data, "students");
    std::vector<Student> students;
    students.reserve(rows.size());
    for (const Value& row : rows) {
        if (IsDeleted(row))
            continue;
        Student& student = students.emplace_back();
        student.id = Number(row, "id");
        student.form = Number(row, "form_id");
        student.profile = Number(row, "profile_id");
        student.year = Number(row, "year_id");
        student.image = Number(row, "image_id");
        student.gender = Number(row, "gender", 1);
        if (student.gender < 0 || student.gender > 2)
            student.gender = 1;
        student.upn = Text(row, "upn");
        student.knownAs = Field(row, "knownas");
        student.forename = Field(row, "forename");
        student.surname = Field(row, "surname");
        student.dob = Text(row, "dob");
        if (StartsWith(student.dob, "0000") || (student.dob.size() == 4 && StartsWithIgnoringCase(student.dob, "null")))
            student.dob.clear();
        student.email = Field(row, "email");
        student.copies = Number(row, "copies");
        student.edited = Number(row, "edited_id");
        student.updatedOn = Text(row, "updated_on");
    }
    return students;
}

// [SECTION] Subjects, pictures, report sets

std::vector<Subject> ReadSubjects(const Value& data)
{
    // Every variant of the religious education bank's name (followed by a key stage, say)
    // names the one bank of that name.
    static constexpr std::string_view religiousEducation = "religious education";
    std::vector<Subject> subjects;
    for (const Value& row : Rows(data, "subjects")) {
        if (IsDeleted(row))
            continue;
        Subject& subject = subjects.emplace_back();
        subject.id = Number(row, "id");
        subject.name = Text(row, "name");
        subject.bank = Text(row, "bank");
        if (StartsWithIgnoringCase(subject.bank, religiousEducation))
            subject.bank.resize(religiousEducation.size());
    }
    return subjects;
}

std::vector<Image> ReadImages(const Value& data)
{
    std::vector<Image> images;
    for (const Value& row : Rows(data, "images")) {
        if (IsDeleted(row))
            continue;
        std::int32_t id = Number(row, "id");
        if (id == 0)
            continue;
        Image& image = images.emplace_back();
        image.id = id;
        image.imageType = Number(row, "imagetype_id");
        image.offsetX = Number(row, "offsetx");
        image.offsetY = Number(row, "offsety");
        image.resizeX = Number(row, "resizex");
        image.resizeY = Number(row, "resizey");
        image.name = Text(row, "name");
        image.crc = Text(row, "crc");
    }
    return images;
}

std::vector<Report> ReadReports(const Value& data)
{
    std::vector<Report> reports;
    for (const Value& row : Rows(data, "reports")) {
        if (IsDeleted(row))
            continue;
        Report& report = reports.emplace_back();
        report.id = Number(row, "id");
        report.layout = Number(row, "layout_id");
        HiddenName(row, report.name, report.hidden);
        report.documents = Text(row, "documents");
    }
    return reports;
}

// [SECTION] Reports and section texts

Document ReadDocument(const Value& row)
{
    Document document;
    document.id = Number(row, "id");
    document.student = Number(row, "student_id");
    document.form = Number(row, "form_id");
    document.report = Number(row, "report_id");
    document.profile = Number(row, "profile_id");
    document.year = row.Find("year") ? Number(row, "year") : Number(row, "year_id");
    document.state = Number(row, "state_id");
    document.attended = Number(row, "attended");
    document.late = Number(row, "late");
    document.unauthorised = Number(row, "unauthorised");
    document.total = Number(row, "total");
    document.app[0] = Text(row, "app1");
    document.app[1] = Text(row, "app2");
    document.app[2] = Text(row, "app3");
    document.app[3] = Text(row, "app4");
    return document;
}

std::vector<Document> ReadDocuments(const Value& data, std::string_view member)
{
    std::vector<Document> documents;
    const Value* list = data.Find(member);
    if (!list)
        return documents;
    // "downloaddocument" answers with the one report itself.
    if (list->kind == json::KindObject) {
        documents.push_back(ReadDocument(*list));
        return documents;
    }
    if (list->kind != json::KindArray)
        return documents;
    documents.reserve(list->items.size());
    for (const Value& row : list->items)
        documents.push_back(ReadDocument(row));
    return documents;
}

std::vector<Paragraph> ReadParagraphs(const Value& data)
{
    const std::vector<Value>& rows = Rows(data, "paragraphs");
    std::vector<Paragraph> paragraphs;
    paragraphs.reserve(rows.size());
    for (const Value& row : rows)
        paragraphs.push_back(ReadParagraph(row));
    return paragraphs;
}

Paragraph ReadParagraph(const Value& row)
{
    Paragraph paragraph;
    paragraph.id = Number(row, "id");
    paragraph.report = Number(row, "report_id");
    paragraph.student = Number(row, "student_id");
    paragraph.subject = Number(row, "subject_id");
    paragraph.document = Number(row, "document_id");
    paragraph.state = Number(row, "state_id");
    paragraph.assessment = Number(row, "assessment_id");
    paragraph.words = Number(row, "words");
    paragraph.user = Number(row, "user_id");
    // The body as received is kept: one that can't be deciphered here is written back
    // unchanged, never as the empty text it reads as.
    paragraph.rawBody = Text(row, "body");
    paragraph.body = StripMarks(FieldText(paragraph.rawBody, &paragraph.bodyUnreadable));
    paragraph.grade = Field(row, "grade");
    paragraph.assessText = Field(row, "assesstext");
    paragraph.checksum = Text(row, "checksum");
    if (paragraph.checksum.empty())
        paragraph.checksum = "0";
    paragraph.scaler = Text(row, "scaler");
    if (paragraph.scaler.empty())
        paragraph.scaler = "0";
    paragraph.updatedOn = Text(row, "updated_on");
    return paragraph;
}

// [SECTION] Picture bytes

bool ReadImageBytes(const Value& data, std::string_view version, std::string& bytes)
{
    std::string graphic = Text(data, "graphic");
    if (graphic.empty() || graphic == "null")
        return false;
    std::string replyVersion = Text(data, "crc");
    std::string_view wanted = version.empty() ? std::string_view(replyVersion) : version;
    if (StartsWith(wanted, "v:")) {
        // A version stamp: only the very picture of that version will do.
        if (replyVersion != wanted)
            return false;
    } else if (!wanted.empty() && wanted != "0") {
        if (TextChecksum(graphic) != wanted)
            return false;
    }
    return Base64Decode(graphic, bytes) && !bytes.empty();
}

std::uint64_t NewTablesGeneration()
{
    // Records may be decoded off the UI thread (a data-protection archive's tables).
    static std::atomic<std::uint64_t> s_last { 0 };
    return ++s_last;
}

}
