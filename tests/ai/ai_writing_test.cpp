// AI writing without a window: rewrites and new text through the teacher's own account against
// the stand-in AI providers (each kind, streamed and not), the one-request gate, Stop, answers
// that need the teacher's eye (lost markup, a section changed meanwhile, another class open,
// a section become read-only), and the school's credits through the stand-in school server's
// AI service on the web API.
#include "ai/ai_account.h"
#include "ai/ai_accounts.h"
#include "ai/ai_job.h"
#include "app/app.h"
#include "app/section_fixture.h"
#include "app/test_host.h"
#include "platform/credentials.h"
#include "platform/seal.h"
#include "support/ai_server.h"
#include "support/school_app.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"
#include "support/wake_host.h"
#include "support/mapped_click.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

using ai::Provider;
using test::AiServer;

constexpr const char* kMarkupLost
    = "The AI wrote the pupil's name or pronouns as plain words, so it would read wrongly "
      "for other pupils: check it first.";
constexpr const char* kChanged = "The section has changed since: use Add to the end, or copy what you want.";
constexpr const char* kBusy = "The AI is still working on the last request.";

// The demonstration school's test class (tests/app/section_fixture.h) with an own AI account
// at the stand-in providers, its key sealed in credentials.dat (no session bus here).
class OwnAccountWriting : public test::SignedInTest {
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        noBus.emplace("DBUS_SESSION_BUS_ADDRESS", nullptr);
        platform::ForgetSealingKeys();
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
        SetAiJobWaitMs(2 * test::kWaitLimitMs);
        app.host = &host;
        app.settings.two_spaces = false;
        app.settings.ai_stream = false;
        Use(Provider::local);
    }
    void TearDown() override
    {
        app.ReleaseAiJobs();
        SetAiJobWaitMs(kAiJobWaitMs);
        platform::ForgetSealingKeys();
        noBus.reset();
    }

    // The teacher's one account, of `kind`, with the stand-in's key stored (none for local).
    void Use(Provider kind)
    {
        ai::Account account;
        account.name = "Mine";
        account.provider = kind;
        account.model = "m1";
        account.baseUrl = server.BaseUrl(kind);
        app.settings.ai_account = { ai::AccountToJson(account) };
        app.settings.ai_default = "Mine";
        if (kind != Provider::local)
            ASSERT_TRUE(platform::SaveCredential(ai::CredentialTarget(account), AiServer::KeyOf(kind)));
        else
            (void)platform::DeleteCredential(ai::CredentialTarget(account));
    }

    void Answer(const std::string& text, const std::string& stream = {})
    {
        ASSERT_TRUE(server.ScriptAnswer(text, stream));
    }

    // Lets the running request end and the frame take its answer in.
    void Finish()
    {
        ASSERT_TRUE(app.aiWriting.job) << app.aiWriting.status;
        ASSERT_TRUE(host.WaitUntil([&] { return app.aiWriting.job->finished.load(); }));
        app.PollAiWriting();
        EXPECT_FALSE(app.aiWriting.job);
    }

    // The section, the editor on it with the caret (and anchor) given.
    void EditAt(int section, size_t caret, size_t anchor)
    {
        app.currentSection = section;
        app.edit.editing = true;
        app.edit.editedSection = section;
        app.edit.caret = caret;
        app.edit.anchor = anchor;
    }

    // Every text the providers were sent, as one JSON text.
    std::string Sent() const { return json::Value::Dump(server.Log()); }

    AiServer server;
    test::WakeHost host;
    std::optional<test::ScopedEnv> noBus; // no session bus: keys are sealed in credentials.dat
};

