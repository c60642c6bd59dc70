// The table decoders: members of every wrong kind, deleted rows, numbers past their bounds,
// and the few fields that each decoder corrects.
#include "school/school_records.h"

#include "foundation/base64.h"
#include "foundation/files.h"
#include "school/request_fields.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace qm;
using namespace qm::legacy;
using json::Value;

// Parses a literal into the value a decoder takes. A text that doesn't parse is reported with the
// text itself, but the test goes on, because the fatal ASSERT macros can't be used in a function
// that returns a value.
Value Json(std::string_view text)
{
    Value value;
    EXPECT_TRUE(json::Parse(text, value)) << text;
    return value;
}

// The reply data holding one table of one row: {"member":[row]}.
Value Table(std::string_view member, std::string_view row)
{
    return Json("{\"" + std::string(member) + "\":[" + std::string(row) + "]}");
}

// Encodes a text with the URL alphabet and no padding, so "Ash" becomes "QXNo" and "x" becomes
// "eA". The letters it gives need no JSON escaping, which is why the tests can splice them
// straight between quotes.
std::string Encoded(std::string_view text)
{
    return Base64EncodeWith(text, base64UrlAlphabet, Base64Padding::No);
}

// The bounds that out-of-range numbers are expected to stop at. The 32-bit pair serves the
// ordinary number fields, and the 64-bit pair serves a teacher's tokens.
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();

// [SECTION] Lists

TEST(SchoolRecords, ListMembersThatAreNotArraysGiveNoRows)
{
    // One count per list decoder, for a reply whose member has the given JSON.
    const std::vector<std::pair<const char*, std::function<size_t(const Value&)>>> decoders = {
        { "users", [](const Value& data) { return ReadUsers(data).size(); } },
        { "forms", [](const Value& data) { return ReadForms(data).size(); } },
        { "profiles", [](const Value& data) { return ReadProfiles(data).size(); } },
        { "students", [](const Value& data) { return ReadStudents(data).size(); } },
        { "subjects", [](const Value& data) { return ReadSubjects(data).size(); } },
        { "images", [](const Value& data) { return ReadImages(data).size(); } },
        { "reports", [](const Value& data) { return ReadReports(data).size(); } },
        { "paragraphs", [](const Value& data) { return ReadParagraphs(data).size(); } },
        { "documents", [](const Value& data) { return ReadDocuments(data, "documents").size(); } },
    };
    // The same checks run for each table. The decoders differ in type, so each is wrapped in a
    // function that returns just its row count.
    for (const auto& [member, count] : decoders) {
        // The second of these is a string whose text is itself a JSON array of one row. It must
        // give no rows, so a decoder may not parse a string member a second time.
        for (const char* wrong : { "null", "\"[{\\\"id\\\":1}]\"", "12", "true" }) {
            Value data = Json("{\"" + std::string(member) + "\":" + wrong + "}");
            EXPECT_EQ(count(data), 0u) << member << " " << wrong;
        }
        // A missing member and data that is an array at the top both count as an empty table, not
        // as an error.
        EXPECT_EQ(count(Json("{}")), 0u) << member;
        EXPECT_EQ(count(Json("[{\"id\":1}]")), 0u) << member << ": data that isn't an object";
        // A well-formed row is the control: without it, a decoder that returned nothing would pass
        // the checks above. The id isn't 0 because the picture decoder passes over rows with id 0.
        EXPECT_EQ(count(Table(member, "{\"id\":\"3\"}")), 1u) << member;
        // The member is found whatever the letter case of its name.
        std::string upper = member;
        // Shifting each letter by 'A' - 'a' is enough because the table names above consist of the
        // letters a to z. A name with an underscore or digit would be garbled by it.
        for (char& c : upper)
            c = char(c - 'a' + 'A');
        EXPECT_EQ(count(Table(upper, "{\"id\":\"3\"}")), 1u) << upper;
    }
    // An object in place of the array holds no rows, except for the reports of a report set.
    EXPECT_TRUE(ReadUsers(Json(R"({"users":{"id":"1","login":"ann"}})")).empty());
    EXPECT_TRUE(ReadForms(Json(R"({"forms":{"id":"1"}})")).empty());
    // A single object under the named member is read as a list of one. The reply for one report
    // has this shape, as the "downloaddocument" reply further down shows.
    EXPECT_EQ(ReadDocuments(Json(R"({"document":{"id":"4"}})"), "document").size(), 1u);
}

// An array element that isn't an object still yields a record, so the record count equals the
// element count and later rows keep their positions. The record gets what a row without members
// would get, including the defaults that aren't zero.
TEST(SchoolRecords, ElementsThatAreNotObjectsGiveDefaultRecords)
{
    std::vector<User> users = ReadUsers(Json(R"({"users":[1,"ann",null,[],{"id":"9"}]})"));
    ASSERT_EQ(users.size(), 5u);
    // The first four elements are a number, a string, null and an array. The fifth is a proper
    // row, which shows that the bad ones don't stop the reading.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(users[i].id, 0);
        EXPECT_EQ(users[i].login, "");
    }
    EXPECT_EQ(users[4].id, 9);

    std::vector<Student> students = ReadStudents(Json(R"({"students":["x"]})"));
    ASSERT_EQ(students.size(), 1u);
    // Here the default isn't zero: a missing gender reads as 1, as StudentGender sets out.
    EXPECT_EQ(students[0].gender, 1);

    std::vector<Profile> profiles = ReadProfiles(Json(R"({"profiles":[7]})"));
    ASSERT_EQ(profiles.size(), 1u);
    // A layout without an "advanced" member also reads as 1, not 0. LayoutKind has the full rule.
    EXPECT_EQ(profiles[0].advanced, 1);

    std::vector<Paragraph> paragraphs = ReadParagraphs(Json(R"({"paragraphs":[false]})"));
    ASSERT_EQ(paragraphs.size(), 1u);
    // The decoder turns a missing checksum into "0", whereas a Paragraph that is merely
    // constructed has an empty one. ParagraphDefaults checks both.
    EXPECT_EQ(paragraphs[0].checksum, "0");
    EXPECT_EQ(paragraphs[0].scaler, "0");

    // A picture row of defaults has id 0, so it is passed over.
    EXPECT_TRUE(ReadImages(Json(R"({"images":[5,"x"]})")).empty());
}

