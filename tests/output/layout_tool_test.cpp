// The layout tool lays out a report given as JSON and writes its document as JSON and each
// page as a PNG that Python reads back at the page's size.
#include "foundation/json.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Runs the layout tool as a separate process and judges it by its exit code and by the files it
// leaves in a temporary folder. The first test follows one report from its JSON to the written
// document and page pictures, then makes two calls that must fail; the second has the tool write
// its demonstration reports.
TEST(LayoutTool, WritesTheDocumentAndAPictureOfEachPage)
{
    qm::test::TempDir folder;
    {
        std::ofstream report(folder / "report.json");
        report << R"({"layout": "6", "style": {"top": "200"}, "sections": ["Some words of a report."],
                      "forename": "Ada", "surname": "Lane"})";
    }
    // One report box: a page with its header and footer.
    auto run = qm::test::RunTool({ QM_LAYOUT_TOOL, (folder / "report.json").string(), (folder / "out").string(),
                                   "--scale", "0.1" });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream written(folder / "out" / "report.json");
    std::stringstream text;
    text << written.rdbuf();
    qm::json::Value document;
    ASSERT_TRUE(qm::json::Parse(text.str(), document)) << text.str();
    EXPECT_EQ(document.Get("width").Text(), "2100");
    ASSERT_EQ(document.Get("pages").items.size(), 1u);
    std::string words;
    // A section's text may be split over spans, so the pieces are joined before the search. The
    // word looked for is the last of the section, so finding it also shows that the text's end was
    // laid out.
    for (const qm::json::Value& box : document.Get("boxes").items) {
        for (const qm::json::Value& span : box.Get("spans").items)
            words += span.Get("text").Text();
    }
    EXPECT_NE(words.find("report."), std::string::npos) << words;
    for (size_t k = 0; k < document.Get("pages").items.size(); ++k) {
        std::string png = (folder / "out" / ("report-page" + std::to_string(k + 1) + ".png")).string();
        // A PNG holds its width and height as big-endian 32-bit numbers in bytes 16 to 23. At
        // scale 0.1 the document's width of 2100 comes out as 210 pixels.
        auto size = qm::test::RunPython("import struct, sys\n"
                                        "d = open(sys.argv[1], 'rb').read(24)\n"
                                        "print(*struct.unpack('>II', d[16:24]))\n",
                                        { png });
        EXPECT_EQ(size.output, "210 297\n") << png;
    }

    auto bad = qm::test::RunTool({ QM_LAYOUT_TOOL, (folder / "missing.json").string(), (folder / "out").string() });
    // A report that can't be read gives 1 and a call without arguments gives 2, so a script can
    // tell them apart.
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(qm::test::RunTool({ QM_LAYOUT_TOOL }).exitCode, 2);
}

TEST(LayoutTool, WritesTheDemonstrationReports)
{
    qm::test::TempDir folder;
    auto run = qm::test::RunTool({ QM_LAYOUT_TOOL, "--demo", folder.Path().string(), "--pupils", "1", "--scale", "0.05" });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("page(s)"), std::string::npos) << run.output;
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        pictures += entry.path().extension() == ".png";
    EXPECT_GE(pictures, 1);
}

}
