// The PDF writer, checked against independent readers: qpdf finds every file sound, pdfinfo
// reads the page count, paper size, title and producer, qpdf's JSON the outline, pdfimages
// gives back a lossless page byte for byte and a JPEG page as encoded at quality 90, and
// pdftoppm draws a page as the bitmap shows it. Also the file's layout and offsets (in 64
// bits), the hex strings of titles, and a run that stops or fails leaving an existing file
// as it was.
#include "output/pdf_writer.h"

#include "output/pdf_writer_internal.h"
#include "output/render_page.h"
#include "page/font_library.h"

#include "foundation/files.h"
#include "foundation/files_internal.h"
#include "foundation/png_writer.h"
#include "foundation/json.h"
#include "support/run_tool.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using qm::PdfWriter;
using qm::render::Bitmap;

std::string Slurp(const std::filesystem::path& path)
{
    std::string bytes;
    EXPECT_TRUE(qm::ReadFile(path, bytes)) << path;
    return bytes;
}

// A page of gradients and noise, so that rows differ from the rows above by every amount
// (the Up predictor's differences wrap round 256).
Bitmap Pattern(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bitmap.pixels[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(x * 5 + y);
            p[1] = static_cast<uint8_t>(y * 9);
            p[2] = static_cast<uint8_t>(random());
        }
    }
    return bitmap;
}

// Soft shapes as a rendered page has them: white paper with a dark band and a coloured block.
Bitmap Drawing(int width, int height)
{
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.assign(static_cast<size_t>(width) * height * 3, 255);
    qm::render::Raster raster{ &bitmap, 0, 0, width, height };
    qm::render::FillRect(raster, width * 0.1f, height * 0.2f, width * 0.9f, height * 0.3f, 0x202020, 1);
    qm::render::FillRect(raster, width * 0.3f, height * 0.5f, width * 0.7f, height * 0.9f, 0x3366CC, 1);
    return bitmap;
}

struct PageSpec {
    Bitmap bitmap;
    float widthMm = 210;
    float heightMm = 297;
    std::string outline;
    bool jpeg = false;
};

PageSpec Page(Bitmap bitmap, float widthMm = 210, float heightMm = 297, std::string outline = {}, bool jpeg = false)
{
    return PageSpec{ std::move(bitmap), widthMm, heightMm, std::move(outline), jpeg };
}

bool WritePdf(const std::filesystem::path& path, const std::vector<PageSpec>& pages, const std::string& title = "Reports",
              const std::string& producer = "Slatewise")
{
    PdfWriter writer;
    if (!writer.Open(path, title, producer))
        return false;
    for (const PageSpec& page : pages) {
        if (!writer.AddPageImage(page.bitmap, page.widthMm, page.heightMm, page.outline, page.jpeg))
            return false;
    }
    return writer.Finish();
}

void ExpectSound(const std::filesystem::path& path)
{
    auto check = qm::test::RunTool({ "qpdf", "--check", path.string() });
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos) << check.output;
}

// pdfinfo's "Key: value" lines as a map.
std::map<std::string, std::string> Info(const std::filesystem::path& path)
{
    auto info = qm::test::RunTool({ "pdfinfo", path.string() });
    EXPECT_EQ(info.exitCode, 0) << info.output;
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start < info.output.size()) {
        size_t end = info.output.find('\n', start);
        if (end == std::string::npos)
            end = info.output.size();
        std::string line = info.output.substr(start, end - start);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            size_t value = line.find_first_not_of(' ', colon + 1);
            fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
        }
        start = end + 1;
    }
    return fields;
}

// The outline as qpdf reads it: each entry's title and 1-based page.
std::vector<std::pair<std::string, int>> Outline(const std::filesystem::path& path)
{
    auto json = qm::test::RunTool({ "qpdf", "--json", "--json-key=outlines", path.string() });
    EXPECT_EQ(json.exitCode, 0) << json.output;
    qm::json::Value root;
    std::string error;
    EXPECT_TRUE(qm::json::Parse(json.output, root, &error)) << error;
    std::vector<std::pair<std::string, int>> entries;
    for (const qm::json::Value& entry : root.Get("outlines").items) {
        entries.emplace_back(entry.Get("title").Text(), std::atoi(entry.Get("destpageposfrom1").Text().c_str()));
        EXPECT_TRUE(entry.Get("kids").items.empty());
    }
    return entries;
}

// The pixels of a PNG or JPEG file as RGB, decoded with stb_image.
Bitmap Decode(const std::filesystem::path& path)
{
    std::string bytes = Slurp(path);
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), &width, &height, &channels, 3);
    Bitmap bitmap;
    if (pixels == nullptr) {
        ADD_FAILURE() << "can't decode " << path;
        return bitmap;
    }
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 3);
    stbi_image_free(pixels);
    return bitmap;
}

