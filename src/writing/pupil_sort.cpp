// Names of the pupils list's sort orders. The order itself is App::PupilOrder's.

#include "writing/pupil_sort.h"

#include <algorithm>

namespace qm {

int ClampPupilSort(int sort)
{
    return std::clamp(sort, kFirstPupilSort, kLastPupilSort);
}

std::string PupilSortName(int sort)
{
    sort = ClampPupilSort(sort);
    const bool surnameFirst = (sort & 1) != 0;
    // By name alone the two orders are named with capitals; after a group, in lower case.
    if (sort < 2)
        return surnameFirst ? "Surname, Forename" : "Forename, Surname";
    static const char* const groups[] = { "Reading", "Writing", "Spelling", "Mathematics", "Class", "Year" };
    return std::string(groups[sort / 2 - 1]) + ", then " + (surnameFirst ? "surname, forename" : "forename, surname");
}

}
