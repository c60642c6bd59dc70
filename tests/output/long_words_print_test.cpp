// A web address wider than its line, pasted into a demonstration report, as it prints: broken
// over lines inside its box with the installed fonts, every byte of it shown once, the same
// lines on screen as on paper, and nothing of it past the box's right edge in the PDF as a
// viewer draws it (pdftoppm).
#include "output/pdf_writer.h"
#include "output/render_page.h"

#include "foundation/files.h"
#include "page/font_library.h"
#include "support/demo_reports.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// 239 characters, without a blank.
std::string LongAddress()
{
    std::string address = "https://www.example.org/teaching/resources/reading/year-four/"
                          "autumn-term/books-to-share-at-home/";
    while (address.size() < 230)
        address += "chapter-guide/";
    address.resize(230);
    address += "index.html";
    address.resize(239);
    return address;
}

// A grey picture written by pdftoppm -gray (binary PGM).
struct Grey {
    int width = 0;
    int height = 0;
    std::string pixels;

    bool Read(const std::string& bytes)
    {
        int max = 0;
        int used = 0;
        if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &width, &height, &max, &used) != 3 || max != 255)
            return false;
        pixels = bytes.substr(static_cast<size_t>(used) + 1);
        return pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
    }
    unsigned char At(int x, int y) const { return static_cast<unsigned char>(pixels[static_cast<size_t>(y * width + x)]); }
};

TEST(LongWordsInPrint, AnAddressWiderThanItsLineStaysInItsBoxOnScreenAndInThePdf)
{
    qm::test::DemoReports demo;
    const int pupil = 0;
    const qm::OpenLayout& layout = qm::PupilLayout(demo.data, pupil);
    int section = -1;
    for (size_t s = 0; s < layout.sections.size() && section < 0; ++s) {
        if (!layout.sections[s].grid)
            section = static_cast<int>(s);
    }
    ASSERT_GE(section, 0);
    const std::string address = LongAddress();
    ASSERT_EQ(address.size(), 239u);
    std::string& text = demo.data.reports[pupil].sections[static_cast<size_t>(section)].text;
    text = "Useful reading for home: " + address + " has more.";

    qm::render::FontLibrary fonts;
    qm::page::Input paper = demo.InputFor(pupil);
    qm::page::Document document = qm::page::LayOut(paper, fonts);
    qm::page::Input screen = demo.InputFor(pupil);
    screen.onScreen = true;
    qm::page::Document shown = qm::page::LayOut(screen, fonts);

    // The section's spans: the address in parts that go on where the one before ended, each
    // inside the box's text edges; the same parts in the same places on screen.
    auto parts = [&](const qm::page::Document& laidOut) {
        std::vector<const qm::page::Span*> found;
        for (const qm::page::Box& box : laidOut.boxes) {
            if (box.section != section || box.skipped
                || (box.kind != qm::page::kReportPart && box.kind != qm::page::kContinuationPart))
                continue;
            for (const qm::page::Span& span : box.spans) {
                if (span.filler || span.text.empty())
                    continue;
                EXPECT_GE(span.x, box.textLeft - 0.5f) << span.text;
                EXPECT_LE(span.x + span.width, box.textRight + 0.5f) << "'" << span.text << "' leaves its box";
                if (span.text.find("example") != std::string::npos || !found.empty())
                    found.push_back(&span);
            }
        }
        return found;
    };
    std::vector<const qm::page::Span*> printed = parts(document);
    std::vector<const qm::page::Span*> onScreen = parts(shown);
    ASSERT_GE(printed.size(), 2u) << "the address is broken over lines";
    std::string joined;
    for (const qm::page::Span* span : printed) {
        if (joined.size() >= address.size())
            break;
        joined += span->text;
    }
    EXPECT_EQ(joined.substr(joined.find_first_not_of(' ')), address);
    ASSERT_EQ(onScreen.size(), printed.size());
    for (size_t i = 0; i < printed.size(); ++i) {
        EXPECT_EQ(onScreen[i]->text, printed[i]->text) << i;
        EXPECT_FLOAT_EQ(onScreen[i]->x, printed[i]->x) << i;
        EXPECT_FLOAT_EQ(onScreen[i]->y, printed[i]->y) << i;
    }
    for (size_t i = 0; i + 1 < printed.size() && printed[i + 1]->y > printed[i]->y; ++i)
        EXPECT_FLOAT_EQ(printed[i + 1]->y - printed[i]->y, printed[i]->height) << "no line left empty, " << i;

    // Printed to a PDF and drawn by a viewer: no ink right of the box, on any line of it.
    qm::test::TempDir folder;
    const auto pdf = folder / "address.pdf";
    qm::PdfWriter writer;
    ASSERT_TRUE(writer.Open(pdf, "Address", "Slatewise"));
    for (const qm::page::Page& page : document.pages) {
        qm::render::Bitmap bitmap;
        qm::render::RenderPage(document, page, 0.4f, fonts, nullptr, bitmap);
        ASSERT_TRUE(writer.AddPageImage(bitmap, document.width / 10, document.height / 10, "", false));
    }
    ASSERT_TRUE(writer.Finish());
    const int dpi = 100;
    const float perTenth = dpi / 254.0f;
    for (const qm::page::Box& box : document.boxes) {
        if (box.section != section || box.skipped || box.height <= 0
            || (box.kind != qm::page::kReportPart && box.kind != qm::page::kContinuationPart))
            continue;
        const std::string number = std::to_string(box.page + 1);
        const auto out = folder / ("page" + number);
        auto drawn = qm::test::RunTool(
            { "pdftoppm", "-gray", "-r", std::to_string(dpi), "-f", number, "-l", number, "-singlefile", pdf.string(),
                out.string() });
        ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
        std::string bytes;
        ASSERT_TRUE(qm::ReadFile(out.string() + ".pgm", bytes));
        Grey picture;
        ASSERT_TRUE(picture.Read(bytes));
        // From 1.5 mm right of the box (past its frame) to 1.5 mm inside the paper's edge.
        const int x0 = static_cast<int>((box.right + 15) * perTenth) + 1;
        const int x1 = std::min(picture.width, static_cast<int>((document.width - 15) * perTenth));
        const int y0 = static_cast<int>(box.y * perTenth);
        const int y1 = std::min(picture.height, static_cast<int>((box.y + box.height) * perTenth));
        int ink = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x)
                ink += picture.At(x, y) < 160;
        }
        EXPECT_EQ(ink, 0) << "dark pixels right of the box on page " << number << " in rows " << y0 << "-" << y1
                          << ", columns " << x0 << "-" << x1;
        // The page as a viewer draws it, kept to look at.
        const auto kept = std::filesystem::path(QM_BINARY_DIR) / "screenshots" / ("long-address-page" + number);
        std::filesystem::create_directories(kept.parent_path());
        auto shown = qm::test::RunTool({ "pdftoppm", "-png", "-r", "72", "-f", number, "-l", number, "-singlefile",
            pdf.string(), kept.string() });
        EXPECT_EQ(shown.exitCode, 0) << shown.output;
    }
}

}
