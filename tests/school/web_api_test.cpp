// The web API: which call each named request becomes, the answers turned back into
// named-request replies, and the client's exchange with the stand-in school server's web API
// over HTTPS (signing in with the password, the session token, a new sign-in after a 401, the
// attempts and their pauses, refused commands, the end of a session).

#include "school/web_api.h"

#include "school/reply_fields.h"
#include "school/request_fields.h"
#include "school/school_client.h"
#include "school/web_reply.h"
#include "platform/http_client.h"
#include "support/school_server.h"
#include "support/wake_host.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace qm;
using namespace qm::legacy;
using qm::test::SchoolServer;
using qm::test::WakeHost;
using Clock = std::chrono::steady_clock;

namespace {

// Text that doesn't parse fails the test, but the helper carries on and returns the value as the
// parser left it. The ASSERT macros can't be used here, because they return without a value.
json::Value Json(const std::string& text)
{
    json::Value value;
    EXPECT_TRUE(json::Parse(text, value)) << text;
    return value;
}

// Comparing the dumped text checks the order of the members as well as their values, so the
// expected strings must list them in the order the code writes them.
std::string Dump(const json::Value& value)
{
    return json::Value::Dump(value);
}

// For requests that must map. If one is refused, the refusal's words go into the failure message
// and the call comes back as MapRequest left it. Tests that expect a refusal call MapRequest
// themselves.
webapi::ApiCall Mapped(const std::string& command, const std::string& fields)
{
    webapi::ApiCall call;
    std::string refusal;
    EXPECT_TRUE(webapi::MapRequest(command, Json(fields), call, refusal)) << command << ": " << refusal;
    return call;
}

// One row of the mapping: the named request and its fields, and the call it must become.
struct MapCase {
    const char* command;
    const char* fields;
    const char* method;
    const char* path;
    const char* body; // compact JSON, "" for none
    // True for the two calls made before there is a session, the sign-in and a school's list of
    // users.
    bool isPublic;
};

}

TEST(WebApiMapping, EachNamedRequestBecomesItsCall)
{
    // The school's name is put in lower case and then percent-encoded byte by byte: letters,
    // digits and "-", ".", "_", "~" stay, a blank becomes %20, and the accented letter becomes its
    // two UTF-8 bytes, %C3%A9. "validate" has no body here, because the password isn't among its
    // fields; SignInCall builds that one. Ids and counts arrive as text and leave as JSON numbers,
    // except for "aigenerate", whose fields pass through as they are. An update without attendance
    // figures carries no "attendance" object, so it can't overwrite the stored ones with zeros.
    const MapCase cases[] = {
        { "getdetails", "{}", "GET", "/school", "", false },
        { "getusers", "{}", "GET", "/users", "", false },
        { "getforms", "{}", "GET", "/classes", "", false },
        { "getprofiles", "{}", "GET", "/layouts", "", false },
        { "getstudents", "{}", "GET", "/pupils", "", false },
        { "getsubjects", "{}", "GET", "/subjects", "", false },
        { "getreports", "{}", "GET", "/report-sets", "", false },
        { "getimages", "{}", "GET", "/images", "", false },
        { "aicredits", "{}", "GET", "/ai/credits", "", false },
        { "signout", "{}", "DELETE", "/sessions/current", "", false },
        { "validate", R"({"username":"x"})", "POST", "/sessions", "", true },
        { "getusernames", R"({"school":"OakField","check":"c"})", "GET", "/schools/oakfield/users", "", true },
        { "getusernames", R"({"school":"Oak Field/2"})", "GET", "/schools/oak%20field%2F2/users", "", true },
        { "getusernames", R"({"school":"a-b.c_d~e9"})", "GET", "/schools/a-b.c_d~e9/users", "", true },
        { "getusernames", R"({"school":"\u00e9?"})", "GET", "/schools/%C3%A9%3F/users", "", true },
        { "downloadimage", R"({"image":"12"})", "GET", "/images/12", "", false },
        { "getdocuments", R"({"report":"3"})", "GET", "/report-sets/3/reports", "", false },
        { "getparagraphs", R"({"report":"3"})", "GET", "/report-sets/3/sections", "", false },
        { "downloaddocument", R"({"report":"1","student":"4","form":"2","profile":"1","year":"4","idonly":"1"})", "POST",
            "/report-sets/1/reports", R"({"pupil_id":4,"class_id":2,"layout_id":1,"year":4})", false },
        { "updatedocument", R"({"doc":"9","attended":"300","late":"2","unauthorised":"1","total":"310","profile":"3"})",
            "PATCH", "/reports/9", R"({"attendance":{"attended":300,"late":2,"unauthorised":1,"total":310},"layout_id":3})",
            false },
        { "updatedocument", R"({"doc":"9","profile":"3"})", "PATCH", "/reports/9", R"({"layout_id":3})", false },
        { "updateuser", R"({"favourites":"ZmF2","username":"jsmith"})", "PATCH", "/me", R"({"favourites":"fav"})", false },
        // "Oak\r\nphonics\r\rAcorn" in base64url: lines end at either break; empty ones go.
        { "updateuser", R"({"spelling":"T2FrDQpwaG9uaWNzDQ1BY29ybg"})", "PATCH", "/me",
            R"({"spelling":["Oak","phonics","Acorn"]})", false },
        { "deletestudent", R"({"old":"4"})", "DELETE", "/pupils/4", "", false },
        { "updatetokens", R"({"increment":"250"})", "POST", "/ai/usage", R"({"tokens":250})", false },
        // The named requests' credential fields never go to the AI service.
        { "aigenerate", R"({"username":"jsmith","prompt":"Hi","Password":"p","check":"c","max":"5"})", "POST",
            "/ai/generate", R"({"prompt":"Hi","max":"5"})", false },
    };
    for (const MapCase& c : cases) {
        // The trace names the row, since the checks below look the same for each of them.
        SCOPED_TRACE(std::string(c.command) + " " + c.fields);
        webapi::ApiCall call = Mapped(c.command, c.fields);
        EXPECT_EQ(call.method, c.method);
        EXPECT_EQ(call.path, c.path);
        EXPECT_EQ(call.body, c.body);
        EXPECT_EQ(call.isPublic, c.isPublic);
    }
}

