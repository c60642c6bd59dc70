// Attendance: opening the window, the pupils it lists, the import of a CSV of figures and the
// save run. The figures are kept with the current report set's reports on the school server,
// so the window opens only signed in to the school with that set loaded.
//
//   CanEditAttendance()             the saved figures from the documents table; edits a copy
//   AttendancePupils()              every frame: the pupils of the classes shown, sorted
//   ImportAttendanceCsv()           figures by UPN into the edits; nothing is sent
//   SaveAttendance()                the changed pupils queued by id
//   |-- SaveAttendanceNext()        one pupil at a time:
//       |-- downloaddocument        first, for a pupil without a report in the set
//       |-- updatedocument          the four figures
//       '-- the run's end           the open class's copies, the offline copy, the message
//
// NOTE: a pupil that can't be sent (gone from the pupils table) is skipped in a loop, never by
// calling the next step again from inside itself, so that a queue of thousands of such pupils
// can't run the stack out. Each reply continues the run from the start of a frame.

#include "app/app.h"

#include "admin/attendance_figures.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "platform/file_dialogs.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qm {

namespace {

// The name the list sorts and shows by: the known-as name, else the legal forename.
const std::string& CalledName(const legacy::Student& student)
{
    return student.knownAs.empty() ? student.forename : student.knownAs;
}

const legacy::Student* LastStudentWithId(const legacy::SchoolRecord& school, std::int32_t pupilId)
{
    for (auto it = school.students.rbegin(); it != school.students.rend(); ++it) {
        if (it->id == pupilId)
            return &*it;
    }
    return nullptr;
}

legacy::Document* LastDocumentOf(legacy::SchoolRecord& school, std::int32_t pupilId, std::int32_t reportSet)
{
    for (auto it = school.documents.rbegin(); it != school.documents.rend(); ++it) {
        if (it->student == pupilId && it->report == reportSet)
            return &*it;
    }
    return nullptr;
}

AttendanceFigures FiguresOf(const legacy::Document& document)
{
    return AttendanceFigures { document.attended, document.late, document.unauthorised, document.total };
}

// Sends the edited figures of the first pupil of the queue to its report `documentId`; the
// reply goes on with the next pupil.
void SendAttendanceUpdate(App& app, std::int32_t pupilId, std::int32_t documentId)
{
    const std::int32_t current = app.schoolRecord.details.report;
    const AttendanceFigures figures = app.attendance.edited[pupilId];
    legacy::Request request = app.NewRequest();
    request.AddNumber("doc", documentId);
    request.AddNumber("report", current);
    request.AddNumber("attended", figures.attended);
    request.AddNumber("late", figures.late);
    request.AddNumber("unauthorised", figures.unauthorised);
    request.AddNumber("total", figures.total);
    App* self = &app;
    app.client->Send("updatedocument", request.Body(), true, [self, pupilId, documentId, current, figures](const legacy::Reply& reply) {
        if (reply.ok) {
            for (legacy::Document& kept : self->schoolRecord.documents) {
                if (kept.id == documentId && kept.report == current) {
                    kept.attended = figures.attended;
                    kept.late = figures.late;
                    kept.unauthorised = figures.unauthorised;
                    kept.total = figures.total;
                }
            }
            self->attendance.saved[pupilId] = figures;
            ++self->attendance.savedCount;
        } else {
            self->attendance.failure = reply.error;
        }
        self->attendance.queue.pop_front();
        self->SaveAttendanceNext();
    });
}

}

void App::CanEditAttendance()
{
    if (!signedInToSchool) {
        ShowStatus("Attendance is kept on the school server: sign in to the school.");
        return;
    }
    const std::int32_t current = schoolRecord.details.report;
    if (openClass.reportSetId != current || openClass.past || schoolRecord.loadedReport != current) {
        ShowStatus("Attendance can only be changed for the current report set.");
        return;
    }
    // Every opening starts from the server's figures.
    attendance = AttendanceState {};
    attendanceOpen = true;
    attendance.classFilter = openClass.classId;
    for (const legacy::Document& document : schoolRecord.documents) {
        if (document.report == current)
            attendance.saved[document.student] = FiguresOf(document); // a later report of a pupil wins
    }
    attendance.edited = attendance.saved;
}

