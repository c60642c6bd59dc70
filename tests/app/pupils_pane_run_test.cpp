// run-under: with-display
// End-to-end: the Pupils pane of the real program with real clicks and keys: the pupils sorted
// through the Sort button's menu (the setting kept in settings.ini at once), the list filtered
// by typing into its filter, rows clicked with and without Shift, and the current pupil read
// through the command channel after each step; a Shift range in a filtered list saved as PDF
// and the pupils in it read back with pdftotext; screenshots are kept for a person to look at.

#include "slatewise_run.h"
#include "support/run_tool.h"

#include <filesystem>
#include <string>
#include <vector>

using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::MoveTo;
using qm::test::RunTool;
using qm::test::Screenshot;
using qm::test::SlatewiseRun;

namespace {

using PupilsPaneRun = qm::test::SlatewiseProgramTest;

// Where the pane's controls are in the default arrangement of a 1280 by 900 window: the
// buttons' row, the filter, and the table's rows, 20 pixels apart under the header.
constexpr int kSortX = 179;
constexpr int kButtonsY = 113;
constexpr int kFilterY = 210;
constexpr int kNameX = 60;
int RowY(int row) { return 259 + 20 * row; }

int CurrentPupil(SlatewiseRun& run)
{
    return std::atoi(run.State().Get("pupil").Text().c_str());
}

// The current pupil's section texts.
std::vector<std::string> Texts(SlatewiseRun& run)
{
    std::vector<std::string> texts;
    const qm::json::Value state = run.State();
    for (const qm::json::Value& text : state.Get("texts").items)
        texts.push_back(text.Text());
    return texts;
}

// A setting's line in settings.ini, "" when it isn't there.
std::string SavedSetting(const std::filesystem::path& file, const std::string& key)
{
    const std::string text = qm::test::ReadText(file);
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + key.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
}

}

