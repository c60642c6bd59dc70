// The Import pupils list without a window: each row's status and its colour, the pupils
// matched by UPN whatever the letter case, the footer's counts, which rows an import sends (a
// date of birth that doesn't read keeps its row back), the record an update and a new pupil
// send (an update keeps the pupil's own layout and year group), and the texts of a reading
// and of an import.

#include "import/import_list.h"
#include "school/request_fields.h"
#include "school/writers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm;
using namespace qm::import;

// Gives the kept fields distinct non-zero values (form 2, profile 7, year 4, image 9, copies 2),
// so the tests can tell a field carried over from the school's record from one left at zero in a
// new pupil's record. Tests vary only the id and the UPN.
legacy::Student SchoolPupil(int id, const std::string& upn)
{
    legacy::Student pupil;
    pupil.id = id;
    pupil.upn = upn;
    pupil.form = 2;
    pupil.profile = 7;
    pupil.year = 4;
    pupil.image = 9;
    pupil.gender = 1;
    pupil.forename = "Amelia";
    pupil.knownAs = "Amy";
    pupil.surname = "Archer";
    pupil.dob = "2017-01-11";
    pupil.email = "parent1@home.example";
    pupil.copies = 2;
    return pupil;
}

// A class id of 0 stands for no class and pronouns of -1 for none, while pronouns of 0 are a real
// value. The date of birth, the guessed flags and `include` keep their defaults, and the tests
// rely on such a row counting as included.
ImportRow Row(const std::string& upn, const std::string& forename, int classId, int pronouns)
{
    ImportRow item;
    item.row.upn = upn;
    item.row.forename = forename;
    item.row.surname = "Quinn";
    item.row.classId = classId;
    item.row.pronouns = pronouns;
    return item;
}

TEST(ImportList, EachRowsStatusIsTheFirstRuleThatApplies)
{
    const legacy::Student pupil = SchoolPupil(1, "A000000000001");
    struct Case {
        ImportRow row;
        // The match is handed to StatusOf as a pointer, so nothing is looked up here: the UPN in a
        // row only makes the case readable, and this flag decides whether the pupil or null is
        // passed.
        bool matched;
        RowStatus status;
        const char* text;
        StatusColour colour;
    };
    // Takes the row by value and hands back the changed copy, so each case can be written as one
    // expression in the table below.
    auto with = [](ImportRow row, auto change) {
        change(row);
        return row;
    };
    // Each row breaks the rule it is named for while passing the earlier ones. The matched row
    // with class 0 and pronouns -1 is still an update, because only new pupils need both.
    // 2018-02-30 has the right shape but is no real day, so it fails just as 21/03/2018 does.
    const Case cases[] = {
        { with(Row("", "Zoe", 1, 1), [](ImportRow& r) { r.include = false; }), false, RowStatus::LeftOut, "Left out", StatusColour::Dimmed },
        { Row("", "", 1, 1), false, RowStatus::NeedsForename, "Needs a forename", StatusColour::Red },
        // A date that doesn't read comes before the match: the row can't be sent either way.
        { with(Row("A000000000001", "Zoe", 0, -1), [](ImportRow& r) { r.row.dob = "21/03/2018"; }), true, RowStatus::DateOfBirth, "Date of birth?", StatusColour::Red },
        { with(Row("", "Zoe", 1, 1), [](ImportRow& r) { r.row.dob = "2018-02-30"; }), false, RowStatus::DateOfBirth, "Date of birth?", StatusColour::Red },
        { with(Row("", "Zoe", 1, 1), [](ImportRow& r) { r.row.dob = "2018-03-21"; }), false, RowStatus::New, "New", StatusColour::Dimmed },
        { Row("a000000000001", "Zoe", 0, -1), true, RowStatus::Updates, "Updates a pupil", StatusColour::Dimmed },
        { with(Row("", "Zoe", 1, 1), [](ImportRow& r) { r.row.classFromYear = r.row.pronounsGuessed = true; }), false, RowStatus::NewBothGuessed, "New (class, pronouns guessed)", StatusColour::Dimmed },
        { with(Row("", "Zoe", 1, 1), [](ImportRow& r) { r.row.classFromYear = true; }), false, RowStatus::NewClassGuessed, "New (class guessed)", StatusColour::Dimmed },
        { with(Row("", "Zoe", 1, 0), [](ImportRow& r) { r.row.pronounsGuessed = true; }), false, RowStatus::NewPronounsGuessed, "New (pronouns guessed)", StatusColour::Dimmed },
        { Row("", "Zoe", 1, -1), false, RowStatus::NeedsPronouns, "New: needs pronouns", StatusColour::Orange },
        { Row("", "Zoe", 0, 2), false, RowStatus::NeedsClass, "New: needs a class", StatusColour::Orange },
    };
    for (const Case& c : cases) {
        const RowStatus status = StatusOf(c.row, c.matched ? &pupil : nullptr);
        EXPECT_EQ(status, c.status) << c.text;
        // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(StatusText(status), c.text);
        EXPECT_EQ(StatusColourOf(status), c.colour) << c.text;
    }
}