TEST_F(OwnAccountWriting, ARewriteOfEachProviderKindReplacesTheTextAsOneUndoStep)
{
    const std::string before = "Bobby Smithers reads [his/her] books. Anna helps [him/her].";
    for (const Provider kind : { Provider::anthropic, Provider::openai, Provider::google, Provider::local }) {
        for (const bool stream : { false, true }) {
            SCOPED_TRACE(std::string(ai::ProviderJsonName(kind)) + (stream ? " streamed" : " plain"));
            ASSERT_TRUE(server.Reset());
            Use(kind);
            app.settings.ai_stream = stream;
            SectionOf(1, 0).text = before;
            app.undo.done.clear();
            Answer("Pupil 2 reads [his/her] books with care, and Pupil 1 helps [him/her].",
                stream ? R"({"pieces":5})" : "");
            app.currentPupil = 1;
            app.currentSection = 0;

            app.AiRewrite("more formal", false);
            EXPECT_EQ(app.status, "AI: rewriting more formal...");
            EXPECT_EQ(app.aiWriting.status, "Asking Mine...");
            Finish();

            // Names put back, markup kept, one step.
            EXPECT_EQ(SectionOf(1, 0).text, "Bobby reads [his/her] books with care, and Anna helps [him/her].");
            ASSERT_EQ(app.undo.done.size(), 1u);
            EXPECT_EQ(app.undo.done.back().name, "AI: more formal");
            EXPECT_TRUE(app.status.starts_with("AI: more formal (")) << app.status;
            EXPECT_TRUE(app.aiWriting.status.starts_with("Done (")) << app.aiWriting.status;
            // No name of the class's pupils reached the provider.
            const std::string sent = Sent();
            for (const char* name : { "Bobby", "Smithers", "Anna", "Smith", "Cara", "Jones", "Adams", "Brown" })
                EXPECT_EQ(sent.find(name), std::string::npos) << name;
            EXPECT_NE(sent.find("Pupil 2 reads"), std::string::npos);
            EXPECT_EQ(server.Log().items.size(), 1u);

            ASSERT_TRUE(app.undo.Undo());
            EXPECT_EQ(SectionOf(1, 0).text, before);
        }
    }
}

TEST_F(OwnAccountWriting, ASecondRequestIsRefusedAndStopEndsAStream)
{
    app.settings.ai_stream = true;
    Answer("[He/She] reads books every evening and talks about them.", R"({"pieces":4,"step":"s"})");
    app.AiRewrite("more formal", false);
    ASSERT_TRUE(server.WaitAtGate("s1"));
    ASSERT_TRUE(host.WaitUntil([&] { return !app.aiWriting.job->LiveText().empty(); }));
    AiJob* running = app.aiWriting.job.get();

    // Either way of asking again is refused, and the first goes on.
    std::string why;
    EXPECT_FALSE(app.CanStartAiWriting(&why, 1));
    EXPECT_EQ(why, kBusy);
    app.AiNewText("hard-working", false);
    EXPECT_EQ(app.status, kBusy);
    app.AiRewrite("less formal", false);
    EXPECT_EQ(app.status, kBusy);
    EXPECT_EQ(app.aiWriting.job.get(), running);
    EXPECT_EQ(app.aiWriting.label, "more formal");

    // Stop: the job is let go at once, nothing changes.
    app.StopAiWriting();
    EXPECT_FALSE(app.aiWriting.job);
    EXPECT_EQ(app.aiWriting.status, "Stopped.");
    ASSERT_TRUE(server.OpenGate("s1"));
    app.PollAiWriting();
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.");
    EXPECT_TRUE(app.undo.done.empty());
    EXPECT_TRUE(app.CanStartAiWriting(nullptr, 1));
}

TEST_F(OwnAccountWriting, ARewriteThatLostItsTagsGoesToAiCopyButNewTextGoesIn)
{
    Answer("She reads well.");
    app.AiRewrite("more formal", false);
    Finish();
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.");
    EXPECT_TRUE(app.undo.done.empty());
    EXPECT_TRUE(app.aiWriting.copyOpen);
    EXPECT_FALSE(app.aiWriting.applyDirectly);
    EXPECT_EQ(app.aiWriting.status, kMarkupLost);
    EXPECT_EQ(app.aiWriting.result, "She reads well.");
    // AI Copy's Replace puts it in when the teacher chooses so.
    app.ApplyAiResult(true);
    EXPECT_EQ(SectionOf(0, 0).text, "She reads well.");
    EXPECT_EQ(app.undo.done.back().name, "AI: more formal");
    app.aiWriting.copyOpen = false;

    // New text isn't checked for tags.
    Answer("Works hard in every lesson.");
    app.currentSection = 3;
    app.AiNewText("hard-working", false);
    EXPECT_EQ(app.status, "AI: writing new text (hard-working)...");
    Finish();
    EXPECT_EQ(SectionOf(0, 3).text, "Works hard in every lesson.");
    EXPECT_EQ(app.undo.done.back().name, "AI: hard-working");
    EXPECT_FALSE(app.aiWriting.copyOpen);
}

