// The help window without a display: opening topics and the history, window keys and context
// help, following links, drawing runs and tables, back with the mouse's back button, and
// which windows get a "?" in their title bar.

#include "update/help.h"

#include "app/section_fixture.h"
#include "app/test_host.h"
#include "support/recording_opener.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

namespace {

using namespace qm;

// Runs the help functions on a signed-in app inside an ImGui context that has no display, and
// reads the results from app.helpWindow, app.status and ImGui's own windows. Tests of opening and
// following links call the help functions directly. Those that need focus, layout or clicks draw
// through Frame, which feeds in the mouse position and runs a whole frame. The history is a list
// of page indexes with a position in it, and later checks in a test count on the entries that
// earlier steps left there.
class HelpWindow : public test::SignedInTest {
protected:
    // As a member it exists before any test body runs, so GetIO and NewFrame have a context to
    // work on, and each test starts with fresh windows and tables.
    test::ImGuiContextScope context;

    // One frame of 1280 x 1024 with the mouse at `mouse`.
    void Frame(const std::function<void()>& draw, ImVec2 mouse = ImVec2(-1, -1))
    {
        ImGuiIO& io = ImGui::GetIO();
        // Input has to be in place before NewFrame, which reads it. ImGui needs a positive
        // DeltaTime, and the default mouse position lies outside the display, so it is over no
        // window. Mouse buttons aren't touched here: a test sets MouseDown itself and it holds
        // until the test resets it.
        io.DisplaySize = ImVec2(1280, 1024);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        ImGui::NewFrame();
        draw();
        // Render also ends the frame, so one Frame can follow another.
        ImGui::Render();
    }

