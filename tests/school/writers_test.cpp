// The upload and reply writers: the members each writer adds and when, the reply texts read
// back through the reply decoders, and every text read by another JSON reader (the stand-in
// school server's, Python's json.loads) with awkward texts: quotes, backslashes, control
// characters, non-ASCII and emoji.
#include "school/writers.h"

#include "foundation/json.h"
#include "foundation/text.h" // ToLower
#include "school/kept_sections.h"
#include "school/reply_fields.h"
#include "school/school_records.h"
#include "support/school_server.h"
#include "support/temp_home.h" // TestSeed

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace qm;
using namespace qm::legacy;
using json::Value;

using Members = std::vector<std::pair<std::string, std::string>>;

// The 32-bit bounds are put into ids and counts to show that a record's numbers leave and return
// without being clipped or losing their sign. The minimum matters most, since it has no positive
// counterpart in 32 bits.
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();

// Texts that a careless writer breaks: JSON's own specials, controls, DEL, non-ASCII, a
// character beyond the Basic Multilingual Plane, JavaScript's line separator.
const std::vector<std::string> kAwkwardTexts = {
    "",
    "plain text",
    "say \"hello\"",
    "back\\slash \\u0041 \\",
    "tab\tline\ncarriage\rform\fback\b",
    std::string("zero\0byte", 9),
    "\x01\x1f\x7f",
    "Caf\xc3\xa9 \xc5\xb5 \xc5\x82",
    "\xf0\x9f\x98\x80 and \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",
    "line\xe2\x80\xa8separator",
    "</script> & <b> #`",
    "null",
    "~tilde",
};

// A parse failure is recorded with EXPECT, not ASSERT, because a function that returns a value
// can't use gtest's fatal assertions. The caller therefore carries on with whatever the parser
// left in the value, which is why the tests assert sizes and keys before they index into the
// result.
Value Json(std::string_view text)
{
    Value value;
    std::string error;
    EXPECT_TRUE(json::Parse(text, value, &error)) << error << "\n" << text;
    return value;
}

// The members of `object` as key and text, in order, checking that every value is a string.
Members StringMembers(const Value& object)
{
    // The result is a list of pairs and not a map, so comparing two of them checks the order of
    // the members as well as their contents, and a member written twice shows up as two pairs.
    Members members;
    EXPECT_EQ(object.kind, json::KindObject);
    for (size_t i = 0; i < object.keys.size(); ++i) {
        // The server's format has its numbers as quoted strings, so a member written as a bare 7
        // fails here, which a comparison of texts alone might not notice.
        EXPECT_EQ(object.values[i].kind, json::KindString) << object.keys[i];
        members.emplace_back(object.keys[i], object.values[i].text);
    }
    return members;
}

// Taking 64 bits lets ids, loop counters and list indexes all go through the one function without
// narrowing.
std::string Number(std::int64_t value)
{
    return std::to_string(value);
}

// [SECTION] Records compared field by field

void ExpectSameParagraph(const Paragraph& read, const Paragraph& written, const std::string& where)
{
    // Each field has its own EXPECT, so one run reports every field that differs, and `where`
    // tells which record of the list it was.
    EXPECT_EQ(read.id, written.id) << where;
    EXPECT_EQ(read.report, written.report) << where;
    EXPECT_EQ(read.student, written.student) << where;
    EXPECT_EQ(read.subject, written.subject) << where;
    EXPECT_EQ(read.document, written.document) << where;
    EXPECT_EQ(read.state, written.state) << where;
    EXPECT_EQ(read.assessment, written.assessment) << where;
    EXPECT_EQ(read.words, written.words) << where;
    EXPECT_EQ(read.user, written.user) << where;
    EXPECT_EQ(read.body, written.body) << where;
    EXPECT_EQ(read.grade, written.grade) << where;
    EXPECT_EQ(read.assessText, written.assessText) << where;
    EXPECT_EQ(read.checksum, written.checksum) << where;
    EXPECT_EQ(read.scaler, written.scaler) << where;
    EXPECT_EQ(read.updatedOn, written.updatedOn) << where;
    // The flag is compared for both kinds of record: a readable body that came back marked
    // unreadable, or the reverse, is a failure even if the texts agree.
    EXPECT_EQ(read.bodyUnreadable, written.bodyUnreadable) << where;
    // A readable body's raw text is what this copy was written as; only an unreadable one
    // has to come back exactly.
    if (written.bodyUnreadable) {
        EXPECT_EQ(read.rawBody, written.rawBody) << where;
    }
}

void ExpectSameDocument(const Document& read, const Document& written, const std::string& where)
{
    // A document has no text decoding to allow for, unlike a paragraph's body, so its fields have
    // to come back exactly.
    EXPECT_EQ(read.id, written.id) << where;
    EXPECT_EQ(read.student, written.student) << where;
    EXPECT_EQ(read.form, written.form) << where;
    EXPECT_EQ(read.report, written.report) << where;
    EXPECT_EQ(read.profile, written.profile) << where;
    EXPECT_EQ(read.year, written.year) << where;
    EXPECT_EQ(read.state, written.state) << where;
    EXPECT_EQ(read.attended, written.attended) << where;
    EXPECT_EQ(read.late, written.late) << where;
    EXPECT_EQ(read.unauthorised, written.unauthorised) << where;
    EXPECT_EQ(read.total, written.total) << where;
    // The slots are counted from 0 in the record and from 1 in the reply, so the failure message
    // uses the number the member name has: slot 2 is reported as app3.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(read.app[i], written.app[i]) << where << " app" << i + 1;
}

// [SECTION] Sample records

Paragraph SampleParagraph(int n)
{
    // The values vary with `n` so that rows that were swapped or repeated in a list can't compare
    // equal. For n = 1 the id is 101, the pupil 11, the subject -17, the document 51, the state 2,
    // the assessment 1 and the words 7; for n = 2 the subject is 3 and the state 3.
    Paragraph paragraph;
    paragraph.id = 100 + n;
    paragraph.report = 2;
    paragraph.student = 10 + n;
    paragraph.subject = n % 2 ? -17 : 3;
    paragraph.document = 50 + n;
    paragraph.state = 1 + n % 3;
    paragraph.assessment = n % 4;
    paragraph.words = 7 * n;
    paragraph.user = 2;
    // The "[n]" has to survive a round trip: reading removes marks that begin with "[?" or "[!",
    // and a bracket followed by anything else is ordinary text.
    paragraph.body = "Works hard in [n]'s class.";
    paragraph.grade = "2,B";
    paragraph.assessText = "EXS";
    paragraph.checksum = "3735928559";
    // The scaler is held as text and goes out as that text, so "1.25" is never turned into a
    // floating-point number and back.
    paragraph.scaler = "1.25";
    paragraph.updatedOn = "2024-03-01 12:30:00";
    return paragraph;
}

// Bodies that can't be read here, as they came: enciphered under a key this computer lacks,
// enciphered but not a whole number of blocks, and not base64 at all (with JSON's specials).
const std::vector<std::string> kUnreadableBodies = {
    "~AAAAAAAAAAAAAAAAAAAAAA",
    "~QUJD",
    "not base64 \"quoted\" \\ \xc3\xa9",
};

Paragraph UnreadableParagraph(const std::string& rawBody)
{
    // The readable body is emptied, so a writer that encoded `body` without looking at the flag
    // would send an empty text in place of the raw one and be caught.
    Paragraph paragraph = SampleParagraph(1);
    paragraph.body.clear();
    paragraph.bodyUnreadable = true;
    paragraph.rawBody = rawBody;
    return paragraph;
}

