// run-under: with-keyring
// The "History on this computer" window in headless frames of the UI library, over real
// sealed history files of a signed-in teacher: the tree of report sets, pupils and sections,
// the copies of the chosen section, Restore, Copy the text, Delete these copies, the two
// settings and deleting all of it; and the folder walk beneath it, which never reaches outside
// the history folder (links planted in it, names that climb out).

#include "app/app.h"
#include "app/section_fixture.h"
#include "app/test_host.h"
#include "platform/folders.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace qm;
using history::Copy;

namespace {

constexpr std::int32_t kOpenSet = 12;  // the open class's report set
constexpr std::int32_t kPastSet = 9;   // an earlier one
constexpr std::int32_t kAnna = 101;    // pupil 0 of the test class (she)
constexpr std::int32_t kBobby = 102;   // pupil 1
constexpr std::int32_t kEnglish = 10;  // section 0 of the class's layout
constexpr std::int32_t kMaths = 11;    // section 1

Copy CopyOf(std::int64_t time, std::string text, std::int32_t state = 1)
{
    Copy copy;
    copy.time = time;
    copy.text = std::move(text);
    copy.state = state;
    return copy;
}

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HistoryWindow : public test::SignedInTest {
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        platform::ForgetSealingKeys();
        app.openClass.reportSetId = kOpenSet;
        app.credentials.schoolCode = "oakfield";
        app.credentials.userName = "jsmith";
        app.credentials.password = "Marigold-7";
        app.signedInToSchool = true;
        app.settings.history_copies = 20;
        app.settingsPath = home.Root() / "settings.ini";
        app.currentPupil = 0;
        app.currentSection = 0;

        // The school's tables as the window names things from them.
        legacy::Student anna;
        anna.id = kAnna;
        anna.forename = "Anna";
        anna.surname = "Smith";
        legacy::Student bobby;
        bobby.id = kBobby;
        bobby.forename = "Bob";
        bobby.knownAs = "Bobby";
        bobby.surname = "Smithers";
        app.schoolRecord.students = { anna, bobby };
        legacy::Report summer;
        summer.id = kOpenSet;
        summer.name = "Summer 2027";
        legacy::Report autumn;
        autumn.id = kPastSet;
        autumn.name = "Autumn 2026";
        app.schoolRecord.reports = { summer, autumn };
        app.schoolRecord.subjects = { { kEnglish, "English", "", "" }, { kMaths, "Maths", "", "" } };
    }
    void TearDown() override { platform::ForgetSealingKeys(); }

    void Write(std::int32_t reportSet, std::int32_t pupilId, std::int32_t subject, const std::vector<Copy>& copies)
    {
        ASSERT_TRUE(platform::WriteProtectedFile(app.HistoryPath(reportSet, pupilId, subject), app.OfflineEntropy(),
            history::WriteCopy(copies)));
    }