TEST(WebApiMapping, ASectionsSaveCarriesItsFieldsAndTheVersionItWasReadAt)
{
    struct SaveCase {
        const char* fields;
        const char* body;
    };
    // Encoded fields are decoded on the way: "QW15" is "Amy", "RVhT" is "EXS" and "MixC" is "2,B".
    // State 1 becomes "empty", 2 "started", and 3 and 4 both "finished"; assessment 1 is "below"
    // and 3 "above". An old checksum of "0" or "" means there is no earlier version, so the base
    // version is null. Missing ids and counts become 0, while the scaler stays text, "10" or "0".
    const SaveCase cases[] = {
        // A section saved before: its version goes as the base version.
        { R"({"report":"1","document":"2","student":"3","subject":"4","paragraph":"7","body":"QW15","state":"2",)"
          R"("assessment":"1","assesstext":"RVhT","grade":"MixC","scaler":"10","words":"1","oldcheck":"r7","newcheck":"9"})",
            R"({"report_set_id":1,"report_id":2,"pupil_id":3,"subject_id":4,"text":"Amy","state":"started",)"
            R"("assessment":"below","assessment_text":"EXS","grade":"2,B","scaler":"10","words":1,"base_version":"r7"})" },
        // A first save: no version; finished from 3 up; no assessment word for 0.
        { R"({"report":"1","document":"2","student":"3","subject":"4","paragraph":"0","state":"4","assessment":"0","oldcheck":"0"})",
            R"({"report_set_id":1,"report_id":2,"pupil_id":3,"subject_id":4,"text":"","state":"finished",)"
            R"("assessment":null,"assessment_text":"","grade":"","scaler":"0","words":0,"base_version":null})" },
        { R"({"paragraph":"7","state":"1","assessment":"3","oldcheck":""})",
            R"({"report_set_id":0,"report_id":0,"pupil_id":0,"subject_id":0,"text":"","state":"empty",)"
            R"("assessment":"above","assessment_text":"","grade":"","scaler":"0","words":0,"base_version":null})" },
        { R"({"paragraph":"7","oldcheck":"0","state":"3"})",
            R"({"report_set_id":0,"report_id":0,"pupil_id":0,"subject_id":0,"text":"","state":"finished",)"
            R"("assessment":null,"assessment_text":"","grade":"","scaler":"0","words":0,"base_version":null})" },
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.fields);
        webapi::ApiCall call = Mapped("saveparagraph", c.fields);
        // First saves and later ones make the same call. The paragraph's number isn't sent: the
        // report, pupil and subject say which section is meant, and the base version says what it
        // was read as.
        EXPECT_EQ(call.method, "PUT");
        EXPECT_EQ(call.path, "/sections");
        EXPECT_EQ(call.body, c.body);
    }
}

TEST(WebApiMapping, APupilsUpload)
{
    struct PupilCase {
        const char* fields;
        const char* method;
        const char* path;
        const char* body;
    };
    // An "old" of 0, or none, creates a pupil with POST; any other number goes into the path of a
    // PATCH. Gender 0 is male and 2 non-binary, while 7 and a missing value both give female. Of
    // the birth date only the day is kept, and "NuLL" in any mix of case, an empty text or no
    // field at all gives null. The names cross over: "proper" becomes the forename and "forename"
    // the known_as. They are decoded, as the email is ("cEB4" is "p@x"), but the upn isn't.
    const PupilCase cases[] = {
        { R"({"old":"0","form":"1","profile":"2","year":"3","image":"4","gender":"0","upn":"A1","proper":"QW1lbGlh",)"
          R"("forename":"QW15","surname":"QXJjaGVy","dob":"2017-01-11 00:00:00","email":"cEB4","copies":"2"})",
            "POST", "/pupils",
            R"({"class_id":1,"layout_id":2,"year":3,"photo_image_id":4,"gender":"male","upn":"A1","forename":"Amelia",)"
            R"("known_as":"Amy","surname":"Archer","dob":"2017-01-11","email":"p@x","copies":2})" },
        { R"({"old":"9","gender":"7","dob":"NuLL"})", "PATCH", "/pupils/9",
            R"({"class_id":0,"layout_id":0,"year":0,"photo_image_id":0,"gender":"female","upn":"","forename":"",)"
            R"("known_as":"","surname":"","dob":null,"email":"","copies":0})" },
        { R"({"old":"9","gender":"2","dob":""})", "PATCH", "/pupils/9",
            R"({"class_id":0,"layout_id":0,"year":0,"photo_image_id":0,"gender":"non-binary","upn":"","forename":"",)"
            R"("known_as":"","surname":"","dob":null,"email":"","copies":0})" },
        { R"({})", "POST", "/pupils",
            R"({"class_id":0,"layout_id":0,"year":0,"photo_image_id":0,"gender":"female","upn":"","forename":"",)"
            R"("known_as":"","surname":"","dob":null,"email":"","copies":0})" },
    };
    for (const PupilCase& c : cases) {
        SCOPED_TRACE(c.fields);
        webapi::ApiCall call = Mapped("uploadstudent", c.fields);
        // The whole record goes into the body each time, even for a PATCH: fields the request left
        // out are sent as 0, "" or null.
        EXPECT_EQ(call.method, c.method);
        EXPECT_EQ(call.path, c.path);
        EXPECT_EQ(call.body, c.body);
    }
}

