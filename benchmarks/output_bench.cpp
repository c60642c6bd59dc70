// A whole PDF run as the output job carries it out: a class of 30 pupils, four pages each, laid
// out, rendered at 254 dots an inch and written into one PDF, lossless and as JPEG. Reported:
// the wall time of the run, pages per second, and the peak memory the run added over what the
// process held before it (the job draws and encodes a band of rows at a time and holds no page
// bitmap, so the peak is what the encoders hold for each core that renders, for JPEG a page's
// blocks as the Huffman symbols they will be written with, a few MB for a report page (an A4
// bitmap is 18.7 MB), less for zlib, plus the encoded pages waiting to be written; it is also
// given in A4 bitmaps). The run renders on every core the process may use; it runs again held to one core
// (its affinity, which the job's threads inherit), to show what the cores bring. As a component reference the same
// rendered pages are encoded in the same process by zlib at level 6 and by libjpeg at quality
// 90, the two encodings a PDF page is stored with; the ratios set the run's time per page
// against the encoding alone. As a whole-program reference a word processor (LibreOffice, run
// headless with a profile of its own) converts a document of the same 120 pages to PDF: the same
// pupils' texts, line for line as our layout set them, one page of ours to a page of the document,
// written by the benchmark as RTF; its time is taken from its start to its end, start-up included
// (a first untimed conversion makes its profile), and pages per second are set side by side. It is
// left out, with a message, where soffice isn't installed. In the sanitizer build, run it with
// ASAN_OPTIONS=quarantine_size_mb=0: otherwise freed bitmaps are held back and counted in the peak.
// With QM_OUTPUT_BENCH_KEEP set to a folder, the runs' PDF files are kept there.
// The files are set against what stb_image_write's encoders (its own zlib compressor at quality
// 6 over the same filtered rows, compiled apart in stb_own_zlib.cpp since the program's stb
// build compresses through zlib; JPEG at quality 90) make of the same pages, the encodings the file format was
// first written with. The page rates and the file sizes go into the table of figures
// (against_reference.h): at least 5 times the word processor's rate, files at most the size
// of those encodings.
#include "output/output_job.h"
#include "output/pdf_writer.h"

#include "against_reference.h"
#include "stb_own_zlib.h"

#include "school/demo_school.h"
#include "support/run_tool.h"
#include "support/wake_host.h"
#include "writing/icons.h"

#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <malloc.h>
#include <sched.h>
#include <stb/stb_image_write.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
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

// What the first encoders of the format (stb_image_write's zlib at quality 6 over the rows with
// the Up filter, its JPEG at quality 90) make of the run's pages: the stream bytes of all of
// them, lossless and JPEG. The class's pupils are copies of a few, so each distinct page is
// encoded once and counted as often as the run holds it.
struct FirstEncodings {
    double lossless = 0;
    double jpeg = 0;
};

const FirstEncodings& FirstEncodingSizes()
{
    static const FirstEncodings sizes = [] {
        FirstEncodings out;
        qm::OutputRequest request = ClassRequest(false, "");
        const int own = qm::demo::MakeClassData().PupilCount();
        std::map<std::pair<int, int>, int> times; // (own pupil, page) -> pages of the run
        for (int pupil = 0; pupil < kPupils; ++pupil) {
            for (int page : { 0, 1, 0, 1 })
                ++times[{ pupil % own, page }];
        }
        qm::render::FontLibrary fonts;
        for (const auto& [key, count] : times) {
            qm::render::Bitmap bitmap;
            int pages = 0;
            if (!qm::RenderReportPage(request, key.first, key.second, 1.0f, fonts, bitmap, pages))
                continue;
            const size_t stride = size_t(bitmap.width) * 3;
            std::vector<unsigned char> rows((stride + 1) * size_t(bitmap.height));
            for (int y = 0; y < bitmap.height; ++y) {
                unsigned char* out = rows.data() + size_t(y) * (stride + 1);
                const unsigned char* row = bitmap.pixels.data() + size_t(y) * stride;
                const unsigned char* above = y > 0 ? row - stride : nullptr;
                *out++ = 2;
                for (size_t i = 0; i < stride; ++i)
                    out[i] = (unsigned char)(row[i] - (above ? above[i] : 0));
            }
            const std::size_t length = qm::bench::StbOwnZlibLength(rows.data(), rows.size(), 6);
            std::string jpeg;
            stbi_write_jpg_to_func(qm::AppendToText, &jpeg, bitmap.width, bitmap.height, 3, bitmap.pixels.data(), 90);
            out.lossless += double(length) * count;
            out.jpeg += double(jpeg.size()) * count;
        }
        return out;
    }();
    return sizes;
}