TEST(ImportList, PupilsAreFoundByUpnWhateverTheLetterCase)
{
    // Pupils 1 and 4 share a UPN, and the first in the list must win. Pupil 2 is stored with a
    // small letter, so the case has to be ignored on the school's side as well as the row's. Pupil
    // 3 has no UPN and must never be the answer to an empty one.
    const std::vector<legacy::Student> pupils = { SchoolPupil(1, "A000000000001"), SchoolPupil(2, "b000000000002"),
        SchoolPupil(3, ""), SchoolPupil(4, "A000000000001") };
    const UpnIndex index(pupils);
    struct Case {
        const char* upn;
        // A00000000000 is one digit short of pupil 1's UPN, so it also shows that a matching
        // beginning isn't enough.
        int id; // 0: none
    } cases[] = { { "A000000000001", 1 }, { "a000000000001", 1 }, { "B000000000002", 2 }, { "", 0 }, { "A00000000000", 0 },
        { "C000000000003", 0 } };
    for (const Case& c : cases) {
        // The plain search and the index must agree on every case, including which of two pupils
        // with the same UPN they return.
        const legacy::Student* found = FindPupilByUpn(pupils, c.upn);
        EXPECT_EQ(found ? found->id : 0, c.id) << c.upn;
        const legacy::Student* indexed = index.Find(c.upn);
        EXPECT_EQ(indexed ? indexed->id : 0, c.id) << c.upn;
    }
}

TEST(ImportList, TheFootersCountsCoverTheWholeList)
{
    const std::vector<legacy::Student> pupils = { SchoolPupil(1, "A000000000001") };
    // In order: an update, a new pupil, one without pronouns, one without a class and one without
    // a forename. The last falls in none of the three counts, so they add up to 4 for 5 rows.
    std::vector<ImportRow> rows = { Row("a000000000001", "Amy", 0, -1), Row("", "Zoe", 1, 1), Row("", "Yan", 1, -1),
        Row("", "Xia", 0, 1), Row("", "", 1, 1) };
    ImportCounts counts = CountImportRows(rows, UpnIndex(pupils));
    EXPECT_EQ(counts.added, 1);
    EXPECT_EQ(counts.updates, 1);
    EXPECT_EQ(counts.needing, 2);
    EXPECT_EQ(CountsText(counts), "1 new, 1 updates, 2 need a class or pronouns.");
    // Keeps only the update and the complete new pupil. With nothing left needing a class or
    // pronouns, the last part of the text goes, while the first two are written even when they are
    // 0.
    rows.resize(2);
    EXPECT_EQ(CountsText(CountImportRows(rows, UpnIndex(pupils))), "1 new, 1 updates.");
    EXPECT_EQ(CountsText(CountImportRows({}, UpnIndex(pupils))), "0 new, 0 updates.");
}

