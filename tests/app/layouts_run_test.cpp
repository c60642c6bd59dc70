// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server, opens the
// Layouts window from the Admin menu of the real program. A layout is cloned, a subject is
// added to the copy and dragged to the top of its item list, its pre text typed into its
// settings shows on the preview, and the copy is saved: the stand-in holds it with the items
// in their new order and the window lists it. Then the school's layout is hidden, listed again
// with Show hidden and shown, its delete is refused because classes use it, and Tidy finds
// nothing to hide. Every step waits for what the program shows or what the server holds, never
// for a time. Screenshots of each step are kept for a person to look at.

#include "admin_run.h"

using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::MoveTo;
using qm::test::Picture;
using qm::test::Shot;
using qm::test::WaitFor;

namespace {

using qm::test::Area;
using qm::test::CountNear;
using qm::test::WaitForShot;

// Where things are on a 1280 x 900 main window: the Layouts window (centred, 1254 x 460) ...
constexpr int kRowX = 78;           // the list's names
constexpr int kFirstRowY = 326;     // the first row; the next is 20 lower
constexpr int kRowStep = 20;
constexpr int kButtonsY = 615;      // the buttons, 100 apart from Add
constexpr int kAddX = 68;
constexpr int kCloneX = kAddX + 100;
constexpr int kHideX = kAddX + 300;
constexpr int kDeleteX = kAddX + 400;
constexpr int kTidyX = kAddX + 600;
constexpr int kShowHiddenX = 1135;
// ... and the layout editor over it (1176 x 740).
constexpr int kItemX = 145;         // the editor's item list
constexpr int kFirstItemY = 194;
constexpr int kItemStep = 20;
constexpr int kBarY = 798;          // the item bar and Save
constexpr int kSubjectX = 105;
constexpr int kSaveX = 1044;
constexpr int kBreakX = 412;        // the item bar's "Break"
constexpr int kPreTextX = 343;      // the current subject's Pre text box
constexpr int kPreTextY = 513;

constexpr Area kPreviewFrame { 650, 190, 730, 740 };  // the grey round the preview's page
constexpr Area kFirstBox { 752, 229, 1099, 270 };     // the preview's first subject box
constexpr Area kMessage { 24, 296, 1000, 312 };       // the window's message line
constexpr Area kEditorMessage { 60, 762, 700, 778 };  // the editor's message line, over the bar

const std::array<unsigned char, 3> kSimpleBlue = { 89, 102, 204 };  // a simple layout's name
const std::array<unsigned char, 3> kHiddenRed = { 204, 64, 64 };    // a hidden layout's name
const std::array<unsigned char, 3> kMessageRed = { 217, 51, 51 };
const std::array<unsigned char, 3> kPreviewGrey = { 230, 230, 230 };

// The name cell of list row `row` (0 first), `down` rows lower when a message line is shown.
Area Row(int row, int down = 0)
{
    const int top = kFirstRowY - 10 + (row + down) * kRowStep;
    return { 24, top, 480, top + kRowStep };
}

class LayoutsRun : public qm::test::AdminRunTest {
protected:
    // The toolbar's Admin menu, then its Layouts item; the list once it shows the school's
    // layout.
    static Picture OpenLayouts(qm::test::SlatewiseRun& run, Window window)
    {
        qm::test::ChooseAdminItem(run, window, qm::test::AdminItem::Layouts);
        return WaitForShot(run, window, "layouts-window", [](const Picture& p) { return CountNear(p, kSimpleBlue, Row(0)) > 100; });
    }
};

}