TEST_F(OwnAccountWriting, NewTextAtACaretMidWordGoesAfterThatSentence)
{
    struct Case {
        bool twoSpaces;
        size_t caret;
        const char* expected;
    } cases[] = {
        { false, 11, "[He/She] reads well. Works hard. [He/She] writes neatly." },
        { true, 11, "[He/She] reads well.  Works hard.  [He/She] writes neatly." },
        { false, 44, "[He/She] reads well. [He/She] writes neatly. Works hard." }, // the very end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        SectionOf(2, 0).text = "[He/She] reads well. [He/She] writes neatly.";
        app.settings.two_spaces = c.twoSpaces;
        app.currentPupil = 2;
        EditAt(0, c.caret, c.caret);
        Answer("Works hard.");
        app.AiNewText("hard-working", false);
        Finish();
        EXPECT_EQ(SectionOf(2, 0).text, c.expected);
        EXPECT_FALSE(app.edit.editing); // the editor let go of the section
    }

    // New text over a selection takes its place; a rewrite of a selection likewise.
    SectionOf(2, 0).text = "[He/She] reads well. [He/She] writes neatly.";
    EditAt(0, 21, 44);
    Answer("[He/She] draws.");
    app.AiNewText("creative", false);
    Finish();
    EXPECT_EQ(SectionOf(2, 0).text, "[He/She] reads well. [He/She] draws.");
    EditAt(0, 9, 20);
    Answer("reads widely.");
    app.AiRewrite("using different words", false);
    EXPECT_EQ(app.status, "AI: rewriting the highlighted text using different words...");
    Finish();
    EXPECT_EQ(SectionOf(2, 0).text, "[He/She] reads widely. [He/She] draws.");
    EXPECT_EQ(app.aiWriting.sentText, "reads widely.");
}

TEST_F(OwnAccountWriting, AnEditMadeDuringTheRequestSendsTheAnswerToAiCopy)
{
    Answer("[He/She] reads very well.", R"({"hold":"h"})");
    app.settings.ai_stream = true;
    app.AiRewrite("more formal", false);
    ASSERT_TRUE(server.WaitAtGate("h"));
    ASSERT_TRUE(app.SetSectionText(0, 0, "[He/She] reads well, and often.", "Typing"));
    ASSERT_TRUE(server.OpenGate("h"));
    Finish();
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well, and often.");
    EXPECT_EQ(app.aiWriting.status, kChanged);
    EXPECT_EQ(app.status, std::string("AI: ") + kChanged);
    EXPECT_TRUE(app.aiWriting.copyOpen);
    EXPECT_EQ(app.undo.done.size(), 1u);

    // In AI Copy, Replace still refuses; Add to the end adds it.
    app.ApplyAiResult(true);
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well, and often.");
    app.ApplyAiResult(false);
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well, and often. [He/She] reads very well.");
    EXPECT_EQ(app.undo.done.back().name, "AI: more formal");
}

