// run-under: with-display
// End-to-end: the larger uses of AI writing in the real program, driven with xdotool and found
// by name through the map of on-screen controls. On the demonstration school with the teacher's
// own account at the stand-in AI provider (the local kind): the whole report from the section's
// AI menu, its answers waiting for their pupil while the teacher moves on, one unticked and the
// rest used as one undo step; BatchScribe with AI for three pupils as one step. Against the
// stand-in school server: the administrator's AI actions window adding an action and saving it,
// and a web-API teacher's school credits in the AI assistants window. Screenshots are kept for a
// person to look at.

#include "slatewise_run.h"
#include "admin_run.h"
#include "teacher_run.h"

#include "ai/ai_account.h"
#include "ai/ai_actions.h"
#include "foundation/files.h"
#include "support/ai_server.h"
#include "support/school_server.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using qm::test::Click;
using qm::test::CommandChannel;
using qm::test::HoldForFrames;
using qm::test::MoveTo;
using qm::test::RunTool;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;

namespace {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

// The controls the frame drawn last put on the screen, by name, in order.
std::vector<std::pair<std::string, Box>> Controls(SlatewiseRun& run, const std::filesystem::path& file)
{
    // Three more frames must be drawn first, so that the map shows the effect of the click or key
    // before it and not the screen as it was. The checks here don't stop the function: if the
    // command fails, the caller gets whatever could be read, perhaps nothing.
    EXPECT_TRUE(run.WaitForFrames(run.Frames() + 3)) << run.StandardError();
    EXPECT_EQ(run.Send("@controls " + file.string()), "ok");
    std::string text;
    EXPECT_TRUE(qm::ReadFile(file, text));
    std::istringstream lines(text);
    std::string line;
    std::vector<std::pair<std::string, Box>> controls;
    while (std::getline(lines, line)) {
        // A line is the name, a tab and the place, so "Report/ai", tab, "10,20 30x40" becomes a
        // Box with x 10, y 20, w 30 and h 40. The last tab is the one that splits, so a tab inside
        // a name does no harm.
        const size_t tab = line.rfind('\t');
        Box box;
        // A line counts when all four numbers were read; others are skipped without a failure.
        if (tab != std::string::npos && std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &box.x, &box.y, &box.w, &box.h) == 4)
            controls.emplace_back(line.substr(0, tab), box);
    }
    return controls;
}

// Clicks the middle of control `name`; false when the last frame didn't draw it.
bool ClickControl(SlatewiseRun& run, Window window, const std::filesystem::path& file, const std::string& name)
{
    // The whole name must match, and the first control of that name in the map's order is clicked.
    // The middle is worked out in whole numbers: x 10 with w 31 gives 25.
    for (const auto& [control, box] : Controls(run, file)) {
        if (control != name)
            continue;
        Click(run, window, box.x + box.w / 2, box.y + box.h / 2);
        return true;
    }
    // The map is asked for again here, so the names in the failure message come from a few frames
    // after the one that was searched.
    std::string names;
    for (const auto& control : Controls(run, file))
        names += control.first + " | ";
    // The failure is recorded here with the names that were drawn; the false makes the caller's
    // ASSERT_TRUE end the test, so later clicks don't go astray.
    ADD_FAILURE() << name << " isn't drawn: " << names;
    return false;
}

// The stored markup of a pupil's section (both from 1), through the command channel.
std::string Markup(SlatewiseRun& run, int pupil, int section)
{
    const std::string answer = run.Send("info.report pupil=" + std::to_string(pupil) + " section=" + std::to_string(section));
    // An empty section is a case of its own: the answer ends at "reads:" with no blank after it,
    // so the search for " reads: " below would miss it and the answer would come back in brackets.
    if (answer == "ok markup:  reads:")
        return {};
    const std::string head = "ok markup: ";
    // For an answer such as "ok markup: [Forename] reads. reads: Amara reads." the head is 11
    // characters and the last " reads: " starts at 28, so the 17 characters between them are the
    // markup.
    const size_t reads = answer.rfind(" reads: ");
    // An answer of another shape is returned whole in brackets, so the comparison in the test
    // fails and shows it. The last condition keeps the subtraction below from wrapping: in "ok
    // markup: reads: x" the mark starts at 10, one before the head's end.
    if (answer.rfind(head, 0) != 0 || reads == std::string::npos || reads < head.size())
        return "(" + answer + ")";
    return answer.substr(head.size(), reads - head.size());
}

class AiWholeReportRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(ai.Start(false, error)) << error;
        file = home.Root() / "controls.txt";
    }

    // The demonstration school with the teacher's one account at the stand-in.
    std::unique_ptr<SlatewiseRun> StartDemo(Window& window)
    {
        qm::ai::Account account;
        account.name = "Mine";
        account.provider = qm::ai::Provider::local;
        account.model = "m1";
        account.baseUrl = ai.BaseUrl(qm::ai::Provider::local);
        account.modelsChecked = "2999-01-01";
        // The settings have to be on disk before Start, as the program is to find the account
        // there when it opens. The account line is built by the program's own AccountToJson, so it
        // follows that format if it changes.
        WriteSettings("theme=1\nanimations=false\nclick_sounds=false\nfit_width=false\ntwo_spaces=false\nai_default=Mine\nai_stream=true\n"
                      "ai_account="
            + qm::ai::AccountToJson(account) + "\n");
        auto run = Start({ "-demo" }, { { "QM_AI_MODELS_URL", "http://127.0.0.1:1/none" } }, {}, CommandChannel::On);
        window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
        // ASSERT can't be used in a function that returns a value, so a missing window is only
        // recorded here. Callers check `window` against 0 themselves before going on.
        EXPECT_NE(window, 0u) << run->StandardError();
        // The number is a total of frames since the start, not a number of further ones; elsewhere
        // the current count is added to it for that reason.
        EXPECT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        MoveTo(*run, window, 100, 700);
        EXPECT_EQ(run->Send("@controls on"), "ok");
        return run;
    }

    qm::test::AiServer ai;
    std::filesystem::path file;
};

