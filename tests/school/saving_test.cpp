// run-under: with-keyring
// Saving sections to the stand-in school server through qm::App: what saveparagraph carries
// on a first and a later save, the report made first for a pupil without one, text typed while
// a save is out, conflicts with another teacher's save and both ways out of them, damaged
// copies, failed saves and the 60-second timer, the saves that a change of pupil and a close
// request start, and the sections that are never sent.

#include "app/app.h"
#include "app/status_bar.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "school/demo_school.h"
#include "school/kept_sections.h"
#include "school/reply_fields.h"
#include "school/request_fields.h"
#include "support/school_app.h"
#include "support/school_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

using namespace qm;
using qm::test::SchoolServer;
using qm::test::ScopedEnv;

namespace {

// Positions in jsmith's class (Class 3): Amelia (id 1) then Ben (id 2); the layout's sections
// are English (subject 1), Mathematics (2) and Science (3).
constexpr int kAmelia = 0;
constexpr int kBen = 1;
constexpr int kEnglish = 0;
constexpr int kMaths = 1;

class SavingTest : public test::SchoolAppTest {
protected:
    // Until nothing is out and the work posted meanwhile has run.
    bool Settle()
    {
        bool settled = Pump([&] { return !app.saving && app.client->PendingCount() == 0; });
        app.RunPosted();
        return settled;
    }

    void SignIn(const std::string& login, const std::string& password)
    {
        app.signInPassword = password;
        app.StartServerSignIn(login);
        ASSERT_TRUE(Pump([&] { return !app.busy; }));
        ASSERT_EQ(app.screen, 4) << app.signInError;
        // The flush at the end of the sign-in finds nothing to send.
        ASSERT_TRUE(Settle());
    }

    // The fields of the requests of one name logged from position `from` on.
    std::vector<json::Value> Sent(const std::string& name, size_t from = 0) const { return server.SentFields(name, from); }

    size_t Logged() const { return server.Log().items.size(); }

    // The server's paragraph of a pupil and subject in the current report set, and its text.
    json::Value ServerParagraph(int pupilId, int subject) const
    {
        json::Value tables = server.Tables();
        for (const json::Value& paragraph : tables.Get("paragraphs").items) {
            if (paragraph.Get("report_id").Text() == "1" && paragraph.Get("student_id").Text() == std::to_string(pupilId)
                && paragraph.Get("subject_id").Text() == std::to_string(subject))
                return paragraph;
        }
        return json::Value {};
    }
    std::string ServerText(int pupilId, int subject) const
    {
        json::Value paragraph = ServerParagraph(pupilId, subject);
        return server.Tables().Get("texts").Get(paragraph.Get("id").Text()).Text();
    }

    Section& At(int pupil, int section) { return app.openClass.reports[size_t(pupil)].sections[size_t(section)]; }

    // One frame of the UI library in which only the popups of saving draw.
    void PopupFrame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1200, 800);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app.DrawConflictPopup();
        app.DrawNotSavedPopup();
        app.DrawCloseUnsavedPopup();
        closePopupOpen = ImGui::IsPopupOpen("Close the program?");
        ImGui::EndFrame();
    }

    test::ImGuiContextScope context;
    bool closePopupOpen = false; // at the end of the last PopupFrame
};

}

