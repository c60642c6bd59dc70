// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server, opens the
// Pictures window from the Admin menu of the real program. The school's logo and the head
// teacher's signature are listed with their thumbnails; the list is sorted by kind and found
// by name; the logo gets a new file and a new name, the signature goes through the signature
// tidier and back, a new picture is added, and two pictures are deleted after the confirmation
// has said which one is in use. Every step waits for what the program shows or what the server
// holds, never for a time. Screenshots of each step are kept for a person to look at.

#include "admin_run.h"

#include <fstream>

using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::Picture;
using qm::test::Shot;
using qm::test::WaitFor;

namespace {

using qm::test::Area;
using qm::test::CountNear;
using qm::test::WaitForShot;

// Colours of the stand-in's pictures and of the test's own.
const std::array<unsigned char, 3> kLogoGold = { 230, 180, 40 };
const std::array<unsigned char, 3> kSignatureNavy = { 20, 30, 100 };
const std::array<unsigned char, 3> kNewGreen = { 40, 160, 60 };
const std::array<unsigned char, 3> kAddedPurple = { 112, 48, 160 };

// Where the window's parts are on a 1280 x 900 main window (the window is centred, 1000 x 640).
constexpr int kRowX = 240;        // the list's names
constexpr int kFirstRowY = 284;   // the first row; the next is 32 lower
constexpr int kRowStep = 32;
constexpr int kNameFieldX = 900;  // the form's Name field
constexpr int kNameFieldY = 241;
constexpr int kFootY = 733;       // the buttons
constexpr int kAddX = 200;
constexpr int kReplaceX = 307;
constexpr int kTidyX = 415;
constexpr int kDeleteX = 523;
constexpr int kSaveX = 971;

constexpr Area kList { 152, 270, 590, 680 };
constexpr Area kForm { 598, 350, 1130, 700 };      // the preview
constexpr Area kChosen { 598, 290, 760, 370 };     // the first cells of the chosen pictures
constexpr Area kCanvas { 60, 160, 880, 680 };      // the tidier's picture

// The band of list row `row` (0 first).
Area Row(int row)
{
    const int top = kFirstRowY - 14 + row * kRowStep;
    return { kList.x0, top, kList.x1, top + 28 };
}

// The pixels of the signature's ink in the thumbnail of list row `row`: made small, its thin
// stroke is a few pale blue pixels.
int SignatureThumbnail(const Picture& picture, int row)
{
    const Area band = Row(row);
    int count = 0;
    for (int y = band.y0; y < band.y1; ++y) {
        for (int x = 159; x < 189; ++x) {
            const auto [r, g, b] = picture.At(x, y);
            count += b > g && b - r > 8 && r < 240;
        }
    }
    return count;
}

class PicturesWindowRun : public qm::test::AdminRunTest {
protected:
    // The stand-in's live record of picture `id` (null when it has none).
    qm::json::Value Record(int id) const
    {
        return server.LiveRecord("images", "id", std::to_string(id));
    }
    bool Exists(int id) const { return !Record(id).keys.empty(); }

    // A picture file of one colour made by ImageMagick.
    std::string MakePicture(const std::string& name, const char* size, const char* colour)
    {
        const std::filesystem::path path = home.Root() / name;
        const qm::test::ToolResult made = qm::test::RunTool({ "/usr/bin/convert", "-size", size, colour, path.string() });
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return path.string();
    }

    // The toolbar's Admin menu, then its Pictures item.
    static void OpenPictures(qm::test::SlatewiseRun& run, Window window)
    {
        qm::test::ChooseAdminItem(run, window, qm::test::AdminItem::Pictures);
    }
};

}