    // One frame of the window alone, the mouse at `mouse`.
    void Frame(ImVec2 mouse, bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        app.DrawHistoryWindow();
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
    void RunPostedWork()
    {
        std::vector<std::function<void()>> work = std::move(app.posted);
        app.posted.clear();
        for (auto& item : work)
            item();
    }

    // The window, or one of its panes ("##histtree", "##histcopies", "##histlist").
    static ImGuiWindow* Window(const char* pane = nullptr)
    {
        for (ImGuiWindow* window : GImGui->Windows) {
            const std::string name = window->Name;
            if (!pane && name == "History on this computer###history")
                return window;
            // A pane's name is its parent's, "/", its own and "_" with a number.
            const size_t last = name.rfind('/');
            if (pane && last != std::string::npos && name.compare(last + 1, std::strlen(pane) + 1, std::string(pane) + "_") == 0
                && window->Active)
                return window;
        }
        return nullptr;
    }
    static ImGuiID IdIn(ImGuiID seed, const char* label) { return ImHashStr(label, 0, seed); }

    // Finds the item `id` on the row through `y` by moving the mouse along it; its centre then.
    ImVec2 Locate(const ImGuiWindow* window, float y, ImGuiID id)
    {
        for (float dy : { 0.0f, -3.0f, 3.0f }) {
            for (float x = window->Pos.x + 2; x < window->Pos.x + window->Size.x; x += 6) {
                Frame(ImVec2(x, y + dy));
                if (GImGui->HoveredId == id)
                    return ImVec2(x, y + dy);
            }
        }
        ADD_FAILURE() << "no item " << id << " on the row at " << y;
        return ImVec2(-100, -100);
    }
    // A button of the row under the copies (Restore, Copy the text, Delete these copies).
    ImVec2 CopiesButton(const char* label)
    {
        ImGuiWindow* pane = Window("##histcopies");
        if (!pane) {
            ADD_FAILURE() << "no copies pane";
            return ImVec2(-100, -100);
        }
        return Locate(pane, pane->Pos.y + pane->Size.y - ImGui::GetFrameHeight() / 2 - 1, IdIn(pane->ID, label));
    }
    // The window's last row ("Delete all of it...") and the settings row above it.
    float LastRowY() const
    {
        const ImGuiWindow* window = Window();
        return window->DC.CursorMaxPos.y - ImGui::GetFrameHeight() / 2;
    }
    float SettingsRowY() const { return LastRowY() - ImGui::GetFrameHeightWithSpacing(); }

    // Rows of the tree: a node or a line a font size high, a spacing apart; `level` indents.
    static float Pitch() { return ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y; }
    static ImVec2 TreeRow(int row, int level)
    {
        const ImGuiWindow* tree = Window("##histtree");
        return ImVec2(tree->DC.CursorStartPos.x + level * ImGui::GetStyle().IndentSpacing + 4,
            tree->DC.CursorStartPos.y + row * Pitch() + ImGui::GetFontSize() / 2);
    }
    ImGuiID HoveredAt(ImVec2 at)
    {
        Frame(at);
        return GImGui->HoveredId;
    }
    static bool TooltipShown()
    {
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        return tooltip && tooltip->Active;
    }

    test::TempHome home;
    test::ImGuiContextScope context;
    const ImVec2 away { 5, 795 };
};

// [SECTION] Names

TEST_F(HistoryWindow, PupilsAreNamedFromTheSchoolsTableOrByTheirId)
{
    legacy::Student second;
    second.id = kAnna;
    second.forename = "Another";
    second.surname = "Record";
    app.schoolRecord.students.push_back(second);
    struct Case {
        std::int32_t id;
        const char* name;
    };
    const Case cases[] = {
        { kAnna, "Anna Smith" },       // the first record with the id counts
        { kBobby, "Bobby Smithers" },  // the name the pupil is known by
        { 999, "Pupil 999" },          // deleted from the school
        { -3, "Pupil -3" },
        { 0, "Pupil 0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(app.HistoryPupilName(c.id), c.name) << c.id;
}

// [SECTION] The folder walk

TEST_F(HistoryWindow, NamesReadAsNumbers)
{
    struct Case {
        const char* name;
        std::int32_t number;
    };
    const Case cases[] = {
        { "12", 12 }, { " 12", 12 }, { "+12", 12 }, { "-12", -12 }, { "12abc", 12 }, { "abc", 0 }, { "", 0 },
        { "-", 0 }, { "007", 7 }, { "99999999999", INT_MAX }, { "-99999999999", INT_MIN }, { "1 2", 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(history::NameNumber(c.name), c.number) << '"' << c.name << '"';
}

TEST_F(HistoryWindow, TheScanFindsTheFilesTwoFoldersDownAndFollowsNoLink)
{
    const std::filesystem::path folder = app.HistoryFolder();
    WriteFile(folder / "12" / "101" / "10.dat", "x");
    WriteFile(folder / "12" / "101" / "11.DAT", "x");       // the extension's case counts
    WriteFile(folder / "12" / "101" / "notes.txt", "x");
    WriteFile(folder / "12" / "a.dat", "x");                // one level too high
    WriteFile(folder / "12" / "101" / "13.dat" / "x", "x"); // a folder, not a file
    WriteFile(folder / "names" / "x" / "y.dat", "x");       // names without digits read as 0
    WriteFile(folder / " +7" / "-3" / "5abc.dat", "x");
    // Links are passed over at every level, wherever they point.
    const test::TempDir outside;
    WriteFile(outside / "101" / "10.dat", "x");
    WriteFile(outside / "loose.dat", "x");
    std::filesystem::create_directory_symlink(outside.Path(), folder / "44");
    std::filesystem::create_directory_symlink(outside / "101", folder / "12" / "105");
    std::filesystem::create_symlink(outside / "loose.dat", folder / "12" / "101" / "12.dat");

    std::vector<HistorySection> found = history::ScanFolder(folder);
    std::set<std::tuple<int, int, int>> sections;
    for (const HistorySection& s : found)
        sections.insert({ s.reportSet, s.pupilId, s.subject });
    EXPECT_EQ(found.size(), sections.size());
    EXPECT_EQ(sections, (std::set<std::tuple<int, int, int>> { { 12, 101, 10 }, { 0, 0, 0 }, { 7, -3, 5 } }));

    EXPECT_TRUE(history::ScanFolder(folder / "missing").empty());
    // A history folder that is itself a link gives nothing either.
    const test::TempDir elsewhere;
    WriteFile(elsewhere / "12" / "101" / "10.dat", "x");
    std::filesystem::create_directories(home.Root() / "linked");
    std::filesystem::create_directory_symlink(elsewhere.Path(), home.Root() / "linked" / "history");
    EXPECT_TRUE(history::ScanFolder(home.Root() / "linked" / "history").empty());
}

TEST_F(HistoryWindow, ADeleteNeverReachesThroughALinkOrOutOfTheFolder)
{
    const std::filesystem::path folder = app.HistoryFolder();
    const test::TempDir outside;
    WriteFile(outside / "101" / "10.dat", "theirs");
    WriteFile(outside / "10.dat", "theirs too");
    WriteFile(folder / "12" / "101" / "10.dat", "mine");
    WriteFile(app.SchoolFolder() / "undo.dat", "kept");
    // A report set folder and a pupil folder that are links to somewhere else.
    std::filesystem::create_directory_symlink(outside.Path(), folder / "13");
    std::filesystem::create_directory_symlink(outside.Path(), folder / "12" / "102");

    struct Case {
        const char* what;
        std::filesystem::path path;
        bool removed;
    };
    const Case cases[] = {
        { "through a report set link", folder / "13" / "101" / "10.dat", false },
        { "through a pupil link", folder / "12" / "102" / "10.dat", false },
        { "climbing out by name", folder / "12" / ".." / ".." / "undo.dat", false },
        { "the folder itself", folder, false },
        { "outside altogether", outside / "10.dat", false },
        { "a file of its own", folder / "12" / "101" / "10.dat", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(history::InsideFolder(folder, c.path), c.removed);
        EXPECT_EQ(history::RemoveInside(folder, c.path), c.removed);
    }
    EXPECT_EQ(ReadFile(outside / "101" / "10.dat"), "theirs");
    EXPECT_EQ(ReadFile(outside / "10.dat"), "theirs too");
    EXPECT_EQ(ReadFile(app.SchoolFolder() / "undo.dat"), "kept");
    EXPECT_FALSE(std::filesystem::exists(folder / "12" / "101" / "10.dat"));

    // Removing the whole folder removes the links themselves, never what they point to.
    std::filesystem::create_symlink(outside / "10.dat", folder / "12" / "101" / "11.dat");
    history::RemoveFolderTree(folder);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder)));
    EXPECT_EQ(ReadFile(outside / "101" / "10.dat"), "theirs");
    EXPECT_EQ(ReadFile(outside / "10.dat"), "theirs too");
    EXPECT_EQ(ReadFile(app.SchoolFolder() / "undo.dat"), "kept");

    // A history folder that is a link goes as a link.
    std::filesystem::create_directory_symlink(outside.Path(), folder);
    history::RemoveFolderTree(folder);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder)));
    EXPECT_EQ(ReadFile(outside / "101" / "10.dat"), "theirs");
}