TEST_F(SavingTest, AFirstSaveHasNoParagraphAndALaterOneSendsTheServersChecksum)
{
    SignIn("jsmith", "Blue-Sky-22");
    EXPECT_EQ(At(kBen, kMaths).paragraph, 0);

    // First save: no "paragraph", oldcheck "0"; the reply's id becomes the paragraph id.
    const std::string first = "[forename] adds fractions with care.";
    ASSERT_TRUE(app.SetSectionText(kBen, kMaths, first, "Typing"));
    EXPECT_TRUE(app.HasUnsavedSections());
    size_t before = Logged();
    app.FlushSections();
    EXPECT_TRUE(app.saving);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(app.HasUnsavedSections());
    EXPECT_TRUE(app.lastSaveError.empty());

    std::vector<json::Value> saves = Sent("saveparagraph", before);
    ASSERT_EQ(saves.size(), 1u);
    const json::Value& sent = saves[0];
    EXPECT_FALSE(sent.Has("paragraph"));
    EXPECT_EQ(sent.Get("oldcheck").Text(), "0");
    EXPECT_EQ(sent.Get("newcheck").Text(), legacy::TextChecksum(first));
    EXPECT_EQ(sent.Get("body").Text(), legacy::Base64Url(first));
    EXPECT_EQ(sent.Get("report").Text(), "1");
    EXPECT_EQ(sent.Get("state").Text(), "2"); // started
    EXPECT_EQ(sent.Get("assessment").Text(), "0");
    EXPECT_EQ(sent.Get("words").Text(), "5"); // as it reads: "Ben adds fractions with care."
    EXPECT_EQ(sent.Get("scaler").Text(), "0");
    EXPECT_EQ(sent.Get("document").Text(), "2");
    EXPECT_EQ(sent.Get("subject").Text(), "2");
    EXPECT_EQ(sent.Get("student").Text(), "2");
    EXPECT_EQ(server.Log().items.back().Get("accepted").Text(), "true");

    json::Value stored = ServerParagraph(2, 2);
    ASSERT_FALSE(stored.Get("id").Text().empty());
    EXPECT_EQ(ServerText(2, 2), first);
    EXPECT_EQ(std::to_string(At(kBen, kMaths).paragraph), stored.Get("id").Text());
    EXPECT_EQ(At(kBen, kMaths).checksum, stored.Get("checksum").Text());
    EXPECT_EQ(At(kBen, kMaths).savedText, first);

    // The loaded paragraphs follow, and the offline copy was written once all was sent.
    bool loaded = false;
    for (const legacy::Paragraph& paragraph : app.schoolRecord.paragraphs) {
        if (paragraph.id == At(kBen, kMaths).paragraph) {
            loaded = true;
            EXPECT_EQ(paragraph.body, first);
            EXPECT_EQ(paragraph.state, 2);
            EXPECT_EQ(paragraph.checksum, At(kBen, kMaths).checksum);
            EXPECT_EQ(paragraph.user, 2);
        }
    }
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(app.offlineCopyChanged);

    // A later save sends the paragraph and the server's checksum.
    const std::string second = first + " He checks his answers.";
    const std::string token = At(kBen, kMaths).checksum;
    ASSERT_TRUE(app.SetSectionText(kBen, kMaths, second, "Typing"));
    before = Logged();
    app.FlushSections();
    ASSERT_TRUE(Settle());
    saves = Sent("saveparagraph", before);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].Get("paragraph").Text(), stored.Get("id").Text());
    EXPECT_EQ(saves[0].Get("oldcheck").Text(), token);
    EXPECT_EQ(ServerText(2, 2), second);
    EXPECT_FALSE(app.HasUnsavedSections());

    // A reply without a checksum leaves the one sent as the section's.
    ASSERT_TRUE(server.Script(R"([{"request":"saveparagraph","merge":{"checksum":""}}])"));
    ASSERT_TRUE(app.SetSectionText(kBen, kMaths, first, "Typing"));
    app.FlushSections();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(At(kBen, kMaths).checksum, legacy::TextChecksum(first));
    EXPECT_FALSE(app.HasUnsavedSections());
}

// The copy written after a save keeps the server's own rows of the sections the save left
// alone, with its sum, so that the next sign-in reads its reply against them; the copy reads
// as the tables do now.
TEST_F(SavingTest, TheCopyWrittenAfterASaveKeepsTheServersRowsOfTheOtherSections)
{
    SignIn("jsmith", "Blue-Sky-22");
    const std::int32_t report = app.schoolRecord.loadedReport;
    ASSERT_TRUE(app.serverSections);
    const std::string reply = app.serverSections->text;
    std::vector<json::RawMember> members;
    ASSERT_TRUE(json::ReadMembers(reply, members));
    const json::RawMember* list = json::FindRawMember(members, "paragraphs");
    ASSERT_NE(list, nullptr);
    std::vector<std::string_view> rows;
    ASSERT_TRUE(json::ReadItems(list->value, rows));
    ASSERT_GE(rows.size(), 2u);

    const std::string text = "Amy reads every evening, and aloud.";
    ASSERT_TRUE(app.SetSectionText(kAmelia, kEnglish, text, "Typing"));
    app.FlushSections();
    ASSERT_TRUE(Settle());
    ASSERT_FALSE(app.HasUnsavedSections());
    app.copyWriter.Flush();
    app.TakeCopySetTexts();
    const std::int32_t saved = At(kAmelia, kEnglish).paragraph;
    ASSERT_NE(saved, 0);

    const OfflineSet& set = app.offlineCopy.sets.at(report);
    EXPECT_EQ(set.sum, KeptSections::SumOf(set.paragraphs));
    size_t others = 0;
    for (std::string_view row : rows) {
        json::Value value;
        ASSERT_TRUE(json::Parse(row, value));
        if (value.Get("id").Text() == std::to_string(saved))
            continue;
        ++others;
        EXPECT_NE(set.paragraphs.find(row), std::string::npos) << row;
    }
    EXPECT_GT(others, 0u);
    json::Value copy;
    ASSERT_TRUE(json::Parse(set.paragraphs, copy));
    bool found = false;
    for (const legacy::Paragraph& paragraph : legacy::ReadParagraphs(copy)) {
        if (paragraph.id == saved) {
            found = true;
            EXPECT_EQ(paragraph.body, text);
        }
    }
    EXPECT_TRUE(found);

    // The copy on disk has the same, and the next sign-in takes the server's reply as it reads.
    app.ResetAfterSignOut();
    app.copyWriter.Flush();
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(ServerText(1, 1), text);
    EXPECT_EQ(At(kAmelia, kEnglish).text, text);
    EXPECT_EQ(app.offlineCopy.sets.at(report).sum, KeptSections::SumOf(app.offlineCopy.sets.at(report).paragraphs));
}

