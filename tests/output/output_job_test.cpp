// The output job on its worker thread: the demonstration school's reports printed to a
// recording printer job and to a virtual IPP printer, and saved as one PDF or one PDF per
// pupil (checked with qpdf and pdfinfo); progress, stopping, failures and the closing
// messages. Also the shared pieces: file and display names and one rendered page.
#include "output/output_job.h"

#include "foundation/files.h"
#include "foundation/json.h"
#include "platform/cups_print_job.h"
#include "platform/print_test_printer.h"
#include "support/run_tool.h"
#include "support/temp_home.h"
#include "support/wake_host.h"
#include "school/demo_school.h"
#include "writing/icons.h"

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace {

using qm::OutputJob;
using qm::OutputRequest;
using qm::render::Bitmap;

// Drives output runs from request to result and compares what comes out with pages rendered
// directly. A test builds a demonstration request, gives it a printer double or an output path,
// starts the job and waits on the host until the run is over; then it reads the result, the
// counters and the recorded pages or written files. The request is moved into the job, so tests
// that need expected pages or names keep a second, equal one. What a recording printer holds is
// read only after the run, since the worker thread fills it. The last tests call the naming and
// rendering functions without a job.
class OutputJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qm::InitIcons(nullptr); }

    // A request over the demonstration class, every pupil once, at a low resolution.
    static OutputRequest DemoRequest()
    {
        // Two calls must give equal data, because tests render their expected pages from a second
        // request. At 50 dpi an A4 page is int(2100 * 50 / 254) = 413 pixels wide and 584 high,
        // which keeps the PDF tests quick.
        OutputRequest request;
        request.classData = qm::demo::MakeClassData();
        request.school = qm::demo::MakeSchool();
        for (int i = 0; i < request.classData.PupilCount(); ++i)
            request.pupils.push_back(i);
        request.placeholderPicture = "demo";
        request.producer = "Slatewise";
        request.dpi = 50;
        return request;
    }

    // Runs the request to its end and takes the result.
    OutputJob::Result RunToEnd(OutputJob& job, OutputRequest request)
    {
        // The checks here are EXPECT and not ASSERT because a function that returns a value can't
        // use ASSERT. The result is taken only once running is false; the second TakeResult must
        // then give an unfinished one, so a caller that polls for results can't report the same
        // run twice.
        EXPECT_TRUE(job.Start(&host, std::move(request)));
        EXPECT_TRUE(host.WaitUntil([&] { return !job.running; }));
        EXPECT_FALSE(job.running);
        OutputJob::Result result = job.TakeResult();
        EXPECT_TRUE(result.finished);
        EXPECT_FALSE(job.TakeResult().finished) << "a result is taken once";
        return result;
    }

    qm::test::TempHome home;
    qm::test::TempDir folder;
    // The job is a local of the test body while the host belongs to the fixture, so the host is
    // still there when the job's destructor waits for its worker.
    qm::test::WakeHost host;
};

// [SECTION] A recording printer job

struct PrintedPage {
    // The pixels are three bytes each, row after row without padding, which lets a test compare
    // them directly with a rendered bitmap. The document number is an index into the recorder's
    // list of document names.
    Bitmap bitmap;
    bool landscape = false;
    int document = 0;
};

// A printer that keeps what it is given and can be told to refuse a page, to ask for a stop or to
// fail at the end. Its fields have no lock: tests set them before the run starts and read them
// after it has ended.
class RecordingPrinter : public qm::platform::PrintJob {
public:
    float Dpi() const override { return dpi; }
    bool PrintPage(const std::uint8_t* pixels, int width, int height, bool landscape) override
    {
        // The page in hand is one more than the pages kept so far. The stop is only asked for here
        // and the page is still recorded below, so a value of 3 leaves three pages when the run
        // obeys at once.
        if (job && stopAfterPages > 0 && int(pages.size()) + 1 == stopAfterPages)
            job->stop = true;
        // Refuses before anything is recorded, so a value of 3 leaves two pages. The error text is
        // set first because the run reads it to make its message.
        if (failAtPage > 0 && int(pages.size()) + 1 == failAtPage) {
            error = "The printer didn't take a page.";
            return false;
        }
        PrintedPage page;
        page.bitmap.width = width;
        page.bitmap.height = height;
        // The pixels are copied, since the buffer belongs to the caller and may be used again for
        // the next page.
        page.bitmap.pixels.assign(pixels, pixels + size_t(width) * size_t(height) * 3);
        page.landscape = landscape;
        // The list of documents starts with one entry, so pages printed before any call of
        // NextDocument belong to document 0, those after the first call to document 1, and so on.
        page.document = int(documents.size()) - 1;
        pages.push_back(std::move(page));
        return true;
    }
    void SetPaper(int width, int height) override { papers.emplace_back(width, height); }
    bool NextDocument(const std::string& name) override
    {
        documents.push_back(name);
        return true;
    }
    bool Finish() override
    {
        // Counted before the failure is looked at, so a count of 0 means that Finish was not
        // called at all, not merely that it failed.
        ++finishes;
        if (failFinish) {
            error = "The printer had a problem finishing the job.";
            return false;
        }
        return true;
    }
    void Abort() override { ++aborts; }
    std::string ErrorText() const override { return error; }

    float dpi = 72;
    // Stands for the document that is already open when a run receives its printer. NextDocument
    // is therefore expected from the second document on, and the number of entries is the number
    // of documents.
    std::vector<std::string> documents { "first" };
    std::vector<PrintedPage> pages;
    std::vector<std::pair<int, int>> papers;
    int finishes = 0;
    int aborts = 0;
    bool failFinish = false;
    int failAtPage = 0;       // the page (from 1) that is refused
    int stopAfterPages = 0;   // the run is asked to stop while this page (from 1) prints
    OutputJob* job = nullptr;
    std::string error;
};

// Hands every call on to a printer job the test keeps, which outlives the run's request.
class ForwardingPrinter : public qm::platform::PrintJob {
public:
    explicit ForwardingPrinter(qm::platform::PrintJob& to)
        : to(to)
    {
    }
    float Dpi() const override { return to.Dpi(); }
    bool PrintPage(const std::uint8_t* pixels, int width, int height, bool landscape) override
    {
        return to.PrintPage(pixels, width, height, landscape);
    }
    void SetPaper(int width, int height) override { to.SetPaper(width, height); }
    bool NextDocument(const std::string& name) override { return to.NextDocument(name); }
    bool Finish() override { return to.Finish(); }
    void Abort() override { to.Abort(); }
    std::string ErrorText() const override { return to.ErrorText(); }

private:
    qm::platform::PrintJob& to;
};

