// Custom surfaces from Word content: the drawing commands the builder writes for paragraphs,
// pictures and tables (their numbers worked out by hand), which picture is the logo and how
// the others are named, and a real document written by LibreOffice (a header and footer, a
// shaded and bordered table with merged cells, a picture, a page break) built, laid out and
// rendered, its pages kept beside LibreOffice's own PDF pages to be looked at.
#include "design/word/word_builder.h"

#include "design/word/word_reader.h"
#include "foundation/base64.h"
#include "foundation/files.h"
#include "output/render_page.h"
#include "page/font_library.h"
#include "page/page_layout.h"
#include "page/layout_text.h"
#include "page/page_part.h"
#include "support/docx_files.h"
#include "support/word_blocks.h"
#include "writing/decoded_image.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using qm::layout::Entry;
using namespace qm::wordlayout;
using qm::test::CellOf;
using qm::test::Line;
using qm::test::Of;

// The ids are deliberately not 1 and 2, so an assertion that finds 3 for English shows the
// subject's id and not its place in the list. "Maths" in the real documents has to find
// "Mathematics" here.
const std::vector<qm::legacy::Subject> kSubjects = { { 1, "Mathematics", "", "" }, { 3, "English", "", "" } };

// The paragraph's own text is empty, so what a test sees drawn comes from the picture alone. Sizes
// are in tenths of a millimetre like the rest of the surface: 400 by 300 is 4 cm by 3 cm.
// Alignment 0 is left, 1 centre and 2 right.
Paragraph PictureLine(const std::string& id, int width, int height, int align = 0)
{
    Paragraph paragraph = Line("", align);
    paragraph.pictures.push_back({ id, width, height, false });
    return paragraph;
}

// A builder over hand-made blocks on A4 with one-inch margins (text width 1592 from x 254).
struct Surfaces {
    // The reader is built on an empty package, and its blocks and relationships are then filled in
    // by hand, so no XML is parsed. The page sizes are left as the reader starts with them.
    explicit Surfaces(std::vector<Block> blocks)
        : reader(package, state)
    {
        reader.blocks = std::move(blocks);
        // The ids the tests' pictures refer to. A test that wants a picture with no file behind it
        // uses an id left out here, such as rMissing.
        reader.relationships = { { "rLogo", "word/media/logo.png" }, { "rOne", "word/media/one.png" },
            { "rTwo", "word/media/two.png" } };
        // The spaces around the name are there on purpose: pictures are expected to be called
        // "Spring report 1", so the builder has to trim it.
        builder = std::make_unique<Builder>(reader, state, kSubjects, " Spring report ", std::vector<qm::page::Grade> { });
    }
    // The surfaces' command lines, one list per item.
    std::vector<std::vector<std::string>> Run()
    {
        // Flush turns the pending blocks into an entry, so Pend must come first. This skips the
        // builder's own Run, which goes through the reader's blocks.
        builder->Flush();
        std::vector<std::vector<std::string>> surfaces;
        // For a surface, field 0 is the kind, field 2 the height and field 3 the commands. The
        // check is an EXPECT because an ASSERT can't be used in a function that returns a value.
        for (const Entry& entry : state.entries) {
            EXPECT_EQ(entry.Int(0), qm::page::kCustomSurfacePart);
            // The commands are joined with CR LF. Splitting at the LF leaves a CR at the end of
            // the lines before the last, which is taken off so that the expected lines can be
            // written plainly.
            surfaces.push_back(qm::SplitFields(entry.Text(3), '\n'));
            for (std::string& line : surfaces.back())
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
        }
        return surfaces;
    }
    // The builder keeps pointers to these blocks, not copies, so the caller's vector must stay
    // alive and unchanged until Run has flushed them. That is why the tests hold their blocks in a
    // named local and never pass a temporary.
    void Pend(const std::vector<Block>& blocks)
    {
        for (const Block& block : blocks)
            builder->pending.push_back(&block);
    }

    // The order of these members matters: the reader is constructed from the package and the
    // state, and the builder from the reader and the state. Members are destroyed in reverse, so
    // the builder goes before what it was given.
    Package package;
    ImportState state;
    Reader reader;
    std::unique_ptr<Builder> builder;
};

