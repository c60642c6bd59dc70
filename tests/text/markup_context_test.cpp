// The markup context of a pupil's section and the values of field tags: names, staff, dates,
// ages, attendance, and the plain-text expansion that texts without runs use.
#include "text/markup_context.h"
#include "support/pupils.h"

#include "support/run_tool.h"
#include "text/pronouns.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <thread>

namespace {

using namespace qm;
using namespace qm::markup;

using qm::test::MakePupil;

// Fills in just the pupil and the date and leaves everything else at its defaults, so a test sets
// the other fields it depends on itself. The pupil is passed by address and must outlive the
// context; null stands for a context without a pupil.
MarkupContext ContextFor(const Pupil* pupil, const char* date = "2024-03-01")
{
    MarkupContext context;
    context.pupil = pupil;
    context.date = date;
    return context;
}

// [SECTION] Building a context

SectionSpec Subject(const char* title)
{
    SectionSpec spec;
    spec.title = title;
    return spec;
}

// The class is built so that its three pupils take different paths through MakeMarkupContext: Kit
// uses the open class and its main layout, Siân has a class and a layout of her own, and Sam comes
// after the last report. The expected values in FromTheOpenClass depend on this order.
ClassData MakeClass()
{
    ClassData data;
    data.className = "Oak";
    data.classYear = "4";
    data.reportSetName = "Summer 2024";
    data.classTeachers = { "Ms Hale", "Mr O'Brien" };
    data.layout.sections = { Subject("English"), Subject("Mathematics") };
    // This layout has one section where the main one has two, so the same section number gives
    // different results: section 0 is "Welsh" here but "English" there, and section 1 exists in
    // the main layout alone.
    OpenLayout other;
    other.sections = { Subject("Welsh") };
    data.otherLayouts.push_back(other);

    Pupil kit = MakePupil("Kit", 0);
    Pupil sian = MakePupil("Siân", 1, "", "ap Rhys");
    // With this flag set, the pupil's own class name, year and teachers replace those of the open
    // class, so "Ash" is expected for Siân where Kit gets "Oak".
    sian.hasOwnClass = true;
    sian.className = "Ash";
    sian.classYear = "5";
    sian.classTeachers = { "Mrs Jones" };
    Pupil lone = MakePupil("Sam", 2); // no report of its own
    // Reports are matched to pupils by position: pupils[0] goes with reports[0] and pupils[1] with
    // reports[1]. With three pupils and two reports, index 2 has a pupil but no report.
    data.pupils = { kit, sian, lone };

    PupilReport kitReport;
    kitReport.attended = 180;
    kitReport.late = 4;
    kitReport.unauthorised = 6;
    kitReport.total = 190;
    PupilReport sianReport;
    // Index 0 selects otherLayouts[0], not the main layout. Kit's report leaves the field at its
    // default and gets the main layout.
    sianReport.layoutIndex = 0;
    sianReport.attended = 3;
    sianReport.total = 3;
    data.reports = { kitReport, sianReport };
    return data;
}

SchoolInfo MakeSchool()
{
    SchoolInfo school;
    school.schoolName = "Oakfield Primary";
    school.headName = "Dr Anne-Marie Price";
    school.deputyName = "Mr Siôn Evans";
    return school;
}

TEST(MarkupContext, FromTheOpenClass)
{
    const ClassData data = MakeClass();
    const SchoolInfo school = MakeSchool();

    // The numbers are the pupil's position and then the section's position, both counted from 0,
    // so section 1 is "Mathematics". The last argument becomes surnameFirst.
    const MarkupContext kit = MakeMarkupContext(data, school, 0, 1, true);
    // Compares addresses, not contents: the context points into data.pupils. The class data must
    // therefore outlive the context, and changing the size of the vector could leave the pointer
    // dangling.
    EXPECT_EQ(kit.pupil, &data.pupils[0]);
    EXPECT_EQ(kit.subject, "Mathematics");
    EXPECT_EQ(kit.form, "Oak");
    EXPECT_EQ(kit.year, "4");
    EXPECT_EQ(kit.teachers, data.classTeachers);
    EXPECT_EQ(kit.report, "Summer 2024");
    EXPECT_EQ(kit.school, "Oakfield Primary");
    EXPECT_EQ(kit.head, "Dr Anne-Marie Price");
    EXPECT_EQ(kit.deputy, "Mr Siôn Evans");
    EXPECT_TRUE(kit.surnameFirst);
    // Neither the class nor the school built above supplies sessions, language, country or date,
    // so these stay at their defaults. An empty date is a usable value: DateField then takes the
    // current day, as TodayWithoutADate checks.
    EXPECT_FALSE(kit.sessions);
    EXPECT_EQ(kit.language, "");
    EXPECT_EQ(kit.country, "");
    EXPECT_EQ(kit.date, "");
    // The four places hold attended, late, unauthorised and total, in that order. AttendanceField
    // reads its numbers in the same order, so the two must change together.
    EXPECT_EQ(kit.attendance[0], 180);
    EXPECT_EQ(kit.attendance[1], 4);
    EXPECT_EQ(kit.attendance[2], 6);
    EXPECT_EQ(kit.attendance[3], 190);

    // A pupil of another class and layout brings its own.
    const MarkupContext sian = MakeMarkupContext(data, school, 1, 0, false);
    EXPECT_EQ(sian.subject, "Welsh");
    EXPECT_EQ(sian.form, "Ash");
    EXPECT_EQ(sian.year, "5");
    EXPECT_EQ(sian.teachers, std::vector<std::string> { "Mrs Jones" });
    EXPECT_FALSE(sian.surnameFirst);
    EXPECT_EQ(sian.attendance[3], 3);
    // Its layout has one section only.
    EXPECT_EQ(MakeMarkupContext(data, school, 1, 1, true).subject, "");

    // A pupil without a report has no attendance.
    const MarkupContext lone = MakeMarkupContext(data, school, 2, 0, true);
    // Having no report doesn't drop the pupil: the pointer is still set, and the subject comes
    // from the first section of the main layout.
    EXPECT_EQ(lone.pupil, &data.pupils[2]);
    EXPECT_EQ(lone.subject, "English");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lone.attendance[i], 0);