TEST_F(SavingTest, APupilWithoutAReportGetsOneBeforeTheSectionIsSaved)
{
    // Peter Brown's class: Callum, then Dana, who has no report in the current set.
    SignIn("pbrown", "Green-Hill-33");
    constexpr int kDana = 1;
    ASSERT_EQ(app.openClass.pupils[kDana].id, 4);
    ASSERT_EQ(app.openClass.reports[kDana].document, 0);
    ASSERT_TRUE(app.SetSectionText(kDana, 0, "Dana reads aloud with expression.", "Typing"));

    // Replies that don't make a report: the section stays changed and the reason is shown.
    struct Failure {
        const char* rule;
        const char* status;
    };
    const Failure failures[] = {
        { R"([{"request":"downloaddocument","merge":{"document":{"id":"0"}}}])", "Not saved: the school server didn't create the report." },
        { R"([{"request":"downloaddocument","merge":{"document":""}}])", "Not saved: the school server didn't create the report." },
        { R"([{"request":"downloaddocument","error":"That report set is closed."}])", "Not saved: That report set is closed." },
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.rule);
        ASSERT_TRUE(server.Script(failure.rule));
        size_t before = Logged();
        app.FlushSections();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(app.status, failure.status);
        EXPECT_TRUE(app.HasUnsavedSections());
        EXPECT_EQ(app.openClass.reports[kDana].document, 0);
        EXPECT_TRUE(Sent("saveparagraph", before).empty());
        EXPECT_FALSE(app.showNotSaved); // no action waits for the save
    }

    // The report is made ("idonly"), and the section goes into it.
    size_t before = Logged();
    app.FlushSections();
    ASSERT_TRUE(Settle());
    std::vector<json::Value> made = Sent("downloaddocument", before);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].Get("idonly").Text(), "1");
    EXPECT_EQ(made[0].Get("student").Text(), "4");
    EXPECT_EQ(made[0].Get("form").Text(), "2");
    EXPECT_EQ(made[0].Get("report").Text(), "1");
    EXPECT_EQ(made[0].Get("profile").Text(), "0");
    EXPECT_EQ(made[0].Get("year").Text(), "4");
    std::vector<json::Value> saves = Sent("saveparagraph", before);
    ASSERT_EQ(saves.size(), 1u);

    const std::int32_t document = app.openClass.reports[kDana].document;
    EXPECT_GT(document, 0);
    EXPECT_EQ(saves[0].Get("document").Text(), std::to_string(document));
    EXPECT_EQ(ServerText(4, 1), "Dana reads aloud with expression.");
    EXPECT_FALSE(app.HasUnsavedSections());
    bool listed = false;
    for (const legacy::Document& each : app.schoolRecord.documents)
        listed |= each.id == document && each.student == 4 && each.report == 1;
    EXPECT_TRUE(listed);
}

TEST_F(SavingTest, TextTypedWhileASaveIsOutStaysChangedAndGoesNext)
{
    SignIn("jsmith", "Blue-Sky-22");
    // Amelia's English holds no character the server's check can't see, so its save goes at
    // once, without a read of the server's copy first.
    const std::string first = "Amy reads widely.";
    const std::string later = "Amy reads widely and with care.";
    ASSERT_TRUE(app.SetSectionText(kAmelia, kEnglish, first, "Typing"));
    size_t before = Logged();
    app.FlushSections();
    ASSERT_TRUE(app.saving);
    ASSERT_TRUE(app.SetSectionText(kAmelia, kEnglish, later, "Typing"));

    // The first reply saves only what it carried; the later text goes at once after it.
    ASSERT_TRUE(Pump([&] { return At(kAmelia, kEnglish).savedText == first; }));
    EXPECT_TRUE(At(kAmelia, kEnglish).IsChanged());
    ASSERT_TRUE(Settle());
    std::vector<json::Value> saves = Sent("saveparagraph", before);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0].Get("body").Text(), legacy::Base64Url(first));
    EXPECT_EQ(saves[1].Get("body").Text(), legacy::Base64Url(later));
    EXPECT_EQ(ServerText(1, 1), later);
    EXPECT_FALSE(app.HasUnsavedSections());
}