// The request owns its printer and is moved into the job, so a test couldn't read a recorder
// handed over directly. Declare the recorder before the job: locals are destroyed in reverse
// order, and the job's destructor may still wait for a run that is using it.
std::unique_ptr<qm::platform::PrintJob> Forwarding(qm::platform::PrintJob& to)
{
    return std::make_unique<ForwardingPrinter>(to);
}

// The page as the printer run renders it: at the printer's resolution, one pupil on its own.
Bitmap Rendered(const OutputRequest& request, int pupil, int page, float dpi)
{
    // Lengths are in tenths of a millimetre and an inch has 254 of them, so dpi / 254 is the scale
    // in pixels per unit. At 72 dpi an A4 page becomes 595 by 841 pixels. The page count is not
    // needed here.
    qm::render::FontLibrary fonts;
    Bitmap bitmap;
    int count = 0;
    EXPECT_TRUE(qm::RenderReportPage(request, pupil, page, dpi / 254.0f, fonts, bitmap, count));
    return bitmap;
}

// Leaves what the printer got in build/test/output-job/<name>.png, to be looked at.
void KeepPicture(const std::string& name, const Bitmap& bitmap)
{
    const std::filesystem::path folder = std::filesystem::path(QM_BINARY_DIR) / "output-job";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (name + ".png")).string();
    // The last argument is the length of a row in bytes, three for each pixel; the function
    // returns 0 when it can't write the file.
    EXPECT_NE(stbi_write_png(path.c_str(), bitmap.width, bitmap.height, 3, bitmap.pixels.data(), bitmap.width * 3), 0);
}

// One line of pdfinfo's answer: the value after "Name:", blanks cut.
std::string InfoField(const std::string& info, const std::string& name)
{
    // A field that isn't there gives a text such as "(no Pages)", so the comparison fails with a
    // readable reason. From a line "Pages:   2" the search starts behind the colon, skips the
    // blanks and returns "2"; a field without a value gives an empty text.
    const size_t at = info.find(name + ":");
    if (at == std::string::npos)
        return "(no " + name + ")";
    const size_t start = info.find_first_not_of(' ', at + name.size() + 1);
    return info.substr(start, info.find('\n', start) - start);
}

bool AllWhite(const Bitmap& bitmap)
{
    for (std::uint8_t value : bitmap.pixels) {
        if (value != 255)
            return false;
    }
    // A bitmap without pixels doesn't count as white, or a page that was never drawn would pass.
    return !bitmap.pixels.empty();
}

TEST_F(OutputJobTest, PrintsEachPupilAsADocumentOfItsOwnWithItsPagesInOrder)
{
    OutputRequest request = DemoRequest();
    ASSERT_GE(request.classData.PupilCount(), 2);
    const OutputRequest same = [] {
        OutputRequest r = DemoRequest();
        return r;
    }();
    // Mode 1 prints; mode 0, which the PDF tests leave as it is, saves to files.
    request.mode = 1;
    request.documentTitle = "Reports";
    request.pupils = { 1, 1, 1, 0 }; // the second pupil three times in a row (copies)
    request.pages = "1,0";
    RecordingPrinter printed;
    request.printer = Forwarding(printed);
    OutputJob job;
    OutputJob::Result result = RunToEnd(job, std::move(request));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Sent 8 pages to the printer as 4 jobs, one for each pupil.");
    EXPECT_TRUE(result.files.empty());
    // The counters go by entries of the pupil list, not by pages or by different pupils: the three
    // copies and the other pupil make 4, while the message counts 4 times 2 pages.
    EXPECT_EQ(job.done, 4);
    EXPECT_EQ(job.total, 4);

    const qm::Pupil& second = same.classData.pupils[1];
    const qm::Pupil& first = same.classData.pupils[0];
    const std::string secondName = second.surname + ", " + second.forename;
    // The first document keeps the name it was opened with; only the second to fourth are named by
    // the run, each copy with its pupil's name again.
    EXPECT_EQ(printed.documents, (std::vector<std::string> { "first", "Reports - " + secondName,
                                     "Reports - " + secondName, "Reports - " + first.surname + ", " + first.forename }));
    // Finish comes once for the whole run, although four documents were printed.
    EXPECT_EQ(printed.finishes, 1);
    EXPECT_EQ(printed.aborts, 0);
    ASSERT_EQ(printed.pages.size(), 8u);
    // Portrait A4 paper, the pages at 72 dpi; page 1 before page 0 as asked.
    EXPECT_EQ(printed.papers.front(), std::make_pair(2100, 2970));
    const Bitmap page0 = Rendered(same, 1, 0, 72);
    const Bitmap page1 = Rendered(same, 1, 1, 72);
    EXPECT_EQ(page0.width, int(2100 * (72 / 254.0f)));
    for (int k = 0; k < 8; ++k) {
        // Each document has two pages, so pages 0 and 1 belong to document 0, pages 2 and 3 to
        // document 1, up to 6 and 7 in document 3.
        EXPECT_EQ(printed.pages[size_t(k)].document, k / 2);
        EXPECT_FALSE(printed.pages[size_t(k)].landscape);
    }
    // Even places hold page 1 and odd places page 0, as the page list asks. Place 6 opens the
    // fourth document, which is the other pupil's, so its expected picture is rendered from pupil
    // 0.
    EXPECT_TRUE(printed.pages[0].bitmap.pixels == page1.pixels);
    EXPECT_TRUE(printed.pages[1].bitmap.pixels == page0.pixels);
    EXPECT_TRUE(printed.pages[6].bitmap.pixels == Rendered(same, 0, 1, 72).pixels);
}

