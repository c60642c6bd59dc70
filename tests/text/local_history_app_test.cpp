// run-under: with-keyring
// The local history of a signed-in teacher's sections, with real sealed files: when a copy is
// kept and how many, where the files are, files that can't be read, putting a copy back as
// an undo step, and the restore items of the section's Edit menu in headless frames.

#include "app/app.h"
#include "app/section_fixture.h"
#include "app/test_host.h"
#include "foundation/files.h"
#include "foundation/settings.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "school/school_files.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace qm;
using history::Copy;

namespace {

constexpr std::int32_t kReportSet = 12;

Copy CopyOf(std::int64_t time, std::string text)
{
    Copy copy;
    copy.time = time;
    copy.text = std::move(text);
    return copy;
}

class LocalHistory : public test::SignedInTest {
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        platform::ForgetSealingKeys();
        app.openClass.reportSetId = kReportSet;
        app.credentials.schoolCode = "oakfield";
        app.credentials.userName = "jsmith";
        app.credentials.password = "Marigold-7";
        app.signedInToSchool = true;
        app.settings.history_copies = 20;
    }
    void TearDown() override { platform::ForgetSealingKeys(); }

    // The copies of a section of the open class as its file holds them.
    std::vector<Copy> Copies(int pupil, int section)
    {
        return app.ReadHistoryFile(kReportSet, app.openClass.pupils[size_t(pupil)].id, Subject(pupil, section));
    }
    std::filesystem::path PathOf(int pupil, int section)
    {
        return app.HistoryPath(kReportSet, app.openClass.pupils[size_t(pupil)].id, Subject(pupil, section));
    }
    std::int32_t Subject(int pupil, int section)
    {
        const OpenLayout& layout = pupil == 3 ? app.openClass.otherLayouts[0] : app.openClass.layout;
        return layout.sections[size_t(section)].subject;
    }
    // The plaintext of a sealed file of the sign-in; empty when it doesn't open.
    std::string Unsealed(const std::filesystem::path& path)
    {
        std::string text;
        return platform::ReadProtectedFile(path, app.OfflineEntropy(), text) ? text : std::string();
    }

    test::TempHome home;
};

TEST_F(LocalHistory, ACopyIsKeptOnlyWhenSomethingChanged)
{
    const std::int64_t first = WallSeconds();
    app.KeepSectionCopy(0, 0);
    AdvanceClock(120);
    app.KeepSectionCopy(0, 0);
    std::vector<Copy> copies = Copies(0, 0);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_GE(copies[0].time, first);
    EXPECT_LT(copies[0].time, first + 120);
    EXPECT_EQ(copies[0].text, "[He/She] reads well.");
    EXPECT_EQ(copies[0].state, kFinished);
    EXPECT_EQ(copies[0].assessment, kAt);
    EXPECT_EQ(copies[0].scaler, "0");
    EXPECT_EQ(copies[0].from, "");

    // Each field on its own makes a change worth a copy; the grade first.
    struct Change {
        const char* field;
        void (*apply)(Section&);
    };
    const Change changes[] = {
        { "grade", [](Section& s) { s.grade = "Good,"; } },
        { "assessText", [](Section& s) { s.assessText = "EXS"; } },
        { "scaler", [](Section& s) { s.scaler = "20"; } },
        { "state", [](Section& s) { s.state = kStarted; } },
        { "assessment", [](Section& s) { s.assessment = kAbove; } },
        { "text", [](Section& s) { s.text += " More."; } },
    };
    size_t count = 1;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.field);
        change.apply(SectionOf(0, 0));
        AdvanceClock(60);
        const std::int64_t now = WallSeconds();
        app.KeepSectionCopy(0, 0);
        app.KeepSectionCopy(0, 0);
        copies = Copies(0, 0);
        ASSERT_EQ(copies.size(), ++count);
        const Section& section = SectionOf(0, 0);
        EXPECT_GE(copies[0].time, now);
        EXPECT_LT(copies[0].time, now + 60);
        EXPECT_EQ(copies[0].text, section.text);
        EXPECT_EQ(copies[0].grade, section.grade);
        EXPECT_EQ(copies[0].assessText, section.assessText);
        EXPECT_EQ(copies[0].scaler, section.scaler);
        EXPECT_EQ(copies[0].state, section.state);
        EXPECT_EQ(copies[0].assessment, section.assessment);
    }
    // Newest first, down to the first copy.
    EXPECT_EQ(copies.back().text, "[He/She] reads well.");
    EXPECT_EQ(copies.back().grade, "");
}