// [SECTION] The window

TEST_F(HistoryWindow, OpensOnTheSectionWithItsReportSetAndPupilOpenInTheTree)
{
    const std::int64_t now = WallSeconds();
    Write(kOpenSet, kAnna, kEnglish, { CopyOf(now - 20, "[He/She] reads well.", 2), CopyOf(now - 630, "First draft.") });
    Write(kOpenSet, kBobby, kEnglish, { CopyOf(now - 60, "Bobby's.") });
    Write(kPastSet, kAnna, kEnglish, { CopyOf(now - 86400 * 200, "Last year.") });
    app.OpenHistoryWindow(kOpenSet, kAnna, kEnglish);
    EXPECT_TRUE(app.historyWindow.open);
    EXPECT_EQ(app.historyWindow.copies.size(), 2u);
    Frames(away, 3);
    ImGuiWindow* window = Window();
    ASSERT_TRUE(window);
    // The size of a large work area: 1100 by 680 units, centred.
    EXPECT_EQ(window->Size.x, 1100.0f);
    EXPECT_EQ(window->Size.y, 680.0f);
    EXPECT_EQ(window->Pos.x, (1280 - 1100) / 2.0f);
    EXPECT_EQ(app.historyWindow.sections.size(), 3u);

    // Report sets in ascending order of id; the selection's set and pupil start open, and
    // pupils are sorted by name.
    ImGuiWindow* tree = Window("##histtree");
    ASSERT_TRUE(tree);
    const ImGuiID autumn = IdIn(tree->ID, "Autumn 2026##r9");
    const ImGuiID summer = IdIn(tree->ID, "Summer 2027##r12");
    const ImGuiID anna = IdIn(summer, "Anna Smith##p12_101");
    const ImGuiID english = IdIn(anna, "English##s10");
    const ImGuiID bobby = IdIn(summer, "Bobby Smithers##p12_102");
    EXPECT_EQ(HoveredAt(TreeRow(0, 0)), autumn);
    EXPECT_EQ(HoveredAt(TreeRow(1, 0)), summer);
    EXPECT_EQ(HoveredAt(TreeRow(2, 1)), anna);
    EXPECT_EQ(HoveredAt(TreeRow(3, 2)), english);
    EXPECT_EQ(HoveredAt(TreeRow(4, 1)), bobby);

    // Opening Bobby's node and choosing his section reads its copies.
    Click(TreeRow(4, 1));
    Frames(away, 2);
    EXPECT_EQ(HoveredAt(TreeRow(5, 2)), IdIn(bobby, "English##s10"));
    Click(TreeRow(5, 2));
    EXPECT_EQ(app.historyWindow.selection, (HistorySection { kOpenSet, kBobby, kEnglish }));
    ASSERT_EQ(app.historyWindow.copies.size(), 1u);
    EXPECT_EQ(app.historyWindow.copies[0].text, "Bobby's.");
    EXPECT_EQ(app.historyWindow.chosenCopy, 0);

    // Opening again starts afresh, with nothing chosen.
    app.OpenHistoryWindow(0, 0, 0);
    EXPECT_TRUE(app.historyWindow.copies.empty());
    EXPECT_TRUE(app.historyWindow.rescan);
    Frames(away, 2);
    EXPECT_EQ(app.historyWindow.sections.size(), 3u);
}