double MeanDifference(const Bitmap& a, const Bitmap& b)
{
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 1e9;
    double total = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        total += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return total / a.pixels.size();
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(PdfWriter, ObjectsComeInFileOrderAndTheTablePointsAtEachOne)
{
    qm::test::TempDir folder;
    auto path = folder / "class.pdf";
    ASSERT_TRUE(WritePdf(path, { Page(Pattern(30, 20, 1), 210, 297, "Ava Jones", false), Page(Pattern(20, 30, 2)) }));
    std::string pdf = Slurp(path);
    ASSERT_EQ(pdf.substr(0, 15), std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 15));

    // Objects in the order 5..11, 3, 2, 1, 4.
    std::vector<size_t> at;
    for (int object : { 5, 6, 7, 8, 9, 10, 11, 3, 2, 1, 4 }) {
        size_t found = pdf.find("\n" + std::to_string(object) + " 0 obj\n");
        ASSERT_NE(found, std::string::npos) << object;
        at.push_back(found + 1);
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));

    // The table: entries 0 to 11 of 20 bytes each, each offset the first digit of its object's
    // number line, and startxref the table's own position.
    size_t xref = pdf.rfind("xref\n0 12\n");
    ASSERT_NE(xref, std::string::npos);
    std::string table = pdf.substr(xref + 10, 12 * 20);
    EXPECT_EQ(table.substr(0, 20), "0000000000 65535 f \n");
    for (int object = 1; object < 12; ++object) {
        std::string line = table.substr(static_cast<size_t>(object) * 20, 20);
        EXPECT_EQ(line.substr(10), " 00000 n \n") << object;
        size_t offset = std::stoull(line.substr(0, 10));
        EXPECT_EQ(pdf.compare(offset, std::to_string(object).size() + 6, std::to_string(object) + " 0 obj"), 0)
            << object << " at " << offset;
    }
    std::string tail = pdf.substr(xref + 10 + 12 * 20);
    EXPECT_EQ(tail, "trailer\n<< /Size 12 /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");

    EXPECT_NE(pdf.find("7 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /XObject "
                       "<< /Im0 5 0 R >> >> /Contents 6 0 R >>\nendobj\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("6 0 obj\n<< /Length 37 >>\nstream\nq 595.28 0 0 841.89 0 0 cm /Im0 Do Q\nendstream\nendobj\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("11 0 obj\n<< /Title <FEFF0041007600610020004A006F006E00650073> /Parent 3 0 R /Dest [7 0 R "
                       "/Fit] >>\nendobj\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("2 0 obj\n<< /Type /Pages /Kids [7 0 R 10 0 R ] /Count 2 >>\nendobj\n"), std::string::npos);
    EXPECT_NE(pdf.find("1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /PageMode /UseOutlines >>\n"),
              std::string::npos);
    ExpectSound(path);
}

TEST(PdfWriter, PdfInfoReadsPagesPaperTitleProducerAndTheUtcDate)
{
    // The local time zone is 14 hours ahead of UTC: a date in local time would show it.
    qm::test::ScopedEnv zone("TZ", "Pacific/Kiritimati");
    tzset();
    qm::test::TempDir folder;
    struct Case {
        const char* name;
        float widthMm, heightMm;
        const char* size;
    };
    for (Case c : { Case{ "a4.pdf", 210, 297, "595.28 x 841.89 pts (A4)" },
                    Case{ "a4-landscape.pdf", 297, 210, "841.89 x 595.28 pts (A4)" },
                    Case{ "a5.pdf", 148, 210, "419.53 x 595.28 pts" },
                    Case{ "letter.pdf", 215.9f, 279.4f, "612 x 792 pts (letter)" } }) {
        auto path = folder / c.name;
        std::time_t before = std::time(nullptr);
        ASSERT_TRUE(WritePdf(path, { Page(Drawing(40, 50), c.widthMm, c.heightMm), Page(Drawing(40, 50), c.widthMm, c.heightMm) },
                             "Blwyddyn 6 – Adroddiadau’r haf é", "Slatewise"))
            << c.name;
        std::time_t after = std::time(nullptr);
        ExpectSound(path);
        auto info = Info(path);
        EXPECT_EQ(info["Pages"], "2") << c.name;
        EXPECT_EQ(info["Page size"], c.size) << c.name;
        EXPECT_EQ(info["Title"], "Blwyddyn 6 – Adroddiadau’r haf é");
        EXPECT_EQ(info["Producer"], "Slatewise");
        EXPECT_EQ(info["PDF version"], "1.4");

        std::string pdf = Slurp(path);
        size_t date = pdf.find("/CreationDate (D:");
        ASSERT_NE(date, std::string::npos);
        std::string stamp = pdf.substr(date + 17, 15);
        ASSERT_EQ(stamp[14], 'Z') << stamp;
        bool inRange = false;
        for (std::time_t t = before; t <= after; ++t) {
            std::tm utc {};
            gmtime_r(&t, &utc);
            char text[20];
            std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &utc);
            inRange = inRange || stamp.substr(0, 14) == text;
        }
        EXPECT_TRUE(inRange) << stamp;
    }
    tzset();
}

TEST(PdfWriter, OneOutlineEntryPerTitledPageAndNoneWithoutTitles)
{
    qm::test::TempDir folder;
    auto single = folder / "all.pdf";
    ASSERT_TRUE(WritePdf(single, { Page(Drawing(20, 28), 210, 297, "Jones, Ava"),
                                   Page(Drawing(20, 28)),
                                   Page(Drawing(20, 28), 210, 297, "Łukasz Nowak 😀"),
                                   Page(Drawing(20, 28), 210, 297, "Smith, Bea") }));
    ExpectSound(single);
    EXPECT_EQ(Outline(single), (std::vector<std::pair<std::string, int>>{
                                   { "Jones, Ava", 1 }, { "Łukasz Nowak 😀", 3 }, { "Smith, Bea", 4 } }));
    std::string pdf = Slurp(single);
    EXPECT_NE(pdf.find("/Type /Outlines /First 17 0 R /Last 19 0 R /Count 3 >>"), std::string::npos);
    EXPECT_NE(pdf.find("18 0 obj\n<< /Title <FEFF0141"), std::string::npos);
    EXPECT_NE(pdf.find("/Dest [13 0 R /Fit] /Prev 17 0 R /Next 19 0 R >>"), std::string::npos);

    // A pupil's own file: no bookmarks, no outline mode.
    auto own = folder / "ava.pdf";
    ASSERT_TRUE(WritePdf(own, { Page(Drawing(20, 28)), Page(Drawing(20, 28)) }));
    ExpectSound(own);
    EXPECT_TRUE(Outline(own).empty());
    std::string plain = Slurp(own);
    EXPECT_NE(plain.find("3 0 obj\n<< /Type /Outlines /Count 0 >>\nendobj\n"), std::string::npos);
    EXPECT_EQ(plain.find("/PageMode"), std::string::npos);
}

TEST(PdfWriter, ALosslessPageComesBackByteForByte)
{
    qm::test::TempDir folder;
    auto path = folder / "lossless.pdf";
    Bitmap wide = Pattern(131, 77, 7);
    Bitmap one = Pattern(1, 1, 8);
    ASSERT_TRUE(WritePdf(path, { Page(wide, 131, 77), Page(one, 10, 10) }));
    ExpectSound(path);
    EXPECT_NE(Slurp(path).find("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 3 /Columns 131 >>"),
              std::string::npos);
    auto extract = qm::test::RunTool({ "pdfimages", "-png", path.string(), (folder / "image").string() });
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    Bitmap first = Decode(folder / "image-000.png");
    EXPECT_EQ(first.width, 131);
    EXPECT_EQ(first.height, 77);
    EXPECT_TRUE(first.pixels == wide.pixels);
    EXPECT_EQ(Decode(folder / "image-001.png").pixels, one.pixels);
}

TEST(PdfWriter, AJpegPageIsTheBitmapAtQuality90)
{
    qm::test::TempDir folder;
    auto path = folder / "jpeg.pdf";
    Bitmap page = Drawing(160, 120);
    ASSERT_TRUE(WritePdf(path, { Page(page, 160, 120, "", true) }));
    ExpectSound(path);
    auto list = qm::test::RunTool({ "pdfimages", "-list", path.string() });
    EXPECT_NE(list.output.find("jpeg"), std::string::npos) << list.output;
    auto extract = qm::test::RunTool({ "pdfimages", "-j", path.string(), (folder / "image").string() });
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    // ImageMagick reads the quality from the file's quantisation tables.
    auto quality = qm::test::RunTool({ "identify", "-format", "%Q %[jpeg:sampling-factor]", (folder / "image-000.jpg").string() });
    EXPECT_EQ(quality.output, "90 2x2,1x1,1x1");
    Bitmap decoded = Decode(folder / "image-000.jpg");
    EXPECT_LT(MeanDifference(decoded, page), 2.0);
}

TEST(PdfWriter, PdfToPpmDrawsThePageAsTheBitmapShowsIt)
{
    // Drawn at the bitmap's own size: one pixel each.
    qm::test::TempDir folder;
    auto path = folder / "drawn.pdf";
    Bitmap page = Drawing(120, 80);
    ASSERT_TRUE(WritePdf(path, { Page(page, 120, 80), Page(page, 120, 80, "", true) }));
    for (int number : { 1, 2 }) {
        auto out = folder / ("page" + std::to_string(number));
        auto drawn = qm::test::RunTool({ "pdftoppm", "-png", "-scale-to-x", "120", "-scale-to-y", "80", "-f", std::to_string(number), "-l",
                                         std::to_string(number), "-singlefile", path.string(), out.string() });
        ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
        Bitmap shown = Decode(out.string() + ".png");
        ASSERT_EQ(shown.width, 120) << number;
        ASSERT_EQ(shown.height, 80) << number;
        // The lossless page as it is, bar the viewer's own resampling; JPEG's loss on top.
        EXPECT_LT(MeanDifference(shown, page), number == 1 ? 3.0 : 5.0) << number;
        std::cout << "page " << number << ": mean difference " << MeanDifference(shown, page) << "\n";
    }
}

// A name with an emoji and a check mark, in a font that has neither: the PDF's page holds their
// glyphs from the fallback face, as pdftoppm shows, where they were a blank gap.
TEST(PdfWriter, AnEmojiTheReportsFontLacksIsInkInThePdf)
{
    qm::render::FontLibrary fonts;
    int font = fonts.FindFont("Arial", false, false);
    ASSERT_GE(font, 0);
    const std::string before = "Zo\xC3\xAB ";
    const std::string marks = "\xF0\x9F\x98\x80\xE2\x9C\x93"; // U+1F600 U+2713
    qm::page::Document document;
    document.width = 600;
    qm::page::Page page;
    page.height = 120;
    qm::page::Piece piece;
    piece.kind = qm::page::kTextPiece;
    piece.text = before + marks;
    piece.font = font;
    piece.x = 10;
    piece.y = 20;
    piece.scale = 60;
    page.pieces.push_back(piece);
    document.pages.push_back(page);
    Bitmap bitmap;
    qm::render::RenderPage(document, document.pages[0], 1, fonts, nullptr, bitmap);

    qm::test::TempDir folder;
    auto path = folder / "marks.pdf";
    ASSERT_TRUE(WritePdf(path, { Page(bitmap, 60, 12) }));
    auto out = folder / "marks";
    auto drawn = qm::test::RunTool({ "pdftoppm", "-png", "-scale-to-x", std::to_string(bitmap.width), "-scale-to-y",
                                     std::to_string(bitmap.height), "-singlefile", path.string(), out.string() });
    ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
    Bitmap shown = Decode(out.string() + ".png");
    ASSERT_EQ(shown.width, bitmap.width);
    ASSERT_EQ(shown.height, bitmap.height);
    // Kept for a person to look at.
    std::error_code ec;
    std::filesystem::path kept = std::filesystem::path(QM_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(kept, ec);
    std::filesystem::copy_file(out.string() + ".png", kept / "pdf_emoji_marks.png",
        std::filesystem::copy_options::overwrite_existing, ec);
    // The columns of the two marks, past the name.
    int from = int(std::ceil(10 + 60 * fonts.MeasureText(font, before)));
    int to = int(10 + 60 * fonts.MeasureText(font, before + marks));
    int ink = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = from; x < std::min(to, shown.width); ++x)
            ink += shown.pixels[(size_t(y) * size_t(shown.width) + size_t(x)) * 3] < 128 ? 1 : 0;
    EXPECT_GT(ink, 200);
    EXPECT_LT(MeanDifference(shown, bitmap), 3.0);
}

TEST(PdfWriter, AFileWithoutPagesHasAnEmptyPageTree)
{
    qm::test::TempDir folder;
    auto path = folder / "empty.pdf";
    ASSERT_TRUE(WritePdf(path, {}));
    std::string pdf = Slurp(path);
    EXPECT_NE(pdf.find("<< /Type /Pages /Kids [] /Count 0 >>"), std::string::npos);
    EXPECT_EQ(pdf.find("/PageMode"), std::string::npos);
    EXPECT_NE(pdf.find("xref\n0 5\n"), std::string::npos);
    ExpectSound(path);
}

TEST(PdfWriter, APageWithoutPixelsIsRefusedWithNothingWritten)
{
    qm::test::TempDir folder;
    PdfWriter writer;
    Bitmap none;
    EXPECT_FALSE(writer.AddPageImage(Pattern(2, 2, 1), 10, 10, "", false)); // no file open
    ASSERT_TRUE(writer.Open(folder / "refused.pdf", "t", "p"));
    Bitmap thin;
    thin.width = 0;
    thin.height = 1;
    EXPECT_FALSE(writer.AddPageImage(thin, 10, 10, "Refused", false));
    EXPECT_FALSE(writer.AddPageImage(none, 10, 10, "Refused", true));
    Bitmap short_;
    short_.width = 4;
    short_.height = 4;
    short_.pixels.assign(4 * 4 * 3 - 1, 0); // a byte short of its size
    EXPECT_FALSE(writer.AddPageImage(short_, 10, 10, "Refused", false));
    EXPECT_TRUE(writer.AddPageImage(Pattern(1, 1, 3), 10, 10, "", false));
    ASSERT_TRUE(writer.Finish());
    EXPECT_FALSE(writer.Finish()); // the file is no longer held
    EXPECT_FALSE(writer.AddPageImage(Pattern(1, 1, 3), 10, 10, "", false));
    std::string pdf = Slurp(folder / "refused.pdf");
    // The refused pages took no object numbers and left no bookmark.
    EXPECT_NE(pdf.find("/Kids [7 0 R ] /Count 1"), std::string::npos);
    EXPECT_EQ(pdf.find("/Outlines /First"), std::string::npos);
    EXPECT_NE(pdf.find("xref\n0 8\n"), std::string::npos);
    ExpectSound(folder / "refused.pdf");
    EXPECT_EQ(Info(folder / "refused.pdf")["Pages"], "1");
}

// Everything but the image object's filter, data and length, the date and the offsets that
// follow from the data's length.
std::string WithoutImageData(std::string pdf)
{
    size_t filter = pdf.find("/Filter /");
    size_t end = pdf.find("endstream", filter);
    pdf.erase(filter, end - filter);
    pdf.erase(pdf.find("/CreationDate"));
    return pdf;
}

TEST(PdfWriter, LosslessAndJpegDifferOnlyInTheImageData)
{
    qm::test::TempDir folder;
    Bitmap page = Drawing(50, 70);
    ASSERT_TRUE(WritePdf(folder / "flate.pdf", { Page(page, 210, 297, "Ava") }));
    ASSERT_TRUE(WritePdf(folder / "jpeg.pdf", { Page(page, 210, 297, "Ava", true) }));
    std::string flate = Slurp(folder / "flate.pdf");
    std::string jpeg = Slurp(folder / "jpeg.pdf");
    EXPECT_NE(flate, jpeg);
    EXPECT_EQ(WithoutImageData(flate), WithoutImageData(jpeg));
    EXPECT_NE(jpeg.find("/Filter /DCTDecode /Length "), std::string::npos);
}

TEST(PdfWriter, TitlesAreUtf16HexDecodedAsPagesDecodeText)
{
    struct Case {
        std::string text;
        std::string hex;
    };
    for (const Case& c : std::vector<Case>{
             { "", "<FEFF>" },
             { "abc", "<FEFF006100620063>" },
             { "\xC3\xA9", "<FEFF00E9>" },                  // é
             { "\xE2\x82\xAC", "<FEFF20AC>" },              // €
             { "\xF0\x9F\x98\x80", "<FEFFD83DDE00>" },      // U+1F600: a surrogate pair
             { "\xE2" "A", "<FEFF00E20041>" },              // a sequence cut short: each byte alone
             { "\x80 \xFF", "<FEFF0080002000FF>" },         // a stray continuation byte, 0xFF
             { "\xC3", "<FEFF00C3>" },                      // a lead byte at the end
         }) {
        EXPECT_EQ(qm::PdfTextString(c.text), c.hex);
    }
}

TEST(PdfWriter, TheSinksAppendWhatTheEncodersWrite)
{
    std::vector<uint8_t> bytes{ 1 };
    std::string text = "x";
    char data[] = { 'a', 'b', 'c' };
    qm::AppendToBytes(&bytes, data, 3);
    qm::AppendToText(&text, data, 2);
    qm::AppendToText(&text, data, 0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{ 1, 'a', 'b', 'c' }));
    EXPECT_EQ(text, "xab");
}

