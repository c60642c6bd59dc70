// Whole reports and BatchScribe's versions without a window on the screen, through the teacher's
// own account at the stand-in AI providers: which sections are sent and how, the answers waiting
// for the right pupil while the teacher moves on, the ticked ones used as one undo step (a section
// become read-only skipped), the versions fitted to the pupils and written as one step, answers
// that come after another class was opened, and the privacy line true to the setting. Stop during
// a school-credits request is in the credits part at the end.
#include "ai/ai_account.h"
#include "ai/ai_accounts.h"
#include "ai/ai_job.h"
#include "ai/ai_report_window.h"
#include "ai/request_pupil.h"
#include "app/app.h"
#include "foundation/base64.h"
#include "app/open_class_internal.h"
#include "app/section_fixture.h"
#include "app/test_host.h"
#include "platform/credentials.h"
#include "platform/seal.h"
#include "support/ai_server.h"
#include "support/mapped_click.h"
#include "support/school_app.h"
#include "support/scoped_env.h"
#include "support/wait_limit.h"
#include "support/wake_host.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

using ai::Provider;
using test::AiServer;

// The test class of tests/app/section_fixture.h with an account of the teacher's own at the
// stand-in's chat-completions form (no key needed), and the whole-report window drawn headless.
class WholeReport : public test::SignedInTest {
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
        SetAiJobWaitMs(2 * test::kWaitLimitMs);
        app.host = &host;
        app.settings.two_spaces = false;
        app.settings.ai_stream = false;
        ai::Account account;
        account.name = "Mine";
        account.provider = Provider::local;
        account.model = "m1";
        account.baseUrl = server.BaseUrl(Provider::local);
        app.settings.ai_account = { ai::AccountToJson(account) };
        app.settings.ai_default = "Mine";
        app.currentPupil = 0;
        app.currentSection = 0;
        uimap::SetRecording(true);
    }
    void TearDown() override
    {
        uimap::SetRecording(false);
        app.ReleaseAiJobs();
        SetAiJobWaitMs(kAiJobWaitMs);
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
    // The one prompt the stand-in was sent, as JSON text.
    std::string Sent() const { return json::Value::Dump(server.Log()); }

    void Window()
    {
        test::DrawHeadlessFrame(ImVec2(1000, 800), mouse, [this] { app.DrawAiReportWindow(); });
    }
    // The labels of the window's controls, in order.
    std::vector<std::string> Controls()
    {
        Window();
        Window();
        std::vector<std::string> names;
        for (const uimap::Control& control : test::ItemControls()) {
            const std::string prefix = "Write the report with AI/";
            if (control.name.rfind(prefix, 0) == 0)
                names.push_back(control.name.substr(prefix.size()));
        }
        return names;
    }

    AiServer server;
    test::WakeHost host;
    test::ImGuiContextScope imgui;
    ImVec2 mouse { 990, 790 };
};