TEST_F(HistoryWindow, ASectionOfTheOpenClassIsRestoredAndCopiedAsItReads)
{
    const std::int64_t now = WallSeconds();
    Write(kOpenSet, kAnna, kEnglish, { CopyOf(now - 20, "[He/She] reads well."), CopyOf(now - 630, "[He/She] tries hard.") });
    app.currentPupil = 2;
    app.OpenHistoryWindow(kOpenSet, kAnna, kEnglish);
    Frames(away, 3);

    // The older copy, chosen in the list.
    ImGuiWindow* list = Window("##histlist");
    ASSERT_TRUE(list);
    const ImVec2 second(list->DC.CursorStartPos.x + 20, list->DC.CursorStartPos.y + Pitch() + ImGui::GetFontSize() / 2);
    EXPECT_EQ(HoveredAt(second), IdIn(list->ID, "10 minutes ago##1"));
    Click(second);
    EXPECT_EQ(app.historyWindow.chosenCopy, 1);

    // Copied with the pupil's name and pronouns filled in.
    Click(CopiesButton("Copy the text"));
    EXPECT_STREQ(ImGui::GetClipboardText(), "Anna tries hard.") << "the name at the first mention";
    EXPECT_EQ(app.historyWindow.message, "Copied.");

    // Restored into the section, the pupil made current, as one undo step.
    const ImVec2 restore = CopiesButton("Restore");
    EXPECT_FALSE(GImGui->HoveredIdDisabled);
    Click(restore);
    ASSERT_EQ(app.posted.size(), 1u);
    RunPostedWork();
    EXPECT_EQ(app.currentPupil, 0);
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] tries hard.");
    ASSERT_FALSE(app.undo.done.empty());
    EXPECT_EQ(app.undo.done.back().name, "Restored a local copy");
}

