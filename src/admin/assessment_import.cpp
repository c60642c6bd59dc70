// The assessment import: a CSV exported from the school's management system, with each
// pupil's UPN and a result and a judgement column per subject, written into the open class's
// sections as one undo step "Import assessments".
//
//   RunAssessmentImport()
//   |-- ChooseOpenFile("Import assessments")     nothing when cancelled
//   |-- ReadFile, ReadAssessmentCsv              a failure changes nothing, opens no undo group
//   |-- BeginGroup("Import assessments")
//   |   for each pupil, the last row with its UPN; for each section of its layout the row's
//   |   entry for the subject's key: SetAssessResult, SetAssessment (read-only ones left alone)
//   |-- EndGroup, the status line, FlushSections
//
// NOTE: the Import button is offered to the school's administrator only, but that is a
// convenience of the interface: the sections are saved like any change, so the school server
// decides what each teacher may store.

#include "app/app.h"

#include "import/csv_read.h"
#include "foundation/files.h"
#include "page/open_class_layout.h"
#include "platform/file_dialogs.h"

#include <map>
#include <string>
#include <vector>

namespace qm {

namespace {

std::string UpperCased(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return text;
}

std::string Counted(int count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}

void App::RunAssessmentImport()
{
    // 1. The file.
    const std::string path = platform::ChooseOpenFile("Import assessments", "CSV files", "csv");
    if (path.empty())
        return;
    std::string bytes;
    if (!ReadFile(std::filesystem::u8path(path), bytes)) {
        ShowStatus("The file couldn't be opened (is it open in Excel?).");
        return;
    }
    std::string error;
    const std::vector<import::AssessmentRow> rows = import::ReadAssessmentCsv(bytes, &error);
    if (rows.empty()) {
        ShowStatus("Nothing imported: " + error);
        return;
    }

    // 2. The last row of each UPN, and the school's subjects by id.
    std::map<std::string, const import::AssessmentRow*> byUpn;
    for (const import::AssessmentRow& row : rows)
        byUpn[row.upn] = &row;
    std::map<std::int32_t, std::string> subjectNames;
    for (const legacy::Subject& subject : schoolRecord.subjects)
        subjectNames.emplace(subject.id, subject.name);

    // 3. Every matched section, as one undo step.
    int matchedPupils = 0;
    int imported = 0;
    int leftAlone = 0;
    undo.BeginGroup("Import assessments", false, "");
    for (int pupil = 0; pupil < openClass.PupilCount() && size_t(pupil) < openClass.reports.size(); ++pupil) {
        const std::string upn = UpperCased(openClass.pupils[size_t(pupil)].upn);
        if (upn.empty())
            continue;
        const auto found = byUpn.find(upn);
        if (found == byUpn.end())
            continue;
        ++matchedPupils;
        const import::AssessmentRow& row = *found->second;
        const std::vector<SectionSpec>& specs = PupilLayout(openClass, pupil).sections;
        for (int section = 0; section < int(specs.size()); ++section) {
            const auto name = subjectNames.find(specs[size_t(section)].subject);
            if (name == subjectNames.end())
                continue;
            const auto entry = row.subjects.find(import::SubjectKey(name->second));
            if (entry == row.subjects.end())
                continue;
            if (SectionReadOnly(pupil, section, true)) {
                ++leftAlone;
                continue;
            }
            if (entry->second.result)
                (void)SetAssessResult(pupil, section, *entry->second.result);
            if (entry->second.judgement)
                (void)SetAssessment(pupil, section, Assessment(*entry->second.judgement - 1));
            ++imported;
        }
    }
    undo.EndGroup();

    // 4. What was done.
    if (matchedPupils == 0) {
        ShowStatus("No pupil in " + openClass.className + " has a UPN in that file.");
        return;
    }
    std::string message = "Imported " + Counted(imported, "assessment") + " for " + Counted(matchedPupils, "pupil")
        + " in " + openClass.className;
    if (leftAlone > 0)
        message += " (" + std::to_string(leftAlone) + " in read-only sections left alone)";
    message += ". They're saved like any change.";
    ShowStatus(std::move(message));
    FlushSections();
}

}