    // Positions out of range contribute nothing; the class's fields are still there.
    for (const auto& [pupil, section] : { std::pair { -1, -1 }, { 3, 2 }, { 99, -5 }, { -1, 0 } }) {
        // The pairs cover both ends of each range: -1 is just below, while 3 and 2 are the first
        // positions past three pupils and two sections. The pair of -1 and 0 shows that the two
        // are looked up separately, since the subject "English" is found without any pupil.
        const MarkupContext none = MakeMarkupContext(data, school, pupil, section, true);
        EXPECT_EQ(none.pupil, nullptr);
        EXPECT_EQ(none.subject, section == 0 ? "English" : "");
        EXPECT_EQ(none.form, "Oak");
        EXPECT_EQ(none.school, "Oakfield Primary");
        EXPECT_EQ(none.attendance[0], 0);
    }

    // An empty class.
    const MarkupContext empty = MakeMarkupContext(ClassData(), SchoolInfo(), 0, 0, true);
    // Position 0 is already out of range when there are no pupils or sections, so even the first
    // position has to be checked against the size.
    EXPECT_EQ(empty.pupil, nullptr);
    EXPECT_EQ(empty.subject, "");
}

// [SECTION] Names and staff

TEST(MarkupContext, Names)
{
    // MakePupil takes the forename, the gender number, the known-as name and the surname. Left
    // out, the surname is "Hale", which is where the expected "Hale, Kit" comes from.
    const Pupil kit = MakePupil("Kit", 0);
    const Pupil obrien = MakePupil("Anne-Marie", 1, "Annie", "O'Brien");
    const Pupil maryAnn = MakePupil("Mary Ann", 1, "", "Smith Jones");
    const Pupil single = MakePupil("Siân", 1, "", "");
    struct Case {
        const Pupil* pupil;
        bool surnameFirst;
        const char* full;
        const char* knownAs;
    } cases[] = {
        { &kit, true, "Hale, Kit", "Kit" },
        { &kit, false, "Kit Hale", "Kit" },
        { &obrien, true, "O'Brien, Anne-Marie", "Annie" },
        { &obrien, false, "Anne-Marie O'Brien", "Annie" },
        { &maryAnn, true, "Smith Jones, Mary Ann", "Mary Ann" },
        { &single, true, "Siân", "Siân" },
        { &single, false, "Siân", "Siân" },
        { nullptr, true, "", "" },
    };
    for (const Case& c : cases) {
        MarkupContext context = ContextFor(c.pupil);
        context.surnameFirst = c.surnameFirst;
        // The comma belongs to the surname: a pupil without one reads "Siân" in both orders, with
        // no stray comma or space. KnownAsName falls back to the forename when the known-as name
        // is empty, and it ignores surnameFirst.
        EXPECT_EQ(FullName(context), c.full);
        EXPECT_EQ(KnownAsName(context), c.knownAs);
    }
}

