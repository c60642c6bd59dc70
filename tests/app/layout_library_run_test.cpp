// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server, opens the
// layout library from the Admin menu's Layouts window in the real program: empty at first, then,
// after Refresh, the downloaded layouts and the administrator's own one in name order; one is chosen and added to
// the school, and the stand-in then holds it under its file name with the subject it needed
// added. Every step waits for what the program shows or what the server holds, never for a
// time. Screenshots of each step are kept for a person to look at.

#include "admin_run.h"
#include "foundation/files.h"
#include "platform/folders.h"

using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::Picture;
using qm::test::Shot;
using qm::test::WaitFor;

namespace {

using qm::test::Area;
using qm::test::WaitForShot;

// Where things are on a 1280 x 900 main window: the Layouts window's Library... button ...
constexpr int kButtonsY = 615;
constexpr int kLibraryX = 68 + 1000;
// ... and the library over it (centred, 900 x 480): its rows and its buttons.
constexpr int kRowX = 300;
constexpr int kFirstRowY = 316;
constexpr int kRowStep = 20;
constexpr int kFootY = 656;
constexpr int kRefreshX = 532;
constexpr int kAddX = 910;

constexpr Area kTable { 196, 280, 1084, 640 };
constexpr Area kBanner { 200, 246, 1080, 280 };

// The text of a row, dark on the light theme.
int DarkPixels(const Picture& picture, Area area)
{
    int count = 0;
    for (int y = area.y0; y < std::min(area.y1, picture.height); ++y) {
        for (int x = area.x0; x < std::min(area.x1, picture.width); ++x) {
            const auto [r, g, b] = picture.At(x, y);
            count += r < 110 && g < 110 && b < 110;
        }
    }
    return count;
}

Area Row(int row)
{
    const int top = kFirstRowY - 8 + row * kRowStep;
    return { kTable.x0 + 4, top, kTable.x1 - 4, top + kRowStep - 4 };
}

std::string LayoutText(const std::string& inside, const std::vector<std::string>& subjects)
{
    std::string text = "[Settings]\r\nAdvanced = 0\r\nOrientation = 0\r\nName = " + inside + "\r\nBorder = 1\r\n";
    for (size_t i = 0; i < subjects.size(); ++i)
        text += "[Subject" + std::to_string(i + 1) + "]\r\nName = " + subjects[i] + "\r\n";
    for (size_t i = 0; i < subjects.size(); ++i)
        text += "[Section" + std::to_string(i + 1) + "]\r\nType = S\r\nSubject = " + std::to_string(i + 1) + "\r\n";
    return text;
}

class LayoutLibraryRun : public qm::test::AdminRunTest {
protected:
    static void Put(const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(qm::WriteFileAtomic(path, text));
    }

    qm::json::Value ServerRecord(const char* table, const std::string& name) const
    {
        return server.LiveRecord(table, "name", name);
    }
};

}

TEST_F(LayoutLibraryRun, ALibraryLayoutIsAddedToTheSchool)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());

    // Admin > Layouts, then Library...: nothing downloaded yet, so no rows and the hint.
    qm::test::ChooseAdminItem(*run, window, qm::test::AdminItem::Layouts);
    HoldForFrames(*run);
    Click(*run, window, kLibraryX, kButtonsY);
    Picture shot = WaitForShot(*run, window, "layout-library-empty", [](const Picture& p) { return DarkPixels(p, kBanner) > 5000; });
    ASSERT_GT(DarkPixels(shot, kBanner), 5000) << run->StandardError();
    EXPECT_LT(DarkPixels(shot, Row(0)), 10);

    // Two downloaded layouts and one of the administrator's own, then Refresh: three rows.
    Put(qm::platform::LocalFolder() / "layouts" / "Infants.pfl", LayoutText("Infants", { "English", "Art and Design" }));
    Put(qm::platform::LocalFolder() / "layouts" / "Year 6 leavers.pfl",
        LayoutText("Leavers", { "English", "Mathematics", "Woodwork" }));
    Put(qm::platform::SettingsFolder() / "layouts" / "ours.pfl", LayoutText("Ours", { "English" }));
    Click(*run, window, kRefreshX, kFootY);
    shot = WaitForShot(*run, window, "layout-library", [](const Picture& p) { return DarkPixels(p, Row(2)) > 60; });
    ASSERT_GT(DarkPixels(shot, Row(0)), 60) << run->StandardError();
    ASSERT_GT(DarkPixels(shot, Row(1)), 60);
    ASSERT_GT(DarkPixels(shot, Row(2)), 60);
    EXPECT_LT(DarkPixels(shot, Row(3)), 10);

    // The last row (Year 6 leavers, after Infants and ours) chosen: it turns green.
    Click(*run, window, kRowX, kFirstRowY + 2 * kRowStep);
    const Picture chosen = WaitForShot(*run, window, "layout-library-chosen",
        [&](const Picture& p) { return p.Differences(shot, Row(2).x0, Row(2).y0, Row(2).x1, Row(2).y1) > 1000; });
    ASSERT_GT(chosen.Differences(shot, Row(2).x0, Row(2).y0, Row(2).x1, Row(2).y1), 1000);
    Click(*run, window, kAddX, kFootY);
    WaitFor([&] { return !ServerRecord("profiles", "Year 6 leavers").keys.empty() || run->Exited(); });
    const qm::json::Value added = ServerRecord("profiles", "Year 6 leavers");
    ASSERT_FALSE(added.keys.empty()) << qm::json::Value::Dump(server.Tables().Get("profiles")) << run->StandardError();
    const qm::json::Value woodwork = ServerRecord("subjects", "Woodwork");
    ASSERT_FALSE(woodwork.keys.empty());
    EXPECT_EQ(added.Get("sectionlist").Text(), "1S,1,,,,0,0,0,0:S,2,,,,0,0,0,0:S," + woodwork.Get("id").Text() + ",,,,0,0,0,0");
    HoldForFrames(*run);
    HoldForFrames(*run);
    Shot(window, "layout-library-added");

    ASSERT_TRUE(Close(*run).has_value());
}
