// The RTF writer and the fill-in, as byte strings: the escapes of characters and runs, one
// pupil's report paragraph by paragraph, the document around the reports, the matching of
// subject names, a subject's text for one pupil and the placeholders of a school's document.

#include "output/rtf/rtf_fill_in.h"
#include "output/rtf/rtf_writer.h"
#include "page/hidden_items.h"
#include "support/layout_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm;

using test::MakePart;

// Two pupils: Anna (no surname, no known-as name, she) and Robert Jones known as Bob (he).
// The layout: a header, English (title, pre text, report text, post text), "!Maths" (two
// grids, then a report text), a title that is only "!", a sub-heading, Science (report text).
ClassData MakeClass()
{
    ClassData data;
    data.className = "Year 5 Ash";
    data.reportSetName = "Summer 2027";
    // The subject ids tie parts together: 10 is English, 11 Maths, 12 Science. A leading "!" on a
    // title isn't printed, so "!Maths" becomes "Maths" and the bare "!" gives no paragraph.
    data.layout.parts = {
        MakePart(page::kPageHeaderPart, 0, "header"),
        MakePart(page::kTitlePart, 10, "English"),
        MakePart(page::kPreTextPart, 10, "Reading with [forename]:"),
        MakePart(page::kReportPart, 10),
        MakePart(page::kPostTextPart, 10, "[i]Signed[/i]"),
        MakePart(page::kTitlePart, 11, "!Maths"),
        MakePart(page::kGridPart, 11, "a\tb"),
        MakePart(page::kGridPart, 11, "c\td"),
        MakePart(page::kReportPart, 11),
        MakePart(page::kSubjectEndPart, 0),
        MakePart(page::kTitlePart, 0, "!"),
        MakePart(page::kSubTitlePart, 12, "Science > Topics"),
        MakePart(page::kReportPart, 12),
        MakePart(page::kCustomSurfacePart, 0, "text c,10,c:[school]"),
    };
    Pupil anna;
    anna.forename = "Anna";
    anna.gender = 1;
    Pupil bob;
    bob.forename = "Robert";
    bob.knownAs = "Bob";
    bob.surname = "Jones";
    bob.gender = 0;
    data.pupils = { anna, bob };
    for (const char* english : { "[He/She] reads {well} \\ often.\r\nNew line.", "Bob's [b]English[/b]." }) {
        PupilReport report;
        // Report texts and grids take the sections in layout order: English is 0, the two grids
        // are 1 and 2, Maths is 3 and Science 4. A change to those parts above means changing this
        // number and the texts below.
        report.sections.resize(5);
        report.sections[0].text = english;
        report.sections[1].text = "grid one";
        report.sections[2].text = "grid two";
        report.sections[3].text = "Maths: [u]fractions[/u] and [s]decimals[/s].";
        report.sections[4].text = "";
        data.reports.push_back(report);
    }
    return data;
}

TEST(RtfEscape, UnicodeEscapes)
{
    struct Case {
        std::uint16_t unit;
        const char* rtf;
    };
    // RTF writes a UTF-16 unit as a signed 16-bit number, so units from 0x8000 up have 65536 taken
    // off: 0xFFFD is 65533 and becomes -3. The "?" is what a reader without Unicode shows instead.
    for (const Case& c : { Case { 0x00E9, "\\u233?" }, Case { 0x2019, "\\u8217?" }, Case { 0xFFFD, "\\u-3?" },
             Case { 0x7FFF, "\\u32767?" }, Case { 0x8000, "\\u-32768?" }, Case { 0xD83D, "\\u-10179?" } }) {
        // Starts with a character in it, to show that the escape is appended and the earlier text
        // kept.
        std::string out = "x";
        rtf::AppendUnicodeEscape(out, c.unit);
        EXPECT_EQ(out, std::string("x") + c.rtf) << c.unit;
    }
}