TEST(MarkupContext, JoinNames)
{
    // The last two names are joined by " and " with no comma before it, and earlier ones by ", ".
    // An empty list gives an empty string, so a text without teachers doesn't end up with a lone
    // separator.
    EXPECT_EQ(JoinNames({}), "");
    EXPECT_EQ(JoinNames({ "A" }), "A");
    EXPECT_EQ(JoinNames({ "A", "B" }), "A and B");
    EXPECT_EQ(JoinNames({ "A", "B", "C" }), "A, B and C");
    EXPECT_EQ(JoinNames({ "Ms Hale", "Mr O'Brien", "Mrs ap Rhys", "Dr Siân Evans" }),
        "Ms Hale, Mr O'Brien, Mrs ap Rhys and Dr Siân Evans");
}

// [SECTION] Dates and ages

TEST(MarkupContext, ParseIsoDate)
{
    struct Case {
        const char* text;
        bool parses;
        // The defaults let rows that must fail leave the numbers out; the loop compares these
        // fields just for rows that parse.
        int year = 0, month = 0, day = 0;
    } cases[] = {
        { "2024-03-01", true, 2024, 3, 1 },
        { "2015-09-14T08:30:00", true, 2015, 9, 14 },
        { "2024-02-30", true, 2024, 2, 30 }, // the day isn't checked against the month
        { "0001-01-01", true, 1, 1, 1 },
        { " 202-01-01", true, 202, 1, 1 },
        { "+024-1 -5 ", true, 24, 1, 5 },
        { "2024-12-31", true, 2024, 12, 31 },
        { "0000-00-00", false },
        { "2024-00-10", false },
        { "2024-13-10", false },
        { "2024-12-00", false },
        { "2024-12-32", false },
        { "-024-01-01", false },
        { "abcd-01-01", false },
        { "2024-3-01", false },
        { "2024/03/01", false },
        { "20240301", false },
        { "", false },
    };
    for (const Case& c : cases) {
        // Starts from -1, which no valid row expects, so a parser that returned true without
        // setting one of the numbers would be caught.
        int year = -1, month = -1, day = -1;
        // The parser works by position: four characters of year, a dash, two of month, a dash, two
        // of day, with anything after that ignored. In "+024-1 -5 " the parts are "+024", "1 " and
        // "5 ", giving 24, 1 and 5. "2024-3-01" fails because its second dash is one place too
        // early.
        EXPECT_EQ(ParseIsoDate(c.text, year, month, day), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(year, c.year) << c.text;
            EXPECT_EQ(month, c.month) << c.text;
            EXPECT_EQ(day, c.day) << c.text;
        }
    }
}

TEST(MarkupContext, DateFormats)
{
    Pupil kit = MakePupil("Kit", 0);
    // 14 September 2015 was a Monday and 1 March 2024 a Friday. The day and month of the two dates
    // differ, and so do the expected texts, so a mix-up of the two tags would show.
    kit.dob = "2015-09-14";
    const MarkupContext context = ContextFor(&kit, "2024-03-01");
    struct Case {
        const char* format;
        const char* date;
        const char* dob;
    } cases[] = {
        { "day", "Friday", "Monday" },
        { "day3", "Fri", "Mon" },
        { "d", "1", "14" },
        { "dd", "01", "14" },
        { "month", "March", "September" },
        { "month3", "Mar", "Sep" },
        { "m", "3", "9" },
        { "mm", "03", "09" },
        { "yyyy", "2024", "2015" },
        { "yy", "24", "15" },
        { "yyyy-1", "2023", "2014" },
        { "yy-1", "23", "14" },
        { "", "", "" },
        { "DAY", "", "" }, // formats come lower-cased from the tag
        { "text", "", "" },
        { "yyy", "", "" },
    };
    // The same format is tried on both tags, which must treat it alike. An unknown format gives an
    // empty text instead of some default form of the date.
    for (const Case& c : cases) {
        EXPECT_EQ(DateField("date", c.format, context), c.date) << c.format;
        EXPECT_EQ(DateField("dob", c.format, context), c.dob) << c.format;
    }

    // Years of two digits or fewer are shown whole.
    EXPECT_EQ(DateField("date", "yy", ContextFor(nullptr, "0005-06-07")), "5");
    // One is taken off the year before its length is judged: 10 becomes 9 and is shown as "9", not
    // "09".
    EXPECT_EQ(DateField("date", "yy-1", ContextFor(nullptr, "0010-06-07")), "9");
    // A year of 100 has three digits, so its last two are shown, with the zeros kept.
    EXPECT_EQ(DateField("date", "yy", ContextFor(nullptr, "0100-06-07")), "00");
    // The date tag needs no pupil.
    EXPECT_EQ(DateField("date", "month", ContextFor(nullptr, "2024-12-25")), "December");
}