TEST_F(WholeReport, TheEmptySectionsAreWrittenAndTheTickedOnesUsedAsOneStep)
{
    // Anna: English has text, Maths and Science are empty, Behaviour is a grid with Anna's name
    // typed into its text box.
    SectionOf(0, 2).text = "\tGood\tFair\r\nListens\t=\t~\r\nEffort\ta/=b/c\t$" + Base64Encode("Anna tries hard");
    SectionOf(2, 1).text = "Cara's own maths.";
    Answer(R"({"1":"[He/She] reads widely.","2":"[He/She] adds up well, and Pupil 2 helps.","4":"[He/She] likes experiments."})");
    app.WriteWholeReport();
    EXPECT_TRUE(app.aiWriting.reportOpen);
    EXPECT_EQ(app.aiWriting.status, "Asking Mine...");
    EXPECT_EQ(app.aiWriting.kind, 3);
    EXPECT_EQ(app.aiWriting.reportPupilId, 101);
    // While it runs the window stays on Anna and offers Stop.
    app.currentPupil = 2;
    const std::vector<std::string> running = Controls();
    for (const char* control : { "Stop", "Close" })
        EXPECT_NE(std::find(running.begin(), running.end(), control), running.end()) << control;
    Finish();

    // What went: the empty text sections to be written, the grid's ticks in words with the typed
    // name hidden like the rest, and no name of the class.
    const std::string sent = Sent();
    for (const char* name : { "Anna", "Bobby", "Smith", "Cara" })
        EXPECT_EQ(sent.find(name), std::string::npos) << name;
    EXPECT_NE(sent.find("Listens: Good"), std::string::npos) << sent << app.aiWriting.status;
    EXPECT_NE(sent.find("Pupil 1 tries hard"), std::string::npos) << sent;

    // Every answer is waiting and ticked, names put back, for Anna although Cara is current.
    ASSERT_EQ(app.aiWriting.reportResults.size(), 3u);
    EXPECT_EQ(app.aiWriting.reportResults[1], "[He/She] adds up well, and Bobby helps.");
    for (const auto& [position, tick] : app.aiWriting.reportTicks)
        EXPECT_TRUE(tick) << position;
    EXPECT_TRUE(app.aiWriting.status.starts_with("Done (")) << app.aiWriting.status;
    EXPECT_TRUE(app.aiWriting.status.ends_with("): untick any you don't want, then use them.")) << app.aiWriting.status;
    EXPECT_EQ(Controls(), (std::vector<std::string> { "close", "Only the empty sections", "English", "Maths", "Science",
                              "Write the report", "Use the ticked sections", "Close" }));

    // Maths unticked in the window; the rest used for Anna, in one step.
    ASSERT_TRUE(test::ClickMapped("Write the report with AI/Maths", mouse, [this] { Window(); }));
    EXPECT_FALSE(app.aiWriting.reportTicks[1]);
    app.undo.done.clear();
    ASSERT_TRUE(test::ClickMapped("Write the report with AI/Use the ticked sections", mouse, [this] { Window(); }));
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads widely.");
    EXPECT_EQ(SectionOf(0, 1).text, "");
    EXPECT_EQ(SectionOf(0, 3).text, "[He/She] likes experiments.");
    EXPECT_EQ(SectionOf(2, 1).text, "Cara's own maths.");
    EXPECT_EQ(app.aiWriting.status, "Done: 2 sections written. Undo puts them back.");
    EXPECT_EQ(app.currentPupil, 0);
    EXPECT_TRUE(app.aiWriting.reportResults.empty());
    ASSERT_EQ(app.undo.done.size(), 1u);
    EXPECT_EQ(app.undo.done.back().name, "AI: whole report");
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.");
    EXPECT_EQ(SectionOf(0, 3).text, "");
}

TEST_F(WholeReport, WhatIsSentAndWhenNothingIs)
{
    // Every text section filled, only the empty ones asked for: nothing goes.
    SectionOf(0, 1).text = "[He/She] counts.";
    SectionOf(0, 3).text = "[He/She] asks questions.";
    app.WriteWholeReport();
    EXPECT_EQ(app.aiWriting.status,
        "Every section already has text. Untick \"Only the empty sections\" to write them all again.");
    EXPECT_FALSE(app.aiWriting.job);
    EXPECT_TRUE(server.Log().items.empty());
    // The footer counts what Write the report would ask for: none now, three (not the grid)
    // with the box unticked; the privacy line follows the setting.
    app.aiWriting.status.clear();
    app.aiWriting.onlyEmpty = false;
    Answer(R"({"2":"[He/She] counts on.","9":"Outside the layout."})");
    app.WriteWholeReport();
    Finish();
    // A number outside the pupil's layout is neither shown nor used.
    EXPECT_EQ(Controls(), (std::vector<std::string> { "close", "Only the empty sections", "Maths", "Write the report",
                              "Use the ticked sections", "Close" }));
    app.UseTickedSections();
    EXPECT_EQ(app.aiWriting.status, "Done: 1 section written. Undo puts them back.");
    EXPECT_EQ(SectionOf(0, 1).text, "[He/She] counts on.");

    // An answer without sections says so.
    Answer("I can't help with that.");
    app.WriteWholeReport();
    Finish();
    EXPECT_EQ(app.aiWriting.status, "The AI's answer had no sections in it. Try again.");
    EXPECT_TRUE(app.aiWriting.reportResults.empty());
}