    std::string Current() { return help::CurrentPageId(app); }
    // The entries are indexes into help::Pages. Turning them into ids keeps the expectations
    // independent of the order of the pages.
    std::vector<std::string> History()
    {
        std::vector<std::string> ids;
        for (int32_t page : app.helpWindow.history)
            ids.push_back(help::Pages(app)[(size_t)page].id);
        return ids;
    }
};

TEST_F(HelpWindow, OpeningTopicsAndTheHistory)
{
    help::Open(app, "printing");
    EXPECT_EQ(Current(), "printing");
    EXPECT_TRUE(app.helpWindow.focusRequest);
    EXPECT_TRUE(app.helpWindow.scrollToTop);

    // The page shown, asked for again, only comes to the front.
    app.helpWindow.scrollToTop = false;
    // Ids match in any case. The flag was lowered by hand just before, so finding it still down
    // shows that the page wasn't shown afresh.
    help::Open(app, "PRINTING");
    EXPECT_EQ(History(), (std::vector<std::string> { "printing" }));
    EXPECT_FALSE(app.helpWindow.scrollToTop);
    // With a heading it is shown again, scrolled there.
    help::Open(app, "printing#word");
    EXPECT_EQ(History(), (std::vector<std::string> { "printing", "printing" }));
    EXPECT_EQ(app.helpWindow.anchor, "word");

    // Going back two steps and opening another drops the two ahead.
    help::Open(app, "email");
    // The history is printing, printing, email with the position at 2, so this puts it at 0.
    // Opening "history" then cuts entries 1 and 2 and adds itself as entry 1.
    app.helpWindow.position -= 2;
    help::Open(app, "history");
    EXPECT_EQ(History(), (std::vector<std::string> { "printing", "history" }));
    EXPECT_EQ(app.helpWindow.position, 1);
    EXPECT_EQ(app.helpWindow.anchor, "");

    // Unknown and empty ids open the first page.
    help::Open(app, "Unknown#x");
    EXPECT_EQ(Current(), "getting-started");
    help::Open(app, "");
    EXPECT_EQ(Current(), "getting-started");
    // The two calls added one entry between them: the second asked for the page that was already
    // shown.
    EXPECT_EQ(app.helpWindow.history.size(), 3u);

    // Closed, the same page opens again without a new entry.
    app.helpWindow.open = false;
    // A closed window has no current page, though its history stays.
    EXPECT_EQ(Current(), "");
    help::Open(app, "getting-started");
    // Reopening after a close adds an entry even for the page shown last: three become four.
    EXPECT_EQ(app.helpWindow.history.size(), 4u);
    EXPECT_TRUE(app.helpWindow.open);
}

TEST_F(HelpWindow, WindowKeys)
{
    // What follows "###" is the key when there is one, so a title can change and the key stays.
    // Otherwise it is the text before "##", or the text after it when nothing stands before. In
    // "a##b###c##d" the "###" wins and the later "##" isn't cut, which gives "c##d". A report
    // window's key loses its pupil part, so "ReportPupil3" gives "Report" whoever is in the title.
    const std::pair<const char*, const char*> cases[] = {
        { "Pupils###Pupils", "Pupils" },
        { "Updates###updates", "updates" },
        { "Ann Smith###ReportPupil3", "Report" },
        { "Report###ReportPupil3", "Report" },
        { "Details##pupil", "Details" },
        { "##popup", "popup" },
        { "Manager", "Manager" },
        { "a##b###c##d", "c##d" },
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(help::WindowKeyOfName(name), key) << name;
    EXPECT_EQ(help::WindowKey(nullptr), "");
}

TEST_F(HelpWindow, ContextHelpFollowsTheFocusedWindow)
{
    // Signed in: the window with the keyboard focus, a child region counting as its window.
    struct Case {
        const char* window;
        const char* child; // focused inside the window, or null
        const char* page;
    };
    // The last two cases use the same window, focused first itself and then through a child; both
    // fall back to the first page.
    const Case cases[] = {
        { "Pupils###Pupils", "list", "pupil-list" },
        { "Ann Smith###ReportPupil3", nullptr, "writing" },
        { "Layouts###layouts", nullptr, "layouts" },
        { "Nothing explains this", nullptr, "getting-started" },
        { "Nothing explains this", "inner", "getting-started" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        Frame([&] {
            ImGui::Begin(c.window);
            if (c.child) {
                ImGui::BeginChild(c.child, ImVec2(100, 100));
                // SetWindowFocus acts on the window being filled, so between BeginChild and
                // EndChild the focus goes to the child and not to its parent.
                ImGui::SetWindowFocus();
                ImGui::EndChild();
            } else {
                ImGui::SetWindowFocus();
            }
            ImGui::End();
        });
        // Called after the frame has ended, so it works from the focus that frame left behind.
        help::OpenContextHelp(app);
        EXPECT_EQ(Current(), c.page);
    }
    // On the sign-in screen: the page on signing in, whatever has the focus.
    app.screen = 0;
    // The focus is still in a window without a page, which would give "getting-started". Getting
    // "signing-in" shows that the screen decides before the focus does.
    help::OpenContextHelp(app);
    EXPECT_EQ(Current(), "signing-in");
}

TEST_F(HelpWindow, FollowingLinks)
{
    test::TempHome home;
    const std::filesystem::path record = home.Root() / "opened.txt";
    test::RecordingOpener opener(home.Root() / "opener", record);

    help::Open(app, "printing");
    // A command line that fails says why on the status bar; one that works says nothing.
    help::FollowLink(app, "cmd:no.such_command");
    // The expected text comes from running the same failing line directly, so the test doesn't fix
    // its wording. The next check rules out two empty messages agreeing.
    EXPECT_EQ(app.status, app.registry.RunLine("no.such_command").message);
    EXPECT_FALSE(app.status.empty());
    app.status.clear();
    help::FollowLink(app, "cmd:window.manager");
    EXPECT_TRUE(app.managerOpen);
    EXPECT_EQ(app.status, "");
    // Topics open pages.
    help::FollowLink(app, "troubleshooting#crash-reports");
    EXPECT_EQ(Current(), "troubleshooting");
    EXPECT_EQ(app.helpWindow.anchor, "crash-reports");
    // Web addresses go to the desktop's opener as one argument and change nothing here.
    help::FollowLink(app, "https://help.slatewise.example/a page?x=1&y=2");
    ASSERT_TRUE(app.linkOpening);
    // The opener runs on its own, so its record may be read only once it has finished.
    EXPECT_TRUE(app.linkOpening->WaitDone(test::kWaitLimitMs));
    std::ifstream in(record);
    const std::string opened((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The record gives the number of arguments and then the argument. The space and the "&" would
    // split the address if it went through a shell unquoted.
    EXPECT_EQ(opened, "1\nhttps://help.slatewise.example/a page?x=1&y=2\n");
    EXPECT_EQ(Current(), "troubleshooting");
    // Only "printing" and "troubleshooting" are entries: commands and web addresses add none.
    EXPECT_EQ(app.helpWindow.history.size(), 2u);
}

TEST_F(HelpWindow, RunsWrapWordByWord)
{
    // Wrap widths are counted in letters "a" at 13 px, the same size DrawRuns is given below, so
    // the cases don't depend on the font's pixel widths.
    const float glyph = ImGui::GetIO().Fonts->Fonts[0]->CalcTextSizeA(13.0f, FLT_MAX, 0, "a").x;
    struct Case {
        const char* text;
        float wrapInGlyphs;
        int lines;
    };
    // "aaaa bbbb" is nine glyphs: it fits in 20, but at 6 the second word moves down, which makes
    // two lines.
    const Case cases[] = {
        { "aaaa bbbb", 20, 1 },
        { "aaaa bbbb", 6, 2 },
        // A word wider than the line stands alone on its line.
        { "a xxxxxxxxxxxxxxxxxxxx b", 6, 3 },
        { "xxxxxxxxxxxxxxxxxxxx", 6, 1 },
        // A blank that doesn't fit at the end of a line starts no line of its own.
        { "aaaaa  bbbbb", 6, 2 },
        // Code and keys are never broken.
        { "`aa bb cc dd`", 4, 1 },
        { "", 6, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ImVec2 size;
        bool drawn = false;
        Frame([&] {
            ImGui::Begin("runs");
            drawn = help::DrawRuns(app, help::ParseInline(c.text), c.wrapInGlyphs * glyph, ImGui::GetFont(), 13.0f, 0xFFFFFFFF);
            size = ImGui::GetItemRectSize();
            ImGui::End();
        });
        EXPECT_TRUE(drawn);
        // The item is as wide as the wrap width however short its text is, and a line is 1.45
        // times the font size: two lines at 13 px are 37.7 px high. Empty text still takes one
        // line.
        EXPECT_FLOAT_EQ(size.x, c.wrapInGlyphs * glyph);
        EXPECT_NEAR(size.y, c.lines * 13.0f * 1.45f, 0.01f);
    }
}

TEST_F(HelpWindow, ATableHasTheColumnsOfItsLongestRow)
{
    // The header has two cells, the next row three and the last one, so the header alone would
    // give too few columns. The blank line ends the table before "after".
    const help::Page page = help::ParsePage("t", "| a | b |\n|---|---|\n| 1 | 2 | 3 |\n| x |\n\nafter");
    Frame([&] {
        ImGui::Begin("page");
        help::DrawPage(app, page);
        ImGui::End();
    });
    ASSERT_EQ(GImGui->Tables.GetSize(), 1);
    EXPECT_EQ(GImGui->Tables.GetByIndex(0)->ColumnsCount, 3);
}

TEST_F(HelpWindow, AClickedLinkStopsThePageAndFollowsIt)
{
    const help::Page page = help::ParsePage("t", "[Printing](printing)\n\n[Email](email)", help::PageOrigin::BuiltIn);
    bool drawn = true;
    ImVec2 link;
    Frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 300));
        ImGui::Begin("page");
        // The first frame only finds out where the page's text starts. Both frames give the window
        // the same place and size, so the link is still there when the second one clicks it.
        link = ImGui::GetCursorScreenPos();
        help::DrawPage(app, page);
        ImGui::End();
    });
    ImGui::GetIO().MouseDown[0] = true;
    Frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 300));
        ImGui::Begin("page");
        // Drawing the first block directly lets the test see the result: false means a link was
        // followed and the caller should draw no more. `drawn` starts as true, so the false has to
        // come from here.
        drawn = help::DrawRuns(app, page.blocks[0].runs, 400, ImGui::GetFont(), ImGui::GetFontSize(), 0xFFFFFFFF);
        ImGui::End();
    }, ImVec2(link.x + 4, link.y + 6));
    ImGui::GetIO().MouseDown[0] = false;
    EXPECT_FALSE(drawn);
    EXPECT_EQ(Current(), "printing");
}

