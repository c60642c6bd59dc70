// The administrator's AI actions window, drawn headless against the stand-in school server: the
// list read afresh, adding up to 23, removing, Defaults, Save enabled only by a change that the
// stored text would keep, the "updatedetails" it sends (base64url without padding, a line break
// inside an action dropped) and the stored text the teachers' menus then read; a failed save
// keeps the edited list; anyone but the administrator sees nothing.

#include "ai/ai_actions.h"
#include "app/app.h"
#include "support/mapped_click.h"
#include "support/run_tool.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace qm {
namespace {

class AiActionsWindow : public test::MappedSchoolAppTest {
protected:
    void SignInAdmin()
    {
        SignIn(test::kStandInAdmin);
        ASSERT_TRUE(app.IsAdministrator());
    }
    void Window()
    {
        test::DrawHeadlessFrame(ImVec2(1000, 800), mouse, [this] { app.DrawAiActionsAdmin(); });
    }
    bool Click(const std::string& control)
    {
        return test::ClickMapped("AI actions/" + control, mouse, [this] { Window(); });
    }
    bool Settle()
    {
        return Pump([&] { return app.client->PendingCount() == 0; });
    }
    // The stored actions text as the stand-in keeps it.
    std::string StoredAtServer()
    {
        return server.Tables().Get("details").Get("actions").Text();
    }