TEST(WebApiMapping, AdministrationIsLeftToTheWebApp)
{
    // A command the mapping doesn't know, such as "somethingnew", is refused in the same way as
    // the known administration commands.
    for (const char* command : { "updatedetails", "uploadimage", "uploadform", "uploadreport", "uploadsubject", "createuser",
             "markinactive", "allowbackup", "somethingnew" }) {
        SCOPED_TRACE(command);
        webapi::ApiCall call;
        std::string refusal;
        EXPECT_FALSE(webapi::MapRequest(command, Json("{}"), call, refusal));
        EXPECT_EQ(refusal, webapi::kWebAppOnlyText);
    }
    webapi::ApiCall call;
    std::string refusal;
    // Whether "updateuser" is refused depends on its fields. Favourites or spelling words map to
    // PATCH /me, but a request with "new" and a full name is administration.
    EXPECT_FALSE(webapi::MapRequest("updateuser", Json(R"({"new":"tnew","fullname":"VA"})"), call, refusal));
    EXPECT_EQ(refusal, webapi::kWebAppOnlyText);
}

TEST(WebApiMapping, TheSignInCall)
{
    // School and user name are put in lower case, but the password goes exactly as typed, since
    // its capitals count. An empty "program" is replaced by "Quillmark".
    webapi::ApiCall call = webapi::SignInCall("OakField", "JSmith", "Blue-Sky-22",
        Json(R"({"version":"SLW-1.0","sysos":"Linux","sysname":"pc","sysuser":"jane","sysdesk":"1920x1080","program":""})"));
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.path, "/sessions");
    EXPECT_TRUE(call.isPublic);
    EXPECT_EQ(call.body,
        R"({"school":"oakfield","username":"jsmith","password":"Blue-Sky-22","client":{"program":"Quillmark",)"
        R"("version":"SLW-1.0","os":"Linux","computer":"pc","os_user":"jane","display":"1920x1080"}})");
    // A repeated sign-in for another request has none of the computer's fields.
    call = webapi::SignInCall("oakfield", "jsmith", "p\"w", Json(R"({"program":"Other"})"));
    // The quote in the password is escaped, so it can't end the JSON string early. A program that
    // is named is kept, and the missing computer fields are sent as empty texts, not left out.
    EXPECT_EQ(call.body,
        R"({"school":"oakfield","username":"jsmith","password":"p\"w","client":{"program":"Other","version":"",)"
        R"("os":"","computer":"","os_user":"","display":""}})");
}

TEST(WebApiReplies, FailuresAreWordedForTheTeacher)
{
    struct ErrorCase {
        int status;
        const char* body;
        const char* text;
    };
    // The server's own message is used only when it is a text that isn't empty. An empty one, the
    // number 7, an array or a page that isn't JSON falls back to words chosen by the status. A
    // status without words of its own, such as 418 or 302, is shown as its number.
    const ErrorCase cases[] = {
        { 401, "", "Your session has ended. Please sign in again." },
        { 401, R"({"error":{"code":"wrong_password","message":"Wrong password."}})", "Wrong password." },
        { 401, R"({"error":{"message":""}})", "Your session has ended. Please sign in again." },
        { 403, "{}", "The school's server refused that." },
        { 404, "<html>", "The school's server doesn't have that." },
        { 409, "[]", "Someone else changed that meanwhile." },
        { 429, R"({"error":{"message":7}})", "The school's server is busy. Please try again in a minute." },
        { 418, "", "The school's server answered 418." },
        { 302, "", "The school's server answered 302." },
        { 500, "", "The school's server had a problem. Please try again in a moment." },
        { 503, R"({"error":{"message":"Down for upgrades."}})", "Down for upgrades." },
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        EXPECT_EQ(webapi::ErrorText(c.status, c.body), c.text);
        // Every failure is a refusal of the named request, with the same words.
        Reply reply = CheckReply(webapi::ConvertReply("getdetails", Json("{}"), c.status, c.body));
        // CheckReply takes the failure's words from the reply's "status" member, where a good
        // reply has "ok".
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, c.text);
    }
}

