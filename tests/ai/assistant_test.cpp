// The AI assistant without a window, against the stand-in AI providers: a question answered
// through a real command (each provider kind, plain and streamed) as one undo step named after
// it, names hidden from the provider and shown in the transcript, the page picture compared
// with the renderer's page, the twelve-reply limit, Stop, the account and the panes' tool
// prefixes starting new conversations, calls reaching scripts waiting for the teacher's word,
// the access level a conversation was made with, and the token estimate.
#include "ai/ai_account.h"
#include "ai/ai_accounts.h"
#include "ai/ai_job.h"
#include "ai/ai_tools.h"
#include "ai/assistant.h"
#include "app/app.h"
#include "app/section_fixture.h"
#include "foundation/sha256.h"
#include "output/output_job.h"
#include "page/open_class_layout.h"
#include "page/style.h"
#include "platform/credentials.h"
#include "platform/seal.h"
#include "support/scoped_env.h"
#include "support/ai_server.h"
#include "support/wait_limit.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstdlib>
#include <string>
#include <vector>

namespace qm {
namespace {

using ai::Provider;
using test::AiServer;

// Names of the test class's pupils as they would appear in a text.
const char* kNames[] = { "Anna", "Smith", "Bobby", "Smithers", "Cara", "Jones", "Adams" };

// Makes a scripted reply that asks for a single tool, served as many times as given. The arguments
// are written as JSON text so that tests can use raw strings.
json::Value ToolCallRule(const std::string& name, const std::string& arguments, int times = 1)
{
    json::Value args;
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function returning void. A bad
    // literal marks the test failed but the rule is still built.
    EXPECT_TRUE(json::Parse(arguments, args)) << arguments;
    json::Value call = json::Value::MakeObject().Set("name", json::Value::MakeString(name)).Set("arguments", args);
    json::Value reply = json::Value::MakeObject().Set("tool_calls", json::Value::MakeArray().Append(std::move(call)));
    return json::Value::MakeObject().Set("reply", std::move(reply)).Set("times", json::Value::MakeInteger(times));
}

// A reply without tool calls, which ends the exchange for one question: no further request follows
// it.
json::Value TextRule(const std::string& text)
{
    return json::Value::MakeObject().Set(
        "reply", json::Value::MakeObject().Set("text", json::Value::MakeString(text)));
}

// Drives the app without frames: a test scripts the server's replies, asks a question, and calls
// Settle to do the polling a window would do. What was sent is read back from the server's log,
// and what the teacher would see from the transcript.
class AssistantTest : public test::SignedInTest {
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        noBus.emplace("DBUS_SESSION_BUS_ADDRESS", nullptr);
        // Comes after the bus variable is changed, so that keys held from an earlier test aren't
        // used under this one's environment. TearDown forgets them again before the variable is
        // restored.
        platform::ForgetSealingKeys();
        std::string error;
        // The server has to be running before Use is called below, because each account takes its
        // address from it.
        ASSERT_TRUE(server.Start(false, error)) << error;
        // This wait is shared by the whole program, not kept in the fixture, so TearDown must put
        // kAiJobWaitMs back or later tests would run with the changed value.
        SetAiJobWaitMs(2 * test::kWaitLimitMs);
        app.host = &host;
        app.settings.two_spaces = false;
        app.settings.ai_stream = false;
        // The levels used in these tests are 1 for Read, 2 for Edit and 3 for Files. Edit is the
        // starting point; tests that need another level set it before asking.
        app.settings.ai_access = 2;
        Use(Provider::local);
        ASSERT_TRUE(app.AiLevelAllows(3));
        // Indexes here count from 0, but tools and the context text count from 1. This selection
        // is therefore "pupil 2, section 1" in the scripts and expected texts.
        app.currentPupil = 1;
        app.currentSection = 0;
    }
    void TearDown() override
    {
        // Jobs are released first, while the server and host they work with still exist.
        app.ReleaseAiJobs();
        SetAiJobWaitMs(kAiJobWaitMs);
        platform::ForgetSealingKeys();
        noBus.reset();
    }