// Every weekday and month name, checked against Python's calendar over four centuries,
// leap days and the turns of the years included.
TEST(MarkupContext, WeekdaysAgreeWithPython)
{
    std::vector<std::string> dates;
    char text[40];
    // 1600, 2000 and 2400 are leap years although they end a century, while 1700, 1900 and 2100
    // aren't, so a wrong century rule would shift the weekdays after February.
    for (int year : { 1600, 1700, 1899, 1900, 1999, 2000, 2015, 2023, 2024, 2025, 2100, 2400 }) {
        for (int month = 1; month <= 12; ++month) {
            for (int day : { 1, 13, 28, 29, 30, 31 }) {
                const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
                const int length = month == 2 ? (leap ? 29 : 28) : (month == 4 || month == 6 || month == 9 || month == 11) ? 30 : 31;
                // Days that don't exist must be left out here, because Python's fromisoformat
                // raises an error on them, whereas ParseIsoDate accepts a date such as 30
                // February. With 65 dates in an ordinary year and 66 in a leap year, 784 remain.
                if (day > length)
                    continue;
                // The zero padding matters to both sides, since ParseIsoDate and fromisoformat
                // each expect the dashes at fixed places.
                std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
                dates.push_back(text);
            }
        }
    }
    // All the dates go over in a single call, and the answers come back in the same order. The
    // expression receives each date as bytes in data and must return bytes, hence the decode and
    // encode. Python's weekday() counts from Monday as 0, so the list of names starts there.
    const std::vector<std::string> expected = qm::test::PythonMap("datetime",
        "(lambda d: ('%s %s %s %s' % (['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', "
        "'Sunday'][d.weekday()], ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', "
        "'September', 'October', 'November', 'December'][d.month - 1], d.day, d.month)).encode())"
        "(datetime.date.fromisoformat(data.decode()))",
        dates);
    // This has to stop the test on a mismatch, because the loop below indexes expected by the
    // positions of dates.
    ASSERT_EQ(expected.size(), dates.size());
    for (size_t i = 0; i < dates.size(); ++i) {
        const MarkupContext context = ContextFor(nullptr, dates[i].c_str());
        // Builds the same four parts, parted by spaces, as the Python format string does: "Friday
        // March 1 3" for 2024-03-01. A change to one side needs the same change on the other.
        const std::string ours = DateField("date", "day", context) + " " + DateField("date", "month", context) + " "
            + DateField("date", "d", context) + " " + DateField("date", "m", context);
        EXPECT_EQ(ours, expected[i]) << dates[i];
    }
}

// The age is the difference in years, less one while the birthday is still to come in the year of
// the date. For 2015-09-14 on 2024-09-13 that is 9 - 1 = 8, and a day later it is 9.
TEST(MarkupContext, Ages)
{
    struct Case {
        const char* dob;
        const char* date;
        const char* age;
        // Ages are spelled out from "Zero" to "Twenty One"; 22 and the negative age come out as
        // digits even with the "text" format.
        const char* text;
    } cases[] = {
        { "2015-09-14", "2024-09-13", "8", "Eight" },
        { "2015-09-14", "2024-09-14", "9", "Nine" },
        { "2015-09-14", "2024-09-15", "9", "Nine" },
        { "2015-12-31", "2016-01-01", "0", "Zero" },
        { "2015-01-01", "2015-12-31", "0", "Zero" },
        { "2002-06-01", "2024-06-01", "22", "22" },
        { "2003-06-01", "2024-06-01", "21", "Twenty One" },
        { "2004-06-02", "2024-06-01", "19", "Nineteen" },
        { "2012-06-01", "2024-06-01", "12", "Twelve" },
        { "2025-01-01", "2024-06-01", "-1", "-1" }, // born after the date
        // Born on 29 February: a year older only from 1 March in other years.
        { "2016-02-29", "2017-02-28", "0", "Zero" },
        { "2016-02-29", "2017-03-01", "1", "One" },
        { "2016-02-29", "2020-02-28", "3", "Three" },
        { "2016-02-29", "2020-02-29", "4", "Four" },
        { "2016-02-29", "2024-03-01", "8", "Eight" },
        // On 29 February, a birthday of 28 February has passed and one of 1 March hasn't.
        { "2015-02-28", "2024-02-29", "9", "Nine" },
        { "2015-03-01", "2024-02-29", "8", "Eight" },
    };
    for (const Case& c : cases) {
        Pupil pupil = MakePupil("Kit", 0);
        pupil.dob = c.dob;
        const MarkupContext context = ContextFor(&pupil, c.date);
        EXPECT_EQ(DateField("age", "", context), c.age) << c.dob << " on " << c.date;
        EXPECT_EQ(DateField("age", "text", context), c.text) << c.dob << " on " << c.date;
        // A format that suits a date but not an age gives nothing, instead of falling back to the
        // plain number.
        EXPECT_EQ(DateField("age", "yyyy", context), "") << c.dob;
    }
}