TEST(WebApiReplies, AnswersBecomeTheNamedRequestsReplies)
{
    // The request's fields are part of each case because some replies need them: an answer that
    // doesn't name its report gets the report's id from the request.
    struct ReplyCase {
        const char* command;
        const char* fields;
        int status;
        const char* body;
        const char* reply;
    };
    // An unknown school's 404 becomes an empty list, while a 500 on the same request stays a
    // failure. Saves and updates succeed even with an empty or unreadable body, a new pupil then
    // having the id "0"; requests that fetch data fail when the answer isn't an object. The
    // converter's "ok" replaces a "status" that the answer brings itself. "SmFuZQ" is "Jane" in
    // base64url without padding, and the image's "v:2" is made from its version 2.
    const ReplyCase cases[] = {
        { "getusernames", "{}", 200, R"({"users":[{"id":2,"username":"jsmith","full_name":"Jane"}]})",
            R"({"status":"ok","results":[{"id":"2","login":"jsmith","fullname":"SmFuZQ"}]})" },
        { "getusernames", "{}", 200, R"({"people":[]})", R"({"status":"ok","results":[]})" },
        { "getusernames", "{}", 404, R"({"error":{"code":"no_school"}})", R"({"status":"ok","results":[]})" },
        { "getusernames", "{}", 500, "", R"({"status":"The school's server had a problem. Please try again in a moment."})" },
        { "validate", "{}", 201, R"({"token":"t","user_id":"2"})", R"({"status":"ok","id":"2"})" },
        { "updatedocument", "{}", 204, "", R"({"status":"ok"})" },
        { "updateuser", "{}", 200, "not json", R"({"status":"ok"})" },
        { "deletestudent", "{}", 204, "", R"({"status":"ok"})" },
        { "signout", "{}", 204, "", R"({"status":"ok"})" },
        { "updatetokens", "{}", 200, "{}", R"({"status":"ok"})" },
        { "uploadstudent", "{}", 201, R"({"pupil":{"id":12}})", R"({"status":"ok","id":"12"})" },
        { "uploadstudent", "{}", 201, "", R"({"status":"ok","id":"0"})" },
        { "getdetails", "{}", 200, "[1]", R"({"status":"The school's server's reply couldn't be read."})" },
        { "getforms", "{}", 200, "", R"({"status":"The school's server's reply couldn't be read."})" },
        { "aicredits", "{}", 200, R"({"credits":5,"status":"fine"})", R"({"status":"ok","credits":5})" },
        { "aigenerate", "{}", 200, R"({"text":"Hi"})", R"({"status":"ok","text":"Hi"})" },
        { "downloadimage", "{}", 200, R"({"id":3,"data":"AAEC","offset_x":1,"version":2})",
            R"({"status":"ok","id":"3","graphic":"AAEC","offsetx":"1","offsety":"0","resizex":"0","resizey":"0","crc":"v:2"})" },
        { "downloaddocument", R"({"report":"4"})", 201, R"({"report":{"id":8,"pupil_id":2}})",
            R"({"status":"ok","paragraphs":[],"document":{"id":"8","student_id":"2","form_id":"0","report_id":"4",)"
            R"("profile_id":"0","year":"0","state_id":"0","attended":"0","late":"0","unauthorised":"0","total":"0"}})" },
        { "saveparagraph", "{}", 200, R"({"section":{"id":5,"version":"r9"}})",
            R"({"status":"ok","id":"5","body":"","checksum":"r9"})" },
        { "getdocuments", R"({"report":"6"})", 200, R"({"reports":[]})", R"({"status":"ok","documents":[]})" },
        { "getparagraphs", R"({"report":"6"})", 200, R"({"sections":[{"id":1}]})",
            R"({"status":"ok","paragraphs":[{"id":"1","report_id":"6","student_id":"0","subject_id":"0","document_id":"0",)"
            R"("state_id":"1","assessment_id":"0","words":"0","user_id":"0","body":"","grade":"","assesstext":"",)"
            R"("checksum":"","scaler":"0","updated_on":""}]})" },
        // A 409 without the code of a changed section is an ordinary failure.
        { "saveparagraph", "{}", 409, R"({"error":{"code":"locked"}})", R"({"status":"Someone else changed that meanwhile."})" },
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.status) + " " + c.body);
        // The comparison is made on the reply's text, so ids must come out as quoted texts and
        // missing ones as "0", not as JSON numbers.
        EXPECT_EQ(webapi::ConvertReply(c.command, Json(c.fields), c.status, c.body), c.reply);
    }
}

TEST(WebApiReplies, TheErrorBannersWordsInsideTheDataAreJustData)
{
    // A class named after the web server's error banner: the reply is still the school's data.
    Reply reply = CheckReply(webapi::ConvertReply("getforms", Json("{}"), 200,
        R"({"classes":[{"id":1,"name":"Phusion Passenger (R) club"}]})"));
    ASSERT_TRUE(reply.ok) << reply.error;
    // A class's name stands in the reply as plain text, not encoded as a user's full name is, so
    // the banner's words really do reach CheckReply.
    EXPECT_EQ(reply.data.Get("forms").items.at(0).Get("name").Text(), "Phusion Passenger (R) club");
}

TEST(WebApiReplies, AChangedSectionIsTheNamedRequestsConflictWithAllTheirFields)
{
    // Two things together make the conflict: status 409 and the code "changed". The section under
    // "current" is the other teacher's version.
    const std::string text = webapi::ConvertReply("saveparagraph", Json("{}"), 409,
        R"({"error":{"code":"changed"},"current":{"id":4,"text":"Theirs.","version":"r12","user_id":3,)"
        R"("state":"finished","assessment":"above","assessment_text":"GDS","grade":"3,A","scaler":"10"}})");
    Reply reply = CheckReply(text);
    // The conflict counts as a good reply, since the caller needs its data. What sets it apart
    // from a finished save is the body, which is empty after a save and holds the other teacher's
    // text here.
    ASSERT_TRUE(reply.ok) << text;
    EXPECT_EQ(reply.data.Get("id").Text(), "4");
    EXPECT_EQ(FieldText(reply.data.Get("body").Text()), "Theirs.");
    EXPECT_EQ(reply.data.Get("checksum").Text(), "r12");
    EXPECT_EQ(reply.data.Get("olduser").Text(), "3");
    // The words turn back into numbers, undoing what a save does. "finished" always comes back as
    // 3, so a section saved with state 4 reads as 3 afterwards.
    EXPECT_EQ(reply.data.Get("state").Text(), "3");
    EXPECT_EQ(reply.data.Get("assessment").Text(), "3");
    EXPECT_EQ(FieldText(reply.data.Get("assesstext").Text()), "GDS");
    EXPECT_EQ(FieldText(reply.data.Get("grade").Text()), "3,A");
    EXPECT_EQ(reply.data.Get("scaler").Text(), "10");
}

namespace {

// Each test gets its own server, host and client, since the framework builds a new fixture for
// every one. The client's worker makes the calls, the host counts its wakes, and the test then
// calls Deliver so that the callback runs. The server's log shows what was really sent.
class WebApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.Start(true, error)) << error;
        // The client has to know the server's certificate file before its first HTTPS call. The
        // setting belongs to the platform layer and not to this client, so TearDown must take it
        // back or it would last into later tests.
        platform::SetHttpExtraCaFile(server.CaFile());
    }

    void TearDown() override
    {
        // The worker stops first, so no call is under way when the certificate setting is
        // withdrawn. A test may have stopped the client already, so Stop must bear a second call.
        client.Stop();
        platform::SetHttpExtraCaFile({});
    }

    ClientSettings Web() const
    {
        ClientSettings settings;
        settings.webPlatform = true;
        settings.apiBase = "https://api.slatewise.example/v1"; // never used: the override wins
        settings.overrideAddress = server.WebBaseAddress();
        // Short, so that repeated attempts don't slow the tests. The test that measures the pauses
        // sets a longer one.
        settings.retryPauseMs = 1;
        settings.timeoutMs = qm::test::kWaitLimitMs;
        return settings;
    }

    // The settings are in place before the worker starts. No credentials are given here: a test
    // that needs them calls Credentials itself, and some check what happens without any. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void Start(const ClientSettings& settings)
    {
        client.Configure(settings);
        ASSERT_TRUE(client.StartWorker(&host));
    }

    void Start() { Start(Web()); }

    // The names are in mixed case on purpose: the server must still receive "oakfield" and
    // "jsmith".
    void Credentials(const std::string& password = qm::test::kStandInTeacher.password)
    {
        client.SetWebCredentials("OAKFIELD", "JSmith", password);
    }

    // These are the fields of an ordinary named request, with the school, login and password among
    // them. Sending them lets the tests check that the web calls leave them out.
    static std::string TeacherFields()
    {
        legacy::Credentials teacher { qm::test::kStandInSchool, qm::test::kStandInTeacher.login,
            qm::test::kStandInTeacher.password };
        return MakeRequest(teacher).Body();
    }

    // Sends one request and waits for its reply.
    Reply RunOne(const std::string& name, const std::string& fields, bool fewerAttempts = false)
    {
        Reply result;
        bool delivered = false;
        // The count is read before sending, because the worker may answer before the wait begins.
        // Waiting for one wake more than before works either way, while a count read after Send
        // could already include the reply's wake.
        const int before = host.Wakes();
        // The callback writes to local variables of this method, so it has to run before the
        // method returns; Deliver below is where it is expected to.
        client.Send(name, fields, fewerAttempts, [&](const Reply& reply) {
            result = reply;
            delivered = true;
        });
        EXPECT_TRUE(host.WaitForWakes(before + 1));
        client.Deliver();
        EXPECT_TRUE(delivered);
        return result;
    }

    // The fields describe the user and the computer but hold no password. The client takes that
    // from SetWebCredentials, so a test must have called Credentials first.
    Reply SignIn()
    {
        return RunOne("validate", R"({"username":"jsmith","version":"SLW-1.0","sysos":"Linux","sysname":"pc"})");
    }

    // The log entries from `from` on, as "name answer" lines.
    std::vector<std::string> Calls(size_t from = 0) const
    {
        // A normal call reads "getusers ok", a refusal "getdetails status 401 session_ended", and
        // one answered by a test's rule "getdetails scripted". Comparing whole lists checks the
        // number and the order of the calls too.
        std::vector<std::string> calls;
        json::Value log = server.Log();
        for (size_t i = from; i < log.items.size(); ++i)
            calls.push_back(log.items[i].Get("name").Text() + " " + log.items[i].Get("answer").Text());
        return calls;
    }

    // A count taken before a step serves as the `from` of Calls, so that only the step's own calls
    // are compared.
    size_t Logged() const { return server.Log().items.size(); }

    // Members are destroyed in reverse order: the client goes first, then the host it wakes, then
    // the server it talks to. Keep the client last.
    SchoolServer server;
    WakeHost host;
    Client client;
};