    // The teacher's accounts, of these kinds ("Mine", then "Second"), keys stored.
    void Use(Provider kind, Provider second = Provider::local, bool two = false)
    {
        // The list is rebuilt on each call, so a test can call Use again after SetUp and have only
        // the accounts it asked for.
        app.settings.ai_account.clear();
        int n = 0;
        for (Provider each : two ? std::vector<Provider> { kind, second } : std::vector<Provider> { kind }) {
            ai::Account account;
            // n goes up here, between its two uses. For the first account it is 0 at the name and
            // 1 at the model, giving "Mine" and "m1"; for the second, 1 and then 2, giving
            // "Second" and "m2".
            account.name = n++ == 0 ? "Mine" : "Second";
            account.provider = each;
            account.model = n == 1 ? "m1" : "m2";
            account.baseUrl = server.BaseUrl(each);
            app.settings.ai_account.push_back(ai::AccountToJson(account));
            // A local account has no key, so one stored under the same target is deleted. The
            // result is ignored because there may be nothing to delete.
            if (each != Provider::local)
                ASSERT_TRUE(platform::SaveCredential(ai::CredentialTarget(account), AiServer::KeyOf(each)));
            else
                (void)platform::DeleteCredential(ai::CredentialTarget(account));
        }
        app.settings.ai_default = "Mine";
        app.assistant.account = "Mine";
    }

    void Script(std::vector<json::Value> rules)
    {
        json::Value list = json::Value::MakeArray();
        for (json::Value& rule : rules)
            list.Append(std::move(rule));
        // A failed ASSERT leaves only this helper. The test is marked as failed but carries on
        // with its next line.
        ASSERT_TRUE(server.Script(json::Value::Dump(list)));
    }

    // Every request of the question answered and its tools run, as the frames would.
    void Settle()
    {
        // Each round is one reply: wait for the job, then let PollAssistant run its tools and
        // start the next request if there is one. The job is held in its own pointer because
        // polling replaces or clears app.assistantJob. The 64 rounds stop a conversation that
        // never ends from hanging the test. The loop also ends when a call waits for the teacher,
        // as there is no job then.
        for (int round = 0; round < 64 && app.assistantJob; ++round) {
            std::shared_ptr<AiJob> job = app.assistantJob;
            ASSERT_TRUE(host.WaitUntil([&] { return job->finished.load(); }));
            app.PollAssistant();
        }
        // Fails if the rounds ran out while a request was still under way.
        EXPECT_FALSE(app.assistantJob);
    }

    // The texts of one kind of transcript line, in the order they were added.
    std::vector<std::string> Lines(int kind) const
    {
        std::vector<std::string> lines;
        for (const AssistantLine& line : app.assistant.transcript) {
            if (line.kind == kind)
                lines.push_back(line.text);
        }
        return lines;
    }

    // The whole log as one string, so that a name can be searched for anywhere in it, including
    // tool results.
    std::string Sent() const { return json::Value::Dump(server.Log()); }

