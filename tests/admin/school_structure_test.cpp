// What the Report sets, Classes and Subjects windows work out, without a window: class year
// names, the `vsubjects` lines read and written back (line breaks and tabs typed into a name
// kept out of them), the built-in subjects, the layouts that use a subject, a class's teacher
// line, the record chosen by name after a save, the list rows and the subject filter.

#include "admin/school_structure.h"
#include "school/subjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace qm;

namespace {

TEST(SchoolStructure, ClassYearNames)
{
    const std::pair<int, const char*> cases[] = {
        { -2, "Nursery 1" }, { -1, "Nursery 2" }, { 0, "Reception" }, { 1, "Year 1" }, { 7, "Year 7" },
        { 13, "Year 13" },
        // Stored years the picker doesn't offer keep a name of their own.
        { -5, "Year -5" }, { 14, "Year 14" },
    };
    for (const auto& [year, name] : cases)
        EXPECT_EQ(ClassYearName(year), name) << year;
}

TEST(SchoolStructure, VirtualSubjectLinesAreRead)
{
    struct Case {
        const char* text;
        std::vector<VirtualSubject> entries;
    };
    const Case cases[] = {
        { "", {} },
        { "27\tArt\tArt & Craft\r", { { 27, "Art", "Art & Craft", true } } },
        // Lines end at CR, at LF and at both; a piece without a line end is a line too.
        { "27\tArt\tA\r\n28\tSongs\tB\n29\tPE\tC", { { 27, "Art", "A", true }, { 28, "Songs", "B", true }, { 29, "PE", "C", true } } },
        // Without a third field there is no bank.
        { "17\tLanguage\r", { { 17, "Language", "", false } } },
        // An id of 0, one that isn't a number and a line of one field are skipped.
        { "0\tArt\tA\rArt\tB\r27\r28\tSongs\r", { { 28, "Songs", "", false } } },
        // Leading blanks and a minus sign are read; fields after the third are ignored.
        { "  5\tMaths\tM\textra\r-3\tOdd\t\r", { { 5, "Maths", "M", true }, { -3, "Odd", "", true } } },
        // An empty name is a name.
        { "30\t\tRE\r", { { 30, "", "RE", true } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseVirtualSubjects(c.text), c.entries);
    }
}

TEST(SchoolStructure, VirtualSubjectLinesAreWrittenWithoutBreaksInTheirFields)
{
    EXPECT_EQ(WriteVirtualSubjects({}), "");
    EXPECT_EQ(WriteVirtualSubjects({ { 27, "Art", "Art & Craft", true }, { 17, "Language", "", false } }),
        "27\tArt\tArt & Craft\r17\tLanguage\r");
    // A TAB, CR or LF typed into a name or bank would start a field or a line of its own.
    const std::string written = WriteVirtualSubjects({ { 27, "Art\tand\r\nDesign", "Crafts\n\t", true } });
    EXPECT_EQ(written, "27\tArtandDesign\tCrafts\r");
    EXPECT_EQ(ParseVirtualSubjects(written), (std::vector<VirtualSubject> { { 27, "ArtandDesign", "Crafts", true } }));
}

TEST(SchoolStructure, SavingABuiltInSubjectReplacesItsLine)
{
    // "Art and Design" (-27) has the bank "Art"; "Music" (-28) the bank "Music".
    struct Case {
        const char* what;
        const char* before;
        std::int32_t id;
        const char* name;
        const char* bank;
        const char* after;
    };
    const Case cases[] = {
        { "a first change", "", -27, "Art", "Art & Craft", "27\tArt\tArt & Craft\r" },
        { "its line replaced, at the end", "27\tArt\tX\r28\tSongs\tMusic\r", -27, "Art", "Y", "28\tSongs\tMusic\r27\tArt\tY\r" },
        { "the default typed back", "27\tArt\tX\r", -27, "Art and Design", "Art", "" },
        { "the default typed back, others kept", "28\tSongs\r27\tArt\tX\r", -27, "Art and Design", "Art", "28\tSongs\r" },
        { "only the name its own", "27\tArt\tX\r", -27, "Art and Design", "", "27\tArt and Design\t\r" },
        { "only the bank its own", "", -27, "Art", "Art", "27\tArt\tArt\r" },
        { "a line break typed after the default", "27\tArt\tX\r", -27, "Art and Design\r\n", "Art", "" },
        { "skipped lines dropped", "0\tArt\rjunk\r", -28, "Songs", "Music", "28\tSongs\tMusic\r" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VirtualSubjectsAfterSave(c.before, c.id, c.name, c.bank), c.after);
    }
}

TEST(SchoolStructure, BuiltInSubjectsAreTheTableWithoutTheSchoolsChanges)
{
    const std::vector<legacy::Subject> builtIn = BuiltInSubjects();
    ASSERT_FALSE(builtIn.empty());
    EXPECT_TRUE(std::all_of(builtIn.begin(), builtIn.end(), [](const legacy::Subject& s) { return s.id < 0; }));
    EXPECT_EQ(builtIn.front().id, -8);
    EXPECT_EQ(builtIn.front().name, "Characteristics of Effective Learning");
    // The page break has a place number but is no subject.
    EXPECT_TRUE(std::none_of(builtIn.begin(), builtIn.end(), [](const legacy::Subject& s) { return s.id == -41; }));
    const auto art = std::find_if(builtIn.begin(), builtIn.end(), [](const legacy::Subject& s) { return s.id == -27; });
    ASSERT_NE(art, builtIn.end());
    EXPECT_EQ(art->name, "Art and Design");
    EXPECT_EQ(art->bank, "Art");
    // The school's list is the same subjects renamed, then its own.
    const std::vector<legacy::Subject> school = legacy::ReadVirtualSubjects("27\tArt\tCrafts\r", { { 1, "Latin", "", "" } });
    ASSERT_EQ(school.size(), builtIn.size() + 1);
    EXPECT_EQ(school[art - builtIn.begin()].name, "Art");
    EXPECT_EQ(builtIn[art - builtIn.begin()].name, "Art and Design");
}

TEST(SchoolStructure, SubjectLayoutsNamesTheLayoutsWithItsSections)
{
    legacy::SchoolRecord school;
    school.subjects = legacy::ReadVirtualSubjects("", { { 1, "English", "", "" }, { 2, "Latin", "", "" }, { 3, "Chess", "", "" } });
    legacy::Profile simple;
    simple.id = 1;
    simple.advanced = 0;
    simple.name = "Primary report";
    simple.sectionList = "1S,1,,,,0,0,0,0:B:S,-27,,,,0,0,0,0";
    legacy::Profile grid;
    grid.id = 2;
    grid.advanced = 1;
    grid.name = "Year 6";
    // A title of Latin alone doesn't use it; a grid of Chess and a report box of English do.
    grid.sectionList = "1:0,0,2:12,1,3,400:6,1,1";
    legacy::Profile hidden = simple;
    hidden.id = 3;
    hidden.name = "Old layout";
    hidden.hidden = true;
    school.profiles = { simple, grid, hidden };
    EXPECT_EQ(SubjectLayouts(school, 1), "Primary report, Year 6, Old layout");
    EXPECT_EQ(SubjectLayouts(school, -27), "Primary report, Old layout");
    EXPECT_EQ(SubjectLayouts(school, 3), "Year 6");
    EXPECT_EQ(SubjectLayouts(school, 2), "");
    EXPECT_EQ(SubjectLayouts(school, 99), "");
}

TEST(SchoolStructure, TheTeacherLineOfAClass)
{
    const std::vector<legacy::User> users = {
        { .id = 1, .form = 3, .login = "oakfield", .fullName = "" },
        { .id = 2, .form = 1, .login = "hoak", .fullName = "Helen Oak" },
        { .id = 3, .form = 2, .login = "jsmith", .fullName = "Jane Smith" },
        { .id = 4, .form = 2, .login = "pbrown", .fullName = "Peter Brown" },
    };
    const std::pair<std::int32_t, const char*> cases[] = {
        { 1, "Teacher: Helen Oak" },
        { 2, "Teachers: Jane Smith, Peter Brown" },
        { 3, "Teacher: oakfield" }, // no full name: the login
        { 9, "Teacher: none (set in Teachers)" },
    };
    for (const auto& [form, line] : cases)
        EXPECT_EQ(ClassTeacherLine(users, form), line) << form;
}

TEST(SchoolStructure, TheLastRecordOfANameIsChosen)
{
    const std::vector<legacy::Report> sets = { { 1, 0, "Autumn", "", false }, { 4, 1, "Spring", "", false },
        { 6, 2, "Autumn", "", true } };
    EXPECT_EQ(LastNamed(sets, "Autumn"), 6);
    EXPECT_EQ(LastNamed(sets, "Spring"), 4);
    EXPECT_EQ(LastNamed(sets, "autumn"), 0); // exactly the name
    EXPECT_EQ(LastNamed(sets, ""), 0);
    const std::vector<legacy::Subject> subjects = { { 1, "Art", "", "" }, { 5, "!Art", "", "" }, { -27, "Art", "", "" },
        { 7, "Art", "", "" } };
    EXPECT_EQ(LastOwnSubjectNamed(subjects, "Art"), 7);
    EXPECT_EQ(LastOwnSubjectNamed(subjects, "!Art"), 5);
    EXPECT_EQ(LastOwnSubjectNamed({ { -27, "Art", "", "" } }, "Art"), 0); // built-in ones aren't own
}

TEST(SchoolStructure, ListRows)
{
    EXPECT_EQ(ReportSetRow({ 1, 0, "Summer 2026", "", false }, 1), "Summer 2026   (current)##1");
    EXPECT_EQ(ReportSetRow({ 3, 0, "Old", "", true }, 1), "Old   (hidden)##3");
    EXPECT_EQ(ReportSetRow({ 1, 0, "Summer", "", true }, 1), "Summer   (current)   (hidden)##1");
    legacy::Form form;
    form.id = 4;
    form.name = "Old class";
    EXPECT_EQ(ClassRow(form), "Old class##4");
    form.hidden = true;
    EXPECT_EQ(ClassRow(form), "Old class  (hidden)##4");
    EXPECT_EQ(SubjectRow({ 3, "!Latin", "", "" }), "Latin  (hidden)##3");
    EXPECT_EQ(SubjectRow({ -20, "Mathematics", "", "" }), "Mathematics##-20");
    EXPECT_EQ(DeleteClassNote(0), "Deleting a class may affect past reports. Would you rather hide it?");
    EXPECT_EQ(DeleteClassNote(1), "1 pupil is in this class: move them to another class first, or hide it.");
    EXPECT_EQ(DeleteClassNote(2), "2 pupils are in this class: move them to another class first, or hide it.");
}

TEST(SchoolStructure, TheSubjectFilterAndHiddenSubjects)
{
    struct Case {
        const char* name;
        bool showHidden;
        const char* filter;
        bool listed;
    };
    const Case cases[] = {
        { "Mathematics>Number", false, "mat", true },
        { "Maths", false, "mat", true },
        { "Art", false, "mat", false },
        { "Maths", false, "MAT", true },
        { "Art", false, "", true },
        { "!Latin", false, "", false },
        { "!Latin", true, "", true },
        { "!Latin", true, "lat", true },
        { "!Latin", false, "lat", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.filter);
        EXPECT_EQ(SubjectListed({ 1, c.name, "", "" }, c.showHidden, c.filter), c.listed);
    }
    // The name box shows a name without its "!", and an edit keeps it.
    EXPECT_EQ(SubjectNameTyped("!Latin", "Latin II"), "!Latin II");
    EXPECT_EQ(SubjectNameTyped("Latin", "Latin II"), "Latin II");
    EXPECT_EQ(SubjectNameTyped("", "!x"), "!x"); // typed with its mark: hidden from the start
    EXPECT_TRUE(SubjectHidden({ 1, "!x", "", "" }));
    EXPECT_FALSE(SubjectHidden({ 1, "x!", "", "" }));
}

}