TEST(WordSurfaces, AFrontPageIsOneSurfaceOfTitlePictureAndTextBox)
{
    // 110 characters, which is more than the 72 of one line and less than 144, so the paragraph
    // wraps to two lines and becomes a text box.
    const std::string words = "Oakfield Primary School is a friendly school where every pupil is valued and "
                              "encouraged to do their very best.";
    // Starts with no blocks in the reader, as the test hands its own to the builder through Pend.
    Surfaces s({ });
    const std::vector<Block> blocks = { Of(Line("Oakfield Primary", 1, 18)), Of(PictureLine("rLogo", 400, 300, 1)),
        Of(Line(words)) };
    s.Pend(blocks);
    const auto surfaces = s.Run();
    // An ASSERT, since the next lines index the first surface and would read past the end of an
    // empty list.
    ASSERT_EQ(surfaces.size(), 1u);
    // 18 points: s = 72, a line trunc(86.4) = 86; 11 points: 44 a character, lines of 72 and
    // 52 high; the text box's middle is half of its two lines below the picture's foot.
    EXPECT_EQ(surfaces[0], (std::vector<std::string> { "text c,86,c,title,18,:Oakfield Primary", "logo c,236,400,300",
                               "textbox c,438,1592,0,l,report:" + words }));
    // The heights add up from the top: title 86, picture 300 (to 386, its middle at 236), two text
    // lines of 52 (to 490, their middle at 438). The surface is then made 20 higher than its
    // content.
    EXPECT_EQ(s.state.entries[0].Int(2), 490 + 20);
    ASSERT_EQ(s.state.pictures.size(), 1u);
    EXPECT_EQ(s.state.pictures[0].name, "logo");
    EXPECT_EQ(s.state.pictures[0].path, "word/media/logo.png");
    EXPECT_TRUE(s.state.pictures[0].logo);
    // A front page belongs to no subject, so flushing it must leave this at 0.
    EXPECT_EQ(s.builder->lastSubject, 0);
}

TEST(WordSurfaces, TextCommandsFollowAlignmentSizeAndBold)
{
    // One line of text gives a "text" command whose y is the line's foot: 14 points is trunc(56 x
    // 1.2) = 67, 12.5 points is 60. Two lines give a "textbox" placed by its middle: at 16 points
    // a line is trunc(76.8) = 76, so two are 152 high and the middle is 76. Bold is a "b" after
    // the size in the first form and [b] tags in the second, where "|" stands for the line break.
    const struct {
        Paragraph paragraph;
        std::string command;
    } cases[] = {
        { Line("Right", 2, 14), "text r,67,r,subtitle,14,:Right" },
        { Line("Bold", 0, 12.5f, true), "text 254,60,l,report,12.5,b:Bold" },
        { Line("Two\nlines", 1, 16, true), "textbox c,76,1592,0,c,title:[b]Two|lines[/b]" },
    };
    // A new fixture for each case, because entries collect in the state and the y of a second
    // paragraph would depend on the first.
    for (const auto& c : cases) {
        Surfaces s({ });
        const std::vector<Block> blocks = { Of(c.paragraph) };
        s.Pend(blocks);
        const auto surfaces = s.Run();
        ASSERT_EQ(surfaces.size(), 1u);
        EXPECT_EQ(surfaces[0].at(0), c.command);
    }
    // Calls the two helpers directly, without a builder. The 200 letters have no space to break at
    // and are far longer than a line, so the result has to be a text box.
    Paragraph indented = Line(std::string(200, 'w') + " end");
    indented.indent = 100;
    std::vector<std::string> commands;
    std::vector<std::string> lines;
    const int height = WrapParagraph(indented, 1592, lines);
    // The indent has already been added to the left edge: 254 + 100 = 354, with the right edge
    // still at 1846. The box is placed by its middle, (354 + 1846) / 2 = 1100.
    TextCommand(commands, indented, 354, 1846, 0, height, lines, true);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(commands[0].starts_with("textbox 1100,")) << commands[0];
}

