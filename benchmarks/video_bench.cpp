// The video writers against FFmpeg's own tools, in the same run (against_reference.h):
//   - ToNv12 of a 1920 x 1080 frame against libswscale converting the same BGRA frame to NV12
//     in BT.709 studio range (target: at least as fast);
//   - Mp4Writer on 300 such frames against the ffmpeg command encoding the same raw BGRA
//     frames with libx264 at the High profile and the same bit rate (target: at least 0.8 of
//     its speed, so at most 1.25 times its time);
//   - AddMp4ChaptersToFile on a 1 GB file (targets: under 1 s, and a few MB of memory).

#include "against_reference.h"
#include "tutorial/mp4_chapters.h"
#include "voice/mp4_writer.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kFrames = 300;

// Frame i of a screen-like picture: flat panels with text-like strokes, the strokes moving a
// little each frame, so the encoder has real work and both sides get the same pictures.
class Scene {
public:
    Scene() : base(size_t(kWidth) * kHeight * 4)
    {
        std::mt19937 random(11);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                unsigned char* p = &base[(size_t(y) * kWidth + x) * 4];
                const bool panel = (x / 480 + y / 270) % 2 == 0;
                const bool stroke = (y % 18) < 12 && (random() % 5) == 0;
                const unsigned char shade = stroke ? 40 : panel ? 245 : 225;
                p[0] = shade, p[1] = shade, p[2] = (unsigned char)(shade - (panel ? 0 : 20)), p[3] = 255;
            }
        }
    }
    // The frame: the base scrolled by i rows.
    const unsigned char* Frame(int i, std::vector<unsigned char>& out) const
    {
        out.resize(base.size());
        const size_t row = size_t(kWidth) * 4;
        const int shift = (i * 3) % kHeight;
        std::memcpy(out.data(), base.data() + shift * row, (kHeight - shift) * row);
        std::memcpy(out.data() + (kHeight - shift) * row, base.data(), shift * row);
        return out.data();
    }

private:
    std::vector<unsigned char> base;
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The ffmpeg command fed the frames on its standard input; seconds, or -1 when it failed.
double RunFfmpeg(const Scene& scene, const std::filesystem::path& out)
{
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string rate = std::to_string(qm::platform::Mp4Writer::BitRate(kWidth, kHeight, kFps));
    std::vector<std::string> args = { "ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra",
        "-s", size, "-r", std::to_string(kFps), "-i", "pipe:0", "-c:v", "libx264", "-profile:v", "high", "-b:v", rate,
        "-pix_fmt", "yuv420p", "-f", "mp4", out.string() };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (spawned != 0) {
        ::close(fds[1]);
        return -1;
    }
    std::vector<unsigned char> frame;
    bool written = true;
    for (int i = 0; i < kFrames && written; ++i) {
        const unsigned char* p = scene.Frame(i, frame);
        size_t left = frame.size();
        while (left > 0) {
            const ssize_t put = ::write(fds[1], p, left);
            if (put <= 0) {
                written = false;
                break;
            }
            p += put;
            left -= size_t(put);
        }
    }
    ::close(fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = Seconds(start);
    return written && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double RunOurs(const Scene& scene, const std::filesystem::path& out)
{
    const auto start = std::chrono::steady_clock::now();
    qm::platform::Mp4Writer writer;
    std::string error;
    if (!writer.Open(out, kWidth, kHeight, kFps, false, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return -1;
    }
    std::vector<unsigned char> frame;
    for (int i = 0; i < kFrames; ++i) {
        if (!writer.WriteFrame(scene.Frame(i, frame), kWidth * 4))
            return -1;
    }
    if (!writer.Finish(error))
        return -1;
    return Seconds(start);
}

long PeakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

std::string Be32(uint64_t v)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (24 - 8 * i)) & 0xFF));
    return out;
}

// A 1 GB file as the mov muxer lays it out: the media (sparse), then a movie box of 64 KB.
bool MakeLargeFile(const std::filesystem::path& path)
{
    const uint64_t media = uint64_t(1) << 30;
    std::string head = Be32(16) + "ftypisom" + std::string(4, '\0') + Be32(1) + "mdat";
    for (int i = 0; i < 8; ++i)
        head.push_back(char(((media + 16) >> (56 - 8 * i)) & 0xFF));
    std::string moov = Be32(8 + 65536) + "mvhd" + std::string(65536, 'm') + Be32(8 + 12) + "udta" + Be32(12) + "meta"
        + "tags";
    moov = Be32(8 + moov.size()) + "moov" + moov;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const uint64_t moovAt = head.size() + media;
    const bool ok = ::pwrite(fd, head.data(), head.size(), 0) == ssize_t(head.size())
        && ::pwrite(fd, moov.data(), moov.size(), off_t(moovAt)) == ssize_t(moov.size());
    ::close(fd);
    return ok;
}

}

