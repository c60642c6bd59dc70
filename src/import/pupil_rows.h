#pragma once
// One pupil as a pupil file gives it, and what every pupil reader returns (the CSV and text
// readers, the Common Transfer File reader); the Import pupils window shows and sends them.

#include <string>
#include <vector>

namespace qm::import {

/// One pupil read for import.
struct PupilRow {
    std::string upn;             // upper-cased; may be empty
    std::string forename;        // legal first name
    std::string knownas;         // the name used in reports
    std::string surname;
    std::string dob;             // "YYYY-MM-DD" or empty
    int pronouns = -1;           // -1 none, 0 He, 1 She, 2 They
    bool pronounsGuessed = false; // guessed from the forename
    int classId = 0;             // one of the school's classes; 0 none
    std::string classText;       // the class as the file wrote it
    std::string yearText;        // the year group as the file wrote it
    bool classFromYear = false;  // chosen from the year group: the class text matched no class
    std::string email;
};

/// What a pupil reader returns: the rows in source order and counts over them.
struct PupilRows {
    std::vector<PupilRow> rows;
    std::string error;           // empty on success
    int withoutUpn = 0;
    int classFromYear = 0;
    int withoutClass = 0;        // classId 0 and classFromYear clear
    int pronounsGuessed = 0;
};

/// Makes the four counts of `rows` again from its rows.
void CountRows(PupilRows& rows);

}
