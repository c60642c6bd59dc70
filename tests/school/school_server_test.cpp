// The stand-in school server as the later parts of the program will meet it, through the
// real client and the real request fields: sections saved and their checksums agreed on,
// another teacher's edit coming back as a conflict, damaged texts, closed report sets, a
// moved school, and enciphered fields that read with the school's key.

#include "school/reply_fields.h"
#include "school/request_fields.h"
#include "school/school_client.h"
#include "support/school_server.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

using namespace qm::legacy;

namespace {

// Exercises school requests end to end: GoogleTest builds a new fixture for each test, so each has
// its own server, wake host and client. Requests come from Teacher or Save, or are built field by
// field when a test needs a wrong value. Run then turns the client's asynchronous Send into a
// plain call that returns the Reply. Outcomes come in two kinds: a refusal has ok false and an
// error text, while a conflict, a damaged text or a moved school arrives with ok true and shows
// only in the reply's data. The field key is kept outside the fixture.
class StandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // The server has to be started first, because the client's settings take their address
        // from it. A failed ASSERT here ends SetUp, and GoogleTest then skips the test body.
        ASSERT_TRUE(server.Start(false, error)) << error;
        ClientSettings settings;
        settings.host = server.HostPort();
        settings.useSsl = false;
        client.Configure(settings);
        ASSERT_TRUE(client.StartWorker(&host));
    }
    // The key is set through a free function, so it would outlast the test that set it. The
    // enciphered fields test expects to begin without one.
    void TearDown() override { SetFieldKey(""); }

    Request Teacher() const
    {
        return MakeRequest({ qm::test::kStandInSchool, qm::test::kStandInTeacher.login, qm::test::kStandInTeacher.password });
    }

    // Sends one request and waits for its reply. The callback runs inside Deliver, on the test's
    // own thread, and writes to the local result, so Deliver has to come before the return. If no
    // reply is delivered, the caller gets a default Reply.
    Reply Run(const std::string& name, const Request& request, bool fewerAttempts = false)
    {
        Reply result;
        // Counted before Send: a quick reply could wake the host before a later count was taken,
        // and the wait would then be for a wake that never comes.
        int before = host.Wakes();
        client.Send(name, request.Body(), fewerAttempts, [&](const Reply& reply) { result = reply; });
        EXPECT_TRUE(host.WaitForWakes(before + 1));
        client.Deliver();
        return result;
    }

    // A section save with the fields in the order the program sends them.
    Request Save(const std::string& text, int report, int document, int subject, int student, const std::string& oldcheck)
    {
        Request request = Teacher();
        request.Add("newcheck", TextChecksum(text))
            .Add("body", Base64Url(text))
            .AddNumber("report", report)
            .AddNumber("state", 2)
            .AddNumber("assessment", 2)
            .Add("assesstext", Base64Url("EXS"))
            .AddNumber("words", 3)
            .Add("scaler", "0")
            .Add("grade", Base64Url("2,B"))
            .AddNumber("document", document)
            .AddNumber("subject", subject)
            .AddNumber("student", student);
        // The checksum the caller last got for this section, or "0" when it has none yet. The
        // server compares it to tell whether someone else has saved in between.
        request.Add("oldcheck", oldcheck);
        return request;
    }

    // Members are destroyed in reverse order, so the client goes first, while the host it was
    // given a pointer to and the server it talks to still exist.
    qm::test::SchoolServer server;
    qm::test::WakeHost host;
    Client client;
};

}