TEST_F(WholeReport, ASectionBecomeReadOnlyIsSkippedAndAnotherClassHidesTheAnswers)
{
    Answer(R"({"2":"[He/She] counts.","4":"[He/She] asks questions."})");
    app.WriteWholeReport();
    Finish();
    ASSERT_EQ(app.aiWriting.reportResults.size(), 2u);

    // Another class open (the same layout and positions): the answers aren't shown for its pupil.
    const ClassData kept = app.openClass;
    app.openClass.className = "Year 6 Oak";
    app.openClass.pupils[0].id = 201;
    EXPECT_EQ(Controls(), (std::vector<std::string> { "close", "Only the empty sections", "Write the report",
                              "Use the ticked sections", "Close" }));
    app.UseTickedSections();
    EXPECT_EQ(app.openClass.reports[0].sections[1].text, "");
    EXPECT_EQ(app.aiWriting.reportResults.size(), 2u);

    // Back in the class, with Science become read-only: Maths alone is written.
    app.openClass = kept;
    SectionOf(0, 3).unreadable = true;
    app.undo.done.clear();
    app.UseTickedSections();
    EXPECT_EQ(SectionOf(0, 1).text, "[He/She] counts.");
    EXPECT_EQ(SectionOf(0, 3).text, "");
    EXPECT_EQ(app.aiWriting.status, "Done: 1 section written. Undo puts them back.");
    EXPECT_EQ(app.status, app.SectionReadOnlyReason(0, 3));
    ASSERT_EQ(app.undo.done.size(), 1u);
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(SectionOf(0, 1).text, "");
}

TEST_F(WholeReport, ThePrivacyLineFollowsTheSetting)
{
    EXPECT_EQ(WholeReportFooter(app), "One request for the whole report. Pupils' names aren't sent.");
    app.settings.mcp_show_names = true;
    EXPECT_EQ(WholeReportFooter(app),
        "One request for the whole report. Pupils' real names are sent (the setting to show them to AIs is on).");
}

TEST_F(WholeReport, AiCopysButtonsWaitForAResultAndItStreamsIn)
{
    // AI Copy opened on Anna's English, as the section menu opens it.
    App::AiWriting& w = app.aiWriting;
    w.copyOpen = true;
    w.kind = 0;
    w.target = internal::MakeTarget(app, 0, 0);
    w.classId = app.openClass.classId;
    w.reportSetId = app.openClass.reportSetId;
    w.className = app.openClass.className;
    w.reportSetName = app.openClass.reportSetName;
    w.sentText = SectionOf(0, 0).text;
    auto window = [this] { test::DrawHeadlessFrame(ImVec2(1000, 800), mouse, [this] { app.DrawAiCopyWindow(); }); };
    window();
    window();
    // No result yet: Replace and Add to the end do nothing.
    for (const char* button : { "AI Copy/Replace", "AI Copy/Add to the end" }) {
        ASSERT_TRUE(test::ClickMapped(button, mouse, window)) << button;
        EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.");
        EXPECT_TRUE(app.undo.done.empty());
    }
    // The answer streams in beside the text; while it runs only Stop is offered.
    app.settings.ai_stream = true;
    Answer("[He/She] reads very well indeed, Pupil 2 says.", R"({"pieces":4,"step":"s"})");
    ASSERT_TRUE(test::ClickMapped("AI Copy/Perform action", mouse, window));
    ASSERT_TRUE(w.job) << w.status;
    ASSERT_TRUE(server.WaitAtGate("s1"));
    ASSERT_TRUE(host.WaitUntil([&] { return !w.job->LiveText().empty(); }));
    window();
    EXPECT_TRUE(uimap::Find("AI Copy/Stop").has_value());
    EXPECT_FALSE(uimap::Find("AI Copy/Perform action").has_value());
    ASSERT_TRUE(test::ClickMapped("AI Copy/Replace", mouse, window));
    EXPECT_TRUE(app.undo.done.empty());
    for (int gate = 1; gate <= 16; ++gate) // one after each four characters of the answer
        ASSERT_TRUE(server.OpenGate("s" + std::to_string(gate)));
    ASSERT_TRUE(host.WaitUntil([&] { return w.job->finished.load(); }));
    app.PollAiWriting();
    EXPECT_EQ(w.result, "[He/She] reads very well indeed, Bobby says.");
    // Now the result can be added to the end, as one step.
    window();
    ASSERT_TRUE(test::ClickMapped("AI Copy/Add to the end", mouse, window));
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well. [He/She] reads very well indeed, Bobby says.");
    ASSERT_EQ(app.undo.done.size(), 1u);
    EXPECT_EQ(app.undo.done.back().name, "AI: using different words");
}

