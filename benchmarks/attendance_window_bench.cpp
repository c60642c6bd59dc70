// The Attendance window's cost per frame, headless (the UI library without a renderer), in CPU
// time: a school of 600 pupils in 20 classes, every class listed ("Every class you can open",
// a teacher whose access names every class, so each class's right is asked), a tenth of the
// pupils changed and a tenth with figures that add up to more than the total (the red
// "Authorised"). Each frame sorts the whole list, counts the changed pupils and draws the rows
// in view with their "Attended %". The aim is 2 ms or less.

#include "app/app.h"

#include "../tests/app/test_host.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

namespace {

constexpr int kPupils = 600;
constexpr int kClasses = 20;

class AttendanceScreen {
public:
    AttendanceScreen()
    {
        app.host = &host;
        app.screen = 4;
        app.signedInToSchool = true;
        qm::legacy::SchoolRecord& school = app.schoolRecord;
        school.details.report = 1;
        school.details.sessions = "1";
        school.loadedReport = 1;
        school.reports.push_back(qm::legacy::Report { 1, 0, "Summer 2026", "", false });
        std::string access;
        for (int c = 1; c <= kClasses; ++c) {
            qm::legacy::Form form;
            form.id = c;
            form.name = "Class " + std::to_string(c);
            school.forms.push_back(form);
            access += (c > 1 ? "," : "") + form.name;
        }
        app.currentUser.access = access;
        app.currentUser.form = 1;
        const char* forenames[] = { "Amelia", "Oliver", "Isla", "George", "Ava", "Noah", "Mia", "Arthur", "Ivy", "Leo" };
        const char* surnames[] = { "Smith", "Jones", "Taylor", "Brown", "Williams", "Wilson", "Johnson", "Davies" };
        for (int p = 0; p < kPupils; ++p) {
            qm::legacy::Student student;
            student.id = p + 1;
            student.form = p % kClasses + 1;
            student.forename = forenames[p % 10];
            student.surname = std::string(surnames[(p / 10) % 8]) + std::to_string(p);
            student.upn = "A" + std::to_string(100000 + p);
            school.students.push_back(student);
            qm::legacy::Document document;
            document.id = p + 1;
            document.student = student.id;
            document.report = 1;
            document.attended = 280 + p % 20;
            document.late = p % 5;
            document.unauthorised = p % 10 == 3 ? 40 : p % 7;
            document.total = 310;
            school.documents.push_back(document);
        }
        app.openClass.reportSetId = 1;
        app.openClass.classId = -1;
        app.CanEditAttendance();
        for (int p = 0; p < kPupils; p += 10)
            app.attendance.edited[p + 1].late += 1;
        for (int i = 0; i < 3; ++i)
            Frame();
    }

    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 1024);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app.DrawAttendanceWindow();
        ImGui::EndFrame();
    }

    qm::test::ImGuiContextScope context;
    qm::test::TestHost host;
    qm::App app;
};

void BM_AttendanceFrame(benchmark::State& state)
{
    AttendanceScreen screen;
    if (!screen.app.attendanceOpen || screen.app.AttendancePupils().size() != size_t(kPupils)) {
        state.SkipWithError("the window doesn't list every pupil");
        return;
    }
    for (auto _ : state)
        screen.Frame();
    state.counters["pupils"] = kPupils;
    state.counters["aim_ms"] = 2;
}
BENCHMARK(BM_AttendanceFrame)->Unit(benchmark::kMillisecond);

}