TEST_F(OwnAccountWriting, AnAnswerNeverLandsInAnotherClassOrAnotherPupil)
{
    Answer("Pupil 2 reads well, [he/she] says.", R"({"hold":"h"})");
    app.settings.ai_stream = true;
    app.currentPupil = 1;
    app.AiRewrite("more formal", false);
    ASSERT_TRUE(server.WaitAtGate("h"));

    // The teacher opens another class meanwhile: same layout, same positions.
    const ClassData first = app.openClass;
    ClassData other = test::MakeTestClass();
    other.className = "Year 6 Oak";
    other.classId = 9;
    other.pupils[1].forename = "Zed";
    other.pupils[1].knownAs = "";
    other.pupils[1].id = 201;
    app.openClass = other;
    app.currentPupil = 0;
    ASSERT_TRUE(server.OpenGate("h"));
    Finish();
    for (int pupil = 0; pupil < app.openClass.PupilCount(); ++pupil) {
        const std::vector<Section>& sections = app.openClass.reports[size_t(pupil)].sections;
        for (size_t section = 0; section < sections.size(); ++section)
            EXPECT_EQ(sections[section].text, other.reports[size_t(pupil)].sections[section].text) << pupil;
    }
    EXPECT_TRUE(app.undo.done.empty());
    EXPECT_TRUE(app.aiWriting.copyOpen);
    EXPECT_NE(app.aiWriting.status.find("Year 5 Ash"), std::string::npos) << app.aiWriting.status;
    // The names came back over the class the request was for, not the one open.
    EXPECT_EQ(app.aiWriting.result, "Bobby reads well, [he/she] says.");
    app.ApplyAiResult(true); // AI Copy's Replace: not in this class
    EXPECT_TRUE(app.undo.done.empty());

    // Back in the class, with a pupil added at the top of its list: Bob's section, found by id.
    app.openClass = first;
    Pupil added = app.openClass.pupils[0];
    added.forename = "Abe";
    added.id = 100;
    app.openClass.pupils.insert(app.openClass.pupils.begin(), added);
    app.openClass.reports.insert(app.openClass.reports.begin(), app.openClass.reports[0]);
    app.ApplyAiResult(true);
    EXPECT_EQ(app.openClass.reports[2].sections[0].text, "Bobby reads well, [he/she] says.");
    EXPECT_EQ(app.openClass.reports[1].sections[0].text, "[He/She] reads well.");
    EXPECT_EQ(app.openClass.reports[0].sections[0].text, "[He/She] reads well.");
}

TEST_F(OwnAccountWriting, ASectionThatBecameReadOnlyIsLeftAlone)
{
    Answer("[He/She] reads very well.", R"({"hold":"h"})");
    app.settings.ai_stream = true;
    app.AiRewrite("more formal", false);
    ASSERT_TRUE(server.WaitAtGate("h"));
    app.openClass.past = true;
    ASSERT_TRUE(server.OpenGate("h"));
    Finish();
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.");
    EXPECT_TRUE(app.undo.done.empty());
    EXPECT_EQ(app.status, app.SectionReadOnlyReason(0, 0));
    EXPECT_FALSE(app.status.empty());
}

TEST_F(OwnAccountWriting, TheGateAndTheStartersRefuseWithTheirReasons)
{
    struct Case {
        const char* aiown;
        const char* aidefault;
        bool account;
        bool banned;
        int level;
        const char* reason;
    } cases[] = {
        { "", "", false, false, 1, "There's no AI account yet: add one in View > AI assistants." },
        { "0", "", false, false, 1, "The school's AI isn't set up yet: ask the administrator (Admin > School AI)." },
        { "", "", false, true, 1, "The school doesn't use AI." },
        { "", "1", true, false, 2,
            "The school hasn't given you this much AI (ask the administrator: Admin > School AI)." },
        { "", "1", true, false, 1, nullptr },
        { "", "", true, false, 3, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason ? c.reason : "allowed");
        app.schoolRecord.details.variables["aiown"] = c.aiown;
        app.schoolRecord.details.variables["aidefault"] = c.aidefault;
        app.schoolCredits.banned = c.banned;
        if (!c.account)
            app.settings.ai_account.clear();
        else
            Use(Provider::local);
        std::string why = "untouched";
        EXPECT_EQ(app.CanStartAiWriting(&why, c.level), c.reason == nullptr);
        EXPECT_EQ(why, c.reason ? c.reason : "untouched");
    }

    // Rewrite only: the icon on a blank section says so; with new text allowed it writes
    // from the attainment instead.
    app.schoolRecord.details.variables["aidefault"] = "1";
    app.currentSection = 3;
    app.AiRewriteToFitAttainment();
    EXPECT_EQ(app.status, "The school lets you rewrite text with AI, not write new text: write something first.");
    EXPECT_FALSE(app.aiWriting.job);
    app.schoolRecord.details.variables["aidefault"] = "2";
    Answer("[He/She] is working at the expected standard.");
    app.AiRewriteToFitAttainment();
    EXPECT_EQ(app.status, "AI: writing from the attainment...");
    EXPECT_EQ(app.aiWriting.kind, 1);
    Finish();
    EXPECT_EQ(SectionOf(0, 3).text, "[He/She] is working at the expected standard.");
    EXPECT_EQ(app.undo.done.back().name, "AI: to fit the attainment");

    // A blank selection has nothing to rewrite.
    SectionOf(0, 1).text = "Counts   well.";
    EditAt(1, 6, 8);
    app.AiRewrite("more formal", false);
    EXPECT_EQ(app.status, "There's no text to rewrite: write some first, or use Write new text.");
    EXPECT_FALSE(app.aiWriting.job);
}

