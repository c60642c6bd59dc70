// The view_report picture of a demonstration report: the PNG, read back by Python's own zlib
// and unfiltered there, is the page exactly as the renderer draws it for print, whichever the
// pupil, layout and sections seen (inflated here by the program's own
// inflater, for many pages); names and
// the caption are hidden unless names are shown to AIs; the width is kept to 200..2048; and
// the refusals.
#include "app/app.h"
#include "foundation/deflate.h"
#include "foundation/sha256.h"
#include "output/output_job.h"
#include "page/open_class_layout.h"
#include "page/style.h"
#include "school/demo_school.h"
#include "support/run_tool.h"
#include "writing/icons.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace qm {
namespace {

// Decodes an 8-bit RGB PNG from standard input with Python's standard library alone and
// prints its width, height and the SHA-256 of its pixel rows.
constexpr const char* kDecodePng = R"PY(
import hashlib, struct, sys, zlib
data = sys.stdin.buffer.read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
at, idat, width, height = 8, b'', 0, 0
while at < len(data):
    length, kind = struct.unpack('>I4s', data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    assert zlib.crc32(kind + body) == struct.unpack('>I', data[at + 8 + length:at + 12 + length])[0], 'bad CRC'
    if kind == b'IHDR':
        width, height, depth, colour = struct.unpack('>IIBB', body[:10])
        assert depth == 8 and colour == 2, 'not 8-bit RGB'
    elif kind == b'IDAT':
        idat += body
    at += 12 + length
raw = zlib.decompress(idat)
stride = width * 3
rows, prev, pos = [], bytearray(stride), 0
for y in range(height):
    kind = raw[pos]; line = bytearray(raw[pos + 1:pos + 1 + stride]); pos += 1 + stride
    for x in range(stride):
        a = line[x - 3] if x >= 3 else 0
        b = prev[x]
        c = prev[x - 3] if x >= 3 else 0
        if kind == 1: line[x] = (line[x] + a) & 255
        elif kind == 2: line[x] = (line[x] + b) & 255
        elif kind == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(bytes(line)); prev = line
pixels = b''.join(rows)
red = sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] == b'\xff\x00\x00')
print(width, height, hashlib.sha256(pixels).hexdigest(), red)
)PY";

struct Decoded {
    int width = 0;
    int height = 0;
    std::string sha256;
    int red = 0; // pixels of pure red
};

Decoded DecodeWithPython(const std::string& png)
{
    test::ToolResult result = test::RunPython(kDecodePng, {}, png);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    Decoded decoded;
    std::istringstream(result.output) >> decoded.width >> decoded.height >> decoded.sha256 >> decoded.red;
    return decoded;
}

// The RGB bytes of an 8-bit RGB PNG of rows filtered None or Up, its zlib stream inflated by the
// program's inflater; empty when it isn't one.
std::string PixelsOf(const std::string& png, int& width, int& height)
{
    width = height = 0;
    auto number = [&](size_t at) {
        return std::uint32_t((unsigned char)png[at]) << 24 | std::uint32_t((unsigned char)png[at + 1]) << 16
            | std::uint32_t((unsigned char)png[at + 2]) << 8 | std::uint32_t((unsigned char)png[at + 3]);
    };
    if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return {};
    std::string idat;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = number(at);
        const std::string kind = png.substr(at + 4, 4);
        if (kind == "IHDR") {
            width = int(number(at + 8));
            height = int(number(at + 12));
            if (png.compare(at + 16, 5, std::string("\x08\x02\x00\x00\x00", 5)) != 0)
                return {};
        } else if (kind == "IDAT") {
            idat += png.substr(at + 8, length);
        }
        at += 12 + length;
    }
    const size_t stride = size_t(width) * 3;
    std::string raw;
    const std::uint32_t expected = std::uint32_t(size_t(height) * (stride + 1));
    if (width < 1 || idat.size() < 6 || !InflateRaw(std::string_view(idat).substr(2, idat.size() - 6), expected, raw)
        || raw.size() != expected)
        return {};
    std::string pixels(size_t(height) * stride, '\0');
    for (size_t y = 0; y < size_t(height); ++y) {
        const char kind = raw[y * (stride + 1)];
        if (kind != 0 && kind != 2)
            return {};
        for (size_t x = 0; x < stride; ++x) {
            const unsigned char above = y > 0 && kind == 2 ? (unsigned char)pixels[(y - 1) * stride + x] : 0;
            pixels[y * stride + x] = char((unsigned char)raw[y * (stride + 1) + 1 + x] + above);
        }
    }
    return pixels;
}

class ViewReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitIcons(nullptr);
        app.school = demo::MakeSchool();
        app.openClass = demo::MakeClassData();
        app.screen = 4;
    }

    // The page as the renderer draws it for print from the program's own output request.
    render::Bitmap Printed(int pupil, int page, int width, int& pages)
    {
        OutputRequest request = app.MakeOutputRequest(true);
        request.pupils = { pupil };
        const OpenLayout& layout = PupilLayout(request.classData, pupil);
        page::Paper paper = page::FindPaper(page::StyleWithOverrides(request.classData.style, layout.parts).paper);
        render::Bitmap bitmap;
        render::FontLibrary fonts;
        EXPECT_TRUE(RenderReportPage(request, pupil, page, float(width) / float(layout.landscape ? paper.height : paper.width),
            fonts, bitmap, pages));
        return bitmap;
    }

    App app;
};

TEST_F(ViewReport, ThePictureIsThePrintedPageAndTheCaptionSaysWhich)
{
    int pages = 0;
    render::Bitmap printed = Printed(1, 1, 800, pages);
    ASSERT_GE(pages, 2);
    const std::string printedHash = Sha256Hex(std::string(printed.pixels.begin(), printed.pixels.end()));

    std::string png, caption, error;
    app.settings.mcp_show_names = true;
    ASSERT_TRUE(app.ViewReportTool(1, 1, 800, png, caption, error)) << error;
    EXPECT_EQ(caption, "Page 2 of " + std::to_string(pages) + " of Benjamin Ashworth's report (pupil 2), 800 by "
        + std::to_string(printed.height) + " pixels, as it prints.");
    Decoded shown = DecodeWithPython(png);
    EXPECT_EQ(shown.width, printed.width);
    EXPECT_EQ(shown.height, printed.height);
    EXPECT_EQ(shown.sha256, printedHash);

    // Hidden names: another picture (the header prints the pupil's name) and a caption that
    // names the pupil by number; the open class is untouched.
    const ClassData before = app.openClass;
    app.settings.mcp_show_names = false;
    ASSERT_TRUE(app.ViewReportTool(1, 0, 800, png, caption, error)) << error;
    EXPECT_EQ(caption.substr(0, caption.find(',')), "Page 1 of " + std::to_string(pages) + " of Pupil 2's report (pupil 2)");
    EXPECT_EQ(caption.find("Ashworth"), std::string::npos);
    Decoded hidden = DecodeWithPython(png);
    render::Bitmap firstPage = Printed(1, 0, 800, pages);
    EXPECT_EQ(hidden.width, firstPage.width);
    EXPECT_NE(hidden.sha256, Sha256Hex(std::string(firstPage.pixels.begin(), firstPage.pixels.end())));
    EXPECT_EQ(app.openClass.pupils, before.pupils);
    for (size_t p = 0; p < before.reports.size(); ++p) {
        for (size_t s = 0; s < before.reports[p].sections.size(); ++s)
            EXPECT_EQ(app.openClass.reports[p].sections[s].text, before.reports[p].sections[s].text);
    }
}