// A row is dropped when its "deleted_id" reads as a number other than 0. Anything that reads as 0,
// or isn't a number, keeps the row, so a malformed member doesn't make a record vanish.
TEST(SchoolRecords, RowsMarkedDeletedAreLeftOut)
{
    struct Case {
        const char* deleted; // the JSON of "deleted_id"
        bool kept;
    };
    // The value goes through the same reading of leading digits as other numbers: " 3" is 3 and
    // drops the row, while "0.5" stops at the point, gives 0 and keeps it. The last three are
    // multiples of 2 to the power 32 or 64, whose low 32 bits are zero.
    const Case cases[] = {
        { "\"0\"", true },
        { "0", true },
        { "null", true },
        { "\"\"", true },
        { "\"word\"", true },  // reads as 0
        { "\"12\"", false },
        { "12", false },
        { "\"-1\"", false },
        { "\" 3\"", false },
        { "\"0.5\"", true },   // the leading digits are 0
        { "[12]", true },      // not a number at all
        // Too large for 32 bits: it stays non-zero instead of wrapping round to 0.
        { "\"4294967296\"", false },
        { "18446744073709551616", false },
        { "\"-4294967296\"", false },
    };
    // The tables that filter deleted rows, each by the count of records from one row.
    const std::vector<std::pair<const char*, std::function<size_t(const Value&)>>> decoders = {
        { "forms", [](const Value& data) { return ReadForms(data).size(); } },
        { "profiles", [](const Value& data) { return ReadProfiles(data).size(); } },
        { "students", [](const Value& data) { return ReadStudents(data).size(); } },
        { "subjects", [](const Value& data) { return ReadSubjects(data).size(); } },
        { "images", [](const Value& data) { return ReadImages(data).size(); } },
        { "reports", [](const Value& data) { return ReadReports(data).size(); } },
    };
    for (const auto& [member, count] : decoders) {
        for (const Case& c : cases) {
            // The id of 7 matters for pictures: with no id the picture decoder would drop the row
            // for that reason, and the cases that expect it kept would fail.
            Value data = Table(member, std::string("{\"id\":\"7\",\"deleted_id\":") + c.deleted + "}");
            EXPECT_EQ(count(data), c.kept ? 1u : 0u) << member << " deleted_id " << c.deleted;
        }
    }
    // Teachers, reports and section texts have no such filter.
    EXPECT_EQ(ReadUsers(Table("users", R"({"id":"7","deleted_id":"5"})")).size(), 1u);
    // The same "deleted_id" of 5 that would remove a form or pupil has no effect here, so code
    // that uses these records can't count on deleted ones being gone.
    EXPECT_EQ(ReadDocuments(Table("documents", R"({"id":"7","deleted_id":"5"})"), "documents").size(), 1u);
    EXPECT_EQ(ReadParagraphs(Table("paragraphs", R"({"id":"7","deleted_id":"5"})")).size(), 1u);

    // The rows that stay keep the reply's order.
    std::vector<Form> forms = ReadForms(Json(R"({"forms":[{"id":"3"},{"id":"1","deleted_id":"2"},{"id":"2"}]})"));
    // Of the ids 3, 1 and 2 the middle row is marked deleted, which leaves 3 and then 2. Sorting
    // by id would give 2 first and fail.
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0].id, 3);
    EXPECT_EQ(forms[1].id, 2);
}

// A picture whose id reads as 0 is passed over, whether the id is missing, null, a word or "-0".
// The test is for zero and not for a positive number, so id -2 stays.
TEST(SchoolRecords, PicturesWithoutAnIdAreLeftOut)
{
    for (const char* id : { "\"0\"", "0", "null", "\"x\"", "\"-0\"" })
        EXPECT_TRUE(ReadImages(Table("images", std::string("{\"id\":") + id + ",\"name\":\"logo\"}")).empty()) << id;
    EXPECT_TRUE(ReadImages(Table("images", R"({"name":"logo"})")).empty());
    EXPECT_EQ(ReadImages(Table("images", R"({"id":"-2"})")).size(), 1u);
}

// [SECTION] Numbers and texts

TEST(SchoolRecords, NumbersReadTheLeadingDigitsAndSaturate)
{
    // Pairs a JSON value with the 32-bit number it must read as. Numbers may come quoted or bare,
    // and both forms follow one rule.
    struct Case {
        const char* json; // the member's JSON
        std::int32_t expected;
    };
    // Reading skips leading blanks, takes one sign and then digits up to the first other
    // character. So "12.7" gives 12, 1e3 gives 1 because the exponent isn't applied, and "- 3"
    // gives 0 because a blank follows the sign. A value past the range stops at the nearest bound,
    // and leading zeros don't count towards its size.
    const Case cases[] = {
        { "\"12\"", 12 },
        { "12", 12 },
        { "\"  7\"", 7 },
        { "\"+5\"", 5 },
        { "\"-3\"", -3 },
        { "-3", -3 },
        { "\"12.7\"", 12 },
        { "12.7", 12 },
        { "1e3", 1 },
        { "\"0012\"", 12 },
        { "\"12abc\"", 12 },
        { "\"abc\"", 0 },
        { "\"\"", 0 },
        { "\"-\"", 0 },
        { "\"- 3\"", 0 },
        { "null", 0 },
        { "true", 0 },
        { "[1]", 0 },
        { "{\"a\":1}", 0 },
        { "\"2147483647\"", kMax32 },
        { "\"-2147483648\"", kMin32 },
        { "\"2147483648\"", kMax32 },
        { "\"-2147483649\"", kMin32 },
        { "\"4294967297\"", kMax32 },    // wrapping would give 1
        { "99999999999999999999999999999", kMax32 },
        { "\"-99999999999999999999999999999\"", kMin32 },
        { "\"000000000000000000000000000042\"", 42 },
    };
    // The year of a form serves as the probe because its decoder passes the number on uncorrected.
    // A pupil's gender or a layout's "advanced" would mix in rules of their own.
    for (const Case& c : cases) {
        std::vector<Form> forms = ReadForms(Table("forms", std::string("{\"year\":") + c.json + "}"));
        ASSERT_EQ(forms.size(), 1u) << c.json;
        EXPECT_EQ(forms[0].year, c.expected) << c.json;
    }
}

// The token count has the same reading rules as other numbers but a wider range. 123456789012
// would already be cut to 2147483647 in a 32-bit field.
TEST(SchoolRecords, TokensAreSixtyFourBits)
{
    struct Case {
        const char* json;
        std::int64_t expected;
    };
    // Each bound is tried at its exact value and one past it. 9223372036854775807 fits as it
    // stands, and 9223372036854775808 must stop at that same number instead of turning negative.
    const Case cases[] = {
        { "\"123456789012\"", 123456789012 },
        { "-5", -5 },
        { "\"9223372036854775807\"", kMax64 },
        { "\"9223372036854775808\"", kMax64 },
        { "\"-9223372036854775808\"", kMin64 },
        { "\"-9223372036854775809\"", kMin64 },
        { "\"18446744073709551617\"", kMax64 }, // wrapping would give 1
        { "\"x\"", 0 },
        { "null", 0 },
    };
    for (const Case& c : cases) {
        std::vector<User> users = ReadUsers(Table("users", std::string("{\"tokens\":") + c.json + "}"));
        ASSERT_EQ(users.size(), 1u);
        EXPECT_EQ(users[0].tokens, c.expected) << c.json;
    }
}

// A text field accepts a member of whatever kind: a string gives its content, null gives an empty
// text, and other values give their JSON. The login is used because it is a plain field, not an
// encoded one.
TEST(SchoolRecords, TextsOfEveryKind)
{
    struct Case {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        { "\"ann\"", "ann" },
        { "12", "12" },
        { "-1.50", "-1.50" }, // as written
        { "true", "true" },
        { "null", "" },
        { "[1, \"a\"]", "[1,\"a\"]" },
        { "{ \"a\" : null }", "{\"a\":null}" },
        { "\"\\u00e9\\n\"", "\xC3\xA9\n" },
    };
    for (const Case& c : cases) {
        std::vector<User> users = ReadUsers(Table("users", std::string("{\"login\":") + c.json + "}"));
        ASSERT_EQ(users.size(), 1u);
        EXPECT_EQ(users[0].login, c.expected) << c.json;
    }
    EXPECT_EQ(ReadUsers(Table("users", "{}"))[0].login, "");
}