TEST_F(OutputJobTest, BlankAndSpareBlankPagesAreWhite)
{
    struct Case {
        const char* pages;
        bool spareBlank;
        std::vector<int> expected; // the page printed, -1 for a white one
    };
    // Page numbers in the list count from 0. The spare page depends on how many pages are really
    // printed: three get a fourth, white one, two stay two.
    const Case cases[] = {
        { "blank,0", false, { -1, 0 } },
        { "0,1,0", true, { 0, 1, 0, -1 } },   // three pages, one spare to make it even
        { "0,1", true, { 0, 1 } },            // already even
        { "9", false, {} },                   // beyond the report: nothing
    };
    const OutputRequest same = DemoRequest();
    const Bitmap rendered[2] = { Rendered(same, 0, 0, 72), Rendered(same, 0, 1, 72) };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        OutputRequest request = DemoRequest();
        request.mode = 1;
        request.pupils = { 0 };
        request.pages = c.pages;
        request.spareBlank = c.spareBlank;
        RecordingPrinter printed;
        request.printer = Forwarding(printed);
        OutputJob job;
        OutputJob::Result result = RunToEnd(job, std::move(request));
        EXPECT_TRUE(result.ok);
        ASSERT_EQ(printed.pages.size(), c.expected.size());
        for (size_t k = 0; k < c.expected.size(); ++k) {
            const Bitmap& got = printed.pages[k].bitmap;
            if (c.expected[k] < 0) {
                // The page's size in whole pixels, cut down.
                EXPECT_EQ(got.width, int(2100 * (72 / 254.0f)));
                EXPECT_EQ(got.height, int(2970 * (72 / 254.0f)));
                EXPECT_TRUE(AllWhite(got)) << k;
            } else {
                EXPECT_TRUE(got.pixels == rendered[c.expected[k]].pixels) << k;
            }
        }
        const size_t n = c.expected.size();
        // Printing no page at all still ends well, with "Sent 0 pages to the printer."; a PDF run
        // with nothing to save ends as a failure instead. With one pupil the message says nothing
        // of separate jobs.
        EXPECT_EQ(result.message, "Sent " + std::to_string(n) + " page" + (n == 1 ? "" : "s") + " to the printer.");
    }
}

TEST_F(OutputJobTest, LandscapePagesAreTurnedAlternatelyOrPrintedAsLandscape)
{
    for (bool rotate : { true, false }) {
        SCOPED_TRACE(rotate);
        OutputRequest request = DemoRequest();
        request.classData.layout.landscape = true;
        // A report may use one of the other layouts, so they are all turned; otherwise a pupil's
        // pages could stay portrait and the test would check nothing.
        for (auto& layout : request.classData.otherLayouts)
            layout.landscape = true;
        OutputRequest same = DemoRequest();
        // Copied before the request is moved into the job, so the expected pages come from the
        // same landscape layouts.
        same.classData = request.classData;
        request.mode = 1;
        request.pupils = { 0 };
        request.pages = "0,1";
        request.rotateLandscape = rotate;
        RecordingPrinter printed;
        request.printer = Forwarding(printed);
        OutputJob job;
        EXPECT_TRUE(RunToEnd(job, std::move(request)).ok);
        const Bitmap page0 = Rendered(same, 0, 0, 72);
        const Bitmap page1 = Rendered(same, 0, 1, 72);
        // Makes sure the layouts really gave landscape pages, since the checks below mean little
        // for portrait ones.
        ASSERT_GT(page0.width, page0.height);
        EXPECT_EQ(printed.papers.front(), std::make_pair(2100, 2970));
        ASSERT_EQ(printed.pages.size(), 2u);
        // The paper stays portrait either way. With turning on, the pixels themselves are turned,
        // the first page anticlockwise and the second clockwise, and the landscape flag stays off;
        // with it off, the pixels are left alone and the flag tells the printer. Setting both
        // would turn a page twice.
        if (rotate) {
            Bitmap anticlockwise;
            Bitmap clockwise;
            qm::render::RotateBitmap(page0, false, anticlockwise);
            qm::render::RotateBitmap(page1, true, clockwise);
            EXPECT_FALSE(printed.pages[0].landscape);
            EXPECT_FALSE(printed.pages[1].landscape);
            EXPECT_EQ(printed.pages[0].bitmap.width, page0.height);
            EXPECT_TRUE(printed.pages[0].bitmap.pixels == anticlockwise.pixels);
            EXPECT_TRUE(printed.pages[1].bitmap.pixels == clockwise.pixels);
            KeepPicture("landscape-turned-1", printed.pages[0].bitmap);
            KeepPicture("landscape-turned-2", printed.pages[1].bitmap);
        } else {
            EXPECT_TRUE(printed.pages[0].landscape);
            EXPECT_TRUE(printed.pages[0].bitmap.pixels == page0.pixels);
            EXPECT_TRUE(printed.pages[1].bitmap.pixels == page1.pixels);
        }
    }
}

TEST_F(OutputJobTest, BookletSidesHoldThePagesBookletOrderGivesAndNoSpareBlank)
{
    OutputRequest request = DemoRequest();
    const OutputRequest same = DemoRequest();
    request.mode = 1;
    request.booklet = true;
    request.spareBlank = true; // not for booklets
    request.pupils = { 0 };
    request.pages = "0,1,0,1,0"; // five entries
    RecordingPrinter printed;
    request.printer = Forwarding(printed);
    OutputJob job;
    OutputJob::Result result = RunToEnd(job, std::move(request));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Sent 4 sheet sides to the printer.");
    // Five entries need eight places, as a folded sheet holds four pages; that makes two sheets
    // with four sides. Each side is a pair of places in the page list, and a negative number marks
    // a half without a page.
    const auto sides = qm::BookletOrder(5);
    ASSERT_EQ(printed.pages.size(), sides.size());
    // An A4 report goes on A4 sheets, each page shrunk by half a sheet's height over its width.
    EXPECT_EQ(printed.papers.front(), std::make_pair(2100, 2970));
    const float scale = 72 / 254.0f;
    // For A4 the two ratios are 2100 / 2970 = 0.70707 and 1485 / 2100 = 0.70714, so the first one
    // decides. The limit of 1 keeps a page from being enlarged.
    const float f = std::min({ 2100 / 2970.0f, 2970 * 0.5f / 2100, 1.0f });
    const int entries[5] = { 0, 1, 0, 1, 0 };
    for (size_t k = 0; k < sides.size(); ++k) {
        Bitmap sheet;
        sheet.width = int(2100 * scale);
        sheet.height = int(2970 * scale);
        sheet.pixels.assign(size_t(sheet.width) * size_t(sheet.height) * 3, 255);
        // Whole division: a sheet 841 pixels high has its second half starting at row 420. The
        // expected sheet must round in the same way as the run, because the pixels are compared
        // exactly.
        const int half = sheet.height / 2;
        const int pair[2] = { sides[k].first, sides[k].second };
        for (int h = 0; h < 2; ++h) {
            // The half keeps the white the sheet was filled with.
            if (pair[h] < 0)
                continue;
            qm::render::FontLibrary fonts;
            Bitmap page;
            int count = 0;
            // The pair holds places in the five-entry list, not page numbers, so it goes through
            // entries first: place 4, for example, is page 0. The page is rendered at its shrunken
            // size rather than scaled afterwards, which would give other pixels.
            ASSERT_TRUE(qm::RenderReportPage(same, 0, entries[pair[h]], f * scale, fonts, page, count));
            // The first of the pair goes at row 0 and the second at the half. The flag is true for
            // every second side, which is the back of a sheet.
            qm::render::PlaceOnSheet(sheet, half, k % 2 == 1, &page, h == 0 ? 0 : half);
        }
        EXPECT_FALSE(printed.pages[k].landscape);
        EXPECT_TRUE(printed.pages[k].bitmap.pixels == sheet.pixels) << "side " << k;
        KeepPicture("booklet-side-" + std::to_string(k + 1), printed.pages[k].bitmap);
    }
}