TEST_F(HistoryWindow, ACopyOfAnotherReportSetOrPupilShowsItsStoredTextAndCantBeRestored)
{
    const std::int64_t now = WallSeconds();
    Write(kPastSet, kAnna, kEnglish, { CopyOf(now - 90, "[He/She] read well last year.") });
    Write(kOpenSet, 999, kEnglish, { CopyOf(now - 90, "[Forename] left.") });
    struct Case {
        const char* what;
        HistorySection section;
        const char* stored;
    };
    const Case cases[] = {
        { "a past report set", { kPastSet, kAnna, kEnglish }, "[He/She] read well last year." },
        { "a pupil not in the class", { kOpenSet, 999, kEnglish }, "[Forename] left." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.OpenHistoryWindow(c.section.reportSet, c.section.pupilId, c.section.subject);
        Frames(away, 3);
        Click(CopiesButton("Copy the text"));
        EXPECT_STREQ(ImGui::GetClipboardText(), c.stored);

        // Restore is greyed, and says why when hovered.
        const ImVec2 restore = CopiesButton("Restore");
        EXPECT_TRUE(GImGui->HoveredIdDisabled);
        Frames(restore, 40);
        EXPECT_TRUE(TooltipShown());
        Click(restore);
        EXPECT_TRUE(app.posted.empty());
        EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.");
        Frames(away, 2);
    }
}

TEST_F(HistoryWindow, DeletingTheCopiesRemovesOnlyThatSectionsFile)
{
    const std::int64_t now = WallSeconds();
    Write(kOpenSet, kAnna, kEnglish, { CopyOf(now - 20, "A.") });
    Write(kOpenSet, kAnna, kMaths, { CopyOf(now - 20, "B.") });
    Write(kOpenSet, kBobby, kEnglish, { CopyOf(now - 20, "C.") });
    app.OpenHistoryWindow(kOpenSet, kBobby, kEnglish);
    Frames(away, 3);
    ASSERT_EQ(app.historyWindow.sections.size(), 3u);

    Click(CopiesButton("Delete these copies"));
    Frames(away, 2);
    EXPECT_FALSE(std::filesystem::exists(app.HistoryPath(kOpenSet, kBobby, kEnglish)));
    EXPECT_TRUE(std::filesystem::exists(app.HistoryPath(kOpenSet, kAnna, kEnglish)));
    EXPECT_TRUE(std::filesystem::exists(app.HistoryPath(kOpenSet, kAnna, kMaths)));
    EXPECT_TRUE(app.historyWindow.copies.empty());
    // Bobby's node is gone with his last section: the tree ends with Anna's.
    ASSERT_EQ(app.historyWindow.sections.size(), 2u);
    for (const HistorySection& section : app.historyWindow.sections)
        EXPECT_EQ(section.pupilId, kAnna);
    ImGuiWindow* tree = Window("##histtree");
    const ImGuiID summer = IdIn(tree->ID, "Summer 2027##r12");
    EXPECT_EQ(HoveredAt(TreeRow(1, 1)), IdIn(summer, "Anna Smith##p12_101"));
    EXPECT_EQ(HoveredAt(TreeRow(2, 1)), 0u);
}

TEST_F(HistoryWindow, TheTwoSettingsAreClampedAndSaved)
{
    app.OpenHistoryWindow(0, 0, 0);
    Frames(away, 3);
    ImGuiWindow* window = Window();
    ASSERT_TRUE(window);

    // "+" on a field at the top of its range keeps it there, and saves.
    app.settings.history_copies = 999;
    const ImGuiID copies = IdIn(window->ID, "##copies");
    Click(Locate(window, SettingsRowY(), IdIn(copies, "+")));
    EXPECT_EQ(app.settings.history_copies, 999);
    EXPECT_NE(ReadFile(app.settingsPath).find("history_copies=999"), std::string::npos);

    // "-" on the undo field goes down by ten, to no less than 0, and the next undo save
    // deletes undo.dat.
    app.settings.undo_kept = 5;
    app.keptUndo.push_back(history::UndoStep {});
    WriteFile(app.SchoolFolder() / "undo.dat", "old");
    const ImGuiID undo = IdIn(window->ID, "##undo");
    Click(Locate(window, SettingsRowY(), IdIn(undo, "-")));
    EXPECT_EQ(app.settings.undo_kept, 0);
    EXPECT_TRUE(app.keptUndoChanged);
    EXPECT_NE(ReadFile(app.settingsPath).find("undo_kept=0"), std::string::npos);
    app.SaveUndoFile();
    EXPECT_FALSE(std::filesystem::exists(app.SchoolFolder() / "undo.dat"));

    // No copies kept: the files there stay as they are, and no new copy is kept.
    app.settings.history_copies = 1;
    Write(kOpenSet, kAnna, kEnglish, { CopyOf(WallSeconds() - 60, "Kept before.") });
    Click(Locate(window, SettingsRowY(), IdIn(copies, "-")));
    EXPECT_EQ(app.settings.history_copies, 0);
    SectionOf(0, 0).text = "Changed since.";
    app.KeepSectionCopy(0, 0);
    const std::vector<Copy> kept = app.ReadHistoryFile(kOpenSet, kAnna, kEnglish);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].text, "Kept before.");

    // In the tutorial window nothing is saved.
    app.settings.history_copies = 999;
    std::filesystem::remove(app.settingsPath);
    app.startOptions.guest = true;
    Click(Locate(window, SettingsRowY(), IdIn(copies, "-")));
    EXPECT_EQ(app.settings.history_copies, 998);
    EXPECT_FALSE(std::filesystem::exists(app.settingsPath));
}

