// The administrator's "Statement banks" window drawn in headless frames: its size and place at
// a display scale, its two lists, moving a bank across with a double-click and back, Save
// following the working text, and closing for anyone but the administrator.

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/section_fixture.h"
#include "app/test_host.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>

using namespace qm;

namespace {

constexpr const char* kWindow = "Statement banks###adm_banks";

class ScaledHost : public test::TestHost {
public:
    float DpiScale() override { return 1.5f; }
};

class BanksWindow : public test::SignedInTest {
protected:
    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.host = &host;
        // The school's administrator, signed in online (no server: nothing is sent).
        app.signedInToSchool = true;
        app.credentials.schoolCode = "OAKFIELD";
        app.currentUser.login = "oakfield";
        ASSERT_TRUE(app.IsAdministrator());
        app.schoolRecord.details.banks = "Maths\r";
        app.schoolRecord.subjects = { legacy::Subject { 1, "Science", "Science", "" } };
        for (const char* subject : { "Art", "Maths", "Science", "art" }) {
            banks::Bank bank;
            bank.name = bank.subject = subject;
            app.bankFiles.banks.push_back(bank);
        }
    }

    // One frame in which only the window draws, with the mouse as given.
    void Frame(ImVec2 mouse = ImVec2(-1, -1), bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1200, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        app.DrawBanksAdmin();
        ImGui::EndFrame();
    }

    // The middle of line `index` of a list pane ("included" or "available"), from the last
    // frame: the lines follow the pane's heading and its separator.
    ImVec2 LineOf(const char* pane, int index)
    {
        ImGuiWindow* window = ImGui::FindWindowByName(kWindow);
        EXPECT_NE(window, nullptr);
        if (!window)
            return ImVec2(-1, -1);
        for (ImGuiWindow* child : window->DC.ChildWindows) {
            if (std::string(child->Name).find(std::string("##") + pane) == std::string::npos)
                continue;
            const ImGuiStyle& style = ImGui::GetStyle();
            const float line = ImGui::GetFontSize() + style.ItemSpacing.y;
            const float first = child->Pos.y + style.WindowPadding.y + line + 1 + style.ItemSpacing.y;
            return ImVec2(child->Pos.x + child->Size.x / 2, first + line * float(index) + ImGui::GetFontSize() / 2);
        }
        ADD_FAILURE() << "no pane " << pane;
        return ImVec2(-1, -1);
    }

    // A double-click at `at`: down, up, down, up in four frames.
    void DoubleClick(ImVec2 at)
    {
        Frame(at, true);
        Frame(at, false);
        Frame(at, true);
        Frame(at, false);
    }

    ScaledHost host;
    test::ImGuiContextScope context;
};

TEST_F(BanksWindow, CentredOnTheWorkAreaAtTheDisplayScale)
{
    ASSERT_TRUE(app.RunCommand("window.banks_admin", {}).ok);
    Frame();
    Frame();
    ImGuiWindow* window = ImGui::FindWindowByName(kWindow);
    ASSERT_NE(window, nullptr);
    // The smaller of 95% of 1200 and 860 units, and of 92% of 800 and 600 units (1.5 pixels each).
    EXPECT_FLOAT_EQ(window->Size.x, 1140.0f);
    EXPECT_FLOAT_EQ(window->Size.y, 736.0f);
    EXPECT_FLOAT_EQ(window->Pos.x, 30.0f);
    EXPECT_FLOAT_EQ(window->Pos.y, 32.0f);
}

TEST_F(BanksWindow, ADoubleClickMovesABankAcrossAndSaveFollowsTheText)
{
    ASSERT_TRUE(app.RunCommand("window.banks_admin", {}).ok);
    Frame();
    Frame();
    // Offered: Maths (listed) and Science (the subject's); not offered: Art, once for "art" too.
    EXPECT_EQ(app.banksWindow.text, "Maths\r");
    DoubleClick(LineOf("available", 0));
    EXPECT_EQ(app.banksWindow.text, "Maths\rArt\r");
    EXPECT_EQ(app.banksWindow.chosenAvailable, -1);
    // Art is now the first offered line; taking it away brings the school's text back.
    Frame();
    DoubleClick(LineOf("included", 0));
    EXPECT_EQ(app.banksWindow.text, "Maths\r");
    // Science, the subject's bank, taken away is hidden.
    Frame();
    DoubleClick(LineOf("included", 1));
    EXPECT_EQ(app.banksWindow.text, "Maths\r!Science\r");
}

TEST_F(BanksWindow, ClosesForAnyoneButTheAdministrator)
{
    ASSERT_TRUE(app.RunCommand("window.banks_admin", {}).ok);
    Frame();
    EXPECT_TRUE(app.banksWindow.open);
    app.offline = true;
    Frame();
    EXPECT_FALSE(app.banksWindow.open);
    EXPECT_FALSE(app.RunCommand("window.banks_admin", {}).ok);
}

}