// Member names inside a row are matched without regard to letter case, as table names are. The
// gender of 0 shows that "GENDER" was really found, since a missing one would read as 1.
TEST(SchoolRecords, MembersAreFoundWhateverTheirCase)
{
    std::vector<Student> students = ReadStudents(Table("students", R"({"ID":"4","Form_ID":"2","GENDER":"0","UPN":"A1"})"));
    ASSERT_EQ(students.size(), 1u);
    EXPECT_EQ(students[0].id, 4);
    EXPECT_EQ(students[0].form, 2);
    EXPECT_EQ(students[0].gender, 0);
    EXPECT_EQ(students[0].upn, "A1");
    // The first of two members that differ only in case is the one read.
    EXPECT_EQ(ReadStudents(Table("students", R"({"id":"4","Id":"5"})"))[0].id, 4);
}

// Trimming works on the string in place and takes blanks and tabs from both ends, leaving those
// inside. Line breaks stay, and so does the no-break space, bytes C2 A0, once the blanks around it
// are gone.
TEST(SchoolRecords, TrimBlanks)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        { "  a b\t", "a b" },
        { "\t \t", "" },
        { "", "" },
        { "a", "a" },
        { "\na\r", "\na\r" }, // only blanks and tabs go
        { " \xC2\xA0 ", "\xC2\xA0" },
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        TrimBlanks(text);
        EXPECT_EQ(text, c.expected) << '"' << c.text << '"';
    }
}

// [SECTION] Details

TEST(SchoolRecords, DetailsFields)
{
    // The row mixes encoded members with plain ones, and a decoder that treated one kind as the
    // other would show up here. Inside the raw strings \r is a JSON escape, which the parser turns
    // into a carriage return. "name2" is present as well, and must lose to a "name" that decodes.
    Value data = Json(std::string(R"({"status":"ok","id":"31","report":"7","name":")") + Encoded("Ash Lane Primary")
        + R"(","name2":"Old name","headteacher":12,"deputyhead":"13","sessions":"1","address":")" + Encoded("1 High St\rTown")
        + R"(","telephone":")" + Encoded("01234 567890") + R"(","website":")" + Encoded("https://ash.example")
        + R"(","email":")" + Encoded("office@ash.example") + R"(","vsubjects":")" + Encoded("17\tEnglish language\r")
        + R"(","grades":"1Effort=1,2,3\r0Old=a","image":"55","banks":")" + Encoded("Science\r") + R"(","actions":")"
        + Encoded("Shorten") + R"(","gdprdate":"2021-03-04 10:00:00","gdprname":")" + Encoded("Ann Head")
        + R"(","gdprdelete":"0000-00-00 00:00:00","gdprdelname":"null","gdprbackup":"2022-01-01 09:00:00","users":"2024-01-01 00:00:00"})");
    Details details = ReadDetails(data);
    EXPECT_EQ(details.id, 31);
    EXPECT_EQ(details.report, 7);
    EXPECT_EQ(details.name, "Ash Lane Primary");
    // The reply has the bare number 12 here and the string "13" for the deputy. Both end up as
    // text, because this field isn't held as a number.
    EXPECT_EQ(details.headTeacher, "12");
    EXPECT_EQ(details.deputyHead, "13");
    EXPECT_EQ(details.sessions, "1");
    // The carriage return between the lines is part of the decoded text and is left in place.
    EXPECT_EQ(details.address, "1 High St\rTown");
    EXPECT_EQ(details.telephone, "01234 567890");
    EXPECT_EQ(details.website, "https://ash.example");
    EXPECT_EQ(details.email, "office@ash.example");
    EXPECT_EQ(details.vsubjects, "17\tEnglish language\r");
    EXPECT_EQ(details.grades, "1Effort=1,2,3\r0Old=a");
    EXPECT_EQ(details.image, 55);
    EXPECT_EQ(details.banks, "Science\r");
    EXPECT_EQ(details.actions, "Shorten");
    EXPECT_EQ(details.gdpr.gdprDate, "2021-03-04 10:00:00");
    EXPECT_EQ(details.gdpr.gdprName, "Ann Head");
    // The all-zero date is passed through unchanged. A pupil's date of birth is treated
    // differently: there a text that starts with "0000" becomes empty.
    EXPECT_EQ(details.gdpr.gdprDelete, "0000-00-00 00:00:00");
    // The word "null" sent as a string counts as no value in an encoded field, and the result is
    // empty.
    EXPECT_EQ(details.gdpr.gdprDeleteName, "");
    EXPECT_EQ(details.gdpr.gdprBackup, "2022-01-01 09:00:00");
    EXPECT_TRUE(details.variables.empty());
}