TEST_F(HelpWindow, TheMouseBackButtonWorksOverTheHelpWindowOnly)
{
    help::Open(app, "printing");
    help::Open(app, "email");
    help::Open(app, "history");
    Frame([&] { help::DrawWindow(app); });
    // ImGui makes a window's id from "###" onwards, so this finds the help window whatever its
    // visible title is.
    ImGuiWindow* window = ImGui::FindWindowByName("###help");
    ASSERT_NE(window, nullptr);
    const ImVec2 inside(window->Pos.x + window->Size.x / 2, window->Pos.y + window->Size.y / 2);
    const ImVec2 outside(window->Pos.x + window->Size.x + 20, window->Pos.y + 10);
    ASSERT_LT(outside.x, 1280);

    // Three frames: the mouse arrives, the button goes down, the button comes up. Without the last
    // one the button would still count as held and the next press wouldn't be a new one.
    const auto press = [&](ImVec2 mouse) {
        Frame([&] { help::DrawWindow(app); }, mouse);
        ImGui::GetIO().MouseDown[3] = true;
        Frame([&] { help::DrawWindow(app); }, mouse);
        ImGui::GetIO().MouseDown[3] = false;
        Frame([&] { help::DrawWindow(app); }, mouse);
    };
    press(outside);
    EXPECT_EQ(Current(), "history");
    press(inside);
    EXPECT_EQ(Current(), "email");
    EXPECT_TRUE(app.helpWindow.scrollToTop || app.helpWindow.anchor.empty());
    // The position is 1 here, so the first press goes to 0 and the second has nowhere further back
    // to go.
    press(inside);
    press(inside);
    EXPECT_EQ(Current(), "printing");
    EXPECT_EQ(app.helpWindow.position, 0);
}