TEST_F(AiWholeReportRun, AWholeReportWaitsForItsPupilAndIsUsedAsOneStep)
{
    Window window = 0;
    auto run = StartDemo(window);
    ASSERT_NE(window, 0u);
    // rfind with position 0 can match at the very start alone, so this asks whether the answer
    // begins with "ok", whatever follows it.
    ASSERT_EQ(run->Send("pupil.select pupil=1").rfind("ok", 0), 0u);
    // Section 1 keeps its text; 2 and 3 are emptied for the AI to write.
    ASSERT_EQ(run->Send("section.set_text section=1 text=\"[Forename] reads.\"").rfind("ok", 0), 0u);
    ASSERT_EQ(run->Send("section.set_text section=2 text=\"\"").rfind("ok", 0), 0u);
    ASSERT_EQ(run->Send("section.set_text section=3 text=\"\"").rfind("ok", 0), 0u);
    // Read back from the program rather than taken from the text sent above, so the check after
    // the undo compares stored markup with stored markup.
    const std::string first = Markup(*run, 1, 1);
    // The reply's text is itself JSON, with section numbers as keys, hence the escaped quotes. It
    // is sent in four pieces, which makes the program put a streamed answer together before it can
    // read the sections.
    ASSERT_TRUE(ai.Script(R"([{"reply":{"text":"{\"1\":\"[Forename] reads every day.\",\"2\":\"[He/She] counts with care.\",\"3\":\"[He/She] asks good questions.\"}"},"stream":{"pieces":4}}])"));

    // From the report toolbar's AI menu.
    ASSERT_TRUE(ClickControl(*run, window, file, "Report/ai"));
    ASSERT_TRUE(ClickControl(*run, window, file, "menu/Write the whole report..."));
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("aiReportOpen").Text() == "true"; }));
    HoldForFrames(*run);
    qm::test::Shot(window, "ai-whole-report-window");
    ASSERT_TRUE(ClickControl(*run, window, file, "Write the report with AI/Write the report"));
    // Both conditions are needed: aiWriting is also false before the request has begun, and the
    // three waiting answers show that it has been through.
    ASSERT_TRUE(WaitFor([&] {
        const qm::json::Value state = run->State();
        return state.Get("aiWriting").Text() == "false" && state.Get("aiReportWaiting").Text() == "3";
    })) << run->State().Get("aiStatus").Text();
    // Only the empty sections were asked for; the name never went.
    EXPECT_EQ(qm::json::Value::Dump(ai.Log()).find("Amara"), std::string::npos);

    // The teacher moves on: the window stays on the pupil the answers are for.
    ASSERT_EQ(run->Send("pupil.next").rfind("ok", 0), 0u);
    HoldForFrames(*run);
    std::vector<std::string> ticks;
    // The tick boxes are found by leaving out every other control known in this window. A new
    // button or field there would be taken for a tick box and break the count below until its name
    // is added to this list.
    for (const auto& [name, box] : Controls(*run, file)) {
        const std::string prefix = "Write the report with AI/";
        if (name.rfind(prefix, 0) == 0 && name != prefix + "Only the empty sections" && name.find("##") == std::string::npos
            && name != prefix + "close" && name != prefix + "Write the report" && name != prefix + "Use the ticked sections"
            && name != prefix + "Close" && name != prefix + "window" && name != prefix + "aireportlist")
            ticks.push_back(name);
    }
    ASSERT_EQ(ticks.size(), 3u) << ::testing::PrintToString(ticks);
    qm::test::Shot(window, "ai-whole-report-answers");
    // The third unticked, the rest used.
    ASSERT_TRUE(ClickControl(*run, window, file, ticks[2]));
    ASSERT_TRUE(ClickControl(*run, window, file, "Write the report with AI/Use the ticked sections"));
    // The name of the newest undo step shows that the answers have been written, so the status and
    // the markup are read after this.
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("undoStep").Text() == "AI: whole report"; }))
        << run->State().Get("aiStatus").Text();
    // Three answers less the one unticked makes two.
    EXPECT_EQ(run->State().Get("aiStatus").Text(), "Done: 2 sections written. Undo puts them back.");
    // Pupil 1 is asked for although the program has moved to the next pupil, which shows that the
    // answers went to the pupil they were written for.
    EXPECT_EQ(Markup(*run, 1, 1), "[Forename] reads every day.");
    EXPECT_EQ(Markup(*run, 1, 2), "[He/She] counts with care.");
    EXPECT_EQ(Markup(*run, 1, 3), "");
    HoldForFrames(*run);
    qm::test::Shot(window, "ai-whole-report-used");
    // One undo takes both back.
    EXPECT_EQ(run->Send("edit.undo"), "ok Undone: AI: whole report");
    EXPECT_EQ(Markup(*run, 1, 1), first);
    EXPECT_EQ(Markup(*run, 1, 2), "");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(AiWholeReportRun, BatchScribeWithAiGivesThreePupilsTheirOwnWording)
{
    Window window = 0;
    auto run = StartDemo(window);
    ASSERT_NE(window, 0u);
    // The section chosen here is the one whose markup is read before and after, so the two must
    // stay the same.
    ASSERT_EQ(run->Send("section.select section=1").rfind("ok", 0), 0u);
    std::vector<std::string> before;
    for (int pupil = 1; pupil <= 3; ++pupil)
        before.push_back(Markup(*run, pupil, 1));
    // Two versions for three pupils: the first goes to the first and the third.
    ASSERT_TRUE(ai.Script(R"([{"reply":{"text":"[\"[He/She] is kind to others.\",\"[He/She] helps [his/her] friends.\"]"}}])"));

    EXPECT_EQ(run->Send("window.batchscribe"), "ok");
    HoldForFrames(*run);
    // The first three pupils listed.
    ASSERT_TRUE(ClickControl(*run, window, file, "BatchScribe/None"));
    std::vector<std::string> pupils;
    bool inList = false;
    // The map is in drawing order, so the pupils are the names that come after the "Above"
    // control; names starting with "gw" belong to the AI part and are passed over. The names are
    // collected before anything is clicked, and no more than three are kept.
    for (const auto& [name, box] : Controls(*run, file)) {
        if (name == "BatchScribe/Above") {
            inList = true;
            continue;
        }
        if (inList && name.rfind("BatchScribe/", 0) == 0 && name.rfind("BatchScribe/gw", 0) != 0 && pupils.size() < 3)
            pupils.push_back(name);
    }
    ASSERT_EQ(pupils.size(), 3u);
    for (const std::string& pupil : pupils)
        ASSERT_TRUE(ClickControl(*run, window, file, pupil));
    // Typed keys go to the field that has the caret, so the text box is clicked first.
    ASSERT_TRUE(ClickControl(*run, window, file, "BatchScribe/text"));
    qm::test::Type(*run, "[He/She] is kind.");
    ASSERT_TRUE(ClickControl(*run, window, file, "BatchScribe/Different wording for each pupil (AI)"));
    HoldForFrames(*run);
    qm::test::Shot(window, "ai-batchscribe-ready");
    ASSERT_TRUE(ClickControl(*run, window, file, "BatchScribe/gwwrite"));
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("undoStep").Text() == "BatchScribe (AI)"; }))
        << run->State().Get("aiStatus").Text();
    // Just the start is compared, up to the opening bracket; what stands inside the brackets may
    // vary.
    EXPECT_EQ(run->State().Get("aiStatus").Text().rfind("Written for 3 pupils, each in different words (", 0), 0u)
        << run->State().Get("aiStatus").Text();
    HoldForFrames(*run);
    qm::test::Shot(window, "ai-batchscribe-written");
    // The pupils in the list's order are the class's first three here; each got its version added
    // after its own text with one blank.
    const std::vector<std::string> versions { "[He/She] is kind to others.", "[He/She] helps [his/her] friends.",
        "[He/She] is kind to others." };
    for (int pupil = 1; pupil <= 3; ++pupil) {
        // Pupils count from 1 and the vectors from 0, hence the minus 1. A pupil who had "A." ends
        // with "A. [He/She] is kind to others.", while one who had nothing gets the version
        // without a leading blank.
        const std::string& had = before[size_t(pupil - 1)];
        EXPECT_EQ(Markup(*run, pupil, 1), had + (had.empty() ? "" : " ") + versions[size_t(pupil - 1)]) << pupil;
    }
    // One undo must restore all three pupils, as the loop after it checks.
    EXPECT_EQ(run->Send("edit.undo"), "ok Undone: BatchScribe (AI)");
    for (int pupil = 1; pupil <= 3; ++pupil)
        EXPECT_EQ(Markup(*run, pupil, 1), before[size_t(pupil - 1)]);

    // Replacing: each text becomes its version alone.
    ASSERT_TRUE(ai.Script(R"([{"reply":{"text":"1. [He/She] works hard.\n\n2. [He/She] tries hard."}}])"));
    // The ticked pupils and the typed text are still there from the first run, so choosing Replace
    // is the one change. The scripted reply is now a numbered list with a blank line instead of a
    // JSON array, and the texts checked below must come out without the numbers.
    ASSERT_TRUE(ClickControl(*run, window, file, "BatchScribe/Replace"));
    ASSERT_TRUE(ClickControl(*run, window, file, "BatchScribe/gwwrite"));
    // This wait relies on the undo above: the first run's step has the same name, and if it were
    // still the newest the wait would end before the second run had written anything.
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("undoStep").Text() == "BatchScribe (AI)"; }))
        << run->State().Get("aiStatus").Text();
    EXPECT_EQ(Markup(*run, 1, 1), "[He/She] works hard.");
    EXPECT_EQ(Markup(*run, 2, 1), "[He/She] tries hard.");
    // With two versions for three pupils the third starts again at the first version.
    EXPECT_EQ(Markup(*run, 3, 1), "[He/She] works hard.");
    EXPECT_EQ(run->Send("edit.undo"), "ok Undone: BatchScribe (AI)");
    EXPECT_EQ(Markup(*run, 2, 1), before[1]);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

