// Common Transfer Files: files written by Python's xml.etree (UTF-8 and UTF-16, with and
// without a namespace prefix, each checked well formed by xmllint) give the same pupils;
// values fall back to the basic details; names, pronouns, dates and classes as the other
// pupil readers give them; broken and hostile files give their messages and no rows.

#include "import/ctf.h"
#include "import/csv_read.h"

#include "support/pupil_files.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qm;
using namespace qm::import;
using test::PupilLines;

namespace {

legacy::Form Class(int id, const char* name, int year)
{
    legacy::Form form;
    form.id = id;
    form.name = name;
    form.year = year;
    return form;
}

const std::vector<legacy::Form> kClasses = { Class(1, "Year 6B", 6), Class(2, "6R", 6), Class(3, "Oak", 5) };

// A CTF as xml.etree writes it: `prefix` puts every element in a namespace written with
// that prefix (none when empty); `encoding` is "utf-8" or "utf-16" (with its byte-order mark).
std::string EtreeCtf(const std::string& prefix, const std::string& encoding)
{
    const test::ToolResult result = test::RunPython(R"(
import sys
import xml.etree.ElementTree as ET
prefix, encoding = sys.argv[1], sys.argv[2]
ns = '{urn:slatewise-test:ctf}' if prefix else ''
if prefix:
    ET.register_namespace(prefix, 'urn:slatewise-test:ctf')
def el(parent, tag, text=None, **attributes):
    e = ET.SubElement(parent, ns + tag, attributes)
    if text is not None:
        e.text = text
    return e
root = ET.Element(ns + 'CTfile')
header = el(root, 'Header')
el(header, 'DocumentName', 'Common Transfer File')
el(header, 'SourceSchool', 'Pupils <not> a pupil')
data = el(root, 'CTFpupilData')
p = el(data, 'Pupil')
el(p, 'UPN', ' a123456789012 ')
el(p, 'Surname', "O'Brien & Sons")
el(p, 'Forename', 'Ren\u00e9e', note='a>b "quoted"')
p.append(ET.Comment(' Forename: not this '))
el(p, 'KnownAs', '')
el(p, 'PreferredForename', 'Ren')
el(p, 'Gender', 'F')
el(p, 'DOB', '2017-09-01')
el(p, 'NCyearActual', '6')
el(p, 'RegGroup', '6B')
p = el(data, 'Pupil')
b = el(p, 'BasicDetails')
el(b, 'UPN', 'B123456789012')
el(b, 'Forename', 'Oliver')
el(b, 'Surname', 'Smith-Jones')
el(b, 'Gender', 'M')
el(b, 'DOB', '2016-02-29')
el(p, 'NCyearActual', '5')
p = el(data, 'Pupil')
el(p, 'Forename', '  ')
el(p, 'Surname', 'Stone')
b = el(p, 'BasicDetails')
el(b, 'Forename', 'Zo\u00eb')
el(b, 'Surname', 'Other')
el(b, 'DOB', '2016-02-30')
p = el(data, 'Pupil')
el(p, 'Surname', 'Nobody')
p = el(data, 'Pupil')
el(p, 'Forename', 'Sam')
el(p, 'Sex', '')
el(p, 'RegGroup', '6')
el(data, 'Note', 'not a pupil')
sys.stdout.buffer.write(ET.tostring(root, encoding=encoding, xml_declaration=True))
)",
        { prefix, encoding });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

TEST(ReadCtf, FilesFromAnIndependentWriterGiveTheSamePupils)
{
    const std::vector<std::string> expected = {
        "A123456789012|Ren\xC3\xA9" "e|Ren|O'Brien & Sons|2017-09-01|1|1|",
        "B123456789012|Oliver|Oliver|Smith-Jones|2016-02-29|0|3y|", // from the basic details
        "|Zo\xC3\xAB|Zo\xC3\xAB|Stone||-1|0|",                      // an empty direct value falls back
        "|Sam|Sam|||0g|0|",                                          // two classes of year 6
    };
    for (const char* prefix : { "", "ctf" }) {
        for (const char* encoding : { "utf-8", "utf-16" }) {
            const std::string bytes = EtreeCtf(prefix, encoding);
            const std::string what = std::string(encoding) + (*prefix ? " with a prefix" : "");
            EXPECT_EQ(test::XmlLintErrors(bytes), "") << what;
            if (*prefix) {
                EXPECT_NE(DecodeText(bytes).find("<ctf:Pupil>"), std::string::npos) << what;
            }
            if (std::string(encoding) == "utf-16") {
                EXPECT_TRUE(bytes.starts_with("\xFF\xFE")) << what;
            }
            const PupilRows rows = ReadCtf(bytes, kClasses);
            EXPECT_EQ(rows.error, "") << what;
            EXPECT_EQ(PupilLines(rows), expected) << what;
            EXPECT_EQ(rows.withoutUpn, 2) << what;
            EXPECT_EQ(rows.classFromYear, 1) << what;
            EXPECT_EQ(rows.withoutClass, 2) << what;
            EXPECT_EQ(rows.pronounsGuessed, 1) << what;
        }
    }
}

TEST(ReadCtf, BrokenAndEmptyFiles)
{
    std::string nested = "<CTfile><CTFpupilData>";
    for (int i = 0; i < 100000; ++i)
        nested += "<a>";
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
        size_t rows;
    } cases[] = {
        { "an element left open", "<CTfile><CTFpupilData><Pupil><Forename>Ann</Forename>",
            "The CTF file couldn't be read: a tag isn't closed.", 0 },
        { "a closing tag too many", "<CTfile></CTfile></Extra>", "The CTF file couldn't be read: a closing tag doesn't match.", 0 },
        { "cut in a tag", "<CTfile><CTFpupilData><Pupil", "The CTF file couldn't be read: the file ends part way through a tag.", 0 },
        // Deeper than any real file: refused, so no tree is ever too deep to free.
        { "nested too deeply", nested, "The CTF file couldn't be read: the elements are nested too deeply.", 0 },
        { "no CTfile", "<?xml version=\"1.0\"?><Root><Pupil><Forename>Ann</Forename></Pupil></Root>",
            "This isn't a CTF file (it has no CTfile section).", 0 },
        { "empty", "", "This isn't a CTF file (it has no CTfile section).", 0 },
        { "no pupil data", "<CTfile><Header/></CTfile>", "The CTF file has no pupils in it.", 0 },
        { "no pupils", "<CTfile><CTFpupilData/></CTfile>", "", 0 },
        // The innermost open element is closed, whatever the closing tag names.
        { "mismatched closing tags",
            "<CTfile><CTFpupilData><Pupil><Forename>Ann</Pupil></Forename></CTFpupilData></CTfile>", "", 1 },
        { "case, prefixes, a document type, instructions and CDATA",
            "<?xml version=\"1.0\"?><!DOCTYPE CTfile SYSTEM \"CTF.dtd\"><x:ctfile xmlns:x=\"urn:a\"><?pi Forename?>"
            "<X:CTFPUPILDATA><x:PUPIL><x:FORENAME><![CDATA[Ann]]> &amp; Jo</x:FORENAME><!-- <Forename>No</Forename> -->"
            "</x:PUPIL></X:CTFPUPILDATA></x:ctfile>",
            "", 1 },
    };
    for (const Case& c : cases) {
        const PupilRows rows = ReadCtf(c.bytes, kClasses);
        EXPECT_EQ(rows.error, c.error) << c.name;
        EXPECT_EQ(rows.rows.size(), c.rows) << c.name;
    }
    EXPECT_EQ(ReadCtf(cases[9].bytes, kClasses).rows.at(0).forename, "Ann & Jo");
}

}