Document SampleDocument(int n)
{
    // For n = 1 this gives id 51, pupil 11, 179 attended, 1 late and 1 unauthorised. The app texts
    // stay empty, so a test that wants them sets them itself.
    Document document;
    document.id = 50 + n;
    document.student = 10 + n;
    document.form = 4;
    document.report = 2;
    document.profile = 1;
    document.year = 6;
    document.state = 2;
    document.attended = 180 - n;
    document.late = n;
    document.unauthorised = n % 3;
    document.total = 190;
    return document;
}

// Only the keys are used; the second half of each pair stays empty. The order is the order in
// which the members go out, and DocumentMembers pairs it by position with its array of numbers.
const Members kDocumentNumberKeys = {
    { "id", "" }, { "student_id", "" }, { "form_id", "" }, { "report_id", "" }, { "profile_id", "" }, { "year", "" },
    { "state_id", "" }, { "attended", "" }, { "late", "" }, { "unauthorised", "" }, { "total", "" },
};

// The members a document should go out with, by the record.
Members DocumentMembers(const Document& document)
{
    // These have to stand in the same order as kDocumentNumberKeys and be as many. A key added
    // there without a number here would make the loop below read past the end of this array.
    const std::int32_t numbers[] = { document.id, document.student, document.form, document.report, document.profile,
        document.year, document.state, document.attended, document.late, document.unauthorised, document.total };
    Members members;
    for (size_t i = 0; i < kDocumentNumberKeys.size(); ++i)
        members.emplace_back(kDocumentNumberKeys[i].first, Number(numbers[i]));
    // App texts come after "total", and an empty one gives no member at all, not an empty one.
    // With the first and fourth slots set, the list ends in total, app1, app4: the numbers name
    // the slots and aren't closed up.
    for (int i = 0; i < 4; ++i) {
        if (!document.app[i].empty())
            members.emplace_back("app" + Number(i + 1), document.app[i]);
    }
    return members;
}

// The members a paragraph should go out with, by the record.
Members ParagraphMembers(const Paragraph& paragraph)
{
    // This is the expected side of the comparison, built from the record without the writer. Body,
    // grade and assesstext travel as base64, while checksum, scaler and updated_on travel as plain
    // JSON text. An unreadable body goes out as its raw text, since encoding it again would wrap a
    // text that is already in its transport form.
    return {
        { "id", Number(paragraph.id) },
        { "report_id", Number(paragraph.report) },
        { "student_id", Number(paragraph.student) },
        { "subject_id", Number(paragraph.subject) },
        { "document_id", Number(paragraph.document) },
        { "state_id", Number(paragraph.state) },
        { "assessment_id", Number(paragraph.assessment) },
        { "words", Number(paragraph.words) },
        { "user_id", Number(paragraph.user) },
        { "body", paragraph.bodyUnreadable ? paragraph.rawBody : Base64Url(paragraph.body) },
        { "grade", Base64Url(paragraph.grade) },
        { "assesstext", Base64Url(paragraph.assessText) },
        { "checksum", paragraph.checksum },
        { "scaler", paragraph.scaler },
        { "updated_on", paragraph.updatedOn },
    };
}

}

// [SECTION] Member writers

TEST(Writers, MemberWritersQuoteKeyAndValueAndEndInAComma)
{
    // The last two rows are the ends of the 64-bit range. A writer that printed a negative number
    // by negating it first would overflow on the minimum, whose positive form doesn't fit.
    const struct {
        std::int64_t value;
        const char* expected;
    } numbers[] = {
        { 0, R"("k":"0",)" },
        { 7, R"("k":"7",)" },
        { -17, R"("k":"-17",)" },
        { std::numeric_limits<std::int64_t>::max(), R"("k":"9223372036854775807",)" },
        { std::numeric_limits<std::int64_t>::min(), R"("k":"-9223372036854775808",)" },
    };
    for (const auto& number : numbers) {
        std::string out;
        WriteNumberMember(out, "k", number.value);
        EXPECT_EQ(out, number.expected);
    }

    const struct {
        const char* key;
        std::string text;
        const char* expected;
    } texts[] = {
        { "k", "", R"("k":"",)" },
        { "k", "a\"b\\c", R"("k":"a\"b\\c",)" },
        { "k", "\n\r\t\x01", R"("k":"\n\r\t\u0001",)" },
        { "k", "Caf\xc3\xa9", "\"k\":\"Caf\xc3\xa9\"," },
        { "odd \"key\"", "v", R"("odd \"key\"":"v",)" },
    };
    for (const auto& text : texts) {
        std::string out;
        WriteTextMember(out, text.key, text.text);
        EXPECT_EQ(out, text.expected);
    }

    // Members follow what is already there.
    std::string out = "{";
    // The text still ends in a comma after both members. JSON allows none before a closing brace,
    // so whoever closes the object has to deal with that last comma.
    WriteTextMember(out, "a", "1");
    WriteNumberMember(out, "b", 2);
    EXPECT_EQ(out, R"({"a":"1","b":"2",)");
}

// [SECTION] Reply writers

TEST(Writers, EmptyListsGiveTheStatusAndAnEmptyArray)
{
    // With no rows there is no last comma for a closing bracket to replace, so an empty list is an
    // edge case of its own: the array must still be opened and closed properly.
    EXPECT_EQ(WriteParagraphsReply({}), R"({"status":"ok","paragraphs":[]})");
    EXPECT_EQ(WriteDocumentsReply({}), R"({"status":"ok","documents":[]})");
}

TEST(Writers, ADefaultParagraphGivesZerosAndEmptyTexts)
{
    // No member is left out for being zero or empty. The checksum is empty and the scaler "0"
    // because that is how a newly made record holds them; the writer adds no defaults of its own.
    EXPECT_EQ(WriteParagraphsReply({ Paragraph {} }),
        R"({"status":"ok","paragraphs":[{"id":"0","report_id":"0","student_id":"0","subject_id":"0",)"
        R"("document_id":"0","state_id":"0","assessment_id":"0","words":"0","user_id":"0","body":"",)"
        R"("grade":"","assesstext":"","checksum":"","scaler":"0","updated_on":""}]})");
}

TEST(Writers, ParagraphsGoOutInListOrderWithTheirMembersInOrder)
{
    // Two readable sections and an unreadable one go out together, so that the choice between
    // encoded and raw body is seen to be made for each row and not once for the list.
    std::vector<Paragraph> paragraphs = { SampleParagraph(1), SampleParagraph(2), UnreadableParagraph("~QUJD") };
    paragraphs[1].id = kMin32;
    paragraphs[1].words = kMax32;
    Value reply = Json(WriteParagraphsReply(paragraphs));
    // This has to stop the test on failure, since the next lines index the values by position.
    ASSERT_EQ(reply.keys, (std::vector<std::string> { "status", "paragraphs" }));
    EXPECT_EQ(reply.values[0].text, "ok");
    const Value& rows = reply.values[1];
    ASSERT_EQ(rows.kind, json::KindArray);
    // Checked before the loop, which uses one index for both lists.
    ASSERT_EQ(rows.items.size(), paragraphs.size());
    for (size_t i = 0; i < paragraphs.size(); ++i)
        EXPECT_EQ(StringMembers(rows.items[i]), ParagraphMembers(paragraphs[i])) << "paragraph " << i;
    // The unreadable body is the text it came as, not base64 of anything.
    EXPECT_EQ(rows.items[2].Get("body").text, "~QUJD");
    EXPECT_EQ(rows.items[1].Get("id").text, "-2147483648");
}