// The plain members "name2" and "address2" are used when the encoded ones are missing, empty,
// "null" or undecodable. In the older address a backslash marks a line break and is turned into a
// carriage return, two in a row giving two.
TEST(SchoolRecords, DetailsOlderNameAndAddress)
{
    struct Case {
        const char* json;
        const char* name;
        const char* address;
    };
    const Case cases[] = {
        // The older plain members are taken as they stand, never decoded.
        { R"({"name":"","name2":"QXNo","address":"","address2":"1 High St\\Town"})", "QXNo", "1 High St\rTown" },
        { R"({"name2":"Ash","address2":"a\\\\b\\"})", "Ash", "a\r\rb\r" },
        { R"({"name":"null","name2":"Ash","address":"null","address2":"x"})", "Ash", "x" },
        // A name that doesn't decode reads as empty, and the older one stands in.
        { R"({"name":"#bad#","name2":"Ash"})", "Ash", "" },
        { R"({"name":"QXNo","name2":"Old","address":"eA","address2":"y\\z"})", "Ash", "x" },
        { R"({})", "", "" },
    };
    for (const Case& c : cases) {
        Details details = ReadDetails(Json(c.json));
        EXPECT_EQ(details.name, c.name) << c.json;
        EXPECT_EQ(details.address, c.address) << c.json;
    }
}

// The settings are lines of key and value, ended by a carriage return, a line feed or both. A line
// is split at its first equals sign, both parts are trimmed, and the key is put in lower case.
// Lines without an equals sign are passed over.
TEST(SchoolRecords, DetailsSettingsLines)
{
    struct Case {
        const char* text;
        std::map<std::string, std::string> expected;
    };
    // In the first row "footer=a=b" gives the value "a=b", since later equals signs belong to the
    // value. Keys that start with "openai" in whatever case are left out, while "aiprovider" and
    // "ai_key" stay. In the third row "a" and "A" are one key, and the later value, 2, wins.
    const Case cases[] = {
        { "Top = 150\r\nOpenAI_key=x\rfooter=a=b\n\nno equals sign", { { "top", "150" }, { "footer", "a=b" } } },
        { "=x", { { "", "x" } } },
        { "a=1\rA=2\nb=3", { { "a", "2" }, { "b", "3" } } },
        { "\tKey\t =\t v w \t\r\n", { { "key", "v w" } } },
        { " openai=1\rOPENAIMODEL=2\raiprovider=local\rai_key=k", { { "aiprovider", "local" }, { "ai_key", "k" } } },
        { "x=", { { "x", "" } } },
        { "\r\n\r\n", {} },
        { "", {} },
        // Letters beyond ASCII keep their case.
        { "\xC3\x89t\xC3\xA9=1", { { "\xC3\x89t\xC3\xA9", "1" } } },
    };
    for (const Case& c : cases) {
        // The value is built directly instead of parsed, so the control characters and tabs in the
        // cases reach the decoder without being escaped for JSON.
        Value data = Value::MakeObject().Set("variables", Value::MakeString(c.text));
        EXPECT_EQ(ReadDetails(data).variables, c.expected) << c.text;
    }
    // A settings member that isn't a string is read from its text.
    EXPECT_EQ(ReadDetails(Json(R"({"variables":12})")).variables, (std::map<std::string, std::string> {}));
    // The array's JSON text is ["a=b"], and splitting it at the equals sign gives the key ["a and
    // the value b"]. The quotes and brackets are ordinary characters by then.
    EXPECT_EQ(ReadDetails(Json(R"({"variables":["a=b"]})")).variables, (std::map<std::string, std::string> { { "[\"a", "b\"]" } }));
}

// [SECTION] Teachers, classes, layouts, pupils

TEST(SchoolRecords, UserFields)
{
    // The full name, favourites, spelling list and email are encoded in this table, while the
    // login, access, subjects and version are plain. Encoding or decoding the wrong one of these
    // would garble it.
    std::string row = std::string(R"({"id":"5","form_id":"3","image_id":"8","login":"Ann","fullname":")") + Encoded("Mrs Ann Smith")
        + R"(","access":"f3;s-17","favourites":")" + Encoded("T\tEnglish\r") + R"(","spelling":")" + Encoded("colour\rgrey\r")
        + R"(","subjects":"-17,-18","email":")" + Encoded("ann@ash.example")
        + R"(","students":"7","censor":"1","weblogincount":"42","tokens":"8589934592","weblastlogin":"2024-05-06 07:08:09","version":"3.2","created_on":"2019-01-01","updated_on":"2024-01-01"})";
    std::vector<User> users = ReadUsers(Table("users", row));
    ASSERT_EQ(users.size(), 1u);
    const User& user = users[0];
    EXPECT_EQ(user.id, 5);
    EXPECT_EQ(user.form, 3);
    EXPECT_EQ(user.image, 8);
    EXPECT_EQ(user.login, "Ann");
    EXPECT_EQ(user.fullName, "Mrs Ann Smith");
    EXPECT_EQ(user.access, "f3;s-17");
    EXPECT_EQ(user.favourites, "T\tEnglish\r");
    EXPECT_EQ(user.spelling, "colour\rgrey\r");
    EXPECT_EQ(user.subjects, "-17,-18");
    EXPECT_EQ(user.email, "ann@ash.example");
    EXPECT_EQ(user.students, 7);
    EXPECT_EQ(user.censor, 1);
    EXPECT_EQ(user.webLoginCount, 42);
    // This is 2 to the power 33, which a 32-bit field couldn't hold.
    EXPECT_EQ(user.tokens, 8589934592);
    EXPECT_EQ(user.webLastLogin, "2024-05-06 07:08:09");
    EXPECT_EQ(user.version, "3.2");
    EXPECT_EQ(user.createdOn, "2019-01-01");
    EXPECT_EQ(user.updatedOn, "2024-01-01");

    // Field texts that are "null" or don't decode read as empty.
    std::vector<User> odd = ReadUsers(Table("users", R"({"fullname":"null","email":"*","favourites":null})"));
    // A field that can't be decoded leaves no mark on the record: "*" and "null" both give an
    // empty text. Section bodies are different, as they record that they were unreadable.
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].fullName, "");
    EXPECT_EQ(odd[0].email, "");
    EXPECT_EQ(odd[0].favourites, "");
}

// The numbers in the row all differ, so two members read into each other's fields would be
// noticed. The name and the matched names are plain text here.
TEST(SchoolRecords, FormFields)
{
    std::vector<Form> forms = ReadForms(Table("forms",
        R"({"id":"3","profile_id":"10","profile1_id":"11","profile2_id":"0","next_id":"4","year":"5","image_id":"9","name":"Owls","matched":"5O,Year 5 Owls"})"));
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].id, 3);
    EXPECT_EQ(forms[0].profile, 10);
    EXPECT_EQ(forms[0].profile1, 11);
    EXPECT_EQ(forms[0].profile2, 0);
    EXPECT_EQ(forms[0].next, 4);
    EXPECT_EQ(forms[0].year, 5);
    EXPECT_EQ(forms[0].image, 9);
    EXPECT_EQ(forms[0].name, "Owls");
    EXPECT_EQ(forms[0].matched, "5O,Year 5 Owls");
    EXPECT_FALSE(forms[0].hidden);
}

// A name that starts with an exclamation mark belongs to a hidden record. The mark is taken off
// and the flag set, so whoever writes the name back has to join the two again.
TEST(SchoolRecords, HiddenNames)
{
    struct Case {
        const char* json;
        const char* name;
        bool hidden;
    };
    // One mark is removed, so "!!Owls" leaves "!Owls". It has to be the very first character: a
    // blank before it or letters ahead of it leave the name whole and visible. A lone "!" gives a
    // hidden record with an empty name.
    const Case cases[] = {
        { "\"!Owls\"", "Owls", true },
        { "\"!!Owls\"", "!Owls", true },
        { "\"Ow!ls\"", "Ow!ls", false },
        { "\" !Owls\"", " !Owls", false },
        { "\"!\"", "", true },
        { "\"\"", "", false },
        { "null", "", false },
        { "12", "12", false },
    };
    for (const Case& c : cases) {
        // One row goes through three decoders, since classes, layouts and report sets share this
        // rule. A change to it for one of them would break the agreement tested here.
        std::string row = std::string("{\"name\":") + c.json + "}";
        std::vector<Form> forms = ReadForms(Table("forms", row));
        std::vector<Profile> profiles = ReadProfiles(Table("profiles", row));
        std::vector<Report> reports = ReadReports(Table("reports", row));
        ASSERT_EQ(forms.size(), 1u);
        ASSERT_EQ(profiles.size(), 1u);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(forms[0].name, c.name) << c.json;
        EXPECT_EQ(forms[0].hidden, c.hidden) << c.json;
        EXPECT_EQ(profiles[0].name, c.name) << c.json;
        EXPECT_EQ(profiles[0].hidden, c.hidden) << c.json;
        EXPECT_EQ(reports[0].name, c.name) << c.json;
        EXPECT_EQ(reports[0].hidden, c.hidden) << c.json;
    }
}