using CallList = std::vector<std::string>;

}

TEST_F(WebApiTest, SigningInSendsThePasswordOverHttpsAndTheSessionCarriesTheRest)
{
    Start();
    Credentials();
    Reply reply = SignIn();
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(Dump(reply.data), R"({"status":"ok","id":"2"})");
    // The address noted is the one that answered; it stays empty when none does.
    EXPECT_EQ(client.LastAddress(), server.WebBaseAddress());

    reply = RunOne("getdetails", TeacherFields());
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(FieldText(reply.data.Get("name").Text()), "Oakfield Primary School");

    json::Value log = server.Log();
    ASSERT_EQ(log.items.size(), 2u);
    const json::Value& signIn = log.items[0];
    EXPECT_EQ(signIn.Get("method").Text(), "POST");
    EXPECT_EQ(signIn.Get("path").Text(), "/v1/sessions");
    EXPECT_EQ(signIn.Get("scheme").Text(), "https");
    // No token exists yet at the sign-in, so none is sent. The next call carries the one it
    // brought.
    EXPECT_EQ(signIn.Get("bearer").Text(), "false");
    EXPECT_EQ(signIn.Get("accept").Text(), "application/json");
    EXPECT_EQ(signIn.Get("content_type").Text(), "application/json; charset=UTF-8");
    // The log puts "(given)" where the password was. The school and user name arrive in lower
    // case, although Credentials set them in capitals and mixed case.
    EXPECT_EQ(Dump(signIn.Get("fields")),
        R"x({"school":"oakfield","username":"jsmith","password":"(given)","client":{"program":"Quillmark",)x"
        R"("version":"SLW-1.0","os":"Linux","computer":"pc","os_user":"","display":""}})");
    // The server checked the password as typed (not its hash).
    EXPECT_EQ(signIn.Get("answer").Text(), "ok");

    const json::Value& details = log.items[1];
    EXPECT_EQ(details.Get("path").Text(), "/v1/school");
    EXPECT_EQ(details.Get("method").Text(), "GET");
    EXPECT_EQ(details.Get("bearer").Text(), "true");
    // A GET has no body, so it names no content type either.
    EXPECT_EQ(details.Get("content_type").Text(), "");
    EXPECT_EQ(details.Get("answer").Text(), "ok");
    // The named request's credential fields stayed at home.
    EXPECT_EQ(details.Get("fields").kind, json::KindNull);
}