TEST_F(HelpWindow, TitleBarButtonsOnlyOnWindowsWithAPage)
{
    app.RegisterCommands();
    help::Open(app, "printing");
    std::map<std::string, int> before;
    std::map<std::string, int> grew;
    const char* names[] = { "Manager", "Layouts###layouts", "No page here", "Help###help", "Pupils###Pupils", "Collapsed###Spellchecker",
        "docked###Banks" };
    const auto windows = [&] {
        help::DrawWindow(app);
        ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
        ImGui::Begin("Manager");
        ImGui::BeginChild("region###Statements", ImVec2(50, 50));
        ImGui::EndChild();
        ImGui::End();
        ImGui::Begin("Layouts###layouts", nullptr, ImGuiWindowFlags_NoCollapse);
        ImGui::End();
        ImGui::Begin("No page here");
        ImGui::End();
        ImGui::SetNextWindowCollapsed(true, ImGuiCond_Always);
        ImGui::Begin("Collapsed###Spellchecker");
        ImGui::End();
        ImGui::Begin("docked###Banks", nullptr, ImGuiWindowFlags_NoTitleBar);
        ImGui::End();
        ImGui::SetTooltip("a tooltip");
    };
    Frame(windows);
    // The windows already exist from the frame before. Vertex counts are taken on both sides of
    // DrawF1Hint within one frame, so any growth is what the hint drew and not the windows' own
    // content.
    Frame([&] {
        windows();
        for (const char* name : names)
            if (ImGuiWindow* window = ImGui::FindWindowByName(name))
                before[name] = window->DrawList->VtxBuffer.Size;
        help::DrawF1Hint(app);
        for (const char* name : names)
            if (ImGuiWindow* window = ImGui::FindWindowByName(name))
                grew[name] = window->DrawList->VtxBuffer.Size > before[name];
    });
    EXPECT_EQ(grew["Manager"], 1);
    EXPECT_EQ(grew["Layouts###layouts"], 1);
    EXPECT_EQ(grew["No page here"], 0);
    EXPECT_EQ(grew["Help###help"], 0);
    EXPECT_EQ(grew["Collapsed###Spellchecker"], 0);
    EXPECT_EQ(grew["docked###Banks"], 0);

    // Clicking the Manager window's "?" opens its page.
    ImGuiWindow* manager = ImGui::FindWindowByName("Manager");
    ASSERT_NE(manager, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float r = ImGui::GetFontSize() / 2;
    // Measured in from the right edge: the padding, half the font size, then 4 px. With a padding
    // of 4 and a 13 px font that is 14.5 px. It has to match where DrawF1Hint puts the button.
    const ImVec2 centre(manager->Pos.x + manager->Size.x - style.FramePadding.x - r - 4, manager->TitleBarRect().GetCenter().y);
    const auto hinted = [&] {
        windows();
        help::DrawF1Hint(app);
    };
    // Button up, down and up again over the same spot makes a whole click.
    Frame(hinted, centre);
    ImGui::GetIO().MouseDown[0] = true;
    Frame(hinted, centre);
    ImGui::GetIO().MouseDown[0] = false;
    Frame(hinted, centre);
    EXPECT_EQ(Current(), "manager");
}

}
