// The demonstration school's printed pages as the page renderer draws them with the installed
// fonts and the built-in pictures, compared pixel for pixel with the pictures kept in
// tests/output/golden/<name>.png. Run with QM_UPDATE_GOLDEN=1 to write the kept pictures
// afresh (then look at them before committing). On a mismatch the page as drawn is left in
// build/test/golden-actual/<name>.png, with the number of differing pixels shown. The same
// pages written into one PDF, a bookmark per pupil, come back out of it unchanged.
#include "output/pdf_writer.h"
#include "output/render_page.h"

#include "foundation/files.h"
#include "foundation/json.h"
#include "page/font_library.h"
#include "support/demo_reports.h"
#include "support/run_tool.h"
#include "support/temp_home.h"
#include "writing/icons.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using qm::render::Bitmap;

// The built-in icons by name, as the output job's picture source gives them for names that
// aren't the report's own pictures (the placeholder, bullets).
class IconPictures : public qm::render::ImageSource {
public:
    const qm::render::Image* Picture(std::string_view name) override
    {
        auto found = cache.find(std::string(name));
        if (found == cache.end()) {
            qm::render::Image image;
            if (!qm::IconPixels(name, image.width, image.height, image.rgba))
                image = qm::render::Image();
            found = cache.emplace(std::string(name), std::move(image)).first;
        }
        return found->second.width > 0 ? &found->second : nullptr;
    }

private:
    std::map<std::string, qm::render::Image> cache;
};

bool Updating()
{
    const char* update = std::getenv("QM_UPDATE_GOLDEN");
    return update && *update && std::string(update) != "0";
}

bool WritePng(const std::filesystem::path& path, const Bitmap& bitmap)
{
    std::filesystem::create_directories(path.parent_path());
    return stbi_write_png(path.c_str(), bitmap.width, bitmap.height, 3, bitmap.pixels.data(), bitmap.width * 3) != 0;
}

bool ReadPng(const std::filesystem::path& path, Bitmap& bitmap)
{
    std::string bytes;
    if (!qm::ReadFile(path, bytes))
        return false;
    int channels = 0;
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), &bitmap.width, &bitmap.height,
                                                  &channels, 3);
    if (pixels == nullptr)
        return false;
    bitmap.pixels.assign(pixels, pixels + static_cast<size_t>(bitmap.width) * bitmap.height * 3);
    stbi_image_free(pixels);
    return true;
}

void ExpectMatchesGoldenPicture(const Bitmap& drawn, const std::string& name)
{
    std::filesystem::path kept = std::filesystem::path(QM_SOURCE_DIR) / "tests" / "output" / "golden" / (name + ".png");
    if (Updating()) {
        EXPECT_TRUE(WritePng(kept, drawn)) << kept;
        return;
    }
    Bitmap expected;
    if (!ReadPng(kept, expected)) {
        ADD_FAILURE() << "no kept picture " << kept << " (run with QM_UPDATE_GOLDEN=1 to write it)";
        return;
    }
    if (expected.width == drawn.width && expected.height == drawn.height && expected.pixels == drawn.pixels)
        return;
    std::filesystem::path left = std::filesystem::path(QM_BINARY_DIR) / "golden-actual" / (name + ".png");
    WritePng(left, drawn);
    size_t differing = 0;
    if (expected.pixels.size() == drawn.pixels.size()) {
        for (size_t i = 0; i < drawn.pixels.size(); i += 3)
            differing += drawn.pixels[i] != expected.pixels[i] || drawn.pixels[i + 1] != expected.pixels[i + 1]
                || drawn.pixels[i + 2] != expected.pixels[i + 2];
    }
    ADD_FAILURE() << name << ": drawn " << drawn.width << "x" << drawn.height << ", kept " << expected.width << "x"
                  << expected.height << ", " << differing << " pixels differ; as drawn: " << left;
}

// One pupil's printed report, laid out as printing lays it out (the placeholder picture
// "demo" where a picture is missing).
qm::page::Document LayOutForPaper(const qm::test::DemoReports& demo, int pupil, qm::render::FontLibrary& fonts)
{
    qm::page::Input input = demo.InputFor(pupil);
    input.placeholder = "demo";
    return qm::page::LayOut(input, fonts);
}

class GoldenPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qm::InitIcons(nullptr); }
};

TEST_F(GoldenPages, DemonstrationReportsDrawAsKept)
{
    const qm::test::DemoReports demo;
    ASSERT_GE(demo.Count(), 2);
    qm::render::FontLibrary fonts;
    IconPictures pictures;
    struct Case {
        int pupil;
        float scale; // pixels per tenth of a millimetre
        const char* name;
    };
    // Two pupils at about 96 dots an inch, and the first pupil's pages at 254 dots an inch
    // (as PDF files are written by default) for the detail of the text.
    for (Case c : { Case{ 0, 0.15f, "demo-1" }, Case{ 1, 0.15f, "demo-2" }, Case{ 0, 0.4f, "demo-1-fine" } }) {
        qm::page::Document document = LayOutForPaper(demo, c.pupil, fonts);
        ASSERT_FALSE(document.pages.empty()) << c.name;
        for (size_t k = 0; k < document.pages.size(); ++k) {
            Bitmap bitmap;
            qm::render::RenderPage(document, document.pages[k], c.scale, fonts, &pictures, bitmap);
            ExpectMatchesGoldenPicture(bitmap, std::string(c.name) + "-page" + std::to_string(k + 1));
        }
    }
}