TEST(RtfEscape, Text)
{
    struct Case {
        const char* text;
        const char* rtf;
    };
    // CR LF, CR and LF each make one line break, but LF CR makes two. Bytes that don't form valid
    // UTF-8 are taken one at a time by their own value, so a lone E9 becomes 233. The overlong
    // pair C1 9C decodes to 0x5C, a backslash, and has to be escaped like any other, or it would
    // start a control word.
    const Case cases[] = {
        { "plain words", "plain words" },
        { "a{b}c\\d", "a\\{b\\}c\\\\d" },
        { "one\r\ntwo", "one\\line\r\ntwo" },
        { "one\rtwo", "one\\line\r\ntwo" },
        { "one\ntwo", "one\\line\r\ntwo" },
        { "one\n\rtwo", "one\\line\r\n\\line\r\ntwo" },
        { "one\r\n\r\ntwo", "one\\line\r\n\\line\r\ntwo" },
        { "a\tb", "a\\tab b" },
        { "caf\xC3\xA9", "caf\\u233?" },
        { "caf\xE9", "caf\\u233?" },                     // a lone Latin-1 byte at the end
        { "\xE2\x82\xAC 5", "\\u8364? 5" },
        { "\xE2\x80\x99", "\\u8217?" },
        { "\xEF\xBF\xBD", "\\u-3?" },
        { "\xF0\x9F\x98\x80!", "\\u-10179?\\u-8704?!" },  // U+1F600 as a surrogate pair
        { "\x80x", "\\u128?x" },                        // a continuation byte on its own
        { "\xC3(", "\\u195?(" },                        // a continuation that isn't one
        { "\xE2\x82", "\\u226?\\u130?" },               // a sequence cut short by the end
        { "\xFF\xFE", "\\u255?\\u254?" },
        { "\xC1\x9C", "\\\\" },                         // an overlong backslash is still escaped
        { "bell\x07", "bell\x07" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(rtf::EscapeText(c.text), c.rtf) << c.text;
}

TEST(RtfRuns, StylesLineBreaksAndObjects)
{
    ClassData data = MakeClass();
    const MarkupContext context = MakeMarkupContext(data, SchoolInfo(), 0, -1, true);
    struct Case {
        const char* text;
        const char* rtf;
    };
    // A styled run becomes a group of its own, with its codes in the order b, i, ul, strike
    // however the tags were nested, and an unclosed tag lasts to the end. Pictures and the page
    // number write nothing but leave the blanks around them, hence the double blanks. Colours and
    // fonts are dropped. Inside [raw] tags stay text, yet braces are still escaped.
    const Case cases[] = {
        { "[b][i]Well done[/i][/b]", "{\\b\\i Well done}" },
        { "a [u]b[/u] [s]c[/s] [b][u][s][i]d", "a {\\ul b} {\\strike c} {\\b\\i\\ul\\strike d}" },
        { "one [tick] two [pageno] three [logo] four [smile]", "one  two  three  four " },
        { "[red]red[/red] [font=Arial]font[/font]", "red font" },
        { "first\r\nsecond\nthird", "first\\line\r\nsecond\\line\r\nthird" },
        { "[raw]{[b]}[/raw]", "\\{[b]\\}" },
        { "[forename] {x}", "Anna \\{x\\}" },
        { "[forename] and [he/she]", "Anna and she" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(rtf::WriteRuns(c.text, context), c.rtf) << c.text;
}

TEST(RtfReport, PupilReportGolden)
{
    const ClassData data = MakeClass();
    const std::string anna = rtf::WriteReport(data, SchoolInfo(), 0, true);
    // The header, the grids and the custom surface write nothing, though the grids still use up
    // sections 1 and 2. The empty Science section does give a paragraph, the "{\par}" at the end.
    EXPECT_EQ(anna,
        "{\\b Anna's Summer 2027 report.\\par }\r\n"
        "{\\b English\\par }\r\n"
        "{Reading with Anna:\\par}\r\n"
        "{Anna reads \\{well\\} \\\\ often.\\line\r\nNew line.\\par}\r\n"
        "{{\\i Signed}\\par}\r\n"
        "{\\b Maths\\par }\r\n"
        "{Maths: {\\ul fractions} and {\\strike decimals}.\\par}\r\n"
        "{\\b Science > Topics\\par }\r\n"
        "{\\par}\r\n");

    // The name the pupil goes by and the surname, whichever order the names are listed in.
    for (bool surnameFirst : { true, false }) {
        const std::string bob = rtf::WriteReport(data, SchoolInfo(), 1, surnameFirst);
        EXPECT_TRUE(bob.starts_with("{\\b Bob Jones's Summer 2027 report.\\par }\r\n")) << bob;
        EXPECT_NE(bob.find("{Bob's {\\b English}.\\par}\r\n"), std::string::npos) << bob;
    }

    // The class has two pupils, so 0 and 1 are valid. An index on either side of them gives an
    // empty string, not a heading without a name.
    EXPECT_EQ(rtf::WriteReport(data, SchoolInfo(), -1, true), "");
    EXPECT_EQ(rtf::WriteReport(data, SchoolInfo(), 2, true), "");
}

TEST(RtfReport, MissingSectionsWriteNothing)
{
    ClassData data = MakeClass();
    // Sections 1 to 4 no longer exist. A missing section writes no paragraph at all, unlike one
    // that is there but empty, which writes "{\par}"; the subject headings stay in both cases.
    data.reports[0].sections.resize(1); // English only
    const std::string anna = rtf::WriteReport(data, SchoolInfo(), 0, true);
    EXPECT_EQ(anna.find("fractions"), std::string::npos);
    EXPECT_EQ(anna.find("{\\par}"), std::string::npos);
    EXPECT_NE(anna.find("{\\b Maths\\par }"), std::string::npos);
    // Without any reports the pupil's own texts are gone, but what comes from the layout remains:
    // the headings, the pre text and the post text.
    data.reports.clear();
    EXPECT_EQ(rtf::WriteReport(data, SchoolInfo(), 0, true),
        "{\\b Anna's Summer 2027 report.\\par }\r\n{\\b English\\par }\r\n{Reading with Anna:\\par}\r\n"
        "{{\\i Signed}\\par}\r\n{\\b Maths\\par }\r\n{\\b Science > Topics\\par }\r\n");
}

TEST(RtfReport, HiddenSubjectsUnderRuleTwoOnly)
{
    ClassData data = MakeClass();
    data.otherSubjects = { 10 };
    data.userId = 7;
    data.pupils[0].teacher = 7; // the pupil's own teacher gets no exception in an export
    for (int rule : { 0, 1, 2 }) {
        data.subjectRule = rule;
        const std::string anna = rtf::WriteReport(data, SchoolInfo(), 0, true);
        EXPECT_NE(anna.find("{\\b English\\par }"), std::string::npos) << rule;
        // Only rule 2 hides a subject listed in otherSubjects. Its pre text, report text and post
        // text go, while its title is printed under each of the rules.
        const bool shown = rule != 2;
        EXPECT_EQ(anna.find("Reading with") != std::string::npos, shown) << rule;
        EXPECT_EQ(anna.find("often") != std::string::npos, shown) << rule;
        EXPECT_EQ(anna.find("Signed") != std::string::npos, shown) << rule;
        // The sections after the hidden ones keep their numbers.
        EXPECT_NE(anna.find("fractions"), std::string::npos) << rule;
    }
}

TEST(RtfReport, HiddenItemFlags)
{
    const ClassData data = MakeClass();
    std::vector<page::Part> parts = data.layout.parts;
    // Has the hidden subject's id but no title above it, and is expected to stay visible. It also
    // moves the other parts up by one, so English's title is at index 2 in the expected list.
    parts.insert(parts.begin(), MakePart(page::kReportPart, 10)); // before the first title
    parts.push_back(MakePart(page::kTitlePart, 10, "English again"));
    parts.push_back(MakePart(page::kGradesPart, 10));
    parts.push_back(MakePart(page::kBlankLinePart, 10));
    const std::vector<bool> hidden = layout::HiddenItems(parts, { 10 });
    // The true values at 3, 4 and 5 are English's pre text, report text and post text, and the one
    // at 16 is the grades part under the second English title. The titles at 2 and 15 and the
    // blank line at 17 stay visible even though they carry the hidden id.
    const std::vector<bool> expected
        = { false, false, false, true, true, true, false, false, false, false, false, false, false, false, false,
              false, true, false };
    EXPECT_EQ(hidden, expected);
    EXPECT_EQ(layout::HiddenItems(parts, {}), std::vector<bool>(parts.size(), false));
}

TEST(RtfDocument, HeaderPagesAndEnd)
{
    EXPECT_EQ(rtf::WriteDocument("Slatewise RTF Export", "Summer {2027}", "Caf\xC3\xA9", { "A", "B", "C" }),
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1 \r\n"
        "{\\fonttbl{\\f0\\fswiss Arial;}}\r\n"
        "{\\info{\\title Slatewise RTF Export}{\\subject Summer \\{2027\\}}{\\company Caf\\u233?}}\r\n"
        "\\f0\\fs22 A\\page\r\nB\\page\r\nC\\par }");
    // With no reports the result is still a complete document, holding one empty paragraph.
    EXPECT_EQ(rtf::WriteDocument("t", "s", "c", {}),
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1 \r\n{\\fonttbl{\\f0\\fswiss Arial;}}\r\n"
        "{\\info{\\title t}{\\subject s}{\\company c}}\r\n\\f0\\fs22 \\par }");
}

TEST(RtfMatch, Keys)
{
    struct Case {
        const char* name;
        const char* key;
    };
    // Case, blanks, underscores and ">" don't count in a match, while "&" and bytes outside ASCII
    // are kept. The "Fran" literals are split because a hex escape runs on over hex digits and
    // would swallow the "a" of "ais".
    for (const Case& c : { Case { "English Language", "englishlanguage" }, Case { "english_language", "englishlanguage" },
             Case { "ENGLISH LANGUAGE", "englishlanguage" }, Case { "Core>English", "coreenglish" },
             Case { "Fran\xC3\xA7" "ais", "fran\xC3\xA7" "ais" }, Case { "D&T", "d&t" }, Case { "", "" } })
        EXPECT_EQ(rtf::MatchKey(c.name), c.key) << c.name;
}

// The subject-name map of a school whose subject 10 is "English Language" and 11 "Maths Text".
class SubjectTextTest : public testing::Test {
protected:
    void SetUp() override
    {
        data = MakeClass();
        // Placeholders are matched against these names and the id then leads to the parts in the
        // layout. They differ from the layout's titles on purpose, to show which of the two
        // decides.
        names = { { 10, "Core>English Language" }, { 11, "Maths Text" }, { 12, "Science" } };
        data.layout.parts[1].text = "English Language";
    }
    std::string Text(std::string_view name, bool& found)
    {
        // Built anew at each call, along with the context, so that changes a test makes to the
        // class between two calls take effect.
        hidden = rtf::ReportHiddenItems(data, 0);
        context = MakeMarkupContext(data, school, 0, -1, true);
        rtf::SubjectRequest request;
        request.layout = &data.layout;
        request.subjectNames = &names;
        request.hidden = &hidden;
        // Points into the class itself, as the other fields point to the fixture's members, so the
        // request mustn't outlive a change to the reports. It is used up within this call.
        request.sections = &data.reports[0].sections;
        request.data = &data;
        request.school = &school;
        request.pupil = 0;
        request.context = &context;
        // Reset first, so a true afterwards can only come from SubjectText() and not from the call
        // before.
        found = false;
        return rtf::SubjectText(request, name, found);
    }

    ClassData data;
    SchoolInfo school;
    rtf::SubjectNames names;
    std::vector<bool> hidden;
    MarkupContext context;
};

TEST_F(SubjectTextTest, PreTextReportTextAndPostTextInLayoutOrder)
{
    bool found = false;
    // The three texts follow each other without paragraph codes, as they are to stand inside a
    // line of the school's document.
    const std::string expected = "Reading with Anna:Anna reads \\{well\\} \\\\ often.\\line\r\nNew line.{\\i Signed}";
    for (const char* name : { "Core>English Language", "coreenglish_language", "CORE ENGLISH LANGUAGE" }) {
        EXPECT_EQ(Text(name, found), expected) << name;
        EXPECT_TRUE(found) << name;
    }
    // "Maths Text" is matched by "[Maths]" as well; its grids come before its report text.
    EXPECT_EQ(Text("maths", found), "Maths: {\\ul fractions} and {\\strike decimals}.");
    EXPECT_TRUE(found);
    EXPECT_EQ(Text("Maths Text", found), "Maths: {\\ul fractions} and {\\strike decimals}.");
    // An empty section of a subject the layout has: found, nothing written.
    EXPECT_EQ(Text("science", found), "");
    // The flag tells an empty text from an unknown name. The fill-in needs the difference:
    // "[Science]" disappears, while "[nothing known]" stays in the document.
    EXPECT_TRUE(found);
}

TEST_F(SubjectTextTest, UnknownAndHiddenSubjects)
{
    bool found = true;
    EXPECT_EQ(Text("Geography", found), "");
    EXPECT_FALSE(found);
    EXPECT_EQ(Text("English", found), ""); // the stored name is "Core>English Language"
    EXPECT_FALSE(found);
    // The layout still has Science's heading and report text. Without a name for its id the
    // subject can't be found.
    names.erase(12);
    EXPECT_EQ(Text("Science", found), "");
    EXPECT_FALSE(found);

    data.subjectRule = 2;
    data.otherSubjects = { 10 };
    // A hidden subject counts as found but gives no text, so its placeholder is taken out instead
    // of being left for the reader to see.
    EXPECT_EQ(Text("Core English Language", found), "");
    EXPECT_TRUE(found);
}

class FillInTest : public SubjectTextTest {
protected:
    std::string Fill(std::string_view document, int pupil = 0)
    {
        return rtf::FillIn(document, data, school, pupil, true, names);
    }
};

// A name that isn't known is put back in its brackets, and a bracket without its partner is
// copied. A second "[" before any "]" starts over, so "x[y[forename]" keeps "x[y" and fills in
// only the rest.
TEST_F(FillInTest, Placeholders)
{
    struct Case {
        const char* document;
        const char* filled;
    };
    // Codes may split a placeholder anywhere. The name is read without them, the value goes where
    // the "[" stood and the codes follow in their old order: "{\b [}{forename}{\b0 ]}" becomes
    // "{\b Anna}{}{\b0 }". Dropping a brace would unbalance the groups. The blank that ends a
    // control word belongs to the code, and so does an LF.
    const Case cases[] = {
        { "{\\rtf1 Dear [forename],\\par}", "{\\rtf1 Dear Anna,\\par}" },
        { "[he/she] [He/She] [His/Her]", "she She Her" },
        { "{\\b [}{forename}{\\b0 ]}", "{\\b Anna}{}{\\b0 }" },
        { "[fore\\b name]", "Anna\\b " },             // a control word ends at its blank
        { "[fore\r\nname]", "Anna\r\n" },
        { "{\\b [}{\\loch\nfore}{\\loch\nname]}", "{\\b Anna}{\\loch\n}{\\loch\n}" }, // control words ended by LF
        { "[\\b0forename\\b-1]", "Anna\\b0\\b-1" },    // ... and by the text after their number
        { "[\\~fore\\'e9name]", "Anna\\~\\'e9" }, // control symbols

        { "[nothing known]", "[nothing known]" },
        { "{[nothing}{known]}", "{[nothingknown]}{}" },
        { "[Maths]", "Maths: {\\ul fractions} and {\\strike decimals}." },
        { "[Science]", "" },
        { "x[y[forename] z", "x[yAnna z" },
        { "[a [b [forename]", "[a [b Anna" },
        { "no brackets {\\b at all}", "no brackets {\\b at all}" },
        { "open [forename", "open [forename" },
        { "[forename] then [ and no close", "Anna then [ and no close" },
        { "]", "]" },
        { "[]", "[]" },
        { "[{}]", "[]{}" },
        { "[caf\xC3\xA9]", "[caf\\u233?]" },                     // a name nobody has, escaped
        { "[b]bold?[/b]", "[b]bold?[/b]" },                     // formatting tags are names too
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fill(c.document), c.filled) << c.document;
}

TEST_F(FillInTest, ValuesAreEscapedAndTheRestCopied)
{
    // A name made of characters that RTF reserves, plus one outside ASCII. These are escaped as
    // the value goes in, while the escapes already in the document are copied and not escaped a
    // second time.
    data.pupils[0].forename = "Ann{e}\\ \xC3\xA9";
    EXPECT_EQ(Fill("{\\rtf1\\ansi caf\\'e9 [forename] \\u233? }"), "{\\rtf1\\ansi caf\\'e9 Ann\\{e\\}\\\\ \\u233? \\u233? }");
}

TEST_F(FillInTest, HiddenSubjectBecomesNothingAndCodesStay)
{
    data.subjectRule = 2;
    data.otherSubjects = { 10 };
    // Only the name and its brackets go. The group and its "\i" stay, so the braces around them
    // still pair up.
    EXPECT_EQ(Fill("<[{\\i core english language}]>"), "<{\\i }>");
    EXPECT_EQ(Fill("[Maths]"), "Maths: {\\ul fractions} and {\\strike decimals}.");
}

TEST_F(FillInTest, NoPupilLeavesTheDocument)
{
    // Indexes outside the class of two leave the document as it is, with the placeholder still in
    // it.
    for (int pupil : { -1, 2, 99 })
        EXPECT_EQ(Fill("{\\rtf1 [forename]}", pupil), "{\\rtf1 [forename]}");
    // "[forename]" gives the forename, Robert, and not the known-as name Bob that the heading of
    // his report uses.
    EXPECT_EQ(Fill("{\\rtf1 [forename]}", 1), "{\\rtf1 Robert}");
}

TEST(RtfSplit, NameAndCodes)
{
    // Takes what stands between the brackets, without them. Joining the pieces outside the codes
    // gives the name, and the codes keep their order, including the blank that ends "\b0".
    const rtf::PlaceholderParts parts = rtf::SplitPlaceholder("}{forename}{\\b0 ");
    EXPECT_EQ(parts.name, "forename");
    EXPECT_EQ(parts.codes, "}{}{\\b0 ");
}

}
