// Printer jobs over CUPS, printed for real to a virtual IPP printer on loopback that records
// what arrives; the PWG raster it gets is decoded here and compared with the pages sent.
#include "platform/cups_print_job.h"
#include "platform/paper.h"
#include "print_test_printer.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <cstring>
#include <random>

namespace qm::platform {
namespace {

using qm::test::ReadPwgRaster;
using qm::test::RasterPage;
using qm::test::VirtualPrinter;

// [SECTION] Paper table

TEST(Paper, MatchesWithinThreeMillimetresSideForSide)
{
    struct Case {
        int width, height;
        const char* paper; // null: none
    };
    const Case cases[] = {
        { 2100, 2970, "A4" },
        { 2120, 2990, "A4" },
        { 2070, 2940, "A4" },
        { 2131, 2970, nullptr },  // 3.1 mm too wide
        { 2970, 2100, nullptr },  // long side first
        { 1480, 2100, "A5" },
        { 2970, 4200, "A3" },
        { 2159, 2794, "Letter" },
        { 2159, 3556, "Legal" },
        { 2159, 2970, nullptr },
        { 0, 0, nullptr },
        { -2147483647 - 1, 2147483647, nullptr },
    };
    for (const auto& c : cases) {
        const Paper* paper = MatchPaper(c.width, c.height);
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        if (!c.paper) {
            EXPECT_EQ(paper, nullptr);
            continue;
        }
        ASSERT_NE(paper, nullptr);
        EXPECT_STREQ(paper->name, c.paper);
    }
    EXPECT_EQ(PaperTable().size(), 5u);
    EXPECT_EQ(MatchPaper(2100, 2970)->code, 9);
}

// [SECTION] Printing to the virtual printer

struct Bitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// A page of coloured blocks with a pattern of random pixels, so that a mix-up of rows,
// columns or channels shows.
Bitmap Pattern(int width, int height, unsigned seed)
{
    Bitmap bitmap { width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3) };
    std::mt19937 random(seed);
    for (size_t i = 0; i + 4 <= bitmap.pixels.size(); i += 4) {
        uint32_t word = random();
        memcpy(&bitmap.pixels[i], &word, 4);
    }
    return bitmap;
}

// A page of one colour.
Bitmap Plain(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    Bitmap bitmap { width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3) };
    for (size_t i = 0; i < bitmap.pixels.size(); i += 3) {
        bitmap.pixels[i] = r;
        bitmap.pixels[i + 1] = g;
        bitmap.pixels[i + 2] = b;
    }
    return bitmap;
}

std::vector<RasterPage> Pages(const qm::test::RecordedJob& job)
{
    std::string error;
    std::vector<RasterPage> pages = ReadPwgRaster(job.document, error);
    EXPECT_EQ(error, "");
    return pages;
}

class PrintJobTest : public ::testing::Test {
protected:
    // A colour printer (one with a colour speed); ippeveprinter is otherwise a grey one.
    void StartColourPrinter() { StartPrinter({ "-s", "10,5" }); }
    void StartPrinter(std::vector<std::string> options = {})
    {
        m_printer = std::make_unique<VirtualPrinter>(m_folder / "printer", options);
        ASSERT_TRUE(m_printer->Running()) << m_printer->Log();
    }
    std::unique_ptr<CupsPrintJob> StartJob(const std::string& name, PrinterChoice choice = {})
    {
        choice.uri = m_printer->Uri();
        std::string error = "untouched";
        auto job = CupsPrintJob::Start(choice, name, error);
        EXPECT_TRUE(job) << error << "\n" << m_printer->Log();
        if (job) {
            EXPECT_EQ(error, "untouched");
        }
        return job;
    }

    qm::test::TempHome m_home;
    qm::test::TempDir m_temp;
    std::filesystem::path m_folder = m_temp.Path();
    std::unique_ptr<VirtualPrinter> m_printer;
};

