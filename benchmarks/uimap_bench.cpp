// The map of on-screen controls: what recording costs a frame of the signed-in main window on
// the demonstration school (several hundred items), headless, against the same frame with the
// map off; and what the wrappers of Dear ImGui's item-add step cost while the map is off, per
// call against calling the wrapped function directly, with the calls of one frame counted.

#include "against_reference.h"

#include "app/app.h"
#include "app/theme.h"
#include "school/demo_school.h"
#include "tutorial/uimap.h"

#include "writing_screen.h"

#include "../tests/app/test_host.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

extern "C" bool __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& bb, ImGuiID id, const ImRect* navBb, ImGuiItemFlags flags);

namespace {

class MainWindow {
public:
    MainWindow()
    {
        qm::bench::SetUpWritingScreen(app, host, "qm-bench-uimap", qm::demo::MakeClassData());
        app.currentPupil = 0;
        app.currentSection = 1;
        for (int i = 0; i < 3; ++i)
            qm::DrawFrame(app);
    }

    qm::test::ImGuiContextScope context;
    qm::test::TestHost host;
    qm::App app;
};

// Counts Dear ImGui's item-add calls of a frame through the map's own hook.
size_t ItemsOfAFrame(MainWindow& window)
{
    qm::uimap::SetRecording(true);
    qm::DrawFrame(window.app);
    qm::DrawFrame(window.app); // its start publishes the first frame's items
    const size_t controls = qm::uimap::Controls().size();
    qm::uimap::SetRecording(false);
    return controls;
}

void RegisterFrame(MainWindow& window)
{
    qm::bench::Comparison comparison;
    comparison.name = "Main window frame, controls map recording";
    comparison.reference = "the map off";
    comparison.unit = benchmark::kMicrosecond;
    comparison.maxTimeRatio = 1.15;
    qm::bench::CompareRuns(
        comparison,
        [&window] {
            if (!qm::uimap::IsRecording())
                qm::uimap::SetRecording(true);
            qm::DrawFrame(window.app);
            return true;
        },
        [&window] {
            if (qm::uimap::IsRecording())
                qm::uimap::SetRecording(false);
            qm::DrawFrame(window.app);
            return true;
        });
}

// Item-add calls inside a window of a frame of their own context, timed alone.
void RegisterWrapper()
{
    static ImGuiContext* context = nullptr;
    constexpr int kCalls = 20000;
    auto measure = [](bool wrapped) {
        qm::uimap::SetRecording(false); // left on by the comparison before
        ImGuiContext* previous = ImGui::GetCurrentContext();
        if (!context) {
            context = ImGui::CreateContext();
            ImGui::SetCurrentContext(context);
            unsigned char* pixels = nullptr;
            int width = 0, height = 0;
            ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
            ImGui::GetIO().IniFilename = nullptr;
        }
        ImGui::SetCurrentContext(context);
        ImGui::GetIO().DisplaySize = ImVec2(800, 600);
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::Begin("bench");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            const ImRect rect(float(i % 40), float(i / 40 % 40), float(i % 40) + 10, float(i / 40 % 40) + 10);
            const ImGuiID id = ImGuiID(1000 + i);
            benchmark::DoNotOptimize(wrapped ? ImGui::ItemAdd(rect, id) : __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(rect, id, nullptr, 0));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ImGui::End();
        ImGui::EndFrame();
        ImGui::SetCurrentContext(previous);
        return seconds / kCalls;
    };
    qm::bench::Comparison comparison;
    comparison.name = "Item-add call, map off, through the wrapper";
    comparison.reference = "called directly";
    comparison.unit = benchmark::kNanosecond;
    qm::bench::CompareMeasured(comparison, [measure] { return measure(true); }, [measure] { return measure(false); });
}

}

int main(int argc, char** argv)
{
    static MainWindow window;
    std::printf("controls of a frame of the main window: %zu\n", ItemsOfAFrame(window));
    RegisterFrame(window);
    RegisterWrapper();
    return qm::bench::RunComparisons(argc, argv);
}