TEST_F(SavingTest, AConflictEndsWithTheChosenVersionOnTheServerAndInTheSection)
{
    enum class Choice { KeepMine, UseTheirs };
    const std::string mine = "Amy reads every evening.";
    const std::string theirs = "Amy's reading has come on well this term.";
    for (Choice choice : { Choice::KeepMine, Choice::UseTheirs }) {
        SCOPED_TRACE(choice == Choice::KeepMine ? "keep mine" : "use theirs");
        if (app.signedInToSchool)
            app.ResetAfterSignOut();
        ASSERT_TRUE(server.Reset());
        SignIn("jsmith", "Blue-Sky-22");

        // Peter Brown saves Amy's English, with fields of his own, while Jane Smith writes it.
        ASSERT_TRUE(server.Edit(R"({"student":1,"subject":1,"body":")" + theirs
            + R"(","user":3,"state":3,"assessment":3,"assesstext":"GDS","grade":"3,A","scaler":"10"})"));
        const std::string token = ServerParagraph(1, 1).Get("checksum").Text();
        ASSERT_TRUE(app.SetSectionText(kAmelia, kEnglish, mine, "Typing"));
        app.FlushSections();
        ASSERT_TRUE(Settle());

        ASSERT_TRUE(app.conflict);
        EXPECT_FALSE(app.saving);
        EXPECT_EQ(app.conflictPupilId, 1);
        EXPECT_EQ(app.conflictRow, kAmelia);
        EXPECT_EQ(app.conflictColumn, kEnglish);
        EXPECT_EQ(app.serverText, theirs);
        EXPECT_EQ(app.serverChecksum, token);
        EXPECT_EQ(app.otherTeacher, "Peter Brown");
        EXPECT_EQ(app.serverFields.state, std::optional<std::int32_t>(kFinished));
        EXPECT_EQ(app.serverFields.assessment, std::optional<std::int32_t>(kAbove));
        EXPECT_EQ(app.serverFields.assessText, std::optional<std::string>("GDS"));
        EXPECT_EQ(app.serverFields.grade, std::optional<std::string>("3,A"));
        EXPECT_EQ(app.serverFields.scaler, std::optional<std::string>("10"));
        EXPECT_TRUE(app.HasUnsavedSections());
        EXPECT_EQ(ServerText(1, 1), theirs);

        // Nothing is sent while the conflict waits, not even by the 60-second timer.
        size_t before = Logged();
        AdvanceClock(61);
        app.RunPosted();
        EXPECT_FALSE(app.saving);
        EXPECT_EQ(Logged(), before);

        if (choice == Choice::KeepMine) {
            app.KeepMine();
            ASSERT_TRUE(Settle());
            std::vector<json::Value> saves = Sent("saveparagraph", before);
            ASSERT_EQ(saves.size(), 1u);
            EXPECT_EQ(saves[0].Get("oldcheck").Text(), token);
            EXPECT_EQ(ServerText(1, 1), mine);
            json::Value stored = ServerParagraph(1, 1);
            EXPECT_EQ(stored.Get("state_id").Text(), "2");
            EXPECT_EQ(stored.Get("user_id").Text(), "2");
            EXPECT_EQ(At(kAmelia, kEnglish).text, mine);
        } else {
            app.UseTheirs();
            ASSERT_TRUE(Settle());
            EXPECT_TRUE(Sent("saveparagraph", before).empty());
            EXPECT_EQ(ServerText(1, 1), theirs);
            // The other teacher's record whole, not a mix of theirs and ours.
            const Section& section = At(kAmelia, kEnglish);
            EXPECT_EQ(section.text, theirs);
            EXPECT_EQ(section.state, kFinished);
            EXPECT_EQ(section.assessment, kAbove);
            EXPECT_EQ(section.assessText, "GDS");
            EXPECT_EQ(section.grade, "3,A");
            EXPECT_EQ(section.scaler, "10");
            EXPECT_EQ(section.checksum, token);
            EXPECT_FALSE(section.IsChanged());
            for (const legacy::Paragraph& paragraph : app.schoolRecord.paragraphs) {
                if (paragraph.id == section.paragraph) {
                    EXPECT_EQ(paragraph.body, theirs);
                    EXPECT_EQ(paragraph.state, 3);
                    EXPECT_EQ(paragraph.grade, "3,A");
                    EXPECT_EQ(paragraph.scaler, "10");
                }
            }
            EXPECT_EQ(app.sectionPanePupil, -1);
            EXPECT_FALSE(app.undo.lastGroupMergeable);
        }
        EXPECT_FALSE(app.conflict);
        EXPECT_FALSE(app.HasUnsavedSections());
    }
}

