// run-under: with-display
// End-to-end: the report toolbar of the real program, clicked with the real mouse. Larger text
// in a section changes the page, the toolbar's undo puts it back exactly as it was and redo
// does it again; adding to favourites keeps the section's text in the favourites file; fit
// width makes the page fill the panel and is kept in the settings. The program's state is read
// through the command channel after each step, and screenshots are kept for a person to look
// at.

#include "slatewise_run.h"
#include "support/run_tool.h"

#include <stb_image.h>

#include <array>

using qm::test::Click;
using qm::test::MoveTo;
using qm::test::Screenshot;
using qm::test::SlatewiseRun;

using qm::test::Picture;
using qm::test::Shot;
using qm::test::TextOf;

namespace {

using ReportToolbarRun = qm::test::SlatewiseProgramTest;

// Where the mouse rests while the window is looked at: on the pupils pane, away from the
// report window and its tooltips.
constexpr int kRestX = 100;
constexpr int kRestY = 700;

// The report window found on a picture of the top of the report: the pages' area (its
// background round the white sheet) and, just above it, the toolbar's row of 24-pixel buttons
// whose first one starts at the area's left edge.
struct ReportPlace {
    int areaLeft = -1;
    int areaTop = -1;
    int areaRight = -1;
    int areaBottom = -1;
    int buttonsMiddle = -1; // the toolbar's middle, from the fit-width icon's top and bottom
};

ReportPlace FindReport(const Picture& picture)
{
    ReportPlace place;
    const int y = picture.height / 3;
    const std::array<unsigned char, 3> white { 255, 255, 255 };
    // The sheet: the first white run of the row right of the pupils pane (its margin, inside
    // which the report's frame may stand).
    int sheet = -1;
    for (int x = picture.width / 4; x + 40 < picture.width && sheet < 0; ++x) {
        bool run = true;
        for (int i = 0; i < 40 && run; ++i)
            run = picture.At(x + i, y) == white;
        if (run)
            sheet = x;
    }
    if (sheet < 40)
        return place;
    // The area's background, beside the sheet, as far as it goes left, up, right and down.
    const int besideX = sheet - 30;
    const std::array<unsigned char, 3> background = picture.At(besideX, y);
    int left = besideX;
    while (left > 0 && picture.At(left - 1, y) == background)
        --left;
    int top = y;
    while (top > 0 && picture.At(besideX, top - 1) == background)
        --top;
    int bottom = y;
    while (bottom + 1 < picture.height && picture.At(besideX, bottom + 1) == background)
        ++bottom;
    int right = sheet;
    while (right + 1 < picture.width && picture.At(right + 1, top + 2) != background)
        ++right;
    while (right + 1 < picture.width && picture.At(right + 1, top + 2) == background)
        ++right;
    // The fit-width icon: the rows above the area with something drawn over the first button.
    const std::array<unsigned char, 3> windowBackground = picture.At(left, top - 1);
    auto drawnOn = [&](int row) {
        for (int x = left + 2; x < left + 22; ++x) {
            if (picture.At(x, row) != windowBackground)
                return true;
        }
        return false;
    };
    int iconBottom = top - 1;
    while (iconBottom > top - 20 && !drawnOn(iconBottom))
        --iconBottom;
    int iconTop = iconBottom;
    while (iconTop > top - 40 && drawnOn(iconTop - 1))
        --iconTop;
    if (!drawnOn(iconBottom) || iconBottom - iconTop < 8 || iconBottom - iconTop > 22)
        return place;
    place.areaLeft = left;
    place.areaTop = top;
    place.areaRight = right;
    place.areaBottom = bottom;
    place.buttonsMiddle = (iconTop + iconBottom) / 2;
    return place;
}

// The middle of a toolbar button's square, in window pixels: buttons 24 wide with 2 between
// them, and a 6-pixel gap where a separator stands.
int ButtonMiddle(const ReportPlace& place, const std::string& id)
{
    const char* row[] = { "full", "|", "cut", "copy", "pasteai", "paste", "|", "b", "i", "u", "s", "col", "smaller",
        "larger", "|", "undo", "redo", "|", "ai", "fav" };
    int x = place.areaLeft;
    bool afterSeparator = true;
    for (const char* entry : row) {
        const bool separator = std::string(entry) == "|";
        if (!afterSeparator && !separator)
            x += 2;
        afterSeparator = separator;
        if (separator) {
            x += 6;
            continue;
        }
        if (id == entry)
            return x + 12;
        x += 24;
    }
    return -1;
}

// A click on a toolbar button, with a key held when `held` is given ("shift").
void ClickButton(SlatewiseRun& run, Window window, const ReportPlace& place, const std::string& id,
    const std::string& held = {})
{
    if (!held.empty()) {
        qm::test::RunTool({ "xdotool", "keydown", held });
        qm::test::HoldForFrames(run);
    }
    Click(run, window, ButtonMiddle(place, id), place.buttonsMiddle);
    if (!held.empty()) {
        qm::test::RunTool({ "xdotool", "keyup", held });
        qm::test::HoldForFrames(run);
    }
    MoveTo(run, window, kRestX, kRestY);
}

}

