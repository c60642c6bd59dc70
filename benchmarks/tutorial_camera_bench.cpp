// The tutorial camera's rewriting of a frame: App::ApplyTutorialCamera on the draw data of a
// busy headless frame of the signed-in main window (the demonstration school at 1920 x 1080,
// the writing screen with the Manager over it: some 15,000 vertices), against a plain copy of
// the same vertex bytes in the same run: at most 4 times as long, and no allocation (counted
// here). A camera settled at zoom 1 returns at once: under 1 µs a call.
//
// The camera that is measured is at zoom 1 on the window's centre but still moving, so that
// every call does the whole rewrite while the vertices stay where they are from call to call.

#include "against_reference.h"

#include "app/app.h"
#include "school/demo_school.h"

#include "writing_screen.h"

#include "../tests/app/test_host.h"

#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// [SECTION] Counting allocations

// The replacements below pair malloc with free, which GCC can't see through once it inlines
// them into their callers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<long> allocations { 0 };
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// A full-HD window, so that the frame is as busy as a teacher's.
class LargeHost : public qm::test::TestHost {
public:
    void NewFrame() override
    {
        TestHost::NewFrame();
        ImGui::GetIO().DisplaySize = ImVec2(1920, 1080);
    }
};

class MainWindow {
public:
    MainWindow()
    {
        unsetenv("QM_RUN_COMMAND");
        qm::bench::SetUpWritingScreen(app, host, "qm-bench-tutorial-camera", qm::demo::MakeClassData());
        // The Manager's list of the class over the writing screen.
        app.managerOpen = true;
        for (int i = 0; i < 3; ++i)
            qm::DrawFrame(app);
    }

    qm::test::ImGuiContextScope context;
    LargeHost host;
    qm::App app;
};

}

int main(int argc, char** argv)
{
    static MainWindow window;
    qm::App& app = window.app;
    const qm::cmd::Result played = app.registry.Run("tutorial.play", { { "name", "tour" }, { "fixed", "60" } });
    if (!played.ok) {
        std::fprintf(stderr, "the tour didn't start: %s\n", played.message.c_str());
        return 1;
    }
    // A frame with the tour's first overlays and bar; then its draw data as the host gets it.
    for (int i = 0; i < 3; ++i)
        qm::DrawFrame(app);
    ImDrawData* data = ImGui::GetDrawData();
    size_t vertexBytes = 0;
    int vertices = 0;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        vertexBytes += (size_t)data->CmdLists[i]->VtxBuffer.size_in_bytes();
        vertices += data->CmdLists[i]->VtxBuffer.Size;
    }
    std::printf("the frame: %d draw lists, %d vertices, %zu bytes of vertices\n", data->CmdListsCount, vertices,
        vertexBytes);

    qm::TutorialCamera& camera = app.tutorial.camera;
    const auto moving = [&] {
        camera.zoom = camera.targetZoom = 1;
        camera.centreX = camera.targetX = (camera.x0 + camera.x1) / 2;
        camera.centreY = camera.targetY = (camera.y0 + camera.y1) / 2;
        camera.velocityX = 5;
    };
    moving();
    if (!camera.Moving() || camera.x1 <= camera.x0) {
        std::fprintf(stderr, "the camera isn't set up\n");
        return 1;
    }

    // No allocation in a thousand rewrites.
    const long before = allocations.load();
    for (int i = 0; i < 1000; ++i)
        app.ApplyTutorialCamera(data);
    const long made = allocations.load() - before;
    std::printf("allocations in 1000 rewrites: %ld\n", made);

    std::vector<unsigned char> copy(vertexBytes);
    qm::bench::Comparison rewrite;
    rewrite.name = "Tutorial camera, a busy main-window frame";
    rewrite.reference = "a copy of its vertex bytes";
    rewrite.unit = benchmark::kMicrosecond;
    rewrite.bytesPerRun = (double)vertexBytes;
    rewrite.maxTimeRatio = 4;
    qm::bench::CompareRuns(
        rewrite,
        [&] {
            camera.velocityX = 5;
            app.ApplyTutorialCamera(data);
            return true;
        },
        [&] {
            unsigned char* to = copy.data();
            for (int i = 0; i < data->CmdListsCount; ++i) {
                const ImDrawList* list = data->CmdLists[i];
                std::memcpy(to, list->VtxBuffer.Data, (size_t)list->VtxBuffer.size_in_bytes());
                to += list->VtxBuffer.size_in_bytes();
            }
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
            return true;
        });

    // Settled at zoom 1.
    qm::bench::Comparison settled;
    settled.name = "Tutorial camera, settled at zoom 1";
    settled.reference = "an empty call";
    settled.unit = benchmark::kNanosecond;
    constexpr int kCalls = 100000;
    qm::bench::CompareMeasured(
        settled,
        [&] {
            camera.velocityX = 0;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kCalls; ++i)
                app.ApplyTutorialCamera(data);
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kCalls;
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kCalls; ++i)
                benchmark::DoNotOptimize(app.tutorial.playing);
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kCalls;
        });

    const int code = qm::bench::RunComparisons(argc, argv);
    qm::bench::AddFigure({ "Tutorial camera, allocations in 1000 rewrites", (double)made, "budget", 0, "", 0, false, 0 });
    for (const qm::bench::Outcome& outcome : qm::bench::Outcomes()) {
        if (!outcome.error.empty() || outcome.ours.empty())
            continue;
        if (outcome.comparison.name == settled.name) {
            const double ours = qm::bench::Quantile(outcome.ours, 0.5);
            qm::bench::AddFigure({ "Tutorial camera settled at zoom 1, a call", ours * 1e9, "budget", 1000, "ns", 1.0,
                false, 0 });
        }
    }
    app.EndTutorial("");
    return code != 0 || made != 0 ? 1 : 0;
}