TEST_F(PupilsPaneRun, SortingFilteringAndChoosingPupils)
{
    WriteSettings("theme=1\nfit_width=false\nreport_zoom=1\nanimations=false\npupil_sort=1\nsurname_first=true\n");
    auto run = Start({ "-demo" }, {}, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    ASSERT_EQ(CurrentPupil(*run), 0); // Amara Adeyemi, first by surname
    const std::vector<std::string> before = Texts(*run);
    ASSERT_FALSE(before.empty());
    MoveTo(*run, window, kSortX, kButtonsY);
    Screenshot(window, "pupils-pane-start");

    // Sort, Year, Surname, Forename: the order 13, names surname first.
    Click(*run, window, kSortX, kButtonsY);
    Screenshot(window, "pupils-pane-sort-menu");
    // The menu opens under the pointer: its rows are 22 pixels apart, the submenus' to the right.
    const int menuX = kSortX + 60;
    MoveTo(*run, window, menuX, kButtonsY + 90); // Year
    MoveTo(*run, window, menuX + 200, kButtonsY + 90);
    Screenshot(window, "pupils-pane-sort-year");
    Click(*run, window, menuX + 200, kButtonsY + 112); // its Surname, Forename
    EXPECT_EQ(SavedSetting(SettingsFile(), "pupil_sort"), "13");
    EXPECT_EQ(SavedSetting(SettingsFile(), "surname_first"), "true");
    // All of one class and year: by surname, as before.
    Click(*run, window, kNameX, RowY(1));
    EXPECT_EQ(CurrentPupil(*run), 1); // Ben Ashworth
    MoveTo(*run, window, kSortX, kButtonsY);
    MoveTo(*run, window, kSortX + 1, kButtonsY);
    Screenshot(window, "pupils-pane-sort-tooltip");

    // Sort, Forename, Surname: the order 0, names forename first; Alex Kowalski comes first.
    Click(*run, window, kSortX, kButtonsY);
    Click(*run, window, menuX, kButtonsY + 18);
    EXPECT_EQ(SavedSetting(SettingsFile(), "pupil_sort"), "0");
    EXPECT_EQ(SavedSetting(SettingsFile(), "surname_first"), "false");
    Click(*run, window, kNameX, RowY(0));
    EXPECT_EQ(CurrentPupil(*run), 12);
    EXPECT_EQ(run->Send("pupil.next"), "ok Amara");
    EXPECT_EQ(run->Send("pupil.next"), "ok Ava");
    MoveTo(*run, window, 800, 660);
    Screenshot(window, "pupils-pane-forename-first");

    // Typing "SH" into the filter keeps Ben Ashworth, Niamh Nash, Sam Walsh and Thomas Shaw, in
    // that order.
    Click(*run, window, 150, kFilterY);
    Key(*run, "shift+s");
    Key(*run, "shift+h");
    Click(*run, window, kNameX, RowY(0));
    EXPECT_EQ(CurrentPupil(*run), 1);
    Click(*run, window, kNameX, RowY(3));
    EXPECT_EQ(CurrentPupil(*run), 20);
    // Rows below the four are empty: a click there chooses nobody else.
    Click(*run, window, kNameX, RowY(4));
    EXPECT_EQ(CurrentPupil(*run), 20);
    Screenshot(window, "pupils-pane-filtered");

    // With the filter emptied again, a click on Amara and a Shift+click on Ben choose the three
    // from Amara to Ben; the next pupil then steps through the three only.
    Click(*run, window, 150, kFilterY);
    Key(*run, "ctrl+a");
    Key(*run, "BackSpace");
    Click(*run, window, kNameX, RowY(1));
    EXPECT_EQ(CurrentPupil(*run), 0);
    RunTool({ "xdotool", "keydown", "shift" });
    HoldForFrames(*run);
    Click(*run, window, kNameX, RowY(3));
    RunTool({ "xdotool", "keyup", "shift" });
    HoldForFrames(*run);
    EXPECT_EQ(CurrentPupil(*run), 1);
    MoveTo(*run, window, 800, 660); // off the rows, so no row shows as hovered
    Screenshot(window, "pupils-pane-range");
    EXPECT_EQ(run->Send("pupil.next"), "ok Amara");
    EXPECT_EQ(run->Send("pupil.next"), "ok Ava");
    EXPECT_EQ(run->Send("pupil.next"), "ok Ben");
    EXPECT_EQ(run->Send("pupil.next"), "ok Amara");

    // The reports were only looked at: Amara's sections read as they did at the start.
    ASSERT_EQ(run->Send("pupil.select pupil=1"), "ok Amara");
    EXPECT_EQ(Texts(*run), before);

    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

// Typing "ll" keeps Daniel Bell, Ella Carter, Grace Ellis and Rob Gill, in that order; Finley
// Dawson and Harry Fletcher stand between them in the whole list. A click on the first and a
// Shift+click on the fourth choose the four shown, and the PDF of the chosen pupils holds
// their reports and nobody else's.
TEST_F(PupilsPaneRun, AShiftRangeInAFilteredListSavesOnlyTheRowsShown)
{
    namespace fs = std::filesystem;
    WriteSettings("theme=1\nfit_width=false\nreport_zoom=1\nanimations=false\npupil_sort=1\nsurname_first=true\n"
                  "pdf_open=false\npdf_per_pupil=false\npdf_dpi=127\n");
    const fs::path folder = home.Root() / "pdfs";
    fs::create_directories(folder);
    Answer({ (folder / "chosen").string() });
    auto run = Start({ "-demo" }, {}, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });

    Click(*run, window, 150, kFilterY);
    Key(*run, "l");
    Key(*run, "l");
    Click(*run, window, kNameX, RowY(0));
    EXPECT_EQ(CurrentPupil(*run), 3); // Daniel Bell
    RunTool({ "xdotool", "keydown", "shift" });
    HoldForFrames(*run);
    Click(*run, window, kNameX, RowY(3));
    RunTool({ "xdotool", "keyup", "shift" });
    HoldForFrames(*run);
    EXPECT_EQ(CurrentPupil(*run), 8); // Rob Gill
    MoveTo(*run, window, 800, 660);
    Screenshot(window, "pupils-pane-filtered-range");

    // The next pupil steps through the four chosen only.
    EXPECT_EQ(run->Send("pupil.next"), "ok Daniel");
    EXPECT_EQ(run->Send("pupil.next"), "ok Ella");
    EXPECT_EQ(run->Send("pupil.next"), "ok Grace");
    EXPECT_EQ(run->Send("pupil.next"), "ok Rob");

    EXPECT_EQ(run->Send("pdf.pupil"), "ok");
    const std::string saved = WaitForStatus(*run, "Saved ");
    const fs::path file = folder / "chosen.pdf";
    ASSERT_TRUE(fs::exists(file)) << saved << run->StandardError();
    // The pages are pictures: the pupils in the file are its bookmarks, one a pupil, as qpdf
    // reads them.
    const qm::test::ToolResult outlines = RunTool({ "qpdf", "--json", "--json-key=outlines", file.string() });
    qm::json::Value root;
    ASSERT_TRUE(qm::json::Parse(outlines.output, root)) << outlines.output;
    std::vector<std::string> titles;
    for (const qm::json::Value& outline : root.Get("outlines").items)
        titles.push_back(outline.Get("title").Text());
    EXPECT_EQ(titles, (std::vector<std::string> { "Bell, Daniel", "Carter, Ella", "Ellis, Grace", "Gill, Robin" })) << saved;
    EXPECT_EQ(saved, "Saved 8 pages as PDF to " + file.string() + ".");

    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
