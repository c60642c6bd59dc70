// Decodes any bytes as a picture file (PNG or JPEG, then the other formats) and as a PDF
// holding a scan, as the picture cache and the picture loaders do, and undoes PNG row filters
// on them with sizes taken from the first bytes. What decodes must be consistent: RGBA of
// width × height pixels within the cap, and a PDF result with exactly one outcome.
#include "writing/picture_decode.h"

#include <cstdint>
#include <cstdlib>

namespace {

void CheckPixels(int width, int height, const std::vector<std::uint8_t>& pixels)
{
    if (width < 1 || height < 1 || std::int64_t(width) * height > qm::kMaxPicturePixels
        || pixels.size() != std::size_t(width) * std::size_t(height) * 4)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    if (qm::DecodeImageBytes(bytes, width, height, pixels))
        CheckPixels(width, height, pixels);
    pixels.clear();
    if (qm::DecodePicture(bytes, width, height, pixels))
        CheckPixels(width, height, pixels);
    else if (width != 0 || height != 0)
        std::abort();

    const qm::PdfPicture picture = qm::ExtractPdfPicture(bytes);
    const int outcomes = !picture.encoded.empty() + !picture.pixels.empty() + !picture.error.empty();
    if (outcomes != 1)
        std::abort();
    if (!picture.pixels.empty())
        CheckPixels(picture.width, picture.height, picture.pixels);
    else if (picture.width != 0 || picture.height != 0)
        std::abort();

    // Row filters on the bytes after the first four, which give the sizes.
    if (size >= 4) {
        static const int kBits[] = { 1, 2, 4, 8, 16 };
        const int columns = data[0] % 64, colours = data[1] % 5, bits = kBits[data[2] % 5], rows = data[3] % 64;
        std::string rowData(bytes.substr(4));
        const std::size_t rowBytes = (std::size_t(columns) * colours * bits + 7) / 8;
        const bool enough = rowData.size() >= std::size_t(rows) * (rowBytes + 1);
        if (qm::UndoPngPredictor(rowData, columns, colours, bits, rows) != enough)
            std::abort();
        if (enough && rowData.size() != std::size_t(rows) * rowBytes)
            std::abort();
    }
    return 0;
}
