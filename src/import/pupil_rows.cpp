/*
 * Makes the totals over a set of pupil rows by zeroing all four and walking the rows, so a
 * repeated call doesn't count twice.
 */
#include "import/pupil_rows.h"

namespace qm::import {

void CountRows(PupilRows& rows)
{
    rows.withoutUpn = rows.classFromYear = rows.withoutClass = rows.pronounsGuessed = 0;
    for (const PupilRow& row : rows.rows) {
        rows.withoutUpn += row.upn.empty() ? 1 : 0;
        rows.classFromYear += row.classFromYear ? 1 : 0;
        rows.withoutClass += row.classId == 0 && !row.classFromYear ? 1 : 0;
        rows.pronounsGuessed += row.pronounsGuessed ? 1 : 0;
    }
}

}