TEST_F(PicturesWindowRun, TheSchoolsPicturesAreListedSortedFoundAndOneIsChanged)
{
    // The file dialog takes its answer from the seam: the logo's new file.
    const std::string replacement = MakePicture("crest.png", "150x100", "xc:#28a03c");
    std::ofstream(answers, std::ios::binary | std::ios::trunc) << replacement << "\n";
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());

    // Admin > Pictures: both pictures listed with their thumbnails, by name (Head signature
    // first).
    OpenPictures(*run, window);
    Picture shot = WaitForShot(*run, window, "pictures-window", [](const Picture& p) {
        return CountNear(p, kLogoGold, Row(1)) > 200 && SignatureThumbnail(p, 0) > 20;
    });
    ASSERT_GT(CountNear(shot, kLogoGold, Row(1)), 200) << run->StandardError();
    EXPECT_LT(CountNear(shot, kLogoGold, Row(0)), 20);
    EXPECT_GT(SignatureThumbnail(shot, 0), 20);

    // Sorted by kind: the logo (kind 1) before the signature (kind 2); clicked again, after it.
    Click(*run, window, 334, 258);
    shot = WaitForShot(*run, window, "pictures-by-kind", [](const Picture& p) { return CountNear(p, kLogoGold, Row(0)) > 200; });
    EXPECT_GT(CountNear(shot, kLogoGold, Row(0)), 200);
    Click(*run, window, 334, 258);
    shot = WaitForShot(*run, window, "pictures-by-kind-down", [](const Picture& p) { return CountNear(p, kLogoGold, Row(1)) > 200; });
    EXPECT_GT(CountNear(shot, kLogoGold, Row(1)), 200);

    // Found by name, in any case: only the logo is listed.
    Click(*run, window, 468, 229);
    qm::test::Type(*run, "LOGO");
    shot = WaitForShot(*run, window, "pictures-found", [](const Picture& p) {
        return CountNear(p, kLogoGold, Row(0)) > 200 && SignatureThumbnail(p, 1) < 5;
    });
    EXPECT_GT(CountNear(shot, kLogoGold, Row(0)), 200);
    EXPECT_LT(SignatureThumbnail(shot, 1), 5);

    // The logo chosen: its preview in the form.
    Click(*run, window, kRowX, kFirstRowY);
    shot = WaitForShot(*run, window, "pictures-logo", [](const Picture& p) { return CountNear(p, kLogoGold, kForm) > 5000; });
    ASSERT_GT(CountNear(shot, kLogoGold, kForm), 5000);

    // A new file and a new name, saved: the server has both, and keeps the logo's sizes.
    Click(*run, window, kReplaceX, kFootY);
    shot = WaitForShot(*run, window, "pictures-logo-replaced", [](const Picture& p) { return CountNear(p, kNewGreen, kForm) > 5000; });
    ASSERT_GT(CountNear(shot, kNewGreen, kForm), 5000);
    Click(*run, window, kNameFieldX, kNameFieldY);
    Key(*run, "ctrl+a");
    qm::test::Type(*run, "Crest");
    Click(*run, window, kSaveX, kFootY);
    ASSERT_TRUE(WaitFor([&] { return Record(1).Get("name").Text() == "Crest"; })) << qm::json::Value::Dump(Record(1));
    EXPECT_NE(Record(1).Get("crc").Text(), "v:1");
    EXPECT_EQ(Record(1).Get("resizex").Text(), "100");
    EXPECT_EQ(Record(1).Get("imagetype_id").Text(), "1");

    // The find text cleared: the renamed logo is listed with its new file, fetched again
    // (sorted by kind, downwards: after the signature).
    Click(*run, window, 468, 229);
    Key(*run, "ctrl+a");
    Key(*run, "BackSpace");
    shot = WaitForShot(*run, window, "pictures-logo-saved", [](const Picture& p) {
        return CountNear(p, kNewGreen, Row(1)) > 200 && SignatureThumbnail(p, 0) > 20;
    });
    EXPECT_GT(CountNear(shot, kNewGreen, Row(1)), 200);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(PicturesWindowRun, ASignatureIsTidiedAPictureAddedAndTwoDeleted)
{
    // The file dialog takes its answer from the seam: the new picture.
    const std::string added = MakePicture("Trip.png", "120x80", "xc:#7030a0");
    std::ofstream(answers, std::ios::binary | std::ios::trunc) << added << "\n";
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    OpenPictures(*run, window);
    WaitForShot(*run, window, "pictures-tidy-start", [](const Picture& p) { return SignatureThumbnail(p, 0) > 20; });

    // The signature chosen and handed to the tidier, which shows it on its red signature line.
    Click(*run, window, kRowX, kFirstRowY);
    Picture shot = WaitForShot(*run, window, "pictures-signature", [](const Picture& p) { return CountNear(p, kSignatureNavy, kForm) > 2000; });
    ASSERT_GT(CountNear(shot, kSignatureNavy, kForm), 2000);
    const std::string signatureCrc = Record(2).Get("crc").Text();
    Click(*run, window, kTidyX, kFootY);
    const std::array<unsigned char, 3> lineRed = { 220, 40, 40 };
    shot = WaitForShot(*run, window, "pictures-tidier", [&](const Picture& p) {
        return CountNear(p, lineRed, kCanvas, 30) > 100;
    });
    ASSERT_GT(CountNear(shot, lineRed, kCanvas, 30), 100);

    // "Use it": the tidied signature (blue ink) is the form's new file, saved to the school.
    const std::array<unsigned char, 3> inkBlue = { 16, 52, 150 };
    Click(*run, window, 1031, 787);
    shot = WaitForShot(*run, window, "pictures-tidied", [&](const Picture& p) {
        return CountNear(p, lineRed, kCanvas, 30) < 20 && CountNear(p, inkBlue, kForm, 30) > 1000;
    });
    ASSERT_GT(CountNear(shot, inkBlue, kForm, 30), 1000);
    Click(*run, window, kSaveX, kFootY);
    ASSERT_TRUE(WaitFor([&] { return Record(2).Get("crc").Text() != signatureCrc; }));
    EXPECT_EQ(Record(2).Get("name").Text(), "Head signature");
    EXPECT_EQ(Record(2).Get("imagetype_id").Text(), "2");

    // Add...: the new picture's file, named after it, saved as a new picture.
    Click(*run, window, kAddX, kFootY);
    shot = WaitForShot(*run, window, "pictures-adding", [](const Picture& p) { return CountNear(p, kAddedPurple, kForm) > 5000; });
    ASSERT_GT(CountNear(shot, kAddedPurple, kForm), 5000);
    Click(*run, window, kSaveX, kFootY);
    ASSERT_TRUE(WaitFor([&] { return Exists(3); }));
    EXPECT_EQ(Record(3).Get("name").Text(), "Trip.png");
    EXPECT_EQ(Record(3).Get("imagetype_id").Text(), "0");

    // The new picture (chosen after its save) and, with Ctrl, the signature: two to delete.
    shot = WaitForShot(*run, window, "pictures-added", [](const Picture& p) { return CountNear(p, kAddedPurple, Row(2)) > 200; });
    qm::test::RunTool({ "xdotool", "keydown", "ctrl" });
    HoldForFrames(*run);
    Click(*run, window, kRowX, kFirstRowY);
    qm::test::RunTool({ "xdotool", "keyup", "ctrl" });
    HoldForFrames(*run);
    shot = WaitForShot(*run, window, "pictures-two-chosen", [](const Picture& p) {
        return CountNear(p, kAddedPurple, kChosen) > 1000 && SignatureThumbnail(p, 0) > 20;
    });
    ASSERT_GT(CountNear(shot, kAddedPurple, kChosen), 1000);

    // The confirmation names the picture that will be left without one; Delete deletes both.
    Click(*run, window, kDeleteX, kFootY);
    const std::array<unsigned char, 3> warning = { 217, 115, 25 };
    shot = WaitForShot(*run, window, "pictures-delete-confirmation",
        [&](const Picture& p) { return CountNear(p, warning, { 430, 445, 850, 470 }, 30) > 50; });
    ASSERT_GT(CountNear(shot, warning, { 430, 445, 850, 470 }, 30), 50);
    Click(*run, window, 486, 507);
    ASSERT_TRUE(WaitFor([&] { return !Exists(2) && !Exists(3); }));
    EXPECT_TRUE(Exists(1));
    shot = WaitForShot(*run, window, "pictures-deleted", [](const Picture& p) {
        return CountNear(p, kLogoGold, Row(0)) > 200 && CountNear(p, kAddedPurple, Row(1)) < 20;
    });
    EXPECT_GT(CountNear(shot, kLogoGold, Row(0)), 200);
    EXPECT_LT(CountNear(shot, kAddedPurple, Row(1)), 20);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