double g_zlibSecondsPerPage = 0;
double g_jpegSecondsPerPage = 0;
double g_wordProcessorPagesPerSecond = 0;

// [SECTION] The word processor's document

// Text as RTF: the specials escaped, everything beyond ASCII as \u with a "?" for readers
// without Unicode (UTF-16 units, so characters beyond the first plane take two).
void AppendRtfText(std::string& out, std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        size_t length = 1;
        if (c >= 0xF0 && i + 3 < text.size()) {
            code = (c & 0x07u) << 18 | (text[i + 1] & 0x3Fu) << 12 | (text[i + 2] & 0x3Fu) << 6 | (text[i + 3] & 0x3Fu);
            length = 4;
        } else if (c >= 0xE0 && i + 2 < text.size()) {
            code = (c & 0x0Fu) << 12 | (text[i + 1] & 0x3Fu) << 6 | (text[i + 2] & 0x3Fu);
            length = 3;
        } else if (c >= 0xC0 && i + 1 < text.size()) {
            code = (c & 0x1Fu) << 6 | (text[i + 1] & 0x3Fu);
            length = 2;
        }
        i += length;
        if (code == '\\' || code == '{' || code == '}') {
            out += '\\';
            out += char(code);
        } else if (code == '\t') {
            out += "\\tab ";
        } else if (code >= 0x20 && code < 0x80) {
            out += char(code);
        } else if (code >= 0x80) {
            auto unit = [&out](uint32_t u) { out += "\\u" + std::to_string(int(int16_t(uint16_t(u)))) + "?"; };
            if (code > 0xFFFF) {
                unit(0xD800 + ((code - 0x10000) >> 10));
                unit(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                unit(code);
            }
        }
    }
}

// The pages the run prints (every pupil's pages of kPages) as one RTF document: A4, each page's
// text boxes in their order as paragraphs, each laid-out line of ours a line of the document
// (bold where its first piece is), and a page break between pages. The number of pages.
int WordProcessorDocument(std::string& rtf)
{
    qm::OutputRequest request = ClassRequest(false, "");
    qm::render::FontLibrary fonts;
    std::vector<int> pageList;
    for (std::string_view rest = kPages; !rest.empty();) {
        const size_t comma = rest.find(',');
        pageList.push_back(std::atoi(std::string(rest.substr(0, comma)).c_str()));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Liberation Sans;}}"
          "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134\\f0\\fs20\n";
    // The bold faces of the page style's families, as layout asks for them.
    std::set<int> bold;
    for (const qm::page::FontSpec& spec : request.classData.style.fonts) {
        bold.insert(fonts.FindFont(spec.family, true, false));
        bold.insert(fonts.FindFont(spec.family, true, true));
    }
    int pages = 0;
    for (int pupil : request.pupils) {
        const qm::page::Document document = qm::LayOutForPrint(request, pupil, fonts);
        for (int number : pageList) {
            if (number < 0 || size_t(number) >= document.pages.size())
                continue;
            if (pages > 0)
                rtf += "\\page\n";
            ++pages;
            const qm::page::Page& page = document.pages[size_t(number)];
            // Text pieces in drawing order; a new line where a piece starts lower than the last.
            int box = -2;
            float lineY = -1;
            float lineEnd = 0;
            bool open = false;
            for (const qm::page::Piece& piece : page.pieces) {
                if (piece.kind != qm::page::kTextPiece || piece.text.empty())
                    continue;
                const bool newBox = piece.box != box;
                const bool newLine = newBox || std::fabs(piece.y - lineY) > 1.0f;
                if (newLine) {
                    if (open)
                        rtf += newBox ? "}\\par\n" : "}\\line ";
                    rtf += bold.count(piece.font) != 0 ? "{\\b " : "{";
                    open = true;
                } else if (piece.text.front() != ' ' && piece.x > lineEnd + 0.5f) {
                    // A word after a gap: a blank, or a tab to the next cell of a grid's row.
                    rtf += piece.x > lineEnd + 80.0f ? "\\tab " : " ";
                }
                AppendRtfText(rtf, newLine && piece.text.front() == ' ' ? std::string_view(piece.text).substr(1)
                                                                       : std::string_view(piece.text));
                box = piece.box;
                lineY = piece.y;
                lineEnd = piece.x + piece.a;
            }
            if (open)
                rtf += "}\\par\n";
        }
    }
    rtf += "}\n";
    return pages;
}

