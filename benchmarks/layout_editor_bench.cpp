// The layout editor's cost per frame, headless (the UI library without a renderer), in CPU
// time, with its preview showing a report of four pages or more: twelve subjects, each a
// title and a report box of a fixed height with a starting text, for a pupil of a small class.
//
//   BM_LayoutEditorFrame         nothing changes between frames: the preview is drawn from its
//                                cache. The aim is 3 ms or less.
//   BM_LayoutEditorFrameChanged  a report's starting text changes every frame, so the preview
//                                is laid out again each time: what typing in the settings costs.

#include "app/app.h"
#include "design/layout_list.h"
#include "page/layout_entries.h"
#include "school/demo_school.h"

#include "../tests/app/test_host.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

namespace {

constexpr int kSubjects = 12;

class LayoutEditorScreen {
public:
    LayoutEditorScreen()
    {
        app.host = &host;
        app.demoSchool = qm::demo::MakeSchool();
        app.school = app.demoSchool;
        app.screen = 4;
        const char* names[kSubjects] = { "English", "Mathematics", "Science", "Computing", "History", "Geography",
            "Art and design", "Music", "Physical education", "Religious education", "French", "Design and technology" };
        qm::LayoutDraft& draft = app.layoutDraft;
        draft.open = true;
        draft.id = 9;
        draft.name = "Juniors";
        draft.boxStyle = 1;
        draft.simpleItems.push_back(qm::layout::NewFrontEntry());
        for (int k = 0; k < kSubjects; ++k) {
            app.schoolRecord.subjects.push_back({ k + 1, names[k], names[k], "" });
            qm::layout::Entry subject = qm::layout::NewSubjectEntry(k + 1);
            subject.SetEncoded(3, "[forename] has worked hard in " + std::string(names[k]) + " this term.");
            subject.Set(5, "600"); // 60 mm at least
            subject.Set(6, "600");
            draft.simpleItems.push_back(subject);
        }
        draft.savedText = draft.SectionListText();
        draft.currentItem = 1;

        qm::ClassData data;
        data.className = "Year 5 Ash";
        qm::Pupil pupil;
        pupil.forename = "Anna";
        pupil.surname = "Smith";
        pupil.gender = 1;
        pupil.id = 1;
        data.pupils.push_back(pupil);
        data.reports.emplace_back();
        app.openClass = data;
        app.currentPupil = 0;
        // The page fonts' screen fonts asked for while drawing are made between frames, as the
        // program's frame does, so that the pages' text is drawn as on screen.
        for (int i = 0; i < 4; ++i) {
            Frame();
            if (app.pageFonts.AddQueuedGuiFonts(*ImGui::GetIO().Fonts))
                ImGui::GetIO().Fonts->Build();
        }
    }

    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1600, 1000);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app.DrawLayoutEditor();
        ImGui::EndFrame();
    }

    size_t Pages() const
    {
        auto entry = app.previewCache.find("##layoutpreview");
        return entry == app.previewCache.end() ? 0 : entry->second.document.pages.size();
    }
    std::string Key() const
    {
        auto entry = app.previewCache.find("##layoutpreview");
        return entry == app.previewCache.end() ? std::string() : entry->second.key;
    }

    qm::test::ImGuiContextScope context;
    qm::test::TestHost host;
    qm::App app;
};

void BM_LayoutEditorFrame(benchmark::State& state)
{
    LayoutEditorScreen screen;
    const std::string key = screen.Key();
    for (auto _ : state)
        screen.Frame();
    state.counters["pages"] = double(screen.Pages());
    state.counters["aim_ms"] = 3;
    // Every frame came from the cache.
    state.counters["laid_out_again"] = screen.Key() != key;
}
BENCHMARK(BM_LayoutEditorFrame)->Unit(benchmark::kMillisecond);

void BM_LayoutEditorFrameChanged(benchmark::State& state)
{
    LayoutEditorScreen screen;
    qm::layout::Entry& english = screen.app.layoutDraft.simpleItems[1];
    int frame = 0;
    int laidOut = 0;
    for (auto _ : state) {
        english.SetEncoded(3, "[forename] has worked hard this term, " + std::to_string(++frame) + " times over.");
        const std::string key = screen.Key();
        screen.Frame();
        laidOut += screen.Key() != key;
    }
    state.counters["pages"] = double(screen.Pages());
    // The share of frames whose preview was laid out again: all of them.
    state.counters["laid_out_share"] = frame > 0 ? double(laidOut) / frame : 0;
}
BENCHMARK(BM_LayoutEditorFrameChanged)->Unit(benchmark::kMillisecond);

}