// Offsets past 4 GiB are written as they are, never wrapped round 32 bits.
TEST(PdfWriter, OffsetsPastFourGigabytesKeepAllTheirDigits)
{
    qm::test::TempDir folder;
    auto path = folder / "big.pdf";
    qm::pdf_internal::positionBase = 4500000000ull; // as though 4.5 GB came before the header
    bool finished = WritePdf(path, { Page(Pattern(3, 3, 1), 210, 297, "Ava") });
    qm::pdf_internal::positionBase = 0;
    ASSERT_TRUE(finished);
    std::string pdf = Slurp(path);
    size_t xref = pdf.rfind("xref\n0 9\n");
    ASSERT_NE(xref, std::string::npos);
    EXPECT_EQ(pdf.substr(xref + 9 + 20 * 5, 20), "4500000015 00000 n \n"); // object 5 just after the header
    for (int object = 1; object < 9; ++object) {
        std::uint64_t offset = std::stoull(pdf.substr(xref + 9 + 20 * static_cast<size_t>(object), 10));
        ASSERT_GE(offset, 4500000000ull);
        EXPECT_EQ(pdf.compare(offset - 4500000000ull, std::to_string(object).size() + 6, std::to_string(object) + " 0 obj"), 0)
            << object;
    }
    EXPECT_NE(pdf.find("startxref\n" + std::to_string(4500000000ull + xref) + "\n"), std::string::npos);
}

