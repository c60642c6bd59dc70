// The All pupils window's cost per frame, headless (the UI library without a renderer), in CPU
// time, over the large school of large_school.h (1,500 and 5,000 pupils) with a find text that
// keeps about a fifth of them and one pupil chosen, so that the form is drawn too. Only the rows
// in view are drawn; the listed pupils are kept between frames and made again only when the
// pupils table, the class or the find text change. The aim is 2 ms or less at 1,500 pupils; the
// second figure makes the list afresh every frame, as it would be without that.

#include "admin/admin_form.h"
#include "app/app.h"
#include "large_school.h"

#include "../tests/app/test_host.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

namespace {

qm::json::Value Parsed(const std::string& text)
{
    qm::json::Value value;
    if (!qm::json::Parse(text, value))
        std::abort();
    return value;
}

class PupilsScreen {
public:
    explicit PupilsScreen(int pupils)
    {
        const qm::bench::Replies replies = qm::bench::MakeSchool(pupils);
        app.host = &host;
        app.screen = 4;
        app.signedInToSchool = true;
        app.credentials.schoolCode = "OAKFIELD";
        app.currentUser.login = "oakfield";
        app.schoolRecord.users = qm::legacy::ReadUsers(Parsed(replies.users));
        app.schoolRecord.forms = qm::legacy::ReadForms(Parsed(replies.forms));
        app.schoolRecord.students = qm::legacy::ReadStudents(Parsed(replies.students));
        qm::OpenAdminWindow(app, qm::kAdminPupils);
        // Found by a text most names hold once in five or so, with a pupil chosen.
        app.adminForm.search = "an";
        app.adminForm.chosenId = app.schoolRecord.students.front().id;
        app.adminForm.pupil = app.schoolRecord.students.front();
        for (int i = 0; i < 3; ++i)
            Frame();
    }

    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 900);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app.DrawPupilsAdmin();
        ImGui::EndFrame();
    }

    qm::test::ImGuiContextScope context;
    qm::test::TestHost host;
    qm::App app;
};

void BM_PupilsWindowFrame(benchmark::State& state)
{
    PupilsScreen screen(int(state.range(0)));
    for (auto _ : state)
        screen.Frame();
    state.counters["pupils"] = double(state.range(0));
    state.counters["listed"] = double(screen.app.adminForm.pupils.Size());
    state.counters["aim_ms"] = 2;
}
BENCHMARK(BM_PupilsWindowFrame)->Arg(1500)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same frame with the list made afresh each time (a new listing every frame).
void BM_PupilsWindowFrameListMadeEachFrame(benchmark::State& state)
{
    PupilsScreen screen(int(state.range(0)));
    for (auto _ : state) {
        screen.app.adminForm.pupils = qm::PupilListing();
        screen.Frame();
    }
    state.counters["pupils"] = double(state.range(0));
}
BENCHMARK(BM_PupilsWindowFrameListMadeEachFrame)->Arg(1500)->Arg(5000)->Unit(benchmark::kMillisecond);

}
