// The web API: the mapping of named requests to calls, the answers back to replies, and the
// client's exchange with the API.
//
// How it fits together (on the client's worker, for a school whose settings say webPlatform):
//
//   Client::Perform --> Client::PerformWeb
//     parse the request's fields; MapRequest        refused: a failed reply, nothing sent
//     copy school, user, password, token (lock)
//     for each attempt (3, or 2 with the fewer-attempts flag)
//     | stopping? give up; pause attempt x retryPauseMs (a wait that Stop ends)
//     | validate: SignInWeb                          POST /sessions, keeps the token
//     | else:     CallWeb(call, token)
//     |           401, not "wrong_password", a password known:
//     |               SignInWeb, then CallWeb once more with the new token
//     | any HTTP status: done (only "no answer" is tried again)
//     ConvertReply --> CheckReply                   the reply the older server would send
//
// The password goes to the API as typed, and the session token stands for it afterwards, so
// neither ever travels over plain HTTP except to a loopback address (a test's server): any
// other plain address is refused before anything is sent. Neither is ever written to a log.

#include "school/web_api.h"

#include "foundation/text.h"
#include "school/reply_fields.h"
#include "school/request_fields.h"
#include "school/school_client.h"
#include "school/school_client_internal.h"
#include "school/web_reply.h"
#include "text/text_functions.h"

#include <chrono>