TEST(PdfWriter, AFileTooLargeForTheTableFailsAndKeepsWhatWasThere)
{
    qm::test::TempDir folder;
    auto path = folder / "huge.pdf";
    ASSERT_TRUE(qm::WriteFileAtomic(path, "the PDF kept from last time"));
    // The first objects fit the ten digits; the objects of the second page don't.
    Bitmap page = Pattern(40, 40, 5);
    qm::pdf_internal::positionBase = 9999999999ull - 2000;
    bool finished = WritePdf(path, { Page(page), Page(page) });
    qm::pdf_internal::positionBase = 0;
    EXPECT_FALSE(finished);
    EXPECT_EQ(Slurp(path), "the PDF kept from last time");
    EXPECT_EQ(FilesIn(folder.Path()).size(), 1u);
}

TEST(PdfWriter, AStoppedRunLeavesAnExistingFileAsItWasAndNothingBeside)
{
    for (bool namedOnly : { false, true }) {
        // Also where the file system has no unnamed files and the temporary file has a name
        // from the start.
        qm::files_internal::namedTemporaryOnly = namedOnly;
        qm::test::TempDir folder;
        auto path = folder / "Ava Jones.pdf";
        ASSERT_TRUE(qm::WriteFileAtomic(path, "last term's report"));
        {
            PdfWriter writer;
            ASSERT_TRUE(writer.Open(path, "Reports", "Slatewise"));
            ASSERT_TRUE(writer.AddPageImage(Pattern(50, 50, 1), 210, 297, "Ava", false));
            EXPECT_EQ(Slurp(path), "last term's report"); // untouched while writing
        } // destroyed without Finish: the run was stopped
        EXPECT_EQ(Slurp(path), "last term's report") << namedOnly;
        EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::filesystem::path>{ path }) << namedOnly;

        // A finished run replaces it whole and keeps its permission bits.
        std::filesystem::permissions(path, std::filesystem::perms(0640));
        ASSERT_TRUE(WritePdf(path, { Page(Pattern(50, 50, 1)) }));
        EXPECT_EQ(Slurp(path).substr(0, 8), "%PDF-1.4");
        EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
        EXPECT_EQ(FilesIn(folder.Path()).size(), 1u);
        ExpectSound(path);
        qm::files_internal::namedTemporaryOnly = false;
    }
}

