// The e-mail window's operations: loading the school's settings when the window opens,
// starting the test or a sending run, the recipients of a run, keeping changed settings on the
// school server, and saving the log.
//
//   StartEmail(test)
//     refusals (From, Server)
//     changed settings, administrator online --> KeepEmailSettings (not waited for)
//     the request: output request, settings, recipients --> emailJob.Start
//   KeepEmailSettings(changes)
//     SaveSchoolVariables (admin/school_variables.cpp): the school's variables read again,
//       only the changed e-mail keys merged in and sent, the details read back and kept with
//       the tables changed meanwhile, the offline copy written

#include "app/app.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "output/email/email_address.h"
#include "output/email/email_window.h"
#include "page/style.h"
#include "platform/file_dialogs.h"

#include <filesystem>
#include <string>
#include <utility>

namespace qm {

namespace {

constexpr const char* kNotKeptText = "The email settings weren't kept: ";

}

std::string JoinTeacherNames(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

void App::LoadEmailSettings()
{
    // Reopening while the window is open or a run is busy keeps what is there.
    if (!emailWindow.open && !emailJob.busy) {
        emailWindow.settings = ReadEmailSettings(schoolRecord.details.variables);
        emailWindow.everyoneListed = SelectedPupils().empty();
        emailWindow.messageLine.clear();
        emailWindow.resultsView = false;
    }
    emailWindow.open = true;
}

std::vector<EmailRecipient> App::BuildEmailRecipients(bool everyoneListed) const
{
    std::vector<EmailRecipient> list;
    const std::vector<int> pupils = everyoneListed ? PupilOrder() : SelectedPupils();
    list.reserve(pupils.size());
    const ClassData& data = openClass;
    for (int position : pupils) {
        if (position < 0 || position >= data.PupilCount())
            continue;
        const Pupil& pupil = data.pupils[size_t(position)];
        EmailRecipient& recipient = list.emplace_back();
        recipient.pupil = position;
        recipient.upn = pupil.upn;
        const std::string& forename = pupil.knownAs.empty() ? pupil.forename : pupil.knownAs;
        recipient.name = pupil.surname + ", " + forename;
        // The school's record of the pupil holds the parents' addresses; an id of 0 is no
        // pupil of the school's.
        if (pupil.id != 0) {
            for (const legacy::Student& student : schoolRecord.students) {
                if (student.id != pupil.id)
                    continue;
                for (std::string& address : smtp::SplitAddresses(student.email)) {
                    if (smtp::IsValidAddress(address))
                        recipient.addresses.push_back(std::move(address));
                    else
                        recipient.notAddresses.push_back(ShownText(address));
                }
                break;
            }
        }
        MailFields& fields = recipient.fields;
        fields.forename = forename;
        fields.surname = pupil.surname;
        fields.report = data.reportSetName;
        fields.teacher = JoinTeacherNames(pupil.hasOwnClass ? pupil.classTeachers : data.classTeachers);
        fields.className = pupil.hasOwnClass && !pupil.className.empty() ? pupil.className : data.className;
        fields.head = school.headName;
    }
    return list;
}

void App::KeepEmailSettings(std::vector<std::pair<std::string, std::string>> changes)
{
    if (!client)
        return;
    SaveSchoolVariables(std::move(changes), [this](VariablesSaved result, const legacy::Reply& reply) {
        // A save keeps the school's details as the server now has them, for offline use too;
        // only settings that weren't kept are told of.
        if (result == VariablesSaved::NotSaved)
            ShowStatus(kNotKeptText + reply.error);
    });
}

void App::StartEmail(bool test)
{
    EmailWindowState& window = emailWindow;
    const EmailSettings& settings = window.settings;
    // 1. One run at a time.
    if (emailJob.busy)
        return;
    // 2. What a run can't go without.
    if (!smtp::IsValidAddress(settings.from)) {
        window.messageLine = "Put the school's email address in From.";
        return;
    }
    if (Trim(settings.server).empty()) {
        window.messageLine = "Put the mail server's name in Server (for example smtp.gmail.com).";
        return;
    }

    // 3.-4. Changed settings go to the school server; the run doesn't wait for them.
    auto changes = EmailSettingChanges(schoolRecord.details.variables, settings);
    if (!changes.empty() && IsAdministrator())
        KeepEmailSettings(std::move(changes));

    // 5. The request.
    EmailRequest request;
    request.output = MakeOutputRequest(true);
    request.smtp.server = settings.server;
    request.smtp.port = settings.port;
    request.smtp.encryption = settings.mode;
    request.smtp.user = settings.user;
    request.smtp.password = window.password;
    request.from = settings.from;
    request.higherQuality = settings.higherQuality;
    request.pdf = settings.pdf;
    request.test = test;

    // 6. Whom to.
    if (test) {
        EmailRecipient& recipient = request.recipients.emplace_back();
        recipient.pupil = -1;
        recipient.name = "Test";
        recipient.addresses.push_back(smtp::AddressOf(settings.from));
        request.subject = "Test email from Quillmark";
        request.message = "This is a test email from Quillmark: the email settings work.\n\nServer: " + settings.server
            + " (port " + std::to_string(settings.port) + ", " + EncryptionName(settings.mode) + ")";
    } else {
        request.subject = settings.subject;
        request.message = settings.message;
        request.recipients = BuildEmailRecipients(window.everyoneListed);
    }

    // 7.-8. The run.
    window.messageLine.clear();
    window.log.clear();
    window.resultsView = !test;
    window.lastRunTest = test;
    (void)emailJob.Start(host, std::move(request));
}

void App::SaveEmailLog(const std::string& log)
{
    const std::string path = platform::ChooseSaveFile("Save the email log", "email_log.txt", "Text files", "txt");
    if (path.empty())
        return;
    if (!WriteFileAtomic(std::filesystem::u8path(path), log))
        ShowStatus("The log couldn't be saved.");
}

}
