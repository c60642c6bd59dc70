// The Word reader's package side: opening a .docx (and refusing what can't be one), its
// relationships, styles and their inheritance, page set-up and header and footer parts, the
// shared text functions; and documents made by LibreOffice, pandoc and python-docx read back.
#include "design/word/word_reader.h"

#include "support/comma_locale.h"
#include "support/docx_files.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale.h>
#include <string>
#include <vector>

namespace {

using namespace qm::wordlayout;

// Leaves the Relationships element open: whoever uses it adds the entries and the closing tag.
constexpr const char* kRelsHeader = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

std::string Rel(const std::string& id, const std::string& target)
{
    // The same Type is written for pictures, headers and footers alike, so these tests rest on Id
    // and Target.
    return "<Relationship Id=\"" + id + "\" Type=\"t\" Target=\"" + target + "\"/>";
}

std::string Styles(const std::string& inner)
{
    // Declares the namespaces on the root, so that the fragments passed in can use the w: prefix
    // as they stand.
    return std::string("<w:styles ") + qm::test::kWordNamespaces + ">" + inner + "</w:styles>";
}

// A reader over a package; opened by the test.
struct Opened {
    // The order matters: the reader's initialiser uses the package and the state, which must exist
    // by then. Errors and page settings that Open() finds are read from this state.
    Package package;
    ImportState state;
    Reader reader{package, state};
    bool ok = false;