// The section's AI menu drawn headless for each account situation and level: the items it
// offers, by name.
class AiSectionMenu : public OwnAccountWriting {
protected:
    void SetUp() override
    {
        OwnAccountWriting::SetUp();
        uimap::SetRecording(true);
    }
    void TearDown() override
    {
        uimap::SetRecording(false);
        OwnAccountWriting::TearDown();
    }
    void Frame()
    {
        test::DrawHeadlessFrame(ImVec2(900, 700), mouse, [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 600));
            ImGui::Begin("Menu");
            app.DrawAiSectionMenu();
            ImGui::End();
        });
    }
    // The labels of the menu's items, in order.
    std::vector<std::string> Items()
    {
        Frame();
        std::vector<std::string> names;
        for (const uimap::Control& control : test::ItemControls()) {
            if (control.name.rfind("Menu/", 0) == 0)
                names.push_back(control.name.substr(5));
        }
        return names;
    }

    test::ImGuiContextScope imgui;
    ImVec2 mouse { 890, 690 };
};

TEST_F(AiSectionMenu, TheItemsForEachSituation)
{
    using Names = std::vector<std::string>;
    // An account of the teacher's own: the whole menu.
    EXPECT_EQ(Items(), (Names { "Rewrite the section", "Rewrite to fit the attainment", "Write new text",
                           "Write the whole report...", "AI Copy...", "Ask the assistant about this..." }));
    // A selection in the section.
    EditAt(0, 0, 8);
    EXPECT_EQ(Items(), (Names { "Rewrite the selection", "Rewrite the selection to fit the attainment", "Write new text",
                           "Write the whole report...", "AI Copy...", "Ask the assistant about this..." }));
    app.edit.editing = false;
    // A blank section, rewriting only.
    app.currentSection = 3;
    app.schoolRecord.details.variables["aidefault"] = "1";
    EXPECT_EQ(Items(), (Names { "Rewrite the section", "Write from the attainment", "AI Copy..." }));
    // No AI at all, no account with own accounts allowed, and with them barred.
    app.schoolRecord.details.variables["aidefault"] = "0";
    EXPECT_EQ(Items(), Names {});
    app.schoolRecord.details.variables["aidefault"] = "";
    app.settings.ai_account.clear();
    EXPECT_EQ(Items(), (Names { "Set up an AI account..." }));
    app.schoolRecord.details.variables["aiown"] = "0";
    EXPECT_EQ(Items(), Names {});
    // The administrator also edits the school's actions, except on the web platform.
    app.schoolRecord.details.variables.erase("aiown");
    Use(Provider::local);
    app.signedInToSchool = true;
    app.credentials.schoolCode = "OAKFIELD";
    app.currentUser.login = "oakfield";
    ASSERT_TRUE(app.IsAdministrator());
    const Names administrator = Items();
    ASSERT_FALSE(administrator.empty());
    EXPECT_EQ(administrator.back(), "Edit the school's AI actions...");
    app.webPlatform = true;
    EXPECT_NE(Items().back(), "Edit the school's AI actions...");
    app.signedInToSchool = false;
    app.webPlatform = false;
}