TEST_F(StandInTest, ASavedSectionIsAgreedOnAndAnotherTeachersEditIsAConflict)
{
    // Characters beyond U+00FF make the checksum's single-byte form differ from the UTF-8.
    const std::string text = "Caf\xc3\xa9 \xc5\xb5 and \xf0\x9f\x98\x80 [n] works hard.";
    Reply saved = Run("saveparagraph", Save(text, 1, 1, 3, 1, "0"), true);
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_NE(saved.data.Get("id").Text(), "0");
    // The length is counted in UTF-8 bytes, not characters: this text has 28 characters but takes
    // 33 bytes, so "33" is expected.
    EXPECT_EQ(saved.data.Get("lencheck").Text(), std::to_string(text.size()));
    // A body in the reply is what marks a conflict, so a save that was accepted must not have one.
    EXPECT_FALSE(saved.data.Has("body"));
    std::string checksum = saved.data.Get("checksum").Text();
    ASSERT_FALSE(checksum.empty());

    // Saved again with the checksum it gave: no conflict.
    Request again = Save(text + " Again.", 1, 1, 3, 1, checksum);
    again.Add("paragraph", saved.data.Get("id").Text());
    Reply second = Run("saveparagraph", again, true);
    ASSERT_TRUE(second.ok);
    EXPECT_FALSE(second.data.Has("body"));
    checksum = second.data.Get("checksum").Text();

    // Another teacher saves the section; our next save, with the checksum we hold, gets their
    // version back with all of its fields.
    ASSERT_TRUE(server.Edit(R"({"student":1,"subject":3,"body":"Theirs \u00e9.","user":3,"state":3,"assessment":1,"scaler":"20"})"));
    // The checksum held here dates from before the edit, which makes it stale. No paragraph id is
    // sent this time, and the conflict must still be found.
    Reply conflict = Run("saveparagraph", Save("Mine.", 1, 1, 3, 1, checksum), true);
    ASSERT_TRUE(conflict.ok);
    EXPECT_EQ(FieldText(conflict.data.Get("body").Text()), "Theirs \xc3\xa9.");
    EXPECT_EQ(conflict.data.Get("olduser").Text(), "3");
    EXPECT_EQ(conflict.data.Get("state").Text(), "3");
    EXPECT_EQ(conflict.data.Get("assessment").Text(), "1");
    EXPECT_EQ(conflict.data.Get("scaler").Text(), "20");
    EXPECT_NE(conflict.data.Get("checksum").Text(), checksum);
}

TEST_F(StandInTest, ADamagedTextIsNotStored)
{
    ASSERT_TRUE(server.Script(R"([{"request":"saveparagraph","lencheck":-1}])"));
    Reply reply = Run("saveparagraph", Save("Short.", 1, 1, 3, 1, "0"), true);
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.data.Get("lencheck").Text(), "-1");
    // A checksum that doesn't match the text is a damaged text too.
    Request tampered = Teacher();
    tampered.Add("newcheck", "12345").Add("body", Base64Url("Short.")).AddNumber("report", 1).AddNumber("document", 1)
        .AddNumber("subject", 3).AddNumber("student", 1).Add("oldcheck", "0");
    EXPECT_EQ(Run("saveparagraph", tampered, true).data.Get("lencheck").Text(), "-1");
    qm::json::Value tables = server.Tables();
    // Neither attempt may leave a row behind. Subject 3 with student 1 is the pair both saves
    // used.
    for (const auto& row : tables.Get("paragraphs").items)
        EXPECT_FALSE(row.Get("subject_id").Text() == "3" && row.Get("student_id").Text() == "1");
}

TEST_F(StandInTest, PastReportSetsCantBeWrittenAndReportsAreMadeOnce)
{
    Reply past = Run("saveparagraph", Save("Late.", 2, 5, 1, 1, "0"), true);
    EXPECT_FALSE(past.ok);
    EXPECT_EQ(past.error, "That report set is closed: its reports can't be changed.");

    Request make = Teacher();
    make.Add("idonly", "1").AddNumber("student", 4).AddNumber("form", 2).AddNumber("report", 1).AddNumber("profile", 1)
        .AddNumber("year", 4);
    Reply made = Run("downloaddocument", make, true);
    ASSERT_TRUE(made.ok);
    std::string id = made.data.Get("document").Get("id").Text();
    EXPECT_NE(id, "");
    // The same request sent twice must give the same id, not a second report.
    EXPECT_EQ(Run("downloaddocument", make, true).data.Get("document").Get("id").Text(), id);
    EXPECT_TRUE(Run("saveparagraph", Save("First words.", 1, std::stoi(id), 1, 4, "0"), true).ok);
}

TEST_F(StandInTest, EncipheredFieldsReadWithTheSchoolsKey)
{
    Reply paragraphs = Run("getparagraphs", Teacher().AddNumber("report", 1));
    ASSERT_TRUE(paragraphs.ok);
    const qm::json::Value& rows = paragraphs.data.Get("paragraphs");
    // Guards the indexing of rows 0 and 1 below.
    ASSERT_GE(rows.items.size(), 2u);
    bool bad = false;
    EXPECT_EQ(FieldText(rows.items[1].Get("body").Text(), &bad), "");
    EXPECT_TRUE(bad) << "no key set yet";
    SetFieldKey("OakField");
    // The same row of the same reply is read again: fields stay enciphered in the reply and are
    // deciphered only on reading, so a key set later still works.
    EXPECT_EQ(FieldText(rows.items[1].Get("body").Text(), &bad), "[forename] is confident with fractions.");
    // The flag was left true by the failed read, so this also shows that a good read clears it.
    EXPECT_FALSE(bad);
    EXPECT_EQ(StripMarks(FieldText(rows.items[0].Get("body").Text())), "[forename] reads widely and with real enjoyment.");

    Reply names = Run("getusernames", MakeSchoolRequest("OAKFIELD"));
    ASSERT_TRUE(names.ok);
    std::vector<UserName> users = ReadUserNames(names.data);
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[1], (UserName { 2, "jsmith", "Jane Smith" }));
}