TEST(WordSurfaces, BlankParagraphsOnlyMoveDownAndMakeNoSurface)
{
    // Two spaces, not an empty string: text of nothing but spaces must count as blank too.
    Paragraph blank = Line("  ");
    blank.spaceAfter = 40;
    Surfaces s({ });
    const std::vector<Block> blocks = { Of(blank), Of(blank) };
    s.Pend(blocks);
    EXPECT_TRUE(s.Run().empty());
    // The blank blocks must be taken off the list even though they made no entry, or they would be
    // carried into the next surface.
    EXPECT_TRUE(s.builder->pending.empty());

    // A single short line is still a surface 10 mm high.
    Surfaces one({ });
    const std::vector<Block> line = { Of(Line("Hi")) };
    one.Pend(line);
    ASSERT_EQ(one.Run().size(), 1u);
    // One 11 point line is 52 high, and 52 + 20 = 72 falls short of the least height, so 100 is
    // used.
    EXPECT_EQ(one.state.entries[0].Int(2), 100);
}

// One row of two equal columns: the left cell filled with orange, the right one without a fill and
// centred. The pair shows how a fill, borders and alignment each change the commands.
Block TwoCellTable(int width, bool borders)
{
    Block table;
    table.isTable = true;
    table.borders = borders;
    table.widths = { width, width };
    Row row;
    Cell red = CellOf(Line("Red"));
    // Red is the highest byte: 0xFF8000 comes out as 255,128,0 in the box command.
    red.fill = 0xFF8000;
    // The fill counts through this flag. The second cell doesn't set it and is drawn with an alpha
    // of 0 when it gets a box at all.
    red.hasFill = true;
    row.cells = { red, CellOf(Line("Plain", 1)) };
    table.rows.push_back(row);
    return table;
}

TEST(WordSurfaces, TablesAreScaledToTheTextWidthAndDrawnOverTheirBoxes)
{
    const struct {
        int width;
        bool borders;
        std::vector<std::string> lines;
    } cases[] = {
        // 2000 is wider than 1592 + 50: each column becomes trunc(1000 x 0.796) = 796. A row of
        // one line is 30 + 52 high; the boxes come after the text.
        { 1000, false, { "text 279,67,l,report,11,:Red", "text 1448,67,c,report,11,:Plain",
                           "box 652,41,796,82,255,128,0,255,0,0,0,0,255" } },
        { 500, true, { "text 279,67,l,report,11,:Red", "text 1004,67,c,report,11,:Plain",
                         "box 504,41,500,82,255,128,0,255,3,0,0,0,255", "box 1004,41,500,82,255,255,255,0,3,0,0,0,255" } },
    };
    for (const auto& c : cases) {
        Surfaces s({ });
        const std::vector<Block> blocks = { TwoCellTable(c.width, c.borders) };
        s.Pend(blocks);
        const auto surfaces = s.Run();
        ASSERT_EQ(surfaces.size(), 1u);
        EXPECT_EQ(surfaces[0], c.lines) << c.width;
        // The row is 82 high, a table is followed by a gap of 30, and the surface adds its usual
        // 20, which makes 132.
        EXPECT_EQ(s.state.entries[0].Int(2), 82 + 30 + 20);
    }
}

TEST(WordSurfaces, AMergedCellKeepsItsBoxButNotItsContent)
{
    Block table = TwoCellTable(500, true);
    Row second = table.rows[0];
    // Marks the cell as the lower part of the one above it. It is given text of its own, so that a
    // builder which drew its content would be caught.
    second.cells[1].mergeContinue = true;
    second.cells[1].paragraphs = { Line("Hidden") };
    table.rows.push_back(second);
    Surfaces s({ });
    const std::vector<Block> blocks = { table };
    s.Pend(blocks);
    const auto lines = s.Run().at(0);
    int boxes = 0;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("Hidden"), std::string::npos) << line;
        boxes += line.starts_with("box ");
    }
    // Two rows of two cells, all bordered: the continued cell still counts, so the grid's lines
    // stay whole.
    EXPECT_EQ(boxes, 4);
}

