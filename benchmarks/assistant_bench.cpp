// The AI assistant. The view_report picture of a page at 900 pixels against the renderer
// drawing the same page at the same size in the same run: the PNG encoding on top is to keep
// it within 1.3 times. Then one frame of the assistant window holding a transcript of twelve
// rounds (questions, tool steps and answers): at most 2 ms of CPU.

#include "against_reference.h"
#include "ai/ai_account.h"
#include "app/app.h"
#include "output/output_job.h"
#include "page/open_class_layout.h"
#include "page/style.h"
#include "school/demo_school.h"
#include "writing/icons.h"

#include "../tests/app/test_host.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace qm;

namespace {

void SignIn(App& app)
{
    app.demoSchool = demo::MakeSchool();
    app.school = app.demoSchool;
    app.openClass = demo::MakeClassData();
    app.screen = 4;
    app.RegisterCommands();
}

// The page as the tool draws it and as the renderer draws it, names shown so that both
// draw the same request.
struct Page {
    App app;
    OutputRequest request;
    float scale = 0;

    Page()
    {
        InitIcons(nullptr);
        SignIn(app);
        app.settings.mcp_show_names = true;
        request = app.MakeOutputRequest(true);
        request.pupils = { 0 };
        const OpenLayout& layout = PupilLayout(request.classData, 0);
        page::Paper paper = page::FindPaper(page::StyleWithOverrides(request.classData.style, layout.parts).paper);
        scale = 900.0f / float(layout.landscape ? paper.height : paper.width);
    }
    bool Tool()
    {
        std::string png, caption, error;
        return app.ViewReportTool(0, 0, 900, png, caption, error) && !png.empty();
    }
    bool Renderer()
    {
        render::Bitmap bitmap;
        int pages = 0;
        return RenderReportPage(request, 0, 0, scale, app.pageFonts, bitmap, pages) && bitmap.width == 900;
    }
};

Page& ThePage()
{
    static Page page;
    return page;
}

double ThreadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The window with twelve rounds of a conversation, an account of the local kind chosen.
struct AssistantScreen {
    test::ImGuiContextScope context;
    test::TestHost host;
    App app;

    AssistantScreen()
    {
        app.host = &host;
        SignIn(app);
        ai::Account account;
        account.name = "Mine";
        account.provider = ai::Provider::local;
        account.model = "m1";
        account.baseUrl = "http://127.0.0.1:11434/v1";
        account.modelsChecked = "2999-01-01";
        app.settings.ai_account = { ai::AccountToJson(account) };
        app.assistant.account = "Mine";
        app.assistant.open = true;
        for (int round = 0; round < 12; ++round) {
            app.assistant.transcript.push_back({ AssistantLine::kQuestion,
                "Make pupil " + std::to_string(round + 1) + "'s English section a little more formal, and check it fits.",
                true });
            app.assistant.transcript.push_back({ AssistantLine::kStep, "Section text", true });
            app.assistant.transcript.push_back({ AssistantLine::kStep, "Set section text: Done.", true });
            app.assistant.transcript.push_back({ AssistantLine::kStep,
                "Looked at the page: A picture of one page of a pupil's report exactly as it will print.", true });
            app.assistant.transcript.push_back({ AssistantLine::kAnswer,
                "I rewrote the section in a more formal register, kept the markup for the name and pronouns, and "
                "checked the page: it still fits on one page with room to spare. The first sentence now opens with "
                "what the pupil has achieved this year, and the last one says what to work on next.",
                true });
        }
        app.assistant.tokens = { 182345, 4567 };
        for (int i = 0; i < 3; ++i)
            Frame();
    }

    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 1024);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app.DrawAssistantWindow();
        ImGui::EndFrame();
    }
};

}

int main(int argc, char** argv)
{
    bench::Comparison view;
    view.name = "view_report at 900 px";
    view.reference = "RenderReportPage of the same page at 900 px";
    view.unit = benchmark::kMillisecond;
    view.minRounds = 7;
    view.minSeconds = 3;
    view.maxTimeRatio = 1.3;
    bench::CompareRuns(view, [] { return ThePage().Tool(); }, [] { return ThePage().Renderer(); });
    int code = bench::RunComparisons(argc, argv);

    // The frame, in CPU time on this thread: the median of 300 frames.
    AssistantScreen screen;
    if (!screen.app.AiLevelAllows(3) || screen.app.UsableAiAccounts().empty()) {
        std::fprintf(stderr, "the assistant isn't available to the demonstration teacher\n");
        return 1;
    }
    std::vector<double> frames;
    for (int i = 0; i < 300; ++i) {
        const double start = ThreadCpuSeconds();
        screen.Frame();
        frames.push_back((ThreadCpuSeconds() - start) * 1e3);
    }
    const double median = bench::Quantile(frames, 0.5);
    std::printf("AI assistant window, twelve rounds: %.3f ms CPU a frame (median of 300; 90th percentile %.3f ms)\n",
        median, bench::Quantile(frames, 0.9));
    bench::AddFigure({ "AI assistant window frame, twelve-round transcript (CPU)", median, "the budget", 2.0, "ms", 1,
        false, median / 2.0 });
    return code;
}
