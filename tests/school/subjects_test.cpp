// The built-in subjects, the school's changes to them and the names subjects are shown by.
#include "school/subjects.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace qm::legacy;

// The search stops at the first match, so when one of the school's own rows repeats a built-in's
// id, the built-in, standing earlier in the list, is the one found. The pointer aims into the
// caller's vector and holds only while that vector lives unchanged. Null means that no subject has
// the id.
const Subject* FindSubject(const std::vector<Subject>& subjects, int id)
{
    for (const Subject& subject : subjects) {
        if (subject.id == id)
            return &subject;
    }
    return nullptr;
}

TEST(Subjects, BuiltInList)
{
    // Empty change text and no subjects of the school's own leave the built-in table by itself.
    const std::vector<Subject> subjects = ReadVirtualSubjects("", {});
    ASSERT_EQ(subjects.size(), 128u);
    EXPECT_EQ(subjects.front().id, -8);
    EXPECT_EQ(subjects.front().name, "Characteristics of Effective Learning");
    EXPECT_EQ(subjects.back().id, -82);
    EXPECT_EQ(subjects.back().name, "Grid 9c");
    // Every place number of the table but the page break's, once each.
    std::set<int> ids;
    for (const Subject& subject : subjects) {
        EXPECT_LT(subject.id, 0) << subject.name;
        ids.insert(subject.id);
    }
    // A set drops duplicates, so 128 entries from 128 subjects prove that no id repeats. With -129
    // and -1 as the ends and -41 left out, 129 - 1 = 128 ids fill the range without another gap.
    EXPECT_EQ(ids.size(), 128u);
    EXPECT_EQ(ids.count(-41), 0u);
    EXPECT_EQ(*ids.begin(), -129);
    EXPECT_EQ(*ids.rbegin(), -1);
}

TEST(Subjects, BuiltInRows)
{
    // Rows at their places in the list, with their banks; the names keep their slips
    // ("Numberical", the blank at the end of -128), which the server's data and the banks
    // match exactly.
    struct Row {
        // The position is the index in the list, which doesn't follow the ids: -8 stands at 0 and
        // -1 at 4.
        size_t position;
        int id;
        const char* name;
        const char* bank;
    };
    const Row rows[] = {
        { 0, -8, "Characteristics of Effective Learning", "Foundation - Characteristics of Effective Learning" },
        { 1, -85, "Characteristics of Effective Learning>Playing & Exploring", "Foundation - Characteristics of Effective Learning" },
        { 4, -1, "Communication and Language", "Foundation - Communication and Language" },
        { 8, -114, "Communication and Language>Listening, Attention & Understanding", "Development Matters - Communication and Language" },
        { 31, -126, "Mathematics>Numberical Patterns", "Development Matters - Mathematics" },
        { 37, -128, "Understanding the World>People, Culture and Communities ", "Development Matters - Understanding the World" },
        { 44, -9, "Personal and Social Development, Well-Being and Cultural Diversity", "Welsh - Personal and Social Development (FP)" },
        { 52, -14, "Physical Development", "Welsh - Physical Development (FP)" },
        { 56, -111, "Science and Technology", "Science and Technology" },
        { 60, -17, "English", "Literacy" },
        { 62, -19, "English>Writing", "Literacy" },
        { 70, -27, "Art and Design", "Art" },
        { 73, -30, "Religious Education", "Religious Education" },
        { 74, -31, "French", "Languages" },
        { 78, -35, "Pupil's Comments", "General Comments" },
        { 80, -37, "Attendance", "Attendance" },
        { 83, -107, "General Comments", "General Comments" },
        { 86, -40, "Signed", "Signed" },
        { 87, -42, "Acknowledgement/Return Slip", "Return Slip" },
        { 88, -43, "Grid 0", "" },
        { 97, -52, "Grid 9", "" },
        { 98, -53, "Grid 0a", "" },
        { 108, -63, "Grid 0b", "" },
        { 120, -75, "Grid 2c", "" },
        { 127, -82, "Grid 9c", "" },
    };
    const std::vector<Subject> subjects = ReadVirtualSubjects("", {});
    // The rows index up to 127 without a bounds check, so a shorter list has to end the test here.
    ASSERT_EQ(subjects.size(), 128u);
    for (const Row& row : rows) {
        const Subject& subject = subjects[row.position];
        EXPECT_EQ(subject.id, row.id) << row.position;
        EXPECT_EQ(subject.name, row.name) << row.position;
        EXPECT_EQ(subject.bank, row.bank) << row.position;
    }
    // The grid slots: "Grid " and a digit n, then no letter (43 + n), "a" (53 + n), "b" (63 +
    // n) or "c" (73 + n), none with a bank.
    const char* letters[] = { "", "a", "b", "c" };
    // The forty slots take the ids -43 to -82 without a gap. For letter 2 and n 0 the id is -(43 +
    // 20 + 0) = -63, which is "Grid 0b".
    for (int letter = 0; letter < 4; ++letter) {
        for (int n = 0; n < 10; ++n) {
            const Subject* slot = FindSubject(subjects, -(43 + 10 * letter + n));
            // A missing slot must end the test before the pointer is used.
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(slot->name, "Grid " + std::to_string(n) + letters[letter]);
            EXPECT_EQ(slot->bank, "");
            EXPECT_EQ(slot->description, "");
        }
    }
}