TEST(RequestPupil, FoundWhereItWasElseByItsIdAndNeverByAnIdOfNone)
{
    ClassData data;
    for (const std::int32_t id : { 7, 8, 0, 0, 9 }) {
        Pupil pupil;
        pupil.id = id;
        data.pupils.push_back(pupil);
    }
    struct Case {
        int position;
        std::int32_t id;
        int found;
    } cases[] = {
        { 1, 8, 1 },  // where it was
        { 0, 8, 1 },  // moved: found by its id
        { 3, 0, 3 },  // no id: where it was (another pupil without one is no match)
        { 1, 0, -1 }, // no id, and another pupil there now
        { 5, 0, -1 }, // no id, and the list shorter
        { 6, 9, 4 },  // beyond the list: by its id
        { 2, 5, -1 }, // gone
    };
    for (const Case& c : cases)
        EXPECT_EQ(ai::RequestPupilNow(data, c.position, c.id), c.found) << c.position << " " << c.id;
}

// BatchScribe's versions.
class BatchScribeVersions : public WholeReport {};

TEST_F(BatchScribeVersions, TwoVersionsForThreePupilsAndAddingToTheEnd)
{
    // Anna, Bobby and Eve's English; the answer has two versions only.
    Answer(R"(["[He/She] reads with care, like Pupil 2.","[He/She] enjoys reading."])");
    app.BatchScribeAi({ 0, 1, 4 }, 0, "[He/She] reads well.", false);
    EXPECT_EQ(app.aiWriting.kind, 2);
    EXPECT_EQ(app.aiWriting.batchPupilIds, (std::vector<std::int32_t> { 101, 102, 105 }));
    EXPECT_EQ(app.aiWriting.label, "BatchScribe");
    Finish();
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well. [He/She] reads with care, like Bobby.");
    EXPECT_EQ(SectionOf(1, 0).text, "[He/She] reads well. [He/She] enjoys reading.");
    EXPECT_EQ(SectionOf(4, 0).text, "[He/She] reads well. [He/She] reads with care, like Bobby.");
    ASSERT_EQ(app.undo.done.size(), 1u);
    EXPECT_EQ(app.undo.done.back().name, "BatchScribe (AI)");
    EXPECT_TRUE(app.aiWriting.status.starts_with("Written for 3 pupils, each in different words (")) << app.aiWriting.status;
    EXPECT_EQ(app.status, app.aiWriting.status);
    // The names never went.
    const std::string sent = Sent();
    for (const char* name : { "Anna", "Bobby", "Eve" })
        EXPECT_EQ(sent.find(name), std::string::npos) << name;
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.");
    EXPECT_EQ(SectionOf(4, 0).text, "[He/She] reads well.");
}

TEST_F(BatchScribeVersions, ReplacingFollowsEachPupilsLayoutAndSkipsWhatCantChange)
{
    // Dan has his own layout (English second); Cara's English is read-only; two spaces between
    // sentences don't matter when replacing.
    app.settings.two_spaces = true;
    SectionOf(2, 0).unreadable = true;
    Answer(R"(["One.","Two.","Three."])");
    app.BatchScribeAi({ 0, 2, 3 }, 0, "[He/She] reads.", true);
    Finish();
    EXPECT_EQ(SectionOf(0, 0).text, "One.");
    EXPECT_EQ(SectionOf(2, 0).text, "[He/She] reads well.");
    EXPECT_EQ(SectionOf(3, 1).text, "Three.");
    EXPECT_TRUE(app.aiWriting.status.starts_with("Written for 2 pupils,")) << app.aiWriting.status;

    // Add to the end with two spaces, after a text that ends with blanks or a line feed.
    SectionOf(0, 0).text = "First.   ";
    SectionOf(1, 0).text = "Para.\n";
    Answer(R"(["A.","B."])");
    app.BatchScribeAi({ 0, 1 }, 0, "[He/She] reads.", false);
    Finish();
    EXPECT_EQ(SectionOf(0, 0).text, "First.  A.");
    EXPECT_EQ(SectionOf(1, 0).text, "Para.\nB.");
}