TEST(MarkupContext, NoDateOfBirth)
{
    // An empty value, a zero date, another notation and a month without its leading zero all fail
    // to parse and count as no birth date. Unlike the date tag, which falls back to today, these
    // must leave the field blank.
    for (const char* dob : { "", "0000-00-00", "14/09/2015", "2015-9-14" }) {
        Pupil pupil = MakePupil("Kit", 0);
        pupil.dob = dob;
        // The context keeps its valid default date, so the empty results can come from the birth
        // date alone.
        const MarkupContext context = ContextFor(&pupil);
        for (const char* format : { "", "text", "day", "d", "yyyy", "yy-1" }) {
            EXPECT_EQ(DateField("dob", format, context), "") << dob;
            EXPECT_EQ(DateField("age", format, context), "") << dob;
        }
    }
    const MarkupContext none = ContextFor(nullptr);
    EXPECT_EQ(DateField("dob", "yyyy", none), "");
    EXPECT_EQ(DateField("age", "", none), "");
}

TEST(MarkupContext, TodayWithoutADate)
{
    // A date that can't be parsed is treated like an empty one: the date tag shows the current
    // day. "2024-13-01" has the right shape and fails on its month.
    for (const char* date : { "", "2024/03/01", "yesterday", "2024-13-01" }) {
        const MarkupContext context = ContextFor(nullptr, date);
        char before[40], after[40];
        const auto today = [](char* out) {
            const std::time_t now = std::time(nullptr);
            std::tm local {};
            // Local time, not UTC: near midnight the two can be on different days, and the field
            // is expected to follow the local calendar.
            localtime_r(&now, &local);
            // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
            std::snprintf(out, 40, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        };
        today(before);
        // Put together from the padded formats, so that it can be compared as text with the
        // reading of the clock.
        const std::string shown = DateField("date", "yyyy", context) + "-" + DateField("date", "mm", context) + "-"
            + DateField("date", "dd", context);
        today(after);
        // Midnight may pass between the readings.
        EXPECT_TRUE(shown == before || shown == after) << shown << " for " << date;
    }
}

// [SECTION] Attendance

TEST(MarkupContext, Attendance)
{
    struct Case {
        // Authorised absences aren't stored but worked out as total - attended - unauthorised: 190
        // - 180 - 6 = 4. Late plays no part in the sum, which the row of 95, 1, 2 and 100 shows
        // with 3 authorised and 1 late.
        std::int32_t numbers[4]; // attended, late, unauthorised, total
        const char* name;
        const char* value;
    } cases[] = {
        { { 180, 4, 6, 190 }, "attended", "180" },
        { { 180, 4, 6, 190 }, "late", "4" },
        { { 180, 4, 6, 190 }, "unauthorised", "6" },
        { { 180, 4, 6, 190 }, "authorised", "4" },
        { { 180, 4, 6, 190 }, "absences", "10" },
        { { 180, 4, 6, 190 }, "total", "190" },
        { { 180, 4, 6, 190 }, "authorised%", "2.1" },
        { { 180, 4, 6, 190 }, "unauthorised%", "3.2" },
        { { 180, 4, 6, 190 }, "late%", "2.1" },
        { { 180, 4, 6, 190 }, "absences%", "5.3" },
        { { 180, 4, 6, 190 }, "attended%", "94.7" },
        // The three shown percentages add up to 100, rounding and all.
        { { 1, 0, 1, 3 }, "authorised%", "33.3" },
        { { 1, 0, 1, 3 }, "unauthorised%", "33.3" },
        { { 1, 0, 1, 3 }, "attended%", "33.4" },
        { { 2, 0, 0, 3 }, "attended%", "66.7" },
        { { 2, 0, 0, 3 }, "authorised%", "33.3" },
        // Whole percentages lose their ".0".
        { { 95, 1, 2, 100 }, "attended%", "95" },
        { { 95, 1, 2, 100 }, "authorised%", "3" },
        { { 95, 1, 2, 100 }, "late%", "1" },
        { { 190, 0, 0, 190 }, "attended%", "100" },
        { { 190, 0, 0, 190 }, "absences%", "0" },
        { { 0, 0, 190, 190 }, "attended%", "0" },
        { { 0, 0, 190, 190 }, "unauthorised%", "100" },
        // No sessions yet: every percentage is 0 and attendance counts as full.
        { { 0, 0, 0, 0 }, "attended", "0" },
        { { 0, 0, 0, 0 }, "authorised", "0" },
        { { 0, 0, 0, 0 }, "attended%", "100" },
        { { 0, 0, 0, 0 }, "authorised%", "0" },
        { { 0, 0, 0, 0 }, "unauthorised%", "0" },
        { { 0, 0, 0, 0 }, "late%", "0" },
        { { 0, 0, 0, 0 }, "absences%", "0" },
        // Figures that don't add up are shown as they come.
        { { 10, 0, 5, 12 }, "authorised", "-3" },
        { { 10, 0, 5, 12 }, "authorised%", "-25" },
        { { 2147483647, 0, 0, 2147483647 }, "attended%", "100" },
        { { -2147483647 - 1, 0, 0, 2147483647 }, "absences", "4294967295" },
        // Not an attendance name.
        { { 180, 4, 6, 190 }, "present", "" },
        { { 180, 4, 6, 190 }, "Attended", "" },
        { { 180, 4, 6, 190 }, "", "" },
    };
    // The attended percentage is what the two rounded absence percentages leave of 100. For 1
    // attended and 1 unauthorised of 3, that is 100 - 33.3 - 33.3 = 33.4, where rounding a third
    // directly would give 33.3. It also explains the 100 for a total of 0. The row expecting
    // 4294967295 needs arithmetic wider than 32 bits.
    for (const Case& c : cases)
        EXPECT_EQ(AttendanceField(c.name, c.numbers), c.value) << c.name << " of " << c.numbers[0] << "/" << c.numbers[3];
}

TEST(MarkupContext, FormatPercent)
{
    struct Case {
        // The number is already a percentage, not a fraction. It is rounded to one decimal place
        // before a ".0" is dropped, so 9.96 becomes 10.0 and then "10". A small negative such as
        // -0.04 rounds to zero and must lose its minus sign too.
        double number;
        const char* text;
    } cases[] = {
        { 50, "50" },
        { 100, "100" },
        { 33.333, "33.3" },
        { 66.666, "66.7" },
        { 0, "0" },
        { -0.0, "0" },
        { -0.04, "0" },
        { -2.5004, "-2.5" },
        { 2.0, "2" },
        { 0.04, "0" },
        { 0.06, "0.1" },
        { 9.96, "10" },
        { 1234.5678, "1234.6" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPercent(c.number), c.text) << c.number;
}

// [SECTION] Replacing and expanding

TEST(MarkupContext, ReplaceAllNoCase)
{
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* result;
    } cases[] = {
        { "[Forename] and [FORENAME]", "[forename]", "Kit", "Kit and Kit" },
        { "[forename]", "[forename]", "[forename][forename]", "[forename][forename]" },
        { "aaa", "a", "aa", "aaaaaa" },
        { "Siân [NAME]", "[name]", "Siân", "Siân Siân" },
        { "none here", "[name]", "x", "none here" },
        { "text", "", "x", "text" },
        { "", "[name]", "x", "" },
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // The text is changed in place, and the search goes on after each inserted replacement.
        // Replacing "a" by "aa" in "aaa" therefore ends with six letters; searching the inserted
        // text again would never finish. An empty search text matches nothing, for the same
        // reason.
        ReplaceAllNoCase(text, c.search, c.replacement);
        EXPECT_EQ(text, c.result) << c.text;
    }
}

struct Expansion {
    const char* text;
    const char* expands;
};

// The flag decides whether ExpandField also resolves choice tags such as "[he/she]" after the
// fields. The failure message carries the source text, as one call runs many rows.
void ExpectExpansions(const MarkupContext& context, bool pronouns, std::initializer_list<Expansion> cases)
{
    for (const Expansion& c : cases)
        EXPECT_EQ(ExpandField(c.text, context, pronouns), c.expands) << c.text;
}

TEST(MarkupContext, ExpandFields)
{
    Pupil kit = MakePupil("Kit", 0, "", "O'Brien");
    kit.dob = "2015-09-14";
    kit.upn = "A123456789012";
    // The date is the pupil's ninth birthday, so "[age]" must already read 9.
    MarkupContext context = ContextFor(&kit, "2024-09-14");
    context.form = "Oak";
    context.year = "4";
    context.report = "Summer 2024";
    context.school = "Oakfield Primary";
    context.head = "Dr Price";
    context.deputy = "Mr Evans";
    context.teachers = { "Ms Hale", "Mr Jones" };
    // The subject is set on purpose although "[subject]" is expected to stay as written: this
    // expansion leaves that tag alone even when a value is there.
    context.subject = "English";
    context.attendance[0] = 180;
    context.attendance[1] = 4;
    context.attendance[2] = 6;
    context.attendance[3] = 190;

    ExpectExpansions(context, false, {
        { "[Forename] [SURNAME]", "Kit O'Brien" },
        { "[name] ([knownas], [alias])", "O'Brien, Kit (Kit, Kit)" },
        { "[upn]", "A123456789012" },
        { "[report] for [class] [form], year [year]", "Summer 2024 for Oak Oak, year 4" },
        { "[school]: [head] [headteacher], [deputy] [deputyhead]", "Oakfield Primary: Dr Price Dr Price, Mr Evans Mr Evans" },
        { "teacher[teachers]: [teacher]; [classteacher]", "teachers: Ms Hale and Mr Jones; Ms Hale and Mr Jones" },
        { "[age] [AGE,TEXT] [dob,day] [dob,month3] [dob,dd]/[dob,mm]/[dob,yy] [dob,yyyy]",
            "9 Nine Monday Sep 14/09/15 2015" },
        { "[date,day3] [date,d] [date,month] [date,m] [date,yyyy] ([date,yy-1]/[date,yyyy-1])",
            "Sat 14 September 9 2024 (23/2023)" },
        { "[attended] [late] [unauthorised] [authorised] [absences] [total]", "180 4 6 4 10 190" },
        { "[attended%] [authorised%] [unauthorised%] [late%] [absences%]", "94.7 2.1 3.2 2.1 5.3" },
        { "[sessions]", "days" },
        { "[$,Student] [$,student] [$,Form] [$,form]", "Student student Form form" },
        // The school's terms match exactly; other tags keep what is written.
        { "[$,STUDENT] [$,pupil]", "[$,STUDENT] [$,pupil]" },
        { "[dob] [date] [dob,yyyy-1] [subject] [b]x[/b] [red]y[/red] [tick] [logo] [pageno]",
            "[dob] [date] [dob,yyyy-1] [subject] [b]x[/b] [red]y[/red] [tick] [logo] [pageno]" },
        { "[ forename ] [forename,x]", "[ forename ] [forename,x]" },
        // Without the pronouns flag, choice tags stay.
        { "[He/She] [his/her]", "[He/She] [his/her]" },
        { "no tags at all", "no tags at all" },
        { "[unclosed [forename", "[unclosed [forename" },
        { "", "" },
    });

    context.sessions = true;
    context.surnameFirst = false;
    // With a single teacher "[teachers]" becomes empty, where two gave "s". It is the plural
    // ending for the word before it, not a list of names.
    context.teachers = { "Ms Hale" };
    ExpectExpansions(context, false, {
        { "[sessions] [name] teacher[teachers] [teacher]", "sessions Kit O'Brien teacher Ms Hale" },
    });

    // Without a pupil every pupil field is empty.
    const MarkupContext none = ContextFor(nullptr, "2024-03-01");
    ExpectExpansions(none, false, {
        { "[name]|[forename]|[knownas]|[surname]|[upn]|[age]|[dob,yyyy]|[date,day]", "|||||||Friday" },
    });
}

TEST(MarkupContext, ExpandChoiceTags)
{
    // The gender number picks the wording: 0 takes the first side of a choice, 1 the second, and 2
    // the they-form.
    const Pupil kit = MakePupil("Kit", 0);
    const Pupil jess = MakePupil("Jess", 1);
    const Pupil sam = MakePupil("Sam", 2);
    const Pupil annie = MakePupil("Anne-Marie", 1, "Annie", "O'Brien");

    // "[=" asks for the pronoun and "[*" for the pupil's name, which takes the possessive when the
    // choice is one like "his/her". "Jess" ends in s and gets an apostrophe alone, where "Kit"
    // becomes "Kit's".
    ExpectExpansions(ContextFor(&jess), true, {
        { "[he/she]", "she" },
        { "[He/She] and [his/her] [boy/girl]", "She and her girl" },
        { "[=He/She]", "She" },
        { "[*his/her] work", "Jess' work" },
        { "[*his/hers]", "Jess'" },
        { "[ he/she ]", "she " },
        { "[a/b/c]", "b" },
        { "[and/or]", "or" },
        // A tag starts at the last "[" before its "]".
        { "[a [he/she]", "[a she" },
        { "[he/she", "[he/she" },
        // Closing tags and picture paths are no pronouns.
        { "[b]x[/b] [red]y[/RED] [r]z[/r] [font,arial]w[/font] [raw]v[/raw]",
            "[b]x[/b] [red]y[/RED] [r]z[/r] [font,arial]w[/font] [raw]v[/raw]" },
        { "[image,school/logo.png] [logo, a/b]", "[image,school/logo.png] [logo, a/b]" },
        // Fields first, pronouns after.
        { "[forename] [he/she] [knownas]", "Jess she Jess" },
    });
    // "[/big]" is read as a choice with an empty first side, so for this pupil the whole tag
    // disappears.
    ExpectExpansions(ContextFor(&kit), true, {
        { "[he/she]", "he" },
        { "[=He/She] [His/Her]", "He His" },
        { "[*He/She] [*His/Her]", "Kit Kit's" },
        { "[/big]", "" },
    });
    // The starred tags use the known-as name "Annie", while "[forename]" in the same text still
    // gives "Anne-Marie".
    ExpectExpansions(ContextFor(&annie), true, {
        { "[*his/her] [*he/she] [forename]", "Annie's Annie Anne-Marie" },
    });
    // Known pairs have a they-form, and unknown ones such as "x/y" lose their brackets and keep
    // both sides. The capital is kept for "He/She", but "HE/SHE" in full capitals gives the
    // lower-case "they".
    ExpectExpansions(ContextFor(&sam), true, {
        { "[he/she]", "they" },
        { "[He/She] [HE/SHE] [His/Hers] [himself/herself]", "They they Theirs themself" },
        { "[boy/girl] [Boy/Girl]", "child Child" },
        { "[=He/She]", "They" },
        { "[x/y]", "x/y" },
        { "[and/or] [n/a]", "and/or n/a" },
        { "[/raw]", "[/raw]" },
        { "[he/she/them]", "them" },
    });
    // Without a pupil the they-forms are used, and a starred tag has no name to show and comes out
    // empty.
    ExpectExpansions(ContextFor(nullptr), true, {
        { "[he/she] [His/Her]", "they Their" },
        { "[*he/she]", "" },
    });
}

// Markup runs on the UI thread and on the output worker at once, over the same constant
// tables; every thread must read the same texts.
TEST(MarkupContext, ExpandsOnSeveralThreadsAtOnce)
{
    Pupil jess = MakePupil("Jess", 1, "", "O'Brien");
    jess.dob = "2016-02-29";
    MarkupContext context = ContextFor(&jess, "2024-03-01");
    context.teachers = { "Ms Hale", "Mr Jones", "Mrs ap Rhys" };
    // The late and unauthorised figures stay 0, so all 10 absences of 190 count as authorised: 5.3
    // percent, which leaves the 94.7 expected below.
    context.attendance[0] = 180;
    context.attendance[3] = 190;
    const std::string text = "[name], [age,text] ([dob,day] [dob,d] [dob,month]), [teacher]: [attended%]. "
                             "[He/She] [his/her] [boy/girl] [x/y]";
    // Worked out on one thread first and checked against the literal text, so the threads compare
    // their results with a value known to be right.
    const std::string expected = ExpandField(text, context, true);
    ASSERT_EQ(expected, "O'Brien, Jess, Eight (Monday 29 February), Ms Hale, Mr Jones and Mrs ap Rhys: 94.7. "
                        "She her girl y");

    std::vector<std::thread> threads;
    // One counter for each thread: every thread writes to its own element, so the counting needs
    // no lock.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads are starting; by
        // reference, several threads could use the same counter or one past the end. The shared
        // objects are captured by reference and just read.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // The starred choice must give the name whatever the third argument is, here 0 to
                // 199, so the result is the same on every pass.
                if (ExpandField(text, context, true) != expected || ChoiceText("*his/hers", &jess, i) != "Jess'"
                    || TheyForm("Boy/Girl", 2) != "Child")
                    ++wrong[size_t(t)];
            }
        });
    }
    // All the threads must be joined before the counters are read, and before the locals they
    // refer to go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}