TEST_F(WebApiTest, AWrongPasswordIsRefusedWithTheServersWords)
{
    Start();
    Credentials("not-it");
    Reply reply = SignIn();
    EXPECT_FALSE(reply.ok);
    // A refusal is still an answer, so it isn't reported as a server that couldn't be reached.
    EXPECT_FALSE(reply.noAnswer);
    EXPECT_EQ(reply.error, "The user name or password isn't right.");
    // One entry only: a 401 to the sign-in itself doesn't lead to another sign-in.
    EXPECT_EQ(Calls(), (CallList { "validate status 401 wrong_password" }));
}

TEST_F(WebApiTest, ASignInThatBringsNoTokenIsNoSignIn)
{
    Start();
    Credentials();
    // The status is 200 each time, but the token is absent, empty, in an empty body, or inside an
    // array where an object is expected. None of them counts as a sign-in.
    for (const char* answer : { R"({"user_id":2})", R"({"user_id":2,"token":""})", "", R"([{"token":"t"}])" }) {
        SCOPED_TRACE(answer);
        // The answer is quoted once more, because the rule holds the body as a JSON string. That
        // way it can also be empty or something other than an object.
        ASSERT_TRUE(server.Script(R"([{"request":"validate","status":200,"body":)" + json::Quote(answer) + "}]"));
        Reply reply = SignIn();
        EXPECT_FALSE(reply.ok);
        EXPECT_FALSE(reply.noAnswer);
        EXPECT_EQ(reply.error, webapi::kNoSessionText);
    }
    // Without a session, the next request signs in on its own once it meets the 401.
    const size_t before = Logged();
    // The request succeeds only because the password is still known: none of the failed sign-ins
    // left a token behind.
    EXPECT_TRUE(RunOne("getsubjects", TeacherFields()).ok);
    EXPECT_EQ(Calls(before), (CallList { "getsubjects status 401 session_ended", "validate ok", "getsubjects ok" }));
}

TEST_F(WebApiTest, A401SignsInAgainOnceAndRepeatsTheCallOnce)
{
    struct Case {
        const char* what;
        const char* rule; // "" for sessions that expired on the server
        CallList calls;
    };
    // What the 401's body says makes no difference in these cases, even when it is empty: the call
    // leads to one sign-in and one repeat.
    const Case cases[] = {
        { "expired", "", { "getdetails status 401 session_ended", "validate ok", "getdetails ok" } },
        { "another code", R"([{"request":"getdetails","status":401,"code":"token_expired"}])",
            { "getdetails scripted", "validate ok", "getdetails ok" } },
        { "no error object", R"([{"request":"getdetails","status":401,"body":""}])",
            { "getdetails scripted", "validate ok", "getdetails ok" } },
    };
    Start();
    Credentials();
    ASSERT_TRUE(SignIn().ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A rule without "times" answers one call only, so the repeat after the sign-in reaches
        // the server's normal answer.
        if (*c.rule)
            ASSERT_TRUE(server.Script(c.rule));
        else
            ASSERT_TRUE(server.ExpireSessions());
        const size_t before = Logged();
        Reply reply = RunOne("getdetails", TeacherFields());
        EXPECT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(Calls(before), c.calls);
        // The new session serves the next call without another sign-in.
        EXPECT_TRUE(RunOne("getusers", TeacherFields()).ok);
        // The case's own calls and one more: "getusers" went straight through with the new token.
        EXPECT_EQ(Logged(), before + c.calls.size() + 1);
    }

    // A second 401 after the new sign-in is the answer: one sign-in and one repeat, no more.
    ASSERT_TRUE(server.Script(R"([{"request":"getdetails","status":401,"code":"token_expired","times":2}])"));
    // With "times" at 2 the rule also answers the repeat. This proves the limit: without it, a
    // server that kept answering 401 would have the client signing in again and again.
    const size_t before = Logged();
    Reply reply = RunOne("getdetails", TeacherFields());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "Your session has ended. Please sign in again.");
    EXPECT_EQ(Calls(before), (CallList { "getdetails scripted", "validate ok", "getdetails scripted" }));
}

TEST_F(WebApiTest, A401WithoutANewSignIn)
{
    // The server no longer takes the password: signing in again wouldn't help.
    Start();
    Credentials();
    ASSERT_TRUE(SignIn().ok);
    // The code "wrong_password" is what holds back the new sign-in; with other codes the client
    // would try one. The server's message reaches the teacher unchanged.
    ASSERT_TRUE(server.Script(
        R"([{"request":"getdetails","status":401,"code":"wrong_password","message":"Your password was changed."}])"));
    size_t before = Logged();
    Reply reply = RunOne("getdetails", TeacherFields());
    EXPECT_FALSE(reply.ok);
    EXPECT_FALSE(reply.noAnswer);
    EXPECT_EQ(reply.error, "Your password was changed.");
    EXPECT_EQ(Calls(before), (CallList { "getdetails scripted" }));

    // No password known: the 401 is the answer.
    client.SetWebCredentials("oakfield", "jsmith", "");
    // Nothing expired the session on the server here, so its "session_ended" shows that the client
    // isn't using the earlier token any more.
    before = Logged();
    reply = RunOne("getdetails", TeacherFields());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "Your session has ended. Please sign in again.");
    EXPECT_EQ(Calls(before), (CallList { "getdetails status 401 session_ended" }));
}

