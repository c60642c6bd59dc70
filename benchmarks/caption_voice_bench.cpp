// The caption voice work: preparing the tour's clips with espeak-ng from an empty clip folder,
// against preparing them again from the folder, in the same run (the cached pass at most a
// twentieth of the first); and the UI thread's CPU time for a headless frame of the main window
// while clip workers run, against the same frame with none running (at most 10 % more).

#include "against_reference.h"

#include "app/app.h"
#include "school/demo_school.h"
#include "tutorial/tutorial_run.h"
#include "voice/caption_voice.h"

#include "writing_screen.h"

#include "../tests/app/test_host.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kVoice = "gmw/en-GB-x-rp";

double ThreadCpuSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Makes (or reads) every text into `folder` on this thread; the seconds it took.
double PrepareClips(const std::vector<std::string>& texts, const fs::path& folder)
{
    qm::tts::ClipJob job;
    job.work = std::make_shared<qm::VoiceWork>();
    job.texts = texts;
    job.voiceId = kVoice;
    job.clipFolder = folder;
    const auto start = std::chrono::steady_clock::now();
    qm::tts::RunClipJob(job);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::lock_guard<std::mutex> hold(job.work->lock);
    for (const auto& [text, wave] : job.work->clips)
        if (wave.samples.empty())
            std::fprintf(stderr, "no clip for \"%s\"\n", text.c_str());
    return seconds;
}

class MainWindow {
public:
    MainWindow()
    {
        unsetenv("QM_RUN_COMMAND");
        qm::bench::SetUpWritingScreen(app, host, "qm-bench-caption-voice", qm::demo::MakeClassData());
        for (int i = 0; i < 3; ++i)
            qm::DrawFrame(app);
    }

    // Keeps a worker making clips: a new work of texts never made before whenever the last is done.
    void KeepWorkersBusy()
    {
        if (!app.VoiceReady())
            return;
        qm::TutorialRun run;
        for (int i = 0; i < 6; ++i) {
            qm::TutorialEvent caption;
            caption.kind = qm::TutorialEvent::kCaption;
            caption.text = "Busy caption number " + std::to_string(++m_serial) + ", spoken while the frame is drawn.";
            run.events.push_back(caption);
        }
        app.StartVoiceWork(run, kVoice);
    }

    qm::test::ImGuiContextScope context;
    qm::test::TestHost host;
    qm::App app;

private:
    long m_serial = 0;
};

}

int main(int argc, char** argv)
{
    // The tour's captions.
    std::vector<std::string> texts;
    {
        qm::TutorialRun tour;
        std::string error;
        for (const qm::BuiltinTutorialRun& builtin : qm::BuiltinTutorialRuns())
            if (builtin.id == "tour")
                (void)qm::ParseTutorialRun(builtin.text, tour, error);
        texts = qm::tts::CaptionTexts(tour);
    }
    if (texts.empty()) {
        std::fprintf(stderr, "the tour has no captions\n");
        return 1;
    }

    // [SECTION] Clips from an empty folder, then from the folder, round after round.
    const fs::path root = fs::temp_directory_path() / "qm-bench-caption-clips";
    std::vector<double> ratios, made, read;
    for (int round = 0; round < 5; ++round) {
        const fs::path folder = root / std::to_string(round);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const double first = PrepareClips(texts, folder);
        const double again = PrepareClips(texts, folder);
        made.push_back(first);
        read.push_back(again);
        ratios.push_back(again / first);
    }
    fs::remove_all(root);
    const double ratio = qm::bench::Quantile(ratios, 0.5);
    qm::bench::AddFigure({ "Tour's clips from the clip folder (espeak-ng)", qm::bench::Quantile(read, 0.5) * 1e3,
        "made from an empty folder", qm::bench::Quantile(made, 0.5) * 1e3, "ms", 0.05, false, ratio });

    // [SECTION] The UI thread's frame while workers run.
    static MainWindow window;
    qm::App& app = window.app;
    constexpr int kFrames = 20;
    qm::bench::Comparison frame;
    frame.name = "Main window frame CPU, clip workers running";
    frame.reference = "no workers";
    frame.unit = benchmark::kMicrosecond;
    frame.maxTimeRatio = 1.10;
    qm::bench::CompareMeasured(
        frame,
        [&] {
            window.KeepWorkersBusy();
            const double start = ThreadCpuSeconds();
            for (int i = 0; i < kFrames; ++i)
                qm::DrawFrame(app);
            return (ThreadCpuSeconds() - start) / kFrames;
        },
        [&] {
            app.StopVoice();
            (void)app.VoiceWaker()->Running(); // a worker may still finish its clip meanwhile
            const double start = ThreadCpuSeconds();
            for (int i = 0; i < kFrames; ++i)
                qm::DrawFrame(app);
            return (ThreadCpuSeconds() - start) / kFrames;
        });
    const int code = qm::bench::RunComparisons(argc, argv);
    (void)app.StopVoiceWorkers(qm::tts::kClipWorkerStopWaitMs);
    return code;
}