class AiActionsRun : public qm::test::TeacherRunTest {
protected:
    // Can be set here without a SetUp because `home` comes from the base class, which is
    // constructed before this member.
    std::filesystem::path file = home.Root() / "controls.txt";
};

TEST_F(AiActionsRun, TheAdministratorAddsAnActionThatTheMenusThenOffer)
{
    // An account of the administrator's own, so that the section's AI menu offers the rewrites
    // (nothing is asked of it).
    qm::ai::Account account;
    account.name = "Mine";
    account.provider = qm::ai::Provider::local;
    account.model = "m1";
    account.baseUrl = "http://127.0.0.1:1/v1";
    account.modelsChecked = "2999-01-01";
    WriteSettings("theme=1\nanimations=false\nclick_sounds=false\nai_default=Mine\nai_account="
        + qm::ai::AccountToJson(account) + "\n");
    auto run = Start({ "--school", "oakfield", "--username", "oakfield" },
        { { "QM_PASSWORD", "Acorn-Admin-1" }, { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" }, CommandChannel::On);
    // Waiting for the administrator's title, not the teacher's, also checks that this sign-in was
    // taken as the administrator's.
    const Window window = x.WaitForWindow(qm::test::kAdminSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    EXPECT_EQ(run->Send("@controls on"), "ok");

    qm::test::ChooseAdminItem(*run, window, qm::test::AdminItem::AiActions);
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& state) { return Flag(state, "aiActionsOpen"); }));
    // Unchanged, Save does nothing; Add puts the caret in the new row.
    ASSERT_TRUE(ClickControl(*run, window, file, "AI actions/Save"));
    ASSERT_TRUE(ClickControl(*run, window, file, "AI actions/Add"));
    HoldForFrames(*run);
    qm::test::Type(*run, "as a school newsletter");
    // The number in the control's name counts rows from 1, so this unticks the entry at index 15
    // of the default list.
    ASSERT_TRUE(ClickControl(*run, window, file, "AI actions/on 16"));
    HoldForFrames(*run);
    qm::test::Shot(window, "ai-actions-window");
    // Counted just before the click, so the check after it sees exactly the requests this Save
    // caused: one.
    const size_t logged = server.Logged("updatedetails").size();
    ASSERT_TRUE(ClickControl(*run, window, file, "AI actions/Save"));
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& state) { return state.Get("aiActionsStatus").Text() == "Saved."; }));
    ASSERT_EQ(server.Logged("updatedetails").size(), logged + 1);
    const std::string value = server.SentFields("updatedetails").back().Get("actions").Text();
    // The field is URL-safe base64, and Python's decoder needs its length to be a multiple of
    // four. The expression adds what is missing: a length of 10 gives -10 % 4 = 2 signs, a length
    // of 12 gives none. The value goes in as an argument of its own, so no shell can alter it.
    const auto decoded = RunTool({ "/usr/bin/python3", "-c",
        "import base64,sys; v=sys.argv[1]; sys.stdout.write(base64.urlsafe_b64decode(v + '=' * (-len(v) % 4)).decode())",
        value });
    ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
    std::vector<qm::ai::AiAction> expected = qm::ai::DefaultAiActions();
    // Built with the program's own defaults and writer, then changed the way the window was: row
    // 16 is no longer offered and the new action comes last. The unticked action must still be in
    // the saved text, marked as not offered, because the whole text is compared.
    expected[15].offered = false;
    expected.push_back(qm::ai::AiAction { true, "as a school newsletter" });
    EXPECT_EQ(decoded.output, qm::ai::AiActionsText(expected));
    // The server must have stored the field exactly as it was sent.
    EXPECT_EQ(server.Tables().Get("details").Get("actions").Text(), value);
    HoldForFrames(*run);
    qm::test::Shot(window, "ai-actions-saved");

    // The section's AI menu offers the new list at once: the new action, not the unticked one.
    ASSERT_TRUE(ClickControl(*run, window, file, "AI actions/Close"));
    // The window has to be gone before the next click, which is aimed at the report behind it.
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& state) { return !Flag(state, "aiActionsOpen"); }));
    ASSERT_TRUE(ClickControl(*run, window, file, "Report/ai"));
    Box rewrite;
    bool found = false;
    // The box itself is needed here, as the pointer is to rest on this entry rather than click it,
    // and ClickControl offers no more than a click.
    for (const auto& [name, box] : Controls(*run, file)) {
        if (name == "menu/Rewrite the section") {
            rewrite = box;
            found = true;
        }
    }
    ASSERT_TRUE(found);
    MoveTo(*run, window, rewrite.x + rewrite.w / 2, rewrite.y + rewrite.h / 2);
    std::vector<std::string> offered;
    // Resting on the entry opens its list, and Controls waits three frames before it reads the
    // map, which gives the list time to be drawn. Its entries carry the same "menu/" prefix, whose
    // five characters are cut off.
    for (const auto& [name, box] : Controls(*run, file)) {
        if (name.rfind("menu/", 0) == 0)
            offered.push_back(name.substr(5));
    }
    EXPECT_NE(std::find(offered.begin(), offered.end(), "as a school newsletter"), offered.end())
        << ::testing::PrintToString(offered);
    EXPECT_EQ(std::find(offered.begin(), offered.end(), "less formal"), offered.end());
    // A default action that was left ticked must still be offered, so the absence of "less formal"
    // can't come from the defaults being missing altogether.
    EXPECT_NE(std::find(offered.begin(), offered.end(), "more formal"), offered.end());
    qm::test::Shot(window, "ai-actions-in-the-menu");
    qm::test::Key(*run, "Escape");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(AiActionsRun, AWebApiTeachersCreditsInTheAiAssistantsWindow)
{
    // Set before the program starts, so that it is there when the program asks. The cost of 3
    // given here is what makes the list entry chosen below read "advanced (3 credits a comment)";
    // change one and the other must follow.
    ASSERT_TRUE(server.SetAi(R"({"allowed_tiers":["standard","advanced"],"costs":{"advanced":3}})"));
    WriteSettings("theme=1\nanimations=false\nclick_sounds=false\nweb_school=oakfield\n");
    auto run = StartSignedIn({ { "QM_WEB_SERVER", server.WebBaseAddress("127.0.0.1", false) },
        { "QM_AI_MODELS_URL", "http://127.0.0.1:1/none" } });
    const Window window = x.WaitForWindow(qm::test::kTeacherSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();
    EXPECT_EQ(run->Send("@controls on"), "ok");
    EXPECT_EQ(run->Send("window.ai_assistants"), "ok");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& state) { return Flag(state, "aiAccountsOpen"); }));
    ASSERT_TRUE(ClickControl(*run, window, file, "AI assistants/Model"));
    HoldForFrames(*run);
    qm::test::Shot(window, "ai-school-credits");
    ASSERT_TRUE(ClickControl(*run, window, file, "list/advanced (3 credits a comment)"));
    HoldForFrames(*run);
    qm::test::Shot(window, "ai-school-credits-advanced");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
    // Looked for after the program has ended, so the choice must have reached the settings file
    // and not just the window.
    EXPECT_NE(qm::test::ReadText(SettingsFile()).find("ai_credit_tier=advanced"), std::string::npos);
}