namespace qm::webapi {

namespace {

// The field's text as a JSON integer.
json::Value IntegerOf(const json::Value& fields, std::string_view name)
{
    // A field the request doesn't have goes out as 0, not as null or as a missing member.
    return json::Value::MakeInteger(fields.GetInt(name, 0));
}

// Unlike IntegerOf, for fields that arrive encoded: FieldText undoes the encoding with the
// request's one key, and the plain text goes into the JSON body.
json::Value DecodedOf(const json::Value& fields, std::string_view name, const legacy::FieldKey& key)
{
    return TextValue(legacy::FieldText(fields.Get(name).Text(), key));
}

// The id passes through an integer on its way into the path, so whatever text the field holds can
// add only a number: "/images/" with image 12 gives "/images/12", and without the field
// "/images/0".
std::string WithId(std::string path, const json::Value& fields, std::string_view name)
{
    return path + std::to_string(fields.GetInt(name, 0));
}

// The named requests' credential fields: the session stands for them, and they go to no one
// else (the AI service least of all).
bool IsCredentialField(std::string_view name)
{
    return EqualsIgnoringCase(name, "username") || EqualsIgnoringCase(name, "password")
        || EqualsIgnoringCase(name, "check");
}

// Builds the body of PUT /sections. Only body, assesstext and grade are decoded with the key;
// scaler and oldcheck are taken as they stand, and an empty scaler is sent as "0".
json::Value SectionBody(const json::Value& fields, const legacy::FieldKey& key)
{
    const std::int64_t state = fields.GetInt("state", 0);
    // State 2 is "started", 3 and anything above is "finished", and the rest (0, 1, a negative or
    // an absent state) is "empty".
    const char* stateWord = state == 2 ? "started" : state >= 3 ? "finished" : "empty";
    const std::string scaler = fields.Get("scaler").Text();
    const std::string oldcheck = fields.Get("oldcheck").Text();
    // A section saved before carries the version it was read at, so that another teacher's
    // save meanwhile is a conflict rather than overwritten.
    json::Value baseVersion;
    // Both conditions are needed: a paragraph number other than 0 and a check text that is neither
    // empty nor "0". Otherwise base_version stays null, so the save names no earlier version. With
    // paragraph 57 and oldcheck "8" it is "8".
    if (fields.GetInt("paragraph", 0) != 0 && !oldcheck.empty() && oldcheck != "0")
        baseVersion = TextValue(oldcheck);
    return json::Value::MakeObject()
        .Set("report_set_id", IntegerOf(fields, "report"))
        .Set("report_id", IntegerOf(fields, "document"))
        .Set("pupil_id", IntegerOf(fields, "student"))
        .Set("subject_id", IntegerOf(fields, "subject"))
        .Set("text", DecodedOf(fields, "body", key))
        .Set("state", TextValue(stateWord))
        .Set("assessment", AssessmentWord(fields.GetInt("assessment", 0)))
        .Set("assessment_text", DecodedOf(fields, "assesstext", key))
        .Set("grade", DecodedOf(fields, "grade", key))
        .Set("scaler", TextValue(scaler.empty() ? std::string("0") : scaler))
        .Set("words", IntegerOf(fields, "words"))
        .Set("base_version", std::move(baseVersion));
}

// Builds the body for both a new and a changed pupil. The two sides use the word forename
// differently: the request's "proper" becomes the API's forename, while the request's "forename"
// becomes known_as. Swapping them would still give a well-formed body, with the names in the wrong
// places.
json::Value PupilBody(const json::Value& fields, const legacy::FieldKey& key)
{
    // An absent gender reads as 1, and every number other than 0 and 2 gives "female".
    const std::int64_t gender = fields.GetInt("gender", 1);
    const char* genderWord = gender == 0 ? "male" : gender == 2 ? "non-binary" : "female";
    const std::string dob = fields.Get("dob").Text();
    json::Value birthDate;
    // The birth date is sent as null when the field is empty or spells "null" in any case.
    // Otherwise its first ten characters are kept, which cuts off a time: "2015-03-09 00:00:00"
    // becomes "2015-03-09". A shorter text is passed whole.
    if (!dob.empty() && LowerCopy(dob) != "null")
        birthDate = TextValue(dob.substr(0, 10));
    return json::Value::MakeObject()
        .Set("class_id", IntegerOf(fields, "form"))
        .Set("layout_id", IntegerOf(fields, "profile"))
        .Set("year", IntegerOf(fields, "year"))
        .Set("photo_image_id", IntegerOf(fields, "image"))
        .Set("gender", TextValue(genderWord))
        .Set("upn", TextValue(fields.Get("upn").Text()))
        .Set("forename", DecodedOf(fields, "proper", key))
        .Set("known_as", DecodedOf(fields, "forename", key))
        .Set("surname", DecodedOf(fields, "surname", key))
        .Set("dob", std::move(birthDate))
        .Set("email", DecodedOf(fields, "email", key))
        .Set("copies", IntegerOf(fields, "copies"));
}

// Puts in only the members the request has, so a request with favourites alone says nothing about
// the spelling list, and the other way round.
json::Value OwnRecordBody(const json::Value& fields, const legacy::FieldKey& key)
{
    json::Value body = json::Value::MakeObject();
    if (fields.Has("favourites"))
        body.Set("favourites", DecodedOf(fields, "favourites", key));
    if (fields.Has("spelling")) {
        json::Value words = json::Value::MakeArray();
        // The text is decoded first, as the line ends are part of the decoded text. Splitting at
        // LF and then at CR accepts either or both: "cat\r\ndog\n" gives "cat", an empty piece,
        // "dog" and another empty piece, and dropping the empty ones leaves two words. A spelling
        // field without words still sends an empty array.
        for (const std::string& line : text::Split(legacy::FieldText(fields.Get("spelling").Text(), key), '\n')) {
            for (std::string& word : text::Split(line, '\r')) {
                if (!word.empty())
                    words.Append(TextValue(std::move(word)));
            }
        }
        body.Set("spelling", std::move(words));
    }
    return body;
}

// One row of the table below. MapRequest passes method and path on unchanged and sends no body.
struct SimpleCall {
    std::string_view command;
    const char* method;
    const char* path;
};

// The calls whose path and body take nothing from the request.
constexpr SimpleCall kSimpleCalls[] = {
    { "getdetails", "GET", "/school" },
    { "getusers", "GET", "/users" },
    { "getforms", "GET", "/classes" },
    { "getprofiles", "GET", "/layouts" },
    { "getstudents", "GET", "/pupils" },
    { "getsubjects", "GET", "/subjects" },
    { "getreports", "GET", "/report-sets" },
    { "getimages", "GET", "/images" },
    { "aicredits", "GET", "/ai/credits" },
    { "signout", "DELETE", "/sessions/current" },
};

// Reads a member of the answer's "error" object. The result is a reference that may lie inside the
// answer, so the answer has to outlive it.
const json::Value& ErrorMember(const json::Value& answer, std::string_view name)
{
    return answer.Get("error").Get(name);
}

// Stricter than parsing alone: a body that is valid JSON but an array, a number or a string also
// counts as a failure. Don't rely on the value after false.
bool ParseObject(std::string_view body, json::Value& value)
{
    return json::Parse(body, value) && value.kind == json::KindObject;
}

// Used for the AI answers, whose members go through under their own names. The answer is taken by
// value so that its members can be moved out rather than copied.
json::Value WithOkStatus(json::Value answer)
{
    // "status" leads, as in every named-request reply.
    json::Value reply = OkReply();
    // Keys and values are parallel lists, so one index serves both. The answer's own "status", in
    // any spelling of case, is skipped; otherwise it could replace the OK just set.
    for (size_t i = 0; i < answer.keys.size(); ++i) {
        if (!EqualsIgnoringCase(answer.keys[i], "status"))
            reply.Set(std::move(answer.keys[i]), std::move(answer.values[i]));
    }
    return reply;
}

// Turns the object of a successful answer into the named request's reply. ConvertReply has dealt
// with failures, conflicts and the commands that need no answer body before it calls this. A
// command without a branch gets a bare OK.
json::Value SuccessReply(std::string_view command, const json::Value& fields, const json::Value& answer)
{
    // The report set's id comes from the request and is handed to the conversions beside the
    // answer; it is 0 for commands that carry no report field.
    const std::int64_t reportSet = fields.GetInt("report", 0);
    if (command == "validate")
        return OkReply().Set("id", NumberText(IntOf(answer, "user_id")));
    if (command == "aicredits" || command == "aigenerate")
        return WithOkStatus(answer);
    if (command == "getdetails")
        return ConvertDetails(answer);
    if (command == "getusers")
        return ConvertUsers(answer);
    if (command == "getforms")
        return ConvertClasses(answer);
    if (command == "getprofiles")
        return ConvertLayouts(answer);
    if (command == "getstudents")
        return ConvertPupils(answer);
    if (command == "getsubjects")
        return ConvertSubjects(answer);
    if (command == "getreports")
        return ConvertReportSets(answer);
    if (command == "getimages")
        return ConvertImages(answer);
    if (command == "getdocuments")
        return ConvertReports(answer, reportSet);
    if (command == "getparagraphs")
        return ConvertSections(answer, reportSet);
    if (command == "downloadimage") {
        json::Value reply = OkReply()
                                .Set("id", NumberText(IntOf(answer, "id")))
                                .Set("graphic", TextValue(answer.Get("data").Text()));
        return AddPicturePlacement(answer, std::move(reply));
    }
    if (command == "downloaddocument") {
        // The paragraphs list is empty here because the sections are fetched by a request of their
        // own, getparagraphs.
        return OkReply()
            .Set("paragraphs", json::Value::MakeArray())
            .Set("document", ConvertReport(answer.Get("report"), reportSet));
    }
    if (command == "saveparagraph") {
        const json::Value& section = answer.Get("section");
        // The section's version is returned as the checksum. It is the same kind of value that
        // SectionBody sends as base_version when a later save brings it back in oldcheck.
        return OkReply()
            .Set("id", NumberText(IntOf(section, "id")))
            .Set("body", TextValue(""))
            .Set("checksum", TextValue(section.Get("version").Text()));
    }
    return OkReply();
}

}

// Works byte by byte, so text in UTF-8 becomes one escape for each byte: "a b" gives "a%20b" and
// "é" gives "%C3%A9". A slash is escaped too, which makes the result fit for a single path segment
// but not for a whole path.
std::string PercentEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // Plain char may be signed; without the cast a byte from 0x80 up could be negative, and
        // the shift below would then give an index outside kHex.
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (kept) {
            out += c;
            continue;
        }
        out += '%';
        // The high half of the byte comes first, then the low half: 0xC3 gives index 12, "C", and
        // index 3, "3".
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

// Fills the call and returns true, or returns false with a text in refusal and the call left
// blank. Both outputs are reset first, so nothing of an earlier request remains. It sends nothing
// itself; a call marked public is one that PerformWeb sends without the session token.
bool MapRequest(std::string_view command, const json::Value& fields, ApiCall& call, std::string& refusal)
{
    call = ApiCall {};
    refusal.clear();
    // One copy of the field key for the whole request: a sign-in to another school meanwhile
    // can't change it half way.
    const legacy::FieldKey key = legacy::CurrentFieldKey();
    // Returns true so that each branch below can fill the call and leave in one statement. A null
    // body becomes an empty text, for which CallWeb sends no content type, whereas an object
    // without members is still sent as "{}".
    auto set = [&](const char* method, std::string path, json::Value body = json::Value(), bool isPublic = false) {
        call.method = method;
        call.path = std::move(path);
        call.body = body.kind == json::KindNull ? std::string() : json::Value::Dump(body);
        call.isPublic = isPublic;
        return true;
    };

    for (const SimpleCall& simple : kSimpleCalls) {
        if (command == simple.command)
            return set(simple.method, simple.path);
    }
    if (command == "getusernames") {
        // The school code is typed text that ends up inside a path, so it is escaped: a slash or
        // question mark in it can't change which path is asked for.
        const std::string code = LowerCopy(fields.Get(legacy::kSchoolCodeKey).Text());
        return set("GET", "/schools/" + PercentEncode(code) + "/users", json::Value(), true);
    }
    // This call has no body, because PerformWeb doesn't send it: for validate it goes to
    // SignInWeb, which builds the real one with SignInCall. The branch is there so that the
    // command isn't refused.
    if (command == "validate")
        return set("POST", "/sessions", json::Value(), true);
    if (command == "downloadimage")
        return set("GET", WithId("/images/", fields, "image"));
    if (command == "getdocuments")
        return set("GET", WithId("/report-sets/", fields, "report") + "/reports");
    if (command == "getparagraphs")
        return set("GET", WithId("/report-sets/", fields, "report") + "/sections");
    // Although named as a download, this is a POST: pupil, class, layout and year travel in the
    // body and only the report set is in the path.
    if (command == "downloaddocument") {
        return set("POST", WithId("/report-sets/", fields, "report") + "/reports",
            json::Value::MakeObject()
                .Set("pupil_id", IntegerOf(fields, "student"))
                .Set("class_id", IntegerOf(fields, "form"))
                .Set("layout_id", IntegerOf(fields, "profile"))
                .Set("year", IntegerOf(fields, "year")));
    }
    if (command == "saveparagraph")
        return set("PUT", "/sections", SectionBody(fields, key));
    if (command == "updatedocument") {
        json::Value body = json::Value::MakeObject();
        // The presence of "attended" decides for all four attendance numbers; any of the other
        // three that is absent is then sent as 0. Attendance and layout are independent, and a
        // request may carry either or both.
        if (fields.Has("attended")) {
            body.Set("attendance",
                json::Value::MakeObject()
                    .Set("attended", IntegerOf(fields, "attended"))
                    .Set("late", IntegerOf(fields, "late"))
                    .Set("unauthorised", IntegerOf(fields, "unauthorised"))
                    .Set("total", IntegerOf(fields, "total")));
        }
        if (fields.Has("profile"))
            body.Set("layout_id", IntegerOf(fields, "profile"));
        return set("PATCH", WithId("/reports/", fields, "doc"), std::move(body));
    }
    // An updateuser request with a "new" field doesn't match here and runs on to the refusal at
    // the end; only changes to the user's own record are mapped.
    if (command == "updateuser" && !fields.Has("new"))
        return set("PATCH", "/me", OwnRecordBody(fields, key));
    if (command == "uploadstudent") {
        // The "old" field holds the id of an existing pupil: 12 gives PATCH /pupils/12, while 0 or
        // no field gives a POST that creates one. The body is built the same way for both.
        const std::int64_t old = fields.GetInt("old", 0);
        if (old != 0)
            return set("PATCH", "/pupils/" + std::to_string(old), PupilBody(fields, key));
        return set("POST", "/pupils", PupilBody(fields, key));
    }
    if (command == "deletestudent")
        return set("DELETE", WithId("/pupils/", fields, "old"));
    if (command == "aigenerate") {
        // The fields are copied as they came, without decoding and under their own names, so a new
        // field reaches the AI call with no change here. A new credential field would have to be
        // added to IsCredentialField to be held back.
        json::Value body = json::Value::MakeObject();
        for (size_t i = 0; i < fields.keys.size(); ++i) {
            if (!IsCredentialField(fields.keys[i]))
                body.Set(fields.keys[i], fields.values[i]);
        }
        return set("POST", "/ai/generate", std::move(body));
    }
    if (command == "updatetokens")
        return set("POST", "/ai/usage", json::Value::MakeObject().Set("tokens", IntegerOf(fields, "increment")));

    refusal = std::string(kWebAppOnlyText);
    return false;
}

// Builds the sign-in call. School and user name are lowered in case, the password is not. The
// returned body contains the password in plain text, so the caller has to wipe it after sending,
// as SignInWeb does.
ApiCall SignInCall(std::string_view school, std::string_view user, std::string_view password, const json::Value& fields)
{
    const json::Value& program = fields.Get("program");
    // A default name stands in when the fields bring no program name, as when PerformWeb renews a
    // session and passes an empty value instead of the request's fields.
    const bool named = program.kind == json::KindString && !program.text.empty();
    json::Value client = json::Value::MakeObject()
                             .Set("program", TextValue(named ? program.text : std::string("Quillmark")))
                             .Set("version", TextValue(fields.Get("version").Text()))
                             .Set("os", TextValue(fields.Get("sysos").Text()))
                             .Set("computer", TextValue(fields.Get("sysname").Text()))
                             .Set("os_user", TextValue(fields.Get("sysuser").Text()))
                             .Set("display", TextValue(fields.Get("sysdesk").Text()));
    json::Value body = json::Value::MakeObject()
                           .Set("school", TextValue(LowerCopy(school)))
                           .Set("username", TextValue(LowerCopy(user)))
                           .Set("password", TextValue(std::string(password)))
                           .Set("client", std::move(client));
    ApiCall call;
    call.method = "POST";
    call.path = "/sessions";
    call.body = json::Value::Dump(body);
    call.isPublic = true;
    // Index 2 is the password because it is the third member set above. Adding or moving a member
    // before it means changing this index too, or another text would be wiped.
    WipeText(body.values[2].text);
    return call;
}

// Turns the API's status and body into the reply text of the named request. The order of the
// checks matters: the statuses that mean something special for one command come first, then all
// other failures, then the commands whose answer body isn't needed, and last those that must have
// a readable object.
std::string ConvertReply(std::string_view command, const json::Value& fields, int status, std::string_view body)
{
    json::Value answer;
    const bool isObject = ParseObject(body, answer);
    const bool success = status >= 200 && status <= 299;

    if (command == "getusernames") {
        if (status == 200 && isObject) {
            json::Value results = json::Value::MakeArray();
            for (const json::Value& user : ArrayOf(answer, "users").items) {
                results.Append(json::Value::MakeObject()
                                   .Set("id", NumberText(IntOf(user, "id")))
                                   .Set("login", TextValue(user.Get("username").Text()))
                                   .Set("fullname", EncodedText(user.Get("full_name").Text())));
            }
            return ReplyText(OkReply().Set("results", std::move(results)));
        }
        // A school the API doesn't know has no users there.
        if (status == 404)
            return ReplyText(OkReply().Set("results", json::Value::MakeArray()));
        return StatusReplyText(ErrorText(status, body));
    }
    if (command == "saveparagraph" && status == 409 && isObject && ErrorMember(answer, "code").Text() == "changed") {
        // Another teacher's save came first: the named requests' conflict reply, with every
        // field of their section so that taking theirs takes all of it.
        const json::Value& current = answer.Get("current");
        const std::string scaler = current.Get("scaler").Text();
        json::Value reply = OkReply()
                                .Set("id", NumberText(IntOf(current, "id")))
                                .Set("body", EncodedText(current.Get("text").Text()))
                                .Set("checksum", TextValue(current.Get("version").Text()))
                                .Set("olduser", NumberText(IntOf(current, "user_id")));
        // ConvertSections takes a whole answer, so the one section is wrapped in a list of one and
        // the converted section is read back from the front. That way a conflict shows state,
        // assessment and grade converted just as getparagraphs does.
        json::Value section = ConvertSections(json::Value::MakeObject().Set("sections", json::Value::MakeArray().Append(current)), 0);
        const json::Value& converted = section.Get("paragraphs").items.front();
        // The conflict reply uses other names than the converted section: state_id becomes state
        // and assessment_id becomes assessment.
        reply.Set("state", converted.Get("state_id"))
            .Set("assessment", converted.Get("assessment_id"))
            .Set("assesstext", converted.Get("assesstext"))
            .Set("grade", converted.Get("grade"))
            .Set("scaler", TextValue(scaler.empty() ? std::string("0") : scaler));
        return ReplyText(reply);
    }
    if (!success)
        return StatusReplyText(ErrorText(status, body));

    // These come before the check for an object on purpose: their reply is a bare OK, so a success
    // with an empty body, such as a 204, must not be reported as unreadable.
    if (command == "updatedocument" || command == "updateuser" || command == "updatetokens" || command == "deletestudent"
        || command == "signout")
        return ReplyText(OkReply());
    if (command == "uploadstudent")
        return ReplyText(OkReply().Set("id", NumberText(IntOf(answer.Get("pupil"), "id"))));
    if (!isObject)
        return StatusReplyText("The school's server's reply couldn't be read.");
    return ReplyText(SuccessReply(command, fields, answer));
}

// The server's own message wins whenever the body is an object with a non-empty text at
// error.message; the fixed texts below serve only when there is none, as with an error page from
// something in between.
std::string ErrorText(int status, std::string_view body)
{
    json::Value answer;
    if (ParseObject(body, answer)) {
        const json::Value& message = ErrorMember(answer, "message");
        if (message.kind == json::KindString && !message.text.empty())
            return message.text;
    }
    switch (status) {
    case 401:
        return "Your session has ended. Please sign in again.";
    case 403:
        return "The school's server refused that.";
    case 404:
        return "The school's server doesn't have that.";
    case 409:
        return "Someone else changed that meanwhile.";
    case 429:
        return "The school's server is busy. Please try again in a minute.";
    default:
        break;
    }
    // The remaining statuses below 500 are named by number, so 418 gives "answered 418."; from 500
    // up the text asks the user to try again.
    if (status < 500)
        return "The school's server answered " + std::to_string(status) + ".";
    return "The school's server had a problem. Please try again in a moment.";
}

}

