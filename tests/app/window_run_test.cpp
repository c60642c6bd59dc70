// run-under: with-display
// End-to-end: the real program's window under a virtual display, watched from outside.

#include "slatewise_run.h"

#include <stb_image.h>
#include <sys/stat.h>

using qm::test::ReadText;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;

namespace {

using Slatewise = qm::test::SlatewiseProgramTest;

TEST_F(Slatewise, WindowTakesTheFirstScreensSizeCentred)
{
    struct Case {
        const char* name;
        std::string settings;
        std::vector<std::string> arguments;
        unsigned width;
        unsigned height;
    } cases[] = {
        { "first start", "", {}, 382, 432 },
        // A user name that names no teacher keeps the demonstration on its sign-in screen.
        { "demonstration", "", { "-demo", "-username", "NOBODY" }, 664, 606 },
        { "a school listed", "school_code=AB12\n", {}, 664, 606 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(SettingsFile());
        if (!c.settings.empty())
            WriteSettings(c.settings);
        auto run = Start(c.arguments);
        ASSERT_TRUE(run->WaitForFrames(1)) << run->StandardError();
        Window window = x.WaitForWindow("Slatewise");
        ASSERT_NE(window, 0u);
        auto geometry = x.GeometryOf(window);
        EXPECT_EQ(geometry.width, c.width);
        EXPECT_EQ(geometry.height, c.height);
        // Centred in the 1280 x 1024 screen, halves rounded down.
        EXPECT_EQ(geometry.x, (1280 - (int)c.width) / 2);
        EXPECT_EQ(geometry.y, (1024 - (int)c.height) / 2);
        EXPECT_EQ(x.ClassOf(window), "SlatewiseWindow");
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
    }
}

TEST_F(Slatewise, ScreenshotThroughTheFramePicture)
{
    WriteSettings("show_performance=true\n");
    std::filesystem::path shot = home.Root() / "shot.png";
    // The sign-in screen: the user name names no teacher.
    auto run = Start({ "-demo", "-username", "NOBODY" }, { { "QM_SCREENSHOT", shot.string() } });
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(shot); })) << run->StandardError();

    std::string png = ReadText(shot);
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load_from_memory((const unsigned char*)png.data(), (int)png.size(), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 664);
    EXPECT_EQ(height, 606);
    // The sign-in screen in the light theme, with its form at the left and the performance
    // overlay's text and graph in the top-right corner.
    size_t light = 0;
    size_t inkTopRight = 0;
    size_t ink = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = pixels + ((size_t)y * width + x) * 4;
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
                ++light;
                continue;
            }
            ++ink;
            if (x > width * 2 / 3 && y < height / 6)
                ++inkTopRight;
        }
    }
    stbi_image_free(pixels);
    EXPECT_GT(light, (size_t)width * height / 2);
    EXPECT_GT(ink, 1000u);
    EXPECT_GT(inkTopRight, 200u);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(Slatewise, SleepsWhenNothingChanges)
{
    // Without the report's fade-in: it steps at most 50 ms a frame, so on a loaded machine,
    // where a frame can take a third of a second, it was still running after a second of few
    // frames, and its last frames fell into the idle seconds counted below.
    WriteSettings("animations=false\n");
    auto run = Start({ "-demo" });
    ASSERT_TRUE(run->WaitForFrames(4)) << run->StandardError();
    // Past the start-up frames (a second with a frame each half second or less): count what
    // two idle seconds cost.
    for (const auto end = qm::test::WaitDeadline(); std::chrono::steady_clock::now() < end;) {
        const int before = run->Frames();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (run->Frames() - before <= 3)
            break;
    }
    int framesBefore = run->Frames();
    double cpuBefore = run->CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    int frames = run->Frames() - framesBefore;
    double cpu = run->CpuSeconds() - cpuBefore;
    // A frame each half second when idle: a handful, never a hundred.
    EXPECT_LE(frames, 8);
    EXPECT_GE(frames, 1);
    // Each of those frames lays the report out and draws it, which takes tens of milliseconds
    // in the sanitized build on a loaded machine; a loop that never sleeps would take a whole
    // core, two CPU seconds.
    EXPECT_LT(cpu, 1.0) << "CPU seconds over two idle seconds";
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(Slatewise, AWindowUncoveredShowsItsPictureAgain)
{
    // A frame that shows what the window already shows isn't presented again; a window that
    // was covered has lost those pixels and must be given them again.
    WriteSettings("animations=false\n");
    auto run = Start({ "-demo" });
    ASSERT_TRUE(run->WaitForFrames(4)) << run->StandardError();
    Window window = x.WaitForWindow("Slatewise");
    ASSERT_NE(window, 0u);
    qm::test::HoldForFrames(*run);
    qm::test::HoldForFrames(*run);
    const qm::test::Picture before = qm::test::Shot(window, "uncovered-before");

    // A plain window over the middle of ours, then gone again.
    Display* display = x.Get();
    const auto at = x.GeometryOf(window);
    Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), at.x + 40, at.y + 40, at.width - 80,
        at.height - 80, 0, 0, 0);
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    XChangeWindowAttributes(display, cover, CWOverrideRedirect, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    qm::test::HoldForFrames(*run);
    const qm::test::Picture covered = qm::test::Shot(window, "uncovered-covered", false);
    ASSERT_EQ(covered.width, before.width);
    EXPECT_TRUE(covered.Differs(before, int(at.width) / 2, int(at.height) / 2)) << "the cover isn't shown";
    XDestroyWindow(display, cover);
    XSync(display, False);
    qm::test::HoldForFrames(*run);
    qm::test::HoldForFrames(*run);
    const qm::test::Picture after = qm::test::Shot(window, "uncovered-after");
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    size_t differ = 0;
    for (int py = 0; py < after.height; ++py) {
        for (int px = 0; px < after.width; ++px)
            differ += after.Differs(before, px, py);
    }
    EXPECT_EQ(differ, 0u) << "pixels unlike the picture before the window was covered";
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(Slatewise, CloseRequestEndsWithExitCodeZeroAfterShutDown)
{
    // On the sign-in screen, which saves nothing before shut-down.
    auto run = Start({ "-demo", "-username", "NOBODY" });
    ASSERT_TRUE(run->WaitForFrames(1)) << run->StandardError();
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
    // Shut-down saved the settings (with the demonstration school chosen and the layout
    // version taken up) and the UI library wrote its layout.
    std::string settings = ReadText(SettingsFile());
    EXPECT_EQ(settings.rfind("# Settings:", 0), 0u);
    EXPECT_NE(settings.find("\nlayout_version=3\n"), std::string::npos);
    EXPECT_NE(settings.find("\nlast_school_code=0\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(LayoutFile()));
    EXPECT_EQ(run->StandardError().find("ERROR"), std::string::npos) << run->StandardError();
}

TEST_F(Slatewise, GuestRunKeepsSettingsAndLayoutBytes)
{
    const std::string settings = "# kept as written\ntheme=2\nunknown_key=1\n  layout_version = 7\n";
    WriteSettings(settings);
    const std::string layout = "[Window][Debug##Default]\nPos=60,60\nSize=400,400\nCollapsed=0\n\n";
    std::ofstream(LayoutFile(), std::ios::binary) << layout;
    auto run = Start({ "-demo", "-guest" });
    ASSERT_TRUE(run->WaitForFrames(3)) << run->StandardError();
    Window window = x.WaitForWindow("Slatewise");
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(x.Get(), window, &name) && name);
    EXPECT_NE(std::string(name).find("tutorial window (nothing here is kept)"), std::string::npos) << name;
    XFree(name);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
    EXPECT_EQ(ReadText(SettingsFile()), settings);
    EXPECT_EQ(ReadText(LayoutFile()), layout);
}

}