TEST(Subjects, BuiltInDescriptions)
{
    const std::string line24(24, '_');
    const std::string line20(20, '_');
    // Neighbouring literals are joined before any + is applied, so each + here has a std::string
    // on one side. The comparison is exact: every bar and every underscore counts.
    const std::string attendance = "Number of sessions attended since last September: [attended] / [total]||"
                                   "Authorised absences: [authorised] ([authorised%]%)||"
                                   "Unauthorised: [unauthorised] ([unauthorised%]%)||||"
                                   "[signature,teacher]" + line24 + "|[teacher], Class teacher|||"
                                   "[signature,head]" + line24 + "|[head], Head teacher|";
    const std::string signedText = "|Teacher: [signature,teacher]" + line20 + " Head: [signature,head]" + line20;
    const std::string returnSlip = "If you wish to make a comment, please do so in the space below and return this acknowledgement to the school."
        + std::string(13, '|') + "Signed:" + line24 + " Date:" + std::string(12, '_') + "|";

    const std::vector<Subject> subjects = ReadVirtualSubjects("", {});
    // Going through the whole list, not just looking up three ids, lets the default case prove
    // that no other subject has a description. That the three ids are there at all is proved by
    // BuiltInList.
    for (const Subject& subject : subjects) {
        switch (subject.id) {
        case -37: EXPECT_EQ(subject.description, attendance); break;
        case -40: EXPECT_EQ(subject.description, signedText); break;
        case -42: EXPECT_EQ(subject.description, returnSlip); break;
        default: EXPECT_EQ(subject.description, "") << subject.id; break;
        }
    }
}

TEST(Subjects, SchoolChanges)
{
    // A line of the change text holds a place number, a new name and perhaps a bank, split by
    // tabs. The number is the subject's id without its minus sign, so 17 changes subject -17.
    struct Case {
        const char* what;
        std::string vsubjects;
        const char* name17;  // subject -17 afterwards
        const char* bank17;
    };
    // A missing field and an empty one differ: without a second tab the bank stays "Literacy",
    // with one it becomes "", and "17" alone keeps the name that "17" and a tab would empty. A
    // blank before the number and letters after it are passed over, but a sign, a letter or a tab
    // in front leaves English as it was. The two huge numbers are 2^64 + 17 and 17 - 2^64.
    const Case cases[] = {
        { "a new name", "17\tEnglish Language", "English Language", "Literacy" },
        { "a new name and bank", "17\tEnglish Language\tSpelling", "English Language", "Spelling" },
        { "an empty bank", "17\tEnglish Language\t", "English Language", "" },
        { "further fields", "17\tA\tB\tC\tD", "A", "B" },
        { "an empty name", "17\t", "", "Literacy" },
        { "only the number", "17", "English", "Literacy" },
        { "blank and letters", " 17x\tA", "A", "Literacy" },
        { "letter first", "x17\tA", "English", "Literacy" },
        { "plus sign", "+17\tA", "English", "Literacy" },
        { "zero", "0\tA", "English", "Literacy" },
        { "negative", "-17\tA", "English", "Literacy" },
        { "tab first", "\t17\tA", "English", "Literacy" },
        { "later line wins", "17\tA\r17\tB", "B", "Literacy" },
        { "CR LF", "18\tR\r\n17\tA\r\n", "A", "Literacy" },
        { "LF", "18\tR\n17\tA\n", "A", "Literacy" },
        { "CR", "18\tR\r17\tA\r", "A", "Literacy" },
        { "LF CR", "18\tR\n\r17\tA", "A", "Literacy" },
        // Numbers too large for 64 bits saturate; they are no place number, even though
        // wrapping round would have made them 17.
        { "too large", "18446744073709551633\tA", "English", "Literacy" },
        { "too small", "-18446744073709551599\tA", "English", "Literacy" },
    };
    for (const Case& c : cases) {
        const std::vector<Subject> subjects = ReadVirtualSubjects(c.vsubjects, {});
        // Changes rewrite rows in place, so whatever the text holds, the number of subjects stays
        // the same.
        ASSERT_EQ(subjects.size(), 128u) << c.what;
        const Subject* english = FindSubject(subjects, -17);
        ASSERT_NE(english, nullptr);
        EXPECT_EQ(english->name, c.name17) << c.what;
        EXPECT_EQ(english->bank, c.bank17) << c.what;
        // Descriptions never change.
        EXPECT_EQ(FindSubject(subjects, -37)->description.empty(), false) << c.what;
    }

    // Lines for numbers that are no built-in subject change nothing at all.
    const std::vector<Subject> builtIn = ReadVirtualSubjects("", {});
    // 41 is the page break's number, which has no subject, and 130 is one past the highest. "-1"
    // changes nothing although a subject has that very id, because the text must give the number
    // without its sign.
    for (const char* text : { "41\tBreak time", "130\tX", "999999\tX", "-1\tX", "\t\t\t", "\r\n\r\n", "abc" }) {
        const std::vector<Subject> subjects = ReadVirtualSubjects(text, {});
        ASSERT_EQ(subjects.size(), builtIn.size()) << text;
        for (size_t i = 0; i < subjects.size(); ++i) {
            EXPECT_EQ(subjects[i].name, builtIn[i].name) << text;
            EXPECT_EQ(subjects[i].bank, builtIn[i].bank) << text;
        }
    }

    // Every line applies, and to its own subject only.
    const std::vector<Subject> several = ReadVirtualSubjects("18\tR\tRB\r19\tW\r\n129\tNature\n82\tLast grid\r", {});
    // The text mixes CR, CR LF and LF, and each of them ends a line. Subject 18 gets a new bank as
    // well, the others only a name.
    EXPECT_EQ(FindSubject(several, -18)->name, "R");
    EXPECT_EQ(FindSubject(several, -18)->bank, "RB");
    EXPECT_EQ(FindSubject(several, -19)->name, "W");
    EXPECT_EQ(FindSubject(several, -129)->name, "Nature");
    // Subject -82 is still the last one, so renaming doesn't move a row.
    EXPECT_EQ(several.back().name, "Last grid");
    EXPECT_EQ(FindSubject(several, -17)->name, "English");
}