TEST(PdfWriter, AReadOnlyFileOrAMissingFolderCantBeOpened)
{
    qm::test::TempDir folder;
    auto path = folder / "kept.pdf";
    ASSERT_TRUE(qm::WriteFileAtomic(path, "kept"));
    std::filesystem::permissions(path, std::filesystem::perms(0444));
    PdfWriter writer;
    EXPECT_FALSE(writer.Open(path, "t", "p"));
    EXPECT_FALSE(writer.Finish());
    EXPECT_EQ(Slurp(path), "kept");
    EXPECT_FALSE(writer.Open("/proc/no-such-folder/x.pdf", "t", "p"));
}

// In a child process: the file size limit set low makes every write past it fail, as on a
// disk that fills part way. Exits 0 when the writer noticed.
void WriteBeyondTheFileSizeLimit(const std::filesystem::path& path)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{ 4096, 4096 };
    setrlimit(RLIMIT_FSIZE, &limit);
    PdfWriter writer;
    bool opened = writer.Open(path, "t", "p");
    bool added = writer.AddPageImage(Pattern(200, 200, 9), 210, 297, "", false); // about 120 kB
    bool finished = writer.Finish();
    std::_Exit(opened && !added && !finished ? 0 : 1);
}

TEST(PdfWriter, AFailedWriteFailsTheRunAndKeepsWhatWasThere)
{
    qm::test::TempDir folder;
    auto path = folder / "full.pdf";
    ASSERT_TRUE(qm::WriteFileAtomic(path, "the old file"));
    EXPECT_EXIT(WriteBeyondTheFileSizeLimit(path), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Slurp(path), "the old file");
    EXPECT_EQ(FilesIn(folder.Path()).size(), 1u);
}