TEST_F(LocalHistory, TheSettingBoundsTheCopiesOfEachSection)
{
    app.settings.history_copies = 3;
    for (const char* text : { "v1", "v2", "v3", "v4" }) {
        SectionOf(0, 0).text = text;
        app.KeepSectionCopy(0, 0);
    }
    std::vector<Copy> copies = Copies(0, 0);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].text, "v4");
    EXPECT_EQ(copies[1].text, "v3");
    EXPECT_EQ(copies[2].text, "v2");

    // A lower setting takes effect at the next copy, even of an unchanged section.
    app.settings.history_copies = 2;
    app.KeepSectionCopy(0, 0);
    copies = Copies(0, 0);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1].text, "v3");

    // None at all turns the history off.
    app.settings.history_copies = 0;
    SectionOf(0, 0).text = "v5";
    app.KeepSectionCopy(0, 0);
    app.KeepSectionCopy(0, 1);
    EXPECT_EQ(Copies(0, 0).size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(PathOf(0, 1)));

    // The settings file can't ask for more than 999.
    const std::filesystem::path ini = home.Root() / "settings.ini";
    ASSERT_TRUE(WriteFileAtomic(ini, "[Settings]\nhistory_copies=5000\n"));
    Settings settings;
    settings.Load(ini);
    EXPECT_EQ(settings.history_copies, 999);
}

TEST_F(LocalHistory, FilesAreNamedByReportSetPupilAndSubject)
{
    EXPECT_EQ(app.HistoryFolder(), app.SchoolFolder() / "history");
    EXPECT_EQ(app.HistoryPath(12, 4051, -3), app.HistoryFolder() / "12" / "4051" / "-3.dat");
    EXPECT_EQ(app.HistoryPath(-7, -1, 0), app.HistoryFolder() / "-7" / "-1" / "0.dat");

    // A built-in subject's negative id; the pupil's school id, not their place in the class.
    app.openClass.pupils[0].id = 4051;
    app.openClass.layout.sections[0].subject = -3;
    app.KeepSectionCopy(0, 0);
    const std::filesystem::path path = app.HistoryFolder() / "12" / "4051" / "-3.dat";
    ASSERT_TRUE(std::filesystem::exists(path));
    std::string bytes;
    ASSERT_TRUE(ReadFile(path, bytes));
    EXPECT_EQ(bytes.find("reads well"), std::string::npos) << "sealed, not in the clear";
    std::vector<Copy> copies = app.ReadHistoryFile(12, 4051, -3);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(Unsealed(path), history::WriteCopy(copies));
    EXPECT_EQ(Unsealed(path).rfind("[{\"time\":", 0), 0u);

    // A pupil with a layout of their own: the subject of that layout's entry.
    SectionOf(3, 0).text = "Counts to 100.";
    app.KeepSectionCopy(3, 0);
    EXPECT_TRUE(std::filesystem::exists(app.HistoryFolder() / "12" / "104" / "11.dat"));
    ASSERT_EQ(app.ReadHistoryFile(12, 104, 11).size(), 1u);

    // Another password opens none of it.
    app.credentials.password = "Marigold-8";
    EXPECT_TRUE(app.ReadHistoryFile(12, 4051, -3).empty());
}

