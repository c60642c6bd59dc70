// The PDF writer. A file of two pages, the first with an outline entry, holds in file order:
//
//   %PDF-1.4 and a line of four high bytes       Open
//   5 image, 6 content, 7 page                   AddPageImage (page 1)
//   8 image, 9 content, 10 page                  AddPageImage (page 2)
//   11 outline item                              Finish
//   3 outline root, 2 page tree, 1 catalog, 4 information
//   the cross-reference table (entries 0 to 11) and the trailer (/Size 12)
//
// Offsets are counted in 64 bits from the bytes actually written, so a file past 2 or 4 GiB
// keeps true offsets; the table's ten digits hold positions up to 9 999 999 999, and a file
// that grows past that fails rather than being written with a wrong table.
#include "output/pdf_writer.h"

#include "output/pdf_writer_internal.h"

#include "foundation/deflate.h"
#include "page/font_library.h" // ForEachCodePoint

#include <jpeglib.h>

#include <csetjmp>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qm::pdf_internal {

std::uint64_t positionBase = 0;

}

namespace qm {

namespace {

// The largest position the cross-reference table's ten digits can write.
constexpr std::uint64_t kLargestOffset = 9999999999ull;

constexpr int kCatalog = 1;
constexpr int kPageTree = 2;
constexpr int kOutlineRoot = 3;
constexpr int kInformation = 4;

std::string Number(std::uint64_t value)
{
    return std::to_string(value);
}

// A length in points with two decimals and a full stop, whatever the locale.
std::string Points(double value)
{
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    if (error != std::errc())
        return "0.00";
    return std::string(text, end);
}

// One line of the cross-reference table: ten digits, the generation and "n", 20 bytes.
std::string TableLine(std::uint64_t offset)
{
    std::string digits = Number(offset);
    if (digits.size() < 10)
        digits.insert(0, 10 - digits.size(), '0');
    return digits + " 00000 n \n";
}

std::string Reference(int object)
{
    return std::to_string(object) + " 0 R";
}

// The time of writing in UTC as a PDF date: D:YYYYMMDDHHMMSSZ.
std::string CreationDate()
{
    std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    char text[32];
    if (std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S", &utc) == 0)
        return "D:19700101000000Z";
    return std::string(text) + "Z";
}

// The page's rows for the PNG Up predictor, compressed as they are made, a band at a time:
// each row the filter byte 2, then its bytes minus those of the row above (the first row as it
// is). Only a band of filtered rows is held, never a second copy of the page.
bool CompressUpFiltered(const render::Bitmap& page, std::string& stream)
{
    constexpr int kBandRows = 32;
    const size_t stride = static_cast<size_t>(page.width) * 3;
    std::string band;
    band.resize(static_cast<size_t>(kBandRows) * (stride + 1));
    ZlibStream zlib;
    for (int top = 0; top < page.height; top += kBandRows) {
        const int rows = std::min(kBandRows, page.height - top);
        char* out = band.data();
        for (int y = top; y < top + rows; ++y) {
            const uint8_t* row = &page.pixels[static_cast<size_t>(y) * stride];
            *out++ = 2;
            if (y == 0) {
                std::memcpy(out, row, stride);
                out += stride;
                continue;
            }
            const uint8_t* above = row - stride;
            for (size_t i = 0; i < stride; ++i)
                *out++ = static_cast<char>(static_cast<uint8_t>(row[i] - above[i]));
        }
        if (!zlib.Add(std::string_view(band.data(), static_cast<size_t>(out - band.data()))))
            return false;
    }
    return zlib.Finish(stream);
}

}

PdfWriter::~PdfWriter()
{
    file.Discard();
}

void PdfWriter::Write(std::string_view bytes)
{
    if (!file.Write(bytes))
        ok = false;
    position += bytes.size();
}

void PdfWriter::BeginObject(int number)
{
    std::uint64_t at = pdf_internal::positionBase + position;
    if (at > kLargestOffset)
        ok = false;
    offsets[static_cast<size_t>(number)] = at;
    Write(std::to_string(number) + " 0 obj\n");
}

int PdfWriter::NextObject()
{
    offsets.push_back(0);
    return static_cast<int>(offsets.size() - 1);
}

bool PdfWriter::Open(const std::filesystem::path& path, std::string_view documentTitle,
                     std::string_view documentProducer)
{
    ok = true;
    position = 0;
    pages.clear();
    outline.clear();
    if (!file.Open(path))
        return false;
    title = documentTitle;
    producer = documentProducer;
    offsets.assign(5, 0);
    Write(std::string_view("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 15));
    return ok;
}

namespace {

// libjpeg reports an error by calling error_exit, which must not return: it jumps back to the
// encoder, which then gives up on the page.
struct JpegErrors {
    jpeg_error_mgr manager {};
    std::jmp_buf back {};
};

[[noreturn]] void JpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1);
}

// The page as a baseline JPEG at quality 90 with Huffman tables of its own (libjpeg's defaults
// otherwise: 4:2:0 chroma, the accurate integer DCT) into `out`.
bool EncodeJpeg(const render::Bitmap& page, std::string& out)
{
    jpeg_compress_struct info {};
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFailed;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // Nothing that needs destroying is made between here and the jump back.
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = JDIMENSION(page.width);
    info.image_height = JDIMENSION(page.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    // Huffman tables made for the page: a few per cent smaller at little cost.
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(page.width) * 3;
    JSAMPROW rows[16];
    while (info.next_scanline < info.image_height) {
        JDIMENSION count = 0;
        for (; count < 16 && info.next_scanline + count < info.image_height; ++count)
            rows[count] = const_cast<JSAMPROW>(page.pixels.data() + size_t(info.next_scanline + count) * stride);
        jpeg_write_scanlines(&info, rows, count);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    out.assign(reinterpret_cast<const char*>(buffer), length);
    std::free(buffer);
    return length > 0;
}

}

bool PdfWriter::EncodePageImage(const render::Bitmap& page, bool jpeg, PdfPageImage& image)
{
    image = PdfPageImage();
    if (page.width < 1 || page.height < 1)
        return false;
    // A bitmap whose bytes fall short of its size can't be stored.
    if (page.pixels.size() / 3 / static_cast<size_t>(page.width) < static_cast<size_t>(page.height))
        return false;
    image.width = page.width;
    image.height = page.height;
    if (jpeg) {
        if (!EncodeJpeg(page, image.data) || image.data.empty())
            return false;
        image.filter = "DCTDecode";
    } else {
        if (!CompressUpFiltered(page, image.data) || image.data.empty())
            return false;
        image.filter = "FlateDecode /DecodeParms << /Predictor 12 /Colors 3 /Columns " + std::to_string(page.width) + " >>";
    }
    image.ok = true;
    return true;
}

bool PdfWriter::AddPageImage(const render::Bitmap& page, float widthMm, float heightMm, std::string_view outlineTitle,
                             bool jpeg)
{
    if (!file.IsOpen() || page.width < 1 || page.height < 1)
        return false;
    // A bitmap whose bytes fall short of its size can't be stored.
    if (page.pixels.size() / 3 / static_cast<size_t>(page.width) < static_cast<size_t>(page.height))
        return false;
    PdfPageImage image;
    (void)EncodePageImage(page, jpeg, image);
    return AddEncodedPage(image, widthMm, heightMm, outlineTitle);
}

bool PdfWriter::AddEncodedPage(const PdfPageImage& image, float widthMm, float heightMm, std::string_view outlineTitle)
{
    if (!file.IsOpen())
        return false;
    if (!image.ok) {
        ok = false;
        return false;
    }
    const std::string w = std::to_string(image.width);
    const std::string h = std::to_string(image.height);
    const std::string& data = image.data;
    const std::string& filter = image.filter;

    const std::string pointsWide = Points(static_cast<double>(widthMm) / 25.4 * 72);
    const std::string pointsHigh = Points(static_cast<double>(heightMm) / 25.4 * 72);
    const int imageObject = NextObject();
    const int content = NextObject();
    const int pageObject = NextObject();

    BeginObject(imageObject);
    Write("<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h
          + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /" + filter + " /Length " + Number(data.size())
          + " >>\nstream\n");
    Write(data);
    Write("\nendstream\nendobj\n");

    const std::string drawing = "q " + pointsWide + " 0 0 " + pointsHigh + " 0 0 cm /Im0 Do Q\n";
    BeginObject(content);
    Write("<< /Length " + Number(drawing.size()) + " >>\nstream\n" + drawing + "endstream\nendobj\n");

    BeginObject(pageObject);
    Write("<< /Type /Page /Parent " + Reference(kPageTree) + " /MediaBox [0 0 " + pointsWide + " " + pointsHigh
          + "] /Resources << /XObject << /Im0 " + Reference(imageObject) + " >> >> /Contents " + Reference(content)
          + " >>\nendobj\n");

    if (!outlineTitle.empty())
        outline.emplace_back(std::string(outlineTitle), pageObject);
    pages.push_back(pageObject);
    return ok;
}

bool PdfWriter::Finish()
{
    if (!file.IsOpen())
        return false;

    // The outline items, linked to their neighbours.
    std::vector<int> items;
    for (size_t j = 0; j < outline.size(); ++j)
        items.push_back(NextObject());
    for (size_t j = 0; j < outline.size(); ++j) {
        BeginObject(items[j]);
        std::string text = "<< /Title " + PdfTextString(outline[j].first) + " /Parent " + Reference(kOutlineRoot)
            + " /Dest [" + Reference(outline[j].second) + " /Fit]";
        if (j > 0)
            text += " /Prev " + Reference(items[j - 1]);
        if (j + 1 < outline.size())
            text += " /Next " + Reference(items[j + 1]);
        Write(text + " >>\nendobj\n");
    }

    BeginObject(kOutlineRoot);
    if (items.empty())
        Write("<< /Type /Outlines /Count 0 >>\nendobj\n");
    else
        Write("<< /Type /Outlines /First " + Reference(items.front()) + " /Last " + Reference(items.back())
              + " /Count " + Number(items.size()) + " >>\nendobj\n");

    BeginObject(kPageTree);
    std::string kids;
    for (int page : pages)
        kids += Reference(page) + " ";
    Write("<< /Type /Pages /Kids [" + kids + "] /Count " + Number(pages.size()) + " >>\nendobj\n");

    BeginObject(kCatalog);
    Write("<< /Type /Catalog /Pages " + Reference(kPageTree) + " /Outlines " + Reference(kOutlineRoot)
          + (items.empty() ? "" : " /PageMode /UseOutlines") + " >>\nendobj\n");

    BeginObject(kInformation);
    Write("<< /Title " + PdfTextString(title) + " /Producer " + PdfTextString(producer) + " /CreationDate ("
          + CreationDate() + ") >>\nendobj\n");

    const std::uint64_t table = pdf_internal::positionBase + position;
    std::string text = "xref\n0 " + Number(offsets.size()) + "\n0000000000 65535 f \n";
    for (size_t object = 1; object < offsets.size(); ++object)
        text += TableLine(offsets[object]);
    text += "trailer\n<< /Size " + Number(offsets.size()) + " /Root " + Reference(kCatalog) + " /Info "
        + Reference(kInformation) + " >>\nstartxref\n" + Number(table) + "\n%%EOF\n";
    Write(text);

    // A file with a failed write is never put in place of what the path held.
    if (!ok) {
        file.Discard();
        return false;
    }
    ok = file.Commit();
    return ok;
}

std::string PdfTextString(std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "<FEFF";
    auto unit = [&](uint32_t value) {
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(value >> shift) & 15];
    };
    render::ForEachCodePoint(text.data(), text.size(), [&](uint32_t codePoint) {
        if (codePoint < 0x10000) {
            unit(codePoint);
            return;
        }
        unit(0xD800 + ((codePoint - 0x10000) >> 10));
        unit(0xDC00 + (codePoint & 0x3FF));
    });
    out += '>';
    return out;
}

void AppendToBytes(void* sink, void* data, int count)
{
    if (count <= 0)
        return;
    auto* bytes = static_cast<std::vector<uint8_t>*>(sink);
    const auto* from = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + count);
}

void AppendToText(void* sink, void* data, int count)
{
    if (count <= 0)
        return;
    static_cast<std::string*>(sink)->append(static_cast<const char*>(data), static_cast<size_t>(count));
}

}