TEST_F(SavingTest, ATextTheCheckCantSeeWholeIsComparedWithTheServersCopyFirst)
{
    // The server checks by the checksum of the text, as the school server does.
    ASSERT_TRUE(server.SetChecks(R"({"checksum":"crc"})"));
    SignIn("jsmith", "Blue-Sky-22");
    // Ben's English is saved as "Ben writes lively stories \u2014 \u00e9clair!" (a dash above
    // U+00FF); Amelia's English and Mathematics hold nothing above U+00FF.
    struct Case {
        int pupil;
        int section;
        const char* text;
        std::vector<std::string> requests;
    };
    const std::vector<std::string> alone { "saveparagraph" };
    const std::vector<std::string> read { "getparagraphs", "saveparagraph" };
    const Case cases[] = {
        { kAmelia, kEnglish, "Amy reads every evening.", alone },
        { kAmelia, kEnglish, "Amy reads every evening, \u00e9clair and all.", alone }, // Latin-1 only
        { kAmelia, kMaths, "Amy adds fractions \U0001F642.", read },                   // sends an emoji
        { kBen, kEnglish, "Ben writes lively stories.", read },                       // replaces the dash
        { kBen, kEnglish, "Ben writes lively stories again.", alone },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(app.SetSectionText(c.pupil, c.section, c.text, "Typing"));
        const size_t before = Logged();
        app.FlushSections();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(server.LoggedNames(before), c.requests);
        EXPECT_FALSE(app.conflict);
        EXPECT_FALSE(app.HasUnsavedSections());
        EXPECT_EQ(ServerText(app.openClass.pupils[size_t(c.pupil)].id, c.section + 1), c.text);
        // The server's checksum (Python's CRC-32) is the program's own of the text.
        EXPECT_EQ(At(c.pupil, c.section).checksum, legacy::TextChecksum(c.text));
    }
}

TEST_F(SavingTest, ChangesTheServersCheckCantSeeAreConflicts)
{
    ASSERT_TRUE(server.SetChecks(R"({"checksum":"crc"})"));
    SignIn("jsmith", "Blue-Sky-22");
    const std::string ours = "Welsh \u0175 \U0001F642";
    const std::string theirs = "Welsh \u0177 \U0001F600";
    ASSERT_EQ(legacy::TextChecksum(ours), legacy::TextChecksum(theirs));
    ASSERT_TRUE(app.SetSectionText(kBen, kMaths, ours, "Typing"));
    app.FlushSections();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(ServerText(2, 2), ours);
    // Ben's English as saved: "Ben writes lively stories \u2014 \u00e9clair!", started.
    const std::string english = ServerText(2, 1);

    struct Case {
        const char* what;
        int section;
        std::string edit;    // Peter Brown's save of the section
        std::string mine;    // what Jane Smith then saves
        std::string server;  // the server's text the conflict shows
        std::int32_t state;  // and its state
    };
    const Case cases[] = {
        { "another text of the same checksum", kMaths, R"({"student":2,"subject":2,"body":")" + theirs + R"(","user":3})",
            ours + " Da iawn.", theirs, kStarted },
        { "the same text, finished", kEnglish, R"({"student":2,"subject":1,"body":")" + english + R"(","user":3,"state":3})",
            english + " More.", english, kFinished },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(server.Edit(c.edit));
        ASSERT_TRUE(app.SetSectionText(kBen, c.section, c.mine, "Typing"));
        const size_t before = Logged();
        app.FlushSections();
        ASSERT_TRUE(Settle());
        // The server's copy was read, and nothing was written over it.
        EXPECT_EQ(server.LoggedNames(before), std::vector<std::string> { "getparagraphs" });
        ASSERT_TRUE(app.conflict);
        EXPECT_EQ(app.conflictRow, kBen);
        EXPECT_EQ(app.conflictColumn, c.section);
        EXPECT_EQ(app.serverText, c.server);
        EXPECT_EQ(app.otherTeacher, "Peter Brown");
        EXPECT_EQ(app.serverFields.state, std::optional<std::int32_t>(c.state));
        EXPECT_EQ(ServerText(2, c.section + 1), c.server);

        // Keeping hers sends it over theirs, which is now the saved copy.
        app.KeepMine();
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(app.conflict);
        EXPECT_FALSE(app.HasUnsavedSections());
        EXPECT_EQ(ServerText(2, c.section + 1), c.mine);
    }
}

