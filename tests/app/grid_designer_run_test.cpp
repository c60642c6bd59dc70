// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server, adds a grid
// to a layout in the layout editor of the real program, starts it from a ready-made grid,
// changes its cells and size, and saves the layout: the stand-in then holds the grid.

#include "admin_run.h"

using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::Shot;
using qm::test::WaitFor;

namespace {

using GridDesignerRun = qm::test::AdminRunTest;

// Where the parts of the layout editor are on a 1280 x 900 main window.
constexpr int kGridButtonX = 359, kBarY = 798;  // the item bar's "Grid"
constexpr int kSaveX = 1044;
constexpr int kTemplatesX = 200, kTemplatesY = 490;
constexpr int kEnglishTemplateY = 63;           // the second template of the open list
constexpr int kRowsMinusX = 279, kCountsY = 554;
constexpr int kCellX = 161, kFirstCellY = 674;  // the first column's cells, 30 apart

}

TEST_F(GridDesignerRun, AGridStartsFromATemplateIsChangedAndSaved)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());

    // Admin > Layouts, the school's one layout chosen and opened in the editor.
    EditFirstLayout(*run, window);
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
    const auto grid = [&] {
        for (const qm::layout::Entry& entry : ServerLayoutItems("1"))
            if (entry.Kind() == qm::layout::kGridEntry)
                return entry;
        return qm::layout::Entry {};
    };
    ASSERT_TRUE(WaitFor([&] { return !grid().fields.empty(); }))
        << qm::json::Value::Dump(ServerLayout("1")) << run->StandardError();
    const qm::layout::Entry saved = grid();
    EXPECT_EQ(saved.Int(1), 0);
    EXPECT_EQ(saved.Int(3), 400);
    EXPECT_EQ(saved.Text(4).substr(0, 6), "3,3,3,");
    const std::string egsp = "Excellent/=Good/Satisfactory/Poor";
    const std::string nat = "Working above national expectations/=Working at national expectations/"
                            "Working towards national expectations/Working below national expectations";
    EXPECT_EQ(saved.Text(2), "#300#\t#500#Effort\tAttainment\r\nReading aloud\t" + egsp + "\t" + nat
            + "\r\nWriting\t" + egsp + "\t" + nat);
    // The layouts are read again and the editor closes.
    EXPECT_EQ(WaitForStatus(*run, "Layout "), "Layout \"Primary report\" saved.");
    HoldForFrames(*run);
    Shot(window, "grid-6-saved");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