TEST_F(BatchScribeVersions, AnAnswerForAnotherClassOrMovedPupilsGoesToTheRightOnes)
{
    // The pupils' order changes while the request runs: the versions follow the ids.
    Answer(R"(["For Anna.","For Eve."])");
    app.BatchScribeAi({ 0, 4 }, 0, "[He/She] reads.", true);
    std::swap(app.openClass.pupils[0], app.openClass.pupils[1]);
    std::swap(app.openClass.reports[0], app.openClass.reports[1]);
    Finish();
    EXPECT_EQ(SectionOf(1, 0).text, "For Anna.");
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.");
    EXPECT_EQ(SectionOf(4, 0).text, "For Eve.");

    // Another class open when the answer comes: nothing is written there.
    Answer(R"(["X.","Y."])");
    app.BatchScribeAi({ 0, 4 }, 0, "[He/She] reads.", true);
    app.openClass.className = "Year 6 Oak";
    app.undo.done.clear();
    Finish();
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.");
    EXPECT_TRUE(app.undo.done.empty());
    EXPECT_EQ(app.aiWriting.status, "The versions are for Year 5 Ash, and another class is open now: nothing was written.");
}

// The school's credits through the stand-in school server's web API, teacher jsmith: Stop in each
// window during a credits request, the whole report's estimate, and the credits section of the AI
// assistants window drawn headless.
class CreditsWindows : public test::MappedSchoolAppTest {
protected:
    void SetUp() override
    {
        MappedSchoolAppTest::SetUp();
        web.emplace("QM_WEB_SERVER", server.WebBaseAddress("127.0.0.1", false).c_str());
        app.settings.web_school = { "oakfield" };
        app.settings.two_spaces = false;
    }
    bool Settle()
    {
        return Pump([&] { return app.client->PendingCount() == 0; });
    }
    template<typename Draw>
    void Frame(Draw&& draw)
    {
        test::DrawHeadlessFrame(ImVec2(1000, 800), mouse, draw);
    }
    void Credits()
    {
        Frame([this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 700));
            ImGui::Begin("Credits");
            app.DrawSchoolCredits();
            ImGui::End();
        });
    }
    std::vector<std::string> CreditsControls()
    {
        Credits();
        Credits();
        std::vector<std::string> names;
        for (const uimap::Control& control : test::ItemControls()) {
            if (control.name.rfind("Credits/", 0) == 0)
                names.push_back(control.name.substr(8));
        }
        return names;
    }

    std::optional<test::ScopedEnv> web;
    test::ImGuiContextScope imgui;
    ImVec2 mouse { 990, 790 };
};

TEST_F(CreditsWindows, StopInEitherWindowDropsTheLaterReply)
{
    SignIn();
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(app.UseSchoolCredits());
    app.currentPupil = 0;
    app.currentSection = 0;

    // The whole report: the estimate first, at the standard tier's one credit a comment.
    app.aiWriting.reportOpen = true;
    EXPECT_TRUE(WholeReportFooter(app).starts_with("School credits: about ")) << WholeReportFooter(app);
    EXPECT_TRUE(WholeReportFooter(app).ends_with(". Pupils' names aren't sent.")) << WholeReportFooter(app);
    auto report = [this] { Frame([this] { app.DrawAiReportWindow(); }); };
    report();
    report();
    const std::string before = json::Value::Dump(server.Tables());
    for (const char* window : { "report", "copy" }) {
        SCOPED_TRACE(window);
        ASSERT_TRUE(server.Script(R"([{"request":"aigenerate","hold":true,"merge":{"text":"{\"1\":\"Late.\"}"}}])"));
        const size_t logged = server.Log().items.size();
        std::function<void()> frame = report;
        std::string control = "Write the report with AI/";
        if (std::string(window) == "report") {
            app.aiWriting.onlyEmpty = false;
            ASSERT_TRUE(test::ClickMapped(control + "Write the report", mouse, report));
        } else {
            app.aiWriting.reportOpen = false;
            app.aiWriting.copyOpen = true;
            app.aiWriting.kind = 0;
            app.aiWriting.target = internal::MakeTarget(app, 0, 0);
            app.aiWriting.classId = app.openClass.classId;
            app.aiWriting.reportSetId = app.openClass.reportSetId;
            app.aiWriting.className = app.openClass.className;
            app.aiWriting.reportSetName = app.openClass.reportSetName;
            app.aiWriting.sentText = app.openClass.reports[0].sections[0].text;
            frame = [this] { Frame([this] { app.DrawAiCopyWindow(); }); };
            frame();
            frame();
            control = "AI Copy/";
            ASSERT_TRUE(test::ClickMapped(control + "Perform action", mouse, frame));
        }
        ASSERT_TRUE(app.aiWriting.creditsPending) << app.aiWriting.status;
        ASSERT_TRUE(server.WaitForLogged(logged + 1));
        frame();
        // While it runs: Stop, and nothing to use.
        ASSERT_TRUE(test::ClickMapped(control + "Stop", mouse, frame));
        EXPECT_EQ(app.aiWriting.status, "Stopped.");
        EXPECT_FALSE(app.aiWriting.creditsPending);
        ASSERT_TRUE(server.Release());
        ASSERT_TRUE(Settle());
        frame();
        EXPECT_EQ(app.aiWriting.status, "Stopped.");
        EXPECT_TRUE(app.aiWriting.reportResults.empty());
        EXPECT_TRUE(app.aiWriting.result.empty());
        EXPECT_TRUE(app.undo.done.empty());
    }
}