TEST_F(OutputJobTest, APrinterFailureEndsTheRunAndAbortsTheJob)
{
    OutputRequest request = DemoRequest();
    request.mode = 1;
    RecordingPrinter printed;
    printed.failAtPage = 3; // the second pupil's first page
    request.printer = Forwarding(printed);
    OutputJob job;
    OutputJob::Result result = RunToEnd(job, std::move(request));
    // The message is the printer's own error text. The job is aborted and not finished, and done
    // stays at 1 because only the first pupil's two pages got through.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "The printer didn't take a page.");
    EXPECT_EQ(printed.aborts, 1);
    EXPECT_EQ(printed.finishes, 0);
    EXPECT_EQ(printed.pages.size(), 2u);
    EXPECT_EQ(job.done, 1);
}

TEST_F(OutputJobTest, StoppedPrintingAbortsAndSaysSoEvenWhenEndingWouldFail)
{
    OutputRequest request = DemoRequest();
    request.mode = 1;
    RecordingPrinter printed;
    printed.stopAfterPages = 3;
    printed.failFinish = true; // ending the aborted document must not be tried
    OutputJob job;
    printed.job = &job;
    request.printer = Forwarding(printed);
    OutputJob::Result result = RunToEnd(job, std::move(request));
    EXPECT_FALSE(result.ok);
    // The text for a stop wins over the printer's: with failFinish set, a call of Finish would
    // have left an error text of its own.
    EXPECT_EQ(result.message, "Printing stopped.");
    EXPECT_EQ(printed.aborts, 1);
    EXPECT_EQ(printed.finishes, 0);
    // The page in hand is finished; no page after it.
    EXPECT_EQ(printed.pages.size(), 3u);
}

TEST_F(OutputJobTest, APupilWithNothingToPrintStartsNoDocument)
{
    OutputRequest request = DemoRequest();
    ASSERT_GE(request.classData.PupilCount(), 3);
    // The second pupil's report is a layout of nothing: one page at most, so page 1 isn't there.
    qm::OpenLayout empty;
    empty.name = "Empty";
    request.classData.otherLayouts.push_back(empty);
    // The index counts within the other layouts, so the layout just added is the last one there.
    request.classData.reports[1].layoutIndex = int(request.classData.otherLayouts.size()) - 1;
    request.mode = 1;
    request.documentTitle = "Reports";
    request.pages = "1";
    request.pupils = { 0, 1, 2 };
    RecordingPrinter printed;
    request.printer = Forwarding(printed);
    OutputJob job;
    OutputJob::Result result = RunToEnd(job, std::move(request));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Sent 2 pages to the printer as 2 jobs, one for each pupil.");
    // The recorder starts with one document, so the run asked for just one more, for the third
    // pupil. The empty report still counts as handled, which is why done reaches 3 with two pages
    // printed.
    EXPECT_EQ(printed.documents.size(), 2u);
    EXPECT_EQ(job.done, 3);
}

TEST_F(OutputJobTest, EntriesOutsideTheClassAreSkippedUncounted)
{
    OutputRequest request = DemoRequest();
    const int count = request.classData.PupilCount();
    request.pupils = { -1, 0, count, 1 };
    request.outputPath = (folder / "class.pdf").string();
    OutputJob job;
    OutputJob::Result result = RunToEnd(job, std::move(request));
    EXPECT_TRUE(result.ok);
    // Total is the length of the list as given, 4, while done counts only the two entries that
    // name a pupil. It therefore ends below the total here, and done equal to total is no test for
    // the end of a run; running is.
    EXPECT_EQ(job.done, 2);
    EXPECT_EQ(job.total, 4);
    EXPECT_EQ(result.message, "Saved 4 pages as PDF to " + (folder / "class.pdf").string() + ".");
}

// [SECTION] PDF files

