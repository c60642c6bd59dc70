// The writing screen while an AI answer streams in, headless, in the UI thread's CPU time: the
// same frame idle against it with a 4,000-word answer arriving (its text growing every frame),
// once with the answer going straight into the section (the frame only polls the job's
// finished flag) and once with AI Copy showing the text so far (copied under the job's lock
// each frame). The aim is at most 1 ms above the idle frame.

#include "ai/ai_job.h"
#include "app/app.h"
#include "app/section_target.h"
#include "app/theme.h"
#include "school/demo_school.h"

#include "writing_screen.h"

#include "../tests/app/test_host.h"
#include "against_reference.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

class WideHost : public qm::test::TestHost {
public:
    void NewFrame() override
    {
        qm::test::TestHost::NewFrame();
        ImGui::GetIO().DisplaySize = ImVec2(1600, 1000);
    }
};

double ThreadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// 4,000 words of an answer, in the stand-in's words.
std::string LongAnswer()
{
    const std::string sentence = "Pupil 1 reads widely and talks about [his/her] books with real care. ";
    std::string text;
    while (text.size() < 4000 * 6)
        text += sentence;
    return text;
}

class StreamingScreen {
public:
    StreamingScreen()
    {
        qm::bench::SetUpWritingScreen(app, host, "qm-bench-ai-writing", qm::demo::MakeClassData());
        app.settings.animations = false;
        app.currentPupil = 0;
        app.currentSection = 0;
        // The AI writing target: the first pupil's first section.
        qm::App::AiWriting& w = app.aiWriting;
        w.target = qm::internal::MakeTarget(app, 0, 0);
        w.classId = app.openClass.classId;
        w.reportSetId = app.openClass.reportSetId;
        w.className = app.openClass.className;
        w.reportSetName = app.openClass.reportSetName;
        w.namesPupils = app.openClass.pupils;
        w.sentText = app.openClass.reports[0].sections[0].text;
        w.label = "more formal";
        for (int i = 0; i < 6; ++i)
            qm::DrawFrame(app);
    }

    // The UI thread's CPU time of `frames` frames, in ms a frame; with `streaming` a job holds
    // an answer that grows by a piece each frame up to the whole of `answer`.
    double Measure(int frames, bool streaming, const std::string& answer)
    {
        if (streaming) {
            app.aiWriting.job = std::make_shared<qm::AiJob>(qm::ai::Provider::local);
            app.aiWriting.status = "Asking Mine...";
        }
        const size_t piece = std::max<size_t>(1, answer.size() / size_t(frames));
        const double start = ThreadCpuMs();
        for (int i = 0; i < frames; ++i) {
            if (streaming) {
                std::lock_guard guard(app.aiWriting.job->lock);
                app.aiWriting.job->reader.liveText.assign(answer, 0, std::min(answer.size(), piece * size_t(i + 1)));
            }
            qm::DrawFrame(app);
        }
        const double perFrame = (ThreadCpuMs() - start) / frames;
        app.aiWriting.job.reset();
        return perFrame;
    }

    qm::test::ImGuiContextScope context;
    WideHost host;
    qm::App app;
};

void FrameWhileAnAnswerStreams(benchmark::State& state, bool copyOpen)
{
    StreamingScreen screen;
    screen.app.aiWriting.copyOpen = copyOpen;
    const std::string answer = LongAnswer();
    std::vector<double> idle;
    std::vector<double> streaming;
    for (auto _ : state) {
        idle.push_back(screen.Measure(60, false, answer));
        streaming.push_back(screen.Measure(60, true, answer));
    }
    std::sort(idle.begin(), idle.end());
    std::sort(streaming.begin(), streaming.end());
    const double idleMs = idle[idle.size() / 2];
    const double streamingMs = streaming[streaming.size() / 2];
    state.counters["idle_ms"] = idleMs;
    state.counters["streaming_ms"] = streamingMs;
    state.counters["above_idle_ms"] = streamingMs - idleMs;
    state.counters["aim_ms"] = 1;
    qm::bench::AddFigure({ copyOpen ? "AI answer streaming, AI Copy open (ms above idle)" : "AI answer streaming (ms above idle)",
        std::max(0.0, streamingMs - idleMs), "the aim", 1.0, "ms", 1.0, false, 0 });
}

void BM_FrameWhileAnAnswerStreams(benchmark::State& state)
{
    FrameWhileAnAnswerStreams(state, false);
}
BENCHMARK(BM_FrameWhileAnAnswerStreams)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FrameWhileAnAnswerStreamsIntoAiCopy(benchmark::State& state)
{
    FrameWhileAnAnswerStreams(state, true);
}
BENCHMARK(BM_FrameWhileAnAnswerStreamsIntoAiCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

}