namespace qm::legacy {

namespace {

// Used by EndWebSession in place of the timeout from the settings, so that signing out has a limit
// of its own.
constexpr int kEndSessionTimeoutMs = 3000;

// A non-empty override replaces the API's address altogether, and the result still has to pass
// MaySendTo before a request goes out.
std::string BaseAddressOf(const ClientSettings& settings)
{
    return settings.overrideAddress.empty() ? settings.apiBase : settings.overrideAddress;
}

// Plain HTTP only to this computer: the password and the session token are secrets.
bool MaySendTo(const std::string& base)
{
    // Any address that isn't plain HTTP passes; a plain one passes only if its host is this
    // computer.
    return !IsPlainHttp(base) || IsLoopbackHost(HostOf(base));
}

bool IsSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// With noAnswer the caller can tell a request that got no HTTP answer from one that was refused
// here or answered badly.
Reply FailedReply(std::string error, bool noAnswer)
{
    Reply reply;
    reply.error = std::move(error);
    reply.noAnswer = noAnswer;
    return reply;
}

}

// Sends one call and waits for its result, without retries or renewing a session. An empty token
// means no Authorization header, which is how public calls and sign-ins go out.
platform::HttpResult Client::CallWeb(const webapi::ApiCall& call, const ClientSettings& copy, const std::string& base,
    const std::string& token, const std::shared_ptr<platform::HttpCancel>& stop)
{
    // PerformWeb makes the same check earlier, but every call of this client that carries a body,
    // the sign-in with its password included, passes through here, so the rule holds whatever the
    // caller did.
    if (!MaySendTo(base)) {
        platform::HttpResult refused;
        refused.error = std::string(webapi::kWebNeedsHttpsText);
        return refused;
    }
    platform::HttpTransfer transfer;
    transfer.method = call.method;
    transfer.url = base + call.path;
    transfer.body = call.body;
    transfer.headers.emplace_back("Accept", "application/json");
    if (!call.body.empty())
        transfer.headers.emplace_back("Content-Type", "application/json; charset=UTF-8");
    if (!token.empty())
        transfer.headers.emplace_back("Authorization", "Bearer " + token);
    transfer.timeout_ms = copy.timeoutMs;
    // A server that keeps a call busy without finishing it is given up on all the same.
    transfer.deadline_ms = copy.readDeadlineMs;
    transfer.proxy = copy.proxy;
    transfer.cancel = stop;
    transfer.service = "school's server";
    platform::HttpResult result = platform::HttpSend(transfer);
    // The transfer's copy of the body may hold a password, so it is wiped once sent. The caller's
    // own copy in the call is untouched and can be sent again.
    WipeText(transfer.body);
    // This relies on Authorization being the last header added; a header appended after it would
    // be wiped in its place and leave the token in memory.
    if (!token.empty())
        WipeText(transfer.headers.back().second);
    return result;
}

// Opens a session and gives true only if the server answered with success and a non-empty token.
// The new token goes both to the caller's copy, for its next call, and to the shared sessionToken,
// for later requests. The result holds the server's answer either way, so the caller can report
// it.
bool Client::SignInWeb(const WebSignIn& details, const json::Value& fields, const ClientSettings& copy,
    const std::string& base, std::string& token, platform::HttpResult& result,
    const std::shared_ptr<platform::HttpCancel>& stop)
{
    webapi::ApiCall call = webapi::SignInCall(details.school, details.user, details.password, fields);
    result = CallWeb(call, copy, base, std::string(), stop);
    WipeText(call.body);
    // On failure both the caller's token and the shared one stay as they were.
    if (!IsSuccess(result.status))
        return false;
    json::Value answer;
    std::string newToken;
    if (json::Parse(result.body, answer) && answer.kind == json::KindObject)
        newToken = answer.Get("token").Text();
    WipeText(token);
    token = newToken;
    {
        // The lock is taken only now, after the exchange, so that a slow server doesn't hold up
        // other users of the shared fields.
        std::lock_guard guard(lock);
        // Signed out or stopped meanwhile: the session isn't kept for anyone.
        if (!stopping) {
            WipeText(sessionToken);
            sessionToken = newToken;
        }
    }
    WipeText(newToken);
    // A success without a token clears the old token and still counts as no sign-in, which
    // PerformWeb reports separately for validate.
    return !token.empty();
}

Reply Client::PerformWeb(const QueuedRequest& request, const ClientSettings& copy, std::string& address)
{
    address.clear();
    json::Value fields;
    // A body that can't be read as an object isn't an error in itself: the request goes on with no
    // fields, and the mapping uses its defaults.
    if (!json::Parse(request.body, fields) || fields.kind != json::KindObject)
        fields = json::Value();

    webapi::ApiCall call;
    std::string refusal;
    // A command that can't be mapped ends here, before any secret is copied or anything is sent.
    if (!webapi::MapRequest(request.name, fields, call, refusal))
        return FailedReply(refusal, false);

    WebSignIn details;
    std::string token;
    std::shared_ptr<platform::HttpCancel> stop;
    {
        // Everything shared is copied in one go, so that school, user, password and token belong
        // together, and the exchange below runs without the lock. Holding a share of the cancel
        // object keeps it alive for the whole request.
        std::lock_guard guard(lock);
        details.school = webSchool;
        details.user = webUser;
        details.password = webPassword;
        token = sessionToken;
        stop = cancel;
    }
    const std::string base = BaseAddressOf(copy);
    // Checked before the loop so that a refused address is reported at once, without pauses and
    // without being marked as no answer.
    if (!MaySendTo(base)) {
        WipeText(details.password);
        WipeText(token);
        return FailedReply(std::string(webapi::kWebNeedsHttpsText), false);
    }

    const bool validate = request.name == "validate";
    const int attempts = request.fewerAttempts ? 2 : 3;
    platform::HttpResult result;
    bool signedIn = false;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        {
            std::unique_lock guard(lock);
            if (stopping)
                break;
            if (attempt > 0) {
                // The pause grows with the attempt: with retryPauseMs at 500 there is none before
                // the first, 500 ms before the second and 1000 ms before the third. The product is
                // taken in 64 bits.
                auto pause = std::chrono::milliseconds(std::int64_t(attempt) * copy.retryPauseMs);
                // Waiting releases the lock, so another thread can set stopping and wake this one;
                // the wait gives true only when stopping is set, and the request then ends without
                // another attempt.
                if (wake.wait_for(guard, pause, [&] { return stopping; }))
                    break;
            }
        }
        if (validate) {
            signedIn = SignInWeb(details, fields, copy, base, token, result, stop);
        } else {
            result = CallWeb(call, copy, base, call.isPublic ? std::string() : token, stop);
            // A 401 can mean that the session has run out, or that there was no token yet. Either
            // way one sign-in with the kept password is tried; public calls have no session to
            // renew.
            if (result.status == 401 && !call.isPublic && !details.password.empty()) {
                json::Value answer;
                std::string code;
                if (json::Parse(result.body, answer) && answer.kind == json::KindObject)
                    code = answer.Get("error").Get("code").Text();
                // A password the server no longer takes won't get better by signing in again.
                platform::HttpResult signIn;
                // The sign-in writes to a result of its own, so when it fails the original 401 is
                // still what gets reported. When it works, token has been replaced by reference,
                // and the repeated call as well as later attempts use the new one.
                if (code != "wrong_password" && SignInWeb(details, json::Value(), copy, base, token, signIn, stop))
                    result = CallWeb(call, copy, base, token, stop);
            }
        }
        // Any status, a 500 included, means the server has answered, and the call isn't sent
        // again.
        if (result.status != 0)
            break;
    }
    WipeText(details.password);
    WipeText(token);

