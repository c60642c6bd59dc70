// Picture decoding: a 4000 × 3000 photograph as JPEG (what a phone or a class camera gives),
// decoded into RGBA as the picture cache and the picture loaders do, and a scanned A4 page at
// 300 dpi taken out of a PDF as grey Flate samples with PNG row filters. Both pictures are made
// here: the photograph by stb_image_write, the PDF by hand around the program's compressor.
#include "foundation/deflate.h"
#include "writing/picture_decode.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;

// Smooth shapes with fine noise, which JPEG codes much as it codes a photograph.
std::vector<std::uint8_t> PhotoPixels()
{
    std::mt19937 random(2024);
    std::vector<std::uint8_t> pixels(std::size_t(kPhotoWidth) * kPhotoHeight * 3);
    for (int y = 0; y < kPhotoHeight; ++y) {
        for (int x = 0; x < kPhotoWidth; ++x) {
            const double wave = std::sin(x * 0.003) * std::cos(y * 0.004);
            std::uint8_t* p = &pixels[(std::size_t(y) * kPhotoWidth + x) * 3];
            const int noise = int(random() % 16);
            p[0] = std::uint8_t(std::clamp(128 + int(wave * 100) + noise, 0, 255));
            p[1] = std::uint8_t((x * 255 / kPhotoWidth + noise) & 255);
            p[2] = std::uint8_t((y * 255 / kPhotoHeight + noise) & 255);
        }
    }
    return pixels;
}

const std::string& Photo()
{
    static const std::string jpeg = [] {
        const std::vector<std::uint8_t> pixels = PhotoPixels();
        std::string out;
        stbi_write_jpg_to_func(
            [](void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); },
            &out, kPhotoWidth, kPhotoHeight, 3, pixels.data(), 90);
        return out;
    }();
    return jpeg;
}

constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 3508;

// A grey page of text-like lines, each row stored with the Up filter, in a PDF.
const std::string& ScannedPdf()
{
    static const std::string pdf = [] {
        std::string rows;
        rows.reserve(std::size_t(kPageHeight) * (kPageWidth + 1));
        std::vector<std::uint8_t> previous(kPageWidth, 0), row(kPageWidth);
        for (int y = 0; y < kPageHeight; ++y) {
            for (int x = 0; x < kPageWidth; ++x) {
                const bool ink = (y / 20) % 3 == 0 && (x / 7) % 5 != 0 && x > 200 && x < 2280;
                row[x] = ink ? 20 : 250;
            }
            rows.push_back(2);
            for (int x = 0; x < kPageWidth; ++x)
                rows.push_back(char(row[x] - previous[x]));
            previous = row;
        }
        const std::string stream = std::string("\x78\x9c", 2) + qm::DeflateRaw(rows);
        return "%PDF-1.4\n1 0 obj\n<< /Type /XObject /Subtype /Image /Width " + std::to_string(kPageWidth) + " /Height "
            + std::to_string(kPageHeight) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode "
            + "/DecodeParms << /Predictor 15 /Colors 1 /Columns " + std::to_string(kPageWidth) + " >> /Length "
            + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream\nendobj\n%%EOF\n";
    }();
    return pdf;
}

void DecodeJpegPhoto(benchmark::State& state)
{
    const std::string& jpeg = Photo();
    for (auto _ : state) {
        int width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
        if (!qm::DecodeImageBytes(jpeg, width, height, pixels) || width != kPhotoWidth) {
            state.SkipWithError("the photograph didn't decode");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["megapixels"] = kPhotoWidth * kPhotoHeight / 1e6;
    state.counters["jpeg_bytes"] = double(jpeg.size());
}
BENCHMARK(DecodeJpegPhoto)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ExtractScannedPage(benchmark::State& state)
{
    const std::string& pdf = ScannedPdf();
    for (auto _ : state) {
        const qm::PdfPicture picture = qm::ExtractPdfPicture(pdf);
        if (picture.width != kPageWidth) {
            state.SkipWithError("the scan wasn't found");
            return;
        }
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    state.counters["megapixels"] = kPageWidth * kPageHeight / 1e6;
    state.counters["pdf_bytes"] = double(pdf.size());
}
BENCHMARK(ExtractScannedPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}
