// Saved CSV formats without a window: how a format fits a table (headings in another order, an
// extra column, one missing, a format made without headings), the matches it gives, the file's
// JSON as Python's own reader sees it (members in their order), what the reader makes of files
// edited by hand, the file's name for a school code, and the wizard's column texts cut on a
// character's boundary.

#include "import/csv_formats.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm;
using namespace qm::import;

CsvTable Table(const std::string& csv, bool noHeadings = false)
{
    return ReadCsvTable(csv, noHeadings);
}

ColumnMap Map(std::initializer_list<std::pair<PupilField, int>> columns)
{
    ColumnMap map;
    for (const auto& [field, column] : columns)
        map.column[size_t(field)] = column;
    return map;
}

const std::string kFile = "UPN,Legal Forename,Surname,Reg Group,Sex\nA1,Zoe,Quinn,3A,F\n";

TEST(CsvFormats, AFormatFitsTheSameHeadingsInAnyOrderAndOffersItselfForMore)
{
    const CsvTable table = Table(kFile);
    const CsvFormat format = MakeCsvFormat("SIMS", table,
        Map({ { kUpnField, 0 }, { kForenameField, 1 }, { kSurnameField, 2 }, { kClassField, 3 } }), false);
    EXPECT_EQ(format.headings, (std::vector<std::string> { "upn", "legalforename", "surname", "reggroup", "sex" }));
    EXPECT_EQ(format.columns.size(), 4u);
    EXPECT_EQ(format.columns.at("class"), "reggroup");

    struct Case {
        const char* csv;
        int fits;
    } cases[] = {
        { "UPN,Legal Forename,Surname,Reg Group,Sex\nA1,Zoe,Quinn,3A,F\n", 2 },
        { "Sex,Reg Group,Surname,Legal Forename,UPN\nF,3A,Quinn,Zoe,A1\n", 2 }, // another order
        { "upn,LEGAL FORENAME,Surname,Reg-Group,Sex\nA1,Zoe,Quinn,3A,F\n", 2 },  // normalised the same
        { "UPN,Legal Forename,Surname,Reg Group,Sex,Email\nA1,Zoe,Quinn,3A,F,z@x\n", 1 }, // an extra column
        { "UPN,Legal Forename,Surname,Reg Group\nA1,Zoe,Quinn,3A\n", 1 }, // a column no field used is missing
        { "UPN,Legal Forename,Surname,Sex\nA1,Zoe,Quinn,F\n", 0 },        // the class's column is missing
    };
    for (const Case& c : cases)
        EXPECT_EQ(format.Fits(Table(c.csv)), c.fits) << c.csv;

    // Applied to a file with its columns in another order, each field finds its heading.
    const ColumnMap map = ApplyCsvFormat(format, Table("Sex,Reg Group,Surname,Legal Forename,UPN\nF,3A,Quinn,Zoe,A1\n"));
    EXPECT_EQ(map.column[kUpnField], 4);
    EXPECT_EQ(map.column[kForenameField], 3);
    EXPECT_EQ(map.column[kSurnameField], 2);
    EXPECT_EQ(map.column[kClassField], 1);
    EXPECT_EQ(map.column[kPronounsField], -1); // the format didn't match it: not guessed either
    for (bool byContents : map.foundByContents)
        EXPECT_FALSE(byContents);
}

TEST(CsvFormats, AFormatWithoutHeadingsFitsOnlyByItsNumberOfColumns)
{
    const CsvTable table = Table("Zoe,Quinn,3A\n", true);
    const CsvFormat format = MakeCsvFormat("Plain", table, Map({ { kForenameField, 0 }, { kSurnameField, 1 }, { kClassField, 7 } }), true);
    EXPECT_TRUE(format.noHeadings);
    EXPECT_EQ(format.headings, (std::vector<std::string> { "column1", "column2", "column3" }));
    EXPECT_EQ(format.columns.size(), 2u); // column 7 isn't the file's
    EXPECT_EQ(format.Fits(Table("Amy,Archer,4B\n", true)), 1);
    EXPECT_EQ(format.Fits(Table("Amy,Archer,4B,x\n", true)), 0);
    EXPECT_EQ(format.Fits(Table("Amy,Archer,4B\n", false)), 1); // never 2, so never chosen on opening
}

TEST(CsvFormats, TheFileIsIndentedJsonThatPythonReadsWithTheMembersInOrder)
{
    CsvFormat first;
    first.name = "SIMS \"export\" caf\xc3\xa9";
    first.headings = { "upn", "forename", "surname" };
    first.columns = { { "upn", "upn" }, { "surname", "surname" }, { "forename", "forename" } };
    CsvFormat second;
    second.name = "Plain";
    second.noHeadings = true;
    second.headings = { "column1" };
    const std::string text = WriteCsvFormats({ first, second });
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\n  {\n    \"name\": "), std::string::npos) << text;

    const test::ToolResult python = test::RunPython(
        "import json, sys\n"
        "formats = json.loads(sys.stdin.read(), object_pairs_hook=lambda pairs: pairs)\n"
        "for f in formats:\n"
        "    print([k for k, v in f], dict(f)['name'], dict(f)['noHeadings'], dict(f)['headings'],"
        " [k for k, v in dict(f)['columns']])\n",
        {}, text);
    ASSERT_EQ(python.exitCode, 0) << python.output;
    EXPECT_EQ(python.output,
        "['name', 'noHeadings', 'headings', 'columns'] SIMS \"export\" caf\xc3\xa9 False ['upn', 'forename', 'surname'] "
        "['forename', 'surname', 'upn']\n"
        "['name', 'noHeadings', 'headings', 'columns'] Plain True ['column1'] []\n");

    const std::vector<CsvFormat> back = ReadCsvFormats(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, first.name);
    EXPECT_EQ(back[0].headings, first.headings);
    EXPECT_EQ(back[0].columns, first.columns);
    EXPECT_FALSE(back[0].noHeadings);
    EXPECT_TRUE(back[1].noHeadings);
}