TEST(Writers, DocumentsEndAtTotalUnlessTheyHaveAppTexts)
{
    // The cases cover no app text, a gap before the only one, a gap between two, and a full set,
    // which together show that slots are skipped one by one and the writer doesn't stop at the
    // first empty one.
    const struct {
        const char* name;
        std::vector<int> appsSet; // which app texts (1 to 4) are set
    } cases[] = {
        { "none", {} },
        { "only the third", { 3 } },
        { "first and last", { 1, 4 } },
        { "all four", { 1, 2, 3, 4 } },
    };
    for (const auto& one : cases) {
        Document document = SampleDocument(1);
        for (int app : one.appsSet)
            document.app[app - 1] = "text " + Number(app);
        Value reply = Json(WriteDocumentsReply({ document }));
        // Without the one row asserted here, taking items[0] below would read outside the list.
        ASSERT_EQ(reply.Get("documents").items.size(), 1u) << one.name;
        Members members = StringMembers(reply.Get("documents").items[0]);
        EXPECT_EQ(members, DocumentMembers(document)) << one.name;
        ASSERT_GE(members.size(), kDocumentNumberKeys.size());
        // There are 11 number members, so index 10 has to be "total" whether or not app texts
        // follow. In the "first and last" case the whole row then has 11 + 2 = 13 members.
        EXPECT_EQ(members[kDocumentNumberKeys.size() - 1].first, "total") << one.name;
        EXPECT_EQ(members.size(), kDocumentNumberKeys.size() + one.appsSet.size()) << one.name;
    }
    // The year goes out as "year", never as "year_id", and reads back from it.
    Document document = SampleDocument(1);
    // Neighbouring members such as form_id and report_id do carry the ending, so "year" is the odd
    // one out and easy to write wrongly.
    document.year = 9;
    std::string text = WriteDocumentsReply({ document });
    EXPECT_NE(text.find(R"("year":"9")"), std::string::npos) << text;
    EXPECT_EQ(text.find("year_id"), std::string::npos) << text;
}

TEST(Writers, ParagraphsReadBackEqual)
{
    // The list is gathered in full and written once, so the round trip also shows that an awkward
    // text in one row doesn't disturb the rows after it.
    std::vector<Paragraph> paragraphs;
    // Every awkward text in every text field.
    for (const std::string& text : kAwkwardTexts) {
        Paragraph paragraph = SampleParagraph(int(paragraphs.size()));
        // A zero byte ends a decoded field text, so the records that decoding gives never hold one.
        std::string readable = text.substr(0, text.find('\0'));
        // Only the three fields that travel as base64 take the shortened text: "zero\0byte"
        // becomes "zero" here. The plain members below keep the zero byte, because JSON carries it
        // as an escape and it reads back whole.
        paragraph.body = readable;
        paragraph.grade = readable;
        paragraph.assessText = readable;
        // An empty text is swapped for "0", the value a decoded record holds when the server sent
        // no checksum. Left empty, the record written and the record read couldn't be equal.
        paragraph.checksum = text.empty() ? "0" : text;
        paragraph.scaler = text.empty() ? "0" : text;
        paragraph.updatedOn = text;
        paragraphs.push_back(paragraph);
    }
    for (const std::string& raw : kUnreadableBodies)
        paragraphs.push_back(UnreadableParagraph(raw));
    // Numbers at their bounds, negative ones and zeros.
    Paragraph bounds = SampleParagraph(0);
    // These numbers are set over a sample record, so the texts stay ordinary and a failure in this
    // row points to the numbers.
    bounds.id = kMax32;
    bounds.report = kMin32;
    bounds.student = -1;
    bounds.subject = kMin32;
    bounds.document = 0;
    bounds.words = kMax32;
    bounds.user = kMin32;
    paragraphs.push_back(bounds);
    // All zeros and empty texts, with the checksum a decoded record has when the server sent none.
    Paragraph empty;
    // A newly made record has an empty checksum, which would come back as "0" and fail the
    // comparison.
    empty.checksum = "0";
    paragraphs.push_back(empty);

    std::vector<Paragraph> read = ReadParagraphs(Json(WriteParagraphsReply(paragraphs)));
    // Both lists are indexed together next, so a row lost or added has to end the test here.
    ASSERT_EQ(read.size(), paragraphs.size());
    for (size_t i = 0; i < paragraphs.size(); ++i)
        ExpectSameParagraph(read[i], paragraphs[i], "paragraph " + Number(i));
}

TEST(Writers, ParagraphsDecodedFromAReplyReadBackEqualThroughACopy)
{
    // Records as the decoders make them from a server's reply (marks removed, an enciphered body
    // this computer can't read), written to a copy and read again: the copy changes nothing.
    SetFieldKey("");
    // The first row has all fifteen members, the second only an id and a body, and the third none.
    // An empty object still counts as a section, so three records are expected, the missing
    // members having their defaults.
    std::string reply = R"({"status":"ok","paragraphs":[)"
        R"({"id":"1","report_id":"2","student_id":"3","subject_id":"-4","document_id":"5","state_id":"2",)"
        R"("assessment_id":"1","words":"6","user_id":"7","body":")"
        + Base64Url("[?Sam] tried [!hard] \xf0\x9f\x98\x80") + R"(","grade":")" + Base64Url("A") + R"(",)"
        R"("assesstext":"","checksum":"99","scaler":"","updated_on":"2024-01-02 03:04:05"},)"
        R"({"id":"8","body":"~AAAAAAAAAAAAAAAAAAAAAA"},{}]})";
    std::vector<Paragraph> decoded = ReadParagraphs(Json(reply));
    ASSERT_EQ(decoded.size(), 3u);
    // These are the conditions the rest of the test relies on: the marks must already be gone and
    // the second body must already count as unreadable, or the copy would be compared with the
    // wrong thing.
    ASSERT_EQ(decoded[0].body, "Sam tried hard \xf0\x9f\x98\x80");
    ASSERT_TRUE(decoded[1].bodyUnreadable);

    // The comparison is with the decoded records, not with the reply text. The marks were removed
    // on the first reading, so the copy holds the encoding of the text without them and can't
    // match the reply's first body.
    std::vector<Paragraph> again = ReadParagraphs(Json(WriteParagraphsReply(decoded)));
    ASSERT_EQ(again.size(), decoded.size());
    for (size_t i = 0; i < decoded.size(); ++i)
        ExpectSameParagraph(again[i], decoded[i], "paragraph " + Number(i));
    EXPECT_EQ(again[1].rawBody, "~AAAAAAAAAAAAAAAAAAAAAA");
}