// Writers on two threads at once, as the output job and the e-mail job may be: each file is
// what one thread alone writes (bar the date).
TEST(PdfWriter, WritersOnTwoThreadsWriteAsOneAlone)
{
    qm::test::TempDir folder;
    std::vector<PageSpec> pages = { Page(Pattern(90, 60, 1), 210, 297, "Ava"), Page(Drawing(90, 60), 210, 297, "", true),
                                    Page(Pattern(60, 90, 2), 297, 210, "Bea") };
    ASSERT_TRUE(WritePdf(folder / "alone.pdf", pages));
    bool results[2] = { false, false };
    std::thread first([&] { results[0] = WritePdf(folder / "first.pdf", pages); });
    std::thread second([&] { results[1] = WritePdf(folder / "second.pdf", pages); });
    first.join();
    second.join();
    EXPECT_TRUE(results[0]);
    EXPECT_TRUE(results[1]);
    auto withoutDate = [](std::string pdf) {
        size_t date = pdf.find("/CreationDate (");
        return date == std::string::npos ? pdf : pdf.erase(date, 34);
    };
    std::string alone = withoutDate(Slurp(folder / "alone.pdf"));
    EXPECT_EQ(withoutDate(Slurp(folder / "first.pdf")), alone);
    EXPECT_EQ(withoutDate(Slurp(folder / "second.pdf")), alone);
}


