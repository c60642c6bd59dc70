// The upload and reply writers. The reply writers build their objects from members that each
// end in a comma (WriteNumberMember, WriteTextMember); closing an object turns that last comma
// into the closing brace, so no member needs to know whether another follows it.

#include "school/writers.h"

#include "foundation/json.h"

#include <charconv> // to_chars
#include <string>

namespace qm::legacy {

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

std::string WriteParagraphsReply(const std::vector<Paragraph>& paragraphs)
{
    std::string out;
    BeginReply(out, "paragraphs");
    for (const Paragraph& paragraph : paragraphs) {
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
    EndReply(out);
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