TEST(WordSurfaces, TheFirstPictureBeforeAnySubjectIsTheLogoEvenInATable)
{
    Block table;
    table.isTable = true;
    table.borders = false;
    table.widths = { 800 };
    Row row;
    // A right-aligned picture inside a cell, to check both that the logo is found within a table
    // and that it is placed against the cell's edge and not the page's.
    row.cells = { CellOf(PictureLine("rLogo", 200, 100, 2)) };
    table.rows.push_back(row);
    Surfaces s({ });
    // The middle picture's id has no relationship. It must still be drawn and use up a number, so
    // the one after it is "Spring report 3".
    const std::vector<Block> blocks = { table, Of(PictureLine("rOne", 300, 200)), Of(PictureLine("rMissing", 300, 200)),
        Of(PictureLine("rTwo", 300, 200, 2)) };
    s.Pend(blocks);
    const auto lines = s.Run().at(0);
    // In a cell a right-aligned picture sits 2.5 mm in from the cell's right edge; in the body
    // at the right margin.
    EXPECT_EQ(lines, (std::vector<std::string> { "logo 929,65,200,100", "image 404,312,300,200:Spring report 1",
                         "image 404,512,300,200:Spring report 2", "image 1696,712,300,200:Spring report 3" }));
    // Four pictures are drawn but three are listed: the one with no file behind it has nothing to
    // send. The names in the list must match those in the commands, which is how a drawn picture
    // finds its bytes.
    ASSERT_EQ(s.state.pictures.size(), 3u);
    EXPECT_EQ(s.state.pictures[1].name, "Spring report 1");
    EXPECT_EQ(s.state.pictures[2].name, "Spring report 3");
    EXPECT_EQ(s.state.pictures[2].path, "word/media/two.png");
}

TEST(WordSurfaces, APictureAfterASubjectIsNeverTheLogo)
{
    Surfaces s({ });
    // Stands for a subject already met earlier in the document, without building one.
    s.builder->boxSubjects.insert(3);
    const std::vector<Block> blocks = { Of(PictureLine("rOne", 300, 200)) };
    s.Pend(blocks);
    EXPECT_EQ(s.Run().at(0).at(0), "image 404,100,300,200:Spring report 1");
    // The flag stays set: passing over a picture because of its subject doesn't use up the logo.
    EXPECT_TRUE(s.builder->logoPending);
}

TEST(WordSurfaces, LengthsAndSizesAtTheirLimitsMakeLargeSurfacesWithoutOverflowing)
{
    // Adding, scaling or negating these as plain ints would overflow, which is undefined
    // behaviour, so the builder's sums must hold up against both ends of the range.
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    // Infinity here and NaN below are sizes that can't be turned into an int as they are; NaN also
    // fails every ordered comparison, so a simple upper and lower limit may let it through.
    Paragraph huge = Line("Huge", 2, std::numeric_limits<float>::infinity(), true);
    huge.spaceBefore = most;
    huge.spaceAfter = most;
    huge.indent = least;
    huge.pictures.push_back({ "rOne", most, most, false });
    Block table = TwoCellTable(most, true);
    table.indent = most;
    table.rows[0].height = most;
    table.rows[0].cells[0].paragraphs[0].pictures.push_back({ "rTwo", least, most, false });
    table.rows.push_back(table.rows[0]);
    Paragraph tiny = Line("Tiny", 1, std::numeric_limits<float>::quiet_NaN());
    tiny.indent = most;
    std::vector<Block> blocks;
    // Sixty blocks, so that the running height as well as the single lengths would go past the
    // range of an int.
    for (int i = 0; i < 20; ++i) {
        blocks.push_back(Of(huge));
        blocks.push_back(table);
        blocks.push_back(Of(tiny));
    }
    Surfaces s(blocks);
    s.reader.pageWidth = most;
    s.reader.marginLeft = least;
    s.reader.marginRight = least;
    s.reader.bodySize = std::numeric_limits<float>::infinity();
    // The builder is made again after the reader has been changed, so that anything it works out
    // from the page on construction uses the extreme values. Its own Run is called this time,
    // taking the blocks from the reader.
    s.builder = std::make_unique<Builder>(s.reader, s.state, kSubjects, "x", std::vector<qm::page::Grade> { });
    s.builder->Run();
    ASSERT_EQ(s.state.entries.size(), 1u);
    // The height is held at a fixed ceiling, whatever the blocks add up to.
    EXPECT_EQ(s.state.entries[0].Int(2), 100000000);
}

