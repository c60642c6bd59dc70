// Pupil files read as tables: the header row, heading aliases and their priority, columns
// found by what they hold, the pupil rows built from a table, pasted lists of names; and the
// same pupils from files that Python's csv module and LibreOffice Calc write in each encoding.

#include "import/pupil_table.h"

#include "support/pupil_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qm;
using namespace qm::import;

namespace {

legacy::Form Class(int id, const char* name, int year)
{
    legacy::Form form;
    form.id = id;
    form.name = name;
    form.year = year;
    return form;
}

const std::vector<legacy::Form> kClasses = { Class(1, "6B", 6), Class(2, "6R", 6), Class(3, "Oak Class", 5),
    Class(4, "Reception", 0) };

using test::PupilLines;

PupilRows Read(const std::string& bytes)
{
    const CsvTable table = ReadCsvTable(bytes, false);
    return RowsFromTable(table, MatchColumns(table, kClasses), kClasses);
}

TEST(ReadCsvTable, TheHeaderRowBlankRowsAndWidth)
{
    const CsvTable table = ReadCsvTable("School export, summer\r\n , ,\r\n\r\nUPN,,Surname\r\nA1,Ann\r\n\t\r\nB2,Ben,Brown,x\r\n", false);
    EXPECT_TRUE(table.hasHeaderRow);
    EXPECT_EQ(table.error, "");
    EXPECT_EQ(table.headings, (std::vector<std::string> { "UPN", "Column 2", "Surname", "Column 4" }));
    EXPECT_EQ(table.rows, (std::vector<std::vector<std::string>> { { "A1", "Ann" }, { "B2", "Ben", "Brown", "x" } }));

    // A title holding "name" is itself the header row.
    const CsvTable titled = ReadCsvTable("Pupil names\nSurname,Forename\nSmith,John\n", false);
    EXPECT_EQ(titled.headings, (std::vector<std::string> { "Pupil names", "Column 2" }));
    EXPECT_EQ(titled.rows.size(), 2u);

    // Without a keyword the first row gives the headings; untrimmed headings stay so.
    const CsvTable none = ReadCsvTable(" Who ,Class\nAnn,6B\n", false);
    EXPECT_FALSE(none.hasHeaderRow);
    EXPECT_EQ(none.headings, (std::vector<std::string> { " Who ", "Class" }));
    EXPECT_EQ(none.rows.size(), 1u);

    const CsvTable noHeadings = ReadCsvTable("Smith,John\nJones,Mary,6B\n", true);
    EXPECT_FALSE(noHeadings.hasHeaderRow);
    EXPECT_EQ(noHeadings.headings, (std::vector<std::string> { "Column 1", "Column 2", "Column 3" }));
    EXPECT_EQ(noHeadings.rows.size(), 2u);

    for (const char* empty : { "", "\r\n\r\n", " , , \n,\n", "\t \t\n", "\xEF\xBB\xBF" })
        EXPECT_EQ(ReadCsvTable(empty, false).error, "The file is empty.") << empty;
}

TEST(MatchColumns, HeadingAliasesInTheirOrder)
{
    struct Case {
        const char* name;
        std::vector<std::string> headings;
        std::vector<int> columns; // upn, forename, knownas, surname, name, pronouns, dob, class, year, email
    } cases[] = {
        { "plain headings", { "UPN", "Forename", "Surname", "Gender", "Date of Birth", "Reg Group", "Year Group", "E-mail" },
            { 0, 1, -1, 2, -1, 3, 4, 5, 6, 7 } },
        { "legal forename beside forename", { "Forename", "Legal Forename", "Legal Surname" },
            { -1, 1, 0, 2, -1, -1, -1, -1, -1, -1 } },
        { "legal forename beside known as", { "Forename", "Known as", "Legal first name" },
            { -1, 2, 1, -1, -1, -1, -1, -1, -1, -1 } },
        // The alias order wins over the column order: "ref" comes before "upn".
        { "alias order", { "UPN", "Ref", "Last", "Surname" }, { 1, -1, -1, 3, -1, -1, -1, -1, -1, -1 } },
        { "a whole name", { "Full Name", "Class" }, { -1, -1, -1, -1, 0, -1, -1, 1, -1, -1 } },
        { "no whole name beside a surname", { "Name", "Surname" }, { -1, -1, -1, 1, -1, -1, -1, -1, -1, -1 } },
        // An "ID" column is a pupil's number, never the class.
        { "an ID column", { "ID", "Forename", "Tutor Group" }, { -1, 1, -1, -1, -1, -1, -1, 2, -1, -1 } },
        { "punctuation and case", { "  First-Name ", "SURNAME", "D.O.B", "Sex (M/F)?" },
            { -1, 0, -1, 1, -1, -1, -1, -1, -1, -1 } },
    };
    for (const Case& c : cases) {
        CsvTable table;
        table.headings = c.headings;
        table.hasHeaderRow = true;
        const ColumnMap map = MatchColumns(table, kClasses);
        EXPECT_EQ(std::vector<int>(map.column.begin(), map.column.end()), c.columns) << c.name;
        for (bool flag : map.foundByContents)
            EXPECT_FALSE(flag) << c.name;
    }
}

TEST(MatchColumns, ColumnsFoundByWhatTheyHold)
{
    CsvTable table;
    table.headings = { "Forename", "Number", "Contact", "Born on", "Kind", "Group", "Stage", "Notes" };
    table.hasHeaderRow = true;
    // 4 of 5 filled cells (at least 60%) make a column of UPNs, e-mails, dates and classes;
    // pronouns and years need 80%.
    for (int i = 0; i < 5; ++i) {
        const bool odd = i == 4;
        table.rows.push_back({ "Ann", odd ? "12" : "A12345678901" + std::to_string(i), odd ? "none" : "a@b.uk",
            odd ? "later" : "21/03/2018", odd ? "x" : "F", odd ? "" : "6B", odd ? "Year 6" : "Y6", "20180321" });
    }
    table.rows.push_back({ "Ben" }); // shorter rows count no cell
    ColumnMap map = MatchColumns(table, kClasses);
    const std::vector<int> expected = { 1, 0, -1, -1, -1, 4, 3, 5, 6, 2 };
    EXPECT_EQ(std::vector<int>(map.column.begin(), map.column.end()), expected);
    for (int field : { kUpnField, kEmailField, kDobField, kPronounsField, kClassField, kYearField })
        EXPECT_TRUE(map.foundByContents[field]) << field;
    EXPECT_FALSE(map.foundByContents[kForenameField]);

    // Only the first 30 rows are sampled; below the ratio nothing is found.
    CsvTable late;
    late.headings = { "Forename", "Number" };
    for (int i = 0; i < 40; ++i)
        late.rows.push_back({ "Ann", i < 30 ? "none" : "A123456789012" });
    EXPECT_EQ(MatchColumns(late, kClasses).column[kUpnField], -1);
    CsvTable few;
    few.headings = { "Kind" };
    for (const char* cell : { "M", "F", "M", "F", "x" })
        few.rows.push_back({ cell });
    EXPECT_EQ(MatchColumns(few, kClasses).column[kPronounsField], 0); // 80% exactly
    few.rows.push_back({ "y" });
    EXPECT_EQ(MatchColumns(few, kClasses).column[kPronounsField], -1);
}

TEST(RowsFromTable, NamesClassesDatesAndPronouns)
{
    const PupilRows rows = Read("UPN,Forename,Known as,Surname,Gender,DOB,Class,Year,Email\n"
                                "a123456789012,JOHN,,SMITH,M,21/03/2018,6B,,j@x.uk\n"
                                ",  mary-jane ,Molly, mcdonald ,,31/02/2019,,Year 5,\n"
                                "C3,,,Nobody,,,,,\n"            // no forename: dropped
                                "D4,,Sam,o'brien,,,6,,\n"       // knownas gives the forename; two year-6 classes
                                "E5,Alex,,Jones,x,2018-03-21,Hawks,R,\n"
                                "F6,Olivia,,Stone,,,Oak,,\n");
    EXPECT_EQ(PupilLines(rows), (std::vector<std::string> {
        "A123456789012|John|John|Smith|2018-03-21|0|1|j@x.uk",
        "|Mary-Jane|Molly|McDonald||1g|3y|",      // 31/02 is no date; the only class of year 5
        "D4|Sam|Sam|O'Brien||0g|0|",
        "E5|Alex|Alex|Jones|2018-03-21|-1|4y|",   // the built-in names don't know Alex
        "F6|Olivia|Olivia|Stone||1g|3|",
    }));
    EXPECT_EQ(rows.withoutUpn, 1);
    EXPECT_EQ(rows.classFromYear, 2);
    EXPECT_EQ(rows.withoutClass, 1);
    EXPECT_EQ(rows.pronounsGuessed, 3);
    EXPECT_EQ(rows.error, "");
}

TEST(RowsFromTable, AWholeNameInOneColumn)
{
    struct Case {
        const char* name;
        const char* forename;
        const char* surname;
    } cases[] = {
        { "SMITH, JOHN", "John", "Smith" },
        { "john smith", "John", "Smith" },
        { "mcdonald, ann", "Ann", "McDonald" },
        { "mcgregor mcdonald", "Mcgregor", "McDonald" },
        { "mary jane  smith", "Mary", "Jane Smith" },
        { "Cher", "", "" },
    };
    for (const Case& c : cases) {
        const PupilRows rows = Read(std::string("Name\n\"") + c.name + "\"\n");
        if (!*c.forename) {
            EXPECT_TRUE(rows.rows.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(rows.rows.size(), 1u) << c.name;
        EXPECT_EQ(rows.rows[0].forename, c.forename) << c.name;
        EXPECT_EQ(rows.rows[0].surname, c.surname) << c.name;
    }
}

TEST(ReadPupilText, ListsOfNamesAndTables)
{
    const PupilRows list = ReadPupilText("Smith, John\r\n\r\n  Mary Jones \n\xC2\xA0" "Cher\nSmith,\nLee,Ann,extra\n", kClasses, 2);
    EXPECT_EQ(PupilLines(list), (std::vector<std::string> {
        "|John|John|Smith||0g|2|",
        "|Mary|Mary|Jones||1g|2|",
        "|Cher|Cher|||1g|2|",
        "|||Smith||-1|2|",                  // returned; the window doesn't import it
        "|Ann|Ann|Lee||1g|2|",
    }));
    EXPECT_EQ(list.withoutUpn, 5);
    EXPECT_EQ(list.withoutClass, 0);
    EXPECT_EQ(list.pronounsGuessed, 4);

    // A first line naming pupil columns makes a table.
    const PupilRows table = ReadPupilText("Forename\tSurname\tReg\nann\tlee\t6R\n", kClasses, 2);
    EXPECT_EQ(PupilLines(table), (std::vector<std::string> { "|Ann|Ann|Lee||1g|2|" }));
    // Names pupil columns ("Date of birth") but holds none of the header keywords.
    const PupilRows headless = ReadPupilText("Date of birth,Class\n21/03/2018,6B\n", kClasses, 0);
    EXPECT_TRUE(headless.rows.empty());
    EXPECT_EQ(headless.error, "There's no header row naming the columns (UPN, Forename, Surname...).");
}

TEST(IsPronounWord, TheWordsForSexAndPronouns)
{
    for (const char* word : { "m", "F", " Male ", "female", "boy", "GIRL", "b", "g", "he", "She", "they", "he/him",
             "she/her", "they/them" })
        EXPECT_TRUE(IsPronounWord(word)) << word;
    for (const char* word : { "", "x", "man", "he/they", "t" })
        EXPECT_FALSE(IsPronounWord(word)) << word;
}

// The same table as Python writes it and as LibreOffice saves it, in every encoding, gives
// the same pupils. LibreOffice rewrites 01/09/2017 as 01/09/17, which reads as the same date.
TEST(PupilFiles, EveryWriterAndEncodingGivesTheSamePupils)
{
    const std::string rows = "[['Pupils, class lists'],"
                             " ['UPN', 'Legal Forename', 'Forename', 'Surname', 'Sex', 'Date of Birth', 'Reg', 'NC Year', 'Notes'],"
                             " ['A123456789012', 'Ren\\u00e9e', 'Ren', 'O\\'Brien, Jr', 'F', '01/09/2017', '6B', '6', 'say \"hi\"\\r\\nthere'],"
                             " ['B123456789012', 'Zo\\u00eb', '', 'McDonald', '', '21/03/2018', '', '5', '\\u20ac5, paid'],"
                             " ['C123456789012', 'Oliver', '', 'Smith-Jones', 'M', '2018-03-21', 'Year R', '', '']]";
    const std::vector<std::string> expected = {
        "A123456789012|Ren\xC3\xA9" "e|Ren|O'Brien, Jr|2017-09-01|1|1|",
        "B123456789012|Zo\xC3\xAB|Zo\xC3\xAB|McDonald|2018-03-21|-1|3y|",
        "C123456789012|Oliver|Oliver|Smith-Jones|2018-03-21|0|4y|",
    };
    const std::string utf8 = test::PythonCsv(rows, "utf-8");
    ASSERT_NE(utf8.find("\r\n"), std::string::npos);
    ASSERT_NE(utf8.find("\"say \"\"hi\"\"\r\nthere\""), std::string::npos);
    struct File {
        std::string name;
        std::string bytes;
    };
    std::vector<File> files = {
        { "Python utf-8", utf8 },
        { "Python utf-8 with a BOM", test::PythonCsv(rows, "utf-8-sig") },
        { "Python utf-16", test::PythonCsv(rows, "utf-16") },
        { "Python cp1252", test::PythonCsv(rows, "cp1252") },
    };
    for (const auto& [name, characterSet] : { std::pair { "Calc utf-8", test::kCalcUtf8 },
             std::pair { "Calc utf-16", test::kCalcUtf16 }, std::pair { "Calc windows-1252", test::kCalcWindows1252 } }) {
        std::string failure;
        std::string bytes = test::CalcCsv(utf8, characterSet, &failure);
        ASSERT_FALSE(bytes.empty()) << name << ": " << failure;
        files.push_back({ name, std::move(bytes) });
    }
    // What each file is: LibreOffice's own bytes, not Python's again.
    EXPECT_TRUE(files[4].bytes.find("01/09/17") != std::string::npos) << files[4].bytes;
    EXPECT_TRUE(files[5].bytes.starts_with("\xFF\xFE")) << "UTF-16 with its byte-order mark";
    EXPECT_NE(files[6].bytes.find("\x80" "5, paid"), std::string::npos) << "the euro sign of Windows-1252";
    for (const File& file : files) {
        const PupilRows pupils = Read(file.bytes);
        EXPECT_EQ(pupils.error, "") << file.name;
        EXPECT_EQ(PupilLines(pupils), expected) << file.name;
    }
}

}
