// The web API's answers as named-request replies: the value operations, then one converter
// per table. Each converter's member order is the order the named requests send them in.

#include "school/web_reply.h"

#include "admin/access_rules.h"
#include "ai/ai_actions.h"
#include "school/request_fields.h"

#include <limits>
#include <vector>

namespace qm::webapi {

namespace {

// Rebuilds parsed JSON answers as replies whose members are all JSON strings. A list converter
// takes its array with ArrayOf and runs one record builder per element, mostly through ListReply;
// ConvertDetails instead takes the school object itself and folds its lists into separator-joined
// texts. The builders rest on Number, Plain and Encoded, which fix the form of a member, and on
// small word-to-number tables. Nothing here keeps state between calls, so the functions can be
// called in any order.
constexpr const char* kNoDate = "0000-00-00 00:00:00";

// Text works on a member of whatever kind, so a caller that needs a real string has to check the
// kind itself, as DateOf does.
std::string TextOf(const json::Value& object, std::string_view name)
{
    return object.Get(name).Text();
}

// Goes through IntOf instead of copying the text, so the reader gets a clean decimal: an absent
// member becomes "0" and the string "12 pupils" becomes "12".
json::Value Number(const json::Value& object, std::string_view name)
{
    return NumberText(IntOf(object, name));
}

// For values that readers take without decoding, such as versions, dates of birth and layout
// definitions. An absent member becomes an empty string, not null.
json::Value Plain(const json::Value& object, std::string_view name)
{
    return TextValue(TextOf(object, name));
}

// For free text typed by people. Readers must decode the member, so moving one between Plain and
// Encoded changes the reply's format.
json::Value Encoded(const json::Value& object, std::string_view name)
{
    return EncodedText(TextOf(object, name));
}

// A list reply: "status" "ok", then the converted records under `member`.
template <typename Convert>
json::Value ListReply(const json::Value& answer, std::string_view table, const char* member, Convert convert)
{
    json::Value records = json::Value::MakeArray();
    // ArrayOf returns a temporary. Naming its data member "items" directly in the loop keeps the
    // whole temporary alive until the loop ends; fetching the list through a function that returns
    // a reference wouldn't.
    for (const json::Value& element : ArrayOf(answer, table).items)
        records.Append(convert(element));
    return OkReply().Set(member, std::move(records));
}

// A date of the school's data-protection record: the member when it is a non-empty JSON
// string, else the server's empty date.
json::Value DateOf(const json::Value& gdpr, std::string_view name)
{
    const json::Value& date = gdpr.Get(name);
    // The kind is checked because Text would also turn a number such as 2024 into a text, which
    // would then pass for a date.
    if (date.kind == json::KindString && !date.text.empty())
        return TextValue(date.text);
    return TextValue(kNoDate);
}

// Writes one line per grade: the flag, the name, "=", the values with commas, then a carriage
// return. A grade "Effort" with the values A and B gives "1Effort=A,B" and the return. An
// "enabled" that is present must be the boolean true to give '1'; the string "true" gives '0'.
std::string GradeLines(const json::Value& school)
{
    std::string text;
    for (const json::Value& grade : ArrayOf(school, "grades").items) {
        // A grade without "enabled" is in use.
        text += grade.Has("enabled") && !IsTrue(grade, "enabled") ? '0' : '1';
        text += TextOf(grade, "name");
        text += '=';
        text += JoinTexts(ArrayOf(grade, "values"), ",");
        text += '\r';
    }
    return text;
}

// Writes "name=value" and a carriage return per setting, in the order the object holds them. The
// object's keys and values are parallel lists, so one index serves both.
std::string SettingLines(const json::Value& school)
{
    const json::Value& settings = school.Get("page_settings");
    std::string text;
    if (settings.kind != json::KindObject)
        return text;
    // The test below finds "openai" only at the very start of the lowered name: "OpenAI_Model" is
    // left out, "use_openai" is kept. A provider setting under a different prefix would be sent
    // on, so it needs its own test here.
    for (size_t i = 0; i < settings.keys.size(); ++i) {
        // The school's AI provider settings stay on the server.
        if (LowerCopy(settings.keys[i]).rfind("openai", 0) == 0)
            continue;
        text += settings.keys[i];
        text += '=';
        text += settings.values[i].Text();
        text += '\r';
    }
    return text;
}

// Each line holds the id, a tab, the name, a tab, the bank and a carriage return. Both tabs are
// written even when a text is empty, so the bank stays the third field: id 7, "Art" and no bank
// give "7", tab, "Art", tab, return.
std::string SubjectLines(const json::Value& school)
{
    std::string text;
    for (const json::Value& rename : ArrayOf(school, "subject_renames").items) {
        text += std::to_string(IntOf(rename, "id"));
        text += '\t';
        text += TextOf(rename, "name");
        text += '\t';
        text += TextOf(rename, "bank");
        text += '\r';
    }
    return text;
}

// The return ends a line and doesn't just separate two, so the last bank has one too and an empty
// name still makes a line.
std::string BankLines(const json::Value& school)
{
    std::string text;
    for (const json::Value& bank : ArrayOf(school, "statement_banks").items) {
        text += bank.Text();
        text += '\r';
    }
    return text;
}

// As with the grades, an action without "enabled" counts as offered. The layout of the text is
// left to ai::AiActionsText; this only fills the records in the answer's order.
std::string ActionLines(const json::Value& school)
{
    std::vector<ai::AiAction> actions;
    for (const json::Value& element : ArrayOf(school, "ai_actions").items) {
        ai::AiAction action;
        action.offered = !element.Has("enabled") || IsTrue(element, "enabled");
        action.text = TextOf(element, "name");
        actions.push_back(std::move(action));
    }
    return ai::AiActionsText(actions);
}

// Keeps one entry per element, empty texts included, so count and order match the array.
std::vector<std::string> TextsOf(const json::Value& array)
{
    std::vector<std::string> texts;
    for (const json::Value& element : array.items)
        texts.push_back(element.Text());
    return texts;
}

// Fills a ClassAccess and leaves the text format to EncodeClassAccess. Without an "access" member,
// "all" is false, both lists are empty and "past" is "*".
std::string AccessText(const json::Value& user)
{
    const json::Value& access = user.Get("access");
    ClassAccess rights;
    rights.all = IsTrue(access, "all");
    rights.classes = TextsOf(ArrayOf(access, "classes"));
    rights.teaches = TextsOf(ArrayOf(access, "teaches"));
    // Only an absent "past" becomes "*". One that is present but empty stays empty, so the two
    // cases must not be merged into a test for an empty text.
    rights.past = access.Has("past") ? TextOf(access, "past") : std::string("*");
    return EncodeClassAccess(rights);
}

// Returns early for an empty or absent list, so the empty result doesn't depend on how JoinList
// writes a list without entries.
std::string SubjectList(const json::Value& user)
{
    json::Value subjects = ArrayOf(user, "subjects");
    if (subjects.items.empty())
        return std::string();
    return JoinList(TextsOf(subjects));
}

// Each right has its own bit, so the sum can be taken apart again: add is 1, edit 2, delete 4, and
// a user who may add and delete gets 5.
int PupilRights(const json::Value& user)
{
    const json::Value& rights = user.Get("pupil_rights");
    return (IsTrue(rights, "add") ? 1 : 0) + (IsTrue(rights, "edit") ? 2 : 0) + (IsTrue(rights, "delete") ? 4 : 0);
}

// The login goes out plain while the names and e-mail are encoded. "censor" is "1" only for the
// exact word "hide". The spelling words are joined with carriage returns before encoding, so a
// reader must decode first and split afterwards.
json::Value ConvertUser(const json::Value& user)
{
    return json::Value::MakeObject()
        .Set("id", Number(user, "id"))
        .Set("login", Plain(user, "username"))
        .Set("fullname", Encoded(user, "full_name"))
        .Set("email", Encoded(user, "email"))
        .Set("form_id", Number(user, "class_id"))
        .Set("image_id", Number(user, "signature_image_id"))
        .Set("access", TextValue(AccessText(user)))
        .Set("subjects", TextValue(SubjectList(user)))
        .Set("censor", TextValue(TextOf(user, "censor") == "hide" ? "1" : "0"))
        .Set("students", NumberText(PupilRights(user)))
        .Set("favourites", Encoded(user, "favourites"))
        .Set("spelling", EncodedText(JoinTexts(ArrayOf(user, "spelling"), "\r")));
}

// The three layout members are told apart by number: summer has none, spring is 1, winter is 2.
// SlotNumber uses the same numbers for a report set, so the two must change together. Without
// "layout_ids" all three are "0".
json::Value ConvertClass(const json::Value& form)
{
    const json::Value& layouts = form.Get("layout_ids");
    return json::Value::MakeObject()
        .Set("id", Number(form, "id"))
        .Set("name", HiddenName(form, TextOf(form, "name")))
        .Set("profile_id", Number(layouts, "summer"))
        .Set("profile1_id", Number(layouts, "spring"))
        .Set("profile2_id", Number(layouts, "winter"))
        .Set("next_id", Number(form, "next_class_id"))
        .Set("year", Number(form, "year"))
        .Set("image_id", Number(form, "photo_image_id"))
        .Set("matched", TextValue(JoinTexts(ArrayOf(form, "aliases"), ",")));
}

// Anything but "qm-simple" counts as advanced. That holds because ConvertLayouts passes on only
// "qm-simple" and "qm-advanced"; a further format let through there would need its own case here.
json::Value ConvertLayout(const json::Value& layout)
{
    return json::Value::MakeObject()
        .Set("id", Number(layout, "id"))
        .Set("name", HiddenName(layout, TextOf(layout, "name")))
        .Set("advanced", TextValue(TextOf(layout, "format") == "qm-simple" ? "0" : "1"))
        .Set("orientation", TextValue(TextOf(layout, "orientation") == "landscape" ? "1" : "0"))
        .Set("sectionlist", Plain(layout, "definition"));
}

// "1" is the fallback, not a tested word: an absent gender or an unlisted word gives it as well.
const char* GenderNumber(const std::string& gender)
{
    if (gender == "male")
        return "0";
    if (gender == "non-binary")
        return "2";
    return "1";
}

json::Value ConvertPupil(const json::Value& pupil)
{
    // Tested before encoding. When it is empty, the forename is sent as "knownas", so a reader can
    // use that member without a fallback of its own.
    const std::string knownAs = TextOf(pupil, "known_as");
    return json::Value::MakeObject()
        .Set("id", Number(pupil, "id"))
        .Set("form_id", Number(pupil, "class_id"))
        .Set("profile_id", Number(pupil, "layout_id"))
        .Set("year_id", Number(pupil, "year"))
        .Set("image_id", Number(pupil, "photo_image_id"))
        .Set("gender", TextValue(GenderNumber(TextOf(pupil, "gender"))))
        .Set("upn", Plain(pupil, "upn"))
        .Set("forename", Encoded(pupil, "forename"))
        .Set("knownas", knownAs.empty() ? Encoded(pupil, "forename") : EncodedText(knownAs))
        .Set("surname", Encoded(pupil, "surname"))
        .Set("dob", Plain(pupil, "dob"))
        .Set("email", Encoded(pupil, "email"))
        .Set("copies", Number(pupil, "copies"));
}

json::Value ConvertSubject(const json::Value& subject)
{
    return json::Value::MakeObject()
        .Set("id", Number(subject, "id"))
        .Set("name", HiddenName(subject, TextOf(subject, "name")))
        .Set("bank", Plain(subject, "bank"));
}

// The numbers match ConvertClass's profile_id, profile1_id and profile2_id. "0" also covers an
// absent or unlisted slot.
const char* SlotNumber(const std::string& slot)
{
    if (slot == "spring")
        return "1";
    if (slot == "winter")
        return "2";
    return "0";
}

// Two members are not what they seem: "layout_id" carries a slot number from 0 to 2, not a
// layout's id, and "documents" carries the version of the set's reports, not a list of them.
json::Value ConvertReportSet(const json::Value& set)
{
    return json::Value::MakeObject()
        .Set("id", Number(set, "id"))
        .Set("name", HiddenName(set, TextOf(set, "name")))
        .Set("layout_id", TextValue(SlotNumber(TextOf(set, "layout_slot"))))
        .Set("documents", Plain(set, "reports_version"));
}

const char* PictureType(const std::string& type)
{
    if (type == "logo")
        return "1";
    if (type == "signature")
        return "2";
    if (type == "portrait")
        return "3";
    return "0";
}

json::Value ConvertImage(const json::Value& picture)
{
    json::Value record = json::Value::MakeObject()
                             .Set("id", Number(picture, "id"))
                             .Set("name", Plain(picture, "name"))
                             .Set("imagetype_id", TextValue(PictureType(TextOf(picture, "type"))));
    // The placement members are appended after the three set above, which keeps the record's
    // member order.
    return AddPicturePlacement(picture, std::move(record));
}

// A section that is neither finished nor started, or that has no state, gives "1"; "0" never comes
// out.
const char* StateNumber(const std::string& state)
{
    if (state == "finished")
        return "3";
    if (state == "started")
        return "2";
    return "1";
}

// The reverse of AssessmentWord: the numbers 1 to 3 must agree in both, and "0" stands for no
// assessment, which AssessmentWord writes as null.
const char* AssessmentNumber(const std::string& assessment)
{
    if (assessment == "below")
        return "1";
    if (assessment == "at")
        return "2";
    if (assessment == "above")
        return "3";
    return "0";
}

// Mind the crossed names: the reply's "report_id" is the report set, given by the caller, while
// the answer's "report_id" goes into "document_id". Swapping them would tie sections to the wrong
// records.
json::Value ConvertSection(const json::Value& section, std::int64_t reportSetId)
{
    const std::string scaler = TextOf(section, "scaler");
    return json::Value::MakeObject()
        .Set("id", Number(section, "id"))
        .Set("report_id", NumberText(reportSetId))
        .Set("student_id", Number(section, "pupil_id"))
        .Set("subject_id", Number(section, "subject_id"))
        .Set("document_id", Number(section, "report_id"))
        .Set("state_id", TextValue(StateNumber(TextOf(section, "state"))))
        .Set("assessment_id", TextValue(AssessmentNumber(TextOf(section, "assessment"))))
        .Set("words", Number(section, "words"))
        .Set("user_id", Number(section, "user_id"))
        .Set("body", Encoded(section, "text"))
        .Set("grade", Encoded(section, "grade"))
        .Set("assesstext", Encoded(section, "assessment_text"))
        .Set("checksum", Plain(section, "version"))
        .Set("scaler", TextValue(scaler.empty() ? std::string("0") : scaler))
        .Set("updated_on", Plain(section, "updated_at"));
}

}

// Compares bytes with A to Z and doesn't use the locale, so the bytes of UTF-8 letters outside
// ASCII pass through whole.
std::string LowerCopy(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

json::Value TextValue(std::string text)
{
    return json::Value::MakeString(std::move(text));
}

json::Value NumberText(std::int64_t number)
{
    return json::Value::MakeString(std::to_string(number));
}

json::Value EncodedText(std::string_view text)
{
    return json::Value::MakeString(legacy::Base64Url(text));
}

// Works on the member's text, so the number 42 and the string "42" read alike. The string "-12abc"
// gives -12, "3.7" gives 3, and true gives 0 because no digit follows.
std::int64_t IntOf(const json::Value& object, std::string_view name)
{
    const json::Value* member = object.Find(name);
    if (!member || member->kind == json::KindNull)
        return 0;
    const std::string text = member->Text();
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulated as a negative number, whose range is one larger, and held at the limit: a
    // server's digit string of any length never overflows.
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    std::int64_t total = 0;
    bool beyond = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Asks whether total * 10 - digit would fall below the least value, without computing it.
        // The division rounds toward zero, which makes the bound exact: with total at
        // -922337203685477580, digit 8 has the bound -922337203685477580 and is taken, reaching
        // the limit, while digit 9 has the bound -922337203685477579 and is refused.
        if (total < (kLeast + digit) / 10) {
            beyond = true;
            continue;
        }
        total = total * 10 - digit;
    }
    // Must come before total is used: digits after a refused one may still have been added, so
    // total means nothing once this flag is set.
    if (beyond)
        return negative ? kLeast : std::numeric_limits<std::int64_t>::max();
    if (negative)
        return total;
    // The least value has no positive counterpart in 64 bits, so negating it would overflow. An
    // unsigned "9223372036854775808" gets here without the flag and gives the largest value
    // instead.
    return total == kLeast ? std::numeric_limits<std::int64_t>::max() : -total;
}

bool IsTrue(const json::Value& object, std::string_view name)
{
    const json::Value& member = object.Get(name);
    // The kind is compared first because a string member could hold the same text. A number 1
    // isn't true either.
    return member.kind == json::KindBool && member.text == "true";
}

// Leading empty texts leave no trace, later ones do: "", "A", "", "B" with a comma give "A,,B". So
// a position in the result needn't be the element's index.
std::string JoinTexts(const json::Value& array, std::string_view separator)
{
    std::string text;
    for (const json::Value& element : array.items) {
        if (!text.empty())
            text += separator;
        text += element.Text();
    }
    return text;
}

json::Value OkReply()
{
    return json::Value::MakeObject().Set("status", TextValue("ok"));
}

std::string StatusReplyText(std::string_view text)
{
    return ReplyText(json::Value::MakeObject().Set("status", TextValue(std::string(text))));
}

// The mark goes into the plain name before it becomes a JSON value: a hidden "Year 3" is sent as
// "!Year 3". Encoding the name first would put the mark outside the encoded text.
json::Value HiddenName(const json::Value& record, std::string name)
{
    if (IsTrue(record, "hidden"))
        name.insert(name.begin(), '!');
    return TextValue(std::move(name));
}

json::Value AssessmentWord(std::int64_t assessment)
{
    switch (assessment) {
    case 1:
        return TextValue("below");
    case 2:
        return TextValue("at");
    case 3:
        return TextValue("above");
    default:
        return json::Value();
    }
}

std::string ReplyText(const json::Value& reply)
{
    return json::Value::Dump(reply);
}

// Returns by value because the empty array is made on the spot and a reference to it would dangle.
// The price is a copy of the whole list at each call, so a caller should keep the result and not
// ask again.
json::Value ArrayOf(const json::Value& object, std::string_view name)
{
    const json::Value& member = object.Get(name);
    if (member.kind == json::KindArray)
        return member;
    return json::Value::MakeArray();
}

// The last seven members carry the names of tables but hold version texts, not lists. Of the
// combined texts, "grades" and "variables" go out plain while "vsubjects", "banks" and "actions"
// are encoded, so each needs its matching reader.
json::Value ConvertDetails(const json::Value& school)
{
    std::string address = TextOf(school, "address");
    // The named-request form breaks address lines with a carriage return, so this has to happen
    // before the text is encoded below.
    for (char& c : address) {
        if (c == '\n')
            c = '\r';
    }
    const json::Value& gdpr = school.Get("gdpr");
    const json::Value& versions = school.Get("versions");
    return OkReply()
        .Set("id", Number(school, "id"))
        .Set("name", Encoded(school, "name"))
        .Set("address", EncodedText(address))
        .Set("telephone", Encoded(school, "telephone"))
        .Set("website", Encoded(school, "website"))
        .Set("email", Encoded(school, "email"))
        .Set("sessions", Number(school, "sessions"))
        .Set("headteacher", Number(school, "head_user_id"))
        .Set("deputyhead", Number(school, "deputy_user_id"))
        .Set("report", Number(school, "current_report_set_id"))
        .Set("image", Number(school, "logo_image_id"))
        .Set("grades", TextValue(GradeLines(school)))
        .Set("variables", TextValue(SettingLines(school)))
        .Set("vsubjects", EncodedText(SubjectLines(school)))
        .Set("banks", EncodedText(BankLines(school)))
        .Set("actions", EncodedText(ActionLines(school)))
        .Set("gdprdate", DateOf(gdpr, "contact_date"))
        .Set("gdprname", Encoded(gdpr, "contact_name"))
        .Set("gdprdelete", DateOf(gdpr, "delete_date"))
        .Set("gdprdelname", Encoded(gdpr, "delete_name"))
        .Set("gdprbackup", DateOf(gdpr, "backup_date"))
        .Set("users", Plain(versions, "users"))
        .Set("forms", Plain(versions, "classes"))
        .Set("profiles", Plain(versions, "layouts"))
        .Set("students", Plain(versions, "pupils"))
        .Set("subjects", Plain(versions, "subjects"))
        .Set("reports", Plain(versions, "report_sets"))
        .Set("images", Plain(versions, "images"));
}

json::Value ConvertUsers(const json::Value& answer)
{
    return ListReply(answer, "users", "users", ConvertUser);
}

json::Value ConvertClasses(const json::Value& answer)
{
    return ListReply(answer, "classes", "forms", ConvertClass);
}

// Has its own loop because ListReply turns every element into a record and can't leave one out.
json::Value ConvertLayouts(const json::Value& answer)
{
    json::Value records = json::Value::MakeArray();
    for (const json::Value& layout : ArrayOf(answer, "layouts").items) {
        // Only the program's own two kinds of layout; the web app's others mean nothing here.
        const std::string format = TextOf(layout, "format");
        // Layouts without a format are dropped too. ConvertLayout's "advanced" flag relies on this
        // test.
        if (format == "qm-advanced" || format == "qm-simple")
            records.Append(ConvertLayout(layout));
    }
    return OkReply().Set("profiles", std::move(records));
}

json::Value ConvertPupils(const json::Value& answer)
{
    return ListReply(answer, "pupils", "students", ConvertPupil);
}

json::Value ConvertSubjects(const json::Value& answer)
{
    return ListReply(answer, "subjects", "subjects", ConvertSubject);
}

json::Value ConvertReportSets(const json::Value& answer)
{
    return ListReply(answer, "report_sets", "reports", ConvertReportSet);
}

json::Value ConvertImages(const json::Value& answer)
{
    return ListReply(answer, "images", "images", ConvertImage);
}

// ListReply hands the converter only the element, so the lambda carries the set's id along. It
// comes from the caller and isn't checked against the answer.
json::Value ConvertReports(const json::Value& answer, std::int64_t reportSetId)
{
    return ListReply(answer, "reports", "documents",
        [reportSetId](const json::Value& report) { return ConvertReport(report, reportSetId); });
}

json::Value ConvertSections(const json::Value& answer, std::int64_t reportSetId)
{
    return ListReply(answer, "sections", "paragraphs",
        [reportSetId](const json::Value& section) { return ConvertSection(section, reportSetId); });
}

// Unlike a section's state, which arrives as a word, "state" is read as a number here, so a word
// would give "0". Without "attendance" the four counts are "0".
json::Value ConvertReport(const json::Value& report, std::int64_t reportSetId)
{
    const json::Value& attendance = report.Get("attendance");
    return json::Value::MakeObject()
        .Set("id", Number(report, "id"))
        .Set("student_id", Number(report, "pupil_id"))
        .Set("form_id", Number(report, "class_id"))
        .Set("report_id", NumberText(reportSetId))
        .Set("profile_id", Number(report, "layout_id"))
        .Set("year", Number(report, "year"))
        .Set("state_id", Number(report, "state"))
        .Set("attended", Number(attendance, "attended"))
        .Set("late", Number(attendance, "late"))
        .Set("unauthorised", Number(attendance, "unauthorised"))
        .Set("total", Number(attendance, "total"));
}

// "crc" holds "v:" and the picture's version, "v:12" for version 12, and no checksum is computed.
// The record is taken by value: a caller that moves its own in must go on with the returned one.
json::Value AddPicturePlacement(const json::Value& picture, json::Value converted)
{
    return std::move(converted)
        .Set("offsetx", Number(picture, "offset_x"))
        .Set("offsety", Number(picture, "offset_y"))
        .Set("resizex", Number(picture, "resize_x"))
        .Set("resizey", Number(picture, "resize_y"))
        .Set("crc", TextValue("v:" + TextOf(picture, "version")));
}

}

namespace qm {

// Separates by position, not by whether the text so far is empty as the JSON array's join does, so
// an empty first text still gets its separator: "" and "A" give ", A".
std::string JoinTexts(const std::vector<std::string>& texts)
{
    std::string text;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += texts[i];
    }
    return text;
}

}