// A copy written after a save keeps the server's own rows of the sections the save left alone
// (the server writes its rows otherwise than this program: blanks, another order of members),
// so that the next sign-in's reply is read against them and only the saved sections are
// decoded again.
TEST(Writers, ParagraphsStillAsTheServersReplyGaveThemKeepItsRows)
{
    SetFieldKey("");
    // Gives a row as the server lays it out: a blank after each colon and the body first. row(2,
    // "Two.") has id 2, pupil 12, checksum 14 and a time ending in 02. The ids must stay below 10,
    // because the id is the last digit of the seconds.
    auto row = [](int id, const std::string& body) {
        return "{\"body\": \"" + Base64Url(body) + "\", \"id\": \"" + Number(id) + "\", \"student_id\": \"" + Number(id + 10)
            + "\", \"subject_id\": \"-1\", \"checksum\": \"" + Number(id * 7) + "\", \"updated_on\": \"2026-12-01 10:00:0"
            + Number(id) + "\"}";
    };
    // Rows are joined with a comma and a blank, again unlike this program's own writing, so a copy
    // can only contain a row exactly if it was taken over from the reply.
    auto reply = [](const std::vector<std::string>& rows) {
        std::string text = "{\"status\": \"ok\", \"paragraphs\": [";
        for (size_t i = 0; i < rows.size(); ++i)
            text += (i ? ", " : "") + rows[i];
        return text + "]}";
    };
    const std::vector<std::string> rows = { row(1, "One."), row(2, "Two."), row(3, "Three."), row(4, "Four.") };
    const std::string server = reply(rows);
    const std::vector<Paragraph> sections = ReadParagraphs(Json(server));
    ASSERT_EQ(sections.size(), 4u);

    // `now` is the list to be written and `kept` how many of its sections should be found
    // unchanged among the server's rows.
    struct Case {
        const char* what;
        std::vector<Paragraph> now;
        size_t kept;
    };
    // Saving changes the body and the checksum together: section 2 had checksum 14 and now has 15.
    // It no longer matches its old row, so three of the four are kept.
    std::vector<Paragraph> changed = sections;
    changed[1].body = "Two, saved.";
    changed[1].checksum = "15";
    // The sections are moved round and a new one is added at the end. Four are still kept, which
    // shows that sections are matched with their rows wherever they stand, while the new one has
    // no row and has to be written afresh.
    std::vector<Paragraph> moved = { sections[3], sections[0], sections[1], sections[2], Paragraph {} };
    moved.back().checksum = "0";
    const Case cases[] = {
        { "nothing changed", sections, 4 },
        { "one section saved", changed, 3 },
        { "a new section, the rest in another order", moved, 4 },
        { "a section gone", { sections[0], sections[2] }, 2 },
    };
    for (const Case& c : cases) {
        // No case expects 99, so a count the writer failed to set can't pass as a right answer.
        size_t kept = 99;
        // The writer gets the sections as they are now, the server's reply text, and the sections
        // as that reply gave them. Comparing the first with the last tells it which rows of the
        // text it may take over.
        const std::string text = WriteParagraphsReply(c.now, server, sections, &kept);
        EXPECT_EQ(kept, c.kept) << c.what;
        // Every kept section is the server's row itself.
        for (const Paragraph& paragraph : c.now) {
            for (size_t i = 0; i < sections.size(); ++i) {
                // A section counts as untouched here when its id, body and checksum agree with
                // those first decoded, and its row must then appear in the copy character for
                // character.
                if (paragraph.id == sections[i].id && paragraph.body == sections[i].body && paragraph.checksum == sections[i].checksum)
                    EXPECT_NE(text.find(rows[i]), std::string::npos) << c.what << ": row " << i;
            }
        }
        // And it reads as the sections do now.
        const std::vector<Paragraph> read = ReadParagraphs(Json(text));
        // A wrong size would mean that the row of a removed section was carried along, or that a
        // new one was dropped.
        ASSERT_EQ(read.size(), c.now.size()) << c.what;
        for (size_t i = 0; i < read.size(); ++i)
            ExpectSameParagraph(read[i], c.now[i], std::string(c.what) + ", section " + Number(i));
    }

    // The next sign-in's reply, with the saved section as the server writes it: only that one
    // is decoded against the copy written after the save.
    std::vector<std::string> after = rows;
    // Written out by hand because row() would give checksum 2 * 7 = 14, and the saved section has
    // 15. The layout is still the server's, blanks and order included.
    after[1] = "{\"body\": \"" + Base64Url("Two, saved.") + "\", \"id\": \"2\", \"student_id\": \"12\", \"subject_id\": \"-1\", "
               "\"checksum\": \"15\", \"updated_on\": \"2026-12-01 10:00:02\"}";
    // Rows 1, 3 and 4 stand in the copy just as the server sends them, so they needn't be decoded.
    // Row 2 holds the same content but was written in this program's layout, which differs from
    // the server's, so it is the one that is decoded.
    KeptSections keptAfterSave(WriteParagraphsReply(changed, server, sections));
    ASSERT_TRUE(keptAfterSave.Read(reply(after)));
    EXPECT_EQ(keptAfterSave.RowsDecoded(), 1u);
    // This program's own writing of the same sections has none of the server's rows.
    KeptSections keptOwnWriting(WriteParagraphsReply(changed));
    ASSERT_TRUE(keptOwnWriting.Read(reply(after)));
    // The contents agree here too, yet all four rows are decoded: what counts is the text of a
    // row, not its meaning.
    EXPECT_EQ(keptOwnWriting.RowsDecoded(), 4u);

    // A reply whose rows aren't its sections one for one, or no reply at all, keeps nothing.
    for (const std::string& other : { reply({ rows[0], rows[1] }), std::string("not a reply"), std::string() }) {
        // The count starts at 99 so that the 0 expected below has to be written by the call. Two
        // rows for four sections can't be paired, and the result must then equal the plain writing
        // exactly.
        size_t kept = 99;
        EXPECT_EQ(WriteParagraphsReply(changed, other, sections, &kept), WriteParagraphsReply(changed)) << other;
        EXPECT_EQ(kept, 0u) << other;
    }
}