TEST(ImportList, TheQueueTakesRowsThatCanBeSent)
{
    const legacy::Student pupil = SchoolPupil(1, "A000000000001");
    auto dated = [](ImportRow row, const char* dob) {
        row.row.dob = dob;
        return row;
    };
    struct Case {
        const char* what;
        ImportRow row;
        bool matched;
        bool withUpn;    // queued when pupils without a UPN aren't wanted
        bool withoutUpn; // queued when they are
    };
    ImportRow left = Row("A1", "Zoe", 1, 1);
    left.include = false;
    // Only the new pupil without a UPN gives different answers in the two columns; the choice
    // about UPNs can't let through a row held back for another reason.
    const Case cases[] = {
        { "a new pupil with a UPN", Row("A1", "Zoe", 1, 1), false, true, true },
        { "a new pupil without one", Row("", "Zoe", 1, 1), false, false, true },
        { "an update without class or pronouns", Row("a000000000001", "Amy", 0, -1), true, true, true },
        { "left out", left, false, false, false },
        { "no forename", Row("A1", "", 1, 1), false, false, false },
        { "no pronouns", Row("A1", "Zoe", 1, -1), false, false, false },
        { "no class", Row("A1", "Zoe", 0, 1), false, false, false },
        { "a date as typed", dated(Row("A1", "Zoe", 1, 1), "21/03/2018"), false, false, false },
        { "an update with a date as typed", dated(Row("A000000000001", "Amy", 0, -1), "21/03/2018"), true, false, false },
        { "a date that reads", dated(Row("A1", "Zoe", 1, 1), "2018-03-21"), false, true, true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Queued(c.row, c.matched ? &pupil : nullptr, false), c.withUpn) << c.what;
        EXPECT_EQ(Queued(c.row, c.matched ? &pupil : nullptr, true), c.withoutUpn) << c.what;
    }
    // Yan has no UPN but could otherwise be sent, so the question matters. Pronouns of 0 count as
    // given.
    EXPECT_TRUE(AsksAboutUpns({ Row("A1", "Zoe", 1, 1), Row("", "Yan", 1, 0) }));
    // Neither row without a UPN could be sent whatever the answer, one lacking pronouns and the
    // other a forename, so there is nothing to ask.
    EXPECT_FALSE(AsksAboutUpns({ Row("A1", "Zoe", 1, 1), Row("", "Yan", 1, -1), Row("", "", 1, 0) }));
    // The same row that prompted the question above, now left out.
    ImportRow leftOut = Row("", "Yan", 1, 0);
    leftOut.include = false;
    EXPECT_FALSE(AsksAboutUpns({ leftOut }));
}

TEST(ImportList, AnUpdateKeepsWhatTheRowLeavesEmptyAndThePupilsOwnLayoutAndYear)
{
    const legacy::Student pupil = SchoolPupil(1, "A000000000001");
    // Only the UPN is set, so everything else in the first record has to come from the school's
    // pupil.
    PupilRow row;
    row.upn = "a000000000001";
    legacy::Student record = UploadRecord(row, &pupil);
    EXPECT_EQ(record.id, 1);
    EXPECT_EQ(record.upn, "A000000000001"); // as the school has it
    EXPECT_EQ(record.form, 2);
    EXPECT_EQ(record.gender, 1);
    EXPECT_EQ(record.profile, 7);
    EXPECT_EQ(record.year, 4);
    EXPECT_EQ(record.image, 9);
    EXPECT_EQ(record.copies, 2);
    EXPECT_EQ(record.forename, "Amelia");
    EXPECT_EQ(record.knownAs, "Amy");
    EXPECT_EQ(record.surname, "Archer");
    EXPECT_EQ(record.dob, "2017-01-11");
    EXPECT_EQ(record.email, "parent1@home.example");

    row.forename = "Amelie";
    row.knownas = "Mia";
    row.surname = "Archer-Smith";
    row.dob = "2017-01-12";
    row.email = "new@home.example";
    row.pronouns = 2;
    // The class moves from 2 to 1, yet the layout (7) and the year group (4) must stay the pupil's
    // own and not follow the new class.
    row.classId = 1;
    record = UploadRecord(row, &pupil);
    EXPECT_EQ(record.forename, "Amelie");
    EXPECT_EQ(record.knownAs, "Mia");
    EXPECT_EQ(record.surname, "Archer-Smith");
    EXPECT_EQ(record.dob, "2017-01-12");
    EXPECT_EQ(record.email, "new@home.example");
    EXPECT_EQ(record.gender, 2);
    EXPECT_EQ(record.form, 1);
    EXPECT_EQ(record.profile, 7);
    EXPECT_EQ(record.year, 4);
    // Pronouns guessed from the forename leave those the school recorded.
    row.pronouns = 0;
    // The same field replaced the school's value when it held 2 and wasn't a guess; marked as
    // guessed, the 0 is dropped and the school's 1 stays.
    row.pronounsGuessed = true;
    EXPECT_EQ(UploadRecord(row, &pupil).gender, 1);
}

