// run-under: with-display
// End-to-end: AI writing in the real program on the demonstration school, the teacher's own
// account at the stand-in AI provider (the local kind, streamed). The report toolbar's AI menu
// is opened with a real click, the rewrite styles' submenu by hovering, and a style chosen with
// a click: the answer replaces the section's text with the pupil's name put back and its tags
// kept, as one undo step that Ctrl+Z puts back; the provider never sees the pupil's name. A
// blank section's menu offers writing from the attainment. AI Copy, opened from the menu, shows
// its own request's answer beside the text and Replace puts it in. Controls are found by name through
// the map of on-screen controls; screenshots are kept for a person to look at.

#include "slatewise_run.h"

#include "ai/ai_account.h"
#include "ai/ai_accounts.h"
#include "platform/credentials.h"
#include "foundation/files.h"
#include "support/ai_server.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using qm::test::Click;
using qm::test::MoveTo;
using qm::test::RunTool;
using qm::test::SlatewiseRun;
using qm::test::TextOf;
using qm::test::WaitFor;

namespace {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

class AiWritingRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(ai.Start(false, error)) << error;
    }

    // Where the frame drawn last put control `name` (two whole frames after asking).
    bool Find(SlatewiseRun& run, const std::string& name, Box& box)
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
            names.push_back(line.substr(0, tab));
            if (line.compare(0, tab, name) == 0
                && std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &box.x, &box.y, &box.w, &box.h) == 4)
                return true;
        }
        ADD_FAILURE() << name << " isn't drawn: " << ::testing::PrintToString(names);
        return false;
    }

    // The program on the demonstration school with the teacher's one account, of `kind`, at
    // the stand-in (its key stored where the program finds it), the first section holding
    // `text`.
    std::unique_ptr<SlatewiseRun> StartWith(qm::ai::Provider kind, bool stream, const std::string& text, Window& window,
        int& section)
    {
        qm::ai::Account account;
        account.name = "Mine";
        account.provider = kind;
        account.model = "m1";
        account.baseUrl = ai.BaseUrl(kind);
        account.modelsChecked = "2999-01-01";
        if (kind != qm::ai::Provider::local) {
            EXPECT_TRUE(qm::platform::SaveCredential(qm::ai::CredentialTarget(account), qm::test::AiServer::KeyOf(kind)));
        }
        WriteSettings(std::string("theme=1\nanimations=false\nclick_sounds=false\nfit_width=false\nai_default=Mine\n")
            + "ai_stream=" + (stream ? "true" : "false") + "\nai_account=" + qm::ai::AccountToJson(account) + "\n");
        auto run = Start({ "-demo" }, { { "QM_AI_MODELS_URL", "http://127.0.0.1:1/none" } }, {}, qm::test::CommandChannel::On);
        window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
        EXPECT_NE(window, 0u) << run->StandardError();
        EXPECT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        MoveTo(*run, window, 100, 700);
        EXPECT_EQ(run->Send("section.select section=1").rfind("ok", 0), 0u);
        section = int(run->State().GetInt("section", 0));
        EXPECT_EQ(run->Send("section.set_text section=1 text=\"" + text + "\"").rfind("ok", 0), 0u);
        EXPECT_TRUE(WaitFor([&] { return TextOf(*run, section) == text; }));
        EXPECT_EQ(run->Send("@controls on"), "ok");
        return run;
    }

    // Opens the report toolbar's AI menu with a click, the styles by hovering, and clicks
    // `style`; `shot` names a screenshot of the open menus.
    void ChooseStyle(SlatewiseRun& run, Window window, const std::string& style, const std::string& shot = {})
    {
        Box button;
        ASSERT_TRUE(Find(run, "Report/ai", button));
        Click(run, window, button.x + button.w / 2, button.y + button.h / 2);
        Box rewrite;
        ASSERT_TRUE(Find(run, "menu/Rewrite the section", rewrite));
        MoveTo(run, window, rewrite.x + rewrite.w / 2, rewrite.y + rewrite.h / 2);
        Box item;
        ASSERT_TRUE(Find(run, "menu/" + style, item));
        if (!shot.empty())
            qm::test::Shot(window, shot);
        // Across to the submenu along its own row, so that the pointer never crosses another item.
        MoveTo(run, window, item.x + 10, rewrite.y + rewrite.h / 2);
        MoveTo(run, window, item.x + item.w / 2, item.y + item.h / 2);
        Click(run, window, item.x + item.w / 2, item.y + item.h / 2);
    }

    qm::test::AiServer ai;
};