// A missing, empty or wordy "advanced" reads as 1, and a number below 98 stands as it is, negative
// ones included. From 98 up the number itself is dropped and the start of the section list decides
// between 0 and 1.
TEST(SchoolRecords, LayoutKind)
{
    struct Case {
        const char* advanced; // the member and its value, or nothing
        const char* sectionList;
        std::int32_t expected;
    };
    // From 98 up, the lists that give 0 start with "f,", or with 0 or 1 followed by "f" or "*f",
    // in either letter case. So "1F,Reading" and "0*F" give 0, while a bare "f", "2f," and "*1f"
    // give 1. A word such as "abc" gives 1 although "0" gives 0, so it isn't simply read as a
    // number.
    const Case cases[] = {
        { "", "", 1 },
        { "\"advanced\":\"\",", "1f,x", 1 },
        { "\"advanced\":null,", "", 1 },
        { "\"advanced\":\"0\",", "", 0 },
        { "\"advanced\":0,", "report(1)", 0 },
        { "\"advanced\":\"1\",", "1f,x", 1 },    // only 98 and up look at the list
        { "\"advanced\":\"97\",", "1f,x", 97 },
        { "\"advanced\":\"-4\",", "1f,x", -4 },
        { "\"advanced\":\"abc\",", "", 1 },
        { "\"advanced\":\"99\",", "1F,Reading", 0 },
        { "\"advanced\":\"99\",", "0f,", 0 },
        { "\"advanced\":\"98\",", "0*F", 0 },
        { "\"advanced\":\"98\",", "1*fx", 0 },
        { "\"advanced\":\"99\",", "F,a", 0 },
        { "\"advanced\":\"99\",", "f", 1 },
        { "\"advanced\":\"99\",", "1", 1 },
        { "\"advanced\":\"99\",", "2f,", 1 },
        { "\"advanced\":\"99\",", "*1f", 1 },
        { "\"advanced\":\"99\",", "", 1 },
        { "\"advanced\":\"99\",", "page(1)", 1 },
        { "\"advanced\":\"99999999999\",", "1f", 0 }, // saturated, still 98 or more
        // The entity is replaced first, so the list starts with "f," here.
        { "\"advanced\":\"99\",", "f&amp;,", 1 },
        { "\"advanced\":\"99\",", "&lt;f,", 1 },
    };
    for (const Case& c : cases) {
        // The "advanced" text has its own trailing comma, so the row stays valid JSON when that
        // text is empty and the member is left out.
        std::string row = std::string("{") + c.advanced + "\"sectionlist\":\"" + c.sectionList + "\"}";
        std::vector<Profile> profiles = ReadProfiles(Table("profiles", row));
        ASSERT_EQ(profiles.size(), 1u) << row;
        EXPECT_EQ(profiles[0].advanced, c.expected) << row;
    }
}

// The section list has a small set of HTML entities replaced, whatever their letter case. An
// entity must be complete up to its semicolon, and one outside the set, such as "&nbsp;", stays as
// written.
TEST(SchoolRecords, LayoutEntities)
{
    struct Case {
        const char* list; // as JSON string content
        const char* expected;
    };
    // Order matters: "&amp;lt;" must end as "&lt;" and not "<", so the ampersand is replaced after
    // the angle brackets. The literals for the euro and pound signs are split because a hex escape
    // in C++ takes in following hex digits, and "\xAC5" would be read as one escape.
    const Case cases[] = {
        { "&lt;b&gt;", "<b>" },
        { "&AMP;", "&" },
        { "&Amp;", "&" },
        { "&amp;lt;", "&lt;" },     // the ampersand comes after "&lt;" is done
        { "&amp;amp;", "&amp;" },   // the search goes on after what it put in
        { "&quot;x&quot;", "\"x\"" },
        { "&circ;&tilde;&ensp;", "^~ " },
        { "&euro;5 &POUND;6", "\xE2\x82\xAC" "5 \xC2\xA3" "6" },
        { "&lt&gt ;&nbsp;", "&lt&gt ;&nbsp;" },
        { "a & b", "a & b" },
        { "&&lt;;", "&<;" },
        { "", "" },
    };
    for (const Case& c : cases) {
        std::string row = std::string("{\"sectionlist\":\"") + c.list + "\"}";
        std::vector<Profile> profiles = ReadProfiles(Table("profiles", row));
        ASSERT_EQ(profiles.size(), 1u);
        EXPECT_EQ(profiles[0].sectionList, c.expected) << c.list;
    }
    std::vector<Profile> profiles = ReadProfiles(Table("profiles", R"({"id":"40","orientation":"1","name":"KS2","sectionlist":"f,a"})"));
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].id, 40);
    EXPECT_EQ(profiles[0].orientation, 1);
    EXPECT_EQ(profiles[0].name, "KS2");
}

// The names and the email are encoded, while the UPN and the date of birth are plain. The surname
// has an apostrophe and a letter beyond ASCII, which have to come through the decoding byte for
// byte.
TEST(SchoolRecords, StudentFields)
{
    std::string row = std::string(R"({"id":"100","form_id":"3","profile_id":"12","year_id":"6","image_id":"77","gender":"2","upn":"A123456789012","knownas":")")
        + Encoded("Alfie") + R"(","forename":")" + Encoded("Alfred") + R"(","surname":")" + Encoded("O'Brien-Łukasz")
        + R"(","dob":"2015-04-01","email":")" + Encoded("parents@home.example") + R"(","copies":"2","edited_id":"5","updated_on":"2024-02-02 10:00:00"})";
    std::vector<Student> students = ReadStudents(Table("students", row));
    ASSERT_EQ(students.size(), 1u);
    const Student& student = students[0];
    EXPECT_EQ(student.id, 100);
    EXPECT_EQ(student.form, 3);
    EXPECT_EQ(student.profile, 12);
    EXPECT_EQ(student.year, 6);
    EXPECT_EQ(student.image, 77);
    // The value 2 is chosen because 1 is also the default and would pass even if the member
    // weren't read.
    EXPECT_EQ(student.gender, 2);
    EXPECT_EQ(student.upn, "A123456789012");
    EXPECT_EQ(student.knownAs, "Alfie");
    EXPECT_EQ(student.forename, "Alfred");
    EXPECT_EQ(student.surname, "O'Brien-Łukasz");
    EXPECT_EQ(student.dob, "2015-04-01");
    EXPECT_EQ(student.email, "parents@home.example");
    EXPECT_EQ(student.copies, 2);
    EXPECT_EQ(student.edited, 5);
    EXPECT_EQ(student.updatedOn, "2024-02-02 10:00:00");
}

// The result is 0, 1 or 2. A number outside that range, a word, an empty text or a missing member
// becomes 1, so code that uses the record needs no further range check.
TEST(SchoolRecords, StudentGender)
{
    struct Case {
        const char* member; // the member and its value, or nothing
        std::int32_t expected;
    };
    // The range is checked before the number is narrowed. 4294967298 is 2 to the power 32 plus 2,
    // and -4294967296 would wrap to 0, so a check made after wrapping would accept both.
    const Case cases[] = {
        { "", 1 },
        { ",\"gender\":null", 1 },
        { ",\"gender\":\"\"", 1 },
        { ",\"gender\":\"0\"", 0 },
        { ",\"gender\":1", 1 },
        { ",\"gender\":\"2\"", 2 },
        { ",\"gender\":\"7\"", 1 },
        { ",\"gender\":\"3\"", 1 },
        { ",\"gender\":\"-1\"", 1 },
        { ",\"gender\":\"he\"", 1 },
        { ",\"gender\":\"2.9\"", 2 },
        { ",\"gender\":\"4294967298\"", 1 }, // wrapping to 32 bits would give 2
        { ",\"gender\":\"-4294967296\"", 1 },
    };
    for (const Case& c : cases) {
        // The member's text starts with its own comma, so the row is valid with or without it.
        std::string row = std::string("{\"id\":\"1\"") + c.member + "}";
        std::vector<Student> students = ReadStudents(Table("students", row));
        ASSERT_EQ(students.size(), 1u);
        EXPECT_EQ(students[0].gender, c.expected) << row;
    }
}