int main(int argc, char** argv)
{
    static Scene scene;
    static std::vector<unsigned char> frame;
    scene.Frame(17, frame);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qm-video-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    // ToNv12 against libswscale, BGRA to NV12 in BT.709 studio range.
    static std::vector<unsigned char> ours(size_t(kWidth) * kHeight * 3 / 2);
    static std::vector<unsigned char> theirs(ours.size());
    static SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_NV12,
        SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) {
        std::fprintf(stderr, "libswscale couldn't be set up\n");
        return 1;
    }
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 1 << 16, 1 << 16, 1 << 16);
    auto swscale = [] {
        const uint8_t* src[1] = { frame.data() };
        const int srcStride[1] = { kWidth * 4 };
        uint8_t* dst[2] = { theirs.data(), theirs.data() + size_t(kWidth) * kHeight };
        const int dstStride[2] = { kWidth, kWidth };
        return sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride) == kHeight;
    };
    auto nv12 = [] {
        qm::platform::Mp4Writer::ToNv12(frame.data(), kWidth * 4, kWidth, kHeight, ours.data(), kWidth,
            ours.data() + size_t(kWidth) * kHeight, kWidth);
        benchmark::DoNotOptimize(ours.data());
        return true;
    };
    // Both make nearly the same luma before either is timed (their rounding differs by a step;
    // libswscale filters the chroma where ours averages each block).
    swscale();
    nv12();
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
        if (std::abs(int(ours[i]) - int(theirs[i])) > 3) {
            std::fprintf(stderr, "ToNv12 and libswscale differ at byte %zu: %d and %d\n", i, ours[i], theirs[i]);
            return 1;
        }
    }
    qm::bench::Comparison conversion;
    conversion.name = "ToNv12/1920x1080";
    conversion.reference = "libswscale";
    conversion.bytesPerRun = double(frame.size());
    conversion.unit = benchmark::kMicrosecond;
    conversion.maxTimeRatio = 1.0;
    qm::bench::CompareRuns(conversion, nv12, swscale);

    // 300 frames through Mp4Writer and through the ffmpeg command.
    qm::bench::Comparison encoding;
    encoding.name = "Mp4Writer/300 frames 1920x1080";
    encoding.reference = "ffmpeg -c:v libx264";
    encoding.unit = benchmark::kMillisecond;
    encoding.minRounds = 3;
    encoding.minSeconds = 0;
    encoding.maxTimeRatio = 1.25;
    const auto oursFile = folder / "ours.mp4";
    const auto theirsFile = folder / "theirs.mp4";
    qm::bench::CompareMeasured(encoding, [oursFile] { return RunOurs(scene, oursFile); },
        [theirsFile] { return RunFfmpeg(scene, theirsFile); });

    // Chapters into a 1 GB file.
    const auto large = folder / "large.mp4";
    benchmark::RegisterBenchmark("AddMp4ChaptersToFile/1GB", [large](benchmark::State& state) {
        if (!MakeLargeFile(large)) {
            state.SkipWithError("the 1 GB file couldn't be made");
            return;
        }
        std::vector<qm::TimedText> chapters;
        for (int i = 0; i < 40; ++i)
            chapters.push_back({ i * 30.0, i * 30.0 + 30, "Chapter " + std::to_string(i + 1) });
        std::vector<double> seconds;
        long peakGrowth = 0;
        for (auto _ : state) {
            // The peak resident size starts again from here ("5" resets it).
            std::ofstream("/proc/self/clear_refs") << "5";
            const long before = PeakKilobytes();
            const auto start = std::chrono::steady_clock::now();
            std::string error;
            if (!qm::AddMp4ChaptersToFile(large, chapters, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            seconds.push_back(Seconds(start));
            peakGrowth = std::max(peakGrowth, PeakKilobytes() - before);
        }
        std::sort(seconds.begin(), seconds.end());
        const double median = seconds[seconds.size() / 2];
        state.counters["peak_growth_kB"] = double(peakGrowth);
        qm::bench::AddFigure({ "AddMp4ChaptersToFile on a 1 GB file", median * 1000, "the budget", 1000, "ms", 1, false });
        qm::bench::AddFigure({ "AddMp4ChaptersToFile on a 1 GB file, peak memory growth", peakGrowth / 1024.0,
            "a few MB", 4, "MB", 1, false });
    })->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

    const int code = qm::bench::RunComparisons(argc, argv);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return code;
}