TEST_F(ReportToolbarRun, ButtonsClickedChangeThePage)
{
    WriteSettings("theme=1\nfit_width=false\nreport_zoom=0.75\nruler_h=false\nruler_v=false\nanimations=false\n");
    auto run = Start({ "-demo" }, {}, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    MoveTo(*run, window, kRestX, kRestY);

    const Picture start = Shot(window, "report-toolbar-start");
    const ReportPlace place = FindReport(start);
    ASSERT_GE(place.areaLeft, 0) << "the report window's pages and toolbar weren't found ";
    const int left = place.areaLeft;
    const int top = place.areaTop;
    const int right = place.areaRight;
    const int bottom = place.areaBottom;
    ASSERT_GT(right - left, 400);
    ASSERT_GT(bottom - top, 200);

    // The Mathematics section is made current, and the wheel brings it into view.
    int maths = -1;
    for (int section = 1; section <= 12 && maths < 0; ++section) {
        if (run->Send("section.select section=" + std::to_string(section)) == "ok Mathematics")
            maths = section - 1;
    }
    ASSERT_GE(maths, 0) << "the demonstration pupil's report has no Mathematics section";
    const std::string mathsText = TextOf(*run, maths);
    ASSERT_FALSE(mathsText.empty());
    MoveTo(*run, window, (left + right) / 2, (top + bottom) / 2);
    for (int step = 0; step < 10; ++step) {
        qm::test::RunTool({ "xdotool", "click", "5" });
        qm::test::HoldForFrames(*run);
    }
    MoveTo(*run, window, kRestX, kRestY);
    const Picture before = Shot(window, "report-toolbar-before");

    // Much larger text (Shift) in Mathematics changes the page and nothing of the texts.
    ClickButton(*run, window, place, "larger", "shift");
    const Picture larger = Shot(window, "report-toolbar-larger");
    EXPECT_GT(larger.Differences(before, left, top, right, bottom), 200);
    EXPECT_EQ(TextOf(*run, maths), mathsText);

    // Undo puts the page back as it was; redo does the change again.
    ClickButton(*run, window, place, "undo");
    qm::json::Value state = run->State();
    EXPECT_EQ(state.Get("status").Text(), "Undone: Text size");
    const Picture undone = Shot(window, "report-toolbar-undone");
    EXPECT_EQ(undone.Differences(before, left, top, right, bottom), 0);
    ClickButton(*run, window, place, "redo");
    EXPECT_EQ(run->State().Get("status").Text(), "Redone: Text size");
    const Picture redone = Shot(window, "report-toolbar-redone");
    EXPECT_EQ(redone.Differences(larger, left, top, right, bottom), 0);

    // With nothing selected, the whole section goes into the favourites as a paragraph.
    ClickButton(*run, window, place, "fav");
    EXPECT_EQ(run->State().Get("status").Text(), "Added to favourites (Paragraphs).");
    std::string kept;
    std::error_code error;
    const std::filesystem::path favourites = SettingsFile().parent_path() / "favourites";
    for (std::filesystem::directory_iterator it(favourites, error), end; !error && it != end; it.increment(error))
        kept += qm::test::ReadText(it->path());
    EXPECT_NE(kept.find(mathsText), std::string::npos) << kept;

    // Fit width: the page fills the panel from now on.
    ClickButton(*run, window, place, "full");
    const Picture fitted = Shot(window, "report-toolbar-fit-width");
    EXPECT_GT(fitted.Differences(redone, left, top, right, bottom), 1000);
    EXPECT_EQ(TextOf(*run, maths), mathsText);

    EXPECT_EQ(Close(*run), 0) << run->StandardError();
    const std::string settings = qm::test::ReadText(SettingsFile());
    EXPECT_NE(settings.find("fit_width=true"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("report_zoom=0.75\n"), std::string::npos) << settings;
}
