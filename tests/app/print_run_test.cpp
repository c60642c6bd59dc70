// run-under: with-display
// End-to-end: the real program, started in the demonstration school and driven through its
// command channel, saves every listed pupil's report as one PDF that pdfinfo reads, a file
// each into a folder, prints a pupil to a virtual IPP printer through its print dialog, and
// shows the print preview for each chosen pupil (screenshots kept for a person to look at).

#include "slatewise_run.h"
#include "../platform/print_test_printer.h"
#include "support/run_tool.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qm::test::CommandChannel;

class PrintRun : public qm::test::SlatewiseProgramTest {
protected:
    // The number pdfinfo gives after "Pages:", or -1.
    static int PdfPages(const fs::path& file)
    {
        const qm::test::ToolResult info = qm::test::RunTool({ "pdfinfo", file.string() });
        const size_t at = info.output.find("Pages:");
        return info.exitCode == 0 && at != std::string::npos ? std::atoi(info.output.c_str() + at + 6) : -1;
    }
};

TEST_F(PrintRun, TheDemonstrationSchoolIsSavedAsPdf)
{
    WriteSettings("theme=1\npdf_open=false\npdf_dpi=127\n");
    const fs::path folder = home.Root() / "pdfs";
    fs::create_directories(folder / "each");
    Answer({ (folder / "Class reports").string() });
    auto run = Start({ "-demo" }, {}, {}, CommandChannel::On);
    ASSERT_NE(x.WaitForWindow(qm::test::kDemoSignedInTitle), 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(3)) << run->StandardError();

    // Everyone listed in one file with a bookmark each.
    EXPECT_EQ(run->Send("pdf.all"), "ok");
    const std::string saved = WaitForStatus(*run, "Saved ");
    EXPECT_NE(saved.find(" as PDF to "), std::string::npos) << saved;
    const fs::path file = folder / "Class reports.pdf";
    ASSERT_TRUE(fs::exists(file)) << saved << run->StandardError();
    const int pages = PdfPages(file);
    EXPECT_EQ("Saved " + std::to_string(pages) + " pages as PDF to " + file.string() + ".", saved);
    EXPECT_GE(pages, 2);

    EXPECT_EQ(Close(*run), 0) << run->StandardError();

    // A file for each pupil, into the folder chosen (the settings written after the program
    // has saved its own at the close).
    WriteSettings("theme=1\npdf_open=false\npdf_dpi=127\npdf_per_pupil=true\n");

    auto again = Start({ "-demo" }, {}, {}, CommandChannel::On);
    ASSERT_NE(x.WaitForWindow(qm::test::kDemoSignedInTitle), 0u) << again->StandardError();
    Answer({ (folder / "each").string() });
    EXPECT_EQ(again->Send("pdf.all"), "ok");
    WaitForStatus(*again, "Saved ");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder / "each"))
        files.push_back(entry.path());
    ASSERT_GE(files.size(), 2u);
    int total = 0;
    for (const fs::path& each : files) {
        EXPECT_EQ(each.extension(), ".pdf") << each;
        const int count = PdfPages(each);
        EXPECT_GE(count, 1) << each;
        total += count;
    }
    // The same pages as the single file, pupil by pupil.
    EXPECT_EQ(total, pages);
    EXPECT_EQ(Close(*again), 0) << again->StandardError();
}

TEST_F(PrintRun, TheClassSavedAsJpegIsSoundAndDecodesElsewhere)
{
    WriteSettings("theme=1\npdf_open=false\npdf_dpi=127\npdf_jpeg=true\n");
    const fs::path folder = home.Root() / "pdfs";
    fs::create_directories(folder);
    Answer({ (folder / "Class reports").string() });
    auto run = Start({ "-demo" }, {}, {}, CommandChannel::On);
    ASSERT_NE(x.WaitForWindow(qm::test::kDemoSignedInTitle), 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(3)) << run->StandardError();
    EXPECT_EQ(run->Send("pdf.all"), "ok");
    const std::string saved = WaitForStatus(*run, "Saved ");
    const fs::path file = folder / "Class reports.pdf";
    ASSERT_TRUE(fs::exists(file)) << saved << run->StandardError();
    EXPECT_EQ(Close(*run), 0) << run->StandardError();

    const qm::test::ToolResult check = qm::test::RunTool({ "qpdf", "--check", file.string() });
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // Every page a JPEG picture of three components, and each one a JPEG that ffmpeg decodes
    // to a picture of the page's size.
    const int pages = PdfPages(file);
    ASSERT_GE(pages, 2);
    const qm::test::ToolResult list = qm::test::RunTool({ "pdfimages", "-list", file.string() });
    int jpegs = 0;
    for (size_t at = list.output.find(" jpeg "); at != std::string::npos; at = list.output.find(" jpeg ", at + 1))
        ++jpegs;
    EXPECT_EQ(jpegs, pages) << list.output;
    const qm::test::ToolResult extract = qm::test::RunTool({ "pdfimages", "-j", file.string(), (folder / "page").string() });
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    for (int page = 0; page < pages; ++page) {
        char name[32];
        std::snprintf(name, sizeof name, "page-%03d.jpg", page);
        const qm::test::ToolResult probe = qm::test::RunTool({ "ffprobe", "-v", "error", "-show_entries", "stream=width,height",
                                                               "-of", "csv=p=0", (folder / name).string() });
        EXPECT_EQ(probe.exitCode, 0) << name << probe.output;
        const qm::test::ToolResult decoded = qm::test::RunTool({ "ffmpeg", "-v", "error", "-nostdin", "-i", (folder / name).string(),
                                                                 "-f", "null", "-" });
        EXPECT_EQ(decoded.exitCode, 0) << name << decoded.output;
        EXPECT_EQ(decoded.output, "") << name;
        // An A4 page at 127 dots an inch.
        EXPECT_EQ(probe.output, "1050,1485\n") << name;
    }
}