// A page whose rows repeat the row above in runs of every length (one, a few, many, up to
// the page's last row), at widths whose rows' zeros leave every kind of remainder after
// DEFLATE's copies of 258 (none, fewer than 3, a long one).
Bitmap Repeating(int width, const std::vector<int>& runs, unsigned seed)
{
    std::mt19937 random(seed);
    Bitmap bitmap;
    bitmap.width = width;
    for (int run : runs) {
        // A row of its own, then the run repeating it.
        std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
        for (uint8_t& byte : row)
            byte = random() % 3 == 0 ? uint8_t(random()) : 255;
        for (int k = 0; k <= run; ++k)
            bitmap.pixels.insert(bitmap.pixels.end(), row.begin(), row.end());
        bitmap.height += run + 1;
    }
    return bitmap;
}

TEST(PdfWriter, RowsThatRepeatTheRowAboveComeBackByteForByte)
{
    const std::vector<int> runs = { 0, 1, 0, 3, 4, 5, 2, 40, 0, 300, 7 };
    // 3w - 1 zeros to copy: 86 gives 257 (one copy of what's left), 87 gives 260 (258 and 2),
    // 172 gives 515 (258 and 257), 2100 an A4 page's row at 254 dpi.
    for (int width : { 1, 2, 86, 87, 172, 2100 }) {
        qm::test::TempDir folder;
        auto path = folder / "repeating.pdf";
        Bitmap page = Repeating(width, runs, unsigned(width));
        Bitmap white;
        white.width = width;
        white.height = 500;
        white.pixels.assign(static_cast<size_t>(width) * 500 * 3, 255);
        ASSERT_TRUE(WritePdf(path, { Page(page), Page(white) })) << width;
        ExpectSound(path);
        auto extract = qm::test::RunTool({ "pdfimages", "-png", path.string(), (folder / "image").string() });
        ASSERT_EQ(extract.exitCode, 0) << extract.output;
        EXPECT_TRUE(Decode(folder / "image-000.png").pixels == page.pixels) << width;
        EXPECT_TRUE(Decode(folder / "image-001.png").pixels == white.pixels) << width;
        // pdftoppm reads the stream with a decoder of its own.
        auto drawn = qm::test::RunTool({ "pdftoppm", "-png", "-r", "9", "-f", "2", "-l", "2", "-singlefile",
                                         path.string(), (folder / "drawn").string() });
        EXPECT_EQ(drawn.exitCode, 0) << drawn.output;
        EXPECT_EQ(drawn.output, "") << width;
        // And Python's zlib takes the stream whole, its Adler-32 included.
        qm::PdfPageImage image;
        ASSERT_TRUE(PdfWriter::EncodePageImage(page, false, image));
        std::ofstream(folder / "stream", std::ios::binary) << image.data;
        auto inflated = qm::test::RunTool({ "python3", "-c",
                                            "import sys, zlib; d = zlib.decompress(open(sys.argv[1], 'rb').read()); "
                                            "print(len(d))",
                                            (folder / "stream").string() });
        EXPECT_EQ(inflated.exitCode, 0) << inflated.output;
        EXPECT_EQ(std::atol(inflated.output.c_str()), long(page.height) * (width * 3 + 1)) << inflated.output;
    }
}

