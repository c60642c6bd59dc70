// run-under: with-display
// End-to-end: the real program signed in to the stand-in school server shows the school's
// logo and the head teacher's signature on the page (a section names them), each downloaded
// once; started again, it shows them from their sealed copies on this computer without a
// second download. Screenshots are kept for a person to look at.

#include "slatewise_run.h"
#include "support/run_tool.h"
#include "support/school_server.h"

#include <algorithm>
#include <optional>

using qm::test::HoldForFrames;
using qm::test::MoveTo;
using qm::test::Picture;
using qm::test::RunTool;
using qm::test::Shot;

namespace {

class PicturesRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
    }

    int Downloads(const std::string& id) const
    {
        const qm::json::Value tables = server.Tables();
        const qm::json::Value* count = tables.Get("downloads").Find(id);
        return count ? std::stoi(count->Text()) : 0;
    }

    std::unique_ptr<qm::test::SlatewiseRun> SignIn()
    {
        return Start({ "--school", "oakfield", "--username", "jsmith" },
            { { "QM_PASSWORD", "Blue-Sky-22" }, { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" });
    }

    qm::test::SchoolServer server;
};

// How many pixels of the report window (right of the pupils list) are within `distance` of
// `colour` in every channel.
int CountNear(const Picture& picture, const std::array<unsigned char, 3>& colour, int distance = 12)
{
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = picture.width / 4; x < picture.width; ++x)
            count += picture.Distance(x, y, colour) <= distance;
    return count;
}

const std::array<unsigned char, 3> kCrestNavy = { 20, 40, 110 };

// The pixels of the signature's ink (smoothed where the page is drawn smaller, but not the
// logo's navy) in the band just above the logo, where the section before it stands.
int SignatureInk(const Picture& picture)
{
    int top = picture.height, left = picture.width, right = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = picture.width / 4; x < picture.width; ++x)
            if (picture.Distance(x, y, { 230, 180, 40 }) <= 12) {
                top = std::min(top, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    int count = 0;
    for (int y = std::max(0, top - 110); y < top - 15; ++y)
        for (int x = std::max(picture.width / 4, left - 300); x < std::min(picture.width, right + 300); ++x)
            count += picture.Distance(x, y, { 15, 30, 90 }) <= 40 && picture.Distance(x, y, kCrestNavy) > 6;
    return count;
}
const std::array<unsigned char, 3> kCrestGold = { 230, 180, 40 };

// Scrolls the page down a few wheel steps at a time until the logo's gold shows; the picture
// where it showed.
std::optional<Picture> FindLogo(qm::test::SlatewiseRun& run, Window window, const std::string& name)
{
    for (int scrolled = 0; scrolled <= 40; scrolled += 4) {
        if (scrolled > 0) {
            MoveTo(run, window, 800, 400);
            for (int step = 0; step < 4; ++step) {
                RunTool({ "xdotool", "click", "5" });
                HoldForFrames(run);
            }
            MoveTo(run, window, 100, 700);
        }
        Picture shot = Shot(window, name);
        if (CountNear(shot, kCrestGold) > 200)
            return shot;
    }
    return std::nullopt;
}

}

TEST_F(PicturesRun, TheLogoAndSignatureShowAndComeFromTheirCopiesTheNextTime)
{
    // Amelia's English names the head's signature, her Mathematics the logo.
    ASSERT_TRUE(server.Edit(R"({"student":1,"subject":1,"body":"[forename] reads widely. [signature,head]","user":2})"));
    ASSERT_TRUE(server.Edit(R"({"student":1,"subject":2,"body":"[forename] counts well. [logo]","user":2})"));
    WriteSettings("theme=1\nfit_width=false\nreport_zoom=1\nruler_h=false\nruler_v=false\nanimations=false\n"
                  "click_sounds=false\n");
    const char* title = "Slatewise (release 0.1.0) - OAKFIELD - Logged in as jsmith";
    {
        auto run = SignIn();
        Window window = x.WaitForWindow(title);
        ASSERT_NE(window, 0u) << run->StandardError();
        ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        ASSERT_TRUE(qm::test::WaitFor([&] { return Downloads("1") == 1 && Downloads("2") == 1; }))
            << "downloads: logo " << Downloads("1") << ", signature " << Downloads("2");
        HoldForFrames(*run);
        MoveTo(*run, window, 100, 700);
        const std::optional<Picture> shot = FindLogo(*run, window, "pictures-downloaded");
        ASSERT_TRUE(shot.has_value()) << "the logo isn't on the page\n" << run->StandardError();
        EXPECT_GT(CountNear(*shot, kCrestNavy), 400);
        EXPECT_GT(SignatureInk(*shot), 30) << "the signature isn't on the page";
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
    }
    EXPECT_EQ(Downloads("1"), 1);
    EXPECT_EQ(Downloads("2"), 1);

    // Again: the same pictures, from the sealed copies.
    {
        auto run = SignIn();
        Window window = x.WaitForWindow(title);
        ASSERT_NE(window, 0u) << run->StandardError();
        ASSERT_TRUE(run->WaitForFrames(8)) << run->StandardError();
        MoveTo(*run, window, 100, 700);
        const std::optional<Picture> shot = FindLogo(*run, window, "pictures-from-copies");
        ASSERT_TRUE(shot.has_value()) << "the logo isn't on the page the second time\n" << run->StandardError();
        EXPECT_GT(SignatureInk(*shot), 30);
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
    }
    EXPECT_EQ(Downloads("1"), 1) << "the logo was downloaded again";
    EXPECT_EQ(Downloads("2"), 1) << "the signature was downloaded again";
}