// [SECTION] A real document, rendered

class Pictures : public qm::render::ImageSource {
public:
    // Shared by the image source and by the picture sizes given to page layout. Both must use the
    // same key, or a picture would be given room and not drawn.
    static std::string Key(const TemplatePicture& picture)
    {
        return picture.logo ? std::string("logo") : "image:" + picture.name;
    }

    // Decodes each picture once, up front. One that can't be decoded is left out, and Picture then
    // answers null for its key.
    explicit Pictures(const std::vector<TemplatePicture>& pictures)
    {
        for (const TemplatePicture& picture : pictures) {
            int width = 0;
            int height = 0;
            int channels = 0;
            // The last argument asks for four channels whatever the file has, which is what makes
            // the width x height x 4 copy below right even for the three-channel logo.
            unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(picture.bytes.data()),
                static_cast<int>(picture.bytes.size()), &width, &height, &channels, 4);
            if (!pixels)
                continue;
            // The keys page layout draws them under.
            qm::render::Image& image = images[Key(picture)];
            image.width = width;
            image.height = height;
            // The pixels are copied before stb's buffer is freed, and the width is widened to
            // size_t first so that the product isn't worked out in int.
            image.rgba.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
            stbi_image_free(pixels);
        }
    }
    // The pointer is into the map, which isn't changed after construction, so it stays good for as
    // long as this object lives.
    const qm::render::Image* Picture(std::string_view name) override
    {
        const auto found = images.find(std::string(name));
        return found == images.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, qm::render::Image> images;
};

// A 40 x 30 picture: a blue square on orange.
std::string LogoPng()
{
    std::vector<unsigned char> pixels(40 * 30 * 3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            unsigned char* p = &pixels[(y * 40 + x) * 3];
            // The limits are exclusive, so the square is x 11 to 29 and y 6 to 24, 19 pixels each
            // way. Both colours have a channel well below 200, so the whole picture counts as ink
            // in Inked.
            const bool inside = x > 10 && x < 30 && y > 5 && y < 25;
            p[0] = inside ? 30 : 250;
            p[1] = inside ? 60 : 150;
            p[2] = inside ? 200 : 40;
        }
    std::string png;
    // stb may hand over the file in several pieces, so each is appended. The lambda captures
    // nothing, as it must to become a C function pointer, and gets the string through the context.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); },
        &png, 40, 30, 3, pixels.data(), 40 * 3);
    return png;
}

// A flat OpenDocument text, one XML file with the picture inside it as base64, for LibreOffice to
// turn into a .docx. The table merges both ways: "Attendance this term" across two columns and
// "Year 4 Oak" down two rows, with covered cells holding the places. English starts a new page
// through its paragraph style, and each subject is followed by a «Comments» placeholder.
std::string FlatDocument()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
 <style:default-style style:family="paragraph"><style:text-properties fo:font-size="11pt" style:font-name="Liberation Sans"/></style:default-style>
</office:styles>
<office:automatic-styles>
 <style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" fo:margin-left="2cm" fo:margin-right="2cm"/><style:header-style><style:header-footer-properties fo:min-height="0cm" fo:margin-bottom="0.5cm"/></style:header-style><style:footer-style><style:header-footer-properties fo:min-height="0cm" fo:margin-top="0.5cm"/></style:footer-style></style:page-layout>
 <style:style style:name="PTitle" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/><style:text-properties fo:font-size="20pt" fo:font-weight="bold"/></style:style>
 <style:style style:name="PCentre" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/></style:style>
 <style:style style:name="PBold" style:family="paragraph"><style:text-properties fo:font-weight="bold" fo:font-size="13pt"/></style:style>
 <style:style style:name="PBreak" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/><style:text-properties fo:font-weight="bold" fo:font-size="13pt"/></style:style>
 <style:style style:name="Tbl" style:family="table"><style:table-properties style:width="17cm" table:align="left"/></style:style>
 <style:style style:name="Col" style:family="table-column"><style:table-column-properties style:column-width="5.667cm"/></style:style>
 <style:style style:name="Shaded" style:family="table-cell"><style:table-cell-properties fo:background-color="#ffd966" fo:border="0.5pt solid #000000"/></style:style>
 <style:style style:name="Lined" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000"/></style:style>
 <style:style style:name="fr1" style:family="graphic"><style:graphic-properties style:vertical-pos="top" style:horizontal-pos="center"/></style:style>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="pm1">
  <style:header><text:p text:style-name="PCentre">Oakfield Primary School</text:p></style:header>
  <style:footer><text:p>Spring term report</text:p></style:footer>
 </style:master-page>