TEST_F(PrintRun, APupilIsPrintedThroughThePrintDialog)
{
    qm::test::VirtualPrinter printer(home.Root() / "printer");
    ASSERT_TRUE(printer.Running()) << printer.Log();
    WriteSettings("theme=1\n");
    auto run = Start({ "-demo" }, { { "QM_TEST_PRINTER_URI", printer.Uri() } }, {}, CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(3)) << run->StandardError();

    const qm::test::Picture before = qm::test::Shot(window, "print-dialog-before");
    EXPECT_EQ(run->Send("print.pupil"), "ok");
    // The dialog runs frames of its own, which the frame count doesn't follow: it is up once
    // the window dims behind it.
    qm::test::Picture dialog;
    EXPECT_TRUE(qm::test::WaitFor([&] {
        dialog = qm::test::Shot(window, "print-dialog", false);
        return dialog.width == before.width && dialog.Drawn()
            && dialog.Differences(before, 0, 0, before.width, before.height) > before.width * before.height / 2;
    }));
    // Behind it the window stays in view, dimmed, as behind a system dialog: the toolbar's
    // icons and labels, not one plain colour.
    std::set<int> colours;
    for (int y = 0; y < 60 && y < dialog.height; ++y) {
        for (int x = 0; x < dialog.width / 3; ++x) {
            const auto c = dialog.At(x, y);
            colours.insert(c[0] << 16 | c[1] << 8 | c[2]);
        }
    }
    EXPECT_GE(colours.size(), 20u);
    // The dialog's own frames aren't counted, so a key pressed and let go between two of them
    // would be lost: its Print button is pressed with the mouse instead, which the window takes
    // however short the click. The pointer goes there first, and the click waits until the
    // button shows it is under the pointer.
    constexpr int kPrintX = 479, kPrintY = 525;
    qm::test::RunTool({ "xdotool", "mousemove", "--window", std::to_string(window), std::to_string(kPrintX), std::to_string(kPrintY) });
    EXPECT_TRUE(qm::test::WaitFor([&] {
        const qm::test::Picture hovered = qm::test::Shot(window, "print-dialog-hover", false);
        return hovered.width == dialog.width && hovered.Drawn()
            && hovered.Differences(dialog, kPrintX - 20, kPrintY - 8, kPrintX + 20, kPrintY + 8) > 40;
    }));
    qm::test::RunTool({ "xdotool", "mousedown", "1" });
    qm::test::RunTool({ "xdotool", "mouseup", "1" });
    const std::vector<qm::test::RecordedJob> jobs = printer.WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u) << printer.Log();
    const std::string name = jobs[0].attributes.at("IPP_JOB_NAME");
    // The pupil's known-as name and surname, then the report set.
    EXPECT_NE(name.find(" - "), std::string::npos) << name;
    const std::string status = WaitForStatus(*run, "Sent ");
    EXPECT_NE(status.find(" to the printer."), std::string::npos) << status;
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(PrintRun, ThePreviewShowsEachChosenPupil)
{
    WriteSettings("theme=1\n");
    auto run = Start({ "-demo" }, {}, {}, CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(3)) << run->StandardError();
    EXPECT_EQ(run->Send("print.preview"), "ok");
    qm::test::HoldForFrames(*run);
    const qm::test::Picture first = qm::test::Shot(window, "print-preview-1");
    EXPECT_EQ(run->Send("pupil.next").rfind("ok", 0), 0u);
    qm::test::HoldForFrames(*run);
    qm::test::HoldForFrames(*run);
    const qm::test::Picture second = qm::test::Shot(window, "print-preview-2");
    ASSERT_EQ(first.width, second.width);
    // Another pupil: the header names them (the cover page is the same for everyone).
    EXPECT_GT(second.Differences(first, 0, 0, first.width, first.height), 100);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(PrintRun, ThePrintMenuAndItsPopups)
{
    WriteSettings("theme=1\n");
    auto run = Start({ "-demo" }, {}, {}, CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(3)) << run->StandardError();
    // The toolbar's Print button opens the menu below it.
    qm::test::Click(*run, window, 262, 30);
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "print-menu");
    // Its Pages item and the booklet item open their popups once the menu has closed.
    qm::test::Click(*run, window, 320, 297);
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "pages-popup");
    qm::test::Key(*run, "Escape");
    qm::test::Click(*run, window, 262, 30);
    qm::test::Click(*run, window, 338, 153);
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "booklet-popup");
    qm::test::Key(*run, "Escape");
    qm::test::Click(*run, window, 442, 30);
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "pdf-menu");
    qm::test::Key(*run, "Escape");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

}