TEST(PdfWriter, APageEncodedABandAtATimeIsThePageEncodedWhole)
{
    Bitmap page = Repeating(61, { 0, 2, 9, 0, 33, 1, 0, 6 }, 5);
    for (bool jpeg : { false, true }) {
        qm::PdfPageImage whole;
        ASSERT_TRUE(PdfWriter::EncodePageImage(page, jpeg, whole));
        const size_t stride = size_t(page.width) * 3;
        // The rows that repeat the row above, marked as the drawer marks those it knows (and the
        // page's first row too, which is read whatever its flag).
        std::unique_ptr<bool[]> same(new bool[size_t(page.height)]);
        for (int y = 0; y < page.height; ++y)
            same[size_t(y)] = y == 0 || std::equal(page.pixels.begin() + std::ptrdiff_t(size_t(y) * stride),
                                                   page.pixels.begin() + std::ptrdiff_t(size_t(y + 1) * stride),
                                                   page.pixels.begin() + std::ptrdiff_t(size_t(y - 1) * stride));
        qm::PdfPageEncoder encoder; // one encoder for every page, as a renderer keeps it
        for (int rows : { 1, 4, 5, 32, page.height }) {
            for (bool marked : { false, true }) {
                ASSERT_TRUE(encoder.Begin(page.width, page.height, jpeg));
                for (int first = 0; first < page.height; first += rows)
                    ASSERT_TRUE(encoder.AddRows(page.pixels.data() + size_t(first) * stride,
                                                std::min(rows, page.height - first), marked ? same.get() + first : nullptr));
                qm::PdfPageImage banded;
                ASSERT_TRUE(encoder.Finish(banded));
                EXPECT_TRUE(banded.ok);
                EXPECT_EQ(banded.width, whole.width);
                EXPECT_EQ(banded.height, whole.height);
                EXPECT_EQ(banded.filter, whole.filter);
                EXPECT_TRUE(banded.data == whole.data)
                    << (jpeg ? "JPEG" : "lossless") << ", bands of " << rows << (marked ? ", marked" : "");
            }
        }
        // A page left short of rows, or given too many, isn't finished; the encoder starts afresh.
        qm::PdfPageImage image;
        ASSERT_TRUE(encoder.Begin(page.width, page.height, jpeg));
        ASSERT_TRUE(encoder.AddRows(page.pixels.data(), page.height - 1));
        EXPECT_FALSE(encoder.Finish(image));
        EXPECT_FALSE(image.ok);
        ASSERT_TRUE(encoder.Begin(page.width, 2, jpeg));
        EXPECT_FALSE(encoder.AddRows(page.pixels.data(), 3));
        EXPECT_FALSE(encoder.Finish(image));
        EXPECT_FALSE(encoder.Begin(0, 5, jpeg));
        ASSERT_TRUE(encoder.Begin(page.width, page.height, jpeg));
        ASSERT_TRUE(encoder.AddRows(page.pixels.data(), page.height));
        ASSERT_TRUE(encoder.Finish(image));
        EXPECT_TRUE(image.data == whole.data);
    }
}


// The stream is the quick PNG writer's rows (its IDAT data) written with codes made for the
// page: Python's zlib inflates both to the same bytes, every row's filter byte 0 (the first
// row, as it is) or 2 (Up), and the page's stream takes fewer bytes than the PNG's, or as many
// where the rows are noise that no code shortens.
TEST(PdfWriter, ALosslessStreamIsThePngWritersRowsInFewerBytes)
{
    struct Case {
        const char* what;
        Bitmap page;
        bool smaller;
    } cases[] = {
        { "a pixel", Pattern(1, 1, 2), false },
        { "noise", Pattern(300, 200, 4), false },
        { "shapes on paper", Drawing(400, 300), true },
        // Rows of many symbols, in several of the stream's blocks.
        { "text-like rows", Repeating(2100, { 0, 1, 0, 3, 40, 0, 2, 0, 0, 5, 0, 0, 7 }, 8), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qm::test::TempDir folder;
        qm::PdfPageImage image;
        ASSERT_TRUE(PdfWriter::EncodePageImage(c.page, false, image));
        std::string png;
        ASSERT_TRUE(qm::WritePngRgb(c.page.width, c.page.height,
                                    std::string_view(reinterpret_cast<const char*>(c.page.pixels.data()), c.page.pixels.size()), png));
        std::ofstream(folder / "stream", std::ios::binary) << image.data;
        std::ofstream(folder / "page.png", std::ios::binary) << png;
        auto compared = qm::test::RunTool(
            { "python3", "-c",
              "import struct, sys, zlib\n"
              "stream = open(sys.argv[1], 'rb').read()\n"
              "png = open(sys.argv[2], 'rb').read()\n"
              "at, idat = 8, b''\n"
              "while at < len(png):\n"
              "    n, kind = struct.unpack('>I4s', png[at:at + 8])\n"
              "    if kind == b'IDAT': idat += png[at + 8:at + 8 + n]\n"
              "    at += 12 + n\n"
              "rows, width = zlib.decompress(stream), int(sys.argv[3]) * 3 + 1\n"
              "tags = sorted(set(rows[0::width]))\n"
              "print(rows == zlib.decompress(idat), len(rows), tags[0] in (0, 2) and set(tags[1:]) <= {2}, len(idat))\n",
              (folder / "stream").string(), (folder / "page.png").string(), std::to_string(c.page.width) });
        ASSERT_EQ(compared.exitCode, 0) << compared.output;
        std::istringstream fields(compared.output);
        std::string same, tags;
        size_t length = 0, idat = 0;
        fields >> same >> length >> tags >> idat;
        EXPECT_EQ(same, "True") << compared.output;
        EXPECT_EQ(length, size_t(c.page.height) * (size_t(c.page.width) * 3 + 1));
        EXPECT_EQ(tags, "True") << compared.output;
        if (c.smaller)
            EXPECT_LT(image.data.size() * 10, idat * 9) << image.data.size() << " against " << idat;
        else
            EXPECT_LE(image.data.size(), idat);
    }
}

}