TEST_F(LocalHistory, NothingIsKeptWithoutASchoolOrAPupilId)
{
    struct Case {
        const char* what;
        void (*apply)(App&);
        int pupil, section;
    };
    const Case cases[] = {
        { "no school code", [](App& a) { a.credentials.schoolCode.clear(); }, 0, 0 },
        { "a pupil without a school id", [](App& a) { a.openClass.pupils[1].id = 0; }, 1, 0 },
        { "no such section", [](App&) {}, 3, 2 },
        { "no such pupil", [](App&) {}, 5, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const legacy::Credentials credentials = app.credentials;
        c.apply(app);
        app.KeepSectionCopy(c.pupil, c.section);
        app.credentials = credentials;
        EXPECT_FALSE(std::filesystem::exists(app.HistoryFolder())) << app.HistoryFolder();
    }
}

TEST_F(LocalHistory, AFileThatCannotBeReadReadsAsNoneAndIsReplaced)
{
    const std::filesystem::path path = PathOf(0, 0);
    struct Case {
        const char* what;
        std::function<bool()> write;
    };
    const std::string entropy = app.OfflineEntropy();
    const std::string otherEntropy = OfflineEntropyFor("oakfield", "jsmith", "another password");
    const Copy elsewhere = CopyOf(5, "someone else's");
    const Case cases[] = {
        { "bytes that aren't sealed", [&] { return WriteFileAtomic(path, "[{\"time\":1,\"text\":\"x\"}]"); } },
        { "sealed for another sign-in",
            [&] { return platform::WriteProtectedFile(path, otherEntropy, history::WriteCopy({ elsewhere })); } },
        { "not JSON", [&] { return platform::WriteProtectedFile(path, entropy, "[{\"time\":1,"); } },
        { "not an array", [&] { return platform::WriteProtectedFile(path, entropy, "{\"time\":1,\"text\":\"x\"}"); } },
        { "cut short", [&] {
             std::string sealed;
             return platform::WriteProtectedFile(path, entropy, history::WriteCopy({ elsewhere })) && ReadFile(path, sealed)
                 && WriteFileAtomic(path, sealed.substr(0, sealed.size() - 3));
         } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.write());
        EXPECT_TRUE(Copies(0, 0).empty());
        app.KeepSectionCopy(0, 0);
        std::vector<Copy> copies = Copies(0, 0);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].text, "[He/She] reads well.");
    }
}

TEST_F(LocalHistory, PuttingACopyBackIsOneUndoStepAfterThePendingTyping)
{
    app.currentPupil = 0;
    app.BeginSectionEdit(0, 0);
    app.ReplaceEditRange(0, 0, "Typed. ");
    ASSERT_TRUE(app.edit.typingPending);

    app.RestoreSectionText(0, 0, "Old.", "Restored a local copy");
    EXPECT_EQ(SectionOf(0, 0).text, "Old.");
    EXPECT_FALSE(app.edit.typingPending);
    EXPECT_EQ(app.edit.typingPupil, -1);
    EXPECT_EQ(app.edit.typingSection, -1);
    EXPECT_LE(app.edit.caret, 4u);
    EXPECT_EQ(app.status, "Restored a local copy: Ctrl+Z puts it back as it was.");
    ASSERT_EQ(app.undo.done.size(), 2u);
    EXPECT_EQ(app.undo.done[0].name, "Typing");
    EXPECT_EQ(app.undo.done[1].name, "Restored a local copy");

    // Two presses of Ctrl+Z: the restore, then the typing.
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(SectionOf(0, 0).text, "Typed. [He/She] reads well.");
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.");

    // The text it already has: no step, so Ctrl+Z isn't sent to undo something else.
    app.status.clear();
    app.RestoreSectionText(0, 0, "[He/She] reads well.", "Restored a local copy");
    EXPECT_TRUE(app.status.empty());
    EXPECT_EQ(app.undo.done.size(), 0u);

    // A section that may not be changed says why and keeps its text.
    app.openClass.past = true;
    app.RestoreSectionText(0, 0, "Old.", "Restored the server's copy");
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.");
    EXPECT_EQ(app.status, "Past report sets are read-only.");
    EXPECT_EQ(app.undo.done.size(), 0u);
}

TEST_F(LocalHistory, UnsentChangesKeptAsPendingAreKeptInTheHistoryToo)
{
    // The class's sections 1 of Anna, Bob, Cara and Eve differ from their saved copies.
    app.KeepPendingChanges();
    for (int pupil : { 0, 1, 2, 4 }) {
        std::vector<Copy> copies = Copies(pupil, 0);
        ASSERT_EQ(copies.size(), 1u) << pupil;
        EXPECT_EQ(copies[0].text, "[He/She] reads well.");
    }
    // Unchanged sections have no history.
    EXPECT_FALSE(std::filesystem::exists(PathOf(0, 1)));
    EXPECT_FALSE(std::filesystem::exists(PathOf(0, 2)));
    app.KeepPendingChanges();
    EXPECT_EQ(Copies(0, 0).size(), 1u);
}

// The section's Edit menu drawn in whole frames of the UI library, without a window.
class LocalHistoryMenu : public LocalHistory {
protected:
    void SetUp() override
    {
        LocalHistory::SetUp();
        app.currentPupil = 0;
        app.currentSection = 0;
        SectionOf(0, 0).savedText = "As saved.";
    }