</office:master-styles>
<office:body><office:text>
 <text:p text:style-name="PTitle">Spring Term Report</text:p>
 <text:p text:style-name="PCentre"><draw:frame draw:style-name="fr1" text:anchor-type="as-char" svg:width="4cm" svg:height="3cm"><draw:image><office:binary-data>)"
        + qm::Base64Encode(LogoPng()) + R"(</office:binary-data></draw:image></draw:frame></text:p>
 <text:p>This report tells you how your child has got on this term in each subject, what they have done well and what they might work on next.</text:p>
 <table:table table:name="Details" table:style-name="Tbl">
  <table:table-column table:style-name="Col" table:number-columns-repeated="3"/>
  <table:table-row><table:table-cell table:style-name="Shaded" table:number-columns-spanned="2"><text:p>Attendance this term</text:p></table:table-cell><table:covered-table-cell/><table:table-cell table:style-name="Lined"><text:p>96%</text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell table:style-name="Lined"><text:p>Class</text:p></table:table-cell><table:table-cell table:style-name="Lined" table:number-rows-spanned="2"><text:p>Year 4 Oak</text:p></table:table-cell><table:table-cell table:style-name="Shaded"><text:p>Mrs Hill</text:p></table:table-cell></table:table-row>
  <table:table-row><table:table-cell table:style-name="Lined"><text:p>Term</text:p></table:table-cell><table:covered-table-cell/><table:table-cell table:style-name="Lined"><text:p>Spring</text:p></table:table-cell></table:table-row>
 </table:table>
 <text:p text:style-name="PBreak">English</text:p>
 <text:p>&#xAB;Comments&#xBB;</text:p>
 <text:p/>
 <text:p text:style-name="PBold">Maths</text:p>
 <text:p>&#xAB;Comments&#xBB;</text:p>
 <text:p/>
</office:text></office:body></office:document>
)";
}

// Three bytes a pixel with no padding between rows. The folder is made first because stb doesn't
// create it.
bool WritePng(const std::filesystem::path& path, const qm::render::Bitmap& bitmap)
{
    std::filesystem::create_directories(path.parent_path());
    return stbi_write_png(path.c_str(), bitmap.width, bitmap.height, 3, bitmap.pixels.data(), bitmap.width * 3) != 0;
}

// The share of a bitmap's pixels in rows [from, to) (fractions of its height) that aren't white.
double Inked(const qm::render::Bitmap& bitmap, double from, double to)
{
    // A pixel counts when any channel is below 200, so very light greys from smoothed edges are
    // passed over while the table's yellow (blue 102) counts. For a height of 600, the range 0.05
    // to 0.45 covers rows 30 to 269. A range with no rows gives 0 and no division by zero.
    size_t inked = 0;
    size_t all = 0;
    for (int y = static_cast<int>(from * bitmap.height); y < static_cast<int>(to * bitmap.height); ++y)
        for (int x = 0; x < bitmap.width; ++x, ++all) {
            const unsigned char* p = &bitmap.pixels[(static_cast<size_t>(y) * bitmap.width + x) * 3];
            inked += p[0] < 200 || p[1] < 200 || p[2] < 200;
        }
    return all ? static_cast<double>(inked) / static_cast<double>(all) : 0;
}