TEST_F(OutputJobTest, OnePdfForTheClassHasABookmarkPerPupil)
{
    OutputRequest request = DemoRequest();
    const OutputRequest same = DemoRequest();
    const int pupils = std::min(request.classData.PupilCount(), 3);
    request.pupils.resize(size_t(pupils));
    request.surnameFirst = false;
    request.jpeg = true;
    const auto path = folder / "Year 4 reports.pdf";
    request.outputPath = path.string();
    OutputJob job;
    OutputJob::Result result = RunToEnd(job, std::move(request));
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "Saved " + std::to_string(2 * pupils) + " pages as PDF to " + path.string() + ".");
    EXPECT_EQ(result.files, std::vector<std::string> { path.string() });

    auto check = qm::test::RunTool({ "qpdf", "--check", path.string() });
    EXPECT_EQ(check.exitCode, 0) << check.output;
    auto info = qm::test::RunTool({ "pdfinfo", path.string() });
    EXPECT_EQ(InfoField(info.output, "Pages"), std::to_string(2 * pupils));
    EXPECT_EQ(InfoField(info.output, "Producer"), "Slatewise");
    // The document's title is the name of the report set, or "Reports" when the set has none.
    EXPECT_EQ(InfoField(info.output, "Title"), same.classData.reportSetName.empty() ? "Reports" : same.classData.reportSetName);

    auto json = qm::test::RunTool({ "qpdf", "--json", "--json-key=outlines", path.string() });
    qm::json::Value root;
    ASSERT_TRUE(qm::json::Parse(json.output, root));
    const auto& outlines = root.Get("outlines").items;
    ASSERT_EQ(outlines.size(), size_t(pupils));
    for (int i = 0; i < pupils; ++i) {
        const qm::Pupil& who = same.classData.pupils[size_t(i)];
        EXPECT_EQ(outlines[size_t(i)].Get("title").Text(), who.forename + " " + who.surname);
        // Each report has two pages, so the bookmarks lead to pages 1, 3 and 5, counted from 1.
        // Their order is that of the pupil list.
        EXPECT_EQ(outlines[size_t(i)].Get("destpageposfrom1").Text(), std::to_string(2 * i + 1));
    }
    auto images = qm::test::RunTool({ "pdfimages", "-list", path.string() });
    EXPECT_NE(images.output.find("jpeg"), std::string::npos) << images.output;
}

TEST_F(OutputJobTest, OnePdfPerPupilWithUniqueNamesAndNoBookmarks)
{
    OutputRequest request = DemoRequest();
    ASSERT_GE(request.classData.PupilCount(), 2);
    // Two pupils of one name, one UPN: their files must not overwrite each other.
    request.classData.pupils[1].forename = request.classData.pupils[0].forename;
    request.classData.pupils[1].surname = request.classData.pupils[0].surname;
    request.classData.pupils[1].upn = request.classData.pupils[0].upn;
    request.pupils = { 0, 1 };
    request.onePerPupil = true;
    request.outputPath = folder.Path().string();
    // Takes the changed class data while the request still has it; the expected names must come
    // from the two pupils who now share a name.
    const OutputRequest same = [&] {
        OutputRequest r = DemoRequest();
        r.classData = request.classData;
        return r;
    }();
    OutputJob job;
    OutputJob::Result result = RunToEnd(job, std::move(request));
    ASSERT_TRUE(result.ok) << result.message;
    // Each pupil's file is in the folder the message names.
    EXPECT_EQ(result.message, "Saved 4 pages as PDF to " + folder.Path().string() + ".");
    const std::string base = qm::OutputFileName("[upn] - [name] - [report]", same.classData, same.school, 0, true);
    ASSERT_EQ(result.files.size(), 2u);
    EXPECT_EQ(result.files[0], (folder / (base + ".pdf")).string());
    // The second file of the same name gets " (2)" before the extension. The files are listed in
    // the order of the pupils.
    EXPECT_EQ(result.files[1], (folder / (base + " (2).pdf")).string());
    const qm::Pupil& who = same.classData.pupils[0];
    for (const std::string& file : result.files) {
        auto info = qm::test::RunTool({ "pdfinfo", file });
        EXPECT_EQ(InfoField(info.output, "Pages"), "2");
        EXPECT_EQ(InfoField(info.output, "Title"), who.surname + ", " + who.forename + " - " + same.classData.reportSetName);
        auto json = qm::test::RunTool({ "qpdf", "--json", "--json-key=outlines", file });
        qm::json::Value root;
        ASSERT_TRUE(qm::json::Parse(json.output, root));
        EXPECT_TRUE(root.Get("outlines").items.empty());
    }
}

// The pictures of a PDF as pdfimages writes them out (PPM, JPEG pages decoded), in page order.
std::vector<Bitmap> PdfPictures(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    // The folder must be one for this PDF alone, since every file found in it is read as a
    // picture.
    std::filesystem::create_directories(folder);
    const auto run = qm::test::RunTool({ "pdfimages", file.string(), (folder / "page").string() });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path());
    // A directory is listed in no certain order. The picture numbers in the names are padded with
    // zeros, so sorting by name gives the order of the pages.
    std::sort(names.begin(), names.end());
    std::vector<Bitmap> pictures;
    for (const auto& name : names) {
        std::string bytes;
        EXPECT_TRUE(qm::ReadFile(name, bytes));
        Bitmap bitmap;
        int maximum = 0;
        int read = 0;
        // The %n isn't counted in the result, so 3 means that width, height and maximum were read.
        // It holds the length of the header text, and one more byte, the single blank after the
        // maximum, comes before the pixels.
        if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &bitmap.width, &bitmap.height, &maximum, &read) != 3) {
            ADD_FAILURE() << name << " is no PPM picture";
            continue;
        }
        bitmap.pixels.assign(bytes.begin() + read + 1, bytes.end());
        EXPECT_EQ(bitmap.pixels.size(), size_t(bitmap.width) * size_t(bitmap.height) * 3) << name;
        pictures.push_back(std::move(bitmap));
    }
    return pictures;
}

// The mean difference of the bytes of two pictures of one size; a large figure when the sizes differ.
double MeanDifference(const Bitmap& a, const Bitmap& b)
{
    // The large figure makes any limit fail, and leaving here for empty pictures avoids a division
    // by zero below.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / double(a.pixels.size());
}