    void Frame(ImVec2 mouse, bool down = false, bool rightDown = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        io.MouseDown[1] = rightDown;
        ImGui::NewFrame();
        if (drawPane)
            app.DrawSectionPane();
        app.DrawSectionMenus();
        ImGui::Render();
    }
    void Frames(ImVec2 mouse, int count)
    {
        for (int i = 0; i < count; ++i)
            Frame(mouse);
    }
    void Click(ImVec2 at)
    {
        Frame(at);
        Frame(at, true);
        Frame(at);
    }
    // The work the menu posted, as the start of the next frame runs it.
    void RunPostedWork()
    {
        std::vector<std::function<void()>> work = std::move(app.posted);
        app.posted.clear();
        for (auto& item : work)
            item();
    }

    // The menus open over one another: the Edit menu, its "Restore" submenu, and that one's
    // "Local history" submenu of copies.
    static constexpr int kRestore = 1;
    static constexpr int kCopies = 2;

    // Opens the Edit menu as a right click does, the mouse off its items, and its "Restore"
    // submenu by hovering its row.
    void OpenEditMenu()
    {
        app.openSectionMenu = true;
        Frames(ImVec2(40, 40), 3);
        ASSERT_EQ(Menus(), 1);
        const ImGuiWindow* edit = Menu(0);
        const ImGuiID restore = ImHashStr("Restore", 0, edit->ID);
        ImVec2 at(edit->DC.CursorStartPos.x + 4, edit->DC.CursorStartPos.y);
        while (GImGui->HoveredId != restore && at.y < edit->DC.CursorMaxPos.y) {
            Frame(at);
            at.y += 2;
        }
        ASSERT_EQ(GImGui->HoveredId, restore);
        Frames(at, 3);
        ASSERT_EQ(Menus(), 2);
        // The mouse goes across into the submenu, so the Edit menu's other rows aren't crossed.
        const ImGuiWindow* submenu = Menu(kRestore);
        Frames(ImVec2(submenu->Pos.x + 2, at.y), 2);
    }
    // And the "Local history" submenu, by hovering it.
    void OpenMenu()
    {
        OpenEditMenu();
        Frames(RowCentre(Menu(kRestore), 1), 3);
    }
    int Menus() const { return GImGui->OpenPopupStack.Size; }
    ImGuiWindow* Menu(int level) const
    {
        return level < GImGui->OpenPopupStack.Size ? GImGui->OpenPopupStack[level].Window : nullptr;
    }

    // Rows of a menu: items one font size high, a spacing apart.
    static float Pitch() { return ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y; }
    static ImVec2 RowCentre(const ImGuiWindow* menu, int row)
    {
        return ImVec2(menu->DC.CursorStartPos.x + 4, menu->DC.CursorStartPos.y + row * Pitch() + ImGui::GetFontSize() / 2);
    }
    static int Rows(const ImGuiWindow* menu)
    {
        return int((menu->DC.CursorMaxPos.y - menu->DC.CursorStartPos.y + ImGui::GetStyle().ItemSpacing.y) / Pitch() + 0.5f);
    }
    // The rows of copies of the "Local history" submenu: below them, a separator and "History...".
    static int CopyRows(const ImGuiWindow* menu) { return Rows(menu) - 1; }
    // Whether anything is drawn in the check-mark column of a row (the menu's last column).
    static bool Marked(const ImGuiWindow* menu, int row)
    {
        const float top = menu->DC.CursorStartPos.y + row * Pitch();
        const float right = menu->Pos.x + menu->Size.x;
        const float left = right - ImGui::GetStyle().WindowPadding.x - std::floor(ImGui::GetFontSize() * 1.2f) - 1;
        for (const ImDrawVert& vertex : menu->DrawList->VtxBuffer) {
            if (vertex.pos.y >= top && vertex.pos.y <= top + ImGui::GetFontSize() && vertex.pos.x >= left && vertex.pos.x < right - 2)
                return true;
        }
        return false;
    }
    // Hovers a row: the item hovered there (0 for none), and whether it is greyed.
    struct Hovered {
        ImGuiID id = 0;
        bool greyed = false;
    };
    Hovered Hover(int level, int row)
    {
        Frame(RowCentre(Menu(level), row));
        return { GImGui->HoveredId, GImGui->HoveredId != 0 && GImGui->HoveredIdDisabled };
    }
    // A menu item is a selectable with no label of its own inside the id of the item's label.
    ImGuiID ItemId(int level, const std::string& label) const
    {
        return ImHashStr("", 0, ImHashStr(label.c_str(), 0, Menu(level)->ID));
    }
    static bool TooltipShown()
    {
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        return tooltip && tooltip->Active;
    }