TEST_F(SavingTest, ASectionAnotherTeacherEmptiedIsAConflict)
{
    for (const char* checks : { R"({"checksum":"version"})", R"({"checksum":"crc"})" }) {
        SCOPED_TRACE(checks);
        if (app.signedInToSchool)
            app.ResetAfterSignOut();
        ASSERT_TRUE(server.Reset());
        ASSERT_TRUE(server.SetChecks(checks));
        SignIn("jsmith", "Blue-Sky-22");
        ASSERT_TRUE(server.Edit(R"({"student":1,"subject":1,"body":"","user":3,"state":1})"));
        ASSERT_TRUE(app.SetSectionText(kAmelia, kEnglish, "Amy reads every evening.", "Typing"));
        app.FlushSections();
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(app.conflict);
        EXPECT_EQ(app.serverText, "");
        EXPECT_EQ(app.otherTeacher, "Peter Brown");
        EXPECT_EQ(ServerText(1, 1), "");

        // Theirs is taken: the section is empty, and stays so on the server.
        app.UseTheirs();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(At(kAmelia, kEnglish).text, "");
        EXPECT_FALSE(app.HasUnsavedSections());
        EXPECT_EQ(ServerText(1, 1), "");
    }
}

TEST_F(SavingTest, UseTheirsTakesTheirStateAndAssessmentWhenTheConflictNamesOnlyTheirText)
{
    // The server's conflict answer carries the text, its checksum and who saved it alone.
    ASSERT_TRUE(server.SetChecks(R"({"checksum":"crc","conflict":"text"})"));
    SignIn("jsmith", "Blue-Sky-22");
    // Jane Smith's Amelia's English is saved finished; then Peter Brown saves it started, above
    // expectations, while she writes it.
    ASSERT_TRUE(app.SetSectionState(kAmelia, kEnglish, kFinished));
    app.FlushSections();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(ServerParagraph(1, 1).Get("state_id").Text(), "3");
    ASSERT_TRUE(server.Edit(R"({"student":1,"subject":1,"body":"Amy's reading has come on well.","user":3,"state":2,"assessment":3})"));
    ASSERT_TRUE(app.SetSectionText(kAmelia, kEnglish, "Amy reads every evening.", "Typing"));
    ASSERT_EQ(At(kAmelia, kEnglish).state, kFinished);
    size_t before = Logged();
    app.FlushSections();
    ASSERT_TRUE(Settle());
    // The answer named no state: the server's paragraph was read for it.
    EXPECT_EQ(server.LoggedNames(before), (std::vector<std::string> { "saveparagraph", "getparagraphs" }));
    ASSERT_TRUE(app.conflict);
    EXPECT_EQ(app.serverText, "Amy's reading has come on well.");
    EXPECT_EQ(app.serverFields.state, std::optional<std::int32_t>(kStarted));
    EXPECT_EQ(app.serverFields.assessment, std::optional<std::int32_t>(kAbove));

    app.UseTheirs();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(At(kAmelia, kEnglish).state, kStarted);
    EXPECT_EQ(At(kAmelia, kEnglish).assessment, kAbove);
    EXPECT_FALSE(app.HasUnsavedSections());

    // A later edit of the text sends their state and assessment with it.
    ASSERT_TRUE(app.SetSectionText(kAmelia, kEnglish, "Amy's reading has come on well. She reads every evening.", "Typing"));
    app.FlushSections();
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(app.conflict);
    const json::Value stored = ServerParagraph(1, 1);
    EXPECT_EQ(ServerText(1, 1), "Amy's reading has come on well. She reads every evening.");
    EXPECT_EQ(stored.Get("state_id").Text(), "2");
    EXPECT_EQ(stored.Get("assessment_id").Text(), "3");
}

TEST_F(SavingTest, ATheirsThatCantBeReadIsKeptUnreadable)
{
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_TRUE(server.Script(R"([{"request":"saveparagraph","merge":{"body":"~AAAA","olduser":"3"}}])"));
    ASSERT_TRUE(app.SetSectionText(kAmelia, kEnglish, "Amy reads every evening.", "Typing"));
    app.FlushSections();
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(app.conflict);
    EXPECT_TRUE(app.serverText.empty());
    EXPECT_EQ(app.serverRawBody, "~AAAA");

    app.UseTheirs();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(At(kAmelia, kEnglish).unreadable);
    EXPECT_FALSE(app.HasUnsavedSections());
    EXPECT_FALSE(app.SectionReadOnlyReason(kAmelia, kEnglish).empty());
}

TEST_F(SavingTest, ADamagedCopyGoesOnceMoreAndTwiceInARowIsAFailedSave)
{
    SignIn("jsmith", "Blue-Sky-22");
    struct Case {
        int damaged; // replies in a row with a length check of -1
        size_t requests;
        bool saved;
    };
    // The last case shows the count starts afresh after a failure.
    const Case cases[] = { { 1, 2, true }, { 2, 2, false }, { 1, 2, true } };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(round);
        const std::string text = "Ben writes stories, draft " + std::to_string(++round) + ".";
        ASSERT_TRUE(server.Script(R"([{"request":"saveparagraph","lencheck":-1,"times":)" + std::to_string(c.damaged) + "}]"));
        ASSERT_TRUE(app.SetSectionText(kBen, kEnglish, text, "Typing"));
        size_t before = Logged();
        app.FlushSections();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Sent("saveparagraph", before).size(), c.requests);
        EXPECT_EQ(app.lengthRetries, 0);
        EXPECT_EQ(!app.HasUnsavedSections(), c.saved);
        if (c.saved) {
            EXPECT_EQ(ServerText(2, 1), text);
            EXPECT_TRUE(app.lastSaveError.empty());
        } else {
            EXPECT_EQ(app.status, "Not saved: the school server received a damaged copy of the section.");
            EXPECT_EQ(app.lastSaveError, "the school server received a damaged copy of the section.");
            EXPECT_EQ(At(kBen, kEnglish).savedText, ServerText(2, 1));
        }
    }
}

