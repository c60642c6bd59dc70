// The Word reader's body walk and tables: paragraphs' properties over their styles, runs,
// merge fields, page and date fields and typed placeholders as markup, pictures from drawings
// and VML shapes, text boxes, content controls, and tables with their widths, lines, spans,
// merges, shading and cells' paragraphs.
#include "design/word/word_reader.h"

#include "support/docx_files.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace qm::wordlayout;

// The inner XML is wrapped in a root element that declares the namespaces, so the prefixes used in
// the tests' fragments are bound when the part is parsed.
std::string Styles(const std::string& inner)
{
    return std::string("<w:styles ") + qm::test::kWordNamespaces + ">" + inner + "</w:styles>";
}

// The body read, with styles when given.
struct Read {
    // Members are initialised in the order they are declared, so package and state must stay above
    // reader, which is constructed from both.
    Package package;
    ImportState state;
    Reader reader{package, state};

    // Reads the given body at once: the parts go into the package first and Open comes last,
    // because the document and styles must be there when it runs. Tests then look at reader and
    // state through the finished object.
    explicit Read(const std::string& body, const std::string& styles = {})
    {
        package["word/document.xml"] = qm::test::DocumentXml(body);
        // Without styles the package has no styles part at all, which is a different input from a
        // styles part with nothing in it.
        if (!styles.empty())
            package["word/styles.xml"] = Styles(styles);
        // A constructor can't use the ASSERT macros, since they return from the function. A failed
        // Open is therefore recorded with the reader's error text and the test runs on.
        EXPECT_TRUE(reader.Open()) << state.error;
    }
    // The index counts every top-level block, tables included, so a table before a paragraph
    // shifts its number.
    const Paragraph& P(size_t i) const
    {
        // The expectation records a readable failure; at() then throws for the same bad index, so
        // nothing is read past the end.
        EXPECT_LT(i, reader.blocks.size());
        return reader.blocks.at(i).paragraph;
    }
};