TEST_F(PrintJobTest, EachDocumentIsAJobOfItsOwnWithItsPagesExactlyAsSent)
{
    ASSERT_NO_FATAL_FAILURE(StartColourPrinter());
    auto job = StartJob("Report of Ann");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->Dpi(), 300.0f);
    // The printer keeps its own paper (Letter) without a SetPaper: 8.5 x 11 inches at 300 dpi.
    const int width = 2550, height = 3300;
    unsigned seed = static_cast<unsigned>(qm::test::TestSeed());
    Bitmap first = Pattern(width, height, seed);
    Bitmap second = Plain(width, height, 10, 200, 30);
    ASSERT_TRUE(job->PrintPage(first.pixels.data(), width, height, false)) << job->ErrorText();
    ASSERT_TRUE(job->PrintPage(second.pixels.data(), width, height, false)) << job->ErrorText();
    ASSERT_TRUE(job->NextDocument("Report of Bob")) << job->ErrorText();
    Bitmap third = Plain(width, height, 255, 255, 255);
    ASSERT_TRUE(job->PrintPage(third.pixels.data(), width, height, false)) << job->ErrorText();
    ASSERT_TRUE(job->Finish()) << job->ErrorText();
    EXPECT_EQ(job->ErrorText(), "");

    auto jobs = m_printer->WaitForJobs(2);
    ASSERT_EQ(jobs.size(), 2u) << m_printer->Log();
    EXPECT_EQ(jobs[0].attributes["IPP_JOB_NAME"], "Report of Ann");
    EXPECT_EQ(jobs[1].attributes["IPP_JOB_NAME"], "Report of Bob");
    EXPECT_EQ(jobs[0].attributes["CONTENT_TYPE"], "image/pwg-raster");

    auto pages = Pages(jobs[0]);
    ASSERT_EQ(pages.size(), 2u);
    for (const auto& page : pages) {
        EXPECT_EQ(page.width, width);
        EXPECT_EQ(page.height, height);
        EXPECT_EQ(page.bitsPerPixel, 24);
        EXPECT_EQ(page.colorSpace, 19); // sRGB
        EXPECT_EQ(page.dpi, 300);
        EXPECT_EQ(page.sizeName, "na_letter_8.5x11in");
    }
    EXPECT_TRUE(pages[0].pixels == first.pixels) << "the first page differs from the bitmap sent";
    EXPECT_TRUE(pages[1].pixels == second.pixels);
    auto later = Pages(jobs[1]);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_TRUE(later[0].pixels == third.pixels);
}


// The sheet size in pixels as the page header gives it for a paper at a resolution.
int SheetPixels(int hundredthsOfMillimetre, int dpi)
{
    return hundredthsOfMillimetre * dpi / 2540;
}

