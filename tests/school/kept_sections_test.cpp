// The kept section texts of a report set, read ahead of the server's reply: what they decode to
// is exactly what the reply would, and only a reply of the very same text, which the client
// would have taken, is known.

#include "school/kept_sections.h"

#include "foundation/json.h"
#include "school/reply_fields.h"
#include "school/school_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qm;

namespace {

// A reply of these rows, as the server writes one.
std::string Reply(const std::string& rows, const std::string& status = R"("status":"ok",)")
{
    return "{" + status + R"("paragraphs":[)" + rows + "]}";
}

// Rows of every kind the decoder meets: numbers as texts and as numbers, a body with short
// marks and an escape, an enciphered body this school's key can't read, fields missing or
// null, and an element that isn't an object.
const std::string kRows = R"({"id":"7","report_id":"9","student_id":"31","subject_id":"-2","document_id":"5",)"
                          R"("state_id":"3","assessment_id":2,"words":"4","user_id":"12","body":"W25dIHdyaXRlcyBbP3dlbGxdLg",)"
                          R"("grade":"QQ","assesstext":"QXQ","checksum":"c1","scaler":"1","updated_on":"2026-09-01 08:00:00"},)"
                          R"({"id":"8","body":"~QUJD","checksum":"","scaler":null},)"
                          R"({"id":"9","body":"null","grade":null,"student_id":"99999999999"},)"
                          R"(17,)"
                          R"({"id":"10","body":"Q2Fmw6kgQQ\u003d\u003d"})";

void ExpectSameSections(const std::vector<legacy::Paragraph>& got, const std::vector<legacy::Paragraph>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const legacy::Paragraph& a = got[i];
        const legacy::Paragraph& b = want[i];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.report, b.report);
        EXPECT_EQ(a.student, b.student);
        EXPECT_EQ(a.subject, b.subject);
        EXPECT_EQ(a.document, b.document);
        EXPECT_EQ(a.state, b.state);
        EXPECT_EQ(a.assessment, b.assessment);
        EXPECT_EQ(a.words, b.words);
        EXPECT_EQ(a.user, b.user);
        EXPECT_EQ(a.body, b.body);
        EXPECT_EQ(a.grade, b.grade);
        EXPECT_EQ(a.assessText, b.assessText);
        EXPECT_EQ(a.checksum, b.checksum);
        EXPECT_EQ(a.scaler, b.scaler);
        EXPECT_EQ(a.updatedOn, b.updatedOn);
        EXPECT_EQ(a.bodyUnreadable, b.bodyUnreadable);
        EXPECT_EQ(a.rawBody, b.rawBody);
    }
}

struct FieldKeyFor {
    explicit FieldKeyFor(const char* school) { legacy::SetFieldKey(school); }
    ~FieldKeyFor() { legacy::SetFieldKey(""); }
};

}

// The sections ReadParagraphs gives for a reply text.
std::vector<legacy::Paragraph> AsTheReplyReads(const std::string& reply)
{
    json::Value parsed;
    EXPECT_TRUE(json::Parse(reply, parsed));
    return legacy::ReadParagraphs(parsed);
}

TEST(KeptSections, TheSameTextIsTakenWholeAsTheReplyWouldRead)
{
    FieldKeyFor key("oakfield");
    const std::string text = Reply(kRows);
    const std::vector<legacy::Paragraph> fromReply = AsTheReplyReads(text);
    ASSERT_EQ(fromReply.size(), 5u);
    ASSERT_EQ(fromReply[0].body, "[n] writes well."); // the short mark gone, its word kept
    ASSERT_TRUE(fromReply[1].bodyUnreadable);

    KeptSections kept(text);
    ASSERT_TRUE(kept.Read(text));
    EXPECT_EQ(kept.RowsDecoded(), 0u);
    ExpectSameSections(kept.TakeParagraphs(), fromReply);
    EXPECT_EQ(kept.Sum(), KeptSections::SumOf(text));
    // Taken once.
    EXPECT_TRUE(kept.TakeParagraphs().empty());
}

// A body is read as the client would take it (a JSON object whose status is ok or missing,
// within the school limits), and then gives exactly the sections reading the reply gives;
// only its rows the kept text doesn't have are decoded. Any other body is left to the client.
TEST(KeptSections, OnlyTheRowsTheKeptTextLacksAreDecoded)
{
    FieldKeyFor key("oakfield");
    const std::string text = Reply(kRows);
    std::string oneByteOther = text;
    oneByteOther[oneByteOther.find("QQ")] = 'R';
    const std::string newRow = R"({"id":"11","body":"TmV3"},)";
    // A section's encoded text just past what the limits let a section's decoding reach.
    const std::string tooLongRow = R"({"id":"1","body":")" + std::string(legacy::kMaxSectionBytes / 3 * 4 + 8, 'Q') + R"("})";
    const std::string tooLong = Reply(tooLongRow);
    ASSERT_FALSE(legacy::ParagraphsTextPastLimits(tooLong).empty());

    struct Case {
        const char* what;
        std::string kept;
        std::string body;
        bool read;
        size_t decoded;
    };
    const Case cases[] = {
        { "the same text", text, text, true, 0 },
        { "one section changed", text, oneByteOther, true, 1 },
        { "a section added before the rest", text, Reply(newRow + kRows), true, 1 },
        { "a blank after the reply", text, text + " ", true, 0 },
        { "status OK in capitals", Reply("{}", R"("status":"OK",)"), Reply("{}", R"("status":"OK",)"), true, 0 },
        { "no status", Reply("{}", ""), Reply("{}", ""), true, 0 },
        { "no list of sections", R"({"status":"ok","paragraphs":{"id":"1"}})", R"({"status":"ok","paragraphs":{"id":"1"}})", true, 0 },
        { "a kept text that isn't JSON", text.substr(0, text.size() - 1), text, true, 5 },
        { "a kept text past the limits", tooLong, tooLong, false, 0 },
        { "a new section past the limits", text, Reply(tooLongRow + "," + kRows), false, 0 },
        { "a refusal", text, Reply(kRows, R"("status":"error: no",)"), false, 0 },
        { "not JSON", text, text.substr(0, text.size() - 1), false, 0 },
        { "not an object", text, "[" + kRows + "]", false, 0 },
    };
    for (const Case& c : cases) {
        KeptSections kept(c.kept);
        ASSERT_EQ(kept.Read(c.body), c.read) << c.what;
        if (!c.read)
            continue;
        EXPECT_EQ(kept.RowsDecoded(), c.decoded) << c.what;
        EXPECT_EQ(kept.Sum(), KeptSections::SumOf(c.body)) << c.what;
        SCOPED_TRACE(c.what);
        ExpectSameSections(kept.TakeParagraphs(), AsTheReplyReads(c.body));
    }
}

// A second answer (another attempt of the request) finds the kept sections taken by the
// first: it is decoded whole, and reads the same.
TEST(KeptSections, ASecondBodyIsDecodedWhole)
{
    FieldKeyFor key("oakfield");
    const std::string text = Reply(kRows);
    KeptSections kept(text);
    ASSERT_TRUE(kept.Read(text));
    ASSERT_TRUE(kept.Read(text));
    EXPECT_EQ(kept.RowsDecoded(), 5u);
    ExpectSameSections(kept.TakeParagraphs(), AsTheReplyReads(text));
}
