// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server, opens the
// Pictures window from the Admin menu of the real program, chooses the head's signature and
// presses Tidy...: the signature tidier shows the stored signature with its crop and the red
// signature line; a photographed signature dropped on it takes its place; Use it hands the
// tidied signature back to the Pictures window, whose Save sends it to the school in place of
// the stored one. Screenshots of each step are kept.

#include "slatewise_run.h"
#include "support/run_tool.h"
#include "support/school_server.h"
#include "foundation/base64.h"
#include "foundation/json.h"
#include "writing/picture_decode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using qm::test::CommandChannel;
using qm::test::Picture;
using qm::test::WaitFor;

namespace {

const char* kSignedInTitle = "Slatewise (release 0.1.0) - OAKFIELD - Logged in as oakfield";

// The red of the report's signature line as the tidier draws it, over white.
constexpr std::array<unsigned char, 3> kLineRed { 221, 66, 66 };

class SignatureTidierRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
    }

    // Whether the picture holds at least `least` pixels of the signature line's red.
    static int RedLinePixels(const Picture& shot)
    {
        int count = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                count += shot.Distance(x, y, kLineRed) <= 24;
        return count;
    }

    qm::test::SchoolServer server;
};

}

TEST_F(SignatureTidierRun, TheHeadsSignatureIsTidiedFromThePicturesWindow)
{
    // A photographed signature to drop on the tidier: dark strokes on unevenly lit paper,
    // turned 4 degrees, with noise.
    const std::filesystem::path photo = home.Root() / "signature-photo.jpg";
    ASSERT_EQ(qm::test::RunTool({ "convert", "-size", "1200x800", "radial-gradient:#fdfbf2-#d0cdc4", "(", "-size",
                  "1200x800", "xc:none", "-stroke", "#1b2040", "-strokewidth", "6", "-fill", "none", "-draw",
                  "path 'M 300,420 C 350,260 420,260 440,420 S 520,560 580,380 C 620,300 680,310 700,420'", "-draw",
                  "line 280,460 900,460", "-stroke", "none", "-fill", "#1b2040", "-font", "DejaVu-Sans-Oblique",
                  "-pointsize", "90", "-draw", "text 720,440 'Oak'", "-background", "none", "-rotate", "4", "-gravity",
                  "center", "-extent", "1200x800", ")", "-gravity", "center", "-composite", "-attenuate", "0.3",
                  "+noise", "Gaussian", "-quality", "90", photo.string() })
                  .exitCode,
        0);

    WriteSettings("theme=1\nanimations=false\nclick_sounds=false\n");
    auto run = Start({ "--school", "oakfield", "--username", "oakfield" },
        { { "QM_PASSWORD", "Acorn-Admin-1" }, { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" }, CommandChannel::On);
    Window window = x.WaitForWindow(kSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 5)) << run->StandardError();
    Picture main = qm::test::Shot(window, "tidier-run-main");

    // Admin > Pictures, then the head's signature, then Tidy...
    qm::test::ChooseAdminItem(*run, window, qm::test::AdminItem::Pictures);
    qm::test::HoldForFrames(*run);
    Picture pictures = qm::test::Shot(window, "tidier-run-pictures");
    qm::test::Click(*run, window, 233, 284);
    // The Pictures window is centred at its first size; Tidy... is the third button of its
    // foot, whose row is 37 pixels above the window's bottom edge. It is pressed once the
    // signature has come (its dark ink in the form's preview), so that the tidier has it.
    const int pw = std::min(int(main.width * 0.95), 1000), ph = std::min(int(main.height * 0.92), 640);
    const int px = (main.width - pw) / 2, py = (main.height - ph) / 2;
    Picture chosen;
    ASSERT_TRUE(WaitFor([&] {
        qm::test::HoldForFrames(*run);
        chosen = qm::test::Shot(window, "tidier-run-chosen");
        int ink = 0;
        for (int y = py + 220; y < py + 500; ++y)
            for (int x = px + 470; x < px + pw - 20; ++x)
                ink += chosen.Distance(x, y, { 15, 30, 90 }) <= 30;
        return ink > 500;
    })) << "the head's signature didn't show in the form";
    qm::test::Click(*run, window, px + 8 + 2 * 108 + 50, py + ph - 37);
    qm::test::HoldForFrames(*run);
    Picture tidier;
    ASSERT_TRUE(WaitFor([&] {
        qm::test::HoldForFrames(*run);
        tidier = qm::test::Shot(window, "tidier-run-stored");
        return RedLinePixels(tidier) > 100;
    })) << "the tidier with its signature line didn't show";

    // A photograph dropped on the tidier's canvas replaces the stored signature.
    const int tw = std::min(int(main.width * 0.95), 1180);
    const int tx = (main.width - tw) / 2;
    qm::test::MoveTo(*run, window, tx + 200, main.height / 2);
    EXPECT_EQ(run->Send("@drop " + photo.string()), "ok");
    Picture dropped;
    ASSERT_TRUE(WaitFor([&] {
        qm::test::HoldForFrames(*run);
        dropped = qm::test::Shot(window, "tidier-run-photo");
        return dropped.Differences(tidier, tx + 20, main.height / 4, tx + tw - 360, main.height * 3 / 4) > 2000;
    })) << "the dropped photograph didn't show";
    EXPECT_GT(RedLinePixels(dropped), 100);

    // Use it: back in the Pictures window's form, to be saved there.
    const int th = std::min(int(main.height * 0.92), 720);
    const int ty = (main.height - th) / 2;
    qm::test::Click(*run, window, tx + tw - 8 - 120 - 8 - 60, ty + th - 21);
    Picture handed;
    ASSERT_TRUE(WaitFor([&] {
        qm::test::HoldForFrames(*run);
        handed = qm::test::Shot(window, "tidier-run-handed-back");
        // The strip left of the Pictures window that the tidier covered is as it was.
        return handed.Differences(chosen, tx + 4, ty + 4, px - 4, ty + th - 4) < 40;
    })) << "the tidier didn't close";
    // The form's preview is the tidied signature: blue ink where the stored one had none.
    int blue = 0;
    for (int y = py + 220; y < py + 500; ++y)
        for (int x = px + 470; x < px + pw - 20; ++x)
            blue += handed.Distance(x, y, { 16, 52, 150 }) <= 40 && chosen.Distance(x, y, { 16, 52, 150 }) > 40;
    EXPECT_GT(blue, 1000);
    // Save sends the tidied signature in place of the stored one.
    qm::test::Click(*run, window, px + pw - 8 - 100 - 8 - 50, py + ph - 37);
    qm::json::Value upload;
    ASSERT_TRUE(WaitFor([&] {
        const qm::json::Value log = server.Log();
        for (const qm::json::Value& entry : log.items)
            if (entry.Get("name").Text() == "uploadimage")
                upload = entry;
        return !upload.items.empty() || !upload.keys.empty();
    })) << "nothing was sent";
    const qm::json::Value& fields = upload.Get("fields");
    EXPECT_EQ(fields.Get("old").Text(), "2");
    EXPECT_EQ(fields.Get("imagetype").Text(), "2");
    EXPECT_EQ(fields.Get("offsetx").Text(), "0");
    std::string file;
    ASSERT_TRUE(qm::Base64Decode(fields.Get("graphic").Text(), file));
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(qm::DecodeImageBytes(file, width, height, pixels));
    EXPECT_EQ(width, 500) << "50 mm at 10 pixels a millimetre";
    bool seeThrough = false;
    for (size_t i = 3; i < pixels.size(); i += 4)
        seeThrough |= pixels[i] == 0;
    EXPECT_TRUE(seeThrough) << "clear paper";
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "tidier-run-saved");

    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