TEST_F(PrintJobTest, WantedPaperOfferedIsUsedAndALandscapePageIsTurnedOntoIt)
{
    ASSERT_NO_FATAL_FAILURE(StartColourPrinter());
    auto job = StartJob("Landscape");
    ASSERT_TRUE(job);
    job->SetPaper(2110, 2960); // A4, 1 mm off
    ASSERT_NE(job->WantedPaper(), nullptr);
    EXPECT_STREQ(job->WantedPaper()->name, "A4");

    const int sheetWidth = SheetPixels(21000, 300), sheetHeight = SheetPixels(29700, 300);
    // A landscape page at the sheet's size, long side across.
    Bitmap page = Pattern(sheetHeight, sheetWidth, static_cast<unsigned>(qm::test::TestSeed()));
    ASSERT_TRUE(job->PrintPage(page.pixels.data(), page.width, page.height, true)) << job->ErrorText();
    ASSERT_TRUE(job->Finish());

    auto jobs = m_printer->WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    auto pages = Pages(jobs[0]);
    ASSERT_EQ(pages.size(), 1u);
    const RasterPage& sheet = pages[0];
    EXPECT_EQ(sheet.sizeName, "iso_a4_210x297mm");
    EXPECT_EQ(sheet.pageWidthPoints, 595);
    EXPECT_EQ(sheet.pageHeightPoints, 841); // 297 mm in whole points, cut
    ASSERT_EQ(sheet.width, sheetWidth);
    ASSERT_EQ(sheet.height, sheetHeight);
    // Turned a quarter anticlockwise: the page's top row runs up the sheet's left edge, so
    // page pixel (row i, column j) lands on sheet row (page width - 1 - j), column i.
    size_t wrong = 0;
    for (int i = 0; i < page.height; i++) {
        for (int j = 0; j < page.width; j++) {
            const uint8_t* sent = &page.pixels[(static_cast<size_t>(i) * page.width + j) * 3];
            const uint8_t* got = &sheet.pixels[static_cast<size_t>(page.width - 1 - j) * sheet.bytesPerLine + i * 3];
            wrong += memcmp(sent, got, 3) != 0;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(PrintJobTest, PaperThePrinterDoesNotOfferLeavesItsOwnAndIsAskedAboutOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartColourPrinter());
    auto job = StartJob("A3 wanted");
    ASSERT_TRUE(job);
    job->SetPaper(2970, 4200); // A3, which the virtual printer doesn't offer
    Bitmap page = Plain(2550, 3300, 0, 0, 0); // its own Letter at 300 dpi
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(job->PrintPage(page.pixels.data(), page.width, page.height, false));
    job->SetPaper(2970, 2100); // long side first: no paper wanted
    EXPECT_EQ(job->WantedPaper(), nullptr);
    ASSERT_TRUE(job->PrintPage(page.pixels.data(), page.width, page.height, false));
    job->SetPaper(2970, 4200);
    ASSERT_TRUE(job->PrintPage(page.pixels.data(), page.width, page.height, false));
    EXPECT_EQ(job->PaperQueries(), 1);
    ASSERT_TRUE(job->Finish());

    auto jobs = m_printer->WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    auto pages = Pages(jobs[0]);
    ASSERT_EQ(pages.size(), 5u);
    for (const auto& sheet : pages) {
        EXPECT_EQ(sheet.sizeName, "na_letter_8.5x11in");
        EXPECT_EQ(sheet.width, 2550);
        EXPECT_EQ(sheet.height, 3300);
    }
}

TEST_F(PrintJobTest, ASmallPageIsStretchedOverTheWholeSheetOfAGreyPrinter)
{
    ASSERT_NO_FATAL_FAILURE(StartPrinter()); // grey: sgray_8 and black_1 only
    auto job = StartJob("Grey");
    ASSERT_TRUE(job);
    // Four quadrants: red, green, blue, white.
    const int width = 50, height = 66;
    Bitmap page { width, height, std::vector<uint8_t>(width * height * 3) };
    const uint8_t colours[4][3] = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 255 } };
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            memcpy(&page.pixels[(y * width + x) * 3], colours[(y >= height / 2) * 2 + (x >= width / 2)], 3);
    ASSERT_TRUE(job->PrintPage(page.pixels.data(), width, height, false));
    ASSERT_TRUE(job->Finish());

    auto jobs = m_printer->WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    auto pages = Pages(jobs[0]);
    ASSERT_EQ(pages.size(), 1u);
    const RasterPage& sheet = pages[0];
    EXPECT_EQ(sheet.colorSpace, 18); // sGray
    EXPECT_EQ(sheet.bitsPerPixel, 8);
    ASSERT_EQ(sheet.width, 2550);
    ASSERT_EQ(sheet.height, 3300);
    auto grey = [&](int x, int y) { return sheet.pixels[static_cast<size_t>(y) * sheet.bytesPerLine + x]; };
    // The quadrants reach the sheet's corners, each in its luma.
    const int expected[4] = { 54, 182, 19, 255 };
    const int points[4][2] = { { 0, 0 }, { 2549, 0 }, { 0, 3299 }, { 2549, 3299 } };
    for (int q = 0; q < 4; q++) {
        EXPECT_NEAR(grey(points[q][0], points[q][1]), expected[q], 1) << "corner " << q;
        EXPECT_NEAR(grey(points[q][0] == 0 ? 600 : 1900, points[q][1] == 0 ? 800 : 2500), expected[q], 1) << "quadrant " << q;
    }
}

