#pragma once
// A pupil of the open class with only the fields that names and pronouns read.

#include "school/class_data.h"

namespace qm::test {

inline Pupil MakePupil(const char* forename, int gender, const char* knownAs = "", const char* surname = "Hale")
{
    Pupil pupil;
    pupil.forename = forename;
    pupil.knownAs = knownAs;
    pupil.surname = surname;
    pupil.gender = gender;
    return pupil;
}

}