TEST_F(WebApiTest, TheUserListIsPublicAndAnUnknownSchoolHasNoUsers)
{
    Start();
    // No credentials are set in this test, so the list must come without a sign-in.
    Reply reply = RunOne("getusernames", MakeSchoolRequest("OakField").Body());
    ASSERT_TRUE(reply.ok) << reply.error;
    std::vector<UserName> users = ReadUserNames(reply.data);
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[1], (UserName { 2, "jsmith", "Jane Smith" }));

    reply = RunOne("getusernames", MakeSchoolRequest("Oak Field/2").Body());
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(Dump(reply.data), R"({"status":"ok","results":[]})");

    json::Value log = server.Log();
    ASSERT_EQ(log.items.size(), 2u);
    EXPECT_EQ(log.items[0].Get("path").Text(), "/v1/schools/oakfield/users");
    EXPECT_EQ(log.items[1].Get("path").Text(), "/v1/schools/oak%20field%2F2/users");
    // The server did answer 404. The empty list above is made by the client, not by the server.
    EXPECT_EQ(log.items[1].Get("answer").Text(), "status 404 no_school");
    for (const json::Value& entry : log.items)
        EXPECT_EQ(entry.Get("bearer").Text(), "false");
}

TEST_F(WebApiTest, RefusedCommandsSendNothing)
{
    Start();
    Credentials();
    // The first element is written as a std::pair so that the list's type can be worked out; the
    // braces after it then follow that type.
    for (auto [command, fields] : { std::pair { "updateuser", R"({"new":"tnew"})" }, { "uploadimage", "{}" },
             { "updatedetails", "{}" }, { "uploadform", "{}" } }) {
        SCOPED_TRACE(command);
        // A refusal made in the client arrives in the same way as a server's answer, with a wake
        // and a delivery, so callers need no second path for it.
        Reply reply = RunOne(command, fields, true);
        EXPECT_FALSE(reply.ok);
        EXPECT_FALSE(reply.noAnswer);
        EXPECT_EQ(reply.error, webapi::kWebAppOnlyText);
    }
    // Not even a sign-in was sent, although the credentials were known.
    EXPECT_EQ(Logged(), 0u);
}

TEST_F(WebApiTest, ThePasswordNeverGoesOverPlainHttpToAnotherComputer)
{
    ClientSettings settings = Web();
    // An http address on another host. The check comes before anything is sent, so the reply is a
    // refusal and not a missing answer, and it holds for ordinary requests as well as for the
    // sign-in.
    settings.overrideAddress = "http://school.example/v1";
    Start(settings);
    Credentials();
    Reply reply = SignIn();
    EXPECT_FALSE(reply.ok);
    EXPECT_FALSE(reply.noAnswer);
    EXPECT_EQ(reply.error, webapi::kWebNeedsHttpsText);
    EXPECT_EQ(RunOne("getdetails", TeacherFields()).error, webapi::kWebNeedsHttpsText);

    // To this computer plain HTTP is allowed (a test's server).
    settings.overrideAddress = server.WebBaseAddress("127.0.0.1", false);
    // New settings take effect on a client whose worker is already running; the next request uses
    // them.
    client.Configure(settings);
    EXPECT_TRUE(SignIn().ok);
    ASSERT_EQ(Logged(), 1u);
    EXPECT_EQ(server.Log().items[0].Get("scheme").Text(), "http");
}

TEST_F(WebApiTest, OnlyNoAnswerIsTriedAgainWithGrowingPauses)
{
    struct Case {
        const char* rule;
        bool fewerAttempts;
        size_t attempts;
        const char* error;
        bool noAnswer;
    };
    // Any status, and even an HTML page, is an answer and is asked for once. Only a dropped
    // connection is tried again, up to 3 attempts in all, or 2 when fewer are asked for. A null
    // error means that the words aren't fixed, only that there must be some.
    const Case cases[] = {
        { R"({"status":500})", false, 1, "The school's server had a problem. Please try again in a moment.", false },
        { R"({"status":503,"code":"down","message":"Down for upgrades."})", false, 1, "Down for upgrades.", false },
        { R"({"status":429})", false, 1, "The school's server is busy. Please try again in a minute.", false },
        { R"({"status":429,"code":"busy","message":"Slow down."})", false, 1, "Slow down.", false },
        { R"({"html":true})", false, 1, "The school's server had a problem. Please try again in a moment.", false },
        { R"({"drop":true})", false, 3, nullptr, true },
        { R"({"drop":true})", true, 2, nullptr, true },
    };
    ClientSettings settings = Web();
    // Long enough to be measured in the server's log, unlike the 1 ms of the other tests.
    settings.retryPauseMs = 40;
    Start(settings);
    Credentials();
    ASSERT_TRUE(SignIn().ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + (c.fewerAttempts ? " fewer" : ""));
        // Adding 1 to the pointer skips the rule's opening brace, so its members join the object
        // begun here: {"status":500} becomes {"request":"getsubjects","times":0,"status":500}.
        // With "times" at 0 the rule has no limit and meets every attempt.
        ASSERT_TRUE(server.Script(std::string(R"([{"request":"getsubjects","times":0,)") + (c.rule + 1) + "]"));
        const size_t before = Logged();
        Reply reply = RunOne("getsubjects", TeacherFields(), c.fewerAttempts);
        // The rule would last into the next case, so it is cleared before the checks, any of which
        // may leave the test.
        ASSERT_TRUE(server.ClearRules());
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.noAnswer, c.noAnswer);
        if (c.error)
            EXPECT_EQ(reply.error, c.error);
        else
            EXPECT_FALSE(reply.error.empty());
        json::Value log = server.Log();
        // Dropped calls are logged too, so the entries count the attempts.
        ASSERT_EQ(log.items.size(), before + c.attempts);
        // The pauses: attempt number times the pause, so 40 ms, then 80 ms, at the least.
        for (size_t i = 1; i < c.attempts; ++i) {
            // The log's times are in seconds, hence 0.040 for 40 ms. Only the least gap is
            // checked, since a busy computer can lengthen it.
            const double gap = log.items[before + i].NumberOr("at", 0) - log.items[before + i - 1].NumberOr("at", 0);
            EXPECT_GE(gap, 0.040 * double(i)) << "before attempt " << i;
        }
    }
}