// The pages are rendered ahead on several cores and written in the list's order: each page of
// the file is the page that one pupil's report renders to on its own (the lossless pictures
// byte for byte, JPEG within what its encoding loses), copies and blank pages included.
TEST_F(OutputJobTest, PagesRenderedAheadAreThePagesInTheListsOrder)
{
    for (bool jpeg : { false, true }) {
        SCOPED_TRACE(jpeg ? "JPEG" : "lossless");
        OutputRequest request = DemoRequest();
        const OutputRequest same = DemoRequest();
        const int count = request.classData.PupilCount();
        ASSERT_GE(count, 3);
        // The -1 is left out, so five entries with three pages each give the 15 pages of the
        // message. Pupil 0 comes twice to show that a copy is written in its own place and not
        // beside the first.
        request.pupils = { 0, 1, -1, 2, 0, count - 1 };
        request.pages = "1,blank,0";
        request.jpeg = jpeg;
        const auto path = folder / (jpeg ? "jpeg.pdf" : "lossless.pdf");
        request.outputPath = path.string();
        OutputJob job;
        OutputJob::Result result = RunToEnd(job, std::move(request));
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.message, "Saved 15 pages as PDF to " + path.string() + ".");

        std::vector<Bitmap> expected;
        for (int pupil : { 0, 1, 2, 0, count - 1 }) {
            expected.push_back(Rendered(same, pupil, 1, 50));
            Bitmap white;
            white.width = int(2100 * (50 / 254.0f));
            white.height = int(2970 * (50 / 254.0f));
            white.pixels.assign(size_t(white.width) * size_t(white.height) * 3, 255);
            expected.push_back(std::move(white));
            expected.push_back(Rendered(same, pupil, 0, 50));
        }
        const std::vector<Bitmap> pictures = PdfPictures(path, folder / (jpeg ? "jpeg" : "lossless"));
        ASSERT_EQ(pictures.size(), expected.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            // JPEG loses a little in encoding, so its pictures may differ by less than 2 of 255
            // levels on average; lossless pictures must match byte for byte.
            if (jpeg)
                EXPECT_LT(MeanDifference(pictures[i], expected[i]), 2.0) << "page " << i + 1;
            else
                EXPECT_TRUE(pictures[i].width == expected[i].width && pictures[i].pixels == expected[i].pixels)
                    << "page " << i + 1;
        }
    }
}

// The progress strip is drawn only when its text changes: the run wakes the host as each
// entry of the pupil list is handled, and once more with its result.
TEST_F(OutputJobTest, TheRunWakesTheHostAsEachPupilIsHandled)
{
    struct Case {
        const char* what;
        int mode;
        bool perPupil;
    } cases[] = { { "one PDF", 0, false }, { "a PDF each", 0, true }, { "printing", 1, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutputRequest request = DemoRequest();
        const int count = request.classData.PupilCount();
        // Three of the five entries name a pupil. The two outside the class neither count nor wake
        // the host, so the run makes 3 + 1 wake-ups.
        request.pupils = { 0, -1, 1, count, 2 };
        request.mode = c.mode;
        if (c.mode == 1)
            request.printer = std::make_unique<RecordingPrinter>();
        request.onePerPupil = c.perPupil;
        request.outputPath = c.perPupil ? folder.Path().string() : (folder / "class.pdf").string();
        // The host serves all three cases, so its count goes on from one to the next and only the
        // difference can be checked.
        const int before = host.Wakes();
        OutputJob job;
        ASSERT_TRUE(RunToEnd(job, std::move(request)).ok);
        EXPECT_EQ(job.done, 3);
        EXPECT_EQ(host.Wakes(), before + 3 + 1);
    }
}

// Stops the run of `job` at its first wake-up, when the first pupil has been handled.
class StoppingHost : public qm::test::WakeHost {
public:
    void Wake() override
    {
        // The stop is set before the wake-up is passed on, and the run itself makes this call, so
        // the stop is in place before the run can go on to the next pupil.
        if (job)
            job->stop = true;
        WakeHost::Wake();
    }
    OutputJob* job = nullptr;
};

// A stop while later pupils are being rendered ahead: the pupils written stay, nothing rendered
// ahead is written after the stop.
TEST_F(OutputJobTest, AStopWhilePagesAreRenderedAheadKeepsWhatWasWritten)
{
    OutputRequest request = DemoRequest();
    request.onePerPupil = true;
    request.outputPath = folder.Path().string();
    ASSERT_GE(request.pupils.size(), 3u);
    StoppingHost stopping;
    OutputJob job;
    stopping.job = &job;
    ASSERT_TRUE(job.Start(&stopping, std::move(request)));
    // RunToEnd waits on the fixture's host, so this test starts the job and waits by itself, on
    // the host that was given to the run.
    ASSERT_TRUE(stopping.WaitUntil([&] { return !job.running; }));
    OutputJob::Result result = job.TakeResult();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "PDF export stopped.");
    EXPECT_EQ(job.done, 1);
    ASSERT_EQ(result.files.size(), 1u);
    auto info = qm::test::RunTool({ "pdfinfo", result.files[0] });
    EXPECT_EQ(InfoField(info.output, "Pages"), "2");
    // Counts everything in the folder, so a half-written or temporary file would show as well.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, 1u) << "nothing else is left behind";
}

// Starts its worker with stop already asked for, as if Stop had been pressed at once.
class StoppedAtOnce : public OutputJob {
protected:
    // Start makes its worker through this function, so a test can step in between the start and
    // the run's first step. With stop set before the thread exists, the run sees it from the
    // beginning.
    std::thread StartThread(std::function<void()> body) override
    {
        stop = true;
        return OutputJob::StartThread(std::move(body));
    }
};

TEST_F(OutputJobTest, AStoppedPdfRunLeavesTheFileThereAsItWas)
{
    const auto path = folder / "class.pdf";
    ASSERT_TRUE(qm::WriteFileAtomic(path, "an earlier file"));
    for (bool perPupil : { false, true }) {
        OutputRequest request = DemoRequest();
        request.onePerPupil = perPupil;
        request.outputPath = perPupil ? folder.Path().string() : path.string();
        StoppedAtOnce job;
        OutputJob::Result result = RunToEnd(job, std::move(request));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, "PDF export stopped.");
        EXPECT_TRUE(result.files.empty());
        EXPECT_EQ(job.done, 0);
    }
    std::string kept;
    ASSERT_TRUE(qm::ReadFile(path, kept));
    EXPECT_EQ(kept, "an earlier file");
    // Checked after both runs, as they share the folder: neither the single PDF nor a pupil's PDF
    // may have appeared, not even under a temporary name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "class.pdf" }) << "nothing else is left behind";
}