std::vector<const legacy::Student*> App::AttendancePupils() const
{
    const std::int32_t current = schoolRecord.details.report;
    // Whether each class may be opened is asked once per class, not once per pupil.
    std::map<std::int32_t, bool> mayOpen;
    auto allowed = [&](std::int32_t form) {
        const auto found = mayOpen.find(form);
        if (found != mayOpen.end())
            return found->second;
        return mayOpen[form] = MayOpenClass(form, current);
    };

    struct Keyed {
        std::string key;
        const legacy::Student* student;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(schoolRecord.students.size());
    for (const legacy::Student& student : schoolRecord.students) {
        if (student.form == 0)
            continue;
        if (attendance.classFilter > 0 ? student.form != attendance.classFilter : !allowed(student.form))
            continue;
        const std::string& name = CalledName(student);
        std::string key = settings.surname_first ? student.surname + " " + name : name + " " + student.surname;
        keyed.push_back(Keyed { ToLower(std::move(key)), &student });
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<const legacy::Student*> pupils;
    pupils.reserve(keyed.size());
    for (const Keyed& k : keyed)
        pupils.push_back(k.student);
    return pupils;
}

std::string App::AttendanceRowName(const legacy::Student& student) const
{
    const std::string& name = CalledName(student);
    return settings.surname_first ? student.surname + ", " + name : name + " " + student.surname;
}

void App::ImportAttendanceCsv()
{
    // 1-3. The file and its rows.
    const std::string path = platform::ChooseOpenFile("Import attendance", "CSV files", "csv;txt");
    if (path.empty())
        return;
    std::string bytes;
    if (!ReadFile(std::filesystem::u8path(path), bytes)) {
        attendance.message = "The file couldn't be opened. Is it open in another program, such as Excel?";
        return;
    }
    std::string error;
    const std::vector<import::AttendanceRow> rows = import::ReadAttendanceCsv(bytes, &error);
    if (rows.empty()) {
        attendance.message = error;
        return;
    }

    // 4. Each row's pupil: the last in table order whose UPN is the row's, in any case (the
    // reader gives the row's upper-cased).
    std::map<std::string, const legacy::Student*> byUpn;
    for (const legacy::Student& student : schoolRecord.students) {
        if (!student.upn.empty())
            byUpn[ToLower(student.upn)] = &student;
    }
    const std::int32_t current = schoolRecord.details.report;
    AttendanceImportCounts counts;
    for (const import::AttendanceRow& row : rows) {
        const auto found = byUpn.find(ToLower(row.upn));
        if (found == byUpn.end() || found->second->form == 0) {
            ++counts.notFound;
            continue;
        }
        const legacy::Student& student = *found->second;
        if (!MayOpenClass(student.form, current)) {
            ++counts.leftOut;
            continue;
        }
        ApplyAttendanceRow(attendance.edited[student.id], row);
        ++counts.read;
        if (attendance.classFilter > 0 && attendance.classFilter != student.form)
            ++counts.inOtherClasses;
    }

    // 5. Nothing is sent: the figures are edits until Save.
    attendance.message = AttendanceImportMessage(counts);
}

void App::SaveAttendance()
{
    attendance.queue = ChangedAttendance(attendance.saved, attendance.edited);
    attendance.savedCount = 0;
    attendance.failure.clear();
    attendance.message.clear();
    attendance.saving = true;
    SaveAttendanceNext();
}

void App::SaveAttendanceNext()
{
    const std::int32_t current = schoolRecord.details.report;
    while (!attendance.queue.empty()) {
        const std::int32_t pupilId = attendance.queue.front();
        const legacy::Student* student = LastStudentWithId(schoolRecord, pupilId);
        if (!student) {
            attendance.failure = "a pupil is no longer on the server";
            attendance.queue.pop_front();
            continue;
        }
        if (!client) {
            // Signed out meanwhile: nothing more can go.
            attendance.failure = "the school server can't be reached";
            attendance.queue.clear();
            break;
        }

        // A pupil without a report in the set: the report is made first.
        const legacy::Document* document = LastDocumentOf(schoolRecord, pupilId, current);
        if (!document) {
            legacy::Request request = NewRequest();
            request.Add("idonly", "1");
            request.AddNumber("student", pupilId);
            request.AddNumber("form", student->form);
            request.AddNumber("report", current);
            request.AddNumber("profile", student->profile);
            request.AddNumber("year", student->year);
            legacy::Document sent;
            sent.student = pupilId;
            sent.form = student->form;
            sent.report = current;
            sent.profile = student->profile;
            sent.year = student->year;
            client->Send("downloaddocument", request.Body(), true, [this, sent](const legacy::Reply& reply) {
                if (!reply.ok) {
                    attendance.failure = reply.error;
                    attendance.queue.pop_front();
                    SaveAttendanceNext();
                    return;
                }
                const std::vector<legacy::Document> documents = legacy::ReadDocuments(reply.data, "document");
                if (documents.empty() || documents.front().id == 0) {
                    attendance.failure = "the server didn't make a report";
                    attendance.queue.pop_front();
                    SaveAttendanceNext();
                    return;
                }
                // An "idonly" answer names the report alone; the rest is what was sent.
                legacy::Document made = documents.front();
                made.student = sent.student;
                made.report = sent.report;
                if (made.form == 0)
                    made.form = sent.form;
                if (made.profile == 0)
                    made.profile = sent.profile;
                if (made.year == 0)
                    made.year = sent.year;
                // The teacher may have opened another report set meanwhile: its documents
                // table must not take a report of this one, and the pupil's figures go to the
                // new report all the same.
                if (schoolRecord.loadedReport != made.report) {
                    SendAttendanceUpdate(*this, made.student, made.id);
                    return;
                }
                schoolRecord.documents.push_back(made);
                for (size_t p = 0; p < openClass.pupils.size() && p < openClass.reports.size(); ++p) {
                    if (openClass.pupils[p].id == made.student && openClass.reports[p].document == 0)
                        openClass.reports[p].document = made.id;
                }
                // The pupil is still first in the queue; now it has its report.
                SaveAttendanceNext();
            });
            return;
        }

        SendAttendanceUpdate(*this, pupilId, document->id);
        return;
    }

    // The run is over: the report pages show the saved figures, the copy on this computer has
    // them, and the message line says how it went.
    attendance.saving = false;
    for (size_t p = 0; p < openClass.pupils.size() && p < openClass.reports.size(); ++p) {
        const auto saved = attendance.saved.find(openClass.pupils[p].id);
        if (saved == attendance.saved.end())
            continue;
        PupilReport& report = openClass.reports[p];
        report.attended = saved->second.attended;
        report.late = saved->second.late;
        report.unauthorised = saved->second.unauthorised;
        report.total = saved->second.total;
    }
    if (schoolRecord.loadedReport == current)
        SaveOfflineCopy();
    attendance.message = AttendanceSavedMessage(attendance.savedCount, attendance.failure);
}

}