TEST_F(HistoryWindow, DeletingAllOfItTakesTheHistoryAndTheKeptUndoAndNothingElse)
{
    const std::int64_t now = WallSeconds();
    Write(kOpenSet, kAnna, kEnglish, { CopyOf(now - 20, "A.") });
    Write(kPastSet, kBobby, kMaths, { CopyOf(now - 20, "B.") });
    WriteFile(app.SchoolFolder() / "undo.dat", "kept");
    WriteFile(app.SchoolFolder() / "copy.dat", "the offline copy");
    app.keptUndo.push_back(history::UndoStep {});
    app.keptUndoChanged = true;
    // A link inside the history folder to the teacher's other files.
    const test::TempDir outside;
    WriteFile(outside / "precious.dat", "keep me");
    std::filesystem::create_directory_symlink(outside.Path(), app.HistoryFolder() / "12" / "103");

    app.OpenHistoryWindow(kOpenSet, kAnna, kEnglish);
    Frames(away, 3);
    ImGuiWindow* window = Window();
    ASSERT_TRUE(window);
    Click(Locate(window, LastRowY(), IdIn(window->ID, "Delete all of it...")));
    Frames(away, 2);
    ImGuiWindow* popup = ImGui::FindWindowByName("Delete the history?");
    ASSERT_TRUE(popup && popup->Active);

    // Cancel (or Escape) leaves everything.
    const float buttons = popup->DC.CursorMaxPos.y - ImGui::GetFrameHeight() / 2;
    Click(Locate(popup, buttons, IdIn(popup->ID, "Cancel")));
    Frames(away, 2);
    EXPECT_FALSE(popup->Active);
    EXPECT_TRUE(std::filesystem::exists(app.HistoryPath(kOpenSet, kAnna, kEnglish)));

    Click(Locate(window, LastRowY(), IdIn(window->ID, "Delete all of it...")));
    Frames(away, 2);
    Click(Locate(popup, buttons, IdIn(popup->ID, "Delete")));
    Frames(away, 2);
    EXPECT_FALSE(popup->Active);
    EXPECT_FALSE(std::filesystem::exists(app.HistoryFolder()));
    EXPECT_FALSE(std::filesystem::exists(app.SchoolFolder() / "undo.dat"));
    EXPECT_TRUE(app.keptUndo.empty());
    EXPECT_FALSE(app.keptUndoChanged);
    EXPECT_TRUE(app.historyWindow.copies.empty());
    EXPECT_TRUE(app.historyWindow.sections.empty());
    EXPECT_EQ(app.historyWindow.message, "Deleted.");
    // What isn't the history stays, the link's target too.
    EXPECT_EQ(ReadFile(app.SchoolFolder() / "copy.dat"), "the offline copy");
    EXPECT_EQ(ReadFile(outside / "precious.dat"), "keep me");
}