TEST(ImportList, ANewPupilsRecordComesFromTheRowAlone)
{
    PupilRow row;
    row.upn = "B1";
    row.forename = "Zoe";
    row.surname = "Quinn";
    row.dob = "2018-03-21 10:00:00";
    row.classId = 1;
    row.pronouns = 1;
    row.email = "q@home.example";
    const legacy::Student record = UploadRecord(row, nullptr);
    // An id of 0 marks a record for a pupil the school doesn't have yet; the writer's test below
    // depends on it.
    EXPECT_EQ(record.id, 0);
    EXPECT_EQ(record.upn, "B1");
    EXPECT_EQ(record.dob, "2018-03-21"); // cut to 10 characters
    EXPECT_EQ(record.gender, 1);
    EXPECT_EQ(record.form, 1);
    EXPECT_EQ(record.profile, 0);
    EXPECT_EQ(record.year, 0);
    EXPECT_EQ(record.image, 0);
    EXPECT_EQ(record.copies, 0);
    EXPECT_EQ(record.knownAs, "Zoe");
    // Missing pronouns go out as 0, the same as pronouns really given as 0. The record can't tell
    // them apart, so such a row has to be held back earlier, as Queued does.
    row.pronouns = -1;
    EXPECT_EQ(UploadRecord(row, nullptr).gender, 0);

    // Only the first word of a known-as name goes: the server's rule for the name in reports.
    struct Case {
        const char* forename;
        const char* knownas;
        const char* sent;
    } cases[] = { { "Joanna", "  Jo Ann", "Jo" }, { "Mary Jane", "", "Mary" }, { "Mary Jane", "Molly", "Molly" },
        { " Ann", "", "Ann" }, { "Zoe", "   ", "" } };
    // Spaces in front are skipped before the first word is taken, so "  Jo Ann" gives "Jo". Only
    // an empty known-as name falls back to the forename; one made of spaces counts as given and
    // sends nothing.
    for (const Case& c : cases) {
        row.forename = c.forename;
        row.knownas = c.knownas;
        EXPECT_EQ(UploadRecord(row, nullptr).knownAs, c.sent) << c.knownas;
    }
}

TEST(ImportList, TheRecordGoesOutAsTheStudentWriterSendsIt)
{
    PupilRow row;
    row.forename = "Zoe";
    row.surname = "Quinn";
    row.dob = "2018-03-21";
    row.classId = 1;
    row.pronouns = 1;
    legacy::Request request;
    legacy::WriteStudent(request, UploadRecord(row, nullptr));
    const std::string body = request.Body();
    // A new pupil's request carries no "old" field; an update names the pupil's id there.
    EXPECT_EQ(body.find("\"old\""), std::string::npos);
    // The writer adds the time itself, which is why the record holds just the 10 characters of the
    // date.
    EXPECT_NE(body.find("\"dob\":\"2018-03-21 00:00:00\""), std::string::npos) << body;
    const legacy::Student pupil = SchoolPupil(5, "A5");
    legacy::Request update;
    legacy::WriteStudent(update, UploadRecord(row, &pupil));
    // Position 1 means that "old" comes straight after the body's first character, ahead of the
    // other fields.
    EXPECT_EQ(update.Body().find("\"old\":\"5\""), 1u) << update.Body();
}

