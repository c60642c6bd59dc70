// The upload and reply writers. The reply writers build their objects from members that each
// end in a comma (WriteNumberMember, WriteTextMember); closing an object turns that last comma
// into the closing brace, so no member needs to know whether another follows it.

#include "school/writers.h"

#include "foundation/json.h"
#include "foundation/text.h"     // TrimSpace, ToLower, EqualsIgnoringCase
#include "text/text_functions.h" // ToInt

#include <charconv> // to_chars
#include <unordered_map>
#include <string>

namespace qm::legacy {

// [SECTION] Upload writers

// A class or report set's name as the server keeps it: a hidden one begins with "!".
static std::string StoredName(const std::string& name, bool hidden)
{
    return hidden ? "!" + name : name;
}

// The server's zero date, sent for a data-protection date that was never set.
static constexpr std::string_view kNoDate = "0000-00-00 00:00:00";

// A data-protection date that was really recorded: its first four characters read as a year
// after 2017. Anything else (empty, the zero date, a stray text) stands for none.
static bool IsRealDate(std::string_view date)
{
    return text::ToInt(date.substr(0, 4)) > 2017;
}

void WriteForm(Request& request, const Form& form)
{
    if (form.id != 0)
        request.AddNumber("old", form.id);
    request.Add("name", StoredName(form.name, form.hidden))
        .AddNumber("profile", form.profile)
        .AddNumber("profile1", form.profile1)
        .AddNumber("profile2", form.profile2)
        .AddNumber("next", form.next)
        .AddNumber("year", form.year)
        .AddNumber("image", form.image)
        .Add("matched", form.matched);
}

void WriteReport(Request& request, const Report& report)
{
    if (report.id != 0)
        request.AddNumber("old", report.id);
    request.Add("name", StoredName(report.name, report.hidden)).AddNumber("layout", report.layout);
}

Request& WriteSubject(Request& request, const Subject& subject)
{
    // Built-in subjects have negative ids; the server has no row for them to change.
    if (subject.id > 0)
        request.AddNumber("old", subject.id);
    return request.Add("name", subject.name).Add("bank", subject.bank);
}

void WriteStudent(Request& request, const Student& student)
{
    // The server keeps the date of birth as a date and time, and NULL for none.
    std::string dob = TrimSpace(student.dob);
    if (dob.size() == 10)
        dob += " 00:00:00";
    if (dob.empty())
        dob = "NULL";
    if (student.id != 0)
        request.AddNumber("old", student.id);
    request.Add("upn", student.upn)
        .Add("proper", Base64Url(student.forename))
        .Add("forename", Base64Url(student.knownAs))
        .Add("surname", Base64Url(student.surname))
        .Add("dob", dob)
        .AddNumber("gender", student.gender)
        .AddNumber("form", student.form)
        .AddNumber("profile", student.profile)
        .AddNumber("year", student.year)
        .AddNumber("image", student.image)
        .Add("email", Base64Url(student.email))
        .AddNumber("copies", student.copies);
}

void WriteUser(Request& request, const User& user, std::string_view knownUserName, std::string_view newPassword)
{
    // "new" names the teacher as the server knows them; a new teacher is known by their login.
    request.Add("new", ToLower(std::string(knownUserName.empty() ? std::string_view(user.login) : knownUserName)));
    if (!newPassword.empty())
        request.Add("pass", PasswordHash(newPassword));
    // User names are compared without regard to case, so a change of case alone is no change.
    if (!knownUserName.empty() && !EqualsIgnoringCase(knownUserName, user.login))
        request.Add("user", ToLower(user.login));
    request.Add("email", Base64Url(user.email))
        .Add("fullname", Base64Url(user.fullName))
        .AddNumber("form", user.form)
        .AddNumber("image", user.image)
        .Add("access", user.access)
        .Add("subjects", user.subjects)
        .AddNumber("censor", user.censor)
        .AddNumber("students", user.students);
}

void WriteDetails(Request& request, const Details& details)
{
    request.Add("name", Base64Url(details.name))
        .Add("address", Base64Url(details.address))
        .Add("telephone", Base64Url(details.telephone))
        .Add("website", Base64Url(details.website))
        .Add("email", Base64Url(details.email))
        .AddNumber("sessions", text::ToInt(details.sessions))
        .AddNumber("head", text::ToInt(details.headTeacher))
        .AddNumber("deputy", text::ToInt(details.deputyHead))
        .AddNumber("image", details.image)
        .AddNumber("report", details.report);
}

void WriteGdprFields(Request& request, const GdprFields& fields)
{
    request.Add("gdprdate", IsRealDate(fields.gdprDate) ? std::string_view(fields.gdprDate) : kNoDate)
        .Add("gdprname", Base64Url(fields.gdprName))
        .Add("gdprdelete", IsRealDate(fields.gdprDelete) ? std::string_view(fields.gdprDelete) : kNoDate)
        .Add("gdprdelname", Base64Url(fields.gdprDeleteName));
}

// [SECTION] Reply writers

// Ends the object whose members were just written: the comma after its last member becomes
// its closing brace. An object of no members ends where it began.
static void CloseObject(std::string& out)
{
    if (!out.empty() && out.back() == ',')
        out.back() = '}';
    else
        out += '}';
}

// Begins the reply: {"status":"ok","<list>":[
static void BeginReply(std::string& out, std::string_view list)
{
    out += '{';
    WriteTextMember(out, "status", "ok");
    out += json::Quote(list);
    out += ":[";
}

// Ends the list (dropping the comma after its last row) and the reply.
static void EndReply(std::string& out)
{
    if (out.back() == ',')
        out.pop_back();
    out += "]}";
}

void WriteNumberMember(std::string& out, std::string_view key, std::int64_t value)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out += json::Quote(key);
    out += ":\"";
    out.append(digits, end);
    out += "\",";
}