    explicit Opened(Package entries)
        : package(std::move(entries))
    {
        // Open() runs in the constructor, so a test looks at ok before it relies on blocks or
        // settings.
        ok = reader.Open();
    }
};

// ---- Opening ---------------------------------------------------------------------------

TEST(WordOpen, RefusesWhatIsNoWordDocumentWithItsMessage)
{
    // A null error means that the document must be refused with some message, without fixing its
    // words; they come from whatever the XML reader meets first.
    struct Case {
        const char* what;
        Package package;
        const char* error;
    };
    // Part names are matched with their case, and a body counts only inside the document element,
    // so a lone w:body gets the same message as a document without one.
    const std::vector<Case> cases = {
        {"no document part", {{"word/styles.xml", Styles("")}},
         "It isn't a Word document (.docx): there's no word/document.xml in it."},
        {"a name of another case", {{"Word/document.xml", qm::test::DocumentXml("")}},
         "It isn't a Word document (.docx): there's no word/document.xml in it."},
        {"a closing tag with no element open", {{"word/document.xml", "<w:document><w:body></w:body></w:document></w:p>"}},
         "The Word document couldn't be read: a closing tag doesn't match."},
        {"a tag left open", {{"word/document.xml", "<w:document><w:body><w:p>"}},
         "The Word document couldn't be read: a tag isn't closed."},
        {"no body", {{"word/document.xml", "<w:document><w:background/></w:document>"}}, "The Word document has no body."},
        {"a body outside the document", {{"word/document.xml", "<w:body/>"}}, "The Word document has no body."},
        {"a binary .doc renamed", {{"word/document.xml", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1<<\x01\x02", 12)}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened opened(c.package);
        EXPECT_FALSE(opened.ok);
        if (c.error)
            EXPECT_EQ(opened.state.error, c.error);
        else
            EXPECT_FALSE(opened.state.error.empty());
        // A refused document leaves no half-read blocks behind for a caller to build from.
        EXPECT_TRUE(opened.reader.blocks.empty());
    }
}

std::string Nested(const std::string& open, const std::string& close, int depth, const std::string& inner)
{
    // The opening and closing texts may hold several tags, so the depth in elements is a multiple
    // of the count: three tags repeated 100 times nest 300 deep.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

TEST(WordOpen, RefusesPartsNestedTooDeeplyBeforeWalkingThem)
{
    // Content controls, tables in tables and hyperlinks in hyperlinks each recurse in the walk.
    const std::vector<std::pair<const char*, std::string>> bombs = {
        {"content controls", Nested("<w:sdt><w:sdtContent>", "</w:sdtContent></w:sdt>", 200, "<w:p/>")},
        {"tables in tables", Nested("<w:tbl><w:tr><w:tc>", "</w:tc></w:tr></w:tbl>", 100, "<w:p/>")},
        {"hyperlinks", "<w:p>" + Nested("<w:hyperlink>", "</w:hyperlink>", 400, "<w:r><w:t>x</w:t></w:r>") + "</w:p>"},
    };
    for (const auto& [what, body] : bombs) {
        SCOPED_TRACE(what);
        Opened opened({{"word/document.xml", qm::test::DocumentXml(body)}});
        EXPECT_FALSE(opened.ok);
        EXPECT_EQ(opened.state.error, "The Word document couldn't be read: it's nested too deeply.");
    }
    // Deeper than the XML reader takes at all: its own words.
    Opened deeper({{"word/document.xml", qm::test::DocumentXml("<w:p>" + Nested("<w:hyperlink>", "</w:hyperlink>", 5000, "") + "</w:p>")}});
    // At 5000 levels the XML reader gives up before the Word reader's own depth check is reached,
    // hence the different words.
    EXPECT_EQ(deeper.state.error, "The Word document couldn't be read: the elements are nested too deeply.");

    // Nesting a real template has still reads.
    Opened fine({{"word/document.xml",
                  qm::test::DocumentXml(Nested("<w:tbl><w:tr><w:tc>", "</w:tc></w:tr></w:tbl>", 20,
                                               "<w:p><w:r><w:t>deep</w:t></w:r></w:p>"))}});
    // Twenty nested tables are 60 elements deep, well below the depths refused above.
    ASSERT_TRUE(fine.ok) << fine.state.error;
    ASSERT_EQ(fine.reader.blocks.size(), 1u);
    // The innermost text turns up in the outermost cell: nested tables are flattened into the cell
    // that holds them, and hasNestedTables records that it happened.
    EXPECT_EQ(fine.reader.blocks[0].rows[0].cells[0].paragraphs[0].text, "deep");
    EXPECT_TRUE(fine.reader.hasNestedTables);
}

TEST(WordOpen, EntryLooksUpExactNamesOnly)
{
    // The package is a plain map from part name to bytes, and Entry looks in it without opening or
    // parsing the document first.
    Package package{{"word/document.xml", qm::test::DocumentXml("")}, {"word/media/a.png", "PNG"}};
    ImportState state;
    Reader reader(package, state);
    ASSERT_TRUE(reader.Entry("word/media/a.png"));
    EXPECT_EQ(*reader.Entry("word/media/a.png"), "PNG");
    // Entry strips no leading slash; a relationship's target has lost its slash before it gets
    // here. Case is kept too, and ".." is never worked out, so a path can't reach a part by
    // another spelling.
    EXPECT_FALSE(reader.Entry("/word/media/a.png"));
    EXPECT_FALSE(reader.Entry("word/media/A.png"));
    EXPECT_FALSE(reader.Entry("word/media/../media/a.png"));
}

TEST(WordOpen, DefaultsStayWithoutStylesRelationshipsOrSection)
{
    Opened opened({{"word/document.xml", qm::test::DocumentXml("<w:p><w:r><w:t>Hello</w:t></w:r></w:p>")},
                   {"word/styles.xml", "<w:styles><w:style>"}}); // unreadable styles: no message
    // Styles that can't be parsed are left out and the document still opens; a bad document part
    // would have been refused.
    ASSERT_TRUE(opened.ok);
    EXPECT_EQ(opened.state.error, "");
    const Reader& r = opened.reader;
    EXPECT_EQ(r.bodySize, 11.0f);
    EXPECT_EQ(r.bodyFont, "Calibri");
    // Lengths are in tenths of a millimetre: A4 is 2100 x 2970, and the default margin of 254 is
    // one inch.
    EXPECT_EQ(r.pageWidth, 2100);
    EXPECT_EQ(r.pageHeight, 2970);
    EXPECT_EQ(r.marginLeft, 254);
    EXPECT_EQ(r.marginTop, 254);
    // The margins have usable values here, but this flag stays false because they're defaults and
    // not the document's own.
    EXPECT_FALSE(opened.state.marginsKnown);
    EXPECT_FALSE(opened.state.landscape);
    EXPECT_TRUE(r.relationships.empty());
    ASSERT_EQ(r.blocks.size(), 1u);
    EXPECT_EQ(r.blocks[0].paragraph.text, "Hello");
}

// ---- Page set-up -----------------------------------------------------------------------

TEST(WordOpen, PageSizeMarginsAndReferencesFromTheBodysSection)
{
    // Width and height are the expected results in tenths of a millimetre; the section gives them
    // in twentieths of a point, so 11906 x 254 / 1440 rounds to 2100.
    struct Case {
        const char* section;
        int width, height;
        bool landscape;
    };
    // Landscape follows from either a width greater than the height or the orient attribute. In
    // the third case the width of 0 falls back to 2100, so the page is upright in size while the
    // flag is still set.
    const std::vector<Case> sizes = {
        {R"(<w:pgSz w:w="11906" w:h="16838"/>)", 2100, 2970, false},
        {R"(<w:pgSz w:w="16838" w:h="11906"/>)", 2970, 2100, true},
        {R"(<w:pgSz w:w="0" w:h="16838" w:orient="landscape"/>)", 2100, 2970, true},
        {R"(<w:pgSz w:w="12240" w:h="15840" w:orient="portrait"/>)", 2159, 2794, false},
        {R"(<w:pgSz w:w="abc" w:h="-5"/>)", 2100, 2970, false},
        {R"(<w:pgSz w:w="1e30" w:h="16838"/>)", 2100, 2970, false}, // out of range reads as 0
    };
    for (const Case& c : sizes) {
        SCOPED_TRACE(c.section);
        // The section stands directly in the body, the place the page set-up is read from.
        Opened opened({{"word/document.xml", qm::test::DocumentXml(std::string("<w:sectPr>") + c.section + "</w:sectPr>")}});
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(opened.reader.pageWidth, c.width);
        EXPECT_EQ(opened.reader.pageHeight, c.height);
        EXPECT_EQ(opened.state.landscape, c.landscape);
    }

    // The section inside the first paragraph ends an earlier part of the document. Its header and
    // its top margin of 5000 must not show in the results, which come from the section at the
    // body's end.
    Opened opened({{"word/document.xml", qm::test::DocumentXml(R"(
        <w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rIdInner"/><w:pgMar w:top="5000"/></w:sectPr></w:pPr></w:p>
        <w:sectPr>
          <w:headerReference w:type="first" r:id="rIdFirst"/>
          <w:headerReference w:type="default" r:id="rIdH1"/>
          <w:footerReference r:id="rIdF1"/>
          <w:headerReference w:type="even" r:id="rIdEven"/>
          <w:footerReference w:type="" r:id="rIdF2"/>
          <w:headerReference w:type="default" r:id="rIdH1"/>
          <w:pgMar w:top="-1440" w:bottom="1134" w:start="720" w:right="1440" w:end="9999" w:header="708" w:footer="709"/>
          <w:pgMar w:top="1"/>
        </w:sectPr>)")}});
    ASSERT_TRUE(opened.ok);
    const Reader& r = opened.reader;
    // A negative top margin counts by its size: -1440 gives 254, the same as 1440 would. The
    // second pgMar with its top of 1 is ignored.
    EXPECT_EQ(r.marginTop, 254);
    EXPECT_EQ(r.marginBottom, 200);
    // "start" serves as the left margin where there's no "left": 720 is 127. On the other side
    // "right" is given, so the 9999 in "end" isn't used.
    EXPECT_EQ(r.marginLeft, 127);
    EXPECT_EQ(r.marginRight, 254);
    EXPECT_TRUE(opened.state.marginsKnown);
    EXPECT_EQ(opened.state.marginTop, 254);
    EXPECT_EQ(opened.state.marginLeft, 127);
    // 708 and 709 twentieths are about 124.9 and 125.1 tenths of a millimetre, so both round to
    // 125.
    EXPECT_EQ(opened.state.headerDistance, 125);
    EXPECT_EQ(opened.state.footerDistance, 125);
    // A part named twice is read once, where its last reference stands.
    EXPECT_EQ(r.headerIds, (std::vector<std::string>{"rIdH1"}));
    // A missing type and an empty one both count as default, so both footers are kept, in the
    // document's order.
    EXPECT_EQ(r.footerIds, (std::vector<std::string>{"rIdF1", "rIdF2"}));
}

// ---- Relationships ---------------------------------------------------------------------

TEST(WordOpen, RelationshipTargetsAreKeptAsWrittenBelowTheBase)
{
    // One entry for each way of writing a target: from the package's root, relative to word/,
    // climbing out of it, a repeated id, an external address, and an element that isn't a
    // Relationship.
    std::string rels = std::string(kRelsHeader) + Rel("rId1", "/word/media/a.png") + Rel("rId2", "media/a.png")
        + Rel("rId3", "../media/a.png") + Rel("rId4", "media/old.png") + Rel("rId4", "media/new.png")
        + "<Relationship Id=\"rId5\" TargetMode=\"External\" Target=\"http://example.invalid/x.png\"/>"
        + "<Other Id=\"rId6\" Target=\"media/b.png\"/></Relationships>";
    Opened opened({{"word/document.xml", qm::test::DocumentXml("")}, {"word/_rels/document.xml.rels", rels}});
    ASSERT_TRUE(opened.ok);
    const auto& map = opened.reader.relationships;
    // A leading slash means the package's root, so it's dropped; the relative target of rId2 gets
    // word/ in front, and both end up naming the same part.
    EXPECT_EQ(map.at("rId1"), "word/media/a.png");
    EXPECT_EQ(map.at("rId2"), "word/media/a.png");
    EXPECT_EQ(map.at("rId3"), "word/../media/a.png"); // names no entry: never resolved to a file
    EXPECT_FALSE(opened.reader.Entry(map.at("rId3")));
    // When an id is repeated the later entry replaces the earlier one.
    EXPECT_EQ(map.at("rId4"), "word/media/new.png");
    // TargetMode isn't looked at. With word/ in front the address is just a name that matches no
    // entry here, so nothing is fetched.
    EXPECT_EQ(map.at("rId5"), "word/http://example.invalid/x.png");
    EXPECT_EQ(map.count("rId6"), 0u);

    // Relationships cut off in the middle leave the map empty, and the document opens all the
    // same.
    Opened broken({{"word/document.xml", qm::test::DocumentXml("")}, {"word/_rels/document.xml.rels", "<Relationships><"}});
    EXPECT_TRUE(broken.ok);
    EXPECT_TRUE(broken.reader.relationships.empty());
}

// ---- Styles ----------------------------------------------------------------------------

TEST(WordStyles, DefaultsStylesAndTheDefaultParagraphStyle)
{
    // Font sizes are in half points: 21 is 10.5, 24 is 12 and 28 is 14. Normal comes last on
    // purpose in this order: Heading2 names it as its base before it has been read.
    std::string styles = Styles(R"(
      <w:docDefaults>
        <w:rPrDefault><w:rPr><w:rFonts w:ascii="Cambria"/><w:sz w:val="21"/></w:rPr></w:rPrDefault>
        <w:pPrDefault><w:pPr><w:spacing w:after="200"/></w:pPr></w:pPrDefault>
      </w:docDefaults>
      <w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="Heading 2"/><w:basedOn w:val="Normal"/>
        <w:rPr><w:b/><w:sz w:val="28"/><w:rFonts w:ascii="Georgia"/></w:rPr><w:pPr><w:jc w:val="center"/></w:pPr></w:style>
      <w:style w:type="paragraph" w:styleId="Title"><w:name w:val="title"/></w:style>
      <w:style w:type="paragraph" w:styleId="Sub"><w:name w:val="SUBTITLE"/><w:rPr><w:b w:val="false"/></w:rPr></w:style>
      <w:style w:type="paragraph" w:styleId="NH"><w:name w:val="Normal Heading"/><w:rPr><w:b w:val="0"/></w:rPr><w:pPr><w:jc w:val="end"/></w:pPr></w:style>
      <w:style w:type="paragraph" w:styleId="Odd"><w:name w:val="Odd"/><w:rPr><w:sz/></w:rPr><w:pPr><w:jc w:val="both"/></w:pPr></w:style>
      <w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:rPr><w:sz w:val="24"/></w:rPr></w:style>
    )");
    Opened opened({{"word/document.xml", qm::test::DocumentXml("")}, {"word/styles.xml", styles}});
    ASSERT_TRUE(opened.ok);
    const Reader& r = opened.reader;
    EXPECT_EQ(r.bodySize, 12.0f);     // the default paragraph style's, read after the defaults
    EXPECT_EQ(r.bodyFont, "Cambria"); // it gives no font: the defaults' stays
    // 200 twentieths of a point are 35.3 tenths of a millimetre, rounded to 35.
    EXPECT_EQ(r.defaultSpaceAfter, 35);

    // The style keeps what it says itself; values from its base aren't copied in here but filled
    // in by ResolveStyle.
    const Style& h2 = r.styles.at("Heading2");
    EXPECT_EQ(h2.basedOn, "Normal");
    EXPECT_TRUE(h2.heading);
    EXPECT_EQ(h2.bold, 1);
    EXPECT_EQ(h2.size, 14.0f);
    EXPECT_EQ(h2.font, "Georgia");
    EXPECT_EQ(h2.align, 1);
    // A style is a heading by its name and not its id, whatever the case: "title" and "SUBTITLE"
    // count, while "Normal Heading" doesn't, although it has the word in it.
    EXPECT_TRUE(r.styles.at("Title").heading);
    EXPECT_TRUE(r.styles.at("Sub").heading);
    // 0 is bold switched off and -1 is bold not mentioned. The difference matters along a chain,
    // where 0 stops the search and -1 lets it go on to the base style.
    EXPECT_EQ(r.styles.at("Sub").bold, 0);
    EXPECT_FALSE(r.styles.at("NH").heading);
    EXPECT_EQ(r.styles.at("NH").bold, 0);
    EXPECT_EQ(r.styles.at("NH").align, 2);
    // A size element without a value reads as 0, which for a style means no size of its own.
    EXPECT_EQ(r.styles.at("Odd").size, 0.0f);
    // "both" is justified text and is treated as left, 0; a style with no alignment at all keeps
    // -1, as Normal does.
    EXPECT_EQ(r.styles.at("Odd").align, 0);
    EXPECT_EQ(r.styles.at("Normal").align, -1);
}

TEST(WordStyles, DefaultsFoundInsideTheirWrappers)
{
    // No rPr directly under docDefaults: the first found inside it, depth first.
    std::string styles = Styles(R"(<w:docDefaults><w:x><w:rPr><w:sz/><w:rFonts w:ascii=""/></w:rPr></w:x>
        <w:y><w:pPr><w:spacing w:before="100"/></w:pPr></w:y></w:docDefaults>)");
    Opened opened({{"word/document.xml", qm::test::DocumentXml("")}, {"word/styles.xml", styles}});
    // For the defaults the 0 isn't skipped: it replaces the 11 the reader starts with. The empty
    // font name below is skipped, so Calibri stays.
    EXPECT_EQ(opened.reader.bodySize, 0.0f); // "sz" without "val"
    EXPECT_EQ(opened.reader.bodyFont, "Calibri");
    // Spacing that gives "before" but no "after" sets no space after.
    EXPECT_EQ(opened.reader.defaultSpaceAfter, 0);
}

TEST(WordStyles, ResolveFillsFieldByFieldAlongTheChainAndStopsAfterTen)
{
    // The styles are put into the map by hand and Open() isn't called, so the chains are exactly
    // the ones written here.
    Package package{{"word/document.xml", qm::test::DocumentXml("")}};
    ImportState state;
    Reader reader(package, state);
    // The fields are basedOn, size, bold, align, heading and font. 0, -1 and an empty text stand
    // for "not given", and these are what the walk along the chain fills in.
    reader.styles["A"] = Style{"B", 0, -1, 2, false, ""};
    reader.styles["B"] = Style{"C", 13, 1, 0, true, "Arial"};
    reader.styles["C"] = Style{"", 20, 0, 1, false, "Times"};
    // A style based on itself, and below it two based on each other: the limit on steps has to end
    // both walks.
    reader.styles["Self"] = Style{"Self", 0, -1, -1, false, ""};
    reader.styles["Ring1"] = Style{"Ring2", 0, -1, -1, false, ""};
    reader.styles["Ring2"] = Style{"Ring1", 0, -1, -1, false, ""};
    // A chain of 12: the 11th and 12th give nothing.
    for (int i = 1; i <= 12; ++i)
        reader.styles["L" + std::to_string(i)] = Style{i < 12 ? "L" + std::to_string(i + 1) : "", i == 10 ? 9.0f : i == 11 ? 7.0f : 0, -1, -1, false, i == 12 ? "Far" : ""};

    // A gives just its alignment, 2. B fills in size 13, bold, heading and Arial, and C's 20 and
    // Times come too late because those fields are already set.
    Style a = reader.ResolveStyle("A");
    EXPECT_EQ(a.size, 13.0f);
    EXPECT_EQ(a.bold, 1);
    EXPECT_EQ(a.align, 2);
    EXPECT_TRUE(a.heading);
    EXPECT_EQ(a.font, "Arial");
    // The result is flattened, so it names no base and isn't meant to be resolved again.
    EXPECT_EQ(a.basedOn, "");

    Style self = reader.ResolveStyle("Self");
    EXPECT_EQ(self.size, 0.0f);
    EXPECT_EQ(self.bold, -1);
    Style ring = reader.ResolveStyle("Ring1");
    EXPECT_EQ(ring.align, -1);

    // L1 is itself the first of the ten, so L10 is the last style read: its size 9 is taken, while
    // L11's 7 and L12's font are never reached.
    Style chain = reader.ResolveStyle("L1");
    EXPECT_EQ(chain.size, 9.0f);
    EXPECT_EQ(chain.font, "");

    // An id without a style gives the same unset values as a style that says nothing, so callers
    // needn't check for it first.
    Style missing = reader.ResolveStyle("Nowhere");
    EXPECT_EQ(missing.size, 0.0f);
    EXPECT_EQ(missing.bold, -1);
    EXPECT_EQ(missing.align, -1);
    EXPECT_FALSE(missing.heading);
    EXPECT_EQ(reader.ResolveStyle("").bold, -1);
}

// ---- Headers and footers ---------------------------------------------------------------

TEST(WordHeaderFooter, ParagraphsTablesAndPicturesOfTheirOwn)
{
    // rIdImg stands here for the body's picture and again in the header's own relationships for
    // another one. The two have to be kept apart.
    std::string rels = std::string(kRelsHeader) + Rel("rIdH", "header1.xml") + Rel("rIdF", "footer1.xml")
        + Rel("rIdImg", "media/body.png") + Rel("rIdMissing", "header9.xml") + Rel("rIdBad", "header2.xml")
        + Rel("rIdOther", "other.xml") + "</Relationships>";
    // A header part has its own relationships file, and its ids count within that part alone.
    std::string headerRels = std::string(kRelsHeader) + Rel("rIdImg", "media/logo.png") + "</Relationships>";
    std::string drawing = R"(<w:r><w:drawing><wp:inline><wp:extent cx="914400" cy="457200"/><a:graphic><a:blip r:embed="%s"/></a:graphic></wp:inline></w:drawing></w:r>)";
    // Puts the id in place of the %s in a fresh copy of the drawing, which itself stays unchanged
    // for the next call.
    auto picture = [&](const std::string& id) { return std::string(drawing).replace(drawing.find("%s"), 2, id); };
    // Two pictures, one whose id the header's relationships know and one they don't, then a table
    // whose second row is shorter than its first.
    std::string header = std::string("<w:hdr ") + qm::test::kWordNamespaces + "><w:p><w:r><w:t>Oakfield</w:t></w:r>" + picture("rIdImg")
        + picture("rIdUnknown") + "</w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>A</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>B</w:t></w:r></w:p>"
        + "</w:tc></w:tr><w:tr><w:tc><w:p><w:r><w:t>C</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:hdr>";
    std::string footer = std::string("<w:ftr ") + qm::test::kWordNamespaces
        + R"(><w:p><w:r><w:t xml:space="preserve">Page </w:t></w:r><w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p></w:ftr>)";
    Opened opened({{"word/document.xml", qm::test::DocumentXml(R"(<w:sectPr><w:headerReference r:id="rIdH"/><w:footerReference r:id="rIdF"/></w:sectPr>)")},
                   {"word/_rels/document.xml.rels", rels},
                   {"word/_rels/header1.xml.rels", headerRels},
                   {"word/header1.xml", header},
                   {"word/footer1.xml", footer},
                   {"word/header2.xml", "<w:hdr><w:p>"},
                   {"word/other.xml", "<w:body/>"}});
    ASSERT_TRUE(opened.ok);
    // Not const: reading a header adds that part's pictures to the reader's relationships.
    Reader& r = opened.reader;

    std::vector<Paragraph> head = r.ReadHeaderFooter("rIdH");
    // One paragraph from the text and one from each of the three table cells, row by row; the
    // table itself isn't kept.
    ASSERT_EQ(head.size(), 4u);
    EXPECT_EQ(head[0].text, "Oakfield");
    ASSERT_EQ(head[0].pictures.size(), 2u);
    // An id found in the header's relationships gets "hdr:" in front, so it can share one map with
    // the body's ids. The unknown one stays as written.
    EXPECT_EQ(head[0].pictures[0].id, "hdr:rIdImg");
    // 914400 units of the drawing are one inch, 254 tenths of a millimetre, and 457200 are half of
    // that.
    EXPECT_EQ(head[0].pictures[0].width, 254);
    EXPECT_EQ(head[0].pictures[0].height, 127);
    EXPECT_EQ(head[0].pictures[1].id, "rIdUnknown");
    EXPECT_EQ(r.relationships.at("hdr:rIdImg"), "word/media/logo.png");
    EXPECT_EQ(r.relationships.at("rIdImg"), "word/media/body.png"); // the body's own stays
    EXPECT_EQ(head[1].text, "A");
    EXPECT_EQ(head[2].text, "B");
    EXPECT_EQ(head[3].text, "C");

    std::vector<Paragraph> foot = r.ReadHeaderFooter("rIdF");
    ASSERT_EQ(foot.size(), 1u);
    // The PAGE field becomes the layout's own mark for the page number, and the "1" that Word had
    // stored as its result is dropped.
    EXPECT_EQ(foot[0].text, "Page [pageno]");

    // Nothing there, nothing readable, no header element: nothing, and no message.
    for (const char* id : {"rIdNone", "rIdMissing", "rIdBad", "rIdOther"}) {
        // In turn: an id with no relationship, a target that isn't in the package, a part that
        // can't be parsed, and one whose root is no header or footer.
        SCOPED_TRACE(id);
        EXPECT_TRUE(r.ReadHeaderFooter(id).empty());
    }
    EXPECT_EQ(opened.state.error, "");
}

// ---- Text functions --------------------------------------------------------------------

TEST(WordText, TrimSpacesRemovesEachKindOnceInOrder)
{
    // The order is blanks first, then no-break spaces, with no second round, which is why some
    // results keep a blank. The last case is half of a no-break space: its first byte alone must
    // not be cut off.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {" \t\r\n a b \n\t ", "a b"},
        {"\xC2\xA0 x", " x"},            // the no-break space goes, the blank after it stays
        {"x \xC2\xA0", "x "},
        {"\xC2\xA0\xC2\xA0x\xC2\xA0", "x"},
        {" \xC2\xA0 x", " x"},           // blanks first, then the no-break space: one blank left
        {"\xC2", "\xC2"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TrimSpaces(in), out) << in;
}

TEST(WordText, NormaliseNameMakesLowerCaseWords)
{
    // "&" becomes a word of its own even without blanks around it, a run of other punctuation
    // becomes one blank, and letters outside ASCII pass through. A name of punctuation alone
    // becomes empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Design & Technology", "design and technology"},
        {"D&T", "d and t"},
        {"  Maths--Set 2 ", "maths set 2"},
        {"PSHE & Citizenship!", "pshe and citizenship"},
        {"Français", "français"},
        {"&", "and"},
        {"", ""},
        {"...", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormaliseName(in), out) << in;
}

TEST(WordText, WrapTextCountsMarkupAsSixAndKeepsLongWordsWhole)
{
    using Lines = std::vector<std::string>;
    // In the third case [forename] counts 6 and " is" 3 more, 9 of the 10 allowed; " very" would
    // make it 14, so it starts the next line. A word longer than the width gets a line to itself
    // and is never split.
    struct Case {
        std::string text;
        int width;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"", 20, {""}},
        {"a\n", 20, {"a", ""}},
        {"[forename] is very kind", 10, {"[forename] is", "very kind"}},
        {"abcdefghijklmnop xy", 3, {"abcdefghijklmnop", "xy"}},     // width 3 counts as 8
        {"one two three four", 8, {"one two", "three", "four"}},
        {"a  b", 20, {"a  b"}},                                     // an empty word between blanks
        {"héllo wörld", 11, {"héllo wörld"}},                       // continuation bytes count nothing
        {"[ open bracket", 9, {"[ open", "bracket"}},               // a "[" never closed counts 1
        {"x\n\ny", 20, {"x", "", "y"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapText(c.text, c.width), c.lines) << c.text;
}

TEST(WordText, ParseHexColourTakesExactlySixDigits)
{
    // The first half of the result says whether the text was a colour, so black can be told from a
    // text that was refused.
    EXPECT_EQ(ParseHexColour("ffffff"), std::make_pair(true, 0xFFFFFFu));
    EXPECT_EQ(ParseHexColour("00A0fF"), std::make_pair(true, 0x00A0FFu));
    // Six characters aren't enough if one is a sign or a blank: "-12345" has the right length and
    // is still refused, as a plain number parser wouldn't do.
    for (const char* bad : {"auto", "fff", "fffffg", "fffffff", "", " ffffff", "-12345"})
        EXPECT_FALSE(ParseHexColour(bad).first) << bad;
}

TEST(WordText, NumbersReadAsAtofAndRoundHalvesAwayFromZero)
{
    // As with atof, the number at the start counts and the rest is ignored; a text that starts
    // with no number gives 0.
    EXPECT_EQ(ReadNumber("12.5abc"), 12.5);
    EXPECT_EQ(ReadNumber(""), 0.0);
    EXPECT_EQ(ReadNumber("x1"), 0.0);
    EXPECT_EQ(RoundLength(2.5), 3);
    EXPECT_EQ(RoundLength(-2.5), -3);
    // A value too large for a length, or one that is no number, becomes 0. This is why a page
    // width of 1e30 falls back to the default.
    EXPECT_EQ(RoundLength(1e12), 0);
    EXPECT_EQ(RoundLength(std::nan("")), 0);
    // 1440 twentieths of a point are an inch, 254 tenths of a millimetre; 2268 works out at 400.05
    // and rounds to 400.
    EXPECT_EQ(TwipsToLength("1440"), 254);
    EXPECT_EQ(TwipsToLength("2268"), 400);
    EXPECT_EQ(EmuToLength("914400"), 254);
}

TEST(WordText, NumbersReadTheSameUnderALocaleWithADecimalComma)
{
    // A library of the program may set the process's locale; the document's numbers are
    // written with a point whatever it is.
    qm::test::CommaLocale comma;
    // Such a locale may not be installed on the machine, and then the test is skipped rather than
    // failed.
    if (!comma.Locale())
        GTEST_SKIP() << "no locale with a decimal comma can be had";
    ASSERT_TRUE(comma.Set());
    // Proves that the locale is in force: strtod stops at the point and gives 1. Without this
    // check the expectations below could pass while testing nothing.
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0) << "the locale has no decimal comma";

    EXPECT_EQ(ReadNumber("12.5abc"), 12.5);
    // 1.5 inches are 381 tenths of a millimetre. Read with a decimal comma, the 1.5 would be cut
    // to 1.
    EXPECT_EQ(CssLength("width:1.5in;height:2.5cm", "width:"), 381);
    EXPECT_EQ(CssLength("width:1.5in;height:2.5cm", "height:"), 250);
}

// ---- Documents made by other writers ---------------------------------------------------

// A flat ODT: page set-up, a header and a footer with a page number, a heading, a shaded and
// bordered table with merged cells, and a page break.
constexpr const char* kFlatOdt = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="29.7cm" fo:page-height="21cm" style:print-orientation="landscape" fo:margin-top="1cm" fo:margin-bottom="1.5cm" fo:margin-left="2cm" fo:margin-right="2.5cm"/><style:header-style/><style:footer-style/></style:page-layout>
  <style:style style:name="shaded" style:family="table-cell"><style:table-cell-properties fo:background-color="#ffcc00" fo:border="0.5pt solid #000000"/></style:style>
  <style:style style:name="plain" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000"/></style:style>
  <style:style style:name="broken" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
  <style:style style:name="centred" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/></style:style>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="pm1">
   <style:header><text:p>Oakfield Primary</text:p></style:header>
   <style:footer><text:p>Page <text:page-number>1</text:page-number></text:p></style:footer>
  </style:master-page>
 </office:master-styles>
 <office:body><office:text>
  <text:h text:outline-level="1">English</text:h>
  <text:p text:style-name="centred">Reads widely and with care.</text:p>
  <text:p><draw:frame draw:name="crest" text:anchor-type="as-char" svg:width="2cm" svg:height="1cm"><draw:image><office:binary-data>iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAEElEQVR4nGP4z8DAwMDAAAAeAAEBpDUf8QAAAABJRU5ErkJggg==</office:binary-data></draw:image></draw:frame></text:p>
  <table:table table:name="Grades"><table:table-column table:number-columns-repeated="3"/>
   <table:table-row><table:table-cell table:style-name="shaded" table:number-columns-spanned="2"><text:p>Effort</text:p></table:table-cell><table:covered-table-cell/><table:table-cell table:style-name="plain" table:number-rows-spanned="2"><text:p>Tall</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell table:style-name="plain"><text:p>Good</text:p></table:table-cell><table:table-cell table:style-name="plain"><text:p>Fair</text:p></table:table-cell><table:covered-table-cell/></table:table-row>
  </table:table>
  <text:p text:style-name="broken">Signed</text:p>
 </office:text></office:body>
</office:document>)";

TEST(WordDocuments, LibreOfficeFlatOdtWithHeaderFooterTableAndBreak)
{
    qm::test::DocxFiles files;
    std::string docx = files.FromLibreOffice(kFlatOdt, "fodt");
    // An empty result means that LibreOffice couldn't make the document; the message holds its
    // failure.
    ASSERT_FALSE(docx.empty()) << files.LastFailure();
    Package package = qm::test::UnpackDocx(docx);
    ImportState state;
    Reader reader(package, state);
    ASSERT_TRUE(reader.Open()) << state.error;

    // The 29.7 x 21 cm of the page layout in tenths of a millimetre.
    EXPECT_EQ(reader.pageWidth, 2970);
    EXPECT_EQ(reader.pageHeight, 2100);
    EXPECT_TRUE(state.landscape);
    EXPECT_TRUE(state.marginsKnown);
    // The margins go through the writer's units and back, so 0.2 mm either way is allowed.
    EXPECT_NEAR(reader.marginLeft, 200, 2);
    EXPECT_NEAR(reader.marginRight, 250, 2);

    // Heading, centred paragraph, table, the paragraph after the break.
    std::vector<const Block*> content;
    // Passes over blocks with no text, table or picture, so the places below don't depend on empty
    // paragraphs the writer may add. The pointers lead into reader.blocks, which must not be
    // changed while they're in use.
    for (const Block& block : reader.blocks)
        if (block.isTable || !TrimSpaces(block.paragraph.plainText).empty() || !block.paragraph.pictures.empty())
            content.push_back(&block);
    // The fifth is the paragraph that holds nothing but the picture; it stands between the centred
    // paragraph and the table.
    ASSERT_EQ(content.size(), 5u);
    // The embedded picture, in the line, named through the relationships.
    const auto& pictures = content[2]->paragraph.pictures;
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].width, 200);
    EXPECT_EQ(pictures[0].height, 100);
    // The picture is anchored as a character in the source, so it must come back as part of the
    // line.
    EXPECT_FALSE(pictures[0].floating);
    // Goes the whole way from the picture's id through its relationship to the package entry,
    // whose bytes must begin as a PNG file does.
    ASSERT_TRUE(reader.relationships.count(pictures[0].id));
    auto image = reader.Entry(reader.relationships.at(pictures[0].id));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->starts_with("\x89PNG"));
    // With the picture's paragraph taken out, places 0 to 3 are the heading, the centred text, the
    // table and the last paragraph. The reference to the pictures stays valid: it belongs to the
    // block, not to this list.
    content.erase(content.begin() + 2);
    EXPECT_EQ(content[0]->paragraph.text, "English");
    EXPECT_TRUE(content[0]->paragraph.heading);
    // The reader's heading size comes from the document's headings, and here there is a single one
    // to take it from.
    EXPECT_EQ(reader.headingSize, content[0]->paragraph.size);
    EXPECT_GT(reader.headingSize, reader.bodySize);
    EXPECT_EQ(content[1]->paragraph.align, 1);
    ASSERT_TRUE(content[2]->isTable);
    const Block& table = *content[2];
    // The table has three columns although its first row has two cells: a cell spanning columns is
    // one cell with a span of 2.
    EXPECT_EQ(table.widths.size(), 3u);
    ASSERT_EQ(table.rows.size(), 2u);
    ASSERT_EQ(table.rows[0].cells.size(), 2u);
    EXPECT_EQ(table.rows[0].cells[0].span, 2);
    EXPECT_EQ(table.rows[0].cells[0].Text(), "Effort");
    EXPECT_TRUE(table.rows[0].cells[0].hasFill);
    EXPECT_EQ(table.rows[0].cells[0].fill, 0xFFCC00u);
    EXPECT_FALSE(table.rows[0].cells[1].mergeContinue);
    // Merging downwards works differently from merging across: the covered cell stays in its row,
    // empty and marked mergeContinue, so this row has all three cells.
    ASSERT_EQ(table.rows[1].cells.size(), 3u);
    EXPECT_TRUE(table.rows[1].cells[2].mergeContinue);
    EXPECT_TRUE(table.rows[1].cells[2].IsEmpty());
    EXPECT_FALSE(table.rows[1].cells[0].hasFill);
    EXPECT_EQ(content[3]->paragraph.text, "Signed");
    EXPECT_TRUE(content[3]->paragraph.pageBreak); // LibreOffice writes the break into the paragraph

    ASSERT_EQ(reader.headerIds.size(), 1u);
    ASSERT_EQ(reader.footerIds.size(), 1u);
    std::vector<Paragraph> header = reader.ReadHeaderFooter(reader.headerIds[0]);
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(header[0].text, "Oakfield Primary");
    std::vector<Paragraph> footer = reader.ReadHeaderFooter(reader.footerIds[0]);
    ASSERT_FALSE(footer.empty());
    EXPECT_EQ(footer[0].text, "Page [pageno]");

    // LibreOffice's own rendering of the same .docx, for the builder's pages to be looked at
    // beside: the break read above is a real one, two pages.
    std::string pdf = files.PdfOf(docx);
    ASSERT_TRUE(pdf.starts_with("%PDF")) << files.LastFailure();
    EXPECT_EQ(files.PagesOf(pdf).size(), 2u) << files.LastFailure();
}

TEST(WordDocuments, LibreOfficeHtmlWithLinkedPictureAndShadedTable)
{
    // LibreOffice links the HTML's picture to the file beside it (an external target) rather
    // than holding it: the reader takes no picture that isn't in the package.
    qm::test::DocxFiles files;
    // Decoded by Python, as the test has no base64 reader of its own; one input gives one result,
    // hence the [0].
    const std::string png = qm::test::PythonMap("base64", "base64.b64decode(data)",
        {"iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAEElEQVR4nGP4z8DAwMDAAAAeAAEBpDUf8QAAAABJRU5ErkJggg=="})[0];
    {
        // The inner scope closes the file, so its bytes are on the disk before LibreOffice looks
        // for the picture.
        std::ofstream out(files.Folder() / "crest.png", std::ios::binary);
        out << png;
    }
    std::string html = R"(<html><body>
        <h2>Science</h2>
        <p><img src="crest.png" width="96" height="48"></p>
        <table border="1"><tr><td>Name</td><td style="background:#c0e0ff">Target</td></tr></table>
        </body></html>)";
    std::string docx = files.FromLibreOffice(html, "html");
    ASSERT_FALSE(docx.empty()) << files.LastFailure();
    Package package = qm::test::UnpackDocx(docx);
    ImportState state;
    Reader reader(package, state);
    ASSERT_TRUE(reader.Open()) << state.error;

    // Stays null until a table is met, and the first one is kept; the assertion after the loop
    // guards the uses below.
    const Block* table = nullptr;
    bool heading = false;
    for (const Block& block : reader.blocks) {
        if (block.isTable && !table)
            table = &block;
        if (!block.isTable) {
            EXPECT_TRUE(block.paragraph.pictures.empty());
        }
        if (!block.isTable && block.paragraph.heading && block.paragraph.text == "Science")
            heading = true;
    }
    EXPECT_TRUE(heading);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rows.size(), 1u);
    ASSERT_EQ(table->rows[0].cells.size(), 2u);
    EXPECT_EQ(table->rows[0].cells[1].PlainText(), "Target");
    EXPECT_TRUE(table->rows[0].cells[1].hasFill);
    // The colour from the cell's CSS comes back through LibreOffice as the cell's own shading.
    EXPECT_EQ(table->rows[0].cells[1].fill, 0xC0E0FFu);
    // NOTE: LibreOffice draws the lines cell by cell (tcBorders); the table's rule looks only
    // at the table's own borders and style, so this table counts as drawn without lines.
    EXPECT_FALSE(table->borders);
}

TEST(WordDocuments, PandocMarkdownHeadingsAndTable)
{
    qm::test::DocxFiles files;
    std::string docx = files.FromMarkdown(
        "# Mathematics\n\nWorks *carefully* and **well**.\n\n## Design & Technology\n\n"
        "| Subject | Effort |\n|---------|--------|\n| Art     | Good   |\n| Music   | Fair   |\n");
    ASSERT_FALSE(docx.empty()) << files.LastFailure();
    Package package = qm::test::UnpackDocx(docx);
    ImportState state;
    Reader reader(package, state);
    ASSERT_TRUE(reader.Open()) << state.error;

    // Plain text is collected, so the second heading also shows that the "&" comes back as a
    // character and not as its XML escape.
    std::vector<std::string> headings;
    const Block* table = nullptr;
    for (const Block& block : reader.blocks) {
        if (block.isTable)
            table = &block;
        else if (block.paragraph.heading)
            headings.push_back(block.paragraph.plainText);
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"Mathematics", "Design & Technology"}));
    EXPECT_GT(reader.headingSize, 0.0f);
    ASSERT_TRUE(table);
    // The heading row and two rows of data; the line of dashes in the Markdown makes no row.
    ASSERT_EQ(table->rows.size(), 3u);
    EXPECT_EQ(table->rows[1].cells[0].PlainText(), "Art");
    EXPECT_EQ(table->rows[2].cells[1].PlainText(), "Fair");
    EXPECT_EQ(table->widths.size(), 2u);
}