TEST_F(HistoryWindow, ASchoolCodeAndUserNameThatClimbOutStayInsideTheSchoolsFolder)
{
    // Names typed at sign-in that would climb out of the folders were they used as they are.
    app.credentials.schoolCode = "../..";
    app.credentials.userName = "../../..";
    const std::filesystem::path schools = platform::LocalFolder() / "schools";
    const std::filesystem::path folder = app.HistoryFolder();
    const std::filesystem::path relative = folder.lexically_normal().lexically_relative(schools.lexically_normal());
    ASSERT_FALSE(relative.empty());
    EXPECT_NE(*relative.begin(), "..");
    Write(kOpenSet, kAnna, kEnglish, { CopyOf(WallSeconds(), "A.") });
    WriteFile(platform::LocalFolder() / "neighbour.txt", "stays");
    WriteFile(schools / "oakfield" / "jsmith" / "history" / "12" / "101" / "10.dat", "another sign-in's");

    app.OpenHistoryWindow(kOpenSet, kAnna, kEnglish);
    Frames(away, 3);
    ImGuiWindow* window = Window();
    ASSERT_TRUE(window);
    Click(Locate(window, LastRowY(), IdIn(window->ID, "Delete all of it...")));
    Frames(away, 2);
    ImGuiWindow* popup = ImGui::FindWindowByName("Delete the history?");
    ASSERT_TRUE(popup);
    Click(Locate(popup, popup->DC.CursorMaxPos.y - ImGui::GetFrameHeight() / 2, IdIn(popup->ID, "Delete")));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(ReadFile(platform::LocalFolder() / "neighbour.txt"), "stays");
    EXPECT_EQ(ReadFile(schools / "oakfield" / "jsmith" / "history" / "12" / "101" / "10.dat"), "another sign-in's");
}

TEST_F(HistoryWindow, TheCommandOpensItOnTheSectionInFront)
{
    const std::int64_t now = WallSeconds();
    Write(kOpenSet, kAnna, kMaths, { CopyOf(now - 20, "Maths.") });
    app.currentSection = 1;
    EXPECT_TRUE(Run("window.history").ok);
    EXPECT_TRUE(app.historyWindow.open);
    EXPECT_EQ(app.historyWindow.selection, (HistorySection { kOpenSet, kAnna, kMaths }));
    ASSERT_EQ(app.historyWindow.copies.size(), 1u);

    // A pupil without that section: only the report set.
    app.historyWindow.open = false;
    app.currentPupil = 3; // his own layout has two sections
    app.currentSection = 3;
    EXPECT_TRUE(Run("window.history").ok);
    EXPECT_EQ(app.historyWindow.selection, (HistorySection { kOpenSet, 0, 0 }));
    EXPECT_TRUE(app.historyWindow.copies.empty());
}

}
