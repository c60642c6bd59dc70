// The map of on-screen controls in a headless Dear ImGui: real widgets drawn in real windows
// reach the map through the linked-in wrappers of Dear ImGui's item-add step and label hashing,
// and the map names, counts, finds and lists them.

#include "app/imgui_compat.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace qm;

namespace {

// Each test gets its own Dear ImGui context with the map recording and no renderer behind it.
// Frame publishes the items of the frame before and then draws, so what a test draws can be looked
// up only after one more Commit, which Publish makes at its end. The recording switch belongs to
// the map and not to the fixture, so TearDown turns it off again for the next test.
class UimapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GetIO and SetRecording both work on the current context, so it has to be made first.
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Without an ini file no window position is loaded or saved, so one run can't shift the
        // rectangles of the next.
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // With no renderer to build it, the font atlas must be built before the first NewFrame.
        // The pixels themselves aren't used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        uimap::SetRecording(true);
    }
    void TearDown() override
    {
        // Turned off while the context still exists, because the switch also clears a flag inside
        // the current context.
        uimap::SetRecording(false);
        ImGui::DestroyContext();
    }

    // One frame: the map publishes what the frame before drew, as the program's frame does,
    // then `draw` draws. A second call with nothing publishes the first's items.
    void Frame(const std::function<void()>& draw)
    {
        // Committing before NewFrame means that a lookup made inside `draw` sees the frame before,
        // not the half-drawn one.
        uimap::Commit();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1000, 800);
        // Dear ImGui wants a time step above zero; a fixed one keeps the frames the same on a slow
        // machine.
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }
    // Draws `draw` in two frames and publishes the second's items.
    void Publish(const std::function<void()>& draw)
    {
        // Dear ImGui hides a window that is still measuring itself, such as a popup, on its first
        // frame. Drawing twice gives such windows their size before the items that count are
        // recorded.
        Frame(draw);
        Frame(draw);
        uimap::Commit();
    }
    // A non-null `open` gives the window a close button. The body is skipped when Begin returns
    // false, but End is called either way, as Dear ImGui requires.
    static void Window(const char* name, ImVec2 pos, ImVec2 size, const std::function<void()>& body, bool* open = nullptr)
    {
        // Set without a condition, so the place and size hold on every frame and tests can compare
        // exact rectangles.
        ImGui::SetNextWindowPos(pos);
        ImGui::SetNextWindowSize(size);
        if (ImGui::Begin(name, open))
            body();
        ImGui::End();
    }
    // Gives the published names in the map's own order, which the tests below rely on for "window
    // first" and for repeat numbers.
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const uimap::Control& control : uimap::Controls())
            if (control.name.rfind("Debug/", 0) != 0) // Dear ImGui's fallback window
                names.push_back(control.name);
        return names;
    }
    // Starts outside the display so that nothing is hovered. A test that moves it has the new
    // place passed on by its next Frame.
    ImVec2 mouse { -100, -100 };
};

struct Rect {
    ImVec2 min, max;
};

// The assertion leaves only this helper when the control is missing, which keeps the lines below
// from reading an empty optional; the calling test goes on.
void ExpectRect(const std::optional<uimap::Control>& control, const Rect& rect, const std::string& name)
{
    ASSERT_TRUE(control) << name;
    EXPECT_FLOAT_EQ(control->min.x, rect.min.x) << name;
    EXPECT_FLOAT_EQ(control->min.y, rect.min.y) << name;
    EXPECT_FLOAT_EQ(control->max.x, rect.max.x) << name;
    EXPECT_FLOAT_EQ(control->max.y, rect.max.y) << name;
}

}

