// run-under: with-display
// End-to-end: the real program's start options and failures, watched from outside.

#include "slatewise_run.h"
#include "platform/test_servers.h"

#include <stb_image.h>
#include <sys/stat.h>

using qm::test::ReadText;
using qm::test::SlatewiseRun;
using qm::test::TempDir;
using qm::test::WaitFor;
using qm::test::WebServer;

namespace {

using Slatewise = qm::test::SlatewiseProgramTest;

const char* kUsage = "Options: -school CODE  -username NAME  -password PASS  -invisible  -documents  -temp  "
                     "-path FOLDER  --data-dir FOLDER  -demo";


TEST_F(Slatewise, OptionErrorIsShownAndStartGoesOn)
{
    // The user name names no teacher, so the demonstration stays on its sign-in screen.
    auto run = Start({ "-demo", "-username", "NOBODY", "-bogus" });
    ASSERT_TRUE(run->WaitForFrames(1)) << run->StandardError();
    std::string expected = std::string("Slatewise: Unknown command: -bogus\n\n") + kUsage + "\n";
    EXPECT_NE(run->StandardError().find(expected), std::string::npos) << run->StandardError();
    // Started with what was read before the error: the demonstration option's size.
    auto geometry = x.GeometryOf(x.WaitForWindow("Slatewise"));
    EXPECT_EQ(geometry.width, 664u);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(Slatewise, OptionErrorBoxGoesThroughZenity)
{
    // A stand-in zenity that notes its arguments, found on PATH as the real one would be.
    std::filesystem::path bin = home.Root() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::path log = home.Root() / "zenity.txt";
    std::ofstream(bin / "zenity") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << log.string() << "\nexit 0\n";
    std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
    std::string path = bin.string() + ":" + std::getenv("PATH");
    SlatewiseRun run(home.Root(), { "stray" }, { { "PATH", path } });
    ASSERT_TRUE(run.WaitForFrames(1)) << run.StandardError();
    std::string arguments = ReadText(log);
    EXPECT_EQ(arguments.rfind("--error\n--no-markup\n--title=Slatewise\n--text=Unknown parameter: stray\n\nOptions: -school CODE", 0), 0u)
        << arguments;
    EXPECT_EQ(Close(run), 0);
}

TEST_F(Slatewise, FailuresEndWithTheirMessagesAndExitCodeOne)
{
    {
        // A driver that offers only OpenGL 3.0.
        auto run = Start({}, { { "MESA_GL_VERSION_OVERRIDE", "3.0" } });
        EXPECT_EQ(run->Wait(), 1);
        EXPECT_NE(run->StandardError().find("Slatewise: OpenGL 3.3 couldn't start on this computer, so the program can't run.\n"),
            std::string::npos)
            << run->StandardError();
        EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    }
    {
        // No display at all: the window can't be made, and there is no box to show.
        auto run = Start({}, {}, { "DISPLAY", "WAYLAND_DISPLAY" });
        EXPECT_EQ(run->Wait(), 1);
        EXPECT_EQ(run->StandardError().find("OpenGL 3.3"), std::string::npos) << run->StandardError();
        EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    }
}

TEST_F(Slatewise, PasswordOptionIsGoneFromTheProcessList)
{
    const std::vector<std::string> starts[] = {
        { "-school", "ab1", "-password", "Sw0rdfish!" },
        // An earlier option's value that reads "-password" doesn't move the wipe off the password.
        { "-school", "ab1", "-run", "-password", "-password", "Sw0rdfish!" },
    };
    for (const auto& arguments : starts) {
        SCOPED_TRACE(arguments.size());
        auto run = Start(arguments);
        ASSERT_TRUE(run->WaitForFrames(1)) << run->StandardError();
        std::string commandLine = ReadText("/proc/" + std::to_string(run->Pid()) + "/cmdline");
        EXPECT_NE(commandLine.find("-school"), std::string::npos);
        EXPECT_EQ(commandLine.find("Sw0rdfish!"), std::string::npos);
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
    }
}

TEST_F(Slatewise, DataFolderChoices)
{
    {
        // QM_DATA_DIR: the Settings and Local folders inside it.
        std::filesystem::path data = home.Root() / "data-dir";
        auto run = Start({ "-demo" }, { { "QM_DATA_DIR", data.string() } });
        ASSERT_TRUE(run->WaitForFrames(1)) << run->StandardError();
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
        EXPECT_TRUE(std::filesystem::exists(data / "Settings" / "settings.ini"));
        EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    }
    {
        // "temp": this user's private folder in the runtime folder.
        auto run = Start({ "-demo", "-temp" });
        ASSERT_TRUE(run->WaitForFrames(1)) << run->StandardError();
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
        std::filesystem::path folder = home.Root() / "runtime" / "Slatewise";
        EXPECT_TRUE(std::filesystem::exists(folder / "Settings" / "settings.ini"));
        struct stat status {};
        ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
    }
    {
        // A temporary folder others may open is refused, and nothing starts.
        std::filesystem::path folder = home.Root() / "runtime" / "Slatewise";
        ::chmod(folder.c_str(), 0777);
        auto run = Start({ "-demo", "-temp" });
        EXPECT_EQ(run->Wait(), 1);
        EXPECT_NE(run->StandardError().find("Slatewise: The temporary data folder " + folder.string() + " can't be used safely"),
            std::string::npos)
            << run->StandardError();
        EXPECT_EQ(run->Frames(), -1);
    }
}

TEST_F(Slatewise, BridgeModeShowsNoWindowAndWritesNoSettings)
{
    // Its standard input is /dev/null: no request, so it ends at once, and starts no copy.
    auto run = Start({ "--mcp" });
    EXPECT_EQ(run->Wait(), 0);
    EXPECT_EQ(run->Frames(), -1);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

// The start's sign-in into the demonstration school saves its teacher once the first frame is
// up, in that start, not only when the program closes.
TEST_F(Slatewise, TheStartsSignInIsSavedWhileTheProgramRuns)
{
    auto run = Start({ "-demo" });
    ASSERT_TRUE(run->WaitForFrames(1)) << run->StandardError();
    auto savedTeacher = [&] {
        const std::string text = ReadText(SettingsFile());
        const size_t at = text.find("\nlast_user=");
        return at == std::string::npos ? std::string() : text.substr(at + 11, text.find('\n', at + 1) - at - 11);
    };
    EXPECT_TRUE(WaitFor([&] { return !savedTeacher().empty(); })) << ReadText(SettingsFile());
    const std::string teacher = savedTeacher();
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
    EXPECT_EQ(savedTeacher(), teacher);
}

// The daily download checks wait for the window's first frame; they still run in that start,
// the suggested AI models' among them.
TEST_F(Slatewise, DailyModelListIsFetchedOnceTheWindowIsUp)
{
    TempDir site;
    WebServer server;
    ASSERT_TRUE(server.Start({}, {}, site.Path()));
    const std::string models = R"({"providers":{"anthropic":{"default":"claude-start-1"}}})";
    std::ofstream(site.Path() / "models.json", std::ios::binary) << models;
    const std::filesystem::path cached = home.DataHome() / "Slatewise" / "ai-models.json";
    auto run = Start({ "-demo" }, { { "QM_AI_MODELS_URL", server.Url("/files/models.json") } });
    ASSERT_TRUE(run->WaitForFrames(1)) << run->StandardError();
    EXPECT_TRUE(WaitFor([&] { return ReadText(cached) == models; })) << ReadText(cached);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
    const std::string requested = qm::test::RunTool({ "curl", "-s", server.Url("/log") }).output;
    EXPECT_NE(requested.find("/files/models.json"), std::string::npos) << requested;
}

}

namespace {

// The libraries only some features use are loaded by those features, never for the first
// frame: the demonstration school's writing screen comes up without any of them.
TEST_F(Slatewise, TheFirstFrameLoadsNoneOfTheFeaturesOwnLibraries)
{
    auto run = Start({ "-demo" });
    ASSERT_TRUE(run->WaitForFrames(1)) << run->StandardError();
    const std::string maps = ReadText("/proc/" + std::to_string(run->Pid()) + "/maps");
    ASSERT_NE(maps.find("libglfw.so"), std::string::npos) << maps;
    for (const char* name : { "/libsecret-1.so", "/libglib-2.0.so", "/libgio-2.0.so", "/libgobject-2.0.so", "/libtiff.so",
             "/libwebp.so", "/libwebpdemux.so", "/libcups.so", "/libpulse-simple.so", "/libespeak-ng.so", "/libavcodec.so" })
        EXPECT_EQ(maps.find(name), std::string::npos) << name;
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

}