TEST_F(SavingTest, AFailedSaveStaysChangedAndTheTimerTriesAgain)
{
    SignIn("jsmith", "Blue-Sky-22");
    struct Case {
        const char* rule;
        const char* status; // empty: any "Not saved: " text
    };
    const Case cases[] = {
        { R"([{"request":"saveparagraph","error":"The school server is busy.","times":1}])", "Not saved: The school server is busy." },
        { R"([{"request":"saveparagraph","drop":true,"times":2}])", "" },
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::string text = "Ben's stories, take " + std::to_string(++round) + ".";
        ASSERT_TRUE(server.Script(c.rule));
        ASSERT_TRUE(app.SetSectionText(kBen, kEnglish, text, "Typing"));
        app.FlushSections();
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(app.saving);
        EXPECT_TRUE(app.HasUnsavedSections());
        EXPECT_FALSE(app.lastSaveError.empty());
        if (*c.status)
            EXPECT_EQ(app.status, c.status);
        else
            EXPECT_EQ(app.status, "Not saved: " + app.lastSaveError);
        EXPECT_FALSE(app.showNotSaved);

        // Not before 60 seconds; then the timer sends it.
        size_t before = Logged();
        app.RunPosted();
        EXPECT_EQ(Logged(), before);
        AdvanceClock(61);
        app.RunPosted();
        EXPECT_TRUE(app.saving);
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(app.HasUnsavedSections());
        EXPECT_TRUE(app.lastSaveError.empty());
        EXPECT_EQ(ServerText(2, 1), text);
    }
}

TEST_F(SavingTest, AnOkReplyThatIsntASaveIsAFailedSaveAndGoesAgain)
{
    SignIn("jsmith", "Blue-Sky-22");
    // Answers that say "ok" but carry nothing a save answers with: nothing is stored.
    const char* replies[] = {
        R"({"status":"ok"})",
        R"({"status":"ok","id":"0"})",
        R"({"status":"ok","id":[7],"checksum":"r90"})",
        R"({"status":"ok","id":"7","checksum":{"r":90}})",
        R"({"status":"ok","id":"7","checksum":"r90","body":5})",
        R"({"results":[]})",
        R"({"message":"We're sorry, but something went wrong. Phusion Passenger"})",
    };
    int round = 0;
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        const std::string text = "Ben's maths, try " + std::to_string(++round) + ".";
        ASSERT_TRUE(server.Script(std::string(R"([{"request":"saveparagraph","bad_reply":)") + reply + "}]"));
        ASSERT_TRUE(app.SetSectionText(kBen, kMaths, text, "Typing"));
        app.FlushSections();
        ASSERT_TRUE(Settle());
        EXPECT_TRUE(app.HasUnsavedSections());
        EXPECT_EQ(app.status, "Not saved: the school server didn't confirm the save.");
        EXPECT_EQ(SaveStateText(app), "Not saved - will retry");
        EXPECT_NE(ServerText(2, 2), text);

        // The timer sends it again, and the real answer saves it.
        AdvanceClock(61);
        app.RunPosted();
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(app.HasUnsavedSections());
        EXPECT_EQ(SaveStateText(app), "All saved");
        EXPECT_EQ(ServerText(2, 2), text);
    }

    // A text that holds the error page's phrase is saved as any other.
    const std::string phrase = "Ben read about Phusion Passenger pigeons.";
    ASSERT_TRUE(app.SetSectionText(kBen, kMaths, phrase, "Typing"));
    app.FlushSections();
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(app.HasUnsavedSections());
    EXPECT_EQ(ServerText(2, 2), phrase);
}

