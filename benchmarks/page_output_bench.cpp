// Printing's and PDF's cost per page: the demonstration school's written page (text, boxes,
// grids, pictures) rendered into an A4 bitmap at the PDF resolutions (127, 254 and 508 dots an
// inch, scale = dpi / 254) with warm glyph caches, as an output run does for every page, and
// the rendered page stored into a PDF losslessly and as JPEG. The counters give the bitmap's
// size in MB (the memory one page holds) and the bytes a page adds to the file.
#include "output/pdf_writer.h"
#include "output/render_page.h"

#include "page/font_library.h"
#include "page/open_class_layout.h"
#include "page/page_layout.h"
#include "school/demo_school.h"
#include "text/markup_context.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct DemoPage {
    DemoPage()
        : school(qm::demo::MakeSchool())
        , data(qm::demo::MakeClassData())
    {
        qm::page::Input input;
        input.style = &data.style;
        input.parts = &qm::PupilLayout(data, 0).parts;
        input.sections = &data.reports[0].sections;
        input.context = qm::MakeMarkupContext(data, school, 0, -1, false);
        input.contextFor = [this](int section) { return qm::MakeMarkupContext(data, school, 0, section, false); };
        input.onScreen = false;
        input.autoPageBreaks = true;
        document = qm::page::LayOut(input, fonts);
    }

    // The page of written sections, the one with the most to draw.
    const qm::page::Page& Page() const { return document.pages.back(); }

    qm::SchoolInfo school;
    qm::ClassData data;
    qm::render::FontLibrary fonts;
    qm::page::Document document;
};

DemoPage& Demo()
{
    static DemoPage demo;
    return demo;
}

void RenderA4(benchmark::State& state)
{
    DemoPage& demo = Demo();
    const float scale = static_cast<float>(state.range(0)) / 254.0f;
    qm::render::Bitmap bitmap;
    qm::render::RenderPage(demo.document, demo.Page(), scale, demo.fonts, nullptr, bitmap); // warms the glyphs
    for (auto _ : state) {
        qm::render::RenderPage(demo.document, demo.Page(), scale, demo.fonts, nullptr, bitmap);
        benchmark::DoNotOptimize(bitmap.pixels.data());
    }
    state.counters["bitmap_MB"] = static_cast<double>(bitmap.pixels.size()) / 1e6;
}
BENCHMARK(RenderA4)->Arg(127)->Arg(254)->Arg(508)->Unit(benchmark::kMillisecond);

void PdfPage(benchmark::State& state)
{
    DemoPage& demo = Demo();
    const float scale = static_cast<float>(state.range(0)) / 254.0f;
    const bool jpeg = state.range(1) != 0;
    qm::render::Bitmap bitmap;
    qm::render::RenderPage(demo.document, demo.Page(), scale, demo.fonts, nullptr, bitmap);
    const std::filesystem::path path = std::filesystem::temp_directory_path()
        / ("page-output-bench-" + std::to_string(::getpid()) + ".pdf");
    qm::PdfWriter writer;
    if (!writer.Open(path, "Benchmark", "Slatewise")) {
        state.SkipWithError("the PDF couldn't be opened");
        return;
    }
    std::int64_t pages = 0;
    for (auto _ : state) {
        if (!writer.AddPageImage(bitmap, 210, 297, "", jpeg)) {
            state.SkipWithError("the page couldn't be added");
            break;
        }
        ++pages;
    }
    if (!writer.Finish())
        state.SkipWithError("the PDF couldn't be finished");
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::filesystem::remove(path, error);
    if (pages > 0)
        state.counters["bytes_per_page"] = static_cast<double>(size) / static_cast<double>(pages);
}
BENCHMARK(PdfPage)
    ->ArgNames({ "dpi", "jpeg" })
    ->Args({ 254, 0 })
    ->Args({ 254, 1 })
    ->Args({ 508, 0 })
    ->Args({ 508, 1 })
    ->Unit(benchmark::kMillisecond);

}