// The text goes into the XML unescaped, so callers write &amp; and &lt; themselves. The space
// attribute marks leading, trailing and lone blanks as significant, which the tests with blank
// runs depend on.
std::string TextRun(const std::string& text, const std::string& properties = {})
{
    return "<w:r>" + (properties.empty() ? "" : "<w:rPr>" + properties + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// Builds the long form of a field: a begin mark, the instruction, a separate mark, the result last
// shown, and an end mark, each in a run of its own. The shown text differs from the expected
// markup, so a test notices when the reader takes the stale result instead of the instruction.
std::string ComplexField(const std::string& instruction, const std::string& shown = "shown")
{
    return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">" + instruction
        + "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + TextRun(shown)
        + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

// Empty properties leave out the pPr element, while a single blank as properties writes an empty
// one. PropertiesOverTheStyle needs that difference.
std::string Para(const std::string& content, const std::string& properties = {})
{
    return "<w:p>" + (properties.empty() ? "" : "<w:pPr>" + properties + "</w:pPr>") + content + "</w:p>";
}

// The text as an attribute value.
std::string Quoted(std::string_view text)
{
    std::string result;
    // Double quotes are the one thing replaced, as they would end the attribute. An ampersand or a
    // less-than sign passes through as it is, so instructions given here must not contain them.
    for (char c : text)
        result += c == '"' ? std::string("&quot;") : std::string(1, c);
    return result;
}

// ---- Fields ----------------------------------------------------------------------------

TEST(WordFields, MergeFieldNamesBecomeMarkup)
{
    // text is what the paragraph should say once the field is replaced, and field is the name as
    // it should be recorded, with its own capitals, blanks and underscores.
    struct Case {
        const char* instruction;
        const char* text;
        const char* field;
    };
    // A name is matched without regard to case, blanks or underscores, so First Name, First_Name
    // and FIRSTNAME all give [forename]; switches after the name are ignored. Pronoun pairs carry
    // their capitals over: HeOrShe gives [He/She], heorshe gives [he/she]. Names for report text
    // give no text at all, and a name that isn't known stays visible between guillemets.
    const std::vector<Case> cases = {
        {" MERGEFIELD Forename \\* MERGEFORMAT ", "[forename]", "Forename"},
        {"MERGEFIELD \"Forename\"", "[forename]", "Forename"},
        {" mergefield  First Name ", "[forename]", "First Name"},
        {"MERGEFIELD First_Name", "[forename]", "First_Name"},
        {"MERGEFIELD FIRSTNAME", "[forename]", "FIRSTNAME"},
        {"MERGEFIELD \"Pupil Name\" \\* Upper", "[forename] [surname]", "Pupil Name"},
        {"MERGEFIELD \"Attendance %\"", "[attended%]", "Attendance %"},
        {"MERGEFIELD HeOrShe", "[He/She]", "HeOrShe"},
        {"MERGEFIELD heorshe", "[he/she]", "heorshe"},
        {"MERGEFIELD HisOrHer", "[His/Her]", "HisOrHer"},
        {"MERGEFIELD He/She", "[He/She]", "He/She"},
        {"MERGEFIELD \"his / her\"", "[his / her]", "his / her"},
        {"MERGEFIELD Reg_Group", "[class]", "Reg_Group"},
        {"MERGEFIELD DateOfBirth", "[dob]", "DateOfBirth"},
        {"MERGEFIELD Late", "[late]", "Late"},
        {"MERGEFIELD \"Teacher Comment\"", "", "Teacher Comment"},
        {"MERGEFIELD NextSteps", "", "NextSteps"},
        {"MERGEFIELD Targets", "", "Targets"},
        {"MERGEFIELD \"Shoe Size\"", "«Shoe Size»", "Shoe Size"},
        {"MERGEFIELD \"\"", "«»", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instruction);
        // Each instruction is read twice, as a complex field and as a simple one, and both must
        // come out the same. The simple form is compared with the complex result, so the table
        // needs one expected text.
        Read complex(Para(ComplexField(c.instruction)));
        EXPECT_EQ(complex.P(0).text, c.text);
        // One name is recorded for every row, even where the text is empty, as for NextSteps, or
        // where the name itself is empty.
        EXPECT_EQ(complex.P(0).fields, std::vector<std::string>{c.field});
        // The instruction sits in an attribute here, so the quotes round a name such as "Pupil
        // Name" have to be escaped first.
        Read simple(Para("<w:fldSimple w:instr=\"" + Quoted(c.instruction) + "\">" + TextRun("shown") + "</w:fldSimple>"));
        EXPECT_EQ(simple.P(0).text, complex.P(0).text);
    }

    // A report text field and an unknown field are told apart by two signs: the first sets
    // reportField and stays out of unknownFields, the second does the reverse.
    Read report(Para(ComplexField("MERGEFIELD \"Teacher Comment\"")));
    EXPECT_TRUE(report.P(0).reportField);
    EXPECT_TRUE(report.reader.unknownFields.empty());
    Read unknown(Para(ComplexField("MERGEFIELD \"Shoe Size\"")));
    EXPECT_FALSE(unknown.P(0).reportField);
    EXPECT_EQ(unknown.reader.unknownFields, (std::set<std::string>{"Shoe Size"}));
}

TEST(WordFields, PageDateAndOtherFields)
{
    // Five fields after a typed p. The shown values 3, 1 May, 9, 2 June and 4 are there to reveal
    // which results are kept and which are replaced.
    Read read(Para(TextRun("p ") + ComplexField(" PAGE ", "3") + ComplexField("DATE \\@ \"d MMMM\"", "1 May") + ComplexField("NUMPAGES", "9")
                   + "<w:fldSimple w:instr=\"DATE\">" + TextRun("2 June") + "</w:fldSimple>"
                   + "<w:fldSimple w:instr=\" page \">" + TextRun("4") + "</w:fldSimple>"));
    // PAGE becomes [pageno] in both forms, but DATE becomes [date] only as a complex field; the
    // simple one keeps its shown 2 June. NUMPAGES leaves nothing, not even its 9.
    EXPECT_EQ(read.P(0).text, "p [pageno][date]2 June[pageno]");
    // The plain text leaves out the markup that replaced fields, so what remains is the typed p
    // and the date kept as ordinary text.
    EXPECT_EQ(read.P(0).plainText, "p 2 June");
    // Page and date fields are not merge fields, so no name is recorded for them.
    EXPECT_TRUE(read.P(0).fields.empty());

    // A field begun in one paragraph and ended in the next leaves nothing; a field inside a
    // field loses the outer instruction.
    Read split(Para("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>")
               + Para("<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" + TextRun("after")));
    EXPECT_EQ(split.P(0).text, "");
    EXPECT_EQ(split.P(1).text, "after");
    Read nested(Para("<w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText>MERGEFIELD Surname</w:instrText></w:r>"
                     + ComplexField("PAGE") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"));
    EXPECT_EQ(nested.P(0).text, "[pageno]");
}

TEST(WordFields, TypedPlaceholders)
{
    // One line mixes both ways of typing a placeholder, guillemets and doubled angle brackets,
    // with known, unknown and report text names, and ends with a guillemet that is never closed.
    Read read(Para(TextRun("Dear «Forename» «Teacher Comment»&lt;&lt;Shoe&gt;&gt; «Shoe» &lt;&lt;Surname&gt;&gt; «open")));
    const Paragraph& p = read.P(0);
    // Known names are replaced in either style and the report text placeholder disappears. Unknown
    // names stay exactly as typed, and so does the unclosed one at the end.
    EXPECT_EQ(p.text, "Dear [forename] <<Shoe>> «Shoe» [surname] «open");
    EXPECT_TRUE(p.reportField);
    // Unlike real merge fields, typed placeholders are listed here only when they turn into
    // markup: Teacher Comment and Shoe are missing from the list.
    EXPECT_EQ(p.fields, (std::vector<std::string>{"Forename", "Surname"}));
    EXPECT_EQ(read.reader.unknownFields, (std::set<std::string>{"Shoe"}));
    // In plain text, whatever stands between guillemets goes, along with everything after the
    // unclosed one, while angle brackets count as ordinary text. The blanks on both sides of a
    // removed placeholder remain, hence the double ones.
    EXPECT_EQ(p.plainText, "Dear  <<Shoe>>  <<Surname>> ");

    Read stray(Para(TextRun("a» b «x» c")));
    // A closing guillemet without an opening one is dropped by itself and the words round it stay.
    // Removing «x» leaves its two neighbouring blanks.
    EXPECT_EQ(stray.P(0).plainText, "a b  c");
}

TEST(WordFields, KeyAndMarkupTables)
{
    // The key is in lower case and keeps letters, digits, the percent sign and the slash. Blanks,
    // underscores and other punctuation such as the exclamation mark fall away.
    EXPECT_EQ(FieldKey(" First_Name 2%/x! "), "firstname2%/x");
    EXPECT_EQ(FieldMarkup("   "), "");
    EXPECT_EQ(FieldMarkup("They"), "[They]");
    // Blanks round a pronoun pair are trimmed before the brackets go on.
    EXPECT_EQ(FieldMarkup(" himself/herself "), "[himself/herself]");
    EXPECT_EQ(FieldMarkup("Known As"), "[knownas]");
    EXPECT_EQ(FieldMarkup("Head Teacher Name"), "[headteacher]");
    EXPECT_EQ(FieldMarkup("Total Sessions"), "[total]");
    EXPECT_EQ(FieldMarkup("Unauthorised Absence"), "[unauthorised]");
    EXPECT_EQ(FieldMarkup("Term"), "[report]");
    // A name that merely begins with a known one is not accepted, and the answer for no match is
    // an empty string.
    EXPECT_EQ(FieldMarkup("Surnames"), "");
}

// ---- Paragraphs ------------------------------------------------------------------------

TEST(WordParagraphs, RunsTabsBreaksAndTrackedChanges)
{
    Read read(Para(TextRun("a") + "<w:r><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:br w:type=\"page\"/><w:noBreakHyphen/><w:cr/><w:ptab/></w:r>"
                   + "<w:del><w:r><w:delText>gone</w:delText><w:t>gone too</w:t></w:r></w:del>"
                   + "<w:ins><w:r><w:t>kept</w:t></w:r></w:ins><w:hyperlink><w:r><w:t>link</w:t></w:r></w:hyperlink>"
                   + "<w:smartTag><w:r><w:t>!</w:t></w:r></w:smartTag><w:proofErr/><w:bookmarkStart/>"));
    const Paragraph& p = read.P(0);
    // A tab and a ptab each give four blanks, a line break and a cr each a new line, and the
    // no-break hyphen a plain one. The page break adds no text but sets pageBreak below. Deleted
    // runs are left out; inserted, linked and tagged runs are read like any other.
    EXPECT_EQ(p.text, "a    b\nc-\n    keptlink!");
    // Here a tab is one blank, and line breaks and the no-break hyphen give nothing, so b and c
    // run together.
    EXPECT_EQ(p.plainText, "a bc keptlink!");
    EXPECT_TRUE(p.pageBreak);

    // A run of one blank between words keeps it; entities come decoded.
    Read spaced(Para(TextRun("a") + TextRun(" ") + TextRun("b &amp; c")));
    EXPECT_EQ(spaced.P(0).text, "a b & c");
}

TEST(WordParagraphs, BoldAndSizeFromRunsWithVisibleText)
{
    // Sizes are in half-points, so the style's 30 is 15 points.
    std::string styles = R"(<w:style w:styleId="Strong"><w:rPr><w:b/><w:sz w:val="30"/></w:rPr></w:style>)";
    struct Case {
        std::string paragraph;
        bool bold;
        float size;
    };
    // One visible run that isn't bold makes the paragraph not bold, but a run of blanks has no
    // say. Bold can be switched off with false or 0, also against the style. The last row shows
    // the difference between the two values: with no run, the size still comes from the style, 30
    // / 2 = 15, while bold stays false. Where neither run nor style gives a size, it is 11.
    const std::vector<Case> cases = {
        {Para(TextRun("a", "<w:b/>") + TextRun("b")), false, 11},
        {Para(TextRun("a", "<w:b/><w:sz w:val=\"28\"/>") + TextRun("   ")), true, 14},
        {Para(TextRun("a", "<w:b w:val=\"false\"/>")), false, 11},
        {Para(ComplexField("MERGEFIELD Forename")), true, 11},          // a lone field counts as bold
        {Para(TextRun("  ")), false, 11},
        {Para(TextRun("x") , "<w:pStyle w:val=\"Strong\"/>"), true, 15},
        {Para(TextRun("x", "<w:b w:val=\"0\"/><w:sz w:val=\"20\"/>"), "<w:pStyle w:val=\"Strong\"/>"), false, 10},
        {Para("", "<w:pStyle w:val=\"Strong\"/>"), false, 15},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        Read read(cases[i].paragraph, styles);
        EXPECT_EQ(read.P(0).bold, cases[i].bold);
        EXPECT_EQ(read.P(0).size, cases[i].size);
    }
}

TEST(WordParagraphs, PropertiesOverTheStyle)
{
    // The styles form a chain: Sub is based on Heading1, which is based on Normal. Sub therefore
    // gets its size and its centring from further up and overrides just the font.
    std::string styles = R"(
        <w:docDefaults><w:pPrDefault><w:pPr><w:spacing w:after="160"/></w:pPr></w:pPrDefault></w:docDefaults>
        <w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:pPr><w:jc w:val="center"/></w:pPr></w:style>
        <w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>
          <w:rPr><w:sz w:val="32"/><w:rFonts w:ascii="Georgia"/></w:rPr></w:style>
        <w:style w:type="paragraph" w:styleId="Sub"><w:name w:val="Sub"/><w:basedOn w:val="Heading1"/><w:rPr><w:rFonts w:ascii="Other"/></w:rPr></w:style>)";
    // The checks below address these paragraphs by position, so a new one belongs at the end. The
    // second has an empty pPr element, which is enough for Normal's centring to apply.
    Read read(Para(TextRun("no properties")) + Para(TextRun("empty properties"), " ")
                  + Para(TextRun("right"), R"(<w:jc w:val="end"/><w:ind w:start="720"/><w:spacing w:before="240"/><w:pBdr><w:top w:val="single"/></w:pBdr>)")
                  + Para(TextRun("indent left wins"), R"(<w:ind w:left="1440" w:start="720"/><w:spacing w:after="0"/><w:jc w:val="both"/>)")
                  + Para(TextRun("  "), R"(<w:pStyle w:val="Heading1"/>)")
                  + Para(TextRun("First heading"), R"(<w:pStyle w:val="Sub"/>)")
                  + Para(TextRun("Second heading", "<w:sz w:val=\"48\"/>"), R"(<w:pStyle w:val="Heading1"/>)")
                  + Para("", R"(<w:pageBreakBefore/>)") + Para("", R"(<w:pageBreakBefore w:val="false"/>)")
                  + Para("", R"(<w:sectPr><w:type w:val="continuous"/></w:sectPr>)")
                  + Para("", R"(<w:sectPr><w:type w:val="nextPage"/></w:sectPr>)") + Para("", R"(<w:sectPr/>)"),
              styles);
    // Without properties the paragraph stays left-aligned whatever Normal says.
    EXPECT_EQ(read.P(0).align, 0);
    // Lengths come out in tenths of a millimetre from twentieths of a point: 160 / 1440 * 254 =
    // 28.2, so 28. The document's default spacing applies even to a paragraph without properties.
    EXPECT_EQ(read.P(0).spaceAfter, 28);
    EXPECT_EQ(read.P(1).align, 1);
    EXPECT_EQ(read.P(1).spaceAfter, 28);
    const Paragraph& right = read.P(2);
    EXPECT_EQ(right.align, 2);
    // start is read as the left indent when left is missing: 720 / 1440 * 254 = 127.
    EXPECT_EQ(right.indent, 127);
    EXPECT_EQ(right.spaceBefore, 42);
    // Giving only the space before leaves the default space after in place.
    EXPECT_EQ(right.spaceAfter, 28);
    EXPECT_TRUE(right.border);
    EXPECT_EQ(read.P(3).indent, 254);
    // A written zero is a value and replaces the default 28; it isn't taken as missing.
    EXPECT_EQ(read.P(3).spaceAfter, 0);
    // Justified text is read as left-aligned, and it still overrides the centring from Normal.
    EXPECT_EQ(read.P(3).align, 0);
    EXPECT_TRUE(read.P(4).heading);
    EXPECT_TRUE(read.P(5).heading);
    EXPECT_EQ(read.P(5).align, 1);
    // The first heading with text sets the headings' font and size; later ones don't.
    EXPECT_EQ(read.reader.headingSize, 16.0f);
    // The blank Heading1 paragraph at index 4 is passed over. If it counted, the font would be
    // Georgia; if the later heading did, the size would be 48 / 2 = 24 instead of 32 / 2 = 16.
    EXPECT_EQ(read.reader.headingFont, "Other");
    EXPECT_TRUE(read.P(7).breakBefore);
    EXPECT_FALSE(read.P(8).breakBefore);
    // A continuous section goes on along the same page. A section end with another type, or with
    // no type at all, breaks the page.
    EXPECT_FALSE(read.P(9).pageBreak);
    EXPECT_TRUE(read.P(10).pageBreak);
    EXPECT_TRUE(read.P(11).pageBreak);
}

// ---- Pictures and text boxes -----------------------------------------------------------

std::string Drawing(const std::string& kind, const std::string& cx, const std::string& cy, const std::string& id,
                    const std::string& extra = {})
{
    // The extent is in EMU, 914400 to the inch. kind is inline or anchor, an empty id stands for a
    // drawing that names no picture, and extra goes after the graphic but inside the same drawing.
    return "<w:r><w:drawing><wp:" + kind + "><wp:extent cx=\"" + cx + "\" cy=\"" + cy + "\"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\""
        + id + "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>" + extra + "</wp:" + kind + "></w:drawing></w:r>";
}

TEST(WordPictures, DrawingsAndVmlShapes)
{
    // Two drawings must not be counted: rId3 has no width, and the next one has no id. Where a
    // Choice is present its Fallback is skipped, otherwise the same picture would come in twice; a
    // Fallback standing alone is read.
    Read read(Para(Drawing("inline", "914400", "457200", "rId1") + Drawing("anchor", "914400", "914400", "rId2")
                   + Drawing("inline", "0", "100", "rId3") + Drawing("inline", "100000", "100000", "")
                   + "<w:r><w:pict><v:shape style=\"position:absolute;width:72pt;height:1in\"><v:imagedata r:id=\"rId4\"/></v:shape></w:pict></w:r>"
                   + "<w:r><w:pict><v:rect style=\"width:96px;height:2.54cm\"><v:fill/><v:imagedata r:id=\"rId5\"/></v:rect></w:pict></w:r>"
                   + "<w:r><w:pict><v:roundrect style=\"width:10mm;height:5\"><v:imagedata r:id=\"rId6\"/></v:roundrect></w:pict></w:r>"
                   + "<w:r><mc:AlternateContent><mc:Choice>" + Drawing("inline", "914400", "914400", "rIdChoice")
                   + "</mc:Choice><mc:Fallback>" + Drawing("inline", "914400", "914400", "rIdFallback") + "</mc:Fallback></mc:AlternateContent></w:r>"
                   + "<mc:AlternateContent><mc:Fallback>" + Drawing("inline", "914400", "914400", "rIdOnlyFallback") + "</mc:Fallback></mc:AlternateContent>"));
    const auto& pictures = read.P(0).pictures;
    struct Want {
        const char* id;
        int width, height;
        bool floating;
    };
    // An inch is 254, so 72pt, 96px, 2.54cm and 914400 EMU all agree. The bare height 5 counts as
    // points: 5 / 72 * 254 = 17.6, which rounds to 18. Anchored drawings and shapes with an
    // absolute position are the floating ones.
    const std::vector<Want> want = {
        {"rId1", 254, 127, false}, {"rId2", 254, 254, true}, {"rId4", 254, 254, true}, {"rId5", 254, 254, false},
        {"rId6", 100, 18, false}, {"rIdChoice", 254, 254, false}, {"rIdOnlyFallback", 254, 254, false},
    };
    // The loop below indexes pictures by the length of want, so a differing count has to stop the
    // test here.
    ASSERT_EQ(pictures.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].id);
        EXPECT_EQ(pictures[i].id, want[i].id);
        EXPECT_EQ(pictures[i].width, want[i].width);
        EXPECT_EQ(pictures[i].height, want[i].height);
        EXPECT_EQ(pictures[i].floating, want[i].floating);
    }
    EXPECT_TRUE(read.reader.hasFloating);
    EXPECT_FALSE(read.reader.hasTextBoxes);
}

TEST(WordPictures, CssLengthUnits)
{
    // The key includes its colon. A bare number is in points, so 36 is half an inch, 127. A
    // missing key or a value that isn't a number gives 0, and a negative length keeps its sign.
    const std::vector<std::tuple<std::string, std::string, int>> cases = {
        {"width:72pt;height:1in", "width:", 254}, {"width:72pt;height:1in", "height:", 254},
        {"width:96px", "width:", 254},           {"width:2cm", "width:", 200},
        {"width:15mm", "width:", 150},           {"width:36", "width:", 127},
        {"width:1.5in", "width:", 381},          {"margin-left:3in;width:x", "width:", 0},
        {"height:1in", "width:", 0},             {"width:-1in", "width:", -254},
    };
    for (const auto& [style, key, length] : cases)
        EXPECT_EQ(CssLength(style, key), length) << style << " " << key;
}

TEST(WordPictures, TextBoxParagraphsFollowTheirParagraph)
{
    // The box holds a paragraph, a table and another paragraph with a field, to show which of its
    // contents reach the block list.
    std::string box = "<wps:wsp><wps:txbx><w:txbxContent>" + Para(TextRun("in the box")) + "<w:tbl><w:tr><w:tc>" + Para(TextRun("table in box"))
        + "</w:tc></w:tr></w:tbl>" + Para(TextRun("second") + ComplexField("MERGEFIELD Surname")) + "</w:txbxContent></wps:txbx></wps:wsp>";
    std::string vmlBox = "<w:r><w:pict><v:shape style=\"width:1in;height:1in\"><v:textbox><w:txbxContent>" + Para(TextRun("vml box"))
        + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
    Read read(Para(TextRun("one")) + Para(TextRun("two")) + Para(TextRun("three") + Drawing("anchor", "914400", "914400", "", "<a:graphic>" + box + "</a:graphic>"))
              + Para(TextRun("four") + vmlBox));
    std::vector<std::string> texts;
    for (const Block& block : read.reader.blocks)
        texts.push_back(block.isTable ? "<table>" : block.paragraph.text);
    // The box's paragraphs become blocks of their own right after the paragraph that holds the
    // shape, in both the drawing and the VML form, and their fields are still replaced. The table
    // inside the box leaves neither a block nor its text.
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "three", "in the box", "second[surname]", "four", "vml box"}));
    EXPECT_TRUE(read.reader.hasTextBoxes);
    EXPECT_TRUE(read.P(2).pictures.empty());
}