TEST_F(StandInTest, AMovedSchoolAndRefusedChecks)
{
    ASSERT_TRUE(server.Script(R"([{"request":"getusernames","moved":"https://api.slatewise.example/v1","merge":{"results":[]}}])"));
    Reply moved = Run("getusernames", MakeSchoolRequest("oakfield"));
    ASSERT_TRUE(moved.ok);
    EXPECT_EQ(moved.data.Get("moved").Text(), "https://api.slatewise.example/v1");
    // The move comes with an empty list of names, so a caller must look at the moved field and not
    // take this for a school without users.
    EXPECT_TRUE(ReadUserNames(moved.data).empty());

    // A check value that doesn't belong to the user name.
    Request forged;
    // The check value is made from a different user name than the one sent, which is the mismatch
    // the server has to refuse.
    forged.Add("username", "jsmith").Add("password", PasswordHash("Blue-Sky-22")).Add("check", CheckValue("pbrown"));
    Reply refused = Run("getdetails", forged);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "The request couldn't be checked.");
    EXPECT_EQ(Run("getusernames", MakeSchoolRequest("elmwood")).error, "No school has that code.");
}

namespace {

// The AI service as named requests: the credit record, a request charged by its comments and
// tier, a barred school and a tier it doesn't allow refused, token counts kept.
TEST_F(StandInTest, TheAiServiceAnswersAsNamedRequests)
{
    Reply credits = Run("aicredits", Teacher());
    ASSERT_TRUE(credits.ok) << credits.error;
    EXPECT_EQ(credits.data.Get("ai_banned").Text(), "false");
    EXPECT_EQ(credits.data.Get("balances").Get("included").Text(), "100");
    // Text gives an array back as its JSON, so the order and the lack of spaces matter in this
    // comparison.
    EXPECT_EQ(credits.data.Get("allowed_tiers").Text(), R"(["standard","advanced"])");
    EXPECT_EQ(credits.data.Get("costs").Get("advanced").Text(), "3");

    Request generate = Teacher();
    generate.Add("tier", "advanced").Add("system", "Be kind.").Add("prompt", "Rewrite it.").Add("kind", "rewrite").AddNumber("comments", 2);
    Reply answer = Run("aigenerate", generate, true);
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_FALSE(answer.data.Get("text").Text().empty());
    // The charge is the tier's cost times the comments: advanced costs 3, and 2 comments make 6,
    // which leaves 94 of the 100 included credits.
    EXPECT_EQ(answer.data.Get("credits").Get("charged").Text(), "6");
    EXPECT_EQ(answer.data.Get("credits").Get("balances").Get("included").Text(), "94");
    EXPECT_EQ(answer.data.Get("usage").Get("output_tokens").Text(), "7");

    Request premium = Teacher();
    premium.Add("tier", "premium").Add("prompt", "Rewrite it.");
    EXPECT_EQ(Run("aigenerate", premium, true).error, "The school doesn't allow that AI tier.");
    // Barred only now, since the charged request above needs the school allowed. The same generate
    // request is then sent again and must be refused.
    ASSERT_TRUE(server.SetAi(R"({"banned":true})"));
    EXPECT_EQ(Run("aicredits", Teacher()).data.Get("ai_banned").Text(), "true");
    EXPECT_EQ(Run("aigenerate", generate, true).error, "The school has turned AI off.");

    Request tokens = Teacher();
    tokens.AddNumber("increment", 250);
    EXPECT_TRUE(Run("updatetokens", tokens).ok);
    // Read from the server's own record: 250 added to 1200 gives 1450. The count is kept even
    // though the school is barred by now.
    EXPECT_EQ(server.LiveRecord("users", "login", "jsmith").Get("tokens").Text(), "1450");
}

}
