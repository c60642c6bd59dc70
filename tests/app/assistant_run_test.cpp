// run-under: with-display
// End-to-end: the AI assistant in the real program on the demonstration school, against each
// stand-in AI provider in turn (one account of each kind, picked in the window's account
// choice, which starts a new conversation). The teacher types the question into the ask field
// and presses Enter; the stand-in calls a real command (a section's text set) and the page
// picture, the program runs them and sends the results, and the stand-in ends with text. The
// section has changed, the provider never saw a pupil's name while the transcript shows it,
// the picture it decoded is 900 pixels wide, and one undo, named after the question, takes
// the change back. Then the quick requests of the pupils and statement banks panes, each a new
// conversation offering that pane's commands. Screenshots are kept for a person to look at.

#include "slatewise_run.h"

#include "ai/ai_account.h"
#include "ai/ai_accounts.h"
#include "foundation/files.h"
#include "platform/credentials.h"
#include "support/ai_server.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using qm::test::Click;
using qm::test::SlatewiseRun;
using qm::test::TextOf;
using qm::test::WaitFor;

namespace {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

class AssistantRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(ai.Start(false, error)) << error;
    }

    // Where the frame drawn last put control `name` (two whole frames after asking); names
    // that end with `name` when `suffix`.
    bool Find(SlatewiseRun& run, const std::string& name, Box& box, bool suffix = false)
    {
        EXPECT_TRUE(run.WaitForFrames(run.Frames() + 3)) << run.StandardError();
        const std::filesystem::path file = home.Root() / "controls.txt";
        EXPECT_EQ(run.Send("@controls " + file.string()), "ok");
        std::string text;
        EXPECT_TRUE(qm::ReadFile(file, text));
        std::istringstream lines(text);
        std::string line;
        std::vector<std::string> names;
        while (std::getline(lines, line)) {
            const size_t tab = line.rfind('\t');
            if (tab == std::string::npos)
                continue;
            const std::string drawn = line.substr(0, tab);
            names.push_back(drawn);
            const bool match = suffix ? drawn.size() >= name.size() && drawn.ends_with(name) : drawn == name;
            if (match && std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &box.x, &box.y, &box.w, &box.h) == 4)
                return true;
        }
        std::string all;
        for (const std::string& drawn : names)
            all += "\n  " + drawn;
        ADD_FAILURE() << name << " isn't drawn; these are:" << all;
        return false;
    }

    void ClickOn(SlatewiseRun& run, Window window, const std::string& name, bool suffix = false)
    {
        Box box;
        ASSERT_TRUE(Find(run, name, box, suffix));
        Click(run, window, box.x + box.w / 2, box.y + box.h / 2);
    }

    // The last transcript line's kind and text.
    static std::pair<int, std::string> LastLine(const qm::json::Value& state)
    {
        const qm::json::Value& lines = state.Get("assistantLines");
        if (lines.items.empty())
            return { -1, {} };
        return { int(lines.items.back().GetInt("kind", -1)), lines.items.back().Get("text").Text() };
    }

    qm::test::AiServer ai;
};