TEST_F(OutputJobTest, ARunWithNoPageSavesNoEmptyPdf)
{
    const auto path = folder / "class.pdf";
    ASSERT_TRUE(qm::WriteFileAtomic(path, "an earlier file"));
    for (bool perPupil : { false, true }) {
        SCOPED_TRACE(perPupil);
        OutputRequest request = DemoRequest();
        request.pages = "7-9"; // beyond every report
        request.onePerPupil = perPupil;
        request.outputPath = perPupil ? folder.Path().string() : path.string();
        OutputJob job;
        OutputJob::Result result = RunToEnd(job, std::move(request));
        // The run gets to its end without an error, yet it isn't ok, since no file was made; the
        // caller shows the message instead of pointing to a PDF.
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, "There's nothing to save.");
        EXPECT_TRUE(result.files.empty());
    }
    std::string kept;
    ASSERT_TRUE(qm::ReadFile(path, kept));
    EXPECT_EQ(kept, "an earlier file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST_F(OutputJobTest, AFileThatCantBeWrittenIsReported)
{
    // A path below an ordinary file can't be created whatever rights the test runs with, which a
    // folder without write permission wouldn't ensure.
    const auto blocked = folder / "not a folder";
    ASSERT_TRUE(qm::WriteFileAtomic(blocked, "x"));
    {
        OutputRequest request = DemoRequest();
        request.outputPath = (blocked / "class.pdf").string();
        OutputJob job;
        OutputJob::Result result = RunToEnd(job, std::move(request));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, "The PDF couldn't be written to " + (blocked / "class.pdf").string() + ".");
        EXPECT_EQ(job.done, 0);
    }
    {
        OutputRequest request = DemoRequest();
        request.onePerPupil = true;
        request.outputPath = blocked.string();
        const OutputRequest same = DemoRequest();
        OutputJob job;
        OutputJob::Result result = RunToEnd(job, std::move(request));
        EXPECT_FALSE(result.ok);
        // The message names the file that failed, not the folder. It is the first pupil's, as the
        // run ends at the first file it can't write.
        const std::string name = qm::OutputFileName(same.fileNamePattern, same.classData, same.school, 0, true);
        EXPECT_EQ(result.message, "The PDF couldn't be written to " + (blocked / (name + ".pdf")).string() + ".");
        EXPECT_EQ(job.done, 0);
    }
}

// [SECTION] Starting

// A thread that can't be made, as when the system has no more to give.
class NoThreads : public OutputJob {
public:
    bool refuse = true;

protected:
    std::thread StartThread(std::function<void()> body) override
    {
        // The same kind of exception that std::thread throws when the system can't make a thread,
        // so Start meets the real failure.
        if (refuse)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return OutputJob::StartThread(std::move(body));
    }
};

TEST_F(OutputJobTest, AThreadThatCantStartEndsTheRunWithAMessageAndTheJobStaysUsable)
{
    NoThreads job;
    for (int mode : { 1, 0 }) {
        OutputRequest request = DemoRequest();
        request.mode = mode;
        if (mode == 1)
            request.printer = std::make_unique<RecordingPrinter>();
        request.outputPath = (folder / "class.pdf").string();
        const int before = host.Wakes();
        EXPECT_FALSE(job.Start(&host, std::move(request)));
        EXPECT_FALSE(job.running);
        // Start returns false, but the outcome also arrives in the usual way, as one wake-up and a
        // finished result with a message. A caller that only watches for results learns of the
        // failure too.
        EXPECT_EQ(host.Wakes(), before + 1);
        OutputJob::Result result = job.TakeResult();
        EXPECT_TRUE(result.finished);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, mode == 1 ? "The printing couldn't start." : "The PDF export couldn't start.");
    }
    // The same job object is used again, which shows that the failed starts left nothing behind
    // that blocks a later run.
    job.refuse = false;
    OutputRequest request = DemoRequest();
    request.pupils = { 0 };
    request.outputPath = (folder / "class.pdf").string();
    EXPECT_TRUE(RunToEnd(job, std::move(request)).ok);
}

// A printer that holds its first page until it is let go.
class HeldPrinter : public RecordingPrinter {
public:
    bool PrintPage(const std::uint8_t* pixels, int width, int height, bool landscape) override
    {
        std::unique_lock guard(mutex);
        holding = true;
        changed.notify_all();
        // The wait gives up the mutex, so the test can call Release meanwhile. It goes by the flag
        // and not by the signal alone: a release that came earlier is noticed, and later pages
        // pass without stopping.
        changed.wait(guard, [&] { return released; });
        return RecordingPrinter::PrintPage(pixels, width, height, landscape);
    }
    void WaitUntilHolding()
    {
        std::unique_lock guard(mutex);
        changed.wait(guard, [&] { return holding; });
    }
    void Release()
    {
        std::lock_guard guard(mutex);
        // Changed under the mutex, so it can't fall between the worker's look at the flag and its
        // going to sleep, which would leave it waiting for good.
        released = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
};

TEST_F(OutputJobTest, OneRunAtATimeAndCountersFollowIt)
{
    OutputRequest request = DemoRequest();
    request.mode = 1;
    request.pupils = { 0, 1 };
    HeldPrinter held;
    request.printer = Forwarding(held);
    OutputJob job;
    ASSERT_TRUE(job.Start(&host, std::move(request)));
    // From here until Release the worker stands in its first page, so the counters can be checked
    // without a race: nothing done yet, two to do.
    held.WaitUntilHolding();
    EXPECT_TRUE(job.running);
    EXPECT_EQ(job.done, 0);
    EXPECT_EQ(job.total, 2);
    // Peeking leaves the result in place, while TakeResult hands it out once.
    EXPECT_FALSE(job.PeekResult().finished);
    OutputRequest second = DemoRequest();
    second.outputPath = (folder / "second.pdf").string();
    // A second start is refused and must not disturb the run in hand; that no second.pdf exists at
    // the end shows that its request wasn't queued either.
    EXPECT_FALSE(job.Start(&host, std::move(second)));
    held.Release();
    ASSERT_TRUE(host.WaitUntil([&] { return !job.running; }));
    EXPECT_FALSE(job.running);
    OutputJob::Result result = job.TakeResult();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(job.done, 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "second.pdf"));
}

TEST_F(OutputJobTest, DestroyingTheJobStopsTheRunAfterThePageInHand)
{
    HeldPrinter held;
    OutputRequest request = DemoRequest();
    request.mode = 1;
    request.printer = Forwarding(held);
    auto job = std::make_unique<OutputJob>();
    ASSERT_TRUE(job->Start(&host, std::move(request)));
    held.WaitUntilHolding();
    // A plain pointer is needed, because reset clears the unique_ptr before it destroys the job.
    // The object stays valid while the other thread reads stop, since the destructor can't end
    // before the held page is released.
    OutputJob* going = job.get();
    std::thread release([&held, going] {
        // The destructor has asked the run to stop before the page is let go.
        while (!going->stop)
            std::this_thread::yield();
        held.Release();
    });
    job.reset(); // waits for the page in hand
    release.join();
    // The pupil in hand counted as handled, then the result.
    EXPECT_EQ(host.Wakes(), 2);
}