TEST(WordDocuments, PythonDocxStylesFieldsAndSections)
{
    qm::test::DocxFiles files;
    // field() writes a field the long way, one run for each of its five pieces: begin,
    // instruction, separator, shown text and end. The reader has to put the name together across
    // the runs.
    std::string docx = files.FromPythonDocx(R"(
from docx.oxml.ns import qn
from docx.oxml import OxmlElement
from docx.enum.text import WD_ALIGN_PARAGRAPH
from docx.enum.section import WD_ORIENT
from docx.shared import Cm
d = Document()
normal = d.styles['Normal']
normal.font.name = 'Verdana'
normal.font.size = Pt(10)
h = d.styles['Heading 1']
h.font.size = Pt(18)
h.font.name = 'Georgia'
d.add_heading('Pupil report', level=1)
p = d.add_paragraph('Dear parent of ')
def field(par, instruction, shown):
    for kind, text in (('begin', None), ('instr', instruction), ('separate', None), ('shown', shown), ('end', None)):
        r = par.add_run()
        if kind == 'instr':
            e = OxmlElement('w:instrText'); e.set(qn('xml:space'), 'preserve'); e.text = text
        elif kind == 'shown':
            e = OxmlElement('w:t'); e.text = text
        else:
            e = OxmlElement('w:fldChar'); e.set(qn('w:fldCharType'), kind)
        r._r.append(e)
field(p, ' MERGEFIELD  Forename  \\* MERGEFORMAT ', '«Forename»')
p.add_run(', ')
field(p, ' MERGEFIELD "Pupil Name" ', 'x')
q = d.add_paragraph()
q.alignment = WD_ALIGN_PARAGRAPH.RIGHT
b = q.add_run('All bold')
b.bold = True
c = d.add_paragraph()
field(c, ' MERGEFIELD Teacher_Comment ', 'comment')
s = d.sections[0]
s.orientation = WD_ORIENT.LANDSCAPE
s.page_width, s.page_height = s.page_height, s.page_width
s.left_margin = Cm(1.5)
s.header.paragraphs[0].text = 'Oakfield'
d.save(path)
)");
    ASSERT_FALSE(docx.empty()) << files.LastFailure();
    Package package = qm::test::UnpackDocx(docx);
    ImportState state;
    Reader reader(package, state);
    ASSERT_TRUE(reader.Open()) << state.error;

    // These were set on the Normal style, so the body's font comes from the default paragraph
    // style and not from any one run.
    EXPECT_EQ(reader.bodyFont, "Verdana");
    EXPECT_EQ(reader.bodySize, 10.0f);
    EXPECT_TRUE(state.landscape);
    // The script swaps width and height as well as setting the orientation, so the size and the
    // flag agree.
    EXPECT_GT(reader.pageWidth, reader.pageHeight);
    EXPECT_EQ(reader.marginLeft, 150);
    // Taken from the changed Heading 1 style, which the first paragraph uses.
    EXPECT_EQ(reader.headingFont, "Georgia");
    EXPECT_EQ(reader.headingSize, 18.0f);

    ASSERT_GE(reader.blocks.size(), 4u);
    const Paragraph& heading = reader.blocks[0].paragraph;
    EXPECT_TRUE(heading.heading);
    EXPECT_EQ(heading.text, "Pupil report");
    const Paragraph& dear = reader.blocks[1].paragraph;
    // The formatting switch after Forename is ignored, and the quoted name with a blank in it is
    // read as one name, which becomes two marks, forename and surname.
    EXPECT_EQ(dear.text, "Dear parent of [forename], [forename] [surname]");
    // What Word had shown for the fields is left out of the plain text too, so just the typed
    // words and the comma remain.
    EXPECT_EQ(dear.plainText, "Dear parent of , ");
    // The field names are kept as the document writes them; the change to the layout's marks is
    // made in the text alone.
    EXPECT_EQ(dear.fields, (std::vector<std::string>{"Forename", "Pupil Name"}));
    const Paragraph& bold = reader.blocks[2].paragraph;
    // The paragraph's single run is bold, and that makes the paragraph bold, which the builder's
    // heading rules go by.
    EXPECT_TRUE(bold.bold);
    EXPECT_EQ(bold.align, 2);
    const Paragraph& comment = reader.blocks[3].paragraph;
    // A comment field sets this flag instead of adding text, so the builder can tell where the
    // report itself belongs.
    EXPECT_TRUE(comment.reportField);
    EXPECT_EQ(comment.text, "");
    // Each of the three names was recognised; a name that isn't would be listed here and end up in
    // the import's notes.
    EXPECT_TRUE(reader.unknownFields.empty());

    ASSERT_EQ(reader.headerIds.size(), 1u);
    std::vector<Paragraph> header = reader.ReadHeaderFooter(reader.headerIds[0]);
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0].text, "Oakfield");
}

}