TEST_F(AiSectionMenu, AiCopyTakesTheSelectionAndKeepsARunningRequestsTarget)
{
    SectionOf(0, 0).text = "[He/She] reads well. [He/She] writes.";
    EditAt(0, 21, 37);
    Frame();
    ASSERT_TRUE(test::ClickMapped("Menu/AI Copy...", mouse, [this] { Frame(); }));
    EXPECT_TRUE(app.aiWriting.copyOpen);
    EXPECT_TRUE(app.aiWriting.selection);
    EXPECT_EQ(app.aiWriting.sentText, "[He/She] writes.");
    EXPECT_TRUE(app.aiWriting.result.empty());

    // AI Copy's own request leaves its answer for the teacher.
    Answer("[He/She] writes with care.");
    app.AiRewrite("more formal", false);
    EXPECT_FALSE(app.aiWriting.applyDirectly);
    Finish();
    EXPECT_EQ(app.aiWriting.result, "[He/She] writes with care.");
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well. [He/She] writes.");
    app.ApplyAiResult(true);
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well. [He/She] writes with care.");
    // A second Replace targets what the first put there.
    app.aiWriting.result = "[He/She] writes neatly.";
    app.ApplyAiResult(true);
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well. [He/She] writes neatly.");

    // The window shows its target and its buttons; Close closes it.
    auto window = [this] {
        test::DrawHeadlessFrame(ImVec2(900, 700), mouse, [this] { app.DrawAiCopyWindow(); });
    };
    window();
    window();
    for (const char* control : { "AI Copy/Action", "AI Copy/Perform action", "AI Copy/Replace", "AI Copy/Add to the end" })
        EXPECT_TRUE(uimap::Find(control).has_value()) << control;
    ASSERT_TRUE(test::ClickMapped("AI Copy/Close", mouse, window));
    EXPECT_FALSE(app.aiWriting.copyOpen);

    // An answer as long as a whole report's is drawn a screenful at a time: one draw list
    // couldn't hold all of its glyphs.
    app.aiWriting.copyOpen = true;
    app.aiWriting.result.clear();
    while (app.aiWriting.result.size() < 40000)
        app.aiWriting.result += "[He/She] reads widely and talks about [his/her] books with real care.\n";
    window();
    window();
    EXPECT_TRUE(uimap::Find("AI Copy/Replace").has_value());

    // A target whose section is gone closes the window by itself.
    app.aiWriting.copyOpen = true;
    app.openClass.layout.sections[0].title = "Reading";
    window();
    EXPECT_FALSE(app.aiWriting.copyOpen);
}

// The school's credits through the stand-in school server's web API, teacher jsmith.
class CreditsWriting : public test::SchoolAppTest {
protected:
    void SetUp() override
    {
        SchoolAppTest::SetUp();
        web.emplace("QM_WEB_SERVER", server.WebBaseAddress("127.0.0.1", false).c_str());
        app.settings.web_school = { "oakfield" };
        app.settings.two_spaces = false;
    }

    // Lets every request out come back and its callback run.
    bool Settle()
    {
        return Pump([&] { return app.client->PendingCount() == 0; });
    }

    std::optional<test::ScopedEnv> web;
};