TEST(Writers, RandomParagraphsReadBackEqual)
{
    // The generator gives the same sequence for the same seed, so a failing set of records can be
    // made again from its seed.
    std::mt19937_64 random(test::TestSeed());
    // Pieces of text: none makes a short mark, which reading removes (a written body has had
    // its marks removed already), and none is a zero byte, which ends a field text.
    const std::vector<std::string> pieces = { "a", "Z", " ", "\"", "\\", "/", "\n", "\r", "\t", "\x01", "\x7f",
        "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "[", "]", "?", "!", "[n]", "~", "null", "=" };
    auto text = [&] {
        std::string out;
        // Between 0 and 11 pieces are joined, so empty texts occur too.
        for (int n = int(random() % 12); n > 0; --n)
            out += pieces[random() % pieces.size()];
        // "[" followed by "?" or "!" would make a mark; break the pair up.
        for (size_t at; (at = out.find("[?")) != std::string::npos || (at = out.find("[!")) != std::string::npos;)
            out.erase(at, 1);
        // Removing one bracket can bring another up against the mark's second character: "[[?"
        // becomes "[?" and only then "?". That is why the loop above searches again after each
        // removal until neither pair is found.
        return out;
    };
    // The low 32 bits of the random number are taken as a signed value, so negative numbers are
    // about as common as positive ones and the whole range can occur.
    auto number = [&] { return std::int32_t(std::uint32_t(random())); };
    std::vector<Paragraph> paragraphs(200);
    for (Paragraph& paragraph : paragraphs) {
        paragraph.id = number();
        paragraph.report = number();
        paragraph.student = number();
        paragraph.subject = number();
        paragraph.document = number();
        paragraph.state = number();
        paragraph.assessment = number();
        paragraph.words = number();
        paragraph.user = number();
        // About one record in five is unreadable, which mixes both kinds of body within the same
        // list.
        paragraph.bodyUnreadable = random() % 5 == 0;
        // "@" is in neither base64 alphabet, so the body can't be read whatever follows.
        if (paragraph.bodyUnreadable)
            paragraph.rawBody = "~@" + text();
        else
            paragraph.body = text();
        paragraph.grade = text();
        paragraph.assessText = text();
        // The leading letters keep checksum and scaler from ever being empty, since an empty
        // checksum comes back as "0". The time below needs no such letter, as an empty one comes
        // back empty.
        paragraph.checksum = "c" + text();
        paragraph.scaler = "s" + text();
        paragraph.updatedOn = text();
    }
    std::vector<Paragraph> read = ReadParagraphs(Json(WriteParagraphsReply(paragraphs)));
    ASSERT_EQ(read.size(), paragraphs.size());
    for (size_t i = 0; i < paragraphs.size(); ++i)
        ExpectSameParagraph(read[i], paragraphs[i], "paragraph " + Number(i));
}

TEST(Writers, DocumentsReadBackEqual)
{
    std::vector<Document> documents;
    // For text i the slot used is the one where i + app divides by 4: text 0 goes to app1, text 1
    // to app4, text 2 to app3, text 3 to app2, and so on round. With 13 texts each slot is used at
    // least three times. App texts travel as plain JSON, so the one with a zero byte needs no
    // shortening.
    for (size_t i = 0; i < kAwkwardTexts.size(); ++i) {
        Document document = SampleDocument(int(i));
        // Each text in a different app slot, and every slot with it in turn.
        for (int app = 0; app < 4; ++app)
            document.app[app] = (i + app) % 4 == 0 ? kAwkwardTexts[i] : std::string();
        documents.push_back(document);
    }
    Document bounds = SampleDocument(0);
    bounds.id = kMax32;
    bounds.student = kMin32;
    // A year below zero has no use, but the writer and reader must pass it on rather than correct
    // it.
    bounds.year = -3;
    bounds.attended = kMin32;
    bounds.total = kMax32;
    documents.push_back(bounds);
    documents.push_back(Document {});

    // The reader is told which member holds the list, so the name given here has to be the one the
    // writer uses.
    std::vector<Document> read = ReadDocuments(Json(WriteDocumentsReply(documents)), "documents");
    ASSERT_EQ(read.size(), documents.size());
    for (size_t i = 0; i < documents.size(); ++i)
        ExpectSameDocument(read[i], documents[i], "document " + Number(i));
}

// [SECTION] Read by another JSON reader

namespace {

class WritersPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to use a
        // server that didn't start.
        ASSERT_TRUE(server.Start(false, error)) << error;
    }

    // What the stand-in server's reader makes of `text`; a failure when it can't read it.
    Value PeerRead(const std::string& text)
    {
        // The answer comes back as the same Value type the program's own parser fills, so
        // StringMembers and the expected lists serve for both readers. A refused text is recorded
        // as a failure and the value returned as it stands.
        Value value;
        std::string error;
        EXPECT_TRUE(server.ParseJson(text, value, error)) << error << "\n" << text;
        return value;
    }

    test::SchoolServer server;
};

}