TEST_F(CreditsWindows, TheCreditsSectionForEachStateOfTheRecord)
{
    using Names = std::vector<std::string>;
    ASSERT_TRUE(server.SetAi(R"({"allowed_tiers":["standard","advanced"],"costs":{"advanced":3}})"));
    SignIn();
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(app.schoolCredits.known);
    EXPECT_EQ(app.TierLabel("standard"), "standard (1 credit a comment)");
    EXPECT_EQ(app.TierLabel("advanced"), "advanced (3 credits a comment)");
    EXPECT_EQ(CreditsControls(), (Names { "Use the school's credits for writing", "Model" }));

    // The tier list, and a choice saved.
    ASSERT_TRUE(test::ClickMapped("Credits/Model", mouse, [this] { Credits(); }));
    Credits();
    ASSERT_TRUE(uimap::Find("list/advanced (3 credits a comment)").has_value());
    ASSERT_TRUE(test::ClickMapped("list/advanced (3 credits a comment)", mouse, [this] { Credits(); }));
    EXPECT_EQ(app.settings.ai_credit_tier, "advanced");

    // With credits off and an own account, the Model choice is off; without one, on.
    ASSERT_TRUE(test::ClickMapped("Credits/Use the school's credits for writing", mouse, [this] { Credits(); }));
    EXPECT_FALSE(app.settings.ai_use_credits);
    ai::Account own;
    own.name = "Mine";
    own.provider = Provider::local;
    own.model = "m1";
    app.settings.ai_account = { ai::AccountToJson(own) };
    Credits();
    ASSERT_TRUE(test::ClickMapped("Credits/Model", mouse, [this] { Credits(); }));
    Credits();
    EXPECT_FALSE(uimap::Find("list/standard (1 credit a comment)").has_value());
    app.settings.ai_account.clear();
    Credits();
    ASSERT_TRUE(test::ClickMapped("Credits/Model", mouse, [this] { Credits(); }));
    Credits();
    EXPECT_TRUE(uimap::Find("list/standard (1 credit a comment)").has_value());
    mouse = ImVec2(990, 790);
    Credits();

    // Banned: only the line that AI is off.
    ASSERT_TRUE(server.SetAi(R"({"banned":true})"));
    app.FetchCredits();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(CreditsControls(), Names {});

    // Never known: the failure, and Try again fetching afresh.
    app.schoolCredits = App::SchoolCredits {};
    ASSERT_TRUE(server.SetAi(R"({"banned":false})"));
    EXPECT_EQ(CreditsControls(), (Names { "Try again" }));
    ASSERT_TRUE(test::ClickMapped("Credits/Try again", mouse, [this] { Credits(); }));
    EXPECT_TRUE(app.schoolCredits.fetching);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(app.schoolCredits.known);
    EXPECT_EQ(CreditsControls(), (Names { "Use the school's credits for writing", "Model" }));

    // Off the web platform there is no section.
    app.webPlatform = false;
    EXPECT_EQ(CreditsControls(), Names {});
}

}
}