TEST_F(CreditsWriting, TheCreditsAreFetchedAtSignInAndATierNotAllowedGivesWay)
{
    ASSERT_TRUE(server.SetAi(R"({"allowed_tiers":["premium","advanced"],"costs":{"premium":4,"advanced":3}})"));
    app.settings.ai_credit_tier = "standard";
    SignIn();
    ASSERT_TRUE(app.webPlatform);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(server.Logged("aicredits").size(), 1u);
    const App::SchoolCredits& credits = app.schoolCredits;
    EXPECT_TRUE(credits.known);
    EXPECT_FALSE(credits.fetching);
    EXPECT_FALSE(credits.banned);
    EXPECT_EQ(credits.included, 100);
    EXPECT_EQ(credits.purchased, 20);
    EXPECT_EQ(credits.gifted, 5);
    EXPECT_EQ(credits.allowedTiers, (std::vector<std::string> { "premium", "advanced" }));
    EXPECT_EQ(app.settings.ai_credit_tier, "premium");
    EXPECT_TRUE(app.UseSchoolCredits());
    // Credits switched off: with no account of the teacher's own they are used all the same.
    app.settings.ai_use_credits = false;
    EXPECT_TRUE(app.UseSchoolCredits());
    ai::Account own;
    own.name = "Mine";
    own.provider = Provider::local;
    own.model = "m1";
    app.settings.ai_account = { ai::AccountToJson(own) };
    EXPECT_FALSE(app.UseSchoolCredits());
    app.settings.ai_use_credits = true;
    EXPECT_TRUE(app.UseSchoolCredits());
    app.settings.ai_account.clear();

    // The estimates, by the tier's cost.
    struct Case {
        const char* tier;
        int comments;
        const char* estimate;
    } cases[] = {
        { "advanced", 0, "about 3 credits" },
        { "premium", 1, "about 4 credits" },
        { "premium", 2, "about 8 credits" },
        { "unknown", 1, "about 1 credit" },
        { "unknown", 4, "about 4 credits" },
    };
    for (const Case& c : cases) {
        app.settings.ai_credit_tier = c.tier;
        EXPECT_EQ(app.CreditEstimate(c.comments), c.estimate) << c.tier << " " << c.comments;
    }

    // A failure keeps what was known and says why; a banned school has no AI.
    ASSERT_TRUE(
        server.Script(R"([{"request":"aicredits","status":503,"message":"The AI service is down.","times":0}])"));
    app.FetchCredits();
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(server.ClearRules());
    EXPECT_EQ(credits.included, 100);
    EXPECT_FALSE(credits.error.empty());
    ASSERT_TRUE(server.SetAi(R"({"banned":true})"));
    app.FetchCredits();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(credits.banned);
    EXPECT_TRUE(credits.error.empty());
    EXPECT_FALSE(app.AiLevelAllows(1));
    EXPECT_TRUE(app.AiLevelAllows(0));
    EXPECT_FALSE(app.UseSchoolCredits());
    EXPECT_EQ(app.CreditEstimate(1), "");
}

TEST_F(CreditsWriting, WithCreditsInUseTheMenuIsWholeAndSigningOutForgetsThem)
{
    SignIn();
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(app.UsableAiAccounts().empty());
    ASSERT_TRUE(app.UseSchoolCredits());
    test::ImGuiContextScope imgui;
    uimap::SetRecording(true);
    ImVec2 mouse { 890, 690 };
    test::DrawHeadlessFrame(ImVec2(900, 700), mouse, [this] {
        // Of a size given, so that the window isn't hidden for its first frame to measure
        // itself (the map of controls lists nothing of a hidden window).
        ImGui::SetNextWindowSize(ImVec2(400, 400));
        ImGui::Begin("Menu");
        app.DrawAiSectionMenu();
        ImGui::End();
    });
    std::vector<std::string> names;
    for (const uimap::Control& control : test::ItemControls()) {
        if (control.name.rfind("Menu/", 0) == 0)
            names.push_back(control.name.substr(5));
    }
    uimap::SetRecording(false);
    EXPECT_EQ(names, (std::vector<std::string> { "Rewrite the section", "Rewrite to fit the attainment", "Write new text",
                         "Write the whole report...", "AI Copy...", "Ask the assistant about this..." }));

    app.SignOut();
    ASSERT_TRUE(Pump([&] { return app.screen == 3; }));
    EXPECT_FALSE(app.schoolCredits.known);
    EXPECT_FALSE(app.UseSchoolCredits());
}

