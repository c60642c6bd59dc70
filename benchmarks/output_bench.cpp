// A whole PDF run as the output job carries it out: a class of 30 pupils, four pages each, laid
// out, rendered at 254 dots an inch and written into one PDF, lossless and as JPEG. Reported:
// the wall time of the run, pages per second, and the peak memory the run added over what the
// process held before it (the job holds one page bitmap at a time, so the peak should stay
// near one A4 bitmap, 18.7 MB, plus the file's own buffers). As a component reference the same
// rendered pages are encoded in the same process by zlib at level 6 and by libjpeg at quality
// 90, the two encodings a PDF page is stored with; the ratios set the run's time per page
// against the encoding alone. In the sanitizer build, run it with
// ASAN_OPTIONS=quarantine_size_mb=0: otherwise freed bitmaps are held back and counted in the peak.
#include "output/output_job.h"

#include "school/demo_school.h"
#include "support/wake_host.h"
#include "writing/icons.h"

#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPupils = 30;
constexpr const char* kPages = "0,1,0,1"; // four pages of every two-page report

// The demonstration class grown to 30 pupils, each a copy of one of its own.
qm::OutputRequest ClassRequest(bool jpeg, const std::filesystem::path& path)
{
    qm::OutputRequest request;
    request.classData = qm::demo::MakeClassData();
    request.school = qm::demo::MakeSchool();
    const int own = request.classData.PupilCount();
    for (int i = own; i < kPupils; ++i) {
        request.classData.pupils.push_back(request.classData.pupils[size_t(i % own)]);
        request.classData.reports.push_back(request.classData.reports[size_t(i % own)]);
    }
    request.classData.pupils.resize(kPupils);
    request.classData.reports.resize(kPupils);
    for (int i = 0; i < kPupils; ++i)
        request.pupils.push_back(i);
    request.pages = kPages;
    request.placeholderPicture = "demo";
    request.producer = "Slatewise";
    request.dpi = 254;
    request.jpeg = jpeg;
    request.outputPath = path.string();
    return request;
}

// kB from a line of /proc/self/status.
long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size());
    }
    return 0;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The pages the run renders, rendered once for the encoders.
const std::vector<qm::render::Bitmap>& ReferencePages()
{
    static const std::vector<qm::render::Bitmap> pages = [] {
        std::vector<qm::render::Bitmap> out;
        qm::OutputRequest request = ClassRequest(false, "");
        qm::render::FontLibrary fonts;
        for (int page = 0; page < 2; ++page) {
            qm::render::Bitmap bitmap;
            int count = 0;
            qm::RenderReportPage(request, 0, page, 1.0f, fonts, bitmap, count);
            out.push_back(std::move(bitmap));
        }
        return out;
    }();
    return pages;
}

double g_zlibSecondsPerPage = 0;
double g_jpegSecondsPerPage = 0;

void OutputRun(benchmark::State& state)
{
    qm::InitIcons(nullptr);
    const bool jpeg = state.range(0) != 0;
    const std::filesystem::path path = std::filesystem::temp_directory_path()
        / ("output-bench-" + std::to_string(::getpid()) + ".pdf");
    qm::test::WakeHost host;
    double seconds = 0;
    long peakKb = 0;
    int pages = 0;
    for (auto _ : state) {
        qm::OutputJob job;
        qm::OutputRequest request = ClassRequest(jpeg, path);
        const long before = StatusKb("VmRSS:");
        ResetPeak();
        const int wakes = host.Wakes();
        const auto start = std::chrono::steady_clock::now();
        if (!job.Start(&host, std::move(request))) {
            state.SkipWithError("the run didn't start");
            break;
        }
        while (!host.WaitForWakes(wakes + 1)) {
        } // a long run outlasts one wait
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peakKb = std::max(peakKb, StatusKb("VmHWM:") - before);
        const qm::OutputJob::Result result = job.TakeResult();
        if (!result.ok) {
            state.SkipWithError(result.message.c_str());
            break;
        }
        pages = kPupils * 4;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::filesystem::remove(path, error);
    const double runs = double(state.iterations());
    const double perPage = seconds / runs / pages;
    const double bitmapMb = 2100.0 * 2970.0 * 3 / 1e6;
    state.counters["wall_s"] = seconds / runs;
    state.counters["pages_per_s"] = pages / (seconds / runs);
    state.counters["peak_MB"] = double(peakKb) / 1000.0;
    state.counters["peak_per_bitmap"] = double(peakKb) / 1000.0 / bitmapMb;
    state.counters["file_MB"] = double(size) / 1e6;
    const double reference = jpeg ? g_jpegSecondsPerPage : g_zlibSecondsPerPage;
    if (reference > 0)
        state.counters["page_vs_encoding"] = perPage / reference;
    std::printf("%s run: %d pages in %.2f s, %.2f pages/s, peak %.1f MB over the start (%.2f A4 bitmaps), "
                "file %.1f MB; a page takes %.1f x its %s encoding alone\n",
                jpeg ? "JPEG" : "lossless", pages, seconds / runs, pages / (seconds / runs), double(peakKb) / 1000.0,
                double(peakKb) / 1000.0 / bitmapMb, double(size) / 1e6, reference > 0 ? perPage / reference : 0.0,
                jpeg ? "libjpeg" : "zlib");
}

// zlib at level 6 over the rendered pages' rows (each with a filter byte, as the PDF stores them).
void ZlibReference(benchmark::State& state)
{
    const auto& pages = ReferencePages();
    std::vector<unsigned char> rows;
    std::vector<unsigned char> out;
    size_t encoded = 0;
    int count = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const qm::render::Bitmap& page = pages[size_t(count++ % int(pages.size()))];
        const size_t stride = size_t(page.width) * 3;
        rows.resize((stride + 1) * size_t(page.height));
        for (int y = 0; y < page.height; ++y) {
            rows[size_t(y) * (stride + 1)] = 0;
            std::copy_n(page.pixels.data() + size_t(y) * stride, stride, rows.data() + size_t(y) * (stride + 1) + 1);
        }
        uLongf length = compressBound(uLong(rows.size()));
        out.resize(length);
        compress2(out.data(), &length, rows.data(), uLong(rows.size()), 6);
        encoded += length;
        benchmark::DoNotOptimize(out.data());
    }
    g_zlibSecondsPerPage = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / count;
    state.counters["pages_per_s"] = 1.0 / g_zlibSecondsPerPage;
    state.counters["bytes_per_page"] = double(encoded) / count;
}

// libjpeg at quality 90 into memory.
void JpegReference(benchmark::State& state)
{
    const auto& pages = ReferencePages();
    size_t encoded = 0;
    int count = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const qm::render::Bitmap& page = pages[size_t(count++ % int(pages.size()))];
        jpeg_compress_struct info {};
        jpeg_error_mgr errors {};
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long length = 0;
        jpeg_mem_dest(&info, &buffer, &length);
        info.image_width = JDIMENSION(page.width);
        info.image_height = JDIMENSION(page.height);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        const size_t stride = size_t(page.width) * 3;
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(page.pixels.data() + size_t(info.next_scanline) * stride);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        encoded += length;
        benchmark::DoNotOptimize(buffer);
        free(buffer);
    }
    g_jpegSecondsPerPage = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / count;
    state.counters["pages_per_s"] = 1.0 / g_jpegSecondsPerPage;
    state.counters["bytes_per_page"] = double(encoded) / count;
}

// The references first, so that the runs can set themselves against them.
BENCHMARK(ZlibReference)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegReference)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(OutputRun)->ArgName("jpeg")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}
