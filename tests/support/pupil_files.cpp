/*
 * Gets test data from outside programs run through RunTool, and flattens imported rows into
 * comparable text. The helpers report trouble in different ways: PythonCsv fails the running test
 * itself, CalcCsv returns empty text and can give a reason, and XmlLintErrors returns the
 * complaint as its result.
 */
#include "support/pupil_files.h"

#include "support/run_tool.h"
#include "support/wait_limit.h"

#include "foundation/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace qm::test {

std::string PythonCsv(const std::string& rows, const std::string& encoding)
{
    // `rows` is pasted into the script as code, so it must be a single Python expression.
    // newline='' keeps the writer's CR LF as it is, and writing encoded bytes to stdout.buffer
    // bypasses Python's own text encoding.
    const ToolResult result = RunPython("import csv, io, sys\n"
                                        "out = io.StringIO(newline='')\n"
                                        "csv.writer(out).writerows(" + rows + ")\n"
                                        "sys.stdout.buffer.write(out.getvalue().encode('" + encoding + "'))\n");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

std::string CalcCsv(const std::string& csv, int characterSet, std::string* failure)
{
    // mkdtemp writes the folder's real name over the X's, so it needs a string it may change.
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-calc-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    if (!made) {
        if (failure)
            *failure = "no folder for the run";
        return {};
    }
    const std::filesystem::path folder = made;
    const std::filesystem::path input = folder / "pupils.csv";
    (void)WriteFileAtomic(input, csv);
    // A fresh profile for each run, so that runs never share or wait for one; the run is
    // bounded so that a LibreOffice that hangs ends the test instead of holding it. The
    // locale is British, as a school's computer is: the day comes before the month.
    const std::string limit = std::to_string(int(kWaitLimitSeconds));
    // 44 and 34 are the character codes of the comma and the double quote. Reading is fixed to 76,
    // the same number as kCalcUtf8, while writing takes `characterSet`. When the limit runs out,
    // timeout ends the run with exit code 124.
    const ToolResult result = RunTool({ "/usr/bin/env", "LANG=en_GB.UTF-8", "LC_ALL=en_GB.UTF-8", "timeout", limit,
        "soffice", "-env:UserInstallation=file://" + (folder / "profile").string(), "--headless", "--norestore",
        "--infilter=Text - txt - csv (StarCalc):44,34,76,1,,2057",
        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34," + std::to_string(characterSet),
        "--outdir", (folder / "out").string(), input.string() });
    std::string bytes;
    // Success is judged by the file, not by the exit code. It has to be read before the folder is
    // removed below.
    if (!ReadFile(folder / "out" / "pupils.csv", bytes) && failure)
        *failure = "soffice (exit " + std::to_string(result.exitCode) + "): " + result.output;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return bytes;
}

// A row with just forename Ada, surname Hale, guessed pronouns 1 and class 3 from the year gives
// "|Ada||Hale||1g|3y|".
std::string PupilLine(const import::PupilRow& row)
{
    return row.upn + "|" + row.forename + "|" + row.knownas + "|" + row.surname + "|" + row.dob + "|"
        + std::to_string(row.pronouns) + (row.pronounsGuessed ? "g" : "") + "|" + std::to_string(row.classId)
        + (row.classFromYear ? "y" : "") + "|" + row.email;
}

std::vector<std::string> PupilLines(const import::PupilRows& rows)
{
    std::vector<std::string> out;
    for (const import::PupilRow& row : rows.rows)
        out.push_back(PupilLine(row));
    return out;
}

std::string XmlLintErrors(const std::string& xml)
{
    const ToolResult result = RunTool({ "xmllint", "--noout", "-" }, xml);
    if (result.exitCode == 0)
        return {};
    // Empty means well formed, so a failure without any output still has to return some text.
    return result.output.empty() ? "xmllint exit " + std::to_string(result.exitCode) : result.output;
}

}
