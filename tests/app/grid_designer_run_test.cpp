// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server, adds a grid
// to a layout in the layout editor of the real program, starts it from a ready-made grid,
// changes its cells and size, and saves the layout: the stand-in then holds the grid.

#include "slatewise_run.h"
#include "page/layout_entries.h"
#include "support/school_server.h"

using qm::test::Click;
using qm::test::CommandChannel;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::Picture;
using qm::test::Shot;
using qm::test::WaitFor;

namespace {

const char* kSignedInTitle = "Slatewise (release 0.1.0) - OAKFIELD - Logged in as oakfield";

class GridDesignerRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
    }

    std::unique_ptr<qm::test::SlatewiseRun> SignIn()
    {
        WriteSettings("theme=1\nanimations=false\nclick_sounds=false\n");
        return Start({ "--school", "oakfield", "--username", "oakfield" },
            { { "QM_PASSWORD", "Acorn-Admin-1" }, { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" },
            CommandChannel::On);
    }

    // The stand-in's "Primary report" layout as it holds it now.
    qm::json::Value PrimaryReport() const
    {
        const qm::json::Value tables = server.Tables();
        for (const qm::json::Value& record : tables.Get("profiles").items) {
            if (record.Get("id").Text() == "1")
                return record;
        }
        return {};
    }

    qm::test::SchoolServer server;
};

// Where the parts of the layout editor are on a 1280 x 900 main window.
constexpr int kGridButtonX = 359, kBarY = 798;  // the item bar's "Grid"
constexpr int kSaveX = 1044;
constexpr int kTemplatesX = 200, kTemplatesY = 490;
constexpr int kEnglishTemplateY = 63;           // the second template of the open list
constexpr int kRowsMinusX = 279, kCountsY = 554;
constexpr int kCellX = 161, kFirstCellY = 674;  // the first column's cells, 30 apart

// The grid item of a simple section list, by its kind letter; empty when there is none.
std::vector<std::string> GridFields(const std::string& sectionList)
{
    for (const std::string& item : qm::SplitFields(sectionList.substr(1), ':')) {
        std::vector<std::string> fields = qm::SplitFields(item, ',');
        if (!fields.empty() && fields[0] == "G")
            return fields;
    }
    return {};
}

std::string Decoded(const std::string& field)
{
    return qm::layout::Entry { true, { "", field } }.Text(1);
}

}

TEST_F(GridDesignerRun, AGridStartsFromATemplateIsChangedAndSaved)
{
    auto run = SignIn();
    Window window = x.WaitForWindow(kSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();

    // Admin > Layouts, the school's one layout chosen and opened in the editor.
    qm::test::ChooseAdminItem(*run, window, qm::test::AdminItem::Layouts);
    Click(*run, window, 78, 326);
    Click(*run, window, 268, 615);
    Shot(window, "grid-0-editor");

    // "Grid" adds a grid after the chosen section, with the default grid of 3 x 2.
    Click(*run, window, kGridButtonX, kBarY);
    Shot(window, "grid-1-added");

    // Over an empty grid a template goes in at once: "Effort & attainment - English".
    Click(*run, window, kTemplatesX, kTemplatesY);
    Shot(window, "grid-2-templates");
    Click(*run, window, kTemplatesX, kEnglishTemplateY);
    Shot(window, "grid-3-template");

    // A cell changed, then the rows lowered from 5 to 3 (the last two rows' texts go).
    Click(*run, window, kCellX, kFirstCellY + 30);
    Key(*run, "ctrl+a");
    qm::test::Type(*run, "Reading aloud");
    Click(*run, window, kRowsMinusX, kCountsY);
    Click(*run, window, kRowsMinusX, kCountsY);
    Shot(window, "grid-4-changed");

    // Another template over a grid with text asks first; Escape keeps the grid.
    Click(*run, window, kTemplatesX, kTemplatesY);
    Click(*run, window, kTemplatesX, kEnglishTemplateY);
    Shot(window, "grid-5-question");
    Key(*run, "Escape");

    // Saved: the stand-in's layout holds the grid, with the English template's look and the
    // changed cells at 3 columns and 3 rows.
    Click(*run, window, kSaveX, kBarY);
    ASSERT_TRUE(WaitFor([&] { return !GridFields(PrimaryReport().Get("sectionlist").Text()).empty(); }))
        << qm::json::Value::Dump(PrimaryReport()) << run->StandardError();
    const std::vector<std::string> grid = GridFields(PrimaryReport().Get("sectionlist").Text());
    ASSERT_GE(grid.size(), 5u);
    EXPECT_EQ(grid[1], "0");
    EXPECT_EQ(grid[3], "400");
    EXPECT_EQ(Decoded(grid[4]).substr(0, 6), "3,3,3,");
    const std::string egsp = "Excellent/=Good/Satisfactory/Poor";
    const std::string nat = "Working above national expectations/=Working at national expectations/"
                            "Working towards national expectations/Working below national expectations";
    EXPECT_EQ(Decoded(grid[2]), "#300#\t#500#Effort\tAttainment\r\nReading aloud\t" + egsp + "\t" + nat
            + "\r\nWriting\t" + egsp + "\t" + nat);
    // The layouts read again, the editor closes and the class, opened again, prints the grid.
    EXPECT_EQ(WaitForStatus(*run, "Layout "), "Layout \"Primary report\" saved.");
    HoldForFrames(*run);
    Shot(window, "grid-6-saved");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