TEST(UimapLabelText, ShowsTheLabelsShownPart)
{
    // Text after "###" wins over all else, so "a##b###c" gives "c". Otherwise the part before "##"
    // is used, and the part after it when the first is blank, as in " ## x ". Spaces at both ends
    // are trimmed. "####deep" splits at its first three signs and keeps the fourth.
    const struct {
        const char* label;
        const char* shown;
    } cases[] = {
        { "Next##pupil", "Next" },
        { "##Pupils", "Pupils" },
        { "Pupils###Pupils", "Pupils" },
        { "  Save  ", "Save" },
        { "Shown###  id  ", "id" },
        { "a##b###c", "c" },
        { "####deep", "#deep" },
        { "##  #x", "#x" },
        { " ## x ", "x" },
        { "##", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(uimap::LabelText(c.label), c.shown) << c.label;
    // A null label counts as an empty one.
    EXPECT_EQ(uimap::LabelText(static_cast<const char*>(nullptr)), "");
}

TEST_F(UimapTest, EveryKindOfWidgetIsNamedWithItsRectangle)
{
    // Publish runs the body twice, so the second frame's rectangle overwrites the first's under
    // the same name and matches the items that get published.
    std::map<std::string, Rect> drawn;
    // Reads the rectangle of the last item drawn, so it must be called straight after its widget,
    // before anything else is added.
    auto keep = [&](const std::string& name) { drawn[name] = { ImGui::GetItemRectMin(), ImGui::GetItemRectMax() }; };
    bool check = false;
    float slider = 0.5f;
    char text[32] = "";
    Publish([&] {
        Window("Pupils###Pupils", ImVec2(10, 20), ImVec2(400, 500), [&] {
            ImGui::Button("Next##pupil");
            keep("Pupils/Next");
            ImGui::Checkbox("Known as", &check);
            keep("Pupils/Known as");
            ImGui::SliderFloat("Zoom", &slider, 0, 1);
            keep("Pupils/Zoom");
            ImGui::InputText("##surname", text, sizeof text);
            keep("Pupils/surname");
            // Items inside a child region go under the outer window's name: the row is "Pupils/Ann
            // Smith", with no "List" in it.
            ImGui::BeginChild("List", ImVec2(200, 100), true);
            ImGui::Selectable("Ann Smith");
            keep("Pupils/Ann Smith");
            ImGui::EndChild();
            if (ImGui::BeginTable("grid", 2)) {
                ImGui::TableNextColumn();
                ImGui::SmallButton("Cell");
                keep("Pupils/Cell");
                ImGui::EndTable();
            }
            // The given name replaces the label of the next item, so the button is "Pupils/page"
            // and not "Pupils/p".
            uimap::NameNext("page");
            ImGui::InvisibleButton("##p", ImVec2(50, 40));
            keep("Pupils/page");
        });
    });
    for (const auto& [name, rect] : drawn)
        ExpectRect(uimap::Find(name), rect, name);
    // The window's own entry first, its whole rectangle; the child region's before its items.
    const auto names = Names();
    // Reading the front of an empty vector is undefined, so the test stops here if nothing was
    // listed.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "Pupils/window");
    // Position (10, 20) plus size (400, 500) puts the far corner at (410, 520).
    ExpectRect(uimap::Find("Pupils/window"), { ImVec2(10, 20), ImVec2(410, 520) }, "Pupils/window");
    auto child = std::find(names.begin(), names.end(), "Pupils/List");
    auto row = std::find(names.begin(), names.end(), "Pupils/Ann Smith");
    ASSERT_NE(child, names.end());
    // Both iterators point into one vector, so the smaller one is the earlier entry.
    EXPECT_LT(child, row);
    // A real widget keeps its Dear ImGui id; an entry made from plain text has 0, as
    // LaterNamesAndEarlyLabels shows.
    EXPECT_NE(uimap::Find("Pupils/Next")->id, 0u);
}

TEST_F(UimapTest, RepeatsCountFromTheSecondAndUnnamedItemsDontCount)
{
    // The three buttons have different ids but the same shown text. The first keeps the bare name
    // and the next ones get "#2" and "#3"; the unlabelled button between them uses up no number.
    Publish([&] {
        Window("W", ImVec2(0, 0), ImVec2(300, 300), [&] {
            ImGui::Button("Go##1");
            ImGui::InvisibleButton("##", ImVec2(10, 10)); // no label: dropped
            ImGui::Button("Go##2");
            ImGui::Button("Go##3");
        });
    });
    EXPECT_EQ(Names(), (std::vector<std::string> { "W/window", "W/Go", "W/Go#2", "W/Go#3" }));
}

TEST_F(UimapTest, MenusListsTooltipsAndCloseButtons)
{
    // Passed to Begin below, which then draws the close button that the map lists as
    // "Report/close".
    bool open = true;
    int choice = 0;
    Publish([&] {
        Window("Report###Report", ImVec2(0, 0), ImVec2(500, 400), [&] {
            // Opened on each frame drawn, so the popup is there in the frame that gets published.
            // Its items are listed under "menu/" and not under "Report/".
            ImGui::OpenPopup("ViewMenu");
            if (ImGui::BeginPopup("ViewMenu")) {
                ImGui::MenuItem("Layouts");
                ImGui::EndPopup();
            }
            const char* items[] = { "Autumn", "Spring" };
            ImGui::Combo("Term", &choice, items, 2);
            // A name waiting when a tooltip's items come stays for the next item outside it.
            uimap::NameNext("after");
            // Nothing drawn in a tooltip is listed, so "Inside" must be missing from the names and
            // must not use up the waiting name.
            ImGui::BeginTooltip();
            ImGui::Button("Inside");
            ImGui::EndTooltip();
            // Takes the waiting name and becomes "Report/after"; by its own label it would have
            // been "Report/b".
            ImGui::Button("##b");
        }, &open);
    });
    const auto names = Names();
    const auto menuItem = uimap::Find("menu/Layouts");
    ASSERT_TRUE(menuItem) << uimap::ListText();
    EXPECT_TRUE(menuItem->menuOrList);
    EXPECT_TRUE(uimap::Find("menu/window"));
    EXPECT_TRUE(uimap::Find("Report/Term"));
    EXPECT_TRUE(uimap::Find("Report/close"));
    EXPECT_TRUE(uimap::Find("Report/after"));
    for (const std::string& name : names)
        EXPECT_EQ(name.find("Inside"), std::string::npos) << name;

    // The combo's list, opened by a click on it.
    const auto combo = *uimap::Find("Report/Term");
    // Aims at the middle of the combo. `combo` is a copy, so it stays valid while the following
    // frames replace the published controls.
    mouse = ImVec2((combo.min.x + combo.max.x) / 2, (combo.min.y + combo.max.y) / 2);
    // Leaves out the popup and the tooltip, so that neither is drawn over the combo when the click
    // comes.
    auto draw = [&] {
        Window("Report###Report", ImVec2(0, 0), ImVec2(500, 400), [&] {
            const char* items[] = { "Autumn", "Spring" };
            ImGui::Combo("Term", &choice, items, 2);
        });
    };
    // This frame moves the mouse onto the combo before the button goes down. Press and release
    // then get a frame apart, because a combo opens on a completed click.
    Frame(draw);
    ui::AddMouseButtonEvent(0, true);
    Frame(draw);
    ui::AddMouseButtonEvent(0, false);
    Frame(draw);
    Frame(draw);
    Frame(draw);
    // Each Frame publishes only the one before it, so the last frame, with the list open, needs
    // its own Commit.
    uimap::Commit();
    // A combo's list goes under "list/" where a popup menu goes under "menu/"; both are marked
    // menuOrList.
    const auto spring = uimap::Find("list/Spring");
    ASSERT_TRUE(spring) << ::testing::PrintToString(Names());
    EXPECT_TRUE(spring->menuOrList);
}

TEST_F(UimapTest, FindTriesExactThenCaseThenTheOnlySuffix)
{
    // Both windows have a "Next" so that the bare word is ambiguous, while "Only here" exists
    // once.
    Publish([&] {
        Window("Pupils", ImVec2(0, 0), ImVec2(300, 200), [&] {
            ImGui::Button("Next");
            ImGui::Button("Only here");
        });
        Window("Toolbar", ImVec2(300, 0), ImVec2(300, 200), [&] { ImGui::Button("Next"); });
    });
    // "only here" is found as the one name ending in "/only here", with case ignored. "Here"
    // follows a space and not a "/", and "Pupils" is the start of names and not their end, so both
    // find nothing. An ambiguous suffix gives nothing rather than the first match.
    const struct {
        const char* query;
        const char* found; // nullptr: nothing
    } cases[] = {
        { "Pupils/Next", "Pupils/Next" },
        { "pupils/NEXT", "Pupils/Next" },
        { "Next", nullptr },             // two windows have one
        { "only here", "Pupils/Only here" },
        { "Here", nullptr },             // a suffix must follow a "/"
        { "Pupils", nullptr },
        { "Toolbar/Next", "Toolbar/Next" },
    };
    for (const auto& c : cases) {
        const auto control = uimap::Find(c.query);
        if (c.found) {
            ASSERT_TRUE(control) << c.query;
            EXPECT_EQ(control->name, c.found) << c.query;
        } else {
            EXPECT_FALSE(control) << c.query;
        }
    }
}

TEST_F(UimapTest, WindowQueriesLookThroughDearImGuisWindows)
{
    Publish([&] {
        // The window holds only text, so a "window:" query must get its rectangle from the window
        // itself: (30, 40) plus (200, 300) is (230, 340).
        Window("Pupils###Pupils", ImVec2(30, 40), ImVec2(200, 300), [] { ImGui::TextUnformatted("no controls"); });
    });
    const auto window = uimap::Find("window:pupils");
    ExpectRect(window, { ImVec2(30, 40), ImVec2(230, 340) }, "window:pupils");
    // The result carries the query as it was asked, in lower case, and not the window's own title.
    EXPECT_EQ(window->name, "window:pupils");
    EXPECT_FALSE(window->menuOrList);
    EXPECT_FALSE(uimap::Find("window:nothing"));
    // Within the next frame the window counts from the frame before.
    std::optional<uimap::Control> during;
    // The lookup runs after NewFrame and before any Begin, when the window hasn't been drawn in
    // this frame.
    Frame([&] { during = uimap::Find("window:PUPILS"); });
    EXPECT_TRUE(during);
}

TEST_F(UimapTest, ControlAtPrefersMenusThenTheSmallest)
{
    Publish([&] {
        Window("Report", ImVec2(0, 0), ImVec2(400, 400), [&] {
            // An area whose name already has a "/" keeps it as given. This one covers 360 by 100,
            // the next 10 by 10, and the window 400 by 400, so a point inside all three has a
            // clear smallest.
            uimap::AddArea("Report/section:English", ImVec2(20, 100), ImVec2(380, 200));
            uimap::AddArea("followbar/Next", ImVec2(20, 100), ImVec2(30, 110));
            ImGui::SetNextWindowPos(ImVec2(50, 120));
            ImGui::OpenPopup("m");
            // The popup opens at (50, 120), inside the section, so the point on "Copy" tests a
            // menu against the area beneath it.
            if (ImGui::BeginPopup("m")) {
                ImGui::MenuItem("Copy");
                ImGui::EndPopup();
            }
        });
    });
    const auto copy = *uimap::Find("menu/Copy");
    const ImVec2 onCopy((copy.min.x + copy.max.x) / 2, (copy.min.y + copy.max.y) / 2);
    // At (25, 105) the bar's small area wins until its prefix is excluded; then the section is the
    // smallest left. Rectangles leave out their far edge, so x = 380 misses the section, which
    // ends there, and falls to the window.
    const struct {
        ImVec2 point;
        const char* excluded;
        const char* found;
    } cases[] = {
        { onCopy, "", "menu/Copy" },
        { ImVec2(300, 150), "", "Report/section:English" },
        { ImVec2(25, 105), "", "followbar/Next" },
        { ImVec2(25, 105), "followbar/", "Report/section:English" },
        { ImVec2(300, 300), "", "Report/window" },
        { ImVec2(380, 150), "", "Report/window" }, // max x is outside
        { ImVec2(900, 700), "", nullptr },
    };
    for (const auto& c : cases) {
        const auto control = uimap::ControlAt(c.point, c.excluded);
        if (c.found) {
            ASSERT_TRUE(control) << c.found;
            EXPECT_EQ(control->name, c.found);
        } else {
            EXPECT_FALSE(control);
        }
    }
}

TEST_F(UimapTest, AWindowHiddenWhileItMeasuresItselfListsNothing)
{
    // A bar that sizes itself to its buttons, its corner at the display's bottom right: on its
    // first frame Dear ImGui hides it and lays its buttons out before it has its size. Only
    // from the second are they on screen, and listed where they are drawn.
    const auto bar = [](const char* stopName) {
        // The pivot (1, 1) puts the bar's bottom right corner at (990, 790), so its top left
        // depends on a size that isn't known on the first frame.
        ImGui::SetNextWindowPos(ImVec2(990, 790), ImGuiCond_Always, ImVec2(1, 1));
        if (ImGui::Begin("Follow along###followbar", nullptr,
                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
            ImGui::TextUnformatted("A tour");
            ImGui::SameLine();
            (void)ImGui::Button("Hint");
            ImGui::SameLine();
            const ImVec2 at = ImGui::GetCursorScreenPos();
            // A hand-added area must follow the same rule as the buttons: unlisted while its
            // window is hidden.
            uimap::AddArea("followbar/box", at, ImVec2(at.x + 4, at.y + 4));
            if (stopName)
                uimap::NameNext(stopName);
            (void)ImGui::Button("Stop");
        }
        ImGui::End();
    };
    // The first frame; a name given to an item of the hidden bar isn't carried to the next
    // item drawn, in another window.
    Frame([&] {
        bar("Halt");
        Window("Later", ImVec2(10, 10), ImVec2(200, 100), [] { (void)ImGui::Button("Go"); });
    });
    uimap::Commit();
    // Both names are checked: the button's own label and the one given to it. Neither may show,
    // and "Halt" must not end up on "Go".
    EXPECT_FALSE(uimap::Find("followbar/Stop")) << uimap::ListText();
    EXPECT_FALSE(uimap::Find("followbar/Halt"));
    EXPECT_FALSE(uimap::Find("followbar/box"));
    EXPECT_TRUE(uimap::Find("Later/Go")) << uimap::ListText();
    EXPECT_FALSE(uimap::Find("Later/Halt"));

    // No name is given this time, so the button is listed under its own label.
    Frame([&] { bar(nullptr); });
    uimap::Commit();
    const auto stop = uimap::Find("followbar/Stop");
    ASSERT_TRUE(stop) << uimap::ListText();
    // The last button has to end within the bar's right and bottom edges, 990 and 790, and close
    // to them.
    EXPECT_LE(stop->max.x, 990);
    EXPECT_GT(stop->max.x, 900);
    EXPECT_LE(stop->max.y, 790);
    EXPECT_GT(stop->max.y, 740);
    EXPECT_TRUE(uimap::Find("followbar/Hint"));
    EXPECT_TRUE(uimap::Find("followbar/box"));
}

TEST_F(UimapTest, ListTextTruncatesTowardZero)
{
    Publish([&] {
        Window("Pupils", ImVec2(0, 0), ImVec2(100, 100), [&] {
            // The width is 24.4 and is written as 24; the left edge 12.5 becomes 12.
            uimap::AddArea("Pupils/Next", ImVec2(12.5f, 40), ImVec2(36.9f, 62));
            // Truncating -3.7 gives -3, where rounding down would give -4.
            uimap::AddArea("Far/Left", ImVec2(-3.7f, -1.2f), ImVec2(5, 5));
            // A name without a "/" is put under the window being drawn, giving "Pupils/here".
            uimap::AddArea("here", ImVec2(1, 2), ImVec2(3, 4));
        });
    });
    const std::string text = uimap::ListText();
    EXPECT_NE(text.find("Pupils/Next\t12,40 24x22\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Far/Left\t-3,-1 8x6\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Pupils/here\t1,2 2x2\n"), std::string::npos) << text;
    // Turning recording off also empties what was already published.
    uimap::SetRecording(false);
    EXPECT_EQ(uimap::ListText(), "");
}

TEST_F(UimapTest, LaterNamesAndEarlyLabels)
{
    Publish([&] {
        Window("Subjects", ImVec2(0, 0), ImVec2(300, 300), [&] {
            static char filter[8] = "";
            ImGui::InputText("##filter", filter, sizeof filter);
            // Renames the item just drawn instead of adding a second entry for it.
            uimap::AddLastItem("Filter");
            ImGui::TextUnformatted("A question?");
            uimap::AddLastItem("A question?");
        });
    });
    EXPECT_TRUE(uimap::Find("Subjects/Filter")) << uimap::ListText();
    const auto names = Names();
    // Counted by exact spelling, because Find ignores case and would take "Subjects/Filter" for
    // "Subjects/filter".
    EXPECT_EQ(std::count(names.begin(), names.end(), "Subjects/filter"), 0) << uimap::ListText();
    // Plain text has no Dear ImGui id, so AddLastItem lists it with id 0.
    EXPECT_EQ(uimap::Find("Subjects/A question?")->id, 0u);

    // An item's label that comes before the item does, and one that comes after.
    Frame([&] {
        Window("Early", ImVec2(0, 0), ImVec2(100, 100), [&] {
            ImGuiContext* context = ImGui::GetCurrentContext();
            // Calls the two hooks directly, with made-up ids, to fix their order. A label that
            // arrives first is kept until the item with the same id is added.
            uimap::OnItemInfo(context, 77, "Ahead##x");
            uimap::OnItemAdd(context, 77, ImRect(1, 2, 3, 4));
            uimap::OnItemAdd(context, 78, ImRect(1, 2, 3, 4));
            uimap::OnItemInfo(context, 78, "After");
            uimap::OnItemInfo(context, 78, "Second"); // the first label wins
        });
    });
    uimap::Commit();
    EXPECT_TRUE(uimap::Find("Early/Ahead"));
    EXPECT_TRUE(uimap::Find("Early/After"));
    EXPECT_FALSE(uimap::Find("Early/Second"));
}

TEST_F(UimapTest, OffRecordsNothingAndOnStartsEmpty)
{
    auto draw = [&] {
        Window("W", ImVec2(0, 0), ImVec2(200, 200), [&] {
            uimap::NameNext("named");
            ImGui::InvisibleButton("##i", ImVec2(10, 10));
            uimap::AddArea("W/area", ImVec2(0, 0), ImVec2(5, 5));
            ImGui::Button("B");
        });
    };
    // The drawing names its items in three ways: by NameNext, by AddArea and by a button's own
    // label. All three must stop and start with the switch.
    Publish(draw);
    ASSERT_TRUE(uimap::Find("W/named"));
    EXPECT_TRUE(uimap::Find("W/area"));
    EXPECT_TRUE(uimap::Find("W/B"));

    uimap::SetRecording(false);
    // The switch sets the flag that makes Dear ImGui call its item hooks, so recording that is off
    // costs no hook calls.
    EXPECT_FALSE(ImGui::GetCurrentContext()->TestEngineHookItems);
    Frame(draw);
    uimap::Commit();
    EXPECT_TRUE(uimap::Controls().empty());
    EXPECT_FALSE(uimap::Find("W/B"));

    // Off and on again between two frames: empty until the next Commit.
    uimap::SetRecording(true);
    EXPECT_TRUE(ImGui::GetCurrentContext()->TestEngineHookItems);
    Frame(draw);
    uimap::SetRecording(false);
    uimap::SetRecording(true);
    // Switching off drops both the published controls and the items just drawn but not yet
    // published, so neither the list now nor the next Frame's Commit can bring them back.
    EXPECT_TRUE(uimap::Controls().empty());
    Frame(draw);
    uimap::Commit();
    EXPECT_TRUE(uimap::Find("W/B"));
    EXPECT_TRUE(uimap::Find("W/named"));
}

TEST_F(UimapTest, WindowNamesFromDearImGuisWindows)
{
    std::vector<std::string> names;
    Frame([&] {
        const char* windows[] = { "Pupils###Pupils", "##signin", "Teachers##x", "Plain", "A##", "School details###adm_school",
            "###overlay", "Amara Adeyemi###Report" };
        for (const char* name : windows) {
            ImGui::Begin(name);
            // Asked once in the window and once in its child region; the child must give the outer
            // window's name, so every name is expected twice.
            names.push_back(uimap::WindowName(ImGui::GetCurrentWindow()));
            ImGui::BeginChild("inner");
            names.push_back(uimap::WindowName(ImGui::GetCurrentWindow()));
            ImGui::EndChild();
            ImGui::End();
        }
    });
    // The two "###" titles with text before it differ: one keeps its shown part, "School details",
    // and the other takes the id, "Report". With nothing before the signs, as in "###overlay", the
    // part after them is used.
    EXPECT_EQ(names, (std::vector<std::string> { "Pupils", "Pupils", "signin", "signin", "Teachers", "Teachers", "Plain",
                         "Plain", "A", "A", "School details", "School details", "overlay", "overlay", "Report", "Report" }));
    EXPECT_EQ(uimap::WindowName(nullptr), "");
}