TEST_F(SavingTest, ChangingPupilSavesAndAGradeAloneIsAChange)
{
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_TRUE(app.SetSectionText(kAmelia, kEnglish, "Amy reads every evening.", "Typing"));
    app.currentPupil = kAmelia;
    app.SelectPupil(kBen);
    EXPECT_TRUE(app.saving);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ServerText(1, 1), "Amy reads every evening.");

    // A grade changed on its own is sent, and once saved it is no longer a change.
    const std::string grade = At(kBen, kEnglish).grade;
    ASSERT_TRUE(app.SetGrade(kBen, kEnglish, 0, "3"));
    ASSERT_NE(At(kBen, kEnglish).grade, grade);
    EXPECT_TRUE(app.HasUnsavedSections());
    size_t before = Logged();
    app.FlushSections();
    ASSERT_TRUE(Settle());
    std::vector<json::Value> saves = Sent("saveparagraph", before);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(legacy::FieldText(saves[0].Get("grade").Text()), At(kBen, kEnglish).grade);
    EXPECT_EQ(legacy::FieldText(ServerParagraph(2, 1).Get("grade").Text()), At(kBen, kEnglish).grade);
    EXPECT_EQ(At(kBen, kEnglish).savedGrade, At(kBen, kEnglish).grade);
    EXPECT_FALSE(app.HasUnsavedSections());
}

TEST_F(SavingTest, SectionsThatMayNotBeChangedAreNeverSent)
{
    // Signed out (the demonstration school), nothing counts as unsaved or is sent.
    app.openClass = demo::MakeClassData();
    ASSERT_FALSE(app.signedInToSchool);
    At(0, 0).text += " More.";
    EXPECT_FALSE(app.HasUnsavedSections());
    app.FlushSections();
    EXPECT_FALSE(app.saving);

    // A section whose server text couldn't be read, changed behind the setters' back (as an
    // earlier undo step could), stays as the server has it.
    SignIn("jsmith", "Blue-Sky-22");
    Section& section = At(kAmelia, kMaths);
    section.unreadable = true;
    section.text = "Replaced.";
    EXPECT_FALSE(app.HasUnsavedSections());
    size_t before = Logged();
    app.FlushSections();
    app.SaveSection(kAmelia, kMaths);
    EXPECT_FALSE(app.saving);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Sent("saveparagraph", before).empty());
    EXPECT_EQ(ServerText(1, 2), "[forename] is confident with fractions.");

    // Past report sets are read-only.
    app.ChooseReportSet(2);
    ASSERT_TRUE(Pump([&] { return app.openClass.reportSetId == 2; }));
    At(kAmelia, kEnglish).text = "Changed in a past set.";
    EXPECT_FALSE(app.HasUnsavedSections());
    before = Logged();
    app.FlushSections();
    EXPECT_FALSE(app.saving);
    EXPECT_EQ(Logged(), before);
}

TEST_F(SavingTest, ClosingWaitsForTheSavesAndShowsThePopupOnlyAfterEightSeconds)
{
    SignIn("jsmith", "Blue-Sky-22");

    // The saves finish first: the window closes without the popup.
    ASSERT_TRUE(app.SetSectionText(kBen, kEnglish, "Ben's last story of the term.", "Typing"));
    EXPECT_FALSE(app.RequestClose());
    EXPECT_TRUE(app.closeWaiting);
    EXPECT_TRUE(app.saving);
    EXPECT_EQ(app.status, "Saving before closing...");
    PopupFrame();
    EXPECT_FALSE(app.showClosePopup);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(host.closeRequests, 1);
    EXPECT_TRUE(app.closeConfirmed);
    PopupFrame();
    EXPECT_FALSE(app.showClosePopup);
    EXPECT_TRUE(app.RequestClose());
    EXPECT_EQ(ServerText(2, 1), "Ben's last story of the term.");

    // A save that takes long: the popup after 8 seconds, or at a second close request.
    for (bool secondRequest : { false, true }) {
        SCOPED_TRACE(secondRequest ? "second request" : "8 seconds");
        app.closeConfirmed = false;
        app.closeWaiting = false;
        ASSERT_TRUE(app.SetSectionText(kBen, kEnglish, secondRequest ? "Take two." : "Take one.", "Typing"));
        EXPECT_FALSE(app.RequestClose());
        ASSERT_TRUE(app.saving);
        AdvanceClock(7);
        PopupFrame();
        EXPECT_FALSE(app.showClosePopup);
        if (secondRequest) {
            EXPECT_FALSE(app.RequestClose());
        } else {
            AdvanceClock(2);
            PopupFrame();
        }
        EXPECT_TRUE(app.showClosePopup);
        PopupFrame();
        EXPECT_TRUE(closePopupOpen);

        // The save comes back: the close goes ahead, and the popup goes with it.
        const int closes = host.closeRequests;
        ASSERT_TRUE(Settle());
        EXPECT_EQ(host.closeRequests, closes + 1);
        PopupFrame();
        EXPECT_FALSE(app.showClosePopup);
        EXPECT_FALSE(closePopupOpen);
    }
}