// A date that starts with "0000", or that is exactly "null" in whatever letter case, means no date
// and becomes empty. Other text is passed on without being checked as a date.
TEST(SchoolRecords, StudentDateOfBirth)
{
    struct Case {
        const char* json;
        const char* expected;
    };
    // The first rule looks at the first four characters, so "00001" is emptied while "000" stays.
    // The second looks at the whole text, so "nullx" and " null" stay, and the blank isn't
    // trimmed. A time after the date is kept.
    const Case cases[] = {
        { "\"2015-04-01\"", "2015-04-01" },
        { "\"2015-04-01 00:00:00\"", "2015-04-01 00:00:00" },
        { "\"0000-00-00\"", "" },
        { "\"0000\"", "" },
        { "\"00001\"", "" },
        { "\"000\"", "000" },
        { "\"NULL\"", "" },
        { "\"Null\"", "" },
        { "\"null\"", "" },
        { "\"nullx\"", "nullx" },
        { "\" null\"", " null" },
        { "null", "" },
        { "20150401", "20150401" },
    };
    for (const Case& c : cases) {
        std::vector<Student> students = ReadStudents(Table("students", std::string("{\"dob\":") + c.json + "}"));
        ASSERT_EQ(students.size(), 1u);
        EXPECT_EQ(students[0].dob, c.expected) << c.json;
    }
}

// [SECTION] Subjects, pictures, report sets

TEST(SchoolRecords, SubjectBanks)
{
    // A bank name that begins with "religious education", in whatever letter case, is cut to those
    // 19 characters and keeps its own capitals.
    struct Case {
        const char* bank;
        const char* expected;
    };
    // The cut doesn't look at what follows, so even "religious educationx" loses its last letter.
    // Two blanks between the words, or one before them, mean there is no match and the name is
    // left whole.
    const Case cases[] = {
        { "RELIGIOUS EDUCATION - KS2", "RELIGIOUS EDUCATION" },
        { "Religious Education (Key Stage 1)", "Religious Education" },
        { "religious educationx", "religious education" },
        { "Religious Education", "Religious Education" },
        { "Religious", "Religious" },
        { "Religious  Education KS2", "Religious  Education KS2" },
        { " Religious Education KS2", " Religious Education KS2" },
        { "Science", "Science" },
        { "", "" },
    };
    for (const Case& c : cases) {
        std::vector<Subject> subjects = ReadSubjects(Table("subjects", std::string("{\"id\":\"4\",\"name\":\"RE\",\"bank\":\"") + c.bank + "\"}"));
        ASSERT_EQ(subjects.size(), 1u);
        EXPECT_EQ(subjects[0].bank, c.expected) << c.bank;
        EXPECT_EQ(subjects[0].id, 4);
        EXPECT_EQ(subjects[0].name, "RE");
        // The row has no "description", and a missing text reads as empty.
        EXPECT_EQ(subjects[0].description, "");
    }
}

// Pictures and report sets are read from plain members. The offsets may be negative, and "crc"
// stays text because it can be a stamp such as "v:12" instead of a number.
TEST(SchoolRecords, ImageAndReportFields)
{
    std::vector<Image> images = ReadImages(Table("images",
        R"({"id":"15","imagetype_id":"2","offsetx":"-3","offsety":"4","resizex":"100","resizey":"50","name":"logo.png","crc":"v:12"})"));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].id, 15);
    EXPECT_EQ(images[0].imageType, 2);
    EXPECT_EQ(images[0].offsetX, -3);
    EXPECT_EQ(images[0].offsetY, 4);
    EXPECT_EQ(images[0].resizeX, 100);
    EXPECT_EQ(images[0].resizeY, 50);
    EXPECT_EQ(images[0].name, "logo.png");
    EXPECT_EQ(images[0].crc, "v:12");

    std::vector<Report> reports = ReadReports(Table("reports", R"({"id":"7","layout_id":"2","name":"!Winter 2023","documents":"2024-01-02 03:04:05"})"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].id, 7);
    EXPECT_EQ(reports[0].layout, 2);
    EXPECT_EQ(reports[0].name, "Winter 2023");
    EXPECT_TRUE(reports[0].hidden);
    // Despite its name this is a date kept as text, not a list or a count of reports.
    EXPECT_EQ(reports[0].documents, "2024-01-02 03:04:05");
}

// [SECTION] Reports and section texts

TEST(SchoolRecords, DocumentFields)
{
    // ReadDocument takes the row itself, without the table around it. ReadDocuments adds the
    // choice between an array and a single object.
    Document document = ReadDocument(Json(
        R"({"id":"9","student_id":"100","form_id":"3","report_id":"7","profile_id":"12","year":"6","year_id":"5","state_id":"2","attended":"300","late":"4","unauthorised":"2","total":"320","app1":"4b","app2":"","app3":3,"app4":null})"));
    EXPECT_EQ(document.id, 9);
    EXPECT_EQ(document.student, 100);
    EXPECT_EQ(document.form, 3);
    EXPECT_EQ(document.report, 7);
    EXPECT_EQ(document.profile, 12);
    // The row has both "year" and "year_id", with different values, and "year" wins.
    EXPECT_EQ(document.year, 6);
    EXPECT_EQ(document.state, 2);
    EXPECT_EQ(document.attended, 300);
    EXPECT_EQ(document.late, 4);
    EXPECT_EQ(document.unauthorised, 2);
    EXPECT_EQ(document.total, 320);
    // The members count from 1 and the array from 0, so "app1" is app[0]. The number 3 becomes the
    // text "3", and null becomes empty.
    EXPECT_EQ(document.app[0], "4b");
    EXPECT_EQ(document.app[1], "");
    EXPECT_EQ(document.app[2], "3");
    EXPECT_EQ(document.app[3], "");
}

// "year_id" is read when "year" is absent. Presence decides, not the order of the members or
// whether the value is a usable number, so a "year" of "x" gives 0 even with a "year_id" of 5
// beside it.
TEST(SchoolRecords, DocumentYear)
{
    struct Case {
        const char* json;
        std::int32_t expected;
    };
    const Case cases[] = {
        { R"({"year":"6","year_id":"5"})", 6 },
        { R"({"year_id":"5","year":"6"})", 6 },
        { R"({"year_id":"5"})", 5 },
        { R"({"YEAR_ID":"5"})", 5 },
        { R"({"year":"x","year_id":"5"})", 0 }, // present, so it is the one read
        { R"({})", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadDocument(Json(c.json)).year, c.expected) << c.json;
}

TEST(SchoolRecords, DocumentLists)
{
    // One reply with both shapes shows that the caller's member name picks what is read. The
    // string "x" in the array gives a record with id 0, so the list has three entries.
    Value data = Json(R"({"documents":[{"id":"1"},{"id":"2"},"x"],"document":{"id":"3"}})");
    std::vector<Document> list = ReadDocuments(data, "documents");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[1].id, 2);
    EXPECT_EQ(list[2].id, 0);
    std::vector<Document> one = ReadDocuments(data, "document");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].id, 3);
    EXPECT_TRUE(ReadDocuments(data, "other").empty());
    // A string that holds the JSON of a report isn't parsed again and gives no records.
    EXPECT_TRUE(ReadDocuments(Json(R"({"document":"{\"id\":\"3\"}"})"), "document").empty());
}

// The body, grade and assessment text are encoded; the checksum and scaler are plain texts. The
// body is kept twice, decoded for use and exactly as it came.
TEST(SchoolRecords, ParagraphFields)
{
    std::string row = std::string(R"({"id":"501","report_id":"7","student_id":"100","subject_id":"-17","document_id":"9","state_id":"3","assessment_id":"2","words":"54","user_id":"5","body":")")
        + Encoded("[c]'s reading has come on well.") + R"(","grade":")" + Encoded("2,,A") + R"(","assesstext":")" + Encoded("EXS")
        + R"(","checksum":"3735928559","scaler":"-20","updated_on":"2024-03-03 12:00:00"})";
    std::vector<Paragraph> paragraphs = ReadParagraphs(Table("paragraphs", row));
    ASSERT_EQ(paragraphs.size(), 1u);
    const Paragraph& paragraph = paragraphs[0];
    EXPECT_EQ(paragraph.id, 501);
    EXPECT_EQ(paragraph.report, 7);
    EXPECT_EQ(paragraph.student, 100);
    // Subject ids may be negative, so a test for a positive id would lose such sections.
    EXPECT_EQ(paragraph.subject, -17);
    EXPECT_EQ(paragraph.document, 9);
    EXPECT_EQ(paragraph.state, 3);
    EXPECT_EQ(paragraph.assessment, 2);
    EXPECT_EQ(paragraph.words, 54);
    EXPECT_EQ(paragraph.user, 5);
    EXPECT_EQ(paragraph.body, "[c]'s reading has come on well.");
    EXPECT_EQ(paragraph.rawBody, Encoded("[c]'s reading has come on well."));
    EXPECT_FALSE(paragraph.bodyUnreadable);
    EXPECT_EQ(paragraph.grade, "2,,A");
    EXPECT_EQ(paragraph.assessText, "EXS");
    // 3735928559 is more than a signed 32-bit number can hold. As text it keeps its full value,
    // where a number field would stop at 2147483647.
    EXPECT_EQ(paragraph.checksum, "3735928559");
    EXPECT_EQ(paragraph.scaler, "-20");
    EXPECT_EQ(paragraph.updatedOn, "2024-03-03 12:00:00");
}

