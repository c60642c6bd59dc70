// The Attendance window's arithmetic and texts: authorised absences, the attended percentage,
// which pupils count as changed, a row's figures over the edits, and the message line.

#include "admin/attendance_figures.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace qm;

// Authorised absences are what remains of the total after the attended and unauthorised figures:
// 310 - 300 - 1 gives 9. The late figure enters neither result, and inconsistent figures give a
// negative count instead of being clamped: 20 - 19 - 3 gives -2.
TEST(AttendanceFigures, AuthorisedAndAttendedPercent)
{
    struct Case {
        AttendanceFigures figures; // attended, late, unauthorised, total
        std::int64_t authorised;
        // Attended over total, rounded to one decimal place with a zero decimal dropped: 300 of
        // 310 is 96.77, shown as "96.8%", while 19 of 20 is "95%". A total of 0 gives "-", so
        // nothing is divided by zero.
        const char* percent;
    } cases[] = {
        { { 0, 0, 0, 0 }, 0, "-" },
        { { 5, 0, 0, 0 }, -5, "-" },
        { { 19, 0, 0, 20 }, 1, "95%" },
        { { 1, 0, 0, 3 }, 2, "33.3%" },
        { { 0, 0, 0, 20 }, 20, "0%" },
        { { 19, 1, 3, 20 }, -2, "95%" },
        { { 300, 2, 1, 310 }, 9, "96.8%" },
        { { 2, 0, 0, 3 }, 1, "66.7%" },
        { { 20, 0, 0, 20 }, 0, "100%" },
        // Figures at the top of their range can't overflow the sum.
        { { INT32_MAX, 0, INT32_MAX, 0 }, -2 * std::int64_t(INT32_MAX), "-" },
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.figures.attended) + "/" + std::to_string(c.figures.unauthorised) + "/"
            + std::to_string(c.figures.total);
        EXPECT_EQ(AuthorisedAbsences(c.figures), c.authorised) << name;
        EXPECT_EQ(AttendedPercentText(c.figures), c.percent) << name;
    }
}

// A pupil with no saved entry compares as if all four figures were 0, so an untouched blank row
// doesn't count as changed.
TEST(AttendanceFigures, ChangedPupilsAreThoseThatDifferFromTheServer)
{
    const AttendanceMap saved = { { 1, { 300, 2, 1, 310 } }, { 2, { 0, 0, 0, 0 } } };
    struct Case {
        std::int32_t pupil;
        AttendanceFigures edited;
        bool changed;
    } cases[] = {
        { 1, { 300, 2, 1, 310 }, false },
        { 1, { 300, 3, 1, 310 }, true },
        { 1, { 300, 2, 1, 311 }, true },
        { 2, { 0, 0, 0, 0 }, false },
        { 3, { 0, 0, 0, 0 }, false }, // nothing saved and nothing typed
        { 3, { 0, 0, 1, 0 }, true },  // nothing saved, one figure typed
    };
    for (const Case& c : cases)
        EXPECT_EQ(AttendanceChanged(saved, c.pupil, c.edited), c.changed) << c.pupil;

    AttendanceMap edited = saved;
    edited[9] = { 1, 0, 0, 0 };
    // An entry that exists but holds only zeros equals having none on the server, so pupil 3 stays
    // out of the list.
    edited[3] = {};
    edited[1].late = 0;
    // Pupil 1 is listed because late went from 2 to 0, and pupil 9 because one figure is new. The
    // ids come out ascending, although 9 was edited first.
    EXPECT_EQ(ChangedAttendance(saved, edited), (std::deque<std::int32_t> { 1, 9 }));
}

// A figure the row leaves unset keeps its edited value, so here only the total moves, from 310 to
// 320.
TEST(AttendanceFigures, ARowReplacesOnlyTheFiguresItHas)
{
    AttendanceFigures figures { 300, 2, 1, 310 };
    import::AttendanceRow onlyTotal;
    onlyTotal.upn = "A1";
    onlyTotal.total = 320;
    ApplyAttendanceRow(figures, onlyTotal);
    EXPECT_EQ(figures, (AttendanceFigures { 300, 2, 1, 320 }));

    import::AttendanceRow all;
    // Zero is a figure like any other: it overwrites the 300, which tells it apart from an unset
    // one. The row's present figure lands in attended.
    all.present = 0;
    all.late = 7;
    all.unauthorised = 0;
    all.total = 0;
    ApplyAttendanceRow(figures, all);
    EXPECT_EQ(figures, (AttendanceFigures { 0, 7, 0, 0 }));
}

// Each optional part appears only when its count isn't zero, and the wording follows singular or
// plural.
TEST(AttendanceFigures, MessageTexts)
{
    struct ImportCase {
        AttendanceImportCounts counts; // read, in other classes, not found, left out
        const char* message;
    } imports[] = {
        { { 0, 0, 0, 0 }, "Read 0 pupils. Check them, then Save." },
        { { 1, 0, 0, 0 }, "Read 1 pupil. Check them, then Save." },
        { { 3, 1, 0, 0 }, "Read 3 pupils (1 in other classes). Check them, then Save." },
        { { 2, 0, 1, 0 }, "Read 2 pupils. Check them, then Save. 1 UPN wasn't found." },
        { { 2, 0, 2, 1 }, "Read 2 pupils. Check them, then Save. 2 UPNs weren't found. 1 in classes you can't open were left out." },
        { { 0, 0, 0, 4 }, "Read 0 pupils. Check them, then Save. 4 in classes you can't open were left out." },
    };
    for (const ImportCase& c : imports)
        EXPECT_EQ(AttendanceImportMessage(c.counts), c.message);

    EXPECT_EQ(AttendanceSavedMessage(1, ""), "Saved attendance for 1 pupil.");
    EXPECT_EQ(AttendanceSavedMessage(2, ""), "Saved attendance for 2 pupils.");
    EXPECT_EQ(AttendanceSavedMessage(0, ""), "Saved attendance for 0 pupils.");
    // With an error the count isn't mentioned, and the error text goes in whole, keeping its own
    // full stop inside the brackets.
    EXPECT_EQ(AttendanceSavedMessage(2, "That report set is closed."),
        "Not everything was saved (That report set is closed.). Save again to retry.");

    // The first number is the changed pupils, the second all of them; the second shows only while
    // the first is 0.
    EXPECT_EQ(AttendanceCountLine(0, 1), "1 pupil.");
    EXPECT_EQ(AttendanceCountLine(0, 0), "0 pupils.");
    EXPECT_EQ(AttendanceCountLine(1, 4), "1 pupil changed (*).");
    EXPECT_EQ(AttendanceCountLine(3, 4), "3 pupils changed (*).");

    EXPECT_EQ(AttendanceCloseQuestion(1), "1 pupil's attendance changed. Close without saving?");
    EXPECT_EQ(AttendanceCloseQuestion(2), "2 pupils' attendance changed. Close without saving?");
}