TEST_F(AssistantRun, EachProviderChangesASectionThroughACommandAndOneUndoTakesItBack)
{
    using qm::ai::Provider;
    const Provider kinds[] = { Provider::anthropic, Provider::openai, Provider::google, Provider::local };
    std::string accounts;
    for (const Provider kind : kinds) {
        qm::ai::Account account;
        account.name = std::string("Stand-in ") + std::string(qm::ai::ProviderJsonName(kind));
        account.provider = kind;
        account.model = "m1";
        account.baseUrl = ai.BaseUrl(kind);
        account.modelsChecked = "2999-01-01";
        if (kind != Provider::local) {
            ASSERT_TRUE(qm::platform::SaveCredential(qm::ai::CredentialTarget(account), qm::test::AiServer::KeyOf(kind)));
        }
        accounts += "ai_account=" + qm::ai::AccountToJson(account) + "\n";
    }
    WriteSettings("theme=1\nanimations=false\nclick_sounds=false\nfit_width=false\nai_default=Stand-in anthropic\n"
                  "ai_stream=true\nai_access=2\nmcp_show_names=false\n"
        + accounts);
    auto run = Start({ "-demo" }, { { "QM_AI_MODELS_URL", "http://127.0.0.1:1/none" } }, {}, qm::test::CommandChannel::On);
    const Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    qm::test::RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    ASSERT_EQ(run->Send("@controls on"), "ok");

    // Pupil 2's first section, with a text of its own; the pupil's names from the class list.
    ASSERT_EQ(run->Send("pupil.select pupil=2").rfind("ok", 0), 0u);
    ASSERT_EQ(run->Send("section.select section=1").rfind("ok", 0), 0u);
    const int section = int(run->State().GetInt("section", 0));
    const std::string before = "[name] reads every evening and enjoys long stories about dragons and castles.";
    ASSERT_EQ(run->Send("section.set_text section=1 text=\"" + before + "\"").rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitFor([&] { return TextOf(*run, section) == before; }));
    // "ok Forename Surname (known as Name), ..."
    const std::string pupil = run->Send("info.pupil pupil=2");
    const std::string fullName = pupil.substr(3, pupil.find(',') - 3);
    const std::string forename = fullName.substr(0, fullName.find(' '));
    const std::string surname = fullName.substr(fullName.find(' ') + 1, fullName.find(" (") - fullName.find(' ') - 1);
    const size_t knownAt = fullName.find("(known as ");
    const std::string shownName
        = knownAt == std::string::npos ? forename : fullName.substr(knownAt + 10, fullName.size() - knownAt - 11);
    ASSERT_FALSE(forename.empty());
    ASSERT_FALSE(surname.empty());
    ASSERT_FALSE(shownName.empty());

    ASSERT_EQ(run->Send("window.assistant").rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("assistantOpen").Text() == "true"; }));
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "assistant-empty");

    const std::string question = "Shorten the first sentence of pupil 2's English section";
    const std::string after = "[name] reads every evening.";
    for (size_t i = 0; i < std::size(kinds); ++i) {
        const std::string name = std::string("Stand-in ") + std::string(qm::ai::ProviderJsonName(kinds[i]));
        SCOPED_TRACE(name);
        ASSERT_TRUE(ai.Reset());
        if (i > 0) {
            // Another account: the next question starts a new conversation.
            ASSERT_NO_FATAL_FAILURE(ClickOn(*run, window, "Assistant account", true));
            ASSERT_NO_FATAL_FAILURE(ClickOn(*run, window, "Assistant account " + name, true));
            ASSERT_TRUE(WaitFor([&] {
                const qm::json::Value state = run->State();
                return state.Get("assistantAccount").Text() == name && state.Get("assistantConversation").Text() == "false";
            }));
        }
        ASSERT_TRUE(ai.Script(R"([{"reply":{"tool_calls":[{"name":"section_set_text","arguments":{"pupil":2,"section":1,"text":")"
            + after + R"("}}]}},{"reply":{"tool_calls":[{"name":"view_report","arguments":{"pupil":2}}]}},)"
            + R"({"reply":{"text":"I shortened Pupil 2's first sentence."},"stream":{"pieces":7}}])"));

        ASSERT_NO_FATAL_FAILURE(ClickOn(*run, window, "Assistant ask", true));
        qm::test::Type(*run, question);
        qm::test::Key(*run, "Return");
        ASSERT_TRUE(WaitFor([&] {
            const qm::json::Value state = run->State();
            return state.Get("assistantBusy").Text() == "false" && LastLine(state).first == 1;
        })) << qm::json::Value::Dump(run->State().Get("assistantLines"));

        const qm::json::Value state = run->State();
        EXPECT_EQ(LastLine(state).second, "I shortened " + shownName + "'s first sentence.")
            << "the transcript shows the name";
        EXPECT_EQ(TextOf(*run, section), after);
        EXPECT_EQ(state.Get("undoStep").Text(), "AI: " + question);

        // The provider saw the question, labels and the picture, never the pupil's names.
        const qm::json::Value log = ai.Log();
        std::vector<qm::json::Value> asked;
        for (const qm::json::Value& entry : log.items) {
            if (entry.Get("method").Text() == "POST")
                asked.push_back(entry);
        }
        ASSERT_EQ(asked.size(), 3u) << qm::json::Value::Dump(log);
        for (const qm::json::Value& entry : asked) {
            EXPECT_EQ(entry.Get("status").Text(), "200") << entry.Get("problem").Text();
            EXPECT_EQ(entry.Get("key_ok").Text(), "true");
        }
        const std::string sent = qm::json::Value::Dump(log);
        EXPECT_EQ(sent.find(forename), std::string::npos) << forename;
        EXPECT_EQ(sent.find(surname), std::string::npos) << surname;
        EXPECT_EQ(sent.find(shownName + "'s"), std::string::npos) << shownName;
        EXPECT_NE(sent.find("pupil 2's English section"), std::string::npos);
        const qm::json::Value& pictures = asked[2].Get("pictures");
        ASSERT_FALSE(pictures.items.empty()) << qm::json::Value::Dump(asked[2]);
        EXPECT_EQ(pictures.items.back().Get("width").Text(), "900");

        if (i == 0) {
            qm::test::HoldForFrames(*run);
            qm::test::Shot(window, "assistant-answered");
        }
        // One undo takes the question's change back.
        ASSERT_EQ(run->Send("edit.undo").rfind("ok", 0), 0u);
        ASSERT_TRUE(WaitFor([&] { return TextOf(*run, section) == before; })) << TextOf(*run, section);
    }

    // The View menu's item closes the window, which covers the pupils pane's buttons.
    ASSERT_NO_FATAL_FAILURE(ClickOn(*run, window, "toolbar/View"));
    ASSERT_NO_FATAL_FAILURE(ClickOn(*run, window, "menu/AI assistant"));
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("assistantOpen").Text() == "false"; }));

    // A quick request of the pupils pane opens it again: a new conversation for that panel.
    ASSERT_TRUE(ai.Reset());
    ASSERT_TRUE(ai.Script(R"([{"reply":{"text":"Every pupil has sections to write."}}])"));
    ASSERT_NO_FATAL_FAILURE(ClickOn(*run, window, "Pupils/ai"));
    ASSERT_NO_FATAL_FAILURE(ClickOn(*run, window, "Which pupils still have sections to write?", true));
    ASSERT_TRUE(WaitFor([&] {
        const qm::json::Value state = run->State();
        return state.Get("assistantBusy").Text() == "false" && LastLine(state).first == 1;
    })) << qm::json::Value::Dump(run->State().Get("assistantLines"));
    const qm::json::Value lines = run->State().Get("assistantLines");
    ASSERT_GE(lines.items.size(), 3u);
    EXPECT_EQ(lines.items[lines.items.size() - 3].Get("text").Text(), "(A new conversation, for this panel.)");
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "assistant-panel-request");

    // The statement banks pane's: another panel, another conversation.
    ASSERT_TRUE(ai.Script(R"([{"reply":{"text":"Here are three statements."}}])"));
    ASSERT_NO_FATAL_FAILURE(ClickOn(*run, window, "anks/ai", true));
    ASSERT_NO_FATAL_FAILURE(ClickOn(*run, window, "Suggest statements for this section", true));
    ASSERT_TRUE(WaitFor([&] {
        const qm::json::Value state = run->State();
        return state.Get("assistantBusy").Text() == "false" && LastLine(state).second == "Here are three statements.";
    })) << qm::json::Value::Dump(run->State().Get("assistantLines"));
    const qm::json::Value banks = run->State().Get("assistantLines");
    EXPECT_EQ(banks.items[banks.items.size() - 3].Get("text").Text(), "(A new conversation, for this panel.)");
    const qm::json::Value log = ai.Log();
    ASSERT_FALSE(log.items.empty());
    const std::string tools = qm::json::Value::Dump(log.items.back().Get("body").Get("tools"));
    EXPECT_NE(tools.find("favourite_add"), std::string::npos) << "the banks pane's commands";
    EXPECT_EQ(tools.find("pupil_next"), std::string::npos) << "not the pupils pane's";
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

}