    void WriteCopies(const std::vector<Copy>& copies)
    {
        ASSERT_TRUE(platform::WriteProtectedFile(PathOf(0, 0), app.OfflineEntropy(), history::WriteCopy(copies)));
    }

    const ImVec2 away { 790, 590 };
    bool drawPane = false; // the Section text pane is drawn before the menus
    test::ImGuiContextScope context;
};

TEST_F(LocalHistoryMenu, ARightClickOnTheSectionOpensItsMenu)
{
    drawPane = true;
    Frames(away, 2);
    ImGuiWindow* pane = ImGui::FindWindowByName("Section text###Section");
    ASSERT_TRUE(pane);
    const ImVec2 at = pane->InnerRect.GetCenter();
    Click(at);
    EXPECT_EQ(Menus(), 0) << "the left button doesn't";
    Frame(at);
    Frame(at, false, true);
    Frames(at, 2);
    EXPECT_EQ(Menus(), 1);
}

TEST_F(LocalHistoryMenu, CopiesShowNewestFirstWithTheCurrentOneCheckedAndGreyed)
{
    const std::int64_t now = WallSeconds();
    Copy current = CopyOf(now - 20, "[He/She] reads well.");
    Copy support = CopyOf(now - 630, "Second draft.");
    support.from = "support";
    Copy oldest = CopyOf(now - 1830, "First draft.");
    WriteCopies({ current, support, oldest });

    OpenMenu();
    ASSERT_EQ(Menus(), 3);
    Frames(away, 2);
    ImGuiWindow* copies = Menu(kCopies);
    ASSERT_EQ(CopyRows(copies), 3);
    EXPECT_TRUE(Marked(copies, 0));
    EXPECT_FALSE(Marked(copies, 1));
    EXPECT_FALSE(Marked(copies, 2));

    struct Row {
        std::string label;
        bool greyed;
    };
    const Row rows[] = {
        { "just now (latest)##c0", true },
        { "10 minutes ago (support)##c1", false },
        { "30 minutes ago (oldest)##c2", false },
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].label);
        Hovered hovered = Hover(kCopies, i);
        EXPECT_EQ(hovered.id, ItemId(kCopies, rows[i].label));
        EXPECT_EQ(hovered.greyed, rows[i].greyed);
        // Each copy shows what it reads as.
        EXPECT_TRUE(TooltipShown());
    }

    // The greyed copy can't be chosen; the others are put back at the start of the next frame
    // for the pupil current then.
    Click(RowCentre(Menu(kCopies), 0));
    EXPECT_TRUE(app.posted.empty());
    Click(RowCentre(Menu(kCopies), 1));
    EXPECT_EQ(Menus(), 0);
    ASSERT_EQ(app.posted.size(), 1u);
    RunPostedWork();
    EXPECT_EQ(SectionOf(0, 0).text, "Second draft.");
    EXPECT_EQ(app.status, "Restored a local copy: Ctrl+Z puts it back as it was.");
    ASSERT_EQ(app.undo.done.size(), 1u);
    EXPECT_EQ(app.undo.done[0].name, "Restored a local copy");

    // Now the support copy is the checked one.
    OpenMenu();
    Frames(away, 2);
    EXPECT_FALSE(Marked(Menu(kCopies), 0));
    EXPECT_TRUE(Marked(Menu(kCopies), 1));
}

