// The Import pupils window's cost per frame, headless (the UI library without a renderer), in
// CPU time: a whole school's list of 3,000 rows against a school of 3,000 pupils (half the
// rows update a pupil, the rest are new, some with dates that don't read), the table scrolled
// to the middle. Each frame draws only the rows in view, but the footer's counts and the
// "Import" button's check go over the whole list. The aim is 2 ms or less; the same frame with
// 300 rows shows what the whole-list counts cost.

#include "app/app.h"

#include "../tests/app/test_host.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kPupils = 3000;

class ImportScreen {
public:
    explicit ImportScreen(int rows)
    {
        app.host = &host;
        app.screen = 4;
        app.signedInToSchool = true;
        for (int c = 1; c <= 13; ++c) {
            qm::legacy::Form form;
            form.id = c;
            form.name = "Class " + std::to_string(c);
            form.year = c / 2;
            app.schoolRecord.forms.push_back(form);
        }
        char upn[32];
        for (int p = 0; p < kPupils; ++p) {
            qm::legacy::Student pupil;
            pupil.id = p + 1;
            std::snprintf(upn, sizeof upn, "A%012d", p);
            pupil.upn = upn;
            pupil.forename = "Pupil" + std::to_string(p);
            pupil.surname = "Surname" + std::to_string(p);
            pupil.form = 1 + p % 13;
            app.schoolRecord.students.push_back(pupil);
        }
        app.pupilImport.open = true;
        for (int r = 0; r < rows; ++r) {
            qm::import::ImportRow row;
            // Every other row is a pupil of the school, its UPN in lower case.
            std::snprintf(upn, sizeof upn, r % 2 == 0 ? "a%012d" : "B%012d", r);
            row.row.upn = upn;
            row.row.forename = "Forename" + std::to_string(r);
            row.row.surname = "Surname" + std::to_string(r);
            row.row.dob = r % 10 == 0 ? "21/03/2018" : "2018-03-21";
            row.row.classId = r % 7 == 0 ? 0 : 1 + r % 13;
            row.row.pronouns = r % 5 == 0 ? -1 : r % 3;
            row.row.pronounsGuessed = r % 4 == 0;
            app.pupilImport.rows.push_back(row);
        }
        Frame();
        // Scrolled to the middle of the list.
        ImGuiWindow* window = ImGui::FindWindowByName("Import pupils###importpupils");
        ImGuiTable* table = window ? ImGui::TableFindByID(window->GetID("##rows")) : nullptr;
        if (table && table->InnerWindow) {
            Frame();
            ImGui::SetScrollY(table->InnerWindow, table->InnerWindow->ScrollMax.y / 2);
        }
        for (int i = 0; i < 3; ++i)
            Frame();
    }

    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 900);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app.DrawImportPupils();
        ImGui::EndFrame();
    }

    qm::test::ImGuiContextScope context;
    qm::test::TestHost host;
    qm::App app;
};

void BM_ImportPupilsFrame(benchmark::State& state)
{
    ImportScreen screen(int(state.range(0)));
    for (auto _ : state)
        screen.Frame();
    state.counters["rows"] = double(state.range(0));
    state.counters["aim_ms"] = 2;
}
BENCHMARK(BM_ImportPupilsFrame)->Arg(3000)->Arg(300)->Unit(benchmark::kMillisecond);

}