TEST_F(AiWritingRun, AStyleFromTheAiMenuRewritesTheSectionAsOneUndoStep)
{
    const std::string before = "Amara Adeyemi reads [his/her] books every day.";
    Window window = 0;
    int section = 0;
    auto run = StartWith(qm::ai::Provider::local, true, before, window, section);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(ai.Script(R"([{"reply":{"text":"Pupil 1 reads [his/her] books with real care every day."},"stream":{"pieces":6}}])"));
    ASSERT_NO_FATAL_FAILURE(ChooseStyle(*run, window, "using different words", "ai-writing-menu"));
    Box button;
    ASSERT_TRUE(Find(*run, "Report/ai", button));

    // The answer replaces the text: the name put back, the tags kept, one step.
    const std::string after = "Amara reads [his/her] books with real care every day.";
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("undoStep").Text() == "AI: using different words"; }))
        << run->State().Get("aiStatus").Text();
    EXPECT_EQ(TextOf(*run, section), after);
    EXPECT_FALSE(run->State().Get("aiCopyOpen").text == "true");
    EXPECT_EQ(run->State().Get("aiStatus").Text().rfind("Done (", 0), 0u) << run->State().Get("aiStatus").Text();
    const std::string sent = qm::json::Value::Dump(ai.Log());
    EXPECT_EQ(sent.find("Amara"), std::string::npos);
    EXPECT_EQ(sent.find("Adeyemi"), std::string::npos);
    EXPECT_NE(sent.find("Pupil 1 reads"), std::string::npos);
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "ai-writing-rewritten");

    // Ctrl+Z puts it back.
    MoveTo(*run, window, 100, 700);
    qm::test::Key(*run, "ctrl+z");
    ASSERT_TRUE(WaitFor([&] { return TextOf(*run, section) == before; })) << TextOf(*run, section);

    // AI Copy, from the same menu, shows the text it starts from.
    Click(*run, window, button.x + button.w / 2, button.y + button.h / 2);
    Box copy;
    ASSERT_TRUE(Find(*run, "menu/AI Copy...", copy));
    Click(*run, window, copy.x + copy.w / 2, copy.y + copy.h / 2);
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("aiCopyOpen").Text() == "true"; }));
    Box close;
    ASSERT_TRUE(Find(*run, "AI Copy/Close", close));
    qm::test::Shot(window, "ai-writing-ai-copy");
    // Its own request leaves the answer beside the text until Replace puts it in.
    ASSERT_TRUE(ai.Script(R"([{"reply":{"text":"Every day, Pupil 1 reads [his/her] books."},"stream":{"pieces":5}}])"));
    Box perform;
    ASSERT_TRUE(Find(*run, "AI Copy/Perform action", perform));
    Click(*run, window, perform.x + perform.w / 2, perform.y + perform.h / 2);
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("aiStatus").Text().rfind("Done (", 0) == 0; }))
        << run->State().Get("aiStatus").Text();
    EXPECT_EQ(TextOf(*run, section), before);
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "ai-writing-ai-copy-result");
    Box replace;
    ASSERT_TRUE(Find(*run, "AI Copy/Replace", replace));
    Click(*run, window, replace.x + replace.w / 2, replace.y + replace.h / 2);
    ASSERT_TRUE(WaitFor([&] { return TextOf(*run, section) == "Every day, Amara reads [his/her] books."; }))
        << TextOf(*run, section);
    EXPECT_EQ(run->State().Get("undoStep").Text(), "AI: using different words");
    Click(*run, window, close.x + close.w / 2, close.y + close.h / 2);
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("aiCopyOpen").Text() == "false"; }));

    // A blank section: the menu writes from the attainment instead.
    ASSERT_EQ(run->Send("section.set_text section=1 text=\"\"").rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitFor([&] { return TextOf(*run, section).empty(); }));
    Click(*run, window, button.x + button.w / 2, button.y + button.h / 2);
    Box fit;
    ASSERT_TRUE(Find(*run, "menu/Write from the attainment", fit));
    qm::test::Shot(window, "ai-writing-blank-menu");
    qm::test::Key(*run, "Escape");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(AiWritingRun, EachKeyedProviderKindAnswersThroughTheMenu)
{
    const std::pair<qm::ai::Provider, bool> kinds[] = { { qm::ai::Provider::anthropic, true },
        { qm::ai::Provider::openai, false }, { qm::ai::Provider::google, true }, { qm::ai::Provider::anthropic, false } };
    for (const auto& [kind, stream] : kinds) {
        SCOPED_TRACE(std::string(qm::ai::ProviderJsonName(kind)) + (stream ? " streamed" : " plain"));
        ASSERT_TRUE(ai.Reset());
        const std::string before = "Amara Adeyemi reads [his/her] books.";
        Window window = 0;
        int section = 0;
        auto run = StartWith(kind, stream, before, window, section);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(ai.Script(R"([{"reply":{"text":"Pupil 1 reads [his/her] books more formally."}}])"));
        ASSERT_NO_FATAL_FAILURE(ChooseStyle(*run, window, "more formal"));
        ASSERT_TRUE(WaitFor([&] { return run->State().Get("undoStep").Text() == "AI: more formal"; }))
            << run->State().Get("aiStatus").Text();
        EXPECT_EQ(TextOf(*run, section), "Amara reads [his/her] books more formally.");
        // The one writing request (beside any model listing), with the key, streamed or not.
        const qm::json::Value log = ai.Log();
        std::vector<qm::json::Value> writing;
        for (const qm::json::Value& entry : log.items) {
            if (entry.Get("method").Text() == "POST")
                writing.push_back(entry);
        }
        ASSERT_EQ(writing.size(), 1u) << qm::json::Value::Dump(log);
        EXPECT_EQ(writing[0].Get("key_ok").Text(), "true");
        EXPECT_EQ(writing[0].Get("streamed").Text(), stream ? "true" : "false");
        EXPECT_EQ(qm::json::Value::Dump(log).find("Amara"), std::string::npos);
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
    }
}

}