TEST(WordBlocks, ContentControlsAndCustomXml)
{
    // The wrappers add no blocks of their own: their paragraphs rise to the top level in order,
    // and the bookmark between them counts for nothing. The last control sits inside a paragraph
    // and wraps a run instead.
    Read read("<w:sdt><w:sdtPr/><w:sdtContent>" + Para(TextRun("in control")) + "</w:sdtContent></w:sdt>"
              + "<w:customXml>" + Para(TextRun("custom")) + "</w:customXml><w:bookmarkStart/>"
              + Para("<w:sdt><w:sdtContent>" + TextRun("inline control") + "</w:sdtContent></w:sdt>"));
    ASSERT_EQ(read.reader.blocks.size(), 3u);
    EXPECT_EQ(read.P(0).text, "in control");
    EXPECT_EQ(read.P(1).text, "custom");
    EXPECT_EQ(read.P(2).text, "inline control");
    EXPECT_TRUE(read.reader.hasContentControls);
}

// ---- Tables ----------------------------------------------------------------------------

std::string Table(const std::string& properties, const std::string& grid, const std::string& rows)
{
    return "<w:tbl>" + properties + grid + rows + "</w:tbl>";
}

TEST(WordTables, LinesFromBordersOrStyle)
{
    const std::string row = "<w:tr><w:tc>" + Para(TextRun("x")) + "</w:tc></w:tr>";
    struct Case {
        const char* properties;
        bool borders;
    };
    // Without any table properties lines are drawn; with properties they need a reason. If
    // tblBorders is present it decides alone: one real line is enough, while nil, none or a
    // missing value don't count, and an empty element even outweighs TableGrid. The style name is
    // looked at only when there is no tblBorders.
    const std::vector<Case> cases = {
        {"", true},
        {"<w:tblPr><w:tblW w:w=\"5000\"/><w:tblLook w:val=\"04A0\"/></w:tblPr>", false},
        {"<w:tblPr><w:tblBorders><w:top w:val=\"nil\"/><w:insideH w:val=\"none\"/><w:left/></w:tblBorders></w:tblPr>", false},
        {"<w:tblPr><w:tblBorders><w:top w:val=\"nil\"/><w:bottom w:val=\"single\"/></w:tblBorders></w:tblPr>", true},
        {"<w:tblPr><w:tblBorders/><w:tblStyle w:val=\"TableGrid\"/></w:tblPr>", false},
        {"<w:tblPr><w:tblStyle w:val=\"TableGrid\"/></w:tblPr>", true},
        {"<w:tblPr><w:tblStyle w:val=\"LightGrid-Accent1\"/></w:tblPr>", true},
        {"<w:tblPr><w:tblStyle w:val=\"PlainTable1\"/></w:tblPr>", true},
        {"<w:tblPr><w:tblStyle w:val=\"MyStyle\"/></w:tblPr>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        Read read(Table(c.properties, "", row));
        ASSERT_EQ(read.reader.blocks.size(), 1u);
        EXPECT_TRUE(read.reader.blocks[0].isTable);
        EXPECT_EQ(read.reader.blocks[0].borders, c.borders);
    }
}

TEST(WordTables, WidthsRowsAndCells)
{
    // Each cell of the first row tries a different way of writing span, merge and shading,
    // including zero, missing, fractional and far too large spans. The second row has a cell
    // without even a paragraph.
    std::string rows = R"(<w:tr><w:trPr><w:trHeight w:val="567" w:hRule="exact"/></w:trPr>
          <w:tc><w:tcPr><w:gridSpan w:val="3"/><w:shd w:fill="FFCC00"/></w:tcPr><w:p/></w:tc>
          <w:tc><w:tcPr><w:gridSpan w:val="0"/><w:vMerge w:val="restart"/><w:shd w:fill="FFFFFF"/></w:tcPr><w:p/></w:tc>
          <w:tc><w:tcPr><w:gridSpan/><w:vMerge/><w:shd w:fill="auto"/></w:tcPr><w:p/></w:tc>
          <w:tc><w:tcPr><w:gridSpan w:val="1"/><w:vMerge w:val="continue"/><w:shd w:fill="abcdeg"/></w:tcPr><w:p/></w:tc>
          <w:tc><w:tcPr><w:gridSpan w:val="2.9"/></w:tcPr><w:p/></w:tc>
          <w:tc><w:tcPr><w:gridSpan w:val="99999999999"/></w:tcPr><w:p/></w:tc></w:tr><w:tr><w:tc/></w:tr>)";
    Read read(Table("<w:tblPr><w:tblInd w:w=\"1440\"/></w:tblPr>", "<w:tblGrid><w:gridCol w:w=\"2268\"/><w:gridCol/><w:other/></w:tblGrid>", rows));
    const Block& table = read.reader.blocks.at(0);
    // 2268 / 1440 * 254 is 400. A column without a width still takes its place as 0, so later
    // columns keep their numbers, and a foreign element in the grid adds none.
    EXPECT_EQ(table.widths, (std::vector<int>{400, 0}));
    EXPECT_EQ(table.indent, 254);
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0].height, 100);
    EXPECT_EQ(table.rows[1].height, 0);
    const auto& cells = table.rows[0].cells;
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[0].span, 3);
    EXPECT_TRUE(cells[0].hasFill);
    EXPECT_EQ(cells[0].fill, 0xFFCC00u);
    // A span of 0 or one without a value falls back to 1, so a cell covers at least one column.
    EXPECT_EQ(cells[1].span, 1);
    EXPECT_FALSE(cells[1].mergeContinue);
    // White is parsed and stored but doesn't count as shading. Neither does auto, nor abcdeg,
    // whose last letter isn't a hexadecimal digit.
    EXPECT_FALSE(cells[1].hasFill);
    EXPECT_EQ(cells[1].fill, 0xFFFFFFu);
    EXPECT_EQ(cells[2].span, 1);
    // A vMerge without a value means the same as continue; restart marks the first cell of a
    // merged group, which keeps its own content.
    EXPECT_TRUE(cells[2].mergeContinue);
    EXPECT_FALSE(cells[2].hasFill);
    EXPECT_TRUE(cells[3].mergeContinue);
    EXPECT_FALSE(cells[3].hasFill);
    EXPECT_EQ(cells[4].span, 2);
    EXPECT_EQ(cells[5].span, 1000); // no table has more columns: a hostile span is cut
    EXPECT_TRUE(table.rows[1].cells[0].paragraphs.empty());

    // With no grid to read, the columns are made up from the cells: three of equal width, although
    // the second row has a single cell. A table without rows gets none.
    Read gridless(Table("", "", "<w:tr><w:tc/><w:tc/><w:tc/></w:tr><w:tr><w:tc/></w:tr>"));
    EXPECT_EQ(gridless.reader.blocks[0].widths, (std::vector<int>{1500, 1500, 1500}));
    Read empty(Table("", "", ""));
    EXPECT_TRUE(empty.reader.blocks[0].widths.empty());
}