void WriteTextMember(std::string& out, std::string_view key, std::string_view text)
{
    out += json::Quote(key);
    out += ':';
    out += json::Quote(text);
    out += ',';
}

namespace {

void AppendParagraphRow(std::string& out, const Paragraph& paragraph)
{
    out += '{';
    WriteNumberMember(out, "id", paragraph.id);
    WriteNumberMember(out, "report_id", paragraph.report);
    WriteNumberMember(out, "student_id", paragraph.student);
    WriteNumberMember(out, "subject_id", paragraph.subject);
    WriteNumberMember(out, "document_id", paragraph.document);
    WriteNumberMember(out, "state_id", paragraph.state);
    WriteNumberMember(out, "assessment_id", paragraph.assessment);
    WriteNumberMember(out, "words", paragraph.words);
    WriteNumberMember(out, "user_id", paragraph.user);
    // A body that couldn't be deciphered here goes back as it came, never as the empty
    // text it read as: the copy mustn't lose what another computer can still read.
    WriteTextMember(out, "body", paragraph.bodyUnreadable ? paragraph.rawBody : Base64Url(paragraph.body));
    WriteTextMember(out, "grade", Base64Url(paragraph.grade));
    WriteTextMember(out, "assesstext", Base64Url(paragraph.assessText));
    WriteTextMember(out, "checksum", paragraph.checksum);
    WriteTextMember(out, "scaler", paragraph.scaler);
    WriteTextMember(out, "updated_on", paragraph.updatedOn);
    CloseObject(out);
    out += ',';
}

bool SameSection(const Paragraph& a, const Paragraph& b)
{
    return a.id == b.id && a.report == b.report && a.student == b.student && a.subject == b.subject
        && a.document == b.document && a.state == b.state && a.assessment == b.assessment && a.words == b.words
        && a.user == b.user && a.body == b.body && a.grade == b.grade && a.assessText == b.assessText
        && a.checksum == b.checksum && a.scaler == b.scaler && a.updatedOn == b.updatedOn
        && a.bodyUnreadable == b.bodyUnreadable && a.rawBody == b.rawBody;
}

// The rows of a reply's "paragraphs" list; false when it has none to be read.
bool ReplyRows(std::string_view reply, std::vector<std::string_view>& rows)
{
    std::vector<json::RawMember> members;
    if (!json::ReadMembers(reply, members))
        return false;
    const json::RawMember* list = json::FindRawMember(members, "paragraphs");
    return list && !list->value.empty() && list->value.front() == '[' && json::ReadItems(list->value, rows);
}

}

std::string WriteParagraphsReply(const std::vector<Paragraph>& paragraphs)
{
    std::string out;
    BeginReply(out, "paragraphs");
    for (const Paragraph& paragraph : paragraphs)
        AppendParagraphRow(out, paragraph);
    EndReply(out);
    return out;
}

std::string WriteParagraphsReply(const std::vector<Paragraph>& paragraphs, std::string_view replyText,
    const std::vector<Paragraph>& replySections, size_t* rowsKept)
{
    if (rowsKept)
        *rowsKept = 0;
    std::vector<std::string_view> rows;
    if (!ReplyRows(replyText, rows) || rows.size() != replySections.size())
        return WriteParagraphsReply(paragraphs);
    // A section is looked for where it stood in the reply first, else by its id.
    std::unordered_map<std::int32_t, size_t> byId;
    size_t kept = 0;
    std::string out;
    out.reserve(replyText.size() + 64);
    BeginReply(out, "paragraphs");
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const Paragraph& paragraph = paragraphs[i];
        size_t row = i < replySections.size() && replySections[i].id == paragraph.id ? i : size_t(-1);
        if (row == size_t(-1) && paragraph.id != 0) {
            if (byId.empty()) {
                byId.reserve(replySections.size());
                for (size_t k = 0; k < replySections.size(); ++k)
                    byId.emplace(replySections[k].id, k);
            }
            if (auto found = byId.find(paragraph.id); found != byId.end())
                row = found->second;
        }
        if (row != size_t(-1) && SameSection(paragraph, replySections[row])) {
            out += rows[row];
            out += ',';
            ++kept;
        } else {
            AppendParagraphRow(out, paragraph);
        }
    }
    EndReply(out);
    if (rowsKept)
        *rowsKept = kept;
    return out;
}

std::string WriteDocumentsReply(const std::vector<Document>& documents)
{
    static constexpr std::string_view kAppKeys[4] = { "app1", "app2", "app3", "app4" };
    std::string out;
    BeginReply(out, "documents");
    for (const Document& document : documents) {
        out += '{';
        WriteNumberMember(out, "id", document.id);
        WriteNumberMember(out, "student_id", document.student);
        WriteNumberMember(out, "form_id", document.form);
        WriteNumberMember(out, "report_id", document.report);
        WriteNumberMember(out, "profile_id", document.profile);
        WriteNumberMember(out, "year", document.year);
        WriteNumberMember(out, "state_id", document.state);
        WriteNumberMember(out, "attended", document.attended);
        WriteNumberMember(out, "late", document.late);
        WriteNumberMember(out, "unauthorised", document.unauthorised);
        WriteNumberMember(out, "total", document.total);
        for (int i = 0; i < 4; ++i) {
            if (!document.app[i].empty())
                WriteTextMember(out, kAppKeys[i], document.app[i]);
        }
        CloseObject(out);
        out += ',';
    }
    EndReply(out);
    return out;
}

}
