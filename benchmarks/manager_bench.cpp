// The Manager window's cost per frame, headless (the UI library without a renderer), in CPU
// time: a class of 30 pupils and 12 sections, the usual large class, every text section
// written with names and pronoun tags, so that each frame parses every cell's markup for its
// pupil and counts its words. The aim is 3 ms or less.

#include "app/app.h"

#include "../tests/app/test_host.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

namespace {

constexpr int kPupils = 30;
constexpr int kSections = 12;

qm::ClassData MakeClass()
{
    qm::ClassData data;
    data.className = "Year 6 Oak";
    const char* titles[kSections] = { "English", "Mathematics", "Science", "Computing", "History", "Geography",
        "Art and design", "Music", "Physical education", "Religious education", "French", "Behaviour" };
    for (int k = 0; k < kSections; ++k) {
        qm::SectionSpec spec;
        spec.title = titles[k];
        spec.subject = k + 1;
        spec.grid = k == kSections - 1;
        data.layout.sections.push_back(spec);
    }
    const std::string text = "[forename] has worked hard this term and [he/she] reads widely, talking about books "
                             "with real enthusiasm. [His/Her] written work is careful and [he/she] checks it. "
                             "[forename] should now practise [his/her] times tables at home every week.";
    for (int p = 0; p < kPupils; ++p) {
        qm::Pupil pupil;
        pupil.forename = "Pupil" + std::to_string(p);
        pupil.surname = "Surname" + std::to_string(kPupils - p);
        pupil.gender = p % 3;
        pupil.id = p + 1;
        data.pupils.push_back(pupil);
        qm::PupilReport report;
        report.sections.resize(kSections);
        for (int k = 0; k < kSections; ++k) {
            qm::Section& section = report.sections[size_t(k)];
            section.text = k == kSections - 1 ? "\tGood\tFair\r\nListens\t~\t~" : text;
            section.state = (p + k) % 3;
            section.assessment = (p + k) % 4 - 1;
        }
        data.reports.push_back(report);
    }
    return data;
}

class ManagerScreen {
public:
    ManagerScreen()
    {
        app.host = &host;
        app.openClass = MakeClass();
        app.screen = 4;
        app.managerOpen = true;
        app.RegisterCommands();
        for (int i = 0; i < 3; ++i)
            Frame();
    }

    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1600, 1000);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowSize(ImVec2(1500, 900));
        app.DrawManager();
        ImGui::EndFrame();
    }

    qm::test::ImGuiContextScope context;
    qm::test::TestHost host;
    qm::App app;
};

void BM_ManagerFrame(benchmark::State& state)
{
    ManagerScreen screen;
    for (auto _ : state)
        screen.Frame();
    state.counters["pupils"] = kPupils;
    state.counters["sections"] = kSections;
    state.counters["aim_ms"] = 3;
}
BENCHMARK(BM_ManagerFrame)->Unit(benchmark::kMillisecond);

}