// Where `name` is found on PATH, or empty.
std::filesystem::path FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    for (std::string_view rest = path ? path : ""; !rest.empty();) {
        const size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(std::string(rest.substr(0, colon))) / name;
        if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return {};
}

// The pages of a PDF file as pdfinfo counts them; -1 when it can't tell.
int PdfPages(const std::filesystem::path& file)
{
    const qm::test::ToolResult info = qm::test::RunTool({ "pdfinfo", file.string() });
    const size_t at = info.output.find("Pages:");
    return info.exitCode == 0 && at != std::string::npos ? std::atoi(info.output.c_str() + at + 6) : -1;
}

void OutputRun(benchmark::State& state)
{
    qm::InitIcons(nullptr);
    const bool jpeg = state.range(0) != 0;
    const bool oneCore = state.range(1) != 0;
    // Held to one core, the job's threads (which inherit the affinity) have one between them.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    (void)sched_getaffinity(0, sizeof cores, &cores);
    if (oneCore) {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &cores)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        (void)sched_setaffinity(0, sizeof one, &one);
    }
    const std::filesystem::path path = std::filesystem::temp_directory_path()
        / ("output-bench-" + std::to_string(::getpid()) + ".pdf");
    qm::test::WakeHost host;
    double seconds = 0;
    long peakKb = 0;
    int pages = 0;
    for (auto _ : state) {
        qm::OutputJob job;
        qm::OutputRequest request = ClassRequest(jpeg, path);
        // What earlier runs freed goes back to the system first, so that the peak counts this run's.
        malloc_trim(0);
        const long before = StatusKb("VmRSS:");
        ResetPeak();
        const auto start = std::chrono::steady_clock::now();
        if (!job.Start(&host, std::move(request))) {
            state.SkipWithError("the run didn't start");
            break;
        }
        // The run wakes the host at each pupil and at its end.
        while (!host.WaitUntil([&] { return !job.running; })) {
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
    if (oneCore)
        (void)sched_setaffinity(0, sizeof cores, &cores);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // QM_OUTPUT_BENCH_KEEP names a folder to keep the run's file in, to set it against another build's.
    if (const char* keep = std::getenv("QM_OUTPUT_BENCH_KEEP"); keep != nullptr && *keep != '\0') {
        const std::string kept = std::string(jpeg ? "jpeg" : "lossless") + (oneCore ? "-one-core" : "") + ".pdf";
        std::filesystem::copy_file(path, std::filesystem::path(keep) / kept,
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
    std::filesystem::remove(path, error);
    if (pages == 0)
        return;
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
    if (g_wordProcessorPagesPerSecond > 0)
        state.counters["vs_word_processor"] = pages / (seconds / runs) / g_wordProcessorPagesPerSecond;
    const std::string name = std::string(jpeg ? "JPEG" : "lossless") + (oneCore ? " run on one core" : " run");
    const double firstEncodings = jpeg ? FirstEncodingSizes().jpeg : FirstEncodingSizes().lossless;
    state.counters["file_vs_first_encodings"] = firstEncodings > 0 ? double(size) / firstEncodings : 0;
    std::printf("%s: %d pages in %.2f s, %.2f pages/s, peak %.1f MB over the start (%.2f A4 bitmaps), "
                "file %.1f MB (stb_image_write's %s encoding of the pages: %.1f MB); a page takes %.1f x its %s "
                "encoding alone\n",
                name.c_str(), pages, seconds / runs, pages / (seconds / runs), double(peakKb) / 1000.0,
                double(peakKb) / 1000.0 / bitmapMb, double(size) / 1e6, jpeg ? "JPEG" : "zlib", firstEncodings / 1e6,
                reference > 0 ? perPage / reference : 0.0, jpeg ? "libjpeg" : "zlib");
    if (g_wordProcessorPagesPerSecond > 0)
        std::printf("%s: %.2f pages/s against the word processor's %.2f pages/s (%.2f x)\n", name.c_str(),
                    pages / (seconds / runs), g_wordProcessorPagesPerSecond,
                    pages / (seconds / runs) / g_wordProcessorPagesPerSecond);
    if (oneCore)
        return;
    const std::string kind = jpeg ? "JPEG" : "lossless";
    if (g_wordProcessorPagesPerSecond > 0) {
        qm::bench::AddFigure({ "Class to PDF, " + kind + ", " + std::to_string(pages) + " pages", pages / (seconds / runs),
                               "LibreOffice", g_wordProcessorPagesPerSecond, "pages/s", 5, true });
    }
    qm::bench::AddFigure({ "PDF file of the class, " + kind, double(size) / 1e6,
                           jpeg ? "stb_image_write's JPEG" : "stb_image_write's zlib", firstEncodings / 1e6, "MB", 1,
                           false });
}

// LibreOffice converting the same pages, as RTF, to PDF: one soffice process from start to end.
void WordProcessorReference(benchmark::State& state)
{
    qm::InitIcons(nullptr);
    const std::filesystem::path soffice = FindProgram("soffice");
    if (soffice.empty()) {
        std::printf("The word-processor reference is left out: soffice (LibreOffice) isn't installed.\n");
        state.SkipWithError("soffice isn't installed");
        return;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path()
        / ("output-bench-word-processor-" + std::to_string(::getpid()));
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder / "out");
    std::string rtf;
    const int pages = WordProcessorDocument(rtf);
    std::ofstream(folder / "class.rtf", std::ios::binary) << rtf;
    std::ofstream(folder / "start.rtf", std::ios::binary) << "{\\rtf1\\ansi Start.\\par}\n";
    const std::vector<std::string> command = { soffice.string(),
                                               "-env:UserInstallation=file://" + (folder / "profile").string(),
                                               "--headless", "--norestore", "--convert-to", "pdf", "--outdir",
                                               (folder / "out").string() };
    auto convert = [&](const char* name) {
        std::vector<std::string> args = command;
        args.push_back((folder / name).string());
        return qm::test::RunTool(args);
    };

    // Its profile is made by a first conversion, which isn't timed; then one timed start-up
    // with a page of its own, and the class.
    const qm::test::ToolResult first = convert("start.rtf");
    if (first.exitCode != 0 || !std::filesystem::exists(folder / "out" / "start.pdf")) {
        state.SkipWithError(("soffice didn't convert a document: " + first.output).c_str());
        std::filesystem::remove_all(folder, error);
        return;
    }
    double startSeconds = 0;
    double seconds = 0;
    int converted = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const qm::test::ToolResult small = convert("start.rtf");
        startSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::filesystem::remove(folder / "out" / "class.pdf", error);
        start = std::chrono::steady_clock::now();
        const qm::test::ToolResult whole = convert("class.rtf");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        converted = PdfPages(folder / "out" / "class.pdf");
        if (small.exitCode != 0 || whole.exitCode != 0 || converted <= 0) {
            state.SkipWithError(("soffice didn't convert the class: " + whole.output).c_str());
            break;
        }
    }
    std::filesystem::remove_all(folder, error);
    if (converted <= 0)
        return;
    const double runs = double(state.iterations());
    g_wordProcessorPagesPerSecond = converted / (seconds / runs);
    state.counters["wall_s"] = seconds / runs;
    state.counters["start_s"] = startSeconds / runs;
    state.counters["pages"] = converted;
    state.counters["pages_per_s"] = g_wordProcessorPagesPerSecond;
    std::printf("word processor: %d pages (%d written) in %.2f s, %.2f pages/s; its start with a one-page "
                "document alone takes %.2f s\n",
                converted, pages, seconds / runs, g_wordProcessorPagesPerSecond, startSeconds / runs);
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
BENCHMARK(WordProcessorReference)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(OutputRun)
    ->ArgNames({ "jpeg", "one_core" })
    ->Args({ 0, 0 })
    ->Args({ 1, 0 })
    ->Args({ 0, 1 })
    ->Args({ 1, 1 })
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}