TEST_F(GoldenPages, AClassInOnePdfHasABookmarkPerPupilAndItsPagesUnchanged)
{
    const qm::test::DemoReports demo;
    const int pupils = std::min(demo.Count(), 3);
    qm::render::FontLibrary fonts;
    IconPictures pictures;
    qm::test::TempDir folder;
    auto path = folder / "Year 4 Oak.pdf";
    qm::PdfWriter writer;
    ASSERT_TRUE(writer.Open(path, "Year 4 Oak reports", "Slatewise"));
    std::vector<Bitmap> firstPages;
    std::vector<std::string> names;
    int pages = 0;
    for (int pupil = 0; pupil < pupils; ++pupil) {
        qm::page::Document document = LayOutForPaper(demo, pupil, fonts);
        const qm::Pupil& who = demo.data.pupils[static_cast<size_t>(pupil)];
        names.push_back(who.surname + ", " + who.forename);
        for (size_t k = 0; k < document.pages.size(); ++k) {
            Bitmap bitmap;
            qm::render::RenderPage(document, document.pages[k], 0.1f, fonts, &pictures, bitmap);
            ASSERT_TRUE(writer.AddPageImage(bitmap, document.width / 10, document.height / 10, k == 0 ? names.back() : "",
                                            false));
            if (k == 0)
                firstPages.push_back(std::move(bitmap));
            ++pages;
        }
    }
    ASSERT_TRUE(writer.Finish());

    auto check = qm::test::RunTool({ "qpdf", "--check", path.string() });
    EXPECT_EQ(check.exitCode, 0) << check.output;
    auto info = qm::test::RunTool({ "pdfinfo", path.string() });
    EXPECT_NE(info.output.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Page size:       595.28 x 841.89 pts (A4)"), std::string::npos) << info.output;

    auto json = qm::test::RunTool({ "qpdf", "--json", "--json-key=outlines", path.string() });
    qm::json::Value root;
    ASSERT_TRUE(qm::json::Parse(json.output, root));
    const auto& outlines = root.Get("outlines").items;
    ASSERT_EQ(outlines.size(), names.size());
    int firstPage = 1;
    for (size_t i = 0; i < outlines.size(); ++i) {
        EXPECT_EQ(outlines[i].Get("title").Text(), names[i]);
        EXPECT_EQ(outlines[i].Get("destpageposfrom1").Text(), std::to_string(firstPage));
        firstPage += 2; // every demonstration report has two pages
    }

    // Each pupil's first page, out of the PDF, is the bitmap that went in.
    for (size_t i = 0; i < firstPages.size(); ++i) {
        std::string number = std::to_string(2 * i + 1);
        auto out = folder / ("page" + number);
        auto extract = qm::test::RunTool({ "pdfimages", "-png", "-f", number, "-l", number, path.string(), out.string() });
        ASSERT_EQ(extract.exitCode, 0) << extract.output;
        Bitmap back;
        ASSERT_TRUE(ReadPng(out.string() + "-000.png", back));
        EXPECT_EQ(back.width, firstPages[i].width);
        EXPECT_TRUE(back.pixels == firstPages[i].pixels) << names[i];
    }
    // A page as a viewer draws it, kept to look at.
    auto shown = std::filesystem::path(QM_BINARY_DIR) / "screenshots" / "pdf-demo-page1";
    std::filesystem::create_directories(shown.parent_path());
    auto drawn = qm::test::RunTool({ "pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", path.string(),
                                     shown.string() });
    EXPECT_EQ(drawn.exitCode, 0) << drawn.output;
}

TEST_F(GoldenPages, TwoPagesOnABookletSheetDrawAsKept)
{
    // The first pupil's two A4 pages turned onto the halves of an A3 sheet at 0.1 pixels per
    // tenth of a millimetre: the upper half turned anticlockwise, the lower one clockwise.
    const qm::test::DemoReports demo;
    qm::render::FontLibrary fonts;
    IconPictures pictures;
    qm::page::Document document = LayOutForPaper(demo, 0, fonts);
    ASSERT_EQ(document.pages.size(), 2u);
    Bitmap sheet;
    sheet.width = 297;
    sheet.height = 420;
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 255);
    for (int k = 0; k < 2; ++k) {
        Bitmap page;
        qm::render::RenderPage(document, document.pages[static_cast<size_t>(k)], 0.1f, fonts, &pictures, page);
        ASSERT_EQ(page.width, 210);
        ASSERT_EQ(page.height, 297);
        qm::render::PlaceOnSheet(sheet, 210, k == 1, &page, k * 210);
    }
    ExpectMatchesGoldenPicture(sheet, "demo-1-booklet-sheet");
}

}