    AiServer server;
    test::WakeHost host;
    std::optional<test::ScopedEnv> noBus; // no session bus: keys are sealed in credentials.dat
};

// The transcript holds just the error: the question itself isn't added when it can't be sent.
TEST_F(AssistantTest, WithoutAUsableAccountTheQuestionGetsTheErrorAndNothingIsSent)
{
    app.settings.ai_account.clear();
    app.AskAssistant("Anything?");
    ASSERT_EQ(app.assistant.transcript.size(), 1u);
    EXPECT_EQ(app.assistant.transcript[0].kind, AssistantLine::kError);
    EXPECT_FALSE(app.assistant.transcript[0].ok);
    EXPECT_EQ(app.assistant.transcript[0].text, "There's no AI account yet: add one in View > AI assistants.");
    EXPECT_FALSE(app.assistantJob);
    EXPECT_TRUE(server.Log().items.empty());
}

// Runs eight times, for four provider kinds with and without streaming. The expected results are
// the same each time, so a difference in how one kind's replies are read shows up under its trace
// name.
TEST_F(AssistantTest, EachProviderChangesTheSectionThroughTheCommandAsOneUndoStepNamedAfterTheQuestion)
{
    const std::string question = "Shorten the first sentence of pupil 2's English section";
    const std::string before = "[He/She] reads well, and Bobby enjoys long stories about dragons.";
    for (const Provider kind : { Provider::anthropic, Provider::openai, Provider::google, Provider::local }) {
        for (const bool stream : { false, true }) {
            SCOPED_TRACE(std::string(ai::ProviderJsonName(kind)) + (stream ? " streamed" : " plain"));
            // Clears the log and script of the run before, since the checks on sent names and
            // statuses read the whole log.
            ASSERT_TRUE(server.Reset());
            Use(kind);
            app.settings.ai_stream = stream;
            // A fresh state drops the last run's transcript and conversation. It also loses the
            // chosen account, which is why that is set again on the next line.
            app.assistant = AssistantState {};
            app.assistant.account = "Mine";
            SectionOf(1, 0).text = before;
            // Emptied so that the count of one further down belongs to this question alone.
            app.undo.done.clear();
            // Two changes in one question; the second writes the pupil's label, which the
            // program turns back into the name.
            Script({ ToolCallRule("info_report", R"({"pupil": 2, "section": 1})"),
                ToolCallRule("section_set_text", R"({"pupil": 2, "section": 1, "text": "[He/She] reads well."})"),
                ToolCallRule("section_append", R"({"pupil": 2, "section": 1, "text": "Pupil 2 likes dragons."})"),
                TextRule("I shortened it for Pupil 2.") });

            app.AskAssistant(question);
            ASSERT_TRUE(app.assistantJob);
            Settle();

            // "Pupil 2" in the appended text has become Bobby, while the pronoun tag stays a tag.
            // One space joins the two sentences because two_spaces is off.
            EXPECT_EQ(SectionOf(1, 0).text, "[He/She] reads well. Bobby likes dragons.");
            ASSERT_EQ(app.undo.done.size(), 1u) << "one step for the question";
            EXPECT_EQ(app.undo.done.back().name, "AI: " + question);
            EXPECT_EQ(Lines(AssistantLine::kQuestion), std::vector<std::string> { question });
            EXPECT_EQ(Lines(AssistantLine::kAnswer), std::vector<std::string> { "I shortened it for Bobby." });
            // Three tools ran but only two changed something, and those two share one undo step.
            // Transcript steps and undo steps are counted separately.
            ASSERT_EQ(Lines(AssistantLine::kStep).size(), 3u);
            EXPECT_EQ(Lines(AssistantLine::kStep)[0], "Section text") << "an info_ tool's title alone";
            // A find from the back limited to position 0 is a "starts with" check; the rest of the
            // line is left open.
            EXPECT_EQ(Lines(AssistantLine::kStep)[1].rfind("Set section text: ", 0), 0u);
            EXPECT_TRUE(app.assistant.conversation) << "kept for the next question";
            EXPECT_GT(app.assistant.tokens.tokensIn, 0);

            // The provider saw labels, never names, also in the section text the tool gave back.
            const std::string sent = Sent();
            for (const char* name : kNames)
                EXPECT_EQ(sent.find(name), std::string::npos) << name;
            // Shows that the pupil was really mentioned. Without it the search for names would
            // also pass on an empty log.
            EXPECT_NE(sent.find("Pupil 2"), std::string::npos);
            for (const json::Value& entry : server.Log().items)
                EXPECT_EQ(entry.Get("status").Text(), "200") << entry.Get("problem").Text();

            // One Undo has to take back both the replacement and the addition, so the text must
            // equal the first one exactly.
            ASSERT_TRUE(app.undo.Undo());
            EXPECT_EQ(SectionOf(1, 0).text, before);
        }
    }
}

TEST_F(AssistantTest, ViewReportWithoutArgumentsSendsTheSelectedPupilsFirstPageAsTheRendererDrawsIt)
{
    app.settings.mcp_show_names = true; // the renderer's page is then the same request's
    Script({ ToolCallRule("view_report", "{}"), TextRule("It fits.") });
    app.AskAssistant("Does it fit?");
    Settle();
    ASSERT_EQ(Lines(AssistantLine::kStep).size(), 1u);
    EXPECT_EQ(Lines(AssistantLine::kStep)[0].rfind("Looked at the page: A picture of one page", 0), 0u);

    const json::Value log = server.Log();
    // The first request carries the question and the second the tool's result, so the picture is
    // looked for in the second.
    ASSERT_EQ(log.items.size(), 2u);
    const json::Value& pictures = log.items[1].Get("pictures");
    ASSERT_EQ(pictures.items.size(), 1u) << json::Value::Dump(log.items[1]);

    // Draws the same page directly to have something to compare with. Pupil 1 here is the index of
    // the selected pupil, and page 0 the first page.
    OutputRequest request = app.MakeOutputRequest(true);
    request.pupils = { 1 };
    const OpenLayout& layout = PupilLayout(request.classData, 1);
    page::Paper paper = page::FindPaper(page::StyleWithOverrides(request.classData.style, layout.parts).paper);
    render::Bitmap bitmap;
    int pages = 0;
    // The scale makes the drawn page 900 pixels wide. A landscape page is as wide as its paper is
    // high, so the divisor changes: for paper of 210 by 297 it would be 900 / 210 upright and 900
    // / 297 on its side.
    ASSERT_TRUE(RenderReportPage(request, 1, 0, 900.0f / float(layout.landscape ? paper.height : paper.width),
        app.pageFonts, bitmap, pages));
    EXPECT_EQ(pictures.items[0].Get("width").Text(), std::to_string(bitmap.width));
    EXPECT_EQ(pictures.items[0].Get("height").Text(), std::to_string(bitmap.height));
    EXPECT_EQ(bitmap.width, 900);
    Sha256 digest;
    // The digest covers the raw pixel bytes, so a single different pixel fails the test. Width and
    // height are compared first, which makes a wrong size easier to tell from wrong drawing.
    digest.Update(std::string_view(reinterpret_cast<const char*>(bitmap.pixels.data()), bitmap.pixels.size()));
    const json::Value& digests = log.items[1].Get("picture_digests");
    ASSERT_EQ(digests.items.size(), 1u);
    EXPECT_EQ(digests.items[0].Text(), digest.HexDigest());
}

// The limit falls after the tools of the twelfth reply, not before them: twelve requests and
// twelve steps, but no thirteenth request to send the last result.
TEST_F(AssistantTest, TheTwelfthReplysToolsRunThenTheStopNoteAndTheNextQuestionStartsAfresh)
{
    // Twenty replies are on offer, more than the limit, so it is the limit that ends the question
    // and not the script running out.
    Script({ ToolCallRule("info_class", "{}", 20) });
    app.AskAssistant("Keep looking.");
    Settle();
    const json::Value log = server.Log();
    EXPECT_EQ(log.items.size(), 12u);
    EXPECT_EQ(Lines(AssistantLine::kStep).size(), 12u) << "the twelfth reply's tools ran too";
    ASSERT_FALSE(app.assistant.transcript.empty());
    EXPECT_EQ(app.assistant.transcript.back().kind, AssistantLine::kNote);
    EXPECT_EQ(app.assistant.transcript.back().text, "Stopped after 12 rounds of tools: ask again to carry on.");
    EXPECT_FALSE(app.assistant.conversation);

    // Eight of the twenty tool replies are still unused. Without the reset the next question would
    // get one of them in place of "Fresh."
    ASSERT_TRUE(server.Reset());
    Script({ TextRule("Fresh.") });
    app.AskAssistant("Again?");
    Settle();
    const json::Value again = server.Log();
    ASSERT_EQ(again.items.size(), 1u);
    EXPECT_EQ(again.items[0].Get("body").Get("messages").items.size(), 2u) << "system and one question";
}

// Eleven replies with tools and one without make twelve, the same count as in the test above. As
// the twelfth asks for no tools, the conversation is kept and a further question can be asked in
// it.
TEST_F(AssistantTest, AReplyWithoutToolsIsNeverStoppedWhateverTheCount)
{
    Script({ ToolCallRule("info_class", "{}", 11), TextRule("Done looking."), TextRule("Still here.") });
    app.AskAssistant("Look.");
    Settle();
    EXPECT_EQ(Lines(AssistantLine::kAnswer), std::vector<std::string> { "Done looking." });
    ASSERT_TRUE(app.assistant.conversation);
    EXPECT_EQ(app.assistant.conversation->replies, 12);
    app.AskAssistant("And now?");
    Settle();
    EXPECT_EQ(Lines(AssistantLine::kAnswer).back(), "Still here.");
    EXPECT_TRUE(app.assistant.conversation);
    EXPECT_TRUE(Lines(AssistantLine::kNote).empty());
}

// The reply is held at a gate on the server, so Stop is sure to meet a request under way and not
// one already finished.
TEST_F(AssistantTest, StopCancelsTheRequestAndDropsTheConversation)
{
    app.settings.ai_stream = true;
    json::Value held = TextRule("Never read.");
    held.Set("stream", json::Value::MakeObject().Set("hold", json::Value::MakeString("g")));
    Script({ std::move(held) });
    app.AskAssistant("Wait for it.");
    ASSERT_TRUE(app.assistantJob);
    // Stopping before the server has reached the gate would test a request that may not have
    // arrived yet.
    ASSERT_TRUE(server.WaitAtGate("g"));
    app.StopAssistant();
    EXPECT_FALSE(app.assistantJob);
    EXPECT_FALSE(app.assistant.conversation);
    EXPECT_EQ(app.assistant.transcript.back().text, "Stopped.");
    EXPECT_EQ(app.assistant.transcript.back().kind, AssistantLine::kNote);
    // With no job, Stop does nothing.
    app.StopAssistant();
    EXPECT_EQ(Lines(AssistantLine::kNote).size(), 1u);
    // Opened at the end so that the server isn't left holding the reply when the fixture is taken
    // down.
    ASSERT_TRUE(server.OpenGate("g"));
}

// A reply with status 500 ends the question with a single error line. The next question would then
// start a new conversation.
TEST_F(AssistantTest, AFailedReplyShowsItsErrorAndDropsTheConversation)
{
    json::Value refused = json::Value::MakeObject()
                              .Set("status", json::Value::MakeInteger(500))
                              .Set("message", json::Value::MakeString("Overloaded"));
    Script({ std::move(refused) });
    app.AskAssistant("Hello?");
    Settle();
    ASSERT_EQ(Lines(AssistantLine::kError).size(), 1u);
    EXPECT_FALSE(app.assistant.conversation);
}

// The number of messages in a request tells whether a conversation went on or began again: 2 is
// the system text and one question, and 4 adds the earlier question and its answer.
TEST_F(AssistantTest, PickingAnAccountOrAnotherPanelsPrefixesStartsANewConversation)
{
    Use(Provider::local, Provider::local, true);
    Script({ TextRule("One."), TextRule("Two."), TextRule("Three."), TextRule("Four.") });
    app.AskAssistant("First?");
    Settle();
    app.AskAssistant("Second?");
    Settle();
    // Reads the log anew on each call, so it can be used for requests made after it was defined.
    // The path to the messages is the one for a local provider's body.
    auto messagesOf = [&](size_t request) {
        return server.Log().items[request].Get("body").Get("messages").items.size();
    };
    EXPECT_EQ(messagesOf(1), 4u) << "the same conversation goes on";

    // Another account (the same one picked again does the same).
    app.assistant.account = "Second";
    // Setting the account's name alone doesn't begin a new conversation in this test; dropping the
    // old one is its own step.
    app.DropAssistantConversation();
    app.AskAssistant("Third?");
    Settle();
    EXPECT_EQ(messagesOf(2), 2u);
    EXPECT_EQ(server.Log().items[2].Get("body").Get("model").Text(), "m2");

    // A pane's quick request with its own key: a note, and tools limited to it.
    AskAssistantFromPanel(app, { "pupil.", "section." }, "Which pupils still have sections to write?");
    Settle();
    EXPECT_EQ(messagesOf(3), 2u);
    EXPECT_EQ(Lines(AssistantLine::kNote), std::vector<std::string> { "(A new conversation, for this panel.)" });
    std::vector<std::string> tools;
    // Kept in a variable because the loop below takes references into it through Get, and these
    // must stay valid while it runs.
    const json::Value log = server.Log();
    for (const json::Value& tool : log.items[3].Get("body").Get("tools").items)
        tools.push_back(tool.Get("function").Get("name").Text());
    // The prefix "section." lets section_set_text through and leaves favourite_add out. Prefixes
    // limit only tools that change something, so info_class is there without matching either.
    EXPECT_NE(std::find(tools.begin(), tools.end(), "section_set_text"), tools.end());
    EXPECT_NE(std::find(tools.begin(), tools.end(), "info_class"), tools.end()) << "read-only ones always";
    EXPECT_EQ(std::find(tools.begin(), tools.end(), "favourite_add"), tools.end());
    EXPECT_EQ(tools.back(), "view_report");
    EXPECT_TRUE(app.assistant.open);
}

TEST_F(AssistantTest, ACallReachingScriptsWaitsForTheTeacherAndARefusalGoesBackToTheAi)
{
    app.settings.ai_access = 3;
    const cmd::Command* script = nullptr;
    // Takes the first suitable command from the registry so that the test doesn't depend on one
    // name. Read-only commands are passed over because they run without asking, and so are those
    // that open a window.
    for (const cmd::Command& command : app.registry.commands) {
        if (command.name.starts_with("script.") && !command.opensWindow && !command.readOnly) {
            script = &command;
            break;
        }
    }
    ASSERT_TRUE(script) << "no script command to call";
    const std::string tool = ai::ToolName(script->name);
    Script({ ToolCallRule(tool, "{}"), TextRule("Refused, then."), ToolCallRule("info_class", "{}"),
        TextRule("Looked.") });
    app.AskAssistant("Run something.");
    std::shared_ptr<AiJob> job = app.assistantJob;
    ASSERT_TRUE(host.WaitUntil([&] { return job->finished.load(); }));
    // Polling finds the tool call but puts it aside: confirming is set, no tool runs and no new
    // request starts until ConfirmAssistantCall is given an answer.
    app.PollAssistant();
    EXPECT_TRUE(app.assistant.confirming);
    EXPECT_NE(app.assistant.confirmText.find(script->name), std::string::npos) << app.assistant.confirmText;
    EXPECT_FALSE(app.assistantJob) << "nothing is sent while the teacher decides";
    EXPECT_EQ(server.Log().items.size(), 1u);
    // The question is dropped, not kept for later, so the scripted replies still match the
    // requests that follow.
    app.AskAssistant("Another question meanwhile?");
    EXPECT_EQ(Lines(AssistantLine::kQuestion).size(), 1u) << "no question while a call waits";

    // A refusal doesn't end the conversation. It goes to the AI as the call's result in the second
    // request, and the AI's reply to it becomes the answer.
    app.ConfirmAssistantCall(false);
    Settle();
    EXPECT_FALSE(app.assistant.confirming);
    const std::string sent = json::Value::Dump(server.Log().items[1].Get("body"));
    EXPECT_NE(sent.find("The teacher didn't allow " + script->title + " to run."), std::string::npos) << sent;
    EXPECT_EQ(Lines(AssistantLine::kAnswer), std::vector<std::string> { "Refused, then." });

    // Read-only calls that touch nothing outside run without asking.
    app.AskAssistant("Look instead.");
    Settle();
    EXPECT_FALSE(app.assistant.confirming);
    EXPECT_EQ(Lines(AssistantLine::kAnswer).back(), "Looked.");
}

// The level is fixed when the conversation begins. Raising the setting later has no effect on it,
// and script_run is refused with a failed step instead of waiting for the teacher, so confirming
// stays off.
TEST_F(AssistantTest, ATurnNeverRunsAboveTheLevelItsConversationWasMadeWith)
{
    app.settings.ai_access = 2;
    Script({ TextRule("Hello."), ToolCallRule("script_run", R"({"path": "tidy"})"), TextRule("Fine.") });
    app.AskAssistant("Hi.");
    Settle();
    // The setting is raised while the conversation goes on: its calls stay at Edit.
    app.settings.ai_access = 3;
    app.AskAssistant("Run a script.");
    Settle();
    EXPECT_FALSE(app.assistant.confirming);
    ASSERT_EQ(Lines(AssistantLine::kStep).size(), 1u);
    EXPECT_NE(Lines(AssistantLine::kStep)[0].find("which needs AI access set to Files."), std::string::npos)
        << Lines(AssistantLine::kStep)[0];
}

// The refusal takes the place of the tool's result, so the transcript has the question, the failed
// step and the answer. Nothing is added to the undo list.
TEST_F(AssistantTest, ReadAccessRefusesChangesAndTheRefusalIsAFailedStep)
{
    app.settings.ai_access = 1;
    const std::string before = SectionOf(1, 0).text;
    Script({ ToolCallRule("section_set_text", R"({"text": "Changed."})"), TextRule("Couldn't.") });
    app.AskAssistant("Change it.");
    Settle();
    EXPECT_EQ(SectionOf(1, 0).text, before);
    ASSERT_EQ(app.assistant.transcript.size(), 3u);
    EXPECT_EQ(app.assistant.transcript[1].kind, AssistantLine::kStep);
    EXPECT_FALSE(app.assistant.transcript[1].ok);
    EXPECT_EQ(app.assistant.transcript[1].text,
        "Set section text: AI access is set to Read: questions only, nothing can be changed.");
    EXPECT_TRUE(app.undo.done.empty());
}

TEST_F(AssistantTest, TheContextAndTheTokenEstimate)
{
    // The name is typed into the section so that the context can be seen to replace it: Bobby must
    // come out as "Pupil 2".
    SectionOf(1, 0).text = "Bobby reads.";
    EXPECT_EQ(app.AssistantContext(),
        "\n\n(In front of the teacher: Year 5 Ash, Summer 2027; pupil 2 is selected, section 1 (English), whose "
        "text is: Pupil 2 reads.)");
    SectionOf(1, 0).text.clear();
    app.currentSection = 1;
    EXPECT_EQ(app.AssistantContext(),
        "\n\n(In front of the teacher: Year 5 Ash, Summer 2027; pupil 2 is selected, section 2 (Maths), which is "
        "empty)");
    // An index with no section behind it leaves the section part out and keeps the pupil.
    app.currentSection = 9;
    const std::string context = app.AssistantContext();
    EXPECT_EQ(context, "\n\n(In front of the teacher: Year 5 Ash, Summer 2027; pupil 2 is selected)");
    app.assistant.draft = "Hello";
    // Four bytes count as one token, rounded up by the 3. Here the draft has 5 bytes and the
    // context 73, so (5 + 73 + 3) / 4 = 20.
    EXPECT_EQ(AssistantTokenEstimate(app), (long long)((5 + context.size() + 3) / 4));
    app.settings.ai_picture = true;
    // A picture adds a fixed amount whatever the text, giving 20 + 1526 = 1546.
    EXPECT_EQ(AssistantTokenEstimate(app), (long long)((5 + context.size() + 3) / 4) + 1526);
    // The context depends on the screen too: on this one it is empty, though pupil and section are
    // still set.
    app.screen = 3;
    EXPECT_EQ(app.AssistantContext(), "");
}

}
}
