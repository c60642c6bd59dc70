// run-under: with-display
// End-to-end: the administrator of a new school (no report set yet) signs in to the stand-in
// school server with the real program; the quickstart wizard opens by itself, is filled in by
// mouse and keyboard, and its OK sends the chain, after which the new set's class is open on
// the writing screen. Then, in a school with sets, the Admin menu's "New set of reports
// wizard" starts a new term after its question. The screenshots are kept for a person.

#include "admin_run.h"

#include <algorithm>

using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::Shot;
using qm::test::Type;
using qm::test::WaitFor;

namespace {

// The wizard's window, 640 x 560 centred on the 1280 x 900 main window.
constexpr int kSetX = 570, kSetY = 519, kEmailX = 700, kEmailY = 295, kOkX = 776, kOkY = 701, kLine = 16;
// The question "Start a new set of reports?" centred on the main window.
constexpr int kStartX = 387, kStartY = 477;

using Strings = std::vector<std::string>;

class QuickstartRun : public qm::test::AdminRunTest {
};

}

TEST_F(QuickstartRun, ANewSchoolIsSetUpByTheWizardThatOpensAtSignIn)
{
    ASSERT_TRUE(server.Load(R"({"reports": [], "documents": [], "paragraphs": []})"));
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    ASSERT_TRUE(WaitForState([](const qm::json::Value& s) { return s.Get("quickstartOpen").Text() == "true"; }));
    HoldForFrames(*run);
    Shot(window, "quickstart-opened");

    // A name of its own for the set, then OK: first-time mode asks nothing more.
    Click(*run, window, kSetX, kSetY);
    Key(*run, "ctrl+a");
    Type(*run, "First reports");
    Shot(window, "quickstart-filled");
    const size_t from = Logged();
    Click(*run, window, kOkX, kOkY);
    ASSERT_TRUE(WaitForState([](const qm::json::Value& s) {
        return s.Get("status").Text() == "Ready: First reports for Class 3.";
    })) << run->State().Get("status").Text() << run->State().Get("quickstartMessage").Text();
    Strings names = server.LoggedNames(from);
    names.resize(std::min<size_t>(names.size(), 7));
    EXPECT_EQ(names, (Strings { "uploadreport", "getreports", "uploadform", "getforms", "updateuser", "getusers", "getstudents" }));
    EXPECT_EQ(server.LiveRecord("reports", "name", "First reports").Get("id").Text(), "1");
    EXPECT_EQ(run->State().Get("quickstartOpen").Text(), "false");
    HoldForFrames(*run);
    Shot(window, "quickstart-done");
}

TEST_F(QuickstartRun, ANewTermIsStartedFromTheAdminMenuAfterItsQuestion)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    EXPECT_EQ(run->State().Get("quickstartOpen").Text(), "false");
    ChooseAdminItem(*run, window, qm::test::AdminItem::Wizard);
    HoldForFrames(*run);
    Shot(window, "new-set-opened");
    ASSERT_TRUE(WaitForState([](const qm::json::Value& s) { return s.Get("quickstartOpen").Text() == "true"; }));
    // The form sits one line higher here: its opening text is one line.
    Click(*run, window, kSetX, kSetY - kLine);
    Key(*run, "ctrl+a");
    Type(*run, "Spring 2027");
    // A bad e-mail first, a blank inside: refused in red under the form, nothing sent.
    Click(*run, window, kEmailX, kEmailY - kLine);
    Key(*run, "End");
    Type(*run, " x");
    size_t from = Logged();
    Click(*run, window, kOkX, kOkY);
    ASSERT_TRUE(WaitForState([](const qm::json::Value& s) {
        return s.Get("quickstartMessage").Text().rfind("We need a valid e-mail address", 0) == 0;
    })) << run->State().Get("quickstartMessage").Text();
    HoldForFrames(*run);
    Shot(window, "new-set-refused");
    EXPECT_EQ(Logged(), from);
    Click(*run, window, kEmailX, kEmailY - kLine);
    Key(*run, "End");
    Key(*run, "BackSpace");
    Key(*run, "BackSpace");
    Click(*run, window, kOkX, kOkY);
    HoldForFrames(*run);
    Shot(window, "new-set-question");
    EXPECT_EQ(Logged(), from);
    Click(*run, window, kStartX, kStartY);
    ASSERT_TRUE(WaitForState([](const qm::json::Value& s) {
        return s.Get("status").Text() == "Ready: Spring 2027 for Class 3.";
    })) << run->State().Get("status").Text() << run->State().Get("quickstartMessage").Text();
    const Strings names = server.LoggedNames(from);
    EXPECT_NE(std::find(names.begin(), names.end(), "markinactive"), names.end());
    const std::string id = server.LiveRecord("reports", "name", "Spring 2027").Get("id").Text();
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(server.Tables().Get("details").Get("report").Text(), id);
    EXPECT_TRUE(server.LiveRecord("students", "id", "1").Get("id").Text().empty());
    EXPECT_EQ(run->State().Get("quickstartOpen").Text(), "false");
    HoldForFrames(*run);
    Shot(window, "new-set-done");
}
