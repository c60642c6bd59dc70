// The RTF the program writes, read by two independent readers: LibreOffice (headless, each
// run with a profile of its own) converts it to plain text, which must be exactly the text the
// reports read as, and unrtf's plain text must agree word for word (it shows every character
// outside ASCII as its "?" fallback). The fill-in is given a document LibreOffice made from an
// ODT whose placeholders it split with its own control words. The demonstration school's
// export is converted to PDF and its first pages drawn to PNG in build/test/rtf/, to be
// looked at. LibreOffice is slow to start, so each run converts several files at once.

#include "output/rtf/rtf_fill_in.h"
#include "output/rtf/rtf_writer.h"
#include "page/open_class_layout.h"
#include "school/demo_school.h"
#include "support/run_tool.h"
#include "support/temp_home.h"
#include "text/markup.h"

#include <gtest/gtest.h>

#include "foundation/files.h"
#include "support/layout_parts.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qm;
namespace fs = std::filesystem;

constexpr const char* kTitle = "Slatewise RTF Export";

// Converts every file of `files` to `format` in `out` with one LibreOffice run.
void Convert(const fs::path& work, const std::string& format, const std::vector<fs::path>& files, const fs::path& out)
{
    std::vector<std::string> args = { "soffice", "-env:UserInstallation=file://" + (work / "lo-profile").string(),
        "--headless", "--norestore", "--convert-to", format, "--outdir", out.string() };
    for (const fs::path& file : files)
        args.push_back(file.string());
    const test::ToolResult result = test::RunTool(args, {}, test::ToolOptions { work, true });
    ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
}

// LibreOffice's plain text of a converted file, without its byte-order mark. Its text export
// writes a six-per-em space (U+2006) before each blank of two or more in a row; those go too.
std::string LibreOfficeText(const fs::path& file)
{
    std::string text;
    EXPECT_TRUE(ReadFile(file, text)) << file;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    for (size_t at = text.find("\xE2\x80\x86 "); at != std::string::npos; at = text.find("\xE2\x80\x86 ", at))
        text.erase(at, 3);
    return text;
}

// unrtf's plain text, without the lines it puts before the document's text.
std::string UnrtfText(const fs::path& file)
{
    const test::ToolResult result = test::RunTool({ "unrtf", "--text", file.string() }, {}, test::ToolOptions { {}, true });
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    const size_t rule = result.output.find("\n-----------------\n");
    EXPECT_NE(rule, std::string::npos) << result.output;
    return rule == std::string::npos ? result.output : result.output.substr(rule + 19);
}

// The words of a text, with every character outside ASCII made "?" once for each UTF-16 unit,
// as unrtf shows them.
std::vector<std::string> UnrtfWords(const std::string& text)
{
    std::string folded;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            folded += char(c);
        } else if (c >= 0xC0) {
            folded += c >= 0xF0 ? "??" : "?";
        }
    }
    std::vector<std::string> words;
    std::istringstream in(folded);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The text a report reads as, paragraph by paragraph, built from the markup's own plain
// reading of each text: what a reader of the RTF must find.
std::string ExpectedReportText(const ClassData& data, const SchoolInfo& school, int pupil, bool surnameFirst)
{
    const Pupil& person = data.pupils[size_t(pupil)];
    std::string text = (person.knownAs.empty() ? person.forename : person.knownAs)
        + (person.surname.empty() ? "" : " " + person.surname) + "'s " + data.reportSetName + " report.\n";
    const std::vector<bool> hidden = rtf::ReportHiddenItems(data, pupil);
    const MarkupContext context = MakeMarkupContext(data, school, pupil, -1, surnameFirst);
    const std::vector<Section>& sections = data.reports[size_t(pupil)].sections;
    int number = 0;
    const OpenLayout& layout = PupilLayout(data, pupil);
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        const page::Part& part = layout.parts[i];
        if (part.kind == page::kTitlePart || part.kind == page::kSubTitlePart) {
            const std::string title = part.text.starts_with("!") ? part.text.substr(1) : part.text;
            if (!title.empty())
                text += title + "\n";
        } else if (part.kind == page::kReportPart) {
            const int n = number++;
            if (!hidden[i] && size_t(n) < sections.size())
                text += markup::ExpandText(sections[size_t(n)].text, MakeMarkupContext(data, school, pupil, n, surnameFirst))
                    + "\n";
        } else if (part.kind == page::kPreTextPart || part.kind == page::kPostTextPart) {
            if (!hidden[i])
                text += markup::ExpandText(part.text, context) + "\n";
        } else if (part.kind == page::kGridPart) {
            ++number;
        }
    }
    return text;
}

using test::MakePart;