TEST_F(LocalHistoryMenu, TheServersCopyCanBePutBackWhenTheTextDiffersFromIt)
{
    WriteCopies({ CopyOf(WallSeconds(), "Kept.") });
    OpenEditMenu();
    const std::string item = "Restore the school server's copy";
    Hovered hovered = Hover(kRestore, 0);
    EXPECT_EQ(hovered.id, ItemId(kRestore, item));
    EXPECT_FALSE(hovered.greyed);
    Click(RowCentre(Menu(kRestore), 0));
    ASSERT_EQ(app.posted.size(), 1u);
    RunPostedWork();
    EXPECT_EQ(SectionOf(0, 0).text, "As saved.");
    EXPECT_EQ(app.status, "Restored the server's copy: Ctrl+Z puts it back as it was.");

    // Greyed while the text is the saved one, and without a sign-in to the school server;
    // greyed items still tell what they would do.
    for (bool signedIn : { true, false }) {
        SCOPED_TRACE(signedIn);
        app.signedInToSchool = signedIn;
        SectionOf(0, 0).text = signedIn ? "As saved." : "Changed.";
        OpenEditMenu();
        hovered = Hover(kRestore, 0);
        EXPECT_EQ(hovered.id, ItemId(kRestore, item));
        EXPECT_TRUE(hovered.greyed);
        Frames(RowCentre(Menu(kRestore), 0), 30);
        EXPECT_TRUE(TooltipShown());
        Click(RowCentre(Menu(kRestore), 0));
        EXPECT_TRUE(app.posted.empty());
        Click(away);
        EXPECT_EQ(Menus(), 0);
    }
}

TEST_F(LocalHistoryMenu, TheFileIsReadOncePerOpeningOfTheMenu)
{
    WriteCopies({ CopyOf(WallSeconds() - 100, "Two."), CopyOf(WallSeconds() - 200, "One.") });
    OpenMenu();
    ASSERT_EQ(Menus(), 3);
    ASSERT_EQ(CopyRows(Menu(kCopies)), 2);

    // Gone from the disk, the copies stay in the open menu.
    ASSERT_TRUE(platform::RemoveProtectedFile(PathOf(0, 0)));
    Frames(away, 5);
    ASSERT_EQ(Menus(), 3);
    EXPECT_EQ(CopyRows(Menu(kCopies)), 2);

    // A copy kept meanwhile (the 60-second save) shows at once.
    SectionOf(0, 0).text = "Three.";
    app.KeepSectionCopy(0, 0);
    Frames(away, 2);
    ASSERT_EQ(Menus(), 3);
    EXPECT_EQ(CopyRows(Menu(kCopies)), 1);

    // Closed and opened again, the menu reads the file afresh.
    Click(away);
    ASSERT_EQ(Menus(), 0);
    EXPECT_FALSE(app.historyMenu.valid);
    ASSERT_TRUE(platform::RemoveProtectedFile(PathOf(0, 0)));
    OpenMenu();
    EXPECT_EQ(Menus(), 2) << "no copies: nothing to open";
    EXPECT_TRUE(Hover(kRestore, 1).greyed);
    Frames(RowCentre(Menu(kRestore), 1), 30);
    EXPECT_TRUE(TooltipShown());
}

TEST_F(LocalHistoryMenu, AReadOnlySectionOffersNothingToPutBack)
{
    WriteCopies({ CopyOf(WallSeconds(), "Kept.") });
    app.openClass.past = true;
    OpenMenu();
    EXPECT_EQ(Menus(), 2);
    Hovered server = Hover(kRestore, 0);
    EXPECT_EQ(server.id, ItemId(kRestore, "Restore the school server's copy"));
    EXPECT_TRUE(server.greyed);
    EXPECT_TRUE(Hover(kRestore, 1).greyed);
    EXPECT_TRUE(app.status.empty()) << "the menu asks without showing the reason";
}

TEST_F(LocalHistoryMenu, HistoryAfterTheCopiesOpensTheWindowOnThisSection)
{
    WriteCopies({ CopyOf(WallSeconds() - 100, "Two."), CopyOf(WallSeconds() - 200, "One.") });
    OpenMenu();
    ASSERT_EQ(Menus(), 3);
    Frames(away, 2);
    // Below the two copies and the separator.
    const ImGuiID history = ItemId(kCopies, "History...");
    ImVec2 at = RowCentre(Menu(kCopies), 2);
    for (int step = 0; step < 12 && GImGui->HoveredId != history; ++step) {
        at.y = RowCentre(Menu(kCopies), 2).y + float(step);
        Frame(at);
    }
    ASSERT_EQ(GImGui->HoveredId, history);
    Click(at);
    EXPECT_EQ(Menus(), 0);
    EXPECT_TRUE(app.historyWindow.open);
    EXPECT_EQ(app.historyWindow.selection, (HistorySection { kReportSet, 101, Subject(0, 0) }));
    ASSERT_EQ(app.historyWindow.copies.size(), 2u);
    EXPECT_EQ(app.historyWindow.copies[0].text, "Two.");
}

}
