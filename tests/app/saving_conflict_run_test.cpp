// run-under: with-display
// End-to-end: the real program against a school server that checks a section by the checksum
// of its text and answers a conflict with the text alone. Another teacher's changes that check
// can't see, an emptied section and their state and assessment each come up as the conflict
// popup, and "Use theirs", clicked, leaves their version on the server and in the section.

#include "admin_run.h"
#include "teacher_run.h"

using qm::test::Area;
using qm::test::Bounds;
using qm::test::CommandChannel;
using qm::test::Picture;
using qm::test::TextOf;
using qm::test::WaitFor;
using qm::test::WaitForShot;

namespace {

class SavingConflictRun : public qm::test::TeacherRunTest {
protected:
    void SetUp() override
    {
        TeacherRunTest::SetUp();
        ASSERT_TRUE(server.SetChecks(R"({"checksum":"crc","conflict":"text"})"));
    }

    bool WaitUntilSaved(qm::test::SlatewiseRun& run)
    {
        return WaitForState(run, [](const qm::json::Value& s) { return !Flag(s, "saving") && !Flag(s, "unsaved") && !Flag(s, "conflict"); });
    }

    // Amelia's (pupil 1's) section of subject `subject` in report set 1 on the server.
    qm::json::Value ServerParagraph(int subject) const
    {
        const qm::json::Value tables = server.Tables();
        for (const qm::json::Value& paragraph : tables.Get("paragraphs").items) {
            if (paragraph.Get("report_id").Text() == "1" && paragraph.Get("student_id").Text() == "1"
                && paragraph.Get("subject_id").Text() == std::to_string(subject))
                return paragraph;
        }
        return {};
    }
    std::string ServerText(int subject) const
    {
        return server.Tables().Get("texts").Get(ServerParagraph(subject).Get("id").Text()).Text();
    }

    // Clicks "Use theirs" in the conflict popup. The popup's two buttons are the only things
    // drawn pure white while the modal popup dims the window behind it; "Use theirs" is the
    // right one.
    void ClickUseTheirs(qm::test::SlatewiseRun& run, Window window, const std::string& shotName)
    {
        // The pointer away from the buttons, so that neither is drawn hovered.
        qm::test::MoveTo(run, window, 5, 5);
        const qm::test::Colour white { 255, 255, 255 };
        Area buttons {};
        const Picture shot = WaitForShot(run, window, shotName, [&](const Picture& picture) {
            buttons = Bounds(picture, white, { 0, 0, picture.width, picture.height }, 0);
            return buttons.Found() && buttons.x1 - buttons.x0 > 250 && buttons.y1 - buttons.y0 < 60;
        });
        ASSERT_TRUE(buttons.Found()) << "no conflict popup in " << shotName;
        qm::test::Click(run, window, buttons.x0 + (buttons.x1 - buttons.x0) * 3 / 4, buttons.MiddleY());
    }
};

}

TEST_F(SavingConflictRun, TheirChangesComeUpAsConflictsAndUseTheirsKeepsTheirVersion)
{
    auto run = StartSignedIn();
    Window window = x.WaitForWindow(qm::test::kTeacherSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return s.Get("screen").Text() == "4"; }));

    // Jane Smith's own saves first: Amelia's Science in Welsh, her Mathematics finished.
    const std::string ours = "Welsh \u0175 \U0001F642";
    const std::string theirs = "Welsh \u0177 \U0001F600";
    EXPECT_EQ(run->Send("section.set_text pupil=1 section=3 text=\"" + ours + "\""), "ok");
    EXPECT_EQ(run->Send("section.finish pupil=1 section=2 finished=true").rfind("ok", 0), 0u);
    run->Send("file.save");
    ASSERT_TRUE(WaitUntilSaved(*run)) << run->StandardError();
    ASSERT_EQ(ServerText(3), ours);
    ASSERT_EQ(ServerParagraph(2).Get("state_id").Text(), "3");

    struct Case {
        const char* name;
        int subject;           // the section is subject - 1 in the layout
        std::string edit;      // Peter Brown's save of the section
        std::string appended;  // what Jane Smith then adds
        std::string theirs;    // the text on the server that Use theirs keeps
    };
    const Case cases[] = {
        { "conflict-same-checksum", 3, R"({"student":1,"subject":3,"body":")" + theirs + R"(","user":3})", "Da iawn.", theirs },
        { "conflict-emptied", 1, R"({"student":1,"subject":1,"body":"","user":3,"state":1})", "More reading.", "" },
        { "conflict-their-state", 2, R"({"student":1,"subject":2,"body":"Amy knows her tables.","user":3,"state":2,"assessment":3})",
            "She adds fractions.", "Amy knows her tables." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.Edit(c.edit));
        const std::string section = std::to_string(c.subject);
        EXPECT_EQ(run->Send("section.append pupil=1 section=" + section + " text=\"" + c.appended + "\"").rfind("ok", 0), 0u);
        run->Send("file.save");
        ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return Flag(s, "conflict") && !Flag(s, "saving"); }))
            << run->StandardError();
        EXPECT_EQ(ServerText(c.subject), c.theirs);

        ClickUseTheirs(*run, window, c.name);
        ASSERT_TRUE(WaitUntilSaved(*run)) << run->StandardError();
        EXPECT_EQ(TextOf(*run, c.subject - 1), c.theirs);
        EXPECT_EQ(ServerText(c.subject), c.theirs);
    }

    // Their Mathematics, started and above expectations, stays so through a later edit of hers.
    EXPECT_EQ(run->Send("section.append pupil=1 section=2 text=\"She adds fractions.\"").rfind("ok", 0), 0u);
    run->Send("file.save");
    ASSERT_TRUE(WaitUntilSaved(*run)) << run->StandardError();
    const qm::json::Value maths = ServerParagraph(2);
    const std::string mathsText = ServerText(2);
    EXPECT_EQ(mathsText, TextOf(*run, 1));
    EXPECT_EQ(mathsText.rfind("Amy knows her tables.", 0), 0u) << mathsText;
    EXPECT_NE(mathsText.find("She adds fractions."), std::string::npos) << mathsText;
    EXPECT_EQ(maths.Get("state_id").Text(), "2");
    EXPECT_EQ(maths.Get("assessment_id").Text(), "3");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