TEST_F(CreditsWriting, ARewritePaidWithCreditsAndAReplyAfterStop)
{
    SignIn();
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(app.UseSchoolCredits());
    app.currentPupil = 0;
    app.currentSection = 0;
    const std::string before = app.openClass.reports[0].sections[0].text;
    ASSERT_FALSE(before.empty());
    // Six sentences: two comments, at the advanced tier's 3 credits each.
    const std::string text = "[forename] reads. Amelia writes. One. Two. Three. Four.";
    ASSERT_TRUE(app.SetSectionText(0, 0, text, "Typing"));
    app.settings.ai_credit_tier = "advanced";
    ASSERT_TRUE(
        server.Script(R"([{"request":"aigenerate","merge":{"text":"[forename] reads, and Pupil 1 writes."}}])"));

    app.AiRewrite("more formal", false);
    EXPECT_EQ(app.aiWriting.status, "Asking (school credits, advanced)...");
    EXPECT_TRUE(app.aiWriting.creditsPending);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(app.aiWriting.creditsPending);
    const std::string& name
        = app.openClass.pupils[0].knownAs.empty() ? app.openClass.pupils[0].forename : app.openClass.pupils[0].knownAs;
    EXPECT_EQ(app.openClass.reports[0].sections[0].text, "[forename] reads, and " + name + " writes.");
    EXPECT_EQ(app.status, "AI: more formal (6 credits).");
    EXPECT_EQ(app.undo.done.back().name, "AI: more formal");
    EXPECT_EQ(app.schoolCredits.included, 94);

    // What went: the fields in their order, the names hidden.
    const std::vector<json::Value> sent = server.SentFields("aigenerate");
    ASSERT_EQ(sent.size(), 1u);
    const json::Value& fields = sent[0];
    ASSERT_GE(fields.keys.size(), 5u);
    EXPECT_EQ(fields.keys, (std::vector<std::string> { "tier", "system", "prompt", "kind", "comments" }));
    EXPECT_EQ(fields.Get("tier").text, "advanced");
    EXPECT_EQ(fields.Get("kind").text, "rewrite");
    EXPECT_EQ(fields.Get("comments").text, "2");
    EXPECT_EQ(fields.Get("prompt").text.find("Amelia"), std::string::npos);
    EXPECT_NE(fields.Get("prompt").text.find("Pupil 1 writes."), std::string::npos);

    // Stopped while the server holds the request: its reply is dropped.
    const std::string now = app.openClass.reports[0].sections[0].text;
    ASSERT_TRUE(server.Script(R"([{"request":"aigenerate","hold":true,"merge":{"text":"[forename] is late."}}])"));
    const size_t logged = server.Log().items.size();
    app.AiRewrite("less formal", false);
    ASSERT_TRUE(server.WaitForLogged(logged + 1));
    std::string why;
    EXPECT_FALSE(app.CanStartAiWriting(&why, 1));
    EXPECT_EQ(why, kBusy);
    app.StopAiWriting();
    ASSERT_TRUE(server.Release());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(app.openClass.reports[0].sections[0].text, now);
    EXPECT_EQ(app.aiWriting.status, "Stopped.");
    EXPECT_FALSE(app.aiWriting.creditsPending);

    // A refusal of the service reaches the status bar.
    ASSERT_TRUE(server.SetAi(R"({"allowed_tiers":["standard"]})"));
    app.AiRewrite("less formal", false);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(app.status, "AI: The school doesn't allow that AI tier.");
    EXPECT_EQ(app.openClass.reports[0].sections[0].text, now);
}

TEST_F(CreditsWriting, AnOwnAccountAnswerReportsItsTokens)
{
    AiServer ai;
    std::string error;
    ASSERT_TRUE(ai.Start(false, error)) << error;
    SetAiJobWaitMs(2 * test::kWaitLimitMs);
    app.settings.web_school.clear(); // the named requests, where credits don't exist
    SignIn();
    ASSERT_TRUE(Settle());
    ASSERT_FALSE(app.UseSchoolCredits());
    EXPECT_TRUE(server.Logged("aicredits").empty());
    ai::Account account;
    account.name = "Mine";
    account.provider = Provider::local;
    account.model = "m1";
    account.baseUrl = ai.BaseUrl(Provider::local);
    app.settings.ai_account = { ai::AccountToJson(account) };
    app.settings.ai_stream = false;
    ASSERT_TRUE(ai.Script(R"([{"reply":{"text":"[forename] reads widely.","usage":{"in":40,"out":7}}}])"));
    app.currentPupil = 0;
    app.currentSection = 0;
    app.AiRewrite("more formal", false);
    ASSERT_TRUE(app.aiWriting.job) << app.aiWriting.status;
    ASSERT_TRUE(host.WaitUntil([&] { return app.aiWriting.job->finished.load(); }));
    app.PollAiWriting();
    ASSERT_TRUE(Settle());
    const std::vector<json::Value> sent = server.SentFields("updatetokens");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("increment").text, "47");
    EXPECT_EQ(server.Logged("updatetokens")[0].Get("answer").text, "ok");
    app.ReleaseAiJobs();
    SetAiJobWaitMs(kAiJobWaitMs);
}

}
}