TEST_F(WebApiTest, NoAnswerAtAllSaysSo)
{
    ClientSettings settings = Web();
    // A port where nothing listens.
    settings.overrideAddress = "https://127.0.0.1:1/v1";
    Start(settings);
    Credentials();
    Reply reply = SignIn();
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.noAnswer);
    EXPECT_FALSE(reply.error.empty());
    // Nothing answered, so no address was noted.
    EXPECT_TRUE(client.LastAddress().empty());
}

TEST_F(WebApiTest, AnotherTeachersSaveComesBackAsAConflict)
{
    Start();
    Credentials();
    ASSERT_TRUE(SignIn().ok);
    // Another teacher, user 3, saves the section on the server, which moves its version on from
    // "r1". The save below still names "r1" as the version it was read at, and so meets the
    // conflict.
    ASSERT_TRUE(server.Edit(R"({"student":1,"subject":1,"body":"Theirs.","user":3,"state":3,"grade":"3,A"})"));
    const std::string mine = Base64Url("Mine.");
    Reply reply = RunOne("saveparagraph",
        R"({"report":"1","document":"1","student":"1","subject":"1","paragraph":"1","oldcheck":"r1","state":"2","body":")" + mine
            + R"(","newcheck":")" + TextChecksum("Mine.") + R"("})",
        true);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(FieldText(reply.data.Get("body").Text()), "Theirs.");
    EXPECT_EQ(reply.data.Get("olduser").Text(), "3");
    EXPECT_EQ(reply.data.Get("state").Text(), "3");
    EXPECT_EQ(FieldText(reply.data.Get("grade").Text()), "3,A");
    // The conflict's checksum is the version to build on. A second save that named "r1" again
    // would meet the same conflict.
    const std::string version = reply.data.Get("checksum").Text();
    EXPECT_NE(version, "r1");

    // Saved again with their version, it goes through.
    reply = RunOne("saveparagraph",
        R"({"report":"1","document":"1","student":"1","subject":"1","paragraph":"1","oldcheck":")" + version
            + R"(","state":"2","body":")" + mine + R"("})",
        true);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.data.Get("id").Text(), "1");
    // An empty body is the sign that the text was taken and that nobody else's came back.
    EXPECT_EQ(reply.data.Get("body").Text(), "");
    // The server holds the decoded text, so the encoding of the named request ends in the client.
    EXPECT_EQ(server.Tables().Get("texts").Get("1").Text(), "Mine.");
}

TEST_F(WebApiTest, TheAiServiceGetsNoCredentials)
{
    Start();
    Credentials();
    ASSERT_TRUE(SignIn().ok);
    // The school, login and password go into the fields on purpose, to prove that they are taken
    // out before the call.
    Request fields = MakeRequest(legacy::Credentials { "oakfield", "jsmith", "Blue-Sky-22" });
    fields.Add("prompt", "Write kindly.");
    Reply reply = RunOne("aigenerate", fields.Body(), true);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_FALSE(reply.data.Get("text").Text().empty());
    // The last entry is the AI call itself, because it was answered at the first attempt and no
    // sign-in followed.
    json::Value sent = server.Log().items.back().Get("fields");
    EXPECT_EQ(Dump(sent), R"({"prompt":"Write kindly."})");
}

TEST_F(WebApiTest, EndingTheSessionTellsTheServerAndForgetsTheToken)
{
    Start();
    Credentials();
    ASSERT_TRUE(SignIn().ok);
    // The call is complete when EndWebSession returns: the log is read straight afterwards, with
    // no wake to wait for.
    client.EndWebSession();
    json::Value log = server.Log();
    ASSERT_EQ(log.items.size(), 2u);
    EXPECT_EQ(log.items[1].Get("method").Text(), "DELETE");
    EXPECT_EQ(log.items[1].Get("path").Text(), "/v1/sessions/current");
    EXPECT_EQ(log.items[1].Get("bearer").Text(), "true");
    EXPECT_EQ(log.items[1].Get("answer").Text(), "ok");
    // Nothing more to end.
    client.EndWebSession();
    EXPECT_EQ(Logged(), 2u);
    // The next request goes without a token, and signs in again when it meets the 401.
    EXPECT_TRUE(RunOne("getusers", TeacherFields()).ok);
    // The first two entries, the sign-in and the end of the session, are skipped. Ending a session
    // forgets only the token; the password stays known, so the client can sign in again by itself.
    EXPECT_EQ(Calls(2), (CallList { "getusers status 401 session_ended", "validate ok", "getusers ok" }));
}

TEST_F(WebApiTest, StoppingEndsACallInFlightAtOnce)
{
    Start();
    Credentials();
    ASSERT_TRUE(SignIn().ok);
    // The answer would take 30 seconds, longer than the 20 allowed below, so waiting for it would
    // fail the test; the call has to be broken off.
    ASSERT_TRUE(server.Script(R"([{"request":"getdetails","delay_ms":30000}])"));
    bool called = false;
    client.Send("getdetails", TeacherFields(), false, [&](const Reply&) { called = true; });
    // The second entry, after the sign-in, shows that the call has reached the server. Without
    // this wait Stop might come before the call had left, and nothing in flight would be tested.
    ASSERT_TRUE(server.WaitForLogged(2));
    const auto start = Clock::now();
    client.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    // After Stop there is nothing left to deliver. The callback must not run for a call that was
    // broken off, for its owner may be gone by then.
    client.Deliver();
    EXPECT_FALSE(called);
    // The broken call isn't taken for a missing answer and tried again.
    EXPECT_EQ(Logged(), 2u);
}