TEST(CsvFormats, TheReaderTakesWhatAFileEditedByHandHolds)
{
    struct Case {
        const char* text;
        size_t count;
    } dropped[] = { { "", 0 }, { "not json", 0 }, { "{\"name\":\"x\"}", 0 }, { "[1, \"x\", {\"name\":\"\"}, {}]", 0 } };
    for (const Case& c : dropped)
        EXPECT_EQ(ReadCsvFormats(c.text).size(), c.count) << c.text;

    const std::vector<CsvFormat> formats = ReadCsvFormats(
        R"([{"NAME":"A","NoHeadings":"true","Headings":["upn",null,3,true],"Columns":{"upn":"upn","class":null,"year":[1,2]}},)"
        R"( {"name":"B","noHeadings":1}, {"name":7,"noheadings":true}])");
    ASSERT_EQ(formats.size(), 3u);
    EXPECT_EQ(formats[0].name, "A");
    EXPECT_TRUE(formats[0].noHeadings);
    EXPECT_EQ(formats[0].headings, (std::vector<std::string> { "upn", "", "3", "true" }));
    EXPECT_EQ(formats[0].columns.at("class"), "");
    EXPECT_EQ(formats[0].columns.at("year"), "[1,2]");
    EXPECT_FALSE(formats[1].noHeadings); // only the text "true" is true
    EXPECT_EQ(formats[2].name, "7");
    EXPECT_TRUE(formats[2].noHeadings);
}

TEST(CsvFormats, TheFilesNameKeepsOnlyTheCodesLettersAndDigits)
{
    struct Case {
        const char* code;
        const char* name;
    } cases[] = { { "AB-12 x", "csv-formats-ab12x.json" }, { "oakfield", "csv-formats-oakfield.json" },
        { "-- !", "csv-formats-school.json" }, { "", "csv-formats-school.json" }, { "../x/\xc3\xa9", "csv-formats-x.json" } };
    for (const Case& c : cases)
        EXPECT_EQ(CsvFormatsFileName(c.code), c.name) << c.code;
}

TEST(CsvFormats, TheColumnsExampleIsCutOnACharactersBoundary)
{
    const std::string e = "\xc3\xa9"; // two bytes
    struct Case {
        std::string cell;
        std::string example;
    } cases[] = {
        { std::string(28, 'a'), std::string(28, 'a') },
        { std::string(29, 'a'), std::string(26, 'a') + "..." },
        { std::string(25, 'a') + e + "bb", std::string(25, 'a') + "..." }, // 29 bytes; the 26th begins a character
        { std::string(24, 'a') + e + "bbb", std::string(24, 'a') + e + "..." },
        { std::string(26, 'a') + e, std::string(26, 'a') + e }, // 28 bytes: whole
    };
    for (const Case& c : cases) {
        const CsvTable table = Table("Name,Other\n," + c.cell + "\nx," + "later\n");
        EXPECT_EQ(CsvColumnExample(table, 1), c.example) << c.cell;
    }
    // The first non-empty cell among the data rows; rows too short are passed over.
    const CsvTable table = Table("Name,Class,Email\nZoe\nYan,,\nXia,4B,x@y\n");
    EXPECT_EQ(CsvColumnExample(table, 1), "4B");
    EXPECT_EQ(CsvColumnLabel(table, 1), "Class   e.g. 4B");
    EXPECT_EQ(CsvColumnLabel(table, 0), "Name   e.g. Zoe");
    EXPECT_EQ(CsvColumnLabel(table, 3), "(none)");
    EXPECT_EQ(CsvColumnLabel(table, -1), "(none)");
    EXPECT_EQ(CsvColumnLabel(Table("Name,Class\nZoe,\n"), 1), "Class");

    EXPECT_EQ(CutUtf8("ab" + e + "c", 3), "ab");
    EXPECT_EQ(CutUtf8("ab" + e + "c", 4), "ab" + e);
    EXPECT_EQ(CutUtf8("abc", 10), "abc");
    const std::string name = std::string(62, 'n') + e; // 64 bytes
    EXPECT_EQ(CutUtf8(name, 63), std::string(62, 'n'));
}

TEST(CsvFormats, AFormatsNameLosesItsOuterSpaces)
{
    EXPECT_EQ(FormatName("  SIMS export  "), "SIMS export");
    EXPECT_EQ(FormatName("   "), "");
    EXPECT_EQ(FormatName(""), "");
    EXPECT_EQ(FormatName("Arbor"), "Arbor");
}

}