TEST_F(ViewReport, EveryPupilsPictureIsTheirPagePrintedFromTheWholeClass)
{
    // Each case changes the class so that the pupil's page differs from the demonstration's,
    // and the picture must still be that pupil's page as print draws it from the whole class.
    struct Case {
        const char* what;
        int pupil;
        std::function<void(ClassData&)> change;
    } cases[] = {
        { "the last pupil", 23, [](ClassData& data) { data.reports[23].sections[0].text = "The last pupil's own words."; } },
        { "a pupil on another layout", 5,
            [](ClassData& data) {
                data.otherLayouts = { data.layout };
                data.otherLayouts[0].landscape = true;
                data.reports[5].layoutIndex = 0;
            } },
        { "a pupil of a class of their own", 7,
            [](ClassData& data) {
                for (page::Part& part : data.layout.parts)
                    part.text += " [form] [teacher]";
                data.pupils[7].hasOwnClass = true;
                data.pupils[7].className = "Class of their own";
                data.pupils[7].classTeachers = { "A. Teacher" };
            } },
    };
    app.settings.mcp_show_names = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.openClass = demo::MakeClassData();
        int pages = 0;
        const render::Bitmap before = Printed(c.pupil, 1, 500, pages);
        c.change(app.openClass);
        const render::Bitmap printed = Printed(c.pupil, 1, 500, pages);
        ASSERT_GT(printed.width, 0);
        EXPECT_FALSE(printed.pixels == before.pixels) << "the change shows on the page";

        std::string png, caption, error;
        ASSERT_TRUE(app.ViewReportTool(c.pupil, 1, 500, png, caption, error)) << error;
        int width = 0, height = 0;
        const std::string shown = PixelsOf(png, width, height);
        EXPECT_EQ(width, printed.width);
        EXPECT_EQ(height, printed.height);
        EXPECT_TRUE(shown == std::string(printed.pixels.begin(), printed.pixels.end()));
        EXPECT_TRUE(caption.starts_with("Page 2 of " + std::to_string(pages) + " of ")) << caption;
    }
}

TEST_F(ViewReport, ThePortraitIsLeftOffUnlessNamesAreShown)
{
    // The front page shows the pupil's portrait in place of the school's logo, and pupil 3's
    // portrait is a red square, ready in the picture cache as a downloaded one would be.
    bool placed = false;
    for (page::Part& part : app.openClass.layout.parts) {
        if (size_t at = part.text.find("logo c,850,,850"); at != std::string::npos) {
            part.text.replace(at, 4, "portrait");
            placed = true;
        }
    }
    ASSERT_TRUE(placed);
    auto red = std::make_shared<render::Image>();
    red->width = red->height = 40;
    for (int i = 0; i < 40 * 40; ++i)
        red->rgba.insert(red->rgba.end(), { 255, 0, 0, 255 });
    app.openClass.pupils[2].image = 9001;
    app.pictureCache[9001].state = 1;
    app.pictureCache[9001].image = red;

    std::string png, caption, error;
    app.settings.mcp_show_names = true;
    ASSERT_TRUE(app.ViewReportTool(2, 0, 400, png, caption, error)) << error;
    EXPECT_GT(DecodeWithPython(png).red, 100);
    app.settings.mcp_show_names = false;
    ASSERT_TRUE(app.ViewReportTool(2, 0, 400, png, caption, error)) << error;
    EXPECT_EQ(DecodeWithPython(png).red, 0);
    EXPECT_EQ(app.pictureCache.count(9001), 1u);
    EXPECT_EQ(app.openClass.pupils[2].image, 9001);
}