// Separates what a newly constructed Paragraph holds from what the decoder fills in. The scaler is
// "0" in both, but the checksum is empty in the first and "0" in the second.
TEST(SchoolRecords, ParagraphDefaults)
{
    Paragraph built;
    EXPECT_EQ(built.scaler, "0");
    EXPECT_EQ(built.checksum, "");
    EXPECT_EQ(built.id, 0);
    EXPECT_FALSE(built.bodyUnreadable);

    struct Case {
        const char* row;
        const char* checksum;
        const char* scaler;
    };
    // Missing, null and empty all become "0". A single blank isn't empty, so it is kept, which
    // shows that these two fields aren't trimmed.
    const Case cases[] = {
        { R"({"checksum":""})", "0", "0" },
        { R"({})", "0", "0" },
        { R"({"checksum":null,"scaler":null})", "0", "0" },
        { R"({"checksum":"0","scaler":"0"})", "0", "0" },
        { R"({"checksum":12,"scaler":"15"})", "12", "15" },
        { R"({"checksum":" ","scaler":" "})", " ", " " },
    };
    for (const Case& c : cases) {
        std::vector<Paragraph> paragraphs = ReadParagraphs(Table("paragraphs", c.row));
        ASSERT_EQ(paragraphs.size(), 1u);
        EXPECT_EQ(paragraphs[0].checksum, c.checksum) << c.row;
        EXPECT_EQ(paragraphs[0].scaler, c.scaler) << c.row;
    }
}

// Decoding a body also takes the brackets off short marks, cuts the text at a zero byte and tells
// an empty body from an unreadable one. The field key is set apart from the reply, so it has to be
// in place before ReadParagraphs is called.
TEST(SchoolRecords, ParagraphBodies)
{
    // No school's field key: an enciphered body can't be read.
    SetFieldKey("");
    struct Case {
        std::string body; // as sent
        std::string expected;
        bool unreadable;
    };
    // "[?work]" becomes "work", but a mark of seven words is taken for ordinary text and keeps its
    // brackets. "null" and an empty body are readable and empty. A leading "~" marks an enciphered
    // body. The last row gives the length, 8, because a string built from the literal alone would
    // already end at the zero byte.
    const Case cases[] = {
        { Encoded("Good [?work] here"), "Good work here", false },
        { Encoded("Short [!mark]"), "Short mark", false },
        { Encoded("Long [?this mark holds far too many words] kept"), "Long [?this mark holds far too many words] kept", false },
        { "null", "", false },
        { "", "", false },
        { "*not base64*", "", true },
        { "~" + Encoded(std::string(16, 'k')), "", true },
        { Encoded(std::string("cut\0here", 8)), "cut", false },
    };
    for (const Case& c : cases) {
        std::vector<Paragraph> paragraphs = ReadParagraphs(Table("paragraphs", "{\"body\":\"" + c.body + "\"}"));
        ASSERT_EQ(paragraphs.size(), 1u);
        EXPECT_EQ(paragraphs[0].body, c.expected) << c.body;
        // An empty body by itself doesn't say whether there was no text or text that couldn't be
        // read. This flag does, and code about to save a section needs the difference.
        EXPECT_EQ(paragraphs[0].bodyUnreadable, c.unreadable) << c.body;
        // What came is kept as it came, so an unreadable body can go back unchanged.
        EXPECT_EQ(paragraphs[0].rawBody, c.body);
    }
}

// [SECTION] Picture bytes

TEST(SchoolRecords, ImageBytes)
{
    // The first eight bytes are the PNG signature. With a byte above 127 and both kinds of line
    // ending, they would show a decoder that treated the picture as text.
    const std::string picture = "\x89PNG\r\n\x1a\n picture bytes";
    const std::string graphic = Base64Encode(picture);
    // The checksum of the picture's text, from an independent CRC-32.
    std::vector<std::string> crc = test::PythonMap("zlib", "str(zlib.crc32(data)).encode()", { graphic });
    ASSERT_EQ(crc.size(), 1u);
    const std::string checksum = crc[0];

    // Both the caller and the reply can name a version, and the caller's comes first. It is either
    // a checksum of the encoded text or a stamp that starts with "v:".
    struct Case {
        const char* what;
        std::string graphicJson; // the member's JSON, or empty for none
        std::string replyCrc;    // the reply's "crc", or "-" for none
        std::string version;     // what the caller expects
        bool ok;
    };
    const std::string quoted = "\"" + graphic + "\"";
    // An expected version of "0" turns the check off, and an empty one falls back on the reply's
    // "crc". In "wrong checksum" the reply's value is right but the caller's "1" still refuses the
    // picture. Stamps are compared exactly, letter case included, and a "v:" in front of a correct
    // checksum makes it a stamp that doesn't match. A graphic that decodes to no bytes is a
    // failure too.
    const Case cases[] = {
        { "no check", quoted, "-", "", true },
        { "version 0", quoted, "123", "0", true },
        { "reply version 0", quoted, "0", "", true },
        { "checksum of the text", quoted, "-", checksum, true },
        { "reply's checksum", quoted, checksum, "", true },
        { "wrong checksum", quoted, checksum, "1", false },
        { "reply's wrong checksum", quoted, "1", "", false },
        { "stamp equal", quoted, "v:3", "v:3", true },
        { "stamp of the reply alone", quoted, "v:3", "", true },
        { "stamp in another case", quoted, "V:3", "v:3", false },
        { "stamp differs", quoted, "v:4", "v:3", false },
        { "stamp missing", quoted, "-", "v:3", false },
        { "stamp isn't a checksum", quoted, checksum, "v:" + checksum, false },
        { "no graphic", "", "-", "", false },
        { "empty graphic", "\"\"", "-", "", false },
        { "graphic null", "\"null\"", "-", "", false },
        { "JSON null", "null", "-", "", false },
        { "decodes to nothing", "\"====\"", "-", "", false },
        { "not base64", "\"ab#c\"", "-", "", false },
        { "URL letters", "\"-_-_\"", "-", "", true },
    };
    for (const Case& c : cases) {
        Value data = Value::MakeObject();
        // An empty text here leaves the member out altogether, which differs from the case where
        // it is present as an empty string.
        if (!c.graphicJson.empty())
            data.Set("graphic", Json(c.graphicJson));
        // The dash means no "crc" member, so that an absent one can be told from one that is sent.
        if (c.replyCrc != "-")
            data.Set("crc", Value::MakeString(c.replyCrc));
        // Old content is put in first, so a successful read has to replace it and not add to it.
        std::string bytes = "old";
        EXPECT_EQ(ReadImageBytes(data, c.version, bytes), c.ok) << c.what;
        // The bytes are compared for the cases that send the picture. "URL letters" also succeeds,
        // but its four letters decode to three other bytes.
        if (c.ok && c.graphicJson == quoted) {
            EXPECT_EQ(bytes, picture) << c.what;
        }
    }
}