    test::ImGuiContextScope imgui;
    ImVec2 mouse { 990, 790 };
};

TEST_F(AiActionsWindow, EditingSavingAndTheMenusReadingTheNewList)
{
    SignInAdmin();
    // An empty stored text gives the sixteen built-in actions.
    app.schoolRecord.details.actions.clear();
    app.OpenAiActionsEditor();
    EXPECT_EQ(app.aiActionsEditor.actions, ai::DefaultAiActions());
    Window();
    Window();
    // Nothing changed: Save does nothing.
    ASSERT_TRUE(Click("Save"));
    EXPECT_FALSE(app.aiActionsEditor.saving);
    // Unticking one offered box is a change.
    ASSERT_TRUE(Click("on 2"));
    EXPECT_FALSE(app.aiActionsEditor.actions[1].offered);
    // Removing one, adding one (with a line break in it, as a paste from elsewhere might bring).
    ASSERT_TRUE(Click("remove 1"));
    ASSERT_EQ(app.aiActionsEditor.actions.size(), 15u);
    EXPECT_EQ(app.aiActionsEditor.actions[0].text, "as if they wrote it about themself");
    ASSERT_TRUE(Click("Add"));
    ASSERT_EQ(app.aiActionsEditor.actions.size(), 16u);
    app.aiActionsEditor.actions.back().text = "as a\r\nnewspaper headline";
    Window();

    ASSERT_TRUE(Click("Save"));
    EXPECT_TRUE(app.aiActionsEditor.saving);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(app.aiActionsEditor.saving);
    EXPECT_EQ(app.aiActionsEditor.status, "Saved.");

    // What went: the credential fields and the actions in base64url without padding.
    const std::vector<json::Value> sent = server.SentFields("updatedetails");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].keys, (std::vector<std::string> { "username", "password", "check", "actions" }));
    const std::string value = sent[0].Get("actions").Text();
    EXPECT_EQ(value.find('='), std::string::npos);
    EXPECT_EQ(value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    const std::string stored = app.schoolRecord.details.actions;
    // Python's own reading of the value is the text that is now stored.
    const std::vector<std::string> decoded
        = test::PythonMap("base64", "base64.urlsafe_b64decode(data + b'=' * (-len(data) % 4))", { value });
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0], stored);
    // The stand-in kept it; one line an action, the line break inside the new one dropped.
    EXPECT_EQ(StoredAtServer(), value);
    EXPECT_TRUE(stored.starts_with("0as if they wrote it about themself\r1with more enthusiasm\r")) << stored;
    EXPECT_TRUE(stored.ends_with("1as anewspaper headline\r")) << stored;
    const std::vector<ai::AiAction> read = ai::ParseAiActions(stored);
    ASSERT_EQ(read.size(), 16u);
    EXPECT_EQ(read.back().text, "as anewspaper headline");
    // Save is off again now that the list is what is stored.
    const size_t logged = server.Logged("updatedetails").size();
    Window();
    ASSERT_TRUE(Click("Save"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(server.Logged("updatedetails").size(), logged);

    // Everything removed and saved: an empty value, which every reader takes as the built-in list.
    app.aiActionsEditor.actions.clear();
    Window();
    ASSERT_TRUE(Click("Save"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(app.schoolRecord.details.actions, "");
    EXPECT_EQ(server.SentFields("updatedetails").back().Get("actions").Text(), "");
    EXPECT_EQ(ai::ParseAiActions(app.schoolRecord.details.actions), ai::DefaultAiActions());

    // Close drops what wasn't saved; the next opening reads the stored text again.
    ASSERT_TRUE(Click("Defaults"));
    ASSERT_TRUE(Click("remove 3"));
    ASSERT_TRUE(Click("Close"));
    EXPECT_FALSE(app.aiActionsEditor.open);
    app.OpenAiActionsEditor();
    EXPECT_EQ(app.aiActionsEditor.actions, ai::DefaultAiActions());
    EXPECT_TRUE(app.aiActionsEditor.status.empty());
}

TEST_F(AiActionsWindow, TwentyThreeAtMostAndEmptyActionsDontCount)
{
    SignInAdmin();
    app.schoolRecord.details.actions = "1one\r0two\r";
    app.OpenAiActionsEditor();
    ASSERT_EQ(app.aiActionsEditor.actions.size(), 2u);
    Window();
    Window();
    // Empty actions aren't stored, so adding them changes nothing to save.
    ASSERT_TRUE(Click("Add"));
    ASSERT_TRUE(Click("Add"));
    ASSERT_EQ(app.aiActionsEditor.actions.size(), 4u);
    ASSERT_TRUE(Click("Save"));
    EXPECT_FALSE(app.aiActionsEditor.saving);
    // Up to 23; then Add is off.
    while (app.aiActionsEditor.actions.size() < 22)
        app.aiActionsEditor.actions.push_back(ai::AiAction { true, "style " + std::to_string(app.aiActionsEditor.actions.size()) });
    Window();
    ASSERT_TRUE(Click("Add"));
    ASSERT_EQ(app.aiActionsEditor.actions.size(), 23u);
    ASSERT_TRUE(Click("Add"));
    EXPECT_EQ(app.aiActionsEditor.actions.size(), 23u);
    // One removed: Add is back.
    ASSERT_TRUE(Click("remove 23"));
    EXPECT_EQ(app.aiActionsEditor.actions.size(), 22u);
    ASSERT_TRUE(Click("Add"));
    EXPECT_EQ(app.aiActionsEditor.actions.size(), 23u);
}

TEST_F(AiActionsWindow, AFailedSaveKeepsTheListAndOnlyTheAdministratorSeesIt)
{
    SignInAdmin();
    app.schoolRecord.details.actions = "1one\r";
    app.OpenAiActionsEditor();
    Window();
    Window();
    ASSERT_TRUE(Click("on 1"));
    ASSERT_TRUE(server.Script(R"([{"request":"updatedetails","error":"The school is being moved."}])"));
    ASSERT_TRUE(Click("Save"));
    ASSERT_TRUE(Settle());
    const std::string& status = app.aiActionsEditor.status;
    EXPECT_TRUE(status.starts_with("It wasn't saved: ")) << status;
    EXPECT_NE(status.find("The school is being moved."), std::string::npos) << status;
    EXPECT_EQ(app.schoolRecord.details.actions, "1one\r");
    ASSERT_EQ(app.aiActionsEditor.actions.size(), 1u);
    EXPECT_FALSE(app.aiActionsEditor.actions[0].offered);

    // Another user: the window closes at once.
    app.currentUser.login = "jsmith";
    ASSERT_FALSE(app.IsAdministrator());
    Window();
    EXPECT_FALSE(app.aiActionsEditor.open);
}

}
}