TEST_F(WritersPeerTest, ThePeerRefusesWhatIsNotJson)
{
    // The check is only worth something if the peer's reader is strict.
    for (const std::string bad : { "", "{", R"({"a":"b",})", "{\"a\":\"line\nbreak\"}", "{\"a\":NaN}",
             "\xef\xbb\xbf{}", "{\"a\":\"\xff\"}", R"({"a":"b"} x)" }) {
        // The refused texts are an empty one, an unclosed object, a comma before the closing
        // brace, a raw line break inside a string, NaN, a byte order mark, a byte that isn't
        // UTF-8, and words after the end. Python's json.loads accepts NaN unless told otherwise,
        // so that refusal has to be arranged on the peer's side.
        Value value;
        std::string error;
        EXPECT_FALSE(server.ParseJson(bad, value, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    Value value;
    std::string error;
    // Shows that the peer doesn't simply refuse everything, and that it joins surrogate pairs:
    // D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which is F0 9F 98 80 in UTF-8.
    ASSERT_TRUE(server.ParseJson(R"({"a":"\ud83d\ude00","b":["c"]})", value, error)) << error;
    EXPECT_EQ(value.Get("a").text, "\xf0\x9f\x98\x80");
}

TEST_F(WritersPeerTest, ReplyTextsReadAsTheirRecords)
{
    std::vector<Paragraph> paragraphs;
    std::vector<Document> documents;
    for (size_t i = 0; i < kAwkwardTexts.size(); ++i) {
        const std::string& text = kAwkwardTexts[i];
        Paragraph paragraph = SampleParagraph(int(i));
        // The text goes in whole, zero byte included. Nothing is decoded into records in this
        // test; the expected members are encoded from the same text, so the shortening that
        // reading does plays no part.
        paragraph.body = text;
        paragraph.grade = text;
        paragraph.assessText = text;
        paragraph.checksum = text;
        paragraph.scaler = text;
        paragraph.updatedOn = text;
        paragraphs.push_back(paragraph);
        // The writer goes by the flag alone, so each awkward text can serve as a raw body here,
        // even one that could have been read.
        paragraphs.push_back(UnreadableParagraph(text));
        Document document = SampleDocument(int(i));
        // All four slots get the same text. For the empty text this means that the document has no
        // app members, the same as DocumentMembers expects.
        for (std::string& app : document.app)
            app = text;
        documents.push_back(document);
    }
    paragraphs.push_back(Paragraph {});
    documents.push_back(Document {});

    Value reply = PeerRead(WriteParagraphsReply(paragraphs));
    // The keys are compared as an ordered list, so this also shows that "status" comes first and
    // nothing else is in the reply.
    ASSERT_EQ(reply.keys, (std::vector<std::string> { "status", "paragraphs" }));
    EXPECT_EQ(reply.Get("status").text, "ok");
    ASSERT_EQ(reply.Get("paragraphs").items.size(), paragraphs.size());
    for (size_t i = 0; i < paragraphs.size(); ++i)
        EXPECT_EQ(StringMembers(reply.Get("paragraphs").items[i]), ParagraphMembers(paragraphs[i])) << "paragraph " << i;

    reply = PeerRead(WriteDocumentsReply(documents));
    ASSERT_EQ(reply.keys, (std::vector<std::string> { "status", "documents" }));
    EXPECT_EQ(reply.Get("status").text, "ok");
    ASSERT_EQ(reply.Get("documents").items.size(), documents.size());
    for (size_t i = 0; i < documents.size(); ++i)
        EXPECT_EQ(StringMembers(reply.Get("documents").items[i]), DocumentMembers(documents[i])) << "document " << i;

    for (const auto& empty : { WriteParagraphsReply({}), WriteDocumentsReply({}) }) {
        Value value = PeerRead(empty);
        // Both members must be there before the second is looked at by position.
        ASSERT_EQ(value.values.size(), 2u) << empty;
        EXPECT_EQ(value.values[1].kind, json::KindArray) << empty;
        EXPECT_TRUE(value.values[1].items.empty()) << empty;
    }
}

// [SECTION] Upload writers

namespace {

// The members of a request's body, as this program's own reader reads them.
Members RequestMembers(const Request& request)
{
    // Going through StringMembers also checks that the body is a single object and that every
    // value in it is a quoted string, so each test that uses this function checks it too.
    return StringMembers(Json(request.Body()));
}

// The members of `members` after the first `skip`, for requests begun with credential fields.
Members After(const Members& members, size_t skip)
{
    // Stepping past the end of the list would be undefined behaviour. Limiting the step means that
    // a request shorter than its credentials gives an empty list and a failed comparison instead
    // of a crash.
    return Members(members.begin() + std::min(skip, members.size()), members.end());
}

Form SampleForm()
{
    // The numbers are all different, so two members whose values were exchanged can't go
    // unnoticed.
    Form form;
    form.id = 7;
    form.profile = 1;
    form.profile1 = 2;
    form.profile2 = 0;
    form.next = 8;
    form.year = 6;
    form.image = 12;
    form.name = "6B";
    form.matched = "6 Blue,Y6B";
    return form;
}

Student SampleStudent()
{
    // The forename and the known-as name differ on purpose, since they go out under member names
    // that are easily confused.
    Student student;
    student.id = 31;
    student.form = 4;
    student.profile = 0;
    student.year = 6;
    student.image = 9;
    student.gender = 2;
    student.upn = "A123456789012";
    student.knownAs = "Sam";
    student.forename = "Samantha";
    student.surname = "O'Neill";
    student.dob = "2014-09-30";
    student.email = "parents@example.org";
    student.copies = 2;
    return student;
}

User SampleUser()
{
    User user;
    user.id = 5;
    user.form = 4;
    user.image = 3;
    // The capitals matter: user names go out in lower case, and a login already in lower case
    // wouldn't show it.
    user.login = "JSmith";
    user.fullName = "Jane Smith";
    user.access = "F4,S3";
    user.subjects = "3,-17";
    user.email = "jane@example.org";
    user.students = 3;
    user.censor = 1;
    return user;
}

Details SampleDetails()
{
    Details details;
    details.report = 2;
    details.name = "Oakfield Primary";
    // The head, the deputy and the sessions are texts in this record though they go out as
    // numbers, so the writer has to convert them.
    details.headTeacher = "1";
    details.deputyHead = "2";
    details.sessions = "1";
    details.address = "1 Oak Lane\rOakfield";
    details.telephone = "01234 567890";
    details.website = "https://oakfield.example";
    details.email = "office@oakfield.example";
    details.image = 4;
    // Fields the details writer leaves to others.
    details.variables["page"] = "a4";
    details.vsubjects = "-17=Maths";
    details.gdpr.gdprDate = "2020-01-02 03:04:05";
    return details;
}

}

// A class is taken to be on the server when its id isn't zero, and so id -2 gives "old" as well.
// This differs from subjects, where only ids above zero do. A hidden class is marked solely by a
// "!" before its name; no member of its own says so.
TEST(Writers, AClassSaysOldOnlyWhenItIsOnTheServer)
{
    const struct {
        const char* name;
        std::int32_t id;
        bool hidden;
        Members expectedStart; // the members before "profile"
    } cases[] = {
        { "new", 0, false, { { "name", "6B" } } },
        { "changed", 7, false, { { "old", "7" }, { "name", "6B" } } },
        { "hidden", 7, true, { { "old", "7" }, { "name", "!6B" } } },
        { "negative id", -2, false, { { "old", "-2" }, { "name", "6B" } } },
    };
    for (const auto& one : cases) {
        Form form = SampleForm();
        form.id = one.id;
        form.hidden = one.hidden;
        Request request;
        WriteForm(request, form);
        Members expected = one.expectedStart;
        // These follow the name in each case, so the id and the hidden flag may change nothing
        // beyond the start of the list.
        Members rest = { { "profile", "1" }, { "profile1", "2" }, { "profile2", "0" }, { "next", "8" }, { "year", "6" },
            { "image", "12" }, { "matched", "6 Blue,Y6B" } };
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(RequestMembers(request), expected) << one.name;
    }
    // Nothing is checked: an empty name goes out empty, a negative number with its sign.
    Form odd;
    // The other fields keep their defaults. The id is 0, so there is no "old", which leaves 8
    // members with "name" at index 0 and "year" at index 5.
    odd.year = -1;
    Request request;
    WriteForm(request, odd);
    Members members = RequestMembers(request);
    ASSERT_EQ(members.size(), 8u);
    EXPECT_EQ(members[0], (std::pair<std::string, std::string>("name", "")));
    EXPECT_EQ(members[5], (std::pair<std::string, std::string>("year", "-1")));
}

TEST(Writers, AReportSetsNameHasABangWhenHidden)
{
    const struct {
        std::int32_t id;
        bool hidden;
        std::int32_t layout;
        Members expected;
    } cases[] = {
        { 0, false, 0, { { "name", "Summer 2024" }, { "layout", "0" } } },
        { 0, true, 2, { { "name", "!Summer 2024" }, { "layout", "2" } } },
        { 5, false, 1, { { "old", "5" }, { "name", "Summer 2024" }, { "layout", "1" } } },
        { 5, true, 1, { { "old", "5" }, { "name", "!Summer 2024" }, { "layout", "1" } } },
    };
    // The cases pair the id with the hidden flag in all four combinations, as each affects a
    // different member: the id decides whether "old" is there, and the flag changes the name.
    for (const auto& one : cases) {
        Report report;
        report.id = one.id;
        report.hidden = one.hidden;
        report.layout = one.layout;
        report.name = "Summer 2024";
        report.documents = "2024-06-01 10:00:00"; // never sent
        Request request;
        WriteReport(request, report);
        EXPECT_EQ(RequestMembers(request), one.expected) << one.id << " " << one.hidden;
    }
}

TEST(Writers, OnlyTheSchoolsOwnSubjectsSayOld)
{
    // "old" is sent from 1 upwards. The built-in ids below zero and the 0 of a new subject both go
    // without it, so the server isn't told to change an entry it would look up by such an id.
    const struct {
        std::int32_t id;
        bool old;
    } cases[] = { { -17, false }, { -1, false }, { 0, false }, { 1, true }, { 3, true } };
    for (const auto& one : cases) {
        Subject subject;
        subject.id = one.id;
        subject.name = "Science>Physics";
        subject.bank = "science.bank";
        subject.description = "never sent";
        Request request;
        Request& returned = WriteSubject(request, subject);
        // The writer hands back the request it was given, not another one, so a call can be used
        // directly where a request is wanted.
        EXPECT_EQ(&returned, &request);
        Members expected = { { "name", "Science>Physics" }, { "bank", "science.bank" } };
        if (one.old)
            expected.insert(expected.begin(), std::pair<std::string, std::string>("old", Number(one.id)));
        EXPECT_EQ(RequestMembers(request), expected) << one.id;
    }
}

TEST(Writers, APupilsMembersCarryTheKnownAsNameAsForename)
{
    Student student = SampleStudent();
    Request request;
    // The names cross over: "proper" carries the forename, Samantha, and "forename" carries the
    // known-as name, Sam. The free texts go out as base64, while the upn, the date and the numbers
    // go out plain.
    WriteStudent(request, student);
    EXPECT_EQ(RequestMembers(request),
        (Members {
            { "old", "31" },
            { "upn", "A123456789012" },
            { "proper", Base64Url("Samantha") },
            { "forename", Base64Url("Sam") },
            { "surname", Base64Url("O'Neill") },
            { "dob", "2014-09-30 00:00:00" },
            { "gender", "2" },
            { "form", "4" },
            { "profile", "0" },
            { "year", "6" },
            { "image", "9" },
            { "email", Base64Url("parents@example.org") },
            { "copies", "2" },
        }));

    // A new pupil has no "old"; empty free texts go out as empty values.
    Student fresh;
    // Without "old" there are 12 members in place of 13 and each index moves down by one, so the
    // date of birth is at 4. An empty date isn't sent empty like the names but as the word NULL.
    Request freshRequest;
    WriteStudent(freshRequest, fresh);
    Members members = RequestMembers(freshRequest);
    ASSERT_EQ(members.size(), 12u);
    EXPECT_EQ(members[0].first, "upn");
    EXPECT_EQ(members[1], (std::pair<std::string, std::string>("proper", "")));
    EXPECT_EQ(members[4], (std::pair<std::string, std::string>("dob", "NULL")));
}

TEST(Writers, APupilsDateOfBirthGoesOutAsADateAndTime)
{
    // White space is first taken off both ends. A text of exactly ten characters then gets a
    // midnight time added, an empty one becomes NULL, and anything else goes out as it is. Only
    // the length is looked at, so "30/09/2014" gets a time as well, while "2014-09-300", at eleven
    // characters, doesn't.
    const struct {
        const char* dob;
        const char* expected;
    } cases[] = {
        { "2014-09-30", "2014-09-30 00:00:00" },
        { "  2014-09-30 ", "2014-09-30 00:00:00" },
        { "\t\n2014-09-30\r\f\v", "2014-09-30 00:00:00" },
        { "2014-09-30 08:15:00", "2014-09-30 08:15:00" },
        { " 2014-09-30 08:15:00\n", "2014-09-30 08:15:00" },
        { "", "NULL" },
        { " \t ", "NULL" },
        { "2014-9-3", "2014-9-3" },             // not ten characters: as it is
        { "30/09/2014", "30/09/2014 00:00:00" }, // ten characters, whatever they are
        { "2014-09-300", "2014-09-300" },
        { "null", "null" },
    };
    for (const auto& one : cases) {
        Student student = SampleStudent();
        student.dob = one.dob;
        Request request;
        WriteStudent(request, student);
        Members members = RequestMembers(request);
        // The sample pupil has an id, so "old" is present, the members are 13 and "dob" is at
        // index 5.
        ASSERT_EQ(members.size(), 13u);
        EXPECT_EQ(members[5].first, "dob");
        EXPECT_EQ(members[5].second, one.expected) << "\"" << one.dob << "\"";
    }
}

TEST(Writers, ATeachersUserNamesAndPassword)
{
    // "new" carries the name the server knows, or the record's login when it knows none. "user" is
    // added only when the login differs from the known name after both are lowered, so JSmith for
    // jsmith is no change of name. "pass" is added only for a password that isn't empty, stands
    // between the two, and holds the hash and not the password itself.
    const struct {
        const char* name;
        const char* known;    // the user name the server knows
        const char* login;    // the record's login
        const char* password; // the new password
        Members expectedStart; // the members before "email"
    } cases[] = {
        { "new teacher", "", "JSmith", "", { { "new", "jsmith" } } },
        { "new teacher with a password", "", "JSmith", "Blue-Sky-22",
            { { "new", "jsmith" }, { "pass", PasswordHash("Blue-Sky-22") } } },
        { "unchanged", "jsmith", "jsmith", "", { { "new", "jsmith" } } },
        { "known name in capitals", "JSMITH", "jsmith", "", { { "new", "jsmith" } } },
        { "letter case only", "jsmith", "JSmith", "", { { "new", "jsmith" } } },
        { "another login", "JSmith", "JaneS", "", { { "new", "jsmith" }, { "user", "janes" } } },
        { "another login and a password", "jsmith", "Jane.Smith", "New pass!",
            { { "new", "jsmith" }, { "pass", PasswordHash("New pass!") }, { "user", "jane.smith" } } },
        // Only A to Z change case; other bytes, those of UTF-8 included, stay as they are.
        { "non-ASCII", "\xc3\x89MILE", "\xc3\x89MILE", "", { { "new", "\xc3\x89mile" } } },
        { "non-ASCII, case of a non-ASCII letter", "\xc3\x89mile", "\xc3\xa9mile", "",
            { { "new", "\xc3\x89mile" }, { "user", "\xc3\xa9mile" } } },
    };
    for (const auto& one : cases) {
        User user = SampleUser();
        user.login = one.login;
        Request request;
        WriteUser(request, user, one.known, one.password);
        Members expected = one.expectedStart;
        // These come after the user names and the password in each case, so a missing "pass" or
        // "user" shifts them but never changes them.
        Members rest = { { "email", Base64Url("jane@example.org") }, { "fullname", Base64Url("Jane Smith") },
            { "form", "4" }, { "image", "3" }, { "access", "F4,S3" }, { "subjects", "3,-17" }, { "censor", "1" },
            { "students", "3" } };
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(RequestMembers(request), expected) << one.name;
    }
}

TEST(Writers, SchoolDetailsReadTheirPeopleAsNumbers)
{
    // Leading blanks are skipped, digits are read up to the first other character, and a text that
    // starts with none gives 0: "7x" is 7 and "x7" is 0. A number too large for 64 bits stops at
    // the maximum instead of wrapping round.
    const struct {
        const char* text;
        const char* expected;
    } numbers[] = {
        { "", "0" }, { "12", "12" }, { " 12", "12" }, { "7x", "7" }, { "-3", "-3" }, { "x7", "0" },
        { "99999999999999999999", "9223372036854775807" },
    };
    for (const auto& number : numbers) {
        // The same text goes into three fields, so one row shows that sessions, head and deputy
        // are all converted by the same rule.
        Details details = SampleDetails();
        details.headTeacher = number.text;
        details.deputyHead = number.text;
        details.sessions = number.text;
        Request request;
        WriteDetails(request, details);
        // The whole list is compared, so this also shows that the page variable, the subject names
        // and the data protection fields set in the sample stay out of this request.
        EXPECT_EQ(RequestMembers(request),
            (Members {
                { "name", Base64Url("Oakfield Primary") },
                { "address", Base64Url("1 Oak Lane\rOakfield") },
                { "telephone", Base64Url("01234 567890") },
                { "website", Base64Url("https://oakfield.example") },
                { "email", Base64Url("office@oakfield.example") },
                { "sessions", number.expected },
                { "head", number.expected },
                { "deputy", number.expected },
                { "image", "4" },
                { "report", "2" },
            }))
            << "\"" << number.text << "\"";
    }
}

TEST(Writers, DataProtectionDatesThatArentRealGoOutAsTheZeroDate)
{
    const std::string zero = "0000-00-00 00:00:00";
    // The first four characters must form a year of 2018 or later, and then the text goes out
    // unchanged: "2018" alone passes. "201" is too short, "20x9" isn't a number, and a leading
    // blank pushes the year out of place because nothing is trimmed here, unlike a pupil's date of
    // birth.
    const struct {
        const char* date;
        std::string expected;
    } cases[] = {
        { "", zero },
        { "0000-00-00 00:00:00", zero },
        { "2017-12-31 23:59:59", zero },
        { "2018-01-01 00:00:00", "2018-01-01 00:00:00" },
        { "2024-05-06", "2024-05-06" },
        { "2018", "2018" },
        { "201", zero },
        { "null", zero },
        { "1999-01-01 00:00:00", zero },
        { "20x9-01-01", zero },
        { " 2024-05-06", zero }, // the first four characters aren't a year
    };
    for (const auto& one : cases) {
        // The date is put in both date fields, so each must follow the rule. The name of whoever
        // asked for deletion is left empty to show that its member is still sent.
        GdprFields fields;
        fields.gdprDate = one.date;
        fields.gdprName = "Helen Oak";
        fields.gdprDelete = one.date;
        fields.gdprDeleteName = "";
        fields.gdprBackup = "2024-01-01 00:00:00"; // never sent
        Request request;
        WriteGdprFields(request, fields);
        EXPECT_EQ(RequestMembers(request),
            (Members {
                { "gdprdate", one.expected },
                { "gdprname", Base64Url("Helen Oak") },
                { "gdprdelete", one.expected },
                { "gdprdelname", "" },
            }))
            << "\"" << one.date << "\"";
    }
}

TEST(Writers, UploadWritersFollowTheCredentialFields)
{
    // Writers append to a request the caller has begun: the credential fields stay first.
    Request request = MakeRequest({ "oakfield", "JSmith", "Blue-Sky-22" });
    // Counted before the writers run, so that the positions below are measured from the end of the
    // credentials.
    const size_t credentials = RequestMembers(request).size();
    ASSERT_EQ(credentials, 3u);
    // The two writers run one after the other on the same request, and neither may clear or close
    // what is already there.
    WriteDetails(request, SampleDetails());
    WriteGdprFields(request, SampleDetails().gdpr);
    Members members = RequestMembers(request);
    // This makes 3 + 10 + 4 = 17 members, so "name" is at index 3 and the first data protection
    // member at index 13. Their order is simply the order of the two calls.
    ASSERT_EQ(members.size(), credentials + 10 + 4);
    EXPECT_EQ(members[0].first, "username");
    EXPECT_EQ(members[credentials].first, "name");
    EXPECT_EQ(members[credentials + 10], (std::pair<std::string, std::string>("gdprdate", "2020-01-02 03:04:05")));
}

TEST_F(WritersPeerTest, RequestBodiesReadAsTheirFields)
{
    // The expected credentials are read by this program's parser, and those in each request by the
    // peer, so the two readers must agree on them.
    const Members credentials = StringMembers(Json(MakeRequest({ "oakfield", "jsmith", "Blue-Sky-22" }).Body()));
    for (const std::string& t : kAwkwardTexts) {
        const std::string where = "text \"" + t + "\"";
        // Checks that the request still begins with the credentials and returns what follows, so
        // each comparison below lists only the members its writer added. The limit on the step
        // keeps a short or refused request from being read past its end.
        auto peerMembers = [&](const Request& request) {
            Members members = StringMembers(PeerRead(request.Body()));
            EXPECT_EQ(Members(members.begin(), members.begin() + std::min(members.size(), credentials.size())),
                credentials)
                << where;
            return After(members, credentials.size());
        };
        // Each writer needs a request of its own: writers append, so a shared one would still hold
        // the members of the writer before.
        auto begun = [] { return MakeRequest({ "oakfield", "jsmith", "Blue-Sky-22" }); };

        Form form = SampleForm();
        // Hiding the class puts "!" directly before the awkward text, so an empty name goes out as
        // "!" alone.
        form.hidden = true;
        form.name = t;
        form.matched = t;
        Request formRequest = begun();
        WriteForm(formRequest, form);
        EXPECT_EQ(peerMembers(formRequest),
            (Members { { "old", "7" }, { "name", "!" + t }, { "profile", "1" }, { "profile1", "2" }, { "profile2", "0" },
                { "next", "8" }, { "year", "6" }, { "image", "12" }, { "matched", t } }))
            << where;

        Report report;
        report.id = 5;
        report.name = t;
        report.layout = 2;
        Request reportRequest = begun();
        WriteReport(reportRequest, report);
        EXPECT_EQ(peerMembers(reportRequest), (Members { { "old", "5" }, { "name", t }, { "layout", "2" } })) << where;

        Subject subject;
        subject.id = 3;
        subject.name = t;
        subject.bank = t;
        Request subjectRequest = begun();
        WriteSubject(subjectRequest, subject);
        EXPECT_EQ(peerMembers(subjectRequest), (Members { { "old", "3" }, { "name", t }, { "bank", t } })) << where;

        Student student = SampleStudent();
        student.upn = t;
        // The endings 1 and 2 keep the two names apart, so an exchange of "proper" and "forename"
        // would show even though both are built from the same text.
        student.forename = t + "1";
        student.knownAs = t + "2";
        student.surname = t;
        student.email = t;
        student.dob = "2014-09-30";
        Request studentRequest = begun();
        WriteStudent(studentRequest, student);
        EXPECT_EQ(peerMembers(studentRequest),
            (Members { { "old", "31" }, { "upn", t }, { "proper", Base64Url(t + "1") }, { "forename", Base64Url(t + "2") },
                { "surname", Base64Url(t) }, { "dob", "2014-09-30 00:00:00" }, { "gender", "2" }, { "form", "4" },
                { "profile", "0" }, { "year", "6" }, { "image", "9" }, { "email", Base64Url(t) }, { "copies", "2" } }))
            << where;

        User user = SampleUser();
        // With "New" in front, the login can't equal the known name jsmith for any of the texts,
        // not even the empty one, so "user" is expected each time.
        user.login = "New" + t;
        user.fullName = t;
        user.email = t;
        user.access = t;
        user.subjects = t;
        Request userRequest = begun();
        // An empty password would leave "pass" out and change the list of members, so an ordinary
        // word takes its place for the empty text.
        WriteUser(userRequest, user, "JSmith", t.empty() ? "pass" : t);
        EXPECT_EQ(peerMembers(userRequest),
            (Members { { "new", "jsmith" }, { "pass", PasswordHash(t.empty() ? "pass" : t) }, { "user", ToLower("New" + t) },
                { "email", Base64Url(t) }, { "fullname", Base64Url(t) }, { "form", "4" }, { "image", "3" }, { "access", t },
                { "subjects", t }, { "censor", "1" }, { "students", "3" } }))
            << where;

        Details details = SampleDetails();
        // Only the free texts are replaced. The numbers keep their sample values, since their
        // conversion has a test of its own.
        details.name = t;
        details.address = t;
        details.telephone = t;
        details.website = t;
        details.email = t;
        Request detailsRequest = begun();
        WriteDetails(detailsRequest, details);
        EXPECT_EQ(peerMembers(detailsRequest),
            (Members { { "name", Base64Url(t) }, { "address", Base64Url(t) }, { "telephone", Base64Url(t) },
                { "website", Base64Url(t) }, { "email", Base64Url(t) }, { "sessions", "1" }, { "head", "1" },
                { "deputy", "2" }, { "image", "4" }, { "report", "2" } }))
            << where;

        GdprFields fields;
        // The year at the front is enough for the date to be accepted, so whatever text follows
        // has to go out with it, escaped where JSON needs it. The deletion date is the bare text,
        // and none of the awkward texts begins with a year, so that one always becomes the zero
        // date.
        fields.gdprDate = "2021-02-03 " + t;
        fields.gdprName = t;
        fields.gdprDelete = t;
        fields.gdprDeleteName = t;
        Request gdprRequest = begun();
        WriteGdprFields(gdprRequest, fields);
        EXPECT_EQ(peerMembers(gdprRequest),
            (Members { { "gdprdate", "2021-02-03 " + t }, { "gdprname", Base64Url(t) },
                { "gdprdelete", "0000-00-00 00:00:00" }, { "gdprdelname", Base64Url(t) } }))
            << where;
    }
}