TEST_F(LayoutsRun, ALayoutIsClonedGivenASubjectAtTheTopAndSaved)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());

    // Admin > Layouts: the school's one layout. Chosen and cloned, the editor opens on the copy.
    Picture shot = OpenLayouts(*run, window);
    ASSERT_GT(CountNear(shot, kSimpleBlue, Row(0)), 100) << run->StandardError();
    EXPECT_LT(CountNear(shot, kSimpleBlue, Row(1)), 5);
    Click(*run, window, kRowX, kFirstRowY);
    Click(*run, window, kCloneX, kButtonsY);
    shot = WaitForShot(*run, window, "layouts-clone", [](const Picture& p) { return CountNear(p, kPreviewGrey, kPreviewFrame, 2) > 40000; });
    ASSERT_GT(CountNear(shot, kPreviewGrey, kPreviewFrame, 2), 40000);

    // A subject added after Mathematics, from the Subject menu: a third box on the preview.
    Click(*run, window, kItemX, kFirstItemY + kItemStep);
    Click(*run, window, kSubjectX, kBarY);
    HoldForFrames(*run);
    Shot(window, "layouts-subject-menu");
    Click(*run, window, 192, 395); // "Physical Development"
    const Picture added = WaitForShot(*run, window, "layouts-added",
        [](const Picture& p) { return CountNear(p, { 0, 0, 0 }, { 752, 300, 1099, 330 }, 60) > 60; });
    ASSERT_GT(CountNear(added, { 0, 0, 0 }, { 752, 300, 1099, 330 }, 60), 60);

    // Dragged from its row to the top of the list: the preview's first box becomes it.
    qm::test::Drag(*run, window, kItemX, kFirstItemY + 2 * kItemStep, kItemX, kFirstItemY - 4, 9, false);
    Shot(window, "layouts-dragging");
    qm::test::MouseButton(*run, 1, false);
    const Picture dropped = WaitForShot(*run, window, "layouts-dropped",
        [&](const Picture& p) { return p.Differences(added, kFirstBox.x0, kFirstBox.y0, kFirstBox.x1, kFirstBox.y1) > 100; });
    ASSERT_GT(dropped.Differences(added, kFirstBox.x0, kFirstBox.y0, kFirstBox.x1, kFirstBox.y1), 100);

    // Its pre text typed into its settings shows in that box.
    Click(*run, window, kPreTextX, kPreTextY);
    qm::test::Type(*run, "Sports day was a great success.");
    shot = WaitForShot(*run, window, "layouts-pre-text",
        [&](const Picture& p) { return p.Differences(dropped, 752, 243, 1000, 256) > 100; });
    ASSERT_GT(shot.Differences(dropped, 752, 243, 1000, 256), 100);

    // Saved: the editor closes, the status bar says so and the copy is listed.
    Click(*run, window, kSaveX, kBarY);
    EXPECT_EQ(WaitForStatus(*run, "Layout "), "Layout \"Primary report clone\" saved.");
    shot = WaitForShot(*run, window, "layouts-saved", [](const Picture& p) {
        return CountNear(p, kSimpleBlue, Row(1)) > 100 && CountNear(p, kPreviewGrey, kPreviewFrame, 2) < 100;
    });
    EXPECT_GT(CountNear(shot, kSimpleBlue, Row(1)), 100);

    // The stand-in has the copy as a new layout, its items in their new order.
    const qm::json::Value saved = ServerLayout("2");
    ASSERT_FALSE(saved.keys.empty()) << qm::json::Value::Dump(server.Tables().Get("profiles"));
    EXPECT_EQ(saved.Get("name").Text(), "Primary report clone");
    EXPECT_EQ(saved.Get("advanced").Text(), "0");
    EXPECT_EQ(saved.Get("orientation").Text(), "0");
    const qm::layout::SimpleLayout layout = qm::layout::ParseLayoutFile(saved.Get("sectionlist").Text());
    EXPECT_EQ(layout.frame, 1);
    ASSERT_EQ(layout.entries.size(), 5u) << saved.Get("sectionlist").Text();
    EXPECT_EQ(layout.entries[0].fields[0], "S");
    EXPECT_EQ(layout.entries[0].Text(2), "Sports day was a great success.");
    std::vector<std::int32_t> subjects;
    for (const qm::layout::Entry& entry : layout.entries)
        subjects.push_back(entry.Int(1));
    EXPECT_NE(subjects[0], 0);
    EXPECT_EQ(std::vector<std::int32_t>(subjects.begin() + 1, subjects.end()), (std::vector<std::int32_t> { 1, 2, 0, 3 }));
    EXPECT_EQ(layout.entries[3].fields[0], "B");
    // The school's own layout is as it was.
    EXPECT_EQ(ServerLayout("1").Get("sectionlist").Text().rfind("1S,1,", 0), 0u);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(LayoutsRun, ALayoutIsHiddenShownAgainAndItsDeleteRefused)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    OpenLayouts(*run, window);

    // Hidden: the stand-in keeps the name marked, and the list leaves it out ...
    Click(*run, window, kRowX, kFirstRowY);
    Click(*run, window, kHideX, kButtonsY);
    ASSERT_TRUE(WaitFor([&] { return ServerLayout("1").Get("name").Text() == "!Primary report"; }));
    Picture shot = WaitForShot(*run, window, "layouts-hidden", [](const Picture& p) { return CountNear(p, kSimpleBlue, Row(0)) < 5; });
    EXPECT_LT(CountNear(shot, kSimpleBlue, Row(0)), 5);

    // ... until Show hidden is ticked: then it is there in red, "(hidden)".
    Click(*run, window, kShowHiddenX, kButtonsY);
    shot = WaitForShot(*run, window, "layouts-show-hidden", [](const Picture& p) { return CountNear(p, kHiddenRed, Row(0)) > 100; });
    EXPECT_GT(CountNear(shot, kHiddenRed, Row(0)), 100);

    // Unhide (the same button) sends the bare name.
    Click(*run, window, kHideX, kButtonsY);
    ASSERT_TRUE(WaitFor([&] { return ServerLayout("1").Get("name").Text() == "Primary report"; }));
    shot = WaitForShot(*run, window, "layouts-shown", [](const Picture& p) { return CountNear(p, kSimpleBlue, Row(0)) > 100; });
    EXPECT_GT(CountNear(shot, kSimpleBlue, Row(0)), 100);

    // Delete asks first; asked to delete, the window refuses in red: classes use it.
    Click(*run, window, kDeleteX, kButtonsY);
    HoldForFrames(*run);
    Shot(window, "layouts-delete-question");
    Click(*run, window, 584, 493); // the question's Delete
    shot = WaitForShot(*run, window, "layouts-delete-refused", [](const Picture& p) { return CountNear(p, kMessageRed, kMessage) > 100; });
    EXPECT_GT(CountNear(shot, kMessageRed, kMessage), 100);
    EXPECT_GT(CountNear(shot, kSimpleBlue, Row(0, 1)), 100); // one line lower
    EXPECT_FALSE(ServerLayout("1").keys.empty());

    // Tidy: every layout is in use, so there is nothing to hide; Escape closes the question.
    Click(*run, window, kTidyX, kButtonsY);
    HoldForFrames(*run);
    Shot(window, "layouts-tidy-question");
    Key(*run, "Escape");
    EXPECT_EQ(ServerLayout("1").Get("name").Text(), "Primary report");

    // Closed, the window is gone; the stand-in heard only the two hides of its layout.
    const qm::json::Value log = server.Log();
    int uploads = 0;
    for (const qm::json::Value& entry : log.items) {
        EXPECT_NE(entry.Get("name").Text(), "deleteprofile");
        uploads += entry.Get("name").Text() == "uploadprofile";
    }
    EXPECT_EQ(uploads, 2);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(LayoutsRun, APageBreakAddedWhileTheSaveIsOutIsKeptInTheOpenEditor)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    const std::string before = ServerLayout("1").Get("sectionlist").Text();
    EditFirstLayout(*run, window);
    Picture shot = WaitForShot(*run, window, "layouts-edit-open", [](const Picture& p) { return CountNear(p, kPreviewGrey, kPreviewFrame, 2) > 40000; });
    ASSERT_GT(CountNear(shot, kPreviewGrey, kPreviewFrame, 2), 40000) << run->StandardError();

    // Save, with the stand-in holding the save; a page break added while it is out.
    ASSERT_TRUE(server.Script(R"([{"request": "uploadprofile", "hold": true}])"));
    const size_t logged = server.Log().items.size();
    Click(*run, window, kSaveX, kBarY);
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<qm::json::Value> held = server.Logged("uploadprofile", logged);
        return !held.empty() && held[0].Get("held").Text() == "true";
    }));
    Click(*run, window, kBreakX, kBarY);
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();
    shot = Shot(window, "layouts-break-while-saving");
    ASSERT_TRUE(server.Release());

    // Saved as it was sent, and said so; the editor stays open with the page break and says it
    // isn't saved yet.
    EXPECT_EQ(WaitForStatus(*run, "Layout "), "Layout \"Primary report\" saved.");
    shot = WaitForShot(*run, window, "layouts-saved-break-kept", [](const Picture& p) { return CountNear(p, kMessageRed, kEditorMessage) > 100; });
    EXPECT_GT(CountNear(shot, kMessageRed, kEditorMessage), 100);
    EXPECT_GT(CountNear(shot, kPreviewGrey, kPreviewFrame, 2), 40000);
    EXPECT_EQ(ServerLayout("1").Get("sectionlist").Text(), before);

    // Saved again, the page break (after English, the current item) reaches the stand-in and
    // the editor closes.
    Click(*run, window, kSaveX, kBarY);
    const std::vector<qm::layout::Entry> first = qm::layout::ParseLayoutFile(before).entries;
    ASSERT_TRUE(WaitFor([&] { return ServerLayoutItems("1").size() == first.size() + 1; }));
    std::vector<qm::layout::Entry> expected = first;
    expected.insert(expected.begin() + 1, qm::layout::Entry { true, { "B" } });
    EXPECT_EQ(ServerLayoutItems("1"), expected);
    shot = WaitForShot(*run, window, "layouts-saved-again", [](const Picture& p) { return CountNear(p, kPreviewGrey, kPreviewFrame, 2) < 100; });
    EXPECT_LT(CountNear(shot, kPreviewGrey, kPreviewFrame, 2), 100);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