// [SECTION] Real replies

// A reply of the stand-in school server, kept among the seeds of the records' fuzz target.
Value StandInReply(const char* name)
{
    // The name is that of the request, so "getusers" reads stand_in_getusers.json below the source
    // folder. A file that can't be read is reported by name, and the empty text then fails to
    // parse as well.
    std::string text;
    EXPECT_TRUE(ReadFile(std::filesystem::path(QM_SOURCE_DIR) / "fuzz/corpus/school_records" / (std::string("stand_in_") + name + ".json"), text)) << name;
    return Json(text);
}

// Runs the decoders on whole replies, including values that need the right field key. The key is
// shared by the decoders and outlives the test, so it is set before the first read, changed for
// the last part and cleared at the end.
TEST(SchoolRecords, RepliesOfTheStandInServer)
{
    // Its school's code is the field key of its enciphered values.
    SetFieldKey("oakfield");

    Details details = ReadDetails(StandInReply("getdetails"));
    EXPECT_EQ(details.id, 17);
    EXPECT_EQ(details.report, 1);
    EXPECT_EQ(details.name, "Oakfield Primary School");
    EXPECT_EQ(details.address, "1 School Lane\rOakfield\rOK1 2AB");
    // The whole map is compared, so a setting that should have been left out would fail the test
    // as surely as a missing one.
    EXPECT_EQ(details.variables, (std::map<std::string, std::string> { { "footer", "Oakfield Primary" }, { "top", "150" } }));
    EXPECT_EQ(details.gdpr.gdprName, "Helen Oak");

    std::vector<User> users = ReadUsers(StandInReply("getusers"));
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[1].login, "jsmith");
    EXPECT_EQ(users[1].fullName, "Jane Smith"); // enciphered
    EXPECT_EQ(users[0].fullName, "Helen Oak");
    EXPECT_EQ(users[0].students, 3);

    std::vector<Form> forms = ReadForms(StandInReply("getforms"));
    ASSERT_EQ(forms.size(), 3u);
    EXPECT_EQ(forms[2].name, "Old class");
    EXPECT_TRUE(forms[2].hidden);

    std::vector<Profile> profiles = ReadProfiles(StandInReply("getprofiles"));
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].advanced, 0);
    EXPECT_EQ(profiles[0].sectionList, "0f,English & Literacy,Mathematics,Science");

    std::vector<Student> students = ReadStudents(StandInReply("getstudents"));
    ASSERT_EQ(students.size(), 4u);
    EXPECT_EQ(students[0].knownAs, "Amy");
    EXPECT_EQ(students[0].forename, "Amelia");
    EXPECT_EQ(students[0].surname, "Archer");
    EXPECT_EQ(students[0].gender, 2);
    EXPECT_EQ(students[3].surname, "D\xC3\xBCrr");
    // The 0 must survive, as it is one of the three allowed values and not a sign of a missing
    // gender.
    EXPECT_EQ(students[3].gender, 0);

    std::vector<Subject> subjects = ReadSubjects(StandInReply("getsubjects"));
    ASSERT_EQ(subjects.size(), 3u);
    // The ">" is left in the name. The decoder doesn't split a subject from its part, so that is
    // up to the code that uses the record.
    EXPECT_EQ(subjects[2].name, "Science>Working scientifically");

    std::vector<Image> images = ReadImages(StandInReply("getimages"));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].crc, "v:1");
    std::string bytes;
    // The version from the picture list is what the download is checked against, so the two
    // replies have to carry the same stamp. Changing one seed without the other fails here.
    EXPECT_TRUE(ReadImageBytes(StandInReply("downloadimage"), images[0].crc, bytes));
    EXPECT_EQ(bytes.size(), 64u);

    std::vector<Report> reports = ReadReports(StandInReply("getreports"));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[2].hidden);
    EXPECT_EQ(reports[2].name, "Trial set");

    std::vector<Document> documents = ReadDocuments(StandInReply("getdocuments"), "documents");
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_EQ(documents[0].attended, 300);
    EXPECT_EQ(documents[0].year, 3);
    // A reply for one report names its member "document" and a list names it "documents". Passing
    // the wrong name gives an empty list, not an error.
    std::vector<Document> made = ReadDocuments(StandInReply("downloaddocument"), "document");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].student, 4);

    std::vector<Paragraph> paragraphs = ReadParagraphs(StandInReply("getparagraphs"));
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_EQ(paragraphs[0].body, "[n] reads widely and with real enjoyment.");
    EXPECT_EQ(paragraphs[1].body, "[n] is confident with fractions."); // enciphered
    EXPECT_FALSE(paragraphs[1].bodyUnreadable);
    // The literal is split after \xA9 because the "c" that follows is a hex digit and would be
    // taken into the escape.
    EXPECT_EQ(paragraphs[2].body, "Ben writes lively stories \xE2\x80\x94 \xC3\xA9" "clair!");
    EXPECT_EQ(paragraphs[0].grade, "2,B");
    // This checksum isn't a number at all, a further reason for the field to be text.
    EXPECT_EQ(paragraphs[0].checksum, "r1");

    // Under another school's key the enciphered body can't be read, and is kept as it came.
    SetFieldKey("another school");
    // The same reply is read again, so the key is the one thing that differs from the first
    // reading.
    std::vector<Paragraph> elsewhere = ReadParagraphs(StandInReply("getparagraphs"));
    ASSERT_EQ(elsewhere.size(), 3u);
    EXPECT_TRUE(elsewhere[1].bodyUnreadable);
    EXPECT_EQ(elsewhere[1].body, "");
    // The raw text is the same under both keys, so a section read with the wrong key can be sent
    // back without losing what the school wrote.
    EXPECT_EQ(elsewhere[1].rawBody, paragraphs[1].rawBody);
    // This body doesn't depend on the key, and one unreadable section doesn't spoil its
    // neighbours.
    EXPECT_EQ(elsewhere[0].body, paragraphs[0].body);
    // Clears the key so that later tests in the same process don't decode with this one.
    SetFieldKey("");
}

}