TEST_F(AiActionsRun, StopDuringASchoolCreditsWholeReportDropsTheLaterReply)
{
    WriteSettings("theme=1\nanimations=false\nclick_sounds=false\nweb_school=oakfield\n");
    auto run = StartSignedIn({ { "QM_WEB_SERVER", server.WebBaseAddress("127.0.0.1", false) },
        { "QM_AI_MODELS_URL", "http://127.0.0.1:1/none" } });
    const Window window = x.WaitForWindow(qm::test::kTeacherSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    EXPECT_EQ(run->Send("@controls on"), "ok");

    // The whole report from the section's AI menu, the school's credits paying.
    ASSERT_TRUE(ClickControl(*run, window, file, "Report/ai"));
    ASSERT_TRUE(ClickControl(*run, window, file, "menu/Write the whole report..."));
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& state) { return Flag(state, "aiReportOpen"); }));
    HoldForFrames(*run);
    qm::test::Shot(window, "ai-whole-report-credits");
    // The reply is held back until Release, which keeps the request open for as long as the test
    // needs to press Stop. It has to be scripted before the click that sends the request.
    ASSERT_TRUE(server.Script(R"([{"request":"aigenerate","hold":true,"merge":{"text":"{\"1\":\"Late.\"}"}}])"));
    const size_t logged = server.Log().items.size();
    ASSERT_TRUE(ClickControl(*run, window, file, "Write the report with AI/Only the empty sections"));
    ASSERT_TRUE(ClickControl(*run, window, file, "Write the report with AI/Write the report"));
    // The log was counted before the clicks, so one entry more means that the request has reached
    // the server. Pressing Stop earlier could stop the work before there was a reply to be late.
    ASSERT_TRUE(server.WaitForLogged(logged + 1));
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& state) { return Flag(state, "aiWriting"); }));
    HoldForFrames(*run);
    qm::test::Shot(window, "ai-whole-report-writing");
    ASSERT_TRUE(ClickControl(*run, window, file, "Write the report with AI/Stop"));
    // Both are read from one state, so the program must have ended the writing and said so at the
    // same moment.
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& state) {
        return !Flag(state, "aiWriting") && state.Get("aiStatus").Text() == "Stopped.";
    }));
    // The held reply comes afterwards and is ignored.
    ASSERT_TRUE(server.Release());
    // An entry gets its answer in the log when the server has replied. Without this wait the
    // checks below could pass simply because the reply hadn't been sent yet.
    ASSERT_TRUE(WaitFor([&] {
        for (const qm::json::Value& entry : server.Logged("aigenerate")) {
            if (!entry.Get("answer").Text().empty())
                return true;
        }
        return false;
    })) << qm::json::Value::Dump(server.Log());
    // Gives the program a few frames in which a late reply would show if it were taken up.
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3));
    const qm::json::Value state = run->State();
    EXPECT_EQ(state.Get("aiStatus").Text(), "Stopped.");
    // The late reply held text for section 1; a count other than 0 would mean that it had been
    // kept for the teacher to use.
    EXPECT_EQ(state.Get("aiReportWaiting").Text(), "0");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

}