TEST(WordTables, CellContentInnerTablesAndContentControls)
{
    std::string inner = "<w:tbl><w:tr><w:tc>" + Para(TextRun("inner 1")) + "</w:tc></w:tr><w:tr><w:tc>" + Para(TextRun("inner 2")) + Para(TextRun("inner 3"))
        + "</w:tc></w:tr></w:tbl>";
    // The table inside this control is expected to be left out, unlike the one placed directly in
    // the first cell.
    std::string control = "<w:sdt><w:sdtContent>" + Para(TextRun("controlled")) + "<w:tbl><w:tr><w:tc>" + Para(TextRun("hidden")) + "</w:tc></w:tr></w:tbl>"
        + "</w:sdtContent></w:sdt>";
    // The escaped bytes are a no-break space in UTF-8, which has to count as a blank both alone
    // and at the end of a word.
    std::string rows = "<w:tr><w:tc>" + Para(TextRun("outer")) + inner + "</w:tc><w:tc>" + control + "</w:tc><w:tc>"
        + Para(ComplexField("MERGEFIELD \"Teacher Comment\"")) + "</w:tc><w:tc>" + Para(TextRun("  ")) + Para(TextRun("\xC2\xA0")) + "</w:tc><w:tc>"
        + Para(TextRun(" a ")) + Para("") + Para(TextRun("b\xC2\xA0")) + "</w:tc></w:tr>";
    Read read(Table("", "", rows));
    const auto& cells = read.reader.blocks.at(0).rows.at(0).cells;
    ASSERT_EQ(cells.size(), 5u);
    // An inner table is flattened: its paragraphs join the outer cell's own in reading order, row
    // by row, one line each.
    EXPECT_EQ(cells[0].Text(), "outer\ninner 1\ninner 2\ninner 3");
    EXPECT_TRUE(read.reader.hasNestedTables);
    EXPECT_EQ(cells[1].Text(), "controlled");
    EXPECT_TRUE(read.reader.hasContentControls);
    // The cell's text is empty, yet the cell must not pass for a blank one, because the report
    // text belongs there.
    EXPECT_FALSE(cells[2].IsEmpty()); // only the report text's field
    EXPECT_EQ(cells[2].Text(), "");
    EXPECT_TRUE(cells[3].IsEmpty());
    EXPECT_EQ(cells[4].PlainText(), "a  b"); // the empty paragraph between leaves two blanks
    // Here the paragraphs are trimmed and the empty one is skipped, so a single line break is
    // left, unlike in the plain text above.
    EXPECT_EQ(cells[4].Text(), "a\nb");
    EXPECT_FALSE(cells[4].IsEmpty());
}

}