// A class whose names and texts need every escape: braces, backslashes, tabs, line ends,
// accented letters, a euro sign and a character beyond the 16-bit range; English hidden from
// the signed-in teacher in the second class of the test.
ClassData MakeAwkwardClass()
{
    ClassData data;
    data.className = "Year 6 {Rowan}";
    data.reportSetName = "Summer \\ 2027";
    data.layout.parts = {
        MakePart(page::kTitlePart, 10, "English"),
        MakePart(page::kPreTextPart, 10, "[i]Reading[/i] with [forename]:"),
        MakePart(page::kReportPart, 10),
        MakePart(page::kTitlePart, 11, "!Maths & Numeracy"),
        MakePart(page::kGridPart, 11, "a\tb"),
        MakePart(page::kReportPart, 11),
        MakePart(page::kPostTextPart, 11, "Signed: [teacher]"),
    };
    Pupil zoe;
    zoe.forename = "Zo\xC3\xAB";
    zoe.surname = "O'Brien-\xC5\x81ukasz";
    zoe.gender = 1;
    Pupil sam;
    sam.forename = "Samuel";
    sam.knownAs = "Sam";
    sam.gender = 2;
    data.pupils = { zoe, sam };
    PupilReport report;
    report.sections.resize(3);
    report.sections[0].text = "Caf\xC3\xA9 trips cost \xE2\x82\xAC" "5 {really} \\ [b]bold[/b] [i]it[/i] [u]under[/u] "
                              "[s]struck[/s]\ttabbed\r\nsecond line \xF0\x9F\x98\x80 [tick] end";
    report.sections[2].text = "[He/She] counts in [b][i]tens[/i][/b].\nThen hundreds.\n\nA gap before this.";
    data.reports = { report, report };
    data.reports[1].sections[0].text = "[raw]{[b]}[/raw] and a \xE2\x80\x9Cquote\xE2\x80\x9D.";
    return data;
}

struct Expected {
    fs::path rtf;
    std::string text;
};

// Writes one document of `pupils` and returns it with the text it must read as.
Expected WriteExport(const fs::path& file, const ClassData& data, const SchoolInfo& school, const std::vector<int>& pupils)
{
    std::vector<std::string> reports;
    Expected expected { file, {} };
    for (int pupil : pupils) {
        reports.push_back(rtf::WriteReport(data, school, pupil, true));
        expected.text += ExpectedReportText(data, school, pupil, true);
    }
    expected.text += "\n"; // the document's last paragraph mark
    EXPECT_TRUE(WriteFileAtomic(file, rtf::WriteDocument(kTitle, data.reportSetName, "Slatewise", reports)));
    return expected;
}

void CheckReaders(const std::vector<Expected>& documents, const fs::path& work)
{
    std::vector<fs::path> files;
    for (const Expected& document : documents)
        files.push_back(document.rtf);
    const fs::path out = work / "text";
    Convert(work, "txt:Text", files, out);
    for (const Expected& document : documents) {
        const fs::path converted = out / (document.rtf.stem().string() + ".txt");
        EXPECT_EQ(LibreOfficeText(converted), document.text) << document.rtf;
        EXPECT_EQ(UnrtfWords(UnrtfText(document.rtf)), UnrtfWords(document.text)) << document.rtf;
    }
}

TEST(RtfReaders, ExportsReadAsTheReports)
{
    test::TempDir work;
    const ClassData awkward = MakeAwkwardClass();
    ClassData hidden = awkward;
    hidden.subjectRule = 2;
    hidden.otherSubjects = { 10 };
    SchoolInfo school;
    school.schoolName = "St. Mary's {C of E}";
    const ClassData demo = demo::MakeClassData();
    const SchoolInfo demoSchool = demo::MakeSchool();
    std::vector<int> everyone(demo.pupils.size());
    for (size_t i = 0; i < everyone.size(); ++i)
        everyone[i] = int(i);

    std::vector<Expected> documents;
    documents.push_back(WriteExport(work / "awkward.rtf", awkward, school, { 0, 1 }));
    documents.push_back(WriteExport(work / "hidden.rtf", hidden, school, { 1, 0 }));
    documents.push_back(WriteExport(work / "one pupil.rtf", awkward, school, { 0 }));
    documents.push_back(WriteExport(work / "demonstration.rtf", demo, demoSchool, everyone));
    EXPECT_EQ(documents[1].text.find("Caf"), std::string::npos);
    EXPECT_NE(documents[1].text.find("English\n"), std::string::npos);
    CheckReaders(documents, work.Path());
}