TEST(Subjects, SchoolSubjectsFollow)
{
    const std::vector<Subject> own = {
        { 5, "Forest School", "Outdoors", "" },
        { 3, "Area>Cooking", "", "kept" },
        // A row with a built-in's id from odd server data: the changes never reach it.
        { -17, "Their English", "Theirs", "" },
    };
    const std::vector<Subject> subjects = ReadVirtualSubjects("17\tMine", own);
    // The 128 built-ins come first and the three own rows after them, at 128 to 130. They keep the
    // order they were given in, 5 before 3, and aren't sorted.
    ASSERT_EQ(subjects.size(), 131u);
    EXPECT_EQ(subjects[128].id, 5);
    EXPECT_EQ(subjects[128].name, "Forest School");
    EXPECT_EQ(subjects[128].bank, "Outdoors");
    EXPECT_EQ(subjects[129].id, 3);
    EXPECT_EQ(subjects[129].description, "kept");
    EXPECT_EQ(subjects[130].name, "Their English");
    // Two rows now have the id -17. The lookup meets the built-in first, and that is the one the
    // change text renamed.
    EXPECT_EQ(FindSubject(subjects, -17)->name, "Mine");
}

TEST(Subjects, DisplayNames)
{
    // The change text gives four built-ins the awkward names, and the own subjects add an empty
    // name and a repeated id. "Computing>" has nothing after its ">", so its shown name is empty.
    const std::vector<Subject> subjects = ReadVirtualSubjects("17\tLanguage>;untitled\r20\t;Maths\r21\tA>B>C\r22\tComputing>\r", {
        { 5, "Forest School", "", "" },
        { 6, "", "", "" },
        { 7, "first", "", "" },
        { 7, "second", "", "" },
    });
    struct Case {
        int id;
        const char* expected;
    };
    // An empty result and "- - -" mean different things: subject 6 exists with an empty name,
    // while 999 isn't in the list. -41 and 0 count as unknown too.
    const Case cases[] = {
        { -18, "Reading" },
        { -19, "Writing" },
        { -1, "Communication and Language" },
        { -86, "Listening & attention" },
        { -128, "People, Culture and Communities " },
        { -17, "" },     // the part after ">" begins with ";"
        { -20, "" },     // the name begins with ";"
        { -21, "B>C" },  // only the first ">" splits
        { -22, "" },
        { 5, "Forest School" },
        { 6, "" },
        { 7, "first" },  // the first of two equal ids
        { -41, "- - -" },
        { 0, "- - -" },
        { 999, "- - -" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubjectName(subjects, c.id), c.expected) << c.id;
    // Only the list passed in is searched, so even a built-in's id is unknown when that list is
    // empty.
    EXPECT_EQ(SubjectName({}, -18), "- - -");
}

}
