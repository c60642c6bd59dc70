// Making the tour's video at 720p in the real window host (an Xvfb of its own, Mesa's software
// OpenGL), as tutorial.video makes it, with no voice:
//   - video seconds made per second of wall clock;
//   - the share each frame's readback takes: the frame picture read from the GL device (bottom
//     row first, turned top row first) and put in the writer's byte order, against the writer's
//     own time for the frame (target: the readback adds at most a third to it).

#include "against_reference.h"
#include "app/app.h"
#include "app/frame.h"
#include "app/glfw_host.h"
#include "app/start_up.h"
#include "school/demo_school.h"
#include "support/temp_home.h"
#include "tutorial/tutorial_run.h"
#include "tutorial/video_maker.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Before main: without a display of its own, the bench starts itself again under one.
[[maybe_unused]] const bool kOwnDisplay = [] {
    if (std::getenv("QM_BENCH_OWN_DISPLAY"))
        return true;
    setenv("QM_BENCH_OWN_DISPLAY", "1", 1);
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ignored;
    std::vector<std::string> args = { QM_WITH_DISPLAY, std::filesystem::read_symlink("/proc/self/exe", ignored).string() };
    bool first = true;
    for (size_t start = 0, end; start < line.size(); start = end + 1) {
        end = line.find('\0', start);
        if (end == std::string::npos)
            end = line.size();
        if (!first)
            args.push_back(line.substr(start, end - start));
        first = false;
    }
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(QM_WITH_DISPLAY, argv.data());
    std::fprintf(stderr, "couldn't start under %s\n", QM_WITH_DISPLAY);
    std::exit(1);
}();

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The real writer, its own time kept.
class TimedWriter : public qm::platform::VideoWriter {
public:
    TimedWriter(std::unique_ptr<qm::platform::VideoWriter> inner, double& seconds, int& frames)
        : m_inner(std::move(inner)), m_seconds(seconds), m_frames(frames)
    {
    }
    bool WriteFrame(const unsigned char* pixels, int rowPitch) override
    {
        const auto start = Clock::now();
        const bool ok = m_inner->WriteFrame(pixels, rowPitch);
        m_seconds += Seconds(Clock::now() - start);
        m_frames += ok;
        return ok;
    }
    bool WriteSound(const qm::audio::Wave& sound) override { return m_inner->WriteSound(sound); }
    bool Finish(std::string& error) override
    {
        const auto start = Clock::now();
        const bool ok = m_inner->Finish(error);
        m_seconds += Seconds(Clock::now() - start);
        return ok;
    }
    int FrameCount() override { return m_inner->FrameCount(); }

private:
    std::unique_ptr<qm::platform::VideoWriter> m_inner;
    double& m_seconds;
    int& m_frames;
};

void TourVideoAt720p(benchmark::State& state)
{
    qm::test::TempHome home;
    qm::App app;
    qm::GlfwHost host { app };
    qm::LoadSettings(app);
    app.settings.tutorial_voice = "off";
    app.settings.animations = false;
    std::string error;
    if (!host.StartWindowSystem(error)
        || host.CreateMainWindow({ 0, 0, 1280, 1000 }, "Slatewise", error) != qm::WindowFailure::None
        || !qm::InitUi(app, host)) {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    app.uiRunning = true;
    host.Show(false);
    app.school = app.demoSchool = qm::demo::MakeSchool();
    app.openClass = qm::demo::MakeClassData();
    app.RegisterCommands();
    app.screen = 4;
    app.userName = app.school.teachers.front().login;
    for (int i = 0; i < 3; ++i)
        qm::DrawFrame(app);

    double writerSeconds = 0;
    int written = 0;
    app.video.opener = [&](const std::filesystem::path& path, int width, int height, int fps, bool sound,
                           std::string& reason) -> std::unique_ptr<qm::platform::VideoWriter> {
        auto inner = qm::platform::OpenVideoWriter(path, width, height, fps, sound, reason);
        if (!inner)
            return nullptr;
        return std::make_unique<TimedWriter>(std::move(inner), writerSeconds, written);
    };

    const std::string tour = qm::BuiltinTutorialRuns().front().text;
    qm::VideoOptions options;
    options.width = 1280;
    options.height = 720;
    options.output = home.Root() / "tour.mp4";
    options.voice = "off";

    double wall = 0;
    for (auto _ : state) {
        writerSeconds = 0;
        written = 0;
        const auto start = Clock::now();
        if (!app.MakeVideo(tour, options, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        while (app.video.making)
            qm::DrawFrame(app);
        wall = Seconds(Clock::now() - start);
    }

    // The readback of one frame, alone: the picture read from the device in the writer's byte
    // order and turned top row first, as each frame of the video was.
    double readback = 0;
    const int rounds = 60;
    if (host.ShowFramePictureBlueFirst(1280, 720, [](const uint8_t*, int) { })) {
        qm::DrawFrame(app);
        const auto start = Clock::now();
        for (int i = 0; i < rounds; ++i)
            benchmark::DoNotOptimize(host.device.ReadFrame());
        readback = Seconds(Clock::now() - start) / rounds;
        host.DropFramePicture();
    }
    const double videoSeconds = double(written) / 30.0;
    const double writerPerFrame = written > 0 ? writerSeconds / written : 0;
    state.counters["video_s_per_s"] = wall > 0 ? videoSeconds / wall : 0;
    state.counters["readback_ms"] = readback * 1000;
    state.counters["writer_ms"] = writerPerFrame * 1000;
    state.counters["frame_ms"] = written > 0 ? wall / written * 1000 : 0;
    std::printf("%s\n%d frames (%.1f s of video) in %.1f s: %.2f video seconds a second; per frame %.2f ms, of which "
                "the writer %.2f ms and the readback %.2f ms (%.0f%% of the frame)\n",
        app.status.c_str(), written, videoSeconds, wall, wall > 0 ? videoSeconds / wall : 0,
        written > 0 ? wall / written * 1000 : 0, writerPerFrame * 1000, readback * 1000,
        written > 0 && wall > 0 ? readback / (wall / written) * 100 : 0);
    qm::bench::AddFigure({ "Tour video at 720p: video made", wall > 0 ? videoSeconds / wall : 0, "the wall clock", 1.0,
        "video s/s", 0, true });
    qm::bench::AddFigure({ "Tour video at 720p: readback per frame", readback * 1000, "the writer's own time",
        writerPerFrame * 1000, "ms", 1.0 / 3.0, false });

    app.uiRunning = false;
    qm::Shutdown(app);
    host.ReleaseDevice();
    host.Destroy();
}
BENCHMARK(TourVideoAt720p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}