TEST(ImportList, TheReadingReportCountsInWords)
{
    // The rows are blank and the counts are set by hand: three rows without a UPN but a count of 2
    // must report 2, so the report has to use the counts rather than look through the rows.
    auto rows = [](int count, int withoutUpn, int guessed, int fromYear, int withoutClass) {
        PupilRows result;
        result.rows.resize(size_t(count));
        result.withoutUpn = withoutUpn;
        result.pronounsGuessed = guessed;
        result.classFromYear = fromYear;
        result.withoutClass = withoutClass;
        return result;
    };
    struct Case {
        PupilRows rows;
        const char* text;
    } cases[] = {
        { rows(1, 0, 0, 0, 0), "Read 1 pupil from the clipboard." },
        { rows(3, 0, 0, 1, 0), "Read 3 pupils from the clipboard. 1 class was guessed from the year group: check them." },
        { rows(3, 2, 1, 2, 1), "Read 3 pupils from the clipboard. 2 without a UPN. 1 had no pronouns: guessed from the forename "
                               "(check them). 2 classes were guessed from the year group: check them. 1 without a class." },
    };
    // A count of 0 leaves its sentence out, and 1 and 2 check the singular and plural wording.
    for (const Case& c : cases)
        EXPECT_EQ(ReadReport(c.rows, "the clipboard"), c.text);
    EXPECT_EQ(SourceName("/home/t/pupils 2026.csv"), "pupils 2026.csv");
    // Both kinds of slash end a folder name, whichever system the test runs on.
    EXPECT_EQ(SourceName("C:\\files\\names.txt"), "names.txt");
    EXPECT_EQ(SourceName("names.txt"), "names.txt");
}

TEST(ImportList, TheResultSaysWhatWasImportedAndWhatIsLeft)
{
    struct Case {
        // The values are given by position: added, updated, left in the list, whether a date held
        // a row back, the message for a refusal, and whether the pupil list loaded again.
        ImportOutcome outcome;
        const char* text;
    } cases[] = {
        { { 2, 1, 0, false, "", true }, "Imported 2 new pupils and updated 1." },
        { { 1, 0, 0, false, "", true }, "Imported 1 new pupil and updated 0." },
        { { 1, 0, 2, false, "", true }, "Imported 1 new pupil and updated 0. 2 left in the list: they need a class and pronouns." },
        { { 1, 0, 2, true, "", true },
            "Imported 1 new pupil and updated 0. 2 left in the list: they need a class and pronouns, or a date of birth that reads." },
        { { 1, 1, 1, false, "You may not add pupils.", true }, "Imported 1 new pupil and updated 1. 1 left in the list: You may not add pupils." },
        { { 1, 1, 1, false, "No such pupil", false },
            "Imported 1 new pupil and updated 1. 1 left in the list: No such pupil. The pupil list couldn't be loaded again." },
        { { 0, 0, 3, false, "The school is being moved", true }, "Nothing was imported: The school is being moved." },
        { { 0, 0, 3, false, "", false }, "Nothing was imported: new pupils need a class and pronouns." },
        { { 0, 0, 3, true, "", true }, "Nothing was imported: new pupils need a class and pronouns, or a date of birth that reads." },
    };
    // A message replaces the usual reason, and gets a full stop only if it lacks one. When nothing
    // was added or updated, a failed reload isn't mentioned.
    for (const Case& c : cases)
        EXPECT_EQ(ImportResult(c.outcome), c.text);
    EXPECT_EQ(NothingQueuedText(false), "Nothing to import: new pupils need a class and pronouns.");
    EXPECT_EQ(NothingQueuedText(true), "Nothing to import: new pupils need a class and pronouns, or a date of birth that reads.");
}

}