// [SECTION] At a virtual IPP printer

TEST_F(OutputJobTest, EachPupilAndCopyIsAJobAtTheIppPrinter)
{
    qm::test::VirtualPrinter ipp(folder / "printer", { "-s", "10,5" });
    ASSERT_TRUE(ipp.Running()) << ipp.Log();
    OutputRequest request = DemoRequest();
    const OutputRequest same = DemoRequest();
    request.mode = 1;
    request.documentTitle = "Year 4";
    request.pupils = { 0, 0, 1 };
    request.pages = "0";
    qm::platform::PrinterChoice choice;
    choice.uri = ipp.Uri();
    std::string error;
    // This opens the first job under the name given here, before the run begins; the run names
    // only the jobs after it.
    request.printer = qm::platform::CupsPrintJob::Start(choice, "Year 4 - first", error);
    ASSERT_TRUE(request.printer) << error;
    OutputJob job;
    OutputJob::Result result = RunToEnd(job, std::move(request));
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "Sent 3 pages to the printer as 3 jobs, one for each pupil.");
    auto jobs = ipp.WaitForJobs(3);
    ASSERT_EQ(jobs.size(), 3u) << ipp.Log();
    const auto name = [&](int pupil) {
        const qm::Pupil& who = same.classData.pupils[size_t(pupil)];
        return "Year 4 - " + who.surname + ", " + who.forename;
    };
    EXPECT_EQ(jobs[0].attributes["IPP_JOB_NAME"], "Year 4 - first");
    // The second job is the copy for pupil 0 and the first to carry a name made by the run, from
    // the title and the pupil's name.
    EXPECT_EQ(jobs[1].attributes["IPP_JOB_NAME"], name(0));
    EXPECT_EQ(jobs[2].attributes["IPP_JOB_NAME"], name(1));
    for (const auto& printed : jobs) {
        std::string fault;
        auto pages = qm::test::ReadPwgRaster(printed.document, fault);
        EXPECT_EQ(fault, "");
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].sizeName, "iso_a4_210x297mm");
    }
}

// [SECTION] Shared pieces

TEST(OutputNames, DisplayNames)
{
    qm::Pupil pupil;
    pupil.forename = "Ann";
    pupil.surname = "Lee";
    pupil.knownAs = "Annie";
    // The known-as name isn't used in either order. Without a surname the comma goes as well,
    // leaving just "Ann".
    EXPECT_EQ(qm::PupilDisplayName(pupil, true), "Lee, Ann");
    EXPECT_EQ(qm::PupilDisplayName(pupil, false), "Ann Lee");
    pupil.surname.clear();
    EXPECT_EQ(qm::PupilDisplayName(pupil, true), "Ann");
}

TEST(OutputNames, FileNamesAreSafeAndNeverEmpty)
{
    qm::ClassData data;
    data.reportSetName = "Summer 2027";
    qm::Pupil pupil;
    pupil.forename = "Ann";
    pupil.surname = "Lee";
    pupil.upn = "A123";
    data.pupils.push_back(pupil);
    data.reports.resize(1);
    const qm::SchoolInfo school;
    struct Case {
        const char* pattern;
        const char* upn;
        const char* surname;
        const char* expected;
    };
    // Characters that file names can't hold become dashes one for one, in the pattern as well as
    // in the values: the slash between the two fields gives a dash. "../../etc" loses its slashes
    // but keeps its dots. When trimming leaves nothing, the name is "Report".
    const Case cases[] = {
        { "[upn] - [name] - [report]", "A123", "Lee", "A123 - Lee, Ann - Summer 2027" },
        { "[upn] - [name] - [report]", "", "Lee", "Lee, Ann - Summer 2027" },         // no stray separator
        { "[name]/[report]", "", "a\\b:c*d?e\"f<g>h|i", "a-b-c-d-e-f-g-h-i, Ann-Summer 2027" },
        { "[name]", "", "../../etc", "..-..-etc, Ann" },
        { "--  [name]. . ", "", "Lee", "Lee, Ann" },                                 // ends trimmed
        { "...", "", "Lee", "Report" },
        { "", "", "Lee", "Report" },
        { "[name]", "", "Le\te\ne\x7f", "Le-e-e-, Ann" },                              // control characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        data.pupils[0].upn = c.upn;
        data.pupils[0].surname = c.surname;
        EXPECT_EQ(qm::OutputFileName(c.pattern, data, school, 0, true), c.expected);
    }
    // A name too long for a file is cut at a character boundary.
    data.pupils[0].surname.clear();
    // 150 characters of two bytes make 300 bytes, well over the limit of 200. The "x" in front
    // shifts them by one: 99 characters end at byte 199, and the next would need bytes 200 and
    // 201, so the cut must fall before it, at 1 + 198 bytes.
    for (int i = 0; i < 150; ++i)
        data.pupils[0].surname += "\xC3\xA9"; // é
    const std::string cut = qm::OutputFileName("x[name]", data, school, 0, true);
    EXPECT_EQ(cut, "x" + data.pupils[0].surname.substr(0, 198));
    EXPECT_LE(cut.size(), 200u);
}

TEST_F(OutputJobTest, RenderReportPageGivesOnePageAndTheCount)
{
    const OutputRequest request = DemoRequest();
    qm::render::FontLibrary fonts;
    Bitmap bitmap;
    // An impossible start value shows that the count is written even when the call fails.
    int count = -5;
    EXPECT_FALSE(qm::RenderReportPage(request, -1, 0, 0.2f, fonts, bitmap, count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(qm::RenderReportPage(request, request.classData.PupilCount(), 0, 0.2f, fonts, bitmap, count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(qm::RenderReportPage(request, 0, 2, 0.2f, fonts, bitmap, count));
    // A page beyond the end still reports how many pages there are, so a caller can correct its
    // page number; a pupil outside the class gives 0.
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(qm::RenderReportPage(request, 0, 1, 0.2f, fonts, bitmap, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(bitmap.width, int(2100 * 0.2f));
    EXPECT_EQ(bitmap.height, int(2970 * 0.2f));
    EXPECT_FALSE(AllWhite(bitmap));
}

}