    // Also reached when Stop ended the loop before anything was sent; there is no error text then,
    // and the general one is used.
    if (result.status == 0)
        return FailedReply(result.error.empty() ? std::string(webapi::kWebNoReplyText) : result.error, true);
    // The address is set only once a server has answered; on every earlier return it stays empty.
    address = base;
    // A sign-in that brought no session isn't one: every later call would have to sign in again.
    if (validate && IsSuccess(result.status) && !signedIn)
        return FailedReply(std::string(webapi::kNoSessionText), false);
    return CheckReplyOf(request, webapi::ConvertReply(request.name, fields, result.status, result.body));
}

// Ends the session here first and on the server second. Once the token has been taken out, later
// requests find none, whether or not the server can be reached.
void Client::EndWebSession()
{
    ClientSettings copy;
    std::string token;
    {
        std::lock_guard guard(lock);
        copy = settings;
        // Swapping under the lock hands the token to this call alone: a second call at the same
        // moment finds an empty one and returns without sending.
        token.swap(sessionToken);
    }
    if (!copy.webPlatform || token.empty())
        return;
    const std::string base = BaseAddressOf(copy);
    // The outcome of the request is ignored, since the local token is already gone and a failed
    // sign-out leaves nothing here to undo.
    if (MaySendTo(base)) {
        platform::HttpTransfer transfer;
        transfer.method = "DELETE";
        transfer.url = base + "/sessions/current";
        transfer.headers.emplace_back("Authorization", "Bearer " + token);
        transfer.timeout_ms = kEndSessionTimeoutMs;
        transfer.proxy = copy.proxy;
        transfer.service = "school's server";
        (void)platform::HttpSend(transfer);
        WipeText(transfer.headers.back().second);
    }
    WipeText(token);
}

}