// Leaves the demonstration school's export as LibreOffice prints it, to be looked at:
// build/test/rtf/demonstration-N.png for its first pages.
TEST(RtfReaders, DemonstrationExportAsPdf)
{
    test::TempDir work;
    const ClassData demo = demo::MakeClassData();
    const SchoolInfo school = demo::MakeSchool();
    const Expected document = WriteExport(work / "demonstration.rtf", demo, school, { 0, 1, 2 });
    Convert(work.Path(), "pdf", { document.rtf }, work.Path());
    const fs::path pdf = work / "demonstration.pdf";
    ASSERT_TRUE(fs::exists(pdf));

    // Three reports, each beginning on a page of its own.
    const test::ToolResult info = test::RunTool({ "pdfinfo", pdf.string() });
    ASSERT_EQ(info.exitCode, 0) << info.output;
    const size_t pages = info.output.find("Pages:");
    ASSERT_NE(pages, std::string::npos);
    EXPECT_GE(std::stoi(info.output.substr(pages + 6)), 3) << info.output;
    const test::ToolResult text = test::RunTool({ "pdftotext", "-layout", pdf.string(), "-" }, {}, test::ToolOptions { {}, true });
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_NE(text.output.find("Amara Adeyemi's Summer 2027 report."), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("\fBen Ashworth's Summer 2027 report."), std::string::npos) << text.output;

    const fs::path kept = fs::path(QM_BINARY_DIR) / "rtf";
    fs::create_directories(kept);
    const test::ToolResult drawn = test::RunTool(
        { "pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "2", pdf.string(), (kept / "demonstration").string() });
    ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
    EXPECT_TRUE(fs::exists(kept / "demonstration-1.png"));
}

// An ODT letter whose placeholders are partly bold or italic, so that LibreOffice's RTF of it
// splits them with control words.
const char* kMakeOdt = R"PY(
import sys, zipfile
span = lambda style, text: '<text:span text:style-name="%s">%s</text:span>' % (style, text)
paragraphs = [
    'Dear ' + span('B', '[fore') + 'name] ' + span('I', '[sur') + span('B', 'name]') + ',',
    'This is ' + span('I', '[he/') + span('B', 'she]') + ' and [Forename] in [report].',
    'English: [' + span('B', 'English Language') + ']',
    'Maths: [' + span('I', 'maths_') + 'text]' + span('B', '!'),
    'Unknown: [nobody knows] and [ open',
]
content = '''<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2">
<office:automatic-styles>
<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="I" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
</office:automatic-styles>
<office:body><office:text>%s</office:text></office:body></office:document-content>''' % ''.join('<text:p>%s</text:p>' % p for p in paragraphs)
manifest = '''<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>
<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>'''
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.text')
    z.writestr('META-INF/manifest.xml', manifest, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('content.xml', content, compress_type=zipfile.ZIP_DEFLATED)
)PY";

TEST(RtfReaders, FillInOfALibreOfficeDocument)
{
    test::TempDir work;
    const fs::path odt = work / "letter.odt";
    const test::ToolResult made = test::RunPython(kMakeOdt, { odt.string() });
    ASSERT_EQ(made.exitCode, 0) << made.output;
    Convert(work.Path(), "rtf", { odt }, work.Path());
    std::string letter;
    ASSERT_TRUE(ReadFile(work / "letter.rtf", letter));
    ASSERT_TRUE(letter.starts_with("{\\rtf"));
    // LibreOffice did split the placeholders.
    ASSERT_EQ(letter.find("[forename]"), std::string::npos);
    ASSERT_NE(letter.find("[fore}"), std::string::npos) << letter;

    ClassData data = MakeAwkwardClass();
    data.reports[0].sections[0].text = "[b]Reads[/b] widely {and} well.\r\nWrites \xE2\x82\xAC" "5 stories.";
    data.reports[1].sections[0].text = "[s]Nothing[/s] yet.";
    const rtf::SubjectNames names = { { 10, "English Language" }, { 11, "Maths Text" } };
    const SchoolInfo school;
    std::vector<Expected> documents;
    const char* expected[] = {
        "Dear Zo\xC3\xAB O'Brien-\xC5\x81ukasz,\n"
        "This is she and Zo\xC3\xAB in Summer \\ 2027.\n"
        "English: Reading with Zo\xC3\xAB:Reads widely {and} well.\nWrites \xE2\x82\xAC" "5 stories.\n"
        "Maths: Zo\xC3\xAB counts in tens.\nThen hundreds.\n\nA gap before this.Signed: !\n"
        "Unknown: [nobody knows] and [ open\n",
        "Dear Samuel ,\n"
        "This is they and Samuel in Summer \\ 2027.\n"
        "English: Reading with Samuel:Nothing yet.\n"
        "Maths: Sam counts in tens.\nThen hundreds.\n\nA gap before this.Signed: !\n"
        "Unknown: [nobody knows] and [ open\n",
    };
    for (int pupil : { 0, 1 }) {
        const fs::path file = work / ("filled-" + std::to_string(pupil) + ".rtf");
        ASSERT_TRUE(WriteFileAtomic(file, rtf::FillIn(letter, data, school, pupil, true, names)));
        documents.push_back({ file, expected[pupil] });
    }
    CheckReaders(documents, work.Path());
}

}