TEST_F(PrintJobTest, AFineOneBitPrinterGetsPagesRenderedAt300DpiDitheredOntoItsSheet)
{
    // A printer that says only what its attribute file gives: 600 dpi, one bit a pixel, and
    // no paper at all (so the sheet is A4).
    std::filesystem::path conf = m_folder / "fine.conf";
    std::ofstream(conf) << "ATTR mimeMediaType document-format-supported image/pwg-raster\n"
                           "ATTR keyword pwg-raster-document-type-supported black_1\n"
                           "ATTR resolution pwg-raster-document-resolution-supported 600dpi\n";
    ASSERT_NO_FATAL_FAILURE(StartPrinter({ "-a", conf.string() }));
    auto job = StartJob("Fine");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->Dpi(), 300.0f);
    EXPECT_EQ(job->DeviceDpi(), 600);
    // Left half black, right half white, at 300 dpi.
    const int width = SheetPixels(21000, 300), height = SheetPixels(29700, 300);
    Bitmap page = Plain(width, height, 255, 255, 255);
    for (int y = 0; y < height; y++)
        std::fill_n(&page.pixels[static_cast<size_t>(y) * width * 3], width / 2 * 3, 0);
    ASSERT_TRUE(job->PrintPage(page.pixels.data(), width, height, false)) << job->ErrorText();
    ASSERT_TRUE(job->Finish()) << job->ErrorText();

    auto jobs = m_printer->WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    auto pages = Pages(jobs[0]);
    ASSERT_EQ(pages.size(), 1u);
    const RasterPage& sheet = pages[0];
    EXPECT_EQ(sheet.bitsPerPixel, 1);
    EXPECT_EQ(sheet.dpi, 600);
    ASSERT_EQ(sheet.width, SheetPixels(21000, 600));
    ASSERT_EQ(sheet.height, SheetPixels(29700, 600));
    auto ink = [&](int x, int y) { return (sheet.pixels[static_cast<size_t>(y) * sheet.bytesPerLine + x / 8] >> (7 - x % 8)) & 1; };
    int wrong = 0;
    for (int y = 0; y < sheet.height; y += 7) {
        for (int x = 0; x < sheet.width / 2 - 4; x += 5)
            wrong += !ink(x, y);
        for (int x = sheet.width / 2 + 4; x < sheet.width; x += 5)
            wrong += ink(x, y);
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(PrintJobTest, AbortedDestroyedAndEmptyDocumentsLeaveNothingAtThePrinter)
{
    ASSERT_NO_FATAL_FAILURE(StartColourPrinter());
    Bitmap page = Plain(2550, 3300, 1, 2, 3);
    {
        auto job = StartJob("Aborted");
        ASSERT_TRUE(job);
        ASSERT_TRUE(job->PrintPage(page.pixels.data(), page.width, page.height, false));
        job->Abort();
        EXPECT_FALSE(job->PrintPage(page.pixels.data(), page.width, page.height, false));
        EXPECT_EQ(job->ErrorText(), "The printer didn't take a page.");
        ASSERT_TRUE(job->NextDocument("Empty"));
        ASSERT_TRUE(job->NextDocument("Printed")); // ends "Empty", which had no pages
        ASSERT_TRUE(job->PrintPage(page.pixels.data(), page.width, page.height, false));
        ASSERT_TRUE(job->NextDocument("Destroyed"));
        ASSERT_TRUE(job->PrintPage(page.pixels.data(), page.width, page.height, false));
    }
    {
        auto job = StartJob("Finished empty");
        ASSERT_TRUE(job);
        EXPECT_TRUE(job->Finish());
    }
    // The printer takes jobs in order, so once this one is there, any other would be too.
    PrinterChoice uncollated;
    uncollated.copies = 3;
    uncollated.collate = false;
    auto job = StartJob("Last", uncollated);
    ASSERT_TRUE(job);
    ASSERT_TRUE(job->PrintPage(page.pixels.data(), page.width, page.height, false));
    ASSERT_TRUE(job->Finish()) << m_printer->Log();

    auto jobs = m_printer->WaitForJobs(2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].attributes["IPP_JOB_NAME"], "Printed");
    EXPECT_EQ(jobs[1].attributes["IPP_JOB_NAME"], "Last");
    EXPECT_EQ(jobs[1].attributes["IPP_COPIES"], "3");
    EXPECT_EQ(jobs[1].attributes["IPP_MULTIPLE_DOCUMENT_HANDLING"], "separate-documents-uncollated-copies");
    EXPECT_EQ(Pages(jobs[0]).size(), 1u);
}

TEST_F(PrintJobTest, FailuresAreReportedInTheirOwnWords)
{
    // Nobody listens at the address.
    {
        PrinterChoice choice;
        choice.uri = "ipp://127.0.0.1:" + std::to_string(qm::test::FreeLoopbackPort()) + "/ipp/print";
        std::string error;
        EXPECT_EQ(CupsPrintJob::Start(choice, "Nowhere", error), nullptr);
        EXPECT_EQ(error, "The printer didn't start the job.");
    }

    ASSERT_NO_FATAL_FAILURE(StartColourPrinter());
    auto job = StartJob("Cut off");
    ASSERT_TRUE(job);
    Bitmap page = Plain(60, 80, 1, 2, 3);
    EXPECT_FALSE(job->PrintPage(nullptr, 60, 80, false));
    EXPECT_EQ(job->ErrorText(), "The printer had a problem with a page.");
    EXPECT_FALSE(job->PrintPage(page.pixels.data(), 0, 80, false));
    ASSERT_TRUE(job->PrintPage(page.pixels.data(), page.width, page.height, false));

    // The printer goes away before the document ends.
    m_printer->Stop();
    EXPECT_FALSE(job->Finish());
    EXPECT_EQ(job->ErrorText(), "The printer had a problem finishing the job.");
    EXPECT_FALSE(job->NextDocument("Next"));
    EXPECT_EQ(job->ErrorText(), "The printer didn't start the job.");
    // With no document started there is nothing to end: the start's error stays.
    EXPECT_FALSE(job->Finish());
    EXPECT_EQ(job->ErrorText(), "The printer didn't start the job.");
    EXPECT_FALSE(job->PrintPage(page.pixels.data(), page.width, page.height, false));
    EXPECT_EQ(job->ErrorText(), "The printer didn't take a page.");
}

}
}