TEST_F(ViewReport, WithNamesHiddenNoOtherPersonalFieldReachesThePage)
{
    // A section that prints the pupil's UPN, date of birth and age: with names hidden the
    // page (the second: the first is the cover) is the one of a pupil who has none.
    app.openClass.pupils[0].upn = "A123456789012";
    app.openClass.pupils[0].dob = "2016-03-04";
    ASSERT_FALSE(app.openClass.reports[0].sections.empty());
    app.openClass.reports[0].sections[0].text = "UPN [upn], born [dob], aged [age].";
    std::string png, caption, error;
    app.settings.mcp_show_names = true;
    ASSERT_TRUE(app.ViewReportTool(0, 1, 800, png, caption, error)) << error;
    const std::string shown = DecodeWithPython(png).sha256;
    app.settings.mcp_show_names = false;
    ASSERT_TRUE(app.ViewReportTool(0, 1, 800, png, caption, error)) << error;
    const std::string hidden = DecodeWithPython(png).sha256;

    app.openClass.pupils[0].upn.clear();
    app.openClass.pupils[0].dob.clear();
    ASSERT_TRUE(app.ViewReportTool(0, 1, 800, png, caption, error)) << error;
    EXPECT_EQ(DecodeWithPython(png).sha256, hidden);
    app.settings.mcp_show_names = true;
    ASSERT_TRUE(app.ViewReportTool(0, 1, 800, png, caption, error)) << error;
    EXPECT_NE(DecodeWithPython(png).sha256, shown) << "the fields do print when names are shown";
}

TEST_F(ViewReport, TheWidthIsKeptBetween200And2048)
{
    for (auto [asked, drawn] : { std::pair { 100, 200 }, { 5000, 2048 }, { 640, 640 } }) {
        std::string png, caption, error;
        ASSERT_TRUE(app.ViewReportTool(0, 0, asked, png, caption, error)) << error;
        Decoded decoded = DecodeWithPython(png);
        EXPECT_EQ(decoded.width, drawn) << asked;
        EXPECT_NE(caption.find(", " + std::to_string(drawn) + " by " + std::to_string(decoded.height) + " pixels, as it prints."),
            std::string::npos)
            << caption;
    }
}

TEST_F(ViewReport, Refusals)
{
    int pages = 0;
    (void)Printed(0, 0, 200, pages);
    ASSERT_GE(pages, 2);
    struct Case {
        int screen;
        bool emptyClass;
        int pupil;
        int page;
        std::string error;
    } cases[] = {
        { 0, false, 0, 0, "Nobody is signed in yet." },
        { 4, true, 0, 0, "There are no pupils in this class." },
        { 4, false, -1, 0, "There's no pupil 0: the class has 24." },
        { 4, false, 24, 0, "There's no pupil 25: the class has 24." },
        { 4, false, 0, pages, "The report has " + std::to_string(pages) + " pages: ask for page 1 to " + std::to_string(pages) + "." },
        { 4, false, 0, -1, "The report has " + std::to_string(pages) + " pages: ask for page 1 to " + std::to_string(pages) + "." },
    };
    // A report of the front page alone has one page.
    ClassData onePage = demo::MakeClassData();
    std::erase_if(onePage.layout.parts, [](const page::Part& part) { return part.kind != page::kCustomSurfacePart; });
    onePage.layout.sections.clear();
    for (PupilReport& report : onePage.reports)
        report.sections.clear();
    app.openClass = onePage;
    std::string png, caption, error;
    EXPECT_TRUE(app.ViewReportTool(0, 0, 200, png, caption, error)) << error;
    EXPECT_TRUE(caption.starts_with("Page 1 of 1 of ")) << caption;
    EXPECT_FALSE(app.ViewReportTool(0, 1, 200, png, caption, error));
    EXPECT_EQ(error, "The report has 1 page: ask for page 1 to 1.");
    // A pupil without a surname is named by the forename alone.
    app.openClass.pupils[0].surname.clear();
    app.settings.mcp_show_names = true;
    EXPECT_TRUE(app.ViewReportTool(0, 0, 200, png, caption, error)) << error;
    EXPECT_TRUE(caption.starts_with("Page 1 of 1 of Amara's report (pupil 1), 200 by ")) << caption;
    app.settings.mcp_show_names = false;

    for (const Case& c : cases) {
        app.screen = c.screen;
        app.openClass = c.emptyClass ? ClassData() : demo::MakeClassData();
        std::string png = "old", caption = "old", error;
        EXPECT_FALSE(app.ViewReportTool(c.pupil, c.page, 800, png, caption, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(png.empty());
        EXPECT_TRUE(caption.empty());
    }
}

}
}