// The document laid out with its margins, header, footer and fonts and rendered, each page
// kept in build/test/word-pages as <name>-drawn-<n>.png beside LibreOffice's own pages of the
// same .docx, <name>-libreoffice-<n>.png, of which there must be as many.
std::vector<qm::render::Bitmap> RenderBeside(qm::test::DocxFiles& files, const std::string& docx, const std::string& name,
    const ImportState& state)
{
    qm::page::Style style;
    // Without known margins the style's own defaults stay, instead of zeros from the import.
    if (state.marginsKnown) {
        style.top = state.marginTop;
        style.bottom = state.marginBottom;
        style.left = state.marginLeft;
        style.right = state.marginRight;
    }
    style.oheader = style.eheader = style.fheader = state.header;
    style.ofooter = style.efooter = style.ffooter = state.footer;
    style.fonts[qm::page::kReportFont] = state.reportFont;
    // The entries are joined to text and parsed again, so the test goes through the same written
    // form of a layout that the parser reads.
    std::vector<qm::page::Part> parts = qm::layout::ParseParts(qm::layout::JoinFields(state.entries));
    std::vector<qm::Section> sections;
    for (qm::page::Part& part : parts) {
        // A title part carries only the subject's id, so its heading text is filled in here;
        // without it the subjects' headings would be laid out empty.
        if (part.kind == qm::page::kTitlePart)
            for (const auto& subject : kSubjects)
                if (subject.id == part.subject)
                    part.text = subject.name;
        // One empty section for each report box or grid, in the order of the parts, so that the
        // boxes are drawn with no pupil's text in them.
        if (part.kind == qm::page::kReportPart || part.kind == qm::page::kGridPart)
            sections.emplace_back();
    }
    qm::page::Input input;
    input.style = &style;
    input.parts = &parts;
    input.sections = &sections;
    input.onScreen = false;
    input.autoPageBreaks = true;
    qm::render::FontLibrary fonts;
    // Layout needs the sizes before it runs. All pictures are given 400 by 300, the size of the
    // one in the LibreOffice document.
    for (const TemplatePicture& picture : state.pictures)
        fonts.pictureSizes[Pictures::Key(picture)] = { 400, 300 };
    const qm::page::Document document = qm::page::LayOut(input, fonts);

    Pictures pictures(state.pictures);
    const std::filesystem::path kept = std::filesystem::path(QM_BINARY_DIR) / "word-pages";
    std::vector<qm::render::Bitmap> drawn;
    for (size_t k = 0; k < document.pages.size(); ++k) {
        qm::render::Bitmap& bitmap = drawn.emplace_back();
        qm::render::RenderPage(document, document.pages[k], 0.2f, fonts, &pictures, bitmap);
        EXPECT_TRUE(WritePng(kept / (name + "-drawn-" + std::to_string(k + 1) + ".png"), bitmap));
    }
    // The comparison pages come from the same .docx bytes that were imported. A failure here is
    // recorded and the drawn pages are still returned to the test.
    const std::string pdf = files.PdfOf(docx, name);
    EXPECT_FALSE(pdf.empty()) << files.LastFailure();
    const auto pages = files.PagesOf(pdf, name, 50);
    EXPECT_EQ(pages.size(), document.pages.size()) << name;
    // Goes by LibreOffice's pages, not ours, so a differing count doesn't index past the end and
    // the extra pages are still kept to be looked at. Files of an earlier run are overwritten.
    for (size_t k = 0; k < pages.size(); ++k)
        std::filesystem::copy_file(pages[k], kept / (name + "-libreoffice-" + std::to_string(k + 1) + ".png"),
            std::filesystem::copy_options::overwrite_existing);
    return drawn;
}

