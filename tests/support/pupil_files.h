#pragma once
// Pupil files for the import readers' tests, made by independent writers and never committed:
// CSV from Python's csv module and from LibreOffice Calc (headless, a profile of its own for
// each run, British dates, UTF-8, UTF-16 with a byte-order mark or Windows-1252), and XML
// checked well formed by xmllint.

#include "import/pupil_rows.h"

#include <string>
#include <vector>

namespace qm::test {

// The file Python's csv module writes for `rows` (a Python expression: a list of lists of
// texts) in `encoding` ("utf-8", "utf-8-sig", "utf-16", "cp1252", ...), with CR LF row ends.
std::string PythonCsv(const std::string& rows, const std::string& encoding);

// LibreOffice's character sets for the CSV it writes.
inline constexpr int kCalcUtf8 = 76;
inline constexpr int kCalcUtf16 = 65535; // with a byte-order mark
inline constexpr int kCalcWindows1252 = 1;

// The CSV LibreOffice Calc saves of the UTF-8 CSV `csv` after reading it in a British locale
// (so it reads 01/09/2017 as a date and writes it 01/09/17), in `characterSet`. Empty when
// it made none; `failure` then gets its output.
std::string CalcCsv(const std::string& csv, int characterSet, std::string* failure = nullptr);

// A pupil row as one line, for comparing whole rows in a test's message:
// upn|forename|knownas|surname|dob|pronouns (g: guessed)|class id (y: from the year)|email.
std::string PupilLine(const import::PupilRow& row);
std::vector<std::string> PupilLines(const import::PupilRows& rows);

// Empty when xmllint finds `xml` well formed, else what it says.
std::string XmlLintErrors(const std::string& xml);

}