TEST(WordSurfaces, ALibreOfficeDocumentIsLaidOutAndRenderedBesideItsOwnPdf)
{
    qm::test::DocxFiles files;
    const std::string docx = files.FromLibreOffice(FlatDocument(), "fodt", "spring");
    ASSERT_FALSE(docx.empty()) << files.LastFailure();
    const std::filesystem::path kept = std::filesystem::path(QM_BINARY_DIR) / "word-pages";
    std::filesystem::create_directories(kept);
    // Kept beside the page images, so that the document can be opened when they differ.
    EXPECT_TRUE(qm::WriteFileAtomic(kept / "spring.docx", docx));
    ImportState state = Import(qm::test::UnpackDocx(docx), kSubjects, "spring", { });
    ASSERT_EQ(state.error, "");

    // The front page on one surface, the page break, then the two subjects.
    std::string kinds;
    // Field 0 of each entry, joined with commas, so that a failure shows the whole sequence at
    // once.
    for (const Entry& entry : state.entries)
        kinds += (kinds.empty() ? "" : ",") + entry.fields.at(0);
    EXPECT_EQ(kinds, "11,2,8,1,0,6,0,6");
    const std::string front = state.entries.at(0).Text(3);
    EXPECT_NE(front.find("text c,"), std::string::npos) << front;
    EXPECT_NE(front.find(":Spring Term Report"), std::string::npos) << front;
    EXPECT_NE(front.find("\r\nlogo c,"), std::string::npos) << front;
    // The shaded cells; their lines are the cells' own, not the table's, so they have none.
    EXPECT_NE(front.find(",255,217,102,255,0,0,0,0,255"), std::string::npos) << front;
    // Entries 4 and 6 are the subjects' titles, the two of kind 0, and their field 2 is the
    // subject's id: English is 3, and "Maths" has been matched to Mathematics, 1.
    EXPECT_EQ(state.entries.at(4).Int(2), 3);
    EXPECT_EQ(state.entries.at(6).Int(2), 1);
    // Centring is carried into the header as a [c] tag; the footer is left-aligned and has none.
    EXPECT_EQ(state.header, "[c]Oakfield Primary School");
    EXPECT_EQ(state.footer, "Spring term report");
    ASSERT_EQ(state.pictures.size(), 1u);
    EXPECT_TRUE(state.pictures[0].logo);
    EXPECT_FALSE(state.pictures[0].bytes.empty());
    EXPECT_EQ(state.paper, "A4");

    const std::vector<qm::render::Bitmap> drawn = RenderBeside(files, docx, "spring", state);
    ASSERT_EQ(drawn.size(), 2u);
    // The first page has its title, logo and table in the top half and little below; the
    // second its two subjects.
    EXPECT_GT(Inked(drawn[0], 0.05, 0.45), 0.03);
    // A low limit and not 0, leaving room for a few stray marks. It would be passed if the table
    // or the second page's subjects slid down into this part.
    EXPECT_LT(Inked(drawn[0], 0.6, 0.9), 0.01);
}

TEST(WordSurfaces, APandocDocumentsGridAndReportBoxesAreRenderedBesideItsOwnPdf)
{
    qm::test::DocxFiles files;
    // The grid's columns are headed and its cells left empty, which makes it a table of boxes to
    // tick; the English heading is followed by a line of text in place of a table.
    const std::string docx = files.FromMarkdown("# Summer Report\n\n"
                                                "Oakfield Primary School, Year 4\n\n"
                                                "## English\n\n"
                                                "Reading and writing this term:\n\n"
                                                "## Maths\n\n"
                                                "| Skill | Secure | Developing |\n"
                                                "|---|---|---|\n"
                                                "| Number | | |\n"
                                                "| Shape | | |\n",
        "summer");
    ASSERT_FALSE(docx.empty()) << files.LastFailure();
    std::filesystem::create_directories(std::filesystem::path(QM_BINARY_DIR) / "word-pages");
    ImportState state = Import(qm::test::UnpackDocx(docx), kSubjects, "summer", { });
    ASSERT_EQ(state.error, "");
    const std::vector<qm::render::Bitmap> drawn = RenderBeside(files, docx, "summer", state);
    // Nothing in this document asks for a page break, so a second page would mean that the boxes
    // or the grid were made too high.
    ASSERT_EQ(drawn.size(), 1u);
    // The title, the English box and the grid all lie in the page's top half.
    EXPECT_GT(Inked(drawn[0], 0.05, 0.5), 0.01);
    EXPECT_LT(Inked(drawn[0], 0.6, 0.9), 0.01);
}

}
